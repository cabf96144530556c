#pragma once
// The settings of the security facade that the configuration keeps in step (certificate, proxy,
// time-out, TLS version, library choices) and that the HTTP strategy reads at each send.

#include <string>

#include "fiscal/dfe/dfe_ssl.h"  // the library and TLS-version choices

namespace fiscal {

struct SSLSettings {
  std::string ArquivoPFX;
  std::string DadosPFX;  // PKCS#12 bytes
  std::string NumeroSerie;
  std::string Senha;  // plain
  std::string ProxyHost;
  std::string ProxyPort;
  std::string ProxyUser;
  std::string ProxyPass;
  int TimeOut = 5000;  // milliseconds
  bool TimeOutPorThread = false;
  TSSLType SSLType = LT_all;
  bool UseCertificateHTTP = true;
  TSSLCryptLib SSLCryptLib = cryNone;
  TSSLHttpLib SSLHttpLib = httpNone;
  TSSLXmlSignLib SSLXmlSignLib = xsNone;
  // PEM file of certificate authorities trusted besides the system store; empty for the system
  // store alone.
  std::string CABundle;
};

}  // namespace fiscal
