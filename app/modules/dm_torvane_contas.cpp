#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/decimal.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// caixa_mov.HISTORICO holds 50 characters; a receivable's reversal history can be 51 long.
constexpr int kTamanhoHistorico = 50;

}  // namespace

bool TDmTorvane::Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato, int fQuantPagtos,
                              const QString& fFormaPag, const QString& fContato,
                              const QString& fDocContato, fiscal::DateTime fDataBase,
                              double fValor) {
  const std::vector<fiscal::Money> valores(static_cast<std::size_t>(std::max(fQuantPagtos, 0)),
                                           fiscal::Money::fromDouble(fValor));
  return Gerar_Contas(fTipo, fIDPedido, fIDOS, fIDContato, valores, fFormaPag, fContato,
                      fDocContato, fDataBase);
}

bool TDmTorvane::Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato,
                              const std::vector<fiscal::Money>& fValores, const QString& fFormaPag,
                              const QString& fContato, const QString& fDocContato,
                              fiscal::DateTime fDataBase) {
  try {
    CdsContas.open();
    const auto field = [&](const char* name) -> Field& { return CdsContas.fieldByName(q(name)); };
    for (std::size_t n = 0; n < fValores.size(); ++n) {
      const int i = static_cast<int>(n) + 1;
      CdsContas.append();
      field("IDPEDIDO").setAsInteger(fIDPedido);
      field("IDOS").setAsInteger(fIDOS);
      field("IDCONTATO").setAsInteger(fIDContato);
      field("TIPO").setAsInteger(fTipo);
      field("NUMCONTA")
          .setAsString(QString::fromStdString(ZerosEsquerda(std::to_string(fIDPedido), 10)));
      field("SERIE").setAsInteger(i);
      const int dias = CampoData(fFormaPag.toStdString(), i);
      field("DATA_VENC")
          .setAsDateTime(fiscal::DateTime::fromDayNumber(fDataBase.dayNumber() + dias));
      field("VALOR_CONTA").setAsMoney(fValores[n]);
      field("CONTATO").setAsString(fContato);
      field("DOC_CONTATO").setAsString(fDocContato);
      CdsContas.post();
    }
    const bool gravou = GravaClientDataSet(CdsContas, dialogs_);
    CdsContas.close();  // unsaved instalments go with it
    return gravou;
  } catch (const std::exception&) {
    CdsContas.close();
    return false;
  }
}

bool TDmTorvane::Dados_Contas(int fID) {
  Contas.Cds.close();
  Contas.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Contas.reopen();
}

bool TDmTorvane::Dados_ContasPedido(int fIDPedido, int fTipo) {
  ContasAux.Cds.close();
  ContasAux.Qry.setSql(
      q("select * from contas where contas.idpedido = :pID and contas.tipo = :pTipo"));
  ContasAux.Qry.params().clear();
  ContasAux.Qry.params().setValue(QStringLiteral("pID"), fIDPedido);
  ContasAux.Qry.params().setValue(QStringLiteral("pTipo"), fTipo);
  return ContasAux.reopen();
}

bool TDmTorvane::Dados_ContasPed(int fIDPedido) {
  ContasAux.Cds.close();
  ContasAux.Qry.setSql(q("select * from contas where contas.idpedido = :pID"));
  ContasAux.Qry.params().clear();
  ContasAux.Qry.params().setValue(QStringLiteral("pID"), fIDPedido);
  return ContasAux.reopen();
}

bool TDmTorvane::Dados_Caixa(fiscal::DateTime fData, bool Aberto) {
  QString sql = q("select * from caixa where caixa.hora_abertura >= :pData");
  if (Aberto) sql += q(" and caixa.fechado = 'N'");
  Caixa.Cds.close();
  Caixa.Qry.setSql(sql);
  Caixa.Qry.params().clear();
  Caixa.Qry.params().setDate(QStringLiteral("pData"), fData);
  return Caixa.reopen();
}

bool TDmTorvane::Dados_CaixaID(int fIDCaixa, bool Aberto) {
  QString sql = q("select * from caixa where caixa.ID = :pID");
  if (Aberto) sql += q(" and caixa.fechado = 'N'");
  Caixa.Cds.close();
  Caixa.Qry.setSql(sql);
  Caixa.Qry.params().clear();
  Caixa.Qry.params().setValue(QStringLiteral("pID"), fIDCaixa);
  return Caixa.reopen();
}

bool TDmTorvane::Dados_CaixaF(fiscal::DateTime fData, bool Aberto, const QString& fID) {
  QString sql = q("select * from caixa where caixa.data_abertura = :pData");
  Caixa.Cds.close();
  Caixa.Qry.params().clear();
  Caixa.Qry.params().setDate(QStringLiteral("pData"), fData);
  if (!fID.trimmed().isEmpty()) {
    bool ok = false;
    const int funcionario = fID.trimmed().toInt(&ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(fID));
    sql += q(" and caixa.idfunc = :pIDFunc");
    Caixa.Qry.params().setValue(QStringLiteral("pIDFunc"), funcionario);
  }
  if (Aberto) sql += q(" and caixa.fechado = 'N'");
  Caixa.Qry.setSql(sql);
  return Caixa.reopen();
}

bool TDmTorvane::Dados_CaixaDeAte(const QString& cxde, const QString& cxate) {
  const QDateTime de = dataHoraDoTexto(cxde);
  const QDateTime ate = dataHoraDoTexto(cxate);
  Caixa.Cds.close();
  Caixa.Qry.setSql(
      q("select * from caixa where caixa.hora_abertura >= :pDatade "
        "and caixa.hora_fechamento <= :pDatate"));
  Caixa.Qry.params().clear();
  Caixa.Qry.params().setValue(QStringLiteral("pDatade"), de);
  Caixa.Qry.params().setValue(QStringLiteral("pDatate"), ate);
  return Caixa.reopen();
}

bool TDmTorvane::Dados_CaixaMov(int fID) {
  CaixaMov.Cds.close();
  CaixaMov.Qry.params().setValue(QStringLiteral("pID"), fID);
  return CaixaMov.reopen();
}

bool TDmTorvane::Dados_Cheque(int fID) {
  Cheques.Cds.close();
  Cheques.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Cheques.reopen();
}

bool TDmTorvane::Grava_MovCaixa(const QString& fHistorico, const QString& fOrigem,
                                const QString& fDC, double fValor) {
  try {
    gravaMovimento(fHistorico, fOrigem, fDC, fValor);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<TDmTorvane::CaixaAberto> TDmTorvane::VerificaCaixaAberto() {
  QSqlQuery query = db_.execute(q("select c.data_abertura,c.idoperador,u.usuario "
                                  "from caixa c, usuarios u where c.idoperador = u.id "
                                  "and c.data_fechamento is null and c.caixa = :pCaixa"),
                                {PAFECF->cashRegister()});
  if (!query.next()) return std::nullopt;
  return CaixaAberto{query.value(2).toString().trimmed(),
                     fromQDateTime(query.value(0).toDateTime())};
}

void TDmTorvane::GravaQuitacaoConta(fiscal::DateTime pDataBaixa, double pValor,
                                    const QString& pNossoNum) {
  if (pDataBaixa < *fiscal::DateTime::fromDate(2016, 1, 1)) pDataBaixa = DataAtual(clock_);
  bool ok = false;
  const qlonglong nossoNumero = pNossoNum.trimmed().toLongLong(&ok);
  if (!ok) {
    throw fiscal::EConvertError("'" + pNossoNum.toStdString() + "' is not a valid integer value");
  }
  db_.execute(
      q("update contas c set c.data_quit = :pData, c.valor_quitato = :pValor "
        "where cast(c.nosso_numero as bigint) = :pNossoNum"),
      {toQDateTime(pDataBaixa.datePart()), fiscal::roundHalfAwayFromZero(pValor, 2), nossoNumero});
}

void TDmTorvane::GravaQuitacaoDocumento(int pIDConta, double pValorPago) {
  try {
    db_.execute(q("update contas c set c.valor_quitato = :pValor, c.data_quit = current_date "
                  "where c.id = :pID"),
                {fiscal::roundHalfAwayFromZero(pValorPago, 2), pIDConta});
  } catch (const EDatabaseError& error) {
    dialogs_.showMessage(error.text());
  }
}

void TDmTorvane::GravaFechamentoCaixaDiario(fiscal::DateTime DataFechamento, double Dinheiro,
                                            double Cartao, double Cheque, double Outros) {
  if (DataFechamento.dayNumber() <= 0) DataFechamento = DataAtual(clock_);
  try {
    if (!Dados_Caixa(DataFechamento, true)) return;
    TotaisCaixaDia(DataFechamento);
    CdsCaixa.edit();
    const auto field = [&](const char* name) -> Field& { return CdsCaixa.fieldByName(q(name)); };
    field("DATA_FECHAMENTO").setAsDateTime(clock_.now());
    field("HORA_FECHAMENTO").setAsDateTime(clock_.now());
    field("VALOR_FECHAMENTO").setAsFloat(gTotalCreditoCaixa - gTotalDebitoCaixa);
    field("VALOR_DINHEIRO").setAsFloat(Dinheiro);
    field("VALOR_CARTAO").setAsFloat(Cartao);
    field("VALOR_CHEQUE").setAsFloat(Cheque);
    field("VALOR_OUTROS").setAsFloat(Outros);
    field("FECHADO").setAsString(q("S"));
    if (!GravaClientDataSet(CdsCaixa, dialogs_)) CdsCaixa.cancel();
  } catch (const std::exception&) {
    dialogs_.warning(q("Erro ao efetuar fechamento!!!"));
  }
}

void TDmTorvane::GravaNossoNumBanco(int pIDBanco, int pNossoNumero) {
  db_.execute(q("update bancos b set b.nosso_numero = :pNosso where b.id = :pID"),
              {pNossoNumero, pIDBanco});
}

void TDmTorvane::GravaContadorRemessa(int pContadorRemessa) {
  db_.execute(q("update config c set c.cont_remessa = :pCont where c.id_empresa = :pEmpresa"),
              {pContadorRemessa, gIDEmpresa});
}

bool TDmTorvane::GravaContaAdicionalPagtoParcial(int pIDConta, double pValor) {
  try {
    gravaContaParcial(pIDConta, pValor);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TDmTorvane::gravaContaParcial(int idConta, double valor) {
  db_.execute(q("execute procedure proc_grava_conta_parcial(:pIDConta, :pValorParcial)"),
              {idConta, fiscal::roundHalfAwayFromZero(valor, 4)});
}

void TDmTorvane::ApagaContasVinculadas(int idConta) {
  db_.execute(q("delete from contas x where x.idctavinculada = :pID"), {idConta});
}

void TDmTorvane::gravaMovimento(const QString& historico, const QString& origem, const QString& dc,
                                double valor) {
  db_.execute(q("insert into caixa_mov (id, id_caixa, data_mov, historico, origem, dc, valor, "
                "idfunc, idpedido) values (gen_id(caixa_mov_id,1), :id_caixa, :data_mov, "
                ":historico, :origem, :dc, :valor, :idfunc, :idpedido)"),
              {CdsCaixa.fieldByName(q("ID")).asInteger(), toQDateTime(clock_.now()), historico,
               origem, dc, valor, CdsCaixa.fieldByName(q("IDFUNC")).asInteger(), 0});
}

// Runs inside the apply's transaction: the rest of a partial settlement, the cash movement and
// the deletion of the linked accounts on a reversal all stand or fall with the settlement.
void TDmTorvane::CdsContasAfterApplyUpdates(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  const auto conta = [&](const char* prefixo, const char* separador, const char* vencimento) {
    return q(prefixo) + field("NUMCONTA").asString() + q(separador) + field("SERIE").asString() +
           q(vencimento) +
           formatDateTimeMask(QStringLiteral("dd/mm/yyyy"), field("DATA_VENC").asDateTime());
  };
  const auto movimenta = [&](const QString& historico, const QString& origem, const QString& dc,
                             double valor) {
    if (!Dados_Caixa(DataAtual(clock_), true)) return;
    gravaMovimento(historico.left(kTamanhoHistorico), origem, dc, valor);
  };

  if (sProcessoQui == 1) {
    // Interest and fine are owed on top of the account; the discount comes off it.
    const fiscal::Money saldo = field("VALOR_CONTA").asMoney() +
                                field("VALOR_ACRESCIMO").asMoney() + field("JUROS").asMoney() +
                                field("MULTA").asMoney() - field("VALOR_DESCONTO").asMoney();
    const fiscal::Money quitado = field("VALOR_QUITATO").asMoney();
    if (quitado < saldo) gravaContaParcial(field("ID").asInteger(), (saldo - quitado).toDouble());
    QString historico, origem, dc;
    if (sTipoConta == 1) {
      historico = conta("PAGTO CONTA No ", "/", "VENC: ");
      origem = q("CONTAS A PAGAR");
      dc = q("D");
    } else if (sTipoConta == 0) {
      historico = conta("RECBTO CONTA No ", "/", ", VENC: ");
      origem = q("CONTAS A RECEBER");
      dc = q("C");
    }
    movimenta(historico, origem, dc, sRemoveQui == 1 ? sValorQuitato : quitado.toDouble());
  }
  if (sRemoveQui == 1) {
    ApagaContasVinculadas(field("ID").asInteger());
    QString historico, origem, dc;
    if (sTipoConta == 1) {
      historico = conta("ESTORNO DE CONTA No ", "/", "VENC: ");
      origem = q("CONTAS A PAGAR");
      dc = q("C");
    } else if (sTipoConta == 0) {
      historico = conta("ESTORNO DE CONTA No ", "/ ", ", VENC: ");
      origem = q("CONTAS A RECEBER");
      dc = q("D");
    }
    movimenta(historico, origem, dc,
              sValorQuitato != 0 ? sValorQuitato : field("VALOR_QUITATO").asFloat());
  }
}

void TDmTorvane::CdsContasNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(QStringLiteral("CONTAS"), &db_));
  field("IDEMPRESA").setAsInteger(gIDEmpresa);
  field("DATA_LANC").setAsDateTime(DataAtual(clock_));
  field("STATUS").setAsInteger(0);
  field("TIPO").setAsInteger(sTipoConta);
  for (const char* name :
       {"VALOR_CONTA", "VALOR_DESCONTO", "VALOR_ACRESCIMO", "JUROS", "MULTA", "VALOR_QUITATO"}) {
    field(name).setAsFloat(0);
  }
}

void TDmTorvane::CdsContasBeforePost(ClientDataSet& dataSet) {
  if (sProcessoQui != 1) return;
  dataSet.fieldByName(q("DATA_QUIT")).setAsDateTime(DataAtual(clock_));
  dataSet.fieldByName(q("STATUS")).setAsInteger(1);
  dataSet.fieldByName(q("VALOR_QUITATO")).setAsFloat(sValorQuitacao);
}

void TDmTorvane::CdsCaixaNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(QStringLiteral("CAIXA"), &db_));
  field("IDEMPRESA").setAsInteger(gIDEmpresa);
  field("DATA_ABERTURA").setAsDateTime(DataAtual(clock_));
  field("HORA_ABERTURA").setAsDateTime(DataAtual(clock_));
  field("VALOR_ABERTURA").setAsFloat(0);
  field("VALOR_FECHAMENTO").setAsFloat(0);
  field("FECHADO").setAsString(q("N"));
}

void TDmTorvane::CdsCaixaMovNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(QStringLiteral("CAIXA_MOV"), &db_));
  field("ID_CAIXA").setAsInteger(CdsCaixa.fieldByName(q("ID")).asInteger());
  field("DATA_MOV").setAsDateTime(DataAtual(clock_));
  field("VALOR").setAsFloat(0);
  field("IDFUNC").setValue(CdsCaixa.fieldByName(q("IDFUNC")).value());
}

void TDmTorvane::CdsChequesNewRecord(ClientDataSet& dataSet) {
  const auto field = [&](const char* name) -> Field& { return dataSet.fieldByName(q(name)); };
  field("ID").setAsInteger(ProximoID(QStringLiteral("CHEQUES"), &db_));
  field("DATA_CAD").setAsDateTime(DataAtual(clock_));
  field("VALOR").setAsFloat(0);
  field("STATUS").setAsInteger(0);
  if (CdsPedidos.active()) {
    field("ID_PEDIDO").setAsInteger(CdsPedidos.fieldByName(q("ID")).asInteger());
  }
}

}  // namespace app
