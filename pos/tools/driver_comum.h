#pragma once
// What the point-of-sale command-line tools (emissor-paf, emissor-ecf, emissor-posto) share: the
// exit statuses, the "chave=valor" result line, the reading of their arguments and the start of
// the program itself.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_produtos.h"
#include "app/routines/dialog_service.h"
#include "app/routines/limites_da_nota.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"

namespace pos {

inline constexpr int kConcluido = 0;
inline constexpr int kRecusado = 1;
inline constexpr int kFalhou = 2;

namespace driver {

using Pares = std::vector<std::pair<QString, QString>>;

// One line of "chave=valor" pairs separated by blanks, values without line breaks, with its '\n'.
std::string linha(const Pares& pares);

// An argument that is not what the command takes: the usage, as for a wrong command line.
class EUso : public std::runtime_error {
 public:
  EUso() : std::runtime_error("uso") {}
};

// Arguments read, or nothing when they are not what they should be: a whole number, a number as
// every typed number is read (app::LeNumeroDigitado: "1.000,50", "12.5"; never "1.000" or
// "1e3"), a day as dd/MM/yyyy or yyyy-MM-dd.
std::optional<int> leInteiro(const QString& texto);
std::optional<double> leNumero(const QString& texto);
std::optional<fiscal::DateTime> leDia(const QString& texto);

// The same, or the usage when the argument is not what it should be.
template <typename T>
T exige(const std::optional<T>& valor) {
  if (!valor) throw EUso();
  return *valor;
}
inline int inteiro(const QString& texto) {
  return exige(leInteiro(texto));
}
inline double numero(const QString& texto) {
  return exige(leNumero(texto));
}
inline fiscal::DateTime dia(const QString& texto) {
  return exige(leDia(texto));
}

// An amount a command stores, read and bounded by its field as every typed value is
// (app::LeValorDigitado); nullopt after the box that says why it is refused.
std::optional<double> leValor(const QString& texto, const app::LimiteDaNota& limite,
                              app::DialogService& dialogs);

// The money settings of the products module taken from the PAF-ECF object, as the program does.
class DinheiroDoPAF final : public app::PafMoneySettings {
 public:
  explicit DinheiroDoPAF(const TFuncoesPAF& paf) : paf_(paf) {}
  int gDecimais() const override { return paf_.gDecimais; }
  QString gMascaraDec() const override { return paf_.gMascaraDec; }

 private:
  const TFuncoesPAF& paf_;
};

// The program folder, made absolute: its config.ini names the database, which a tool never
// creates. False, with the box that says so, when there is none.
bool pastaComConfig(std::filesystem::path& pasta, app::DialogService& dialogs);

// The body of a tool's main(): the fiscal library and a Qt core application for its run, the
// arguments without the program's name, the program's own folder as the default folder.
using Executa = int (*)(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
                        std::ostream& saida, std::ostream& erros);
int Principal(int argc, char* argv[], Executa executa);

}  // namespace driver
}  // namespace pos
