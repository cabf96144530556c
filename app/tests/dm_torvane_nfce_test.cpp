// The NFC-e routines without the fiscal printer: the checks of contingency and pending notes, a
// cancellation recorded on its order, the stored XML shown, the NFC-e e-mailed over implicit
// TLS, register A2, and the datasets of the DF-e distribution download.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/periferia_fixture.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class NFCeTest : public PeriferiaTest {};

// VerificaNFeContingencia takes no order, so the update runs without a where clause and leaves the
// orders in one state. A contingency type alone is not enough: type 2 with key 3524 gives true,
// while type 2 with a null key and type 9 with an empty one give false.
TEST_F(NFCeTest, ContingencyNotesWithAKey) {
  const struct {
    const char* name;
    // Both values are SQL literals pasted into the update, which lets a case say null as well as a
    // quoted text.
    const char* tipoEmiss;
    const char* chave;
    bool existe;
  } cases[] = {
      {"contingency note with a key", "2", "'3524'", true},
      {"normal note with a key", "1", "'3524'", false},
      {"contingency note without a key", "2", "null", false},
      {"contingency note with an empty key", "9", "''", false},
      {"no emission type", "null", "'3524'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(("update pedido set nfe_tipoemiss = " + std::string(c.tipoEmiss) +
          ", chave_nfe = " + c.chave)
             .c_str());
    EXPECT_EQ(dm_->VerificaNFeContingencia(), c.existe);
  }
}

// An order is pending when it is open and carries no trace of a document. An empty key and coupon
// 0 count as none, just like null, but an emission type on its own is enough to end the pending
// state.
TEST_F(NFCeTest, PendingConsumerNotes) {
  const struct {
    const char* name;
    // A piece of a set clause, naming only the columns in which the case differs from the open
    // order written before it.
    const char* atualizacao;
    bool pendente;
  } cases[] = {
      {"open order without a document", "chave_nfe = null, coo = null, nfe_tipoemiss = null", true},
      {"empty key and coupon 0", "chave_nfe = '', coo = 0", true},
      {"confirmed", "confirmada = 'S'", false},
      {"cancelled", "cancelado = 'S'", false},
      {"with a key", "chave_nfe = '3524'", false},
      {"with a coupon", "coo = 15", false},
      {"with an emission type", "nfe_tipoemiss = 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the orders back to open before each case. Without it the 'S' left by the confirmed case
    // would still be there in the later ones, and they would give false whatever their own column
    // did.
    exec(
        "update pedido set confirmada = 'N', cancelado = 'N', chave_nfe = null, coo = null, "
        "nfe_tipoemiss = null");
    exec(("update pedido set " + std::string(c.atualizacao)).c_str());
    EXPECT_EQ(dm_->VerificaNFCePendente(), c.pendente);
  }
}

// The cancellation has to match the whole key and an authorised status. The short key 3524 and the
// key with text after it both miss the order, and the return value is how the caller learns that
// no order was changed.
TEST_F(NFCeTest, ACancellationIsRecordedOnTheAuthorisedOrderOfTheKey) {
  const QString chave = QStringLiteral("35240311222333000181650010000001231000000427");
  exec("update pedido set status_nfe = '100'");
  EXPECT_FALSE(dm_->Grava_CancelamentoNFCe(QStringLiteral("3524"), QStringLiteral("135")));
  // A value holding a quote travels bound, not pasted into the statement.
  EXPECT_FALSE(
      dm_->Grava_CancelamentoNFCe(chave + QStringLiteral("' or '1'='1"), QStringLiteral("135")));
  // Reads both columns as one text: N100 is cancelado N followed by status 100, so neither refused
  // call touched the order.
  EXPECT_EQ(scalar(QStringLiteral("select cancelado || status_nfe from pedido where id = 1")),
            QStringLiteral("N100"));
  // The second argument becomes the order's status and cancelado turns to S, which reads back as
  // S135. That new status is also what makes a repeated cancellation fail.
  EXPECT_TRUE(dm_->Grava_CancelamentoNFCe(chave, QStringLiteral("135")));
  EXPECT_EQ(scalar(QStringLiteral("select cancelado || status_nfe from pedido where id = 1")),
            QStringLiteral("S135"));
  // Only an authorised note is cancelled: the order now says 135.
  EXPECT_FALSE(dm_->Grava_CancelamentoNFCe(chave, QStringLiteral("101")));
}

// Stands in for the XML viewer and keeps what it was asked to show. The content has to be read
// inside the call, because the next LoadXML writes over the same temp.xml and the path alone would
// then lead to the newer text.
class VisualizadorGravado final : public app::VisualizadorXML {
 public:
  void Exibir(const fs::path& arquivo) override {
    arquivos.push_back(arquivo);
    conteudos.push_back(testsupport::readFile(arquivo));
  }
  std::vector<fs::path> arquivos;
  std::vector<std::string> conteudos;
};

// Both calls must give the same path, while the contents differ. The second text is much shorter
// than the first, so a file that was not truncated would show the tail of the old one.
TEST_F(NFCeTest, StoredXmlIsShownFromTempXmlBesideTheProgram) {
  VisualizadorGravado visualizador;
  const QString xml = QStringLiteral("<?xml version=\"1.0\"?>\r\n<NFe><xNome>Ação</xNome></NFe>");
  dm_->LoadXML(xml, visualizador);
  dm_->LoadXML(QStringLiteral("<NFe/>"), visualizador);
  EXPECT_THAT(visualizador.arquivos, ElementsAre(appFolder_ / "temp.xml", appFolder_ / "temp.xml"));
  // Compared as UTF-8 bytes: the accents of Ação and the CR LF after the declaration must reach
  // the file unchanged.
  EXPECT_EQ(visualizador.conteudos[0], xml.toStdString());
  EXPECT_EQ(visualizador.conteudos[1], "<NFe/>");
}

// The sink plays the mail server with a certificate from the test PKI. The settings supply host,
// port, user and password, while the CA bundle that verifies the server is the one set on
// DEDeDevi1.
TEST_F(NFCeTest, TheNoteIsMailedOverImplicitTlsWithTheServerVerified) {
  const auto& pki = fiscal::testing::testPki();
  testsupport::SmtpSinkOptions options;
  options.tls = testsupport::SmtpTls::implicit;
  options.certFile = pki.serverCertFile;
  options.keyFile = pki.serverKeyFile;
  options.user = "loja@bompreco.com.br";
  options.password = "senha-smtp";
  testsupport::SmtpSink sink(options);
  // The port is known only once the sink exists, so the sink has to be built before the settings
  // are written.
  configura({{"NFE_EMAIL_HOST", QStringLiteral("127.0.0.1")},
             {"NFE_EMAIL_PORTA", QString::number(sink.port())},
             {"NFE_EMAIL_USUARIO", QStringLiteral("loja@bompreco.com.br")},
             {"NFE_EMAIL_SENHA", QStringLiteral("senha-smtp")}});
  fiscal_->DEDeDevi1.CABundle = pki.caFile;
  fiscal_->DEDeDevi1.TimeOut = 10000;
  const QString chave = QStringLiteral("35240311222333000181650010000001231000000427");

  // Nothing without a note or an address.
  dm_->EnviarEmailNFCe(1, QStringLiteral("cliente@cliente.test"), chave);
  // From here on a note is loaded, so the next call can fail to send only because its address is
  // blank. The call before it had a good address but no note.
  fiscal_->FiscalNFe1.NotasFiscais().Add().NFe().Assign(nfetest::notaBase());
  dm_->EnviarEmailNFCe(1, QStringLiteral("   "), chave);
  // Both calls return quietly: no message reaches the server and no dialog tells the user.
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_TRUE(dialogs_.texts().empty());

  dm_->EnviarEmailNFCe(1, QStringLiteral("cliente@cliente.test"), chave);
  const std::vector<testsupport::SmtpReceived> mensagens = sink.messages();
  // Stops the test here if the mail did not arrive, since the next line indexes the first message.
  ASSERT_EQ(mensagens.size(), 1u);
  const testsupport::SmtpReceived& recebida = mensagens[0];
  EXPECT_TRUE(recebida.tls);
  EXPECT_EQ(recebida.mailFrom, "loja@bompreco.com.br");
  EXPECT_THAT(recebida.rcptTo, ElementsAre("cliente@cliente.test"));
  EXPECT_THAT(testsupport::mimeHeaders(recebida.data).at("subject"),
              HasSubstr("NFe: " + chave.toStdString()));
  // The first part is the text the customer reads. It repeats the key and closes with the
  // company's name, with CR LF line ends.
  const auto partes = testsupport::mimeParts(recebida.data);
  ASSERT_FALSE(partes.empty());
  EXPECT_THAT(partes[0].body, HasSubstr("Segue em anexo a NFe " + chave.toStdString() +
                                        "\r\n\r\nAtt,\r\n\r\nMERCADO BOM PRECO LTDA"));
  EXPECT_EQ(dialogs_.texts(), std::vector<QString>{QStringLiteral("Email enviado com sucesso!")});

  // A server whose certificate the program cannot verify gets nothing.
  fiscal_->DEDeDevi1.CABundle = (appFolder_ / "outra.pem").string();
  EXPECT_THROW(dm_->EnviarEmailNFCe(1, QStringLiteral("cliente@cliente.test"), chave),
               app::ESmtpError);
  // Still the one message of the successful call.
  EXPECT_EQ(sink.messages().size(), 1u);
}

// The last argument chooses between adding and subtracting. For DINHEIRO of type 3 on the 15th the
// row goes 48, then 48 + 10.25 = 58.25, then 58.25 - 8 = 50.25. Another description, type or day
// opens a row of its own, so six calls leave four rows.
TEST_F(NFCeTest, RegisterA2AddsToTheRowOfTheDayDescriptionAndType) {
  const fiscal::DateTime hoje = *fiscal::DateTime::fromDate(2024, 3, 15);
  const fiscal::DateTime ontem = *fiscal::DateTime::fromDate(2024, 3, 14);
  EXPECT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 3, 48, true));
  EXPECT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 3, 10.25, true));
  EXPECT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 3, 8, false));
  EXPECT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("CARTAO"), 3, 12, true));
  EXPECT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 1, 5, true));
  EXPECT_TRUE(dm_->GravaRegistroA2(ontem, QStringLiteral("DINHEIRO"), 3, 7, true));
  EXPECT_EQ(scalar(QStringLiteral(
                "select list(data_movimento || ' ' || descricao || ' ' || cod_tipo || ' ' || "
                "valor, '; ') from (select * from paf_registro_a2 order by id)")),
            QStringLiteral("2024-03-15 DINHEIRO 3 50.25; 2024-03-15 CARTAO 3 12.00; "
                           "2024-03-15 DINHEIRO 1 5.00; 2024-03-14 DINHEIRO 3 7.00"));
  // Counts the rows whose digest is missing or not 32 characters long. Zero means that rows
  // updated by a later call hold one as well as rows just inserted.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from paf_registro_a2 where md5registro is "
                                  "null or char_length(md5registro) <> 32")),
            QStringLiteral("0"));
}

// Another terminal holds the day's row past the lock time-out: the save is refused once, raising
// why, instead of reading the held row as missing and trying to add it again at each attempt; once
// the other terminal has committed, the save adds to what it left.
TEST_F(NFCeTest, RegisterA2HeldByAnotherTerminalIsRefusedOnceAndNotAddedAgain) {
  const fiscal::DateTime hoje = *fiscal::DateTime::fromDate(2024, 3, 15);
  ASSERT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 3, 48, true));
  const QString linhas = QStringLiteral(
      "select list(descricao || ' ' || valor, '; ') from (select * from paf_registro_a2 order by "
      "id)");
  app::Database outra(QStringLiteral("outro terminal"));
  outra.open(settings());
  // Held in an optional so that the test decides when the other terminal's transaction ends, in
  // the middle of the function.
  std::optional<app::Transaction> gravando(std::in_place, outra);
  // Left uncommitted, this update keeps the row locked. It also raises the value from 48 to 50,
  // which nobody else sees until the commit.
  outra.execute(QStringLiteral("update paf_registro_a2 set valor = valor + 2"));
  EXPECT_THAT([&] { dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 3, 10, true); },
              testing::ThrowsMessage<app::EDatabaseError>(
                  testing::StrEq("Outro terminal está gravando o registro \"DINHEIRO\" do dia "
                                 "15/03/2024 e não o liberou. Tente de novo em instantes.")));
  gravando->commit();
  gravando.reset();
  // One entry of 50.00 is 48 + 2: the refused 10 was not added and no second DINHEIRO row
  // appeared. The next save then gives 50 + 10 = 60.
  EXPECT_EQ(scalar(linhas), QStringLiteral("DINHEIRO 50.00"));
  EXPECT_TRUE(dm_->GravaRegistroA2(hoje, QStringLiteral("DINHEIRO"), 3, 10, true));
  EXPECT_EQ(scalar(linhas), QStringLiteral("DINHEIRO 60.00"));
}

TEST_F(NFCeTest, DistributionDatasetsTakeTheirDefaultsAndApplyAfterPost) {
  ASSERT_TRUE(dm_->Dados_Config(1));
  app::ClientDataSet& cfg = dm_->XmlCfg.Cds;
  cfg.open();
  cfg.append();
  // The defaults are in the new record right after append, before anything is posted, so a caller
  // sets only the fields that differ.
  EXPECT_EQ(cfg.fieldByName(QStringLiteral("IDDFE")).asInteger(), 1);
  EXPECT_EQ(cfg.fieldByName(QStringLiteral("TIMEINTERVAL")).asInteger(), 1000);
  EXPECT_EQ(cfg.fieldByName(QStringLiteral("IDDFEAUTOINC")).asInteger(), 0);
  EXPECT_EQ(cfg.fieldByName(QStringLiteral("ULTNSU")).asInteger(), 0);
  EXPECT_EQ(cfg.fieldByName(QStringLiteral("AUTOEXECUTE")).asInteger(), 0);
  EXPECT_EQ(cfg.fieldByName(QStringLiteral("AUTOTIMER")).asInteger(), 1000);
  cfg.post();
  // No change is left pending after the post, because the post itself sent it to the database. The
  // select that follows reads it there, and the edit of ULTNSU below behaves the same way.
  EXPECT_EQ(cfg.changeCount(), 0);
  EXPECT_EQ(scalar(QStringLiteral("select iddfe || ' ' || timeinterval || ' ' || autotimer from "
                                  "xmlcfg")),
            QStringLiteral("1 1000 1000"));
  cfg.edit();
  cfg.fieldByName(QStringLiteral("ULTNSU")).setAsInteger(345);
  cfg.post();
  EXPECT_EQ(scalar(QStringLiteral("select ultnsu from xmlcfg")), QStringLiteral("345"));

  int iddfe = 0;
  // XmlRes and XmlDfe both write to the table xmlnfe, so the counter runs across the two: the row
  // posted through XmlRes gets IDDFE 1 and the one through XmlDfe gets 2.
  for (app::DataSetTriplet* triplet : {&dm_->XmlRes, &dm_->XmlDfe}) {
    app::ClientDataSet& nfe = triplet->Cds;
    nfe.open();
    nfe.append();
    EXPECT_EQ(nfe.fieldByName(QStringLiteral("IDEMPRESA")).asInteger(), 1);
    nfe.fieldByName(QStringLiteral("IDDFE")).setAsInteger(++iddfe);
    nfe.fieldByName(QStringLiteral("CHNFE")).setAsString(QStringLiteral("3524"));
    nfe.fieldByName(QStringLiteral("NFE")).setAsString(QStringLiteral("F"));
    nfe.post();
    EXPECT_EQ(nfe.changeCount(), 0);
  }
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from xmlnfe where idempresa = 1")),
            QStringLiteral("2"));
  // A change the database refuses is raised at once: no error is tolerated.
  app::ClientDataSet& dfe = dm_->XmlDfe.Cds;
  dfe.append();
  dfe.fieldByName(QStringLiteral("IDDFE")).setAsInteger(1);  // the key of a row already there
  EXPECT_THROW(dfe.post(), app::EDatabaseError);

  // The empty statement of XmlNfe is its caller's to fill.
  app::DataSetTriplet& xmlNfe = dm_->XmlNfe;
  // The row with IDDFE 2 is the one posted through XmlDfe. The statement must be set before
  // reopen, which then makes that row the current one for the edit.
  xmlNfe.Qry.setSql(QStringLiteral("select * from xmlnfe where iddfe = 2"));
  ASSERT_TRUE(xmlNfe.reopen());
  xmlNfe.Cds.edit();
  xmlNfe.Cds.fieldByName(QStringLiteral("XNOME")).setAsString(QStringLiteral("FORNECEDOR"));
  xmlNfe.Cds.post();
  EXPECT_EQ(scalar(QStringLiteral("select xnome from xmlnfe where iddfe = 2")),
            QStringLiteral("FORNECEDOR"));
}

}  // namespace
}  // namespace apptest
