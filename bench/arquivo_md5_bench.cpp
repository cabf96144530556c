// The signed list of the program's files ("ArqMD5.txt") over a folder of four programs of 16 MiB.
// Every run reads every listed file: the standing list kept (every file's MD5, the list read and
// its signature made again in memory) next to the floor of every file's MD5 read raw in blocks
// (what md5sum does) and the list's body signed raw with OpenSSL; and the list made again from
// nothing next to the floor of every file's MD5 read raw.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/devices/fiscal_ead.h"
#include "app/modules/paf_arquivo_md5.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/base/time/sleeper.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProgramas = 4;
constexpr std::size_t kTamanho = 16U << 20U;
constexpr std::size_t kTamanhoCurto = 64U << 10U;  // the short run's (run_benchmarks.h)

class SemEspera final : public fiscal::Sleeper {
 public:
  void sleep(std::chrono::milliseconds /*duration*/) const override {}
};

using Chave = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

// The key in PEM.
std::string pem(EVP_PKEY* chave) {
  const std::unique_ptr<BIO, int (*)(BIO*)> saida(BIO_new(BIO_s_mem()), BIO_free);
  if (chave == nullptr || !saida ||
      PEM_write_bio_PrivateKey(saida.get(), chave, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    std::fputs("não foi possível gerar a chave\n", stderr);
    std::exit(1);
  }
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(saida.get(), &dados);
  return std::string(dados, static_cast<std::size_t>(tamanho));
}

// The file's bytes up to its EAD record, signed as the EAD signs them.
void assinaturaBruta(EVP_PKEY* chave, const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  std::string conteudo((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  conteudo.resize(conteudo.rfind("EAD"));
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> contexto(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
  std::array<unsigned char, 512> assinatura{};
  std::size_t tamanho = assinatura.size();
  EVP_DigestSignInit(contexto.get(), nullptr, EVP_md5(), nullptr, chave);
  EVP_DigestSign(contexto.get(), assinatura.data(), &tamanho,
                 reinterpret_cast<const unsigned char*>(conteudo.data()), conteudo.size());
  benchmark::DoNotOptimize(assinatura);
}

// The MD5 of a file read in blocks with nothing else around it.
void md5Bruto(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> contexto(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
  EVP_DigestInit_ex(contexto.get(), EVP_md5(), nullptr);
  std::array<char, 1 << 16> bloco{};
  while (entrada.read(bloco.data(), bloco.size()) || entrada.gcount() > 0)
    EVP_DigestUpdate(contexto.get(), bloco.data(), static_cast<std::size_t>(entrada.gcount()));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int tamanho = 0;
  EVP_DigestFinal_ex(contexto.get(), digest.data(), &tamanho);
  benchmark::DoNotOptimize(digest);
}

struct Pasta {
  fs::path caminho;
  std::vector<fs::path> programas;
  app::ClientDataSet dadosTecnicos;
  Chave chave{EVP_RSA_gen(1024), EVP_PKEY_free};
  app::TFiscalEAD ead;
  SemEspera semEspera;

  Pasta() {
    std::string modelo = (fs::temp_directory_path() / "arqmd5-bench-XXXXXX").string();
    caminho = ::mkdtemp(modelo.data());
    const auto antigo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::string conteudo(bench::sized(kTamanho, kTamanhoCurto), '\0');
    for (int n = 0; n < kProgramas; ++n) {
      for (std::size_t i = 0; i < conteudo.size(); ++i)
        conteudo[i] = static_cast<char>((i * 131U + static_cast<std::size_t>(n)) % 251U);
      const fs::path programa = caminho / ("emissor-" + std::to_string(n));
      std::ofstream(programa, std::ios::binary) << conteudo;
      fs::permissions(programa, fs::perms::owner_all);
      fs::last_write_time(programa, antigo);
      programas.push_back(programa);
    }
    for (const char* nome :
         {"CNPJ", "INSCEST", "INSCMUN", "EMPRESA", "NR_LAUDO_TECNICO", "DENOMINACAO", "VERSAO"})
      dadosTecnicos.addFieldDef(QString::fromUtf8(nome), app::TFieldType::ftString, 100);
    dadosTecnicos.createDataSet();
    dadosTecnicos.append();
    dadosTecnicos.fieldByName(QStringLiteral("CNPJ")).setAsString(QStringLiteral("12345678000195"));
    dadosTecnicos.post();
    ead.OnGetChavePrivada = [texto = pem(chave.get())](std::string& saida) { saida = texto; };
  }
  ~Pasta() {
    std::error_code erro;
    fs::remove_all(caminho, erro);
  }
  Pasta(const Pasta&) = delete;
  Pasta& operator=(const Pasta&) = delete;

  QString lista() { return app::GeraArquivoMD5(caminho, dadosTecnicos, ead, semEspera, {}); }
};

void ListaMantida(benchmark::State& state) {
  Pasta pasta;
  pasta.lista();
  bench::compareWithFloor(
      state, [&] { benchmark::DoNotOptimize(pasta.lista()); },
      [&] {
        for (const fs::path& programa : pasta.programas)
          md5Bruto(programa);
        assinaturaBruta(pasta.chave.get(), pasta.caminho / app::kArquivoMD5);
      });
}
BENCHMARK(ListaMantida)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::onceInAShortRun);

void ListaRefeita(benchmark::State& state) {
  Pasta pasta;
  bench::compareWithFloor(
      state,
      [&] {
        fs::remove(pasta.caminho / app::kArquivoMD5);
        benchmark::DoNotOptimize(pasta.lista());
      },
      [&] {
        for (const fs::path& programa : pasta.programas)
          md5Bruto(programa);
      });
}
BENCHMARK(ListaRefeita)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return bench::runSpecified();
}
