/*
 * Runs one blocking Enviar call in a worker thread and keeps its outcome under stateMutex_ for the
 * caller to collect. Execute takes the shared send lock, checks for an abort, sends, and records
 * the answer or error with the end time before waking the waiter. The object owns its strategy and
 * copies of the texts, so it can outlive the call that created it.
 */
#include "fiscal/dfe/dfe_send_thread.h"

#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace fiscal {

TDFeSendThread::TDFeSendThread(TDFeSSL* owner, std::unique_ptr<TDFeSSLHttpClass> http,
                               std::shared_ptr<std::mutex> sendLock, std::string_view conteudoXml,
                               std::string_view url, std::string_view soapAction,
                               std::string_view mimeType)
    : http_(std::move(http)),
      sendLock_(std::move(sendLock)),
      conteudoXml_(conteudoXml),
      url_(url),
      soapAction_(soapAction),
      mimeType_(mimeType) {
  // Checked before the thread starts: a throwing constructor runs no destructor, so nothing would
  // join it.
  if (owner == nullptr || !http_ || !sendLock_ || conteudoXml_.empty() || url_.empty())
    throw EFiscalDFeException("TDFeSendThread, parâmetros inválidos");
  thread_ = std::thread([this] { Execute(); });
}

TDFeSendThread::~TDFeSendThread() {
  Abort();
  thread_.join();
}

void TDFeSendThread::Execute() {
  std::string response;
  std::string error;
  {
    const std::lock_guard lock(*sendLock_);
    bool aborted = false;
    {
      // Read once the send lock is held, so an abort during the wait still prevents the exchange.
      const std::lock_guard state(stateMutex_);
      aborted = aborted_;
    }
    if (!aborted) {
      // An exception leaving the thread function would end the program; it becomes text instead.
      try {
        response = http_->Enviar(conteudoXml_, url_, soapAction_, mimeType_);
      } catch (const std::exception& failure) {
        error = failure.what();
      } catch (...) {
        error = "Erro desconhecido";
      }
    }
  }
  {
    const std::lock_guard state(stateMutex_);
    response_ = std::move(response);
    exceptMessage_ = std::move(error);
    endedAt_ = std::chrono::steady_clock::now();
    done_ = true;
  }
  ended_.notify_all();
}

bool TDFeSendThread::AguardarAte(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(stateMutex_);
  ended_.wait_until(lock, deadline, [this] { return done_; });
  // An exchange ending 3 ms late may be done when the waiter wakes; its end time still rejects it.
  return done_ && endedAt_ <= deadline;
}

void TDFeSendThread::Abort() {
  {
    const std::lock_guard state(stateMutex_);
    if (done_) return;
    aborted_ = true;
  }
  http_->Abortar();
}

bool TDFeSendThread::Done() const {
  const std::lock_guard state(stateMutex_);
  return done_;
}

std::string TDFeSendThread::Response() const {
  const std::lock_guard state(stateMutex_);
  return response_;
}

std::string TDFeSendThread::ExceptMessage() const {
  const std::lock_guard state(stateMutex_);
  return exceptMessage_;
}

}  // namespace fiscal
