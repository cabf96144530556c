#pragma once
// The NFC-e DANFE and the receipt of an NFC-e event (cancellation, correction) as tagged text
// in the buffer of a receipt printer, which prints it. The printer's columns size every line;
// its settings and stored logo stand in for the roll width, margins and logo. Qt-free.

#include <string>
#include <vector>

#include "fiscal/danfe/escpos/pos_printer.h"
#include "fiscal/dfe/nfe_event_batch.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"

namespace fiscal {

class TFiscalNFeDANFeESCPOS : public TFiscalNFeDANFCEClass {
 public:
  TFiscalNFeDANFeESCPOS() = default;
  ~TFiscalNFeDANFeESCPOS() override;

  std::string ClassName() const override { return "TFiscalNFeDANFeESCPOS"; }

  // The printer; not owned, null when none is linked. The link clears itself when the printer
  // is destroyed.
  TFiscalPosPrinter* PosPrinter() const { return posPrinter_; }
  void SetPosPrinter(TFiscalPosPrinter* value);

  // The note being printed and the event batch of the last event receipt; not owned.
  const TNFe* FpNFe() const { return fpNFe_; }
  const TEventoNFe* FpEvento() const { return fpEvento_; }

  // Each print empties the printer's buffer first, writes the document and prints it with
  // NumCopias copies. EFiscalNFeException "Componente PosPrinter não associado" without a
  // printer (nothing written), "Componente FiscalNFe não atribuído" without a note and a linked
  // component; the printer's exceptions pass with the buffer emptied.
  void ImprimirDANFE(const TNFe* NFE = nullptr) override;
  // The event receipt of the linked component's first event, for `NFE` or the component's first
  // note: "XML da NFe não informado, obrigatório para o modelo ESCPOS" when it has none, "Arquivo
  // de Evento não informado!" when there is no event.
  void ImprimirDANFECancelado(const TNFe* NFE = nullptr) override;
  // Without the items; ImprimeItens comes back as it was, also after a failure.
  void ImprimirDANFEResumido(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTO(const TNFe* NFE = nullptr) override;

  // Free text: the stored logo first when `ALogo`, left-aligned lines, then a cut or a feed.
  void ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias, bool ACortaPapel,
                         bool ALogo);

 private:
  TFiscalPosPrinter& impressora() const;
  void AtivarPosPrinter();
  void MontarDANFe(const TNFe* NFE, bool AResumido);
  void GerarCabecalho();
  void GerarTituloDocumento();
  void GerarItens();
  void GerarTotais();
  void GerarPagamentos();
  void GerarConsultaChave();
  std::string TextoQRCode() const;
  std::string GerarConsumidor(bool ALateral) const;
  std::string GerarIdentificacaoNota(bool ALateral) const;
  // `APreenchimento` 0 for none.
  std::string GerarMensagemFiscal(char32_t APreenchimento) const;
  void GerarInfAdFisco();
  std::string GerarQRCode(const std::string& ATextoQRCode, bool AComProtocolo) const;
  void GerarInfCompl();
  void GerarTributos();
  void GerarRodape();
  void GerarDadosEvento();
  void GerarJustificativaCorrecao();
  static void NormalizarLinhas(std::vector<std::string>& AList);

  void adicionar(std::string linha);
  const TNFe& nfe() const { return *fpNFe_; }
  int condensada() const;
  bool modoPagina() const;

  TFiscalPosPrinter* posPrinter_ = nullptr;
  const TNFe* fpNFe_ = nullptr;
  const TEventoNFe* fpEvento_ = nullptr;
};

}  // namespace fiscal
