// The PAF-ECF checks before a coupon (the printer's serial number, grand total, last Reducao Z,
// date and clock, the fuel station's equipment) and the record digests of the fiscal side,
// compared after a row was changed behind the program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/periferia_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "pos/tests/ecf_fixture.h"

namespace postest {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// Each check runs against two sides prepared beforehand: a state file for the printer and
// registro60m rows for the database. The settings file is the third side, written by configura and
// read back through iniLido.
class VerificacoesPAF : public EcfTest {
 protected:
  // The printer as its state file says: grand total and last Reducao Z (CRZ, CRO, gross sale).
  void impressora(const char* grandeTotal, int crz, int cro, const char* vendaBruta) {
    // One CRZ and one CRO fill both sections, so the printer's current counters and those of its
    // last Reducao Z agree in each case. Amounts use a decimal point here, while the settings'
    // grand total uses a comma.
    testsupport::writeFile(pasta_ / "EstadoECF.ini",
                           std::string("[ECF]\r\nGrandeTotal=") + grandeTotal +
                               "\r\nCRZ=" + std::to_string(crz) + "\r\nCRO=" + std::to_string(cro) +
                               "\r\n[UltimaReducaoZ]\r\nNumCRZ=" + std::to_string(crz) +
                               "\r\nNumCRO=" + std::to_string(cro) +
                               "\r\nVendaBruta=" + vendaBruta + "\r\n");
    // The file is written first, so the printer is pointed at a complete state.
    ecf().UsarArquivoEstado(pasta_ / "EstadoECF.ini");
  }
  // The database's Reducao Z rows of a printer, the last one as given.
  void reducaoNoBanco(const char* serie, int crz, int cro, double vendaBruta) {
    // The id is drawn from the generator, so several rows can be inserted in one case without a
    // key clash. The company is fixed at 1.
    database().execute(
        QStringLiteral("insert into registro60m (id, idempresa, seriaecf, contador_reducao, "
                       "contador_reinicio, venda_bruta) values (gen_id(registro60m_id, 1), 1, ?, "
                       "?, ?, ?)"),
        {QString::fromUtf8(serie), crz, cro, vendaBruta});
  }
  struct Resultado {
    bool passou;
    QString mensagem;
  };
  // Runs one check from a fresh read of the settings, since a case may have rewritten them after
  // the port was opened. The printer stays open between calls, so the port is opened just once.
  Resultado verifica() {
    paf_->LeArquivoINI();
    if (!ecf().Ativo()) {
      // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
      // returns a value.
      EXPECT_TRUE(paf_->AbrePortaSerial());
    }
    // Commands logged before the check, opening the port included, would spoil the counts made on
    // registro().
    ecf().LimpaComandos();
    QString mensagem;
    const bool passou = paf_->VerificacoesPAFECF(mensagem);
    return {passou, mensagem};
  }
  // Settings values are stored scrambled, and the same EmbaralhaTexto that scrambles them gives
  // the plain text back. A missing key is read as an empty string.
  std::string iniLido(const char* chave) {
    return app::EmbaralhaTexto(
        fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini").readString("PAFECF", chave, ""));
  }
};

// A one-cent gap (1000,00 against 1000.01) passes and leaves the settings alone. At two cents the
// last Reducao Z decides: CRZ 3 and gross sale 500 on both sides pass, and the settings take the
// printer's 1000,02. The printer's CRO may be above the database's (2 against 1) but not below it
// (1 against 2). The gross sale has no cent of tolerance: 500.00 against 500.01 is refused. A
// refusal keeps the stored total, even the unreadable "abc".
TEST_F(VerificacoesPAF, TheGrandTotalAgreesWithinACentOrByTheLastReducaoZ) {
  const QString kGT = QStringLiteral("O GT, CRO, CRZ ou Venda bruta não confere. Verifique!");
  const struct {
    const char* name;
    const char* gtArquivo;
    const char* gtImpressora;
    int crzECF, croECF;
    const char* vbECF;
    std::optional<int> crzBanco;  // the database's last Reducao Z of the printer, when any
    int croBanco;
    double vbBanco;
    bool passa;
    QString mensagem;
    const char* gtGravado;  // the settings' grand total afterwards
  } casos[] = {
      {"a cent apart",
       "1000,00",
       "1000.01",
       3,
       1,
       "500.00",
       std::nullopt,
       0,
       0,
       true,
       {},
       "1000,00"},
      {"two cents apart", "1000,00", "1000.02", 3, 1, "500.00", 2, 1, 400, false, kGT, "1000,00"},
      {"two cents apart but the same last Reducao Z",
       "1000,00",
       "1000.02",
       3,
       1,
       "500.00",
       3,
       1,
       500,
       true,
       {},
       "1000,02"},
      {"the printer restarted since",
       "1000,00",
       "1000.02",
       3,
       2,
       "500.00",
       3,
       1,
       500,
       true,
       {},
       "1000,02"},
      {"the database counts more restarts", "1000,00", "1000.02", 3, 1, "500.00", 3, 2, 500, false,
       kGT, "1000,00"},
      {"another gross sale", "1000,00", "1000.02", 3, 1, "500.00", 3, 1, 500.01, false, kGT,
       "1000,00"},
      {"a grand total that is not a number", "abc", "1000.00", 3, 1, "500.00", 2, 1, 500, false,
       kGT, "abc"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // Rows of the previous case would otherwise serve as evidence in this one.
    database().execute(QStringLiteral("delete from registro60m"));
    // Another printer's Reducao Z is no evidence for this one.
    reducaoNoBanco("OUTRA", c.crzECF, c.croECF, 500);
    // Without a value no row exists for this printer, just the one of "OUTRA".
    if (c.crzBanco) reducaoNoBanco("EMISSOR0000000000001", *c.crzBanco, c.croBanco, c.vbBanco);
    configura(2, "EMISSOR0000000000001", c.gtArquivo);
    impressora(c.gtImpressora, c.crzECF, c.croECF, c.vbECF);
    std::vector<QString> espera;
    // The hooks are set again in each case because they capture that case's own espera by
    // reference. "fecha" marks the closing, so the vector shows the order of both calls.
    paf_->MostraEspera = [&](const QString& texto) { espera.push_back(texto); };
    paf_->FechaEspera = [&] { espera.push_back(QStringLiteral("fecha")); };

    const Resultado r = verifica();
    EXPECT_EQ(r.passou, c.passa);
    EXPECT_EQ(r.mensagem, c.mensagem);
    // The stored total changes just in the cases that pass through the last Reducao Z; the serial
    // number must survive that rewrite.
    EXPECT_EQ(iniLido("GTECF"), c.gtGravado);
    EXPECT_EQ(iniLido("Serial"), "EMISSOR0000000000001");
    // The last Reducao Z is compared only when the grand totals disagree.
    const bool comparou = std::string(c.name) != "a cent apart";
    EXPECT_EQ(std::count(registro().begin(), registro().end(), "DadosUltimaReducaoZ"),
              comparou ? 1 : 0);
    // The wait message must be closed after the comparison whether it ends in a pass or a refusal,
    // so "fecha" is expected in both.
    const std::vector<QString> esperaEsperada =
        comparou ? std::vector<QString>{QStringLiteral(
                                            "Aguarde... GT Invalido. Conferindo dados do sistema!"),
                                        QStringLiteral("fecha")}
                 : std::vector<QString>{};
    EXPECT_EQ(espera, esperaEsperada);
  }
  // The printer's answer is kept beside the program.
  EXPECT_TRUE(std::filesystem::exists(pasta_ / "TempECF.ini"));
}

// The printer stays open from case to case, so its clock is set again each time, with 0 restoring
// agreement. The clock limit lies between 900 seconds, accepted, and 960, refused; a whole day
// (-86400) is reported as a wrong date, not a wrong hour.
TEST_F(VerificacoesPAF, OtherPrintersFilesAndClocksAreRefused) {
  const struct {
    const char* name;
    const char* serial;
    bool semArquivo;
    std::int64_t relogio;  // the printer's clock ahead of the program's, in seconds
    const char* falha;     // a printer command that fails
    bool passa;
    const char* mensagem;
  } casos[] = {
      {"the expected printer", "EMISSOR0000000000001", false, 0, nullptr, true, ""},
      {"another serial number", "OUTRA", false, 0, nullptr, false,
       "Serial do ECF não confere. Verifique!"},
      {"blanks around the serial number", " EMISSOR0000000000001 ", false, 0, nullptr, true, ""},
      {"no settings file", "EMISSOR0000000000001", true, 0, nullptr, false,
       "Arquivo de configuração não encontrado. Verifique!"},
      {"the printer does not answer", "EMISSOR0000000000001", false, 0, "NumSerie", false,
       "Falha na comunicação com o ECF"},
      {"another day", "EMISSOR0000000000001", false, -86400, nullptr, false,
       "A Data ECF não confere. Verifique!"},
      {"fifteen minutes behind", "EMISSOR0000000000001", false, -900, nullptr, true, ""},
      {"sixteen minutes ahead", "EMISSOR0000000000001", false, 960, nullptr, false,
       "A hora do ECF não confere. Verifique!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    configura(2, c.serial, "0,00");
    // The settings are read while the file still exists. Removing it afterwards shows that the
    // check looks for the file itself and does not rely on the values already loaded.
    paf_->LeArquivoINI();
    if (c.semArquivo) std::filesystem::remove(pasta_ / "ArqVerifica.ini");
    ecf().SetDiferencaRelogio(c.relogio);
    if (!ecf().Ativo()) {
      ASSERT_TRUE(paf_->AbrePortaSerial());
    }
    ecf().LimpaComandos();
    // Armed after the port is open, so the failure meets the check's own request for the serial
    // number and not the opening.
    if (c.falha != nullptr) ecf().FalharNaProxima(c.falha, "Sem resposta");
    QString mensagem;
    EXPECT_EQ(paf_->VerificacoesPAFECF(mensagem), c.passa);
    EXPECT_EQ(mensagem.toStdString(), c.mensagem);
    // A serial number that differs is refused without comparing totals.
    EXPECT_THAT(registro(), Not(Contains("DadosUltimaReducaoZ")));
  }
}

// The settings name pumps, nozzles and tanks by number, and the check looks for them in the
// database. The rows are added and removed in steps, so each refusal has a known cause.
TEST_F(VerificacoesPAF, AtAFuelStationEveryConfiguredPumpNozzleAndTankIsRegistered) {
  // Both nozzles draw from tank 1 and belong to pumps 1 and 2, which have no rows yet.
  exec("insert into tanques_abastec (id, tanque_numero) values (1, 1)");
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) values (1, 1, 1, "
      "'01')");
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) values (2, 1, 2, "
      "'02')");
  // Builds the [POSTO] section with one nozzle per character of bombas. "12" gives TANQUE_1=1,
  // BOMBA_1=1, BICO_1=01, then TANQUE_2=1, BOMBA_2=2, BICO_2=02, before the values are scrambled.
  // One character per pump limits pump numbers to a single digit.
  const auto posto = [](const char* bombas) {
    std::string texto = "[POSTO]\r\n";
    int n = 1;
    for (const char* b = bombas; *b != '\0'; ++b, ++n) {
      const std::string i = std::to_string(n);
      // The first element fixes the pair's type, with a std::string value; the other two are
      // converted to it.
      for (const auto& [chave, valor] : {std::pair{"TANQUE_", std::string("1")},
                                         {"BOMBA_", std::string(1, *b)},
                                         {"BICO_", "0" + i}}) {
        // The key stays readable and just the value is scrambled, the form iniLido also expects.
        texto.append(chave).append(i).append("=").append(app::EmbaralhaTexto(valor));
        texto.append("\r\n");
      }
    }
    return texto;
  };
  // Appended to the settings' last section, [GERAL].
  const std::string kPosto = "POSTO=1\r\n";
  // Neither pump is registered: the later one is named.
  configura(2, "EMISSOR0000000000001", "0,00", kPosto + posto("12"));
  Resultado r = verifica();
  EXPECT_FALSE(r.passou);
  EXPECT_EQ(r.mensagem, QStringLiteral("Bomba número 2, Não encontrada no cadastro. Verifique!"));

  exec("insert into bombas_abastec (id, bomba_numero) values (1, 1)");
  exec("insert into bombas_abastec (id, bomba_numero) values (2, 2)");
  r = verifica();
  EXPECT_TRUE(r.passou);
  EXPECT_EQ(r.mensagem, QString());

  // Pumps and nozzles are still registered, so the missing tank is the sole reason left to refuse.
  exec("delete from tanques_abastec");
  r = verifica();
  EXPECT_EQ(r.mensagem, QStringLiteral("Tanque número 1, Não encontrada no cadastro. Verifique!"));

  // The station on without a nozzle configured.
  configura(2, "EMISSOR0000000000001", "0,00", kPosto + "[POSTO]\r\n");
  // An enabled station with an empty [POSTO] is refused; having nothing to compare does not count
  // as agreement.
  r = verifica();
  EXPECT_FALSE(r.passou);
  EXPECT_EQ(r.mensagem, QStringLiteral("Não foi detectado a configuração dos bicos. Verifique!"));
}

// ---------------------------------------------------------------------------------------------
// Record digests

class DigestosRegistro : public EcfTest {
 protected:
  // Stamping comes last, because a digest is calculated from the row as stored: a column changed
  // after carimba would make it disagree. The two registro60a rows share one parent, so one can be
  // altered while the other serves as control.
  void SetUp() override {
    EcfTest::SetUp();
    for (const char* sql : apptest::kPedidoPeriferia)
      exec(sql);
    exec("insert into dados_tecnicos (id, empresa, versao) values (1, 'SOFTHOUSE', '1.0')");
    exec("insert into registro60m (id, idempresa, seriaecf, venda_bruta) values (1, 1, 'S', 10)");
    exec(
        "insert into registro60a (id, id_reg60m, aliquota_trib, totalizador) "
        "values (1, 1, '1800', 10)");
    exec(
        "insert into registro60a (id, id_reg60m, aliquota_trib, totalizador) "
        "values (2, 1, 'F', 5)");
    exec("insert into controledocecf (id, coo, sigla, idempresa) values (1, 3, 'RV', 1)");
    exec(
        "insert into paf_registro_a2 (id, descricao, cod_tipo, valor) values (1, 'DINHEIRO', 3, "
        "8)");
    exec(
        "insert into abastecimentos (id, num_bico, encerrante, litros, preco_unit, valor_total, "
        "status_abastec, remanecente) values (1, '01', 1020, 20, 5.1, 102, 1, 'N')");
    for (const auto& [tabela, id] : kLinhas)
      carimba(tabela, id);
  }
  // The row's digest as the program stores it.
  void carimba(const char* tabela, int id) {
    // A table name can't be a bound parameter, so it is placed in the SQL text; the id is bound.
    app::DataSetTriplet linha(
        database(), QStringLiteral("select * from %1 where id = :pID").arg(QLatin1String(tabela)));
    linha.Qry.params().setValue(QStringLiteral("pID"), id);
    // A fatal failure here leaves carimba alone, and SetUp goes on to the next row.
    ASSERT_TRUE(linha.reopen()) << tabela;
    database().execute(
        QStringLiteral("update %1 set md5registro = ? where id = ?").arg(QLatin1String(tabela)),
        {QString::fromStdString(app::CalculaMD5Registro(linha.Cds)), id});
  }

  // Table and id of the rows stamped in SetUp. A row that a test expects to agree must be listed
  // here.
  static constexpr std::pair<const char*, int> kLinhas[] = {
      {"pedido", 1},          {"pedido_itens", 1},    {"pedido_itens", 2},   {"pedido_itens", 3},
      {"produtos", 1},        {"produtos", 2},        {"dados_tecnicos", 1}, {"registro60m", 1},
      {"registro60a", 1},     {"registro60a", 2},     {"controledocecf", 1}, {"pedido_formapag", 1},
      {"pedido_formapag", 2}, {"paf_registro_a2", 1}, {"abastecimentos", 1},
  };

  // One kind of record as VerificaMD5Registro takes it. For kinds 1, 6 and 8, id is the parent and
  // id1 the child: {1, 1, 2} is item 2 of order 1. The other kinds leave id1 at 0.
  struct Tipo {
    const char* name;
    int tipo, id, id1;
    const char* alteracao;  // a change made behind the program
  };
  // Kinds 2 and 3 both check produtos, so they use different products. Kind 4 passes id 0 although
  // the stored row has id 1: the technical data are found without a key. Item, totalizer and
  // payment changes touch child 2 and leave child 1 as stamped.
  static constexpr Tipo kTipos[] = {
      {"order", 0, 1, 0, "update pedido set valor_total = 99 where id = 1"},
      {"order item", 1, 1, 2, "update pedido_itens set quantidade = 9 where id = 2"},
      {"product", 2, 2, 0, "update produtos set preco_venda = 1 where id = 2"},
      {"product again", 3, 1, 0, "update produtos set descricao = 'ARROZ' where id = 1"},
      {"technical data", 4, 0, 0, "update dados_tecnicos set versao = '2.0'"},
      {"Reducao Z", 5, 1, 0, "update registro60m set venda_bruta = 11 where id = 1"},
      {"Reducao Z totalizer", 6, 1, 2, "update registro60a set totalizador = 6 where id = 2"},
      {"printer document", 7, 1, 0, "update controledocecf set coo = 4 where id = 1"},
      {"payment", 8, 1, 2, "update pedido_formapag set valor = 13 where id = 2"},
      {"fuelling", 9, 1, 0, "update abastecimentos set status_abastec = 4 where id = 1"},
      {"register A2 total", 10, 1, 0, "update paf_registro_a2 set valor = 9 where id = 1"},
  };
};

TEST_F(DigestosRegistro, AStoredDigestAgreesUntilTheRowIsChangedBehindTheProgram) {
  for (const Tipo& t : kTipos) {
    SCOPED_TRACE(t.name);
    EXPECT_TRUE(dm_->VerificaMD5Registro(t.tipo, t.id, t.id1));
  }
  std::string alteracoes;
  for (const Tipo& t : kTipos)
    alteracoes += std::string(t.alteracao) + ";\n";
  // The program's connection is closed while isql changes the rows, and opened again before the
  // exit code is asserted, so a failed script still leaves the fixture a usable database.
  database().close();
  const auto resultado = isql(QString::fromStdString(alteracoes + "commit;\n"));
  database().open(settings());
  ASSERT_EQ(resultado.exitCode, 0) << resultado.output << resultado.errors;
  for (const Tipo& t : kTipos) {
    SCOPED_TRACE(t.name);
    EXPECT_FALSE(dm_->VerificaMD5Registro(t.tipo, t.id, t.id1));
  }
  // The rows left alone still agree.
  EXPECT_TRUE(dm_->VerificaMD5Registro(1, 1, 1));
  // Their parents were changed by the script as well, so a child's digest does not depend on its
  // parent's row.
  EXPECT_TRUE(dm_->VerificaMD5Registro(6, 1, 1));
  EXPECT_TRUE(dm_->VerificaMD5Registro(8, 1, 1));
}

// Absence counts as disagreement, not as an error; an exception is kept for kinds outside 0 to 10,
// tried at both edges with -1 and 11.
TEST_F(DigestosRegistro, AMissingRowOrChildNeverAgreesAndAnUnknownKindIsAnError) {
  EXPECT_FALSE(dm_->VerificaMD5Registro(0, 99, 0));
  EXPECT_FALSE(dm_->VerificaMD5Registro(1, 1, 99));  // no such item in the order
  EXPECT_FALSE(dm_->VerificaMD5Registro(1, 99, 1));  // an item of another order
  EXPECT_FALSE(dm_->VerificaMD5Registro(6, 1, 99));
  // Payment 1 exists, but under order 1, so the parent has to match too.
  EXPECT_FALSE(dm_->VerificaMD5Registro(8, 2, 1));
  exec("delete from dados_tecnicos");
  EXPECT_FALSE(dm_->VerificaMD5Registro(4, 0, 0));
  for (const int tipo : {-1, 11}) {
    SCOPED_TRACE(tipo);
    EXPECT_THROW(dm_->VerificaMD5Registro(tipo, 1, 1), std::invalid_argument);
  }
}

// AjustarMD5Pedido accepts the order as it now stands: it renews the digests of the order and its
// items and does not bring back old values.
TEST_F(DigestosRegistro, AnOrdersDigestsAreStampedAgainInOneTransaction) {
  exec("update pedido set valor_total = 70 where id = 1");
  exec("update pedido_itens set quantidade = 3 where id = 1");
  ASSERT_FALSE(dm_->VerificaMD5Registro(0, 1, 0));
  // An item that cannot be saved keeps everything as it was.
  exec("create exception e_item_travado 'Item travado'");
  // The trigger refuses updates of item 1 alone. The order's digest must then stay stale too,
  // which shows that no part of the stamping was kept.
  exec(
      "create trigger tr_item_travado for pedido_itens before update as begin "
      "if (new.id = 1) then exception e_item_travado; end");
  EXPECT_FALSE(dm_->AjustarMD5Pedido(1));
  // xAtMD5 must be down again after a failure as well as after a success.
  EXPECT_FALSE(dm_->xAtMD5);
  EXPECT_FALSE(dm_->VerificaMD5Registro(0, 1, 0));
  EXPECT_FALSE(dm_->VerificaMD5Registro(1, 1, 1));

  exec("drop trigger tr_item_travado");
  EXPECT_TRUE(dm_->AjustarMD5Pedido(1));
  EXPECT_FALSE(dm_->xAtMD5);
  EXPECT_TRUE(dm_->VerificaMD5Registro(0, 1, 0));
  for (const int item : {1, 2, 3}) {
    SCOPED_TRACE(item);
    EXPECT_TRUE(dm_->VerificaMD5Registro(1, 1, item));
  }
  // The changed quantity is kept; just its digest was renewed.
  EXPECT_EQ(scalar(QStringLiteral("select quantidade from pedido_itens where id = 1")),
            QStringLiteral("3"));
}

}  // namespace
}  // namespace postest
