#include "app/modules/paf_arquivo_md5.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/cp1252.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Left-aligned, blank-filled and cut to `largura` characters.
QString brancos(const QString& valor, int largura) {
  return valor.left(largura).leftJustified(largura, u' ');
}

// The digits of a CNPJ, zero-filled and cut to 14.
QString cnpj(const QString& valor) {
  const std::string digitos = SomenteNumeros(valor.toStdString());
  return QString::fromStdString(ZerosEsquerda(digitos, 14)).left(14);
}

bool biblioteca(const std::string& nome) {
  return (nome.size() > 3 && nome.ends_with(".so")) || nome.find(".so.") != std::string::npos;
}

bool executavel(const std::filesystem::directory_entry& entrada) {
  std::error_code erro;
  if (!entrada.is_regular_file(erro)) return false;
  const auto permissoes = entrada.status(erro).permissions();
  using std::filesystem::perms;
  return (permissoes & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

struct Identificacao {
  QString cnpj, inscEst, inscMun, empresa, laudo, denominacao, versao;
};

Identificacao identificacao(ClientDataSet& dados) {
  if (!dados.active()) dados.open();
  if (dados.isEmpty()) return {};
  const auto campo = [&](const char* nome) {
    Field* field = dados.findField(q(nome));
    return field != nullptr ? field->asString() : QString();
  };
  return {campo("CNPJ"),    campo("INSCEST"),          campo("INSCMUN"),
          campo("EMPRESA"), campo("NR_LAUDO_TECNICO"), campo("DENOMINACAO"),
          campo("VERSAO")};
}

// What a listed file was when its digest was taken.
struct EstadoArquivo {
  std::uintmax_t tamanho = 0;
  long long modificacao = 0;  // the file's time, in the file clock's ticks
  std::string md5;
};
// By file name.
using RegistroArquivos = std::map<std::string, EstadoArquivo>;

// "ArqMD5.cache": a line per file, "<size> <time> <MD5> <name>". A line that does not read so is
// skipped: the file it was about is read again.
RegistroArquivos leRegistro(const std::string& conteudo) {
  RegistroArquivos registro;
  std::istringstream linhas(conteudo);
  std::string linha;
  while (std::getline(linhas, linha)) {
    std::istringstream campos(linha);
    EstadoArquivo estado;
    std::string nome;
    if (!(campos >> estado.tamanho >> estado.modificacao >> estado.md5) || campos.get() != ' ')
      continue;
    std::getline(campos, nome);
    if (!nome.empty() && estado.md5.size() == 32) registro[nome] = estado;
  }
  return registro;
}

std::string textoRegistro(const RegistroArquivos& registro) {
  std::string texto;
  for (const auto& [nome, estado] : registro) {
    texto += std::to_string(estado.tamanho) + ' ' + std::to_string(estado.modificacao) + ' ' +
             estado.md5 + ' ' + nome + '\n';
  }
  return texto;
}

std::optional<std::string> conteudoSeExiste(const std::filesystem::path& arquivo) {
  std::error_code erro;
  if (!std::filesystem::is_regular_file(arquivo, erro)) return std::nullopt;
  return fiscal::readFileContent(arquivo);
}

// The MD5 of each listed file: the one recorded while its size and time are the same, otherwise
// read. A file changed in the last seconds is not recorded: a change within the file system's
// time resolution would not show in its time.
class DigestsDosArquivos {
 public:
  explicit DigestsDosArquivos(RegistroArquivos anterior) : anterior_(std::move(anterior)) {}

  std::string md5(const ArquivoPrograma& arquivo) {
    namespace fs = std::filesystem;
    const std::string nome = arquivo.caminho.filename().string();
    try {
      const std::uintmax_t tamanho = fs::file_size(arquivo.caminho);
      const fs::file_time_type momento = fs::last_write_time(arquivo.caminho);
      const long long modificacao = momento.time_since_epoch().count();
      const auto anterior = anterior_.find(nome);
      if (anterior != anterior_.end() && anterior->second.tamanho == tamanho &&
          anterior->second.modificacao == modificacao) {
        atual_[nome] = anterior->second;
        return anterior->second.md5;
      }
      EstadoArquivo estado{tamanho, modificacao, MD5Arquivo(arquivo.caminho.string())};
      if (momento < fs::file_time_type::clock::now() - std::chrono::seconds(2))
        atual_[nome] = estado;
      return estado.md5;
    } catch (const std::exception&) {
      throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": o arquivo " + nome +
                        " não pôde ser lido.");
    }
  }

  const RegistroArquivos& atual() const { return atual_; }

 private:
  RegistroArquivos anterior_;
  RegistroArquivos atual_;
};

bool temCaractereDeControle(const QString& nome) {
  return std::any_of(nome.begin(), nome.end(),
                     [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The name with each control character written as "\xNN", so that the message shows it.
QString nomeVisivel(const QString& nome) {
  QString texto;
  for (const QChar c : nome) {
    if (c.category() == QChar::Other_Control) {
      texto += q("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    } else {
      texto += c;
    }
  }
  return texto;
}

QString linhaN3(const ArquivoPrograma& arquivo, const QString& nomeArquivo,
                DigestsDosArquivos& digests) {
  QString nome = nomeArquivo;
  if (nome.size() > 50) {
    nome = nome.right(50);
    if (arquivo.executavel) nome = nome.toUpper();
  }
  return q("N3") + brancos(nome, 50) + QString::fromStdString(digests.md5(arquivo));
}

QString texto(const std::filesystem::path& pasta, ClientDataSet& dadosTecnicos,
              DigestsDosArquivos& digests, const std::function<void(const QString&)>& aviso) {
  const Identificacao id = identificacao(dadosTecnicos);
  QString texto;
  const auto linha = [&](const QString& conteudo) { texto += conteudo + q("\r\n"); };
  linha(q("N1") + cnpj(id.cnpj) + brancos(id.inscEst, 14) + brancos(id.inscMun, 14) +
        brancos(id.empresa, 50));
  linha(q("N2") + brancos(id.laudo, 10) + brancos(id.denominacao, 50) + brancos(id.versao, 10));
  int quantidade = 0;
  for (const ArquivoPrograma& arquivo : ArquivosDoPrograma(pasta)) {
    // A line break in a name would write lines of its own into the signed list.
    const QString nome = QString::fromStdString(arquivo.caminho.filename().string());
    if (temCaractereDeControle(nome)) {
      if (aviso) {
        aviso(q("O arquivo \"%1\" da pasta do programa tem caracteres de controle no nome e ficou "
                "fora da lista %2. Renomeie ou remova o arquivo.")
                  .arg(nomeVisivel(nome), q(kArquivoMD5)));
      }
      continue;
    }
    linha(linhaN3(arquivo, nome, digests));
    ++quantidade;
  }
  linha(q("N9") + cnpj(id.cnpj) + brancos(id.inscEst, 14) +
        QString::number(quantidade).rightJustified(6, u'0').right(6));
  return texto;
}

}  // namespace

std::vector<ArquivoPrograma> ArquivosDoPrograma(const std::filesystem::path& pasta) {
  std::vector<ArquivoPrograma> programas;
  std::vector<ArquivoPrograma> bibliotecas;
  std::error_code erro;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta, erro)) {
    const std::string nome = entrada.path().filename().string();
    if (nome == kArquivoMD5 || nome == kRegistroArquivoMD5) continue;
    std::error_code pastaErro;
    if (entrada.is_directory(pastaErro)) continue;
    if (biblioteca(nome)) {
      bibliotecas.push_back({entrada.path(), false});
    } else if (executavel(entrada)) {
      programas.push_back({entrada.path(), true});
    }
  }
  if (erro) {
    throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": a pasta " + pasta.string() +
                      " não pôde ser lida.");
  }
  const auto porNome = [](const ArquivoPrograma& a, const ArquivoPrograma& b) {
    return a.caminho.filename().string() < b.caminho.filename().string();
  };
  std::sort(programas.begin(), programas.end(), porNome);
  std::sort(bibliotecas.begin(), bibliotecas.end(), porNome);
  programas.insert(programas.end(), bibliotecas.begin(), bibliotecas.end());
  return programas;
}

QString GeraArquivoMD5(const std::filesystem::path& pasta, ClientDataSet& dadosTecnicos,
                       TFiscalEAD& ead, const fiscal::Sleeper& espera,
                       const std::function<void(const QString&)>& aviso) {
  const std::filesystem::path arquivo = pasta / kArquivoMD5;
  const std::filesystem::path registro = pasta / kRegistroArquivoMD5;
  try {
    const std::optional<std::string> registroAnterior = conteudoSeExiste(registro);
    DigestsDosArquivos digests(leRegistro(registroAnterior.value_or(std::string())));
    const std::string conteudo =
        fiscal::utf8ToCp1252(texto(pasta, dadosTecnicos, digests, aviso).toStdString());
    const std::string registroAtual = textoRegistro(digests.atual());
    // The standing list is kept when it is the very list this run would sign.
    if (conteudoSeExiste(arquivo) != conteudo + "EAD" + ead.AssinaturaEAD(conteudo)) {
      std::filesystem::remove(arquivo);
      fiscal::replaceFileContent(arquivo, conteudo);
      espera.sleep(std::chrono::milliseconds(1000));
      ead.AssinarArquivoComEAD(arquivo.string(), false);
    }
    if (registroAnterior != registroAtual) fiscal::replaceFileContent(registro, registroAtual);
    return QString::fromStdString(MD5Arquivo(arquivo.string()));
  } catch (...) {
    std::error_code erro;
    std::filesystem::remove(arquivo, erro);
    throw;
  }
}

}  // namespace app
