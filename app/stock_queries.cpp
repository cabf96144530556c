#include "app/stock_queries.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <vector>

namespace app {

double EstoqueEmpresa(Database& database, int idProduto, int idEmpresa) {
  QSqlQuery query = database.execute(QStringLiteral("select estoque.quantidade from estoque "
                                                    "where estoque.idproduto = :pIDProd "
                                                    "and estoque.idempresa = :pIDEmpresa"),
                                     {idProduto, idEmpresa});
  return query.next() ? query.value(0).toDouble() : 0.0;
}

void GravaEstoqueEmpresa(Database& database, int idProduto, int idEmpresa, double quantidade) {
  database.execute(QStringLiteral("update estoque set estoque.quantidade = :pQuant "
                                  "where estoque.idproduto = :pIDProd "
                                  "and estoque.idempresa = :pIDempresa"),
                   {quantidade, idProduto, idEmpresa});
}

int RetornaTipoProduto(Database& database, int idProduto) {
  QSqlQuery query = database.execute(
      QStringLiteral("select produtos.TIPOPROD from produtos where produtos.id = :pID"),
      {idProduto});
  return query.next() ? query.value(0).toInt() : 0;
}

QString RetornaDescricaoProduto(Database& database, int idProduto) {
  QSqlQuery query = database.execute(
      QStringLiteral("select produtos.descricao from produtos where produtos.id = :pID"),
      {idProduto});
  return query.next() ? query.value(0).toString() : QString();
}

int ProximoNumeroTamanho(Database& database) {
  QSqlQuery query = database.execute(
      QStringLiteral("select coalesce(max(p.numero),0)+1 as numero from produto_tamanho p"));
  return query.next() ? query.value(0).toInt() : 1;
}

void CriaEstoqueEmpresa(Database& database, int idProduto, int idEmpresa, double quantidade) {
  std::vector<std::pair<int, double>> produtos;
  {
    QSqlQuery query =
        idProduto > 0
            ? database.execute(QStringLiteral("select produtos.id,produtos.estoque from produtos "
                                              "where produtos.id = :pIDProd"),
                               {idProduto})
            : database.execute(QStringLiteral("select produtos.id,produtos.estoque from produtos"));
    while (query.next())
      produtos.emplace_back(query.value(0).toInt(), query.value(1).toDouble());
  }
  for (const auto& [id, estoque] : produtos) {
    QSqlQuery existing = database.execute(QStringLiteral("select * from estoque "
                                                         "where estoque.idproduto = :pIDProd "
                                                         "and estoque.idempresa = :pIDEmpresa"),
                                          {id, idEmpresa});
    if (existing.next()) continue;
    const double inicial = quantidade > 0 ? quantidade : std::trunc(estoque);
    database.execute(QStringLiteral("insert into estoque(id,idempresa,idproduto,quantidade) "
                                    "values(gen_id(estoque_id,1),:pIDEmpresa,:pidProd,:pQuant)"),
                     {idEmpresa, id, inicial});
  }
}

void InsereProdutoAliquota(Database& database, int idProduto, const QString& uf, const QString& cst,
                           const QString& cfop, double aliquota, double reducaoBase,
                           const QString& csosn) {
  database.execute(
      QStringLiteral("insert into produto_aliquota "
                     "(id, idproduto, uf, cst, cfop, aliquota, reducao_base, csosn) "
                     "values (gen_id(produto_aliquota_id,1), :idproduto, :uf, :cst, :cfop, "
                     ":aliquota, :reducao_base, :csosn)"),
      {idProduto, uf, cst, cfop, aliquota, reducaoBase, csosn});
}

}  // namespace app
