// The main data module's routines on the fiscal printer through the PAF-ECF object: the
// simplified NFC-e printed as a managerial report and the fiscal coupon of a pending order. The
// printer is the component module's stand-in; what it was told, command by command, is compared
// with golden logs in tests/data/cupom_fiscal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "app/tests/periferia_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "pos/funcoes_paf.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace {

using ::testing::HasSubstr;

// The settings of a till whose printer is the component's new one (its serial number, grand
// total 0), which the checks before a coupon compare.
std::string arqVerifica() {
  return "[PAFECF]\r\nSerial=" + app::EmbaralhaTexto("EMISSOR0000000000001") +
         "\r\nGTECF=" + app::EmbaralhaTexto("0,00") +
         "\r\nModelo=2\r\nPorta=COM1\r\nCAIXA=007\r\n"
         "[FORMAPAGTO]\r\nDINHEIRO=Dinheiro\r\nCARTAO=Cartao\r\nCHEQUE=Cheque\r\nNP=Nota\r\n"
         "CARNE=Carne\r\nBOLETO=Boleto\r\nOUTROS=Outros\r\n"
         "[GERAL]\r\nDECIMAIS=2\r\nINDICE_NFCE=3\r\n";
}

class CupomFiscalTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    app::gClienteCupom = app::TClienteCupom();
    for (const char* sql : apptest::kPedidoPeriferia)
      exec(sql);
    testsupport::writeFile(appFolder_ / "ArqVerifica.ini", arqVerifica());
    paf_ = pos::TFuncoesPAF::CrieInstancia(appFolder_.path());
    paf_->ConectarRelogio(clock_);
    fiscal_ = std::make_unique<app::TDmFiscal>(appFolder_.path(), dialogs_, clock_);
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, appFolder_ / "EMISSOR8.exe",
                                            *paf_, clock_);
    dm_->setFiscal(*fiscal_);
    dm_->setCupomFiscal(*paf_);
    paf_->Conectar(fiscal_->FiscalECF1, dialogs_);
    paf_->setFileListDigest(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  }
  void TearDown() override {
    dm_.reset();
    fiscal_.reset();
    paf_.reset();
    DatabaseTest::TearDown();
  }

  void exec(const char* sql) { database().execute(QString::fromUtf8(sql)); }
  // The configuration of company 1 loaded as after login, with the NF-e environment given.
  void carrega(int ambiente) {
    database().execute(QStringLiteral("update config set nfe_ws_ambiente = ?, "
                                      "cliente_padrao = 1, nfe_ws_uf_aux = 'SP' "
                                      "where id_empresa = 1"),
                       {ambiente});
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    ASSERT_TRUE(dm_->Dados_Config(1));
    dm_->CarregaDadosEmpresa();
  }
  // The printer's command log, one command a line.
  std::string log() const {
    std::string texto;
    for (const std::string& comando : fiscal_->FiscalECF1.Comandos())
      texto += comando + "\n";
    return texto;
  }
  void confereLog(const std::string& golden) {
    testsupport::expectGolden(testsupport::testDataDir() / "cupom_fiscal" / golden, log());
  }

  testsupport::TempDir appFolder_;
  fiscal::FixedClock clock_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 32, 5, 0})};
  std::unique_ptr<pos::TFuncoesPAF> paf_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::TDmTorvane> dm_;
};

// ---------------------------------------------------------------------------------------------
// The simplified NFC-e

struct CasoGerencial {
  const char* name;
  int ambiente;
  const char* sql;  // applied to the fixture's order
  const char* golden;
};

void PrintTo(const CasoGerencial& caso, std::ostream* out) {
  *out << caso.name;
}

class GerencialNFCe : public CupomFiscalTest, public testing::WithParamInterface<CasoGerencial> {};

TEST_P(GerencialNFCe, PrintsTheNoteAsAManagerialReport) {
  const CasoGerencial& caso = GetParam();
  if (caso.sql[0] != '\0') exec(caso.sql);
  carrega(caso.ambiente);
  paf_->LeArquivoINI();
  dm_->EmitereGerecialNFCe(1, 1);
  EXPECT_TRUE(dialogs_.texts().empty()) << dialogs_.texts().front().toStdString();
  confereLog(caso.golden);
  EXPECT_FALSE(fiscal_->FiscalECF1.Ativo());
  // The report is recorded as a managerial report ("RG") of this till.
  EXPECT_EQ(scalar(QStringLiteral("select sigla || ' ' || caixa || ' ' || coo || ' ' || grg || "
                                  "' ' || hora from controledocecf")),
            QStringLiteral("RG 007 1 1 10:32:04.0000"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GerencialNFCe,
    testing::Values(CasoGerencial{"homologation_identified_consumer", 1, "",
                                  "gerencial_homologacao_consumidor.txt"},
                    CasoGerencial{"production_unidentified_consumer", 0,
                                  "update pedido set cnpjcpf = '' where id = 1",
                                  "gerencial_producao_sem_consumidor.txt"}),
    [](const testing::TestParamInfo<CasoGerencial>& caso) { return caso.param.name; });

TEST_F(CupomFiscalTest, APrinterThatDoesNotOpenPrintsNothing) {
  carrega(1);
  testsupport::writeFile(appFolder_ / "ArqVerifica.ini", "[PAFECF]\r\nModelo=2\r\n");
  paf_->LeArquivoINI();  // no port configured
  dm_->EmitereGerecialNFCe(1, 1);
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("Erro ao comunicar com ECF. Verifique o ECF!")});
  EXPECT_THAT(fiscal_->FiscalECF1.Comandos(),
              testing::ElementsAre("Operador(\"\")", "Modelo(2)", "Ativar()"));
}

TEST_F(CupomFiscalTest, AReportThatDoesNotOpenTakesNoLines) {
  carrega(1);
  paf_->LeArquivoINI();
  fiscal_->FiscalECF1.FalharNaProxima("AbreRelatorioGerencial", "Impressora ocupada");
  dm_->EmitereGerecialNFCe(1, 1);
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("Erro ao comunicar com a impressora!!!")});
  EXPECT_THAT(
      fiscal_->FiscalECF1.Comandos(),
      testing::ElementsAre("Operador(\"007\")", "Modelo(2)", "Ativar()",
                           "AbreRelatorioGerencial(3) -> Impressora ocupada", "Desativar()"));
}

TEST_F(CupomFiscalTest, WithoutTheDigestANoteCarriesNothingIsPrinted) {
  carrega(1);
  paf_->LeArquivoINI();
  // No digest held, no list of the program's files made now and none standing in the folder.
  paf_->setFileListDigest(QString());
  dm_->EmitereGerecialNFCe(1, 1);
  ASSERT_EQ(dialogs_.texts().size(), 1U);
  EXPECT_THAT(dialogs_.texts().front().toStdString(),
              testing::AllOf(testing::StartsWith("O DANFE NFC-e não foi impresso."),
                             HasSubstr("ArqMD5.txt")));
  EXPECT_TRUE(fiscal_->FiscalECF1.Comandos().empty());
}

// ---------------------------------------------------------------------------------------------
// The fiscal coupon of a pending order

struct CasoCupom {
  const char* name;
  const char* uf;
  const char* sql;
  const char* golden;
};

void PrintTo(const CasoCupom& caso, std::ostream* out) {
  *out << caso.name;
}

class CupomPendente : public CupomFiscalTest, public testing::WithParamInterface<CasoCupom> {};

TEST_P(CupomPendente, IssuesTheCouponAndConfirmsTheOrder) {
  const CasoCupom& caso = GetParam();
  database().execute(QStringLiteral("update empresa set uf = ? where id = 1"),
                     {QString::fromUtf8(caso.uf)});
  if (caso.sql[0] != '\0') exec(caso.sql);
  carrega(1);
  paf_->LeArquivoINI();
  // The printer is opened by the point of sale before a coupon.
  ASSERT_TRUE(paf_->AbrePortaSerial());
  fiscal_->FiscalECF1.LimpaComandos();

  ASSERT_TRUE(dm_->EmiteNFePendenteAutomatica(1, 1))
      << (dialogs_.texts().empty() ? std::string() : dialogs_.texts().back().toStdString());
  EXPECT_TRUE(dialogs_.texts().empty());
  confereLog(caso.golden);

  EXPECT_EQ(scalar(QStringLiteral("select confirmada || ' ' || coo || ' ' || ccf || ' ' || caixa "
                                  "|| ' ' || numserieecf || ' ' || dav from pedido where id = 1")),
            QStringLiteral("S 1 1 007 EMISSOR0000000000001 S"));
  EXPECT_EQ(scalar(QStringLiteral("select list(sigla) from controledocecf")), QStringLiteral("RV"));
  // The printer's serial number and grand total are kept in the settings file, scrambled.
  const auto ini = fiscal::IniStore::fromFile(appFolder_ / "ArqVerifica.ini");
  EXPECT_EQ(app::EmbaralhaTexto(ini.readString("PAFECF", "Serial", "")), "EMISSOR0000000000001");
  EXPECT_EQ(app::EmbaralhaTexto(ini.readString("PAFECF", "GTECF", "")), "62,50");
  EXPECT_EQ(ini.readString("PAFECF", "Porta", ""), "COM1");  // every other key kept
}

INSTANTIATE_TEST_SUITE_P(Estados, CupomPendente,
                         testing::Values(CasoCupom{"MG", "MG", "", "cupom_mg.txt"},
                                         CasoCupom{"DF", "DF", "", "cupom_df.txt"},
                                         CasoCupom{"DF_without_a_total", "DF",
                                                   "update pedido set valor_total = 0 where id = 1",
                                                   "cupom_df_sem_total.txt"},
                                         CasoCupom{"PB", "PB", "", "cupom_pb.txt"},
                                         CasoCupom{"SP_unidentified_consumer", "SP",
                                                   "update contato set cnpj_cpf = '' where id = 1",
                                                   "cupom_sp_sem_consumidor.txt"}),
                         [](const testing::TestParamInfo<CasoCupom>& caso) {
                           return caso.param.name;
                         });

// The printer numbers the items as it is given them and cancels by that number: the items go in
// the order of their numbers, not in the order the rows were written (here the cancelled one,
// written last, is item 1), and the cancellation strikes the item the order cancelled.
TEST_F(CupomFiscalTest, TheItemsGoToThePrinterByTheirNumbers) {
  exec("update pedido_itens set num_item = 4 - num_item where idpedido = 1");
  carrega(1);
  paf_->LeArquivoINI();
  ASSERT_TRUE(paf_->AbrePortaSerial());
  fiscal_->FiscalECF1.LimpaComandos();
  ASSERT_TRUE(dm_->EmiteNFePendenteAutomatica(1, 1));
  std::vector<std::string> itens;
  for (const std::string& comando : fiscal_->FiscalECF1.Comandos()) {
    if (comando.rfind("VendeItem", 0) == 0 || comando.rfind("CancelaItem", 0) == 0)
      itens.push_back(comando.substr(0, comando.find(", \"$\"")));
  }
  EXPECT_THAT(
      itens,
      testing::ElementsAre(
          R"(VendeItem("7891000315507", "ARROZ TIPO 1 PACOTE DE CINCO", "07,00", 1, 25, 0, "UN")",
          "CancelaItemVendido(1)",
          R"(VendeItem("7891234567895", "QUEIJO MUSSARELA FATIADO", "FF", 0.5, 25, 0, "KG")",
          R"(VendeItem("7891000315507", "ARROZ TIPO 1 PACOTE DE CINCO", "07,00", 2, 25, 0, "UN")"));
}

TEST_F(CupomFiscalTest, ACancelledOrderIsLeftAlone) {
  exec("update pedido set cancelado = 'S' where id = 1");
  carrega(1);
  EXPECT_TRUE(dm_->EmiteNFePendenteAutomatica(1, 1));
  EXPECT_TRUE(fiscal_->FiscalECF1.Comandos().empty());
  EXPECT_TRUE(dm_->EmiteNFePendenteAutomatica(1, 99));  // no such order
}

// The configuration's default customer, with its own address, becomes the coupon's consumer and
// goes onto the coupon's order; a default customer that does not exist changes nothing.
TEST_F(CupomFiscalTest, TheDefaultCustomerIsTheCouponsConsumer) {
  exec(
      "insert into contato (id, nome, endereco, num_end, complemento, bairro_end, cidade_end, "
      "uf_end, cep_end, cnpj_cpf, insc_rg, ativo) values (2, 'CONSUMIDOR PADRAO', 'RUA DA "
      "LOJA', '12', 'SALA 1', 'CENTRO', 'CAMPINAS', 'SP', '13010-000', '529.982.247-25', "
      "'98.765.432-1', 'T')");
  carrega(1);
  paf_->LeArquivoINI();
  app::TDmClientes clientes(database(), dialogs_, QString());
  app::gClienteCupom.Placa = QStringLiteral("ABC1D23");

  exec("update config set cliente_padrao = 99 where id_empresa = 1");
  ASSERT_TRUE(dm_->Dados_Config(1));
  dm_->PreencheClientPadraoRegistro(clientes);
  EXPECT_EQ(app::gClienteCupom.ID, 0);
  EXPECT_TRUE(app::gClienteCupom.Cliente.isEmpty());

  exec("update config set cliente_padrao = 2 where id_empresa = 1");
  ASSERT_TRUE(dm_->Dados_Config(1));
  dm_->PreencheClientPadraoRegistro(clientes);
  const app::TClienteCupom& consumidor = app::gClienteCupom;
  EXPECT_EQ(QStringList({QString::number(consumidor.ID), consumidor.Cliente, consumidor.Endereco,
                         consumidor.Numero, consumidor.Complemento, consumidor.Bairro,
                         consumidor.Cidade, consumidor.UF, consumidor.Cep, consumidor.CPF,
                         consumidor.Identidade, consumidor.Placa})
                .join(QLatin1Char('|')),
            QStringLiteral("2|CONSUMIDOR PADRAO|RUA DA LOJA|12|SALA 1|CENTRO|CAMPINAS|SP|"
                           "13010-000|529.982.247-25|98.765.432-1|ABC1D23"));

  // The coupon of an NFC-e point of sale (no fiscal printer) for order 1, as a DAV.
  app::gModeloDocumento = 1;
  ASSERT_TRUE(dm_->Dados_Pedido(1));
  QString mensagem;
  ASSERT_TRUE(dm_->IncluirCupomExecute(mensagem, true, false)) << mensagem.toStdString();
  EXPECT_EQ(scalar(QStringLiteral(
                "select idcliente || '|' || cliente || '|' || end_entrega || '|' || "
                "num_end_entrega || '|' || cid_end_entrega || '|' || cnpjcpf || '|' || placa_veic "
                "from pedido where id = 1")),
            QStringLiteral("2|CONSUMIDOR PADRAO|RUA DA LOJA|12|CAMPINAS|529.982.247-25|ABC1D23"));
}

TEST_F(CupomFiscalTest, ACouponThatCannotBeClosedLeavesTheOrderUnconfirmed) {
  carrega(1);
  paf_->LeArquivoINI();
  ASSERT_TRUE(paf_->AbrePortaSerial());
  fiscal_->FiscalECF1.FalharNaProxima("FechaCupom", "Sem papel");
  EXPECT_FALSE(dm_->EmiteNFePendenteAutomatica(1, 1));
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral(
                "Não foi possível fechar o cupom fiscal no ECF. O pedido não foi confirmado.")});
  EXPECT_EQ(scalar(QStringLiteral("select trim(confirmada) from pedido where id = 1")),
            QStringLiteral("N"));
}

// An item the order cancelled that the printer will not cancel would be charged: the coupon
// stops there and the order stays unconfirmed.
TEST_F(CupomFiscalTest, AnItemThePrinterWillNotCancelLeavesTheOrderUnconfirmed) {
  carrega(1);
  paf_->LeArquivoINI();
  ASSERT_TRUE(paf_->AbrePortaSerial());
  fiscal_->FiscalECF1.FalharNaProxima("CancelaItemVendido", "Item inexistente");
  EXPECT_FALSE(dm_->EmiteNFePendenteAutomatica(1, 1));
  ASSERT_EQ(dialogs_.texts().size(), 1U);
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("não foi cancelado no ECF. O pedido não foi confirmado."));
  EXPECT_EQ(scalar(QStringLiteral("select trim(confirmada) from pedido where id = 1")),
            QStringLiteral("N"));
}

TEST_F(CupomFiscalTest, APrinterInASaleRefusesTheCoupon) {
  carrega(1);
  paf_->LeArquivoINI();
  ASSERT_TRUE(paf_->AbrePortaSerial());
  fiscal_->FiscalECF1.AbreCupom("", "", "");
  EXPECT_FALSE(dm_->EmiteNFePendenteAutomatica(1, 1));
  EXPECT_EQ(
      dialogs_.texts(),
      std::vector<QString>{QStringLiteral("Impressora já esta em estado de venda. Verifique!")});
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from controledocecf")), QStringLiteral("0"));
}

TEST_F(CupomFiscalTest, AnItemWithoutATaxCodeStopsTheCoupon) {
  exec("update produtos set tributacao = null where id = 2");
  carrega(1);
  paf_->LeArquivoINI();
  ASSERT_TRUE(paf_->AbrePortaSerial());
  EXPECT_FALSE(dm_->EmiteNFePendenteAutomatica(1, 1));
  EXPECT_EQ(
      dialogs_.texts(),
      (std::vector<QString>{
          QStringLiteral("Aliquota do produto não esta definida!!!"),
          QStringLiteral("O item 2 não foi registrado no ECF. O pedido não foi confirmado.")}));
  EXPECT_EQ(scalar(QStringLiteral("select trim(confirmada) from pedido where id = 1")),
            QStringLiteral("N"));
}

}  // namespace
