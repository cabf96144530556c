#pragma once
// The printed order, in the three built-in layouts of its templates: "PedidoDav" (a sales order
// as a DAV), "PedidoComum" (a plain sales order) and "PedidoDavOS" (a service order DAV). Each
// page carries the company with its logo, the layout's title, the order and its customer; the
// items run over as many pages as they need, the totals and observations follow the last item.

#include <QImage>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/pedidos/lancamento_pedido.h"
#include "app/routines/cabecalho_empresa.h"
#include "ui/relatorios/relatorio.h"

namespace ui {

// The texts printed, as the operator reads them.
struct ItemPedidoImpresso {
  QString numero, codigo, descricao, quantidade, unitario, desconto, total;
  bool cancelado = false;
};

struct PedidoImpresso {
  app::ModeloPedido modelo = app::ModeloPedido::PedidoDav;
  app::CabecalhoEmpresa empresa;
  QImage logo;  // null when there is none
  QString numero, numeroDav, data, vendedor, classificacao, formaPagamento;
  QString cliente, documento, inscricao, endereco, cidade;
  std::vector<ItemPedidoImpresso> itens;
  QString valor, desconto, acrescimo, outrasDespesas, total;
  QStringList observacoes;
};

// The title of a layout ("DOCUMENTO AUXILIAR DE VENDA - PEDIDO", ...).
QString TituloPedido(app::ModeloPedido modelo);

// The order loaded in CdsPedidos with its items (CdsPedidoItens), its salesperson,
// classification and payment method, the company `idEmpresa` and the logo `arquivoLogo` (when the
// file can be read).
PedidoImpresso LePedidoImpresso(app::TDmTorvane& dm, int idEmpresa, app::ModeloPedido modelo,
                                const std::filesystem::path& arquivoLogo);

class RelatorioPedido final : public DocumentoRelatorio {
 public:
  explicit RelatorioPedido(PedidoImpresso pedido) : pedido_(std::move(pedido)) {}
  QString titulo() const override;
  int imprime(QPagedPaintDevice& dispositivo) const override;

 private:
  PedidoImpresso pedido_;
};

// The order rules' print (F7): the loaded order of company `idEmpresa` under the chosen layout,
// shown where the program shows its reports; the logo is "imagens/LogoRelatorio.jpg" in the
// program's folder.
class ImpressaoPedidoRelatorio final : public app::ImpressaoPedido {
 public:
  ImpressaoPedidoRelatorio(app::TDmTorvane& dm, VisualizadorRelatorio& relatorios,
                           std::filesystem::path pastaPrograma, int idEmpresa)
      : dm_(dm),
        relatorios_(relatorios),
        pastaPrograma_(std::move(pastaPrograma)),
        idEmpresa_(idEmpresa) {}
  void imprime(app::ModeloPedido modelo) override;

 private:
  app::TDmTorvane& dm_;
  VisualizadorRelatorio& relatorios_;
  std::filesystem::path pastaPrograma_;
  int idEmpresa_;
};

}  // namespace ui
