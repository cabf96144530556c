/*
 * Resolves the PDF folder and writes quantities and unit values in the Brazilian format. PathPDF
 * starts from the stored folder or the default one, then lets the virtual MontarPathPDF add levels
 * to it. Both number formatters take their decimals from CasasDecimais, as a count of places or as
 * a mask, depending on Formato.
 */
#include "fiscal/dfe/report/fiscal_dfe_report.h"

#include <algorithm>
#include <cmath>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/numbers/number_mask.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/format_settings.h"
#include "fiscal/base/xml/xml_text.h"

namespace fiscal {

void TCasasDecimais::SetqCom(int value) {
  qCom_ = std::clamp(value, 0, 4);
}

void TCasasDecimais::SetvUnCom(int value) {
  vUnCom_ = std::clamp(value, 0, 10);
}

std::string TFiscalDFeReport::PathPDF() const {
  std::string pasta = WithTrailingBackslash(pathPDF_);
  if (pasta.empty()) pasta = ExeFolder() + "pdf/";
  // The final slash is added again because an override may return a folder without one.
  if (UsaSeparadorPathPDF) pasta = WithTrailingBackslash(MontarPathPDF(pasta));
  return pasta;
}

void TFiscalDFeReport::SetPathPDF(std::string_view value) {
  pathPDF_ = WithTrailingBackslash(value);
}

void TFiscalDFeReport::SetNumCopias(int value) {
  if (value > 0) numCopias_ = value;
}

std::string TFiscalDFeReport::MontarPathPDF(std::string_view aPasta) const {
  return std::string(aPasta);
}

std::string TFiscalDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const {
  if (!dForcarDecimais && dValor == std::trunc(dValor)) {
    // The '\0' means no thousands separator: 1500 prints "1500" here, but "1.500,00" below with
    // two places.
    return formatNumberMask({}, dValor, brazilianFormat().decimalSeparator, '\0');
  }
  const TCasasDecimais& casas = CasasDecimais();
  return FormatNumberPtBr(
      casas.Formato == tdetMascara ? casas.MaskqCom : DecimalsMask(casas.qCom(), true), dValor);
}

std::string TFiscalDFeReport::FormatarValorUnitario(double dValor) const {
  const TCasasDecimais& casas = CasasDecimais();
  return FormatNumberPtBr(
      casas.Formato == tdetMascara ? casas.MaskvUnCom : DecimalsMask(casas.vUnCom(), true), dValor);
}

std::string TFiscalDFeReport::DestacarComTag(std::string_view aText, std::string_view aPadrao,
                                             std::string_view aTag) {
  // An empty pattern has nothing to wrap. Otherwise the pattern "5" with the tag "<b>" turns
  // "Total 5" into "Total <b>5</b>".
  if (aPadrao.empty()) return std::string(aText);
  const std::string fechamento = ReplaceAllAnsi(aTag, "<", "</");
  return ReplaceAllAnsi(aText, aPadrao, std::string(aTag) + std::string(aPadrao) + fechamento);
}

}  // namespace fiscal
