#pragma once
// The data read from one certificate, and a list of them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/time/date_time.h"

namespace fiscal {

enum TSSLTipoCertificado { tpcDesconhecido, tpcA1, tpcA3 };

// Setting SubjectName derives RazaoSocial and CNPJ (from "CN=name:document"); setting IssuerName
// derives Certificadora (the issuer's CN up to "RFB"). Both act only when the value changes.
class TDadosCertificado {
 public:
  TDadosCertificado() { Clear(); }

  std::string ThumbPrint;  // upper-case hexadecimal SHA-1 of the DER certificate
  std::string Certificadora;
  std::string CNPJ;  // digits; a CPF for a personal certificate
  DateTime DataVenc;
  std::string NumeroSerie;  // upper-case hexadecimal, most significant byte first
  std::string RazaoSocial;
  TSSLTipoCertificado Tipo = tpcDesconhecido;
  std::string DERBase64;  // Base64 without line breaks

  const std::string& SubjectName() const { return subjectName_; }
  void SetSubjectName(std::string_view value);
  const std::string& IssuerName() const { return issuerName_; }
  void SetIssuerName(std::string_view value);

  void Clear();

 private:
  std::string subjectName_;
  std::string issuerName_;
};

// Owns its items.
class TListaCertificados {
 public:
  TDadosCertificado& New();
  int Add(std::unique_ptr<TDadosCertificado> item);
  // Throws EListError for an index outside the list.
  TDadosCertificado& GetObject(int index);
  const TDadosCertificado& GetObject(int index) const;
  void SetObject(int index, std::unique_ptr<TDadosCertificado> item);
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDadosCertificado>> items_;
};

// The document of a subject "CN=name:document": the 14 characters after the first ":" past "CN=",
// digits kept, and only when they form a valid CNPJ or CPF; else empty.
std::string CNPJFromSubjectName(std::string_view subject);
// The holder of a subject: after "CN=" up to ":", else up to ",", else to the end (not trimmed).
std::string RazaoSocialFromSubjectName(std::string_view subject);
// The authority of an issuer: after "CN=" up to "RFB", else up to ",", else to the end; trimmed.
std::string CertificadoraFromIssuerName(std::string_view issuer);

}  // namespace fiscal
