#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/mes_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/separa_linhas.h"
#include "testsupport/test_paths.h"

// The ICMS-ST assessment per state, the situation codes of purchases from Simples Nacional
// suppliers and of a Simples Nacional company's sales, and the participants abroad, on the month
// of tests/data/sped/efd_mes.sql changed row by row.

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::ThrowsMessage;

// The fields of a line of the file split at "|": [1] is the record.
std::vector<std::string> SeparaCampos(const std::string& linha) {
  std::vector<std::string> campos(1);
  for (const char c : linha) {
    if (c == '|') {
      campos.emplace_back();
    } else {
      campos.back() += c;
    }
  }
  return campos;
}

class EfdSituacoesTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    app::gIDEmpresa = 1;
    efd().sNotasEntrada = true;
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  void executa(const std::vector<std::string>& comandos) {
    for (const std::string& sql : comandos)
      exec(sql.c_str());
  }

  void bloco0() {
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                       dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 1,
                       1, 0, false, dia(2026, 3, 31), QString());
  }

  // Blocks 0, C and E of the month, read back.
  ArquivoLido blocosCeE() {
    sped_.LimpaRegistros();
    bloco0();
    efd().DadosBloco_C(ufst_, QString(), QString(), QStringLiteral("1"), dia(2026, 3, 1),
                       dia(2026, 3, 31), false, false, 1);
    efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                       QStringLiteral("1"), false, 1);
    return le(sped_.Conteudo());
  }

  static ArquivoLido le(const std::string& bytes) {
    return spedtest::LeArquivoSped(bytes, spedtest::CamposEFDICMSIPI(),
                                   spedtest::kBlocosEFDICMSIPI);
  }

  static std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
    std::vector<std::string> linhas;
    for (const LinhaSped& linha : lido.doRegistro(registro))
      linhas.push_back(spedtest::TextoLinha(linha));
    return linhas;
  }

  // Each E210 as "UF devolução ressarcimento outros-créditos retenção outros-débitos saldo
  // recolher transportar".
  static std::vector<std::string> apuracoesST(const ArquivoLido& lido) {
    std::vector<std::string> estados;
    std::string uf;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "E200") uf = linha.campos[0];
      if (linha.registro != "E210") continue;
      std::string texto = uf;
      for (const std::size_t campo : {2u, 3u, 4u, 6u, 7u, 9u, 11u, 12u})
        texto += " " + linha.campos[campo];
      estados.push_back(texto);
    }
    return estados;
  }

  // The CST_ICMS of the C170 and the C190 under the notes of participant `participante`.
  static std::vector<std::string> situacoesDe(const ArquivoLido& lido,
                                              const std::string& participante) {
    std::vector<std::string> situacoes;
    bool dele = false;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100") dele = linha.campos[2] == participante;
      if (dele && linha.registro == "C170") situacoes.push_back("C170 " + linha.campos[8]);
      if (dele && linha.registro == "C190") situacoes.push_back("C190 " + linha.campos[0]);
    }
    return situacoes;
  }
};

// A change to the month and what the file then holds.
struct Caso {
  const char* nome;
  std::vector<std::string> alteracoes;
  std::vector<std::string> esperado;
};

void PrintTo(const Caso& caso, std::ostream* saida) {
  *saida << caso.nome;
}

std::string NomeDoCaso(const testing::TestParamInfo<Caso>& caso) {
  return caso.param.nome;
}

// The ST retained on the sales (RJ 45,60 and MG 22,80, CFOP 6401) is each destination state's
// retention; the ST of a return of goods sold under ST and of a refund is the state's credit; the
// ST a supplier retained on a purchase (SP, 1403) is none of the company's assessment; the "other"
// fields stay for adjustments.
class ApuracaoSTTest : public EfdSituacoesTest, public testing::WithParamInterface<Caso> {};

TEST_P(ApuracaoSTTest, AssessesEachStateFromRetainedReturnedAndRefundedST) {
  executa(GetParam().alteracoes);
  EXPECT_THAT(apuracoesST(blocosCeE()), ElementsAreArray(GetParam().esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ApuracaoSTTest,
    testing::Values(Caso{"MesComoEsta",
                         {},
                         {"RJ 0,00 0,00 0,00 45,60 0,00 45,60 45,60 0,00",
                          "MG 0,00 0,00 0,00 22,80 0,00 22,80 22,80 0,00"}},
                    Caso{"DevolucaoDeVendaComSTVindaDoRJ",
                         {"update compras set idfornecedor = 23 where id = 1",
                          "update compras_itens set cfop = '2410' where id = 2"},
                         {"RJ 18,00 0,00 0,00 45,60 0,00 27,60 27,60 0,00",
                          "MG 0,00 0,00 0,00 22,80 0,00 22,80 22,80 0,00"}},
                    Caso{"RessarcimentoNoEstadoSemRetencao",
                         {"update compras_itens set cfop = '1603' where id = 2"},
                         {"SP 0,00 18,00 0,00 0,00 0,00 0,00 0,00 18,00",
                          "RJ 0,00 0,00 0,00 45,60 0,00 45,60 45,60 0,00",
                          "MG 0,00 0,00 0,00 22,80 0,00 22,80 22,80 0,00"}},
                    Caso{"VendaComSTDentroDoEstado",
                         {"update pedido_itens set cfop = '5401' where id = 6"},
                         {"RJ 0,00 0,00 0,00 45,60 0,00 45,60 45,60 0,00",
                          "SP 0,00 0,00 0,00 22,80 0,00 22,80 22,80 0,00"}}),
    NomeDoCaso);

// A purchase whose supplier's note carried a CSOSN in the situation column is declared with the
// situation an acquirer outside the Simples Nacional gives it, after the product's origin; 300,
// 400 and 500, which also read as situations, only when the supplier is known to be in the Simples
// Nacional (its register, or another code of the same note).
class CompraDoSimplesTest : public EfdSituacoesTest, public testing::WithParamInterface<Caso> {};

TEST_P(CompraDoSimplesTest, DeclaresTheAcquirersSituation) {
  executa(GetParam().alteracoes);
  EXPECT_THAT(situacoesDe(blocosCeE(), "F00021"), ElementsAreArray(GetParam().esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CompraDoSimplesTest,
    testing::Values(Caso{"SoPodeSerCsosn",
                         {"update compras_itens set cst = '101' where id = 1"},
                         {"C170 090", "C170 010", "C190 010", "C190 090"}},
                    Caso{"OrigemDoProduto",
                         {"update compras_itens set cst = '103' where id = 1",
                          "update produtos set cst_interno = '200' where id = 100"},
                         {"C170 240", "C170 010", "C190 010", "C190 240"}},
                    Caso{"OrigemDeUmCsosnNoCadastroDoProdutoNaoConta",
                         {"update compras_itens set cst = '102' where id = 1",
                          "update produtos set cst_interno = '102' where id = 100"},
                         {"C170 090", "C170 010", "C190 010", "C190 090"}},
                    Caso{"QuinhentosDeFornecedorDoSimples",
                         {"update compras_itens set cst = '500' where id = 1",
                          "update contato set crt = 1 where id = 21"},
                         {"C170 060", "C170 010", "C190 010", "C190 060"}},
                    Caso{"QuinhentosNaNotaComOutroCsosn",
                         {"update compras_itens set cst = '500' where id = 1",
                          "update compras_itens set cst = '202' where id = 2"},
                         {"C170 060", "C170 060", "C190 060", "C190 060"}},
                    Caso{"QuinhentosDeFornecedorDoRegimeNormal",
                         {"update compras_itens set cst = '500' where id = 1",
                          "update contato set crt = 3 where id = 21"},
                         {"C170 500", "C170 010", "C190 010", "C190 500"}},
                    Caso{"ImuneETributadoSemCredito",
                         {"update compras_itens set cst = '300' where id = 1",
                          "update compras_itens set cst = '900' where id = 2"},
                         {"C170 041", "C170 090", "C190 041", "C190 090"}}),
    NomeDoCaso);

// A CSOSN where a situation belongs in a sale of a company outside the Simples Nacional stops the
// file naming the order, 102 and 202 too (never origin 1 or 2 with the fuels' 02); so does a code
// of neither table, and a fuels' situation on a product that is no fuel (a brick).
TEST_F(EfdSituacoesTest, ASaleWithACsosnOutsideTheSimplesStopsTheFile) {
  const struct {
    const char* cst;
    const char* mensagem;
  } casos[] = {
      {"101", "é um CSOSN"},
      {"102", "é um CSOSN"},
      {"202", "é um CSOSN"},
      {"099", "não é uma situação tributária do ICMS"},
      {"061", "o produto 100 não é um combustível"},
      {"15", "o produto 100 não é um combustível"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cst);
    database().execute(QStringLiteral("update pedido_itens set cst = ? where id = 1"),
                       {QString::fromLatin1(c.cst)});
    EXPECT_THAT([&] { blocosCeE(); },
                ThrowsMessage<fiscalfiles::EDadoSPED>(
                    AllOf(HasSubstr("coluna cst de pedido 1"), HasSubstr(c.mensagem))));
  }
}

// A company in the Simples Nacional (CRT stored as 0) declares its sales with their CSOSN, its
// purchases with the acquirer's situation; an order without a CSOSN stops the file naming it.
TEST_F(EfdSituacoesTest, ASimplesNacionalCompanyDeclaresItsSalesWithTheirCsosn) {
  executa({"update empresa set crt = 0 where id = 1", "update pedido_itens set csosn = '102'",
           "update pedido_itens set csosn = '202' where cfop = '6401'",
           "update registro61 set cst = '102'"});
  const ArquivoLido lido = blocosCeE();
  EXPECT_THAT(situacoesDe(lido, "C00040"), ElementsAre("C190 202"));
  EXPECT_THAT(situacoesDe(lido, "C00042"), ElementsAre("C170 102", "C190 102"));
  EXPECT_THAT(situacoesDe(lido, "F00021"),
              ElementsAre("C170 000", "C170 010", "C190 000", "C190 010"));
  EXPECT_THAT(apuracoesST(lido), ElementsAre("RJ 0,00 0,00 0,00 45,60 0,00 45,60 45,60 0,00",
                                             "MG 0,00 0,00 0,00 22,80 0,00 22,80 22,80 0,00"));

  exec("update pedido_itens set csosn = null where id = 1");
  EXPECT_THAT([&] { blocosCeE(); },
              ThrowsMessage<fiscalfiles::EDadoSPED>(HasSubstr("coluna csosn de pedido 1")));
}

// EFD-Contribuições of a Simples Nacional company, over the sub-limit too (stored 1): refused,
// exit 1, the older file kept.
TEST_F(EfdSituacoesTest, ASimplesNacionalCompanyFilesNoContribuicoes) {
  const std::filesystem::path saida = pasta_ / "contribuicoes.txt";
  // An earlier file of the company, which the tool would replace but for the refusal.
  const std::string anterior =
      "|0000|006|0|||01032026|31032026|POSTO E MATERIAIS LTDA|11222333000181|SP|3550308||00|0|\r\n";
  for (const int crt : {0, 1}) {
    SCOPED_TRACE(crt);
    exec("update empresa set crt = ? where id = 1", {crt});
    testsupport::writeFile(saida, anterior);
    const testsupport::CommandResult resultado =
        emissorSped("contribuicoes",
                    "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
                    "INFORMADA=1\r\nESCRITURAAPUR=2\r\n",
                    {}, saida);
    EXPECT_EQ(resultado.exitCode, 1);
    EXPECT_THAT(resultado.errors, HasSubstr("Simples Nacional não entregam a EFD-Contribuições"));
    EXPECT_EQ(testsupport::readFile(saida), anterior);
  }
}

// A company whose regime an upgrade left to be confirmed gets none of its three files, each
// refused (exit 1) with the sentence that says how to confirm it, until it is confirmed.
TEST_F(EfdSituacoesTest, ACompanyWhoseRegimeIsToBeConfirmedGetsNoFile) {
  exec("update empresa set crt = 1, crt_a_confirmar = 'S' where id = 1");
  const struct {
    const char* comando;
    const char* configuracao;
    const char* recusa;
  } arquivos[] = {
      {"efd",
       "[SPED]\r\nCOD_VER=19\r\nPERFIL=1\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODREC_ST_SP=063-2\r\n",
       "A EFD ICMS/IPI não foi gerada: o regime tributário da empresa 1"},
      {"contribuicoes",
       "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_INFORMADA="
       "1\r\nESCRITURAAPUR=2\r\n",
       "A EFD-Contribuições não foi gerada: o regime tributário da empresa 1"},
      {"sintegra", "", "O arquivo do Sintegra não foi gerado: o regime tributário da empresa 1"},
  };
  for (const auto& a : arquivos) {
    SCOPED_TRACE(a.comando);
    const std::filesystem::path saida = pasta_ / (std::string(a.comando) + ".txt");
    const testsupport::CommandResult resultado = emissorSped(a.comando, a.configuracao, {}, saida);
    EXPECT_EQ(resultado.exitCode, 1) << resultado.errors;
    EXPECT_THAT(resultado.errors,
                AllOf(HasSubstr(a.recusa),
                      HasSubstr(pasta_.path().string() + "/emissor-criabanco --pasta " +
                                pasta_.path().string() + " --confirma-regime CRT --id-empresa 1")));
    EXPECT_FALSE(std::filesystem::exists(saida));
  }
}

// A participant abroad (municipality 9999999 or state EX) is declared with its country, without
// municipality, registration or CNPJ/CPF; one without a country, and a Brazilian one without CNPJ
// or CPF, stop the file naming it.
TEST_F(EfdSituacoesTest, DeclaresParticipantsAbroadWithTheirCountry) {
  const struct {
    const char* nome;
    const char* alteracao;
    const char* linha;     // the 0150 of customer 40
    const char* mensagem;  // of the refusal instead
  } casos[] = {
      {"abroad",
       "update contato set codcidade = '9999999', uf_end = 'EX', cnpj_cpf = null, "
       "insc_rg = null, cod_pais = '2496' where id = 40",
       "|0150|C00040|LOJA RIO|02496||||||AV ATLANTICA|100||COPACABANA|", nullptr},
      {"abroad by its state, a document kept in the register",
       "update contato set uf_end = 'EX', cod_pais = '1600' where id = 40",
       "|0150|C00040|LOJA RIO|01600||||||AV ATLANTICA|100||COPACABANA|", nullptr},
      {"abroad without a country",
       "update contato set codcidade = '9999999', cnpj_cpf = null where id = 40", nullptr,
       "O participante C00040 (LOJA RIO) está no exterior"},
      {"abroad in Brazil",
       "update contato set codcidade = '9999999', cod_pais = '1058' where id = 40", nullptr,
       "não tem o país no cadastro"},
      {"Brazilian without CNPJ or CPF", "update contato set cnpj_cpf = '' where id = 40", nullptr,
       "O participante C00040 (LOJA RIO) não tem CNPJ nem CPF"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec(
        "update contato set codcidade = '3304557', uf_end = 'RJ', cnpj_cpf = "
        "'27.865.757/0001-02', insc_rg = '86123456', cod_pais = null where id = 40");
    exec(c.alteracao);
    sped_.LimpaRegistros();
    if (c.linha == nullptr) {
      EXPECT_THAT([&] { bloco0(); }, ThrowsMessage<fiscalfiles::EDadoSPED>(HasSubstr(c.mensagem)));
      continue;
    }
    bloco0();
    const ArquivoLido lido = le(sped_.Conteudo());
    EXPECT_THAT(lido.problemas, IsEmpty());
    EXPECT_THAT(textos(lido, "0150"), testing::Contains(std::string(c.linha)));
  }
}

// The varied month holds the purchases of a Simples Nacional supplier, a return of goods sold
// under ST and an export to a customer abroad: its EFD declares each as above.
class MesVariadoSituacoesTest : public spedtest::SpedBancoTest {};

TEST_F(MesVariadoSituacoesTest, DeclaresTheMonthsSimplesPurchasesReturnAndExport) {
  fiscaltest::GeraMesFiscal(database(), 100);
  const std::filesystem::path saida = pasta_ / "efd.txt";
  const testsupport::CommandResult resultado = emissorSped(
      "efd",
      "[SPED]\r\nCOD_VER=19\r\nPERFIL=1\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODREC_ST_SP=063-2\r\n",
      {"--entradas"}, saida, "01/03/2026", "31/03/2026", 300);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  bool exterior = false, devolucao = false;
  std::vector<std::string> situacoesDoSimples;
  bool doSimples = false;
  for (const std::string& linha : testsupport::separaLinhas(testsupport::readFile(saida))) {
    const std::vector<std::string> campos = SeparaCampos(linha);
    if (campos.size() < 2) continue;
    const std::string& registro = campos[1];
    if (registro == "0150" && campos[4] == "02496") exterior = campos[8].empty();
    if (registro == "C100") doSimples = campos[4] == "F01001";
    if (doSimples && registro == "C190") situacoesDoSimples.push_back(campos[2].substr(1));
    if (registro == "E210" && campos[4] != "0,00") devolucao = true;
  }
  EXPECT_TRUE(exterior) << "the customer abroad with its country and no municipality";
  EXPECT_TRUE(devolucao) << "the return's ST in VL_DEVOL_ST";
  EXPECT_THAT(situacoesDoSimples, Not(IsEmpty()));
  for (const std::string& situacao : situacoesDoSimples)
    EXPECT_THAT(situacao, testing::AnyOf("60", "90"));
}

// The note of the varied month's export, issued again from its order as the emission screen does,
// names the customer's country from its register (BACEN table): it validates against the official
// schema, and the month's EFD names the same country for that customer.
class NotaAoExteriorNoMesTest : public apptest::DmTorvaneTest {};

TEST_F(NotaAoExteriorNoMesTest, TheNoteAndTheEfdNameTheCustomersCountry) {
  if (!testsupport::requireProgram("xmllint")) return;
  fiscaltest::GeraMesFiscal(database(), 100);
  const auto valor = [this](const QString& sql) {
    QSqlQuery consulta = database().execute(sql);
    return consulta.next() ? consulta.value(0).toString().trimmed() : QString();
  };
  const int pedido =
      valor(QStringLiteral("select min(p.id) from pedido p join contato c on c.id = p.idcliente "
                           "where c.cod_pais = '2496' and p.status_nfe = '100'"))
          .toInt();
  ASSERT_GT(pedido, 0) << "the month holds an export";
  const QString cliente =
      valor(QStringLiteral("select lpad(idcliente, 5, '0') from pedido where id = %1").arg(pedido));

  // What the month's rows leave out and the emission reads: the order's own number, its nature
  // and the company's municipality; the export is paid in cash.
  database().execute(
      QStringLiteral("delete from contas where idpedido = %1 and tipo = 0").arg(pedido));
  database().execute(
      QStringLiteral("update pedido set pedido_num = coalesce(nullif(trim(pedido_num), ''), id), "
                     "natop = 'VENDA DE MERCADORIAS' where id = %1")
          .arg(pedido));
  database().execute(QStringLiteral(
      "update empresa set cod_municipio = coalesce(nullif(trim(cod_municipio), ''), '3550308') "
      "where id = 1"));
  app::TConfigNFe config;
  config.VersaoDF = fiscal::ve400;
  config.Ambiente = fiscal::taHomologacao;
  config.FormaEmissao = fiscal::teNormal;
  config.UF = QStringLiteral("SP");
  fiscal::TNFe nfe;
  ASSERT_TRUE(create().GerarNFe(nfe, app::TPedidoNFe{1, pedido}, config))
      << dialogs_.texts().back().toStdString();
  const fiscal::TenderDest& endereco = nfe.Dest.EnderDest;
  EXPECT_EQ(nfe.Ide.idDest, fiscal::doExterior);
  EXPECT_EQ(endereco.cPais, 2496);
  EXPECT_EQ(endereco.xPais, "ESTADOS UNIDOS");
  EXPECT_EQ(endereco.UF, "EX");
  EXPECT_EQ(endereco.cMun, 9999999);
  EXPECT_EQ(endereco.xMun, "EXTERIOR");

  // Signed with placeholders: the schema wants a signature, its content is not checked here.
  nfe.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  nfe.signature.SignatureValue = "QUJDRA==";
  nfe.signature.X509Certificate = "TUlJQg==";
  fiscal::TNFeW writer(nfe);
  writer.GerarXml();
  const std::string& xml = writer.Gerador.ArquivoFormatoXML;
  EXPECT_THAT(xml, HasSubstr("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"
                             "<cPais>2496</cPais><xPais>ESTADOS UNIDOS</xPais>"));
  testsupport::writeFile(appFolder_ / "nota.xml", xml);
  const auto validacao = testsupport::runCommand(
      {"xmllint", "--noout", "--nonet", "--schema",
       (testsupport::schemasDir() / "nfe_v4.00.xsd").string(), (appFolder_ / "nota.xml").string()});
  EXPECT_EQ(validacao.exitCode, 0) << validacao.errors << xml;

  const std::filesystem::path saida = appFolder_ / "efd.txt";
  testsupport::writeFile(appFolder_ / "sped.ini",
                         "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                             "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n[SPED]\r\nCOD_VER=19\r\n"
                             "PERFIL=1\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODREC_ST_SP=063-2\r\n");
  const testsupport::CommandResult resultado = runTool(
      {EMISSOR_SPED_TOOL, "efd", "--config", (appFolder_ / "sped.ini").string(), "--empresa", "1",
       "--de", "01/03/2026", "--ate", "31/03/2026", "--saida", saida.string()},
      300);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  std::vector<std::string> participante;
  for (const std::string& linha : testsupport::separaLinhas(testsupport::readFile(saida))) {
    const std::vector<std::string> campos = SeparaCampos(linha);
    if (campos.size() > 4 && campos[1] == "0150" && campos[2].ends_with(cliente.toStdString())) {
      participante = campos;
    }
  }
  ASSERT_FALSE(participante.empty()) << "the customer abroad is a participant";
  EXPECT_EQ(participante[4], "02496");
  EXPECT_EQ(participante[8], "") << "no municipality abroad";
}

}  // namespace
