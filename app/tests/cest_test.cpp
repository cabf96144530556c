// Which ICMS groups of a note ask for their product's CEST, as the note's writer writes them.

#include "app/routines/cest.h"

#include <gtest/gtest.h>

#include <functional>

namespace apptest {
namespace {

using namespace fiscal;

// Each row fills a TICMS through grupo, and the answer of icmsPedeCest under the row's regime must
// equal pede. Rows that differ in one field isolate what decides: CST 90 asks with a base or a
// value of the substitution and does not ask without them.
TEST(Cest, TheGroupsOfSubstitutionAskForIt) {
  // Non-zero, so it differs from an amount left unset. The lambdas hold it by reference, which is
  // valid because they run before the test returns.
  const Money st = Money::fromInteger(7);
  const struct {
    const char* name;
    TpcnCRT crt;
    std::function<void(TICMS&)> grupo;
    bool pede;
  } cases[] = {
      {"CST 10", crtRegimeNormal, [](TICMS& i) { i.CST = cst10; }, true},
      {"CST 30", crtRegimeNormal, [](TICMS& i) { i.CST = cst30; }, true},
      {"CST 60", crtRegimeNormal, [](TICMS& i) { i.CST = cst60; }, true},
      {"CST 70 over the sub-limit", crtSimplesExcessoReceita, [](TICMS& i) { i.CST = cst70; },
       true},
      {"CST 90 with the base of the substitution", crtRegimeNormal,
       [&](TICMS& i) {
         i.CST = cst90;
         // The value stays unset here and the base stays unset in the next row, so either amount
         // alone must be enough.
         i.vBCST = st;
       },
       true},
      {"CST 90 with its value", crtRegimeNormal,
       [&](TICMS& i) {
         i.CST = cst90;
         i.vICMSST = st;
       },
       true},
      {"CST 90 without it", crtRegimeNormal, [](TICMS& i) { i.CST = cst90; }, false},
      {"CST 00", crtRegimeNormal, [](TICMS& i) { i.CST = cst00; }, false},
      {"CST 40", crtRegimeNormal, [](TICMS& i) { i.CST = cst40; }, false},
      {"CST 10 sharing between states by its state", crtRegimeNormal,
       [](TICMS& i) {
         i.CST = cst10;
         // The state alone turns the answer of CST 10 from true to false; the next case does it
         // with pBCOp alone.
         i.UFST = "RJ";
       },
       false},
      {"CST 10 sharing between states by its base", crtRegimeNormal,
       [](TICMS& i) {
         i.CST = cst10;
         i.pBCOp = Money::fromInteger(60);
       },
       false},
      {"the sharing group 90", crtRegimeNormal, [](TICMS& i) { i.CST = cstPart90; }, false},
      {"CSOSN 201", crtSimplesNacional, [](TICMS& i) { i.CSOSN = csosn201; }, true},
      {"CSOSN 202", crtSimplesNacional, [](TICMS& i) { i.CSOSN = csosn202; }, true},
      {"CSOSN 203", crtSimplesNacional, [](TICMS& i) { i.CSOSN = csosn203; }, true},
      {"CSOSN 500", crtSimplesNacional, [](TICMS& i) { i.CSOSN = csosn500; }, true},
      {"CSOSN 900 with the substitution", crtSimplesNacional,
       [&](TICMS& i) {
         i.CSOSN = csosn900;
         i.vICMSST = st;
       },
       true},
      {"CSOSN 900 without it", crtSimplesNacional, [](TICMS& i) { i.CSOSN = csosn900; }, false},
      {"CSOSN 102", crtSimplesNacional, [](TICMS& i) { i.CSOSN = csosn102; }, false},
      // The Simples Nacional writes the CSOSN, whatever CST the group holds...
      {"CST 10 under the Simples Nacional", crtSimplesNacional,
       [](TICMS& i) {
         // Read by its CST this group would ask, as the first row does; false shows that CSOSN 102
         // decided.
         i.CST = cst10;
         i.CSOSN = csosn102;
       },
       false},
      // ...but for a fuel retained before, written by its situation 61.
      {"a fuel of situation 61", crtSimplesNacional,
       [](TICMS& i) {
         i.CST = cst61;
         // CSOSN 500 alone asks under this regime, so false can come only from CST 61 taking
         // precedence.
         i.CSOSN = csosn500;
       },
       false},
      // The normal regime writes the CST, whatever CSOSN the group holds.
      {"CSOSN 500 under the normal regime", crtRegimeNormal,
       [](TICMS& i) {
         i.CST = cst00;
         i.CSOSN = csosn500;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new group for each row, so that a field such as UFST does not carry over into the next
    // case.
    TICMS icms;
    c.grupo(icms);
    EXPECT_EQ(app::icmsPedeCest(c.crt, icms), c.pede);
  }
}

}  // namespace
}  // namespace apptest
