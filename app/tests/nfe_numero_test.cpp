// NF-e numbers taken at the same time by two connections: each number is given once and none is
// skipped, whoever loses the race for the sequence's row, also when the numbers are taken inside
// the callers' transactions.

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <exception>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/routines/nfe_numero.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

class NFeNumeroTest : public DatabaseTest {};

// Each number in a transaction of its own, or in the caller's transaction (one in four of them
// given back): the numbers kept are consecutive, each given once.
TEST_F(NFeNumeroTest, TwoConnectionsTakeDistinctConsecutiveNumbers) {
  constexpr std::size_t kPorConexao = 200;
  for (const bool naTransacaoDoChamador : {false, true}) {
    SCOPED_TRACE(naTransacaoDoChamador ? "in the caller's transaction" : "on their own");
    database().execute(QStringLiteral("delete from nfe_numero"));
    database().execute(QStringLiteral(
        "insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) values (1, '55', 2, 9)"));
    database().execute(QStringLiteral(
        "insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) values (2, '55', 1, 7)"));

    std::vector<int> numeros[2];
    std::exception_ptr falhas[2];
    std::latch largada(2);
    const auto estacao = [&](int indice) {
      try {
        // A connection belongs to the thread that opens it.
        app::Database conexao(QStringLiteral("estacao-%1").arg(indice));
        conexao.open(settings());
        largada.arrive_and_wait();
        for (std::size_t i = 0; i < kPorConexao; ++i) {
          if (!naTransacaoDoChamador) {
            numeros[indice].push_back(app::RetornaNumeroNFe(conexao, 1, QStringLiteral("55"), 1));
            continue;
          }
          app::Transaction transacao(conexao);
          const int numero = app::RetornaNumeroNFe(conexao, 1, QStringLiteral("55"), 1);
          if (i % 4 == 3) continue;  // given back
          transacao.commit();
          numeros[indice].push_back(numero);
        }
      } catch (...) {
        falhas[indice] = std::current_exception();
      }
    };
    std::thread primeira(estacao, 0);
    std::thread segunda(estacao, 1);
    primeira.join();
    segunda.join();
    for (const auto& falha : falhas)
      if (falha) std::rethrow_exception(falha);

    std::vector<int> todos = numeros[0];
    todos.insert(todos.end(), numeros[1].begin(), numeros[1].end());
    for (const auto& deUma : numeros)
      EXPECT_TRUE(std::is_sorted(deUma.begin(), deUma.end()));
    std::sort(todos.begin(), todos.end());
    std::vector<int> esperados(todos.size());
    for (std::size_t i = 0; i < esperados.size(); ++i)
      esperados[i] = static_cast<int>(i) + 1;
    EXPECT_EQ(todos, esperados);
    EXPECT_EQ(todos.size(), naTransacaoDoChamador ? 3 * kPorConexao / 2 : 2 * kPorConexao);
    EXPECT_EQ(scalar(QStringLiteral("select list(idempresa || '/' || modelo || '/' || ambiente || "
                                    "'=' || numero_doc, ' ') from (select * from nfe_numero order "
                                    "by idempresa, modelo, ambiente)")),
              QStringLiteral("1/55/1=%1 1/55/2=9 2/55/1=7").arg(todos.size()));
  }
}

}  // namespace
}  // namespace apptest
