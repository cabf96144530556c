// The fuel station's side of the main data module: the fuellings an NF-e sells or gives back, the
// nozzle of a fuel, and the Reducao Z and discontinuity questions of the fuel controls.

#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/modules/dm_posto.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/time/date_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

SqlQuery::Result consulta(Database& banco, const QString& sql,
                          const std::vector<std::pair<QString, QVariant>>& parametros) {
  SqlQuery query(banco, sql);
  for (const auto& [nome, valor] : parametros)
    query.params().setValue(nome, valor);
  return query.open();
}

fiscal::DateTime momento(const QVariant& valor) {
  if (!valor.isValid() || valor.isNull()) return {};
  if (valor.typeId() == QMetaType::QDate) return fromQDate(valor.toDate());
  return fromQDateTime(valor.toDateTime());
}

// A fuel item of an order that gets a fuelling of its own.
struct ItemCombustivel {
  int id = 0;
  QString bico;
  double quantidade = 0;
  double valor = 0;
};

}  // namespace

TDmPosto& TDmTorvane::posto() const {
  if (posto_ == nullptr) throw std::logic_error("Módulo do posto de combustível não configurado");
  return *posto_;
}

QString TDmTorvane::RetornaBicoProduto(int pIDProd) {
  const SqlQuery::Result bicos = consulta(db_,
                                          q("select first 1 b.bico_concentrador\n"
                                            "from produtos p\n"
                                            "inner join tanques_abastec t on t.id_produto = p.id\n"
                                            "inner join bicos_abastec b on b.id_tanque = t.id\n"
                                            "where p.id = :pIDProd\n"
                                            "order by b.bico_concentrador"),
                                          {{q("pIDProd"), pIDProd}});
  return bicos.rows.empty() ? QString() : bicos.rows.front().front().toString();
}

bool TDmTorvane::PedidoTemCombustivel(int IDPedido) {
  // The order's items by IX_PEDIDO_ITENS_IDPEDIDO, each product by its primary key.
  return !consulta(
              db_,
              q("select first 1 1 from pedido_itens i\n"
                "left join produtos p on p.id = i.idproduto\n"
                "where i.idpedido = :pIDPedido\n"
                "and (p.combustivel = :pCombustivel or i.id_abastecimento > 0)\n"
                "and (i.cancelado is null or i.cancelado <> :pCancelado)"),
              {{q("pIDPedido"), IDPedido}, {q("pCombustivel"), q("S")}, {q("pCancelado"), q("S")}})
              .rows.empty();
}

void TDmTorvane::VerificaGeraAbsProdCombustivel(int IDPedido, const QString& NumeroDoc) {
  const SqlQuery::Result linhas =
      consulta(db_,
               q("select i.id,i.idproduto,i.quantidade,i.valor\n"
                 "from pedido_itens i\n"
                 "inner join produtos p on i.idproduto = p.id\n"
                 "where i.idpedido = :pIDPedido\n"
                 "and p.combustivel = :pCombustivel\n"
                 "and i.cfop = :pCFOP\n"
                 "and (i.id_abastecimento is null or i.id_abastecimento = 0)\n"
                 "and (i.cancelado is null or i.cancelado <> :pCancelado)\n"
                 "order by i.id"),
               {{q("pIDPedido"), IDPedido},
                {q("pCombustivel"), q("S")},
                {q("pCFOP"), q("5929")},
                {q("pCancelado"), q("S")}});
  // One fuelling per item, on one nozzle of its fuel; a fuel without tank or nozzle gets none.
  std::vector<ItemCombustivel> itens;
  for (const std::vector<QVariant>& linha : linhas.rows) {
    ItemCombustivel item{linha[0].toInt(), RetornaBicoProduto(linha[1].toInt()),
                         linha[2].toDouble(), linha[3].toDouble()};
    if (!item.bico.isEmpty()) itens.push_back(std::move(item));
  }
  if (itens.empty()) return;

  TDmPosto& dmPosto = posto();
  std::shared_ptr<const ClientDataSet::Snapshot> lidos;
  try {
    Transaction transacao = IniciaTransacao(&db_);
    dmPosto.Dados_Abastecimentos(0, 0);
    lidos = dmPosto.CdsAbastecimentos.snapshot();
    for (const ItemCombustivel& item : itens) {
      const double ultimo = RetornaUltimoEncerranteBico(db_, item.bico);
      const double encerrante = ultimo + item.quantidade;
      const fiscal::DateTime agora = clock_.now();
      dmPosto.RegistraAbastecimentos(
          item.bico, QString::fromStdString(fiscal::FormatDateTimePtBr("dd/mm/yyyy", agora)),
          QString::fromStdString(fiscal::FormatDateTimePtBr("hh:nn:ss", agora)), encerrante,
          item.quantidade, item.valor, item.quantidade * item.valor, false, true, NumeroDoc);
      const int abastecimento = dmPosto.CdsAbastecimentos.fieldByName(q("ID")).asInteger();
      dmPosto.GravaEncerranteBico(item.bico, encerrante);
      VinculaItemAbastecimento(item.id, abastecimento, ultimo, encerrante);
    }
    transacao.commit();
  } catch (...) {
    // The fuellings of the items registered before the failure are not in the database.
    if (lidos) dmPosto.CdsAbastecimentos.restore(*lidos);
    throw;
  }
}

void TDmTorvane::VinculaItemAbastecimento(int idItem, int idAbastecimento, double ei, double ef) {
  // The nozzle the fuelling was registered on is the current row of the station's nozzles.
  ClientDataSet& bicos = posto().CdsBicos;
  DataSetTriplet item(db_, q("select * from pedido_itens i where i.id = :pID"), q("PEDIDO_ITENS"));
  item.Qry.params().setValue(q("pID"), idItem);
  if (!item.reopen()) return;
  const auto campo = [&](const char* nome) -> Field& { return item.Cds.fieldByName(q(nome)); };
  item.Cds.edit();
  campo("ID_ABASTECIMENTO").setAsInteger(idAbastecimento);
  campo("ID_BICO").setAsInteger(bicos.fieldByName(q("ID")).asInteger());
  campo("ID_BOMBA").setAsInteger(bicos.fieldByName(q("ID_BOMBA")).asInteger());
  campo("ID_TANQUE").setAsInteger(bicos.fieldByName(q("ID_TANQUE")).asInteger());
  campo("EI").setAsFloat(ei);
  campo("EF").setAsFloat(ef);
  campo("MD5REGISTRO").setAsString(QString::fromStdString(CalculaMD5Registro(item.Cds)));
  item.Cds.post();
  item.Cds.applyUpdates();
}

void TDmTorvane::VerificaAlteraStatusAbastecimento(int pIDPedido, bool Cancelamento) {
  const SqlQuery::Result linhas =
      consulta(db_,
               q("select p.numero_doc,p.data_entrega,p.hora_entrega,\n"
                 "       i.id_abastecimento\n"
                 "from pedido p\n"
                 "inner join pedido_itens i on p.id = i.idpedido\n"
                 "where i.idpedido = :pIDPedido\n"
                 "and i.id_abastecimento > 0\n"
                 "and (i.cancelado is null or i.cancelado <> :pCancelado)\n"
                 "order by i.id"),
               {{q("pIDPedido"), pIDPedido}, {q("pCancelado"), q("S")}});
  if (linhas.rows.empty()) return;
  TDmPosto& dmPosto = posto();
  Transaction transacao = IniciaTransacao(&db_);
  dmPosto.Dados_Abastecimentos(0, 0);
  for (const std::vector<QVariant>& linha : linhas.rows) {
    const int abastecimento = linha[3].toInt();
    if (Cancelamento) {
      dmPosto.AlteraStatusAbastecimento(abastecimento, 1, 0, QString(), {}, {});
    } else {
      dmPosto.AlteraStatusAbastecimento(abastecimento, 3, 0, linha[0].toString().trimmed(),
                                        momento(linha[1]), momento(linha[2]));
    }
  }
  transacao.commit();
}

fiscal::DateTime TDmTorvane::RetornaDataUltimaRedZ() {
  const SqlQuery::Result linhas =
      consulta(db_,
               q("select max(x.data_movimento) as data\n"
                 "from registro60m x\n"
                 "where x.caixa = :pCaixa\n"
                 "and x.automatica = :pAutomatica"),
               {{q("pCaixa"), PAFECF->cashRegister()}, {q("pAutomatica"), q("N")}});
  return linhas.rows.empty() ? fiscal::DateTime() : momento(linhas.rows.front().front());
}

void TDmTorvane::GravaReducaoZNaoAutomatica() {
  SqlQuery(db_, q("execute procedure proc_grava_redz_nao_automatica")).execSql();
}

double TDmTorvane::RetornaVolNotasDescontinuidade(int pIDPerda) {
  const SqlQuery::Result perda =
      consulta(db_, q("select x.ef,x.numbico from bico_perdas x\nwhere x.id = :pID"),
               {{q("pID"), pIDPerda}});
  if (perda.rows.empty()) return 0;
  const double ef = perda.rows.front()[0].toDouble();
  const QString bico = perda.rows.front()[1].toString().trimmed();
  // The nozzle code compared as the text it is.
  const SqlQuery::Result ultimo = consulta(db_,
                                           q("select coalesce(max(a.encerrante),0) as ea\n"
                                             "from abastecimentos a\n"
                                             "where a.num_bico = :pNumBico"),
                                           {{q("pNumBico"), ParametroBico(bico)}});
  const double ea = ultimo.rows.empty() ? 0 : ultimo.rows.front().front().toDouble();
  return ea - ef;
}

}  // namespace app
