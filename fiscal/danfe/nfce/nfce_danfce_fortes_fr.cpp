// The bands of the sale and cancellation documents of the NFC-e roll and their handlers. Font
// sizes of the layout are given in pixels of 96 to the inch (9 px is 6.75 points); the item
// font is a size in points.

#include "fiscal/danfe/nfce/nfce_danfce_fortes_fr.h"

#include <QStringList>

#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/validation/masks.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/danfe/nfce/dfe_report_fortes.h"
#include "fiscal/danfe/render/codigo_barras.h"
#include "fiscal/danfe/render/fontes.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"

namespace fiscal {

namespace {

const QColor kPrata(192, 192, 192);
const QColor kVermelho(255, 0, 0);

// An Arial font of the layout, its size in pixels.
Fonte arial(double pixels, bool negrito = false, bool italico = false) {
  // With 96 pixels and 72 points to the inch the factor is 0.75, so the 12 px heading is 9 points
  // and the 13 px address 9.75.
  return Fonte{FamiliaFonte::Sans, pixels * 0.75, negrito, italico};
}

// The face of a font setting: the known monospaced and serif faces by name, else Arial's.
Fonte fonteDe(const TFonteRelatorio& f) {
  // Matching is by part of the name and in any letter case, so "Courier New" and "lucida console"
  // both give the monospaced face.
  const std::string nome = upperAscii(f.Name);
  FamiliaFonte familia = FamiliaFonte::Sans;
  for (const char* mono : {"COURIER", "LUCIDA CONSOLE", "MONO", "CONSOLAS", "FIXEDSYS"}) {
    if (nome.find(mono) != std::string::npos) familia = FamiliaFonte::Mono;
  }
  if (familia == FamiliaFonte::Sans &&
      (nome.find("TIMES") != std::string::npos || nome.find("SERIF") != std::string::npos)) {
    familia = FamiliaFonte::Serif;
  }
  // A size of zero or less, as in a default TFonteRelatorio, becomes 7 points.
  return Fonte{familia, static_cast<double>(f.Size > 0 ? f.Size : 7), f.Bold, f.Italic};
}

QString q(const std::string& texto) {
  return TextoQt(texto);
}

std::string dinheiro(double valor) {
  return FormatNumberPtBr(",0.00", valor);
}

// The conversion to double serves the formatting alone. Callers add and subtract in Money first,
// so no cents are lost in the sums.
std::string dinheiro(Money valor) {
  return dinheiro(valor.toDouble());
}

std::string dataHora(DateTime valor) {
  return FormatDateTimePtBr(valor);
}

// Starts from a fresh RotuloFaixa, so assigning the result to an existing label also resets its
// colour, visibility and any text set before.
RotuloFaixa rotulo(const char* texto, const Fonte& fonte, int alinhamento = Qt::AlignLeft) {
  RotuloFaixa r;
  r.texto = QString::fromUtf8(texto);
  r.fonte = fonte;
  r.alinhamento = alinhamento;
  return r;
}

// The text with each ";" as a line break.
QString emLinhas(const std::string& texto) {
  return q(ReplaceAllAnsi(texto, ";", "\n"));
}

// Both item bands and the net value use this one sum, which keeps them in agreement on whether an
// item has a surcharge. Freight 3, insurance 1 and other costs 2 give 6.
Money acrescimoDoItem(const TProd& prod) {
  return prod.vFrete + prod.vSeg + prod.vOutro;
}

}  // namespace

// Both documents are wired up whichever one is going to be printed. No note is read here, as the
// handlers fetch it when they run. They capture `this` and the sections hold pointers to member
// bands, so the form must stay where it was built.
TFiscalNFeDANFCeFortesFr::TFiscalNFeDANFCeFortesFr(const TFiscalNFeDANFCeFortes& owner)
    : fFiscalNFeDANFCeFortes(owner) {
  RLPDFFilter1.Creator = "Emissor de NFe";
  RLPDFFilter1.Producer = "Emissor de NFe";
  montarVenda();
  montarCancelamento();
}

const TNFe& TFiscalNFeDANFCeFortesFr::nfe() const {
  // There is no null check: the owner has to have chosen its note before a handler runs, which
  // DefinirNFe ensures ahead of ExecutarRelatorio.
  return *fFiscalNFeDANFCeFortes.FpNFe();
}

const TDetCollectionItem& TFiscalNFeDANFCeFortesFr::item() const {
  // Depends on `fNumItem`, which the item section's NoRegistro moves on. It counts from zero and
  // is a position in the list, not the printed `nItem`.
  return nfe().Det.Items(fNumItem);
}

// The usable width between the side margins, which the text fitting measures against. With
// LarguraBobina 302 and margins of 5 on each side, the paper is 80 mm and 80 - 5 - 5 = 70 mm
// remain, converted back to pixels.
double TFiscalNFeDANFCeFortesFr::larguraPx() const {
  const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
  const double larguraMm =
      TFiscalNFeDANFCeFortes::LarguraPapelMm(c.LarguraBobina) - c.MargemEsquerda - c.MargemDireita;
  return larguraMm * kPixelsPorMm;
}

// Each optional part brings its own separator, so an empty one leaves no stray comma or dash. "Rua
// A", "10", "Centro", "Tatuí" and "SP" give "Rua A, 10 Centro - Tatuí - SP". The state
// registration is masked with the address's UF, so that field matters even beyond the address
// text.
std::string TFiscalNFeDANFCeFortesFr::MontarEnderecoEmitente() const {
  const TEmit& emitente = nfe().Emit;
  const TenderEmit& e = emitente.EnderEmit;
  std::string texto = e.xLgr;
  if (!e.nro.empty()) texto += ", " + e.nro;
  if (!e.xCpl.empty()) texto += " " + e.xCpl;
  if (!e.xBairro.empty()) texto += " " + e.xBairro;
  if (!e.xMun.empty()) texto += " - " + e.xMun;
  if (!e.UF.empty()) texto += " - " + e.UF;
  if (e.CEP > 0) texto += " " + MaskCEPInt(e.CEP);
  if (!e.fone.empty()) texto += " Fone: " + MaskPhone(e.fone, "");
  if (!emitente.IE.empty()) texto += " I.E.: " + MaskIE(emitente.IE, e.UF);
  return texto;
}

// Used by the cancellation document, where the registrations share one line. The CNPJ goes in as
// the note holds it, without the mask the sale document applies.
std::string TFiscalNFeDANFCeFortesFr::MontarDocumentosEmitente() const {
  const TEmit& emitente = nfe().Emit;
  std::string texto = "CNPJ:" + emitente.CNPJCPF;
  if (!emitente.IE.empty()) texto += " IE:" + emitente.IE;
  if (!emitente.IM.empty()) texto += " IM:" + emitente.IM;
  return texto;
}

// The text stored in the note wins, so a printed code matches the one in its XML. Otherwise the
// linked component builds it from the note's data. With neither, the result is empty and the
// callers leave the picture blank.
std::string TFiscalNFeDANFCeFortesFr::TextoQRCode() const {
  const TNFe& n = nfe();
  if (!trimText(n.infNFeSupl.qrCode).empty()) return n.infNFeSupl.qrCode;
  TFiscalNFe* componente = fFiscalNFeDANFCeFortes.FiscalNFe();
  if (componente == nullptr) return {};
  // A foreign identification goes in unchanged because it may contain letters, while a CPF or CNPJ
  // is reduced to digits.
  const std::string consumidor =
      !n.Dest.idEstrangeiro.empty() ? n.Dest.idEstrangeiro : KeepDigits(n.Dest.CNPJCPF);
  return componente->GetURLQRCode(n.Ide.cUF, n.Ide.tpAmb, KeepDigits(n.infNFe.ID), consumidor,
                                  n.Ide.dEmi, n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS,
                                  n.signature.DigestValue, n.infNFe.Versao());
}

// Follows the same precedence as TextoQRCode: the note's own address, then the component's for
// that state, environment and layout version, then an empty text.
std::string TFiscalNFeDANFCeFortesFr::URLConsulta() const {
  const TNFe& n = nfe();
  if (!n.infNFeSupl.urlChave.empty()) return n.infNFeSupl.urlChave;
  TFiscalNFe* componente = fFiscalNFeDANFCeFortes.FiscalNFe();
  if (componente == nullptr) return {};
  return componente->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao());
}

bool TFiscalNFeDANFCeFortesFr::consumidorIdentificado() const {
  return !nfe().Dest.idEstrangeiro.empty() || !nfe().Dest.CNPJCPF.empty();
}

// A foreign identification is tested before the CPF or CNPJ, so it is the one shown when a note
// has both. `cancelamento` changes only the wording of that case.
std::string TFiscalNFeDANFCeFortesFr::linhaConsumidor(bool cancelamento) const {
  const TDest& dest = nfe().Dest;
  if (!consumidorIdentificado()) return "CONSUMIDOR NÃO IDENTIFICADO";
  if (!dest.idEstrangeiro.empty()) {
    return (cancelamento ? "CONSUMIDOR ID Estrangeiro: " : "CONSUMIDOR Id. Estrangeiro: ") +
           dest.idEstrangeiro;
  }
  // The kind of document is told by length: a CPF has 11 digits and a CNPJ 14, so fewer than 12
  // characters means CPF. The count is of characters, so it relies on the field being stored
  // without punctuation.
  if (trimText(dest.CNPJCPF).size() < 12) return "CONSUMIDOR CPF: " + MaskCPF(dest.CNPJCPF);
  return "CONSUMIDOR CNPJ: " + MaskCNPJ(dest.CNPJCPF);
}

std::string TFiscalNFeDANFCeFortesFr::enderecoConsumidor() const {
  // The separating blanks are always added, so an address with all five parts empty comes back as
  // four blanks, not as an empty text. Whoever tests for emptiness has to trim first.
  const TenderDest& e = nfe().Dest.EnderDest;
  return trimText(e.xLgr) + " " + trimText(e.nro) + " " + trimText(e.xCpl) + " " +
         trimText(e.xBairro) + " " + trimText(e.xMun);
}

// ---------------------------------------------------------------------------------------------
// The sale document.

void TFiscalNFeDANFCeFortesFr::montarVenda() {
  // The work goes in three steps: initial labels, then bands with their handlers, then the
  // sections that put the bands in printing order. What is set here does not depend on the note.
  // Anything that does is filled in by the AntesDeImprimir handlers and drawn by the Conteudo
  // functions.
  const Fonte padrao = arial(9);
  const Fonte negrito = arial(9, true);
  lNomeFantasia = rotulo("", arial(12, true), Qt::AlignHCenter);
  lRazaoSocial = rotulo("", padrao, Qt::AlignHCenter);
  lEndereco = rotulo("", padrao, Qt::AlignHCenter);
  lMsgContingencia = rotulo("", negrito, Qt::AlignHCenter);
  lLegendaItens = rotulo("", negrito, Qt::AlignRight);
  lTitConsulteChave = rotulo("Consulte pela Chave de Acesso em", negrito, Qt::AlignHCenter);
  lURLConsulta = rotulo("", arial(13), Qt::AlignHCenter);
  lChaveDeAcesso = rotulo("", padrao, Qt::AlignHCenter);
  for (RotuloFaixa* r : {&lConsumidor, &lNumeroSerie, &lContingencia, &lCancelada})
    *r = rotulo("", negrito, Qt::AlignHCenter);
  for (RotuloFaixa* r :
       {&lNomeConsumidor, &lEnderecoConsumidor, &lProtocolo, &lDataAutorizacao, &lMensagemFiscal})
    *r = rotulo("", padrao, Qt::AlignHCenter);
  // Has to follow the loop above, which replaces the whole label and would wipe this text.
  lCancelada.texto = QStringLiteral("NFC-e CANCELADA");
  // The labels ending in 1 are the counterparts used when the QR code stands beside the text. They
  // are smaller and left aligned, and are drawn by rlbQRLateral instead of rlbConsumidor and
  // rlbMensagemFiscal.
  for (RotuloFaixa* r : {&lConsumidor1, &lNumeroSerie1, &lContingencia1})
    *r = rotulo("", arial(8, true));
  for (RotuloFaixa* r : {&lNomeConsumidor1, &lEnderecoConsumidor1, &lProtocolo1, &lDataAutorizacao1,
                         &lMensagemFiscal1})
    *r = rotulo("", arial(8));
  lObservacoes = rotulo("", padrao);
  lTitLei12741 = rotulo("", padrao);
  lSistema = rotulo("Emissor de NFe  ", arial(8, true, true), Qt::AlignRight);

  rlVenda.AntesDeImprimir = [this](bool& imprimir) { rlVendaBeforePrint(imprimir); };

  rlbDadosCliche.nome = "rlbDadosCliche";
  rlbDadosCliche.Conteudo = [this](DesenhoFaixa& d) {
    // The three issuer lines are shared by the layouts without a logo, with the logo beside them
    // and with the logo above, so a change here reaches all of them.
    const auto textos = [this](DesenhoFaixa& t) {
      t.Texto(lNomeFantasia);
      t.Texto(lRazaoSocial);
      t.Texto(lEndereco);
    };
    const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
    // `pLogo` is settled by rlVendaBeforePrint, which also aligns these labels to suit.
    if (!pLogo) {
      textos(d);
      return;
    }
    // The logo's own size when it expands, else the size set in the component.
    const double w = c.ExpandeLogoMarca ? imgLogo.width() : c.TamanhoLogoWidth;
    const double h = c.ExpandeLogoMarca ? imgLogo.height() : c.TamanhoLogoHeight;
    // Beside the text, the logo takes a column exactly as wide as itself and the lines get the
    // rest, so an expanded wide logo narrows the text.
    if (c.ImprimeLogoLateral) {
      d.Colunas(
          w, [&](DesenhoFaixa& e) { e.Imagem(imgLogo, w, h, false); },
          [&](DesenhoFaixa& t) {
            t.Espaco(2);
            textos(t);
          });
    } else {
      d.Imagem(imgLogo, w, h, false);
      textos(d);
    }
  };

  rlbMsgDANFe.nome = "rlbMsgDANFe";
  rlbMsgDANFe.Conteudo = [](DesenhoFaixa& d) {
    d.Espaco(2);
    d.Texto(rotulo("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", arial(7, true),
                   Qt::AlignHCenter));
    d.Espaco(2);
  };

  rlbMsgContingencia.nome = "rlbMsgContingencia";
  rlbMsgContingencia.fundo = kPrata;
  rlbMsgContingencia.alturaMinimaPx = 6;
  rlbMsgContingencia.AntesDeImprimir = [this](bool& imprimir) {
    const TNFe& n = nfe();
    // The band's condition is wider than the conditions for its lines. A contingency note that
    // already has a protocol, outside homologation, still prints the band but with no text in it.
    imprimir = n.Ide.tpEmis != teNormal || n.Ide.tpAmb == taHomologacao;
    QStringList linhas;
    if (n.Ide.tpAmb == taHomologacao) {
      linhas << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO")
             << QStringLiteral("SEM VALOR FISCAL");
    }
    // The pending notice depends on the protocol as well as on the emission type, so it goes away
    // once the note is authorised. A homologation note in contingency without a protocol gets all
    // four lines.
    if (n.Ide.tpEmis != teNormal && trimText(n.procNFe.nProt).empty()) {
      linhas << QStringLiteral("EMITIDA EM CONTINGÊNCIA")
             << QStringLiteral("Pendente de Autorização");
    }
    lMsgContingencia.texto = linhas.join(QLatin1Char('\n'));
  };
  rlbMsgContingencia.Conteudo = [this](DesenhoFaixa& d) { d.Texto(lMsgContingencia); };

  rlbLegenda.nome = "rlbLegenda";
  rlbLegenda.AntesDeImprimir = [this](bool& imprimir) { rlbLegendaBeforePrint(imprimir); };
  rlbLegenda.Conteudo = [this](DesenhoFaixa& d) { d.Texto(lLegendaItens); };

  rlbDetItem.nome = "rlbDetItem";
  rlbDetItem.AntesDeImprimir = [this](bool& imprimir) { rlbDetItemBeforePrint(imprimir); };
  rlbDetItem.Conteudo = [this](DesenhoFaixa& d) {
    d.Texto(mLinhaItem);
    d.Texto(mLinhaTotalItem);
  };

  rlbDescItem.nome = "rlbDescItem";
  rlbDescItem.AntesDeImprimir = [this](bool& imprimir) { rlbDescItemBeforePrint(imprimir); };
  rlbDescItem.Conteudo = [this](DesenhoFaixa& d) {
    // The font is read when the band is drawn, because rlVendaBeforePrint replaces it with the
    // configured item font after this set-up.
    RotuloFaixa titulo = rotulo("Desconto", mLinhaItem.fonte);
    d.Par(titulo, lDesconto);
    // When the item also has a surcharge, the net value is left to rlbOutroItem, so it appears
    // once, below the last adjustment.
    if (descontoComValorLiquido) {
      titulo.texto = QStringLiteral("Valor Líquido");
      d.Par(titulo, lValorLiquido);
    }
  };

  rlbOutroItem.nome = "rlbOutroItem";
  rlbOutroItem.AntesDeImprimir = [this](bool& imprimir) { rlbOutroItemBeforePrint(imprimir); };
  rlbOutroItem.Conteudo = [this](DesenhoFaixa& d) {
    RotuloFaixa titulo = rotulo("Acréscimo", mLinhaItem.fonte);
    d.Par(titulo, lOutro);
    titulo.texto = QStringLiteral("Valor Líquido");
    d.Par(titulo, lOutroValLiq);
  };

  rlbGap.nome = "rlbGap";
  rlbGap.alturaMinimaPx = 2;
  rlbGap.AntesDeImprimir = [this](bool& imprimir) { imprimir = !fResumido; };

  // The helper functions and fonts below are captured by value, since these locals are gone by the
  // time the report calls the bands. Capturing them by reference would leave the handlers with
  // dangling references.
  const auto linhaTotal = [negrito](DesenhoFaixa& d, const char* titulo, const std::string& valor) {
    RotuloFaixa direita = rotulo("", negrito, Qt::AlignRight);
    direita.texto = q(valor);
    d.Par(rotulo(titulo, negrito), direita);
  };
  rlbTotal.nome = "rlbTotal";
  rlbTotal.Conteudo = [this, linhaTotal](DesenhoFaixa& d) {
    const TNFe& n = nfe();
    d.Espaco(2);
    // This counts item lines, not quantities sold: two lines of five units each count as 2,
    // written with three digits.
    linhaTotal(d, "QTD. TOTAL DE ITENS", ZeroFilledInt(3, n.Det.Count()));
    linhaTotal(d, "VALOR TOTAL R$", dinheiro(n.Total.ICMSTot.vProd + n.Total.ISSQNtot.vServ));
  };
  // Taken from the note's totals instead of adding up the items. Three bands use it, so the
  // surcharge line and the amount due follow the same figure.
  const auto acrescimoDaNota = [this] {
    const TICMSTot& t = nfe().Total.ICMSTot;
    return t.vFrete + t.vSeg + t.vOutro;
  };
  rlbTotalAcrescimo.nome = "rlbTotalAcrescimo";
  rlbTotalAcrescimo.AntesDeImprimir = [acrescimoDaNota](bool& imprimir) {
    imprimir = acrescimoDaNota() > Money();
  };
  rlbTotalAcrescimo.Conteudo = [acrescimoDaNota, linhaTotal](DesenhoFaixa& d) {
    linhaTotal(d, "Acréscimos R$", "+" + dinheiro(acrescimoDaNota()));
  };
  rlbTotalDesconto.nome = "rlbTotalDesconto";
  rlbTotalDesconto.AntesDeImprimir = [this](bool& imprimir) {
    imprimir = nfe().Total.ICMSTot.vDesc > Money();
  };
  rlbTotalDesconto.Conteudo = [this, linhaTotal](DesenhoFaixa& d) {
    linhaTotal(d, "Descontos R$", "-" + dinheiro(nfe().Total.ICMSTot.vDesc));
  };
  rlbTotalAPagar.nome = "rlbTotalAPagar";
  rlbTotalAPagar.AntesDeImprimir = [this, acrescimoDaNota](bool& imprimir) {
    // The amount due is printed when a surcharge or a discount comes between it and the total
    // above. With neither, the band is left out.
    imprimir = acrescimoDaNota() > Money() || nfe().Total.ICMSTot.vDesc > Money();
  };
  rlbTotalAPagar.Conteudo = [this, linhaTotal](DesenhoFaixa& d) {
    linhaTotal(d, "VALOR A PAGAR R$", dinheiro(nfe().Total.ICMSTot.vNF));
  };
  rlbPagamentoTitulo.nome = "rlbPagamentoTitulo";
  rlbPagamentoTitulo.Conteudo = [padrao](DesenhoFaixa& d) {
    d.Espaco(2);
    d.Par(rotulo("FORMA DE PAGAMENTO", padrao), rotulo("Valor Pago", padrao, Qt::AlignRight));
  };
  rlbPagamento.nome = "rlbPagamento";
  rlbPagamento.Conteudo = [this, padrao](DesenhoFaixa& d) {
    // `fNumPagto` is set by the payment section's NoRegistro, so this band is valid only as a
    // detail of that section.
    const TpagCollectionItem& pagamento = nfe().pag.Items(fNumPagto);
    RotuloFaixa lMeioPagamento = rotulo("", padrao);
    lMeioPagamento.texto = q(fFiscalNFeDANFCeFortes.ManterDescricaoPagamentos(pagamento));
    RotuloFaixa lPagamento = rotulo("", padrao, Qt::AlignRight);
    lPagamento.texto = q(dinheiro(pagamento.vPag));
    d.Par(lMeioPagamento, lPagamento);
  };
  const auto troco = [this] {
    const Money daNota = nfe().pag.vTroco;
    // The note's own change wins. The component's `vTroco` stands in when the note has zero: 0 in
    // the note and 5 in the component print 5.
    return daNota != Money() ? daNota : fFiscalNFeDANFCeFortes.vTroco;
  };
  rlbTroco.nome = "rlbTroco";
  rlbTroco.AntesDeImprimir = [troco](bool& imprimir) { imprimir = troco() > Money(); };
  rlbTroco.Conteudo = [troco, padrao](DesenhoFaixa& d) {
    RotuloFaixa valor = rotulo("", padrao, Qt::AlignRight);
    valor.texto = q(dinheiro(troco()));
    d.Par(rotulo("Troco R$", padrao), valor);
  };

  // Three bands share this handler, so it may run several times in one print and has to give the
  // same result each time. It also fills labels of rlbQRLateral, which has no handler of its own,
  // so one of the three has to come before that band.
  const auto chaveDeAcesso = [this](bool& imprimir) { rlbChaveDeAcessoBeforePrint(imprimir); };
  rlbChaveDeAcesso.nome = "rlbChaveDeAcesso";
  rlbChaveDeAcesso.AntesDeImprimir = chaveDeAcesso;
  rlbChaveDeAcesso.Conteudo = [this](DesenhoFaixa& d) {
    d.Espaco(4);
    d.Texto(lTitConsulteChave);
    d.Texto(lURLConsulta);
    d.Texto(lChaveDeAcesso);
  };
  rlbConsumidor.nome = "rlbConsumidor";
  rlbConsumidor.AntesDeImprimir = chaveDeAcesso;
  rlbConsumidor.Conteudo = [this](DesenhoFaixa& d) {
    d.Espaco(4);
    for (const RotuloFaixa* r : {&lConsumidor, &lNomeConsumidor, &lEnderecoConsumidor,
                                 &lNumeroSerie, &lProtocolo, &lDataAutorizacao, &lContingencia})
      d.Texto(*r);
  };
  rlbMensagemFiscal.nome = "rlbMensagemFiscal";
  rlbMensagemFiscal.AntesDeImprimir = chaveDeAcesso;
  rlbMensagemFiscal.Conteudo = [this](DesenhoFaixa& d) {
    d.Texto(lCancelada);
    d.Texto(lMensagemFiscal);
  };
  rlbQRCode.nome = "rlbQRCode";
  rlbQRCode.Conteudo = [this](DesenhoFaixa& d) {
    d.Espaco(4);
    d.Imagem(imgQRCode, 286, 137, true);
    d.Espaco(4);
  };
  rlbQRLateral.nome = "rlbQRLateral";
  // Hidden until rlVendaBeforePrint chooses between this band and the pair rlbConsumidor and
  // rlbQRCode.
  rlbQRLateral.visivel = false;
  rlbQRLateral.Conteudo = [this](DesenhoFaixa& d) {
    d.Espaco(4);
    d.Colunas(
        144, [this](DesenhoFaixa& e) { e.Imagem(imgQRCodeLateral, 140, 140, true); },
        [this](DesenhoFaixa& t) {
          for (const RotuloFaixa* r :
               {&lConsumidor1, &lNomeConsumidor1, &lEnderecoConsumidor1, &lNumeroSerie1,
                &lProtocolo1, &lDataAutorizacao1, &lContingencia1, &lMensagemFiscal1})
            t.Texto(*r);
        });
    d.Espaco(4);
  };
  rlbRodape.nome = "rlbRodape";
  rlbRodape.AntesDeImprimir = [this](bool& imprimir) { rlbRodapeBeforePrint(imprimir); };
  rlbRodape.Conteudo = [this](DesenhoFaixa& d) {
    d.Texto(lObservacoes);
    d.Texto(lTitLei12741);
    // The text is changed on a copy, so drawing the band leaves the label itself as it was set up.
    RotuloFaixa sistema = lSistema;
    lSistemaBeforePrint(sistema, "Emissor de NFe  ");
    d.Texto(sistema);
    d.Espaco(pGapEspacofinalVenda);
  };

  SecaoRelatorio cabecalho;
  cabecalho.cabecalho = {&rlbDadosCliche};
  SecaoRelatorio titulo;
  titulo.cabecalho = {&rlbMsgDANFe, &rlbMsgContingencia, &rlbLegenda};
  SecaoRelatorio itens;
  itens.detalhe = {&rlbDetItem, &rlbDescItem, &rlbOutroItem};
  itens.rodape = {&rlbGap};
  // The count is asked for when the report runs. At this point the form is still being constructed
  // and reading the note is left to later.
  itens.Registros = [this] { return nfe().Det.Count(); };
  // Item bands read the note through item(), so the position has to be moved before their handlers
  // run for a record.
  itens.NoRegistro = [this](int registro) { fNumItem = registro; };
  SecaoRelatorio pagamentos;
  pagamentos.cabecalho = {&rlbTotal, &rlbTotalAcrescimo, &rlbTotalDesconto, &rlbTotalAPagar,
                          &rlbPagamentoTitulo};
  pagamentos.detalhe = {&rlbPagamento};
  pagamentos.rodape = {&rlbTroco};
  pagamentos.Registros = [this] { return nfe().pag.Count(); };
  pagamentos.NoRegistro = [this](int registro) { fNumPagto = registro; };
  SecaoRelatorio resumo;
  resumo.rodape = {&rlbChaveDeAcesso, &rlbConsumidor, &rlbMensagemFiscal,
                   &rlbQRCode,        &rlbQRLateral,  &rlbRodape};
  // The sections are copied into the report, but they hold pointers to the member bands, so later
  // changes of visibility or height still take effect. The order given here is the order on paper.
  rlVenda.Secoes = {cabecalho, titulo, itens, pagamentos, resumo};
}

// Prepares everything that stays the same for the whole sale document. Texts that vary by item or
// payment are left to the band handlers, which rely on the fonts, the logo state and the choice of
// QR code layout made here. The print flag is left untouched.
void TFiscalNFeDANFCeFortesFr::rlVendaBeforePrint(bool&) {
  const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
  const TNFe& n = nfe();
  fNumItem = 0;
  fNumPagto = 0;

  pGapEspacofinalVenda = c.EspacoFinal;
  // The configured face applies to the item lines and their adjustment values. It has to be set
  // before rlbDetItemBeforePrint, which measures its texts in this font.
  const Fonte fonteItem = fonteDe(c.FonteLinhaItem);
  for (RotuloFaixa* r :
       {&mLinhaItem, &mLinhaTotalItem, &lDesconto, &lValorLiquido, &lOutro, &lOutroValLiq})
    r->fonte = fonteItem;
  for (RotuloFaixa* r : {&lDesconto, &lValorLiquido, &lOutro, &lOutroValLiq})
    r->alinhamento = Qt::AlignRight;
  // In one-line mode the description and the values share mLinhaItem, so the second label is
  // hidden and the first is aligned right.
  mLinhaTotalItem.visivel = !c.ImprimeEmUmaLinha;
  mLinhaTotalItem.alinhamento = Qt::AlignRight;
  mLinhaItem.alinhamento = c.ImprimeEmUmaLinha ? Qt::AlignRight : Qt::AlignLeft;

  lNomeFantasia.visivel = c.ImprimeNomeFantasia;
  lNomeFantasia.texto = q(n.Emit.xFant);
  lRazaoSocial.texto = q("CNPJ: " + MaskCNPJ(n.Emit.CNPJCPF) + " " + n.Emit.xNome);
  lEndereco.texto = q(MontarEnderecoEmitente());

  // Loaded before the alignment is chosen: the issuer lines go left when there is a picture and
  // are centred otherwise.
  pLogo = TDFeReportFortes::CarregarLogo(imgLogo, c.Logo);
  const int alinhamento = pLogo ? Qt::AlignLeft : Qt::AlignHCenter;
  for (RotuloFaixa* r : {&lNomeFantasia, &lRazaoSocial, &lEndereco})
    r->alinhamento = alinhamento;

  const std::string qrCode = TextoQRCode();
  const bool lateral = c.ImprimeQRCodeLateral;
  rlbConsumidor.visivel = !lateral;
  rlbQRCode.visivel = !lateral;
  rlbQRLateral.visivel = lateral;
  QImage& imagem = lateral ? imgQRCodeLateral : imgQRCode;
  // Cleared first, so a note without a QR text leaves a null picture.
  imagem = QImage();
  if (!qrCode.empty()) PintarQRCode(qrCode, imagem);

  // From here on the code writes through references to whichever label set the layout uses. The
  // other set keeps the empty texts from montarVenda.
  RotuloFaixa& consumidor = lateral ? lConsumidor1 : lConsumidor;
  RotuloFaixa& nome = lateral ? lNomeConsumidor1 : lNomeConsumidor;
  RotuloFaixa& endereco = lateral ? lEnderecoConsumidor1 : lEnderecoConsumidor;
  RotuloFaixa& protocolo = lateral ? lProtocolo1 : lProtocolo;
  RotuloFaixa& autorizacao = lateral ? lDataAutorizacao1 : lDataAutorizacao;
  consumidor.texto = q(linhaConsumidor(false));
  nome.texto = q(n.Dest.xNome);
  // A name alone is not enough: without a document number or foreign identification the consumer
  // counts as not identified and the name is hidden.
  nome.visivel = consumidorIdentificado() && !trimText(n.Dest.xNome).empty();
  endereco.texto = q(enderecoConsumidor());
  // Trimmed because enderecoConsumidor returns blanks even for an empty address.
  endereco.visivel = !endereco.texto.trimmed().isEmpty();
  // The authorisation date hangs on the protocol. A date without a protocol is not shown, and a
  // protocol without a date shows the first line alone.
  if (trimText(n.procNFe.nProt).empty()) {
    protocolo.texto.clear();
    protocolo.visivel = false;
    autorizacao.texto.clear();
    autorizacao.visivel = false;
  } else {
    protocolo.texto = q("Protocolo de Autorização: " + n.procNFe.nProt);
    protocolo.visivel = true;
    autorizacao.texto = q("Data de Autorização " + dataHora(n.procNFe.dhRecbto));
    autorizacao.visivel = !n.procNFe.dhRecbto.isEmpty();
  }
}

void TFiscalNFeDANFCeFortesFr::rlbLegendaBeforePrint(bool& PrintIt) {
  PrintIt = !fResumido;
  if (!PrintIt) return;
  // The seven headings are spread in the legend's own font to just under the usable width less 10
  // px, the same allowance the item lines use. If the width cannot hold them, the bars simply
  // become blanks.
  lLegendaItens.texto = q(fFiscalNFeDANFCeFortes.JustificarLinha(
      "#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total", larguraPx() - 10, lLegendaItens.fonte));
}

void TFiscalNFeDANFCeFortesFr::rlbDetItemBeforePrint(bool& PrintIt) {
  // Summary mode stops here, before item() is read, and the labels keep whatever they held.
  PrintIt = !fResumido;
  if (!PrintIt) return;
  const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
  const TProd& prod = item().Prod;
  const std::string numero = ZeroFilledInt(3, prod.nItem);
  const std::string codigo = c.ManterCodigo(prod.cEAN, prod.cProd);
  const std::string quantidade = c.FormatarQuantidade(prod.qCom.toDouble(), false);
  const std::string unitario = c.FormatarValorUnitario(prod.vUnCom.toDouble());
  const std::string total = dinheiro(prod.vProd);
  const double limite = larguraPx() - 10;
  if (c.ImprimeEmUmaLinha) {
    // The description is left as a placeholder because its room depends on how wide the other
    // fields turn out in the chosen font.
    const std::string modelo = numero + " " + codigo + " " + "[DesProd] " + quantidade + " " +
                               trimText(prod.uCom) + " X " + unitario + " " + total;
    const std::string descricao = trimText(prod.xProd);
    std::string linha;
    // The description widens until the line reaches the memo's width (a bounded search).
    for (int largura = 10; largura < 10 + 4 * static_cast<int>(limite); ++largura) {
      // Starts at ten characters and keeps the first line that reaches `limite`, so the
      // description takes up whatever the other fields leave. If no width gets there, the last one
      // tried stays.
      linha = ReplaceAllAnsi(modelo, "[DesProd]", FitLeftAligned(descricao, largura));
      if (FontesImpressao::LarguraMm(mLinhaItem.fonte, q(linha)) * kPixelsPorMm >= limite) break;
    }
    mLinhaItem.texto = q(linha);
    mLinhaTotalItem.texto.clear();
    return;
  }
  std::string linha = numero + " " + codigo + " " + trimText(prod.xProd);
  // The extra product text is joined on without a separator, so any blank or line break has to be
  // part of what ManterinfAdProd returns.
  const std::string adicional = c.ManterinfAdProd(nfe(), fNumItem);
  if (!trimText(adicional).empty()) linha += adicional;
  mLinhaItem.texto = q(linha);
  // The text opens with a bar, which makes the first field empty. It is measured in the font of
  // the label that shows it, as another font would give a different fit.
  mLinhaTotalItem.texto =
      q(c.JustificarLinha("|" + quantidade + "|" + prod.uCom + " X " + unitario + "|" + total,
                          limite, mLinhaTotalItem.fonte));
}

void TFiscalNFeDANFCeFortesFr::rlbDescItemBeforePrint(bool& PrintIt) {
  const TProd& prod = item().Prod;
  const Money acrescimo = acrescimoDoItem(prod);
  // An item with only a surcharge also gets this band, with a discount of zero, followed by
  // rlbOutroItem.
  PrintIt = !fResumido && fFiscalNFeDANFCeFortes.ImprimeDescAcrescItem &&
            (prod.vDesc > Money() || acrescimo > Money());
  if (!PrintIt) return;
  lDesconto.texto = q(FormatNumberPtBr("-,0.00", prod.vDesc.toDouble()));
  // Decides which band shows the net value. Price 100 with discount 10 and no surcharge gives 90
  // here. With a surcharge of 6 as well, rlbOutroItem shows 96.
  descontoComValorLiquido = acrescimo <= Money();
  // The minimum height follows the number of rows drawn: two rows take 24 px, one takes 12.
  rlbDescItem.alturaMinimaPx = descontoComValorLiquido ? 24 : 12;
  lValorLiquido.texto = q(dinheiro(prod.vProd + acrescimo - prod.vDesc));
}

void TFiscalNFeDANFCeFortesFr::rlbOutroItemBeforePrint(bool& PrintIt) {
  const TProd& prod = item().Prod;
  const Money acrescimo = acrescimoDoItem(prod);
  // Stricter than the discount band's test: a surcharge is required, which is exactly when that
  // band leaves out the net value.
  PrintIt = !fResumido && fFiscalNFeDANFCeFortes.ImprimeDescAcrescItem && acrescimo > Money();
  if (!PrintIt) return;
  lOutro.texto = q(FormatNumberPtBr("+,0.00", acrescimo.toDouble()));
  // The discount is taken off here too, so the figure is the item's final net value and not just
  // price plus surcharge.
  lOutroValLiq.texto = q(dinheiro(prod.vProd + acrescimo - prod.vDesc));
}

// Fills the labels from the access key down to the fiscal messages for either QR code layout. Each
// run sets its texts, visibility and colours anew, so repeating it for the three bands that share
// it changes nothing.
void TFiscalNFeDANFCeFortesFr::rlbChaveDeAcessoBeforePrint(bool& PrintIt) {
  PrintIt = true;
  const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
  const TNFe& n = nfe();
  const bool lateral = c.ImprimeQRCodeLateral;
  const bool semProtocolo = trimText(n.procNFe.nProt).empty();

  std::string via;
  // The copy is named only while there is no protocol. An authorised note ends at the issue date.
  if (semProtocolo) via = std::string(" Via ") + (c.ViaConsumidor ? "Consumidor" : "Empresa");
  (lateral ? lNumeroSerie1 : lNumeroSerie).texto =
      q("NFC-e nº " + ZeroFilledInt(9, n.Ide.nNF) + " " + "Série " + ZeroFilledInt(3, n.Ide.serie) +
        " " + dataHora(n.Ide.dEmi) + via);

  RotuloFaixa& fiscal = lateral ? lMensagemFiscal1 : lMensagemFiscal;
  RotuloFaixa& contingencia = lateral ? lContingencia1 : lContingencia;
  // Cleared before the tests because each message is set under its own condition. An empty one is
  // then hidden below, so it takes no line.
  fiscal.texto.clear();
  contingencia.texto.clear();
  if (n.Ide.tpAmb == taHomologacao) {
    fiscal.texto = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO\nSEM VALOR FISCAL");
  }
  if (n.Ide.tpEmis != teNormal && semProtocolo) {
    contingencia.texto = QStringLiteral("EMITIDA EM CONTINGÊNCIA\nPendente de Autorização");
  }
  fiscal.visivel = !fiscal.texto.trimmed().isEmpty();
  contingencia.visivel = !contingencia.texto.trimmed().isEmpty();

  lURLConsulta.texto = q(URLConsulta());
  // AjustarFonteMemo can only lower a size, so each run starts again from the full 13 px, which is
  // 9.75 points.
  lURLConsulta.fonte = arial(13);
  c.AjustarFonteMemo(lURLConsulta, larguraPx(), 5);
  // The not-sent notice is for normal emission without a status. A contingency note with status 0
  // still prints its key, since it is handed over before it is sent.
  if (n.Ide.tpEmis == teNormal && n.procNFe.cStat == 0) {
    lChaveDeAcesso.texto = QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ");
    lChaveDeAcesso.cor = kVermelho;
  } else {
    lChaveDeAcesso.texto = q(FormatarChaveAcesso(KeepDigits(n.infNFe.ID)));
    // The colour is set in both branches, so the red of the notice cannot stay on a printed key.
    lChaveDeAcesso.cor = Qt::black;
  }
  lCancelada.visivel = c.Cancelada;
}

// The approximate taxes' line of both documents' footers; empty when none is printed.
void TFiscalNFeDANFCeFortesFr::rlbRodapeBeforePrint(bool& PrintIt) {
  PrintIt = true;
  const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
  const TNFe& n = nfe();
  std::string tributos;
  // These three amounts come from the component's settings, not from the note. Federal 3, state 2
  // and municipal 0 give a total of 5 and the line with the separate parts.
  const Money parciais = c.vTribFed + c.vTribEst + c.vTribMun;
  if (c.ImprimeTributos == trbSeparadamente && parciais > Money()) {
    tributos = "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + dinheiro(parciais) +
               " Federal R$ " + dinheiro(c.vTribFed) + " Estadual R$ " + dinheiro(c.vTribEst) +
               " Municipal R$ " + dinheiro(c.vTribMun);
  } else if (c.ImprimeTributos != trbNenhum && n.Total.ICMSTot.vTotTrib > Money()) {
    // Also reached in separate mode when the three amounts add up to zero, so the note's total
    // stands in for the missing split. With no total either, the text stays empty and the line is
    // hidden.
    tributos = "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " +
               dinheiro(n.Total.ICMSTot.vTotTrib);
  }
  lTitLei12741.texto = q(tributos);
  lTitLei12741.visivel = !tributos.empty();

  // Each contributor remark goes in as "field: text", in the note's order, with the free text
  // last. Semicolons inside any of them become line breaks.
  QStringList observacoes;
  for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i) {
    const auto& obs = n.InfAdic.obsCont.Items(i);
    observacoes << emLinhas(obs.xCampo + ": " + obs.xTexto);
  }
  if (!n.InfAdic.infCpl.empty()) observacoes << emLinhas(n.InfAdic.infCpl);
  lObservacoes.texto = observacoes.join(QLatin1Char('\n'));
  lObservacoes.visivel = !observacoes.isEmpty();
}

void TFiscalNFeDANFCeFortesFr::lSistemaBeforePrint(RotuloFaixa& r, const char* legenda) const {
  const std::string& sistema = fFiscalNFeDANFCeFortes.Sistema;
  // The configured system name replaces the legend and gets eight trailing blanks, while the
  // legend keeps its own spacing. Only the text changes, so font and alignment come from the label
  // passed in.
  r.texto = sistema.empty() ? QString::fromUtf8(legenda) : q(sistema + std::string(8, ' '));
}

// ---------------------------------------------------------------------------------------------
// The cancellation document.

void TFiscalNFeDANFCeFortesFr::montarCancelamento() {
  // Built the same way as the sale, but with headers and footers only: this document lists no
  // items or payments, so its sections set no record functions.
  const Fonte padrao = arial(9);
  const Fonte negrito = arial(9, true);
  lNomeFantasiaCanc = rotulo("", arial(15, true), Qt::AlignHCenter);
  for (RotuloFaixa* r : {&lRazaoSocialCanc, &lEmitCNPJ_IE_IM_Camc, &lEnderecoCanc,
                         &lCPF_CNPJ_ID_Canc, &lEnderecoConsumidorCanc, &lNumeroSerieCanc,
                         &lEmissaoViaCanc, &lChaveDeAcessoCanc, &lCanceladaCanc})
    *r = rotulo("", padrao, Qt::AlignHCenter);
  lObservacoesCanc = rotulo("", padrao);
  lMensagemFiscalCanc = rotulo("", arial(8, true), Qt::AlignHCenter);
  lTitConsulteChaveCanc = rotulo("", padrao, Qt::AlignHCenter);
  lProtocoloCanc = rotulo("", arial(8, true), Qt::AlignHCenter);
  lSistemaCanc = rotulo("Emissor de NFe", arial(8, true, true), Qt::AlignRight);

  rlCancelamento.AntesDeImprimir = [this](bool& imprimir) { rlCancelamentoBeforePrint(imprimir); };

  RLBand11.nome = "RLBand11";
  RLBand11.Conteudo = [this](DesenhoFaixa& d) {
    for (const RotuloFaixa* r :
         {&lNomeFantasiaCanc, &lRazaoSocialCanc, &lEmitCNPJ_IE_IM_Camc, &lEnderecoCanc})
      d.Texto(*r);
    d.Regua();
  };
  RLBand10.nome = "RLBand10";
  RLBand10.Conteudo = [](DesenhoFaixa& d) {
    for (const char* linha :
         {"DANFE NFC-e - Documento Auxiliar", "da Nota Fiscal Eletrônica para Consumidor Final",
          "DOCUMENTO CANCELADO"})
      d.Texto(rotulo(linha, arial(11, true), Qt::AlignHCenter));
  };
  RLBand12.nome = "RLBand12";
  // Borrows the sale legend's handler for its print flag, so this rule is left out in summary
  // mode. The legend text that handler may fill is not drawn in this document.
  RLBand12.AntesDeImprimir = [this](bool& imprimir) { rlbLegendaBeforePrint(imprimir); };
  RLBand12.Conteudo = [](DesenhoFaixa& d) { d.Regua(); };
  rlbMensagemContribuinteCanc.nome = "rlbMensagemContribuinteCanc";
  rlbMensagemContribuinteCanc.AntesDeImprimir = [this](bool& imprimir) {
    imprimir = !nfe().InfAdic.infCpl.empty();
    // Assigned even when the band is skipped. Semicolons in the note's free text become line
    // breaks, as in the sale's footer.
    lObservacoesCanc.texto = emLinhas(nfe().InfAdic.infCpl);
  };
  rlbMensagemContribuinteCanc.Conteudo = [this](DesenhoFaixa& d) {
    d.Regua();
    d.Texto(
        rotulo("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE", arial(8, true), Qt::AlignHCenter));
    d.Texto(lObservacoesCanc);
  };
  rlbConsumidorCanc.nome = "rlbConsumidorCanc";
  rlbConsumidorCanc.Conteudo = [this, negrito](DesenhoFaixa& d) {
    d.Regua();
    d.Texto(rotulo("CONSUMIDOR", negrito, Qt::AlignHCenter));
    d.Texto(lCPF_CNPJ_ID_Canc);
    d.Texto(lEnderecoConsumidorCanc);
  };
  rlbMensagemFiscalCanc.nome = "rlbMensagemFiscalCanc";
  rlbMensagemFiscalCanc.AntesDeImprimir = [this](bool& imprimir) {
    rlbMensagemFiscalCancBeforePrint(imprimir);
  };
  // Draws labels filled by rlbMensagemFiscalCancBeforePrint, apart from the fixed key heading. The
  // visibility flags are not touched there, so an empty message is passed on as an empty label.
  rlbMensagemFiscalCanc.Conteudo = [this, negrito](DesenhoFaixa& d) {
    d.Regua();
    d.Texto(lMensagemFiscalCanc);
    d.Texto(lNumeroSerieCanc);
    d.Texto(lEmissaoViaCanc);
    d.Regua();
    d.Texto(lTitConsulteChaveCanc);
    d.Texto(rotulo("CHAVE DE ACESSO", negrito, Qt::AlignHCenter));
    d.Texto(lChaveDeAcessoCanc);
    d.Texto(lCanceladaCanc);
  };
  rlbRodapeCanc.nome = "rlbRodapeCanc";
  rlbRodapeCanc.Conteudo = [this, padrao](DesenhoFaixa& d) {
    d.Regua();
    d.Texto(rotulo("Consulta via leitor de QR Code", padrao, Qt::AlignHCenter));
    d.Imagem(imgQRCodeCanc, 256, 137, true);
    d.Texto(lProtocoloCanc);
    // As in the sale's footer, a copy takes the system name and the label keeps its legend.
    RotuloFaixa sistema = lSistemaCanc;
    lSistemaBeforePrint(sistema, "Emissor de NFe");
    d.Texto(sistema);
    d.Espaco(pGapEspacofinalCancelamento);
  };

  SecaoRelatorio cabecalho;
  cabecalho.cabecalho = {&RLBand11};
  SecaoRelatorio corpo;
  corpo.cabecalho = {&RLBand10, &RLBand12};
  corpo.rodape = {&rlbMensagemContribuinteCanc, &rlbConsumidorCanc, &rlbMensagemFiscalCanc,
                  &rlbRodapeCanc};
  // As with the sale, the report gets copies of the sections that point at the same member bands.
  rlCancelamento.Secoes = {cabecalho, corpo};
}

// Fills the texts that do not belong to a single band's handler. Unlike the sale, there is one
// fixed layout, so no labels are switched on or off here, and no logo is loaded.
void TFiscalNFeDANFCeFortesFr::rlCancelamentoBeforePrint(bool&) {
  const TNFe& n = nfe();
  pGapEspacofinalCancelamento = fFiscalNFeDANFCeFortes.EspacoFinal;
  lNomeFantasiaCanc.texto = q(n.Emit.xFant);
  lRazaoSocialCanc.texto = q(n.Emit.xNome);
  lEmitCNPJ_IE_IM_Camc.texto = q(MontarDocumentosEmitente());
  lEnderecoCanc.texto = q(MontarEnderecoEmitente());
  // Cleared first, so that without a QR text the footer has a null picture to draw.
  imgQRCodeCanc = QImage();
  const std::string qrCode = TextoQRCode();
  if (!qrCode.empty()) PintarQRCode(qrCode, imgQRCodeCanc);
  // The label always starts with its caption. Without a protocol or a receipt date, the missing
  // part is simply blank.
  lProtocoloCanc.texto =
      q("Protocolo de Autorização: " + n.procNFe.nProt + " " +
        (n.procNFe.dhRecbto.isEmpty() ? std::string() : dataHora(n.procNFe.dhRecbto)));
  // The name is added only for an identified consumer. linhaConsumidor alone would give the same
  // fallback text, but the name would then follow it.
  lCPF_CNPJ_ID_Canc.texto =
      q(consumidorIdentificado() ? linhaConsumidor(true) + " " + n.Dest.xNome
                                 : std::string("CONSUMIDOR NÃO IDENTIFICADO"));
  lEnderecoConsumidorCanc.texto = q(enderecoConsumidor());
}

void TFiscalNFeDANFCeFortesFr::rlbMensagemFiscalCancBeforePrint(bool& PrintIt) {
  PrintIt = true;
  const TFiscalNFeDANFCeFortes& c = fFiscalNFeDANFCeFortes;
  const TNFe& n = nfe();
  // One message at most is shown here. Homologation comes first, so a contingency note issued
  // there shows only the homologation text. Having a protocol makes no difference to this choice.
  if (n.Ide.tpAmb == taHomologacao) {
    lMensagemFiscalCanc.texto =
        QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
  } else if (n.Ide.tpEmis != teNormal) {
    lMensagemFiscalCanc.texto = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
  } else {
    lMensagemFiscalCanc.texto.clear();
  }
  lNumeroSerieCanc.texto =
      q("Número " + ZeroFilledInt(9, n.Ide.nNF) + " - " + "Série " + ZeroFilledInt(3, n.Ide.serie));
  // The copy is named whether or not the note is authorised, unlike the sale document, which drops
  // it once there is a protocol.
  lEmissaoViaCanc.texto = q("Emissão " + dataHora(n.Ide.dEmi) + " - " + "Via " +
                            (c.ViaConsumidor ? "Consumidor" : "Estabelecimento"));
  lTitConsulteChaveCanc.texto = q("Consulte pela Chave de Acesso em " + URLConsulta());
  // Caption and address form one label, so the whole line is shrunk together. It restarts at 9 px
  // on each run, and from 6.75 points the sizes tried are 5.75 and 5.
  lTitConsulteChaveCanc.fonte = arial(9);
  c.AjustarFonteMemo(lTitConsulteChaveCanc, larguraPx(), 5);
  // The status alone decides here. The emission type, which the sale document also checks, plays
  // no part.
  if (n.procNFe.cStat == 0) {
    lChaveDeAcessoCanc.texto = QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ");
    lChaveDeAcessoCanc.cor = kVermelho;
  } else {
    lChaveDeAcessoCanc.texto = q(FormatarChaveAcesso(KeepDigits(n.infNFe.ID)));
    lChaveDeAcessoCanc.cor = Qt::black;
  }
  // Follows the component's `Cancelada` setting, not the note's status. The heading in RLBand10
  // says the document is cancelled in either case.
  lCanceladaCanc.texto = c.Cancelada ? QStringLiteral("NFC-e CANCELADA") : QString();
}

}  // namespace fiscal
