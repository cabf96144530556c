// Bloco X: the Reducao Z and stock files of the main data module, read by xmllint, their
// signatures checked by xmlsec1 against the test authority, and the state's schema (a small one
// of the test's) refusing an invalid document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/blocox/fiscal_blocox.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "pos/tests/reducao_z_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace {

namespace fs = std::filesystem;
using postest::dia;
using postest::q;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The company, the program's technical data, the terminal 001 with its printer BE0512 and the
// company's certificate in the test store.
class BlocoX : public postest::ReducaoZTest {
 protected:
  // The base fixture's SetUp has to run first: the rows below go into the database it prepares,
  // and the update needs company 1 to be there already. An update that matches no row changes
  // nothing and raises no error, so a missing company would show only later, as a wrong name in
  // the file.
  void SetUp() override {
    ReducaoZTest::SetUp();
    exec(
        "update empresa set razao_social = 'MERCADO MODELO LTDA', cnpj_cpf = '11.222.333/0001-81', "
        "inscricao_rg = '110.042.490.114' where id = 1");
    // The report number LAUDO-123 is what the file is expected to give as NumeroCredenciamento,
    // and this CNPJ, without its punctuation, as CnpjDesenvolvedor.
    exec(
        "insert into dados_tecnicos (id, versao, nr_laudo_tecnico, denominacao, empresa, cnpj) "
        "values (1, '2.01', 'LAUDO-123', 'PDV MODELO', 'SOFTWARE HOUSE LTDA', "
        "'22.333.444/0001-55')");
    // The serial BE0512 ties the data together: the terminal, the Reducao Z rows and the orders
    // that count all carry it. Changing it in one place alone breaks the match between them.
    exec(
        "insert into dados_pdv (caixa, ativo, serial_ecf, tipo_ecf, marca_ecf, modelo_ecf, "
        "versao_ecf) values ('001', 'T', 'BE0512', 'ECF-IF', 'MARCA X', 'MODELO Y', '01.00.05')");
    // A certificate that could not be made stops the set-up here. Google Test does not run the
    // test body after a fatal failure in SetUp, so the reason is reported once instead of as a
    // series of signature failures.
    const dfetest::TestCertificates& certificados = dfetest::certificates();
    ASSERT_EQ(certificados.error, "");
    fiscal().FiscalBlocoX1.Configuracoes.PastaCertificados = certificados.store.string();
    dm().sSerial = q(dfetest::kValidSerial);
    dm().sSenha = q(dfetest::kPassword);
  }

  // A Reducao Z of caixa 001 with its totalizer rows in order.
  void reducao(int id, int dia, int crz, const std::vector<const char*>& totalizadores) {
    // The final COO is derived from the counter, so CRZ 5 gives COO 50, and both dates are the
    // same day of March 2024. The parameter `dia` hides the imported function of that name, which
    // is why the calls are written postest::dia.
    exec(
        "insert into registro60m (id, idempresa, data_emissao, data_movimento, seriaecf, caixa, "
        "contador_reinicio, contador_reducao, coo_final, venda_bruta, grande_total) "
        "values (?, 1, ?, ?, 'BE0512', '001', 2, ?, ?, 420.75, 98765.43)",
        {id, app::toQDate(postest::dia(2024, 3, dia)), app::toQDate(postest::dia(2024, 3, dia)),
         crz, crz * 10});
    // The position in the list gives each row its id and its value. For Reducao Z 1 the second
    // code gets id 102 and the value 21.00. Ids stay unique as long as one Reducao Z has fewer
    // than 100 totalizers.
    int n = 0;
    for (const char* codigo : totalizadores) {
      ++n;
      exec(
          "insert into registro60a (id, id_reg60m, aliquota_trib, totalizador) "
          "values (?, ?, ?, ?)",
          {id * 100 + n, id, q(codigo), n * 10.5});
    }
  }

  // The text of `expressao` in `arquivo`, by xmllint.
  std::string xpath(const fs::path& arquivo, const std::string& expressao) {
    // The command is passed as a list of arguments, so the quotes and brackets of an XPath
    // expression need no escaping.
    const auto saida = testsupport::runCommand({"xmllint", "--xpath", expressao, arquivo.string()});
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be used in
    // a function that returns a string. On failure the caller still gets whatever the tool
    // printed.
    EXPECT_EQ(saida.exitCode, 0) << expressao << ": " << saida.errors;
    std::string texto = saida.output;
    if (!texto.empty() && texto.back() == '\n') texto.pop_back();  // the tool ends with one
    return texto;
  }

  // The identifications in document order, with their trailing blanks, which xpath() leaves alone
  // as it takes off one newline at most. The padding to seven characters can therefore be checked
  // exactly.
  std::vector<std::string> identificacoes(const fs::path& arquivo) {
    std::vector<std::string> lista;
    // If xmllint fails and prints nothing, std::stoi throws and the test ends there as failed.
    const int quantos = std::stoi(xpath(arquivo, "count(//TotalizadorParcial)"));
    // XPath positions start at 1, and [i] counts among siblings, so this relies on the totalizers
    // sharing one parent.
    for (int i = 1; i <= quantos; ++i) {
      lista.push_back(
          xpath(arquivo, "string(//TotalizadorParcial[" + std::to_string(i) + "]/Identificacao)"));
    }
    return lista;
  }

  // xmlsec1's verdict on the file's signature, against the test authority.
  int verificaAssinatura(const fs::path& arquivo) {
    // Zero means that the signature verified and that its certificate leads to the test authority;
    // any other code is a refusal. The code is returned unchecked because one caller expects a
    // failure.
    const auto saida =
        testsupport::runCommand({"xmlsec1", "--verify", "--trusted-pem",
                                 dfetest::certificates().caPem.string(), arquivo.string()});
    return saida.exitCode;
  }
};

TEST_F(BlocoX, TheReducaoZFileNamesItsTotalizersAndProducts) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  // The codes cover each form of identification. The two-digit number is the position in the whole
  // list, not within a kind: F is third, so it becomes F03 although it is the first of its letter.
  // CANC, DESC, AT and OPNF get no number.
  reducao(1, 14, 5, {"1800", "0700", "F", "I", "N", "CANC", "DESC", "AT", "OPNF"});
  // Products sold under the rates and under substitution that day by this printer, and what
  // the file leaves out: a cancelled item, a cancelled order, another caixa, another printer,
  // another company and an order without COO.
  produto(7, "CERVEJA", 0);
  produto(8, "REFRIGERANTE", 0);
  produto(9, "ARROZ", 0);
  // This sends product 8 to the F totalizer, the third one; its item below has a rate of 0 and
  // could not be placed by rate.
  exec("update produtos set tributacao = 1 where id = 8");
  // The delivery date is fixed on the day of the Reducao Z. The parameters are id, company, COO,
  // caixa, printer serial and the cancelled flag, which are the fields the excluded orders vary.
  const char* pedido =
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, coo, caixa, "
      "numserieecf, data_entrega, confirmada, cancelado) "
      "values (?, 1, 1, 1, ?, ?, ?, ?, '2024-03-14 09:10:00', 'S', ?)";
  const char* item =
      "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor_total, "
      "aliq_icms, cancelado) values (?, ?, ?, ?, ?, ?, ?, ?)";
  exec(pedido, {1, 1, 10, q("001"), q("BE0512"), q("N")});
  // This item and the next make one product line: 1 + 2 = 3 units and 3.33 + 6.67 = 10.00, so the
  // unit value is 10.00 / 3, written 3.33.
  exec(item, {1, 1, 7, q("CERVEJA"), 1, 3.33, 18, q("N")});
  exec(item, {2, 1, 7, q("CERVEJA"), 2, 6.67, 18, q("N")});
  // The cancelled item sits in a valid order. If it were counted, the quantity would read 12.000
  // instead of 3.000.
  exec(item, {3, 1, 7, q("CERVEJA"), 9, 30, 18, q("S")});
  exec(item, {4, 1, 8, q("REFRIGERANTE"), 2.5, 5.01, 0, q("N")});
  // A quantity of 0 would make the unit value a division by zero; the product must still be
  // listed, with 0.00.
  exec(item, {5, 1, 9, q("ARROZ"), 0, 0, 7, q("N")});
  // Each order departs from the valid one in a single condition, so a filter that stops working is
  // exposed by its own row.
  const struct {
    int id, empresa, coo;
    const char *caixa, *serie, *cancelado;
  } fora[] = {{2, 1, 11, "001", "BE0512", "S"},
              {3, 1, 12, "002", "BE0512", "N"},
              {4, 1, 13, "001", "OUTRA", "N"},
              {5, 2, 14, "001", "BE0512", "N"},
              {6, 1, 0, "001", "BE0512", "N"}};
  for (const auto& f : fora) {
    exec(pedido, {f.id, f.empresa, f.coo, q(f.caixa), q(f.serie), q(f.cancelado)});
    // The items themselves are valid and of product 7, so only the order can keep them out. One
    // that slipped through would raise the quantity from 3.000 to 103.000. Their ids run from 12
    // to 16, clear of the items above.
    exec(item, {10 + f.id, f.id, 7, q("CERVEJA"), 100, 100, 18, q("N")});
  }
  // The terminal is not an argument of GerarXMLReducao; it is taken from this field, so it must be
  // set before the call.
  paf().gCaixa = q("001");

  const fs::path arquivo = pasta_ / "reducao.xml";
  // With one Reducao Z in the period the file keeps exactly the name asked for, with no counter
  // added.
  const std::vector<QString> gravados =
      dm().GerarXMLReducao(dia(2024, 3, 14), dia(2024, 3, 14), q(arquivo.string().c_str()));
  EXPECT_THAT(gravados, ElementsAre(q(arquivo.string().c_str())));
  // ElementsAre checks number, order and text together. Each identification is filled with blanks
  // to seven characters, as in "F03" followed by four.
  EXPECT_THAT(identificacoes(arquivo),
              ElementsAre("01T1800", "02T0700", "F03    ", "I04    ", "N05    ", "Can-T  ",
                          "DT     ", "AT     ", "OPNF   "));
  const struct {
    const char* expressao;
    const char* valor;
  } campos[] = {
      {"string(//Estabelecimento/Ie)", "110042490114"},
      {"string(//Estabelecimento/Cnpj)", "11222333000181"},
      {"string(//Estabelecimento/NomeEmpresarial)", "MERCADO MODELO LTDA"},
      {"string(//PafECF/NumeroCredenciamento)", "LAUDO-123"},
      {"string(//PafECF/CnpjDesenvolvedor)", "22333444000155"},
      {"string(//ECF/NumeroFabricacao)", "BE0512"},
      {"string(//ECF/Modelo)", "MODELO Y"},
      {"string(//DadosReducaoZ/DataReferencia)", "2024-03-14"},
      {"string(//DadosReducaoZ/CRZ)", "5"},
      {"string(//DadosReducaoZ/COO)", "50"},
      {"string(//DadosReducaoZ/CRO)", "2"},
      {"string(//DadosReducaoZ/VendaBrutaDiaria)", "420.75"},
      {"string(//DadosReducaoZ/GT)", "98765.43"},
      {"string(//TotalizadorParcial[2]/Valor)", "21.00"},
      // 01T1800: the day's items of product 7 summed, the unit value their total over three.
      {"count(//TotalizadorParcial[1]/Produtos/Produto)", "1"},
      {"string(//TotalizadorParcial[1]//Produto/Codigo/Tipo)", "Proprio"},
      {"string(//TotalizadorParcial[1]//Produto/Codigo/CodigoProprio)", "7"},
      {"string(//TotalizadorParcial[1]//Produto/Descricao)", "CERVEJA"},
      {"string(//TotalizadorParcial[1]//Produto/Quantidade)", "3.000"},
      {"string(//TotalizadorParcial[1]//Produto/Unidade)", "UN"},
      {"string(//TotalizadorParcial[1]//Produto/ValorUnitario)", "3.33"},
      // 02T0700: a quantity of 0 has a unit value of 0.
      {"string(//TotalizadorParcial[2]//Produto/ValorUnitario)", "0.00"},
      // F03: 5.01 over 2.5 is 2.004.
      {"string(//TotalizadorParcial[3]//Produto/Quantidade)", "2.500"},
      {"string(//TotalizadorParcial[3]//Produto/ValorUnitario)", "2.00"},
      {"count(//TotalizadorParcial[position() > 3]//Produto)", "0"},
  };
  // The trace adds the expression to a failure message, since the loop reports the same source
  // line for every row.
  for (const auto& c : campos) {
    SCOPED_TRACE(c.expressao);
    EXPECT_EQ(xpath(arquivo, c.expressao), c.valor);
  }

  EXPECT_EQ(verificaAssinatura(arquivo), 0);
  // One byte of a value changed after the signature: it no longer verifies.
  std::string texto = testsupport::readFile(arquivo);
  // The search includes the opening tag, so the offset is fixed: the tag takes 18 characters, 420.
  // the next four, and index 22 is the 7. The value becomes 420.65 and the XML stays well formed.
  const std::size_t valor = texto.find("<VendaBrutaDiaria>420.75<");
  // This must be fatal, as the next line would otherwise index the string from npos.
  ASSERT_NE(valor, std::string::npos);
  texto[valor + 22] = '6';
  const fs::path alterado = pasta_ / "alterado.xml";
  testsupport::writeFile(alterado, texto);
  // The copy differs from the verified file in one digit only, so the refusal comes from the
  // signed content.
  EXPECT_NE(verificaAssinatura(alterado), 0);
}

TEST_F(BlocoX, EachReducaoZOfThePeriodHasAFileOfItsOwn) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  // The second day came from an EFD file: its codes keep their identification.
  reducao(1, 14, 5, {"1800", "F"});
  // Complete codes are kept and only padded: F1 becomes "F1" with five blanks and is not
  // renumbered to F03 for its third place.
  reducao(2, 15, 6, {"01T1800", "02S0500", "F1", "Can-T", "DT", "OPNF"});
  paf().gCaixa = q("001");
  const fs::path pasta = pasta_ / "blocox";
  fs::create_directories(pasta);
  // Two Reducoes Z in the period give two files, in order, with the CRZ as six digits before the
  // extension: counter 5 gives reducao_000005.xml.
  EXPECT_THAT(dm().GerarXMLReducao(dia(2024, 3, 1), dia(2024, 3, 31),
                                   q((pasta / "reducao.xml").string().c_str())),
              ElementsAre(q((pasta / "reducao_000005.xml").string().c_str()),
                          q((pasta / "reducao_000006.xml").string().c_str())));
  // The plain name serves only as the pattern here; no file is written under it.
  EXPECT_FALSE(fs::exists(pasta / "reducao.xml"));
  EXPECT_THAT(identificacoes(pasta / "reducao_000005.xml"), ElementsAre("01T1800", "F02    "));
  EXPECT_THAT(identificacoes(pasta / "reducao_000006.xml"),
              ElementsAre("01T1800", "02S0500", "F1     ", "Can-T  ", "DT     ", "OPNF   "));
  EXPECT_EQ(xpath(pasta / "reducao_000006.xml", "string(//DadosReducaoZ/DataReferencia)"),
            "2024-03-15");
  EXPECT_EQ(verificaAssinatura(pasta / "reducao_000006.xml"), 0);

  // Another caixa has no Reducao Z: no file.
  paf().gCaixa = q("002");
  EXPECT_THAT(dm().GerarXMLReducao(dia(2024, 3, 1), dia(2024, 3, 31),
                                   q((pasta_ / "nada.xml").string().c_str())),
              ElementsAre());
  EXPECT_FALSE(fs::exists(pasta_ / "nada.xml"));

  // A totalizer code the file cannot name is refused.
  reducao(3, 20, 7, {"1800", "XPTO"});
  // Back to the caixa that owns the rows; under 002 the call would find nothing and the bad code
  // would never be read.
  paf().gCaixa = q("001");
  // The message must quote the code, so that the user can find the row. The valid 1800 ahead of it
  // does not lead to a partial file.
  EXPECT_THAT(
      [&] {
        dm().GerarXMLReducao(dia(2024, 3, 20), dia(2024, 3, 20),
                             q((pasta_ / "xpto.xml").string().c_str()));
      },
      ThrowsMessage<fiscal::blocox::EFiscalBlocoX>(HasSubstr("XPTO")));
  EXPECT_FALSE(fs::exists(pasta_ / "xpto.xml"));
}

TEST_F(BlocoX, TheStockFileReportsEachProductsStock) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  // Product 7 has three different quantities: 10 of its own, 11 in the company's stock row and 2.6
  // as that row's day stock. Whichever one is reported can be told from the result, and 2.600 is
  // expected.
  produto(7, "CERVEJA", 10);
  produto(8, "SEM ESTOQUE DA EMPRESA", 4.25);
  produto(9, "IPPT MINUSCULO", 1);
  produto(10, "TERCEIROS", 1);
  exec("update produtos set ippt = 't', tributacao = 0 where id = 9");
  exec("update produtos set ippt = 'T', tributacao = 1 where id = 10");
  // Code 4 is reported as S. The price and the rate have fewer than two decimals on purpose, so
  // the file must fill them up to 12.50 and 5.00.
  exec("update produtos set tributacao = 4, preco_venda = 12.5, aliquota_icms = 5 where id = 8");
  exec(
      "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
      "values (1, 1, 7, 11, 2.6)");
  exec(
      "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
      "values (2, 2, 8, 99, 99)");  // another company's row
  const fs::path arquivo = pasta_ / "estoque.xml";
  dm().GerarXMLEstoque(dia(2024, 3, 1), dia(2024, 3, 31), q(arquivo.string().c_str()));
  // The product is found by its code and not by position, so the checks do not depend on the order
  // of the file. A missing product gives an empty string, which fails the comparison and not the
  // command.
  const auto produtoCampo = [&](int id, const char* campo) {
    return xpath(arquivo, "string(//Produto[Codigo/CodigoProprio='" + std::to_string(id) + "']/" +
                              campo + ")");
  };
  // The reference date is neither end of the period asked for.
  EXPECT_EQ(xpath(arquivo, "string(//DadosEstoque/DataReferencia)"), "2024-03-15");
  // All four products are reported, including those without a stock row of the company.
  EXPECT_EQ(xpath(arquivo, "count(//Produto)"), "4");
  const struct {
    int id;
    const char* campo;
    const char* valor;
  } campos[] = {
      {7, "Quantidade", "2.600"},  // the day stock, three decimals
      {8, "Quantidade", "4.250"},  // no stock row of the company: its own stock
      {9, "Ippt", "P"},            // a lower-case t is own production
      {10, "Ippt", "T"},
      {7, "SituacaoTributaria", "T"},
      {8, "SituacaoTributaria", "S"},
      {9, "SituacaoTributaria", "I"},
      {10, "SituacaoTributaria", "F"},
      {8, "ValorUnitario", "12.50"},
      {8, "Aliquota", "5.00"},
      {7, "Unidade", "UN"},
      {7, "IndicadorArredondamento", "false"},
  };
  for (const auto& c : campos) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.campo);
    EXPECT_EQ(produtoCampo(c.id, c.campo), c.valor);
  }
  EXPECT_EQ(verificaAssinatura(arquivo), 0);
}

TEST_F(BlocoX, TheStatesSchemaRefusesAnInvalidDocumentAndLeavesNoFile) {
  // A small schema in the state's place: the counter must be positive.
  fs::create_directories(pasta_ / "Schemas" / "BlocoX");
  // A type that accepts any children without checking them, so the parts of the document that this
  // test is not about cannot cause the refusal.
  const char* qualquer =
      "<xs:complexType><xs:sequence><xs:any processContents=\"skip\" minOccurs=\"0\" "
      "maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType>";
  // The sequences are strict down to CRZ, whose type xs:positiveInteger refuses 0. The last
  // wildcard requires one element of the signature's namespace, so only a signed document passes.
  testsupport::writeFile(
      pasta_ / "Schemas" / "BlocoX" / "ReducaoZ.xsd",
      std::string("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                  "<xs:element name=\"ReducaoZ\"><xs:complexType><xs:sequence>"
                  "<xs:element name=\"Mensagem\"><xs:complexType><xs:sequence>"
                  "<xs:element name=\"Estabelecimento\">") +
          qualquer + "</xs:element><xs:element name=\"PafECF\">" + qualquer +
          "</xs:element><xs:element name=\"ECF\"><xs:complexType><xs:sequence>"
          "<xs:element name=\"NumeroFabricacao\" type=\"xs:string\"/>"
          "<xs:element name=\"Tipo\" type=\"xs:string\"/>"
          "<xs:element name=\"Marca\" type=\"xs:string\"/>"
          "<xs:element name=\"Modelo\" type=\"xs:string\"/>"
          "<xs:element name=\"Versao\" type=\"xs:string\"/>"
          "<xs:element name=\"DadosReducaoZ\"><xs:complexType><xs:sequence>"
          "<xs:element name=\"DataReferencia\" type=\"xs:date\"/>"
          "<xs:element name=\"CRZ\" type=\"xs:positiveInteger\"/>"
          "<xs:any processContents=\"skip\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
          "</xs:sequence></xs:complexType></xs:element>"
          "</xs:sequence></xs:complexType></xs:element>"
          "</xs:sequence></xs:complexType></xs:element>"
          "<xs:any namespace=\"http://www.w3.org/2000/09/xmldsig#\" processContents=\"skip\"/>"
          "</xs:sequence><xs:attribute name=\"Versao\" type=\"xs:string\" use=\"required\"/>"
          "</xs:complexType></xs:element></xs:schema>");
  paf().gCaixa = q("001");

  // The valid document comes first to show that the schema accepts what the program writes;
  // without it, a schema that refuses everything would also pass this test.
  reducao(1, 14, 5, {"1800"});
  const fs::path valido = pasta_ / "valido.xml";
  dm().GerarXMLReducao(dia(2024, 3, 14), dia(2024, 3, 14), q(valido.string().c_str()));
  EXPECT_TRUE(fs::exists(valido));

  // The day differs from the first one, so the call below picks up this row alone.
  reducao(2, 16, 0, {"1800"});  // a counter of 0
  const fs::path invalido = pasta_ / "invalido.xml";
  // The error must name the element, which shows that the counter caused the refusal and not
  // another part of the document.
  EXPECT_THAT(
      [&] {
        dm().GerarXMLReducao(dia(2024, 3, 16), dia(2024, 3, 16), q(invalido.string().c_str()));
      },
      ThrowsMessage<fiscal::blocox::EFiscalBlocoX>(HasSubstr("CRZ")));
  EXPECT_FALSE(fs::exists(invalido));
  // Nothing of it beside: the names of the folder's files, not their paths, which the temporary
  // folder's name is part of.
  for (const auto& entrada : fs::directory_iterator(pasta_.path()))
    EXPECT_EQ(entrada.path().filename().string().find("invalido"), std::string::npos)
        << entrada.path();
}

}  // namespace
