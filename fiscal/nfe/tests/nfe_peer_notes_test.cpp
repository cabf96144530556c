// Notes written by other systems, read in place from the shared reference folder (never copied
// into the project). Every file whose root is an NFe or nfeProc of layout 3.10 or 4.00 must be
// read, or refused with a message naming the field when its data breaks the schema; a note valid
// against its schema must be written back valid; and no value the model holds may change beyond
// the writer's documented normalisations (number formatting, accent folding, zero-valued optional
// fields, address-number padding, UTC offsets under the time-zone rules, a rebuilt key with its
// alert). The folder is listed at run time, so a note added there is checked too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

namespace fs = std::filesystem;

// The shared reference folder of peer notes.
std::optional<fs::path> peerNotesDir() {
  const std::optional<fs::path> reference = testsupport::sharedReferenceDir();
  std::error_code error;
  if (!reference || !fs::is_directory(*reference / "peer-notes", error)) return std::nullopt;
  return *reference / "peer-notes";
}

struct XmlDocFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parsed without network, DTD loading or entity substitution; null when not well-formed.
XmlDocument parse(const std::string& xml) {
  return XmlDocument(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

std::string localName(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

const xmlNode* firstElement(const xmlNode* node, const std::string& name) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (localName(node) == name) return node;
    if (const xmlNode* found = firstElement(node->children, name)) return found;
  }
  return nullptr;
}

std::string attributeOf(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// One note of the folder: its file, a short name for the test, its root and layout.
struct PeerNote {
  std::string name;  // the file's last path segment, made a test name
  fs::path path;
  std::string root;    // "NFe" or "nfeProc"
  std::string layout;  // "3.10" or "4.00"
};

void PrintTo(const PeerNote& note, std::ostream* out) {
  *out << note.path.filename().string();
}

std::string testName(std::string file) {
  file = fs::path(file).stem().string();
  const std::size_t cut = file.rfind("__");
  if (cut != std::string::npos) file = file.substr(cut + 2);
  for (char& c : file) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return file;
}

// The notes of the folder, listed now: roots NFe or nfeProc (any prefix), layout 3.10 or 4.00.
std::vector<PeerNote> peerNotes() {
  std::vector<PeerNote> notes;
  const std::optional<fs::path> dir = peerNotesDir();
  if (!dir) return notes;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(*dir)) {
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::set<std::string> names;
  for (const fs::path& file : files) {
    const XmlDocument document = parse(testsupport::readFile(file));
    if (!document) continue;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr || (localName(root) != "NFe" && localName(root) != "nfeProc")) continue;
    const xmlNode* infNFe = firstElement(root, "infNFe");
    const std::string layout = infNFe == nullptr ? "" : attributeOf(infNFe, "versao");
    if (layout != "3.10" && layout != "4.00") continue;
    std::string name = testName(file.filename().string());
    while (!names.insert(name).second)
      name += "_";
    notes.push_back({name, file, localName(root), layout});
  }
  return notes;
}

const std::vector<PeerNote>& allPeerNotes() {
  static const std::vector<PeerNote> notes = peerNotes();
  return notes;
}

// The schema check of a document by xmllint, against the published schema of its root and layout.
struct Validation {
  bool valid = false;
  std::string errors;
};

Validation validate(const std::string& xml, const std::string& root, const std::string& layout) {
  const std::string schema = (root == "nfeProc" ? "procNFe_v" : "nfe_v") + layout + ".xsd";
  testsupport::TempDir dir;
  const fs::path file = dir / "note.xml";
  testsupport::writeFile(file, xml);
  const testsupport::CommandResult result =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / schema).string(), file.string()});
  return {result.exitCode == 0, result.errors};
}

// A document flattened into its values: one entry per element holding text and per attribute,
// keyed by the path of local names (a repeated sibling numbered from its second occurrence:
// det, det[2]...). The nfeProc wrapper is left out of the paths, so a note compares with itself
// whether or not it carries its protocol.
using FlatValues = std::map<std::string, std::string>;

void flatten(const xmlNode* node, const std::string& parent, FlatValues& values) {
  std::map<std::string, int> seen;
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string name = localName(node);
    const int index = ++seen[name];
    std::string path = parent;
    if (!path.empty()) path += '/';
    path += name;
    if (index > 1) path.append("[").append(std::to_string(index)).append("]");
    for (const xmlAttr* attribute = node->properties; attribute != nullptr;
         attribute = attribute->next) {
      const char* attributeName = reinterpret_cast<const char*>(attribute->name);
      values[path + "/@" + attributeName] = attributeOf(node, attributeName);
    }
    bool hasElements = false;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
      hasElements = hasElements || child->type == XML_ELEMENT_NODE;
    }
    if (hasElements) {
      flatten(node->children, path, values);
    } else {
      xmlChar* content = xmlNodeGetContent(node);
      values[path] = content == nullptr ? "" : trimText(reinterpret_cast<const char*>(content));
      xmlFree(content);
    }
  }
}

FlatValues flatValues(const std::string& xml) {
  FlatValues values;
  const XmlDocument document = parse(xml);
  if (!document) return values;
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (localName(root) == "nfeProc") {
    flatten(root->children, "", values);
  } else {
    flatten(root, "", values);
  }
  return values;
}

std::string leaf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t bracket = name.find('[');
  return bracket == std::string::npos ? name : name.substr(0, bracket);
}

bool pathHas(const std::string& path, const std::string& element) {
  return ("/" + path + "/").find("/" + element + "/") != std::string::npos ||
         ("/" + path + "/").find("/" + element + "[") != std::string::npos;
}

// A decimal text as its digits without insignificant zeros ("10.5000" and "010.50" give
// "10.5"); nullopt when the text is no plain decimal number.
std::optional<std::string> decimalValue(std::string text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.erase(0, 1);
  }
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (const std::string* part : {&whole, &fraction}) {
    if (part->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  }
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  if (whole.empty()) whole = "0";
  std::string value = whole + (fraction.empty() ? "" : "." + fraction);
  return (negative && value != "0" ? "-" : "") + value;
}

bool isZero(const std::string& text) {
  return decimalValue(text) == std::optional<std::string>("0");
}

// A date-time with its UTC offset ("2018-08-07T10:00:00-03:00") without the offset.
std::optional<std::string> withoutOffset(const std::string& text) {
  if (text.size() != 25 || text[10] != 'T' || (text[19] != '-' && text[19] != '+'))
    return std::nullopt;
  return text.substr(0, 19);
}

// What the model does not hold, so the writer never writes it back: elements of later schema
// packages and elements placed where the schema has no such field (by path suffix), and the item
// numbers, which the reader gives by position.
bool heldByTheModel(const std::string& path) {
  static const std::vector<std::string> notHeld = {
      // the tax reform groups of a later schema package
      "IBSCBS",
      "IBSCBSTot",
      "IS",
      "ISTot",
      "gCompraGov",
      "total/vNFTot",
      // emitter fields written into dest
      "dest/CNAE",
      "dest/CRT",
      "dest/xFant",
      // numbered by position
      "det/@nItem",
  };
  const std::string bare = [&] {
    std::string text;
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] != '[') {
        text += path[i];
        continue;
      }
      while (i < path.size() && path[i] != ']')
        ++i;
    }
    return text;
  }();
  for (const std::string& name : notHeld) {
    if (name.find('/') == std::string::npos ? pathHas(bare, name) : bare.ends_with(name))
      return false;
  }
  return true;
}

// One difference between the document read and the document written.
struct Difference {
  std::string kind;  // "value" or "missing"
  std::string path;
  std::string read;
  std::string written;
};

void PrintTo(const Difference& d, std::ostream* out) {
  *out << d.kind << " " << d.path << ": [" << d.read << "] -> [" << d.written << "]";
}

// What the writer said about the note besides writing it.
struct WriterAlerts {
  bool keyRebuilt = false;        // "Chave de acesso informada (...) difere da calculada (...)"
  bool protocolRefused = false;   // "Chave do protocolo difere da chave da NF-e"
  std::set<std::string> invalid;  // tags of the values it called "Conteúdo inválido"
  bool homologation = false;      // the note is of the homologation environment
};

WriterAlerts writerAlerts(const std::vector<std::string>& alertas, const FlatValues& read) {
  WriterAlerts found;
  for (const std::string& alerta : alertas) {
    found.keyRebuilt =
        found.keyRebuilt || alerta.find("Chave de acesso informada (") != std::string::npos;
    found.protocolRefused =
        found.protocolRefused || alerta.find("Chave do protocolo difere") != std::string::npos;
    // "ID/tag(description) - message"
    const std::size_t slash = alerta.find('/');
    const std::size_t open = alerta.find('(', slash);
    if (slash == std::string::npos || open == std::string::npos ||
        alerta.find("Conteúdo inválido") == std::string::npos)
      continue;
    std::string tags = alerta.substr(slash + 1, open - slash - 1);
    for (std::size_t dash; (dash = tags.find('-')) != std::string::npos; tags.erase(0, dash + 1))
      found.invalid.insert(tags.substr(0, dash));
    found.invalid.insert(tags);
    // CNPJ and CPF are one field of the model, written under the tag its digits choose.
    if (found.invalid.contains("CNPJ") || found.invalid.contains("CPF"))
      found.invalid.insert({"CNPJ", "CPF"});
  }
  const auto tpAmb = read.find("NFe/infNFe/ide/tpAmb");
  found.homologation = tpAmb != read.end() && tpAmb->second == "2";
  return found;
}

// Whether `written` is `read` after one of the writer's documented normalisations.
bool normalised(const std::string& path, const std::string& read, const std::string& written,
                const WriterAlerts& alerts) {
  if (read == written) return true;
  const std::string name = leaf(path);
  // Number formatting: decimals to their places, integers without leading zeros, and the
  // address number filled to three digits.
  const auto readNumber = decimalValue(read);
  if (readNumber && readNumber == decimalValue(written)) return true;
  // Offsets under the time-zone rules.
  if (withoutOffset(read) && withoutOffset(read) == withoutOffset(written)) return true;
  // Text preparation: accents folded, runs of blanks collapsed, line breaks as ";".
  if (ConvertXmlEntities(PrepararTextoXML(true, read, true), true) == written) return true;
  // The key rebuilt from the fields, with its alert.
  if (alerts.keyRebuilt && ((name == "@Id" && pathHas(path, "infNFe")) || name == "cDV" ||
                            (name == "@URI" && pathHas(path, "Reference"))))
    return true;
  // The homologation texts in place of the recipient's name and the first product's name.
  if (alerts.homologation &&
      (written == "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL" ||
       written == "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"))
    return true;
  return false;
}

std::vector<Difference> differences(const std::string& readXml, const std::string& writtenXml,
                                    const std::vector<std::string>& alertas) {
  const FlatValues read = flatValues(readXml);
  const FlatValues written = flatValues(writtenXml);
  const WriterAlerts alerts = writerAlerts(alertas, read);
  std::vector<Difference> found;
  for (const auto& [path, value] : read) {
    if (!heldByTheModel(path)) continue;
    // A value the writer called invalid may come out in its own form, under its own tag.
    if (alerts.invalid.contains(leaf(path))) continue;
    // A protocol of another key is left out, with its alert.
    if (alerts.protocolRefused && path.starts_with("protNFe")) continue;
    const auto other = written.find(path);
    if (other == written.end()) {
      if (value.empty() || isZero(value)) continue;  // zero-valued optional fields are left out
      found.push_back({"missing", path, value, ""});
    } else if (!normalised(path, value, other->second, alerts)) {
      found.push_back({"value", path, value, other->second});
    }
  }
  return found;
}

class PeerNotes : public testing::TestWithParam<PeerNote> {};

TEST(PeerNotesFolder, HoldsNotesOfBothRootsAndLayouts) {
  const std::optional<fs::path> dir = peerNotesDir();
  // A clone on its own has no shared folder beside it; CI always has one.
  if (!dir && std::getenv("CI") == nullptr) {
    GTEST_SKIP() << "shared/reference/peer-notes not found above " << testsupport::sourceDir()
                 << " nor in EMISSOR_SHARED_DIR: the peer notes are not checked";
  }
  ASSERT_TRUE(dir.has_value()) << "shared/reference/peer-notes not found above "
                               << testsupport::sourceDir() << " nor in EMISSOR_SHARED_DIR";
  std::set<std::string> kinds;
  for (const PeerNote& note : allPeerNotes())
    kinds.insert(note.root + " " + note.layout);
  EXPECT_THAT(kinds,
              testing::IsSupersetOf({"NFe 3.10", "NFe 4.00", "nfeProc 3.10", "nfeProc 4.00"}));
}

TEST_P(PeerNotes, AreReadAndWrittenBackWithoutLoss) {
  if (!testsupport::requireProgram("xmllint")) return;
  const PeerNote& note = GetParam();
  SCOPED_TRACE(note.path.string());
  const std::string input = testsupport::readFile(note.path);
  const Validation inputValidation = validate(input, note.root, note.layout);

  TNFe nfe;
  try {
    nfe.SetXMLString(input);
  } catch (const std::exception& error) {
    EXPECT_FALSE(inputValidation.valid) << "a valid note was refused: " << error.what();
    EXPECT_THAT(error.what(), testing::MatchesRegex(".*<[A-Za-z]+>.*"))
        << "the refusal names no field";
    return;
  }

  TNFeW writer(nfe);
  writer.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG%(%DESCRICAO%) - %MSG%";
  writer.Opcoes.TimeZone = nfetest::fusoPorEstado();
  writer.GerarXml();
  const std::string& output = writer.Gerador.ArquivoFormatoXML;
  if (inputValidation.valid) {
    // Against the schema of what was written: a protocol of another key leaves the note alone.
    const bool wrapped = output.starts_with("<nfeProc");
    const Validation outputValidation = validate(output, wrapped ? "nfeProc" : "NFe", note.layout);
    EXPECT_TRUE(outputValidation.valid) << outputValidation.errors;
  }
  EXPECT_THAT(differences(input, output, writer.Gerador.ListaDeAlertas), testing::IsEmpty())
      << testing::PrintToString(writer.Gerador.ListaDeAlertas);
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, PeerNotes, testing::ValuesIn(allPeerNotes()),
                         [](const testing::TestParamInfo<PeerNote>& param) {
                           return param.param.name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PeerNotes);

}  // namespace
}  // namespace fiscal
