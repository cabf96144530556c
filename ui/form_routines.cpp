#include "ui/form_routines.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include "fiscal/base/text/format_settings.h"
#include "ui/data/db_controls.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

class FiltroEscolha final : public QObject {
 public:
  FiltroEscolha(QAbstractItemView* grade, app::DialogService& dialogs,
                std::function<void()> escolhe)
      : QObject(grade), grade_(grade), dialogs_(dialogs), escolhe_(std::move(escolhe)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == grade_ && event->type() == QEvent::KeyPress) {
      const int tecla = static_cast<QKeyEvent*>(event)->key();
      if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        runGuarded(dialogs_, escolhe_);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QAbstractItemView* grade_;
  app::DialogService& dialogs_;
  std::function<void()> escolhe_;
};

}  // namespace

QLabel* Rotulo(const char* texto, QWidget* pai, int x, int y, int largura) {
  auto* label = new QLabel(QString::fromUtf8(texto), pai);
  label->setGeometry(x, y, largura, 18);
  return label;
}

QScrollArea* Rolavel(QWidget* conteudo) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(conteudo);
  return area;
}

void Maximiza(QWidget& janela) {
  const QScreen* tela = janela.screen();
  if (tela != nullptr && !janela.isMaximized()) {
    // The room is for the whole window, the frame the desktop draws around it included: the
    // inside gets the room less that frame, which is known once the window is shown.
    const QMargins moldura =
        janela.windowHandle() != nullptr ? janela.windowHandle()->frameMargins() : QMargins();
    const QRect area = tela->availableGeometry();
    janela.move(area.topLeft());
    janela.resize(area.size().shrunkBy(moldura));
  }
  janela.setWindowState(janela.windowState() | Qt::WindowMaximized);
}

bool EnterComoTab(QWidget* form, const QKeyEvent* key) {
  if (form == nullptr || key == nullptr) return false;
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if (qobject_cast<QAbstractItemView*>(form->focusWidget()) != nullptr) return false;
  QWidget* current = form->focusWidget();
  QWidget* next = current != nullptr ? current->nextInFocusChain() : nullptr;
  while (next != nullptr && next != current &&
         (!next->isEnabled() || !next->isVisible() || (next->focusPolicy() & Qt::TabFocus) == 0 ||
          !form->isAncestorOf(next)))
    next = next->nextInFocusChain();
  if (next != nullptr) next->setFocus(Qt::TabFocusReason);
  return true;
}

bool EnterComoTabFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && EnterComoTab(form_, static_cast<QKeyEvent*>(event)))
    return true;
  return QObject::eventFilter(watched, event);
}

void AoEscolherLinha(QAbstractItemView* grade, app::DialogService& dialogs,
                     std::function<void()> escolhe) {
  QObject::connect(grade, &QAbstractItemView::doubleClicked, grade, guarded(dialogs, escolhe));
  grade->installEventFilter(new FiltroEscolha(grade, dialogs, std::move(escolhe)));
}

QChar AjustaSeparadorDecimal(const QWidget* form, QChar key) {
  if (form == nullptr || (key != QLatin1Char(',') && key != QLatin1Char('.'))) return key;
  if (form->findChild<QLineEdit*>() == nullptr) return key;
  return QLatin1Char(fiscal::brazilianFormat().decimalSeparator);
}

bool Confirma(app::DialogService& dialogs, const QString& texto) {
  return dialogs.messageBox(texto, QStringLiteral("Confirmação"), app::MessageIcon::question,
                            app::MessageButtons::yesNo) == app::MessageAnswer::yes;
}

void HabilitaBotoesCadastro(QWidget* owner, const app::ClientDataSet* dataSet) {
  if (owner == nullptr || dataSet == nullptr || !dataSet->active()) return;
  const bool editando = dataSet->state() == app::TDataSetState::dsEdit ||
                        dataSet->state() == app::TDataSetState::dsInsert;
  const auto ajusta = [owner](const char* nome, bool habilitado, bool respeitaTag) {
    auto* botao = owner->findChild<QWidget*>(QLatin1String(nome));
    if (botao == nullptr) return;
    if (respeitaTag && botao->property("Tag").toInt() != 0) return;
    botao->setEnabled(habilitado);
  };
  ajusta("BtnExcluir", !dataSet->isEmpty(), true);
  ajusta("BtnCancelar", editando, false);
  ajusta("BtnConfirmar", editando, true);
  ajusta("BtnIncluir", !editando, true);
}

void GravaTextosPendentes(QWidget& janela) {
  // The bound controls have no meta-object of their own: found by meta-object, any line or text
  // edit would pass for one of them.
  for (QLineEdit* linha : janela.findChildren<QLineEdit*>()) {
    if (auto* edit = dynamic_cast<DBEdit*>(linha)) edit->commit();
  }
  for (QPlainTextEdit* texto : janela.findChildren<QPlainTextEdit*>()) {
    if (auto* memo = dynamic_cast<DBMemo*>(texto)) memo->commit();
  }
  for (QComboBox* lista : janela.findChildren<QComboBox*>()) {
    if (auto* lookup = dynamic_cast<DBLookupComboBox*>(lista)) lookup->commit();
  }
}

}  // namespace ui
