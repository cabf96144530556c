// The fiscal files of a big month next to those of a small one: emissor-sped writes the EFD
// ICMS/IPI ("efd"), the EFD-Contribuições ("contribuicoes") and the Sintegra file ("sintegra") of
// a generated month of 1,000 notes and of one of N (20,000 unless "--notas=N" says otherwise),
// each note with 5 items, one note in 10 with a customer and a product of its own, and half as many
// coupons of two fiscal printers with their Reducao Z. Each benchmark runs the program on both
// months, one after the other (bench/interleaved.h): the project side is the big month, the floor
// the small one. Counters: `por_documento_us` and `por_documento_piso_us` the time per document
// (notes and coupons) of each side, `ratio` = the big month's per-document time / the small one's,
// `partida_us` the time of a run on a month without documents, `cpu_ratio_sem_partida` the ratio of
// the processor time per document once that run's is taken from both,
// `cpu_s` the big month's processor time (user + system), `pico_mb` and `pico_piso_mb` the
// program's peak resident memory on each side. Every file written goes through the consistency
// reader of the tests; a fault found stops the benchmark with an error.
//
//   fiscal_files_bench [--notas=N] [--pasta=DIR] [benchmark options]
//
// With "--pasta" the databases are made in DIR once and used again by later runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kNotasPequeno = 1000;
constexpr int kItensPorNota = 5;
constexpr int kProdutosBase = 40;
constexpr int kClientesBase = 40;
constexpr int kDiasDoMes = 31;  // March 2026
constexpr const char* kImpressoras[] = {"ECF-BENCH-0001", "ECF-BENCH-0002"};

// A 44-digit access key of note `numero` of model 55, series 1, with its check digit.
QString chaveDe(int numero) {
  QString chave = QStringLiteral("3526031122233300018155001%1%2")
                      .arg(numero, 9, 10, QLatin1Char('0'))
                      .arg(10000000 + numero % 10000000, 8, 10, QLatin1Char('0'));
  chave.insert(34, QLatin1Char('1'));  // tpEmis
  chave.truncate(43);
  int soma = 0;
  int peso = 2;
  for (qsizetype i = chave.size() - 1; i >= 0; --i) {
    soma += chave[i].digitValue() * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  return chave + QString::number(resto < 2 ? 0 : 11 - resto);
}

QDateTime momento(int dia, int segundos) {
  return QDateTime(QDate(2026, 3, dia), QTime(8, 0)).addSecs(segundos);
}

// One month of `notas` notes and `notas` / 2 coupons in its own embedded database.
class Mes {
 public:
  Mes(const fs::path& arquivo, int notas) : arquivo_(arquivo), notas_(notas) {
    if (fs::exists(arquivo)) return;
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString(arquivo.string());
    app::createDatabase(settings, app::defaultSchemaDir());
    app::Database banco(QStringLiteral("mes%1").arg(notas));
    banco.open(settings);
    preenche(banco);
  }

  const fs::path& arquivo() const { return arquivo_; }
  int documentos() const { return notas_ + notas_ / 2; }

 private:
  void preenche(app::Database& db) {
    app::Transaction transacao(db);
    db.execute(QStringLiteral(
        "UPDATE EMPRESA SET RAZAO_SOCIAL = 'MATERIAIS DE CONSTRUCAO LTDA', CNPJ_CPF = "
        "'11.222.333/0001-81', INSCRICAO_RG = '110.042.490.114', COD_MUNICIPIO = '3550308', "
        "CIDADE = 'SAO PAULO', FANTASIA = 'MATERIAIS', CEP = '01310-100', ENDERECO = 'AV "
        "PAULISTA', NUMERO = '1000', BAIRRO = 'BELA VISTA', TELEFONE = '11 3333-4444', EMAIL = "
        "'fiscal@materiais.com.br', UF = 'SP', CONTATO = 'MARIA DA SILVA', IDCONTADOR = 7 WHERE "
        "ID = 1"));
    db.execute(QStringLiteral(
        "INSERT INTO CONTADOR (ID, CONTABILIDADE, CPF_CONTADOR, CRC_CONTADOR, CNPJ, CEP, "
        "ENDERECO, END_NUM, BAIRRO, FONE, EMAIL, COD_MUNICIPIO) VALUES (7, 'CONTABILIDADE "
        "EXATA', '111.444.777-35', 'SP-123456/O', '04.252.011/0001-10', '01001-000', 'PRACA DA "
        "SE', '10', 'SE', '11 2222-1111', 'contato@exata.com.br', '3550308')"));
    db.execute(
        QStringLiteral("INSERT INTO CLASSIFICACAO (ID, DESCRICAO, TIPO, APROPRIAR_ICMS_AP) "
                       "VALUES (1, 'VENDA', 1, 'N')"));

    QSqlQuery contato = db.newQuery();
    contato.prepare(QStringLiteral(
        "INSERT INTO CONTATO (ID, NOME, CNPJ_CPF, INSC_RG, CODCIDADE, ENDERECO, NUM_END, "
        "BAIRRO_END, UF_END, ATIVO) VALUES (?, ?, ?, 'ISENTO', '3550308', 'RUA DAS OBRAS', ?, "
        "'CENTRO', 'SP', 'S')"));
    QSqlQuery produto = db.newQuery();
    produto.prepare(QStringLiteral(
        "INSERT INTO PRODUTOS (ID, DESCRICAO, UNIDADE, CODIGO_NCM, TRIBUTACAO, ALIQUOTA_ICMS, "
        "PRECO_COMPRA, ATIVO, EDITA_DESC_PED, BENS_CONSUMO, PROD_COMPONENTE, COMBUSTIVEL) VALUES "
        "(?, ?, ?, '69041000', 2, 18, 1, 'S', 'N', 'N', 'N', 'N')"));
    const auto novoContato = [&](int id) {
      contato.bindValue(0, id);
      contato.bindValue(1, QStringLiteral("CLIENTE %1 LTDA").arg(id));
      contato.bindValue(2, cpfDe(id));
      contato.bindValue(3, QString::number(id % 900 + 1));
      executa(contato, "contato", id);
    };
    const auto novoProduto = [&](int id) {
      static const char* const unidades[] = {"UN", "PC", "SC", "CX", "KG", "M3", "LT"};
      produto.bindValue(0, id);
      produto.bindValue(1, QStringLiteral("PRODUTO %1").arg(id));
      produto.bindValue(2, QString::fromLatin1(unidades[id % 7]));
      executa(produto, "produto", id);
    };
    for (int i = 1; i <= kClientesBase; ++i)
      novoContato(i);
    for (int i = 1; i <= kProdutosBase; ++i)
      novoProduto(i);

    QSqlQuery pedido = db.newQuery();
    pedido.prepare(QStringLiteral(
        "INSERT INTO PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
        "DATA_PEDIDO, DATA_ENTREGA, STATUS_NFE, CANCELADO, CONFIRMADA, NUMERO_DOC, CHAVE_NFE, "
        "MODELO, COO, CCF, NUMSERIEECF, VALOR, DESCONTO, ACRESCIMO, VALOR_TOTAL, BASE_ICMS, "
        "VALOR_ICMS, BASE_ICMS_ST, VALOR_ICMS_ST, VALOR_IPI, VALOR_PIS, VALOR_COFINS, "
        "VALOR_FRETE, VALOR_SEGURO, VALOR_OUTROS) VALUES (?, ?, 1, 1, 1, ?, ?, ?, 'N', 'S', ?, "
        "?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, 0, 0, 0, ?, ?, 0, 0, 0)"));
    QSqlQuery item = db.newQuery();
    item.prepare(QStringLiteral(
        "INSERT INTO PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
        "VALOR_TOTAL, CANCELADO, CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CST_PIS, "
        "BASE_PIS, ALIQ_PIS, VALOR_PIS, CST_COFINS, BASE_COFINS, ALIQ_COFINS, VALOR_COFINS) "
        "VALUES (?, ?, ?, ?, ?, 10, ?, 'N', '000', '5102', 18, ?, ?, '01', ?, 1.65, ?, '01', ?, "
        "7.6, ?)"));
    int idItem = 0;
    // The items of order `id`: `produtos` with quantities 1, 2, ... at 10.00; answers the total.
    const auto itens = [&](int id, const std::vector<int>& produtos) {
      double total = 0;
      for (std::size_t n = 0; n < produtos.size(); ++n) {
        const double quantidade = static_cast<double>(n + 1);
        const double valor = quantidade * 10;
        item.bindValue(0, ++idItem);
        item.bindValue(1, id);
        item.bindValue(2, produtos[n]);
        item.bindValue(3, QStringLiteral("PRODUTO %1").arg(produtos[n]));
        item.bindValue(4, quantidade);
        item.bindValue(5, valor);
        item.bindValue(6, valor);
        item.bindValue(7, valor * 0.18);
        item.bindValue(8, valor);
        item.bindValue(9, valor * 0.0165);
        item.bindValue(10, valor);
        item.bindValue(11, valor * 0.076);
        executa(item, "item", idItem);
        total += valor;
      }
      return total;
    };
    const auto grava = [&](int id, int cliente, const QDateTime& quando, const QVariant& status,
                           const QVariant& numero, const QVariant& chave, const QString& modelo,
                           const QVariant& coo, const QVariant& serie, double total) {
      const QVariant nulo;
      pedido.bindValue(0, id);
      pedido.bindValue(1, cliente);
      pedido.bindValue(2, quando);
      pedido.bindValue(3, quando);
      pedido.bindValue(4, status);
      pedido.bindValue(5, numero);
      pedido.bindValue(6, chave);
      pedido.bindValue(7, modelo);
      pedido.bindValue(8, coo);
      pedido.bindValue(9, coo.isNull() ? nulo : coo);
      pedido.bindValue(10, serie);
      pedido.bindValue(11, total);
      pedido.bindValue(12, total);
      pedido.bindValue(13, total);
      pedido.bindValue(14, total * 0.18);
      pedido.bindValue(15, total * 0.0165);
      pedido.bindValue(16, total * 0.076);
      executa(pedido, "pedido", id);
    };

    // The notes, spread over the month; every tenth one sells to a customer and a product of
    // its own, first named by it.
    int proximoContato = kClientesBase;
    int proximoProduto = kProdutosBase;
    for (int n = 1; n <= notas_; ++n) {
      int cliente = 1 + n % kClientesBase;
      std::vector<int> produtos(kItensPorNota);
      for (int k = 0; k < kItensPorNota; ++k)
        produtos[static_cast<std::size_t>(k)] = 1 + (n * 7 + k * 13) % kProdutosBase;
      if (n % 10 == 0) {
        novoContato(cliente = ++proximoContato);
        novoProduto(produtos[0] = ++proximoProduto);
      }
      const int dia = 1 + (n - 1) * kDiasDoMes / notas_;
      const double total = itens(n, produtos);
      grava(n, cliente, momento(dia, (n * 37) % 36000), QStringLiteral("100"), QString::number(n),
            chaveDe(n), QStringLiteral("55"), QVariant(), QVariant(), total);
    }

    // The coupons: each printer's coupons of a day under that day's Reducao Z.
    QSqlQuery reducao = db.newQuery();
    reducao.prepare(QStringLiteral(
        "INSERT INTO REGISTRO60M (ID, DATA_MOVIMENTO, SERIAECF, CAIXA, CONTADOR_REINICIO, "
        "CONTADOR_REDUCAO, COO_INICIAL, COO_FINAL, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) VALUES "
        "(?, ?, ?, ?, 1, ?, ?, ?, ?, ?, 1)"));
    QSqlQuery totalizador = db.newQuery();
    totalizador.prepare(
        QStringLiteral("INSERT INTO REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) "
                       "VALUES (?, ?, 'T1800', ?)"));
    const int cupons = notas_ / 2;
    const int impressoras = static_cast<int>(std::size(kImpressoras));
    int idPedido = notas_;
    int idReducao = 0;
    for (int impressora = 0; impressora < impressoras; ++impressora) {
      const int daImpressora = cupons / impressoras + (impressora < cupons % impressoras ? 1 : 0);
      const QString serie = QString::fromLatin1(kImpressoras[impressora]);
      int coo = 0;
      double grandeTotal = 0;
      for (int dia = 1; dia <= kDiasDoMes; ++dia) {
        const int primeiro = (dia - 1) * daImpressora / kDiasDoMes;
        const int ultimo = dia * daImpressora / kDiasDoMes;
        if (ultimo == primeiro) continue;
        double vendaDoDia = 0;
        const int cooInicial = coo + 1;
        for (int c = primeiro; c < ultimo; ++c) {
          ++idPedido;
          ++coo;
          const std::vector<int> produtos = {1 + (c * 3) % kProdutosBase,
                                             1 + (c * 11 + 5) % kProdutosBase};
          const double total = itens(idPedido, produtos);
          grava(idPedido, 1, momento(dia, c - primeiro), QVariant(), QVariant(), QVariant(),
                QStringLiteral("2D"), coo, serie, total);
          vendaDoDia += total;
        }
        grandeTotal += vendaDoDia;
        reducao.bindValue(0, ++idReducao);
        reducao.bindValue(1, momento(dia, 0).date().startOfDay());
        reducao.bindValue(2, serie);
        reducao.bindValue(3, QStringLiteral("%1").arg(impressora + 1, 3, 10, QLatin1Char('0')));
        reducao.bindValue(4, dia);
        reducao.bindValue(5, cooInicial);
        reducao.bindValue(6, coo);
        reducao.bindValue(7, vendaDoDia);
        reducao.bindValue(8, grandeTotal);
        executa(reducao, "reducao", idReducao);
        totalizador.bindValue(0, idReducao);
        totalizador.bindValue(1, idReducao);
        totalizador.bindValue(2, vendaDoDia);
        executa(totalizador, "totalizador", idReducao);
      }
    }
    transacao.commit();
  }

  // A valid CPF made from `id`.
  static QString cpfDe(int id) {
    QString cpf = QStringLiteral("%1").arg(100000000 + id, 9, 10, QLatin1Char('0'));
    for (int digito = 0; digito < 2; ++digito) {
      int soma = 0;
      for (qsizetype i = 0; i < cpf.size(); ++i)
        soma += cpf[i].digitValue() * static_cast<int>(cpf.size() + 1 - i);
      const int resto = soma % 11;
      cpf += QString::number(resto < 2 ? 0 : 11 - resto);
    }
    return cpf;
  }

  static void executa(QSqlQuery& consulta, const char* oque, int id) {
    if (!consulta.exec())
      throw app::EDatabaseError(QStringLiteral("%1 %2: %3")
                                    .arg(QString::fromLatin1(oque))
                                    .arg(id)
                                    .arg(consulta.lastError().text()));
  }

  fs::path arquivo_;
  int notas_;
};

struct Contexto {
  fs::path pasta;
  std::unique_ptr<Mes> vazio;  // no document: what a run costs whatever the month holds
  std::unique_ptr<Mes> pequeno;
  std::unique_ptr<Mes> grande;
};
Contexto* contexto = nullptr;

struct Execucao {
  double segundos = 0;
  double cpu = 0;     // user + system
  double picoMb = 0;  // peak resident set (VmHWM)
  int status = -1;
};

// Runs `argumentos` with standard output and error to `log`; at most 15 minutes.
Execucao executa(const std::vector<std::string>& argumentos, const fs::path& log) {
  std::vector<char*> argv;
  argv.reserve(argumentos.size() + 1);
  for (const std::string& argumento : argumentos)
    argv.push_back(const_cast<char*>(argumento.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  const auto inicio = std::chrono::steady_clock::now();
  pid_t filho = 0;
  const int erro = posix_spawn(&filho, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  Execucao execucao;
  if (erro != 0) return execucao;
  int status = 0;
  rusage uso{};
  const auto limite = inicio + std::chrono::minutes(15);
  // The child's peak is read from its VmHWM while it runs: the peak wait4 reports counts the
  // memory of this process too, whose pages the child shares until it loads the program.
  const std::string estado = "/proc/" + std::to_string(filho) + "/status";
  while (wait4(filho, &status, WNOHANG, &uso) == 0) {
    std::ifstream linhas(estado);
    for (std::string linha; std::getline(linhas, linha);) {
      if (linha.rfind("VmHWM:", 0) == 0)
        execucao.picoMb = std::max(execucao.picoMb, std::stod(linha.substr(6)) / 1024.0);
    }
    if (std::chrono::steady_clock::now() > limite) {
      kill(filho, SIGKILL);
      wait4(filho, &status, 0, &uso);
      return execucao;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  execucao.segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const auto segundos = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  execucao.cpu = segundos(uso.ru_utime) + segundos(uso.ru_stime);
  execucao.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return execucao;
}

// The configuration file of a month: its database and the settings of every file kind.
fs::path configuracao(const Mes& mes) {
  fs::path ini = mes.arquivo().parent_path() / (mes.arquivo().stem().string() + ".ini");
  std::ofstream(ini) << "[DADOS]\r\nPATH=" << mes.arquivo().string()
                     << "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n"
                        "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n"
                        "[SPEDPC]\r\nCOD_VERPC=5\r\n"
                        "[REGIME_APURACAO]\r\nINCIDENCIA=1\r\nESCRITURAAPUR=2\r\n";
  return ini;
}

// emissor-sped's `comando` on `mes`, its file checked by the consistency reader after the first
// run. Throws std::runtime_error when the program fails or the file is not consistent.
Execucao escreve(const char* comando, const Mes& mes, bool confere) {
  const fs::path saida = contexto->pasta / (mes.arquivo().stem().string() + "-" + comando + ".txt");
  const fs::path log = contexto->pasta / (mes.arquivo().stem().string() + "-" + comando + ".log");
  std::vector<std::string> argumentos = {
      EMISSOR_SPED_TOOL, comando,      "--config", configuracao(mes).string(),
      "--empresa",       "1",          "--de",     "01/03/2026",
      "--ate",           "31/03/2026", "--saida",  saida.string()};
  if (std::strcmp(comando, "sintegra") == 0)
    argumentos.insert(argumentos.end(), {"--60d", "--60i", "--60r"});
  const Execucao execucao = executa(argumentos, log);
  if (execucao.status != 0) {
    throw std::runtime_error(std::string(comando) + " on " + mes.arquivo().string() +
                             " ended with " + std::to_string(execucao.status) + ", see " +
                             log.string());
  }
  if (confere) {
    const std::vector<std::string> falhas = fiscaltest::ConsisteArquivoFiscal(saida);
    if (!falhas.empty()) {
      std::string texto = saida.string() + " is not consistent:";
      for (std::size_t i = 0; i < falhas.size() && i < 20; ++i)
        texto += "\n  " + falhas[i];
      throw std::runtime_error(texto);
    }
  }
  return execucao;
}

void arquivoDoMes(benchmark::State& state, const char* comando) {
  double picoGrande = 0;
  double picoPequeno = 0;
  std::vector<double> cpuGrande;
  std::vector<double> cpuPequeno;
  std::vector<double> cpuVazio;
  bool primeira = true;
  try {
    // After the small month, every iteration also runs the month without documents: what a run
    // costs whatever the month holds (starting, connecting, the fixed records).
    bench::compareWithFloor(
        state,
        [&] {
          const Execucao e = escreve(comando, *contexto->grande, primeira);
          picoGrande = std::max(picoGrande, e.picoMb);
          cpuGrande.push_back(e.cpu);
        },
        [&] {
          const Execucao e = escreve(comando, *contexto->pequeno, primeira);
          picoPequeno = std::max(picoPequeno, e.picoMb);
          cpuPequeno.push_back(e.cpu);
        },
        "partida",
        [&] {
          cpuVazio.push_back(escreve(comando, *contexto->vazio, primeira).cpu);
          primeira = false;
        });
  } catch (const std::exception& erro) {
    state.SkipWithError(erro.what());
    return;
  }
  state.counters.erase("partida_floor_us");
  state.counters.erase("partida_ratio");
  const double grande = state.counters["project_us"] / contexto->grande->documentos();
  const double pequeno = state.counters["floor_us"] / contexto->pequeno->documentos();
  state.counters["por_documento_us"] = grande;
  state.counters["por_documento_piso_us"] = pequeno;
  state.counters["ratio"] = pequeno > 0 ? grande / pequeno : 0;
  // Processor time per document without the run's own, which waits on nothing the machine's
  // load adds.
  const double vazio = bench::percentile(cpuVazio, 0.5);
  const double cpuPorDocumentoGrande =
      (bench::percentile(cpuGrande, 0.5) - vazio) / contexto->grande->documentos();
  const double cpuPorDocumentoPequeno =
      (bench::percentile(cpuPequeno, 0.5) - vazio) / contexto->pequeno->documentos();
  state.counters["cpu_s"] = bench::percentile(cpuGrande, 0.5);
  state.counters["cpu_ratio_sem_partida"] =
      cpuPorDocumentoPequeno > 0 ? cpuPorDocumentoGrande / cpuPorDocumentoPequeno : 0;
  state.counters["pico_mb"] = picoGrande;
  state.counters["pico_piso_mb"] = picoPequeno;
}

}  // namespace

int main(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  const int notas = std::atoi(bench::takeOption(argc, argv, "notas", "20000").c_str());
  const std::string pastaDada = bench::takeOption(argc, argv, "pasta", "");
  if (notas < kNotasPequeno) {
    std::fprintf(stderr, "--notas: at least %d\n", kNotasPequeno);
    return 1;
  }
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const bench::WorkFolder trabalho(pastaDada, "emissor-arquivos-fiscais");
  const fs::path& pasta = trabalho.path();
  app::prepareEmbeddedEngine(pasta / "engine");
  Contexto montado;
  montado.pasta = pasta;
  try {
    std::fprintf(stderr, "months of %d and %d notes in %s\n", kNotasPequeno, notas, pasta.c_str());
    montado.vazio = std::make_unique<Mes>(pasta / "MES-0.FDB", 0);
    montado.pequeno = std::make_unique<Mes>(
        pasta / ("MES-" + std::to_string(kNotasPequeno) + ".FDB"), kNotasPequeno);
    montado.grande =
        std::make_unique<Mes>(pasta / ("MES-" + std::to_string(notas) + ".FDB"), notas);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
    return 1;
  }
  contexto = &montado;
  for (const char* comando : {"efd", "contribuicoes", "sintegra"}) {
    benchmark::RegisterBenchmark(comando, arquivoDoMes, comando)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  contexto = nullptr;
  return 0;
}
