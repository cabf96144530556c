#include <QDate>
#include <QSqlQuery>

#include <map>
#include <optional>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/devolucao.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/limites_da_nota.h"
#include "app/routines/pis_cofins_do_item.h"
#include "app/routines/record_digest.h"
#include "app/routines/regime_da_empresa.h"
#include "app/routines/situacao_do_icms.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/numbers/rateio.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

const QString kValoresNegativos = QStringLiteral("Não é permitido valores negativos!!!");

const QString kSqlPedido = QStringLiteral("select * from pedido where pedido.id = :pID");
// In the order of their item numbers, which are the printer's: a coupon sells them in this
// order and cancels an item by its number. Rows are stored wherever the table has room, not in
// the order they were written.
const QString kSqlPedidoItens = QStringLiteral(
    "select pedido_itens.*,pedido.coo,pedido.ccf from pedido_itens "
    "inner join pedido on pedido.id = pedido_itens.idpedido "
    "where pedido_itens.idpedido = :pID order by pedido_itens.num_item, pedido_itens.id");

fiscal::Money money(double value) {
  return fiscal::Money::fromDouble(value);
}
fiscal::Money money(const Field& field) {
  return money(field.asFloat());
}

// Item tax values are cut, not rounded, at two decimals.
double t(double value) {
  return TruncaDecimais(value, 2).toDouble();
}

QString zeros(int value, int width) {
  return QString::fromStdString(ZerosEsquerda(std::to_string(value), width));
}

// The product's tax data the item rules read.
struct Produto {
  double precoCompra = 0, margemLucro = 0, reducaoBase = 0, mva = 0, aliquotaPis = 0,
         aliquotaCofins = 0, aliquotaIpi = 0, aliquotaIcms = 0;
  QString cstPis, cstCofins, cstInterno, csosnInterno, cfopInterno;
};

// The product's tax row for one state.
struct Aliquota {
  QString cst, csosn, cfop, pfcpEmbutido;
  double aliquota = 0, reducaoBase = 0, impostoPfcp = 0, aliquotaSt = 0, reducaoBaseSt = 0,
         diferimento = 0;
  std::optional<double> mva;  // empty: the product's
  double mvaAjustada = 0;
  QString motivoDesoneracao, beneficio;
};

std::optional<Produto> leProduto(const Database& db, int id) {
  QSqlQuery query = db.execute(q("select * from produtos where produtos.id = :pID"), {id});
  if (!query.next()) return std::nullopt;
  const auto f = [&](const char* name) { return query.value(q(name)).toDouble(); };
  const auto s = [&](const char* name) { return query.value(q(name)).toString().trimmed(); };
  return Produto{f("PRECO_COMPRA"), f("MARGEM_LUCRO"),    f("REDUCAO_BASE"), f("MVA"),
                 f("ALIQUOTA_PIS"), f("ALIQUOTA_COFINS"), f("ALIQUOTA_IPI"), f("ALIQUOTA_ICMS"),
                 s("CST_PIS"),      s("CST_COFINS"),      s("CST_INTERNO"),  s("CSOSN_INTERNO"),
                 s("CFOP_INTERNO")};
}

// Whether an item's stored situation and CFOP (empty ones included), the codes "Alterar CFOP"
// gives, are ones the item rule gives from its row's, by calculaImpostosDoItem's own rules.
bool codigosDaLinha(const QString& cst, const QString& cfop, const QString& cstDaLinha,
                    const QString& cfopDaLinha, double reducaoBase) {
  const QString cstSemSt = (cstDaLinha.size() == 3 ? cstDaLinha.left(1) : QString()) +
                           situacaoSemSt(cstSemOrigem(cstDaLinha), reducaoBase);
  const bool cstDela = cst.isEmpty() || cst == cstDaLinha || cst == cstSemSt;
  bool cfopDela = cfop.isEmpty() || cfop == cfopDaLinha;
  for (const bool naoContribuinte : {false, true})
    for (const bool st : {false, true})
      cfopDela = cfopDela || cfop == cfopPeloComprador(cfopDaLinha, naoContribuinte, st);
  return cstDela && cfopDela;
}

std::optional<Aliquota> leAliquota(const Database& db, int idProduto, const QString& uf) {
  QString sql = q("select * from produto_aliquota where produto_aliquota.idproduto = :pID");
  std::vector<QVariant> parameters{idProduto};
  if (!uf.isEmpty()) {
    sql += q(" and produto_aliquota.uf = :pUF");
    parameters.emplace_back(uf);
  }
  QSqlQuery query = db.execute(sql, parameters);
  if (!query.next()) return std::nullopt;
  const auto f = [&](const char* name) { return query.value(q(name)).toDouble(); };
  const auto s = [&](const char* name) { return query.value(q(name)).toString().trimmed(); };
  return Aliquota{s("CST"),
                  s("CSOSN"),
                  s("CFOP"),
                  s("PFCP_EMBUTIDO"),
                  f("ALIQUOTA"),
                  f("REDUCAO_BASE"),
                  f("IMPOSTO_PFCP"),
                  f("ALIQUOTA_ST"),
                  f("REDUCAO_BASE_ST"),
                  f("PERC_DIFERIMENTO"),
                  query.value(q("MVA")).isNull() ? std::nullopt : std::optional(f("MVA")),
                  f("MVA_AJUSTADA"),
                  s("MOT_DES_ICMS"),
                  s("CBENEF")};
}

// What an item's taxes need of the company: the note's regime, its state and the Simples
// Nacional credit rate of the month of `agora` (none when the rate registered is another
// month's).
struct EmpresaDoItem {
  int crtDaNota = 3;
  QString uf;
  double aliquotaCreditoSn = 0;
};

EmpresaDoItem leEmpresaDoItem(const Database& db, int id, fiscal::DateTime agora) {
  QSqlQuery query = db.execute(
      q("select e.crt, e.uf, e.aliq_credito_sn, e.mes_credito_sn from empresa e where e.id = ?"),
      {id});
  EmpresaDoItem empresa;
  if (!query.next()) return empresa;
  empresa.crtDaNota = std::stoi(fiscal::CRTToStr(regimeDaNota(query.value(0).toString())));
  empresa.uf = query.value(1).toString().trimmed();
  const QDate mes = query.value(3).toDate();
  const fiscal::DateTimeParts hoje = agora.parts();
  if (mes.isValid() && mes.year() == hoje.year && mes.month() == static_cast<int>(hoje.month))
    empresa.aliquotaCreditoSn = query.value(2).toDouble();
  return empresa;
}

void gravaEmTexto(Field& field, fiscal::Money amount) {
  if (amount.isZero()) {
    field.clear();
  } else {
    field.setAsString(textoDoValor(amount));
  }
}

void gravaPisCofins(ClientDataSet& item, const PisCofinsDoItem& r) {
  const auto field = [&](const char* name) -> Field& { return item.fieldByName(q(name)); };
  field("CST_PIS").setAsString(r.cstPis);
  field("BASE_PIS").setAsFloat(r.base);
  field("ALIQ_PIS").setAsFloat(r.aliquotaPis);
  field("VALOR_PIS").setAsFloat(r.valorPis);
  field("CST_COFINS").setAsString(r.cstCofins);
  field("BASE_COFINS").setAsFloat(r.base);
  field("ALIQ_COFINS").setAsFloat(r.aliquotaCofins);
  field("VALOR_COFINS").setAsFloat(r.valorCofins);
}

}  // namespace

bool TDmTorvane::Dados_Pedido(int fID) {
  // By PK_PEDIDO.
  Pedidos.Cds.close();
  Pedidos.Qry.setSql(kSqlPedido);
  Pedidos.Qry.params().clear();
  Pedidos.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Pedidos.reopen();
}

bool TDmTorvane::Dados_Pedido(int pCOO, const QString& pNumSerie) {
  Pedidos.Cds.close();
  Pedidos.Qry.setSql(
      q("select * from pedido where pedido.coo = :pCOO "
        "and pedido.numserieecf = :pNumSerie"));
  Pedidos.Qry.params().clear();
  Pedidos.Qry.params().setValue(QStringLiteral("pCOO"), pCOO);
  Pedidos.Qry.params().setValue(QStringLiteral("pNumSerie"), pNumSerie);
  return Pedidos.reopen();
}

namespace {

// The conditions of the period forms of Dados_Pedido and Dados_PedidoItens on `pedido`, their
// parameters bound: delivered from the first day to the whole last day (times of day count).
QString condicoesPeriodo(Params& params, fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                         const QString& pCaixa, int pTipo, bool ApenasConfirmados) {
  QString sql = q(" pedido.data_entrega >= :pDatai and pedido.data_entrega < :pDiaSeguinte");
  params.clear();
  params.setDate(QStringLiteral("pDatai"), pDatai.datePart());
  params.setDate(QStringLiteral("pDiaSeguinte"), pDataf.datePart().plusDays(1));
  if (pTipo == 0) {
    if (ApenasConfirmados) sql += q(" and pedido.confirmada = 'S'");
    sql += q(" and pedido.coo > 0 and pedido.modelo <> '65'");
  }
  if (!pCaixa.isEmpty()) {
    sql += q(" and pedido.caixa = :pCaixa");
    params.setValue(QStringLiteral("pCaixa"), pCaixa);
  }
  return sql;
}

}  // namespace

bool TDmTorvane::Dados_Pedido(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                              const QString& pCaixa, int pTipo, bool ApenasConfirmados) {
  Pedidos.Cds.close();
  const QString condicoes =
      condicoesPeriodo(Pedidos.Qry.params(), pDatai, pDataf, pCaixa, pTipo, ApenasConfirmados);
  Pedidos.Qry.setSql(q("select * from pedido where") + condicoes +
                     q(" order by pedido.pedido_num, pedido.id"));
  return Pedidos.reopen();
}

bool TDmTorvane::Dados_PedidoItens(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                   const QString& pCaixa, int pTipo, bool ApenasConfirmados) {
  PedidoItens.Cds.close();
  const QString condicoes =
      condicoesPeriodo(PedidoItens.Qry.params(), pDatai, pDataf, pCaixa, pTipo, ApenasConfirmados);
  PedidoItens.Qry.setSql(q("select pedido_itens.*, pedido.coo, pedido.ccf "
                           "from pedido inner join pedido_itens "
                           "on pedido.id = pedido_itens.idpedido where") +
                         condicoes +
                         q(" order by pedido.pedido_num, pedido.id, pedido_itens.num_item, "
                           "pedido_itens.id"));
  return PedidoItens.reopen();
}

bool TDmTorvane::Dados_PedidoItens(int fID) {
  PedidoItens.Cds.close();
  PedidoItens.Qry.setSql(kSqlPedidoItens);
  PedidoItens.Qry.params().clear();
  PedidoItens.Qry.params().setValue(QStringLiteral("pID"), fID);
  return PedidoItens.reopen();
}

bool TDmTorvane::Dados_PedidoFP(int fID, bool pOrdemConf) {
  QString sql = q("select * from pedido_formapag f where f.idpedido = :pIDPedido");
  if (pOrdemConf) {
    sql +=
        q(" and (f.tipo_documento = 1 or f.tipo_documento = 2) and f.VINCULAR = 'S' "
          "order by f.confirmado");
  } else if (PAFECF->tefKind() != 0 && PAFECF->tefKind() != 2) {
    sql += q(" order by f.tipo_documento desc");
  } else {
    sql += q(" order by f.tipo_documento");
  }
  PedidoFP.Cds.close();
  PedidoFP.Qry.setSql(sql);
  PedidoFP.Qry.params().clear();
  PedidoFP.Qry.params().setValue(QStringLiteral("pIDPedido"), fID);
  return PedidoFP.reopen();
}

bool TDmTorvane::Dados_VolumesNFe(int pID) {
  NfeVolumes.Cds.close();
  NfeVolumes.Qry.params().setValue(QStringLiteral("pID"), pID);
  return NfeVolumes.reopen();
}

bool TDmTorvane::Dados_PedidoCompItem(int fIDPed, int fIDItemPed) {
  PedidoCompItem.Cds.close();
  PedidoCompItem.Qry.params().setValue(QStringLiteral("pIDPed"), fIDPed);
  PedidoCompItem.Qry.params().setValue(QStringLiteral("pIDItem"), fIDItemPed);
  return PedidoCompItem.reopen();
}

bool TDmTorvane::Dados_PedidoClassificacao(int fTipo, int fID, bool Lista) {
  QString sql = q("select * from classificacao");
  PedidoClass.Cds.close();
  PedidoClass.Qry.params().clear();
  if (fID != 0) {
    sql += q(" where classificacao.id = :pID");
    PedidoClass.Qry.params().setValue(QStringLiteral("pID"), fID);
  } else if (fTipo >= 0) {
    // Classifications flagged for the list always come along (Lista repeats the same line).
    sql += q(" where classificacao.tipo_movimento = :pTipo or classificacao.exibe_lista = 'S'");
    PedidoClass.Qry.params().setValue(QStringLiteral("pTipo"), fTipo);
  }
  (void)Lista;
  sql += q(" order by classificacao.descricao");
  PedidoClass.Qry.setSql(sql);
  return PedidoClass.reopen();
}

bool TDmTorvane::Dados_PedidoDeAte(const QString& pDatade, const QString& pDataate,
                                   const QString& idfun, const QString& pcaixa) {
  QString sql =
      q("select * from pedido where pedido.data_pedido >= :pdata "
        "and pedido.data_pedido <= :pdatax");
  Pedidos.Cds.close();
  Pedidos.Qry.params().clear();
  Pedidos.Qry.params().setValue(QStringLiteral("pdata"), dataHoraDoTexto(pDatade));
  Pedidos.Qry.params().setValue(QStringLiteral("pdatax"), dataHoraDoTexto(pDataate));
  if (!idfun.isEmpty()) {
    bool ok = false;
    const int vendedor = idfun.trimmed().toInt(&ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(idfun));
    sql += q(" and pedido.id_vendedor = :pIDFun");
    Pedidos.Qry.params().setValue(QStringLiteral("pIDFun"), vendedor);
  }
  if (!pcaixa.isEmpty()) {
    sql += q(" and pedido.caixa = :pCaixa");
    Pedidos.Qry.params().setValue(QStringLiteral("pCaixa"), pcaixa);
  }
  sql += q(" order by pedido.pedido_num");
  Pedidos.Qry.setSql(sql);
  return Pedidos.reopen();
}

void TDmTorvane::PreencheDadosCliente(int pTipo, ClientDataSet& contatos) {
  // Contact column, order column, service-order column.
  static const struct {
    const char* contato;
    const char* pedido;
    const char* os;
  } colunas[] = {
      {"NOME", "CLIENTE", "CONTATO"},
      {"END_ENTREGA", "END_ENTREGA", "ENDERECO"},
      {"NUM_END_ENTREGA", "NUM_END_ENTREGA", "NUMERO"},
      {"COMPL_ENT", "COMPL_END_ENTREGA", "COMPLEMENTO"},
      {"BAIRRO_END_ENTREGA", "BAIRRO_END_ENTREGA", "BAIRRO"},
      {"CID_END_ENTREGA", "CID_END_ENTREGA", "CIDADE"},
      {"UF_END_ENT", "UF_END_ENTREGA", "UF"},
      {"CEP_END_ENTREGA", "CEP_END_ENTREGA", "CEP"},
      {"CNPJ_CPF", "CNPJCPF", "CNPJCPF"},
      {"INSC_RG", "INSCEST", "INSCRICAORG"},
      {"CONSUMIDOR_FINAL", "CONSUMIDOR_FINAL", nullptr},
  };
  if (pTipo != 0 && pTipo != 1) return;
  ClientDataSet& destino = pTipo == 0 ? CdsPedidos : CdsOS;
  destino.edit();
  for (const auto& coluna : colunas) {
    if (pTipo != 0 && coluna.os == nullptr) continue;
    destino.fieldByName(q(pTipo == 0 ? coluna.pedido : coluna.os))
        .setValue(contatos.fieldByName(q(coluna.contato)).value());
  }
}

bool TDmTorvane::VerificaCampos() {
  const auto field = [&](const char* name) -> Field& { return CdsPedidos.fieldByName(q(name)); };
  const auto filled = [&](const char* name) {
    return !field(name).isNull() && field(name).asInteger() != 0;
  };
  if (filled("IDCLIENTE") && filled("ID_VENDEDOR") && filled("ID_CLASSIFICACAO") &&
      !field("TIPODOC").isNull() && field("TIPODOC").asInteger() >= 0 &&
      !field("PEDIDO_NUM").asString().isEmpty() && filled("ID_FORMAPAG")) {
    return true;
  }
  RecusaRegistro(dialogs_, q("Os campos indicados com * são de preenchimento obrigatórios."));
}

bool TDmTorvane::InformaNumped() {
  QString texto;
  for (;;) {
    const std::optional<QString> answer =
        dialogs_.inputBox(q("Número do Pedido"), q("Informe o Numero do Pedido"), texto);
    if (!answer) {
      if (!CdsPedidos.fieldByName(q("PEDIDO_NUM")).asString().trimmed().isEmpty()) return false;
      dialogs_.warning(q("Será necessário informar o número do pedido para inserir dados!!!"));
      return false;
    }
    try {
      texto = QString::fromStdString(ZerosEsquerda(answer->toStdString(), 6));
      if (ExisteNumeroPedido(texto)) {
        dialogs_.warning(q("Pedido já cadastrado no aplicativo. verifique!!!"));
        continue;
      }
      // An order being appended takes the number now and is saved with its other columns.
      if (CdsPedidos.state() == TDataSetState::dsInsert) {
        CdsPedidos.fieldByName(q("PEDIDO_NUM")).setAsString(texto);
        return true;
      }
      CdsPedidos.edit();
      CdsPedidos.fieldByName(q("PEDIDO_NUM")).setAsString(texto);
      return GravaClientDataSet(CdsPedidos, dialogs_);
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception&) {
      dialogs_.messageBox(q("Erro ao informar o número do pedido"), q("Emissor de NFe"),
                          MessageIcon::error, MessageButtons::ok);
      return false;
    }
  }
}

void TDmTorvane::ApagaRegistroItem(int IDItem) {
  db_.execute(q("delete from pedido_itens i where i.id = :pID"), {IDItem});
}

void TDmTorvane::VerificaRateiaDescontoNota(int pID) {
  if (sRateioDescItens != QStringLiteral("S")) return;
  db_.execute(q("execute procedure proc_rateia_desconto_itens(:pID)"), {pID});
}

std::optional<TValoresTributarios> TDmTorvane::RetornaValoresTributarios(int pID) {
  QSqlQuery query = db_.execute(
      q("select sum(i.base_icms) as base_icms, sum(i.valor_icms) as valor_icms, "
        "sum(i.base_icms_st) as base_icms_st, sum(i.valor_icms_st) as valor_icms_st, "
        "sum(i.base_pis) as base_pis, sum(i.valor_pis) as valor_pis, "
        "sum(i.base_cofins) as base_cofins, sum(i.valor_cofins) as valor_cofins, "
        "sum(i.base_ipi) as base_ipi, sum(i.valor_ipi) as valor_ipi, "
        "sum(i.base_iss) as base_iss, sum(i.valor_iss) as valor_iss, "
        "sum(i.valor_fcp) as valor_fcp, sum(i.valor_icms_interno) as valor_icms_interno, "
        "sum(i.valor_icms_dest) as valor_icms_dest from pedido_itens i where i.idpedido = :pID"),
      {pID});
  if (!query.next()) return std::nullopt;
  const auto v = [&](int column) { return query.value(column).toDouble(); };
  return TValoresTributarios{v(0), v(1), v(2),  v(3),  v(4),  v(5),  v(6), v(7),
                             v(8), v(9), v(10), v(11), v(12), v(13), v(14)};
}

int TDmTorvane::ProximoItemPedido(int idPedido) {
  QSqlQuery query = db_.execute(q("select coalesce(max(i.num_item),0) as numero "
                                  "from pedido_itens i where i.idpedido = :pid"),
                                {idPedido});
  return (query.next() ? query.value(0).toInt() : 0) + 1;
}

int TDmTorvane::ProximoItemVolume(int idPedido) {
  QSqlQuery query = db_.execute(q("select coalesce(max(v.numitem),0) as numero "
                                  "from pedido_nfe_volumes v where v.id_pedido = :pid"),
                                {idPedido});
  return (query.next() ? query.value(0).toInt() : 0) + 1;
}

void TDmTorvane::CdsPedidosNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  if (MesFechado(DataAtual(clock_))) {
    RecusaRegistro(dialogs_, q("Não é permitido movimentação de pedidos para o mes fechado!!!"));
  }
  const int id = ProximoID(QStringLiteral("PEDIDO"), &db_);
  field("ID").setAsInteger(id);
  if (gNumPedSeq == QLatin1String("S")) {
    field("PEDIDO_NUM").setAsString(zeros(id, 10));
  } else {
    InformaNumped();
  }
  field("DATA_PEDIDO").setAsDateTime(DataAtual(clock_));
  field("HORA_PEDIDO").setAsDateTime(HoraAtual(clock_));
  field("IDEMPRESA").setAsInteger(gIDEmpresa);
  for (const char* name : {"VALOR", "VALOR_REAL", "DESCONTO", "ACRESCIMO", "OUTRAS_DESPESAS",
                           "VALOR_TOTAL", "MARGEM_VENDA"}) {
    field(name).setAsFloat(0);
  }
  const auto config = [&](const char* name) {
    const Field* source = CdsConfig.active() ? CdsConfig.findField(q(name)) : nullptr;
    return source == nullptr || source->isNull() ? QVariant() : source->value();
  };
  field("TIPODOC").setValue(config("TIPODOC_PADRAO"));
  field("IDCLIENTE").setValue(config("CLIENTE_PADRAO"));
  field("ID_VENDEDOR").setValue(config("VENDEDOR_PADRAO"));
  field("ID_CLASSIFICACAO")
      .setValue(config(gModeloDocumento == 0 ? "CLASSIFICA_PADRAO" : "CLASSIFICA_NFCE"));
  field("ID_FORMAPAG").setValue(config("FORMAPAG_PADRAO"));
  for (const char* name :
       {"CONFIRMADA", "ENTREGUE", "CANCELADO", "DAV", "ABASTECIMENTO", "DEVOLUCAO", "NOTAMANUAL"}) {
    field(name).setAsString(q("N"));
  }
  for (const char* name : {"DAV_IMPRESSO", "ID_MESA", "CER", "STATUS_ABASTEC", "COO", "CCF", "GNF"})
    field(name).setAsInteger(0);
  field("VALOR_CARGA_TRIB").setAsFloat(0);
  sNumItem = 0;
  sNumVolume = 0;
}

void TDmTorvane::CdsPedidosBeforePost(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  if (!xAtMD5) {
    const fiscal::Money zero;
    if (money(field("DESCONTO")) < zero || money(field("ACRESCIMO")) < zero ||
        money(field("VALOR")) < zero) {
      RecusaRegistro(dialogs_, kValoresNegativos);
    }
    if (!CdsPedidoClass.active()) Dados_PedidoClassificacao(1, 0, false);
    const auto classe = [&](const char* name) -> Field& {
      return CdsPedidoClass.fieldByName(q(name));
    };
    // An order whose classification is missing follows no classification's rules (not those of
    // whichever row the search left current).
    const bool found = CdsPedidoClass.locate(q("ID"), {field("ID_CLASSIFICACAO").asInteger()});
    if (found) {
      field("NATOP").setAsString(classe("NATOP").asString());
      field("MODELO").setAsString(classe("MODELO").asString());
      field("TIPO_PEDIDO").setValue(classe("TIPO").value());
      if (!classe("DEVOLUCAO").asString().isEmpty()) {
        field("DEVOLUCAO").setAsString(classe("DEVOLUCAO").asString());
      }
    } else {
      field("NATOP").setAsString(q("VENDA DE MERCADORIAS"));
    }
    const int tipo = found ? classe("TIPO").asInteger() : 0;
    const Field* clientePadrao =
        CdsConfig.active() ? CdsConfig.findField(q("CLIENTE_PADRAO")) : nullptr;
    if (tipo == 3 && clientePadrao != nullptr &&
        field("IDCLIENTE").asInteger() == clientePadrao->asInteger()) {
      RecusaRegistro(dialogs_, q("Não é permitido DAV com cliente padrão!!!"));
    }
    if (money(field("DESCONTO")) < zero || money(field("ACRESCIMO")) < zero) {
      RecusaRegistro(dialogs_, kValoresNegativos);
    }
    if (field("IDCLIENTE").isNull() || field("IDCLIENTE").asInteger() < 0) {
      RecusaRegistro(dialogs_, q("É necessário informar o cliente!!!"));
    }
    // No value the note cannot carry is stored, whoever set it: each value changed within its
    // field of the note, and the total neither negative nor above the note's. A value stored by
    // an earlier version and left alone does not stop the order's other changes.
    const auto mudou = [&](const char* name) {
      return dataSet.state() == TDataSetState::dsInsert ||
             field(name).value() != field(name).valueBeforeEdit();
    };
    for (const ValorDoPedido& valor : kValoresDoPedido) {
      if (!mudou(valor.coluna)) continue;
      if (const auto recusa = RecusaDoValor(field(valor.coluna).asFloat(), valor.limite))
        RecusaRegistro(dialogs_, *recusa);
    }
    if (mudou("VALOR_TOTAL")) {
      if (const auto recusa = RecusaDoTotal(field("VALOR_TOTAL").asFloat(), kLimiteTotalPedido))
        RecusaRegistro(dialogs_, *recusa);
    }
    SomaValoresTributarios(dataSet);
    const bool aberto =
        field("CONFIRMADA").asString() == QLatin1String("N") && field("COO").asInteger() == 0;
    if (tipo != 2) {
      if (!field("NUMPV").asString().isEmpty() && aberto) field("NUMPV").clear();
    } else if (field("NUMPV").asString().isEmpty() && aberto) {
      field("NUMPV").setAsString(zeros(ProximoID(QStringLiteral("NUMPV"), &db_), 10));
    }
    if (tipo != 3 && tipo != 4) {
      if (field("DAV").asString() == QLatin1String("S") && aberto) {
        field("DAV").setAsString(q("N"));
        field("NUMDAV").clear();
      }
    } else if (field("DAV").asString() == QLatin1String("N") && aberto) {
      field("DAV").setAsString(q("S"));
      field("NUMDAV").setAsString(zeros(ProximoID(QStringLiteral("NUMDAV"), &db_), 10));
    }
    field("SINCRONIZADO").setAsString(q("N"));
  }
  // A date the caller changed in this edit ("Alterar Data do Pedido") is kept; any other post
  // moves the order to the moment of the post.
  const Field& data = field("DATA_PEDIDO");
  const bool dataAlterada =
      dataSet.state() == TDataSetState::dsEdit && data.value() != data.valueBeforeEdit();
  if (!dataAlterada) field("DATA_PEDIDO").setAsDateTime(clock_.now());
  // The digest covers the row as it is stored, its new date included, so that the PAF-ECF
  // comparison of a fresh digest finds it unchanged.
  field("MD5REGISTRO").setAsString(QString::fromStdString(CalculaMD5Registro(dataSet)));
}

void TDmTorvane::SomaValoresTributarios(ClientDataSet& pedido) {
  const auto field = [&](const char* name) -> Field& { return pedido.fieldByName(q(name)); };
  if (const auto sums = RetornaValoresTributarios(field("ID").asInteger())) {
    field("BASE_ICMS").setAsFloat(sums->base_icms);
    field("VALOR_ICMS").setAsFloat(sums->valor_icms);
    field("BASE_ICMS_ST").setAsFloat(sums->base_icms_st);
    field("VALOR_ICMS_ST").setAsFloat(sums->valor_icms_st);
    field("BASE_PIS").setAsFloat(sums->base_pis);
    field("VALOR_PIS").setAsFloat(sums->valor_pis);
    field("BASE_COFINS").setAsFloat(sums->base_cofins);
    field("VALOR_COFINS").setAsFloat(sums->valor_cofins);
    field("BASE_IPI").setAsFloat(sums->base_ipi);
    field("VALOR_IPI").setAsFloat(sums->valor_ipi);
    field("BASE_ISS").setAsFloat(sums->base_iss);
    field("VALOR_ISS").setAsFloat(sums->valor_iss);
    field("VALOR_FCP").setAsFloat(sums->valor_fcp);
    field("VALOR_ICMS_INTERNO").setAsFloat(sums->valor_icms_int);
    field("VALOR_ICMS_DEST").setAsFloat(sums->valor_icms_dest);
  }
}

void TDmTorvane::CdsPedidoItensNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  const int pedido = CdsPedidos.fieldByName(q("ID")).asInteger();
  sNumItem = ProximoItemPedido(pedido);
  field("ID").setAsInteger(ProximoID(QStringLiteral("PEDIDO_ITENS"), &db_));
  field("IDPEDIDO").setAsInteger(pedido);
  for (const char* name : {"VALOR", "VALOR_REAL", "DESCONTO", "ACRESCIMO", "VALOR_TOTAL",
                           "VALOR_REENBOLSO", "VALOR_SUBSIDIO"}) {
    field(name).setAsFloat(0);
  }
  field("CANCELADO").setAsString(q("N"));
  field("NUM_ITEM").setAsInteger(sNumItem);
}

void TDmTorvane::CdsPedidoItensBeforePost(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  const auto pedido = [&](const char* name) -> Field& { return CdsPedidos.fieldByName(q(name)); };
  if (!xAtMD5) {
    const fiscal::Money zero;
    if (money(field("DESCONTO")) < zero || money(field("ACRESCIMO")) < zero ||
        money(field("VALOR")) <= zero || money(field("QUANTIDADE")) <= zero) {
      RecusaRegistro(dialogs_, kValoresNegativos);
    }
    const int idProduto = field("IDPRODUTO").asInteger();
    const double quantidade = field("QUANTIDADE").asFloat();
    if (gEstoqueNegativo == QLatin1String("N") && !xSolucaoPendentes &&
        !EstoqueSuficiente(idProduto, quantidade)) {
      RecusaRegistro(dialogs_, q("O produto não pode fica com estoque negativo. Verifique!!!"));
    }
    if (idProduto == 0) RecusaRegistro(dialogs_, q("É necessário selecionar o produto!!!"));
    if (money(quantidade) == zero || money(field("VALOR")) == zero) {
      RecusaRegistro(dialogs_, q("É necessário informar a quantidade e o preco do produto!!!"));
    }
    if (const std::optional<QString> recusa = GravaImpostosDoItem(dataSet)) {
      RecusaRegistro(dialogs_, *recusa);
    }
    const Produto p = leProduto(db_, idProduto).value_or(Produto{});
    const double valor = money(field("VALOR")).toDouble();
    if (gPermitirValorNegativo == QLatin1String("N") && money(p.precoCompra) > money(valor)) {
      dialogs_.warning(q("O Preco de Venda não pode ser menor que preço de compra!!!"));
    }
    if (money(field("VALOR_REAL")) != money(valor)) {
      field("MARGEM").setAsFloat(t((valor - p.precoCompra) / valor * 100));
    } else {
      field("MARGEM").setAsFloat(t(p.margemLucro));
    }
    const double desconto = field("DESCONTO").asFloat();
    const double acrescimo = field("ACRESCIMO").asFloat();
    field("VALOR_TOTAL").setAsFloat(valor * quantidade - desconto + acrescimo);
    // Within the note's fields (the point of sale keeps its own decimals: only the range).
    const std::pair<const char*, const LimiteDaNota*> limites[] = {
        {"QUANTIDADE", &kLimiteQuantidade},
        {"VALOR", &kLimiteValorUnitario},
        {"DESCONTO", &kLimiteDescontoDoItem},
        {"VALOR_TOTAL", &kLimiteTotalDoItem}};
    for (const auto& [coluna, limite] : limites) {
      if (const auto recusa = RecusaDoTotal(field(coluna).asFloat(), *limite))
        RecusaRegistro(dialogs_, *recusa);
    }
    for (const char* name : {"COO", "CCF", "GNF", "NUMSERIEECF"})
      field(name).setValue(pedido(name).value());
  }
  field("MD5REGISTRO").setAsString(QString::fromStdString(CalculaMD5Registro(dataSet)));
}

std::optional<QString> TDmTorvane::GravaImpostosDoItem(ClientDataSet& item) {
  const auto field = [&](const char* name) -> Field& { return item.fieldByName(q(name)); };
  const auto pedido = [&](const char* name) -> Field& { return CdsPedidos.fieldByName(q(name)); };
  const int idProduto = field("IDPRODUTO").asInteger();
  const QString uf = pedido("UF_END_ENTREGA").asString().trimmed();
  const bool vendaNFe = vendaPorNFe(pedido("TIPO_PEDIDO").asInteger(), pedido("MODELO").asString());
  std::optional<Aliquota> r;
  if (vendaNFe) {
    r = leAliquota(db_, idProduto, uf);
    if (!r) return q("É necessário cadastrar a aliquota do produto para o estado do cliente!!!");
  }
  const Produto p = leProduto(db_, idProduto).value_or(Produto{});
  const EmpresaDoItem empresa = leEmpresaDoItem(db_, gIDEmpresa, clock_.now());

  const auto fillCode = [&](const char* name, const QString& source) {
    if (field(name).asString().trimmed().isEmpty()) field(name).setAsString(source);
  };
  // An NF-e sale's codes are the row's at each save, for the operation to decide, unless they are
  // the operator's own: given by "Alterar CFOP", or, on an item stored before that was kept,
  // codes the rule could not have given from the row (a return's entry CFOP among them).
  const QString cstAntes = field("CST").asString().trimmed();
  const QString csosnAntes = field("CSOSN").asString().trimmed();
  const QString cfopAntes = field("CFOP").asString().trimmed();
  const bool doOperador =
      field("CFOP_INFORMADO").asString() == QLatin1String("S") ||
      (vendaNFe && !codigosDaLinha(cstAntes, cfopAntes, r->cst, r->cfop, r->reducaoBase));
  if (vendaNFe && !doOperador) {
    field("CST").setAsString(r->cst);
    field("CSOSN").setAsString(r->csosn);
    field("CFOP").setAsString(r->cfop);
  }
  fillCode("CST", vendaNFe ? r->cst : p.cstInterno);
  fillCode("CSOSN", vendaNFe ? r->csosn : p.csosnInterno);
  fillCode("CFOP", vendaNFe ? r->cfop : p.cfopInterno);

  OperacaoDoItem operacao;
  operacao.crt = empresa.crtDaNota;
  operacao.notaFiscal = vendaNFe;
  operacao.interestadual = vendaNFe && OperacaoInterestadual(uf, empresa.uf);
  operacao.exterior = vendaNFe && uf.compare(QLatin1String("EX"), Qt::CaseInsensitive) == 0;
  const InscricaoDoDestinatario inscricao =
      inscricaoDoDestinatario(pedido("CNPJCPF").asString(), pedido("INSCEST").asString(), uf);
  operacao.consumidorFinal = consumidorFinal(pedido("CONSUMIDOR_FINAL").asString(), inscricao);
  operacao.naoContribuinte = inscricao == InscricaoDoDestinatario::naoContribuinte;
  operacao.ano = clock_.now().parts().year;
  operacao.incidenciaPisCofins = incidenciaDoPrograma(executablePath_.parent_path());
  operacao.codigosDoOperador = doOperador;
  if (vendaNFe) {
    // The customer by its primary key.
    QSqlQuery cliente = db_.execute(q("select c.insc_suframa from contato c where c.id = :pID"),
                                    {pedido("IDCLIENTE").asInteger()});
    operacao.suframa = cliente.next() && !cliente.value(0).toString().trimmed().isEmpty();
  }

  CadastroFiscalDoItem cadastro;
  cadastro.cst = field("CST").asString().trimmed();
  cadastro.csosn = field("CSOSN").asString().trimmed();
  cadastro.cstDoProduto = p.cstInterno;
  cadastro.cfop = field("CFOP").asString().trimmed();
  cadastro.mva = vendaNFe ? r->mva.value_or(p.mva) : p.mva;
  cadastro.aliquotaIpi = p.aliquotaIpi;
  cadastro.cstIpi = field("CST_IPI").asString().trimmed();
  cadastro.cstPis = p.cstPis;
  cadastro.cstCofins = p.cstCofins;
  cadastro.aliquotaPis = p.aliquotaPis;
  cadastro.aliquotaCofins = p.aliquotaCofins;
  cadastro.aliquotaCreditoSn = empresa.aliquotaCreditoSn;
  if (vendaNFe) {
    cadastro.aliquota = r->aliquota;
    cadastro.reducaoBase = r->reducaoBase;
    cadastro.aliquotaSt = r->aliquotaSt;
    cadastro.reducaoBaseSt = r->reducaoBaseSt;
    cadastro.fcp = r->impostoPfcp;
    cadastro.fcpEmbutido = r->pfcpEmbutido != QLatin1String("N");
    cadastro.diferimento = r->diferimento;
    cadastro.ufDestino = uf;
    cadastro.mvaAjustada = r->mvaAjustada;
    cadastro.motivoDesoneracao = r->motivoDesoneracao;
    cadastro.beneficio = r->beneficio;
    if (operacao.interestadual) {
      double interna = 0;
      CalculaDiferencialAliquota(interna, uf, r->aliquota);
      cadastro.aliquotaInternaDestino = interna;
      // A state whose poverty fund is general (the table's): the row that gives none takes it.
      if (r->impostoPfcp <= 0) {
        const fiscal::DateTimeParts hoje = clock_.now().parts();
        cadastro.fcp = fundoGeralDoDestino(
            db_, uf, QDate(hoje.year, static_cast<int>(hoje.month), static_cast<int>(hoje.day)));
        cadastro.fcpEmbutido = false;
      }
    }
  } else {
    cadastro.aliquota = p.aliquotaIcms;
    cadastro.reducaoBase = p.reducaoBase;
  }

  const ResultadoImpostosDoItem resultado =
      calculaImpostosDoItem(operacao, cadastro, valoresDoItem(item));
  if (resultado.recusa) {
    return q("O produto %1 (%2) %3.")
        .arg(idProduto)
        .arg(field("DESCRICAO").asString().trimmed(), *resultado.recusa);
  }
  const ImpostosDoItem& i = resultado.impostos;
  if (vendaNFe && !doOperador) {
    field("CST").setAsString(i.cst);
    field("CSOSN").setAsString(i.csosn);
    field("CFOP").setAsString(i.cfop);
    // Said once, when the item takes codes other than it held.
    if (resultado.aviso && (i.cst != cstAntes || i.csosn != csosnAntes || i.cfop != cfopAntes))
      dialogs_.warning(*resultado.aviso);
  }
  const auto valor = [&](const char* name, fiscal::Money amount) {
    field(name).setAsMoney(amount);
  };
  const auto texto = [&](const char* name, fiscal::Money amount) {
    gravaEmTexto(field(name), amount);
  };
  const auto taxa = [&](const char* name, double rate) {
    texto(name, fiscal::Money::fromDouble(rate));
  };
  field("ORIGEM").setAsInteger(i.origem);
  field("REDUCAO_BASE").setAsFloat(i.reducaoBase);
  field("MVA").setAsFloat(i.st ? i.mva : cadastro.mva);
  valor("BASE_ICMS", i.baseIcms);
  field("ALIQ_ICMS").setAsFloat(i.aliquotaIcms);
  valor("VALOR_ICMS", i.valorIcms);
  taxa("PERC_DIFERIMENTO", i.diferimento);
  texto("VALOR_ICMS_OP", i.icmsOperacao);
  texto("VALOR_ICMS_DIF", i.icmsDiferido);
  field("PERC_FCP").setAsFloat(i.fcp > 0 ? i.fcp : i.fcpSt);
  texto("BASE_FCP", i.baseFcp);
  valor("VALOR_FCP", i.valorFcp + i.valorFcpDestino);
  valor("BASE_ICMS_ST", i.baseSt);
  field("ALIQ_ICMS_ST").setAsFloat(i.aliquotaSt);
  valor("VALOR_ICMS_ST", i.valorSt);
  taxa("REDUCAO_BASE_ST", i.reducaoBaseSt);
  taxa("PERC_FCP_ST", i.fcpSt);
  texto("VALOR_FCP_ST", i.valorFcpSt);
  taxa("ALIQ_CRED_SN", i.aliquotaCreditoSn);
  texto("VALOR_CRED_SN", i.creditoSn);
  if (!i.cstIpi.isEmpty()) {
    field("CST_IPI").setAsString(i.cstIpi);
  } else if (const QString antes = field("CST_IPI").asString().trimmed();
             antes == QLatin1String("50") || antes == kCstIpiImune || antes == kCstIpiIsento) {
    field("CST_IPI").clear();  // the code this rule gave before, when the item had IPI
  }
  valor("BASE_IPI", i.baseIpi);
  field("ALIQ_IPI").setAsFloat(i.aliquotaIpi);
  valor("VALOR_IPI", i.valorIpi);
  field("ALIQ_INTERNO").setAsFloat(i.aliquotaInterna);
  field("PERC_DIFAL").setAsFloat(i.diferencial);
  field("PERC_PART_DIFAL").setAsFloat(i.percentualDestino);
  valor("VALOR_ICMS_INTERNO", i.valorRemetente);
  valor("VALOR_ICMS_DEST", i.valorDestino);
  gravaPisCofins(item, i.pisCofins);
  texto("VALOR_ICMS_DESON", i.icmsDesonerado);
  field("MOT_DES_ICMS").setAsString(i.motivoDesoneracao);
  field("CBENEF").setAsString(i.beneficio);
  return std::nullopt;
}

int TDmTorvane::AtualizaImpostosDosItens() {
  ClientDataSet& itens = CdsPedidoItens;
  const auto field = [&](const char* name) -> Field& { return itens.fieldByName(q(name)); };
  const auto pedido = [&](const char* name) { return CdsPedidos.fieldByName(q(name)).asMoney(); };
  const auto ativo = [&] { return field("CANCELADO").asString() != QLatin1String("S"); };
  // The order's charges shared over its items by their gross values, in the order of their ids,
  // as the note shares them (the last takes the rounding's rest).
  std::vector<ItemDoRateio> rateio;
  for (itens.first(); !itens.eof(); itens.next()) {
    if (!ativo()) continue;
    rateio.push_back({field("ID").asInteger(), field("QUANTIDADE").asMoney(),
                      field("VALOR").asMoney(), field("DESCONTO_TOTAL").asMoney()});
  }
  const std::map<int, fiscal::ParteDoItem> partes =
      RateioDosEncargos({pedido("DESCONTO"),
                         {},
                         pedido("ACRESCIMO") + pedido("OUTRAS_DESPESAS"),
                         pedido("VALOR_FRETE"),
                         pedido("VALOR_SEGURO")},
                        rateio);
  // Only the shares and the taxes change: the handler stamps the row's digest and leaves the
  // item's other rules alone.
  const bool xAtMD5Antes = xAtMD5;
  xAtMD5 = true;
  struct Restaura {
    bool& flag;
    bool valor;
    ~Restaura() { flag = valor; }
  } restaura{xAtMD5, xAtMD5Antes};
  int alterados = 0;
  for (itens.first(); !itens.eof(); itens.next()) {
    if (!ativo()) continue;
    const fiscal::ParteDoItem& p = partes.at(field("ID").asInteger());
    const std::string antes = TextoMD5Registro(itens);
    const int origemAntes = field("ORIGEM").isNull() ? -1 : field("ORIGEM").asInteger();
    itens.edit();
    gravaEmTexto(field("RATEIO_DESCONTO"), p.desconto);
    gravaEmTexto(field("RATEIO_OUTROS"), p.outros);
    gravaEmTexto(field("RATEIO_FRETE"), p.frete);
    gravaEmTexto(field("RATEIO_SEGURO"), p.seguro);
    if (const std::optional<QString> recusa = GravaImpostosDoItem(itens)) {
      itens.cancel();
      RecusaRegistro(dialogs_, *recusa);
    }
    if (TextoMD5Registro(itens) == antes && field("ORIGEM").asInteger() == origemAntes) {
      itens.cancel();
      continue;
    }
    itens.post();
    ++alterados;
  }
  itens.first();
  return alterados;
}

void TDmTorvane::CdsPedidoFPNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(QStringLiteral("PEDIDO_FORMAPAG"), &db_));
  field("IDPEDIDO").setAsInteger(CdsPedidos.fieldByName(q("ID")).asInteger());
  for (const char* name : {"VALOR", "TROCO", "DESCONTO"})
    field(name).setAsFloat(0);
  field("CONFIRMADO").setAsString(q("N"));
  field("VINCULAR").setAsString(q("N"));
}

void TDmTorvane::CdsPedidoFPBeforePost(ClientDataSet& dataSet) {
  for (const char* name : {"COO", "CCF", "GNF", "NUMSERIEECF"})
    dataSet.fieldByName(q(name)).setValue(CdsPedidos.fieldByName(q(name)).value());
  dataSet.fieldByName(q("MD5REGISTRO"))
      .setAsString(QString::fromStdString(CalculaMD5Registro(dataSet)));
}

void TDmTorvane::CdsNFeVolumesNewRecord(ClientDataSet& dataSet) {
  const int pedido = CdsPedidos.fieldByName(q("ID")).asInteger();
  // After the saved volumes and those appended and not saved yet.
  sNumVolume = ProximoItemVolume(pedido);
  const Field* numero = dataSet.findField(q("NUMITEM"));
  const Field* dono = dataSet.findField(q("ID_PEDIDO"));
  if (numero != nullptr && dono != nullptr && numero->hasColumn() && dono->hasColumn()) {
    for (int linha = 0; linha < dataSet.recordCount(); ++linha) {
      if (dataSet.valueAt(linha, dono->columnIndex()).toInt() != pedido) continue;
      sNumVolume = qMax(sNumVolume, dataSet.valueAt(linha, numero->columnIndex()).toInt() + 1);
    }
  }
  dataSet.fieldByName(q("ID_PEDIDO")).setAsInteger(pedido);
  dataSet.fieldByName(q("NUMITEM")).setAsInteger(sNumVolume);
}

void TDmTorvane::CdsPedidoCompItemNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(QStringLiteral("PEDIDO_COMPOSICAO_ITEM"), &db_));
  field("ID_PEDIDO").setAsInteger(CdsPedidos.fieldByName(q("ID")).asInteger());
  field("ID_ITEMPEDIDO").setAsInteger(CdsPedidoItens.fieldByName(q("ID")).asInteger());
  field("TOTAL_M2").setAsFloat(0);
  field("VALOR_M2").setAsFloat(0);
}

}  // namespace app
