#pragma once
// The raw printers of the point of sale by name: the receipt printer named in "cupom.ini", the
// printer of the text reports and the system's default queue. The program uses the system's
// queues; tests hand in file sinks.

#include <memory>
#include <string>

#include "app/devices/char_printer.h"

namespace app {

class RawPrinters {
 public:
  virtual ~RawPrinters() = default;
  // The device of the printer `name` (empty: the default queue); nullptr when there is no such
  // printer.
  virtual std::unique_ptr<RawPrinterDevice> open(const std::string& name) = 0;
};

// The system's print queues (RawPrintQueue, "lp"): every name gives a device; a queue that does
// not exist is reported when its job ends.
class SystemRawPrinters final : public RawPrinters {
 public:
  std::unique_ptr<RawPrinterDevice> open(const std::string& name) override;
};

}  // namespace app
