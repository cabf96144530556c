// The start's reading of the import declarations when two workstations start at one moment: the
// one that waits for the other's row loses the race and must still finish its start.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>

#include <chrono>
#include <exception>
#include <latch>
#include <thread>
#include <vector>

#include "app/routines/declaracao_importacao.h"
#include "app/tests/database_fixture.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

class DeclaracaoNaPartidaTest : public DatabaseTest {};

// The other workstation keeps the item's declaration first and commits while this start waits
// for the row: this start rolls back, reads again, finds nothing left and finishes.
TEST_F(DeclaracaoNaPartidaTest, AStartThatLosesTheRaceForAnItemFinishes) {
  const QString chave = QStringLiteral("35260311222333000181550020000003011000003010");
  database().execute(QStringLiteral("insert into compras (id, idfornecedor, id_classificacao, "
                                    "idempresa, data_emissao, chave_nfe) values (1, 20, 1, 1, "
                                    "'2026-03-10', ?)"),
                     {chave});
  database().execute(QStringLiteral("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)"),
                     {QStringLiteral("NFe") + chave,
                      QString::fromStdString(testsupport::readFile(
                          testsupport::testDataDir() / "sped" / "importacao_301.xml"))});
  database().execute(
      QStringLiteral("insert into compras_itens (id, idcompra, idproduto, quantidade, valor, cfop) "
                     "values (1, 1, 1, 1, 10, "
                     "'3101')"));

  std::latch segura(1);
  bool esperaVista = false;
  std::exception_ptr falha;
  std::thread outraEstacao([&] {
    try {
      app::Database estacao(QStringLiteral("outra-estacao"));
      estacao.open(settings());
      app::Database monitor(QStringLiteral("monitor"));
      monitor.open(settings());
      app::Transaction transacao(estacao);
      estacao.execute(
          QStringLiteral("update compras_itens set numero_di = '2605123456' where id = 1"));
      segura.count_down();
      // Commits once this start's update waits for the row (or after the bound, and the test
      // says the race was not run).
      const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!esperaVista && std::chrono::steady_clock::now() < limite) {
        QSqlQuery espera = monitor.execute(QStringLiteral(
            "select count(*) from mon$statements s where s.mon$state = 1 and "
            "s.mon$attachment_id <> current_connection and s.mon$sql_text containing "
            "'update compras_itens set numero_di'"));
        esperaVista = espera.next() && espera.value(0).toInt() > 0;
        if (!esperaVista) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      transacao.commit();
    } catch (...) {
      segura.count_down();
      falha = std::current_exception();
    }
  });
  segura.wait();
  std::vector<QString> avisos;
  int guardados = -1;
  EXPECT_NO_THROW(guardados = app::guardaDeclaracoesNaPartida(
                      database(), [&](const QString& aviso) { avisos.push_back(aviso); }));
  outraEstacao.join();
  if (falha) std::rethrow_exception(falha);
  ASSERT_TRUE(esperaVista) << "the start never waited for the other workstation's row";
  EXPECT_EQ(guardados, 0) << "the other workstation kept it";
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(scalar(QStringLiteral("select numero_di from compras_itens where id = 1")),
            QStringLiteral("2605123456"));
}

}  // namespace
}  // namespace apptest
