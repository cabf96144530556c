#include "app/net/smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "fiscal/base/time/time_zone.h"
#include "fiscal/dfe/curl_handles.h"
#include "fiscal/dfe/openssl_handles.h"

namespace app {

namespace {

namespace lcurl = fiscal::lcurl;

void append(lcurl::List& list, const std::string& text) {
  // The head of the list stays the same once there is one.
  curl_slist* head = curl_slist_append(list.get(), text.c_str());
  if (head == nullptr)
    throw ESmtpError("Falha ao montar o e-mail: sem memória", CURLE_OUT_OF_MEMORY);
  if (!list) list.reset(head);
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A header text on one line: line breaks would start header fields of their own.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Addresses go into SMTP commands and header fields as they are: nothing that ends either.
std::string checkedAddress(const std::string& address) {
  std::string value = trimmed(address);
  if (value.find_first_of("\r\n<>") != std::string::npos || value.empty())
    throw ESmtpError("Endereço de e-mail inválido: \"" + oneLine(address) + "\"", 0);
  return value;
}

// Each item may hold a list of addresses separated by "," or ";" (as a customer's e-mail field
// does): every address a recipient of its own.
std::vector<std::string> addresses(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& item : list) {
    std::size_t start = 0;
    while (start <= item.size()) {
      const std::size_t end = std::min(item.find_first_of(",;", start), item.size());
      const std::string address = trimmed(item.substr(start, end - start));
      if (!address.empty()) out.push_back(checkedAddress(address));
      start = end + 1;
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items)
    out += (out.empty() ? "" : ", ") + item;
  return out;
}

bool plainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
}

// The display name and address of the sender.
std::string mailbox(const std::string& name, const std::string& address) {
  const std::string display = trimmed(oneLine(name));
  if (display.empty()) return address;
  if (!plainAscii(display)) return EncodeHeaderText(display) + " <" + address + ">";
  std::string quoted = "\"";
  for (const char c : display) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + address + ">";
}

void addTextPart(curl_mime* mime, const std::string& text, const std::string& type) {
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_data(part, text.data(), text.size());
  curl_mime_type(part, type.c_str());
  curl_mime_encoder(part, "quoted-printable");
}

bool unreachable(CURLcode code) {
  return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT;
}

}  // namespace

std::string EncodeHeaderText(const std::string& text) {
  if (plainAscii(text)) return text;
  constexpr std::size_t kBytesPerWord = 45;  // 60 Base64 characters: words of 72
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(at + kBytesPerWord, text.size());
    // Back off to the start of a character.
    while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + fiscal::ossl::base64Encode(std::string_view(text).substr(at, end - at)) +
           "?=";
    at = end;
  }
  return out;
}

std::string MailDate(fiscal::DateTime instant, const std::string& fuso) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const fiscal::DateTimeParts p = instant.parts();
  std::string offset = fuso;
  offset.erase(std::remove(offset.begin(), offset.end(), ':'), offset.end());
  if (offset.size() != 5) offset = "+0000";
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02u:%02u:%02u %s",
                kDays[static_cast<std::size_t>(instant.dayOfWeek() - 1)], p.day,
                kMonths[p.month - 1], p.year, p.hour, p.minute, p.second, offset.c_str());
  return text;
}

void TDEDeDevi::Enviar(const fiscal::TDFeMensagemEmail& mensagem) {
  const std::string host = trimmed(Host);
  if (host.empty()) throw ESmtpError("Servidor de e-mail não informado", 0);
  if (trimmed(From).empty()) throw ESmtpError("Remetente do e-mail não informado", 0);
  const std::string from = checkedAddress(From);
  const std::vector<std::string> para = addresses(mensagem.Para);
  const std::vector<std::string> copia = addresses(mensagem.CC);
  const std::vector<std::string> responder = addresses(mensagem.ResponderPara);
  if (para.empty() && copia.empty()) throw ESmtpError("Nenhum destinatário informado", 0);
  for (const auto& anexo : mensagem.Anexos) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(anexo, error))
      throw ESmtpError("Anexo não encontrado: " + anexo, 0);
  }

  const std::string port = trimmed(Port);
  const std::string url =
      std::string(SetSSL ? "smtps://" : "smtp://") + host + (port.empty() ? "" : ":" + port);
  lcurl::List headers;
  append(headers, "Date: " + MailDate(clock_.now(), fiscal::FusoHorarioDoSistema()));
  append(headers, "From: " + mailbox(FromName, from));
  if (!para.empty()) append(headers, "To: " + joined(para));
  if (!copia.empty()) append(headers, "Cc: " + joined(copia));
  if (!responder.empty()) append(headers, "Reply-To: " + joined(responder));
  append(headers, "Subject: " + EncodeHeaderText(oneLine(mensagem.Assunto)));
  lcurl::List recipients;
  for (const auto& address : para)
    append(recipients, "<" + address + ">");
  for (const auto& address : copia)
    append(recipients, "<" + address + ">");
  const std::string mailFrom = "<" + from + ">";
  const std::string charset = "; charset=" + DefaultCharset;

  const int tries = std::max(1, Attempts);
  for (int attempt = 1;; ++attempt) {
    lcurl::Handle curl(curl_easy_init());
    if (!curl) throw ESmtpError("Falha ao iniciar o envio de e-mail", CURLE_FAILED_INIT);
    CURL* h = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};

    // The body as plain text and HTML alternatives, then the attachments.
    lcurl::Mime mime(curl_mime_init(h));
    curl_mime* alternatives = curl_mime_init(h);
    addTextPart(alternatives, mensagem.CorpoAlternativo, "text/plain" + charset);
    addTextPart(alternatives, mensagem.Corpo, "text/html" + charset);
    curl_mimepart* corpo = curl_mime_addpart(mime.get());
    curl_mime_subparts(corpo, alternatives);  // owned by the message from here
    curl_mime_type(corpo, "multipart/alternative");
    for (const auto& anexo : mensagem.Anexos) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_filedata(part, anexo.c_str());
      curl_mime_encoder(part, "base64");
    }
    for (const auto& anexo : mensagem.AnexosEmMemoria) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_data(part, anexo.Conteudo.data(), anexo.Conteudo.size());
      curl_mime_filename(part, oneLine(anexo.NomeArquivo).c_str());
      curl_mime_encoder(part, "base64");
    }

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(TimeOut, 1000)));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(TimeOut, 1000)));
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     static_cast<long>(SetSSL || SetTLS ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    lcurl::VerifyTlsPeer(h, CABundle);
    if (!Username.empty()) {
      curl_easy_setopt(h, CURLOPT_USERNAME, Username.c_str());
      curl_easy_setopt(h, CURLOPT_PASSWORD, Password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) return;
    if (unreachable(code) && attempt < tries) continue;
    std::string message = "Falha ao enviar e-mail por " + url + ": ";
    message += errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    message += " (curl " + std::to_string(static_cast<int>(code)) + ")";
    throw ESmtpError(message, static_cast<int>(code));
  }
}

}  // namespace app
