#pragma once
// The 44-digit access key of an electronic fiscal document (NF-e, NFC-e and the models that share
// its layout), and the checks of the identifiers an NF-e item may carry. Routines that take a key
// or a number keep only its digits first. Only GerarChaveAcesso throws; the others answer false,
// the empty text or 0.

#include <optional>
#include <string>
#include <string_view>

#include "fiscal/base/time/date_time.h"

namespace fiscal {

// Numeric codes with a meaning of their own in GerarChaveAcesso.
inline constexpr int kCodigoNumericoAleatorio = -1;  // 0 as well: a random code
inline constexpr int kCodigoNumericoZerado = -2;     // eight zeros

// The key: cUF (2 digits), emission YYMM, CNPJ or CPF filled to 14, model (2), series (3),
// number (9), emission type (1), numeric code (8) and the modulo-11 check digit. A code of -1 or
// 0 draws a random one from 1 to 99999998, -2 writes zeros. Throws EFiscalDFeException for a
// negative or over-wide part or a document of more than 14 digits; nothing is ever cut.
std::string GerarChaveAcesso(int codigoUF, DateTime dataEmissao, std::string_view cnpjCpf,
                             int serie, int numero, int tipoEmissao, int codigoNumerico,
                             int modelo);

// The check digit of exactly 43 digits (weights 2 to 9 from the right); nullopt when the text's
// digits are not 43.
std::optional<int> CalcularDigitoChave(std::string_view chave);

// 44 digits, right check digit, valid state code, valid YYMM, the model of a document that
// carries such a key (55, 57, 58, 59, 62 to 67), and a valid CNPJ at positions 7-20 (a valid CPF
// at 10-20 for the series 920 to 969 of issuers identified by CPF).
bool ChaveAcessoValida(std::string_view chave);

// Exactly four digits with a month from 01 to 12.
bool AAMMValido(std::string_view aamm);

// The model (positions 21-22) of a valid key, else the empty text.
std::string ExtrairModeloChave(std::string_view chave);
// Positions 1-2; 0 when the key is too short. No validity test.
int ExtrairUFChave(std::string_view chave);
// Positions 36-43 (38-43 for model 59); 0 when the key is too short.
int ExtrairCodigoNumericoChave(std::string_view chave);
// Position 35; 0 for model 59 or when the key is too short.
int ExtrairTipoEmissaoChave(std::string_view chave);
// The last digit; -1 when the text holds no digit.
int ExtrairDigitoChave(std::string_view chave);

// The digits in groups of four separated by one blank ("3518 0511 ... 1234").
std::string FormatarChaveAcesso(std::string_view chave);
// The trimmed text filled with "0" to nine characters, shown as "000.001.234"; a longer text
// shows its first nine characters.
std::string FormatarNumeroDocumento(std::string_view numero);

// Item identifiers. Years are two digits compared with today's year from `relogio`.
// Import declaration: 12 digits, the year within one of today's.
bool NumeroDIValido(std::string_view numero, const Clock& relogio = SystemClock());
// Simplified import declaration or admission document: 11 or 12 digits, first 2 or 4, year at
// positions 2-3 within one of today's, last digit the modulo-11 digit of the others.
bool NumeroDSIouDAValido(std::string_view numero, const Clock& relogio = SystemClock());
// Export registration: 12 digits, year within one of today's, positions 10-12 not "000".
bool NumeroREValido(std::string_view numero, const Clock& relogio = SystemClock());
// Drawback act: 9 digits (of 11 the first two are dropped), year within two of today's, ninth
// digit the modulo-11 digit of the first eight.
bool NumeroDrawbackValido(std::string_view numero, const Clock& relogio = SystemClock());
// RECOPI number: 20 digits ending in two modulo-11 digits (weights 1 to 18 and 1 to 19).
bool NumeroRECOPIValido(std::string_view numero);
// NVE code: two ASCII letters and four digits, nothing else.
bool CodigoNVEValido(std::string_view codigo);

// hashCSRT: Base64 of the SHA-1 of the CSRT followed by the key (28 characters).
std::string GerarHashCSRT(std::string_view csrt, std::string_view chave);

}  // namespace fiscal
