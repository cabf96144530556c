#include "app/startup/startup_data.h"

#include "app/modules/dm_torvane_cache.h"

namespace app {

int gTipoUsuario = 0;

namespace {

QString textoAtual(ClientDataSet& dataSet, const QString& campo) {
  return dataSet.active() && !dataSet.isEmpty() ? dataSet.fieldByName(campo).asString() : QString();
}

}  // namespace

QString DataModulesStartup::razaoSocialAtual() {
  return textoAtual(torvane_.CdsEmpresa, QStringLiteral("RAZAO_SOCIAL"));
}

QString DataModulesStartup::usuarioAtual() {
  return textoAtual(clientes_.CdsUsuarios, QStringLiteral("USUARIO"));
}

void DataModulesStartup::gravaMD5(const QString& md5) {
  torvane_.PAFECF->setFileListDigest(md5);
}

void DataModulesStartup::gravaNomeOperador(const QString& nome) {
  torvane_.PAFECF->setOperatorName(nome);
}

void DataModulesStartup::gravaSessao(const SessaoLogin& sessao) {
  gIDEmpresa = sessao.idEmpresa;
  gIDPerfil = sessao.idPerfil;
  gTipoUsuario = sessao.tipoUsuario;
}

void DataModulesStartup::gravaEmpresaAtual(int idEmpresa) {
  gIDEmpresa = idEmpresa;
}

int DataModulesStartup::empresaAtual() const {
  return gIDEmpresa;
}

}  // namespace app
