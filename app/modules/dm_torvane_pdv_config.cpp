// The fiscal printer's settings kept in the database, the terminal and printer lookups, the
// mobile-phone top-ups, the billing flags of a receivable, the day stock and the small checks of
// the point of sale.

#include <QSqlQuery>

#include <exception>
#include <utility>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// An empty text bound as '' (a null one would be bound as NULL and match nothing).
QString texto(const QString& valor) {
  return valor.isNull() ? QStringLiteral("") : valor;
}

}  // namespace

bool TDmTorvane::Dados_ConfigECF() {
  ConfigECF.Cds.close();
  ConfigECF.Qry.setSql(q("select * from config_pdv"));
  ConfigECF.Qry.params().clear();
  return ConfigECF.reopen();
}

void TDmTorvane::GravaConfigECFBanco() {
  const ConfiguracaoECF ecf = terminal().configuracaoECF();
  if (Dados_ConfigECF()) {
    CdsConfigECF.first();
    CdsConfigECF.edit();
  } else {
    CdsConfigECF.append();
  }
  const auto campo = [&](const char* nome) -> Field& { return CdsConfigECF.fieldByName(q(nome)); };
  campo("NUMSERIE").setAsString(ecf.Serial);
  campo("PORTA").setAsString(ecf.Porta);
  campo("MODELO").setAsInteger(ecf.Modelo);
  campo("BAUDRATE").setAsInteger(ecf.BaudRate);
  campo("DATABITS").setAsInteger(ecf.DataBits);
  campo("PARITY").setAsInteger(ecf.Parity);
  campo("STOPBITS").setAsInteger(ecf.StopBits);
  campo("HANDSHAKING").setAsInteger(ecf.HandShaking);
  campo("HARDFLOW").setAsInteger(ecf.HardFlow ? 1 : 0);
  campo("SOFTFLOW").setAsInteger(ecf.SoftFlow ? 1 : 0);
  if (!GravaClientDataSet(CdsConfigECF, dialogs_)) CdsConfigECF.cancel();
}

bool TDmTorvane::Dados_PDVaux() {
  PDVaux.Cds.close();
  PDVaux.Qry.setSql(q("select * from dados_pdv"));
  PDVaux.Qry.params().clear();
  return PDVaux.reopen();
}

QString TDmTorvane::RetornaModeloECF(const QString& NumSerie) {
  QSqlQuery linha = db_.execute(
      q("select d.modelo_ecf from dados_pdv d where d.serial_ecf = :pSerial"), {texto(NumSerie)});
  const QString modelo = linha.next() ? linha.value(0).toString().trimmed() : QString();
  return modelo.isEmpty() ? terminal().dadosImpressora().ModeloECF : modelo;
}

QString TDmTorvane::RetornaSerialECF(int COO, fiscal::DateTime Data) {
  QSqlQuery linha =
      db_.execute(q("select p.numserieecf from pedido p where p.coo = :pCOO "
                    "and p.data_entrega >= :pDia and p.data_entrega < :pDiaSeguinte "
                    "order by p.id"),
                  {COO, toQDate(Data.datePart()), toQDate(Data.datePart().plusDays(1))});
  const QString serie = linha.next() ? linha.value(0).toString().trimmed() : QString();
  return serie.isEmpty() ? terminal().configuracaoECF().Serial : serie;
}

bool TDmTorvane::Dados_Recargas(fiscal::DateTime pData) {
  Recargas.Cds.close();
  Recargas.Qry.setSql(q("select * from recargas r where r.caixa = :pCaixa and r.data = :pData"));
  Recargas.Qry.params().clear();
  Recargas.Qry.params().setValue(q("pCaixa"), texto(PAFECF->cashRegister()));
  Recargas.Qry.params().setDate(q("pData"), pData.datePart());
  return Recargas.reopen();
}

void TDmTorvane::GravaDadosRecarga(const QString& pDDD, const QString& pCelular) {
  try {
    const TransacaoTEF tef = terminal().transacaoTEF();
    const int tipoDocumento = tef.BinCartao.trimmed().isEmpty() ? 0 : 2;
    const fiscal::DateTime agora = clock_.now();
    Dados_Recargas(agora);
    CdsRecargas.append();
    const auto campo = [&](const char* nome) -> Field& { return CdsRecargas.fieldByName(q(nome)); };
    campo("DATA").setAsDateTime(agora.datePart());
    campo("HORA").setAsDateTime(agora.timePart());
    // A fixed-width text longer than its column would be cut: the phone is refused instead.
    for (const auto& [nome, texto] : {std::pair{"DDD", pDDD}, {"CELULAR", pCelular}}) {
      Field& destino = campo(nome);
      if (texto.size() > destino.size()) {
        throw EDatabaseError(
            q("%1 \"%2\" com mais de %3 caracteres.").arg(q(nome), texto).arg(destino.size()));
      }
      destino.setAsString(texto);
    }
    campo("VALOR").setAsFloat(tef.VrOriginal);
    campo("NSU").setAsString(tef.NSU);
    campo("NOME_REDE").setAsString(tef.NomeRede);
    campo("CAIXA").setAsString(PAFECF->cashRegister());
    campo("TIPO_DOCUMENTO").setAsInteger(tipoDocumento);
    // A refused save showed its message.
    if (!GravaClientDataSet(CdsRecargas, dialogs_)) CdsRecargas.cancel();
  } catch (const std::exception& falha) {
    if (CdsRecargas.state() == TDataSetState::dsInsert) CdsRecargas.cancel();
    dialogs_.showMessage(QString::fromUtf8(falha.what()));
  }
}

void TDmTorvane::GravaCobrancaImpressa(int pIDCobranca) {
  db_.execute(q("update contas c set c.boleto_impresso = :pFlag where c.id = :pID"),
              {q("S"), pIDCobranca});
}

void TDmTorvane::GravaCobrancaRemessa(int pIDCobranca) {
  db_.execute(q("update contas c set c.remessa_enviada = :pFlag where c.id = :pID"),
              {q("S"), pIDCobranca});
}

bool TDmTorvane::AtualizaEstoquedoDia() {
  TDmProdutos& produtos = moduloProdutos();
  const auto controlaEstoque = [&] {
    return produtos.CdsProdutos.fieldByName(q("CONTROLAR_ESTOQUE")).asString() ==
           QLatin1String("S");
  };
  try {
    Transaction transacao = IniciaTransacao(&db_);
    std::vector<int> ids;
    QSqlQuery lista = db_.execute(
        q("select pr.id from produtos pr where pr.combustivel = :pCombustivel order by pr.id"),
        {q("N")});
    while (lista.next())
      ids.push_back(lista.value(0).toInt());
    for (const int id : ids) {
      if (!produtos.Dados_Produto(id) || !controlaEstoque()) continue;
      const int tipo = RetornaTipoProduto(id);
      produtos.Grava_EstoqueDia(id);
      if (tipo != 1 || !produtos.Dados_ProdComposto(id)) continue;
      // Every component that exists, whatever its own stock control.
      std::vector<int> componentes;
      ClientDataSet& composicao = produtos.CdsProdutoComposto;
      for (composicao.first(); !composicao.eof(); composicao.next())
        componentes.push_back(composicao.fieldByName(q("ID_PRODUTO")).asInteger());
      for (const int componente : componentes) {
        if (produtos.Dados_Produto(componente)) produtos.Grava_EstoqueDia(componente);
      }
    }
    if (Dados_DadosTecnicos()) {
      if (CdsDadosTecnicos.state() != TDataSetState::dsEdit &&
          CdsDadosTecnicos.state() != TDataSetState::dsInsert) {
        CdsDadosTecnicos.edit();
      }
      CdsDadosTecnicos.fieldByName(q("DATA_ESTOQUE")).setAsDateTime(gDataUltimoDocECF);
      CdsDadosTecnicos.fieldByName(q("HORA_ESTOQUE")).setAsDateTime(gHoraUltimoDocECF);
      if (!GravaClientDataSet(CdsDadosTecnicos, dialogs_)) {
        CdsDadosTecnicos.cancel();
        return false;  // the guard rolls the day stock back
      }
    }
    transacao.commit();
    return true;
  } catch (const ETransactionAborted&) {
    return false;  // a nested save showed its message
  }
}

double TDmTorvane::CapturaQuantVendidaData(int pIDProd, fiscal::DateTime pDataMov) {
  QSqlQuery soma =
      db_.execute(q("select sum(i.quantidade) as quant from pedido p "
                    "inner join pedido_itens i on p.id = i.idpedido "
                    "where p.data_entrega >= :pDia and p.data_entrega < :pDiaSeguinte "
                    "and p.confirmada = :pConfirmada and p.cancelado = :pCancelado and p.coo > 0 "
                    "and i.idproduto = :pIDProd and i.cancelado is distinct from :pItemCancelado"),
                  {toQDate(pDataMov.datePart()), toQDate(pDataMov.datePart().plusDays(1)), q("S"),
                   q("N"), pIDProd, q("S")});
  return soma.next() ? soma.value(0).toDouble() : 0;
}

bool TDmTorvane::VerificaNotaManualEmitida(const QString& Numero) {
  QSqlQuery linha = db_.execute(q("select x.id from pedido x where x.numero_doc = :pNumero "
                                  "and x.notamanual = :pManual and x.cancelado = :pCancelado "
                                  "and x.idempresa = :pIDEmpresa"),
                                {texto(Numero), q("S"), q("N"), gIDEmpresa});
  return linha.next();
}

bool TDmTorvane::VerificaUltimoCaixaAberto() {
  QSqlQuery conta =
      db_.execute(q("select coalesce(count(x.id), 0) as ncaixa from caixa x "
                    "where x.data_fechamento is null"));
  return !conta.next() || conta.value(0).toInt() <= 0;
}

}  // namespace app
