#pragma once
// Fixed-width layout of UTF-8 text: widths and lengths count characters, never bytes.
// Zero fills never drop digits: a value wider than its field comes back whole, and a minus sign
// stays in front of the zeros.

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscal {

// The text without the characters 0..32 at both ends.
std::string trimText(std::string_view text);
// The same, as a view into `text`; `trimRightView` trims only the end.
std::string_view trimView(std::string_view text);
std::string_view trimRightView(std::string_view text);

// CR LF and lone CR become LF, then every LF becomes `lineBreak`. A text of blanks only is
// returned unchanged.
std::string NormalizeLineEnds(std::string_view text, std::string_view lineBreak);

// A shorter text padded with `fill` up to `width`; a longer one cut to its first `width`
// characters. A width of 0 or less gives the empty text.
std::string FitLeftAligned(std::string_view text, int width, char32_t fill = U' ');
// As FitLeftAligned, the padding in front; a longer text still loses its end, not its start.
std::string FitRightAligned(std::string_view text, int width, char32_t fill = U' ');
// Half the padding (rounded down) in front, the rest behind; a longer text is cut at the end.
std::string FitCentred(std::string_view text, int width, char32_t fill = U' ');

// Receipt line: the text cut to `width`, every `separator` widened with `fill` so the line fills
// the width exactly; when the gaps cannot be equal, the last ones get one character more.
// Without a separator the line is left-aligned. `trim` trims the line before spreading it.
std::string FitJustified(std::string_view text, int width, char32_t separator, char32_t fill,
                         bool trim);

// `count` blanks (none for 0 or less).
std::string SpaceString(int count);

// The trimmed text with '0' in front up to `width`. A longer text is returned whole; a leading
// '-' before digits stays in front of the zeros ("-5" in width 3 gives "-05").
std::string ZeroFillLeft(std::string_view text, int width);

// The decimal text of `value` zero-filled to `width` as ZeroFillLeft does: 12345 in width 3 is
// "12345", -5 in width 3 is "-05".
std::string ZeroFilledInt(int width, std::int64_t value);
std::string ZeroFilledNumberFwd(int width, std::int64_t value);

// The text without its leading '0' characters, keeping the last one ("0000" gives "0").
std::string StripLeadingZeros(std::string_view text);

// '0' in front up to `width` (0..255); a text already that long or longer is returned unchanged.
std::string ZeroPadToByteWidth(std::string_view text, int width);

// The text itself when it is not empty (when `trim`, not empty once trimmed), else `fallback`.
std::string TextOrDefault(std::string_view text, std::string_view fallback, bool trim);

}  // namespace fiscal
