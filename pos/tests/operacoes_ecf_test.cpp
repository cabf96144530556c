// The PAF-ECF object's printer operations when the printer works: what each one asks of the
// printer, the documents it records and the values it answers; the lookups over the printer, the
// settings it writes back and the files of the dial TEF and of the fiscal menu.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/tests/chave_ead_teste.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/time/date_text.h"
#include "pos/tests/ecf_fixture.h"

namespace postest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the operations of the PAF object on a simulated printer and compares three traces: the
// printer's command log, the boxes shown and the rows of controledocecf. Commands that print are
// followed by a reading of the printer's clock, which dates the row recorded for the document. The
// log grows with every command, so tests empty it after their preparation and before the call
// under test. The second half runs a table of short operations, each on a fresh fixture.
class OperacoesECF : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    // Opening the printer leaves the command log empty, and several tests rely on that by
    // comparing the whole log without clearing it.
    abreImpressora();
  }
  // The recorded documents as "SIGLA COO GNF GRG HORA", by key.
  std::vector<std::string> documentos() {
    std::vector<std::string> linhas;
    // A missing kind is read as an empty text, which shows as a leading blank in the line. The
    // order by key keeps the rows in the order they were recorded.
    QSqlQuery query = database().execute(
        QStringLiteral("select coalesce(sigla, ''), coo, gnf, grg, hora from controledocecf "
                       "order by id"));
    while (query.next()) {
      linhas.push_back(query.value(0).toString().trimmed().toStdString() + " " +
                       query.value(1).toString().toStdString() + " " +
                       query.value(2).toString().toStdString() + " " +
                       query.value(3).toString().toStdString() + " " +
                       query.value(4).toTime().toString(QStringLiteral("HH:mm:ss")).toStdString());
    }
    return linhas;
  }
};

TEST_F(OperacoesECF, WithoutAModelNothingIsActivated) {
  int encerrar = 0;
  // Connects again to hand over a callback for ending the application, here one that counts its
  // calls.
  paf_->Conectar(ecf(), dialogs_, [&] { ++encerrar; });
  // SetUp has already activated the printer, so it is switched off for the attempt below to mean
  // something.
  ecf().Desativar();
  ecf().LimpaComandos();
  paf_->gModeloECF = 0;
  EXPECT_FALSE(paf_->AbrePortaSerial());
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, QStringLiteral("É necessário configurar uma impressora!"));
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::information);
  // Asked to end exactly once, after the one box.
  EXPECT_EQ(encerrar, 1);
  EXPECT_THAT(registro(), IsEmpty());
  EXPECT_FALSE(ecf().Ativo());
}

// Both a decimal comma ("10,50") and a point ("7.25") are taken, while "1.000" is refused, since
// it could be one or a thousand. The recorded hour, 10:32:04, is one second before the printer's
// 10:32:05.
TEST_F(OperacoesECF, CashVouchersAreRecordedOnlyWhenAValueWasTaken) {
  const struct {
    const char* name;
    // Picks the call: true is a withdrawal, false a supply.
    bool sangria;
    const char* valor;
    std::vector<std::string> registro;
    std::vector<QString> caixas;
    // What the table holds after the row, not what the row added: the supply lists the withdrawal
    // before it as well.
    std::vector<std::string> documentos;
  } casos[] = {
      {"zero does nothing", true, "0", {}, {}, {}},
      {"a negative value is refused",
       true,
       "-5",
       {},
       {QStringLiteral("Não é permitido valor negativo em Valor: informe um valor de 0 a "
                       "9.999.999.999,99.")},
       {}},
      // A typing error is told as such, not as a failure of the printer.
      {"not a number",
       true,
       "abc",
       {},
       {QStringLiteral("Valor inválido em \"Valor\": \"abc\". Informe um número, como 10 ou "
                       "12,50.")},
       {}},
      {"\"1.000\" is not one real",
       false,
       "1.000",
       {},
       {QStringLiteral("O valor 1.000 pode ter o ponto entre os milhares ou antes das casas "
                       "decimais: escreva 1000 para o número inteiro ou 1,000 para o número com "
                       "casas decimais.")},
       {}},
      {"withdrawal",
       true,
       "10,50",
       {"Sangria|10.50", "DataHora", "NumCDC", "NumCupom", "NumGNF", "NumGRG", "NumCCF", "NumCRZ",
        "NumCRO"},
       {},
       {"CN 1 1 0 10:32:04"}},
      {"supply",
       false,
       "7.25",
       {"Suprimento|7.25", "DataHora", "NumCDC", "NumCupom", "NumGNF", "NumGRG", "NumCCF", "NumCRZ",
        "NumCRO"},
       {},
       {"CN 1 1 0 10:32:04", "CN 2 2 0 10:32:04"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    ecf().LimpaComandos();
    // The boxes are not cleared between rows, so the number shown so far marks where this row's
    // begin.
    const std::size_t caixas = dialogs_.texts().size();
    if (c.sangria) {
      paf_->EfetuaSangria(QString::fromUtf8(c.valor));
    } else {
      paf_->EfetuaSuprimento(QString::fromUtf8(c.valor));
    }
    EXPECT_EQ(registro(), c.registro);
    const std::vector<QString> textos = dialogs_.texts();
    EXPECT_EQ(std::vector<QString>(textos.begin() + static_cast<long>(caixas), textos.end()),
              c.caixas);
    // Rows that record nothing are not checked here. The withdrawal after them does it, since its
    // list must hold a single document, with COO 1.
    if (!c.documentos.empty()) {
      EXPECT_EQ(documentos(), c.documentos);
    }
  }
}

// Each document is one row with one key of the generator, the counters captured for it and a
// digest that holds.
TEST_F(OperacoesECF, EachDocumentTakesOneKey) {
  for (int i = 0; i < 3; ++i)
    paf_->EfetuaSangria(QStringLiteral("5"));
  // Key, COO and till of each row. The inner select sets the order, because list() itself promises
  // none.
  EXPECT_EQ(scalar(QStringLiteral("select list(id || ':' || coo || ':' || caixa, ' ') from "
                                  "(select * from controledocecf order by id)")),
            QStringLiteral("1:1:007 2:2:007 3:3:007"));
  // gen_id with a step of 0 reads the generator without moving it: 3 for three documents means
  // that no key was wasted.
  EXPECT_EQ(scalar(QStringLiteral("select gen_id(controledocecf_id, 0) from rdb$database")),
            QStringLiteral("3"));
  app::DataSetTriplet linhas(database(), QStringLiteral("select * from controledocecf"));
  ASSERT_TRUE(linhas.reopen());
  for (linhas.Cds.first(); !linhas.Cds.eof(); linhas.Cds.next()) {
    // The digest is worked out again from the row read back, so a column changed after the digest
    // was taken would show here.
    EXPECT_EQ(linhas.Cds.fieldByName(QStringLiteral("MD5REGISTRO")).asString().toStdString(),
              app::CalculaMD5Registro(linhas.Cds));
  }
}

TEST_F(OperacoesECF, TheFiscalDayOpensWithItsReadingAndASupplyAboveZero) {
  // With 0 there is a reading and nothing else: no supply and no recorded document.
  paf_->AbreJornadaFiscal(0);
  EXPECT_THAT(registro(), ElementsAre("LeituraX", "DataHora"));
  EXPECT_THAT(documentos(), IsEmpty());
  ecf().LimpaComandos();
  paf_->AbreJornadaFiscal(100);
  EXPECT_EQ(registro()[0], "LeituraX");
  // The reading's own clock query sits in between, at index 1.
  EXPECT_EQ(registro()[2], "Suprimento|100.00");
  // COO 3, because the two readings before it took 1 and 2.
  EXPECT_THAT(documentos(), ElementsAre("CN 3 3 0 10:32:04"));
}

// The closing kind decides what is recorded: 0 gives RG, 1 gives CM, and 2 gives a row with no
// kind. A negative index such as -3 opens report 0.
TEST_F(OperacoesECF, ManagerialReportsAreRecordedByTheirClosingKind) {
  const struct {
    int indice;
    int tipo;
    const char* abertura;
    const char* documento;
  } casos[] = {
      {-3, 0, "AbreRelatorioGerencial|0", "RG 1 1 1 10:32:04"},
      {5, 1, "AbreRelatorioGerencial|5", "CM 2 2 2 10:32:04"},
      {0, 2, "AbreRelatorioGerencial|0", " 3 3 3 10:32:04"},  // no kind for another closing
  };
  std::vector<std::string> esperados;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.documento);
    ecf().LimpaComandos();
    ASSERT_TRUE(paf_->Abre_RelatorioGerencial(c.indice));
    paf_->ImprimeRelatorioGerencial(QStringLiteral("Olá"));
    paf_->FechaRelatorioGerencial(c.tipo);
    EXPECT_EQ(registro()[0], c.abertura);
    // The text was passed without a line end; the operation adds it. Index 1 is again the clock.
    EXPECT_EQ(registro()[2], "LinhaRelatorioGerencial|Olá\\r\\n");
    // The rows add up over the cases, so the expected list grows with them.
    esperados.push_back(c.documento);
    EXPECT_EQ(documentos(), esperados);
  }
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

// The step back depends on the kind: 0 takes one second (10:00:00 gives 09:59:59), 1 takes two
// (11:00:01 gives 10:59:59) and 2 takes none. Two seconds before 00:00:01 would fall on the day
// before, so the hour stops at 00:00:00.
TEST_F(OperacoesECF, ADocumentIsRecordedASecondBeforeTheLastOneAndNoEarlier) {
  const struct {
    const char* name;
    int tipo;
    const char* ultimo;  // the time of day of the last printer document
    const char* gravado;
  } casos[] = {
      {"kind 0", 0, "10:00:00", "09:59:59"},
      {"kind 0 again", 0, "10:00:00", "09:59:59"},  // the kept time does not drift back
      {"kind 1", 1, "10:00:00", "09:59:58"},
      {"another kind", 2, "10:00:00", "10:00:00"},
      {"across the hour", 1, "11:00:01", "10:59:59"},
      {"never before midnight", 1, "00:00:01", "00:00:00"},
  };
  app::gDataUltimoDocECF = instante(2024, 3, 15, 0, 0, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // Only the time of day matters, hence the date 30/12/1899, day zero of Delphi's date-times.
    const fiscal::DateTime hora = fiscal::ParseDateTimeText(std::string("30/12/1899 ") + c.ultimo);
    app::gHoraUltimoDocECF = hora;
    ASSERT_TRUE(paf_->GravaDadosDocECF(QStringLiteral("RV"), c.tipo));
    // The earlier time goes into the row alone. If it were kept in the global, each document would
    // push the next one further back.
    EXPECT_EQ(app::gHoraUltimoDocECF, hora);
    const std::string ultimo = documentos().back();
    // The last eight characters of the line are the hour, HH:mm:ss.
    EXPECT_EQ(ultimo.substr(ultimo.size() - 8), c.gravado);
  }
}

TEST_F(OperacoesECF, TheDaysLastCouponMustBeConfirmed) {
  // Orders without a coupon (COO 0) are every NF-e order: they never answer for one.
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, coo, "
      "confirmada) values (1, 1, 1, 1, 1, 0, 'N')");
  // The order above is unconfirmed, yet the answer is true because its COO is 0.
  EXPECT_TRUE(paf_->VerificaCupomFiscalFechado());
  // COO 5 belongs to 14 March, and the check looks at the coupons of the current day.
  exec(
      "insert into controledocecf (id, coo, sigla, data, idempresa) values "
      "(1, 5, 'RV', '2024-03-14', 1)");
  EXPECT_TRUE(paf_->VerificaCupomFiscalFechado());  // yesterday's coupon
  exec(
      "insert into controledocecf (id, coo, sigla, data, idempresa) values "
      "(2, 7, 'RV', '2024-03-15', 1)");
  EXPECT_TRUE(paf_->VerificaCupomFiscalFechado());  // no order carries it
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, coo, "
      "confirmada) values (2, 1, 1, 1, 1, 7, 'N')");
  // The coupon with COO 7 and the order with COO 7 now meet, and the order is not confirmed: the
  // one state that answers false.
  EXPECT_FALSE(paf_->VerificaCupomFiscalFechado());
  exec("update pedido set confirmada = 'S' where id = 2");
  EXPECT_TRUE(paf_->VerificaCupomFiscalFechado());
}

// Which movement is open decides the path: today's must be closed through the fiscal day, while
// one left from yesterday may be reduced directly.
TEST_F(OperacoesECF, TheReducaoZOfTheMovementDayIsTheFiscalDaysClosing) {
  ASSERT_TRUE(paf_->Abre_RelatorioGerencial(0));
  paf_->FechaRelatorioGerencial(0);  // today's movement is open
  EXPECT_TRUE(paf_->VerificaJornadaFiscal());
  ecf().LimpaComandos();
  // The refusal comes after asking for the movement's date and before any reduction is sent, as
  // the log below shows.
  EXPECT_THROW(paf_->EmiteReducaoZ(), app::EAbort);
  EXPECT_EQ(dialogs_.texts().back(),
            QStringLiteral("Para emitir a redução do dia, use a opção para fechar a Jornada "
                           "Fiscal!"));
  EXPECT_THAT(registro(), ElementsAre("DataMovimento"));

  // The next morning yesterday's movement waits for its Reducao Z.
  relogio_.agora = instante(2024, 3, 16, 8, 0, 0);
  // The clock has passed midnight, so the movement still open is of another day and the fiscal day
  // no longer counts as open.
  EXPECT_FALSE(paf_->VerificaJornadaFiscal());
  // The same call that was refused on the 15th goes through on the 16th.
  paf_->EmiteReducaoZ();
  EXPECT_EQ(ecf().NumCRZ(), "0001");
  EXPECT_FALSE(paf_->VerificaJornadaFiscal());  // today is not opened yet
  // The day counts as open once its first reading is made; a supply is not needed.
  paf_->AbreJornadaFiscal(0);
  EXPECT_TRUE(paf_->VerificaJornadaFiscal());
}

TEST_F(OperacoesECF, ThePrintersClockAsTexts) {
  QString mensagem, data, hora;
  ASSERT_TRUE(paf_->RetornaDataHoraECF(mensagem, data, hora));
  EXPECT_EQ(data, QStringLiteral("15/03/2024"));
  EXPECT_EQ(hora, QStringLiteral("10:32:05"));
  // Two readings could fall on either side of midnight and pair one day's date with the other
  // day's hour.
  EXPECT_THAT(registro(), ElementsAre("DataHora"));  // one reading for both
}

TEST_F(OperacoesECF, TheRatesComeFromThePrinterWhileItWorks) {
  // The rate is given as text, with or without decimals and with a comma.
  paf_->AdicionarAliquotaECF(QStringLiteral("7"), 0);
  paf_->AdicionarAliquotaECF(QStringLiteral("12,00"), 0);
  // Builds a new dataset on every call, so the second list cannot contain rows of the first. The
  // fields are defined before createDataSet(), which creates the dataset from them.
  const auto linhas = [&] {
    app::ClientDataSet totalizadores;
    totalizadores.addFieldDef(QStringLiteral("TOTALIZADOR"), app::TFieldType::ftString, 2);
    totalizadores.addFieldDef(QStringLiteral("ALIQUOTA"), app::TFieldType::ftFloat);
    totalizadores.createDataSet();
    paf_->RetornaIndiceAliquota(totalizadores);
    std::vector<std::string> texto;
    for (totalizadores.first(); !totalizadores.eof(); totalizadores.next()) {
      const double aliquota = totalizadores.fieldByName(QStringLiteral("ALIQUOTA")).asFloat();
      texto.push_back((totalizadores.fieldByName(QStringLiteral("TOTALIZADOR")).asString() +
                       QLatin1Char(' ') + QString::number(aliquota, 'f', 2))
                          .toStdString());
    }
    return texto;
  };
  EXPECT_THAT(linhas(), ElementsAre("01 7.00", "02 12.00"));
  // With this setting the rates no longer come from the printer: six are listed although two were
  // programmed, and no command is sent.
  paf_->sControleECFAtivo = 1;
  ecf().LimpaComandos();
  EXPECT_THAT(linhas(),
              ElementsAre("01 7.00", "02 12.00", "03 17.00", "04 18.00", "05 25.00", "06 7.60"));
  EXPECT_THAT(registro(), IsEmpty());
}

TEST_F(OperacoesECF, AtualizaINIWritesThePrintersSerialAndGrandTotal) {
  // One coupon of 2 x 31.25 = 62.50 gives the printer a grand total to be written back.
  ecf().AbreCupom("", "", "");
  ecf().VendeItem("789", "ARROZ", "II", 2, 31.25, 0, "UN", "$", "D", -1);
  ecf().SubtotalizaCupom(0, "");
  ecf().EfetuaPagamento("Dinheiro", 62.5, "", false, 0);
  ecf().FechaCupom("", 0);
  // Changed after the sale, so the value found in the file must have been read from the printer by
  // AtualizaINI.
  ecf().NumeroSerie = "SERIE0002";
  paf_->AtualizaINI(false);
  EXPECT_EQ(paf_->gSerial, QStringLiteral("SERIE0002"));
  EXPECT_EQ(paf_->gGT, QStringLiteral("62,50"));
  const auto ini = fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini");
  // The file does not hold the plain text; the same function applied to what is stored gives it
  // back.
  EXPECT_EQ(app::EmbaralhaTexto(ini.readString("PAFECF", "Serial", "")), "SERIE0002");
  EXPECT_EQ(app::EmbaralhaTexto(ini.readString("PAFECF", "GTECF", "")), "62,50");
  EXPECT_EQ(ini.readString("FORMAPAGTO", "DINHEIRO", ""), "Dinheiro");  // the rest kept

  // Asked to, it also signs a new list of the program's files and keeps its digest.
  apptest::gravaChaveEAD(pasta_.path());
  exec(
      "insert into dados_tecnicos (id, empresa, denominacao, versao) "
      "values (1, 'SOFTHOUSE', 'EMISSOR', '1.0')");
  // The technical data are loaded before the list is asked for.
  ASSERT_TRUE(dm_->Dados_DadosTecnicos());
  // The signer and the wait are needed from here on, because the list is signed.
  paf_->ConectarEAD(fiscal_->FiscalEAD1);
  paf_->setEspera(semEspera_);
  // Emptied so that the 32 digits below can only come from this call.
  paf_->gMD5.clear();
  paf_->AtualizaINI(true);
  EXPECT_EQ(paf_->gMD5.size(), 32);
  EXPECT_TRUE(std::filesystem::exists(pasta_ / "ArqMD5.txt"));

  // Not for the consumer-invoice model, nor without the file.
  app::gModeloDocumento = 1;
  ecf().LimpaComandos();
  paf_->AtualizaINI(false);
  // Put back at once, because the global is shared with the tests that follow.
  app::gModeloDocumento = 0;
  std::filesystem::remove(pasta_ / "ArqVerifica.ini");
  paf_->AtualizaINI(false);
  // Neither call reached the printer; the second one also did not create the missing file.
  EXPECT_THAT(registro(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "ArqVerifica.ini"));
}

// The link between printer and terminal is the serial number: the row carries the serial of the
// fixture's printer, and its company and till are taken over.
TEST_F(OperacoesECF, TheTerminalOfThePrinterGivesTheCompanyAndTill) {
  exec(
      "insert into dados_pdv (caixa, ativo, serial_ecf, idempresa) values "
      "('003', 'T', 'EMISSOR0000000000001', 2)");
  EXPECT_EQ(paf_->RetornaIDEmpresa(), 2);
  EXPECT_EQ(paf_->gCaixa, QStringLiteral("003"));
  ecf().NumeroSerie = "OUTRA";
  // Set to a value other than '003' so that the check below can tell an untouched till from one
  // taken over again.
  paf_->gCaixa = QStringLiteral("007");
  // No terminal has this serial: the company is 0 and the till stays as it was.
  EXPECT_EQ(paf_->RetornaIDEmpresa(), 0);
  EXPECT_EQ(paf_->gCaixa, QStringLiteral("007"));
}

// The answer turns on field 009: FF removes the files and 0 keeps them. "9-000" and "abc-000" lack
// the three digits and are passed over, but the proper 009-000 after them still counts.
TEST_F(OperacoesECF, ARefusedDialTefAnswerIsRemoved) {
  const struct {
    const char* name;
    const char* resposta;
    bool removida;
  } casos[] = {
      {"refused", "000-000 = CRT\r\n001-000 = 1\r\n009-000 = FF\r\n999-999 = 0\r\n", true},
      {"approved", "000-000 = CRT\r\n009-000 = 0\r\n", false},
      // A line without its field's three digits is passed over, not a failure.
      {"odd lines", "ok\r\n\r\n9-000 = FF\r\nabc-000 = FF\r\n009-000 = FF\r\n", true},
  };
  testsupport::TempDir tef;
  paf_->gPathRespTEF = QString::fromStdString(tef.path().string()) + QStringLiteral("/");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // Both files are written again for each row, since a refusal in the row before has removed
    // them.
    testsupport::writeFile(tef / "INTPOS.001", c.resposta);
    testsupport::writeFile(tef / "INTPOS.STS", "001-000 = 1\r\n");
    paf_->Verifica_Campo9();
    // The answer and its status file go or stay together.
    EXPECT_EQ(std::filesystem::exists(tef / "INTPOS.001"), !c.removida);
    EXPECT_EQ(std::filesystem::exists(tef / "INTPOS.STS"), !c.removida);
  }
}

// Kind 0 counts REDUCAO_1.xml and reducao_2.XML, so the case of the letters does not matter. The
// .txt file, the folder with a matching name and OUTRO_1.xml are left out.
TEST_F(OperacoesECF, FiscalMenuFilesAreCountedByKind) {
  testsupport::TempDir menu;
  for (const char* nome :
       {"REDUCAO_1.xml", "reducao_2.XML", "REDUCAO_3.txt", "ESTOQUE_1.xml", "OUTRO_1.xml"}) {
    testsupport::writeFile(menu / nome, "<x/>");
  }
  std::filesystem::create_directory(menu / "REDUCAO_PASTA.xml");
  paf_->gPathArqMenu = QString::fromStdString(menu.path().string()) + QStringLiteral("/");
  EXPECT_EQ(paf_->RetornaQuantArqXML(0), 2);
  EXPECT_EQ(paf_->RetornaQuantArqXML(1), 1);
}

TEST_F(OperacoesECF, TheCerCounterLivesInTheSettingsFile) {
  paf_->IncrementaContadorCER();
  paf_->IncrementaContadorCER();
  // The default of -1 tells a key that was never written from a counter standing at 0.
  EXPECT_EQ(fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini").readInteger("TEF", "CER", -1),
            2);
  // The reset writes a 0; it does not remove the key.
  paf_->ZeraContadorCER();
  EXPECT_EQ(fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini").readInteger("TEF", "CER", -1),
            0);
  std::filesystem::remove(pasta_ / "ArqVerifica.ini");
  // Without the settings file the count is dropped rather than a new file begun.
  paf_->IncrementaContadorCER();
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "ArqVerifica.ini"));
}

// The simulated printer writes the command it received into the requested file, so the content of
// the file shows the call and its arguments.
TEST_F(OperacoesECF, FiscalMemoryFilesNameTheirCallRangeAndFile) {
  const std::string arquivo = (pasta_ / "memoria.txt").string();
  const QString nome = QString::fromStdString(arquivo);
  // The hours are there to be dropped: the command carries 01/03/2024 and 15/03/2024 without them.
  const fiscal::DateTime inicio = instante(2024, 3, 1, 9, 30, 0);
  const fiscal::DateTime fim = instante(2024, 3, 15, 18, 0, 0);
  const struct {
    const char* name;
    // A common shape for calls with different signatures; MemoriaFiscal gives no answer, so its
    // lambdas return true.
    std::function<bool()> chamada;
    std::string linha;
  } casos[] = {
      {"memory by reductions",
       [&] {
         paf_->MemoriaFiscal(QStringLiteral("1"), QStringLiteral("4"), {}, {}, true, false, false,
                             nome);
         return true;
       },
       "LeituraMemoriaFiscalSerial|1|4|" + arquivo + "|N"},
      {"memory by days, simplified",
       [&] {
         paf_->MemoriaFiscal({}, {}, inicio, fim, true, true, true, nome);
         return true;
       },
       "LeituraMemoriaFiscalSerial|01/03/2024|15/03/2024|" + arquivo + "|S"},
      {"mirror by COO",
       [&] {
         return paf_->EspelhoMFD(nome, QStringLiteral("3"), QStringLiteral("9"), {}, {}, false);
       },
       "PafMF_MFD_Espelho|3|9|" + arquivo},
      {"Ato COTEPE file by days", [&] { return paf_->ArqAC1704(nome, {}, {}, inicio, fim, true); },
       "PafMF_MFD_Cotepe1704|01/03/2024|15/03/2024|" + arquivo},
      {"memory binary", [&] { return paf_->ArquivoMF(nome); },
       "PafMF_ArqMF_Binario|" + arquivo + "|S"},
      {"detail memory binary", [&] { return paf_->ArquivoMFD(nome); },
       "PafMF_ArqMFD_Binario|" + arquivo + "|0|0|S"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // Removed before each call, so that the content cannot be left over from the row before.
    std::filesystem::remove(arquivo);
    EXPECT_TRUE(c.chamada());
    EXPECT_EQ(testsupport::readFile(arquivo), c.linha + "\n");
  }
  // A range that is not a number is the caller's failure.
  EXPECT_THROW(paf_->MemoriaFiscal(QStringLiteral("um"), QStringLiteral("4"), {}, {}, true, false,
                                   false, nome),
               fiscal::EConvertError);
  // The conversion error reaches the caller and no box is shown for it.
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

// The operations' working paths, each on a printer of its own: the answer, what it asked of the
// printer (a document is followed by the reading of its clock), and no box shown.
struct CasoCaminho {
  // Also the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores, without blanks.
  const char* name;
  std::function<void(app::TFiscalECF&)> prepara;  // the printer's log is emptied afterwards
  // Gives its answer as text, which lets one table hold operations that return a boolean, an
  // amount or nothing.
  std::function<std::string(pos::TFuncoesPAF&)> opera;
  const char* resposta;  // "-" for none
  std::vector<std::string> registro;
};

// GoogleTest finds this function through the namespace of the type. Without it, a failure would
// print the raw bytes of the struct instead of the name.
void PrintTo(const CasoCaminho& caso, std::ostream* out) {
  *out << caso.name;
}

// Rows without preparation need a real function here, because calling an empty std::function
// throws.
void semPreparo(app::TFiscalECF& /*e*/) {}

std::string sim(bool valor) {
  return valor ? "true" : "false";
}

// Fills the global consumer completely each time, so no row depends on what another left there.
// AbreCupomFiscal reads it: with eleven ones as the CPF the coupon opens without any consumer
// data, even though a name is set.
std::string consumidor(pos::TFuncoesPAF& p, const char* cpf) {
  app::gClienteCupom.CPF = QString::fromUtf8(cpf);
  app::gClienteCupom.Cliente = QStringLiteral("JOSE DA SILVA");
  app::gClienteCupom.Endereco = QStringLiteral("AV PAULISTA");
  app::gClienteCupom.Numero = QStringLiteral("1000");
  app::gClienteCupom.Bairro = QStringLiteral("BELA VISTA");
  return sim(p.AbreCupomFiscal());
}

// Each row stands alone, so its log lists every command of the operation and none of the
// preparation. The drawer shows why this matters: its state is asked first, and the opening
// follows only when it was closed.
const CasoCaminho kCaminhos[] = {
    {"DrawerClosedIsOpened",
     semPreparo,
     [](pos::TFuncoesPAF& p) {
       p.AbreGavetaDinheiro();
       return std::string("-");
     },
     "-",
     {"GavetaAberta", "AbreGaveta"}},
    {"DrawerAlreadyOpenGetsNoCommand",
     [](app::TFiscalECF& e) { e.AbreGaveta(); },
     [](pos::TFuncoesPAF& p) {
       p.AbreGavetaDinheiro();
       return std::string("-");
     },
     "-",
     {"GavetaAberta"}},
    {"NoCouponOpen",
     semPreparo,
     [](pos::TFuncoesPAF& p) { return sim(p.VerificaCupomAberto()); },
     "false",
     {"Estado"}},
    {"ACouponOpen",
     [](app::TFiscalECF& e) { e.AbreCupom("", "", ""); },
     [](pos::TFuncoesPAF& p) { return sim(p.VerificaCupomAberto()); },
     "true",
     {"Estado"}},
    {"TheDaysGrossSales",
     [](app::TFiscalECF& e) {
       e.AbreCupom("", "", "");
       // 2 x 6.25 = 12.50 is the expected answer; the 20 paid below includes change, which is no
       // part of the sales.
       e.VendeItem("789", "ARROZ", "II", 2, 6.25, 0, "UN", "$", "D", -1);
       e.SubtotalizaCupom(0, "");
       e.EfetuaPagamento("Dinheiro", 20, "", false, 0);
       e.FechaCupom("", 0);
     },
     [](pos::TFuncoesPAF& p) { return QString::number(p.RetornaVBECF(), 'f', 2).toStdString(); },
     "12.50",
     {"VendaBruta"}},
    {"TheDaysClosing",
     semPreparo,
     [](pos::TFuncoesPAF& p) {
       // The moment passed in goes to the printer with the reduction, date and hour.
       p.FecharAbreJornadaFiscal(instante(2024, 3, 15, 23, 0, 0));
       return std::string("-");
     },
     "-",
     {"ReducaoZ|15/03/2024 23:00:00", "DataHora"}},
    {"APaymentMethodIsProgrammed",
     semPreparo,
     [](pos::TFuncoesPAF& p) {
       p.AdicionarFormaPagtoECF(QStringLiteral("PIX"));
       return std::string("-");
     },
     "-",
     {"ProgramaFormaPagamento|PIX|S|"}},
    {"AManagerialReportIsProgrammed",
     semPreparo,
     [](pos::TFuncoesPAF& p) {
       p.AdicionarRelatorioGerencialECF(QStringLiteral("MESAS"));
       return std::string("-");
     },
     "-",
     {"ProgramaRelatoriosGerenciais|MESAS|"}},
    {"TheLastWithdrawalIsCancelled",
     [](app::TFiscalECF& e) { e.Sangria(5, "", "SANGRIA", "DINHEIRO", 0); },
     [](pos::TFuncoesPAF& p) {
       // Acts on the withdrawal made in the preparation; without it there would be nothing to
       // cancel.
       p.CancelarCupomNaoFiscal();
       return std::string("-");
     },
     "-",
     {"CancelaNaoFiscal"}},
    {"AnUnidentifiedConsumerEvenWithAName",
     semPreparo,
     [](pos::TFuncoesPAF& p) { return consumidor(p, "11111111111"); },
     "true",
     {"AbreCupom|||", "DataHora"}},
    {"AnUnidentifiedConsumerBetweenBlanks",
     semPreparo,
     [](pos::TFuncoesPAF& p) { return consumidor(p, " 11111111111 "); },
     "true",
     {"AbreCupom|||", "DataHora"}},
    {"AnIdentifiedConsumer",
     semPreparo,
     [](pos::TFuncoesPAF& p) { return consumidor(p, "111.444.777-35"); },
     "true",
     {"AbreCupom|111.444.777-35|JOSE DA SILVA|AV PAULISTA,1000-BELA VISTA", "DataHora"}},
};

// Derives from EcfTest directly, so the test body opens the printer itself. GoogleTest builds a
// new fixture for every row, and no printer state passes from one to the next.
class CaminhoECF : public EcfTest, public testing::WithParamInterface<CasoCaminho> {};

TEST_P(CaminhoECF, AWorkingPrinterDoesWhatWasAsked) {
  const CasoCaminho& caso = GetParam();
  abreImpressora();
  caso.prepara(ecf());
  // Comes after the preparation, whose own commands would otherwise appear in the comparison.
  ecf().LimpaComandos();
  EXPECT_EQ(caso.opera(*paf_), caso.resposta);
  EXPECT_EQ(registro(), caso.registro);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

// The table is defined above in the same source file, so it is initialised before this
// registration uses it.
INSTANTIATE_TEST_SUITE_P(Operacoes, CaminhoECF, testing::ValuesIn(kCaminhos),
                         [](const testing::TestParamInfo<CasoCaminho>& caso) {
                           // Replaces the row's index in the test name, so that a single operation
                           // can be picked with a filter.
                           return caso.param.name;
                         });

}  // namespace
}  // namespace postest
