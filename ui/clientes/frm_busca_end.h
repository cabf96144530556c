#pragma once
// The address search over the outside services: by postal code (the CEP service) or by street
// name and state (the street service). The addresses found are listed; choosing one (double click
// or Enter) puts it into sCEP, sEndereco, sBairro, sCidade and sUF and closes the window. A
// search alone sets none of them: closing without a choice leaves them as the caller set them.

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/data/client_dataset.h"
#include "app/net/servicos_cep.h"
#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"

namespace ui {

class TFrmBuscaEnd final : public QDialog {
 public:
  TFrmBuscaEnd(const app::ServicosCEP& servicos, app::DialogService& dialogs,
               QWidget* parent = nullptr);
  ~TFrmBuscaEnd() override;

  // The service's user and password: never set, sent empty.
  QString sUsuario;
  QString sSenha;
  // The chosen address.
  QString sCEP;
  QString sEndereco;
  QString sBairro;
  QString sCidade;
  QString sUF;

  app::ClientDataSet CdsEndereco;  // CEP, ENDERECO, CIDADE, BAIRRO, UF
  DataSource DataEndereco;
  QRadioButton* RbCep;
  QRadioButton* RbLogradouro;
  QLabel* LbPesquisa;
  QLineEdit* EdtPesquisa;
  QComboBox* CbxUF;
  QLineEdit* EdtRegistros;
  DBGrid* GridEndereco;
  QAction* ActPesquisar;
  QAction* ActEncerrar;

  void OpcaoChange();
  void ActPesquisarExecute();
  void EdtPesquisaExit();
  void Escolhe();  // the grid's current row

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PesquisaCEP();
  void PesquisaLogradouro();
  void Mostra(const app::BuscaEndereco& busca);

  const app::ServicosCEP& servicos_;
  app::DialogService& dialogs_;
};

}  // namespace ui
