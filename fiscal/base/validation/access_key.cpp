/*
 * Builds, checks and takes apart the 44-digit access key, and tests the other identifiers of a
 * document. GerarChaveAcesso joins fixed-width fields in a set order and closes them with a
 * modulo-11 digit; ChaveAcessoValida and the extractors read the same positions back, so a change
 * of width or order must be made on both sides. The model is extracted only from a key that passes
 * validation, and the numeric code and emission type depend on that answer. The identifier tests
 * combine a length, a year window taken from the given clock, and check digits.
 */
#include "fiscal/base/validation/access_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/fiscal_validador.h"

namespace fiscal {

namespace {

constexpr int kMaiorCodigoNumerico = 99999998;

// Empties OpenSSL's error queue for this thread, oldest entry first, so these errors do not turn
// up again in a later message.
std::string openSslErrors() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    std::array<char, 256> buffer{};
    ERR_error_string_n(code, buffer.data(), buffer.size());
    if (!text.empty()) text += "; ";
    text += buffer.data();
  }
  return text.empty() ? "sem detalhes" : text;
}

// A uniform draw from 1 to kMaiorCodigoNumerico from the system's cryptographic source.
int codigoNumericoAleatorio() {
  constexpr std::uint32_t kRange = kMaiorCodigoNumerico;
  // UINT32_MAX % 99999998 is 94967379, so the limit is 4199999916, exactly 42 times the range.
  // Below it each remainder comes up equally often; draws at or above it are repeated.
  constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % kRange;  // rejects the biased tail
  for (;;) {
    std::array<unsigned char, 4> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
      throw EFiscalDFeException("Falha ao sortear o Código Numérico, Chave não Gerada: " +
                                openSslErrors());
    }
    // The casts come before the shifts because a byte promotes to signed int, where a high byte
    // shifted by 24 would not fit.
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) << 24 |
                                static_cast<std::uint32_t>(bytes[1]) << 16 |
                                static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    // The remainder runs from 0 to 99999997; adding 1 keeps zero out of the random codes.
    if (value < kLimit) return static_cast<int>(value % kRange) + 1;
  }
}

// The value zero-filled to `width`; throws when it is negative or does not fit.
std::string campoDaChave(int value, int width, const char* message) {
  // The width is tested before filling, since a field of another length would shift every later
  // position of the key. With width 3, 7 becomes "007" and 1000 throws.
  std::string text = std::to_string(value);
  if (value < 0 || text.size() > static_cast<std::size_t>(width)) {
    throw EFiscalDFeException(message);
  }
  return ZeroFilledInt(width, value);
}

// Expects only digits and does not test for overflow; the callers here pass at most eight digits,
// which fit an int.
int digitsToInt(std::string_view digits) {
  int value = 0;
  for (const char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

// Positions count from 1, as in the description of the key's layout.
int digitAt(std::string_view digits, std::size_t position) {
  return digits[position - 1] - '0';
}

bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// True when the two-digit `year` lies within `reach` years of today's, around the century too.
bool anoProximo(std::string_view year, int reach, const Clock& relogio) {
  const int today = static_cast<int>(relogio.now().toYearMonthDay().year()) % 100;
  // Adding 100 before the remainder keeps the distance from 0 to 99. With today 00 and year 99 it
  // is 99, which counts as one year back.
  const int distance = (digitsToInt(year) - today + 100) % 100;
  return distance <= reach || distance >= 100 - reach;
}

// Compares the digit computed over the first `count` digits with the one that follows them, so
// `digits` must be longer than `count`.
bool digitoMod11Confere(std::string_view digits, std::size_t count, int firstWeight,
                        int lastWeight) {
  return CheckDigitMod11(digits.substr(0, count), firstWeight, lastWeight) ==
         std::string(1, digits[count]);
}

// Models of the documents that carry this key: NFCom, BP-e, GTV-e, NF-e, CT-e, MDF-e, CF-e SAT,
// NFC-e, NF3e, CT-e OS.
bool modeloComChave(std::string_view modelo) {
  static constexpr std::array<std::string_view, 10> kModelos = {"55", "57", "58", "59", "62",
                                                                "63", "64", "65", "66", "67"};
  return std::find(kModelos.begin(), kModelos.end(), modelo) != kModelos.end();
}

}  // namespace

std::string GerarChaveAcesso(int codigoUF, DateTime dataEmissao, std::string_view cnpjCpf,
                             int serie, int numero, int tipoEmissao, int codigoNumerico,
                             int modelo) {
  // The lower bound lets the two negative markers through. The upper one admits 99999999 as an
  // explicit code, although the random draw stops one short of it.
  if (codigoNumerico < kCodigoNumericoZerado || codigoNumerico > kMaiorCodigoNumerico + 1) {
    throw EFiscalDFeException("Código Numérico inválido, Chave não Gerada");
  }
  int codigo = codigoNumerico;
  // The marker for zeros is handled first and in its own branch: once turned into 0, it must not
  // reach the test that treats a passed 0 as a request for a random code.
  if (codigo == kCodigoNumericoZerado) {
    codigo = 0;
  } else if (codigo == kCodigoNumericoAleatorio || codigo == 0) {
    codigo = codigoNumericoAleatorio();
  }

  const std::string documento = KeepDigits(cnpjCpf);
  if (documento.size() > 14) {
    throw EFiscalDFeException("CNPJ/CPF com mais de 14 dígitos, Chave não Gerada");
  }
  const auto emissao = dataEmissao.parts();

  std::string chave = campoDaChave(codigoUF, 2, "Código da UF inválido, Chave não Gerada");
  chave += ZeroFilledInt(2, emissao.year % 100) + ZeroFilledInt(2, emissao.month);
  // A CPF of 11 digits gets three leading zeros and so sits at positions 10 to 20, where
  // ChaveAcessoValida looks for it.
  chave += std::string(14 - documento.size(), '0') + documento;
  chave += campoDaChave(modelo, 2, "Modelo inválido, Chave não Gerada");
  chave += campoDaChave(serie, 3, "Série inválida, Chave não Gerada");
  chave += campoDaChave(numero, 9, "Número inválido, Chave não Gerada");
  chave += campoDaChave(tipoEmissao, 1, "Tipo de Emissão inválido, Chave não Gerada");
  chave += ZeroFilledInt(8, codigo);
  // The fields above add up to 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43 digits; the check digit covers
  // all of them and must come last.
  chave += CheckDigitMod11(chave, 2, 9);
  return chave;
}

std::optional<int> CalcularDigitoChave(std::string_view chave) {
  static constexpr std::string_view kPesos = "4329876543298765432987654329876543298765432";
  const std::string digits = KeepDigits(chave);
  if (digits.size() != kPesos.size()) return std::nullopt;
  int soma = 0;
  for (std::size_t i = 0; i < kPesos.size(); ++i)
    soma += (digits[i] - '0') * (kPesos[i] - '0');
  const int resto = soma % 11;
  // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0; a
  // remainder of 5 gives 6.
  return resto <= 1 ? 0 : 11 - resto;
}

bool ChaveAcessoValida(std::string_view chave) {
  const std::string digits = KeepDigits(chave);
  // The length is settled first because the fixed positions read below need all 44 digits.
  if (digits.size() != 44) return false;
  const std::string_view key = digits;
  if (CalcularDigitoChave(key.substr(0, 43)) != digitAt(key, 44)) return false;
  if (!CodigoUFValido(digitsToInt(key.substr(0, 2)))) return false;
  if (!AAMMValido(key.substr(2, 4))) return false;
  if (!modeloComChave(key.substr(20, 2))) return false;
  const int serie = digitsToInt(key.substr(22, 3));
  // The series decides how the 14-digit field is read: as a CPF after its three filling digits, or
  // whole as a CNPJ.
  if (serie >= 920 && serie <= 969) return CPFValido(key.substr(9, 11));
  return CNPJValido(key.substr(6, 14));
}

bool AAMMValido(std::string_view aamm) {
  if (aamm.size() != 4 || !isDigits(aamm)) return false;
  const int month = digitsToInt(aamm.substr(2, 2));
  return month >= 1 && month <= 12;
}

std::string ExtrairModeloChave(std::string_view chave) {
  if (!ChaveAcessoValida(chave)) return {};
  return KeepDigits(chave).substr(20, 2);
}

int ExtrairUFChave(std::string_view chave) {
  const std::string digits = KeepDigits(chave);
  return digits.size() < 2 ? 0 : digitsToInt(std::string_view(digits).substr(0, 2));
}

int ExtrairCodigoNumericoChave(std::string_view chave) {
  const std::string digits = KeepDigits(chave);
  if (digits.size() < 43) return 0;
  const std::string_view key = digits;
  // The model comes back empty for a key that fails validation, so the six-digit reading applies
  // only to a valid model 59 key; other texts of 43 digits or more are read with eight.
  return ExtrairModeloChave(chave) == "59" ? digitsToInt(key.substr(37, 6))
                                           : digitsToInt(key.substr(35, 8));
}

int ExtrairTipoEmissaoChave(std::string_view chave) {
  const std::string digits = KeepDigits(chave);
  if (digits.size() < 35 || ExtrairModeloChave(chave) == "59") return 0;
  return digitAt(digits, 35);
}

int ExtrairDigitoChave(std::string_view chave) {
  const std::string digits = KeepDigits(chave);
  return digits.empty() ? -1 : digits.back() - '0';
}

std::string FormatarChaveAcesso(std::string_view chave) {
  const std::string digits = KeepDigits(chave);
  std::string formatted;
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    if (i > 0) formatted += ' ';
    // substr stops at the end of the text, so a last group may be shorter than four. A full key
    // gives 11 groups and 54 characters.
    formatted += digits.substr(i, 4);
  }
  return formatted;
}

std::string FormatarNumeroDocumento(std::string_view numero) {
  const std::string filled = ZeroFillLeft(trimText(numero), 9);
  return utf8::substr(filled, 0, 3) + "." + utf8::substr(filled, 3, 3) + "." +
         utf8::substr(filled, 6, 3);
}

bool NumeroDIValido(std::string_view numero, const Clock& relogio) {
  // The text is tested as it stands, so a number with punctuation fails here, unlike in the tests
  // that call KeepDigits.
  return numero.size() == 12 && isDigits(numero) && anoProximo(numero.substr(0, 2), 1, relogio);
}

bool NumeroDSIouDAValido(std::string_view numero, const Clock& relogio) {
  const std::string digits = KeepDigits(numero);
  if (digits.size() != 11 && digits.size() != 12) return false;
  const std::string_view d = digits;
  return (d[0] == '2' || d[0] == '4') && anoProximo(d.substr(1, 2), 1, relogio) &&
         digitoMod11Confere(d, d.size() - 1, 2, 9);
}

bool NumeroREValido(std::string_view numero, const Clock& relogio) {
  return numero.size() == 12 && isDigits(numero) && anoProximo(numero.substr(0, 2), 1, relogio) &&
         numero.substr(9, 3) != "000";
}

bool NumeroDrawbackValido(std::string_view numero, const Clock& relogio) {
  std::string digits = KeepDigits(numero);
  // Dropping the first two of 11 digits puts the year at the start, as in the nine-digit form.
  if (digits.size() == 11) digits = digits.substr(2);
  if (digits.size() != 9) return false;
  return anoProximo(std::string_view(digits).substr(0, 2), 2, relogio) &&
         digitoMod11Confere(digits, 8, 2, 9);
}

bool NumeroRECOPIValido(std::string_view numero) {
  const std::string digits = KeepDigits(numero);
  // The second check digit also covers the first one: digit 19 is computed over 18 digits and
  // digit 20 over 19.
  return digits.size() == 20 && digitoMod11Confere(digits, 18, 1, 18) &&
         digitoMod11Confere(digits, 19, 1, 19);
}

bool CodigoNVEValido(std::string_view codigo) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return codigo.size() == 6 && isLetter(codigo[0]) && isLetter(codigo[1]) &&
         isDigits(codigo.substr(2));
}

std::string GerarHashCSRT(std::string_view csrt, std::string_view chave) {
  // Both texts are hashed as given, with no filtering, so a key formatted with blanks gives
  // another hash.
  const std::string input = std::string(csrt) + std::string(chave);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digestLength = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &digestLength, EVP_sha1(), nullptr) !=
      1) {
    throw EFiscalDFeException("Falha ao calcular o hashCSRT: " + openSslErrors());
  }
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
  // terminating NUL. The 20 bytes of SHA-1 need 7 groups, 28 characters; the returned length
  // leaves out the NUL.
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digestLength));
  return std::string(reinterpret_cast<const char*>(base64.data()),
                     static_cast<std::size_t>(length));
}

}  // namespace fiscal
