#include "app/routines/pis_cofins_do_item.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/routines/cest.h"
#include "app/routines/library_text.h"

namespace app {

namespace {

double corta(double valor) {
  return TruncaDecimais(valor, 2).toDouble();
}

// CFOP 5933, 6933 or 7933: a service taxed by the ISSQN.
bool servicoDoIssqn(const QString& cfop) {
  return cfop.size() == 4 && cfop.mid(1) == QLatin1String("933");
}

}  // namespace

bool vendaAoExterior(const QString& cfop) {
  return cfop.trimmed().startsWith(u'7');
}

PisCofinsDoItem pisCofinsDoItem(const QString& cstPis, const QString& cstCofins, double aliquotaPis,
                                double aliquotaCofins, double base, const QString& cfop) {
  if (vendaAoExterior(cfop)) {
    PisCofinsDoItem exterior;
    exterior.cstPis = exterior.cstCofins = QStringLiteral("08");
    return exterior;
  }
  return PisCofinsDoItem{cstPis.trimmed(),
                         cstCofins.trimmed(),
                         aliquotaPis,
                         aliquotaCofins,
                         base,
                         corta(aliquotaPis * base / 100),
                         corta(aliquotaCofins * base / 100)};
}

QString ondeInformarPisCofins() {
  return QStringLiteral(
      "no cadastro do produto, campos \"CST Pis\" e \"CST Cofins\"; depois, atualize os itens do "
      "pedido pelo cadastro (botão direito no pedido, \"Atualizar PIS/COFINS dos Itens\", ou "
      "emissor-pedido impostos PEDIDO)");
}

std::optional<QString> recusaDosItensDaNota(const Database& database, int empresa, int pedido) {
  // The items by IX_PEDIDO_ITENS_IDPEDIDO; the order, its classification and each product by
  // their primary keys.
  QSqlQuery itens = database.execute(
      QStringLiteral("select i.idproduto, i.descricao, pr.descricao, i.cfop, i.cst_pis, "
                     "i.cst_cofins, coalesce(cf.tipo, 0) from pedido_itens i "
                     "join pedido p on p.id = i.idpedido "
                     "left join classificacao cf on cf.id = p.id_classificacao "
                     "left join produtos pr on pr.id = i.idproduto "
                     "where i.idpedido = ? and i.cancelado = 'N' "
                     "order by i.num_item, i.id"),
      {pedido});
  int numero = 0;
  while (itens.next()) {
    ++numero;
    const QString item =
        QStringLiteral("O item %1 (%2)").arg(numero).arg(itens.value(1).toString().trimmed());
    const QString produto = QStringLiteral("o produto %1 (%2)")
                                .arg(itens.value(0).toInt())
                                .arg(itens.value(2).toString().trimmed());
    const QString cfop = itens.value(3).toString().trimmed();
    if (servicoDoIssqn(cfop) && itens.value(6).toInt() != 4) {
      return QStringLiteral(
                 "%1 do pedido %2 é um serviço (CFOP %3), e a NF-e deste pedido é de "
                 "mercadorias: ela não leva serviços. Retire o item deste pedido e lance o "
                 "serviço numa ordem de serviço (pedido de classificação de serviço), que recebe "
                 "o número da nota de serviço (botão direito no pedido, \"Número da Nota de "
                 "Serviço\", ou emissor-pedido nota-servico PEDIDO NUMERO).")
          .arg(item)
          .arg(pedido)
          .arg(cfop);
    }
    if (itens.value(4).toString().trimmed().isEmpty() ||
        itens.value(5).toString().trimmed().isEmpty()) {
      return QStringLiteral(
                 "%1 do pedido %2 está sem o código de situação do PIS ou da COFINS: %3 não o "
                 "tem. Informe-o %4.")
          .arg(item)
          .arg(pedido)
          .arg(produto, ondeInformarPisCofins());
    }
  }
  return recusaDoCestDaNota(database, empresa, pedido);
}

}  // namespace app
