#include "app/routines/credito_simples_nacional.h"

#include <QDate>
#include <QRegularExpression>

#include <QSqlQuery>
#include <QVariant>
#include <cmath>

#include "app/data/client_dataset.h"
#include "app/routines/percentual.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

ECreditoSimplesNacional::ECreditoSimplesNacional(const QString& message, bool doMes)
    : std::runtime_error(message.toStdString()), doMes_(doMes) {}

namespace {

QString campo(const char* caption) {
  return QString::fromUtf8(caption);
}

// Whether `valor` has no more than the note's four decimals (2,5678 does, 2,56789 does not).
bool cabeNasCasasDaNota(double valor) {
  const double escalado = valor * 10000;
  return std::fabs(escalado - std::round(escalado)) < 1e-6;
}

}  // namespace

CreditoSimplesNacional leCreditoSimplesNacional(const QString& aliquota, const QString& mes) {
  const QString taxa = aliquota.trimmed();
  const QString mesAno = mes.trimmed();
  CreditoSimplesNacional credito;
  if (!taxa.isEmpty()) {
    double valor = 0;
    try {
      valor = fiscal::ParseFloatAnySep(taxa.toStdString());
    } catch (const fiscal::EConvertError&) {
      throw ECreditoSimplesNacional(
          QStringLiteral("%1: \"%2\" não é um número.").arg(campo(kCampoAliquotaCreditoSN), taxa),
          false);
    }
    if (const auto recusa = recusaPercentual(campo(kCampoAliquotaCreditoSN), valor))
      throw ECreditoSimplesNacional(*recusa, false);
    if (!cabeNasCasasDaNota(valor)) {
      throw ECreditoSimplesNacional(
          QStringLiteral("%1: \"%2\" tem mais casas decimais do que a nota leva; informe a "
                         "alíquota com até 4 casas decimais (por exemplo 2,5678).")
              .arg(campo(kCampoAliquotaCreditoSN), taxa),
          false);
    }
    credito.aliquota = valor;
  }
  if (!mesAno.isEmpty()) {
    static const QRegularExpression formato(QStringLiteral("^(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch partes = formato.match(mesAno);
    const std::optional<fiscal::DateTime> dia =
        partes.hasMatch()
            ? fiscal::DateTime::fromDate(partes.captured(2).toInt(), partes.captured(1).toUInt(), 1)
            : std::nullopt;
    if (!dia) {
      throw ECreditoSimplesNacional(
          QStringLiteral("%1: \"%2\" não é um mês válido; informe mês e ano como MM/AAAA "
                         "(por exemplo 03/2026).")
              .arg(campo(kCampoMesCreditoSN), mesAno),
          true);
    }
    const int ano = partes.captured(2).toInt();
    if (ano < kPrimeiroAnoDaNota || ano > kUltimoAnoDaNota) {
      throw ECreditoSimplesNacional(
          QStringLiteral("%1: %2 está fora das datas de uma NF-e; informe um mês de 01/%3 a "
                         "12/%4.")
              .arg(campo(kCampoMesCreditoSN), mesAno)
              .arg(kPrimeiroAnoDaNota)
              .arg(kUltimoAnoDaNota),
          true);
    }
    credito.mes = *dia;
  }
  if (credito.aliquota && !credito.mes) {
    throw ECreditoSimplesNacional(
        QStringLiteral("Informe o %1 (MM/AAAA) a que a alíquota se refere.")
            .arg(campo(kCampoMesCreditoSN)),
        true);
  }
  if (credito.mes && !credito.aliquota) {
    throw ECreditoSimplesNacional(
        QStringLiteral("Informe a %1 do mês %2.").arg(campo(kCampoAliquotaCreditoSN), mesAno),
        false);
  }
  return credito;
}

QString textoAliquotaCreditoSN(const CreditoSimplesNacional& credito) {
  if (!credito.aliquota) return {};
  return QString::fromStdString(fiscal::FormatNumberPtBr("0.00##", *credito.aliquota));
}

QString textoMesCreditoSN(const CreditoSimplesNacional& credito) {
  if (!credito.mes) return {};
  const auto partes = credito.mes->parts();
  return QStringLiteral("%1/%2")
      .arg(partes.month, 2, 10, QChar(u'0'))
      .arg(partes.year, 4, 10, QChar(u'0'));
}

std::optional<QString> recusaCreditoForaDoSimples(fiscal::TpcnCRT regime,
                                                  const CreditoSimplesNacional& credito) {
  if (regime != fiscal::crtRegimeNormal || (!credito.aliquota && !credito.mes)) return std::nullopt;
  return QStringLiteral(
             "%1: a empresa é do regime normal (CRT 3), e só uma empresa do Simples Nacional dá "
             "ao comprador o crédito do ICMS. Deixe a alíquota e o mês em branco, ou corrija o "
             "CRT da empresa no arquivo da empresa (1 Simples Nacional) e grave-o com "
             "emissor-criabanco --pasta PASTA --empresa ARQUIVO.ini.")
      .arg(campo(kCampoAliquotaCreditoSN));
}

CreditoSimplesNacional creditoSimplesNacionalDaEmpresa(const Database& database, int idEmpresa) {
  QSqlQuery linha = database.execute(
      QStringLiteral("select ALIQ_CREDITO_SN, MES_CREDITO_SN from EMPRESA where ID = ?"),
      {idEmpresa});
  CreditoSimplesNacional credito;
  if (!linha.next()) return credito;
  if (!linha.value(0).isNull()) credito.aliquota = linha.value(0).toDouble();
  if (!linha.value(1).isNull()) credito.mes = fromQDate(linha.value(1).toDate());
  return credito;
}

void gravaCreditoSimplesNacional(Database& database, int idEmpresa,
                                 const CreditoSimplesNacional& credito) {
  Transaction transaction(database);
  database.execute(
      QStringLiteral("update EMPRESA set ALIQ_CREDITO_SN = ?, MES_CREDITO_SN = ? where ID = ?"),
      {credito.aliquota ? QVariant(*credito.aliquota) : QVariant(QMetaType(QMetaType::Double)),
       credito.mes ? QVariant(toQDate(*credito.mes)) : QVariant(QMetaType(QMetaType::QDate)),
       idEmpresa});
  transaction.commit();
}

void semCreditoDoComprador(fiscal::TICMS& icms) {
  if (icms.CSOSN != fiscal::csosn101 && icms.CSOSN != fiscal::csosn201) return;
  icms.CSOSN = fiscal::csosn900;
  icms.pCredSN = fiscal::Money();
  icms.vCredICMSSN = fiscal::Money();
}

}  // namespace app
