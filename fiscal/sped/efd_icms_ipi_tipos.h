#pragma once
// The enumerated fields of the EFD ICMS/IPI records, each with its code in the file
// (`CodigoSped`), for Registro::setCodigo.

#include <string>
#include <string_view>

namespace fiscal::sped {

// The layout version of 0000 COD_VER counted from 0: version n is written as the code n + 1 in
// three digits (0 gives "001", 19 gives "020").
std::string CodigoVersaoLeiaute(int ordinal);

// IND_MOV of the x001 records.
enum TIndicadorMovimento { imComDados, imSemDados };
// 0000 COD_FIN.
enum TCodFinalidade { raOriginal, raSubstituto };
// 0000 IND_PERFIL.
enum TPerfil { pfPerfilA, pfPerfilB, pfPerfilC };
// 0000 IND_ATIV.
enum TIndicadorAtividade { atIndustrial, atOutros };
// 0200 TIPO_ITEM.
enum TTipoItem {
  tiMercadoriaRevenda,
  tiMateriaPrima,
  tiEmbalagem,
  tiProdutoProcesso,
  tiProdutoAcabado,
  tiSubproduto,
  tiProdutoIntermediario,
  tiMaterialConsumo,
  tiAtivoImobilizado,
  tiServicos,
  tiOutrosInsumos,
  tiOutras
};
// C100 IND_OPER.
enum TIndicadorOperacao { tpEntradaAquisicao, tpSaidaPrestacao };
// C100 and G130 IND_EMIT.
enum TIndicadorEmitente { edEmissaoPropria, edTerceiros };
// C100 and C460 COD_SIT.
enum TSituacaoDocto {
  sdRegular,
  sdExtempRegular,
  sdCancelado,
  sdCanceladoExtemp,
  sdDoctoDenegado,
  sdDoctoNumInutilizada,
  sdFiscalCompl,
  sdExtempCompl,
  sdRegimeEspecNEsp
};
// C100 IND_PGTO.
enum TIndicadorPagamento { tpVista, tpPrazo, tpOutros };
// C100 IND_FRT.
enum TIndicadorFrete {
  tfPorContaEmitente,
  tfPorContaDestinatario,
  tfPorContaTerceiros,
  tfProprioPorContaRemetente,
  tfProprioPorContaDestinatario,
  tfSemCobrancaFrete
};
// C170 IND_MOV.
enum TMovimentacaoFisica { mfSim, mfNao };
// C170 and E500 IND_APUR.
enum TApuracaoIPI { iaMensal, iaDecendial };
// E116 IND_PROC; opNenhum leaves the field empty.
enum TOrigemProcesso { opSefaz, opJusticaFederal, opJusticaEstadual, opOutros, opNenhum };
// E210 IND_MOV_ST.
enum TMovimentoST { mstSemOperacaoST, mstComOperacaoST };
// G125 TIPO_MOV.
enum TTipoMovimentacaoBem { mbcSI, mbcIM, mbcIA, mbcCI, mbcMC, mbcBA, mbcAT, mbcPE, mbcOT };
// H005 MOT_INV.
enum TMotivoInventario {
  miFinalPeriodo,
  miMudancaTributacao,
  miBaixaCadastral,
  miRegimePagamento,
  miDeterminacaoFiscos,
  miControleMercadoriasST
};
// H010 IND_PROP.
enum TPosseItem { piInformante, piInformanteNoTerceiro, piTerceiroNoInformante };
// 1350 TIPO_MEDICAO.
enum TTipoMedicao { medAnalogico, medDigital };

std::string_view CodigoSped(TIndicadorMovimento valor);
std::string_view CodigoSped(TCodFinalidade valor);
std::string_view CodigoSped(TPerfil valor);
std::string_view CodigoSped(TIndicadorAtividade valor);
std::string_view CodigoSped(TTipoItem valor);
std::string_view CodigoSped(TIndicadorOperacao valor);
std::string_view CodigoSped(TIndicadorEmitente valor);
std::string_view CodigoSped(TSituacaoDocto valor);
std::string_view CodigoSped(TIndicadorPagamento valor);
std::string_view CodigoSped(TIndicadorFrete valor);
std::string_view CodigoSped(TMovimentacaoFisica valor);
std::string_view CodigoSped(TApuracaoIPI valor);
std::string_view CodigoSped(TOrigemProcesso valor);
std::string_view CodigoSped(TMovimentoST valor);
std::string_view CodigoSped(TTipoMovimentacaoBem valor);
std::string_view CodigoSped(TMotivoInventario valor);
std::string_view CodigoSped(TPosseItem valor);
std::string_view CodigoSped(TTipoMedicao valor);

}  // namespace fiscal::sped
