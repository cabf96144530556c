#include "app/pedidos/lancamento_pedido.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/nfe/modalidade_do_frete.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/limites_da_nota.h"
#include "app/routines/natureza_da_operacao.h"
#include "app/routines/parcelas.h"
#include "app/routines/stock_movement.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

const QString kNFeGerada = QStringLiteral("Pedido com NFe gerada. Verifique!!!");
const QString kMesFechado = QStringLiteral("Não é permitido movimentação para o mes fechado!!!");
const QString kFalhaEstoque =
    QStringLiteral("Erro ao movimentar o estoque do pedido. Nada foi gravado. Verifique!!!");
const QString kFalhaContas =
    QStringLiteral("Erro ao gerar as contas a receber do pedido. Nada foi gravado. Verifique!!!");

fiscal::Money money(const Field& field) {
  return fiscal::Money::fromDouble(field.asFloat());
}

bool editando(const ClientDataSet& cds) {
  return cds.state() == TDataSetState::dsEdit || cds.state() == TDataSetState::dsInsert;
}

Desfecho recusa(DialogService& dialogs, const QString& mensagem) {
  dialogs.warning(mensagem);
  return Desfecho::recusado;
}

// An order's discount is off its products: more would leave its total, and its note's, negative.
std::optional<QString> recusaDoDescontoDoPedido(fiscal::Money desconto, fiscal::Money produtos) {
  if (desconto <= produtos) return std::nullopt;
  return QStringLiteral(
             "O desconto de R$ %1 passa do total dos produtos do pedido (R$ %2): o "
             "total do pedido ficaria negativo. Informe um desconto de no máximo R$ "
             "%2.")
      .arg(textoEmReais(desconto), textoEmReais(produtos));
}

}  // namespace

QString NomeModeloPedido(ModeloPedido modelo) {
  switch (modelo) {
    case ModeloPedido::PedidoDav:
      return QStringLiteral("PedidoDav");
    case ModeloPedido::PedidoComum:
      return QStringLiteral("PedidoComum");
    case ModeloPedido::PedidoDavOS:
      return QStringLiteral("PedidoDavOS");
  }
  return {};
}

void NovoVolumePedido(TDmTorvane& dm) {
  dm.CdsNFeVolumes.append();
}

bool ConfirmaVolumePedido(TDmTorvane& dm, DialogService& dialogs) {
  if (!Confirma(dialogs, q("Confirma o cadastro do volume?"))) return false;
  return GravaClientDataSet(dm.CdsNFeVolumes, dialogs);
}

LancamentoPedido::LancamentoPedido(ContextoPedido contexto) : ctx_(contexto) {
  CdsComissao.addFieldDef(q("COMISSAO"), TFieldType::ftFMTBcd, 4);
  CdsComissao.addFieldDef(q("TOTALGERAL"), TFieldType::ftFMTBcd, 4);
  CdsComissao.createDataSet();
  for (const char* campo : {"COMISSAO", "TOTALGERAL"})
    CdsComissao.fieldByName(q(campo)).setDisplayFormat(q("###,###,##0.00"));
  CdsComissao.append();
  CdsComissao.fieldByName(q("COMISSAO")).setAsMoney({});
  CdsComissao.fieldByName(q("TOTALGERAL")).setAsMoney({});
  CdsComissao.post();
}

Field& LancamentoPedido::pedido(const char* name) {
  return dm().CdsPedidos.fieldByName(q(name));
}

int LancamentoPedido::idPedido() {
  const ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || pedidos.state() == TDataSetState::dsInsert || pedidos.isEmpty())
    return 0;
  return pedido("ID").asInteger();
}

void LancamentoPedido::Abre() {
  Limpa();
  dm().Dados_PedidoClassificacao(1, 0, false);
  dm().Dados_FormaPagto();
  ctx_.dmClientes.Dados_Funcionario();
  ctx_.dmClientes.Dados_Contato(0);
  ctx_.dmClientes.Dados_UF();
  AtualizaComissao();
}

void LancamentoPedido::Limpa() {
  descontoLiberado_.reset();
  dm().Dados_Pedido(0);
  dm().Dados_PedidoItens(0);
  dm().Dados_ContasPedido(0, 0);
  dm().Dados_VolumesNFe(0);
}

bool LancamentoPedido::Carrega(int id) {
  descontoLiberado_.reset();
  if (id <= 0 || !dm().Dados_Pedido(id)) {
    Limpa();
    AtualizaComissao();
    return false;
  }
  dm().Dados_PedidoItens(id);
  dm().Dados_ContasPedido(id, 0);
  dm().Dados_VolumesNFe(id);
  AtualizaComissao();
  return true;
}

void LancamentoPedido::Recarrega() {
  const int id =
      dm().CdsPedidos.active() && !dm().CdsPedidos.isEmpty() ? pedido("ID").asInteger() : 0;
  Carrega(id);
}

LancamentoPedido::EstadoTela LancamentoPedido::Estado() {
  EstadoTela estado;
  estado.clienteEditavel = gPedEditarCli == QLatin1String("S");
  const ClientDataSet& pedidos = dm().CdsPedidos;
  if (pedidos.active() && (!pedidos.isEmpty() || editando(pedidos))) {
    estado.bloqueado = pedido("CONFIRMADA").asString() == QLatin1String("S") ||
                       pedido("CANCELADO").asString() == QLatin1String("S");
  }
  return estado;
}

void LancamentoPedido::AtualizaComissao() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  fiscal::Money comissao;
  fiscal::Money total;
  if (pedidos.active() && (!pedidos.isEmpty() || editando(pedidos))) {
    comissao = CalculaComissaoPedido(pedido("ID").asInteger());
    total = comissao + money(pedido("VALOR_TOTAL"));
  }
  CdsComissao.edit();
  CdsComissao.fieldByName(q("COMISSAO")).setAsMoney(comissao);
  CdsComissao.fieldByName(q("TOTALGERAL")).setAsMoney(total);
  CdsComissao.post();
}

bool LancamentoPedido::Novo() {
  Limpa();
  try {
    if (!editando(dm().CdsPedidos)) dm().CdsPedidos.append();
  } catch (const EAbort&) {
    return false;  // the new-order rule showed why
  }
  // The configuration's customer for new orders comes whole (name, document, addresses), as when
  // typed, never its code alone beside an empty name; one no longer registered leaves the order
  // without a customer.
  if (!pedido("IDCLIENTE").isNull()) {
    if (ctx_.dmClientes.Dados_Contato(pedido("IDCLIENTE").asInteger()))
      dm().PreencheDadosCliente(0, ctx_.dmClientes.CdsContatos);
    else
      pedido("IDCLIENTE").clear();
  }
  AtualizaComissao();
  return true;
}

Desfecho LancamentoPedido::InformaCliente(const QString& codigo) {
  if (!editando(dm().CdsPedidos)) return Desfecho::concluido;
  const QString texto = codigo.trimmed();
  if (texto.isEmpty()) return Desfecho::pesquisa;
  bool ok = false;
  const int id = texto.toInt(&ok);
  if (!ok || !ctx_.dmClientes.Dados_Contato(id)) {
    return recusa(ctx_.dialogs, q("Cliente não encontrado. Verifique!!!"));
  }
  dm().PreencheDadosCliente(0, ctx_.dmClientes.CdsContatos);
  return Desfecho::concluido;
}

Desfecho LancamentoPedido::ClienteEscolhido(int idCliente) {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!editando(pedidos)) {
    if (idPedido() == 0) {
      if (!Novo()) return Desfecho::recusado;
    } else {
      pedidos.edit();
    }
  }
  pedido("IDCLIENTE").setAsInteger(idCliente);
  return InformaCliente(QString::number(idCliente));
}

Desfecho LancamentoPedido::InformaVendedor(const QString& codigo) {
  const QString digitos = QString::fromStdString(SomenteNumeros(codigo.toStdString()));
  if (digitos.isEmpty()) return Desfecho::concluido;
  bool ok = false;
  const int id = digitos.toInt(&ok);
  if (!ok || !ctx_.dmClientes.Dados_FuncionarioAux(id)) {
    return recusa(ctx_.dialogs, q("Código o vendedor não encontrado!"));
  }
  return Desfecho::concluido;
}

void LancamentoPedido::RecalculaValores() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || (pedidos.isEmpty() && !editando(pedidos))) return;
  // The items take their shares of the order's charges and their taxes again, as the closing
  // does, so that the total shown is the one its note will carry (the freight and the discount
  // move the IPI and ST bases). Saved with the order.
  if (editando(pedidos)) dm().AtualizaImpostosDosItens();
  RecalculaTotalPedido(pedidos, dm().CdsPedidoItens, dm().conexao());
  AtualizaComissao();
}

Desfecho LancamentoPedido::AceitaValores() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  Desfecho desfecho = Desfecho::concluido;
  const auto armazenado = [&](const char* coluna) {
    return pedido(coluna).valueBeforeEdit().toDouble();  // 0 for an order being appended
  };
  if (pedidos.active() && editando(pedidos)) {
    for (const ValorDoPedido& valor : kValoresDoPedido) {
      const std::optional<QString> recusa =
          RecusaDoValor(pedido(valor.coluna).asFloat(), valor.limite);
      if (!recusa) continue;
      ctx_.dialogs.warning(*recusa);
      pedido(valor.coluna).setAsFloat(armazenado(valor.coluna));
      desfecho = Desfecho::recusado;
    }
    Field& desconto = pedido("DESCONTO");
    if (const auto recusa = recusaDoDescontoDoPedido(money(desconto), money(pedido("VALOR")))) {
      ctx_.dialogs.warning(*recusa);
      desconto.setAsFloat(armazenado("DESCONTO"));
      desfecho = Desfecho::recusado;
    }
    const double digitado = desconto.asFloat();
    // A zero discount, or the one the order has or was released, needs no release.
    if (digitado != 0 && digitado != armazenado("DESCONTO") && digitado != descontoLiberado_) {
      if (ctx_.liberacao.libera()) {
        descontoLiberado_ = digitado;
      } else {
        ctx_.dialogs.warning(q("Usuário não liberado!"));
        desconto.setAsFloat(armazenado("DESCONTO"));
        desfecho = Desfecho::recusado;
      }
    }
  }
  RecalculaValores();
  // Each value within its field, the sum may still pass the note's total.
  if (editando(pedidos)) {
    if (const auto recusa = RecusaDoTotal(pedido("VALOR_TOTAL").asFloat(), kLimiteTotalPedido)) {
      ctx_.dialogs.warning(*recusa);
      for (const ValorDoPedido& valor : kValoresDoPedido)
        pedido(valor.coluna).setAsFloat(armazenado(valor.coluna));
      RecalculaValores();
      desfecho = Desfecho::recusado;
    }
  }
  return desfecho;
}

Desfecho LancamentoPedido::InformaValores(const ValoresPedido& valores) {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || pedidos.isEmpty()) return Desfecho::recusado;
  if (RecusaPedidoFechado() || RecusaPedidoComNFe()) return Desfecho::recusado;
  // In the order of kValoresDoPedido.
  const std::optional<double>* dados[] = {&valores.desconto, &valores.acrescimo,
                                          &valores.outrasDespesas, &valores.frete, &valores.seguro};
  static_assert(std::size(dados) == std::size(kValoresDoPedido));
  // Each value checked as given, before its column rounds it: nothing of a refused one is kept.
  for (std::size_t i = 0; i < std::size(dados); ++i) {
    if (!*dados[i]) continue;
    if (const auto motivo = RecusaDoValor(**dados[i], kValoresDoPedido[i].limite)) {
      return recusa(ctx_.dialogs, *motivo);
    }
  }
  pedidos.edit();
  for (std::size_t i = 0; i < std::size(dados); ++i) {
    if (*dados[i]) pedido(kValoresDoPedido[i].coluna).setAsFloat(**dados[i]);
  }
  Desfecho aceitos = Desfecho::recusado;
  try {
    aceitos = AceitaValores();
  } catch (const EAbort&) {
    aceitos = Desfecho::recusado;  // an item's taxes refused, shown
  }
  if (aceitos != Desfecho::concluido) {
    pedidos.cancel();
    Recarrega();
    return aceitos;
  }
  return Confirma();
}

Desfecho LancamentoPedido::InformaConsumidorFinal(const QString& escolha) {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || pedidos.isEmpty()) return Desfecho::recusado;
  if (RecusaPedidoFechado() || RecusaPedidoComNFe()) return Desfecho::recusado;
  if (MesFechado(pedido("DATA_PEDIDO").asDateTime()) && !ctx_.liberacao.libera())
    return recusa(ctx_.dialogs, kMesFechado);
  pedidos.edit();
  if (escolha.isEmpty()) {
    pedido("CONSUMIDOR_FINAL").clear();
  } else {
    pedido("CONSUMIDOR_FINAL").setAsString(escolha);
  }
  // The items take their taxes again for the choice before anything is saved, and the order and
  // its items are saved together: an item refused leaves both as they were.
  try {
    RecalculaValores();
  } catch (const EAbort&) {
    pedidos.cancel();
    Recarrega();
    return Desfecho::recusado;
  }
  return Confirma();
}

void LancamentoPedido::RecalculaRetencao() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || (pedidos.isEmpty() && !editando(pedidos))) return;
  const fiscal::Money base = money(pedido("TRANSP_VALBCRET"));
  const double taxa = pedido("TRANSP_PERCICMSRET").asFloat();
  if (base <= fiscal::Money() || taxa <= 0) return;
  pedidos.edit();
  pedido("TRANSP_VALICMSRET").setAsMoney(base.times(taxa / 100));
}

void LancamentoPedido::AceitaValorServico() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || (pedidos.isEmpty() && !editando(pedidos))) return;
  const fiscal::Money servico = money(pedido("TRANSP_VALSERV"));
  if (money(pedido("TRANSP_VALBCRET")) > fiscal::Money() || servico <= fiscal::Money()) return;
  pedidos.edit();
  pedido("TRANSP_VALBCRET").setAsMoney(servico);
}

bool LancamentoPedido::RecusaPedidoComNFe() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!pedidos.active() || (pedidos.isEmpty() && !editando(pedidos))) return false;
  if (pedido("CHAVE_NFE").asString().trimmed().isEmpty()) return false;
  ctx_.dialogs.warning(kNFeGerada);
  return true;
}

bool LancamentoPedido::RecusaPedidoFechado() {
  if (pedido("CANCELADO").asString() == QLatin1String("S")) {
    ctx_.dialogs.warning(q("Este pedido já se encontra cancelado. Verifique!!!"));
    return true;
  }
  if (pedido("CONFIRMADA").asString() == QLatin1String("S")) {
    ctx_.dialogs.warning(q("Este pedido já se encontra finalizado. Verifique!!!"));
    return true;
  }
  return false;
}

bool LancamentoPedido::GravaCabecalho() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (!editando(pedidos)) return true;
  try {
    dm().VerificaCampos();
  } catch (const EAbort&) {
    return false;
  }
  // The items' taxes computed again for the values being saved go with them.
  return GravaPedidoCarregado([&] {
    if (!GravaClientDataSet(pedidos, ctx_.dialogs, ConflitoNaGravacao::repassa))
      throw EtapaRecusada{};
    if (!GravaClientDataSet(dm().CdsPedidoItens, ctx_.dialogs, ConflitoNaGravacao::repassa))
      throw EtapaRecusada{};
  });
}

bool LancamentoPedido::GravaPedidoCarregado(const std::function<void()>& etapas) {
  recusaDaTrava_ = RecusaDaTrava::nenhuma;
  const int id = idPedido();
  const bool gravou = ExecutaEtapas(ctx_.dialogs, [&] {
    try {
      Transaction transaction(dm().conexao());
      TravaPedidoCarregado();
      etapas();
      transaction.commit();
    } catch (const EDatabaseConflict&) {
      // A row of the order's (its receivables, its stock) another terminal wrote meanwhile.
      recusaDaTrava_ = RecusaDaTrava::gravandoEmOutro;
      ctx_.dialogs.warning(PedidoGravadoEmOutroTerminal(id));
      throw EtapaRecusada{};
    }
  });
  if (recusaDaTrava_ == RecusaDaTrava::alteradoPorOutro) {
    for (ClientDataSet* cds : {&dm().CdsPedidoItens, &dm().CdsPedidos})
      if (editando(*cds)) cds->cancel();
    Recarrega();
  }
  return gravou;
}

void LancamentoPedido::TravaPedidoCarregado() {
  recusaDaTrava_ = RecusaDaTrava::nenhuma;
  const int id = idPedido();
  if (id == 0) return;
  const auto gravandoEmOutro = [&] {
    recusaDaTrava_ = RecusaDaTrava::gravandoEmOutro;
    ctx_.dialogs.warning(PedidoGravadoEmOutroTerminal(id));
    throw EtapaRecusada{};
  };
  // By PK_PEDIDO. Every save of an order stamps its digest (CdsPedidosBeforePost), its items'
  // saves included (their totals go to the order); the note's validation writes its key, and a
  // cancellation or closing from anywhere their flags, without it. Firebird reports a row it
  // waited for past the lock time-out on the statement or on its fetch.
  const char* const colunas[] = {"MD5REGISTRO", "CONFIRMADA", "CANCELADO", "CHAVE_NFE"};
  std::optional<std::vector<QString>> guardado;  // none: the order is no longer in the table
  try {
    QSqlQuery trava = dm().conexao().execute(
        q("select p.md5registro, p.confirmada, p.cancelado, p.chave_nfe from pedido p "
          "where p.id = :pID with lock"),
        {id});
    if (trava.next()) {
      guardado.emplace();
      for (int i = 0; i < 4; ++i)
        guardado->push_back(trava.value(i).toString().trimmed());
    } else if (const QSqlError erro = trava.lastError(); erro.isValid()) {
      if (!isConflict(erro)) throw EDatabaseError(erro.databaseText());
      gravandoEmOutro();
    }
  } catch (const EDatabaseConflict&) {
    gravandoEmOutro();
  }
  // Compared with the row as this terminal last read or wrote it, not with one posted here whose
  // save was rolled back.
  bool igual = guardado.has_value();
  for (int i = 0; igual && i < 4; ++i)
    igual = (*guardado)[i] == pedido(colunas[i]).valueInTable().toString().trimmed();
  if (igual) return;
  recusaDaTrava_ = RecusaDaTrava::alteradoPorOutro;
  ctx_.dialogs.warning(
      guardado ? q("O pedido %1 foi alterado em outro terminal depois de aberto aqui, e nada "
                   "desta alteração foi gravado: ele foi carregado de novo como o outro terminal "
                   "o deixou. Confira os itens e os valores e repita a alteração.")
                     .arg(id)
               : q("O pedido %1 foi excluído em outro terminal depois de aberto aqui, e nada "
                   "desta alteração foi gravado.")
                     .arg(id));
  throw EtapaRecusada{};
}

bool LancamentoPedido::liberaMesFechado(fiscal::DateTime data) {
  if (!MesFechado(data)) return true;
  if (ctx_.liberacao.libera()) return true;
  ctx_.dialogs.warning(kMesFechado);
  return false;
}

LancamentoPedido::Regras LancamentoPedido::regras() {
  Regras r;
  Database& database = dm().conexao();
  QSqlQuery classe = database.execute(
      q("select tipo, baixar_estoque from classificacao where classificacao.id = :pID"),
      {pedido("ID_CLASSIFICACAO").asInteger()});
  if (classe.next()) {
    r.tipoClassificacao = classe.value(0).toInt();
    r.baixarEstoque = classe.value(1).toString().trimmed() == QLatin1String("S");
  }
  ClientDataSet& itens = dm().CdsPedidoItens;
  if (itens.active()) {
    bool entradas = false;
    bool saidas = false;
    for (int linha = 0; linha < itens.recordCount(); ++linha) {
      const QString cfop =
          itens.valueAt(linha, itens.fieldByName(q("CFOP")).columnIndex()).toString();
      const bool cancelado =
          itens.valueAt(linha, itens.fieldByName(q("CANCELADO")).columnIndex()).toString() ==
          QLatin1String("S");
      if (cancelado || cfop.trimmed().isEmpty()) continue;
      (cfopDeEntrada(cfop) ? entradas : saidas) = true;
    }
    r.entrada = entradas && !saidas;
  }
  QSqlQuery forma = database.execute(
      q("select gerar_conta, quant_pagtos, forma_pagto, ativo, descricao from forma_pagto "
        "where forma_pagto.id = :pID"),
      {pedido("ID_FORMAPAG").asInteger()});
  if (forma.next()) {
    r.formaCadastrada = true;
    r.gerarConta = forma.value(0).toString().trimmed() == QLatin1String("S");
    r.quantPagtos = forma.value(1).toInt();
    r.formaPagto = forma.value(2).toString();
    r.formaAtiva = FormaPagtoAtiva(forma.value(3).toString());
    r.descricaoForma = forma.value(4).toString().trimmed();
  }
  return r;
}

// Pre-sales and DAVs move neither stock nor accounts: the point of sale does that.
bool LancamentoPedido::movimentaPedido(const Regras& r) {
  return r.tipoClassificacao != 2 && pedido("DAV").asString() == QLatin1String("N");
}

Desfecho LancamentoPedido::Confirma() {
  ClientDataSet& pedidos = dm().CdsPedidos;
  try {
    dm().VerificaCampos();
  } catch (const EAbort&) {
    return Desfecho::recusado;
  }
  // The values of an order whose NF-e exists are those of the NF-e.
  if (editando(pedidos) && !pedido("CHAVE_NFE").asString().trimmed().isEmpty()) {
    for (const char* coluna : {"VALOR", "DESCONTO", "ACRESCIMO", "OUTRAS_DESPESAS", "VALOR_FRETE",
                               "VALOR_SEGURO", "VALOR_TOTAL", "DATA_PEDIDO"}) {
      if (pedido(coluna).value() != pedido(coluna).valueBeforeEdit())
        return recusa(ctx_.dialogs, kNFeGerada);
    }
  }
  const bool gravou = GravaPedidoCarregado([&] {
    if (!GravaClientDataSet(pedidos, ctx_.dialogs, ConflitoNaGravacao::repassa))
      throw EtapaRecusada{};
    if (!GravaClientDataSet(dm().CdsPedidoItens, ctx_.dialogs, ConflitoNaGravacao::repassa))
      throw EtapaRecusada{};
  });
  if (recusaDaTrava_ != RecusaDaTrava::nenhuma) return Desfecho::recusado;
  AtualizaComissao();
  return gravou ? Desfecho::concluido : Desfecho::falhou;
}

Desfecho LancamentoPedido::Finaliza(bool naAbaPagamento) {
  DialogService& dialogs = ctx_.dialogs;
  ClientDataSet& pedidos = dm().CdsPedidos;
  if (MesFechado(pedido("DATA_PEDIDO").asDateTime())) return recusa(dialogs, kMesFechado);
  if (pedido("TIPO_PEDIDO").asInteger() == 1) {
    return recusa(dialogs, q("Orçamentos não podem ser finalizados!!!"));
  }
  if (pedido("CANCELADO").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("Este pedido já se encontra cancelado. Verifique!!!"));
  }
  if (pedido("CONFIRMADA").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("Este pedido já se encontra finalizado. Verifique!!!"));
  }
  if (!dm().CdsPedidoItens.active() || dm().CdsPedidoItens.isEmpty()) {
    return recusa(dialogs, q("Não é permitido finalizar o pedido sem itens. Verifique!!!"));
  }
  if (money(pedido("VALOR_TOTAL")) <= fiscal::Money()) {
    return recusa(dialogs,
                  q("Não é permitido finalizar o pedido com valores zerados ou negativos."));
  }
  if (pedido("IDCLIENTE").asString().trimmed().isEmpty()) {
    return recusa(dialogs, q("É necessário informar o cliente. Verifique"));
  }
  if (!naAbaPagamento) return Desfecho::abaPagamento;
  if (pedido("ID_CLASSIFICACAO").asInteger() == 0) {
    return recusa(dialogs, q("É necessário selecionar a classificação do pedido."));
  }
  if (pedido("ID_FORMAPAG").asInteger() == 0) {
    return recusa(dialogs, q("É necessário selecionar a forma de pagamento do pedido."));
  }
  const Regras r = regras();
  if (const std::optional<QString> forma = RecusaDaFormaDaVenda(
          {pedido("ID_FORMAPAG").asInteger(), r.formaCadastrada, r.formaAtiva, r.descricaoForma},
          q("do pedido"), q("na aba de pagamento do pedido, em \"Forma de Pagamento\""))) {
    return recusa(dialogs, *forma);
  }
  const bool baixa = r.baixarEstoque && movimentaPedido(r);
  const bool gera = r.gerarConta && movimentaPedido(r);
  if (gera && r.quantPagtos < 1) {
    return recusa(dialogs, q("A forma de pagamento não possui parcelas. Verifique!!!"));
  }
  if (gera) {
    const std::optional<QString> prazos = RecusaDosPrazos(
        {pedido("ID_FORMAPAG").asInteger(), r.descricaoForma, r.quantPagtos, r.formaPagto});
    if (prazos) return recusa(dialogs, *prazos);
  }
  if (!app::Confirma(dialogs, q("Confirma o fechamento do pedido?"))) return Desfecho::recusado;

  const int id = pedido("ID").asInteger();
  const fiscal::Money totalMostrado = money(pedido("VALOR_TOTAL"));
  QString reduzidas;   // said once the order is closed
  QString totalMudou;  // likewise
  const bool finalizou = GravaPedidoCarregado([&] {
    // The items take their shares of the order's charges and their products' taxes as they are
    // at the closing, and the order's totals are summed from them before its instalments.
    if (dm().AtualizaImpostosDosItens() > 0 &&
        !GravaClientDataSet(dm().CdsPedidoItens, dialogs, ConflitoNaGravacao::repassa)) {
      throw EtapaRecusada{};
    }
    RecalculaTotaisPedido(dm(), dm().conexao());
    if (money(pedido("VALOR_TOTAL")) != totalMostrado) {
      totalMudou =
          q("O total do pedido %1 passou de R$ %2 para R$ %3 no fechamento: os impostos dos itens "
            "foram calculados de novo pelo cadastro atual dos produtos e pelos valores do pedido, "
            "que mudaram depois do último cálculo. As parcelas e a nota seguem o novo total.")
              .arg(id)
              .arg(textoEmReais(totalMostrado), textoEmReais(money(pedido("VALOR_TOTAL"))));
    }
    // The transport tab shows the freight mode the note carries.
    const QString modalidade = nfe::ModalidadeDoFreteDoPedido(
        pedido("TRANSP_MODFRETE").asString(), money(pedido("VALOR_FRETE")) > fiscal::Money());
    if (pedido("TRANSP_MODFRETE").isNull() || pedido("TRANSP_MODFRETE").asString() != modalidade)
      pedido("TRANSP_MODFRETE").setAsString(modalidade);
    pedido("CONFIRMADA").setAsString(q("S"));
    // A service order has no note of its own to date it: it is dated by its closing, whether
    // closed in the window or from the command line, and its service note is of that date.
    if (r.tipoClassificacao == 4 && pedido("DATA_ENTREGA").isNull()) {
      pedido("DATA_ENTREGA").setAsDateTime(DataAtual(dm().clock()));
      pedido("HORA_ENTREGA").setAsDateTime(HoraAtual(dm().clock()));
    }
    if (!GravaClientDataSet(pedidos, dialogs, ConflitoNaGravacao::repassa)) throw EtapaRecusada{};
    if (baixa && !Movimenta_Estoque(ctx_.dmProdutos, r.entrada ? 1 : 0, dm().CdsPedidoItens,
                                    ConflitoNaGravacao::repassa)) {
      dialogs.warning(kFalhaEstoque);
      throw EtapaRecusada{};
    }
    if (gera) {
      const std::vector<fiscal::Money> parcelas =
          ParcelasDoTotal(money(pedido("VALOR_TOTAL")), r.quantPagtos);
      if (const auto aviso = AvisoDeParcelasReduzidas(money(pedido("VALOR_TOTAL")), r.quantPagtos))
        reduzidas = *aviso;
      if (!dm().Gerar_Contas(r.entrada ? 1 : 0, id, 0, pedido("IDCLIENTE").asInteger(), parcelas,
                             r.formaPagto, pedido("CLIENTE").asString(), QString(),
                             pedido("DATA_PEDIDO").asDateTime().datePart())) {
        dialogs.warning(kFalhaContas);
        throw EtapaRecusada{};
      }
    }
  });
  // Read again after the transaction: a rolled-back one left the datasets' logs behind.
  Carrega(id);
  if (!finalizou) {
    ctx_.dmProdutos.CdsProdutos.close();
    return recusaDaTrava_ == RecusaDaTrava::nenhuma ? Desfecho::falhou : Desfecho::recusado;
  }
  dialogs.showMessage(q("Pedido fechado com sucesso!!!"));
  if (!totalMudou.isEmpty()) dialogs.showMessage(totalMudou);
  if (!reduzidas.isEmpty()) dialogs.showMessage(reduzidas);
  return Desfecho::concluido;
}

Desfecho LancamentoPedido::Reabre() {
  DialogService& dialogs = ctx_.dialogs;
  const int id = idPedido();
  if (id == 0) return Desfecho::recusado;
  if (pedido("DAV_IMPRESSO").asInteger() == 1 && !ctx_.liberacao.libera()) {
    return recusa(dialogs, q("Não é permitido alterar DAV Impresso!!!"));
  }
  if (!liberaMesFechado(pedido("DATA_PEDIDO").asDateTime())) return Desfecho::recusado;
  if (pedido("CONFIRMADA").asString() != QLatin1String("S")) {
    return recusa(dialogs, q("Este pedido não esta finalizado. Verifique!!!"));
  }
  if (ContasPedidoMovimentadas(id)) {
    return recusa(dialogs, q("Não pode liberar pedido com contas quitadas. Verifique!!!"));
  }
  if (pedido("COO").asInteger() > 0) {
    return recusa(dialogs,
                  q("Não é permitido retirar confirmação de pedido com cupom fiscal emitido!"));
  }
  if (RecusaPedidoComNFe()) return Desfecho::recusado;
  if (!app::Confirma(dialogs, q("Confirma a retirada do fechamento do pedido?"))) {
    Carrega(id);
    return Desfecho::recusado;
  }
  const Regras r = regras();
  // Under the order's lock: what was checked above is what another terminal left.
  const bool reabriu = GravaPedidoCarregado([&] {
    dm().CdsPedidos.edit();
    pedido("CONFIRMADA").setAsString(q("N"));
    if (!GravaClientDataSet(dm().CdsPedidos, dialogs, ConflitoNaGravacao::repassa))
      throw EtapaRecusada{};
    if (r.baixarEstoque && movimentaPedido(r) &&
        !Movimenta_Estoque(ctx_.dmProdutos, r.entrada ? 0 : 1, dm().CdsPedidoItens,
                           ConflitoNaGravacao::repassa)) {
      dialogs.warning(kFalhaEstoque);
      throw EtapaRecusada{};
    }
    if (r.gerarConta && movimentaPedido(r)) ExcluiContas(0, id);
  });
  Carrega(id);
  if (!reabriu) {
    ctx_.dmProdutos.CdsProdutos.close();
    return recusaDaTrava_ == RecusaDaTrava::nenhuma ? Desfecho::falhou : Desfecho::recusado;
  }
  dialogs.showMessage(q("Retirada do fechamento concluída com sucesso!!!"));
  return Desfecho::concluido;
}

Desfecho LancamentoPedido::Cancela() {
  DialogService& dialogs = ctx_.dialogs;
  const int id = idPedido();
  if (id == 0) return Desfecho::recusado;
  if (pedido("CONFIRMADA").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("Não pode cancelar pedido finalizado. Verifique!!!"));
  }
  if (ContasPedidoMovimentadas(id)) {
    return recusa(dialogs, q("Não pode cancelar pedido com contas quitadas. Verifique!!!"));
  }
  if (RecusaPedidoComNFe()) return Desfecho::recusado;
  Desfecho desfecho = Desfecho::recusado;
  if (app::Confirma(dialogs, q("Confirma o cancelamento do pedido?"))) {
    const Regras r = regras();
    // Under the order's lock: an order another terminal closed, validated or saved since it was
    // loaded here is refused with nothing written, as a change to it is.
    const bool cancelou = GravaPedidoCarregado([&] {
      dm().CdsPedidos.edit();
      pedido("CANCELADO").setAsString(q("S"));
      if (!GravaClientDataSet(dm().CdsPedidos, dialogs, ConflitoNaGravacao::repassa))
        throw EtapaRecusada{};
      if (r.gerarConta) ExcluiContas(0, id);
    });
    desfecho = cancelou                                   ? Desfecho::concluido
               : recusaDaTrava_ == RecusaDaTrava::nenhuma ? Desfecho::falhou
                                                          : Desfecho::recusado;
  }
  Carrega(id);
  if (desfecho == Desfecho::concluido) dialogs.showMessage(q("Pedido cancelado com sucesso!!!"));
  return desfecho;
}

Desfecho LancamentoPedido::Exclui() {
  DialogService& dialogs = ctx_.dialogs;
  const int id = idPedido();
  if (id == 0 || editando(dm().CdsPedidos)) return Desfecho::recusado;
  if (pedido("CONFIRMADA").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("Não é permitido excluir pedido finalizado. Verifique!!!"));
  }
  if (RecusaPedidoComNFe()) return Desfecho::recusado;
  if (pedido("CANCELADO").asString() == QLatin1String("S")) {
    dialogs.warning(q("Atenção! Este pedido se encontra cancelado ou Confirmado. Verifique!!!"));
  }
  if (ContasPedidoQuitadas(id)) {
    return recusa(
        dialogs, q("Há contas a receber geradas por este pedido que estão quitadas. Verifique!!!"));
  }
  if (!app::Confirma(dialogs, q("Confirma a Exclusão deste pedido?")) ||
      !app::Confirma(dialogs, q("Confirma a exclusão deste registro?"))) {
    return Desfecho::recusado;
  }
  // Under the order's lock, as the cancellation.
  const bool excluiu = GravaPedidoCarregado([&] {
    Database& database = dm().conexao();
    ExcluiContas(0, id);
    database.execute(q("delete from pedido_composicao_item where id_pedido = :pID"), {id});
    database.execute(q("delete from pedido_itens where idpedido = :pID"), {id});
    database.execute(q("delete from pedido_nfe_volumes where id_pedido = :pID"), {id});
    dm().CdsPedidos.deleteRecord();
    if (!GravaClientDataSet(dm().CdsPedidos, dialogs, ConflitoNaGravacao::repassa))
      throw EtapaRecusada{};
  });
  if (!excluiu) {
    Carrega(id);
    return recusaDaTrava_ == RecusaDaTrava::nenhuma ? Desfecho::falhou : Desfecho::recusado;
  }
  Limpa();
  AtualizaComissao();
  return Desfecho::concluido;
}

Desfecho LancamentoPedido::AlteraNumero() {
  DialogService& dialogs = ctx_.dialogs;
  const int id = idPedido();
  if (id == 0) return Desfecho::recusado;
  if (pedido("CANCELADO").asString() == QLatin1String("S") ||
      pedido("CONFIRMADA").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("Este pedido já se encontra cancelado ou Confirmado. Verifique!!!"));
  }
  if (ContasPedidoQuitadas(id)) {
    return recusa(
        dialogs, q("Há contas a receber geradas por este pedido que estão quitadas. Verifique!!!"));
  }
  return dm().InformaNumped() ? Desfecho::concluido : Desfecho::recusado;
}

Desfecho LancamentoPedido::AlteraData() {
  DialogService& dialogs = ctx_.dialogs;
  if (idPedido() == 0) return recusa(dialogs, q("É necessário selecionar o pedido. Verifique!!!"));
  if (RecusaPedidoComNFe()) return Desfecho::recusado;
  if (pedido("CONFIRMADA").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("Este pedido já se encontra finalizado. Verifique!!!"));
  }
  const std::optional<QString> texto =
      dialogs.inputBox(q("Alteração de data do pedido"), q("Informe a Data \"DD/MM/AAAA\":"), {});
  if (!texto) return Desfecho::recusado;
  const QDate dia = QDate::fromString(texto->trimmed(), QStringLiteral("d/M/yyyy"));
  if (!dia.isValid()) return recusa(dialogs, q("Data inválida. Verifique!!!"));
  const fiscal::DateTime data = fromQDate(dia);
  // Neither the month the order leaves nor the one it enters may be closed.
  const fiscal::DateTime atual = pedido("DATA_PEDIDO").asDateTime();
  if ((MesFechado(atual) || MesFechado(data)) && !ctx_.liberacao.libera()) {
    return recusa(dialogs, kMesFechado);
  }
  dm().CdsPedidos.edit();
  pedido("DATA_PEDIDO").setAsDateTime(data);
  return GravaClientDataSet(dm().CdsPedidos, dialogs) ? Desfecho::concluido : Desfecho::falhou;
}

namespace {}  // namespace

Desfecho LancamentoPedido::AtualizaPisCofinsDosItens() {
  DialogService& dialogs = ctx_.dialogs;
  const int id = idPedido();
  if (id == 0) return recusa(dialogs, q("É necessário selecionar o pedido. Verifique!!!"));
  if (editando(dm().CdsPedidos)) {
    return recusa(dialogs, q("O pedido %1 está em edição: grave (F4) ou cancele as alterações "
                             "antes de atualizar o PIS e a COFINS dos itens.")
                               .arg(id));
  }
  if (pedido("CANCELADO").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("O pedido %1 está cancelado.").arg(id));
  }
  if (!pedido("CHAVE_NFE").asString().trimmed().isEmpty() ||
      !pedido("STATUS_NFE").asString().trimmed().isEmpty() || pedido("COO").asInteger() > 0) {
    return recusa(dialogs, q("O pedido %1 já tem documento fiscal (NF-e validada ou enviada, ou "
                             "cupom): os valores dos itens são os do documento e não mudam.")
                               .arg(id));
  }
  if (MesFechado(pedido("DATA_PEDIDO").asDateTime()) && !ctx_.liberacao.libera()) {
    return recusa(dialogs, kMesFechado);
  }
  int alterados = 0;
  const bool finalizado = pedido("CONFIRMADA").asString() == QLatin1String("S");
  const fiscal::Money totalAntes = money(pedido("VALOR_TOTAL"));
  QString totalMudou;
  const bool gravou = ExecutaEtapas(dialogs, [&] {
    Transaction transaction(dm().conexao());
    alterados = dm().AtualizaImpostosDosItens();
    if (alterados > 0) {
      if (!GravaClientDataSet(dm().CdsPedidoItens, dialogs)) throw EtapaRecusada{};
      // The order's totals are summed again from its items as it is saved.
      RecalculaTotaisPedido(dm(), dm().conexao());
      // A closed order's instalments were made from its total: one whose total the taxes move
      // is reopened, updated and closed again, so that they follow it.
      if (finalizado && money(pedido("VALOR_TOTAL")) != totalAntes) {
        totalMudou =
            q("Com os impostos atualizados, o total do pedido %1 passa de R$ %2 para R$ %3, e o "
              "pedido já está finalizado, com as parcelas do total anterior. Reabra o pedido "
              "(\"Reabrir Pedido\", ou emissor-pedido reabrir %1), atualize os impostos dos "
              "itens e finalize-o de novo: as parcelas seguem o novo total. Nada foi alterado.")
                .arg(id)
                .arg(textoEmReais(totalAntes), textoEmReais(money(pedido("VALOR_TOTAL"))));
        throw EtapaRecusada{};
      }
      if (!GravaClientDataSet(dm().CdsPedidos, dialogs)) throw EtapaRecusada{};
    }
    transaction.commit();
  });
  Carrega(id);
  if (!totalMudou.isEmpty()) return recusa(dialogs, totalMudou);
  if (!gravou) return Desfecho::falhou;
  dialogs.showMessage(
      alterados == 0
          ? q("Os itens do pedido %1 já estão com os impostos dos seus produtos.").arg(id)
          : q("Impostos de %1 item(ns) do pedido %2 atualizados pelo cadastro "
              "dos produtos.")
                .arg(alterados)
                .arg(id));
  return Desfecho::concluido;
}

Desfecho LancamentoPedido::InformaNotaServico() {
  DialogService& dialogs = ctx_.dialogs;
  const int id = idPedido();
  if (id == 0) return recusa(dialogs, q("É necessário selecionar o pedido. Verifique!!!"));
  // The number is written apart from the header: unsaved changes would be read over.
  if (editando(dm().CdsPedidos)) {
    return recusa(dialogs, q("O pedido %1 está em edição: grave (F4) ou cancele as alterações "
                             "antes de informar o número da nota de serviço.")
                               .arg(id));
  }
  if (regras().tipoClassificacao != 4) {
    return recusa(dialogs, q("O pedido %1 não é uma ordem de serviço: o número da nota de serviço "
                             "só é informado num pedido de classificação de serviço.")
                               .arg(id));
  }
  if (pedido("CANCELADO").asString() == QLatin1String("S")) {
    return recusa(dialogs, q("O pedido %1 está cancelado.").arg(id));
  }
  // NUMERO_DOC is also the number of the order's NF-e: an order validated or sent as NF-e keeps
  // it.
  if (!pedido("CHAVE_NFE").asString().trimmed().isEmpty() ||
      !pedido("STATUS_NFE").asString().trimmed().isEmpty()) {
    return recusa(dialogs, q("O pedido %1 já foi validado ou enviado como NF-e: o número do "
                             "pedido é o da NF-e e não recebe o número de uma nota de serviço. "
                             "Informe-o numa ordem de serviço sem NF-e.")
                               .arg(id));
  }
  const std::optional<QString> texto =
      dialogs.inputBox(q("Nota de serviço"), q("Informe o número da nota de serviço:"),
                       pedido("NUMERO_DOC").asString().trimmed());
  if (!texto) return Desfecho::recusado;
  const QString digitado = texto->trimmed();
  const bool digitos =
      !digitado.isEmpty() && digitado.size() <= 10 &&
      std::all_of(digitado.begin(), digitado.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  // "0123" is note 123.
  QString numero = digitado;
  while (numero.startsWith(u'0'))
    numero.remove(0, 1);
  if (!digitos || numero.isEmpty()) {
    return recusa(dialogs, q("Número da nota de serviço inválido: \"%1\". Informe o número com 1 "
                             "a 10 dígitos.")
                               .arg(digitado));
  }
  Database& database = dm().conexao();
  std::optional<QString> recusada;
  const bool gravou = ExecutaEtapas(dialogs, [&] {
    Transaction transaction(database);
    // One workstation at a time checks and writes a company's service note numbers: the lock
    // on the company's row lasts until this transaction ends.
    const QString ocupada =
        q("Outra estação está informando uma nota de serviço desta empresa. Tente novamente.");
    try {
      // The row is locked as it is fetched.
      QSqlQuery trava =
          database.execute(q("select e.id from empresa e where e.id = :pEmpresa with lock"),
                           {pedido("IDEMPRESA").asInteger()});
      if (!trava.next() && trava.lastError().isValid()) {
        if (!isConflict(trava.lastError())) throw EDatabaseError(trava.lastError().databaseText());
        recusada = ocupada;
        throw EtapaRecusada{};
      }
    } catch (const EDatabaseConflict&) {
      recusada = ocupada;
      throw EtapaRecusada{};
    }
    QSqlQuery outra =
        database.execute(q("select first 1 p.id from pedido p "
                           "join classificacao cf on cf.id = p.id_classificacao "
                           "where trim(leading '0' from trim(p.numero_doc)) = :pNumero "
                           "and p.idempresa = :pEmpresa and p.id <> :pID "
                           "and p.cancelado = 'N' and cf.tipo = 4"),
                         {numero, pedido("IDEMPRESA").asInteger(), id});
    if (outra.next()) {
      recusada = q("A nota de serviço %1 já está no pedido %2. Verifique o número.")
                     .arg(numero)
                     .arg(outra.value(0).toInt());
      throw EtapaRecusada{};
    }
    // Only while the order is still without an NF-e, whatever another workstation did.
    QSqlQuery gravacao =
        database.execute(q("update pedido p set p.numero_doc = :pNumero where p.id = :pID "
                           "and (p.chave_nfe is null or trim(p.chave_nfe) = '') "
                           "and (p.status_nfe is null or trim(p.status_nfe) = '')"),
                         {numero, id});
    if (gravacao.numRowsAffected() != 1) {
      recusada = q("O pedido %1 já foi validado ou enviado como NF-e: o número do pedido é o "
                   "da NF-e e não recebe o número de uma nota de serviço. Informe-o numa ordem "
                   "de serviço sem NF-e.")
                     .arg(id);
      throw EtapaRecusada{};
    }
    transaction.commit();
  });
  Recarrega();
  if (recusada) return recusa(dialogs, *recusada);
  return gravou ? Desfecho::concluido : Desfecho::falhou;
}

Desfecho LancamentoPedido::Imprime(ImpressaoPedido& impressao) {
  DialogService& dialogs = ctx_.dialogs;
  if (idPedido() == 0) return Desfecho::recusado;
  const Regras r = regras();
  if (r.tipoClassificacao == 2 && !pedido("NUMPV").asString().trimmed().isEmpty()) {
    dialogs.showMessage(q("Não é permitido imprimir Pre-Venda!"));
    return Desfecho::recusado;
  }
  ModeloPedido modelo = ModeloPedido::PedidoComum;
  if (r.tipoClassificacao == 4) {
    modelo = ModeloPedido::PedidoDavOS;
  } else if (gModeloPedido == 0) {
    modelo = ModeloPedido::PedidoDav;
  }
  // Printed means shown: a preview that failed leaves the order as it was.
  const bool mostrou = ExecutaEtapas(dialogs, [&] { impressao.imprime(modelo); });
  if (!mostrou) return Desfecho::falhou;
  dm().CdsPedidos.edit();
  pedido("DAV_IMPRESSO").setAsInteger(1);
  return GravaClientDataSet(dm().CdsPedidos, dialogs) ? Desfecho::concluido : Desfecho::falhou;
}

Desfecho LancamentoPedido::ExcluiVolume() {
  ClientDataSet& volumes = dm().CdsNFeVolumes;
  if (!volumes.active() || volumes.isEmpty() || editando(volumes)) return Desfecho::recusado;
  if (!app::Confirma(ctx_.dialogs, q("Confirma a exclusão do volume selecionado?"))) {
    return Desfecho::recusado;
  }
  const bool excluiu = ExecutaEtapas(ctx_.dialogs, [&] {
    volumes.deleteRecord();
    if (!GravaClientDataSet(volumes, ctx_.dialogs)) throw EtapaRecusada{};
  });
  dm().Dados_VolumesNFe(idPedido());
  return excluiu ? Desfecho::concluido : Desfecho::falhou;
}

}  // namespace app
