#include "app/routines/devolucao.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <set>

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// What the returns that stand brought back of each product, by the product's code.
std::map<std::string, fiscal::Money> devolvidoAntes(const Database& db,
                                                    const std::vector<std::string>& chaves,
                                                    int pedidoDaDevolucao) {
  std::set<int> pedidos;
  // PEDIDO_NFE_REFERENCIADA by its key's index, the orders by PK_PEDIDO, their items by
  // IX_PEDIDO_ITENS_IDPEDIDO.
  for (const std::string& chave : std::set<std::string>(chaves.begin(), chaves.end())) {
    QSqlQuery query = db.execute(
        q("select r.id_pedido from pedido_nfe_referenciada r join pedido p on p.id = "
          "r.id_pedido where r.chave_nfe = :pChave and r.id_pedido <> :pPedido and "
          "coalesce(p.cancelado, 'N') <> 'S' and trim(coalesce(p.chave_nfe, '')) <> '' and "
          "NFE_CANCELADA(p.status_nfe) = 0"),
        {QString::fromStdString(chave), pedidoDaDevolucao});
    while (query.next())
      pedidos.insert(query.value(0).toInt());
  }
  std::map<std::string, fiscal::Money> devolvido;
  for (const int pedido : pedidos) {
    QSqlQuery itens = db.execute(q("select i.idproduto, i.quantidade from pedido_itens i "
                                   "where i.idpedido = :pPedido and i.cancelado = 'N'"),
                                 {pedido});
    while (itens.next()) {
      devolvido[std::to_string(itens.value(0).toInt())] +=
          fiscal::Money::fromDouble(itens.value(1).toDouble());
    }
  }
  return devolvido;
}

}  // namespace

std::unique_ptr<fiscal::TNFe> NotaGuardada(const Database& db, const std::string& chave) {
  QSqlQuery query = db.execute(
      q("select x.arquivo_xml from nfe_xml x where x.chave_nfe = :pChave"),  // PK_NFE_XML
      {QString::fromStdString("NFe" + chave)});
  if (!query.next()) return nullptr;
  const QVariant xml = query.value(0);
  auto nota = std::make_unique<fiscal::TNFe>();
  nota->SetXMLString(xml.typeId() == QMetaType::QByteArray ? xml.toByteArray().toStdString()
                                                           : xml.toString().toStdString());
  return nota;
}

fiscal::Money SaldoDevolvivel::resta() const {
  return std::max(vendido - devolvidoAntes, fiscal::Money());
}

std::vector<SaldoDevolvivel> SaldosDevolviveis(const Database& db,
                                               const std::vector<std::string>& chaves,
                                               const std::vector<const fiscal::TNFe*>& notas,
                                               int pedidoDaDevolucao) {
  std::vector<SaldoDevolvivel> saldos;
  std::map<std::string, std::size_t> posicao;
  for (const fiscal::TNFe* nota : notas) {
    for (int i = 0; i < nota->Det.Count(); ++i) {
      const fiscal::TProd& prod = nota->Det.Items(i).Prod;
      const auto [onde, novo] = posicao.try_emplace(prod.cProd, saldos.size());
      if (novo) {
        saldos.push_back({prod.cProd,
                          prod.xProd,
                          prod.uCom,
                          fiscal::Money::parse(prod.vUnCom.toXml(4)).value_or(fiscal::Money()),
                          {},
                          {}});
      }
      saldos[onde->second].vendido += prod.qCom;
    }
  }
  const std::map<std::string, fiscal::Money> antes = devolvidoAntes(db, chaves, pedidoDaDevolucao);
  for (SaldoDevolvivel& saldo : saldos)
    if (const auto it = antes.find(saldo.produto); it != antes.end())
      saldo.devolvidoAntes = it->second;
  return saldos;
}

bool OperacaoInterestadual(const QString& ufCliente, const QString& ufEmpresa) {
  const QString uf = ufCliente.trimmed();
  return !uf.isEmpty() && uf.compare(ufEmpresa.trimmed(), Qt::CaseInsensitive) != 0 &&
         uf.compare(QLatin1String("EX"), Qt::CaseInsensitive) != 0;
}

QString CfopDevolucaoDeVenda(const QString& ufCliente, const QString& ufEmpresa) {
  if (ufCliente.trimmed().compare(QLatin1String("EX"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("3202");
  return OperacaoInterestadual(ufCliente, ufEmpresa) ? QStringLiteral("2202")
                                                     : QStringLiteral("1202");
}

}  // namespace app
