#pragma once
// "Consultar informações da NFe": the situation of a note read from an XML file, or the result
// of a batch by its receipt, shown as the authority answered.

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "app/nfe/consultas_nfe.h"
#include "app/nfe/dados_emissao_banco.h"
#include "ui/frm_padrao.h"
#include "ui/nfe/contexto_telas_nfe.h"

namespace ui {

class TFrmConsultasNFe final : public TFrmPadrao {
 public:
  explicit TFrmConsultasNFe(ContextoTelasNFe& contexto, QWidget* parent = nullptr);

  void FormShow();
  void RadioTipoClick();
  void SpeedButton1Click();  // "..."
  void BitBtn1Click();       // "Consultar"

  QGroupBox* RadioTipo;
  QRadioButton* TipoArquivo;  // "Consultar o Carregamento XML"
  QRadioButton* TipoRecibo;   // "Consultar Recibo de Lote"
  QGroupBox* GrpArquivo;
  QLineEdit* EdtArquivo;
  QToolButton* SpeedButton1;
  QGroupBox* GrpRecibo;
  QLineEdit* EdtRecibo;
  QPushButton* BitBtn1;
  QPlainTextEdit* Memo1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ContextoTelasNFe& contexto_;
  app::nfe::DadosEmissaoBanco dados_;
  app::nfe::ConsultasNFe consultas_;
};

}  // namespace ui
