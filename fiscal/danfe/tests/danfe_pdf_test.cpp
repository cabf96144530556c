// The DANFE, event and voiding reports as their readers get them: PDFs checked with the poppler
// tools and zbarimg, the printer, the preview, the template settings and their messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/render/codigo_barras.h"
#include "fiscal/danfe/render/relatorio.h"
#include "fiscal/danfe/render/saida.h"
#include "fiscal/danfe/tests/danfe_fixtures.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using danfe_teste::AcharPalavra;
using danfe_teste::Chave;
using danfe_teste::NotaAutorizada;
using danfe_teste::Renumerar;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

std::string layout(const char* nome) {
  return (testsupport::sourceDir() / "Relatorios" / nome).string();
}

using danfe_teste::SaidaDeTeste;

// A component with its DANFE on the shipped templates, writing PDFs into a fresh folder.
struct Cenario {
  testsupport::TempDir pasta;
  TFiscalNFe componente;
  TFiscalNFeDANFEFR danfe;
  SaidaDeTeste saida;

  Cenario() {
    danfe.SetFiscalNFe(&componente);
    danfe.SetFastFile(layout("DANFeRetrato_2019.fr3"));
    danfe.SetFastFileEvento(layout("DANFeEvento.fr3"));
    danfe.SetFastFileInutilizacao(layout("DANFeInutilizacao.fr3"));
    danfe.SetPathPDF((pasta.path() / "pdf").string());
    danfe.Engine().SetSaida(&saida);
    saida.arquivo = pasta.path() / "impresso.pdf";
  }
  const TNFe& adicionar(const TNFe& nota) {
    NotaFiscal& nova = componente.NotasFiscais().Add();
    nova.NFe().Assign(nota);
    return nova.NFe();
  }
  std::filesystem::path pdf(const TNFe& nota) {
    danfe.ImprimirDANFEPDF(&adicionar(nota));
    return danfe.ArquivoPDF();
  }
};

std::vector<std::string> fontesNaoIncorporadas(const std::filesystem::path& pdf) {
  const auto resultado = testsupport::runCommand({"pdffonts", pdf.string()});
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  std::vector<std::string> faltam;
  std::istringstream linhas(resultado.output);
  std::string linha;
  std::getline(linhas, linha);
  std::getline(linhas, linha);
  while (std::getline(linhas, linha)) {
    std::istringstream campos(linha);
    std::vector<std::string> palavras{std::istream_iterator<std::string>(campos), {}};
    // name, type (one or two words), encoding, emb, sub, uni, object, id
    if (palavras.size() >= 7 && palavras[palavras.size() - 5] != "yes") faltam.push_back(linha);
  }
  EXPECT_FALSE(resultado.output.find("LiberationSerif") == std::string::npos) << resultado.output;
  return faltam;
}

TEST(DanfePdf, AuthorisedNoteAsA4PdfNamedByItsKeyWithTheStubWhereAsked) {
  const struct {
    const char* nome;
    const char* modelo;
    TPosRecibo canhoto;
    const char* tamanho;
  } casos[] = {
      {"retrato, canhoto no cabeçalho", "DANFeRetrato_2019.fr3", prCabecalho, "595 x 842 pts (A4)"},
      {"retrato, canhoto no rodapé", "DANFeRetrato_2019.fr3", prRodape, "595 x 842 pts (A4)"},
      {"retrato, canhoto à esquerda", "DANFeRetrato_2019.fr3", prEsquerda, "595 x 842 pts (A4)"},
      {"paisagem, canhoto à esquerda", "DANFePaisagem.fr3", prCabecalho, "842 x 595 pts (A4)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    cenario.danfe.SetFastFile(layout(c.modelo));
    cenario.danfe.PosCanhoto = c.canhoto;
    cenario.danfe.Sistema = "Loja Teste - Emissor de NFe";
    const std::filesystem::path pasta = cenario.pasta.path() / "saida" / "de" / "pdf";
    cenario.danfe.SetPathPDF(pasta.string());
    const TNFe nota = NotaAutorizada(3);
    const std::string chave = Chave(nota);
    const std::filesystem::path pdf = cenario.pdf(nota);

    EXPECT_EQ(pdf, pasta / (chave + "-nfe.pdf"));
    ASSERT_TRUE(std::filesystem::is_regular_file(pdf));
    const danfe_teste::InfoPdf info = danfe_teste::LerInfoPdf(pdf);
    EXPECT_EQ(info.paginas, 1);
    EXPECT_EQ(info.tamanho, c.tamanho);
    EXPECT_EQ(info.titulo, "Nota Fiscal Eletrônica");
    EXPECT_EQ(info.criador, "Loja Teste - Emissor de NFe");
    EXPECT_THAT(info.metadados, HasSubstr("<rdf:li>Loja Teste - Emissor de NFe</rdf:li>"));
    EXPECT_THAT(info.metadados, HasSubstr("<pdf:Keywords>Nota Fiscal Eletrônica</pdf:Keywords>"));
    EXPECT_THAT(info.metadados, HasSubstr("<rdf:li xml:lang=\"x-default\">Nota Fiscal Eletrônica"));
    EXPECT_THAT(fontesNaoIncorporadas(pdf), ::testing::IsEmpty());

    const std::string texto = danfe_teste::TextoPdf(pdf);
    for (const std::string& esperado :
         {std::string("DANFE"), FormatarChaveAcesso(chave),
          std::string("PROTOCOLO DE AUTORIZAÇÃO DE USO"), std::string("135260000012345"),
          std::string("FOLHA 1/1"), std::string("DOCUMENTO"), std::string("FISCAL ELETRÔNICA"),
          std::string("COMÉRCIO DE PEÇAS EXEMPLO LTDA"), std::string("VALOR TOTAL DA NOTA")}) {
      EXPECT_THAT(texto, HasSubstr(esperado));
    }
    const auto codigos = danfe_teste::CodigosPorPagina(pdf);
    ASSERT_EQ(codigos.size(), 1u);
    EXPECT_THAT(codigos[0], ::testing::ElementsAre("CODE-128:" + chave));

    const auto palavras = danfe_teste::PalavrasPdf(pdf);
    const danfe_teste::Palavra recebemos = AcharPalavra(palavras, "RECEBEMOS");
    const danfe_teste::Palavra grupo = AcharPalavra(palavras, chave.substr(0, 4));
    if (std::string(c.modelo) == "DANFePaisagem.fr3" || c.canhoto == prEsquerda) {
      EXPECT_LT(recebemos.xMax, grupo.xMin);
    } else if (c.canhoto == prCabecalho) {
      EXPECT_LT(recebemos.yMax, grupo.yMin);
    } else {
      EXPECT_GT(recebemos.yMin, grupo.yMax);
    }
  }
}

TEST(DanfePdf, KeyBarcodeIsCode128SubsetCBetweenQuietZones) {
  const std::string chave = Chave(NotaAutorizada(1));
  const struct {
    std::string digitos;
    size_t modulos;
  } casos[] = {{chave, 277}, {TFiscalNFe::GerarChaveContingencia(NotaAutorizada(1)), 233}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitos);
    const std::vector<bool> modulos = ModulosCode128(c.digitos, 10);
    ASSERT_EQ(modulos.size(), c.modulos + 20);
    std::string simbolo;
    for (size_t i = 10; i < modulos.size() - 10; ++i)
      simbolo += modulos[i] ? '1' : '0';
    EXPECT_EQ(std::count(modulos.begin(), modulos.begin() + 10, true), 0);
    EXPECT_EQ(std::count(modulos.end() - 10, modulos.end(), true), 0);
    EXPECT_EQ(simbolo.substr(0, 11), "11010011100") << "Start C";
    EXPECT_EQ(simbolo.substr(simbolo.size() - 13), "1100011101011") << "Stop";
  }
}

TEST(DanfePdf, SecurityFormNoteCarriesItsDataBarcode) {
  Cenario cenario;
  TNFe nota = NotaAutorizada(2);
  Renumerar(nota, 1234, teFSDA);
  nota.procNFe = TProcNFe();
  const std::string dados = TFiscalNFe::GerarChaveContingencia(nota);
  ASSERT_EQ(dados.size(), 36u);
  const std::filesystem::path pdf = cenario.pdf(nota);
  const auto codigos = danfe_teste::CodigosPorPagina(pdf);
  ASSERT_EQ(codigos.size(), 1u);
  EXPECT_THAT(codigos[0],
              ::testing::UnorderedElementsAre("CODE-128:" + Chave(nota), "CODE-128:" + dados));
  const std::string texto = danfe_teste::TextoPdf(pdf);
  EXPECT_THAT(texto, HasSubstr("DADOS DA NF-E"));
  EXPECT_THAT(texto, HasSubstr(FormatarChaveAcesso(dados)));
  EXPECT_THAT(texto, HasSubstr("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS"));
  EXPECT_THAT(texto, Not(HasSubstr("Consulta de autenticidade")));
}

TEST(DanfePdf, ManyItemsContinueOnNumberedSheetsWithTheWholeAdditionalText) {
  Cenario cenario;
  TNFe nota = NotaAutorizada(990);
  std::string informacoes;
  for (int i = 1; informacoes.size() < 5000; ++i) {
    char palavra[16];
    std::snprintf(palavra, sizeof palavra, "INF%04d ", i);
    informacoes += palavra;
  }
  informacoes.resize(5000);
  nota.InfAdic.infCpl = informacoes;
  const std::filesystem::path pdf = cenario.pdf(nota);
  const int paginas = danfe_teste::LerInfoPdf(pdf).paginas;
  ASSERT_GT(paginas, 10);

  std::string todo;
  for (int i = 1; i <= paginas; ++i) {
    SCOPED_TRACE("folha " + std::to_string(i));
    const std::string texto = danfe_teste::TextoPdf(pdf, i);
    EXPECT_THAT(texto, HasSubstr("FOLHA " + std::to_string(i) + "/" + std::to_string(paginas)));
    EXPECT_THAT(texto, HasSubstr(FormatarChaveAcesso(Chave(nota))));
    todo += texto;
  }
  const std::regex codigo("P1[0-9]{5}");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(todo.begin(), todo.end(), codigo), std::sregex_iterator()),
      990);
  // Every word of the complementary text, in order.
  std::size_t desde = 0;
  std::istringstream palavras(informacoes);
  for (std::string palavra; palavras >> palavra;) {
    const std::size_t achada = todo.find(palavra, desde);
    ASSERT_NE(achada, std::string::npos) << palavra;
    desde = achada + palavra.size();
  }
  const auto codigos = danfe_teste::CodigosPorPagina(pdf, 200);
  ASSERT_EQ(static_cast<int>(codigos.size()), paginas);
  for (int i = 0; i < paginas; ++i) {
    SCOPED_TRACE("folha " + std::to_string(i + 1));
    EXPECT_THAT(codigos[static_cast<size_t>(i)], ::testing::Contains("CODE-128:" + Chave(nota)));
  }
}

TEST(DanfePdf, NotesPrintedTogetherMakeOnePdfInCollectionOrder) {
  Cenario cenario;
  std::vector<std::string> chaves;
  for (int numero : {7, 8, 9}) {
    TNFe nota = NotaAutorizada(2);
    Renumerar(nota, numero, teNormal);
    chaves.push_back(Chave(cenario.adicionar(nota)));
  }
  cenario.danfe.ImprimirDANFEPDF();
  const std::filesystem::path pdf = cenario.danfe.ArquivoPDF();
  EXPECT_EQ(pdf, std::filesystem::path(cenario.danfe.PathPDF()) / (chaves.back() + "-nfe.pdf"));
  ASSERT_EQ(danfe_teste::LerInfoPdf(pdf).paginas, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(chaves[static_cast<size_t>(i)]);
    const std::string texto = danfe_teste::TextoPdf(pdf, i + 1);
    EXPECT_THAT(texto, HasSubstr(FormatarChaveAcesso(chaves[static_cast<size_t>(i)])));
    EXPECT_THAT(texto, HasSubstr("FOLHA 1/1"));
  }
}

TEST(DanfePdf, StatusWatermarks) {
  const struct {
    const char* nome;
    std::function<void(TNFe&, TFiscalNFeDANFEFR&)> preparar;
    const char* marca;
    const char* protocolo;
  } casos[] = {
      {"homologação", [](TNFe& n, TFiscalNFeDANFEFR&) { n.Ide.tpAmb = taHomologacao; },
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
      {"cancelada", [](TNFe& n, TFiscalNFeDANFEFR&) { n.procNFe.cStat = 101; }, "NFe Cancelada",
       "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
      {"impressa como cancelada", [](TNFe&, TFiscalNFeDANFEFR& d) { d.Cancelada = true; },
       "NFe Cancelada", "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
      {"denegada", [](TNFe& n, TFiscalNFeDANFEFR&) { n.procNFe.cStat = 110; },
       "NFe denegada pelo Fisco", "PROTOCOLO DE DENEGAÇÃO DE USO"},
      {"sem autorização", [](TNFe& n, TFiscalNFeDANFEFR&) { n.procNFe = TProcNFe(); },
       "NFe sem Autorização de Uso da SEFAZ", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
      {"marca do usuário", [](TNFe&, TFiscalNFeDANFEFR& d) { d.MarcaDaguaMSG = "SEGUNDA VIA"; },
       "SEGUNDA VIA", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    TNFe nota = NotaAutorizada(2);
    c.preparar(nota, cenario.danfe);
    const std::string texto = danfe_teste::TextoPdf(cenario.pdf(nota));
    EXPECT_THAT(texto, HasSubstr(c.marca));
    EXPECT_THAT(texto, HasSubstr(c.protocolo));
  }
}

TEST(DanfePdf, EventAndVoidingReportsAsPdf) {
  Cenario cenario;
  cenario.adicionar(NotaAutorizada(1));
  TEventoNFe& eventos = cenario.componente.EventoNFe();
  ASSERT_TRUE(eventos.LerXML((testsupport::testDataDir() / "events/cancelamento.xml").string()));
  eventos.Evento.Items(0).RetInfEvento.cStat = 135;
  eventos.Evento.Items(0).RetInfEvento.xMotivo = "Evento registrado e vinculado a NF-e";
  eventos.Evento.Items(0).RetInfEvento.nProt = "135260000054321";
  cenario.danfe.ImprimirEVENTOPDF();
  const std::filesystem::path evento = cenario.danfe.ArquivoPDF();
  EXPECT_EQ(evento.filename(),
            "1101113526031122233300018155001000001234112345678501-procEventoNFe.pdf");
  ASSERT_TRUE(std::filesystem::is_regular_file(evento));
  EXPECT_EQ(danfe_teste::LerInfoPdf(evento).titulo, "Eventos Nota Fiscal Eletrônica");
  const std::string textoEvento = danfe_teste::TextoPdf(evento);
  for (const char* esperado :
       {"CANCELAMENTO", "Pedido cancelado pelo cliente antes da entrega", "135260000054321",
        "HOMOLOGAÇÃO - SEM VALOR FISCAL", "COMÉRCIO DE PEÇAS EXEMPLO LTDA", "JUSTIFICATIVA"}) {
    EXPECT_THAT(textoEvento, HasSubstr(esperado));
  }
  EXPECT_THAT(danfe_teste::CodigosPorPagina(evento)[0],
              ::testing::Contains("CODE-128:" + eventos.Evento.Items(0).InfEvento.chNFe));

  DadosInutilizacao inutilizacao = danfe_teste::InutilizacaoAceita();
  cenario.danfe.SetInutilizacao(&inutilizacao);
  cenario.danfe.ImprimirINUTILIZACAOPDF();
  const std::filesystem::path inut = cenario.danfe.ArquivoPDF();
  EXPECT_EQ(inut.filename(), "351122233300018155001000000010000000020-procInutNFe.pdf");
  EXPECT_EQ(danfe_teste::LerInfoPdf(inut).titulo, "Inutilização de Numeração");
  const std::string textoInut = danfe_teste::TextoPdf(inut);
  for (const char* esperado : {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "11.222.333/0001-81",
                               "NUMERAÇÃO PULADA POR FALHA NO SISTEMA DE FATURAMENTO",
                               "102 - Inutilização de número homologado", "135260000077777"}) {
    EXPECT_THAT(textoInut, HasSubstr(esperado));
  }
}

TEST(DanfePdf, TheComponentsLoadedVoidingIsPrintedWhenNoneIsSet) {
  Cenario cenario;
  EXPECT_THAT([&] { cenario.componente.ImprimirInutilizacaoPDF(); },
              ::testing::ThrowsMessage<EFiscalNFeDANFEFR>("INUTILIZAÇÃO não foi assinalada."));
  cenario.componente.SetDANFE(&cenario.danfe);
  ASSERT_TRUE(cenario.componente.InutNFe().LerXML(
      (testsupport::testDataDir() / "respostas" / "procInutNFe.xml").string()));

  cenario.componente.ImprimirInutilizacaoPDF();

  const std::filesystem::path inut = cenario.danfe.ArquivoPDF();
  EXPECT_EQ(inut.filename(), "35261122233300018155001000000010000000020-procInutNFe.pdf");
  const std::string texto = danfe_teste::TextoPdf(inut);
  for (const char* esperado :
       {"11.222.333/0001-81", "Numeracao pulada por falha do sistema & da rede",
        "102 - Inutilização de número homologado", "135260000000020"}) {
    EXPECT_THAT(texto, HasSubstr(esperado));
  }
}

TEST(DanfeTemplates, SettingNamesAFileOrHoldsTheLayoutItself) {
  const testsupport::TempDir pasta;
  const std::string retrato = testsupport::readFile(layout("DANFeRetrato_2019.fr3"));
  testsupport::writeFile(pasta / "MEU.FR3", retrato);
  testsupport::writeFile(pasta / "meu.fr3", retrato);
  const std::string faltando = (pasta / "faltando.fr3").string();
  const struct {
    const char* nome;
    std::string setting;
    std::string erro;  // empty: prepares
  } casos[] = {
      {"arquivo .FR3", (pasta / "MEU.FR3").string(), ""},
      {"arquivo .fr3", (pasta / "meu.fr3").string(), ""},
      {"texto do layout", retrato, ""},
      {"vazio", "  ", "Caminho do arquivo de impressão do DANFE não assinalado."},
      {"arquivo que não existe", faltando,
       "Caminho do arquivo de impressão do DANFE \"" + faltando + "\" inválido."},
      {"texto que não é layout", "[Outra]\nx=1", "Layout de impressão inválido:"},
      {"tipo desconhecido", "[Relatorio]\nTipo=BOLETO", "Layout de impressão inválido:"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    cenario.danfe.SetFastFile(c.setting);
    EXPECT_EQ(cenario.danfe.FastFile(), c.setting);
    const TNFe& nota = cenario.adicionar(NotaAutorizada(1));
    if (c.erro.empty()) {
      EXPECT_TRUE(cenario.danfe.Engine().PrepareReport(&nota));
      EXPECT_EQ(cenario.danfe.Engine().frxReport().Pages().size(), 1u);
    } else {
      EXPECT_THAT([&] { cenario.danfe.ImprimirDANFEPDF(&nota); },
                  ThrowsMessage<EFiscalNFeDANFEFR>(HasSubstr(c.erro)));
      EXPECT_EQ(cenario.danfe.ArquivoPDF(), "");
    }
  }
}

TEST(DanfeTemplates, MessagesOfTheThreeReports) {
  const struct {
    const char* nome;
    std::function<void(Cenario&)> preparar;
    std::function<void(TFiscalNFeDANFEFR&)> imprimir;
    const char* mensagem;
  } casos[] = {
      {"evento sem modelo", [](Cenario& c) { c.danfe.SetFastFileEvento(""); },
       [](TFiscalNFeDANFEFR& d) { d.ImprimirEVENTO(); },
       "Caminho do arquivo de impressão do EVENTO não assinalado."},
      {"evento com arquivo faltando",
       [](Cenario& c) { c.danfe.SetFastFileEvento("/nao/existe/Evento.FR3"); },
       [](TFiscalNFeDANFEFR& d) { d.ImprimirEVENTOPDF(); },
       "Caminho do arquivo de impressão do EVENTO \"/nao/existe/Evento.FR3\" inválido."},
      {"evento sem eventos", [](Cenario&) {}, [](TFiscalNFeDANFEFR& d) { d.ImprimirEVENTOPDF(); },
       "Evento não foi assinalado."},
      {"inutilização sem modelo", [](Cenario& c) { c.danfe.SetFastFileInutilizacao(""); },
       [](TFiscalNFeDANFEFR& d) { d.ImprimirINUTILIZACAO(); },
       "Caminho do arquivo de impressão de INUTILIZAÇÃO não assinalado."},
      {"inutilização com arquivo faltando",
       [](Cenario& c) { c.danfe.SetFastFileInutilizacao("/nao/existe/x.fr3"); },
       [](TFiscalNFeDANFEFR& d) { d.ImprimirINUTILIZACAOPDF(); },
       "Caminho do arquivo de impressão de INUTILIZAÇÃO \"/nao/existe/x.fr3\" inválido."},
      {"inutilização sem resultado", [](Cenario&) {},
       [](TFiscalNFeDANFEFR& d) { d.ImprimirINUTILIZACAOPDF(); },
       "INUTILIZAÇÃO não foi assinalada."},
      {"DANFE sem componente", [](Cenario& c) { c.danfe.SetFiscalNFe(nullptr); },
       [](TFiscalNFeDANFEFR& d) { d.ImprimirDANFE(); }, "Propriedade FiscalNFe não assinalada."},
      {"evento sem componente", [](Cenario& c) { c.danfe.SetFiscalNFe(nullptr); },
       [](TFiscalNFeDANFEFR& d) { d.ImprimirEVENTO(); }, "Propriedade FiscalNFe não assinalada."},
      {"DANFE sem notas", [](Cenario&) {}, [](TFiscalNFeDANFEFR& d) { d.ImprimirDANFEPDF(); },
       "Não foi possível gerar o DANFE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    c.preparar(cenario);
    EXPECT_THAT([&] { c.imprimir(cenario.danfe); },
                ThrowsMessage<EFiscalNFeDANFEFR>(::testing::StrEq(c.mensagem)));
    EXPECT_EQ(cenario.danfe.ArquivoPDF(), "");
    EXPECT_EQ(cenario.saida.visualizacoes, 0);
  }
  TFiscalNFeDANFEFR danfe;
  EXPECT_THAT([&] { danfe.ImprimirDANFEResumidoPDF(); },
              ThrowsMessage<EFiscalNFeException>(::testing::StrEq(
                  "ImprimirDANFEResumidoPDF não implementado em: TFiscalNFeDANFEFR")));
}

TEST(DanfePdf, FailedPreparationLeavesNoStalePdfName) {
  Cenario cenario;
  cenario.pdf(NotaAutorizada(1));
  ASSERT_NE(cenario.danfe.ArquivoPDF(), "");
  cenario.componente.NotasFiscais().Clear();
  EXPECT_THAT([&] { cenario.danfe.ImprimirDANFEPDF(); },
              ThrowsMessage<EFiscalNFeDANFEFR>(::testing::StrEq("Não foi possível gerar o DANFE")));
  EXPECT_EQ(cenario.danfe.ArquivoPDF(), "");
  EXPECT_EQ(cenario.danfe.PreparedReport(), nullptr);
}

TEST(DanfePrint, PrinterPreviewAndSetUp) {
  const struct {
    const char* nome;
    bool preview;
    bool setup;
    bool aceitar;
    int copias;
    TfrxPrintMode modo;
    int folha;
    int paginas;  // in the printed file; 0: nothing printed
    const char* tamanho;
  } casos[] = {
      {"uma cópia", false, false, true, 1, pmDefault, 0, 1, "595 x 842 pts (A4)"},
      {"duas cópias", false, false, true, 2, pmDefault, 0, 2, "595 x 842 pts (A4)"},
      {"configuração aceita", false, true, true, 1, pmSplit, 0, 1, "595 x 842 pts (A4)"},
      {"configuração cancelada", false, true, false, 1, pmDefault, 0, 0, ""},
      {"escala numa folha A5", false, false, true, 1, pmScale, 11, 1, "420 x 595 pts (A5)"},
      {"visualização", true, false, true, 1, pmDefault, 0, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    cenario.danfe.MostraPreview = c.preview;
    cenario.danfe.MostraSetup = c.setup;
    cenario.danfe.SetNumCopias(c.copias);
    cenario.danfe.SetPrintMode(c.modo);
    cenario.danfe.SetPrintOnSheet(c.folha);
    cenario.saida.aceitarConfiguracao = c.aceitar;
    cenario.danfe.ImprimirDANFE(&cenario.adicionar(NotaAutorizada(2)));
    EXPECT_EQ(cenario.saida.configuracoes, c.setup ? 1 : 0);
    EXPECT_EQ(cenario.saida.visualizacoes, c.preview ? 1 : 0);
    if (c.preview) {
      EXPECT_EQ(cenario.saida.paginasVistas, 1);
    }
    if (c.paginas == 0) {
      EXPECT_FALSE(std::filesystem::exists(cenario.saida.arquivo));
      continue;
    }
    const danfe_teste::InfoPdf info = danfe_teste::LerInfoPdf(cenario.saida.arquivo);
    EXPECT_EQ(info.paginas, c.paginas);
    EXPECT_EQ(info.tamanho, c.tamanho);
    EXPECT_THAT(danfe_teste::TextoPdf(cenario.saida.arquivo, c.paginas), HasSubstr("FOLHA 1/1"));
  }
}

TEST(DanfePrint, NoteMarginsOnlyForModel55) {
  const struct {
    const char* nome;
    int modelo;
    double esquerda;  // centimetres on the DANFE
    double esperada;  // millimetres on the page
  } casos[] = {
      {"modelo 55", 55, 2.0, 20},
      {"modelo 55 sem margem", 55, 0, 6},
      {"modelo 65", 65, 2.0, 6},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    cenario.danfe.MargemEsquerda = c.esquerda;
    TNFe nota = NotaAutorizada(1);
    nota.Ide.modelo = c.modelo;
    ASSERT_TRUE(cenario.danfe.Engine().PrepareReport(&cenario.adicionar(nota)));
    const PaginaRelatorio& pagina = cenario.danfe.Engine().frxReport().Pages().front();
    EXPECT_DOUBLE_EQ(pagina.margens.left(), c.esperada);
    EXPECT_DOUBLE_EQ(pagina.margens.top(), 8);
  }
}

TEST(DanfePrint, BeforePrintRulesByObjectName) {
  const std::vector<std::string> nomes = {"PageHeader1",
                                          "ImgLogo",
                                          "ReportTitle1",
                                          "ImgQrCode",
                                          "Memo25",
                                          "ValorTributos",
                                          "ChildContingenciaCabecalho",
                                          "ChildContingenciaIdentificacao"};
  const struct {
    const char* nome;
    int modelo;
    TpcnTipoImpressao tpImp;
    TpcnTipoEmissao tpEmis;
    bool logo;
    std::vector<bool> visiveis;  // in the order of `nomes`
  } casos[] = {
      {"55 retrato",
       55,
       tiRetrato,
       teNormal,
       false,
       {true, true, true, true, true, true, true, true}},
      {"55 simplificado sem logo",
       55,
       tiSimplificado,
       teNormal,
       false,
       {false, false, true, true, true, true, true, true}},
      {"55 simplificado com logo",
       55,
       tiSimplificado,
       teNormal,
       true,
       {true, true, true, true, true, true, true, true}},
      {"65 normal sem logo",
       65,
       tiNFCe,
       teNormal,
       false,
       {true, false, false, true, true, false, false, false}},
      {"65 contingência com logo",
       65,
       tiNFCe,
       teOffLine,
       true,
       {true, true, true, true, true, false, true, true}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    if (c.logo) cenario.danfe.Logo = "logo.png";
    TNFe nota = NotaAutorizada(1);
    nota.Ide.modelo = c.modelo;
    nota.Ide.tpImp = c.tpImp;
    nota.Ide.tpEmis = c.tpEmis;
    nota.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=1|2|3";
    TFiscalNFeFRClass& engine = cenario.danfe.Engine();
    engine.NFe = &cenario.adicionar(nota);
    engine.CarregaDadosNFe();
    PaginaRelatorio pagina;
    for (const std::string& nome : nomes) {
      ObjetoRelatorio objeto;
      objeto.nome = nome;
      pagina.objetos.push_back(std::move(objeto));
    }
    for (ObjetoRelatorio& objeto : pagina.objetos) {
      engine.frxReport().OnBeforePrint(objeto, pagina);
    }
    for (size_t i = 0; i < nomes.size(); ++i) {
      EXPECT_EQ(pagina.objetos[i].visivel, c.visiveis[i]) << nomes[i];
    }
    EXPECT_EQ(pagina.FindObject("ImgQrCode")->figura.isNull(), c.modelo != 65);
  }
}

TEST(DanfePrint, PintarQRCodePaintsOnePixelPerModule) {
  const std::string texto = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35260311222333000181|ção";
  QImage figura;
  PintarQRCode(texto, figura);
  ASSERT_FALSE(figura.isNull());
  EXPECT_EQ(figura.width(), figura.height());
  EXPECT_EQ((figura.width() - 2 - 21) % 4, 0) << "a QR version with a quiet zone of one module";
  for (int i = 0; i < figura.width(); ++i) {
    EXPECT_EQ(figura.pixel(i, 0), qRgb(255, 255, 255));
    EXPECT_EQ(figura.pixel(0, i), qRgb(255, 255, 255));
  }
  EXPECT_EQ(figura.pixel(1, 1), qRgb(0, 0, 0)) << "finder pattern corner";
  // zbar wants a wider quiet zone and bigger modules.
  QImage ampliada(figura.width() * 8 + 64, figura.height() * 8 + 64, QImage::Format_RGB32);
  ampliada.fill(Qt::white);
  QPainter pintor(&ampliada);
  pintor.drawImage(QRect(32, 32, figura.width() * 8, figura.height() * 8), figura);
  pintor.end();
  const testsupport::TempDir pasta;
  ASSERT_TRUE(ampliada.save(QString::fromStdString((pasta / "qr.png").string())));
  const auto lido = testsupport::runCommand({"zbarimg", "-q", (pasta / "qr.png").string()});
  EXPECT_EQ(lido.output, "QR-Code:" + texto + "\n");
}

TEST(DanfePdf, LogoFromAFileOrInlinePictureBytesOnly) {
  const testsupport::TempDir pasta;
  QImage imagem(40, 20, QImage::Format_RGB32);
  imagem.fill(Qt::darkBlue);
  const std::string arquivo = (pasta / "logo.png").string();
  ASSERT_TRUE(imagem.save(QString::fromStdString(arquivo)));
  const std::string bytes = testsupport::readFile(arquivo);
  const struct {
    const char* nome;
    std::string logo;
    bool desenhado;
  } casos[] = {
      {"arquivo", arquivo, true},
      {"bytes da figura", bytes, true},
      {"texto que não é figura", "logotipo da loja", false},
      {"arquivo que não existe", (pasta / "outro.png").string(), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    cenario.danfe.Logo = c.logo;
    ASSERT_TRUE(cenario.danfe.Engine().PrepareReport(&cenario.adicionar(NotaAutorizada(1))));
    ObjetoRelatorio* logo = cenario.danfe.Engine().frxReport().FindObject("ImgLogo");
    EXPECT_EQ(logo != nullptr, c.desenhado);
    if (logo != nullptr) {
      EXPECT_EQ(logo->figura.size(), imagem.size());
    }
  }
}

// A sale to the Zona Franca de Manaus shows what the note gave up and why: the ICMS desonerated
// (vICMSDeson) beside the discount in the tax block and the buyer's SUFRAMA registration beside
// its state registration (Convênio ICM 65/88, cl. 2, asks the document to show the abatement), in
// both layouts; a note without either shows neither field. Z1 of the files' Zona Franca month:
// 2.900,00 of goods, 348,00 given up (12 %), 2.552,00 to pay.
TEST(DanfePdf, TheZonaFrancasAbatementAndSuframaRegistrationAreShown) {
  const struct {
    const char* nome;
    const char* modelo;
    bool zonaFranca;
  } casos[] = {
      {"retrato, Zona Franca", "DANFeRetrato_2019.fr3", true},
      {"paisagem, Zona Franca", "DANFePaisagem.fr3", true},
      {"retrato, sem desoneração", "DANFeRetrato_2019.fr3", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Cenario cenario;
    cenario.danfe.SetFastFile(layout(c.modelo));
    TNFe nota = NotaAutorizada(1);
    TICMSTot& total = nota.Total.ICMSTot;
    total.vBC = total.vICMS = Money();
    total.vProd = Money::fromDouble(2900);
    total.vNF = Money::fromDouble(c.zonaFranca ? 2552 : 2900);
    if (c.zonaFranca) {
      total.vICMSDeson = Money::fromDouble(348);
      nota.Dest.ISUF = "200123459";
    }
    const std::filesystem::path pdf = cenario.pdf(nota);
    const std::string texto = danfe_teste::TextoPdf(pdf);
    if (!c.zonaFranca) {
      EXPECT_THAT(texto, Not(HasSubstr("DESONERADO")));
      EXPECT_THAT(texto, Not(HasSubstr("SUFRAMA")));
      continue;
    }
    EXPECT_THAT(texto, HasSubstr("V. ICMS DESONERADO"));
    EXPECT_THAT(texto, HasSubstr("INSCRIÇÃO SUFRAMA"));
    // Each value in its own field's row: the ICMS given up on the row of the note's total, the
    // registration on the row of the buyer's state registration, each under its own label.
    const auto palavras = danfe_teste::PalavrasPdf(pdf);
    const auto naLinhaDe = [&palavras](const std::string& palavra,
                                       const danfe_teste::Palavra& outra) {
      return std::any_of(palavras.begin(), palavras.end(), [&](const danfe_teste::Palavra& p) {
        return p.texto == palavra && std::abs(p.yMin - outra.yMin) < 0.5;
      });
    };
    const danfe_teste::Palavra desonerado = AcharPalavra(palavras, "348,00");
    const danfe_teste::Palavra rotuloDeson = AcharPalavra(palavras, "DESONERADO");
    EXPECT_TRUE(naLinhaDe("2.552,00", desonerado));
    EXPECT_GT(desonerado.yMin, rotuloDeson.yMax);
    EXPECT_LT(desonerado.yMin - rotuloDeson.yMax, 15);
    // Right-aligned in its own box: after its label's start, before the next field's label.
    EXPECT_GT(desonerado.xMax, rotuloDeson.xMin);
    EXPECT_LT(desonerado.xMax, AcharPalavra(palavras, "OUTRAS").xMin);
    const danfe_teste::Palavra suframa = AcharPalavra(palavras, "200123459");
    const danfe_teste::Palavra rotuloSuframa = AcharPalavra(palavras, "SUFRAMA");
    EXPECT_TRUE(naLinhaDe("ESTADUAL", rotuloSuframa));
    EXPECT_GT(suframa.yMin, rotuloSuframa.yMax);
    EXPECT_LT(suframa.yMin - rotuloSuframa.yMax, 15);
    EXPECT_GT(suframa.yMin, rotuloSuframa.yMax);
    EXPECT_LT(suframa.yMin - rotuloSuframa.yMax, 15);
  }
}

}  // namespace
}  // namespace fiscal
