#include "fiscal/base/fiscal_validador.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/base/exceptions.h"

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
  EXPECT_THAT([&validador] { validador.Validar(); },
              ThrowsMessage<EFiscalDFeException>("CPF inválido."));
  EXPECT_EQ(reported.size(), 2U);

  validador.setDocumento("111.444.777-35");
  EXPECT_TRUE(validador.Validar());
  EXPECT_EQ(reported.size(), 2U);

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
    EXPECT_EQ(validate(c.kind, " ").message, c.message);
    EXPECT_TRUE(validate(c.kind, "", {}, kEmptyAllowed).valid);
  }
}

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
  EXPECT_EQ(GTINPrefixErrorText("14.0000.00000-07"),
            "Prefixo \"140\" do GTIN \"14.0000.00000-07\" informado inválido");
  EXPECT_EQ(ValidateDocumentKind(docUF, "SP", ""), "");
  EXPECT_NO_THROW(ValidateDocumentKind(docEmail, "x@", ""));
}

}  // namespace
}  // namespace fiscal
