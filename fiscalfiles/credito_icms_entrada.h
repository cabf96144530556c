#pragma once
// Whether an entry credits the ICMS its document shows, decided once from the operation for every
// file that declares it. The document's own amounts stay as stored; what changes with the rule is
// what the declarant writes as its credit (C170/C190 of the EFD ICMS/IPI, and so E110). Standard
// C++ only.

#include <cstddef>
#include <string>
#include <string_view>

#include "fiscalfiles/situacao_tributaria.h"

namespace fiscalfiles {

// The operations (a CFOP's last three digits) of entries for the fixed assets: a purchase (551)
// and one of goods under ICMS-ST (406).
inline constexpr std::string_view kOperacoesDoAtivo[] = {"551", "406"};
// The operations of entries for use and consumption: a purchase (556) and one of goods under
// ICMS-ST (407).
inline constexpr std::string_view kOperacoesDeUsoEConsumo[] = {"556", "407"};
// The operation of a purchase for resale of goods under ICMS-ST.
inline constexpr std::string_view kOperacoesSobSubstituicao[] = {"403"};

// Whether the CFOP's text (four digits; anything else is no entry) is an entry whose operation is
// one of `operacoes`.
template <std::size_t N>
constexpr bool EntradaDaOperacao(std::string_view cfop, const std::string_view (&operacoes)[N]) {
  cfop = CodigoAparado(cfop);
  if (cfop.size() != 4 || cfop[0] < '1' || cfop[0] > '3') return false;
  for (const std::string_view operacao : operacoes)
    if (cfop.substr(1) == operacao) return true;
  return false;
}

// An entry for the fixed assets: its purchase's classification appropriates the ICMS of the
// assets (`classificacaoDoAtivo`, classificacao.apropriar_icms_ap 'S'), or its CFOP is x551 or
// x406.
constexpr bool EntradaDoAtivo(std::string_view cfop, bool classificacaoDoAtivo) {
  return classificacaoDoAtivo || EntradaDaOperacao(cfop, kOperacoesDoAtivo);
}

// What an entry's ICMS is to its buyer.
enum class CreditoDaEntrada {
  credita,       // the ICMS the document shows is the month's credit
  substituicao,  // goods under ICMS-ST: the supplier's own ICMS is part of the tax already
                 // collected for the whole chain, no credit of the buyer's
  usoEConsumo,   // bought for use and consumption: no credit (LC 87/1996, art. 33, I)
  ativo,         // a fixed asset: credited through the CIAP in 48 instalments, not at once
};

// The credit of an entry of CFOP `cfop` and ICMS situation `situacao` as the declarant writes it
// (three digits with its origin, a supplier's CSOSN already turned into its situation: 500 is
// 60): the fixed assets first (EntradaDoAtivo), then use and consumption (x556, x407), then the
// goods under ICMS-ST (x403, or the situation of ICMS charged before by ST, 60, or of the fuels'
// ICMS retained before, 61); any other entry credits.
constexpr CreditoDaEntrada CreditoIcmsDaEntrada(std::string_view cfop, std::string_view situacao,
                                                bool classificacaoDoAtivo) {
  if (EntradaDoAtivo(cfop, classificacaoDoAtivo)) return CreditoDaEntrada::ativo;
  if (EntradaDaOperacao(cfop, kOperacoesDeUsoEConsumo)) return CreditoDaEntrada::usoEConsumo;
  if (EntradaDaOperacao(cfop, kOperacoesSobSubstituicao) || SituacaoEntre(situacao, {"60", "61"}))
    return CreditoDaEntrada::substituicao;
  return CreditoDaEntrada::credita;
}

// Whether the entry's ICMS is the month's credit (CreditoIcmsDaEntrada gives credita).
constexpr bool CreditaIcms(std::string_view cfop, std::string_view situacao,
                           bool classificacaoDoAtivo) {
  return CreditoIcmsDaEntrada(cfop, situacao, classificacaoDoAtivo) == CreditoDaEntrada::credita;
}

// The SQL condition that an item row is an entry for the fixed assets (EntradaDoAtivo), true or
// false and never unknown: `classificacao` gives its purchase's apropriar_icms_ap, `cfop` its CFOP.
inline std::string EntradaDoAtivoSql(std::string_view classificacao, std::string_view cfop) {
  std::string cfops;
  for (const char destino : {'1', '2', '3'}) {
    for (const std::string_view operacao : kOperacoesDoAtivo) {
      if (!cfops.empty()) cfops += ",";
      cfops += "'" + std::string(1, destino) + std::string(operacao) + "'";
    }
  }
  return "(coalesce(" + std::string(classificacao) + ", 'N') = 'S' or coalesce(trim(" +
         std::string(cfop) + "), '') in (" + cfops + "))";
}

// The "and" that keeps the item rows `i` of a purchase that are not for the fixed assets, their
// purchase's classification read by i.idcompra.
inline std::string ItemForaDoAtivoSql() {
  return "and not " +
         EntradaDoAtivoSql(
             "(select cf_ativo.apropriar_icms_ap from compras c_ativo\n"
             " inner join classificacao cf_ativo"
             " on cf_ativo.id = c_ativo.id_classificacao\n"
             " where c_ativo.id = i.idcompra)",
             "i.cfop") +
         "\n";
}

}  // namespace fiscalfiles
