#include "ui/qt_dialog_service.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {

QMessageBox::Icon qtIcon(app::MessageIcon icon) {
  switch (icon) {
    case app::MessageIcon::information:
      return QMessageBox::Information;
    case app::MessageIcon::warning:
      return QMessageBox::Warning;
    case app::MessageIcon::error:
      return QMessageBox::Critical;
    case app::MessageIcon::question:
      return QMessageBox::Question;
    case app::MessageIcon::none:
      break;
  }
  return QMessageBox::NoIcon;
}

// Puts a dialog made a dialog of another window back under its own parent when it closes,
// however it closes: a dialog that lives apart must not be freed with the window it was shown on.
// A window freed while the dialog is open gives the dialog back at once (which closes it) before
// it frees its children; a dialog freed while open is left alone.
class DevolveAoDono {
 public:
  DevolveAoDono(QDialog& dialogo, QWidget* dono)
      : dialogo_(&dialogo),
        anterior_(dialogo.parentWidget()),
        flags_(dialogo.windowFlags()),
        modalidade_(dialogo.windowModality()) {
    if (dono == nullptr || anterior_ == dono) return;
    dialogo.setParent(dono, flags_ | Qt::Dialog);
    donoLiberado_ = QObject::connect(dono, &QObject::destroyed, &dialogo, [this] { devolve(); });
  }
  ~DevolveAoDono() {
    QObject::disconnect(donoLiberado_);
    devolve();
    if (dialogo_ != nullptr) dialogo_->setWindowModality(modalidade_);
  }
  DevolveAoDono(const DevolveAoDono&) = delete;
  DevolveAoDono& operator=(const DevolveAoDono&) = delete;

 private:
  void devolve() {
    if (dialogo_ != nullptr && dialogo_->parentWidget() != anterior_.data())
      dialogo_->setParent(anterior_.data(), flags_);
  }

  const QPointer<QDialog> dialogo_;
  const QPointer<QWidget> anterior_;
  const Qt::WindowFlags flags_;
  const Qt::WindowModality modalidade_;
  QMetaObject::Connection donoLiberado_;
};

// Brings a dialog in front and asks the display for the keyboard for it as it shows.
class AtivaAoMostrar final : public QObject {
 public:
  explicit AtivaAoMostrar(QDialog& dialogo) : dialogo_(dialogo) {
    dialogo_.installEventFilter(this);
  }
  // A filter is taken off its object when either is freed: nothing to do here.
  ~AtivaAoMostrar() override = default;
  AtivaAoMostrar(const AtivaAoMostrar&) = delete;
  AtivaAoMostrar& operator=(const AtivaAoMostrar&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialogo_ && event->type() == QEvent::Show) {
      dialogo_.raise();
      dialogo_.activateWindow();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QDialog& dialogo_;
};

// Whether `janela` is a window of the program an operator looks at, not a menu or a tip.
bool janelaVisivel(const QWidget* janela) {
  if (janela == nullptr || !janela->isWindow() || !janela->isVisible() || janela->isMinimized())
    return false;
  const Qt::WindowType tipo = janela->windowType();
  return tipo != Qt::Popup && tipo != Qt::ToolTip && tipo != Qt::SplashScreen &&
         tipo != Qt::Desktop;
}

// The window shown last among those on the screen: one no other shown window was opened over
// (as a dialog of it), a modal one before the others.
QWidget* ultimaJanela() {
  QList<QWidget*> janelas;
  for (QWidget* janela : QApplication::topLevelWidgets())
    if (janelaVisivel(janela)) janelas << janela;
  const auto temDialogo = [&janelas](const QWidget* janela) {
    for (const QWidget* outra : janelas)
      for (const QWidget* p = outra->parentWidget(); p != nullptr; p = p->parentWidget())
        if (p == janela) return true;
    return false;
  };
  QWidget* escolhida = nullptr;
  for (QWidget* janela : janelas) {
    if (temDialogo(janela)) continue;
    if (escolhida == nullptr || (janela->isModal() && !escolhida->isModal())) escolhida = janela;
  }
  return escolhida;
}

}  // namespace

QWidget* JanelaDasCaixas() {
  if (QWidget* modal = QApplication::activeModalWidget(); janelaVisivel(modal)) return modal;
  if (QWidget* ativa = QApplication::activeWindow(); janelaVisivel(ativa)) return ativa;
  if (QWidget* foco = QApplication::focusWidget(); foco != nullptr && janelaVisivel(foco->window()))
    return foco->window();
  return ultimaJanela();
}

int ExecDaJanela(QDialog& dialogo, QWidget* dono) {
  // Asked again while it is open (a key or a timer of the window behind it): the open one stays
  // as it is, in front, and answers its first caller.
  if (dialogo.isVisible()) {
    dialogo.raise();
    dialogo.activateWindow();
    return QDialog::Rejected;
  }
  if (dono == nullptr) dono = JanelaDasCaixas();
  if (dono != nullptr) dono = dono->window();
  if (dono == &dialogo) dono = nullptr;
  const DevolveAoDono devolve(dialogo, dono);
  dialogo.ensurePolished();
  if (dialogo.testAttribute(Qt::WA_Resized))
    dialogo.resize(dialogo.size().expandedTo(dialogo.minimumSizeHint()));
  else
    dialogo.adjustSize();
  // Centred on its window and whole on that window's screen; again once shown, when the box
  // knows its frame and its final size.
  const auto centra = [&dialogo, dono] {
    if (dono == nullptr) return;
    const QScreen* tela = dono->screen();
    QRect lugar(QPoint(), dialogo.frameGeometry().size());
    lugar.moveCenter(dono->frameGeometry().center());
    if (tela != nullptr) {
      const QRect area = tela->availableGeometry();
      lugar.moveLeft(std::clamp(lugar.left(), area.left(),
                                std::max(area.left(), area.right() - lugar.width())));
      lugar.moveTop(std::clamp(lugar.top(), area.top(),
                               std::max(area.top(), area.bottom() - lugar.height())));
    }
    dialogo.move(lugar.topLeft());
  };
  centra();
  // In front and with the keyboard as it shows: a display that leaves a new window behind the
  // one it blocks (or the focus in that one) would leave the operator before a window that
  // answers nothing. Centred again once its contents have given it its final size.
  const AtivaAoMostrar ativa(dialogo);
  QTimer::singleShot(0, &dialogo, [&dialogo, centra] {
    if (!dialogo.isVisible()) return;
    centra();
    dialogo.raise();
  });
  return dialogo.exec();
}

app::MessageAnswer QtDialogService::messageBox(const QString& text, const QString& caption,
                                               app::MessageIcon icon, app::MessageButtons buttons) {
  QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton);
  if (buttons == app::MessageButtons::yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    ExecDaJanela(box);
    return box.clickedButton() == box.button(QMessageBox::Yes) ? app::MessageAnswer::yes
                                                               : app::MessageAnswer::no;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  ExecDaJanela(box);
  return app::MessageAnswer::ok;
}

std::optional<QString> QtDialogService::inputBox(const QString& caption, const QString& prompt,
                                                 const QString& defaultValue) {
  QInputDialog dialogo;
  dialogo.setWindowTitle(caption);
  dialogo.setLabelText(prompt);
  dialogo.setTextValue(defaultValue);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
  // Wide enough for a 44-digit key typed whole.
  dialogo.resize(420, dialogo.sizeHint().height());
  if (ExecDaJanela(dialogo) != QDialog::Accepted) return std::nullopt;
  return dialogo.textValue();
}

std::optional<QString> QtDialogService::textBox(const QString& caption, const QString& prompt,
                                                const QString& defaultValue) {
  QInputDialog dialogo;
  dialogo.setWindowTitle(caption);
  dialogo.setLabelText(prompt);
  dialogo.setOption(QInputDialog::UsePlainTextEditForTextInput);
  dialogo.setTextValue(defaultValue);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
  dialogo.resize(560, 320);
  if (ExecDaJanela(dialogo) != QDialog::Accepted) return std::nullopt;
  return dialogo.textValue();
}

std::optional<QString> QtDialogService::openFileName(const app::OpenFileOptions& options) {
  QString file = QFileDialog::getOpenFileName(JanelaDasCaixas(), options.title, options.initialDir,
                                              qtFileFilter(options.filter));
  if (file.isEmpty()) return std::nullopt;
  return file;
}

QString qtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace ui
