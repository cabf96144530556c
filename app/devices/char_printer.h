#pragma once
// Plain text sent straight to a printer as a raw job, so that receipt and report printers print
// the characters (and control codes) as sent, one byte per character. The job goes to a raw
// printer device: a file (RawFileSink: every byte testable) or the system's print queue
// (RawPrintQueue: "lp -d <printer> -o raw").

#include <QString>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace app {

// A job the device could not deliver: the file or the queue and the cause.
class ERawPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a raw job goes. One job at a time.
class RawPrinterDevice {
 public:
  virtual ~RawPrinterDevice() = default;
  // Opens a job named `title`; false when it cannot be opened (nothing raised).
  virtual bool StartDoc(const std::string& title) = 0;
  // Hands the bytes to the open job; answers how many it took.
  virtual std::size_t WritePrinter(std::string_view bytes) = 0;
  // Ends the open job. Throws ERawPrinter when the job could not be delivered.
  virtual void EndDoc() = 0;
};

// The job's bytes in a file, created or overwritten when the job opens (a device path such as
// /dev/usb/lp0 is written the same way).
class RawFileSink final : public RawPrinterDevice {
 public:
  explicit RawFileSink(std::filesystem::path path);
  ~RawFileSink() override;
  bool StartDoc(const std::string& title) override;
  std::size_t WritePrinter(std::string_view bytes) override;
  void EndDoc() override;

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// The system's print queue: the job is spooled to a temporary file and handed to
// `lp [-d printer] -o raw -t title` when it ends; an empty printer name is the system's default
// printer. `lp` is looked up on PATH. Its failure, or no answer within `timeout`, is raised by
// EndDoc with lp's own message.
class RawPrintQueue final : public RawPrinterDevice {
 public:
  explicit RawPrintQueue(std::string printer = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
  ~RawPrintQueue() override;
  bool StartDoc(const std::string& title) override;
  std::size_t WritePrinter(std::string_view bytes) override;
  void EndDoc() override;

 private:
  struct Spool;
  std::string printer_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<Spool> spool_;
};

// One raw job on a device: opened when made (Handle() false when it could not be), closed when
// destroyed or by Close().
class TPrinterStream {
 public:
  TPrinterStream(RawPrinterDevice& printer, std::string title);
  // Closes the job; a failure here can only be written to standard error: use Close().
  ~TPrinterStream();
  TPrinterStream(const TPrinterStream&) = delete;
  TPrinterStream& operator=(const TPrinterStream&) = delete;

  bool Handle() const { return open_; }
  const std::string& Title() const { return title_; }
  // Hands `count` bytes of `buffer` to the job; answers how many the device took (0 without a
  // job).
  int Write(const char* buffer, int count);
  // Ends the job (nothing without one). Throws ERawPrinter when the device failed.
  void Close();

 private:
  RawPrinterDevice& printer_;
  std::string title_;
  bool open_ = false;
};

// Documents of text lines on a raw printer device. Line ends and printer control codes are the
// caller's: they are characters of the text.
class TCharPrinter {
 public:
  explicit TCharPrinter(RawPrinterDevice& printer) : printer_(printer) {}
  // Ends and closes an open job.
  ~TCharPrinter();
  TCharPrinter(const TCharPrinter&) = delete;
  TCharPrinter& operator=(const TCharPrinter&) = delete;

  // Opens a job named `aTitle` when none is open; answers whether a job is open afterwards.
  bool OpenDoc(const QString& aTitle);
  // Writes the text, one byte per character (the low eight bits of its code), in pieces of at
  // most 256 bytes. Without an open job it writes nothing and answers false; otherwise answers
  // whether the device took every byte.
  bool SendData(const QString& aData);
  // Ends the job (nothing without one); the document is closed even when the device failed, and
  // then ERawPrinter is raised.
  void CloseDoc();
  TPrinterStream* PrintStream() const { return stream_.get(); }

 private:
  RawPrinterDevice& printer_;
  std::unique_ptr<TPrinterStream> stream_;
};

}  // namespace app
