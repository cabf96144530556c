// The receipt printer: tags decoded into ESC/POS commands, text in the DOS code pages (checked
// against the C library's converters), the QR code's height against zxing's symbols, and the
// bytes written to the port, checked command by command against an annotated golden listing
// (tests/data/danfce_escpos; EMISSOR_UPDATE_GOLDEN=1 rewrites it).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/code_page.h"
#include "fiscal/danfe/escpos/nfce_danfe_escpos.h"
#include "fiscal/danfe/escpos/pos_printer.h"
#include "fiscal/danfe/tests/danfe_nota_exemplo.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using danfe_teste::Chave;
using danfe_teste::NotaNFCe;
using danfe_teste::Renumerar;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

std::string bytes(std::initializer_list<int> valores) {
  std::string b;
  // The values are appended one at a time because the commands contain zeros, which would end a
  // string built from a char pointer. The cast lets values above 0x7F, such as 0xC6, through as
  // single bytes.
  for (const int v : valores)
    b.push_back(static_cast<char>(v));
  return b;
}

// The commands of `texto` after the initialisation and code page every print starts with.
std::string corpo(const TFiscalPosPrinter& impressora, const std::string& texto) {
  // The last byte, 2, is the ESC t number the default printer sends for PC850, the page the accent
  // case below relies on.
  const std::string inicio = bytes({0x1B, '@', 0x1B, 't', 2});
  const std::string comandos = impressora.Comandos(texto, true, true);
  // A failed expectation doesn't stop the helper: substr still drops five bytes, and throws
  // std::out_of_range when the output is shorter than that.
  EXPECT_THAT(comandos, StartsWith(inicio));
  return comandos.substr(inicio.size());
}

TEST(PosPrinter, TagsBecomeCommandsAndTextGoesThroughTheCodePage) {
  // Numeric arguments need care when adding rows. In page mode the tags give the height before the
  // width, but ESC W sends the width first, low byte before high: 260 is 4, 1 and 300 is 44, 1.
  // The QR type and error level travel as digits ('2' is 50) while the module width is the raw
  // number 4. The font byte combines 0x01 for condensed with 0x30 for expanded, so closing the
  // expanded tag returns to 0x01, not 0. The rule is 48 dashes wide in the normal font and 64 in
  // the condensed one.
  const struct {
    const char* nome;
    std::string tags;
    std::string esperado;
  } casos[] = {
      {"zera", "</zera>", bytes({0x1B, '!', 0, 0x1B, 'E', 0, 0x1B, 'a', 0})},
      {"alinhamento", "</ce>x</ae>", bytes({0x1B, 'a', 1, 'x', 0x1B, 'a', 0})},
      {"condensada, expandida, normal", "<c><e></e></fn>",
       bytes({0x1B, '!', 0x01, 0x1B, '!', 0x31, 0x1B, '!', 0x01, 0x1B, '!', 0})},
      {"negrito", "<n>x</n>", bytes({0x1B, 'E', 1, 'x', 0x1B, 'E', 0})},
      {"logo", "</logo>", bytes({0x1C, 'p', 1, 0})},
      {"linha na fonte normal", "</linha_simples>", std::string(48, '-') + "\n"},
      {"linha na condensada", "<c></linha_simples>",
       bytes({0x1B, '!', 0x01}) + std::string(64, '-') + "\n"},
      {"corte", "</corte>", bytes({0x1D, 'V', 66, 0})},
      {"avanço", "</pular_linhas>", bytes({0x1B, 'd', 5})},
      {"modo página",
       "<mp><mp_esquerda>10</mp_esquerda><mp_topo>0</mp_topo><mp_altura>300</mp_altura>"
       "<mp_largura>260</mp_largura>AB</mp>",
       bytes({0x1B, 'L', 0x1B, 'W', 10, 0, 0, 0, 4, 1, 44, 1, 'A', 'B', 0x0C})},
      {"QR code",
       "<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>4"
       "</qrcode_largura><qrcode>AB</qrcode>",
       bytes({0x1D, '(', 'k',  4,   0,   49,   65,  50,  0,  0x1D, '(',  'k', 3,   0, 49,
              69,   48,  0x1D, '(', 'k', 3,    0,   49,  67, 4,    0x1D, '(', 'k', 5, 0,
              49,   80,  48,   'A', 'B', 0x1D, '(', 'k', 3,  0,    49,   81,  48})},
      {"acentos em PC850, CR LF como LF", "ação\r\nÉ", bytes({'a', 0x87, 0xC6, 'o', 0x0A, 0x90})},
      {"marca desconhecida é texto", "<b>x</b> a < b", "<b>x</b> a < b"},
  };
  // One const printer serves all the cases, and corpo expects the same initialisation in front of
  // each result.
  const TFiscalPosPrinter impressora;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(corpo(impressora, c.tags), c.esperado);
  }
}

TEST(PosPrinter, UnsupportedTagsAreLeftOutWithTheirValues) {
  TFiscalPosPrinter impressora;
  // The names are given in their opening form and match whatever their case. Excluding a tag has
  // two outcomes: the text inside mp is still printed, while the value of qrcode disappears with
  // its tags.
  impressora.TagsNaoSuportadas = {"<mp>", "</logo>", "<QRCODE>"};
  EXPECT_EQ(corpo(impressora, "<mp>A</mp></logo><qrcode>dados</qrcode>B"), "AB");
  EXPECT_FALSE(impressora.TagSuportada("<MP>"));
  EXPECT_TRUE(impressora.TagSuportada("<n>"));
}

TEST(PosPrinter, WithoutDecodingOrCodePageTheTextGoesAsItIs) {
  TFiscalPosPrinter impressora;
  EXPECT_EQ(impressora.Comandos("<n>ação</n>", false, false), bytes({0x1B, '@'}) + "<n>ação</n>");
  // With no code page chosen the ESC t command is left out too, and the accented text keeps its
  // UTF-8 bytes even though both flags are on.
  impressora.PaginaDeCodigo = pcNenhuma;
  EXPECT_EQ(impressora.Comandos("ação", true, true), bytes({0x1B, '@'}) + "ação");
}

TEST(PosPrinter, CodePagesAgreeWithTheSystemConverters) {
  const struct {
    TPosPaginaCodigo pagina;
    int numero;
  } casos[] = {{pc437, 437}, {pc850, 850}, {pc860, 860}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b) {
      const std::string byte(1, static_cast<char>(b));
      // A round trip: the system converter turns the byte into text and the printer's encoder must
      // give the same byte back, so a wrong or duplicated entry in the upper half of a table shows
      // up.
      EXPECT_EQ(CodificarPaginaPos(CodePageToWide(byte, c.numero), c.pagina), byte) << b;
    }
    // A character the page can't represent becomes one question mark, not one for each of its
    // three UTF-8 bytes.
    EXPECT_EQ(CodificarPaginaPos("R$ 1,00 € ☺", c.pagina), "R$ 1,00 ? ?");
  }
}

// The side in modules of zxing's QR symbol of `texto` with the error-correction setting `nivel`.
int modulosZXing(const std::string& texto, int nivel) {
  // Without a margin and with a requested size of 0 by 0, the matrix has one pixel per module, so
  // its width is the symbol's side in modules.
  const ZXing::BitMatrix matriz = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                      .setEccLevel(nivel)
                                      .setMargin(0)
                                      .encode(texto, 0, 0);
  return matriz.width();
}

TEST(PosPrinter, QRCodeHeightIsTheSmallestLevelMSymbolOfTheData) {
  // zxing's setting for level M: 20 alphanumeric characters fit version 1 (21 modules), 21 do not.
  int nivelM = -1;
  // The setting is found by probing. The two conditions together single out level M: at L, 21
  // characters still fit in 21 modules, and at Q or H, 20 characters already need a larger symbol.
  for (int nivel = 0; nivel <= 8 && nivelM < 0; ++nivel) {
    if (modulosZXing(std::string(20, 'A'), nivel) == 21 &&
        modulosZXing(std::string(21, 'A'), nivel) == 25)
      nivelM = nivel;
  }
  // Fatal on purpose, since the capacities below mean nothing at another level.
  ASSERT_GE(nivelM, 0);
  // The capacity of versions 1..40 in alphanumeric characters at level M.
  const int capacidades[] = {20,   38,   61,   90,   122,  154,  178,  221,  262,  311,
                             366,  419,  483,  528,  600,  656,  734,  816,  909,  970,
                             1035, 1134, 1248, 1326, 1451, 1542, 1637, 1732, 1839, 1994,
                             2113, 2238, 2369, 2506, 2632, 2780, 2894, 3054, 3220, 3391};
  TFiscalPosPrinter impressora;
  // Heights are in dots, so the expected values are modules times 3: 20 characters give 21 * 3 =
  // 63, and 21 characters give 25 * 3 = 75.
  impressora.ConfigQRCode.LarguraModulo = 3;
  for (int versao = 1; versao <= 40; ++versao) {
    SCOPED_TRACE(versao);
    const std::string cheio(static_cast<std::size_t>(capacidades[versao - 1]), 'A');
    // A side grows by 4 modules per version, from 21 at version 1 to 177 at version 40.
    const int modulos = 17 + 4 * versao;
    EXPECT_EQ(modulosZXing(cheio, nivelM), modulos);
    EXPECT_EQ(impressora.CalcularAlturaQRCodeAlfaNumM(cheio), modulos * 3);
    // Version 40 is the largest symbol, so one character more has no next size to be compared
    // with.
    if (versao < 40) {
      EXPECT_EQ(modulosZXing(cheio + "A", nivelM), modulos + 4);
      EXPECT_EQ(impressora.CalcularAlturaQRCodeAlfaNumM(cheio + "A"), (modulos + 4) * 3);
    }
  }
  EXPECT_EQ(impressora.CalcularAlturaTexto(7), 7 * 30);
}

// The bytes one command to a line: its bytes in hex, then what it does.
std::string listagem(const std::string& dados) {
  std::ostringstream saida;
  std::size_t i = 0;
  const auto hex = [&dados](std::size_t de, std::size_t n) {
    std::string texto;
    // Stopping at the end of the data lets a command cut short still list the bytes it has.
    for (std::size_t k = de; k < de + n && k < dados.size(); ++k) {
      char b[4];
      // Without the unsigned cast a byte such as 0x87 could be sign-extended and print as
      // FFFFFF87. The buffer holds two digits, the space and the terminator.
      std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(dados[k]));
      texto += b;
    }
    return texto;
  };
  const auto u = [&dados](std::size_t k) {
    // Reading past the end gives 0, so the parameters of a truncated command can be looked up
    // without a bounds check at each use.
    return k < dados.size() ? static_cast<unsigned char>(dados[k]) : 0;
  };
  while (i < dados.size()) {
    const unsigned char c = u(i);
    std::size_t n = 1;
    std::string descricao;
    if (c == 0x1B) {
      const unsigned char f = u(i + 1);
      const int v = u(i + 2);
      // Three bytes is the length of the ESC commands with one parameter; the cases without one (@
      // and L) and the longer W set their own.
      n = 3;
      switch (f) {
        case '@':
          n = 2;
          descricao = "ESC @ inicializa a impressora";
          break;
        case 't':
          descricao = "ESC t página de código " + std::to_string(v);
          break;
        case '!':
          descricao = std::string("ESC ! fonte ") + ((v & 0x01) ? "condensada" : "normal") +
                      ((v & 0x30) ? " expandida" : "");
          break;
        case 'E':
          descricao = v ? "ESC E negrito" : "ESC E sem negrito";
          break;
        case 'a':
          descricao = v == 1 ? "ESC a centraliza" : "ESC a alinha à esquerda";
          break;
        case 'd':
          descricao = "ESC d avança " + std::to_string(v) + " linhas";
          break;
        case 'L':
          n = 2;
          descricao = "ESC L entra no modo página";
          break;
        case 'W':
          // Two bytes of command and four 16-bit values, low byte first: 4, 1 reads as 4 + 256 * 1
          // = 260.
          n = 10;
          descricao = "ESC W região x=" + std::to_string(u(i + 2) + 256 * u(i + 3)) +
                      " y=" + std::to_string(u(i + 4) + 256 * u(i + 5)) +
                      " largura=" + std::to_string(u(i + 6) + 256 * u(i + 7)) +
                      " altura=" + std::to_string(u(i + 8) + 256 * u(i + 9));
          break;
        default:
          descricao = "ESC desconhecido";
      }
    } else if (c == 0x1C && u(i + 1) == 'p') {
      n = 4;
      descricao = "FS p imprime o logo " + std::to_string(u(i + 2)) + " da memória";
    } else if (c == 0x1D && u(i + 1) == 'V') {
      n = 4;
      descricao = "GS V corta o papel";
    } else if (c == 0x1D && u(i + 1) == '(' && u(i + 2) == 'k') {
      // The length field counts what follows it, so the command takes 5 bytes more: a field of 5
      // makes 10 bytes in all.
      const std::size_t tamanho = u(i + 3) + 256 * u(i + 4);
      n = 5 + tamanho;
      const int funcao = u(i + 6);
      if (funcao == 65) descricao = "GS ( k QR modelo " + std::to_string(u(i + 7) - 48);
      if (funcao == 67) descricao = "GS ( k QR módulo de " + std::to_string(u(i + 7)) + " pontos";
      if (funcao == 69) descricao = "GS ( k QR correção de erro " + std::to_string(u(i + 7) - 48);
      // The stored data starts after the 8 bytes of header, and the length includes three of those
      // (49, 80, 48), hence the subtraction. For AB the field is 5 and 2 characters are shown.
      if (funcao == 80) descricao = "GS ( k QR guarda \"" + dados.substr(i + 8, tamanho - 3) + "\"";
      if (funcao == 81) descricao = "GS ( k QR imprime";
    } else if (c == 0x0A) {
      descricao = "LF";
    } else if (c == 0x0C) {
      descricao = "FF imprime a página";
    } else {
      n = 0;
      // A text run goes on up to the next byte below 0x20, so accented bytes stay in it and a line
      // feed or command gets its own line.
      while (i + n < dados.size() && u(i + n) >= 0x20)
        ++n;
      descricao = "texto \"" + CodePageToWide(dados.substr(i, n), 850) + "\"";
    }
    saida << hex(i, n) << "; " << descricao << "\n";
    i += n;
  }
  return saida.str();
}

std::string lerBytes(const std::filesystem::path& arquivo) {
  return testsupport::readFile(arquivo);
}

// The ESC/POS DANFE printing on a printer whose port is a file of a fresh folder.
struct ImpressoraEmArquivo {
  // Declared first, so it is destroyed last, after the printer and the DANFE that use it.
  testsupport::TempDir pasta;
  TFiscalPosPrinter impressora;
  TFiscalNFeDANFeESCPOS danfe;

  ImpressoraEmArquivo() {
    impressora.Porta = (pasta.path() / "lp0").string();
    impressora.CortaPapel = true;
    // The DANFE is given the address of the sibling member, so a copy of this struct would still
    // refer to the printer of the original.
    danfe.SetPosPrinter(&impressora);
  }
};

TEST(PosPrinter, ShortReceiptBytesAreTheAnnotatedGolden) {
  ImpressoraEmArquivo porta;
  const TNFe nota = NotaNFCe(1);
  porta.danfe.ImprimirDANFEResumido(&nota);
  const std::string dados = lerBytes(porta.impressora.Porta);
  EXPECT_THAT(dados, StartsWith(bytes({0x1B, '@'})));
  // The high length byte is fixed at 0, which holds only while the QR text has at most 252 bytes,
  // as 252 + 3 = 255.
  const std::string qrCode = bytes({0x1D, '(', 'k'}) +
                             bytes({static_cast<int>(nota.infNFeSupl.qrCode.size() + 3), 0}) +
                             bytes({49, 80, 48}) + nota.infNFeSupl.qrCode;
  EXPECT_THAT(dados, HasSubstr(qrCode));
  // The cut command is followed by a line feed, the last byte written.
  EXPECT_EQ(dados.substr(dados.size() - 5), bytes({0x1D, 'V', 66, 0, 0x0A}));
  testsupport::expectGolden(testsupport::testDataDir() / "danfce_escpos" / "recibo_resumido.hex",
                            listagem(dados));
  EXPECT_EQ(porta.impressora.Buffer.Count(), 0);
}

TEST(PosPrinter, CopiesEachStartFromTheInitialisation) {
  ImpressoraEmArquivo porta;
  porta.impressora.CortaPapel = false;
  porta.danfe.SetNumCopias(2);
  const TNFe nota = NotaNFCe(1);
  porta.danfe.ImprimirDANFEResumido(&nota);
  const std::string dados = lerBytes(porta.impressora.Porta);
  // An odd size can't be two equal copies, so the comparison of halves is not attempted.
  ASSERT_EQ(dados.size() % 2, 0u);
  EXPECT_EQ(dados.substr(0, dados.size() / 2), dados.substr(dados.size() / 2));
  EXPECT_THAT(dados.substr(dados.size() / 2), StartsWith(bytes({0x1B, '@'})));
  EXPECT_THAT(dados, Not(HasSubstr(bytes({0x1D, 'V'}))));
}

TEST(PosPrinter, AFailedPrintLeavesNothingForTheNextReceipt) {
  ImpressoraEmArquivo porta;
  const std::string boa = porta.impressora.Porta;
  // The parent folders don't exist, so the port can't be opened and the print fails with its path
  // in the message.
  porta.impressora.Porta = (porta.pasta.path() / "nao" / "existe" / "lp0").string();
  const TNFe primeira = NotaNFCe(1);
  EXPECT_THAT([&] { porta.danfe.ImprimirDANFE(&primeira); },
              ThrowsMessage<EPosPrinterException>(HasSubstr(porta.impressora.Porta)));
  EXPECT_EQ(porta.impressora.Buffer.Count(), 0);

  porta.impressora.Porta = boa;
  // The second note differs in number, key and recipient, so anything left over from the first is
  // recognisable in the output. The QR text is built after the renumbering because it carries the
  // key of the renumbered note.
  TNFe segunda = NotaNFCe(1);
  Renumerar(segunda, 5555, teNormal);
  segunda.infNFeSupl.qrCode = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + Chave(segunda);
  segunda.Dest.xNome = "JOÃO PEREIRA";
  porta.danfe.ImprimirDANFE(&segunda);
  const std::string dados = lerBytes(boa);
  EXPECT_THAT(dados, HasSubstr("000005555"));
  EXPECT_THAT(dados, Not(HasSubstr("000004321")));
  EXPECT_THAT(dados, Not(HasSubstr(Chave(primeira))));
  EXPECT_THAT(dados, Not(HasSubstr("MARIA DA SILVA")));
  // The first and last initialisation being at the same position rules out a second receipt in the
  // file.
  EXPECT_EQ(dados.find(bytes({0x1B, '@'})), dados.rfind(bytes({0x1B, '@'}))) << "one receipt";
}

TEST(PosPrinter, APrinterWithoutPortCannotBeActivated) {
  TFiscalPosPrinter impressora;
  impressora.Buffer.Add("linha");
  EXPECT_THAT([&] { impressora.Ativar(); },
              ThrowsMessage<EPosPrinterException>("Porta da impressora não informada"));
  EXPECT_THAT([&] { impressora.Imprimir(); },
              ThrowsMessage<EPosPrinterException>("Porta da impressora não informada"));
  // The line added before the failed calls is discarded, not kept for a later attempt.
  EXPECT_EQ(impressora.Buffer.Count(), 0);
}

}  // namespace
}  // namespace fiscal
