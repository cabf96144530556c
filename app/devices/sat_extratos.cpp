/*
 * Loads the receipt logo and checks the chosen printer, changing each setting only after its check
 * has passed.
 */
#include "app/devices/sat_extratos.h"

#include <fstream>
#include <iterator>

namespace app {

bool TFiscalSATExtratoClass::CarregarLogo(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) return false;
  std::string bytes{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
  // A read error part-way must not leave half a picture.
  if (entrada.bad()) return false;
  Logo = std::move(bytes);
  return true;
}

void TFiscalSATExtratoFortes::SetImpressora(const std::string& nome) {
  // Without a lookup function, every non-empty name is refused.
  if (!nome.empty() && !(impressoraExiste_ && impressoraExiste_(nome))) {
    throw EImpressoraInexistente("Impressora não encontrada: " + nome);
  }
  impressora_ = nome;
}

}  // namespace app
