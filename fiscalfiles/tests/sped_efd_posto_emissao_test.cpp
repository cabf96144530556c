#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"

// Block 1 of the fuel station of tests/data/sped/efd_mes.sql with a fuel NFC-e emitted on the
// month's last day at 23:59 and authorised after midnight, which dated the order's delivery on
// the next month's first day.

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::IsEmpty;

class PostoNotaDoFimDoDiaTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    carrega("efd_mes.sql");
    ASSERT_TRUE(dmSped_->Dados_Empresa(1));
    ASSERT_TRUE(dmSped_->Dados_Contador(7));
    app::gIDEmpresa = 1;
    // Pump 33 (BMB-003), with nozzle 05 on tank 2, sells only the NFC-e of order 60: 10 l.
    for (const char* sql :
         {"insert into bombas_abastec (id, descricao, bomba_numero, serie, fabricante, modelo, "
          "tipo_medicao) values (33, 'BOMBA 3', 3, 'BMB-003', 'WAYNE', 'HELIX', 1)",
          "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
          "values (25, 12, 33, '05', 'S')",
          "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
          "data_pedido, data_entrega, data_emissao_nfe, status_nfe, cancelado, confirmada, "
          "modelo, numero_doc, chave_nfe, valor, valor_total) values (60, 43, 1, 1, 1, "
          "'2026-03-31 23:58', '2026-04-01 00:02', '2026-03-31 23:59:00', '100', 'N', 'S', "
          "'65', '60', '35260311222333000181650010000000601000000600', 60, 60)",
          "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
          "valor_total, cancelado, cst, cfop, aliq_icms, id_bico, id_tanque, id_bomba, ei, "
          "ef) values (60, 60, 103, 'GASOLINA COMUM', 10, 6, 60, 'N', '060', '5656', 0, 25, "
          "12, 33, 700, 710)"}) {
      exec(sql);
    }
  }

  ArquivoLido bloco1(fiscal::DateTime de, fiscal::DateTime ate) {
    sped_.DT_INI = de;
    sped_.DT_FIN = ate;
    sped_.LimpaRegistros();
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, de, ate,
                       QStringLiteral("1"), false, false, 19, 0, 0, 0, false, ate,
                       QStringLiteral("00"));
    efd().DadosBloco_1(de, ate);
    return spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                   spedtest::kBlocosEFDICMSIPI);
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }
};

// The nozzle's sale under its day and tank, as "DT_FECH tank NUM_TANQUE nozzle NUM_BICO
// VOL_VENDAS".
std::vector<std::string> vendasDoBico(const ArquivoLido& lido, const std::string& bico) {
  std::vector<std::string> vendas;
  std::string data, tanque;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "1300") data = linha.campos[1];
    if (linha.registro == "1310") tanque = linha.campos[0];
    if (linha.registro == "1320" && linha.campos[0] == bico)
      vendas.push_back(data + " tanque " + tanque + " bico " + bico + " " + linha.campos[9]);
  }
  return vendas;
}

std::vector<std::string> bombas(const ArquivoLido& lido) {
  std::vector<std::string> series;
  for (const LinhaSped& linha : lido.doRegistro("1350"))
    series.push_back(linha.campos[0]);
  return series;
}

// The note is a sale of 31/03, the day of its emission: its nozzle's 1320 under that day's 1310
// and its pump among March's 1350; April's file has no movement of it.
TEST_F(PostoNotaDoFimDoDiaTest, AFuelNoteCountsOnTheDayOfItsEmission) {
  const ArquivoLido marco = bloco1(dia(2026, 3, 1), dia(2026, 3, 31));
  EXPECT_THAT(vendasDoBico(marco, "05"), ElementsAre("31032026 tanque 2 bico 05 10,000"));
  EXPECT_THAT(bombas(marco), ElementsAre("BMB-001", "BMB-002", "BMB-003"));

  const ArquivoLido abril = bloco1(dia(2026, 4, 1), dia(2026, 4, 30));
  EXPECT_THAT(vendasDoBico(abril, "05"), IsEmpty());
  EXPECT_THAT(bombas(abril), IsEmpty());
}

}  // namespace
