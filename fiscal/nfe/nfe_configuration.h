#pragma once
// The configuration a note and its INI form read, until the note joins the NF-e component: the
// document model, layout version and emission type of the general settings and the web services'
// environment. Named apart from the component's own configuration classes.

#include "fiscal/base/codes/codes_identification.h"

namespace fiscal {

class TGeralConfNota {
 public:
  TpcnModeloDF ModeloDF = moNFe;
  TpcnVersaoDF VersaoDF = ve400;
  TpcnTipoEmissao FormaEmissao = teNormal;

  // The integer value of the emission type's code text (1 for teNormal). Throws EConvertError
  // when that text is not an integer.
  int FormaEmissaoCodigo() const;
};

class TWebServicesConfNota {
 public:
  TpcnTipoAmbiente Ambiente = taHomologacao;
};

class TConfiguracoesNota {
 public:
  const TGeralConfNota& Geral() const { return geral_; }
  TGeralConfNota& Geral() { return geral_; }
  const TWebServicesConfNota& WebServices() const { return webServices_; }
  TWebServicesConfNota& WebServices() { return webServices_; }

 private:
  TGeralConfNota geral_;
  TWebServicesConfNota webServices_;
};

}  // namespace fiscal
