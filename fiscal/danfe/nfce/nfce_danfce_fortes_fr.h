#pragma once
// The two layouts of the NFC-e roll, built for one print and dropped after it: the sale
// document (header, items, totals, payments, consultation key, consumer, QR code, footer) and
// the cancellation document, each a list of bands whose handlers fill them from the note.

#include <QImage>
#include <string>

#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"
#include "fiscal/danfe/render/relatorio_bobina.h"
#include "fiscal/danfe/render/saida.h"

namespace fiscal {

class TFiscalNFeDANFCeFortesFr {
 public:
  // `owner` gives the settings and the note (its FpNFe, which must be set).
  explicit TFiscalNFeDANFCeFortesFr(const TFiscalNFeDANFCeFortes& owner);
  TFiscalNFeDANFCeFortesFr(const TFiscalNFeDANFCeFortesFr&) = delete;
  TFiscalNFeDANFCeFortesFr& operator=(const TFiscalNFeDANFCeFortesFr&) = delete;

  const TFiscalNFeDANFCeFortes& fFiscalNFeDANFCeFortes;
  int fNumItem = 0;
  int fNumPagto = 0;
  bool fResumido = false;  // no item lines, items legend or gap band
  TFiscalNFeDANFCeFiltro fFiltro = fiNenhum;

  RelatorioBobina rlVenda;
  RelatorioBobina rlCancelamento;
  ExportacaoPdf RLPDFFilter1;

  // The issuer's address line and documents line.
  std::string MontarEnderecoEmitente() const;
  std::string MontarDocumentosEmitente() const;
  // The note's QR-code text: its own, or the linked component's (empty without one).
  std::string TextoQRCode() const;
  // The consultation address: the note's own, or the linked component's.
  std::string URLConsulta() const;

 private:
  const TNFe& nfe() const;
  const TDetCollectionItem& item() const;
  double larguraPx() const;  // the content width of the roll
  std::string linhaConsumidor(bool cancelamento) const;
  std::string enderecoConsumidor() const;
  bool consumidorIdentificado() const;

  void montarVenda();
  void montarCancelamento();

  void rlVendaBeforePrint(bool& PrintIt);
  void rlbLegendaBeforePrint(bool& PrintIt);
  void rlbDetItemBeforePrint(bool& PrintIt);
  void rlbDescItemBeforePrint(bool& PrintIt);
  void rlbOutroItemBeforePrint(bool& PrintIt);
  void rlbChaveDeAcessoBeforePrint(bool& PrintIt);
  void rlbRodapeBeforePrint(bool& PrintIt);
  void lSistemaBeforePrint(RotuloFaixa& rotulo, const char* legenda) const;
  void rlCancelamentoBeforePrint(bool& PrintIt);
  void rlbMensagemFiscalCancBeforePrint(bool& PrintIt);

  // Sale document.
  Faixa rlbDadosCliche, rlbMsgDANFe, rlbMsgContingencia, rlbLegenda, rlbDetItem, rlbDescItem,
      rlbOutroItem, rlbGap, rlbTotal, rlbTotalAcrescimo, rlbTotalDesconto, rlbTotalAPagar,
      rlbPagamentoTitulo, rlbPagamento, rlbTroco, rlbChaveDeAcesso, rlbConsumidor,
      rlbMensagemFiscal, rlbQRCode, rlbQRLateral, rlbRodape;
  RotuloFaixa lNomeFantasia, lRazaoSocial, lEndereco, lMsgContingencia, lLegendaItens, mLinhaItem,
      mLinhaTotalItem, lDesconto, lValorLiquido, lOutro, lOutroValLiq, lTitConsulteChave,
      lURLConsulta, lChaveDeAcesso, lConsumidor, lNomeConsumidor, lEnderecoConsumidor, lNumeroSerie,
      lProtocolo, lDataAutorizacao, lContingencia, lCancelada, lMensagemFiscal, lConsumidor1,
      lNomeConsumidor1, lEnderecoConsumidor1, lNumeroSerie1, lProtocolo1, lDataAutorizacao1,
      lContingencia1, lMensagemFiscal1, lObservacoes, lTitLei12741, lSistema;
  QImage imgLogo, imgQRCode, imgQRCodeLateral;
  bool pLogo = false;  // the logo panel is shown
  bool descontoComValorLiquido = true;
  double pGapEspacofinalVenda = 0;

  // Cancellation document.
  Faixa RLBand11, RLBand10, RLBand12, rlbMensagemContribuinteCanc, rlbConsumidorCanc,
      rlbMensagemFiscalCanc, rlbRodapeCanc;
  RotuloFaixa lNomeFantasiaCanc, lRazaoSocialCanc, lEmitCNPJ_IE_IM_Camc, lEnderecoCanc,
      lObservacoesCanc, lCPF_CNPJ_ID_Canc, lEnderecoConsumidorCanc, lMensagemFiscalCanc,
      lNumeroSerieCanc, lEmissaoViaCanc, lTitConsulteChaveCanc, lChaveDeAcessoCanc, lCanceladaCanc,
      lProtocoloCanc, lSistemaCanc;
  QImage imgQRCodeCanc;
  double pGapEspacofinalCancelamento = 0;
};

}  // namespace fiscal
