/*
 * Runs a table of stored freight kinds and freight amounts through IndicadorFrete and CodigoSped
 * and checks the code that comes out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fiscalfiles/indicador_frete.h"

namespace {

TEST(IndicadorFrete, TakesTheStoredKindAndNeverSaysNoFreightWithFreightCharged) {
  const struct {
    const char* caso;
    // Empty when no kind is stored, which gives the same codes as 9 or an unknown number: 9
    // without freight, 0 with any, even 0.01.
    std::optional<std::int64_t> tipoFrete;
    double frete;
    const char* indicador;
  } casos[] = {
      {"by the sender, freight charged", 0, 25, "0"},
      {"by the sender, freight in the price", 0, 0, "0"},
      {"by the recipient", 1, 0, "1"},
      {"by a third party", 2, 12.5, "2"},
      {"own transport of the sender", 3, 0, "3"},
      {"own transport of the recipient", 4, 0, "4"},
      {"no kind, no freight", std::nullopt, 0, "9"},
      {"no kind, freight charged", std::nullopt, 25, "0"},
      {"no freight stored, freight charged", 9, 0.01, "0"},
      {"no freight stored, none charged", 9, 0, "9"},
      {"a kind of no code", 7, 0, "9"},
      {"a kind of no code, freight charged", -1, 10, "0"},
  };
  for (const auto& c : casos) {
    // Names the row in a failure, since all rows fail at one line.
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(fiscal::sped::CodigoSped(
                  fiscalfiles::IndicadorFrete(c.tipoFrete, fiscal::Money::fromDouble(c.frete))),
              c.indicador);
  }
}

}  // namespace
