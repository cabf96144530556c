#include "app/modules/dm_produtos.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include "app/modules/dm_conexao.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/cest.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/percentual.h"
#include "app/routines/record_digest.h"
#include "app/routines/stock_movement.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/text/utf8.h"

namespace app {
namespace {

const QString kSelectProduto = QStringLiteral("select * from produtos where produtos.id = :pID");

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}
std::string std8(const QString& text) {
  return text.toStdString();
}

void setFormats(ClientDataSet& cds, std::initializer_list<const char*> names,
                const QString& displayFormat) {
  for (const char* name : names)
    cds.declareField(QString::fromLatin1(name)).setDisplayFormat(displayFormat);
}

Field& fieldOf(ClientDataSet& cds, const char* name) {
  return cds.fieldByName(QString::fromLatin1(name));
}

// The digits of the text, at most `width` of them.
QString leadingDigits(const QVariant& value, int width) {
  return qs(fiscal::utf8::left(SomenteNumeros(std8(value.toString().trimmed())),
                               static_cast<std::size_t>(width)));
}

}  // namespace

TDmProdutos::TDmProdutos(Database& conexao, DialogService& dialogs, const PafMoneySettings& paf,
                         const fiscal::Clock& clock)
    : Produtos(conexao, kSelectProduto, QStringLiteral("PRODUTOS")),
      CdsProdutos2(Produtos.Dsp),
      ProdutoAux(conexao,
                 QStringLiteral("select produtos.id,produtos.descricao,produtos.unidade,"
                                "produtos.grupo, produtos.aliquota_icms,produtos.preco_venda,"
                                "produtos.margem_lucro, produtos.TIPO_PRODUTO,produtos.tipoprod,"
                                "produtos.preco_compra, produtos.ippt,produtos.iat from produtos "
                                "order by produtos.descricao"),
                 QStringLiteral("PRODUTOS")),
      Tabela(conexao, kSelectProduto, QStringLiteral("PRODUTOS")),
      Produto_Aliquota(conexao,
                       QStringLiteral("select * from produto_aliquota "
                                      "where produto_aliquota.idproduto = :pID"),
                       QStringLiteral("PRODUTO_ALIQUOTA")),
      Estoque(conexao,
              QStringLiteral("select * from estoque where estoque.idproduto = :pIDProd "
                             "and estoque.idempresa = :pIDEmpresa"),
              QStringLiteral("ESTOQUE")),
      MovimentoEst(
          conexao,
          QStringLiteral("select * from movimento_est where movimento_est.idproduto = :pID"),
          QStringLiteral("MOVIMENTO_EST")),
      FechamentoEst(
          conexao,
          QStringLiteral("select * from fechamento_est where fechamento_est.id_produto = :pID"),
          QStringLiteral("FECHAMENTO_EST")),
      ProdutoFornecedor(conexao,
                        QStringLiteral("Select * from produto_fornecedor "
                                       "where produto_fornecedor.idProduto = :pIDProd"),
                        QStringLiteral("PRODUTO_FORNECEDOR")),
      ProdutoComposto(
          conexao,
          QStringLiteral("select * from produto_composto where produto_composto.id = :pID"),
          QStringLiteral("PRODUTO_COMPOSTO")),
      Grupo(conexao, QStringLiteral("select * from grupo order by grupo.descricao"),
            QStringLiteral("GRUPO")),
      SubGrupo(conexao, QStringLiteral("select * from subgrupo where idgrupo = :pID"),
               QStringLiteral("SUBGRUPO")),
      NCM(conexao, QStringLiteral("select * from NCM where NCM.codigo = :pCodigo"),
          QStringLiteral("NCM")),
      Cest(conexao, QStringLiteral("select * from tab_cest c"), QStringLiteral("TAB_CEST")),
      CSTPisCofins(conexao, QStringLiteral("select * from cst_pis_cofins")),
      ProdutoCor(conexao, QStringLiteral("select * from produto_cores p order by p.nome"),
                 QStringLiteral("PRODUTO_CORES")),
      ProdutoTamanho(conexao, QStringLiteral("select * from produto_tamanho p order by p.numero"),
                     QStringLiteral("PRODUTO_TAMANHO")),
      Empenho(conexao, QStringLiteral("select * from empenho where empenho.idproduto = :pID")),
      conexao_(conexao),
      dialogs_(dialogs),
      paf_(paf),
      clock_(clock) {
  DataModuleCreate();
  bindEvents();
}

void TDmProdutos::DataModuleCreate() {
  const QString money = paf_.gMascaraDec();
  const QString rate = QStringLiteral("##,##0.00");
  setFormats(CdsProdutos, {"PRECO_COMPRA", "PRECO_VENDA"}, money);
  setFormats(CdsProdutos2, {"PRECO_COMPRA", "PRECO_VENDA"}, money);
  setFormats(CdsProdutoComposto, {"VALOR"}, money);
  setFormats(CdsProdutoAux, {"PRECO_VENDA", "PRECO_COMPRA"}, money);
  setFormats(CdsTabela, {"PRECO_VENDA", "PRECO_COMPRA"}, money);
  setFormats(CdsProdutoFornecedor, {"VALOR_COMPRA"}, money);
  setFormats(CdsProdutos,
             {"ALIQUOTA_ICMS", "ALIQUOTA_IPI", "MARGEM_LUCRO", "REDUCAO_BASE", "FRETE",
              "OUTRAS_DESP", "CUSTO_OPER", "ALIQ_SSIMPLES"},
             rate);
  setFormats(CdsProdutoTamanho, {"METRAGEM"}, rate);
  setFormats(CdsProduto_Aliquota,
             {"ALIQUOTA", "REDUCAO_BASE", "IMPOSTO_PFCP", "ALIQUOTA_ST", "REDUCAO_BASE_ST",
              "PERC_DIFERIMENTO"},
             rate);
  setFormats(CdsEstoque, {"QUANTIDADE"}, QStringLiteral("###,###,###0.000"));
  setFormats(CdsProdutoAux, {"MARGEM_LUCRO"}, rate);
  setFormats(CdsProdutoComposto, {"QUANTIDADE"}, QStringLiteral("###,###,###0.000"));
  // The values a product needs, named as the product's register names them.
  for (ClientDataSet* produtos : {&CdsProdutos, &CdsProdutos2}) {
    for (const auto& [name, label] :
         {std::pair{"DESCRICAO", "Descrição"}, std::pair{"CODIGO_NCM", "Cód. NCM"},
          std::pair{"ATIVO", "Ativo"}, std::pair{"EDITA_DESC_PED", "Mudar Descrição Ped."},
          std::pair{"BENS_CONSUMO", "Bens de Consumo"}})
      produtos->declareField(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
  }
  Field& ultimaCompra = CdsProdutoFornecedor.declareField(QStringLiteral("DATA_ULTCOMPRA"));
  ultimaCompra.setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
  ultimaCompra.setEditMask(QStringLiteral("!99/99/0000;1; "));
}

void TDmProdutos::bindEvents() {
  auto novoId = [this](ClientDataSet& cds, const char* table) {
    fieldOf(cds, "ID").setAsInteger(ProximoID(QString::fromLatin1(table), &conexao_));
  };

  CdsProdutos.onNewRecord = [novoId](ClientDataSet& cds) {
    novoId(cds, "PRODUTOS");
    fieldOf(cds, "ATIVO").setAsString(QStringLiteral("T"));
    fieldOf(cds, "CONTROLAR_ESTOQUE").setAsString(QStringLiteral("S"));
    for (const char* name :
         {"PERC_DESC", "PERC_COM", "PRECO_COMPRA", "PRECO_VENDA", "ESTOQUE", "ALIQUOTA_ICMS",
          "ALIQUOTA_IPI", "TIPOPROD", "TIPO_PRODUTO", "EXCECAO_NCM"}) {
      fieldOf(cds, name).setAsInteger(0);
    }
    fieldOf(cds, "QUANT_CAIXA").setAsInteger(1);
    fieldOf(cds, "MARGEM_LUCRO").setAsFloat(gMargemLucro);
    fieldOf(cds, "IPPT").setAsString(QStringLiteral("T"));
    fieldOf(cds, "IAT").setAsString(QStringLiteral("T"));
    for (const char* name : {"EDITA_DESC_PED", "BENS_CONSUMO", "PROD_COMPONENTE", "FRACIONADO",
                             "PESAVEL", "COMBUSTIVEL", "A_GRANEL", "ITEM_A_COMPOR"}) {
      fieldOf(cds, name).setAsString(QStringLiteral("N"));
    }
  };
  CdsProdutos.beforePost = [this](ClientDataSet& cds) { CdsProdutosBeforePost(cds); };
  CdsProdutos2.beforePost = [this](ClientDataSet& cds) { CdsProdutosBeforePost(cds); };
  CdsProdutos.afterScroll = [this](ClientDataSet& cds) {
    Dados_Estoque(fieldOf(cds, "ID").asInteger(), gIDEmpresa);
  };

  CdsProduto_Aliquota.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId(cds, "PRODUTO_ALIQUOTA");
    fieldOf(cds, "IDPRODUTO").setAsInteger(fieldOf(CdsProdutos, "ID").asInteger());
    fieldOf(cds, "ALIQUOTA").setAsInteger(0);
    fieldOf(cds, "REDUCAO_BASE").setAsInteger(0);
    // A new state's row starts with the product's own margin.
    fieldOf(cds, "MVA").setAsFloat(fieldOf(CdsProdutos, "MVA").asFloat());
  };
  // The ST rate, the ST base's reduction and the deferred part are percentages; each may stay
  // empty.
  CdsProduto_Aliquota.beforePost = [this](ClientDataSet& cds) {
    for (const auto& [name, caption] : {std::pair{"ALIQUOTA_ST", "Alíquota interna do destino"},
                                        std::pair{"REDUCAO_BASE_ST", "Redução BC ST"},
                                        std::pair{"PERC_DIFERIMENTO", "Diferimento %"}}) {
      const Field& taxa = fieldOf(cds, name);
      if (taxa.isNull()) continue;
      if (const auto recusa = recusaPercentual(QString::fromUtf8(caption), taxa.asFloat()))
        RecusaRegistro(dialogs_, *recusa);
    }
    for (const auto& [name, caption] :
         {std::pair{"MVA", "MVA %"}, std::pair{"MVA_AJUSTADA", "MVA ajustada %"}}) {
      if (fieldOf(cds, name).asFloat() < 0)
        RecusaRegistro(dialogs_, QStringLiteral("O campo \"%1\" não pode ser negativo.")
                                     .arg(QString::fromUtf8(caption)));
    }
    if (const auto recusa = recusaDesoneracaoDaLinha(fieldOf(cds, "MOT_DES_ICMS").asString(),
                                                     fieldOf(cds, "CBENEF").asString()))
      RecusaRegistro(dialogs_, *recusa);
  };
  CdsEstoque.onNewRecord = [novoId](ClientDataSet& cds) {
    novoId(cds, "ESTOQUE");
    fieldOf(cds, "IDEMPRESA").setAsInteger(gIDEmpresa);
  };
  CdsMovimentoEst.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId(cds, "MOVIMENTO_EST");
    fieldOf(cds, "IDEMPRESA").setAsInteger(gIDEmpresa);
    fieldOf(cds, "DATA").setAsDateTime(DataAtual(clock_));
    fieldOf(cds, "HORA").setAsDateTime(HoraAtual(clock_));
  };
  CdsFechamentoEst.onNewRecord = [novoId](ClientDataSet& cds) {
    novoId(cds, "FECHAMENTO_EST");
    fieldOf(cds, "IDEMPRESA").setAsInteger(gIDEmpresa);
  };
  CdsProdutoFornecedor.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId(cds, "PRODUTO_FORNECEDOR");
    fieldOf(cds, "IDPRODUTO").setAsInteger(fieldOf(CdsProdutos, "ID").asInteger());
  };
  // The supplier's name from the search list, found by its id (an id not listed keeps the name).
  CdsProdutoFornecedor.beforePost = [this](ClientDataSet& cds) {
    if (CdsConsulta != nullptr && CdsConsulta->active() &&
        CdsConsulta->locate(QStringLiteral("ID"), {fieldOf(cds, "IDFORNECEDOR").value()})) {
      fieldOf(cds, "NOME_FORNECEDOR").setAsString(fieldOf(*CdsConsulta, "NOME").asString());
    }
  };
  CdsProdutoComposto.onNewRecord = [this](ClientDataSet& cds) {
    fieldOf(cds, "ID").setAsInteger(fieldOf(CdsProdutos, "ID").asInteger());
  };
  CdsProdutoComposto.beforePost = [this](ClientDataSet& cds) {
    CdsProdutoCompostoBeforePost(cds, dialogs_);
  };
  CdsGrupo.onNewRecord = [novoId](ClientDataSet& cds) {
    novoId(cds, "GRUPO");
    fieldOf(cds, "ATIVO").setAsString(QStringLiteral("T"));
    fieldOf(cds, "ATIVO_VENDA").setAsString(QStringLiteral("T"));
  };
  CdsGrupo.afterScroll = [this](ClientDataSet& cds) {
    Dados_SubGrupo(fieldOf(cds, "ID").asInteger());
  };
  CdsSubGrupo.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId(cds, "SUBGRUPO");
    fieldOf(cds, "IDGRUPO").setAsInteger(fieldOf(CdsGrupo, "ID").asInteger());
    fieldOf(cds, "ATIVO").setAsString(QStringLiteral("T"));
  };
  CdsNCM.onNewRecord = [](ClientDataSet& cds) { fieldOf(cds, "EXCECAO").setAsInteger(0); };
  CdsProdutoCor.onNewRecord = [novoId](ClientDataSet& cds) { novoId(cds, "PRODUTO_CORES"); };
  CdsProdutoTamanho.onNewRecord = [novoId](ClientDataSet& cds) {
    novoId(cds, "PRODUTO_TAMANHO");
    fieldOf(cds, "NUMERO").setAsInteger(ProximoNumeroTamanho());
  };
  CdsEmpenho.onNewRecord = [novoId](ClientDataSet& cds) { novoId(cds, "EMPENHO"); };
}

void TDmProdutos::CdsProdutosBeforePost(ClientDataSet& cds) {
  // The CEST is kept as its seven digits, however it was typed; any other text is refused.
  Field& cest = fieldOf(cds, "COD_CEST");
  const QString cestDoRegistro = cest.asString();
  const std::optional<QString> codigoCest = cestDigitado(cestDoRegistro);
  if (!codigoCest) RecusaRegistro(dialogs_, recusaDoCestDigitado(cestDoRegistro));
  if (*codigoCest != cestDoRegistro)
    cest.setValue(codigoCest->isEmpty() ? QVariant() : QVariant(*codigoCest));
  Field& precoVenda = fieldOf(cds, "PRECO_VENDA");
  if (precoVenda.asMoney() == fiscal::Money()) {
    const double custo = fieldOf(cds, "PRECO_COMPRA").asMoney().toDouble();
    const double margem = fieldOf(cds, "MARGEM_LUCRO").asFloat();
    // A margin of 100% or more on the sale price ("N") gives no price: it stays 0, as it does
    // for a calculation kind without a rule.
    double preco = 0;
    if (gTipoCalcPerc == 0) {
      preco = custo * FatorMargem("P", margem);
    } else if (gTipoCalcPerc == 1) {
      const double fator = FatorMargem("N", margem);
      if (fator > 0) preco = custo / fator;
    }
    precoVenda.setAsMoney(TruncaDecimais(preco, paf_.gDecimais()));
  }
  Field& ean = fieldOf(cds, "EAN13");
  if (ean.asString().trimmed().isEmpty()) {
    ean.setAsString(qs(ZerosEsquerda(std::to_string(fieldOf(cds, "ID").asInteger()), 13)));
  }
  fieldOf(cds, "SINCRONIZADO").setAsString(QStringLiteral("N"));
  fieldOf(cds, "MD5REGISTRO").setAsString(qs(CalculaMD5Registro(cds)));
}

bool TDmProdutos::Dados_Produto(int fID) {
  Produtos.Qry.setSql(kSelectProduto);
  Produtos.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Produtos.reopen();
}

bool TDmProdutos::Dados_Produto(const QString& fEAN13) {
  Produtos.Qry.setSql(QStringLiteral("select * from produtos where produtos.EAN13 = :pEAN13"));
  Produtos.Qry.params().setValue(QStringLiteral("pEAN13"), fEAN13);
  return Produtos.reopen();
}

bool TDmProdutos::Dados_Produto() {
  Produtos.Qry.setSql(QStringLiteral("select * from produtos"));
  return Produtos.reopen();
}

bool TDmProdutos::Dados_ProdutoPosto() {
  Produtos.Qry.setSql(
      QStringLiteral("select * from produtos where produtos.combustivel = :pCombustivel"));
  Produtos.Qry.params().setValue(QStringLiteral("pCombustivel"), QStringLiteral("S"));
  return Produtos.reopen();
}

bool TDmProdutos::Dados_Produto2(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                 bool ApenasProdMovto) {
  SqlQuery& query = Produtos.Qry;
  if (ApenasProdMovto) {
    query.setSql(
        QStringLiteral("select p.* from pedido n "
                       "inner join pedido_itens i on n.id = i.idpedido "
                       "inner join produtos p on i.idproduto = p.id "
                       "where n.data_entrega >= :pDataI and n.data_entrega < :pDiaSeguinte "
                       "and n.idempresa = :pIDEmpresa "
                       "and n.confirmada = :pConfirmada"));
    // The last day whole: orders are delivered at a time of day.
    query.params().setDate(QStringLiteral("pDataI"), pDatai.datePart());
    query.params().setDate(QStringLiteral("pDiaSeguinte"), pDataf.datePart().plusDays(1));
    query.params().setValue(QStringLiteral("pIDEmpresa"), gIDEmpresa);
    query.params().setValue(QStringLiteral("pConfirmada"), QStringLiteral("S"));
  } else {
    query.setSql(QStringLiteral("select * from produtos"));
  }
  CdsProdutos2.close();
  CdsProdutos2.open();
  return !CdsProdutos2.isEmpty();
}

bool TDmProdutos::Dados_ProdutoAux() {
  return ProdutoAux.reopen();
}

bool TDmProdutos::Dados_Produto_Aliquota(int pIDProd, const QString& pUF) {
  QString sql =
      QStringLiteral("select * from produto_aliquota where produto_aliquota.idproduto = :pID");
  if (!pUF.isEmpty()) {
    sql += QStringLiteral(" and produto_aliquota.uf = :pUF");
    Produto_Aliquota.Qry.params().setValue(QStringLiteral("pUF"), pUF);
  }
  Produto_Aliquota.Qry.setSql(sql);
  Produto_Aliquota.Qry.params().setValue(QStringLiteral("pID"), pIDProd);
  return Produto_Aliquota.reopen();
}

bool TDmProdutos::Dados_Estoque(int pIDProduto, int pIDEmpresa) {
  Estoque.Qry.params().setValue(QStringLiteral("pIDProd"), pIDProduto);
  Estoque.Qry.params().setValue(QStringLiteral("pIDEmpresa"), pIDEmpresa);
  return Estoque.reopen();
}

bool TDmProdutos::Dados_MovimentoEst(int fID) {
  MovimentoEst.Qry.params().setValue(QStringLiteral("pID"), fID);
  return MovimentoEst.reopen();
}

bool TDmProdutos::Dados_FechamentoEst(int fID) {
  FechamentoEst.Qry.params().setValue(QStringLiteral("pID"), fID);
  return FechamentoEst.reopen();
}

bool TDmProdutos::Dados_ProdFornecedor(int fIDProduto) {
  ProdutoFornecedor.Qry.params().setValue(QStringLiteral("pIDProd"), fIDProduto);
  return ProdutoFornecedor.reopen();
}

bool TDmProdutos::Dados_ProdComposto(int fID) {
  ProdutoComposto.Qry.params().setValue(QStringLiteral("pID"), fID);
  return ProdutoComposto.reopen();
}

bool TDmProdutos::Dados_Grupo() {
  return Grupo.reopen();
}
bool TDmProdutos::Dados_ProdCor() {
  return ProdutoCor.reopen();
}
bool TDmProdutos::Dados_ProdTamanho() {
  return ProdutoTamanho.reopen();
}
bool TDmProdutos::Dados_CST_Pis_Cofins() {
  return CSTPisCofins.reopen();
}

bool TDmProdutos::Dados_SubGrupo(int fIDGrupo) {
  SubGrupo.Qry.params().setValue(QStringLiteral("pID"), fIDGrupo);
  return SubGrupo.reopen();
}

bool TDmProdutos::Dados_NCM() {
  NCM.Qry.setSql(QStringLiteral("select * from NCM"));
  return NCM.reopen();
}

bool TDmProdutos::Dados_NCM(const QString& pCodigo, int pExcecao) {
  NCM.Qry.setSql(
      QStringLiteral("select * from NCM where NCM.codigo = :pCodigo and NCM.excecao = :pExcecao"));
  NCM.Qry.params().setValue(QStringLiteral("pCodigo"), pCodigo);
  NCM.Qry.params().setValue(QStringLiteral("pExcecao"), pExcecao);
  return NCM.reopen();
}

bool TDmProdutos::Dados_Cest(const QString& pNCM) {
  // "starting with" takes the code as it is: a pattern one character longer than the column
  // would not fit the parameter the database derives from it.
  Cest.Qry.setSql(QStringLiteral("select * from tab_cest c where c.ncm starting with :pNCM"));
  Cest.Qry.params().setValue(QStringLiteral("pNCM"), pNCM);
  return Cest.reopen();
}

bool TDmProdutos::Grava_TabMovEst(int fTipoMov, int fIdProduto, double fQuant) {
  CdsMovimentoEst.append();
  fieldOf(CdsMovimentoEst, "IDPRODUTO").setAsInteger(fIdProduto);
  fieldOf(CdsMovimentoEst, "QUANTIDADE").setAsFloat(fTipoMov == 0 ? -fQuant : fQuant);
  return GravaClientDataSet(CdsMovimentoEst, dialogs_);
}

void TDmProdutos::Grava_EstoqueDia(int pIDProd) {
  conexao_.execute(QStringLiteral("update estoque x set "
                                  "x.estoque_dia = x.quantidade, "
                                  "x.data_estoque = current_date, "
                                  "x.hora_estoque = current_time "
                                  "where x.idproduto = :pIDProd "
                                  "and x.idempresa = :pIDEmpresa"),
                   {pIDProd, gIDEmpresa});
}

bool TDmProdutos::GravaFechamentoInicial(const QString& fMes, const QString& fAno) {
  Dados_ProdutoAux();
  Dados_FechamentoEst(0);
  for (CdsProdutoAux.first(); !CdsProdutoAux.eof(); CdsProdutoAux.next()) {
    const int id = fieldOf(CdsProdutoAux, "ID").asInteger();
    Dados_Produto(id);
    CdsFechamentoEst.append();
    fieldOf(CdsFechamentoEst, "MES").setAsString(fMes);
    fieldOf(CdsFechamentoEst, "ANO").setAsString(fAno);
    fieldOf(CdsFechamentoEst, "IDEMPRESA").setAsInteger(gIDEmpresa);
    fieldOf(CdsFechamentoEst, "ID_PRODUTO").setAsInteger(id);
    fieldOf(CdsFechamentoEst, "QUANTIDADE").setAsFloat(fieldOf(CdsProdutos, "ESTOQUE").asFloat());
    if (!GravaClientDataSet(CdsFechamentoEst, dialogs_)) return false;
  }
  return true;
}

bool TDmProdutos::GravaFechamentoProd(int fIDProd, const QString& fMes, const QString& fAno,
                                      double fQuant) {
  try {
    Dados_FechamentoEst(0);
    CdsFechamentoEst.append();
    fieldOf(CdsFechamentoEst, "MES").setAsString(fMes);
    fieldOf(CdsFechamentoEst, "ANO").setAsString(fAno);
    fieldOf(CdsFechamentoEst, "IDEMPRESA").setAsInteger(gIDEmpresa);
    fieldOf(CdsFechamentoEst, "ID_PRODUTO").setAsInteger(fIDProd);
    fieldOf(CdsFechamentoEst, "QUANTIDADE").setAsFloat(fQuant);
    return GravaClientDataSet(CdsFechamentoEst, dialogs_);
  } catch (const EDatabaseError&) {
    dialogs_.warning(QStringLiteral("Erro ao gravar fechamento do produto: ") +
                     QString::number(fIDProd));
    return false;
  }
}

bool TDmProdutos::VerificaFechamentoInicial() {
  QSqlQuery query = conexao_.execute(QStringLiteral("select first 1 1 from fechamento_est "
                                                    "where fechamento_est.idempresa = :pIDempresa"),
                                     {gIDEmpresa});
  return query.next();
}

bool TDmProdutos::VerificaFechamentoAnterior(const QString& fMes, const QString& fAno) {
  if (!VerificaFechamentoInicial()) {
    RecusaRegistro(dialogs_,
                   QStringLiteral("É necessário efetuar a gravação do fechamento inicial!!!"));
  }
  QSqlQuery query = conexao_.execute(QStringLiteral("select first 1 1 from fechamento_est "
                                                    "where fechamento_est.mes = :pMes "
                                                    "and fechamento_est.ano = :pAno "
                                                    "and fechamento_est.idempresa = :pIDEmpresa"),
                                     {fMes, fAno, gIDEmpresa});
  return query.next();
}

bool TDmProdutos::ImportaDadosTabelaNCM(TaxTableReader& reader,
                                        const std::filesystem::path& executableDir) {
  // Every database has the codes (the schema's table); the rates are what the file brings.
  if (conexao_.execute(QStringLiteral("select first 1 1 from NCM where ALIQ_NACIONAL is not null"))
          .next()) {
    return true;
  }
  const std::optional<QString> arquivo = dialogs_.openFileName(
      OpenFileOptions{QStringLiteral(".csv"), QStringLiteral("Tabela IBPTax|*.csv"),
                      QStringLiteral("Abrir tabela IBPTax"),
                      QString::fromStdString((executableDir / "tabela").string() + "/")});
  if (!arquivo) return true;
  if (!reader.AbrirTabela(*arquivo)) return false;
  try {
    Transaction transaction(conexao_);
    for (const IBPTaxItem& item : reader.Itens()) {
      conexao_.execute(
          QStringLiteral("update or insert into NCM (CODIGO, EXCECAO, TABELA, ALIQ_NACIONAL, "
                         "ALIQ_IMPORTACAO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL, DESCRICAO) values (?, ?, "
                         "?, ?, ?, ?, ?, ?) matching (CODIGO, EXCECAO)"),
          {item.NCM, item.Excecao.trimmed().isEmpty() ? 0 : item.Excecao.trimmed().toInt(),
           item.Tabela, item.NacionalFederal, item.ImportadosFederal, item.Estadual, item.Municipal,
           item.Descricao.left(512)});
    }
    transaction.commit();
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
  return true;
}

bool TDmProdutos::InsereProduto(int id, int grupo, int subgrupo, const ProdutoImportado& p) {
  try {
    conexao_.execute(
        QStringLiteral(
            "insert into produtos (id, descricao, referencia, ean13, grupo, subgrupo, unidade, "
            "quant_caixa, aliquota_icms, aliquota_ipi, estoque, preco_compra, preco_venda, "
            "tipoprod, perc_com, ativo, tipo_produto, margem_lucro, controlar_estoque, "
            "tributacao, fracionado, codigo_ncm, edita_desc_ped, combustivel, ippt, iat, mva, "
            "aliquota_pis, aliquota_cofins, sincronizado, excecao_ncm, cst_interno, "
            "cfop_interno, csosn_interno, bens_consumo, cst_pis, cst_cofins) values (:id, "
            ":descricao, :referencia, :ean13, :grupo, :subgrupo, :unidade, :quant_caixa, "
            ":aliquota_icms, :aliquota_ipi, :estoque, :preco_compra, :preco_venda, :tipoprod, "
            ":perc_com, :ativo, :tipo_produto, :margem_lucro, :controlar_estoque, :tributacao, "
            ":fracionado, :codigo_ncm, :edita_desc_ped, :combustivel, :ippt, :iat, :mva, "
            ":aliquota_pis, :aliquota_cofins, :sincronizado, :excecao_ncm, :cst_interno, "
            ":cfop_interno, :csosn_interno, :bens_consumo, :cst_pis, :cst_cofins)"),
        {id,
         p.descricao,
         p.referencia,
         p.ean13,
         grupo,
         subgrupo,
         p.unidade,
         p.quant_caixa,
         p.aliquota_icms,
         0,
         p.estoque,
         p.preco_compra,
         p.preco_venda,
         0,
         p.perc_com,
         QStringLiteral("T"),
         0,
         p.margem_lucro,
         QStringLiteral("S"),
         0,
         QStringLiteral("N"),
         p.codigo_ncm,
         QStringLiteral("N"),
         QStringLiteral("N"),
         p.ippt,
         p.iat,
         p.mva,
         1.65,
         7.6,
         QStringLiteral("N"),
         0,
         p.cst_interno,
         p.cfop_interno,
         p.csosn_interno,
         QStringLiteral("N"),
         QStringLiteral("49"),
         QStringLiteral("49")});
    return true;
  } catch (const EDatabaseError& error) {
    dialogs_.showMessage(error.text());
    return false;
  }
}

bool TDmProdutos::ProcessaImportacaoProdutosKORDEL(TDmConexao& conexao, const QString& ufEmpresa) {
  if (!conexao.ConectaBancoKORDEL()) {
    dialogs_.showMessage(
        QStringLiteral("Não foi possível estabelecer uma conexão com o Banco de dados V15. "
                       "Verifique!!!"));
    return false;
  }
  QCoreApplication::processEvents();
  SqlQuery origem(
      conexao.ConexaoKORDEL,
      QStringLiteral(
          "select p.codigo, p.produto, p.unidade, p.codbarra, p.qtde_embalagem, p.comissao, "
          "p.precovenda, p.precocusto, e.estoque_atual, p.codgrupo, p.codsubgrupo, "
          "p.margem_minima, p.referencia, p.ncm, p.iat, p.ippt, p.cst,p.aliquota,p.csosn,"
          "p.codaliquota, p.margem_agregada,p.classificacao_fiscal,p.csosn from c000025 p left "
          "outer join c000100 e on (p.codigo = e.codproduto and e.codfilial = :pfilial)"));
  origem.params().setValue(QStringLiteral("pfilial"),
                           qs(ZerosEsquerda(std::to_string(gIDEmpresa), 6)));
  const SqlQuery::Result result = origem.open();
  auto column = [&result](const std::vector<QVariant>& row, const char* name) {
    for (std::size_t i = 0; i < result.fields.size(); ++i) {
      if (result.fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) {
        return row[i];
      }
    }
    return QVariant();
  };
  for (const auto& row : result.rows) {
    const int id = ProximoID(QStringLiteral("PRODUTOS"), &conexao_);
    const QVariant codGrupo = column(row, "codgrupo");
    const QVariant codSubgrupo = column(row, "codsubgrupo");
    const int grupo = codGrupo.isNull() ? 1 : codGrupo.toInt();
    const int subgrupo = codSubgrupo.isNull() ? 1 : codSubgrupo.toInt();
    QString cfop = leadingDigits(column(row, "codaliquota"), 4);
    if (cfop.isEmpty()) cfop = QStringLiteral("5102");
    QString csosn = leadingDigits(column(row, "csosn"), 3);
    if (csosn.isEmpty()) csosn = QStringLiteral("102");
    // The digits first, then eight of them: "1234.56.78" keeps all of its code.
    QString ncm = leadingDigits(column(row, "ncm"), 8);
    if (ncm.isEmpty()) ncm = leadingDigits(column(row, "classificacao_fiscal"), 8);

    ProdutoImportado produto;
    produto.descricao = column(row, "produto");
    produto.referencia = column(row, "referencia");
    produto.ean13 = column(row, "codbarra");
    produto.unidade = column(row, "unidade");
    produto.quant_caixa = column(row, "qtde_embalagem");
    produto.aliquota_icms = column(row, "aliquota");
    produto.estoque = column(row, "estoque_atual");
    produto.preco_compra = column(row, "precocusto");
    produto.preco_venda = column(row, "precovenda");
    produto.perc_com = column(row, "comissao");
    produto.margem_lucro = column(row, "margem_minima");
    produto.mva = column(row, "margem_agregada");
    produto.codigo_ncm = ncm;
    produto.ippt = column(row, "ippt");
    produto.iat = column(row, "iat");
    produto.cst_interno = column(row, "cst");
    produto.cfop_interno = cfop;
    produto.csosn_interno = csosn;
    if (!InsereProduto(id, grupo, subgrupo, produto)) continue;

    CriaEstoqueEmpresa(id, gIDEmpresa, column(row, "estoque_atual").toDouble());
    InsereProdutoAliquota(id, ufEmpresa, column(row, "cst").toString(), cfop,
                          column(row, "aliquota").toDouble(), 0, csosn);
  }
  QCoreApplication::processEvents();
  return true;
}

}  // namespace app
