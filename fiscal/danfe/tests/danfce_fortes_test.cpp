// The NFC-e on a receipt roll as its readers get it: the PDF's page (pdfinfo), its texts
// (pdftotext) and its QR code (zbarimg), the file names, the printer and preview, and the
// helpers of the roll reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/danfe/nfce/dfe_report_fortes.h"
#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"
#include "fiscal/danfe/render/fontes.h"
#include "fiscal/danfe/tests/danfe_fixtures.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using danfe_teste::Chave;
using danfe_teste::NotaNFCe;
using danfe_teste::Renumerar;
using danfe_teste::SaidaDeTeste;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// A component with the roll DANFE linked, writing PDFs into a fresh folder.
struct Rolo {
  // `pasta` is declared first and so destroyed last: the folder outlives the objects that write
  // into it.
  testsupport::TempDir pasta;
  TFiscalNFe componente;
  TFiscalNFeDANFCeFortes danfe;
  SaidaDeTeste saida;

  Rolo() {
    danfe.SetFiscalNFe(&componente);
    danfe.SetPathPDF((pasta.path() / "pdf").string());
    danfe.SetSaida(&saida);
    // What the test output prints goes to this file, so tests tell from its existence whether
    // anything was printed.
    saida.arquivo = pasta.path() / "impresso.pdf";
  }
  const TNFe& adicionar(const TNFe& nota) {
    NotaFiscal& nova = componente.NotasFiscais().Add();
    nova.NFe().Assign(nota);
    return nova.NFe();
  }
  // Each call adds the note to the component and passes the stored copy by address, so a second
  // call prints its own note and not the component's first one. The path returned is that of the
  // file just written.
  std::filesystem::path pdf(const TNFe& nota) {
    danfe.ImprimirDANFEPDF(&adicionar(nota));
    return danfe.ArquivoPDF();
  }
  // The cancellation document comes from the event's PDF method; no event needs to be in the
  // component for it.
  std::filesystem::path cancelamento(const TNFe& nota) {
    danfe.ImprimirEVENTOPDF(&adicionar(nota));
    return danfe.ArquivoPDF();
  }
};

// Width and height in points of the first page, as pdfinfo prints them.
std::pair<double, double> tamanho(const std::filesystem::path& pdf) {
  const std::string texto = danfe_teste::LerInfoPdf(pdf).tamanho;
  std::smatch m;
  const std::regex medida(R"(([0-9.]+) x ([0-9.]+) pts)");
  // ASSERT cannot be used in a function that returns a value, so a text without a size is recorded
  // as a failure and gives 0 by 0.
  if (!std::regex_search(texto, m, medida)) {
    ADD_FAILURE() << texto;
    return {};
  }
  return {std::stod(m[1]), std::stod(m[2])};
}

// pdftotext's text, the columns of a line kept on it, with every run of blanks and line breaks
// as one blank.
std::string textoCorrido(const std::filesystem::path& pdf) {
  // Expected texts can then run over several printed lines, such as a heading followed by its
  // values, without depending on where a line wraps.
  return std::regex_replace(danfe_teste::TextoPdf(pdf, 0, true), std::regex(R"(\s+)"), " ");
}

// The roll's width in pixels becomes whole millimetres at 96 pixels to the inch: 302 * 25.4 / 96 =
// 79.9, so 80; 280 gives 74.1, so 74; 400 gives 105.8, so 106.
TEST(DanfceRolo, PaperIsAsWideAsTheRollOnOnePage) {
  const struct {
    int larguraBobina;
    int milimetros;
  } casos[] = {{302, 80}, {280, 74}, {400, 106}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.larguraBobina);
    EXPECT_EQ(TFiscalNFeDANFCeFortes::LarguraPapelMm(c.larguraBobina), c.milimetros);
    Rolo rolo;
    rolo.danfe.LarguraBobina = c.larguraBobina;
    const std::filesystem::path pdf = rolo.pdf(NotaNFCe(3));
    EXPECT_EQ(danfe_teste::LerInfoPdf(pdf).paginas, 1);
    // PDF pages are whole points: 80 mm is 226.8 pt, written as 227.
    EXPECT_NEAR(tamanho(pdf).first, c.milimetros * 72 / 25.4, 0.5);
  }
}

TEST(DanfceRolo, PageGrowsWithTheItemsAndTheSummaryHasNoItemLine) {
  Rolo rolo;
  // Each size is read before the next export, so it holds even if both notes get the same file
  // name.
  const double dez = tamanho(rolo.pdf(NotaNFCe(10))).second;
  const double cem = tamanho(rolo.pdf(NotaNFCe(100))).second;
  // Two lines of the 7-point item font (about 8 pt each) for each of the 90 items more.
  EXPECT_GT(cem - dez, 90 * 14);
  EXPECT_EQ(danfe_teste::LerInfoPdf(rolo.danfe.ArquivoPDF()).paginas, 1);

  // The summary drops the item table with its headings but still counts the 10 items and shows the
  // payment; it must also come out shorter than the full document of the same items.
  rolo.danfe.ImprimirDANFEResumidoPDF(&rolo.adicionar(NotaNFCe(10)));
  const std::filesystem::path resumo = rolo.danfe.ArquivoPDF();
  EXPECT_LT(tamanho(resumo).second, dez);
  const std::string texto = textoCorrido(resumo);
  EXPECT_THAT(texto, Not(HasSubstr("001 7890")));
  EXPECT_THAT(texto, Not(HasSubstr("Descrição")));
  EXPECT_THAT(texto, HasSubstr("QTD. TOTAL DE ITENS 010"));
  EXPECT_THAT(texto, HasSubstr("FORMA DE PAGAMENTO"));
}

// A QR code text carried by the note is printed as it stands. Without one the component builds it
// from the CSC and the note, and the expected text is asked of the same component with the
// arguments written out here: the test checks what the roll passes on, not how the address is put
// together.
TEST(DanfceRolo, QRCodeIsTheNotesOrTheOneTheComponentBuilds) {
  const struct {
    const char* nome;
    bool proprio;  // the note carries its QR-code text
    bool lateral;
    bool cancelamento;
  } casos[] = {
      {"venda, texto da nota", true, false, false},
      {"venda, texto do componente", false, false, false},
      {"QR ao lado", false, true, false},
      {"cancelamento", false, false, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Rolo rolo;
    TGeralConfNFe& geral = rolo.componente.Configuracoes().Geral();
    // The built text depends on these settings, so they are in place before both the expected text
    // and the PDF are made.
    geral.SetCSC("A1B2C3D4E5F6");
    geral.SetIdCSC("7");
    geral.VersaoQRCode = veqr200;
    rolo.danfe.ImprimeQRCodeLateral = c.lateral;
    TNFe nota = NotaNFCe(2);
    if (!c.proprio) nota.infNFeSupl.qrCode.clear();
    const std::string esperado =
        c.proprio
            ? nota.infNFeSupl.qrCode
            : rolo.componente.GetURLQRCode(
                  35, taProducao, Chave(nota), "12345678909", nota.Ide.dEmi, nota.Total.ICMSTot.vNF,
                  nota.Total.ICMSTot.vICMS, nota.signature.DigestValue, 4.00);
    const std::filesystem::path pdf = c.cancelamento ? rolo.cancelamento(nota) : rolo.pdf(nota);
    const auto codigos = danfe_teste::CodigosPorPagina(pdf, 200);
    ASSERT_EQ(codigos.size(), 1u);
    // ElementsAre allows exactly one code on the page; "QR-Code:" is the type zbarimg puts before
    // the text.
    EXPECT_THAT(codigos[0], ::testing::ElementsAre("QR-Code:" + esperado));
  }
}

// A note of the test company (SP) in homologation, its QR code built from the built-in services
// table: the code read off the roll opens the state's homologation address, in either QR-code
// version.
TEST(DanfceRolo, HomologationNoteOpensTheHomologationAddress) {
  for (const TpcnVersaoQrCode versao : {veqr000, veqr200}) {
    SCOPED_TRACE(VersaoQrCodeToStr(versao));
    Rolo rolo;
    // A path that does not exist makes the component use its built-in table of services instead of
    // a file on the machine.
    rolo.componente.Configuracoes().Arquivos().SetIniServicos("/nonexistent/servicos.ini");
    TGeralConfNFe& geral = rolo.componente.Configuracoes().Geral();
    geral.SetCSC("A1B2C3D4E5F6");
    geral.SetIdCSC("7");
    geral.VersaoQRCode = versao;
    TNFe nota = NotaNFCe(2);
    nota.Ide.tpAmb = taHomologacao;
    nota.infNFeSupl.qrCode.clear();
    const auto codigos = danfe_teste::CodigosPorPagina(rolo.pdf(nota), 200);
    ASSERT_EQ(codigos.size(), 1u);
    ASSERT_EQ(codigos[0].size(), 1u);
    EXPECT_THAT(codigos[0][0],
                StartsWith("QR-Code:https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?"));
    // Version 2.00 separates its fields with bars, the older form names them; in both the
    // environment is 2, homologation.
    EXPECT_THAT(codigos[0][0], HasSubstr(versao == veqr200 ? "|2|2|" : "&tpAmb=2&"));
  }
}

// Each case changes the note or the DANFE's settings and lists texts that must appear and texts
// that must not. The three items of 6.50 total 19.50; the amounts in the discount and surcharge
// cases follow from that.
TEST(DanfceRolo, SaleDocumentTexts) {
  const struct {
    const char* nome;
    std::function<void(TNFe&, TFiscalNFeDANFCeFortes&)> preparar;
    std::vector<std::string> presentes;
    std::vector<std::string> ausentes;
  } casos[] = {
      {"autorizada",
       [](TNFe&, TFiscalNFeDANFCeFortes&) {},
       {"DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA",
        "CNPJ: 11.222.333/0001-81 MERCADINHO EXEMPLO LTDA", "CONSUMIDOR CPF: 123.456.789-09",
        "MARIA DA SILVA", "NFC-e nº 000004321 Série 001 10/03/2026 18:45:30",
        "Protocolo de Autorização: 135260000098765", "Data de Autorização 10/03/2026 18:45:41",
        "3526 0311 2223 3300 0181 6500 1000 0043 2118 7654 3212", "OBRIGADO PELA PREFERÊNCIA",
        "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 1,85", "Emissor de NFe"},
       {" Via ", "HOMOLOGAÇÃO", "CONTINGÊNCIA", "VALOR A PAGAR", "NFC-e CANCELADA",
        "MERCADINHO EXEMPLO MERCADINHO"}},
      {"homologação",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.Ide.tpAmb = taHomologacao; },
       {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO SEM VALOR FISCAL"},
       {"CONTINGÊNCIA"}},
      {"contingência pendente",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) {
         // The number stays the same, but the emission type becomes off-line. With the protocol
         // data emptied the note counts as pending and is marked as contingency; with it kept, as
         // in the next case, the notice and the copy label disappear.
         Renumerar(n, 4321, teOffLine);
         n.procNFe = TProcNFe();
       },
       {"EMITIDA EM CONTINGÊNCIA Pendente de Autorização", " Via Empresa"},
       {"Protocolo de Autorização", "NÃO ENVIADA"}},
      {"contingência autorizada",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { Renumerar(n, 4321, teOffLine); },
       {"Protocolo de Autorização: 135260000098765"},
       {"EMITIDA EM CONTINGÊNCIA", " Via "}},
      {"via do consumidor sem protocolo",
       [](TNFe& n, TFiscalNFeDANFCeFortes& d) {
         // The protocol number alone decides whether the authorisation lines are printed: the rest
         // of procNFe is untouched, yet the authorisation date is not shown either.
         n.procNFe.nProt.clear();
         d.ViaConsumidor = true;
       },
       {"10/03/2026 18:45:30 Via Consumidor"},
       {"Protocolo de Autorização", "Data de Autorização"}},
      {"consumidor não identificado",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.Dest = TDest(); },
       {"CONSUMIDOR NÃO IDENTIFICADO"},
       {"CPF", "MARIA"}},
      {"consumidor com CNPJ",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.Dest.CNPJCPF = "99888777000166"; },
       {"CONSUMIDOR CNPJ: 99.888.777/0001-66"},
       {"CPF"}},
      {"consumidor estrangeiro",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.Dest.idEstrangeiro = "AB123456"; },
       {"CONSUMIDOR Id. Estrangeiro: AB123456"},
       {"CPF"}},
      {"não enviada",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.procNFe.cStat = 0; },
       {"NFC-E NÃO ENVIADA PARA SEFAZ"},
       {"3526 0311"}},
      {"não enviada em contingência",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) {
         // A note not sent normally shows the notice in place of its key; in contingency the key
         // stays and the notice is left out.
         Renumerar(n, 4321, teOffLine);
         n.procNFe.cStat = 0;
       },
       {"3526 0311"},
       {"NÃO ENVIADA"}},
      {"desconto",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) {
         // With 0.50 off the first item, 6.50 becomes 6.00 on its line and 19.50 becomes 19.00 on
         // the total. The item's discount, the discount total and the note's total are separate
         // fields and have to be changed together.
         n.Det.Items(0).Prod.vDesc = Money::fromDouble(0.5);
         n.Total.ICMSTot.vDesc = Money::fromDouble(0.5);
         n.Total.ICMSTot.vNF = n.Total.ICMSTot.vNF - Money::fromDouble(0.5);
       },
       {"Desconto -0,50 Valor Líquido 6,00", "Descontos R$ -0,50", "VALOR A PAGAR R$ 19,00"},
       {"Acréscimo"}},
      {"acréscimo",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) {
         n.Det.Items(0).Prod.vOutro = Money::fromDouble(1);
         n.Total.ICMSTot.vOutro = Money::fromDouble(1);
         n.Total.ICMSTot.vNF = n.Total.ICMSTot.vNF + Money::fromDouble(1);
       },
       {"Acréscimo +1,00 Valor Líquido 7,50", "Acréscimos R$ +1,00", "VALOR A PAGAR R$ 20,50"},
       {"Descontos R$"}},
      {"descontos e acréscimos fora dos itens",
       [](TNFe& n, TFiscalNFeDANFCeFortes& d) {
         // The item keeps its discount; only its printed line is suppressed.
         n.Det.Items(0).Prod.vDesc = Money::fromDouble(0.5);
         d.ImprimeDescAcrescItem = false;
       },
       {},
       {"Desconto -0,50"}},
      {"troco do componente",
       [](TNFe& n, TFiscalNFeDANFCeFortes& d) {
         // The DANFE's own vTroco stands in when the note has no change, hence the note's is
         // zeroed first.
         n.pag.vTroco = Money();
         d.vTroco = Money::fromDouble(2);
       },
       {"Troco R$ 2,00"},
       {"3,50"}},
      {"sem troco",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.pag.vTroco = Money(); },
       {},
       {"Troco"}},
      {"tributos separados",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) {
         // 1.00 + 0.50 + 0.25 gives the 1.75 printed as total. With the three values left unset,
         // as in the next case, the single line with the note's 1.85 is printed even though
         // separate taxes are asked for.
         d.ImprimeTributos = trbSeparadamente;
         d.vTribFed = Money::fromDouble(1);
         d.vTribEst = Money::fromDouble(0.5);
         d.vTribMun = Money::fromDouble(0.25);
       },
       {"Tributos Incidentes Lei Federal 12.741/12 - Total R$ 1,75 Federal R$ 1,00 Estadual R$ "
        "0,50 Municipal R$ 0,25"},
       {"Tributos Totais"}},
      {"tributos separados sem valores",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) { d.ImprimeTributos = trbSeparadamente; },
       {"Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 1,85"},
       {"Federal R$"}},
      {"sem tributos",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) { d.ImprimeTributos = trbNenhum; },
       {},
       {"Tributos"}},
      {"cancelada",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) { d.Cancelada = true; },
       {"NFC-e CANCELADA"},
       {}},
      {"nome fantasia e créditos",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) {
         d.ImprimeNomeFantasia = true;
         d.Sistema = "Loja Teste";
       },
       {"MERCADINHO EXEMPLO CNPJ: 11.222.333/0001-81", "Loja Teste"},
       {"Emissor de NFe"}},
      {"uma linha por item",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) { d.ImprimeEmUmaLinha = true; },
       {"001 7890 PRODUTO 1 2 UN X 3,25 6,50"},
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Rolo rolo;
    TNFe nota = NotaNFCe(3);
    // This must come before pdf(), which copies the note into the component.
    c.preparar(nota, rolo.danfe);
    const std::string texto = textoCorrido(rolo.pdf(nota));
    for (const std::string& presente : c.presentes)
      EXPECT_THAT(texto, HasSubstr(presente));
    for (const std::string& ausente : c.ausentes)
      EXPECT_THAT(texto, Not(HasSubstr(ausente)));
  }
}

TEST(DanfceRolo, QRCodeBesideTheConsumerWhenLateral) {
  Rolo rolo;
  rolo.danfe.ImprimeQRCodeLateral = true;
  const std::filesystem::path pdf = rolo.pdf(NotaNFCe(2));
  const auto palavras = danfe_teste::PalavrasPdf(pdf);
  const danfe_teste::Palavra consumidor = danfe_teste::AcharPalavra(palavras, "CONSUMIDOR");
  const danfe_teste::Palavra protocolo = danfe_teste::AcharPalavra(palavras, "135260000098765");
  // The left panel is 144 of the roll's 302 pixels.
  EXPECT_GT(consumidor.xMin, tamanho(pdf).first * 144 / 302 - 2);
  EXPECT_GT(protocolo.xMin, tamanho(pdf).first * 144 / 302 - 2);
}

// This document follows rules of its own: the copy label is printed with a protocol too, the CNPJ
// is unformatted, and "NFC-e CANCELADA" still needs the Cancelada setting although the heading
// says DOCUMENTO CANCELADO.
TEST(DanfceRolo, CancellationDocumentTexts) {
  const struct {
    const char* nome;
    std::function<void(TNFe&, TFiscalNFeDANFCeFortes&)> preparar;
    std::vector<std::string> presentes;
    std::vector<std::string> ausentes;
  } casos[] = {
      {"autorizada",
       [](TNFe&, TFiscalNFeDANFCeFortes&) {},
       {"MERCADINHO EXEMPLO", "CNPJ:11222333000181 IE:111222333444",
        std::string("DANFE NFC-e - Documento Auxiliar da Nota Fiscal Eletrônica para ") +
            "Consumidor Final DOCUMENTO CANCELADO",
        "AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE OBRIGADO PELA PREFERÊNCIA VOLTE SEMPRE",
        "CONSUMIDOR CONSUMIDOR CPF: 123.456.789-09 MARIA DA SILVA", "Número 000004321 - Série 001",
        "Emissão 10/03/2026 18:45:30 - Via Estabelecimento",
        "CHAVE DE ACESSO 3526 0311 2223 3300 0181 6500 1000 0043 2118 7654 3212",
        "Consulta via leitor de QR Code",
        "Protocolo de Autorização: 135260000098765 10/03/2026 18:45:41", "Emissor de NFe"},
       {"NFC-e CANCELADA", "HOMOLOGAÇÃO", "CONTINGÊNCIA"}},
      {"cancelada, via do consumidor",
       [](TNFe&, TFiscalNFeDANFCeFortes& d) {
         d.Cancelada = true;
         d.ViaConsumidor = true;
       },
       {"NFC-e CANCELADA", "Via Consumidor"},
       {"Estabelecimento"}},
      {"homologação",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.Ide.tpAmb = taHomologacao; },
       {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"},
       {}},
      {"contingência não enviada",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) {
         // Unlike the sale document, an unsent note in contingency shows both notices here and its
         // key is left out.
         Renumerar(n, 4321, teOffLine);
         n.procNFe.cStat = 0;
       },
       {"EMITIDA EM CONTINGÊNCIA", "NFC-E NÃO ENVIADA PARA SEFAZ"},
       {"3526 0311"}},
      {"estrangeiro sem informações complementares",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) {
         // The sample's CPF is still in the note; the foreign identification takes its place. The
         // message area disappears with its text.
         n.Dest.idEstrangeiro = "AB123456";
         n.InfAdic.infCpl.clear();
       },
       {"CONSUMIDOR ID Estrangeiro: AB123456 MARIA DA SILVA"},
       {"AREA DE MENSAGEM"}},
      {"sem consumidor",
       [](TNFe& n, TFiscalNFeDANFCeFortes&) { n.Dest = TDest(); },
       {"CONSUMIDOR CONSUMIDOR NÃO IDENTIFICADO"},
       {"MARIA"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Rolo rolo;
    TNFe nota = NotaNFCe(3);
    c.preparar(nota, rolo.danfe);
    const std::string texto = textoCorrido(rolo.cancelamento(nota));
    for (const std::string& presente : c.presentes)
      EXPECT_THAT(texto, HasSubstr(presente));
    for (const std::string& ausente : c.ausentes)
      EXPECT_THAT(texto, Not(HasSubstr(ausente)));
  }
}

// The title is NomeDocumento as given, or the key with a suffix when it is empty; the file name is
// the title with its extension replaced by .pdf. So "recibo da venda.txt" stays the title of
// "recibo da venda.pdf", and a name without extension gets one added.
TEST(DanfceRolo, PdfIsNamedByTheJobTitleInPathPDF) {
  const struct {
    const char* nome;
    std::string nomeDocumento;
    std::function<void(TFiscalNFeDANFCeFortes&, const TNFe*)> imprimir;
    std::string arquivo;  // "<chave>" stands for the key
    std::string titulo;
  } casos[] = {
      {"venda", "", [](auto& d, const TNFe* n) { d.ImprimirDANFEPDF(n); }, "<chave>-nfe.pdf",
       "<chave>-nfe.xml"},
      {"venda resumida", "", [](auto& d, const TNFe* n) { d.ImprimirDANFEResumidoPDF(n); },
       "<chave>-nfe.pdf", "<chave>-nfe.xml"},
      {"cancelamento", "", [](auto& d, const TNFe* n) { d.ImprimirEVENTOPDF(n); },
       "<chave>-cancelado-nfe.pdf", "<chave>-cancelado-nfe.xml"},
      {"nome do documento", "recibo da venda.txt",
       [](auto& d, const TNFe* n) { d.ImprimirDANFEPDF(n); }, "recibo da venda.pdf",
       "recibo da venda.txt"},
      {"nome sem extensão", "recibo", [](auto& d, const TNFe* n) { d.ImprimirEVENTOPDF(n); },
       "recibo.pdf", "recibo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Rolo rolo;
    // Neither level exists yet, so the export has to create the whole path.
    const std::filesystem::path pasta = rolo.pasta.path() / "novas" / "pastas";
    rolo.danfe.SetPathPDF(pasta.string());
    rolo.danfe.NomeDocumento = c.nomeDocumento;
    const TNFe& nota = rolo.adicionar(NotaNFCe(1));
    c.imprimir(rolo.danfe, &nota);
    const auto trocar = [&nota](const std::string& texto) {
      return std::regex_replace(texto, std::regex("<chave>"), Chave(nota));
    };
    EXPECT_EQ(rolo.danfe.ArquivoPDF(), (pasta / trocar(c.arquivo)).string());
    ASSERT_TRUE(std::filesystem::is_regular_file(rolo.danfe.ArquivoPDF()));
    const danfe_teste::InfoPdf info = danfe_teste::LerInfoPdf(rolo.danfe.ArquivoPDF());
    EXPECT_EQ(info.titulo, trocar(c.titulo));
    EXPECT_EQ(info.criador, "Emissor de NFe");
  }
}

TEST(DanfceRolo, WithoutANoteTheComponentsFirstNoteIsPrinted) {
  Rolo rolo;
  rolo.adicionar(NotaNFCe(1));
  TNFe segunda = NotaNFCe(1);
  // A different number makes the second note distinguishable: printing it by mistake would show
  // 5555.
  Renumerar(segunda, 5555, teNormal);
  rolo.adicionar(segunda);
  rolo.danfe.ImprimirDANFEPDF();
  // The pointers are compared, not the contents: the DANFE must work on the component's own note
  // and not on a copy.
  EXPECT_EQ(rolo.danfe.FpNFe(), &rolo.componente.NotasFiscais().Items(0).NFe());
  EXPECT_THAT(textoCorrido(rolo.danfe.ArquivoPDF()), HasSubstr("NFC-e nº 000004321"));
}

// Every case starts with a successful PDF, so ArquivoPDF holds a name that the failure has to
// clear; otherwise a caller could take the old file for the new one.
TEST(DanfceRolo, FailuresAreReportedAndLeaveNoPdfName) {
  const struct {
    const char* nome;
    std::function<void(Rolo&)> imprimir;
    ::testing::Matcher<std::string> mensagem;
  } casos[] = {
      {"sem nota e sem componente",
       [](Rolo& r) {
         r.danfe.SetFiscalNFe(nullptr);
         r.danfe.ImprimirDANFEPDF();
       },
       ::testing::StrEq("Componente FiscalNFe não atribuído")},
      {"QR code grande demais",
       [](Rolo& r) {
         TNFe nota = NotaNFCe(1);
         // A QR code holds at most 2953 bytes, so 8000 letters cannot be encoded. The error is
         // reported behind the DANFE's general message, unlike the missing CSC, whose text arrives
         // alone.
         nota.infNFeSupl.qrCode = std::string(8000, 'x');
         r.danfe.ImprimirDANFEPDF(&r.adicionar(nota));
       },
       StartsWith("Não foi possível gerar o DANFE: ")},
      {"cancelamento com QR code grande demais",
       [](Rolo& r) {
         TNFe nota = NotaNFCe(1);
         nota.infNFeSupl.qrCode = std::string(8000, 'x');
         r.danfe.ImprimirEVENTOPDF(&r.adicionar(nota));
       },
       StartsWith("Não foi possível gerar o DANFE: ")},
      {"sem CSC para montar o QR code",
       [](Rolo& r) {
         TNFe nota = NotaNFCe(1);
         nota.infNFeSupl.qrCode.clear();
         r.danfe.ImprimirDANFEPDF(&r.adicionar(nota));
       },
       ::testing::StrEq("CSC não configurado")},
      {"inutilização", [](Rolo& r) { r.danfe.ImprimirINUTILIZACAOPDF(); },
       ::testing::StrEq("ImprimirINUTILIZACAOPDF não implementado em: TFiscalNFeDANFCeFortes")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Rolo rolo;
    ASSERT_FALSE(rolo.pdf(NotaNFCe(1)).empty());
    EXPECT_THAT([&] { c.imprimir(rolo); }, ThrowsMessage<EFiscalNFeException>(c.mensagem));
    if (std::string(c.nome) != "inutilização") {
      EXPECT_EQ(rolo.danfe.ArquivoPDF(), "");
    }
  }
}

// The preview comes first and opens no dialog; otherwise the set-up dialog appears only when no
// printer is named. Cancelling it must leave no file. The four cases also go through four
// different print methods, which must obey the same settings.
TEST(DanfceRolo, PrinterDialogAndPreviewAsTheSettingsAsk) {
  const struct {
    const char* nome;
    bool preview;
    std::string impressora;
    bool aceitar;
    std::function<void(TFiscalNFeDANFCeFortes&, const TNFe*)> imprimir;
    int dialogos;
    int previas;
    bool impresso;
  } casos[] = {
      {"prévia", true, "", true, [](auto& d, const TNFe* n) { d.ImprimirDANFE(n); }, 0, 1, false},
      {"sem prévia nem impressora: diálogo", false, "", true,
       [](auto& d, const TNFe* n) { d.ImprimirDANFEResumido(n); }, 1, 0, true},
      {"diálogo cancelado", false, "", false,
       [](auto& d, const TNFe* n) { d.ImprimirDANFECancelado(n); }, 1, 0, false},
      {"impressora nomeada", false, "Bobina", true,
       [](auto& d, const TNFe* n) { d.ImprimirEVENTO(n); }, 0, 0, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Rolo rolo;
    rolo.danfe.MostraPreview = c.preview;
    rolo.danfe.Impressora = c.impressora;
    rolo.saida.aceitarConfiguracao = c.aceitar;
    c.imprimir(rolo.danfe, &rolo.adicionar(NotaNFCe(2)));
    EXPECT_EQ(rolo.saida.configuracoes, c.dialogos);
    EXPECT_EQ(rolo.saida.visualizacoes, c.previas);
    if (c.previas > 0) {
      EXPECT_EQ(rolo.saida.paginasVistas, 1);
    }
    EXPECT_EQ(std::filesystem::exists(rolo.saida.arquivo), c.impresso);
    if (!c.impresso) continue;
    EXPECT_EQ(rolo.saida.impressoraPedida, c.impressora);
    EXPECT_EQ(danfe_teste::LerInfoPdf(rolo.saida.arquivo).paginas, 1);
    // 80 mm is 226.8 points: a print keeps the roll's width as the PDF does.
    EXPECT_NEAR(tamanho(rolo.saida.arquivo).first, 80 * 72 / 25.4, 0.5);
  }
}

// A PNG of `largura` by `altura` pixels, as bytes.
std::string png(int largura, int altura) {
  // RGB32 has no alpha channel: a transparent picture could be stored in the PDF with a mask,
  // which pdfimages lists as one more image.
  QImage imagem(largura, altura, QImage::Format_RGB32);
  imagem.fill(Qt::darkBlue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "PNG");
  return bytes.toStdString();
}

int imagensDoPdf(const std::filesystem::path& pdf) {
  const auto resultado = testsupport::runCommand({"pdfimages", "-list", pdf.string()});
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  // pdfimages prints two heading lines and then a line for each image: three line breaks mean one
  // image.
  return static_cast<int>(std::count(resultado.output.begin(), resultado.output.end(), '\n')) - 2;
}

// A logo setting of blanks counts as none, and one that is neither a readable file nor picture
// bytes is dropped without an error: the PDF is still made, with only the QR code.
TEST(DanfceRolo, LogoIsAFileOrThePicturesBytes) {
  testsupport::TempDir pasta;
  const std::filesystem::path arquivo = pasta.path() / "logo.png";
  testsupport::writeFile(arquivo, png(77, 50));
  const struct {
    const char* nome;
    std::string logo;
    bool carregado;
  } casos[] = {
      {"vazio", "  ", false},
      {"arquivo", arquivo.string(), true},
      {"bytes da figura", png(20, 10), true},
      {"texto qualquer", "não é uma figura", false},
      {"arquivo que não existe", (pasta.path() / "falta.png").string(), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The image starts out valid, so a logo that does not load has to null it, not just leave it
    // alone.
    QImage imagem(5, 5, QImage::Format_RGB32);
    EXPECT_EQ(TDFeReportFortes::CarregarLogo(imagem, c.logo), c.carregado);
    EXPECT_EQ(imagem.isNull(), !c.carregado);
    for (const bool lateral : {false, true}) {
      Rolo rolo;
      rolo.danfe.Logo = c.logo;
      rolo.danfe.ImprimeLogoLateral = lateral;
      // The QR code, and the logo when it loads.
      EXPECT_EQ(imagensDoPdf(rolo.pdf(NotaNFCe(1))), c.carregado ? 2 : 1);
    }
  }
}

// The gaps widen equally while the line still fits. For "a|b|c" in 9.5 characters, gaps of 1, 2
// and 3 blanks give lengths 5, 7 and 9, and 11 would be too long, so each gap gets 3. A line
// already too long keeps one blank per gap, and text without separators is padded at the end: 6
// characters for 6.5.
TEST(DanfceRolo, JustifiedLineIsTheWidestThatFits) {
  const TFiscalNFeDANFCeFortes danfe;
  const Fonte mono{FamiliaFonte::Mono, 7, false};
  // One width stands for each character because the font is monospaced; the half character in the
  // limits keeps rounding from deciding a case.
  const double caractere = FontesImpressao::LarguraMm(mono, QStringLiteral("0")) * kPixelsPorMm;
  const struct {
    const char* nome;
    std::string texto;
    double largura;
    std::string esperado;
  } casos[] = {
      {"espalhado", "a|b|c", caractere * 9.5, "a   b   c"},
      {"campos de várias letras", "#|Qtd|Vl", caractere * 12.5, "#   Qtd   Vl"},
      {"já largo demais", "abc|def|ghi", caractere * 4, "abc def ghi"},
      {"sem separador", "abc", caractere * 6.5, "abc   "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(danfe.JustificarLinha(c.texto, c.largura, mono), c.esperado);
  }
}

// From 9.75 the sizes go down through 8.75, 7.75, 6.75 and 5.75; the next would be 4.75, below the
// minimum of 5, so the result is exactly 5 even though the text does not fit. A minimum of -3 is
// raised to 1.
TEST(DanfceRolo, MemoFontShrinksAPointAtATimeDownToItsMinimum) {
  const TFiscalNFeDANFCeFortes danfe;
  // Measures in the same pixels as the limit; the small additions in the table keep the text just
  // inside it.
  const auto largura = [](double pontos, const char* texto) {
    return FontesImpressao::LarguraMm(Fonte{FamiliaFonte::Sans, pontos, false},
                                      QString::fromUtf8(texto)) *
           kPixelsPorMm;
  };
  const char* url = "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
  const struct {
    const char* nome;
    double limite;
    int minimo;
    double pontos;
  } casos[] = {
      {"cabe como está", largura(9.75, url) + 1, 5, 9.75},
      {"dois pontos a menos", largura(7.75, url) + 0.1, 5, 7.75},
      {"para no mínimo", 10, 5, 5},
      {"mínimo abaixo de 1 vale 1", 1, -3, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    RotuloFaixa memo;
    memo.texto = QString::fromUtf8(url);
    memo.fonte = Fonte{FamiliaFonte::Sans, 9.75, false};
    danfe.AjustarFonteMemo(memo, c.limite, c.minimo);
    EXPECT_DOUBLE_EQ(memo.fonte.pontos, c.pontos);
  }
}

TEST(DanfceRolo, ReportSettingsFromTheFiscalReport) {
  TFiscalNFeDANFCeFortes config;
  config.MostraStatus = false;
  config.MostraPreview = false;
  config.SetNumCopias(3);
  config.MargemEsquerda = 0.2;
  config.MargemSuperior = 0.8;
  config.MargemDireita = 0.5;
  config.MargemInferior = 1;
  RelatorioBobina relatorio;
  // Duplex is left alone until a printer is named; naming one then sets it, here to false.
  relatorio.Duplex = true;
  TDFeReportFortes::AjustarReport(relatorio, config);
  EXPECT_FALSE(relatorio.ShowProgress);
  // The dialog is wanted only when there is neither a preview nor a named printer.
  EXPECT_TRUE(relatorio.PrintDialog);
  EXPECT_EQ(relatorio.Copias, 3);
  EXPECT_TRUE(relatorio.Duplex) << "no printer named";
  config.Impressora = "Bobina";
  TDFeReportFortes::AjustarReport(relatorio, config);
  EXPECT_FALSE(relatorio.PrintDialog);
  EXPECT_EQ(relatorio.Impressora, "Bobina");
  EXPECT_FALSE(relatorio.Duplex);
  TDFeReportFortes::AjustarMargem(relatorio, config);
  // Margins go from centimetres to millimetres, in QMarginsF's order left, top, right, bottom.
  // Four different values make a swapped pair show.
  EXPECT_EQ(relatorio.Margens, QMarginsF(2, 8, 5, 10));
}

TEST(DanfceRolo, PdfFilterFileAndItsFolder) {
  testsupport::TempDir pasta;
  TFiscalNFeDANFCeFortes config;
  config.MostraStatus = false;
  ExportacaoPdf filtro;
  // Blanks around the name are trimmed, and the missing folders a/b are created by this call, not
  // by the later export.
  TDFeReportFortes::AjustarFiltroPDF(filtro, config,
                                     "  " + (pasta.path() / "a" / "b" / "x.pdf").string() + " ");
  EXPECT_EQ(filtro.FileName, (pasta.path() / "a" / "b" / "x.pdf").string());
  EXPECT_TRUE(std::filesystem::is_directory(pasta.path() / "a" / "b"));
  EXPECT_FALSE(filtro.ShowProgress);
  // A bare name has no folder, so it is placed in ExeFolder() rather than in the current
  // directory.
  TDFeReportFortes::AjustarFiltroPDF(filtro, config, "so_o_nome.pdf");
  EXPECT_EQ(filtro.FileName, (std::filesystem::path(ExeFolder()) / "so_o_nome.pdf").string());

  EXPECT_THAT([&] { TDFeReportFortes::AjustarFiltroPDF(filtro, config, "   "); },
              ThrowsMessage<EFiscalDFeException>("Erro ao gerar PDF. Arquivo não informado"));
  // A regular file where a folder is needed makes the creation fail whatever rights the test runs
  // with.
  testsupport::writeFile(pasta.path() / "arquivo", "não é uma pasta");
  const std::filesystem::path impossivel = pasta.path() / "arquivo" / "sub";
  EXPECT_THAT(
      [&] { TDFeReportFortes::AjustarFiltroPDF(filtro, config, (impossivel / "x.pdf").string()); },
      ThrowsMessage<EFiscalDFeException>("Erro ao gerar PDF. Diretório: " + impossivel.string() +
                                         " não pode ser criado"));
}

}  // namespace
}  // namespace fiscal
