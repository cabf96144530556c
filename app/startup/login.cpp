#include "app/startup/login.h"

#include "app/routines/record_digest.h"

namespace app {

namespace {

QString scrambled(const QString& text) {
  return QString::fromStdString(EmbaralhaTexto(text.toStdString()));
}

// A name longer than the column is nobody's; the database would refuse to compare it.
bool procuraUsuario(UsuariosLookup& usuarios, const QString& usuario) {
  return usuario.size() <= kTamanhoUsuario && usuarios.Dados_Usuarios(usuario.toUpper());
}

}  // namespace

bool TLoginUsuario::confirmar(const QString& usuario, const QString& senha,
                              int idEmpresaEscolhida) {
  ++sContador;
  const bool encontrado = procuraUsuario(usuarios_, usuario);
  ClientDataSet& cds = usuarios_.CdsUsuarios();
  if (encontrado) {
    if (cds.fieldByName(QStringLiteral("ATIVO")).asString() == QStringLiteral("F")) {
      dialogs_.warning(QStringLiteral("Usuário Desativado. verifique!!!"));
      sOK = false;
      return false;
    }
    if (scrambled(senha) == cds.fieldByName(QStringLiteral("SENHA")).asString()) {
      sOK = true;
      sessao.idEmpresa = idEmpresaEscolhida;
      sessao.idPerfil = cds.fieldByName(QStringLiteral("ID_PERFIL")).asInteger();
      sessao.tipoUsuario = cds.fieldByName(QStringLiteral("TIPO_USUARIO")).asInteger();
      return true;
    }
  }
  dialogs_.warning(QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
  if (sContador < 3) return false;
  // The program ends with the dialog: the operator is told why.
  dialogs_.warning(
      QStringLiteral("Três tentativas de acesso sem sucesso. O programa será encerrado."));
  sOK = false;
  return true;
}

TLiberacao::Resultado TLiberacao::confirmar(const QString& usuario, const QString& senha) {
  if (!procuraUsuario(usuarios_, usuario)) {
    dialogs_.warning(QStringLiteral("Usuário não encontrado. Tente novamente!"));
    return Resultado::usuarioNaoEncontrado;
  }
  ClientDataSet& cds = usuarios_.CdsUsuarios();
  if (scrambled(cds.fieldByName(QStringLiteral("SENHA")).asString()) != senha) {
    dialogs_.warning(QStringLiteral("Senha Inválida. Tente novamente!"));
    return Resultado::senhaInvalida;
  }
  if (cds.fieldByName(QStringLiteral("TIPO_USUARIO")).asInteger() < 2) {
    sOk = true;
    sIDUsuario = cds.fieldByName(QStringLiteral("ID")).asInteger();
  } else {
    dialogs_.warning(
        QStringLiteral("A liberação deve ser realizada por um administrador ou supervisor!"));
    cancela();
  }
  return Resultado::fecha;
}

std::optional<QString> confereUsuario(UsuariosLookup& usuarios, DialogService& dialogs,
                                      const QString& usuario, const QString& senha) {
  if (usuario.trimmed().isEmpty() || !procuraUsuario(usuarios, usuario.trimmed())) {
    dialogs.warning(QStringLiteral("Usuário não encontrado: \"%1\". Informe um usuário do "
                                   "programa e a sua senha.")
                        .arg(usuario));
    return std::nullopt;
  }
  ClientDataSet& cds = usuarios.CdsUsuarios();
  const QString nome = cds.fieldByName(QStringLiteral("USUARIO")).asString().trimmed();
  if (cds.fieldByName(QStringLiteral("ATIVO")).asString() == QStringLiteral("F")) {
    dialogs.warning(QStringLiteral("O usuário %1 está desativado: informe outro usuário do "
                                   "programa e a sua senha.")
                        .arg(nome));
    return std::nullopt;
  }
  if (scrambled(cds.fieldByName(QStringLiteral("SENHA")).asString()) != senha) {
    dialogs.warning(
        QStringLiteral("Senha inválida para o usuário %1: nada foi registrado.").arg(nome));
    return std::nullopt;
  }
  return nome;
}

}  // namespace app
