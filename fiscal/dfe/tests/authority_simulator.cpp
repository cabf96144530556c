/*
 * Plays the tax authority for the tests, answering SOAP requests from state held in memory. Each
 * request goes through handle, which finds the service by its path, takes the next queued fault,
 * unwraps the message, checks it against the service's schema and passes it to the service's
 * process or refuse function. Batches fill the authorisations, used numbers and receipts that
 * later batches, result queries, key queries and voidings are judged by. One mutex guards this
 * state; handle holds it for the whole exchange while the functions it calls lock it again, so it
 * must be lockable repeatedly by the same thread.
 */
#include "fiscal/dfe/tests/authority_simulator.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "fiscal/dfe/tests/simulator_xml.h"

namespace fiscal::testing {

using namespace sim;

AuthoritySimulator::AuthoritySimulator(const std::string& clientCaFile, int cUF)
    : AuthoritySimulator(testPki().serverCertFile, testPki().serverKeyFile, clientCaFile, cUF) {}

// The services are registered without the lock, which holds because the handler is installed last:
// handle cannot run before the table is filled.
AuthoritySimulator::AuthoritySimulator(const std::string& serverCertFile,
                                       const std::string& serverKeyFile,
                                       const std::string& clientCaFile, int cUF)
    : cUF_(cUF) {
  server_ = std::make_unique<SefazSimulator>(serverCertFile, serverKeyFile, clientCaFile);
  addBuiltInServices();
  addEventServices();
  addOtherServices();
  server_->setHandler([this](const ReceivedRequest& request) { return handle(request); });
}

AuthoritySimulator::~AuthoritySimulator() {
  server_.reset();  // joins the connections, which use the state below
}

// The path must keep the form that handle takes apart: "/ws/", the service name, ".asmx".
std::string AuthoritySimulator::url(std::string_view service) const {
  return server_->url("/ws/" + std::string(service) + ".asmx");
}

std::string AuthoritySimulator::servicesTable(std::string_view section,
                                              std::string_view area) const {
  const std::lock_guard lock(mutex_);
  std::map<std::string, std::string> keys;  // table key -> service
  // The first pass takes the services common to all areas; when two share a table key, the first
  // one met keeps it.
  for (const auto& [name, definition] : services_)
    if (definition.area.empty() && !keys.contains(definition.tableKey))
      keys[definition.tableKey] = name;
  // The second pass overwrites, so a service of the requested area replaces the common one under
  // the same key, and keys the area does not define keep the common address. With an empty area
  // the services of particular areas are left out.
  if (!area.empty())
    for (const auto& [name, definition] : services_)
      if (definition.area == area) keys[definition.tableKey] = name;
  std::string table = "[" + std::string(section) + "]\n";
  for (const auto& [key, name] : keys)
    table += key + "=" + url(name) + "\n";
  return table;
}

void AuthoritySimulator::addService(ServiceDefinition definition) {
  const std::lock_guard lock(mutex_);
  // The name is copied first because the definition is moved in the next statement. A service
  // already registered under that name is replaced.
  std::string name = definition.name;
  services_[name] = std::move(definition);
}

// Faults queue per service and are used in the order given, one per request. Two faults followed
// by three requests leave the third request answered normally.
void AuthoritySimulator::fail(std::string_view service, Fault fault) {
  const std::lock_guard lock(mutex_);
  faults_[std::string(service)].push_back(std::move(fault));
}

// Sets how many result queries are answered 105 before the protocols are given. The counter is
// shared by all receipts; zero ends the waiting at once, and a negative value is never counted
// down, so the batches stay in processing until this is called again.
void AuthoritySimulator::keepProcessing(int queries) {
  const std::lock_guard lock(mutex_);
  processing_ = queries;
}

std::vector<AuthoritySimulator::Authorization> AuthoritySimulator::authorizations() const {
  const std::lock_guard lock(mutex_);
  return authorizations_;
}

// Returns a copy, so the result stays valid after the lock is released. The batch and query
// functions call this while handle already holds the mutex.
std::optional<AuthoritySimulator::Authorization> AuthoritySimulator::authorization(
    std::string_view key) const {
  const std::lock_guard lock(mutex_);
  for (const Authorization& authorization : authorizations_)
    if (authorization.key == key) return authorization;
  return std::nullopt;
}

// An empty service name selects the exchanges of all services. Requests ended by a closed
// connection, an HTTP error, a SOAP fault or a fixed body are not recorded, but those whose answer
// was lost are.
std::vector<Exchange> AuthoritySimulator::exchanges(std::string_view service) const {
  const std::lock_guard lock(mutex_);
  std::vector<Exchange> found;
  for (const Exchange& exchange : exchanges_)
    if (service.empty() || exchange.service == service) found.push_back(exchange);
  return found;
}

// The count is the total since the simulator was created, not since this call: to wait for one
// more exchange, pass the number already seen plus one. The wait releases the mutex, which lets
// handle record the exchange and wake it. False means the time ran out first.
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
  // Shifting the clock and then formatting it as UTC makes the result independent of the time zone
  // of the machine: 15:00 UTC becomes 12:00:00-03:00.
  const std::time_t now = std::time(nullptr) - kTresHoras;
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S-03:00", &parts);
  return text;
}

// The next number handed out is last + 1. The callback receives each number as it is taken and
// runs with the mutex held, so it should be short and must not wait for another request to be
// answered.
void AuthoritySimulator::continueNumbering(long last, std::function<void(long)> taken) {
  const std::lock_guard lock(mutex_);
  sequence_ = last;
  numberTaken_ = std::move(taken);
}

long AuthoritySimulator::takeNumber() {
  const std::lock_guard lock(mutex_);
  // The counter advances before the callback runs. If the callback throws, the number is skipped
  // and not handed out a second time, and handle answers that request with a 500.
  ++sequence_;
  if (numberTaken_) numberTaken_(sequence_);
  return sequence_;
}

// Gives 15 digits: 1 + 2 + 1 + 11. With cUF 35 and number 7 the result is 135000000000007.
std::string AuthoritySimulator::nextProtocol() {
  return "1" + zeroFilled(cUF_, 2) + "0" + zeroFilled(takeNumber(), 11);
}

// Also 15 digits, 2 + 1 + 12, the length that the refusal of a result query checks for. Receipts
// and protocols draw on the same counter, so a one-note batch that is authorised uses two numbers.
std::string AuthoritySimulator::nextReceipt() {
  return zeroFilled(cUF_, 2) + "1" + zeroFilled(takeNumber(), 12);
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
      {111, "Consulta cadastro com uma ocorrência"},
      {112, "Consulta cadastro com mais de uma ocorrência"},
      {128, "Lote de Evento Processado"},
      {135, "Evento registrado e vinculado a NF-e"},
      {136, "Evento registrado, mas não vinculado a NF-e"},
      {137, "Nenhum documento localizado para o Destinatário"},
      {138, "Documento localizado para o Destinatário"},
      {155, "Cancelamento homologado fora de prazo"},
      {204, "Rejeição: Duplicidade de NF-e"},
      {215, "Rejeição: Falha no schema XML"},
      {217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
      {224, "Rejeição: A faixa inicial é maior que a faixa final"},
      {225, "Rejeição: Falha no Schema XML do lote de NFe"},
      {241, "Rejeição: Um número da faixa já foi utilizado"},
      {256, "Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ"},
      {259, "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF"},
      {297, "Rejeição: Assinatura difere do calculado"},
      {452, "Rejeição: Solicitada resposta assíncrona para Lote com somente 1 (uma) NF-e"},
      {501, "Rejeição: Pedido de Cancelamento intempestivo (NF-e autorizada a mais de 7 dias)"},
      {539, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"},
      {563, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"},
      {573, "Rejeição: Duplicidade de Evento"},
      {580, "Rejeição: O evento exige uma NF-e autorizada"},
      {594, "Rejeição: O número de sequencia do evento informado é maior que o permitido"},
      {656, "Rejeição: Consumo Indevido"},
  };
  const auto found = texts.find(cStat);
  // A code without a text still gets a reason, such as "Rejeição: 999" for 999, so xMotivo is not
  // left empty.
  return found == texts.end() ? "Rejeição: " + std::to_string(cStat) : found->second;
}

SimulatedReply AuthoritySimulator::handle(const ReceivedRequest& request) {
  const std::string& path = request.path;
  const std::string prefix = "/ws/";
  const std::string suffix = ".asmx";
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return {404, soapFault("Not found")};
  // "/ws/NFeAutorizacao4.asmx" gives NFeAutorizacao4, the key of both services_ and faults_.
  const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());

  // Held until the reply is ready, so exchanges are processed one at a time and the reference to
  // the definition taken below stays valid.
  std::unique_lock lock(mutex_);
  const auto service = services_.find(name);
  if (service == services_.end()) return {404, soapFault("Serviço desconhecido")};
  const ServiceDefinition& definition = service->second;
  Fault fault;
  // The fault is used up here whatever becomes of the request afterwards. Without one, the default
  // Fault leaves the exchange to run normally.
  if (auto queued = faults_.find(name); queued != faults_.end() && !queued->second.empty()) {
    fault = std::move(queued->second.front());
    queued->second.pop_front();
  }
  SimulatedReply reply;
  reply.delay = fault.delay;
  // The faults from here to the fixed body return before the message is read: no note is
  // authorised, no range is voided and no exchange is recorded. Closing the connection takes
  // precedence over the others and ignores the delay.
  if (fault.close) {
    reply.drop = true;
    reply.delay = {};
    return reply;
  }
  if (fault.httpStatus != 0) return {fault.httpStatus, soapFault("Falha simulada"), fault.delay};
  if (fault.soapFault) return {500, soapFault("Falha simulada"), fault.delay};
  // A fixed body goes out exactly as given, without an envelope and without the schema check made
  // on other answers.
  if (!fault.body.empty()) return {200, fault.body, fault.delay};

  Exchange exchange;
  exchange.service = name;
  const Doc soap = parse(request.body);
  xmlNode* body = soap ? find(xmlDocGetRootElement(soap.get()), "Body") : nullptr;
  xmlNode* data = firstChildElement(body);
  if (data == nullptr) return {500, soapFault("Requisição SOAP inválida"), fault.delay};
  const std::string dataName(nameOf(data));
  // A data element whose name ends in "Zip" carries the message as base64 of gzip. The payload
  // keeps the text as it was sent and the message holds the expanded XML.
  if (dataName.ends_with("Zip")) {
    exchange.payload = content(data);
    exchange.message = gunzip(base64Decode(exchange.payload));
  } else {
    // The payload is cut out of the request text instead of being written again from the parsed
    // tree, so the recorded bytes are exactly those the client sent, down to spaces and attribute
    // order.
    const std::string& text = request.body;
    const auto open = text.find("<" + dataName);
    const auto start = open == std::string::npos ? open : text.find('>', open);
    const auto end = text.rfind("</" + dataName);
    if (start != std::string::npos && end != std::string::npos && end > start)
      exchange.payload = text.substr(start + 1, end - start - 1);
    exchange.message = exchange.payload;
  }

  Doc message = parse(exchange.message);
  // A state that wants the message inside an nfeDadosMsg element of its own.
  if (xmlNode* top = message ? xmlDocGetRootElement(message.get()) : nullptr;
      top != nullptr && nameOf(top) == "nfeDadosMsg" && firstChildElement(top) != nullptr)
    message = standalone(firstChildElement(top));
  // A text given with the fault takes precedence over the catalogue's.
  const std::string cStatText = fault.xMotivo.empty() ? catalogueText(fault.cStat) : fault.xMotivo;
  try {
    // The order matters. A fault with a cStat refuses even a message that would fail the schema,
    // while a fault with its own answer function only gets messages that passed it. Because a
    // message that did not parse is also refused, refuse functions must accept a null document;
    // process and answer functions always get a parsed one.
    if (fault.cStat != 0) {
      exchange.answer = definition.refuse(message.get(), fault.cStat, cStatText);
    } else if (!message || (!definition.requestSchema.empty() &&
                            !schemaErrors(message.get(), definition.requestSchema).empty())) {
      exchange.answer = definition.refuse(message.get(), definition.schemaFailure,
                                          catalogueText(definition.schemaFailure));
    } else if (fault.answer) {
      exchange.answer = fault.answer(message.get());
    } else {
      exchange.answer = definition.process(message.get());
    }
  } catch (const std::exception&) {
    // A number that could not be kept, for one: the authority fails, the connection goes on.
    return {500, soapFault("Falha interna do simulador"), fault.delay};
  }

  // The simulator checks its own answer too, whether it came from process, refuse or a fault. An
  // answer that breaks its schema is still sent; the error is kept for answerSchemaErrors, where a
  // test can assert that there are none.
  const Doc answer = parse(exchange.answer);
  std::string errors = answer ? std::string() : "resposta malformada";
  if (answer && !definition.answerSchema.empty())
    errors = schemaErrors(answer.get(), definition.answerSchema);
  if (!errors.empty()) answerErrors_.push_back(name + ": " + errors + "\n" + exchange.answer);
  reply.status = 200;
  reply.body = envelope(name, exchange.answer);
  // A lost answer is dropped only after the request has been fully processed: the note is
  // authorised and the exchange recorded, yet the client cannot know it. A closed connection, by
  // contrast, leaves the state untouched.
  reply.drop = fault.lost;
  reply.padding = fault.padding;
  reply.pause = fault.pause;
  // Comes last because the exchange is moved away, after its answer has been checked and put in
  // the envelope. Recording it before the notification is what lets waitFor see the new count.
  exchanges_.push_back(std::move(exchange));
  changed_.notify_all();
  return reply;
}

void AuthoritySimulator::addBuiltInServices() {
  // Serves both as the refusal and, with 107, as the normal answer, since the two differ only in
  // code and text.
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
      status,
      {}};

  // The batch service reports a schema failure as 225, the code for the batch, where the other
  // services registered here use 215.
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
      },
      {}};

  services_["NFeRetAutorizacao4"] = {
      "NFeRetAutorizacao4",
      "NfeRetAutorizacao_4.00",
      "consReciNFe_v4.00.xsd",
      "retConsReciNFe_v4.00.xsd",
      215,
      [this](xmlDoc* request) { return processBatchResult(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        std::string receipt = field(request, "nRec");
        // The request may have been refused precisely because its receipt is missing or malformed,
        // so a filler of the right length keeps the answer in shape.
        if (receipt.size() != 15) receipt = std::string(15, '0');
        return root("retConsReciNFe") + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("nRec", receipt) +
               element("cStat", std::to_string(cStat)) + element("xMotivo", xMotivo) +
               element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp()) +
               "</retConsReciNFe>";
      },
      {}};

  services_["NFeConsultaProtocolo4"] = {
      "NFeConsultaProtocolo4",
      "NfeConsultaProtocolo_4.00",
      "consSitNFe_v4.00.xsd",
      "retConsSitNFe_v4.00.xsd",
      215,
      [this](xmlDoc* request) { return processQuery(request); },
      [this](xmlDoc* request, int cStat, const std::string& xMotivo) {
        std::string key = field(request, "chNFe");
        // As with the receipt above, a key that is not 44 characters long is not echoed back.
        if (key.size() != 44) key = std::string(44, '0');
        return root("retConsSitNFe") + element("tpAmb", environment(request)) +
               element("verAplic", kVerAplic) + element("cStat", std::to_string(cStat)) +
               element("xMotivo", xMotivo) + element("cUF", std::to_string(cUF_)) +
               element("dhRecbto", timestamp()) + element("chNFe", key) + "</retConsSitNFe>";
      },
      {}};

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
      },
      {}};
}

std::string AuthoritySimulator::protocolFor(xmlNode* nfe, const std::string& receipt) {
  // The note gets a document of its own so that the searches below find this note's fields and not
  // those of the first note in the batch.
  const Doc note = standalone(nfe);
  xmlNode* info = find(xmlDocGetRootElement(note.get()), "infNFe");
  const std::string id = attribute(info, "Id");
  // The Id is "NFe" followed by the access key; only the key is used to index the state.
  const std::string key = id.starts_with("NFe") ? id.substr(3) : id;
  const std::string digest = content(find(xmlDocGetRootElement(note.get()), "DigestValue"));
  xmlNode* issuer = find(info, "emit");
  // Identifies the number apart from the key, as issuer/model/series/number, for instance ending
  // in "/55/1/120". Two notes for the same number with different keys therefore collide here. The
  // CNPJ is looked up inside emit because other parties in the note may have one too.
  const std::string number = content(find(issuer, "CNPJ")) + "/" + field(note.get(), "mod") + "/" +
                             field(note.get(), "serie") + "/" + field(note.get(), "nNF");

  int cStat = 100;
  std::string xMotivo = catalogueText(100);
  // The key must be compared before the number. An authorised note has its number in numbers_ as
  // well, so sending it again would otherwise be answered 539, as a clash with itself, instead of
  // 204.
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
  // Only an authorisation uses up a protocol number. It is taken before the note is recorded, so
  // if keeping the number fails, the note is not left authorised.
  const std::string protocolNumber = cStat == 100 ? nextProtocol() : std::string();
  std::string protocol =
      protocolElement(key, field(note.get(), "tpAmb"), digest, cStat, xMotivo, protocolNumber);
  // A refused note leaves no trace, so its number stays free and the corrected note can be sent
  // again.
  if (cStat == 100) {
    authorizations_.push_back({key, protocolNumber, digest, protocol, false});
    numbers_[number] = key;
    receipts_[key] = receipt;
  }
  return protocol;
}

// Without a protocol number both the Id attribute and nProt are left out, as in the protocols of
// refused notes.
std::string AuthoritySimulator::protocolElement(const std::string& key, const std::string& tpAmb,
                                                const std::string& digest, int cStat,
                                                const std::string& xMotivo,
                                                const std::string& protocolNumber) const {
  return "<protNFe versao=\"4.00\"><infProt" +
         (protocolNumber.empty() ? std::string() : " Id=\"ID" + protocolNumber + "\"") + ">" +
         element("tpAmb", tpAmb) + element("verAplic", kVerAplic) + element("chNFe", key) +
         element("dhRecbto", timestamp()) +
         (protocolNumber.empty() ? std::string() : element("nProt", protocolNumber)) +
         element("digVal", digest) + element("cStat", std::to_string(cStat)) +
         element("xMotivo", xMotivo) + "</infProt></protNFe>";
}

Fault AuthoritySimulator::answerAbout(const std::string& key) {
  // Checked when the test prepares the fault: thrown later, inside handle, the error would only
  // show up as a 500. The answer function can rely on it because authorisations are marked
  // cancelled here but not removed.
  if (!authorization(key)) throw std::logic_error("simulator: no authorised note " + key);
  Fault fault;
  fault.answer = [this, key](xmlDoc* request) {
    // The answer concerns the captured key, whatever key or note the request names. A status query
    // gets the query layout and anything else gets that of a batch answer, so the fault is meant
    // for those two services.
    if (nameOf(xmlDocGetRootElement(request)) == "consSitNFe") return queryAnswer(request, key);
    return root("retEnviNFe") + element("tpAmb", environment(request)) +
           element("verAplic", kVerAplic) + element("cStat", "104") +
           element("xMotivo", catalogueText(104)) + element("cUF", std::to_string(cUF_)) +
           element("dhRecbto", timestamp()) + authorization(key)->protocol + "</retEnviNFe>";
  };
  return fault;
}

// Claims that every note in the batch is a duplicate without consulting or changing the state. If
// the note was never authorised, a query by its key then answers 217.
Fault AuthoritySimulator::duplicateAnswer() {
  Fault fault;
  fault.answer = [this](xmlDoc* request) {
    std::vector<xmlNode*> notes;
    findAll(xmlDocGetRootElement(request), "NFe", notes);
    std::string protocols;
    for (xmlNode* nfe : notes) {
      const Doc note = standalone(nfe);
      const std::string id = attribute(find(xmlDocGetRootElement(note.get()), "infNFe"), "Id");
      protocols +=
          protocolElement(id.starts_with("NFe") ? id.substr(3) : id, field(note.get(), "tpAmb"),
                          content(find(xmlDocGetRootElement(note.get()), "DigestValue")), 204,
                          catalogueText(204) + " [nRec:" + zeroFilled(0, 15) + "]", {});
    }
    return root("retEnviNFe") + element("tpAmb", environment(request)) +
           element("verAplic", kVerAplic) + element("cStat", "104") +
           element("xMotivo", catalogueText(104)) + element("cUF", std::to_string(cUF_)) +
           element("dhRecbto", timestamp()) + protocols + "</retEnviNFe>";
  };
  return fault;
}

std::string AuthoritySimulator::processBatch(xmlDoc* request) {
  std::vector<xmlNode*> notes;
  findAll(xmlDocGetRootElement(request), "NFe", notes);
  // Any value other than 1, or none, counts as asynchronous.
  const bool synchronous = field(request, "indSinc") == "1";
  const std::string head =
      root("retEnviNFe") + element("tpAmb", environment(request)) + element("verAplic", kVerAplic);
  const auto tail = [&](int cStat) {
    return element("cStat", std::to_string(cStat)) + element("xMotivo", catalogueText(cStat)) +
           element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp());
  };
  // Refused before a receipt is taken or a note is judged, so the same note can be sent again
  // synchronously.
  if (!synchronous && notes.size() == 1) return head + tail(452) + "</retEnviNFe>";
  // A synchronous batch takes a receipt as well: it does not appear in the answer, but it is
  // remembered with the note and quoted if the note is later refused with 204 or 539.
  const std::string receipt = nextReceipt();
  std::vector<std::string> protocols;
  protocols.reserve(notes.size());
  // Notes are judged in order and at once, each seeing the effect of those before it: of two notes
  // with the same number and different keys, the first gets 100 and the second 539. In an
  // asynchronous batch a query by key can therefore find a note authorised while its receipt still
  // answers 105.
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
  // An unknown receipt is answered 106 before the processing counter is looked at, so it does not
  // use up one of the waits.
  const auto batch = batches_.find(receipt);
  if (batch == batches_.end()) return head + tail(106) + "</retConsReciNFe>";
  // After keepProcessing(2), the first two queries get 105 and the third gets the protocols. The
  // batch is kept, so asking again returns the same protocols.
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
  return queryAnswer(request, field(request, "chNFe"));
}

// The key is passed separately from the request because answerAbout may answer about a note other
// than the one asked for.
std::string AuthoritySimulator::queryAnswer(xmlDoc* request, const std::string& key) {
  const std::string head = root("retConsSitNFe") + element("tpAmb", environment(request)) +
                           element("verAplic", kVerAplic);
  const auto found = authorization(key);
  // An unknown key gives 217, a cancelled note 101 and any other authorised note 100.
  const int cStat = !found ? 217 : found->cancelled ? 101 : 100;
  std::string answer = head + element("cStat", std::to_string(cStat)) +
                       element("xMotivo", catalogueText(cStat)) +
                       element("cUF", std::to_string(cUF_)) + element("dhRecbto", timestamp()) +
                       element("chNFe", key);
  if (found) {
    // The protocol is still the one of the authorisation, with its 100, even when the note is
    // cancelled; the cancellation shows in the cStat above and in the events that follow, oldest
    // first.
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
  // Must precede the overlap test below: an exact repetition also overlaps itself and would get
  // 256 instead of 563. The year is part of this comparison, but not of the overlap test.
  if (voidings_.contains(range)) return refusal(563);
  // As the authority: the numbers must come in order, none of them may carry a note it authorised
  // (cancelled or not), nor lie in a range voided before.
  const auto number = [&](const char* name) {
    const std::string text = field(request, name);
    // At most nine digits are converted, which fits in a long on every platform; a missing or
    // longer text counts as 0.
    return text.empty() || text.size() > 9 ? 0L : std::stol(text);
  };
  const long first = number("nNFIni");
  const long last = number("nNFFin");
  if (first > last) return refusal(224);
  const std::string series =
      field(request, "CNPJ") + "/" + field(request, "mod") + "/" + field(request, "serie");
  for (const auto& [used, key] : numbers_) {
    // The slash keeps series 1 from matching the numbers of series 10. What remains after it is
    // the note number: with 120 in use, voiding 100 to 150 is refused with 241.
    if (!used.starts_with(series + "/")) continue;
    const long n = std::stol(used.substr(series.size() + 1));
    if (n >= first && n <= last) return refusal(241);
  }
  for (const VoidedRange& voided : voidedRanges_) {
    // Two ranges overlap when each starts no later than the other ends: 10 to 20 and 20 to 30
    // share the 20, while 10 to 20 and 21 to 30 do not.
    if (voided.series == series && voided.first <= last && first <= voided.last)
      return refusal(256);
  }
  // Only an accepted range is stored, so a refused request can be corrected and made again.
  voidings_.insert(range);
  voidedRanges_.push_back({series, first, last});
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

// Lets a test add an event to an authorised note without a request, as though someone else had
// registered it; later queries of the key return it. An event passed in is embedded as it is and
// must agree with the type and description given, which still fill the registration part.
// Otherwise one is built here, with a signature block that is not computed.
std::string AuthoritySimulator::registerEvent(std::string_view key, std::string_view tpEvento,
                                              std::string_view description,
                                              std::string_view evento) {
  const std::lock_guard lock(mutex_);
  auto authorized = std::find_if(authorizations_.begin(), authorizations_.end(),
                                 [&](const Authorization& a) { return a.key == key; });
  if (authorized == authorizations_.end())
    throw std::logic_error("simulator: no authorised note " + std::string(key));
  std::vector<std::string>& events = events_[std::string(key)];
  // The sequence counts all events of the note whatever their type, so a second event of another
  // type gets 2. The same number, with two digits, ends the event's Id.
  const std::string sequence = std::to_string(events.size() + 1);
  const std::string id = "ID" + std::string(tpEvento) + std::string(key) +
                         zeroFilled(static_cast<long>(events.size() + 1), 2);
  std::string protocolNumber = nextProtocol();
  const std::string when = timestamp();
  const std::string placeholder = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  // In the 44-digit key the issuer's CNPJ follows the two digits of the state and the four of year
  // and month.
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
  // Two protocol numbers are involved: the event itself quotes that of the note's authorisation,
  // while the registration carries the one just taken.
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
  eventLog_.push_back({std::string(key),
                       std::string(tpEvento),
                       std::stoi(sequence),
                       std::to_string(cUF_),
                       135,
                       protocolNumber,
                       {}});
  // These two types cancel the note, so later queries answer 101; other events leave it at 100.
  // The note remains among the authorised ones, so sending it again still gets 204 and its number
  // cannot be voided.
  if (tpEvento == "110111" || tpEvento == "110112") authorized->cancelled = true;
  return protocolNumber;
}

}  // namespace fiscal::testing
