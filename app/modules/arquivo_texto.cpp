#include "app/modules/arquivo_texto.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "fiscal/base/text/cp1252.h"

namespace app {

namespace {

QString caminho(const std::filesystem::path& arquivo) {
  return QString::fromStdString(arquivo.string());
}

// What is written to `caminho` (a file, or a folder's entries) reaches the storage. A file
// system that cannot flush a folder (EINVAL) keeps its own order of writes.
bool sincroniza(const std::filesystem::path& caminho, int modo) {
  const int descritor = ::open(caminho.c_str(), modo | O_CLOEXEC);
  if (descritor < 0) return false;
  const bool gravado = ::fsync(descritor) == 0 || errno == EINVAL;
  ::close(descritor);
  return gravado;
}

}  // namespace

TArquivoTexto::~TArquivoTexto() {
  Descarta();
}

std::filesystem::path TArquivoTexto::temporario() const {
  // Each file being written has a name of its own: a second one of the same target, in this
  // process or another, never writes into it.
  static std::atomic<unsigned> contador{0};
  std::filesystem::path caminhoTemporario = arquivo_;
  caminhoTemporario += ".~" + std::to_string(::getpid()) + "-" + std::to_string(contador++);
  return caminhoTemporario;
}

void TArquivoTexto::Abre(const std::filesystem::path& arquivo) {
  if (Aberto()) {
    throw EArquivoTexto(QStringLiteral("O arquivo %1 já está aberto; feche-o antes de abrir %2.")
                            .arg(caminho(arquivo_), caminho(arquivo))
                            .toStdString());
  }
  arquivo_ = arquivo;
  temporario_ = temporario();
  linhas_ = 0;
  saida_.clear();
  saida_.open(temporario_, std::ios::binary | std::ios::trunc);
  if (!saida_) {
    saida_.close();
    throw EArquivoTexto(
        QStringLiteral("Não foi possível criar o arquivo %1.").arg(caminho(arquivo)).toStdString());
  }
}

void TArquivoTexto::Escreve(const QString& linha) {
  if (!Aberto()) throw EArquivoTexto("Nenhum arquivo aberto para gravar.");
  const std::string bytes = fiscal::utf8ToCp1252(linha.toUtf8().toStdString()) + "\r\n";
  saida_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!saida_) {
    throw EArquivoTexto(QStringLiteral("Não foi possível gravar no arquivo %1.")
                            .arg(caminho(arquivo_))
                            .toStdString());
  }
  ++linhas_;
}

void TArquivoTexto::Fecha() {
  if (!Aberto()) throw EArquivoTexto("Nenhum arquivo aberto para fechar.");
  saida_.close();
  // The lines reach the storage before the name does, so a power cut leaves the old file or the
  // new one whole.
  std::error_code erro;
  const bool gravado = !saida_.fail() && sincroniza(temporario_, O_RDONLY);
  if (gravado) std::filesystem::rename(temporario_, arquivo_, erro);
  if (!gravado || erro) {
    std::filesystem::remove(temporario_, erro);
    throw EArquivoTexto(QStringLiteral("Não foi possível gravar o arquivo %1.")
                            .arg(caminho(arquivo_))
                            .toStdString());
  }
  const std::filesystem::path pasta =
      arquivo_.has_parent_path() ? arquivo_.parent_path() : std::filesystem::path(".");
  // The file is in place; a folder that cannot be flushed only leaves the rename to the system.
  sincroniza(pasta, O_RDONLY | O_DIRECTORY);
}

void TArquivoTexto::Descarta() {
  if (!Aberto()) return;
  saida_.close();
  std::error_code ignorado;
  std::filesystem::remove(temporario_, ignorado);
}

}  // namespace app
