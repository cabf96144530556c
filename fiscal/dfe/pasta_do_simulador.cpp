/*
 * Stops a program folder that still holds simulator files from being used for a real call to
 * SEFAZ. RecusaPastaComOSimulador lets a folder marked as the demonstration pass; for any other it
 * asks ArquivosDoSimulador for leftovers and throws with their paths. Leftovers are a service
 * table that points to this machine, a certificate file that names the simulator's authority, and
 * the simulator's own subfolder. The check has to run before anything is sent, as its message says
 * that nothing was.
 */
#include "fiscal/dfe/pasta_do_simulador.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/openssl_handles.h"

namespace fiscal {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTabelaDeServicos = "FiscalNFeServicos.ini";
constexpr const char* kAutoridades = "ICP-Brasil.pem";
constexpr const char* kPastaDoSimulador = "simulador";

std::string minusculas(std::string_view texto) {
  std::string resultado(texto);
  std::transform(resultado.begin(), resultado.end(), resultado.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return resultado;
}

// The host of an "http://" or "https://" address, in lower case; empty for anything else.
std::string hostDoEndereco(std::string_view endereco) {
  const std::string texto = minusculas(endereco);
  std::size_t inicio = 0;
  if (texto.starts_with("https://")) {
    inicio = 8;
  } else if (texto.starts_with("http://")) {
    inicio = 7;
  } else {
    return {};
  }
  // An IPv6 host stands in brackets because it contains colons itself; for [::1]:8443 the text
  // between them, ::1, is returned. Without the closing bracket there is no host.
  if (inicio < texto.size() && texto[inicio] == '[') {
    const std::size_t fim = texto.find(']', inicio);
    return fim == std::string::npos ? std::string() : texto.substr(inicio + 1, fim - inicio - 1);
  }
  // The host ends at the port, path or query, whichever comes first, or at the end of the text.
  const std::size_t fim = texto.find_first_of(":/?", inicio);
  return texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
}

// localhost, ::1 or an IPv4 address of the 127 network.
bool enderecoDestaMaquina(std::string_view endereco) {
  const std::string host = hostDoEndereco(endereco);
  // The digits-and-dots test keeps out a DNS name that merely begins with "127.".
  return host == "localhost" || host == "::1" ||
         (host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos);
}

// Whether a line "Serviço=endereço" of the table sends a service to this machine.
bool tabelaMandaParaEstaMaquina(const std::string& tabela) {
  std::size_t inicio = 0;
  while (inicio < tabela.size()) {
    std::size_t fim = tabela.find('\n', inicio);
    if (fim == std::string::npos) fim = tabela.size();
    const std::string_view linha(tabela.data() + inicio, fim - inicio);
    const std::size_t igual = linha.find('=');
    // Only a mark in the first column makes a comment, and such a line is skipped even if it holds
    // a local address.
    const bool comentario = linha.starts_with(';') || linha.starts_with('#');
    if (igual != std::string_view::npos && !comentario) {
      std::string_view valor = linha.substr(igual + 1);
      while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t'))
        valor.remove_prefix(1);
      if (enderecoDestaMaquina(valor)) return true;
    }
    // For a last line without a line break this goes past the size, which ends the loop.
    inicio = fim + 1;
  }
  return false;
}

// Compares the whole common name, case included. A name without one gives a negative length and so
// no match.
bool nomeDoSimulador(const X509_NAME* nome) {
  char texto[256] = {};
  return nome != nullptr &&
         X509_NAME_get_text_by_NID(nome, NID_commonName, texto, sizeof texto) > 0 &&
         std::string_view(texto) == kAutoridadeDoSimulador;
}

// Whether a certificate of the PEM text is the simulator's authority or one it issued.
bool confiaNoSimulador(const std::string& pem) {
  // The BIO reads straight from pem, which outlives it here. Each read continues after the
  // previous certificate, and the loop ends at the first match or when no further certificate can
  // be read.
  const ossl::Bio leitor = ossl::memoryReader(pem);
  bool encontrado = false;
  while (!encontrado) {
    const ossl::Certificate certificado(PEM_read_bio_X509(leitor.get(), nullptr, nullptr, nullptr));
    if (!certificado) break;
    encontrado = nomeDoSimulador(X509_get_subject_name(certificado.get())) ||
                 nomeDoSimulador(X509_get_issuer_name(certificado.get()));
  }
  ossl::clearErrors();  // the end of the text is read as an error
  return encontrado;
}

// Applies the given test to the file's content; a missing or unreadable file counts as no match,
// so the folder is not refused on its account.
bool arquivoComTexto(const fs::path& arquivo, bool (*confere)(const std::string&)) {
  std::error_code erro;
  if (!fs::is_regular_file(arquivo, erro)) return false;
  try {
    return confere(readFileContent(arquivo));
  } catch (const fs::filesystem_error&) {
    return false;  // unreadable here: the call that reads it says so
  }
}

}  // namespace

void MarcaPastaDaDemonstracao(const fs::path& pasta) {
  // The presence of this file is what counts: EPastaDaDemonstracao never reads its text.
  replaceFileContent(pasta / kMarcaDaDemonstracao,
                     "Pasta da demonstração: o simulador da SEFAZ (emissor-simulador) pode "
                     "servi-la.\n");
}

bool EPastaDaDemonstracao(const fs::path& pasta) {
  std::error_code erro;
  return fs::is_regular_file(pasta / kMarcaDaDemonstracao, erro);
}

std::vector<std::string> ArquivosDoSimulador(const fs::path& pasta) {
  std::vector<std::string> arquivos;
  if (arquivoComTexto(pasta / kTabelaDeServicos, tabelaMandaParaEstaMaquina))
    arquivos.emplace_back(kTabelaDeServicos);
  if (arquivoComTexto(pasta / kAutoridades, confiaNoSimulador)) arquivos.emplace_back(kAutoridades);
  std::error_code erro;
  // The subfolder counts by its existence alone, even when empty; the final slash shows in the
  // message that it is a folder.
  if (fs::is_directory(pasta / kPastaDoSimulador, erro))
    arquivos.push_back(std::string(kPastaDoSimulador) + "/");
  return arquivos;
}

void RecusaPastaComOSimulador(const fs::path& pasta) {
  // The mark is tested first, since a demonstration folder is expected to hold these very files.
  if (EPastaDaDemonstracao(pasta)) return;
  const std::vector<std::string> arquivos = ArquivosDoSimulador(pasta);
  if (arquivos.empty()) return;
  std::string nomes;
  for (const std::string& arquivo : arquivos)
    nomes += (nomes.empty() ? "" : ", ") + (pasta / arquivo).string();
  throw EPastaComOSimulador(
      "Nada foi enviado: a pasta do programa tem arquivos do simulador da SEFAZ, que mandariam a "
      "chamada ao simulador desta máquina em vez da SEFAZ. Apague " +
      nomes +
      " e tente de novo (sem o FiscalNFeServicos.ini o programa usa a sua tabela de serviços; o "
      "ICP-Brasil.pem guarda só a cadeia ICP-Brasil). O simulador serve só a pasta da "
      "demonstração, que ./run.sh --demonstracao prepara em programa-demonstracao/.");
}

}  // namespace fiscal
