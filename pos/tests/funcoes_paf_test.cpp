/*
 * Checks how TFuncoesPAF turns ArqVerifica.ini into fields with LeArquivoINI(), falls back on the
 * database when the file is absent, and writes the fields back with GravaArqINI(). Many of the
 * tests put a file in a fresh folder, create the object on that folder, read, and compare the
 * fields through Campos() or the text written. One table of keys serves both the reading and the
 * writing test, holding the two directions to the same list. The others pass the settings to a
 * scripted scale, or ask a test database for nozzles, company and cash balance.
 */
#include "pos/funcoes_paf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/devices/fiscal_bal.h"
#include "app/routines/library_queries.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "testsupport/test_paths.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Literals here hold accented names such as "Cartão"; decoding them as UTF-8 makes them equal to
// the text the object reads from the file.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Gives the form in which the file holds the serial, the grand total and the station's entries.
// Tests build their input with it and expect the plain text back in the fields.
std::string embaralhado(const std::string& texto) {
  return app::EmbaralhaTexto(texto);
}

// The object's fields by name, as Campos() writes them.
std::map<std::string, std::string> campos(const pos::TFuncoesPAF& paf) {
  // A map lets the tests pick a field by name, and at() throws on a name that Campos() does not
  // give, so a misspelt field cannot pass unnoticed.
  std::map<std::string, std::string> mapa;
  for (const auto& [nome, valor] : paf.Campos())
    mapa[nome.toStdString()] = valor.toStdString();
  return mapa;
}

TEST(TFuncoesPAF, LeArquivoINIGivesTheMoneyMaskOfTheDecimals) {
  const struct {
    const char* name;
    const char* ini;  // nullptr: no file
    int decimais;
    // One zero after the point for each decimal, whatever the count: 7 gives 0.0000000.
    const char* formato;
    // The mask is known for 2 to 5 decimals in these cases. Its last group also grows with the
    // count: ##0.00 for 2, ###0.000 for 3, ####0.0000 for 4. An unlisted count such as 7 sets
    // none, and a new object's mask is empty.
    const char* mascara;
  } cases[] = {
      {"no file", nullptr, 2, "0.00", "###,###,###,##0.00"},
      {"no key", "[GERAL]\r\nOUTRA=1\r\n", 2, "0.00", "###,###,###,##0.00"},
      {"two", "[GERAL]\r\nDECIMAIS=2\r\n", 2, "0.00", "###,###,###,##0.00"},
      {"three", "[geral]\r\ndecimais=3\r\n", 3, "0.000", "###,###,###,###0.000"},
      {"four", "[GERAL]\r\nDECIMAIS=4\r\n", 4, "0.0000", "###,###,###,####0.0000"},
      {"five", "[GERAL]\r\nDECIMAIS=5\r\n", 5, "0.00000", "###,###,###,#####0.00000"},
      {"seven leaves the mask empty", "[GERAL]\r\nDECIMAIS=7\r\n", 7, "0.0000000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    // With nullptr the folder stays empty. The object has no database either, and the expected
    // result is still two decimals.
    if (c.ini != nullptr) testsupport::writeFile(folder / "ArqVerifica.ini", c.ini);
    auto paf = pos::TFuncoesPAF::CrieInstancia(folder.path());
    EXPECT_EQ(paf->gMascaraDec, QString());
    paf->LeArquivoINI();
    EXPECT_EQ(paf->gDecimais, c.decimais);
    EXPECT_EQ(paf->gFormatoDec.toStdString(), c.formato);
    EXPECT_EQ(paf->gMascaraDec.toStdString(), c.mascara);
    // Takes the pointer by reference and leaves it null, as the next check shows.
    pos::TFuncoesPAF::DestruaInstancia(paf);
    EXPECT_EQ(paf, nullptr);
  }
}

TEST(TFuncoesPAF, AnUnlistedCountKeepsTheMaskOfTheLastReading) {
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=3\r\n");
  auto paf = pos::TFuncoesPAF::CrieInstancia(folder.path());
  paf->LeArquivoINI();
  // The same object reads a second time. Six decimals have no mask of their own, so the one for
  // three stays, while gDecimais does become 6: after such a reading the two no longer agree.
  testsupport::writeFile(folder / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=6\r\n");
  paf->LeArquivoINI();
  EXPECT_EQ(paf->gDecimais, 6);
  EXPECT_EQ(paf->gMascaraDec.toStdString(), "###,###,###,###0.000");
}

TEST(TFuncoesPAF, ServesTheMainDataModuleThroughItsSettingsInterface) {
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "ArqVerifica.ini",
                         "[GERAL]\r\nDECIMAIS=4\r\nUF_ALTERNADA=PR\r\n");
  auto paf = pos::TFuncoesPAF::CrieInstancia(folder.path());
  // From here the object is used through the interface alone, and the results are compared with
  // its own fields, to show that both sides reach the same data.
  app::PafSettings& settings = *paf;
  // Does the work of LeArquivoINI() for callers that know just the interface.
  settings.reread();
  EXPECT_EQ(settings.decimals(), 4);
  EXPECT_EQ(settings.moneyMask(), QStringLiteral("###,###,###,####0.0000"));
  EXPECT_EQ(settings.ufAlternada(), QStringLiteral("PR"));
  settings.setOperatorName(QStringLiteral("MARIA"));
  settings.setFileListDigest(QStringLiteral("ABC"));
  settings.setPrinterName(QStringLiteral("LASER"));
  // The eight values are told apart by position alone, from the letter to the time; exchanging two
  // of them would put a text in the wrong field without any error.
  settings.setDadosImpressora({q("A"), q("MARCA"), q("MODELO"), q("ECF-IF"), q("SERIE1"),
                               q("01.00"), q("20240315"), q("101500")});
  // The opposite direction: set as fields, read back through cashRegister() and tefKind().
  paf->gCaixa = QStringLiteral("001");
  paf->sTipoTef = 2;
  EXPECT_EQ(paf->gNomeOperador, QStringLiteral("MARIA"));
  EXPECT_EQ(paf->gMD5, QStringLiteral("ABC"));
  EXPECT_EQ(paf->gImpressora, QStringLiteral("LASER"));
  EXPECT_EQ(settings.cashRegister(), QStringLiteral("001"));
  EXPECT_EQ(settings.tefKind(), 2);
  // Joining the fields in the order of the list checks all eight at once; a value in the wrong
  // place changes the joined text.
  EXPECT_EQ(paf->pLetraMFAds + paf->pMarcaECF + paf->pModeloECF + paf->pTipoECF + paf->pSerial +
                paf->pVersao + paf->pDataSP + paf->pHoraSP,
            q("AMARCAMODELOECF-IFSERIE101.0020240315101500"));
}

// Every key of "ArqVerifica.ini": its text in a file that has it, and the field it gives with and
// without it.
struct Chave {
  const char* secao;
  const char* nome;
  // The text as it stands in the file, scrambled for Serial and GTECF, hence a std::string built
  // at run time.
  std::string noArquivo;
  // The name under which Campos() gives the field. It often differs from the key: DATABITIS fills
  // gDataBits and INDICE_PERCACOM fills gIndicePerdaCom.
  const char* campo;
  const char* presente;
  // What the field holds when the file exists but lacks the key. Without any file the values can
  // differ: gPosto is 0 here and 1 when the settings come from the database.
  const char* ausente;
};

// Rows of one section stand together, because arquivoCom() opens a header at each change of
// section. The order matters at the end too: the writing test appends a line to this text and
// counts on it falling in [GERAL], right after TXT_AUTOMATICO. A new key needs a value in the file
// other than its default, or the test could not tell reading from ignoring it.
std::vector<Chave> tabelaDeChaves() {
  return {
      {"PAFECF", "Serial", embaralhado("BE0123456789"), "gSerial", "BE0123456789", ""},
      // The grand total's blanks go after unscrambling.
      {"PAFECF", "GTECF", embaralhado(" 1000,50 "), "gGT", "1000,50", ""},
      {"PAFECF", "Modelo", "13", "gModeloECF", "13", "0"},
      {"PAFECF", "Porta", "COM3", "gPortaECF", "COM3", ""},
      {"PAFECF", "BaudRate", "115200", "gBaudRateECF", "115200", "9600"},
      {"PAFECF", "DataBitsECF", "7", "gDataBitsECF", "7", "8"},
      {"PAFECF", "ParityECF", "2", "gParityECF", "2", "0"},
      {"PAFECF", "StopBitsECF", "1", "gStopBitsECF", "1", "0"},
      {"PAFECF", "HandShakingECF", "1", "gHandShakingECF", "1", "2"},
      {"PAFECF", "HardFlowECF", "0", "gHardFlowECF", "0", "1"},
      {"PAFECF", "SoftFlowECF", "1", "gSoftFlowECF", "1", "0"},
      {"PAFECF", "CAIXA", "007", "gCaixa", "007", ""},
      {"PAFECF", "PATHMENUFISCAL", "/menu/", "gPathArqMenu", "/menu/", ""},
      {"BALANCA", "MODELO", "2", "gModeloBal", "2", "0"},
      {"BALANCA", "HANDSHAKE", "1", "gHandShake", "1", "0"},
      {"BALANCA", "PARITY", "1", "gParity", "1", "0"},
      {"BALANCA", "STOPBITS", "2", "gStopBits", "2", "0"},
      {"BALANCA", "DATABITIS", "7", "gDataBits", "7", "0"},
      {"BALANCA", "BAUDRATE", "4800", "gBaudRate", "4800", "0"},
      {"BALANCA", "PORTASERIAL", "/dev/ttyS1", "gPortaBal", "/dev/ttyS1", ""},
      {"BALANCA", "DIGITOVERIFICADOR", "S", "gDigito", "S", ""},
      {"BALANCA", "ATIVA", "1", "gBalAtiva", "1", "0"},
      {"BALANCA", "NUMDIGITOSCODIGO", "6", "gNumDigito", "6", "5"},
      {"FORMAPAGTO", "DINHEIRO", "Dinheiro", "gDINHEIRO", "Dinheiro", ""},
      {"FORMAPAGTO", "CARTAO", "Cartão", "gCARTAO", "Cartão", ""},
      {"FORMAPAGTO", "CHEQUE", "Cheque", "gCHEQUE", "Cheque", ""},
      {"FORMAPAGTO", "NP", "Promissória", "gNP", "Promissória", ""},
      {"FORMAPAGTO", "CARNE", "Carnê", "gCARNE", "Carnê", ""},
      {"FORMAPAGTO", "BOLETO", "Boleto", "gBOLETO", "Boleto", ""},
      {"FORMAPAGTO", "OUTROS", "Outros", "gOUTROS", "Outros", ""},
      {"FORMAPAGTO", "CONVENIO", "Convênio", "gCONVENIO", "Convênio", ""},
      {"TEF", "TEF", "1", "gTEF", "1", "0"},
      {"TEF", "PathTEFDial", "/tef/", "gPathTEF", "/tef/", "C:/Tef_Dial/"},
      {"TEF", "NumCartoes", "3", "gCartoes", "3", "0"},
      {"TEF", "CER", "12", "sContaCER", "12", "0"},
      {"TEF", "VIAS", "0", "sTEFViaUnica", "0", "1"},
      {"TEF", "TIPOTEF", "2", "sTipoTef", "2", "0"},
      {"TEF", "VERESTADOECF", "0", "gVerEstadoECF", "0", "1"},
      {"TEF", "TEMPO_RESPOSTA", "30", "gTempoRespostaTEF", "30", "180"},
      {"RSA", "CHAVEPUB", "PUB123", "gChavePub", "PUB123", ""},
      {"RSA", "CHAVEPRIV", "PRIV456", "gChavePriv", "PRIV456", ""},
      {"GERAL", "DAVPV", "1", "gDAVPV", "1", "0"},
      {"GERAL", "POSTO", "1", "gPosto", "1", "0"},
      {"GERAL", "RESTAURANTE", "1", "gRestaurante", "1", "0"},
      {"GERAL", "DECIMAIS", "3", "gDecimais", "3", "2"},
      {"GERAL", "CNIEE", "061203", "gCodNacional", "061203", "0"},
      {"GERAL", "VALOR_SANGRIA", "150,5", "gValorSangria", "150,5", "0"},
      {"GERAL", "INDICE_GERENCIAL", "1", "gIndiceGerencial", "1", "0"},
      {"GERAL", "INDICE_IDENTIFICACAO", "2", "gIndiceIdentifica", "2", "0"},
      {"GERAL", "INDICE_PARAMETRO", "3", "gIndiceParametro", "3", "0"},
      {"GERAL", "INDICE_ABASTEC", "4", "gIndiceAbastec", "4", "0"},
      {"GERAL", "INDICE_ENCERRANTE", "5", "gIndiceEncerrante", "5", "0"},
      {"GERAL", "INDICE_NFCE", "6", "gIndiceNFCe", "6", "0"},
      {"GERAL", "INDICE_MESA_ABR", "7", "gIndiceMesaAbr", "7", "0"},
      {"GERAL", "INDICE_CONF_MESA", "8", "gIndiceConfMesa", "8", "0"},
      {"GERAL", "INDICE_TRANSF_MESA", "9", "gIndiceTransfMesa", "9", "0"},
      {"GERAL", "INDICE_AFERICAO", "10", "gIndiceAfericao", "10", "0"},
      {"GERAL", "INDICE_ESTFISICO", "11", "gIndiceEstFisico", "11", "0"},
      {"GERAL", "INDICE_PERCACOM", "12", "gIndicePerdaCom", "12", "0"},
      {"GERAL", "INDICE_RETCOM", "13", "gIndiceRetCom", "13", "0"},
      {"GERAL", "INDICE_SEMCOM", "14", "gIndiceSemCom", "14", "0"},
      {"GERAL", "INDICE_PERDAEST", "15", "gIndicePerdaEst", "15", "0"},
      {"GERAL", "INDICE_DESCONTINUA", "16", "gIndiceDescontinua", "16", "0"},
      {"GERAL", "GER_FECHAR_CAIXA", "1", "gGerFechaCaixa", "1", "0"},
      {"GERAL", "LX_FECHAR_CAIXA", "1", "gLXFechaCaixa", "1", "0"},
      {"GERAL", "ABAST_CUPOM", "1", "gAbastCupom", "1", "2"},
      {"GERAL", "VIDALINK_ENVIO", "/vl/envio", "gVLEnvio", "/vl/envio", ""},
      {"GERAL", "VIDALINK_RESPOSTA", "/vl/resposta", "gVLResposta", "/vl/resposta", ""},
      {"GERAL", "UF_ALTERNADA", "PR", "gUFAlternada", "PR", ""},
      {"GERAL", "ARQ_TXT_DAV", "1", "gArqTXTDav", "1", "0"},
      {"GERAL", "TXT_AUTOMATICO", "1", "gTXTAutomatico", "1", "0"},
  };
}

std::string arquivoCom(const std::vector<Chave>& chaves) {
  std::string texto;
  std::string secao;
  for (const Chave& c : chaves) {
    // The assignment inside the expression remembers the section while writing its header, so the
    // 13 rows of PAFECF share a single one.
    if (secao != c.secao) texto += std::string("[") + (secao = c.secao) + "]\r\n";
    texto += std::string(c.nome) + "=" + c.noArquivo + "\r\n";
  }
  return texto;
}

TEST(TFuncoesPAF, EveryKeyGivesItsFieldOrItsDefault) {
  const std::vector<Chave> chaves = tabelaDeChaves();
  testsupport::TempDir comChaves;
  testsupport::writeFile(comChaves / "ArqVerifica.ini", arquivoCom(chaves));
  auto presente = pos::TFuncoesPAF::CrieInstancia(comChaves.path());
  presente->LeArquivoINI();
  testsupport::TempDir semChaves;
  // A file with an unrelated key, not an empty folder: without the file the object would not look
  // for defaults key by key.
  testsupport::writeFile(semChaves / "ArqVerifica.ini", "[GERAL]\r\nOUTRA=1\r\n");
  auto ausente = pos::TFuncoesPAF::CrieInstancia(semChaves.path());
  ausente->LeArquivoINI();
  const auto lidos = campos(*presente);
  const auto padroes = campos(*ausente);
  // Both objects are checked against the same row, so a failure names the key and tells whether
  // its reading or its default is wrong.
  for (const Chave& c : chaves) {
    SCOPED_TRACE(std::string(c.secao) + "/" + c.nome);
    EXPECT_EQ(lidos.at(c.campo), c.presente);
    EXPECT_EQ(padroes.at(c.campo), c.ausente);
  }
}

// A text that does not convert whole gives the default of its key, not zero and not the leading
// digits: 12a reads as 9600, not 12. For a boolean, any integer other than 0 counts as true in the
// case shown, TEF=2. A decimal comma is accepted elsewhere (150,5), but 1.500,00 with its
// thousands point is not.
TEST(TFuncoesPAF, ANumberKeyThatIsNoNumberReadsAsItsDefault) {
  const struct {
    const char* nome;
    const char* ini;
    const char* campo;
    const char* valor;
  } casos[] = {
      {"integer with a letter", "[PAFECF]\r\nBaudRate=12a\r\n", "gBaudRateECF", "9600"},
      {"integer empty", "[BALANCA]\r\nNUMDIGITOSCODIGO=\r\n", "gNumDigito", "5"},
      {"boolean not a number", "[PAFECF]\r\nHardFlowECF=sim\r\n", "gHardFlowECF", "1"},
      {"boolean other integer", "[TEF]\r\nTEF=2\r\n", "gTEF", "1"},
      {"floating with thousands", "[GERAL]\r\nVALOR_SANGRIA=1.500,00\r\n", "gValorSangria", "0"},
      {"key names in another case", "[balanca]\r\ndatabitis=6\r\n", "gDataBits", "6"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    testsupport::writeFile(pasta / "ArqVerifica.ini", c.ini);
    auto paf = pos::TFuncoesPAF::CrieInstancia(pasta.path());
    paf->LeArquivoINI();
    EXPECT_EQ(campos(*paf).at(c.campo), c.valor);
  }
}

// The text of the section `nome` in `texto`, its header line included, up to the next section.
std::string secao(const std::string& texto, const std::string& nome) {
  const std::size_t inicio = texto.find("[" + nome + "]");
  if (inicio == std::string::npos) return {};
  // Looks for a bracket at the start of a line, so one inside a value does not end the section. A
  // header behind a stray control byte is not seen here, and the excerpt then runs on past it.
  const std::size_t fim = texto.find("\n[", inicio);
  // The + 1 keeps the line break before the next header, so that the excerpt can be compared byte
  // for byte.
  return texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim + 1 - inicio);
}

TEST(TFuncoesPAF, GravaArqINIWritesEveryFieldBackAndKeepsTheOtherSections) {
  const std::vector<Chave> chaves = tabelaDeChaves();
  // Blanks around one "=", a comment and an empty line: details that would be lost if the section
  // were parsed and written anew.
  const std::string posto = "[POSTO]\r\nTANQUE_1 = " + embaralhado("00001") +
                            "\r\n; a note of the station\r\nBOMBA_1=" + embaralhado("00002") +
                            "\r\n\r\n";
  // Ends its lines with LF alone, while the rest of the file uses CRLF, and has two blanks inside
  // the value; both have to survive.
  const std::string desconhecida = "[OUTRA]\nchave=valor com  espaços\n\n";
  testsupport::TempDir pasta;
  // [POSTO] stands first here, and EXTRA falls in [GERAL], the last section of the table, as a key
  // the writer does not know.
  testsupport::writeFile(pasta / "ArqVerifica.ini", "; settings of the terminal\r\n" + posto +
                                                        arquivoCom(chaves) + "EXTRA=mantida\r\n" +
                                                        desconhecida);
  auto paf = pos::TFuncoesPAF::CrieInstancia(pasta.path());
  paf->LeArquivoINI();
  // The first two arguments are the serial and grand total to write, in place of those read. The
  // third must leave no trace in the file.
  paf->GravaArqINI(q("SERIE NOVA"), q("2000,25"), q("IGNORADO"), 99);

  const std::string escrito = testsupport::readFile(pasta / "ArqVerifica.ini");
  // rfind() with position 0 asks whether the text starts this way: the comment at the head stays,
  // and [PAFECF] now follows it, ahead of [POSTO].
  EXPECT_EQ(escrito.rfind("; settings of the terminal\r\n[PAFECF]\r\nSerial=", 0), 0u);
  std::vector<std::size_t> posicoes;
  // The written sections come in the writer's own order, with [FORMAPAGTO] before [BALANCA] unlike
  // the input, followed by the untouched ones. A missing section gives npos, the largest position,
  // which breaks the sorting unless it is the last; the check on [OUTRA] covers that one.
  for (const char* s :
       {"[PAFECF]", "[FORMAPAGTO]", "[BALANCA]", "[TEF]", "[RSA]", "[GERAL]", "[POSTO]", "[OUTRA]"})
    posicoes.push_back(escrito.find(s));
  EXPECT_TRUE(std::is_sorted(posicoes.begin(), posicoes.end())) << escrito;
  EXPECT_EQ(secao(escrito, "POSTO"), posto);
  EXPECT_EQ(escrito.substr(escrito.find("[OUTRA]")), desconhecida);
  EXPECT_THAT(secao(escrito, "GERAL"), HasSubstr("TXT_AUTOMATICO=1\r\nEXTRA=mantida\r\n"));
  EXPECT_THAT(escrito, ::testing::Not(HasSubstr("IGNORADO")));
  EXPECT_THAT(escrito, HasSubstr("VALOR_SANGRIA=150,5\r\n"));
  EXPECT_THAT(escrito, HasSubstr("DATABITIS=7\r\n"));

  // A second object reads the file, so the comparison rests on what was written and not on what
  // the first still holds in memory.
  auto relido = pos::TFuncoesPAF::CrieInstancia(pasta.path());
  relido->LeArquivoINI();
  auto esperado = campos(*paf);
  // These two came as arguments, so the fields read earlier are not what the file should give.
  esperado["gSerial"] = "SERIE NOVA";
  esperado["gGT"] = "2000,25";
  const auto lidos = campos(*relido);
  for (const Chave& c : chaves) {
    SCOPED_TRACE(c.campo);
    EXPECT_EQ(lidos.at(c.campo), esperado.at(c.campo));
  }
}

// Stray control bytes before each section header, as an editor or a broken copy leaves them:
// the reader takes every such line for its section, so the writer does too. The sections it does
// not write (the station's nozzles among them) and a line it cannot place stay byte for byte, and
// a byte-order mark stays at the head of the file.
TEST(TFuncoesPAF, GravaArqINIKeepsEverySectionTheReaderSees) {
  const std::string posto = "\x1A[POSTO]\r\nTANQUE_1=X1\r\nBOMBA_1=X2\r\nBICO_1=X3\r\n";
  const std::string outra = "\t\x1A[OUTRA]\r\nchave=valor\r\n";
  // One line here is neither a header nor a key: "nota solta" behind a control byte, which has to
  // stay within [PAFECF].
  const std::string corpo = "\x1A[PAFECF]\r\nCAIXA=001\r\n\x1Anota solta\r\n" + posto +
                            "\x01[GERAL]\r\nDECIMAIS=3\r\nEXTRA=mantida\r\n" + outra;
  // The byte-order mark is tried as well because the first header then has two things before it:
  // the mark, to be kept, and the control byte, which is gone from the rewritten header.
  for (const std::string marca : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(marca.empty() ? "without a byte-order mark" : "with a byte-order mark");
    const std::string original = marca + corpo;
    testsupport::TempDir pasta;
    testsupport::writeFile(pasta / "ArqVerifica.ini", original);
    auto paf = pos::TFuncoesPAF::CrieInstancia(pasta.path());
    paf->LeArquivoINI();
    paf->GravaArqINI(q("SERIE"), q("1,00"), {}, 0);

    const std::string escrito = testsupport::readFile(pasta / "ArqVerifica.ini");
    EXPECT_EQ(escrito.rfind(marca + "[PAFECF]\r\n", 0), 0u) << escrito;
    EXPECT_THAT(escrito, HasSubstr(posto));
    EXPECT_THAT(escrito, HasSubstr(outra));
    EXPECT_THAT(secao(escrito, "PAFECF"), HasSubstr("\x1Anota solta\r\n"));
    // Both texts go through the same reader, and each key of the original has to give the same
    // value afterwards. Keys that the writer adds are not compared in this loop.
    const fiscal::IniStore antes = fiscal::IniStore::fromText(original);
    const fiscal::IniStore depois = fiscal::IniStore::fromText(escrito);
    for (const std::string& nome : antes.sections()) {
      for (const std::string& chave : antes.keys(nome)) {
        SCOPED_TRACE(::testing::Message() << nome << "/" << chave);
        EXPECT_EQ(depois.value(nome, chave), antes.value(nome, chave));
      }
    }
    // The original has no Serial, so the loop above cannot cover it; the value is stored
    // scrambled.
    EXPECT_EQ(depois.readString("PAFECF", "Serial", ""), embaralhado("SERIE"));
  }
}

TEST(TFuncoesPAF, GravaArqINIRefusesAValueALineCannotHold) {
  const struct {
    const char* nome;
    // Passed as an argument and scrambled before writing, so a harmless character can turn into
    // one that a line cannot hold: '?' becomes a blank, which would be lost at either end of the
    // value, and '`' becomes DEL.
    std::string serial;
    // Written as it is, without scrambling, so here the bad characters stand in the value itself.
    std::string caixa;
    const char* chave;
  } casos[] = {
      {"scrambled form ending in a blank", "ABC?", "001", "PAFECF/Serial"},
      {"scrambled form starting with a blank", "?ABC", "001", "PAFECF/Serial"},
      {"scrambled into a line break", std::string("AB") + char(0x15), "001", "PAFECF/Serial"},
      {"scrambled into DEL", "AB`", "001", "PAFECF/Serial"},
      {"a plain value with a line break", "ABC", "00\n1", "PAFECF/CAIXA"},
      // Read as text, such bytes leave only U+FFFD: writing it would lose what they were.
      {"a serial with a byte that is not UTF-8", "SERIE\xE3", "001", "PAFECF/Serial"},
      {"a plain value with an encoded surrogate", "ABC",
       "00\xED\xA0\x80"
       "1",
       "PAFECF/CAIXA"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    const std::string antes = "[PAFECF]\r\nCAIXA=001\r\n";
    testsupport::writeFile(pasta / "ArqVerifica.ini", antes);
    auto paf = pos::TFuncoesPAF::CrieInstancia(pasta.path());
    paf->LeArquivoINI();
    // The register number is no argument of GravaArqINI(), so it is set as a field, after the
    // reading that would overwrite it.
    paf->gCaixa = QString::fromStdString(c.caixa);
    // The blank after the key makes the match end at the full name, and the section before it
    // tells the user which line to correct.
    EXPECT_THAT([&] { paf->GravaArqINI(QString::fromStdString(c.serial), q("1,00"), {}, 0); },
                ThrowsMessage<pos::EValorINI>(HasSubstr(std::string("chave ") + c.chave + " ")));
    // The refusal has to come before the file is touched, even when CAIXA, a later key than
    // Serial, is the bad one.
    EXPECT_EQ(testsupport::readFile(pasta / "ArqVerifica.ini"), antes);
  }
}

// A text value the writer does not change keeps its bytes, whatever their encoding (Latin-1 from
// another editor, a scrambled serial): read and written back, the file stays byte for byte. A
// value it changes is written as UTF-8.
TEST(TFuncoesPAF, GravaArqINIKeepsTheBytesOfAValueItDoesNotChange) {
  const std::string serial = "\xC9" + embaralhado("CF0001");  // a byte that is not UTF-8 first
  const std::string original = "[PAFECF]\r\nSerial=" + serial +
                               "\r\nGTECF=" + embaralhado("10,00") +
                               "\r\nPATHMENUFISCAL=/home/jo\xE3o/menu\r\n" +
                               "[FORMAPAGTO]\r\nCARTAO=Cart\xE3o\r\nCHEQUE=Cheque\r\n";
  const struct {
    const char* nome;
    // The change made between reading and writing, if any.
    std::function<void(pos::TFuncoesPAF&)> muda;
    // Given without line breaks. "débito" is split in two literals because the b after \xA9 would
    // be taken as one more hexadecimal digit of the escape.
    std::vector<std::string> escritos;  // lines of the file written
  } casos[] = {
      {"nothing changed",
       [](pos::TFuncoesPAF&) {},
       {"Serial=" + serial, "PATHMENUFISCAL=/home/jo\xE3o/menu", "CARTAO=Cart\xE3o"}},
      {"another payment name given",
       [](pos::TFuncoesPAF& paf) { paf.gCARTAO = q("Cartão de débito"); },
       {"Serial=" + serial, "PATHMENUFISCAL=/home/jo\xE3o/menu",
        "CARTAO=Cart\xC3\xA3o de d\xC3\xA9"
        "bito"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir pasta;
    testsupport::writeFile(pasta / "ArqVerifica.ini", original);
    auto paf = pos::TFuncoesPAF::CrieInstancia(pasta.path());
    paf->LeArquivoINI();
    c.muda(*paf);
    // Hands back the serial and total just read. The serial as text has already lost its odd first
    // byte, but as it equals what was read it counts as unchanged, and the bytes of the file are
    // kept. A new serial with such a byte is refused instead, as the preceding test shows.
    paf->GravaArqINI(paf->gSerial, paf->gGT, {}, 0);
    const std::string escrito = testsupport::readFile(pasta / "ArqVerifica.ini");
    // The line breaks on both sides demand the whole line, not a part of a longer one.
    for (const std::string& linha : c.escritos)
      EXPECT_THAT(escrito, HasSubstr("\r\n" + linha + "\r\n"));
    // These three bytes are U+FFFD in UTF-8, the sign that a byte was lost in decoding.
    EXPECT_THAT(escrito, ::testing::Not(HasSubstr("\xEF\xBF\xBD")));
  }
}

// The scale that the test scripts: it keeps what it was told and answers as set.
class BalancaRoteirizada final : public app::Scale {
 public:
  bool Ativo() const override { return ativo; }
  int Modelo() const override { return modelo; }
  void SetModelo(int valor) override { modelo = valor; }
  const std::string& Porta() const override { return porta; }
  void SetPorta(const std::string& valor) override { porta = valor; }
  const app::TFiscalBALDevice& Device() const override { return linha; }
  void SetDevice(const app::TFiscalBALDevice& valor) override { linha = valor; }
  // A failure leaves the state and the counter as they were, as with a port that could not be
  // opened.
  void Ativar() override {
    if (falhaAoAtivar) throw app::EFiscalBAL("porta ocupada");
    ativo = true;
    ++ativacoes;
  }
  void Desativar() override {
    ativo = false;
    ++desativacoes;
  }
  // Notes the limit it was given, so the test can check it without waiting, and keeps the weight
  // for UltimoPesoLido().
  double LePeso(int timeoutMs) override {
    tempoDeLeitura = timeoutMs;
    ultimo = peso;
    return ultimo;
  }
  double UltimoPesoLido() const override { return ultimo; }

  bool ativo = false;
  bool falhaAoAtivar = false;
  int modelo = 0;
  std::string porta;
  app::TFiscalBALDevice linha;
  int ativacoes = 0;
  int desativacoes = 0;
  int tempoDeLeitura = 0;
  double peso = 0;
  double ultimo = 0;
};

TEST(TFuncoesPAF, TheScaleTakesTheSettingsAndReadsWithinTwoSeconds) {
  testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "ArqVerifica.ini",
                         "[BALANCA]\r\nMODELO=3\r\nHANDSHAKE=1\r\nPARITY=2\r\nSTOPBITS=1\r\n"
                         "DATABITIS=7\r\nBAUDRATE=4800\r\nPORTASERIAL=/dev/ttyS1\r\n");
  auto paf = pos::TFuncoesPAF::CrieInstancia(pasta.path());
  paf->LeArquivoINI();
  // Without a connected scale the answer is false, not an exception.
  EXPECT_FALSE(paf->AtivarBalancaCaixa());  // no scale handed in

  BalancaRoteirizada balanca;
  // Starts out active, to show that AtivarBalancaCaixa() first turns it off. The real class
  // refuses a new port while active, as the test of TFiscalBAL below shows.
  balanca.ativo = true;
  // The scale is handed over by reference and the later calls work on this very object, so it has
  // to live for as long as they are made.
  paf->ConectarBalanca(balanca);
  ASSERT_TRUE(paf->AtivarBalancaCaixa());
  EXPECT_EQ(balanca.desativacoes, 1);  // deactivated before the settings change
  EXPECT_EQ(balanca.ativacoes, 1);
  EXPECT_EQ(balanca.modelo, 3);
  EXPECT_EQ(balanca.porta, "/dev/ttyS1");
  EXPECT_EQ(balanca.linha.HandShake, 1);
  EXPECT_EQ(balanca.linha.Parity, 2);
  EXPECT_EQ(balanca.linha.Stop, 1);
  EXPECT_EQ(balanca.linha.Data, 7);
  EXPECT_EQ(balanca.linha.Baud, 4800);
  balanca.peso = 1.235;
  EXPECT_DOUBLE_EQ(paf->CapturarPesoBalanca(), 1.235);
  // The limit is in milliseconds, so 2000 is the two seconds of the test's name.
  EXPECT_EQ(balanca.tempoDeLeitura, 2000);
  // Ends the use of the scale by deactivating it; another reading needs AtivarBalancaCaixa()
  // again.
  paf->FinalizaLeitura();
  EXPECT_FALSE(balanca.ativo);

  // The EFiscalBAL thrown by Ativar() is caught inside and becomes a plain false for the caller.
  balanca.falhaAoAtivar = true;
  EXPECT_FALSE(paf->AtivarBalancaCaixa());
}

// Shows the order of calls: choose a model, activate, read, deactivate. Without a model Ativar()
// throws, and so does LePeso() on a scale that is not active. Once active, the port can no longer
// be changed, and the weight read is 0.
TEST(TFiscalBAL, TheStandInNeedsAModelAndReadsAnEmptyPan) {
  app::TFiscalBAL balanca;
  EXPECT_EQ(balanca.Porta(), "COM1");
  EXPECT_THROW(balanca.Ativar(), app::EFiscalBAL);
  EXPECT_THROW(balanca.LePeso(2000), app::EFiscalBAL);
  balanca.SetModelo(1);
  balanca.Ativar();
  EXPECT_THROW(balanca.SetPorta("COM2"), app::EFiscalBAL);
  EXPECT_DOUBLE_EQ(balanca.LePeso(2000), 0);
  balanca.Desativar();
  EXPECT_FALSE(balanca.Ativo());
}

// The object on the test's own database.
class TFuncoesPAFBanco : public apptest::DatabaseTest {
 protected:
  // The base opens the database first, as the object receives its address. The folder has no
  // ArqVerifica.ini yet, so a test that wants the file writes it before reading.
  void SetUp() override {
    DatabaseTest::SetUp();
    paf_ = pos::TFuncoesPAF::CrieInstancia(pasta_.path(), &database());
  }
  void exec(const char* sql, const std::vector<QVariant>& parametros = {}) {
    database().execute(q(sql), parametros);
  }
  // Reads the list of nozzles that LeArquivoINI() leaves in the global dataset app::gCamposBomba,
  // one "tank/pump/nozzle" text for each row, so that a test compares both content and order.
  std::vector<std::string> bicos() {
    std::vector<std::string> linhas;
    app::ClientDataSet& cds = *app::gCamposBomba;
    for (cds.first(); !cds.eof(); cds.next()) {
      linhas.push_back((cds.fieldByName(q("TANQUE")).asString() + q("/") +
                        cds.fieldByName(q("BOMBA")).asString() + q("/") +
                        cds.fieldByName(q("BICO")).asString())
                           .toStdString());
    }
    return linhas;
  }

  testsupport::TempDir pasta_;
  // Declared after pasta_ and therefore destroyed before it, while the folder still exists.
  std::unique_ptr<pos::TFuncoesPAF> paf_;
};

TEST_F(TFuncoesPAFBanco, PostoRowsFollowTheNozzleTableAndNeedDigits) {
  // Three nozzles, "01" to "03". Their number sets how many entries of [POSTO] are read, which is
  // why the fourth entry below is ignored.
  for (int id = 1; id <= 3; ++id) {
    exec(
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
        "values (?, 1, 1, ?)",
        {id, QString::number(id).rightJustified(2, u'0')});
  }
  const auto entrada = [](int n, const std::string& tanque, const std::string& bomba,
                          const std::string& bico) {
    const std::string i = std::to_string(n);
    return "TANQUE_" + i + "=" + embaralhado(tanque) + "\r\nBOMBA_" + i + "=" + embaralhado(bomba) +
           "\r\nBICO_" + i + "=" + embaralhado(bico) + "\r\n";
  };
  testsupport::writeFile(pasta_ / "ArqVerifica.ini",
                         "[POSTO]\r\n" + entrada(1, "00001", "00002", "01") +
                             entrada(2, "T-A", "00003", "02") +  // no digit in the tank
                             entrada(3, "T3", "B04", "3") +
                             entrada(4, "00009", "00009", "09"));  // beyond the three nozzles
  paf_->LeArquivoINI();
  // Tank and pump keep their digits as a number: 00001 gives 1, T3 gives 3 and B04 gives 4. The
  // nozzle stays as written, 01 or 3. Entry 2, whose tank has no digit, is skipped, and entry 3 is
  // still read.
  EXPECT_EQ(bicos(), (std::vector<std::string>{"1/2/01", "3/4/3"}));

  testsupport::writeFile(pasta_ / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=2\r\n");
  paf_->LeArquivoINI();
  EXPECT_EQ(bicos(), std::vector<std::string>{});  // a second reading empties the list
}

TEST_F(TFuncoesPAFBanco, WithoutTheFileThePrinterSettingsComeFromTheDatabase) {
  exec(
      "insert into config_pdv (numserie, porta, modelo, baudrate, databits, parity, stopbits, "
      "handshaking, hardflow, softflow) values ('SERIE1', 'COM4', 5, 19200, 7, 1, 2, 3, 0, 1)");
  // An earlier value, to show that the reading clears the serial: it ends empty, although
  // config_pdv has SERIE1 in numserie.
  paf_->gSerial = q("ANTES");
  paf_->LeArquivoINI();
  const auto lidos = campos(*paf_);
  // Some values differ from the defaults of a file that lacks the keys: gGT is 0 and not empty,
  // and gDAVPV, gPosto and gRestaurante are 1 and not 0. The port and line settings are those of
  // the config_pdv row.
  const std::map<std::string, std::string> esperado = {
      {"gSerial", ""},           {"gGT", "0"},
      {"gDAVPV", "1"},           {"gPosto", "1"},
      {"gRestaurante", "1"},     {"gDecimais", "2"},
      {"gFormatoDec", "0.00"},   {"gMascaraDec", "###,###,###,##0.00"},
      {"gPortaECF", "COM4"},     {"gModeloECF", "5"},
      {"gBaudRateECF", "19200"}, {"gDataBitsECF", "7"},
      {"gParityECF", "1"},       {"gStopBitsECF", "2"},
      {"gHandShakingECF", "3"},  {"gHardFlowECF", "0"},
      {"gSoftFlowECF", "1"},     {"gCaixa", ""},  // nothing else is read
  };
  for (const auto& [campo, valor] : esperado) {
    SCOPED_TRACE(campo);
    EXPECT_EQ(lidos.at(campo), valor);
  }
}

TEST_F(TFuncoesPAFBanco, TheCompanyOfTheTerminalAndTheBalanceOfAnOpenCashRegister) {
  exec("insert into dados_pdv (caixa, ativo, idempresa) values ('001', 'T', 7)");
  paf_->gCaixa = q("001");
  EXPECT_EQ(paf_->RetornaIDEmpresaCaixa(), 7);
  paf_->gCaixa = q("002");
  // A register without a row in dados_pdv gives company 0, not an error.
  EXPECT_EQ(paf_->RetornaIDEmpresaCaixa(), 0);

  const QDateTime dia(QDate(2024, 3, 15), QTime(0, 0));
  // Register 001 open that day, 002 open too, and 001 of the day before closed.
  exec(
      "insert into caixa (id, data_abertura, idfunc, idempresa, caixa, idoperador) "
      "values (1, ?, 1, 1, '001', 1)",
      {dia});
  exec(
      "insert into caixa (id, data_abertura, idfunc, idempresa, caixa, idoperador) "
      "values (2, ?, 1, 1, '002', 1)",
      {dia});
  // Same register and same opening day as row 1, so the closing date is what keeps its 50.0 out of
  // the balance.
  exec(
      "insert into caixa (id, data_abertura, data_fechamento, idfunc, idempresa, caixa, "
      "idoperador) values (3, ?, ?, 1, 1, '001', 1)",
      {dia, dia});
  int id = 0;
  // The first element names the tuple type, which the other braces then take. Credits add and
  // debits subtract: 100 + 25.5 - 40 = 85.5. The 999.0 belongs to register 002, the 50.0 to the
  // closed row, and the kind X counts for nothing.
  for (const auto& [caixa, dc, valor] : {std::tuple{1, "C", 100.0},
                                         {1, "C", 25.5},
                                         {1, "D", 40.0},
                                         {2, "C", 999.0},
                                         {3, "C", 50.0},
                                         {1, "X", 7.0}}) {
    // The counter is raised before use, so the movements get ids from 1 to 6.
    exec("insert into caixa_mov (id, id_caixa, idfunc, dc, valor) values (?, ?, 1, ?, ?)",
         {++id, caixa, q(dc), valor});
  }
  const fiscal::DateTime data = *fiscal::DateTime::fromDate(2024, 3, 15);
  EXPECT_DOUBLE_EQ(paf_->RetornaSaldoCaixa(q("001"), data), 85.5);
  EXPECT_DOUBLE_EQ(paf_->RetornaSaldoCaixa(q("003"), data), 0);
  // The day has to be that of the opening: a day later, register 001 has no open row and the
  // balance is 0.
  EXPECT_DOUBLE_EQ(paf_->RetornaSaldoCaixa(q("001"), data.plusDays(1)), 0);
}

}  // namespace
