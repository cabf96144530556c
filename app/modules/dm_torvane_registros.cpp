/*
 * Loads the data module's general records (agenda, banks, payment forms, purchases, service
 * orders, accounts, tax tables) and fills or checks them as they are edited. The Dados_ methods
 * put SQL and parameters on a triplet and reopen it, replacing what it held. bindRegistros ties
 * the new-record and before-post handlers to the datasets: the former draw an ID and set defaults,
 * the latter refuse a record or compute its derived fields. Child handlers read their parent's
 * current row, so the purchase or service order must be the current one before its items or hours
 * are inserted.
 */
#include <QSqlQuery>

#include <cmath>
#include <optional>
#include <string>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/declaracao_importacao.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/limites_da_nota.h"
#include "app/routines/natureza_da_operacao.h"
#include "app/routines/parcelas.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

namespace {

// Literals here carry accents, as in the operator messages, so they are decoded as UTF-8
// explicitly.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Reopens `triplet` on `sql` with `parameters` (name, value).
bool reabre(DataSetTriplet& triplet, const QString& sql,
            std::initializer_list<std::pair<const char*, QVariant>> parameters = {}) {
  // The dataset is closed before its query changes, and old parameters are cleared because some
  // triplets, such as OS and CentroCusto, serve several statements with different parameters.
  triplet.Cds.close();
  triplet.Qry.setSql(sql);
  triplet.Qry.params().clear();
  for (const auto& [name, value] : parameters)
    triplet.Qry.params().setValue(q(name), value);
  return triplet.reopen();
}

// Reduces a date and time to its date, so that a limit given with an hour still compares by whole
// day.
QDate dia(fiscal::DateTime value) {
  return toQDate(value);
}

// The hours between two times of day: end minus start, a day later when the end is earlier
// (22:00 to 01:00 is three hours).
fiscal::DateTime tempoGasto(fiscal::DateTime inicio, fiscal::DateTime fim) {
  // Works in whole milliseconds, so the fractions of a day in which times are held cannot leave a
  // tiny negative difference that would be taken for a passage through midnight.
  const auto ms = [](fiscal::DateTime value) {
    return std::llround(value.timePart().dayNumber() * fiscal::DateTime::kMillisecondsPerDay);
  };
  auto diferenca = ms(fim) - ms(inicio);
  // From 22:00 to 01:00 the difference is 3,600,000 - 79,200,000 = -75,600,000; adding 86,400,000
  // gives 10,800,000, which is three hours or 0.125 of a day. Equal times give zero, not a full
  // day, and a span of 24 hours or more cannot be expressed.
  if (diferenca < 0) diferenca += static_cast<long long>(fiscal::DateTime::kMillisecondsPerDay);
  return fiscal::DateTime::fromDayNumber(static_cast<double>(diferenca) /
                                         fiscal::DateTime::kMillisecondsPerDay);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Queries

bool TDmTorvane::Dados_Agenda(int fIDFunc, fiscal::DateTime fDatai, fiscal::DateTime fDataf,
                              const QString& fConcluido) {
  QString sql = q("select * from agenda where agenda.data between :pDatai and :pDataf");
  // Zero or a negative fIDFunc means no employee filter. The same test guards the parameter below,
  // so the two must change together.
  if (fIDFunc > 0) sql += q(" and agenda.IDFunc = :pIDFunc");
  sql += q(" and agenda.concluido = :pConcluido");
  Agenda.Cds.close();
  Agenda.Qry.setSql(sql);
  Agenda.Qry.params().clear();
  Agenda.Qry.params().setDate(QStringLiteral("pDatai"), fDatai);
  Agenda.Qry.params().setDate(QStringLiteral("pDataf"), fDataf);
  if (fIDFunc > 0) Agenda.Qry.params().setValue(QStringLiteral("pIDFunc"), fIDFunc);
  // Only the first letter counts, in upper case, so "n" or "Nao" finds the "N" that a new agenda
  // record receives.
  Agenda.Qry.params().setValue(QStringLiteral("pConcluido"), fConcluido.left(1).toUpper());
  return Agenda.reopen();
}

bool TDmTorvane::Dados_Banco() {
  return reabre(Bancos, q("select * from bancos"));
}

bool TDmTorvane::Dados_Bandeiras() {
  return reabre(Bandeiras, q("select * from bandeiras_tef"));
}

bool TDmTorvane::Dados_FormaPagto() {
  return reabre(FormaPag, q("select * from forma_pagto order by forma_pagto.descricao"));
}

bool TDmTorvane::Dados_TabelaComissao(int fIDProduto) {
  return reabre(TabelaComissao,
                q("select * from tabela_comissao where tabela_comissao.idproduto = :pIDProd"),
                {{"pIDProd", fIDProduto}});
}

bool TDmTorvane::Dados_Compras(int fID) {
  return reabre(Compras, q("select * from compras where compras.id = :pID"), {{"pID", fID}});
}

bool TDmTorvane::Dados_ComprasItens(int fID) {
  return reabre(ComprasItens, q("select * from compras_itens where compras_itens.idcompra = :pID"),
                {{"pID", fID}});
}

bool TDmTorvane::Dados_OS(fiscal::DateTime pDatai, fiscal::DateTime pDataf, int pStatus) {
  QString sql =
      q("select * from ord_servico os where os.data_os >= :pDatai and os.data_os <= :pDataf");
  // Statuses 0 to 5 filter the orders; 6 or more brings all of them within the period, both end
  // days included.
  if (pStatus < 6) sql += q(" and os.status = :pStatus");
  return reabre(OS, sql, {{"pDatai", dia(pDatai)}, {"pDataf", dia(pDataf)}, {"pStatus", pStatus}});
}

bool TDmTorvane::Dados_OS(int pID) {
  return reabre(OS, q("select * from ord_servico where ord_servico.id = :pID"), {{"pID", pID}});
}

bool TDmTorvane::Dados_OSHoras(int pID) {
  return reabre(OSHoras,
                q("select * from os_horas where os_horas.id_os = :pID order by os_horas.id"),
                {{"pID", pID}});
}

bool TDmTorvane::Dados_CentroCusto() {
  return reabre(CentroCusto, q("select * from centrocusto c"));
}

// Shares its dataset with the overload that loads the whole table, so after this call the full
// list is gone until that one runs again.
bool TDmTorvane::Dados_CentroCusto(int pID) {
  return reabre(CentroCusto, q("select * from centrocusto c where c.id = :pID"), {{"pID", pID}});
}

bool TDmTorvane::Dados_PlanoConta() {
  return reabre(PlanoConta, q("select * from planoconta p"));
}

bool TDmTorvane::Dados_PlanoConta(int pID) {
  return reabre(PlanoConta, q("select * from planoconta p where p.id = :pID"), {{"pID", pID}});
}

// Reads the same table as Dados_PlanoConta but into a dataset of its own, so the master accounts
// can stay open while PlanoConta is reloaded.
bool TDmTorvane::Dados_PNMaster() {
  return reabre(PNMaster,
                q("select * from planoconta p where p.tipo_conta = 'M' and p.ativo = 'T'"));
}

bool TDmTorvane::Dados_CNAE(const QString& subclasse) {
  return reabre(CNAE, q("select * from cnae where cnae.subclasse = :pCNAE"),
                {{"pCNAE", subclasse}});
}

bool TDmTorvane::Dados_CFOP() {
  return reabre(CFOP, q("select * from cfop order by cfop.cfcod"));
}

bool TDmTorvane::Dados_CST() {
  return reabre(CST, q("select * from cst order by cst.codigo"));
}

bool TDmTorvane::Dados_CSOSN() {
  return reabre(CSOSN, q("select * from CSOSN"));
}

int TDmTorvane::RetornaUltimaVenda() {
  QSqlQuery query = db_.execute(q("select max(p.id) as id from pedido p"));
  // On an empty table max still returns one row, holding null, which toInt turns into 0; callers
  // therefore get 0 when there is no order.
  return query.next() ? query.value(0).toInt() : 0;
}

TCSTCFOPCompra TDmTorvane::RetornaCSTCFOPItemCompra(const QString& UF, int IDProd) {
  QSqlQuery query = db_.execute(q("select a.cst, a.cfop, a.aliquota, a.reducao_base "
                                  "from produto_aliquota a where a.uf = :pUF "
                                  "and a.idproduto = :pIDProd"),
                                {UF, IDProd});
  // Without a row for this state and product the result is a default-constructed one, not an
  // error. Otherwise only the first row is used.
  if (!query.next()) return {};
  // Columns are read by position, so this order must follow the select list. The two codes are
  // trimmed so that padding does not get in the way of comparisons.
  return TCSTCFOPCompra{query.value(0).toString().trimmed(), query.value(1).toString().trimmed(),
                        query.value(2).toDouble(), query.value(3).toDouble()};
}

bool TDmTorvane::VerificaExisteNFeChave(const QString& ChaveNFe) {
  return db_.execute(q("select x.nota from compras x where x.chave_nfe = :pChave"), {ChaveNFe})
      .next();
}

bool TDmTorvane::VerificaCamposCompra() {
  // Checks the current row of CdsCompras, so the purchase must be open and positioned before the
  // call.
  const auto field = [&](const char* name) -> Field& { return CdsCompras.fieldByName(q(name)); };
  const auto filled = [&](const char* name) {
    return !field(name).isNull() && field(name).asInteger() != 0;
  };
  // TIPODOC is tested apart because 0 is a valid choice there, while a 0 in the other three counts
  // as not filled. A purchase with supplier 12, classification 3, payment form 1 and TIPODOC 0
  // passes; with supplier 0 it is refused.
  if (filled("IDFORNECEDOR") && filled("ID_CLASSIFICACAO") && filled("ID_FORMAPAG") &&
      !field("TIPODOC").isNull() && field("TIPODOC").asInteger() >= 0) {
    return true;
  }
  // No path returns false: a caller gets true, or the refusal raised here.
  RecusaRegistro(dialogs_, q("Os campos indicados com * são de preenchimento obrigatórios."));
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TDmTorvane::bindRegistros() {
  // Turns a member function into the callback a dataset expects. The lambda keeps this module's
  // address and its own copy of the handler pointer, so the module must stay in place for as long
  // as the datasets can fire the events.
  const auto bind = [this](void (TDmTorvane::*handler)(ClientDataSet&)) {
    return [this, handler](ClientDataSet& dataSet) { (this->*handler)(dataSet); };
  };
  CdsAgenda.onNewRecord = bind(&TDmTorvane::CdsAgendaNewRecord);
  CdsBancos.onNewRecord = bind(&TDmTorvane::CdsBancosNewRecord);
  CdsPedidoClass.onNewRecord = bind(&TDmTorvane::CdsPedidoClassNewRecord);
  CdsPedidoClass.beforePost = bind(&TDmTorvane::CdsPedidoClassBeforePost);
  CdsFormaPag.onNewRecord = bind(&TDmTorvane::CdsFormaPagNewRecord);
  CdsFormaPag.beforePost = bind(&TDmTorvane::CdsFormaPagBeforePost);
  CdsTabelaComissao.onNewRecord = bind(&TDmTorvane::CdsTabelaComissaoNewRecord);
  CdsCompras.onNewRecord = bind(&TDmTorvane::CdsComprasNewRecord);
  CdsComprasItens.onNewRecord = bind(&TDmTorvane::CdsComprasItensNewRecord);
  CdsComprasItens.beforePost = bind(&TDmTorvane::CdsComprasItensBeforePost);
  CdsOS.onNewRecord = bind(&TDmTorvane::CdsOSNewRecord);
  CdsOS.beforePost = bind(&TDmTorvane::CdsOSBeforePost);
  CdsOSHoras.onNewRecord = bind(&TDmTorvane::CdsOSHorasNewRecord);
  CdsOSHoras.beforePost = bind(&TDmTorvane::CdsOSHorasBeforePost);
  CdsCentroCusto.onNewRecord = bind(&TDmTorvane::CdsCentroCustoNewRecord);
  CdsPlanoConta.onNewRecord = bind(&TDmTorvane::CdsPlanoContaNewRecord);
  CdsPDV.onNewRecord = bind(&TDmTorvane::CdsPDVNewRecord);
}

void TDmTorvane::CdsAgendaNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("AGENDA"), &db_));
  // An entry left with employee 0 shows up only when Dados_Agenda is called without an employee,
  // since its filter asks for an ID above zero.
  dataSet.fieldByName(q("IDFUNC")).setAsInteger(0);
  dataSet.fieldByName(q("DATA")).setAsDateTime(DataAtual(clock_));
  dataSet.fieldByName(q("HORA")).setAsDateTime(HoraAtual(clock_));
  dataSet.fieldByName(q("CONCLUIDO")).setAsString(q("N"));
}

void TDmTorvane::CdsBancosNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("BANCOS"), &db_));
}

// A new classification never takes a code orders or purchases already carry (an earlier version
// let one be typed without its classification): those would take its rules.
void TDmTorvane::CdsPedidoClassNewRecord(ClientDataSet& dataSet) {
  int id = ProximoID(q("CLASSIFICACAO"), &db_);
  // Draws numbers until one is unused in both tables. rdb$database is Firebird's one-row table, so
  // the query gives a single row when the code is taken and none when it is free, and next() is
  // the whole answer. The id is passed twice, once for each placeholder.
  while (db_.execute(q("select 1 from rdb$database where exists (select 1 from pedido where "
                       "id_classificacao = :pPedido) or exists (select 1 from compras where "
                       "id_classificacao = :pCompra)"),
                     {id, id})
             .next()) {
    id = ProximoID(q("CLASSIFICACAO"), &db_);
  }
  dataSet.fieldByName(q("ID")).setAsInteger(id);
  dataSet.fieldByName(q("TIPO_MOVIMENTO")).setAsInteger(0);
  // Each box of the screen starts unticked, and an unticked box is a "no" kept as such.
  for (const char* marca :
       {"GERAR_MOVIMENTO", "BAIXAR_ESTOQUE", "DEVOLUCAO", "APROPRIAR_ICMS_AP", "EXIBE_LISTA"})
    dataSet.fieldByName(q(marca)).setAsString(q("N"));
}

void TDmTorvane::CdsPedidoClassBeforePost(ClientDataSet& dataSet) {
  // An empty optional means that NATOP is accepted; otherwise it holds the text shown in the
  // refusal, which stops the post.
  if (const std::optional<QString> recusa =
          recusaDaNatureza(dataSet.fieldByName(q("NATOP")).asString()))
    RecusaRegistro(dialogs_, *recusa);
}

void TDmTorvane::CdsFormaPagNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("FORMA_PAGTO"), &db_));
  dataSet.fieldByName(q("ATIVO")).setAsString(q("T"));
}

void TDmTorvane::CdsFormaPagBeforePost(ClientDataSet& dataSet) {
  const auto campo = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  // The terms matter only to a payment form that generates accounts. Anything other than "S" here,
  // an empty field included, is posted without the check.
  if (campo("GERAR_CONTA").asString().trimmed() != QLatin1String("S")) return;
  const std::optional<QString> recusa =
      RecusaDosPrazos({campo("ID").asInteger(), campo("DESCRICAO").asString().trimmed(),
                       campo("QUANT_PAGTOS").asInteger(), campo("FORMA_PAGTO").asString()});
  if (recusa) RecusaRegistro(dialogs_, *recusa);
}

void TDmTorvane::CdsTabelaComissaoNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("TABELA_COMISSAO"), &db_));
  // The commission row belongs to the product on which the products dataset stands at the moment
  // of insertion; with no such dataset, produtoCorrente throws.
  dataSet.fieldByName(q("IDPRODUTO"))
      .setAsInteger(produtoCorrente().fieldByName(q("ID")).asInteger());
}

void TDmTorvane::CdsComprasNewRecord(ClientDataSet& dataSet) {
  // Tested before anything else, so a purchase refused for a closed month has neither drawn an ID
  // nor received any value.
  if (MesFechado(DataAtual(clock_))) {
    RecusaRegistro(dialogs_, q("Não é permitido movimentação de pedidos para o mes fechado!!!"));
  }
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(q("COMPRAS"), &db_));
  field("IDEMPRESA").setAsInteger(gIDEmpresa);
  field("DATA_COMPRA").setAsDateTime(DataAtual(clock_));
  field("HORA_COMPRA").setAsDateTime(HoraAtual(clock_));
  // Zero instead of null, because in SQL a sum of columns with one null among them is itself null.
  for (const char* name : {"VALOR", "DESCONTO", "ACRESCIMO", "OUTRAS_DESPESAS", "VALOR_TOTAL"})
    field(name).setAsFloat(0);
  field("CONFIRMADA").setAsString(q("N"));
  field("CANCELADO").setAsString(q("N"));
  // These defaults cover two of the fields VerificaCamposCompra demands, provided they are
  // configured with non-zero IDs; the supplier and TIPODOC are still to be filled in.
  field("ID_CLASSIFICACAO").setAsInteger(sIDClassCompra);
  field("ID_FORMAPAG").setAsInteger(sIDFPCompra);
}

void TDmTorvane::CdsComprasItensNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(q("COMPRAS_ITENS"), &db_));
  // The link comes from the row CdsCompras stands on, whose ID was already set when that purchase
  // was inserted, even if it has not been posted yet.
  field("IDCOMPRA").setAsInteger(CdsCompras.fieldByName(q("ID")).asInteger());
  for (const char* name : {"VALOR",        "DESCONTO",     "ACRESCIMO",     "VALOR_TOTAL",
                           "ALIQ_ICMS",    "BASE_ICMS",    "VALOR_ICMS",    "REDUCAO_BASE",
                           "ALIQ_ICMS_ST", "BASE_ICMS_ST", "VALOR_ICMS_ST", "VALOR_PIS",
                           "VALOR_COFINS", "VALOR_IPI",    "ALIQ_IPI",      "BASE_IPI",
                           "BASE_PIS",     "BASE_COFINS",  "ALIQ_PIS",      "ALIQ_COFINS",
                           "MVA"}) {
    field(name).setAsFloat(0);
  }
  field("CANCELADO").setAsString(q("N"));
}

// The sale price suggested from the purchase price, margin, expenses and Simples rate of the
// current product, confirmed by the operator; then the product's prices and the supplier's last
// purchase follow the item. All arithmetic on decimal values.
void TDmTorvane::CdsComprasItensBeforePost(ClientDataSet& dataSet) {
  // Checked first, since without the confirmation dialog there is no sale price to record; the
  // exception leaves the product, the supplier and the item as they were.
  if (atualizaPreco_ == nullptr) {
    throw EDatabaseError(q("Confirmação do preço de venda não disponível"));
  }
  ClientDataSet& produto = produtoCorrente();
  const auto p = [&](const char* name) -> Field& { return produto.fieldByName(q(name)); };
  const fiscal::Money compra = p("PRECO_COMPRA").asMoney();
  const double margem = p("MARGEM_LUCRO").asFloat();
  const double despesas =
      p("FRETE").asFloat() + p("OUTRAS_DESP").asFloat() + p("CUSTO_OPER").asFloat();
  const double simples = p("ALIQ_SSIMPLES").asFloat();
  // The three expenses are percentages added together and applied as one factor: 4, 3 and 3 make
  // 10, and so 1.10.
  const double fatorDespesas = despesas / 100 + 1;

  // With a purchase price of 100, a margin of 30, expenses of 10 and a Simples rate of 5, the
  // margin is 30.00, the tax is 130 x 1.10 x 0.05 = 7.15 and the suggestion is 143 + 7.15 =
  // 150.15. Cents are rounded explicitly on the final sum.
  const fiscal::Money valorMargem = compra.times(margem / 100);
  const fiscal::Money imposto = (valorMargem + compra).times(fatorDespesas).times(simples / 100);
  const fiscal::Money sugerido = ((valorMargem + compra).times(fatorDespesas) + imposto).rounded(2);

  const auto texto = [](const QString& mask, fiscal::Money value) {
    return formatFloatMask(mask, value.toDouble());
  };
  AtualizacaoPreco dados;
  dados.precoCompra = texto(q("#,##0.00"), compra);
  dados.precoAntigo = texto(q("#,##0.00"), p("PRECO_VENDA").asMoney());
  // The margin shown is the amount in money, 30.00 in the example above, not the percentage kept
  // in MARGEM_LUCRO.
  dados.margem = texto(q("#,##0.00"), valorMargem);
  dados.descricao =
      q("Código do Produto: ") + p("ID").asString() + u'\r' + p("DESCRICAO").asString();
  // This mask has no thousands separator, unlike the display values above: 1234.5 goes out as a
  // plain number with two decimals.
  dados.precoNovo = texto(q("0.00"), sugerido);
  dados.ean13 = p("EAN13").asString();
  const QString resposta = atualizaPreco_->precoUtilizado(dados);
  // The answer is read as the price box reads it (the dialog takes no other).
  QString recusa;
  const std::optional<double> lido = LeValorDigitado(resposta, kLimitePrecoDeVenda, recusa);
  // An answer that cannot be read, or that the limit refuses, ends the post here with the reason
  // filled in by LeValorDigitado, before any price has been updated.
  if (!lido) throw fiscal::EConvertError(recusa.toStdString());
  const fiscal::Money precoVenda = fiscal::Money::fromDouble(*lido);

  const int idProduto = p("ID").asInteger();
  const fiscal::Money valorItem = dataSet.fieldByName(q("VALOR")).asMoney();
  // The second argument selects the price: 1 goes with the confirmed sale price, 0 with the value
  // of the item. The supplier's last purchase takes that same item value, with the supplier and
  // issue date of the current CdsCompras row.
  AtualizaPrecoProduto(idProduto, 1, precoVenda);
  AtualizaPrecoProduto(idProduto, 0, valorItem);
  AtualizaCompraFornecedor(idProduto, CdsCompras.fieldByName(q("IDFORNECEDOR")).asInteger(),
                           CdsCompras.fieldByName(q("DATA_EMISSAO")).asDateTime(), valorItem);

  // An import's item takes its declaration from its note's stored XML; without one the start
  // reads it once the XML is stored.
  Field& declaracao = dataSet.fieldByName(q("NUMERO_DI"));
  // A number already present is kept. The lookup uses the access key of the purchase and the
  // product ID as text, and when it finds nothing the field stays null.
  if (declaracao.isNull() && itemDeImportacao(dataSet.fieldByName(q("CFOP")).asString())) {
    if (const std::optional<std::string> numero =
            declaracaoGuardada(db_, CdsCompras.fieldByName(q("CHAVE_NFE")).asString(),
                               std::to_string(dataSet.fieldByName(q("IDPRODUTO")).asInteger())))
      declaracao.setAsString(QString::fromStdString(*numero));
  }
}

void TDmTorvane::CdsOSNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(q("ORD_SERVICO"), &db_));
  field("IDEMPRESA").setAsInteger(gIDEmpresa);
  field("DATA_OS").setAsDateTime(DataAtual(clock_));
  field("HORA_OS").setAsDateTime(HoraAtual(clock_));
  for (const char* name : {"VALOR_COBRADO", "DESCONTO", "ACRESCIMO", "OUTROS", "VALOR_PAGO"})
    field(name).setAsFloat(0);
  field("STATUS").setAsInteger(0);
}

void TDmTorvane::CdsOSBeforePost(ClientDataSet& dataSet) {
  const int id = dataSet.fieldByName(q("ID")).asInteger();
  // The total is taken from HorasOS only when the order is posted with status 5; in other statuses
  // TEMPO_GASTO is left as it is. The result is read as a day number, so 0.5 stands for twelve
  // hours.
  if (dataSet.fieldByName(q("STATUS")).asInteger() == 5) {
    dataSet.fieldByName(q("TEMPO_GASTO"))
        .setAsDateTime(fiscal::DateTime::fromDayNumber(HorasOS(id)));
  }
  // The text of services done is rebuilt only while hours are loaded. With the hours dataset
  // closed or empty, REALIZADO keeps what it has instead of being overwritten.
  if (CdsOSHoras.active() && !CdsOSHoras.isEmpty()) {
    dataSet.fieldByName(q("REALIZADO")).setAsString(ServicosRealizadosOS(id));
  }
}

void TDmTorvane::CdsOSHorasNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("OS_HORAS"), &db_));
  // CdsOS must stand on the order being worked on, as its current ID is what ties the hours to it.
  dataSet.fieldByName(q("ID_OS")).setAsInteger(CdsOS.fieldByName(q("ID")).asInteger());
  dataSet.fieldByName(q("DATA_OS")).setAsDateTime(DataAtual(clock_));
  dataSet.fieldByName(q("DATA_TRAB")).setAsDateTime(DataAtual(clock_));
}

void TDmTorvane::CdsOSHorasBeforePost(ClientDataSet& dataSet) {
  // Recomputed at each post, so a correction to either time is followed and a value typed into
  // TEMPO_GASTO is replaced. From 08:30 to 12:00 it stores three and a half hours.
  dataSet.fieldByName(q("TEMPO_GASTO"))
      .setAsDateTime(tempoGasto(dataSet.fieldByName(q("HORA_INICIO")).asDateTime(),
                                dataSet.fieldByName(q("HORA_FIM")).asDateTime()));
}

void TDmTorvane::CdsCentroCustoNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("CENTROCUSTO"), &db_));
  dataSet.fieldByName(q("ATIVO")).setAsString(q("T"));
}

void TDmTorvane::CdsPlanoContaNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("PLANOCONTA"), &db_));
  // Dados_PNMaster lists accounts with ATIVO "T" only, so a new account of type "M" appears there
  // without a separate activation.
  dataSet.fieldByName(q("ATIVO")).setAsString(q("T"));
}

// Gives the products dataset itself, not a copy, so callers read whichever row it stands on at
// that moment. Throwing here spares each handler its own null test.
ClientDataSet& TDmTorvane::produtoCorrente() {
  if (produtos_ == nullptr) throw EDatabaseError(q("Cadastro de produtos não disponível"));
  return *produtos_;
}

}  // namespace app
