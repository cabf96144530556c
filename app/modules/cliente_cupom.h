#pragma once
// The consumer named on the next fiscal coupon: filled by the routine that issues the coupon,
// read when the coupon is opened (IncluirCupomExecute), which stores it on the order. Not
// cleared after use.

#include <QString>

namespace app {

struct TClienteCupom {
  int ID = 0;  // a contact; the consumer is stored on the order only when it is a known one
  QString Cliente;
  QString Endereco;
  QString Numero;
  QString Complemento;
  QString Bairro;
  QString Cidade;
  QString UF;
  QString Cep;
  QString CPF;  // the CPF or CNPJ
  QString Identidade;
  QString Placa;
  QString Odometro;
};

extern TClienteCupom gClienteCupom;

}  // namespace app
