/*
 * Checks a document text by the rules of its kind and reports the verdict as a message, where an
 * empty fsMsgErro means valid. Validar cleans the raw text into fsDocto, hands it to one check per
 * kind, then passes a failure to the callback and, if asked, throws. The checks share fsDocto,
 * fsMsgErro, fsDigitoCalculado and the fsModulo calculator, so those that use the calculator
 * configure it first. Kind, complement and options must be set before Validar runs. Formatar works
 * from the raw text and needs no validation, and the free functions at the end wrap a fresh
 * validator.
 */
#include "fiscal/base/validation/fiscal_validador.h"

#include <array>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/ie_rules.h"
#include "fiscal/base/validation/masks.h"

namespace fiscal {

namespace {

// Deliberately not empty: an empty message means valid, so a document that has just been replaced
// cannot pass for a checked one.
constexpr std::string_view kValidarNaoChamada = "Função Validar não foi chamada";

// Both bounds are inclusive. Prefixes are held as numbers, so the three characters "012" are
// looked up as 12.
struct PrefixRange {
  int lowest;
  int highest;
};

// GS1 member-organisation and special-use prefix ranges, scanned in this order.
constexpr std::array<PrefixRange, 127> kGS1Prefixes = {{
    {0, 19},    {20, 29},   {30, 39},   {40, 49},   {50, 59},   {60, 139},  {200, 299}, {300, 379},
    {380, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 389}, {400, 440}, {450, 459}, {490, 499},
    {460, 469}, {470, 470}, {471, 471}, {474, 474}, {475, 475}, {476, 476}, {477, 477}, {478, 478},
    {479, 479}, {480, 480}, {481, 481}, {482, 482}, {483, 483}, {484, 484}, {485, 485}, {486, 486},
    {487, 487}, {488, 488}, {489, 489}, {500, 509}, {520, 521}, {528, 528}, {529, 529}, {530, 530},
    {531, 531}, {535, 535}, {539, 539}, {540, 549}, {560, 560}, {569, 569}, {570, 579}, {590, 590},
    {594, 594}, {599, 599}, {600, 601}, {603, 603}, {604, 604}, {608, 608}, {609, 609}, {611, 611},
    {613, 613}, {615, 615}, {616, 616}, {618, 618}, {619, 619}, {620, 620}, {621, 621}, {622, 622},
    {623, 623}, {624, 624}, {625, 625}, {626, 626}, {627, 627}, {628, 628}, {629, 629}, {640, 649},
    {690, 699}, {700, 709}, {729, 729}, {730, 739}, {740, 740}, {741, 741}, {742, 742}, {743, 743},
    {744, 744}, {745, 745}, {746, 746}, {750, 750}, {754, 755}, {759, 759}, {760, 769}, {770, 771},
    {773, 773}, {775, 775}, {777, 777}, {778, 779}, {780, 780}, {784, 784}, {786, 786}, {789, 790},
    {800, 839}, {840, 849}, {850, 850}, {858, 858}, {859, 859}, {860, 860}, {865, 865}, {867, 867},
    {868, 869}, {870, 879}, {880, 880}, {884, 884}, {885, 885}, {888, 888}, {890, 890}, {893, 893},
    {896, 896}, {899, 899}, {900, 919}, {930, 939}, {940, 949}, {950, 950}, {951, 951}, {955, 955},
    {958, 958}, {960, 969}, {977, 977}, {978, 979}, {980, 980}, {981, 984}, {990, 999},
}};

// Both bounds are inclusive. Plain text comparison orders them as numbers only because every bound
// and the checked CEP have exactly eight digits. A UF may own several rows (AM, DF and GO do), and
// the rows are not fully sorted, so the table needs a full scan.
struct CepRange {
  std::string_view lowest;
  std::string_view highest;
  std::string_view uf;
};

// CEP ranges per UF, compared as 8-character texts.
constexpr std::array<CepRange, 30> kCepRanges = {{
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"}, {"29000000", "29999999", "ES"},
    {"30000000", "39999999", "MG"}, {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"}, {"58000000", "58999999", "PB"},
    {"59000000", "59999999", "RN"}, {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"}, {"68900000", "68999999", "AP"},
    {"69000000", "69299999", "AM"}, {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"}, {"72800000", "72999999", "GO"},
    {"73000000", "73699999", "DF"}, {"73700000", "76799999", "GO"}, {"77000000", "77999999", "TO"},
    {"78000000", "78899999", "MT"}, {"76800000", "76999999", "RO"}, {"79000000", "79999999", "MS"},
    {"80000000", "87999999", "PR"}, {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
}};

// The commas at both ends matter: the lookup searches for ",XX,", so the first and last entries
// need them too.
constexpr std::string_view kUFList =
    ",AC,AL,AP,AM,BA,CE,DF,ES,GO,MA,MT,MS,MG,PA,PB,PR,PE,PI,RJ,RN,RS,RO,RR,SC,SP,SE,TO,EX,";

// Characters an e-mail address may not hold.
constexpr std::u32string_view kEmailForbidden =
    U" àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³";

// Supplies the subject of the "não pode ser vazio" message. The text after the switch serves a
// value outside the enum.
std::string_view kindName(TFiscalValTipoDocto kind) {
  switch (kind) {
    case TFiscalValTipoDocto::docCPF:
      return "CPF";
    case TFiscalValTipoDocto::docCNPJ:
      return "CNPJ";
    case TFiscalValTipoDocto::docUF:
      return "UF";
    case TFiscalValTipoDocto::docInscEst:
      return "Inscrição Estadual";
    case TFiscalValTipoDocto::docNumCheque:
      return "Número de Cheque";
    case TFiscalValTipoDocto::docPIS:
      return "PIS";
    case TFiscalValTipoDocto::docCEP:
      return "CEP";
    case TFiscalValTipoDocto::docCartaoCredito:
      return "Número de Cartão";
    case TFiscalValTipoDocto::docSuframa:
      return "SUFRAMA";
    case TFiscalValTipoDocto::docGTIN:
      return "GTIN";
    case TFiscalValTipoDocto::docRenavam:
      return "Renavam";
    case TFiscalValTipoDocto::docEmail:
      return "E-Mail";
    case TFiscalValTipoDocto::docCNH:
      return "Carteira Nacional de Habilitação";
    case TFiscalValTipoDocto::docPrefixoGTIN:
      return "Prefixo do Código GTIN";
  }
  return "Documento";
}

// The empty test comes first because front() needs at least one character.
bool isRunOfOneDigit(std::string_view text) {
  return !text.empty() && text.find_first_not_of(text.front()) == std::string_view::npos;
}

// Holds for 0 to 9 only; a larger value would give a character that is not a digit.
char digitChar(int digit) {
  return static_cast<char>('0' + digit);
}

// Checks neither the index nor the character, so callers test length and IsAllDigits beforehand.
int digitAt(std::string_view text, std::size_t index) {
  return text[index] - '0';
}

// The GTIN check digit of `digits` (all characters but the check digit).
int gtinDigit(std::string_view digits) {
  // Filling to 13 places lines every GTIN length up on the right, so the digit next to the check
  // digit always gets weight 3. For "1234567" the filled text is "0000001234567" and the sum is
  // 3+2+9+4+15+6+21 = 60.
  const std::string filled = FitRightAligned(digits, 13, U'0');
  int sum = 0;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    sum += digitAt(filled, i) * (i % 2 == 0 ? 3 : 1);
  }
  // The outer remainder turns 10 into 0: a sum of 60 gives 10 - 0 = 10, hence check digit 0.
  return (10 - sum % 10) % 10;
}

}  // namespace

bool IsValidUF(std::string_view uf) {
  // Without this test "AC,AL" would match across two neighbouring entries. An empty text fails
  // below, because ",," does not occur in the list.
  if (uf.find(',') != std::string_view::npos) return false;
  const std::string needle = "," + std::string(uf) + ",";
  return kUFList.find(needle) != std::string_view::npos;
}

void TFiscalValidador::setDocumento(std::string_view value) {
  // Setting the same text again keeps the last verdict, even if the kind or the complement has
  // changed since; Validar has to be called again to refresh it.
  if (value == fsDocumento) return;
  fsDocumento = std::string(value);
  fsMsgErro = std::string(kValidarNaoChamada);
  fsDigitoCalculado.clear();
  // Uses the kind and ignored characters in force now. Validar cleans again, so changing those
  // afterwards still takes effect there.
  fsDocto = cleaned();
}

std::string TFiscalValidador::cleaned() const {
  // An e-mail keeps its case and its dots and hyphens, which the default ignored characters would
  // otherwise remove.
  if (fsTipoDocto == TFiscalValTipoDocto::docEmail) return trimText(fsDocumento);
  const std::u32string ignored = utf8::toCodePoints(fsIgnorarChar);
  std::string out;
  std::size_t pos = 0;
  while (pos < fsDocumento.size()) {
    // Works by code point, so an ignored character of several bytes is matched whole. decode moves
    // pos forward, which is why the continue below cannot stall the loop.
    char32_t c = utf8::decode(fsDocumento, pos);
    if (ignored.find(c) != std::u32string::npos) continue;
    // Only ASCII letters are raised to upper case; accented ones stay as typed.
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    utf8::append(out, c);
  }
  // Trimming comes last so that blanks uncovered by a dropped character go too: "- 12" becomes
  // "12".
  return trimText(out);
}

// Runs before a check's length test. With AjustarTamanho on, the CEP "1310100" becomes "01310100"
// and can pass; a text that is too long is left alone for the length test to reject.
void TFiscalValidador::padTo(std::size_t width) {
  if (fsAjustarTamanho && utf8::length(fsDocto) < width) {
    fsDocto = FitRightAligned(fsDocto, static_cast<int>(width), U'0');
  }
}

bool TFiscalValidador::Validar() {
  fsMsgErro.clear();
  // Starts again from the raw text, so zeros filled in by an earlier run do not carry over.
  fsDocto = cleaned();
  fsDigitoCalculado.clear();

  // An empty document that is not permitted goes on to the common ending, so the callback and the
  // exception apply to it as well.
  if (fsDocto.empty()) {
    if (fsPermiteVazio) return true;
    fsMsgErro = std::string(kindName(fsTipoDocto)) + " não pode ser vazio.";
  }

  // The checks rely on a text of at least one character: several call back() or take size() - 1,
  // which an empty text would break.
  if (fsMsgErro.empty()) {
    switch (fsTipoDocto) {
      case TFiscalValTipoDocto::docCPF:
        validateCPF();
        break;
      case TFiscalValTipoDocto::docCNPJ:
        validateCNPJ();
        break;
      case TFiscalValTipoDocto::docUF:
        validateUF();
        break;
      case TFiscalValTipoDocto::docInscEst:
        validateInscEst();
        break;
      case TFiscalValTipoDocto::docNumCheque:
        validateNumCheque();
        break;
      case TFiscalValTipoDocto::docPIS:
        validatePIS();
        break;
      case TFiscalValTipoDocto::docCEP:
        validateCEP();
        break;
      case TFiscalValTipoDocto::docCartaoCredito:
        validateCartaoCredito();
        break;
      case TFiscalValTipoDocto::docSuframa:
        validateSuframa();
        break;
      case TFiscalValTipoDocto::docGTIN:
        validateGTIN();
        break;
      case TFiscalValTipoDocto::docRenavam:
        validateRenavam();
        break;
      case TFiscalValTipoDocto::docEmail:
        validateEmail();
        break;
      case TFiscalValTipoDocto::docCNH:
        validateCNH();
        break;
      case TFiscalValTipoDocto::docPrefixoGTIN:
        validatePrefixoGTIN();
        break;
      default:
        // Thrown whatever RaiseExcept says, and without calling the callback, since this is a
        // caller's mistake and not an invalid document.
        throw EFiscalDFeException("Tipo de documento informado inválido!");
    }
  }

  if (fsMsgErro.empty()) return true;
  // The callback comes before the throw, so a handler receives the message even when an exception
  // follows.
  if (fsOnMsgErro) fsOnMsgErro(fsMsgErro);
  if (fsRaiseExcept) throw EFiscalDFeException(fsMsgErro);
  return false;
}

void TFiscalValidador::validateCPF() {
  padTo(11);
  if (fsDocto.size() != 11 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "CPF deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Such numbers satisfy the arithmetic and need their own test: for nine ones the weights 10 to 2
  // add up to 54, remainder 10, digit 1.
  if (isRunOfOneDigit(fsDocto)) {
    fsMsgErro = "CPF inválido !";
    return;
  }
  fsModulo.CalculoPadrao();
  // The second pass covers ten digits, so the weights have to reach 11. Set after CalculoPadrao so
  // that this value is the one in force.
  fsModulo.setMultiplicadorFinal(11);
  fsModulo.setDocumento(fsDocto.substr(0, 9));
  fsModulo.Calcular();
  const char first = digitChar(fsModulo.DigitoFinal());
  // Appends the computed first digit, not the typed one, so the reported pair is right even if
  // both typed digits are wrong. For 111444777 the sums are 162 and 204, with remainders 8 and 6,
  // giving digits 3 and 5.
  fsModulo.setDocumento(fsDocto.substr(0, 9) + first);
  fsModulo.Calcular();
  const char second = digitChar(fsModulo.DigitoFinal());
  // Stored before the comparison, so DigitoCalculado is also filled for a valid document.
  fsDigitoCalculado = {first, second};
  if (fsDocto[9] != first || fsDocto[10] != second) {
    fsMsgErro = "CPF inválido.";
    // The message already ends in a full stop, so these two dots complete an ellipsis.
    if (fsExibeDigitoCorreto) fsMsgErro += ".. Dígito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateCNPJ() {
  padTo(14);
  if (fsDocto.size() != 14 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "CNPJ deve ter 14 dígitos. (Apenas números)";
    return;
  }
  // All zeros would pass the check digits, because a sum of 0 yields 0 twice. Runs of other digits
  // fail by themselves: twelve ones add up to 58, remainder 3, digit 8.
  if (fsDocto == "00000000000000") {
    fsMsgErro = "CNPJ inválido.";
    return;
  }
  // Needed on every run: the calculator may still hold the weights or formula of another kind
  // checked earlier with this object.
  fsModulo.CalculoPadrao();
  fsModulo.setDocumento(fsDocto.substr(0, 12));
  fsModulo.Calcular();
  const char first = digitChar(fsModulo.DigitoFinal());
  // As for CPF, the second digit builds on the computed first one.
  fsModulo.setDocumento(fsDocto.substr(0, 12) + first);
  fsModulo.Calcular();
  const char second = digitChar(fsModulo.DigitoFinal());
  fsDigitoCalculado = {first, second};
  if (fsDocto[12] != first || fsDocto[13] != second) {
    fsMsgErro = "CNPJ inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += ".. Digito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateUF() {
  // Cleaning has already raised the text to upper case, so "sp" is accepted as a document,
  // although the lookup itself is case-sensitive.
  if (!IsValidUF(fsDocto)) fsMsgErro = "UF inválido: " + fsDocto;
}

void TFiscalValidador::validateInscEst() {
  IEValidation result =
      validateInscricaoEstadual(fsDocto, fsComplemento, fsAjustarTamanho, fsExibeDigitoCorreto);
  // The result replaces all three fields, including fsDocto, which may come back with zeros added
  // in front. An empty message means valid. The complement goes in exactly as set, so "sp" or "
  // SP" is refused as a UF.
  fsMsgErro = std::move(result.message);
  fsDocto = std::move(result.docto);
  fsDigitoCalculado = std::move(result.digitoCalculado);
}

void TFiscalValidador::validateNumCheque() {
  // No length is prescribed; whatever the count, the last digit is taken as the check digit of
  // those before it.
  if (!IsAllDigits(fsDocto)) {
    fsMsgErro = "Digite apenas os números do Cheque";
    return;
  }
  fsModulo.CalculoPadrao();
  fsModulo.setDocumento(fsDocto.substr(0, fsDocto.size() - 1));
  fsModulo.Calcular();
  fsDigitoCalculado = std::string(1, digitChar(fsModulo.DigitoFinal()));
  if (fsDocto.back() != fsDigitoCalculado.front()) {
    fsMsgErro = "Número de Cheque inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += ".. Dígito correto: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validatePIS() {
  padTo(11);
  if (fsDocto.size() != 11 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "PIS deve ter 11 dígitos. (Apenas números)";
    return;
  }
  fsModulo.CalculoPadrao();
  // Has to follow CalculoPadrao so that the PIS formula is the one in force when Calcular runs.
  fsModulo.setFormulaDigito(TFiscalCalcDigFormula::frModulo10PIS);
  fsModulo.setDocumento(fsDocto.substr(0, 10));
  fsModulo.Calcular();
  fsDigitoCalculado = std::string(1, digitChar(fsModulo.DigitoFinal()));
  if (fsDocto[10] != fsDigitoCalculado.front()) {
    fsMsgErro = "PIS inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += ".. Dígito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateCEP() {
  padTo(8);
  if (fsDocto.size() != 8 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  // Trims the stored field itself, so Complemento() returns the trimmed text afterwards. Case is
  // not changed, and a lower-case UF is refused just below.
  fsComplemento = trimText(fsComplemento);
  if (!fsComplemento.empty() && !IsValidUF(fsComplemento)) {
    fsMsgErro = "UF inválido: " + fsComplemento;
    return;
  }
  // A row of the wrong UF does not end the search, since the UF may have another row. 69350000
  // lies only in the RR row, so it passes with no complement but fails for AM. "EX" is an accepted
  // UF without a row, so no CEP passes for it.
  for (const CepRange& range : kCepRanges) {
    if (range.lowest <= fsDocto && fsDocto <= range.highest &&
        (fsComplemento.empty() || range.uf == fsComplemento)) {
      return;
    }
  }
  // With no complement, only numbers in the gaps of the table arrive here, such as 00999999 or
  // 78900000.
  fsMsgErro = fsComplemento.empty() ? std::string("CEP inválido !")
                                    : "CEP inválido para " + fsComplemento + " !";
}

void TFiscalValidador::validateCartaoCredito() {
  if (!IsAllDigits(fsDocto)) {
    fsMsgErro = "Cartão deve ter apenas Números";
    return;
  }
  // Luhn: the digit next to the check digit is doubled, then every second one to the left.
  fsModulo.setMultiplicadorInicial(2);
  fsModulo.setMultiplicadorFinal(1);
  fsModulo.setMultiplicadorAtual(0);
  fsModulo.setFormulaDigito(TFiscalCalcDigFormula::frModulo10);
  fsModulo.setDocumento(fsDocto.substr(0, fsDocto.size() - 1));
  fsModulo.Calcular();
  fsDigitoCalculado = std::string(1, digitChar(fsModulo.DigitoFinal()));
  if (fsDocto.back() != fsDigitoCalculado.front()) {
    fsMsgErro = "Numero do Cartão Inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += ".. Dígito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateSuframa() {
  // No zero filling takes place for this kind, so AjustarTamanho does not help a short number.
  if (fsDocto.size() < 9 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
    return;
  }
  fsModulo.CalculoPadrao();
  // The ninth character is the check digit of the first eight. Digits after it are accepted and
  // take no part in the sum.
  fsModulo.setDocumento(fsDocto.substr(0, 8));
  fsModulo.Calcular();
  fsDigitoCalculado = std::string(1, digitChar(fsModulo.DigitoFinal()));
  if (fsDocto[8] != fsDigitoCalculado.front()) {
    fsMsgErro = "Número SUFRAMA inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += " Dígito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateGTIN() {
  if (!IsAllDigits(fsDocto)) {
    fsMsgErro = "Código GTIN inválido, o código GTIN deve conter somente números.";
    return;
  }
  const std::size_t length = fsDocto.size();
  // The length must match exactly, with no filling. It also guarantees that at most 13 digits
  // reach gtinDigit, which aligns them in 13 places.
  if (length != 8 && length != 12 && length != 13 && length != 14) {
    fsMsgErro = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    return;
  }
  fsDigitoCalculado = std::string(1, digitChar(gtinDigit(fsDocto.substr(0, length - 1))));
  if (fsDocto.back() != fsDigitoCalculado.front()) {
    fsMsgErro = "Código GTIN inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += " Dígito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateRenavam() {
  padTo(11);
  if (fsDocto.size() != 11 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "RENAVAM deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // One weight per character, read from the left with digitAt, for the ten digits before the check
  // digit.
  constexpr std::string_view kWeights = "3298765432";
  int sum = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) {
    sum += digitAt(fsDocto, i) * digitAt(kWeights, i);
  }
  // The last remainder maps 10 to 0. For 0000000001 the sum is 2 and 20 % 11 gives 9; for
  // 0000000006 the sum is 12 and 120 % 11 gives 10, hence 0.
  fsDigitoCalculado = std::string(1, digitChar((sum * 10) % 11 % 10));
  if (fsDocto[10] != fsDigitoCalculado.front()) {
    fsMsgErro = "RENAVAM inválido.";
    if (fsExibeDigitoCorreto) fsMsgErro += ".. Dígito calculado: " + fsDigitoCalculado;
  }
}

void TFiscalValidador::validateEmail() {
  // Reads the raw text, not the trimmed one, so a blank at either end makes the address invalid
  // through the forbidden characters. Code points make an accented letter count as one character
  // in the length test.
  const std::u32string text = utf8::toCodePoints(fsDocumento);
  if (text.empty()) {
    fsMsgErro = "e-mail não pode ser vazio!";
    return;
  }
  if (text.size() < 8) {
    fsMsgErro = "e-mail não pode conter menos do que 8 caracteres!";
    return;
  }
  const std::size_t at = text.find(U'@');
  const bool oneAt = at != std::u32string::npos && text.find(U'@', at + 1) == std::u32string::npos;
  const bool valid = oneAt && text.find(U'.') != std::u32string::npos &&
                     text.find(U"..") == std::u32string::npos && text.front() != U'.' &&
                     text.front() != U'@' && text.back() != U'.' && text.back() != U'@' &&
                     text[at - 1] != U'.' && text[at + 1] != U'.' &&
                     text.find(U'.', at) != std::u32string::npos &&
                     text.find_first_of(kEmailForbidden) == std::u32string::npos;
  if (!valid) fsMsgErro = "e-mail inválido!";
}

void TFiscalValidador::validateCNH() {
  if (fsDocto.size() != 11 || !IsAllDigits(fsDocto)) {
    fsMsgErro = "C.N.H. deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // A run of zeros would pass the arithmetic below, since both sums are 0.
  if (isRunOfOneDigit(fsDocto)) {
    fsMsgErro = "C.N.H. não deve conter números repetidos !";
    return;
  }
  int firstSum = 0;
  int secondSum = 0;
  for (int i = 1; i <= 9; ++i) {
    const int digit = digitAt(fsDocto, static_cast<std::size_t>(i - 1));
    // The weights run 9 down to 1 for the first digit and 1 up to 9 for the second.
    firstSum += digit * (10 - i);
    secondSum += digit * i;
  }
  int first = firstSum % 11;
  // Has to be read before first is set to 0 below. A first remainder of 10 becomes digit 0 and
  // lowers the second by 2. For 000003009 the sums are 21 and 99, with remainders 10 and 0, so the
  // first digit is 0 and the second is 0 - 2 + 11 = 9.
  const int correction = first == 10 ? -2 : 0;
  if (first > 9) first = 0;
  int second = secondSum % 11 + correction;
  if (second < 0) second += 11;
  if (second > 9) second = 0;
  // The computed digits are not stored, so DigitoCalculado stays empty for this kind.
  if (fsDocto[9] != digitChar(first) || fsDocto[10] != digitChar(second)) {
    fsMsgErro = "C.N.H. Inválida !!";
  }
}

void TFiscalValidador::validatePrefixoGTIN() {
  // The whole GTIN is checked first; a prefix is looked up only for a code whose length and check
  // digit are right.
  validateGTIN();
  if (!fsMsgErro.empty()) return;
  // A valid GTIN is 8 to 14 digits, so the filled text is all digits.
  const std::string filled = FitRightAligned(fsDocto, 14, U'0');
  // Six leading zeros mark an eight-digit code, whose prefix starts at index 6; otherwise index 0
  // is skipped and the prefix starts at 1. "12345670" fills to "00000012345670" and gives 123. The
  // test sees the filled text, so a longer code with enough leading zeros is read the same way.
  const bool gtin8 = filled.compare(0, 6, "000000") == 0;
  const std::string prefixText = filled.substr(gtin8 ? 6 : 1, 3);
  const int prefix = std::stoi(prefixText);
  // Must precede the scan, because the first row, 0 to 19, would accept it.
  if (prefix == 0) {
    fsMsgErro = "Prefixo do código GTIN inválido!";
    return;
  }
  for (const PrefixRange& range : kGS1Prefixes) {
    if (range.lowest <= prefix && prefix <= range.highest) return;
  }
  // Reached for numbers between the rows, such as 140. The message quotes the document as it was
  // typed.
  fsMsgErro = "Prefixo \"" + std::to_string(prefix) + "\" do GTIN \"" + fsDocumento +
              "\" informado inválido";
}

std::string TFiscalValidador::Formatar() const {
  // Cleans the raw text anew, so zeros added by Validar do not show up in the result. Kinds
  // without a mask come back as the cleaned text.
  const std::string docto = cleaned();
  switch (fsTipoDocto) {
    case TFiscalValTipoDocto::docCPF:
      return MaskCPF(docto);
    case TFiscalValTipoDocto::docCNPJ:
      return MaskCNPJ(docto);
    case TFiscalValTipoDocto::docInscEst:
      return MaskIE(docto, fsComplemento);
    case TFiscalValTipoDocto::docNumCheque:
      return MaskCheque(docto);
    case TFiscalValTipoDocto::docPIS:
      return MaskPIS(docto);
    case TFiscalValTipoDocto::docCEP:
      return MaskCEP(docto);
    case TFiscalValTipoDocto::docSuframa:
      return MaskSuframa(docto);
    default:
      return docto;
  }
}

std::string ValidateDocumentKind(TFiscalValTipoDocto kind, std::string_view document,
                                 std::string_view complement) {
  TFiscalValidador validador;
  validador.setRaiseExcept(false);
  // An empty document therefore yields a message, not the empty text that means valid.
  // AjustarTamanho keeps its default of off, so short numbers are reported and not filled.
  validador.setPermiteVazio(false);
  // Set before the document, because setDocumento cleans by kind.
  validador.setTipoDocto(kind);
  validador.setDocumento(document);
  validador.setComplemento(complement);
  if (validador.Validar()) return {};
  return validador.MsgErro();
}

std::string CPFErrorText(std::string_view document) {
  return ValidateDocumentKind(TFiscalValTipoDocto::docCPF, document, {});
}

std::string CNPJErrorText(std::string_view document) {
  return ValidateDocumentKind(TFiscalValTipoDocto::docCNPJ, document, {});
}

// The UF must be in upper case and free of blanks. The word ISENTO passes whatever the UF is.
std::string IEErrorText(std::string_view registration, std::string_view uf) {
  return ValidateDocumentKind(TFiscalValTipoDocto::docInscEst, registration, uf);
}

std::string GTINErrorText(std::string_view code) {
  return ValidateDocumentKind(TFiscalValTipoDocto::docGTIN, code, {});
}

// Includes the complete GTIN check, so GTINErrorText need not be called as well.
std::string GTINPrefixErrorText(std::string_view code) {
  return ValidateDocumentKind(TFiscalValTipoDocto::docPrefixoGTIN, code, {});
}

std::string CheckDigitMod11(std::string_view digits, int firstWeight, int lastWeight) {
  // A calculator of its own keeps the weights set here away from any validator. The digits are
  // passed on without being checked.
  TFiscalCalcDigito calculator;
  calculator.setDocumento(digits);
  calculator.setMultiplicadorInicial(firstWeight);
  calculator.setMultiplicadorFinal(lastWeight);
  calculator.setFormulaDigito(TFiscalCalcDigFormula::frModulo11);
  calculator.Calcular();
  return std::to_string(calculator.DigitoFinal());
}

}  // namespace fiscal
