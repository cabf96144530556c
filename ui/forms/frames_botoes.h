#pragma once
// The button frames of the register screens: a row or a column of the seven function-key
// buttons bound to the base register form's actions, and a confirm/cancel pair.

#include <QFrame>
#include <QPushButton>

#include "ui/forms/frm_cad_padrao.h"

namespace ui {

// The seven buttons BtnIncluir, BtnExcluir, BtnConfirmar, BtnCancelar, BtnPesquisar,
// BtnRelatorio and BtnEncerrar, laid out by the two frames below: in a column, or in a row that
// wraps when the frame is too narrow for all of them.
class FrameBotoesCadastro : public QFrame {
 public:
  QPushButton* BtnIncluir;
  QPushButton* BtnExcluir;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;
  QPushButton* BtnPesquisar;
  QPushButton* BtnRelatorio;
  QPushButton* BtnEncerrar;

  // Each button shows its action's caption and hint and runs it when clicked.
  void LigaAcoes(const TFrmCadPadrao& form);
  // A button of the screen's own among the seven, before the one at `posicao`.
  void Insere(int posicao, QPushButton* botao);

 protected:
  FrameBotoesCadastro(Qt::Orientation orientation, QWidget* parent);
};

class TFrameBotaoHorizontal final : public FrameBotoesCadastro {
 public:
  explicit TFrameBotaoHorizontal(QWidget* parent = nullptr);
};

class TFrameBotaoVertical final : public FrameBotoesCadastro {
 public:
  explicit TFrameBotaoVertical(QWidget* parent = nullptr);
};

class TFrameConfirmaCancela final : public QFrame {
 public:
  explicit TFrameConfirmaCancela(QWidget* parent = nullptr);
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;
};

// `button` shows `action`'s caption and hint and triggers it when clicked.
void LigaBotao(QPushButton* button, QAction* action);

}  // namespace ui
