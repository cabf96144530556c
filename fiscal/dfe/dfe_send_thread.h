#pragma once
// One SOAP POST run in a worker thread, so that the caller can give up at its own deadline. The
// thread holds the facade's send lock for the whole exchange, through an HTTP strategy object of
// its own.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace fiscal {

class TDFeSSL;
class TDFeSSLHttpClass;

class TDFeSendThread {
 public:
  // Starts at once. Throws EFiscalDFeException "TDFeSendThread, parâmetros inválidos" when there
  // is no owner, no strategy, or the envelope or the URL is empty.
  TDFeSendThread(TDFeSSL* owner, std::unique_ptr<TDFeSSLHttpClass> http,
                 std::shared_ptr<std::mutex> sendLock, std::string_view conteudoXml,
                 std::string_view url, std::string_view soapAction, std::string_view mimeType);
  // Aborts an unfinished exchange and waits for the thread to end.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  // Waits until the exchange has ended or `deadline` has passed; true when it ended by then (an
  // exchange that ends after the deadline counts as not ended, so its late answer is not used).
  bool AguardarAte(std::chrono::steady_clock::time_point deadline);
  // Makes the exchange fail: the one in progress at once, one still waiting for the lock before
  // it starts.
  void Abort();
  // The exchange has ended (with an answer or an error).
  bool Done() const;
  std::string Response() const;
  std::string ExceptMessage() const;

 private:
  void Execute();

  std::unique_ptr<TDFeSSLHttpClass> http_;
  std::shared_ptr<std::mutex> sendLock_;
  std::string conteudoXml_, url_, soapAction_, mimeType_;

  mutable std::mutex stateMutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool aborted_ = false;
  std::chrono::steady_clock::time_point endedAt_;
  std::string response_;
  std::string exceptMessage_;
  std::thread thread_;  // last: starts after everything it uses exists
};

}  // namespace fiscal
