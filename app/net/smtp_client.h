#pragma once
// The program's mail sender (the component module's DEDeDevi1): sends the fiscal components'
// messages by SMTP over libcurl. SetTLS requires STARTTLS (the server must offer it), SetSSL
// speaks TLS from the first byte; in both the server's certificate and name are verified against
// the system store plus CABundle, never skipped. Without either the session is plain text, meant
// for a relay on this machine.

#include <stdexcept>
#include <string>

#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/dfe_mail.h"

namespace app {

// A message that could not be sent: the server, libcurl's reason and its code.
class ESmtpError : public std::runtime_error {
 public:
  ESmtpError(const std::string& message, int curlCode)
      : std::runtime_error(message), curlCode_(curlCode) {}
  int curlCode() const { return curlCode_; }

 private:
  int curlCode_;
};

class TDEDeDevi final : public fiscal::TDFeMail {
 public:
  // `clock` gives the message's Date; not owned.
  explicit TDEDeDevi(const fiscal::Clock& clock) : clock_(clock) {}

  std::string Host = "localhost";
  std::string Port = "25";
  std::string Username;  // no authentication when empty
  std::string Password;
  std::string From;  // the sender's address (MAIL FROM and the From field)
  std::string FromName;
  bool SetSSL = false;  // implicit TLS
  bool SetTLS = false;  // STARTTLS required
  // Tries when the server cannot be reached at all (nothing was sent); at least one.
  int Attempts = 3;
  // The charset the message's texts are declared in (they are UTF-8 throughout).
  std::string DefaultCharset = "UTF-8";
  // PEM file of authorities trusted besides the system store; used when the file exists.
  std::string CABundle;
  int TimeOut = 60000;  // milliseconds for the whole session

  // Sends to the message's Para and CC (Bcc is not kept in the message), an item holding several
  // addresses separated by "," or ";" giving each its own recipient; the body as a plain
  // text and an HTML alternative, then the attachments (files, then those in memory). Throws
  // ESmtpError with the server and libcurl's reason; a missing attachment file, an empty host or
  // sender, or no recipient is refused before connecting. The password never appears in a
  // message.
  void Enviar(const fiscal::TDFeMensagemEmail& mensagem) override;

 private:
  const fiscal::Clock& clock_;
};

// A header value that is not plain ASCII as RFC 2047 encoded words (UTF-8, Base64), each at most
// 75 characters long and never splitting a character; ASCII comes back unchanged.
std::string EncodeHeaderText(const std::string& text);
// The Date field of `instant` with the zone offset `fuso` ("-03:00"): "Tue, 05 Mar 2024 14:30:15
// -0300".
std::string MailDate(fiscal::DateTime instant, const std::string& fuso);

}  // namespace app
