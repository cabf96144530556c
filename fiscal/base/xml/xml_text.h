#pragma once
// Text-level XML helpers: the value of an element found by its tag without parsing, text between
// markers, XML and HTML entities, and the XML declaration. They never parse, validate or throw:
// an absent tag, marker or declaration gives an empty text or the input unchanged. Text is UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

// The declaration that EnsureUtf8Declaration puts in front.
inline constexpr std::string_view kUtf8Declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The content of the first element whose name starts with `tag` (case ignored, so "NFe" also
// finds "nfeProc"); with `wholeElement` the element itself from "<" through its end tag's ">".
// With `namespaceRetry`, when nothing is found, retries once with the prefix of the first
// ":" + tag in the text ("ns2:cStat"). Empty when absent.
std::string TagValue(std::string_view xml, std::string_view tag, bool wholeElement = false,
                     bool namespaceRetry = false);

// The first non-blank TagValue of the tags, tried in order, trimmed; empty when none.
std::string FirstTagValue(const std::vector<std::string_view>& tags, std::string_view xml,
                          bool wholeElement = false, bool namespaceRetry = false);

// The text between the first "<tag>" (no attributes) and the next "</tag>"; without an end tag,
// everything after the start tag but the text's last character. Empty without a start tag.
std::string InnerElementText(std::string_view text, std::string_view tag,
                             bool caseInsensitive = false);

// The text after the first `startMarker` up to the first `endMarker` that follows it, or with
// `withMarkers` from the start marker through that end marker. Empty when either is missing.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, bool withMarkers = false);

// Decoding: every entity ("&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&apos;", the Portuguese
// HTML letters such as "&ccedil;", and "&#D;" / "&#xH;" references) becomes its character in one
// left-to-right pass, so "&amp;lt;" gives "&lt;"; anything malformed stays as written. The bytes
// are read by BytesToText with `utf8`. Encoding escapes & < > " and '.
std::string ConvertXmlEntities(std::string_view bytes, bool decode, bool utf8 = true);

// Every occurrence of `substring` replaced from left to right without overlap (UTF-8 kept).
std::string ReplaceAllAnsi(std::string_view text, std::string_view substring,
                           std::string_view replacement);

// True when the first 50 characters hold "encoding" and then "utf-8" (case ignored).
bool DeclaresUtf8(std::string_view text);
// The text behind kUtf8Declaration; an existing declaration of another encoding is replaced, so
// the result never holds two. A text that already declares UTF-8 is returned unchanged.
std::string EnsureUtf8Declaration(std::string_view text);
// A text that declares UTF-8 without its declaration; any other text unchanged.
std::string DecodeUtf8Xml(std::string_view text);

// The declaration: from the first "<?xml" followed by a blank or "?" through the next "?>";
// empty when there is none (other processing instructions are not declarations).
std::string XmlDeclarationOf(std::string_view text);
// The text without its declaration; unchanged when it has none.
std::string StripXmlDeclaration(std::string_view text);
// `declaration` put in front when it starts with "<?" and ends with "?>" and the text has no
// declaration of its own; otherwise the text unchanged.
std::string AddXmlDeclaration(std::string_view text, std::string_view declaration);

}  // namespace fiscal
