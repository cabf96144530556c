/*
 * Builds the Bloco X documents, the Z reduction and the stock, as libxml2 trees and saves them.
 * Each GerarXML opens a document, writes the shared header from the owner's data, adds its own
 * groups and turns the tree into UTF-8 text. SaveToFile passes that text on to be signed if asked,
 * checked against a schema if one is present, and only then written. Elements appear in the order
 * of the calls, so moving a call changes the document's layout.
 */
#include "fiscal/blocox/fiscal_blocox.h"

#include <libxml/tree.h>

#include <memory>
#include <string_view>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_mask.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/libxml_handles.h"

namespace fiscal::blocox {

namespace {

// The version of the documents' layout.
constexpr const char* kVersao = "1.0";

// libxml2 takes its text as unsigned char pointers; the bytes themselves do not change.
const xmlChar* x(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// The parent owns the new node, so callers use the returned pointer only to add children and never
// free it.
xmlNode* grupo(xmlNode* pai, const char* nome) {
  return xmlNewChild(pai, nullptr, x(nome), nullptr);
}

// A leaf element; its text is escaped by libxml2.
void campo(xmlNode* pai, const char* nome, const std::string& texto) {
  // xmlNewTextChild escapes a bare "&", whereas xmlNewChild expects its content to be escaped
  // already. Passing c_str() means the text ends at its first NUL.
  xmlNewTextChild(pai, nullptr, x(nome), x(texto.c_str()));
}

// The decimal separator is fixed to a point here, so the documents do not follow a local decimal
// comma.
std::string numero(double valor, const char* mascara) {
  return fiscal::FormatFloatPlain('.', mascara, valor);
}

std::string valor(double v) {
  return numero(v, "0.00");
}

std::string quantidade(double v) {
  return numero(v, "0.000");
}

std::string data(fiscal::DateTime d) {
  return fiscal::formatDateMask("yyyy-mm-dd", d);
}

// A new document whose root carries the layout's version; answers the root's Mensagem.
xmlNode* novoDocumento(fiscal::lx::Document& documento, const char* raiz) {
  // The caller's handle owns the document, and through the root set below the whole tree; node
  // pointers are valid only as long as it lives. This "1.0" is the XML version, kVersao the
  // layout's.
  documento.reset(xmlNewDoc(x("1.0")));
  xmlNode* elemento = xmlNewNode(nullptr, x(raiz));
  xmlDocSetRootElement(documento.get(), elemento);
  xmlNewProp(elemento, x("Versao"), x(kVersao));
  return grupo(elemento, "Mensagem");
}

// Both documents need this header as the first content of Mensagem, so it is called before any
// other group is added.
void cabecalho(xmlNode* mensagem, const TFiscalBlocoX& blocoX) {
  xmlNode* estabelecimento = grupo(mensagem, "Estabelecimento");
  campo(estabelecimento, "Ie", blocoX.Estabelecimento.Ie);
  campo(estabelecimento, "Cnpj", blocoX.Estabelecimento.Cnpj);
  campo(estabelecimento, "NomeEmpresarial", blocoX.Estabelecimento.NomeEmpresarial);
  xmlNode* paf = grupo(mensagem, "PafECF");
  campo(paf, "Versao", blocoX.PafECF.Versao);
  campo(paf, "NumeroCredenciamento", blocoX.PafECF.NumeroCredenciamento);
  campo(paf, "NomeComercial", blocoX.PafECF.NomeComercial);
  campo(paf, "NomeEmpresarialDesenvolvedor", blocoX.PafECF.NomeEmpresarialDesenvolvedor);
  campo(paf, "CnpjDesenvolvedor", blocoX.PafECF.CnpjDesenvolvedor);
}

// A product of a totalizer, or with `estoque` one of the stock with its tax data.
void produtos(xmlNode* pai, const TFiscalBlocoX_Produtos& lista, bool estoque) {
  // The group is created before the loop, so an empty list still gives an empty Produtos element.
  xmlNode* grupoProdutos = grupo(pai, "Produtos");
  for (const TFiscalBlocoX_Produto& p : lista) {
    xmlNode* produto = grupo(grupoProdutos, "Produto");
    xmlNode* codigo = grupo(produto, "Codigo");
    campo(codigo, "Tipo", TipoCodigoToStr(p.Codigo.Tipo));
    campo(codigo, "CodigoProprio", p.Codigo.CodigoProprio);
    campo(produto, "Descricao", p.Descricao);
    campo(produto, "Quantidade", quantidade(p.Quantidade));
    campo(produto, "Unidade", p.Unidade);
    campo(produto, "ValorUnitario", valor(p.ValorUnitario));
    // A totalizer's product ends here; the four fields below belong to stock only.
    if (!estoque) continue;
    campo(produto, "Ippt", IpptToStr(p.Ippt));
    campo(produto, "SituacaoTributaria", SituacaoTributariaToStr(p.SituacaoTributaria));
    campo(produto, "Aliquota", valor(p.Aliquota));
    campo(produto, "IndicadorArredondamento", p.IndicadorArredondamento ? "true" : "false");
  }
}

std::string texto(const fiscal::lx::Document& documento) {
  // Starts as null because the dump call returns no status: a pointer still null afterwards is the
  // sign of failure.
  xmlChar* bytes = nullptr;
  int tamanho = 0;
  // The last argument asks for indented output. Signing works on this text, so the line breaks and
  // blanks are part of what gets signed.
  xmlDocDumpFormatMemoryEnc(documento.get(), &bytes, &tamanho, "UTF-8", 1);
  if (bytes == nullptr) throw EFiscalBlocoX("Erro ao gerar o XML do Bloco X");
  // Hands the buffer to xmlFree on every way out, even if building the string throws.
  const std::unique_ptr<xmlChar, decltype(xmlFree)> dono(bytes, xmlFree);
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(tamanho)};
}

// Signs (with `assinar`), validates when the state's schema is there, and puts the file in place.
void grava(const TFiscalBlocoX_Configuracoes& config, std::string xml, const char* raiz,
           const std::filesystem::path& arquivo, bool assinar) {
  // The certificate store: the certificate found by its serial number.
  fiscal::TDFeSSL ssl;
  ssl.SetSSLCryptLib(fiscal::cryWinCrypt);
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);
  if (assinar) {
    // The certificate settings must be in place before Assinar runs; without signing they are not
    // touched.
    ssl.PastaCertificados = config.PastaCertificados;
    ssl.SetNumeroSerie(config.Certificados.NumeroSerie);
    ssl.SetSenha(config.Certificados.Senha);
    // The whole document is signed: an empty reference, the Signature last in the root.
    xml = ssl.Assinar(xml, raiz, "");
  }
  // Validation comes after signing, so the schema sees the Signature element as well. The file
  // name comes from the root's name, for example Estoque.xsd.
  if (!config.PathSchemas.empty()) {
    const std::filesystem::path schema =
        std::filesystem::path(config.PathSchemas) / (std::string(raiz) + ".xsd");
    std::error_code erro;
    // The error_code form does not throw, so a schema that is missing or cannot be examined just
    // skips the validation.
    if (std::filesystem::is_regular_file(schema, erro)) {
      std::string mensagem;
      // Throwing here leaves the target file as it was, since writing is the last step.
      if (!ssl.Validar(xml, schema.string(), mensagem)) throw EFiscalBlocoX(mensagem);
    }
  }
  fiscal::replaceFileContent(arquivo, xml);
}

}  // namespace

// With no default label a compiler can warn about a new enumerator that has no case; until it gets
// one, it would be written as "Proprio".
const char* TipoCodigoToStr(TFiscalBlocoXTipoCodigo tipo) {
  switch (tipo) {
    case tpcGTIN:
      return "GTIN";
    case tpcEAN:
      return "EAN";
    case tpcProprio:
      break;
  }
  return "Proprio";
}

const char* IpptToStr(TFiscalBlocoXIppt ippt) {
  // Only ipptTerceiros gives "T"; any other value counts as "P".
  return ippt == ipptTerceiros ? "T" : "P";
}

const char* SituacaoTributariaToStr(TFiscalBlocoXSituacaoTributaria s) {
  switch (s) {
    case stIsento:
      return "I";
    case stNaoTributado:
      return "N";
    case stSubstTributaria:
      return "F";
    case stTributado:
      return "T";
    case stISSQN:
      // stISSQN leaves the switch for the "S" at the end, which also serves a value outside the
      // enumeration.
      break;
  }
  return "S";
}

std::string TFiscalBlocoX_ReducaoZ::GerarXML() const {
  fiscal::lx::Document documento;
  xmlNode* mensagem = novoDocumento(documento, "ReducaoZ");
  cabecalho(mensagem, owner_);
  xmlNode* ecf = grupo(mensagem, "ECF");
  campo(ecf, "NumeroFabricacao", owner_.ECF.NumeroFabricacao);
  campo(ecf, "Tipo", owner_.ECF.Tipo);
  campo(ecf, "Marca", owner_.ECF.Marca);
  campo(ecf, "Modelo", owner_.ECF.Modelo);
  campo(ecf, "Versao", owner_.ECF.Versao);
  xmlNode* dados = grupo(ecf, "DadosReducaoZ");
  campo(dados, "DataReferencia", data(DataReferencia));
  campo(dados, "CRZ", std::to_string(CRZ));
  campo(dados, "COO", std::to_string(COO));
  campo(dados, "CRO", std::to_string(CRO));
  campo(dados, "VendaBrutaDiaria", valor(VendaBrutaDiaria));
  campo(dados, "GT", valor(GT));
  // Written even when there are no totalizers, as an empty group.
  xmlNode* totalizadores = grupo(dados, "TotalizadoresParciais");
  for (const TFiscalBlocoX_Totalizador& t : TotalizadoresParciais) {
    xmlNode* totalizador = grupo(totalizadores, "TotalizadorParcial");
    campo(totalizador, "Identificacao", t.Identificacao);
    campo(totalizador, "Valor", valor(t.Valor));
    produtos(totalizador, t.Produtos, false);
  }
  return texto(documento);
}

void TFiscalBlocoX_ReducaoZ::SaveToFile(const std::filesystem::path& arquivo, bool assinar) const {
  // The name given here must equal the root name used in GerarXML, because signing and the choice
  // of schema both depend on it.
  grava(owner_.Configuracoes, GerarXML(), "ReducaoZ", arquivo, assinar);
}

std::string TFiscalBlocoX_Estoque::GerarXML() const {
  fiscal::lx::Document documento;
  xmlNode* mensagem = novoDocumento(documento, "Estoque");
  cabecalho(mensagem, owner_);
  xmlNode* dados = grupo(mensagem, "DadosEstoque");
  campo(dados, "DataReferencia", data(DataReferencia));
  // The true adds the tax fields to each product, which the Z reduction leaves out.
  produtos(dados, Produtos, true);
  return texto(documento);
}

void TFiscalBlocoX_Estoque::SaveToFile(const std::filesystem::path& arquivo, bool assinar) const {
  grava(owner_.Configuracoes, GerarXML(), "Estoque", arquivo, assinar);
}

}  // namespace fiscal::blocox
