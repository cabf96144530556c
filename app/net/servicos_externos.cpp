#include "app/net/servicos_externos.h"

namespace app {

ServicosExternos::ServicosExternos(const std::filesystem::path& pastaPrograma)
    : transporte({pastaPrograma / "ICP-Brasil.pem", 15000}),
      servicosCEP(LeConfiguracaoCEP(pastaPrograma / "config.ini"), transporte) {}

}  // namespace app
