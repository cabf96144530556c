#pragma once
// A stateful stand-in for the NF-e authority of one state, served by a SefazSimulator on
// 127.0.0.1 (one per test). It reads every request with libxml2 alone (never with the code under
// test), validates the request message against the official schema (215, or 225 for a batch),
// verifies the enveloped signatures of notes and voidings (297), keeps the keys and numbers it
// authorised (204 for a key sent again, 539 for a number sent again under another key), refuses
// an asynchronous one-note batch (452), and answers with messages that it checks against the
// return schemas. Each service can be given scripted faults for its next requests.
//
// Services: NFeStatusServico4, NFeAutorizacao4 (synchronous, asynchronous, zipped),
// NFeRetAutorizacao4, NFeConsultaProtocolo4, NFeInutilizacao4, the event reception of the state
// (NFeRecepcaoEvento4), of the national environment (AN_NFeRecepcaoEvento4) and of the SVC-AN
// contingency authority (SVCAN_NFeRecepcaoEvento4), the register query NfeConsultaCadastro4, the
// NFC-e security-code service CscNFCe and the national distribution NFeDistribuicaoDFe. More are
// added with addService: a name (path "/ws/<name>.asmx", SOAP namespace ".../wsdl/<name>"), its
// key in the services table and its area, the request and answer schemas, and two functions
// that turn a request message into an answer message or a bare status into one.
//
// Events: each event's signature is verified (297), and each event is answered by its own status
// (135, 136 for an event of a key the authority does not hold, 573 for a key, type and sequence
// registered before, 580 for a cancellation or correction of a note not authorised or already
// cancelled, 594 for a correction letter that skips a sequence), unless answerEvents scripted
// it. Registered events of an authorised key come back in later protocol queries; a registered
// cancellation cancels the key.

#include <libxml/tree.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/dfe/tests/sefaz_simulator.h"

namespace fiscal::testing {

// What the simulator does with the next request of one service instead of answering normally.
struct Fault {
  std::chrono::milliseconds delay{0};  // answer (or drop) this much later, after processing
  int httpStatus = 0;      // answer this HTTP status with a SOAP fault, processing nothing
  bool close = false;      // close the connection at once, processing nothing
  bool lost = false;       // process the request, then close without answering
  std::string body;        // answer this body with status 200, processing nothing
  bool soapFault = false;  // answer a SOAP fault with status 500, processing nothing
  int cStat = 0;           // answer this status code, processing nothing
  std::string xMotivo;     // its text; the catalogue's when empty
  // Answer the message this makes of the request (one that passed its schema), processing
  // nothing (see AuthoritySimulator::answerAbout and duplicateAnswer).
  std::function<std::string(xmlDoc* request)> answer;
  std::size_t padding = 0;  // blanks sent after the answer's envelope (counted in its length)
  std::chrono::milliseconds pause{0};  // between the blocks of 64 KiB of the padding

  static Fault late(std::chrono::milliseconds delay) {
    Fault fault;
    fault.delay = delay;
    return fault;
  }
  static Fault http(int status) {
    Fault fault;
    fault.httpStatus = status;
    return fault;
  }
  static Fault closed() {
    Fault fault;
    fault.close = true;
    return fault;
  }
  static Fault lostAnswer() {
    Fault fault;
    fault.lost = true;
    return fault;
  }
  static Fault malformed(std::string body) {
    Fault fault;
    fault.body = std::move(body);
    return fault;
  }
  static Fault soap() {
    Fault fault;
    fault.soapFault = true;
    return fault;
  }
  static Fault status(int cStat, std::string xMotivo = {}) {
    Fault fault;
    fault.cStat = cStat;
    fault.xMotivo = std::move(xMotivo);
    return fault;
  }
  // An answer of `bytes` more than its message (blanks after the envelope), sent in blocks of
  // 64 KiB with `pause` between them.
  static Fault huge(std::size_t bytes, std::chrono::milliseconds pause = {}) {
    Fault fault;
    fault.padding = bytes;
    fault.pause = pause;
    return fault;
  }
};

// One request of a service as the simulator took it.
struct Exchange {
  std::string service;  // "NFeAutorizacao4"
  std::string payload;  // the body element's content as sent (Base64 for a zipped batch)
  std::string message;  // the request message (unzipped)
  std::string answer;   // the answer message made for it (also when a fault kept it from going)
};

struct ServiceDefinition {
  std::string name;           // "NFeStatusServico4"
  std::string tableKey;       // "NfeStatusServico_4.00"
  std::string requestSchema;  // "consStatServ_v4.00.xsd"; empty: not validated
  std::string answerSchema;   // "retConsStatServ_v4.00.xsd"; empty: not validated
  int schemaFailure = 215;    // the status of a request message that fails its schema
  // The answer message for a request message that passed its schema; runs with the simulator's
  // state locked (its public operations may be called).
  std::function<std::string(xmlDoc* request)> process;
  // The answer message that carries only a status, for the request (may be null when the
  // request could not be read).
  std::function<std::string(xmlDoc* request, int cStat, const std::string& xMotivo)> refuse;
  // The services tables it is written in: empty for the state's, or "AN", "SVC-AN".
  std::string area;
};

class AuthoritySimulator {
 public:
  // The authority of the state with IBGE code `cUF`; serves with the test PKI's server
  // certificate and accepts clients whose certificate `clientCaFile` issued.
  explicit AuthoritySimulator(const std::string& clientCaFile, int cUF = 35);
  // The same, serving with this certificate and key (PEM files) instead of the test PKI's.
  AuthoritySimulator(const std::string& serverCertFile, const std::string& serverKeyFile,
                     const std::string& clientCaFile, int cUF);
  ~AuthoritySimulator();
  AuthoritySimulator(const AuthoritySimulator&) = delete;
  AuthoritySimulator& operator=(const AuthoritySimulator&) = delete;

  SefazSimulator& server() { return *server_; }
  std::string url(std::string_view service) const;
  // A services table whose section `section` sends every service of `area` here: those of the
  // area, and the state's services of other keys (empty area: the state's services alone).
  std::string servicesTable(std::string_view section = "NFe_SP_H",
                            std::string_view area = {}) const;

  void addService(ServiceDefinition definition);
  // The next request of `service` meets `fault` (faults of one service are used in order).
  void fail(std::string_view service, Fault fault);
  // The next `queries` batch-result queries answer 105 (in processing); -1 forever.
  void keepProcessing(int queries);
  // Registers an event of type `tpEvento` ("110111" and "110112" cancel) on an authorised key;
  // answers its protocol number, and the query answers carry the processed event from then on.
  // `evento` is the evento element as sent (an event service passes it); empty, one is made with
  // a placeholder signature. Throws std::logic_error for an unknown key.
  std::string registerEvent(std::string_view key, std::string_view tpEvento,
                            std::string_view description, std::string_view evento = {});
  // The next events (of any event service) are answered with these codes, one per event in
  // order, whatever the authority would decide; 135, 136 and 155 register the event.
  void answerEvents(const std::vector<int>& cStats);

  // Faults that answer about another note than the one asked for, processing nothing: a protocol
  // query answers the situation of `key`, a batch answers synchronously (104) with the protocol
  // of `key`. Throws std::logic_error for a key it never authorised.
  Fault answerAbout(const std::string& key);
  // A fault of the batch reception: each note of the batch answered 204 (duplicate) in a
  // synchronous answer (104), nothing authorised.
  Fault duplicateAnswer();

  // An event as the authority answered it.
  struct Event {
    std::string key;
    std::string tpEvento;
    int nSeqEvento = 0;
    std::string cOrgao;
    int cStat = 0;
    std::string nProt;  // empty when not registered
    std::string service;
  };
  std::vector<Event> events() const;

  // The register the register query answers from: a query finds every taxpayer that holds the
  // identifier it names (none: 259; one: 111; more: 112). The answer writes CNPJ and CPF without
  // leading zeros, as some states do.
  struct Taxpayer {
    std::string IE;
    std::string CNPJ;
    std::string CPF;
    std::string xNome;
  };
  void addTaxpayer(Taxpayer taxpayer);

  // Documents of interest delivered by distribution, in the order given, each under the next
  // NSU: `document` packed with gzip and Base64 under the schema name `schema`
  // ("resNFe_v1.01.xsd"), or a docZip text exactly as given.
  void distribute(std::string_view schema, std::string_view document);
  void distributePacked(std::string_view schema, std::string_view docZip);

  struct Authorization {
    std::string key;
    std::string nProt;
    std::string digVal;
    std::string protocol;  // the protNFe element, as every answer carries it
    bool cancelled = false;
  };
  std::vector<Authorization> authorizations() const;
  std::optional<Authorization> authorization(std::string_view key) const;

  // The requests taken (all, or of one service), in order.
  std::vector<Exchange> exchanges(std::string_view service = {}) const;
  // Waits until `count` requests of `service` were processed; false after `timeout`.
  bool waitFor(std::string_view service, std::size_t count,
               std::chrono::milliseconds timeout) const;
  // Answers that failed their return schema (each with the schema's messages); empty is good.
  std::vector<std::string> answerSchemaErrors() const;

  // Numbers protocols and receipts on after `last` (the highest one handed out before), telling
  // `taken` each number before it is used. A `taken` that throws leaves that number unused: the
  // request is answered with a SOAP fault.
  void continueNumbering(long last, std::function<void(long)> taken);

  // For service definitions: the time now as the authority writes it, and fresh numbers.
  std::string timestamp() const;
  std::string nextProtocol();
  std::string nextReceipt();
  int cUF() const { return cUF_; }
  static std::string catalogueText(int cStat);

 private:
  SimulatedReply handle(const ReceivedRequest& request);
  void addBuiltInServices();
  void addEventServices();
  void addOtherServices();
  long takeNumber();
  std::string processRegisterQuery(xmlDoc* request);
  std::string processCsc(xmlDoc* request);
  std::string processDistribution(xmlDoc* request);
  std::string processBatch(xmlDoc* request);
  std::string protocolFor(xmlNode* nfe, const std::string& receipt);
  std::string processBatchResult(xmlDoc* request);
  std::string processQuery(xmlDoc* request);
  std::string queryAnswer(xmlDoc* request, const std::string& key);
  // The protNFe of a note: its key, environment and digest, a status and, with one, a number.
  std::string protocolElement(const std::string& key, const std::string& tpAmb,
                              const std::string& digest, int cStat, const std::string& xMotivo,
                              const std::string& protocolNumber) const;
  std::string processVoiding(xmlDoc* request);
  std::string processEvents(xmlDoc* request, const std::string& service, bool national);
  int eventStatus(xmlDoc* event, const std::string& key, const std::string& tpEvento, int sequence);
  // The procEventoNFe of an event registered and linked to an authorised key goes with later
  // queries.
  void keepEvent(const std::string& key, const std::string& tpEvento,
                 const std::string& eventoAsSent, const std::string& registration, int cStat);

  int cUF_;
  std::unique_ptr<SefazSimulator> server_;
  mutable std::recursive_mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::map<std::string, ServiceDefinition, std::less<>> services_;
  std::map<std::string, std::deque<Fault>, std::less<>> faults_;
  std::vector<Authorization> authorizations_;
  std::map<std::string, std::string> numbers_;               // issuer, model, series, number -> key
  std::map<std::string, std::string> receipts_;              // key -> receipt of its first batch
  std::map<std::string, std::vector<std::string>> batches_;  // receipt -> protocols
  std::map<std::string, std::vector<std::string>> events_;   // key -> procEventoNFe elements
  std::set<std::string> voidings_;                           // ranges voided, as asked
  struct VoidedRange {
    std::string series;  // issuer, model, series
    long first = 0;
    long last = 0;
  };
  std::vector<VoidedRange> voidedRanges_;
  std::vector<Event> eventLog_;
  std::deque<int> eventAnswers_;
  std::vector<Taxpayer> taxpayers_;
  struct Distributed {
    long nsu = 0;
    std::string schema;
    std::string docZip;
    std::string key;  // of the note the document is about, when it names one
  };
  std::vector<Distributed> distributed_;
  std::map<std::string, std::vector<int>> cscs_;  // CNPJ root -> CSC identifiers in force
  int processing_ = 0;
  long sequence_ = 0;
  std::function<void(long)> numberTaken_;
  std::vector<Exchange> exchanges_;
  std::vector<std::string> answerErrors_;
};

}  // namespace fiscal::testing
