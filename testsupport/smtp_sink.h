#pragma once
// A local mail server for tests: SMTP on 127.0.0.1 that accepts every message and keeps it, with
// STARTTLS offered (and authentication only inside TLS, as real submission servers do), implicit
// TLS from the first byte, or plain text. Serves one connection at a time on its own thread; a
// silent client is dropped after a few seconds. Also reads the received messages' MIME parts.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/loopback_server.h"

namespace testsupport {

enum class SmtpTls {
  none,      // plain text, no STARTTLS offered
  starttls,  // plain greeting, STARTTLS offered; AUTH offered only after it
  implicit,  // TLS from the first byte (the "smtps" port)
};

struct SmtpSinkOptions {
  SmtpTls tls = SmtpTls::starttls;
  std::string certFile;  // PEM certificate (for 127.0.0.1) and key of the server, for TLS
  std::string keyFile;
  // With a user, AUTH PLAIN and LOGIN are offered and other credentials get 535.
  std::string user;
  std::string password;
  // Addresses answered "550" at RCPT TO.
  std::vector<std::string> rejectedRecipients;
};

struct SmtpReceived {
  std::string ehloName;
  bool tls = false;  // whether the message travelled inside TLS
  std::string authUser;
  std::string authPassword;
  std::string mailFrom;             // the address inside MAIL FROM:<...>
  std::vector<std::string> rcptTo;  // the addresses accepted at RCPT TO
  std::string data;                 // the message, dot-stuffing undone, without the final "."
};

class SmtpSink {
 public:
  explicit SmtpSink(SmtpSinkOptions options);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return listener_.port(); }
  // The messages accepted so far.
  std::vector<SmtpReceived> messages();
  // Every command line received so far, in order (AUTH lines with their credentials).
  std::vector<std::string> commands();

 private:
  void session(int socket);

  SmtpSinkOptions options_;
  void* context_ = nullptr;  // SSL_CTX, when TLS may be used
  std::mutex mutex_;
  std::vector<SmtpReceived> messages_;
  std::vector<std::string> commands_;
  LoopbackListener listener_;
};

// One leaf part of a message: its header fields (names in lower case, folded lines joined) and
// its body decoded from Base64 or quoted-printable.
struct MimePart {
  std::map<std::string, std::string> headers;
  std::string body;
};

// The header fields of a message (or part) up to the first empty line; names in lower case.
std::map<std::string, std::string> mimeHeaders(const std::string& message);
// The leaf parts of a message in order, descending into multipart parts; a message that is not
// multipart is its own one part.
std::vector<MimePart> mimeParts(const std::string& message);
// The text of an RFC 2047 header value with its encoded words (Base64 or Q, UTF-8) decoded.
std::string decodeHeaderWords(const std::string& value);

}  // namespace testsupport
