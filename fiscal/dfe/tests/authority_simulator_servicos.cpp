// The simulator's register query, NFC-e security-code administration and national document
// distribution.

#include <algorithm>

#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/simulator_xml.h"

namespace fiscal::testing {

using namespace sim;

namespace {

// Text made of zeros alone is returned unchanged instead of becoming empty; "01234567000189"
// becomes "1234567000189".
std::string withoutLeadingZeros(const std::string& digits) {
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? digits : digits.substr(first);
}

// Compares identifiers whether or not a side kept its leading zeros: "012" matches "12". Empty
// values never match, otherwise a query by CNPJ, whose CPF is empty, would find every taxpayer
// without a CPF.
bool sameNumber(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && withoutLeadingZeros(a) == withoutLeadingZeros(b);
}

// The code is derived from the identifier, so cscs_ stores identifiers alone and a revocation is
// checked by computing the code again. Identifier 7 gives "CSC0000000000007".
std::string cscCode(int id) {
  return "CSC" + zeroFilled(id, 13);
}

// Words the codes of the security-code service itself; other codes, such as 215 and 462, take
// their text from the common catalogue.
std::string cscText(int cStat) {
  switch (cStat) {
    case 150:
      return "Consulta de CSC realizada";
    case 151:
      return "Novo CSC gerado";
    case 152:
      return "CSC revogado";
    case 153:
      return "Novo CSC gerado, o CSC mais antigo foi revogado";
    default:
      return AuthoritySimulator::catalogueText(cStat);
  }
}

}  // namespace

void AuthoritySimulator::addTaxpayer(Taxpayer taxpayer) {
  const std::lock_guard lock(mutex_);
  taxpayers_.push_back(std::move(taxpayer));
}

// Packs the document and appends it through distributePacked, which gives it its NSU, then records
// which note it is about so that queries by key can find it.
void AuthoritySimulator::distribute(std::string_view schema, std::string_view document) {
  distributePacked(schema, base64Encode(gzip(document)));
  const std::lock_guard lock(mutex_);
  const Doc doc = parse(document);
  std::string key = field(doc.get(), "chNFe");
  // A document without chNFe may be a full note, whose key is the Id of infNFe after the prefix
  // "NFe". When neither is present the key stays empty, and the document can be found by NSU but
  // not by key.
  if (key.empty()) {
    const std::string id =
        attribute(find(doc ? xmlDocGetRootElement(doc.get()) : nullptr, "infNFe"), "Id");
    if (id.starts_with("NFe")) key = id.substr(3);
  }
  distributed_.back().key = key;
}

// The NSU is the position in the list counted from 1. processDistribution takes the list's size as
// the highest NSU, so entries must not be removed or reordered. The docZip text is not checked
// here, which lets a test deliver a damaged package; such an entry has no key.
void AuthoritySimulator::distributePacked(std::string_view schema, std::string_view docZip) {
  const std::lock_guard lock(mutex_);
  distributed_.push_back(
      {static_cast<long>(distributed_.size()) + 1, std::string(schema), std::string(docZip), {}});
}

void AuthoritySimulator::addOtherServices() {
  services_["NfeConsultaCadastro4"] = {
      "NfeConsultaCadastro4",
      "NfeConsultaCadastro_2.00",
      "consCad_v2.00.xsd",
      "retConsCad_v2.00.xsd",
      215,
      [this](xmlDoc* request) { return processRegisterQuery(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        // The request may be unreadable when a refusal is made, so anything but a two-character UF
        // is replaced by a fixed one.
        std::string uf = field(request, "UF");
        if (uf.size() != 2) uf = "SP";
        return root("retConsCad", "2.00") + "<infCons>" + element("verAplic", kVerAplic) +
               element("cStat", std::to_string(cStat)) + element("xMotivo", xMotivo) +
               element("UF", uf) + element("CNPJ", "11222333000181") +
               element("dhCons", timestamp()) + element("cUF", std::to_string(cUF_)) +
               "</infCons></retConsCad>";
      },
      {}};

  // The package holds no schema of the CSC messages: requests are read as they come.
  services_["CscNFCe"] = {
      "CscNFCe",
      "AdministrarCSCNFCe_1.00",
      {},
      {},
      215,
      [this](xmlDoc* request) { return processCsc(request); },
      [](xmlDoc* request, int cStat, const std::string& /*xMotivo*/) {
        // A request without an operation is answered as operation 1, so that indOp is never empty.
        std::string operation = field(request, "indOp");
        if (operation.empty()) operation = "1";
        // The text passed in is ignored: the message comes from cscText by code, so a text
        // scripted with a fault does not reach this answer.
        return root("retAdmCscNFCe", "1.00") + element("tpAmb", environment(request)) +
               element("indOp", operation) + element("cStat", std::to_string(cStat)) +
               element("xMotivo", cscText(cStat)) + "</retAdmCscNFCe>";
      },
      {}};

  services_["NFeDistribuicaoDFe"] = {
      "NFeDistribuicaoDFe",
      "NFeDistribuicaoDFe_1.01",
      "distDFeInt_v1.01.xsd",
      "retDistDFeInt_v1.01.xsd",
      215,
      [this](xmlDoc* request) { return processDistribution(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        // A refusal reports both NSUs as zero, however many documents have been distributed.
        return root("retDistDFeInt", "1.01") + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("cStat", std::to_string(cStat)) +
               element("xMotivo", xMotivo) + element("dhResp", timestamp()) +
               element("ultNSU", zeroFilled(0, 15)) + element("maxNSU", zeroFilled(0, 15)) +
               "</retDistDFeInt>";
      },
      "AN"};
}

std::string AuthoritySimulator::processRegisterQuery(xmlDoc* request) {
  const std::string uf = field(request, "UF");
  // The identifiers are looked up inside infCons, while the UF is taken from the whole request and
  // echoed in the answer and in each taxpayer found.
  xmlNode* query = find(xmlDocGetRootElement(request), "infCons");
  const std::string ie = content(find(query, "IE"));
  const std::string cnpj = content(find(query, "CNPJ"));
  const std::string cpf = content(find(query, "CPF"));
  // Points into taxpayers_, which is valid because process runs with the state locked: an
  // addTaxpayer in between could move the elements.
  std::vector<const Taxpayer*> found;
  // One matching identifier is enough. IE is compared as exact text, CNPJ and CPF without regard
  // to leading zeros.
  for (const Taxpayer& taxpayer : taxpayers_) {
    if ((!ie.empty() && taxpayer.IE == ie) || sameNumber(taxpayer.CNPJ, cnpj) ||
        sameNumber(taxpayer.CPF, cpf))
      found.push_back(&taxpayer);
  }
  const int cStat = found.empty() ? 259 : found.size() == 1 ? 111 : 112;
  // Echoes one identifier, preferring IE, then CNPJ, then CPF.
  std::string identifier = !ie.empty()     ? element("IE", ie)
                           : !cnpj.empty() ? element("CNPJ", withoutLeadingZeros(cnpj))
                                           : element("CPF", withoutLeadingZeros(cpf));
  std::string answer = root("retConsCad", "2.00") + "<infCons>" + element("verAplic", kVerAplic) +
                       element("cStat", std::to_string(cStat)) +
                       element("xMotivo", catalogueText(cStat)) + element("UF", uf) + identifier +
                       element("dhCons", timestamp()) + element("cUF", std::to_string(cUF_));
  // A taxpayer is written with its CPF just when it has no CNPJ. Apart from the identifiers, the
  // name and the UF, the data are the same for each one.
  for (const Taxpayer* taxpayer : found) {
    answer += "<infCad>" + element("IE", taxpayer->IE) +
              (taxpayer->CNPJ.empty() ? element("CPF", withoutLeadingZeros(taxpayer->CPF))
                                      : element("CNPJ", withoutLeadingZeros(taxpayer->CNPJ))) +
              element("UF", uf) + element("cSit", "1") + element("indCredNFe", "1") +
              element("indCredCTe", "4") + element("xNome", taxpayer->xNome) +
              element("CNAE", "4751201") + element("dIniAtiv", "2010-03-01") + "<ender>" +
              element("xLgr", "RUA DAS FLORES") + element("nro", "100") +
              element("xBairro", "CENTRO") + element("cMun", "3550308") +
              element("xMun", "SAO PAULO") + element("CEP", "1001000") + "</ender></infCad>";
  }
  return answer + "</infCons></retConsCad>";
}

// Operation 1 lists the codes in force, 2 creates one and 3 revokes one. No schema guards this
// service, so the form of the request is checked here before cscs_ is touched.
std::string AuthoritySimulator::processCsc(xmlDoc* request) {
  const std::string operation = field(request, "indOp");
  const std::string cnpjRoot = field(request, "raizCNPJ");
  const bool revoke = find(xmlDocGetRootElement(request), "dadosCsc") != nullptr;
  const auto answer = [&](int cStat, const std::vector<int>& codes) {
    std::string text = root("retAdmCscNFCe", "1.00") + element("tpAmb", environment(request)) +
                       element("indOp", operation) + element("cStat", std::to_string(cStat)) +
                       element("xMotivo", cscText(cStat));
    for (const int id : codes)
      text += "<dadosCsc>" + element("idCsc", zeroFilled(id, 6)) +
              element("codigoCsc", cscCode(id)) + "</dadosCsc>";
    return text + "</retAdmCscNFCe>";
  };
  // The request as the authority reads it: a known operation, a CNPJ root of eight digits, and
  // the code's data with a revocation only.
  if ((operation != "1" && operation != "2" && operation != "3") || cnpjRoot.size() != 8 ||
      revoke != (operation == "3"))
    return answer(215, {});

  // A root seen for the first time gets an empty list here, so a query for it is answered 150 with
  // no dadosCsc.
  std::vector<int>& codes = cscs_[cnpjRoot];
  if (operation == "2") {
    // Identifiers come from the simulator's running counter and not from the list's size, so
    // revoking a code does not free its identifier for the next one. With the counter at 41, the
    // new code is 42, answered as idCsc 000042.
    codes.push_back(static_cast<int>(++sequence_));
    return answer(151, {codes.back()});
  }
  if (operation == "3") {
    const int id = std::stoi(field(request, "idCsc"));
    const auto held = std::find(codes.begin(), codes.end(), id);
    // The identifier must be in force for this root and the code must belong to it; otherwise the
    // answer is 462 and the list is unchanged.
    if (held == codes.end() || field(request, "codigoCsc") != cscCode(id)) return answer(462, {});
    codes.erase(held);
    return answer(152, {});
  }
  return answer(150, codes);
}

// Serves three kinds of query, tried in this order: one NSU, the documents of one note key, and
// the documents that follow ultNSU.
std::string AuthoritySimulator::processDistribution(xmlDoc* request) {
  const std::string head = root("retDistDFeInt", "1.01") + element("tpAmb", environment(request)) +
                           element("verAplic", kVerAplic);
  const long maxNsu = static_cast<long>(distributed_.size());
  std::vector<const Distributed*> documents;
  long lastNsu = 0;
  if (const std::string nsu = field(request, "NSU"); !nsu.empty()) {
    const long wanted = std::stol(nsu);
    for (const Distributed& document : distributed_)
      if (document.nsu == wanted) documents.push_back(&document);
    // The NSU asked for is echoed as ultNSU even when no document has it, and the status is then
    // 137.
    lastNsu = wanted;
  } else if (const std::string key = field(request, "chNFe"); !key.empty()) {
    for (const Distributed& document : distributed_)
      if (document.key == key) documents.push_back(&document);
    // A query by key is not limited to 50 documents and reports the highest NSU as ultNSU.
    lastNsu = maxNsu;
  } else {
    lastNsu = std::stol(field(request, "ultNSU"));
    // The list is in NSU order, so the first 50 matches are the next ones without a gap. With 120
    // documents, a client starting at 0 gets 1 to 50, then 51 to 100, then 101 to 120, sending
    // back each ultNSU it was given.
    for (const Distributed& document : distributed_)
      if (document.nsu > lastNsu && documents.size() < 50) documents.push_back(&document);
    // Moves ultNSU to the last document delivered. When nothing is new it stays as the client sent
    // it: asking after 120 of 120 gives 137 with ultNSU 120.
    if (!documents.empty()) lastNsu = documents.back()->nsu;
  }
  const int cStat = documents.empty() ? 137 : 138;
  std::string answer = head + element("cStat", std::to_string(cStat)) +
                       element("xMotivo", catalogueText(cStat)) + element("dhResp", timestamp()) +
                       element("ultNSU", zeroFilled(lastNsu, 15)) +
                       element("maxNSU", zeroFilled(maxNsu, 15));
  // The lot element is left out altogether when there is nothing to deliver, matching status 137.
  if (!documents.empty()) {
    answer += "<loteDistDFeInt>";
    for (const Distributed* document : documents)
      answer += "<docZip NSU=\"" + zeroFilled(document->nsu, 15) + "\" schema=\"" +
                document->schema + "\">" + document->docZip + "</docZip>";
    answer += "</loteDistDFeInt>";
  }
  return answer + "</retDistDFeInt>";
}

}  // namespace fiscal::testing
