#pragma once
// The form routines every screen calls: opening a form modally, captions, Enter as Tab, picking a
// row of a list, the decimal key, the Yes/No confirmation, the pending texts and the buttons of a
// register form.

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QObject>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"

namespace ui {

// Creates the form into `variavel` with `args`, shows it modally and frees it, also when showing
// it throws; `variavel` is empty again afterwards.
template <class TForm, class... Args>
void AbreFormModal(std::unique_ptr<TForm>& variavel, Args&&... args) {
  variavel = std::make_unique<TForm>(std::forward<Args>(args)...);
  struct Libera {
    std::unique_ptr<TForm>& form;
    ~Libera() { form.reset(); }
  } libera{variavel};
  variavel->exec();
}

// The caption `texto` (UTF-8) of a control, a label `largura` wide and 18 high at (x, y) of `pai`.
QLabel* Rotulo(const char* texto, QWidget* pai, int x, int y, int largura);

// `conteudo` inside a frameless scroll area that takes ownership of it: on a screen smaller than
// the content needs, the content scrolls instead of being squeezed.
QScrollArea* Rolavel(QWidget* conteudo);

// Opens `janela` maximized over the room its screen leaves (the screen less the desktop's
// panels), and gives it that room as its own size as well, its frame included: where no desktop
// maximizes it, or when it is restored, it still covers the screen instead of keeping the size it
// was built with, and its frame does not run past the screen's room.
void Maximiza(QWidget& janela);

// Enter (outside a grid) moves the focus of `form` to the next control in tab order and is
// swallowed: answers true then.
bool EnterComoTab(QWidget* form, const QKeyEvent* key);

// Applies EnterComoTab to the key presses of the widgets it is installed on.
class EnterComoTabFilter final : public QObject {
 public:
  explicit EnterComoTabFilter(QWidget* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
};

// A double click on a row of `grade`, or Enter in it (the key goes no further), runs `escolhe`
// through the window-handler guard.
void AoEscolherLinha(QAbstractItemView* grade, app::DialogService& dialogs,
                     std::function<void()> escolhe);

// The character a typed ", or "." becomes when `form` holds a plain edit: the decimal separator
// of the program's format settings; any other key unchanged.
QChar AjustaSeparadorDecimal(const QWidget* form, QChar key);

// A Yes/No question under "Confirmação"; true only for Yes.
bool Confirma(app::DialogService& dialogs, const QString& texto);

// Every pending text of the bound edits, memos and lookups that take typing of `janela` goes into
// its field; other line and text edits are left alone.
void GravaTextosPendentes(QWidget& janela);

// The buttons BtnIncluir, BtnExcluir, BtnConfirmar and BtnCancelar among `owner`'s children
// follow the dataset's state; a button whose "Tag" property is not 0 keeps its state, except
// BtnCancelar. Nothing without owner or an active dataset.
void HabilitaBotoesCadastro(QWidget* owner, const app::ClientDataSet* dataSet);

}  // namespace ui
