#include "app/modules/paf_arquivo_md5.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/utf8.h"

namespace app {

namespace {

namespace fs = std::filesystem;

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

bool temExecucao(const fs::file_status& estado) {
  using fs::perms;
  return (estado.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
         perms::none;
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

bool controle(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The name as a message shows it: each byte that is not UTF-8 and each control character written
// as "\xNN", so that the user can tell which file it is.
QString nomeVisivel(const std::string& nome) {
  QString texto;
  std::size_t pos = 0;
  while (pos < nome.size()) {
    const std::size_t inicio = pos;
    const char32_t c = fiscal::utf8::decode(nome, pos);
    const bool invalido = c == fiscal::utf8::kReplacement && pos == inicio + 1;
    if (invalido || controle(c)) {
      const unsigned valor = invalido ? static_cast<unsigned char>(nome[inicio]) : c;
      texto += q("\\x") + QString::number(valor, 16).toUpper().rightJustified(2, u'0');
    } else {
      texto += QString::fromUcs4(&c, 1);
    }
  }
  return texto;
}

// The name field of an N3 line before its blanks: a name longer than 50 characters cut to its
// last 50, and a program's cut name upper-cased.
QString campoDoNome(const QString& nome, bool executavel) {
  if (nome.size() <= 50) return nome;
  const QString cortado = nome.right(50);
  return executavel ? cortado.toUpper() : cortado;
}

bool cabeNaPaginaDeCodigo(const QString& texto) {
  const std::u32string caracteres = fiscal::utf8::toCodePoints(texto.toStdString());
  return std::all_of(caracteres.begin(), caracteres.end(),
                     [](char32_t c) { return fiscal::codePointToCp1252(c) >= 0; });
}

// Why the list cannot name the entry exactly as the file system has it, as a message with the
// entry's name for %1 and the list's for %2; nothing when it can.
std::optional<QString> motivo(const ArquivoPrograma& arquivo, const std::string& nome,
                              const QString& campo) {
  switch (arquivo.tipo) {
    case TipoEntrada::Link:
      return q(
          "O link simbólico %1 da pasta do programa ficou fora da lista %2, que traz só os "
          "próprios arquivos. Ponha o arquivo no lugar do link ou remova o link.");
    case TipoEntrada::Pasta:
      return q(
          "A pasta %1, dentro da pasta do programa, tem nome de biblioteca e ficou fora da "
          "lista %2. Renomeie ou remova a pasta.");
    case TipoEntrada::Outro:
      return q(
          "O item %1 da pasta do programa não é um arquivo comum e ficou fora da lista %2. "
          "Remova-o da pasta.");
    case TipoEntrada::Comum:
      break;
  }
  // A line break in a name would write lines of its own into the signed list.
  const std::u32string caracteres = fiscal::utf8::toCodePoints(nome);
  if (std::any_of(caracteres.begin(), caracteres.end(), controle)) {
    return q(
        "O arquivo %1 da pasta do programa tem caracteres de controle no nome e ficou fora "
        "da lista %2. Renomeie ou remova o arquivo.");
  }
  // Written in the code page, such a name would name no file of the folder, or another one.
  if (!fiscal::utf8::isValid(nome) || campo.size() > 50 || !cabeNaPaginaDeCodigo(campo)) {
    return q(
        "O arquivo %1 da pasta do programa tem no nome caracteres que a lista %2 não pode "
        "escrever e ficou fora dela. Renomeie ou remova o arquivo.");
  }
  // Blanks fill the field after the name: the list could not tell "nome " from "nome".
  if (nome.ends_with(' ')) {
    return q(
        "O arquivo %1 da pasta do programa tem o nome terminado em espaço, que na lista %2 "
        "não se distingue do nome sem ele, e ficou fora da lista. Renomeie ou remova o "
        "arquivo.");
  }
  return std::nullopt;
}

QString entreAspas(const std::string& nome) {
  return q("\"") + nomeVisivel(nome) + q("\"");
}

// The MD5 of the listed file's bytes as they are now.
std::string md5(const ArquivoPrograma& arquivo, const std::string& nome) {
  try {
    return MD5Arquivo(arquivo.caminho.string());
  } catch (const std::exception&) {
    throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": o arquivo " + nome +
                      " não pôde ser lido.");
  }
}

QString texto(const fs::path& pasta, ClientDataSet& dadosTecnicos,
              const std::function<void(const QString&)>& aviso) {
  const auto avisa = [&](const QString& mensagem) {
    if (aviso) aviso(mensagem);
  };
  // The entries the list can name, each with its name field.
  struct Candidato {
    const ArquivoPrograma* arquivo;
    std::string nome;
    QString campo;
  };
  const std::vector<ArquivoPrograma> arquivos = ArquivosDoPrograma(pasta);
  std::vector<Candidato> candidatos;
  std::map<QString, std::vector<std::string>> porCampo;
  for (const ArquivoPrograma& arquivo : arquivos) {
    const std::string nome = arquivo.caminho.filename().string();
    const QString campo = campoDoNome(QString::fromStdString(nome), arquivo.executavel);
    if (const std::optional<QString> porque = motivo(arquivo, nome, campo)) {
      avisa(porque->arg(entreAspas(nome), q(kArquivoMD5)));
      continue;
    }
    candidatos.push_back({&arquivo, nome, campo});
    porCampo[campo].push_back(nome);
  }

  const Identificacao id = identificacao(dadosTecnicos);
  QString texto;
  const auto linha = [&](const QString& conteudo) { texto += conteudo + q("\r\n"); };
  linha(q("N1") + cnpj(id.cnpj) + brancos(id.inscEst, 14) + brancos(id.inscMun, 14) +
        brancos(id.empresa, 50));
  linha(q("N2") + brancos(id.laudo, 10) + brancos(id.denominacao, 50) + brancos(id.versao, 10));
  int quantidade = 0;
  for (const Candidato& candidato : candidatos) {
    const std::vector<std::string>& mesmoCampo = porCampo.at(candidato.campo);
    if (mesmoCampo.size() > 1) {
      // Named once, at the first of them.
      if (mesmoCampo.front() != candidato.nome) continue;
      QStringList nomes;
      for (const std::string& nome : mesmoCampo)
        nomes << entreAspas(nome);
      avisa(q("Os arquivos %1 e %2 da pasta do programa ficariam com o mesmo nome na lista %3 e "
              "ficaram fora dela. Renomeie ou remova os arquivos.")
                .arg(nomes.mid(0, nomes.size() - 1).join(q(", ")), nomes.back(), q(kArquivoMD5)));
      continue;
    }
    linha(q("N3") + brancos(candidato.campo, 50) +
          QString::fromStdString(md5(*candidato.arquivo, candidato.nome)));
    ++quantidade;
  }
  linha(q("N9") + cnpj(id.cnpj) + brancos(id.inscEst, 14) +
        QString::number(quantidade).rightJustified(6, u'0').right(6));
  return texto;
}

// The bytes of the standing list when it is a regular file itself.
std::optional<std::string> listaExistente(const fs::path& arquivo) {
  std::error_code erro;
  if (!fs::is_regular_file(fs::symlink_status(arquivo, erro))) return std::nullopt;
  return fiscal::readFileContent(arquivo);
}

}  // namespace

std::vector<ArquivoPrograma> ArquivosDoPrograma(const fs::path& pasta) {
  std::vector<ArquivoPrograma> programas;
  std::vector<ArquivoPrograma> bibliotecas;
  std::error_code erro;
  for (const auto& entrada : fs::directory_iterator(pasta, erro)) {
    const std::string nome = entrada.path().filename().string();
    if (nome == kArquivoMD5) continue;
    std::error_code erroTipo;
    const fs::file_status proprio = entrada.symlink_status(erroTipo);
    bool executavel = false;
    TipoEntrada tipo = TipoEntrada::Outro;
    switch (proprio.type()) {
      case fs::file_type::not_found:
      case fs::file_type::none:
        continue;  // gone since the folder was listed
      case fs::file_type::regular:
        tipo = TipoEntrada::Comum;
        executavel = temExecucao(proprio);
        break;
      case fs::file_type::directory:
        tipo = TipoEntrada::Pasta;
        break;
      case fs::file_type::symlink: {
        tipo = TipoEntrada::Link;
        std::error_code erroAlvo;
        const fs::file_status alvo = fs::status(entrada.path(), erroAlvo);
        executavel = fs::is_regular_file(alvo) && temExecucao(alvo);
        break;
      }
      default:
        executavel = temExecucao(proprio);
        break;
    }
    if (biblioteca(nome)) {
      bibliotecas.push_back({entrada.path(), false, tipo});
    } else if (executavel) {
      programas.push_back({entrada.path(), true, tipo});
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

QString GeraArquivoMD5(const fs::path& pasta, ClientDataSet& dadosTecnicos, TFiscalEAD& ead,
                       const fiscal::Sleeper& espera,
                       const std::function<void(const QString&)>& aviso) {
  const fs::path arquivo = pasta / kArquivoMD5;
  try {
    const std::string conteudo =
        fiscal::utf8ToCp1252(texto(pasta, dadosTecnicos, aviso).toStdString());
    // The standing list is kept when it is the very list this run would sign. Otherwise the
    // signed list replaces it in one step: no moment, nor a second terminal writing the list at
    // the same time, ever sees it unsigned or signed twice.
    const std::string assinada = conteudo + "EAD" + ead.AssinaturaEAD(conteudo);
    if (listaExistente(arquivo) != assinada) {
      espera.sleep(std::chrono::milliseconds(1000));
      fiscal::replaceFileContent(arquivo, assinada);
    }
    return QString::fromStdString(MD5Arquivo(arquivo.string()));
  } catch (...) {
    std::error_code erro;
    fs::remove(arquivo, erro);
    throw;
  }
}

}  // namespace app
