#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"

// The consumer documents of a company in the Simples Nacional (the manual notes of registro61 and
// of the orders, and the fiscal printers' coupons) on the month of tests/data/sped/efd_mes.sql:
// their items keep a CSOSN and no CST.

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::ThrowsMessage;

class ConsumidorDoSimplesTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    app::gIDEmpresa = 1;
    // The company in the Simples Nacional; its items carry the CSOSN alone: the fuel under ST
    // (500), the bag untaxed (400), everything else 102. A manual consumer note (order 50) of
    // 22/03 sells a ruler and a pen under ST.
    for (const char* sql :
         {"update empresa set crt = 0 where id = 1", "update pedido_itens set csosn = '102'",
          "update pedido_itens set csosn = '500' where cfop = '5656'",
          "update pedido_itens set csosn = '400' where id = 25",
          "update pedido_itens set cst = null",
          "update registro61 set cst = iif(cst = '040', '400', '102')",
          "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
          "data_pedido, data_entrega, cancelado, confirmada, modelo, notamanual, numero_doc, "
          "valor, valor_total) values (50, 45, 1, 1, 1, '2026-03-22 10:00', '2026-03-22 10:00', "
          "'N', 'S', '2D', 'S', '000050', 20, 20)",
          "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
          "valor_total, cancelado, cfop, aliq_icms, csosn) values (50, 50, 106, 'REGUA 30CM', 2, "
          "5, 10, 'N', '5102', 0, '102')",
          "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
          "valor_total, cancelado, cfop, aliq_icms, csosn) values (51, 50, 107, 'CANETA AZUL', "
          "1, 10, 10, 'N', '5405', 0, '500')"}) {
      exec(sql);
    }
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  // Blocks 0 and C of the month in `perfil` (0 A, 1 B), read back.
  ArquivoLido blocoC(int perfil) {
    sped_.LimpaRegistros();
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                       dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), false, false, 19,
                       perfil, 1, 0, false, dia(2026, 3, 31), QString());
    efd().DadosBloco_C(ufst_, QString(), QString(), QStringLiteral("1"), dia(2026, 3, 1),
                       dia(2026, 3, 31), false, false, perfil);
    return spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                   spedtest::kBlocosEFDICMSIPI);
  }

  // The CST_ICMS of every consumer document's analytic and item record, as "C390 102", in file
  // order.
  static std::vector<std::string> situacoes(const ArquivoLido& lido) {
    std::vector<std::string> encontradas;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C320" || linha.registro == "C390" || linha.registro == "C490")
        encontradas.push_back(linha.registro + " " + linha.campos[0]);
      if (linha.registro == "C470") encontradas.push_back("C470 " + linha.campos[5]);
    }
    return encontradas;
  }
};

struct Perfil {
  const char* nome;
  int perfil;
  std::vector<std::string> esperado;
};

void PrintTo(const Perfil& perfil, std::ostream* saida) {
  *saida << perfil.nome;
}

class SituacoesDoSimplesTest : public ConsumidorDoSimplesTest,
                               public testing::WithParamInterface<Perfil> {};

// Each record carries the CSOSN: the notes of registro61 from their situation column, the manual
// note and the coupons from their items' CSOSN; the coupons' groups by CSOSN, CFOP and rate.
TEST_P(SituacoesDoSimplesTest, DeclaresTheConsumerDocumentsWithTheirCsosn) {
  EXPECT_THAT(situacoes(blocoC(GetParam().perfil)), ElementsAreArray(GetParam().esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Perfis, SituacoesDoSimplesTest,
    testing::Values(Perfil{"A",
                           0,
                           {// notes 000001, 000002 and 000003 of registro61; order 50
                            "C390 102", "C390 102", "C390 400", "C390 102", "C390 500",
                            // printer A, 05/03: coupons 100, 101 and 103, then the day's groups
                            "C470 500", "C470 500", "C470 102", "C470 102", "C470 400", "C490 500",
                            "C490 102", "C490 400",
                            // printer A, 06/03: coupons 104 and 105
                            "C470 500", "C470 500", "C470 500", "C490 500",
                            // printer B, 05/03
                            "C470 102", "C490 102"}},
                    Perfil{"B",
                           1,
                           {"C320 102", "C320 400", "C490 500", "C490 102", "C490 400", "C490 500",
                            "C490 102"}}),
    [](const testing::TestParamInfo<Perfil>& perfil) { return std::string(perfil.param.nome); });

// A code that is no CSOSN stops the file naming the document and the column it was read from.
TEST_F(ConsumidorDoSimplesTest, ACodeThatIsNoCsosnStopsTheFile) {
  const struct {
    const char* caso;
    const char* alteracao;
    const char* desfaz;
    int perfil;
    std::vector<const char*> mensagem;
  } casos[] = {
      {"coupon item without one",
       "update pedido_itens set csosn = null where id = 22",
       "update pedido_itens set csosn = '102' where id = 22",
       0,
       {"Código inválido na coluna csosn de pedido 21"}},
      {"a CST in the coupon's item",
       "update pedido_itens set csosn = '060' where id = 20",
       "update pedido_itens set csosn = '500' where id = 20",
       1,
       {"A coluna csosn de pedido 20 traz \"060\"", "CSOSN"}},
      {"manual note's item without one",
       "update pedido_itens set csosn = '' where id = 51",
       "update pedido_itens set csosn = '500' where id = 51",
       0,
       {"coluna csosn de pedido 50"}},
      {"a CST in registro61",
       "update registro61 set cst = '000' where id = 3",
       "update registro61 set cst = '102' where id = 3",
       0,
       {"A coluna cst de nota de consumidor 000002 traz \"000\""}},
      {"a CST in registro61's day",
       "update registro61 set cst = '041' where id = 4",
       "update registro61 set cst = '400' where id = 4",
       1,
       {"A coluna cst de notas de consumidor de 21/03/2026 traz \"041\""}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    exec(c.alteracao);
    std::vector<testing::Matcher<const std::string&>> partes;
    for (const char* parte : c.mensagem)
      partes.push_back(HasSubstr(parte));
    EXPECT_THAT([&] { blocoC(c.perfil); },
                ThrowsMessage<fiscalfiles::EDadoSPED>(testing::AllOfArray(partes)));
    exec(c.desfaz);
  }
}

}  // namespace
