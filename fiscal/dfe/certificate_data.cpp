/*
 * Turns the subject and issuer names of a certificate into holder, document and authority fields,
 * and keeps a list of such records. The setters store the raw name and pass it to free functions
 * that cut the text after "CN=", so the derived fields follow the last name set. The list owns its
 * records and checks an index before reaching a slot.
 */
#include "fiscal/dfe/certificate_data.h"

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"

namespace fiscal {
namespace {

// The text after "CN=" up to the first of `ends` found after it (tried in order), else the end.
std::string_view commonNameUpTo(std::string_view name,
                                std::initializer_list<std::string_view> ends) {
  const auto start = name.find("CN=");
  if (start == std::string_view::npos) return {};
  const std::string_view rest = name.substr(start + 3);
  // The order of `ends` decides, not their position in the text: for {"RFB", ","} the issuer
  // "CN=AC Teste RFB v5, O=X" gives "AC Teste ", and the comma counts only when "RFB" is absent.
  for (std::string_view end : ends) {
    const auto at = rest.find(end);
    if (at != std::string_view::npos) return rest.substr(0, at);
  }
  return rest;
}

}  // namespace

std::string CNPJFromSubjectName(std::string_view subject) {
  const auto start = subject.find("CN=");
  if (start == std::string_view::npos) return {};
  const auto colon = subject.find(':', start + 3);
  if (colon == std::string_view::npos) return {};
  // The window fits a 14-digit CNPJ. After an 11-digit CPF it also takes three more characters:
  // "52998224725, O" is reduced to 52998224725 before the check.
  const std::string digits = KeepDigits(subject.substr(colon + 1, 14));
  return (CNPJValido(digits) || CPFValido(digits)) ? digits : std::string{};
}

std::string RazaoSocialFromSubjectName(std::string_view subject) {
  return std::string(commonNameUpTo(subject, {":", ","}));
}

std::string CertificadoraFromIssuerName(std::string_view issuer) {
  return std::string(trimView(commonNameUpTo(issuer, {"RFB", ","})));
}

void TDadosCertificado::SetSubjectName(std::string_view value) {
  // An unchanged name returns early, so a RazaoSocial or CNPJ assigned directly survives a
  // repeated call.
  if (value == subjectName_) return;
  subjectName_ = value;
  RazaoSocial = RazaoSocialFromSubjectName(value);
  CNPJ = CNPJFromSubjectName(value);
}

void TDadosCertificado::SetIssuerName(std::string_view value) {
  if (value == issuerName_) return;
  issuerName_ = value;
  Certificadora = CertificadoraFromIssuerName(value);
}

void TDadosCertificado::Clear() {
  ThumbPrint.clear();
  Certificadora.clear();
  CNPJ.clear();
  DataVenc = DateTime();
  NumeroSerie.clear();
  RazaoSocial.clear();
  Tipo = tpcDesconhecido;
  DERBase64.clear();
  // The raw names must go too, or setting the same name again would count as unchanged and derive
  // nothing.
  subjectName_.clear();
  issuerName_.clear();
}

TDadosCertificado& TListaCertificados::New() {
  // Each record has its own allocation, so the returned reference stays valid when the vector
  // grows.
  items_.push_back(std::make_unique<TDadosCertificado>());
  return *items_.back();
}

int TListaCertificados::Add(std::unique_ptr<TDadosCertificado> item) {
  items_.push_back(std::move(item));
  return Count() - 1;
}

TDadosCertificado& TListaCertificados::GetObject(int index) {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *items_[static_cast<std::size_t>(index)];
}

const TDadosCertificado& TListaCertificados::GetObject(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *items_[static_cast<std::size_t>(index)];
}

void TListaCertificados::SetObject(int index, std::unique_ptr<TDadosCertificado> item) {
  if (index < 0 || index >= Count()) throw EListError(index);
  // Destroys the record held before, which ends references to it. The new item must not be null,
  // since GetObject dereferences the slot unchecked.
  items_[static_cast<std::size_t>(index)] = std::move(item);
}

}  // namespace fiscal
