// emissor-cep against the local simulator of the address services.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/cep_simulator.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

// Runs the command-line tool once per table row as a separate process and compares its output and
// exit code with the row. One simulator and two configuration files serve all the rows, so what a
// row changes in the simulator has to be set again for the next.
TEST(EmissorCep, PrintsTheAddressesFoundOrTheMessageShown) {
  CepSimulator simulador;
  const testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "config.ini",
                         "[CEP]\r\nURL_CEP=" + simulador.urlCep().toStdString() +
                             "\r\nURL_LOGRADOURO=" + simulador.urlLogradouro().toStdString() +
                             "\r\n");
  // Holds neither service URL, so the tool run with it has nowhere to send a query and is expected
  // to exit with 1.
  testsupport::writeFile(pasta / "vazio.ini", "[DADOS]\r\nPATH=x\r\n");
  const std::string config = (pasta / "config.ini").string();
  const std::string vazio = (pasta / "vazio.ini").string();
  const struct {
    const char* name;
    // Kept as separate elements so that the row without a state can hold an empty string in that
    // place, with 10 still after it as the count.
    std::vector<std::string> argumentos;
    bool falha;  // the simulator answers with a fault
    std::string saida;
    // 0 covers searches that find nothing, 1 a refusal or a service fault, 2 a malformed command
    // line.
    int status;
  } cases[] = {
      {"a known postal code",
       {"--config", config, "01310-100"},
       false,
       "01310-100|AVENIDA PAULISTA|BELA VISTA|SÃO PAULO|SP\n",
       0},
      {"an unknown postal code", {"--config", config, "99999999"}, false, "", 0},
      {"a street in a state",
       {"--config", config, "--logradouro", "paulista", "SP", "10"},
       false,
       "01310-100|AVENIDA PAULISTA|BELA VISTA|SÃO PAULO|SP\n"
       "01311-000|AVENIDA PAULISTA (LADO ÍMPAR)|BELA VISTA|SÃO PAULO|SP\n",
       0},
      {"at most the count asked",
       {"--config", config, "--logradouro", "paulista", "SP", "1"},
       false,
       "01310-100|AVENIDA PAULISTA|BELA VISTA|SÃO PAULO|SP\n",
       0},
      {"a street found nowhere",
       {"--config", config, "--logradouro", "paulista", "RJ", "10"},
       false,
       "Não foram encontrado dados com as informações passadas!!!\n",
       0},
      {"a street without a state",
       {"--config", config, "--logradouro", "paulista", "", "10"},
       false,
       "É necessário informar a UF!!!\n",
       1},
      {"no service address",
       {"--config", vazio, "01310100"},
       false,
       "Serviço de consulta de CEP não configurado!\n",
       1},
      {"the service's fault",
       {"--config", config, "01310100"},
       true,
       std::string(CepSimulator::kFalha) + "\n",
       1},
      {"a wrong command line", {"--config", config, "--logradouro", "paulista"}, false, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every row, false included; otherwise the fault would carry over into the row after
    // it.
    simulador.setFalha(c.falha);
    std::vector<std::string> comando{EMISSOR_CEP_TOOL};
    comando.insert(comando.end(), c.argumentos.begin(), c.argumentos.end());
    // Taken afresh per row, since earlier rows have already sent requests to the same simulator.
    const auto antes = simulador.requests().size();
    const testsupport::CommandResult resultado =
        testsupport::runCommand(comando, {}, testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(resultado.output, c.saida);
    EXPECT_EQ(resultado.exitCode, c.status) << resultado.errors;
    // The fault row also exits with 1, but it must reach the service to get its message, so it is
    // left out.
    if (c.status != 0 && !c.falha) {
      EXPECT_EQ(simulador.requests().size(), antes) << "refused before any call";
    }
  }
}

}  // namespace
}  // namespace apptest
