// One order through the emission screen's controller — build the note, sign, write, validate and
// store it ("1-Validar NFe"), then journal it, send it to the authority simulator on 127.0.0.1
// and record the authorisation ("2-Enviar NFe") — next to, in the same run, the floor of that
// work: signing the same note (sign_floor.h), validating it against the compiled schema with
// libxml2 directly, one raw libcurl POST of the same envelope to the same simulator (raw_post.h)
// and one database transaction that stores the XML and updates an order. Each iteration takes a
// fresh order on one embedded database made for the run as emissor-criabanco makes it (forced
// writes on), the engine set as the program folder's "firebird.conf" sets it. The counters give
// the floor's parts besides the ratio road / floor.
//
// Beside it, timed apart ("durable_"): the durable steps the road's crash safety requires and
// the floor leaves out, done raw: the send journal's row committed before the post, the answer
// (the processed note stored, the order's status, the row closed) committed after it, and the
// note's file written twice (signed, then processed), each write, flush, rename and folder
// flush. `durable_ratio` is the road against the floor with those steps.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/nfe/dados_emissao_banco.h"
#include "app/nfe/emissao_nfe.h"
#include "app/routines/library.h"
#include "app/tests/emissao_fixture.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "bench/bench_database.h"
#include "bench/interleaved.h"
#include "bench/raw_post.h"
#include "bench/run_benchmarks.h"
#include "bench/sign_floor.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/nfe/nfe_writer.h"

namespace {

namespace fs = std::filesystem;

class SemTela final : public app::nfe::TelaEmissao {
 public:
  void mostraEspera(const QString& /*texto*/) override {}
  void fechaEspera() override {}
};

// The DANFE is not part of the road measured: printing does nothing.
class SemImpressao final : public fiscal::TFiscalNFeDANFEClass {
 public:
  std::string ClassName() const override { return "SemImpressao"; }
  void ImprimirDANFE(const fiscal::TNFe* /*nfe*/) override {}
};

void ignora(void* /*user*/, xmlError* /*erro*/) {}

constexpr int kPedidos = 2000;
// The order the floor's transaction updates: not one the road takes.
constexpr int kPedidoDoPiso = 999999;

struct Cenario {
  testsupport::TempDir pasta;
  std::unique_ptr<fiscal::testing::AuthoritySimulator> simulador;
  std::unique_ptr<app::Database> banco;
  app::ScriptedDialogService dialogos;
  app::SemPontoDeVenda paf;
  fiscal::FixedClock relogio{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  std::unique_ptr<app::TDmFiscal> fiscal;
  std::unique_ptr<app::TDmTorvane> dm;
  std::unique_ptr<app::nfe::DadosEmissaoBanco> dados;
  SemTela tela;
  std::unique_ptr<app::nfe::EmissaoNFe> emissao;
  int proximoPedido = 1;
  // The road's stages ("V:" validation, "E:" send): each one's times, from its start to the
  // next stage's or to the end of its operation.
  std::map<std::string, std::vector<double>> estagios;
  const char* operacao = "";
  std::string estagioAtual;
  std::chrono::steady_clock::time_point inicioDoEstagio;

  void fechaEstagio() {
    const auto agora = std::chrono::steady_clock::now();
    if (!estagioAtual.empty())
      estagios[estagioAtual].push_back(
          std::chrono::duration<double>(agora - inicioDoEstagio).count());
    estagioAtual.clear();
    inicioDoEstagio = agora;
  }
  void iniciaEstagio(std::string_view nome) {
    fechaEstagio();
    estagioAtual = std::string(operacao) + std::string(nome);
  }

  void monta() {
    const auto& certificados = dfetest::certificates();
    if (!certificados.error.empty()) throw std::runtime_error(certificados.error);
    simulador = std::make_unique<fiscal::testing::AuthoritySimulator>(certificados.caPem.string());
    apptest::preparaPastaPrograma(pasta.path(), fiscal::testing::testPki().caFile,
                                  simulador->servicesTable("NFe_SP_H"));
    // The engine as the program folder sets it ("firebird.conf" of the program).
    fs::copy_file(EMISSOR_FIREBIRD_CONF, pasta / "firebird.conf",
                  fs::copy_options::overwrite_existing);
    app::prepareEmbeddedEngine(pasta / "engine", pasta.path());
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString((pasta / "BENCH.FDB").string());
    bench::createDatabase(settings, {});
    banco = std::make_unique<app::Database>(QStringLiteral("bench"));
    banco->open(settings);
    app::gConexao = banco.get();
    app::gIDEmpresa = 1;
    apptest::insereEmpresaEClientes(*banco);
    {
      app::Transaction transacao(*banco);
      for (int pedido = 1; pedido <= kPedidos; ++pedido)
        apptest::inserePedido(*banco, pedido);
      apptest::inserePedido(*banco, kPedidoDoPiso);
      transacao.commit();
    }
    apptest::ConfiguracaoDeTeste configuracao;
    configuracao.pastaArquivos = pasta / "Docs";
    apptest::configuraEmissao(*banco, configuracao);

    paf.setOperatorName(QStringLiteral("MARIA"));
    // The signed list of the program's files is made once per process: not what is measured.
    paf.setFileListDigest(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    app::TDanfesFiscais danfes;
    danfes.FiscalNFeDANFEFR1 = std::make_unique<SemImpressao>();
    fiscal = std::make_unique<app::TDmFiscal>(pasta.path(), dialogos, relogio, std::move(danfes));
    fiscal->FiscalNFe1.SetRelogio(&relogio);
    dm = std::make_unique<app::TDmTorvane>(*banco, dialogos, pasta / "EMISSOR.exe", paf, relogio);
    dm->setFiscal(*fiscal);
    dm->Dados_Empresa(1);
    dm->CarregaDadosEmpresa();
    dados = std::make_unique<app::nfe::DadosEmissaoBanco>(*banco, *dm);
    emissao = std::make_unique<app::nfe::EmissaoNFe>(app::nfe::ContextoEmissao{
        *dados, *fiscal, *dm, tela, dialogos, relogio, 1, {}, [this](std::string_view nome) {
          iniciaEstagio(nome);
        }});
    if (!emissao->Abre().concluido()) throw std::runtime_error("configuração recusada");
  }

  // The next order validated and sent; false when it was not authorised. The orders are
  // written beforehand (kPedidos of them; more on the way when a run takes them all).
  bool emite() {
    const int pedido = proximoPedido++;
    if (pedido > kPedidos) apptest::inserePedido(*banco, pedido);
    QString lote;
    operacao = "V:";
    const bool validado = emissao->Valida(pedido, false, {}).concluido();
    fechaEstagio();
    operacao = "E:";
    const bool enviado = validado && emissao->Envia(pedido, lote).concluido();
    fechaEstagio();
    return enviado;
  }

  void desmonta() {
    emissao.reset();
    dados.reset();
    dm.reset();
    fiscal.reset();
    app::gConexao = nullptr;
    banco.reset();
  }
};

Cenario* cenario = nullptr;

// The floor's transaction: the XML stored under a key of its own, the order's NF-e columns set.
// False when a statement failed (a key used before would make the insert fail and the floor
// cheaper than an order's real work).
bool transacaoDoPiso(int vez, const std::string& xml) {
  QSqlDatabase banco = QSqlDatabase::database(QStringLiteral("bench"), false);
  banco.transaction();
  QSqlQuery insere(banco);
  insere.prepare(
      QStringLiteral("insert into nfe_xml (chave_nfe, arquivo_xml, usuario) values (?, ?, ?)"));
  insere.addBindValue(QStringLiteral("PISO%1").arg(vez));
  insere.addBindValue(QByteArray::fromStdString(xml));
  insere.addBindValue(QStringLiteral("MARIA"));
  bool certo = insere.exec();
  QSqlQuery atualiza(banco);
  atualiza.prepare(
      QStringLiteral("update pedido set chave_nfe = ?, status_nfe = '100', protocolo_nfe = ?, "
                     "arquivo_xml = ? where id = ?"));
  atualiza.addBindValue(QStringLiteral("PISO%1").arg(vez));
  atualiza.addBindValue(QStringLiteral("135240000000001"));
  atualiza.addBindValue(QStringLiteral("/tmp/piso.xml"));
  atualiza.addBindValue(kPedidoDoPiso);
  certo = atualiza.exec() && certo;
  return banco.commit() && certo;
}

// The journal row before the post, then the answer after it: two transactions, as the road's.
// False when a statement failed.
bool transacoesDuraveis(int vez, const std::string& processada) {
  QSqlDatabase banco = QSqlDatabase::database(QStringLiteral("bench"), false);
  const QString chave = QStringLiteral("PISO%1").arg(vez);
  banco.transaction();
  QSqlQuery diario(banco);
  diario.prepare(
      QStringLiteral("update or insert into nfe_envio (chave_nfe, id_pedido, num_lote, "
                     "data_envio, concluido) values (?, ?, ?, current_timestamp, 'N') "
                     "matching (chave_nfe)"));
  diario.addBindValue(chave);
  diario.addBindValue(kPedidoDoPiso);
  diario.addBindValue(QString::number(vez));
  bool certo = diario.exec();
  certo = banco.commit() && certo;
  banco.transaction();
  QSqlQuery nota(banco);
  nota.prepare(QStringLiteral("update nfe_xml set arquivo_xml = ? where chave_nfe = ?"));
  nota.addBindValue(QByteArray::fromStdString(processada));
  nota.addBindValue(chave);
  certo = nota.exec() && certo;
  QSqlQuery pedido(banco);
  pedido.prepare(
      QStringLiteral("update pedido set status_nfe = '100', protocolo_nfe = ? "
                     "where id = ?"));
  pedido.addBindValue(QStringLiteral("135240000000002"));
  pedido.addBindValue(kPedidoDoPiso);
  certo = pedido.exec() && certo;
  QSqlQuery fecha(banco);
  fecha.prepare(QStringLiteral("update nfe_envio set concluido = 'S' where chave_nfe = ?"));
  fecha.addBindValue(chave);
  certo = fecha.exec() && certo;
  return banco.commit() && certo;
}

// Write, flush, rename over `destino`, flush the folder: the raw durable replacement.
bool gravaDuravel(const fs::path& destino, const std::string& bytes) {
  const fs::path temporario = destino.string() + ".tmp";
  const int arquivo = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (arquivo < 0) return false;
  const bool escrito =
      ::write(arquivo, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      ::fsync(arquivo) == 0;
  ::close(arquivo);
  if (!escrito || ::rename(temporario.c_str(), destino.c_str()) != 0) return false;
  const int pasta = ::open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pasta < 0) return false;
  const bool sincronizada = ::fsync(pasta) == 0;
  ::close(pasta);
  return sincronizada;
}

void emissaoDeUmPedido(benchmark::State& state) {
  if (!cenario->emite()) {
    state.SkipWithError("the simulator did not authorise the note");
    return;
  }
  // The floor's note: the first order's, unsigned, and its signed bytes for the schema.
  fiscal::TNFe modelo;
  modelo.Assign(cenario->fiscal->FiscalNFe1.NotasFiscais().Items(0).NFe());
  modelo.signature = fiscal::TSignature();
  modelo.procNFe = fiscal::TProcNFe();
  fiscal::TNFeW escritor(modelo);
  escritor.GerarXml();
  const std::string semAssinatura = escritor.Gerador.ArquivoFormatoXML;
  const std::string assinada =
      *cenario->dados->xmlGuardado(QString::fromStdString(modelo.infNFe.ID.substr(3)));
  const std::string nfe =
      assinada.substr(assinada.find("<NFe"), assinada.find("</NFe>") + 6 - assinada.find("<NFe"));
  const std::string pfx = fiscal::readFileContent(dfetest::certificates().validPfx);
  const bench::Key chave = bench::keyOf(pfx, dfetest::kPassword);
  const std::string esquema = (testsupport::schemasDir() / "nfe_v4.00.xsd").string();
  std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> leitor(
      xmlSchemaNewParserCtxt(esquema.c_str()), xmlSchemaFreeParserCtxt);
  std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> compilado(xmlSchemaParse(leitor.get()),
                                                                 xmlSchemaFree);
  const auto envios = cenario->simulador->server().requests();
  const std::string envelope = envios.back().body;
  bench::RawPoster postagem(cenario->simulador->url("NFeAutorizacao4"), pfx, dfetest::kPassword,
                            fiscal::testing::testPki().caFile);
  if (postagem.post(envelope) != 200) {
    state.SkipWithError("the raw POST failed");
    return;
  }

  using Relogio = std::chrono::steady_clock;
  std::vector<double> assinaturas, validacoes, postagens, transacoes;
  const auto mede = [](std::vector<double>& tempos, auto&& trabalho) {
    const auto inicio = Relogio::now();
    trabalho();
    tempos.push_back(std::chrono::duration<double>(Relogio::now() - inicio).count());
  };
  const fs::path pastaDoPiso = cenario->pasta / "Piso";
  fs::create_directories(pastaDoPiso);
  // Every run of the benchmark (the library calls this function more than once) takes keys no
  // run before it took.
  static int vez = 0;
  bench::compareWithFloor(
      state, [] { benchmark::DoNotOptimize(cenario->emite()); },
      [&] {
        mede(assinaturas, [&] {
          benchmark::DoNotOptimize(bench::rawSignatureValue(semAssinatura, chave.get()));
        });
        mede(validacoes, [&] {
          xmlDoc* documento = xmlReadMemory(nfe.data(), static_cast<int>(nfe.size()), nullptr,
                                            nullptr, XML_PARSE_NONET);
          xmlSchemaValidCtxt* validacao = xmlSchemaNewValidCtxt(compilado.get());
          xmlSchemaSetValidStructuredErrors(validacao, ignora, nullptr);
          benchmark::DoNotOptimize(xmlSchemaValidateDoc(validacao, documento));
          xmlSchemaFreeValidCtxt(validacao);
          xmlFreeDoc(documento);
        });
        mede(postagens, [&] { benchmark::DoNotOptimize(postagem.post(envelope)); });
        mede(transacoes, [&] {
          if (!transacaoDoPiso(++vez, assinada))
            state.SkipWithError("the floor's transaction failed");
        });
      },
      "durable",
      [&] {
        const fs::path arquivo = pastaDoPiso / (std::to_string(vez) + "-nfe.xml");
        if (!gravaDuravel(arquivo, nfe)) state.SkipWithError("the floor's file was not written");
        if (!transacoesDuraveis(vez, assinada))
          state.SkipWithError("the floor's durable transactions failed");
        if (!gravaDuravel(arquivo, assinada))
          state.SkipWithError("the floor's file was not written");
      });
  state.counters["sign_us"] = bench::percentile(assinaturas, 0.5) * 1e6;
  state.counters["validate_us"] = bench::percentile(validacoes, 0.5) * 1e6;
  state.counters["post_us"] = bench::percentile(postagens, 0.5) * 1e6;
  state.counters["db_us"] = bench::percentile(transacoes, 0.5) * 1e6;
  // The road's stages that take a tenth of a millisecond or more (medians), as counters.
  for (auto& [nome, tempos] : cenario->estagios) {
    const double mediana = bench::percentile(tempos, 0.5) * 1e6;
    if (mediana >= 100) state.counters[nome + "_us"] = mediana;
  }
  cenario->estagios.clear();
}
BENCHMARK(emissaoDeUmPedido)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Cenario montado;
  try {
    montado.monta();
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
    return 1;
  }
  cenario = &montado;
  const int resultado = bench::runSpecified();
  montado.desmonta();
  return resultado;
}
