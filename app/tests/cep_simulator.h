#pragma once
// A local stand-in for the two address services (SOAP 1.1 over HTTP or HTTPS on 127.0.0.1): the
// CEP service answers ConsultarCEP from a small table of addresses; the street service answers
// LogradourosPorNome with the table's addresses whose street holds the text, in the state, as
// text in the service's format (" - " between fields), one address a line or all on one line.
// In fault mode both answer HTTP 500 with a SOAP fault.

#include <QString>

#include <mutex>
#include <string>
#include <vector>

#include "app/tests/http_test_server.h"

namespace apptest {

struct EnderecoSimulado {
  const char* cep;
  const char* endereco;
  const char* bairro;
  const char* cidade;
  const char* uf;
};

// 01310-100 AVENIDA PAULISTA / BELA VISTA / SÃO PAULO / SP; 01311-000 AVENIDA PAULISTA (LADO
// ÍMPAR); 06900-000 AVENIDA ÁGUA-MARINHA / JARDIM TRIÂNGULO / EMBU-GUAÇU / SP; 20040-020 RUA DA
// ASSEMBLEIA / CENTRO / RIO DE JANEIRO / RJ.
const std::vector<EnderecoSimulado>& enderecosSimulados();

class CepSimulator {
 public:
  enum class Leiaute { umPorLinha, todosNumaLinha };

  explicit CepSimulator(bool tls = false);

  // The addresses of the two services, as "config.ini" names them.
  QString urlCep() const;
  QString urlLogradouro() const;

  void setFalha(bool falha);
  void setLeiaute(Leiaute leiaute);
  std::vector<HttpTestRequest> requests() { return server_.requests(); }

  static const char* kFalha;  // the fault string of fault mode

 private:
  HttpTestReply responde(const HttpTestRequest& request);

  std::mutex mutex_;
  bool falha_ = false;
  Leiaute leiaute_ = Leiaute::umPorLinha;
  HttpTestServer server_;
};

}  // namespace apptest
