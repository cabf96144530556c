#include "fiscal/danfe/tests/danfe_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace danfe_teste {

using namespace fiscal;

InfoPdf LerInfoPdf(const std::filesystem::path& pdf) {
  InfoPdf info;
  const auto resultado = testsupport::runCommand({"pdfinfo", "-meta", pdf.string()});
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  info.metadados = resultado.output;
  const auto campos = testsupport::runCommand({"pdfinfo", pdf.string()});
  std::istringstream linhas(campos.output);
  for (std::string linha; std::getline(linhas, linha);) {
    const auto valor = [&linha](std::size_t inicio) {
      std::string v = linha.substr(inicio);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    };
    if (linha.rfind("Pages:", 0) == 0) info.paginas = std::stoi(valor(6));
    if (linha.rfind("Page size:", 0) == 0) info.tamanho = valor(10);
    if (linha.rfind("Title:", 0) == 0) info.titulo = valor(6);
    if (linha.rfind("Creator:", 0) == 0) info.criador = valor(8);
  }
  return info;
}

std::string TextoPdf(const std::filesystem::path& pdf, int pagina, bool layout) {
  std::vector<std::string> argumentos = {"pdftotext", "-enc", "UTF-8"};
  if (layout) argumentos.push_back("-layout");
  if (pagina > 0) {
    argumentos.insert(argumentos.end(),
                      {"-f", std::to_string(pagina), "-l", std::to_string(pagina)});
  }
  argumentos.insert(argumentos.end(), {pdf.string(), "-"});
  const auto resultado = testsupport::runCommand(argumentos);
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  return resultado.output;
}

std::vector<Palavra> PalavrasPdf(const std::filesystem::path& pdf) {
  const auto resultado =
      testsupport::runCommand({"pdftotext", "-enc", "UTF-8", "-bbox", pdf.string(), "-"});
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  std::vector<Palavra> palavras;
  const std::regex palavra(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int pagina = 0;
  std::istringstream linhas(resultado.output);
  for (std::string linha; std::getline(linhas, linha);) {
    if (linha.find("<page ") != std::string::npos) ++pagina;
    std::smatch m;
    if (std::regex_search(linha, m, palavra)) {
      palavras.push_back(
          {pagina, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
  }
  return palavras;
}

Palavra AcharPalavra(const std::vector<Palavra>& palavras, const std::string& texto, int pagina) {
  for (const Palavra& p : palavras) {
    if (p.pagina == pagina && p.texto == texto) return p;
  }
  ADD_FAILURE() << "\"" << texto << "\" não está na página " << pagina;
  return {};
}

std::vector<std::vector<std::string>> CodigosPorPagina(const std::filesystem::path& pdf, int dpi) {
  const testsupport::TempDir pasta;
  const auto render = testsupport::runCommand({"pdftoppm", "-r", std::to_string(dpi), "-gray",
                                               "-png", pdf.string(), (pasta.path() / "p").string()},
                                              {}, 240);
  EXPECT_EQ(render.exitCode, 0) << render.errors;
  std::vector<std::filesystem::path> imagens;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta.path())) {
    imagens.push_back(entrada.path());
  }
  std::sort(imagens.begin(), imagens.end(), [](const auto& a, const auto& b) {
    return a.string().size() != b.string().size() ? a.string().size() < b.string().size() : a < b;
  });
  std::vector<std::vector<std::string>> codigos;
  for (const auto& imagem : imagens) {
    const auto lidos = testsupport::runCommand({"zbarimg", "-q", imagem.string()}, {},
                                               testsupport::kToolTimeOutSeconds);
    std::vector<std::string> pagina;
    std::istringstream linhas(lidos.output);
    for (std::string linha; std::getline(linhas, linha);) {
      if (!linha.empty()) pagina.push_back(linha);
    }
    codigos.push_back(std::move(pagina));
  }
  return codigos;
}

}  // namespace danfe_teste
