#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/separa_linhas.h"
#include "testsupport/test_paths.h"

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

constexpr const char* kEfd =
    "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=0\r\nCLAS_ESTAB_IND=05\r\nCODREC=046-2\r\n";
constexpr const char* kContribuicoes =
    "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_INFORMADA="
    "1\r\nESCRITURAAPUR=2\r\n";

// The fields of a SPED line "|REG|A|B|": {"REG", "A", "B"}.
std::vector<std::string> campos(const std::string& linha) {
  std::vector<std::string> partes;
  std::size_t inicio = 1;
  for (std::size_t fim = linha.find('|', inicio); fim != std::string::npos;
       fim = linha.find('|', inicio)) {
    partes.push_back(linha.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return partes;
}

// Field `campo` (0 the record's name) of each line of record `registro`.
std::vector<std::string> doRegistro(const std::string& bytes, const std::string& registro,
                                    std::size_t campo) {
  std::vector<std::string> valores;
  for (const std::string& linha : testsupport::separaLinhas(bytes)) {
    if (linha.rfind("|" + registro + "|", 0) != 0) continue;
    const std::vector<std::string> partes = campos(linha);
    valores.push_back(campo < partes.size() ? partes[campo] : std::string());
  }
  return valores;
}

// A note authorised out of time (status 150, sent late from contingency) is declared in every
// fiscal file exactly as one authorised in time (100): July holds an NFC-e issued offline on 31/07
// and sent on 10/08, and an NF-e issued in FS-DA contingency on 31/07 and authorised on 05/08.
// The figures are worked out by hand in the fixture script.
class EmissorSpedAutorizadaForaDoPrazo : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    runScript(testsupport::testDataDir() / "sped" / "mes_autorizadas_fora_do_prazo.sql");
  }

  // The file `comando` writes for July with `configuracao` and `opcoes`.
  std::string julho(const std::string& comando, const std::string& configuracao,
                    const std::vector<std::string>& opcoes = {}) {
    const std::filesystem::path saida = pasta_ / (comando + ".txt");
    const testsupport::CommandResult resultado =
        emissorSped(comando, configuracao, opcoes, saida, "01/07/2026", "31/07/2026");
    EXPECT_EQ(resultado.exitCode, 0) << resultado.output << resultado.errors;
    return testsupport::readFile(saida);
  }

  struct Arquivos {
    std::string efd, consolidada, individual, sintegra;
  };
  Arquivos todos() {
    return {julho("efd", kEfd, {"--entradas"}),
            julho("contribuicoes", kContribuicoes, {"--entradas"}),
            julho("contribuicoes", kContribuicoes, {"--individual", "--entradas"}),
            julho("sintegra", "")};
  }
};

TEST_F(EmissorSpedAutorizadaForaDoPrazo, DeclaresTheLateNotesInTheMonthOfTheirEmission) {
  const Arquivos a = todos();

  // The three authorised notes' C100 (the cancelled 203 as such, the denied 204 nowhere) and
  // their ICMS in the debits: 18,00 + 40,96 + 204,92.
  std::vector<std::string> notas;
  for (const std::string& linha : testsupport::separaLinhas(a.efd))
    if (linha.rfind("|C100|", 0) == 0) notas.push_back(campos(linha)[7] + " " + campos(linha)[5]);
  // The purchase 7001 authorised out of time is booked as any other; company 2's 9001 is not.
  EXPECT_THAT(notas, UnorderedElementsAre("7001 00", "201 00", "301 00", "202 00", "203 02"));
  EXPECT_THAT(doRegistro(a.efd, "E110", 1), ElementsAre("263,88"));   // VL_TOT_DEBITOS
  EXPECT_THAT(doRegistro(a.efd, "E110", 12), ElementsAre("263,88"));  // VL_ICMS_RECOLHER
  EXPECT_THAT(doRegistro(a.efd, "E116", 2), ElementsAre("263,88"));   // VL_OR

  // PIS on a base of 1466,00 at 1,65 % and COFINS at 7,6 %, the same both ways.
  for (const std::string* pc : {&a.consolidada, &a.individual}) {
    SCOPED_TRACE(pc == &a.consolidada ? "consolidada" : "individual");
    EXPECT_THAT(doRegistro(*pc, "M210", 3), ElementsAre("1466,00"));  // VL_BC_CONT
    EXPECT_THAT(doRegistro(*pc, "M210", 10), ElementsAre("24,19"));   // VL_CONT_APUR
    EXPECT_THAT(doRegistro(*pc, "M610", 10), ElementsAre("111,42"));
    // The credit of the purchase 7001 alone: PIS 1,65 % of 200,00.
    EXPECT_THAT(doRegistro(*pc, "M105", 3), ElementsAre("200,00"));  // VL_BC_PIS_TOT
    EXPECT_THAT(doRegistro(*pc, "M100", 7), ElementsAre("3,30"));    // VL_CRED
  }

  // Sintegra (model 55 only) by date: the late 202 as a normal note like 201, 203 cancelled, the
  // purchase 7001 of 15/07.
  notas.clear();
  for (const std::string& linha : testsupport::separaLinhas(a.sintegra))
    if (linha.rfind("50", 0) == 0) notas.push_back(linha.substr(45, 6) + linha.substr(125, 1));
  EXPECT_THAT(notas, ElementsAre("000201N", "007001N", "000203S", "000202N"));
}

TEST_F(EmissorSpedAutorizadaForaDoPrazo, WritesALateNoteExactlyAsOneAuthorisedInTime) {
  const Arquivos tardias = todos();
  exec("update pedido set status_nfe = '100' where id in (42, 43)");
  exec("update compras set status_nfe = '100' where id = 51");
  const Arquivos emDia = todos();
  EXPECT_EQ(tardias.efd, emDia.efd);
  EXPECT_EQ(tardias.consolidada, emDia.consolidada);
  EXPECT_EQ(tardias.individual, emDia.individual);
  EXPECT_EQ(tardias.sintegra, emDia.sintegra);
}

// The cancelled note 203 (status 101) is declared as cancelled whatever status its cancellation
// left on the order: the event's own (135, 155 out of time), a cancellation homologated out of
// time (151), or the event batch's 128 that earlier versions wrote with the order marked
// cancelled.
TEST_F(EmissorSpedAutorizadaForaDoPrazo, DeclaresACancelledNoteWhateverStatusItsCancellationLeft) {
  const std::string efd = julho("efd", kEfd, {"--entradas"});
  const std::string individual =
      julho("contribuicoes", kContribuicoes, {"--individual", "--entradas"});
  const std::string sintegra = julho("sintegra", "");
  const struct {
    const char* status;
    const char* cancelado;
  } casos[] = {{"135", "N"}, {"151", "N"}, {"155", "N"}, {"128", "S"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status);
    exec("update pedido set status_nfe = :pStatus, cancelado = :pCancelado where id = 44",
         {QString::fromUtf8(c.status), QString::fromUtf8(c.cancelado)});
    EXPECT_EQ(julho("efd", kEfd, {"--entradas"}), efd);
    EXPECT_EQ(julho("contribuicoes", kContribuicoes, {"--individual", "--entradas"}), individual);
    EXPECT_EQ(julho("sintegra", ""), sintegra);
  }
}

}  // namespace
