/*
 * Opens a new print queue device, owned by the caller, per call.
 */
#include "app/devices/raw_printers.h"

namespace app {

std::unique_ptr<RawPrinterDevice> SystemRawPrinters::open(const std::string& name) {
  return std::make_unique<RawPrintQueue>(name);
}

}  // namespace app
