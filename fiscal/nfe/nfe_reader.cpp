/*
 * Fills a TNFe from the XML text of one fiscal document held by a TLeitor. TNFeR::LerXml builds a
 * Reading over the two and calls run, which checks the header and then reads the groups one after
 * another. The reader keeps numbered extracts: group cuts an element out of the level above and
 * makes it the current extract, and the field helpers look up tags in that extract and convert
 * them. A function therefore reads a group's own fields before it cuts a nested group. readStart
 * must run first, because later steps branch on the layout version and the quote character it
 * stores. Failures leave as exceptions, with the fields read so far already in the TNFe.
 */
#include "fiscal/nfe/nfe_reader.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"

namespace fiscal {

namespace {

// Country code given to an issuer or recipient address whose own code reads as 0.
constexpr int kCodigoPaisBrasil = 1058;

// Looks for ASCII digits only; an empty text answers false, so readStart rejects a missing Id and
// a digitless one alike.
bool hasDigit(std::string_view text) {
  for (const char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

// An empty text is blank, and so is one made of spaces, tabs, line breaks or other control
// characters.
bool isBlank(std::string_view text) {
  for (const char c : text) {
    // The cast matters where char is signed: the bytes of an accented UTF-8 letter would be
    // negative there and pass for blanks.
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// A strict whole number: an optional sign and digits, blanks around allowed.
int strictInteger(std::string_view text) {
  // The trimming works on a view, so the error message can still quote the text exactly as it
  // came.
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ')
    digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ')
    digits.remove_suffix(1);
  bool negative = false;
  // One sign at most is taken off. A second sign, or a blank between sign and digits, is left for
  // the digit loop and fails there.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // This lambda always throws, so the code after a call to it runs only for input that passed the
  // test.
  const auto fail = [&] {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  };
  // A lone sign is empty by now and fails. Ten digits are enough for any int and keep the sum far
  // inside 64 bits; leading zeros count, so eleven digits are refused even when the value is
  // small.
  if (digits.empty() || digits.size() > 10) fail();
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') fail();
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  // The range is tested after the sign is applied, because the negative side reaches one further:
  // "-2147483648" passes while "2147483648" fails.
  if (value > INT32_MAX || value < INT32_MIN) fail();
  return static_cast<int>(value);
}

// The search resumes where the last match was cut, so a match formed by joining the text on both
// sides of a cut can stay. `what` must not be empty, since an empty match removes nothing and the
// loop would not end.
void eraseAll(std::string& text, std::string_view what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

// Leaves the text unchanged when `what` does not occur in it.
void eraseFirst(std::string& text, std::string_view what) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.erase(at, what.size());
}

// `value` as an int; EConvertError naming the element when it does not fit.
int narrowed(std::string_view tag, std::int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError("'" + std::to_string(value) + "' is not a valid integer value (<" +
                        std::string(tag) + ">)");
  return static_cast<int>(value);
}

// The namespace prefix ("ds:") of the first Signature element of `text`; empty when it has none.
std::string signaturePrefix(std::string_view text) {
  constexpr std::string_view kName = "Signature";
  // Characters accepted when walking back over a prefix. Only ASCII names are recognised, so a
  // prefix with an accented letter is not found.
  const auto nameCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  };
  for (std::size_t at = text.find(kName); at != std::string_view::npos;
       at = text.find(kName, at + 1)) {
    // The name counts only when '>' or a blank follows it, as in an opening tag with or without
    // attributes. A longer name that merely begins with Signature fails this test.
    const std::size_t after = at + kName.size();
    if (after >= text.size() ||
        (text[after] != '>' && static_cast<unsigned char>(text[after]) > ' '))
      continue;  // SignatureValue, SignedInfo...
    // Without a character before the name there is no tag to examine, and text[at - 1] below would
    // be out of range.
    if (at == 0) continue;
    // An unprefixed opening tag settles the question at once, even if a prefixed one follows
    // later.
    if (text[at - 1] == '<') return {};
    if (text[at - 1] != ':') continue;
    // Worked example: in "<ds:Signature>" the name is at 4 and the colon at 3. The walk goes back
    // from 3 to 1, where '<' stops it, and the three characters from 1 give "ds:", colon included,
    // ready to be put before a tag name.
    std::size_t start = at - 1;
    while (start > 0 && nameCharacter(text[start - 1]))
      --start;
    // The character before the prefix must be '<', which rules out the closing tag, where it is
    // '/'. The middle test rules out a colon with no prefix in front of it.
    if (start > 0 && start < at - 1 && text[start - 1] == '<')
      return std::string(text.substr(start, at - start));
  }
  return {};
}

// The reading of one document: field helpers over the reader's current extract and one function
// per group, in the layout's order.
class Reading {
 public:
  // Both objects are held by reference and must outlive the Reading. The reader is changed too:
  // its extracts move with each group, and readItems swaps its text for a while.
  Reading(TLeitor& leitor, TNFe& nfe) : leitor_(leitor), nfe_(nfe) {}

  void run();

 private:
  // Cuts the item-th element `tag` of level nivel - 1 into level nivel; true when present.
  bool group(int nivel, std::string_view tag, int item = 1) {
    // The current extract is valid for the wanted group only after a true answer, so callers read
    // its fields inside the test. The search starts from level nivel - 1, so a cut at one level
    // leaves the levels above it ready for further cuts.
    return !leitor_.rExtrai(nivel, tag, {}, item).empty();
  }
  // Makes level nivel the current extract again, after a nested group was read.
  void back(int nivel) { leitor_.Grupo = leitor_.nivel(nivel); }

  std::string str(std::string_view tag) const { return leitor_.rCampo(tcStr, tag).toText(); }
  std::string esp(std::string_view tag) const { return leitor_.rCampo(tcEsp, tag).toText(); }
  // A whole number for an int member: a value beyond int is refused, never wrapped.
  int integer(std::string_view tag) const { return narrowed(tag, integer64(tag)); }
  // A whole number of up to 18 digits, for the fields the schema lets hold 12 or 15.
  std::int64_t integer64(std::string_view tag) const {
    return leitor_.rCampo(tcInt, tag).toInteger();
  }
  double floating(std::string_view tag) const { return leitor_.rCampo(tcDe10, tag).toDouble(); }
  // Decimals are taken from their digits, so no value passes through a double; a text in another
  // form the reader accepts ("1,5") is read as before.
  Money money(std::string_view tag) const {
    if (auto exact = Money::parse(esp(tag))) return *exact;
    return Money::fromDouble(floating(tag));
  }
  Decimal10 decimal10(std::string_view tag) const {
    if (auto exact = Decimal10::parse(esp(tag))) return *exact;
    return Decimal10::fromDouble(floating(tag));
  }
  DateTime date(std::string_view tag) const { return leitor_.rCampo(tcDat, tag).toDateTime(); }
  DateTime dateTime(std::string_view tag) const {
    return leitor_.rCampo(tcDatHor, tag).toDateTime();
  }
  DateTime time(std::string_view tag) const { return leitor_.rCampo(tcHor, tag).toDateTime(); }
  // An enumeration read as text through its converter; a miss answers the converter's default.
  template <typename Converter>
  auto code(Converter converter, std::string_view tag) const {
    // Only the converted value is taken from the converter's answer, so an unknown code raises no
    // error here.
    return converter(str(tag)).value;
  }
  // An enumeration read as a number first and converted from the number's decimal text.
  template <typename Converter>
  auto numericCode(Converter converter, std::string_view tag) const {
    // Going through int drops leading zeros: "05" reaches the converter as "5". A number too large
    // for int is refused by integer before the converter sees it.
    return converter(std::to_string(integer(tag))).value;
  }

  void readStart();
  void readIde();
  void readNFref();
  void readEmit();
  void readAvulsa();
  void readDest();
  template <typename Place>
  void readPlace(std::string_view tag, Place& place);
  // The issuer's and the recipient's addresses share their fields and defaults.
  template <typename Address>
  void readAddress(Address& ender);
  void readAutXML();
  void readItems();
  void readItem();
  void readProd(TProd& prod);
  void readComb(TComb& comb);
  void readImposto(TDetCollectionItem& det);
  void readICMS(TICMS& icms);
  void readIPI(TIPI& ipi);
  void readTotal();
  void readTransp();
  void readCobr();
  void readPag();
  void readInfAdic();
  void readClosingGroups();
  void readSignature();
  void readSupplementAndProtocol();

  // The source of the text and of the current extract, on which the const helpers above depend.
  TLeitor& leitor_;
  TNFe& nfe_;
  // Layout version, 0 until readStart sets it. At 0 the fields tied to 3.00 or 4.00 would be left
  // out and the older date tags would be read instead.
  double versao_ = 0;
  // Quote character used around attribute values in this document; readItems needs it to find and
  // rebuild the nItem attribute.
  char quote_ = '"';
};

// Two dependencies fix the order. readStart supplies the version and the quote, and readIde must
// come before readItems because readIPI looks at Ide.tpNF. Level 1 groups are cut from the whole
// document, so they do not depend on where the previous function left the reader.
void Reading::run() {
  readStart();
  readIde();
  readEmit();
  readAvulsa();
  readDest();
  readPlace("retirada", nfe_.Retirada);
  readPlace("entrega", nfe_.Entrega);
  readAutXML();
  readItems();
  readTotal();
  readTransp();
  readCobr();
  readPag();
  readInfAdic();
  readClosingGroups();
  readSignature();
  readSupplementAndProtocol();
}

void Reading::readStart() {
  // The whole document becomes the current extract, so that the attributes of infNFe can be found
  // before any group has been cut.
  leitor_.Grupo = leitor_.Arquivo;
  // The style is judged from the versao attribute and applied to the whole document. With
  // versao='4.00' the search fails and the single quote is chosen.
  quote_ = leitor_.Arquivo.find("versao=\"") != std::string::npos ? '"' : '\'';

  nfe_.infNFe.ID = leitor_.rAtributo("Id", "infNFe");
  // An Id without a single digit holds no key, so the reading stops here instead of filling a
  // document that cannot be identified.
  if (!hasDigit(nfe_.infNFe.ID)) throw std::runtime_error("Não encontrei o atributo: Id");

  const std::string versao = leitor_.rAtributo("versao", "infNFe");
  double value = 0;
  try {
    // Either decimal separator is accepted. The conversion error is turned into the same kind of
    // message as for the missing Id, so a caller sees one type of exception for a bad header.
    value = ParseFloatAnySep(versao);
  } catch (const EConvertError&) {
    throw std::runtime_error("Não encontrei o atributo: versao");
  }
  nfe_.infNFe.SetVersao(value);
  // Read back from the model instead of taken from `value`, so that the version tests below agree
  // with what the TNFe itself reports.
  versao_ = nfe_.infNFe.Versao();
}

void Reading::readIde() {
  // When the group is missing, Ide keeps the values it had, and so does its NFref list, because
  // the Clear in readNFref is not reached.
  if (!group(1, "ide")) return;
  TIde& ide = nfe_.Ide;
  ide.cUF = integer("cUF");
  ide.cNF = integer("cNF");
  if (ide.cNF == 0) ide.cNF = -2;  // key generation keeps -2 as eight zeros
  ide.natOp = str("natOp");
  ide.indPag = code(StrToIndicadorPagamento, "indPag");
  ide.modelo = integer("mod");
  ide.serie = integer("serie");
  ide.nNF = integer("nNF");
  // From 3.00 on, date and time come in one element each. Earlier layouts have plain dates and put
  // the time of departure in an element of its own, so hSaiEnt is filled only for them.
  if (versao_ >= 3.00) {
    ide.dEmi = dateTime("dhEmi");
    ide.dSaiEnt = dateTime("dhSaiEnt");
  } else {
    ide.dEmi = date("dEmi");
    ide.dSaiEnt = date("dSaiEnt");
    ide.hSaiEnt = time("hSaiEnt");
  }
  ide.tpNF = code(StrToTipoNFe, "tpNF");
  // Fields that came with 3.00 are not looked up in older documents and keep the value the model
  // already had.
  if (versao_ >= 3.00) ide.idDest = code(StrToDestinoOperacao, "idDest");
  ide.cMunFG = integer("cMunFG");
  ide.tpImp = code(StrToTipoImpressao, "tpImp");
  ide.tpEmis = code(StrToTipoEmissao, "tpEmis");
  ide.cDV = integer("cDV");
  ide.tpAmb = code(StrToTipoAmbiente, "tpAmb");
  ide.finNFe = code(StrToFinalidadeNFe, "finNFe");
  if (versao_ >= 3.00) {
    ide.indFinal = code(StrToConsumidorFinal, "indFinal");
    ide.indPres = code(StrToPresencaComprador, "indPres");
  }
  ide.procEmi = code(StrToProcessoEmissao, "procEmi");
  ide.verProc = str("verProc");
  ide.dhCont = dateTime("dhCont");
  ide.xJust = str("xJust");
  // Must stay last: it cuts level 2 extracts, after which the tags of ide itself would be searched
  // in the wrong text.
  readNFref();
}

void Reading::readNFref() {
  TNFrefCollection& list = nfe_.Ide.NFref;
  // Emptied first, so that a TNFe used for a second reading does not gather the references of both
  // documents.
  list.Clear();
  // Items are counted from 1 and the loop ends at the first number that is not found. The other
  // repeated groups are read with the same pattern.
  for (int i = 1; group(2, "NFref", i); ++i) {
    TNFrefCollectionItem& ref = list.New();
    // The two keys belong to the level 2 extract and are read before the level 3 cuts below
    // replace it.
    ref.refNFe = esp("refNFe");
    ref.refCTe = esp("refCTe");
    // An extract with nothing but blanks is treated like a missing one, so RefNF keeps its
    // defaults.
    if (group(3, "refNF") && !isBlank(leitor_.Grupo)) {
      ref.RefNF.cUF = integer("cUF");
      ref.RefNF.AAMM = esp("AAMM");
      ref.RefNF.CNPJ = esp("CNPJ");
      ref.RefNF.modelo = integer("mod");
      ref.RefNF.serie = integer("serie");
      ref.RefNF.nNF = integer("nNF");
    }
    if (group(3, "refNFP") && !isBlank(leitor_.Grupo)) {
      ref.RefNFP.cUF = integer("cUF");
      ref.RefNFP.AAMM = esp("AAMM");
      ref.RefNFP.CNPJCPF = leitor_.rCampoCNPJCPF();
      ref.RefNFP.IE = esp("IE");
      // This model is kept as text but passes through int, so "04" is stored as "4".
      ref.RefNFP.modelo = std::to_string(integer("mod"));
      ref.RefNFP.serie = integer("serie");
      ref.RefNFP.nNF = integer("nNF");
    }
    group(3, "refECF");
    ref.RefECF.modelo = code(StrToECFModRef, "mod");
    ref.RefECF.nECF = str("nECF");
    ref.RefECF.nCOO = str("nCOO");
  }
}

void Reading::readEmit() {
  if (!group(1, "emit")) return;
  TEmit& emit = nfe_.Emit;
  emit.CNPJCPF = leitor_.rCampoCNPJCPF();
  emit.xNome = str("xNome");
  emit.xFant = str("xFant");
  emit.IE = str("IE");
  emit.IEST = str("IEST");
  emit.IM = str("IM");
  emit.CNAE = str("CNAE");
  emit.CRT = code(StrToCRT, "CRT");
  // Cut last, because the address becomes the current extract and the issuer's own fields are then
  // out of reach.
  if (group(2, "enderEmit")) readAddress(emit.EnderEmit);
}

void Reading::readAvulsa() {
  // A document without this group leaves Avulsa as it was.
  if (!group(1, "avulsa")) return;
  TAvulsa& avulsa = nfe_.Avulsa;
  avulsa.CNPJ = str("CNPJ");
  avulsa.xOrgao = str("xOrgao");
  avulsa.matr = str("matr");
  avulsa.xAgente = str("xAgente");
  avulsa.fone = str("fone");
  avulsa.UF = str("UF");
  avulsa.nDAR = str("nDAR");
  avulsa.dEmi = date("dEmi");
  avulsa.vDAR = money("vDAR");
  avulsa.repEmi = str("repEmi");
  avulsa.dPag = date("dPag");
}

void Reading::readDest() {
  TDest& dest = nfe_.Dest;
  // A document may come without a recipient. The indicator is then set explicitly to the
  // non-contributor value, and the other Dest fields stay untouched.
  if (!group(1, "dest")) {
    dest.indIEDest = inNaoContribuinte;
    return;
  }
  dest.CNPJCPF = leitor_.rCampoCNPJCPF();
  if (versao_ >= 3.00) dest.idEstrangeiro = str("idEstrangeiro");
  dest.xNome = str("xNome");
  // In a layout before 3.00 with a recipient present, the indicator is neither read nor set here.
  if (versao_ >= 3.00) dest.indIEDest = code(StrToindIEDest, "indIEDest");
  dest.IE = str("IE");
  dest.ISUF = str("ISUF");
  if (versao_ >= 3.00) dest.IM = str("IM");
  dest.Email = str("email");
  if (group(2, "enderDest")) readAddress(dest.EnderDest);
}

// Expects the address element to be the current extract already, which both callers ensure through
// group. It cuts nothing itself.
template <typename Address>
void Reading::readAddress(Address& ender) {
  ender.xLgr = str("xLgr");
  ender.nro = str("nro");
  ender.xCpl = str("xCpl");
  ender.xBairro = str("xBairro");
  ender.cMun = integer("cMun");
  ender.xMun = str("xMun");
  ender.UF = str("UF");
  ender.CEP = integer("CEP");
  ender.cPais = integer("cPais");
  // A code that reads as 0 is replaced with the code for Brazil, so the stored address does not
  // carry 0.
  if (ender.cPais == 0) ender.cPais = kCodigoPaisBrasil;
  ender.xPais = str("xPais");
  if (ender.xPais.empty()) ender.xPais = "BRASIL";
  ender.fone = str("fone");
}

// Serves both the pickup and the delivery place. Unlike readAddress it puts in no default country,
// so cPais and xPais hold just what the document gave.
template <typename Place>
void Reading::readPlace(std::string_view tag, Place& place) {
  if (!group(1, tag)) return;
  place.CNPJCPF = leitor_.rCampoCNPJCPF();
  place.xNome = str("xNome");
  place.xLgr = str("xLgr");
  place.nro = str("nro");
  place.xCpl = str("xCpl");
  place.xBairro = str("xBairro");
  place.cMun = integer("cMun");
  place.xMun = str("xMun");
  place.UF = str("UF");
  place.CEP = integer("CEP");
  place.cPais = integer("cPais");
  place.xPais = str("xPais");
  place.fone = str("fone");
  place.Email = str("email");
  place.IE = str("IE");
}

void Reading::readAutXML() {
  // Cleared before the first search, so a document without the element ends with an empty list.
  nfe_.autXML.Clear();
  for (int i = 1; group(1, "autXML", i); ++i)
    nfe_.autXML.New().CNPJCPF = leitor_.rCampoCNPJCPF();
}

// Each product line is cut out of the text and read as a text of its own, so that the fields of
// one line never reach into the next.
void Reading::readItems() {
  // Comes before the early return below, so a document with no product lines leaves an empty list,
  // not the lines of an earlier reading.
  nfe_.Det.Clear();
  // A copy is needed, because Arquivo is overwritten for each line and has to be put back
  // afterwards.
  const std::string documento = leitor_.Arquivo;
  constexpr std::string_view kStart = "<det nItem=";
  constexpr std::string_view kEnd = "</det>";

  const std::size_t first = documento.find(kStart);
  if (first == std::string::npos) return;
  // The lines end where the totals begin. Without this limit a last line with no closing tag would
  // run on into the totals; if no totals follow, the rest of the document is used.
  const std::size_t total = documento.find("<total", first);
  std::string lines =
      documento.substr(first, total == std::string::npos ? std::string::npos : total - first);
  // Only CR LF pairs are taken out, within the product lines alone. A lone line feed stays in the
  // text.
  eraseAll(lines, "\r\n");

  const auto nextLine = [&lines, kStart, kEnd]() -> std::string {
    const std::size_t begin = lines.find(kStart);
    if (begin == std::string::npos) return {};
    // A line runs to the end of its closing tag. When that tag is missing the rest of the text is
    // taken as one line, which is then also the last.
    const std::size_t end = lines.find(kEnd, begin);
    return lines.substr(begin,
                        end == std::string::npos ? std::string::npos : end + kEnd.size() - begin);
  };

  // The loop ends because each pass erases the line it found, and with it one opening mark; once
  // none is left, nextLine gives an empty text.
  for (std::string line = nextLine(); line.find(kStart) != std::string::npos; line = nextLine()) {
    // The 6 is the length of "nItem=", so the search for the opening quote starts just behind the
    // equals sign. With nItem="12" the text between the two quotes is 12.
    const std::size_t open = line.find(quote_, line.find("nItem=") + 6);
    const std::size_t close = open == std::string::npos ? open : line.find(quote_, open + 1);
    const std::string number =
        open == std::string::npos
            ? std::string()
            : line.substr(open + 1,
                          close == std::string::npos ? std::string::npos : close - open - 1);
    // Called only for its check; the result is not used. A missing, empty or non-numeric item
    // number raises EConvertError and ends the reading.
    strictInteger(number);
    // Removes exactly the line just taken: its text begins with the first opening mark, so no
    // equal text can stand earlier.
    eraseFirst(lines, line);

    // From here until the restore after the loop the reader sees this one line as its whole
    // document.
    leitor_.Arquivo = line;
    // The start tag includes the attribute while the end tag is the bare name, so the two are
    // passed separately. The attribute is rebuilt from the raw number and the document's own quote
    // character, to match the line character for character.
    leitor_.rExtrai(1, "det nItem=" + std::string(1, quote_) + number + std::string(1, quote_),
                    "det");
    readItem();
  }
  // The totals, transport and later groups are cut from the whole document, so it must be back in
  // place before readTotal runs.
  leitor_.Arquivo = documento;
}

void Reading::readItem() {
  TDetCollectionItem& det = nfe_.Det.New();
  // The stored number is the line's position in the list. The nItem attribute is checked in
  // readItems but not copied, so a second line marked 5 is stored as 2.
  det.Prod.nItem = nfe_.Det.Count();
  // infAdProd lies beside prod, not inside it, so it is read while the whole line is still the
  // current extract.
  det.infAdProd = str("infAdProd");
  if (group(2, "prod")) readProd(det.Prod);
  // Can follow readProd although that moved the extract: its groups are cut afresh from level 1,
  // which still holds the line.
  readImposto(det);
}

void Reading::readProd(TProd& prod) {
  // All simple fields come first. The repeated groups below cut level 3, and after that these tags
  // would no longer be searched in prod.
  prod.cProd = str("cProd");
  prod.cEAN = str("cEAN");
  prod.xProd = str("xProd");
  prod.NCM = str("NCM");
  prod.CEST = str("CEST");
  // These tags are looked up only from layout 4.00 on; for older documents the members keep their
  // values.
  if (versao_ >= 4.00) {
    prod.indEscala = code(StrToIndEscala, "indEscala");
    prod.CNPJFab = str("CNPJFab");
    prod.cBenef = str("cBenef");
  }
  prod.EXTIPI = str("EXTIPI");
  prod.CFOP = esp("CFOP");
  prod.uCom = str("uCom");
  prod.qCom = money("qCom");
  // Unit prices are read as Decimal10, while quantities and amounts are read as Money.
  prod.vUnCom = decimal10("vUnCom");
  prod.vProd = money("vProd");
  prod.cEANTrib = str("cEANTrib");
  prod.uTrib = str("uTrib");
  prod.qTrib = money("qTrib");
  prod.vUnTrib = decimal10("vUnTrib");
  prod.vFrete = money("vFrete");
  prod.vSeg = money("vSeg");
  prod.vDesc = money("vDesc");
  prod.vOutro = money("vOutro");
  prod.IndTot = numericCode(StrToIndicadorTotal, "indTot");
  prod.xPed = str("xPed");
  prod.nItemPed = str("nItemPed");
  prod.nRECOPI = str("nRECOPI");
  prod.nFCI = str("nFCI");

  prod.NVE.Clear();
  // The element is its own field: each one is cut as a group, and the same tag is then read from
  // that extract.
  for (int i = 1; group(3, "NVE", i); ++i)
    prod.NVE.New().NVE = str("NVE");

  prod.DI.Clear();
  for (int i = 1; group(3, "DI", i); ++i) {
    TDICollectionItem& di = prod.DI.New();
    // The tag is "nDI" although the member is nDi. XML names are case-sensitive, so the quoted
    // tags must keep their spelling even where a member is written differently.
    di.nDi = str("nDI");
    di.dDi = date("dDI");
    di.xLocDesemb = str("xLocDesemb");
    di.UFDesemb = str("UFDesemb");
    di.dDesemb = date("dDesemb");
    di.tpViaTransp = numericCode(StrToTipoViaTransp, "tpViaTransp");
    di.vAFRMM = money("vAFRMM");
    di.tpIntermedio = numericCode(StrToTipoIntermedio, "tpIntermedio");
    di.CNPJ = leitor_.rCampoCNPJCPF();
    di.UFTerceiro = str("UFTerceiro");
    di.cExportador = str("cExportador");
    // The count starts again at 1 for each DI, because level 4 is cut from the DI that level 3
    // holds at this moment. The fields of the DI itself are read before this loop for the same
    // reason.
    for (int j = 1; group(4, "adi", j); ++j) {
      TAdiCollectionItem& adi = di.adi.New();
      adi.nAdicao = integer("nAdicao");
      adi.nSeqAdi = integer("nSeqAdic");
      adi.cFabricante = str("cFabricante");
      adi.vDescDI = money("vDescDI");
      adi.nDraw = str("nDraw");
    }
  }

  prod.detExport.Clear();
  for (int i = 1; group(3, "detExport", i); ++i) {
    TdetExportCollectionItem& detExport = prod.detExport.New();
    detExport.nDraw = str("nDraw");
    // Optional within each export entry; without it only nDraw is filled.
    if (group(4, "exportInd")) {
      detExport.nRE = str("nRE");
      detExport.chNFe = str("chNFe");
      detExport.qExport = money("qExport");
    }
  }

  prod.rastro.Clear();
  for (int i = 1; group(3, "rastro", i); ++i) {
    TRastroCollectionItem& rastro = prod.rastro.New();
    rastro.nLote = str("nLote");
    rastro.qLote = money("qLote");
    rastro.dFab = date("dFab");
    rastro.dVal = date("dVal");
    rastro.cAgreg = str("cAgreg");
  }

  // A product has at most one vehicle, so this is a plain test instead of a counted loop.
  if (group(3, "veicProd")) {
    TveicProd& veic = prod.veicProd;
    veic.tpOP = code(StrToTipoOperacao, "tpOp");
    veic.chassi = str("chassi");
    veic.cCor = str("cCor");
    veic.xCor = str("xCor");
    veic.pot = str("pot");
    veic.Cilin = str("cilin");
    veic.pesoL = str("pesoL");
    veic.pesoB = str("pesoB");
    veic.nSerie = str("nSerie");
    veic.tpComb = str("tpComb");
    veic.nMotor = str("nMotor");
    veic.CMT = str("CMT");
    veic.dist = str("dist");
    veic.anoMod = integer("anoMod");
    veic.anoFab = integer("anoFab");
    veic.tpPint = str("tpPint");
    veic.tpVeic = integer("tpVeic");
    veic.espVeic = integer("espVeic");
    veic.VIN = str("VIN");
    veic.condVeic = code(StrToCondicaoVeiculo, "condVeic");
    veic.cMod = str("cMod");
    veic.cCorDENATRAN = str("cCorDENATRAN");
    veic.lota = integer("lota");
    veic.tpRest = integer("tpRest");
  }

  prod.med.Clear();
  for (int i = 1; group(3, "med", i); ++i) {
    TmedCollectionItem& med = prod.med.New();
    med.cProdANVISA = str("cProdANVISA");
    med.xMotivoIsencao = str("xMotivoIsencao");
    med.nLote = str("nLote");
    med.qLote = money("qLote");
    med.dFab = date("dFab");
    med.dVal = date("dVal");
    med.vPMC = money("vPMC");
  }

  prod.arma.Clear();
  for (int i = 1; group(3, "arma", i); ++i) {
    TarmaCollectionItem& arma = prod.arma.New();
    arma.tpArma = code(StrToTipoArma, "tpArma");
    arma.nSerie = str("nSerie");
    arma.nCano = str("nCano");
    arma.descr = str("descr");
  }

  // Fuel data nests one level deeper, and its groups are read in a function of their own.
  if (group(3, "comb")) readComb(prod.comb);
}

void Reading::readComb(TComb& comb) {
  comb.cProdANP = integer("cProdANP");
  comb.pMixGN = money("pMixGN");
  comb.descANP = str("descANP");
  comb.pGLP = money("pGLP");
  comb.pGNn = money("pGNn");
  comb.pGNi = money("pGNi");
  comb.vPart = money("vPart");
  comb.CODIF = esp("CODIF");
  comb.qTemp = money("qTemp");
  // The same tag appears again inside ICMSCons below. This one is read while comb is the current
  // extract, the other after its own group has been cut.
  comb.UFcons = str("UFCons");
  // This group and the four after it are siblings cut from level 3, so one that is missing does
  // not affect the search for the next.
  if (group(4, "CIDE")) {
    comb.CIDE.qBCProd = money("qBCProd");
    comb.CIDE.vAliqProd = money("vAliqProd");
    comb.CIDE.vCIDE = money("vCIDE");
  }
  if (group(4, "encerrante")) {
    comb.encerrante.nBico = integer("nBico");
    comb.encerrante.nBomba = integer("nBomba");
    comb.encerrante.nTanque = integer("nTanque");
    comb.encerrante.vEncIni = money("vEncIni");
    comb.encerrante.vEncFin = money("vEncFin");
  }
  if (group(4, "ICMSComb")) {
    comb.ICMS.vBCICMS = money("vBCICMS");
    comb.ICMS.vICMS = money("vICMS");
    comb.ICMS.vBCICMSST = money("vBCICMSST");
    comb.ICMS.vICMSST = money("vICMSST");
  }
  if (group(4, "ICMSInter")) {
    comb.ICMSInter.vBCICMSSTDest = money("vBCICMSSTDest");
    comb.ICMSInter.vICMSSTDest = money("vICMSSTDest");
  }
  if (group(4, "ICMSCons")) {
    comb.ICMSCons.vBCICMSSTCons = money("vBCICMSSTCons");
    comb.ICMSCons.vICMSSTCons = money("vICMSSTCons");
    comb.ICMSCons.UFcons = str("UFCons");
  }
}

void Reading::readImposto(TDetCollectionItem& det) {
  TImposto& imposto = det.Imposto;
  // Each tax below is cut at level 3 from this extract. That separation matters because tags such
  // as vBC, CST and vAliqProd repeat from one tax to another and are told apart only by the group
  // they stand in.
  if (group(2, "imposto")) {
    imposto.vTotTrib = money("vTotTrib");
    if (group(3, "ICMS")) readICMS(imposto.ICMS);

    if (group(3, "ICMSUFDest")) {
      TICMSUFDest& dest = imposto.ICMSUFDest;
      dest.vBCUFDest = money("vBCUFDest");
      dest.vBCFCPUFDest = money("vBCFCPUFDest");
      dest.pFCPUFDest = money("pFCPUFDest");
      dest.pICMSUFDest = money("pICMSUFDest");
      dest.pICMSInter = money("pICMSInter");
      dest.pICMSInterPart = money("pICMSInterPart");
      dest.vFCPUFDest = money("vFCPUFDest");
      dest.vICMSUFDest = money("vICMSUFDest");
      dest.vICMSUFRemet = money("vICMSUFRemet");
    }

    // readIPI replaces level 3 with its own sub-groups; the taxes after it are still found,
    // because level 2 keeps the whole of imposto.
    if (group(3, "IPI")) readIPI(imposto.IPI);

    if (group(3, "II")) {
      imposto.II.vBc = money("vBC");
      imposto.II.vDespAdu = money("vDespAdu");
      imposto.II.vII = money("vII");
      imposto.II.vIOF = money("vIOF");
    }

    if (group(3, "PIS")) {
      TPIS& pis = imposto.PIS;
      pis.CST = code(StrToCstPis, "CST");
      pis.vBC = money("vBC");
      pis.pPIS = money("pPIS");
      pis.vPIS = money("vPIS");
      pis.qBCProd = money("qBCProd");
      pis.vAliqProd = money("vAliqProd");
    }

    if (group(3, "PISST")) {
      TPISST& pisST = imposto.PISST;
      pisST.vBc = money("vBC");
      pisST.pPis = money("pPIS");
      pisST.qBCProd = money("qBCProd");
      pisST.vAliqProd = money("vAliqProd");
      pisST.vPIS = money("vPIS");
    }

    if (group(3, "COFINS")) {
      TCOFINS& cofins = imposto.COFINS;
      cofins.CST = code(StrToCstCofins, "CST");
      cofins.vBC = money("vBC");
      cofins.pCOFINS = money("pCOFINS");
      cofins.qBCProd = money("qBCProd");
      cofins.vAliqProd = money("vAliqProd");
      cofins.vCOFINS = money("vCOFINS");
    }

    if (group(3, "COFINSST")) {
      TCOFINSST& cofinsST = imposto.COFINSST;
      cofinsST.vBC = money("vBC");
      cofinsST.pCOFINS = money("pCOFINS");
      cofinsST.qBCProd = money("qBCProd");
      cofinsST.vAliqProd = money("vAliqProd");
      cofinsST.vCOFINS = money("vCOFINS");
    }

    if (group(3, "ISSQN")) {
      TISSQN& issqn = imposto.ISSQN;
      issqn.vBC = money("vBC");
      issqn.vAliq = money("vAliq");
      issqn.vISSQN = money("vISSQN");
      issqn.cMunFG = integer("cMunFG");
      issqn.cListServ = str("cListServ");
      issqn.cSitTrib = code(StrToISSQNcSitTrib, "cSitTrib");
      issqn.vDeducao = money("vDeducao");
      issqn.vOutro = money("vOutro");
      issqn.vDescIncond = money("vDescIncond");
      issqn.vDescCond = money("vDescCond");
      issqn.vISSRet = money("vISSRet");
      issqn.indISS = code(StrToindISS, "indISS");
      issqn.cServico = str("cServico");
      issqn.cMun = integer("cMun");
      issqn.cPais = integer("cPais");
      issqn.nProcesso = str("nProcesso");
      issqn.indIncentivo = code(StrToindIncentivo, "indIncentivo");
    }
  }

  // A sibling of imposto, cut from the product line at level 1. It takes over level 2, so it has
  // to come after the last tax of imposto.
  if (group(2, "impostoDevol")) {
    det.pDevol = money("pDevol");
    // With impostoDevol now at level 2, this IPI is the returned one and not the tax read above.
    if (group(3, "IPI")) det.vIPIDevol = money("vIPIDevol");
  }
}

// The current extract is the whole ICMS element, whichever variant it contains. The fields are
// looked up by name through one flat list, so the variants need no function of their own.
void Reading::readICMS(TICMS& icms) {
  icms.orig = code(StrToOrigemMercadoria, "orig");
  icms.CST = code(StrToCSTIcms, "CST");
  icms.CSOSN = numericCode(StrToCSOSNIcms, "CSOSN");
  icms.modBC = code(StrToDeterminacaoBaseIcms, "modBC");
  icms.pRedBC = money("pRedBC");
  icms.vBC = money("vBC");
  icms.pICMS = money("pICMS");
  icms.vICMSOp = money("vICMSOp");
  icms.pDif = money("pDif");
  icms.vICMSDif = money("vICMSDif");
  icms.vICMS = money("vICMS");
  icms.vBCFCP = money("vBCFCP");
  icms.pFCP = money("pFCP");
  icms.vFCP = money("vFCP");
  icms.pFCPDif = money("pFCPDif");
  icms.vFCPDif = money("vFCPDif");
  icms.vFCPEfet = money("vFCPEfet");
  icms.modBCST = code(StrToDeterminacaoBaseIcmsST, "modBCST");
  icms.pMVAST = money("pMVAST");
  icms.pRedBCST = money("pRedBCST");
  icms.vBCST = money("vBCST");
  icms.pICMSST = money("pICMSST");
  icms.vICMSST = money("vICMSST");
  icms.vBCFCPST = money("vBCFCPST");
  icms.pFCPST = money("pFCPST");
  icms.vFCPST = money("vFCPST");
  icms.UFST = str("UFST");
  icms.pBCOp = money("pBCOp");
  icms.vBCSTRet = money("vBCSTRet");
  icms.vICMSSTRet = money("vICMSSTRet");
  icms.vICMSDeson = money("vICMSDeson");
  icms.vBCFCPSTRet = money("vBCFCPSTRet");
  icms.pFCPSTRet = money("pFCPSTRet");
  icms.vFCPSTRet = money("vFCPSTRet");
  icms.pST = money("pST");
  icms.motDesICMS = code(StrToMotivoDesoneracaoICMS, "motDesICMS");
  // True only for the exact text "1"; an empty or different text gives false.
  icms.indDeduzDeson = str("indDeduzDeson") == "1";
  icms.pCredSN = money("pCredSN");
  icms.vCredICMSSN = money("vCredICMSSN");
  icms.vBCSTDest = money("vBCSTDest");
  icms.vICMSSTDest = money("vICMSSTDest");
  icms.pRedBCEfet = money("pRedBCEfet");
  icms.vBCEfet = money("vBCEfet");
  icms.pICMSEfet = money("pICMSEfet");
  icms.vICMSEfet = money("vICMSEfet");
  icms.vICMSSubstituto = money("vICMSSubstituto");
  icms.qBCMono = money("qBCMono");
  icms.adRemICMS = money("adRemICMS");
  icms.vICMSMono = money("vICMSMono");
  icms.qBCMonoReten = money("qBCMonoReten");
  icms.adRemICMSReten = money("adRemICMSReten");
  icms.vICMSMonoReten = money("vICMSMonoReten");
  icms.pRedAdRem = money("pRedAdRem");
  icms.motRedAdRem = integer("motRedAdRem");
  icms.vICMSMonoOp = money("vICMSMonoOp");
  icms.vICMSMonoDif = money("vICMSMonoDif");
  icms.qBCMonoDif = money("qBCMonoDif");
  icms.adRemICMSDif = money("adRemICMSDif");
  icms.qBCMonoRet = money("qBCMonoRet");
  icms.adRemICMSRet = money("adRemICMSRet");
  icms.vICMSMonoRet = money("vICMSMonoRet");

  // The plain codes 10, 90, 41 and 60 are shared by several sub-groups; the sub-group tells them
  // apart.
  if (group(4, "ICMSPart")) {
    // Depends on CST having been read above. For example, code 10 inside ICMSPart becomes
    // cstPart10, while the same code in another sub-group stays cst10. Codes other than these two
    // are left as read.
    if (icms.CST == cst10) icms.CST = cstPart10;
    if (icms.CST == cst90) icms.CST = cstPart90;
  } else if (group(4, "ICMSST")) {
    // Tried only when there is no ICMSPart, so at most one of the two remappings applies.
    if (icms.CST == cst41) icms.CST = cstRep41;
    if (icms.CST == cst60) icms.CST = cstRep60;
  }
}

void Reading::readIPI(TIPI& ipi) {
  // These fields stand directly in the IPI element and are read before the cuts below take over
  // level 3.
  ipi.clEnq = str("clEnq");
  ipi.CNPJProd = str("CNPJProd");
  ipi.cSelo = str("cSelo");
  // Read as 64 bits, so a count beyond the range of int is kept instead of refused.
  ipi.qSelo = integer64("qSelo");
  ipi.cEnq = str("cEnq");
  if (nfe_.Ide.tpNF == tnEntrada) ipi.CST = StrToCstIpi("53").value;
  if (nfe_.Ide.tpNF == tnSaida) ipi.CST = StrToCstIpi("03").value;
  // Cut at level 3, that is from imposto at level 2, not from the IPI extract. It replaces that
  // extract but leaves level 2 intact, so the search for IPINT below still works. Either sub-group
  // overwrites the CST set before it.
  if (group(3, "IPITrib")) {
    ipi.CST = code(StrToCstIpi, "CST");
    ipi.vBC = money("vBC");
    ipi.qUnid = money("qUnid");
    ipi.vUnid = money("vUnid");
    ipi.pIPI = money("pIPI");
    ipi.vIPI = money("vIPI");
  }
  if (group(3, "IPINT")) ipi.CST = code(StrToCstIpi, "CST");
}

void Reading::readTotal() {
  // Returns before touching Total, so a document without the group keeps the values the model had.
  if (!group(1, "total")) return;
  TTotal& total = nfe_.Total;
  if (group(2, "ICMSTot")) {
    TICMSTot& icms = total.ICMSTot;
    icms.vBC = money("vBC");
    icms.vICMS = money("vICMS");
    icms.vICMSDeson = money("vICMSDeson");
    icms.vFCPUFDest = money("vFCPUFDest");
    icms.vICMSUFDest = money("vICMSUFDest");
    icms.vICMSUFRemet = money("vICMSUFRemet");
    icms.vFCP = money("vFCP");
    icms.vBCST = money("vBCST");
    icms.vST = money("vST");
    icms.vFCPST = money("vFCPST");
    icms.vFCPSTRet = money("vFCPSTRet");
    icms.qBCMono = money("qBCMono");
    icms.vICMSMono = money("vICMSMono");
    icms.qBCMonoReten = money("qBCMonoReten");
    icms.vICMSMonoReten = money("vICMSMonoReten");
    icms.qBCMonoRet = money("qBCMonoRet");
    icms.vICMSMonoRet = money("vICMSMonoRet");
    icms.vProd = money("vProd");
    icms.vFrete = money("vFrete");
    icms.vSeg = money("vSeg");
    icms.vDesc = money("vDesc");
    icms.vII = money("vII");
    icms.vIPI = money("vIPI");
    icms.vIPIDevol = money("vIPIDevol");
    icms.vPIS = money("vPIS");
    icms.vCOFINS = money("vCOFINS");
    icms.vOutro = money("vOutro");
    icms.vNF = money("vNF");
    icms.vTotTrib = money("vTotTrib");
  }
  // Shares tags such as vBC, vPIS and vCOFINS with ICMSTot, so these must be read only after this
  // group has become the current extract.
  if (group(2, "ISSQNtot")) {
    TISSQNtot& issqn = total.ISSQNtot;
    issqn.vServ = money("vServ");
    issqn.vBC = money("vBC");
    issqn.vISS = money("vISS");
    issqn.vPIS = money("vPIS");
    issqn.vCOFINS = money("vCOFINS");
    // These fields belong to the layouts from 3.00 on and are passed over for older ones.
    if (versao_ >= 3.00) {
      issqn.dCompet = date("dCompet");
      issqn.vDeducao = money("vDeducao");
      issqn.vOutro = money("vOutro");
      issqn.vDescIncond = money("vDescIncond");
      issqn.vDescCond = money("vDescCond");
      issqn.vISSRet = money("vISSRet");
      issqn.cRegTrib = code(StrToRegTribISSQN, "cRegTrib");
    }
  }
  if (group(2, "retTrib")) {
    TretTrib& ret = total.retTrib;
    ret.vRetPIS = money("vRetPIS");
    ret.vRetCOFINS = money("vRetCOFINS");
    ret.vRetCSLL = money("vRetCSLL");
    ret.vBCIRRF = money("vBCIRRF");
    ret.vIRRF = money("vIRRF");
    ret.vBCRetPrev = money("vBCRetPrev");
    ret.vRetPrev = money("vRetPrev");
  }
}

void Reading::readTransp() {
  if (!group(1, "transp")) return;
  TTransp& transp = nfe_.Transp;
  // The three direct fields come before the level 2 groups, while transp is still the current
  // extract.
  transp.modFrete = code(StrToModalidadeFrete, "modFrete");
  transp.vagao = str("vagao");
  transp.balsa = str("balsa");

  if (group(2, "transporta")) {
    TTransporta& transporta = transp.Transporta;
    transporta.CNPJCPF = leitor_.rCampoCNPJCPF();
    transporta.xNome = str("xNome");
    transporta.IE = str("IE");
    transporta.xEnder = str("xEnder");
    transporta.xMun = str("xMun");
    transporta.UF = str("UF");
  }

  if (group(2, "retTransp")) {
    TretTransp& ret = transp.retTransp;
    ret.vServ = money("vServ");
    ret.vBCRet = money("vBCRet");
    ret.pICMSRet = money("pICMSRet");
    ret.vICMSRet = money("vICMSRet");
    ret.CFOP = esp("CFOP");
    // Goes through strictInteger instead of integer, so an empty or non-numeric text raises
    // EConvertError and ends the whole reading.
    ret.cMunFG = strictInteger(str("cMunFG"));
  }

  if (group(2, "veicTransp")) {
    transp.veicTransp.placa = str("placa");
    transp.veicTransp.UF = str("UF");
    transp.veicTransp.RNTC = str("RNTC");
  }

  // Cleared only when transp is present; the return at the top leaves earlier trailers and volumes
  // in place.
  transp.Reboque.Clear();
  for (int i = 1; group(2, "reboque", i); ++i) {
    TreboqueCollectionItem& reboque = transp.Reboque.New();
    reboque.placa = str("placa");
    reboque.UF = str("UF");
    reboque.RNTC = str("RNTC");
  }

  transp.Vol.Clear();
  for (int i = 1; group(2, "vol", i); ++i) {
    TVolCollectionItem& vol = transp.Vol.New();
    vol.qVol = integer64("qVol");
    vol.esp = str("esp");
    vol.marca = str("marca");
    vol.nVol = str("nVol");
    vol.pesoL = money("pesoL");
    vol.pesoB = money("pesoB");
    // Seals are numbered within their own volume: j starts again at 1 and level 3 is cut from the
    // current vol. The volume's fields are read before this loop moves the extract.
    for (int j = 1; group(3, "lacres", j); ++j)
      vol.Lacres.New().nLacre = str("nLacre");
  }
}

void Reading::readCobr() {
  // This cut only decides whether billing data is read at all. The groups below are cut at level 1
  // again and replace it.
  if (!group(1, "cobr")) return;
  TCobr& cobr = nfe_.Cobr;
  // The invoice and its instalments are taken from anywhere in the document.
  if (group(1, "fat")) {
    cobr.Fat.nFat = str("nFat");
    cobr.Fat.vOrig = money("vOrig");
    cobr.Fat.vDesc = money("vDesc");
    cobr.Fat.vLiq = money("vLiq");
  }
  // Emptied inside the group's branch, so a document without cobr keeps the instalments already in
  // the model.
  cobr.Dup.Clear();
  for (int i = 1; group(1, "dup", i); ++i) {
    TDupCollectionItem& dup = cobr.Dup.New();
    dup.nDup = str("nDup");
    dup.dVenc = date("dVenc");
    dup.vDup = money("vDup");
  }
}

void Reading::readPag() {
  // Older layouts have no payment list here, and the return comes before Clear, so the list is
  // left as it was.
  if (versao_ < 3.00) return;
  TpagCollection& list = nfe_.pag;
  list.Clear();
  // Decides which element repeats. In 4.00 a single pag holds the change and a detPag for each
  // payment; in 3.10 pag itself repeats, once for each payment.
  const bool detPag = versao_ >= 4.00;
  // The change belongs to the list as a whole, so it is read once, before the loop moves level 1
  // to the single payments.
  if (detPag && group(1, "pag")) list.vTroco = money("vTroco");
  // In 4.00 the detPag elements are cut straight from the document at level 1, so they do not
  // depend on the pag extract read just before.
  for (int i = 1; group(1, detPag ? "detPag" : "pag", i); ++i) {
    TpagCollectionItem& pag = list.New();
    pag.indPag = code(StrToIndicadorPagamento, "indPag");
    pag.tPag = code(StrToFormaPagamento, "tPag");
    pag.xPag = str("xPag");
    pag.vPag = money("vPag");
    // Card data is optional. A payment without it keeps the defaults of the new item for these
    // four fields.
    if (group(2, "card")) {
      pag.tpIntegra = code(StrTotpIntegra, "tpIntegra");
      pag.CNPJ = str("CNPJ");
      pag.tBand = code(StrToBandeiraCartao, "tBand");
      pag.cAut = str("cAut");
    }
  }
}

void Reading::readInfAdic() {
  if (!group(1, "infAdic")) return;
  TInfAdic& infAdic = nfe_.InfAdic;
  // Both texts stand directly in infAdic and are read before the lists cut level 2.
  infAdic.infAdFisco = str("infAdFisco");
  infAdic.infCpl = str("infCpl");

  infAdic.obsCont.Clear();
  for (int i = 1; group(2, "obsCont", i); ++i) {
    TobsContCollectionItem& obs = infAdic.obsCont.New();
    // With no element named, the attribute is sought in the current extract, here the obsCont just
    // cut; the text beside it is an element and goes through str.
    obs.xCampo = leitor_.rAtributo("xCampo");
    obs.xTexto = str("xTexto");
  }
  infAdic.obsFisco.Clear();
  for (int i = 1; group(2, "obsFisco", i); ++i) {
    TobsFiscoCollectionItem& obs = infAdic.obsFisco.New();
    obs.xCampo = leitor_.rAtributo("xCampo");
    obs.xTexto = str("xTexto");
  }
  infAdic.procRef.Clear();
  for (int i = 1; group(2, "procRef", i); ++i) {
    TprocRefCollectionItem& proc = infAdic.procRef.New();
    proc.nProc = str("nProc");
    proc.indProc = code(StrToIndicadorProcesso, "indProc");
  }
}

void Reading::readClosingGroups() {
  // The four groups in this function are independent: each is cut from the whole document, and a
  // missing one leaves its own part of the model unchanged.
  if (group(1, "exporta")) {
    TExporta& exporta = nfe_.exporta;
    exporta.UFembarq = str("UFEmbarq");
    exporta.xLocEmbarq = str("xLocEmbarq");
    exporta.UFSaidaPais = str("UFSaidaPais");
    exporta.xLocExporta = str("xLocExporta");
    exporta.xLocDespacho = str("xLocDespacho");
  }

  if (group(1, "compra")) {
    nfe_.compra.xNEmp = str("xNEmp");
    nfe_.compra.xPed = str("xPed");
    nfe_.compra.xCont = str("xCont");
  }

  if (group(1, "cana")) {
    TCana& cana = nfe_.cana;
    cana.safra = str("safra");
    cana.ref = str("ref");
    cana.qTotMes = decimal10("qTotMes");
    cana.qTotAnt = decimal10("qTotAnt");
    cana.qTotGer = decimal10("qTotGer");
    cana.vFor = money("vFor");
    cana.vTotDed = money("vTotDed");
    cana.vLiqFor = money("vLiqFor");
    // The totals above are read first, because the daily entries and the deductions both move the
    // extract to level 2.
    cana.fordia.Clear();
    for (int i = 1; group(2, "forDia", i); ++i) {
      TForDiaCollectionItem& dia = cana.fordia.New();
      // The day is an attribute, so it does not pass through the integer helper. A text that is
      // not a whole number becomes 0, while a number beyond int still raises EConvertError.
      dia.dia = narrowed("dia", FieldValue(leitor_.rAtributo("dia")).tryInteger().value_or(0));
      dia.qtde = money("qtde");
    }
    cana.deduc.Clear();
    for (int i = 1; group(2, "deduc", i); ++i) {
      TDeducCollectionItem& deduc = cana.deduc.New();
      deduc.xDed = str("xDed");
      deduc.vDed = money("vDed");
    }
  }

  if (group(1, "infRespTec")) {
    TinfRespTec& resp = nfe_.infRespTec;
    resp.CNPJ = str("CNPJ");
    resp.xContato = str("xContato");
    resp.email = str("email");
    resp.fone = str("fone");
    resp.idCSRT = integer("idCSRT");
    resp.hashCSRT = str("hashCSRT");
  }
}

// A Signature written with a namespace prefix ("ds:Signature") reads as an unprefixed one.
void Reading::readSignature() {
  // The signature fields are read without cutting a group, so the whole document has to be the
  // current extract; otherwise the last group of the previous function would be searched.
  leitor_.Grupo = leitor_.Arquivo;
  // Includes the colon, so "ds:" gives "ds:Reference" below. It is empty for an unprefixed
  // signature and for a document with none, and the plain tag names are then used.
  const std::string prefix = signaturePrefix(leitor_.Arquivo);
  TSignature& signature = nfe_.signature;
  signature.URI = leitor_.rAtributo("URI", prefix + "Reference");
  signature.DigestValue = str(prefix + "DigestValue");
  signature.SignatureValue = str(prefix + "SignatureValue");
  signature.X509Certificate = str(prefix + "X509Certificate");
}

void Reading::readSupplementAndProtocol() {
  if (group(1, "infNFeSupl")) {
    std::string qrCode = str("qrCode");
    // The markers are removed so that the model holds the bare text. A code written without CDATA
    // passes through unchanged.
    eraseFirst(qrCode, "<![CDATA[");
    eraseFirst(qrCode, "]]>");
    nfe_.infNFeSupl.qrCode = qrCode;
    nfe_.infNFeSupl.urlChave = str("urlChave");
  }

  // Present when the document was stored together with the authority's answer; without it procNFe
  // keeps its values.
  if (group(1, "protNFe")) {
    TProcNFe& proc = nfe_.procNFe;
    // The protocol as the authority wrote it, attributes included, for writing it back.
    proc.XML_prot = leitor_.Grupo;
    proc.tpAmb = code(StrToTipoAmbiente, "tpAmb");
    proc.verAplic = str("verAplic");
    proc.chNFe = str("chNFe");
    proc.dhRecbto = dateTime("dhRecbto");
    proc.nProt = str("nProt");
    proc.digVal = str("digVal");
    proc.cStat = integer("cStat");
    proc.xMotivo = str("xMotivo");
    proc.cMsg = integer("cMsg");
    proc.xMsg = str("xMsg");
  }
}

}  // namespace

// The answer is true whenever the call returns, so it carries no failure. A missing Id or version
// raises runtime_error and a bad number EConvertError; NFe is filled in place, so after an
// exception it may hold part of the document.
bool TNFeR::LerXml() {
  Reading(Leitor, NFe).run();
  return true;
}

}  // namespace fiscal
