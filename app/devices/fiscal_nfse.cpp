/*
 * Works out the folder for generated NFS-e files and turns a city code into its provider's
 * settings. SetConfigMunicipio chains two lookups: the city's section in the first INI file names
 * a provider, and that name is the section read in the second. Both files open through abreIni, so
 * a missing one surfaces as ENFSeConfiguracao. Folders are composed as text and not created on
 * disk.
 */
#include "app/devices/fiscal_nfse.h"

#include <filesystem>

#include "fiscal/base/files/ini_store.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// An empty path stays empty, since adding "/" would turn it into the root folder.
std::string comBarra(std::string pasta) {
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  return pasta;
}

std::string digitos(std::string_view texto) {
  std::string result;
  for (const char c : texto)
    if (c >= '0' && c <= '9') result += c;
  return result;
}

std::string doisDigitos(unsigned value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

fiscal::IniStore abreIni(const std::string& pasta, const char* nome, const char* oQue) {
  const fs::path arquivo = fs::path(comBarra(pasta)) / nome;
  std::error_code erro;
  // With the error_code overload a failed lookup returns false instead of throwing
  // filesystem_error, so a directory or an unreachable path ends in the same exception.
  if (!fs::is_regular_file(arquivo, erro)) {
    throw ENFSeConfiguracao(std::string("Arquivo INI de ") + oQue +
                            " não encontrado: " + arquivo.string());
  }
  return fiscal::IniStore::fromFile(arquivo);
}

}  // namespace

std::string TNFSeArquivos::GetPathGer(fiscal::DateTime data, std::string_view cnpj) const {
  if (PathGer.empty()) return {};
  std::string pasta = comBarra(PathGer);
  const std::string documento = digitos(cnpj);
  // A `cnpj` without digits adds no level, which avoids an empty "//" in the path.
  if (SepararPorCNPJ && !documento.empty()) pasta += documento + "/";
  if (SepararPorMes()) {
    // For 5 March 2024 this appends "202403/"; the zero padding keeps month folders in date order
    // when sorted by name.
    const fiscal::DateTimeParts dia = (data.isEmpty() ? clock_.now() : data).parts();
    pasta += std::to_string(dia.year) + doisDigitos(dia.month) + "/";
  }
  if (AdicionarLiteral) pasta += "NFSe/";
  return pasta;
}

void TNFSeGeral::SetConfigMunicipio() {
  if (CodigoMunicipio == 0) {
    xMunicipio.clear();
    xUF.clear();
    xProvedor.clear();
    VersaoProvedor.clear();
    URLProducao.clear();
    URLHomologacao.clear();
    return;
  }
  const fiscal::IniStore cidades = abreIni(PathIniCidades, kArquivoCidadesNFSe, "cidades");
  const std::string secao = std::to_string(CodigoMunicipio);
  if (!cidades.sectionExists(secao)) {
    throw ENFSeConfiguracao("Código do município [" + secao +
                            "] não encontrado no arquivo: " + kArquivoCidadesNFSe);
  }
  const std::string provedor = cidades.readString(secao, "Provedor", "");
  const fiscal::IniStore provedores =
      abreIni(PathIniProvedor, kArquivoProvedoresNFSe, "provedores");
  if (provedor.empty() || !provedores.sectionExists(provedor)) {
    throw ENFSeConfiguracao("Provedor [" + provedor +
                            "] não encontrado no arquivo: " + kArquivoProvedoresNFSe);
  }
  // Members are assigned only after both files and both sections were found, so a throw above
  // leaves the previous city's values whole.
  xMunicipio = cidades.readString(secao, "Nome", "");
  xUF = cidades.readString(secao, "UF", "");
  xProvedor = provedor;
  VersaoProvedor = provedores.readString(provedor, "Versao", "");
  URLProducao = provedores.readString(provedor, "URLProducao", "");
  URLHomologacao = provedores.readString(provedor, "URLHomologacao", "");
}

}  // namespace app
