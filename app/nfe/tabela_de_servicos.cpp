#include "app/nfe/tabela_de_servicos.h"

#include <string>
#include <vector>

#include "fiscal/dfe/dfe_configuracoes.h"

namespace app::nfe {

void RelerTabelaDeServicos(fiscal::TFiscalDFe& componente) {
  fiscal::TWebServicesConf& servicos = componente.Configuracoes().WebServices();
  const std::vector<std::string> antes = servicos.Params;
  servicos.LerParams();
  if (servicos.Params != antes) componente.CarregarParamsServicos(false);
}

}  // namespace app::nfe
