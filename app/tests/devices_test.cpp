// The device layers of the point of sale: the raw text printer over a file and over the system's
// raw queue (a fake "lp" on PATH), the fiscal printer's states and command log, and the NFS-e
// component's folders and city settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/char_printer.h"
#include "app/devices/fiscal_ecf.h"
#include "app/devices/fiscal_nfse.h"
#include "app/devices/fiscal_sat.h"
#include "fiscal/base/time/date_time.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A device that records what it is told and takes at most `aceita` bytes a write.
class DispositivoGravado final : public app::RawPrinterDevice {
 public:
  bool StartDoc(const std::string& title) override {
    titulos.push_back(title);
    return abre;
  }
  std::size_t WritePrinter(std::string_view bytes) override {
    escritas.push_back(bytes.size());
    const std::size_t tomados = std::min(bytes.size(), aceita);
    dados.append(bytes.substr(0, tomados));
    return tomados;
  }
  void EndDoc() override { ++fechados; }

  bool abre = true;
  std::size_t aceita = 1 << 20;
  std::vector<std::string> titulos;
  std::vector<std::size_t> escritas;
  std::string dados;
  int fechados = 0;
};

TEST(CharPrinter, EachCharacterIsOneByte) {
  testsupport::TempDir pasta;
  app::RawFileSink arquivo(pasta / "impressao.prn");
  app::TCharPrinter impressora(arquivo);
  ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("Cupom")));
  EXPECT_TRUE(impressora.SendData(QStringLiteral("ABC\r\n")));
  EXPECT_TRUE(
      impressora.SendData(QStringLiteral("\x1b"
                                         "E")));  // control codes are characters too
  // Latin-1 characters are their own code; beyond 255, the low byte.
  EXPECT_TRUE(impressora.SendData(QStringLiteral("Ç é € Ł")));
  EXPECT_TRUE(impressora.SendData(QString()));
  impressora.CloseDoc();
  EXPECT_EQ(impressora.PrintStream(), nullptr);
  EXPECT_EQ(testsupport::readFile(pasta / "impressao.prn"), std::string("ABC\r\n\x1b"
                                                                        "E\xc7 \xe9 \xac A",
                                                                        14));
}

TEST(CharPrinter, LongTextGoesInPiecesOf256Bytes) {
  DispositivoGravado dispositivo;
  app::TCharPrinter impressora(dispositivo);
  ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("Relatório")));
  QString texto;
  for (int i = 0; i < 600; ++i)
    texto += QChar(u'a' + i % 26);
  EXPECT_TRUE(impressora.SendData(texto));
  EXPECT_THAT(dispositivo.escritas, ElementsAre(256, 256, 88));
  EXPECT_EQ(dispositivo.dados, texto.toStdString());
  EXPECT_THAT(dispositivo.titulos, ElementsAre("Relatório"));

  // A device that takes less ends the text there and says so.
  dispositivo.aceita = 100;
  EXPECT_FALSE(impressora.SendData(texto));
  EXPECT_EQ(dispositivo.escritas.size(), 4u);
}

TEST(CharPrinter, OneJobAtATime) {
  DispositivoGravado dispositivo;
  {
    app::TCharPrinter impressora(dispositivo);
    EXPECT_FALSE(impressora.SendData(QStringLiteral("sem documento")));
    impressora.CloseDoc();  // nothing open: nothing happens
    EXPECT_TRUE(impressora.OpenDoc(QStringLiteral("1")));
    EXPECT_TRUE(impressora.OpenDoc(QStringLiteral("2")));
    impressora.CloseDoc();
    EXPECT_EQ(impressora.PrintStream(), nullptr);
    EXPECT_FALSE(impressora.SendData(QStringLiteral("depois")));
    EXPECT_THAT(dispositivo.titulos, ElementsAre("1"));
    EXPECT_EQ(dispositivo.fechados, 1);
    EXPECT_EQ(dispositivo.dados, "");

    // A job that does not open leaves no document.
    dispositivo.abre = false;
    EXPECT_FALSE(impressora.OpenDoc(QStringLiteral("3")));
    EXPECT_FALSE(impressora.SendData(QStringLiteral("x")));
    dispositivo.abre = true;
    ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("4")));
    EXPECT_TRUE(impressora.SendData(QStringLiteral("aberto")));
  }
  // Destroyed with a document open: the job is ended.
  EXPECT_EQ(dispositivo.fechados, 2);
  EXPECT_EQ(dispositivo.dados, "aberto");
}

TEST(CharPrinter, AFileThatCannotBeWrittenOpensNoJob) {
  app::RawFileSink arquivo("/nao/existe/impressao.prn");
  app::TCharPrinter impressora(arquivo);
  EXPECT_FALSE(impressora.OpenDoc(QStringLiteral("Cupom")));
  EXPECT_FALSE(impressora.SendData(QStringLiteral("x")));
}

// A fake "lp" first on PATH for the life of the object.
class FilaFalsa {
 public:
  explicit FilaFalsa(const std::string& corpo) {
    const fs::path lp = pasta_ / "lp";
    testsupport::writeFile(lp, "#!/bin/sh\n" + corpo);
    fs::permissions(lp, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    antigo_ = path != nullptr ? path : "";
    setenv("PATH", (pasta_.path().string() + ":" + antigo_).c_str(), 1);
  }
  ~FilaFalsa() { setenv("PATH", antigo_.c_str(), 1); }
  FilaFalsa(const FilaFalsa&) = delete;
  FilaFalsa& operator=(const FilaFalsa&) = delete;
  fs::path operator/(const std::string& nome) const { return pasta_ / nome; }

 private:
  testsupport::TempDir pasta_;
  std::string antigo_;
};

TEST(RawPrintQueue, TheJobGoesToLpAsRawBytes) {
  testsupport::TempDir saida;
  // The fake queue keeps its arguments and the spooled file (the last argument).
  FilaFalsa fila("for a; do echo \"$a\" >> '" + (saida / "argumentos").string() +
                 "'; f=\"$a\"; done\ncat \"$f\" > '" + (saida / "bytes").string() + "'\n");
  for (const char* impressoraNome : {"Termica", ""}) {
    SCOPED_TRACE(impressoraNome);
    fs::remove(saida / "argumentos");
    app::RawPrintQueue queue(impressoraNome);
    app::TCharPrinter impressora(queue);
    ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("Relatório de vendas")));
    QString texto = QStringLiteral("Ação\r\n");
    texto += QString(300, u'-');
    ASSERT_TRUE(impressora.SendData(texto));
    impressora.CloseDoc();
    EXPECT_EQ(testsupport::readFile(saida / "bytes"), "A\xe7\xe3o\r\n" + std::string(300, '-'));
    const std::string argumentos = testsupport::readFile(saida / "argumentos");
    const std::string destino =
        std::string(impressoraNome).empty() ? "" : "-d\n" + std::string(impressoraNome) + "\n";
    EXPECT_THAT(argumentos, ::testing::StartsWith(destino + "-o\nraw\n-t\nRelatório de vendas\n"));
  }
}

TEST(RawPrintQueue, AFailedQueueIsReported) {
  {
    FilaFalsa fila("echo 'lp: The printer or class does not exist.' >&2\nexit 1\n");
    app::RawPrintQueue queue("Inexistente");
    app::TCharPrinter impressora(queue);
    ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("Cupom")));
    impressora.SendData(QStringLiteral("x"));
    EXPECT_THAT([&] { impressora.CloseDoc(); },
                ThrowsMessage<app::ERawPrinter>(
                    HasSubstr("Impressão na fila Inexistente não aceita: lp terminou com código 1: "
                              "lp: The printer or class does not exist.")));
    EXPECT_EQ(impressora.PrintStream(), nullptr);  // the document is closed anyway
  }
  {
    FilaFalsa fila("sleep 5\n");
    app::RawPrintQueue queue("Lenta", std::chrono::milliseconds(300));
    app::TCharPrinter impressora(queue);
    ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("Cupom")));
    EXPECT_THAT([&] { impressora.CloseDoc(); },
                ThrowsMessage<app::ERawPrinter>(HasSubstr("lp não respondeu em 300 ms")));
  }
  {
    testsupport::TempDir vazia;
    const std::string antigo = std::getenv("PATH");
    setenv("PATH", vazia.path().c_str(), 1);
    app::RawPrintQueue queue;
    app::TCharPrinter impressora(queue);
    ASSERT_TRUE(impressora.OpenDoc(QStringLiteral("Cupom")));
    EXPECT_THROW(impressora.CloseDoc(), app::ERawPrinter);
    setenv("PATH", antigo.c_str(), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// The fiscal printer

TEST(FiscalECF, DocumentsCountersAndTheCommandLog) {
  const fiscal::FixedClock relogio(*fiscal::DateTime::fromParts({2024, 3, 15, 9, 0, 0, 0}));
  app::TFiscalECF ecf(relogio);
  EXPECT_THROW(ecf.Estado(), app::EFiscalECF);  // not active
  ecf.Porta = "COM1";
  ecf.Ativar();
  EXPECT_EQ(ecf.Estado(), app::estLivre);

  ecf.AbreRelatorioGerencial(5);
  EXPECT_THROW(ecf.AbreCupom("", "", ""), app::EFiscalECF);  // a report is open
  ecf.LinhaRelatorioGerencial(std::string("Ol\xe1\r\n"), 0);
  ecf.FechaRelatorio();
  EXPECT_EQ(ecf.NumGRG(), "000001");

  ecf.AbreCupom("111.444.777-35", "JOSE", "RUA A,1-CENTRO");
  ecf.VendeItem("789", "ARROZ", "07,00", 2, 25, 1, "UN", "$", "D", -1);
  ecf.VendeItem("790", "FEIJAO", "FF", 1, 8, 0, "UN", "$", "D", -1);
  ecf.CancelaItemVendido(2);
  EXPECT_THROW(ecf.CancelaItemVendido(2), app::EFiscalECF);  // already cancelled
  ecf.SubtotalizaCupom(0, "");
  ecf.EfetuaPagamento("DINHEIRO", 40, "", false, 0);
  EXPECT_THROW(ecf.FechaCupom("", 0), app::EFiscalECF);  // 49.00 due, 40.00 paid
  ecf.EfetuaPagamento("DINHEIRO", 10, "", false, 0);
  ecf.FechaCupom("Volte sempre\r\n", 0);
  EXPECT_EQ(ecf.GrandeTotal(), 49);
  EXPECT_EQ(ecf.NumCupom(), "000002");
  EXPECT_EQ(ecf.NumCCF(), "000001");

  ecf.FalharNaProxima("AbreCupom", "Pouco papel");
  EXPECT_THROW(ecf.AbreCupom("", "", ""), app::EFiscalECF);
  EXPECT_EQ(ecf.Estado(), app::estLivre);
  ecf.Desativar();

  EXPECT_THAT(
      ecf.Comandos(),
      ElementsAre("Estado()", "Ativar()", "Estado()", "AbreRelatorioGerencial(5)",
                  "AbreCupom(\"\", \"\", \"\")", "LinhaRelatorioGerencial(\"Olá\\r\\n\", 0)",
                  "FechaRelatorio()", "NumGRG()",
                  "AbreCupom(\"111.444.777-35\", \"JOSE\", \"RUA A,1-CENTRO\")",
                  "VendeItem(\"789\", \"ARROZ\", \"07,00\", 2, 25, 1, \"UN\", \"$\", \"D\", "
                  "-1)",
                  "VendeItem(\"790\", \"FEIJAO\", \"FF\", 1, 8, 0, \"UN\", \"$\", \"D\", -1)",
                  "CancelaItemVendido(2)", "CancelaItemVendido(2)", "SubtotalizaCupom(0, \"\")",
                  "EfetuaPagamento(\"DINHEIRO\", 40, \"\", false, 0)", "FechaCupom(\"\", 0)",
                  "EfetuaPagamento(\"DINHEIRO\", 10, \"\", false, 0)",
                  "FechaCupom(\"Volte sempre\\r\\n\", 0)", "GrandeTotal()", "NumCupom()",
                  "NumCCF()", "AbreCupom(\"\", \"\", \"\") -> Pouco papel", "Estado()",
                  "Desativar()"));
}

// A clock the test moves.
class RelogioDeTeste final : public fiscal::Clock {
 public:
  explicit RelogioDeTeste(fiscal::DateTime inicio) : agora(inicio) {}
  fiscal::DateTime now() const override { return agora; }
  fiscal::DateTime agora;
};

fiscal::DateTime instante(unsigned dia, unsigned hora, unsigned minuto, unsigned segundo) {
  return *fiscal::DateTime::fromParts({2024, 3, dia, hora, minuto, segundo, 0});
}

TEST(FiscalECF, TheStateFileCarriesThePrinterFromOneRunToTheNext) {
  testsupport::TempDir pasta;
  const fs::path estado = pasta / "EstadoECF.ini";
  const fiscal::FixedClock relogio(instante(15, 9, 0, 0));
  {
    app::TFiscalECF ecf(relogio);
    ecf.UsarArquivoEstado(estado);  // no file: a new printer, written at once
    ASSERT_TRUE(fs::exists(estado));
    ecf.Porta = "COM1";
    ecf.Ativar();
    ecf.ProgramaAliquota(7, "T", "");
    ecf.AbreCupom("", "", "");
    ecf.VendeItem("789", "ARROZ", "07,00", 2, 25, 0, "UN", "$", "D", -1);
    ecf.VendeItem("790", "FEIJAO", "FF", 1, 8, 0, "UN", "$", "D", -1);
  }
  // A second run finds the coupon open with its items and goes on with it.
  app::TFiscalECF ecf(relogio);
  ecf.UsarArquivoEstado(estado);
  ecf.Porta = "COM1";
  ecf.Ativar();
  EXPECT_EQ(ecf.Estado(), app::estVenda);
  ecf.CancelaItemVendido(2);
  ecf.SubtotalizaCupom(0, "");
  ecf.EfetuaPagamento("DINHEIRO", 50, "", false, 0);
  ecf.FechaCupom("", 0);
  EXPECT_EQ(ecf.GrandeTotal(), 50);
  EXPECT_EQ(ecf.VendaBruta(), 50);
  EXPECT_EQ(ecf.NumCupom(), "000001");
  EXPECT_EQ(ecf.NumCCF(), "000001");
  ASSERT_EQ(ecf.Aliquotas().size(), 1u);
  EXPECT_EQ(ecf.Aliquotas()[0].Indice, "01");
  EXPECT_EQ(ecf.Aliquotas()[0].Total, 50);  // the cancelled item is not in the rate's total
  ecf.ReducaoZ({});
  {
    // A third run answers the Reducao Z the second one issued, the cancelled substitution item
    // among its cancellations.
    app::TFiscalECF depois(relogio);
    depois.UsarArquivoEstado(estado);
    depois.Porta = "COM1";
    depois.Ativar();
    const std::string z = depois.DadosUltimaReducaoZ();
    for (const char* linha :
         {"NumCRZ=0001\r\n", "DataHoraEmissao=15/03/2024 09:00:00\r\n", "VendaBruta=50.00\r\n",
          "TotalCancelamentos=8.00\r\n", "TotalSubstituicaoTributaria=0.00\r\n",
          "[Aliquotas]\r\n01T0700=50.00\r\n"}) {
      EXPECT_THAT(z, HasSubstr(linha));
    }
  }

  // A state the file cannot hold is refused with the key named.
  testsupport::writeFile(estado, "[ECF]\r\nCOO=doze\r\n");
  app::TFiscalECF estragada(relogio);
  EXPECT_THAT([&] { estragada.UsarArquivoEstado(estado); },
              ThrowsMessage<app::EFiscalECF>(HasSubstr("ECF/COO")));
}

TEST(FiscalECF, CountersMoveAsAPrintersDo) {
  const fiscal::FixedClock relogio(instante(15, 9, 0, 0));
  app::TFiscalECF ecf(relogio);
  ecf.Porta = "COM1";
  ecf.Ativar();
  const auto contadores = [&] {
    return ecf.NumCupom() + " " + ecf.NumCCF() + " " + ecf.NumGNF() + " " + ecf.NumGRG() + " " +
           ecf.NumCDC() + " " + ecf.NumCRZ();
  };
  const struct {
    const char* name;
    std::function<void()> documento;
    const char* depois;  // COO CCF GNF GRG CDC CRZ
  } passos[] = {
      {"X reading", [&] { ecf.LeituraX(); }, "000001 000000 000001 000000 0000 0000"},
      {"supply", [&] { ecf.Suprimento(50, "", "SUPRIMENTO", "DINHEIRO", 0); },
       "000002 000000 000002 000000 0000 0000"},
      {"coupon",
       [&] {
         ecf.AbreCupom("", "", "");
         ecf.VendeItem("789", "ARROZ", "II", 1, 10, 0, "UN", "$", "D", -1);
         ecf.SubtotalizaCupom(0, "");
         ecf.EfetuaPagamento("CARTAO", 10, "", true, 0);
         ecf.FechaCupom("", 0);
       },
       "000003 000001 000002 000000 0000 0000"},
      {"bound voucher",
       [&] {
         ecf.AbreCupomVinculado("000003", "CARTAO", 10);
         ecf.LinhaCupomVinculado("VIA DO CLIENTE");
         ecf.FechaRelatorio();
       },
       "000004 000001 000003 000000 0001 0000"},
      {"managerial report",
       [&] {
         ecf.AbreRelatorioGerencial(1);
         ecf.FechaRelatorio();
       },
       "000005 000001 000004 000001 0001 0000"},
      {"withdrawal", [&] { ecf.Sangria(20, "", "SANGRIA", "DINHEIRO", 0); },
       "000006 000001 000005 000001 0001 0000"},
      {"cancelled withdrawal", [&] { ecf.CancelaNaoFiscal(); },
       "000007 000001 000006 000001 0001 0000"},
      {"Reducao Z", [&] { ecf.ReducaoZ({}); }, "000008 000001 000006 000001 0001 0001"},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.name);
    p.documento();
    EXPECT_EQ(contadores(), p.depois);
  }
  // The day's totals as the Reducao Z left them: the exempt item, the supply, the withdrawal
  // cancelled.
  EXPECT_EQ(ecf.DadosUltimaReducaoZ(),
            "[ECF]\r\nNumCRZ=0001\r\nNumCRO=0001\r\nNumCOO=000008\r\nDataMovimento=15/03/2024\r\n"
            "DataHoraEmissao=15/03/2024 09:00:00\r\n"
            "[Totalizadores]\r\nVendaBruta=10.00\r\nGrandeTotal=10.00\r\n"
            "TotalDescontos=0.00\r\nTotalDescontosISSQN=0.00\r\nTotalDescontosOPNF=0.00\r\n"
            "TotalAcrescimos=0.00\r\nTotalAcrescimosISSQN=0.00\r\nTotalAcrescimosOPNF=0.00\r\n"
            "TotalCancelamentos=0.00\r\nTotalCancelamentosISSQN=0.00\r\n"
            "TotalCancelamentosOPNF=20.00\r\n"
            "[OutrasICMS]\r\nTotalSubstituicaoTributaria=0.00\r\nTotalNaoTributado=0.00\r\n"
            "TotalIsencao=10.00\r\n"
            "[NaoFiscais]\r\n01_Sangria=0.00\r\n02_Suprimento=50.00\r\n"
            "[Aliquotas]\r\n");
  ecf.LerTotaisComprovanteNaoFiscal();
  for (const app::TTotalECF& comprovante : ecf.ComprovantesNaoFiscais())
    EXPECT_EQ(comprovante.Total, 0) << comprovante.Descricao;
  EXPECT_EQ(ecf.VendaBruta(), 0);  // the next movement starts from nothing
}

TEST(FiscalECF, TheDayOpensWithAnXReadingAndClosesWithItsReducaoZ) {
  RelogioDeTeste relogio(instante(15, 22, 0, 0));
  app::TFiscalECF ecf(relogio);
  ecf.Porta = "COM1";
  ecf.Ativar();
  ecf.AbreRelatorioGerencial(0);  // the first document opens the day's movement
  ecf.FechaRelatorio();
  EXPECT_EQ(ecf.DataMovimento(), *fiscal::DateTime::fromDate(2024, 3, 15));

  relogio.agora = instante(16, 8, 0, 0);
  EXPECT_EQ(ecf.Estado(), app::estRequerZ);  // yesterday's movement waits for its Reducao Z
  EXPECT_THAT([&] { ecf.AbreCupom("", "", ""); },
              ThrowsMessage<app::EFiscalECF>(HasSubstr("requer redução Z")));
  ecf.ReducaoZ({});
  EXPECT_EQ(ecf.Estado(), app::estRequerX);
  EXPECT_EQ(ecf.DataMovimento(), *fiscal::DateTime::fromDate(2024, 3, 16));
  EXPECT_THAT([&] { ecf.AbreCupom("", "", ""); },
              ThrowsMessage<app::EFiscalECF>(HasSubstr("requer leitura X")));
  ecf.LeituraX();
  EXPECT_EQ(ecf.Estado(), app::estLivre);
  EXPECT_THAT(ecf.DadosUltimaReducaoZ(), HasSubstr("DataMovimento=15/03/2024"));

  // The printer's clock runs its own difference from the program's.
  ecf.SetDiferencaRelogio(-90);
  EXPECT_EQ(ecf.DataHora(), instante(16, 7, 58, 30));
}

TEST(FiscalECF, TheLogLinesNameEachCommandWithItsArguments) {
  testsupport::TempDir pasta;
  const fiscal::FixedClock relogio(instante(15, 9, 0, 0));
  app::TFiscalECF ecf(relogio);
  ecf.DecimaisPreco = 2;
  ecf.UsarArquivoLog(pasta / "ecf.log");
  ecf.Porta = "COM1";
  ecf.Ativar();
  ecf.AbreCupom("111.444.777-35", "JOSE", "RUA A,1-CENTRO");
  ecf.VendeItem("789", "ARROZ|INTEGRAL", "07,00", 2, 10.336, 1.5, "UN", "$", "D", -1);
  ecf.VendeItem("790", "FEIJAO", "FF", 0.5, 8, 0.25, "KG", "$", "A", -1);
  ecf.CancelaItemVendido(1);
  ecf.SubtotalizaCupom(-0.5, "");
  ecf.EfetuaPagamento("DINHEIRO", 10, "", false, 0);
  ecf.FechaCupom(std::string("Obrigado\r\nVolte sempre - \xe1gil\r\n"), 0);
  ecf.Sangria(12.3, "", "SANGRIA", "DINHEIRO", 0);
  ecf.FalharNaChamada("Suprimento", 2, "Pouco papel");
  ecf.Suprimento(1, "", "SUPRIMENTO", "DINHEIRO", 0);
  EXPECT_THROW(ecf.Suprimento(2, "", "SUPRIMENTO", "DINHEIRO", 0), app::EFiscalECF);
  ecf.Suprimento(3, "", "SUPRIMENTO", "DINHEIRO", 0);
  ecf.AbreRelatorioGerencial(3);
  ecf.LinhaRelatorioGerencial("LINHA\r\n", 0);
  ecf.FechaRelatorio();
  ecf.LeituraX();
  ecf.PafMF_MFD_Espelho(1, 8, (pasta / "espelho.txt").string());

  const std::vector<std::string> esperado = {
      "Ativar",
      "AbreCupom|111.444.777-35|JOSE|RUA A,1-CENTRO",
      "VendeItem|789|ARROZ\\|INTEGRAL|07,00|2.000|10.34|1.50|D|UN",
      "VendeItem|790|FEIJAO|FF|0.500|8.00|0.25|A|KG",
      "CancelaItemVendido|1",
      "SubtotalizaCupom|-0.50",
      "EfetuaPagamento|DINHEIRO|10.00",
      "FechaCupom|Obrigado\\r\\nVolte sempre - ágil\\r\\n",
      "Sangria|12.30",
      "Suprimento|1.00",
      "Suprimento|2.00 -> Pouco papel",
      "Suprimento|3.00",
      "AbreRelatorioGerencial|3",
      "LinhaRelatorioGerencial|LINHA\\r\\n",
      "FechaRelatorio",
      "LeituraX",
      "PafMF_MFD_Espelho|1|8|" + (pasta / "espelho.txt").string(),
  };
  EXPECT_EQ(ecf.Registro(), esperado);
  std::string arquivo;
  for (const std::string& linha : esperado)
    arquivo += linha + "\n";
  EXPECT_EQ(testsupport::readFile(pasta / "ecf.log"), arquivo);
  // The fiscal memory files hold the line of the command that wrote them.
  EXPECT_EQ(testsupport::readFile(pasta / "espelho.txt"), esperado.back() + "\n");
}

// ---------------------------------------------------------------------------------------------
// The NFS-e component and the SAT device

TEST(FiscalNFSe, TheFolderOfGeneratedFiles) {
  const fiscal::FixedClock relogio(*fiscal::DateTime::fromDate(2024, 3, 15));
  const struct {
    const char* name;
    const char* pathGer;
    bool porCNPJ, porMes, literal;
    const char* cnpj;
    const char* esperado;
  } cases[] = {
      {"folder alone", "/nfse/ger", false, false, false, "11.222.333/0001-81", "/nfse/ger/"},
      {"every level", "/nfse/ger/", true, true, true, "11.222.333/0001-81",
       "/nfse/ger/11222333000181/202403/NFSe/"},
      {"CNPJ level without a CNPJ", "/nfse/ger", true, false, false, "", "/nfse/ger/"},
      {"no folder", "", true, true, true, "11222333000181", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::TNFSeArquivos arquivos(relogio);
    arquivos.PathGer = c.pathGer;
    arquivos.SepararPorCNPJ = c.porCNPJ;
    arquivos.SetSepararPorMes(c.porMes);
    arquivos.AdicionarLiteral = c.literal;
    EXPECT_EQ(arquivos.GetPathGer(fiscal::DateTime(), c.cnpj), c.esperado);
  }
  app::TNFSeArquivos arquivos(relogio);
  arquivos.PathGer = "/nfse";
  arquivos.SetSepararPorMes(true);
  EXPECT_EQ(arquivos.GetPathGer(*fiscal::DateTime::fromDate(2023, 11, 2), ""), "/nfse/202311/");
}

TEST(FiscalNFSe, TheCityAndItsProviderFromTheTwoFiles) {
  testsupport::TempDir pasta;
  app::TNFSeGeral geral;
  geral.PathIniCidades = pasta.path().string();
  geral.PathIniProvedor = pasta.path().string();
  geral.CodigoMunicipio = 3106200;
  EXPECT_THAT([&] { geral.SetConfigMunicipio(); },
              ThrowsMessage<app::ENFSeConfiguracao>(HasSubstr("Arquivo INI de cidades não "
                                                              "encontrado")));
  testsupport::writeFile(pasta / "Cidades.ini",
                         "[3106200]\r\nNome=Belo Horizonte\r\nUF=MG\r\nProvedor=Regional\r\n"
                         "[3304557]\r\nNome=Rio de Janeiro\r\nUF=RJ\r\nProvedor=Outro\r\n");
  EXPECT_THAT([&] { geral.SetConfigMunicipio(); },
              ThrowsMessage<app::ENFSeConfiguracao>(HasSubstr("provedores não encontrado")));
  testsupport::writeFile(pasta / "Provedor.ini",
                         "[Regional]\r\nVersao=1.00\r\nURLProducao=https://bh/ws\r\n");
  geral.SetConfigMunicipio();
  EXPECT_EQ(geral.xMunicipio, "Belo Horizonte");
  EXPECT_EQ(geral.xUF, "MG");
  EXPECT_EQ(geral.xProvedor, "Regional");
  EXPECT_EQ(geral.URLProducao, "https://bh/ws");
  EXPECT_EQ(geral.URLHomologacao, "");
  geral.CodigoMunicipio = 3304557;
  EXPECT_THAT([&] { geral.SetConfigMunicipio(); },
              ThrowsMessage<app::ENFSeConfiguracao>(HasSubstr("Provedor [Outro]")));
  EXPECT_EQ(geral.xMunicipio, "Belo Horizonte");  // nothing changed
  geral.CodigoMunicipio = 0;
  geral.SetConfigMunicipio();
  EXPECT_EQ(geral.xMunicipio, "");
  EXPECT_EQ(geral.xProvedor, "");
}

TEST(FiscalSAT, TheCertificateNeedsTheActivationCode) {
  app::TFiscalSAT sat;
  EXPECT_EQ(sat.ComunicarCertificadoICPBRASIL("PEM"),
            "000001|06001|0000|Código de ativação inválido||");
  sat.OnGetcodigoDeAtivacao = [](std::string& chave) { chave = "12345678"; };
  EXPECT_EQ(sat.ComunicarCertificadoICPBRASIL("PEM"),
            "000002|06000|0000|Certificado transmitido com sucesso||");
  EXPECT_THAT(sat.Comandos(), ElementsAre("ComunicarCertificadoICPBRASIL(3 bytes)",
                                          "ComunicarCertificadoICPBRASIL(3 bytes)"));
}

}  // namespace
}  // namespace apptest
