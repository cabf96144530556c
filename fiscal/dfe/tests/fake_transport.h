/*
 * Stands in for the network in tests of code that sends through a Transport. The test queues
 * outcomes first, the code under test consumes them in order, and the test then reads the recorded
 * requests. With nothing queued, a send succeeds with status 200 and an empty body.
 */
#pragma once
// A scripted Transport: each send takes the next scripted outcome and records what was sent.

#include <deque>
#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/transport.h"

namespace fiscal::testing {

struct FakeOutcome {
  std::string body;
  int httpStatus = 200;
  int internalError = 0;  // a curl code: 28 time-out, 18 body cut short
};

struct SentRequest {
  std::string body, url, soapAction, mimeType;
};

class FakeTransport final : public Transport {
 public:
  std::deque<FakeOutcome> outcomes;
  std::vector<SentRequest> sent;

  std::string Enviar(std::string_view body, std::string_view url, std::string_view soapAction,
                     std::string_view mimeType) override {
    // Recorded before the outcome is judged, so a send that throws is listed too.
    sent.push_back(
        {std::string(body), std::string(url), std::string(soapAction), std::string(mimeType)});
    FakeOutcome outcome;
    if (!outcomes.empty()) {
      outcome = outcomes.front();
      outcomes.pop_front();
    }
    http_ = outcome.httpStatus;
    internal_ = outcome.internalError;
    // Both codes are stored by now, so a caller that catches the exception can still read them.
    if (internal_ != 0 || http_ < 200 || http_ > 202)
      throw EFiscalDFeException("Erro Interno: " + std::to_string(internal_) +
                                "\r\nErro HTTP: " + std::to_string(http_) +
                                "\r\nURL: " + std::string(url) + "\r\nfalha simulada");
    return outcome.body;
  }
  int HTTPResultCode() const override { return http_; }
  int InternalErrorCode() const override { return internal_; }

 private:
  int http_ = 0;
  int internal_ = 0;
};

}  // namespace fiscal::testing
