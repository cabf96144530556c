#pragma once
// A complete note built in code for the DANFE tests and benchmarks.

#include <string>

#include "fiscal/danfe/dados/dados_inutilizacao.h"
#include "fiscal/nfe/nfe.h"

namespace danfe_teste {

// An authorised sale of layout 4.00 from São Paulo with `itens` items, an invoice with three
// instalments, a carrier with volumes, additional information and its protocol.
fiscal::TNFe NotaAutorizada(int itens = 3);
// An authorised NFC-e (model 65) of layout 4.00 from São Paulo with `itens` items sold to a
// consumer identified by CPF, paid in cash with change, its QR-code text and query address.
fiscal::TNFe NotaNFCe(int itens = 3);
// Gives the note a new key for another number (keeping every other field).
void Renumerar(fiscal::TNFe& nota, int numero, fiscal::TpcnTipoEmissao tpEmis);
// The 44 digits of the note's key.
std::string Chave(const fiscal::TNFe& nota);
// The voiding of numbers 10 to 20 of series 1 of that issuer in 2026, accepted (102) with its
// protocol.
fiscal::DadosInutilizacao InutilizacaoAceita();

}  // namespace danfe_teste
