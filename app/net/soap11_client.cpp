/*
 * Builds a SOAP 1.1 request as text, posts it through the transport and turns the reply into name
 * and value pairs or an exception. call() drives the whole path: envelope() writes the request,
 * the transport sends it, parse() makes a libxml2 tree, and the helpers walk down from Envelope to
 * Body to the first element inside. A fault is looked for before the HTTP status is judged, so its
 * text survives an error status.
 */
#include "app/net/soap11_client.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits>
#include <memory>

namespace app {

namespace {

const char* const kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

struct DocFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using Document = std::unique_ptr<xmlDoc, DocFree>;

// A reply from outside: no network, no DTD, no entity substitution, nothing printed.
Document parse(const std::string& xml) {
  // libxml2 takes the length as an int, so a longer reply is refused here instead of being cut by
  // the cast. The caller sees the same null as for malformed XML.
  if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
  if (!context) return nullptr;
  // XML_PARSE_RECOVER is left out on purpose of strictness: malformed XML gives no document at
  // all, not a partial tree.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  Document document(xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()),
                                      nullptr, nullptr, kOptions));
  // A reply with a DOCTYPE is dropped even when it is well formed, so no declaration in it reaches
  // the code below.
  if (document && (document->intSubset != nullptr || document->extSubset != nullptr))
    document.reset();
  return document;
}

QString text(const xmlChar* value) {
  return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

QString content(const xmlNode* node) {
  // libxml2 returns a newly allocated copy that the caller must free; the QString is built from it
  // first.
  xmlChar* value = xmlNodeGetContent(node);
  QString result = value != nullptr ? text(value) : QString();
  xmlFree(value);
  return result;
}

// Matches by namespace URI, not by prefix, since a server may choose any prefix. A null node gives
// false, so results of firstElement() can be passed unchecked.
bool isEnvelope(const xmlNode* node, const char* name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         xmlStrcmp(node->ns->href, reinterpret_cast<const xmlChar*>(kEnvelopeNs)) == 0 &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Skips blank text and comments between elements. A null parent gives null, which lets call() go
// on from a missing Body without a test of its own.
const xmlNode* firstElement(const xmlNode* parent) {
  for (const xmlNode* child = parent != nullptr ? parent->children : nullptr; child != nullptr;
       child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

// Compares the local name only, because SOAP 1.1 leaves faultstring without a namespace.
const xmlNode* childNamed(const xmlNode* parent, const char* name) {
  for (const xmlNode* child = firstElement(parent); child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE &&
        xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
      return child;
    }
  }
  return nullptr;
}

QString escaped(const QString& value) {
  return value.toHtmlEscaped();
}

bool latin1(const QString& encoding) {
  return encoding.compare(QStringLiteral("ISO-8859-1"), Qt::CaseInsensitive) == 0;
}

}  // namespace

ESoapFault::ESoapFault(const QString& faultString)
    : std::runtime_error(faultString.toStdString()) {}

QString SoapResult::value(const QString& name) const {
  const auto found = values.find(name);
  return found != values.end() ? found->second : QString();
}

Soap11Client::Soap11Client(HttpTransport& transport, SoapService service, QString url)
    : transport_(transport), service_(std::move(service)), url_(std::move(url)) {}

std::string Soap11Client::envelope(const QString& operation,
                                   const std::vector<SoapParameter>& parameters) const {
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(service_.encoding);
  xml += QStringLiteral(
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">");
  xml += QStringLiteral("<NS1:%1 xmlns:NS1=\"%2\">").arg(operation, escaped(service_.nameSpace));
  for (const SoapParameter& parameter : parameters) {
    // The three values go into one arg() call, which replaces in a single pass; with chained calls
    // a value containing "%1" would itself be substituted.
    xml += QStringLiteral("<%1 xsi:type=\"xsd:%2\">%3</%1>")
               .arg(parameter.name, parameter.xsdType, escaped(parameter.value));
  }
  xml += QStringLiteral("</NS1:%1></SOAP-ENV:Body></SOAP-ENV:Envelope>").arg(operation);
  // Characters the Latin-1 service cannot hold are sent as "?".
  if (latin1(service_.encoding)) {
    const QByteArray bytes = xml.toLatin1();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
  }
  return xml.toStdString();
}

SoapResult Soap11Client::call(const QString& operation,
                              const std::vector<SoapParameter>& parameters) const {
  HttpRequest request;
  request.url = url_;
  request.contentType = QStringLiteral("text/xml; charset=%1").arg(service_.encoding);
  request.soapAction =
      QString(service_.soapAction).replace(QStringLiteral("%operationName%"), operation);
  request.body = envelope(operation, parameters);
  const HttpResponse response = transport_.execute(request);

  const auto notSoap = [&] {
    return EHttpError(
        QStringLiteral("Resposta inválida do serviço %1 (HTTP %2)").arg(url_).arg(response.status),
        0);
  };
  const Document document = parse(response.body);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (!isEnvelope(root, "Envelope")) throw notSoap();
  const xmlNode* body = nullptr;
  for (const xmlNode* child = firstElement(root); child != nullptr; child = child->next) {
    if (isEnvelope(child, "Body")) body = child;
  }
  const xmlNode* answer = firstElement(body);
  // SOAP 1.1 sends faults with HTTP 500, so testing the status first would hide the service's own
  // explanation.
  if (isEnvelope(answer, "Fault")) {
    const xmlNode* faultString = childNamed(answer, "faultstring");
    throw ESoapFault(faultString != nullptr ? content(faultString).trimmed()
                                            : QStringLiteral("Falha SOAP sem descrição"));
  }
  if (answer == nullptr || response.status < 200 || response.status > 299) throw notSoap();
  SoapResult result;
  bool first = true;
  // emplace keeps the first value of a repeated name. The map sorts by name, so `first` is kept
  // apart: for b=1 then a=2 it is "1". A response element with no children gives an empty result,
  // not an error.
  for (const xmlNode* value = firstElement(answer); value != nullptr; value = value->next) {
    if (value->type != XML_ELEMENT_NODE) continue;
    const QString text = content(value);
    result.values.emplace(QString::fromUtf8(reinterpret_cast<const char*>(value->name)), text);
    if (first) result.first = text;
    first = false;
  }
  return result;
}

}  // namespace app
