#pragma once
// "Itens da nota vendida": the items a customer's return brings back, taken from the sold note.
// The note is picked among the customer's authorised sales or its key typed; its products are
// listed with what each may still come back, and the quantities typed in "Devolver" go into the
// order as items. The rules are app::ItensPedido's; this window collects the input.

#include <QComboBox>

#include <optional>

#include "app/pedidos/itens_pedido.h"
#include "app/routines/dialog_service.h"
#include "ui/pedidos/frm_itens_devolvidos.h"

namespace ui {

class TFrmItensNotaVendida final : public TFrmItensDevolvidos {
 public:
  TFrmItensNotaVendida(app::ItensPedido& itens, app::DialogService& dialogs,
                       QWidget* parent = nullptr);

  QComboBox* CbNota;  // the customer's sales; a key may be typed too

  // The columns of GridItens; the operator types only in colDevolver.
  enum Coluna {
    colCodigo,
    colDescricao,
    colUnidade,
    colVendido,
    colDevolvidoAntes,
    colNoPedido,
    colPodeVoltar,
    colValorUnitario,
    colDevolver,
    colunas
  };

  // "Buscar itens": the note whose key the box holds, listed (nothing listed after a refusal).
  void BtnBuscarClick() override;
  // "Incluir no pedido": the quantities typed become the order's items; the window closes when
  // they did.
  void BtnIncluirClick() override;

 private:
  QString chaveEscolhida() const;
  void mostraNota();

  app::ItensPedido& itens_;
  std::optional<app::NotaVendida> nota_;
};

}  // namespace ui
