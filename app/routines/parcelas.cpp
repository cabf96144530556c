#include "app/routines/parcelas.h"

#include <QStringList>

#include <cstdint>

#include "app/data/display_format.h"

namespace app {

namespace {

constexpr std::int64_t kCentavo = fiscal::Money::kScale / 100;

std::int64_t centavosDe(fiscal::Money total) {
  return total.rounded(2).units() / kCentavo;
}

fiscal::Money deCentavos(std::int64_t centavos) {
  return fiscal::Money::fromUnits(centavos * kCentavo);
}

}  // namespace

std::vector<fiscal::Money> ParcelasDoTotal(fiscal::Money total, int quantidade) {
  const std::int64_t centavos = centavosDe(total);
  if (quantidade < 1 || centavos < 1) return {};
  if (centavos < quantidade) {
    return std::vector<fiscal::Money>(static_cast<std::size_t>(centavos), deCentavos(1));
  }
  const std::int64_t n = quantidade;
  // The share rounded half away from zero; cut when the last would get less than a cent.
  std::int64_t parcela = (2 * centavos + n) / (2 * n);
  if (centavos - parcela * (n - 1) < 1) parcela = centavos / n;
  std::vector<fiscal::Money> parcelas(static_cast<std::size_t>(n), deCentavos(parcela));
  parcelas.back() = deCentavos(centavos - parcela * (n - 1));
  return parcelas;
}

bool FormaPagtoAtiva(const QString& ativo) {
  const QString valor = ativo.trimmed().toUpper();
  return valor != QLatin1String("F") && valor != QLatin1String("N");
}

std::optional<QString> RecusaDaFormaDaVenda(const FormaDaVenda& forma, const QString& daVenda,
                                            const QString& ondeEscolher) {
  // A method not in the register would close a sale on credit without its receivables.
  if (!forma.cadastrada) {
    return QStringLiteral(
               "A forma de pagamento %1 %2 não está cadastrada. Escolha, %3, uma das "
               "formas cadastradas (o comando emissor-pedido formas lista as "
               "cadastradas).")
        .arg(forma.id)
        .arg(daVenda, ondeEscolher);
  }
  if (!forma.ativa) {
    return QStringLiteral(
               "A forma de pagamento %1 (%2) %3 está inativa. Escolha, %4, uma das "
               "formas ativas (o comando emissor-pedido formas lista as cadastradas), "
               "ou marque-a como ativa no cadastro de formas de pagamento.")
        .arg(forma.id)
        .arg(forma.descricao, daVenda, ondeEscolher);
  }
  return std::nullopt;
}

std::optional<std::vector<int>> PrazosDaForma(const QString& prazos) {
  std::vector<int> dias;
  for (const QString& parte : prazos.split(u'/')) {
    bool ok = false;
    const int dia = parte.trimmed().toInt(&ok);
    if (!ok || dia < 0) return std::nullopt;
    dias.push_back(dia);
  }
  return dias;
}

std::optional<QString> RecusaDosPrazos(const FormaDePagamento& forma) {
  const QString nome =
      QStringLiteral("A forma de pagamento %1 (%2)").arg(forma.id).arg(forma.descricao);
  const QString onde = QStringLiteral(
      " Corrija-a no cadastro de formas de pagamento (\"Forma de Pagamento\" e \"Quant.Pagtos\").");
  if (forma.parcelas < 1) {
    return nome + QStringLiteral(" gera contas e não tem quantidade de pagamentos.") + onde;
  }
  const std::optional<std::vector<int>> dias = PrazosDaForma(forma.prazos);
  if (!dias) {
    return nome +
           QStringLiteral(
               " tem prazos que não são números de dias: \"%1\" (escreva os dias de "
               "cada parcela separados por \"/\", como 30/60/90).")
               .arg(forma.prazos.trimmed()) +
           onde;
  }
  if (static_cast<int>(dias->size()) != forma.parcelas) {
    return nome +
           QStringLiteral(" tem %1 %2 e %3 %4 (\"%5\"): cada parcela precisa do seu prazo.")
               .arg(forma.parcelas)
               .arg(forma.parcelas == 1 ? QStringLiteral("pagamento")
                                        : QStringLiteral("pagamentos"))
               .arg(dias->size())
               .arg(dias->size() == 1 ? QStringLiteral("prazo") : QStringLiteral("prazos"))
               .arg(forma.prazos.trimmed()) +
           onde;
  }
  return std::nullopt;
}

std::optional<QString> AvisoDeParcelasReduzidas(fiscal::Money total, int quantidade) {
  const auto parcelas = static_cast<int>(ParcelasDoTotal(total, quantidade).size());
  if (parcelas >= quantidade || parcelas == 0) return std::nullopt;
  return QStringLiteral("O valor de %1 não se divide em %2 parcelas de pelo menos 0,01: %3 %4.")
      .arg(formatFloatMask(QStringLiteral("###,###,###,##0.00"), total.rounded(2).toDouble()))
      .arg(quantidade)
      .arg(parcelas == 1 ? QStringLiteral("foi gerada 1 parcela")
                         : QStringLiteral("foram geradas %1 parcelas").arg(parcelas))
      .arg(parcelas == 1 ? QStringLiteral("de 0,01") : QStringLiteral("de 0,01 cada"));
}

}  // namespace app
