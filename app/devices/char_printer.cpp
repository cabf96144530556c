/*
 * Turns text into bytes and delivers them as one raw job to a file or to the system's print queue.
 * TCharPrinter makes one byte of each character and passes them in pieces to a TPrinterStream,
 * which opens the job on the device when built and ends it once. RawFileSink writes the bytes as
 * they come, while RawPrintQueue gathers them in a temporary file and runs lp only in EndDoc.
 * ERawPrinter is raised from EndDoc, so a caller learns of it through CloseDoc or Close, not
 * through a destructor. The device is held by reference and must outlive printer and stream.
 */
#include "app/devices/char_printer.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

namespace app {

namespace {

constexpr std::size_t kTamanhoPedaco = 256;

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File sink

RawFileSink::RawFileSink(std::filesystem::path path) : path_(std::move(path)) {}

RawFileSink::~RawFileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RawFileSink::StartDoc(const std::string& /*title*/) {
  if (file_ != nullptr) return false;
  file_ = std::fopen(path_.c_str(), "wb");
  return file_ != nullptr;
}

std::size_t RawFileSink::WritePrinter(std::string_view bytes) {
  if (file_ == nullptr) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void RawFileSink::EndDoc() {
  if (file_ == nullptr) return;
  // Writes are buffered, so a full disk may show only when fclose flushes; both the stream's error
  // mark and the result of fclose decide.
  const bool falhou = std::ferror(file_) != 0;
  const int fechou = std::fclose(file_);
  const int erro = errno;
  // Cleared before the throw: the stream is gone even when fclose fails, and a second fclose on it
  // would be undefined.
  file_ = nullptr;
  if (falhou || fechou != 0) {
    throw ERawPrinter("Não foi possível gravar a impressão em " + path_.string() + ": " +
                      std::strerror(erro));
  }
}

// ---------------------------------------------------------------------------------------------
// System print queue

struct RawPrintQueue::Spool {
  QTemporaryFile file;
  std::string title;
};

RawPrintQueue::RawPrintQueue(std::string printer, std::chrono::milliseconds timeout)
    : printer_(std::move(printer)), timeout_(timeout) {}

// Defined here because unique_ptr needs the complete Spool to delete it, and the header only
// declares that type.
RawPrintQueue::~RawPrintQueue() = default;

bool RawPrintQueue::StartDoc(const std::string& title) {
  if (spool_) return false;
  auto spool = std::make_unique<Spool>();
  if (!spool->file.open()) return false;
  spool->title = title;
  spool_ = std::move(spool);
  return true;
}

std::size_t RawPrintQueue::WritePrinter(std::string_view bytes) {
  if (!spool_) return 0;
  const qint64 written = spool_->file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return written < 0 ? 0 : static_cast<std::size_t>(written);
}

void RawPrintQueue::EndDoc() {
  if (!spool_) return;
  // Taken out of the member first, so the queue can open another job and the temporary file is
  // removed on every way out, exceptions included.
  const std::unique_ptr<Spool> spool = std::move(spool_);
  const QString fila = printer_.empty() ? QStringLiteral("padrão") : q(printer_);
  // lp reads the file by its name, so bytes still in Qt's buffer would be missing from the print.
  if (!spool->file.flush()) {
    throw ERawPrinter("Não foi possível preparar a impressão para a fila " + fila.toStdString() +
                      ": " + spool->file.errorString().toStdString());
  }
  QStringList argumentos;
  if (!printer_.empty()) argumentos << QStringLiteral("-d") << q(printer_);
  argumentos << QStringLiteral("-o") << QStringLiteral("raw");
  if (!spool->title.empty()) argumentos << QStringLiteral("-t") << q(spool->title);
  argumentos << spool->file.fileName();

  QProcess lp;
  lp.start(QStringLiteral("lp"), argumentos);
  const std::string prefixo = "Impressão na fila " + fila.toStdString() + " não aceita: ";
  // The time-out applies to the start and again to the run, so the two waits together can last up
  // to twice timeout_.
  if (!lp.waitForStarted(static_cast<int>(timeout_.count()))) {
    throw ERawPrinter(prefixo + "lp não pôde ser executado (" + lp.errorString().toStdString() +
                      ")");
  }
  if (!lp.waitForFinished(static_cast<int>(timeout_.count()))) {
    lp.kill();
    // Gives the killed process up to a second to end before the QProcess is destroyed.
    lp.waitForFinished(1000);
    throw ERawPrinter(prefixo + "lp não respondeu em " + std::to_string(timeout_.count()) + " ms");
  }
  // A crashed lp has no meaningful exit code, so the exit status is tested as well.
  if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
    const QString mensagem = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
    throw ERawPrinter(prefixo + "lp terminou com código " + std::to_string(lp.exitCode()) +
                      (mensagem.isEmpty() ? std::string() : ": " + mensagem.toStdString()));
  }
}

// ---------------------------------------------------------------------------------------------
// Stream and printer

TPrinterStream::TPrinterStream(RawPrinterDevice& printer, std::string title)
    : printer_(printer), title_(std::move(title)) {
  // The parameter was moved from in the initialiser list; only title_ still holds the name.
  open_ = printer_.StartDoc(title_);
}

TPrinterStream::~TPrinterStream() {
  try {
    Close();
  } catch (const ERawPrinter& erro) {
    // A destructor cannot raise: the one place left to say it.
    std::cerr << erro.what() << '\n';
  }
}

int TPrinterStream::Write(const char* buffer, int count) {
  if (!open_ || count <= 0) return 0;
  return static_cast<int>(printer_.WritePrinter(std::string_view(buffer, count)));
}

void TPrinterStream::Close() {
  if (!open_) return;
  // Marked closed before EndDoc, which may throw; the destructor then finds nothing left to end.
  open_ = false;
  printer_.EndDoc();
}

TCharPrinter::~TCharPrinter() = default;

bool TCharPrinter::OpenDoc(const QString& aTitle) {
  if (!stream_) {
    auto stream = std::make_unique<TPrinterStream>(printer_, aTitle.toStdString());
    if (stream->Handle()) stream_ = std::move(stream);
  }
  return stream_ != nullptr;
}

bool TCharPrinter::SendData(const QString& aData) {
  if (!stream_) return false;
  std::vector<char> bytes;
  bytes.reserve(static_cast<std::size_t>(aData.size()));
  // Counting in UCS-4 keeps a character outside the basic plane at one byte instead of two. U+00E9
  // becomes E9, and U+20AC is cut to AC.
  for (const char32_t codigo : aData.toUcs4())
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(codigo & 0xFFu)));
  // A piece the device did not take whole ends the text there: what follows would print out of
  // place.
  for (std::size_t inicio = 0; inicio < bytes.size(); inicio += kTamanhoPedaco) {
    // The last piece takes what remains: 600 bytes go as 256, 256 and 88.
    const std::size_t tamanho = std::min(kTamanhoPedaco, bytes.size() - inicio);
    const int escritos = stream_->Write(bytes.data() + inicio, static_cast<int>(tamanho));
    if (escritos != static_cast<int>(tamanho)) return false;
  }
  return true;
}

void TCharPrinter::CloseDoc() {
  if (!stream_) return;
  // The local owner destroys the stream even when Close throws, so OpenDoc can start a new
  // document afterwards.
  const std::unique_ptr<TPrinterStream> stream = std::move(stream_);
  stream->Close();
}

}  // namespace app
