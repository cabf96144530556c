#pragma once
// The start-up's and the login's data side: the user table (read here over the main connection
// until the customers module takes it over), the company rows, the configuration cache and the
// PAF-ECF object of the main data module, and the session values chosen at login.

#include <QString>

#include "app/client_dataset.h"
#include "app/database.h"
#include "app/dialog_service.h"
#include "app/dm_torvane.h"
#include "app/startup.h"

namespace app {

class DatabaseStartupData final : public StartupData, public UsuariosLookup, public EmpresasLookup {
 public:
  // Everything outlives this object.
  DatabaseStartupData(Database& database, DialogService& dialogs, TDmTorvane& torvane);

  bool Dados_Usuarios() override;
  bool Dados_Usuarios(const QString& fUsuario) override;
  ClientDataSet& CdsUsuarios() override { return usuarios_.Cds; }
  // Appends "ADMIN" (active, type 0, the first profile or 0, password kSenhaPadrao stored
  // scrambled) and saves it; false when the saving failed (its message already shown).
  bool Adciona_UsuarioPadrao() override;
  bool Dados_Empresa() override { return torvane_.Dados_Empresa(); }
  bool Dados_Empresa(int fID) override { return torvane_.Dados_Empresa(fID); }
  ClientDataSet& CdsEmpresa() override { return torvane_.CdsEmpresa; }
  QString razaoSocialAtual() override;
  QString usuarioAtual() override;
  void CarregaDadosEmpresa() override { torvane_.CarregaDadosEmpresa(); }
  // The signed list of program files comes with the point-of-sale routines; until then no
  // digest.
  QString GeraMD5PAFECF() override { return {}; }
  void gravaMD5(const QString& md5) override;
  void gravaNomeOperador(const QString& nome) override;
  void gravaSessao(const SessaoLogin& sessao) override;
  void gravaEmpresaAtual(int idEmpresa) override;
  int empresaAtual() const override;
  // The profile and type of the logged-in user.
  const SessaoLogin& sessao() const { return sessao_; }

  static constexpr const char* kSenhaPadrao = "123";

 private:
  Database& database_;
  DialogService& dialogs_;
  TDmTorvane& torvane_;
  DataSetTriplet usuarios_;
  SessaoLogin sessao_;
};

}  // namespace app
