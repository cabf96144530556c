#pragma once
// The process-wide values of the current company: its id, the document model and the program's
// name, and the configuration cache that TDmTorvane::CarregaDadosEmpresa fills once after login.

#include <QString>

#include <array>

namespace app {

extern int gIDEmpresa;           // the current company, the filter of most queries
extern int gModeloDocumento;     // 0 = NF-e, 1 = NFC-e
extern QString gNomeAplicativo;  // the executable's file name without its extension

extern int gTipoEmpresa;
extern int gGrupoPadrao;
extern int gTipoComissao;
extern int gTipoCalcPerc;
extern int gDiasAgenda;
extern int gModeloPedido;
extern double gIndiceTijolo;
extern double gIndiceIsopor;
extern double gIndiceOutros;
extern double gMargemLucro;
extern QString gPedEditarCli;
extern QString gRazaoSocial;
extern QString gEstoqueNegativo;
extern QString gConfLancCaixa;
extern QString gPermitirValorNegativo;
extern QString gNumPedSeq;
extern QString gAtualizarPreco;
extern QString gControlarEstComp;
extern QString gCodReceita;
extern QString gVerificaGTIN;
extern QString gGerarGTIN;
// Full commission per weekday, Monday (0) to Sunday (6).
extern std::array<bool, 7> gComissaoIntegral;

}  // namespace app
