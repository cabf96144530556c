// Two terminals of one shop pick up the same file at the same moment: two emissor-paf processes
// import it into one database (the program folder's shared server mode, as the installed program
// runs), round after round, and every document is stored once; an import killed half-way and run
// again completes the rest. This process opens the database in the same mode, to read what the
// tools left and to hold a key the tool needs, which stops it at a known document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/tests/database_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Each;

constexpr int kRodadas = 20;
constexpr int kEsperaProcesso = testsupport::kToolTimeOutSeconds;  // before a tool is killed

QString q(const char* texto) {
  return QString::fromUtf8(texto);
}

class ImportacaoConcorrente : public ::testing::Test {
 protected:
  void SetUp() override {
    // The SQL driver plugins need the Qt application.
    static int argc = 1;
    static char nome[] = "importacao_concorrente_tests";
    static char* argv[] = {nome, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    fs::copy_file(apptest::templateDatabase(), pasta_ / "DADOS.FDB");
    // A throw-away database: its pages are not synced to the disk at every commit.
    const testsupport::CommandResult assincrono =
        testsupport::runCommand({"gfix", "-write", "async", "-user", "SYSDBA", banco()}, {},
                                testsupport::kToolTimeOutSeconds);
    ASSERT_EQ(assincrono.exitCode, 0) << assincrono.errors;
    fs::copy_file(EMISSOR_FIREBIRD_CONF, pasta_ / "firebird.conf");
    testsupport::writeFile(pasta_ / "config.ini",
                           "[DADOS]\nPATH=" + banco() + "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    testsupport::writeFile(pasta_ / "ArqVerifica.ini",
                           "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    // This process and the tools share the engine's settings (once per process: the first
    // folder's firebird.conf is the same file as every other's).
    static const testsupport::TempDir estado;
    app::prepareEmbeddedEngine(estado.path(), pasta_.path());
    conexao_.open({QString::fromStdString(banco()), q("SYSDBA"), q("masterkey")});
    observador_.open({QString::fromStdString(banco()), q("SYSDBA"), q("masterkey")});
    for (const char* sql : {
             "update config set cliente_padrao = 1, formapag_padrao = 1, vendedor_padrao = 1, "
             "classifica_padrao = 1, tipodoc_padrao = 0, numped_seq = 'S', "
             "estoque_negatico = 'S', permitirvalornegativo = 'S' where id_empresa = 1",
             "insert into contato (id, nome, ativo) values (1, 'CONSUMIDOR', 'T')",
             "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, "
             "bens_consumo, "
             "prod_componente, ean13, unidade, tipoprod, cst_pis, cst_cofins, csosn_interno) "
             "values (7, 'CERVEJA LATA', 'T', '22030000', 'N', 'N', 'N', '7891000000007', 'UN', 0, "
             "'01', '01', '102')",
         }) {
      conexao_.execute(q(sql));
    }
  }

  std::string banco() const { return (pasta_ / "DADOS.FDB").string(); }

  int numero(const char* sql) {
    QSqlQuery consulta = conexao_.execute(q(sql));
    return consulta.next() ? consulta.value(0).toInt() : -1;
  }

  std::vector<int> contagens(const char* sql) {
    std::vector<int> resultado;
    QSqlQuery consulta = conexao_.execute(q(sql));
    while (consulta.next())
      resultado.push_back(consulta.value(0).toInt());
    return resultado;
  }

  std::vector<std::string> comando(const std::string& nome, const fs::path& arquivo) const {
    return {EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string(), nome, arquivo.string()};
  }

  // Both commands at once, each killed past its time-out. So that they really meet, another
  // terminal (this test) holds a row with `reserva` until both tools wait for it (their statement
  // holding `espera` runs), then gives it back: both go on at the same moment.
  std::vector<testsupport::CommandResult> juntos(
      const std::vector<std::vector<std::string>>& comandos, const char* reserva,
      const char* espera) {
    std::vector<testsupport::CommandResult> resultados(comandos.size());
    std::vector<std::thread> terminais;
    {
      app::Transaction outraEstacao(conexao_);
      conexao_.execute(q(reserva));
      for (std::size_t i = 0; i < comandos.size(); ++i) {
        terminais.emplace_back(
            [&, i] { resultados[i] = testsupport::runCommand(comandos[i], {}, kEsperaProcesso); });
      }
      const auto limite =
          std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kToolTimeOutSeconds);
      while (aguardando(espera) < static_cast<int>(comandos.size()) &&
             std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(aguardando(espera), static_cast<int>(comandos.size())) << "the tools never met";
    }
    for (std::thread& terminal : terminais)
      terminal.join();
    return resultados;
  }

  // The statements of other connections that run now and hold `texto` (each query of the
  // observer is a fresh picture of the engine's monitoring tables).
  int aguardando(const char* texto) {
    QSqlQuery consulta = observador_.execute(
        q("select count(*) from mon$statements s where s.mon$state = 1 "
          "and s.mon$attachment_id <> current_connection and s.mon$sql_text containing ?"),
        {q(texto)});
    return consulta.next() ? consulta.value(0).toInt() : -1;
  }

  // Waits until `sql` counts `esperado`; false after the tools' time-out.
  bool aguarda(const char* sql, int esperado) {
    const auto limite =
        std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kToolTimeOutSeconds);
    while (numero(sql) != esperado) {
      if (std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  testsupport::TempDir pasta_;
  app::Database conexao_{q("concorrente")};
  app::Database observador_{q("observador")};
};

// ---------------------------------------------------------------------------------------------
// DAVs

// The number `n` with ten digits.
std::string dezDigitos(int n) {
  const std::string texto = std::to_string(n);
  return std::string(10 - texto.size(), '0') + texto;
}

// Thirty DAVs of this till, numbers 0000000201 on, each with two items and one payment.
std::string arquivoDAV() {
  std::string texto;
  for (int n = 201; n <= 230; ++n) {
    texto += "|N|001|" + dezDigitos(n) +
             "|14/03/2024|09:15:00|64.00|4.00|1.50|0.00|61.50|RUA DAS PALMEIRAS|250|CASA 2|"
             "JARDIM|CAMPINAS|SP|13010-000|MARIA OLIVEIRA|529.982.247-25|ISENTO|VENDA|64.00|4.48|"
             "0.00|0.00|61.50|1.01|61.50|4.67|0.00|0.00|9|2.50|1.25|0.75|2D|\r\n";
    for (int item = 1; item <= 2; ++item) {
      texto +=
          "|I|7|CERVEJA LATA|1.000|UN|32.00|2.00|0.00|30.00|7891000000007|000|5102|7.00|"
          "30.00|2.10|0.00|0.00|0.00|0.00|0.00|01|1.65|30.00|0.50|01|7.60|30.00|2.28|99|"
          "0.00|0.00|0.00|\r\n";
    }
    texto += "|P|61.50|0.00|0|DINHEIRO|N|\r\n";
  }
  return texto;
}

// Another terminal's DAV 0000000201, and 0000000215.
constexpr const char* kReservaDAV =
    "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, numdav) "
    "values (9999, 1, 1, 1, 1, '0000000201')";
constexpr const char* kReservaDAV215 =
    "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, numdav) "
    "values (9999, 1, 1, 1, 1, '0000000215')";

// Per DAV number its orders; per order its items and its payments.
constexpr const char* kPedidosPorDav =
    "select count(*) from pedido where numdav <> '' group by numdav order by numdav";
constexpr const char* kItensPorPedido =
    "select count(i.id) from pedido p left join pedido_itens i on i.idpedido = p.id "
    "where p.numdav <> '' group by p.id order by p.id";
constexpr const char* kPagamentosPorPedido =
    "select count(f.id) from pedido p left join pedido_formapag f on f.idpedido = p.id "
    "where p.numdav <> '' group by p.id order by p.id";

TEST_F(ImportacaoConcorrente, TwoTerminalsImportTheSameDavsOnce) {
  for (int rodada = 1; rodada <= kRodadas; ++rodada) {
    SCOPED_TRACE("rodada " + std::to_string(rodada));
    for (const char* sql :
         {"delete from pedido_formapag", "delete from pedido_itens", "delete from pedido"})
      conexao_.execute(q(sql));
    // Each terminal its copy of the file (the import deletes the one it read).
    testsupport::writeFile(pasta_ / "dav-1.txt", arquivoDAV());
    testsupport::writeFile(pasta_ / "dav-2.txt", arquivoDAV());
    const auto resultados = juntos({comando("importa-dav", pasta_ / "dav-1.txt"),
                                    comando("importa-dav", pasta_ / "dav-2.txt")},
                                   kReservaDAV, "insert into \"PEDIDO\"");
    for (const auto& resultado : resultados) {
      EXPECT_EQ(resultado.exitCode, 0) << resultado.output << resultado.errors;
      EXPECT_THAT(resultado.output, ::testing::HasSubstr("importado=S arquivo=excluido"));
    }
    const std::vector<int> pedidos = contagens(kPedidosPorDav);
    EXPECT_EQ(pedidos.size(), 30u);
    EXPECT_THAT(pedidos, Each(1));
    EXPECT_THAT(contagens(kItensPorPedido), Each(2));
    EXPECT_THAT(contagens(kPagamentosPorPedido), Each(1));
    if (HasFailure()) break;
  }
}

TEST_F(ImportacaoConcorrente, ADavImportKilledHalfWayCompletesTheRestWhenRunAgain) {
  const fs::path arquivo = pasta_ / "dav.txt";
  testsupport::writeFile(arquivo, arquivoDAV());
  {
    // Another terminal holds DAV 0000000215: the import stores the fourteen before it and waits.
    app::Transaction outraEstacao(conexao_);
    conexao_.execute(q(kReservaDAV215));
    testsupport::BackgroundProcess importacao(comando("importa-dav", arquivo));
    ASSERT_TRUE(aguarda("select count(*) from pedido where numdav <> '' and id <> 9999", 14));
    importacao.killNow();
  }  // the other terminal gives its row back

  EXPECT_EQ(numero("select count(*) from pedido"), 14);
  ASSERT_TRUE(fs::exists(arquivo));
  const testsupport::CommandResult denovo =
      testsupport::runCommand(comando("importa-dav", arquivo), {}, kEsperaProcesso);
  EXPECT_EQ(denovo.exitCode, 0) << denovo.output << denovo.errors;
  EXPECT_THAT(denovo.output, ::testing::HasSubstr("O pedido número: 0000000214, já foi importado "
                                                  "anteriormente. Verifique!"));
  const std::vector<int> pedidos = contagens(kPedidosPorDav);
  EXPECT_EQ(pedidos.size(), 30u);
  EXPECT_THAT(pedidos, Each(1));
  EXPECT_THAT(contagens(kItensPorPedido), Each(2));
  EXPECT_THAT(contagens(kPagamentosPorPedido), Each(1));
}

// ---------------------------------------------------------------------------------------------
// Reducoes Z from an EFD file

// Forty days of the printer SERIE01 on till 001 from 01/02/2024: each Reducao Z (CRZ 101 on)
// with two totalizers and two coupons of two items, one of a product the import makes.
std::string arquivoEFD() {
  std::string texto = "|C400|2D|ECF-IF|SERIE01|001|\r\n";
  for (int d = 0; d < 40; ++d) {
    const int dia = d < 29 ? d + 1 : d - 28;
    const int mes = d < 29 ? 2 : 3;
    char data[9];
    std::snprintf(data, sizeof data, "%02d%02d2024", dia, mes);
    texto += "|C405|" + std::string(data) + "|1|" + std::to_string(101 + d) + "|" +
             std::to_string(1002 + 2 * d) + "|" + std::to_string(1000 + d) + ",00|60,00|\r\n";
    texto += "|C420|01T1800|40,00|01||\r\n|C420|F1|20,00|||\r\n";
    for (int cupom = 1; cupom <= 2; ++cupom) {
      texto +=
          "|C460|2D|00|" + std::to_string(1000 + 2 * d + cupom) + "|" + data + "|30,00|||||\r\n";
      texto += "|C470|000007|1|0|UN|10,00|000|5102|18,00|||\r\n";
      texto += "|C470|7898765432109|2|0|KG|20,00|000|5102|7,00|||\r\n";
    }
  }
  return texto;
}

// Another terminal's Reducao Z of the first day.
constexpr const char* kReservaDia1 =
    "insert into registro60m (id, idempresa, seriaecf, contador_reducao, data_movimento) "
    "values (9999, 1, 'SERIE01', 101, '2024-02-01')";

TEST_F(ImportacaoConcorrente, TwoTerminalsImportTheSameEfdOnce) {
  const fs::path arquivo = pasta_ / "efd.txt";
  testsupport::writeFile(arquivo, arquivoEFD());
  for (int rodada = 1; rodada <= kRodadas; ++rodada) {
    SCOPED_TRACE("rodada " + std::to_string(rodada));
    // Every other round on the rows of the round before: the days updated, not added. The tools
    // meet at the first day: made anew, or its totalizers replaced.
    const bool vazio = rodada % 2 == 1;
    if (vazio) {
      for (const char* sql :
           {"delete from registro60a", "delete from registro60m", "delete from pedido_itens",
            "delete from pedido", "delete from produtos where id <> 7"})
        conexao_.execute(q(sql));
    }
    const auto resultados =
        juntos({comando("importa-efd", arquivo), comando("importa-efd", arquivo)},
               vazio ? kReservaDia1 : "update registro60a set totalizador = totalizador",
               vazio ? "insert into \"REGISTRO60M\"" : "delete from registro60a");
    for (const auto& resultado : resultados)
      EXPECT_EQ(resultado.exitCode, 0) << resultado.output << resultado.errors;
    const std::vector<int> reducoes = contagens(
        "select count(*) from registro60m group by seriaecf, contador_reducao, data_movimento");
    EXPECT_EQ(reducoes.size(), 40u);
    EXPECT_THAT(reducoes, Each(1));
    EXPECT_THAT(contagens("select count(a.id) from registro60m m left join registro60a a on "
                          "a.id_reg60m = m.id group by m.id"),
                Each(2));
    const std::vector<int> cupons =
        contagens("select count(*) from pedido where coo > 0 group by numserieecf, coo");
    EXPECT_EQ(cupons.size(), 80u);
    EXPECT_THAT(cupons, Each(1));
    EXPECT_THAT(contagens("select count(i.id) from pedido p left join pedido_itens i on "
                          "i.idpedido = p.id where p.coo > 0 group by p.id"),
                Each(2));
    EXPECT_EQ(numero("select count(*) from produtos where ean13 = '7898765432109'"), 1);
    if (HasFailure()) break;
  }
}

TEST_F(ImportacaoConcorrente, AnEfdImportKilledHalfWayCompletesTheRestWhenRunAgain) {
  const fs::path arquivo = pasta_ / "efd.txt";
  testsupport::writeFile(arquivo, arquivoEFD());
  {
    // Another terminal holds the Reducao Z of the 21st day (CRZ 121 of 21/02/2024).
    app::Transaction outraEstacao(conexao_);
    conexao_.execute(
        q("insert into registro60m (id, idempresa, seriaecf, contador_reducao, "
          "data_movimento) values (9999, 1, 'SERIE01', 121, '2024-02-21')"));
    testsupport::BackgroundProcess importacao(comando("importa-efd", arquivo));
    // A day's reduction and each of its coupons commit apart: the 20th day is whole once its two
    // coupons are there too, and the import then waits on the 21st.
    ASSERT_TRUE(aguarda("select count(*) from registro60m where id <> 9999", 20));
    ASSERT_TRUE(aguarda("select count(*) from pedido", 40));
    importacao.killNow();
  }

  EXPECT_EQ(numero("select count(*) from registro60m"), 20);
  EXPECT_EQ(numero("select count(*) from pedido"), 40);
  const testsupport::CommandResult denovo =
      testsupport::runCommand(comando("importa-efd", arquivo), {}, kEsperaProcesso);
  EXPECT_EQ(denovo.exitCode, 0) << denovo.output << denovo.errors;
  EXPECT_EQ(numero("select count(*) from registro60m"), 40);
  EXPECT_EQ(numero("select count(*) from registro60a"), 80);
  EXPECT_THAT(contagens("select count(*) from pedido where coo > 0 group by coo"), Each(1));
  EXPECT_EQ(numero("select count(*) from pedido"), 80);
  EXPECT_EQ(numero("select count(*) from pedido_itens"), 160);
  EXPECT_EQ(numero("select count(*) from produtos where ean13 = '7898765432109'"), 1);
}

}  // namespace
