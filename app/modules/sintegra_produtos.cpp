#include "app/modules/sintegra_produtos.h"

#include <QString>
#include <QVariant>

#include "app/data/client_dataset.h"

namespace app {

std::optional<ProdutoSintegra> ProdutoDoCodigoSintegra(Database& db, const std::string& codigo,
                                                       const std::string& ufInterna) {
  const QString colunas = QStringLiteral(
      "select first 1 p.id,p.codigo_ncm,p.descricao,p.unidade,p.aliquota_ipi,p.aliquota_icms,"
      "p.reducao_base from produtos p ");
  const QString texto = QString::fromStdString(codigo).trimmed();
  // The products of the bar code (IX_PRODUTOS_EAN13), the first by key among them: "p.id + 0"
  // sorts those few rather than walking every product by key.
  SqlQuery porCodigoDeBarras(
      db, colunas + QStringLiteral("where p.ean13 = :pCodigo order by p.id + 0"));
  porCodigoDeBarras.params().setValue(QStringLiteral("pCodigo"), texto);
  SqlQuery::Result linhas = porCodigoDeBarras.open();
  bool numerico = false;
  const qlonglong id = texto.toLongLong(&numerico);
  if (linhas.rows.empty() && numerico) {
    // By key (PK_PRODUTOS).
    SqlQuery porId(db, colunas + QStringLiteral("where p.id = :pId "
                                                "and coalesce(trim(p.ean13), '') = ''"));
    porId.params().setValue(QStringLiteral("pId"), id);
    linhas = porId.open();
  }
  if (linhas.rows.empty()) return std::nullopt;
  const auto& linha = linhas.rows[0];
  const auto aparado = [](const QVariant& valor) {
    return valor.toString().trimmed().toUtf8().toStdString();
  };
  ProdutoSintegra produto;
  produto.id = linha[0].toLongLong();
  produto.ncm = aparado(linha[1]);
  produto.descricao = aparado(linha[2]);
  produto.unidade = aparado(linha[3]);
  produto.aliquotaIpi = linha[4].toDouble();
  produto.aliquotaIcms = linha[5].toDouble();
  produto.reducaoBase = linha[6].toDouble();
  // The row of the company's state (IX_PRODUTO_ALIQUOTA_PRODUTO_UF), with the poverty fund's
  // share when the rate embeds it, as the note's pICMS has it.
  SqlQuery interna(db, QStringLiteral("select first 1 a.aliquota, a.reducao_base, a.imposto_pfcp, "
                                      "a.pfcp_embutido from produto_aliquota a "
                                      "where a.idproduto = :pId and a.uf = :pUf "
                                      "and a.aliquota is not null order by a.id"));
  interna.params().setValue(QStringLiteral("pId"), QVariant::fromValue<qlonglong>(produto.id));
  interna.params().setValue(QStringLiteral("pUf"),
                            QString::fromStdString(ufInterna).trimmed().toUpper());
  const SqlQuery::Result doEstado = interna.open();
  if (!doEstado.rows.empty()) {
    const auto& estado = doEstado.rows[0];
    const bool embutido = estado[3].toString().trimmed() != QLatin1String("N");
    produto.aliquotaIcms = estado[0].toDouble() + (embutido ? estado[2].toDouble() : 0);
    produto.reducaoBase = estado[1].toDouble();
  }
  return produto;
}

}  // namespace app
