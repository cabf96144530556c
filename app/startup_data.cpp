#include "app/startup_data.h"

#include "app/dm_torvane_cache.h"
#include "app/library.h"
#include "app/record_digest.h"

namespace app {

DatabaseStartupData::DatabaseStartupData(Database& database, DialogService& dialogs,
                                         TDmTorvane& torvane)
    : database_(database),
      dialogs_(dialogs),
      torvane_(torvane),
      usuarios_(database, QStringLiteral("select * from usuarios"), QStringLiteral("USUARIOS")) {}

bool DatabaseStartupData::Dados_Usuarios() {
  usuarios_.Qry.setSql(QStringLiteral("select * from usuarios"));
  usuarios_.Qry.params().clear();
  return usuarios_.reopen();
}

bool DatabaseStartupData::Dados_Usuarios(const QString& fUsuario) {
  usuarios_.Qry.setSql(
      QStringLiteral("select * from usuarios where upper(usuarios.usuario) = :pUsuario"));
  usuarios_.Qry.params().clear();
  usuarios_.Qry.params().setValue(QStringLiteral("pUsuario"), fUsuario);
  return usuarios_.reopen();
}

bool DatabaseStartupData::Adciona_UsuarioPadrao() {
  SqlQuery perfil(database_, QStringLiteral("select first 1 id from usuarios_perfil order by id"));
  const SqlQuery::Result perfis = perfil.open();
  const int idPerfil = perfis.rows.empty() ? 0 : perfis.rows.front().front().toInt();

  ClientDataSet& cds = usuarios_.Cds;
  if (!cds.active()) Dados_Usuarios();
  cds.append();
  cds.fieldByName(QStringLiteral("ID"))
      .setAsInteger(ProximoID(QStringLiteral("USUARIOS"), &database_));
  cds.fieldByName(QStringLiteral("USUARIO")).setAsString(QStringLiteral("ADMIN"));
  cds.fieldByName(QStringLiteral("SENHA"))
      .setAsString(QString::fromStdString(EmbaralhaTexto(kSenhaPadrao)));
  cds.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
  cds.fieldByName(QStringLiteral("TIPO_USUARIO")).setAsInteger(0);
  cds.fieldByName(QStringLiteral("ID_PERFIL")).setAsInteger(idPerfil);
  return GravaClientDataSet(cds, dialogs_);
}

QString DatabaseStartupData::razaoSocialAtual() {
  ClientDataSet& empresa = torvane_.CdsEmpresa;
  return empresa.active() && !empresa.isEmpty()
             ? empresa.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString()
             : QString();
}

QString DatabaseStartupData::usuarioAtual() {
  return usuarios_.Cds.active() && !usuarios_.Cds.isEmpty()
             ? usuarios_.Cds.fieldByName(QStringLiteral("USUARIO")).asString()
             : QString();
}

void DatabaseStartupData::gravaMD5(const QString& md5) {
  if (torvane_.PAFECF) torvane_.PAFECF->gMD5 = md5;
}

void DatabaseStartupData::gravaNomeOperador(const QString& nome) {
  if (torvane_.PAFECF) torvane_.PAFECF->gNomeOperador = nome;
}

void DatabaseStartupData::gravaSessao(const SessaoLogin& sessao) {
  sessao_ = sessao;
  gIDEmpresa = sessao.idEmpresa;
}

void DatabaseStartupData::gravaEmpresaAtual(int idEmpresa) {
  sessao_.idEmpresa = idEmpresa;
  gIDEmpresa = idEmpresa;
}

int DatabaseStartupData::empresaAtual() const {
  return gIDEmpresa;
}

}  // namespace app
