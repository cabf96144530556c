/*
 * Writes an XML document as text, group by group and field by field, and fills a TXT version
 * beside it when a TXT layout is loaded. wGrupo keeps the indentation level, the tag path shown in
 * alerts and the stack of TXT levels; the wCampo functions end in campo, which formats a value by
 * type, checks it and writes it. Findings go through wAlerta to ListaDeAlertas while writing goes
 * on. Groups must close in the reverse of their opening order, since a closing tag pops the latest
 * level. gtAjustarRegistros strips the TXT selectors and placeholders, so it belongs after the
 * last field.
 */
#include "fiscal/base/xml/gerador.h"

#include <cmath>
#include <cstdint>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscal/base/xml/xml_text.h"

namespace fiscal {

namespace {

constexpr std::string_view kNenhumValor = "Nenhum valor informado";
constexpr std::string_view kTamanhoMenor = "Tamanho menor que o mínimo permitido";
constexpr std::string_view kTamanhoMaior = "Tamanho maior que o máximo permitido";
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
// Ends in a blank because campo appends the number of places allowed.
constexpr std::string_view kCasasDecimais = "Numero máximo de casas decimais permitidas ";
constexpr std::string_view kPlaceholderEnd = "\xC2\xA8";  // "¨", the end of a TXT placeholder

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty search text is found at each position, so the loop below would never end.
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Goes on behind the inserted text, so a replacement that contains the search text is not
    // replaced again.
    pos += to.size();
  }
}

// A document number is valid when the document validator has nothing to say about it.
bool validCnpj(std::string_view digits) {
  return CNPJErrorText(digits).empty();
}
bool validCpf(std::string_view digits) {
  return CPFErrorText(digits).empty();
}

// Answers a signed count, so that callers can subtract it from a width and get a negative result
// for a text that is too long.
int characterCount(std::string_view text) {
  return static_cast<int>(utf8::length(text));
}

// Zeros in front up to `width` characters; a leading minus sign stays in front of them.
std::string zeroFilled(std::string text, int width) {
  const int missing = width - characterCount(text);
  if (missing <= 0) return text;
  // The minus sign counts toward the width but stays in front: "-5" at width 4 becomes "-005". An
  // empty text becomes all zeros.
  const std::size_t at = !text.empty() && text.front() == '-' ? 1 : 0;
  text.insert(at, static_cast<std::size_t>(missing), '0');
  return text;
}

void appendTwoDigits(std::string& out, unsigned value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

void appendYear(std::string& out, int year) {
  // The sign is taken off first so that the four-digit fill applies to the digits alone: 899 gives
  // "0899" and -5 gives "-0005".
  const std::string digits = std::to_string(year < 0 ? -year : year);
  if (year < 0) out.push_back('-');
  out.append(digits.size() < 4 ? 4 - digits.size() : 0, '0');
  out += digits;
}

// An empty separator gives the compact form, "20191225" in place of "2019-12-25".
void appendDate(std::string& out, const DateTimeParts& p, std::string_view separator) {
  appendYear(out, p.year);
  out += separator;
  appendTwoDigits(out, p.month);
  out += separator;
  appendTwoDigits(out, p.day);
}

void appendTime(std::string& out, const DateTimeParts& p, std::string_view separator) {
  appendTwoDigits(out, p.hour);
  out += separator;
  appendTwoDigits(out, p.minute);
  out += separator;
  appendTwoDigits(out, p.second);
}

// Answers -1 for a type without decimals; campo asks only for the tcDe types.
int decimalsOf(TpcnTipoCampo tipo) {
  switch (tipo) {
    case tcDe2:
      return 2;
    case tcDe3:
      return 3;
    case tcDe4:
      return 4;
    case tcDe6:
      return 6;
    case tcDe10:
      return 10;
    default:
      return -1;
  }
}

// A decimal field's value with `decimals` places ("." as separator), or nullopt when the value
// does not convert to a number.
struct DecimalText {
  std::string text;
  // Taken from the value before it is rounded: 0.001 at two places has the text "0.00" but is not
  // zero, so an optional field still writes it.
  bool zero = true;
  bool whole = true;  // no fractional part
};

std::optional<DecimalText> decimalText(const FieldValue& valor, int decimals, bool integerText) {
  // Money and Decimal10 are formatted from their own exact form; the other kinds pass through
  // double, which may carry binary rounding.
  if (const auto* money = std::get_if<Money>(&valor.storage())) {
    DecimalText result;
    result.zero = money->isZero();
    result.whole = money->units() % Money::kScale == 0;
    if (integerText) {
      result.text = money->toXml(0);
    } else {
      // Money has no more than kDecimals places to give, so the places asked for beyond them are
      // added as zeros.
      result.text = money->toXml(std::min(decimals, Money::kDecimals));
      if (decimals > Money::kDecimals)
        result.text.append(static_cast<std::size_t>(decimals - Money::kDecimals), '0');
    }
    return result;
  }
  if (const auto* decimal = std::get_if<Decimal10>(&valor.storage())) {
    DecimalText result;
    result.zero = decimal->isZero();
    result.whole = decimal->isWhole();
    result.text = decimal->toXml(integerText ? 0 : std::min(decimals, Decimal10::kDecimals));
    return result;
  }
  const std::optional<double> number = valor.tryDouble();
  if (!number) return std::nullopt;
  DecimalText result;
  result.zero = *number == 0;
  result.whole = std::trunc(*number) == *number;
  result.text = fixedDecimalText(*number, integerText ? 0 : decimals);
  return result;
}

// True when PrepararTextoXML would give the text back unchanged.
bool preparedAsItStands(std::string_view text, bool retirarEspacos, bool retirarAcentos) {
  // A false answer costs only the longer path, but a true one makes PrepararTextoXML skip all its
  // steps. A step added there that alters other characters therefore needs a matching test here.
  if (text.empty()) return true;
  if (static_cast<unsigned char>(text.front()) <= ' ' ||
      static_cast<unsigned char>(text.back()) <= ' ')
    return false;
  char previous = '\0';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Line breaks lie below the blank and are refused here too, which covers the replacement of
    // line ends.
    if (byte < ' ' || byte == 0x7F || (retirarAcentos && byte >= 0x80)) return false;
    if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') return false;
    if (retirarEspacos && c == ' ' && previous == ' ') return false;
    previous = c;
  }
  return true;
}

// Lines of a text as a Delphi string list reads them: CR LF, CR and LF all end a line, and a final
// line break adds no empty line.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, so that the pair ends one line and not two. "a\r\rb" does
    // keep its empty middle line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Ends each line with CR LF, the last one included; splitLines reads the result back as the same
// lines.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

bool TagNaLista(std::string_view tag, std::string_view lista) {
  std::size_t start = 0;
  while (start < lista.size()) {
    std::size_t end = lista.find('|', start);
    if (end == std::string_view::npos) end = lista.size();
    const std::string_view item = lista.substr(start, end - start);
    // Compares by prefix, so the item "det" matches a tag with attributes such as "det nItem=..."
    // and also a longer name such as "detPag". A closing tag begins with '/' and needs its own
    // item. Empty items are skipped, because every tag starts with the empty text.
    if (!item.empty() && tag.starts_with(item)) return true;
    start = end + 1;
  }
  return false;
}

std::string PrepararTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                             bool substituirQuebras, std::string_view quebraDeLinha) {
  // Fast path for the common plain text, which is returned as a copy without running the steps
  // below.
  if (preparedAsItStands(texto, retirarEspacos, retirarAcentos)) return std::string(texto);
  std::string text = retirarAcentos ? StripAccents(texto) : std::string(texto);
  text = ConvertXmlEntities(text, false, true);
  if (retirarEspacos) {
    std::string collapsed;
    collapsed.reserve(text.size());
    for (const char c : text) {
      // Only the blank itself is collapsed: "a   b" becomes "a b", while tabs and line breaks pass
      // through this loop.
      if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
      collapsed.push_back(c);
    }
    text.swap(collapsed);
  }
  if (substituirQuebras) text = NormalizeLineEnds(text, quebraDeLinha);
  // Trimming comes last, so blanks or line breaks left at the ends by the earlier steps go as
  // well.
  return std::string(trimView(text));
}

void TGerador::writeIndentation() {
  const int blanks = Opcoes.TamanhoIdentacao * Opcoes.FNivelIdentacao;
  // The level can fall to zero or below when more groups close than were opened; the test keeps a
  // negative count from becoming a huge unsigned length.
  if (blanks > 0) ArquivoFormatoXML.append(static_cast<std::size_t>(blanks), ' ');
}

void TGerador::updateTagPath(std::string_view tag) {
  if (tag.ends_with('/')) return;  // a self-closed element holds no fields
  // An opening tag goes into the path with its attributes, which is why closing it may need the
  // second search further down.
  if (!tag.starts_with('/')) {
    FTagNivel += '<';
    FTagNivel += tag;
    FTagNivel += '>';
    return;
  }
  const std::string_view name = tag.substr(1);
  if (name == "det") {
    // The item group carries its number as an attribute: cut it with everything after it.
    const std::size_t at = FTagNivel.find("<det");
    if (at != std::string::npos) FTagNivel.resize(at);
    return;
  }
  // Closing "/ide" on the path "<NFe><infNFe><ide>" cuts "<ide>" and leaves the rest. The first
  // match is the one removed.
  const std::string plain = "<" + std::string(name) + ">";
  std::size_t at = FTagNivel.find(plain);
  if (at != std::string::npos) {
    FTagNivel.erase(at, plain.size());
    return;
  }
  // A group opened with attributes ("<evento versao=...>").
  at = FTagNivel.find("<" + std::string(name) + " ");
  // A closing tag with no opening in the path changes nothing, as when the opening was on the list
  // of ignored tags.
  if (at == std::string::npos) return;
  const std::size_t end = FTagNivel.find('>', at);
  FTagNivel.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

void TGerador::abrirNivelTXT(std::string_view id, bool comFechamento) {
  // Counted before gtNivel adds the group's records, so this is the index of the first of them.
  // gtCampo starts there and leaves the records of an earlier group with the same id alone.
  const std::size_t inicio = LayoutArquivoTXT.empty() ? 0 : splitLines(ArquivoFormatoTXT).size();
  // Levels left over from a document that was not finished begin after the new text's end.
  while (!niveisTXT_.empty() && niveisTXT_.back().inicio > inicio)
    niveisTXT_.pop_back();
  gtNivel(id);
  // A self-closed element gets no level, since no closing tag will come to pop it. The push
  // follows gtNivel because that call sets IDNivel, in upper case, to the id being opened.
  if (comFechamento) niveisTXT_.push_back({IDNivel, inicio});
}

void TGerador::fecharNivelTXT() {
  if (!niveisTXT_.empty()) niveisTXT_.pop_back();
  // Back to the enclosing group, so that fields written after a child group land in the parent's
  // record again.
  IDNivel = niveisTXT_.empty() ? std::string() : niveisTXT_.back().id;
}

void TGerador::wGrupo(std::string_view tag, std::string_view id, bool identar) {
  if (tag.starts_with('/'))
    fecharNivelTXT();
  else
    abrirNivelTXT(id, !tag.ends_with('/'));
  // The first attribute of a group is also a TXT field: 'det nItem="1"' fills the field "nItem"
  // with "1". This has to follow abrirNivelTXT, which adds the record holding the placeholder.
  if (!LayoutArquivoTXT.empty()) {
    std::size_t equals = tag.find("=\"");
    if (equals == std::string_view::npos) equals = tag.find("= \"");
    if (equals != std::string_view::npos) {
      const std::size_t open = tag.find('"');
      const std::size_t close = tag.find('"', open + 1);
      const std::size_t blank = tag.find(' ');
      if (close != std::string_view::npos && blank != std::string_view::npos) {
        const std::size_t nameEnd = tag.find('=', blank);
        gtCampo(trimView(tag.substr(blank + 1, nameEnd - blank - 1)),
                tag.substr(open + 1, close - open - 1));
      }
    }
  }
  if (!TagNaLista(tag, FIgnorarTagNivel)) updateTagPath(tag);

  const bool closing = tag.starts_with('/');
  // A closing tag steps back before it is written and an opening tag steps forward after it, so
  // both stand at the same depth with the content one level deeper.
  if (identar && closing) --Opcoes.FNivelIdentacao;
  // Listed tags step back one level more, which also comes before the tag is written.
  if (TagNaLista(tag, FIgnorarTagIdentacao)) --Opcoes.FNivelIdentacao;

  if (Opcoes.IdentarXML) writeIndentation();
  ArquivoFormatoXML += '<';
  ArquivoFormatoXML += tag;
  ArquivoFormatoXML += '>';
  if (Opcoes.IdentarXML) ArquivoFormatoXML += "\r\n";

  if (identar && !closing) ++Opcoes.FNivelIdentacao;
}

void TGerador::wCampo(TpcnTipoCampo tipo, std::string_view id, std::string_view tag, int minLength,
                      int maxLength, int ocorrencias, const FieldValue& valor,
                      std::string_view descricao, bool parseTextoXML, std::string_view atributo) {
  // The final flag is the whole difference from wCampoOpcional: with ocorrencias 1 an empty value
  // is written here as an empty element and left out there. Alerts are the same for both.
  campo(tipo, id, tag, minLength, maxLength, ocorrencias, valor, descricao, parseTextoXML, atributo,
        false);
}

void TGerador::wCampoOpcional(TpcnTipoCampo tipo, std::string_view id, std::string_view tag,
                              int minLength, int maxLength, int ocorrencias,
                              const FieldValue& valor, std::string_view descricao,
                              bool parseTextoXML) {
  campo(tipo, id, tag, minLength, maxLength, ocorrencias, valor, descricao, parseTextoXML, {},
        true);
}

void TGerador::campo(TpcnTipoCampo tipo, std::string_view idArgument, std::string_view tagArgument,
                     int minLength, int maxLength, int ocorrencias, const FieldValue& valor,
                     std::string_view descricao, bool parseTextoXML,
                     std::string_view atributoArgument, bool vazioOmitido) {
  const std::string_view id = trimView(idArgument);
  const std::string_view tag = trimView(tagArgument);
  const std::string_view atributo = trimView(atributoArgument);

  // Works in stages: the switch fills text and empty by type, the lengths are checked, then the
  // TXT and the XML receive the result. empty is kept apart from text because a filled "000" can
  // still stand for a missing value.
  std::string text;
  bool empty = false;
  switch (tipo) {
    case tcStr: {
      text = trimView(valor.toText());
      empty = text.empty();
      break;
    }
    case tcStrOrig:
      text = valor.toText();
      empty = text.empty();
      break;
    case tcNumStr:
      text = trimView(valor.toText());
      // Read before the zeros are added; afterwards a missing value would look like a number.
      empty = text.empty();
      text = zeroFilled(std::move(text), minLength);
      break;
    case tcEsp:
      text = trimView(valor.toText());
      empty = text.empty();
      // Only raises an alert; the text still goes out as given.
      if (!ContemSoDigitos(text)) wAlerta(id, tag, descricao, kConteudoInvalido);
      break;
    case tcInt: {
      std::optional<std::int64_t> number = valor.tryInteger();
      if (!number) {
        wAlerta(id, tag, descricao, kConteudoInvalido);
        // An unreadable integer is reported and then treated as 0, so the document can be
        // completed.
        number = 0;
      }
      text = zeroFilled(std::to_string(*number), minLength);
      // Zero means "no value" only for an optional field. With ocorrencias 1 it is written as a
      // number, filled to minLength.
      empty = *number == 0 && ocorrencias == 0;
      break;
    }
    case tcBoolStr:
      // empty stays false, so a false value is written too, even in an optional field.
      text = valor.toBoolean() ? "true" : "false";
      break;
    case tcDat:
    case tcDatCFe:
    case tcDatHor:
    case tcDatHorCFe:
    case tcDatVcto:
    case tcHor:
    case tcHorCFe: {
      // A value that has no reading as a date throws EConvertError from here; it does not become
      // an alert.
      const DateTime date = valor.toDateTime();
      const DateTimeParts p = date.parts();
      // Day number zero stands for "no date", even when the value carries a time of day.
      const bool emptyDate = std::trunc(date.dayNumber()) == 0;
      switch (tipo) {
        case tcDat:
          appendDate(text, p, "-");
          empty = emptyDate;
          break;
        case tcDatCFe:
          appendDate(text, p, "");
          empty = emptyDate;
          break;
        case tcDatHor:
          appendDate(text, p, "-");
          text += 'T';
          appendTime(text, p, ":");
          empty = emptyDate;
          break;
        case tcDatHorCFe:
          empty = emptyDate;
          // Leaves the text empty without a date, where the other date types still build one and
          // rely on empty alone.
          if (!empty) {
            appendDate(text, p, "");
            appendTime(text, p, "");
          }
          break;
        case tcDatVcto:
          appendTwoDigits(text, p.day);
          text += '/';
          appendTwoDigits(text, p.month);
          text += '/';
          appendYear(text, p.year);
          empty = emptyDate;
          break;
        case tcHor:
          appendTime(text, p, ":");
          // Midnight counts as no time given, whatever the date part holds.
          empty = p.hour == 0 && p.minute == 0 && p.second == 0;
          break;
        default:  // tcHorCFe
          appendTime(text, p, "");
          empty = p.hour == 0 && p.minute == 0 && p.second == 0;
          break;
      }
      break;
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10: {
      const int decimals = decimalsOf(tipo);
      // The limits count digits, so they grow by one for the separator: a maxLength of 15 allows
      // 16 characters. They stay as given when decimals may be suppressed.
      if (!Opcoes.SuprimirDecimais) {
        ++minLength;
        ++maxLength;
      }
      const FieldValue zero(0.0);
      const FieldValue* source = &valor;
      std::optional<DecimalText> number = decimalText(valor, decimals, false);
      if (!number) {
        wAlerta(id, tag, descricao, kConteudoInvalido);
        // The second formatting below reads through source, so it has to point at the zero once
        // the value proved unreadable.
        source = &zero;
        number = decimalText(zero, decimals, false);
      }
      // Only whole values lose their decimals: 12 gives "12" and not "12.00", while 12.5 at two
      // places keeps "12.50".
      if (Opcoes.SuprimirDecimais && number->whole)
        number->text = decimalText(*source, decimals, true)->text;
      text = std::move(number->text);
      if (Opcoes.DecimalChar != '.') {
        const std::size_t point = text.find('.');
        if (point != std::string::npos) text[point] = Opcoes.DecimalChar;
      }
      const std::size_t separator = text.find(Opcoes.DecimalChar);
      if (separator != std::string::npos) {
        const std::size_t beyond = separator + 1 + static_cast<std::size_t>(decimals);
        if (beyond < text.size()) {
          const std::optional<std::int64_t> extra =
              FieldValue(text.substr(beyond, 10)).tryInteger();
          if (extra.value_or(0) > 0)
            wAlerta(id, tag, descricao, std::string(kCasasDecimais) + std::to_string(decimals));
        }
      }
      // The separator counts toward the width: 5.25 with a minLength of 5, raised to 6 above,
      // becomes "005.25".
      text = zeroFilled(std::move(text), minLength);
      empty = number->zero && ocorrencias == 0;
      break;
    }
  }

  std::string message;
  const int length = characterCount(text);
  if (ocorrencias == 1 && empty && minLength > 0) message = kNenhumValor;
  // A text of one character never counts as too short. The test for too long comes last and
  // replaces an earlier message.
  if (message.empty() && length < minLength && length > 1) message = kTamanhoMenor;
  if (length > maxLength) message = kTamanhoMaior;
  // A length message quotes the value as it was passed in: "AB" with a minimum of 3 ends in "
  // [AB]".
  if (!message.empty() && message != kNenhumValor && !empty) message += " [" + valor.toText() + "]";
  if (!message.empty()) wAlerta(id, tag, descricao, message);

  // The alerts are complete by now, so validation alone can stop before either text is touched.
  if (Opcoes.SomenteValidar) return;
  // Comes before the test that leaves out empty fields, so an empty value also clears its TXT
  // placeholder. The TXT receives the text without XML escaping.
  if (!LayoutArquivoTXT.empty()) gtCampo(tag, empty ? std::string_view() : text);
  if (empty && (ocorrencias != 1 || vazioOmitido)) return;

  std::string& out = ArquivoFormatoXML;
  if (Opcoes.IdentarXML) writeIndentation();
  out += '<';
  out += tag;
  if (!atributo.empty()) {
    out += ' ';
    out += atributo;
  }
  if (empty) {
    if (Opcoes.TagVaziaNoFormatoResumido) {
      out += "/>";
    } else {
      out += "></";
      out += tag;
      out += '>';
    }
  } else {
    out += '>';
    // With parseTextoXML false the text goes in raw, so the caller must pass content that is
    // already valid XML.
    if (parseTextoXML && !preparedAsItStands(text, Opcoes.RetirarEspacos, Opcoes.RetirarAcentos))
      out += PrepararTextoXML(Opcoes.RetirarEspacos, text, Opcoes.RetirarAcentos);
    else
      out += text;
    out += "</";
    out += tag;
    out += '>';
  }
  if (Opcoes.IdentarXML) out += "\r\n";
}

void TGerador::wCampoCNPJCPF(std::string_view id1, std::string_view id2, std::string_view cnpjCpf,
                             bool obrigatorio, bool preencheZeros) {
  std::string digits = KeepDigits(trimView(cnpjCpf));
  std::size_t length = digits.size();
  const int ocorrencias = obrigatorio ? 1 : 0;
  // The digit count picks the element: 1 to 11 digits are written as CPF, none or more than 11 as
  // CNPJ.
  if (length == 0 || length > 11) {
    // An optional number that is missing stays empty, but an obligatory one is filled to fourteen
    // zeros. With 12 digits, two zeros go in front.
    if (preencheZeros && (obrigatorio || length > 0) && length != 14) {
      digits = zeroFilled(std::move(digits), 14);
      length = 14;
    }
    wCampo(tcStr, id1, "CNPJ", 0, 14, ocorrencias, digits, "");
    if (length > 0 && !validCnpj(digits)) wAlerta(id1, "CNPJ", "CNPJ", kConteudoInvalido);
  } else {
    if (preencheZeros && length != 11) {
      digits = zeroFilled(std::move(digits), 11);
      length = 11;
    }
    wCampo(tcStr, id2, "CPF", 0, 11, ocorrencias, digits, "");
    if (!validCpf(digits)) wAlerta(id2, "CPF", "CPF", kConteudoInvalido);
  }
  // A count that fits neither document gets one more alert, under both ids joined by a hyphen.
  if (length != 0 && length != 11 && length != 14)
    wAlerta(std::string(id1) + "-" + std::string(id2), "CNPJ-CPF", "CNPJ/CPF", kConteudoInvalido);
}

void TGerador::wCampoCNPJ(std::string_view id, std::string_view cnpj, int cPais, bool obrigatorio) {
  if (cPais != 1058) {
    // The number passed is not used for such a cPais. ocorrencias 1 makes the empty element
    // appear, and the minimum of 0 keeps it from raising an alert.
    wCampo(tcStr, id, "CNPJ", 0, 0, 1, "");
    return;
  }
  const std::string digits = KeepDigits(trimView(cnpj));
  // campo checks length and digits here; the check digits are left to validCnpj on the next line,
  // so one bad number can raise several alerts.
  wCampo(tcEsp, id, "CNPJ", 14, 14, obrigatorio ? 1 : 0, digits, "CNPJ(MF)");
  if (!validCnpj(digits)) wAlerta(id, "CNPJ", "CNPJ(MF)", kConteudoInvalido);
}

void TGerador::wCampoCPF(std::string_view id, std::string_view cpf, int cPais, bool obrigatorio) {
  // Follows the same path as wCampoCNPJ, with 11 digits.
  if (cPais != 1058) {
    wCampo(tcStr, id, "CPF", 0, 0, 1, "");
    return;
  }
  const std::string digits = KeepDigits(trimView(cpf));
  wCampo(tcEsp, id, "CPF", 11, 11, obrigatorio ? 1 : 0, digits, "CPF");
  if (!validCpf(digits)) wAlerta(id, "CPF", "CPF", kConteudoInvalido);
}

void TGerador::wAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
                       std::string_view alerta) {
  // A blank message adds no line, so callers may pass one without testing it.
  if (trimView(alerta).empty()) return;
  std::string line = Opcoes.FormatoAlerta;
  // Shows the groups open at this moment, so an alert has to be raised before its group is closed.
  replaceAll(line, "%TAGNIVEL%", FTagNivel);
  replaceAll(line, "%TAG%", tag);
  replaceAll(line, "%ID%", id);
  replaceAll(line, "%MSG%", alerta);
  replaceAll(line, "%DESCRICAO%", trimView(descricao));
  ListaDeAlertas.push_back(std::move(line));
}

void TGerador::wCampoNFSe(TpcnTipoCampo tipo, std::string_view id, std::string_view tag,
                          int minLength, int maxLength, int ocorrencias, const FieldValue& valor,
                          std::string_view descricao, bool parseTextoXML,
                          std::string_view atributo) {
  // The tag is trimmed before the prefix is joined to it, since campo can only trim the outer ends
  // and a blank between the two would stay.
  wCampo(tipo, id, Prefixo + std::string(trimView(tag)), minLength, maxLength, ocorrencias, valor,
         descricao, parseTextoXML, atributo);
}

void TGerador::wGrupoNFSe(std::string_view tag, std::string_view id, bool identar) {
  if (tag.starts_with('/'))
    wGrupo("/" + Prefixo + std::string(tag.substr(1)), id, identar);
  else
    wGrupo(Prefixo + std::string(tag), id, identar);
}

void TGerador::gtNivel(std::string_view id) {
  // Set even without a layout or with an empty id, because abrirNivelTXT stores it as the level's
  // id.
  IDNivel = upperAscii(id);
  if (LayoutArquivoTXT.empty() || id.empty()) return;
  const std::string selector = "<" + IDNivel + ">";
  for (const std::string& line : LayoutArquivoTXT) {
    if (upperAscii(line).find(selector) == std::string::npos) continue;
    // Each layout line with the selector is copied in layout order and in its own letter case;
    // upper case serves only the search. The lone CR is enough for splitLines and turns into CR LF
    // when joinLines next rebuilds the text.
    ArquivoFormatoTXT += line;
    ArquivoFormatoTXT += '\r';
  }
}

void TGerador::gtCampo(std::string_view tag, std::string_view conteudoProcessado) {
  if (LayoutArquivoTXT.empty()) return;
  // For the tag "cUF" and the value "35", the record "<B>B|cUF¨|cNF¨|" becomes "<B>B|35|cNF¨|".
  // The bar in front belongs to the placeholder and is written back with the value.
  const std::string placeholder = "|" + upperAscii(trimView(tag)) + std::string(kPlaceholderEnd);
  std::vector<std::string> lines = splitLines(ArquivoFormatoTXT);

  // Fills the records of group `id` from line `inicio` on; answers whether one held the field.
  const auto preencher = [&](const std::string& id, std::size_t inicio) {
    const std::string selector = "<" + id + ">";
    bool preencheu = false;
    for (std::size_t i = inicio; i < lines.size(); ++i) {
      std::string& line = lines[i];
      if (line.find(selector) == std::string::npos) continue;
      // Upper-casing ASCII letters keeps the byte length, so the position found is valid in the
      // original line.
      const std::size_t at = upperAscii(line).find(placeholder);
      if (at == std::string::npos) continue;
      line.replace(at, placeholder.size(), "|" + std::string(conteudoProcessado));
      // The loop goes on after a hit, so each record of the group that still holds the placeholder
      // gets the value.
      preencheu = true;
    }
    return preencheu;
  };
  const auto inicioDe = [this](const std::string& id) {
    for (auto nivel = niveisTXT_.rbegin(); nivel != niveisTXT_.rend(); ++nivel)
      if (nivel->id == id) return nivel->inicio;
    // An id without a level, such as that of a self-closed element, is searched from the first
    // line.
    return std::size_t{0};
  };

  // The current group is tried first, then the open levels from the innermost outwards, until one
  // holds the field. This lets a field inside a group without a TXT record of its own reach the
  // record of a parent.
  bool preencheu = !IDNivel.empty() && preencher(IDNivel, inicioDe(IDNivel));
  for (auto nivel = niveisTXT_.rbegin(); !preencheu && nivel != niveisTXT_.rend(); ++nivel) {
    if (nivel->id.empty() || nivel->id == IDNivel) continue;
    preencheu = preencher(nivel->id, nivel->inicio);
  }
  if (preencheu) ArquivoFormatoTXT = joinLines(lines);
}

void TGerador::gtAjustarRegistros(std::string_view id) {
  if (LayoutArquivoTXT.empty()) return;
  std::vector<std::string> placeholders;
  for (const std::string& layoutLine : LayoutArquivoTXT) {
    std::size_t from = 0;
    std::size_t end;
    while ((end = layoutLine.find(kPlaceholderEnd, from)) != std::string::npos) {
      // Searches back from the end mark to the nearest bar. The test against from rejects a bar
      // that lies before the previous placeholder's end.
      const std::size_t bar = layoutLine.rfind('|', end);
      if (bar != std::string::npos && bar >= from)
        placeholders.push_back(layoutLine.substr(bar, end + kPlaceholderEnd.size() - bar));
      from = end + kPlaceholderEnd.size();
    }
  }

  std::vector<std::string> result;
  for (std::string& line : splitLines(ArquivoFormatoTXT)) {
    bool unfilled = false;
    for (const std::string& layoutLine : LayoutArquivoTXT) {
      // A record still equal to its layout line had no field filled and is dropped. Layout lines
      // without placeholders have nothing to fill and are kept.
      if (line == layoutLine && layoutLine.find(kPlaceholderEnd) != std::string::npos) {
        unfilled = true;
        break;
      }
    }
    if (unfilled) continue;
    const std::size_t idMark = line.find("^ID^");
    if (idMark != std::string::npos && idMark != 0) line.replace(idMark, 4, id);
    // Placeholders that no field filled shrink to their bar, so the record keeps its number of
    // columns.
    for (const std::string& placeholder : placeholders) {
      const std::size_t at = line.find(placeholder);
      if (at != std::string::npos) line.replace(at, placeholder.size(), "|");
    }
    const std::size_t selectorEnd = line.find('>');
    if (selectorEnd != std::string::npos) {
      // Cuts the "<...>" selector, which served only to find the group's records; the record name
      // now starts the line.
      line = std::string(trimView(std::string_view(line).substr(selectorEnd + 1)));
      const std::size_t bar = line.find('|');
      const std::string name = line.substr(0, bar);
      // Names of three or more characters ending in a capital get that letter in lower case:
      // "B12A" becomes "B12a". A name ending in a digit and "NOTA FISCAL" stay as they are.
      if (name.size() >= 3 && upperAscii(name) != "NOTA FISCAL" &&
          !(name.back() >= '0' && name.back() <= '9')) {
        const char last = name.back();
        if (last >= 'A' && last <= 'Z') line[name.size() - 1] = static_cast<char>(last - 'A' + 'a');
      }
    }
    result.push_back(std::move(line));
  }
  ArquivoFormatoTXT = joinLines(result);
}

bool TGerador::SalvarArquivo(const std::string& caminhoArquivo, TpcnFormatoGravacao formato) {
  // Any format other than fgTXT writes the XML. The result is true whenever WriteTextFile returns,
  // so it tells the caller nothing more than that.
  WriteTextFile(caminhoArquivo, formato == fgTXT ? ArquivoFormatoTXT : ArquivoFormatoXML, false,
                true, false);
  return true;
}

}  // namespace fiscal
