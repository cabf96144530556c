// emissor-ecf selling the pending fuellings of a fuel station on the stand-in printer whose state
// lives in its file from run to run: a step the printer refuses, a settings file it cannot
// refresh, and the run killed at each stage of a coupon (and of the settling of a stopped one)
// and started again, each fuelling then sold once, on one coupon the printer closed, or pending.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "pos/tests/posto_pendentes.h"
#include "pos/tests/saida_ferramenta.h"
#include "testsupport/process.h"

namespace {

using postest::Saida;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Orders numbered by their key; the cash register open today; two pending fuellings of 201.25
// and 100.
const char* const kPosto[] = {
    "update config set numped_seq = 'S'",
    "insert into caixa (id, data_abertura, hora_abertura, idfunc, fechado, idempresa, caixa, "
    "idoperador) values (1, current_date, dateadd(7 hour to cast(current_date as timestamp)), 1, "
    "'N', 1, '007', 1)",
    "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, preco_unit, "
    "valor_total, status_abastec, remanecente, idproduto, data_abast, hora_abastec) values (1, "
    "'03', current_date, '1899-12-30 09:00:00', 1540.5, 40.25, 5, 201.25, 1, 'N', 7, "
    "current_date, '1899-12-30 09:00:00')",
    "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, preco_unit, "
    "valor_total, status_abastec, remanecente, idproduto, data_abast, hora_abastec) values (2, "
    "'01', current_date, '1899-12-30 09:30:00', 1020, 20, 5, 100, 1, 'N', 7, current_date, "
    "'1899-12-30 09:30:00')",
};

class EmissorCupomPendenteTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    testsupport::writeFile(pasta_ / "ArqVerifica.ini",
                           "[PAFECF]\r\nSerial=" + app::EmbaralhaTexto("EMISSOR0000000000001") +
                               "\r\nGTECF=" + app::EmbaralhaTexto("0,00") +
                               "\r\nModelo=2\r\nPorta=COM1\r\nCAIXA=007\r\n"
                               "[FORMAPAGTO]\r\nDINHEIRO=Dinheiro\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    for (const char* sql : postest::kPostoPendentes)
      database().execute(QString::fromUtf8(sql));
    for (const char* sql : kPosto)
      database().execute(QString::fromUtf8(sql));
    // The program's users who may settle a coupon: an operator, and one deactivated.
    database().execute(
        QStringLiteral("insert into usuarios (id, usuario, senha, ativo, tipo_usuario, id_perfil) "
                       "values (5, 'MARIA', ?, 'S', 2, 1)"),
        {QString::fromStdString(app::EmbaralhaTexto("1234"))});
    database().execute(
        QStringLiteral("insert into usuarios (id, usuario, senha, ativo, tipo_usuario, id_perfil) "
                       "values (6, 'JOSE', ?, 'F', 2, 1)"),
        {QString::fromStdString(app::EmbaralhaTexto("4321"))});
  }

  // emissor-ecf on the program folder (the printer's state in its EstadoECF.ini), killed at
  // `interrupcao` when one is given.
  Saida roda(std::vector<std::string> argumentos, const char* interrupcao = nullptr) {
    argumentos.insert(argumentos.begin(), {EMISSOR_ECF_TOOL, "--pasta", pasta_.path().string(),
                                           "--log", (pasta_ / "ecf.log").string()});
    if (interrupcao != nullptr) ::setenv("EMISSOR_ECF_INTERROMPER", interrupcao, 1);
    const testsupport::CommandResult resultado = runTool(argumentos, 90);
    ::unsetenv("EMISSOR_ECF_INTERROMPER");
    Saida saida{resultado.exitCode, {}, resultado.errors};
    std::istringstream linhas(resultado.output);
    for (std::string linha; std::getline(linhas, linha);)
      saida.linhas.push_back(linha);
    return saida;
  }
  std::string valor(const char* sql) { return scalar(QString::fromUtf8(sql)).toStdString(); }
  // The printer as its state file keeps it.
  std::string impressora(const char* chave) {
    return fiscal::IniStore::fromFile(pasta_ / "EstadoECF.ini").readString("ECF", chave, "");
  }

  // What a run, or a start that settled a stopped one, leaves: each fuelling either sold once
  // ("EMITIDO CF" with the COO of the one confirmed order whose coupon sells it) or pending as it
  // was (no COO, on no confirmed order); no order half-made (confirmed and cancelled, neither,
  // or confirmed without a coupon); no closing record left open, one settled sold per sale; the
  // receivables (two) and the cash movement (one) of each confirmed order, of no other; the
  // printer free, having sold what the confirmed orders hold. How many were sold.
  // `mesmaImpressora` false: the printer was replaced, and what it sold is checked apart.
  int confereVendas(bool mesmaImpressora = true) {
    int vendidos = 0;
    QSqlQuery abastecimentos = database().execute(QStringLiteral(
        "select a.id, a.status_abastec, coalesce(a.coo_cupom, 0), (select count(*) || ':' || "
        "coalesce(max(p.coo), 0) from pedido_itens i inner join pedido p on p.id = i.idpedido "
        "where i.id_abastecimento = a.id and p.confirmada = 'S' and coalesce(i.cancelado, 'N') "
        "<> 'S') from abastecimentos a order by a.id"));
    while (abastecimentos.next()) {
      const QString coo = abastecimentos.value(2).toString();
      const QString vendas = abastecimentos.value(3).toString();
      const QString estado =
          abastecimentos.value(1).toString() + QLatin1Char(' ') + coo + QLatin1Char(' ') + vendas;
      if (estado == QStringLiteral("4 %1 1:%1").arg(coo) && coo != QLatin1String("0")) {
        ++vendidos;
      } else {
        EXPECT_EQ(estado.toStdString(), "1 0 0:0")
            << "fuelling " << abastecimentos.value(0).toInt()
            << " (status, COO, confirmed orders:their COO) neither sold once nor pending";
      }
    }
    const std::string v = std::to_string(vendidos);
    EXPECT_EQ(valor("select count(*) from pedido where coalesce(confirmada, 'N') = "
                    "coalesce(cancelado, 'N') or coo = 0 and confirmada = 'S'"),
              "0");
    EXPECT_EQ(valor("select count(*) from pedido where confirmada = 'S'"), v);
    EXPECT_EQ(valor("select list(situacao) from (select situacao from cupom_fechamento "
                    "where situacao not in ('V', 'X'))"),
              "");
    EXPECT_EQ(valor("select count(*) from cupom_fechamento where situacao = 'V'"), v);
    // Rows of confirmed orders : orders they belong to : rows of any order, for the rows each
    // confirmed order has.
    for (const auto& [tabela, porPedido] : {std::pair{"contas", 2}, {"caixa_mov", 1}}) {
      SCOPED_TRACE(tabela);
      EXPECT_EQ(scalar(QStringLiteral("select count(*) || ':' || count(distinct t.idpedido) || "
                                      "':' || (select count(*) from %1) from %1 t inner join "
                                      "pedido p on p.id = t.idpedido where p.confirmada = 'S'")
                           .arg(QString::fromUtf8(tabela))),
                QStringLiteral("%1:%2:%1").arg(porPedido * vendidos).arg(vendidos));
    }
    EXPECT_EQ(impressora("Estado"), "livre");
    if (!mesmaImpressora) return vendidos;
    EXPECT_DOUBLE_EQ(std::stod(impressora("VendaBruta")),
                     std::stod(valor("select coalesce(sum(valor_total), 0) from pedido "
                                     "where confirmada = 'S'")));
    return vendidos;
  }
  // Both fuellings sold once, 301.25 on the printer.
  void confereVendasUnicas() {
    EXPECT_EQ(confereVendas(), 2);
    EXPECT_EQ(impressora("VendaBruta"), "301.25");
  }

  // Another printer in place of the one the state file kept: a new one of serial `serie`, its
  // memory from COO 0, registered for this till as the installer registers a printer.
  void trocaImpressora(const std::string& serie) {
    testsupport::writeFile(pasta_ / "EstadoECF.ini", "[ECF]\r\nNumSerie=" + serie +
                                                         "\r\nEstado=livre\r\nVendaBruta=0.00\r\n");
    fiscal::IniStore verifica = fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini");
    verifica.writeString("PAFECF", "Serial", app::EmbaralhaTexto(serie));
    verifica.writeString("PAFECF", "GTECF", app::EmbaralhaTexto("0,00"));
    verifica.saveFile(pasta_ / "ArqVerifica.ini");
  }

  testsupport::TempDir pasta_;
};

const char* const kSerie = "EMISSOR0000000000001";
const char* const kOutraSerie = "EMISSOR0000000000002";

// A step the printer refuses: the run fails and names the step and the printer's reason, the
// coupon is cancelled, nothing of a sale is written and the fuellings stay pending; a run that
// is not refused then sells them.
TEST_F(EmissorCupomPendenteTest, ARefusedStepFailsTheRunAndSellsNothing) {
  const struct {
    const char* falha;
    const char* mensagem;
  } casos[] = {
      {"VendeItem",
       "O ECF recusou o item 1 do cupom 000001: Falha simulada em VendeItem. O cupom "
       "000001 foi cancelado e o pedido 1 não foi confirmado."},
      {"SubtotalizaCupom",
       "O ECF recusou o subtotal do cupom 000002: Falha simulada em SubtotalizaCupom. O cupom "
       "000002 foi cancelado e o pedido 2 não foi confirmado."},
      {"EfetuaPagamento",
       "O ECF recusou o pagamento do cupom 000003: Falha simulada em EfetuaPagamento. O cupom "
       "000003 foi cancelado e o pedido 3 não foi confirmado."},
      {"FechaCupom",
       "O ECF recusou o fechamento do cupom 000004: Falha simulada em FechaCupom. O "
       "cupom 000004 foi cancelado e o pedido 4 não foi confirmado."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.falha);
    const Saida saida = roda({"--falha", caso.falha, "pendentes"});
    EXPECT_EQ(saida.codigo, 2) << saida.erros;
    EXPECT_THAT(saida.linhas, Contains(caso.mensagem)) << testing::PrintToString(saida.linhas);
    EXPECT_EQ(valor("select list(status_abastec || ':' || coalesce(coo_cupom, 0), ' ') from "
                    "(select * from abastecimentos order by id)"),
              "1:0 1:0");
    EXPECT_EQ(valor("select count(*) from pedido where confirmada = 'S' or "
                    "coalesce(cancelado, 'N') = 'N'"),
              "0");
    EXPECT_EQ(valor("select (select count(*) from contas) || ':' || (select count(*) from "
                    "caixa_mov) from rdb$database"),
              "0:0");
    EXPECT_EQ(impressora("Estado"), "livre");
    EXPECT_EQ(impressora("VendaBruta"), "0.00");
  }
  const Saida saida = roda({"pendentes"});
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);
  confereVendasUnicas();
}

// The settings file not refreshed after the first coupon (the printer's grand total unread): told
// and logged, and the second fuelling is still sold.
TEST_F(EmissorCupomPendenteTest, ASettingsFailureAfterACouponIsToldAndTheRunGoesOn) {
  // The printer's grand total is read by the checks, with the coupon's record, after the item
  // and after the commit.
  const Saida saida = roda({"--falha", "GrandeTotal:4", "pendentes"});
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);
  const std::string mensagem =
      "O cupom 000001 foi registrado, mas o arquivo de configuração do ECF não foi atualizado: "
      "Falha simulada em GrandeTotal";
  EXPECT_THAT(saida.linhas, Contains(mensagem));
  EXPECT_THAT(saida.erros, HasSubstr("emissor.cupom: " + mensagem));
  confereVendasUnicas();
}

// The run killed at one point and started again (twice when the start that settles the stopped
// coupon is killed too, at a point of its own): the start settles what the stopped run left and
// each fuelling is then sold once or pending, as the point says; a run of the pending fuellings
// after that sells the rest, once. Each point is a case of its own; each prints what its start
// left sold and pending.
struct PontoDeInterrupcao {
  const char* nome;
  const char* falha;            // --falha of the first run, or null
  const char* primeira;         // the stage (and its time) the first run is killed at
  const char* segunda;          // the stage the settling start is killed at, or null
  const char* retomada;         // what the last start tells of the coupon it settled; null: nothing
  int vendidos;                 // the fuellings sold once that start settled the stopped run
  const char* perde = nullptr;  // --perde-resposta of the first run, or null
};

void PrintTo(const PontoDeInterrupcao& ponto, std::ostream* saida) {
  *saida << ponto.nome;
}

const char* const kCancelado = "ficou aberto no ECF e foi cancelado";
const char* const kRegistrado = "foi fechado pelo ECF e a venda foi registrada";
const char* const kSemCupom = "não teve cupom fechado pelo ECF e foi cancelado";

class EmissorCupomPendenteInterrompidoTest
    : public EmissorCupomPendenteTest,
      public ::testing::WithParamInterface<PontoDeInterrupcao> {};

TEST_P(EmissorCupomPendenteInterrompidoTest, EveryFuellingEndsSoldOnceOrPending) {
  const PontoDeInterrupcao& p = GetParam();
  std::vector<std::string> primeira{"pendentes"};
  if (p.falha != nullptr) primeira.insert(primeira.begin(), {"--falha", p.falha});
  if (p.perde != nullptr) primeira.insert(primeira.begin(), {"--perde-resposta", p.perde});
  const Saida morta = roda(primeira, p.primeira);
  ASSERT_EQ(morta.codigo, 128) << "not killed at " << p.primeira << ": " << morta.erros
                               << testing::PrintToString(morta.linhas);
  // A start that only settles: any command that opens the printer settles first.
  if (p.segunda != nullptr) {
    const Saida outra = roda({"verifica"}, p.segunda);
    ASSERT_EQ(outra.codigo, 128) << "not killed at " << p.segunda << ": " << outra.erros
                                 << testing::PrintToString(outra.linhas);
  }
  const Saida retomada = roda({"verifica"});
  ASSERT_EQ(retomada.codigo, 0) << retomada.erros << testing::PrintToString(retomada.linhas);
  if (p.retomada != nullptr) {
    EXPECT_THAT(retomada.linhas, Contains(HasSubstr(p.retomada)))
        << testing::PrintToString(retomada.linhas);
  } else {
    EXPECT_THAT(retomada.linhas, Not(Contains(HasSubstr("pelo ECF"))))
        << testing::PrintToString(retomada.linhas);
  }
  const int vendidos = confereVendas();
  EXPECT_EQ(vendidos, p.vendidos);
  std::cout << "interrupcao=" << p.nome << " vendidos=" << vendidos << " pendentes=" << 2 - vendidos
            << '\n';

  // The pending ones are sold after that, and nothing is left to settle.
  const Saida depois = roda({"pendentes"});
  EXPECT_EQ(depois.codigo, 0) << depois.erros << testing::PrintToString(depois.linhas);
  EXPECT_THAT(depois.linhas, Not(Contains(HasSubstr("pelo ECF"))));
  confereVendasUnicas();
}

INSTANTIATE_TEST_SUITE_P(
    Pontos, EmissorCupomPendenteInterrompidoTest,
    ::testing::Values(
        // Each stage of the first coupon, then of the second.
        PontoDeInterrupcao{"reservado_1", nullptr, "reservado:1", nullptr, nullptr, 0},
        PontoDeInterrupcao{"pedido_1", nullptr, "pedido:1", nullptr, kSemCupom, 0},
        PontoDeInterrupcao{"abertura_1", nullptr, "abertura:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"aberto_1", nullptr, "aberto:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"item_1", nullptr, "item:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"fechando_1", nullptr, "fechando:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"registrada_1", nullptr, "registrada:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"subtotal_1", nullptr, "subtotal:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"pagamento_1", nullptr, "pagamento:1", nullptr, kCancelado, 0},
        PontoDeInterrupcao{"fechado_1", nullptr, "fechado:1", nullptr, kRegistrado, 1},
        PontoDeInterrupcao{"confirmado_1", nullptr, "confirmado:1", nullptr, nullptr, 1},
        PontoDeInterrupcao{"reservado_2", nullptr, "reservado:2", nullptr, nullptr, 1},
        PontoDeInterrupcao{"pedido_2", nullptr, "pedido:2", nullptr, kSemCupom, 1},
        PontoDeInterrupcao{"abertura_2", nullptr, "abertura:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"aberto_2", nullptr, "aberto:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"item_2", nullptr, "item:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"fechando_2", nullptr, "fechando:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"registrada_2", nullptr, "registrada:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"subtotal_2", nullptr, "subtotal:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"pagamento_2", nullptr, "pagamento:2", nullptr, kCancelado, 1},
        PontoDeInterrupcao{"fechado_2", nullptr, "fechado:2", nullptr, kRegistrado, 2},
        PontoDeInterrupcao{"confirmado_2", nullptr, "confirmado:2", nullptr, nullptr, 2},
        // A coupon the printer refused, killed while it is being cancelled.
        PontoDeInterrupcao{"cancelando_fechamento", "FechaCupom", "cancelando:1", nullptr,
                           kCancelado, 0},
        PontoDeInterrupcao{"cancelado_fechamento", "FechaCupom", "cancelado:1", nullptr, kSemCupom,
                           0},
        PontoDeInterrupcao{"desfazendo_fechamento", "FechaCupom", "desfazendo:1", nullptr,
                           kSemCupom, 0},
        PontoDeInterrupcao{"desfeito_fechamento", "FechaCupom", "desfeito:1", nullptr, nullptr, 0},
        PontoDeInterrupcao{"cancelando_item_2", "VendeItem:2", "cancelando:1", nullptr, kCancelado,
                           1},
        PontoDeInterrupcao{"cancelado_item_2", "VendeItem:2", "cancelado:1", nullptr, kSemCupom, 1},
        PontoDeInterrupcao{"desfazendo_item_2", "VendeItem:2", "desfazendo:1", nullptr, kSemCupom,
                           1},
        PontoDeInterrupcao{"desfeito_item_2", "VendeItem:2", "desfeito:1", nullptr, nullptr, 1},
        // The start that settles a stopped coupon, killed too.
        PontoDeInterrupcao{"registrada_na_retomada", nullptr, "fechado:1", "registrada:1",
                           kRegistrado, 1},
        PontoDeInterrupcao{"registro_da_retomada", nullptr, "fechado:1", "confirmado:1", nullptr,
                           1},
        PontoDeInterrupcao{"registro_da_retomada_2", nullptr, "fechado:2", "confirmado:1", nullptr,
                           2},
        PontoDeInterrupcao{"cancelamento_da_retomada", nullptr, "pagamento:1", "cancelando:1",
                           kCancelado, 0},
        PontoDeInterrupcao{"cancelado_na_retomada", nullptr, "pagamento:1", "cancelado:1",
                           kSemCupom, 0},
        PontoDeInterrupcao{"desfazendo_na_retomada", nullptr, "pagamento:1", "desfazendo:1",
                           kSemCupom, 0},
        PontoDeInterrupcao{"sem_cupom_na_retomada", nullptr, "pedido:2", "desfazendo:1", kSemCupom,
                           1},
        // A reply lost after the printer acted, then the run killed: the start goes by what the
        // printer did (closed the coupon, left it open, cancelled it). A closing without its
        // reply reaches "registrada" a second time, recording the sale the printer closed.
        PontoDeInterrupcao{"registrada_fechamento_sem_resposta", nullptr, "registrada:2", nullptr,
                           kRegistrado, 1, "FechaCupom"},
        PontoDeInterrupcao{"registrada_fechamento_sem_resposta_2", nullptr, "registrada:3", nullptr,
                           kRegistrado, 2, "FechaCupom:2"},
        PontoDeInterrupcao{"cancelando_abertura_sem_resposta", nullptr, "cancelando:1", nullptr,
                           kCancelado, 0, "AbreCupom"},
        PontoDeInterrupcao{"cancelando_item_sem_resposta", nullptr, "cancelando:1", nullptr,
                           kCancelado, 0, "VendeItem"},
        PontoDeInterrupcao{"cancelando_pagamento_sem_resposta", nullptr, "cancelando:1", nullptr,
                           kCancelado, 0, "EfetuaPagamento"},
        PontoDeInterrupcao{"cancelado_cancelamento_sem_resposta", "FechaCupom", "cancelado:1",
                           nullptr, kSemCupom, 0, "CancelaCupom"},
        PontoDeInterrupcao{"desfazendo_cancelamento_sem_resposta", "FechaCupom", "desfazendo:1",
                           nullptr, kSemCupom, 0, "CancelaCupom"}),
    [](const ::testing::TestParamInfo<PontoDeInterrupcao>& caso) {
      return std::string(caso.param.nome);
    });

// A reply the printer lost after it acted, at each step of the first coupon: the run goes by
// what the printer did. A coupon it closed is sold, once, and the run goes on; one it opened or
// left open is cancelled on it, its fuelling pending; a cancellation it made is taken as made. A
// run after that sells what is pending, and each fuelling ends sold once.
struct RespostaPerdida {
  const char* nome;
  std::vector<std::string> opcoes;
  int codigo;            // of the first run
  const char* mensagem;  // a line of the first run
  int vendidos;          // after the first run; -1: a record left for the next start
};

void PrintTo(const RespostaPerdida& caso, std::ostream* saida) {
  *saida << caso.nome;
}

class EmissorCupomRespostaPerdidaTest : public EmissorCupomPendenteTest,
                                        public ::testing::WithParamInterface<RespostaPerdida> {};

TEST_P(EmissorCupomRespostaPerdidaTest, TheRunGoesByWhatThePrinterDid) {
  const RespostaPerdida& caso = GetParam();
  std::vector<std::string> argumentos = caso.opcoes;
  argumentos.push_back("pendentes");
  const Saida primeira = roda(argumentos);
  EXPECT_EQ(primeira.codigo, caso.codigo) << primeira.erros;
  EXPECT_THAT(primeira.linhas, Contains(caso.mensagem)) << testing::PrintToString(primeira.linhas);
  if (caso.vendidos >= 0) {
    EXPECT_EQ(confereVendas(), caso.vendidos);
  }
  std::cout << "resposta_perdida=" << caso.nome << " vendidos=" << caso.vendidos << '\n';

  const Saida depois = roda({"pendentes"});
  EXPECT_EQ(depois.codigo, 0) << depois.erros << testing::PrintToString(depois.linhas);
  confereVendasUnicas();
}

INSTANTIATE_TEST_SUITE_P(
    Passos, EmissorCupomRespostaPerdidaTest,
    ::testing::Values(
        RespostaPerdida{"AbreCupom",
                        {"--perde-resposta", "AbreCupom"},
                        2,
                        "O ECF abriu o cupom 000001 sem confirmar: o cupom foi cancelado e o "
                        "pedido 1 não foi confirmado.",
                        0},
        RespostaPerdida{"VendeItem",
                        {"--perde-resposta", "VendeItem"},
                        2,
                        "O ECF recusou o item 1 do cupom 000001: Resposta perdida em VendeItem. O "
                        "cupom 000001 foi cancelado e o pedido 1 não foi confirmado.",
                        0},
        RespostaPerdida{"SubtotalizaCupom",
                        {"--perde-resposta", "SubtotalizaCupom"},
                        2,
                        "O ECF recusou o subtotal do cupom 000001: Resposta perdida em "
                        "SubtotalizaCupom. O cupom 000001 foi cancelado e o pedido 1 não foi "
                        "confirmado.",
                        0},
        RespostaPerdida{"EfetuaPagamento",
                        {"--perde-resposta", "EfetuaPagamento"},
                        2,
                        "O ECF recusou o pagamento do cupom 000001: Resposta perdida em "
                        "EfetuaPagamento. O cupom 000001 foi cancelado e o pedido 1 não foi "
                        "confirmado.",
                        0},
        RespostaPerdida{"FechaCupom",
                        {"--perde-resposta", "FechaCupom"},
                        0,
                        "O ECF não confirmou o fechamento do cupom 000001, mas o cupom foi "
                        "fechado: a venda do pedido 1 foi registrada.",
                        2},
        RespostaPerdida{"FechaCupom_2",
                        {"--perde-resposta", "FechaCupom:2"},
                        0,
                        "O ECF não confirmou o fechamento do cupom 000002, mas o cupom foi "
                        "fechado: a venda do pedido 2 foi registrada.",
                        2},
        // The closing's reply lost and the printer unread after it: the record stays asked to
        // close, and the next start finds the coupon closed.
        RespostaPerdida{"FechaCupom_sem_leitura",
                        {"--perde-resposta", "FechaCupom", "--falha", "UltimoCupom"},
                        2,
                        "Falha simulada em UltimoCupom",
                        -1},
        RespostaPerdida{"CancelaCupom",
                        {"--falha", "FechaCupom", "--perde-resposta", "CancelaCupom"},
                        2,
                        "O ECF recusou o fechamento do cupom 000001: Falha simulada em "
                        "FechaCupom. O cupom 000001 foi cancelado e o pedido 1 não foi "
                        "confirmado.",
                        0}),
    [](const ::testing::TestParamInfo<RespostaPerdida>& caso) {
      return std::string(caso.param.nome);
    });

// The printer replaced between a kill and the next start. A record whose coupon the new printer
// cannot show (asked to close on the old one) is neither sold nor cancelled: every start tells
// which fuelling waits on which printer's coupon, until the operator gives what the old
// printer's memory shows ("fechado": the sale recorded, on the old printer's coupon; "nao-fechado":
// the fuelling pending again); one never asked to close is cancelled. A new printer of the same
// serial whose memory starts again from COO 0 issues no coupon that would repeat a COO.
struct TrocaDeImpressora {
  const char* nome;
  const char* morte;        // the stage the first run is killed at
  const char* serie;        // of the printer put in
  const char* aguarda;      // what the start tells of the record; null: nothing waits
  int codigoRetomada;       // of the start's pendentes
  const char* conferencia;  // the operator's word, or null
  int vendidos;             // at the end
  const char* vendaNova;    // the new printer's gross sale at the end
};

void PrintTo(const TrocaDeImpressora& caso, std::ostream* saida) {
  *saida << caso.nome;
}

class EmissorCupomTrocaTest : public EmissorCupomPendenteTest,
                              public ::testing::WithParamInterface<TrocaDeImpressora> {};

TEST_P(EmissorCupomTrocaTest, NothingIsGuessedAndEachFuellingIsSoldOnce) {
  const TrocaDeImpressora& caso = GetParam();
  const Saida morta = roda({"pendentes"}, caso.morte);
  ASSERT_EQ(morta.codigo, 128) << morta.erros << testing::PrintToString(morta.linhas);
  const std::string vendaAntiga = impressora("VendaBruta");
  trocaImpressora(caso.serie);
  const std::string pedidosAntes = valor("select count(*) from pedido");

  const Saida retomada = roda({"pendentes"});
  EXPECT_EQ(retomada.codigo, caso.codigoRetomada)
      << retomada.erros << testing::PrintToString(retomada.linhas);
  EXPECT_THAT(retomada.linhas, Not(Contains(HasSubstr("UX_PEDIDO_CUPOM"))));
  if (caso.aguarda != nullptr) {
    EXPECT_THAT(retomada.linhas, Contains(HasSubstr(caso.aguarda)))
        << testing::PrintToString(retomada.linhas);
    // Still open, told again at the next start, and its fuelling sold by no one.
    const Saida outra = roda({"pendentes"});
    EXPECT_THAT(outra.linhas, Contains(HasSubstr(caso.aguarda)));
    EXPECT_EQ(valor("select status_abastec || ':' || coalesce(coo_cupom, 0) from abastecimentos "
                    "where id = 1"),
              "1:0");
    EXPECT_EQ(valor("select trim(situacao) from cupom_fechamento where id_pedido = 1"), "F");
  }
  if (caso.codigoRetomada != 0) {
    // Refused before any order was made.
    EXPECT_EQ(valor("select count(*) from pedido"), pedidosAntes);
  }
  if (caso.conferencia != nullptr) {
    // Only a user of the program with its password says it; nothing is recorded otherwise.
    const struct {
      const char* usuario;
      const char* senha;
      const char* mensagem;
    } recusas[] = {
        {"QUALQUER NOME", "1234", "Usuário não encontrado: \"QUALQUER NOME\""},
        {"maria", "9999", "Senha inválida para o usuário MARIA: nada foi registrado."},
        {"JOSE", "4321", "O usuário JOSE está desativado"},
    };
    for (const auto& recusa : recusas) {
      SCOPED_TRACE(recusa.usuario);
      const Saida recusada =
          roda({"confere-cupom", kSerie, "1", caso.conferencia, recusa.usuario, recusa.senha});
      EXPECT_EQ(recusada.codigo, 1);
      EXPECT_THAT(recusada.linhas, Contains(HasSubstr(recusa.mensagem)))
          << testing::PrintToString(recusada.linhas);
      EXPECT_EQ(valor("select trim(situacao) || ':' || coalesce(operador_resolucao, '-') from "
                      "cupom_fechamento where id_pedido = 1"),
                "F:-");
    }
    const Saida conferida = roda({"confere-cupom", kSerie, "1", caso.conferencia, "maria", "1234"});
    ASSERT_EQ(conferida.codigo, 0) << conferida.erros << testing::PrintToString(conferida.linhas);
    EXPECT_EQ(valor("select trim(situacao) || ':' || operador_resolucao || ':' || "
                    "iif(data_resolucao is null, '-', 'data') from cupom_fechamento "
                    "where id_pedido = 1"),
              std::string(std::string(caso.conferencia) == "fechado" ? "V" : "X") + ":MARIA:data");
    // Settled: a second word on it is refused.
    EXPECT_EQ(roda({"confere-cupom", kSerie, "1", "fechado", "MARIA", "1234"}).codigo, 1);
    if (caso.codigoRetomada == 0) {
      const Saida depois = roda({"pendentes"});
      EXPECT_EQ(depois.codigo, 0) << depois.erros << testing::PrintToString(depois.linhas);
    }
  }
  EXPECT_EQ(confereVendas(false), caso.vendidos);
  EXPECT_EQ(impressora("VendaBruta"), caso.vendaNova);
  if (caso.conferencia != nullptr && std::string(caso.conferencia) == "fechado") {
    // The old printer's coupon: the fuelling on it, its 201.25 on a confirmed order of it.
    EXPECT_EQ(valor("select a.status_abastec || ':' || a.coo_cupom || ':' || a.numserieecf || "
                    "':' || cast(p.valor_total as numeric(18,2)) || ':' || p.numserieecf from "
                    "abastecimentos a inner join pedido p on p.id = 1 where a.id = 1"),
              std::string("4:1:") + kSerie + ":201.25:" + kSerie);
    EXPECT_EQ(vendaAntiga, "201.25");
  }
  std::cout << "troca=" << caso.nome << " vendidos=" << confereVendas(false)
            << " pendentes=" << 2 - caso.vendidos << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EmissorCupomTrocaTest,
    ::testing::Values(TrocaDeImpressora{"nova_serie_fechado", "fechado:1", kOutraSerie,
                                        "O abastecimento 1 aguarda o cupom 000001 do ECF de série "
                                        "EMISSOR0000000000001 (pedido 1)",
                                        0, "fechado", 2, "100.00"},
                      TrocaDeImpressora{"nova_serie_nao_fechado", "pagamento:1", kOutraSerie,
                                        "O abastecimento 1 aguarda o cupom 000001 do ECF de série "
                                        "EMISSOR0000000000001 (pedido 1)",
                                        0, "nao-fechado", 2, "301.25"},
                      TrocaDeImpressora{"nova_serie_sem_pedido_de_fechamento", "item:1",
                                        kOutraSerie, nullptr, 0, nullptr, 2, "301.25"},
                      TrocaDeImpressora{
                          "mesma_serie_memoria_do_zero", "fechado:1", kSerie,
                          "O abastecimento 1 aguarda o cupom 000001 do ECF de série "
                          "EMISSOR0000000000001 (pedido 1), que o ECF desta estação (série "
                          "EMISSOR0000000000001, COO 000000)",
                          2, "fechado", 1, "0.00"}),
    [](const ::testing::TestParamInfo<TrocaDeImpressora>& caso) {
      return std::string(caso.param.nome);
    });

// A record killed before its coupon's COO was known, and another coupon open on the printer
// since (not the next one after the record's): the record's order is cancelled, and the other
// coupon is left to whoever opened it.
TEST_F(EmissorCupomPendenteTest, ARecordWithoutItsCouponDoesNotCancelAnotherOne) {
  const Saida morta = roda({"pendentes"}, "pedido:1");
  ASSERT_EQ(morta.codigo, 128) << morta.erros;
  fiscal::IniStore estado = fiscal::IniStore::fromFile(pasta_ / "EstadoECF.ini");
  estado.writeString("ECF", "Estado", "venda");
  estado.writeInteger("ECF", "COO", 2);
  estado.writeInteger("ECF", "CCF", 1);
  estado.writeInteger("Cupom", "UltimoCOO", 2);
  estado.writeInteger("Cupom", "UltimoCupomCOO", 2);
  estado.writeString("Cupom", "UltimoCupomSituacao", "aberto");
  estado.saveFile(pasta_ / "EstadoECF.ini");

  const Saida retomada = roda({"pendentes"});
  EXPECT_THAT(retomada.linhas, Contains(HasSubstr(kSemCupom)));
  EXPECT_THAT(retomada.linhas, Contains("Impressora já esta em estado de venda. Verifique!"));
  EXPECT_EQ(impressora("Estado"), "venda");
  EXPECT_THAT(testsupport::readFile(pasta_ / "ecf.log"), Not(HasSubstr("CancelaCupom")));
  EXPECT_EQ(valor("select list(cancelado || confirmada) from pedido"), "SN");
  EXPECT_EQ(valor("select list(status_abastec || ':' || coalesce(coo_cupom, 0), ' ') from "
                  "(select * from abastecimentos order by id)"),
            "1:0 1:0");
}

}  // namespace
