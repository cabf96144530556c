#include "app/routines/icms_monofasico.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/routines/regime_da_empresa.h"

namespace app {

namespace {

std::optional<fiscal::Money> taxa(const QVariant& valor) {
  if (valor.isNull()) return std::nullopt;
  return fiscal::Money::fromDouble(valor.toDouble());
}

QVariant parametro(const std::optional<fiscal::Money>& valor) {
  return valor ? QVariant(QString::fromStdString(valor->toXml(4))) : QVariant();
}

bool acimaDeZero(const std::optional<fiscal::Money>& valor) {
  return valor && *valor > fiscal::Money();
}

}  // namespace

bool csosnNaColunaCst(const QString& cst) {
  const QString codigo = cst.trimmed();
  return codigo == QLatin1String("102") || codigo == QLatin1String("202");
}

bool situacaoMonofasica(const QString& cst) {
  const QString codigo = cst.trimmed();
  if (codigo.size() == 3) {
    if (codigo[0] < u'0' || codigo[0] > u'8' || csosnNaColunaCst(codigo)) return false;
  } else if (codigo.size() != 2) {
    return false;
  }
  const QString situacao = codigo.right(2);
  return situacao == QLatin1String("02") || situacao == QLatin1String("15") ||
         situacao == QLatin1String("53") || situacao == QLatin1String("61");
}

bool retidaAnteriormente(const QString& cst) {
  return situacaoMonofasica(cst) && cst.trimmed().right(2) == QLatin1String("61");
}

QString ondeInformarAdRem() {
  return QStringLiteral(
      "no cadastro do produto, aba \"Aliquotas para NFe\", quadro \"ICMS monofásico "
      "(combustíveis)\"");
}

std::optional<QString> recusaDoIcmsMonofasico(const Database& database, int empresa, int pedido) {
  // The company by PK_EMPRESA; the items by IX_PEDIDO_ITENS_IDPEDIDO, their product by
  // PK_PRODUTOS and their ICMS by PK_PEDIDO_ITENS_MONOFASICO and PK_PRODUTO_MONOFASICO.
  // The Simples Nacional, whose items go out by their CSOSN but for a fuel whose ICMS was
  // retained before (61), which goes out by its situation.
  const bool simplesNacional =
      regimeDaNotaDaEmpresa(database, empresa) == fiscal::crtSimplesNacional;
  QSqlQuery itens = database.execute(
      QStringLiteral("select i.id, i.cst, i.idproduto, i.descricao, pr.descricao, "
                     "pr.combustivel, coalesce(m.adrem, pm.adrem), "
                     "coalesce(m.adrem_retencao, pm.adrem_retencao) from pedido_itens i "
                     "left join produtos pr on pr.id = i.idproduto "
                     "left join pedido_itens_monofasico m on m.id_item = i.id "
                     "left join produto_monofasico pm on pm.id_produto = i.idproduto "
                     "where i.idpedido = ? and i.cancelado = 'N' order by i.id"),
      {pedido});
  int numero = 0;
  while (itens.next()) {
    ++numero;
    const QString cst = itens.value(1).toString().trimmed();
    const bool combustivel = itens.value(5).toString().trimmed() == QLatin1String("S");
    const QString item =
        QStringLiteral("O item %1 (%2)").arg(numero).arg(itens.value(3).toString().trimmed());
    const QString produto = QStringLiteral("o produto %1 (%2)")
                                .arg(itens.value(2).toInt())
                                .arg(itens.value(4).toString().trimmed());
    if (simplesNacional) {
      if (!combustivel || !retidaAnteriormente(cst)) continue;
    } else if (csosnNaColunaCst(cst)) {
      return QStringLiteral(
                 "%1 tem \"%2\" como situação tributária (CST), mas é um CSOSN, próprio de quem "
                 "está no Simples Nacional, e a empresa não está. Corrija a situação tributária "
                 "(CST) do produto %3 no cadastro do produto, aba \"Aliquotas para NFe\", lance "
                 "o item no pedido de novo e gere a nota de novo.")
          .arg(item, cst, itens.value(2).toString());
    } else if (!situacaoMonofasica(cst)) {
      continue;
    } else if (!combustivel) {
      return QStringLiteral(
                 "%1 tem a situação tributária %2, do ICMS monofásico dos combustíveis (02, 15, "
                 "53 e 61), mas %3 não é um combustível. Se é, marque \"Combustível\" no cadastro "
                 "do produto, aba \"Dados do produto\", e gere a nota de novo; se não é, corrija "
                 "a situação tributária (CST) do produto no cadastro do produto, aba \"Aliquotas "
                 "para NFe\", lance o item no pedido de novo e gere a nota de novo.")
          .arg(item, cst, produto);
    }
    const bool retencao = cst.right(2) == QLatin1String("15");
    const bool semTaxa =
        !acimaDeZero(taxa(itens.value(6))) || (retencao && !acimaDeZero(taxa(itens.value(7))));
    if (semTaxa) {
      return QStringLiteral(
                 "%1 tem a situação tributária %2, do ICMS monofásico dos combustíveis, mas %3 "
                 "não tem a alíquota ad rem%4 (R$ por unidade). Informe-a %5 e gere a nota de "
                 "novo.")
          .arg(item, cst, produto,
               retencao ? QStringLiteral(" e a alíquota ad rem retida") : QString(),
               ondeInformarAdRem());
    }
  }
  return std::nullopt;
}

AdRemDigitado adRemDoTexto(const QString& texto) {
  QString numero = texto.trimmed();
  if (numero.isEmpty()) return {true, std::nullopt};
  // With a comma the dots group thousands; without one a dot is the decimal point.
  if (numero.contains(QLatin1Char(','))) {
    numero.remove(QLatin1Char('.'));
    numero.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  const std::optional<fiscal::Money> valor = fiscal::Money::parse(numero.toStdString());
  if (!valor || *valor < fiscal::Money()) return {};
  return {true, valor};
}

QString textoDoAdRem(const std::optional<fiscal::Money>& valor) {
  if (!valor) return {};
  return QString::fromStdString(valor->toXml(4)).replace(QLatin1Char('.'), QLatin1Char(','));
}

AdRemDoProduto leAdRemDoProduto(const Database& database, int produto) {
  QSqlQuery linha =
      database.execute(QStringLiteral("select m.adrem, m.adrem_retencao from produto_monofasico m "
                                      "where m.id_produto = ?"),
                       {produto});
  if (!linha.next()) return {};
  return {taxa(linha.value(0)), taxa(linha.value(1))};
}

void gravaAdRemDoProduto(Database& database, int produto, const AdRemDoProduto& taxas) {
  Transaction transacao(database);
  if (!taxas.adRem && !taxas.adRemRetencao) {
    database.execute(QStringLiteral("delete from produto_monofasico where id_produto = ?"),
                     {produto});
  } else {
    database.execute(QStringLiteral("update or insert into produto_monofasico (id_produto, adrem, "
                                    "adrem_retencao) values (?, ?, ?) matching (id_produto)"),
                     {produto, parametro(taxas.adRem), parametro(taxas.adRemRetencao)});
  }
  transacao.commit();
}

}  // namespace app
