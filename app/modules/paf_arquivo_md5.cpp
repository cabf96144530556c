#include "app/modules/paf_arquivo_md5.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "app/modules/dm_fiscal.h"
#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/utf8.h"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr int kLarguraDoNome = 50;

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

// What is there only in passing while files are put in place: the copy the installation renames
// over a program (".NAME.instalando") and the one this program renames over a file it replaces
// ("NAME.~PID-N"). Listed, it would be a file that is gone a moment later.
bool temporario(const std::string& nome) {
  if (nome.size() > 1 + std::string_view(".instalando").size() && nome.front() == '.' &&
      nome.ends_with(".instalando"))
    return true;
  const std::size_t marca = nome.rfind(".~");
  if (marca == std::string::npos || marca == 0) return false;
  const std::string_view resto = std::string_view(nome).substr(marca + 2);
  const std::size_t traco = resto.find('-');
  const auto digitos = [](std::string_view parte) {
    return !parte.empty() &&
           std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return traco != std::string_view::npos && digitos(resto.substr(0, traco)) &&
         digitos(resto.substr(traco + 1));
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

bool cabeNaPaginaDeCodigo(const QString& texto) {
  const std::u32string caracteres = fiscal::utf8::toCodePoints(texto.toStdString());
  return std::all_of(caracteres.begin(), caracteres.end(),
                     [](char32_t c) { return fiscal::codePointToCp1252(c) >= 0; });
}

// Why the list cannot name the entry exactly as the file system has it, as a message with the
// entry's name for %1 and the list's for %2; nothing when it can.
std::optional<QString> motivo(const ArquivoPrograma& arquivo, const std::string& nome) {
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
  const QString campo = QString::fromStdString(nome);
  if (!fiscal::utf8::isValid(nome) || !cabeNaPaginaDeCodigo(campo)) {
    return q(
        "O arquivo %1 da pasta do programa tem no nome caracteres que a lista %2 não pode "
        "escrever e ficou fora dela. Renomeie ou remova o arquivo.");
  }
  // Cut to the field, the name would name no file of the folder, or another one.
  if (campo.size() > kLarguraDoNome) {
    return q(
        "O arquivo %1 da pasta do programa tem o nome com mais de 50 caracteres, que a lista %2 "
        "não comporta, e ficou fora dela. Renomeie ou remova o arquivo.");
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

// What tells a file's contents apart from those it had before, short of reading it: the file
// itself (replaced by a rename, it is another), its size and its times of change.
struct Estado {
  dev_t dispositivo = 0;
  ino_t inode = 0;
  off_t tamanho = 0;
  struct timespec modificado {};
  struct timespec alterado {};
};

bool operator==(const Estado& a, const Estado& b) {
  const auto igual = [](const struct timespec& x, const struct timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.dispositivo == b.dispositivo && a.inode == b.inode && a.tamanho == b.tamanho &&
         igual(a.modificado, b.modificado) && igual(a.alterado, b.alterado);
}

// The state of the entry itself (a link is not followed); nothing when it is gone.
std::optional<Estado> estado(const fs::path& caminho, const std::string& nome) {
  struct stat dados {};
  if (::lstat(caminho.c_str(), &dados) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": o arquivo " + nome +
                      " não pôde ser lido.");
  }
  return Estado{dados.st_dev, dados.st_ino, dados.st_size, dados.st_mtim, dados.st_ctim};
}

// A file rewritten or replaced while it is read is read again, this many times at most.
constexpr int kLeituras = 5;

// A write sets the file's times to the clock's time as the file system keeps it (in ticks of a
// few milliseconds; whole seconds, or two, where it keeps no fraction): a write within the tick
// of the times a file has leaves them as they were. So a file is read only once its times stand
// that far from now, and a write during the reading moves them: a file being written in steps
// (a copy, an install) is never read between two of them as if it were whole. Waited for, up to
// kEsperaMaxima for each file, then refused as a file that keeps changing.
constexpr std::chrono::milliseconds kTickFino(100);
constexpr std::chrono::milliseconds kTickGrosso(2100);
constexpr std::chrono::seconds kEsperaMaxima(10);

std::optional<RelogioDaLista>& relogioDeTestes() {
  static std::optional<RelogioDaLista> relogio;
  return relogio;
}

struct timespec horaAgora() {
  if (relogioDeTestes()) return relogioDeTestes()->agora();
  struct timespec tempo {};
  ::clock_gettime(CLOCK_REALTIME, &tempo);
  return tempo;
}

void esperaPor(std::chrono::nanoseconds duracao) {
  if (relogioDeTestes()) {
    relogioDeTestes()->espera(duracao);
  } else {
    std::this_thread::sleep_for(duracao);
  }
}

// How long, from now, until the times of `estado` stand a tick away (zero: they do).
std::chrono::nanoseconds esperaAssentar(const Estado& estado) {
  const bool segundosInteiros = estado.modificado.tv_nsec == 0 && estado.alterado.tv_nsec == 0;
  const std::chrono::nanoseconds tick = segundosInteiros ? std::chrono::nanoseconds(kTickGrosso)
                                                         : std::chrono::nanoseconds(kTickFino);
  const struct timespec agora = horaAgora();
  const auto ns = [](const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  std::chrono::nanoseconds espera(0);
  for (const struct timespec& vez : {estado.modificado, estado.alterado}) {
    const std::chrono::nanoseconds distancia = ns(agora) - ns(vez);
    // A time ahead of the clock by more than a tick is moved by any write too.
    if (distancia < tick && distancia > -tick) espera = std::max(espera, tick - distancia);
  }
  return espera;
}

// The MD5 of the listed file's bytes as they are now; nothing when the file is gone. A reading
// counts only when the file is the same before and after it and the reading read as many bytes as
// it holds, and a digest is taken only when two such readings agree: a file rewritten in place
// with the same size within one tick of the clock looks the same before and after, yet the
// reading between may have found it truncated, half written, or part of each version.
std::optional<std::string> md5(const ArquivoPrograma& arquivo, const std::string& nome,
                               const LeituraArquivoMD5& le,
                               const std::function<void(const fs::path&)>& lido) {
  std::optional<std::string> anterior;
  // The waits added up, on the clock they are made on (the tests' own, which waits no time).
  std::chrono::nanoseconds esperado(0);
  for (int leitura = 0; leitura < kLeituras; ++leitura) {
    std::optional<Estado> antes = estado(arquivo.caminho, nome);
    if (!antes) return std::nullopt;
    for (auto espera = esperaAssentar(*antes); espera.count() > 0;
         espera = esperaAssentar(*antes)) {
      if (esperado >= kEsperaMaxima) {
        leitura = kLeituras;
        break;
      }
      espera = std::min<std::chrono::nanoseconds>(espera, kEsperaMaxima - esperado);
      esperado += espera;
      esperaPor(espera);
      antes = estado(arquivo.caminho, nome);
      if (!antes) return std::nullopt;
    }
    if (leitura == kLeituras) break;
    std::optional<LeituraMD5> lida;
    try {
      lida = le ? le(arquivo.caminho) : MD5ArquivoLido(arquivo.caminho.string());
    } catch (const std::exception&) {
      // Gone or replaced while it was opened: its state says so below.
    }
    if (lido) lido(arquivo.caminho);
    const std::optional<Estado> depois = estado(arquivo.caminho, nome);
    if (!depois) return std::nullopt;
    if (*depois != *antes || (lida && lida->bytes != static_cast<std::uintmax_t>(antes->tamanho))) {
      anterior.reset();
      continue;
    }
    const std::optional<std::string> digest =
        lida ? std::optional<std::string>(lida->md5) : std::nullopt;
    if (!digest) {
      throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": o arquivo " + nome +
                        " não pôde ser lido.");
    }
    if (anterior == digest) return digest;
    anterior = digest;
  }
  throw EArquivoMD5("Erro ao gerar " + std::string(kArquivoMD5) + ": o arquivo " + nome +
                    " mudou enquanto era lido. Espere a cópia ou instalação dos arquivos do "
                    "programa terminar e inicie o programa de novo.");
}

QString texto(const fs::path& pasta, ClientDataSet& dadosTecnicos,
              const std::function<void(const QString&)>& aviso, const LeituraArquivoMD5& le,
              const std::function<void(const fs::path&)>& lido) {
  const auto avisa = [&](const QString& mensagem) {
    if (aviso) aviso(mensagem);
  };
  const Identificacao id = identificacao(dadosTecnicos);
  QString texto;
  const auto linha = [&](const QString& conteudo) { texto += conteudo + q("\r\n"); };
  linha(q("N1") + cnpj(id.cnpj) + brancos(id.inscEst, 14) + brancos(id.inscMun, 14) +
        brancos(id.empresa, 50));
  linha(q("N2") + brancos(id.laudo, 10) + brancos(id.denominacao, 50) + brancos(id.versao, 10));
  int quantidade = 0;
  for (const ArquivoPrograma& arquivo : ArquivosDoPrograma(pasta)) {
    const std::string nome = arquivo.caminho.filename().string();
    if (const std::optional<QString> porque = motivo(arquivo, nome)) {
      avisa(porque->arg(entreAspas(nome), q(kArquivoMD5)));
      continue;
    }
    const std::optional<std::string> digest = md5(arquivo, nome, le, lido);
    if (!digest) continue;  // removed since the folder was listed
    linha(q("N3") + brancos(QString::fromStdString(nome), kLarguraDoNome) +
          QString::fromStdString(*digest));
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

void DefineRelogioDaListaParaTestes(std::optional<RelogioDaLista> relogio) {
  relogioDeTestes() = std::move(relogio);
}

std::vector<ArquivoPrograma> ArquivosDoPrograma(const fs::path& pasta) {
  std::vector<ArquivoPrograma> programas;
  std::vector<ArquivoPrograma> bibliotecas;
  std::error_code erro;
  for (const auto& entrada : fs::directory_iterator(pasta, erro)) {
    const std::string nome = entrada.path().filename().string();
    if (nome == kArquivoMD5 || temporario(nome)) continue;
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
                       const std::function<void(const QString&)>& aviso,
                       const std::function<void(const fs::path&)>& lido,
                       const LeituraArquivoMD5& le) {
  const fs::path arquivo = pasta / kArquivoMD5;
  const std::string conteudo =
      fiscal::utf8ToCp1252(texto(pasta, dadosTecnicos, aviso, le, lido).toStdString());
  // The standing list is kept when it is the very list this run would sign. Otherwise the signed
  // list replaces it in one step: no moment, nor a second terminal writing the list at the same
  // time, ever sees it unsigned or signed twice, and a failure before leaves it as it stood.
  const std::string assinada = conteudo + "EAD" + ead.AssinaturaEAD(conteudo);
  if (listaExistente(arquivo) != assinada) {
    espera.sleep(std::chrono::milliseconds(1000));
    fiscal::replaceFileContent(arquivo, assinada);
  }
  return QString::fromStdString(MD5Arquivo(arquivo.string()));
}

QString ResumoDaListaVigente(const fs::path& pasta, TFiscalEAD& ead) {
  const fs::path arquivo = pasta / kArquivoMD5;
  const std::optional<std::string> lista = listaExistente(arquivo);
  if (!lista) {
    throw EArquivoMD5("não há lista assinada em " + arquivo.string() + ".");
  }
  const std::size_t fimDaLinha = lista->rfind('\n');
  const std::size_t registro = fimDaLinha == std::string::npos ? 0 : fimDaLinha + 1;
  if (lista->compare(registro, 3, "EAD") != 0) {
    throw EArquivoMD5("a lista " + arquivo.string() + " não termina com a assinatura (EAD).");
  }
  if (!ead.ConfereEAD(lista->substr(0, registro), lista->substr(registro + 3))) {
    throw EArquivoMD5("a assinatura (EAD) da lista " + arquivo.string() +
                      " não confere com a chave do EAD.");
  }
  // The digest of the very bytes verified: a list written again meanwhile is not taken unverified.
  return QString::fromStdString(MD5Bytes(*lista));
}

QString ResumoParaNota(PafSettings& paf, const std::function<void(const QString&)>& aviso) {
  QString resumo = paf.fileListDigest();
  if (!resumo.isEmpty()) return resumo;
  const auto motivo = [](const std::exception& erro) { return QString::fromUtf8(erro.what()); };
  QString falha;
  try {
    resumo = paf.GeraMD5PAFECF();
    if (resumo.isEmpty()) falha = q("a lista não foi feita.");
  } catch (const std::exception& erro) {
    falha = motivo(erro);
  }
  if (resumo.isEmpty()) {
    try {
      resumo = paf.standingFileListDigest();
    } catch (const std::exception& erro) {
      throw EArquivoMD5(
          q("A lista assinada dos arquivos do programa (%1), cujo MD-5 toda nota traz, não pôde "
            "ser feita: %2 Nem a lista que está lá serve: %3 A chave do EAD é o arquivo %4 da "
            "pasta do programa (o ./run.sh cria uma quando ela falta); resolvido isso, gere a "
            "nota de novo.")
              .arg(q(kArquivoMD5), falha, motivo(erro), q(kArquivoChaveEAD))
              .toStdString());
    }
    if (resumo.isEmpty()) throw EArquivoMD5("a lista assinada que está lá não tem MD-5.");
    if (aviso) {
      aviso(q("A lista dos arquivos do programa (%1) não pôde ser feita agora: %2 As notas levam "
              "o MD-5 da lista assinada que está lá, cuja assinatura foi conferida.")
                .arg(q(kArquivoMD5), falha));
    }
  }
  paf.setFileListDigest(resumo);
  return resumo;
}

}  // namespace app
