// Building the NF-e of an order of 990 items (GerarNFe, the business rules included), next to the
// floor of reading the same item and product rows with one plain query, on one embedded database
// made for the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <QSqlRecord>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/paf_settings.h"
#include "app/routines/dialog_service.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/library.h"
#include "bench/bench_database.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/nfe/nfe.h"

namespace {

constexpr int kItens = 990;

class PafFixo final : public app::PafSettings {
 public:
  void reread() override {}
  int decimals() const override { return 2; }
  QString moneyMask() const override { return QStringLiteral("###,###,###,##0.00"); }
  QString cashRegister() const override { return QStringLiteral("001"); }
  int tefKind() const override { return 0; }
  QString ufAlternada() const override { return {}; }
  QString operatorName() const override { return QStringLiteral("MARIA"); }
  void setOperatorName(const QString&) override {}
  QString GeraMD5PAFECF() override { return fileListDigest(); }
  QString fileListDigest() const override { return QStringLiteral("0123456789ABCDEF"); }
  void setFileListDigest(const QString&) override {}
  void setPrinterName(const QString&) override {}
  void setProgramIdentification(const QString&, const QString&) override {}
  void setCompanyName(const QString&) override {}
  void setDadosImpressora(const app::DadosImpressoraPDV&) override {}
  void setDocumentDataSets(app::ClientDataSet*, app::ClientDataSet*) override {}
};

// The database of the run: company 1, a customer, 990 products and order 1 with one item of each.
struct Cenario {
  std::string pasta;
  std::unique_ptr<app::Database> banco;
  app::ScriptedDialogService dialogos;
  PafFixo paf;
  fiscal::FixedClock relogio{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  std::unique_ptr<app::TDmTorvane> dm;
  app::TConfigNFe config;
  app::TPedidoNFe pedido;

  void exec(const QString& sql, const std::vector<QVariant>& parametros = {}) {
    banco->execute(sql, parametros);
  }

  void monta() {
    char modelo[] = "/tmp/emissor-bench-XXXXXX";
    pasta = mkdtemp(modelo);
    app::prepareEmbeddedEngine(std::filesystem::path(pasta) / "engine");
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString(pasta + "/BENCH.FDB");
    bench::createDatabase(settings, {true, false});
    banco = std::make_unique<app::Database>(QStringLiteral("bench"));
    banco->open(settings);
    app::gConexao = banco.get();
    app::gIDEmpresa = 1;

    app::Transaction transacao(*banco);
    exec(QStringLiteral(
        "update empresa set razao_social = 'EMPRESA EMITENTE LTDA', cnpj_cpf = '11222333000181', "
        "inscricao_rg = '110042490114', endereco = 'RUA DAS FLORES', numero = '7', "
        "bairro = 'CENTRO', cidade = 'SAO PAULO', uf = 'SP', cep = '01001000', "
        "cod_municipio = '3550308', crt = 2 where id = 1"));
    exec(QStringLiteral(
        "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, "
        "uf_end, cep_end, cnpj_cpf, insc_rg, ativo) values (1, 'CLIENTE LTDA', 'AV PAULISTA', "
        "'1000', 'BELA VISTA', '3550308', 'SAO PAULO', 'SP', '01310100', '11444777000161', "
        "'110042490114', 'T')"));
    exec(QStringLiteral(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, natop, valor, desconto, acrescimo, outras_despesas, valor_total, cnpjcpf, "
        "inscest, uf_end_entrega, coo, valor_frete) values (1, '000001', 1, 1, 1, 1, "
        "'VENDA DE MERCADORIAS', 0, 12.34, 0, 0, 0, '11444777000161', '110042490114', 'SP', 0, "
        "25)"));
    for (int i = 1; i <= kItens; ++i) {
      exec(QStringLiteral("insert into produtos (id, descricao, ativo, codigo_ncm, "
                          "edita_desc_ped, bens_consumo, prod_componente, unidade) values (?, ?, "
                          "'T', '73181500', 'S', 'N', 'N', 'UN')"),
           {i, QStringLiteral("PARAFUSO %1").arg(i)});
      exec(QStringLiteral(
               "insert into pedido_itens (id, idpedido, idproduto, descricao, ean13, cfop, cst, "
               "cst_pis, cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, "
               "valor_total, base_icms, aliq_icms, valor_icms, base_pis, aliq_pis, valor_pis, "
               "base_cofins, aliq_cofins, valor_cofins, cancelado) values (?, 1, ?, ?, "
               "'7891234567895', '5102', '000', '01', '01', 3, 12.5, 0, 0, 0, 37.5, 37.5, 18, "
               "6.75, 37.5, 1.65, 0.61, 37.5, 7.6, 2.85, 'N')"),
           {i, i, QStringLiteral("PARAFUSO %1").arg(i)});
    }
    // The items carry their shares of the order's discount and freight, as the order's closing
    // gives them: a note of items computed without them is refused.
    std::vector<app::ItemDoRateio> itens;
    for (int i = 1; i <= kItens; ++i)
      itens.push_back({i, fiscal::Money::fromInteger(3), *fiscal::Money::parse("12.5"), {}});
    const auto partes = app::RateioDosEncargos(
        {*fiscal::Money::parse("12.34"), {}, {}, fiscal::Money::fromInteger(25), {}}, itens);
    for (const auto& [id, parte] : partes) {
      exec(QStringLiteral("update pedido_itens set rateio_desconto = ?, rateio_frete = ? "
                          "where id = ?"),
           {app::textoDoValor(parte.desconto), app::textoDoValor(parte.frete), id});
    }
    transacao.commit();

    dm = std::make_unique<app::TDmTorvane>(
        *banco, dialogos, std::filesystem::path(pasta) / "EMISSOR8.exe", paf, relogio);
    config.Ambiente = fiscal::taHomologacao;
    config.UF = QStringLiteral("SP");
    pedido.IDEmpresa = 1;
    pedido.IDPedido = 1;
  }

  void desmonta() {
    dm.reset();
    app::gConexao = nullptr;
    banco.reset();
    std::filesystem::remove_all(pasta);
  }
};

Cenario* cenario = nullptr;

void gerarNFe(benchmark::State& state) {
  for (auto _ : state) {
    fiscal::TNFe nfe;
    if (!cenario->dm->GerarNFe(nfe, cenario->pedido, cenario->config)) {
      state.SkipWithError(cenario->dialogos.texts().back().toStdString().c_str());
      break;
    }
    benchmark::DoNotOptimize(nfe.Total.ICMSTot.vNF);
  }
  state.SetItemsProcessed(state.iterations() * kItens);
}
BENCHMARK(gerarNFe)->Unit(benchmark::kMillisecond)->Apply(bench::onceInAShortRun);

// The floor: the same item and product rows through one query, every column read once.
void leituraDasLinhas(benchmark::State& state) {
  for (auto _ : state) {
    QSqlQuery query = cenario->banco->newQuery();
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("select i.*, pr.codigo_ncm, pr.cod_cest, pr.unidade from pedido_itens i "
                       "left join produtos pr on pr.id = i.idproduto where i.idpedido = :pID "
                       "and i.cancelado = 'N' order by i.id"));
    query.bindValue(0, 1);
    query.exec();
    const int colunas = query.record().count();
    while (query.next()) {
      for (int c = 0; c < colunas; ++c)
        benchmark::DoNotOptimize(query.value(c));
    }
    benchmark::DoNotOptimize(colunas);
  }
  state.SetItemsProcessed(state.iterations() * kItens);
}
BENCHMARK(leituraDasLinhas)->Unit(benchmark::kMillisecond)->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  Cenario montado;
  try {
    montado.monta();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  cenario = &montado;
  const int resultado = bench::runSpecified();
  montado.desmonta();
  return resultado;
}
