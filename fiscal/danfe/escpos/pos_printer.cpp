/*
 * Turns tagged text into ESC/POS bytes and writes them to the printer's port. Lines gather in the
 * buffer until Imprimir joins them, has Comandos decode one copy, repeats its bytes for the number
 * of copies and passes them to Enviar. The decoder walks the text once, collecting plain
 * characters and flushing them in the chosen code page before each command, so text and commands
 * keep their order. The printer also gives size estimates and region tags to callers that lay out
 * pages, and it keeps the addresses of pointers to itself so it can null them when destroyed.
 */
#include "fiscal/danfe/escpos/pos_printer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;
constexpr char LF = 0x0A;
constexpr char FF = 0x0C;

// Dots between two baselines with the printer's default line spacing.
constexpr int kAlturaLinha = 30;

// The characters of bytes 0x80..0xFF of each code page.
constexpr std::array<char16_t, 128> kPc437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
constexpr std::array<char16_t, 128> kPc850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
constexpr std::array<char16_t, 128> kPc860 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E3, 0x00E0, 0x00C1, 0x00E7, 0x00EA, 0x00CA, 0x00E8, 0x00CD,
    0x00D4, 0x00EC, 0x00C3, 0x00C2, 0x00C9, 0x00C0, 0x00C8, 0x00F4, 0x00F5, 0x00F2, 0x00DA, 0x00F9,
    0x00CC, 0x00D5, 0x00DC, 0x00A2, 0x00A3, 0x00D9, 0x20A7, 0x00D3, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00D2, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Alphanumeric characters a QR symbol of versions 1..40 holds at error-correction level M.
constexpr std::array<int, 40> kCapacidadeAlfanumericaM = {
    20,   38,   61,   90,   122,  154,  178,  221,  262,  311,  366,  419,  483,  528,
    600,  656,  734,  816,  909,  970,  1035, 1134, 1248, 1326, 1451, 1542, 1637, 1732,
    1839, 1994, 2113, 2238, 2369, 2506, 2632, 2780, 2894, 3054, 3220, 3391,
};

// A null result means no code page is chosen, and the text is then sent with its bytes unchanged.
const std::array<char16_t, 128>* tabela(TPosPaginaCodigo pagina) {
  switch (pagina) {
    case pc437:
      return &kPc437;
    case pc850:
      return &kPc850;
    case pc860:
      return &kPc860;
    case pcNenhuma:
      break;
  }
  return nullptr;
}

// ESC t: the printer's number of each code page.
char numeroDaPagina(TPosPaginaCodigo pagina) {
  switch (pagina) {
    case pc437:
      return 0;
    case pc850:
      return 2;
    case pc860:
      return 3;
    case pcNenhuma:
      break;
  }
  return 0;
}

// Takes ints so that control bytes, letters and computed values can be mixed in one list; each is
// cut down to a single byte.
std::string comando(std::initializer_list<int> bytes) {
  std::string c;
  for (const int b : bytes)
    c.push_back(static_cast<char>(b));
  return c;
}

// Low byte first, as the commands expect: 325 becomes 69, 1 because 325 = 256 + 69. Values outside
// 0..65535 are moved to the nearest limit.
std::string doisBytes(int valor) {
  const int v = std::clamp(valor, 0, 0xFFFF);
  return comando({v & 0xFF, v >> 8});
}

// Lenient on purpose of the callers' clamps: leading spaces are skipped, "12x" gives 12, and text
// without a number or one too large for an int gives 0.
int numero(std::string_view texto) {
  int valor = 0;
  const auto inicio = texto.find_first_not_of(' ');
  if (inicio == std::string_view::npos) return 0;
  std::from_chars(texto.data() + inicio, texto.data() + texto.size(), valor);
  return valor;
}

// Turns the tagged text into commands, keeping the font state the tags change.
class Decodificador {
 public:
  // Keeps a reference to the printer, so it must not outlive it. Font state starts cleared, which
  // is why each Comandos call uses a new instance.
  Decodificador(const TFiscalPosPrinter& impressora, bool decodificar, bool codificar)
      : impressora_(impressora), decodificar_(decodificar), codificar_(codificar) {}

  std::string Executar(std::string_view texto) {
    std::size_t i = 0;
    while (i < texto.size()) {
      const char c = texto[i];
      if (c == '<' && decodificar_) {
        // A '<' that opens no known tag is printed as text and the scan goes on with the next
        // character. In "a < b <c>" the first '<' reaches to the only '>' and matches nothing, yet
        // the later "<c>" is still found.
        const std::size_t fim = texto.find('>', i);
        if (fim != std::string_view::npos && tag(texto, i, fim)) continue;
      }
      if (c == '\r') {
        // In a CR LF pair the CR is skipped and the LF makes the break, so the pair feeds one
        // line. A CR alone feeds one by itself.
        if (i + 1 >= texto.size() || texto[i + 1] != '\n') quebra();
        ++i;
        continue;
      }
      if (c == '\n') {
        quebra();
        ++i;
        continue;
      }
      texto_.push_back(c);
      ++i;
    }
    // Text after the last tag or break is still waiting here and would be lost without this flush.
    despejar();
    return saida_;
  }

 private:
  // Handles the tag texto[inicio..fim]; false when it is no tag of the language (then text).
  // `inicio` moves past the tag and, for a value tag, past its value and closing tag.
  bool tag(std::string_view texto, std::size_t& inicio, std::size_t fim) {
    // Tags match in any letter case because the name is raised to capitals and compared with the
    // capital lists below.
    const std::string nome = upperAscii(texto.substr(inicio, fim - inicio + 1));
    static const char* const simples[] = {
        "</ZERA>",
        "</CE>",
        "</AE>",
        "<C>",
        "<N>",
        "</N>",
        "<E>",
        "</E>",
        "</FN>",
        "</LOGO>",
        "<MP>",
        "</MP>",
        "</LINHA_SIMPLES>",
        "</CORTE>",
        "</PULAR_LINHAS>",
    };
    static const char* const comValor[] = {
        "<QRCODE_TIPO>", "<QRCODE_ERROR>", "<QRCODE_LARGURA>", "<QRCODE>",
        "<MP_ESQUERDA>", "<MP_TOPO>",      "<MP_ALTURA>",      "<MP_LARGURA>",
    };
    const auto em = [&nome](const auto& lista) {
      return std::find_if(std::begin(lista), std::end(lista),
                          [&nome](const char* t) { return nome == t; }) != std::end(lista);
    };
    const bool ehSimples = em(simples);
    const bool ehValor = em(comValor);
    if (!ehSimples && !ehValor) return false;
    std::size_t depois = fim + 1;
    std::string valor;
    if (ehValor) {
      // The closing tag is derived from the opening one, "<QRCODE>" giving "</QRCODE>", and sought
      // in any letter case. If it is absent, the rest of the text becomes the value.
      const std::string fechamento = "</" + nome.substr(1);
      const std::size_t fecha = upperAscii(texto.substr(depois)).find(fechamento);
      const std::size_t fimValor = fecha == std::string::npos ? texto.size() : depois + fecha;
      valor = std::string(texto.substr(depois, fimValor - depois));
      depois = fecha == std::string::npos ? texto.size() : fimValor + fechamento.size();
    }
    // Moving the position before the support check makes an unsupported tag vanish together with
    // its value instead of being printed as text.
    inicio = depois;
    if (!suportada(nome)) return true;
    executar(nome, valor);
    return true;
  }

  // Compares without the slash, so listing either form of a tag turns off both: with "<n>" listed,
  // "</n>" is ignored too.
  bool suportada(const std::string& nome) const {
    std::string abertura = nome;
    if (abertura.rfind("</", 0) == 0) abertura.erase(1, 1);
    for (const std::string& t : impressora_.TagsNaoSuportadas) {
      std::string naoSuportada = upperAscii(t);
      if (naoSuportada.rfind("</", 0) == 0) naoSuportada.erase(1, 1);
      if (naoSuportada == abertura) return false;
    }
    return true;
  }

  void executar(const std::string& nome, const std::string& valor) {
    if (nome.rfind("<MP_", 0) == 0) {
      // Text collected before the tag belongs to the previous region and has to leave first.
      despejar();
      const int v = numero(valor);
      if (nome == "<MP_ESQUERDA>") regiao_[0] = v;
      if (nome == "<MP_TOPO>") regiao_[1] = v;
      if (nome == "<MP_LARGURA>") regiao_[2] = v;
      if (nome == "<MP_ALTURA>") regiao_[3] = v;
      // The four region tags only store their numbers. The command needs all four at once, so it
      // is held back until the next bytes are sent, and four tags in a row produce one command.
      regiaoPendente_ = true;
      return;
    }
    // Pending text goes out before the command, otherwise it would be printed in the new style.
    despejar();
    if (nome == "</ZERA>") {
      // Resets font, bold and alignment, whereas the "</FN>" tag below resets just the condensed
      // and expanded flags.
      condensado_ = expandido_ = false;
      emitir(comando({ESC, '!', 0}) + comando({ESC, 'E', 0}) + comando({ESC, 'a', 0}));
    } else if (nome == "</CE>") {
      emitir(comando({ESC, 'a', 1}));
    } else if (nome == "</AE>") {
      emitir(comando({ESC, 'a', 0}));
    } else if (nome == "<C>") {
      condensado_ = true;
      emitir(modo());
    } else if (nome == "</FN>") {
      condensado_ = expandido_ = false;
      emitir(modo());
    } else if (nome == "<E>" || nome == "</E>") {
      // Leaves the condensed flag alone, so closing the expanded font inside condensed text
      // returns to condensed.
      expandido_ = nome == "<E>";
      emitir(modo());
    } else if (nome == "<N>" || nome == "</N>") {
      emitir(comando({ESC, 'E', nome == "<N>" ? 1 : 0}));
    } else if (nome == "</LOGO>") {
      emitir(comando({FS, 'p', 1, 0}));
    } else if (nome == "</LINHA_SIMPLES>") {
      // The rule spans the columns of the font in force, with expanded taking precedence when both
      // flags are set. It ends with its own line feed; a negative column count gives an empty
      // rule.
      const int colunas = expandido_    ? impressora_.ColunasFonteExpandida
                          : condensado_ ? impressora_.ColunasFonteCondensada
                                        : impressora_.ColunasFonteNormal();
      emitir(std::string(static_cast<std::size_t>(std::max(0, colunas)), '-') + LF);
    } else if (nome == "</CORTE>") {
      emitir(comando({GS, 'V', 66, 0}));
    } else if (nome == "</PULAR_LINHAS>") {
      // The line count travels as one byte, hence the limit of 255.
      emitir(comando({ESC, 'd', std::clamp(impressora_.LinhasEntreCupons, 0, 255)}));
    } else if (nome == "<MP>") {
      emitir(comando({ESC, 'L'}));
    } else if (nome == "</MP>") {
      emitir(std::string(1, FF));
    } else if (nome == "<QRCODE_TIPO>") {
      // The three QR settings are clamped to the range each command accepts, so a value that is
      // not a number becomes 0 and then the lowest allowed one.
      emitir(comando({GS, '(', 'k', 4, 0, 49, 65, 48 + std::clamp(numero(valor), 1, 2), 0}));
    } else if (nome == "<QRCODE_ERROR>") {
      emitir(comando({GS, '(', 'k', 3, 0, 49, 69, 48 + std::clamp(numero(valor), 0, 3)}));
    } else if (nome == "<QRCODE_LARGURA>") {
      emitir(comando({GS, '(', 'k', 3, 0, 49, 67, std::clamp(numero(valor), 1, 16)}));
    } else if (nome == "<QRCODE>") {
      // The length covers the data plus the three bytes before it: 200 bytes of data are announced
      // as 203. The data is sent as it stands, without code page conversion, and the last command
      // prints the stored symbol.
      emitir(comando({GS, '(', 'k'}) + doisBytes(static_cast<int>(valor.size()) + 3) +
             comando({49, 80, 48}) + valor + comando({GS, '(', 'k', 3, 0, 49, 81, 48}));
    }
  }

  // The command replaces the whole mode byte, so both flags are sent every time: condensed and
  // expanded together give 0x01 | 0x30 = 0x31.
  std::string modo() const {
    return comando({ESC, '!', (condensado_ ? 0x01 : 0) | (expandido_ ? 0x30 : 0)});
  }

  void quebra() {
    despejar();
    emitir(std::string(1, LF));
  }

  // The text gathered so far, in the code page.
  void despejar() {
    // Returning on empty text keeps a pending region waiting while several tags follow one
    // another.
    if (texto_.empty()) return;
    std::string texto = std::move(texto_);
    texto_.clear();
    // Conversion is applied to text alone; command bytes bypass it, since it would change those
    // above 0x7F.
    emitir(codificar_ ? CodificarPaginaPos(texto, impressora_.PaginaDeCodigo) : texto);
  }

  // All output passes through here, which is how a held region command is sure to come before the
  // first bytes it applies to.
  void emitir(const std::string& bytes) {
    if (regiaoPendente_) {
      regiaoPendente_ = false;
      saida_ += comando({ESC, 'W'}) + doisBytes(regiao_[0]) + doisBytes(regiao_[1]) +
                doisBytes(regiao_[2]) + doisBytes(regiao_[3]);
    }
    saida_ += bytes;
  }

  const TFiscalPosPrinter& impressora_;
  bool decodificar_;
  bool codificar_;
  bool condensado_ = false;
  bool expandido_ = false;
  std::array<int, 4> regiao_{};  // left, top, width, height
  bool regiaoPendente_ = false;
  std::string texto_;
  std::string saida_;
};

}  // namespace

void TPosBuffer::AddStrings(const std::vector<std::string>& linhas) {
  linhas_.insert(linhas_.end(), linhas.begin(), linhas.end());
}

// Ends every line with a line feed, the last one too, so an entry added to the buffer is a
// complete printed line.
std::string TPosBuffer::Text() const {
  std::string texto;
  for (const std::string& linha : linhas_) {
    texto += linha;
    texto += '\n';
  }
  return texto;
}

// ASCII passes unchanged. Any other character is looked up in the page's table and sent as 0x80
// plus its index, so index 2 becomes 0x82; one the page lacks prints as '?'. Decoding moves the
// position forward by the character's length.
std::string CodificarPaginaPos(std::string_view texto, TPosPaginaCodigo pagina) {
  const std::array<char16_t, 128>* caracteres = tabela(pagina);
  if (caracteres == nullptr) return std::string(texto);
  std::string bytes;
  std::size_t posicao = 0;
  while (posicao < texto.size()) {
    const char32_t c = utf8::decode(texto, posicao);
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    const auto achado = std::find(caracteres->begin(), caracteres->end(), c);
    bytes.push_back(achado == caracteres->end()
                        ? '?'
                        : static_cast<char>(0x80 + (achado - caracteres->begin())));
  }
  return bytes;
}

// Nulls every pointer still linked, so their owners see that the printer is gone. Each owner must
// have unlinked before its own pointer ceased to exist.
TFiscalPosPrinter::~TFiscalPosPrinter() {
  for (TFiscalPosPrinter** link : vinculos_)
    *link = nullptr;
}

// An address is stored once even if linked twice, so a single Desvincular is enough to remove it.
void TFiscalPosPrinter::Vincular(TFiscalPosPrinter** link) {
  if (std::find(vinculos_.begin(), vinculos_.end(), link) == vinculos_.end())
    vinculos_.push_back(link);
}

void TFiscalPosPrinter::Desvincular(TFiscalPosPrinter** link) {
  std::erase(vinculos_, link);
}

// Ignores letter case but compares the tag as written, slash included, so callers should ask for
// the same form that the list holds.
bool TFiscalPosPrinter::TagSuportada(std::string_view tag) const {
  const std::string procurada = upperAscii(tag);
  return std::none_of(TagsNaoSuportadas.begin(), TagsNaoSuportadas.end(),
                      [&procurada](const std::string& t) { return upperAscii(t) == procurada; });
}

// Checks that a port name is set and marks the printer active. The port is not opened here; a port
// that cannot be written shows up when Enviar runs.
void TFiscalPosPrinter::Ativar() {
  if (Porta.empty()) throw EPosPrinterException("Porta da impressora não informada");
  ativo_ = true;
}

// At 30 dots a line, 8 lines take 240 dots; a negative count gives 0.
int TFiscalPosPrinter::CalcularAlturaTexto(int linhas) const {
  return std::max(0, linhas) * kAlturaLinha;
}

// Finds the smallest symbol version that holds the text and returns its side in dots. For 150
// characters that is version 6, which holds 154: 17 + 4 x 6 = 41 modules, or 164 dots at a module
// width of 4. Text beyond the largest capacity is measured as version 40.
int TFiscalPosPrinter::CalcularAlturaQRCodeAlfaNumM(std::string_view QRCodeData) const {
  const int tamanho = static_cast<int>(utf8::length(QRCodeData));
  int versao = 40;
  for (int v = 1; v <= 40; ++v) {
    if (tamanho <= kCapacidadeAlfanumericaM[static_cast<std::size_t>(v - 1)]) {
      versao = v;
      break;
    }
  }
  return (17 + 4 * versao) * std::max(1, ConfigQRCode.LarguraModulo);
}

// Height comes before width in the arguments. The result is text for the buffer, which the decoder
// later gathers into one region command; all four values are written, so nothing remains from an
// earlier region.
std::string TFiscalPosPrinter::ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura,
                                                          int ALargura) const {
  return "<mp_esquerda>" + std::to_string(AEsquerda) + "</mp_esquerda><mp_topo>" +
         std::to_string(ATopo) + "</mp_topo><mp_altura>" + std::to_string(AAltura) +
         "</mp_altura><mp_largura>" + std::to_string(ALargura) + "</mp_largura>";
}

std::string TFiscalPosPrinter::Comandos(const std::string& texto, bool DecodificarTags,
                                        bool CodificarPagina) const {
  // Each copy begins with a printer reset, so settings left by the previous copy or job do not
  // affect it. The code page must be selected after it, as the reset would undo the choice.
  std::string bytes = comando({ESC, '@'});
  if (CodificarPagina && PaginaDeCodigo != pcNenhuma) {
    bytes += comando({ESC, 't', numeroDaPagina(PaginaDeCodigo)});
  }
  return bytes + Decodificador(*this, DecodificarTags, CodificarPagina).Executar(texto);
}

// An empty AString means print the buffer; otherwise the given text is printed and the buffer is
// left alone. The printer is activated on demand, and fewer than 1 copy counts as 1.
void TFiscalPosPrinter::Imprimir(const std::string& AString, bool PulaLinha, bool DecodificarTags,
                                 bool CodificarPagina, int Copias) {
  const bool doBuffer = AString.empty();
  // Empties the buffer on every way out, including exceptions from activation or sending, so a
  // failed receipt is not printed along with the next one.
  struct Esvaziar {
    TPosBuffer* buffer;
    ~Esvaziar() {
      if (buffer != nullptr) buffer->Clear();
    }
  } esvaziar{doBuffer ? &Buffer : nullptr};
  std::string texto = doBuffer ? Buffer.Text() : AString;
  if (PulaLinha) texto += '\n';
  if (!ativo_) Ativar();
  // Decoded once and then repeated, so all copies are identical and go to the port in a single
  // write.
  const std::string umaVia = Comandos(texto, DecodificarTags, CodificarPagina);
  std::string bytes;
  for (int via = 0; via < std::max(1, Copias); ++via)
    bytes += umaVia;
  Enviar(bytes);
}

void TFiscalPosPrinter::Enviar(const std::string& bytes) {
  // The port is opened as a file for each job. Binary mode matters because a text stream may
  // translate line feed bytes on some platforms and so damage commands and QR data.
  std::ofstream porta(Porta, std::ios::binary | std::ios::trunc);
  if (porta) {
    porta.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings buffered write errors to light here; otherwise they would
    // surface in the destructor, where they go unnoticed.
    porta.flush();
  }
  if (!porta) {
    throw EPosPrinterException("Não foi possível gravar na porta \"" + Porta +
                               "\": " + std::strerror(errno));
  }
}

}  // namespace fiscal
