#include "app/pedidos/itens_pedido.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/devolucao.h"
#include "app/routines/gravacao_registro.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/limites_da_nota.h"
#include "app/routines/nfe_autorizada.h"
#include "app/routines/stock_movement.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/validation/access_key.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

bool editando(const ClientDataSet& cds) {
  return cds.state() == TDataSetState::dsEdit || cds.state() == TDataSetState::dsInsert;
}

// A number typed in a box, in the program's format (LeNumeroDigitado).
std::optional<double> numero(const QString& texto) {
  const std::optional<NumeroDigitado> lido = LeNumeroDigitado(texto);
  if (!lido) return std::nullopt;
  return lido->valor;
}

QString formata(double valor) {
  return formatFloatMask(q("0.000"), valor);
}

void cancelaEdicao(ClientDataSet& cds) {
  if (editando(cds)) cds.cancel();
}

// The number typed in `texto` for the note's field `limite`; nullopt, after the warning `aviso`
// (or the one that says how to write a number that reads two ways, or that has more decimals than
// the field carries) and with the item's edit dropped, when it is none.
std::optional<double> numeroOuAviso(const QString& texto, DialogService& dialogs, const char* aviso,
                                    ClientDataSet& itens, const LimiteDaNota& limite) {
  QString ambiguo;
  const std::optional<NumeroDigitado> lido = LeNumeroDigitado(texto, &ambiguo);
  std::optional<QString> recusa;
  if (!lido) {
    recusa = ambiguo.isEmpty() ? q(aviso) : ambiguo;
  } else {
    recusa = RecusaDasCasasDigitadas(*lido, limite);
  }
  if (recusa) {
    dialogs.warning(*recusa);
    cancelaEdicao(itens);
    return std::nullopt;
  }
  return lido->valor;
}

// Whether an item may take the quantity; the warning that says why not otherwise.
bool quantidadeAceita(double quantidade, DialogService& dialogs) {
  if (quantidade == 0) {
    dialogs.warning(q("A quantidade não pode ser zero!!!"));
    return false;
  }
  if (quantidade < 0) {
    dialogs.warning(q("Não é permitido valores negativos!!!"));
    return false;
  }
  return true;
}

// Whether `valor`, typed, fits the note's field `limite`; the warning that names the field and
// its limit otherwise. An item the NF-e cannot carry is refused when it is typed, before the
// authority refuses its note for another reason.
bool cabeNaNota(double valor, const LimiteDaNota& limite, DialogService& dialogs) {
  const std::optional<QString> recusa = RecusaDoValor(valor, limite);
  if (recusa) dialogs.warning(*recusa);
  return !recusa;
}

// The quantity, the unit price and their product each within the note's fields.
bool itemCabeNaNota(double quantidade, double valorUnitario, DialogService& dialogs) {
  if (!cabeNaNota(quantidade, kLimiteQuantidade, dialogs) ||
      !cabeNaNota(valorUnitario, kLimiteValorUnitario, dialogs)) {
    return false;
  }
  const std::optional<QString> total =
      RecusaDoTotal(quantidade * valorUnitario, kLimiteTotalDoItem);
  if (total) dialogs.warning(*total);
  return !total;
}

// A discount box left empty is no discount.
QString descontoDigitado(const QString& texto) {
  return texto.trimmed().isEmpty() ? q("0") : texto;
}

// A variant of the product with that colour and size made before: it is sold again rather
// than copied once more for every sale.
std::optional<int> varianteExistente(Database& database, int idProduto, int idCor, int idTamanho) {
  QSqlQuery query =
      database.execute(q("select p.id from produtos p where p.idprodprincipal = :pID "
                         "and p.id_cor = :pIDCor and p.id_tamanho = :pIDTamanho order by p.id"),
                       {idProduto, idCor, idTamanho});
  if (!query.next()) return std::nullopt;
  return query.value(0).toInt();
}

// The colour and size variants are on only when the company's setting says "S": an empty
// setting, as a new database leaves it, means "N".
bool gradeLigada(const TDmTorvane& dm) {
  return dm.sGradeProdutos == QLatin1String("S");
}

// A row of a price table.
struct LinhaTabela {
  int id = 0;
  double margem = 0;
  fiscal::Money preco;
  double quantidade = 0;
  QString descricao;
};

}  // namespace

ItensPedido::ItensPedido(LancamentoPedido& lancamento, EscolhaGrade& grade)
    : lancamento_(lancamento), grade_(grade) {}

void ItensPedido::LimpaGrade() {
  sIDCod = 0;
  sIDTamanho = 0;
  sNomeCor.clear();
  sTamanho.clear();
}

void ItensPedido::LimpaEntrada() {
  LimpaGrade();
  entrada = EntradaItem{};
}

void ItensPedido::EscolhidoNaPesquisa(int idProduto, int idCor, int idTamanho,
                                      const QString& nomeCor, const QString& tamanho) {
  entrada.codigo = QString::number(idProduto);
  sIDCod = idCor;
  sIDTamanho = idTamanho;
  sNomeCor = nomeCor;
  sTamanho = tamanho;
}

bool ItensPedido::podeAlterarItens() {
  if (!lancamento_.GravaCabecalho()) return false;
  if (lancamento_.idPedido() == 0) return false;
  return !lancamento_.RecusaPedidoFechado() && !lancamento_.RecusaPedidoComNFe();
}

Desfecho ItensPedido::LocalizaProduto() {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  TDmProdutos& produtos = lancamento_.contexto().dmProdutos;
  if (!lancamento_.GravaCabecalho()) return Desfecho::recusado;
  if (lancamento_.RecusaPedidoFechado()) return Desfecho::recusado;
  if (editando(dm().CdsPedidoItens) && !GravaClientDataSet(dm().CdsPedidoItens, dialogs))
    return Desfecho::recusado;
  if (lancamento_.idPedido() == 0) return Desfecho::recusado;

  const QString digitos = QString::fromStdString(SomenteNumeros(entrada.codigo.toStdString()));
  if (digitos.isEmpty()) return Desfecho::pesquisa;
  bool ok = false;
  const int id = digitos.toInt(&ok);
  if (!ok || !produtos.Dados_Produto(id)) {
    dialogs.warning(q("Produto não localizado. Verifique!!!"));
    return Desfecho::recusado;
  }
  const auto produto = [&](const char* name) -> Field& {
    return produtos.CdsProdutos.fieldByName(q(name));
  };
  const int tipo = lancamento_.TipoClassificacao();
  if (produto("COMBUSTIVEL").asString() == QLatin1String("S") && tipo >= 2 && tipo <= 4) {
    dialogs.warning(q("Este produto não pode ser vendido desta forma"));
    return Desfecho::recusado;
  }
  int idVenda = id;
  if (gradeLigada(dm())) {
    if (sIDCod <= 0 || !Confirma(dialogs, q("Usar a cor selecionada na consulta?"))) {
      const EscolhaGrade::Escolha cor = grade_.escolheCor();
      sIDCod = cor.id;
      sNomeCor = cor.nome;
    }
    if (sIDTamanho <= 0 || !Confirma(dialogs, q("Usar o tamanho selecionado na consulta?"))) {
      const EscolhaGrade::Escolha tamanho = grade_.escolheTamanho();
      sIDTamanho = tamanho.id;
      sTamanho = tamanho.nome;
    }
    Database& database = dm().conexao();
    if (dm().VerificaProdutoGrade(id, sIDCod, sIDTamanho)) {
      idVenda = id;
    } else if (const auto existente = varianteExistente(database, id, sIDCod, sIDTamanho)) {
      idVenda = *existente;
    } else {
      int clone = 0;
      ExecutaEtapas(dialogs,
                    [&] { clone = ClonarProdutoCodTamanho(database, id, sIDCod, sIDTamanho); });
      if (clone <= 0) {
        dialogs.warning(q("Erro ao clonar o produto. Verifique!!!"));
        return Desfecho::recusado;
      }
      idVenda = clone;
    }
    if (idVenda != id) {
      produtos.Dados_Produto(idVenda);
      entrada.codigo = QString::number(idVenda);
    }
  }
  entrada.descricao = produto("DESCRICAO").asString();
  valorManual = produto("PRECO_VENDA").asMoney().toDouble();
  entrada.valorUnitario = formata(valorManual);
  entrada.desconto = q("0");
  entrada.quantidade = q("1");
  return Desfecho::concluido;
}

Desfecho ItensPedido::AceitaValorUnitario() {
  const std::optional<double> valor =
      numeroOuAviso(entrada.valorUnitario, lancamento_.contexto().dialogs,
                    "Valor Unitário inválido!!!", dm().CdsPedidoItens, kLimiteValorUnitario);
  if (!valor) return Desfecho::recusado;
  if (!cabeNaNota(*valor, kLimiteValorUnitario, lancamento_.contexto().dialogs)) {
    return Desfecho::recusado;
  }
  valorManual = *valor;
  entrada.valorUnitario = formata(*valor);
  return Desfecho::concluido;
}

Desfecho ItensPedido::AceitaDesconto() {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  if (entrada.desconto.trimmed().isEmpty()) entrada.desconto = q("0");
  QString ambiguo;
  const std::optional<NumeroDigitado> desconto = LeNumeroDigitado(entrada.desconto, &ambiguo);
  if (!desconto) {
    dialogs.warning(ambiguo.isEmpty() ? q("O valor do desconto informádo é invalido!") : ambiguo);
  }
  // A zero discount, however written, needs no release.
  if (desconto && desconto->valor == 0) return Desfecho::concluido;
  // An amount off each unit: never below zero (the price is the place for a higher one), within
  // the unit price's field, with its decimals as typed.
  if (desconto) {
    if (const auto recusa = RecusaDoNumeroDigitado(*desconto, kLimiteDescontoUnitario)) {
      dialogs.warning(*recusa);
      entrada.desconto = q("0");
      return Desfecho::recusado;
    }
  }
  if (!lancamento_.contexto().liberacao.libera()) {
    dialogs.warning(q("Usuário não liberado!"));
    entrada.desconto = q("0");
    return Desfecho::recusado;
  }
  return desconto ? Desfecho::concluido : Desfecho::recusado;
}

Desfecho ItensPedido::Quantidade() {
  return entrada.codigo.trimmed().isEmpty() ? AlteraItem() : AdicionaItem();
}

Desfecho ItensPedido::AdicionaItem() {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  TDmProdutos& produtos = lancamento_.contexto().dmProdutos;
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (SomenteNumeros(entrada.quantidade.toStdString()).empty()) {
    LimpaGrade();
    entrada.codigo.clear();
    entrada.descricao.clear();
    return Desfecho::recusado;
  }
  const std::optional<double> quantidade = numeroOuAviso(
      entrada.quantidade, dialogs, "Quantidade inválida!!!", itens, kLimiteQuantidade);
  if (!quantidade) return Desfecho::recusado;
  entrada.quantidade = formata(*quantidade);
  const std::optional<double> desconto =
      numeroOuAviso(descontoDigitado(entrada.desconto), dialogs, "Desconto inválido!!!", itens,
                    kLimiteDescontoUnitario);
  if (!desconto) return Desfecho::recusado;
  if (!cabeNaNota(*desconto, kLimiteDescontoUnitario, dialogs)) return Desfecho::recusado;
  entrada.desconto = formata(*desconto);
  // The product loaded is the one whose code the box shows.
  const QString digitos = QString::fromStdString(SomenteNumeros(entrada.codigo.toStdString()));
  ClientDataSet& produto = produtos.CdsProdutos;
  bool numerico = false;
  const qlonglong codigo = digitos.toLongLong(&numerico);
  const bool carregado = numerico && produto.active() && !produto.isEmpty() &&
                         produto.fieldByName(q("ID")).asInteger() == codigo;
  if (!quantidadeAceita(*quantidade, dialogs)) return Desfecho::recusado;
  if (!cabeNaNota(*quantidade, kLimiteQuantidade, dialogs)) return Desfecho::recusado;
  if (!carregado) {
    dialogs.warning(q("Não é permitido valores negativos!!!"));
    return Desfecho::recusado;
  }
  if (!podeAlterarItens()) return Desfecho::recusado;
  if (!Confirma(dialogs, q("Confirma a inclusão do item?"))) {
    LimpaEntrada();
    return Desfecho::recusado;
  }

  const auto campo = [&](const char* name) -> Field& { return produto.fieldByName(q(name)); };
  const int idProduto = campo("ID").asInteger();
  // The discount (an amount per unit, never below zero) is the item's DESCONTO, which the NF-e
  // carries as the item's discount, while the unit price is the one charged before it.
  fiscal::Money valor = fiscal::Money::fromDouble(valorManual);
  fiscal::Money descontoUnitario = fiscal::Money::fromDouble(*desconto);
  QString descricao;
  if (gradeLigada(dm())) {
    descricao = entrada.descricao.left(29).trimmed() + u' ' + sNomeCor.left(15).trimmed() + u' ' +
                sTamanho.trimmed();
  } else {
    descricao = entrada.descricao.left(50).trimmed();
  }
  std::optional<LinhaTabela> reserva;  // a row of a fixed-price table: its quantity goes down
  if (!entrada.tabela.trimmed().isEmpty()) {
    const std::optional<double> v = numero(entrada.tabela);
    if (!v) {
      dialogs.showMessage(q("'%1' não é um valor de ponto flutuante válido").arg(entrada.tabela));
      return Desfecho::recusado;
    }
    if (*v > 0 && *v < 1) {
      valor = valor.times(1 - *v);
      descontoUnitario = descontoUnitario.times(1 - *v);
    } else if (*v > -1 && *v < 0) {
      valor = valor.times(1 + std::abs(*v));
      descontoUnitario = descontoUnitario.times(1 + std::abs(*v));
    } else {
      std::optional<LinhaTabela> linha;
      if (std::trunc(*v) == *v) {
        DataSetTriplet& empenho = produtos.Empenho;
        empenho.Cds.close();
        empenho.Qry.setSql(
            q("select id, idproduto, tabela, margem, preco, qtde, descricao, "
              "(preco * qtde) as tot from empenho "
              "where empenho.tabela = :pID and empenho.idproduto = :pIDProduto"));
        empenho.Qry.params().clear();
        empenho.Qry.params().setValue(q("pID"), static_cast<int>(*v));
        empenho.Qry.params().setValue(q("pIDProduto"), idProduto);
        if (empenho.reopen()) {
          const auto col = [&](const char* name) -> Field& {
            return empenho.Cds.fieldByName(q(name));
          };
          linha =
              LinhaTabela{col("ID").asInteger(), col("MARGEM").asFloat(), col("PRECO").asMoney(),
                          col("QTDE").asFloat(), col("DESCRICAO").asString()};
        }
      }
      if (!linha) {
        dialogs.showMessage(q("Não Encontrou Registros do Produto ") + QString::number(idProduto) +
                            q(" na Tabela ") + entrada.tabela.trimmed());
        return Desfecho::recusado;
      }
      if (linha->margem <= 0) {
        if (linha->quantidade < *quantidade) {
          dialogs.showMessage(q("Atenção! Saldo Insuficiente para esta Tabela de Preços"));
          return Desfecho::recusado;
        }
        valor = linha->preco;
        descontoUnitario = fiscal::Money();  // the table's price is the price
        reserva = linha;
      } else {
        valor = valor.times(linha->margem / 100 + 1);
        descontoUnitario = descontoUnitario.times(linha->margem / 100 + 1);
      }
      descricao = linha->descricao.left(50);
    }
  }

  // The price less the discount, as the item's total takes it, is what the rules check.
  if (descontoUnitario > fiscal::Money() && valor - descontoUnitario <= fiscal::Money()) {
    dialogs.warning(q("Não é permitido valores negativos!!!"));
    return Desfecho::recusado;
  }
  if (!itemCabeNaNota(*quantidade, valor.toDouble(), dialogs)) return Desfecho::recusado;
  const fiscal::Money descontoDoItem = descontoUnitario.times(*quantidade).rounded(2);
  const Desfecho gravado = gravaItem([&] {
    if (reserva) {
      // The table's quantity goes down with the item or not at all; sold meanwhile elsewhere,
      // it may no longer be there.
      const int linhas = dm().conexao()
                             .execute(q("update empenho set qtde = qtde - :pQuant "
                                        "where id = :pID and qtde >= :pMinimo"),
                                      {*quantidade, reserva->id, *quantidade})
                             .numRowsAffected();
      if (linhas != 1) {
        dialogs.showMessage(q("Atenção! Saldo Insuficiente para esta Tabela de Preços"));
        throw EtapaRecusada{};
      }
    }
    itens.append();
    const auto item = [&](const char* name) -> Field& { return itens.fieldByName(q(name)); };
    item("IDPRODUTO").setAsInteger(idProduto);
    item("DESCRICAO").setAsString(descricao);
    item("EAN13").setValue(campo("EAN13").value());
    item("TIPOPROD").setValue(campo("TIPOPROD").value());
    item("QUANTIDADE").setAsFloat(*quantidade);
    item("VALOR").setAsMoney(valor);
    item("VALOR_REAL").setAsMoney(valor);
    item("DESCONTO").setAsMoney(descontoDoItem);
    item("ID_COR").setAsInteger(sIDCod);
    item("ID_TAMANHO").setAsInteger(sIDTamanho);
  });
  if (reserva) produtos.Empenho.Cds.close();
  if (gravado != Desfecho::concluido) return gravado;
  LimpaEntrada();
  return Desfecho::concluido;
}

Desfecho ItensPedido::AlteraItem() {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (!podeAlterarItens()) return Desfecho::recusado;
  if (!itens.active() || itens.isEmpty()) return Desfecho::recusado;
  const std::optional<double> quantidade = numeroOuAviso(
      entrada.quantidade, dialogs, "Quantidade inválida!!!", itens, kLimiteQuantidade);
  if (!quantidade) return Desfecho::recusado;
  const std::optional<double> desconto =
      numeroOuAviso(descontoDigitado(entrada.desconto), dialogs, "Desconto inválido!!!", itens,
                    kLimiteDescontoDoItem);
  if (!desconto) return Desfecho::recusado;
  if (!quantidadeAceita(*quantidade, dialogs)) return Desfecho::recusado;
  const double valorUnitario = itens.fieldByName(q("VALOR")).asMoney().toDouble();
  if (!itemCabeNaNota(*quantidade, valorUnitario, dialogs) ||
      !cabeNaNota(*desconto, kLimiteDescontoDoItem, dialogs)) {
    return Desfecho::recusado;
  }
  // The item's discount is off its own value: more would leave the item, and the note, negative.
  const fiscal::Money bruto = (fiscal::Money::fromDouble(valorUnitario).times(*quantidade) +
                               itens.fieldByName(q("ACRESCIMO")).asMoney())
                                  .rounded(2);
  if (fiscal::Money::fromDouble(*desconto) > bruto) {
    dialogs.warning(
        q("O desconto de %1 no item passa do valor dele (%2): informe um desconto de no "
          "máximo %2.")
            .arg(formatFloatMask(q("#,##0.00"), *desconto),
                 formatFloatMask(q("#,##0.00"), bruto.toDouble())));
    return Desfecho::recusado;
  }
  return gravaItem([&] {
    itens.edit();
    itens.fieldByName(q("QUANTIDADE")).setAsFloat(*quantidade);
    itens.fieldByName(q("DESCONTO")).setAsMoney(fiscal::Money::fromDouble(*desconto));
  });
}

void ItensPedido::SelecionaItem() {
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (!itens.active() || itens.isEmpty()) return;
  entrada.quantidade = formata(itens.fieldByName(q("QUANTIDADE")).asFloat());
  entrada.desconto = formata(itens.fieldByName(q("DESCONTO")).asMoney().toDouble());
}

Desfecho ItensPedido::ExcluiItem() {
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (!podeAlterarItens()) return Desfecho::recusado;
  if (!itens.active() || itens.isEmpty()) return Desfecho::recusado;
  if (!Confirma(lancamento_.contexto().dialogs, q("Confirma a exclusão do item?"))) {
    return Desfecho::recusado;
  }
  const int idPedido = lancamento_.idPedido();
  const int idItem = itens.fieldByName(q("ID")).asInteger();
  return gravaItem([&] {
    ExcluiComposicaoItem(idPedido, idItem);
    itens.deleteRecord();
  });
}

Desfecho ItensPedido::CancelaItem() {
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (!podeAlterarItens()) return Desfecho::recusado;
  if (!itens.active() || itens.isEmpty()) return Desfecho::recusado;
  if (!Confirma(lancamento_.contexto().dialogs, q("Confirma o cancelamento do item?"))) {
    return Desfecho::recusado;
  }
  return gravaItem([&] {
    itens.edit();
    itens.fieldByName(q("CANCELADO")).setAsString(q("S"));
  });
}

Desfecho ItensPedido::AlteraCFOP(PromptCFOP& prompt) {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (!itens.active() || itens.isEmpty()) return Desfecho::recusado;
  if (lancamento_.RecusaPedidoComNFe()) return Desfecho::recusado;
  QString cst = itens.fieldByName(q("CST")).asString();
  QString cfop = itens.fieldByName(q("CFOP")).asString();
  if (!prompt.pergunta(cst, cfop)) return Desfecho::recusado;
  const bool gravou = ExecutaEtapas(dialogs, [&] {
    itens.edit();
    itens.fieldByName(q("CST")).setAsString(cst);
    itens.fieldByName(q("CFOP")).setAsString(cfop);
    // The operator's own codes: the item rule keeps them whoever buys.
    itens.fieldByName(q("CFOP_INFORMADO")).setAsString(q("S"));
    if (!GravaClientDataSet(itens, dialogs)) throw EtapaRecusada{};
  });
  if (!gravou) {
    cancelaEdicao(itens);
    dm().Dados_PedidoItens(lancamento_.idPedido());
  }
  return gravou ? Desfecho::concluido : Desfecho::falhou;
}

QString NotaDoCliente::texto() const {
  const std::string digitos = chave.toStdString();
  const QString numero = QString::fromStdString(
      fiscal::FormatarNumeroDocumento(digitos.size() == 44 ? digitos.substr(25, 9) : digitos));
  return q("NF-e %1 de %2 - R$ %3 - %4")
      .arg(numero, data.toString(q("dd/MM/yyyy")),
           formatFloatMask(q("#,##0.00"), valorTotal.toDouble()),
           QString::fromStdString(fiscal::FormatarChaveAcesso(digitos)));
}

QString NotaVendida::chaveFormatada() const {
  return QString::fromStdString(fiscal::FormatarChaveAcesso(chave.toStdString()));
}

fiscal::Money NotaVendida::Item::admite() const {
  return std::max(saldo.resta() - noPedido, fiscal::Money());
}

namespace {

// The order of a return saved as typed and open, or the refusal `semPedido` shown.
Desfecho abrePedidoDaDevolucao(LancamentoPedido& lancamento, const QString& semPedido) {
  if (!lancamento.GravaCabecalho()) return Desfecho::recusado;
  if (lancamento.idPedido() != 0) return Desfecho::concluido;
  lancamento.contexto().dialogs.warning(semPedido);
  return Desfecho::recusado;
}

}  // namespace

Desfecho ItensPedido::AbreParaNotaVendida() {
  return abrePedidoDaDevolucao(
      lancamento_,
      q("Nenhum pedido aberto: inclua o pedido da devolução (F2) com o cliente e a classificação "
        "de devolução, ou abra-o pela pesquisa, e use de novo \"Itens da nota vendida...\"."));
}

Desfecho ItensPedido::AbreParaNotaDeCompra() {
  return abrePedidoDaDevolucao(
      lancamento_,
      q("Nenhum pedido aberto: inclua o pedido da devolução ao fornecedor (F2) com o fornecedor "
        "como cliente e a classificação de devolução a fornecedor, ou abra-o pela pesquisa, e use "
        "de novo \"Itens da nota de compra...\"."));
}

std::vector<NotaDoCliente> ItensPedido::NotasDoCliente() {
  std::vector<NotaDoCliente> notas;
  ClientDataSet& pedido = dm().CdsPedidos;
  if (!pedido.active() || pedido.isEmpty()) return notas;
  // The customer's orders by IX_PEDIDO_IDCLIENTE, their stored notes by PK_NFE_XML.
  // Only what RecusaDaNotaVendida takes: the company's own notes, authorised, not cancelled.
  QSqlQuery query = dm().conexao().execute(
      q("select p.chave_nfe, p.data_pedido, p.valor_total from pedido p "
        "join empresa e on e.id = p.idempresa "
        "where p.idcliente = :pCliente and p.id <> :pPedido and p.idempresa = :pEmpresa and "
        "coalesce(p.devolucao, 'N') <> 'S' and ENTRADA_DE_TERCEIROS(p.chave_nfe, e.cnpj_cpf, "
        "'N') = 0 and ") +
          sqlNfeAutorizada(q("p.status_nfe")) + q(" and ") + NotaDoPedidoNaoCancelada(q("p")) +
          q(" and exists (select 1 from nfe_xml x where x.chave_nfe = 'NFe' || "
            "trim(p.chave_nfe)) order by p.data_pedido desc, p.id desc"),
      {pedido.fieldByName(q("IDCLIENTE")).asInteger(), lancamento_.idPedido(), gIDEmpresa});
  while (query.next()) {
    notas.push_back({query.value(0).toString().trimmed(), query.value(1).toDateTime(),
                     fiscal::Money::fromDouble(query.value(2).toDouble())});
  }
  return notas;
}

std::optional<NotaVendida> ItensPedido::LeNotaVendida(const QString& texto) {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  if (!podeAlterarItens()) return std::nullopt;
  const std::string chave = SomenteNumeros(texto.toStdString());
  const QString chaveTexto = QString::fromStdString(chave);
  if (!fiscal::ChaveAcessoValida(chave)) {
    dialogs.warning(q("A chave de acesso \"%1\" não é válida: tem de ter 44 dígitos, o último o "
                      "dígito verificador dos outros. Confira a chave na nota de venda ou escolha "
                      "a nota na lista das notas do cliente.")
                        .arg(texto.trimmed()));
    return std::nullopt;
  }
  if (const std::optional<QString> recusa =
          RecusaDaNotaVendida(dm().conexao(), gIDEmpresa, chave)) {
    dialogs.warning(*recusa);
    return std::nullopt;
  }
  const std::unique_ptr<fiscal::TNFe> nota = NotaGuardada(dm().conexao(), chave);
  // The order of the note, by IX_PEDIDO_CHAVE_NFE.
  QSqlQuery venda = dm().conexao().execute(
      q("select p.idcliente, c.nome from pedido p left join contato c on c.id = p.idcliente "
        "where p.chave_nfe = :pChave and p.idempresa = :pEmpresa"),
      {chaveTexto, gIDEmpresa});
  venda.next();
  const int cliente = dm().CdsPedidos.fieldByName(q("IDCLIENTE")).asInteger();
  if (venda.value(0).toInt() != cliente) {
    dialogs.warning(q("A nota %1 foi emitida para outro cliente (%2 - %3), não para o cliente "
                      "deste pedido. Informe a chave de uma nota deste cliente, ou troque o "
                      "cliente do pedido.")
                        .arg(chaveTexto)
                        .arg(venda.value(0).toInt())
                        .arg(venda.value(1).toString().trimmed()));
    return std::nullopt;
  }

  NotaVendida vendida;
  vendida.chave = chaveTexto;
  const std::map<std::string, fiscal::Money> noPedido = quantidadesNoPedido();
  for (SaldoDevolvivel& saldo :
       SaldosDevolviveis(dm().conexao(), {chave}, {nota.get()}, lancamento_.idPedido())) {
    const auto it = noPedido.find(saldo.produto);
    vendida.itens.push_back(
        {std::move(saldo), it == noPedido.end() ? fiscal::Money() : it->second});
  }
  return vendida;
}

std::map<std::string, fiscal::Money> ItensPedido::quantidadesNoPedido() {
  std::map<std::string, fiscal::Money> quantidades;
  ClientDataSet& itens = dm().CdsPedidoItens;
  const int produto = itens.fieldByName(q("IDPRODUTO")).columnIndex();
  const int quantidade = itens.fieldByName(q("QUANTIDADE")).columnIndex();
  const int cancelado = itens.fieldByName(q("CANCELADO")).columnIndex();
  for (int linha = 0; linha < itens.recordCount(); ++linha) {
    if (itens.valueAt(linha, cancelado).toString() == QLatin1String("S")) continue;
    quantidades[std::to_string(itens.valueAt(linha, produto).toInt())] +=
        fiscal::Money::fromDouble(itens.valueAt(linha, quantidade).toDouble());
  }
  return quantidades;
}

struct ItensPedido::LinhaDevolvida {
  const std::string* produto;
  const std::string* descricao;
  fiscal::Money quantidade;
  fiscal::Money valorUnitario;
  fiscal::Money desconto;
  fiscal::Money acrescimo;
  QString cfop;
};

namespace {

// A quantity chosen for one item of a sold note or of a purchase.
template <typename Item>
struct Escolhido {
  const Item* item;
  fiscal::Money quantidade;
};

// The items of a sold note or of a purchase whose quantity typed (`quantidades[i]` for
// `itens[i]`; empty or zero: none) goes back. Nullopt after the warning when one is no number, is
// above what its item admits (`acimaDoSaldo`, its %4 the quantity `daOrigem` gives), has a CFOP
// without a return code (`recusaDoCfop`'s text), or when none is chosen (`nenhum`).
template <typename Item>
std::optional<std::vector<Escolhido<Item>>> escolhidos(const std::vector<Item>& itens,
                                                       const std::vector<QString>& quantidades,
                                                       DialogService& dialogs,
                                                       const char* acimaDoSaldo, auto daOrigem,
                                                       auto recusaDoCfop, const char* nenhum) {
  const QString mascara = q("#,##0.000");
  std::vector<Escolhido<Item>> escolha;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    const Item& item = itens[i];
    const QString descricao = QString::fromStdString(item.saldo.descricao);
    const QString produto = QString::fromStdString(item.saldo.produto);
    if (quantidades[i].trimmed().isEmpty()) continue;
    // Read as the item's quantity box reads it: a number that reads two ways, or with more
    // decimals than the note's quantity carries, is refused rather than taken or rounded.
    QString ambiguo;
    const std::optional<NumeroDigitado> valor = LeNumeroDigitado(quantidades[i], &ambiguo);
    if (!valor || valor->valor < 0) {
      dialogs.warning(!ambiguo.isEmpty()
                          ? ambiguo
                          : q("A quantidade \"%1\" do produto %2 (%3) não é válida: informe um "
                              "número não negativo, como 1 ou 1,5.")
                                .arg(quantidades[i].trimmed(), produto, descricao));
      return std::nullopt;
    }
    if (const std::optional<QString> casas = RecusaDasCasasDigitadas(*valor, kLimiteQuantidade)) {
      dialogs.warning(*casas);
      return std::nullopt;
    }
    const fiscal::Money quantidade = fiscal::Money::fromDouble(valor->valor);
    if (quantidade == fiscal::Money()) continue;
    if (quantidade > item.admite()) {
      dialogs.warning(q(acimaDoSaldo)
                          .arg(produto, descricao,
                               formatFloatMask(mascara, item.admite().toDouble()),
                               formatFloatMask(mascara, daOrigem(item.saldo).toDouble()),
                               formatFloatMask(mascara, item.saldo.devolvidoAntes.toDouble()),
                               formatFloatMask(mascara, item.noPedido.toDouble())));
      return std::nullopt;
    }
    if (const std::optional<QString> recusa = recusaDoCfop(item.saldo)) {
      dialogs.warning(*recusa);
      return std::nullopt;
    }
    escolha.push_back({&item, quantidade});
  }
  if (escolha.empty()) {
    dialogs.warning(q(nenhum));
    return std::nullopt;
  }
  return escolha;
}

}  // namespace

Desfecho ItensPedido::IncluiItensDaNotaVendida(const NotaVendida& nota,
                                               const std::vector<QString>& quantidades) {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  if (quantidades.size() != nota.itens.size()) return Desfecho::recusado;
  const auto escolha = escolhidos(
      nota.itens, quantidades, dialogs,
      "O produto %1 (%2) pode voltar em no máximo %3: a nota vendeu %4, devoluções anteriores "
      "dela trouxeram %5 e este pedido já traz %6. Corrija a quantidade a devolver.",
      [](const SaldoDevolvivel& saldo) { return saldo.vendido; },
      [](const SaldoDevolvivel& saldo) -> std::optional<QString> {
        if (CfopDaDevolucaoDeVenda(saldo.cfop)) return std::nullopt;
        return RecusaDoCfopVendido(saldo.produto, saldo.descricao, saldo.cfop);
      },
      "Nenhum item escolhido: informe na coluna \"Devolver\" a quantidade de ao menos um item da "
      "nota.");
  if (!escolha) return Desfecho::recusado;
  if (!podeAlterarItens()) return Desfecho::recusado;
  ClientDataSet& pedido = dm().CdsPedidos;
  if (pedido.fieldByName(q("DEVOLUCAO")).asString() != QLatin1String("S") &&
      !Confirma(dialogs, q("A classificação deste pedido não é de devolução. Incluir assim mesmo "
                           "os itens da nota vendida, com o CFOP de entrada da devolução?"))) {
    return Desfecho::recusado;
  }
  std::vector<LinhaDevolvida> linhas;
  for (const auto& [item, quantidade] : *escolha) {
    const SaldoDevolvivel& saldo = item->saldo;
    // The item's own discount and charges as sold, in the proportion returned; the freight and
    // insurance are the note's (its builder gives the order the sale's shares).
    const ValoresDaVenda valores = ValoresDevolvidos(saldo, quantidade, item->noPedido);
    linhas.push_back({&saldo.produto, &saldo.descricao, quantidade, saldo.valorUnitario,
                      valores.desconto, valores.outros,
                      QString::fromStdString(*CfopDaDevolucaoDeVenda(saldo.cfop))});
  }
  return gravaDevolvidas(nota.chave, linhas);
}

fiscal::Money CompraDevolvida::Item::admite() const {
  return std::max(saldo.resta() - noPedido, fiscal::Money());
}

std::optional<CompraDevolvida> ItensPedido::LeCompra(const QString& texto) {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  if (!podeAlterarItens()) return std::nullopt;
  const std::string chave = SomenteNumeros(texto.toStdString());
  if (!fiscal::ChaveAcessoValida(chave)) {
    dialogs.warning(q("A chave de acesso \"%1\" não é válida: tem de ter 44 dígitos, o último o "
                      "dígito verificador dos outros. Confira a chave na nota de compra.")
                        .arg(texto.trimmed()));
    return std::nullopt;
  }
  if (const std::optional<QString> recusa = RecusaDaCompra(dm().conexao(), gIDEmpresa, chave)) {
    dialogs.warning(*recusa);
    return std::nullopt;
  }
  const std::map<std::string, fiscal::Money> noPedido = quantidadesNoPedido();
  CompraDevolvida compra;
  compra.chave = QString::fromStdString(chave);
  for (SaldoDaCompra& saldo :
       SaldosDaCompra(dm().conexao(), gIDEmpresa, chave, lancamento_.idPedido())) {
    const auto it = noPedido.find(saldo.produto);
    compra.itens.push_back({std::move(saldo), it == noPedido.end() ? fiscal::Money() : it->second});
  }
  return compra;
}

Desfecho ItensPedido::IncluiItensDaCompra(const CompraDevolvida& compra,
                                          const std::vector<QString>& quantidades) {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  if (quantidades.size() != compra.itens.size()) return Desfecho::recusado;
  const auto escolha = escolhidos(
      compra.itens, quantidades, dialogs,
      "O produto %1 (%2) pode voltar ao fornecedor em no máximo %3: a compra trouxe %4, "
      "devoluções anteriores dela levaram %5 e este pedido já leva %6. Corrija a quantidade a "
      "devolver.",
      [](const SaldoDaCompra& saldo) { return saldo.comprado; },
      [](const SaldoDaCompra& saldo) -> std::optional<QString> {
        if (CfopDaDevolucaoDeCompra(saldo.cfop)) return std::nullopt;
        return q("O produto %1 (%2) foi comprado com o CFOP %3, que não tem CFOP de devolução de "
                 "compra conhecido pelo programa (os de compra para industrialização ou "
                 "comercialização, com ou sem substituição tributária, e de bem do ativo). Inclua "
                 "o item pelo código do produto e dê a ele o CFOP de saída que o seu contador "
                 "indicar (\"Alterar CFOP\"; na linha de comando, emissor-pedido cfop PEDIDO ITEM "
                 "CFOP).")
            .arg(QString::fromStdString(saldo.produto), QString::fromStdString(saldo.descricao),
                 saldo.cfop.empty() ? q("(vazio)") : QString::fromStdString(saldo.cfop));
      },
      "Nenhum item escolhido: informe a quantidade a devolver de ao menos um item da compra.");
  if (!escolha) return Desfecho::recusado;
  if (!podeAlterarItens()) return Desfecho::recusado;
  std::vector<LinhaDevolvida> linhas;
  for (const auto& [item, quantidade] : *escolha) {
    const SaldoDaCompra& saldo = item->saldo;
    const ValoresDaCompra valores = ValoresDaCompraDevolvidos(saldo, quantidade, item->noPedido);
    linhas.push_back({&saldo.produto, &saldo.descricao, quantidade, saldo.valorUnitario,
                      valores.desconto, valores.acrescimo,
                      QString::fromStdString(*CfopDaDevolucaoDeCompra(saldo.cfop))});
  }
  return gravaDevolvidas(compra.chave, linhas);
}

Desfecho ItensPedido::gravaDevolvidas(const QString& chave,
                                      const std::vector<LinhaDevolvida>& linhas) {
  ClientDataSet& itens = dm().CdsPedidoItens;
  std::vector<std::function<void()>> passos;
  const int idPedido = lancamento_.idPedido();
  for (const LinhaDevolvida& linha : linhas) {
    passos.emplace_back([this, &itens, &linha, idPedido, &chave] {
      // The note or purchase becomes the order's reference with its items, so that the return's
      // note does not ask for it (PK_PEDIDO_NFE_REFERENCIADA).
      dm().conexao().execute(q("update or insert into pedido_nfe_referenciada (id_pedido, "
                               "chave_nfe) values (:pPedido, :pChave) matching (id_pedido, "
                               "chave_nfe)"),
                             {idPedido, chave});
      const int idProduto = QString::fromStdString(*linha.produto).toInt();
      QSqlQuery produto = dm().conexao().execute(
          q("select p.ean13, p.tipoprod from produtos p where p.id = :pID"), {idProduto});
      const bool cadastrado = produto.next();
      itens.append();
      const auto item = [&](const char* name) -> Field& { return itens.fieldByName(q(name)); };
      item("IDPRODUTO").setAsInteger(idProduto);
      if (cadastrado) {
        item("EAN13").setValue(produto.value(0));
        item("TIPOPROD").setValue(produto.value(1));
      }
      item("DESCRICAO").setAsString(QString::fromStdString(*linha.descricao).left(50).trimmed());
      item("QUANTIDADE").setAsMoney(linha.quantidade);
      item("VALOR").setAsMoney(linha.valorUnitario);
      item("VALOR_REAL").setAsMoney(linha.valorUnitario);
      item("DESCONTO").setAsMoney(linha.desconto);
      item("ACRESCIMO").setAsMoney(linha.acrescimo);
      item("CFOP").setAsString(linha.cfop);
    });
  }
  return gravaItens(passos);
}

Desfecho ItensPedido::gravaItem(const std::function<void()>& antes) {
  return gravaItens({antes});
}

Desfecho ItensPedido::gravaItens(const std::vector<std::function<void()>>& passos) {
  DialogService& dialogs = lancamento_.contexto().dialogs;
  // A rule that refuses an item (its handler's abort, a refusal of its step) is a refusal; any
  // other stop, a failure.
  Desfecho parada = Desfecho::falhou;
  const auto grava = [&](ClientDataSet& cds) {
    const GravacaoRegistro gravacao = GravaRegistro(cds, dialogs, ConflitoNaGravacao::repassa);
    if (gravacao == GravacaoRegistro::gravado) return;
    parada = gravacao == GravacaoRegistro::recusado ? Desfecho::recusado : Desfecho::falhou;
    throw EtapaRecusada{};
  };
  const auto etapas = [&] {
    Transaction transaction(dm().conexao());
    try {
      lancamento_.TravaPedidoCarregado();
    } catch (const EtapaRecusada&) {
      parada = Desfecho::recusado;
      throw;
    }
    for (const std::function<void()>& passo : passos) {
      if (passo) {
        try {
          passo();
        } catch (const EtapaRecusada&) {
          parada = Desfecho::recusado;
          throw;
        } catch (const EAbort&) {
          parada = Desfecho::recusado;
          throw;
        }
      }
      grava(dm().CdsPedidoItens);
    }
    // An item more, less or changed moves every item's share of the order's charges: they all
    // take theirs and their taxes again, as the closing does, so that the order's total is the
    // one its note will carry.
    try {
      if (dm().AtualizaImpostosDosItens() > 0) grava(dm().CdsPedidoItens);
    } catch (const EAbort&) {
      parada = Desfecho::recusado;
      throw;
    }
    RecalculaTotaisPedido(dm(), dm().conexao());
    grava(dm().CdsPedidos);
    transaction.commit();
  };
  const bool gravou = ExecutaEtapas(dialogs, [&] {
    try {
      etapas();
    } catch (const EDatabaseConflict&) {
      // A row of the order's (an item, its totals) another terminal wrote meanwhile: in the words
      // of the order's lock, never the engine's.
      parada = Desfecho::recusado;
      dialogs.warning(PedidoGravadoEmOutroTerminal(lancamento_.idPedido()));
      throw EtapaRecusada{};
    }
  });
  cancelaEdicao(dm().CdsPedidoItens);
  lancamento_.Recarrega();
  return gravou ? Desfecho::concluido : parada;
}

}  // namespace app
