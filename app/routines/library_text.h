#pragma once
// Free routines that shape text, numbers and dates for screens, fixed-width register files and
// fiscal-printer texts, and check Brazilian tax identifiers. No state; positions count characters.

#include <string>
#include <string_view>

#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// The digits "0".."9" of the text, in their order.
std::string SomenteNumeros(std::string_view text);

// The trimmed text left-padded with "0" up to `width`; a longer text is returned whole.
std::string ZerosEsquerda(std::string_view text, int width);

// Mode 0: blanks in front up to `width`; mode 1: blanks behind; other modes, or a text already
// at or above the width: the text unchanged (never cut).
std::string CompletaEspacos(std::string_view text, int mode, int width);

// Exactly `width` characters: the text cut at the width, then "?" beyond its end.
std::string CompletaInterrogacao(std::string_view text, int width);

// The value taken at 15 significant digits and cut toward zero at `decimals` places, as money
// (four decimals: above four, rounded at the fourth).
fiscal::Money TruncaDecimais(double value, int decimals);

// The value with `decimals` places and "," (halves away from zero), blanks in front up to `width`.
std::string FormataValorAlinhado(double value, int decimals, int width);

// A fuel totaliser reading or stock volume: three decimals, zero-filled to nine characters, a
// "." after the second ("01.234,500" for 1234.5). A wider reading keeps every digit, its integer
// part grouped by thousands ("123.456,789" for 123456.789): a volume never loses one.
std::string FormataEncerrante(double value);

// The text with every `character` replaced by `replacement`.
std::string SubstituiCaractere(std::string_view text, char32_t character,
                               std::string_view replacement);

// A caption without its "&" markers ("&Arquivo" -> "Arquivo").
std::string RemoveEComercial(std::string_view text);

// The n-th "/"-separated part of a payment term as an integer ("30/60/90", 2 -> 60); n = 0 or
// beyond the last part gives the last part. Throws fiscal::EConvertError for an empty or
// non-numeric part.
int CampoData(std::string_view text, int n);

// "P": (100 + margin) / 100; "N": (100 - margin) / 100; any other mode: 0.
double FatorMargem(std::string_view mode, double margin);

// CNPJ and CPF check digits, after removing ".", "-", "/" and blanks; false (never a throw) unless
// exactly 14 (CNPJ) or 11 (CPF) digits remain and both check digits are right.
bool ValidaCNPJ(std::string_view text);
bool ValidaCPF(std::string_view text);

// A foreigner's document as a note carries it (idEstrangeiro): 5 to 20 characters (UTF-8 text,
// counted as characters), each from "!" (U+0021) to "ÿ" (U+00FF), so no blank, control or other
// character. The empty document is not one: the caller decides whether none is allowed.
bool ValidaDocumentoEstrangeiro(std::string_view text);

// A valid EAN-13 code (GS1 check digit).
bool ValidaGTIN(std::string_view text);

// Today at 00:00, and the current time of day alone.
fiscal::DateTime DataAtual(const fiscal::Clock& clock);
fiscal::DateTime HoraAtual(const fiscal::Clock& clock);
fiscal::DateTime DataAtual();
fiscal::DateTime HoraAtual();

// The same date-time on the first / last day of its month (time of day kept).
fiscal::DateTime PrimeiroDiaMes(fiscal::DateTime value);
fiscal::DateTime UltimoDiaMes(fiscal::DateTime value);

// Gregorian leap year of the date's year.
bool AnoBissexto(fiscal::DateTime value);

// "DOMINGO", "SEGUNDA", ..., "SABADO".
std::string NomeDiaSemana(fiscal::DateTime value);

}  // namespace app
