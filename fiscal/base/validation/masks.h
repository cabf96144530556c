#pragma once
// Display masks for CPF, CNPJ, state registrations, CEP, phone numbers, cheque, PIS and SUFRAMA.
// Pure functions of UTF-8 text.

#include <string>
#include <string_view>

namespace fiscal {

// Writes `value` (trimmed) into `mask`, right to left: each "*" takes the value's next character
// from its end, '0' once the value is used up; other mask characters are copied. Surplus leading
// characters of the value are dropped.
std::string ApplyDigitMask(std::string_view value, std::string_view mask);

// "000.000.000-00" of the digits, filled in front with '0' (a longer text keeps its first 11).
std::string MaskCPF(std::string_view text);
// "00.000.000/0000-00" of the digits, filled in front with '0' (a longer text keeps its first 14).
std::string MaskCNPJ(std::string_view text);
// MaskCNPJ for exactly 14 digits, the empty text for none, MaskCPF otherwise.
std::string MaskCNPJOrCPF(std::string_view text);
// "000000-0" of the trimmed text filled in front to 7.
std::string MaskCheque(std::string_view text);
// "00.00000.000.0" of the trimmed text filled in front to 11.
std::string MaskPIS(std::string_view text);
// The SUFRAMA registration as it stands.
std::string MaskSuframa(std::string_view text);
// "00000-000" of the digits; five digits are taken as the CEP's prefix.
std::string MaskCEP(std::string_view text);
std::string MaskCEPInt(int cep);
// The display mask of a registration of the UF ("*" per character for an unknown UF).
std::string IEMaskForUF(std::string_view registration, std::string_view uf);
// The registration shown in its UF's mask; "ISENTO" (any case) unchanged.
std::string MaskIE(std::string_view registration, std::string_view uf);
// A phone number shown by its digit count; `areaCode` is put in front of a number of up to nine
// digits. No digits (or only zeros) give the empty text.
std::string MaskPhone(std::string_view number, std::string_view areaCode);

}  // namespace fiscal
