#include "app/routines/comando_do_shell.h"

#include <algorithm>

namespace app {

QString argumentoDoShell(const QString& argumento) {
  static const QString simples =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,+@%");
  const bool puro =
      !argumento.isEmpty() &&
      std::all_of(argumento.begin(), argumento.end(), [](QChar c) { return simples.contains(c); });
  if (puro) return argumento;
  QString citado = argumento;
  citado.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + citado + QLatin1Char('\'');
}

namespace {

std::filesystem::path inteira(const std::filesystem::path& pasta) {
  std::error_code erro;
  const std::filesystem::path absoluta = std::filesystem::absolute(pasta, erro);
  return (erro ? pasta : absoluta).lexically_normal();
}

}  // namespace

QString programaDaPasta(const std::filesystem::path& pasta, const QString& programa) {
  return argumentoDoShell(
      QString::fromStdString((inteira(pasta) / programa.toStdString()).string()));
}

QString opcaoDaPasta(const std::filesystem::path& pasta) {
  std::string texto = inteira(pasta).string();
  // "/pasta/" and "/pasta" are the same folder; the second reads better in a command.
  while (texto.size() > 1 && texto.back() == '/')
    texto.pop_back();
  return QStringLiteral("--pasta ") + argumentoDoShell(QString::fromStdString(texto));
}

}  // namespace app
