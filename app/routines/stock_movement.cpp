#include "app/routines/stock_movement.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <exception>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"

namespace app {
namespace {

QString text(ClientDataSet& cds, const char* name) {
  return cds.fieldByName(QString::fromLatin1(name)).asString();
}

// The stamp of a movement: the day and the time of day it was made.
struct Momento {
  fiscal::DateTime data;
  fiscal::DateTime hora;
};

// Changes the product's stock in the current company by `delta` and makes the product's own
// stock the company's, with relative updates that hold the rows until the transaction ends, so
// a movement made meanwhile on another connection waits instead of being overwritten. The
// product is then saved through its dataset with the time of the change, so the fields derived
// from the record (its digest, the synchronisation flag) follow. False when the save is refused.
bool moveProductStock(TDmProdutos& produtos, int idProduto, double delta, const Momento& agora,
                      ConflitoNaGravacao conflito) {
  Database& database = produtos.conexao();
  database.execute(QStringLiteral("update estoque set quantidade = quantidade + :pQuant "
                                  "where idproduto = :pIDProd and idempresa = :pIDEmpresa"),
                   {delta, idProduto, gIDEmpresa});
  database.execute(QStringLiteral("update produtos p set p.estoque = coalesce("
                                  "(select e.quantidade from estoque e where e.idproduto = p.id "
                                  "and e.idempresa = :pIDEmpresa), p.estoque + :pQuant) "
                                  "where p.id = :pIDProd"),
                   {gIDEmpresa, delta, idProduto});
  produtos.Dados_Produto(idProduto);
  ClientDataSet& cds = produtos.CdsProdutos;
  cds.edit();
  cds.fieldByName(QStringLiteral("DATA_ESTOQUE")).setAsDateTime(agora.data);
  cds.fieldByName(QStringLiteral("HORA_ESTOQUE")).setAsDateTime(agora.hora);
  if (!GravaClientDataSet(cds, produtos.dialogs(), conflito)) {
    cds.cancel();
    return false;
  }
  return true;
}

// One row of the movement log. The log is reopened for each row: a dataset saved twice inside
// one transaction writes its earlier, not yet committed rows again.
bool logMovement(TDmProdutos& produtos, int fTipoMov, int idProduto, double quantidade) {
  produtos.Dados_MovimentoEst(0);
  return produtos.Grava_TabMovEst(fTipoMov, idProduto, quantidade);
}

// Every item of the order inside one transaction: all of them move, or none.
bool movimentaItens(TDmProdutos& produtos, int fTipoMov, ClientDataSet& fItens,
                    ConflitoNaGravacao conflito) {
  const double sinal = fTipoMov == 0 ? -1.0 : 1.0;
  const Momento agora{DataAtual(produtos.clock()), HoraAtual(produtos.clock())};
  Transaction transaction(produtos.conexao());
  for (fItens.first(); !fItens.eof(); fItens.next()) {
    const int idProduto = fItens.fieldByName(QStringLiteral("IDPRODUTO")).asInteger();
    const double quantidade = fItens.fieldByName(QStringLiteral("QUANTIDADE")).asFloat();
    produtos.Dados_Produto(idProduto);
    ClientDataSet& produto = produtos.CdsProdutos;
    if (text(produto, "CONTROLAR_ESTOQUE") != QStringLiteral("S") ||
        text(fItens, "CANCELADO") != QStringLiteral("N") ||
        text(produto, "COMBUSTIVEL") == QStringLiteral("S")) {
      continue;
    }
    const bool composto = produto.fieldByName(QStringLiteral("TIPOPROD")).asInteger() == 1;
    if (!composto || gControlarEstComp != QStringLiteral("N")) {
      if (!moveProductStock(produtos, idProduto, sinal * quantidade, agora, conflito)) return false;
      if (!logMovement(produtos, fTipoMov, idProduto, quantidade)) return false;
    }
    if (composto) {
      produtos.Dados_ProdComposto(idProduto);
      std::vector<std::pair<int, double>> componentes;
      ClientDataSet& composicao = produtos.CdsProdutoComposto;
      for (composicao.first(); !composicao.eof(); composicao.next()) {
        componentes.emplace_back(composicao.fieldByName(QStringLiteral("ID_PRODUTO")).asInteger(),
                                 composicao.fieldByName(QStringLiteral("QUANTIDADE")).asFloat());
      }
      for (const auto& [componente, porUnidade] : componentes) {
        const double movida = porUnidade * quantidade;
        if (!moveProductStock(produtos, componente, sinal * movida, agora, conflito)) return false;
        if (!logMovement(produtos, fTipoMov, idProduto, movida)) return false;
      }
    }
  }
  transaction.commit();
  return true;
}

}  // namespace

bool Movimenta_Estoque(TDmProdutos& produtos, int fTipoMov, ClientDataSet& fItens,
                       ConflitoNaGravacao conflito) {
  if (fTipoMov != 0 && fTipoMov != 1) return false;
  bool ok = false;
  try {
    ok = movimentaItens(produtos, fTipoMov, fItens, conflito);
  } catch (const EDatabaseConflict&) {
    produtos.CdsMovimentoEst.close();
    if (conflito == ConflitoNaGravacao::repassa) throw;
    ok = false;
  } catch (const std::exception&) {
    ok = false;
  }
  produtos.CdsMovimentoEst.close();
  return ok;
}

bool GeraRelatorioEstoqueComposto(Database& database, const std::filesystem::path& fNomeArquivo) {
  try {
    QFile file(QString::fromStdString(fNomeArquivo.string()));
    if (file.exists() && !file.remove()) return false;
    if (!file.open(QIODevice::WriteOnly)) return false;
    auto writeLine = [&file](const QString& line) {
      const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
      return file.write(bytes) == bytes.size();
    };
    std::vector<std::tuple<int, QString, QString>> compostos;
    {
      QSqlQuery query = database.execute(
          QStringLiteral("select c.id,p.descricao,p.unidade from produtos p, produto_composto c "
                         "where c.id = p.id group by c.id,p.descricao,p.unidade"));
      while (query.next()) {
        compostos.emplace_back(query.value(0).toInt(), query.value(1).toString(),
                               query.value(2).toString());
      }
    }
    const QString bar = QStringLiteral("|");
    for (const auto& [id, descricao, unidade] : compostos) {
      if (!writeLine(QStringLiteral("|001|") + QString::number(id) + bar + descricao + bar +
                     unidade + bar)) {
        return false;
      }
      QSqlQuery componentes = database.execute(
          QStringLiteral("select c.id_produto,c.descricao,c.unidade, e.quantidade as estoque,"
                         "c.quantidade from produto_composto c, estoque e "
                         "where c.id_produto = e.idproduto and c.id = :pID"),
          {id});
      while (componentes.next()) {
        const QString line =
            QStringLiteral("|---|002|") + componentes.value(0).toString() + bar +
            componentes.value(1).toString() + bar + componentes.value(2).toString() + bar +
            formatFloatMask(QStringLiteral("0.000"), componentes.value(4).toDouble()) + bar +
            formatFloatMask(QStringLiteral("0.000"), componentes.value(3).toDouble()) + bar;
        if (!writeLine(line)) return false;
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int ClonarProdutoCodTamanho(Database& database, int IDProduto, int IDCor, int IDTamanho) {
  QSqlQuery query = database.execute(QStringLiteral("select * from proc_clonar_produto ("
                                                    "    :pID,:pIDCor,:pIDTamanho)"),
                                     {IDProduto, IDCor, IDTamanho});
  // A selectable procedure fails while its row is fetched.
  if (!query.next()) {
    if (query.lastError().isValid()) throw EDatabaseError(query.lastError().databaseText());
    return 0;
  }
  return query.value(QStringLiteral("O_ID")).toInt();
}

void CdsProdutoCompostoBeforePost(ClientDataSet& cds, DialogService& dialogs) {
  const Field& produto = cds.fieldByName(QStringLiteral("ID_PRODUTO"));
  if (produto.isNull() || produto.asInteger() <= 0) {
    RecusaRegistro(dialogs, QStringLiteral("É necessário informar o produto. verifique!!!"));
  }
  cds.fieldByName(QStringLiteral("DESCRICAO"))
      .setAsString(RetornaDescricaoProduto(produto.asInteger()));
}

}  // namespace app
