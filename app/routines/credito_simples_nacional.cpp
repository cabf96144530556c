#include "app/routines/credito_simples_nacional.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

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
    credito.aliquota = valor;
  }
  if (!mesAno.isEmpty()) {
    static const QRegularExpression formato(QStringLiteral("^(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch partes = formato.match(mesAno);
    const std::optional<fiscal::DateTime> dia =
        partes.hasMatch()
            ? fiscal::DateTime::fromDate(partes.captured(2).toInt(), partes.captured(1).toUInt(), 1)
            : std::nullopt;
    if (!dia || partes.captured(2).toInt() < 1900) {
      throw ECreditoSimplesNacional(
          QStringLiteral("%1: \"%2\" não é um mês válido; informe mês e ano como MM/AAAA "
                         "(por exemplo 03/2026).")
              .arg(campo(kCampoMesCreditoSN), mesAno),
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

}  // namespace app
