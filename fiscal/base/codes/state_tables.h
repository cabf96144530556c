#pragma once
// Checks and lookups of the codes a fiscal document carries: states, countries, municipalities,
// service-list items and the registrations of the parties. They never throw for a bad value: a
// check answers false, a lookup the empty text or 0.

#include <string>
#include <string_view>

namespace fiscal {

// The abbreviation of an IBGE state code; "DF" for the national bodies 90 and 91; empty when
// the code is no state.
std::string CodigoIBGEToUF(int codigo);
// The IBGE code of an abbreviation (exact, upper case); 0 for "EX" (abroad) and unknown texts.
int UFToCodigoIBGE(std::string_view uf);
// The 27 state codes, 90 and 91.
bool CodigoUFValido(int codigo);
// The 27 abbreviations and "EX".
bool UFValida(std::string_view uf);

// 1 for a code of the BACEN country table, 0 for a code outside it whose check digit is right,
// -1 otherwise (also for a negative code or one of more than four digits).
int VerificarCodigoPais(int codigo);
// A 7-digit IBGE municipality code with its check digit, a listed exception, or 9999999.
bool CodigoMunicipioValido(int codigo);
// An item of the municipal service list written without the dot (1401 is item 14.01).
bool CodigoListaServicoValido(int codigo);
// 1 is valid in every layout, 2 from layout 4.00 on.
bool ValorNaListaPorVersao(int codigo, double versao);

// True when the document validator accepts the text as that kind of document.
bool CNPJValido(std::string_view cnpj);
bool CPFValido(std::string_view cpf);
bool GTINValido(std::string_view gtin);
bool PrefixoGTINValido(std::string_view gtin);
bool InscricaoEstadualValida(std::string_view inscricao, std::string_view uf);
// Nine digits (other characters ignored), the last a modulo-11 digit of the first eight.
bool InscricaoSuframaValida(std::string_view inscricao);

// Lookups in the municipality file "MunIBGE-UF<state code>.txt" of `pasta` (when empty, the
// "MunIBGE" folder beside the program): one municipality per line, the code in columns 1-7, a
// separator and the name. UTF-8 files; a file that is not UTF-8 is read as Windows-1252.
// The name of the municipality with that code; empty when the file or the code is missing.
std::string ObterNomeMunicipioIBGE(std::string_view uf, int codigo, std::string_view pasta);
// The code of the municipality with that whole name, accents and case ignored; 0 when missing.
int ObterCodigoMunicipioIBGE(std::string_view nome, std::string_view uf, std::string_view pasta);

}  // namespace fiscal
