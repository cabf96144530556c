#pragma once
// The wait window: a borderless box in the middle of the desktop, painted once while the GUI
// thread is busy with a blocking step; also a plain message with an "OK" button. The object owns
// the window it builds; destruir() removes it.

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <memory>

namespace ui {

class TFormMensagem {
 public:
  // "Aguarde o processamento dos dados..." in red, bold 10 points, on the button face, 350 x 35.
  TFormMensagem();
  // The configured box: text bold 14 points; a 0 size takes its default (350, 35); an optional
  // "OK" button with no action.
  TFormMensagem(const QString& pMensagem, int pLargura, int pAltura, const QColor& pCorFonte,
                const QColor& pCorPainel, bool pBotao);
  // A message with an "OK" button that closes it (pTipoJanela is not used).
  TFormMensagem(const QString& pMensagem, const QString& pTipoJanela);
  ~TFormMensagem();
  TFormMensagem(const TFormMensagem&) = delete;
  TFormMensagem& operator=(const TFormMensagem&) = delete;

  void mostrar();               // shown without a modal loop, painted at once
  void mostrar(int pSegundos);  // shown, the thread blocked pSegundos seconds, closed
  void mostrarFixo();           // shown modally
  void clicou();                // closes the window
  void destruir();              // paints once more and frees the window

  QString getMensagem() const { return mensagem; }
  void setMensagem(const QString& valor) { mensagem = valor; }
  int getLargura() const { return largura; }
  void setLargura(int valor) { largura = valor == 0 ? 350 : valor; }
  int getAltura() const { return altura; }
  void setAltura(int valor) { altura = valor == 0 ? 35 : valor; }
  QColor getCorFonte() const { return corFonte; }
  void setCorFonte(const QColor& valor) { corFonte = valor; }
  QColor getCorPainel() const { return corPainel; }
  void setCorPainel(const QColor& valor) { corPainel = valor; }

  QDialog* janela() const { return formMensagem.get(); }
  QLabel* painel() const { return display; }
  QPushButton* botaoOK() const { return botao != nullptr ? botao : button; }
  QLabel* textoDialogo() const { return texto; }

 private:
  void criaJanela(Qt::WindowFlags flags);
  void criaPainel(int pontos);
  void centraliza();

  std::unique_ptr<QDialog> formMensagem;
  QString mensagem;
  QFrame* borda = nullptr;
  QLabel* display = nullptr;
  int largura = 350;
  int altura = 35;
  QColor corPainel;
  QColor corFonte;
  QPushButton* botao = nullptr;
  QLabel* texto = nullptr;
  QPushButton* button = nullptr;
};

}  // namespace ui
