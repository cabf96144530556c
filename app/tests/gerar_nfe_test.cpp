// GerarNFe over orders written in SQL: each order gives its expected note, and the note written
// by the NF-e writer validates against the published schema (xmllint) and passes the authority's
// business rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/data/schema.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/cest.h"
#include "app/routines/devolucao.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/library.h"
#include "app/routines/regime_da_empresa.h"
#include "app/routines/tributos_aproximados.h"
#include "app/tests/dm_torvane_fixture.h"
#include "app/tests/pedidos_fixture.h"
#include "app/tests/regime_anterior.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/dfe/business_rules.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_writer.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace fiscal {
// Readable amounts in test failures.
inline void PrintTo(const Money& value, std::ostream* out) {
  *out << value.toXml(4);
}
}  // namespace fiscal

namespace apptest {
namespace {

using app::MessageAnswer;
using app::TConfigNFe;
using app::TPedidoNFe;
using fiscal::Money;
using fiscal::TNFe;
using testing::AllOf;
using testing::HasSubstr;

// The fixture's clock.
const fiscal::DateTime kAgora = *fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0});

Money valor(const char* text) {
  return *Money::parse(text);
}

// A key of another note of the company, with its right check digit.
const std::string kChaveReferenciada = fiscal::GerarChaveAcesso(
    35, *fiscal::DateTime::fromDate(2024, 2, 20), "11222333000181", 1, 57, 1, 20240220, 55);

// Company 1 in São Paulo, regular regime; customer 1 a company in São Paulo with its state
// registration, customer 2 a person in Rio de Janeiro; products 1 and 2; order 1 of customer 1:
// 2 x 50.00 of product 1 and 3 x 10.00 of product 2, ICMS at 18 %, PIS and COFINS, a plain sale
// with the transport columns and one volume filled but no freight mode.
const char* const kBase[] = {
    "update empresa set razao_social = 'EMPRESA EMITENTE LTDA', fantasia = 'EMITENTE', "
    "cnpj_cpf = '11.222.333/0001-81', inscricao_rg = '110.042.490.114', endereco = 'RUA DAS "
    "FLORES', numero = '7', bairro = 'CENTRO', cidade = 'SAO PAULO', uf = 'SP', "
    "cep = '01001-000', cod_municipio = '3550308', telefone = '1133334444', crt = 2 where id = 1",
    "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, uf_end, "
    "cep_end, cnpj_cpf, insc_rg, telefone, ativo) values (1, 'CLIENTE CONTRIBUINTE LTDA', "
    "'AV PAULISTA', '1000', 'BELA VISTA', '3550308', 'SAO PAULO', 'SP', '01310-100', "
    "'11.444.777/0001-61', '110.042.490.114', '1144445555', 'T')",
    "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, uf_end, "
    "cep_end, cnpj_cpf, ativo) values (2, 'JOSE DA SILVA', 'AV ATLANTICA', '1500', 'COPACABANA', "
    "'3304557', 'RIO DE JANEIRO', 'RJ', '22021-001', '111.444.777-35', 'T')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, aliquota_icms) values (1, 'NOTEBOOK', 'T', '84713012', 'S', 'N', "
    "'N', 'UN', 7)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, cod_cest) values (2, 'CABO', 'T', '85444200', 'S', 'N', 'N', 'PC', "
    "'1200100')",
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "natop, valor, desconto, acrescimo, outras_despesas, valor_total, cnpjcpf, inscest, "
    "end_entrega, num_end_entrega, bairro_end_entrega, cid_end_entrega, uf_end_entrega, "
    "cep_end_entrega, coo, caixa, valor_carga_trib, obsnfe_1, transp_cnpjcpf, transp_xnome, "
    "transp_ie, transp_endereco, transp_municipio, transp_uf, transp_placa, transp_uf_placa, "
    "transp_rntc) values (1, '000123', 1, 1, 1, 1, 'VENDA DE MERCADORIAS', 130, 0, 0, 0, 130, "
    "'11.444.777/0001-61', '110.042.490.114', 'RUA DA ENTREGA', '50', 'MOOCA', 'SAO PAULO', 'SP', "
    "'03101-000', 0, '001', 41.5, 'ENTREGAR PELA MANHA', '33445566000186', 'TRANSPORTES LTDA', "
    "'110042490114', 'RUA DO PORTO 1', 'SANTOS', 'SP', 'ABC1D23', 'SP', '123456')",
    "insert into pedido_itens (id, idpedido, idproduto, descricao, ean13, cfop, cst, csosn, "
    "cst_pis, cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, valor_total, "
    "base_icms, aliq_icms, valor_icms, reducao_base, mva, base_icms_st, aliq_icms_st, "
    "valor_icms_st, base_pis, aliq_pis, valor_pis, base_cofins, aliq_cofins, valor_cofins, "
    "cancelado) values (1, 1, 1, 'NOTEBOOK', '7891000315507', '5102', '000', '102', '01', '01', "
    "2, 50, 0, 0, 0, 100, 100, 18, 18, 0, 0, 0, 0, 0, 100, 1.65, 1.65, 100, 7.6, 7.6, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, descricao, ean13, cfop, cst, csosn, "
    "cst_pis, cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, valor_total, "
    "base_icms, aliq_icms, valor_icms, reducao_base, mva, base_icms_st, aliq_icms_st, "
    "valor_icms_st, base_pis, aliq_pis, valor_pis, base_cofins, aliq_cofins, valor_cofins, "
    "cancelado) values (2, 1, 2, 'CABO', '7891234567895', '5102', '000', '102', '01', '01', 3, "
    "10, 0, 0, 0, 30, 30, 18, 5.4, 0, 0, 0, 0, 0, 30, 1.65, 0.49, 30, 7.6, 2.28, 'N')",
    "insert into pedido_nfe_volumes (id_pedido, numitem, quantidade, especificacao, marca, "
    "descricao, peso_liquido, peso_bruto) values (1, 1, 2, 'CAIXA', 'EMITENTE', '1/2', 3.5, "
    "4.25)",
    // The approximate-tax rates of both products' NCMs, as the IBPT table gives them.
    "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, aliq_estadual, "
    "aliq_municipal) values ('84713012', 0, 13.45, 15.45, 18, 0) matching (codigo, excecao)",
    "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, aliq_estadual, "
    "aliq_municipal) values ('85444200', 0, 15.1, 22.3, 18, 0) matching (codigo, excecao)",
};

// The interstate sale to a person of Rio de Janeiro, who is no taxpayer, at 12 % out of SP.
const std::vector<std::string> kConsumidorRJ = {
    "update pedido set idcliente = 2, cnpjcpf = '111.444.777-35', inscest = null, "
    "end_entrega = 'AV ATLANTICA', num_end_entrega = '1500', bairro_end_entrega = 'COPACABANA', "
    "cid_end_entrega = 'RIO DE JANEIRO', uf_end_entrega = 'RJ' where id = 1",
    "update pedido_itens set cfop = '6108', aliq_icms = 12, valor_icms = base_icms * 0.12 where "
    "idpedido = 1",
};

// Item 1 becomes 2 l of gasoline, sold without an ICMS base of its own.
const char* const kCombustivelItem =
    "update pedido_itens set descricao = 'GASOLINA COMUM', cfop = '5656', base_icms = 0, "
    "aliq_icms = 0, valor_icms = 0 where id = 1";
const char* const kCombustivelProduto =
    "update produtos set descricao = 'GASOLINA COMUM', codigo_ncm = '27101259', unidade = 'LT', "
    "combustivel = 'S' where id = 1";

struct Caso {
  const char* name;
  std::vector<std::string> sql;
  std::function<void(app::ScriptedDialogService&)> respostas;
  std::function<void(TConfigNFe&)> configuracao;
  std::function<void(const TNFe&)> confere;
  std::vector<const char*> dialogos;  // the texts of the boxes shown, in order
};

void PrintTo(const Caso& caso, std::ostream* out) {
  *out << caso.name;
}

class GerarNFeTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    for (const char* sql : kBase)
      exec(sql);
    paf_.md5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    paf_.operador = QStringLiteral("MARIA");
    paf_.caixa = QStringLiteral("001");
    config_.VersaoDF = fiscal::ve400;
    config_.Ambiente = fiscal::taHomologacao;
    config_.FormaEmissao = fiscal::teNormal;
    config_.UF = QStringLiteral("SP");
    config_.CNPJContador = QStringLiteral("04.567.890/0001-79");
    pedido_.IDEmpresa = 1;
    pedido_.IDPedido = 1;
    create();
  }

  fiscal::TRegrasNegocioContexto contexto() const {
    fiscal::TRegrasNegocioContexto c;
    c.UFCodigo = 35;
    c.Ambiente = config_.Ambiente;
    c.FormaEmissao = config_.FormaEmissao;
    c.Relogio = &clock_;
    return c;
  }

  // The note as the emission screen will write it, signed with placeholders (the schema wants a
  // signature; its content is not checked here), validated by xmllint.
  void escreveEValida(TNFe nfe) {
    nfe.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    nfe.signature.SignatureValue = "QUJDRA==";
    nfe.signature.X509Certificate = "TUlJQg==";
    fiscal::TNFeW writer(nfe);
    writer.GerarXml();
    testsupport::writeFile(appFolder_ / "nota.xml", writer.Gerador.ArquivoFormatoXML);
    const auto validation =
        testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                                 (testsupport::schemasDir() / "nfe_v4.00.xsd").string(),
                                 (appFolder_ / "nota.xml").string()});
    EXPECT_EQ(validation.exitCode, 0) << validation.errors << writer.Gerador.ArquivoFormatoXML;
  }

  TConfigNFe config_;
  TPedidoNFe pedido_;
};

const fiscal::TDetCollectionItem& item(const TNFe& n, int i) {
  return n.Det.Items(i);
}

// One referenced key, then no more.
void chave(app::ScriptedDialogService& d) {
  d.queueAnswer(MessageAnswer::yes);
  d.queueInput(QString::fromStdString(kChaveReferenciada));
  d.queueAnswer(MessageAnswer::no);
}

std::vector<Caso> casos() {
  return {
      {"plain sale",
       {},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.finNFe, fiscal::fnNormal);
         EXPECT_EQ(n.Ide.nNF, 1);
         EXPECT_EQ(n.Ide.cNF, 123);
         EXPECT_EQ(n.Ide.modelo, 55);
         EXPECT_EQ(n.Ide.serie, 1);
         EXPECT_EQ(n.Ide.cUF, 35);
         EXPECT_EQ(n.Ide.cMunFG, 3550308);
         EXPECT_EQ(n.Ide.tpAmb, fiscal::taHomologacao);
         EXPECT_EQ(n.Ide.dEmi, kAgora);
         EXPECT_EQ(n.Ide.verProc, "4.0.0.0");
         EXPECT_EQ(n.Ide.idDest, fiscal::doInterna);
         EXPECT_EQ(n.Ide.indFinal, fiscal::cfNao);
         EXPECT_EQ(n.Ide.indPres, fiscal::pcNao);
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inContribuinte);
         EXPECT_EQ(n.Dest.IE, "110.042.490.114");
         EXPECT_EQ(n.Dest.xNome, "CLIENTE CONTRIBUINTE LTDA");
         EXPECT_EQ(n.Dest.EnderDest.CEP, 1310100);
         EXPECT_EQ(n.Emit.EnderEmit.CEP, 1001000);
         EXPECT_EQ(n.Entrega.xLgr, "RUA DA ENTREGA");
         EXPECT_EQ(n.Entrega.cMun, 3550308);
         ASSERT_EQ(n.autXML.Count(), 1);
         EXPECT_EQ(n.autXML.Items(0).CNPJCPF, "04567890000179");
         ASSERT_EQ(n.Det.Count(), 2);
         EXPECT_EQ(item(n, 0).Prod.cProd, "1");
         EXPECT_EQ(item(n, 0).Prod.cEAN, "7891000315507");
         EXPECT_EQ(item(n, 0).Prod.vProd, valor("100"));
         EXPECT_EQ(item(n, 0).Imposto.ICMS.CST, fiscal::cst00);
         EXPECT_EQ(item(n, 0).Imposto.ICMS.pICMS, valor("18"));  // the item's rate
         EXPECT_EQ(item(n, 1).Prod.CEST, "1200100");
         EXPECT_EQ(item(n, 1).Prod.uCom, "PC");
         EXPECT_EQ(item(n, 1).Imposto.PIS.vPIS, valor("0.49"));
         EXPECT_EQ(n.Total.ICMSTot.vBC, valor("130"));
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("23.40"));
         EXPECT_EQ(n.Total.ICMSTot.vPIS, valor("2.14"));
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("130"));
         EXPECT_EQ(n.Transp.modFrete, fiscal::mfSemFrete);  // no mode: no freight
         EXPECT_EQ(n.Transp.Transporta.xNome, "");
         EXPECT_EQ(n.Transp.veicTransp.placa, "");
         EXPECT_EQ(n.Transp.Vol.Count(), 0);
         EXPECT_EQ(n.Cobr.Fat.nFat, "000001");
         EXPECT_EQ(n.Cobr.Fat.vLiq, valor("130"));
         ASSERT_EQ(n.pag.Count(), 1);
         EXPECT_EQ(n.pag.Items(0).tPag, fiscal::fpDinheiro);
         EXPECT_EQ(n.pag.Items(0).vPag, valor("130"));
         // Between taxpayers the approximate taxes are not stated (Lei 12.741/2012 asks them of
         // sales to consumers).
         EXPECT_EQ(n.InfAdic.infCpl, "MD-5: 0123456789ABCDEF0123456789ABCDEF;ENTREGAR PELA MANHA");
       },
       {}},
      {"complementary without instalments",
       {"update pedido set natop = 'COMPLEMENTO DE PRECO' where id = 1"},
       [](app::ScriptedDialogService& d) {
         d.queueInput(QStringLiteral("2"));
         chave(d);
       },
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.finNFe, fiscal::fnComplementar);
         EXPECT_EQ(n.Ide.indPag, fiscal::ipOutras);
         ASSERT_EQ(n.Ide.NFref.Count(), 1);
         EXPECT_EQ(n.Ide.NFref.Items(0).refNFe, kChaveReferenciada);
         EXPECT_EQ(n.Cobr.Fat.vOrig, valor("130"));
         ASSERT_EQ(n.pag.Count(), 1);
         EXPECT_EQ(n.pag.Items(0).tPag, fiscal::fpSemPagamento);
         EXPECT_EQ(n.pag.Items(0).vPag, Money());
       },
       {"1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução", "Deseja incluir uma NFe de referência?",
        "Informe a chave da NFe de referência:", "Deseja incluir uma NFe de referência?"}},
      {"return with instalments",
       {"update pedido set natop = 'DEVOLUCAO DE MERCADORIA' where id = 1",
        // A return to a supplier: a customer's return with the sale's CFOP is refused.
        "update pedido_itens set cfop = '5202' where idpedido = 1",
        "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
        "valor_conta) values (1, 1, 1, 1, 0, 1, '2024-04-15', 65)",
        "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
        "valor_conta) values (2, 1, 1, 1, 0, 2, '2024-05-15', 65)"},
       [](app::ScriptedDialogService& d) {
         d.queueInput(QStringLiteral("4"));
         chave(d);
       },
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.finNFe, fiscal::fnDevolucao);
         EXPECT_EQ(n.Cobr.Fat.nFat, "");
         EXPECT_EQ(n.Cobr.Dup.Count(), 0);
         ASSERT_EQ(n.pag.Count(), 1);
         EXPECT_EQ(n.pag.Items(0).tPag, fiscal::fpSemPagamento);
         EXPECT_EQ(n.pag.Items(0).vPag, Money());
       },
       {"1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução", "Deseja incluir uma NFe de referência?",
        "Informe a chave da NFe de referência:", "Deseja incluir uma NFe de referência?"}},
      {"sale in instalments",
       {"insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
        "valor_conta) values (1, 1, 1, 1, 0, 2, '2024-05-15', 65)",
        "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
        "valor_conta) values (2, 1, 1, 1, 0, 1, '2024-04-15', 65)",
        "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
        "valor_conta) values (3, 1, 1, 1, 1, 1, '2024-04-15', 999)"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.indPag, fiscal::ipPrazo);
         ASSERT_EQ(n.Cobr.Dup.Count(), 2);
         EXPECT_EQ(n.Cobr.Dup.Items(0).nDup, "001");
         EXPECT_EQ(n.Cobr.Dup.Items(0).dVenc, *fiscal::DateTime::fromDate(2024, 4, 15));
         EXPECT_EQ(n.Cobr.Dup.Items(1).nDup, "002");
         EXPECT_EQ(n.Cobr.Dup.Items(1).vDup, valor("65"));
         ASSERT_EQ(n.pag.Count(), 1);
         EXPECT_EQ(n.pag.Items(0).tPag, fiscal::fpCreditoLoja);
         EXPECT_EQ(n.pag.Items(0).vPag, valor("130"));
       },
       {}},
      // A person with a state registration is a taxpayer (a rural producer): its registration
      // goes on the note, and without the order's word of its own use it buys as a taxpayer.
      {"CPF with a state registration",
       {"update pedido set cnpjcpf = '111.444.777-35' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.indFinal, fiscal::cfNao);
         EXPECT_EQ(n.Ide.indPres, fiscal::pcNao);
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inContribuinte);
         EXPECT_EQ(n.Dest.IE, "110.042.490.114");
       },
       {}},
      {"CRT 0",
       {"update empresa set crt = 0 where id = 1",
        "update pedido_itens set csosn = '900' where id = 2"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Emit.CRT, fiscal::crtSimplesNacional);
         EXPECT_EQ(item(n, 0).Imposto.ICMS.CSOSN, fiscal::csosn102);
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBC, Money());  // 102 carries no ICMS
         EXPECT_EQ(item(n, 1).Imposto.ICMS.CSOSN, fiscal::csosn900);
         EXPECT_EQ(n.Total.ICMSTot.vBC, valor("30"));
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("5.40"));
       },
       {}},
      {"CRT 2 with tax substitution",
       {"update pedido_itens set cst = '010', mva = 40, base_icms_st = 140, aliq_icms_st = 18, "
        "valor_icms_st = 7.2 where id = 1",
        "update pedido_itens set cst = '060' where id = 2",
        "update produtos set cod_cest = '0100100' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.CEST, "0100100");
         EXPECT_EQ(item(n, 0).Imposto.ICMS.CST, fiscal::cst10);
         EXPECT_EQ(item(n, 0).Imposto.ICMS.pICMSST, valor("18"));
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vICMSST, valor("7.20"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.CST, fiscal::cst60);
         EXPECT_EQ(item(n, 1).Imposto.ICMS.vBC, Money());  // 60 carries no own ICMS
         EXPECT_EQ(n.Total.ICMSTot.vBC, valor("100"));
         EXPECT_EQ(n.Total.ICMSTot.vBCST, valor("140"));
         EXPECT_EQ(n.Total.ICMSTot.vST, valor("7.20"));
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("137.20"));
         EXPECT_EQ(n.pag.Items(0).vPag, valor("137.20"));
       },
       {}},
      {"freight paid by the issuer",
       {"update pedido set transp_modfrete = '0' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Transp.modFrete, fiscal::mfContaEmitente);
         EXPECT_EQ(n.Transp.Transporta.CNPJCPF, "33445566000186");
         EXPECT_EQ(n.Transp.Transporta.xMun, "SANTOS");
         EXPECT_EQ(n.Transp.Transporta.xEnder, "RUA DO PORTO 1");
         EXPECT_EQ(n.Transp.veicTransp.placa, "ABC1D23");
         EXPECT_EQ(n.Transp.Reboque.Count(), 0);
         ASSERT_EQ(n.Transp.Vol.Count(), 1);
         EXPECT_EQ(n.Transp.Vol.Items(0).qVol, 2);
         EXPECT_EQ(n.Transp.Vol.Items(0).pesoB, valor("4.25"));
       },
       {}},
      {"freight by third parties without a plate",
       {"update pedido set transp_modfrete = '2', transp_placa = null where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Transp.modFrete, fiscal::mfContaTerceiros);
         EXPECT_EQ(n.Transp.Transporta.xNome, "TRANSPORTES LTDA");
         EXPECT_EQ(n.Transp.veicTransp.placa, "");
         EXPECT_EQ(n.Transp.veicTransp.UF, "");
       },
       {}},
      {"no freight",
       {"update pedido set transp_modfrete = '3' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Transp.modFrete, fiscal::mfSemFrete);
         EXPECT_EQ(n.Transp.Transporta.CNPJCPF, "");
         EXPECT_EQ(n.Transp.veicTransp.placa, "");
         EXPECT_EQ(n.Transp.Vol.Count(), 0);
       },
       {}},
      // Goods whose internal rate in Rio de Janeiro is the interstate 12 %: the items were
      // stored with it, and 12 - 12 leaves the destination nothing.
      {"interstate consumer, equal rates",
       [] {
         std::vector<std::string> sql = kConsumidorRJ;
         sql.emplace_back(
             "update pedido_itens set aliq_interno = 12, perc_part_difal = 100, "
             "valor_icms_dest = 0, valor_icms_interno = 0 where idpedido = 1");
         return sql;
       }(),
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.idDest, fiscal::doInterestadual);
         EXPECT_EQ(n.Ide.indFinal, fiscal::cfConsumidorFinal);
         for (int i = 0; i < 2; ++i) {
           SCOPED_TRACE(i);
           const fiscal::TICMSUFDest& uf = item(n, i).Imposto.ICMSUFDest;
           EXPECT_EQ(uf.pICMSInter, valor("12"));
           EXPECT_EQ(uf.pICMSUFDest, valor("12"));
           EXPECT_EQ(uf.pICMSInterPart, valor("100"));
           EXPECT_EQ(uf.vICMSUFDest, Money());
         }
         EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, Money());
       },
       {}},
      {"interstate consumer, different rates",
       [] {
         std::vector<std::string> sql = kConsumidorRJ;
         sql.emplace_back(
             "update pedido_itens set aliq_interno = 18, perc_fcp = 2, perc_part_difal = 100, "
             "valor_fcp = base_icms * 0.02, valor_icms_dest = base_icms * 0.06, "
             "valor_icms_interno = 0 where idpedido = 1");
         return sql;
       }(),
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMSUFDest& uf = item(n, 0).Imposto.ICMSUFDest;
         EXPECT_EQ(uf.vBCUFDest, valor("100"));
         EXPECT_EQ(uf.vBCFCPUFDest, valor("100"));
         EXPECT_EQ(uf.pICMSUFDest, valor("18"));
         EXPECT_EQ(uf.pICMSInter, valor("12"));
         EXPECT_EQ(uf.pFCPUFDest, valor("2"));
         EXPECT_EQ(uf.vICMSUFDest, valor("6"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, valor("7.80"));
         EXPECT_EQ(n.Total.ICMSTot.vFCPUFDest, valor("2.60"));
       },
       {}},
      // The note of a coupon is the coupon's value: the IPI its item keeps is not charged again.
      {"with a fiscal coupon",
       {"update pedido set coo = 1 where id = 1",
        "update pedido_itens set cst_ipi = '50', base_ipi = 100, aliq_ipi = 10, valor_ipi = 10 "
        "where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.CFOP, "5929");
         EXPECT_EQ(item(n, 1).Prod.CFOP, "5929");
         ASSERT_EQ(n.Ide.NFref.Count(), 1);
         EXPECT_EQ(n.Ide.NFref.Items(0).RefECF.modelo, fiscal::ECFModRef2D);
         EXPECT_EQ(n.Ide.NFref.Items(0).RefECF.nECF, "001");
         EXPECT_EQ(n.Ide.NFref.Items(0).RefECF.nCOO, "000001");
         EXPECT_THAT(n.InfAdic.infCpl, HasSubstr(";Número do COO do cupom: 000001;"));
         EXPECT_EQ(item(n, 0).Imposto.IPI.vIPI, Money());
         EXPECT_EQ(n.Total.ICMSTot.vIPI, Money());
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("130"));
       },
       {}},
      {"invalid EAN",
       {"update pedido_itens set ean13 = '7891000315508' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.cEAN, "SEM GTIN");
         EXPECT_EQ(item(n, 0).Prod.cEANTrib, "SEM GTIN");
         EXPECT_EQ(item(n, 1).Prod.cEAN, "7891234567895");
       },
       {}},
      {"discount, surcharge, freight and insurance",
       {"update pedido set desconto = 10, acrescimo = 3, outras_despesas = 2, valor_frete = 7, "
        "valor_seguro = 1.33, valor_total = 125 where id = 1",
        // The items' taxes were computed with their shares.
        "update pedido_itens set rateio_desconto = '7.69', rateio_outros = '3.85', "
        "rateio_frete = '5.38', rateio_seguro = '1.02' where id = 1",
        "update pedido_itens set rateio_desconto = '2.31', rateio_outros = '1.15', "
        "rateio_frete = '1.62', rateio_seguro = '0.31' where id = 2"},
       {},
       {},
       [](const TNFe& n) {
         const struct {
           const char *desc, *outro, *frete, *seg;
         } shares[] = {{"7.69", "3.85", "5.38", "1.02"}, {"2.31", "1.15", "1.62", "0.31"}};
         for (int i = 0; i < 2; ++i) {
           SCOPED_TRACE(i);
           const fiscal::TProd& prod = item(n, i).Prod;
           const auto& share = shares[i];
           EXPECT_EQ(prod.vDesc, valor(share.desc));
           EXPECT_EQ(prod.vOutro, valor(share.outro));
           EXPECT_EQ(prod.vFrete, valor(share.frete));
           EXPECT_EQ(prod.vSeg, valor(share.seg));
         }
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vDesc, valor("10"));
         EXPECT_EQ(t.vOutro, valor("5"));
         EXPECT_EQ(t.vFrete, valor("7"));
         EXPECT_EQ(t.vSeg, valor("1.33"));
         EXPECT_EQ(t.vNF, valor("133.33"));
         EXPECT_EQ(n.Cobr.Fat.vOrig, valor("133.33"));
         EXPECT_EQ(n.pag.Items(0).vPag, valor("133.33"));
         // The freight the note charges is the seller's when the order names no one.
         EXPECT_EQ(n.Transp.modFrete, fiscal::mfContaEmitente);
         EXPECT_EQ(n.Transp.Transporta.xNome, "TRANSPORTES LTDA");
       },
       {}},
      {"freight charged on an order marked without freight",
       {"update pedido set transp_modfrete = '3', valor_frete = 7, valor_total = 137 where id = 1",
        "update pedido_itens set rateio_frete = '5.38' where id = 1",
        "update pedido_itens set rateio_frete = '1.62' where id = 2"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Total.ICMSTot.vFrete, valor("7"));
         EXPECT_EQ(n.Transp.modFrete, fiscal::mfContaEmitente);
       },
       {}},
      {"freight charged to the buyer's account",
       {"update pedido set transp_modfrete = '1', valor_frete = 7, valor_total = 137 where id = 1",
        "update pedido_itens set rateio_frete = '5.38' where id = 1",
        "update pedido_itens set rateio_frete = '1.62' where id = 2"},
       {},
       {},
       [](const TNFe& n) { EXPECT_EQ(n.Transp.modFrete, fiscal::mfContaDestinatario); },
       {}},
      {"discount already on the items",
       {"update pedido set valor = 129.5, desconto = 10, valor_total = 119.5 where id = 1",
        "update pedido_itens set desconto = 1, acrescimo = 0.5, valor_total = 99.5, "
        "desconto_total = 7.69 where id = 1",
        "update pedido_itens set desconto_total = 2.31 where id = 2"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.vProd, valor("100"));
         EXPECT_EQ(item(n, 0).Prod.vDesc, valor("8.69"));
         EXPECT_EQ(item(n, 0).Prod.vOutro, valor("0.50"));
         EXPECT_EQ(item(n, 1).Prod.vDesc, valor("2.31"));
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("119.50"));
       },
       {}},
      {"no accountant",
       {},
       {},
       [](TConfigNFe& c) { c.CNPJContador.clear(); },
       [](const TNFe& n) { EXPECT_EQ(n.autXML.Count(), 0); },
       {}},
      {"accountant with a wrong check digit",
       {},
       {},
       [](TConfigNFe& c) { c.CNPJContador = QStringLiteral("04567890000178"); },
       [](const TNFe& n) { EXPECT_EQ(n.autXML.Count(), 0); },
       {}},
      {"customer abroad",
       {"update contato set uf_end = 'EX', codcidade = '9999999', cidade_end = 'BUENOS AIRES', "
        "cep_end = null, cnpj_cpf = 'AR20123456789', cod_pais = '0639' where id = 2",
        "update pedido set idcliente = 2, cnpjcpf = 'AR20123456789', inscest = null, "
        "end_entrega = 'AV CORRIENTES', num_end_entrega = '1234', bairro_end_entrega = 'CENTRO', "
        "cid_end_entrega = 'BUENOS AIRES', uf_end_entrega = 'EX', cep_end_entrega = null "
        "where id = 1",
        "update pedido_itens set cfop = '7102' where idpedido = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.idDest, fiscal::doExterior);
         const fiscal::TDest& dest = n.Dest;
         EXPECT_EQ(dest.idEstrangeiro, "AR20123456789");
         EXPECT_EQ(dest.CNPJCPF, "");
         EXPECT_EQ(dest.indIEDest, fiscal::inNaoContribuinte);
         EXPECT_EQ(dest.EnderDest.UF, "EX");
         EXPECT_EQ(dest.EnderDest.cMun, 9999999);
         EXPECT_EQ(dest.EnderDest.xMun, "EXTERIOR");
         EXPECT_EQ(dest.EnderDest.cPais, 639);
         EXPECT_EQ(dest.EnderDest.xPais, "ARGENTINA");
         EXPECT_EQ(n.Entrega.xLgr, "") << "no delivery place in Brazil";
       },
       {}},
      {"customer in Brazil with its country named",
       {"update contato set cod_pais = '1058' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.idDest, fiscal::doInterna);
         EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
         EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
         EXPECT_EQ(n.Dest.EnderDest.UF, "SP");
       },
       {}},
      // Fuel whose ICMS is charged once at the source: each situation's group from the item's
      // row beside it, 2 l at an ad rem rate of 1,47 (2,94), the quantity the item's.
      {"fuel with the ICMS retained before (61)",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '061' where id = 1",
        "insert into pedido_itens_monofasico (id_item, adrem) values (1, 1.47)"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst61);
         EXPECT_EQ(icms.qBCMonoRet, valor("2"));
         EXPECT_EQ(icms.adRemICMSRet, valor("1.47"));
         EXPECT_EQ(icms.vICMSMonoRet, valor("2.94"));
         EXPECT_EQ(icms.vBC, Money());
         EXPECT_EQ(n.Total.ICMSTot.qBCMonoRet, valor("2"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSMonoRet, valor("2.94"));
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("5.40"));  // the other item's alone
       },
       {}},
      {"fuel with the ICMS charged by the operation (02)",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '002' where id = 1",
        "insert into pedido_itens_monofasico (id_item, adrem) values (1, 1.47)"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst02);
         EXPECT_EQ(icms.qBCMono, valor("2"));
         EXPECT_EQ(icms.vICMSMono, valor("2.94"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSMono, valor("2.94"));
       },
       {}},
      {"fuel with the ICMS charged and retained (15)",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '015' where id = 1",
        "insert into pedido_itens_monofasico (id_item, adrem, adrem_retencao, valor_retencao, "
        "perc_reducao_adrem, motivo_reducao_adrem) values (1, 1.47, 1.2, 2.4, 10, 1)"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst15);
         EXPECT_EQ(icms.vICMSMono, valor("2.94"));
         EXPECT_EQ(icms.qBCMonoReten, valor("2"));
         EXPECT_EQ(icms.vICMSMonoReten, valor("2.40"));
         EXPECT_EQ(icms.pRedAdRem, valor("10"));
         EXPECT_EQ(icms.motRedAdRem, 1);
         EXPECT_EQ(n.Total.ICMSTot.vICMSMonoReten, valor("2.40"));
         // The retained ICMS is charged to the buyer: 130,00 of goods and 2,40.
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("132.40"));
       },
       {}},
      // No row beside the item: the rate is the product's, as its register gives it.
      {"fuel at its product's ad rem rate (61)",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '061' where id = 1",
        "insert into produto_monofasico (id_produto, adrem) values (1, 1.47)"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst61);
         EXPECT_EQ(icms.adRemICMSRet, valor("1.47"));
         EXPECT_EQ(icms.vICMSMonoRet, valor("2.94"));
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("130"));
       },
       {}},
      // The item's own row wins over the product's rate.
      {"fuel at its item's ad rem rate over the product's (02)",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '002' where id = 1",
        "insert into produto_monofasico (id_produto, adrem) values (1, 9.99)",
        "insert into pedido_itens_monofasico (id_item, adrem) values (1, 1.47)"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.adRemICMS, valor("1.47"));
         EXPECT_EQ(icms.vICMSMono, valor("2.94"));
       },
       {}},
      // A company in the Simples Nacional writes its fuel of situation 61 by that situation and
      // its other items by their CSOSN.
      {"fuel retained before in the Simples Nacional (61)",
       {kCombustivelItem, kCombustivelProduto, "update empresa set crt = 0 where id = 1",
        "update pedido_itens set cst = '061' where id = 1",
        "insert into produto_monofasico (id_produto, adrem) values (1, 1.47)"},
       {},
       {},
       [](const TNFe& n) {
         EXPECT_EQ(n.Emit.CRT, fiscal::crtSimplesNacional);
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst61);
         EXPECT_EQ(icms.vICMSMonoRet, valor("2.94"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.CSOSN, fiscal::csosn102);
         EXPECT_EQ(n.Total.ICMSTot.vICMSMonoRet, valor("2.94"));
       },
       {}},
      // A quarter of 2,94 deferred: 0,735 rounds to 0,74 and 2,20 is owed.
      {"fuel with part of the ICMS deferred (53)",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '053' where id = 1",
        "insert into pedido_itens_monofasico (id_item, adrem, perc_diferimento) values "
        "(1, 1.47, 25)"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst53);
         EXPECT_EQ(icms.vICMSMonoOp, valor("2.94"));
         EXPECT_EQ(icms.vICMSMonoDif, valor("0.74"));
         EXPECT_EQ(icms.vICMSMono, valor("2.20"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSMono, valor("2.20"));
       },
       {}},
      // Item 1 as the item rule stores a CST 10 sale of an imported product with the fund apart
      // and IPI: own 18.00 and fund 2.00 on 100.00; ST base 100.00 + 10.00 of IPI, x 1.40 =
      // 154.00, 27.72 - 18.00 = 9.72; FCP-ST 3.08 - 2.00 = 1.08. vNF = 130.00 + 9.72 + 1.08 +
      // 10.00 = 150.80.
      {"ST, the fund apart, IPI and the origin as the item stores them",
       {"update pedido_itens set cst = '110', origem = 1, mva = 40, base_icms = 100, "
        "aliq_icms = 18, valor_icms = 18, perc_fcp = 2, base_fcp = '100.0000', valor_fcp = 2, "
        "base_icms_st = 154, aliq_icms_st = 18, valor_icms_st = 9.72, reducao_base_st = null, "
        "perc_fcp_st = '2.0000', valor_fcp_st = '1.0800', cst_ipi = '50', base_ipi = 100, "
        "aliq_ipi = 10, valor_ipi = 10 where id = 1",
        "update produtos set cod_cest = '0100100' where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.orig, fiscal::oeEstrangeiraImportacaoDireta);
         EXPECT_EQ(icms.CST, fiscal::cst10);
         EXPECT_EQ(icms.vBCFCP, valor("100"));
         EXPECT_EQ(icms.pFCP, valor("2"));
         EXPECT_EQ(icms.vFCP, valor("2"));
         EXPECT_EQ(icms.vICMSST, valor("9.72"));
         EXPECT_EQ(icms.vBCFCPST, valor("154"));
         EXPECT_EQ(icms.pFCPST, valor("2"));
         EXPECT_EQ(icms.vFCPST, valor("1.08"));
         const fiscal::TIPI& ipi = item(n, 0).Imposto.IPI;
         EXPECT_EQ(ipi.CST, fiscal::ipi50);
         EXPECT_EQ(ipi.cEnq, "999");
         EXPECT_EQ(ipi.vBC, valor("100"));
         EXPECT_EQ(ipi.pIPI, valor("10"));
         EXPECT_EQ(ipi.vIPI, valor("10"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.orig, fiscal::oeNacional);
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vFCP, valor("2"));
         EXPECT_EQ(t.vST, valor("9.72"));
         EXPECT_EQ(t.vFCPST, valor("1.08"));
         EXPECT_EQ(t.vIPI, valor("10"));
         EXPECT_EQ(t.vNF, valor("150.80"));
         EXPECT_EQ(n.pag.Items(0).vPag, valor("150.80"));
       },
       {}},
      // 18.00 of the operation, 40 % deferred.
      {"the deferral of situation 51",
       {"update pedido_itens set cst = '051', perc_diferimento = '40.0000', "
        "valor_icms_op = '18.0000', valor_icms_dif = '7.2000', valor_icms = 10.8 where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CST, fiscal::cst51);
         EXPECT_EQ(icms.pDif, valor("40"));
         EXPECT_EQ(icms.vICMSOp, valor("18"));
         EXPECT_EQ(icms.vICMSDif, valor("7.20"));
         EXPECT_EQ(icms.vICMS, valor("10.80"));
       },
       {}},
      {"the Simples Nacional credit",
       {"update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2024-03-01' "
        "where id = 1",
        "update pedido_itens set csosn = '101', aliq_cred_sn = '2.5000', valor_cred_sn = "
        "'2.5000' where id = 1",
        "update pedido_itens set csosn = '101', aliq_cred_sn = '2.5000', valor_cred_sn = "
        "'0.7500' where id = 2"},
       {},
       {},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.CSOSN, fiscal::csosn101);
         EXPECT_EQ(icms.pCredSN, valor("2.5"));
         EXPECT_EQ(icms.vCredICMSSN, valor("2.50"));
         EXPECT_THAT(n.InfAdic.infCpl,
                     HasSubstr("PERMITE O APROVEITAMENTO DO CRÉDITO DE ICMS NO VALOR DE R$ 3,25, "
                               "CORRESPONDENTE À ALÍQUOTA DE 2,50%, NOS TERMOS DO ART. 23 DA "
                               "LEI COMPLEMENTAR Nº 123, DE 2006"));
       },
       {}},
      {"cancelled item",
       {"update pedido_itens set cancelado = 'S' where id = 1",
        "update pedido set valor = 30, valor_total = 30 where id = 1"},
       {},
       {},
       [](const TNFe& n) {
         ASSERT_EQ(n.Det.Count(), 1);
         EXPECT_EQ(item(n, 0).Prod.nItem, 1);
         EXPECT_EQ(item(n, 0).Prod.cProd, "2");
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("30"));
       },
       {}},
  };
}

class GerarNFeCasos : public GerarNFeTest, public testing::WithParamInterface<Caso> {};

TEST_P(GerarNFeCasos, NoteOfTheOrderValidatesAndPassesTheRules) {
  if (!testsupport::requireProgram("xmllint")) return;
  const Caso& c = GetParam();
  for (const std::string& sql : c.sql)
    exec(sql.c_str());
  if (c.respostas) c.respostas(dialogs_);
  TConfigNFe config = config_;
  if (c.configuracao) c.configuracao(config);

  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config)) << dialogs_.texts().back().toStdString();
  std::vector<QString> esperados;
  for (const char* texto : c.dialogos)
    esperados.emplace_back(QString::fromUtf8(texto));
  EXPECT_EQ(dialogs_.texts(), esperados);
  EXPECT_EQ(scalar(QStringLiteral("select numero_doc from pedido where id = 1")),
            QStringLiteral("000001"));
  c.confere(nfe);

  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  escreveEValida(nfe);
}

INSTANTIATE_TEST_SUITE_P(Pedidos, GerarNFeCasos, testing::ValuesIn(casos()),
                         [](const testing::TestParamInfo<Caso>& parametro) {
                           std::string name = parametro.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A customer the register places abroad needs a country of the BACEN table: without it no note
// is built (none would go out as Brazil's), and the message says where to give it.
TEST_F(GerarNFeTest, ACustomerAbroadWithoutItsCountryIsRefused) {
  const struct {
    const char* nome;
    const char* cadastro;
    const char* mensagem;
    const char* campo;  // the register's field the message names
  } casos[] = {
      {"state EX, no country", "update contato set uf_end = 'EX', cod_pais = null where id = 1",
       "está no exterior (UF EX ou município 9999999), mas o cadastro não diz o país",
       "campo \"País\") ou corrija a UF e o município"},
      {"municipality 9999999, Brazil",
       "update contato set codcidade = '9999999', cod_pais = '1058' where id = 1",
       "está no exterior (UF EX ou município 9999999), mas o cadastro não diz o país",
       "campo \"País\") ou corrija a UF e o município"},
      {"country outside the table", "update contato set cod_pais = '0001' where id = 1",
       "O país 0001 do cliente 1 (CLIENTE CONTRIBUINTE LTDA) não está na tabela de países",
       "campo \"País\""},
      // Saved by an earlier version, which checked only the length and the blanks.
      {"a foreign document no note carries",
       "update contato set uf_end = 'EX', codcidade = '9999999', cod_pais = '0639', "
       "cnpj_cpf = 'AR\u20142012345' where id = 1",
       "O documento \"AR\u20142012345\" do cliente 1 (CLIENTE CONTRIBUINTE LTDA), no exterior, "
       "não serve de identificação do estrangeiro na nota",
       "campo \"CNPJ/CPF\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec(c.cadastro);
    TNFe nfe;
    EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.mensagem));
    EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.campo));
    exec(
        "update contato set uf_end = 'SP', codcidade = '3550308', cod_pais = null, "
        "cnpj_cpf = '11222333000181' where id = 1");
  }
}

// The emission screen fills the component's own new note, with the component's settings.
TEST_F(GerarNFeTest, FillsANoteOfTheComponentsCollection) {
  fiscal::TFiscalNFe componente;
  fiscal::TConfiguracoesNFe& configuracoes = componente.Configuracoes();
  configuracoes.Geral().VersaoDF = fiscal::ve400;
  configuracoes.Geral().FormaEmissao = fiscal::teNormal;
  configuracoes.WebServices().Ambiente = fiscal::taHomologacao;
  configuracoes.WebServices().SetUF("SP");
  TConfigNFe config;
  config.VersaoDF = configuracoes.Geral().VersaoDF;
  config.Ambiente = configuracoes.WebServices().Ambiente;
  config.FormaEmissao = configuracoes.Geral().FormaEmissao;
  config.UF = QString::fromStdString(configuracoes.WebServices().UF());
  config.CNPJContador = config_.CNPJContador;

  componente.NotasFiscais().Clear();
  fiscal::NotaFiscal& nota = componente.NotasFiscais().Add();
  ASSERT_TRUE(dm_->GerarNFe(nota.NFe(), pedido_, config)) << dialogs_.texts().back().toStdString();
  const std::string xml = nota.GerarXML();
  EXPECT_EQ(nota.Alertas(), "");
  EXPECT_EQ(nota.NumID(), nota.NFe().infNFe.ID.substr(3));
  EXPECT_THAT(xml, HasSubstr("<nNF>1</nNF>"));
  EXPECT_THAT(xml, HasSubstr("<vNF>130.00</vNF>"));
}

TEST_F(GerarNFeTest, RebuildKeepsTheNumber) {
  TNFe primeira, segunda;
  ASSERT_TRUE(dm_->GerarNFe(primeira, pedido_, config_));
  ASSERT_TRUE(dm_->GerarNFe(segunda, pedido_, config_));
  EXPECT_EQ(primeira.Ide.nNF, 1);
  EXPECT_EQ(segunda.Ide.nNF, 1);
  EXPECT_EQ(segunda.infNFe.ID, primeira.infNFe.ID);
  EXPECT_EQ(scalar(QStringLiteral("select numero_doc from nfe_numero where idempresa = 1 and "
                                  "modelo = '55' and ambiente = 2")),
            QStringLiteral("1"));
  // Production numbers are a sequence of their own.
  exec("update pedido set numero_doc = null where id = 1");
  config_.Ambiente = fiscal::taProducao;
  TNFe producao;
  dm_->GerarNFe(producao, pedido_, config_);
  EXPECT_EQ(producao.Ide.nNF, 1);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("2"));
}

TEST_F(GerarNFeTest, FailureAfterTheNumberKeepsItOnTheOrder) {
  const struct {
    const char* name;
    std::vector<std::string> sql;
    std::function<void(app::ScriptedDialogService&)> respostas;
    const char* mensagem;  // the last box shown
  } cases[] = {
      {"finality outside 1 to 4",
       {"update pedido set natop = 'REMESSA' where id = 1"},
       [](app::ScriptedDialogService& d) { d.queueInput(QStringLiteral("5")); },
       "É necessário selecionar as opções 1, 2, 3 ou 4 !"},
      {"finality box cancelled",
       {"update pedido set natop = 'REMESSA' where id = 1"},
       [](app::ScriptedDialogService& d) { d.queueInput(std::nullopt); },
       "É necessário selecionar as opções 1, 2, 3 ou 4 !"},
      {"order number that is no number",
       {"update pedido set pedido_num = 'A12' where id = 1"},
       {},
       "'A12' is not a valid integer value"},
      {"a finding of the business rules",
       {"update produtos set codigo_ncm = '8471' where id = 2"},
       {},
       "Erro(s) nas Regras de negócios da nota: 1\r\n"
       "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 2]\r\n"},
      {"instalments that do not add up to the note",
       {"insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
        "valor_conta) values (1, 1, 1, 1, 0, 1, '2024-04-15', 100)"},
       {},
       "Erro(s) nas Regras de negócios da nota: 1\r\n"
       "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(
        "update pedido set numero_doc = null, natop = 'VENDA DE MERCADORIAS', "
        "pedido_num = '000123' where id = 1");
    exec("update produtos set codigo_ncm = '85444200' where id = 2");
    exec("delete from contas");
    exec("delete from nfe_numero");
    for (const std::string& sql : c.sql)
      exec(sql.c_str());
    dialogs_ = app::ScriptedDialogService();
    if (c.respostas) c.respostas(dialogs_);
    TNFe nfe;
    EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_EQ(dialogs_.texts().back(), QString::fromUtf8(c.mensagem));
    EXPECT_EQ(scalar(QStringLiteral("select numero_doc from pedido where id = 1")),
              QStringLiteral("000001"));
    EXPECT_EQ(scalar(QStringLiteral("select numero_doc from nfe_numero")), QStringLiteral("1"));
  }
}

TEST_F(GerarNFeTest, MissingOrderTakesNoNumber) {
  pedido_.IDPedido = 99;
  TNFe nfe;
  EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
  EXPECT_EQ(dialogs_.texts(), std::vector<QString>{QStringLiteral("Operation aborted")});
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
}

// A note never carries an empty MD-5: while the signed list of program files cannot be made (and
// no standing signed list can stand for it), no note is made nor takes a number, and the
// message names the file that stopped it; once the list can be made, the note is made with it.
TEST_F(GerarNFeTest, NoNoteIsMadeWithoutTheDigestOfTheListOfProgramFiles) {
  paf_.md5.clear();
  paf_.falhaMD5 =
      QStringLiteral("Erro ao gerar ArqMD5.txt: o arquivo emissor-nfe mudou enquanto era lido.");
  TNFe nfe;
  EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              AllOf(HasSubstr("A nota não foi gerada"), HasSubstr("ArqMD5.txt"),
                    HasSubstr("o arquivo emissor-nfe mudou enquanto era lido")));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
  EXPECT_EQ(nfe.InfAdic.infCpl, "");

  paf_.falhaMD5.clear();
  paf_.md5Gerado = QStringLiteral("00112233445566778899AABBCCDDEEFF");
  TNFe segunda;
  ASSERT_TRUE(dm_->GerarNFe(segunda, pedido_, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_THAT(segunda.InfAdic.infCpl,
              ::testing::StartsWith("MD-5: 00112233445566778899AABBCCDDEEFF;"));
}

TEST_F(GerarNFeTest, ReferencedKeysAreAskedAgainUntilValid) {
  exec("update pedido set natop = 'REMESSA' where id = 1");
  const QString chave = QString::fromStdString(kChaveReferenciada);
  dialogs_.queueInput(QStringLiteral("1"));
  for (const MessageAnswer answer : {MessageAnswer::yes, MessageAnswer::ok, MessageAnswer::ok,
                                     MessageAnswer::yes, MessageAnswer::yes})
    dialogs_.queueAnswer(answer);
  dialogs_.queueInput(chave.left(43) + QStringLiteral("0"));  // wrong check digit
  dialogs_.queueInput(QStringLiteral("1234"));                // too short
  dialogs_.queueInput(chave);
  // Typed in groups of four.
  dialogs_.queueInput(QString::fromStdString(fiscal::FormatarChaveAcesso(kChaveReferenciada)));
  dialogs_.queueInput(QStringLiteral(""));  // an empty answer ends the loop
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  ASSERT_EQ(nfe.Ide.NFref.Count(), 2);
  EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, kChaveReferenciada);
  EXPECT_EQ(nfe.Ide.NFref.Items(1).refNFe, kChaveReferenciada);
  const QString invalida = QStringLiteral("Chave de acesso inválida. Verifique!");
  const QString pergunta = QStringLiteral("Deseja incluir uma NFe de referência?");
  const QString pedeChave = QStringLiteral("Informe a chave da NFe de referência:");
  EXPECT_EQ(dialogs_.texts(),
            (std::vector<QString>{QStringLiteral("1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução"),
                                  pergunta, pedeChave, invalida, pedeChave, invalida, pedeChave,
                                  pergunta, pedeChave, pergunta, pedeChave}));
}

// The customer's return of part of the sale (order 1) as order 2 (1 NOTEBOOK and 2 CABO at the
// sold prices, CFOP 1202) and the note of the sale stored as authorised: its item 1 under CST 10
// with ICMS 18.00 on 100.00, ST 5.40 on 130.00 and IPI 10.00; item 2 ICMS 5.40 on 30.00.
class DevolucaoTest : public GerarNFeTest {
 protected:
  void SetUp() override {
    GerarNFeTest::SetUp();
    // The company of the normal regime has given its incidence of PIS and COFINS.
    app::gravaIncidencia(appFolder_.path(), app::IncidenciaPisCofins::naoCumulativa);
    exec("update produtos set cod_cest = '2106400' where id = 1");  // sold under ST
    TNFe venda;
    ASSERT_TRUE(dm_->GerarNFe(venda, pedido_, config_)) << dialogs_.texts().back().toStdString();
    fiscal::TICMS& icms = venda.Det.Items(0).Imposto.ICMS;
    icms.CST = fiscal::cst10;
    icms.vBC = valor("100");
    icms.pICMS = valor("18");
    icms.vICMS = valor("18");
    icms.modBCST = fiscal::dbisMargemValorAgregado;
    icms.pMVAST = valor("30");
    icms.vBCST = valor("130");
    icms.pICMSST = valor("18");
    icms.vICMSST = valor("5.40");
    fiscal::TIPI& ipi = venda.Det.Items(0).Imposto.IPI;
    ipi.cEnq = "999";
    ipi.CST = fiscal::ipi50;
    ipi.vBC = valor("100");
    ipi.pIPI = valor("10");
    ipi.vIPI = valor("10");
    fiscal::TNFeW writer(venda);
    writer.GerarXml();
    chaveVenda_ = venda.infNFe.ID.substr(3);
    exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
         {QString::fromStdString(venda.infNFe.ID),
          QByteArray::fromStdString(writer.Gerador.ArquivoFormatoXML)});
    exec("update pedido set chave_nfe = ?, status_nfe = '100' where id = 1",
         {QString::fromStdString(chaveVenda_)});
    devolucao(2, {{1, "1"}, {2, "2"}});
  }

  struct Item {
    int produto;
    const char* quantidade;
    const char* cfop = "1202";
  };

  // Order `id`, a return of customer 1 at the sold prices, of an NF-e order's classification.
  void devolucao(int id, const std::vector<Item>& itens) {
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, natop, tipo_pedido, modelo, valor, desconto, acrescimo, outras_despesas, "
        "valor_total, cnpjcpf, inscest, coo, caixa, valor_carga_trib) values (?, ?, 1, 1, 1, 1, "
        "'DEVOLUCAO DE VENDA', 0, '55', 0, 0, 0, 0, 0, '11.444.777/0001-61', '110.042.490.114', "
        "0, '001', 0)",
        {id, QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'))});
    for (const auto& [produto, quantidade, cfop] : itens) {
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, descricao, cfop, cst, csosn, "
          "cst_pis, cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, "
          "valor_total, cancelado) select gen_id(pedido_itens_id, 1) + 100, ?, p.id, "
          "p.descricao, ?, '000', '102', '98', '98', ?, iif(p.id = 1, 50, 10), 0, 0, 0, "
          "cast(? as numeric(18,4)) * iif(p.id = 1, 50, 10), 'N' from produtos p where p.id = ?",
          {id, QString::fromUtf8(cfop), QString::fromUtf8(quantidade),
           QString::fromUtf8(quantidade), produto});
    }
    exec(
        "update pedido p set p.valor = (select sum(i.valor_total) from pedido_itens i where "
        "i.idpedido = p.id), p.valor_total = (select sum(i.valor_total) from pedido_itens i "
        "where i.idpedido = p.id) where p.id = ?",
        {id});
  }

  bool gera(int id, TNFe& nfe, fiscal::TpcnFinalidadeNFe finalidade = fiscal::fnDevolucao,
            std::vector<std::string> chaves = {}) {
    TPedidoNFe pedido = pedido_;
    pedido.IDPedido = id;
    pedido.Respostas = app::RespostasDaNota{
        finalidade, chaves.empty() ? std::vector<std::string>{chaveVenda_} : chaves};
    return dm_->GerarNFe(nfe, pedido, config_);
  }

  // The stored sale changed by `muda` and stored again under its key.
  void regravaVenda(const std::function<void(TNFe&)>& muda) {
    const std::unique_ptr<TNFe> venda = app::NotaGuardada(*database_, chaveVenda_);
    ASSERT_NE(venda, nullptr);
    muda(*venda);
    fiscal::TNFeW writer(*venda);
    writer.GerarXml();
    exec("update nfe_xml set arquivo_xml = ? where chave_nfe = ?",
         {QByteArray::fromStdString(writer.Gerador.ArquivoFormatoXML),
          QString::fromStdString("NFe" + chaveVenda_)});
  }

  std::string chaveVenda_;
};

TEST_F(DevolucaoTest, ACustomersReturnIsAnEntryCarryingBackTheSoldNotesTaxes) {
  if (!testsupport::requireProgram("xmllint")) return;
  TNFe nfe;
  ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
  EXPECT_TRUE(dialogs_.texts().empty()) << "the answers were given: nothing is asked";
  EXPECT_EQ(nfe.Ide.tpNF, fiscal::tnEntrada);
  EXPECT_EQ(nfe.Ide.finNFe, fiscal::fnDevolucao);
  EXPECT_EQ(nfe.Ide.natOp, "DEVOLUCAO DE VENDA");
  ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
  EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, chaveVenda_);
  ASSERT_EQ(nfe.Det.Count(), 2);
  // Half the notebooks sold: half of each of their amounts; the IPI as the returned IPI.
  const fiscal::TDetCollectionItem& notebook = item(nfe, 0);
  EXPECT_EQ(notebook.Prod.CFOP, "1202");
  EXPECT_EQ(notebook.Prod.vProd, valor("50"));
  EXPECT_EQ(notebook.Imposto.ICMS.CST, fiscal::cst10);
  EXPECT_EQ(notebook.Imposto.ICMS.vBC, valor("50"));
  EXPECT_EQ(notebook.Imposto.ICMS.pICMS, valor("18"));
  EXPECT_EQ(notebook.Imposto.ICMS.vICMS, valor("9"));
  EXPECT_EQ(notebook.Imposto.ICMS.vBCST, valor("65"));
  EXPECT_EQ(notebook.Imposto.ICMS.vICMSST, valor("2.70"));
  EXPECT_EQ(notebook.Imposto.IPI.vIPI, Money());
  EXPECT_EQ(notebook.pDevol, valor("50"));
  EXPECT_EQ(notebook.vIPIDevol, valor("5"));
  // Two of the three cables: 2/3 of 30.00 and of 5.40.
  EXPECT_EQ(item(nfe, 1).Imposto.ICMS.vBC, valor("20"));
  EXPECT_EQ(item(nfe, 1).Imposto.ICMS.vICMS, valor("3.60"));
  EXPECT_EQ(item(nfe, 1).pDevol, Money()) << "no IPI was sold with it";
  const fiscal::TICMSTot& total = nfe.Total.ICMSTot;
  EXPECT_EQ(total.vProd, valor("70"));
  EXPECT_EQ(total.vBC, valor("70"));
  EXPECT_EQ(total.vICMS, valor("12.60"));
  EXPECT_EQ(total.vBCST, valor("65"));
  EXPECT_EQ(total.vST, valor("2.70"));
  EXPECT_EQ(total.vIPIDevol, valor("5"));
  EXPECT_EQ(total.vNF, valor("77.70"));  // 70.00 + ST 2.70 + returned IPI 5.00
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.Items(0).tPag, fiscal::fpSemPagamento);
  EXPECT_EQ(nfe.pag.Items(0).vPag, Money());
  EXPECT_EQ(scalar(QStringLiteral("select chave_nfe from pedido_nfe_referenciada where "
                                  "id_pedido = 2")),
            QString::fromStdString(chaveVenda_));
  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  escreveEValida(nfe);
}

// A Simples Nacional company's own entry of a customer's return carries back none of the credit
// its sale granted the buyer (LC 123/2006 art. 23: it was the buyer's purchase's): the sold CSOSN
// 101 with 2,50 % comes back as 900, without pCredSN, vCredICMSSN or the credit's sentence.
TEST_F(DevolucaoTest, ASimplesNacionalReturnCarriesNoBuyersCredit) {
  if (!testsupport::requireProgram("xmllint")) return;
  exec(
      "update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2024-03-01' "
      "where id = 1");
  regravaVenda([](TNFe& venda) {
    venda.Emit.CRT = fiscal::crtSimplesNacional;
    for (int i = 0; i < venda.Det.Count(); ++i) {
      fiscal::TDetCollectionItem& vendido = venda.Det.Items(i);
      fiscal::TICMS icms;
      icms.orig = vendido.Imposto.ICMS.orig;
      icms.CSOSN = fiscal::csosn101;
      icms.pCredSN = valor("2.5");
      icms.vCredICMSSN = i == 0 ? valor("2.50") : valor("0.75");
      vendido.Imposto.ICMS = icms;
      vendido.Imposto.IPI = fiscal::TIPI();
    }
  });
  TNFe nfe;
  ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    SCOPED_TRACE(i);
    const fiscal::TICMS& icms = item(nfe, i).Imposto.ICMS;
    EXPECT_EQ(icms.CSOSN, fiscal::csosn900);
    EXPECT_EQ(icms.pCredSN, Money());
    EXPECT_EQ(icms.vCredICMSSN, Money());
  }
  EXPECT_THAT(nfe.InfAdic.infCpl, testing::Not(HasSubstr("APROVEITAMENTO")));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido_itens where idpedido = 2 and "
                                  "(csosn <> '900' or coalesce(trim(aliq_cred_sn), '') <> '' or "
                                  "coalesce(trim(valor_cred_sn), '') <> '')")),
            QStringLiteral("0"));
  escreveEValida(nfe);
}

// What a return may bring back: the products of the sold note, in no more than it sold less
// what the other returns of it whose note stands brought back.
TEST_F(DevolucaoTest, AReturnIsRefusedBeyondWhatTheSoldNoteLeft) {
  TNFe primeira;
  ASSERT_TRUE(gera(2, primeira)) << dialogs_.texts().back().toStdString();
  exec("update pedido set chave_nfe = ?, status_nfe = '100' where id = 2",
       {QString::fromStdString(primeira.infNFe.ID.substr(3))});
  const struct {
    const char* nome;
    std::vector<Item> itens;
    const char* antes;     // SQL run first
    const char* mensagem;  // empty: the note is made
  } casos[] = {
      {"the notebook left", {{1, "1"}}, "", ""},
      {"more than the sale left",
       {{1, "2"}},
       "",
       "O produto 1 (NOTEBOOK) volta em 2.0000, mais do que a nota referenciada vendeu (2.0000) "
       "menos o que devoluções anteriores dela trouxeram (1.0000)"},
      {"the same line twice", {{2, "1"}, {2, "1"}}, "", "O produto 2 (CABO) volta em 2.0000"},
      {"a cancelled return counts for nothing",
       {{1, "2"}},
       "update pedido set status_nfe = '135' where id = 2",
       ""},
      {"a product the note did not sell",
       {{3, "1"}},
       "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
       "prod_componente, unidade) values (3, 'MOUSE', 'T', '84716053', 'S', 'N', 'N', 'UN')",
       "O produto 3 (MOUSE, item 1 da devolução) não está na nota referenciada"},
      {"entry and exit CFOPs together",
       {{1, "1"}, {2, "1", "5202"}},
       "",
       "itens com CFOP de entrada (1, 2 ou 3) e itens com CFOP de saída"},
  };
  int id = 2;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++id;
    if (*c.antes != '\0') exec(c.antes);
    devolucao(id, c.itens);
    const std::size_t mostradas = dialogs_.texts().size();
    TNFe nfe;
    const bool feita = gera(id, nfe);
    if (*c.mensagem == '\0') {
      EXPECT_TRUE(feita) << dialogs_.texts().back().toStdString();
    } else {
      EXPECT_FALSE(feita);
      ASSERT_GT(dialogs_.texts().size(), mostradas);
      EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.mensagem));
    }
    exec("update pedido set cancelado = 'S' where id = ?", {id});
  }
}

// A customer's return of a company of the normal regime takes back PIS and COFINS by its
// incidence: while none is given (no config.ini, or the INCIDENCIA=0 an earlier first start
// wrote), it is refused before it takes a number, naming the setting and where to give it.
TEST_F(DevolucaoTest, ACustomersReturnWaitsForTheIncidenceOfPisAndCofins) {
  for (const char* config : {"", "[REGIME_APURACAO]\nINCIDENCIA=0\nESCRITURAAPUR=2\n"}) {
    SCOPED_TRACE(config);
    std::filesystem::remove(appFolder_ / "config.ini");
    if (*config != '\0') writeIni("config.ini", config);
    const QString numeros = scalar(QStringLiteral("select count(*) from nfe_numero"));
    TNFe nfe;
    {
      app::Transaction emissao(database());  // the emission's, as the note is numbered in it
      EXPECT_FALSE(gera(2, nfe));
    }
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_THAT(dialogs_.texts().back().toStdString(),
                AllOf(HasSubstr("A incidência do PIS e da COFINS da empresa não foi informada "
                                "(chave INCIDENCIA da seção [REGIME_APURACAO] do config.ini"),
                      HasSubstr("\"Arquivo\", \"Tributação da empresa\"")));
    EXPECT_EQ(scalar(QStringLiteral("select coalesce(numero_doc, '-') from pedido where id = 2")),
              QStringLiteral("-"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), numeros);
  }
  app::gravaIncidencia(appFolder_.path(), app::IncidenciaPisCofins::cumulativa);
  TNFe nfe;
  ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
}

// A return names the note it brings back: a customer's is refused without it or when that note
// is not in the database; a return to a supplier (an exit) refers to the purchase's key.
TEST_F(DevolucaoTest, AReturnNamesItsNote) {
  const std::string outra = kChaveReferenciada;
  TNFe sem;
  EXPECT_FALSE(gera(2, sem, fiscal::fnDevolucao, {""}));
  EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr("não é válida"));
  TNFe fora;
  EXPECT_FALSE(gera(2, fora, fiscal::fnDevolucao, {outra}));
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("A nota " + outra + " não está guardada neste banco"));
  TPedidoNFe nenhuma = pedido_;
  nenhuma.IDPedido = 2;
  nenhuma.Respostas = app::RespostasDaNota{fiscal::fnDevolucao, {}};
  TNFe semReferencia;
  EXPECT_FALSE(dm_->GerarNFe(semReferencia, nenhuma, config_));
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("A nota de devolução tem de referenciar a nota das mercadorias"));

  devolucao(3, {{1, "1", "5202"}});
  TNFe fornecedor;
  ASSERT_TRUE(gera(3, fornecedor, fiscal::fnDevolucao, {outra}))
      << dialogs_.texts().back().toStdString();
  EXPECT_EQ(fornecedor.Ide.tpNF, fiscal::tnSaida);
  EXPECT_EQ(fornecedor.Ide.finNFe, fiscal::fnDevolucao);
  ASSERT_EQ(fornecedor.Ide.NFref.Count(), 1);
  EXPECT_EQ(fornecedor.Ide.NFref.Items(0).refNFe, outra);
  EXPECT_EQ(fornecedor.pag.Items(0).tPag, fiscal::fpSemPagamento);
}

// The return of order 2 as its closing left it: its items with the taxes the item rule gave them
// at the save, after the product's rate went down to 7 % (3.50 and 1.40 of ICMS, no ST, no IPI),
// its total 70.00 and two open payables of 35.00 of the method "30/60" from 10/03/2024.
class DevolucaoFechadaTest : public DevolucaoTest {
 protected:
  void SetUp() override {
    DevolucaoTest::SetUp();
    exec(
        "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
        "values (5, 'A PRAZO', 'S', 'S', '30/60', 2)");
    exec(
        "update pedido set id_formapag = 5, confirmada = 'S', "
        "data_pedido = '2024-03-10 09:00', cliente = 'CLIENTE CONTRIBUINTE LTDA' where id = 2");
    exec(
        "update pedido_itens set aliq_icms = 7, base_icms = valor_total, "
        "valor_icms = valor_total * 0.07 where idpedido = 2");
    for (int serie : {1, 2}) {
      exec(
          "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
          "valor_conta, status) values (?, 1, 1, 2, 1, ?, ?, 35, 0)",
          {serie + 10, serie,
           serie == 1 ? QStringLiteral("2024-04-09") : QStringLiteral("2024-05-09")});
    }
  }

  Money dinheiro(const QString& sql) { return Money::fromDouble(scalar(sql).toDouble()); }

  // A column of the return's item of `produto`.
  Money doItem(const char* coluna, int produto) {
    return dinheiro(QStringLiteral("select %1 from pedido_itens where idpedido = 2 and "
                                   "idproduto = %2")
                        .arg(QString::fromUtf8(coluna))
                        .arg(produto));
  }

  QString parcelas() {
    QSqlQuery query = database_->execute(QStringLiteral(
        "select cast(data_venc as date), valor_conta, tipo from contas where idpedido = 2 "
        "order by serie"));
    QStringList linhas;
    while (query.next()) {
      linhas << QStringLiteral("%1 %2 %3")
                    .arg(query.value(0).toDate().toString(Qt::ISODate),
                         QString::fromStdString(
                             Money::fromDouble(query.value(1).toDouble()).toXml(2)),
                         query.value(2).toString());
    }
    return linhas.join(QStringLiteral("; "));
  }
};

// After its note, the return's items hold what the note carries back from the sold note, not what
// the item rule gave them; the order's total is the note's and its payables follow it. Again the
// same: building the note once more gives the same.
TEST_F(DevolucaoFechadaTest, TheReturnsOrderHoldsWhatItsNoteCarries) {
  // Sold: NOTEBOOK 2, ICMS 18.00 on 100.00, ST 5.40 on 130.00, IPI 10 % = 10.00 on 100.00;
  // CABO 3, ICMS 5.40 on 30.00. Returned 1 of 2 and 2 of 3.
  const struct {
    const char* coluna;
    int produto;
    const char* esperado;
  } colunas[] = {
      {"base_icms", 1, "50"},        // 100.00 / 2
      {"aliq_icms", 1, "18"},        // the sold rate, not the product's 7 of now
      {"valor_icms", 1, "9"},        // 18.00 / 2
      {"base_icms_st", 1, "65"},     // 130.00 / 2
      {"aliq_icms_st", 1, "18"},     //
      {"valor_icms_st", 1, "2.70"},  // 5.40 / 2
      {"base_ipi", 1, "50"},         // 100.00 / 2
      {"aliq_ipi", 1, "10"},         //
      {"valor_ipi", 1, "5"},         // 10.00 / 2, the returned IPI
      {"base_icms", 2, "20"},        // 30.00 x 2 / 3
      {"aliq_icms", 2, "18"},        //
      {"valor_icms", 2, "3.60"},     // 5.40 x 2 / 3
      {"base_icms_st", 2, "0"},      //
      {"valor_icms_st", 2, "0"},     //
      {"valor_ipi", 2, "0"},         // no IPI was sold with it
  };
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez == 1 ? "the note" : "the note built again");
    TNFe nfe;
    ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
    ASSERT_EQ(nfe.Total.ICMSTot.vNF, valor("77.70"));
    for (const auto& c : colunas) {
      SCOPED_TRACE(std::string(c.coluna) + " of product " + std::to_string(c.produto));
      EXPECT_EQ(doItem(c.coluna, c.produto), valor(c.esperado));
    }
    EXPECT_EQ(scalar(QStringLiteral("select trim(cst) || '/' || trim(cst_ipi) from pedido_itens "
                                    "where idpedido = 2 and idproduto = 1")),
              QStringLiteral("010/00"));
    EXPECT_EQ(scalar(QStringLiteral("select trim(cst) || '/' || coalesce(trim(cst_ipi), '') "
                                    "from pedido_itens where idpedido = 2 and idproduto = 2")),
              QStringLiteral("000/"));
    // 70.00 of goods + ST 2.70 + returned IPI 5.00, and the order's sums of its items' taxes.
    EXPECT_EQ(dinheiro(QStringLiteral("select valor_total from pedido where id = 2")),
              valor("77.70"));
    EXPECT_EQ(dinheiro(QStringLiteral("select valor_icms from pedido where id = 2")),
              valor("12.60"));
    EXPECT_EQ(dinheiro(QStringLiteral("select valor_icms_st from pedido where id = 2")),
              valor("2.70"));
    EXPECT_EQ(dinheiro(QStringLiteral("select valor_ipi from pedido where id = 2")), valor("5"));
    // 77.70 in two: 38.85 and 38.85, 30 and 60 days from 10/03, payables as before.
    EXPECT_EQ(parcelas(), QStringLiteral("2024-04-09 38.85 1; 2024-05-09 38.85 1"));
    // The rows the note wrote keep their digests.
    EXPECT_TRUE(dm_->VerificaMD5Registro(0, 2, 0));
    QSqlQuery ids = database_->execute(
        QStringLiteral("select id from pedido_itens where idpedido = 2 order by id"));
    while (ids.next())
      EXPECT_TRUE(dm_->VerificaMD5Registro(1, 2, ids.value(0).toInt())) << ids.value(0).toInt();
  }
}

// What stops the return's note leaves the order as it was: a settled payable, before the note
// takes its number, naming the way forward; an order whose total would not be the note's (not of
// an NF-e classification), with nothing of the items written.
TEST_F(DevolucaoFechadaTest, AReturnThatCannotTakeItsNotesTotalLeavesTheOrderAsItWas) {
  const struct {
    const char* nome;
    const char* antes;
    const char* mensagem;
  } casos[] = {
      {"a settled payable",
       "update contas set status = 1, data_quit = '2024-03-12' where serie = 1",
       "O pedido 2 tem parcela já quitada"},
      {"not an NF-e order", "update pedido set modelo = '65' where id = 2",
       "O total do pedido 2 (R$ 70,00) não fecha com o da nota de devolução (R$ 77,70)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec(c.antes);
    TNFe nfe;
    EXPECT_FALSE(gera(2, nfe));
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.mensagem));
    EXPECT_EQ(doItem("valor_icms", 1), valor("3.50"));
    EXPECT_EQ(doItem("valor_icms_st", 1), Money());
    EXPECT_EQ(doItem("valor_ipi", 1), Money());
    EXPECT_EQ(dinheiro(QStringLiteral("select valor_total from pedido where id = 2")), valor("70"));
    EXPECT_EQ(parcelas(), QStringLiteral("2024-04-09 35.00 1; 2024-05-09 35.00 1"));
    exec("update contas set status = 0, data_quit = null");
    exec("update pedido set modelo = '55' where id = 2");
  }
}

// Refused before the number: inside the emission's unit of work no number was taken.
TEST_F(DevolucaoFechadaTest, ASettledPayableStopsTheReturnBeforeItsNumber) {
  exec("update contas set status = 1, data_quit = '2024-03-12' where serie = 2");
  app::Transaction unidade(*database_);
  TNFe nfe;
  ASSERT_FALSE(gera(2, nfe));
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              AllOf(HasSubstr("Estorne a quitação das parcelas do pedido"),
                    HasSubstr("gere a nota de novo")));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero where modelo = '55' and "
                                  "numero_doc = '2'")),
            QStringLiteral("0"));
  EXPECT_EQ(scalar(QStringLiteral("select coalesce(numero_doc, '') from pedido where id = 2")),
            QString());
}

// Another terminal settles an instalment after the emission checked them and before they are
// made again from the note's total: they are read again under a lock, and the settled one stays.
TEST_F(DevolucaoFechadaTest, AnInstalmentSettledWhileTheNoteIsBuiltIsKept) {
  exec("update contas set status = 1, data_quit = '2024-03-12' where serie = 1");
  app::Transaction unidade(*database_);
  try {
    // The items as the fixture stored them: the order's total stays 70,00.
    dm_->GravaTotalDaDevolucao(2, valor("70"));
    ADD_FAILURE() << "the instalments were made again over a settled one";
  } catch (const std::exception& erro) {
    EXPECT_THAT(std::string(erro.what()), HasSubstr("O pedido 2 tem parcela já quitada"));
  }
  EXPECT_EQ(parcelas(), QStringLiteral("2024-04-09 35.00 1; 2024-05-09 35.00 1"));
  EXPECT_EQ(scalar(QStringLiteral("select status from contas where idpedido = 2 and serie = 1")),
            QStringLiteral("1"));
}

// Another terminal settles instalment 1 and has not committed yet when the return's note is
// built: the note waits for that row no longer than the lock time-out and is refused, saying
// so, with nothing of it kept (its number given back with the emission's unit of work). Once the
// other terminal has committed, the note is refused for the settled instalment before its
// number.
TEST_F(DevolucaoFechadaTest, AnInstalmentAnotherTerminalIsSettlingStopsTheNote) {
  const QString sequencia =
      QStringLiteral("select coalesce(list(modelo || ' ' || numero_doc), '') from nfe_numero");
  const QString numeros = scalar(sequencia);
  app::Database outra(QStringLiteral("outro terminal"));
  outra.open(settings());
  app::Transaction quitando(outra);
  outra.execute(QStringLiteral(
      "update contas set status = 1, data_quit = '2024-03-12' where idpedido = 2 and serie = 1"));
  {
    app::Transaction unidade(*database_);
    TNFe nfe;
    EXPECT_FALSE(gera(2, nfe));
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_EQ(dialogs_.texts().back(),
              QStringLiteral("Outro terminal está alterando as parcelas do pedido 2 nas contas a "
                             "pagar, e a nota de devolução não foi gerada. Tente de novo em "
                             "instantes."));
  }  // the emission gives its unit of work back
  const auto comoEstava = [&](const char* quando) {
    SCOPED_TRACE(quando);
    EXPECT_EQ(parcelas(), QStringLiteral("2024-04-09 35.00 1; 2024-05-09 35.00 1"));
    EXPECT_EQ(dinheiro(QStringLiteral("select valor_total from pedido where id = 2")), valor("70"));
    EXPECT_EQ(doItem("valor_icms_st", 1), Money());
    EXPECT_EQ(scalar(sequencia), numeros);
    EXPECT_EQ(scalar(QStringLiteral("select coalesce(numero_doc, '') from pedido where id = 2")),
              QString());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido_nfe_referenciada where "
                                    "id_pedido = 2")),
              QStringLiteral("0"));
  };
  comoEstava("while the other terminal holds the instalment");
  quitando.commit();
  EXPECT_EQ(scalar(QStringLiteral("select status from contas where idpedido = 2 and serie = 1")),
            QStringLiteral("1"));
  app::Transaction unidade(*database_);
  TNFe nfe;
  EXPECT_FALSE(gera(2, nfe));
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("O pedido 2 tem parcela já quitada"));
  comoEstava("after the other terminal settled it");
}

// The return of a sale with a discount, freight, insurance and ST carries the sale's values in the
// proportion returned, and its order, payables and note one total. The sale (worked by hand):
//   NOTEBOOK 2 x 50.00 = 100.00, CFOP 5401, discount 4.00, freight 12.00, insurance 2.00:
//     ICMS 18 % on 100.00 - 4.00 + 12.00 + 2.00 = 110.00 -> 19.80; IPI 10 % on 110.00 -> 11.00;
//     ST base (110.00 + 11.00) x 1.30 = 157.30, ST 157.30 x 18 % - 19.80 = 8.514 -> 8.51;
//   CABO 3 x 10.00 = 30.00, CFOP 5102, freight 3.00: ICMS 18 % on 33.00 -> 5.94.
// Returned 1 of 2 NOTEBOOK and 2 of 3 CABO:
//   NOTEBOOK, CFOP 1410: goods 50.00, discount 2.00, freight 6.00, insurance 1.00, ICMS 9.90 on
//     55.00, ST 8.51 / 2 = 4.255 -> 4.26 on 78.65, returned IPI 5.50 (pDevol 50);
//   CABO, CFOP 1202: goods 20.00, freight 3.00 x 2 / 3 = 2.00, ICMS 3.96 on 22.00;
//   vNF = 70.00 - 2.00 + 8.00 + 1.00 + 4.26 + 5.50 = 86.76, in two payables of 43.38.
TEST_F(DevolucaoFechadaTest, AReturnCarriesTheSoldValuesInTheProportionReturned) {
  regravaVenda([](TNFe& venda) {
    fiscal::TDetCollectionItem& notebook = venda.Det.Items(0);
    notebook.Prod.CFOP = "5401";
    notebook.Prod.vDesc = valor("4");
    notebook.Prod.vFrete = valor("12");
    notebook.Prod.vSeg = valor("2");
    notebook.Imposto.ICMS.vBC = valor("110");
    notebook.Imposto.ICMS.vICMS = valor("19.80");
    notebook.Imposto.ICMS.vBCST = valor("157.30");
    notebook.Imposto.ICMS.vICMSST = valor("8.51");
    notebook.Imposto.IPI.vBC = valor("110");
    notebook.Imposto.IPI.vIPI = valor("11");
    fiscal::TDetCollectionItem& cabo = venda.Det.Items(1);
    cabo.Prod.vFrete = valor("3");
    cabo.Imposto.ICMS.vBC = valor("33");
    cabo.Imposto.ICMS.vICMS = valor("5.94");
  });
  TNFe nfe;
  ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
  const struct {
    const char* nome;
    Money obtido;
    const char* esperado;
  } valores[] = {
      {"NOTEBOOK vProd", item(nfe, 0).Prod.vProd, "50"},
      {"NOTEBOOK vDesc", item(nfe, 0).Prod.vDesc, "2"},
      {"NOTEBOOK vFrete", item(nfe, 0).Prod.vFrete, "6"},
      {"NOTEBOOK vSeg", item(nfe, 0).Prod.vSeg, "1"},
      {"NOTEBOOK vBC", item(nfe, 0).Imposto.ICMS.vBC, "55"},
      {"NOTEBOOK vICMS", item(nfe, 0).Imposto.ICMS.vICMS, "9.90"},
      {"NOTEBOOK vBCST", item(nfe, 0).Imposto.ICMS.vBCST, "78.65"},
      {"NOTEBOOK vICMSST", item(nfe, 0).Imposto.ICMS.vICMSST, "4.26"},
      {"NOTEBOOK vIPIDevol", item(nfe, 0).vIPIDevol, "5.50"},
      {"CABO vProd", item(nfe, 1).Prod.vProd, "20"},
      {"CABO vDesc", item(nfe, 1).Prod.vDesc, "0"},
      {"CABO vFrete", item(nfe, 1).Prod.vFrete, "2"},
      {"CABO vBC", item(nfe, 1).Imposto.ICMS.vBC, "22"},
      {"CABO vICMS", item(nfe, 1).Imposto.ICMS.vICMS, "3.96"},
      {"vProd", nfe.Total.ICMSTot.vProd, "70"},
      {"vDesc", nfe.Total.ICMSTot.vDesc, "2"},
      {"vFrete", nfe.Total.ICMSTot.vFrete, "8"},
      {"vSeg", nfe.Total.ICMSTot.vSeg, "1"},
      {"vOutro", nfe.Total.ICMSTot.vOutro, "0"},
      {"vST", nfe.Total.ICMSTot.vST, "4.26"},
      {"vIPIDevol", nfe.Total.ICMSTot.vIPIDevol, "5.50"},
      {"vNF", nfe.Total.ICMSTot.vNF, "86.76"},
      {"the order's total", dinheiro(QStringLiteral("select valor_total from pedido where id = 2")),
       "86.76"},
      {"the order's freight",
       dinheiro(QStringLiteral("select valor_frete from pedido where id = 2")), "8"},
      {"the NOTEBOOK item's discount", doItem("desconto", 1), "2"},
  };
  for (const auto& v : valores) {
    SCOPED_TRACE(v.nome);
    EXPECT_EQ(v.obtido, valor(v.esperado));
  }
  EXPECT_EQ(item(nfe, 0).Prod.CFOP, "1410");
  EXPECT_EQ(item(nfe, 1).Prod.CFOP, "1202");
  EXPECT_EQ(scalar(QStringLiteral("select list(trim(cfop), ',') from (select cfop from "
                                  "pedido_itens where idpedido = 2 order by idproduto)")),
            QStringLiteral("1410,1202"));
  EXPECT_EQ(parcelas(), QStringLiteral("2024-04-09 43.38 1; 2024-05-09 43.38 1"));
  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  EXPECT_TRUE(dm_->VerificaMD5Registro(0, 2, 0));
}

// Before its note, the return's order already shows the note's total, on the screen and from the
// stored items alike: the sold note's discount, freight, insurance, ST and IPI come back in the
// proportion returned, not only when the note is built. Half the notebook and 2 of 3 cables
// (worked by hand): goods 50.00 + 20.00; discount 4.00 / 2 = 2.00; freight 12.00 / 2 + 3.00 x 2 /
// 3 = 8.00; insurance 2.00 / 2 = 1.00; ST 8.51 / 2 = 4.255 -> 4.26; returned IPI 11.00 / 2 = 5.50:
// 70.00 - 2.00 + 8.00 + 1.00 + 4.26 + 5.50 = 86.76, the note's vNF.
TEST_F(DevolucaoFechadaTest, AReturnsOrderShowsItsNotesTotalBeforeTheNote) {
  regravaVenda([](TNFe& venda) {
    fiscal::TDetCollectionItem& notebook = venda.Det.Items(0);
    notebook.Prod.CFOP = "5401";
    notebook.Prod.vDesc = valor("4");
    notebook.Prod.vFrete = valor("12");
    notebook.Prod.vSeg = valor("2");
    notebook.Imposto.ICMS.vBCST = valor("157.30");
    notebook.Imposto.ICMS.vICMSST = valor("8.51");
    notebook.Imposto.IPI.vBC = valor("110");
    notebook.Imposto.IPI.vIPI = valor("11");
    venda.Det.Items(1).Prod.vFrete = valor("3");
  });
  // The sold note recorded as the return's, as bringing its items does.
  exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (2, ?)",
       {QString::fromStdString(chaveVenda_)});
  ASSERT_TRUE(dm_->Dados_Pedido(2));
  ASSERT_TRUE(dm_->Dados_PedidoItens(2));
  app::ClientDataSet& pedidos = dm_->CdsPedidos;
  app::RecalculaTotalPedido(pedidos, dm_->CdsPedidoItens, database());
  EXPECT_EQ(pedidos.fieldByName(QStringLiteral("VALOR_TOTAL")).asMoney(), valor("86.76"))
      << "the order screen";
  app::RecalculaTotaisPedido(*dm_, database());
  EXPECT_EQ(pedidos.fieldByName(QStringLiteral("VALOR_TOTAL")).asMoney(), valor("86.76"))
      << "the stored items";
  pedidos.cancel();
  TNFe nfe;
  ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor("86.76"));
}

// The PIS and COFINS of a returned item follow the revenue the sale taxed and the return brings
// back, not the order's value the item rule saw: half the notebook sold with a discount of 4.00,
// freight of 12.00 and insurance of 2.00 comes back as 50.00 - 2.00 + 6.00 + 1.00 = 55.00. The
// non-cumulative credit (50) is 55.00 x 1.65 % = 0.9075 -> 0.91 and x 7.6 % = 4.18; the
// cumulative incidence's return (98) has the base and no credit. A sale whose base left its ICMS
// of 18.00 out (110.00 - 18.00 = 92.00, Tema 69) is taken back on 55.00 - 9.00 = 46.00: 0.759 ->
// 0.76 and 3.496 -> 3.50.
TEST_F(DevolucaoFechadaTest, AReturnsPisAndCofinsFollowTheRevenueItBringsBack) {
  const struct {
    const char* nome;
    const char* cst;
    double aliquotaPis, aliquotaCofins;
    // As the item rule left them on the order's 50.00.
    double valorPis, valorCofins;
    const char* baseVendida;  // the sold line's PIS and COFINS base
    const char *base, *pis, *cofins;
  } casos[] = {
      {"non-cumulative credit", "50", 1.65, 7.6, 0.83, 3.80, "110", "55", "0.91", "4.18"},
      {"cumulative, no credit", "98", 0.65, 3, 0, 0, "110", "55", "0", "0"},
      {"a sale without its ICMS in the base", "50", 1.65, 7.6, 0.83, 3.80, "92", "46", "0.76",
       "3.50"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    regravaVenda([&](TNFe& venda) {
      fiscal::TDetCollectionItem& notebook = venda.Det.Items(0);
      notebook.Prod.vDesc = valor("4");
      notebook.Prod.vFrete = valor("12");
      notebook.Prod.vSeg = valor("2");
      notebook.Imposto.PIS.vBC = valor(c.baseVendida);
      notebook.Imposto.COFINS.vBC = valor(c.baseVendida);
    });
    // The order as the item rule saw it, without the charges an earlier case's note wrote on it.
    exec(
        "update pedido set desconto = 0, acrescimo = 0, outras_despesas = 0, valor_frete = 0, "
        "valor_seguro = 0 where id = 2");
    exec(
        "update pedido_itens set rateio_desconto = null, rateio_outros = null, rateio_frete = "
        "null, rateio_seguro = null where idpedido = 2");
    exec(
        "update pedido_itens set cst_pis = ?, cst_cofins = ?, base_pis = 50, base_cofins = 50, "
        "aliq_pis = ?, aliq_cofins = ?, valor_pis = ?, valor_cofins = ? where idpedido = 2 and "
        "idproduto = 1",
        {QString::fromUtf8(c.cst), QString::fromUtf8(c.cst), c.aliquotaPis, c.aliquotaCofins,
         c.valorPis, c.valorCofins});
    TNFe nfe;
    ASSERT_TRUE(gera(2, nfe)) << dialogs_.texts().back().toStdString();
    const fiscal::TImposto& imposto = item(nfe, 0).Imposto;
    EXPECT_EQ(imposto.PIS.vBC, valor(c.base));
    EXPECT_EQ(imposto.PIS.vPIS, valor(c.pis));
    EXPECT_EQ(imposto.COFINS.vBC, valor(c.base));
    EXPECT_EQ(imposto.COFINS.vCOFINS, valor(c.cofins));
    // The order's item holds what the note carries, as the month's files read it.
    EXPECT_EQ(doItem("base_pis", 1), valor(c.base));
    EXPECT_EQ(doItem("valor_pis", 1), valor(c.pis));
    EXPECT_EQ(doItem("base_cofins", 1), valor(c.base));
    EXPECT_EQ(doItem("valor_cofins", 1), valor(c.cofins));
    // Made again (after a rejection): the lines keep the sale's shares the note wrote on them,
    // which are not the order's charges shared again by value, and the note is the same.
    TNFe denovo;
    ASSERT_TRUE(gera(2, denovo)) << dialogs_.texts().back().toStdString();
    EXPECT_EQ(denovo.Total.ICMSTot.vNF, nfe.Total.ICMSTot.vNF);
    EXPECT_EQ(item(denovo, 0).Prod.vFrete, valor("6"));
    EXPECT_EQ(item(denovo, 0).Imposto.PIS.vPIS, valor(c.pis));
  }
}

// What a return may not reference, or carry, is refused before the note takes its number, naming
// the key (or the item) and why.
TEST_F(DevolucaoTest, AReturnOfWhatWasNotTheCompanysStandingSaleIsRefusedBeforeItsNumber) {
  const std::string outra = fiscal::GerarChaveAcesso(35, *fiscal::DateTime::fromDate(2024, 2, 20),
                                                     "33000167000101", 1, 9, 1, 20240229, 55);
  exec(
      "insert into nfe_xml (chave_nfe, arquivo_xml) select 'NFe' || ?, arquivo_xml from nfe_xml "
      "where chave_nfe = ?",
      {QString::fromStdString(outra), QString::fromStdString("NFe" + chaveVenda_)});
  devolucao(3, {{1, "1", "5102"}});
  const struct {
    const char* nome;
    int pedido;
    std::vector<std::string> chaves;  // empty: the sale's
    std::function<void()> antes;
    std::string mensagem;
  } casos[] = {
      {"a cancelled sale",
       2,
       {},
       [&] { exec("update pedido set status_nfe = '135', cancelado = 'S' where id = 1"); },
       "A nota " + chaveVenda_ + " está cancelada (situação 135)"},
      {"a sale whose cancellation event is registered",
       2,
       {},
       [&] {
         exec(
             "insert into nfe_evento (id, chave_nfe, tp_evento, n_seq_evento, cstat) values "
             "(gen_id(seq_nfe_evento, 1), ?, '110111', 1, 135)",
             {QString::fromStdString(chaveVenda_)});
       },
       "A nota " + chaveVenda_ + " está cancelada (situação 100)"},
      {"another company's note stored here",
       2,
       {outra},
       [] {},
       "A nota " + outra +
           " foi emitida pelo CNPJ 33000167000101, não pela empresa que emite a "
           "devolução (CNPJ 11.222.333/0001-81)"},
      {"a sold CFOP without a return CFOP",
       2,
       {},
       [&] { regravaVenda([](TNFe& venda) { venda.Det.Items(1).Prod.CFOP = "5152"; }); },
       "O produto 2 (CABO) foi vendido com o CFOP 5152"},
      {"the sale's CFOP on a return",
       3,
       {},
       [] {},
       "O item 1 (NOTEBOOK) da devolução tem o CFOP 5102, de venda: a devolução de um cliente é "
       "uma nota de entrada, com o CFOP de devolução da venda (1202)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::Transaction unidade(*database_);
    c.antes();
    TNFe nfe;
    EXPECT_FALSE(gera(c.pedido, nfe, fiscal::fnDevolucao, c.chaves));
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.mensagem));
    EXPECT_EQ(scalar(QStringLiteral("select coalesce(numero_doc, '') from pedido where id = %1")
                         .arg(c.pedido)),
              QString());
  }
}

// A line sold under a CFOP no return code names (a transfer, 5152) comes back under the entry
// CFOP its item was given, with the sale's values; the other line under the table's.
TEST_F(DevolucaoTest, ALineSoldOutsideTheCfopTableComesBackUnderTheItemsOwnCfop) {
  regravaVenda([](TNFe& venda) { venda.Det.Items(1).Prod.CFOP = "5152"; });
  devolucao(3, {{1, "1", "1202"}, {2, "1", "1209"}});
  TNFe nfe;
  ASSERT_TRUE(gera(3, nfe)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(item(nfe, 0).Prod.CFOP, "1202");
  EXPECT_EQ(item(nfe, 1).Prod.CFOP, "1209");
}

// A return whose items came from the sold note has it as its reference: the finality is asked,
// the key is not. Typed by hand (no reference recorded), the key is asked as before.
TEST_F(DevolucaoTest, AReturnFromTheSoldNoteIsNotAskedItsKeyAgain) {
  exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (2, ?)",
       {QString::fromStdString(chaveVenda_)});
  TPedidoNFe pedido = pedido_;
  pedido.IDPedido = 2;
  dialogs_.queueInput(QStringLiteral("4"));
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(
      dialogs_.texts(),
      (std::vector<QString>{QStringLiteral("1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução")}));
  ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
  EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, chaveVenda_);
}

// A person of Rio de Janeiro, no taxpayer, bought under 6108 out of SP (2 NOTEBOOK at 50.00 and 3
// CABO at 10.00, ICMS 12 %; the destination's 18 % and fund 2 % with the DIFAL all Rio's, EC
// 87/2015 and Convênio ICMS 93/2015) and brings back one notebook. The CFOP table pairs 6108 with
// 2202: the operator's 2202 passes, and the return carries half the notebook's amounts back —
// goods and base 50.00, ICMS 12 % 6.00, the DIFAL (18 - 12) % 3.00 and the fund 2 % 1.00 — in an
// interstate entry to the consumer (idDest 2).
TEST_F(GerarNFeTest, AConsumerOfAnotherStateReturnsUnderTheCfopTheTablePairsWithTheSale) {
  app::gravaIncidencia(appFolder_.path(), app::IncidenciaPisCofins::naoCumulativa);
  for (const std::string& sql : kConsumidorRJ)
    exec(sql.c_str());
  exec(
      "update pedido_itens set aliq_interno = 18, perc_fcp = 2, perc_part_difal = 100, "
      "valor_fcp = base_icms * 0.02, valor_icms_dest = base_icms * 0.06, valor_icms_interno = 0 "
      "where idpedido = 1");
  TNFe venda;
  ASSERT_TRUE(dm_->GerarNFe(venda, pedido_, config_)) << dialogs_.texts().back().toStdString();
  ASSERT_EQ(item(venda, 0).Prod.CFOP, "6108");
  ASSERT_EQ(venda.Total.ICMSTot.vICMSUFDest, valor("7.80"));
  fiscal::TNFeW writer(venda);
  writer.GerarXml();
  const std::string chaveVenda = venda.infNFe.ID.substr(3);
  exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
       {QString::fromStdString(venda.infNFe.ID),
        QByteArray::fromStdString(writer.Gerador.ArquivoFormatoXML)});
  exec("update pedido set chave_nfe = ?, status_nfe = '100' where id = 1",
       {QString::fromStdString(chaveVenda)});
  // The return: the sale's order copied as order 2, one notebook under the code the operator gave.
  exec(
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
      "natop, tipo_pedido, modelo, valor, desconto, acrescimo, outras_despesas, valor_total, "
      "cnpjcpf, inscest, end_entrega, num_end_entrega, bairro_end_entrega, cid_end_entrega, "
      "uf_end_entrega, cep_end_entrega, coo, caixa, valor_carga_trib) select 2, '000002', "
      "idcliente, id_vendedor, id_classificacao, idempresa, 'DEVOLUCAO DE VENDA', 0, '55', 50, 0, "
      "0, 0, 50, cnpjcpf, inscest, end_entrega, num_end_entrega, bairro_end_entrega, "
      "cid_end_entrega, uf_end_entrega, cep_end_entrega, 0, caixa, 0 from pedido where id = 1");
  exec(
      "insert into pedido_itens (id, idpedido, idproduto, descricao, cfop, cst, csosn, cst_pis, "
      "cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, valor_total, "
      "cancelado) values (900, 2, 1, 'NOTEBOOK', '2202', '000', '102', '98', '98', 1, 50, 0, 0, "
      "0, 50, 'N')");
  TPedidoNFe pedido = pedido_;
  pedido.IDPedido = 2;
  pedido.Respostas = app::RespostasDaNota{fiscal::fnDevolucao, {chaveVenda}};
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(nfe.Ide.tpNF, fiscal::tnEntrada);
  EXPECT_EQ(nfe.Ide.finNFe, fiscal::fnDevolucao);
  EXPECT_EQ(nfe.Ide.idDest, fiscal::doInterestadual);
  ASSERT_EQ(nfe.Det.Count(), 1);
  const fiscal::TDetCollectionItem& notebook = item(nfe, 0);
  EXPECT_EQ(notebook.Prod.CFOP, "2202");
  EXPECT_EQ(notebook.Prod.vProd, valor("50"));
  EXPECT_EQ(notebook.Imposto.ICMS.vBC, valor("50"));
  EXPECT_EQ(notebook.Imposto.ICMS.vICMS, valor("6"));
  const fiscal::TICMSUFDest& uf = notebook.Imposto.ICMSUFDest;
  EXPECT_EQ(uf.vBCUFDest, valor("50"));
  EXPECT_EQ(uf.vICMSUFDest, valor("3"));
  EXPECT_EQ(uf.vFCPUFDest, valor("1"));
  EXPECT_EQ(nfe.Total.ICMSTot.vICMSUFDest, valor("3"));
  EXPECT_EQ(nfe.Total.ICMSTot.vFCPUFDest, valor("1"));
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor("50"));
  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  escreveEValida(nfe);
}

// The return to its supplier of 500 kg of a purchase of 5,000 kg at 6.40 (32,000.00 under 1101),
// ICMS 20.5 % (6,560.00) and IPI 5 % (1,600.00): an exit under 5201 whose ICMS is the purchase's in
// the proportion returned, 500 / 5,000 — base 3,200.00, ICMS 20.5 % = 656.00 (Convênio s/nº de
// 1970 art. 54: the return under the purchase's base and rate) — and the IPI the purchase's
// credit taken back, 5 % of 3,200.00 = 160.00, as the returned IPI (pDevol 10 %); the note
// 3,200.00 + 160.00 = 3,360.00. A quantity above what was bought is refused before the number.
TEST_F(GerarNFeTest, AReturnToTheSupplierTakesThePurchasesTaxesInTheProportionReturned) {
  const std::string compra = fiscal::GerarChaveAcesso(35, *fiscal::DateTime::fromDate(2024, 2, 10),
                                                      "11444777000161", 1, 90, 1, 20240290, 55);
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, chave_nfe) values (5, '90', 1, "
      "'2024-02-10 09:00', '2024-02-10 00:00', 1, 32000, 0, 33600, 'N', 1, ?)",
      {QString::fromStdString(compra)});
  exec(
      "insert into compras_itens (id, idcompra, idproduto, descricao, unidade, quantidade, valor, "
      "desconto, acrescimo, valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, "
      "aliq_ipi, base_ipi, valor_ipi) values (5, 5, 1, 'NOTEBOOK', 'UN', 5000, 6.40, 0, 0, "
      "32000, 'N', '000', '1101', 20.5, 32000, 6560, 5, 32000, 1600)");
  exec(
      "update pedido set natop = 'DEVOLUCAO DE COMPRA', valor = 3200, valor_total = 3200 "
      "where id = 1");
  exec("delete from pedido_itens where idpedido = 1 and idproduto = 2");
  exec(
      "update pedido_itens set cfop = '5201', quantidade = 500, valor = 6.40, valor_total = 3200, "
      "base_icms = 3200, aliq_icms = 20.5, valor_icms = 656 where idpedido = 1");
  TPedidoNFe pedido = pedido_;
  pedido.Respostas = app::RespostasDaNota{fiscal::fnDevolucao, {compra}};
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(nfe.Ide.tpNF, fiscal::tnSaida);
  EXPECT_EQ(nfe.Ide.finNFe, fiscal::fnDevolucao);
  ASSERT_EQ(nfe.Det.Count(), 1);
  const fiscal::TDetCollectionItem& linha = item(nfe, 0);
  EXPECT_EQ(linha.Prod.CFOP, "5201");
  EXPECT_EQ(linha.Prod.vProd, valor("3200"));
  EXPECT_EQ(linha.Imposto.ICMS.vBC, valor("3200"));
  EXPECT_EQ(linha.Imposto.ICMS.pICMS, valor("20.5"));
  EXPECT_EQ(linha.Imposto.ICMS.vICMS, valor("656"));
  EXPECT_EQ(linha.pDevol, valor("10"));
  EXPECT_EQ(linha.vIPIDevol, valor("160"));
  const fiscal::TICMSTot& total = nfe.Total.ICMSTot;
  EXPECT_EQ(total.vBC, valor("3200"));
  EXPECT_EQ(total.vICMS, valor("656"));
  EXPECT_EQ(total.vIPIDevol, valor("160"));
  EXPECT_EQ(total.vNF, valor("3360"));
  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  escreveEValida(nfe);

  exec("update pedido_itens set quantidade = 5001 where idpedido = 1");
  TNFe demais;
  EXPECT_FALSE(dm_->GerarNFe(demais, pedido, config_));
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_THAT(
      dialogs_.texts().back().toStdString(),
      HasSubstr("volta em 5001.0000, mais do que a compra referenciada trouxe (5000.0000)"));

  // The purchase cancelled since: nothing of it goes back, rather than the order's own taxes.
  exec("update pedido_itens set quantidade = 500 where idpedido = 1");
  exec("update compras set cancelado = 'S' where id = 5");
  TNFe cancelada;
  EXPECT_FALSE(dm_->GerarNFe(cancelada, pedido, config_));
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("está cancelada: nada dela pode voltar ao fornecedor"));
}

// A recorded reference goes on the return only while a note's item is on its order: the items of
// one sold note changed for another's leave the first off the note, and an order whose items none
// of its recorded notes sold asks the key. A return to a supplier is asked its keys each time.
TEST_F(DevolucaoTest, ARecordedReferenceStaysOnlyWhileItsItemsAreOnTheReturn) {
  // Another sale of the company, of products the return does not bring.
  std::string outra;
  {
    const std::unique_ptr<TNFe> venda = app::NotaGuardada(*database_, chaveVenda_);
    ASSERT_NE(venda, nullptr);
    for (int i = 0; i < venda->Det.Count(); ++i)
      venda->Det.Items(i).Prod.cProd = std::to_string(90 + i);
    outra = fiscal::GerarChaveAcesso(venda->Ide.cUF, venda->Ide.dEmi, venda->Emit.CNPJCPF, 1, 77, 1,
                                     20240277, 55);
    venda->infNFe.ID = "NFe" + outra;
    fiscal::TNFeW writer(*venda);
    writer.GerarXml();
    exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
         {QString::fromStdString("NFe" + outra),
          QByteArray::fromStdString(writer.Gerador.ArquivoFormatoXML)});
  }
  devolucao(3, {{1, "1", "5202"}});  // a return to a supplier, an exit
  const QString pergunta = QStringLiteral("Deseja incluir uma NFe de referência?");
  const struct {
    const char* nome;
    int pedido;
    std::vector<std::string> gravadas;
    bool perguntada;
  } casos[] = {
      {"the sold note and one whose items were changed for its", 2, {chaveVenda_, outra}, false},
      {"only a note none of whose items is on the order", 2, {outra}, true},
      {"a return to a supplier", 3, {chaveVenda_}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::Transaction unidade(*database_);
    for (const std::string& chave : c.gravadas) {
      exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (?, ?)",
           {c.pedido, QString::fromStdString(chave)});
    }
    TPedidoNFe pedido = pedido_;
    pedido.IDPedido = c.pedido;
    dialogs_.queueInput(QStringLiteral("4"));
    if (c.perguntada) {
      dialogs_.queueAnswer(app::MessageAnswer::yes);
      dialogs_.queueInput(QString::fromStdString(chaveVenda_));
      dialogs_.queueAnswer(app::MessageAnswer::no);
    }
    const std::size_t antes = dialogs_.texts().size();
    TNFe nfe;
    const bool gerada = dm_->GerarNFe(nfe, pedido, config_);
    std::vector<QString> mostradas = dialogs_.texts();
    mostradas.erase(mostradas.begin(), mostradas.begin() + static_cast<long>(antes));
    EXPECT_EQ(std::count(mostradas.begin(), mostradas.end(), pergunta), c.perguntada ? 2 : 0);
    if (c.pedido != 2) continue;
    ASSERT_TRUE(gerada) << mostradas.back().toStdString();
    ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
    EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, chaveVenda_);
  }
}

TEST_F(GerarNFeTest, ConsumerNoteTakesTheOrdersPayments) {
  exec(
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
      "descricao, valor, troco) values (1, 1, 1, 'N', 0, 'DINHEIRO', 100, 20)");
  exec(
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
      "descricao, valor, troco, tipo_tef, cnpj_operadora, nsu_doc, nome_rede) values (2, 1, 2, "
      "'S', 2, 'CARTAO', 50, 0, 'CREDITO', '01425787000104', '123456', 'redecard')");
  pedido_.NFCe = true;
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.Ide.tpImp, fiscal::tiNFCe);
  EXPECT_EQ(nfe.Dest.indIEDest, fiscal::inNaoContribuinte);
  EXPECT_EQ(nfe.Transp.modFrete, fiscal::mfSemFrete);
  EXPECT_EQ(nfe.Cobr.Fat.nFat, "");
  ASSERT_EQ(nfe.pag.Count(), 2);
  EXPECT_EQ(nfe.pag.Items(0).tPag, fiscal::fpDinheiro);
  EXPECT_EQ(nfe.pag.Items(0).vPag, valor("80"));
  EXPECT_EQ(nfe.pag.Items(1).tPag, fiscal::fpCartaoCredito);
  EXPECT_EQ(nfe.pag.Items(1).tBand, fiscal::bcMasterCard);
  EXPECT_EQ(nfe.pag.Items(1).cAut, "123456");
  EXPECT_THAT(nfe.InfAdic.infCpl, HasSubstr(";Valor do troco: R$20,00;"));
  EXPECT_THAT(nfe.InfAdic.infCpl, testing::EndsWith(";OPERADOR: MARIA - Caixa: 001"));
  EXPECT_EQ(scalar(QStringLiteral("select modelo from nfe_numero")), QStringLiteral("65"));
  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  if (testsupport::requireProgram("xmllint")) escreveEValida(nfe);
}

// The payment kind is the order's payment method's document kind by the NF-e table, for a sale
// at sight and in instalments alike; a card without the network's answer is a credit card when
// paid later; a PIX is dynamic (17) or static (20) by its method's register. A payment of kind 99
// carries its method's description, which the layout asks of it; no other kind carries one.
TEST_F(GerarNFeTest, ThePaymentKindIsTheMethodsDocumentKind) {
  exec(
      "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
      "valor_conta) values (1, 1, 1, 1, 0, 1, '2024-04-15', 130)");
  const struct {
    const char* name;  // the method's description
    int tipoDocumento;
    int tipoPagto;  // 0 at sight, 1 in instalments
    const char* pixEstatico;
    bool parcelado;
    fiscal::TpcnFormaPagamento tPag;
    const char* xPag;
  } cases[] = {
      {"cash", 0, 0, nullptr, false, fiscal::fpDinheiro, ""},
      {"cheque", 1, 0, nullptr, false, fiscal::fpCheque, ""},
      {"card at sight", 2, 0, nullptr, false, fiscal::fpCartaoDebito, ""},
      {"card in instalments", 2, 1, nullptr, true, fiscal::fpCartaoCredito, ""},
      {"promissory note", 3, 1, nullptr, true, fiscal::fpCreditoLoja, ""},
      {"carne", 4, 1, nullptr, true, fiscal::fpCreditoLoja, ""},
      {"boleto", 5, 1, nullptr, true, fiscal::fpBoletoBancario, ""},
      {"boleto at sight", 5, 0, nullptr, false, fiscal::fpBoletoBancario, ""},
      {"  PERMUTA   DE  MERCADORIA ", 6, 0, nullptr, false, fiscal::fpOutro,
       "PERMUTA DE MERCADORIA"},
      {"X", 6, 1, nullptr, true, fiscal::fpOutro, "OUTROS"},  // too short for the layout
      // What the layout's characters do not hold (control characters, beyond Latin-1) is a
      // space; the XML's own characters are the writer's to escape.
      {"\x01TROCA\x1f\x7f <DE> & \"PE\u00c7AS\" \u2192 \U0001F600\b", 6, 0, nullptr, false,
       fiscal::fpOutro, "TROCA <DE> & \"PE\u00c7AS\""},
      {"\u2192\x02", 6, 0, nullptr, false, fiscal::fpOutro, "OUTROS"},
      {"PIX stored before its QR kind", 7, 0, nullptr, false, fiscal::fpPIX, ""},
      {"PIX by a dynamic QR code", 7, 0, "N", false, fiscal::fpPIX, ""},
      {"PIX by a static QR code", 7, 0, "S", false, fiscal::fpPIXEstatico, ""},
      {"PIX static in instalments", 7, 1, "S", true, fiscal::fpPIXEstatico, ""},
  };
  int id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    database().execute(
        QStringLiteral("insert into forma_pagto (id, descricao, tipo_pagto, tipo_documento, "
                       "gerar_conta, ativo, forma_pagto, quant_pagtos, pix_estatico) values (?, "
                       "?, ?, ?, 'N', 'T', '0', 1, ?)"),
        {id, QString::fromUtf8(c.name), c.tipoPagto, c.tipoDocumento,
         c.pixEstatico ? QVariant(QString::fromUtf8(c.pixEstatico)) : QVariant()});
    database().execute(QStringLiteral("update pedido set id_formapag = ? where id = 1"), {id});
    database().execute(QStringLiteral("update contas set tipo = ? where id = 1"),
                       {c.parcelado ? 0 : 1});
    TNFe nfe;
    ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag.Items(0).tPag, c.tPag);
    EXPECT_EQ(nfe.pag.Items(0).xPag, c.xPag);
    EXPECT_EQ(nfe.pag.Items(0).vPag, valor("130"));
    EXPECT_EQ(nfe.Cobr.Dup.Count(), c.parcelado ? 1 : 0);
    if (c.tPag == fiscal::fpOutro && testsupport::requireProgram("xmllint")) escreveEValida(nfe);
  }
}

// A consumer note takes each payment's kind by the same table, the PIX's QR kind from the
// payment's method, the words of kind 99 from the payment's description.
TEST_F(GerarNFeTest, AConsumerNotesPaymentsTakeTheirDocumentKinds) {
  exec(
      "insert into forma_pagto (id, descricao, tipo_documento, ativo, forma_pagto, pix_estatico) "
      "values (21, 'PIX DO BALCAO', 7, 'T', '0', 'S')");
  const struct {
    int tipoDocumento;
    int forma;  // the payment method
    const char* valor;
    fiscal::TpcnFormaPagamento tPag;
    const char* xPag;
  } pagamentos[] = {
      {3, 1, "10", fiscal::fpCreditoLoja, ""},
      {4, 1, "20", fiscal::fpCreditoLoja, ""},
      {5, 1, "30", fiscal::fpBoletoBancario, ""},
      {6, 1, "30", fiscal::fpOutro, "PAGAMENTO"},
      {7, 1, "25", fiscal::fpPIX, ""},
      {7, 21, "15", fiscal::fpPIXEstatico, ""},
  };
  int id = 0;
  for (const auto& p : pagamentos) {
    database().execute(
        QStringLiteral("insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, "
                       "tipo_documento, descricao, valor, troco) values (?, 1, ?, 'N', ?, "
                       "'PAGAMENTO', ?, 0)"),
        {++id, p.forma, p.tipoDocumento, QString::fromUtf8(p.valor)});
  }
  pedido_.NFCe = true;
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  ASSERT_EQ(nfe.pag.Count(), static_cast<int>(std::size(pagamentos)));
  for (int i = 0; i < nfe.pag.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nfe.pag.Items(i).tPag, pagamentos[i].tPag);
    EXPECT_EQ(nfe.pag.Items(i).xPag, pagamentos[i].xPag);
    EXPECT_EQ(nfe.pag.Items(i).vPag, valor(pagamentos[i].valor));
  }
  if (testsupport::requireProgram("xmllint")) escreveEValida(nfe);
}

// A note to a consumer whose items have no approximate-tax rate is made after a warning that
// names their NCMs and how to load the IBPT table; a note to a contributor says nothing of it.
// Once the table is loaded the warning is gone.
TEST_F(GerarNFeTest, AConsumerNoteWithoutApproximateTaxRatesWarnsNamingTheNcms) {
  exec("update ncm set aliq_nacional = null where codigo in ('84713012', '85444200')");
  exec(
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
      "descricao, valor, troco) values (1, 1, 1, 'N', 0, 'DINHEIRO', 130, 0)");
  const struct {
    const char* name;
    const char* cnpjCpf;
    const char* inscricao;  // nullptr: none (a person with one is a rural producer, a taxpayer)
    bool nfce;
    const char* ncms;  // nullptr: no warning
  } cases[] = {
      {"contributor", "11.444.777/0001-61", "110.042.490.114", false, nullptr},
      {"person", "111.444.777-35", nullptr, false, "NCM 84713012, 85444200 deste pedido"},
      {"consumer note", "11.444.777/0001-61", "110.042.490.114", true,
       "NCM 84713012, 85444200 deste pedido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update pedido set cnpjcpf = ?, inscest = ? where id = 1",
         {QString::fromUtf8(c.cnpjCpf),
          c.inscricao == nullptr ? QVariant() : QVariant(QString::fromUtf8(c.inscricao))});
    pedido_.NFCe = c.nfce;
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
    if (c.ncms == nullptr) {
      EXPECT_TRUE(dialogs_.texts().empty());
      continue;
    }
    ASSERT_EQ(dialogs_.texts().size(), 1U);
    // The command runs the program of the folder in use, wherever the operator types it.
    EXPECT_THAT(dialogs_.texts().front().toStdString(),
                AllOf(HasSubstr(c.ncms), HasSubstr("Lei 12.741/2012"),
                      HasSubstr((appFolder_ / "emissor-pedido").string() + " --pasta " +
                                appFolder_.path().string() + " tabela-ibpt ARQUIVO.csv")));
    EXPECT_THAT(nfe.InfAdic.infCpl, testing::Not(HasSubstr("12.741")));
    EXPECT_EQ(nfe.Total.ICMSTot.vTotTrib, Money());
  }

  // The table of the state, as the IBPT publishes it, with a service line that is no NCM.
  testsupport::writeFile(appFolder_ / "ibpt.csv",
                         "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;"
                         "municipal;vigenciainicio;vigenciafim;chave;versao;fonte\n"
                         "84713012;;0;Computadores portateis;13.45;15.45;18.00;0.00;01/01/2026;"
                         "30/06/2026;ABC123;26.1.A;IBPT\n"
                         "85444200;;0;Outros condutores;15,10;22,30;18,00;0,00;01/01/2026;"
                         "30/06/2026;ABC123;26.1.A;IBPT\n"
                         "0107;;2;Suporte tecnico;13.45;15.45;0.00;5.00;01/01/2026;30/06/2026;"
                         "ABC123;26.1.A;IBPT\n");
  EXPECT_EQ(app::GravaTabelaIBPT(database(), app::LeTabelaIBPT(appFolder_ / "ibpt.csv")), 2);
  EXPECT_EQ(scalar(QStringLiteral("select aliq_importacao from ncm where codigo = '85444200'")),
            QStringLiteral("22.3"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from ncm where codigo = '0107'")),
            QStringLiteral("0"));
  dialogs_ = app::ScriptedDialogService();
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_TRUE(dialogs_.texts().empty());
}

// The approximate taxes (the order's 41,50) are stated on a note to a final consumer, and only
// once the IBPT table gives every item's rate: a note whose item has none states nothing, rather
// than the part of the items that have one ("R$0,00" when the table is not loaded at all).
TEST_F(GerarNFeTest, TheApproximateTaxesAreStatedToAConsumerWhoseItemsAllHaveTheirRates) {
  const char* const kLinha =
      "Valor aproximado dos tributos desta Nota conforme Lei Fed 12.741/2012 - R$41,50 - Fonte "
      "IBPT";
  const struct {
    const char* name;
    const char* cnpjCpf;
    const char* inscricao;
    const char* ncmSemAliquota;  // nullptr: every NCM has its rates
    bool declarados;
  } cases[] = {
      {"taxpayer", "11.444.777/0001-61", "110.042.490.114", nullptr, false},
      {"consumer", "111.444.777-35", nullptr, nullptr, true},
      {"consumer, one NCM without rates", "111.444.777-35", nullptr, "85444200", false},
      {"consumer, table not loaded", "111.444.777-35", nullptr, "%", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update ncm set aliq_nacional = 13.45 where codigo = '84713012'");
    exec("update ncm set aliq_nacional = 15.1 where codigo = '85444200'");
    if (c.ncmSemAliquota != nullptr)
      exec("update ncm set aliq_nacional = null where codigo like ?",
           {QString::fromUtf8(c.ncmSemAliquota)});
    exec("update pedido set cnpjcpf = ?, inscest = ? where id = 1",
         {QString::fromUtf8(c.cnpjCpf),
          c.inscricao ? QVariant(QString::fromUtf8(c.inscricao)) : QVariant()});
    exec("update pedido set numero_doc = null, chave_nfe = null, status_nfe = null where id = 1");
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
    EXPECT_EQ(nfe.Ide.indFinal, c.inscricao ? fiscal::cfNao : fiscal::cfConsumidorFinal);
    if (c.declarados) {
      EXPECT_THAT(nfe.InfAdic.infCpl, HasSubstr(kLinha));
    } else {
      EXPECT_THAT(nfe.InfAdic.infCpl, testing::Not(HasSubstr("12.741")));
      EXPECT_THAT(nfe.InfAdic.infCpl, testing::Not(HasSubstr("IBPT")));
    }
    // The DANFE's box and the items' sum agree with the line: unknown, none; to a taxpayer, none
    // (Lei 12.741/2012 art. 1 asks them of the sale to the consumer).
    EXPECT_EQ(nfe.Total.ICMSTot.vTotTrib, c.declarados ? valor("41.50") : Money());
    EXPECT_EQ(item(nfe, 0).Imposto.vTotTrib + item(nfe, 1).Imposto.vTotTrib,
              nfe.Total.ICMSTot.vTotTrib);
  }
}

// A table that is not the IBPT's is refused naming the line and what is wrong with it.
TEST_F(GerarNFeTest, AnIbptTableThatCannotBeReadIsRefusedNamingTheLine) {
  const struct {
    const char* name;
    const char* conteudo;
    const char* mensagem;
  } cases[] = {
      {"few fields", "84713012;;0;Computadores;13.45\n", "linha 1: 5 campos"},
      {"rate not a number", "codigo;ex;tipo;descricao;a;b;c;d\n84713012;;0;X;13.45;abc;18;0\n",
       "linha 2: a alíquota federal dos importados \"abc\""},
      {"no code", "codigo;ex;tipo;descricao;a;b;c;d\n;;0;X;13.45;15;18;0\n",
       "linha 2: sem o código"},
      {"only the header", "codigo;ex;tipo;descricao;a;b;c;d\n", "não tem nenhuma linha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(appFolder_ / "ibpt.csv", c.conteudo);
    EXPECT_THAT([&] { app::LeTabelaIBPT(appFolder_ / "ibpt.csv"); },
                testing::ThrowsMessage<std::runtime_error>(HasSubstr(c.mensagem)));
  }
  EXPECT_THAT([&] { app::LeTabelaIBPT(appFolder_ / "nenhum.csv"); },
              testing::ThrowsMessage<std::runtime_error>(HasSubstr("não pôde ser aberta")));
}

// An order whose items the note cannot tax as fuels is refused before it takes a number, the
// message naming the item, the product and where to correct it: a fuels' situation on a product
// that is no fuel, a CSOSN in the situation's column of a company outside the Simples Nacional, a
// fuel without its ad rem rate (for 15 also the retained one), in the Simples Nacional too.
TEST_F(GerarNFeTest, AFuelsSituationTheNoteCannotCarryIsRefusedNamingWhereToCorrectIt) {
  const struct {
    const char* name;
    std::vector<const char*> sql;
    std::vector<const char*> trechos;
  } cases[] = {
      {"product that is no fuel",
       {kCombustivelItem, "update pedido_itens set cst = '061' where id = 1",
        "insert into pedido_itens_monofasico (id_item, adrem) values (1, 1.47)"},
       {"O item 1 (GASOLINA COMUM) tem a situação tributária 061",
        "o produto 1 (NOTEBOOK) não "
        "é um combustível",
        "cadastro do produto"}},
      {"CSOSN 102 in the column of the situation",
       {"update pedido_itens set cst = '102' where id = 2"},
       {"O item 2 (CABO) tem \"102\" como situação tributária (CST), mas é um CSOSN",
        "produto 2 no cadastro do produto"}},
      {"fuel without its rate",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '061' where id = 1"},
       {"o produto 1 (GASOLINA COMUM) não tem a alíquota ad rem (R$ por unidade)",
        "Informe-a no cadastro do produto, aba \"Aliquotas para NFe\", quadro \"ICMS monofásico "
        "(combustíveis)\""}},
      {"retaining fuel without its retained rate",
       {kCombustivelItem, kCombustivelProduto, "update pedido_itens set cst = '015' where id = 1",
        "insert into produto_monofasico (id_produto, adrem) values (1, 1.47)"},
       {"não tem a alíquota ad rem e a alíquota ad rem retida"}},
      {"fuel without its rate in the Simples Nacional",
       {kCombustivelItem, kCombustivelProduto, "update empresa set crt = 0 where id = 1",
        "update pedido_itens set cst = '61' where id = 1"},
       {"o produto 1 (GASOLINA COMUM) não tem a alíquota ad rem"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update empresa set crt = 2 where id = 1");
    exec("update pedido_itens set cst = '000' where idpedido = 1");
    exec("update produtos set descricao = 'NOTEBOOK', combustivel = null where id = 1");
    exec("update pedido_itens set descricao = 'NOTEBOOK' where id = 1");
    exec("delete from pedido_itens_monofasico");
    exec("delete from produto_monofasico");
    for (const char* sql : c.sql)
      exec(sql);
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
    ASSERT_EQ(dialogs_.texts().size(), 1U);
    for (const char* trecho : c.trechos)
      EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(trecho));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
  }
}

// An item the note would write with PIS and COFINS other than its row's (a note without the
// code came out as CST 01 with nothing, the order holding the base and amounts), or a service
// (CFOP x933) in a note of goods, is refused before the note takes a number, the message naming
// the item, the product and the way forward.
TEST_F(GerarNFeTest, AnItemWithoutItsContributionsOrAServiceOfTheIssqnIsRefusedBeforeTheNumber) {
  const struct {
    const char* name;
    const char* sql;
    std::vector<const char*> trechos;
  } cases[] = {
      {"no PIS code",
       "update pedido_itens set cst_pis = '' where id = 2",
       {"O item 2 (CABO) do pedido 1 está sem o código de situação do PIS ou da COFINS",
        "o produto 2 (CABO) não o tem", "campos \"CST Pis\" e \"CST Cofins\"",
        "emissor-pedido impostos PEDIDO"}},
      {"no COFINS code",
       "update pedido_itens set cst_cofins = null where id = 1",
       {"O item 1 (NOTEBOOK) do pedido 1 está sem o código de situação"}},
      {"labour in a sale of goods",
       "update pedido_itens set cfop = '5933' where id = 2",
       {"O item 2 (CABO) do pedido 1 é um serviço (CFOP 5933)", "ordem de serviço",
        "emissor-pedido nota-servico PEDIDO NUMERO"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update pedido_itens set cst_pis = '01', cst_cofins = '01', cfop = '5102'");
    exec(c.sql);
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
    ASSERT_EQ(dialogs_.texts().size(), 1U);
    for (const char* trecho : c.trechos)
      EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(trecho));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
  }
}

// A company of another state, customer 3, buying for resale: registration `ie`, SUFRAMA
// `suframa` (empty for none), in city `codigo` `cidade` of state `uf`; the order sold to it.
std::vector<std::string> contribuinteDe(const char* uf, const char* codigo, const char* cidade,
                                        const char* ie, const char* suframa) {
  const std::string u = uf, c = cidade, i = ie, sf = suframa;
  return {
      "update or insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, "
      "cidade_end, uf_end, cep_end, cnpj_cpf, insc_rg, insc_suframa, ativo) values (3, "
      "'DISTRIBUIDORA LTDA', 'AV CENTRAL', '100', 'CENTRO', '" +
          std::string(codigo) + "', '" + c + "', '" + u + "', '69010-001', " +
          "'11.222.333/0001-81', '" + i + "', " + (sf.empty() ? "null" : "'" + sf + "'") +
          ", 'T') matching (id)",
      "update pedido set idcliente = 3, cnpjcpf = '11.222.333/0001-81', inscest = '" + i +
          "', end_entrega = 'AV CENTRAL', num_end_entrega = '100', bairro_end_entrega = "
          "'CENTRO', cid_end_entrega = '" +
          c + "', uf_end_entrega = '" + u + "' where id = 1"};
}

std::vector<std::string> mais(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of products 1 and 2 alike for a state: its `colunas` after the keys, and their `valores`.
std::string linhaPorEstado(const char* colunas, const char* valores) {
  return std::string("insert into produto_aliquota (id, idproduto, ") + colunas +
         ") select p.id, p.id, " + valores + " from produtos p where p.id in (1, 2)";
}

// The items' taxes computed by the item rule from the products' registers (the order's closing
// runs it), then the note built from what the items store: each amount worked out by hand over
// item 1 (2 x 50.00) and item 2 (3 x 10.00), and each note valid by the schema.
TEST_F(GerarNFeTest, TheItemRuleAndTheNoteAgree) {
  if (!testsupport::requireProgram("xmllint")) return;
  const struct {
    const char* name;
    std::vector<std::string> sql;
    std::function<void(const TNFe&)> confere;
  } cases[] = {
      // Item 1: 18.00 own, ST base 140.00, 25.20 - 18.00 = 7.20; item 2: 5.40, 42.00, 7.56 -
      // 5.40 = 2.16.
      {"CST 10 inside the state",
       {"update pedido_itens set cst = '010'", "update produtos set mva = 40",
        "update produtos set cod_cest = '0100100' where id = 1",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '010', '5405', 18, '500'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.CEST, "0100100");
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vICMSST, valor("7.20"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.vICMSST, valor("2.16"));
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vICMS, valor("23.40"));
         EXPECT_EQ(t.vBCST, valor("182"));
         EXPECT_EQ(t.vST, valor("9.36"));
         EXPECT_EQ(t.vNF, valor("139.36"));
       }},
      // Bases 60.00 and 18.00 at 18 %: 10.80 and 3.24. PIS and COFINS over 100.00 and 30.00:
      // 1.65 + 0.50 (0.495 rounded half up) and 7.60 + 2.28.
      {"CST 20 with PIS and COFINS",
       {"update pedido_itens set cst = '020'",
        "update produtos set cst_pis = '01', cst_cofins = '01', aliquota_pis = 1.65, "
        "aliquota_cofins = 7.6",
        linhaPorEstado("uf, cst, cfop, aliquota, reducao_base, csosn",
                       "'SP', '020', '5102', 18, 40, '102'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Imposto.ICMS.pRedBC, valor("40"));
         // PIS and COFINS on the goods less the ICMS stated (Tema 69): 100.00 - 10.80 = 89.20
         // and 30.00 - 3.24 = 26.76; x 1.65 % = 1.4718 + 0.44154 -> 1.47 + 0.44; x 7.6 % =
         // 6.7792 + 2.03376 -> 6.78 + 2.03.
         EXPECT_EQ(item(n, 0).Imposto.PIS.vBC, valor("89.20"));
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vBC, valor("78"));
         EXPECT_EQ(t.vICMS, valor("14.04"));
         EXPECT_EQ(t.vPIS, valor("1.91"));
         EXPECT_EQ(t.vCOFINS, valor("8.81"));
         EXPECT_EQ(t.vNF, valor("130"));
       }},
      // IPI 10.00 and 3.00 inside the consumer's base: 110.00 and 33.00 at 12 %: 13.20 + 3.96;
      // 8 % of them to Rio de Janeiro: 8.80 + 2.64; its fund 2 %: 2.20 + 0.66.
      {"IPI to another state's consumer, with the fund",
       {kConsumidorRJ[0], "update pedido_itens set cst = '000', cfop = ''",
        "update produtos set aliquota_ipi = 10",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn, imposto_pfcp, pfcp_embutido",
                       "'RJ', '000', '6108', 12, '102', 2, 'N'"),
        "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
        "values (gen_id(prod_imp_difal_id, 1), 'SP', 'RJ', 12, 20)"},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Imposto.IPI.vIPI, valor("10"));
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBC, valor("110"));
         const fiscal::TICMSUFDest& uf = item(n, 0).Imposto.ICMSUFDest;
         EXPECT_EQ(uf.pICMSInterPart, valor("100"));
         EXPECT_EQ(uf.vICMSUFDest, valor("8.80"));
         EXPECT_EQ(uf.vICMSUFRemet, Money());
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vIPI, valor("13"));
         EXPECT_EQ(t.vICMS, valor("17.16"));
         EXPECT_EQ(t.vICMSUFDest, valor("11.44"));
         EXPECT_EQ(t.vFCPUFDest, valor("2.86"));
         EXPECT_EQ(t.vNF, valor("143"));
       }},
      // As the CST 10 case, the own ICMS the normal regime would bear deducted; the credit 2.5 %
      // of 100.00 and 30.00.
      {"CSOSN 201 with the buyer's credit",
       {"update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2024-03-01' "
        "where id = 1",
        "update pedido_itens set csosn = '201'", "update produtos set mva = 40",
        "update produtos set cod_cest = '0100100' where id = 1",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '010', '5401', 18, '201'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vCredICMSSN, valor("2.50"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.vCredICMSSN, valor("0.75"));
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vICMS, Money());
         EXPECT_EQ(t.vST, valor("9.36"));
         EXPECT_EQ(t.vNF, valor("139.36"));
       }},
      // The Zona Franca de Manaus (reason 7): the ICMS given up, 7 % of 100.00 and 30.00 = 7.00
      // + 2.10 = 9.10, comes off the price: vNF 130.00 - 9.10 = 120.90, and so does the order's
      // total (checked below for every case).
      {"a desoneration that comes off the price",
       {"update contato set insc_suframa = '200123457' where id = 1",
        "update pedido_itens set cst = '040'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn, mot_des_icms",
                       "'SP', '040', '5102', 7, '102', '7'")},
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.ISUF, "200123457");
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vICMSDeson, valor("7"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.vICMSDeson, valor("2.10"));
         EXPECT_TRUE(item(n, 0).Imposto.ICMS.indDeduzDeson);
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vICMS, Money());
         EXPECT_EQ(t.vICMSDeson, valor("9.10"));
         EXPECT_EQ(t.vNF, valor("120.90"));
       }},
      // The Zona Franca de Manaus with IPI 10 % registered: no IPI (RIPI art. 81 III, the exempt
      // exit 52 under cEnq 336), PIS and COFINS at rate zero (Lei 10.996/2004 art. 2: 06, no
      // amount); the ICMS given up, 7 % of 100.00 and 30.00, 9.10 off the price: vNF 120.90
      // (with the IPI it was 133.90 and PIS/COFINS 2.15 and 9.88).
      {"a sale to the Zona Franca",
       mais(contribuinteDe("AM", "1302603", "MANAUS", "041234561", "200123457"),
            {"update pedido_itens set cst = '040'",
             "update produtos set aliquota_ipi = 10, aliquota_pis = 1.65, aliquota_cofins = 7.6",
             linhaPorEstado("uf, cst, cfop, aliquota, csosn, mot_des_icms",
                            "'AM', '040', '6109', 7, '102', '7'")}),
       [](const TNFe& n) {
         const fiscal::TIPI& ipi = item(n, 0).Imposto.IPI;
         EXPECT_EQ(ipi.CST, fiscal::ipi52);
         EXPECT_EQ(ipi.cEnq, "336");
         EXPECT_EQ(ipi.vIPI, Money());
         EXPECT_EQ(item(n, 1).Imposto.IPI.CST, fiscal::ipi52);
         EXPECT_EQ(item(n, 0).Imposto.PIS.CST, fiscal::pis06);
         EXPECT_EQ(item(n, 0).Imposto.COFINS.CST, fiscal::cof06);
         EXPECT_EQ(item(n, 0).Prod.CFOP, "6109");
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vIPI, Money());
         EXPECT_EQ(t.vPIS, Money());
         EXPECT_EQ(t.vCOFINS, Money());
         EXPECT_EQ(t.vICMSDeson, valor("9.10"));
         EXPECT_EQ(t.vNF, valor("120.90"));
       }},
      // The clinic's lamps (no state registration, a final consumer) registered CST 10 / 5403: no
      // ST (LC 87/1996 arts. 6 and 8), CST 00 and 5102, 18 % of 100.00 and 30.00 = 23.40; vNF
      // 130.00 (with the ST it was 139.36).
      {"the clinic's lamps",
       {"update pedido set inscest = null, consumidor_final = 'S' where id = 1",
        "update pedido_itens set cst = '010'", "update produtos set mva = 40",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '010', '5403', 18, '500'")},
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inNaoContribuinte);
         EXPECT_EQ(item(n, 0).Imposto.ICMS.CST, fiscal::cst00);
         EXPECT_EQ(item(n, 0).Prod.CFOP, "5102");
         EXPECT_EQ(item(n, 1).Prod.CFOP, "5102");
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vICMS, valor("23.40"));
         EXPECT_EQ(t.vST, Money());
         EXPECT_EQ(t.vNF, valor("130"));
       }},
      // The RJ row registered 6108 sold to a taxpayer: 6102; 12 % of 130.00 = 15.60.
      {"a 6108 row sold to a taxpayer",
       mais(contribuinteDe("RJ", "3304557", "RIO DE JANEIRO", "12345674", ""),
            {"update pedido_itens set cst = '000'",
             linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'RJ', '000', '6108', 12, '102'")}),
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inContribuinte);
         EXPECT_EQ(item(n, 0).Prod.CFOP, "6102");
         EXPECT_EQ(item(n, 1).Prod.CFOP, "6102");
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("15.60"));
       }},
      // A row of 6102 sold to a consumer of RJ: 6108; (20 % - 12 %) of 130.00 = 10.40 to RJ.
      {"a 6102 row sold to a consumer",
       {kConsumidorRJ[0], "update pedido_itens set cst = '000'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'RJ', '000', '6102', 12, '102'"),
        "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
        "values (gen_id(prod_imp_difal_id, 1), 'SP', 'RJ', 12, 20)"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inNaoContribuinte);
         EXPECT_EQ(item(n, 0).Prod.CFOP, "6108");
         EXPECT_EQ(item(n, 1).Prod.CFOP, "6108");
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("15.60"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, valor("10.40"));
       }},
      // A Simples Nacional company's CSOSN 900 to an RJ consumer: its 12 % (15.60) and the
      // destination's group with zeros (STF ADI 5464); it gave (20 % - 12 %) of 130.00 = 10.40.
      {"a Simples CSOSN 900 sale to an RJ consumer",
       {"update empresa set crt = 0 where id = 1", kConsumidorRJ[0],
        "update pedido_itens set csosn = '900'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'RJ', '000', '6108', 12, '900'"),
        "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
        "values (gen_id(prod_imp_difal_id, 1), 'SP', 'RJ', 12, 20)"},
       [](const TNFe& n) {
         const fiscal::TICMSUFDest& uf = item(n, 0).Imposto.ICMSUFDest;
         EXPECT_EQ(uf.vBCUFDest, Money());
         EXPECT_EQ(uf.vICMSUFDest, Money());
         EXPECT_EQ(uf.pICMSInter, valor("12"));
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("15.60"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, Money());
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("130"));
       }},
      // The row's benefit code on the order's items and the note's prod/cBenef.
      {"the row's benefit code",
       {"update pedido_itens set cst = '000'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn, cbenef",
                       "'SP', '000', '5102', 18, '102', 'SP800001'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.cBenef, "SP800001");
         EXPECT_EQ(item(n, 1).Prod.cBenef, "SP800001");
       }},
      // Item 1: IPI 10.00, ST base 110.00 x 1.40 = 154.00, 27.72 - 18.00 = 9.72; item 2: IPI 3.00,
      // 46.20, 8.316 -> 8.32 - 5.40 = 2.92. vNF 130.00 + 13.00 + 9.72 + 2.92 = 155.64.
      {"IPI and ST to a taxpayer",
       {"update pedido_itens set cst = '010'", "update produtos set mva = 40, aliquota_ipi = 10",
        "update produtos set cod_cest = '0100100' where id = 1",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '010', '5401', 18, '500'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBCST, valor("154"));
         EXPECT_EQ(item(n, 1).Imposto.ICMS.vICMSST, valor("2.92"));
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vIPI, valor("13"));
         EXPECT_EQ(t.vST, valor("12.64"));
         EXPECT_EQ(t.vNF, valor("155.64"));
       }},
      // A taxpayer buying for its own use (the order says so): a final consumer keeping its
      // registration; the IPI 10.00 and 3.00 in its bases, 110.00 and 33.00 at 18 %: 19.80 + 5.94.
      {"IPI to a taxpayer for its own use",
       {"update pedido set consumidor_final = 'S' where id = 1",
        "update pedido_itens set cst = '000'", "update produtos set aliquota_ipi = 10",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '000', '5102', 18, '102'")},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.indFinal, fiscal::cfConsumidorFinal);
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inContribuinte);
         EXPECT_EQ(n.Dest.IE, "110.042.490.114");
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBC, valor("110"));
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vICMS, valor("19.80"));
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("25.74"));
         EXPECT_EQ(n.Total.ICMSTot.vNF, valor("143"));
       }},
      // A rural producer of Rio de Janeiro (a CPF with the state's registration 12.345.674): a
      // taxpayer, buying for its own use: the IPI in its bases, 110.00 and 33.00 at 12 %, and no
      // share to the destination, which it pays itself.
      {"a rural producer of another state",
       {kConsumidorRJ[0], "update pedido set inscest = '12.345.674', consumidor_final = 'S'",
        "update pedido_itens set cst = '000', cfop = ''", "update produtos set aliquota_ipi = 10",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'RJ', '000', '6101', 12, '102'"),
        "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
        "values (1, 'SP', 'RJ', 12, 20)"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inContribuinte);
         EXPECT_EQ(n.Dest.IE, "12.345.674");
         EXPECT_EQ(n.Ide.indFinal, fiscal::cfConsumidorFinal);
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBC, valor("110"));
         EXPECT_EQ(n.Total.ICMSTot.vICMS, valor("17.16"));
         EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, Money());
         EXPECT_EQ(item(n, 0).Imposto.ICMSUFDest.vBCUFDest, Money());
       }},
      {"a company exempt from registration",
       {"update pedido set inscest = 'ISENTO' where id = 1", "update pedido_itens set cst = '000'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '000', '5102', 18, '102'")},
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.indIEDest, fiscal::inIsento);
         EXPECT_EQ(n.Ide.indFinal, fiscal::cfConsumidorFinal);
       }},
      // The Simples Nacional transfers no IPI: item 1's ST base 100.00 x 1.40 = 140.00, 25.20 -
      // 18.00 = 7.20; item 2's 42.00, 7.56 - 5.40 = 2.16; vNF 130.00 + 9.36; PIS 49, no amount.
      {"CSOSN 201 of a product with IPI",
       {"update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2024-03-01' "
        "where id = 1",
        "update pedido_itens set csosn = '201'",
        "update produtos set mva = 40, aliquota_ipi = 10, aliquota_pis = 1.65, "
        "aliquota_cofins = 7.6",
        "update produtos set cod_cest = '0100100' where id = 1",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '010', '5401', 18, '201'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Imposto.IPI.vIPI, Money());
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBCST, valor("140"));
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vICMSST, valor("7.20"));
         EXPECT_EQ(item(n, 0).Imposto.PIS.CST, fiscal::pis49);
         EXPECT_EQ(item(n, 0).Imposto.PIS.vPIS, Money());
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vIPI, Money());
         EXPECT_EQ(t.vPIS, Money());
         EXPECT_EQ(t.vNF, valor("139.36"));
       }},
      // Deferred whole, the fund 2 % apart is deferred too: 2.00 and 0.60 of the operation,
      // deferred, none owed.
      {"CST 51 with its fund",
       {"update pedido_itens set cst = '051'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn, perc_diferimento, imposto_pfcp, "
                       "pfcp_embutido",
                       "'SP', '051', '5102', 18, '102', 100, 2, 'N'")},
       [](const TNFe& n) {
         const fiscal::TICMS& icms = item(n, 0).Imposto.ICMS;
         EXPECT_EQ(icms.vICMSOp, valor("18"));
         EXPECT_EQ(icms.vICMS, Money());
         EXPECT_EQ(icms.vFCP, valor("2"));
         EXPECT_EQ(icms.pFCPDif, valor("100"));
         EXPECT_EQ(icms.vFCPDif, valor("2"));
         EXPECT_EQ(icms.vFCPEfet, Money());
         EXPECT_EQ(item(n, 1).Imposto.ICMS.vFCPDif, valor("0.60"));
       }},
      // The order's discount 13.00 and freight 6.50 shared by 100/130 and 30/130: 10.00 + 5.00 and
      // 3.00 + 1.50. Bases 95.00 and 28.50 at 18 %: 17.10 + 5.13.
      {"the order's discount and freight in the bases",
       {"update pedido set desconto = 13, valor_frete = 6.5 where id = 1",
        "update pedido_itens set cst = '000'",
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '000', '5102', 18, '102'")},
       [](const TNFe& n) {
         EXPECT_EQ(item(n, 0).Prod.vFrete, valor("5"));
         EXPECT_EQ(item(n, 0).Imposto.ICMS.vBC, valor("95"));
         const fiscal::TICMSTot& t = n.Total.ICMSTot;
         EXPECT_EQ(t.vBC, valor("123.50"));
         EXPECT_EQ(t.vICMS, valor("22.23"));
         EXPECT_EQ(t.vNF, valor("123.50"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("delete from produto_aliquota");
    exec("delete from prod_imp_difal");
    exec("delete from nfe_numero");
    exec("update contato set insc_suframa = null where id = 1");
    exec(
        "update pedido set tipo_pedido = 0, modelo = '55', numero_doc = null, desconto = 0, "
        "valor_frete = 0, idcliente = 1, cnpjcpf = '11.444.777/0001-61', "
        "inscest = '110.042.490.114', cid_end_entrega = 'SAO PAULO', uf_end_entrega = 'SP' "
        "where id = 1");
    // Each case's items take their codes from its rows, for its own buyer.
    exec("update pedido set consumidor_final = null where id = 1");
    exec("update pedido_itens set cfop = '', cfop_informado = null where idpedido = 1");
    exec("update empresa set crt = 2 where id = 1");
    exec(
        "update produtos set mva = 0, aliquota_ipi = 0, cst_pis = '01', cst_cofins = '01', "
        "cod_cest = case id when 2 then '1200100' end");
    for (const std::string& sql : c.sql)
      exec(sql.c_str());
    ASSERT_TRUE(dm_->Dados_Pedido(1));
    ASSERT_TRUE(dm_->Dados_PedidoItens(1));
    try {
      dm_->AtualizaImpostosDosItens();
    } catch (const app::EAbort&) {
      FAIL() << dialogs_.texts().back().toStdString();
    }
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_))
        << dialogs_.texts().back().toStdString();
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
    c.confere(nfe);
    escreveEValida(nfe);
    // The order's total is the note's: its IPI and ST as the note carries them.
    ASSERT_TRUE(dm_->Dados_Pedido(1));
    app::RecalculaTotaisPedido(*dm_, database());
    EXPECT_EQ(dm_->CdsPedidos.fieldByName(QStringLiteral("VALOR_TOTAL")).asMoney(),
              nfe.Total.ICMSTot.vNF);
  }
}

// The total the order shows before its note is the note's: freight typed after the items' taxes
// were computed is shared over them and enters their IPI and ST bases at once, as the closing
// would put it there, instead of only at the closing.
TEST_F(GerarNFeTest, TheOrdersTotalBeforeItsNoteIsTheNotes) {
  if (!testsupport::requireProgram("xmllint")) return;
  for (const std::string& sql :
       {std::string("update pedido set tipo_pedido = 0, modelo = '55', tipodoc = 0, "
                    "id_formapag = 1 where id = 1"),
        std::string("update pedido_itens set cst = '010'"),
        std::string("update produtos set mva = 40, aliquota_ipi = 10, cst_pis = '01', "
                    "cst_cofins = '01', cod_cest = case id when 1 then '0100100' else "
                    "'1200100' end"),
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '010', '5405', 18, '500'")}) {
    exec(sql.c_str());
  }
  app::TDmClientes clientes(database(), dialogs_, paf_.mascara, clock_);
  const app::DefaultPafMoneySettings dinheiro;
  app::TDmProdutos produtos(database(), dialogs_, dinheiro, clock_);
  LiberacaoRoteirizada liberacao;
  app::LancamentoPedido lancamento(
      app::ContextoPedido{*dm_, clientes, produtos, dialogs_, liberacao});
  ASSERT_TRUE(lancamento.Carrega(1));
  // Each tax rounded to the cent, halves up, as a note's are. The items' taxes without freight:
  // IPI 10.00 + 3.00; ST (100.00 + 10.00) x 1.4 = 154.00 at 18 % = 27.72 - 18.00 = 9.72 and
  // (30.00 + 3.00) x 1.4 = 46.20, 8.316 -> 8.32 - 5.40 = 2.92; 130.00 + 13.00 + 12.64.
  ASSERT_EQ(lancamento.AtualizaPisCofinsDosItens(), app::Desfecho::concluido)
      << dialogs_.texts().back().toStdString();
  EXPECT_EQ(dm_->CdsPedidos.fieldByName(QStringLiteral("VALOR_TOTAL")).asMoney(), valor("155.64"));
  // Freight 40.00 shared by 100/130 and 30/130: 30.77 and the rest, 9.23.
  // IPI 10 % of 130.77 and 39.23: 13.077 -> 13.08 + 3.923 -> 3.92 = 17.00.
  // ICMS 18 % of 130.77 and 39.23: 23.5386 -> 23.54 and 7.0614 -> 7.06. ST bases (130.77 +
  // 13.08) x 1.4 = 201.39 and (39.23 + 3.92) x 1.4 = 60.41, at 18 %: 36.2502 -> 36.25 - 23.54 =
  // 12.71 and 10.8738 -> 10.87 - 7.06 = 3.81.
  // Total 130.00 + 40.00 + 17.00 + 16.52 = 203.52 (before, the freight was added alone: 195.64).
  ASSERT_EQ(
      lancamento.InformaValores({std::nullopt, std::nullopt, std::nullopt, 40.0, std::nullopt}),
      app::Desfecho::concluido)
      << dialogs_.texts().back().toStdString();
  const Money mostrado = dm_->CdsPedidos.fieldByName(QStringLiteral("VALOR_TOTAL")).asMoney();
  EXPECT_EQ(mostrado, valor("203.52"));
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(nfe.Total.ICMSTot.vIPI, valor("17"));
  EXPECT_EQ(nfe.Total.ICMSTot.vST, valor("16.52"));
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, mostrado);
  escreveEValida(nfe);
}

// A taxpayer's order said to be for its own use takes the IPI into its items' ICMS bases, saved
// with the choice; when an item cannot take its taxes again, neither the choice nor any item is
// saved. Item 1: 100.00 + IPI 10.00 at 18 % = 19.80; as bought to resell, 100.00 at 18 % = 18.00.
TEST_F(GerarNFeTest, TheBuyersUseIsSavedWithItsItemsTaxesOrNotAtAll) {
  for (const std::string& sql :
       {std::string(
            "update pedido set tipo_pedido = 0, modelo = '55', tipodoc = 0, id_formapag = 1, "
            "consumidor_final = 'N' "
            "where id = 1"),
        std::string("update pedido_itens set cst = '000'"),
        std::string("update produtos set aliquota_ipi = 10, cst_pis = '01', cst_cofins = '01'"),
        linhaPorEstado("uf, cst, cfop, aliquota, csosn", "'SP', '000', '5102', 18, '102'")}) {
    exec(sql.c_str());
  }
  app::TDmClientes clientes(database(), dialogs_, paf_.mascara, clock_);
  const app::DefaultPafMoneySettings dinheiro;
  app::TDmProdutos produtos(database(), dialogs_, dinheiro, clock_);
  LiberacaoRoteirizada liberacao;
  app::LancamentoPedido lancamento(
      app::ContextoPedido{*dm_, clientes, produtos, dialogs_, liberacao});
  ASSERT_TRUE(lancamento.Carrega(1));
  ASSERT_EQ(lancamento.AtualizaPisCofinsDosItens(), app::Desfecho::concluido)
      << dialogs_.texts().back().toStdString();
  const auto guardado = [&] {
    return scalar(
        QStringLiteral("select coalesce(p.consumidor_final, '-') || ' ' || "
                       "i.base_icms || ' ' || i.valor_icms from pedido p join "
                       "pedido_itens i on i.idpedido = p.id where p.id = 1 and "
                       "i.id = 1"));
  };
  const QString revenda = guardado();
  EXPECT_TRUE(revenda.startsWith(QStringLiteral("N 100"))) << revenda.toStdString();

  ASSERT_EQ(lancamento.InformaConsumidorFinal(QStringLiteral("S")), app::Desfecho::concluido)
      << dialogs_.texts().back().toStdString();
  const QString usoProprio = guardado();
  EXPECT_TRUE(usoProprio.startsWith(QStringLiteral("S 110"))) << usoProprio.toStdString();
  EXPECT_TRUE(usoProprio.contains(QStringLiteral(" 19.8"))) << usoProprio.toStdString();

  // The product's row for the customer's state is gone: the items cannot take their taxes.
  exec("delete from produto_aliquota");
  EXPECT_EQ(lancamento.InformaConsumidorFinal(QStringLiteral("N")), app::Desfecho::recusado);
  EXPECT_EQ(guardado(), usoProprio);
  EXPECT_EQ(dm_->CdsPedidos.fieldByName(QStringLiteral("CONSUMIDOR_FINAL")).asString(),
            QStringLiteral("S"));
}

// An order whose items' taxes miss its charges or the company's credit rate of the month, or a
// company setting that asks another share of the difference of rates than the law's, takes no
// number, and the message says what to do in the program.
TEST_F(GerarNFeTest, ATaxTheNoteCannotCarryRightIsRefusedBeforeTheNumber) {
  const struct {
    const char* name;
    std::vector<const char*> sql;
    std::vector<const char*> trechos;
  } cases[] = {
      {"freight typed after the items' taxes",
       {"update pedido set valor_frete = 7 where id = 1"},
       {"Os impostos do item 1 (NOTEBOOK) do pedido 1 foram calculados sem o desconto",
        "emissor-pedido impostos 1"}},
      {"a credit of the Simples Nacional without the month's rate",
       {"update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2024-02-01' "
        "where id = 1",
        "update pedido_itens set csosn = '101' where id = 2"},
       {"O item 2 (CABO) do pedido 1 é do CSOSN 101",
        "não tem a alíquota de crédito do Simples Nacional do mês 03/2024",
        "\"Alíquota de crédito do ICMS (Simples Nacional)\""}},
      {"a credit computed at another rate",
       {"update empresa set crt = 0, aliq_credito_sn = 2.5, mes_credito_sn = '2024-03-01' "
        "where id = 1",
        "update pedido_itens set csosn = '201', aliq_cred_sn = '3.0000' where id = 2"},
       {"O crédito do ICMS do item 2 (CABO) do pedido 1 foi calculado com outra alíquota"}},
      {"a share of the difference other than the law's",
       {kConsumidorRJ[0].c_str(), kConsumidorRJ[1].c_str(),
        "update config set perc_patiilha_difal = 80 where id_empresa = 1"},
       {"\"Partilha do DIFAL (%)\"", "80% do diferencial", "dá 100% ao destino numa nota de 2024"}},
      // An order stored before the items kept the destination's rate: its consumer's share
      // cannot be worked out.
      {"a consumer's item stored without the destination's rate",
       {kConsumidorRJ[0].c_str(), kConsumidorRJ[1].c_str(),
        "update pedido_itens set aliq_interno = null"},
       {"O item 1 do pedido 1, produto 1 (NOTEBOOK), não tem a alíquota interna do estado de "
        "destino (RJ)",
        "campo \"Alíquota interna do destino\" da linha de RJ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update pedido set valor_frete = null where id = 1");
    exec("update empresa set crt = 2, aliq_credito_sn = null, mes_credito_sn = null where id = 1");
    exec("update config set perc_patiilha_difal = null where id_empresa = 1");
    exec("update pedido_itens set csosn = '102', aliq_cred_sn = null");
    for (const char* sql : c.sql)
      exec(sql);
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
    ASSERT_EQ(dialogs_.texts().size(), 1U);
    for (const char* trecho : c.trechos)
      EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(trecho));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
  }
}

// An entry is looked at once the operator has said what it is: only a customer's return takes its
// lines' charges from the sold note; any other entry whose items' taxes miss the order's freight
// is refused as a sale is.
TEST_F(GerarNFeTest, AnEntryThatIsNoCustomersReturnKeepsItsItemsSharesOfTheOrdersCharges) {
  exec("update pedido set natop = 'REMESSA', valor_frete = 7 where id = 1");
  exec("update pedido_itens set cfop = '1202'");
  dialogs_ = app::ScriptedDialogService();
  dialogs_.queueInput(QStringLiteral("1"));
  TNFe nfe;
  EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("Os impostos do item 1 (NOTEBOOK) do pedido 1 foram calculados sem o "
                        "desconto"));
}

// An item under substitution whose product has no CEST, or an item whose product keeps a CEST
// that is none, takes no number for the NF-e or the NFC-e of its order: the message names the
// product and its register's field. Item 1 is product 1 (NOTEBOOK, no CEST), item 2 product 2
// (CABO, CEST 1200100).
TEST_F(GerarNFeTest, AnItemOfSubstitutionWithoutItsCestIsRefusedBeforeTheNumber) {
  const char* const kSemCest =
      "O item 1 (NOTEBOOK) do pedido 1 tem ICMS por substituição tributária (%1), e o produto 1 "
      "(NOTEBOOK) não tem CEST";
  const char* const kSimples = "update empresa set crt = 0 where id = 1";
  const struct {
    const char* name;
    bool nfce;
    std::vector<const char*> sql;
    const char* situacao;  // refused for it; nullptr: the note may be made
  } cases[] = {
      {"CST 10",
       false,
       {"update pedido_itens set cst = '010', base_icms_st = 140, valor_icms_st = 7.2 "
        "where id = 1"},
       "CST 10"},
      {"CST 30",
       false,
       {"update pedido_itens set cst = '030', base_icms_st = 140, valor_icms_st = 25.2 "
        "where id = 1"},
       "CST 30"},
      {"CST 60, charged before",
       false,
       {"update pedido_itens set cst = '060' where id = 1"},
       "CST 60"},
      {"CST 60 in an NFC-e", true, {"update pedido_itens set cst = '060' where id = 1"}, "CST 60"},
      {"CST 70",
       false,
       {"update pedido_itens set cst = '070', base_icms_st = 84, valor_icms_st = 4.32 "
        "where id = 1"},
       "CST 70"},
      {"CST 90 with the substitution",
       false,
       {"update pedido_itens set cst = '090', base_icms_st = 140, valor_icms_st = 7.2 "
        "where id = 1"},
       "CST 90"},
      {"CST 90 without it", false, {"update pedido_itens set cst = '090' where id = 1"}, nullptr},
      {"CST 00", false, {}, nullptr},
      {"a CSOSN in the normal regime is not written",
       false,
       {"update pedido_itens set csosn = '500' where id = 1"},
       nullptr},
      {"CSOSN 201",
       false,
       {kSimples, "update pedido_itens set csosn = '201' where id = 1"},
       "CSOSN 201"},
      {"CSOSN 202",
       false,
       {kSimples, "update pedido_itens set csosn = '202' where id = 1"},
       "CSOSN 202"},
      {"CSOSN 203 in an NFC-e",
       true,
       {kSimples, "update pedido_itens set csosn = '203' where id = 1"},
       "CSOSN 203"},
      {"CSOSN 500",
       false,
       {kSimples, "update pedido_itens set csosn = '500' where id = 1"},
       "CSOSN 500"},
      {"CSOSN 900 with the substitution",
       false,
       {kSimples,
        "update pedido_itens set csosn = '900', base_icms_st = 140, valor_icms_st = 7.2 "
        "where id = 1"},
       "CSOSN 900"},
      {"CSOSN 900 without it",
       false,
       {kSimples, "update pedido_itens set csosn = '900' where id = 1"},
       nullptr},
      {"CSOSN 102", false, {kSimples}, nullptr},
      {"a Simples Nacional fuel retained before goes out as CST 61",
       false,
       {kSimples, kCombustivelProduto,
        "update pedido_itens set cst = '061', csosn = '500' where id = 1"},
       nullptr},
      {"the substitution on the product with its CEST",
       false,
       {"update pedido_itens set cst = '010', base_icms_st = 42, valor_icms_st = 2.16 "
        "where id = 2"},
       nullptr},
      {"the substitution on a cancelled item",
       false,
       {"update pedido_itens set cst = '010', base_icms_st = 140, valor_icms_st = 7.2, "
        "cancelado = 'S' where id = 1"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update empresa set crt = 2 where id = 1");
    exec(
        "update pedido_itens set cst = '000', csosn = '102', base_icms_st = 0, "
        "valor_icms_st = 0, cancelado = 'N'");
    exec("update produtos set combustivel = 'N', cod_cest = case id when 2 then '1200100' end");
    for (const char* sql : c.sql)
      exec(sql);
    const std::optional<QString> recusa = app::recusaDoCestDaNota(database(), 1, 1);
    if (c.situacao == nullptr) {
      EXPECT_EQ(recusa, std::nullopt);
      continue;
    }
    ASSERT_TRUE(recusa.has_value());
    EXPECT_THAT(
        recusa->toStdString(),
        AllOf(
            HasSubstr(QString::fromUtf8(kSemCest).arg(QString::fromUtf8(c.situacao)).toStdString()),
            HasSubstr("Informe o CEST do produto (7 dígitos) no cadastro do produto, "
                      "campo \"CEST\", e gere a nota de novo")));
    dialogs_ = app::ScriptedDialogService();
    pedido_.NFCe = c.nfce;
    TNFe nfe;
    EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
    EXPECT_THAT(dialogs_.texts(), testing::ElementsAre(*recusa));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
  }
}

// A CEST stored by an earlier version that is not seven digits would make the note invalid by
// the schema, whatever the item's situation: it is refused before the number too.
TEST_F(GerarNFeTest, AStoredCestThatIsNoneIsRefusedBeforeTheNumber) {
  exec("update produtos set cod_cest = '12001' where id = 2");
  TNFe nfe;
  EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
  EXPECT_THAT(dialogs_.texts(),
              testing::ElementsAre(QStringLiteral(
                  "O item 2 (CABO) do pedido 1: o produto 2 (CABO) tem o CEST \"12001\", que não "
                  "é um código de 7 dígitos. Corrija-o no cadastro do produto, campo \"CEST\", e "
                  "gere a nota de novo.")));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
}

// The fuel of situation 61 of a company in the Simples Nacional is written in the group ICMS61,
// its other items in their CSOSN's.
TEST_F(GerarNFeTest, TheSimplesNacionalWritesItsFuelRetainedBeforeInItsSituationsGroup) {
  exec(kCombustivelItem);
  exec(kCombustivelProduto);
  exec("update empresa set crt = 0 where id = 1");
  exec("update pedido_itens set cst = '061' where id = 1");
  exec("insert into produto_monofasico (id_produto, adrem) values (1, 1.47)");
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  fiscal::TNFeW writer(nfe);
  writer.GerarXml();
  const std::string& xml = writer.Gerador.ArquivoFormatoXML;
  EXPECT_THAT(xml, HasSubstr("<ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>2.0000</qBCMonoRet>"
                             "<adRemICMSRet>1.4700</adRemICMSRet><vICMSMonoRet>2.94</vICMSMonoRet>"
                             "</ICMS61>"));
  EXPECT_THAT(xml, HasSubstr("<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>"));
}

// A consumer note to a registered foreigner identifies it by its own document, as the NF-e does,
// and stays an operation inside the state (idDest 1), as a consumer note must: without the
// address abroad, whose state EX and country the authority refuses on such an operation.
TEST_F(GerarNFeTest, AConsumerNoteToAForeignerCarriesItsDocumentAndCountry) {
  exec(
      "update contato set uf_end = 'EX', codcidade = '9999999', cidade_end = 'BUENOS AIRES', "
      "cep_end = null, cnpj_cpf = 'AR20123456789', insc_rg = null, cod_pais = '0639' where id = 2");
  exec("update pedido set idcliente = 2, cnpjcpf = 'AR20123456789', inscest = null where id = 1");
  exec(
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
      "descricao, valor, troco) values (1, 1, 1, 'N', 0, 'DINHEIRO', 130, 0)");
  pedido_.NFCe = true;
  TNFe nfe;
  ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.Ide.idDest, fiscal::doInterna);
  const fiscal::TDest& dest = nfe.Dest;
  EXPECT_EQ(dest.idEstrangeiro, "AR20123456789");
  EXPECT_EQ(dest.CNPJCPF, "");
  EXPECT_EQ(dest.indIEDest, fiscal::inNaoContribuinte);
  EXPECT_EQ(dest.EnderDest.xLgr, "");
  EXPECT_EQ(dest.EnderDest.UF, "");
  EXPECT_EQ(dest.EnderDest.cPais, 0);
  EXPECT_EQ(nfe.Entrega.xLgr, "");
  fiscal::TNFeW escrita(nfe);
  escrita.GerarXml();
  EXPECT_THAT(escrita.Gerador.ArquivoFormatoXML,
              HasSubstr("<idEstrangeiro>AR20123456789</idEstrangeiro>"));
  EXPECT_THAT(escrita.Gerador.ArquivoFormatoXML, testing::Not(HasSubstr("<enderDest>")));
  std::string erros;
  EXPECT_TRUE(fiscal::ValidarRegrasdeNegocios(nfe, contexto(), erros)) << erros;
  if (testsupport::requireProgram("xmllint")) escreveEValida(nfe);
}

// A Simples Nacional company written from its company file by an earlier version (a stored 1):
// after the upgrade it issues <CRT>1</CRT> with its items' CSOSN when its earlier notes, made by
// an earlier system, say <CRT>1</CRT>. When no note says its regime, or its notes are the ones
// this program made on the stored 1 (they say <CRT>2</CRT> whatever the regime), a note is
// refused, taking no number, until the operator confirms the regime.
TEST_F(GerarNFeTest, AnUpgradedSimplesNacionalCompanyIssuesAsSuchOrIsRefusedUntilConfirmed) {
  const struct {
    const char* name;
    std::vector<const char*> notas;  // the <CRT> of an earlier system's notes
    bool notaDestePrograma;          // a note this program made on the stored 1
    bool recusada;
  } cases[] = {
      {"an earlier system's notes say the Simples Nacional", {"1", "1"}, false, false},
      {"no note says it", {}, false, true},
      {"its note was made by this program on the stored 1", {}, true, true},
  };
  exec("update empresa set cnpj_cpf = '11.222.333/0001-81' where id = 1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dm_.reset();
    exec("delete from nfe_numero");
    exec("update pedido set numero_doc = null, chave_nfe = null, status_nfe = null where id = 1");
    exec("delete from nfe_xml");
    exec("delete from pedido where id <> 1");
    exec("update empresa set crt = 1, crt_a_confirmar = null where id = 1");
    if (c.notaDestePrograma) {
      // Issued and authorised as the earlier version issued it, before the upgrade.
      create();
      TNFe anterior;
      ASSERT_TRUE(dm_->GerarNFe(anterior, pedido_, config_));
      fiscal::TNFeW writer(anterior);
      writer.GerarXml();
      const QString id = QString::fromStdString(anterior.infNFe.ID);
      database().execute(
          QStringLiteral("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)"),
          {id, QString::fromStdString(writer.Gerador.ArquivoFormatoXML)});
      database().execute(
          QStringLiteral("update pedido set chave_nfe = ?, status_nfe = '100' where id = 1"),
          {id.mid(3)});
      EXPECT_THAT(writer.Gerador.ArquivoFormatoXML, HasSubstr("<CRT>2</CRT>"));
      dm_.reset();
    }
    voltaAntesDoRegimeConfirmado(database());
    int pedido = 100;
    for (const char* nota : c.notas)
      gravaNotaAntiga(database(), ++pedido, 1, nota);
    app::applySchema(database(), app::defaultSchemaDir());
    exec("delete from nfe_numero");
    exec("update pedido set numero_doc = null, chave_nfe = null, status_nfe = null where id = 1");
    create();
    dialogs_ = app::ScriptedDialogService();
    TNFe nfe;
    if (c.recusada) {
      EXPECT_FALSE(dm_->GerarNFe(nfe, pedido_, config_));
      ASSERT_EQ(dialogs_.texts().size(), 1U);
      EXPECT_THAT(
          dialogs_.texts().back().toStdString(),
          AllOf(testing::StartsWith("A nota não foi gerada: o regime tributário da "
                                    "empresa 1"),
                HasSubstr("as notas da empresa não dizem com certeza qual é o regime"),
                HasSubstr((appFolder_ / "emissor-criabanco").string() + " --pasta " +
                          appFolder_.path().string() + " --confirma-regime CRT --id-empresa 1")));
      EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_numero")), QStringLiteral("0"));
      app::confirmaRegime(database(), 1, 1);
    }
    ASSERT_TRUE(dm_->GerarNFe(nfe, pedido_, config_)) << dialogs_.texts().back().toStdString();
    EXPECT_EQ(nfe.Emit.CRT, fiscal::crtSimplesNacional);
    EXPECT_EQ(item(nfe, 0).Imposto.ICMS.CSOSN, fiscal::csosn102);
    EXPECT_EQ(item(nfe, 1).Imposto.ICMS.CSOSN, fiscal::csosn102);
  }
}

}  // namespace
}  // namespace apptest
