#pragma once
// The register of payment methods ("Cadastro de Forma de Pagamento"): a list tab and an edit tab
// over DmTorvane.CdsFormaPag with the vertical button frame. The card operator's CNPJ is asked
// only for a card ("2 - Cartao"), the kind of QR code only for a PIX ("7 - PIX").

#include <QGroupBox>
#include <QLabel>

#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/forms/frm_cad_abas.h"

namespace ui {

class TFrmCadFormaPag final : public TFrmCadAbas {
 public:
  TFrmCadFormaPag(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                  QWidget* parent = nullptr);

  DBEdit* DbID;
  DBEdit* DbDescricao;
  DBEdit* DbFormaPagto;
  DBEdit* DbQuantPagtos;
  DBRadioGroup* DbTipoPagto;
  DBRadioGroup* DbTipoDocumento;
  DBCheckBox* DbGerarConta;
  DBCheckBox* DbMovimentoCaixa;
  DBCheckBox* DbAtivo;
  QGroupBox* GrpOperadora;
  DBEdit* DbCNPJOperadora;
  DBCheckBox* DbPixEstatico;  // a PIX by the shop's fixed QR code, else one made for the sale

  void FormShow() override;
  void ActIncluirExecute() override;
  // Shows the operator box while the current method is a card, the QR code's kind while it is
  // a PIX.
  void AtualizaOperadora();

 private:
  app::TDmTorvane& dm_;
  DataSource::Link operadoraLink_;
};

}  // namespace ui
