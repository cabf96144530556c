#include <gtest/gtest.h>

#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/tests/dm_torvane_fixture.h"

namespace apptest {
namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

class DmTorvanePdvTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    create();
  }
};

TEST_F(DmTorvanePdvTest, EveryTerminalIsMarkedNotSynchronised) {
  // A new terminal is active and synchronised.
  dm_->Dados_PDV(s("001"));
  dm_->CdsPDV.append();
  dm_->CdsPDV.fieldByName(s("CAIXA")).setAsString(s("001"));
  EXPECT_EQ(dm_->CdsPDV.fieldByName(s("ATIVO")).asString(), s("T"));
  EXPECT_EQ(dm_->CdsPDV.fieldByName(s("SINCRONIZADO")).asString(), s("S"));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPDV, dialogs_));
  exec("insert into dados_pdv (caixa, ativo, sincronizado) values ('002', 'F', 'S')");
  exec("insert into dados_pdv (caixa, ativo, sincronizado) values ('003', 'T', null)");

  dm_->GravaPDVNaoSincronizado();
  EXPECT_EQ(scalar(s("select count(*) from dados_pdv where sincronizado = 'N'")), s("3"));
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_TRUE(dm_->Dados_PDV(s("002")));
  EXPECT_FALSE(dm_->Dados_PDV(s("004")));
}

TEST_F(DmTorvanePdvTest, WithoutTerminalsNothingHappens) {
  EXPECT_NO_THROW(dm_->GravaPDVNaoSincronizado());
  EXPECT_FALSE(dm_->Dados_PDV());
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(DmTorvanePdvTest, AVariantExistsOnlyWithBothItsColourAndSize) {
  exec(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, id_cor, id_tamanho) values (7, 'CAMISETA', 'T', '61091000', 'N', 'N', "
      "'N', 2, 3)");
  exec(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente) values (8, 'BONE', 'T', '65050000', 'N', 'N', 'N')");
  const struct {
    const char* name;
    int produto, cor, tamanho;
    bool existe;
  } cases[] = {
      {"same colour and size", 7, 2, 3, true},
      {"other colour", 7, 1, 3, false},
      {"other size", 7, 2, 4, false},
      {"no colour nor size on the product", 8, 0, 0, false},
      {"no such product", 9, 2, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dm_->VerificaProdutoGrade(c.produto, c.cor, c.tamanho), c.existe);
  }
}

}  // namespace
}  // namespace apptest
