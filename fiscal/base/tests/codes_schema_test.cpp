// The codes the NF-e model writes, checked against the enumerations and patterns of the published
// schema package: every code must be one that some layout (3.10 or 4.00) allows for its element.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlregexp.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/codes/codes_item.h"
#include "fiscal/base/codes/codes_tax.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

struct RegexpFree {
  void operator()(xmlRegexp* regexp) const { xmlRegFreeRegexp(regexp); }
};

std::string_view text(const xmlChar* value) {
  return value == nullptr ? std::string_view() : reinterpret_cast<const char*>(value);
}

bool isXsd(const xmlNode* node, std::string_view localName) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         text(node->ns->href) == kXsdNamespace && text(node->name) == localName;
}

std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string result(text(value));
  xmlFree(value);
  return result;
}

std::string withoutPrefix(const std::string& qualifiedName) {
  const auto colon = qualifiedName.find(':');
  return colon == std::string::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

bool matchesPattern(const std::string& pattern, const std::string& code) {
  std::unique_ptr<xmlRegexp, RegexpFree> regexp(
      xmlRegexpCompile(reinterpret_cast<const xmlChar*>(pattern.c_str())));
  if (!regexp) {
    ADD_FAILURE() << "pattern does not compile: " << pattern;
    return false;
  }
  return xmlRegexpExec(regexp.get(), reinterpret_cast<const xmlChar*>(code.c_str())) == 1;
}

// What a simple type allows: the enumerations of its nearest derivation step that has some, and
// the patterns of each step (a value must match one pattern of every step).
struct Facets {
  std::set<std::string> enumerations;
  std::vector<std::vector<std::string>> patternSteps;

  bool constrains() const { return !enumerations.empty() || !patternSteps.empty(); }
  bool allows(const std::string& code) const {
    if (!enumerations.empty() && enumerations.count(code) == 0) return false;
    for (const auto& step : patternSteps) {
      bool matched = false;
      for (const auto& pattern : step)
        matched = matched || matchesPattern(pattern, code);
      if (!matched) return false;
    }
    return true;
  }
};

// The schema files of one layout, read with libxml2, and the facets of their elements.
class LayoutSchemas {
 public:
  explicit LayoutSchemas(std::initializer_list<const char*> files) {
    for (const char* file : files) {
      const std::string path = (testsupport::schemasDir() / file).string();
      Document document(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR));
      if (!document) {
        ADD_FAILURE() << "cannot read " << path;
        continue;
      }
      collectNamedTypes(xmlDocGetRootElement(document.get()));
      documents_.push_back(std::move(document));
    }
  }

  // The facets of every element called `name` whose ancestry holds one of `ancestors` (element or
  // named complex type; only the closest one when `nearest`).
  std::vector<Facets> facetsOf(const std::string& name, const std::vector<std::string>& ancestors,
                               bool nearest) const {
    std::vector<Facets> found;
    for (const auto& document : documents_) {
      collectElements(xmlDocGetRootElement(document.get()), name, ancestors, nearest, found);
    }
    return found;
  }

 private:
  void collectNamedTypes(xmlNode* node) {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (isXsd(child, "simpleType")) namedTypes_[attribute(child, "name")] = child;
    }
  }

  static std::vector<std::string> ancestryOf(const xmlNode* node) {
    std::vector<std::string> names;
    for (const xmlNode* up = node->parent; up != nullptr && up->type == XML_ELEMENT_NODE;
         up = up->parent) {
      if (isXsd(up, "element") || isXsd(up, "complexType")) {
        const std::string upName = attribute(up, "name");
        if (!upName.empty()) names.push_back(upName);
      }
    }
    return names;
  }

  void collectElements(xmlNode* node, const std::string& name,
                       const std::vector<std::string>& ancestors, bool nearest,
                       std::vector<Facets>& found) const {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      if (isXsd(child, "element") && attribute(child, "name") == name &&
          hasAncestor(child, ancestors, nearest)) {
        found.push_back(facetsOfElement(child));
      }
      collectElements(child, name, ancestors, nearest, found);
    }
  }

  static bool hasAncestor(const xmlNode* node, const std::vector<std::string>& ancestors,
                          bool nearest) {
    const auto names = ancestryOf(node);
    for (std::size_t i = 0; i < names.size() && (!nearest || i == 0); ++i) {
      for (const auto& ancestor : ancestors) {
        if (names[i] == ancestor) return true;
      }
    }
    return false;
  }

  Facets facetsOfElement(const xmlNode* element) const {
    Facets facets;
    const std::string type = withoutPrefix(attribute(element, "type"));
    if (!type.empty()) {
      addNamedType(type, facets);
      return facets;
    }
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
      if (isXsd(child, "simpleType")) addSimpleType(child, facets);
    }
    return facets;
  }

  void addNamedType(const std::string& type, Facets& facets) const {
    const auto found = namedTypes_.find(type);
    if (found != namedTypes_.end()) addSimpleType(found->second, facets);
  }

  void addSimpleType(const xmlNode* simpleType, Facets& facets) const {
    for (const xmlNode* restriction = simpleType->children; restriction != nullptr;
         restriction = restriction->next) {
      if (!isXsd(restriction, "restriction")) continue;
      std::set<std::string> enumerations;
      std::vector<std::string> patterns;
      for (const xmlNode* facet = restriction->children; facet != nullptr; facet = facet->next) {
        if (isXsd(facet, "enumeration")) enumerations.insert(attribute(facet, "value"));
        if (isXsd(facet, "pattern")) patterns.push_back(attribute(facet, "value"));
      }
      if (facets.enumerations.empty()) facets.enumerations = enumerations;
      if (!patterns.empty()) facets.patternSteps.push_back(patterns);
      addNamedType(withoutPrefix(attribute(restriction, "base")), facets);
    }
  }

  std::vector<Document> documents_;
  std::map<std::string, const xmlNode*> namedTypes_;
};

// The non-empty codes that the converter writes for the values from the first to `last`, except
// the `leftOut` ones (an empty code means the element is not written).
template <typename E>
std::vector<std::string> codesOf(E last, std::string (*toStr)(E),
                                 std::initializer_list<E> leftOut = {}) {
  std::vector<std::string> codes;
  for (int ordinal = 0; ordinal <= static_cast<int>(last); ++ordinal) {
    const auto value = static_cast<E>(ordinal);
    bool skipped = false;
    for (const E out : leftOut)
      skipped = skipped || out == value;
    const std::string code = toStr(value);
    if (!skipped && !code.empty()) codes.push_back(code);
  }
  return codes;
}

struct CodeList {
  const char* element;
  std::vector<std::string> ancestors;
  bool nearest;
  std::vector<std::string> codes;
};

TEST(SchemaCrossCheck, NFeCodesAreCodesTheLayoutsAllow) {
  const LayoutSchemas layouts[] = {
      LayoutSchemas{"leiauteNFe_v3.10.xsd", "tiposBasico_v3.10.xsd"},
      LayoutSchemas{"leiauteNFe_v4.00.xsd", "tiposBasico_v4.00.xsd"},
  };
  const CodeList lists[] = {
      {"tpAmb", {"ide"}, true, codesOf(taHomologacao, TipoAmbienteToStr)},
      // "8" (SVC-SP) is a contingency code of the transport document; no NF-e layout has it.
      {"tpEmis", {"ide"}, true, codesOf(teOffLine, TipoEmissaoToStr, {teSVCSP})},
      {"mod", {"ide"}, true, codesOf(moNFCe, ModeloDFToStr)},
      {"tpNF", {"ide"}, true, codesOf(tnSaida, TipoNFeToStr)},
      {"finNFe", {"ide"}, true, codesOf(fnDevolucao, FinalidadeNFeToStr)},
      {"procEmi", {"ide"}, true, codesOf(peContribuinteAplicativoFisco, ProcessoEmissaoToStr)},
      {"tpImp", {"ide"}, true, codesOf(tiMsgEletronica, TipoImpressaoToStr)},
      {"indPag", {"ide", "detPag"}, true, codesOf(ipNenhum, IndicadorPagamentoToStr)},
      {"idDest", {"ide"}, true, codesOf(doExterior, DestinoOperacaoToStr)},
      {"indFinal", {"ide"}, true, codesOf(cfConsumidorFinal, ConsumidorFinalToStr)},
      {"indPres", {"ide"}, true, codesOf(pcOutros, PresencaCompradorToStr)},
      {"indIEDest", {"dest"}, true, codesOf(inNaoContribuinte, indIEDestToStr)},
      {"CRT", {"emit"}, true, codesOf(crtRegimeNormal, CRTToStr)},
      {"mod", {"refECF"}, true, codesOf(ECFModRef2D, ECFModRefToStr)},
      {"indEscala", {"prod"}, true, codesOf(ieNenhum, IndEscalaToStr)},
      {"indTot", {"prod"}, true, codesOf(itNaoSomaTotalNFe, IndicadorTotalToStr)},
      {"tpViaTransp", {"DI"}, true, codesOf(tvHandcarry, TipoViaTranspToStr)},
      {"tpIntermedio", {"DI"}, true, codesOf(tiEncomenda, TipoIntermedioToStr)},
      {"tpOp", {"veicProd"}, true, codesOf(toOutros, TipoOperacaoToStr)},
      {"condVeic", {"veicProd"}, true, codesOf(cvSemiAcabado, CondicaoVeiculoToStr)},
      {"tpArma", {"arma"}, true, codesOf(taUsoRestrito, TipoArmaToStr)},
      {"orig",
       {"ICMS"},
       false,
       codesOf(oeNacionalConteudoImportacaoSuperior70, OrigemMercadoriaToStr)},
      // CST 80 and 81 are ICMS situations of the transport document and "SN" marks the Simples
      // Nacional groups, which carry a CSOSN instead: no NF-e ICMS group takes them.
      {"CST", {"ICMS"}, false, codesOf(cstRep60, CSTIcmsToStr, {cst80, cst81, cstICMSSN})},
      // The empty Simples situation writes "0", which no ICMSSN group takes.
      {"CSOSN", {"ICMS"}, false, codesOf(csosn900, CSOSNIcmsToStr, {csosnVazio})},
      {"modBC", {"ICMS"}, false, codesOf(dbiNenhum, DeterminacaoBaseIcmsToStr)},
      {"modBCST", {"ICMS"}, false, codesOf(dbisPauta, DeterminacaoBaseIcmsSTToStr)},
      // "2" (disabled person) gave way to "10" and "11" after layout 2.00, whose schema is not
      // in the package.
      {"motDesICMS",
       {"ICMS"},
       false,
       codesOf(mdiSolicitadoFisco, MotivoDesoneracaoICMSToStr, {mdiDeficienteFisico})},
      {"CST", {"TIpi"}, false, codesOf(ipi55, CstIpiToStr)},
      {"CST", {"PIS"}, false, codesOf(pis99, CstPisToStr)},
      {"CST", {"COFINS"}, false, codesOf(cof99, CstCofinsToStr)},
      {"indISS", {"ISSQN"}, true, codesOf(iiExigSuspProcessoAdm, indISSToStr)},
      {"indIncentivo", {"ISSQN"}, true, codesOf(iiNao, indIncentivoToStr)},
      // RTISSNenhum ("0") is never written: the element is left out.
      {"cRegTrib", {"ISSQNtot"}, true, codesOf(RTISSNenhum, RegTribISSQNToStr, {RTISSNenhum})},
      {"modFrete", {"transp"}, true, codesOf(mfSemFrete, ModalidadeFreteToStr)},
      {"tPag", {"pag", "detPag"}, true, codesOf(fpOutro, FormaPagamentoToStr)},
      {"tBand", {"card"}, true, codesOf(bcOutros, BandeiraCartaoToStr)},
      {"tpIntegra", {"card"}, true, codesOf(tiPagNaoIntegrado, tpIntegraToStr)},
      {"indProc", {"procRef"}, true, codesOf(ipOutros, IndicadorProcessoToStr)},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(std::string(list.element) + " in " + list.ancestors.front());
    std::vector<Facets> facets;
    for (const auto& layout : layouts) {
      for (auto& found : layout.facetsOf(list.element, list.ancestors, list.nearest)) {
        if (found.constrains()) facets.push_back(std::move(found));
      }
    }
    ASSERT_FALSE(facets.empty()) << "no enumeration or pattern found";
    ASSERT_FALSE(list.codes.empty());
    for (const auto& code : list.codes) {
      bool allowed = false;
      for (const auto& facet : facets)
        allowed = allowed || facet.allows(code);
      EXPECT_TRUE(allowed) << "code \"" << code << "\" is allowed by no layout";
    }
  }
}

// The events this system sends for an NF-e carry codes that the published event schemas list.
TEST(SchemaCrossCheck, NFeEventCodesAreListedByTheEventSchemas) {
  const LayoutSchemas events{"leiauteCCe_v1.00.xsd",
                             "leiauteEventoCancNFe_v1.00.xsd",
                             "leiauteEventoCancSubst_v1.00.xsd",
                             "leiauteConfRecebto_v1.00.xsd",
                             "leiauteEPEC_v1.00.xsd",
                             "retPProrrogNFe_v1.0.xsd",
                             "retEnvCancelPProrrogNFe_v1.0.xsd"};
  std::set<std::string> listed;
  for (const auto& facets : events.facetsOf("tpEvento", {"infEvento"}, false)) {
    listed.insert(facets.enumerations.begin(), facets.enumerations.end());
  }
  for (const auto event :
       {teCCe, teCancelamento, teCancSubst, teManifDestConfirmacao, teManifDestCiencia,
        teManifDestDesconhecimento, teManifDestOperNaoRealizada, teEPECNFe, tePedProrrog1,
        tePedProrrog2, teCanPedProrrog1, teCanPedProrrog2}) {
    SCOPED_TRACE(TpEventoToNome(event));
    EXPECT_EQ(listed.count(TpEventoToStr(event)), 1U);
  }
}

}  // namespace
}  // namespace fiscal
