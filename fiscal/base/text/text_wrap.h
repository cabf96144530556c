#pragma once
// Cutting text into printer lines (receipts, ESC/POS). Columns count characters.

#include <string>
#include <string_view>

namespace fiscal {

// Word wrap at `columns`: a line breaks after the last LF or `breakChar` that fits (a break
// character right after the full width ends the line), or hard at the width when there is none;
// break characters at the start of a line are dropped, LFs among them kept. The lines are joined
// by CR LF. With columns <= 0 only the line ends change.
std::string WrapToColumns(std::string_view text, int columns, char32_t breakChar);

// Lines of at most `columns` characters cut at LFs and at the width, never between "<" and the
// tag name or "</" and the name (such a line may run two characters longer); each line ends in
// LF, and `pad` fills it with blanks to the width. At most `maxLines` lines (0: no limit); no
// line at all gives one LF (after a line of blanks with `pad`). Columns <= 0 cut at LFs only.
std::string FitLinesToColumns(std::string_view text, int columns, int maxLines, bool pad);

}  // namespace fiscal
