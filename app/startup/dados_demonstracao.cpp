#include "app/startup/dados_demonstracao.h"

#include <QVariant>

#include "fiscal/base/codes/state_codes.h"

namespace app {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The source of the demonstration's approximate tax rates (NCM.FONTE, 34 characters).
const QString kFonteDeExemplo = QStringLiteral("exemplo da demonstração (não IBPT)");

bool livre(Database& database, const char* tabela, int id) {
  return !database
              .execute(QStringLiteral("select 1 from %1 where ID = ?").arg(QLatin1String(tabela)),
                       {id})
              .next();
}

}  // namespace

void InsereDadosDemonstracao(Database& database) {
  Transaction transaction(database);
  if (livre(database, "CONTATO", 1)) {
    database.execute(
        s("insert into CONTATO (ID, NOME, ENDERECO, NUM_END, BAIRRO_END, CODCIDADE, CIDADE_END, "
          "UF_END, CEP_END, END_ENTREGA, NUM_END_ENTREGA, BAIRRO_END_ENTREGA, CID_END_ENTREGA, "
          "UF_END_ENT, CEP_END_ENTREGA, CNPJ_CPF, TELEFONE, EMAIL, TIPO_CONTATO, ATIVO, "
          "DATA_CAD) values (1, ?, ?, ?, ?, ?, ?, 'SP', ?, ?, ?, ?, ?, 'SP', ?, ?, ?, ?, 'C', "
          "'T', current_timestamp)"),
        {s("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO"), s("AV PAULISTA"), s("1000"), s("BELA VISTA"),
         s("3550308"), s("SÃO PAULO"), s("01310-100"), s("AV PAULISTA"), s("1000"), s("BELA VISTA"),
         s("SÃO PAULO"), s("01310-100"), s("99.999.999/0001-91"), s("1133334444"),
         s("cliente@exemplo.com.br")});
    database.execute(s("select gen_id(CONTATO_ID, 1) from rdb$database")).next();
  }
  const struct {
    int id;
    const char* descricao;
    const char* unidade;
    const char* ncm;
    const char* ean;
    double preco;
    double nacional, estadual;  // approximate taxes of the NCM, in %
  } produtos[] = {
      {1, "CANETA ESFEROGRÁFICA AZUL", "UN", "96081000", "7891234567895", 2.50, 13.45, 18},
      {2, "CADERNO UNIVERSITÁRIO 96 FOLHAS", "UN", "48202000", "7891000315507", 18.90, 13.45, 18},
      {3, "PAPEL SULFITE A4 500 FOLHAS", "PCT", "48025610", "7896015500019", 32.00, 13.45, 18},
  };
  for (const auto& p : produtos) {
    if (!livre(database, "PRODUTOS", p.id)) continue;
    // The NCM table of the schema has the code without the approximate tax rates, which the
    // demonstration's notes show: they are given where the row has none, with a source that says
    // they are examples, not the IBPT's (a shop loads its state's table over them).
    if (!database.execute(s("select 1 from NCM where CODIGO = ? and EXCECAO = 0"), {s(p.ncm)})
             .next()) {
      database.execute(s("insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_IMPORTACAO, "
                         "ALIQ_ESTADUAL, ALIQ_MUNICIPAL, FONTE) values (?, 0, ?, ?, ?, 0, ?)"),
                       {s(p.ncm), p.nacional, p.nacional, p.estadual, kFonteDeExemplo});
    } else {
      database.execute(s("update NCM set ALIQ_NACIONAL = ?, ALIQ_IMPORTACAO = ?, "
                         "ALIQ_ESTADUAL = ?, ALIQ_MUNICIPAL = 0, FONTE = ? where CODIGO = ? "
                         "and EXCECAO = 0 and ALIQ_NACIONAL is null"),
                       {p.nacional, p.nacional, p.estadual, kFonteDeExemplo, s(p.ncm)});
    }
    database.execute(
        s("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, EAN13, ATIVO, CODIGO_NCM, EXCECAO_NCM, "
          "EDITA_DESC_PED, BENS_CONSUMO, PROD_COMPONENTE, CONTROLAR_ESTOQUE, COMBUSTIVEL, "
          "TIPOPROD, ESTOQUE, PRECO_COMPRA, PRECO_VENDA, MARGEM_LUCRO, CST_INTERNO, CFOP_INTERNO, "
          "CSOSN_INTERNO, CST_PIS, CST_COFINS, ALIQUOTA_PIS, ALIQUOTA_COFINS, ALIQUOTA_ICMS) "
          "values (?, ?, ?, ?, 'T', ?, 0, 'N', 'N', 'N', 'N', 'N', 0, 0, ?, ?, 0, '000', '5102', "
          "'102', '01', '01', 1.65, 7.6, 18)"),
        {p.id, s(p.descricao), s(p.unidade), s(p.ean), s(p.ncm), p.preco, p.preco});
    for (const std::string_view uf : fiscal::TabelaSiglasUF) {
      database.execute(
          s("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, CFOP, ALIQUOTA, REDUCAO_BASE, "
            "CSOSN, IMPOSTO_PFCP, PFCP_EMBUTIDO) values (gen_id(PRODUTO_ALIQUOTA_ID, 1), ?, ?, "
            "'000', ?, ?, 0, '102', 0, 'N')"),
          {p.id, QString::fromLatin1(uf.data(), 2), uf == "SP" ? s("5102") : s("6102"),
           uf == "SP" ? 18.0 : 12.0});
    }
    database.execute(s("select gen_id(PRODUTOS_ID, 1) from rdb$database")).next();
  }
  transaction.commit();
}

}  // namespace app
