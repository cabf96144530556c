// The business rules over the writer's golden notes read back into the model: the valid notes
// pass, and each altered note gives the authority's rejection codes in table order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/base/validation/access_key.h"
#include "fiscal/dfe/business_rules.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;

// Reads the file again on every call and returns the note by value, so a change made in one case
// can't leak into the next.
TNFe lerNota(const char* nome) {
  TNFe nfe;
  nfe.SetXMLString(testsupport::readFile(testsupport::testDataDir() / "nfe_writer" / nome));
  return nfe;
}

// The golden notes carry placeholder registrations and a few groups the authority refuses;
// these are put right so that the notes pass every rule.
TNFe notaValida(const char* nome) {
  TNFe nfe = lerNota(nome);
  nfe.Emit.IE = "110042490114";
  // The vehicle and trailers must start out empty on the interstate note: the 868 case later puts
  // a single plate back and expects that rejection alone.
  nfe.Transp.veicTransp = {};
  nfe.Transp.Reboque.Clear();
  // Model 65 is the consumer note. Only its freight mode is replaced; notes of the other model
  // keep the mode of the golden file.
  if (nfe.Ide.modelo == 65) nfe.Transp.modFrete = mfSemFrete;
  return nfe;
}

// The identifier the fields make, as the writer computes it.
void rechavear(TNFe& nfe) {
  // Call this after the last change to a field that goes into the key: state, emission date,
  // issuer, series, number, emission type, cNF or model. With a stale identifier the rules add
  // 502, as the "identifier of other fields" case shows. std::stoi relies on the emission type
  // being written as digits.
  nfe.infNFe.ID =
      "NFe" + GerarChaveAcesso(nfe.Ide.cUF, nfe.Ide.dEmi, nfe.Emit.CNPJCPF, nfe.Ide.serie,
                               nfe.Ide.nNF, std::stoi(TipoEmissaoToStr(nfe.Ide.tpEmis)),
                               nfe.Ide.cNF, nfe.Ide.modelo);
}

// What one validation gave: the returned verdict, the whole error text, and the three-character
// codes cut from that text, in order and with repeats kept.
struct Resultado {
  bool valida;
  std::string erros;
  std::vector<std::string> codigos;
};

// Validated five minutes after the note's emission, by its own state and environment.
Resultado validar(const TNFe& nfe, DateTime agora = {}, TpcnTipoEmissao forma = teNormal) {
  // A default DateTime, with day number 0, means that no clock was given. The literal 300.0 keeps
  // the division in floating point; 300 / 86400 in integers would be 0 and put the clock at the
  // emission itself.
  const FixedClock relogio(agora.dayNumber() != 0 ? agora : nfe.Ide.dEmi.plusDays(300.0 / 86400));
  TRegrasNegocioContexto contexto;
  contexto.UFCodigo = 35;
  contexto.Ambiente = taProducao;
  contexto.FormaEmissao = forma;
  // The context holds only a pointer, so the clock has to outlive the validation call; both are
  // locals of this function.
  contexto.Relogio = &relogio;
  Resultado r;
  r.valida = ValidarRegrasdeNegocios(nfe, contexto, r.erros);
  // The text is a heading and then one line per message, each ended by CRLF. In "...nota:
  // 1001\r\n559-Rejeição...\r\n" the first CRLF closes the heading and the three characters after
  // it are "559". The last CRLF has nothing behind it, so at + 2 equals the size and the loop
  // stops. An empty text has no CRLF and gives no codes.
  std::size_t at = r.erros.find("\r\n");
  while (at != std::string::npos && at + 2 < r.erros.size()) {
    r.codigos.push_back(r.erros.substr(at + 2, 3));
    at = r.erros.find("\r\n", at + 2);
  }
  return r;
}

// Base line for the altered notes: since the untouched notes give no code, every code seen after a
// change comes from that change. Success must also leave the error text empty.
TEST(BusinessRules, GoldenNotesPass) {
  for (const char* nome :
       {"normal_regime_400.xml", "simples_nacional_400.xml", "product_details_400.xml",
        "consumer_note_400.xml", "normal_regime_310.xml", "authorised_400.xml"}) {
    SCOPED_TRACE(nome);
    const Resultado r = validar(notaValida(nome));
    EXPECT_TRUE(r.valida);
    EXPECT_EQ(r.erros, "");
  }
}

// plusDays counts in days, so a second is a fraction of one.
constexpr double kSegundo = 1.0 / 86400;

// One row: the golden note to start from, the change made to it, and the exact codes expected. An
// empty code list means the altered note must still pass.
struct Caso {
  const char* name;
  const char* nota;
  std::function<void(TNFe&)> alterar;
  std::vector<std::string> codigos;
  // A negative value sets the clock before the emission, so that the note seems to come from the
  // future: -300 is still accepted, -301 gives 703.
  double agoraSegundos = 300;  // the clock, in seconds after the note's emission
  // False in the rows that test the identifier itself, where a new key would undo the mismatch.
  bool rechave = true;         // recompute the identifier from the altered fields
  // The emission form of the validating context, which is separate from the note's own tpEmis; the
  // rows for 571 and 713 set the two against each other.
  TpcnTipoEmissao forma = teNormal;
};

constexpr const char* kNFe = "normal_regime_400.xml";
constexpr const char* kNFCe = "consumer_note_400.xml";

TEST(BusinessRules, AlteredNotesGiveTheirRejections) {
  const Caso cases[] = {
      // Every note.
      {"layout 3.00", kNFe, [](TNFe& n) { n.infNFe.SetVersao(3.0); }, {"701", "768"}},
      {"identifier of other fields", kNFe, [](TNFe& n) { n.Ide.nNF = 1002; }, {"502"}, 300, false},
      {"identifier check digit",
       kNFe,
       [](TNFe& n) { n.infNFe.ID.back() = n.infNFe.ID.back() == '0' ? '1' : '0'; },
       {"253"},
       300,
       false},
      {"issuer in another state",
       kNFe,
       [](TNFe& n) { n.Emit.EnderEmit.cMun = 3304557; },
       {"226", "273"}},
      {"exactly five minutes ahead", kNFe, [](TNFe&) {}, {}, -300},
      {"five minutes and one second ahead", kNFe, [](TNFe&) {}, {"703"}, -301},
      {"emitted 31 days ago", kNFe, [](TNFe&) {}, {"228", "505"}, 31 * 86400.0},
      {"municipality check digit", kNFe, [](TNFe& n) { n.Ide.cMunFG = 3550309; }, {"270"}},
      {"SVC type without contingency", kNFe, [](TNFe& n) { n.Ide.tpEmis = teSVCAN; }, {"570"}},
      {"SCAN contingency with normal type", kNFe, [](TNFe&) {}, {"571"}, 300, true, teSCAN},
      {"SVC contingency with normal type", kNFe, [](TNFe&) {}, {"713"}, 300, true, teSVCRS},
      {"homologation note", kNFe, [](TNFe& n) { n.Ide.tpAmb = taHomologacao; }, {"252"}},
      {"series of the SCAN range", kNFe, [](TNFe& n) { n.Ide.serie = 900; }, {"503", "266"}},
      {"avulsa series 895",
       kNFe,
       [](TNFe& n) {
         // Series 895 is accepted with this issuing process, while series 100 in the next row
         // gives 451.
         n.Ide.procEmi = peAvulsaFisco;
         n.Ide.serie = 895;
       },
       {}},
      {"avulsa series 100",
       kNFe,
       [](TNFe& n) {
         n.Ide.procEmi = peAvulsaFisco;
         n.Ide.serie = 100;
       },
       {"451"}},
      {"avulsa in contingency",
       kNFe,
       [](TNFe& n) {
         // xJust and dhCont stay unset here, unlike in the contingency row further down that fills
         // both in and gets neither of these codes.
         n.Ide.procEmi = peAvulsaContribuinte;
         n.Ide.serie = 890;
         n.Ide.tpEmis = teContingencia;
       },
       {"370", "557"}},
      {"justification on a normal note",
       kNFe,
       [](TNFe& n) { n.Ide.xJust = "Sem conexao com a SEFAZ"; },
       {"556"}},
      {"contingency entered 31 days ago",
       kNFe,
       [](TNFe& n) {
         n.Ide.tpEmis = teContingencia;
         n.Ide.xJust = "Sem conexao com a SEFAZ";
         // The clock stands 300 seconds after the emission, so the contingency began 31 days and
         // five minutes ago. The justification is filled in to leave the age as the only ground
         // for rejection.
         n.Ide.dhCont = n.Ide.dEmi.plusDays(-31);
       },
       {"559"}},
      {"issuer CNPJ", kNFe, [](TNFe& n) { n.Emit.CNPJCPF = "11222333000182"; }, {"253", "207"}},
      {"issuer without IE", kNFe, [](TNFe& n) { n.Emit.IE = ""; }, {"229", "209"}},
      {"recipient CNPJ", kNFe, [](TNFe& n) { n.Dest.CNPJCPF = "11222333000182"; }, {"208"}},
      {"pickup abroad",
       kNFe,
       [](TNFe& n) {
         // State, name and code have to agree on a foreign place. The next row keeps "EX" but
         // gives the code of a Brazilian municipality, which is 513.
         n.Retirada.UF = "EX";
         n.Retirada.xMun = "EXTERIOR";
         n.Retirada.cMun = 9999999;
       },
       {}},
      {"pickup abroad with a municipality",
       kNFe,
       [](TNFe& n) {
         n.Retirada.UF = "EX";
         n.Retirada.cMun = 3550308;
       },
       {"513"}},
      {"pickup municipality check digit",
       kNFe,
       [](TNFe& n) {
         n.Retirada.UF = "SP";
         n.Retirada.xMun = "SAO PAULO";
         // The valid code 3550308 with its last digit changed. State and name still fit, so just
         // the check digit fails.
         n.Retirada.cMun = 3550309;
       },
       {"276"}},
      {"delivery municipality of another state",
       kNFe,
       [](TNFe& n) {
         n.Entrega.UF = "RJ";
         n.Entrega.xMun = "SAO PAULO";
         // A code with a correct check digit, but its first two digits, 35, are those of SP and
         // not of RJ.
         n.Entrega.cMun = 3550308;
       },
       {"279"}},
      {"carrier CNPJ and CPF",
       kNFe,
       [](TNFe& n) { n.Transp.Transporta.CNPJCPF = "111.444.777-36"; },
       {"543"}},
      {"carrier IE without state",
       kNFe,
       [](TNFe& n) {
         // The registration is the one that passes for the issuer. Without a state it can't be
         // checked, so the missing state and the invalid registration are both reported. Code 559
         // is also expected for an old contingency, so a code alone doesn't tell which rule spoke.
         n.Transp.Transporta.IE = "110042490114";
         n.Transp.Transporta.UF = "";
       },
       {"559", "544"}},
      // NF-e only.
      {"exit before emission",
       kNFe,
       [](TNFe& n) { n.Ide.dSaiEnt = n.Ide.dEmi.plusDays(-1); },
       {"506"}},
      {"consumer DANFE format", kNFe, [](TNFe& n) { n.Ide.tpImp = tiNFCe; }, {"710"}},
      {"complementary with two references",
       kNFe,
       [](TNFe& n) {
         n.Ide.finNFe = fnComplementar;
         n.Ide.NFref.New().refNFe = n.Ide.NFref.Items(0).refNFe;
       },
       {"255"}},
      {"devolution without reference and with payments",
       kNFe,
       [](TNFe& n) {
         // 871 is expected twice: the comparison keeps repeated codes.
         n.Ide.finNFe = fnDevolucao;
         n.Ide.NFref.Clear();
       },
       {"321", "871", "871"}},
      {"home delivery indicator",
       kNFe,
       [](TNFe& n) { n.Ide.indPres = pcEntregaDomicilio; },
       {"794"}},
      {"recipient CPF", kNFe, [](TNFe& n) { n.Dest.CNPJCPF = "11144477736"; }, {"237"}},
      {"recipient without name or street",
       kNFe,
       [](TNFe& n) {
         // A name of one blank counts as missing, just like the empty street.
         n.Dest.xNome = " ";
         n.Dest.EnderDest.xLgr = "";
       },
       {"724", "726"}},
      {"recipient abroad with a municipality",
       kNFe,
       [](TNFe& n) {
         // Destination, state and taxpayer indicator change together so that the Brazilian
         // municipality left in the address is the only thing wrong. Changing idDest alone gives
         // 727 and 790 instead, as the next row shows.
         n.Ide.idDest = doExterior;
         n.Dest.EnderDest.UF = "EX";
         n.Dest.indIEDest = inNaoContribuinte;
       },
       {"509"}},
      {"export to a taxpayer in the country",
       kNFe,
       [](TNFe& n) { n.Ide.idDest = doExterior; },
       {"727", "790"}},
      {"interstate to the issuer's state",
       kNFe,
       [](TNFe& n) { n.Dest.EnderDest.UF = "SP"; },
       {"772"}},
      {"layout 4.00 without payments", kNFe, [](TNFe& n) { n.pag.Clear(); }, {"769"}},
      {"interstate with a vehicle",
       kNFe,
       [](TNFe& n) { n.Transp.veicTransp.placa = "ABC1D23"; },
       {"868"}},
      {"discount above the invoice",
       kNFe,
       [](TNFe& n) { n.Cobr.Fat.vDesc = n.Cobr.Fat.vOrig + valor("1"); },
       {"895", "896"}},
      {"two instalments on the same day",
       kNFe,
       [](TNFe& n) {
         TDupCollectionItem& primeira = n.Cobr.Dup.Items(0);
         // The first instalment gives up 10 and the second takes 10, so the sum stays as it was
         // and only the dates are under test. Equal due dates are accepted. Reading primeira after
         // New() relies on the collection keeping its items in place.
         primeira.vDup = primeira.vDup - valor("10");
         TDupCollectionItem& segunda = n.Cobr.Dup.New();
         segunda.nDup = "002";
         segunda.dVenc = primeira.dVenc;
         segunda.vDup = valor("10");
       },
       {}},
      {"second instalment due before the first",
       kNFe,
       [](TNFe& n) {
         TDupCollectionItem& primeira = n.Cobr.Dup.Items(0);
         primeira.vDup = primeira.vDup - valor("10");
         TDupCollectionItem& segunda = n.Cobr.Dup.New();
         // One day before the first instalment; nDup is also left empty here, unlike in the row
         // above.
         segunda.dVenc = primeira.dVenc.plusDays(-1);
         segunda.vDup = valor("10");
       },
       {"857", "867"}},
      {"download authorisations",
       kNFe,
       [](TNFe& n) {
         // The first two end in wrong check digits (35 and 81 would be right) and give one code
         // each, 325 for the CPF and 323 for the CNPJ. The third is valid and adds none.
         n.autXML.New().CNPJCPF = "11144477736";
         n.autXML.New().CNPJCPF = "11222333000182";
         n.autXML.New().CNPJCPF = "11222333000181";
       },
       {"325", "323"}},
      // Items and totals.
      {"short NCM", kNFe, [](TNFe& n) { n.Det.Items(0).Prod.NCM = "1234"; }, {"777"}},
      {"GTIN check digit",
       kNFe,
       [](TNFe& n) { n.Det.Items(0).Prod.cEAN = "7891000315508"; },
       {"611", "882"}},
      {"ICMS different from base times rate",
       kNFe,
       [](TNFe& n) { n.Det.Items(0).Imposto.ICMS.pICMS = valor("17"); },
       {"528"}},
      {"item outside the total",
       kNFe,
       [](TNFe& n) { n.Det.Items(0).Prod.IndTot = itNaoSomaTotalNFe; },
       {"531", "532", "564", "538", "602", "603", "610"}},
      {"total of the note",
       kNFe,
       [](TNFe& n) { n.Total.ICMSTot.vNF = n.Total.ICMSTot.vNF + valor("0.01"); },
       {"610"}},
      {"overpaid without change",
       kNFe,
       [](TNFe& n) { n.pag.Items(0).vPag = n.pag.Items(0).vPag + valor("5"); },
       {"866"}},
      {"overpaid with the wrong change",
       kNFe,
       [](TNFe& n) {
         n.pag.Items(0).vPag = n.pag.Items(0).vPag + valor("5");
         // 5 too much was paid and 4 is given back, so the change is off by 1: 869. With no change
         // at all the row above gets 866.
         n.pag.vTroco = valor("4");
       },
       {"869"}},
      // NFC-e.
      {"consumer note six minutes old", kNFCe, [](TNFe&) {}, {"704"}, 360},
      {"consumer note six minutes old in contingency",
       kNFCe,
       [](TNFe& n) {
         // The same age of 360 seconds that gives 704 in normal emission is accepted in
         // contingency.
         n.Ide.tpEmis = teContingencia;
         n.Ide.xJust = "Sem conexao com a SEFAZ";
         n.Ide.dhCont = n.Ide.dEmi;
       },
       {},
       360},
      {"consumer note as an entry with exit date",
       kNFCe,
       [](TNFe& n) {
         n.Ide.tpNF = tnEntrada;
         n.Ide.dSaiEnt = n.Ide.dEmi;
       },
       {"705", "706"}},
      {"consumer note with billing", kNFCe, [](TNFe& n) { n.Cobr.Fat.nFat = "1"; }, {"760"}},
      {"consumer note item",
       kNFCe,
       [](TNFe& n) {
         n.Det.Items(0).Prod.CFOP = "5949";
         n.Det.Items(0).Imposto.ICMS.CST = cst51;
       },
       {"725", "740"}},
      {"consumer note underpaid without payment kind",
       kNFCe,
       [](TNFe& n) {
         n.pag.Items(0).tPag = fpSemPagamento;
         // Paying 1 less than before gives 865, next to 899 for the payment kind.
         n.pag.Items(0).vPag = n.pag.Items(0).vPag - valor("1");
       },
       {"899", "865"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = notaValida(c.nota);
    // The order matters: change the note, then compute the key from the changed fields, then take
    // the clock from the emission date as it stands after the change.
    c.alterar(nfe);
    if (c.rechave) rechavear(nfe);
    const Resultado r = validar(nfe, nfe.Ide.dEmi.plusDays(c.agoraSegundos * kSegundo), c.forma);
    // Compares the whole list, so a missing, extra, repeated or misplaced code fails the row.
    EXPECT_EQ(r.codigos, c.codigos) << r.erros;
    EXPECT_EQ(r.valida, c.codigos.empty());
  }
}

// Pins the full text, heading and line ends included. The NCM is altered first but reported last,
// since the order is that of the rules, and an item's message ends with its item number. No new
// key is needed because none of these fields goes into it.
TEST(BusinessRules, MessagesUnderTheNoteNumber) {
  TNFe nfe = notaValida(kNFe);
  nfe.Det.Items(0).Prod.NCM = "1234";
  nfe.Transp.Transporta.IE = "110042490114";
  nfe.Transp.Transporta.UF = "";
  const Resultado r = validar(nfe);
  EXPECT_EQ(r.erros,
            "Erro(s) nas Regras de negócios da nota: 1001\r\n"
            "559-Rejeição: UF do Transportador não informada\r\n"
            "544-Rejeição: IE do Transportador inválida\r\n"
            "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 1]\r\n");
}

}  // namespace
}  // namespace fiscal
