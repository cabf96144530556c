/*
 * Hands out one shared settings record, built from its member defaults on first use.
 */
#include "fiscal/base/text/format_settings.h"

namespace fiscal {

const FormatSettings& brazilianFormat() {
  static const FormatSettings settings;
  return settings;
}

}  // namespace fiscal
