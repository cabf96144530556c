#pragma once
// The register screens of two tabs over DataWork: the list of the rows (a read-only grid that
// selects whole rows) and the edit of one, with the column of function-key buttons at the right.
// Showing the screen runs FormShow; including turns to the edit tab first; the buttons follow
// DataWork's dataset; closing closes that dataset.

#include <QShowEvent>
#include <QTabWidget>

#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadAbas : public TFrmCadPadrao {
 public:
  QTabWidget* PageControl1;
  DBGrid* DBGrid1;
  TFrameBotaoVertical* Frame = nullptr;

  // Binds DataWork and loads the rows; runs, guarded, whenever the screen is shown.
  virtual void FormShow() = 0;
  void ActIncluirExecute() override;
  void ActionList1Update() override;
  bool FormClose() override;

 protected:
  // The window titled `titulo` with the tabs `abaLista` (DBGrid1, columns left to the
  // descendant) and `abaCadastro` (PaginaCadastro, empty).
  TFrmCadAbas(app::DialogService& dialogs, QWidget* parent, const char* titulo,
              const char* abaLista, const char* abaCadastro);

  // A caption over a bound edit on the edit tab, `largura` wide at (x, y); Enter in it moves on
  // as Tab does.
  DBEdit* CampoRotulado(const char* campo, const char* rotulo, int x, int y, int largura);
  // Adds the button column. A descendant's constructor calls it after its own controls, so that
  // the buttons come last in the tab order.
  void MontaBotoes();

  void showEvent(QShowEvent* event) override;

  QWidget* PaginaCadastro;

 private:
  QObject* enterComoTab_;
};

}  // namespace ui
