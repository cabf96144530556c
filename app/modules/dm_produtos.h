#pragma once
// The products data module: products, groups and subgroups, per-state tax rows, suppliers,
// composition, colours and sizes, the NCM and CEST tables, stock per company, stock movements and
// monthly stock closings, each through its query, provider and client dataset. It follows the
// current company gIDEmpresa and the configuration cache (gMargemLucro, gTipoCalcPerc,
// gControlarEstComp).

#include <QString>

#include <filesystem>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"

namespace app {

class TDmConexao;

// What this module reads of the PAF-ECF object: the configured money decimals and display mask.
class PafMoneySettings {
 public:
  virtual ~PafMoneySettings() = default;
  virtual int gDecimais() const = 0;        // decimal places of a derived sale price
  virtual QString gMascaraDec() const = 0;  // display mask of money fields
};

// The settings of an absent "ArqVerifica.ini": two decimals, "###,###,###,##0.00".
class DefaultPafMoneySettings final : public PafMoneySettings {
 public:
  int gDecimais() const override { return 2; }
  QString gMascaraDec() const override { return QStringLiteral("###,###,###,##0.00"); }
};

// One item of a tax-transparency table (IBPTax).
struct IBPTaxItem {
  QString NCM;
  QString Excecao;  // empty or a number
  int Tabela = 0;
  QString Descricao;
  double NacionalFederal = 0;
  double ImportadosFederal = 0;
  double Estadual = 0;
  double Municipal = 0;
};

// The tax-table reader of the component data module.
class TaxTableReader {
 public:
  virtual ~TaxTableReader() = default;
  // Reads the file; answers whether it was read. Then Itens() holds its items.
  virtual bool AbrirTabela(const QString& fileName) = 0;
  virtual const std::vector<IBPTaxItem>& Itens() const = 0;
};

class TDmProdutos {
 public:
  // `conexao` is the main connection; the PAF-ECF settings and the clock outlive the module.
  TDmProdutos(Database& conexao, DialogService& dialogs, const PafMoneySettings& paf,
              const fiscal::Clock& clock);
  TDmProdutos(const TDmProdutos&) = delete;
  TDmProdutos& operator=(const TDmProdutos&) = delete;

  // Every Dados_ method reopens its dataset and answers whether it has rows; database errors
  // pass to the caller.
  bool Dados_Produto(int fID);
  bool Dados_Produto(const QString& fEAN13);
  bool Dados_Produto();
  bool Dados_ProdutoPosto();  // fuels
  // Into CdsProdutos2: the products of the confirmed orders of the current company delivered from
  // the day of `pDatai` to the whole day of `pDataf` (once per order item), or every product.
  bool Dados_Produto2(fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool ApenasProdMovto);
  bool Dados_ProdutoAux();
  bool Dados_Produto_Aliquota(int pIDProd, const QString& pUF);  // every state when pUF is empty
  bool Dados_Estoque(int pIDProduto, int pIDEmpresa);
  bool Dados_MovimentoEst(int fID);   // 0 opens it empty for appending
  bool Dados_FechamentoEst(int fID);  // 0 opens it empty for appending
  bool Dados_ProdFornecedor(int fIDProduto);
  bool Dados_ProdComposto(int fID);
  bool Dados_Grupo();
  bool Dados_ProdCor();
  bool Dados_ProdTamanho();
  bool Dados_CST_Pis_Cofins();
  bool Dados_SubGrupo(int fIDGrupo);
  bool Dados_NCM();
  bool Dados_NCM(const QString& pCodigo, int pExcecao);
  bool Dados_Cest(const QString& pNCM);  // CEST rows whose NCM starts with pNCM

  // Appends a stock movement of the product in the current company: fQuant for an entry
  // (fTipoMov not 0), -fQuant for an exit (0); saved at once. CdsMovimentoEst must be open.
  [[nodiscard]] bool Grava_TabMovEst(int fTipoMov, int fIdProduto, double fQuant);
  // The product's stock of the current company becomes its stock of the day, dated now.
  void Grava_EstoqueDia(int pIDProd);
  // A closing row of every product with its present stock; false at the first failed save.
  [[nodiscard]] bool GravaFechamentoInicial(const QString& fMes, const QString& fAno);
  // One closing row; a failure is told to the operator (never raised) and answers false.
  [[nodiscard]] bool GravaFechamentoProd(int fIDProd, const QString& fMes, const QString& fAno,
                                         double fQuant);
  // Whether the current company has any stock closing.
  bool VerificaFechamentoInicial();
  // Whether the month is closed for the current company. Without an initial closing: a warning
  // and EAbort.
  bool VerificaFechamentoAnterior(const QString& fMes, const QString& fAno);

  // Gives the NCM table (whose codes come with the schema) the approximate tax rates and
  // descriptions of a tax-table file chosen in a dialog that starts in `executableDir`/tabela, in
  // one transaction; nothing when the table has rates already or no file is chosen. Answers false
  // when the reader cannot read the file or a row fails to save (nothing saved then).
  bool ImportaDadosTabelaNCM(TaxTableReader& reader, const std::filesystem::path& executableDir);
  // Copies the products of the second database, with their stock and a tax row for
  // `ufEmpresa` (the current company's state). Answers false when it cannot connect.
  bool ProcessaImportacaoProdutosKORDEL(TDmConexao& conexao, const QString& ufEmpresa);

  // The main data module's search dataset (ID, NOME): a supplier row takes the NOME of its
  // IDFORNECEDOR there when saved.
  ClientDataSet* CdsConsulta = nullptr;

  DataSetTriplet Produtos;
  ClientDataSet CdsProdutos2;  // on the products query and provider
  DataSetTriplet ProdutoAux;
  DataSetTriplet Tabela;
  DataSetTriplet Produto_Aliquota;
  DataSetTriplet Estoque;
  DataSetTriplet MovimentoEst;
  DataSetTriplet FechamentoEst;
  DataSetTriplet ProdutoFornecedor;
  DataSetTriplet ProdutoComposto;
  DataSetTriplet Grupo;
  DataSetTriplet SubGrupo;
  DataSetTriplet NCM;
  DataSetTriplet Cest;
  DataSetTriplet CSTPisCofins;
  DataSetTriplet ProdutoCor;
  DataSetTriplet ProdutoTamanho;
  DataSetTriplet Empenho;

  ClientDataSet& CdsProdutos = Produtos.Cds;
  ClientDataSet& CdsProdutoAux = ProdutoAux.Cds;
  ClientDataSet& CdsTabela = Tabela.Cds;
  ClientDataSet& CdsProduto_Aliquota = Produto_Aliquota.Cds;
  ClientDataSet& CdsEstoque = Estoque.Cds;
  ClientDataSet& CdsMovimentoEst = MovimentoEst.Cds;
  ClientDataSet& CdsFechamentoEst = FechamentoEst.Cds;
  ClientDataSet& CdsProdutoFornecedor = ProdutoFornecedor.Cds;
  ClientDataSet& CdsProdutoComposto = ProdutoComposto.Cds;
  ClientDataSet& CdsGrupo = Grupo.Cds;
  ClientDataSet& CdsSubGrupo = SubGrupo.Cds;
  ClientDataSet& CdsNCM = NCM.Cds;
  ClientDataSet& CdsCest = Cest.Cds;
  ClientDataSet& CdsCSTPisCofins = CSTPisCofins.Cds;
  ClientDataSet& CdsProdutoCor = ProdutoCor.Cds;
  ClientDataSet& CdsProdutoTamanho = ProdutoTamanho.Cds;
  ClientDataSet& CdsEmpenho = Empenho.Cds;

  Database& conexao() const { return conexao_; }
  DialogService& dialogs() const { return dialogs_; }
  const fiscal::Clock& clock() const { return clock_; }

 private:
  void DataModuleCreate();
  void bindEvents();
  void CdsProdutosBeforePost(ClientDataSet& cds);
  // The values of an imported product (null where the source has none).
  struct ProdutoImportado {
    QVariant descricao, referencia, ean13, unidade, quant_caixa, aliquota_icms, estoque,
        preco_compra, preco_venda, perc_com, margem_lucro, mva, codigo_ncm, ippt, iat, cst_interno,
        cfop_interno, csosn_interno;
  };
  // One PRODUTOS row of an import; a database error is shown and not passed on (false).
  bool InsereProduto(int id, int grupo, int subgrupo, const ProdutoImportado& produto);

  Database& conexao_;
  DialogService& dialogs_;
  const PafMoneySettings& paf_;
  const fiscal::Clock& clock_;
};

}  // namespace app
