#include "app/routines/cest.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include "app/routines/regime_da_empresa.h"
#include "app/routines/situacao_do_icms.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/base/numbers/money.h"

namespace app {

namespace {

fiscal::Money centavos(const QVariant& valor) {
  return fiscal::Money::fromDouble(valor.toDouble()).rounded(2);
}

}  // namespace

std::optional<QString> cestDigitado(const QString& texto) {
  static const QRegularExpression kDigitos(QStringLiteral("^[0-9]{7}$"));
  static const QRegularExpression kComPontos(QStringLiteral("^[0-9]{2}\\.[0-9]{3}\\.[0-9]{2}$"));
  const QString codigo = texto.trimmed();
  if (codigo.isEmpty()) return QString();
  if (kDigitos.match(codigo).hasMatch()) return codigo;
  if (kComPontos.match(codigo).hasMatch()) return QString(codigo).remove(u'.');
  return std::nullopt;
}

QString recusaDoCestDigitado(const QString& texto) {
  return QStringLiteral(
             "O CEST \"%1\" não é um código válido: o campo \"CEST\" leva os 7 dígitos do "
             "código, só os números (0100100) ou com os pontos (01.001.00). Corrija-o ou deixe-o "
             "vazio.")
      .arg(texto.trimmed());
}

bool icmsPedeCest(fiscal::TpcnCRT crt, const fiscal::TICMS& icms) {
  using namespace fiscal;
  const bool comSt = !icms.vBCST.isZero() || !icms.vICMSST.isZero();
  if (crt == crtSimplesNacional && icms.CST != cst61) {
    switch (icms.CSOSN) {
      case csosn201:
      case csosn202:
      case csosn203:
      case csosn500:
        return true;
      case csosn900:
        return comSt;
      default:
        return false;
    }
  }
  if (crt != crtSimplesNacional && crt != crtSimplesExcessoReceita && crt != crtRegimeNormal)
    return false;
  // CST 10 with a partition state or base goes out as the share between states (ICMSPart).
  const bool particao = icms.CST == cst10 && (!icms.UFST.empty() || !icms.pBCOp.isZero());
  if (particao) return false;
  switch (icms.CST) {
    case cst10:
    case cst30:
    case cst60:
    case cst70:
      return true;
    case cst90:
      return comSt;
    default:
      return false;
  }
}

std::optional<QString> recusaDoCestDaNota(const Database& database, int empresa, int pedido) {
  using namespace fiscal;
  // The items by IX_PEDIDO_ITENS_IDPEDIDO, their product by PK_PRODUTOS, in the order the note
  // numbers them.
  const TpcnCRT crt = regimeDaNotaDaEmpresa(database, empresa);
  QSqlQuery itens = database.execute(
      QStringLiteral("select i.idproduto, i.descricao, pr.descricao, i.cst, i.csosn, "
                     "i.base_icms_st, i.valor_icms_st, pr.cod_cest, pr.combustivel "
                     "from pedido_itens i left join produtos pr on pr.id = i.idproduto "
                     "where i.idpedido = ? and i.cancelado = 'N' order by i.id"),
      {pedido});
  int numero = 0;
  while (itens.next()) {
    ++numero;
    const QString item = QStringLiteral("O item %1 (%2) do pedido %3")
                             .arg(numero)
                             .arg(itens.value(1).toString().trimmed())
                             .arg(pedido);
    const QString produto = QStringLiteral("o produto %1 (%2)")
                                .arg(itens.value(0).toInt())
                                .arg(itens.value(2).toString().trimmed());
    const QString guardado = itens.value(7).toString().trimmed();
    const std::optional<QString> cest = cestDigitado(guardado);
    if (!cest) {
      return QStringLiteral(
                 "%1: %2 tem o CEST \"%3\", que não é um código de 7 dígitos. Corrija-o no "
                 "cadastro do produto, campo \"CEST\", e gere a nota de novo.")
          .arg(item, produto, guardado);
    }
    if (!cest->isEmpty()) continue;

    // The item's ICMS group as the note writes it: by its CSOSN in the Simples Nacional, but for
    // a fuel retained before (61); by its CST otherwise.
    const QString cst = itens.value(3).toString().trimmed();
    const QString csosn = itens.value(4).toString().trimmed();
    TICMS icms;
    poeSituacaoDoIcms(crt, cst, csosn, itens.value(8).toString(), icms);
    const QString situacao = crt == crtSimplesNacional ? QStringLiteral("CSOSN ") + csosn
                                                       : QStringLiteral("CST ") + cstSemOrigem(cst);
    icms.vBCST = centavos(itens.value(5));
    icms.vICMSST = centavos(itens.value(6));
    if (!icmsPedeCest(crt, icms)) continue;
    return QStringLiteral(
               "%1 tem ICMS por substituição tributária (%2), e %3 não tem CEST: a SEFAZ rejeita "
               "a nota sem ele (806 - Operação com ICMS-ST sem informação do CEST). Informe o "
               "CEST do produto (7 dígitos) no cadastro do produto, campo \"CEST\", e gere a nota "
               "de novo.")
        .arg(item, situacao, produto);
  }
  return std::nullopt;
}

}  // namespace app
