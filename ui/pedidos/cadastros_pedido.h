#pragma once
// What the order entry opens of the customer and product registers: the customer list in pick
// mode and the customer register, the product list in pick mode or for browsing, the product
// register, and the read-only colour and size lists of the item area. The program implements it
// with those forms; the tests script it.

#include <QString>

#include "app/pedidos/itens_pedido.h"

namespace ui {

class CadastrosDoPedido : public app::EscolhaGrade {
 public:
  // A product chosen in the product list, with the colour and size chosen there (0: none).
  struct ProdutoEscolhido {
    int id = 0;  // 0: none
    int idCor = 0;
    int idTamanho = 0;
    QString nomeCor;
    QString tamanho;
  };

  // The customer list with sCodCli = 0 and sApenasConsulta: the code chosen, below 1 for none.
  virtual int ConsultaCliente() = 0;
  // The customer register (with its address picker and additional contacts) for a new
  // customer: the id saved (sIDCliente), 0 when none was.
  virtual int CadastraCliente() = 0;
  // The product list with sIDProd = 0 and sApenasConsulta.
  virtual ProdutoEscolhido ConsultaProduto() = 0;
  // "Ver Produtos Cadastrados": the product list, its choice ignored.
  virtual void VerProdutos() = 0;
  // "Cadastrar Produtos": the product register.
  virtual void CadastraProduto() = 0;
};

}  // namespace ui
