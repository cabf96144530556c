#pragma once
// The online check of an NCM code against the federal revenue's list (the component module's
// FiscalNCMs1). Its address is the key URL of section NCM of "config.ini", read only; an empty
// address means no online check.

#include <QString>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace app {

// The list could not be asked: the address and libcurl's reason, or the status it answered.
class ENCMConsulta : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFiscalNCMs {
 public:
  // `urlConsulta` is the list's search address (trimmed; empty: no online check); `caBundle` a
  // PEM file of authorities trusted besides the system store for an https address.
  explicit TFiscalNCMs(const QString& urlConsulta = {}, std::string caBundle = {});

  const QString& UrlConsulta() const { return urlConsulta_; }
  bool consultaOnline() const { return !urlConsulta_.isEmpty(); }
  int TimeOut = 10000;  // milliseconds for the whole request

  // Whether the list knows the code: the digits of `codigo` are asked as "codigo=<digits>" (after
  // "?" or "&") and the answer, status 200, must show them as the list writes codes, "NNNN.NN.NN"
  // (the search's own echo, plain digits, does not count). Throws ENCMConsulta when the list
  // cannot be reached or answers another status, std::logic_error without an address.
  bool Validar(const QString& codigo) const;

 private:
  QString urlConsulta_;
  std::string caBundle_;
};

// The address of key URL in section NCM of "config.ini"; empty when the file or key is missing.
QString LeUrlConsultaNCM(const std::filesystem::path& configIni);

}  // namespace app
