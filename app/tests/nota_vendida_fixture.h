#pragma once
// A customer's sale stored with its note, and returns of it, over the order fixture: the data the
// tests of a return taken from the sold note share.
//
//   sale 50 of customer 11, note 57 authorised: 10 TIJOLO at 9.50 in two lines (6 and 4) and
//     4 CERVEJA at 19.00, 171.00 in all;
//   return 51 of it, whose note stands: 3 TIJOLO; return 52 of it, cancelled: 5 TIJOLO;
//   classification 7 DEVOLUCAO is a return (in the order screen's list); the company, of CNPJ
//   11.222.333/0001-81, is in the regular regime.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

#include "fiscal/base/validation/access_key.h"

namespace apptest {

// A key of the company's, note `numero` of series 1, with its right check digit.
inline std::string chaveDaEmpresa(int numero) {
  return fiscal::GerarChaveAcesso(35, *fiscal::DateTime::fromDate(2024, 2, 20), "11222333000181", 1,
                                  numero, 1, 20240220 + numero, 55);
}

// A key of another company (CNPJ 33.000.167/0001-01), note `numero`.
inline std::string chaveDeOutraEmpresa(int numero) {
  return fiscal::GerarChaveAcesso(35, *fiscal::DateTime::fromDate(2024, 2, 20), "33000167000101", 1,
                                  numero, 1, 20240220 + numero, 55);
}

// A line of a stored note: code, description, quantity, unit price, CFOP, and its discount,
// freight, insurance and other charges (empty: none).
struct LinhaDaNota {
  const char* produto;
  const char* descricao;
  const char* quantidade;
  const char* preco;
  const char* cfop = "5102";
  const char* desconto = "";
  const char* frete = "";
  const char* seguro = "";
  const char* outros = "";
};

// The least of a note the reader needs here: its key, its direction (1 an exit, 0 an entry) and
// its lines.
inline std::string xmlDaNota(const std::string& chave, int tpNF,
                             const std::vector<LinhaDaNota>& linhas) {
  std::string xml = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + chave +
                    "\" versao=\"4.00\"><ide><mod>55</mod><tpNF>" + std::to_string(tpNF) +
                    "</tpNF></ide>";
  int n = 0;
  const auto valor = [](const char* tag, const char* texto) {
    return *texto == '\0' ? std::string() : "<" + std::string(tag) + ">" + texto + "</" + tag + ">";
  };
  for (const LinhaDaNota& l : linhas) {
    xml += "<det nItem=\"" + std::to_string(++n) + "\"><prod><cProd>" + l.produto +
           "</cProd><xProd>" + l.descricao + "</xProd><CFOP>" + l.cfop +
           "</CFOP><uCom>UN</uCom><qCom>" + l.quantidade + "</qCom><vUnCom>" + l.preco +
           "</vUnCom>" + valor("vFrete", l.frete) + valor("vSeg", l.seguro) +
           valor("vDesc", l.desconto) + valor("vOutro", l.outros) + "</prod></det>";
  }
  return xml + "</infNFe></NFe>";
}

// `Base` is the order fixture (PedidosTest) or a fixture built on it.
template <class Base>
class ComNotaVendida : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    // The company of the keys chaveDaEmpresa gives.
    this->exec("update empresa set crt = 2, cnpj_cpf = '11.222.333/0001-81' where id = 1");
    this->exec(
        "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, "
        "gerar_movimento, modelo, devolucao, apropriar_icms_ap, natop, exibe_lista) values (7, "
        "'DEVOLUCAO', 0, 0, 'S', 'N', '55', 'S', 'N', 'DEVOLUCAO DE VENDA', 'S')");
    this->dm_->Dados_PedidoClassificacao(1, 0, false);
    venda_ = chaveDaEmpresa(57);
    guardaNota(venda_, 1,
               {{"100", "TIJOLO", "6.0000", "9.50"},
                {"101", "CERVEJA", "4.0000", "19.00"},
                {"100", "TIJOLO", "4.0000", "9.50"}});
    pedidoComNota(50, 11, venda_, "100", "N");
    this->exec("update pedido set valor = 171, valor_total = 171 where id = 50");  // 95 + 76
    pedidoComNota(51, 11, chaveDaEmpresa(58), "100", "S");
    this->exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (51, ?)",
               {QString::fromStdString(venda_)});
    itemDe(51, 100, 3);
    pedidoComNota(52, 11, chaveDaEmpresa(59), "100", "S");
    this->exec("update pedido set cancelado = 'S' where id = 52");
    this->exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (52, ?)",
               {QString::fromStdString(venda_)});
    itemDe(52, 100, 5);
  }

  void guardaNota(const std::string& chave, int tpNF, const std::vector<LinhaDaNota>& linhas) {
    this->exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
               {QString::fromStdString("NFe" + chave),
                QByteArray::fromStdString(xmlDaNota(chave, tpNF, linhas))});
  }
  // Order `id` of `cliente` carrying the note `chave` in `status`; `devolucao` "S" for a return.
  void pedidoComNota(int id, int cliente, const std::string& chave, const char* status,
                     const char* devolucao) {
    this->exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, valor, valor_total, chave_nfe, status_nfe, devolucao, cancelado, "
        "data_pedido) values (?, ?, ?, 2, 1, 1, 0, 0, ?, ?, ?, 'N', ?)",
        {id, QString::number(id), cliente, QString::fromStdString(chave), QString::fromUtf8(status),
         QString::fromUtf8(devolucao), QDateTime(QDate(2024, 2, 20), QTime(10, 0, id - 50))});
  }
  void itemDe(int pedido, int produto, double quantidade) {
    this->exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado) values (gen_id(pedido_itens_id, 1) + 1000, ?, ?, 'X', ?, 1, ?, "
        "'N')",
        {pedido, produto, quantidade, quantidade});
  }
  int itensDoPedido(int id) {
    return this->valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt();
  }

  std::string venda_;
};

}  // namespace apptest
