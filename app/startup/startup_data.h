#pragma once
// The start-up's and the login's data side over the data modules: users of the customers
// module, company rows, configuration cache and PAF-ECF object of the main data module, and the
// session globals the login sets.

#include <QString>

#include "app/data/client_dataset.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_torvane.h"
#include "app/startup/login.h"
#include "app/startup/startup.h"

namespace app {

// The logged-in user's type (USUARIOS.TIPO_USUARIO), set by the login.
extern int gTipoUsuario;

class DataModulesStartup final : public StartupData, public UsuariosLookup, public EmpresasLookup {
 public:
  // Both modules outlive this object.
  DataModulesStartup(TDmClientes& clientes, TDmTorvane& torvane)
      : clientes_(clientes), torvane_(torvane) {}

  bool Dados_Usuarios() override { return clientes_.Dados_Usuarios(); }
  bool Dados_Usuarios(const QString& fUsuario) override {
    return clientes_.Dados_Usuarios(fUsuario);
  }
  ClientDataSet& CdsUsuarios() override { return clientes_.CdsUsuarios; }
  bool Adciona_UsuarioPadrao() override { return clientes_.Adciona_UsuarioPadrao(); }
  bool Dados_Empresa() override { return torvane_.Dados_Empresa(); }
  bool Dados_Empresa(int fID) override { return torvane_.Dados_Empresa(fID); }
  ClientDataSet& CdsEmpresa() override { return torvane_.CdsEmpresa; }
  QString razaoSocialAtual() override;
  QString usuarioAtual() override;
  void CarregaDadosEmpresa() override { torvane_.CarregaDadosEmpresa(); }
  QString GeraMD5PAFECF() override { return torvane_.PAFECF->GeraMD5PAFECF(); }
  void gravaMD5(const QString& md5) override;
  void gravaNomeOperador(const QString& nome) override;
  void gravaSessao(const SessaoLogin& sessao) override;
  void gravaEmpresaAtual(int idEmpresa) override;
  int empresaAtual() const override;

 private:
  TDmClientes& clientes_;
  TDmTorvane& torvane_;
};

}  // namespace app
