#pragma once
// "Itens da nota de compra": the items a return to the supplier takes back, taken from the
// company's purchase of the key typed; its products are listed with what each may still go back,
// and the quantities typed in "Devolver" go into the order as items. The rules are
// app::ItensPedido's; this window collects the input.

#include <QLineEdit>

#include <optional>

#include "app/pedidos/itens_pedido.h"
#include "app/routines/dialog_service.h"
#include "ui/pedidos/frm_itens_devolvidos.h"

namespace ui {

class TFrmItensNotaCompra final : public TFrmItensDevolvidos {
 public:
  TFrmItensNotaCompra(app::ItensPedido& itens, app::DialogService& dialogs,
                      QWidget* parent = nullptr);

  QLineEdit* EdtChave;  // the purchase's access key

  // The columns of GridItens; the operator types only in colDevolver.
  enum Coluna {
    colCodigo,
    colDescricao,
    colUnidade,
    colComprado,
    colDevolvidoAntes,
    colNoPedido,
    colPodeVoltar,
    colValorUnitario,
    colCfop,
    colDevolver,
    colunas
  };

  // "Buscar itens": the purchase of the key typed, listed (nothing listed after a refusal).
  void BtnBuscarClick() override;
  // "Incluir no pedido": the quantities typed become the order's items; the window closes when
  // they did.
  void BtnIncluirClick() override;

 private:
  void mostraCompra();

  app::ItensPedido& itens_;
  std::optional<app::CompraDevolvida> compra_;
};

}  // namespace ui
