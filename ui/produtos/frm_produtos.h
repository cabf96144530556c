#pragma once
// The product list: active products found by code, part of the description or reference, or
// EAN-13, with their stock in the current company; opened in the register, deleted, printed,
// their stock per company shown, cloned for a colour and size, given the tax preset or the
// configured margin all at once. In pick mode (sApenasConsulta) a double click or Enter returns
// the row in sIDProd and the colour and size fields and closes.

#include <QLabel>
#include <QPushButton>

#include "ui/forms/contexto_cadastros.h"
#include "ui/forms/frm_cons_padrao.h"

namespace ui {

class TFrmProdutos final : public TFrmConsPadrao {
 public:
  explicit TFrmProdutos(ContextoCadastros& contexto, QWidget* parent = nullptr);

  int sIDProd = 0;
  int xIDCor = 0;
  int xIDTamanho = 0;
  QString xNomeCor;
  QString xTamanho;
  bool sPermitirCombustivel = true;  // fuels listed too
  bool sApenasConsulta = false;

  QAction* ActEstoqueLoja;
  QAction* ActClonarProduto;
  QAction* ActCadTributos;
  QAction* ActMargemLucro;
  QPushButton* SbEstoqueLoja;
  QPushButton* SbClonarProduto;
  QPushButton* BitBtn3;  // "Cad. Tributos"
  QPushButton* BtnMargem;
  QLabel* LblProduto;  // the colour, size and fiscal marks of the product selected in the list

  void ActNovoExecute() override;
  void ActAlterarExecute() override;
  void ActExcluirExecute() override;
  void ActImprimirExecute() override;
  void ActLocalizarExecute() override;
  void ActEstoqueLojaExecute();
  void ActClonarProdutoExecute();
  void BitBtn3Click();
  void BtnMargemClick();
  void GridDadosDblClick();

 private:
  void AbreCadastro(int idProduto);
  int idSelecionado();
  // Walks the listed rows, loading each product; a missing one is reported and skipped.
  void ParaCadaProduto(const std::function<void()>& acao);
  void MostraProdutoSelecionado();

  ContextoCadastros& contexto_;
  DataSource::Link produtoSelecionado_;
};

}  // namespace ui
