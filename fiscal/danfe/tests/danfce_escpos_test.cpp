// The NFC-e as tagged text for a receipt printer: the tag buffer of each document against its
// golden text (tests/data/danfce_escpos; EMISSOR_UPDATE_GOLDEN=1 rewrites them), the layout
// rules the goldens cannot show at a glance, and the printer writing ESC/POS bytes to its port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <array>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/code_page.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/danfe/escpos/nfce_danfe_escpos.h"
#include "fiscal/danfe/escpos/pos_printer.h"
#include "fiscal/danfe/tests/danfe_nota_exemplo.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using danfe_teste::Chave;
using danfe_teste::NotaNFCe;
using danfe_teste::Renumerar;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

DateTime quando(int ano, unsigned mes, unsigned dia, unsigned hora, unsigned minuto) {
  return *DateTime::fromParts({ano, mes, dia, hora, minuto, 0, 0});
}

Money m(double valor) {
  return Money::fromDouble(valor);
}

// A printer that keeps the tag text of each print instead of sending it (line breaks as LF).
class PosPrinterDeTeste : public TFiscalPosPrinter {
 public:
  PosPrinterDeTeste() { Porta = "memoria"; }
  std::vector<std::string> impressos;
  std::vector<int> copias;

  // An empty AString takes the buffer's text, and a given one is printed in its place. Clearing
  // the buffer afterwards keeps the lines of one print out of the next. The two unnamed flags have
  // no effect here.
  void Imprimir(const std::string& AString, bool PulaLinha, bool, bool, int Copias) override {
    std::string texto = AString.empty() ? Buffer.Text() : AString;
    if (PulaLinha) texto += "\n";
    impressos.push_back(ReplaceAllAnsi(texto, "\r\n", "\n"));
    copias.push_back(Copias);
    Buffer.Clear();
  }
  const std::string& ultimo() const { return impressos.back(); }
};

// The sample NFC-e with an item discount, an item surcharge with its own text, both on the
// totals, and the approximate taxes.
TNFe notaCompleta() {
  TNFe nota = NotaNFCe(3);
  nota.Det.Items(1).Prod.vDesc = m(0.5);
  TProd& terceiro = nota.Det.Items(2).Prod;
  terceiro.vOutro = m(1);
  nota.Det.Items(2).infAdProd = "LOTE 12;VALIDADE 10/2027";
  TICMSTot& t = nota.Total.ICMSTot;
  t.vDesc = m(0.5);
  t.vOutro = m(1);
  // The amounts have to agree: three items of 6.50 make 19.50, less 0.50 and plus 1.00 gives
  // 20.00, and 25.00 paid leaves the 5.00 of change. Changing one figure means changing the
  // others.
  t.vNF = t.vProd - t.vDesc + t.vOutro;
  nota.pag.Items(0).vPag = m(25);
  nota.pag.vTroco = m(5);
  return nota;
}

// A note in off-line contingency, not yet authorised, for a consumer without identification.
TNFe notaContingencia() {
  TNFe nota = NotaNFCe(2);
  Renumerar(nota, 4322, teOffLine);
  nota.Dest = TDest();
  nota.procNFe = TProcNFe();
  nota.Ide.tpAmb = taHomologacao;
  // The QR code text is built last because it holds the access key, which Renumerar changes along
  // with the number and emission type. The 13.00 in it is the note's two items of 6.50.
  nota.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + Chave(nota) + "|2|2|10|13.00|7";
  return nota;
}

// The linked component's event: a cancellation or a correction of the note.
void adicionarEvento(TFiscalNFe& componente, const TNFe& nota, TpcnTpEvento tipo) {
  // Key, CNPJ and protocol are read from `nota`, so it must be complete before the event is made.
  // Only a cancellation refers to the note's protocol; any other type is filled in as a
  // correction.
  TInfEventoCollectionItem& item = componente.EventoNFe().Evento.New();
  TInfEvento& evento = item.InfEvento;
  evento.tpAmb = taProducao;
  evento.CNPJ = nota.Emit.CNPJCPF;
  evento.chNFe = Chave(nota);
  evento.dhEvento = quando(2026, 3, 10, 19, 5);
  evento.tpEvento = tipo;
  evento.nSeqEvento = 1;
  evento.versaoEvento = "1.00";
  if (tipo == teCancelamento) {
    evento.detEvento.nProt = nota.procNFe.nProt;
    evento.detEvento.xJust = "Venda desfeita a pedido do consumidor";
  } else {
    evento.detEvento.xCorrecao = "Descrição do produto 2: PRODUTO 2 SABOR MORANGO";
  }
  item.RetInfEvento.tpAmb = taProducao;
  item.RetInfEvento.cStat = 135;
  item.RetInfEvento.xMotivo = "Evento registrado e vinculado a NF-e";
  item.RetInfEvento.nProt = "135260000099999";
  item.RetInfEvento.dhRegEvento = quando(2026, 3, 10, 19, 5);
}

// The component, the ESC/POS DANFE and the recording printer, linked.
struct Recibo {
  // Members are destroyed in reverse order: `danfe` goes first, while the component and the
  // printer whose addresses it was given still exist. Keep it declared last.
  TFiscalNFe componente;
  PosPrinterDeTeste impressora;
  TFiscalNFeDANFeESCPOS danfe;

  Recibo() {
    danfe.SetFiscalNFe(&componente);
    danfe.SetPosPrinter(&impressora);
  }
  // Stores a copy in the component and returns that copy, so a temporary may be passed and the
  // reference stays good after it is gone.
  const TNFe& adicionar(const TNFe& nota) {
    NotaFiscal& nova = componente.NotasFiscais().Add();
    nova.NFe().Assign(nota);
    return nova.NFe();
  }
};

std::filesystem::path golden(const std::string& nome) {
  return testsupport::testDataDir() / "danfce_escpos" / nome;
}

// Each case gets a component and a printer of its own, so no setting reaches the next one.
// `configurar` runs before the note is added; what needs the stored note, such as an event, is
// done in `imprimir`.
TEST(DanfceEscPos, EachDocumentWritesTheTagsOfItsGolden) {
  const struct {
    const char* nome;
    std::function<TNFe()> nota;
    std::function<void(Recibo&)> configurar;
    std::function<void(Recibo&, const TNFe&)> imprimir;
  } casos[] = {
      {"completo.txt", notaCompleta,
       [](Recibo& r) {
         r.danfe.Sistema = "Loja Teste - Emissor de NFe";
         r.danfe.Site = "www.loja.example";
         r.impressora.CortaPapel = true;
       },
       [](Recibo& r, const TNFe& n) { r.danfe.ImprimirDANFE(&n); }},
      {"resumido.txt", notaCompleta, [](Recibo& r) { r.impressora.CortaPapel = false; },
       [](Recibo& r, const TNFe& n) { r.danfe.ImprimirDANFEResumido(&n); }},
      {"uma_linha.txt", notaCompleta, [](Recibo& r) { r.danfe.ImprimeEmUmaLinha = true; },
       [](Recibo& r, const TNFe& n) { r.danfe.ImprimirDANFE(&n); }},
      {"lateral.txt", notaContingencia,
       [](Recibo& r) {
         r.danfe.ImprimeQRCodeLateral = true;
         r.danfe.ViaConsumidor = true;
       },
       [](Recibo& r, const TNFe& n) { r.danfe.ImprimirDANFE(&n); }},
      {"contingencia.txt", notaContingencia, [](Recibo&) {},
       [](Recibo& r, const TNFe& n) { r.danfe.ImprimirDANFE(&n); }},
      {"cabecalho_modo_pagina.txt", notaCompleta,
       [](Recibo& r) {
         r.danfe.ImprimeLogoLateral = true;
         r.danfe.ImprimeNomeFantasia = true;
       },
       [](Recibo& r, const TNFe& n) { r.danfe.ImprimirDANFEResumido(&n); }},
      {"cancelamento.txt", [] { return NotaNFCe(1); }, [](Recibo&) {},
       [](Recibo& r, const TNFe& n) {
         adicionarEvento(r.componente, n, teCancelamento);
         r.danfe.ImprimirDANFECancelado(&n);
       }},
      {"cancelamento_sem_registro.txt", [] { return NotaNFCe(1); }, [](Recibo&) {},
       [](Recibo& r, const TNFe& n) {
         adicionarEvento(r.componente, n, teCancelamento);
         TInfEventoCollectionItem& evento = r.componente.EventoNFe().Evento.Items(0);
         // With the registration answer emptied, the document has to do without the event's
         // protocol and registration date.
         evento.InfEvento.tpAmb = taHomologacao;
         evento.RetInfEvento = TRetInfEvento();
         r.danfe.ImprimirDANFECancelado(&n);
       }},
      {"correcao.txt", [] { return NotaNFCe(1); }, [](Recibo&) {},
       [](Recibo& r, const TNFe& n) {
         adicionarEvento(r.componente, n, teCCe);
         r.danfe.ImprimirEVENTO(&n);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recibo recibo;
    c.configurar(recibo);
    // `nota` is the component's copy: the note that c.nota() returns ends with this statement.
    const TNFe& nota = recibo.adicionar(c.nota());
    c.imprimir(recibo, nota);
    // The size is asserted first because ultimo() reads the last element, which an empty list does
    // not have.
    ASSERT_EQ(recibo.impressora.impressos.size(), 1u);
    EXPECT_EQ(recibo.impressora.copias.back(), 1);
    testsupport::expectGolden(golden(c.nome), recibo.impressora.ultimo());
  }
}

// The item lines of a buffer: those that start with the item number after their tags.
std::vector<std::string> linhasDeItem(const std::string& buffer) {
  std::vector<std::string> linhas;
  // The tags stay out of the capture, so lengths measured on it are printed columns. The pattern
  // relies on the test printer's LF line ends: a CR left before the break would not match `.` and
  // no item would be found.
  const std::regex item(R"(^</ae><c>(\d{3} .*)$)");
  std::istringstream texto(buffer);
  for (std::string linha; std::getline(texto, linha);) {
    std::smatch m;
    if (std::regex_match(linha, m, item)) linhas.push_back(m[1]);
  }
  return linhas;
}

// The description takes what the other parts leave. With 64 columns, "003 " is 4, the code 4, the
// blanks around the description 2 and "2 UN X 3,25 6,50" 16, so 38 remain and the text is cut
// after AVE; with 48 columns 22 remain.
TEST(DanfceEscPos, OneLineItemsFillTheCondensedWidthExactly) {
  const struct {
    const char* nome;
    int condensada;
    std::string codigo;
    std::string descricao;  // expected on the line, padded
  } casos[] = {
      {"64 colunas, descrição cortada", 64, "7890", "BISCOITO RECHEADO DE CHOCOLATE COM AVE"},
      {"48 colunas", 48, "7890", "BISCOITO RECHEADO DE C"},
      {"código que toma a linha: descrição vazia", 30, std::string(30, '9'), ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recibo recibo;
    recibo.impressora.ColunasFonteCondensada = c.condensada;
    recibo.danfe.ImprimeEmUmaLinha = true;
    recibo.danfe.ImprimeDescAcrescItem = false;
    TNFe nota = NotaNFCe(3);
    nota.Det.Items(2).Prod.cProd = c.codigo;
    recibo.danfe.ImprimirDANFE(&recibo.adicionar(nota));
    const std::vector<std::string> linhas = linhasDeItem(recibo.impressora.ultimo());
    ASSERT_EQ(linhas.size(), 3u);
    const std::string esperada = "003 " + c.codigo + " " + c.descricao +
                                 (c.descricao.empty() ? "" : " ") + "2 UN X 3,25 6,50";
    // Only the start is compared, up to the end of the description; the length check below covers
    // the rest. substr counts bytes, which equal columns here because the codes and descriptions
    // are plain ASCII.
    EXPECT_EQ(linhas[2].substr(0, 4 + c.codigo.size() + 1 + c.descricao.size()),
              esperada.substr(0, 4 + c.codigo.size() + 1 + c.descricao.size()));
    // The item number, its blank and a 30-digit code already take 34 columns, so a 30-column line
    // overflows: the code is kept whole and the description is dropped.
    if (c.descricao.empty()) {
      EXPECT_GT(utf8::length(linhas[2]), static_cast<std::size_t>(c.condensada));
      continue;
    }
    for (const std::string& linha : linhas)
      EXPECT_EQ(utf8::length(linha), static_cast<std::size_t>(c.condensada)) << linha;
  }
}

// The buffer printed by the full document of `nota` with `configurar` applied.
std::string documento(const TNFe& nota, const std::function<void(Recibo&)>& configurar) {
  // The text is returned by value because the printer holding it ends with this function.
  Recibo recibo;
  configurar(recibo);
  recibo.danfe.ImprimirDANFE(&recibo.adicionar(nota));
  return recibo.impressora.ultimo();
}

// `umSobOutro` is the same note with the option left off. A printer that is too narrow or lacks
// page mode must give exactly that text, so asking for the side-by-side block there changes
// nothing.
TEST(DanfceEscPos, SideBySideBlockOnlyOnWidePrintersWithPageMode) {
  const std::string umSobOutro = documento(notaContingencia(), [](Recibo&) {});
  const struct {
    const char* nome;
    int colunas;
    std::vector<std::string> naoSuportadas;
    bool ladoALado;
  } casos[] = {
      {"48 colunas com modo página", 48, {}, true},
      {"40 colunas", 40, {}, false},
      {"sem modo página", 48, {"<mp>"}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string buffer = documento(notaContingencia(), [&c](Recibo& r) {
      r.danfe.ImprimeQRCodeLateral = true;
      r.impressora.Colunas = c.colunas;
      r.impressora.TagsNaoSuportadas = c.naoSuportadas;
    });
    if (c.ladoALado) {
      EXPECT_THAT(buffer, HasSubstr("<mp><mp_esquerda>"));
      EXPECT_NE(buffer, umSobOutro);
    } else {
      // The pattern has no closing bracket, so it catches region tags such as <mp_esquerda> as
      // well as <mp>.
      EXPECT_THAT(buffer, Not(HasSubstr("<mp")));
      EXPECT_EQ(buffer, umSobOutro);
    }
  }
}

// The numbers of the page-mode region tags, in order.
std::vector<std::array<int, 4>> regioes(const std::string& buffer) {
  std::vector<std::array<int, 4>> encontradas;
  // The four tags must follow each other directly in this order: left, top, height, width. A
  // region written otherwise is skipped, which callers notice by the number found.
  const std::regex regiao(
      R"(<mp_esquerda>(\d+)</mp_esquerda><mp_topo>(\d+)</mp_topo><mp_altura>(\d+)</mp_altura><mp_largura>(\d+)</mp_largura>)");
  for (auto it = std::sregex_iterator(buffer.begin(), buffer.end(), regiao);
       it != std::sregex_iterator(); ++it) {
    encontradas.push_back(
        {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
  }
  return encontradas;
}

// Worked through for 129 characters: the symbol is 164 dots, halved to 82; centred in the 270-dot
// column it starts at (270 - 82) / 2 = 94 and gets 270 - 94 = 176 dots of width. The height is the
// larger of symbol and text, here 300. For 676 dots the same sum is negative, so the start is held
// at 0.
TEST(DanfceEscPos, PageModeRegionsFollowTheQRCodeAndTheText) {
  const struct {
    const char* nome;
    std::string qrCode;
    int largura;
    int altura;    // of both regions
    int esquerda;  // of the QR code's region
  } casos[] = {
      // 129 characters: a version 6 symbol at level M, 41 modules of 4 dots = 164 dots; the ten
      // side lines (300 dots) are taller.
      {"texto mais alto", std::string(129, 'A'), 4, 300, (270 - 164 / 2) / 2},
      // 600 characters: version 15, 77 modules of 4 dots = 308.
      {"QR mais alto", std::string(600, 'A'), 4, 308, (270 - 308 / 2) / 2},
      // 3000 characters: version 38, 169 modules of 4 = 676 dots; the region starts at 0.
      {"QR maior que a região", std::string(3000, 'A'), 4, 676, 0},
      // The configured module width counts even where the tag is capped at 4.
      {"módulo de 6 pontos", std::string(129, 'A'), 6, 300, (270 - 246 / 2) / 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = notaContingencia();
    nota.infNFeSupl.qrCode = c.qrCode;
    const std::string buffer = documento(nota, [&c](Recibo& r) {
      r.danfe.ImprimeQRCodeLateral = true;
      // With 6 dots to the module, 41 modules make 246 dots and the region starts at (270 - 123) /
      // 2 = 73, although the tag itself writes no more than 4.
      r.impressora.ConfigQRCode.LarguraModulo = c.largura;
    });
    const auto encontradas = regioes(buffer);
    ASSERT_EQ(encontradas.size(), 2u);
    EXPECT_EQ(encontradas[0], (std::array<int, 4>{c.esquerda, 0, c.altura, 270 - c.esquerda}));
    EXPECT_EQ(encontradas[1], (std::array<int, 4>{270, 0, c.altura, 325}));
  }
}

TEST(DanfceEscPos, HeaderInPageModeIsAtLeast250DotsHigh) {
  const struct {
    const char* nome;
    std::string razaoSocial;
    int altura;
  } casos[] = {
      {"cabeçalho curto", "MERCADINHO EXEMPLO LTDA", 250},
      // Half the condensed width is 32 columns: the name, its tags and the documents take 9
      // lines, the address 2; 30 dots a line.
      {"cabeçalho longo", std::string(200, 'X'), 11 * 30},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = NotaNFCe(1);
    nota.Emit.xNome = c.razaoSocial;
    const std::string buffer =
        documento(nota, [](Recibo& r) { r.danfe.ImprimeLogoLateral = true; });
    EXPECT_THAT(buffer, ::testing::StartsWith("</zera><mp>"));
    const auto encontradas = regioes(buffer);
    // At least two, not exactly two: the rest of the document may open regions of its own, and
    // only the first pair is the header's.
    ASSERT_GE(encontradas.size(), 2u);
    // Eleven lines of 30 dots make 330, above the minimum of 250; the short header needs less and
    // is raised to it.
    EXPECT_EQ(encontradas[0], (std::array<int, 4>{0, 0, c.altura, 270}));
    EXPECT_EQ(encontradas[1], (std::array<int, 4>{270, 0, c.altura, 325}));
  }
  // Without page mode the document opens just as it does when the side logo is not asked for.
  const std::string semModoPagina = documento(NotaNFCe(1), [](Recibo& r) {
    r.danfe.ImprimeLogoLateral = true;
    r.impressora.TagsNaoSuportadas = {"<mp>"};
  });
  EXPECT_THAT(semModoPagina, ::testing::StartsWith("</zera></ce></logo>\n"));
}

// The tag gets the smaller of the configured width and 4: 3 stays 3, while 5 and 8 both become 4.
TEST(DanfceEscPos, QRCodeModuleWidthIsAtMostFour) {
  const struct {
    int configurada;
    int escrita;
  } casos[] = {{1, 1}, {3, 3}, {4, 4}, {5, 4}, {8, 4}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.configurada);
    const std::string buffer = documento(
        NotaNFCe(1), [&c](Recibo& r) { r.impressora.ConfigQRCode.LarguraModulo = c.configurada; });
    EXPECT_THAT(buffer,
                HasSubstr("<qrcode_largura>" + std::to_string(c.escrita) + "</qrcode_largura>"));
  }
}

// The order of the checks shows in the cases: with neither printer nor note, the printer is the
// one reported. An event needs the component even when the note is passed, because the event is
// kept there.
TEST(DanfceEscPos, MissingPrinterNoteOrEventIsReportedBeforeAnythingPrints) {
  const struct {
    const char* nome;
    std::function<void(Recibo&)> preparar;
    std::function<void(TFiscalNFeDANFeESCPOS&)> imprimir;
    const char* mensagem;
  } casos[] = {
      {"documento sem impressora", [](Recibo& r) { r.danfe.SetPosPrinter(nullptr); },
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirDANFE(); }, "Componente PosPrinter não associado"},
      {"evento sem impressora",
       [](Recibo& r) {
         r.danfe.SetPosPrinter(nullptr);
         adicionarEvento(r.componente, r.adicionar(NotaNFCe(1)), teCancelamento);
       },
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirDANFECancelado(); },
       "Componente PosPrinter não associado"},
      {"relatório sem impressora", [](Recibo& r) { r.danfe.SetPosPrinter(nullptr); },
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirRelatorio({"x"}, 1, true, false); },
       "Componente PosPrinter não associado"},
      {"documento sem nota nem componente", [](Recibo& r) { r.danfe.SetFiscalNFe(nullptr); },
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirDANFE(); }, "Componente FiscalNFe não atribuído"},
      {"evento com nota e sem componente", [](Recibo& r) { r.danfe.SetFiscalNFe(nullptr); },
       [](TFiscalNFeDANFeESCPOS& d) {
         const TNFe nota = NotaNFCe(1);
         d.ImprimirDANFECancelado(&nota);
       },
       "Componente FiscalNFe não atribuído"},
      {"evento sem notas", [](Recibo&) {},
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirDANFECancelado(); },
       "XML da NFe não informado, obrigatório para o modelo ESCPOS"},
      {"PDF", [](Recibo& r) { r.adicionar(NotaNFCe(1)); },
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirDANFEPDF(); },
       "ImprimirDANFEPDF não implementado em: TFiscalNFeDANFeESCPOS"},
      {"evento sem evento", [](Recibo& r) { r.adicionar(NotaNFCe(1)); },
       [](TFiscalNFeDANFeESCPOS& d) { d.ImprimirEVENTO(); }, "Arquivo de Evento não informado!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recibo recibo;
    c.preparar(recibo);
    EXPECT_THAT([&] { c.imprimir(recibo.danfe); },
                ThrowsMessage<EFiscalNFeException>(::testing::StrEq(c.mensagem)));
    // A check made after the first lines were added would leave them in the buffer; hence the
    // count besides the prints.
    EXPECT_TRUE(recibo.impressora.impressos.empty());
    EXPECT_EQ(recibo.impressora.Buffer.Count(), 0);
  }
}

// The summary prints without item lines yet leaves ImprimeItens true, also when it ends in an
// exception. Left false, the next full document from the same object would have no items.
TEST(DanfceEscPos, SummaryRestoresImprimeItensAlsoAfterAFailure) {
  for (const bool falha : {false, true}) {
    SCOPED_TRACE(falha ? "com falha" : "sem falha");
    Recibo recibo;
    if (falha) {
      recibo.danfe.SetFiscalNFe(nullptr);
      EXPECT_THROW(recibo.danfe.ImprimirDANFEResumido(), EFiscalNFeException);
    } else {
      recibo.danfe.ImprimirDANFEResumido(&recibo.adicionar(NotaNFCe(2)));
      EXPECT_TRUE(linhasDeItem(recibo.impressora.ultimo()).empty());
    }
    EXPECT_TRUE(recibo.danfe.ImprimeItens);
  }
}

TEST(DanfceEscPos, EachDocumentStartsFromAnEmptyBuffer) {
  Recibo recibo;
  recibo.danfe.SetNumCopias(2);
  // A line left behind by an earlier receipt has to be dropped rather than printed above the new
  // one.
  recibo.impressora.Buffer.Add("LINHA DE UM RECIBO QUE FALHOU");
  recibo.danfe.ImprimirDANFE(&recibo.adicionar(NotaNFCe(1)));
  EXPECT_THAT(recibo.impressora.ultimo(), ::testing::StartsWith("</zera></ce></logo>\n"));
  EXPECT_THAT(recibo.impressora.ultimo(), Not(HasSubstr("FALHOU")));
  EXPECT_EQ(recibo.impressora.copias.back(), 2);
}

TEST(DanfceEscPos, DestroyedPrinterIsUnlinked) {
  TFiscalNFeDANFeESCPOS danfe;
  {
    // The printer ends with this block while `danfe` lives on. Its pointer must be null by then,
    // so that the later print reports a missing printer instead of using a destroyed object.
    PosPrinterDeTeste impressora;
    danfe.SetPosPrinter(&impressora);
    EXPECT_EQ(danfe.PosPrinter(), &impressora);
  }
  EXPECT_EQ(danfe.PosPrinter(), nullptr);
  const TNFe nota = NotaNFCe(1);
  EXPECT_THAT([&] { danfe.ImprimirDANFE(&nota); },
              ThrowsMessage<EFiscalNFeException>("Componente PosPrinter não associado"));
}

// `corta` chooses between </corte> and </pular_linhas> at the end, and `logo` adds </ce></logo> at
// the start; the printer's own CortaPapel is not set here. The 3 is the number of copies.
TEST(DanfceEscPos, FreeTextReport) {
  const struct {
    bool corta;
    bool logo;
    const char* texto;
  } casos[] = {
      {true, true, "</zera></ce></logo></ae>\nLINHA 1\nLINHA 2\n</corte>\n\n"},
      {false, false, "</zera></ae>\nLINHA 1\nLINHA 2\n</pular_linhas>\n\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    Recibo recibo;
    recibo.danfe.ImprimirRelatorio({"LINHA 1", "LINHA 2"}, 3, c.corta, c.logo);
    EXPECT_EQ(recibo.impressora.ultimo(), c.texto);
    EXPECT_EQ(recibo.impressora.copias.back(), 3);
  }
}

}  // namespace
}  // namespace fiscal
