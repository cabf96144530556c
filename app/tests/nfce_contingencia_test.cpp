// Notes issued in contingency sent again as NFC-e against the local tax-authority simulator:
// only the company's pending model-65 orders, one synchronous lot each, the answer recorded on
// the order with the lot sent, the payments in register A2 once, each authorised note printed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Company 1 (the test certificate's CNPJ) in São Paulo, regular regime; a customer; two products;
// order 1: 2 x 50.00 and 3 x 10.00, paid 100.00 in cash with 20.00 change and 50.00 by card.
const char* const kEmpresa[] = {
    "update empresa set razao_social = 'EMPRESA EMITENTE LTDA', fantasia = 'EMITENTE', "
    "cnpj_cpf = '11.222.333/0001-81', inscricao_rg = '110.042.490.114', endereco = 'RUA DAS "
    "FLORES', numero = '7', bairro = 'CENTRO', cidade = 'SAO PAULO', uf = 'SP', "
    "cep = '01001-000', cod_municipio = '3550308', telefone = '1133334444', crt = 2 where id = 1",
    "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, uf_end, "
    "cep_end, cnpj_cpf, ativo) values (1, 'JOSE DA SILVA', 'AV PAULISTA', '1000', 'BELA VISTA', "
    "'3550308', 'SAO PAULO', 'SP', '01310-100', '111.444.777-35', 'T')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade) values (1, 'NOTEBOOK', 'T', '84713012', 'S', 'N', 'N', 'UN')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, cod_cest) values (2, 'CABO', 'T', '85444200', 'S', 'N', 'N', 'PC', "
    "'1200100')",
    // The approximate-tax rates of both NCMs, as the IBPT table gives them.
    "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, aliq_estadual, "
    "aliq_municipal) values ('84713012', 0, 13.45, 15.45, 18, 0) matching (codigo, excecao)",
    "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, aliq_estadual, "
    "aliq_municipal) values ('85444200', 0, 15.1, 22.3, 18, 0) matching (codigo, excecao)",
};

// An order of `empresa` in model `modelo` with emission type `tipoEmiss` and key `chave` (SQL
// literals), with the items and payments above.
std::vector<std::string> pedido(int id, int empresa, const char* modelo, const char* tipoEmiss,
                                const char* chave) {
  const std::string n = std::to_string(id);
  return {
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
      "natop, valor, desconto, acrescimo, outras_despesas, valor_total, cnpjcpf, cliente, coo, "
      "caixa, modelo, nfe_tipoemiss, chave_nfe, cancelado, confirmada) values (" +
          n + ", '" + std::to_string(1000 + id) + "', 1, 1, 1, " + std::to_string(empresa) +
          ", 'VENDA DE MERCADORIAS', 130, 0, 0, 0, 130, '111.444.777-35', 'JOSE DA SILVA', 0, "
          "'001', " +
          modelo + ", " + tipoEmiss + ", " + chave + ", 'N', 'S')",
      "insert into pedido_itens (id, idpedido, idproduto, descricao, ean13, cfop, cst, cst_pis, "
      "cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, valor_total, "
      "base_icms, aliq_icms, valor_icms, base_pis, aliq_pis, valor_pis, base_cofins, aliq_cofins, "
      "valor_cofins, cancelado) values (" +
          std::to_string(id * 10 + 1) + ", " + n +
          ", 1, 'NOTEBOOK', '7891000315507', '5102', '000', '01', '01', 2, 50, 0, 0, 0, 100, 100, "
          "18, 18, 100, 1.65, 1.65, 100, 7.6, 7.6, 'N')",
      "insert into pedido_itens (id, idpedido, idproduto, descricao, ean13, cfop, cst, cst_pis, "
      "cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, valor_total, "
      "base_icms, aliq_icms, valor_icms, base_pis, aliq_pis, valor_pis, base_cofins, aliq_cofins, "
      "valor_cofins, cancelado) values (" +
          std::to_string(id * 10 + 2) + ", " + n +
          ", 2, 'CABO', '7891234567895', '5102', '000', '01', '01', 3, 10, 0, 0, 0, 30, 30, 18, "
          "5.4, 30, 1.65, 0.49, 30, 7.6, 2.28, 'N')",
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
      "descricao, valor, troco) values (" +
          std::to_string(id * 10 + 1) + ", " + n + ", 1, 'N', 0, 'DINHEIRO', 100, 20)",
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
      "descricao, valor, troco, tipo_tef, cnpj_operadora, nsu_doc, nome_rede) values (" +
          std::to_string(id * 10 + 2) + ", " + n +
          ", 2, 'S', 2, 'CARTAO', 50, 0, 'CREDITO', '01425787000104', '123456', 'rede')",
  };
}

// The roll DANFE as the program links it for the NFC-e, recording the notes it prints.
class DanfceGravada final : public fiscal::TFiscalNFeDANFCEClass {
 public:
  std::string ClassName() const override { return "DanfceGravada"; }
  void ImprimirDANFE(const fiscal::TNFe* nfe) override { impressas.push_back(nfe->infNFe.ID); }
  std::vector<std::string> impressas;
};

class ContingenciaTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    ASSERT_EQ(dfetest::certificates().error, "");
    for (const char* sql : kEmpresa)
      exec(sql);
    const struct {
      int id, empresa;
      const char* modelo;
      const char* tipoEmiss;
      const char* chave;
    } pedidos[] = {
        {1, 1, "'65'", "1", "null"},          // pending, normal emission type
        {2, 1, "'65'", "2", "''"},            // pending, contingency
        {3, 2, "'65'", "1", "null"},          // another company's
        {4, 1, "'55'", "1", "null"},          // an NF-e
        {5, 1, "'65'", "9", "null"},          // another emission type
        {6, 1, "'65'", "2", "'3524000000'"},  // already has a key
    };
    for (const auto& p : pedidos)
      for (const std::string& sql : pedido(p.id, p.empresa, p.modelo, p.tipoEmiss, p.chave))
        exec(sql.c_str());
    paf_.md5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    paf_.operador = QStringLiteral("MARIA");
    paf_.caixa = QStringLiteral("001");
    create();
    fiscal_ = std::make_unique<app::TDmFiscal>(appFolder_.path(), dialogs_, clock_);
    dm_->setFiscal(*fiscal_);

    simulador_ = std::make_unique<fiscal::testing::AuthoritySimulator>(
        dfetest::certificates().caPem.string());
    testsupport::writeFile(appFolder_ / "servicos.ini",
                           simulador_->servicesTable("NFCe_SP_H") +
                               "URL-QRCode_2.00=https://nfce.sp.example/qrcode\n"
                               "URL-ConsultaNFCe_2.00=https://nfce.sp.example/consulta\n");
    // The component as AtualizaConfigFiscal(1, 1) leaves it for the NFC-e, pointed at the
    // simulator.
    fiscal::TFiscalNFe& nfe = fiscal_->FiscalNFe1;
    fiscal::TConfiguracoesNFe& config = nfe.Configuracoes();
    config.Geral().SetSSLLib(fiscal::libOpenSSL);
    config.Geral().SetModeloDF(fiscal::moNFCe);
    config.Geral().VersaoDF = fiscal::ve400;
    config.Geral().FormaEmissao = fiscal::teNormal;
    config.Geral().SetIdCSC("000001");
    config.Geral().SetCSC("CSC-DE-TESTE-0123456789");
    config.Geral().VersaoQRCode = fiscal::veqr200;
    config.Certificados().SetArquivoPFX(dfetest::certificates().validPfx.string());
    config.Certificados().SetSenha(dfetest::kPassword);
    config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
    config.Arquivos().SetPathSalvar((appFolder_ / "Docs").string());
    config.Arquivos().PathNFe = (appFolder_ / "NFe").string();
    config.Arquivos().SetIniServicos((appFolder_ / "servicos.ini").string());
    config.WebServices().SetCABundle(fiscal::testing::testPki().caFile);
    config.WebServices().SetTimeOut(fiscal::testing::kClientTimeOutMs);
    config.WebServices().Ambiente = fiscal::taHomologacao;
    config.WebServices().SetUF("SP");
    config.WebServices().TimeZoneConf.setModoDeteccao(fiscal::TTimeZoneModoDeteccao::tzPCN);
    nfe.SetDANFE(&danfe_);
  }
  void TearDown() override {
    EXPECT_THAT(simulador_->answerSchemaErrors(), IsEmpty());
    fiscal_->FiscalNFe1.SetDANFE(nullptr);
    dm_.reset();
    fiscal_.reset();
    DmTorvaneTest::TearDown();
  }

  QString colunas(int id) {
    return scalar(QStringLiteral("select coalesce(chave_nfe, '-') || '|' || "
                                 "coalesce(trim(status_nfe), '-') || '|' || "
                                 "coalesce(protocolo_nfe, '-') || '|' || coalesce(num_lote, '-') "
                                 "from pedido where id = %1")
                      .arg(id));
  }
  QString registroA2() {
    return scalar(QStringLiteral(
        "select list(data_movimento || ' ' || descricao || ' ' || cod_tipo || ' ' || valor, "
        "'; ') from (select * from paf_registro_a2 order by descricao)"));
  }

  nfetest::TimeZoneByState fuso_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<fiscal::testing::AuthoritySimulator> simulador_;
  DanfceGravada danfe_;
};

TEST_F(ContingenciaTest, TheCompanysPendingNFCeAreSentOneByOneAndRecordedOnce) {
  dm_->GerarNFeContingencia(1);
  EXPECT_TRUE(dialogs_.texts().empty()) << dialogs_.texts().front().toStdString();

  const auto envios = simulador_->exchanges("NFeAutorizacao4");
  ASSERT_EQ(envios.size(), 2u);
  for (const auto& envio : envios) {
    EXPECT_THAT(envio.message, HasSubstr("<idLote>11030</idLote><indSinc>1</indSinc>"));
    EXPECT_THAT(envio.message, HasSubstr("<mod>65</mod>"));
  }
  const auto autorizadas = simulador_->authorizations();
  ASSERT_EQ(autorizadas.size(), 2u);
  for (int pedido : {1, 2}) {
    SCOPED_TRACE(pedido);
    const auto& autorizacao = autorizadas[static_cast<std::size_t>(pedido - 1)];
    EXPECT_EQ(colunas(pedido),
              QString::fromStdString(autorizacao.key + "|100|" + autorizacao.nProt + "|11030"));
    EXPECT_EQ(scalar(QStringLiteral("select nfe_tipoemiss from pedido where id = %1").arg(pedido)),
              QStringLiteral("1"));
    EXPECT_THAT(scalar(QStringLiteral("select arquivo_xml from pedido where id = %1").arg(pedido))
                    .toStdString(),
                HasSubstr(autorizacao.key + "-nfe.xml"));
    EXPECT_FALSE(
        scalar(QStringLiteral("select data_autoriza from pedido where id = %1").arg(pedido))
            .isEmpty());
  }
  EXPECT_EQ(danfe_.impressas.size(), 2u);
  // Another company's order, an NF-e, another emission type and a note with a key are untouched.
  EXPECT_EQ(colunas(3), QStringLiteral("-|-|-|-"));
  EXPECT_EQ(colunas(4), QStringLiteral("-|-|-|-"));
  EXPECT_EQ(colunas(5), QStringLiteral("-|-|-|-"));
  EXPECT_EQ(colunas(6), QStringLiteral("3524000000|-|-|-"));
  // Each payment of each authorised note, once: cash net of its change.
  EXPECT_EQ(registroA2(),
            QStringLiteral("2024-03-15 CARTAO 3 100.00; 2024-03-15 DINHEIRO 3 160.00"));

  // A second run finds nothing to send and counts nothing again.
  dm_->GerarNFeContingencia(1);
  EXPECT_EQ(simulador_->exchanges("NFeAutorizacao4").size(), 2u);
  EXPECT_EQ(registroA2(),
            QStringLiteral("2024-03-15 CARTAO 3 100.00; 2024-03-15 DINHEIRO 3 160.00"));
}

TEST_F(ContingenciaTest, ARefusedNoteIsRecordedWithoutRegisterRowsAndTheNextFollows) {
  simulador_->fail("NFeAutorizacao4", fiscal::testing::Fault::http(500));
  dm_->GerarNFeContingencia(1);
  // The first order's exchange failed: shown, nothing recorded, and the second was sent.
  ASSERT_EQ(dialogs_.texts().size(), 1u);
  EXPECT_THAT(dialogs_.texts()[0].toStdString(), HasSubstr("Situação do envio desconhecida"));
  EXPECT_EQ(colunas(1), QStringLiteral("-|-|-|-"));
  EXPECT_THAT(colunas(2).toStdString(), HasSubstr("|100|"));
  EXPECT_EQ(registroA2(), QStringLiteral("2024-03-15 CARTAO 3 50.00; 2024-03-15 DINHEIRO 3 80.00"));

  // The next run asks for the first note before sending it again (the send journal), and
  // records it once.
  dm_->GerarNFeContingencia(1);
  EXPECT_THAT(colunas(1).toStdString(), HasSubstr("|100|"));
  EXPECT_EQ(simulador_->authorizations().size(), 2u);
  EXPECT_EQ(registroA2(),
            QStringLiteral("2024-03-15 CARTAO 3 100.00; 2024-03-15 DINHEIRO 3 160.00"));
}

// A day's register A2 total past what the register's field holds refuses that payment alone, said
// to the operator: the authorised note's key is recorded all the same, not rolled back with it
// (a later run would ask for it again and be refused again, for ever).
TEST_F(ContingenciaTest, ARegisterA2TotalBeyondItsFieldLeavesTheAuthorisedNoteRecorded) {
  ASSERT_TRUE(dm_->GravaRegistroA2(*fiscal::DateTime::fromDate(2024, 3, 15),
                                   QStringLiteral("DINHEIRO"), 3, 9999999999.90, true));
  dm_->GerarNFeContingencia(1);
  for (int pedido : {1, 2}) {
    SCOPED_TRACE(pedido);
    EXPECT_THAT(colunas(pedido).toStdString(), HasSubstr("|100|"));
  }
  // Each note's cash (100 less 20 of change) would take the day past 9.999.999.999,99.
  ASSERT_EQ(dialogs_.texts().size(), 2u);
  for (const QString& texto : dialogs_.texts()) {
    EXPECT_THAT(texto.toStdString(),
                HasSubstr("O total do registro A2 \"DINHEIRO\" do dia 15/03/2024 ficaria em "
                          "10.000.000.079,90"));
  }
  EXPECT_EQ(registroA2(),
            QStringLiteral("2024-03-15 CARTAO 3 100.00; 2024-03-15 DINHEIRO 3 9999999999.90"));
}

}  // namespace
}  // namespace apptest
