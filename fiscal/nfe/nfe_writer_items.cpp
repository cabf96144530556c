// The items of infNFe: det with its product, the product's details and the tax frame.

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

namespace {

// Turns each item of NFe.Det into nested XML groups on the shared writer Gerador, so the order of
// calls is the order of elements in the document. GerarDet opens a det, has GerarDetProd and then
// GerarDetImposto fill it, and closes it; GerarDetProd in turn calls one method for each kind of
// product detail. The layout version from versao() decides which tags, groups and limits apply.
// Checks on content and counts raise alerts through Gerador next to the data already written, and
// they do not remove that data from the output.
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
// The trailing space matters, because maximo appends the number directly after it.
constexpr std::string_view kMaximoOcorrencias =
    "Número de ocorrências maior que o máximo permitido - Máximo ";
constexpr std::string_view kNumeroItem = "Numero do item";
constexpr std::string_view kHomologacaoProduto =
    "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// Compared with comb.cProdANP in GerarDetProdComb to decide whether the GLP percentages and vPart
// are written.
constexpr int kCodigoGLP = 210203001;

// Treats zero and negative amounts alike as absent. Optional groups such as CIDE and ICMSInter use
// it to decide whether they are opened.
bool positivo(Money valor) {
  return valor.units() > 0;
}

// Builds the alert text for a collection that is too long: maximo(990) gives the fixed sentence
// followed by 990. The explicit std::string is needed because a string_view cannot be joined to a
// string with +.
std::string maximo(int limite) {
  return std::string(kMaximoOcorrencias) + std::to_string(limite);
}

}  // namespace

// Writes the items in collection order and hands the index on, so that each called method looks up
// its own item again. Every wGrupo that opens a group needs its matching "/" call in the same
// pass, or the next det would end up nested inside this one.
void TNFeW::GerarDet() {
  for (int i = 0; i < NFe.Det.Count(); ++i) {
    const TDetCollectionItem& det = NFe.Det.Items(i);
    // The number comes from the item's own nItem and not from the loop index, so gaps or
    // duplicates in the data appear unchanged in the output.
    const std::string numero = std::to_string(det.Prod.nItem);
    Gerador.wGrupo("det nItem=\"" + numero + "\"", "H01");
    Gerador.gtCampo("nItem", numero);
    GerarDetProd(i);
    GerarDetImposto(i);
    // The returned-tax group sits between imposto and infAdProd, and is opened only for a returned
    // percentage above zero.
    if (positivo(det.pDevol)) GerarDetImpostoDevol(i);
    // Sets the level back to that of det after the nested groups, because infAdProd belongs
    // directly to det and not to the group written before it.
    Gerador.IDNivel = "H01";
    Gerador.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, det.infAdProd,
                   "Informações adicionais do Produto");
    Gerador.wGrupo("/det");
  }
  // Checked once after the loop: with 991 items, all 991 are written and a single alert follows.
  if (NFe.Det.Count() > 990) Gerador.wAlerta("H02", "nItem", "Numero do item", maximo(990));
}

// Writes the prod group in the fixed sequence the NF-e layout demands; moving a call moves its
// element and can make the XML fail schema validation. The sixth argument of wCampo is 1 for a
// field the layout requires and 0 for an optional one, and in some places it depends on the
// version.
void TNFeW::GerarDetProd(int i) {
  const TProd& prod = NFe.Det.Items(i).Prod;
  const double v = versao();
  // Shared by cEAN and cEANTrib. An empty code and the literal "SEM GTIN" both mean there is no
  // barcode to check, so they return early; for other codes the text from GTINErrorText becomes
  // the alert, and an empty text means no error.
  const auto alertaGTIN = [this](std::string_view id, std::string_view tag, std::string_view codigo,
                                 std::string_view descricao) {
    if (codigo.empty() || codigo == "SEM GTIN") return;
    const std::string erro = GTINErrorText(codigo);
    if (!erro.empty()) Gerador.wAlerta(id, tag, descricao, erro);
  };

  Gerador.wGrupo("prod", "I01");
  Gerador.wCampo(tcStr, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto ou serviço");
  Gerador.wCampo(tcStr, "I03", "cEAN", 0, 14, 1, prod.cEAN, "Código de Barra do Item");
  alertaGTIN("I03", "cEAN", prod.cEAN, "Código de Barra do Item");
  // In the test environment, a model 65 document must carry the fixed notice as the description of
  // its first item. The three conditions must hold together, so item 2 of the same document keeps
  // its own xProd, and the stored product is not changed.
  const bool homologacaoNFCe =
      prod.nItem == 1 && NFe.Ide.tpAmb == taHomologacao && NFe.Ide.modelo == 65;
  Gerador.wCampo(tcStr, "I04", "xProd", 1, 120, 1,
                 homologacaoNFCe ? std::string(kHomologacaoProduto) : prod.xProd,
                 "Descrição do Produto ou Serviço");
  Gerador.wCampo(tcStr, "I05", "NCM", 2, 8, v >= 2.00 ? 1 : 0, prod.NCM, "Código NCM");
  for (int n = 0; n < prod.NVE.Count(); ++n) {
    const std::string& nve = prod.NVE.Items(n).NVE;
    Gerador.wCampo(tcStr, "I05a", "NVE", 6, 6, 0, nve,
                   "Nomenclatura de Valor Aduaneiro e Estatística");
    // The check runs for every entry, blank ones included, unlike the checks on optional fields
    // further down, which skip blanks first.
    if (!CodigoNVEValido(nve))
      Gerador.wAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística",
                      kConteudoInvalido);
  }
  if (prod.NVE.Count() > 8) Gerador.wAlerta("I05a", "NVE", kNumeroItem, maximo(8));

  // Punctuation is removed before the length of exactly 7 is applied: "28.038.00" has nine
  // characters but becomes "2803800".
  const std::string cest = KeepDigits(prod.CEST);
  // From 4.00 on, the CEST opens a small run of fields: indEscala and CNPJFab are written only
  // when the CEST has digits, so a manufacturer CNPJ without a CEST stays out of the XML. cBenef
  // does not depend on the CEST. Older layouts get the CEST alone, as an optional field under
  // another id.
  if (v >= 4.00) {
    if (!cest.empty()) {
      Gerador.wCampo(tcStr, "I05c", "CEST", 7, 7, 1, cest,
                     "Código Identificador da Substitução Tributária");
      Gerador.wCampo(tcStr, "I05d", "indEscala", 1, 1, 0, IndEscalaToStr(prod.indEscala),
                     "Indicador de Escala de Produção");
      Gerador.wCampo(tcStr, "I05e", "CNPJFab", 14, 14, 0, prod.CNPJFab,
                     "CNPJ do Fabricante da Mercadoria");
    }
    Gerador.wCampo(tcStr, "I05f", "cBenef", 8, 10, 0, prod.cBenef,
                   "Código de Benefício Fiscal na UF aplicado ao item");
  } else {
    Gerador.wCampo(tcStr, "I05w", "CEST", 7, 7, 0, cest,
                   "Código Identificador da Substitução Tributária");
  }
  Gerador.wCampo(tcStr, "I06", "EXTIPI", 2, 3, 0, prod.EXTIPI, "EX_TIPI");
  // Digits only, so that a CFOP typed as "5.102" fits the fixed length of 4 as "5102".
  Gerador.wCampo(tcEsp, "I08", "CFOP", 4, 4, 1, KeepDigits(prod.CFOP), "CFOP");
  Gerador.wCampo(tcStr, "I09", "uCom", 1, 6, 1, prod.uCom, "Unidade Comercial");
  Gerador.wCampo(tcDe4, "I10", "qCom", 0, 15, 1, prod.qCom, "Quantidade Comercial");
  // Unit prices carry ten decimals from 2.00 on and four before that. A price of one third goes
  // out as 0.3333333333 in the newer layouts and as 0.3333 in the older ones. vUnTrib follows the
  // same rule.
  Gerador.wCampo(v >= 2.00 ? tcDe10 : tcDe4, "I10a", "vUnCom", 0, 21, 1, prod.vUnCom,
                 "Valor Unitário de Comercialização");
  Gerador.wCampo(tcDe2, "I11", "vProd", 0, 15, 1, prod.vProd,
                 "Valor Total Bruto dos Produtos ou Serviços");
  Gerador.wCampo(tcStr, "I12", "cEANTrib", 0, 14, 1, prod.cEANTrib,
                 "Código de Barra do Item Tributação");
  alertaGTIN("I12", "cEANTrib", prod.cEANTrib, "Código de Barra do Item Tributação");
  Gerador.wCampo(tcStr, "I13", "uTrib", 1, 6, 1, prod.uTrib, "Unidade Tributável");
  Gerador.wCampo(tcDe4, "I14", "qTrib", 0, 15, 1, prod.qTrib, "Quantidade Tributável");
  Gerador.wCampo(v >= 2.00 ? tcDe10 : tcDe4, "I14a", "vUnTrib", 0, 21, 1, prod.vUnTrib,
                 "Valor unitário de Tributação");
  Gerador.wCampo(tcDe2, "I15", "vFrete", 0, 15, 0, prod.vFrete, "Valor Total do Frete");
  Gerador.wCampo(tcDe2, "I16", "vSeg", 0, 15, 0, prod.vSeg, "Valor Total do Seguro");
  Gerador.wCampo(tcDe2, "I17", "vDesc", 0, 15, 0, prod.vDesc, "Valor do desconto");
  Gerador.wCampo(tcDe2, "I17a", "vOutro", 0, 15, 0, prod.vOutro, "Outras Despesas Acessórias");
  if (v >= 2.00)
    Gerador.wCampo(tcStr, "I17b", "indTot", 1, 1, 1, IndicadorTotalToStr(prod.IndTot),
                   "Indicador de soma no total da NFe");
  // Import and export details must come after indTot and before the order fields xPed and
  // nItemPed.
  GerarDetProdDI(prod);
  GerarDetProddetExport(prod);
  Gerador.wCampo(tcStr, "I30", "xPed", 1, 15, 0, prod.xPed, "Pedido");
  Gerador.wCampo(tcStr, "I31", "nItemPed", 6, 6, 0, KeepDigits(prod.nItemPed),
                 "Item do Pedido de Compra da DI – adição");
  Gerador.wCampo(tcStr, "I70", "nFCI", 36, 36, 0, prod.nFCI, "Número de Controle da FCI");
  // Batches have their own group only from 4.00 on; in earlier layouts GerarDetProdMed writes the
  // batch fields inside med.
  if (v >= 4.00) GerarDetProdRastro(prod);
  // The four calls need no condition here, because each method writes nothing when its data is
  // absent: a blank chassi, an empty med or arma collection, or a cProdANP that is not above zero.
  GerarDetProdVeicProd(prod);
  GerarDetProdMed(prod);
  GerarDetProdArma(prod);
  GerarDetProdComb(prod);
  Gerador.wCampo(tcStr, "L109", "nRECOPI", 20, 20, 0, prod.nRECOPI, "Número do RECOPI");
  // The number is optional, so a value of blanks only is skipped; otherwise every product without
  // a RECOPI number would go through the validity check.
  if (!trimText(prod.nRECOPI).empty() && !NumeroRECOPIValido(prod.nRECOPI))
    Gerador.wAlerta("L109", "nRECOPI", "Número do RECOPI", kConteudoInvalido);
  Gerador.wGrupo("/prod");
}

// Writes one DI group per import document, with its adi groups nested inside. Closing /adi within
// the inner loop and /DI within the outer one keeps each addition under its own document.
void TNFeW::GerarDetProdDI(const TProd& prod) {
  const double v = versao();
  for (int d = 0; d < prod.DI.Count(); ++d) {
    const TDICollectionItem& di = prod.DI.Items(d);
    Gerador.wGrupo("DI", "I18");
    Gerador.wCampo(tcStr, "I19", "nDI", 1, 12, 1, di.nDi,
                   "Numero do Documento de Importação DI/DSI/DA");
    // The number may follow either of two formats, so the alert is raised only when both checks
    // reject it.
    if (!NumeroDIValido(di.nDi) && !NumeroDSIouDAValido(di.nDi))
      Gerador.wAlerta("I19", "nDI", "Numero do Documento de Importação DI/DSI/DA",
                      kConteudoInvalido);
    Gerador.wCampo(tcDat, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA");
    Gerador.wCampo(tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local de Desembaraço");
    Gerador.wCampo(tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb,
                   "Sigla da UF onde ocorreu o Desembaraço Aduaneiro");
    if (!UFValida(di.UFDesemb))
      Gerador.wAlerta("I22", "UFDesemb", "Sigla da UF onde ocorreu o Desembaraço Aduaneiro",
                      kConteudoInvalido);
    Gerador.wCampo(tcDat, "I23", "dDesemb", 10, 10, 1, di.dDesemb, "Data do Desembaraço Aduaneiro");
    if (v >= 3.00) {
      Gerador.wCampo(tcStr, "I23a", "tpViaTransp", 2, 2, 1, TipoViaTranspToStr(di.tpViaTransp),
                     "Via de Transporte Internacional");
      // The AFRMM amount is required only for sea transport; for other routes it is passed as
      // optional.
      Gerador.wCampo(tcDe2, "I23b", "vAFRMM", 0, 15, di.tpViaTransp == tvMaritima ? 1 : 0,
                     di.vAFRMM, "Valor da AFRMM");
      Gerador.wCampo(tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioToStr(di.tpIntermedio),
                     "Forma de Importação");
      Gerador.wCampo(tcStr, "I23d", "CNPJ", 14, 14, 0, di.CNPJ, "CNPJ(MF)");
      Gerador.wCampo(tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, "Sigla da UF");
      // Unlike UFDesemb, this state is optional, so an empty value must not reach the validity
      // check.
      if (!di.UFTerceiro.empty() && !UFValida(di.UFTerceiro))
        Gerador.wAlerta("I23e", "UFTerceiro", "Sigla da UF", kConteudoInvalido);
    }
    Gerador.wCampo(tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador");
    for (int a = 0; a < di.adi.Count(); ++a) {
      const TAdiCollectionItem& adi = di.adi.Items(a);
      Gerador.wGrupo("adi", "I25");
      Gerador.wCampo(tcInt, "I26", "nAdicao", 1, 3, 1, adi.nAdicao, "Numero da Adição");
      Gerador.wCampo(tcInt, "I27", "nSeqAdic", 1, 3, 1, adi.nSeqAdi,
                     "Numero seqüencial do item dentro da adição");
      Gerador.wCampo(tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante");
      Gerador.wCampo(tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI,
                     "Valor do desconto do item da DI – adição");
      Gerador.wCampo(tcStr, "I29a", "nDraw", 9, 11, 0, adi.nDraw, "Número do Drawback");
      if (!trimText(adi.nDraw).empty() && !NumeroDrawbackValido(adi.nDraw))
        Gerador.wAlerta("I29a", "nDraw", "Número do Drawback", kConteudoInvalido);
      Gerador.wGrupo("/adi");
    }
    // Counted per import document, while the limit after the outer loop counts the documents of
    // the whole product. Two documents with 60 additions each therefore raise no alert.
    if (di.adi.Count() > 100) Gerador.wAlerta("I25", "adi", kNumeroItem, maximo(100));
    Gerador.wGrupo("/DI");
  }
  if (prod.DI.Count() > 100) Gerador.wAlerta("I18", "DI", kNumeroItem, maximo(100));
}

// Writes one detExport per export entry. The drawback number stands on its own, and the nested
// exportInd appears only when indirect export data exists.
void TNFeW::GerarDetProddetExport(const TProd& prod) {
  for (int e = 0; e < prod.detExport.Count(); ++e) {
    const TdetExportCollectionItem& exportacao = prod.detExport.Items(e);
    Gerador.wGrupo("detExport", "I50");
    Gerador.wCampo(tcStr, "I51", "nDraw", 9, 11, 0, exportacao.nDraw, "Número do Drawback");
    if (!trimText(exportacao.nDraw).empty() && !NumeroDrawbackValido(exportacao.nDraw))
      Gerador.wAlerta("I51", "nDraw", "Número do Drawback", kConteudoInvalido);
    // One filled value is enough to open the group, and nRE, chNFe and qExport are then all
    // written as required. An entry with only the key still gets an nRE field, and its empty nRE
    // goes through the check.
    if (!exportacao.nRE.empty() || !exportacao.chNFe.empty()) {
      Gerador.wGrupo("exportInd", "I52");
      Gerador.wCampo(tcStr, "I53", "nRE", 12, 12, 1, exportacao.nRE,
                     "Número do Registro de Exportação");
      if (!NumeroREValido(exportacao.nRE))
        Gerador.wAlerta("I53", "nRE", "Número do Registro de Exportação", kConteudoInvalido);
      Gerador.wCampo(tcEsp, "I54", "chNFe", 44, 44, 1, KeepDigits(exportacao.chNFe),
                     "Chave de acesso das NF-e referenciadas");
      if (!ChaveAcessoValida(exportacao.chNFe))
        Gerador.wAlerta("I54", "chNFe", "Chave de acesso das NF-e referenciadas",
                        kConteudoInvalido);
      Gerador.wCampo(tcDe4, "I55", "qExport", 0, 15, 1, exportacao.qExport, "Qtde Exportada");
      Gerador.wGrupo("/exportInd");
    }
    Gerador.wGrupo("/detExport");
  }
  if (prod.detExport.Count() > 500) Gerador.wAlerta("I50", "detExport", kNumeroItem, maximo(500));
}

// Does not test the version itself; the caller must invoke it only for layouts from 4.00 on, where
// the rastro group exists.
void TNFeW::GerarDetProdRastro(const TProd& prod) {
  for (int r = 0; r < prod.rastro.Count(); ++r) {
    const TRastroCollectionItem& rastro = prod.rastro.Items(r);
    Gerador.wGrupo("rastro", "I80");
    Gerador.wCampo(tcStr, "I81", "nLote", 1, 20, 1, rastro.nLote, "Número do Lote do medicamento");
    Gerador.wCampo(tcDe3, "I82", "qLote", 0, 11, 1, rastro.qLote,
                   "Quantidade de produto no Lote do medicamento");
    Gerador.wCampo(tcDat, "I83", "dFab", 10, 10, 1, rastro.dFab, "Data de fabricação");
    Gerador.wCampo(tcDat, "I84", "dVal", 10, 10, 1, rastro.dVal, "Data de validade");
    Gerador.wCampo(tcStr, "I85", "cAgreg", 1, 20, 0, rastro.cAgreg, "Código de Agregação");
    Gerador.wGrupo("/rastro");
  }
  if (prod.rastro.Count() > 500) Gerador.wAlerta("I80", "rastro", kNumeroItem, maximo(500));
}

// The chassi decides whether the product is a vehicle: if it is blank, the whole group is left out
// even when other vehicle fields are filled. Once the group is open, its fields are passed as
// required.
void TNFeW::GerarDetProdVeicProd(const TProd& prod) {
  const TveicProd& veiculo = prod.veicProd;
  if (trimText(veiculo.chassi).empty()) return;
  const bool desde200 = versao() >= 2.00;
  Gerador.wGrupo("veicProd", "J01");
  Gerador.wCampo(tcStr, "J02", "tpOp", 1, 1, 1, TipoOperacaoToStr(veiculo.tpOP),
                 "Tipo da operação");
  Gerador.wCampo(tcStr, "J03", "chassi", 17, 17, 1, veiculo.chassi, "Número do chassi");
  Gerador.wCampo(tcStr, "J04", "cCor", 4, 4, 1, veiculo.cCor, "Cor do Veículo");
  Gerador.wCampo(tcStr, "J05", "xCor", 1, 40, 1, veiculo.xCor, "Descrição da Cor");
  Gerador.wCampo(tcStr, "J06", "pot", 1, 4, 1, veiculo.pot, "Potência Motor");
  // The same value changes its tag name with the layout: CM3 before 2.00 and cilin from 2.00 on.
  // The tag for CMT is switched in the same way below.
  Gerador.wCampo(tcStr, "J07", desde200 ? "cilin" : "CM3", 4, 4, 1, veiculo.Cilin, "Cilindradas");
  Gerador.wCampo(tcStr, "J08", "pesoL", 0, 9, 1, veiculo.pesoL, "Peso Líquido (em kg)");
  Gerador.wCampo(tcStr, "J09", "pesoB", 0, 9, 1, veiculo.pesoB, "Peso Bruto (em kg)");
  Gerador.wCampo(tcStr, "J10", "nSerie", 0, 9, 1, veiculo.nSerie, "Número de série");
  Gerador.wCampo(tcStr, "J11", "tpComb", 2, 2, 1, veiculo.tpComb, "Tipo de combustível");
  Gerador.wCampo(tcStr, "J12", "nMotor", 0, 21, 1, veiculo.nMotor, "Número de Motor");
  Gerador.wCampo(tcStr, "J13", desde200 ? "CMT" : "CMKG", 9, 9, 1, veiculo.CMT,
                 "Capacidade Máxima de Tração");
  Gerador.wCampo(tcStr, "J14", "dist", 0, 4, 1, veiculo.dist, "Distância entre os eixos");
  Gerador.wCampo(tcInt, "J16", "anoMod", 0, 4, 1, veiculo.anoMod, "Ano do Modelo de Fabricação");
  Gerador.wCampo(tcInt, "J17", "anoFab", 0, 4, 1, veiculo.anoFab, "Ano de Fabricação");
  Gerador.wCampo(tcStr, "J18", "tpPint", 0, 1, 1, veiculo.tpPint, "Tipo de Pintura");
  Gerador.wCampo(tcInt, "J19", "tpVeic", 0, 2, 1, veiculo.tpVeic, "Tipo de Veículo");
  Gerador.wCampo(tcInt, "J20", "espVeic", 0, 1, 1, veiculo.espVeic, "Espécie de veículo");
  Gerador.wCampo(tcStr, "J21", "VIN", 0, 1, 1, veiculo.VIN, "Condição do VIN");
  Gerador.wCampo(tcStr, "J22", "condVeic", 0, 1, 1, CondicaoVeiculoToStr(veiculo.condVeic),
                 "Condições do Veículo");
  Gerador.wCampo(tcStr, "J23", "cMod", 0, 6, 1, veiculo.cMod, "Modelo do Veículo");
  // These three fields entered the group with layout 2.00, so older documents must end with cMod.
  if (desde200) {
    Gerador.wCampo(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, veiculo.cCorDENATRAN,
                   "Código da Cor DENATRAN");
    Gerador.wCampo(tcInt, "J25", "lota", 1, 3, 1, veiculo.lota, "Indicador de lotação");
    Gerador.wCampo(tcInt, "J26", "tpRest", 1, 1, 1, veiculo.tpRest, "Restrição");
  }
  Gerador.wGrupo("/veicProd");
}

// Writes one med group per entry, with contents that depend on the layout: from 4.00 on the ANVISA
// code and the exemption reason, before that the batch data. The maximum price vPMC closes the
// group in both cases.
void TNFeW::GerarDetProdMed(const TProd& prod) {
  const bool desde400 = versao() >= 4.00;
  for (int m = 0; m < prod.med.Count(); ++m) {
    const TmedCollectionItem& med = prod.med.Items(m);
    Gerador.wGrupo("med", "K01");
    if (desde400) {
      Gerador.wCampo(tcStr, "K01a", "cProdANVISA", 6, 13, 1, med.cProdANVISA,
                     "Código de Produto da ANVISA");
      // Six characters are allowed only for the literal word "ISENTO". A code such as "123456"
      // fits the range of 6 to 13 but raises the alert, and so does "isento", because the
      // comparison is case-sensitive.
      if (utf8::length(med.cProdANVISA) == 6 && med.cProdANVISA != "ISENTO")
        Gerador.wAlerta("K01a", "cProdANVISA", "Código de Produto da ANVISA", "Valor inválido.");
      Gerador.wCampo(tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, med.xMotivoIsencao,
                     "Código de Produto da ANVISA");
    } else {
      Gerador.wCampo(tcStr, "K02", "nLote", 1, 20, 1, med.nLote, "Número do Lote do medicamento");
      Gerador.wCampo(tcDe3, "K03", "qLote", 0, 11, 1, med.qLote,
                     "Quantidade de produto no Lote do medicamento");
      Gerador.wCampo(tcDat, "K04", "dFab", 10, 10, 1, med.dFab, "Data de fabricação");
      Gerador.wCampo(tcDat, "K05", "dVal", 10, 10, 1, med.dVal, "Data de validade");
    }
    Gerador.wCampo(tcDe2, "K06", "vPMC", 0, 15, 1, med.vPMC, "Preço Máximo ao Consumidor");
    Gerador.wGrupo("/med");
  }
  // With batches moved out to rastro, a product has at most one med from 4.00 on. Two entries are
  // both written there, followed by an alert naming a maximum of 1, while a 3.10 document may hold
  // 500.
  const int limite = desde400 ? 1 : 500;
  if (prod.med.Count() > limite) Gerador.wAlerta("K01", "med", kNumeroItem, maximo(limite));
}

// Each weapon gets its own group, because the serial number and the barrel number identify a
// single piece.
void TNFeW::GerarDetProdArma(const TProd& prod) {
  for (int a = 0; a < prod.arma.Count(); ++a) {
    const TarmaCollectionItem& arma = prod.arma.Items(a);
    Gerador.wGrupo("arma", "L01");
    Gerador.wCampo(tcStr, "L02", "tpArma", 1, 1, 1, TipoArmaToStr(arma.tpArma),
                   "Indicador do tipo de arma de fogo");
    Gerador.wCampo(tcStr, "L03", "nSerie", 1, 15, 1, arma.nSerie, "Número de série");
    Gerador.wCampo(tcStr, "L04", "nCano", 1, 15, 1, arma.nCano, "Numero de série do cano");
    Gerador.wCampo(tcStr, "L05", "descr", 1, 256, 1, arma.descr, "Descrição completa");
    Gerador.wGrupo("/arma");
  }
  if (prod.arma.Count() > 500) Gerador.wAlerta("L01", "arma", kNumeroItem, maximo(500));
}

// A cProdANP of zero or less means the product is not a fuel, and nothing is written. Otherwise
// the group runs from the product code through CODIF and temperature to either the current block
// with UFCons or the old block with ICMS values.
void TNFeW::GerarDetProdComb(const TProd& prod) {
  const TComb& comb = prod.comb;
  if (comb.cProdANP <= 0) return;
  const double v = versao();
  Gerador.wGrupo("comb", "L01");
  Gerador.wCampo(tcInt, "L102", "cProdANP", 9, 9, 1, comb.cProdANP, "Código do produto ANP");
  if (v >= 4.00) {
    Gerador.wCampo(tcStr, "LA03", "descANP", 2, 95, 1, comb.descANP,
                   "Descrição do produto conforme ANP");
    if (comb.cProdANP == kCodigoGLP) {
      // A percentage of exactly 100 goes with two decimals to stay within seven characters.
      const auto percentualGLP = [this](std::string_view id, std::string_view tag, Money valor,
                                        std::string_view descricao) {
        // Four decimals fit up to 99.9999, which takes seven characters; 100.0000 would take
        // eight, while 100.00 takes six. The comparison is exact, so 99.99 still goes out with
        // four decimals. At exactly 100 the field is also passed as optional.
        const bool cem = valor == Money::fromInteger(100);
        Gerador.wCampo(cem ? tcDe2 : tcDe4, id, tag, 1, 7, cem ? 0 : 1, valor, descricao);
      };
      percentualGLP("LA03a", "pGLP", comb.pGLP,
                    "Percentual do GLP derivado do petróleo no produto GLP");
      percentualGLP("LA03b", "pGNn", comb.pGNn,
                    "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
      percentualGLP("LA03c", "pGNi", comb.pGNi,
                    "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
      Gerador.wCampo(tcDe2, "LA03d", "vPart", 1, 15, 0, comb.vPart, "Valor de partida");
    }
  } else {
    Gerador.wCampo(tcDe4, "L102a", "pMixGN", 0, 6, 0, comb.pMixGN, "Percentual de Gás Natural");
  }
  // CODIF and qTemp are passed as required, so these outer conditions are what leaves them out
  // when there is no value. For qTemp only zero counts as absent; a negative amount would still be
  // written.
  if (!trimText(comb.CODIF).empty())
    Gerador.wCampo(tcEsp, "L103", "CODIF", 0, 21, 1, comb.CODIF,
                   "Código de autorização / registro do CODIF");
  if (!comb.qTemp.isZero())
    Gerador.wCampo(tcDe4, "L104", "qTemp", 1, 16, 1, comb.qTemp,
                   "Quantidade de combustível faturada à temperatura ambiente.");

  // Kept as a lambda because CIDE has a different place in each branch below: after UFCons in the
  // current layout and before ICMSComb in the old one. One positive amount is enough to open the
  // group, and then all three fields are written, zeros included.
  const auto gerarCIDE = [this, &comb] {
    if (!positivo(comb.CIDE.qBCProd) && !positivo(comb.CIDE.vAliqProd) &&
        !positivo(comb.CIDE.vCIDE))
      return;
    Gerador.wGrupo("CIDE", "L105");
    Gerador.wCampo(tcDe4, "L106", "qBCProd", 1, 16, 1, comb.CIDE.qBCProd, "BC da CIDE");
    Gerador.wCampo(tcDe4, "L107", "vAliqProd", 1, 15, 1, comb.CIDE.vAliqProd,
                   "Valor da alíquota (em reais)");
    Gerador.wCampo(tcDe2, "L108", "vCIDE", 1, 15, 1, comb.CIDE.vCIDE, "Valor da CIDE");
    Gerador.wGrupo("/CIDE");
  };

  // True when at least one of the eight ICMS amounts used by the old layout is above zero. The
  // consumption state alone does not count.
  const bool valoresAntigos =
      positivo(comb.ICMS.vBCICMS) || positivo(comb.ICMS.vICMS) || positivo(comb.ICMS.vBCICMSST) ||
      positivo(comb.ICMS.vICMSST) || positivo(comb.ICMSInter.vBCICMSSTDest) ||
      positivo(comb.ICMSInter.vICMSSTDest) || positivo(comb.ICMSCons.vBCICMSSTCons) ||
      positivo(comb.ICMSCons.vICMSSTCons);
  // From 2.00 on, the first branch is taken whatever the old amounts hold, and those amounts are
  // not written. Below 2.00 the data decides: a 1.10 document with vICMS of 12.00 goes to the old
  // block, and one with no positive amounts writes UFCons instead.
  if (v >= 2.00 || !valoresAntigos) {
    Gerador.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, comb.UFcons, "Sigla da UF de consumo");
    if (!UFValida(comb.UFcons))
      Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", kConteudoInvalido);
    gerarCIDE();
    const Tencerrante& encerrante = comb.encerrante;
    // The nozzle number marks whether pump readings exist; with nBico at zero the meter values are
    // left out even if they are filled.
    if (encerrante.nBico > 0) {
      Gerador.wGrupo("encerrante", "LA11");
      Gerador.wCampo(tcInt, "LA12", "nBico", 1, 3, 1, encerrante.nBico,
                     "Número de identificação do bico");
      Gerador.wCampo(tcInt, "LA13", "nBomba", 1, 3, 0, encerrante.nBomba,
                     "Número de identificação da bomba");
      Gerador.wCampo(tcInt, "LA14", "nTanque", 1, 3, 1, encerrante.nTanque,
                     "Número de identificação do tanque");
      Gerador.wCampo(tcDe3, "LA15", "vEncIni", 1, 15, 1, encerrante.vEncIni,
                     "Valor do Encerrante no início do abastecimento");
      Gerador.wCampo(tcDe3, "LA16", "vEncFin", 1, 15, 1, encerrante.vEncFin,
                     "Valor do Encerrante no final do abastecimento");
      Gerador.wGrupo("/encerrante");
    }
  } else {
    gerarCIDE();
    Gerador.wGrupo("ICMSComb", "L109");
    Gerador.wCampo(tcDe2, "L110", "vBCICMS", 1, 15, 1, comb.ICMS.vBCICMS, "BC do ICMS");
    Gerador.wCampo(tcDe2, "L111", "vICMS", 1, 15, 1, comb.ICMS.vICMS, "Valor do ICMS");
    Gerador.wCampo(tcDe2, "L112", "vBCICMSST", 1, 15, 1, comb.ICMS.vBCICMSST,
                   "BC do ICMS ST retido");
    Gerador.wCampo(tcDe2, "L113", "vICMSST", 1, 15, 1, comb.ICMS.vICMSST,
                   "Valor do ICMS Substituição Tributaria");
    Gerador.wGrupo("/ICMSComb");
    // Opened when either amount is positive, and then both are written. ICMSComb above has no such
    // condition, so it may hold only zeros when the old block was chosen because of the amounts
    // tested here or in ICMSCons.
    if (positivo(comb.ICMSInter.vBCICMSSTDest) || positivo(comb.ICMSInter.vICMSSTDest)) {
      Gerador.wGrupo("ICMSInter", "L114");
      Gerador.wCampo(tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, comb.ICMSInter.vBCICMSSTDest,
                     "BC do ICMS ST da UF de destino");
      Gerador.wCampo(tcDe2, "L116", "vICMSSTDest", 1, 15, 1, comb.ICMSInter.vICMSSTDest,
                     "Valor do ICMS Substituição Tributaria da UF de Destino");
      Gerador.wGrupo("/ICMSInter");
    }
    const TICMSCons& consumo = comb.ICMSCons;
    // Here a filled state is also enough to open the group, even when both amounts are zero. The
    // state is required inside it, so amounts without a state lead to an empty UFCons that goes
    // through the UF check.
    if (positivo(consumo.vBCICMSSTCons) || positivo(consumo.vICMSSTCons) ||
        !trimText(consumo.UFcons).empty()) {
      Gerador.wGrupo("ICMSCons", "L117");
      Gerador.wCampo(tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, consumo.vBCICMSSTCons,
                     "Valor do ICMS ST da UF de consumo");
      Gerador.wCampo(tcDe2, "L119", "vICMSSTCons", 1, 15, 1, consumo.vICMSSTCons,
                     "Valor do ICMS Substituição Tributaria da UF de Consumo");
      Gerador.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, consumo.UFcons, "Sigla da UF de consumo");
      if (!UFValida(consumo.UFcons))
        Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", kConteudoInvalido);
      Gerador.wGrupo("/ICMSCons");
    }
  }
  Gerador.wGrupo("/comb");
}

// Frames the taxes of one item. An item is taxed either as a service, with ISSQN, or as goods,
// with ICMS and II, so the two branches never both run; PIS and COFINS with their ST variants
// follow in either case. The sequence of calls is the element order inside imposto.
void TNFeW::GerarDetImposto(int i) {
  const TDetCollectionItem& det = NFe.Det.Items(i);
  const double v = versao();
  const TISSQN& issqn = det.Imposto.ISSQN;
  // A set ISSQN tax situation marks a service in any version. A filled service list code does so
  // only above 3.00, and the comparison is strict: 3.10 and 4.00 qualify, while 3.00 itself does
  // not.
  const bool servico =
      issqn.cSitTrib != ISSQNcSitTribVazio || (v > 3.00 && !issqn.cListServ.empty());
  Gerador.wGrupo("imposto", "M01");
  Gerador.wCampo(tcDe2, "M02", "vTotTrib", 1, 15, 0, det.Imposto.vTotTrib,
                 "Valor Aproximado Total de Tributos");
  if (servico) {
    // From 3.00 on, a service item may also carry IPI, which must come before ISSQN. In older
    // layouts IPI is written for goods only.
    if (v >= 3.00) GerarDetImpostoIPI(i);
    GerarDetImpostoISSQN(i);
  } else {
    GerarDetImpostoICMS(i);
    GerarDetImpostoIPI(i);
    GerarDetImpostoII(i);
  }
  GerarDetImpostoPIS(i);
  GerarDetImpostoPISST(i);
  GerarDetImpostoCOFINS(i);
  GerarDetImpostoCOFINSST(i);
  // The split with the destination state closes the group, and is written only when the interstate
  // sharing percentage is above zero.
  if (positivo(det.Imposto.ICMSUFDest.pICMSInterPart)) GerarDetImpostoICMSUFDest(i);
  Gerador.wGrupo("/imposto");
}

}  // namespace fiscal
