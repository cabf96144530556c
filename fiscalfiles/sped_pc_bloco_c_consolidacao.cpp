// The consolidations of block C of the EFD-Contribuições feeder: per product the sale notes of
// model 55 (C180 with C181/C185) and the purchase notes (C190 with C191/C195) of the
// establishment's period, and the fiscal-printer coupons (C490 with C491/C495). A note's item rows
// count as its own C170 would count them.

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/routines/library.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/importacao_sql.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/sped_pc_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace pc;

// An item row's situation code, CFOP and rate as stored, ordered as the engine orders them.
struct ChaveDaLinha {
  QString cst;
  QString cfop;
  double aliquota = 0;
  bool operator<(const ChaveDaLinha& outra) const {
    return std::tie(cst, cfop, aliquota) < std::tie(outra.cst, outra.cfop, outra.aliquota);
  }
};
// What the rows of one key add up to, and the first note that holds them.
struct SomaDaLinha {
  fiscal::Money valor;
  fiscal::Money base;
  std::int64_t pedido = std::numeric_limits<std::int64_t>::max();
};
// The purchase rows of one product, supplier, situation code, CFOP and rate as stored, added up,
// with their first purchase.
struct LinhaDaCompra {
  QString participante;
  QString cst;
  QString cfop;
  double aliquota;
  std::int64_t compra;  // the purchase's id, or the return's order's
  fiscal::Money valor;
  fiscal::Money base;
  bool devolucao = false;      // a customer's return: `compra` is an order
  fiscal::Money contribuicao;  // a return's, as its items carry it
};
// A product's NCM and the value of its rows.
struct ProdutoDaEntrada {
  std::string ncm;
  fiscal::Money valor;
};
// A product's sums for PIS (0) and COFINS (1).
using SomasDoProduto = std::array<std::map<ChaveDaLinha, SomaDaLinha>, 2>;

}  // namespace

void TSPED_PC::itensDasNotasProprias(const Periodo& periodo, bool devolucoes,
                                     const std::function<void(const ItemDaNotaPropria&)>& soma) {
  // The authorized notes of the establishment's period, as C100 takes them, but the NFC-e
  // (declared in their own C100); a customer's return is the company's own note of an entry.
  const QString doPeriodo = PedidoNoPeriodo() +
                            QStringLiteral(
                                "and p.cancelado = 'N'\n"
                                "and p.numero_doc is not null\n"
                                "and NFE_AUTORIZADA(p.status_nfe) = 1\n") +
                            ForaDaNfce() +
                            (devolucoes ? QStringLiteral("and ") : QStringLiteral("and not ")) +
                            NotaDeEntradaDoPedido() + QStringLiteral("\n") +
                            QStringLiteral(
                                "and p.idempresa = :pEmpresa\n"
                                "and cf.apropriar_icms_ap = 'N'\n");
  // The month's notes walked once, forward, and each note's item rows with their shares of its
  // charges as its own C170 would take them; the engine sorts no more than the notes' ids: a
  // note's rows are read by IX_PEDIDO_ITENS_IDPEDIDO.
  const auto pedidos = periodo.percorre(
      QStringLiteral("select p.id from pedido p\n"
                     "left outer join classificacao cf on p.id_classificacao = cf.id\n") +
      doPeriodo + QStringLiteral("order by p.id"));
  const QString sqlDaNota = sqlEncargos(
      QStringLiteral("from pedido p\n"
                     "inner join pedido_itens i on i.idpedido = p.id\n"
                     "left outer join contato ct on p.idcliente = ct.id\n"),
      QStringLiteral("where p.id = :pNota\n") + ItemDaNota(), Documento::venda,
      QStringLiteral("0 as grupo"),
      QStringLiteral("i.idproduto,i.cst_pis,i.cst_cofins,i.cfop,i.aliq_pis,i.aliq_cofins,\n"
                     "i.valor_total as val_prod,i.base_pis,i.base_cofins,ct.cnpj_cpf,\n"
                     "i.valor_pis,i.valor_cofins,\n") +
          EncargosNaBase() + QStringLiteral(" as encargos_na_base"));
  struct LinhaDoItem {
    ItemDaNotaPropria item;
    fiscal::Money valor;
    bool encargosNaBase;
  };
  std::vector<LinhaDoItem> daNota;
  for (; !pedidos->eof(); pedidos->next()) {
    const auto linhas = periodo.percorre(
        sqlDaNota,
        {{QStringLiteral("pNota"),
          static_cast<qlonglong>(pedidos->fieldByName(QStringLiteral("id")).asLargeInt())}});
    const LinhaDoCursor linha(*linhas);
    percorreEncargos(
        *linhas,
        [&] {
          daNota.push_back({{linha.inteiro("idproduto"),
                             linha.inteiro("nota"),
                             linha.texto("cnpj_cpf"),
                             linha.texto("cfop"),
                             {linha.texto("cst_pis"), linha.texto("cst_cofins")},
                             {linha.numero("aliq_pis"), linha.numero("aliq_cofins")},
                             fiscal::Money(),
                             {linha.valor("base_pis"), linha.valor("base_cofins")},
                             {linha.valor("valor_pis"), linha.valor("valor_cofins")}},
                            linha.valor("val_prod"),
                            linha.inteiro("encargos_na_base") == 1});
        },
        [&](const std::vector<PartesDaLinha>& partes) {
          for (std::size_t i = 0; i < daNota.size(); ++i) {
            ItemDaNotaPropria& item = daNota[i].item;
            // The row's value net of every discount its note gives it (VL_DESC stays 0) with its
            // share of the note's charges; the charges are part of a taxed row's base.
            item.receita = ReceitaDaVenda(daNota[i].valor, partes[i]);
            for (const int tributo : {0, 1}) {
              item.base[tributo] =
                  BaseDaVenda(item.base[tributo], partes[i].encargos, daNota[i].encargosNaBase);
              item.valor[tributo] = ContribuicaoDaVenda(item.valor[tributo], item.base[tributo],
                                                        item.aliquota[tributo], partes[i].encargos,
                                                        daNota[i].encargosNaBase);
            }
            soma(item);
          }
          daNota.clear();
        });
  }
}

void TSPED_PC::consolidacaoSaidas(const Periodo& periodo) {
  app::ClientDataSet& soma = *CdsConsolidacao;
  const Linha consolidado(soma);
  // The sale notes' item rows added up per product, for PIS and for COFINS, by situation code,
  // CFOP and rate as stored. Only these sums outlive the walk.
  std::map<std::int64_t, SomasDoProduto> somas;
  itensDasNotasProprias(periodo, false, [&](const ItemDaNotaPropria& item) {
    for (const int tributo : {0, 1}) {
      SomaDaLinha& linhaDoProduto =
          somas[item.produto][tributo][{item.cst[tributo], item.cfop, item.aliquota[tributo]}];
      linhaDoProduto.pedido = std::min(linhaDoProduto.pedido, item.pedido);
      linhaDoProduto.valor += item.receita;
      linhaDoProduto.base += item.base[tributo];
    }
  });
  progresso().Mensagem(QStringLiteral("Consolidação de saídas"));
  progresso().Maximo(static_cast<int>(somas.size()));
  progresso().ProcessaMensagens();
  int contador = 0;
  // The products in the order of their codes; a code with no product registered has no C180.
  for (const auto& [idProduto, doProduto] : somas) {
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
    // By PK_PRODUTOS, once per product.
    const auto produto = periodo.percorre(
        QStringLiteral("select pr.codigo_ncm from produtos pr where pr.id = :pProduto"),
        {{QStringLiteral("pProduto"), static_cast<qlonglong>(idProduto)}});
    if (produto->eof()) continue;
    abreEstabelecimentoC();
    Registro& c180 = sped_.Bloco_C.RegistroC180New();
    c180.setTexto("COD_MOD", "55");
    c180.setData("DT_DOC_INI", periodo.inicio());
    c180.setData("DT_DOC_FIN", periodo.fim());
    c180.setTexto("COD_ITEM", std::to_string(idProduto));
    c180.setTexto("COD_NCM", LinhaDoCursor(*produto).utf8Aparado("codigo_ncm"));
    c180.setTexto("EX_IPI", "");
    fiscal::Money totalDoProduto;

    // The product's lines, for PIS (C181) and then COFINS (C185).
    for (const bool pis : {true, false}) {
      const QString tributo = pis ? QStringLiteral("pis") : QStringLiteral("cofins");
      soma.emptyDataSet();
      {
        // Each sum in the order of its code, CFOP and rate as stored, the first note of the
        // first one whose code or CFOP is refused named.
        for (const auto& [chave, somaDaLinha] : doProduto[pis ? 0 : 1]) {
          const QString documento = nomePedido(somaDaLinha.pedido);
          const int codigo = NumeroCst(chave.cst, pis ? RegistroCst::C181 : RegistroCst::C185,
                                       documento, QStringLiteral("cst_") + tributo);
          const QString cst = QString::fromStdString(fiscal::ZeroFilledInt(2, codigo));
          const QString cfop = QString::fromStdString(CfopDaColuna(chave.cfop, documento));
          const double aliquota = chave.aliquota;
          if (soma.locate(QStringLiteral("CST;CFOP;ALIQ"), {cst, cfop, aliquota})) {
            soma.edit();
          } else {
            soma.append();
            soma.fieldByName(QStringLiteral("CST")).setAsString(cst);
            soma.fieldByName(QStringLiteral("CFOP")).setAsString(cfop);
            soma.fieldByName(QStringLiteral("ALIQ")).setAsFloat(aliquota);
            for (const char* campo : {"VL_ITEM", "VL_DESC", "VL_BC", "VL"})
              soma.fieldByName(QString::fromUtf8(campo)).setAsMoney(fiscal::Money());
          }
          const auto acrescenta = [&](const char* campo, fiscal::Money valor) {
            app::Field& total = soma.fieldByName(QString::fromUtf8(campo));
            total.setAsMoney(total.asMoney() + valor);
          };
          acrescenta("VL_ITEM", somaDaLinha.valor);
          acrescenta("VL_BC", somaDaLinha.base);
          soma.fieldByName(QStringLiteral("VL"))
              .setAsMoney(ValorPelaAliquota(consolidado.valor("VL_BC"), aliquota));
          soma.post();
        }
      }
      for (soma.first(); !soma.eof(); soma.next()) {
        const int codigo = consolidado.texto("CST").toInt();
        Registro& registro =
            pis ? sped_.Bloco_C.RegistroC181New() : sped_.Bloco_C.RegistroC185New();
        const std::string sufixo = pis ? "PIS" : "COFINS";
        if (pis) {
          PoeCstPis(registro, "CST_PIS", codigo);
        } else {
          PoeCstCofins(registro, "CST_COFINS", codigo);
        }
        registro.setTexto("CFOP", utf8(consolidado.texto("CFOP")));
        registro.setValor("VL_ITEM", consolidado.valor("VL_ITEM"));
        registro.setValor("VL_DESC", consolidado.valor("VL_DESC"));
        if (pis) totalDoProduto += consolidado.valor("VL_ITEM");
        registro.setValor("VL_BC_" + sufixo, consolidado.valor("VL_BC"));
        registro.setNumero("ALIQ_" + sufixo, consolidado.numero("ALIQ"));
        registro.setInteiro("QUANT_BC_" + sufixo, 0);
        registro.setInteiro("ALIQ_" + sufixo + "_QUANT", 0);
        registro.setValor("VL_" + sufixo, consolidado.valor("VL"));
        registro.setTexto("COD_CTA", "");
      }
    }
    c180.setValor("VL_TOT_ITEM", totalDoProduto);
  }
}

namespace pc {

void PoeDeclaracaoDeImportacao(fiscal::sped::Registro& registro, const Linha& declaracao) {
  registro.setTexto("COD_DOC_IMP", "0");
  registro.setTexto("NUM_DOC_IMP", declaracao.utf8Aparado("numero_di"));
  registro.setValor("VL_PIS_IMP", declaracao.valor("pis_importacao"));
  registro.setValor("VL_COFINS_IMP", declaracao.valor("cofins_importacao"));
  registro.setTexto("NUM_ACDRAW", "");
}

}  // namespace pc

void TSPED_PC::consolidacaoEntradas(const Periodo& periodo, bool compras) {
  // The purchase notes of the establishment's period authorised or with no status, as C100
  // takes them.
  const QString juncoes = QStringLiteral(
      "from compras c\n"
      "left outer join classificacao cf on c.id_classificacao = cf.id\n"
      "inner join compras_itens i on i.idcompra = c.id\n");
  const QString notas = QStringLiteral(
      "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
      "and c.cancelado = 'N'\n"
      "and c.nota is not null\n"
      "and NFE_AUTORIZADA_OU_SEM_STATUS(c.status_nfe) = 1\n"
      "and c.idempresa = :pEmpresa\n"
      "and cf.apropriar_icms_ap in ('N', 'S')\n");
  // The rows the consolidation declares: those for the fixed assets give no credit through the
  // documents (their credit, where the law gives one, is the accountant's F120/F130), though
  // they still weigh in their notes' charges.
  const QString foraDoAtivo =
      QStringLiteral("and not ") +
      QString::fromStdString(EntradaDoAtivoSql("cf.apropriar_icms_ap", "i.cfop")) +
      QStringLiteral("\n");
  // The products with their NCM and the value of their rows, in the order of their codes.
  std::map<std::int64_t, ProdutoDaEntrada> produtos;
  if (compras) {
    const auto daCompra = periodo.percorre(
        QStringLiteral("select i.idproduto,pr.codigo_ncm,\n"
                       "sum(i.valor_total) as val_prod\n") +
        juncoes + QStringLiteral("inner join produtos pr on i.idproduto = pr.id\n") + notas +
        foraDoAtivo +
        QStringLiteral("group by i.idproduto,pr.codigo_ncm\n"
                       "order by i.idproduto"));
    const LinhaDoCursor produto(*daCompra);
    for (; !daCompra->eof(); daCompra->next())
      produtos[produto.inteiro("idproduto")] = {produto.utf8Aparado("codigo_ncm"),
                                                produto.valor("val_prod")};
  }
  // Each item row's share of its note's freight, insurance and other charges: paid by the buyer,
  // they are part of the goods' cost, so of the credit's base.
  const std::map<std::int64_t, PartesDaLinha> encargosPorLinha =
      compras ? encargosDosItens(periodo, sqlEncargos(juncoes, notas, Documento::compra))
              : std::map<std::int64_t, PartesDaLinha>();
  // The item rows by product, supplier, situation code, CFOP and rate, for PIS or for COFINS.
  const auto detalheDe = [&](const QString& tributo) {
    return periodo.percorre(
        QStringLiteral("select i.id,i.idproduto,f.cnpj_cpf,i.cst_%1 as cst,i.cfop,\n"
                       "i.aliq_%1 as aliq,c.id as id_compra,\n"
                       "i.valor_total as val_prod,i.base_%1 as val_base,\n"
                       "i.valor_icms as val_icms\n")
            .arg(tributo) +
        juncoes + QStringLiteral("left outer join contato f on c.idfornecedor = f.id\n") + notas +
        foraDoAtivo +
        QStringLiteral("order by i.idproduto,f.cnpj_cpf,i.cst_%1,i.cfop,i.aliq_%1,c.id,i.id")
            .arg(tributo));
  };
  // Each product's lines, for PIS (0) and then COFINS (1): one query at a time is walked to its
  // end, so the engine never sorts the month's purchase rows twice at once.
  std::array<std::map<std::int64_t, std::vector<LinhaDaCompra>>, 2> linhasDoProduto;
  for (const int tributo : {0, 1}) {
    if (!compras) break;
    const auto linhas = detalheDe(tributo == 0 ? QStringLiteral("pis") : QStringLiteral("cofins"));
    const LinhaDoCursor linha(*linhas);
    while (!linhas->eof()) {
      // The rows of one product, supplier, code, CFOP and rate, added up.
      const std::int64_t idProduto = linha.inteiro("idproduto");
      LinhaDaCompra soma{linha.texto("cnpj_cpf"),
                         linha.texto("cst"),
                         linha.texto("cfop"),
                         linha.numero("aliq"),
                         linha.inteiro("id_compra"),
                         {},
                         {},
                         false,
                         {}};
      for (; !linhas->eof() && linha.inteiro("idproduto") == idProduto &&
             linha.texto("cnpj_cpf") == soma.participante && linha.texto("cst") == soma.cst &&
             linha.texto("cfop") == soma.cfop && linha.numero("aliq") == soma.aliquota;
           linhas->next()) {
        const auto parte = encargosPorLinha.find(linha.inteiro("id"));
        const fiscal::Money encargos =
            parte == encargosPorLinha.end() ? fiscal::Money() : parte->second.encargos;
        soma.valor += linha.valor("val_prod");
        soma.base += BaseDoCredito(linha.valor("val_base"), encargos, soma.cfop,
                                   linha.valor("val_icms"), periodo.inicio());
      }
      linhasDoProduto[tributo][idProduto].push_back(soma);
    }
  }
  // The customer's returns of sales (Leis 10.637/2002 and 10.833/2003, art. 3 VIII): their item
  // rows as the return's own C170 would carry them, added up per product, customer, situation
  // code, CFOP and rate after the product's purchases. An empty code reads as an entry's, as
  // the return's C170 reads it.
  {
    using Chave = std::tuple<QString, QString, QString, double>;
    std::array<std::map<std::int64_t, std::map<Chave, LinhaDaCompra>>, 2> devolvido;
    itensDasNotasProprias(periodo, true, [&](const ItemDaNotaPropria& item) {
      const auto registrado = produtos.find(item.produto);
      if (registrado == produtos.end()) {
        // By PK_PRODUTOS, once per product; a code with no product registered has no C190.
        const auto cadastro = periodo.percorre(
            QStringLiteral("select pr.codigo_ncm from produtos pr where pr.id = :pProduto"),
            {{QStringLiteral("pProduto"), static_cast<qlonglong>(item.produto)}});
        if (cadastro->eof()) return;
        produtos[item.produto].ncm = LinhaDoCursor(*cadastro).utf8Aparado("codigo_ncm");
      }
      produtos[item.produto].valor += item.receita;
      for (const int tributo : {0, 1}) {
        const QString cst = QString::number(
            NumeroCst(item.cst[tributo], RegistroCst::C170Entrada, nomePedido(item.pedido),
                      tributo == 0 ? QStringLiteral("cst_pis") : QStringLiteral("cst_cofins")));
        LinhaDaCompra& soma = devolvido[tributo][item.produto][{item.participante, cst, item.cfop,
                                                                item.aliquota[tributo]}];
        if (!soma.devolucao) {
          soma = {item.participante,
                  cst,
                  item.cfop,
                  item.aliquota[tributo],
                  item.pedido,
                  {},
                  {},
                  true,
                  {}};
        }
        soma.compra = std::min(soma.compra, item.pedido);
        soma.valor += item.receita;
        soma.base += item.base[tributo];
        soma.contribuicao += item.valor[tributo];
      }
    });
    for (const int tributo : {0, 1})
      for (const auto& [idProduto, linhas] : devolvido[tributo])
        for (const auto& [chave, soma] : linhas)
          linhasDoProduto[tributo][idProduto].push_back(soma);
  }
  progresso().Mensagem(QStringLiteral("Consolidação de entradas"));
  progresso().Maximo(static_cast<int>(produtos.size()));
  progresso().ProcessaMensagens();
  // Each product's import declarations (C199), in the products' order; a return has none.
  std::unique_ptr<app::DataSetTriplet> daCompra;
  if (compras) {
    daCompra = periodo.abre(QStringLiteral("select i.idproduto,\n") + SomasDaDeclaracaoSql() +
                            juncoes + notas + ItemComDeclaracaoSql(true) +
                            QStringLiteral("group by i.idproduto,trim(i.numero_di)\n"
                                           "order by 1,5"));
    daCompra->Cds.first();
  }
  int contador = 0;
  for (const auto& [idProduto, produto] : produtos) {
    abreEstabelecimentoC();
    Registro& c190 = sped_.Bloco_C.RegistroC190New();
    c190.setTexto("COD_MOD", "55");
    c190.setData("DT_REF_INI", periodo.inicio());
    c190.setData("DT_REF_FIN", periodo.fim());
    c190.setTexto("COD_ITEM", std::to_string(idProduto));
    c190.setTexto("COD_NCM", produto.ncm);
    c190.setTexto("EX_IPI", "");
    c190.setValor("VL_TOT_ITEM", produto.valor);

    // The product's lines: PIS (C191), then COFINS (C195).
    for (const bool pis : {true, false}) {
      const QString tributo = pis ? QStringLiteral("pis") : QStringLiteral("cofins");
      const auto& porProduto = linhasDoProduto[pis ? 0 : 1];
      const auto doProduto = porProduto.find(idProduto);
      if (doProduto == porProduto.end()) continue;
      for (const LinhaDaCompra& soma : doProduto->second) {
        const QString documento =
            soma.devolucao ? nomePedido(soma.compra) : nomeCompra(soma.compra);
        const int codigo = NumeroCst(soma.cst, pis ? RegistroCst::C191 : RegistroCst::C195,
                                     documento, QStringLiteral("cst_") + tributo);
        const std::string cfop = CfopDaColuna(soma.cfop, documento);
        Registro& registro =
            pis ? sped_.Bloco_C.RegistroC191New() : sped_.Bloco_C.RegistroC195New();
        const std::string sufixo = pis ? "PIS" : "COFINS";
        registro.setTexto("CNPJ_CPF_PART", app::SomenteNumeros(utf8(soma.participante)));
        if (pis) {
          PoeCstPis(registro, "CST_PIS", codigo);
        } else {
          PoeCstCofins(registro, "CST_COFINS", codigo);
        }
        registro.setTexto("CFOP", cfop);
        // The rows' values net of their discounts (VL_DESC is then 0); the base takes the
        // charges in.
        registro.setValor("VL_ITEM", soma.valor);
        registro.setValor("VL_DESC", fiscal::Money());
        registro.setValor("VL_BC_" + sufixo, soma.base);
        registro.setNumero("ALIQ_" + sufixo, soma.aliquota);
        registro.setInteiro("QUANT_BC_" + sufixo, 0);
        registro.setInteiro("ALIQ_" + sufixo + "_QUANT", 0);
        registro.setValor("VL_" + sufixo, soma.devolucao
                                              ? soma.contribuicao
                                              : ValorPelaAliquota(soma.base, soma.aliquota));
        registro.setTexto("COD_CTA", "");
      }
    }
    if (daCompra) {
      app::ClientDataSet& cdsDeclaracoes = daCompra->Cds;
      const Linha declaracao(cdsDeclaracoes);
      while (!cdsDeclaracoes.eof() && declaracao.inteiro("idproduto") < idProduto)
        cdsDeclaracoes.next();
      for (; !cdsDeclaracoes.eof() && declaracao.inteiro("idproduto") == idProduto;
           cdsDeclaracoes.next())
        PoeDeclaracaoDeImportacao(sped_.Bloco_C.RegistroC199New(), declaracao);
    }
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

void TSPED_PC::consolidacaoCupons(const Periodo& periodo, fiscal::DateTime pDatai,
                                  fiscal::DateTime pDataf) {
  // The fiscal-printer orders not cancelled, by their delivery date like every other section.
  const QString juncoes = QStringLiteral(
      "from pedido p\n"
      "inner join pedido_itens i on i.idpedido = p.id\n"
      "left outer join classificacao cf on p.id_classificacao = cf.id\n");
  const QString cupons = PedidoNoPeriodo() +
                         QStringLiteral(
                             "and p.cancelado = 'N'\n"
                             "and p.coo > 0\n"
                             "and p.idempresa = :pEmpresa\n") +
                         ItemDaNota();
  if (periodo.abre(QStringLiteral("select first 1 i.idproduto ") + juncoes + cupons)->Cds.isEmpty())
    return;
  abreEstabelecimentoC();
  Registro& c490 = sped_.Bloco_C.RegistroC490New();
  c490.setData("DT_DOC_INI", pDatai.datePart());
  c490.setData("DT_DOC_FIN", pDataf.datePart());
  c490.setTexto("COD_MOD", "2D");
  progresso().ProcessaMensagens();
  progresso2().Posicao(25);

  for (const bool pis : {true, false}) {
    const QString tributo = pis ? QStringLiteral("pis") : QStringLiteral("cofins");
    const auto detalhe =
        periodo.abre(QStringLiteral("select i.idproduto,i.cst_%1 as cst,i.cfop,i.aliq_%1 as aliq,\n"
                                    "min(p.id) as id_pedido,\n"
                                    "sum(i.valor_total) as val_prod,\n"
                                    "sum(i.desconto) as val_desc\n")
                         .arg(tributo) +
                     juncoes + cupons +
                     QStringLiteral("and cf.apropriar_icms_ap = 'N'\n"
                                    "group by i.idproduto,i.cst_%1,i.cfop,i.aliq_%1\n"
                                    "order by i.idproduto,i.cst_%1,i.cfop,i.aliq_%1")
                         .arg(tributo));
    app::ClientDataSet& linhas = detalhe->Cds;
    const Linha linha(linhas);
    for (linhas.first(); !linhas.eof(); linhas.next()) {
      const QString documento = nomePedido(linha.inteiro("id_pedido"));
      const int codigo = NumeroCst(linha.texto("cst"), pis ? RegistroCst::C491 : RegistroCst::C495,
                                   documento, QStringLiteral("cst_") + tributo);
      const std::string cfop = CfopDaColuna(linha.texto("cfop"), documento);
      Registro& registro = pis ? sped_.Bloco_C.RegistroC491New() : sped_.Bloco_C.RegistroC495New();
      const std::string sufixo = pis ? "PIS" : "COFINS";
      registro.setTexto("COD_ITEM", std::to_string(linha.inteiro("idproduto")));
      if (pis) {
        PoeCstPis(registro, "CST_PIS", codigo);
      } else {
        PoeCstCofins(registro, "CST_COFINS", codigo);
      }
      registro.setTexto("CFOP", cfop);
      registro.setValor("VL_ITEM", linha.valor("val_prod"));
      registro.setValor("VL_BC_" + sufixo, linha.valor("val_prod"));
      registro.setNumero("ALIQ_" + sufixo, linha.numero("aliq"));
      registro.setInteiro("QUANT_BC_" + sufixo, 0);
      registro.setInteiro("ALIQ_" + sufixo + "_QUANT", 0);
      registro.setValor("VL_" + sufixo,
                        ValorPelaAliquota(linha.valor("val_prod"), linha.numero("aliq")));
      registro.setTexto("COD_CTA", "");
    }
    progresso().ProcessaMensagens();
    progresso2().Posicao(pis ? 29 : 30);
  }
}

}  // namespace fiscalfiles
