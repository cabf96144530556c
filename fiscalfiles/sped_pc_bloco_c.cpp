// Block C of the EFD-Contribuições feeder: per establishment (C010) its notes one by one (C100
// with their items, C170, or an NFC-e's analytic records, C175) or, in the consolidated
// bookkeeping, the NFC-e alone and the consolidations of sped_pc_bloco_c_consolidacao.cpp.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/routines/library.h"
#include "app/routines/pis_cofins_do_item.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/importacao_sql.h"
#include "fiscalfiles/indicador_frete.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/situacao_tributaria.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/sped_pc_consulta.h"

namespace fiscalfiles {

// What tells the purchase notes from the sale notes.
struct TSPED_PC::Notas {
  Documento documento;
  const char* mensagem;         // the progress label
  QString sqlDocumentos;        // the period's notes of the establishment
  QString sqlQuantas;           // how many they are (column quantas)
  QString sqlItens;             // a note's items, :pNota
  bool (*usa)(const QString&);  // the status test
  const char* participante;     // the code's letter
  const char* colunaParticipante;
  const char* colunaNumero;
  const char* colunaData;
  RegistroCst cst;       // how C170 reads a code 0
  const char* ipiVazio;  // the IPI situation of an empty column
};

namespace {

using fiscal::sped::Registro;
using namespace pc;

// The columns a note's item rows are grouped by into its C170 (with their product's unit).
const char* const kColunasDoItem[] = {"idproduto", "aliq_icms",   "aliq_icms_st", "aliq_ipi",
                                      "aliq_pis",  "aliq_cofins", "cst",          "cfop",
                                      "cst_ipi",   "cst_pis",     "cst_cofins"};

QString ColunasDoItem(const QString& alias) {
  QStringList colunas;
  for (const char* coluna : kColunasDoItem)
    colunas << alias + u'.' + QString::fromUtf8(coluna);
  return colunas.join(QStringLiteral(","));
}

// The "and" that keeps the rows `alias` of table `tabela` that are items of their note: an order's
// cancelled rows are no part of its note; a purchase's rows are its supplier's note as entered.
QString SoItensDaNota(const char* tabela, const QString& alias = QStringLiteral("i")) {
  return QString::fromUtf8(tabela) == QStringLiteral("pedido_itens") ? ItemDaNota(alias)
                                                                     : QString();
}

// A note's item rows grouped into its C170. A purchase's rows for the fixed assets are left out:
// their PIS/COFINS credit, where the law gives one, is the F120/F130 of the accountant's
// bookkeeping of the asset, never the document's in block C.
QString sqlItensDaNota(const char* tabela, const char* coluna) {
  const QString colunas = ColunasDoItem(QStringLiteral("i"));
  return QStringLiteral(
             "select %3,pr.unidade,\n"
             "min(i.id) as primeira_linha,\n"
             "sum(i.quantidade) as qtd_produto,\n"
             "sum(i.valor_total) as total_produto,\n"
             "sum(i.desconto) as val_desc,\n"
             "sum(i.base_icms) as val_base_icms,\n"
             "sum(i.valor_icms) as val_icms,\n"
             "sum(i.base_icms_st) as val_base_icms_sub,\n"
             "sum(i.valor_icms_st) as val_icms_sub,\n"
             "sum(i.base_ipi) as val_base_ipi,\n"
             "sum(i.valor_ipi) as val_ipi,\n"
             "sum(i.base_pis) as val_base_pis,\n"
             "sum(i.valor_pis) as val_pis,\n"
             "sum(i.base_cofins) as val_base_cofins,\n"
             "sum(i.valor_cofins) as val_cofins,\n"
             "%5 as val_abatimento,\n"
             "%4 as encargos_na_base from %1 i\n"
             "left outer join produtos pr on i.idproduto = pr.id\n"
             "where i.%2 = :pNota\n")
             .arg(QString::fromUtf8(tabela), QString::fromUtf8(coluna), colunas,
                  QString::fromUtf8(tabela) == QStringLiteral("pedido_itens")
                      ? QStringLiteral("max(%1)").arg(EncargosNaBase())
                      : QStringLiteral("0"),
                  // The ICMS given up that an own note took off its total, as the EFD ICMS/IPI
                  // declares it (a purchase's rows keep none).
                  QString::fromUtf8(tabela) == QStringLiteral("pedido_itens")
                      ? QStringLiteral(
                            "sum(ICMS_DESONERADO_ABATIDO(i.mot_des_icms, i.valor_icms_deson))")
                      : QStringLiteral("cast(0 as numeric(18,4))")) +
         SoItensDaNota(tabela) +
         (QString::fromUtf8(tabela) == QStringLiteral("compras_itens")
              ? QString::fromStdString(ItemForaDoAtivoSql())
              : QString()) +
         QStringLiteral(
             "group by %1,pr.unidade\n"
             "order by primeira_linha")
             .arg(colunas);
}

// The first row (column grupo) of the group of each item row `i` of table `tabela`, whose note is
// its column `coluna`, when the note's items are grouped by `colunas`: the row that a grouped
// query's min(i.id) names, so each row finds its group without a list of the group's rows.
template <std::size_t N>
QString sqlGrupoDoItem(const char* tabela, const char* coluna, const char* const (&colunas)[N]) {
  QStringList iguais;
  for (const char* nome : colunas) {
    // "+ 0" on the product: searched by the items' index of the product too, every item of the
    // product ever sold or bought would be read for each item.
    iguais << (std::strcmp(nome, "idproduto") == 0
                   ? QStringLiteral("o.idproduto + 0 is not distinct from i.idproduto")
                   : QStringLiteral("o.%1 is not distinct from i.%1").arg(QString::fromUtf8(nome)));
  }
  // "o.id + 0": the engine would otherwise find the least id by walking the table's primary key
  // from its start, past the rows of every note before this one; so it reads the note's rows
  // alone (by the index of `coluna`, IX_PEDIDO_ITENS_IDPEDIDO or IX_COMPRAS_ITENS_IDCOMPRA).
  return QStringLiteral("(select min(o.id + 0) from %1 o where o.%2 = i.%2\n")
             .arg(QString::fromUtf8(tabela), QString::fromUtf8(coluna)) +
         SoItensDaNota(tabela, QStringLiteral("o")) + QStringLiteral("and ") +
         iguais.join(QStringLiteral("\nand ")) + QStringLiteral(") as grupo");
}

// The C170 group (sqlItensDaNota's) of each item row.
QString sqlGrupoDoItem(const char* tabela, const char* coluna) {
  return sqlGrupoDoItem(tabela, coluna, kColunasDoItem);
}

// The item rows of note :pNota of `documento`, for sqlEncargos, with their C170 groups.
QString sqlEncargosDaNota(TSPED_PC::Documento documento) {
  return documento == TSPED_PC::Documento::compra
             ? sqlEncargos(QStringLiteral("from compras c\n"
                                          "inner join compras_itens i on i.idcompra = c.id\n"),
                           QStringLiteral("where c.id = :pNota\n"), documento,
                           sqlGrupoDoItem("compras_itens", "idcompra"))
             : sqlEncargos(QStringLiteral("from pedido p\n"
                                          "inner join pedido_itens i on i.idpedido = p.id\n"),
                           QStringLiteral("where p.id = :pNota\n") + ItemDaNota(), documento,
                           sqlGrupoDoItem("pedido_itens", "idpedido"));
}

}  // namespace

void TSPED_PC::DadosBlocoPC_C(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                              fiscal::DateTime pDataf, int /*CodEmp*/, int pEscrApur,
                              bool VerificaSTIPI) {
  CriaConsolidacao();
  estornos_.clear();
  semCompra_.clear();
  avisos_.clear();
  progresso().Maximo(0);
  progresso().Posicao(0);
  Registro& c001 = sped_.Bloco_C.RegistroC001New();
  if (pEscrApur != 2) {
    c001.setCodigo("IND_MOV", fiscal::sped::imSemDados);
    return;
  }
  c001.setCodigo("IND_MOV", fiscal::sped::imComDados);

  // The purchase notes of the establishment's period.
  const QString comprasDoPeriodo = QStringLiteral(
      " from compras c\n"
      "left outer join classificacao cf on c.id_classificacao = cf.id\n"
      "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
      "and c.cancelado = 'N'\n"
      "and c.nota is not null\n"
      "and c.idempresa = :pEmpresa\n"
      "and cf.apropriar_icms_ap in ('N', 'S')\n");
  static const Notas compras{
      Documento::compra,
      "Registros de Entrada",
      QStringLiteral("select c.id,c.idfornecedor,c.nota,c.data_compra,\n"
                     "coalesce(c.data_emissao, c.data_compra) as data_documento,\n"
                     "coalesce((select f.tipo_pagto from forma_pagto f\n"
                     "where f.id = c.id_formapag), 1) as ind_pgto,\n"
                     "c.status_nfe,c.valor,c.valor_total,c.desconto,\n"
                     "c.base_icms,c.valor_icms,c.base_icms_st,c.devolucao,\n"
                     "c.valor_icms_st,c.valor_ipi,c.valor_pis,c.valor_cofins,\n"
                     "c.chave_nfe,c.valor_outros,c.valor_seguro,\n"
                     "c.tipo_frete,c.valor_frete,c.cancelado") +
          comprasDoPeriodo + QStringLiteral("order by c.id"),
      QStringLiteral("select count(*) as quantas") + comprasDoPeriodo,
      sqlItensDaNota("compras_itens", "idcompra"),
      &statusAutorizadaOuVazia,
      "F",
      "idfornecedor",
      "nota",
      "data_compra",
      RegistroCst::C170Entrada,
      "49"};
  // The sale notes of the establishment's period, and those the authority cancelled (with their
  // key and a status a cancellation leaves); `modelo` narrows them by their key's model.
  const auto vendasSql = [](const QString& modelo) {
    return QStringLiteral(
               "select p.id,p.idcliente,p.status_nfe,\n"
               "p.numero_doc,p.data_entrega,\n") +
           DataDocumento() +
           QStringLiteral(
               " as data_documento,\n"
               "p.valor,p.valor_total,p.desconto,p.base_icms,p.valor_icms,\n"
               "p.base_icms_st,p.valor_icms_st,p.valor_ipi,\n"
               "p.valor_pis,p.valor_cofins,p.chave_nfe,\n"
               "p.valor_seguro,p.valor_outros,\n"
               "p.tipo_frete,p.valor_frete,\n") +
           MercadoriasEDescontos() + OutrosDaNota() + PagamentoECancelamentoDaNota() +
           QStringLiteral(",\n") + DirecaoDaNota() + NotasDeVendaDoPeriodo() + modelo +
           QStringLiteral("order by p.id");
  };
  const auto quantasVendas = [](const QString& modelo) {
    return QStringLiteral("select count(*) as quantas") + NotasDeVendaDoPeriodo() + modelo;
  };
  static const Notas vendas{Documento::venda,
                            "Registros de Saidas",
                            vendasSql(QString()),
                            quantasVendas(QString()),
                            sqlItensDaNota("pedido_itens", "idpedido"),
                            &statusAutorizada,
                            "C",
                            "idcliente",
                            "numero_doc",
                            "data_documento",
                            RegistroCst::C170Saida,
                            "99"};
  // The NFC-e, which no consolidation of notes (C180, model 55) takes.
  static const Notas nfce{Documento::venda,
                          "Registros de Saidas",
                          vendasSql(SoNfce()),
                          quantasVendas(SoNfce()),
                          sqlItensDaNota("pedido_itens", "idpedido"),
                          &statusAutorizada,
                          "C",
                          "idcliente",
                          "numero_doc",
                          "data_documento",
                          RegistroCst::C170Saida,
                          "99"};

  const Linha estabelecimento(CdsEmpresa);
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    const Periodo periodo(conexao_, pDatai, pDataf,
                          static_cast<int>(estabelecimento.inteiro("ID")));
    c010Pendente_ = estabelecimento.digitos("CNPJ_CPF");
    if (sEscrituracaoIndividual) {
      if (sNotasEntrada) notas(periodo, compras, VerificaSTIPI);
      notas(periodo, vendas, VerificaSTIPI);
    } else {
      notas(periodo, nfce, VerificaSTIPI);
      consolidacaoSaidas(periodo);
      // A customer's return is in the file as its note is, with or without the purchases.
      consolidacaoEntradas(periodo, sNotasEntrada);
    }
    consolidacaoCupons(periodo, pDatai, pDataf);
    estornosDasDevolucoesDeCompra(periodo);
  }
  c010Pendente_.reset();
}

void TSPED_PC::estornosDasDevolucoesDeCompra(const Periodo& periodo) {
  // The returns' items of the period with the purchases their notes reference (by the key's
  // index) as block C declares purchases, and those purchases' rows of the same product, each
  // telling whether it was for the fixed assets, which give no credit through the documents.
  const auto itens = periodo.percorre(
      QStringLiteral("select p.numero_doc, ") + DataDocumento() +
      QStringLiteral(
          " as data_documento, i.id, i.idproduto, i.descricao, i.cfop as cfop_devolucao,\n"
          "i.quantidade as qtd_devolvida,\n"
          "r.chave_nfe as chave_referenciada, c.id as id_compra, c.nota as nota_compra,\n"
          "c.data_compra, ci.id as id_item_compra, ci.quantidade as qtd_comprada, ci.cfop,\n"
          "ci.cst_pis, ci.aliq_pis, ci.base_pis, ci.cst_cofins, ci.aliq_cofins, ci.base_cofins,\n"
          "ci.valor_icms, case when ") +
      QString::fromStdString(EntradaDoAtivoSql("ccf.apropriar_icms_ap", "ci.cfop")) +
      QStringLiteral(" then 1 else 0 end as ativo\n") + ReceitasDasNotas() +
      QStringLiteral(
          "left outer join pedido_nfe_referenciada r on r.id_pedido = p.id\n"
          "left outer join compras c on c.chave_nfe = r.chave_nfe and c.idempresa = p.idempresa\n"
          "and c.cancelado = 'N' and c.nota is not null\n"
          "and NFE_AUTORIZADA_OU_SEM_STATUS(c.status_nfe) = 1\n"
          "left outer join classificacao ccf on ccf.id = c.id_classificacao\n"
          "left outer join compras_itens ci on ci.idcompra = c.id and ci.idproduto = "
          "i.idproduto\n") +
      ReceitasDoPeriodo() + QStringLiteral("order by p.id, i.id, c.id, ci.id"));
  struct Linha {
    std::int64_t item, produto, compra, itemDaCompra;
    QString numero, descricao, chave, notaDaCompra, cfop, cst[2];
    fiscal::DateTime data, dataDaCompra;
    double devolvida, comprada, aliquota[2];
    fiscal::Money base[2], icms;
    bool ativo;
  };
  std::vector<Linha> linhas;
  const LinhaDoCursor item(*itens);
  for (; !itens->eof(); itens->next()) {
    if (!app::devolucaoDeCompra(item.texto("cfop_devolucao"))) continue;
    linhas.push_back(
        {item.inteiro("id"),
         item.inteiro("idproduto"),
         item.nulo("id_compra") ? 0 : item.inteiro("id_compra"),
         item.nulo("id_item_compra") ? 0 : item.inteiro("id_item_compra"),
         item.aparado("numero_doc"),
         item.aparado("descricao"),
         item.aparado("chave_referenciada"),
         item.aparado("nota_compra"),
         item.aparado("cfop"),
         {item.aparado("cst_pis"), item.aparado("cst_cofins")},
         item.campo("data_documento").asDateTime(),
         item.nulo("data_compra") ? fiscal::DateTime() : item.campo("data_compra").asDateTime(),
         item.numero("qtd_devolvida"),
         item.numero("qtd_comprada"),
         {item.numero("aliq_pis"), item.numero("aliq_cofins")},
         {item.valor("base_pis"), item.valor("base_cofins")},
         item.valor("valor_icms"),
         item.inteiro("ativo") == 1});
  }
  // The purchases' rows' shares of their notes' freight, insurance and other charges, read once
  // the returns' cursor is closed.
  std::map<std::int64_t, std::map<std::int64_t, PartesDaLinha>> encargos;
  for (const Linha& linha : linhas)
    if (linha.itemDaCompra != 0 && encargos.count(linha.compra) == 0)
      encargos[linha.compra] =
          encargosDosItens(periodo, sqlEncargosDaNota(Documento::compra),
                           {{QStringLiteral("pNota"), QVariant::fromValue(linha.compra)}});

  for (std::size_t inicio = 0; inicio < linhas.size();) {
    std::size_t fim = inicio;
    while (fim < linhas.size() && linhas[fim].item == linhas[inicio].item)
      ++fim;
    const Linha& devolvido = linhas[inicio];
    // The first purchase referenced that has the product: its rows.
    std::size_t primeira = inicio;
    while (primeira < fim && linhas[primeira].itemDaCompra == 0)
      ++primeira;
    if (primeira == fim) {
      semCompra_.push_back(
          QStringLiteral("O crédito de PIS/COFINS da compra do produto %1 (%2), devolvido ao "
                         "fornecedor pela nota %3, não foi estornado: %4. Se a compra deu "
                         "crédito, lance o estorno (ajuste de redução M110/M510, código 06) no "
                         "PVA antes de transmitir o arquivo.")
              .arg(devolvido.produto)
              .arg(devolvido.descricao, devolvido.numero,
                   devolvido.chave.isEmpty()
                       ? QStringLiteral("a nota não referencia a chave de uma compra")
                   : devolvido.compra == 0
                       ? QStringLiteral("a chave referenciada %1 não é de uma compra desta "
                                        "empresa gravada no programa")
                             .arg(devolvido.chave)
                       : QStringLiteral("a compra %1 (chave %2) não tem esse produto")
                             .arg(devolvido.notaDaCompra, devolvido.chave)));
      inicio = fim;
      continue;
    }
    const std::int64_t compra = linhas[primeira].compra;
    double comprada = 0;
    bool soDoAtivo = true;
    for (std::size_t i = primeira; i < fim && linhas[i].compra == compra; ++i) {
      soDoAtivo = soDoAtivo && linhas[i].ativo;
      if (!linhas[i].ativo) comprada += linhas[i].comprada;
    }
    if (soDoAtivo) {
      semCompra_.push_back(
          QStringLiteral("O produto %1 (%2), devolvido ao fornecedor pela nota %3, entrou no "
                         "ativo imobilizado pela compra %4: o crédito de PIS/COFINS dele, se "
                         "houve, é o da escrituração do ativo (F120/F130), não o das notas, e o "
                         "seu estorno fica com quem a faz.")
              .arg(devolvido.produto)
              .arg(devolvido.descricao, devolvido.numero, linhas[primeira].notaDaCompra));
      inicio = fim;
      continue;
    }
    // The share returned, never more than the whole purchase of the product.
    const double parte = comprada > 0 ? std::min(1.0, devolvido.devolvida / comprada) : 1.0;
    // The rows' credit bases by CFOP, situations and rates, as the purchase's C170 groups them.
    std::map<std::tuple<QString, QString, double, QString, double>, EstornoDeCredito> porGrupo;
    for (std::size_t i = primeira; i < fim && linhas[i].compra == compra; ++i) {
      const Linha& linha = linhas[i];
      if (linha.ativo) continue;
      const auto partes = encargos[compra].find(linha.itemDaCompra);
      const fiscal::Money encargosDaLinha =
          partes == encargos[compra].end() ? fiscal::Money() : partes->second.encargos;
      EstornoDeCredito& estorno =
          porGrupo[{linha.cfop, linha.cst[0], linha.aliquota[0], linha.cst[1], linha.aliquota[1]}];
      for (const std::size_t t : {0U, 1U}) {
        estorno.cst[t] = utf8(linha.cst[t]);
        estorno.aliquota[t] = fiscal::Money::fromDouble(linha.aliquota[t]);
        estorno.base[t] += BaseDoCredito(linha.base[t], encargosDaLinha, linha.cfop, linha.icms,
                                         linha.dataDaCompra);
      }
      estorno.cfop = utf8(linha.cfop);
      estorno.compra = utf8(linha.notaDaCompra);
    }
    for (auto& [grupo, estorno] : porGrupo) {
      estorno.numero = utf8(devolvido.numero);
      estorno.data = devolvido.data;
      for (fiscal::Money& base : estorno.base)
        base = base.times(parte, 2);
      estornos_.push_back(std::move(estorno));
    }
    inicio = fim;
  }
}

void TSPED_PC::abreEstabelecimentoC() {
  if (!c010Pendente_) return;
  Registro& c010 = sped_.Bloco_C.RegistroC010New();
  c010.setTexto("CNPJ", *c010Pendente_);
  c010.setCodigo("IND_ESCRI", sEscrituracaoIndividual ? fiscal::sped::IndEscriIndividualizado
                                                      : fiscal::sped::IndEscriConsolidado);
  c010Pendente_.reset();
}

void TSPED_PC::notas(const Periodo& periodo, const Notas& tipo, bool VerificaSTIPI) {
  // The period's notes are walked once, forward: they are never held together. The count only
  // sizes the progress. A note is one row of its query (its classification by its key), which
  // asks no DISTINCT: that would have the engine sort every note's whole row before the first.
  const int quantas =
      periodo.percorre(tipo.sqlQuantas)->fieldByName(QStringLiteral("quantas")).asInteger();
  const auto documentos = periodo.percorre(tipo.sqlDocumentos);
  const LinhaDoCursor nota(*documentos);
  progresso().Mensagem(QString::fromUtf8(tipo.mensagem));
  progresso().Maximo(quantas);
  progresso().ProcessaMensagens();
  const bool compra = tipo.documento == Documento::compra;
  int contador = 0;
  for (; !documentos->eof(); documentos->next()) {
    const int id = static_cast<int>(nota.inteiro("id"));
    const QString documento = compra ? nomeCompra(id) : nomePedido(id);
    const QString chave = nota.aparado("chave_nfe");
    // A purchase, or a customer's return: the company's own note of an entry, no revenue.
    const bool entrada = compra || nota.inteiro("entrada") == 1;
    // The header's key fields: the model and series of the key, the situation, number and key.
    Registro* registroDaNota = nullptr;
    const auto cabecalho = [&](fiscal::sped::TSituacaoDocumentoFiscal situacao) -> Registro& {
      abreEstabelecimentoC();
      Registro& c100 = sped_.Bloco_C.RegistroC100New();
      registroDaNota = &c100;
      c100.setCodigo("IND_OPER",
                     entrada ? fiscal::sped::tpEntradaAquisicao : fiscal::sped::tpSaidaPrestacao);
      c100.setCodigo("IND_EMIT", compra && EntradaDeTerceiros(conexao_, id)
                                     ? fiscal::sped::edTerceiros
                                     : fiscal::sped::edEmissaoPropria);
      c100.setTexto("COD_MOD", utf8(modeloDaChave(chave)));
      c100.setCodigo("COD_SIT", situacao);
      c100.setTexto("SER", utf8(serieDaChave(chave)));
      c100.setTexto("NUM_DOC",
                    std::to_string(DigitosDaColuna(nota.texto(tipo.colunaNumero), documento,
                                                   QString::fromUtf8(tipo.colunaNumero))
                                       .toLongLong()));
      c100.setTexto("CHV_NFE", utf8(chave));
      return c100;
    };
    if (nota.aparado("cancelado") == QStringLiteral("S")) {
      // A note the authority cancelled: its key fields, nothing under it.
      cabecalho(fiscal::sped::sdfCancelado);
    } else if (const auto itens = periodo.abre(tipo.sqlItens, {{QStringLiteral("pNota"), id}});
               tipo.usa(nota.texto("status_nfe")) && !itens->Cds.isEmpty()) {
      // A note without items has nothing the file can declare. An NFC-e declares its analytic
      // records (C175) instead of its items, and no participant.
      const bool nfce = !compra && modeloDaChave(chave) == QStringLiteral("65");
      Registro& c100 = cabecalho(fiscal::sped::sdfRegular);
      c100.setTexto("COD_PART",
                    tipo.participante + CodigoComZeros(nota.inteiro(tipo.colunaParticipante), 5));
      // The supplier's emission of a purchase, the emission of an own note.
      c100.setData("DT_DOC", nota.campo("data_documento").asDateTime().datePart());
      c100.setData("DT_E_S", nota.campo(tipo.colunaData).asDateTime().datePart());
      // The document's value is the note's total (its vNF, IPI and ST included); with
      // VerificaSTIPI the ST or IPI its items do not show is kept out of it as out of the header.
      const fiscal::Money total = nota.valor("valor_total");
      const bool comST = !VerificaSTIPI || NotaPossuiST(id, tipo.documento);
      const bool comIPI = !VerificaSTIPI || NotaPossuiIPI(id, tipo.documento);
      const fiscal::Money ipi = comIPI ? nota.valor("valor_ipi") : fiscal::Money();
      c100.setValor("VL_DOC", total - (comST ? fiscal::Money() : nota.valor("valor_icms_st")) -
                                  (comIPI ? fiscal::Money() : nota.valor("valor_ipi")));
      c100.setValor("VL_BC_ICMS_ST", comST ? nota.valor("base_icms_st") : fiscal::Money());
      c100.setValor("VL_ICMS_ST", comST ? nota.valor("valor_icms_st") : fiscal::Money());
      // A sale in instalments has bills of the order, a return is "others"; a purchase takes
      // its payment form's kind (in instalments when it records none).
      const std::int64_t pagamento = nota.inteiro("ind_pgto");
      c100.setCodigo("IND_PGTO", pagamento == 1   ? fiscal::sped::tpPrazo
                                 : pagamento == 2 ? fiscal::sped::tpOutros
                                                  : fiscal::sped::tpVista);
      // A sale's goods at their gross value and the whole discount of its note (its vProd and
      // vDesc, as the EFD ICMS/IPI declares them); a purchase's as stored.
      c100.setValor("VL_DESC",
                    compra ? nota.valor("desconto")
                           : DescontoDaNota(nota.valor("desconto"), nota.valor("desconto_itens"),
                                            nota.valor("desconto_rateado")));
      c100.setValor("VL_ABAT_NT", fiscal::Money());
      c100.setValor("VL_MERC", compra ? nota.valor("valor") : nota.valor("valor_mercadorias"));
      const fiscal::Money frete = nota.valor("valor_frete");
      c100.setCodigo("IND_FRT",
                     IndicadorFrete(nota.nulo("tipo_frete")
                                        ? std::nullopt
                                        : std::optional<std::int64_t>(nota.inteiro("tipo_frete")),
                                    frete));
      c100.setValor("VL_FRT", frete);
      c100.setValor("VL_SEG", nota.valor("valor_seguro"));
      // A purchase's other expenses as entered; a sale's are its note's vOutro, as the NF-e
      // builder shares them over the items.
      c100.setValor("VL_OUT_DA",
                    compra ? nota.valor("valor_outros") : nota.valor("outros_da_nota"));
      // The note's ICMS base over its total scales its items' ICMS when it has other expenses.
      const double fatorIcms =
          nota.valor("valor_outros") > fiscal::Money() ? fator(nota.valor("base_icms"), total) : 1;
      c100.setValor("VL_BC_ICMS", nota.valor("base_icms"));
      c100.setValor("VL_ICMS", nota.valor("valor_icms"));
      c100.setValor("VL_IPI", ipi);
      c100.setValor("VL_PIS", nota.valor("valor_pis"));
      c100.setValor("VL_COFINS", nota.valor("valor_cofins"));
      c100.setInteiro("VL_PIS_ST", 0);
      c100.setInteiro("VL_COFINS_ST", 0);
      if (nfce) {
        for (const char* campo : {"COD_PART", "VL_BC_ICMS_ST", "VL_ICMS_ST", "VL_IPI", "VL_PIS",
                                  "VL_COFINS", "VL_PIS_ST", "VL_COFINS_ST"}) {
          c100.limpa(campo);
        }
        analiticosNfce(periodo, id, documento);
      } else {
        if (compra) declaracoesDeImportacao(periodo, id);
        // A purchase with an item without ICMS credit states in its header what its items
        // credit, as the EFD ICMS/IPI does.
        const IcmsDosItens icms =
            itensDaNota(periodo, id, *itens, tipo, documento, fatorIcms, entrada);
        // The ICMS given up that a sale's note took off its total (ICMS_DESONERADO_ABATIDO), the
        // guide's own example of an abatement: "desconto ICMS nas remessas para ZFM".
        c100.setValor("VL_ABAT_NT", icms.abatimento);
        if (icms.semCredito) {
          c100.setValor("VL_BC_ICMS", icms.base);
          c100.setValor("VL_ICMS", icms.icms);
        }
      }
    }
    // Nothing comes back to a note once written: its records may leave memory.
    if (registroDaNota != nullptr) sped_.Bloco_C.Conclui(*registroDaNota);
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

TSPED_PC::IcmsDosItens TSPED_PC::itensDaNota(const Periodo& periodo, int id,
                                             app::DataSetTriplet& itens, const Notas& tipo,
                                             const QString& documento, double fatorIcms,
                                             bool entrada) {
  IcmsDosItens icms;
  app::ClientDataSet& cdsItens = itens.Cds;
  const Linha item(cdsItens);
  // The rows' shares summed by their C170 group (its first row).
  std::map<std::int64_t, PartesDaLinha> porGrupo;
  for (const auto& [linha, partes] : encargosDosItens(periodo, sqlEncargosDaNota(tipo.documento),
                                                      {{QStringLiteral("pNota"), id}})) {
    PartesDaLinha& grupo = porGrupo[partes.grupo];
    grupo.encargos += partes.encargos;
    grupo.desconto += partes.desconto;
  }
  const bool venda = tipo.documento == Documento::venda;
  // An entry's items read an empty situation as an entry's.
  const RegistroCst situacoes = entrada ? RegistroCst::C170Entrada : tipo.cst;
  int numeroItem = 0;
  for (cdsItens.first(); !cdsItens.eof(); cdsItens.next()) {
    const auto grupo = porGrupo.find(item.inteiro("primeira_linha"));
    const PartesDaLinha partes = grupo == porGrupo.end() ? PartesDaLinha{} : grupo->second;
    const fiscal::Money encargos = partes.encargos;
    Registro& c170 = sped_.Bloco_C.RegistroC170New();
    c170.setTexto("NUM_ITEM", fiscal::ZeroFilledInt(3, ++numeroItem));
    c170.setTexto("COD_ITEM", std::to_string(item.inteiro("idproduto")));
    c170.setTexto("DESCR_COMPL", "");
    c170.setNumero("QTD", item.numero("qtd_produto"));
    c170.setTexto("UNID", utf8(item.texto("unidade")));
    // The item's value net of every discount the note gives it, its own and its share of the
    // order's (VL_DESC is then 0): a sale's revenue, with its share of the note's freight,
    // insurance and other charges.
    c170.setValor("VL_ITEM", venda ? ReceitaDaVenda(item.valor("total_produto"), partes)
                                   : item.valor("total_produto"));
    c170.setValor("VL_DESC", fiscal::Money());
    c170.setCodigo("IND_MOV", fiscal::sped::mfNao);
    // The stored situation code, origin included, in its three digits.
    const QString cstIcms = item.aparado("cst");
    if (!cstIcms.isEmpty()) c170.setTexto("CST_ICMS", CstIcmsDaColuna(cstIcms, documento));
    c170.setTexto("CFOP", CfopDaColuna(item.texto("cfop"), documento));
    c170.setTexto("COD_NAT", "");
    // A purchase's ICMS only where it is the buyer's credit (its rows for the fixed assets are
    // left out already).
    const bool icmsDoItem = venda || CreditaIcms(utf8(item.aparado("cfop")), utf8(cstIcms), false);
    const fiscal::Money baseIcms =
        icmsDoItem ? item.valor("val_base_icms").times(fatorIcms) : fiscal::Money();
    const fiscal::Money valorIcms =
        icmsDoItem ? item.valor("val_icms").times(fatorIcms) : fiscal::Money();
    c170.setValor("VL_BC_ICMS", baseIcms);
    c170.setNumero("ALIQ_ICMS", icmsDoItem ? item.numero("aliq_icms") : 0);
    c170.setValor("VL_ICMS", valorIcms);
    icms.semCredito = icms.semCredito || !icmsDoItem;
    if (!entrada) icms.abatimento += item.valor("val_abatimento");
    icms.base += baseIcms.rounded(2);
    icms.icms += valorIcms.rounded(2);
    c170.setValor("VL_BC_ICMS_ST", item.valor("val_base_icms_sub"));
    c170.setNumero("ALIQ_ST", item.numero("aliq_icms_st"));
    c170.setValor("VL_ICMS_ST", item.valor("val_icms_sub"));
    c170.setCodigo("IND_APUR", fiscal::sped::iaMensal);
    QString cstIpi = item.aparado("cst_ipi");
    if (cstIpi.isEmpty())
      cstIpi = entrada ? QStringLiteral("49") : QString::fromUtf8(tipo.ipiVazio);
    if (const auto situacao = fiscal::sped::CstIpiDoNumero(
            DigitosDaColuna(cstIpi, documento, QStringLiteral("cst_ipi")).toInt()))
      c170.setCodigo("CST_IPI", *situacao);
    c170.setTexto("COD_ENQ", "");
    c170.setValor("VL_BC_IPI", item.valor("val_base_ipi"));
    c170.setNumero("ALIQ_IPI", item.numero("aliq_ipi"));
    c170.setValor("VL_IPI", item.valor("val_ipi"));
    PoeCstPis(c170, "CST_PIS",
              NumeroCst(item.texto("cst_pis"), situacoes, documento, QStringLiteral("cst_pis")));
    // The charges are part of a sale's revenue and of a purchase's cost, so of either's base; a
    // sale item whose stored base holds them already carries its note's base and contributions.
    const bool encargosNaBase = venda && item.inteiro("encargos_na_base") == 1;
    const fiscal::Money basePis =
        venda ? BaseDaVenda(item.valor("val_base_pis"), encargos, encargosNaBase)
              : BaseDoCredito(item.valor("val_base_pis"), encargos, item.texto("cfop"),
                              item.valor("val_icms"), periodo.inicio());
    c170.setValor("VL_BC_PIS", basePis);
    c170.setNumero("ALIQ_PIS", item.numero("aliq_pis"));
    c170.setInteiro("QUANT_BC_PIS", 0);
    c170.setInteiro("ALIQ_PIS_QUANT", 0);
    c170.setValor("VL_PIS",
                  venda ? ContribuicaoDaVenda(item.valor("val_pis"), basePis,
                                              item.numero("aliq_pis"), encargos, encargosNaBase)
                  : basePis == item.valor("val_base_pis")
                      ? item.valor("val_pis")
                      : ValorPelaAliquota(basePis, item.numero("aliq_pis")));
    PoeCstCofins(
        c170, "CST_COFINS",
        NumeroCst(item.texto("cst_cofins"), situacoes, documento, QStringLiteral("cst_cofins")));
    const fiscal::Money baseCofins =
        venda ? BaseDaVenda(item.valor("val_base_cofins"), encargos, encargosNaBase)
              : BaseDoCredito(item.valor("val_base_cofins"), encargos, item.texto("cfop"),
                              item.valor("val_icms"), periodo.inicio());
    c170.setValor("VL_BC_COFINS", baseCofins);
    c170.setNumero("ALIQ_COFINS", item.numero("aliq_cofins"));
    c170.setInteiro("QUANT_BC_COFINS", 0);
    c170.setInteiro("ALIQ_COFINS_QUANT", 0);
    c170.setValor("VL_COFINS",
                  venda ? ContribuicaoDaVenda(item.valor("val_cofins"), baseCofins,
                                              item.numero("aliq_cofins"), encargos, encargosNaBase)
                  : baseCofins == item.valor("val_base_cofins")
                      ? item.valor("val_cofins")
                      : ValorPelaAliquota(baseCofins, item.numero("aliq_cofins")));
    c170.setTexto("COD_CTA", "");
  }
  return icms;
}

void TSPED_PC::declaracoesDeImportacao(const Periodo& periodo, int id) {
  const auto declaracoes =
      periodo.abre(DeclaracoesDaCompraSql(true), {{QStringLiteral("pNota"), id}});
  app::ClientDataSet& cds = declaracoes->Cds;
  const Linha declaracao(cds);
  for (cds.first(); !cds.eof(); cds.next())
    PoeDeclaracaoDeImportacao(sped_.Bloco_C.RegistroC120New(), declaracao);
}

void TSPED_PC::analiticosNfce(const Periodo& periodo, int id, const QString& documento) {
  static const char* const kColunasDoAnalitico[] = {"cfop", "cst_pis", "aliq_pis", "cst_cofins",
                                                    "aliq_cofins"};
  const auto grupos = periodo.abre(
      QStringLiteral("select i.cfop,i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins,\n"
                     "min(i.id) as primeira_linha,\n"
                     "sum(i.valor_total) as total_produto,\n"
                     "sum(i.desconto) as val_desc,\n"
                     "sum(i.base_pis) as val_base_pis,\n"
                     "sum(i.base_cofins) as val_base_cofins from pedido_itens i\n"
                     "where i.idpedido = :pNota\n") +
          ItemDaNota() +
          QStringLiteral("group by i.cfop,i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins\n"
                         "order by primeira_linha"),
      {{QStringLiteral("pNota"), id}});
  // The order's discount each group gives up.
  std::map<std::int64_t, fiscal::Money> descontos;
  for (const auto& [linha, partes] : encargosDosItens(
           periodo,
           sqlEncargos(QStringLiteral("from pedido p\n"
                                      "inner join pedido_itens i on i.idpedido = p.id\n"),
                       QStringLiteral("where p.id = :pNota\n") + ItemDaNota(), Documento::venda,
                       sqlGrupoDoItem("pedido_itens", "idpedido", kColunasDoAnalitico)),
           {{QStringLiteral("pNota"), id}}))
    descontos[partes.grupo] += partes.desconto;
  app::ClientDataSet& cds = grupos->Cds;
  const Linha grupo(cds);
  for (cds.first(); !cds.eof(); cds.next()) {
    Registro& c175 = sped_.Bloco_C.RegistroC175New();
    c175.setTexto("CFOP", CfopDaColuna(grupo.texto("cfop"), documento));
    // The operation's value net of every discount the note gives its items (VL_DESC is then 0).
    c175.setValor("VL_OPR",
                  grupo.valor("total_produto") - descontos[grupo.inteiro("primeira_linha")]);
    c175.setValor("VL_DESC", fiscal::Money());
    PoeCstPis(c175, "CST_PIS",
              NumeroCst(grupo.texto("cst_pis"), RegistroCst::C170Saida, documento,
                        QStringLiteral("cst_pis")));
    c175.setValor("VL_BC_PIS", grupo.valor("val_base_pis"));
    c175.setNumero("ALIQ_PIS", grupo.numero("aliq_pis"));
    c175.setInteiro("QUANT_BC_PIS", 0);
    c175.setInteiro("ALIQ_PIS_QUANT", 0);
    c175.setValor("VL_PIS",
                  ValorPelaAliquota(grupo.valor("val_base_pis"), grupo.numero("aliq_pis")));
    PoeCstCofins(c175, "CST_COFINS",
                 NumeroCst(grupo.texto("cst_cofins"), RegistroCst::C170Saida, documento,
                           QStringLiteral("cst_cofins")));
    c175.setValor("VL_BC_COFINS", grupo.valor("val_base_cofins"));
    c175.setNumero("ALIQ_COFINS", grupo.numero("aliq_cofins"));
    c175.setInteiro("QUANT_BC_COFINS", 0);
    c175.setInteiro("ALIQ_COFINS_QUANT", 0);
    c175.setValor("VL_COFINS",
                  ValorPelaAliquota(grupo.valor("val_base_cofins"), grupo.numero("aliq_cofins")));
    c175.setTexto("COD_CTA", "");
    c175.setTexto("INFO_COMPL", "");
  }
}

}  // namespace fiscalfiles
