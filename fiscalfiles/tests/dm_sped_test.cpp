#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "app/modules/dm_fiscal.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscalfiles/dm_sped.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/test_paths.h"

namespace {

using spedtest::dia;

const char* const kDados =
    "[DADOS]\r\nPATH=/dados/DADOS.GDB\r\nPATHV15=/dados/BASE.GDB\r\nUSUARIO=SYSDBA\r\n"
    "SENHA=segredo\r\n";

class TDmSPEDTest : public spedtest::SpedBancoTest {
 protected:
  std::filesystem::path config() const { return pasta_ / "config.ini"; }
};

TEST_F(TDmSPEDTest, LeIniGivesTheDefaultsOfAConfigWithoutSpedSections) {
  testsupport::writeFile(config(), kDados);
  fiscalfiles::TDmSPED& dm = *dmSped_;
  dm.LeIni();  // "config.ini" beside the program
  EXPECT_EQ(dm.sCOD_VER, 0);
  EXPECT_EQ(dm.sCOD_FIN, 0);
  EXPECT_EQ(dm.sPERFIL, 0);
  EXPECT_EQ(dm.sINDICADOR, 0);
  EXPECT_EQ(dm.sBUF_LINHA, QStringLiteral("1000"));
  EXPECT_EQ(dm.sBUF_NOTA, QStringLiteral("1000"));
  EXPECT_EQ(dm.sNOTA, QStringLiteral("10"));
  EXPECT_EQ(dm.sPATH, QStringLiteral("C:\\"));
  EXPECT_EQ(dm.sCodRec, QString());
  EXPECT_FALSE(dm.sTruncado);
  EXPECT_TRUE(dm.sExibeEFD);
  EXPECT_TRUE(dm.sExibeCont);
  EXPECT_EQ(dm.sClasEstabInd, QString());
  // The built-in password, held scrambled.
  EXPECT_EQ(dm.sSenhaAcesso.toStdString(), app::EmbaralhaTexto(fiscalfiles::kSenhaPadraoSPED));
  EXPECT_NE(dm.sSenhaAcesso, QString::fromUtf8(fiscalfiles::kSenhaPadraoSPED));
  for (const int valor : {dm.sCOD_VERPC, dm.sIndicadorPC, dm.sTpEscrituracao, dm.sEscrituracao,
                          dm.sNatureza, dm.sIncidencia, dm.sAproCred, dm.sContrApur, dm.sEscrApur})
    EXPECT_EQ(valor, 0);
  // No key, no special situation (0 would declare an opening).
  EXPECT_EQ(dm.sSitEspecial, fiscalfiles::kSemSituacaoEspecial);
}

// INDICADORPC (EFD-Contribuições 0000 IND_ATIV) as written, or from the EFD's INDICADOR when the
// key is missing: an industry's, or a trader's.
TEST_F(TDmSPEDTest, ActivityOfTheContributionsFileFollowsItsKeyOrTheEfds) {
  const struct {
    const char* secoes;
    int atividade;
  } casos[] = {
      {"[SPED]\r\nINDICADOR=0\r\n", 0},
      {"[SPED]\r\nINDICADOR=1\r\n", 2},
      {"[SPED]\r\nINDICADOR=1\r\n[SPEDPC]\r\nINDICADORPC=1\r\n", 1},
      {"[SPED]\r\nINDICADOR=0\r\n[SPEDPC]\r\nINDICADORPC=9\r\n", 9},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.secoes);
    testsupport::writeFile(config(), std::string(kDados) + c.secoes);
    dmSped_->LeIni();
    EXPECT_EQ(dmSped_->sIndicadorPC, c.atividade);
  }
}

TEST_F(TDmSPEDTest, GravaIniThenLeIniGivesEveryValueBack) {
  testsupport::writeFile(config(), kDados);
  fiscalfiles::TDmSPED& dm = *dmSped_;
  dm.sCOD_VER = 19;
  dm.sCOD_FIN = 1;
  dm.sPERFIL = 2;
  dm.sINDICADOR = 1;
  dm.sBUF_LINHA = QStringLiteral("500");
  dm.sBUF_NOTA = QStringLiteral("200");
  dm.sNOTA = QStringLiteral("30");
  dm.sPATH = QStringLiteral("/srv/sped/saída");
  dm.sCodRec = QStringLiteral("046-2");
  dm.sTruncado = true;
  dm.sExibeEFD = false;
  dm.sExibeCont = false;
  dm.sClasEstabInd = QStringLiteral("05");
  // Scrambled bytes a line of the INI file could not hold as they are.
  const QString senha = QString::fromUtf8(QByteArray("A\r\n\0Bé ", 8));
  ASSERT_EQ(senha.size(), 7);
  dm.sSenhaAcesso = senha;
  dm.sCOD_VERPC = 5;
  dm.sSitEspecial = 2;
  dm.sIndicadorPC = 1;
  dm.sTpEscrituracao = 1;
  dm.sEscrituracao = 3;
  dm.sNatureza = 4;
  dm.sIncidencia = 2;
  dm.sAproCred = 1;
  dm.sContrApur = 2;
  dm.sEscrApur = 1;
  dm.GravaIni();

  fiscal::sped::TFiscalSPEDFiscal outroSped;
  fiscal::sped::TFiscalSPEDPisCofins outroSpedPC;
  fiscalfiles::TDmSPED lido(database(), pasta_.path(), outroSped, outroSpedPC, dialogs_);
  lido.LeIni(config());
  EXPECT_EQ(lido.sCOD_VER, 19);
  EXPECT_EQ(lido.sCOD_FIN, 1);
  EXPECT_EQ(lido.sPERFIL, 2);
  EXPECT_EQ(lido.sINDICADOR, 1);
  EXPECT_EQ(lido.sBUF_LINHA, dm.sBUF_LINHA);
  EXPECT_EQ(lido.sBUF_NOTA, dm.sBUF_NOTA);
  EXPECT_EQ(lido.sNOTA, dm.sNOTA);
  EXPECT_EQ(lido.sPATH, dm.sPATH);
  EXPECT_EQ(lido.sCodRec, dm.sCodRec);
  EXPECT_TRUE(lido.sTruncado);
  EXPECT_FALSE(lido.sExibeEFD);
  EXPECT_FALSE(lido.sExibeCont);
  EXPECT_EQ(lido.sClasEstabInd, QStringLiteral("05"));
  EXPECT_EQ(lido.sSenhaAcesso, senha);
  EXPECT_EQ(lido.sCOD_VERPC, 5);
  EXPECT_EQ(lido.sSitEspecial, 2);
  EXPECT_EQ(lido.sIndicadorPC, 1);
  EXPECT_EQ(lido.sTpEscrituracao, 1);
  EXPECT_EQ(lido.sEscrituracao, 3);
  EXPECT_EQ(lido.sNatureza, 4);
  EXPECT_EQ(lido.sIncidencia, 2);
  EXPECT_EQ(lido.sAproCred, 1);
  EXPECT_EQ(lido.sContrApur, 2);
  EXPECT_EQ(lido.sEscrApur, 1);

  // The connection's section is left as it was, and the file stays one line per key.
  const std::string texto = testsupport::readFile(config());
  EXPECT_EQ(texto.rfind(kDados, 0), 0u) << texto;
  const fiscal::IniStore ini = fiscal::IniStore::fromText(texto);
  EXPECT_EQ(ini.readString("SENHA", "PASSWORD", ""), "410D0A0042C3A920");
  EXPECT_EQ(ini.keys("DADOS").size(), 4u);

  // Written back after reading, the stored text is the same (never unscrambled on the way).
  lido.GravaIni();
  EXPECT_EQ(testsupport::readFile(config()), texto);
}

// The incidence is read as a customer's return reads it (app::incidenciaInformada), and a save
// of the settings writes it back only as it was given: a 0 nobody chose never comes back marked,
// nor does a missing key come back as 0.
TEST_F(TDmSPEDTest, TheIncidenceIsReadAndWrittenBackOnlyAsGiven) {
  const struct {
    const char* caso;
    const char* secao;
    bool informada;
    int incidencia;
  } casos[] = {
      {"no key", "[REGIME_APURACAO]\r\nESCRITURAAPUR=2\r\n", false, 0},
      {"an earlier first start's 0", "[REGIME_APURACAO]\r\nINCIDENCIA=0\r\n", false, 0},
      {"a 0 given", "[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\n", true, 0},
      {"a 1", "[REGIME_APURACAO]\r\nINCIDENCIA=1\r\n", true, 1},
      {"a code that is none", "[REGIME_APURACAO]\r\nINCIDENCIA=7\r\n", false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    testsupport::writeFile(config(), std::string(kDados) + c.secao);
    dmSped_->LeIni();
    EXPECT_EQ(dmSped_->sIncidenciaInformada, c.informada);
    EXPECT_EQ(dmSped_->sIncidencia, c.incidencia);
    dmSped_->GravaIni();
    const fiscal::IniStore gravado = fiscal::IniStore::fromFile(config());
    // A key the file did not hold is not made up.
    if (std::string_view(c.secao).find("INCIDENCIA=") == std::string_view::npos) {
      EXPECT_FALSE(gravado.valueExists("REGIME_APURACAO", "INCIDENCIA"));
    }
    const std::optional<app::IncidenciaPisCofins> gravada = app::incidenciaInformada(gravado);
    EXPECT_EQ(gravada.has_value(), c.informada);
    if (gravada) {
      EXPECT_EQ(static_cast<int>(*gravada), c.incidencia);
    }
    dmSped_->LeIni();
    EXPECT_EQ(dmSped_->sIncidenciaInformada, c.informada);
  }
}

TEST_F(TDmSPEDTest, APasswordNotWrittenInHexadecimalIsReadAsItStands) {
  const struct {
    const char* guardada;
    const char* lida;
  } casos[] = {
      {".*&", ".*&"},     // the scrambled text itself, as an older file holds it
      {"ABC", "ABC"},     // an odd number of hexadecimal digits
      {"2E2A26", ".*&"},  // hexadecimal
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.guardada);
    testsupport::writeFile(config(), std::string("[SENHA]\r\nPASSWORD=") + c.guardada + "\r\n");
    dmSped_->LeIni();
    EXPECT_EQ(dmSped_->sSenhaAcesso.toStdString(), c.lida);
  }
}

TEST_F(TDmSPEDTest, InscricaoNeverThrowsAndLeavesTheSharedValidatorAlone) {
  const fiscal::FixedClock relogio(spedtest::dia(2026, 3, 1));
  app::TDmFiscal dmFiscal(pasta_.path(), dialogs_, relogio);
  const fiscal::TFiscalValidador& compartilhado = dmFiscal.FiscalValidador1;
  ASSERT_EQ(compartilhado.TipoDocto(), fiscal::TFiscalValTipoDocto::docGTIN);
  const struct {
    const char* caso;
    const char* inscricao;
    const char* uf;
    bool valida;
  } casos[] = {
      {"valid in SP", "110042490114", "SP", true},
      {"valid in SP with dots", "110.042.490.114", "SP", true},
      {"valid in MG", "0623079040081", "MG", true},
      {"valid in RJ with dots and dash", "78.123.45-1", "RJ", true},
      {"wrong check digit", "110042490115", "SP", false},
      {"empty state", "110042490114", "", false},
      {"unknown state", "110042490114", "XX", false},
      {"ISENTO", "ISENTO", "SP", true},
      {"letters", "ABC", "SP", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    bool resposta = false;
    EXPECT_NO_THROW(
        resposta = dmSped_->Inscricao(QString::fromUtf8(c.inscricao), QString::fromUtf8(c.uf)));
    EXPECT_EQ(resposta, c.valida);
  }
  EXPECT_EQ(compartilhado.TipoDocto(), fiscal::TFiscalValTipoDocto::docGTIN);
}

TEST_F(TDmSPEDTest, ClientesAndFornecedoresOfThePeriod) {
  exec("insert into classificacao (id, descricao, apropriar_icms_ap) values (1, 'VENDA', 'N')");
  const char* contato = "insert into contato (id, nome, ativo) values (?, ?, 'S')";
  for (const int id : {1, 2, 3, 4, 5, 6, 7, 8, 9})
    exec(contato, {id, QStringLiteral("CONTATO %1").arg(id)});
  const char* pedido =
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_entrega, "
      "status_nfe, cancelado, numero_doc) values (?, ?, 1, 1, ?, ?, ?, ?, ?)";
  const struct {
    int cliente;
    int empresa;
    const char* quando;
    const char* status;
    const char* cancelado;
    const char* numero;
  } vendas[] = {
      {1, 1, "2026-03-01 00:00", "100", "N", "1"},      // first moment of the period
      {2, 1, "2026-03-31 15:00", "100", "N", "2"},      // 15:00 on the last day
      {1, 1, "2026-03-05 00:00", "100", "N", "3"},      // the same customer again
      {3, 1, "2026-03-10 00:00", "101", "N", "4"},      // not authorized
      {4, 1, "2026-03-10 00:00", "100", "S", "5"},      // cancelled
      {5, 2, "2026-03-10 00:00", "100", "N", "6"},      // another company
      {6, 1, "2026-04-01 00:00", "100", "N", "7"},      // after the period
      {7, 1, "2026-03-10 00:00", "100", "N", nullptr},  // no document number
  };
  int id = 0;
  for (const auto& v : vendas) {
    exec(pedido, {++id, v.cliente, v.empresa, QString::fromUtf8(v.quando),
                  QString::fromUtf8(v.status), QString::fromUtf8(v.cancelado),
                  v.numero ? QVariant(QString::fromUtf8(v.numero)) : QVariant()});
  }
  const char* compra =
      "insert into compras (id, idfornecedor, id_classificacao, idempresa, data_compra, "
      "data_emissao, status_nfe, cancelado, nota) values (?, ?, 1, ?, ?, ?, ?, ?, '1')";
  // A purchase is in the period of its entry, whenever the supplier issued it.
  const struct {
    int fornecedor;
    int empresa;
    const char* entrada;
    const char* emissao;
    const char* status;  // nullptr: none
    const char* cancelado;
  } compras[] = {
      {8, 1, "2026-03-31 23:59", "2026-03-31 10:00", nullptr, "N"},  // without status: counts
      {6, 1, "2026-03-02 08:00", "2026-02-27 10:00", "100", "N"},    // issued in February
      {7, 1, "2026-04-01 08:00", "2026-03-30 10:00", "100", "N"},    // entered in April
      {9, 1, "2026-03-10 00:00", "2026-03-10 00:00", "100", "S"},    // cancelled
      {9, 2, "2026-03-10 00:00", "2026-03-10 00:00", "100", "N"},    // another company
  };
  id = 0;
  for (const auto& c : compras) {
    exec(compra,
         {++id, c.fornecedor, c.empresa, QString::fromUtf8(c.entrada), QString::fromUtf8(c.emissao),
          c.status ? QVariant(QString::fromUtf8(c.status)) : QVariant(),
          QString::fromUtf8(c.cancelado)});
  }

  const auto ids = [](app::ClientDataSet& cds) {
    std::vector<int> lista;
    for (cds.first(); !cds.eof(); cds.next())
      lista.push_back(cds.fieldByName(QStringLiteral("ID")).asInteger());
    std::sort(lista.begin(), lista.end());
    return lista;
  };
  ASSERT_TRUE(dmSped_->Dados_Clientes(dia(2026, 3, 1), dia(2026, 3, 31), 1));
  EXPECT_THAT(ids(dmSped_->CdsClientes), testing::ElementsAre(1, 2));
  ASSERT_TRUE(dmSped_->Dados_Fornecedores(dia(2026, 3, 1), dia(2026, 3, 31), 1));
  EXPECT_THAT(ids(dmSped_->CdsFornecedor), testing::ElementsAre(6, 8));
  EXPECT_FALSE(dmSped_->Dados_Clientes(dia(2026, 2, 1), dia(2026, 2, 28), 1));
  EXPECT_FALSE(dmSped_->Dados_Fornecedores(dia(2026, 2, 1), dia(2026, 2, 28), 1));
}

TEST_F(TDmSPEDTest, EmpresaWithItsConfigurationAndTheAccountant) {
  exec("insert into contador (id, contabilidade) values (3, 'CONTAB')");
  exec("update empresa set idcontador = 3 where id = 1");
  ASSERT_TRUE(dmSped_->Dados_Empresa(1));
  EXPECT_EQ(dmSped_->CdsEmpresa.fieldByName(QStringLiteral("IDCONTADOR")).asInteger(), 3);
  EXPECT_EQ(dmSped_->CdsEmpresa.fieldByName(QStringLiteral("ID_EMPRESA")).asInteger(), 1);
  ASSERT_TRUE(dmSped_->Dados_Contador(3));
  EXPECT_EQ(dmSped_->CdsContabil.fieldByName(QStringLiteral("CONTABILIDADE")).asString(),
            QStringLiteral("CONTAB"));
  EXPECT_FALSE(dmSped_->Dados_Empresa(99));
  EXPECT_FALSE(dmSped_->Dados_Contador(99));
}

}  // namespace
