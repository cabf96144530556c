#pragma once
// "Inutilização de NFe": a range of NF-e numbers voided at the authority, its answer shown.

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/nfe/consultas_nfe.h"
#include "app/nfe/dados_emissao_banco.h"
#include "ui/frm_padrao.h"
#include "ui/nfe/contexto_telas_nfe.h"

namespace ui {

class TFrmInutiliza final : public TFrmPadrao {
 public:
  explicit TFrmInutiliza(ContextoTelasNFe& contexto, QWidget* parent = nullptr);

  void FormShow();
  void ActEnviarExecute();
  void ActFecharExecute();

  QLineEdit* EdtCNPJ;
  QLineEdit* EdtModelo;
  QLineEdit* EdtSerie;
  QLineEdit* EdtAno;
  QLineEdit* EdtInicio;
  QLineEdit* EdtFinal;
  QPlainTextEdit* MemoJustifica;
  QGroupBox* GrpRetorno;
  QPlainTextEdit* MemoRetorno;
  QAction* ActEnviar;
  QAction* ActFechar;
  QPushButton* BtnEnviar;
  QPushButton* BtnFechar;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ContextoTelasNFe& contexto_;
  app::nfe::DadosEmissaoBanco dados_;
  app::nfe::InutilizacaoNFe inutilizacao_;
};

}  // namespace ui
