// The configuration's default customer as the consumer of the next fiscal coupon.

#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_torvane.h"

namespace app {

void TDmTorvane::PreencheClientPadraoRegistro(TDmClientes& clientes) {
  const Field* padrao =
      CdsConfig.active() ? CdsConfig.findField(QStringLiteral("CLIENTE_PADRAO")) : nullptr;
  if (padrao == nullptr || padrao->isNull() || !clientes.Dados_Contato(padrao->asInteger())) return;
  const auto contato = [&](const char* nome) {
    return clientes.CdsContatos.fieldByName(QString::fromUtf8(nome)).asString();
  };
  gClienteCupom.ID = clientes.CdsContatos.fieldByName(QStringLiteral("ID")).asInteger();
  gClienteCupom.Cliente = contato("NOME");
  gClienteCupom.Endereco = contato("ENDERECO");
  gClienteCupom.Numero = contato("NUM_END");
  gClienteCupom.Complemento = contato("COMPLEMENTO");
  gClienteCupom.Bairro = contato("BAIRRO_END");
  gClienteCupom.Cidade = contato("CIDADE_END");
  gClienteCupom.UF = contato("UF_END");
  gClienteCupom.Cep = contato("CEP_END");
  gClienteCupom.CPF = contato("CNPJ_CPF");
  gClienteCupom.Identidade = contato("INSC_RG");
}

}  // namespace app
