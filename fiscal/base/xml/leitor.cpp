/*
 * Loads an XML text and reads it by plain text search, without building a tree. The whole text is
 * level 0; rExtrai cuts the requested occurrence of an element out of one level and stores it as
 * the next, up to level 10, and also in Grupo. rCampo, rCampoCNPJCPF and rAtributo then look in
 * Grupo alone, so what they return depends on the latest rExtrai call. Parents must therefore be
 * extracted before their children, and a level keeps its old text until it is extracted again,
 * even after another load. Absent elements yield empty or zero values, while malformed numbers and
 * dates raise EConvertError.
 */
#include "fiscal/base/xml/leitor.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_layout.h"

namespace fiscal {

namespace {

// Position of `upperNeedle` (already upper case, starting with '<') in `text`, ignoring the case
// of ASCII letters; npos when absent.
std::size_t findIgnoringCase(std::string_view text, std::string_view upperNeedle,
                             std::size_t from = 0) {
  // The needle must not be empty. Its first character is matched byte for byte by memchr, which is
  // enough because '<' has no case; the remaining characters are folded.
  const char first = upperNeedle.front();
  while (from + upperNeedle.size() <= text.size()) {
    const void* hit = std::memchr(text.data() + from, first, text.size() - from);
    if (hit == nullptr) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    // Later hits lie even closer to the end, so the search can stop here.
    if (at + upperNeedle.size() > text.size()) return std::string_view::npos;
    std::size_t k = 1;
    while (k < upperNeedle.size() && upperAscii(text[at + k]) == upperNeedle[k])
      ++k;
    if (k == upperNeedle.size()) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

[[noreturn]] void throwNotInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// An optional sign and digits; anything else raises the conversion error.
std::int64_t parseSignedInteger(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throwNotInteger(text);
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') throwNotInteger(text);
    const int digit = c - '0';
    // Tested before multiplying, so the sum cannot overflow. With value 922337203685477580 the
    // digit 7 still fits and gives INT64_MAX, while 8 lowers the limit to 922337203685477579 and
    // raises the error.
    if (value > (INT64_MAX - digit) / 10) throwNotInteger(text);
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// Digits at 1-based characters first..first+count-1 of a date or time text.
unsigned datePart(std::string_view text, std::size_t first, std::size_t count) {
  // A text that ends early gives a shorter piece, which is still accepted: the day of "2024-05-3"
  // is 3. A start past the end gives an empty piece and raises the error.
  const std::string_view piece = first - 1 < text.size() ? text.substr(first - 1, count) : "";
  if (piece.empty()) throwNotInteger(piece);
  unsigned value = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') throwNotInteger(piece);
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// Year and hour act as switches: a zero year skips the whole date, a zero hour the whole time.
// Separators between the parts are never checked, and text after the last part is ignored.
struct DateLayout {
  std::size_t year = 0, month = 0, day = 0;  // 1-based starts; 0: not in the text
  std::size_t hour = 0, minute = 0, second = 0;
  std::size_t yearDigits = 4;
};

DateTime parseDate(std::string_view text, const DateLayout& layout) {
  DateTimeParts parts;
  if (layout.year != 0) {
    parts.year = static_cast<int>(datePart(text, layout.year, layout.yearDigits));
    parts.month = datePart(text, layout.month, 2);
    parts.day = datePart(text, layout.day, 2);
  }
  if (layout.hour != 0) {
    parts.hour = datePart(text, layout.hour, 2);
    parts.minute = datePart(text, layout.minute, 2);
    parts.second = datePart(text, layout.second, 2);
  }
  // The digits may be well formed and still name no real date, such as month 13; fromParts then
  // gives no value.
  const std::optional<DateTime> date = DateTime::fromParts(parts);
  if (!date) throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  return *date;
}

}  // namespace

// Every line break (CR LF, CR or LF) becomes CR LF, and a last line without one gains it: "a\nb"
// is stored as "a\r\nb\r\n". Arquivo is replaced after the file has been opened and read, so a
// file that cannot be opened leaves the previous text in place.
bool TLeitor::CarregarArquivo(const std::string& caminhoArquivo) {
  std::ifstream file(caminhoArquivo, std::ios::binary);
  if (!file)
    throw std::filesystem::filesystem_error("cannot open the file", caminhoArquivo,
                                            std::error_code(errno, std::generic_category()));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
    throw std::filesystem::filesystem_error("cannot read the file", caminhoArquivo,
                                            std::make_error_code(std::errc::io_error));
  Arquivo.clear();
  Arquivo.reserve(text.size() + text.size() / 32);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    Arquivo.append(text, start, i - start);
    Arquivo += "\r\n";
    // The LF of a CR LF pair is skipped, or it would count as a second, empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    Arquivo.append(text, start);
    Arquivo += "\r\n";
  }
  return true;
}

// Unlike the overload for a path, this one keeps the bytes as they come, line breaks included.
bool TLeitor::CarregarArquivo(std::istream& stream) {
  Arquivo.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return true;
}

const std::string& TLeitor::nivel(int index) const {
  if (index < 0 || index > 10)
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return index == 0 ? Arquivo : FNivel[static_cast<std::size_t>(index)];
}

// Item counts from 1 and is located by skipping item - 1 closing tags. In
// "<det>1</det><det>2</det>", item 2 skips one and returns "<det>2</det>"; item 3 skips both,
// finds nothing more and returns an empty text, which lets a caller loop until the result is
// empty. An empty tagFim means the same name as tagInicio.
std::string TLeitor::rExtrai(int nivelIndex, std::string_view tagInicio, std::string_view tagFim,
                             int item) {
  if (nivelIndex < 1 || nivelIndex > 10)
    throw std::out_of_range("List index out of bounds (" + std::to_string(nivelIndex) + ")");
  const std::string_view start = trimView(tagInicio);
  const std::string_view end = trimView(tagFim).empty() ? start : trimView(tagFim);
  std::string_view text = nivel(nivelIndex - 1);
  std::string& level = FNivel[static_cast<std::size_t>(nivelIndex)];
  Grupo.clear();

  const std::string closing = "</" + std::string(end) + ">";
  const std::string closingPrefixed = "</" + std::string(end) + ":";
  const auto findClosing = [&](std::string_view in) {
    const std::size_t at = in.find(closing);
    return at != std::string_view::npos ? at : in.find(closingPrefixed);
  };

  const int source = nivelIndex - 1;
  const std::uint64_t sourceVersion = versions_[static_cast<std::size_t>(source)];
  int reached = 1;  // the item that starts where `text` starts
  // Reading items in sequence would recount the closing tags from the start each time, so the
  // search resumes at the mark left by the previous call. The mark holds only for the same level,
  // unchanged text, the same closing tag and an item not before it. Level 0 never uses it, because
  // loading a text advances no version.
  if (source > 0 && item > 1 && mark_.level == source && mark_.version == sourceVersion &&
      mark_.closing == closing && mark_.item <= item) {
    text.remove_prefix(mark_.offset);
    reached = mark_.item;
  }
  bool found = true;
  for (; reached < item && found; ++reached) {
    const std::size_t at = text.find(closing);
    found = at != std::string_view::npos;
    if (found) text.remove_prefix(at + closing.size());
  }
  // The offset is measured from the start of the source level, so it stays usable after the view
  // is gone.
  if (found && source > 0 && item > 1) {
    const std::string_view whole = nivel(source);
    mark_ = {source, sourceVersion, closing, item,
             static_cast<std::size_t>(text.data() - whole.data())};
  }
  if (found) {
    // Keep the text through the element's closing tag and one character more.
    const std::size_t close = findClosing(text);
    const std::size_t closeEnd =
        close == std::string_view::npos ? std::string_view::npos : text.find('>', close);
    // Cutting here stops the opening tag from being taken from a later element. Without a closing
    // tag the few characters kept cannot hold a complete element, so the result is empty.
    text = text.substr(0, closeEnd == std::string_view::npos ? end.size() + 3 : closeEnd + 2);
    // The bare tag is tried first, then one followed by attributes, then one followed by a colon.
    // The delimiter prevents "det" from matching "<detPag>".
    std::size_t open = text.find("<" + std::string(start) + ">");
    if (open == std::string_view::npos) open = text.find("<" + std::string(start) + " ");
    if (open == std::string_view::npos) open = text.find("<" + std::string(start) + ":");
    found = open != std::string_view::npos;
    if (found) {
      text.remove_prefix(open);
      const std::size_t cut = findClosing(text);
      const std::size_t after =
          cut == std::string_view::npos ? std::string_view::npos : text.find('>', cut);
      found = after != std::string_view::npos;
      if (found) Grupo = trimRightView(text.substr(0, after + 1));
    }
  }
  level = Grupo;
  // Advanced even when nothing was found, since the level's text was replaced; marks taken over
  // the old text thereby expire.
  ++versions_[static_cast<std::size_t>(nivelIndex)];
  return Grupo;
}

// The tag is matched without regard to case, but only in its form without attributes. If tagParada
// occurs before the field, the field counts as absent; this keeps a lookup from reaching into a
// later child group that uses the same tag name.
FieldValue TLeitor::rCampo(TpcnTipoCampo tipo, std::string_view tag,
                           std::string_view tagParada) const {
  const std::string tagUpper = upperAscii(trimView(tag));
  const std::string opening = "<" + tagUpper + ">";
  const std::size_t begin = findIgnoringCase(Grupo, opening);
  std::size_t stop = begin;
  if (!trimView(tagParada).empty()) {
    const std::size_t at = findIgnoringCase(Grupo, "<" + upperAscii(trimView(tagParada)) + ">");
    if (at != std::string_view::npos) stop = at;
  }
  std::string_view content;
  if (begin != std::string_view::npos && stop >= begin) {
    const std::size_t from = begin + opening.size();
    const std::size_t to = findIgnoringCase(Grupo, "</" + tagUpper + ">", from);
    if (to != std::string_view::npos)
      content = trimView(std::string_view(Grupo).substr(from, to - from));
  }

  switch (tipo) {
    case tcStr:
      return DecodificarEntidadesXML(content);
    case tcEsp:
      return std::string(content);
    // These kinds cannot be read and raise the error even when the element is absent.
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
      throw std::runtime_error("Tag <" + tagUpper + "> com conteúdo inválido. " +
                               std::string(content));
    default:
      break;
  }
  // Applies to date kinds too: an absent or empty date comes back as the integer 0, not as a date.
  if (content.empty()) return std::int64_t{0};
  try {
    return converted(tipo, content);
  } catch (const EConvertError& error) {
    // The platform's text, and the element it came from.
    throw EConvertError(std::string(error.what()) + " (<" + std::string(trimView(tag)) + ">)");
  }
}

FieldValue TLeitor::converted(TpcnTipoCampo tipo, std::string_view content) {
  switch (tipo) {
    case tcInt:
      return parseSignedInteger(content);
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10:
      return ParseFloatAnySep(content);
    case tcDat:
      // Positions fit "2024-05-31"; tcDatHor adds the time of "2024-05-31T10:20:30" and ignores a
      // zone suffix.
      return parseDate(content, {.year = 1, .month = 6, .day = 9});
    case tcDatHor:
      return parseDate(content,
                       {.year = 1, .month = 6, .day = 9, .hour = 12, .minute = 15, .second = 18});
    case tcHor:
      return parseDate(content, {.hour = 1, .minute = 4, .second = 7});
    case tcDatCFe:
      // The CFe kinds have no separators: "20240531", "102030", or both joined in tcDatHorCFe.
      return parseDate(content, {.year = 1, .month = 5, .day = 7});
    case tcHorCFe:
      return parseDate(content, {.hour = 1, .minute = 3, .second = 5});
    case tcDatVcto:
      // Day first, as in "31/05/2024".
      return parseDate(content, {.year = 7, .month = 4, .day = 1});
    case tcDatHorCFe:
      return parseDate(content,
                       {.year = 1, .month = 5, .day = 7, .hour = 9, .minute = 11, .second = 13});
    default:
      return std::int64_t{0};
  }
}

std::string TLeitor::rCampoCNPJCPF(std::string_view tagParada) const {
  std::string value = rCampo(tcStr, "CNPJ", tagParada).toText();
  // An absent CNPJ and a blank one are treated alike: both fall back to CPF.
  if (trimView(value).empty()) value = rCampo(tcStr, "CPF", tagParada).toText();
  return value;
}

// Matching is case-sensitive, unlike rCampo. The name may be passed with or without its "=". When
// the tag occurs in Grupo, a match before it is dropped and the search restarts at the tag; when
// it does not, the first match in the group is used.
std::string TLeitor::rAtributo(std::string_view atributo, std::string_view tag) const {
  const std::string name(trimView(atributo));
  if (name.empty()) return {};
  const std::string_view element = trimView(tag);
  const std::string_view group = Grupo;
  const auto findName = [&](std::size_t from) {
    if (name.back() == '=') return group.find(name, from);
    const std::size_t at = group.find(name + "=", from);
    return at != std::string_view::npos ? at : group.find(name + " ", from);
  };
  std::size_t at = findName(0);
  const std::size_t elementAt = element.empty() ? std::string_view::npos : group.find(element);
  if (elementAt != std::string_view::npos && (at == std::string_view::npos || at < elementAt))
    at = findName(elementAt);
  if (at == std::string_view::npos) return {};

  const std::string_view rest = trimView(group.substr(at + name.size()));
  const std::size_t doubleQuote = rest.find('"');
  const std::size_t apostrophe = rest.find('\'');
  // Whichever quote comes first delimits the value, so the other kind may appear inside it. A
  // missing quote is npos, the largest value, and so loses both comparisons.
  const char quote = apostrophe < doubleQuote ? '\'' : '"';
  const std::size_t open = std::min(doubleQuote, apostrophe);
  if (open == std::string_view::npos) return {};
  const std::size_t close = rest.find(quote, open + 1);
  if (close == std::string_view::npos) return {};
  return DecodificarEntidadesXML(rest.substr(open + 1, close - open - 1));
}

// Positions count from 1 and 0 means not found: "/" in "a/b/c" gives 4.
int TLeitor::PosLast(std::string_view subStr, std::string_view s) {
  if (subStr.empty()) return 0;
  const std::size_t at = s.rfind(subStr);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace fiscal
