#pragma once
// The seam under the SOAP client: one POST of an envelope, answering the body of the reply.

#include <string>
#include <string_view>

namespace fiscal {

class Transport {
 public:
  virtual ~Transport() = default;

  // Posts `body` to `url` with the content type `mimeType` and, when not empty, the SOAP action.
  // Returns the body of a reply with status 200 to 202; any other outcome throws
  // EFiscalDFeException naming the internal (curl) code, the HTTP status and the URL.
  virtual std::string Enviar(std::string_view body, std::string_view url,
                             std::string_view soapAction, std::string_view mimeType) = 0;
  // HTTP status and internal error code of the last exchange (0 when none), also after a failure.
  virtual int HTTPResultCode() const = 0;
  virtual int InternalErrorCode() const = 0;
};

}  // namespace fiscal
