/*
 * Keeps a DANFE and its NF-e component pointing at each other, and turns fields of a note into the
 * text that goes on the page. The print operations here end in an exception unless a derived
 * layout overrides them. The formatters are const: they read the public option fields and the
 * inherited number formatters and return a new string. ManterXProd reaches ManterinfAdProd by
 * virtual call, so a derived class extends the item description by overriding the latter.
 */
#include "fiscal/dfe/report/danfe_report.h"

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/validation/masks.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"

namespace fiscal {

namespace {

constexpr std::string_view kQuebra = "\r\n";

// The mask groups thousands and keeps two decimals: 1234.5 gives "1.234,50".
std::string duasCasas(double valor) {
  return FormatNumberPtBr(",0.00", valor);
}

// "a: b;c: d" of the entries, with "; " at the end; empty without entries.
template <typename Lista>
std::string campoTexto(const Lista& lista) {
  std::string texto;
  for (int i = 0; i < lista.Count(); ++i) {
    if (i > 0) texto += ";";
    texto += lista.Items(i).xCampo + ": " + lista.Items(i).xTexto;
  }
  return texto.empty() ? texto : texto + "; ";
}

}  // namespace

// The component is told here because it would otherwise keep a pointer to a destroyed DANFE.
TFiscalDFeDANFeReport::~TFiscalDFeDANFeReport() {
  SetFiscalNFe(nullptr);
}

void TFiscalDFeDANFeReport::SetFiscalNFe(TFiscalNFe* value) {
  // Setting the same component again does nothing, which also ends the recursion if SetDANFE calls
  // back into this setter.
  if (value == fiscalNFe_) return;
  TFiscalNFe* antigo = fiscalNFe_;
  // The field changes before either component is told, so a call back from them already sees the
  // new link.
  fiscalNFe_ = value;
  // The old component is cleared only while it still points here; if it has moved on to another
  // DANFE, that link must survive.
  if (antigo != nullptr && antigo->DANFE() == this) antigo->SetDANFE(nullptr);
  if (value != nullptr) value->SetDANFE(this);
}

// ClassName is virtual, so the message names the derived layout that lacks the operation, not this
// base.
void TFiscalDFeDANFeReport::naoImplementado(std::string_view operacao) const {
  throw EFiscalNFeException(std::string(operacao) + " não implementado em: " + ClassName());
}

void TFiscalDFeDANFeReport::ImprimirDANFE(const TNFe*) {
  naoImplementado("ImprimirDANFE");
}

void TFiscalDFeDANFeReport::ImprimirDANFECancelado(const TNFe* nfe) {
  // Set ahead of the print call so that ImprimirDANFE can see it. A caller that reuses this object
  // for a note that is not cancelled must turn it off first.
  Cancelada = true;
  ImprimirDANFE(nfe);
}

void TFiscalDFeDANFeReport::ImprimirDANFEResumido(const TNFe*) {
  naoImplementado("ImprimirDANFEResumido");
}

void TFiscalDFeDANFeReport::ImprimirDANFEPDF(const TNFe*) {
  naoImplementado("ImprimirDANFEPDF");
}

void TFiscalDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe*) {
  naoImplementado("ImprimirDANFEResumidoPDF");
}

void TFiscalDFeDANFeReport::ImprimirEVENTO(const TNFe*) {
  naoImplementado("ImprimirEVENTO");
}

void TFiscalDFeDANFeReport::ImprimirEVENTOPDF(const TNFe*) {
  naoImplementado("ImprimirEVENTOPDF");
}

void TFiscalDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe*) {
  naoImplementado("ImprimirINUTILIZACAO");
}

void TFiscalDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe*) {
  naoImplementado("ImprimirINUTILIZACAOPDF");
}

// PathPDF calls this when UsaSeparadorPathPDF is on. Only the first note decides the folder, even
// when the component holds several.
std::string TFiscalDFeDANFeReport::MontarPathPDF(std::string_view aPasta) const {
  if (fiscalNFe_ == nullptr || fiscalNFe_->NotasFiscais().Count() == 0) return std::string(aPasta);
  const TNFe& nfe = fiscalNFe_->NotasFiscais().Items(0).NFe();
  TArquivosConfNFe& arquivos = fiscalNFe_->Configuracoes().Arquivos();
  // With EmissaoPathNFe off, GetPath receives an empty date instead of the emission date.
  const DateTime data = arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : DateTime();
  std::string literal;
  if (arquivos.AdicionarLiteral) {
    // Model 0, a note whose model is not filled in, takes the component's own model name. A model
    // other than 0, 55 or 65 leaves the literal empty.
    switch (nfe.Ide.modelo) {
      case 55:
        literal = "NFe";
        break;
      case 65:
        literal = "NFCe";
        break;
      case 0:
        literal = fiscalNFe_->GetNomeModeloDFe();
        break;
      default:
        break;
    }
  }
  return arquivos.GetPath(aPasta, literal, nfe.Emit.CNPJCPF, data, literal);
}

// The item formatters test this before calling Items. The upper bound is exclusive: with 3 items,
// 0 to 2 are valid.
bool TFiscalDFeDANFeReport::itemValido(const TNFe& aNFe, int inItem) {
  return inItem >= 0 && inItem < aNFe.Det.Count();
}

std::string TFiscalDFeDANFeReport::SeparadorDetalhamentos() const {
  return QuebraLinhaEmDetalhamentos ? std::string(kQuebra) : std::string(" - ");
}

std::string TFiscalDFeDANFeReport::ManterCodigo(std::string_view scEAN,
                                                std::string_view scProd) const {
  std::string ean = trimText(scEAN);
  // "SEM GTIN" is what an NF-e carries for a product without a barcode, so it counts as no code
  // and the product code is printed.
  if (ImprimeCodigoEan && !ean.empty() && ean != "SEM GTIN") return ean;
  return trimText(scProd);
}

std::string TFiscalDFeDANFeReport::ManterNomeImpresso(std::string_view sXNome,
                                                      std::string_view sXFant) const {
  // An empty sXFant falls back to sXNome even with the option on.
  return std::string(ImprimeNomeFantasia && !sXFant.empty() ? sXFant : sXNome);
}

// The commercial unit comes first and the taxable one on a second line, the same order as in
// ManterQuantidades and ManterValoresUnitarios, so the three columns of an item line up.
std::string TFiscalDFeDANFeReport::ManterUnidades(std::string_view sUCom,
                                                  std::string_view sUTrib) const {
  std::string texto = trimText(sUCom);
  const std::string tributavel = trimText(sUTrib);
  if (!tributavel.empty()) texto += std::string(kQuebra) + tributavel;
  return texto;
}

// Decimals are forced, so with the default two places 3 and 36 give "3,00" and, below it, "36,00".
// A taxable quantity of zero or less adds no second line.
std::string TFiscalDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const {
  std::string texto = FormatarQuantidade(dQCom, true);
  if (dQTrib > 0) texto += std::string(kQuebra) + FormatarQuantidade(dQTrib, true);
  return texto;
}

std::string TFiscalDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const {
  std::string texto = FormatarValorUnitario(dVCom);
  if (dVTrib > 0) texto += std::string(kQuebra) + FormatarValorUnitario(dVTrib);
  return texto;
}

// A product value of 100 with a discount of 10 prints "90,00" when ImprimeTotalLiquido is on and
// "100,00" when it is off.
std::string TFiscalDFeDANFeReport::ManterVprod(double dVProd, double dvDesc) const {
  return duasCasas(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd);
}

std::string TFiscalDFeDANFeReport::ManterdvTotTrib(double dvTotTrib) const {
  return ExibeTotalTributosItem ? duasCasas(dvTotTrib) : std::string("0,00");
}

// Simples Nacional issuers classify ICMS by CSOSN. Every other dCRT value takes the CST, so the
// argument not chosen is ignored.
std::string TFiscalDFeDANFeReport::ManterCst(TpcnCRT dCRT, TpcnCSOSNIcms dCSOSN,
                                             TpcnCSTIcms dCST) const {
  return dCRT == crtSimplesNacional ? CSOSNIcmsToStr(dCSOSN) : CSTIcmsToStr(dCST);
}

std::string TFiscalDFeDANFeReport::TrataDocumento(std::string_view sCNPJCPF) const {
  if (sCNPJCPF.empty()) return {};
  // Punctuation is dropped before counting, so a masked number is labelled like a bare one. The
  // label starts with a blank so that it can follow other text.
  const std::string rotulo = KeepDigits(sCNPJCPF).size() == 14 ? " CNPJ: " : " CPF: ";
  return rotulo + MaskCNPJOrCPF(sCNPJCPF);
}

std::string TFiscalDFeDANFeReport::ManterInfCompl(const TNFe& aNFe) const {
  return aNFe.InfAdic.infCpl;
}

std::string TFiscalDFeDANFeReport::ManterInfAdFisco(const TNFe& aNFe) const {
  const std::string& fisco = aNFe.InfAdic.infAdFisco;
  // The separator is needed only when infCpl will follow, and not when the text already ends in
  // ";". The test for empty comes first because back() needs at least one character.
  if (fisco.empty() || aNFe.InfAdic.infCpl.empty() || fisco.back() == ';') return fisco;
  return fisco + "; ";
}

std::string TFiscalDFeDANFeReport::ManterInfContr(const TNFe& aNFe) const {
  return campoTexto(aNFe.InfAdic.obsCont);
}

std::string TFiscalDFeDANFeReport::ManterObsFisco(const TNFe& aNFe) const {
  return campoTexto(aNFe.InfAdic.obsFisco);
}

std::string TFiscalDFeDANFeReport::ManterProcreferenciado(const TNFe& aNFe) const {
  const TprocRefCollection& processos = aNFe.InfAdic.procRef;
  std::string texto;
  for (int i = 0; i < processos.Count(); ++i) {
    if (i > 0) texto += ";";
    texto += "PROCESSO OU ATO CONCESSÓRIO Nº: " + processos.Items(i).nProc +
             " - ORIGEM: " + IndicadorProcessoToDescricao(processos.Items(i).indProc);
  }
  return texto.empty() ? texto : texto + "; ";
}

// A ";" inside the note's text marks a break, so it becomes the separator in use: "A;B" gives " -
// A - B" when line breaks are off. The leading separator sets the text apart from the product name
// that ManterXProd puts before it.
std::string TFiscalDFeDANFeReport::ManterinfAdProd(const TNFe& aNFe, int inItem) const {
  if (ExibeInforAdicProduto != infDescricao || !itemValido(aNFe, inItem)) return {};
  const std::string separador = SeparadorDetalhamentos();
  const std::string texto =
      ReplaceAllAnsi(trimText(aNFe.Det.Items(inItem).infAdProd), ";", separador);
  return texto.empty() ? texto : separador + texto;
}

std::string TFiscalDFeDANFeReport::ManterXProd(const TNFe& aNFe, int inItem) const {
  if (!itemValido(aNFe, inItem)) return {};
  return aNFe.Det.Items(inItem).Prod.xProd + ManterinfAdProd(aNFe, inItem);
}

}  // namespace fiscal
