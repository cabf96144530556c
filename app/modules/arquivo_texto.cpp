#include "app/modules/arquivo_texto.h"

#include <system_error>

#include "fiscal/base/files/file_util.h"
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

void TArquivoTexto::Abre(const std::filesystem::path& arquivo) {
  if (Aberto()) {
    throw EArquivoTexto(QStringLiteral("O arquivo %1 já está aberto; feche-o antes de abrir %2.")
                            .arg(caminho(arquivo_), caminho(arquivo))
                            .toStdString());
  }
  const std::filesystem::path pasta =
      arquivo.has_parent_path() ? arquivo.parent_path() : std::filesystem::path(".");
  std::error_code erro;
  if (!std::filesystem::is_directory(pasta, erro)) {
    throw EArquivoTexto(
        QStringLiteral("Não foi possível criar o arquivo %1.").arg(caminho(arquivo)).toStdString());
  }
  arquivo_ = arquivo;
  conteudo_.clear();
  linhas_ = 0;
  aberto_ = true;
}

void TArquivoTexto::Escreve(const QString& linha) {
  if (!Aberto()) throw EArquivoTexto("Nenhum arquivo aberto para gravar.");
  conteudo_ += fiscal::utf8ToCp1252(linha.toUtf8().toStdString()) + "\r\n";
  ++linhas_;
}

void TArquivoTexto::Fecha() {
  if (!Aberto()) throw EArquivoTexto("Nenhum arquivo aberto para fechar.");
  aberto_ = false;
  std::string conteudo;
  conteudo.swap(conteudo_);
  try {
    fiscal::replaceFileContent(arquivo_, conteudo);
  } catch (const std::filesystem::filesystem_error&) {
    throw EArquivoTexto(QStringLiteral("Não foi possível gravar o arquivo %1.")
                            .arg(caminho(arquivo_))
                            .toStdString());
  }
}

void TArquivoTexto::Descarta() {
  aberto_ = false;
  conteudo_.clear();
}

}  // namespace app
