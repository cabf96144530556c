#include "fiscal/dfe/services/envios_pendentes.h"

#include <algorithm>

#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/time/date_text.h"

namespace fiscal {

TEnviosPendentes::TEnviosPendentes(const std::filesystem::path& pasta)
    : arquivo_(pasta / std::string(kNomeArquivo)) {}

std::vector<TEnvioPendente> TEnviosPendentes::Todos() const {
  std::vector<TEnvioPendente> envios;
  const IniStore ini = IniStore::fromFile(arquivo_);
  for (const std::string& chave : ini.sections()) {
    TEnvioPendente envio;
    envio.Chave = chave;
    // An absent key falls back to an empty text or 0, so an entry lacking a field is still
    // returned instead of being skipped.
    envio.CNPJ = ini.readString(chave, "CNPJ", "");
    envio.Modelo = ini.readInteger(chave, "Modelo", 0);
    envio.Serie = ini.readInteger(chave, "Serie", 0);
    envio.Numero = ini.readInteger(chave, "Numero", 0);
    envio.Lote = ini.readString(chave, "Lote", "");
    // Must stay the inverse of the DateTimeCompactText used in gravar.
    envio.Hora = ParseCompactDateTime(ini.readString(chave, "Hora", ""));
    envio.Recibo = ini.readString(chave, "Recibo", "");
    envios.push_back(std::move(envio));
  }
  return envios;
}

std::optional<TEnvioPendente> TEnviosPendentes::PorChave(std::string_view chave) const {
  for (TEnvioPendente& envio : Todos())
    if (envio.Chave == chave) return envio;
  return std::nullopt;
}

// The note's own key is skipped, so sending the same note again is not reported as a clash.
std::optional<TEnvioPendente> TEnviosPendentes::MesmoNumero(const TEnvioPendente& nota) const {
  for (TEnvioPendente& envio : Todos()) {
    // CNPJs are compared by their digits: "12.345.678/0001-95" equals "12345678000195".
    if (envio.Chave != nota.Chave && KeepDigits(envio.CNPJ) == KeepDigits(nota.CNPJ) &&
        envio.Modelo == nota.Modelo && envio.Serie == nota.Serie && envio.Numero == nota.Numero)
      return envio;
  }
  return std::nullopt;
}

void TEnviosPendentes::Registrar(const std::vector<TEnvioPendente>& novos) {
  std::vector<TEnvioPendente> envios = Todos();
  for (const TEnvioPendente& novo : novos) {
    // The search covers entries appended earlier in this loop too, so when a key comes twice in
    // `novos` the later one wins.
    const auto existente = std::find_if(envios.begin(), envios.end(),
                                        [&](const auto& e) { return e.Chave == novo.Chave; });
    // The whole entry is replaced in its old position, including Recibo: a new entry without a
    // receipt clears the recorded one.
    if (existente != envios.end())
      *existente = novo;
    else
      envios.push_back(novo);
  }
  gravar(envios);
}

void TEnviosPendentes::RegistrarRecibo(const std::vector<std::string>& chaves,
                                       std::string_view recibo) {
  std::vector<TEnvioPendente> envios = Todos();
  bool mudou = false;
  for (TEnvioPendente& envio : envios) {
    // Keys without an entry are ignored; no entry is created for them.
    if (std::find(chaves.begin(), chaves.end(), envio.Chave) == chaves.end()) continue;
    envio.Recibo = recibo;
    mudou = true;
  }
  // Without a match the file is left untouched.
  if (mudou) gravar(envios);
}

void TEnviosPendentes::Remover(const std::vector<std::string>& chaves) {
  std::vector<TEnvioPendente> envios = Todos();
  // remove_if keeps the remaining entries in their order.
  const auto removidos = std::remove_if(envios.begin(), envios.end(), [&](const auto& e) {
    return std::find(chaves.begin(), chaves.end(), e.Chave) != chaves.end();
  });
  if (removidos == envios.end()) return;
  envios.erase(removidos, envios.end());
  gravar(envios);
}

void TEnviosPendentes::gravar(const std::vector<TEnvioPendente>& envios) const {
  if (envios.empty()) {
    // Removing a file that does not exist is no error, so an empty list is fine before the first
    // record.
    std::filesystem::remove(arquivo_);
    return;
  }
  // Starting from an empty store is what makes removed entries disappear from the file.
  IniStore ini;
  for (const TEnvioPendente& envio : envios) {
    ini.writeString(envio.Chave, "CNPJ", envio.CNPJ);
    ini.writeInteger(envio.Chave, "Modelo", envio.Modelo);
    ini.writeInteger(envio.Chave, "Serie", envio.Serie);
    ini.writeInteger(envio.Chave, "Numero", envio.Numero);
    ini.writeString(envio.Chave, "Lote", envio.Lote);
    ini.writeString(envio.Chave, "Hora", DateTimeCompactText(envio.Hora));
    ini.writeString(envio.Chave, "Recibo", envio.Recibo);
  }
  std::filesystem::create_directories(arquivo_.parent_path());
  ini.saveFile(arquivo_);
}

}  // namespace fiscal
