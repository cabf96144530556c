// The built-in services table against the authorities' published lists, read in place from the
// project's shared reference folder: every state's services in both environments (its own or
// its shared authorizer's), the NFC-e QR-code and query addresses the component prints, and the
// sections of the table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

namespace fs = std::filesystem;

using ::testing::StartsWith;

// One address of a published list.
struct Endereco {
  std::string servico;  // the element's name ("NfeStatusServico", "NfeConsultaQR")
  std::string url;
};
// Per place ("SP", "SVRS") and environment letter ("P", "H").
using Lista = std::map<std::pair<std::string, std::string>, std::vector<Endereco>>;

// Lets unique_ptr free the whole tree on each way out of lerLista; the nodes it walks belong to
// the document and must not be kept after that.
struct XmlDocFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string nome(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

// xmlNodeGetContent returns a new string joining the text below the node, which has to be released
// with xmlFree once copied. Blanks at both ends are cut, so "\n  SP \n" gives "SP", and text of
// blanks alone gives an empty string, which lerLista takes as no address.
std::string texto(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The addresses of a list file: <UF><sigla/><homologacao>...</homologacao><producao>...</UF>.
Lista lerLista(const fs::path& arquivo) {
  const std::string xml = testsupport::readFile(arquivo);
  // XML_PARSE_NONET keeps the parser from fetching anything over the network.
  const std::unique_ptr<xmlDoc, XmlDocFree> documento(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET));
  Lista lista;
  if (!documento) {
    // ADD_FAILURE fails the test without leaving it; the ASSERT macros cannot be used in a
    // function that returns a value. The caller goes on with an empty list.
    ADD_FAILURE() << "not well-formed: " << arquivo;
    return lista;
  }
  for (xmlNode* uf = xmlDocGetRootElement(documento.get())->children; uf; uf = uf->next) {
    if (uf->type != XML_ELEMENT_NODE || nome(uf) != "UF") continue;
    std::string sigla;
    // The place is read in a pass of its own, so the addresses are filed under it wherever <sigla>
    // stands among its siblings.
    for (xmlNode* parte = uf->children; parte; parte = parte->next)
      if (parte->type == XML_ELEMENT_NODE && nome(parte) == "sigla") sigla = texto(parte);
    for (xmlNode* parte = uf->children; parte; parte = parte->next) {
      if (parte->type != XML_ELEMENT_NODE || nome(parte) == "sigla") continue;
      // An element other than <producao> and <sigla> is taken as the "H" environment. A place that
      // appears in two <UF> blocks has its addresses joined in file order.
      auto& enderecos = lista[{sigla, nome(parte) == "producao" ? "P" : "H"}];
      for (xmlNode* servico = parte->children; servico; servico = servico->next)
        if (servico->type == XML_ELEMENT_NODE && !texto(servico).empty())
          enderecos.push_back({nome(servico), texto(servico)});
    }
  }
  return lista;
}

// A JSON file of two levels of string values ({"1": {"AC": "..."}}), as group -> key -> value.
std::map<std::string, std::map<std::string, std::string>> lerJson(const fs::path& arquivo) {
  const std::string json = testsupport::readFile(arquivo);
  std::map<std::string, std::map<std::string, std::string>> grupos;
  // Each match is a key followed by an opening brace or by a string. Group 2 is "{" when the key
  // opens a group; otherwise group 3 holds the string without its quotes. Numbers, arrays and
  // literals do not match and are passed over, so this reads only files of the shape described
  // above.
  const std::regex item(R"re("([^"]+)"\s*:\s*(\{|"((?:[^"\\]|\\.)*)"))re");
  std::string grupo;
  for (std::sregex_iterator it(json.begin(), json.end(), item), fim; it != fim; ++it) {
    if ((*it)[2] == "{") {
      grupo = (*it)[1];
      continue;
    }
    std::string valor = (*it)[3];
    for (std::size_t at = 0; (at = valor.find("\\/", at)) != std::string::npos; ++at)
      valor.erase(at, 1);
    grupos[grupo][(*it)[1]] = valor;
  }
  return grupos;
}

// The names the program asks for, where the lists name a service otherwise.
std::string nomeNoPrograma(const std::string& servico) {
  if (servico == "CscNFCe") return "AdministrarCSCNFCe";
  if (servico == "RecepcaoEPEC") return "EventoEPEC";
  return servico;
}

// The lists write these two places without the hyphen that the component's section names have.
std::string nomeDoLugar(const std::string& lugar) {
  if (lugar == "SVCAN") return "SVC-AN";
  if (lugar == "SVCRS") return "SVC-RS";
  return lugar;
}

class TabelaDeServicos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The published lists are read in place; a checkout without them has nothing to compare.
    referencia_ = testsupport::sharedReferenceDir();
    if (!referencia_) {
      // A skip in SetUp also keeps the test body from running, so arquivo() is not reached with
      // referencia_ empty.
      GTEST_SKIP() << "shared/reference not found above " << testsupport::sourceDir();
    }
    // With no file at this path the component uses its built-in table, and a table lying beside
    // the test program cannot take its place.
    nfe_.Configuracoes().Arquivos().SetIniServicos("/nonexistent/FiscalNFeServicos.ini");
  }
  fs::path arquivo(const char* nomeArquivo) const { return *referencia_ / nomeArquivo; }

  static constexpr std::array<std::pair<TpcnTipoAmbiente, const char*>, 2> kAmbientes = {
      {{taProducao, "P"}, {taHomologacao, "H"}}};
  std::optional<fs::path> referencia_;
  TFiscalNFe nfe_;
};

TEST_F(TabelaDeServicos, EveryStateAnswersItsAuthoritysPublishedAddresses) {
  const auto autorizadores = lerJson(arquivo("authorizers-by-state.json"));
  const struct {
    const char* modelo;
    const char* codigo;
    const char* lista;
  } modelos[] = {{"NFe", "55", "sefaz-endpoints-nfe55.xml"},
                 {"NFCe", "65", "sefaz-endpoints-nfce65.xml"}};
  for (const auto& m : modelos) {
    const Lista lista = lerLista(arquivo(m.lista));
    std::vector<std::string> lugares(TabelaSiglasUF.begin(), TabelaSiglasUF.end());
    // The authorizers' file also lists places that are not states. SiglaUFToCodigoUF gives those a
    // negative code, and they are added after the states, so no state is checked twice.
    for (const auto& [lugar, autorizador] : autorizadores.at(m.codigo))
      if (SiglaUFToCodigoUF(lugar) < 0) lugares.push_back(lugar);  // AN, SVRS, SVAN, SVC-...

    for (const std::string& lugar : lugares) {
      const auto autorizador = autorizadores.at(m.codigo).find(lugar);
      // A place with no entry in the authorizers' file is taken to serve itself.
      const std::string quem =
          autorizador != autorizadores.at(m.codigo).end() ? autorizador->second : lugar;
      for (const auto& [ambiente, letra] : kAmbientes) {
        std::string caso = std::string(m.modelo) + " " + lugar + " " + letra;
        caso += " servido por " + quem;
        SCOPED_TRACE(caso);
        // The state's own addresses, else those of the authority serving it.
        std::map<std::string, std::string> esperados;
        // The order matters: emplace keeps the first address stored for a service, so the place's
        // own one wins and the authorizer only fills gaps. When both names are equal, the second
        // round adds nothing.
        for (const std::string& fonte : {lugar, quem}) {
          const auto enderecos = lista.find({fonte, letra});
          if (enderecos == lista.end()) continue;
          for (const Endereco& e : enderecos->second)
            if (e.servico != "NfeConsultaQR") esperados.emplace(nomeNoPrograma(e.servico), e.url);
        }
        // A place sent to an authority with no addresses would leave the loop below with nothing
        // to compare, and the test would pass without checking it.
        if (lugar != quem) {
          EXPECT_FALSE(esperados.empty()) << "an authorizer without addresses";
        }
        for (const auto& [servico, url] : esperados) {
          SCOPED_TRACE(servico);
          EXPECT_EQ(nfe_.LerEnderecoDeParams(m.modelo, nomeDoLugar(lugar), ambiente, servico, 4.00),
                    url);
        }
      }
    }
  }
}

TEST_F(TabelaDeServicos, EveryNFCeStateHasItsQRCodeAndQueryAddressesInBothEnvironments) {
  const Lista lista = lerLista(arquivo("sefaz-endpoints-nfce65.xml"));
  const auto consultas = lerJson(arquivo("nfce-query-urls.json"));
  TGeralConfNFe& geral = nfe_.Configuracoes().Geral();
  geral.SetCSC("A1B2C3D4E5F6");
  geral.SetIdCSC("7");
  const struct {
    const char* nome;
    TpcnVersaoQrCode versaoQRCode;
    double leiaute;
  } versoes[] = {
      {"QR-code 2.00", veqr200, 4.00},
      {"QR-code 1.00", veqr100, 4.00},
      {"layout 3.10, no QR-code version", veqr200, 3.10},
  };
  // fromParts gives a result that may be empty; these parts form a valid date, 10 March 2026 at
  // 14:03:09, so it is dereferenced directly.
  const DateTime emissao = *DateTime::fromParts({2026, 3, 10, 14, 3, 9, 0});
  for (const std::string_view sigla : TabelaSiglasUF) {
    const int codigo = SiglaUFToCodigoUF(sigla);
    for (const auto& [ambiente, letra] : kAmbientes) {
      std::string qrCode;
      const auto enderecos = lista.find({std::string(sigla), letra});
      if (enderecos != lista.end())
        for (const Endereco& e : enderecos->second)
          if (e.servico == "NfeConsultaQR") qrCode = e.url;
      // The query file is keyed by "1" for production and "2" for homologation. A state absent
      // from it makes at() throw, which fails the test.
      const std::string consulta =
          consultas.at(ambiente == taProducao ? "1" : "2").at(std::string(sigla));
      for (const auto& v : versoes) {
        SCOPED_TRACE(std::string(sigla) + " " + letra + " " + v.nome);
        // Without these stops, an empty expected address would match an empty answer from the
        // component.
        ASSERT_FALSE(qrCode.empty());
        ASSERT_FALSE(consulta.empty());
        // The settings belong to the fixture's component and last from round to round, so the
        // version is set anew before each query.
        geral.VersaoQRCode = v.versaoQRCode;
        EXPECT_EQ(nfe_.EnderecoQRCode(codigo, ambiente, v.leiaute), qrCode);
        // Only the address up to the "?" is compared; the parameters that follow are not checked
        // here.
        EXPECT_THAT(
            nfe_.GetURLQRCode(codigo, ambiente, "35260311222333000181650010000010011123456780", "",
                              emissao, Money(), Money(), "AA==", v.leiaute),
            StartsWith(qrCode + "?"));
        EXPECT_EQ(nfe_.GetURLConsultaNFCe(codigo, ambiente, v.leiaute), consulta);
      }
    }
  }
}

TEST_F(TabelaDeServicos, HasTheSectionsOfBothModelsAndTheWsdlNames) {
  // Loaded explicitly, because the test reads the store directly instead of going through a
  // lookup.
  nfe_.CarregarParamsServicos();
  const std::vector<std::string> secoes = nfe_.ServicosStore().sections();
  // With 27 states this is (5 + 27) x 2 for NFe, (2 + 27) x 2 for NFCe and 4 shared sections: 64 +
  // 58 + 4 = 126.
  EXPECT_EQ(secoes.size(), 126U);
  std::vector<std::string> esperadas;
  const auto lugares = [&](const char* modelo, std::vector<std::string> nomes) {
    nomes.insert(nomes.end(), TabelaSiglasUF.begin(), TabelaSiglasUF.end());
    for (const std::string& lugar : nomes)
      for (const char* letra : {"P", "H"})
        esperadas.push_back(std::string(modelo) + "_" + lugar + "_" + letra);
  };
  lugares("NFe", {"SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"});
  lugares("NFCe", {"SVAN", "SVRS"});
  for (const char* secao : {"WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP"})
    esperadas.emplace_back(secao);
  // Order is ignored, but a section too many, too few or repeated fails.
  EXPECT_THAT(secoes, ::testing::UnorderedElementsAreArray(esperadas));

  const IniStore& tabela = nfe_.ServicosStore();
  // The last argument is the default, so an absent key comes back empty and fails the comparison.
  EXPECT_EQ(tabela.readString("WSDL_V4", "NfeAutorizacao_4.00", ""),
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4");
  EXPECT_EQ(tabela.readString("SOAP_V4_SP", "NfeStatusServico_4.00", ""),
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
}

}  // namespace
}  // namespace fiscal
