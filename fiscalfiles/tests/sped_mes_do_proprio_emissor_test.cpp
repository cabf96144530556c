// A month of the company's own notes made as the program makes them (the order, the item rule on
// its items, the note's builder, the XML stored as the emission stores it): a sale under ST with a
// discount and freight, the customer's return of part of it, an export, and a sale of two ICMS
// situations carrying every order charge. Each month-end file (EFD ICMS/IPI, EFD-Contribuições and
// Sintegra) must add up to those notes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/library.h"
#include "app/tests/fake_paf_settings.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_writer.h"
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
using testing::ElementsAre;
using testing::IsEmpty;

using spedtest::sped;
using spedtest::textos;
using spedtest::valor;

// On top of the generated month's company 1 (São Paulo, normal regime) and its customer 2 (a
// company of São Paulo): a buyer abroad, the classifications of a sale and of a customer's return,
// and four products, PIS 1.65 % and COFINS 7.6 % (situation 01) on each: tyres sold under ST as the
// substitute (MVA 40 %), a motor with IPI 10 % sold abroad, bricks taxed in full and paint with its
// base reduced by 40 %.
const char* const kCadastros[] = {
    "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, uf_end, "
    "cep_end, cnpj_cpf, cod_pais, ativo) values (9005, 'IMPORTADORA DEL PLATA SA', "
    "'AV CORRIENTES', '1234', 'CENTRO', '9999999', 'BUENOS AIRES', 'EX', null, 'AR20123456789', "
    "'0639', 'S')",
    "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, natop, "
    "apropriar_icms_ap, devolucao, exibe_lista) select id, d, 0, 0, '55', natop, 'N', dev, 'S' "
    "from (select 9001 id, 'VENDA NFE' d, 'VENDA DE MERCADORIAS' natop, 'N' dev from "
    "rdb$database union all select 9002, 'DEVOLUCAO NFE', 'DEVOLUCAO DE VENDA', 'S' from "
    "rdb$database)",
    "insert into produtos (id, descricao, unidade, codigo_ncm, ativo, edita_desc_ped, "
    "bens_consumo, prod_componente, combustivel, cst_pis, cst_cofins, aliquota_pis, "
    "aliquota_cofins, aliquota_ipi, mva, cod_cest) select 9100 + n, d, 'UN', ncm, 'S', 'N', 'N', "
    "'N', 'N', '01', '01', 1.65, 7.6, ipi, mva, cest from (select 1 n, 'PNEU' d, '40111000' ncm, "
    "0 ipi, 40 mva, '1600100' cest from rdb$database union all select 2, 'MOTOR ELETRICO', "
    "'85015210', 10, 0, cast(null as varchar(7)) from rdb$database union all select 3, 'TIJOLO', "
    "'69041000', 0, 0, null from rdb$database union all select 4, 'TINTA', '32091010', 0, 0, null "
    "from rdb$database)",
    "insert into produto_aliquota (id, idproduto, uf, cst, csosn, cfop, aliquota, reducao_base, "
    "aliquota_st, reducao_base_st, imposto_pfcp, pfcp_embutido, perc_diferimento) select 9200 + "
    "n, p, uf, cst, '102', cfop, a, r, 0, 0, 0, 'N', 0 from (select 1 n, 9101 p, 'SP' uf, '010' "
    "cst, '5401' cfop, 18 a, 0 r from rdb$database union all select 2, 9102, 'EX', '041', "
    "'7101', 0, 0 from rdb$database union all select 3, 9103, 'SP', '000', '5102', 18, 0 from "
    "rdb$database union all select 4, 9104, 'SP', '020', '5102', 18, 40 from rdb$database)",
};

struct ItemVendido {
  int produto;
  double quantidade, preco;
};

// The order's charges, shared over its items by their gross values.
struct Encargos {
  double desconto = 0, frete = 0, seguro = 0, outras = 0;
};

// The note's totals (ICMSTot), each worked out by hand.
struct TotaisDaNota {
  const char *vProd, *vDesc, *vFrete, *vSeg, *vOutro, *vBC, *vICMS, *vBCST, *vST, *vIPI, *vPIS,
      *vCOFINS, *vNF;
};

struct Nota {
  const char* nome;
  unsigned dia;
  int cliente;
  std::vector<ItemVendido> itens;
  Encargos encargos;
  bool devolucao;  // a customer's return of part of the month's first note
  TotaisDaNota totais;
};

// PIS and COFINS owed on a sale are 1.65 % and 7.6 % of its revenue: the goods less the discount
// plus the freight, insurance and other charges billed (Leis 10.637/2002 and 10.833/2003 art. 1),
// less the ICMS the note states (STF RE 574.706, Tema 69; IN RFB 2.121/2022 art. 26 XII).
const Nota kNotas[] = {
    // 10 x 50.00 = 500.00 - 40.00 + 20.00 = 480.00; ICMS 18 %: 86.40; ST base 480.00 x 1.40 =
    // 672.00, 672.00 x 18 % = 120.96 - 86.40 = 34.56; the note 480.00 + 34.56 = 514.56. PIS
    // (480.00 - 86.40) 393.60 x 1.65 % = 6.4944 -> 6.49, COFINS x 7.6 % = 29.9136 -> 29.91.
    {"sale under ST with a discount and freight",
     2,
     2,
     {{9101, 10, 50}},
     {40, 20, 0, 0},
     false,
     {"500", "40", "20", "0", "0", "480", "86.40", "672", "34.56", "0", "6.49", "29.91", "514.56"}},
    // 4 of the 10 tyres come back (CFOP 5401 -> 1410), each amount 4/10 of the sold one: goods
    // 200.00, discount 16.00, freight 8.00, base 192.00, ICMS 34.56, ST base 268.80, ST 34.56 x
    // 0.4 = 13.824 -> 13.82; the note 200.00 - 16.00 + 8.00 + 13.82 = 205.82. The credit of the
    // returned sale (situation 50) on the sale's base, 4/10 of 393.60 = 192.00 - 34.56 = 157.44:
    // x 1.65 % = 2.59776 -> 2.60, x 7.6 % = 11.96544 -> 11.97.
    {"return of part of the sale",
     9,
     2,
     {{9101, 4, 50}},
     {},
     true,
     {"200", "16", "8", "0", "0", "192", "34.56", "268.80", "13.82", "0", "2.60", "11.97",
      "205.82"}},
    // 2 x 300.00 = 600.00 abroad (CFOP 7101): no ICMS (CST 41), the IPI immune (CST 54), neither
    // PIS nor COFINS (situation 08).
    {"export",
     16,
     9005,
     {{9102, 2, 300}},
     {},
     false,
     {"600", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "600"}},
    // Bricks 4 x 50.00 = 200.00 (CST 00) and paint 2 x 150.00 = 300.00 (CST 20), 2 to 3: the
    // discount 25.00 as 10.00 and 15.00, freight 50.00 as 20.00 and 30.00, insurance 10.00 as
    // 4.00 and 6.00, other charges 25.00 as 10.00 and 15.00. Bricks 200 - 10 + 20 + 4 + 10 =
    // 224.00 at 18 %: 40.32; paint 300 - 15 + 30 + 6 + 15 = 336.00 less 40 %: 201.60 at 18 %:
    // 36.288 -> 36.29. The note 500 - 25 + 50 + 10 + 25 = 560.00. PIS (224.00 - 40.32) 183.68 x
    // 1.65 % = 3.03072 -> 3.03 and (336.00 - 36.29) 299.71 x 1.65 % = 4.945215 -> 4.95: 7.98;
    // COFINS 13.95968 -> 13.96 and 22.77796 -> 22.78: 36.74.
    {"two ICMS situations with every order charge",
     23,
     2,
     {{9103, 4, 50}, {9104, 2, 150}},
     {25, 50, 10, 25},
     false,
     {"500", "25", "50", "10", "25", "425.60", "76.61", "0", "0", "0", "7.98", "36.74", "560"}},
};

class MesDoProprioEmissorTest : public spedtest::MesEmitidoTest {
 protected:
  void SetUp() override {
    spedtest::MesEmitidoTest::SetUp();
    preparaOMes(kCadastros);
    // The company has told the program its incidence of PIS and COFINS: non-cumulative.
    app::gravaIncidencia(pasta_.path(), app::IncidenciaPisCofins::naoCumulativa);
    criaEmissor();
  }

  // The note's order entered on its day (a return referencing the sale of key `venda`) and its
  // note made; the note.
  fiscal::TNFe emite(int pedido, const Nota& nota, const std::string& venda) {
    const QDate dia(2026, 3, static_cast<int>(nota.dia));
    relogio_.agora = *fiscal::DateTime::fromParts({2026, 3, nota.dia, 10, 0, 0, 0});
    const Encargos& e = nota.encargos;
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, natop, valor, desconto, acrescimo, outras_despesas, valor_frete, valor_seguro, "
        "valor_total, tipo_frete, cnpjcpf, inscest, end_entrega, num_end_entrega, "
        "bairro_end_entrega, cid_end_entrega, uf_end_entrega, cep_end_entrega, cancelado, "
        "confirmada, coo, tipo_pedido, modelo, devolucao, data_pedido) select ?, ?, c.id, 1, ?, "
        "1, ?, 0, ?, 0, ?, ?, ?, 0, 0, c.cnpj_cpf, c.insc_rg, c.endereco, c.num_end, c.bairro_end, "
        "coalesce(c.cidade_end, 'CIDADE'), c.uf_end, c.cep_end, 'N', 'N', 0, 0, '55', ?, ? from "
        "contato c where c.id = ?",
        {pedido, QString::number(pedido), nota.devolucao ? 9002 : 9001,
         nota.devolucao ? QStringLiteral("DEVOLUCAO DE VENDA")
                        : QStringLiteral("VENDA DE MERCADORIAS"),
         e.desconto, e.outras, e.frete, e.seguro,
         nota.devolucao ? QStringLiteral("S") : QStringLiteral("N"), dia, nota.cliente});
    int item = pedido * 10;
    for (const ItemVendido& i : nota.itens) {
      ++item;
      // A return's item comes in under the return CFOP of the sold one (5401 -> 1410).
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
          "desconto, desconto_total, acrescimo, valor_total, cancelado, num_item, cfop) select ?, "
          "?, p.id, p.descricao, ?, ?, 0, 0, 0, ?, 'N', ?, ? from produtos p where p.id = ?",
          {item, pedido, i.quantidade, i.preco, i.quantidade * i.preco, item - pedido * 10,
           nota.devolucao ? QVariant(QStringLiteral("1410")) : QVariant(), i.produto});
    }
    if (!nota.devolucao) return MesEmitidoTest::emite(pedido, dia);
    return MesEmitidoTest::emite(pedido, dia, app::RespostasDaNota{fiscal::fnDevolucao, {venda}});
  }

  // The month's notes, orders 9301 on; each note's totals are its row's. The numbers of the notes.
  std::vector<int> emiteOMes() {
    std::vector<int> numeros;
    std::string venda;
    int pedido = 9300;
    for (const Nota& n : kNotas) {
      SCOPED_TRACE(n.nome);
      const fiscal::TNFe nfe = emite(++pedido, n, venda);
      if (venda.empty()) venda = nfe.infNFe.ID.substr(3);
      numeros.push_back(nfe.Ide.nNF);
      const fiscal::TICMSTot& t = nfe.Total.ICMSTot;
      const TotaisDaNota& e = n.totais;
      const struct {
        const char* campo;
        Money obtido;
        const char* esperado;
      } totais[] = {{"vProd", t.vProd, e.vProd},    {"vDesc", t.vDesc, e.vDesc},
                    {"vFrete", t.vFrete, e.vFrete}, {"vSeg", t.vSeg, e.vSeg},
                    {"vOutro", t.vOutro, e.vOutro}, {"vBC", t.vBC, e.vBC},
                    {"vICMS", t.vICMS, e.vICMS},    {"vBCST", t.vBCST, e.vBCST},
                    {"vST", t.vST, e.vST},          {"vIPI", t.vIPI, e.vIPI},
                    {"vPIS", t.vPIS, e.vPIS},       {"vCOFINS", t.vCOFINS, e.vCOFINS},
                    {"vNF", t.vNF, e.vNF}};
      for (const auto& c : totais)
        EXPECT_EQ(c.obtido, valor(c.esperado)) << c.campo;
    }
    return numeros;
  }
};

// The EFD ICMS/IPI: each note's C100 carries its totals, its C190 add up to it per situation, CFOP
// and rate, the month's own ICMS (E110) is the sales' debits less the return's credit and the ST
// (E210) the sale's retention less what the return gave back, to pay in E250.
TEST_F(MesDoProprioEmissorTest, TheEfdIcmsIpiAddsUpToTheMonthsNotes) {
  emiteOMes();
  const spedtest::ArquivoLido efd = spedtest::LeArquivoSped(
      arquivo("efd", "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n", {}),
      spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(efd.problemas, IsEmpty());

  // C100: IND_OPER, VL_DOC, VL_DESC, VL_MERC, VL_FRT, VL_SEG, VL_OUT_DA, VL_BC_ICMS, VL_ICMS,
  // VL_BC_ICMS_ST, VL_ICMS_ST, VL_IPI, VL_PIS and VL_COFINS of each note. The return is an entry.
  const std::vector<spedtest::LinhaSped> c100 = efd.doRegistro("C100");
  ASSERT_EQ(c100.size(), std::size(kNotas));
  for (std::size_t n = 0; n < c100.size(); ++n) {
    SCOPED_TRACE(kNotas[n].nome);
    const TotaisDaNota& e = kNotas[n].totais;
    const std::vector<std::string>& f = c100[n].campos;
    EXPECT_EQ(f[0], kNotas[n].devolucao ? "0" : "1");
    const std::vector<std::string> obtidos = {f[10], f[12], f[14], f[16], f[17], f[18], f[19],
                                              f[20], f[21], f[22], f[23], f[24], f[25]};
    const std::vector<std::string> esperados = {
        sped(e.vNF),    sped(e.vDesc), sped(e.vProd),  sped(e.vFrete), sped(e.vSeg),
        sped(e.vOutro), sped(e.vBC),   sped(e.vICMS),  sped(e.vBCST),  sped(e.vST),
        sped(e.vIPI),   sped(e.vPIS),  sped(e.vCOFINS)};
    EXPECT_EQ(obtidos, esperados);
  }

  // C190: CST, CFOP, rate, the operation's value, base, ICMS, ST base, ST, the base the reduction
  // left untaxed and IPI; each note's add up to its C100. The return's under 1410, its operation
  // its note's 205.82. The paint's untaxed base: 336.00 - 201.60 = 134.40.
  EXPECT_THAT(textos(efd, "C190"),
              ElementsAre("|C190|010|5401|18,00|514,56|480,00|86,40|672,00|34,56|0,00|0,00||",
                          "|C190|010|1410|18,00|205,82|192,00|34,56|268,80|13,82|0,00|0,00||",
                          "|C190|041|7101|0,00|600,00|0,00|0,00|0,00|0,00|0,00|0,00||",
                          "|C190|000|5102|18,00|224,00|224,00|40,32|0,00|0,00|0,00|0,00||",
                          "|C190|020|5102|18,00|336,00|201,60|36,29|0,00|0,00|134,40|0,00||"));
  // The own ICMS: debits 86.40 + 40.32 + 36.29 = 163.01; the return's 34.56 a credit; to pay
  // 163.01 - 34.56 = 128.45.
  EXPECT_THAT(textos(efd, "E110"),
              ElementsAre("|E110|163,01|0,00|0,00|0,00|34,56|0,00|0,00|0,00|0,00|128,45|0,00|"
                          "128,45|0,00|0,00|"));
  // São Paulo's ST: retained 34.56, given back by the return 13.82 (VL_DEVOL_ST); to pay 34.56 -
  // 13.82 = 20.74, under the company's own ST code (002) due the month's last day.
  EXPECT_THAT(textos(efd, "E200"), ElementsAre("|E200|SP|01032026|31032026|"));
  EXPECT_THAT(textos(efd, "E210"),
              ElementsAre("|E210|1|0,00|13,82|0,00|0,00|0,00|34,56|0,00|0,00|20,74|0,00|20,74|"
                          "0,00|0,00|"));
  EXPECT_THAT(textos(efd, "E250"), ElementsAre("|E250|002|20,74|31032026|063-2|||||032026|"));
}

// The EFD-Contribuições, note by note: each C100 carries its note's PIS and COFINS, each C170 the
// item's; the sales' revenue is taxed in M210/M610, the return is a credit of returned sales
// (nature 12) and the export a revenue without contribution (situation 08).
TEST_F(MesDoProprioEmissorTest, TheEfdContribuicoesAddsUpToTheMonthsNotes) {
  emiteOMes();
  const spedtest::ArquivoLido pc = spedtest::LeArquivoSped(
      arquivo("contribuicoes",
              "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
              "INFORMADA=1\r\nESCRITURAAPUR=2\r\n",
              {"--individual"}),
      spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
  EXPECT_THAT(pc.problemas, IsEmpty());

  const std::vector<spedtest::LinhaSped> c100 = pc.doRegistro("C100");
  ASSERT_EQ(c100.size(), std::size(kNotas));
  for (std::size_t n = 0; n < c100.size(); ++n) {
    SCOPED_TRACE(kNotas[n].nome);
    const TotaisDaNota& e = kNotas[n].totais;
    EXPECT_EQ(c100[n].campos[10], sped(e.vNF));
    EXPECT_EQ(c100[n].campos[24], sped(e.vPIS));
    EXPECT_EQ(c100[n].campos[25], sped(e.vCOFINS));
  }
  // C170: the item's CFOP, PIS situation, base and amount, COFINS situation, base and amount. The
  // return's item carries its share of the sale: 200.00 less 16.00 plus 8.00, less its ICMS.
  std::vector<std::string> c170;
  for (const spedtest::LinhaSped& linha : pc.doRegistro("C170")) {
    const std::vector<std::string>& f = linha.campos;
    c170.push_back(f[9] + " " + f[23] + " " + f[24] + " " + f[28] + " " + f[29] + " " + f[30] +
                   " " + f[34]);
  }
  EXPECT_THAT(
      c170,
      ElementsAre("5401 01 393,60 6,49 01 393,60 29,91", "1410 50 157,44 2,60 50 157,44 11,97",
                  "7101 08 0,00 0,00 08 0,00 0,00", "5102 01 183,68 3,03 01 183,68 13,96",
                  "5102 01 299,71 4,95 01 299,71 22,78"));
  // The motor sold abroad: its IPI immune.
  EXPECT_EQ(pc.doRegistro("C170").at(2).campos[18], "54");
  // The revenue taxed: 480.00 + 224.00 + 336.00 = 1,040.00, its base 393.60 + 183.68 + 299.71 =
  // 876.99; PIS 6.49 + 3.03 + 4.95 = 14.47 (876.99 x 1.65 % = 14.470335), COFINS 29.91 + 13.96 +
  // 22.78 = 66.65 (x 7.6 % = 66.65124).
  EXPECT_THAT(textos(pc, "M210"),
              ElementsAre("|M210|01|1040,00|876,99|0,00|0,00|876,99|1,6500|||14,47|0,00|0,00|"
                          "0,00|0,00|14,47|"));
  EXPECT_THAT(textos(pc, "M610"),
              ElementsAre("|M610|01|1040,00|876,99|0,00|0,00|876,99|7,6000|||66,65|0,00|0,00|"
                          "0,00|0,00|66,65|"));
  // The return's credit on its base 157.44: PIS 2.60, COFINS 11.97; the month's PIS to pay
  // 14.47 - 2.60 = 11.87 and COFINS 66.65 - 11.97 = 54.68.
  EXPECT_THAT(textos(pc, "M105"), ElementsAre("|M105|12|50|157,44||157,44|157,44||||"));
  EXPECT_THAT(textos(pc, "M505"), ElementsAre("|M505|12|50|157,44||157,44|157,44||||"));
  // The credit itself (M100, M500): of the basic rates on the home market (101), its base 157.44,
  // the credit and the part of it the month's contribution takes.
  const struct {
    const char* registro;
    const char* credito;
  } creditos[] = {{"M100", "2,60"}, {"M500", "11,97"}};
  for (const auto& c : creditos) {
    SCOPED_TRACE(c.registro);
    const std::vector<spedtest::LinhaSped> linhas = pc.doRegistro(c.registro);
    ASSERT_EQ(linhas.size(), 1u);
    const std::vector<std::string>& f = linhas[0].campos;
    EXPECT_EQ(f[0], "101");
    EXPECT_EQ(f[2], "157,44");
    EXPECT_EQ(f[6], c.credito);
    EXPECT_EQ(f[12], c.credito);
  }
  // The export's 600.00 a revenue without either contribution (situation 08).
  for (const char* registro : {"M400", "M800"}) {
    SCOPED_TRACE(registro);
    const std::vector<spedtest::LinhaSped> linhas = pc.doRegistro(registro);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].campos[0], "08");
    EXPECT_EQ(linhas[0].campos[1], "600,00");
  }
  EXPECT_THAT(textos(pc, "M200"),
              ElementsAre("|M200|14,47|2,60|0,00|11,87|0,00|0,00|11,87|0,00|0,00|0,00|0,00|"
                          "11,87|"));
  EXPECT_THAT(textos(pc, "M600"),
              ElementsAre("|M600|66,65|11,97|0,00|54,68|0,00|0,00|54,68|0,00|0,00|0,00|0,00|"
                          "54,68|"));
}

// Sintegra: each note's records 50 add up to its vNF, base and ICMS, its 53 to its ST; its 54
// to its goods less the discounts plus the freight (991), insurance (992) and other charges (999).
TEST_F(MesDoProprioEmissorTest, SintegraAddsUpToTheMonthsNotes) {
  const std::vector<int> numeros = emiteOMes();
  const sintegratest::ArquivoSintegra sintegra =
      sintegratest::LeArquivoSintegra(arquivo("sintegra", "", {}));
  EXPECT_THAT(sintegra.problemas, IsEmpty());

  struct SomasDaNota {
    Money total, base, icms, baseSt, st, itens;
    std::vector<std::string> cfops;
  };
  std::map<int, SomasDaNota> somas;
  const auto numero = [](const std::string& r, int primeira, int ultima) {
    return std::stoi(sintegratest::Posicoes(r, primeira, ultima));
  };
  const auto centavos = [](const std::string& r, int primeira, int ultima) {
    return Money::fromUnits(std::stoll(sintegratest::Posicoes(r, primeira, ultima)) * 100);
  };
  for (const std::string& r : sintegra.doTipo("50")) {
    SomasDaNota& s = somas[numero(r, 46, 51)];
    s.total += centavos(r, 57, 69);
    s.base += centavos(r, 70, 82);
    s.icms += centavos(r, 83, 95);
    s.cfops.push_back(sintegratest::Posicoes(r, 52, 55));
  }
  for (const std::string& r : sintegra.doTipo("53")) {
    SomasDaNota& s = somas[numero(r, 46, 51)];
    s.baseSt += centavos(r, 57, 69);
    s.st += centavos(r, 70, 82);
  }
  // The 54's value (63-74) less its discount, or the charge (75-86) of the items 991 to 999.
  for (const std::string& r : sintegra.doTipo("54")) {
    SomasDaNota& s = somas[numero(r, 22, 27)];
    if (numero(r, 35, 37) >= 991)
      s.itens += centavos(r, 75, 86);
    else
      s.itens += centavos(r, 63, 74) - centavos(r, 75, 86);
  }
  const std::vector<std::vector<std::string>> cfops = {{"5401"}, {"1410"}, {"7101"}, {"5102"}};
  ASSERT_EQ(numeros.size(), std::size(kNotas));
  for (std::size_t n = 0; n < numeros.size(); ++n) {
    SCOPED_TRACE(kNotas[n].nome);
    const TotaisDaNota& e = kNotas[n].totais;
    const SomasDaNota& s = somas[numeros[n]];
    EXPECT_EQ(s.cfops, cfops[n]);
    EXPECT_EQ(s.total, valor(e.vNF));
    EXPECT_EQ(s.base, valor(e.vBC));
    EXPECT_EQ(s.icms, valor(e.vICMS));
    EXPECT_EQ(s.baseSt, valor(e.vBCST));
    EXPECT_EQ(s.st, valor(e.vST));
    EXPECT_EQ(s.itens, valor(e.vNF) - valor(e.vST) - valor(e.vIPI));
  }
  // The last note's charges, one 54 each: freight 50.00 (991), insurance 10.00 (992), other
  // charges 25.00 (999).
  std::vector<std::string> encargos;
  for (const std::string& r : sintegra.doTipo("54")) {
    if (numero(r, 22, 27) == numeros.back() && numero(r, 35, 37) >= 991)
      encargos.push_back(sintegratest::Posicoes(r, 35, 37) + " " +
                         sintegratest::Posicoes(r, 75, 86));
  }
  EXPECT_THAT(encargos, ElementsAre("991 000000005000", "992 000000001000", "999 000000002500"));
}

}  // namespace
