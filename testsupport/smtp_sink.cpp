/*
 * Accepts SMTP clients on the loopback listener's thread, records what they send, and decodes the
 * stored mail for the test. A session runs inside one Connection, which hides whether bytes travel
 * plain or through TLS, and fills one SmtpReceived until DATA completes; a copy then goes to the
 * shared list. The test thread reads that list and the command log while sessions may still add to
 * them, so both are guarded by one mutex. The MIME functions are independent of the server and
 * work on the stored text alone: headers first, then parts by recursion, then encoded words.
 */
#include "testsupport/smtp_sink.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace {

// The class holds the context as void*, so its header needs no OpenSSL include; this cast brings
// the real type back.
SSL_CTX* ctx(void* context) {
  return static_cast<SSL_CTX*>(context);
}

// Changes bytes one by one and keeps the length, so an offset found in the lowered copy also fits
// the original text. The cast to unsigned char is needed because std::tolower is undefined for
// negative values.
std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A text shorter than the prefix yields a shorter substr and so compares unequal, with no length
// check needed.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  return lower(text.substr(0, prefix.size())) == lower(prefix);
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Answers an empty string for empty or malformed input, so a caller can't tell the two apart.
std::string base64Decode(const std::string& text) {
  std::string clean;
  for (const char c : text) {
    // Line ends of a wrapped body are dropped here, before the length is checked as a multiple of
    // four.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') clean += c;
  }
  if (clean.empty() || clean.size() % 4 != 0) return {};
  std::string out(clean.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(clean.data()),
                                     static_cast<int>(clean.size()));
  if (length < 0) return {};
  // EVP_DecodeBlock counts the padding as decoded zero bytes, so they are cut off here. "TWE="
  // gives length 3 with one "=", which leaves the 2 bytes "Ma". The non-empty check above makes
  // stepping back two characters valid.
  const auto padding = static_cast<std::size_t>(std::count(clean.end() - 2, clean.end(), '='));
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable; in a header's Q word "_" also stands for a blank.
std::string quotedPrintableDecode(const std::string& text, bool headerWord) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // A "=" at the end of a line is a soft break: it and its CR LF vanish, joining the two
      // lines. When "=" is the last character the comparison starts at the end of the text, which
      // is allowed and simply differs.
      if (text.compare(i + 1, 2, "\r\n") == 0) {
        i += 2;
        continue;
      }
      // "=C3" becomes 12 * 16 + 3 = 195, one byte of the output. A "=" without two hex digits
      // after it falls through and is kept as it stands.
      if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
        continue;
      }
    }
    out += headerWord && c == '_' ? ' ' : c;
  }
  return out;
}

// The value of parameter `name` of a header value ("multipart/mixed; boundary=\"x\"").
std::string headerParameter(const std::string& value, const std::string& name) {
  const std::string key = lower(name) + "=";
  const std::string low = lower(value);
  std::size_t at = 0;
  while ((at = low.find(key, at)) != std::string::npos) {
    // Accepts the name only at the start or after a separator, so looking for "boundary" passes
    // over "xboundary=".
    if (at == 0 || low[at - 1] == ';' || low[at - 1] == ' ' || low[at - 1] == '\t') break;
    ++at;
  }
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size();
  // A quoted value may hold ";" and blanks, so it ends at the next quote, or at the end of the
  // text when none follows. It is cut from the original value, not the lowered one, because a
  // boundary is case-sensitive.
  if (from < value.size() && value[from] == '"') {
    const std::size_t end = value.find('"', from + 1);
    return value.substr(from + 1, end == std::string::npos ? end : end - from - 1);
  }
  const std::size_t end = value.find(';', from);
  return trim(value.substr(from, end == std::string::npos ? end : end - from));
}

// A client's connection: plain socket, later (STARTTLS) or from the start inside TLS.
class Connection {
 public:
  explicit Connection(int socket) : socket_(socket) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Ends TLS but leaves the socket open: the listener's callback closes it after session() has
  // returned and this object is gone, so the TLS closing message can still be sent.
  ~Connection() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }

  bool startTls(SSL_CTX* context) {
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, socket_);
    // Plain bytes that arrived before the handshake must not be read later as commands received
    // inside TLS.
    buffer_.clear();
    if (SSL_accept(ssl_) == 1) return true;
    // OpenSSL keeps its error queue per thread, so a failed handshake would otherwise leave
    // entries for the next connection on this thread.
    ERR_clear_error();
    return false;
  }
  bool tls() const { return ssl_ != nullptr; }

  void send(const std::string& text) {
    if (ssl_ != nullptr)
      SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
    else
      ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL);
  }

  // One line without its CR LF; nullopt when the client went away or stayed silent too long.
  std::optional<std::string> readLine() {
    // Looks in the buffer before reading, since one read may bring several lines; the surplus
    // stays for the next call. An unfinished line is dropped when the connection ends.
    for (;;) {
      const std::size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      char chunk[4096];
      const long read = ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk)
                                        : ::recv(socket_, chunk, sizeof chunk, 0);
      if (read <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(read));
    }
  }

 private:
  int socket_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
};

std::string addressIn(const std::string& command) {
  const std::size_t open = command.find('<');
  const std::size_t close = command.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  return command.substr(open + 1, close - open - 1);
}

}  // namespace

SmtpSink::SmtpSink(SmtpSinkOptions options) : options_(std::move(options)) {
  if (options_.tls != SmtpTls::none) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    context_ = context;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context, options_.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, options_.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      // The destructor does not run when a constructor throws, so the context has to be freed
      // here.
      SSL_CTX_free(context);
      throw std::runtime_error("SMTP sink: TLS set-up failed");
    }
  }
  // Started last, because a client may connect at once and its session uses the options and the
  // context.
  listener_.start([this](int socket) {
    session(socket);
    ::close(socket);
  });
}

SmtpSink::~SmtpSink() {
  // The listener is stopped before the context is freed, since a running session may still use it.
  // SSL_CTX_free accepts the null pointer left when TLS is off.
  listener_.stop();
  SSL_CTX_free(ctx(context_));
}

std::vector<SmtpReceived> SmtpSink::messages() {
  // Answers a copy made under the lock, so the caller can walk through it while a session appends
  // more.
  const std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> SmtpSink::commands() {
  const std::lock_guard lock(mutex_);
  return commands_;
}

// Runs one client's dialogue until QUIT, a lost connection or a failed handshake. The reply to a
// command is sent before the next line is read.
void SmtpSink::session(int socket) {
  Connection connection(socket);
  if (options_.tls == SmtpTls::implicit && !connection.startTls(ctx(context_))) return;
  connection.send("220 sink.test ESMTP\r\n");
  SmtpReceived current;
  // Without a configured user, MAIL FROM is accepted straight away.
  bool authenticated = options_.user.empty();
  const auto record = [this](const std::string& line) {
    const std::lock_guard lock(mutex_);
    commands_.push_back(line);
  };
  // Evaluated anew at each use, because its answer changes once STARTTLS has succeeded.
  const auto authOffered = [&] {
    return !options_.user.empty() && (connection.tls() || options_.tls == SmtpTls::none);
  };
  const auto checkCredentials = [&](const std::string& user, const std::string& password) {
    // The credentials are kept even when refused, and stay in the record until another AUTH or
    // STARTTLS replaces them.
    current.authUser = user;
    current.authPassword = password;
    authenticated = user == options_.user && password == options_.password;
    connection.send(authenticated ? "235 2.7.0 Authentication successful\r\n"
                                  : "535 5.7.8 Authentication credentials invalid\r\n");
  };

  while (auto line = connection.readLine()) {
    record(*line);
    const std::string& command = *line;
    if (startsWithNoCase(command, "EHLO ") || startsWithNoCase(command, "HELO ")) {
      current.ehloName = trim(command.substr(5));
      std::string answer = "250-sink.test\r\n";
      // A "250-" line announces that more follow and "250 " ends the answer, so the optional lines
      // must come before 8BITMIME. STARTTLS is no longer listed once TLS is running.
      if (options_.tls == SmtpTls::starttls && !connection.tls()) answer += "250-STARTTLS\r\n";
      if (authOffered()) answer += "250-AUTH PLAIN LOGIN\r\n";
      connection.send(answer + "250 8BITMIME\r\n");
    } else if (startsWithNoCase(command, "STARTTLS")) {
      if (options_.tls != SmtpTls::starttls || connection.tls()) {
        connection.send("502 5.5.1 STARTTLS not available\r\n");
        continue;
      }
      // This reply must leave in plain text: the client starts its handshake only after reading
      // it.
      connection.send("220 2.0.0 Ready to start TLS\r\n");
      if (!connection.startTls(ctx(context_))) return;
      // What was learnt before TLS is forgotten, so ehloName stays empty unless the client greets
      // again.
      current = SmtpReceived{};
    } else if (startsWithNoCase(command, "AUTH PLAIN")) {
      if (!authOffered()) {
        connection.send("503 5.5.1 AUTH not available\r\n");
        continue;
      }
      std::string encoded = trim(command.substr(10));
      // The client may send its response on the command line or wait for the empty 334 challenge;
      // both ways end in the same decoding.
      if (encoded.empty()) {
        connection.send("334 \r\n");
        const auto response = connection.readLine();
        if (!response) return;
        record(*response);
        encoded = *response;
      }
      const std::string decoded = base64Decode(encoded);
      // The decoded form is identity, NUL, user, NUL, password. For NUL "ana" NUL "x1" the
      // separators are at 0 and 4, so the user is the 3 characters from 1 and the password starts
      // at 5. The identity in front is ignored.
      const std::size_t first = decoded.find('\0');
      const std::size_t second = decoded.find('\0', first + 1);
      if (first == std::string::npos || second == std::string::npos) {
        connection.send("501 5.5.2 Bad AUTH PLAIN\r\n");
        continue;
      }
      checkCredentials(decoded.substr(first + 1, second - first - 1), decoded.substr(second + 1));
    } else if (startsWithNoCase(command, "AUTH LOGIN")) {
      if (!authOffered()) {
        connection.send("503 5.5.1 AUTH not available\r\n");
        continue;
      }
      std::string user = trim(command.substr(10));
      // A user name given on the command line skips the first prompt; the password is prompted for
      // in either case.
      if (user.empty()) {
        connection.send("334 VXNlcm5hbWU6\r\n");
        const auto response = connection.readLine();
        if (!response) return;
        record(*response);
        user = *response;
      }
      connection.send("334 UGFzc3dvcmQ6\r\n");
      const auto password = connection.readLine();
      if (!password) return;
      record(*password);
      checkCredentials(base64Decode(user), base64Decode(*password));
    } else if (startsWithNoCase(command, "MAIL FROM:")) {
      if (!authenticated) {
        connection.send("530 5.7.0 Authentication required\r\n");
        continue;
      }
      current.mailFrom = addressIn(command);
      // A new sender starts a new envelope, so recipients of an unfinished one are not carried
      // over.
      current.rcptTo.clear();
      connection.send("250 2.1.0 Ok\r\n");
    } else if (startsWithNoCase(command, "RCPT TO:")) {
      const std::string address = addressIn(command);
      const auto& rejected = options_.rejectedRecipients;
      // The comparison is exact, including case, so the option must spell the address as the
      // client sends it. A refused address doesn't end the transaction; the others still count.
      if (std::find(rejected.begin(), rejected.end(), address) != rejected.end()) {
        connection.send("550 5.1.1 Recipient rejected\r\n");
        continue;
      }
      current.rcptTo.push_back(address);
      connection.send("250 2.1.5 Ok\r\n");
    } else if (startsWithNoCase(command, "DATA")) {
      // Holds when no RCPT TO came or when the recipients were all refused.
      if (current.rcptTo.empty()) {
        connection.send("503 5.5.1 No valid recipients\r\n");
        continue;
      }
      connection.send("354 End data with <CR><LF>.<CR><LF>\r\n");
      std::string data;
      for (;;) {
        const auto dataLine = connection.readLine();
        // A connection lost in the middle of the data stores no message.
        if (!dataLine) return;
        if (*dataLine == ".") break;
        // A line sent as "..x" is stored as ".x". A lone "." has already ended the loop, so it
        // never gets here. Message lines are not added to the command log.
        data += (dataLine->starts_with("..") ? dataLine->substr(1) : *dataLine) + "\r\n";
      }
      current.data = std::move(data);
      current.tls = connection.tls();
      {
        // Stored before the 250 goes out, so a client that has seen the reply will find its
        // message in messages().
        const std::lock_guard lock(mutex_);
        messages_.push_back(current);
      }
      current.rcptTo.clear();
      connection.send("250 2.0.0 Ok: queued\r\n");
    } else if (startsWithNoCase(command, "RSET") || startsWithNoCase(command, "NOOP")) {
      current.rcptTo.clear();
      connection.send("250 2.0.0 Ok\r\n");
    } else if (startsWithNoCase(command, "QUIT")) {
      connection.send("221 2.0.0 Bye\r\n");
      return;
    } else {
      connection.send("502 5.5.2 Command not recognized\r\n");
    }
  }
}

std::map<std::string, std::string> mimeHeaders(const std::string& message) {
  std::map<std::string, std::string> headers;
  std::string name;
  std::string value;
  const auto flush = [&] {
    // emplace keeps the first value of a repeated field; later ones are ignored. An empty name
    // means there is no field to store, at the start or after a line without a colon.
    if (!name.empty()) headers.emplace(lower(name), trim(value));
    name.clear();
    value.clear();
  };
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find("\r\n", at);
    if (end == std::string::npos) end = message.size();
    const std::string line = message.substr(at, end - at);
    at = end + 2;
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      // A folded line keeps its leading blank, which separates it from the text before. The field
      // is stored only when the next one starts or the headers end, since more folds may follow.
      value += line;
      continue;
    }
    flush();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
  }
  flush();
  return headers;
}

// Calls itself on the pieces of a multipart body, which gives nested parts in reading order. The
// containers' own headers are not in the result.
std::vector<MimePart> mimeParts(const std::string& message) {
  const auto headers = mimeHeaders(message);
  const std::size_t bodyStart = message.find("\r\n\r\n");
  const std::string body = bodyStart == std::string::npos ? "" : message.substr(bodyStart + 4);
  const auto type = headers.find("content-type");
  if (type != headers.end() && startsWithNoCase(type->second, "multipart/")) {
    const std::string delimiter = "--" + headerParameter(type->second, "boundary");
    std::vector<MimePart> parts;
    // Text before the first delimiter is skipped.
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
      std::size_t start = at + delimiter.size();
      // The delimiter followed by "--" closes the multipart.
      if (body.compare(start, 2, "--") == 0) break;
      start = body.find("\r\n", start);
      if (start == std::string::npos) break;
      start += 2;
      // The CR LF before a delimiter belongs to the delimiter, so it is left out of the part. A
      // part with no delimiter after it is dropped.
      const std::size_t next = body.find("\r\n" + delimiter, start);
      if (next == std::string::npos) break;
      for (auto& part : mimeParts(body.substr(start, next - start)))
        parts.push_back(std::move(part));
      // Steps over that CR LF, so that `at` again points at a delimiter as the loop expects.
      at = next + 2;
    }
    return parts;
  }
  MimePart part;
  part.headers = headers;
  const auto encoding = headers.find("content-transfer-encoding");
  const std::string kind = encoding == headers.end() ? "" : lower(encoding->second);
  if (kind == "base64")
    part.body = base64Decode(body);
  else if (kind == "quoted-printable")
    part.body = quotedPrintableDecode(body, false);
  else
    part.body = body;
  return {part};
}

std::string decodeHeaderWords(const std::string& value) {
  std::string out;
  std::size_t at = 0;
  bool afterWord = false;
  while (at < value.size()) {
    // Each search passes npos on to the following ones, so a single test of `end` covers a word
    // incomplete at any point; the rest is then copied unchanged. In "=?UTF-8?Q?a_b?=" the marks
    // are at 0, 7, 9 and 13, and the text "a_b" decodes to "a b".
    const std::size_t start = value.find("=?", at);
    const std::size_t charsetEnd = start == std::string::npos ? start : value.find('?', start + 2);
    const std::size_t encodingEnd =
        charsetEnd == std::string::npos ? charsetEnd : value.find('?', charsetEnd + 1);
    // The search starts after the "?" that closes the encoding; otherwise a Q text beginning with
    // "=C3" would be taken for the end of the word.
    const std::size_t end =
        encodingEnd == std::string::npos ? encodingEnd : value.find("?=", encodingEnd + 1);
    if (end == std::string::npos) {
      out += value.substr(at);
      break;
    }
    const std::string between = value.substr(at, start - at);
    // Blanks between two encoded words are not part of the text.
    if (!(afterWord && trim(between).empty())) out += between;
    const std::string encoding = lower(value.substr(charsetEnd + 1, encodingEnd - charsetEnd - 1));
    const std::string text = value.substr(encodingEnd + 1, end - encodingEnd - 1);
    // The charset is not looked at: the decoded bytes are appended as they are.
    out += encoding == "b" ? base64Decode(text) : quotedPrintableDecode(text, true);
    afterWord = true;
    at = end + 2;
  }
  return out;
}

}  // namespace testsupport
