/*
 * Stands in for the user table and the company list, so that the login rules run without a
 * database. The constructor takes plain rows and defines two client datasets; each lookup empties
 * its dataset, fills it from those rows and goes to the first one. Callers then read the result
 * through CdsUsuarios() or CdsEmpresa(), so a lookup has to come before the read.
 */
#pragma once
// An in-memory user table and company list for the login rules and windows.

#include <QString>

#include <vector>

#include "app/data/client_dataset.h"
#include "app/routines/record_digest.h"
#include "app/startup/login.h"

namespace apptest {

// Filled by position in the tests, so changing the order of the members changes the meaning of
// their tables.
struct UsuarioTeste {
  int id;
  QString usuario;
  QString senha;  // plain; stored scrambled
  QString ativo;
  int tipo;
  int perfil;
};

class MemoryUsers final : public app::UsuariosLookup, public app::EmpresasLookup {
 public:
  explicit MemoryUsers(
      std::vector<UsuarioTeste> usuarios,
      std::vector<std::pair<int, QString>> empresas = {{1, QStringLiteral("EMPRESA UM")}})
      : usuarios_(std::move(usuarios)), empresas_(std::move(empresas)) {
    // The fields have to be defined before createDataSet(), which builds the empty dataset from
    // them.
    cds_.addFieldDef(QStringLiteral("ID"), app::TFieldType::ftInteger);
    cds_.addFieldDef(QStringLiteral("USUARIO"), app::TFieldType::ftString, 20);
    cds_.addFieldDef(QStringLiteral("SENHA"), app::TFieldType::ftString, 20);
    cds_.addFieldDef(QStringLiteral("ATIVO"), app::TFieldType::ftString, 1);
    cds_.addFieldDef(QStringLiteral("TIPO_USUARIO"), app::TFieldType::ftInteger);
    cds_.addFieldDef(QStringLiteral("ID_PERFIL"), app::TFieldType::ftInteger);
    cds_.createDataSet();
    empresa_.addFieldDef(QStringLiteral("ID"), app::TFieldType::ftInteger);
    empresa_.addFieldDef(QStringLiteral("RAZAO_SOCIAL"), app::TFieldType::ftString, 50);
    empresa_.createDataSet();
  }

  bool Dados_Usuarios(const QString& fUsuario) override {
    // Emptied first, so that a name not found leaves no row of the user looked up before.
    cds_.emptyDataSet();
    for (const UsuarioTeste& u : usuarios_) {
      // Only the stored name is raised to upper case, so the caller must pass it that way: "MARIA"
      // finds the row Maria, "Maria" finds nothing.
      if (u.usuario.toUpper() != fUsuario) continue;
      cds_.append();
      cds_.fieldByName(QStringLiteral("ID")).setAsInteger(u.id);
      cds_.fieldByName(QStringLiteral("USUARIO")).setAsString(u.usuario);
      // Scrambled with the program's own routine, so the password check works on the same form of
      // text as stored here.
      cds_.fieldByName(QStringLiteral("SENHA"))
          .setAsString(QString::fromStdString(app::EmbaralhaTexto(u.senha.toStdString())));
      cds_.fieldByName(QStringLiteral("ATIVO")).setAsString(u.ativo);
      cds_.fieldByName(QStringLiteral("TIPO_USUARIO")).setAsInteger(u.tipo);
      cds_.fieldByName(QStringLiteral("ID_PERFIL")).setAsInteger(u.perfil);
      cds_.post();
    }
    // Appending leaves the cursor on the last row added; callers expect the first.
    cds_.first();
    return !cds_.isEmpty();
  }
  // A reference to the member itself: its rows change with the next Dados_Usuarios() call, and it
  // must not outlive this object.
  app::ClientDataSet& CdsUsuarios() override { return cds_; }

  bool Dados_Empresa() override {
    empresa_.emptyDataSet();
    for (const auto& [id, razao] : empresas_) {
      empresa_.append();
      empresa_.fieldByName(QStringLiteral("ID")).setAsInteger(id);
      empresa_.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(razao);
      empresa_.post();
    }
    empresa_.first();
    return !empresa_.isEmpty();
  }
  app::ClientDataSet& CdsEmpresa() override { return empresa_; }

 private:
  std::vector<UsuarioTeste> usuarios_;
  std::vector<std::pair<int, QString>> empresas_;
  app::ClientDataSet cds_;
  app::ClientDataSet empresa_;
};

}  // namespace apptest
