#include "app/modules/arquivo_texto.h"

#include <system_error>

#include "fiscal/base/text/cp1252.h"

namespace app {

namespace {

QString caminho(const std::filesystem::path& arquivo) {
  return QString::fromStdString(arquivo.string());
}

}  // namespace

TArquivoTexto::~TArquivoTexto() {
  Descarta();
}

std::filesystem::path TArquivoTexto::temporario() const {
  std::filesystem::path caminhoTemporario = arquivo_;
  caminhoTemporario += ".tmp";
  return caminhoTemporario;
}

void TArquivoTexto::Abre(const std::filesystem::path& arquivo) {
  if (Aberto()) {
    throw EArquivoTexto(QStringLiteral("O arquivo %1 já está aberto; feche-o antes de abrir %2.")
                            .arg(caminho(arquivo_), caminho(arquivo))
                            .toStdString());
  }
  arquivo_ = arquivo;
  linhas_ = 0;
  saida_.clear();
  saida_.open(temporario(), std::ios::binary | std::ios::trunc);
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
  std::error_code erro;
  if (!saida_.fail()) std::filesystem::rename(temporario(), arquivo_, erro);
  if (saida_.fail() || erro) {
    std::filesystem::remove(temporario(), erro);
    throw EArquivoTexto(QStringLiteral("Não foi possível gravar o arquivo %1.")
                            .arg(caminho(arquivo_))
                            .toStdString());
  }
}

void TArquivoTexto::Descarta() {
  if (!Aberto()) return;
  saida_.close();
  std::error_code ignorado;
  std::filesystem::remove(temporario(), ignorado);
}

}  // namespace app
