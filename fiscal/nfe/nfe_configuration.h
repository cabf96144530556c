#pragma once
// The NF-e component's configuration, as far as the note and its INI form use it: the document
// model, layout version and emission type of the general settings and the web services'
// environment.

#include "fiscal/base/codes_identification.h"

namespace fiscal {

class TGeralConfNFe {
 public:
  TpcnModeloDF ModeloDF = moNFe;
  TpcnVersaoDF VersaoDF = ve400;
  TpcnTipoEmissao FormaEmissao = teNormal;

  // The integer value of the emission type's code text (1 for teNormal). Throws EConvertError
  // when that text is not an integer.
  int FormaEmissaoCodigo() const;
};

class TWebServicesConf {
 public:
  TpcnTipoAmbiente Ambiente = taHomologacao;
};

class TConfiguracoesNFe {
 public:
  const TGeralConfNFe& Geral() const { return geral_; }
  TGeralConfNFe& Geral() { return geral_; }
  const TWebServicesConf& WebServices() const { return webServices_; }
  TWebServicesConf& WebServices() { return webServices_; }

 private:
  TGeralConfNFe geral_;
  TWebServicesConf webServices_;
};

}  // namespace fiscal
