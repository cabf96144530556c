// Several workstations on one Firebird server: ten processes take NF-e numbers from the same
// database at the same time, over TCP, from a server the test starts on 127.0.0.1.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/tests/database_fixture.h"
#include "app/tests/firebird_test_server.h"
#include "testsupport/process.h"

namespace apptest {
namespace {

TEST(NFeNumeroServidor, TenProcessesTakeEveryNumberOnce) {
  constexpr std::size_t kProcessos = 10;
  constexpr int kPorProcesso = 100;
  if (const auto motivo = FirebirdTestServer::unavailableReason()) GTEST_SKIP() << *motivo;
  FirebirdTestServer servidor;
  const FirebirdTestServer::Start partida = servidor.start();
  if (partida.cannotRun) GTEST_SKIP() << partida.failure;
  ASSERT_TRUE(partida.started) << partida.failure;

  const std::string banco = servidor.databasePath("NFE.FDB");
  const auto criacao =
      testsupport::runCommand({EMISSOR_CREATE_DATABASE_TOOL, "--usuario", FirebirdTestServer::kUser,
                               "--senha", FirebirdTestServer::kPassword, "--criar", banco},
                              {}, testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(criacao.exitCode, 0) << criacao.output << criacao.errors;

  std::vector<testsupport::CommandResult> resultados(kProcessos);
  std::vector<std::thread> estacoes;
  estacoes.reserve(kProcessos);
  for (std::size_t i = 0; i < kProcessos; ++i) {
    estacoes.emplace_back([&, i] {
      resultados[i] =
          testsupport::runCommand({EMISSOR_NUMBERS_TOOL, banco, FirebirdTestServer::kUser,
                                   FirebirdTestServer::kPassword, std::to_string(kPorProcesso)},
                                  {}, testsupport::kToolTimeOutSeconds);
    });
  }
  for (auto& estacao : estacoes)
    estacao.join();

  std::vector<int> numeros;
  for (const auto& resultado : resultados) {
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    std::istringstream linhas(resultado.output);
    int numero = 0;
    int deste = 0;
    while (linhas >> numero) {
      numeros.push_back(numero);
      ++deste;
    }
    EXPECT_EQ(deste, kPorProcesso);
  }
  std::sort(numeros.begin(), numeros.end());
  std::vector<int> esperados(kProcessos * std::size_t{kPorProcesso});
  for (std::size_t i = 0; i < esperados.size(); ++i)
    esperados[i] = static_cast<int>(i) + 1;
  EXPECT_EQ(numeros, esperados);  // none lost, none repeated

  {
    app::Database conexao(QStringLiteral("verificacao"));
    conexao.open({QString::fromStdString(banco), QString::fromUtf8(FirebirdTestServer::kUser),
                  QString::fromUtf8(FirebirdTestServer::kPassword)});
    QSqlQuery ultimo = conexao.execute(QStringLiteral("select numero_doc from nfe_numero"));
    ASSERT_TRUE(ultimo.next());
    EXPECT_EQ(ultimo.value(0).toInt(), static_cast<int>(kProcessos) * kPorProcesso);
  }
  servidor.stop();
}

}  // namespace
}  // namespace apptest
