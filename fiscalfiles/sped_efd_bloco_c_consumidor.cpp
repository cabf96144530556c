// Block C of the EFD ICMS/IPI feeder, second half: the consumer notes (registro61 and the manual
// model-2D notes) by profile, and the fiscal printers with their Reducao Z records, totalisers and
// coupons. Every child record belongs to its parent's document, date or group, so each document's
// ICMS reaches the debits once.

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

#include "app/data/client_dataset.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_efd_campos.h"
#include "fiscalfiles/sped_efd_consulta.h"
#include "fiscalfiles/totalizadores_ecf.h"

namespace fiscalfiles {

namespace {

using fiscal::Money;
using fiscal::sped::Registro;
using namespace campos;

QVariant dia(fiscal::DateTime data) {
  return app::toQDate(data.datePart());
}

QVariant diaSeguinte(fiscal::DateTime data) {
  return app::toQDate(data.datePart().plusDays(1));
}

// A buyer's document as the file takes it: its digits, none for an empty one or the
// "11111111111" a point of sale stores for an unidentified consumer.
std::string documentoComprador(const QString& texto) {
  const std::string numeros = app::SomenteNumeros(utf8(texto));
  return numeros == "11111111111" ? std::string() : numeros;
}

// The ICMS situation a consumer document's record writes: for a company in the Simples Nacional
// the CSOSN it keeps in `colunaCsosn`, for the others the origin and situation of `codigo`. A code
// that is not one stops the file naming `documento` and the column.
std::string situacaoDoConsumidor(const QString& codigo, const QString& documento,
                                 bool simplesNacional, const QString& colunaCsosn) {
  return simplesNacional ? CsosnDaColuna(codigo, documento, colunaCsosn)
                         : CstIcmsDaColuna(codigo, documento);
}

// The column an order item's ICMS situation is read from: a company in the Simples Nacional keeps
// its CSOSN in csosn.
QString colunaSituacaoDoItem(bool simplesNacional) {
  return simplesNacional ? QStringLiteral("i.csosn") : QStringLiteral("i.cst");
}

// That column as "cst".
QString situacaoDoItemSql(bool simplesNacional) {
  return colunaSituacaoDoItem(simplesNacional) + QStringLiteral(" as cst");
}

}  // namespace

// The day's coupon items of one Reducao Z summed by situation, CFOP and rate (the C490 records),
// in the order the groups first appear; an untaxed item has no base and no ICMS.
class TSPED_EFD::ResumoCupons {
 public:
  ResumoCupons() {
    cds_.addFieldDef(QStringLiteral("CST"), app::TFieldType::ftString, 3);
    cds_.addFieldDef(QStringLiteral("CFOP"), app::TFieldType::ftString, 4);
    cds_.addFieldDef(QStringLiteral("Aliq"), app::TFieldType::ftFloat);
    cds_.addFieldDef(QStringLiteral("Val_Oper"), app::TFieldType::ftFloat);
    cds_.addFieldDef(QStringLiteral("Val_Base"), app::TFieldType::ftFloat);
    cds_.addFieldDef(QStringLiteral("Val_ICMS"), app::TFieldType::ftFloat);
    cds_.createDataSet();
  }

  void esvazia() { cds_.emptyDataSet(); }

  void soma(const QString& cst, const QString& cfop, double aliquota, Money valor, Money base,
            Money icms) {
    if (cds_.locate(QStringLiteral("CST;CFOP;Aliq"), {cst, cfop, aliquota})) {
      cds_.edit();
    } else {
      cds_.append();
      cds_.fieldByName(QStringLiteral("CST")).setAsString(cst);
      cds_.fieldByName(QStringLiteral("CFOP")).setAsString(cfop);
      cds_.fieldByName(QStringLiteral("Aliq")).setAsFloat(aliquota);
    }
    const auto acrescenta = [this](const char* nome, Money parcela) {
      app::Field& campo = cds_.fieldByName(QString::fromUtf8(nome));
      campo.setAsMoney(campo.asMoney() + parcela);
    };
    acrescenta("Val_Oper", valor);
    acrescenta("Val_Base", base);
    acrescenta("Val_ICMS", icms);
    cds_.post();
  }

  app::ClientDataSet& cds() { return cds_; }

 private:
  app::ClientDataSet cds_;
};

void TSPED_EFD::notasConsumidorPerfilB(const Consulta& periodo) {
  const auto grupos =
      periodo.abre(QStringLiteral("select r.modelo,r.serie,cast(r.data_emissao as date) as dia,\n"
                                  "       sum(r.total) as total,\n"
                                  "       sum(r.valor_pis) as valor_pis,\n"
                                  "       sum(r.valor_cofins) as valor_cofins\n"
                                  "from registro61 r\n"
                                  "where r.data_emissao >= :pDatai and r.data_emissao < :pDataFim\n"
                                  "and r.idempresa = :pEmpresa\n"
                                  "group by r.modelo,r.serie,cast(r.data_emissao as date)\n"
                                  "order by 3,1,2"));
  // The analytic groups and the items of one day's model and series, by the day's rows
  // (IX_REGISTRO61_EMPRESA_EMISSAO). "r.id + 0" sorts those rows: ordered by the primary key the
  // engine would walk every row the table ever held for each group.
  const QString doGrupo = QStringLiteral(
      "where r.data_emissao >= :pDia and r.data_emissao < :pDiaSeguinte\n"
      "and r.idempresa = :pEmpresa\n"
      "and coalesce(r.modelo, '') = :pModelo\n"
      "and coalesce(r.serie, '') = :pSerie\n");
  // The group's document numbers, whose first and last are read as numbers ("9" before "10").
  app::DataSetTriplet numeros(
      conexao_, QStringLiteral("select r.id,r.num_ordem from registro61 r\n") + doGrupo +
                    QStringLiteral("order by r.id + 0"));
  app::DataSetTriplet analiticos(conexao_,
                                 QStringLiteral("select r.cst,r.cfop,r.aliq_icms,\n"
                                                "       sum(r.total) as total,\n"
                                                "       sum(r.base_icms) as base_icms,\n"
                                                "       sum(r.valor_icms) as valor_icms,\n"
                                                "       sum(r.total - r.base_icms) as red_base\n"
                                                "from registro61 r\n") +
                                     doGrupo +
                                     QStringLiteral("group by r.cst,r.cfop,r.aliq_icms\n"
                                                    "order by 1,2,3"));
  app::DataSetTriplet itens(conexao_,
                            QStringLiteral("select r.idproduto,r.quantidade,p.unidade,\n"
                                           "       r.total,r.base_icms,r.valor_icms,\n"
                                           "       r.valor_pis,r.valor_cofins\n"
                                           "from registro61 r\n"
                                           "left outer join produtos p on r.idproduto = p.id\n") +
                                doGrupo +
                                QStringLiteral("and coalesce(r.cst, '') = :pCST\n"
                                               "and coalesce(r.cfop, '') = :pCFOP\n"
                                               "and coalesce(r.aliq_icms, 0) = :pAliq\n"
                                               "order by r.id + 0"));

  app::ClientDataSet& grupo = grupos->Cds;
  for (grupo.first(); !grupo.eof(); grupo.next()) {
    const fiscal::DateTime data = grupo.fieldByName(QStringLiteral("dia")).asDateTime();
    Consulta::Valores doDia{{QStringLiteral("pDia"), dia(data)},
                            {QStringLiteral("pDiaSeguinte"), diaSeguinte(data)},
                            {QStringLiteral("pModelo"), texto(grupo, "modelo")},
                            {QStringLiteral("pSerie"), texto(grupo, "serie")}};
    periodo.reabre(numeros, doDia);
    std::optional<qlonglong> primeiro, ultimo;
    for (numeros.Cds.first(); !numeros.Cds.eof(); numeros.Cds.next()) {
      const qlonglong numero =
          DigitosDaColuna(texto(numeros.Cds, "num_ordem"),
                          QStringLiteral("registro61 %1").arg(inteiro(numeros.Cds, "id")),
                          QStringLiteral("num_ordem"))
              .toLongLong();
      if (!primeiro || numero < *primeiro) primeiro = numero;
      if (!ultimo || numero > *ultimo) ultimo = numero;
    }
    Registro& c300 = sped_.Bloco_C.RegistroC300New();
    c300.setTexto("COD_MOD", aparado(grupo, "modelo"));
    c300.setTexto("SER", aparado(grupo, "serie"));
    c300.setTexto("SUB", "");
    c300.setInteiro("NUM_DOC_INI", primeiro.value_or(0));
    c300.setInteiro("NUM_DOC_FIN", ultimo.value_or(0));
    c300.setData("DT_DOC", data);
    c300.setValor("VL_DOC", dinheiro(grupo, "total"));
    c300.setValor("VL_PIS", dinheiro(grupo, "valor_pis"));
    c300.setValor("VL_COFINS", dinheiro(grupo, "valor_cofins"));
    c300.setTexto("COD_CTA", "");

    const QString documentos = QStringLiteral("notas de consumidor de %1")
                                   .arg(app::toQDate(data).toString(QStringLiteral("dd/MM/yyyy")));
    periodo.reabre(analiticos, doDia);
    for (analiticos.Cds.first(); !analiticos.Cds.eof(); analiticos.Cds.next()) {
      app::ClientDataSet& analitico = analiticos.Cds;
      const Money icms = dinheiro(analitico, "valor_icms");
      Registro& c320 = sped_.Bloco_C.RegistroC320New();
      c320.setTexto("CST_ICMS", situacaoDoConsumidor(texto(analitico, "cst"), documentos,
                                                     simplesNacional_, QStringLiteral("cst")));
      c320.setTexto("CFOP", CfopDaColuna(texto(analitico, "cfop"), documentos));
      c320.setNumero("ALIQ_ICMS", numero(analitico, "aliq_icms"));
      c320.setValor("VL_OPR", dinheiro(analitico, "total"));
      c320.setValor("VL_BC_ICMS", dinheiro(analitico, "base_icms"));
      c320.setValor("VL_ICMS", icms);
      c320.setValor("VL_RED_BC", dinheiro(analitico, "red_base"));
      c320.setTexto("COD_OBS", "");
      somaDebito(texto(analitico, "cfop"), icms);

      Consulta::Valores doAnalitico = doDia;
      doAnalitico.emplace_back(QStringLiteral("pCST"), texto(analitico, "cst"));
      doAnalitico.emplace_back(QStringLiteral("pCFOP"), texto(analitico, "cfop"));
      doAnalitico.emplace_back(QStringLiteral("pAliq"), numero(analitico, "aliq_icms"));
      periodo.reabre(itens, doAnalitico);
      for (itens.Cds.first(); !itens.Cds.eof(); itens.Cds.next()) {
        app::ClientDataSet& item = itens.Cds;
        Registro& c321 = sped_.Bloco_C.RegistroC321New();
        c321.setTexto("COD_ITEM", std::to_string(inteiro(item, "idproduto")));
        c321.setNumero("QTD", numero(item, "quantidade"));
        c321.setTexto("UNID", aparado(item, "unidade"));
        c321.setValor("VL_ITEM", dinheiro(item, "total"));
        c321.setValor("VL_DESC", Money());
        c321.setValor("VL_BC_ICMS", dinheiro(item, "base_icms"));
        c321.setValor("VL_ICMS", dinheiro(item, "valor_icms"));
        c321.setValor("VL_PIS", dinheiro(item, "valor_pis"));
        c321.setValor("VL_COFINS", dinheiro(item, "valor_cofins"));
      }
    }
  }
}

void TSPED_EFD::notasConsumidorPerfilA(const Consulta& periodo) {
  // registro61: one C350 per document (number, series, date), its items and analytic groups.
  const auto documentos = periodo.abre(
      QStringLiteral("select r.serie,r.num_ordem,cast(r.data_emissao as date) as dia,c.cnpj_cpf,\n"
                     "       sum(r.total) as total,\n"
                     "       sum(r.valor_pis) as valor_pis,\n"
                     "       sum(r.valor_cofins) as valor_cofins\n"
                     "from registro61 r\n"
                     "left outer join contato c on r.id_cliente = c.id\n"
                     "where r.data_emissao >= :pDatai and r.data_emissao < :pDataFim\n"
                     "and r.idempresa = :pEmpresa\n"
                     "group by r.serie,r.num_ordem,cast(r.data_emissao as date),c.cnpj_cpf\n"
                     "order by 3,2,1"));
  // A note's items and analytic groups by its number and day (IX_REGISTRO61_DOCUMENTO), its
  // items sorted as read ("r.id + 0", not by walking the primary key).
  const QString doDocumento = QStringLiteral(
      "where r.num_ordem = :pNumOrdem\n"
      "and coalesce(r.serie, '') = :pSerie\n"
      "and r.data_emissao >= :pDia and r.data_emissao < :pDiaSeguinte\n"
      "and r.idempresa = :pEmpresa\n");
  app::DataSetTriplet itens(conexao_,
                            QStringLiteral("select r.idproduto,r.quantidade,p.unidade,r.total\n"
                                           "from registro61 r\n"
                                           "left outer join produtos p on r.idproduto = p.id\n") +
                                doDocumento + QStringLiteral("order by r.id + 0"));
  app::DataSetTriplet analiticos(conexao_,
                                 QStringLiteral("select r.cst,r.cfop,r.aliq_icms,\n"
                                                "       sum(r.total) as total,\n"
                                                "       sum(r.base_icms) as base_icms,\n"
                                                "       sum(r.valor_icms) as valor_icms,\n"
                                                "       sum(r.total - r.base_icms) as red_base\n"
                                                "from registro61 r\n") +
                                     doDocumento +
                                     QStringLiteral("group by r.cst,r.cfop,r.aliq_icms\n"
                                                    "order by 1,2,3"));

  const auto preencheC350 = [this](app::ClientDataSet& documento, const std::string& serie,
                                   const std::string& numeroDoc, fiscal::DateTime data,
                                   const std::string& cnpjCpf) {
    Registro& c350 = sped_.Bloco_C.RegistroC350New();
    c350.setTexto("SER", serie);
    c350.setTexto("SUB_SER", "");
    c350.setTexto("NUM_DOC", numeroDoc);
    c350.setData("DT_DOC", data.datePart());
    c350.setTexto("CNPJ_CPF", cnpjCpf);
    c350.setValor("VL_MERC", dinheiro(documento, "total"));
    c350.setValor("VL_DOC", dinheiro(documento, "total"));
    c350.setValor("VL_DESC", Money());
    c350.setValor("VL_PIS", dinheiro(documento, "valor_pis"));
    c350.setValor("VL_COFINS", dinheiro(documento, "valor_cofins"));
    c350.setTexto("COD_CTA", "");
  };
  const auto preencheC370 = [this](app::ClientDataSet& item, int numeroItem, Money valor) {
    Registro& c370 = sped_.Bloco_C.RegistroC370New();
    c370.setInteiro("NUM_ITEM", numeroItem);
    c370.setTexto("COD_ITEM", std::to_string(inteiro(item, "idproduto")));
    c370.setNumero("QTD", numero(item, "quantidade"));
    c370.setTexto("UNID", aparado(item, "unidade"));
    c370.setValor("VL_ITEM", valor);
    c370.setValor("VL_DESC", Money());
  };

  app::ClientDataSet& documento = documentos->Cds;
  for (documento.first(); !documento.eof(); documento.next()) {
    const fiscal::DateTime data = documento.fieldByName(QStringLiteral("dia")).asDateTime();
    preencheC350(documento, aparado(documento, "serie"), aparado(documento, "num_ordem"), data,
                 digitos(documento, "cnpj_cpf"));
    const Consulta::Valores doc{{QStringLiteral("pNumOrdem"), texto(documento, "num_ordem")},
                                {QStringLiteral("pSerie"), texto(documento, "serie")},
                                {QStringLiteral("pDia"), dia(data)},
                                {QStringLiteral("pDiaSeguinte"), diaSeguinte(data)}};
    periodo.reabre(itens, doc);
    int numeroItem = 0;
    for (itens.Cds.first(); !itens.Cds.eof(); itens.Cds.next())
      preencheC370(itens.Cds, ++numeroItem, dinheiro(itens.Cds, "total"));
    periodo.reabre(analiticos, doc);
    const QString nota =
        QStringLiteral("nota de consumidor %1").arg(texto(documento, "num_ordem").trimmed());
    for (analiticos.Cds.first(); !analiticos.Cds.eof(); analiticos.Cds.next()) {
      app::ClientDataSet& analitico = analiticos.Cds;
      const Money icms = dinheiro(analitico, "valor_icms");
      Registro& c390 = sped_.Bloco_C.RegistroC390New();
      c390.setTexto("CST_ICMS", situacaoDoConsumidor(texto(analitico, "cst"), nota,
                                                     simplesNacional_, QStringLiteral("cst")));
      c390.setTexto("CFOP", CfopDaColuna(texto(analitico, "cfop"), nota));
      c390.setNumero("ALIQ_ICMS", numero(analitico, "aliq_icms"));
      c390.setValor("VL_OPR", dinheiro(analitico, "total"));
      c390.setValor("VL_BC_ICMS", dinheiro(analitico, "base_icms"));
      c390.setValor("VL_ICMS", icms);
      c390.setValor("VL_RED_BC", dinheiro(analitico, "red_base"));
      c390.setTexto("COD_OBS", "");
      somaDebito(texto(analitico, "cfop"), icms);
    }
  }

  // Manual model-2D notes: one C350 per order, its items and its groups, under CFOP 5929.
  const auto manuais =
      periodo.abre(QStringLiteral("select p.id,p.numero_doc,p.data_entrega,p.cnpjcpf,\n"
                                  "       sum(p.valor_total) as total,\n"
                                  "       sum(p.valor_pis) as valor_pis,\n"
                                  "       sum(p.valor_cofins) as valor_cofins\n"
                                  "from pedido p\n") +
                   PedidoNoPeriodo() +
                   QStringLiteral("and p.idempresa = :pEmpresa\n"
                                  "and (p.numero_doc is not null or p.numero_doc <> '')\n"
                                  "and p.modelo = '2D'\n"
                                  "and p.notamanual = 'S'\n"
                                  "group by p.id,p.numero_doc,p.data_entrega,p.cnpjcpf\n"
                                  "order by p.id"));
  // An order's items (IX_PEDIDO_ITENS_IDPEDIDO) sorted as read ("i.id + 0"): ordered by the
  // items' key itself, the engine would walk that key's whole index for every order.
  app::DataSetTriplet itensManuais(
      conexao_, QStringLiteral("select i.idproduto,i.quantidade,p.unidade,i.valor_total\n"
                               "from pedido_itens i\n"
                               "left outer join produtos p on i.idproduto = p.id\n"
                               "where i.idpedido = :pID\n") +
                    ItemDaNota() + QStringLiteral("order by i.id + 0"));
  app::DataSetTriplet analiticosManuais(
      conexao_, QStringLiteral("select ") + situacaoDoItemSql(simplesNacional_) +
                    QStringLiteral(",i.aliq_icms,\n"
                                   "       sum(i.valor_total) as total\n"
                                   "from pedido_itens i\n"
                                   "where i.idpedido = :pID\n") +
                    ItemDaNota() + QStringLiteral("group by ") +
                    colunaSituacaoDoItem(simplesNacional_) +
                    QStringLiteral(",i.aliq_icms\n"
                                   "order by 1,2"));
  app::ClientDataSet& manual = manuais->Cds;
  for (manual.first(); !manual.eof(); manual.next()) {
    preencheC350(manual, "D", aparado(manual, "numero_doc"),
                 manual.fieldByName(QStringLiteral("data_entrega")).asDateTime(),
                 documentoComprador(texto(manual, "cnpjcpf")));
    const Consulta::Valores doPedido{
        {QStringLiteral("pID"), manual.fieldByName(QStringLiteral("id")).asInteger()}};
    periodo.reabre(itensManuais, doPedido);
    int numeroItem = 0;
    for (itensManuais.Cds.first(); !itensManuais.Cds.eof(); itensManuais.Cds.next())
      preencheC370(itensManuais.Cds, ++numeroItem, dinheiro(itensManuais.Cds, "valor_total"));
    periodo.reabre(analiticosManuais, doPedido);
    for (analiticosManuais.Cds.first(); !analiticosManuais.Cds.eof();
         analiticosManuais.Cds.next()) {
      Registro& c390 = sped_.Bloco_C.RegistroC390New();
      c390.setTexto("CST_ICMS",
                    situacaoDoConsumidor(texto(analiticosManuais.Cds, "cst"),
                                         QStringLiteral("pedido %1").arg(inteiro(manual, "id")),
                                         simplesNacional_, QStringLiteral("csosn")));
      c390.setTexto("CFOP", "5929");
      c390.setNumero("ALIQ_ICMS", numero(analiticosManuais.Cds, "aliq_icms"));
      c390.setValor("VL_OPR", dinheiro(analiticosManuais.Cds, "total"));
      c390.setValor("VL_BC_ICMS", Money());
      c390.setValor("VL_ICMS", Money());
      c390.setValor("VL_RED_BC", Money());
      c390.setTexto("COD_OBS", "");
    }
  }
}

void TSPED_EFD::cuponsFiscais(const Consulta& periodo, int pPerfil) {
  const auto impressoras = periodo.abre(QStringLiteral(
      "select registro60m.seriaecf,registro60m.caixa from registro60m\n"
      "where registro60m.data_movimento >= :pDatai and registro60m.data_movimento < :pDataFim\n"
      "and registro60m.idempresa = :pEmpresa\n"
      "group by registro60m.seriaecf,registro60m.caixa\n"
      "order by 1,2"));
  app::DataSetTriplet reducoes(
      conexao_,
      QStringLiteral(
          "select distinct registro60m.id,registro60m.data_movimento,\n"
          "registro60m.coo_final,registro60m.contador_reducao,\n"
          "registro60m.venda_bruta,registro60m.contador_reinicio,\n"
          "registro60m.grande_total,registro60m.coo_inicial from registro60m\n"
          "where registro60m.seriaecf = :pSerial\n"
          "and registro60m.data_movimento >= :pDatai and registro60m.data_movimento < :pDataFim\n"
          "and registro60m.idempresa = :pEmpresa\n"
          "order by registro60m.data_movimento,registro60m.contador_reducao,registro60m.id"));
  ResumoCupons resumo;
  app::ClientDataSet& impressora = impressoras->Cds;
  for (impressora.first(); !impressora.eof(); impressora.next()) {
    Registro& c400 = sped_.Bloco_C.RegistroC400New();
    c400.setTexto("COD_MOD", "2D");
    c400.setTexto("ECF_MOD", "ECF");
    c400.setTexto("ECF_FAB", aparado(impressora, "seriaecf"));
    c400.setTexto("ECF_CX", aparado(impressora, "caixa"));

    const QString serial = texto(impressora, "seriaecf");
    periodo.reabre(reducoes, {{QStringLiteral("pSerial"), serial}});
    app::ClientDataSet& reducao = reducoes.Cds;
    progresso().Mensagem(QStringLiteral("Registros do ECF"));
    progresso().Maximo(reducao.recordCount());
    int feitas = 0;
    for (reducao.first(); !reducao.eof(); reducao.next()) {
      if (dinheiro(reducao, "venda_bruta") <= Money()) continue;
      reducaoZ(reducao, serial, periodo, pPerfil, resumo);
      sped_.Bloco_C.Conclui("C405");
      progresso().Posicao(++feitas);
      progresso().ProcessaMensagens();
    }
  }
}

void TSPED_EFD::reducaoZ(app::ClientDataSet& reducao, const QString& serial,
                         const Consulta& periodo, int pPerfil, ResumoCupons& resumo) {
  const fiscal::DateTime data =
      reducao.fieldByName(QStringLiteral("data_movimento")).asDateTime().datePart();
  const int idReducao = reducao.fieldByName(QStringLiteral("id")).asInteger();
  resumo.esvazia();
  Registro& c405 = sped_.Bloco_C.RegistroC405New();
  c405.setData("DT_DOC", data);
  c405.setInteiro("CRO", inteiro(reducao, "contador_reinicio"));
  c405.setInteiro("CRZ", inteiro(reducao, "contador_reducao"));
  c405.setInteiro("NUM_COO_FIN", inteiro(reducao, "coo_final"));
  c405.setValor("GT_FIN", dinheiro(reducao, "grande_total"));
  c405.setValor("VL_BRT", dinheiro(reducao, "venda_bruta"));

  // The coupons and items of this printer, this company and this reduction's day.
  const Consulta::Valores doDia{{QStringLiteral("pSerial"), serial},
                                {QStringLiteral("pDia"), dia(data)},
                                {QStringLiteral("pDiaSeguinte"), diaSeguinte(data)}};

  // Totalisers (the reduction's by IX_REGISTRO60A_ID_REG60M, sorted as read rather than by
  // walking the primary key), and in profile B the day's items each one sums.
  const auto totalizadores =
      periodo.abre(QStringLiteral("select registro60a.aliquota_trib,registro60a.totalizador\n"
                                  "from registro60a\n"
                                  "where registro60a.id_reg60m = :pCodigo\n"
                                  "order by registro60a.id + 0"),
                   {{QStringLiteral("pCodigo"), idReducao}});
  app::DataSetTriplet itensDoDia(
      conexao_, QStringLiteral("select i.idproduto,pr.unidade,\n"
                               "sum(i.quantidade) as quantidade,\n"
                               "sum(i.valor_total) as valor_total,\n"
                               "sum(i.valor_pis) as valor_pis,\n"
                               "sum(i.valor_cofins) as valor_cofins from pedido p\n"
                               "inner join pedido_itens i on i.idpedido = p.id\n"
                               "left outer join produtos pr on pr.id = i.idproduto\n"
                               "where p.data_entrega >= :pDia and p.data_entrega < :pDiaSeguinte\n"
                               "and p.cancelado = 'N'\n"
                               "and p.coo > 0\n"
                               "and p.idempresa = :pEmpresa\n"
                               "and p.numserieecf = :pSerial\n") +
                    ItemDaNota() +
                    QStringLiteral("and right(trim(i.cst), 2) = :pSituacao\n"
                                   "and i.aliq_icms = :pAliq\n"
                                   "group by i.idproduto,pr.unidade\n"
                                   "order by i.idproduto"));
  NumeracaoTotalizadores numeracao;
  app::ClientDataSet& totalizador = totalizadores->Cds;
  for (totalizador.first(); !totalizador.eof(); totalizador.next()) {
    const Money acumulado = dinheiro(totalizador, "totalizador");
    if (acumulado <= Money()) continue;
    const QString nome = texto(totalizador, "aliquota_trib");
    const std::optional<TotalizadorParcial> parcial = numeracao.classifica(utf8(nome));
    if (!parcial) {
      throw EDadoSPED(QStringLiteral("Totalizador desconhecido na redução Z %1 (CRZ %2 do ECF "
                                     "%3, %4): \"%5\".")
                          .arg(idReducao)
                          .arg(inteiro(reducao, "contador_reducao"))
                          .arg(serial.trimmed(),
                               app::toQDate(data).toString(QStringLiteral("dd/MM/yyyy")), nome));
    }
    Registro& c420 = sped_.Bloco_C.RegistroC420New();
    c420.setTexto("COD_TOT_PAR", parcial->codigo);
    c420.setValor("VLR_ACUM_TOT", acumulado);
    if (parcial->numero > 0) c420.setInteiro("NR_TOT", parcial->numero);
    c420.setTexto("DESCR_NR_TOT", "");
    if (pPerfil != 1 || parcial->situacao.empty()) continue;
    Consulta::Valores doTotalizador = doDia;
    doTotalizador.emplace_back(
        QStringLiteral("pSituacao"),
        QString::fromStdString(parcial->situacao.substr(parcial->situacao.size() - 2)));
    doTotalizador.emplace_back(QStringLiteral("pAliq"), parcial->aliquota);
    periodo.reabre(itensDoDia, doTotalizador);
    for (itensDoDia.Cds.first(); !itensDoDia.Cds.eof(); itensDoDia.Cds.next()) {
      app::ClientDataSet& item = itensDoDia.Cds;
      Registro& c425 = sped_.Bloco_C.RegistroC425New();
      c425.setTexto("COD_ITEM", std::to_string(inteiro(item, "idproduto")));
      c425.setNumero("QTD", numero(item, "quantidade"));
      c425.setTexto("UNID", aparado(item, "unidade"));
      c425.setValor("VL_ITEM", dinheiro(item, "valor_total"));
      c425.setValor("VL_PIS", dinheiro(item, "valor_pis"));
      c425.setValor("VL_COFINS", dinheiro(item, "valor_cofins"));
    }
  }

  // The coupons: in profile A each one's C460 and its items' C470; in every profile their items
  // summed for C490.
  const bool perfilA = pPerfil == 0;
  // Per reduction: the printer's coupons of the day by IX_PEDIDO_ENTREGA and IX_PEDIDO_COO.
  const auto cupons = periodo.abre(
      QStringLiteral("select p.coo,p.data_entrega,p.valor_total,\n"
                     "p.valor_pis,p.valor_cofins,p.cnpjcpf,p.cancelado,\n"
                     "p.cliente,p.id,p.desconto,p.acrescimo from pedido p\n"
                     "where p.coo between :pCooInicial and :pCooFinal\n"
                     "and p.ccf > 0\n"
                     "and p.numserieecf = :pSerial\n"
                     "and p.idempresa = :pEmpresa\n"
                     "and p.data_entrega >= :pDia and p.data_entrega < :pDiaSeguinte\n"
                     "order by p.coo,p.id"),
      [&] {
        Consulta::Valores valores = doDia;
        valores.emplace_back(QStringLiteral("pCooInicial"),
                             QVariant::fromValue<qlonglong>(inteiro(reducao, "coo_inicial")));
        valores.emplace_back(QStringLiteral("pCooFinal"),
                             QVariant::fromValue<qlonglong>(inteiro(reducao, "coo_final")));
        return valores;
      }());
  // A coupon's items (IX_PEDIDO_ITENS_IDPEDIDO), sorted as read ("i.id + 0": not by walking the
  // items' whole key).
  app::DataSetTriplet itens(conexao_,
                            QStringLiteral("select i.idproduto,i.quantidade,p.unidade,i.valor,\n"
                                           "i.valor_total,i.desconto,i.aliq_icms,i.aliq_icms_st,\n"
                                           "i.valor_pis,i.valor_cofins,i.cfop,\n") +
                                situacaoDoItemSql(simplesNacional_) +
                                QStringLiteral(" from pedido_itens i\n"
                                               "inner join produtos p on p.id = i.idproduto\n"
                                               "where i.idpedido = :pCodigo\n") +
                                ItemDaNota() + QStringLiteral("order by i.id + 0"));
  app::ClientDataSet& cupom = cupons->Cds;
  for (cupom.first(); !cupom.eof(); cupom.next()) {
    const int idPedido = cupom.fieldByName(QStringLiteral("id")).asInteger();
    if (!PedidoPossuiItens(idPedido)) continue;
    const std::string numeroCupom = fiscal::ZeroFilledInt(6, inteiro(cupom, "coo"));
    if (texto(cupom, "cancelado").trimmed() == QStringLiteral("S")) {
      // A cancelled coupon: its number and situation only.
      if (perfilA) {
        Registro& c460 = sped_.Bloco_C.RegistroC460New();
        c460.setTexto("COD_MOD", "2D");
        c460.setCodigo("COD_SIT", fiscal::sped::sdCancelado);
        c460.setTexto("NUM_DOC", numeroCupom);
      }
      continue;
    }
    if (perfilA) {
      Registro& c460 = sped_.Bloco_C.RegistroC460New();
      c460.setTexto("COD_MOD", "2D");
      c460.setCodigo("COD_SIT", fiscal::sped::sdRegular);
      c460.setTexto("NUM_DOC", numeroCupom);
      c460.setData("DT_DOC",
                   cupom.fieldByName(QStringLiteral("data_entrega")).asDateTime().datePart());
      c460.setValor("VL_DOC", dinheiro(cupom, "valor_total"));
      c460.setValor("VL_PIS", dinheiro(cupom, "valor_pis"));
      c460.setValor("VL_COFINS", dinheiro(cupom, "valor_cofins"));
      const std::string comprador = documentoComprador(texto(cupom, "cnpjcpf"));
      c460.setTexto("CPF_CNPJ", comprador);
      c460.setTexto("NOM_ADQ", comprador.empty() ? std::string() : aparado(cupom, "cliente"));
    }

    itens.Qry.params().setValue(QStringLiteral("pCodigo"), idPedido);
    itens.reopen();
    // The coupon's discount and surcharge shared over its items by value, the remainder on the
    // last item.
    Money totalItens;
    for (itens.Cds.first(); !itens.Cds.eof(); itens.Cds.next())
      totalItens += dinheiro(itens.Cds, "valor_total");
    const Money desconto = dinheiro(cupom, "desconto");
    const Money acrescimo = dinheiro(cupom, "acrescimo");
    Money descontoDado;
    Money acrescimoDado;
    const int quantidadeItens = itens.Cds.recordCount();
    int posicao = 0;
    for (itens.Cds.first(); !itens.Cds.eof(); itens.Cds.next()) {
      app::ClientDataSet& item = itens.Cds;
      const Money valorItem = dinheiro(item, "valor_total");
      Money parcelaDesconto = desconto - descontoDado;
      Money parcelaAcrescimo = acrescimo - acrescimoDado;
      if (++posicao < quantidadeItens) {
        const double fracao =
            totalItens > Money() ? valorItem.toDouble() / totalItens.toDouble() : 0.0;
        parcelaDesconto = desconto.times(fracao).rounded(2);
        parcelaAcrescimo = acrescimo.times(fracao).rounded(2);
      }
      descontoDado += parcelaDesconto;
      acrescimoDado += parcelaAcrescimo;
      // Every item, taxed or not: the coupon's value is its items'.
      const double aliquota = numero(item, "aliq_icms");
      const Money valor = valorItem - parcelaDesconto + parcelaAcrescimo;
      const QString documento = QStringLiteral("pedido %1").arg(idPedido);
      const QString cst = QString::fromStdString(situacaoDoConsumidor(
          texto(item, "cst"), documento, simplesNacional_, QStringLiteral("csosn")));
      const QString cfop = QString::fromStdString(CfopDaColuna(texto(item, "cfop"), documento));
      if (perfilA) {
        Registro& c470 = sped_.Bloco_C.RegistroC470New();
        c470.setTexto("COD_ITEM", std::to_string(inteiro(item, "idproduto")));
        c470.setNumero("QTD", numero(item, "quantidade"));
        c470.setValor("QTD_CANC", Money());
        c470.setTexto("UNID", aparado(item, "unidade"));
        c470.setValor("VL_ITEM", valor);
        c470.setTexto("CST_ICMS", utf8(cst));
        c470.setTexto("CFOP", utf8(cfop));
        c470.setNumero("ALIQ_ICMS", aliquota);
        c470.setValor("VL_PIS", dinheiro(item, "valor_pis"));
        c470.setValor("VL_COFINS", dinheiro(item, "valor_cofins"));
      }
      const Money base = aliquota > 0 ? valor : Money();
      resumo.soma(cst, cfop, aliquota, valor, base, base.times(aliquota / 100.0));
    }
  }

  // The day's analytic records, from the summary.
  app::ClientDataSet& grupo = resumo.cds();
  for (grupo.first(); !grupo.eof(); grupo.next()) {
    const Money operacao = dinheiro(grupo, "Val_Oper");
    if (operacao <= Money()) continue;
    const Money icms = dinheiro(grupo, "Val_ICMS");
    Registro& c490 = sped_.Bloco_C.RegistroC490New();
    c490.setTexto("CST_ICMS", aparado(grupo, "CST"));
    c490.setTexto("CFOP", aparado(grupo, "CFOP"));
    c490.setNumero("ALIQ_ICMS", numero(grupo, "Aliq"));
    c490.setValor("VL_OPR", operacao);
    c490.setValor("VL_BC_ICMS", dinheiro(grupo, "Val_Base"));
    c490.setValor("VL_ICMS", icms);
    c490.setTexto("COD_OBS", "");
    somaDebito(texto(grupo, "CFOP"), icms);
  }
}

}  // namespace fiscalfiles
