#pragma once
// The send journal "EnviosPendentes.ini": every note is recorded before the batch that carries
// it is posted, and stays recorded until the authority's final answer about it has been applied.
// A note still recorded has an unknown situation: it was posted and may have been authorised,
// so it is queried before it is ever posted again. Each change rewrites the whole file through
// a flushed temporary file renamed over it, so a crash at any moment leaves the old or the new
// journal, never a part of one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/time/date_time.h"

namespace fiscal {

struct TEnvioPendente {
  std::string Chave;  // the 44-digit access key
  std::string CNPJ;   // of the issuer
  int Modelo = 0;
  int Serie = 0;
  int Numero = 0;
  std::string Lote;
  DateTime Hora;       // when the batch was posted
  std::string Recibo;  // the batch's receipt, once the authority gave one
};

class TEnviosPendentes {
 public:
  static constexpr std::string_view kNomeArquivo = "EnviosPendentes.ini";

  // The journal kept in `pasta` (created when a note is first recorded).
  explicit TEnviosPendentes(const std::filesystem::path& pasta);

  const std::filesystem::path& Arquivo() const { return arquivo_; }
  // Every recorded note, in the order recorded. Throws std::filesystem's error when the file
  // exists and cannot be read.
  std::vector<TEnvioPendente> Todos() const;
  std::optional<TEnvioPendente> PorChave(std::string_view chave) const;
  // A note of the same issuer, model, series and number recorded under another key.
  std::optional<TEnvioPendente> MesmoNumero(const TEnvioPendente& envio) const;

  // Records the notes (an entry of the same key is replaced). Throws std::filesystem's error
  // when the journal cannot be written; it is then unchanged.
  void Registrar(const std::vector<TEnvioPendente>& envios);
  void RegistrarRecibo(const std::vector<std::string>& chaves, std::string_view recibo);
  // Removes the entries of these keys; the file goes away with its last entry.
  void Remover(const std::vector<std::string>& chaves);

 private:
  void gravar(const std::vector<TEnvioPendente>& envios) const;

  std::filesystem::path arquivo_;
};

}  // namespace fiscal
