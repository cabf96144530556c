#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::IsEmpty;

// The month of efd_mes.sql with the customer returns of devolucao_venda.sql.
class DevolucaoVendaTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("devolucao_venda.sql");
    app::gIDEmpresa = 1;
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  // The EFD ICMS/IPI of the month, blocks 0, C (with the purchases) and E, as an industry.
  ArquivoLido efdDoMes() {
    efd().sNotasEntrada = true;
    efd().sCodRecUF[QStringLiteral("CODAJ_CIAP_SP")] = QStringLiteral("SP020001");
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                       dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), true, true, 19, 0, 0,
                       0, false, dia(2026, 3, 31), QStringLiteral("00"));
    efd().DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                       dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
    efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                       QStringLiteral("1"), false, 0);
    ArquivoLido lido = spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                               spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }

  // The lines of the note numbered `numero` (its C100 and the C1.. records under it), as text.
  // The month's EFD-Contribuições, note by note (`individual`) or consolidated. The month's items
  // keep no PIS or COFINS situation: each reads as its record's.
  ArquivoLido contribuicoesDoMes(bool individual) {
    exec("update pedido_itens set cst_pis = '00', cst_cofins = '00' where cst_pis is null");
    fiscalfiles::TSPED_PC& pc = *dmSped_->oSpedPC;
    pc.sEscrituracaoIndividual = individual;
    pc.DadosBlocoPC_0(dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31),
                      5, fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(), QStringLiteral("1"), 1,
                      0, 0, 2);
    pc.DadosBlocoPC_C(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, false);
    pc.DadosBlocoPC_9();
    return spedtest::LeArquivoSped(spedPC_.Conteudo(), spedtest::CamposEFDContribuicoes(),
                                   spedtest::kBlocosEFDContribuicoes);
  }

  static std::vector<std::string> nota(const ArquivoLido& lido, const std::string& numero) {
    std::vector<std::string> linhas;
    bool dentro = false;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100")
        dentro = linha.campos[6] == numero;
      else if (linha.registro.rfind("C1", 0) != 0)
        dentro = false;
      if (dentro) linhas.push_back(spedtest::TextoLinha(linha));
    }
    return linhas;
  }

  static std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
    std::vector<std::string> linhas;
    for (const LinhaSped& linha : lido.doRegistro(registro))
      linhas.push_back(spedtest::TextoLinha(linha));
    return linhas;
  }
};

// A customer's return is the company's own NF-e of an entry from that customer: C100 IND_OPER 0,
// IND_EMIT 0, the customer as participant and "others" as its payment (the note pays nothing); its
// analytic records under the entry CFOP with the taxes the note carried back. A cancelled return
// is a cancelled entry.
TEST_F(DevolucaoVendaTest, EfdFilesTheReturnAsAnOwnEntry) {
  const ArquivoLido lido = efdDoMes();
  EXPECT_THAT(
      nota(lido, "1250"),
      ElementsAre("|C100|0|0|C00044|55|00|001|1250|35260311222333000181550010000012501000012505|"
                  "20032026|20032026|77,70|2|0,00|0,00|70,00|9|0,00|0,00|0,00|70,00|12,60|65,00|"
                  "2,70|5,00|0,00|0,00|0,00|0,00|",
                  "|C190|000|1202|18,00|20,00|20,00|3,60|0,00|0,00|0,00|0,00||",
                  "|C190|010|1202|18,00|57,70|50,00|9,00|65,00|2,70|0,00|5,00||"));
  EXPECT_THAT(nota(lido, "1251"),
              ElementsAre("|C100|0|0||55|02|001|1251|35260311222333000181550010000012511000012510|"
                          "||||||||||||||||||||"));
}

// The return credits the ICMS its sale debited: E110's debits stay the month's 275,90 (efd_mes.sql)
// and its credits grow by the return's 9,00 + 3,60 = 12,60, from 120,90 to 133,50; the CIAP's share
// of taxed exits does not count the return (29,89), so the balance to pay is
// 275,90 - 133,50 - 29,89 = 112,51. The IPI the return brought back, 5,00, is an entry's IPI
// credit: 50,00 + 5,00 = 55,00 against the exits' 40,00, 15,00 carried forward.
TEST_F(DevolucaoVendaTest, TheReturnsTaxesAreCreditsOfTheAssessment) {
  const ArquivoLido lido = efdDoMes();
  const std::vector<LinhaSped> e110 = lido.doRegistro("E110");
  ASSERT_EQ(e110.size(), 1u);
  EXPECT_EQ(e110[0].campos[0], "275,90");  // VL_TOT_DEBITOS
  EXPECT_EQ(e110[0].campos[4], "133,50");  // VL_TOT_CREDITOS
  EXPECT_EQ(e110[0].campos[6], "29,89");   // VL_TOT_AJ_CREDITOS
  EXPECT_EQ(e110[0].campos[9], "112,51");  // VL_SLD_APURADO
  EXPECT_THAT(textos(lido, "E520"), ElementsAre("|E520|0,00|40,00|55,00|0,00|0,00|15,00|0,00|"));
}

// A consumer of another state returns under the company's own NF-e of entry what it bought with
// the share of EC 87/2015 (efd_partilha.sql's N3 to CE: 200,00, its destination's share 16,00 and
// fund 4,00): the return's C101 gives back that share, and CE's assessment takes it as credits, so
// that 16,00 owed less the 5,00 carried from February and the 16,00 given back leaves nothing due
// and the 5,00 carried on; the fund's 4,00 owed is given back alike.
TEST_F(DevolucaoVendaTest, AnInterstateReturnGivesTheShareBack) {
  carrega("efd_partilha.sql");
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
      "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
      "desconto, valor_total, base_icms, valor_icms, base_icms_st, valor_icms_st, valor_ipi, "
      "valor_pis, valor_cofins, valor_frete, valor_seguro, valor_outros) values (92, 51, 1, 1, 1, "
      "'2026-03-25 10:00', '2026-03-25 10:00', '100', 'N', 'S', '1252', "
      "'35260311222333000181550010000012521000012526', '55', 200, 0, 200, 200, 24, 0, 0, 0, 0, 0, "
      "0, 0, 0)");
  exec(
      "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, aliq_interno, "
      "perc_fcp, valor_fcp, valor_icms_dest, valor_icms_interno) values (903, 92, 100, "
      "'TIJOLO 6 FUROS', 100, 2, 200, 'N', '000', '2202', 12, 200, 24, 20, 2, 4, 16, 0)");
  for (const char* codigo :
       {"CODREC_DIFAL_BA", "CODREC_FCP_BA", "CODREC_DIFAL_CE", "CODREC_FCP_CE"})
    efd().sCodRecUF[QString::fromUtf8(codigo)] = QStringLiteral("100102");
  const ArquivoLido lido = efdDoMes();
  const std::vector<std::string> devolucao = nota(lido, "1252");
  ASSERT_FALSE(devolucao.empty());
  EXPECT_EQ(devolucao[0].substr(0, 9), "|C100|0|0");
  EXPECT_THAT(std::vector<std::string>(devolucao.begin() + 1, devolucao.end() - 1),
              ElementsAre("|C101|4,00|16,00|0,00|"));
  EXPECT_THAT(textos(lido, "E310"),
              ElementsAre("|E310|1|0,00|73,10|0,00|0,00|0,00|73,10|0,00|73,10|0,00|0,00|0,00|14,55|"
                          "0,00|0,00|0,00|14,55|0,00|14,55|0,00|0,00|",
                          "|E310|1|5,00|16,00|0,00|16,00|0,00|0,00|0,00|0,00|5,00|0,00|0,00|4,00|"
                          "0,00|4,00|0,00|0,00|0,00|0,00|0,00|0,00|",
                          "|E310|0|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,50|0,00|"
                          "0,00|0,00|0,00|0,00|0,00|0,00|1,50|0,00|"));
}

// The EFD-Contribuições files the return, note by note, as an entry too: its items are no revenue
// of the month (the revenue records are the exits' items), and an item whose PIS or COFINS
// situation is 0 reads as an entry's (99), not as the exits' 49.
TEST_F(DevolucaoVendaTest, ContribuicoesFilesTheReturnAsAnEntry) {
  const ArquivoLido lido = contribuicoesDoMes(true);
  EXPECT_THAT(lido.problemas, IsEmpty());
  EXPECT_THAT(
      nota(lido, "1250"),
      ElementsAre("|C100|0|0|C00044|55|00|001|1250|35260311222333000181550010000012501000012505|"
                  "20032026|20032026|77,70|2|0,00|0,00|70,00|9|0,00|0,00|0,00|70,00|12,60|65,00|"
                  "2,70|5,00|0,00|0,00|0,00|0,00|",
                  "|C170|001|120||1,00000|UN|50,00|0,00|1|010|1202||50,00|18,00|9,00|65,00|18,00|"
                  "2,70|0|00||50,00|10,00|5,00|99|0,00|0,0000|0,000|0,0000|0,00|99|0,00|0,0000|"
                  "0,000|0,0000|0,00||",
                  "|C170|002|121||2,00000|UN|20,00|0,00|1|000|1202||20,00|18,00|3,60|0,00|0,00|"
                  "0,00|0|49||0,00|0,00|0,00|99|0,00|0,0000|0,000|0,0000|0,00|99|0,00|0,0000|"
                  "0,000|0,0000|0,00||"));
  EXPECT_THAT(nota(lido, "1251"),
              ElementsAre("|C100|0|0||55|02|001|1251|35260311222333000181550010000012511000012510|"
                          "||||||||||||||||||||"));
}

// Consolidated, the EFD-Contribuições sums the month's sale notes by product as revenue (C180 and
// C181): the return's products are no revenue, and none of its lines is summed under the entry
// CFOP.
TEST_F(DevolucaoVendaTest, ConsolidatedContribuicoesSumNoReturnAsRevenue) {
  const ArquivoLido lido = contribuicoesDoMes(false);
  EXPECT_THAT(lido.problemas, IsEmpty());
  ASSERT_FALSE(lido.doRegistro("C180").empty());
  for (const LinhaSped& linha : lido.doRegistro("C180")) {
    SCOPED_TRACE(spedtest::TextoLinha(linha));
    EXPECT_NE(linha.campos[3], "120");
    EXPECT_NE(linha.campos[3], "121");
  }
  for (const char* registro : {"C181", "C185"})
    for (const LinhaSped& linha : lido.doRegistro(registro))
      EXPECT_NE(linha.campos[1], "1202") << spedtest::TextoLinha(linha);
}

}  // namespace

namespace {

// The rows of a record's procedure for company 1's March 2026 of the return numbered `numero`, each
// as its columns joined by "|".
std::vector<std::string> linhasDoRegistro(app::Database& banco, const char* procedimento,
                                          const char* colunas, const char* numero) {
  QSqlQuery consulta = banco.execute(
      QStringLiteral("select %1 from %2('2026-03-01', '2026-03-31', 1) where trim(numero) = ?")
          .arg(QString::fromUtf8(colunas), QString::fromUtf8(procedimento)),
      {QString::fromUtf8(numero)});
  std::vector<std::string> linhas;
  while (consulta.next()) {
    QStringList campos;
    for (int i = 0; i < consulta.record().count(); ++i)
      campos << consulta.value(i).toString().trimmed();
    linhas.push_back(campos.join(u'|').toStdString());
  }
  return linhas;
}

// Sintegra: the return's record 50 is the company's own ("P") of the entry CFOP 1202 at its rate,
// its accounting value the note's vNF (goods 70,00 + ST 2,70 + IPI 5,00 = 77,70), base 70,00 and
// ICMS 12,60; its records 54 are its items under that CFOP, their values 50,00 + 20,00 the 70,00
// of goods; the cancelled return is an own cancelled note ("S") of the same CFOP.
TEST_F(DevolucaoVendaTest, SintegraFilesTheReturnAsAnOwnEntry) {
  EXPECT_THAT(linhasDoRegistro(database(), "PROC_REGISTRO_50",
                               "numero, cfop, emissordocumento, valorcontabil, basedecalculo, "
                               "icms, isentas, outras, aliquota, situacao",
                               "1250"),
              ElementsAre("1250|1202|P|77.7|70|12.6|0|0|18|N"));
  EXPECT_THAT(linhasDoRegistro(database(), "PROC_REGISTRO_50",
                               "numero, cfop, emissordocumento, valorcontabil, situacao", "1251"),
              ElementsAre("1251|1202|P|0|S"));
  EXPECT_THAT(
      linhasDoRegistro(database(), "PROC_REGISTRO_54",
                       "numero, cfop, cst, numeroitem, codigo, quantidade, valor, valordesconto, "
                       "basedecalculo, basest, valoripi, aliquota",
                       "1250"),
      ElementsAre("1250|1202|010|1|120|1|50|0|50|65|5|18", "1250|1202|000|2|121|2|20|0|20|0|0|18"));
}

}  // namespace
