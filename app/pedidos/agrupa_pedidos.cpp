#include "app/pedidos/agrupa_pedidos.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

#include "app/pedidos/contexto_pedido.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The columns the grouped order takes from the first selected order.
constexpr const char* kCabecalho[] = {"IDCLIENTE",
                                      "ID_VENDEDOR",
                                      "ID_CLASSIFICACAO",
                                      "ID_FORMAPAG",
                                      "IDEMPRESA",
                                      "IDPLANOCONTAS",
                                      "IDCENTROCUSTO",
                                      "CLIENTE",
                                      "END_ENTREGA",
                                      "NUM_END_ENTREGA",
                                      "COMPL_END_ENTREGA",
                                      "BAIRRO_END_ENTREGA",
                                      "CID_END_ENTREGA",
                                      "UF_END_ENTREGA",
                                      "TIPODOC",
                                      "TIPO_PEDIDO",
                                      "COO",
                                      "CCF",
                                      "GNF",
                                      "DAV",
                                      "CNPJCPF",
                                      "INSCEST",
                                      "NATOP",
                                      "MODELO",
                                      "OBSNFE_1",
                                      "OBSNFE_2",
                                      "OBSNFE_3",
                                      "OBSNFE_4"};

// The columns of an item that its copy gets from the rules instead.
bool propriaDoItem(const QString& coluna) {
  return coluna == QLatin1String("ID") || coluna == QLatin1String("IDPEDIDO") ||
         coluna == QLatin1String("NUM_ITEM") || coluna == QLatin1String("MD5REGISTRO");
}

std::map<QString, QVariant> linha(const QSqlQuery& query) {
  std::map<QString, QVariant> valores;
  const QSqlRecord record = query.record();
  for (int i = 0; i < record.count(); ++i)
    valores[record.fieldName(i).toUpper()] = query.value(i);
  return valores;
}

// The selected orders may all be grouped: open, not cancelled and without an NF-e key.
bool podemSerAgrupados(Database& database, DialogService& dialogs, const std::vector<int>& ids) {
  for (const int id : ids) {
    QSqlQuery query = database.execute(
        q("select pedido_num, confirmada, cancelado, chave_nfe from pedido where id = :pID"), {id});
    const bool existe = query.next();
    const QString numero = existe ? query.value(0).toString().trimmed() : QString::number(id);
    if (!existe || query.value(1).toString().trimmed() == QLatin1String("S") ||
        query.value(2).toString().trimmed() == QLatin1String("S") ||
        !query.value(3).toString().trimmed().isEmpty()) {
      dialogs.warning(q("O pedido ") + numero + q(" não pode ser agrupado. Verifique!!!"));
      return false;
    }
  }
  return true;
}

int agrupa(TDmTorvane& dm, DialogService& dialogs, const std::vector<int>& ids) {
  Database& database = dm.conexao();
  ClientDataSet& pedidos = dm.CdsPedidos;
  ClientDataSet& itens = dm.CdsPedidoItens;
  Transaction transaction(database);

  QSqlQuery origem = database.execute(q("select * from pedido where pedido.id = :pID"), {ids[0]});
  if (!origem.next()) throw EtapaRecusada{};
  const std::map<QString, QVariant> primeiro = linha(origem);
  dm.Dados_Pedido(0);
  pedidos.append();
  const auto pedido = [&](const char* name) -> Field& { return pedidos.fieldByName(q(name)); };
  const int novo = pedido("ID").asInteger();
  pedido("PEDIDO_NUM").setAsString(QString::fromStdString(ZerosEsquerda(std::to_string(novo), 10)));
  for (const char* coluna : kCabecalho)
    pedido(coluna).setValue(primeiro.at(q(coluna)));
  pedido("CONFIRMADA").setAsString(q("N"));
  pedido("ENTREGUE").setAsString(q("N"));
  if (!GravaClientDataSet(pedidos, dialogs)) throw EtapaRecusada{};

  dm.Dados_PedidoItens(novo);
  for (const int id : ids) {
    QSqlQuery origens = database.execute(
        q("select pedido_itens.* from pedido_itens where pedido_itens.idpedido = :pID "
          "order by id"),
        {id});
    std::vector<std::map<QString, QVariant>> fontes;
    while (origens.next())
      fontes.push_back(linha(origens));
    for (const auto& fonte : fontes) {
      QSqlQuery produto = database.execute(q("select id from produtos where produtos.id = :pID"),
                                           {fonte.at(q("IDPRODUTO"))});
      if (!produto.next()) {
        dialogs.showMessage(q(" Produto nao cadastrado no sistema"));
        throw EtapaRecusada{};
      }
      itens.append();
      for (const auto& [coluna, valor] : fonte) {
        Field* field = itens.findField(coluna);
        if (field != nullptr && field->hasColumn() && !propriaDoItem(coluna))
          field->setValue(valor);
      }
      if (!GravaClientDataSet(itens, dialogs)) throw EtapaRecusada{};
    }
  }
  RecalculaTotaisPedido(dm, database);
  if (!GravaClientDataSet(pedidos, dialogs)) throw EtapaRecusada{};
  transaction.commit();
  return novo;
}

}  // namespace

std::optional<int> AgrupaPedidos(TDmTorvane& dm, DialogService& dialogs,
                                 const std::vector<int>& ids) {
  if (ids.empty()) return std::nullopt;
  if (!podemSerAgrupados(dm.conexao(), dialogs, ids)) return std::nullopt;
  std::optional<int> novo;
  ExecutaEtapas(dialogs, [&] { novo = agrupa(dm, dialogs, ids); });
  // After a rollback the datasets are read again: their logs no longer match the database.
  const int carregado = novo.value_or(0);
  dm.Dados_Pedido(carregado);
  dm.Dados_PedidoItens(carregado);
  dm.Dados_ContasPedido(carregado, 0);
  dm.Dados_VolumesNFe(carregado);
  return novo;
}

}  // namespace app
