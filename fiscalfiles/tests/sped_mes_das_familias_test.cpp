// A month of NF-e sales made as the program makes them (the item rule on the order, the order's
// save, the note's builder), one note per ICMS situation and destination, and the month-end files
// that must add up to those notes: EFD ICMS/IPI, EFD-Contribuições and Sintegra.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <QVariant>

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/library.h"
#include "app/tests/fake_paf_settings.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/nfe.h"
#include "fiscal/sintegra/tests/verificador_sintegra.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/tests/mes_emitido.h"
#include "fiscalfiles/tests/mes_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"

namespace {

using fiscal::Money;
using testing::IsEmpty;

using spedtest::sped;
using spedtest::textos;
using spedtest::valor;

// The number in characters `primeira` to `ultima` of a Sintegra record.
int numeroNoRegistro(const std::string& registro, int primeira, int ultima) {
  return std::stoi(sintegratest::Posicoes(registro, primeira, ultima));
}

// The registers the month sells from, on top of the generated month's company 1 (São Paulo,
// normal regime), its customer 2 (a company of São Paulo) and customer 4 (a company of Minas
// Gerais): a person of Rio de Janeiro who pays no ICMS, the sale's classification, one product per
// ICMS situation with its rows for the states it is sold to, and Rio de Janeiro's internal rate.
const char* const kCadastros[] = {
    "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, uf_end, "
    "cep_end, cnpj_cpf, ativo) values (9003, 'JOSE DA SILVA', 'AV ATLANTICA', '1500', "
    "'COPACABANA', '3304557', 'RIO DE JANEIRO', 'RJ', '22021-001', '111.444.777-35', 'S')",
    "insert into classificacao (id, descricao, tipo, modelo, natop, apropriar_icms_ap, devolucao) "
    "values (9001, 'VENDA NFE', 0, '55', 'VENDA DE MERCADORIAS', 'N', 'N')",
    // PIS 1.65 % and COFINS 7.6 % (situation 01) on every product; IPI 10 % on the motor; a CEST
    // on each product sold under substitution, as its note asks.
    "insert into produtos (id, descricao, unidade, codigo_ncm, ativo, edita_desc_ped, "
    "bens_consumo, prod_componente, combustivel, cst_pis, cst_cofins, aliquota_pis, "
    "aliquota_cofins, aliquota_ipi, mva, cod_cest) select 9100 + n, d, 'UN', ncm, 'S', 'N', 'N', "
    "'N', 'N', '01', '01', 1.65, 7.6, ipi, mva, cest from (select 1 n, 'TIJOLO' d, '69041000' "
    "ncm, 0 ipi, 0 mva, cast(null as varchar(7)) cest from rdb$database union all select 2, "
    "'MOTOR ELETRICO', '85015210', 10, 40, '2108200' from rdb$database union all select 3, "
    "'TINTA', '32091010', 0, 0, null from rdb$database union all select 4, 'CERVEJA', "
    "'22030000', 0, 40, '0302100' from rdb$database union all select 5, 'MILHO', '10059010', 0, "
    "0, null from rdb$database union all select 6, 'REFRIGERANTE', '22021000', 0, 0, '0301100' "
    "from rdb$database union all select 7, 'PNEU', '40111000', 0, 40, '1600100' from "
    "rdb$database union all select 8, 'CIMENTO', '25232910', 0, 0, null from rdb$database)",
};

// A product's row for a state: its situation, CFOP, rate, reduction (percent off the base), ST
// rate and reduction, fund apart from the rate and deferral.
struct LinhaDoEstado {
  int produto;
  const char* uf;
  const char* cst;
  const char* cfop;
  double aliquota, reducao, aliquotaSt, reducaoSt, fcp, diferimento;
};
const LinhaDoEstado kLinhas[] = {
    {9101, "SP", "000", "5102", 18, 0, 0, 0, 0, 0},
    {9101, "MG", "000", "6102", 12, 0, 0, 0, 0, 0},
    {9101, "RJ", "000", "6108", 12, 0, 0, 0, 2, 0},
    {9102, "SP", "010", "5401", 18, 0, 0, 0, 0, 0},
    {9102, "MG", "010", "6401", 12, 0, 18, 0, 0, 0},
    {9103, "SP", "020", "5102", 18, 40, 0, 0, 2, 0},
    {9104, "SP", "030", "5403", 18, 0, 0, 0, 0, 0},
    {9105, "SP", "051", "5102", 18, 0, 0, 0, 0, 50},
    {9106, "SP", "060", "5405", 0, 0, 0, 0, 0, 0},
    {9107, "SP", "070", "5401", 18, 50, 0, 50, 0, 0},
    {9108, "SP", "090", "5102", 18, 0, 0, 0, 0, 0},
};

struct ItemVendido {
  int produto;
  double quantidade, preco;
};

// The note's totals (ICMSTot), each worked out by hand from the item rule.
struct TotaisDaNota {
  const char *vBC, *vICMS, *vBCST, *vST, *vFCP, *vIPI, *vPIS, *vCOFINS, *vFCPUFDest, *vICMSUFDest,
      *vNF;
};

struct Venda {
  const char* nome;
  int cliente;
  std::vector<ItemVendido> itens;
  double desconto, frete;
  TotaisDaNota totais;
};

// PIS and COFINS are 1.65 % and 7.6 % of the goods less the discount plus the freight, less the
// ICMS the note states and the destination's share (Tema 69; Solução de Consulta Cosit 198/2025);
// a fund charged apart stays in (Solução de Consulta Cosit 61/2024).
const Venda kVendas[] = {
    // 200.00 - 30.00 + 10.00 = 180.00 at 18 %: 32.40; PIS and COFINS on 147.60: 2.4354 -> 2.44,
    // 11.2176 -> 11.22.
    {"CST 00 with a discount and freight",
     2,
     {{9101, 2, 100}},
     30,
     10,
     {"180", "32.40", "0", "0", "0", "0", "2.44", "11.22", "0", "0", "180"}},
    // 100.00 at 18 %: 18.00; IPI 10.00; ST base (100.00 + 10.00) x 1.4 = 154.00, 27.72 - 18.00 =
    // 9.72; the note 100.00 + 10.00 + 9.72. PIS and COFINS on 82.00: 1.353 -> 1.35, 6.232 ->
    // 6.23.
    {"CST 10 with IPI",
     2,
     {{9102, 10, 10}},
     0,
     0,
     {"100", "18", "154", "9.72", "0", "10", "1.35", "6.23", "0", "0", "119.72"}},
    // 100.00 less 40 %: 60.00 at 18 %: 10.80; the fund 2 % of 60.00 apart: 1.20. PIS and COFINS
    // on 89.20: 1.4718 -> 1.47, 6.7792 -> 6.78.
    {"CST 20 reduced, with the fund apart from the rate",
     2,
     {{9103, 4, 25}},
     0,
     0,
     {"60", "10.80", "0", "0", "1.20", "0", "1.47", "6.78", "0", "0", "100"}},
    // Exempt with ST: 100.00 x 1.4 = 140.00 at 18 %: 25.20, no own ICMS to deduct.
    {"CST 30",
     2,
     {{9104, 5, 20}},
     0,
     0,
     {"0", "0", "140", "25.20", "0", "0", "1.65", "7.60", "0", "0", "125.20"}},
    // 100.00 at 18 %: 18.00, half of it deferred: 9.00. PIS and COFINS on 91.00: 1.5015 -> 1.50,
    // 6.916 -> 6.92.
    {"CST 51 half deferred",
     2,
     {{9105, 1, 100}},
     0,
     0,
     {"100", "9", "0", "0", "0", "0", "1.50", "6.92", "0", "0", "100"}},
    {"CST 60",
     2,
     {{9106, 2, 50}},
     0,
     0,
     {"0", "0", "0", "0", "0", "0", "1.65", "7.60", "0", "0", "100"}},
    // 200.00 less 50 %: 100.00 at 18 %: 18.00; ST base 200.00 x 1.4 = 280.00 less 50 %: 140.00,
    // 25.20 - 18.00 = 7.20. PIS and COFINS on 182.00: 3.003 -> 3.00, 13.832 -> 13.83.
    {"CST 70 reduced, with ST",
     2,
     {{9107, 1, 200}},
     0,
     0,
     {"100", "18", "140", "7.20", "0", "0", "3.00", "13.83", "0", "0", "207.20"}},
    // PIS and COFINS on 82.00: 1.35, 6.23.
    {"CST 90 with its rate",
     2,
     {{9108, 1, 100}},
     0,
     0,
     {"100", "18", "0", "0", "0", "0", "1.35", "6.23", "0", "0", "100"}},
    // To Minas Gerais at 12 %: 100.00 -> 12.00 and 100.00 -> 12.00; the motor's ST at Minas
    // Gerais' 18 % with the margin adjusted for a sale from another state (Convênio ICMS
    // 142/2018): (1.40 x (1 - 0.12) / (1 - 0.18)) - 1 = 50.24 %; (100.00 + 10.00) x 1.5024 =
    // 165.264 -> 165.26, 165.26 x 18 % = 29.7468, rounded half up to 29.75, less 12.00 = 17.75.
    // PIS and COFINS on 88.00 each: 1.452 -> 1.45, 6.688 -> 6.69.
    {"to another state's taxpayer, with ST and IPI",
     4,
     {{9101, 1, 100}, {9102, 10, 10}},
     0,
     0,
     {"200", "24", "165.26", "17.75", "0", "10", "2.90", "13.38", "0", "0", "227.75"}},
    // To Rio de Janeiro at 12 %: 12.00; its 20 % less 12 % over 100.00: 8.00, all the
    // destination's; its fund 2 %: 2.00. PIS and COFINS on 100.00 - 12.00 - 8.00 = 80.00: 1.32,
    // 6.08.
    {"to another state's consumer, with the destination's fund",
     9003,
     {{9101, 1, 100}},
     0,
     0,
     {"100", "12", "0", "0", "0", "0", "1.32", "6.08", "2", "8", "100"}},
};

// Each C100, in the order of the notes of `vendas`, carries its note's totals: VL_DOC,
// VL_BC_ICMS, VL_ICMS, VL_BC_ICMS_ST, VL_ICMS_ST, VL_IPI, VL_PIS and VL_COFINS (fields 12 and 22
// to 28).
void confereC100(const spedtest::ArquivoLido& lido, std::span<const Venda> vendas) {
  const std::vector<spedtest::LinhaSped> c100 = lido.doRegistro("C100");
  ASSERT_EQ(c100.size(), vendas.size());
  for (std::size_t n = 0; n < c100.size(); ++n) {
    const TotaisDaNota& e = vendas[n].totais;
    SCOPED_TRACE(vendas[n].nome);
    const std::vector<std::string>& f = c100[n].campos;
    EXPECT_EQ(f[10], sped(e.vNF));
    EXPECT_EQ(f[19], sped(e.vBC));
    EXPECT_EQ(f[20], sped(e.vICMS));
    EXPECT_EQ(f[21], sped(e.vBCST));
    EXPECT_EQ(f[22], sped(e.vST));
    EXPECT_EQ(f[23], sped(e.vIPI));
    EXPECT_EQ(f[24], sped(e.vPIS));
    EXPECT_EQ(f[25], sped(e.vCOFINS));
  }
}

// Sintegra's records of each note of `vendas` (by its number, from 1) add up to its totals: the
// 50s' total, base and ICMS to vNF, vBC and vICMS, the 51s' IPI to vIPI, the 53s' ST base and ST
// to vBCST and vST.
void confereSintegra(const sintegratest::ArquivoSintegra& sintegra, std::span<const Venda> vendas) {
  struct SomasDaNota {
    Money total, base, icms, ipi, baseSt, st;
  };
  std::map<int, SomasDaNota> somas;
  const auto centavos = [](const std::string& registro, int primeira, int ultima) {
    return Money::fromUnits(std::stoll(sintegratest::Posicoes(registro, primeira, ultima)) * 100);
  };
  for (const std::string& r : sintegra.doTipo("50")) {
    SomasDaNota& s = somas[numeroNoRegistro(r, 46, 51)];
    s.total += centavos(r, 57, 69);
    s.base += centavos(r, 70, 82);
    s.icms += centavos(r, 83, 95);
  }
  for (const std::string& r : sintegra.doTipo("51"))
    somas[numeroNoRegistro(r, 44, 49)].ipi += centavos(r, 67, 79);
  for (const std::string& r : sintegra.doTipo("53")) {
    SomasDaNota& s = somas[numeroNoRegistro(r, 46, 51)];
    s.baseSt += centavos(r, 57, 69);
    s.st += centavos(r, 70, 82);
  }
  ASSERT_EQ(somas.size(), vendas.size());
  for (std::size_t n = 0; n < vendas.size(); ++n) {
    const TotaisDaNota& e = vendas[n].totais;
    SCOPED_TRACE(vendas[n].nome);
    const SomasDaNota& s = somas[static_cast<int>(n) + 1];
    EXPECT_EQ(s.total, valor(e.vNF));
    EXPECT_EQ(s.base, valor(e.vBC));
    EXPECT_EQ(s.icms, valor(e.vICMS));
    EXPECT_EQ(s.ipi, valor(e.vIPI));
    EXPECT_EQ(s.baseSt, valor(e.vBCST));
    EXPECT_EQ(s.st, valor(e.vST));
  }
}

// The same company under the Simples Nacional, its credit rate of March 2.5 %: the tile's row in
// São Paulo grants the buyer's credit (CSOSN 101), the motor's charges the ST (201), the soft
// drink's was charged before (500).
const char* const kSimplesNacional[] = {
    "update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2026-03-01' where id = 1",
    "update produto_aliquota set csosn = '101' where idproduto = 9101 and uf = 'SP'",
    "update produto_aliquota set csosn = '201' where idproduto = 9102 and uf = 'SP'",
    "update produto_aliquota set csosn = '500' where idproduto = 9106 and uf = 'SP'",
};

// No own ICMS on the notes; no IPI, PIS or COFINS either: the company pays them inside the
// single monthly payment (LC 123/2006 arts. 13 and 23), PIS and COFINS 49 without amounts.
const Venda kVendasDoSimples[] = {
    // The credit 2.5 % of 200.00: 5.00.
    {"CSOSN 101",
     2,
     {{9101, 2, 100}},
     0,
     0,
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "200"}},
    // The product's IPI is not charged; ST base 100.00 x 1.4 = 140.00 at 18 %: 25.20, less the
    // 18.00 the normal regime would bear: 7.20; vNF 100.00 + 7.20; the credit 2.5 % of 100.00:
    // 2.50.
    {"CSOSN 201 with IPI",
     2,
     {{9102, 10, 10}},
     0,
     0,
     {"0", "0", "140", "7.20", "0", "0", "0", "0", "0", "0", "107.20"}},
    {"CSOSN 500",
     2,
     {{9106, 2, 50}},
     0,
     0,
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "100"}},
};

class MesDasFamiliasTest : public spedtest::MesEmitidoTest {
 protected:
  void SetUp() override {
    spedtest::MesEmitidoTest::SetUp();
    preparaOMes(kCadastros);
    int id = 9200;
    for (const LinhaDoEstado& l : kLinhas) {
      exec(
          "insert into produto_aliquota (id, idproduto, uf, cst, csosn, cfop, aliquota, "
          "reducao_base, aliquota_st, reducao_base_st, imposto_pfcp, pfcp_embutido, "
          "perc_diferimento) values (?, ?, ?, ?, '102', ?, ?, ?, ?, ?, ?, 'N', ?)",
          {++id, l.produto, QString::fromLatin1(l.uf), QString::fromLatin1(l.cst),
           QString::fromLatin1(l.cfop), l.aliquota, l.reducao, l.aliquotaSt, l.reducaoSt, l.fcp,
           l.diferimento});
    }
    exec(
        "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
        "values (gen_id(prod_imp_difal_id, 1), 'SP', 'RJ', 12, 20)");
    criaEmissor();
  }

  // The sale's order entered, its items' taxes by the item rule, its totals by the order's save,
  // its note built and authorised on `dia` of March; the note.
  fiscal::TNFe vende(int pedido, const Venda& venda, unsigned dia) {
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, natop, valor, desconto, acrescimo, outras_despesas, valor_frete, valor_total, "
        "tipo_frete, cnpjcpf, inscest, end_entrega, num_end_entrega, bairro_end_entrega, "
        "cid_end_entrega, uf_end_entrega, cep_end_entrega, cancelado, confirmada, coo, "
        "tipo_pedido, modelo) select ?, "
        "?, c.id, 1, 9001, 1, 'VENDA DE MERCADORIAS', 0, ?, 0, 0, ?, 0, 0, c.cnpj_cpf, c.insc_rg, "
        "c.endereco, c.num_end, c.bairro_end, coalesce(c.cidade_end, 'CIDADE'), c.uf_end, "
        "coalesce(c.cep_end, '01001-000'), 'N', 'N', 0, 0, '55' from contato c where c.id = ?",
        {pedido, QString::number(pedido), venda.desconto, venda.frete, venda.cliente});
    int item = pedido * 10;
    for (const ItemVendido& i : venda.itens) {
      ++item;
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
          "desconto, desconto_total, acrescimo, valor_total, cancelado, num_item) select ?, ?, "
          "p.id, p.descricao, ?, ?, 0, 0, 0, ?, 'N', ? from produtos p where p.id = ?",
          {item, pedido, i.quantidade, i.preco, i.quantidade * i.preco, item - pedido * 10,
           i.produto});
    }
    return emite(pedido, QDate(2026, 3, static_cast<int>(dia)));
  }

  // The sales of `vendas`, numbered from 1, one a day from 02/03; each note's totals are its row's.
  template <std::size_t N>
  void vendeOMes(const Venda (&vendas)[N]) {
    for (std::size_t n = 0; n < N; ++n) {
      const Venda& v = vendas[n];
      SCOPED_TRACE(v.nome);
      const fiscal::TNFe nfe = vende(9301 + static_cast<int>(n), v, 2 + static_cast<unsigned>(n));
      const fiscal::TICMSTot& t = nfe.Total.ICMSTot;
      const TotaisDaNota& e = v.totais;
      EXPECT_EQ(t.vBC, valor(e.vBC));
      EXPECT_EQ(t.vICMS, valor(e.vICMS));
      EXPECT_EQ(t.vBCST, valor(e.vBCST));
      EXPECT_EQ(t.vST, valor(e.vST));
      EXPECT_EQ(t.vFCP, valor(e.vFCP));
      EXPECT_EQ(t.vIPI, valor(e.vIPI));
      EXPECT_EQ(t.vPIS, valor(e.vPIS));
      EXPECT_EQ(t.vCOFINS, valor(e.vCOFINS));
      EXPECT_EQ(t.vFCPUFDest, valor(e.vFCPUFDest));
      EXPECT_EQ(t.vICMSUFDest, valor(e.vICMSUFDest));
      EXPECT_EQ(t.vNF, valor(e.vNF));
    }
  }
};

// Each note's XML totals are the hand-worked ones; each file adds up to them: the EFD ICMS/IPI's
// C100 of every note, its C190 per situation, CFOP and rate, the own ICMS (E110), the ST by state
// (E210) and the destination's share (C101, E310); the EFD-Contribuições' C100 and its PIS and
// COFINS of the month (M210, M610); Sintegra's 50, 51 and 53 of every note and the 54 of the note
// with a discount and freight.
TEST_F(MesDasFamiliasTest, TheMonthsFilesAddUpToItsNotes) {
  vendeOMes(kVendas);

  const spedtest::ArquivoLido efd = spedtest::LeArquivoSped(
      arquivo("efd",
              "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n"
              "CODREC_DIFAL_RJ=100102\r\nCODREC_FCP_RJ=100129\r\nCODREC_ST_SP=063-2\r\n"
              "CODREC_ST_MG=100099\r\n",
              {}),
      spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(efd.problemas, IsEmpty());
  const spedtest::ArquivoLido pc = spedtest::LeArquivoSped(
      arquivo("contribuicoes",
              "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
              "INFORMADA=1\r\nESCRITURAAPUR=2\r\n",
              {"--individual"}),
      spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
  EXPECT_THAT(pc.problemas, IsEmpty());

  confereC100(efd, kVendas);
  confereC100(pc, kVendas);
  // The first note's discount, goods and freight of the sender's account.
  const std::vector<std::string>& notaUm = efd.doRegistro("C100").at(0).campos;
  EXPECT_EQ(notaUm[12], "30,00");
  EXPECT_EQ(notaUm[14], "200,00");
  EXPECT_EQ(notaUm[15], "0");
  EXPECT_EQ(notaUm[16], "10,00");

  // C190: CST, CFOP, rate, the operation's value (the note's share of vNF), base, ICMS, ST base,
  // ST, the base the reduction left untaxed and IPI. The reduced situations' untaxed base: CST 20,
  // 100.00 less its base 60.00 = 40.00; CST 70, 200.00 less its base 100.00 = 100.00 (the ST base
  // is no part of it); none where nothing reduces the base.
  EXPECT_THAT(
      textos(efd, "C190"),
      testing::ElementsAre("|C190|000|5102|18,00|180,00|180,00|32,40|0,00|0,00|0,00|0,00||",
                           "|C190|010|5401|18,00|119,72|100,00|18,00|154,00|9,72|0,00|10,00||",
                           "|C190|020|5102|18,00|100,00|60,00|10,80|0,00|0,00|40,00|0,00||",
                           "|C190|030|5403|0,00|125,20|0,00|0,00|140,00|25,20|0,00|0,00||",
                           "|C190|051|5102|18,00|100,00|100,00|9,00|0,00|0,00|0,00|0,00||",
                           "|C190|060|5405|0,00|100,00|0,00|0,00|0,00|0,00|0,00|0,00||",
                           "|C190|070|5401|18,00|207,20|100,00|18,00|140,00|7,20|100,00|0,00||",
                           "|C190|090|5102|18,00|100,00|100,00|18,00|0,00|0,00|0,00|0,00||",
                           // 100.00 + 10.00 + 17.75 = 127.75.
                           "|C190|000|6102|12,00|100,00|100,00|12,00|0,00|0,00|0,00|0,00||",
                           "|C190|010|6401|12,00|127,75|100,00|12,00|165,26|17,75|0,00|10,00||",
                           "|C190|000|6108|12,00|100,00|100,00|12,00|0,00|0,00|0,00|0,00||"));
  // The own ICMS: 32.40 + 18.00 + 10.80 + 9.00 + 18.00 + 18.00 + 24.00 + 12.00 = 142.20.
  EXPECT_THAT(textos(efd, "E110"),
              testing::ElementsAre("|E110|142,20|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|142,20|"
                                   "0,00|142,20|0,00|0,00|"));
  // The ST retained for São Paulo, 9.72 + 25.20 + 7.20 = 42.12, and for Minas Gerais, 17.75.
  EXPECT_THAT(textos(efd, "E200"),
              testing::ElementsAre("|E200|SP|01032026|31032026|", "|E200|MG|01032026|31032026|"));
  EXPECT_THAT(textos(efd, "E210"),
              testing::ElementsAre(
                  "|E210|1|0,00|0,00|0,00|0,00|0,00|42,12|0,00|0,00|42,12|0,00|42,12|0,00|0,00|",
                  "|E210|1|0,00|0,00|0,00|0,00|0,00|17,75|0,00|0,00|17,75|0,00|17,75|0,00|0,00|"));
  // Each state's ST to pay under its ST revenue code: São Paulo's, the company's own (002), and
  // Minas Gerais' (999), due the month's last day.
  EXPECT_THAT(textos(efd, "E250"),
              testing::ElementsAre("|E250|002|42,12|31032026|063-2|||||032026|",
                                   "|E250|999|17,75|31032026|100099|||||032026|"));
  // Rio de Janeiro's fund 2.00 and share 8.00, owed in its E310.
  EXPECT_THAT(textos(efd, "C101"), testing::ElementsAre("|C101|2,00|8,00|0,00|"));
  EXPECT_THAT(textos(efd, "E300"), testing::ElementsAre("|E300|RJ|01032026|31032026|"));
  EXPECT_THAT(textos(efd, "E310"),
              testing::ElementsAre("|E310|1|0,00|8,00|0,00|0,00|0,00|8,00|0,00|8,00|0,00|0,00|"
                                   "0,00|2,00|0,00|0,00|0,00|2,00|0,00|2,00|0,00|0,00|"));

  // The revenue 180.00 + 100.00 x 6 + 200.00 + 200.00 + 100.00 = 1,280.00; PIS and COFINS over
  // its bases 147.60 + 82.00 + 89.20 + 100.00 + 91.00 + 100.00 + 182.00 + 82.00 + 176.00 + 80.00
  // = 1,129.80: x 1.65 % = 18.6417 -> 18.64, x 7.6 % = 85.8648 -> 85.86.
  EXPECT_THAT(textos(pc, "M210"),
              testing::ElementsAre("|M210|01|1280,00|1129,80|0,00|0,00|1129,80|1,6500|||18,64|"
                                   "0,00|0,00|0,00|0,00|18,64|"));
  EXPECT_THAT(textos(pc, "M610"),
              testing::ElementsAre("|M610|01|1280,00|1129,80|0,00|0,00|1129,80|7,6000|||85,86|"
                                   "0,00|0,00|0,00|0,00|85,86|"));
  // The first note's item: its revenue 200.00 - 30.00 + 10.00 and the note's bases and amounts.
  const std::vector<std::string>& item = pc.doRegistro("C170").at(0).campos;
  EXPECT_EQ(item[5], "180,00");
  EXPECT_EQ(item[24], "147,60");
  EXPECT_EQ(item[28], "2,44");
  EXPECT_EQ(item[30], "147,60");
  EXPECT_EQ(item[34], "11,22");

  const sintegratest::ArquivoSintegra sintegra =
      sintegratest::LeArquivoSintegra(arquivo("sintegra", "", {}));
  EXPECT_THAT(sintegra.problemas, IsEmpty());
  confereSintegra(sintegra, kVendas);
  // The first note's 54: its item (200.00, the discount 30.00, base 180.00) and its freight
  // (item 991, 10.00).
  std::vector<std::string> itensDaPrimeira;
  for (const std::string& r : sintegra.doTipo("54")) {
    if (numeroNoRegistro(r, 22, 27) != 1) continue;
    itensDaPrimeira.push_back(
        sintegratest::Posicoes(r, 35, 37) + " " + sintegratest::Posicoes(r, 63, 74) + " " +
        sintegratest::Posicoes(r, 75, 86) + " " + sintegratest::Posicoes(r, 87, 98));
  }
  EXPECT_THAT(itensDaPrimeira, testing::ElementsAre("001 000000020000 000000003000 000000018000",
                                                    "991 000000000000 000000001000 000000000000"));
}

// A lamp sold under CST 20 to a person of São Paulo, who pays no ICMS: IPI 10 %, the base reduced
// by half.
const char* const kVendaAoConsumidor[] = {
    "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, uf_end, "
    "cep_end, cnpj_cpf, ativo) values (9004, 'ANA PEREIRA', 'RUA AUGUSTA', '200', 'CONSOLACAO', "
    "'3550308', 'SAO PAULO', 'SP', '01305-000', '529.982.247-25', 'S')",
    "insert into produtos (id, descricao, unidade, codigo_ncm, ativo, edita_desc_ped, "
    "bens_consumo, prod_componente, combustivel, cst_pis, cst_cofins, aliquota_pis, "
    "aliquota_cofins, aliquota_ipi, mva) values (9109, 'LAMPADA', 'UN', '85395200', 'S', 'N', "
    "'N', 'N', 'N', '01', '01', 1.65, 7.6, 10, 0)",
    "insert into produto_aliquota (id, idproduto, uf, cst, csosn, cfop, aliquota, reducao_base, "
    "aliquota_st, reducao_base_st, imposto_pfcp, pfcp_embutido, perc_diferimento) values (9299, "
    "9109, 'SP', '020', '102', '5102', 18, 50, 0, 0, 0, 'N', 0)",
};

// The operation 100.00 less the order's discount 10.00 plus its freight 30.00 = 120.00; IPI 10 %:
// 12.00, in the base of a sale to a final consumer: 132.00, less half: 66.00 at 18 %: 11.88. PIS
// and COFINS over 120.00 less the 11.88 stated, 108.12: 1.78398 -> 1.78 and 8.21712 -> 8.22; the
// note 120.00 + 12.00.
const Venda kVendasAoConsumidor[] = {
    {"CST 20 to a final consumer, with IPI, a discount and freight",
     9004,
     {{9109, 1, 100}},
     10,
     30,
     {"66", "11.88", "0", "0", "0", "12", "1.78", "8.22", "0", "0", "132"}},
};

// The base a reduction left untaxed is the rule's base before it: the order's discount and
// freight the item carries, and the IPI of a sale to a final consumer, 132.00 less the base 66.00.
TEST_F(MesDasFamiliasTest, TheReducedBaseOfASaleToAConsumerCountsItsChargesAndIpi) {
  for (const char* sql : kVendaAoConsumidor)
    exec(sql);
  vendeOMes(kVendasAoConsumidor);

  const spedtest::ArquivoLido efd = spedtest::LeArquivoSped(
      arquivo("efd", "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n", {}),
      spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(efd.problemas, IsEmpty());
  confereC100(efd, kVendasAoConsumidor);
  EXPECT_THAT(
      textos(efd, "C190"),
      testing::ElementsAre("|C190|020|5102|18,00|132,00|66,00|11,88|0,00|0,00|66,00|12,00||"));
}

// Under the Simples Nacional the notes carry no own ICMS; the EFD ICMS/IPI's C100 and C190 and
// Sintegra's records add up to them and the ST is the state's in E210. The EFD-Contribuições is
// not made for such a company.
TEST_F(MesDasFamiliasTest, TheSimplesNacionalMonthsFilesAddUpToItsNotes) {
  for (const char* sql : kSimplesNacional)
    exec(sql);
  vendeOMes(kVendasDoSimples);

  const spedtest::ArquivoLido efd = spedtest::LeArquivoSped(
      arquivo("efd",
              "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n"
              "CODREC_ST_SP=063-2\r\n",
              {}),
      spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(efd.problemas, IsEmpty());
  confereC100(efd, kVendasDoSimples);
  // The operations: 200.00; 100.00 + 7.20 = 107.20 with the ST and no IPI; 100.00.
  EXPECT_THAT(textos(efd, "C190"),
              testing::ElementsAre("|C190|101|5102|0,00|200,00|0,00|0,00|0,00|0,00|0,00|0,00||",
                                   "|C190|201|5401|0,00|107,20|0,00|0,00|140,00|7,20|0,00|0,00||",
                                   "|C190|500|5405|0,00|100,00|0,00|0,00|0,00|0,00|0,00|0,00||"));
  EXPECT_THAT(textos(efd, "E110"),
              testing::ElementsAre("|E110|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                                   "0,00|0,00|0,00|"));
  EXPECT_THAT(textos(efd, "E210"),
              testing::ElementsAre(
                  "|E210|1|0,00|0,00|0,00|0,00|0,00|7,20|0,00|0,00|7,20|0,00|7,20|0,00|0,00|"));

  const sintegratest::ArquivoSintegra sintegra =
      sintegratest::LeArquivoSintegra(arquivo("sintegra", "", {}));
  EXPECT_THAT(sintegra.problemas, IsEmpty());
  confereSintegra(sintegra, kVendasDoSimples);
}

}  // namespace
