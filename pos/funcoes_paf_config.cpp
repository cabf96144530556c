// The PAF-ECF object's settings file, its database fallback and lookups, the scale and the signed
// list of the program's files.

#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "app/devices/fiscal_bal.h"
#include "app/devices/fiscal_ead.h"
#include "app/modules/dm_posto.h"
#include "app/modules/paf_arquivo_md5.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/utf8.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

// Source literals are UTF-8, so accented text and SQL go through fromUtf8 rather than a conversion
// that depends on the locale.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Used in both directions: reading applies it to the stored text and GravaArqINI applies it to the
// clear text. The file round trip therefore relies on a second application undoing the first.
QString embaralha(const QString& texto) {
  return qs(app::EmbaralhaTexto(texto.toStdString()));
}

// Writes a double with a comma as the decimal separator and no grouping character. Both the
// settings file and Campos use this form, so a change here alters both.
QString real(double valor) {
  return qs(fiscal::FormatFloatPlain(',', {}, valor));
}

// Joins several lambdas into one callable for std::visit, which picks the overload by the type the
// variant holds. A new alternative in Campo stops the visits below from compiling until each of
// them handles it.
template <class... Ts>
struct Visitas : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Visitas(Ts...) -> Visitas<Ts...>;

using Campo = std::variant<QString TFuncoesPAF::*, int TFuncoesPAF::*, bool TFuncoesPAF::*,
                           double TFuncoesPAF::*>;

// One key of "ArqVerifica.ini": its section, name, field, default as the file holds it ("1" and
// "0" for booleans) and whether it is stored scrambled. Every key of the table is written back.
struct Chave {
  // Compared exactly, case included, with the names in the two order arrays below. A row whose
  // section is not spelled as it is there is neither read nor written.
  const char* secao;
  const char* nome;
  // A pointer to member, so the table is tied to no object; readers and writers apply it with
  // this->*campo. Its type alone decides how the key is parsed and formatted.
  Campo campo;
  // Integer rows need a text std::stoi accepts, because the default is converted even when the key
  // is present and an empty one would throw. Boolean rows look only at the first character.
  const char* padrao;
  // Has an effect on text fields only; the integer, boolean and double branches never scramble.
  bool embaralhada = false;
};

using P = TFuncoesPAF;
// This one table drives both LeArquivoINI and GravaArqINI, so adding a row makes a field
// persistent in both directions. Within a section, keys are written in the order of the rows.
const Chave kChaves[] = {
    {"PAFECF", "Serial", &P::gSerial, "", true},
    {"PAFECF", "GTECF", &P::gGT, "", true},
    {"PAFECF", "Modelo", &P::gModeloECF, "0"},
    {"PAFECF", "Porta", &P::gPortaECF, ""},
    {"PAFECF", "BaudRate", &P::gBaudRateECF, "9600"},
    {"PAFECF", "DataBitsECF", &P::gDataBitsECF, "8"},
    {"PAFECF", "ParityECF", &P::gParityECF, "0"},
    {"PAFECF", "StopBitsECF", &P::gStopBitsECF, "0"},
    {"PAFECF", "HandShakingECF", &P::gHandShakingECF, "2"},
    {"PAFECF", "HardFlowECF", &P::gHardFlowECF, "1"},
    {"PAFECF", "SoftFlowECF", &P::gSoftFlowECF, "0"},
    {"PAFECF", "CAIXA", &P::gCaixa, ""},
    {"PAFECF", "PATHMENUFISCAL", &P::gPathArqMenu, ""},
    {"BALANCA", "MODELO", &P::gModeloBal, "0"},
    {"BALANCA", "HANDSHAKE", &P::gHandShake, "0"},
    {"BALANCA", "PARITY", &P::gParity, "0"},
    {"BALANCA", "STOPBITS", &P::gStopBits, "0"},
    {"BALANCA", "DATABITIS", &P::gDataBits, "0"},
    {"BALANCA", "BAUDRATE", &P::gBaudRate, "0"},
    {"BALANCA", "PORTASERIAL", &P::gPortaBal, ""},
    {"BALANCA", "DIGITOVERIFICADOR", &P::gDigito, ""},
    {"BALANCA", "ATIVA", &P::gBalAtiva, "0"},
    {"BALANCA", "NUMDIGITOSCODIGO", &P::gNumDigito, "5"},
    {"FORMAPAGTO", "DINHEIRO", &P::gDINHEIRO, ""},
    {"FORMAPAGTO", "CARTAO", &P::gCARTAO, ""},
    {"FORMAPAGTO", "CHEQUE", &P::gCHEQUE, ""},
    {"FORMAPAGTO", "NP", &P::gNP, ""},
    {"FORMAPAGTO", "CARNE", &P::gCARNE, ""},
    {"FORMAPAGTO", "BOLETO", &P::gBOLETO, ""},
    {"FORMAPAGTO", "OUTROS", &P::gOUTROS, ""},
    {"FORMAPAGTO", "CONVENIO", &P::gCONVENIO, ""},
    {"TEF", "TEF", &P::gTEF, "0"},
    {"TEF", "PathTEFDial", &P::gPathTEF, "C:/Tef_Dial/"},
    {"TEF", "NumCartoes", &P::gCartoes, "0"},
    {"TEF", "CER", &P::sContaCER, "0"},
    {"TEF", "VIAS", &P::sTEFViaUnica, "1"},
    {"TEF", "TIPOTEF", &P::sTipoTef, "0"},
    {"TEF", "VERESTADOECF", &P::gVerEstadoECF, "1"},
    {"TEF", "TEMPO_RESPOSTA", &P::gTempoRespostaTEF, "180"},
    {"RSA", "CHAVEPUB", &P::gChavePub, ""},
    {"RSA", "CHAVEPRIV", &P::gChavePriv, ""},
    {"GERAL", "DAVPV", &P::gDAVPV, "0"},
    {"GERAL", "POSTO", &P::gPosto, "0"},
    {"GERAL", "RESTAURANTE", &P::gRestaurante, "0"},
    {"GERAL", "DECIMAIS", &P::gDecimais, "2"},
    {"GERAL", "CNIEE", &P::gCodNacional, "0"},
    {"GERAL", "VALOR_SANGRIA", &P::gValorSangria, "0"},
    {"GERAL", "INDICE_GERENCIAL", &P::gIndiceGerencial, "0"},
    {"GERAL", "INDICE_IDENTIFICACAO", &P::gIndiceIdentifica, "0"},
    {"GERAL", "INDICE_PARAMETRO", &P::gIndiceParametro, "0"},
    {"GERAL", "INDICE_ABASTEC", &P::gIndiceAbastec, "0"},
    {"GERAL", "INDICE_ENCERRANTE", &P::gIndiceEncerrante, "0"},
    {"GERAL", "INDICE_NFCE", &P::gIndiceNFCe, "0"},
    {"GERAL", "INDICE_MESA_ABR", &P::gIndiceMesaAbr, "0"},
    {"GERAL", "INDICE_CONF_MESA", &P::gIndiceConfMesa, "0"},
    {"GERAL", "INDICE_TRANSF_MESA", &P::gIndiceTransfMesa, "0"},
    {"GERAL", "INDICE_AFERICAO", &P::gIndiceAfericao, "0"},
    {"GERAL", "INDICE_ESTFISICO", &P::gIndiceEstFisico, "0"},
    {"GERAL", "INDICE_PERCACOM", &P::gIndicePerdaCom, "0"},
    {"GERAL", "INDICE_RETCOM", &P::gIndiceRetCom, "0"},
    {"GERAL", "INDICE_SEMCOM", &P::gIndiceSemCom, "0"},
    {"GERAL", "INDICE_PERDAEST", &P::gIndicePerdaEst, "0"},
    {"GERAL", "INDICE_DESCONTINUA", &P::gIndiceDescontinua, "0"},
    {"GERAL", "GER_FECHAR_CAIXA", &P::gGerFechaCaixa, "0"},
    {"GERAL", "LX_FECHAR_CAIXA", &P::gLXFechaCaixa, "0"},
    {"GERAL", "ABAST_CUPOM", &P::gAbastCupom, "2"},
    {"GERAL", "VIDALINK_ENVIO", &P::gVLEnvio, ""},
    {"GERAL", "VIDALINK_RESPOSTA", &P::gVLResposta, ""},
    {"GERAL", "UF_ALTERNADA", &P::gUFAlternada, ""},
    {"GERAL", "ARQ_TXT_DAV", &P::gArqTXTDav, "0"},
    {"GERAL", "TXT_AUTOMATICO", &P::gTXTAutomatico, "0"},
};

// Order in which sections are loaded. It must hold the same names as the writing order below, or a
// section would be saved without being loaded, or the reverse.
constexpr std::array<const char*, 6> kOrdemLeitura = {"PAFECF", "BALANCA", "FORMAPAGTO",
                                                      "TEF",    "RSA",     "GERAL"};
// Besides fixing the order in the file, this list decides which sections GravaArqINI rebuilds.
// "POSTO" is not in it, so the pump entries that LePosto reads are copied through unchanged.
constexpr std::array<const char*, 6> kOrdemGravacao = {"PAFECF", "FORMAPAGTO", "BALANCA",
                                                       "TEF",    "RSA",        "GERAL"};

// Section and key names compare as the INI reader compares them.
bool mesmoNome(std::string_view a, std::string_view b) {
  // Ignores case, so "[tef]" and "[TEF]" are one section. The carry-over logic in GravaArqINI
  // depends on this matching the reader.
  return fiscal::equalsIgnoringCase(a, b);
}

// Separates the keys GravaArqINI writes from the fields from those it only carries over. A key
// wrongly reported as outside the table would be written twice.
bool daTabela(std::string_view secao, std::string_view chave) {
  for (const Chave& c : kChaves) {
    if (mesmoNome(c.secao, secao) && mesmoNome(c.nome, chave)) return true;
  }
  return false;
}

// The text of a key as the reader gives it from the value's bytes: a byte that is not UTF-8
// becomes U+FFFD, and a scrambled value is unscrambled and then trimmed.
QString textoLido(const Chave& chave, const std::string& valor) {
  // Conversion to text comes before unscrambling, so the scrambling routine always works on
  // decoded characters, the mirror of the order used when writing.
  const QString texto = qs(valor);
  return chave.embaralhada ? embaralha(texto).trimmed() : texto;
}

// UTF-8 can write it: no lone surrogate, and no U+FFFD, which stands for bytes that reading
// could not take as text (writing it would put that mark where the bytes were).
bool codificavel(const QString& texto) {
  // Walks UTF-16 units. A character such as U+1F600 is the pair D83D DE00: the first unit sees its
  // partner and the index skips both. D83D alone, or DE00 without a high surrogate before it,
  // falls to the second test and is refused.
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto[i];
    if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate() || c == QChar::ReplacementCharacter) {
      return false;
    }
  }
  return true;
}

// Never returns, so callers need no code after it. The message gives the section and key but
// leaves the value out. GravaArqINI calls it before touching the disk, so a refusal leaves the
// file as it was.
[[noreturn]] void recusa(std::string_view secao, std::string_view chave) {
  throw EValorINI("O valor da chave " + std::string(secao) + "/" + std::string(chave) +
                  " não pode ser gravado em " + kArquivoINI + ".");
}

// Refuses a value the line "key=value" cannot give back as it is.
void exigeLinha(std::string_view secao, std::string_view chave, const std::string& valor,
                bool embaralhada) {
  // Looks at whole characters and stops at the first control character: below 0x20, 0x7F, or 0x80
  // to 0x9F. For "A\nB" it stops at 0x0A, since the line break would end the value and turn "B"
  // into a line of its own. Tabs are refused too.
  bool cabe = true;
  std::size_t pos = 0;
  while (pos < valor.size() && cabe) {
    const char32_t c = fiscal::utf8::decode(valor, pos);
    cabe = c >= 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F);
  }
  // Scrambling can yield a space at either end even when the clear text has none, and losing it
  // would change what unscrambling returns. The empty test must come first, because front() and
  // back() are undefined on an empty string.
  if (cabe && embaralhada && !valor.empty()) cabe = valor.front() != ' ' && valor.back() != ' ';
  if (!cabe) recusa(secao, chave);
}

// The file as the INI reader reads it, in blocks of whole lines: the lines before the first
// section, then each section header with the lines up to the next one.
struct Bloco {
  std::optional<std::string> secao;  // none for the lines before the first section
  // In a block with a section, element 0 is the header line itself, so loops over the content
  // start at 1.
  std::vector<fiscal::IniStore::RawLine> linhas;
};

// The list is never empty: element 0 is the part before the first header, possibly with no lines,
// and each later element has its section set. GravaArqINI relies on this when it calls front() and
// dereferences secao from index 1 on.
std::vector<Bloco> blocos(const std::string& texto) {
  std::vector<Bloco> lista(1);
  for (fiscal::IniStore::RawLine& linha : fiscal::IniStore::rawLines(texto)) {
    // Copies the section name before the next statement moves the line away; the order of the two
    // matters.
    if (linha.section) lista.push_back({linha.section, {}});
    lista.back().linhas.push_back(std::move(linha));
  }
  return lista;
}

// A line's bytes, ending in a line break.
std::string comQuebra(const std::string& linha) {
  // The last line of a file may have no line break. Text is appended after it here, so "; nota"
  // becomes "; nota\r\n" and the next line does not run into it. A line already ending in CR or LF
  // keeps its own ending.
  if (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) return linha;
  return linha + "\r\n";
}

// Blank space only: the layout between sections, which the writer makes anew.
bool soEspacos(const std::string& linha) {
  // An empty line counts as blank as well, because the search then finds nothing.
  return linha.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Each call builds a separate object owned by the caller. The database pointer is only borrowed
// and may be null, in which case banco() falls back to the application's connection.
std::unique_ptr<TFuncoesPAF> TFuncoesPAF::CrieInstancia(std::filesystem::path executableDir,
                                                        app::Database* banco) {
  return std::unique_ptr<TFuncoesPAF>(new TFuncoesPAF(std::move(executableDir), banco));
}

// Empties the caller's own pointer, so no dangling copy stays there; calling it on an already
// empty pointer does nothing.
void TFuncoesPAF::DestruaInstancia(std::unique_ptr<TFuncoesPAF>& instancia) {
  instancia.reset();
}

TFuncoesPAF::TFuncoesPAF(std::filesystem::path executableDir, app::Database* banco)
    : executableDir_(std::move(executableDir)), banco_(banco) {}

// Chosen anew on each call, so a global connection opened after construction is picked up. The
// result can still be null, and callers must either test it or use bancoExigido.
app::Database* TFuncoesPAF::banco() const {
  return banco_ != nullptr ? banco_ : app::gConexao;
}

// For lookups that have no meaning without a database. Loading the settings uses banco() instead
// and carries on when there is none.
app::Database& TFuncoesPAF::bancoExigido() const {
  app::Database* conexao = banco();
  if (conexao == nullptr) throw std::logic_error("PAF-ECF sem conexão com o banco de dados");
  return *conexao;
}

// ---------------------------------------------------------------------------------------------
// "ArqVerifica.ini"

void TFuncoesPAF::LeArquivoINI() {
  // Fills the fields from the settings file or, when it does not exist, from the database and
  // fixed values. Nothing is written in either case.
  const std::filesystem::path arquivo = executableDir_ / kArquivoINI;
  // With the error_code overload a failed check does not throw; it reports false, so a path that
  // cannot be examined is treated as a missing file.
  std::error_code erro;
  if (!std::filesystem::exists(arquivo, erro)) {
    // Without a file, only the printer's connection fields and the ones set below change. The
    // other fields keep what they held, and the pump list is not rebuilt, because LePosto is not
    // called on this path.
    CapturaConfigECFBanco();
    gSerial.clear();
    gGT = q("0");
    gDAVPV = true;
    gPosto = true;
    gRestaurante = true;
    gDecimais = 2;
    FormataDecimais();
    return;
  }
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(arquivo);
  // Scans the whole table once per section and handles the rows that belong to it, so the rows
  // need not be grouped by section.
  for (const char* secao : kOrdemLeitura) {
    for (const Chave& c : kChaves) {
      if (std::string_view(c.secao) != secao) continue;
      std::visit(Visitas{
                     [&](QString TFuncoesPAF::*campo) {
                       this->*campo = textoLido(c, ini.readString(c.secao, c.nome, c.padrao));
                     },
                     [&](int TFuncoesPAF::*campo) {
                       this->*campo = ini.readInteger(c.secao, c.nome, std::stoi(c.padrao));
                     },
                     [&](bool TFuncoesPAF::*campo) {
                       // The table's "1" or "0" becomes the fallback for a key that is missing.
                       this->*campo = ini.readBool(c.secao, c.nome, c.padrao[0] == '1');
                     },
                     [&](double TFuncoesPAF::*campo) {
                       // Doubles are read as text because they are saved with a comma. An absent
                       // key arrives as an empty text and takes the default.
                       const double padrao = fiscal::ParseFloatAnySep(c.padrao);
                       this->*campo =
                           fiscal::ParseFloatOr(ini.readString(c.secao, c.nome, ""), padrao);
                     },
                 },
                 c.campo);
    }
  }
  // Runs whatever the value of gPosto. FormataDecimais has to come after the loop, which is where
  // gDecimais gets its value.
  LePosto(ini);
  FormataDecimais();
}

// Rebuilds the application-wide pump list in app::gCamposBomba from the numbered, scrambled keys
// of "POSTO". The database supplies only how many nozzles to look for; with no connection the
// count stays 0 and the list ends up empty.
void TFuncoesPAF::LePosto(const fiscal::IniStore& ini) {
  if (!app::gCamposBomba) app::CriaCamposBomba();
  app::ClientDataSet& bombas = *app::gCamposBomba;
  // Old rows go first, so loading the settings again does not duplicate pumps.
  bombas.emptyDataSet();
  int bicos = 0;
  if (app::Database* conexao = banco()) {
    QSqlQuery contagem = conexao->execute(q("select count(x.id) from bicos_abastec x"));
    if (contagem.next()) bicos = contagem.value(0).toInt();
  }
  // Keys are numbered from 1 to the row count, not by the ids of the table. With three rows it
  // looks at TANQUE_1 to TANQUE_3, and a TANQUE_4 in the file is ignored.
  for (int n = 1; n <= bicos; ++n) {
    const auto entrada = [&](const char* nome) {
      const std::string chave = nome + std::to_string(n);
      return embaralha(qs(ini.readString("POSTO", chave, "")));
    };
    const QString tanque = entrada("TANQUE_");
    const QString bomba = entrada("BOMBA_");
    const QString bico = entrada("BICO_");
    const QString digitosTanque = qs(app::SomenteNumeros(tanque.toStdString()));
    const QString digitosBomba = qs(app::SomenteNumeros(bomba.toStdString()));
    // An entry without digits for both tank and pump is skipped, leaving no gap in the list: if
    // entry 2 of 3 lacks a tank, two rows result. The nozzle is not tested and is stored as text.
    if (digitosTanque.isEmpty() || digitosBomba.isEmpty()) continue;
    bombas.append();
    bombas.fieldByName(q("TANQUE")).setAsInteger(digitosTanque.toInt());
    bombas.fieldByName(q("BOMBA")).setAsInteger(digitosBomba.toInt());
    bombas.fieldByName(q("BICO")).setAsString(bico);
    bombas.post();
  }
}

void TFuncoesPAF::FormataDecimais() {
  // Builds "0." plus one zero per decimal place: 3 gives "0.000", while 0 or a negative number
  // gives "0.".
  gFormatoDec = q("0.") + QString(qMax(gDecimais, 0), u'0');
  // Only 2 to 5 places have a display mask. For other values gMascaraDec keeps its earlier
  // content, although gFormatoDec has already followed gDecimais.
  switch (gDecimais) {
    case 2:
      gMascaraDec = q("###,###,###,##0.00");
      break;
    case 3:
      gMascaraDec = q("###,###,###,###0.000");
      break;
    case 4:
      gMascaraDec = q("###,###,###,####0.0000");
      break;
    case 5:
      gMascaraDec = q("###,###,###,#####0.00000");
      break;
    default:
      break;
  }
}

// Builds the complete new text in memory, checks it against the old one and only then replaces the
// file. The serial and totalizer arguments go into the file in place of gSerial and gGT, whose
// fields stay unchanged; the last two arguments are not used.
void TFuncoesPAF::GravaArqINI(const QString& serial, const QString& totalizador,
                              const QString& /*pMD5*/, int /*pModeloECF*/) {
  const std::filesystem::path arquivo = executableDir_ / kArquivoINI;
  std::error_code erro;
  // A missing file counts as empty text, so the same steps create it with the six sections and the
  // current field values.
  const std::string original =
      std::filesystem::exists(arquivo, erro) ? fiscal::readFileContent(arquivo) : std::string();
  // Two views of the same text: the store answers what value a key has, and the blocks keep the
  // raw lines, including notes and repeated keys that the store cannot give back.
  const fiscal::IniStore anterior = fiscal::IniStore::fromText(original);
  const std::vector<Bloco> lidos = blocos(original);
  // True for a section this method rebuilds, whatever its case in the file.
  const auto escrita = [](const std::string& secao) {
    return std::any_of(kOrdemGravacao.begin(), kOrdemGravacao.end(),
                       [&](const char* nome) { return mesmoNome(nome, secao); });
  };
  // The block the reader reads a section from: its first.
  const auto primeiroBloco = [&](std::string_view secao) -> const Bloco* {
    // Returns a pointer into lidos. It is later compared by address to tell a section's first
    // block from a repeated one, so lidos must not change while the method runs.
    for (const Bloco& bloco : lidos)
      if (bloco.secao && mesmoNome(*bloco.secao, secao)) return &bloco;
    return nullptr;
  };

  // Every section written is made (and every value checked) before the file changes.
  std::string escritas;
  for (const char* secao : kOrdemGravacao) {
    escritas += std::string("[") + secao + "]\r\n";
    for (const Chave& c : kChaves) {
      if (std::string_view(c.secao) != secao) continue;
      const std::optional<std::string> guardado = anterior.value(c.secao, c.nome);
      bool mantido = false;
      std::string valor = std::visit(
          Visitas{
              [&](QString TFuncoesPAF::*campo) {
                // A copy, so that replacing it with an argument leaves the object's field alone.
                QString texto = this->*campo;
                if (campo == &TFuncoesPAF::gSerial) texto = serial;
                if (campo == &TFuncoesPAF::gGT) texto = totalizador;
                // A text the file already gives keeps its bytes, whatever their encoding.
                mantido = guardado && textoLido(c, *guardado) == texto;
                // A Latin-1 byte such as 0xE9 reads as U+FFFD. If the field still holds that text,
                // the original byte goes back to the file; without this step, codificavel would
                // refuse a value nobody changed.
                if (mantido) return *guardado;
                if (!codificavel(texto)) recusa(c.secao, c.nome);
                return (c.embaralhada ? embaralha(texto) : texto).toStdString();
              },
              [&](int TFuncoesPAF::*campo) { return std::to_string(this->*campo); },
              [&](bool TFuncoesPAF::*campo) { return std::string(this->*campo ? "1" : "0"); },
              [&](double TFuncoesPAF::*campo) { return real(this->*campo).toStdString(); },
          },
          c.campo);
      // A value kept from the file skips the check, since it already came from a line of that
      // file. Changed texts and all numbers and booleans are checked.
      if (!mantido) exigeLinha(c.secao, c.nome, valor, c.embaralhada);
      escritas += std::string(c.nome) + "=" + valor + "\r\n";
    }
    // Keys of this section that the program does not know follow the known ones, so settings added
    // by others survive a save.
    for (const std::string& chave : anterior.keys(secao)) {
      if (daTabela(secao, chave)) continue;
      escritas += chave + "=" + anterior.readString(secao, chave, "") + "\r\n";
    }
    // The section's lines that hold no key the reader reads (notes, a key given twice, text it
    // cannot place) stay as they are.
    if (const Bloco* bloco = primeiroBloco(secao)) {
      // Names already met in this block. The first line of each key is dropped, as the key was
      // written above; later ones are kept raw. With "CAIXA=1", "; nota" and "caixa=2", only the
      // last two lines are copied, and they land after the rewritten CAIXA.
      std::vector<std::string> lidas;
      for (std::size_t i = 1; i < bloco->linhas.size(); ++i) {
        const fiscal::IniStore::RawLine& linha = bloco->linhas[i];
        if (linha.key && std::none_of(lidas.begin(), lidas.end(), [&](const std::string& k) {
              return mesmoNome(k, *linha.key);
            })) {
          lidas.push_back(*linha.key);
          continue;
        }
        // Blank lines are left out because each section gets one at its end below; copying them as
        // well would add another blank line on every save.
        if (!soEspacos(linha.text)) escritas += comQuebra(linha.text);
      }
    }
    escritas += "\r\n";
  }

  // The lines before the first section, and every other section (and a second block of a
  // section written), byte for byte.
  std::string texto;
  for (const fiscal::IniStore::RawLine& linha : lidos.front().linhas)
    texto += linha.text;
  // A file with text but no section may end without a line break, and "[PAFECF]" would then join
  // its last line. A lone UTF-8 byte order mark is exempt, so the first header follows it
  // directly.
  if (!texto.empty() && texto.back() != '\n' && texto.back() != '\r' &&
      texto != std::string_view("\xEF\xBB\xBF")) {
    texto += "\r\n";
  }
  std::string outras;
  // Skips only the first block of each rebuilt section. For [POSTO], [TEF] and a second [tef], the
  // first TEF is dropped and the other two are copied, so the untouched blocks end up after the
  // rebuilt ones in their old order.
  for (std::size_t i = 1; i < lidos.size(); ++i) {
    const Bloco& bloco = lidos[i];
    if (escrita(*bloco.secao) && primeiroBloco(*bloco.secao) == &bloco) continue;
    for (const fiscal::IniStore::RawLine& linha : bloco.linhas)
      outras += linha.text;
  }
  texto += escritas + outras;

  // Nothing the reader saw is lost: every section stays, with every key it held besides those
  // written anew.
  const fiscal::IniStore novo = fiscal::IniStore::fromText(texto);
  // Parses the new text again and compares it with the old. Table keys in rebuilt sections are
  // exempt because their values may change; every other key must give the same bytes, and each
  // section must still exist.
  for (const std::string& secao : anterior.sections()) {
    bool mantida = novo.sectionExists(secao);
    for (const std::string& chave : anterior.keys(secao)) {
      if (escrita(secao) && daTabela(secao, chave)) continue;
      mantida = mantida && novo.value(secao, chave) == anterior.value(secao, chave);
    }
    if (!mantida) {
      throw EValorINI("A seção [" + secao + "] de " + kArquivoINI +
                      " não seria mantida; o arquivo não foi gravado.");
    }
  }
  // The only step that changes the disk, and the last one, so any exception thrown above leaves
  // the old file in place.
  fiscal::replaceFileContent(arquivo, texto);
}

// Without a connection or a row in config_pdv the fields keep their values. The query has no
// ordering, so with several rows the database decides which one is used.
void TFuncoesPAF::CapturaConfigECFBanco() {
  app::Database* conexao = banco();
  if (conexao == nullptr) return;
  QSqlQuery linha =
      conexao->execute(q("select first 1 c.porta, c.modelo, c.baudrate, c.databits, c.parity, "
                         "c.stopbits, c.handshaking, c.hardflow, c.softflow from config_pdv c"));
  if (!linha.next()) return;
  // Columns are taken by position and must follow the order of the select list. A null column
  // becomes an empty text, 0 or false.
  gPortaECF = linha.value(0).toString();
  gModeloECF = linha.value(1).toInt();
  gBaudRateECF = linha.value(2).toInt();
  gDataBitsECF = linha.value(3).toInt();
  gParityECF = linha.value(4).toInt();
  gStopBitsECF = linha.value(5).toInt();
  gHandShakingECF = linha.value(6).toInt();
  gHardFlowECF = linha.value(7).toInt() != 0;
  gSoftFlowECF = linha.value(8).toInt() != 0;
}

// ---------------------------------------------------------------------------------------------
// Lookups

int TFuncoesPAF::RetornaIDEmpresaCaixa() {
  // Finds the company by the till in gCaixa, so the settings must be loaded first. Returns 0 when
  // the till has no row.
  QSqlQuery linha = bancoExigido().execute(
      q("select d.idempresa from dados_pdv d where d.caixa = :pCaixa"), {gCaixa});
  return linha.next() ? linha.value(0).toInt() : 0;
}

double TFuncoesPAF::RetornaUltimoEncerranteBico(const QString& pBico) {
  return app::RetornaUltimoEncerranteBico(bancoExigido(), pBico);
}

double TFuncoesPAF::RetornaSaldoCaixa(const QString& pCaixa, fiscal::DateTime pData) {
  // Sums credits and debits of the till opened on the given day and not yet closed: credits of 150
  // and debits of 40 give 110. Movements whose dc is neither 'C' nor 'D' do not count.
  QSqlQuery linha = bancoExigido().execute(
      q("select coalesce(sum(case when m.dc = 'C' then m.valor else 0 end), 0) as credito, "
        "coalesce(sum(case when m.dc = 'D' then m.valor else 0 end), 0) as dedito "
        "from caixa c inner join caixa_mov m on m.id_caixa = c.id "
        "where c.data_abertura = :pData and c.caixa = :pCaixa and c.data_fechamento is null"),
      {app::toQDate(pData), pCaixa});
  // The aggregate query yields a row even when nothing matches, and coalesce turns its null sums
  // into 0, so a closed or unknown till gives 0.
  if (!linha.next()) return 0;
  return linha.value(0).toDouble() - linha.value(1).toDouble();
}

// Stores the printer's data in the p fields, which are separate from the g fields of the settings:
// pSerial and pModeloECF do not touch gSerial or gModeloECF.
void TFuncoesPAF::setDadosImpressora(const app::DadosImpressoraPDV& dados) {
  pLetraMFAds = dados.LetraMFAds;
  pMarcaECF = dados.MarcaECF;
  pModeloECF = dados.ModeloECF;
  pTipoECF = dados.TipoECF;
  pSerial = dados.Serial;
  pVersao = dados.Versao;
  pDataSP = dados.DataSB;
  pHoraSP = dados.HoraSB;
}

// Takes its values from the settings fields, so the serial here is gSerial and not the pSerial
// that setDadosImpressora stores.
app::ConfiguracaoECF TFuncoesPAF::configuracaoECF() const {
  app::ConfiguracaoECF c;
  c.Serial = gSerial;
  c.Porta = gPortaECF;
  c.Modelo = gModeloECF;
  c.BaudRate = gBaudRateECF;
  c.DataBits = gDataBitsECF;
  c.Parity = gParityECF;
  c.StopBits = gStopBitsECF;
  c.HandShaking = gHandShakingECF;
  c.HardFlow = gHardFlowECF;
  c.SoftFlow = gSoftFlowECF;
  return c;
}

app::DadosImpressoraPDV TFuncoesPAF::dadosImpressora() const {
  // Filled by position, so the order must follow the members of the structure. Several neighbours
  // are texts, and swapping two of them would still compile.
  return {pLetraMFAds, pMarcaECF, pModeloECF, pTipoECF, pSerial, pVersao, pDataSP, pHoraSP};
}

app::TransacaoTEF TFuncoesPAF::transacaoTEF() const {
  // Also filled by position; keep the order in step with the structure.
  return {gBinCartao, gVrOriginalTEF, gNSU, gNomeRede};
}

// ---------------------------------------------------------------------------------------------
// The scale

bool TFuncoesPAF::AtivarBalancaCaixa() {
  // Applies the scale settings and opens the scale. It does not look at gBalAtiva, so whether a
  // scale should be used at all is for the caller to decide.
  if (balanca_ == nullptr) return false;
  try {
    app::Scale& balanca = *balanca_;
    // An open scale is closed before its model, line and port change, and it is opened again only
    // once all of them are set.
    if (balanca.Ativo()) balanca.Desativar();
    balanca.SetModelo(gModeloBal);
    app::TFiscalBALDevice linha;
    linha.HandShake = gHandShake;
    linha.Parity = gParity;
    linha.Stop = gStopBits;
    linha.Data = gDataBits;
    linha.Baud = gBaudRate;
    balanca.SetDevice(linha);
    balanca.SetPorta(gPortaBal.toStdString());
    balanca.Ativar();
    return true;
  } catch (const std::exception&) {
    return false;  // the scale cannot be used; the caller goes on without it
  }
}

double TFuncoesPAF::CapturarPesoBalanca() {
  // Unlike AtivarBalancaCaixa, which answers false, a missing scale is an error here, since no
  // number could stand for a weight that was not read.
  if (balanca_ == nullptr) throw app::EFiscalBAL("Balança não associada");
  // The reading must come first: the weight is not taken from this call but from the last value
  // the scale object recorded.
  balanca_->LePeso(2000);
  return balanca_->UltimoPesoLido();
}

void TFuncoesPAF::FinalizaLeitura() {
  // Does nothing without a scale, so it can be called whether or not activation worked.
  if (balanca_ != nullptr) balanca_->Desativar();
}

// ---------------------------------------------------------------------------------------------
// The signed list of the program's files

QString TFuncoesPAF::GeraMD5PAFECF() {
  // Both collaborators are checked before anything changes, so a failed precondition leaves
  // ArqTextoMD5 as it was.
  if (sCdsDadosTecnico == nullptr) throw std::logic_error("PAF-ECF sem os dados técnicos");
  if (ead_ == nullptr) throw std::logic_error("PAF-ECF sem o assinador EAD");
  // Stands in when no sleeper was supplied. It is static because a reference is passed on, and one
  // object serves every call.
  static const fiscal::ThreadSleeper kEsperaDaThread;
  // Set before the list is generated, so the field holds the path even if generation throws.
  ArqTextoMD5 = qs((executableDir_ / app::kArquivoMD5).string());
  return app::GeraArquivoMD5(executableDir_, *sCdsDadosTecnico, *ead_,
                             espera_ != nullptr ? *espera_ : kEsperaDaThread,
                             [this](const QString& aviso) { dialogs().warning(aviso); });
}

QString TFuncoesPAF::standingFileListDigest() {
  // Needs only the signer, not the technical data that GeraMD5PAFECF also requires.
  if (ead_ == nullptr) throw std::logic_error("PAF-ECF sem o assinador EAD");
  return app::ResumoDaListaVigente(executableDir_, *ead_);
}

// ---------------------------------------------------------------------------------------------
// Every field

std::vector<std::pair<QString, QString>> TFuncoesPAF::Campos() const {
  // Returns name and text pairs in the fixed order of the calls below. The list is kept by hand: a
  // new field appears only once a line is added for it.
  std::vector<std::pair<QString, QString>> campos;
  const auto texto = [&](const char* nome, const QString& valor) {
    campos.emplace_back(q(nome), valor);
  };
  const auto inteiro = [&](const char* nome, long long valor) {
    texto(nome, QString::number(valor));
  };
  // Booleans use the same "1" and "0" as the settings file.
  const auto logico = [&](const char* nome, bool valor) { texto(nome, valor ? q("1") : q("0")); };
  const auto numero = [&](const char* nome, double valor) { texto(nome, real(valor)); };
  // A dataset is shown by the table name of its provider; with no dataset or no provider the text
  // is empty, so both pointers are tested before use.
  const auto ligado = [&](const char* nome, const app::ClientDataSet* cds) {
    texto(nome,
          cds != nullptr && cds->provider() != nullptr ? cds->provider()->tableName() : QString());
  };
  ligado("sCdsControleDoc", sCdsControleDoc);
  ligado("sCdsDadosTecnico", sCdsDadosTecnico);
  texto("gNomeArqINI", gNomeArqINI);
  // Here gSerial and gGT come out as clear text, whereas the settings file stores them scrambled.
  texto("gSerial", gSerial);
  texto("gGT", gGT);
  texto("gCaixa", gCaixa);
  texto("gPathArqMenu", gPathArqMenu);
  inteiro("gCDC", gCDC);
  inteiro("gCOO", gCOO);
  inteiro("gGNF", gGNF);
  inteiro("gGRG", gGRG);
  inteiro("gCCF", gCCF);
  inteiro("gCRZ", gCRZ);
  inteiro("gCRO", gCRO);
  inteiro("gModeloECF", gModeloECF);
  texto("gChavePub", gChavePub);
  texto("gChavePriv", gChavePriv);
  inteiro("sContaCER", sContaCER);
  inteiro("sTipoTef", sTipoTef);
  inteiro("gQuantLinhas", gQuantLinhas);
  inteiro("gLinhaCorte", gLinhaCorte);
  logico("sTEFViaUnica", sTEFViaUnica);
  logico("gPossuiCampo29", gPossuiCampo29);
  logico("gPossuiCampo711", gPossuiCampo711);
  logico("gPossuiCampo713", gPossuiCampo713);
  logico("gPossuiCampo715", gPossuiCampo715);
  inteiro("sControleECFAtivo", sControleECFAtivo);
  texto("gMD5", gMD5);
  texto("gNOME_APLICACAO", gNOME_APLICACAO);
  texto("gCONTATO", gCONTATO);
  texto("gFormatoDec", gFormatoDec);
  texto("gMascaraDec", gMascaraDec);
  texto("gNOME_EXECUTAVEL", gNOME_EXECUTAVEL);
  texto("gVERSAO", gVERSAO);
  texto("gRazao_social", gRazao_social);
  texto("gDINHEIRO", gDINHEIRO);
  texto("gCARTAO", gCARTAO);
  texto("gCHEQUE", gCHEQUE);
  texto("gOUTROS", gOUTROS);
  texto("gNP", gNP);
  texto("gCARNE", gCARNE);
  texto("gBOLETO", gBOLETO);
  texto("gCONVENIO", gCONVENIO);
  texto("gVLEnvio", gVLEnvio);
  texto("gVLResposta", gVLResposta);
  inteiro("gModeloBal", gModeloBal);
  inteiro("gHandShake", gHandShake);
  inteiro("gParity", gParity);
  inteiro("gStopBits", gStopBits);
  inteiro("gDataBits", gDataBits);
  inteiro("gDecimais", gDecimais);
  inteiro("gAbastCupom", gAbastCupom);
  inteiro("gNumDigito", gNumDigito);
  texto("gPortaBal", gPortaBal);
  texto("gDigito", gDigito);
  texto("gUFAlternada", gUFAlternada);
  logico("gBalAtiva", gBalAtiva);
  inteiro("gBaudRateECF", gBaudRateECF);
  inteiro("gDataBitsECF", gDataBitsECF);
  inteiro("gParityECF", gParityECF);
  inteiro("gStopBitsECF", gStopBitsECF);
  inteiro("gHandShakingECF", gHandShakingECF);
  logico("gHardFlowECF", gHardFlowECF);
  logico("gSoftFlowECF", gSoftFlowECF);
  logico("gTEF", gTEF);
  logico("gDAVPV", gDAVPV);
  logico("gPosto", gPosto);
  logico("gRestaurante", gRestaurante);
  logico("gVerEstadoECF", gVerEstadoECF);
  inteiro("gCartoes", gCartoes);
  inteiro("gBaudRate", gBaudRate);
  texto("gPathReqTEF", gPathReqTEF);
  texto("gPathRespTEF", gPathRespTEF);
  texto("gPathGT", gPathGT);
  texto("gPathTEF", gPathTEF);
  inteiro("gTempoRespostaTEF", gTempoRespostaTEF);
  numero("gVendaBruta", gVendaBruta);
  numero("gGrandeTotal", gGrandeTotal);
  numero("gCancelados", gCancelados);
  numero("gDescontos", gDescontos);
  numero("gSubstituicao", gSubstituicao);
  numero("gNaoTributado", gNaoTributado);
  numero("gIsentos", gIsentos);
  texto("gTotalizadores", gTotalizadores);
  texto("gAliquotas", gAliquotas);
  texto("ArqTemp", ArqTemp);
  texto("gOperador", gOperador);
  texto("gNomeOperador", gNomeOperador);
  texto("gCodNacional", gCodNacional);
  texto("pLetraMFAds", pLetraMFAds);
  texto("pMarcaECF", pMarcaECF);
  texto("pTipoECF", pTipoECF);
  texto("gPortaECF", gPortaECF);
  texto("pModeloECF", pModeloECF);
  texto("gBinCartao", gBinCartao);
  texto("gImpressora", gImpressora);
  texto("pSerial", pSerial);
  texto("pVersao", pVersao);
  texto("pDataSP", pDataSP);
  texto("pHoraSP", pHoraSP);
  numero("gValorSangria", gValorSangria);
  inteiro("gIndiceGerencial", gIndiceGerencial);
  inteiro("gIndiceIdentifica", gIndiceIdentifica);
  inteiro("gIndiceParametro", gIndiceParametro);
  inteiro("gIndiceMesaAbr", gIndiceMesaAbr);
  inteiro("gIndiceConfMesa", gIndiceConfMesa);
  inteiro("gIndiceTransfMesa", gIndiceTransfMesa);
  inteiro("gIndiceAfericao", gIndiceAfericao);
  inteiro("gIndiceEstFisico", gIndiceEstFisico);
  inteiro("gIndicePerdaCom", gIndicePerdaCom);
  inteiro("gIndiceRetCom", gIndiceRetCom);
  inteiro("gIndiceSemCom", gIndiceSemCom);
  inteiro("gIndicePerdaEst", gIndicePerdaEst);
  inteiro("gIndiceDescontinua", gIndiceDescontinua);
  inteiro("gIndiceEncerrante", gIndiceEncerrante);
  inteiro("gIndiceAbastec", gIndiceAbastec);
  inteiro("gIndiceNFCe", gIndiceNFCe);
  logico("gGerFechaCaixa", gGerFechaCaixa);
  logico("gLXFechaCaixa", gLXFechaCaixa);
  logico("gArqTXTDav", gArqTXTDav);
  logico("gTXTAutomatico", gTXTAutomatico);
  // Listed with an empty text so that the name keeps its place in the list; "Hwnd" at the end is
  // treated the same way.
  texto("Painel", QString());
  texto("ArqTextoMD5", ArqTextoMD5);
  texto("gNSU", gNSU);
  texto("gIdentifica", gIdentifica);
  texto("gNomeRede", gNomeRede);
  texto("gValor", gValor);
  texto("gData", gData);
  texto("gHora", gHora);
  texto("gTransacao", gTransacao);
  texto("gCodTrans", gCodTrans);
  texto("gFinalizacao", gFinalizacao);
  texto("gNumeroCupom", gNumeroCupom);
  texto("gOperacao", gOperacao);
  inteiro("gIDOperador", gIDOperador);
  numero("gVrOriginalTEF", gVrOriginalTEF);
  numero("gVrSaqueTEF", gVrSaqueTEF);
  numero("gVrDescontoTEF", gVrDescontoTEF);
  inteiro("gParcelas", gParcelas);
  logico("gAprovado", gAprovado);
  texto("Hwnd", QString());
  return campos;
}

}  // namespace pos
