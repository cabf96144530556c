/*
 * Checks a validator of Brazilian document numbers and texts by the exact message it leaves
 * behind, kind by kind. The table tests go through a helper that builds a new validator,
 * configures it, calls Validar and copies the results out, so no row leans on an earlier one. The
 * other tests keep one validator alive to look at its state: the verdict that a new document
 * discards, the event, the exceptions and the formatting. After Validar an empty message stands
 * for a valid document.
 */
#include "fiscal/base/validation/fiscal_validador.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {
namespace {

using enum TFiscalValTipoDocto;
using ::testing::ThrowsMessage;

struct Outcome {
  bool valid;
  std::string message;
  std::string docto;
  std::string digits;
};

struct Options {
  bool ajustarTamanho = false;
  bool exibeDigitoCorreto = false;
  bool permiteVazio = false;
};

// Runs one document through a new validator. The setters come before Validar, which works on what
// they stored, and the getters after it, since message and digits are its results. Exceptions stay
// at their initial setting, which is not to raise, so a refused document comes back as a message.
Outcome validate(TFiscalValTipoDocto kind, const std::string& document,
                 const std::string& complement = {}, Options options = {}) {
  TFiscalValidador validador;
  validador.setTipoDocto(kind);
  validador.setDocumento(document);
  validador.setComplemento(complement);
  validador.setAjustarTamanho(options.ajustarTamanho);
  validador.setExibeDigitoCorreto(options.exibeDigitoCorreto);
  validador.setPermiteVazio(options.permiteVazio);
  const bool valid = validador.Validar();
  return {valid, validador.MsgErro(), validador.DoctoValidado(), validador.DigitoCalculado()};
}

struct Case {
  const char* name;
  const char* document;
  const char* message;  // empty when valid
  Options options = {};
};

// Checks the message of each row and the verdict implied by it: a refusal without a text fails,
// and so does a text on an accepted document. A failed row does not stop the rows after it.
void expectMessages(TFiscalValTipoDocto kind, const std::vector<Case>& cases,
                    const std::string& complement = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = validate(kind, c.document, complement, c.options);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.valid, std::string(c.message).empty());
  }
}

constexpr Options kAdjust{.ajustarTamanho = true};
constexpr Options kShowDigit{.exibeDigitoCorreto = true};
constexpr Options kEmptyAllowed{.permiteVazio = true};

// The digits of 111444777 come from two sums modulo 11. Weights 10 to 2 give 162, remainder 8, and
// 11 - 8 = 3; weights 11 to 2, with the 3 included, give 204, remainder 6, and 11 - 6 = 5. Eleven
// ones pass this arithmetic (54 and 65 both leave 10, so both digits are 1), which is why repeated
// digits need a refusal of their own, with its own text.
TEST(FiscalValidador, Cpf) {
  expectMessages(docCPF,
                 {
                     {"valid digits", "11144477735", ""},
                     {"valid punctuated", "111.444.777-35", ""},
                     {"valid, second example", "529.982.247-25", ""},
                     {"wrong first digit", "111.444.777-45", "CPF inválido."},
                     {"wrong second digit", "111.444.777-36", "CPF inválido."},
                     {"wrong digit shows both computed digits", "111.444.777-45",
                      "CPF inválido... Dígito calculado: 35", kShowDigit},
                     {"repeated digits", "111.111.111-11", "CPF inválido !"},
                     {"all zeros", "00000000000", "CPF inválido !"},
                     {"ten digits", "1144477735", "CPF deve ter 11 dígitos. (Apenas números)"},
                     {"twelve digits", "111444777350", "CPF deve ter 11 dígitos. (Apenas números)"},
                     {"a letter", "1114447773A", "CPF deve ter 11 dígitos. (Apenas números)"},
                     {"empty", "", "CPF não pode ser vazio."},
                     {"only ignored characters", "..-", "CPF não pode ser vazio."},
                     {"empty allowed", "", "", kEmptyAllowed},
                 });
}

// Adjusting puts zeros on the left up to eleven digits. For 012345678 the sums are 156, remainder
// 2, digit 9, and 210, remainder 1, where 11 - 1 = 10 is written as 0.
TEST(FiscalValidador, CpfAdjustFillsShortNumbersAndNeverCutsLongOnes) {
  // 012.345.678-90 is a valid CPF; typed without its leading zero.
  Outcome outcome = validate(docCPF, "1234567890", {}, kAdjust);
  EXPECT_TRUE(outcome.valid) << outcome.message;
  EXPECT_EQ(outcome.docto, "01234567890");
  EXPECT_EQ(outcome.digits, "90");

  outcome = validate(docCPF, "1234567890", {});
  EXPECT_EQ(outcome.message, "CPF deve ter 11 dígitos. (Apenas números)");

  // A valid CPF followed by a stray digit must not validate on its first eleven digits.
  outcome = validate(docCPF, "111444777359", {}, kAdjust);
  // The first eleven digits, 11144477735, are a valid CPF by themselves, so cutting the text to
  // size would accept a mistyped number.
  EXPECT_FALSE(outcome.valid);
  EXPECT_EQ(outcome.message, "CPF deve ter 11 dígitos. (Apenas números)");
  EXPECT_EQ(outcome.docto, "111444777359");
}

TEST(FiscalValidador, Cnpj) {
  expectMessages(
      docCNPJ,
      {
          {"valid digits", "11222333000181", ""},
          {"valid punctuated", "11.222.333/0001-81", ""},
          {"wrong first digit", "11.222.333/0001-91", "CNPJ inválido."},
          {"wrong second digit", "11.222.333/0001-82", "CNPJ inválido."},
          {"wrong digit shows both computed digits", "11.222.333/0001-82",
           "CNPJ inválido... Digito calculado: 81", kShowDigit},
          {"all zeros", "00.000.000/0000-00", "CNPJ inválido."},
          {"all zeros shows no digits", "00000000000000", "CNPJ inválido.", kShowDigit},
          {"thirteen digits", "1122233300018", "CNPJ deve ter 14 dígitos. (Apenas números)"},
          {"fifteen digits", "112223330001811", "CNPJ deve ter 14 dígitos. (Apenas números)"},
          {"fifteen digits adjusted", "112223330001811",
           "CNPJ deve ter 14 dígitos. (Apenas números)", kAdjust},
          {"a letter", "11222333000A81", "CNPJ deve ter 14 dígitos. (Apenas números)"},
          {"empty", "", "CNPJ não pode ser vazio."},
          {"empty allowed", "", "", kEmptyAllowed},
      });
  // 01.222.333/0001-28 typed without its leading zero.
  const Outcome adjusted = validate(docCNPJ, "1222333000128", {}, kAdjust);
  EXPECT_EQ(adjusted.docto, "01222333000128");
  EXPECT_TRUE(adjusted.valid) << adjusted.message;
}

// Follows one validator through its states. A different document clears the digits and leaves a
// reminder as the message until Validar runs, while setting the same text again keeps the verdict.
// MsgErro is therefore a verdict only if Validar ran after the last change of document.
TEST(FiscalValidador, DocumentChangeResetsTheVerdict) {
  TFiscalValidador validador;
  EXPECT_EQ(validador.MsgErro(), "");
  EXPECT_EQ(validador.IgnorarChar(), "./-");
  EXPECT_EQ(validador.TipoDocto(), docCPF);

  validador.setDocumento("111.444.777-35");
  EXPECT_EQ(validador.MsgErro(), "Função Validar não foi chamada");
  EXPECT_EQ(validador.DoctoValidado(), "11144477735");
  EXPECT_TRUE(validador.Validar());
  EXPECT_EQ(validador.MsgErro(), "");
  EXPECT_EQ(validador.DigitoCalculado(), "35");

  validador.setDocumento("111.444.777-35");  // the same text: nothing changes
  EXPECT_EQ(validador.MsgErro(), "");
  EXPECT_EQ(validador.DigitoCalculado(), "35");

  // Cleaning trims the ends and turns letters to upper case, but the inner blank stays because it
  // is not among the ignored characters. The old 35 has to vanish, or it would be read as
  // belonging to this text.
  validador.setDocumento(" abc 1 ");
  EXPECT_EQ(validador.MsgErro(), "Função Validar não foi chamada");
  EXPECT_EQ(validador.DigitoCalculado(), "");
  EXPECT_EQ(validador.DoctoValidado(), "ABC 1");
}

TEST(FiscalValidador, ReportsThroughTheEventAndRaisesOnlyWhenAsked) {
  TFiscalValidador validador;
  std::vector<std::string> reported;
  validador.setOnMsgErro([&reported](const std::string& message) { reported.push_back(message); });
  validador.setDocumento("111.444.777-36");
  EXPECT_FALSE(validador.Validar());
  EXPECT_EQ(reported, std::vector<std::string>{"CPF inválido."});

  validador.setRaiseExcept(true);
  // Validating again without a new document repeats the whole check. The count of 2 afterwards
  // shows that the event is called even when the refusal ends in an exception.
  EXPECT_THAT([&validador] { validador.Validar(); },
              ThrowsMessage<EFiscalDFeException>("CPF inválido."));
  EXPECT_EQ(reported.size(), 2U);

  validador.setDocumento("111.444.777-35");
  EXPECT_TRUE(validador.Validar());
  EXPECT_EQ(reported.size(), 2U);

  // A value that names no kind raises even with raising switched off. The document set above is
  // valid as a CPF, which leaves the kind as the only cause.
  validador.setTipoDocto(static_cast<TFiscalValTipoDocto>(14));
  validador.setRaiseExcept(false);
  EXPECT_THAT([&validador] { validador.Validar(); },
              ThrowsMessage<EFiscalDFeException>("Tipo de documento informado inválido!"));
}

TEST(FiscalValidador, EmptyMessagesNameTheKind) {
  const struct {
    TFiscalValTipoDocto kind;
    const char* message;
  } cases[] = {
      {docCPF, "CPF não pode ser vazio."},
      {docCNPJ, "CNPJ não pode ser vazio."},
      {docUF, "UF não pode ser vazio."},
      {docInscEst, "Inscrição Estadual não pode ser vazio."},
      {docNumCheque, "Número de Cheque não pode ser vazio."},
      {docPIS, "PIS não pode ser vazio."},
      {docCEP, "CEP não pode ser vazio."},
      {docCartaoCredito, "Número de Cartão não pode ser vazio."},
      {docSuframa, "SUFRAMA não pode ser vazio."},
      {docGTIN, "GTIN não pode ser vazio."},
      {docRenavam, "Renavam não pode ser vazio."},
      {docEmail, "E-Mail não pode ser vazio."},
      {docCNH, "Carteira Nacional de Habilitação não pode ser vazio."},
      {docPrefixoGTIN, "Prefixo do Código GTIN não pode ser vazio."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A single blank counts as empty for each kind in the table, including the e-mail, whose own
    // rule calls an address with a blank in front invalid.
    EXPECT_EQ(validate(c.kind, " ").message, c.message);
    EXPECT_TRUE(validate(c.kind, "", {}, kEmptyAllowed).valid);
  }
}

// The check digit brings the weighted sum up to a multiple of ten, with weights 3 and 1
// alternating from the right, so the four lengths share one rule. For 7891000315507 the sum is 73,
// digit 7; an indicator 1 in front adds 3, sum 76, digit 4.
TEST(FiscalValidador, Gtin) {
  expectMessages(docGTIN,
                 {
                     {"GTIN-8", "12345670", ""},
                     {"GTIN-12", "036000291452", ""},
                     // 789 + nine zeros: 7x1 + 8x3 + 9x1 = 40 -> digit 0
                     {"GTIN-13, 789 and zeros", "7890000000000", ""},
                     {"GTIN-13", "7891000315507", ""},
                     {"GTIN-14", "17891000315504", ""},
                     {"wrong digit", "7890000000007", "Código GTIN inválido."},
                     {"wrong digit shows it", "7890000000007",
                      "Código GTIN inválido. Dígito calculado: 0", kShowDigit},
                     {"wrong GTIN-8 digit", "12345678", "Código GTIN inválido."},
                     {"eleven digits", "78900000000",
                      "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
                     {"fifteen digits", "789000000000000",
                      "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
                     {"a letter", "789000000000A",
                      "Código GTIN inválido, o código GTIN deve conter somente números."},
                 });
  EXPECT_EQ(validate(docGTIN, "17891000315504").digits, "4");
}

// The prefix is judged once the GTIN check has passed. Longer numbers are filled to 14 and the
// first position is skipped, so 036000291452 becomes 00036000291452 with prefix 003. A GTIN-8 has
// to be read from its own first digits: filled the same way, 12345670 would yield 000, which is
// refused.
TEST(FiscalValidador, GtinPrefix) {
  expectMessages(docPrefixoGTIN,
                 {
                     {"GS1 Brasil", "7891000315507", ""},
                     {"GS1 Brasil, 789 and zeros", "7890000000000", ""},
                     // 140 + nine zeros: 1x1 + 4x3 = 13 -> 7
                     {"unassigned prefix 140", "1400000000007",
                      "Prefixo \"140\" do GTIN \"1400000000007\" informado inválido"},
                     // 952 + zeros: 9 + 15 + 2 = 26 -> 4
                     {"unassigned prefix 952", "9520000000004",
                      "Prefixo \"952\" do GTIN \"9520000000004\" informado inválido"},
                     {"GTIN-14 skips the indicator", "17891000315504", ""},
                     // GTIN-8 judged by its first three digits: 140 + 0000 -> 1x3 + 4x1 = 7 -> 3
                     {"GTIN-8 with an unassigned prefix", "14000003",
                      "Prefixo \"140\" do GTIN \"14000003\" informado inválido"},
                     {"GTIN-8 prefix 123", "12345670", ""},
                     // GTIN-12 0 36000 29145 2: filled to 14 the prefix is 003
                     {"GTIN-12", "036000291452", ""},
                     // 0001234 + 5: prefix 000 -> refused
                     {"prefix zero", "000123456784", "Prefixo do código GTIN inválido!"},
                     {"the GTIN rule comes first", "7890000000007", "Código GTIN inválido."},
                 });
  // Punctuated input is cleaned first, so it never raises; the message quotes the caller's text.
  expectMessages(docPrefixoGTIN,
                 {
                     {"punctuated valid", "789.1000.31550-7", ""},
                     {"punctuated unassigned", "140.0000.00000-7",
                      "Prefixo \"140\" do GTIN \"140.0000.00000-7\" informado inválido"},
                 });
}

// A UF has to match one entry of the list as a whole. S and AC,AL would slip through a plain
// search inside a joined list, which finds fragments and pairs as readily as entries.
TEST(FiscalValidador, UfList) {
  expectMessages(docUF, {
                            {"a state", "SP", ""},
                            {"cleaned to upper case", "sp", ""},
                            {"the foreign marker", "EX", ""},
                            {"unknown", "XX", "UF inválido: XX"},
                            {"one letter", "S", "UF inválido: S"},
                            // Two abbreviations joined by the list's separator are not a UF.
                            {"two UFs with a comma", "AC,AL", "UF inválido: AC,AL"},
                        });
  // IsValidUF compares the text as given: to is refused here, while sp passes above because the
  // validator has already turned it to upper case.
  EXPECT_TRUE(IsValidUF("TO"));
  EXPECT_FALSE(IsValidUF("to"));
  EXPECT_FALSE(IsValidUF(""));
}

// The complement carries the state. Empty, it lets the number match the range of any state;
// filled, it must itself be a valid UF in upper case, because it is trimmed but not converted as
// the document is. Adjusting turns 1310100 into 01310100, inside the SP range, and leaves nine
// digits refused.
TEST(FiscalValidador, Cep) {
  const struct {
    const char* name;
    const char* cep;
    const char* uf;
    std::string message;
    Options options = {};
  } cases[] = {
      {"SP", "01310-100", "SP", ""},
      {"any UF", "01310-100", "", ""},
      {"another state", "01310-100", "RJ", "CEP inválido para RJ !"},
      {"lower-case UF", "01310-100", "sp", "UF inválido: sp"},
      {"unknown UF", "01310-100", "XX", "UF inválido: XX"},
      {"AM second range", "69400000", "AM", ""},
      {"DF second range", "73000000", "DF", ""},
      {"RO after MT in the table", "76800000", "RO", ""},
      {"below the first range", "00999999", "", "CEP inválido !"},
      {"seven digits", "1310100", "SP", "CEP deve ter 8 dígitos. (Apenas números)"},
      {"seven digits adjusted", "1310100", "SP", "", kAdjust},
      {"nine digits adjusted", "013101001", "SP", "CEP deve ter 8 dígitos. (Apenas números)",
       kAdjust},
      {"a letter", "0131010A", "SP", "CEP deve ter 8 dígitos. (Apenas números)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(docCEP, c.cep, c.uf, c.options).message, c.message);
  }
  // Built by hand since the helper does not return the complement. The blanks around SP must be
  // gone before the UF is looked up.
  TFiscalValidador validador;
  validador.setTipoDocto(docCEP);
  validador.setDocumento("01310100");
  validador.setComplemento(" SP ");
  EXPECT_TRUE(validador.Validar());
  EXPECT_EQ(validador.Complemento(), "SP");
}

// Five kinds with a single check digit each. Length is a rule of the kind: PIS and RENAVAM want
// eleven digits, SUFRAMA at least nine, and the accepted cards have 11, 15 and 16. Blanks inside a
// card number are refused, whereas the punctuation of a PIS is dropped.
TEST(FiscalValidador, PisRenavamSuframaChequeAndCard) {
  const struct {
    const char* name;
    TFiscalValTipoDocto kind;
    const char* document;
    std::string message;
    Options options = {};
  } cases[] = {
      // PIS weights 3,2,9..2: 1*3+2*2+0*9+5*8+6*7+4*6+3*5+2*4+5*3+4*2 = 159, r 5, 11-5 = 6.
      {"PIS", docPIS, "120.56432.54-6", ""},
      // 231 = 21 * 11: 11 - 0 is above 9 -> 0.
      {"PIS remainder 0", docPIS, "12345678900", ""},
      {"PIS wrong digit", docPIS, "12056432547", "PIS inválido... Dígito calculado: 6", kShowDigit},
      {"PIS ten digits", docPIS, "1205643254", "PIS deve ter 11 dígitos. (Apenas números)"},
      // 0120.. adjusted: 0*3+1*2+2*9+0*8+5*7+6*6+4*5+3*4+2*3+5*2 = 139, r 7, 11-7 = 4.
      {"PIS adjusted", docPIS, "1205643254", "", kAdjust},
      // RENAVAM 0063988496-2: 0*3+0*2+6*9+3*8+9*7+8*6+8*5+4*4+9*3+6*2 = 284, 2840 mod 11 = 2.
      {"RENAVAM", docRenavam, "00639884962", ""},
      // 6*2 = 12, 120 mod 11 = 10 -> 0.
      {"RENAVAM 10 becomes 0", docRenavam, "00000000060", ""},
      {"RENAVAM wrong digit", docRenavam, "00639884963", "RENAVAM inválido... Dígito calculado: 2",
       kShowDigit},
      {"RENAVAM nine digits", docRenavam, "639884962",
       "RENAVAM deve ter 11 dígitos. (Apenas números)"},
      {"RENAVAM nine digits adjusted", docRenavam, "639884962", "", kAdjust},
      // SUFRAMA 10101010-9: 1*9+1*7+1*5+1*3 = 24, r 2, 11-2 = 9.
      {"SUFRAMA", docSuframa, "101010109", ""},
      {"SUFRAMA tenth digit not tested", docSuframa, "1010101095", ""},
      {"SUFRAMA wrong digit", docSuframa, "101010108",
       "Número SUFRAMA inválido. Dígito calculado: 9", kShowDigit},
      {"SUFRAMA eight digits", docSuframa, "10101010",
       "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
      // Cheque 123456-0: 6*2+5*3+4*4+3*5+2*6+1*7 = 77, r 0 -> 0.
      {"cheque", docNumCheque, "123456-0", ""},
      {"cheque wrong digit", docNumCheque, "1234561",
       "Número de Cheque inválido... Dígito correto: 0", kShowDigit},
      {"cheque letters", docNumCheque, "12345A1", "Digite apenas os números do Cheque"},
      {"card with blanks", docCartaoCredito, "4111 1111 1111 1111",
       "Cartão deve ter apenas Números"},
      {"card", docCartaoCredito, "4111111111111111", ""},
      // Luhn doubles from the right whatever the length.
      {"card, 15 digits", docCartaoCredito, "378282246310005", ""},
      {"card, 11 digits", docCartaoCredito, "79927398713", ""},
      {"card wrong digit", docCartaoCredito, "79927398710",
       "Numero do Cartão Inválido... Dígito calculado: 3", kShowDigit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the card 79927398713 the doubled digits 1, 8, 3, 2, 9 count as 2, 7, 6, 4, 9 and the
    // others 7, 9, 7, 9, 7 as they are: 28 + 39 = 67, so the digit is 3.
    const Outcome outcome = validate(c.kind, c.document, {}, c.options);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.valid, c.message.empty());
  }
}

// Each digit is the remainder itself, with 10 written as 0. A first remainder of 10 also takes 2
// from the second digit: 100000001 gives 08, and 00 is what comes out when that correction is
// forgotten. Eleven twos satisfy the sums (90 leaves 2 both times), so repeated digits are refused
// by a separate rule.
TEST(FiscalValidador, Cnh) {
  expectMessages(
      docCNH, {
                  // 1*9+2*8+..+9*1 = 165, r 0 -> 0; 1*1+2*2+..+9*9 = 285, r 10 -> 0.
                  {"valid", "12345678900", ""},
                  // 1*9+1*1 = 10: first 0 and correction -2; 1*1+1*9 = 10, 10-2 = 8.
                  {"correction after a first remainder of 10", "10000000108", ""},
                  {"correction missing", "10000000100", "C.N.H. Inválida !!"},
                  {"wrong first digit", "12345678910", "C.N.H. Inválida !!"},
                  {"repeated digits", "22222222222", "C.N.H. não deve conter números repetidos !"},
                  {"ten digits", "1234567890", "C.N.H. deve ter 11 dígitos. (Apenas números)"},
                  {"ten digits are not adjusted", "1234567890",
                   "C.N.H. deve ter 11 dígitos. (Apenas números)", kAdjust},
              });
  // A refused CNH offers no computed digits, even with the option on.
  EXPECT_EQ(validate(docCNH, "12345678910", {}, kShowDigit).digits, "");
}

// The address is checked as typed, so outer blanks make it invalid although Formatar trims them. A
// dot is required after the at sign, since ful.ano@empresa has one before it and still fails, and
// a dot may not touch the at sign, another dot or either end of the text.
TEST(FiscalValidador, Email) {
  expectMessages(
      docEmail,
      {
          {"valid", "fulano@empresa.com.br", ""},
          {"eight characters", "ab@cd.co", ""},
          {"seven characters", "a@cd.co", "e-mail não pode conter menos do que 8 caracteres!"},
          {"dot before the at sign", "fulano.@empresa.com", "e-mail inválido!"},
          {"dot after the at sign", "fulano@.empresa.com", "e-mail inválido!"},
          {"no dot after the at sign", "ful.ano@empresa", "e-mail inválido!"},
          {"two at signs", "fulano@x@empresa.com", "e-mail inválido!"},
          {"no at sign", "fulano.empresa.com", "e-mail inválido!"},
          {"leading dot", ".fulano@empresa.com", "e-mail inválido!"},
          {"trailing dot", "fulano@empresa.com.", "e-mail inválido!"},
          {"leading at sign", "@fulanoempresa.com", "e-mail inválido!"},
          {"two dots", "fulano@empresa..com", "e-mail inválido!"},
          {"a blank", "ful ano@empresa.com", "e-mail inválido!"},
          {"surrounding blanks", " fulano@empresa.com", "e-mail inválido!"},
          {"an accented letter", "joão@empresa.com", "e-mail inválido!"},
          {"a plus sign", "fulano+x@empresa.com", "e-mail inválido!"},
          {"a superscript", "fulano²@empresa.com", "e-mail inválido!"},
      });
}

// Formatar is called without Validar and works from the cleaned document, plus the complement that
// names the state of an Inscrição Estadual. ISENTO has no digits to group and comes back in upper
// case, while an e-mail keeps its case.
TEST(FiscalValidador, FormatarShapesTheCleanedDocument) {
  const struct {
    TFiscalValTipoDocto kind;
    const char* document;
    const char* complement;
    const char* shown;
  } cases[] = {
      {docCPF, "11144477735", "", "111.444.777-35"},
      {docCNPJ, "11222333000181", "", "11.222.333/0001-81"},
      {docInscEst, "110042490114", "SP", "110.042.490.114"},
      {docInscEst, "isento", "SP", "ISENTO"},
      {docNumCheque, "1234560", "", "123456-0"},
      {docPIS, "12056432546", "", "12.05643.254.6"},
      {docCEP, "01310-100", "", "01310-100"},
      {docSuframa, "101010109", "", "101010109"},
      {docGTIN, " 7891000315507 ", "", "7891000315507"},
      {docEmail, " Fulano@Empresa.com ", "", "Fulano@Empresa.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    TFiscalValidador validador;
    validador.setTipoDocto(c.kind);
    validador.setDocumento(c.document);
    validador.setComplemento(c.complement);
    EXPECT_EQ(validador.Formatar(), c.shown);
  }
}

TEST(FiscalValidador, WrappersReturnTheMessageAndNeverRaise) {
  EXPECT_EQ(CPFErrorText("111.444.777-35"), "");
  EXPECT_EQ(CPFErrorText("111.444.777-36"), "CPF inválido.");
  EXPECT_EQ(CPFErrorText(""), "CPF não pode ser vazio.");
  EXPECT_EQ(CNPJErrorText("11.222.333/0001-81"), "");
  EXPECT_EQ(CNPJErrorText("11.222.333/0001-80"), "CNPJ inválido.");
  EXPECT_EQ(GTINErrorText("7891000315507"), "");
  EXPECT_EQ(GTINErrorText("7891000315508"), "Código GTIN inválido.");
  EXPECT_EQ(GTINPrefixErrorText("7891000315507"), "");
  EXPECT_EQ(GTINPrefixErrorText("1400000000007"),
            "Prefixo \"140\" do GTIN \"1400000000007\" informado inválido");
  // Without punctuation this is 1400000000007, and the prefix 140 is taken from those digits, but
  // the message quotes the text as the caller wrote it.
  EXPECT_EQ(GTINPrefixErrorText("14.0000.00000-07"),
            "Prefixo \"140\" do GTIN \"14.0000.00000-07\" informado inválido");
  EXPECT_EQ(ValidateDocumentKind(docUF, "SP", ""), "");
  // x@ is too short for an e-mail, so this takes the refusing path, the one on which an exception
  // could arise.
  EXPECT_NO_THROW(ValidateDocumentKind(docEmail, "x@", ""));
}

}  // namespace
}  // namespace fiscal
