/*
 * Builds the receipt as tagged text lines in the linked printer's buffer and hands that buffer to
 * the printer, which turns the tags into commands. Each print entry point activates the printer
 * and empties the buffer. The note printers then point fpNFe_ (and fpEvento_ for events) at the
 * data, and the Gerar methods read it through those pointers, so the pointers must be set before
 * any of them runs. Some Gerar methods append straight to the buffer; others return text, so that
 * the same block can go full width or into the narrow region beside the QR code. Call order is
 * print order.
 */
#include "fiscal/danfe/escpos/nfce_danfe_escpos.h"

#include <algorithm>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/text_wrap.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/validation/masks.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"

namespace fiscal {

namespace {

// Both linhasDe and the printer's decoder count this CR LF pair as one break, not two.
constexpr std::string_view kQuebra = "\r\n";

std::string dinheiro(Money valor) {
  return FormatNumberPtBr(",0.00", valor.toDouble());
}

// The sign comes from the mask, not the amount: a positive discount is passed with "-,0.00" and a
// positive surcharge with "+,0.00".
std::string mascara(std::string_view mascara, Money valor) {
  return FormatNumberPtBr(mascara, valor.toDouble());
}

// The '|' in the text marks where its columns part; the space is the filler between them, so a
// label stays left and its amount goes to the right edge.
std::string justificado(std::string_view texto, int largura) {
  return FitJustified(texto, largura, U'|', U' ', true);
}

std::string quebrado(std::string_view texto, int colunas) {
  return WrapToColumns(texto, colunas, U' ');
}

// Puts breaks between the lines and none after the last, because the buffer ends every entry with
// its own line feed. An empty list gives an empty string.
std::string juntar(const std::vector<std::string>& linhas) {
  std::string texto;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) texto += kQuebra;
    texto += linhas[i];
  }
  return texto;
}

// The text's lines as a string list takes them: a final line break adds no empty line.
std::vector<std::string> linhasDe(std::string_view texto) {
  std::vector<std::string> linhas;
  std::string linha;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r' || texto[i] == '\n') {
      // CR LF is consumed as a pair, while a lone CR or LF also ends a line. "a\r\n\r\nb"
      // therefore gives "a", "" and "b", keeping the blank line in the middle.
      if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      linhas.push_back(std::move(linha));
      linha.clear();
      continue;
    }
    linha.push_back(texto[i]);
  }
  if (!linha.empty()) linhas.push_back(std::move(linha));
  return linhas;
}

// The date and time, or nothing for the empty date.
std::string dataHora(DateTime valor) {
  return valor.isEmpty() ? std::string() : FormatDateTimePtBr(valor);
}

// Issuers' free text uses ';' as a line break; each one becomes a real break before printing.
std::string comQuebras(std::string_view texto) {
  return ReplaceAllAnsi(texto, ";", kQuebra);
}

}  // namespace

// Unlinks from the printer, which otherwise would still hold the address of posPrinter_ and write
// null through it after this object is gone.
TFiscalNFeDANFeESCPOS::~TFiscalNFeDANFeESCPOS() {
  SetPosPrinter(nullptr);
}

// The printer keeps the address of posPrinter_, not its value. The old printer must drop that
// address before the member changes; if it kept it, its destruction would null a link that by then
// points to the new printer. Setting the same printer again does nothing.
void TFiscalNFeDANFeESCPOS::SetPosPrinter(TFiscalPosPrinter* value) {
  if (posPrinter_ == value) return;
  if (posPrinter_ != nullptr) posPrinter_->Desvincular(&posPrinter_);
  posPrinter_ = value;
  if (posPrinter_ != nullptr) posPrinter_->Vincular(&posPrinter_);
}

// Every use of the printer here goes through this check, so a missing printer ends in an exception
// and not in a null dereference.
TFiscalPosPrinter& TFiscalNFeDANFeESCPOS::impressora() const {
  if (posPrinter_ == nullptr) throw EFiscalNFeException("Componente PosPrinter não associado");
  return *posPrinter_;
}

void TFiscalNFeDANFeESCPOS::AtivarPosPrinter() {
  impressora().Ativar();
}

// One call makes one buffer entry, and the printer adds a line feed after each entry. Text that
// must share a printed line has to be passed in a single call.
void TFiscalNFeDANFeESCPOS::adicionar(std::string linha) {
  impressora().Buffer.Add(std::move(linha));
}

int TFiscalNFeDANFeESCPOS::condensada() const {
  return impressora().ColunasFonteCondensada;
}

// Page mode is what allows two blocks side by side; without it the header and the QR code fall
// back to the stacked layout.
bool TFiscalNFeDANFeESCPOS::modoPagina() const {
  return impressora().TagSuportada("<mp>");
}

// Activation comes first, so a missing printer or an empty port name raises before the buffer or
// fpNFe_ is touched.
void TFiscalNFeDANFeESCPOS::ImprimirDANFE(const TNFe* NFE) {
  AtivarPosPrinter();
  MontarDANFe(NFE, false);
}

void TFiscalNFeDANFeESCPOS::ImprimirDANFEResumido(const TNFe* NFE) {
  AtivarPosPrinter();
  // The first member is bound to ImprimeItens itself and the second copies its value before the
  // change. The destructor writes the copy back on normal return and when MontarDANFe throws.
  struct Restaurar {
    bool& valor;
    bool antes;
    ~Restaurar() { valor = antes; }
  } restaurar{ImprimeItens, ImprimeItens};
  ImprimeItens = false;
  MontarDANFe(NFE, true);
}

void TFiscalNFeDANFeESCPOS::ImprimirEVENTO(const TNFe* NFE) {
  ImprimirDANFECancelado(NFE);
}

// Tags inside ATexto are carried out as well, since the buffer is printed with decoding on. A
// value of AVias below 1 still prints one copy.
void TFiscalNFeDANFeESCPOS::ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias,
                                              bool ACortaPapel, bool ALogo) {
  AtivarPosPrinter();
  TFiscalPosPrinter& pos = impressora();
  pos.Buffer.Clear();
  pos.Buffer.Add(std::string("</zera>") + (ALogo ? "</ce></logo>" : "") + "</ae>");
  pos.Buffer.AddStrings(ATexto);
  pos.Buffer.Add(ACortaPapel ? "</corte>" : "</pular_linhas>");
  pos.Imprimir("", true, true, true, AVias);
}

// Assembles and prints the whole note. With a null NFE it takes the linked component's first note.
// The pointer is kept in fpNFe_ after printing without owning the note, so the note must outlive
// any later use of FpNFe().
void TFiscalNFeDANFeESCPOS::MontarDANFe(const TNFe* NFE, bool AResumido) {
  TFiscalPosPrinter& pos = impressora();
  pos.Buffer.Clear();
  if (NFE != nullptr) {
    fpNFe_ = NFE;
  } else {
    if (FiscalNFe() == nullptr) throw EFiscalNFeException("Componente FiscalNFe não atribuído");
    fpNFe_ = &FiscalNFe()->NotasFiscais().Items(0).NFe();
  }
  GerarCabecalho();
  GerarTituloDocumento();
  if (!AResumido) GerarItens();
  GerarTotais();
  GerarPagamentos();
  GerarConsultaChave();
  const std::string qrCode = TextoQRCode();

  // The side-by-side layout needs the setting, at least 48 columns and page mode support; if one
  // is lacking, the same blocks are stacked at full width.
  if (ImprimeQRCodeLateral && pos.Colunas >= 48 && modoPagina()) {
    adicionar(" ");
    // The right-hand text is built as lines first because the region's height has to be known
    // before the page is opened. The leading break gives an empty first line.
    std::vector<std::string> lateral =
        linhasDe(std::string(kQuebra) + GerarConsumidor(true) + std::string(kQuebra) +
                 GerarIdentificacaoNota(true) + std::string(kQuebra) + GerarMensagemFiscal(0));
    NormalizarLinhas(lateral);
    const int q = pos.CalcularAlturaQRCodeAlfaNumM(qrCode);
    // Both regions share the taller of the two heights so neither block is cut off. Ten lines need
    // 300 dots, so beside a QR code of 164 dots the page is 300 high.
    const int altura = std::max(pos.CalcularAlturaTexto(static_cast<int>(lateral.size())), q);
    // Shifts the QR code right within the 270-dot left half; the region's width is reduced by the
    // same shift, so it still ends at 270. With q = 164 the shift is (270 - 82) / 2 = 94 and the
    // width 176. The inner max keeps the shift from going negative for a large symbol.
    const int esquerda = std::max(0, 270 - q / 2) / 2;
    // This entry opens page mode and the next one closes it. Nothing else may be added between
    // them, because it would land inside the page.
    adicionar("<mp>" + pos.ConfigurarRegiaoModoPagina(esquerda, 0, altura, 270 - esquerda) +
              GerarQRCode(qrCode, false));
    std::string texto;
    for (const std::string& linha : lateral)
      texto += linha + std::string(kQuebra);
    // The text region starts where the left half ends. The closing tag is what makes the printer
    // put out both regions together.
    adicionar(pos.ConfigurarRegiaoModoPagina(270, 0, altura, 325) + texto + "</mp>");
  } else {
    adicionar(GerarConsumidor(false));
    adicionar(GerarIdentificacaoNota(false));
    GerarInfAdFisco();
    const std::string mensagem = GerarMensagemFiscal(U' ');
    // The message is empty for an authorised note in production, and adding it then would print a
    // blank line.
    if (!trimText(mensagem).empty()) adicionar(mensagem);
    adicionar(GerarQRCode(qrCode, false));
  }
  GerarInfCompl();
  GerarTributos();
  GerarRodape();
  // The empty string tells the printer to take its buffer, which it empties afterwards, also when
  // sending fails.
  pos.Imprimir("", false, true, true, NumCopias());
}

// Writes the issuer's block: logo on the left and text on the right when ImprimeLogoLateral is set
// and page mode is supported, otherwise logo above centred text. Both start with the reset tag, so
// font, bold and alignment from earlier text do not carry over.
void TFiscalNFeDANFeESCPOS::GerarCabecalho() {
  TFiscalPosPrinter& pos = impressora();
  const TEmit& emitente = nfe().Emit;
  const TenderEmit& e = emitente.EnderEmit;
  const int c = condensada();
  const bool fantasia = !trimText(emitente.xFant).empty() && ImprimeNomeFantasia;
  if (ImprimeLogoLateral && modoPagina()) {
    std::string texto = "<c>";
    // Half the condensed columns are used because the text gets only the right part of the paper,
    // next to the logo.
    if (fantasia) texto += quebrado("<n>" + emitente.xFant + " </n>", c / 2);
    texto += quebrado("<n>" + emitente.xNome + "</n>" + " CNPJ:" + MaskCNPJ(emitente.CNPJCPF) +
                          " IE:" + MaskIE(emitente.IE, e.UF),
                      c / 2) +
             std::string(kQuebra);
    // Optional parts are added with their own trailing space or leading comma, so an empty one
    // leaves no stray separator. The final trim removes the space left at the end when there is no
    // phone.
    std::string endereco = trimText(e.xLgr);
    if (!trimText(e.nro).empty()) endereco += ", " + trimText(e.nro);
    endereco += " ";
    if (!trimText(e.xCpl).empty()) endereco += trimText(e.xCpl) + " ";
    if (!trimText(e.xBairro).empty()) endereco += trimText(e.xBairro) + " ";
    endereco += trimText(e.xMun) + "-" + trimText(e.UF) + " ";
    if (!e.fone.empty()) endereco += "<n>" + MaskPhone(e.fone, "") + "</n>";
    texto += quebrado(trimText(endereco), c / 2);
    // The region is at least 250 dots high to leave room for the logo: 8 lines need 240 and get
    // 250, 9 lines need 270 and get 270.
    const int altura =
        std::max(pos.CalcularAlturaTexto(static_cast<int>(linhasDe(texto).size())), 250);
    adicionar("</zera><mp>" + pos.ConfigurarRegiaoModoPagina(0, 0, altura, 270) + "</logo>");
    adicionar(pos.ConfigurarRegiaoModoPagina(270, 0, altura, 325) + texto + "</mp>");
    return;
  }
  adicionar("</zera></ce></logo>");
  if (fantasia) adicionar("</ce><c><n>" + emitente.xFant + "</n>");
  adicionar("</ce><c>CNPJ: " + MaskCNPJ(emitente.CNPJCPF) + " <n>" + emitente.xNome + "</n>");
  adicionar("<c>" + quebrado(trimText(e.xLgr) + ", " + trimText(e.nro) + " " + trimText(e.xCpl) +
                                 " " + trimText(e.xBairro) + " " + trimText(e.xMun) + "-" +
                                 trimText(e.UF) + " " + MaskCEPInt(e.CEP),
                             c));
  // Without a phone the state registration takes the line alone, so no empty phone label is
  // printed.
  if (!e.fone.empty()) {
    adicionar("</ce></fn><c>Fone: <n>" + MaskPhone(e.fone, "") +
              "</n> I.E.: " + MaskIE(emitente.IE, e.UF));
  } else {
    adicionar("</ce></fn><c>I.E.: " + MaskIE(emitente.IE, e.UF));
  }
}

void TFiscalNFeDANFeESCPOS::GerarTituloDocumento() {
  adicionar("</ce><c><n>" +
            quebrado("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", condensada()) +
            "</n>");
  const std::string mensagem = GerarMensagemFiscal(U'=');
  if (!trimText(mensagem).empty()) adicionar(mensagem);
}

// Returns the warnings for the test environment and for contingency, or an empty string when
// neither applies. APreenchimento also chooses the layout: 0 is for the narrow side region and
// wraps at half width, while another character wraps at full width and pads the centred pending
// line.
std::string TFiscalNFeDANFeESCPOS::GerarMensagemFiscal(char32_t APreenchimento) const {
  const TFiscalPosPrinter& pos = impressora();
  const int c = pos.ColunasFonteCondensada;
  const TNFe& n = nfe();
  std::vector<std::string> linhas;
  if (n.Ide.tpAmb == taHomologacao) {
    linhas.push_back("</ce><c><n>" +
                     quebrado("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
                              APreenchimento != 0 ? c : c / 2) +
                     "</n>");
  }
  // Contingency is announced until the note has a protocol number; once authorised, it prints like
  // a normal one whatever its emission type.
  if (n.Ide.tpEmis != teNormal && trimText(n.procNFe.nProt).empty()) {
    if (APreenchimento == 0) {
      linhas.push_back("</ce></fn><n>" +
                       quebrado("EMITIDA EM CONTINGÊNCIA", pos.ColunasFonteNormal() / 2) + "</n>");
      linhas.push_back("</ce><c><n>Pendente de autorização</n>");
    } else {
      linhas.push_back("</ce></fn><e><n>" +
                       quebrado("EMITIDA EM CONTINGÊNCIA", pos.ColunasFonteExpandida) + "</n></e>");
      linhas.push_back("<c><n>" + FitCentred("Pendente de autorização", c, APreenchimento) +
                       "</n>");
    }
  }
  return juntar(linhas);
}

void TFiscalNFeDANFeESCPOS::GerarItens() {
  // The summary print relies on this setting too, although MontarDANFe already skips the call for
  // it.
  if (!ImprimeItens) return;
  const int c = condensada();
  const TNFe& n = nfe();
  adicionar("</ae><c>" + justificado("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total", c));
  for (int i = 0; i < n.Det.Count(); ++i) {
    const TProd& prod = n.Det.Items(i).Prod;
    const std::string quantidade = FormatarQuantidade(prod.qCom.toDouble(), false);
    const std::string unitario = FormatarValorUnitario(prod.vUnCom.toDouble());
    const std::string total = dinheiro(prod.vProd);
    const std::string codigo = ManterCodigo(prod.cEAN, prod.cProd);
    const std::string numero = PreencherZeros(prod.nItem, 3);
    if (ImprimeEmUmaLinha) {
      std::string linha = numero;
      linha.append(" ").append(codigo).append(" [DesProd] ").append(quantidade).append(" ");
      linha.append(trimText(prod.uCom)).append(" X ").append(unitario).append(" ").append(total);
      // The description gets the columns the rest of the line leaves free. The 9 gives back the
      // length of the "[DesProd]" marker, which is counted but will be replaced. With 64 columns
      // and a 50-character line, 64 - 50 + 9 = 23, and 41 + 23 fills the 64. The length counts
      // characters, so an accented letter takes one column.
      const int largura = c - static_cast<int>(utf8::length(linha)) + 9;
      adicionar("</ae><c>" +
                ReplaceAllAnsi(linha, "[DesProd]", FitLeftAligned(trimText(prod.xProd), largura)));
    } else {
      std::string descricao = "</ae><c>";
      descricao.append(numero).append(" ").append(codigo).append(" ").append(trimText(prod.xProd));
      adicionar(std::move(descricao));
      // Fixed widths line the amounts up under each other from item to item: 15 + 1 + 6 + 3 + 13 =
      // 38 columns, with the total pushed to the right edge.
      std::string valores = FitLeftAligned(quantidade, 15);
      valores.append(" ").append(FitLeftAligned(prod.uCom, 6)).append(" X ");
      valores.append(FitLeftAligned(unitario, 13)).append("|").append(total);
      adicionar("</ae><c>" + justificado(valores, c));
    }
    if (ImprimeDescAcrescItem) {
      // Freight, insurance and other costs are merged into one surcharge. For 2 x 10,00 with 1,50
      // surcharge and 3,00 discount the net is 20,00 + 1,50 - 3,00 = 18,50.
      const Money acrescimo = prod.vFrete + prod.vSeg + prod.vOutro;
      const double liquido = prod.qCom.toDouble() * prod.vUnCom.toDouble() + acrescimo.toDouble() -
                             prod.vDesc.toDouble();
      const std::string textoLiquido = FormatNumberPtBr(",0.00", liquido);
      if (prod.vDesc > Money()) {
        std::string linha = "desconto " + FitRightAligned(mascara("-,0.00", prod.vDesc), 15);
        // The net value is printed once, on the last adjustment line: here if there is no
        // surcharge, otherwise on the surcharge line below.
        if (acrescimo <= Money()) linha += "|" + textoLiquido;
        adicionar("</ae><c>" + justificado(linha, c));
      }
      if (acrescimo > Money()) {
        adicionar("</ae><c>" +
                  justificado("acréscimo " + FitRightAligned(mascara("+,0.00", acrescimo), 15) +
                                  "|" + textoLiquido,
                              c));
      }
    }
    const std::string adicional = trimText(ManterinfAdProd(n, i));
    if (!adicional.empty()) adicionar("<c>" + adicional);
  }
}

// Prints the item count and gross total unconditionally, and the adjustments just when they are
// above zero.
void TFiscalNFeDANFeESCPOS::GerarTotais() {
  const int c = condensada();
  const TNFe& n = nfe();
  const TICMSTot& t = n.Total.ICMSTot;
  adicionar("<c>" + justificado("Qtde. Total de Itens|" + PreencherZeros(n.Det.Count(), 3), c));
  adicionar("<c>" + justificado("Valor Total R$|" + dinheiro(t.vProd + n.Total.ISSQNtot.vServ), c));
  if (t.vDesc > Money())
    adicionar("<c>" + justificado("Descontos|" + mascara("-,0.00", t.vDesc), c));
  // Freight is left out of this sum because it has its own line below; adding it here would show
  // it twice.
  if (t.vOutro + t.vSeg > Money()) {
    adicionar("<c>" + justificado("Acréscimos|" + mascara("+,0.00", t.vOutro + t.vSeg), c));
  }
  if (t.vFrete > Money()) adicionar("<c>" + justificado("Frete|" + mascara("+,0.00", t.vFrete), c));
  // The amount payable is shown when a discount or surcharge makes it differ from the gross total.
  // It is laid out in half the columns because the expanded font is twice as wide.
  if (t.vDesc > Money() || t.vOutro + t.vFrete + t.vSeg > Money()) {
    adicionar("</ae><e>" + justificado("Valor a Pagar R$|" + dinheiro(t.vNF), c / 2) + "</e>");
  }
}

void TFiscalNFeDANFeESCPOS::GerarPagamentos() {
  const int c = condensada();
  const TNFe& n = nfe();
  adicionar("<c>" + justificado("FORMA DE PAGAMENTO | VALOR PAGO R$", c));
  for (int i = 0; i < n.pag.Count(); ++i) {
    const TpagCollectionItem& pagamento = n.pag.Items(i);
    adicionar(
        "<c>" +
        justificado(ManterDescricaoPagamentos(pagamento) + "|" + dinheiro(pagamento.vPag), c));
  }
  // The change recorded in the note wins; the vTroco setting is used when the note has none. No
  // line is printed if neither is above zero.
  const Money troco = n.pag.vTroco > Money() ? n.pag.vTroco : vTroco;
  if (troco > Money()) adicionar("<c>" + justificado("Troco R$|" + dinheiro(troco), c));
}

void TFiscalNFeDANFeESCPOS::GerarConsultaChave() {
  const TNFe& n = nfe();
  adicionar("</ce><c><n>Consulte pela Chave de Acesso em</n>");
  std::string url = n.infNFeSupl.urlChave;
  // The address stored in the note comes first, and the component works one out when that is
  // empty. Without a component the line stays blank, but the access key is still printed.
  if (url.empty() && FiscalNFe() != nullptr) {
    url = FiscalNFe()->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao());
  }
  adicionar("</ce><c>" + url);
  adicionar("</ce><c>" + FormatarChaveAcesso(KeepDigits(n.infNFe.ID)));
}

// Prefers the QR text stored in the note, so the receipt repeats what the XML holds. Otherwise the
// component builds it from the note's fields, passing a foreign id in place of the CPF or CNPJ
// when there is one. Without a component the result is empty.
std::string TFiscalNFeDANFeESCPOS::TextoQRCode() const {
  const TNFe& n = nfe();
  if (!trimText(n.infNFeSupl.qrCode).empty()) return n.infNFeSupl.qrCode;
  if (FiscalNFe() == nullptr) return {};
  return FiscalNFe()->GetURLQRCode(
      n.Ide.cUF, n.Ide.tpAmb, n.infNFe.ID,
      !n.Dest.idEstrangeiro.empty() ? n.Dest.idEstrangeiro : n.Dest.CNPJCPF, n.Ide.dEmi,
      n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS, n.signature.DigestValue, n.infNFe.Versao());
}

// ALateral wraps at half the condensed columns for the region beside the QR code. A consumer with
// neither foreign id nor CPF/CNPJ gets the single unidentified line, even if a name or address is
// filled in.
std::string TFiscalNFeDANFeESCPOS::GerarConsumidor(bool ALateral) const {
  const int c = condensada();
  const int largura = ALateral ? c / 2 : c;
  const TDest& dest = nfe().Dest;
  if (dest.idEstrangeiro.empty() && dest.CNPJCPF.empty()) return "<c>CONSUMIDOR NÃO IDENTIFICADO";
  std::string identificacao;
  if (!dest.idEstrangeiro.empty()) {
    // Length tells the two documents apart: a CPF has 11 digits and a CNPJ 14, so anything under
    // 12 characters is formatted as a CPF.
    identificacao = "CONSUMIDOR - Id. Estrangeiro " + dest.idEstrangeiro;
  } else if (trimText(dest.CNPJCPF).size() < 12) {
    identificacao = "CONSUMIDOR - CPF " + MaskCPF(dest.CNPJCPF);
  } else {
    identificacao = "CONSUMIDOR - CNPJ " + MaskCNPJ(dest.CNPJCPF);
  }
  std::vector<std::string> linhas;
  linhas.push_back("</ce><c><n>" + quebrado(identificacao, largura) + "</n> ");
  linhas.push_back(quebrado(trimText(dest.xNome), largura));
  const TenderDest& e = dest.EnderDest;
  std::vector<std::string> partes;
  // The number is taken only together with a street, since it means nothing alone. Empty parts are
  // skipped below, so no double spaces appear.
  if (!trimText(e.xLgr).empty()) {
    partes.push_back(trimText(e.xLgr));
    partes.push_back(trimText(e.nro));
  }
  for (const std::string* parte : {&e.xCpl, &e.xBairro, &e.xMun, &e.UF})
    partes.push_back(trimText(*parte));
  std::string endereco;
  for (const std::string& parte : partes) {
    if (parte.empty()) continue;
    if (!endereco.empty()) endereco += " ";
    endereco += parte;
  }
  if (!endereco.empty()) linhas.push_back("<c>" + quebrado(endereco, largura));
  return juntar(linhas);
}

std::string TFiscalNFeDANFeESCPOS::GerarIdentificacaoNota(bool ALateral) const {
  const int c = condensada();
  const int largura = ALateral ? c / 2 : c;
  const TNFe& n = nfe();
  // The texts below are written once with '|' at the places where they may split. It turns into a
  // break in the narrow side layout and into a space at full width.
  const std::string separador = ALateral ? std::string(kQuebra) : std::string(" ");
  const auto trocar = [&separador](const std::string& texto) {
    return ReplaceAllAnsi(texto, "|", separador);
  };
  const bool semProtocolo = trimText(n.procNFe.nProt).empty();
  std::string numero = "NFC-e nº " + PreencherZeros(n.Ide.nNF, 9) + " Série " +
                       PreencherZeros(n.Ide.serie, 3) + "|" + FormatDateTimePtBr(n.Ide.dEmi) +
                       "</n>";
  // The copy label marks a note that has no protocol yet; an authorised one does not carry it.
  if (semProtocolo) numero += ViaConsumidor ? "|Via Consumidor" : "|Via Empresa";
  std::string texto = "</ce><c><n>" + quebrado(trocar(numero), largura) + std::string(kQuebra);
  // An offline note without a protocol has nothing to show here, so the block is left out. For
  // other emission types the heading is printed even when the number is empty.
  if (!(n.Ide.tpEmis == teOffLine && semProtocolo)) {
    texto += trocar("<c><n>Protocolo de Autorização:</n>|" + trimText(n.procNFe.nProt)) +
             std::string(kQuebra);
    if (!n.procNFe.dhRecbto.isEmpty()) {
      texto += trocar("<c><n>Data de Autorização</n>|" + FormatDateTimePtBr(n.procNFe.dhRecbto)) +
               std::string(kQuebra);
    }
  }
  return texto + "</fn>";
}

void TFiscalNFeDANFeESCPOS::GerarInfAdFisco() {
  const std::string& texto = nfe().InfAdic.infAdFisco;
  if (!trimText(texto).empty()) adicionar("<c>" + comQuebras(texto));
}

void TFiscalNFeDANFeESCPOS::GerarInfCompl() {
  const std::string& texto = nfe().InfAdic.infCpl;
  if (!trimText(texto).empty()) adicionar("<c>" + comQuebras(texto));
}

// Separate federal, state and municipal amounts are printed if chosen and their sum is above zero.
// If they are all zero, that setting falls back to the note's own tax total; trbNenhum suppresses
// both.
void TFiscalNFeDANFeESCPOS::GerarTributos() {
  const TNFe& n = nfe();
  std::string texto;
  const Money parciais = vTribFed + vTribEst + vTribMun;
  if (ImprimeTributos == trbSeparadamente && parciais > Money()) {
    texto = "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + dinheiro(parciais) +
            " Federal R$ " + dinheiro(vTribFed) + " Estadual R$ " + dinheiro(vTribEst) +
            " Municipal R$ " + dinheiro(vTribMun);
  } else if (ImprimeTributos != trbNenhum && n.Total.ICMSTot.vTotTrib > Money()) {
    texto = "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " +
            dinheiro(n.Total.ICMSTot.vTotTrib);
  }
  if (!texto.empty()) adicionar("<c>" + quebrado(texto, condensada()));
}

// AComProtocolo, used for the event receipt, frames the code with rules and adds the protocol. In
// the note itself the protocol is printed by GerarIdentificacaoNota.
std::string TFiscalNFeDANFeESCPOS::GerarQRCode(const std::string& ATextoQRCode,
                                               bool AComProtocolo) const {
  const TFiscalPosPrinter& pos = impressora();
  const TNFe& n = nfe();
  std::vector<std::string> linhas;
  if (AComProtocolo) {
    linhas.emplace_back("</fn></linha_simples>");
    linhas.emplace_back("</ce>Consulta via leitor de QR Code");
  }
  // The settings must precede the data, because the printer draws the symbol as soon as it meets
  // the qrcode tag. The module width is capped at 4, so a configured 6 prints as 4.
  linhas.push_back("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>" +
                   std::to_string(std::min(pos.ConfigQRCode.LarguraModulo, 4)) +
                   "</qrcode_largura><qrcode>" + ATextoQRCode + "</qrcode>");
  if (AComProtocolo) {
    linhas.emplace_back("<c>Protocolo de Autorização");
    linhas.push_back(
        "<c>" + trimText(n.procNFe.nProt) + " " +
        (n.procNFe.dhRecbto.isEmpty() ? std::string() : FormatDateTimePtBr(n.procNFe.dhRecbto)) +
        "</fn>");
    linhas.emplace_back("</linha_simples>");
  }
  return juntar(linhas);
}

// Closes every note and event receipt; it must come last, since the cut or the feed separates it
// from the next copy.
void TFiscalNFeDANFeESCPOS::GerarRodape() {
  if (!Sistema.empty()) adicionar("</ce><c>" + Sistema);
  if (!Site.empty()) adicionar("</ce><c>" + Site);
  adicionar(impressora().CortaPapel ? "</corte>" : "</pular_linhas>");
}

// Joins the entries and splits them again, so an entry with breaks inside becomes several. The
// size of the list is then the number of printed lines, on which the region height depends.
void TFiscalNFeDANFeESCPOS::NormalizarLinhas(std::vector<std::string>& AList) {
  std::string texto;
  for (const std::string& linha : AList)
    texto += linha + std::string(kQuebra);
  AList = linhasDe(texto);
}

// Makes all its checks on note, component and event before it changes fpNFe_, fpEvento_ or the
// buffer, so a rejected call leaves them as they were.
void TFiscalNFeDANFeESCPOS::ImprimirDANFECancelado(const TNFe* NFE) {
  if (NFE == nullptr) {
    if (FiscalNFe() == nullptr) throw EFiscalNFeException("Componente FiscalNFe não atribuído");
    if (FiscalNFe()->NotasFiscais().Count() == 0) {
      throw EFiscalNFeException("XML da NFe não informado, obrigatório para o modelo ESCPOS");
    }
    NFE = &FiscalNFe()->NotasFiscais().Items(0).NFe();
  }
  // The event batch comes from the linked component in every case.
  if (FiscalNFe() == nullptr) throw EFiscalNFeException("Componente FiscalNFe não atribuído");
  if (FiscalNFe()->EventoNFe().Evento.Count() == 0) {
    throw EFiscalNFeException("Arquivo de Evento não informado!");
  }
  fpNFe_ = NFE;
  fpEvento_ = &FiscalNFe()->EventoNFe();
  AtivarPosPrinter();
  impressora().Buffer.Clear();
  GerarCabecalho();
  GerarDadosEvento();
  adicionar(GerarConsumidor(false));
  GerarJustificativaCorrecao();
  adicionar(GerarQRCode(TextoQRCode(), true));
  GerarRodape();
  impressora().Imprimir("", false, true, true, NumCopias());
}

// Reads the batch's first event. Request data such as type, sequence and time come from InfEvento,
// while status, protocol and registration time come from the answer in RetInfEvento.
void TFiscalNFeDANFeESCPOS::GerarDadosEvento() {
  const TNFe& n = nfe();
  const TInfEventoCollectionItem& evento = fpEvento_->Evento.Items(0);
  const TInfEvento& inf = evento.InfEvento;
  const TRetInfEvento& ret = evento.RetInfEvento;
  adicionar("</fn></ce><n>Nota Fiscal para Consumidor Final</n>");
  adicionar("Número: " + PreencherZeros(n.Ide.nNF, 9) +
            " Série: " + PreencherZeros(n.Ide.serie, 3));
  adicionar("Emissão: " + FormatDateTimePtBr(n.Ide.dEmi) + "</n>");
  if (n.Total.ICMSTot.vNF > Money()) {
    adicionar("Valor Documento: R$ " + dinheiro(n.Total.ICMSTot.vNF) + "</n>");
  }
  adicionar(" ");
  adicionar("<c>CHAVE ACESSO");
  adicionar(FormatarChaveAcesso(KeepDigits(n.infNFe.ID)));
  adicionar("</linha_simples>");
  adicionar("</fn><n>EVENTO</n>");
  // Pads the label to 11 columns; the longest labels have 10 characters, so the values line up
  // with at least one space before them.
  const auto rotulo = [this](const char* titulo, const std::string& valor) {
    adicionar("</fn></ae>" + FitLeftAligned(titulo, 11) + valor);
  };
  rotulo("Evento:", inf.TipoEvento());
  rotulo("Descrição:", inf.DescEvento());
  rotulo("Orgão:", std::to_string(inf.cOrgao()));
  // An event the authority has not answered yet is in its own environment.
  const bool registrado = ret.cStat != 0 || !ret.nProt.empty();
  const TpcnTipoAmbiente ambiente = registrado ? ret.tpAmb : inf.tpAmb;
  rotulo("Ambiente:", ambiente == taHomologacao ? "HOMOLOGAÇÃO - SEM VALOR FISCAL" : "PRODUCAO");
  rotulo("Emissão:", dataHora(inf.dhEvento));
  rotulo("Sequencia:", std::to_string(inf.nSeqEvento));
  rotulo("Versão:", inf.versaoEvento);
  rotulo("Status:", ret.xMotivo);
  rotulo("Protocolo:", ret.nProt);
  rotulo("Registro:", dataHora(ret.dhRegEvento));
  adicionar("</linha_simples>");
}

// Chooses by content, not by event type: a justification is printed if present, otherwise a
// correction text, and nothing if both are empty.
void TFiscalNFeDANFeESCPOS::GerarJustificativaCorrecao() {
  const TDetEvento& detalhe = fpEvento_->Evento.Items(0).InfEvento.detEvento;
  if (!detalhe.xJust.empty()) {
    adicionar("</linha_simples>");
    adicionar("</fn></ce><n>JUSTIFICATIVA</n>");
    adicionar("</fn></ae>" + detalhe.xJust);
  } else if (!detalhe.xCorrecao.empty()) {
    adicionar("</linha_simples>");
    adicionar("</fn></ce><n>CORREÇÃO</n>");
    adicionar("</fn></ae>" + detalhe.xCorrecao);
  }
}

}  // namespace fiscal
