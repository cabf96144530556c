#pragma once
// The address services of the register screens as "config.ini" in the program's folder sets them
// (section CEP, read only), over one HTTP transport that verifies HTTPS peers against the system
// store plus "ICP-Brasil.pem" of that folder. The online NCM check is the component module's
// (TDmFiscal::FiscalNCMs1).

#include <filesystem>

#include "app/net/http_transport.h"
#include "app/net/servicos_cep.h"

namespace app {

class ServicosExternos {
 public:
  explicit ServicosExternos(const std::filesystem::path& pastaPrograma);
  ServicosExternos(const ServicosExternos&) = delete;
  ServicosExternos& operator=(const ServicosExternos&) = delete;

  CurlHttpTransport transporte;
  ServicosCEP servicosCEP;
};

}  // namespace app
