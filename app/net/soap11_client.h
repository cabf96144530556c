#pragma once
// SOAP 1.1 calls in the rpc/encoded style of the address services: the operation element in the
// service's namespace holds one typed element per parameter; the answer's response element
// holds one element per out value. The request is written in the service's encoding
// (ISO-8859-1 or UTF-8) and posted with the service's SOAP action.

#include <QString>

#include <map>
#include <stdexcept>
#include <vector>

#include "app/net/http_transport.h"

namespace app {

// The service answered with a SOAP fault; the message is its fault string.
class ESoapFault : public std::runtime_error {
 public:
  explicit ESoapFault(const QString& faultString);
};

// How a service is registered: its namespace ("urn:cepwsdl"), the encoding of its requests
// ("ISO-8859-1" or "utf-8") and its SOAP action pattern, where "%operationName%" stands for
// the operation.
struct SoapService {
  QString nameSpace;
  QString encoding;
  QString soapAction;
};

struct SoapParameter {
  QString name;
  QString value;
  QString xsdType = QStringLiteral("string");  // "string" or "int"
};

// The out values of a response by element name, and the first one (a function's result).
struct SoapResult {
  std::map<QString, QString> values;
  QString first;
  QString value(const QString& name) const;
};

class Soap11Client {
 public:
  Soap11Client(HttpTransport& transport, SoapService service, QString url);

  // Posts the call and reads the response element. Throws ESoapFault for a fault, EHttpError
  // when no reply came or the reply is not a SOAP answer (its status and address named).
  SoapResult call(const QString& operation, const std::vector<SoapParameter>& parameters) const;

  // The request envelope as written, in the service's encoding.
  std::string envelope(const QString& operation,
                       const std::vector<SoapParameter>& parameters) const;
  const QString& url() const { return url_; }

 private:
  HttpTransport& transport_;
  SoapService service_;
  QString url_;
};

}  // namespace app
