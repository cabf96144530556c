#include "app/routines/pis_cofins_do_item.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

#include "app/routines/cest.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/library_text.h"
#include "app/routines/natureza_da_operacao.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/money.h"

namespace app {

namespace {

double corta(double valor) {
  return TruncaDecimais(valor, 2).toDouble();
}

// CFOP 5933, 6933 or 7933: a service taxed by the ISSQN.
bool servicoDoIssqn(const QString& cfop) {
  return cfop.size() == 4 && cfop.mid(1) == QLatin1String("933");
}

// One contribution of a customer's return: the sale's situation `cst` at `aliquota` percent
// (`aliquotaCumulativa` the cumulative incidence's basic rate) reversed by the regime, over
// `base`. Fills the situation, rate and amount; says whether the item keeps its base.
struct ContribuicaoDevolvida {
  QString cst;
  double aliquota = 0, valor = 0;
  bool comBase = false;
};
ContribuicaoDevolvida contribuicaoDevolvida(const QString& cst, double aliquota,
                                            double aliquotaCumulativa, double base,
                                            const RegimePisCofins& regime) {
  if (regime.simplesNacional) return {QStringLiteral("99")};
  const QString venda = cst.trimmed();
  const bool tributada = venda == QLatin1String("01") || venda == QLatin1String("02");
  if (!tributada || aliquota <= 0) return {QStringLiteral("98")};
  const bool cumulativa =
      regime.incidencia == IncidenciaPisCofins::cumulativa ||
      (regime.incidencia == IncidenciaPisCofins::ambas && aliquota == aliquotaCumulativa);
  if (cumulativa) return {QStringLiteral("98"), aliquota, 0, true};
  return {QStringLiteral("50"), aliquota, contribuicao(aliquota, base, regime), true};
}

}  // namespace

bool devolucaoDeVenda(const QString& cfop) {
  const QString codigo = cfop.trimmed();
  if (codigo.size() != 4 || !cfopDeEntrada(codigo)) return false;
  static const QStringList kDevolucoes = {
      QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("203"),
      QStringLiteral("204"), QStringLiteral("410"), QStringLiteral("411"),
      QStringLiteral("660"), QStringLiteral("661"), QStringLiteral("662")};
  return kDevolucoes.contains(codigo.mid(1));
}

bool devolucaoDeCompra(const QString& cfop) {
  const QString codigo = cfop.trimmed();
  if (codigo.size() != 4 || cfopDeEntrada(codigo)) return false;
  static const QStringList kDevolucoes = {
      QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("208"), QStringLiteral("209"),
      QStringLiteral("210"), QStringLiteral("410"), QStringLiteral("411"), QStringLiteral("412"),
      QStringLiteral("413"), QStringLiteral("503"), QStringLiteral("553"), QStringLiteral("556"),
      QStringLiteral("660"), QStringLiteral("661"), QStringLiteral("662")};
  static const QStringList kDoExterior = {QStringLiteral("201"), QStringLiteral("202"),
                                          QStringLiteral("210"), QStringLiteral("211"),
                                          QStringLiteral("553"), QStringLiteral("556")};
  const QString operacao = codigo.mid(1);
  if (codigo.startsWith(u'7')) return kDoExterior.contains(operacao);
  return (codigo.startsWith(u'5') || codigo.startsWith(u'6')) && kDevolucoes.contains(operacao);
}

double contribuicao(double aliquota, double base, const RegimePisCofins& regime) {
  if (!regime.notaFiscal) return corta(aliquota * base / 100);
  return fiscal::Money::fromDouble(base).times(aliquota / 100, 2).toDouble();
}

IncidenciaPisCofins incidenciaDoPrograma(const std::filesystem::path& pastaDoPrograma) {
  return incidenciaInformada(pastaDoPrograma).value_or(IncidenciaPisCofins::naoCumulativa);
}

bool vendaAoExterior(const QString& cfop) {
  return cfop.trimmed().startsWith(u'7');
}

PisCofinsDoItem pisCofinsDoItem(const QString& cstPis, const QString& cstCofins, double aliquotaPis,
                                double aliquotaCofins, double base, const QString& cfop,
                                const RegimePisCofins& regime) {
  if (devolucaoDeCompra(cfop)) {
    PisCofinsDoItem devolucao;
    devolucao.cstPis = devolucao.cstCofins = QStringLiteral("49");
    return devolucao;
  }
  if (vendaAoExterior(cfop)) {
    PisCofinsDoItem exterior;
    exterior.cstPis = exterior.cstCofins = QStringLiteral("08");
    return exterior;
  }
  if (devolucaoDeVenda(cfop)) {
    // The sale abroad (3201, 3202) bore neither contribution, nor the one to the Zona Franca de
    // Manaus (x203, x204: rate zero, Lei 10.996/2004 art. 2), whatever the product's codes.
    const QString codigo = cfop.trimmed();
    const bool semContribuicao =
        codigo.startsWith(u'3') || codigo.mid(1) == u"203" || codigo.mid(1) == u"204";
    const QString nenhuma = QStringLiteral("08");
    const ContribuicaoDevolvida pis = contribuicaoDevolvida(
        semContribuicao ? nenhuma : cstPis, aliquotaPis, kAliquotaPisCumulativa, base, regime);
    const ContribuicaoDevolvida cofins =
        contribuicaoDevolvida(semContribuicao ? nenhuma : cstCofins, aliquotaCofins,
                              kAliquotaCofinsCumulativa, base, regime);
    return PisCofinsDoItem{pis.cst,
                           cofins.cst,
                           pis.aliquota,
                           cofins.aliquota,
                           pis.comBase || cofins.comBase ? base : 0,
                           pis.valor,
                           cofins.valor};
  }
  if (regime.simplesNacional && regime.notaFiscal) {
    PisCofinsDoItem simples;
    simples.cstPis = cstPisCofinsDoSimples(cstPis);
    simples.cstCofins = cstPisCofinsDoSimples(cstCofins);
    return simples;
  }
  if (regime.zonaFranca && regime.notaFiscal) {
    PisCofinsDoItem zonaFranca;
    zonaFranca.cstPis = zonaFranca.cstCofins = QStringLiteral("06");
    return zonaFranca;
  }
  return PisCofinsDoItem{cstPis.trimmed(),
                         cstCofins.trimmed(),
                         aliquotaPis,
                         aliquotaCofins,
                         base,
                         contribuicao(aliquotaPis, base, regime),
                         contribuicao(aliquotaCofins, base, regime)};
}

fiscal::Money baseSemIcms(fiscal::Money receita, fiscal::Money icmsProprio, fiscal::Money fcpNoIcms,
                          fiscal::Money partilha) {
  return std::max(receita - (icmsProprio - fcpNoIcms) - partilha, fiscal::Money());
}

PisCofinsDoItem sobreABase(PisCofinsDoItem contribuicoes, double base,
                           const RegimePisCofins& regime) {
  if (contribuicoes.base == 0) return contribuicoes;
  contribuicoes.base = base;
  if (contribuicoes.valorPis != 0)
    contribuicoes.valorPis = contribuicao(contribuicoes.aliquotaPis, base, regime);
  if (contribuicoes.valorCofins != 0)
    contribuicoes.valorCofins = contribuicao(contribuicoes.aliquotaCofins, base, regime);
  return contribuicoes;
}

fiscal::Money foraDaBase(fiscal::Money receita, fiscal::Money encargos, fiscal::Money base) {
  if (base <= fiscal::Money() || base >= receita || base + encargos == receita)
    return fiscal::Money();
  return receita - base;
}

QString cstPisCofinsDoSimples(const QString& cstDoProduto) {
  static const QStringList kSemValor = {
      QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("06"), QStringLiteral("07"),
      QStringLiteral("08"), QStringLiteral("09"), QStringLiteral("49"), QStringLiteral("99")};
  const QString codigo = cstDoProduto.trimmed();
  return kSemValor.contains(codigo) ? codigo : QStringLiteral("49");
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
