// The simulator's event reception: the state's, the national environment's and the SVC-AN
// contingency authority's services, one status per event.

#include <algorithm>

#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/simulator_xml.h"

namespace fiscal::testing {

using namespace sim;

namespace {

constexpr const char* kCancelamento = "110111";
constexpr const char* kCancelamentoSubstituicao = "110112";
constexpr const char* kCartaCorrecao = "110110";

// Both types count as cancellations everywhere: eventStatus holds them to the same preconditions,
// and keepEvent marks the note cancelled for either.
bool cancels(const std::string& tpEvento) {
  return tpEvento == kCancelamento || tpEvento == kCancelamentoSubstituicao;
}

// The schema a batch of events of one type is checked against; empty for the other types.
std::string schemaOfType(const std::string& tpEvento) {
  // The empty result at the end is not an error: processEvents takes it to mean that no
  // type-specific check applies, and the batch passes on its general schema alone.
  if (tpEvento == kCartaCorrecao) return "envCCe_v1.00.xsd";
  if (tpEvento == kCancelamento) return "envEventoCancNFe_v1.00.xsd";
  if (tpEvento == "210200" || tpEvento == "210210" || tpEvento == "210220" || tpEvento == "210240")
    return "envConfRecebto_v1.00.xsd";
  return {};
}

}  // namespace

// Codes are appended behind those still waiting, so repeated calls extend the script. eventStatus
// takes one per event, but only after the signature check: an event with a bad signature gets 297
// and leaves the script untouched.
void AuthoritySimulator::answerEvents(const std::vector<int>& cStats) {
  const std::lock_guard lock(mutex_);
  for (const int cStat : cStats)
    eventAnswers_.push_back(cStat);
}

std::vector<AuthoritySimulator::Event> AuthoritySimulator::events() const {
  const std::lock_guard lock(mutex_);
  return eventLog_;
}

void AuthoritySimulator::addEventServices() {
  // Builds the refusal function of one reception. The returned lambda holds its own copy of
  // national because it is kept in services_ long after this function returns.
  const auto refuse = [this](bool national) {
    return [this, national](xmlDoc* request, int cStat, const std::string& xMotivo) {
      // A request that could not be read has no lot number to echo, so 0 stands in and idLote is
      // not left empty.
      std::string lot = field(request, "idLote");
      if (lot.empty()) lot = "0";
      return root("retEnvEvento", "1.00") + element("idLote", lot) +
             element("tpAmb", environment(request)) + element("verAplic", kVerAplic) +
             element("cOrgao", national ? "91" : std::to_string(cUF_)) +
             element("cStat", std::to_string(cStat)) + element("xMotivo", xMotivo) +
             "</retEnvEvento>";
    };
  };
  // The area and the national flag are separate on purpose: the SVC-AN reception has its own area
  // but still answers with the state's cOrgao, and just the AN one answers 91.
  const struct {
    const char* name;
    const char* area;
    bool national;
  } receptions[] = {
      {"NFeRecepcaoEvento4", "", false},
      {"AN_NFeRecepcaoEvento4", "AN", true},
      {"SVCAN_NFeRecepcaoEvento4", "SVC-AN", false},
  };
  for (const auto& reception : receptions) {
    // The handler captures this copy by value. processEvents needs it to look up its own refuse
    // function in services_ and to log which reception took the event.
    const std::string name = reception.name;
    const bool national = reception.national;
    services_[name] = {
        name,
        "RecepcaoEvento_1.00",
        "envEvento_v1.00.xsd",
        "retEnvEvento_v1.00.xsd",
        215,
        [this, name, national](xmlDoc* request) { return processEvents(request, name, national); },
        refuse(national),
        reception.area};
  }
}

// Decides the status of one event without registering anything; processEvents does that
// afterwards. The order matters: signature, then scripted code, then duplicates, then the state of
// the note.
int AuthoritySimulator::eventStatus(xmlDoc* event, const std::string& key,
                                    const std::string& tpEvento, int sequence) {
  if (!signatureProblem(event).empty()) return 297;
  if (!eventAnswers_.empty()) {
    const int cStat = eventAnswers_.front();
    eventAnswers_.pop_front();
    return cStat;
  }
  // Counts the registered events of this key and type. Refused events are in the log too, with an
  // empty nProt, and must not count, or a corrected retry under the same sequence would be
  // answered 573.
  int sameType = 0;
  for (const Event& registered : eventLog_) {
    if (registered.nProt.empty() || registered.key != key || registered.tpEvento != tpEvento)
      continue;
    if (registered.nSeqEvento == sequence) return 573;
    ++sameType;
  }
  // Comes after the duplicate check, so a cancellation registered with sequence 1 and sent again
  // gets 573, while the same type with sequence 2 gets 580 because the note is now cancelled.
  const auto found = authorization(key);
  const bool authorised = found && !found->cancelled;
  if (cancels(tpEvento) || tpEvento == kCartaCorrecao) {
    if (!authorised) return 580;
    // With one letter registered, sameType is 1: sequence 2 is accepted (2 > 2 is false) and
    // sequence 3 is answered 594.
    if (tpEvento == kCartaCorrecao && sequence > sameType + 1) return 594;
    return 135;
  }
  // Other types do not need a note in force: a cancelled one still gives 135, and an unknown key
  // gives 136.
  return found ? 135 : 136;
}

// Answers a batch with lot status 128 and one retEvento per event, in request order. Each event is
// decided, logged and applied before the next is looked at, so a cancellation affects later events
// of the same batch.
std::string AuthoritySimulator::processEvents(xmlDoc* request, const std::string& service,
                                              bool national) {
  std::vector<xmlNode*> events;
  for (xmlNode* child = xmlDocGetRootElement(request)->children; child != nullptr;
       child = child->next)
    if (child->type == XML_ELEMENT_NODE && nameOf(child) == "evento") events.push_back(child);

  // A batch of one type is held to that type's schema, as the authority does.
  std::string type = field(request, "tpEvento");
  // One differing event empties the type, and it stays empty, so a mixed batch skips the
  // type-specific schema.
  for (xmlNode* event : events)
    if (content(find(event, "tpEvento")) != type) type.clear();
  if (const std::string schema = schemaOfType(type);
      !schema.empty() && !schemaErrors(request, schema).empty())
    return services_[service].refuse(request, 215, catalogueText(215));

  const std::string lotOrgan = national ? "91" : std::to_string(cUF_);
  std::string answer = root("retEnvEvento", "1.00") + element("idLote", field(request, "idLote")) +
                       element("tpAmb", environment(request)) + element("verAplic", kVerAplic) +
                       element("cOrgao", lotOrgan) + element("cStat", "128") +
                       element("xMotivo", catalogueText(128));
  for (xmlNode* node : events) {
    // Each event becomes a document of its own, so that the field lookups and the signature check
    // cannot pick up values from a neighbouring event.
    const Doc event = standalone(node);
    xmlDoc* doc = event.get();
    const std::string key = field(doc, "chNFe");
    const std::string tpEvento = field(doc, "tpEvento");
    const std::string sequenceText = field(doc, "nSeqEvento");
    // std::stoi throws on text that is not a number; this relies on the request schema having been
    // checked before process runs.
    const int sequence = std::stoi(sequenceText);
    std::string description = field(doc, "descEvento");
    if (description.size() < 5) description = "Evento";

    const int cStat = eventStatus(doc, key, tpEvento, sequence);
    // 136 also registers: the event gets a protocol number, and sending it again is answered 573.
    // Any other code leaves the protocol number empty, which is how the log marks an event as not
    // registered.
    const bool registered = cStat == 135 || cStat == 136 || cStat == 155;
    const std::string protocolNumber = registered ? nextProtocol() : std::string();
    // Built once and used twice, in the answer and in the processed event that keepEvent stores,
    // so a later query repeats the same protocol number and time. Id and nProt are written for
    // registered events alone.
    const std::string registration =
        "<infEvento" + (registered ? " Id=\"ID" + protocolNumber + "\"" : std::string()) + ">" +
        element("tpAmb", field(doc, "tpAmb")) + element("verAplic", kVerAplic) +
        element("cOrgao", field(doc, "cOrgao")) + element("cStat", std::to_string(cStat)) +
        element("xMotivo", catalogueText(cStat)) + element("chNFe", key) +
        element("tpEvento", tpEvento) + element("xEvento", description) +
        element("nSeqEvento", sequenceText) + element("dhRegEvento", timestamp()) +
        (registered ? element("nProt", protocolNumber) : std::string()) + "</infEvento>";
    answer += R"(<retEvento versao="1.00">)" + registration + "</retEvento>";
    eventLog_.push_back(
        {key, tpEvento, sequence, field(doc, "cOrgao"), cStat, protocolNumber, service});
    if (registered)
      keepEvent(key, tpEvento, serialized(doc, xmlDocGetRootElement(doc)), registration, cStat);
  }
  return answer + "</retEnvEvento>";
}

void AuthoritySimulator::keepEvent(const std::string& key, const std::string& tpEvento,
                                   const std::string& eventoAsSent, const std::string& registration,
                                   int cStat) {
  // Searches authorizations_ directly because authorization() returns a copy, and the cancelled
  // flag has to be set on the stored entry.
  auto authorized = std::find_if(authorizations_.begin(), authorizations_.end(),
                                 [&](const Authorization& a) { return a.key == key; });
  // An event registered without being linked to the note (136) does not go with the note.
  if (authorized == authorizations_.end() || cStat == 136) return;
  events_[key].push_back(R"(<procEventoNFe versao="1.00">)" + eventoAsSent +
                         R"(<retEvento versao="1.00">)" + registration +
                         "</retEvento></procEventoNFe>");
  if (cancels(tpEvento)) authorized->cancelled = true;
}

}  // namespace fiscal::testing
