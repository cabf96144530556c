#include "app/routines/erro_do_sistema.h"

#include <cerrno>
#include <filesystem>

namespace app {

QString CausaDoErroDoSistema(const std::error_code& codigo) {
  if (codigo.category() == std::generic_category() || codigo.category() == std::system_category()) {
    switch (codigo.value()) {
      case ENOENT:
        return QStringLiteral("arquivo ou pasta inexistente");
      case EACCES:
      case EPERM:
        return QStringLiteral("permissão negada");
      case ENOSPC:
        return QStringLiteral("disco cheio");
      case EDQUOT:
        return QStringLiteral("a cota de disco do usuário acabou");
      case EROFS:
        return QStringLiteral("disco somente para leitura");
      case ENOTDIR:
        return QStringLiteral("parte do caminho não é uma pasta");
      case EISDIR:
        return QStringLiteral("o caminho é uma pasta, não um arquivo");
      case EEXIST:
        return QStringLiteral("já existe um arquivo com esse nome");
      case EBUSY:
        return QStringLiteral("o arquivo está em uso");
      case EAGAIN:
        return QStringLiteral("o arquivo está bloqueado por outro programa");
      case EIO:
        return QStringLiteral("falha de leitura ou gravação no disco");
      case ENAMETOOLONG:
        return QStringLiteral("nome de arquivo longo demais");
      case EMFILE:
      case ENFILE:
        return QStringLiteral("arquivos abertos demais");
      case ECONNREFUSED:
        return QStringLiteral("conexão recusada");
      case ETIMEDOUT:
        return QStringLiteral("tempo de espera esgotado");
      default:
        break;
    }
  }
  return QStringLiteral("erro do sistema nº %1 (%2)")
      .arg(codigo.value())
      .arg(QString::fromLocal8Bit(codigo.message()));
}

QString ErroDoSistema(const std::system_error& erro) {
  QString texto = CausaDoErroDoSistema(erro.code());
  if (const auto* arquivo = dynamic_cast<const std::filesystem::filesystem_error*>(&erro);
      arquivo != nullptr && !arquivo->path1().empty()) {
    texto += QStringLiteral(": %1").arg(QString::fromStdString(arquivo->path1().string()));
  }
  return texto;
}

}  // namespace app
