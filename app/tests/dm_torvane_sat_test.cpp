// The SAT device driven from the company's configuration: each setting to its target, the
// network, the receipt and its printer, the CF-e of an order, the device's answer on the order
// and the return file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/fiscal_sat.h"
#include "app/tests/periferia_fixture.h"
#include "fiscal/base/core/exceptions.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using app::TFiscalSAT;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Literals are decoded as UTF-8, so accented values such as "versão 7" reach the configuration or
// a bound SQL parameter unchanged.
QVariant txt(const char* value) {
  return QString::fromUtf8(value);
}

// Dereferences the parse result unchecked, so pass only literals that parse, written with a dot.
// Text instead of a double keeps amounts such as 0.83 exact.
fiscal::Money valor(const char* text) {
  return *fiscal::Money::parse(text);
}

// sat() returns a reference to the device held inside fiscal_, the same object dm_ works on. What
// a test writes through it is therefore seen by the next dm_ call, and what dm_ sets can be read
// back without fetching it again.
class SatTest : public PeriferiaTest {
 protected:
  TFiscalSAT& sat() { return fiscal_->FiscalSAT1; }
};

// A setting, its target read back as text, and what it must hold.
struct Alvo {
  const char* nome;
  // Takes the device as const, so reading a target cannot change it. The lambdas in the tables
  // take auto& and turn their value into text, which lets strings, enums, integers and flags share
  // one table; a false flag becomes "0" through std::to_string.
  std::function<std::string(const TFiscalSAT&)> le;
  std::string esperado;
};

// Uses EXPECT rather than ASSERT, so one wrong target does not hide the others; the trace adds the
// setting's name to each failure.
void confere(const TFiscalSAT& sat, const std::vector<Alvo>& alvos) {
  for (const Alvo& alvo : alvos) {
    SCOPED_TRACE(alvo.nome);
    EXPECT_EQ(alvo.le(sat), alvo.esperado);
  }
}

// QString::number gives the short form with a dot whatever the locale, so 0.08 reads "0.08", where
// std::to_string would give "0.080000".
std::string numero(double value) {
  return QString::number(value).toStdString();
}

TEST_F(SatTest, EachSettingReachesItsTarget) {
  // The "SAT" folder must exist before AjustaFiscalSAT runs, because without it the three file
  // folders are not set.
  fs::create_directory(appFolder_ / "SAT");
  exec("insert into dados_tecnicos (id, cnpj) values (1, '99.888.777/0001-66')");
  // The two columns behave differently: crt is translated, so 2 comes out as regime value 1, while
  // crt_issqn arrives as the same 4.
  exec("update empresa set crt = 2, crt_issqn = 4 where id = 1");
  configura({{"SAT_MODELO", 2},
             {"PATH_ARQ_LOG_SAT", txt("/var/log/sat.log")},
             {"NOME_DLL_SAT", txt("libsat.so")},
             {"AMBIENTE_SAT", 0},
             {"SAT_PAG_CODIGO", 1252},
             {"SAT_UTF8", txt("N")},
             {"SAT_VERSAO", txt("0,08")}});
  // Empties the command log so that the exact list checked at the end holds just what
  // AjustaFiscalSAT sends.
  sat().LimpaComandos();
  dm_->AjustaFiscalSAT(1);

  const std::string pasta = appFolder_.path().string();
  // Not every expected value comes from configura above: the till number, the company's documents
  // and the ISSQN sharing come from the fixture's data, and the software house from
  // dados_tecnicos. The version is configured as "0,08" and must arrive as the number 0.08.
  confere(
      sat(),
      {{"SAT_MODELO", [](auto& s) { return std::string(app::SATModeloToStr(s.Modelo())); },
        "satDinamico_stdcall"},
       {"PATH_ARQ_LOG_SAT", [](auto& s) { return s.ArqLOG; }, "/var/log/sat.log"},
       {"NOME_DLL_SAT", [](auto& s) { return s.NomeDLL(); }, "libsat.so"},
       {"caixa", [](auto& s) { return std::to_string(s.Config.ide_numeroCaixa); }, "7"},
       {"AMBIENTE_SAT", [](auto& s) { return std::to_string(s.Config.ide_tpAmb); }, "0"},
       {"software house", [](auto& s) { return s.Config.ide_CNPJ; }, "99.888.777/0001-66"},
       {"CNPJ_CPF", [](auto& s) { return s.Config.emit_CNPJ; }, "11.222.333/0001-81"},
       {"INSCRICAO_RG", [](auto& s) { return s.Config.emit_IE; }, "110.042.490.114"},
       {"INSC_MUNIC", [](auto& s) { return s.Config.emit_IM; }, "1234567"},
       {"CRT", [](auto& s) { return std::to_string(s.Config.emit_cRegTrib); }, "1"},
       {"CRT_ISSQN", [](auto& s) { return std::to_string(s.Config.emit_cRegTribISSQN); }, "4"},
       {"RATEIO_ISSQN", [](auto& s) { return std::to_string(s.Config.emit_indRatISSQN); }, "1"},
       {"SAT_PAG_CODIGO", [](auto& s) { return std::to_string(s.Config.PaginaDeCodigo); }, "1252"},
       {"SAT_UTF8", [](auto& s) { return std::to_string(s.Config.EhUTF8()); }, "0"},
       {"SAT_VERSAO", [](auto& s) { return numero(s.Config.infCFe_versaoDadosEnt); }, "0.08"},
       {"PastaCFeVenda", [](auto& s) { return s.ConfigArquivos.PastaCFeVenda; },
        pasta + "/SAT/CFeVenda/"},
       {"PastaCFeCancelamento", [](auto& s) { return s.ConfigArquivos.PastaCFeCancelamento; },
        pasta + "/SAT/CFeCanc/"},
       {"PastaEnvio", [](auto& s) { return s.ConfigArquivos.PastaEnvio; }, pasta + "/SAT/Envio/"}});
  // The test created "SAT" alone, so finding these three subfolders shows that AjustaFiscalSAT
  // made them.
  for (const char* nome : {"CFeVenda", "CFeCanc", "Envio"})
    EXPECT_TRUE(fs::is_directory(appFolder_ / "SAT" / nome)) << nome;
  // The settings with setters are calls to the device.
  EXPECT_THAT(sat().Comandos(),
              ElementsAre("Modelo := satDinamico_stdcall", "NomeDLL := libsat.so",
                          "Config.EhUTF8 := false", "ConfigArquivos.SepararPorMes := false"));
}

TEST_F(SatTest, EachFileFlagReachesItsOwnTarget) {
  // The order here must match the order of alvos below, since flag i is compared with target i.
  const char* const flags[] = {"SALVAR_CFES", "SALVAR_CEF_CANC", "SALVAR_ENVIO_SAT",
                               "SAT_SEPARAR_CNPJ", "SAT_SEPARAR_MES"};
  // One flag is on in each round, so two targets swapped by mistake would fail; with all flags on
  // together the swap would go unnoticed.
  for (const char* ligada : flags) {
    SCOPED_TRACE(ligada);
    Colunas colunas{{"SAT_VERSAO", txt("0.07")}};
    // The others are written as "N" explicitly. The same device serves every round, so a flag
    // switched on in an earlier round has to be switched off again by its setting.
    for (const char* flag : flags)
      colunas.emplace_back(flag, txt(std::string(flag) == ligada ? "S" : "N"));
    configura(colunas);
    dm_->AjustaFiscalSAT(1);
    const app::TSATConfigArquivos& arquivos = sat().ConfigArquivos;
    const bool alvos[] = {arquivos.SalvarCFe, arquivos.SalvarCFeCanc, arquivos.SalvarEnvio,
                          arquivos.SepararPorCNPJ, arquivos.SepararPorMes()};
    for (std::size_t i = 0; i < std::size(flags); ++i)
      EXPECT_EQ(alvos[i], std::string(flags[i]) == ligada) << flags[i];
  }
}

TEST_F(SatTest, RegimesVersionsAndFolders) {
  // Stored crt 0 gives the Simples regime, while 1 and 2 both give the normal one. Only a capital
  // "S" turns ISSQN sharing on, as the lowercase "s" row shows. The version is accepted with a
  // dot, a comma or blanks around it.
  const struct {
    const char* name;
    int crt;
    const char* rateio;
    const char* versao;
    app::TpcnRegTrib regime;
    app::TpcnindRatISSQN rateioIssqn;
  } cases[] = {
      {"Simples Nacional", 0, "S", "0.07", app::RTSimplesNacional, app::irSim},
      {"Simples over the limit", 1, "N", "0,07", app::RTRegimeNormal, app::irNao},
      {"normal regime", 2, "s", " 0.07 ", app::RTRegimeNormal, app::irNao},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database().execute(QStringLiteral("update empresa set crt = ?, rateio_issqn = ? where id = 1"),
                       {c.crt, txt(c.rateio)});
    configura({{"SAT_VERSAO", txt(c.versao)}});
    dm_->AjustaFiscalSAT(1);
    EXPECT_EQ(sat().Config.emit_cRegTrib, c.regime);
    EXPECT_EQ(sat().Config.emit_indRatISSQN, c.rateioIssqn);
    // Compared with a tolerance of a few units in the last place, because 0.07 has no exact binary
    // form.
    EXPECT_DOUBLE_EQ(sat().Config.infCFe_versaoDadosEnt, 0.07);
  }
  // Without a "SAT" folder beside the program the three folders are left out, silently.
  EXPECT_FALSE(fs::exists(appFolder_ / "SAT"));
}

TEST_F(SatTest, ValuesTheDeviceCannotTakeAreRefused) {
  configura({{"SAT_VERSAO", txt("0,07")}});
  // The version configured above is valid, so this exception can only come from the till number,
  // which must convert to an integer.
  paf_.caixa = QStringLiteral("A1");
  EXPECT_THROW(dm_->AjustaFiscalSAT(1), fiscal::EConvertError);
  // Puts back a till number that converts ("007" is read as 7), so that the next refusal is due to
  // the version text alone.
  paf_.caixa = QStringLiteral("007");
  configura({{"SAT_VERSAO", txt("versão 7")}});
  EXPECT_THROW(dm_->AjustaFiscalSAT(1), fiscal::EConvertError);
  configura({{"SAT_VERSAO", txt("0.07")}, {"SAT_MODELO", 4}});
  // Checks both the exception type and the message, which names the setting and the refused value.
  // Model 4 is refused here, while the first test has 2 accepted.
  EXPECT_THAT([&] { dm_->AjustaFiscalSAT(1); },
              ThrowsMessage<app::EConfiguracaoFiscal>(
                  HasSubstr("Valor inválido na configuração do SAT: SAT_MODELO = 4")));
}

TEST_F(SatTest, TheNetworkSettingsReachTheirTargets) {
  // Nearly every setting gets a value of its own, so a value landing in a neighbouring field shows
  // up. Mind the names: SAT_PPPOE_LOGIN and SAT_REDE_LOGIN feed the password fields senha and
  // proxy_senha, while the user names come from the two _USER settings.
  configura({{"SAT_TIPO_REDE", 1},
             {"SAT_WIFI_SSID", txt("LOJA")},
             {"SAT_WIFI_SENHA", txt("wifi-senha")},
             {"SAT_WIFI_SEG", 3},
             {"SAT_PROTOCOLO_REDE", 2},
             {"IPFIX_IP", txt("10.0.0.5")},
             {"IPFIX_MASK", txt("255.255.255.0")},
             {"IPFIX_GATEWAY", txt("10.0.0.1")},
             {"IPFIX_DNS1", txt("10.0.0.2")},
             {"IPFIX_DNS2", txt("10.0.0.3")},
             {"SAT_PPPOE_USER", txt("pppoe-usuario")},
             {"SAT_PPPOE_LOGIN", txt("pppoe-senha")},
             {"SAT_REDE_PROXY", 1},
             {"SAT_REDE_PORTA", 3128},
             {"SAT_REDE_IP", txt("10.0.0.9")},
             {"SAT_REDE_USER", txt("proxy-usuario")},
             {"SAT_REDE_LOGIN", txt("proxy-senha")}});
  dm_->ConfiguraRedeSAT();
  // The numeric choices are stored in the configuration with the same numbers the device uses, so
  // 1, 3 and 2 come back unchanged.
  confere(sat(),
          {{"SAT_TIPO_REDE", [](auto& s) { return std::to_string(s.Rede.tipoInter); }, "1"},
           {"SAT_WIFI_SSID", [](auto& s) { return s.Rede.SSID; }, "LOJA"},
           {"SAT_WIFI_SENHA", [](auto& s) { return s.Rede.codigo; }, "wifi-senha"},
           {"SAT_WIFI_SEG", [](auto& s) { return std::to_string(s.Rede.seg); }, "3"},
           {"SAT_PROTOCOLO_REDE", [](auto& s) { return std::to_string(s.Rede.tipoLan); }, "2"},
           {"IPFIX_IP", [](auto& s) { return s.Rede.lanIP; }, "10.0.0.5"},
           {"IPFIX_MASK", [](auto& s) { return s.Rede.lanMask; }, "255.255.255.0"},
           {"IPFIX_GATEWAY", [](auto& s) { return s.Rede.lanGW; }, "10.0.0.1"},
           {"IPFIX_DNS1", [](auto& s) { return s.Rede.lanDNS1; }, "10.0.0.2"},
           {"IPFIX_DNS2", [](auto& s) { return s.Rede.lanDNS2; }, "10.0.0.3"},
           {"SAT_PPPOE_USER", [](auto& s) { return s.Rede.usuario; }, "pppoe-usuario"},
           {"SAT_PPPOE_LOGIN", [](auto& s) { return s.Rede.senha; }, "pppoe-senha"},
           {"SAT_REDE_PROXY", [](auto& s) { return std::to_string(s.Rede.proxy); }, "1"},
           {"SAT_REDE_PORTA", [](auto& s) { return std::to_string(s.Rede.proxy_porta); }, "3128"},
           {"SAT_REDE_IP", [](auto& s) { return s.Rede.proxy_ip; }, "10.0.0.9"},
           {"SAT_REDE_USER", [](auto& s) { return s.Rede.proxy_user; }, "proxy-usuario"},
           {"SAT_REDE_LOGIN", [](auto& s) { return s.Rede.proxy_senha; }, "proxy-senha"}});
}

TEST_F(SatTest, TheEscPosReceiptConfiguresTheReceiptPrinter) {
  fs::create_directories(appFolder_ / "imagens");
  // The logo is looked up under this folder and name beside the program. The receipt carries the
  // file's content, not its path, which is why Logo is later expected to be "JPEG".
  testsupport::writeFile(appFolder_ / "imagens" / "Logo_Sat.jpg", "JPEG");
  // SAT_IMPRESSORA chooses the receipt: 1 takes the ESC/POS one and its SAT_POS_* settings, 0 the
  // roll one and its SAT_IMP_* settings.
  configura({{"SAT_IMPRESSORA", 1},
             {"SAT_POS_MODELO", 4},
             {"SAT_POS_PAGCODIGO", 4},
             {"SAT_POS_PORTA", txt("/dev/usb/lp0")},
             {"SAT_POS_COLUNAS", 42},
             {"SAT_POS_LINHAS", 3},
             {"SAT_POS_ESPACO", 50},
             {"SAT_QRCODE", txt("S")},
             {"SAT_IMPUMALINHA", txt("N")}});
  app::TPosPrinterAjustes impressora;
  // fiscal_ gets just the address of this local object, so it must stay alive through the
  // PrepararImpressao call below.
  fiscal_->SetFiscalPosPrinter1(&impressora);
  dm_->PrepararImpressao(1);

  EXPECT_EQ(sat().Extrato(), &fiscal_->FiscalSATExtratoESCPOS1);
  // ElementsAre checks order as well as content: the printer is deactivated before its model, code
  // page and port are changed. The number 4 is used twice with separate meanings, selecting
  // ppEscDialeto3 as a model and pc860 as a code page.
  EXPECT_THAT(impressora.Comandos,
              ElementsAre("Desativar", "Modelo := ppEscDialeto3", "PaginaDeCodigo := pc860",
                          "Porta := /dev/usb/lp0", "ColunasFonteNormal := 42",
                          "LinhasEntreCupons := 3", "EspacoEntreLinhas := 50"));
  const app::TFiscalSATExtratoESCPOS& extrato = fiscal_->FiscalSATExtratoESCPOS1;
  EXPECT_TRUE(extrato.ImprimeQRCode);
  EXPECT_FALSE(extrato.ImprimeEmUmaLinha);
  EXPECT_EQ(extrato.Site, "Fone:1133334444 - www.bompreco.com.br");
  EXPECT_EQ(extrato.Logo, "JPEG");
}

TEST_F(SatTest, TheRollReceiptTakesItsMarginsAndAnExistingPrinter) {
  configura({{"SAT_IMPRESSORA", 0},
             {"SAT_IMP_LARGURA", 280},
             {"SAT_IMP_TOPO", 1},
             {"SAT_IMP_FUNDO", 2},
             {"SAT_IMP_ESQUERDA", 3},
             {"SAT_IMP_DIREITA", 4},
             {"SAT_IMP_PREVIEW", txt("S")},
             {"SAT_QRCODE", txt("N")},
             {"SAT_IMP_NOME", txt("Termica")}});
  dm_->PrepararImpressao(1);
  // A reference to the object inside fiscal_, not a copy, so the checks after the second
  // PrepararImpressao call see the new values through it.
  const app::TFiscalSATExtratoFortes& extrato = fiscal_->FiscalSATExtratoFortes1;
  EXPECT_EQ(sat().Extrato(), &extrato);
  EXPECT_EQ(extrato.LarguraBobina, 280);
  EXPECT_EQ(extrato.MargemSuperior, 1.0);
  EXPECT_EQ(extrato.MargemInferior, 2.0);
  EXPECT_EQ(extrato.MargemEsquerda, 3.0);
  EXPECT_EQ(extrato.MargemDireita, 4.0);
  EXPECT_TRUE(extrato.MostraPreview);
  EXPECT_FALSE(extrato.ImprimeQRCode);
  EXPECT_EQ(extrato.Site, "Fone:1133334444 - www.bompreco.com.br");
  EXPECT_EQ(extrato.Logo, "");  // no picture beside the program
  EXPECT_EQ(extrato.Impressora(), "Termica");
  // A known printer raises no dialog. This also ensures that the single message expected further
  // down belongs to the second call.
  EXPECT_TRUE(dialogs_.texts().empty());

  // A printer the system does not have is shown and left out; the routine ends normally.
  configura({{"SAT_IMP_NOME", txt("Laser do escritorio")}, {"SAT_IMP_LARGURA", 300}});
  dm_->PrepararImpressao(1);
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("Impressora não encontrada: Laser do escritorio")});
  // The refused name does not replace the one already set, yet the new width of 300 is still
  // applied: a bad printer name does not cancel the other settings.
  EXPECT_EQ(extrato.Impressora(), "Termica");
  EXPECT_EQ(extrato.LarguraBobina, 300);
}

// ---------------------------------------------------------------------------------------------
// The CF-e of an order

class GerarSatTest : public SatTest {
 protected:
  // Const access, since these tests only read the document; GerarSAT is what fills it.
  const app::TCFe& cfe() { return sat().CFe; }
};

TEST_F(GerarSatTest, TheOrderBecomesTheCFe) {
  exec("insert into dados_tecnicos (id, cnpj) values (1, '99.888.777/0001-66')");
  configura({{"SAT_FORMAT_XML", txt("S")}, {"SAT_VERSAO", txt("0.07")}});
  // Must run before GerarSAT here: it puts the company's tax regime into Config, and that regime
  // decides whether the items get CST or CSOSN codes.
  dm_->AjustaFiscalSAT(1);
  sat().LimpaComandos();
  fiscal_->sSwHAssinatura = QStringLiteral("ASSINATURA");
  // GerarSAT reports an error by returning false and showing a dialog, so the last dialog text is
  // added to the failure. The streamed part is evaluated only when the assertion fails.
  ASSERT_TRUE(dm_->GerarSAT(1)) << dialogs_.texts().back().toStdString();

  // The one command logged is the initialisation: GerarSAT builds the document but does not send
  // it.
  EXPECT_THAT(sat().Comandos(), ElementsAre("InicializaCFe"));
  EXPECT_TRUE(cfe().IdentarXML);
  EXPECT_EQ(cfe().TamanhoIdentacao, 3);
  EXPECT_EQ(cfe().ide.numeroCaixa, 7);
  EXPECT_EQ(cfe().ide.CNPJ, "99.888.777/0001-66");
  EXPECT_EQ(cfe().ide.signAC, "ASSINATURA");
  EXPECT_EQ(cfe().Emit.CNPJ, "11.222.333/0001-81");
  EXPECT_EQ(cfe().Dest.CNPJCPF, "111.444.777-35");
  EXPECT_EQ(cfe().Dest.xNome, "JOSE DA SILVA");
  EXPECT_EQ(cfe().Entrega.xLgr, "AV PAULISTA");
  EXPECT_EQ(cfe().Entrega.nro, "1000");
  EXPECT_EQ(cfe().Entrega.xCpl, "APTO 3");
  EXPECT_EQ(cfe().Entrega.xBairro, "BELA VISTA");
  EXPECT_EQ(cfe().Entrega.xMun, "SAO PAULO");
  EXPECT_EQ(cfe().Entrega.UF, "SP");

  // The cancelled third item is not part of the sale.
  ASSERT_EQ(cfe().Det.size(), 2u);
  // Refers to an element inside Det, so it must not be used after another GerarSAT call has
  // rebuilt the document.
  const app::TCFeDet& arroz = cfe().Det[0];
  EXPECT_EQ(arroz.nItem, 1);
  EXPECT_EQ(arroz.Prod.cProd, "1");
  EXPECT_EQ(arroz.Prod.cEAN, "7891000315507");
  EXPECT_EQ(arroz.Prod.NCM, "10063021");
  EXPECT_EQ(arroz.Prod.CFOP, "5102");
  EXPECT_EQ(arroz.Prod.uCom, "UN");
  EXPECT_EQ(arroz.Prod.indRegra, app::irTruncamento);
  EXPECT_EQ(arroz.Prod.qCom, 2);
  EXPECT_EQ(arroz.Prod.vUnCom, valor("25"));
  // vProd repeats the unit price here; the line total is in vItem, 2 x 25 = 50.
  EXPECT_EQ(arroz.Prod.vProd, valor("25"));
  EXPECT_EQ(arroz.Prod.vItem, valor("50"));
  // The item's code is translated for the Simples regime: 000 becomes 101 here, and 060 becomes
  // 500 for the second item.
  EXPECT_EQ(arroz.Imposto.ICMS.CSOSN, fiscal::csosn101);
  EXPECT_EQ(arroz.Imposto.ICMS.pICMS, 7);
  // 7% of the item's 50 is 3.50.
  EXPECT_EQ(arroz.Imposto.ICMS.vICMS, valor("3.5"));
  EXPECT_EQ(arroz.Imposto.PIS.CST, fiscal::pis01);
  EXPECT_EQ(arroz.Imposto.PIS.vPIS, valor("0.83"));
  EXPECT_EQ(arroz.Imposto.COFINS.vBC, valor("50"));
  EXPECT_EQ(arroz.Imposto.COFINS.vCOFINS, valor("3.8"));
  const app::TCFeDet& queijo = cfe().Det[1];
  EXPECT_EQ(queijo.nItem, 2);
  EXPECT_EQ(queijo.Prod.uCom, "KG");
  EXPECT_EQ(queijo.Imposto.ICMS.CSOSN, fiscal::csosn500);
  EXPECT_EQ(queijo.Imposto.PIS.CST, fiscal::pis01);  // no PIS value: left as added

  EXPECT_EQ(cfe().Total.vCFeLei12741, valor("12.34"));
  ASSERT_EQ(cfe().Pagto.size(), 2u);
  // A cash payment is recorded net of its change; the payments test below shows it with 20 - 2 =
  // 18.
  EXPECT_EQ(cfe().Pagto[0].cMP, app::mpDinheiro);
  EXPECT_EQ(cfe().Pagto[0].vMP, valor("50.5"));
  EXPECT_EQ(cfe().Pagto[1].cMP, app::mpCartaodeCredito);
  EXPECT_EQ(cfe().Pagto[1].vMP, valor("12"));
  // Each line ends in CR LF, the last one included. The till appears here as its original text,
  // "007", although ide.numeroCaixa holds the number 7.
  EXPECT_EQ(cfe().InfAdic.infCpl, "Valor do troco: R$2,00\r\nOPERADOR: MARIA - Caixa: 007\r\n");
}

TEST_F(GerarSatTest, AnUnidentifiedConsumerIsOnlyConsumidor) {
  // The all-ones document, an empty one and a blank one all mean an unidentified consumer, with or
  // without blanks around them. The delivery address is then left empty too, although the order
  // has one.
  for (const char* documento : {"11111111111", " 11111111111 ", "", "   "}) {
    SCOPED_TRACE(documento);
    database().execute(QStringLiteral("update pedido set cnpjcpf = ? where id = 1"),
                       {txt(documento)});
    ASSERT_TRUE(dm_->GerarSAT(1));
    EXPECT_EQ(cfe().Dest.xNome, "CONSUMIDOR");
    EXPECT_EQ(cfe().Dest.CNPJCPF, "");
    EXPECT_EQ(cfe().Entrega.xLgr, "");
    EXPECT_EQ(cfe().Entrega.UF, "");
  }
}

TEST_F(GerarSatTest, PaymentsByKindWithTheChangeOfEveryCashRow) {
  // Removes the fixture's own payments so that the rows inserted below are the only ones counted.
  exec("delete from pedido_formapag");
  const struct {
    int tipo;
    const char* descricao;
    double valor, troco;
    const char* tipoTef;
  } pagamentos[] = {
      {0, "DINHEIRO", 20, 2, nullptr}, {0, "DINHEIRO", 10, 3.5, nullptr},
      {1, "CHEQUE", 5, 0, nullptr},    {2, "CARTAO", 6, 0, "credito"},
      {2, "CARTAO", 7, 0, "CREDITO"},  {3, "NOTA", 1, 0, nullptr},
      {4, "CARNE", 2, 0, nullptr},     {5, "BOLETO", 3, 0, nullptr},
      {6, "OUTROS", 4, 0, nullptr},    {7, "PIX", 9, 0, nullptr},
      {8, "CONVENIO", 10, 0, nullptr},
  };
  int id = 0;
  for (const auto& p : pagamentos) {
    // A missing tipoTef is bound as an empty QVariant, which is stored as SQL NULL rather than as
    // an empty string.
    database().execute(
        QStringLiteral("insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, "
                       "tipo_documento, descricao, valor, troco, tipo_tef) values (?, 1, 1, 'N', "
                       "?, ?, ?, ?, ?)"),
        {++id, p.tipo, txt(p.descricao), p.valor, p.troco,
         p.tipoTef ? txt(p.tipoTef) : QVariant()});
  }
  paf_.mascara = QStringLiteral("###,###,###,##0.00");
  ASSERT_TRUE(dm_->GerarSAT(1)) << dialogs_.texts().back().toStdString();
  std::vector<std::pair<app::TpcnCodigoMP, fiscal::Money>> recebidos;
  for (const app::TCFeMP& mp : cfe().Pagto)
    recebidos.emplace_back(mp.cMP, mp.vMP);
  // Compared without regard to order, but duplicates still count: 11 rows must give exactly 10
  // payments. Rows of the same kind are not merged, so the two cash rows stay apart as 20 - 2 = 18
  // and 10 - 3.5 = 6.5. Kinds 3, 4 and 5 share one code, as do 6 and 7.
  EXPECT_THAT(recebidos, ::testing::UnorderedElementsAreArray(
                             std::vector<std::pair<app::TpcnCodigoMP, fiscal::Money>>{
                                 {app::mpDinheiro, valor("18")},
                                 {app::mpDinheiro, valor("6.5")},
                                 {app::mpCheque, valor("5")},
                                 {app::mpCartaodeDebito, valor("6")},  // "credito" is not "CREDITO"
                                 {app::mpCartaodeCredito, valor("7")},
                                 {app::mpCreditoLoja, valor("1")},
                                 {app::mpCreditoLoja, valor("2")},
                                 {app::mpCreditoLoja, valor("3")},
                                 {app::mpOutros, valor("4")},
                                 {app::mpOutros, valor("9")}}));  // kind 8 adds nothing
  // The change is added up over both cash rows, 2 + 3.5 = 5.50, and written as a single line.
  EXPECT_EQ(cfe().InfAdic.infCpl, "Valor do troco: R$5,50\r\nOPERADOR: MARIA - Caixa: 007\r\n");
}

TEST_F(GerarSatTest, SituationCodesByRegime) {
  // Only the last two digits of the stored code choose the result, as "220" giving cst20 shows.
  // The normal regime fills CST and leaves CSOSN empty; Simples fills CSOSN and leaves CST at
  // cst00, the value an added item starts with.
  const struct {
    const char* cst;
    app::TpcnRegTrib regime;
    fiscal::TpcnCSTIcms cstEsperado;
    fiscal::TpcnCSOSNIcms csosnEsperado;
  } cases[] = {
      {"000", app::RTRegimeNormal, fiscal::cst00, fiscal::csosnVazio},
      {"010", app::RTRegimeNormal, fiscal::cst10, fiscal::csosnVazio},
      {"220", app::RTRegimeNormal, fiscal::cst20, fiscal::csosnVazio},
      {"030", app::RTRegimeNormal, fiscal::cst30, fiscal::csosnVazio},
      {"040", app::RTRegimeNormal, fiscal::cst40, fiscal::csosnVazio},
      {"041", app::RTRegimeNormal, fiscal::cst41, fiscal::csosnVazio},
      {"045", app::RTRegimeNormal, fiscal::cst45, fiscal::csosnVazio},
      {"050", app::RTRegimeNormal, fiscal::cst50, fiscal::csosnVazio},
      {"051", app::RTRegimeNormal, fiscal::cst51, fiscal::csosnVazio},
      {"060", app::RTRegimeNormal, fiscal::cst60, fiscal::csosnVazio},
      {"070", app::RTRegimeNormal, fiscal::cst70, fiscal::csosnVazio},
      {"080", app::RTRegimeNormal, fiscal::cst80, fiscal::csosnVazio},
      {"081", app::RTRegimeNormal, fiscal::cst81, fiscal::csosnVazio},
      {"090", app::RTRegimeNormal, fiscal::cst90, fiscal::csosnVazio},
      {"099", app::RTRegimeNormal, fiscal::cst00, fiscal::csosnVazio},  // left as added
      {"000", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn101},
      {"010", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn203},
      {"040", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn103},
      {"041", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn400},
      {"060", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn500},
      {"020", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"030", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"045", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"050", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"051", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"070", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"080", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"081", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"090", app::RTSimplesNacional, fiscal::cst00, fiscal::csosn900},
      {"099", app::RTSimplesNacional, fiscal::cst00, fiscal::csosnVazio},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cst) + (c.regime == app::RTRegimeNormal ? " normal" : " simples"));
    database().execute(QStringLiteral("update pedido_itens set cst = ? where id = 1"),
                       {txt(c.cst)});
    // Set directly on the device, without AjustaFiscalSAT. This works because GerarSAT takes the
    // regime from Config and not from the company's row.
    sat().Config.emit_cRegTrib = c.regime;
    ASSERT_TRUE(dm_->GerarSAT(1));
    EXPECT_EQ(cfe().Det[0].Imposto.ICMS.CST, c.cstEsperado);
    EXPECT_EQ(cfe().Det[0].Imposto.ICMS.CSOSN, c.csosnEsperado);
  }
}

TEST_F(GerarSatTest, ACompanyOverTheSimplesLimitGetsCstCodes) {
  // Goes the whole way from the company's row through AjustaFiscalSAT to the items, unlike the
  // table test above, which sets the regime by hand.
  exec("update empresa set crt = 1 where id = 1");
  configura({{"SAT_VERSAO", txt("0.07")}});
  dm_->AjustaFiscalSAT(1);
  ASSERT_TRUE(dm_->GerarSAT(1));
  EXPECT_EQ(cfe().Det[0].Imposto.ICMS.CST, fiscal::cst00);
  EXPECT_EQ(cfe().Det[0].Imposto.ICMS.CSOSN, fiscal::csosnVazio);
  // The stronger of the two CST checks: cst00 on the first item is also what an untouched item
  // holds, while cst60 can only come from translating the stored code.
  EXPECT_EQ(cfe().Det[1].Imposto.ICMS.CST, fiscal::cst60);
}

TEST_F(GerarSatTest, PisAndCofinsCodesByTheirNumber) {
  // The codes are compared as numbers, so "5" is found as 05. A number with no matching code, such
  // as 48, leaves pis01 and cof01 in place.
  const struct {
    const char* cst;
    fiscal::TpcnCstPis pis;
    fiscal::TpcnCstCofins cofins;
  } cases[] = {
      {"07", fiscal::pis07, fiscal::cof07}, {"49", fiscal::pis49, fiscal::cof49},
      {"99", fiscal::pis99, fiscal::cof99}, {"5", fiscal::pis05, fiscal::cof05},
      {"48", fiscal::pis01, fiscal::cof01},  // no such code: left as added
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cst);
    database().execute(QStringLiteral("update pedido_itens set cst_pis = ?, cst_cofins = ? "
                                      "where id = 1"),
                       {txt(c.cst), txt(c.cst)});
    ASSERT_TRUE(dm_->GerarSAT(1));
    EXPECT_EQ(cfe().Det[0].Imposto.PIS.CST, c.pis);
    EXPECT_EQ(cfe().Det[0].Imposto.COFINS.CST, c.cofins);
  }
}

TEST_F(GerarSatTest, FailuresAreShownAndAnswerFalse) {
  EXPECT_FALSE(dm_->GerarSAT(99));  // no such order: nothing shown
  EXPECT_TRUE(dialogs_.texts().empty());

  // The conversion takes the last two characters, so the message quotes 'A0' and not the whole
  // '0A0'. The exception does not leave GerarSAT; it becomes a dialog and a false result.
  exec("update pedido_itens set cst = '0A0' where id = 1");
  EXPECT_FALSE(dm_->GerarSAT(1));
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("'A0' is not a valid integer value")});

  // Restores a valid code so that the till number is the only thing left to fail.
  exec("update pedido_itens set cst = '000' where id = 1");
  paf_.caixa = QStringLiteral("caixa 7");
  EXPECT_FALSE(dm_->GerarSAT(1));
  // The dialog list keeps the earlier message, so only the last entry is compared.
  EXPECT_EQ(dialogs_.texts().back(), QStringLiteral("'caixa 7' is not a valid integer value"));
}

// ---------------------------------------------------------------------------------------------
// The device's answer

TEST_F(SatTest, TheDevicesAnswerIsRecordedOnTheOrder) {
  dm_->Grava_DadosSAT(1, QStringLiteral("CFe35240311222333000181590000000010000012345"), 6000,
                      123456);
  // Joining the three columns checks them in one query; in SQL a NULL in any of them would make
  // the whole result NULL and fail the comparison.
  EXPECT_EQ(scalar(QStringLiteral("select chave_nfe || '|' || codigosefaz || '|' || numerosessao "
                                  "from pedido where id = 1")),
            QStringLiteral("CFe35240311222333000181590000000010000012345|6000|123456"));
  // A key longer than the column is refused by the database: shown, nothing written.
  dm_->Grava_DadosSAT(1, QString(120, u'9'), 1, 1);
  // Exactly one message in total also proves that the first, successful call showed nothing.
  ASSERT_EQ(dialogs_.texts().size(), 1u);
  // The refused call carried code 1, so finding 6000 shows that the columns that would have fitted
  // were not written either.
  EXPECT_EQ(scalar(QStringLiteral("select codigosefaz from pedido where id = 1")),
            QStringLiteral("6000"));
}

TEST_F(SatTest, TheReturnFileOfTheCurrentOrder) {
  // GravaArquivoRetornoSAT takes no order or company number; it works on the ones these two calls
  // have loaded, so they must come first.
  ASSERT_TRUE(dm_->Dados_Pedido(1));
  ASSERT_TRUE(dm_->Dados_Empresa(1));
  dm_->GravaArquivoRetornoSAT(QStringLiteral("06000"), QStringLiteral("Emitido com sucesso"));
  // The name joins the company's CNPJ, reduced to its digits, and the order number with an
  // underscore.
  const fs::path arquivo = appFolder_ / "Retorno" / "11222333000181_0000000042.txt";
  ASSERT_TRUE(fs::exists(arquivo));
  testsupport::expectGolden(testsupport::testDataDir() / "sat" / "retorno_pedido.txt",
                            testsupport::readFile(arquivo));
  // Written again whole, through a file renamed over the old one.
  dm_->GravaArquivoRetornoSAT(QStringLiteral("06001"), QStringLiteral("Código inválido"));
  // Fields are separated by bars and empty ones keep their place, so a reader can rely on
  // positions. The answer code stays text, which preserves the leading zero of "06001".
  EXPECT_EQ(testsupport::readFile(arquivo),
            "0000000042|40|11222333000181|15/03/2024||06001|Código inválido||||11144477735|\r\n");
  // One entry in the folder means that the second write replaced the first file and left no
  // temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(appFolder_ / "Retorno"), fs::directory_iterator()),
            1);

  // An order number that would lead out of the folder is refused.
  exec("update pedido set numdav = '../x' where id = 1");
  // Loads the order again, because the order data is held in dm_ and changing the row alone would
  // not reach the file name.
  ASSERT_TRUE(dm_->Dados_Pedido(1));
  EXPECT_THROW(dm_->GravaArquivoRetornoSAT(QStringLiteral("1"), QStringLiteral("x")),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(appFolder_ / "x.txt"));
}

TEST_F(SatTest, TheCertificateGoesToTheDeviceWhenItsFileExists) {
  // The length is given explicitly because the content has a zero byte in the middle; built from
  // the plain literal, the string would stop after "PFX".
  testsupport::writeFile(appFolder_ / "certificado.pfx", std::string("PFX\0\x01\xff", 6));
  configura({{"NFE_PATH_CERTF", txt("")}});
  fiscal_->sCodAtivacao = QStringLiteral("123456789");
  // Cleared once for all three attempts: the first two must add nothing, so the final list holds
  // the third attempt alone.
  sat().LimpaComandos();
  dm_->ComunicaCertificado();  // no file configured
  EXPECT_TRUE(sat().Comandos().empty());
  configura({{"NFE_PATH_CERTF", QString::fromStdString((appFolder_ / "outro.pfx").string())}});
  dm_->ComunicaCertificado();  // a file that does not exist
  EXPECT_TRUE(sat().Comandos().empty());
  configura(
      {{"NFE_PATH_CERTF", QString::fromStdString((appFolder_ / "certificado.pfx").string())}});
  dm_->ComunicaCertificado();
  // Six bytes, the full length of the file written above, shows that the content was not cut at
  // the zero byte.
  EXPECT_THAT(sat().Comandos(), ElementsAre("ComunicarCertificadoICPBRASIL(6 bytes)"));
}

}  // namespace
}  // namespace apptest
