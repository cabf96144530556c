#pragma once
// What the customer and product screens work with: the main connection, the dialog service, the
// three data modules, the program's folder ("Unid.txt", "tributos.ini", "Relatorios"), the outside
// services and where a printed report is shown. The caller owns every part and keeps it alive
// while a screen is open.

#include <filesystem>

#include "app/data/database.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/net/fiscal_ncms.h"
#include "app/net/servicos_cep.h"
#include "app/routines/dialog_service.h"
#include "ui/relatorios/relatorio.h"

namespace ui {

struct ContextoCadastros {
  app::Database& conexao;
  app::DialogService& dialogs;
  app::TDmTorvane& dmTorvane;
  app::TDmClientes& dmClientes;
  app::TDmProdutos& dmProdutos;
  std::filesystem::path pastaPrograma;
  const app::ServicosCEP& servicosCEP;
  const app::TFiscalNCMs& FiscalNCMs;  // the component module's NCM list
  VisualizadorRelatorio& relatorios;
};

}  // namespace ui
