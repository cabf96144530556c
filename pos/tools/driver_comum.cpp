/*
 * Gives command-line drivers their start-up, argument readers and output format. Principal
 * prepares the library and Qt, then hands the arguments, the program's folder and the standard
 * streams to the driver's own function. Readers answer refused text with nullopt; leValor also
 * shows the reason.
 */
#include "pos/tools/driver_comum.h"

#include <QCoreApplication>
#include <QDate>

#include <iostream>

#include "app/data/client_dataset.h"
#include "fiscal/base/core/library_scope.h"

namespace pos::driver {

// Line breaks inside a value become spaces, so a record stays on one line: "a\nb" is written as "a
// b".
std::string linha(const Pares& pares) {
  std::string texto;
  for (const auto& [chave, valor] : pares) {
    if (!texto.empty()) texto += ' ';
    QString limpo = valor;
    limpo.replace(u'\r', u' ').replace(u'\n', u' ');
    texto += (chave + QLatin1Char('=') + limpo).toStdString();
  }
  return texto + '\n';
}

std::optional<int> leInteiro(const QString& texto) {
  bool ok = false;
  const int valor = texto.toInt(&ok);
  if (!ok) return std::nullopt;
  return valor;
}

std::optional<double> leNumero(const QString& texto) {
  const std::optional<app::NumeroDigitado> lido = app::LeNumeroDigitado(texto);
  if (!lido) return std::nullopt;
  return lido->valor;
}

std::optional<double> leValor(const QString& texto, const app::LimiteDaNota& limite,
                              app::DialogService& dialogs) {
  QString recusa;
  const std::optional<double> valor = app::LeValorDigitado(texto, limite, recusa);
  if (!valor) dialogs.showMessage(recusa);
  return valor;
}

// "05/03/2024" and "2024-03-05" both give 5 March 2024.
std::optional<fiscal::DateTime> leDia(const QString& texto) {
  for (const QString& formato : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd")}) {
    const QDate data = QDate::fromString(texto, formato);
    if (data.isValid()) return app::fromQDate(data);
  }
  return std::nullopt;
}

bool pastaComConfig(std::filesystem::path& pasta, app::DialogService& dialogs) {
  // The caller's path becomes absolute even when the check fails.
  pasta = std::filesystem::absolute(pasta);
  if (std::filesystem::exists(pasta / "config.ini")) return true;
  dialogs.showMessage(QStringLiteral("Erro: config.ini não encontrado em %1.")
                          .arg(QString::fromStdString(pasta.string())));
  return false;
}

int Principal(int argc, char* argv[], Executa executa) {
  // Both objects must outlive executa, and arguments() needs the application to exist.
  const fiscal::LibraryScope library;
  const QCoreApplication application(argc, argv);
  QStringList argumentos = QCoreApplication::arguments();
  argumentos.removeFirst();
  const std::filesystem::path pasta =
      std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()).parent_path();
  return executa(argumentos, pasta, std::cout, std::cerr);
}

}  // namespace pos::driver
