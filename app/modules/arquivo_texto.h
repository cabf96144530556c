#pragma once
// The text file of the fiscal-file writers (the main data module's sArquivo): lines written one
// at a time in Windows-1252 (our table; a character it lacks becomes "?"), each ended by CR LF.
// The lines are kept until the file is closed, which replaces the target whole through a
// temporary file of its own (fiscal::replaceFileContent): a run that stops half-way, a second run
// writing the same target or a power cut leaves the target as it was or whole.

#include <QString>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace app {

// A file that cannot be opened, written or put in place, or a use out of turn; the message is
// the user's.
class EArquivoTexto : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TArquivoTexto {
 public:
  TArquivoTexto() = default;
  TArquivoTexto(const TArquivoTexto&) = delete;
  TArquivoTexto& operator=(const TArquivoTexto&) = delete;
  ~TArquivoTexto();  // an open file is discarded

  // Starts the file `arquivo`. Refused while a file is open; EArquivoTexto when its folder does
  // not exist.
  void Abre(const std::filesystem::path& arquivo);
  bool Aberto() const { return aberto_; }
  // Appends `linha` and CR LF. EArquivoTexto when no file is open.
  void Escreve(const QString& linha);
  // Puts the file in place (replacing one of that name). EArquivoTexto when no file is open or
  // it cannot be written or put in place; the target is left as it was then.
  void Fecha();
  // Drops the file being written; nothing when none is open.
  void Descarta();

  const std::filesystem::path& Arquivo() const { return arquivo_; }
  int Linhas() const { return linhas_; }

 private:
  bool aberto_ = false;
  std::string conteudo_;  // the lines written, in Windows-1252
  std::filesystem::path arquivo_;
  int linhas_ = 0;
};

}  // namespace app
