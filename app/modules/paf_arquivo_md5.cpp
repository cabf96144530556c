#include "app/modules/paf_arquivo_md5.h"

#include <algorithm>
#include <chrono>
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

QString linhaN3(const ArquivoPrograma& arquivo) {
  QString nome = QString::fromStdString(arquivo.caminho.filename().string());
  if (nome.size() > 50) {
    nome = nome.right(50);
    if (arquivo.executavel) nome = nome.toUpper();
  }
  std::string md5;
  try {
    md5 = MD5Arquivo(arquivo.caminho.string());
  } catch (const std::exception&) {
    throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": o arquivo " +
                      arquivo.caminho.filename().string() + " não pôde ser lido.");
  }
  return q("N3") + brancos(nome, 50) + QString::fromStdString(md5);
}

QString texto(const std::filesystem::path& pasta, ClientDataSet& dadosTecnicos) {
  const Identificacao id = identificacao(dadosTecnicos);
  QString texto;
  const auto linha = [&](const QString& conteudo) { texto += conteudo + q("\r\n"); };
  linha(q("N1") + cnpj(id.cnpj) + brancos(id.inscEst, 14) + brancos(id.inscMun, 14) +
        brancos(id.empresa, 50));
  linha(q("N2") + brancos(id.laudo, 10) + brancos(id.denominacao, 50) + brancos(id.versao, 10));
  int quantidade = 0;
  for (const ArquivoPrograma& arquivo : ArquivosDoPrograma(pasta)) {
    linha(linhaN3(arquivo));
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
    if (nome == kArquivoMD5) continue;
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
                       TFiscalEAD& ead, const fiscal::Sleeper& espera) {
  const std::filesystem::path arquivo = pasta / kArquivoMD5;
  std::filesystem::remove(arquivo);
  try {
    fiscal::replaceFileContent(arquivo,
                               fiscal::utf8ToCp1252(texto(pasta, dadosTecnicos).toStdString()));
    espera.sleep(std::chrono::milliseconds(1000));
    ead.AssinarArquivoComEAD(arquivo.string(), false);
    return QString::fromStdString(MD5Arquivo(arquivo.string()));
  } catch (...) {
    std::error_code erro;
    std::filesystem::remove(arquivo, erro);
    throw;
  }
}

}  // namespace app
