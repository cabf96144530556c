#include "app/nfe/tabela_de_servicos.h"

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/dfe/dfe_configuracoes.h"
#include "fiscal/dfe/pasta_do_simulador.h"

namespace app::nfe {

void RelerTabelaDeServicos(fiscal::TFiscalDFe& componente) {
  const std::filesystem::path tabela = componente.Configuracoes().Arquivos().IniServicos();
  if (!tabela.empty()) fiscal::RecusaPastaComOSimulador(tabela.parent_path());
  fiscal::TWebServicesConf& servicos = componente.Configuracoes().WebServices();
  const std::vector<std::string> antes = servicos.Params;
  servicos.LerParams();
  if (servicos.Params != antes) componente.CarregarParamsServicos(false);
}

}  // namespace app::nfe
