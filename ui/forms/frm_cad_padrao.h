#pragma once
// The base of the register screens: the data source DataWork that a descendant binds to the
// dataset it edits, and the seven actions of the function keys (F2 include, F3 delete, F4
// confirm, F5 cancel, F6 search, F7 report, F10 close). A record being edited or inserted keeps
// the screen open until it is confirmed or cancelled.

#include <QAction>
#include <QDialog>

#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"

namespace ui {

class TFrmCadPadrao : public QDialog {
 public:
  explicit TFrmCadPadrao(app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmCadPadrao() override;

  DataSource DataWork;
  QAction* ActIncluir;
  QAction* ActExcluir;
  QAction* ActConfirmar;
  QAction* ActCancelar;
  QAction* ActPesquisar;
  QAction* ActRelatorio;
  QAction* ActEncerrar;

  // The actions' work; descendants extend them and call the base.
  virtual void ActIncluirExecute();    // append unless editing
  virtual void ActExcluirExecute();    // delete the browsed record after a Yes, then save
  virtual void ActConfirmarExecute();  // post and save
  virtual void ActCancelarExecute();   // after a Yes, drop the edit, then save
  virtual void ActPesquisarExecute() {}
  virtual void ActRelatorioExecute() {}
  virtual void ActEncerrarExecute();  // close
  // The close check: false, after the warning, while the record is edited or inserted.
  // Descendants call it first and then release their datasets.
  virtual bool FormClose();
  // Runs whenever the bound dataset moves, changes state or rows (the buttons follow it).
  virtual void ActionList1Update() {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

  app::DialogService& dialogs_;

 private:
  QAction* acao(app::DialogService& dialogs, const char* caption, Qt::Key key, const char* hint,
                void (TFrmCadPadrao::*execute)());

  DataSource::Link updateLink_;
  bool closing_ = false;
};

}  // namespace ui
