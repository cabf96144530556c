// The database work of one note on a small and on a large database, measured side by side: two
// embedded databases made as emissor-criabanco makes them, one of 1,000 orders and one of N
// (100,000 unless "--pedidos=N" says otherwise), each order with 3 items and its stored XML. Each
// benchmark runs the same program routine on both, one after the other (bench/interleaved.h): the
// project side is the large database, the floor the small one, so "ratio" = large / small. An
// index missing on a lookup shows as a ratio that grows with N, and so does a page cache of the
// engine too small for the pages the lookups reach. The engine runs with the settings the program
// folder gets ("firebird.conf" of the program, unless FIREBIRD names another configuration).
//
//   db_scale_bench [--pedidos=N] [--pasta=DIR] [benchmark options]
//
// With "--pasta" the databases are made in DIR once and used again by later runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/dialog_service.h"
#include "app/routines/nfe_numero.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "bench/bench_database.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/base/time/date_time.h"

namespace {

namespace fs = std::filesystem;

// The small database, and the short run's two databases (run_benchmarks.h).
constexpr int kPedidosPequeno = 1000;
constexpr int kPedidosPequenoCurto = 100;
constexpr int kPedidosCurto = 200;
constexpr int kItensPorPedido = 3;

// The access key of order `pedido`: 44 digits, the order's number in the note number's place.
QString chaveDe(int pedido) {
  return QStringLiteral("352403112223330001815500100%1%2")
      .arg(pedido, 9, 10, QLatin1Char('0'))
      .arg(pedido % 10000000 + 10000000, 8, 10, QLatin1Char('0'));
}

// A stored note of the size of a small one (about 6 KB), under its key.
std::string xmlDe(const QString& chave) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe" +
      chave.toStdString() + "\" versao=\"4.00\">";
  for (int i = 1; xml.size() < 6000; ++i)
    xml += "<det nItem=\"" + std::to_string(i) +
           "\"><prod><cProd>1</cProd><xProd>PRODUTO DE TESTE</xProd><NCM>84713012</NCM>"
           "<CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>50.00</vUnCom>"
           "<vProd>100.00</vProd></prod></det>";
  return xml + "</infNFe></NFe></nfeProc>";
}

// One database of `pedidos` orders and the main data module over it.
class Base {
 public:
  Base(const QString& nome, const fs::path& arquivo, int pedidos)
      : arquivo_(arquivo), pedidos_(pedidos) {
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString(arquivo.string());
    const bool nova = !fs::exists(arquivo);
    if (nova) bench::createDatabase(settings, {});
    banco_ = std::make_unique<app::Database>(nome);
    banco_->open(settings);
    if (nova) preenche();
    paf_.setOperatorName(QStringLiteral("MARIA"));
    dm_ = std::make_unique<app::TDmTorvane>(*banco_, dialogos_,
                                            arquivo.parent_path() / "EMISSOR.exe", paf_, relogio_);
  }
  ~Base() {
    dm_.reset();
    banco_.reset();
  }
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  app::Database& banco() { return *banco_; }
  app::TDmTorvane& dm() { return *dm_; }
  int pedidos() const { return pedidos_; }
  const fs::path& arquivo() const { return arquivo_; }

 private:
  // The orders in transactions of 5,000, each with its items and stored XML.
  void preenche() {
    app::Database& db = *banco_;
    db.execute(
        QStringLiteral("insert into contato (id, nome, cnpj_cpf, ativo) values (1, 'CLIENTE LTDA', "
                       "'11444777000161', 'T')"));
    constexpr int kLote = 5000;
    for (int inicio = 1; inicio <= pedidos_; inicio += kLote) {
      app::Transaction transacao(db);
      QSqlQuery pedido = db.newQuery();
      pedido.prepare(QStringLiteral(
          "insert into pedido (id, pedido_num, idcliente, cliente, id_vendedor, id_classificacao, "
          "idempresa, natop, data_pedido, confirmada, cancelado, valor, valor_total, cnpjcpf, "
          "chave_nfe, status_nfe, numero_doc) values (?, ?, 1, 'CLIENTE LTDA', 1, 1, 1, "
          "'VENDA DE MERCADORIAS', ?, 'S', 'N', 130, 130, '11444777000161', ?, '100', ?)"));
      QSqlQuery item = db.newQuery();
      item.prepare(QStringLiteral(
          "insert into pedido_itens (id, idpedido, idproduto, descricao, cfop, quantidade, valor, "
          "valor_total, cancelado) values (?, ?, 1, 'PRODUTO DE TESTE', '5102', 2, 50, 100, "
          "'N')"));
      QSqlQuery xml = db.newQuery();
      xml.prepare(QStringLiteral(
          "insert into nfe_xml (chave_nfe, arquivo_xml, usuario) values (?, ?, 'MARIA')"));
      const QDateTime primeiroDia(QDate(2020, 1, 1), QTime(9, 0));
      for (int id = inicio; id < inicio + kLote && id <= pedidos_; ++id) {
        const QString chave = chaveDe(id);
        pedido.bindValue(0, id);
        pedido.bindValue(1, QString::number(id));
        pedido.bindValue(2, primeiroDia.addSecs(static_cast<qint64>(id) * 600));
        pedido.bindValue(3, chave);
        pedido.bindValue(4, QString::number(id));
        if (!pedido.exec()) throw app::EDatabaseError(QStringLiteral("pedido %1").arg(id));
        for (int n = 0; n < kItensPorPedido; ++n) {
          item.bindValue(0, (id - 1) * kItensPorPedido + n + 1);
          item.bindValue(1, id);
          if (!item.exec()) throw app::EDatabaseError(QStringLiteral("item %1").arg(id));
        }
        xml.bindValue(0, QStringLiteral("NFe") + chave);
        xml.bindValue(1, QByteArray::fromStdString(xmlDe(chave)));
        if (!xml.exec()) throw app::EDatabaseError(QStringLiteral("xml %1").arg(id));
      }
      transacao.commit();
    }
    db.execute(QStringLiteral("insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) "
                              "values (1, '55', 1, ?)"),
               {pedidos_});
  }

  fs::path arquivo_;
  int pedidos_;
  std::unique_ptr<app::Database> banco_;
  app::ScriptedDialogService dialogos_;
  app::SemPontoDeVenda paf_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  std::unique_ptr<app::TDmTorvane> dm_;
};

struct Bases {
  std::unique_ptr<Base> pequena;
  std::unique_ptr<Base> grande;
};
Bases* bases = nullptr;

// The orders picked by the whole run. One sequence for every benchmark and repetition: a
// repetition that picked the orders of the one before would find their pages in the engine's
// cache, and the large database would pass for one that fits in it.
std::mt19937 sorteio(20240315);

// Runs `trabalho(base, pedido)` on the large database (the project side) and on the small one
// (the floor), each time on an order picked at random from the whole of that database. Lookups
// (`leitura`) run inside one open transaction on each database, as the program's lookups run
// inside the transaction of the order they serve; the others commit their own.
template <class Trabalho>
void comparaBases(benchmark::State& state, bool leitura, Trabalho trabalho) {
  std::optional<app::Transaction> grande;
  std::optional<app::Transaction> pequena;
  if (leitura) {
    grande.emplace(bases->grande->banco());
    pequena.emplace(bases->pequena->banco());
  }
  const auto qualquer = [&](const Base& base) {
    return std::uniform_int_distribution<int>(1, base.pedidos())(sorteio);
  };
  bench::compareWithFloor(
      state, [&] { trabalho(*bases->grande, qualquer(*bases->grande)); },
      [&] { trabalho(*bases->pequena, qualquer(*bases->pequena)); });
}

int novas = 0;  // keys of the notes stored by the run, never one of an order

void guardaXml(benchmark::State& state) {
  comparaBases(state, false, [](Base& base, int /*pedido*/) {
    const QString chave = chaveDe(900000000 + ++novas);
    app::Transaction transacao(base.banco());
    base.dm().GravaArquivoXML(QStringLiteral("NFe") + chave, xmlDe(chave));
    transacao.commit();
  });
}

void xmlPorChave(benchmark::State& state) {
  comparaBases(state, true, [](Base& base, int pedido) {
    benchmark::DoNotOptimize(base.dm().LocalizaXMLBanco(chaveDe(pedido)));
  });
}

// The floor of a lookup of a stored XML in the large database: the same lookup in the small one
// (all of whose pages the engine's cache holds) plus one page of the large database's file read
// with pread at a place picked at random, as the engine reads the page of a note not read before
// from the system's file cache. A ratio near 1 says the large database costs that page read and
// nothing else.
void xmlPorChaveEPagina(benchmark::State& state) {
  const fs::path arquivo = bases->grande->arquivo();
  const int descritor = ::open(arquivo.c_str(), O_RDONLY);
  if (descritor < 0) {
    state.SkipWithError("the large database's file cannot be read");
    return;
  }
  constexpr off_t kPagina = 8192;
  const off_t paginas = ::lseek(descritor, 0, SEEK_END) / kPagina;
  std::vector<char> pagina(kPagina);
  app::Transaction grande(bases->grande->banco());
  app::Transaction pequena(bases->pequena->banco());
  const auto qualquer = [&](const Base& base) {
    return std::uniform_int_distribution<int>(1, base.pedidos())(sorteio);
  };
  bench::compareWithFloor(
      state,
      [&] {
        benchmark::DoNotOptimize(
            bases->grande->dm().LocalizaXMLBanco(chaveDe(qualquer(*bases->grande))));
      },
      [&] {
        benchmark::DoNotOptimize(
            bases->pequena->dm().LocalizaXMLBanco(chaveDe(qualquer(*bases->pequena))));
        const off_t onde = std::uniform_int_distribution<off_t>(0, paginas - 1)(sorteio);
        benchmark::DoNotOptimize(::pread(descritor, pagina.data(), pagina.size(), onde * kPagina));
      });
  ::close(descritor);
}

void numeraNota(benchmark::State& state) {
  comparaBases(state, false, [](Base& base, int /*pedido*/) {
    benchmark::DoNotOptimize(app::RetornaNumeroNFe(base.banco(), 1, QStringLiteral("55"), 1));
  });
}

void pedidoDaChave(benchmark::State& state) {
  comparaBases(state, true, [](Base& base, int pedido) {
    benchmark::DoNotOptimize(base.dm().VerificaChaveNFeLancada(chaveDe(pedido)));
  });
}

void itensDoPedido(benchmark::State& state) {
  comparaBases(state, true, [](Base& base, int pedido) {
    benchmark::DoNotOptimize(base.dm().Dados_PedidoItens(pedido));
  });
}

void pedidoPorId(benchmark::State& state) {
  comparaBases(state, true, [](Base& base, int pedido) {
    benchmark::DoNotOptimize(base.dm().Dados_Pedido(pedido));
  });
}

void registra(const char* nome, void (*funcao)(benchmark::State&)) {
  benchmark::RegisterBenchmark(nome, funcao)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(3)
      ->Apply(bench::onceInAShortRun);
}

}  // namespace

int main(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  const int pequena = bench::sized(kPedidosPequeno, kPedidosPequenoCurto);
  const int pedidos = std::atoi(
      bench::takeOption(argc, argv, "pedidos", std::to_string(bench::sized(100000, kPedidosCurto)))
          .c_str());
  const std::string pastaDada = bench::takeOption(argc, argv, "pasta", "");
  if (pedidos < pequena) {
    std::fprintf(stderr, "--pedidos: at least %d\n", pequena);
    return 1;
  }
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const bench::WorkFolder trabalho(pastaDada, "emissor-escala");
  const fs::path& pasta = trabalho.path();
  fs::create_directories(pasta / "programa");
  fs::copy_file(EMISSOR_FIREBIRD_CONF, pasta / "programa" / "firebird.conf",
                fs::copy_options::overwrite_existing);
  app::prepareEmbeddedEngine(pasta / "engine", pasta / "programa");
  Bases montadas;
  try {
    std::fprintf(stderr, "databases of %d and %d orders in %s\n", pequena, pedidos, pasta.c_str());
    montadas.pequena =
        std::make_unique<Base>(QStringLiteral("pequena"),
                               pasta / ("PEDIDOS-" + std::to_string(pequena) + ".FDB"), pequena);
    montadas.grande = std::make_unique<Base>(
        QStringLiteral("grande"), pasta / ("PEDIDOS-" + std::to_string(pedidos) + ".FDB"), pedidos);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
    return 1;
  }
  bases = &montadas;
  registra("guarda_xml", guardaXml);
  registra("xml_por_chave", xmlPorChave);
  registra("xml_por_chave_e_pagina", xmlPorChaveEPagina);
  registra("numera_nota", numeraNota);
  registra("pedido_da_chave", pedidoDaChave);
  registra("itens_do_pedido", itensDoPedido);
  registra("pedido_por_id", pedidoPorId);
  const int resultado = bench::runSpecified();
  bases = nullptr;
  montadas.grande.reset();
  montadas.pequena.reset();
  return resultado;
}
