#pragma once
// Date masks: "dd" day, "mm" month, "yyyy" year, "hh" hour, "nn" minutes, "ss" seconds, "zzz"
// milliseconds, letters in either case; the short forms d, m, yy, h, n, s, z, the names ddd,
// dddd, mmm, mmmm from the format record, and "mm" right after an hour token meaning minutes
// ("hh:mm"). "/" and ":" write the record's date and time separators; text between quotes and
// any other character is copied.

#include <string>
#include <string_view>

#include "fiscal/base/text/format_settings.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal {

std::string formatDateMask(std::string_view mask, DateTime value,
                           const FormatSettings& settings = brazilianFormat());

}  // namespace fiscal
