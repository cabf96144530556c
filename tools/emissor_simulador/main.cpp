// emissor-simulador: the local stand-in of the tax authority that the tests use, served as a
// program for the demonstration on this machine. It listens on 127.0.0.1 only, with a test
// certificate authority of its own (kept in PASTA/simulador/, made on first use with the openssl
// command), and writes beside the program the services table that sends every NF-e service of the
// state to it, "ICP-Brasil.pem" trusting its authority, and a test A1 certificate for the
// company's CNPJ. The notes it authorises live in its memory until it ends (SIGINT or SIGTERM);
// the numbers of its protocols and receipts go on from PASTA/simulador/numeracao, so that no
// restart answers a number twice. One simulator serves a folder: while it runs it holds the lock
// of PASTA/simulador/simulador.pid (its process number), removed when it ends, and another one
// started for the same folder says so ("processo=N") and ends with status 1, leaving the services
// table to the one that serves. It serves only a folder marked as the demonstration's
// (fiscal/dfe/pasta_do_simulador.h): any other folder is refused with status 1, nothing written in
// it, since the program run from there would send the real homologation to this simulator.
//
//   emissor-simulador --pasta PASTA [--cnpj CNPJ] [--razao NOME] [--senha SENHA] [--uf UF]

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fiscal/base/core/library_scope.h"
#include "fiscal/dfe/pasta_do_simulador.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecusado = 1;
constexpr int kFalhou = 2;

struct Opcoes {
  fs::path pasta;
  std::string cnpj = "11222333000181";
  std::string razao = "EMPRESA DE DEMONSTRACAO LTDA";
  std::string senha = "demonstracao";
  std::string uf = "SP";
};

// The state abbreviations and their IBGE codes.
int codigoUF(const std::string& uf) {
  static const struct {
    const char* sigla;
    int codigo;
  } estados[] = {{"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
                 {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
                 {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
                 {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
  for (const auto& estado : estados)
    if (uf == estado.sigla) return estado.codigo;
  return 0;
}

void openssl(const std::vector<std::string>& argumentos) {
  std::vector<std::string> comando{"openssl"};
  comando.insert(comando.end(), argumentos.begin(), argumentos.end());
  const testsupport::CommandResult resultado = testsupport::runCommand(comando, {}, 60);
  if (resultado.exitCode != 0) {
    throw std::runtime_error("openssl " + argumentos.front() + ": " + resultado.errors);
  }
}

struct Arquivos {
  fs::path ca, caChave, servidor, servidorChave, a1;
};

// The authority, the server certificate for 127.0.0.1 and the company's A1, each made when
// missing (an A1 per CNPJ).
Arquivos preparaCertificados(const Opcoes& o) {
  const fs::path dir = o.pasta / "simulador";
  fs::create_directories(dir);
  const auto d = [&](const std::string& nome) { return (dir / nome).string(); };
  Arquivos a{dir / "ca.pem", dir / "ca.key", dir / "servidor.pem", dir / "servidor.key",
             dir / ("empresa-" + o.cnpj + ".pfx")};
  if (!fs::exists(a.ca) || !fs::exists(a.caChave)) {
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d("ca.key"), "-out",
             d("ca.pem"), "-days", "3650", "-subj",
             std::string("/C=BR/O=Simulador/CN=") + fiscal::kAutoridadeDoSimulador, "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    fs::remove(a.servidor);
    for (const auto& entrada : fs::directory_iterator(dir))
      if (entrada.path().extension() == ".pfx") fs::remove(entrada.path());
  }
  if (!fs::exists(a.servidor) || !fs::exists(a.servidorChave)) {
    openssl({"req",
             "-x509",
             "-newkey",
             "rsa:2048",
             "-nodes",
             "-keyout",
             d("servidor.key"),
             "-out",
             d("servidor.pem"),
             "-days",
             "825",
             "-subj",
             "/CN=127.0.0.1",
             "-CA",
             d("ca.pem"),
             "-CAkey",
             d("ca.key"),
             "-addext",
             "basicConstraints=CA:FALSE",
             "-addext",
             "subjectAltName=IP:127.0.0.1"});
  }
  if (!fs::exists(a.a1)) {
    testsupport::writeFile(dir / "a1.cnf",
                           "[a1]\n"
                           "basicConstraints=CA:FALSE\n"
                           "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\n"
                           "extendedKeyUsage=clientAuth,emailProtection\n"
                           "subjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:" +
                               o.cnpj + "\n");
    openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", d("a1.key"), "-out",
             d("a1.csr"), "-subj",
             "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=" + o.razao + ":" + o.cnpj});
    openssl({"x509", "-req", "-in", d("a1.csr"), "-CA", d("ca.pem"), "-CAkey", d("ca.key"),
             "-CAcreateserial", "-days", "1095", "-extfile", d("a1.cnf"), "-extensions", "a1",
             "-out", d("a1.pem")});
    openssl({"pkcs12", "-export", "-inkey", d("a1.key"), "-in", d("a1.pem"), "-certfile",
             d("ca.pem"), "-passout", "pass:" + o.senha, "-out", a.a1.string()});
    for (const char* temporario : {"a1.key", "a1.csr", "a1.pem", "a1.cnf"})
      fs::remove(dir / temporario);
  }
  return a;
}

[[noreturn]] void falhaDoSistema(const char* operacao, const fs::path& arquivo, int erro = errno) {
  throw fs::filesystem_error(operacao, arquivo, std::error_code(erro, std::generic_category()));
}

// `texto` in place of `arquivo`, whole or not at all, and on the disk when this returns: written
// beside it and flushed, renamed over it, the folder flushed.
void substituiArquivo(const fs::path& arquivo, const std::string& texto) {
  const fs::path novo = arquivo.string() + ".novo";
  const int descritor = ::open(novo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descritor < 0) falhaDoSistema("open", novo);
  const bool escrito =
      ::write(descritor, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) &&
      ::fsync(descritor) == 0;
  const int erroDaEscrita = errno;
  ::close(descritor);
  if (!escrito) falhaDoSistema("write", novo, erroDaEscrita);
  if (::rename(novo.c_str(), arquivo.c_str()) != 0) falhaDoSistema("rename", arquivo);
  const fs::path pasta = arquivo.parent_path();
  const int diretorio = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (diretorio < 0) falhaDoSistema("open", pasta);
  const bool gravado = ::fsync(diretorio) == 0;
  const int erroDoFsync = errno;
  ::close(diretorio);
  if (!gravado) falhaDoSistema("fsync", pasta, erroDoFsync);
}

// The last number handed out by the simulators of the folder (protocols and receipts share it).
// Each number is kept before it is used, so that a restart, or a power cut, never hands one out
// twice.
class NumeracaoDaPasta {
 public:
  explicit NumeracaoDaPasta(fs::path arquivo) : arquivo_(std::move(arquivo)) {}

  // 0 for a folder that never had one; throws when the file holds no number.
  long ultimo() const {
    if (!fs::exists(arquivo_)) return 0;
    std::string texto = testsupport::readFile(arquivo_);
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' '))
      texto.pop_back();
    if (texto.empty() || texto.size() > 15 ||
        texto.find_first_not_of("0123456789") != std::string::npos) {
      throw std::runtime_error(arquivo_.string() +
                               " não guarda um número: corrija-o com o último protocolo dado, ou "
                               "apague-o para numerar de novo a partir de 1.");
    }
    return std::stol(texto);
  }
  void registra(long numero) const { substituiArquivo(arquivo_, std::to_string(numero) + "\n"); }

 private:
  fs::path arquivo_;
};

// The folder's lock, held from construction to destruction (and by the system until the process
// ends, whatever ends it). The holder removes the file when it lets go; a file removed or replaced
// while this one waited for its lock is opened again, so that two holders never lock two files of
// one name.
class TravaDaPasta {
 public:
  explicit TravaDaPasta(fs::path arquivo) : arquivo_(std::move(arquivo)) {
    for (;;) {
      descritor_ = ::open(arquivo_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (descritor_ < 0) falhaDoSistema("open", arquivo_);
      obtida_ = ::flock(descritor_, LOCK_EX | LOCK_NB) == 0;
      if (!obtida_ || mesmoArquivo()) break;
      ::close(descritor_);
    }
    if (obtida_) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (::ftruncate(descritor_, 0) != 0 || ::pwrite(descritor_, pid.data(), pid.size(), 0) < 0)
        falhaDoSistema("write", arquivo_);
    }
  }
  ~TravaDaPasta() {
    // Removed while still locked: whoever opens the name afterwards makes a new file.
    if (obtida_) ::unlink(arquivo_.c_str());
    ::close(descritor_);
  }
  TravaDaPasta(const TravaDaPasta&) = delete;
  TravaDaPasta& operator=(const TravaDaPasta&) = delete;

  bool obtida() const { return obtida_; }
  // The process number the holder wrote.
  std::string processo() const {
    char texto[32] = {};
    const ssize_t lidos = ::pread(descritor_, texto, sizeof texto - 1, 0);
    std::string pid(texto, lidos > 0 ? static_cast<std::size_t>(lidos) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
      pid.pop_back();
    return pid;
  }

 private:
  // Whether the name still leads to the file locked.
  bool mesmoArquivo() const {
    struct stat aberto {};
    struct stat nomeado {};
    return ::fstat(descritor_, &aberto) == 0 && ::stat(arquivo_.c_str(), &nomeado) == 0 &&
           aberto.st_dev == nomeado.st_dev && aberto.st_ino == nomeado.st_ino;
  }

  fs::path arquivo_;
  int descritor_ = -1;
  bool obtida_ = false;
};

int uso() {
  std::fputs(
      "uso: emissor-simulador --pasta PASTA [--cnpj CNPJ] [--razao NOME] [--senha SENHA] "
      "[--uf UF]\n",
      stderr);
  return kFalhou;
}

}  // namespace

int main(int argc, char** argv) {
  Opcoes o;
  for (int i = 1; i < argc; ++i) {
    const std::string argumento = argv[i];
    if (i + 1 >= argc) return uso();
    const std::string valor = argv[++i];
    if (argumento == "--pasta") {
      o.pasta = valor;
    } else if (argumento == "--cnpj") {
      o.cnpj = valor;
    } else if (argumento == "--razao") {
      o.razao = valor;
    } else if (argumento == "--senha") {
      o.senha = valor;
    } else if (argumento == "--uf") {
      o.uf = valor;
    } else {
      return uso();
    }
  }
  if (o.pasta.empty()) return uso();
  const int cUF = codigoUF(o.uf);
  if (cUF == 0) {
    std::cout << "UF inválida: " << o.uf << std::endl;
    return kRecusado;
  }
  if (o.cnpj.size() != 14 || o.cnpj.find_first_not_of("0123456789") != std::string::npos) {
    std::cout << "CNPJ inválido: " << o.cnpj << std::endl;
    return kRecusado;
  }

  // SIGINT and SIGTERM are taken by sigwait below, never by a handler.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

  std::signal(SIGPIPE, SIG_IGN);  // a client that goes away mid-answer must not end the server
  const fiscal::LibraryScope bibliotecas;
  try {
    o.pasta = fs::absolute(o.pasta);
    if (!fiscal::EPastaDaDemonstracao(o.pasta)) {
      std::cout << "A pasta " << o.pasta.string()
                << " não é a da demonstração: o simulador da SEFAZ não escreve nela, porque o "
                   "programa dali mandaria a homologação real ao simulador.\n"
                << "Use a demonstração: ./run.sh --demonstracao prepara a pasta "
                   "programa-demonstracao/ e inicia nela o simulador."
                << std::endl;
      return kRecusado;
    }
    // The schemas of the program folder check the messages both ways.
    if (std::getenv("EMISSOR_SOURCE_DIR") == nullptr && fs::is_directory(o.pasta / "Schemas")) {
      ::setenv("EMISSOR_SOURCE_DIR", o.pasta.c_str(), 1);
    }
    fs::create_directories(o.pasta / "simulador");
    const TravaDaPasta trava(o.pasta / "simulador" / "simulador.pid");
    if (!trava.obtida()) {
      std::cout << "O simulador da SEFAZ já está em execução nesta pasta (processo "
                << trava.processo() << "); use esse ou encerre-o antes.\n"
                << "processo=" << trava.processo() << std::endl;
      return kRecusado;
    }
    const Arquivos a = preparaCertificados(o);
    const NumeracaoDaPasta numeracao(o.pasta / "simulador" / "numeracao");
    const long ultimo = numeracao.ultimo();
    fiscal::testing::AuthoritySimulator simulador(a.servidor.string(), a.servidorChave.string(),
                                                  a.ca.string(), cUF);
    simulador.continueNumbering(ultimo, [&numeracao](long numero) {
      try {
        numeracao.registra(numero);
      } catch (const std::exception& erro) {
        std::cout << "Erro: o número " << numero << " não foi guardado (" << erro.what()
                  << "); a SEFAZ simulada responde com falha." << std::endl;
        throw;
      }
    });
    // Both environments of the state come here: nothing of the demonstration leaves the machine.
    const std::string servicos = simulador.servicesTable("NFe_" + o.uf + "_H") + "\n" +
                                 simulador.servicesTable("NFe_" + o.uf + "_P");
    substituiArquivo(o.pasta / "FiscalNFeServicos.ini", servicos);
    fs::copy_file(a.ca, o.pasta / "ICP-Brasil.pem", fs::copy_options::overwrite_existing);

    std::cout << "endereco=" << simulador.url("NFeStatusServico4") << "\n"
              << "servicos=" << (o.pasta / "FiscalNFeServicos.ini").string() << "\n"
              << "certificado=" << a.a1.string() << "\n"
              << "senha=" << o.senha << "\n"
              << "Simulador da SEFAZ (" << o.uf
              << ") pronto em 127.0.0.1; Ctrl+C ou SIGTERM o encerra." << std::endl;
    int sinal = 0;
    sigwait(&sinais, &sinal);
    std::cout << "Simulador encerrado: " << simulador.authorizations().size()
              << " nota(s) autorizada(s) nesta execução." << std::endl;
  } catch (const std::exception& erro) {
    std::cout << "Erro: " << erro.what() << std::endl;
    return kFalhou;
  }
  return 0;
}
