#pragma once
// Whether a window shows every caption whole on a small screen: the window is given the area a
// screen of that size leaves it, and each label, button, option, group title and tab it then
// shows must be wide enough for its text and lie inside what its parents show. A control inside
// a scroll area only needs to lie inside the scrolled content: scrolling reaches it.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace uitest {

// The area a window gets on a screen of `largura` × `altura`: the whole width, the height less
// the title bar.
inline QSize areaDaTela(int largura, int altura) {
  return {largura, altura - 30};
}

namespace detalhe {

inline int larguraDoTexto(const QWidget& controle, QString texto) {
  texto.remove(QLatin1Char('&'));
  return controle.fontMetrics().horizontalAdvance(texto);
}

// The width a control needs to show its text whole; 0 for a control without text.
inline int larguraNecessaria(QWidget& controle) {
  if (auto* rotulo = qobject_cast<QLabel*>(&controle)) {
    if (rotulo->text().isEmpty() || rotulo->wordWrap()) return 0;
    return rotulo->minimumSizeHint().width();
  }
  if (qobject_cast<QRadioButton*>(&controle) != nullptr ||
      qobject_cast<QCheckBox*>(&controle) != nullptr) {
    return static_cast<QAbstractButton&>(controle).text().isEmpty() ? 0
                                                                    : controle.sizeHint().width();
  }
  if (auto* botao = qobject_cast<QAbstractButton*>(&controle)) {
    if (botao->text().isEmpty()) return 0;
    const int icone = botao->icon().isNull() ? 0 : botao->iconSize().width() + 4;
    return larguraDoTexto(*botao, botao->text()) + icone + 4;
  }
  if (auto* grupo = qobject_cast<QGroupBox*>(&controle)) {
    return grupo->title().isEmpty() ? 0 : larguraDoTexto(*grupo, grupo->title()) + 12;
  }
  return 0;
}

// Whether the control lies whole inside each parent up to the window, or up to the content of a
// scroll area.
inline bool inteiroNaJanela(QWidget& controle, QWidget& janela) {
  QWidget* filho = &controle;
  while (filho != &janela) {
    QWidget* pai = filho->parentWidget();
    if (pai == nullptr) return true;
    if (auto* rolagem = qobject_cast<QScrollArea*>(pai->parentWidget());
        rolagem != nullptr && pai == rolagem->viewport()) {
      return true;
    }
    const QRect area(controle.mapTo(pai, QPoint(0, 0)), controle.size());
    if (!pai->rect().contains(area)) return false;
    filho = pai;
  }
  return true;
}

inline std::string descreve(QWidget& controle, const QString& texto) {
  const QString nome = controle.objectName().isEmpty()
                           ? QString::fromUtf8(controle.metaObject()->className())
                           : controle.objectName();
  return (nome + QStringLiteral(" \"") + texto + QStringLiteral("\"")).toStdString();
}

inline QString textoDe(QWidget& controle) {
  if (auto* rotulo = qobject_cast<QLabel*>(&controle)) return rotulo->text();
  if (auto* botao = qobject_cast<QAbstractButton*>(&controle)) return botao->text();
  if (auto* grupo = qobject_cast<QGroupBox*>(&controle)) return grupo->title();
  return {};
}

}  // namespace detalhe

// The window resized to `area`: one line for each text it does not show whole, and one when it
// cannot be made that small. Only the controls shown count (the current tab's).
inline std::vector<std::string> textosCortados(QWidget& janela, QSize area) {
  janela.setWindowState(Qt::WindowNoState);
  janela.resize(area);
  QApplication::processEvents();
  std::vector<std::string> cortes;
  if (janela.width() > area.width() || janela.height() > area.height()) {
    cortes.push_back("a janela precisa de " + std::to_string(janela.width()) + "x" +
                     std::to_string(janela.height()));
  }
  const auto controles = janela.findChildren<QWidget*>();
  for (QWidget* controle : controles) {
    if (!controle->isVisibleTo(&janela)) continue;
    if (auto* abas = qobject_cast<QTabBar*>(controle)) {
      for (int i = 0; i < abas->count(); ++i) {
        const QRect aba = abas->tabRect(i);
        if (!abas->rect().contains(aba) ||
            aba.width() < detalhe::larguraDoTexto(*abas, abas->tabText(i))) {
          cortes.push_back(detalhe::descreve(*abas, abas->tabText(i)));
        }
      }
      continue;
    }
    const int necessaria = detalhe::larguraNecessaria(*controle);
    if (necessaria == 0) continue;
    if (controle->width() < necessaria || !detalhe::inteiroNaJanela(*controle, janela))
      cortes.push_back(detalhe::descreve(*controle, detalhe::textoDe(*controle)));
  }
  return cortes;
}

// The geometry `janela` keeps, once shown, where no desktop maximizes it (a virtual display,
// a desktop without window manager): its maximized state taken away. That of the whole window,
// the frame the platform draws around it included.
inline QRect geometriaSemDesktop(QWidget& janela) {
  janela.setWindowState(janela.windowState() & ~Qt::WindowMaximized);
  QApplication::processEvents();
  return janela.frameGeometry();
}

// At the window's current size: one line for each shown control that lies outside the window,
// and one for each of `emVista` that the operator cannot see without scrolling (outside the
// window or outside the visible part of a scroll area it is in).
inline std::vector<std::string> foraDeVista(QWidget& janela, const std::vector<QWidget*>& emVista) {
  QApplication::processEvents();
  std::vector<std::string> fora;
  const auto nome = [](QWidget& controle) {
    return (controle.objectName().isEmpty() ? QString::fromUtf8(controle.metaObject()->className())
                                            : controle.objectName())
        .toStdString();
  };
  for (QWidget* controle : janela.findChildren<QWidget*>()) {
    if (!controle->isVisibleTo(&janela) || controle->isWindow()) continue;
    if (!detalhe::inteiroNaJanela(*controle, janela)) fora.push_back(nome(*controle));
  }
  for (QWidget* controle : emVista) {
    const QRect naJanela(controle->mapTo(&janela, QPoint(0, 0)), controle->size());
    bool visto = controle->isVisibleTo(&janela) && janela.rect().contains(naJanela);
    for (QWidget* pai = controle->parentWidget(); visto && pai != nullptr && pai != &janela;
         pai = pai->parentWidget()) {
      if (auto* rolagem = qobject_cast<QScrollArea*>(pai)) {
        const QRect noVisor(controle->mapTo(rolagem->viewport(), QPoint(0, 0)), controle->size());
        visto = rolagem->viewport()->rect().contains(noVisor);
      }
    }
    if (!visto) fora.push_back("fora de vista: " + nome(*controle));
  }
  return fora;
}

// textosCortados of each tab of `abas` in turn, each line after the tab's caption.
inline std::vector<std::string> textosCortadosNasAbas(QWidget& janela, QTabWidget& abas,
                                                      QSize area) {
  std::vector<std::string> cortes;
  for (int aba = 0; aba < abas.count(); ++aba) {
    abas.setCurrentIndex(aba);
    for (const std::string& corte : textosCortados(janela, area))
      cortes.push_back(abas.tabText(aba).toStdString() + ": " + corte);
  }
  return cortes;
}

// The column of a grid's model titled `titulo`; -1 when it has none.
inline int colunaDe(const QAbstractItemModel& modelo, const QString& titulo) {
  for (int coluna = 0; coluna < modelo.columnCount(); ++coluna) {
    if (modelo.headerData(coluna, Qt::Horizontal, Qt::DisplayRole).toString() == titulo)
      return coluna;
  }
  return -1;
}

// At the grid's current size: one line for each column that lies (even in part) outside what the
// grid shows without scrolling, and one for each column narrower than its title or a value it
// shows.
inline std::vector<std::string> colunasForaDeVista(QTableView& grade) {
  QApplication::processEvents();
  std::vector<std::string> fora;
  const int visor = grade.viewport()->width();
  QHeaderView& titulos = *grade.horizontalHeader();
  // What a cell of each column needs (the table view keeps it to itself).
  QAbstractItemView& vista = grade;
  for (int coluna = 0; coluna < grade.model()->columnCount(); ++coluna) {
    const std::string titulo =
        grade.model()->headerData(coluna, Qt::Horizontal).toString().toStdString();
    const int inicio = grade.columnViewportPosition(coluna);
    const int largura = grade.columnWidth(coluna);
    const int necessaria =
        std::max(vista.sizeHintForColumn(coluna), titulos.sectionSizeHint(coluna));
    if (grade.isColumnHidden(coluna) || inicio < 0 || inicio + largura > visor) {
      fora.push_back("fora de vista: " + titulo);
    } else if (largura < necessaria) {
      fora.push_back("cortada: " + titulo + " (" + std::to_string(largura) + " de " +
                     std::to_string(necessaria) + " pixels)");
    }
  }
  return fora;
}

}  // namespace uitest
