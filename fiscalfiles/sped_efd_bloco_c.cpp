// Block C of the EFD ICMS/IPI feeder: its start and the notes of purchases and sales (C100,
// C170, C171, C190). The consumer documents and fiscal printers follow in
// sped_efd_bloco_c_consumidor.cpp.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/icms_monofasico.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/nfe_autorizada.h"
#include "app/routines/regime_da_empresa.h"
#include "fiscal/base/numbers/rateio.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/importacao_sql.h"
#include "fiscalfiles/indicador_frete.h"
#include "fiscalfiles/partilha_sql.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/situacao_tributaria.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_efd_campos.h"
#include "fiscalfiles/sped_efd_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::Money;
using fiscal::sped::Registro;
using namespace campos;

// The values of a query of one document: its id as :pDocumento.
app::Params parametrosDoDocumento(int id) {
  app::Params parametros;
  parametros.setValue(QStringLiteral("pDocumento"), id);
  return parametros;
}

// Which kind of note a section reads: the purchase's or the order's tables and columns.
enum class Operacao { entrada, saida };

// The ICMS scaling of a note with other expenses: base / divisor when asked for and the note has
// other expenses, otherwise 1 (and 1 whenever the divisor is not above 0).
double indiceDespesas(bool calcular, Money outros, Money base, Money divisor) {
  if (!calcular || outros <= Money() || divisor <= Money()) return 1.0;
  return base.toDouble() / divisor.toDouble();
}

// IND_PGTO of a note's "ind_pgto" column: 0 at sight, 1 in instalments, 2 others. A sale is in
// instalments when the order has bills and "others" when it is a return; a purchase takes its
// payment form's kind, and in instalments when it records none, as it always was.
fiscal::sped::TIndicadorPagamento IndicadorPagamento(int codigo) {
  return codigo == 1   ? fiscal::sped::tpPrazo
         : codigo == 2 ? fiscal::sped::tpOutros
                       : fiscal::sped::tpVista;
}

// The number of a note as stored ("000123" → 123); a text that is no number stops the block.
std::int64_t numeroDocumento(const QString& texto, const QString& documento) {
  bool ok = false;
  const qlonglong numero = texto.trimmed().toLongLong(&ok);
  if (!ok) {
    throw EDadoSPED(
        QStringLiteral("Número de documento inválido em %1: \"%2\".").arg(documento, texto));
  }
  return numero;
}

// The key fields of a note's header (C100): model and series from a filled key ("01" and no
// series without one), the situation, the number and the key.
void preencheChaveC100(Registro& c100, const QString& chave, fiscal::sped::TSituacaoDocto situacao,
                       const QString& numeroDoc) {
  c100.setTexto("COD_MOD", chave.isEmpty() ? "01" : utf8(modeloDaChave(chave)));
  c100.setCodigo("COD_SIT", situacao);
  c100.setTexto("SER", chave.isEmpty() ? std::string() : utf8(serieDaChave(chave)));
  c100.setTexto("NUM_DOC", utf8(numeroDoc));
  c100.setTexto("CHV_NFE", utf8(chave));
}

// C100 VL_DOC: the note's total (its vNF) less the ST and IPI kept out of the header.
template <class Nota>
Money valorDocumento(Nota& nota, bool possuiST, bool possuiIPI) {
  const Money ipi = possuiIPI ? dinheiro(nota, "valor_ipi") : Money();
  const Money st = possuiST ? dinheiro(nota, "valor_icms_st") : Money();
  return dinheiro(nota, "valor_total") - dinheiro(nota, "valor_ipi") -
         dinheiro(nota, "valor_icms_st") + ipi + st;
}

// The header of a regular note (C100) from its row, for purchases and sales alike: the
// document's date from `campoDocumento` (the supplier's emission of a purchase, the emission of
// an own note), the entry or exit from `campoEntradaSaida`. With
// VerificaSTIPI the ST (IPI) reaches the header only when `possuiST` (`possuiIPI`); the document
// value is the note's total (its vNF) less what was kept out, so that it still adds up from the
// header's own amounts.
template <class Nota>
void preencheC100(Registro& c100, Nota& nota, const QString& numeroDoc, const char* campoDocumento,
                  const char* campoEntradaSaida, bool possuiST, bool possuiIPI,
                  fiscal::sped::TIndicadorPagamento pagamento) {
  preencheChaveC100(c100, texto(nota, "chave_nfe").trimmed(), fiscal::sped::sdRegular, numeroDoc);
  const auto data = [&nota](const char* campo) {
    return nota.fieldByName(QString::fromUtf8(campo)).asDateTime().datePart();
  };
  c100.setData("DT_DOC", data(campoDocumento));
  c100.setData("DT_E_S", data(campoEntradaSaida));
  const Money ipi = possuiIPI ? dinheiro(nota, "valor_ipi") : Money();
  const Money st = possuiST ? dinheiro(nota, "valor_icms_st") : Money();
  c100.setValor("VL_DOC", valorDocumento(nota, possuiST, possuiIPI));
  c100.setValor("VL_BC_ICMS_ST", possuiST ? dinheiro(nota, "base_icms_st") : Money());
  c100.setValor("VL_ICMS_ST", st);
  c100.setCodigo("IND_PGTO", pagamento);
  c100.setValor("VL_DESC", dinheiro(nota, "desconto"));
  c100.setValor("VL_ABAT_NT", Money());
  c100.setValor("VL_MERC", dinheiro(nota, "valor"));
  const auto& tipoFrete = nota.fieldByName(QStringLiteral("tipo_frete"));
  c100.setCodigo(
      "IND_FRT",
      IndicadorFrete(
          tipoFrete.isNull() ? std::nullopt : std::optional<std::int64_t>(tipoFrete.asLargeInt()),
          dinheiro(nota, "valor_frete")));
  c100.setValor("VL_FRT", dinheiro(nota, "valor_frete"));
  c100.setValor("VL_SEG", dinheiro(nota, "valor_seguro"));
  c100.setValor("VL_OUT_DA", dinheiro(nota, "valor_outros"));
  c100.setValor("VL_BC_ICMS", dinheiro(nota, "base_icms"));
  c100.setValor("VL_ICMS", dinheiro(nota, "valor_icms"));
  c100.setValor("VL_IPI", ipi);
  c100.setValor("VL_PIS", dinheiro(nota, "valor_pis"));
  c100.setValor("VL_COFINS", dinheiro(nota, "valor_cofins"));
  c100.setValor("VL_PIS_ST", Money());
  c100.setValor("VL_COFINS_ST", Money());
}

// The product of an item as the check of its situation reads it: its code and whether it is a
// fuel (the product's column combustivel).
struct ProdutoDoItem {
  std::int64_t id = 0;
  bool combustivel = false;
};

// The ICMS situation an item or analytic record writes, in three digits: a CSOSN for the exits of
// a company in the Simples Nacional (`csosn`, read from the column csosn), an origin and a
// situation of table B of the Convênio s/n de 1970 everywhere else. EDadoSPED naming `documento`
// and the column for any other code, for a CSOSN where a situation belongs (102 and 202 too, which
// SoPodeSerCsosn reads as such and not as origin 1 or 2 with the fuels' 02), and for one of the
// fuels' situations taxed once at the source (02, 15, 53, 61) on an item of `produto` that is no
// fuel.
std::string situacaoDoRegistro(const QString& codigo, const QString& documento, bool csosn,
                               const std::optional<ProdutoDoItem>& produto = std::nullopt) {
  if (csosn) return CsosnDaColuna(codigo, documento, QStringLiteral("csosn"));
  std::string situacao = CstIcmsDaColuna(codigo, documento);
  if (!EhSituacaoComOrigem(situacao) || SoPodeSerCsosn(situacao)) {
    throw EDadoSPED(
        QStringLiteral("A coluna cst de %1 traz \"%2\", que não é uma situação tributária do "
                       "ICMS (origem e tabela B do Convênio s/n de 1970)%3. Corrija o cadastro e "
                       "gere o arquivo de novo.")
            .arg(documento, codigo.trimmed(),
                 EhCsosn(situacao) ? QStringLiteral(": é um CSOSN, próprio de quem está no "
                                                    "Simples Nacional")
                                   : QString()));
  }
  if (produto && !produto->combustivel &&
      app::situacaoMonofasica(QString::fromStdString(situacao))) {
    throw EDadoSPED(
        QStringLiteral("A coluna cst de %1 traz \"%2\", uma situação do ICMS monofásico dos "
                       "combustíveis (02, 15, 53 e 61), mas o produto %3 não é um combustível. "
                       "Se é, marque \"Combustível\" no cadastro do produto, aba \"Dados do "
                       "produto\"; se não é, corrija a situação tributária do item no lançamento "
                       "do documento. Depois gere o arquivo de novo.")
            .arg(documento, codigo.trimmed(), QString::number(produto->id)));
  }
  return situacao;
}

// One C170 per group row of a note's items, numbered from 1: the situation in its three digits
// (situacaoDoRegistro, a CSOSN with `csosn`) and the CFOP in its four (EDadoSPED naming
// `documento` otherwise). Empty IPI, PIS and COFINS situations take the operation's defaults.
void preencheC170(Registro& c170, app::ClientDataSet& item, int numeroItem, double indice,
                  Operacao operacao, const QString& documento, bool csosn) {
  const bool entrada = operacao == Operacao::entrada;
  c170.setTexto("NUM_ITEM", fiscal::ZeroFilledInt(3, numeroItem));
  c170.setTexto("COD_ITEM", std::to_string(inteiro(item, "idproduto")));
  c170.setTexto("DESCR_COMPL", "");
  c170.setNumero("QTD", numero(item, "qtd_produto"));
  c170.setTexto("UNID", aparado(item, "unidade"));
  c170.setValor("VL_ITEM", dinheiro(item, "total_produto"));
  c170.setValor("VL_DESC", dinheiro(item, "val_desc"));
  c170.setCodigo("IND_MOV", fiscal::sped::mfNao);
  c170.setTexto("CST_ICMS", situacaoDoRegistro(texto(item, "cst"), documento, csosn,
                                               ProdutoDoItem{inteiro(item, "idproduto"),
                                                             texto(item, "combustivel").trimmed() ==
                                                                 QLatin1String("S")}));
  c170.setTexto("CFOP", CfopDaColuna(texto(item, "cfop"), documento));
  c170.setTexto("COD_NAT", "");
  c170.setValor("VL_BC_ICMS", dinheiro(item, "val_base_icms").times(indice));
  c170.setNumero("ALIQ_ICMS", numero(item, "aliq_icms"));
  c170.setValor("VL_ICMS", dinheiro(item, "val_icms").times(indice));
  c170.setValor("VL_BC_ICMS_ST", dinheiro(item, "val_base_icms_sub"));
  c170.setNumero("ALIQ_ST", numero(item, "aliq_icms_st"));
  c170.setValor("VL_ICMS_ST", dinheiro(item, "val_icms_sub"));
  c170.setCodigo("IND_APUR", fiscal::sped::iaMensal);
  const auto ouPadrao = [&item](const char* campo, const char* padrao) {
    const std::string valor = aparado(item, campo);
    return valor.empty() ? std::string(padrao) : valor;
  };
  c170.setTexto("CST_IPI", ouPadrao("cst_ipi", entrada ? "49" : "99"));
  c170.setTexto("COD_ENQ", "");
  c170.setValor("VL_BC_IPI", dinheiro(item, "val_base_ipi"));
  c170.setNumero("ALIQ_IPI", numero(item, "aliq_ipi"));
  c170.setValor("VL_IPI", dinheiro(item, "val_ipi"));
  c170.setTexto("CST_PIS", ouPadrao("cst_pis", entrada ? "99" : "49"));
  c170.setValor("VL_BC_PIS", dinheiro(item, "val_base_pis"));
  c170.setNumero("ALIQ_PIS_PERC", numero(item, "aliq_pis"));
  c170.setValor("QUANT_BC_PIS", Money());
  c170.setValor("ALIQ_PIS_R", Money());
  c170.setValor("VL_PIS", dinheiro(item, "val_pis"));
  c170.setTexto("CST_COFINS", ouPadrao("cst_cofins", entrada ? "99" : "49"));
  c170.setValor("VL_BC_COFINS", dinheiro(item, "val_base_cofins"));
  c170.setNumero("ALIQ_COFINS_PERC", numero(item, "aliq_cofins"));
  c170.setValor("QUANT_BC_COFINS", Money());
  c170.setValor("ALIQ_COFINS_R", Money());
  c170.setValor("VL_COFINS", dinheiro(item, "val_cofins"));
  c170.setTexto("COD_CTA", "");
}

// The note's freight, insurance and other expenses, each added once, to the first analytic
// record's operation value.
class DespesasDaNota {
 public:
  template <class Nota>
  DespesasDaNota(Nota& nota, Money outros)
      : valores_{dinheiro(nota, "valor_frete"), dinheiro(nota, "valor_seguro"), outros} {}
  Money soma(Money operacao) {
    for (Money& valor : valores_) {
      if (valor > Money()) {
        operacao += valor;
        valor = Money();
      }
    }
    return operacao;
  }

 private:
  Money valores_[3];
};

// The ICMS situation of a purchase's item as the declarant writes it: a CSOSN its supplier's note
// carried becomes the situation of table B of the Convênio s/n de 1970 an acquirer declares
// (kSituacoesDoCsosn), after the origin of the product's own situation code ("0" when the product
// has none); any other code as stored. A code that can only be a CSOSN always is one; 300, 400
// and 500 are when the supplier is in the Simples Nacional (CRT 1 or 4 in its register) or the
// same note carries a code that can only be a CSOSN. Reads the aliases compra_cst (the purchase),
// fornecedor_cst (its supplier) and produto_cst (the item's product) that situacaoDaCompraJuncoes
// joins.
QString situacaoDaCompraSql() {
  QStringList todos;
  QStringList soCsosn;
  QString situacoes;
  for (const SituacaoDoCsosn& linha : kSituacoesDoCsosn) {
    const QString csosn = QString::fromLatin1(linha.csosn.data(), 3);
    todos << QStringLiteral("'%1'").arg(csosn);
    if (SoPodeSerCsosn(linha.csosn)) soCsosn << QStringLiteral("'%1'").arg(csosn);
    situacoes += QStringLiteral(" when '%1' then '%2'")
                     .arg(csosn, QString::fromLatin1(linha.situacao.data(), 2));
  }
  QStringList tabelaB;
  for (const std::string_view situacao : kSituacoesDaTabelaB)
    tabelaB << QStringLiteral("'%1'").arg(QString::fromLatin1(situacao.data(), 2));
  const QString origemDoProduto =
      QStringLiteral(
          "iif(char_length(trim(produto_cst.cst_interno)) = 3\n"
          " and left(trim(produto_cst.cst_interno), 1) between '0' and '8'\n"
          " and right(trim(produto_cst.cst_interno), 2) in (%1)\n"
          " and trim(produto_cst.cst_interno) not in (%2),\n"
          " left(trim(produto_cst.cst_interno), 1), '0')")
          .arg(tabelaB.join(QLatin1Char(',')), soCsosn.join(QLatin1Char(',')));
  return QStringLiteral(
             "cast(case when trim(item.cst) in (%1)\n"
             " or (trim(item.cst) in (%2) and (fornecedor_cst.crt in (1, 4)\n"
             " or exists(select first 1 1 from compras_itens outro\n"
             " where outro.idcompra = item.idcompra and trim(outro.cst) in (%1))))\n"
             " then %3 || case trim(item.cst)%4 end\n"
             " else item.cst end as varchar(3))")
      .arg(soCsosn.join(QLatin1Char(',')), todos.join(QLatin1Char(',')), origemDoProduto,
           situacoes);
}

QString situacaoDaCompraJuncoes() {
  return QStringLiteral(
      "left outer join compras compra_cst on compra_cst.id = item.idcompra\n"
      "left outer join contato fornecedor_cst on fornecedor_cst.id = compra_cst.idfornecedor\n"
      "left outer join produtos produto_cst on produto_cst.id = item.idproduto\n");
}

// A purchase's items (alias i), each with its situation as the declarant writes it
// (cst_declarante).
QString itensDaCompraSql() {
  return QStringLiteral("from (select item.*,\n") + situacaoDaCompraSql() +
         QStringLiteral(
             " as cst_declarante\n"
             "from compras_itens item\n") +
         situacaoDaCompraJuncoes() + QStringLiteral("where item.idcompra = :pDocumento) i\n");
}

// The column an item's ICMS situation is read from, as "cst": a purchase's as situacaoDaCompraSql
// gives it (itensDaCompraSql), a sale's CST or, for a company in the Simples Nacional, its CSOSN.
QString situacaoSql(Operacao operacao, bool simplesNacional) {
  if (operacao == Operacao::entrada) return QStringLiteral("i.cst_declarante as cst");
  return simplesNacional ? QStringLiteral("i.csosn as cst") : QStringLiteral("i.cst");
}

// An item's value and discount (total_produto, val_desc): a sale's gross, as its NF-e item's vProd,
// with its own discount and its share of the order's; a purchase's as stored.
QString valorEDescontoDoItemSql(Operacao operacao) {
  if (operacao == Operacao::entrada) {
    return QStringLiteral(
        "sum(i.valor_total) as total_produto,\n"
        "sum(i.desconto) as val_desc,\n");
  }
  return QStringLiteral("sum(") + ValorBrutoDoItem() +
         QStringLiteral(
             ") as total_produto,\n"
             "sum(coalesce(i.desconto, 0) + coalesce(i.desconto_total, 0)) as val_desc,\n");
}

QString itensSql(Operacao operacao, bool simplesNacional) {
  const bool entrada = operacao == Operacao::entrada;
  const QString colunas = QStringLiteral(
                              "select i.idproduto,p.unidade,i.aliq_icms,\n"
                              "i.aliq_icms_st,i.aliq_ipi,i.aliq_pis,\n"
                              "i.aliq_cofins,") +
                          situacaoSql(operacao, simplesNacional) +
                          QStringLiteral(
                              ",i.cfop,i.cst_ipi,i.cst_pis,\n"
                              "i.cst_cofins,p.combustivel,\n"
                              "sum(i.quantidade) as qtd_produto,\n"
                              "%1"
                              "sum(i.base_icms) as val_base_icms,\n"
                              "sum(i.valor_icms) as val_icms,\n"
                              "sum(i.base_icms_st) as val_base_icms_sub,\n"
                              "sum(i.valor_icms_st) as val_icms_sub,\n"
                              "sum(i.base_ipi) as val_base_ipi,\n"
                              "sum(i.valor_ipi) as val_ipi,\n"
                              "sum(i.base_pis) as val_base_pis,\n"
                              "sum(i.valor_pis) as val_pis,\n"
                              "sum(i.base_cofins) as val_base_cofins,\n"
                              "sum(i.valor_cofins) as val_cofins\n")
                              .arg(valorEDescontoDoItemSql(operacao));
  // The situation is grouped by its place in the list (8), whatever expression gives it.
  const QString grupo = QStringLiteral(
      "group by i.idproduto,p.unidade,i.aliq_icms,\n"
      "i.aliq_icms_st,i.aliq_ipi,i.aliq_pis,\n"
      "i.aliq_cofins,8,i.cfop,i.cst_ipi,i.cst_pis,\n"
      "i.cst_cofins,p.combustivel\n"
      "order by min(i.id)");
  // Per note: its items by IX_PEDIDO_ITENS_IDPEDIDO (a purchase's by IX_COMPRAS_ITENS_IDCOMPRA),
  // each product by its key.
  // Only the rows of items: a note without any gives no C170.
  return colunas +
         (entrada ? itensDaCompraSql() +
                        QStringLiteral("left outer join produtos p on i.idproduto = p.id\n")
                  : QStringLiteral("from pedido_itens i\n"
                                   "left outer join produtos p on i.idproduto = p.id\n"
                                   "where i.idpedido = :pDocumento\n") +
                        ItemDaNota()) +
         grupo;
}

// A note's items summed by situation, CFOP and rate (one C190 each) and, within, by IPI situation
// (the item's, or the C170's default when it has none).
QString analiticosSql(Operacao operacao, bool simplesNacional) {
  const bool entrada = operacao == Operacao::entrada;
  return QStringLiteral("select ") + situacaoSql(operacao, simplesNacional) +
         QStringLiteral(",i.cfop,i.aliq_icms,\n") +
         (entrada ? QStringLiteral("coalesce(nullif(trim(i.cst_ipi), ''), '49') as cst_ipi,\n")
                  : QStringLiteral("coalesce(nullif(trim(i.cst_ipi), ''), '99') as cst_ipi,\n")) +
         QStringLiteral(
             "sum(i.valor_total) as total_produto,\n"
             "sum(i.base_icms) as val_base_icms,\n"
             "sum(i.valor_icms) as val_icms,\n"
             "sum(i.base_icms_st) as val_base_icms_sub,\n"
             "sum(i.valor_icms_st) as val_icms_sub,\n"
             "sum(i.base_ipi) as val_base_ipi,\n"
             "sum(i.valor_ipi) as val_ipi,\n") +
         // The poverty fund retained with the ST of a sale's items and the ICMS given up that
         // their note took off its total (a purchase's items keep neither).
         (entrada ? QStringLiteral("cast(0 as numeric(18,4)) as val_fcp_st,\n"
                                   "cast(0 as numeric(18,4)) as val_abatimento\n")
                  : QStringLiteral("sum(") + FcpStDoItem() +
                        QStringLiteral(
                            ") as val_fcp_st,\n"
                            "sum(ICMS_DESONERADO_ABATIDO(i.mot_des_icms, i.valor_icms_deson))\n"
                            " as val_abatimento\n")) +
         (entrada ? itensDaCompraSql()
                  : QStringLiteral("from pedido_itens i\n"
                                   "where i.idpedido = :pDocumento\n") +
                        ItemDaNota()) +
         QStringLiteral(
             "group by 1,i.cfop,i.aliq_icms,4\n"
             "order by 1,i.cfop,i.aliq_icms,4");
}

// A sale note's item rows with the keys of their analytic parts (as analiticosSql groups them),
// their gross values (the weights the note shares the order's discount and charges by), their
// shares of the order's discount, what the order shares over them (EncargosDoPedido's columns) and
// whether the row keeps its shares as the item rule stores them (partes_guardadas).
QString descontoDosItensSql(bool simplesNacional) {
  return QStringLiteral("select ") + situacaoSql(Operacao::saida, simplesNacional) +
         QStringLiteral(
             ",i.cfop,i.aliq_icms,\n"
             "coalesce(nullif(trim(i.cst_ipi), ''), '99') as cst_ipi,\n") +
         ValorBrutoDoItem() +
         QStringLiteral(
             " as valor_bruto,\n"
             "coalesce(i.desconto_total, 0) as desconto_total,\n") +
         EncargosDoPedido() + QStringLiteral(",\n") +
         QStringLiteral(
             "iif(coalesce(trim(i.rateio_frete), '') || coalesce(trim(i.rateio_seguro), '') ||\n"
             " coalesce(trim(i.rateio_outros), '') || coalesce(trim(i.rateio_desconto), '') <> "
             "'',\n"
             " 1, 0) as partes_guardadas from pedido_itens i\n"
             "inner join pedido p on p.id = i.idpedido\n"
             "where i.idpedido = :pDocumento\n") +
         ItemDaNota() + QStringLiteral("order by i.id");
}

// A sale note's item rows with the keys of their analytic parts (as analiticosSql groups them) and
// what the item rule reads and stores of each for its own ICMS: its situations (cst_item, csosn),
// its reduction and reduced base, its IPI, its values and shares, and its order's kind, model and
// customer. The origin tells an item the rule stored from one stored before it.
QString reducaoDosItensSql(bool simplesNacional) {
  return QStringLiteral("select ") + situacaoSql(Operacao::saida, simplesNacional) +
         QStringLiteral(
             ",i.cfop,i.aliq_icms,\n"
             "coalesce(nullif(trim(i.cst_ipi), ''), '99') as cst_ipi,\n"
             "i.cst as cst_item,i.csosn,i.reducao_base,i.base_icms,i.valor_ipi,i.origem,\n"
             "i.quantidade,i.valor,i.desconto,i.desconto_total,i.acrescimo,\n"
             "i.rateio_desconto,i.rateio_outros,i.rateio_frete,i.rateio_seguro,\n"
             "p.tipo_pedido,p.modelo,p.cnpjcpf,p.inscest,p.uf_end_entrega,\n"
             "p.consumidor_final from pedido_itens i\n"
             "inner join pedido p on p.id = i.idpedido\n"
             "where i.idpedido = :pDocumento\n") +
         ItemDaNota() + QStringLiteral("order by i.id");
}

// The key of an analytic part of the row the data set stands on.
QString chaveDaParte(app::ClientDataSet& linha) {
  return texto(linha, "cst").trimmed() + u'|' + texto(linha, "cfop").trimmed() + u'|' +
         QString::number(numero(linha, "aliq_icms")) + u'|' + texto(linha, "cst_ipi").trimmed();
}

// What each analytic part of a sale note gives up of the order's discount and carries of its
// freight, insurance and other charges, by chaveDaParte.
struct PartesDoPedido {
  std::map<QString, Money> descontos;
  // Only for a note whose items keep their shares as the item rule stores them, which its NF-e's
  // items carry (vFrete, vSeg, vOutro); a note of items stored before has its charges whole on its
  // first part, as it always had.
  std::optional<std::map<QString, Money>> encargos;
};

// The parts of the sale note `linhas` (descontoDosItensSql) was opened on: each item's share of
// the order's discount (its share already stored, and its share of what the order had not shared
// yet) and of its charges, shared as the note shares them over its items (fiscal::RateioDoPedido).
PartesDoPedido partesDoPedidoPorParte(app::ClientDataSet& linhas) {
  std::vector<QString> chaves;
  std::vector<Money> pesos;
  std::vector<Money> jaRateados;
  fiscal::EncargosDoPedido pedido;
  bool guardadas = false;
  for (linhas.first(); !linhas.eof(); linhas.next()) {
    chaves.push_back(chaveDaParte(linhas));
    pesos.push_back(dinheiro(linhas, "valor_bruto"));
    jaRateados.push_back(dinheiro(linhas, "desconto_total"));
    pedido.descontoJaRateado += jaRateados.back();
    pedido.desconto = dinheiro(linhas, "desconto_pedido");
    pedido.outros = dinheiro(linhas, "outros_pedido");
    pedido.frete = dinheiro(linhas, "frete_pedido");
    pedido.seguro = dinheiro(linhas, "seguro_pedido");
    guardadas = guardadas || inteiro(linhas, "partes_guardadas") == 1;
  }
  const std::vector<fiscal::ParteDoItem> partes = fiscal::RateioDoPedido(pedido, pesos);
  PartesDoPedido porParte;
  if (guardadas) porParte.encargos.emplace();
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    porParte.descontos[chaves[i]] += jaRateados[i] + partes[i].desconto;
    if (guardadas)
      (*porParte.encargos)[chaves[i]] += partes[i].frete + partes[i].seguro + partes[i].outros;
  }
  return porParte;
}

// What each analytic part of the sale note `linhas` (reducaoDosItensSql) was opened on leaves
// untaxed of its ICMS base by its items' reductions, each item's as the item rule reduced it
// (app::baseReduzidaDoItem), by chaveDaParte. An item stored before the rule (no origin) had its
// base reduced from its value as a coupon's is.
std::map<QString, Money> reducaoPorParte(app::ClientDataSet& linhas, bool simplesNacional) {
  std::map<QString, Money> porParte;
  for (linhas.first(); !linhas.eof(); linhas.next()) {
    app::OperacaoDoItem operacao;
    operacao.crt = simplesNacional ? 1 : 3;
    operacao.notaFiscal =
        !linhas.fieldByName(QStringLiteral("origem")).isNull() &&
        app::vendaPorNFe(static_cast<int>(inteiro(linhas, "tipo_pedido")), texto(linhas, "modelo"));
    operacao.consumidorFinal = app::consumidorFinal(
        texto(linhas, "consumidor_final"),
        app::inscricaoDoDestinatario(texto(linhas, "cnpjcpf"), texto(linhas, "inscest"),
                                     texto(linhas, "uf_end_entrega")));
    const Money reduzida = app::baseReduzidaDoItem(
        operacao, app::valoresDoItem(linhas),
        {texto(linhas, "cst_item"), texto(linhas, "csosn"), numero(linhas, "reducao_base"),
         dinheiro(linhas, "base_icms"), dinheiro(linhas, "valor_ipi")});
    if (reduzida != Money()) porParte[chaveDaParte(linhas)] += reduzida;
  }
  return porParte;
}

// The part of an analytic group of one IPI situation, each amount in cents so that the analytic
// record and the IPI consolidation add the same figures: its operation value (the items, their ST
// and the note's charges when the part is the note's first, times the index; its IPI apart), and
// its IPI base and value.
struct ParteIpi {
  std::string cstIpi;
  Money operacao;  // without the IPI
  Money baseIpi;
  Money ipi;
};

// An analytic group of a note (one C190) as its items sum it.
struct GrupoAnalitico {
  QString cst;   // as stored
  QString cfop;  // as stored
  double aliquota = 0;
  Money base, icms, baseST, icmsST;
  std::vector<ParteIpi> partes;
  Money fcpST;    // the poverty fund retained with the group's ST, in cents
  Money reducao;  // the base its items' reductions left untaxed (VL_RED_BC): a sale's
  // The ICMS given up that the note took off its total (its part of C100 VL_ABAT_NT), in cents:
  // a sale's. Its parts' operation values are net of it.
  Money abatimento;

  Money operacaoSemIpi() const {
    Money soma;
    for (const ParteIpi& parte : partes)
      soma += parte.operacao;
    return soma;
  }
  Money ipi() const {
    Money soma;
    for (const ParteIpi& parte : partes)
      soma += parte.ipi;
    return soma;
  }
  // VL_OPR: the items, ST, IPI and the charges the group carries.
  Money operacao() const { return operacaoSemIpi() + ipi(); }
};

// Whether an analytic part of situation `cst` and CFOP `cfop` (both as stored) carries its ICMS
// base, rate and value.
using CreditoDaParte = std::function<bool(const QString& cst, const QString& cfop)>;

// The analytic groups of the note `analiticos` was opened on, in its order; each part carries its
// own items' shares of the note's freight, insurance and other expenses (`encargos`, by
// chaveDaParte: a sale's whose items keep them) or, without them, the note's go whole to the first;
// each part's operation value is in cents and net of the order's discount it gives up
// (`descontos`, by chaveDaParte: a sale's) and of the ICMS given up its note took off its total
// (the query's val_abatimento). A part `comIcms`
// refuses (an entry without credit) has no ICMS base, rate or value: the parts of one situation
// and CFOP at several rates make one group. A part carrying its ICMS takes the base its items'
// reductions left untaxed (`reducoes`, by chaveDaParte: a sale's).
std::vector<GrupoAnalitico> leGrupos(app::ClientDataSet& analiticos, DespesasDaNota& despesas,
                                     double indice, const std::map<QString, Money>& descontos = {},
                                     const CreditoDaParte& comIcms = {},
                                     const std::map<QString, Money>& reducoes = {},
                                     const std::map<QString, Money>* encargos = nullptr) {
  const auto daParte = [](const std::map<QString, Money>& porParte, app::ClientDataSet& parte) {
    const auto valor = porParte.find(chaveDaParte(parte));
    return valor == porParte.end() ? Money() : valor->second;
  };
  const auto descontoDaParte = [&](app::ClientDataSet& parte) { return daParte(descontos, parte); };
  std::vector<GrupoAnalitico> grupos;
  for (analiticos.first(); !analiticos.eof(); analiticos.next()) {
    const QString cst = texto(analiticos, "cst");
    const QString cfop = texto(analiticos, "cfop");
    const bool icmsDaParte = !comIcms || comIcms(cst, cfop);
    const double aliquota = icmsDaParte ? numero(analiticos, "aliq_icms") : 0;
    if (grupos.empty() || grupos.back().cst != cst || grupos.back().cfop != cfop ||
        grupos.back().aliquota != aliquota) {
      grupos.push_back(GrupoAnalitico{cst, cfop, aliquota, {}, {}, {}, {}, {}, {}, {}, {}});
    }
    GrupoAnalitico& grupo = grupos.back();
    if (icmsDaParte) {
      grupo.base += dinheiro(analiticos, "val_base_icms");
      grupo.icms += dinheiro(analiticos, "val_icms");
      grupo.reducao += daParte(reducoes, analiticos);
    }
    grupo.baseST += dinheiro(analiticos, "val_base_icms_sub");
    grupo.icmsST += dinheiro(analiticos, "val_icms_sub");
    grupo.fcpST += dinheiro(analiticos, "val_fcp_st").rounded(2);
    // The ICMS given up comes off the operation as it came off the note's total: the guide's
    // abatement not taxed nor commercial (VL_ABAT_NT), which VL_OPR leaves out.
    const Money abatimento = dinheiro(analiticos, "val_abatimento").rounded(2);
    grupo.abatimento += abatimento;
    const Money itens = dinheiro(analiticos, "total_produto") - descontoDaParte(analiticos) -
                        abatimento + dinheiro(analiticos, "val_icms_sub");
    grupo.partes.push_back(ParteIpi{
        aparado(analiticos, "cst_ipi"),
        (encargos != nullptr ? itens + daParte(*encargos, analiticos) : despesas.soma(itens))
            .times(indice)
            .rounded(2),
        dinheiro(analiticos, "val_base_ipi").rounded(2),
        dinheiro(analiticos, "val_ipi").rounded(2)});
  }
  return grupos;
}

// VL_OPR sums the goods, the charges, the ICMS-ST, the FCP-ST and the IPI of its items. An order's
// items keep the FCP-ST apart from their ICMS-ST when the note's total (vNF) carries it apart,
// which shows as the note's value exceeding its groups by exactly that fund; then each group takes
// its own. Where the fund is inside the ICMS-ST already, the groups are left as they are.
void somaFcpST(std::vector<GrupoAnalitico>& grupos, Money valorDocumento) {
  Money operacao, fcp;
  for (const GrupoAnalitico& grupo : grupos) {
    operacao += grupo.operacao();
    fcp += grupo.fcpST;
  }
  if (fcp <= Money() || valorDocumento.rounded(2) - operacao != fcp) return;
  for (GrupoAnalitico& grupo : grupos)
    if (!grupo.partes.empty()) grupo.partes.front().operacao += grupo.fcpST;
}

}  // namespace

void TSPED_EFD::consolidaIpi(bool entrada, const std::string& cfop, const std::string& cstIpi,
                             Money contabil, Money base, Money ipi) {
  ConsolidacaoIpi& soma = (entrada ? ipiEntradas_ : ipiSaidas_)[{cfop, cstIpi}];
  soma.contabil += contabil;
  soma.base += base;
  soma.ipi += ipi;
}

void TSPED_EFD::DadosBloco_C(app::ClientDataSet& CdsUFST, const QString& /*Notas*/,
                             const QString& /*BufNotas*/, const QString& CodEmp,
                             fiscal::DateTime Datai, fiscal::DateTime Dataf, bool VerificaSTIPI,
                             bool CalcularIndiceDespesasAcessorias, int pPerfil) {
  bool empresaNumerica = false;
  const int empresa = CodEmp.trimmed().toInt(&empresaNumerica);
  if (!empresaNumerica)
    throw EParametroSPED(QStringLiteral("Código de empresa inválido: \"%1\".").arg(CodEmp));
  const Consulta periodo(conexao_, Datai, Dataf, empresa);
  if (!CdsUFST.active()) CdsUFST.createDataSet();

  // The company's state, where the ST of operations within it is owed, and whether it pays its
  // ICMS in the Simples Nacional (its CRT stored as 0): its sales then carry a CSOSN where a CST
  // belongs.
  app::SqlQuery daEmpresa(conexao_, QStringLiteral("select e.uf, e.crt, e.cnpj_cpf from empresa e\n"
                                                   "where e.id = :pEmpresa"));
  daEmpresa.params().setValue(QStringLiteral("pEmpresa"), empresa);
  const app::SqlQuery::Result dadosEmpresa = daEmpresa.open();
  if (dadosEmpresa.rows.empty())
    throw EParametroSPED(QStringLiteral("Empresa %1 não encontrada.").arg(empresa));
  ufEmpresa_ = dadosEmpresa.rows[0][0].toString().trimmed();
  simplesNacional_ =
      app::regimeDaNota(dadosEmpresa.rows[0][1].toString()) == fiscal::crtSimplesNacional;
  cnpjEmpresa_ = app::SomenteNumeros(utf8(dadosEmpresa.rows[0][2].toString()));

  debitos_ = creditos_ = debitosST_ = creditosST_ = Money();
  sDebitos = sCreditos = sDebitosST = sCreditosST = 0;
  ipiEntradas_.clear();
  ipiSaidas_.clear();
  ciap_.reset();
  sped_.Bloco_C.RegistroC001New().setCodigo("IND_MOV", fiscal::sped::imComDados);

  if (sNotasEntrada)
    notasEntrada(CdsUFST, periodo, VerificaSTIPI, CalcularIndiceDespesasAcessorias);
  notasSaida(CdsUFST, periodo, VerificaSTIPI, CalcularIndiceDespesasAcessorias);

  // The consumer notes are the current company's.
  const Consulta periodoEmpresaAtual(conexao_, Datai, Dataf, app::gIDEmpresa);
  if (pPerfil == 1) notasConsumidorPerfilB(periodoEmpresaAtual);
  if (pPerfil == 0) notasConsumidorPerfilA(periodoEmpresaAtual);
  cuponsFiscais(periodo, pPerfil);
}

void TSPED_EFD::somaDebito(const QString& cfop, Money icms) {
  const std::string digitosCfop = app::SomenteNumeros(utf8(cfop));
  if (digitosCfop == "5929" || digitosCfop == "6929") return;
  // The ICMS of a transfer of credit balance (5605) is the receiver's credit, not a debit.
  if (digitosCfop == "5605") {
    creditos_ += icms.rounded(2);
  } else {
    debitos_ += icms.rounded(2);
  }
  sDebitos = debitos_.toDouble();
  sCreditos = creditos_.toDouble();
}

void TSPED_EFD::somaCredito(const QString& cfop, Money icms) {
  const std::string digitosCfop = app::SomenteNumeros(utf8(cfop));
  if (digitosCfop == "5929" || digitosCfop == "6929") return;
  // The ICMS of a credit balance received (1605) is owed, not credited.
  if (digitosCfop == "1605") {
    debitos_ += icms.rounded(2);
  } else {
    creditos_ += icms.rounded(2);
  }
  sDebitos = debitos_.toDouble();
  sCreditos = creditos_.toDouble();
}

void TSPED_EFD::somaCreditoST(app::ClientDataSet& CdsUFST, const QString& cfop, Money icmsST,
                              int participante, const QString& documento) {
  // Only a return of goods sold under ST and a refund of ST retained are the substitute's
  // credits; the ST a supplier retained on a purchase is the supplier's own assessment.
  const bool devolucao = CfopDevolucaoST(utf8(cfop));
  const bool ressarcimento = CfopRessarcimentoST(utf8(cfop));
  const Money credito = icmsST.rounded(2);
  if ((!devolucao && !ressarcimento) || credito == Money()) return;
  creditosST_ += credito;
  sCreditosST = creditosST_.toDouble();
  AcumulaSTPorUF(CdsUFST, UFDaST(cfop, participante, documento), Money(),
                 devolucao ? credito : Money(), ressarcimento ? credito : Money());
}

bool EntradaDeTerceiros(app::Database& conexao, int compra) {
  app::SqlQuery consulta(conexao,
                         QStringLiteral("select ENTRADA_DE_TERCEIROS(c.chave_nfe, e.cnpj_cpf, "
                                        "c.devolucao) from compras c\n"
                                        "inner join empresa e on e.id = c.idempresa\n"
                                        "where c.id = :pCompra"));
  consulta.params().setValue(QStringLiteral("pCompra"), compra);
  const app::SqlQuery::Result resultado = consulta.open();
  return !resultado.rows.empty() && resultado.rows[0][0].toInt() == 1;
}

void TSPED_EFD::notasEntrada(app::ClientDataSet& CdsUFST, const Consulta& periodo,
                             bool VerificaSTIPI, bool CalcularIndice) {
  const QString juncao = QStringLiteral(
      " from compras c\n"
      "left outer join classificacao cf on c.id_classificacao = cf.id\n");
  // Only the month's purchase numbers are sorted and held; each purchase's row is read by itself.
  const std::vector<int> notas =
      periodo.ids(QStringLiteral("select c.id") + juncao +
                  QStringLiteral("where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                                 "and c.cancelado = 'N'\n"
                                 "and c.nota is not null\n"
                                 "and c.idempresa = :pEmpresa\n"
                                 "and cf.apropriar_icms_ap in ('N', 'S')"));
  // Per note: the purchase by its key (PK_COMPRAS), its classification by its own
  // (PK_CLASSIFICACAO).
  const QString daNota = QStringLiteral(
                             "select c.id,c.idfornecedor,c.nota,c.data_compra,\n"
                             "coalesce(c.data_emissao, c.data_compra) as data_documento,\n"
                             "coalesce((select f.tipo_pagto from forma_pagto f\n"
                             "where f.id = c.id_formapag), 1) as ind_pgto,\n"
                             "c.tipo_frete,c.status_nfe,c.valor_total,c.desconto,\n"
                             "c.valor,c.base_icms,c.valor_icms,c.base_icms_st,c.devolucao,\n"
                             "c.valor_icms_st,c.valor_ipi,c.valor_pis,c.valor_cofins,\n"
                             "c.chave_nfe,c.valor_frete,c.valor_outros,c.valor_seguro,\n"
                             "cf.apropriar_icms_ap as ativo") +
                         juncao + QStringLiteral("where c.id = :pDocumento");
  app::DataSetTriplet itens(conexao_, itensSql(Operacao::entrada, simplesNacional_));
  app::DataSetTriplet analiticos(conexao_, analiticosSql(Operacao::entrada, simplesNacional_));

  progresso().Mensagem(QStringLiteral("Registros de Entrada"));
  progresso().Maximo(static_cast<int>(notas.size()));
  int feitas = 0;
  for (const int id : notas) {
    const app::Cursor nota(conexao_, daNota, parametrosDoDocumento(id));
    // A note another terminal deleted since the month's list was read is the month's no more.
    if (nota.eof()) continue;
    const QString status = texto(nota, "status_nfe").trimmed();
    // A note without items has nothing the file can declare.
    if (app::nfeAutorizadaOuSemStatus(status) && NotaPossuiItens(id, 0)) {
      const int fornecedor = nota.fieldByName(QStringLiteral("idfornecedor")).asInteger();
      const QString chave = texto(nota, "chave_nfe").trimmed();
      const std::optional<bool> propria = ChaveEmitidaPor(chave, cnpjEmpresa_);
      const bool terceiros = EntradaDeTerceiros(conexao_, id);
      // A purchase whose classification is of the fixed assets; with the operation of each item,
      // CreditaIcms tells whether its ICMS is the month's credit. Only then do its C170 and C190
      // carry the ICMS base, rate and value (the declarant's view of the document).
      const bool ativo = texto(nota, "ativo").trimmed() == QStringLiteral("S");
      const auto credita = [ativo](const QString& cst, const QString& cfop) {
        return CreditaIcms(utf8(cfop), utf8(cst), ativo);
      };

      Registro& c100 = sped_.Bloco_C.RegistroC100New();
      c100.setCodigo("IND_OPER", fiscal::sped::tpEntradaAquisicao);
      c100.setCodigo("IND_EMIT",
                     terceiros ? fiscal::sped::edTerceiros : fiscal::sped::edEmissaoPropria);
      c100.setTexto("COD_PART", "F" + CodigoComZeros(fornecedor, 5));
      const QString documento = QStringLiteral("compra %1").arg(id);
      const QString numeroDoc = QString::number(numeroDocumento(texto(nota, "nota"), documento));
      preencheC100(c100, nota, numeroDoc, "data_documento", "data_compra",
                   !VerificaSTIPI || NotaPossuiST(id, 0), !VerificaSTIPI || NotaPossuiIPI(id, 0),
                   IndicadorPagamento(nota.fieldByName(QStringLiteral("ind_pgto")).asInteger()));
      partilhaDaNota(id, fornecedor, documento, false);
      if (!chave.isEmpty() &&
          referenciasDaNota(chave, documento, "F" + CodigoComZeros(fornecedor, 5), false))
        c100.setCodigo("COD_SIT", fiscal::sped::sdFiscalCompl);
      declaracoesDeImportacao(id);
      const double indice =
          indiceDespesas(CalcularIndice, dinheiro(nota, "valor_outros"),
                         dinheiro(nota, "base_icms"), dinheiro(nota, "valor_total"));

      // The items, unless the company issued the note itself (its own return note with a key).
      if (!propria || terceiros) {
        itens.Qry.params().setValue(QStringLiteral("pDocumento"), id);
        itens.reopen();
        int numeroItem = 0;
        for (itens.Cds.first(); !itens.Cds.eof(); itens.Cds.next()) {
          Registro& c170 = sped_.Bloco_C.RegistroC170New();
          preencheC170(c170, itens.Cds, ++numeroItem, indice, Operacao::entrada, documento, false);
          if (!credita(QString::fromStdString(c170.valor("CST_ICMS")),
                       QString::fromStdString(c170.valor("CFOP")))) {
            c170.setValor("VL_BC_ICMS", Money());
            c170.setNumero("ALIQ_ICMS", 0);
            c170.setValor("VL_ICMS", Money());
          }
          if (texto(itens.Cds, "combustivel").trimmed() == QStringLiteral("S")) {
            Registro& c171 = sped_.Bloco_C.RegistroC171New();
            c171.setTexto("NUM_TANQUE",
                          utf8(TanqueDoProduto(
                              itens.Cds.fieldByName(QStringLiteral("idproduto")).asInteger())));
            c171.setNumero("QTDE", numero(itens.Cds, "qtd_produto"));
          }
        }
      }

      analiticos.Qry.params().setValue(QStringLiteral("pDocumento"), id);
      analiticos.reopen();
      DespesasDaNota despesas(nota, dinheiro(nota, "valor_outros"));
      // A note with an entry without credit states in its header the ICMS its analytic records
      // credit, which is then less than the document's.
      bool semCredito = false;
      Money basesDosAnaliticos, icmsDosAnaliticos;
      for (const GrupoAnalitico& grupo : leGrupos(analiticos.Cds, despesas, indice, {}, credita)) {
        const QString cst = QString::fromStdString(situacaoDoRegistro(grupo.cst, documento, false));
        const QString cfop = QString::fromStdString(CfopDaColuna(grupo.cfop, documento));
        const bool comCredito = credita(cst, cfop);
        semCredito = semCredito || !comCredito;
        const Money base = grupo.base.times(indice);
        const Money icms = grupo.icms.times(indice);
        basesDosAnaliticos += base.rounded(2);
        icmsDosAnaliticos += icms.rounded(2);
        const Money icmsST = grupo.icmsST;
        Registro& c190 = sped_.Bloco_C.RegistroC190New();
        c190.setTexto("CST_ICMS", utf8(cst));
        c190.setTexto("CFOP", utf8(cfop));
        c190.setNumero("ALIQ_ICMS", grupo.aliquota);
        c190.setValor("VL_OPR", grupo.operacao());
        c190.setValor("VL_BC_ICMS", base);
        c190.setValor("VL_ICMS", icms);
        c190.setValor("VL_BC_ICMS_ST", grupo.baseST);
        c190.setValor("VL_ICMS_ST", icmsST);
        // What the reduction left untaxed: the goods and charges of the group, without the ST
        // and the IPI the own base never holds, less that base.
        c190.setValor("VL_RED_BC",
                      SituacaoComReducaoBase(utf8(cst)) && comCredito
                          ? grupo.operacaoSemIpi() - icmsST.times(indice).rounded(2) - base
                          : Money());
        c190.setValor("VL_IPI", grupo.ipi());
        c190.setTexto("COD_OBS", "");
        for (const ParteIpi& parte : grupo.partes)
          consolidaIpi(true, utf8(cfop), parte.cstIpi, parte.operacao + parte.ipi, parte.baseIpi,
                       parte.ipi);
        somaCredito(cfop, icms);
        somaCreditoST(CdsUFST, cfop, icmsST, fornecedor, documento);
      }
      if (semCredito) {
        c100.setValor("VL_BC_ICMS", basesDosAnaliticos);
        c100.setValor("VL_ICMS", icmsDosAnaliticos);
      }
    }
    // Nothing comes back to a note once written: its records may leave memory.
    sped_.Bloco_C.Conclui("C100");
    progresso().Posicao(++feitas);
    progresso().ProcessaMensagens();
  }
}

void TSPED_EFD::notasSaida(app::ClientDataSet& CdsUFST, const Consulta& periodo, bool VerificaSTIPI,
                           bool CalcularIndice) {
  // Only the month's note numbers are sorted and held; each note's row is read by itself.
  const std::vector<int> notas =
      periodo.ids(QStringLiteral("select p.id") + NotasDeVendaDoPeriodo());
  // Per note: the order by its key (PK_PEDIDO).
  const QString daNota = QStringLiteral(
                             "select p.id,p.idcliente,p.status_nfe,\n"
                             "p.numero_doc,p.tipo_frete,\n") +
                         DataDocumento() +
                         QStringLiteral(
                             " as data_documento,\n"
                             "p.valor_total,p.desconto,p.valor,p.base_icms,p.valor_icms,\n"
                             "p.base_icms_st,p.valor_icms_st,p.valor_ipi,\n"
                             "p.valor_pis,p.valor_cofins,p.chave_nfe,p.valor_frete,\n"
                             "p.valor_seguro,p.valor_outros,\n") +
                         MercadoriasEDescontos() + OutrosDaNota() + PagamentoECancelamentoDaNota() +
                         QStringLiteral(",\n") + DirecaoDaNota() +
                         QStringLiteral(" from pedido p where p.id = :pDocumento");
  app::DataSetTriplet itens(conexao_, itensSql(Operacao::saida, simplesNacional_));
  app::DataSetTriplet analiticos(conexao_, analiticosSql(Operacao::saida, simplesNacional_));
  app::DataSetTriplet descontosDosItens(conexao_, descontoDosItensSql(simplesNacional_));
  app::DataSetTriplet reducoesDosItens(conexao_, reducaoDosItensSql(simplesNacional_));

  progresso().Mensagem(QStringLiteral("Registros de Saidas"));
  progresso().Maximo(static_cast<int>(notas.size()));
  int feitas = 0;
  for (const int id : notas) {
    const app::Cursor nota(conexao_, daNota, parametrosDoDocumento(id));
    // A note another terminal deleted since the month's list was read is the month's no more.
    if (nota.eof()) continue;
    // A customer's return is the company's own note of an entry: it credits what the sale debited.
    const bool entrada = nota.fieldByName(QStringLiteral("entrada")).asInteger() == 1;
    const fiscal::sped::TIndicadorOperacao operacao =
        entrada ? fiscal::sped::tpEntradaAquisicao : fiscal::sped::tpSaidaPrestacao;
    if (texto(nota, "cancelado").trimmed() == QStringLiteral("S")) {
      // A note the authority cancelled: its key fields, nothing under it.
      Registro& c100 = sped_.Bloco_C.RegistroC100New();
      c100.setCodigo("IND_OPER", operacao);
      c100.setCodigo("IND_EMIT", fiscal::sped::edEmissaoPropria);
      const QString documento = QStringLiteral("pedido %1").arg(id);
      preencheChaveC100(c100, texto(nota, "chave_nfe").trimmed(), fiscal::sped::sdCancelado,
                        QString::number(numeroDocumento(texto(nota, "numero_doc"), documento)));
    } else if (app::nfeAutorizada(texto(nota, "status_nfe")) && NotaPossuiItens(id, 1)) {
      const int cliente = nota.fieldByName(QStringLiteral("idcliente")).asInteger();
      const QString chave = texto(nota, "chave_nfe").trimmed();
      const bool nfce = modeloDaChave(chave) == QStringLiteral("65");

      Registro& c100 = sped_.Bloco_C.RegistroC100New();
      c100.setCodigo("IND_OPER", operacao);
      c100.setCodigo("IND_EMIT", fiscal::sped::edEmissaoPropria);
      c100.setTexto("COD_PART", nfce ? std::string() : "C" + CodigoComZeros(cliente, 5));
      const QString documento = QStringLiteral("pedido %1").arg(id);
      const QString numeroDoc =
          QString::number(numeroDocumento(texto(nota, "numero_doc"), documento));
      const bool possuiST = !VerificaSTIPI || NotaPossuiST(id, 1);
      const bool possuiIPI = !VerificaSTIPI || NotaPossuiIPI(id, 1);
      preencheC100(c100, nota, numeroDoc, "data_documento", "data_documento", possuiST, possuiIPI,
                   IndicadorPagamento(nota.fieldByName(QStringLiteral("ind_pgto")).asInteger()));
      // The goods at their gross value (the NF-e's vProd) and every discount of the note (its
      // vDesc): the items' own, and the order's as shared over them or, where it was not
      // shared, whole.
      c100.setValor("VL_MERC", dinheiro(nota, "valor_mercadorias"));
      c100.setValor("VL_DESC",
                    DescontoDaNota(dinheiro(nota, "desconto"), dinheiro(nota, "desconto_itens"),
                                   dinheiro(nota, "desconto_rateado")));
      // The note's other expenses (its vOutro), as the NF-e builder shares them.
      c100.setValor("VL_OUT_DA", dinheiro(nota, "outros_da_nota"));
      if (!nfce) {
        partilhaDaNota(id, cliente, documento, true);
        if (!chave.isEmpty() &&
            referenciasDaNota(chave, documento, "C" + CodigoComZeros(cliente, 5), !entrada))
          c100.setCodigo("COD_SIT", fiscal::sped::sdFiscalCompl);
      }
      if (nfce) {
        // The fields an NFC-e leaves empty.
        for (const char* campo : {"VL_BC_ICMS_ST", "VL_ICMS_ST", "VL_IPI", "VL_PIS", "VL_COFINS",
                                  "VL_PIS_ST", "VL_COFINS_ST"}) {
          c100.limpa(campo);
        }
      }
      const double indice = indiceDespesas(CalcularIndice, dinheiro(nota, "valor_outros"),
                                           dinheiro(nota, "base_icms"), dinheiro(nota, "valor"));

      // Items only for a note without a key: the company's NF-e and NFC-e give C100 and C190.
      if (chave.isEmpty()) {
        itens.Qry.params().setValue(QStringLiteral("pDocumento"), id);
        itens.reopen();
        int numeroItem = 0;
        for (itens.Cds.first(); !itens.Cds.eof(); itens.Cds.next())
          preencheC170(sped_.Bloco_C.RegistroC170New(), itens.Cds, ++numeroItem, indice,
                       Operacao::saida, documento, simplesNacional_);
      }

      analiticos.Qry.params().setValue(QStringLiteral("pDocumento"), id);
      analiticos.reopen();
      descontosDosItens.Qry.params().setValue(QStringLiteral("pDocumento"), id);
      descontosDosItens.reopen();
      reducoesDosItens.Qry.params().setValue(QStringLiteral("pDocumento"), id);
      reducoesDosItens.reopen();
      DespesasDaNota despesas(nota, dinheiro(nota, "outros_pedido"));
      // An entry's part carries the ICMS it credits (CreditaIcms), as a purchase's does.
      const CreditoDaParte credita = [](const QString& cst, const QString& cfop) {
        return CreditaIcms(utf8(cfop), utf8(cst), false);
      };
      const PartesDoPedido partes = partesDoPedidoPorParte(descontosDosItens.Cds);
      std::vector<GrupoAnalitico> grupos = leGrupos(
          analiticos.Cds, despesas, indice, partes.descontos, entrada ? credita : CreditoDaParte(),
          reducaoPorParte(reducoesDosItens.Cds, simplesNacional_),
          partes.encargos ? &*partes.encargos : nullptr);
      somaFcpST(grupos, valorDocumento(nota, possuiST, possuiIPI));
      Money abatimento;
      for (const GrupoAnalitico& grupo : grupos)
        abatimento += grupo.abatimento;
      c100.setValor("VL_ABAT_NT", abatimento);
      for (const GrupoAnalitico& grupo : grupos) {
        const QString cst =
            QString::fromStdString(situacaoDoRegistro(grupo.cst, documento, simplesNacional_));
        const QString cfop = QString::fromStdString(CfopDaColuna(grupo.cfop, documento));
        const Money icms = grupo.icms.times(indice);
        const Money icmsST = nfce ? Money() : grupo.icmsST;
        Registro& c190 = sped_.Bloco_C.RegistroC190New();
        c190.setTexto("CST_ICMS", utf8(cst));
        c190.setTexto("CFOP", utf8(cfop));
        c190.setValor("VL_OPR", grupo.operacao());
        c190.setNumero("ALIQ_ICMS", grupo.aliquota);
        c190.setValor("VL_BC_ICMS", grupo.base.times(indice));
        c190.setValor("VL_ICMS", icms);
        c190.setValor("VL_BC_ICMS_ST", nfce ? Money() : grupo.baseST);
        c190.setValor("VL_ICMS_ST", icmsST);
        c190.setValor("VL_RED_BC", grupo.reducao.times(indice));
        c190.setValor("VL_IPI", nfce ? Money() : grupo.ipi());
        c190.setTexto("COD_OBS", "");
        // An NFC-e carries no IPI: out of the IPI consolidation.
        for (const ParteIpi& parte : grupo.partes) {
          if (!nfce)
            consolidaIpi(entrada, utf8(cfop), parte.cstIpi, parte.operacao + parte.ipi,
                         parte.baseIpi, parte.ipi);
        }
        if (entrada) {
          somaCredito(cfop, icms);
          somaCreditoST(CdsUFST, cfop, icmsST, cliente, documento);
          continue;
        }
        somaDebito(cfop, icms);
        // The ST the analytic record declares on a sale within the state or to another one is
        // retained for the state it is owed to.
        const Money retencao = icmsST.rounded(2);
        if (retencao != Money() && (cfop.startsWith(u'5') || cfop.startsWith(u'6'))) {
          debitosST_ += retencao;
          sDebitosST = debitosST_.toDouble();
          AcumulaSTPorUF(CdsUFST, UFDaST(cfop, cliente, documento), retencao, Money(), Money());
        }
      }
    }
    // Nothing comes back to a note once written: its records may leave memory.
    sped_.Bloco_C.Conclui("C100");
    progresso().Posicao(++feitas);
    progresso().ProcessaMensagens();
  }
}

void TSPED_EFD::declaracoesDeImportacao(int id) {
  app::SqlQuery consulta(conexao_, DeclaracoesDaCompraSql(false));
  consulta.params().setValue(QStringLiteral("pNota"), id);
  for (const std::vector<QVariant>& linha : consulta.open().rows) {
    const auto valor = [&linha](std::size_t coluna) {
      return Money::parse(linha[coluna].toString().toStdString()).value_or(Money());
    };
    // A DI, DSI or DIRE alike: the note's nDI tells them apart by nothing, and all are "0".
    Registro& c120 = sped_.Bloco_C.RegistroC120New();
    c120.setTexto("COD_DOC_IMP", "0");
    c120.setTexto("NUM_DOC_IMP", utf8(linha[0].toString()));
    c120.setValor("PIS_IMP", valor(1));
    c120.setValor("COFINS_IMP", valor(2));
    c120.setTexto("NUM_ACDRAW", "");
  }
}

// Per note: its items by IX_PEDIDO_ITENS_IDPEDIDO or IX_COMPRAS_ITENS_IDCOMPRA.
void TSPED_EFD::partilhaDaNota(int id, int participante, const QString& documento, bool saida) {
  app::SqlQuery consulta(
      conexao_, QStringLiteral("select ") + SomaPartilhaSql(saida) +
                    (saida ? QStringLiteral("from pedido_itens i where i.idpedido = :pID\n")
                           : QStringLiteral("from compras_itens i where i.idcompra = :pID\n")) +
                    QStringLiteral("and ") + ItemDaPartilhaSql(saida));
  consulta.params().setValue(QStringLiteral("pID"), id);
  const app::SqlQuery::Result resultado = consulta.open();
  if (resultado.rows.empty()) return;
  const auto valor = [&resultado](int coluna) {
    return Money::parse(resultado.rows[0][coluna].toString().toStdString()).value_or(Money());
  };
  const Money fcp = valor(0);
  const Money destino = valor(1);
  const Money origem = valor(2);
  if (fcp <= Money() && destino <= Money() && origem <= Money()) return;
  if (UFContato(participante).isEmpty()) throw EDadoSPED(SemUFDaPartilha(participante, documento));
  Registro& c101 = sped_.Bloco_C.RegistroC101New();
  c101.setValor("VL_FCP_UF_DEST", fcp);
  c101.setValor("VL_ICMS_UF_DEST", destino);
  c101.setValor("VL_ICMS_UF_REM", origem);
}

QString SemUFDaPartilha(int participante, const QString& documento) {
  return QStringLiteral(
             "O participante %1 de %2 não tem UF no cadastro: a partilha do ICMS da "
             "operação com consumidor final de outro estado não tem a que estado "
             "pertence. Corrija o cadastro e gere o arquivo de novo.")
      .arg(participante)
      .arg(documento);
}

namespace {

// What the stored XML of a note says in its ide: its emission (dhEmi, or dEmi of the older
// layouts), its finality (finNFe) and the keys of the NF-e it references (refNFe), in the XML's
// order.
struct IdeDoXml {
  QString emissao;
  QString finalidade;
  std::vector<QString> chaves;
};

// The ide of the stored XML of the NF-e with key `chave`, read up to its end and no further: the
// items and totals after it are never parsed. None when the database holds no XML of that note;
// EDadoSPED naming the key when its ide cannot be read.
std::optional<IdeDoXml> leIde(app::Database& conexao, const QString& chave) {
  // Per note: by its key (PK_NFE_XML).
  app::SqlQuery consulta(conexao, QStringLiteral("select x.arquivo_xml from nfe_xml x\n"
                                                 "where x.chave_nfe = :pChave"));
  consulta.params().setValue(QStringLiteral("pChave"), QStringLiteral("NFe") + chave);
  const app::SqlQuery::Result resultado = consulta.open();
  if (resultado.rows.empty() || resultado.rows[0][0].isNull()) return std::nullopt;
  const QVariant& xml = resultado.rows[0][0];
  QXmlStreamReader leitor(xml.typeId() == QMetaType::QByteArray ? xml.toByteArray()
                                                                : xml.toString().toUtf8());
  IdeDoXml ide;
  bool lida = false;
  while (!lida && !leitor.atEnd()) {
    switch (leitor.readNext()) {
      case QXmlStreamReader::StartElement:
        if (leitor.name() == QLatin1String("dhEmi") || leitor.name() == QLatin1String("dEmi")) {
          ide.emissao = leitor.readElementText().trimmed();
        } else if (leitor.name() == QLatin1String("finNFe")) {
          ide.finalidade = leitor.readElementText().trimmed();
        } else if (leitor.name() == QLatin1String("refNFe")) {
          ide.chaves.push_back(leitor.readElementText().trimmed());
        }
        break;
      case QXmlStreamReader::EndElement:
        lida = leitor.name() == QLatin1String("ide");
        break;
      default:
        break;
    }
  }
  if (!lida) {
    throw EDadoSPED(QStringLiteral("O XML guardado da NF-e %1 está danificado (a identificação "
                                   "da nota não pôde ser lida): as notas que ela referencia não "
                                   "podem ser declaradas.")
                        .arg(chave));
  }
  return ide;
}

// The day of an emission as the XML writes it ("2026-03-18T10:00:00-03:00" or "2026-03-18").
std::optional<fiscal::DateTime> diaDaEmissao(const QString& emissao) {
  const QDate dia = QDate::fromString(emissao.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!dia.isValid()) return std::nullopt;
  return app::fromQDate(dia);
}

// The code of the complementary information (0450) under which the referenced documents (C113)
// are declared.
constexpr const char* kInformacaoReferencias = "1";

}  // namespace

bool TSPED_EFD::referenciasDaNota(const QString& chave, const QString& documento,
                                  const std::string& participante, bool saida) {
  const std::optional<IdeDoXml> xml = leIde(conexao_, chave);
  if (!xml) return false;
  const bool devolucao = xml->finalidade == QStringLiteral("4");
  Registro* c110 = nullptr;
  for (const QString& referenciada : xml->chaves) {
    const std::optional<bool> propria = ChaveEmitidaPor(referenciada, cnpjEmpresa_);
    if (!propria) continue;
    if (c110 == nullptr) {
      if (!sped_.Bloco_0.Registro0450.LocalizaRegistro(kInformacaoReferencias)) {
        Registro& r0450 = sped_.Bloco_0.Registro0450New();
        r0450.setTexto("COD_INF", kInformacaoReferencias);
        r0450.setTexto("TXT", "DOCUMENTO FISCAL REFERENCIADO");
      }
      c110 = &sped_.Bloco_C.RegistroC110New();
      c110->setTexto("COD_INF", kInformacaoReferencias);
      c110->setTexto("TXT_COMPL", "");
    }
    // The referenced note as the database holds it: a sale of the company's, an entry, or a stored
    // XML. A note held only as XML, or not at all, is the same participant's, issued by whom its
    // key says, a return referencing an operation the other way, any other note one the same way.
    // Its date is never made up: a note the database does not hold is dated by the operator.
    bool operacaoSaida = devolucao ? !saida : saida;
    bool emissaoPropria = *propria;
    std::string codigoParticipante = participante;
    std::optional<fiscal::DateTime> data;
    app::SqlQuery venda(conexao_, QStringLiteral("select first 1 p.idcliente, ") + DataDocumento() +
                                      QStringLiteral(" from pedido p\n"
                                                     "where p.chave_nfe = :pChave\n"
                                                     "order by p.id"));
    venda.params().setValue(QStringLiteral("pChave"), referenciada);
    const app::SqlQuery::Result vendas = venda.open();
    if (!vendas.rows.empty()) {
      operacaoSaida = true;
      emissaoPropria = true;
      codigoParticipante = "C" + CodigoComZeros(vendas.rows[0][0].toLongLong(), 5);
      data = app::fromQDate(vendas.rows[0][1].toDateTime().date());
    } else {
      app::SqlQuery compra(conexao_, QStringLiteral("select first 1 c.idfornecedor,\n"
                                                    "coalesce(c.data_emissao, c.data_compra)\n"
                                                    "from compras c\n"
                                                    "where c.chave_nfe = :pChave\n"
                                                    "and c.cancelado = 'N'\n"
                                                    "order by c.id"));
      compra.params().setValue(QStringLiteral("pChave"), referenciada);
      const app::SqlQuery::Result compras = compra.open();
      if (!compras.rows.empty()) {
        operacaoSaida = false;
        codigoParticipante = "F" + CodigoComZeros(compras.rows[0][0].toLongLong(), 5);
        data = app::fromQDate(compras.rows[0][1].toDateTime().date());
      }
    }
    if (!data) {
      if (const std::optional<IdeDoXml> guardada = leIde(conexao_, referenciada))
        data = diaDaEmissao(guardada->emissao);
    }
    if (!data) {
      const auto informada = sDatasReferenciadas.find(referenciada);
      if (informada != sDatasReferenciadas.end()) data = informada->second;
    }
    if (!data) {
      throw EDadoSPED(
          QStringLiteral("A NF-e %1 (%3) referencia a nota de chave %2, que o banco não tem (nem "
                         "como "
                         "venda, nem como compra, nem o XML dela): a data de emissão dessa nota, "
                         "que o registro C113 declara, não é conhecida. Informe-a ao gerar o "
                         "arquivo, com a opção --datas-referenciadas %2=dd/mm/aaaa do comando "
                         "emissor-sped efd (várias separadas por vírgula), e gere o arquivo de "
                         "novo.")
              .arg(chave, referenciada, documento));
    }
    Registro& c113 = sped_.Bloco_C.RegistroC113New();
    c113.setCodigo("IND_OPER", operacaoSaida ? fiscal::sped::tpSaidaPrestacao
                                             : fiscal::sped::tpEntradaAquisicao);
    c113.setCodigo("IND_EMIT",
                   emissaoPropria ? fiscal::sped::edEmissaoPropria : fiscal::sped::edTerceiros);
    c113.setTexto("COD_PART", codigoParticipante);
    c113.setTexto("COD_MOD", utf8(modeloDaChave(referenciada)));
    c113.setTexto("SER", utf8(serieDaChave(referenciada)));
    c113.setTexto("SUB", "");
    c113.setTexto("NUM_DOC", std::to_string(referenciada.mid(25, 9).toLongLong()));
    c113.setData("DT_DOC", data->datePart());
    c113.setTexto("CHV_DOCe", utf8(referenciada));
  }
  return xml->finalidade == QStringLiteral("2");
}

// Per note, as the two below: its items by IX_COMPRAS_ITENS_IDCOMPRA or IX_PEDIDO_ITENS_IDPEDIDO.
bool TSPED_EFD::NotaPossuiST(int id, int tipo) {
  const QString sql = tipo == 0 ? QStringLiteral(
                                      "select first 1 i.idcompra from compras_itens i\n"
                                      "where i.idcompra = :pID\n")
                                : QStringLiteral(
                                      "select first 1 i.idpedido from pedido_itens i\n"
                                      "where i.idpedido = :pID\n") +
                                      ItemDaNota();
  // A CSOSN with ST (201 to 203) in a purchase's situation or a sale's CSOSN counts as well.
  app::SqlQuery consulta(
      conexao_, sql +
                    QStringLiteral("and i.base_icms_st > 0\n"
                                   "and (right(trim(i.cst), 2) in ('10', '60', '70')\n"
                                   "or trim(i.cst) in ('201', '202', '203')") +
                    (tipo == 0 ? QStringLiteral(")")
                               : QStringLiteral("\nor trim(i.csosn) in ('201', '202', '203'))")));
  consulta.params().setValue(QStringLiteral("pID"), id);
  return !consulta.open().rows.empty();
}

bool TSPED_EFD::NotaPossuiIPI(int id, int tipo) {
  app::SqlQuery consulta(
      conexao_, tipo == 0 ? QStringLiteral("select first 1 i.idcompra from compras_itens i\n"
                                           "where i.idcompra = :pID\n"
                                           "and i.valor_ipi > 0")
                          : QStringLiteral("select first 1 i.idpedido from pedido_itens i\n"
                                           "where i.idpedido = :pID\n"
                                           "and i.valor_ipi > 0\n") +
                                ItemDaNota());
  consulta.params().setValue(QStringLiteral("pID"), id);
  return !consulta.open().rows.empty();
}

QString TSPED_EFD::UFContato(int id) {
  app::SqlQuery consulta(conexao_, QStringLiteral("select c.uf_end from contato c\n"
                                                  "where c.id = :pCodigo"));
  consulta.params().setValue(QStringLiteral("pCodigo"), id);
  const app::SqlQuery::Result resultado = consulta.open();
  return resultado.rows.empty() ? QString() : resultado.rows[0][0].toString().trimmed();
}

QString TSPED_EFD::UFDaST(const QString& cfop, int participante, const QString& documento) {
  const QChar destino = cfop.isEmpty() ? QChar() : cfop.front();
  const bool interna = destino == u'1' || destino == u'5';
  const QString uf = interna ? ufEmpresa_ : UFContato(participante);
  if (uf.isEmpty()) {
    throw EDadoSPED(
        interna
            ? QStringLiteral("A empresa não tem UF no cadastro: o ICMS-ST de %1 (CFOP %2) não "
                             "tem a que estado pertence. Corrija o cadastro e gere o arquivo de "
                             "novo.")
                  .arg(documento, cfop)
            : QStringLiteral("O participante %1 de %2 não tem UF no cadastro: o ICMS-ST da "
                             "operação (CFOP %3) não tem a que estado pertence. Corrija o "
                             "cadastro e gere o arquivo de novo.")
                  .arg(participante)
                  .arg(documento, cfop));
  }
  return uf;
}

void TSPED_EFD::AcumulaSTPorUF(app::ClientDataSet& CdsUFST, const QString& UF, Money retencao,
                               Money devolucao, Money ressarcimento) {
  const char* campos[] = {"RETENCAO", "DEVOLUCAO", "RESSARCIMENTO"};
  if (!CdsUFST.locate(QStringLiteral("UF"), {UF})) {
    CdsUFST.append();
    CdsUFST.fieldByName(QStringLiteral("UF")).setAsString(UF);
    for (const char* campo : campos)
      CdsUFST.fieldByName(QString::fromLatin1(campo)).setAsMoney(Money());
  } else {
    CdsUFST.edit();
  }
  const Money valores[] = {retencao, devolucao, ressarcimento};
  for (std::size_t i = 0; i < std::size(campos); ++i) {
    app::Field& campo = CdsUFST.fieldByName(QString::fromLatin1(campos[i]));
    campo.setAsMoney(campo.asMoney() + valores[i]);
  }
  CdsUFST.post();
}

QString TSPED_EFD::TanqueDoProduto(int idProduto) {
  app::SqlQuery consulta(conexao_, QStringLiteral("select t.tanque_numero\n"
                                                  "from tanques_abastec t\n"
                                                  "where t.id_produto = :pProduto\n"
                                                  "order by t.tanque_numero"));
  consulta.params().setValue(QStringLiteral("pProduto"), idProduto);
  const app::SqlQuery::Result resultado = consulta.open();
  return resultado.rows.empty() ? QString() : resultado.rows[0][0].toString().trimmed();
}

bool TSPED_EFD::PedidoPossuiItens(int id) {
  return NotaPossuiItens(id, 1);
}

bool TSPED_EFD::NotaPossuiItens(int id, int tipo) {
  app::SqlQuery consulta(conexao_, tipo == 0
                                       ? QStringLiteral("select first 1 i.id from compras_itens i\n"
                                                        "where i.idcompra = :pID")
                                       : QStringLiteral("select first 1 i.id from pedido_itens i\n"
                                                        "where i.idpedido = :pID"));
  consulta.params().setValue(QStringLiteral("pID"), id);
  return !consulta.open().rows.empty();
}

}  // namespace fiscalfiles
