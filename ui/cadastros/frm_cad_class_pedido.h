#pragma once
// The register of order classifications ("Classificação"): a list tab and an edit tab over
// DmTorvane.CdsPedidoClass with the vertical button frame. The operation nature is chosen from
// the CFOP list, each shown with its code and found by either: the classification keeps the
// code, and the nature's description as a proposal of the note's text, which the operator edits.

#include <QComboBox>
#include <QLabel>

#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/forms/frm_cad_abas.h"

namespace ui {

class TFrmCadClassPedido final : public TFrmCadAbas {
 public:
  TFrmCadClassPedido(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                     QWidget* parent = nullptr);
  ~TFrmCadClassPedido() override;

  DataSource DataCFOP;
  DBEdit* DbID;
  DBEdit* DbDescricao;
  DBRadioGroup* DbTipoMovimento;
  DBRadioGroup* DbTipo;
  DBComboBox* DbModelo;
  DBEdit* DbSerie;
  QComboBox* DbNatureza;  // "5102 - VENDA ...", one line per row of the CFOP list
  DBEdit* DbNatOp;        // the nature as the note carries it
  DBCheckBox* DbGerarMovimento;
  DBCheckBox* DbBaixarEstoque;
  DBCheckBox* DbDevolucao;
  DBCheckBox* DbApropriarICMS;
  DBCheckBox* DbExibeLista;

  void FormShow() override;
  void ActIncluirExecute() override;
  void ActConfirmarExecute() override;

 private:
  void carregaNaturezas();
  // The row of the CFOP list the record's nature is: its code and description, else the first of
  // its description, else the first of its code; -1 when none.
  int linhaDaNatureza() const;
  void mostraNatureza();
  void escolheNatureza(int linha);

  app::TDmTorvane& dm_;
  DataSource::Link registro_;
  DataSource::Link naturezas_;
  bool mostrando_ = false;
};

}  // namespace ui
