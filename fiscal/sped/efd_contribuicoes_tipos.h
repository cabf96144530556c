#pragma once
// The enumerated fields of the EFD-Contribuições records, each with its code in the file
// (`CodigoSped`), for Registro::setCodigo. The enumerations the EFD ICMS/IPI shares with it
// (IND_MOV, IND_OPER, IND_EMIT, IND_PGTO, IND_FRT, C170 IND_MOV and IND_APUR, TIPO_ITEM) are
// those of efd_icms_ipi_tipos.h.

#include <optional>
#include <string_view>

#include "fiscal/sped/efd_icms_ipi_tipos.h"

namespace fiscal::sped {

// 0000 TIPO_ESCRIT.
enum TTipoEscrituracao { tpEscrOriginal, tpEscrRetificadora };
// 0000 IND_SIT_ESP; indNenhum leaves the field empty.
enum TIndicadorSituacaoEspecial {
  indSitAbertura,
  indSitCisao,
  indSitFusao,
  indSitIncorporacao,
  indSitEncerramento,
  indNenhum
};
// 0000 IND_NAT_PJ.
enum TIndicadorNaturezaPJ {
  indNatPJSocEmpresariaGeral,
  indNatPJSocCooperativa,
  indNatPJEntExclFolhaSal,
  indNatPJSocEmpresariaGeralSCP,
  indNatPJSocCooperativaSCP,
  indNatPJImobiliariaSCP
};
// 0000 IND_ATIV.
enum TIndicadorAtividadePisCofins {
  indAtivIndustrial,
  indAtivPrestadorServico,
  indAtivComercio,
  indAtivFinanceira,
  indAtivImobiliaria,
  indAtivOutros
};
// 0110 COD_INC_TRIB.
enum TCodIncidenciaTributaria {
  codEscrOpIncNaoCumulativo,
  codEscrOpIncCumulativo,
  codEscrOpIncAmbos
};
// 0110 IND_APRO_CRED.
enum TIndicadorApropriacaoCredito { indMetodoApropriacaoDireta, indMetodoDeRateioProporcional };
// 0110 COD_TIPO_CONT.
enum TCodTipoContribuicao { codIndTipoConExclAliqBasica, codIndTipoAliqEspecificas };
// 0110 IND_REG_CUM.
enum TCodCriterioEscrituracao {
  codRegimeCaixa,
  codRegimeCompetEscritConsolidada,
  codRegimeCompetEscritDetalhada
};
// C010 IND_ESCRI.
enum TIndicadorEscrituracao { IndEscriConsolidado, IndEscriIndividualizado };
// C100 and A100 COD_SIT.
enum TSituacaoDocumentoFiscal {
  sdfRegular,
  sdfExtempRegular,
  sdfCancelado,
  sdfCanceladoExtemp,
  sdfDenegado,
  sdfInutilizado,
  sdfComplementar,
  sdfExtempComplementar,
  sdfRegimeEspecial
};
// A100 IND_EMIT.
enum TIndicadorEmitenteServico { iedfProprio, iedfTerceiro };
// A100 IND_OPER.
enum TIndicadorTipoOperacaoServico { itoContratado, itoPrestado };
// F525 IND_REC.
enum TComposicaoReceita {
  crCliente,
  crAdministradoraCartao,
  crTituloCredito,
  crDocumentoFiscal,
  crItemVendido,
  crOutros
};
// 1900 COD_SIT.
enum TSituacaoDocumentoConsolidado { csffRegular, csffCancelado, csffOutros };

// C170 CST_IPI, in the order of the IPI situation table.
enum TFiscalCstIpi {
  stipiEntradaRecuperacaoCredito,  // 00
  stipiEntradaTributadaZero,       // 01
  stipiEntradaIsenta,              // 02
  stipiEntradaNaoTributada,        // 03
  stipiEntradaImune,               // 04
  stipiEntradaComSuspensao,        // 05
  stipiOutrasEntradas,             // 49
  stipiSaidaTributada,             // 50
  stipiSaidaTributadaZero,         // 51
  stipiSaidaIsenta,                // 52
  stipiSaidaNaoTributada,          // 53
  stipiSaidaImune,                 // 54
  stipiSaidaComSuspensao,          // 55
  stipiOutrasSaidas                // 99
};

// The PIS situation codes (CST), in the order of the published table: 01 to 09, 49, 50 to 56,
// 60 to 67, 70 to 75, 98 and 99.
enum TFiscalCstPis {
  stpisValorAliquotaNormal,                       // 01
  stpisValorAliquotaDiferenciada,                 // 02
  stpisQuantidadeAliquotaUnidade,                 // 03
  stpisMonofasicaRevendaAliquotaZero,             // 04
  stpisSubstituicaoTributaria,                    // 05
  stpisAliquotaZero,                              // 06
  stpisIsenta,                                    // 07
  stpisSemIncidencia,                             // 08
  stpisSuspensao,                                 // 09
  stpisOutrasOperacoesSaida,                      // 49
  stpisCreditoReceitaTributadaInterna,            // 50
  stpisCreditoReceitaNaoTributadaInterna,         // 51
  stpisCreditoReceitaExportacao,                  // 52
  stpisCreditoReceitasTributadaENaoTributada,     // 53
  stpisCreditoReceitasTributadaEExportacao,       // 54
  stpisCreditoReceitasNaoTributadaEExportacao,    // 55
  stpisCreditoReceitasTodas,                      // 56
  stpisPresumidoReceitaTributadaInterna,          // 60
  stpisPresumidoReceitaNaoTributadaInterna,       // 61
  stpisPresumidoReceitaExportacao,                // 62
  stpisPresumidoReceitasTributadaENaoTributada,   // 63
  stpisPresumidoReceitasTributadaEExportacao,     // 64
  stpisPresumidoReceitasNaoTributadaEExportacao,  // 65
  stpisPresumidoReceitasTodas,                    // 66
  stpisPresumidoOutrasOperacoes,                  // 67
  stpisAquisicaoSemCredito,                       // 70
  stpisAquisicaoIsenta,                           // 71
  stpisAquisicaoComSuspensao,                     // 72
  stpisAquisicaoAliquotaZero,                     // 73
  stpisAquisicaoSemIncidencia,                    // 74
  stpisAquisicaoSubstituicaoTributaria,           // 75
  stpisOutrasOperacoesEntrada,                    // 98
  stpisOutrasOperacoes                            // 99
};

// The COFINS situation codes, the same table in the same order.
enum TFiscalCstCofins {
  stcofinsValorAliquotaNormal,                       // 01
  stcofinsValorAliquotaDiferenciada,                 // 02
  stcofinsQuantidadeAliquotaUnidade,                 // 03
  stcofinsMonofasicaRevendaAliquotaZero,             // 04
  stcofinsSubstituicaoTributaria,                    // 05
  stcofinsAliquotaZero,                              // 06
  stcofinsIsenta,                                    // 07
  stcofinsSemIncidencia,                             // 08
  stcofinsSuspensao,                                 // 09
  stcofinsOutrasOperacoesSaida,                      // 49
  stcofinsCreditoReceitaTributadaInterna,            // 50
  stcofinsCreditoReceitaNaoTributadaInterna,         // 51
  stcofinsCreditoReceitaExportacao,                  // 52
  stcofinsCreditoReceitasTributadaENaoTributada,     // 53
  stcofinsCreditoReceitasTributadaEExportacao,       // 54
  stcofinsCreditoReceitasNaoTributadaEExportacao,    // 55
  stcofinsCreditoReceitasTodas,                      // 56
  stcofinsPresumidoReceitaTributadaInterna,          // 60
  stcofinsPresumidoReceitaNaoTributadaInterna,       // 61
  stcofinsPresumidoReceitaExportacao,                // 62
  stcofinsPresumidoReceitasTributadaENaoTributada,   // 63
  stcofinsPresumidoReceitasTributadaEExportacao,     // 64
  stcofinsPresumidoReceitasNaoTributadaEExportacao,  // 65
  stcofinsPresumidoReceitasTodas,                    // 66
  stcofinsPresumidoOutrasOperacoes,                  // 67
  stcofinsAquisicaoSemCredito,                       // 70
  stcofinsAquisicaoIsenta,                           // 71
  stcofinsAquisicaoComSuspensao,                     // 72
  stcofinsAquisicaoAliquotaZero,                     // 73
  stcofinsAquisicaoSemIncidencia,                    // 74
  stcofinsAquisicaoSubstituicaoTributaria,           // 75
  stcofinsOutrasOperacoesEntrada,                    // 98
  stcofinsOutrasOperacoes                            // 99
};

// The situation of a PIS, COFINS or IPI code number; nullopt for a number the table lacks.
std::optional<TFiscalCstPis> CstPisDoNumero(int numero);
std::optional<TFiscalCstCofins> CstCofinsDoNumero(int numero);
std::optional<TFiscalCstIpi> CstIpiDoNumero(int numero);

std::string_view CodigoSped(TTipoEscrituracao valor);
std::string_view CodigoSped(TIndicadorSituacaoEspecial valor);
std::string_view CodigoSped(TIndicadorNaturezaPJ valor);
std::string_view CodigoSped(TIndicadorAtividadePisCofins valor);
std::string_view CodigoSped(TCodIncidenciaTributaria valor);
std::string_view CodigoSped(TIndicadorApropriacaoCredito valor);
std::string_view CodigoSped(TCodTipoContribuicao valor);
std::string_view CodigoSped(TCodCriterioEscrituracao valor);
std::string_view CodigoSped(TIndicadorEscrituracao valor);
std::string_view CodigoSped(TSituacaoDocumentoFiscal valor);
std::string_view CodigoSped(TIndicadorEmitenteServico valor);
std::string_view CodigoSped(TIndicadorTipoOperacaoServico valor);
std::string_view CodigoSped(TComposicaoReceita valor);
std::string_view CodigoSped(TSituacaoDocumentoConsolidado valor);
std::string_view CodigoSped(TFiscalCstIpi valor);
std::string_view CodigoSped(TFiscalCstPis valor);
std::string_view CodigoSped(TFiscalCstCofins valor);

}  // namespace fiscal::sped
