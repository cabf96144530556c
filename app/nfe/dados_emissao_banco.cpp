#include "app/nfe/dados_emissao_banco.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/routines/devolucao.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"
#include "fiscal/base/core/exceptions.h"

namespace app::nfe {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// An empty text is written as an empty text, never as null.
QString texto(const QString& value) {
  return value.isNull() ? q("") : value;
}

// The stored XML's row: "NFe" and the key's digits.
QString linhaXml(const QString& chave) {
  return q("NFe") + QString::fromStdString(SomenteNumeros(chave.toStdString()));
}

// A blob read as text: its bytes are UTF-8 whatever the driver hands back.
std::string bytes(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
  return value.toString().toStdString();
}

fiscal::DateTime instante(const QVariant& value) {
  return value.isNull() ? fiscal::DateTime() : fromQDateTime(value.toDateTime());
}

const char* coluna(ColunaNFe c) {
  switch (c) {
    case ColunaNFe::numeroDoc:
      return "NUMERO_DOC";
    case ColunaNFe::protocolo:
      return "PROTOCOLO_NFE";
    case ColunaNFe::status:
      return "STATUS_NFE";
    case ColunaNFe::recibo:
      return "RECIBO_NFE";
  }
  throw std::logic_error("coluna desconhecida");
}

class TransacaoDaUnidade final : public UnidadeDeTrabalho {
 public:
  explicit TransacaoDaUnidade(Database& db) : transacao_(db) {}
  void confirma() override { transacao_.commit(); }

 private:
  Transaction transacao_;
};

// The list's statement for `filtro` into `query`, narrowed to order `idPedido` when one is given.
// The list takes its period by IX_PEDIDO_DATA_PEDIDO; one order's row (read again after each
// operation) by PK_PEDIDO. The classification and the customer by their primary keys.
void consultaDaLista(SqlQuery& query, const FiltroPedidos& filtro, std::optional<int> idPedido) {
  QString sql =
      q("select pedido.*, (select c.tipo from classificacao c where c.id = "
        "pedido.id_classificacao) as tipo_classificacao from pedido "
        "where pedido.data_pedido between :pDatai and :pDataf ");
  QVariant dados;
  switch (filtro.busca) {
    case BuscaPedido::numeroPedido:
      sql += q("and pedido.pedido_num = :pDados ");
      dados = filtro.texto;
      break;
    case BuscaPedido::codigoCliente: {
      bool ok = false;
      const int codigo = filtro.texto.trimmed().toInt(&ok);
      if (!ok) {
        throw fiscal::EConvertError("'" + filtro.texto.toStdString() +
                                    "' is not a valid integer value");
      }
      sql += q("and pedido.idcliente = :pDados ");
      dados = codigo;
      break;
    }
    case BuscaPedido::nomeCliente:
      sql += q("and upper(pedido.cliente) like :pDados ");
      dados = q("%") + filtro.texto.toUpper() + q("%");
      break;
  }
  switch (filtro.situacao) {
    case SituacaoNFe::todas:
      break;
    case SituacaoNFe::confirmadas:
      sql += q("and ") + sqlNfeAutorizada(q("pedido.status_nfe")) + q(" ");
      break;
    case SituacaoNFe::canceladas:
      sql += q("and ") + sqlNfeCancelada(q("pedido.status_nfe")) + q(" ");
      break;
  }
  // An order of an unidentified consumer is the point of sale's: the list holds the orders of a
  // customer with a document, of a customer abroad (who may have none) and any order that
  // already carries a note, so that a note once made can always be found again.
  sql +=
      q("and pedido.idempresa = :pIDEmpresa and pedido.confirmada = 'S' "
        "and (coalesce(pedido.cnpjcpf, '') not in ('', '11111111111') "
        "or coalesce(pedido.chave_nfe, '') <> '' "
        "or exists (select 1 from contato c where c.id = pedido.idcliente "
        "and (c.uf_end = 'EX' or c.codcidade = '9999999'))) ");
  if (idPedido) sql += q("and pedido.id = :pID ");
  sql += q("order by pedido.id");
  const fiscal::DateTimeParts fim = filtro.dataFinal.parts();
  const auto ultimoSegundo =
      fiscal::DateTime::fromParts({fim.year, fim.month, fim.day, 23, 59, 59, 0});
  query.setSql(sql);
  Params& p = query.params();
  p.clear();
  p.setValue(q("pDatai"), toQDateTime(filtro.dataInicial.datePart()));
  p.setValue(q("pDataf"), toQDateTime(ultimoSegundo.value_or(filtro.dataFinal)));
  p.setValue(q("pDados"), dados);
  p.setValue(q("pIDEmpresa"), filtro.idEmpresa);
  if (idPedido) p.setValue(q("pID"), *idPedido);
}

constexpr const char* kTpCancelamento = "110111";
constexpr const char* kTpCancSubstituicao = "110112";
constexpr const char* kTpCartaCorrecao = "110110";

}  // namespace

DadosEmissaoBanco::DadosEmissaoBanco(Database& db, TDmTorvane& dm)
    : NFe(db, q("select * from pedido where pedido.id = -1"), q("PEDIDO")),
      db_(db),
      dm_(dm),
      linha_(db) {
  for (const char* nome : {"VALOR", "ACRESCIMO", "DESCONTO", "VALOR_TOTAL"})
    NFe.Cds.declareField(q(nome)).setDisplayFormat(q("###,###,##0.00"));
  NFe.Cds.declareField(q("DATA_PEDIDO")).setDisplayFormat(q("dd/mm/yyyy"));
}

std::unique_ptr<UnidadeDeTrabalho> DadosEmissaoBanco::iniciaUnidade() {
  return std::make_unique<TransacaoDaUnidade>(db_);
}

void DadosEmissaoBanco::aplicaConfiguracao(int idEmpresa) {
  dm_.AtualizaConfigFiscal(idEmpresa, 0);
}

ConfiguracaoEmissao DadosEmissaoBanco::configuracao() {
  ConfiguracaoEmissao c;
  c.ambiente = dm_.sAmbiente;
  c.tipoEmissao = dm_.sFormas;
  c.cnpjContador = dm_.sCNPJContador;
  c.smtpHost = dm_.sSMPTHost;
  c.smtpPorta = dm_.sSMTPPort;
  c.smtpUsuario = dm_.sSMTPUsu;
  c.smtpSenha = dm_.sSMTPPass;
  c.operador = dm_.PAFECF->operatorName();
  if (dm_.CdsEmpresa.active() && !dm_.CdsEmpresa.isEmpty()) {
    c.razaoSocial = dm_.CdsEmpresa.fieldByName(q("RAZAO_SOCIAL")).asString();
    c.cnpj = dm_.CdsEmpresa.fieldByName(q("CNPJ_CPF")).asString().trimmed();
  }
  return c;
}

void DadosEmissaoBanco::localiza(const FiltroPedidos& filtro) {
  consultaDaLista(NFe.Qry, filtro, std::nullopt);
  NFe.reopen();
}

void DadosEmissaoBanco::relePedido(const FiltroPedidos& filtro, int idPedido) {
  if (!NFe.Cds.active() || !NFe.Cds.locate(q("ID"), {idPedido})) return;
  consultaDaLista(linha_, filtro, idPedido);
  NFe.Cds.refreshRecord(linha_);
}

std::optional<SituacaoPedido> DadosEmissaoBanco::pedido(int idPedido) {
  // By PK_PEDIDO; the classification by PK_CLASSIFICACAO.
  QSqlQuery query = db_.execute(
      q("select id, idcliente, natop, numero_doc, chave_nfe, status_nfe, protocolo_nfe, "
        "recibo_nfe, num_lote, arquivo_xml, cancelado, data_autoriza, hora_autoriza, "
        "confirmada, (select c.tipo from classificacao c where c.id = pedido.id_classificacao) "
        "from pedido where id = :pID"),
      {idPedido});
  if (!query.next()) return std::nullopt;
  SituacaoPedido p;
  p.id = query.value(0).toInt();
  p.idCliente = query.value(1).toInt();
  p.natop = query.value(2).toString();
  p.numeroDoc = query.value(3).toString().trimmed();
  p.chave = query.value(4).toString().trimmed();
  p.status = query.value(5).toString().trimmed();
  p.protocolo = query.value(6).toString().trimmed();
  p.recibo = query.value(7).toString().trimmed();
  p.lote = query.value(8).toString().trimmed();
  p.arquivoXml = query.value(9).toString().trimmed();
  p.cancelado = query.value(10).toString().trimmed() == q("S");
  p.dataAutoriza = instante(query.value(11));
  p.horaAutoriza = instante(query.value(12));
  p.finalizado = query.value(13).toString().trimmed() == q("S");
  p.tipoClassificacao = query.value(14).toInt();
  return p;
}

std::optional<SituacaoPedido> DadosEmissaoBanco::pedidoTravado(int idPedido) {
  // By PK_PEDIDO. Firebird reports a row it waited for past the lock time-out, or one another
  // transaction wrote meanwhile, on the statement or on its fetch.
  QSqlQuery trava =
      db_.execute(q("select p.id from pedido p where p.id = :pID with lock"), {idPedido});
  if (!trava.next()) {
    if (const QSqlError erro = trava.lastError(); erro.isValid()) {
      if (isConflict(erro)) throw EDatabaseConflict(erro.databaseText());
      throw EDatabaseError(erro.databaseText());
    }
    return std::nullopt;
  }
  return pedido(idPedido);
}

std::optional<QString> DadosEmissaoBanco::emailCliente(int idCliente) {
  // By PK_CONTATO.
  QSqlQuery query = db_.execute(q("select email from contato where id = :pID"), {idCliente});
  if (!query.next()) return std::nullopt;
  return query.value(0).toString().trimmed();
}

bool DadosEmissaoBanco::temItens(int idPedido) {
  // By IX_PEDIDO_ITENS_IDPEDIDO.
  return db_.execute(q("select first 1 id from pedido_itens where idpedido = :pID"), {idPedido})
      .next();
}

bool DadosEmissaoBanco::geraNFe(fiscal::TNFe& nfe, const TPedidoNFe& pedido,
                                const TConfigNFe& config) {
  return dm_.GerarNFe(nfe, pedido, config);
}

void DadosEmissaoBanco::gravaColunas(int idPedido, const TColunasNFePedido& colunas) {
  dm_.GravaChaveNFEPedido(idPedido, colunas);
}

void DadosEmissaoBanco::registraResposta(const RegistroResposta& registro) {
  // The note's row by PK_NFE_XML, the order's by PK_PEDIDO, the journal's by PK_NFE_ENVIO.
  Transaction transacao(db_);
  if (!registro.idNFe.isEmpty()) dm_.GravaArquivoXML(registro.idNFe, registro.xml);
  dm_.GravaChaveNFEPedido(registro.idPedido, registro.colunas);
  if (registro.concluiEnvio) concluiEnvio(texto(registro.colunas.ChaveNFe));
  transacao.commit();
}

void DadosEmissaoBanco::alteraColuna(int idPedido, ColunaNFe c, const QString& valor) {
  db_.execute(q("update pedido p set p.%1 = :pValor where p.id = :pID").arg(q(coluna(c))),
              {texto(valor), idPedido});
}

void DadosEmissaoBanco::registraCancelamento(int idPedido, const EventoRegistrado& evento) {
  Transaction transacao(db_);
  db_.execute(q("update pedido p set p.status_nfe = :pStatus, p.cancelado = 'S' "
                "where p.id = :pID"),
              {QString::number(evento.cStat), idPedido});
  gravaEvento(evento);
  transacao.commit();
}

void DadosEmissaoBanco::abreEvento(const EventoEnviado& evento) {
  Transaction transacao(db_);
  db_.execute(q("update or insert into nfe_evento_envio (chave_nfe, tp_evento, n_seq_evento, "
                "id_pedido, num_lote, data_envio, xml, concluido) values (:pChave, :pTipo, :pSeq, "
                ":pPedido, :pLote, :pHora, :pXml, 'N') "
                "matching (chave_nfe, tp_evento, n_seq_evento)"),
              {evento.chave, evento.tpEvento, evento.nSeqEvento, evento.idPedido, evento.lote,
               toQDateTime(evento.hora), QByteArray::fromStdString(evento.xml)});
  transacao.commit();
}

std::optional<QString> DadosEmissaoBanco::abreCancelamento(const EventoEnviado& evento) {
  Transaction transacao(db_);
  if (std::optional<QString> recusa = TravaOCancelamento(db_, evento.chave)) return recusa;
  abreEvento(evento);
  transacao.commit();
  return std::nullopt;
}

std::optional<QString> DadosEmissaoBanco::cancelamentoImpedido(const QString& chave) {
  return DevolucaoQueImpedeOCancelamento(db_, chave);
}

std::optional<QString> DadosEmissaoBanco::vendaDevolvidaCancelada(int idPedido) {
  // By PK_PEDIDO_NFE_REFERENCIADA (the order first).
  QSqlQuery referencias = db_.execute(
      q("select trim(r.chave_nfe) from pedido_nfe_referenciada r where r.id_pedido = :pPedido "
        "order by r.chave_nfe"),
      {idPedido});
  std::vector<QString> chaves;
  while (referencias.next())
    chaves.push_back(referencias.value(0).toString());
  for (const QString& chave : chaves)
    if (std::optional<QString> recusa = TravaAVendaDevolvida(db_, chave)) return recusa;
  return std::nullopt;
}

std::vector<EventoEnviado> DadosEmissaoBanco::eventosAbertos(const QString& chave) {
  QSqlQuery query =
      db_.execute(q("select chave_nfe, tp_evento, n_seq_evento, id_pedido, num_lote, data_envio, "
                    "xml from nfe_evento_envio where chave_nfe = :pChave and concluido = 'N' "
                    "order by data_envio, tp_evento, n_seq_evento"),
                  {chave});
  std::vector<EventoEnviado> eventos;
  while (query.next()) {
    EventoEnviado e;
    e.chave = query.value(0).toString().trimmed();
    e.tpEvento = query.value(1).toString().trimmed();
    e.nSeqEvento = query.value(2).toInt();
    e.idPedido = query.value(3).toInt();
    e.lote = query.value(4).toInt();
    e.hora = instante(query.value(5));
    e.xml = bytes(query.value(6));
    eventos.push_back(std::move(e));
  }
  return eventos;
}

void DadosEmissaoBanco::concluiEvento(const QString& chave, const QString& tpEvento,
                                      int nSeqEvento) {
  db_.execute(q("update nfe_evento_envio set concluido = 'S' where chave_nfe = :pChave "
                "and tp_evento = :pTipo and n_seq_evento = :pSeq"),
              {chave, tpEvento, nSeqEvento});
}

bool DadosEmissaoBanco::eventoGravado(const QString& chave, const QString& tpEvento,
                                      int nSeqEvento) {
  return db_
      .execute(q("select 1 from nfe_evento where chave_nfe = :pChave and tp_evento = :pTipo "
                 "and n_seq_evento = :pSeq"),
               {chave, tpEvento, nSeqEvento})
      .next();
}

void DadosEmissaoBanco::gravaXml(const QString& idNFe, const std::string& xml) {
  dm_.GravaArquivoXML(idNFe, xml);
}

std::optional<std::string> DadosEmissaoBanco::xmlGuardado(const QString& chave) {
  return dm_.LocalizaXMLBanco(chave);
}

void DadosEmissaoBanco::apagaXml(const QString& chave) {
  try {
    db_.execute(q("delete from nfe_xml x where x.chave_nfe = :pChave"), {linhaXml(chave)});
  } catch (const EDatabaseError& erro) {
    if (erro.text().contains(QLatin1String("E_NFE_XML_AUTORIZADA_EXCLUSAO"))) {
      throw EDatabaseError(q("XML de NF-e autorizada não pode ser excluído."));
    }
    throw;
  }
}

std::optional<int> DadosEmissaoBanco::numeroNFe(int idEmpresa, const QString& modelo,
                                                int ambiente) {
  // By PK_NFE_NUMERO (company, model, environment).
  QSqlQuery query = db_.execute(q("select numero_doc from nfe_numero where idempresa = :pEmpresa "
                                  "and modelo = :pModelo and ambiente = :pAmbiente"),
                                {idEmpresa, modelo, ambiente});
  if (!query.next() || query.value(0).isNull()) return std::nullopt;
  return query.value(0).toInt();
}

void DadosEmissaoBanco::gravaNumeroNFe(int idEmpresa, const QString& modelo, int ambiente,
                                       int numero) {
  db_.execute(q("update or insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) "
                "values (:pEmpresa, :pModelo, :pAmbiente, :pNumero) "
                "matching (idempresa, modelo, ambiente)"),
              {idEmpresa, modelo, ambiente, numero});
}

void DadosEmissaoBanco::avancaNumeroNFe(int idEmpresa, const QString& modelo, int ambiente,
                                        int ultimo) {
  // One statement: a number taken meanwhile by another workstation is never lowered.
  db_.execute(q("merge into nfe_numero n using (select cast(:pEmpresa as integer) as e, "
                "cast(:pModelo as varchar(2)) as m, cast(:pAmbiente as integer) as a, "
                "cast(:pUltimo as integer) as u from rdb$database) s "
                "on n.idempresa = s.e and n.modelo = s.m and n.ambiente = s.a "
                "when matched and (n.numero_doc is null or n.numero_doc < s.u) then "
                "update set n.numero_doc = s.u "
                "when not matched then insert (idempresa, modelo, ambiente, numero_doc) "
                "values (s.e, s.m, s.a, s.u)"),
              {idEmpresa, modelo, ambiente, ultimo});
}

std::vector<NumeroUsadoNFe> DadosEmissaoBanco::numerosUsados(const QString& cnpj, int modelo,
                                                             int serie, int inicio, int fim) {
  return NumerosUsadosNFe(db_, cnpj, modelo, serie, inicio, fim);
}

void DadosEmissaoBanco::registraInutilizacao(const FaixaInutilizada& faixa) {
  Transaction transacao(db_);
  GravaFaixaInutilizada(db_, faixa);
  avancaNumeroNFe(faixa.idEmpresa, QString::number(faixa.modelo), faixa.ambiente, faixa.fim);
  transacao.commit();
}

std::vector<FaixaInutilizada> DadosEmissaoBanco::faixasInutilizadas(const QString& cnpj,
                                                                    int ambiente, int modelo,
                                                                    int serie, int inicio,
                                                                    int fim) {
  return FaixasInutilizadas(db_, cnpj, ambiente, modelo, serie, inicio, fim);
}

std::vector<FaixaInutilizada> DadosEmissaoBanco::inutilizacoesNoPeriodo(int idEmpresa, int ambiente,
                                                                        fiscal::DateTime de,
                                                                        fiscal::DateTime ate) {
  return FaixasInutilizadasNoPeriodo(db_, idEmpresa, ambiente, de, ate);
}

QString DadosEmissaoBanco::proximoLote() {
  // A generator: no table is read.
  QSqlQuery query = db_.execute(q("select gen_id(SEQ_LOTE_NFE, 1) from rdb$database"));
  if (!query.next()) throw EDatabaseError(q("SEQ_LOTE_NFE sem resposta"));
  return QString::number(query.value(0).toLongLong());
}

void DadosEmissaoBanco::abreEnvio(const QString& chave, int idPedido, const QString& lote,
                                  fiscal::DateTime hora) {
  // By PK_NFE_ENVIO (the key).
  Transaction transacao(db_);
  db_.execute(q("update or insert into nfe_envio (chave_nfe, id_pedido, num_lote, data_envio, "
                "concluido) values (:pChave, :pPedido, :pLote, :pHora, 'N') matching (chave_nfe)"),
              {chave, idPedido, lote, toQDateTime(hora)});
  transacao.commit();
}

bool DadosEmissaoBanco::envioAberto(const QString& chave) {
  // By PK_NFE_ENVIO (the key).
  return db_
      .execute(q("select 1 from nfe_envio where chave_nfe = :pChave and concluido = 'N'"), {chave})
      .next();
}

void DadosEmissaoBanco::concluiEnvio(const QString& chave) {
  // By PK_NFE_ENVIO (the key).
  db_.execute(q("update nfe_envio set concluido = 'S' where chave_nfe = :pChave"), {chave});
}

void DadosEmissaoBanco::gravaEvento(const EventoRegistrado& evento) {
  Transaction transacao(db_);
  concluiEvento(evento.chave, evento.tpEvento, evento.nSeqEvento);
  db_.execute(
      q("insert into nfe_evento (id, chave_nfe, tp_evento, n_seq_evento, cstat, xmotivo, "
        "protocolo, data_registro, usuario, xml) values (gen_id(SEQ_NFE_EVENTO, 1), "
        ":pChave, :pTipo, :pSeq, :pCStat, :pMotivo, :pProtocolo, :pData, :pUsuario, "
        ":pXml)"),
      {evento.chave, evento.tpEvento, evento.nSeqEvento, evento.cStat,
       texto(evento.xMotivo.left(255)), texto(evento.protocolo),
       evento.dataRegistro.isEmpty() ? QVariant() : QVariant(toQDateTime(evento.dataRegistro)),
       texto(evento.usuario.left(50)), QByteArray::fromStdString(evento.xml)});
  transacao.commit();
}

int DadosEmissaoBanco::ultimaCorrecao(const QString& chave) {
  QSqlQuery query =
      db_.execute(q("select max(n_seq_evento) from nfe_evento where chave_nfe = :pChave "
                    "and tp_evento = :pTipo"),
                  {chave, q(kTpCartaCorrecao)});
  return query.next() ? query.value(0).toInt() : 0;
}

std::optional<EventoRegistrado> DadosEmissaoBanco::cancelamento(const QString& chave) {
  QSqlQuery query =
      db_.execute(q("select first 1 chave_nfe, tp_evento, n_seq_evento, cstat, xmotivo, protocolo, "
                    "data_registro, usuario, xml from nfe_evento where chave_nfe = :pChave "
                    "and tp_evento in (:pCanc, :pSubst) order by data_registro desc, id desc"),
                  {chave, q(kTpCancelamento), q(kTpCancSubstituicao)});
  if (!query.next()) return std::nullopt;
  EventoRegistrado e;
  e.chave = query.value(0).toString().trimmed();
  e.tpEvento = query.value(1).toString().trimmed();
  e.nSeqEvento = query.value(2).toInt();
  e.cStat = query.value(3).toInt();
  e.xMotivo = query.value(4).toString();
  e.protocolo = query.value(5).toString().trimmed();
  e.dataRegistro = instante(query.value(6));
  e.usuario = query.value(7).toString();
  e.xml = bytes(query.value(8));
  return e;
}

}  // namespace app::nfe
