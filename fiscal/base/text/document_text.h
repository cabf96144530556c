#pragma once
// Small text helpers shared by the document writers and readers: ISO date-times, address numbers,
// zero fills, hexadecimal texts, XML entities and plain searches. Positions count characters
// from 1.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/base/time/date_time.h"

namespace fiscal {

// "yyyy-mm-ddThh:nn:ss", without offset.
std::string DataHoraToISO(DateTime dataHora);

// The trimmed address number; with `ajustarTagNro`, one or two digits get zeros up to three
// ("5" -> "005"), other texts ("145", "S/N") stay as they are.
std::string AplicarAjusteNro(bool ajustarTagNro, std::string_view numero);

template <typename T>
T EscolherValor(bool condicao, T seVerdadeiro, T seFalso) {
  return condicao ? seVerdadeiro : seFalso;
}

// The number zero-filled to `largura`; a wider number comes back whole ("-05" for -5 in 3).
std::string PreencherZeros(std::int64_t valor, int largura);

// The value of a hexadecimal text ("1F" -> 31). Throws EConvertError for an empty text, a
// character that is no hex digit, or a value beyond 64 bits.
std::int64_t HexParaInteiro(std::string_view hex);
// The characters (U+0000..U+00FF) whose codes are the successive pairs of hex digits ("E3" ->
// "ã"); a last lone digit counts alone. Throws EConvertError for a character that is no hex digit.
std::string HexParaTexto(std::string_view hex);

// The text with its entities decoded once, left to right, as ConvertXmlEntities decodes them
// ("&amp;lt;" gives "&lt;", "&#xE3;" gives "ã"), then trimmed. A malformed reference stays.
std::string DecodificarEntidadesXML(std::string_view texto);

// Not empty and only digits.
bool ContemSoDigitos(std::string_view texto);

// True for 1899-12-30, the empty date.
bool DataVazia(int ano, int mes, int dia);

// The 1-based position of the first `subTexto` in `texto` at or after position `inicio` (from
// 1 when `inicio` is below 1); 0 when there is none or `subTexto` is empty.
int PosAPartirDe(std::string_view subTexto, std::string_view texto, int inicio);

}  // namespace fiscal
