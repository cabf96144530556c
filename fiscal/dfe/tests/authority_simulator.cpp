#include "fiscal/dfe/tests/authority_simulator.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "testsupport/test_paths.h"

namespace fiscal::testing {

namespace {

constexpr std::string_view kNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kVerAplic = "SIMULADOR_NFE_4.00";

// libxml2 handles.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

void ignoreError(void* /*context*/, xmlError* /*error*/) {}

void collectError(void* context, xmlError* error) {
  auto* text = static_cast<std::string*>(context);
  if (error != nullptr && error->message != nullptr) *text += error->message;
}

Doc parse(std::string_view text) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return nullptr;
  Doc doc(xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlFreeParserCtxt(context);
  return doc;
}

std::string_view nameOf(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

bool inNamespace(const xmlNode* node, std::string_view href) {
  return node->ns != nullptr && node->ns->href != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == href;
}

xmlNode* firstChildElement(xmlNode* node) {
  for (xmlNode* child = node == nullptr ? nullptr : node->children; child != nullptr;
       child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  return nullptr;
}

// The first element named `name` in document order below `node` (itself included).
xmlNode* find(xmlNode* node, std::string_view name) {
  for (xmlNode* at = node; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE) continue;
    if (nameOf(at) == name) return at;
    if (xmlNode* inside = find(at->children, name)) return inside;
  }
  return nullptr;
}

void findAll(xmlNode* node, std::string_view name, std::vector<xmlNode*>& found) {
  for (xmlNode* at = node; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE) continue;
    if (nameOf(at) == name) found.push_back(at);
    findAll(at->children, name, found);
  }
}

std::string content(const xmlNode* node) {
  if (node == nullptr) return {};
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
  xmlFree(value);
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string field(xmlDoc* doc, std::string_view name) {
  return doc == nullptr ? std::string() : content(find(xmlDocGetRootElement(doc), name));
}

std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value =
      node == nullptr ? nullptr : xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

xmlNode* elementWithId(xmlNode* node, const std::string& id) {
  for (xmlNode* at = node; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE) continue;
    if (attribute(at, "Id") == id) return at;
    if (xmlNode* inside = elementWithId(at->children, id)) return inside;
  }
  return nullptr;
}

// A copy of the element as a document of its own.
Doc standalone(xmlNode* node) {
  Doc doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  xmlDocSetRootElement(doc.get(), xmlDocCopyNode(node, doc.get(), 1));
  return doc;
}

// Canonical XML 1.0 (no comments) of the subtree of `top`.
struct Subtree {
  const xmlNode* top;
};
int visible(void* user, xmlNodePtr node, xmlNodePtr parent) {
  const xmlNode* top = static_cast<Subtree*>(user)->top;
  const xmlNode* at = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  for (; at != nullptr; at = at->parent)
    if (at == top) return 1;
  return 0;
}
std::string canonical(xmlDoc* doc, xmlNode* top) {
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  Subtree subtree{top};
  std::string out;
  if (xmlC14NExecute(doc, visible, &subtree, XML_C14N_1_0, nullptr, 0, buffer) >= 0)
    out.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
               xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  return out;
}

std::string base64Decode(std::string_view text) {
  std::string clean;
  for (const char c : text)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
  if (clean.empty() || clean.size() % 4 != 0) return {};
  std::string out(clean.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(clean.data()),
                                     static_cast<int>(clean.size()));
  if (length < 0) return {};
  std::size_t size = static_cast<std::size_t>(length);
  if (clean.ends_with("=="))
    size -= 2;
  else if (clean.ends_with("="))
    size -= 1;
  out.resize(size);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string sha1(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string gunzip(std::string_view data) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  std::string out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string();
}

// Why the enveloped signature of the document's root does not hold; empty when it does.
std::string signatureProblem(xmlDoc* doc) {
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* signature = nullptr;
  for (xmlNode* child = root->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE && nameOf(child) == "Signature" &&
        inNamespace(child, kDsig))
      signature = child;
  if (signature == nullptr) return "sem assinatura";
  xmlNode* signedInfo = find(signature, "SignedInfo");
  xmlNode* reference = find(signature, "Reference");
  const std::string uri = attribute(reference, "URI");
  xmlNode* target = uri.size() > 1 ? elementWithId(root, uri.substr(1)) : nullptr;
  if (signedInfo == nullptr || target == nullptr) return "referência não encontrada";
  if (base64Encode(sha1(canonical(doc, target))) != content(find(signature, "DigestValue")))
    return "digest";

  const std::string der = base64Decode(content(find(signature, "X509Certificate")));
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
  if (!certificate) return "certificado";
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(certificate.get()),
                                                          EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  const std::string signedBytes = canonical(doc, signedInfo);
  const std::string value = base64Decode(content(find(signature, "SignatureValue")));
  const bool valid =
      key && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(value.data()),
                       value.size(), reinterpret_cast<const unsigned char*>(signedBytes.data()),
                       signedBytes.size()) == 1;
  return valid ? std::string() : "valor da assinatura";
}

// Compiled schemas, each compiled once per process and then only read.
xmlSchemaPtr schema(const std::string& file) {
  // Never destroyed: a simulator thread may still validate while static objects are torn down.
  static auto* lock = new std::mutex;
  static auto* compiled = new std::map<std::string, xmlSchemaPtr>;
  const std::lock_guard guard(*lock);
  const auto found = compiled->find(file);
  if (found != compiled->end()) return found->second;
  const std::string path = (testsupport::schemasDir() / file).string();
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.c_str());
  xmlSchemaSetParserStructuredErrors(parser, ignoreError, nullptr);
  xmlSchemaPtr result = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  if (result == nullptr)
    throw std::runtime_error("simulator: schema " + path + " does not compile");
  (*compiled)[file] = result;
  return result;
}

// The schema's messages for the document; empty when it is valid.
std::string schemaErrors(xmlDoc* doc, const std::string& file) {
  std::string errors;
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema(file));
  xmlSchemaSetValidStructuredErrors(context, collectError, &errors);
  const int result = xmlSchemaValidateDoc(context, doc);
  xmlSchemaFreeValidCtxt(context);
  if (result != 0 && errors.empty()) errors = "inválido";
  return errors;
}

std::string element(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ">" + std::string(value) + "</" + std::string(name) + ">";
}

std::string soapFault(std::string_view reason) {
  return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
         R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body><soap:Fault>)"
         R"(<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason>)"
         R"(<soap:Text xml:lang="pt-BR">)" +
         std::string(reason) +
         "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

std::string envelope(std::string_view service, std::string_view answer) {
  return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
         R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
         R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>)"
         R"(<nfeResultMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/)" +
         std::string(service) + "\">" + std::string(answer) +
         "</nfeResultMsg></soap:Body></soap:Envelope>";
}

std::string root(std::string_view name, std::string_view version = "4.00") {
  return "<" + std::string(name) + " xmlns=\"" + std::string(kNFe) + "\" versao=\"" +
         std::string(version) + "\">";
}

// The environment the request names ("2" when it names none).
std::string environment(xmlDoc* request) {
  const std::string value = field(request, "tpAmb");
  return value.empty() ? "2" : value;
}

std::string zeroFilled(long value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace

AuthoritySimulator::AuthoritySimulator(const std::string& clientCaFile, int cUF) : cUF_(cUF) {
  const TestPki& pki = testPki();
  server_ = std::make_unique<SefazSimulator>(pki.serverCertFile, pki.serverKeyFile, clientCaFile);
  addBuiltInServices();
  server_->setHandler([this](const ReceivedRequest& request) { return handle(request); });
}

AuthoritySimulator::~AuthoritySimulator() {
  server_.reset();  // joins the connections, which use the state below
}

std::string AuthoritySimulator::url(std::string_view service) const {
  return server_->url("/ws/" + std::string(service) + ".asmx");
}

std::string AuthoritySimulator::servicesTable(std::string_view section) const {
  const std::lock_guard lock(mutex_);
  std::string table = "[" + std::string(section) + "]\n";
  for (const auto& [name, definition] : services_)
    table += definition.tableKey + "=" + url(name) + "\n";
  return table;
}

void AuthoritySimulator::addService(ServiceDefinition definition) {
  const std::lock_guard lock(mutex_);
  std::string name = definition.name;
  services_[name] = std::move(definition);
}

void AuthoritySimulator::fail(std::string_view service, Fault fault) {
  const std::lock_guard lock(mutex_);
  faults_[std::string(service)].push_back(std::move(fault));
}

void AuthoritySimulator::keepProcessing(int queries) {
  const std::lock_guard lock(mutex_);
  processing_ = queries;
}

std::vector<AuthoritySimulator::Authorization> AuthoritySimulator::authorizations() const {
  const std::lock_guard lock(mutex_);
  return authorizations_;
}

std::optional<AuthoritySimulator::Authorization> AuthoritySimulator::authorization(
    std::string_view key) const {
  const std::lock_guard lock(mutex_);
  for (const Authorization& authorization : authorizations_)
    if (authorization.key == key) return authorization;
  return std::nullopt;
}

std::vector<Exchange> AuthoritySimulator::exchanges(std::string_view service) const {
  const std::lock_guard lock(mutex_);
  std::vector<Exchange> found;
  for (const Exchange& exchange : exchanges_)
    if (service.empty() || exchange.service == service) found.push_back(exchange);
  return found;
}

bool AuthoritySimulator::waitFor(std::string_view service, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const Exchange& exchange : exchanges_)
      if (exchange.service == service) ++seen;
    return seen >= count;
  });
}

std::vector<std::string> AuthoritySimulator::answerSchemaErrors() const {
  const std::lock_guard lock(mutex_);
  return answerErrors_;
}

std::string AuthoritySimulator::timestamp() const {
  constexpr std::time_t kTresHoras = 10800;  // the authority answers in UTC-3
  const std::time_t now = std::time(nullptr) - kTresHoras;
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S-03:00", &parts);
  return text;
}

std::string AuthoritySimulator::nextProtocol() {
  const std::lock_guard lock(mutex_);
  return "1" + zeroFilled(cUF_, 2) + "0" + zeroFilled(++sequence_, 11);
}

std::string AuthoritySimulator::nextReceipt() {
  const std::lock_guard lock(mutex_);
  return zeroFilled(cUF_, 2) + "1" + zeroFilled(++sequence_, 12);
}

std::string AuthoritySimulator::catalogueText(int cStat) {
  static const std::map<int, std::string> texts = {
      {100, "Autorizado o uso da NF-e"},
      {101, "Cancelamento de NF-e homologado"},
      {102, "Inutilização de número homologado"},
      {103, "Lote recebido com sucesso"},
      {104, "Lote processado"},
      {105, "Lote em processamento"},
      {106, "Lote não localizado"},
      {107, "Serviço em Operação"},
      {108, "Serviço Paralisado Momentaneamente (curto prazo)"},
      {135, "Evento registrado e vinculado a NF-e"},
      {204, "Rejeição: Duplicidade de NF-e"},
      {215, "Rejeição: Falha no schema XML"},
      {217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
      {225, "Rejeição: Falha no Schema XML do lote de NFe"},
      {297, "Rejeição: Assinatura difere do calculado"},
      {452, "Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) NF-e"},
      {539, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"},
      {563, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"},
      {656, "Rejeição: Consumo Indevido"},
  };
  const auto found = texts.find(cStat);
  return found == texts.end() ? "Rejeição: " + std::to_string(cStat) : found->second;
}

SimulatedReply AuthoritySimulator::handle(const ReceivedRequest& request) {
  const std::string& path = request.path;
  const std::string prefix = "/ws/";
  const std::string suffix = ".asmx";
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return {404, soapFault("Not found")};
  const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());

  std::unique_lock lock(mutex_);
  const auto service = services_.find(name);
  if (service == services_.end()) return {404, soapFault("Serviço desconhecido")};
  const ServiceDefinition& definition = service->second;
  Fault fault;
  if (auto queued = faults_.find(name); queued != faults_.end() && !queued->second.empty()) {
    fault = std::move(queued->second.front());
    queued->second.pop_front();
  }
  SimulatedReply reply;
  reply.delay = fault.delay;
  if (fault.close) {
    reply.drop = true;
    reply.delay = {};
    return reply;
  }
  if (fault.httpStatus != 0) return {fault.httpStatus, soapFault("Falha simulada"), fault.delay};
  if (fault.soapFault) return {500, soapFault("Falha simulada"), fault.delay};
  if (!fault.body.empty()) return {200, fault.body, fault.delay};

  Exchange exchange;
  exchange.service = name;
  const Doc soap = parse(request.body);
  xmlNode* body = soap ? find(xmlDocGetRootElement(soap.get()), "Body") : nullptr;
  xmlNode* data = firstChildElement(body);
  if (data == nullptr) return {500, soapFault("Requisição SOAP inválida"), fault.delay};
  const std::string dataName(nameOf(data));
  if (dataName.ends_with("Zip")) {
    exchange.payload = content(data);
    exchange.message = gunzip(base64Decode(exchange.payload));
  } else {
    const std::string& text = request.body;
    const auto open = text.find("<" + dataName);
    const auto start = open == std::string::npos ? open : text.find('>', open);
    const auto end = text.rfind("</" + dataName);
    if (start != std::string::npos && end != std::string::npos && end > start)
      exchange.payload = text.substr(start + 1, end - start - 1);
    exchange.message = exchange.payload;
  }

  const Doc message = parse(exchange.message);
  const std::string cStatText = fault.xMotivo.empty() ? catalogueText(fault.cStat) : fault.xMotivo;
  if (fault.cStat != 0) {
    exchange.answer = definition.refuse(message.get(), fault.cStat, cStatText);
  } else if (!message || !schemaErrors(message.get(), definition.requestSchema).empty()) {
    exchange.answer = definition.refuse(message.get(), definition.schemaFailure,
                                        catalogueText(definition.schemaFailure));
  } else {
    exchange.answer = definition.process(message.get());
  }

  const Doc answer = parse(exchange.answer);
  const std::string errors =
      answer ? schemaErrors(answer.get(), definition.answerSchema) : "resposta malformada";
  if (!errors.empty()) answerErrors_.push_back(name + ": " + errors + "\n" + exchange.answer);
  reply.status = 200;
  reply.body = envelope(name, exchange.answer);
  reply.drop = fault.lost;
  exchanges_.push_back(std::move(exchange));
  changed_.notify_all();
  return reply;
}

void AuthoritySimulator::addBuiltInServices() {
  const auto status = [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
    return root("retConsStatServ") + element("tpAmb", environment(request)) +
           element("verAplic", kVerAplic) + element("cStat", std::to_string(cStat)) +
           element("xMotivo", xMotivo) + element("cUF", std::to_string(cUF_)) +
           element("dhRecbto", timestamp()) + element("tMed", "1") + "</retConsStatServ>";
  };
  services_["NFeStatusServico4"] = {
      "NFeStatusServico4",
      "NfeStatusServico_4.00",
      "consStatServ_v4.00.xsd",
      "retConsStatServ_v4.00.xsd",
      215,
      [status](xmlDoc* request) { return status(request, 107, catalogueText(107)); },
      status};

  services_["NFeAutorizacao4"] = {
      "NFeAutorizacao4",
      "NfeAutorizacao_4.00",
      "enviNFe_v4.00.xsd",
      "retEnviNFe_v4.00.xsd",
      225,
      [this](xmlDoc* request) { return processBatch(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        return root("retEnviNFe") + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("cStat", std::to_string(cStat)) +
               element("xMotivo", xMotivo) + element("cUF", std::to_string(cUF_)) +
               element("dhRecbto", timestamp()) + "</retEnviNFe>";
      }};

  services_["NFeRetAutorizacao4"] = {
      "NFeRetAutorizacao4",
      "NfeRetAutorizacao_4.00",
      "consReciNFe_v4.00.xsd",
      "retConsReciNFe_v4.00.xsd",
      215,
      [this](xmlDoc* request) { return processBatchResult(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        std::string receipt = field(request, "nRec");
        if (receipt.size() != 15) receipt = std::string(15, '0');
        return root("retConsReciNFe") + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("nRec", receipt) +
               element("cStat", std::to_string(cStat)) + element("xMotivo", xMotivo) +
               element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp()) +
               "</retConsReciNFe>";
      }};

  services_["NFeConsultaProtocolo4"] = {
      "NFeConsultaProtocolo4",
      "NfeConsultaProtocolo_4.00",
      "consSitNFe_v4.00.xsd",
      "retConsSitNFe_v4.00.xsd",
      215,
      [this](xmlDoc* request) { return processQuery(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        std::string key = field(request, "chNFe");
        if (key.size() != 44) key = std::string(44, '0');
        return root("retConsSitNFe") + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("cStat", std::to_string(cStat)) +
               element("xMotivo", xMotivo) + element("cUF", std::to_string(cUF_)) +
               element("dhRecbto", timestamp()) + element("chNFe", key) + "</retConsSitNFe>";
      }};

  services_["NFeInutilizacao4"] = {
      "NFeInutilizacao4",
      "NfeInutilizacao_4.00",
      "inutNFe_v4.00.xsd",
      "retInutNFe_v4.00.xsd",
      215,
      [this](xmlDoc* request) { return processVoiding(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        return root("retInutNFe") + "<infInut>" + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("cStat", std::to_string(cStat)) +
               element("xMotivo", xMotivo) + element("cUF", std::to_string(cUF_)) +
               element("dhRecbto", timestamp()) + "</infInut></retInutNFe>";
      }};
}

std::string AuthoritySimulator::protocolFor(xmlNode* nfe, const std::string& receipt) {
  const Doc note = standalone(nfe);
  xmlNode* info = find(xmlDocGetRootElement(note.get()), "infNFe");
  const std::string id = attribute(info, "Id");
  const std::string key = id.starts_with("NFe") ? id.substr(3) : id;
  const std::string digest = content(find(xmlDocGetRootElement(note.get()), "DigestValue"));
  xmlNode* issuer = find(info, "emit");
  const std::string number = content(find(issuer, "CNPJ")) + "/" + field(note.get(), "mod") + "/" +
                             field(note.get(), "serie") + "/" + field(note.get(), "nNF");

  int cStat = 100;
  std::string xMotivo = catalogueText(100);
  if (!signatureProblem(note.get()).empty()) {
    cStat = 297;
    xMotivo = catalogueText(297);
  } else if (authorization(key)) {
    cStat = 204;
    xMotivo = catalogueText(204) + " [nRec:" + receipts_[key] + "]";
  } else if (const auto other = numbers_.find(number); other != numbers_.end()) {
    cStat = 539;
    xMotivo = catalogueText(539) + " [chNFe: " + other->second +
              "][nRec:" + receipts_[other->second] + "]";
  }
  const std::string protocolNumber = cStat == 100 ? nextProtocol() : std::string();
  std::string protocol =
      "<protNFe versao=\"4.00\"><infProt" +
      (protocolNumber.empty() ? std::string() : " Id=\"ID" + protocolNumber + "\"") + ">" +
      element("tpAmb", field(note.get(), "tpAmb")) + element("verAplic", kVerAplic) +
      element("chNFe", key) + element("dhRecbto", timestamp()) +
      (protocolNumber.empty() ? std::string() : element("nProt", protocolNumber)) +
      element("digVal", digest) + element("cStat", std::to_string(cStat)) +
      element("xMotivo", xMotivo) + "</infProt></protNFe>";
  if (cStat == 100) {
    authorizations_.push_back({key, protocolNumber, digest, protocol, false});
    numbers_[number] = key;
    receipts_[key] = receipt;
  }
  return protocol;
}

std::string AuthoritySimulator::processBatch(xmlDoc* request) {
  std::vector<xmlNode*> notes;
  findAll(xmlDocGetRootElement(request), "NFe", notes);
  const bool synchronous = field(request, "indSinc") == "1";
  const std::string head =
      root("retEnviNFe") + element("tpAmb", environment(request)) + element("verAplic", kVerAplic);
  const auto tail = [&](int cStat) {
    return element("cStat", std::to_string(cStat)) + element("xMotivo", catalogueText(cStat)) +
           element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp());
  };
  if (!synchronous && notes.size() == 1) return head + tail(452) + "</retEnviNFe>";
  const std::string receipt = nextReceipt();
  std::vector<std::string> protocols;
  protocols.reserve(notes.size());
  for (xmlNode* note : notes)
    protocols.push_back(protocolFor(note, receipt));
  if (synchronous && notes.size() == 1)
    return head + tail(104) + protocols.front() + "</retEnviNFe>";
  // A synchronous answer is for one note: a larger batch gets a receipt.
  batches_[receipt] = protocols;
  return head + tail(103) + "<infRec>" + element("nRec", receipt) + element("tMed", "1") +
         "</infRec></retEnviNFe>";
}

std::string AuthoritySimulator::processBatchResult(xmlDoc* request) {
  const std::string receipt = field(request, "nRec");
  const std::string head = root("retConsReciNFe") + element("tpAmb", environment(request)) +
                           element("verAplic", kVerAplic) + element("nRec", receipt);
  const auto tail = [&](int cStat) {
    return element("cStat", std::to_string(cStat)) + element("xMotivo", catalogueText(cStat)) +
           element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp());
  };
  const auto batch = batches_.find(receipt);
  if (batch == batches_.end()) return head + tail(106) + "</retConsReciNFe>";
  if (processing_ != 0) {
    if (processing_ > 0) --processing_;
    return head + tail(105) + "</retConsReciNFe>";
  }
  std::string answer = head + tail(104);
  for (const std::string& protocol : batch->second)
    answer += protocol;
  return answer + "</retConsReciNFe>";
}

std::string AuthoritySimulator::processQuery(xmlDoc* request) {
  const std::string key = field(request, "chNFe");
  const std::string head = root("retConsSitNFe") + element("tpAmb", environment(request)) +
                           element("verAplic", kVerAplic);
  const auto found = authorization(key);
  const int cStat = !found ? 217 : found->cancelled ? 101 : 100;
  std::string answer = head + element("cStat", std::to_string(cStat)) +
                       element("xMotivo", catalogueText(cStat)) +
                       element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp()) +
                       element("chNFe", key);
  if (found) {
    answer += found->protocol;
    for (const std::string& event : events_[key])
      answer += event;
  }
  return answer + "</retConsSitNFe>";
}

std::string AuthoritySimulator::processVoiding(xmlDoc* request) {
  const std::string head = root("retInutNFe") + "<infInut>" +
                           element("tpAmb", environment(request)) + element("verAplic", kVerAplic);
  const auto refusal = [&](int cStat) {
    return head + element("cStat", std::to_string(cStat)) +
           element("xMotivo", catalogueText(cStat)) + element("cUF", std::to_string(cUF_)) +
           element("dhRecbto", timestamp()) + "</infInut></retInutNFe>";
  };
  if (!signatureProblem(request).empty()) return refusal(297);
  const std::string range = field(request, "CNPJ") + "/" + field(request, "mod") + "/" +
                            field(request, "serie") + "/" + field(request, "ano") + "/" +
                            field(request, "nNFIni") + "-" + field(request, "nNFFin");
  if (!voidings_.insert(range).second) return refusal(563);
  const std::string protocolNumber = nextProtocol();
  return root("retInutNFe") + "<infInut Id=\"ID" + protocolNumber + "\">" +
         element("tpAmb", environment(request)) + element("verAplic", kVerAplic) +
         element("cStat", "102") + element("xMotivo", catalogueText(102)) +
         element("cUF", std::to_string(cUF_)) + element("ano", field(request, "ano")) +
         element("CNPJ", field(request, "CNPJ")) + element("mod", field(request, "mod")) +
         element("serie", field(request, "serie")) + element("nNFIni", field(request, "nNFIni")) +
         element("nNFFin", field(request, "nNFFin")) + element("dhRecbto", timestamp()) +
         element("nProt", protocolNumber) + "</infInut></retInutNFe>";
}

std::string AuthoritySimulator::registerEvent(std::string_view key, std::string_view tpEvento,
                                              std::string_view description,
                                              std::string_view evento) {
  const std::lock_guard lock(mutex_);
  auto authorized = std::find_if(authorizations_.begin(), authorizations_.end(),
                                 [&](const Authorization& a) { return a.key == key; });
  if (authorized == authorizations_.end())
    throw std::logic_error("simulator: no authorised note " + std::string(key));
  std::vector<std::string>& events = events_[std::string(key)];
  const std::string sequence = std::to_string(events.size() + 1);
  const std::string id = "ID" + std::string(tpEvento) + std::string(key) +
                         zeroFilled(static_cast<long>(events.size() + 1), 2);
  std::string protocolNumber = nextProtocol();
  const std::string when = timestamp();
  const std::string placeholder = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::string cnpj = std::string(key.substr(6, 14));
  const std::string made =
      R"(<evento versao="1.00">)" + std::string("<infEvento Id=\"") + id + "\">" +
      element("cOrgao", std::to_string(cUF_)) + element("tpAmb", "2") + element("CNPJ", cnpj) +
      element("chNFe", key) + element("dhEvento", when) + element("tpEvento", tpEvento) +
      element("nSeqEvento", sequence) + element("verEvento", "1.00") +
      R"(<detEvento versao="1.00">)" + element("descEvento", description) +
      element("nProt", authorized->nProt) + element("xJust", "Evento registrado pelo simulador") +
      "</detEvento></infEvento>" +
      R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>)"
      R"(<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>)"
      R"(<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>)"
      R"(<Reference URI="#)" +
      id +
      R"("><Transforms><Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>)"
      R"(<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>)"
      R"(<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>)" +
      element("DigestValue", placeholder) + "</Reference></SignedInfo>" +
      element("SignatureValue", placeholder) + "<KeyInfo><X509Data>" +
      element("X509Certificate", placeholder) + "</X509Data></KeyInfo></Signature></evento>";
  std::string event = R"(<procEventoNFe versao="1.00">)" +
                      (evento.empty() ? made : std::string(evento)) +
                      R"(<retEvento versao="1.00"><infEvento Id="ID)" + protocolNumber + "\">" +
                      element("tpAmb", "2") + element("verAplic", kVerAplic) +
                      element("cOrgao", std::to_string(cUF_)) + element("cStat", "135") +
                      element("xMotivo", catalogueText(135)) + element("chNFe", key) +
                      element("tpEvento", tpEvento) + element("xEvento", description) +
                      element("nSeqEvento", sequence) + element("dhRegEvento", when) +
                      element("nProt", protocolNumber) + "</infEvento></retEvento></procEventoNFe>";
  events.push_back(std::move(event));
  if (tpEvento == "110111" || tpEvento == "110112") authorized->cancelled = true;
  return protocolNumber;
}

}  // namespace fiscal::testing
