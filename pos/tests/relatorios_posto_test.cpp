// The fuel station's managerial reports on the stand-in printer, the markers of the printed rows
// (read back through isql-fb), the totaliser control of the Reducao Z and the small fuel queries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/devices/concentrador.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "pos/tests/ecf_fixture.h"
#include "testsupport/golden.h"

namespace postest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// A concentrator answering each nozzle by script ("FALHA" without one); it keeps the nozzles it
// was asked about.
class ConcentradorDeTeste final : public app::PumpConcentrator {
 public:
  explicit ConcentradorDeTeste(std::map<std::string, std::string> respostas,
                               std::vector<std::string>& pedidos)
      : respostas_(std::move(respostas)), pedidos_(pedidos) {}
  bool InicializaSerial(int /*porta*/) override { return conectado_ = true; }
  bool InicializaSocket(const std::string& /*endereco*/, int /*porta*/) override {
    return conectado_ = true;
  }
  std::string LeSTEncerrante(const std::string& /*modo*/, const std::string& bico) override {
    pedidos_.push_back(bico);
    const auto resposta = respostas_.find(bico);
    return resposta == respostas_.end() ? "FALHA" : resposta->second;
  }
  void FechaSerial() override { conectado_ = false; }
  bool Conectado() const override { return conectado_; }

 private:
  std::map<std::string, std::string> respostas_;
  std::vector<std::string>& pedidos_;
  bool conectado_ = false;
};

// Gasoline (product 7) in tank 11 feeding nozzles 01 to 04 of pump 3; nozzle 02 is inactive.
const char* const kPosto[] = {
    "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_estadual, aliq_municipal) "
    "values ('27101259', 0, 10, 20, 0) matching (codigo, excecao)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, excecao_ncm, edita_desc_ped, "
    "bens_consumo, prod_componente, unidade, tributacao, aliquota_icms, preco_venda, "
    "combustivel) values (7, 'GASOLINA COMUM', 'T', '27101259', 0, 'N', 'N', 'N', 'LT', 1, 0, 5, "
    "'S')",
    "insert into tanques_abastec (id, tanque_numero, id_produto, descricao, est_fisico) "
    "values (1, 11, 7, 'GASOLINA COMUM', 1234.5)",
    "insert into tanques_abastec (id, tanque_numero, id_produto, descricao, est_fisico) "
    "values (2, 3, 7, 'GASOLINA ADITIVADA', 12345678.9)",
    "insert into bombas_abastec (id, bomba_numero) values (1, 3)",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
    "values (1, 1, 1, '01', 'S')",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
    "values (2, 1, 1, '02', 'N')",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
    "values (3, 1, 1, '03', 'S')",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
    "values (4, 1, 1, '04', 'S')",
};

class RelatoriosPostoTest : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    configura(2, "EMISSOR0000000000001", "0,00",
              "INDICE_AFERICAO=11\r\nINDICE_DESCONTINUA=12\r\nINDICE_ESTFISICO=13\r\n"
              "INDICE_PERDAEST=14\r\nINDICE_PERCACOM=15\r\nINDICE_RETCOM=16\r\n"
              "INDICE_SEMCOM=17\r\nINDICE_ABASTEC=18\r\nINDICE_PARAMETRO=19\r\n"
              "INDICE_ENCERRANTE=20\r\n");
    for (const char* sql : kPosto)
      exec(sql);
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, dinheiro_, relogio_);
    dm_->setProdutos(produtos_->CdsProdutos);
    posto_ = std::make_unique<app::TDmPosto>(database(), dialogs_, *dm_, *produtos_, pasta_.path(),
                                             relogio_);
    posto_->setFiscalECF(&ecf());
    dm_->setPosto(*posto_);
    abreImpressora();
  }
  void TearDown() override {
    dm_.reset();
    posto_.reset();
    produtos_.reset();
    EcfTest::TearDown();
  }

  using EcfTest::exec;
  void exec(const std::string& sql) { EcfTest::exec(sql.c_str()); }

  // The report commands of the printer's log: openings, lines and closings.
  std::vector<std::string> relatorio() {
    std::vector<std::string> linhas;
    for (const std::string& linha : registro()) {
      if (linha.starts_with("AbreRelatorio") || linha.starts_with("LinhaRelatorio") ||
          linha.starts_with("FechaRelatorio"))
        linhas.push_back(linha);
    }
    ecf().LimpaComandos();
    return linhas;
  }
  static std::string junta(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const std::string& linha : linhas)
      texto += linha + "\n";
    return texto;
  }
  // `sql` through isql-fb, one line per row (our connection closed meanwhile).
  std::string isqlTexto(const char* sql) {
    database().close();
    const testsupport::CommandResult r =
        isql(QStringLiteral("set heading off;\n") + q(sql) + QStringLiteral(";"));
    database().open(settings());
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::string texto;
    for (const char c : r.output) {
      if (c != ' ' && c != '\r') texto += c;
    }
    while (!texto.empty() && texto.front() == '\n')
      texto.erase(texto.begin());
    while (!texto.empty() && texto.back() == '\n')
      texto.pop_back();
    return texto;
  }
  std::unique_ptr<app::DataSetTriplet> consulta(const char* sql) {
    auto triplet = std::make_unique<app::DataSetTriplet>(database(), q(sql));
    triplet->reopen();
    return triplet;
  }

  app::DefaultPafMoneySettings dinheiro_;
  std::unique_ptr<app::TDmProdutos> produtos_;
  std::unique_ptr<app::TDmPosto> posto_;
};

const char* const kCombustivel50 = "GASOLINA COMUM ADITIVADA COM DETERGENTE DISPERSANT";

TEST_F(RelatoriosPostoTest, EveryReportPrintsItsLines) {
  exec(
      "insert into tanque_perdas (id, tanque_numero, quantidade, impresso, descricao) values "
      "(1, 11, 12.5, 0, 'EVAPORACAO')");
  // A volume wider than the stock format keeps every digit, as the physical stock does.
  exec(
      "insert into tanque_perdas (id, tanque_numero, quantidade, impresso, descricao) values "
      "(2, 3, 123456.789, 0, 'VAZAMENTO')");
  exec(
      "insert into bico_comunica (id, id_bico, comunicacao, inicio, fim, num_bico, combustivel, "
      "ei, ef, data_movimento, impresso, id_produto) values (1, 1, 0, '10:00:00', '09:30:00', "
      "'7', '" +
      std::string(kCombustivel50) + "', 1000, 12345678.9, '2024-03-15', 0, 7)");
  exec(
      "insert into bico_comunica (id, id_bico, comunicacao, inicio, fim, num_bico, combustivel, "
      "ei, ef, data_movimento, impresso, id_produto) values (2, 1, 0, '08:15:00', null, "
      "'12', 'DIESEL', 5, 6, '2024-03-15', 0, 8)");
  std::string texto;
  const auto secao = [&](const char* nome) {
    texto += std::string("== ") + nome + "\n" + junta(relatorio());
  };

  paf_->RelatorioAfericao(7, q("7"), q(kCombustivel50), 20, 12345678.9, 1000);
  secao("calibration");
  paf_->RelatorioDescontinuidadeEncerrante(q("3"), q("4"), q("TROCA DE PLACA"), q("PLACA QUEIMADA"),
                                           QString(), q("SUBSTITUIDA"), q("LACRE NOVO"),
                                           q("AFERIDA"), QString(), instante(2024, 3, 15, 0, 0, 0),
                                           instante(1899, 12, 30, 9, 5, 7), 1000, 1003);
  secao("discontinuity");
  paf_->RelatorioEstoqueCombustivel(consulta("select * from tanques_abastec order by id")->Cds);
  secao("physical stock");
  paf_->RelatorioPerdaCombustive(consulta("select * from tanque_perdas order by id")->Cds);
  secao("losses");
  paf_->RelatorioPerdaComunicacao(consulta("select * from bico_comunica order by id")->Cds);
  secao("loss of communication");
  paf_->RelatorioRetornoComunicacao(consulta("select * from bico_comunica order by id")->Cds);
  secao("return of communication");
  // A dataset already at its end prints the titles only.
  const auto fim = consulta("select * from bico_comunica order by id");
  fim->Cds.last();
  fim->Cds.next();
  paf_->RelatorioPerdaComunicacao(fim->Cds);
  secao("loss of communication, no rows left");

  exec(
      "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, status_abastec, "
      "remanecente) values (1, '03', '2024-03-15', '1899-12-30 09:00:00', 1500, 40, 1, 'N')");
  exec(
      "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, status_abastec, "
      "remanecente) values (2, '01', '2024-03-15', '1899-12-30 09:10:00', 100, 4, 4, 'N')");
  EXPECT_TRUE(dm_->AbastecimentosPendentes());
  secao("pending fuellings");

  for (const char* uf : {"GO", "RJ", "MS", "ES", "PI"}) {
    exec(std::string("update empresa set uf = '") + uf + "' where id = 1");
    dm_->Imprime_ParametrosPAFECF();
    secao((std::string("parameters ") + uf).c_str());
  }
  testsupport::expectGolden(testsupport::sourceDir() / "tests/data/paf/relatorios_posto.txt",
                            texto);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

TEST_F(RelatoriosPostoTest, PrintedRowsAreMarkedOneByOne) {
  for (int id = 1; id <= 3; ++id) {
    exec("insert into tanque_perdas (id, tanque_numero, quantidade, impresso, descricao) values (" +
         std::to_string(id) + ", 11, 1, 0, 'PERDA')");
    exec(
        "insert into bico_comunica (id, id_bico, comunicacao, inicio, fim, num_bico, ei, ef, "
        "data_movimento, impresso) values (" +
        std::to_string(id) + ", 1, 0, '10:00:00', '10:05:00', '01', 1, 2, '2024-03-15', 0)");
  }
  // Rows 2 and 3 of the communication log are printed as a loss, row 3 then as a return.
  auto perdas = consulta("select * from bico_comunica order by id");
  perdas->Cds.next();
  paf_->RelatorioPerdaComunicacao(perdas->Cds);
  auto retorno = consulta("select * from bico_comunica order by id");
  retorno->Cds.next();
  retorno->Cds.next();
  paf_->RelatorioRetornoComunicacao(retorno->Cds);
  EXPECT_EQ(isqlTexto("select id || ':' || impresso from bico_comunica order by id"),
            "1:0\n2:1\n3:2");

  // A marking that fails after row 1: row 1 stays marked, the report is closed, the error passes.
  exec("create exception e_marca 'Marca recusada'");
  exec(
      "create trigger tr_marca for tanque_perdas before update as begin "
      "if (new.id = 2) then exception e_marca; end");
  EXPECT_THROW(
      paf_->RelatorioPerdaCombustive(consulta("select * from tanque_perdas order by id")->Cds),
      std::exception);
  EXPECT_EQ(relatorio().back(), "FechaRelatorio");
  EXPECT_EQ(ecf().Estado(), app::estLivre);
  EXPECT_EQ(isqlTexto("select id || ':' || impresso from tanque_perdas order by id"),
            "1:1\n2:0\n3:0");

  paf_->GravaRegistrodePerdaImpresso(1, 2);
  EXPECT_EQ(isqlTexto("select id || ':' || impresso from bico_comunica order by id"),
            "1:2\n2:1\n3:2");
  paf_->LimpaInformacaoPerdaComunicacao();
  EXPECT_EQ(isqlTexto("select count(*) from bico_comunica"), "0");
}

TEST_F(RelatoriosPostoTest, PendingFuellingsWithoutAnyOrWithABadNozzle) {
  EXPECT_TRUE(dm_->AbastecimentosPendentes());
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Não há abastecimentos pendentes!!")));
  EXPECT_THAT(relatorio(), IsEmpty());

  // A nozzle code that is no whole number: false after the title, the report closed.
  exec("update bicos_abastec set bico_concentrador = 'A1' where id = 1");
  exec(
      "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, status_abastec, "
      "remanecente) values (1, 'A1', '2024-03-15', '1899-12-30 09:00:00', 1500, 40, 1, 'N')");
  EXPECT_FALSE(dm_->AbastecimentosPendentes());
  EXPECT_THAT(relatorio(), ElementsAre("AbreRelatorioGerencial|18",
                                       "LinhaRelatorioGerencial|ABASTECIMENTOS PENDENTES\\r\\n",
                                       "FechaRelatorio"));
  EXPECT_EQ(dialogs_.texts().size(), 1u);
}

TEST_F(RelatoriosPostoTest, NoCommunicationCountsUpToTheLastDocument) {
  // The report's own opening is the last document. The printer's day is the 15th: an interval
  // of the 14th crossed the end of the movement day.
  struct Caso {
    const char* inicio;
    const char* dia;
    unsigned h, m, s;  // the printer's clock when the report opens
    const char* tempo;
  };
  const Caso casos[] = {
      {"23:00:29", "2024-03-14", 0, 0, 30, "TEMPO: 1:0:0"},
      {"23:00:30", "2024-03-14", 0, 10, 30, "TEMPO: 1:9:59"},
      {"22:30:20", "2024-03-14", 1, 45, 30, "TEMPO: 3:15:9"},
      {"10:00:00", "2024-03-15", 10, 32, 5, "TEMPO: 00:32:05"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.inicio);
    exec("delete from bico_comunica");
    exec(std::string("insert into bico_comunica (id, id_bico, comunicacao, inicio, num_bico, "
                     "combustivel, ei, ef, data_movimento, id_produto) values (3, 1, 1, '") +
         caso.inicio + "', '7', 'GASOLINA', 0, 1500, '" + caso.dia + "', 7)");
    relogio_.agora = instante(2024, 3, 15, caso.h, caso.m, caso.s);
    paf_->RelatorioSemComunicacao(consulta("select * from bico_comunica")->Cds);
    const std::vector<std::string> linhas = relatorio();
    ASSERT_EQ(linhas.size(), 9u);
    EXPECT_EQ(linhas[0], "AbreRelatorioGerencial|17");
    EXPECT_TRUE(linhas[5].ends_with(caso.tempo + std::string("\\r\\n"))) << linhas[5];
    EXPECT_EQ(linhas[6], "LinhaRelatorioGerencial|#SC:B07 EF0001500,000\\r\\n");
  }
}

// ---------------------------------------------------------------------------------------------
// The totaliser control of the Reducao Z

class ControleEncerranteTest : public RelatoriosPostoTest {
 protected:
  void concentrador(std::map<std::string, std::string> respostas) {
    exec(
        "insert into config_posto (id, porta_cbc, ip_cbc, tipo_cbc, porta_ip_cbc) "
        "values (1, 0, '127.0.0.1', 1, 1)");
    posto_->setConcentrador(std::make_unique<ConcentradorDeTeste>(std::move(respostas), pedidos_));
  }
  // A fuelling of nozzle `bico`; sold on a coupon on its own day unless `emitido` is false.
  void abastecimento(int id, const char* bico, const char* dia, const char* hora, double fim,
                     double litros, bool emitido = true) {
    exec(
        "insert into abastecimentos (id, num_bico, data, hora, data_abast, hora_abastec, "
        "encerrante, litros, status_abastec, remanecente, data_emissao, hora_emissao) values (" +
        std::to_string(id) + ", '" + bico + "', '" + dia + "', '1899-12-30 " + hora + "', '" + dia +
        "', '1899-12-30 " + hora + "', " + std::to_string(fim) + ", " + std::to_string(litros) +
        ", 4, 'N', " +
        (emitido ? "'" + std::string(dia) + "', '1899-12-30 " + hora + "'" : "null, null") + ")");
  }
  std::vector<std::string> pedidos_;
};

TEST_F(ControleEncerranteTest, WithoutNozzlesNothingIsPrinted) {
  exec("delete from bicos_abastec");
  dm_->EmiteControleEncerranteReducaoZ();
  EXPECT_THAT(relatorio(), IsEmpty());
}

TEST_F(ControleEncerranteTest, OneLinePerNozzleFromTheLastReducaoZ) {
  // The last manual Reducao Z of till 007 was on the 14th; the printer's day is the 15th.
  exec(
      "insert into registro60m (id, data_movimento, caixa, automatica, idempresa) values "
      "(1, '2024-03-14', '007', 'N', 1)");
  int id = 1;
  for (const char* bico : {"01", "02", "03", "04"}) {
    const double base = (bico[1] - '0') * 1000.0;
    abastecimento(id++, bico, "2024-03-14", "18:00:00", base, 10, false);
    abastecimento(id++, bico, "2024-03-15", "09:00:00", base + 10 * (bico[1] - '0'),
                  10 * (bico[1] - '0'));
  }
  // Nozzle 03: maintenance on the last Z day (+5 while EI 3000 is below IN 3003). Nozzle 04: a
  // discontinuity at 10:00 of the printer's day, then another 50 litres.
  exec(
      "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, encerrante_out, "
      "encerrante_in, vespeb) values (1, 1, 1, 3, '2024-03-14', '1899-12-30 19:00:00', 3000, "
      "3003, 5)");
  exec(
      "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, encerrante_out, "
      "encerrante_in, vespeb) values (2, 1, 1, 4, '2024-03-15', '1899-12-30 10:00:00', 4045, "
      "4100, 0)");
  abastecimento(id++, "04", "2024-03-15", "11:00:00", 4150, 50);
  // The concentrator: nozzle 01 ahead of the database, the inactive 02 too, 03 answers 0.
  concentrador({{"01", "0001011,500"}, {"02", "0002025,000"}, {"03", "0"}});

  dm_->EmiteControleEncerranteReducaoZ();
  EXPECT_THAT(
      relatorio(),
      ElementsAre("AbreRelatorioGerencial|20",
                  "LinhaRelatorioGerencial|CONTROLE DE ENCERRANTES\\r\\n",
                  "LinhaRelatorioGerencial|#CE:B01  EI0001000,000 EF0001011,500 V10,000\\r\\n",
                  "LinhaRelatorioGerencial|#CE:B02  EI0002000,000 EF0002020,000 V20,000\\r\\n",
                  "LinhaRelatorioGerencial|#CE:B03  EI0003005,000 EF0003030,000 V30,000\\r\\n",
                  "LinhaRelatorioGerencial|#CE:B04  EI0004000,000 EF0004045,000 V40,000\\r\\n",
                  "LinhaRelatorioGerencial|#CE:B04  EI0004100,000 EF0004150,000 V50,000\\r\\n",
                  "FechaRelatorio"));
  // After its zero answer the concentrator is not asked again.
  EXPECT_THAT(pedidos_, ElementsAre("01", "02", "03"));
}

TEST_F(ControleEncerranteTest, TheSmallFuelQueries) {
  exec(
      "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, vespeb) values "
      "(1, 1, 1, 3, '2024-03-14', '1899-12-30 19:00:00', 5)");
  EXPECT_TRUE(paf_->VerificaRegistro1320(q("03"), instante(2024, 3, 14, 0, 0, 0)));
  EXPECT_FALSE(paf_->VerificaRegistro1320(q("03"), instante(2024, 3, 15, 0, 0, 0)));
  EXPECT_FALSE(paf_->VerificaRegistro1320(q("03' or '1'='1"), instante(2024, 3, 14, 0, 0, 0)));

  exec("insert into bico_perdas (id, numbico, volume, pendente) values (1, '03', 2.5, 'S')");
  exec("insert into bico_perdas (id, numbico, volume, pendente) values (2, '03', 1, 'N')");
  exec("insert into bico_perdas (id, numbico, volume, pendente) values (3, '03', 0.25, 'S')");
  EXPECT_DOUBLE_EQ(paf_->RetornaVolPerdaPendente(q("03")), 2.75);
  EXPECT_DOUBLE_EQ(paf_->RetornaVolPerdaPendente(q("01")), 0);

  EXPECT_EQ(paf_->RetornaTotalAbastcimentoCupom(1), 0);
  EXPECT_DOUBLE_EQ(dm_->RetornaEnceranteFinal(7), 0);

  // Order 1 sells two fuel items and oil; order 2 more fuel. The count is of the order's fuel
  // items; the end reading is the highest of the product's items, whatever order holds it.
  exec(
      "insert into produtos (id, descricao, ativo, codigo_ncm, excecao_ncm, edita_desc_ped, "
      "bens_consumo, prod_componente, unidade, tributacao, aliquota_icms, preco_venda, "
      "combustivel) values (8, 'OLEO 20W50', 'T', '27101259', 0, 'N', 'N', 'N', 'UN', 1, 0, 30, "
      "'N')");
  for (const int pedido : {1, 2}) {
    exec("insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa) values (" +
         std::to_string(pedido) + ", 1, 1, 1, 1)");
  }
  const struct {
    int id, pedido, produto;
    double ef;
  } itens[] = {{1, 1, 7, 1540.5}, {2, 1, 8, 0}, {3, 1, 7, 1620.25}, {4, 2, 7, 1580}};
  for (const auto& item : itens) {
    database().execute(q("insert into pedido_itens (id, idpedido, idproduto, quantidade, valor, "
                         "valor_total, ef) values (:id, :pedido, :produto, 1, 1, 1, :ef)"),
                       {item.id, item.pedido, item.produto, item.ef});
  }
  EXPECT_EQ(paf_->RetornaTotalAbastcimentoCupom(1), 2);
  EXPECT_EQ(paf_->RetornaTotalAbastcimentoCupom(2), 1);
  EXPECT_DOUBLE_EQ(dm_->RetornaEnceranteFinal(7), 1620.25);
  EXPECT_DOUBLE_EQ(dm_->RetornaEnceranteFinal(8), 0);
}

}  // namespace
}  // namespace postest
