#pragma once
// The base of the list-and-query screens: a search bar (kind of search, text, search button), a
// grid of the query's rows whose titles sort it, and the buttons Novo, Alterar, Excluir,
// Imprimir and Fechar. The descendant sets the query and fills the list in its search.

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"

namespace ui {

class TFrmConsPadrao : public QDialog {
 public:
  TFrmConsPadrao(app::Database& conexao, app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmConsPadrao() override;

  app::DataSetTriplet Consulta;  // query, provider (update by key) and client dataset
  app::SqlQuery& QryConsulta = Consulta.Qry;
  app::DataSetProvider& DspConsulta = Consulta.Dsp;
  app::ClientDataSet& CdsConsulta = Consulta.Cds;
  DataSource DataConsulta;

 protected:
  app::DialogService& dialogs_;

 public:
  QFrame* PnConsulta;
  QGroupBox* GrpTipoPesq;
  QComboBox* CbxTipoPesq;
  QLineEdit* EdtLocalizar;
  QPushButton* SbLocalizar;
  DBGrid* GridDados;
  QPushButton* SbNovo;
  QPushButton* SbAlterar;
  QPushButton* SbExcluir;
  QPushButton* SbImprimir;
  QPushButton* BitBtn1;

  QAction* ActNovo;
  QAction* ActAlterar;
  QAction* ActExcluir;
  QAction* ActImprimir;
  QAction* ActLocalizar;
  QAction* ActFechar;

  // Empty in the base; the descendants' work.
  virtual void ActNovoExecute() {}
  virtual void ActAlterarExecute() {}
  virtual void ActExcluirExecute() {}
  virtual void ActImprimirExecute() {}
  virtual void ActLocalizarExecute() {}
  virtual void ActFecharExecute();  // close

  virtual void FormShow();   // the list starts empty; the search text gets the focus
  virtual void FormClose();  // the list's dataset is closed
  void GridDadosTitleClick(int column);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* acao(const char* caption, void (TFrmConsPadrao::*execute)());
};

}  // namespace ui
