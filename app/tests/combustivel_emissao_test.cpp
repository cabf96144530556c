// The fuellings of a note through the emission workflow against the local authority simulator:
// an authorised note sells them, a rejected one leaves them, a registered cancellation gives them
// back and a refused one does not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/modules/dm_fiscal.h"
#include "app/nfe/dados_emissao_banco.h"
#include "app/nfe/emissao_nfe.h"
#include "app/tests/emissao_fixture.h"
#include "app/tests/posto_fixture.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"

namespace apptest {
namespace {

using app::nfe::Desfecho;
using app::nfe::Resultado;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

class SemTela final : public app::nfe::TelaEmissao {
 public:
  void mostraEspera(const QString& /*texto*/) override {}
  void fechaEspera() override {}
};

class SemImpressao final : public fiscal::TFiscalNFeDANFEClass {
 public:
  std::string ClassName() const override { return "SemImpressao"; }
  void ImprimirDANFE(const fiscal::TNFe* /*nfe*/) override {}
};

class CombustivelEmissaoTest : public PostoTest {
 protected:
  void SetUp() override {
    PostoTest::SetUp();
    ASSERT_EQ(dfetest::certificates().error, "");
    simulador_ = std::make_unique<fiscal::testing::AuthoritySimulator>(
        dfetest::certificates().caPem.string());
    preparaPastaPrograma(appFolder_.path(), fiscal::testing::testPki().caFile,
                         simulador_->servicesTable("NFe_SP_H"));
    insereEmpresaEClientes(database());
    ConfiguracaoDeTeste configuracao;
    configuracao.pastaArquivos = appFolder_ / "Docs";
    configuraEmissao(database(), configuracao);
    // Product 1 is sold from tank 3 through nozzle "04"; each order's first item sells it
    // under CFOP 5929, its second item carries a pending fuelling of nozzle "02".
    exec("update produtos set combustivel = 'S' where id = 1");
    exec("insert into tanques_abastec (id, tanque_numero, id_produto) values (3, 13, 1)");
    exec(
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante) "
        "values (4, 3, 3, '04', 70)");
    exec(
        "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
        "values (3, 1, 1, 10, 0)");
    for (const int id : {1, 2}) {
      inserePedido(database(), id);
      abastecimento({id, "02", 12, 1, momento(2024, 3, 15, 9), {}, 0, false, 500.0 + 12 * id});
      exec("update pedido_itens set cfop = '5929' where id = ?", {2 * id - 1});
      exec("update pedido_itens set id_abastecimento = ? where id = ?", {id, 2 * id});
    }
    exec("alter sequence abastecimentos_id restart with 2");
    paf_.operador = q("MARIA");
    app::TDanfesFiscais danfes;
    danfes.FiscalNFeDANFEFR1 = std::make_unique<SemImpressao>();
    fiscal_ =
        std::make_unique<app::TDmFiscal>(appFolder_.path(), dialogs_, clock_, std::move(danfes));
    fiscal_->FiscalNFe1.SetRelogio(&clock_);
    dm_->setFiscal(*fiscal_);
    dados_ = std::make_unique<app::nfe::DadosEmissaoBanco>(database(), *dm_);
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    dm_->CarregaDadosEmpresa();
    // The main data module is the emission's fuel seam.
    emissao_ = std::make_unique<app::nfe::EmissaoNFe>(
        app::nfe::ContextoEmissao{*dados_, *fiscal_, *dm_, tela_, dialogs_, clock_, 1, {}, {}});
    const Resultado aberta = emissao_->Abre();
    ASSERT_TRUE(aberta.concluido()) << aberta.causa.toStdString();
  }
  void TearDown() override {
    emissao_.reset();
    dados_.reset();
    PostoTest::TearDown();
  }

  QString status(int abastecimento) {
    return scalar(QStringLiteral("select status_abastec || '/' || coalesce(notafiscal_num, '') "
                                 "from abastecimentos where id = %1")
                      .arg(abastecimento));
  }

  std::unique_ptr<fiscal::testing::AuthoritySimulator> simulador_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::nfe::DadosEmissaoBanco> dados_;
  SemTela tela_;
  std::unique_ptr<app::nfe::EmissaoNFe> emissao_;
};

TEST_F(CombustivelEmissaoTest, TheAuthoritysAnswerDecidesTheFuellings) {
  ASSERT_TRUE(emissao_->Valida(1, false, QString()).concluido());
  QString lote;
  const Resultado enviado = emissao_->Envia(1, lote);
  ASSERT_TRUE(enviado.concluido())
      << enviado.estagio.toStdString() << ": " << enviado.causa.toStdString();
  // Authorised: a fuelling for the fuel item, and the carried one sold by the note.
  EXPECT_EQ(status(1), q("3/000001"));
  EXPECT_EQ(status(3), q("3/000001"));
  EXPECT_EQ(scalar(q("select id_abastecimento from pedido_itens where id = 1")), q("3"));
  EXPECT_EQ(scalar(q("select encerrante from abastecimentos where id = 3")).toDouble(), 72);
  EXPECT_EQ(scalar(q("select encerrante from bicos_abastec where id = 4")).toDouble(), 72);
  EXPECT_EQ(scalar(q("select quantidade from estoque where idproduto = 1")).toDouble(), 8);

  // Rejected (the number of order 1's note): nothing is sold.
  exec("update pedido set numero_doc = '000001' where id = 2");
  ASSERT_TRUE(emissao_->Valida(2, false, QString()).concluido());
  EXPECT_EQ(emissao_->Envia(2, lote).desfecho, Desfecho::recusado);
  EXPECT_EQ(status(2), q("1/"));
  EXPECT_EQ(scalar(q("select count(*) from abastecimentos")), q("3"));
  EXPECT_EQ(scalar(q("select coalesce(id_abastecimento, 0) from pedido_itens where id = 3")),
            q("0"));

  // A cancellation the authority refuses (501) changes nothing; a registered one (135) gives
  // every fuelling of the note back.
  const char* const justificativa = "Cliente desistiu da compra";
  simulador_->answerEvents({501});
  EXPECT_EQ(emissao_->Cancela(1, q(justificativa)).desfecho, Desfecho::recusado);
  EXPECT_EQ(status(1), q("3/000001"));
  EXPECT_EQ(status(3), q("3/000001"));
  const Resultado cancelado = emissao_->Cancela(1, q(justificativa));
  ASSERT_TRUE(cancelado.concluido())
      << cancelado.estagio.toStdString() << ": " << cancelado.causa.toStdString();
  EXPECT_EQ(status(1), q("1/"));
  EXPECT_EQ(status(3), q("1/"));
  EXPECT_EQ(scalar(q("select quantidade from estoque where idproduto = 1")).toDouble(), 8);
}

}  // namespace
}  // namespace apptest
