#pragma once
// The order search ("Consulta de Pedidos") of the order entry, and the order grouping, the same
// search with "Agrupar", which builds one new order from the rows selected. Both hand the chosen
// order back in sIDPedido (0: none); a double click or Enter on a row chooses it and closes.

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/pedidos/consulta_pedidos.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"

namespace ui {

// A titled group of choices, one of them checked.
class GrupoOpcoes final : public QGroupBox {
 public:
  GrupoOpcoes(const QString& titulo, const QStringList& itens, int marcado,
              QWidget* parent = nullptr);
  int itemIndex() const;
  void setItemIndex(int index);
  QRadioButton* button(int index) const { return botoes_.at(static_cast<std::size_t>(index)); }

 private:
  QButtonGroup* grupo_;
  std::vector<QRadioButton*> botoes_;
};

class PesquisaPedidos : public TFrmPadrao {
 public:
  int sIDPedido = 0;

  DataSource DataConsulta;
  QDateEdit* Datai;
  QDateEdit* Dataf;
  QCheckBox* ChkDataEntrega;
  QCheckBox* ChkSemDataEntrega;
  GrupoOpcoes* RgTipoConsulta;
  GrupoOpcoes* RgConfirmados;
  GrupoOpcoes* RgVendidos;
  QLineEdit* EdtLocalizar;
  DBGrid* GridConsulta;
  QAction* ActLocalizar;
  QAction* ActEncerrar;
  QPushButton* BtnLocalizar;
  QPushButton* BtnEncerrar;

  // The form's choices as a search.
  app::FiltroConsultaPedidos Filtro() const;
  void ActLocalizarExecute();  // "F2 - Localizar"
  void EdtLocalizarExit();     // an order number typed is padded as orders are numbered
  void Escolhe();              // double click or Enter on a row
  void FormShow();
  void FormClose();

 protected:
  PesquisaPedidos(app::TDmTorvane& dmTorvane, app::DialogService& dialogs, bool agrupamento,
                  QWidget* parent);
  ~PesquisaPedidos() override;

  void showEvent(QShowEvent* event) override;
  void done(int result) override;

  app::TDmTorvane& dm_;
  app::DialogService& dialogs_;
  QWidget* botoes_;

 private:
  bool agrupamento_;
};

class TFrmPedidosConsulta final : public PesquisaPedidos {
 public:
  TFrmPedidosConsulta(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                      QWidget* parent = nullptr);
};

class TFrmPedidosAgrupa final : public PesquisaPedidos {
 public:
  TFrmPedidosAgrupa(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                    QWidget* parent = nullptr);

  QPushButton* BtnAgrupar;
  // The ids of the rows selected, in the list's order (newest first).
  std::vector<int> Selecionados() const;
  // "Agrupar": the grouped order is left loaded in the order datasets; the form stays open.
  void BtnAgruparClick();
};

}  // namespace ui
