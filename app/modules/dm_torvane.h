#pragma once
// The main data module: one query, provider and client dataset for each table of orders,
// companies, configuration, accounts, cash, purchases, service orders, the fiscal code tables
// and the point-of-sale registers; the rules of those tables in their dataset handlers; the
// PAF-ECF object; and the configuration values copied after login (CarregaDadosEmpresa).

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/devices/raw_printers.h"
#include "app/modules/arquivo_texto.h"
#include "app/modules/atualiza_preco.h"
#include "app/modules/combustivel_nfe.h"
#include "app/modules/diario_cupons.h"
#include "app/modules/dm_torvane_nfe.h"
#include "app/modules/paf_cupom.h"
#include "app/modules/paf_registros.h"
#include "app/modules/paf_settings.h"
#include "app/modules/paf_terminal.h"
#include "app/routines/dialog_service.h"
#include "app/routines/visualizador_xml.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/time/sleeper.h"
#include "fiscal/layout/linha_fixa.h"

namespace fiscal::blocox {
class TFiscalBlocoX;
}  // namespace fiscal::blocox

namespace app {

class TDmAuxiliar;
class TDmClientes;
class TDmFiscal;
class TDmPosto;
class TDmProdutos;

// The company's fiscal configuration holds a value the program cannot work with.
class EConfiguracaoFiscal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The outs of retorna_Descricao.
// A register A2 total its field cannot hold; the text says which, for the operator.
class ERegistroA2Recusado : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

struct TDescricaoUF {
  QString codigo;
  QString Descricao;
  fiscal::DateTime Dt_Inicio;
};

// The tax codes and rates of a product for one state (RetornaCSTCFOPItemCompra): empty codes
// and zero rates when the product has no row for the state.
struct TCSTCFOPCompra {
  QString CST;
  QString CFOP;
  double Aliquota = 0;
  double REDUCAOBASE = 0;
};

// The fifteen sums of RetornaValoresTributarios.
struct TValoresTributarios {
  double base_icms = 0, valor_icms = 0, base_icms_st = 0, valor_icms_st = 0, base_pis = 0,
         valor_pis = 0, base_cofins = 0, valor_cofins = 0, base_ipi = 0, valor_ipi = 0,
         base_iss = 0, valor_iss = 0, valor_fcp = 0, valor_icms_int = 0, valor_icms_dest = 0;
};

class TDmTorvane : public CombustivelNFe {
 public:
  // DataModuleCreate: reads "cupom.ini" beside `executablePath`, has `paf` read its settings,
  // sets the display formats, opens the PAF-ECF datasets and hands them to `paf`, and sets
  // gNomeAplicativo. Database errors propagate. `clock` gives today and now to the handlers.
  // `paf` is not owned and must outlive the module.
  TDmTorvane(Database& database, DialogService& dialogs, std::filesystem::path executablePath,
             PafSettings& paf, const fiscal::Clock& clock);
  ~TDmTorvane();  // DataModuleDestroy
  TDmTorvane(const TDmTorvane&) = delete;
  TDmTorvane& operator=(const TDmTorvane&) = delete;

  // Company, configuration and accountants: reopen and answer whether a row was found.
  bool Dados_Empresa();
  bool Dados_Empresa(int fID);
  bool Dados_Config(int fID);
  bool Dados_Contador();
  bool Dados_Contador(int pID);
  // Copies the current CdsEmpresa and CdsConfig rows into the configuration cache, and the SAT
  // activation code and the software house's signature into the component module when set.
  void CarregaDadosEmpresa();
  // Puts the cached NF-e configuration into the component module's NF-e component and links the
  // DANFE of `modeloDocumento` (0 NF-e, 1 NFC-e) to it, configured; reopens the company and
  // configuration rows of `idEmpresa` (the DANFE's fax, e-mail and site are read from them).
  // Creates the "NFe" folder beside the program and warns once when "Schemas" is missing there;
  // the services table file ("FiscalNFeServicos.ini") and the CA bundle ("ICP-Brasil.pem") are
  // looked for in that folder too.
  // Refuses an environment other than 0 (production) or 1 (homologation) with
  // EConfiguracaoFiscal before changing anything. Needs setFiscal (std::logic_error without).
  void AtualizaConfigFiscal(int idEmpresa, int modeloDocumento);
  // Repositions CdsEmpresa on the current company; for a destination state other than the
  // company's, the destination's internal rate for `aliqSaida` (0 when none) and the absolute
  // difference of the two rates when both are above 0; otherwise 0.
  double CalculaDiferencialAliquota(double& aliqInternaDestino, const QString& uf,
                                    double aliqSaida);

  // Orders.
  bool Dados_Pedido(int fID);
  bool Dados_Pedido(int pCOO, const QString& pNumSerie);
  // Orders delivered from the day of `pDatai` to the whole day of `pDataf`; `pTipo` 0 keeps
  // coupon-closed NF-e orders (confirmed ones only with `ApenasConfirmados`); `pCaixa` filters
  // the cash register when not empty.
  bool Dados_Pedido(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pCaixa,
                    int pTipo, bool ApenasConfirmados);
  bool Dados_PedidoItens(int fID);
  // Gives the loaded items of the order (CdsPedidoItens, not cancelled) their shares of the
  // order's discount, other charges, freight and insurance, and the taxes of their products as
  // they are now, by the rule of impostos_do_item.h; the caller applies the changes
  // (GravaClientDataSet) in its transaction. Answers how many items changed; an item the rule
  // refuses is refused as its save would be (RecusaRegistro).
  int AtualizaImpostosDosItens();
  // The taxes of `item`, the current row of the order items being saved, by the rule of
  // impostos_do_item.h: from its values and its stored shares of the order's charges, its
  // product, the product's row for the delivery's state, the company and the current order's
  // customer; written into its columns (its CST, CSOSN and CFOP only where empty). Answers the
  // sentence that refuses the item, or nothing.
  std::optional<QString> GravaImpostosDoItem(ClientDataSet& item);
  // The items (each with its order's COO_1 and CCF_1) of the orders the period form of
  // Dados_Pedido selects, by order number, order and item.
  bool Dados_PedidoItens(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pCaixa,
                         int pTipo, bool ApenasConfirmados);
  bool Dados_PedidoFP(int fID, bool pOrdemConf);
  bool Dados_VolumesNFe(int pID);
  bool Dados_PedidoCompItem(int fIDPed, int fIDItemPed);
  bool Dados_PedidoClassificacao(int fTipo, int fID, bool Lista);
  // Orders entered (DATA_PEDIDO) from `pDatade` to `pDataate` ("dd/mm/yyyy", with "hh:nn:ss" or
  // not; fiscal::EConvertError otherwise), of the salesperson `idfun` (a number, or
  // EDatabaseError) and of the cash register `pcaixa` when these are not empty, by order number.
  bool Dados_PedidoDeAte(const QString& pDatade, const QString& pDataate, const QString& idfun,
                         const QString& pcaixa);
  // Copies the customer on which `contatos` (DmClientes.CdsContatos) stands into the current
  // order (kind 0) or service order (kind 1), putting it in edit mode; other kinds do nothing.
  void PreencheDadosCliente(int pTipo, ClientDataSet& contatos);
  // The consumer of the next fiscal coupon (gClienteCupom) := the configuration's default
  // customer (CLIENTE_PADRAO of the current CdsConfig row), read through `clientes`
  // (Dados_Contato); its plate and odometer are left alone. Nothing changes when there is none.
  void PreencheClientPadraoRegistro(TDmClientes& clientes);
  // Checks the mandatory columns of the current order: true, or a warning and EAbort.
  bool VerificaCampos();
  // Asks for the order number and saves it on the current order; true when one was stored.
  bool InformaNumped();
  void ApagaRegistroItem(int IDItem);
  // With the configuration's item apportionment on ("S"), spreads the order's discount over its
  // items (proc_rateia_desconto_itens); otherwise nothing. Database errors propagate.
  void VerificaRateiaDescontoNota(int pID);
  // Sums of the order's item tax columns; nullopt when the query gave no row.
  std::optional<TValoresTributarios> RetornaValoresTributarios(int pID);
  // The order row `pedido` (in edit mode) takes those sums of its items in its own tax columns.
  void SomaValoresTributarios(ClientDataSet& pedido);

  // NF-e of an order (dm_torvane_nfe.cpp, dm_torvane_gerar_nfe.cpp). Database errors propagate
  // as EDatabaseError unless said otherwise.
  // Writes the NF-e columns of order `pIDPedido`, DATA_ENTREGA and HORA_ENTREGA := the server's
  // current date and time, and DATA_EMISSAO_NFE := the emission of the key's stored note (kept
  // for the same key when none is stored).
  void GravaChaveNFEPedido(int pIDPedido, const TColunasNFePedido& colunas);
  // Stores the signed XML `Arquivoxml` (UTF-8, kept byte for byte) under `Chave_nfe` ("NFe" and
  // the key) with the operator's name. The XML of an authorised or denied note is never
  // replaced: EDatabaseError "XML de NF-e autorizada não pode ser substituído." (the identical
  // text again is no error).
  void GravaArquivoXML(const QString& Chave_nfe, const std::string& Arquivoxml);
  // The stored XML of the key's digits; nullopt when there is none, also after a database error,
  // which is shown.
  std::optional<std::string> LocalizaXMLBanco(const QString& ChaveNFe);
  int RetornaSequenciaCartaCorrecao();
  // Whether some order carries the key.
  bool VerificaChaveNFeLancada(const QString& ChaveNFe);
  // The next NF-e number of the company, model ("55", "65") and environment (1 production,
  // 2 homologation), taken in a transaction of its own (nfe_numero.h).
  int RetornaNumNfe(int pIDEmpresa, const QString& pModelo, int pAmbiente);
  // The builder's settings from the configuration loaded at login (CarregaDadosEmpresa).
  TConfigNFe ConfigNFe(bool NFCe) const;
  // Fills `nfe` (a new note of the NF-e component's collection) from the order: takes and
  // records the order's NF-e number first (kept on the order whatever follows), asks finality
  // and referenced keys when the operation is not a plain sale, and checks the note against the
  // authority's business rules. True when the note is complete; false after an error, already
  // shown, or the operator's refusal.
  bool GerarNFe(fiscal::TNFe& nfe, const TPedidoNFe& pedido, const TConfigNFe& config);
  // Why the note of customer's return `idPedido` cannot take a number: an instalment of the order
  // already settled (CONTAS.STATUS above 0), which the note's total would move; nullopt if none.
  std::optional<QString> recusaDasParcelasDaDevolucao(int idPedido);
  // A customer's return's order takes its note's total: VALOR_TOTAL summed again by the order's
  // rule from the items the note wrote (throws EFiscalNFeException, naming the order's
  // classification, when it is not `totalDaNota`), its tax sums, and its instalments made again
  // from it (EFiscalNFeException when they cannot be saved). Joins the caller's transaction.
  void GravaTotalDaDevolucao(int idPedido, fiscal::Money totalDaNota);
  // Recomputes the taxes of the order's items from their products and the order's tax totals in
  // one transaction; false, with the message shown and nothing written, on any failure.
  bool CalcularTributoPedido(int pIDPedido, const QString& pCST, const QString& pCFOP);

  // Accounts, cash and cheques.
  // Appends and saves `fQuantPagtos` instalments of `fValor` each, due `fDataBase` plus the
  // i-th number of the term text `fFormaPag` in days; false when anything failed.
  bool Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato, int fQuantPagtos,
                    const QString& fFormaPag, const QString& fContato, const QString& fDocContato,
                    fiscal::DateTime fDataBase, double fValor);
  // The same with one value per instalment (their number is the number of values).
  bool Gerar_Contas(int fTipo, int fIDPedido, int fIDOS, int fIDContato,
                    const std::vector<fiscal::Money>& fValores, const QString& fFormaPag,
                    const QString& fContato, const QString& fDocContato,
                    fiscal::DateTime fDataBase);
  bool Dados_Contas(int fID);
  bool Dados_ContasPedido(int fIDPedido, int fTipo);
  bool Dados_ContasPed(int fIDPedido);
  // Openings from `fData` on (only the open ones with `Aberto`).
  bool Dados_Caixa(fiscal::DateTime fData, bool Aberto);
  bool Dados_CaixaID(int fIDCaixa, bool Aberto);
  // Openings of the day `fData`, of the employee `fID` when it is not empty (a number, or
  // EDatabaseError), only the open ones with `Aberto`.
  bool Dados_CaixaF(fiscal::DateTime fData, bool Aberto, const QString& fID);
  // Openings opened from `cxde` and closed up to `cxate`, both "dd/mm/yyyy hh:mm:ss" (or the date
  // alone); fiscal::EConvertError for another text.
  bool Dados_CaixaDeAte(const QString& cxde, const QString& cxate);
  bool Dados_CaixaMov(int fID);
  bool Dados_Cheque(int fID);
  // One movement of the current CdsCaixa opening; false when the statement failed.
  bool Grava_MovCaixa(const QString& fHistorico, const QString& fOrigem, const QString& fDC,
                      double fValor);
  struct CaixaAberto {
    QString NomeOperador;
    fiscal::DateTime DataCaixa;
  };
  // The open cash opening of this register (PAFECF->cashRegister()); nullopt when there is none.
  std::optional<CaixaAberto> VerificaCaixaAberto();
  // Settles every account with the bank's number: the date (today when before 2016) and the
  // amount rounded to two decimals. Throws fiscal::EConvertError for a non-numeric number.
  void GravaQuitacaoConta(fiscal::DateTime pDataBaixa, double pValor, const QString& pNossoNum);
  // Settles one account today; a database error is shown and not raised.
  void GravaQuitacaoDocumento(int pIDConta, double pValorPago);
  // Closes today's (or `DataFechamento`'s) open cash opening with the day's totals and the four
  // amounts; nothing without an open opening; a failure shows "Erro ao efetuar fechamento!!!".
  void GravaFechamentoCaixaDiario(fiscal::DateTime DataFechamento, double Dinheiro, double Cartao,
                                  double Cheque, double Outros);
  void GravaNossoNumBanco(int pIDBanco, int pNossoNumero);
  void GravaContadorRemessa(int pContadorRemessa);
  // A new open account for the rest `pValor` of the partially settled account `pIDConta`
  // (proc_grava_conta_parcial), linked to it; false when the procedure failed.
  bool GravaContaAdicionalPagtoParcial(int pIDConta, double pValor);

  // The smaller registers: reopen their dataset and answer whether it has rows.
  // Diary entries of the period, of the employee when above 0, whose CONCLUIDO is the first
  // letter of `fConcluido` in upper case.
  bool Dados_Agenda(int fIDFunc, fiscal::DateTime fDatai, fiscal::DateTime fDataf,
                    const QString& fConcluido);
  bool Dados_Banco();
  bool Dados_Bandeiras();
  bool Dados_FormaPagto();
  bool Dados_TabelaComissao(int fIDProduto);
  bool Dados_Compras(int fID);
  bool Dados_ComprasItens(int fID);
  // Service orders of the period with the status, every status for 6 or more.
  bool Dados_OS(fiscal::DateTime pDatai, fiscal::DateTime pDataf, int pStatus);
  bool Dados_OS(int pID);
  bool Dados_OSHoras(int pID);
  bool Dados_CentroCusto();
  bool Dados_CentroCusto(int pID);
  bool Dados_PlanoConta();
  bool Dados_PlanoConta(int pID);
  bool Dados_PNMaster();
  bool Dados_CNAE(const QString& subclasse);  // the CNAE subclass code
  bool Dados_CFOP();
  bool Dados_CST();
  bool Dados_CSOSN();
  // The highest order id, 0 without orders.
  int RetornaUltimaVenda();
  TCSTCFOPCompra RetornaCSTCFOPItemCompra(const QString& UF, int IDProd);
  // Whether a purchase was entered with exactly this NF-e key.
  bool VerificaExisteNFeChave(const QString& ChaveNFe);
  // Checks the mandatory columns of the current purchase: true, or a warning and EAbort.
  bool VerificaCamposCompra();

  // What the purchase rules need from outside this module, set by the program once both exist:
  // the products dataset whose current row is the product being bought (DmProdutos.CdsProdutos)
  // and the dialog that confirms its new sale price.
  void setProdutos(ClientDataSet& produtos) { produtos_ = &produtos; }
  void setAtualizaPreco(AtualizaPrecoPrompt& prompt) { atualizaPreco_ = &prompt; }
  // The component module (DmFiscal), created before this one; not owned.
  void setFiscal(TDmFiscal& fiscal) { fiscal_ = &fiscal; }

  // The fiscal side's own records (dm_torvane_paf.cpp): the technical data, the fiscal
  // printer's documents and register A2. Each Dados_ reopens its dataset and answers whether it
  // has rows; database errors propagate unless said.
  bool Dados_DocECF(int pID);
  bool Dados_DadosTecnicos();
  // The documents dated from `pDatai` to `pDataf` (days), of the cash register `pCaixa` when it
  // is not empty.
  bool Dados_DocECF(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pCaixa);
  bool Dados_RegistroA2(int pID);
  // The register-A2 rows of the days from `pDatai` to `pDataf`; an error is shown and the answer
  // is whether rows are there.
  bool Dados_RegistroA2(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Adds `Valor` to (`Somar`) or takes it from the register-A2 total of the day `DataMov`, the
  // description (cut to 25 characters) and the type, creating the row for that day; saved at
  // once, in one transaction (joining an open one). The row is read locked, so terminals add in
  // turn; a row another terminal created meanwhile is added to. Lookup errors propagate, and
  // ERegistroA2Recusado for a total the register's field cannot hold (past 9.999.999.999,99 on
  // either side of zero), nothing saved; a failed save is shown and answers false.
  bool GravaRegistroA2(fiscal::DateTime DataMov, const QString& Descricao, int Cod_Tipo,
                       double Valor, bool Somar);

  // Point-of-sale terminals (CdsPDV): every terminal, or the one of a cash register.
  bool Dados_PDV();
  bool Dados_PDV(const QString& pCaixa);
  // Marks every terminal as not synchronised ("N"), each row saved on its own; a failed save is
  // shown and the next row follows.
  void GravaPDVNaoSincronizado();
  // Whether the product exists with exactly that colour and size.
  bool VerificaProdutoGrade(int IDProduto, int IDCor, int IDTamanho);
  // Copies the printer identification of the terminal's row into the PAF-ECF object; false when
  // the terminal has no row.
  bool RetornaDadosImpressora(const QString& pCaixa);
  // One more than the highest COO_FINAL of the Reducao Z rows, as text ("1" without rows).
  QString RetornaCOOInicialRegistro();

  // The Reducao Z records (dm_torvane_reducaoz_dados.cpp): reopen Cds60M or Cds60A on rows of
  // the current company (gIDEmpresa) and answer whether there is one; database errors propagate.
  bool Dados_60M(int pID);
  // With `pCRZ` not 0, that Reducao Z of the printer the component module's fiscal printer
  // reports; otherwise the Reducoes Z whose day of movement lies from `pDatai` to the whole of
  // `pDataf`, of the cash register `pCaixa` when it is not empty. By day of issue, serial and id.
  bool Dados_60M(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pCaixa, int pCRZ);
  bool Dados_60M(const QString& pNumSerie, int pCRZ);
  bool Dados_60A(int pID60m);  // the totalizers of a Reducao Z, in the order they were saved

  // The Reducao Z rows, the manual notes and the EFD import (dm_torvane_reducaoz.cpp). They need
  // the terminal data of the PAF-ECF object (setTerminal) and, for the import, the products and
  // customers modules (setCadastros); std::logic_error without.
  void setTerminal(PafTerminal& terminal) { terminal_ = &terminal; }
  void setCadastros(TDmProdutos& produtos, TDmClientes& clientes) {
    produtosModulo_ = &produtos;
    clientes_ = &clientes;
  }
  // The manual notes of this cash register (the PAF-ECF object's) issued from the day of
  // `pDatai` to the whole day of `pDataf`, into CdsReg61.
  bool Dados_61(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Whether a Reducao Z of that counter (a number, fiscal::EConvertError otherwise) and printer
  // serial is recorded.
  bool VerificaReducaoZGravada(const QString& CRZ, const QString& NumSerie);
  // The field at `posicao` (from 1) of `linha` split at `separador`: 1 is the text before the
  // first separator; a position past the last separator gives the last field; a line without a
  // separator is its own every field.
  static QString ExtraiCampo(const QString& linha, QChar separador, int posicao);
  // Records the printer's last Reducao Z (its INI text also into "DadosUltimaReducaoZ.ini"
  // beside the program): the registro60m row of its serial and counter with its totalizers in
  // one transaction, one row per rate (a rate at two positions adds to one). A repeated capture
  // keeps the row's first COO and replaces its totalizers.
  // False after any failure, with nothing of this Reducao Z saved ("Erro ao inserir registrto
  // 60. Verifique!!!" when the row could not be made).
  bool GravaDadosUltimaReducaoZ(bool Automatica);
  // Imports the Reducao Z rows (C400, C405, C420) and their coupons (C460, C470) of an EFD
  // file: each day with its totalizers, and each coupon with its items, in one transaction; a
  // day or coupon met again (also one another terminal imports at the same moment) is updated,
  // not added, and a totalizer code met twice in a day adds to one row. True without a file;
  // false after a failure, shown, with what was imported before it kept.
  bool GravaDadosReducaoArqSPED(const QString& pArquivo);

  // Sintegra. Both ways write a company's month (the current company, gIDEmpresa; the company
  // row the caller loaded in CdsEmpresa) and stop with fiscal::sintegra::ESintegra on a
  // value the file cannot hold; database errors propagate (a missing procedure too).
  //
  // Records written as text (dm_torvane_sintegra.cpp): each routine appends its records to
  // sArquivo, which the caller opens before and closes after, and counts them in the auxiliary
  // module's CdsRegAuxVP (which the caller empties, with sProdutosSintegra) through
  // AcumulaTotalRegistro. Call them in record order, ProcessaRegistro90 last. Records 10 and 90
  // write the company's state registration as digits, never cut.
  void setAuxiliar(TDmAuxiliar& auxiliar) { auxiliar_ = &auxiliar; }
  void ProcessaRegistro10(fiscal::DateTime pDatai, fiscal::DateTime pdataf,
                          const QString& pEstrutura, const QString& pNatureza,
                          const QString& pFinalidade);
  void ProcessaRegistro11();
  void ProcessaRegistro50(fiscal::DateTime pDatai, fiscal::DateTime pdataf);  // writes nothing
  void ProcessaRegistro54(fiscal::DateTime pDatai, fiscal::DateTime pdataf);  // writes nothing
  // Each Reducao Z with sales (by its day of movement and printer) followed by its totalizers
  // above 0 and, as asked, the day's coupon items of its printer (serial and cash register)
  // summed per product (60D) and one by one (60I), all dated by the day of movement; after the
  // last one, with `p60r`, those printers' coupon items of the period summed per month, product
  // and situation (60R). An item of quantity 0 is left out (and, with `p60i`, named in
  // sAvisosSintegra).
  void ProcessaRegistro60m(fiscal::DateTime pDatai, fiscal::DateTime pdataf, bool p60d, bool p60i,
                           bool p60r);
  // The manual notes summed per date, model, series and rate, with each group's first and last
  // number (61), and their items per month, product and rate (61R, counted with the 61).
  void ProcessaRegistro61(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void ProcessaRegistro61r(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void ProcessaRegistro70();  // the database keeps no transport documents: nothing
  // One record 75 per product code the records 60D, 60I, 60R and 61R written named
  // (sProdutosSintegra), described by the product itself. A code no product has is refused.
  void ProcessaRegistro75(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  // One record 90 per counted type; the last also holds "99" and every record of the file (with
  // nothing counted, a single record 90 of "99" alone).
  void ProcessaRegistro90();
  // Adds `quantidade` records of `tipo` to the counter and to sTotalReg.
  void AcumulaTotalRegistro(const QString& tipo, int quantidade);

  // Records filled into the component module's FiscalSintegra1 from the database procedures
  // (dm_torvane_sintegra_gerar.cpp); the writer writes the file. GerarRegistro10 comes first
  // (records 75 take its period). Each product code used by 54, 60D, 60I, 60R, 61R and 74 is
  // given to the 75 list too, described by the product itself. A Reducao Z's records are dated
  // by its day of movement. While the writer writes its file (SaveToFile with the records
  // given), each record of 50, 51, 53, 54, 61, 61R, 70, 71 and 74 goes to it as it is made
  // (Descarrega); the 60 group is written whole when the caller hands it on.
  void GerarRegistro10(fiscal::DateTime pDatai, fiscal::DateTime pdataf, const QString& pConvenio,
                       const QString& pNatureza, const QString& pFinalidade);
  void GerarRegistro11();
  void GerarRegistro50(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro51(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro53(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro54(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  // Each Reducao Z with its 60A and, as asked, the 60D and 60I of its day, printer and company;
  // the 60R once per printer.
  void GerarRegistro60M(fiscal::DateTime pDatai, fiscal::DateTime pdataf, bool p60d, bool p60i,
                        bool p60r);
  void GerarRegistro60A(int Cd_Reg60m);
  void GerarRegistro60D(fiscal::DateTime DtaEmis);
  void GerarRegistro60I(fiscal::DateTime DtaEmis);
  void GerarRegistro60R(fiscal::DateTime pDatai, fiscal::DateTime pdataf, const QString& NumSerie);
  void GerarRegistro61(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro61R(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro70(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro71(fiscal::DateTime pDatai, fiscal::DateTime pdataf);
  void GerarRegistro74(fiscal::DateTime pDtInvent);

  TArquivoTexto sArquivo;  // the fiscal-file writers' text file
  int sTotalReg = 0;       // Sintegra records counted by AcumulaTotalRegistro
  // What a Sintegra routine left out of the file, one text each (items of quantity 0, characters
  // of a text field written as blanks), for the caller to show.
  std::vector<QString> sAvisosSintegra;
  // The product codes the Sintegra records written as text named, for their records 75.
  std::set<std::string> sProdutosSintegra;

  // The PAF-ECF files (dm_torvane_registros_paf*.cpp, dm_torvane_vendas_identificadas.cpp):
  // fixed-width lines written through sArquivo, each as long as its register declares. A value
  // its field cannot hold stops the file with fiscal::layout::ERegistroFixo naming register and
  // field. Periods run from the day of the first date to the whole day of the last one; every
  // value is bound. They need the PAF-ECF object (setRegistrosPAF) and the auxiliary module
  // (setAuxiliar); std::logic_error without.
  void setRegistrosPAF(PafRegistros& registros) { registrosPAF_ = &registros; }
  // Writes the registers file `fNomeArquivo` for the period, every register in its order
  // (optional fuel-station and restaurant registers as the PAF-ECF object asks), whole or not
  // at all: a failure leaves no file and an older file of that name as it was, and raises.
  // `ApenasProdMovto` limits P2 and E2 to the products of the period's orders. True when written.
  bool RegistrosECF(const QString& fNomeArquivo, fiscal::DateTime fDatai, fiscal::DateTime fDataf,
                    bool ApenasProdMovto);
  // The register writers, each appending its lines to the open sArquivo: the company, the daily
  // totals, the products and their stock (each product once), this terminal's printer.
  void CriaRegistroU1();
  void CriaRegistroA2(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroP2(fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool ApenasProdMovto);
  void CriaRegistroE2(fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool ApenasProdMovto);
  void CriaRegistroE3();
  // The current company's pre-sale documents and consumer invoices with a number (D2, D3).
  void CriaRegistroDAV(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroDAVNFCe(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Pump interventions and fuellings; open restaurant tables and their items.
  void CriaRegistroB2(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroC2(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroS2(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // For every terminal: its printer, Reducoes Z with their totalizers, coupons with their items
  // (and the manual notes), other printer documents, payments.
  void CriaRegistroR01(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroR02R03(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroR04R05(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroR06(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void CriaRegistroR07(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // The manual notes and their items.
  void CriaRegistroJ1J2(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Writes the identified-sales file of month `Mes` of `Ano`: the company, the software house,
  // the program, one total per customer number (the digits of the number; orders without one
  // and the unidentified consumer left out; only the customer of `CNPJCPF` when it holds
  // digits) and the count. False after a failure, shown, with no file left.
  bool VendasIdentificadas(const QString& fNomeArquivo, const QString& CNPJCPF, int Mes, int Ano);
  void CriaRegistroZ1();
  void CriaRegistroZ2();
  void CriaRegistroZ3();
  // Its failure is shown in an error box and raised as EAbort.
  void CriaRegistroZ4(int& TotalReg, fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                      const QString& pCNPJCPF);
  void CriaRegistroZ9(int TotalReg);
  // Each line as it is written to sArquivo (for checks); nothing when unset.
  std::function<void(const fiscal::layout::LinhaFixa& linha)> sRegistroEscrito;

  // The state's name, IBGE code and start date; nullopt for an abbreviation not in the table.
  static std::optional<TDescricaoUF> retorna_Descricao(const QString& fUF);

  // Pharmacy-benefit sales (dm_torvane_pbm.cpp), on the auxiliary module's PBMVidaLink1.
  // Whether some order carries the authorisation number as given (bound as typed).
  bool VerificaAutorizacao(const QString& NAutorizacao);
  // A new order of the medicines of PBMVidaLink1.Solicitacao, by their EAN-13: each at its
  // authorised quantity and sale price, the line total cut to the money decimals, the
  // reimbursement and subsidy on the item; the order's value the sum of the lines and its
  // authorisation the answer's. One transaction: its id, or 0 with nothing kept after a message
  // (a medicine that is no product names its EAN).
  int RegistraCupomAutorizaaco();
  // The reimbursement of order pID: the sum of (VALOR_REENBOLSO + VALOR_SUBSIDIO) x QUANTIDADE
  // of its items; 0 without items.
  double RetornaReembolsoVidaLink(int pID);

  // Pending fuellings on fiscal coupons (dm_torvane_abast_pendente.cpp).
  // A new order for the pending fuelling on which the fuel station's CdsAbastecimentos1 stands
  // (its nozzle's fuel at the fuelling's litres and price, the approximate taxes of its NCM, the
  // note number it carries, one cash payment), or an empty order without a row; the fuelling
  // itself stays as it was until a coupon sells it. One transaction: the order's id, or 0 with
  // nothing kept after a message.
  int RegistraCupomAbastPendente();
  // Sells every pending fuelling (all pumps; pNumBomba takes no part) on a fiscal coupon of its
  // own paid in cash (what the printer made of its items), with the nozzles' totalisers in the
  // footer: the fuelling "EMITIDO CF" with the coupon's COO (one whose item is cancelled stays
  // pending), the order confirmed, and stock, receivables and cash movement as its
  // classification and payment method say, in one transaction with the coupon's closing.
  // Payment methods are read before the coupon opens (a method's QUANT_PAGTOS below 1 counts as
  // 1). Each coupon has its closing record (DiarioDeCupons), made with its order, the till and the
  // printer's serial, COO and grand total, and marked before the printer is asked to close or
  // cancel it; the records an earlier run left open are settled first
  // (conciliaCuponsAbastecimento), and a fuelling on a coupon still open, here or at another
  // till, is not taken. Nothing is made when an order already holds a COO of this printer past
  // the one it is at (its memory does not continue the coupons recorded): told, false. True when
  // every fuelling went through; false at the first failure, whose message is shown. A failure is
  // decided by what the printer did, read back from it: a closing whose reply was lost closed the
  // coupon, and the sale is recorded (told) and the run goes on; a coupon that did not open, or
  // opened without a reply, or a step of it the printer refused (an item, an item's
  // cancellation, the subtotal, the payment, the closing: named with the printer's reason), is
  // cancelled with its order, so its fuellings stay pending as they were. A refused update of the
  // settings file after a coupon was recorded is shown and logged, and the run goes on.
  // xSolucaoPendentes is true while it runs.
  bool LocalizaEmiteAbastecPendente(int pNumBomba);
  // Settles the closing records of pending-fuelling coupons that a stopped run left open on this
  // printer (its serial number) or at this till (PAFECF->cashRegister(), whatever printer it had),
  // by what the printer did (confereCupom over its serial, COO, grand total and last coupon): a
  // coupon it closed is recorded sold as the run would have (once: its record is settled in the
  // same transaction); one it cancelled, or never was asked to close, is cancelled with its
  // order, and on the printer too when it is its own coupon still open there. A record whose
  // coupon this printer's memory does not hold (another serial, a COO or grand total behind the
  // record's) is left open and told, naming its fuellings and that printer's serial and COO,
  // until ConfereCupomAbastecimento settles it. Each one settled is told in a message. True
  // unless the printer cannot cancel a coupon or the sale's records cannot be written (the record
  // stays for the next start, after a message). Without an open record no printer is asked.
  // Printer and database errors are raised.
  bool conciliaCuponsAbastecimento();
  // The operator's word on a coupon no printer at hand can show: the record still open whose
  // coupon is COO `coo` of the printer of serial `serie`, settled as that printer's memory shows
  // it, sold (`fechado`: the sale recorded as the run would have, its fuellings on that printer's
  // coupon) or not (the order cancelled, its fuellings pending again), with who did it and when,
  // in one transaction. False after a message when no record, or more than one, waits on that
  // coupon, the operator is not named, or the sale's records cannot be written.
  bool ConfereCupomAbastecimento(const QString& serie, int coo, bool fechado,
                                 const QString& operador);
  // Called with the name of each stage the pending-fuelling coupons reach: the order and its
  // record written ("reservado") and committed ("pedido"), the coupon opened ("abertura") and
  // stamped on the order ("aberto"), an item sold ("item"), the record marked closing
  // ("fechando"), the sale's records written ("registrada"), the subtotal, the payment, the
  // closing ("subtotal", "pagamento", "fechado"), the sale committed ("confirmado"); for a
  // cancellation the record marked ("cancelando"), the printer's coupon cancelled ("cancelado"),
  // the order cancelled ("desfazendo") and committed ("desfeito"). The headless driver's tests
  // stop the process there. Nothing when unset.
  std::function<void(std::string_view estagio)> aoEstagioCupom;

  // The fuel station's reports on the fiscal printer and its fuelling file
  // (dm_torvane_relatorios_posto.cpp), printed through the PAF-ECF object (setCupomFiscal). A
  // report ended by an error is closed before the error is answered or passed on.
  // The pending fuellings (status 1), one "#AP" line each; without any, "Não há abastecimentos
  // pendentes!!" and nothing printed. False after any error (a nozzle code that is no whole
  // number), nothing shown.
  bool AbastecimentosPendentes();
  // The current company's state and requirement profile (W, V, Y or ND).
  void Imprime_ParametrosPAFECF();
  // One "#CE" line per nozzle (two across a totaliser discontinuity of the printer's movement
  // day) from the last manual Reducao Z to now: the readings of the database, pump maintenance
  // and the concentrator (needs setPosto and setFiscal). Nothing without nozzles. Errors
  // propagate.
  void EmiteControleEncerranteReducaoZ();
  // The highest end reading stored on an order item of the product; 0 when none.
  double RetornaEnceranteFinal(int pIDProd);
  // Writes the fuelling file `pArquivo` (dm_torvane_encerrantes.cpp) through sArquivo: the
  // company of CdsEmpresa's current row, which the caller loaded (C1), the fuellings dated pDatai
  // to pDataf, both days whole (C2), and their count (C9), each register at its declared width.
  // False, with an existing file left as it was, without fuellings or after any failure, whose
  // text is shown (a database error, a nozzle code or note number that is no whole number, a
  // value wider than its field, the file); each line goes to sRegistroEscrito too.
  bool Encerrantes(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pArquivo);

  // The fuel station's side of an order and of the Reducao Z (dm_torvane_combustivel.cpp).
  // The fuel station's module (DmPosto), created after this one; not owned. The routines that
  // write fuellings need it (std::logic_error without).
  void setPosto(TDmPosto& posto) { posto_ = &posto; }
  bool PedidoTemCombustivel(int IDPedido) override;
  // After an authorised note: a fuelling on the nozzle of RetornaBicoProduto for each fuel item
  // under CFOP "5929" that is not cancelled and carries none, with the note's number, the
  // nozzle's totaliser advanced and the fuel out of stock; the item is tied to it (fuelling,
  // nozzle, pump, tank, EI, EF and its digest). One transaction, joining the caller's; errors
  // propagate and leave nothing.
  void VerificaGeraAbsProdCombustivel(int IDPedido, const QString& NumeroDoc) override;
  // The fuellings the order's live items carry: sold by the order's note (status 3, its number,
  // delivery date and time) or, on `Cancelamento`, pending again (dates kept). One transaction.
  void VerificaAlteraStatusAbastecimento(int pIDPedido, bool Cancelamento) override;
  // The lowest nozzle code of the tanks holding the product; empty when none.
  QString RetornaBicoProduto(int pIDProd);
  // The movement day of this till's last Reducao Z not made automatically; empty when none.
  fiscal::DateTime RetornaDataUltimaRedZ();
  void GravaReducaoZNaoAutomatica();  // the newest Reducao Z row is marked not automatic
  // Litres the discontinuity's nozzle dispensed since it (highest fuelling totaliser minus the
  // discontinuity's EF); 0 for an unknown discontinuity.
  double RetornaVolNotasDescontinuidade(int pIDPerda);

  Database& conexao() const { return db_; }
  DialogService& dialogs() const { return dialogs_; }
  const fiscal::Clock& clock() const { return clock_; }

 private:
  Database& db_;
  DialogService& dialogs_;
  const fiscal::Clock& clock_;

 public:
  DataSetTriplet Pedidos;
  DataSetTriplet PedidoItens;
  DataSetTriplet PedidoFP;
  DataSetTriplet NfeVolumes;
  DataSetTriplet PedidoCompItem;
  DataSetTriplet Empresa;
  DataSetTriplet Config;
  DataSetTriplet Contador;
  DataSetTriplet Contas;
  DataSetTriplet ContasAux;
  DataSetTriplet Cheques;
  DataSetTriplet Caixa;
  DataSetTriplet CaixaMov;
  DataSetTriplet Agenda;
  DataSetTriplet Bancos;
  DataSetTriplet Bandeiras;
  DataSetTriplet PedidoClass;
  DataSetTriplet FormaPag;
  DataSetTriplet TabelaComissao;
  DataSetTriplet Compras;
  DataSetTriplet ComprasItens;
  DataSetTriplet OS;
  DataSetTriplet OSHoras;
  DataSetTriplet CentroCusto;
  DataSetTriplet PlanoConta;
  DataSetTriplet PNMaster;
  DataSetTriplet Pais;
  DataSetTriplet CNAE;
  DataSetTriplet CST;
  DataSetTriplet CFOP;
  DataSetTriplet CSOSN;
  DataSetTriplet Consulta;
  DataSetTriplet Registro60M;
  DataSetTriplet Registro60A;
  DataSetTriplet ControleDoc;
  DataSetTriplet DadosTecnicos;
  DataSetTriplet MesasAbertas;
  DataSetTriplet MesasItens;
  DataSetTriplet Mesas;
  DataSetTriplet DavPV;
  DataSetTriplet PDV;
  DataSetTriplet Reg61;
  DataSetTriplet ConfigECF;
  DataSetTriplet RegistroA2;
  DataSetTriplet Recargas;

  // The client datasets by the names the screens and the other modules use.
  ClientDataSet& CdsPedidos = Pedidos.Cds;
  ClientDataSet& CdsPedidoItens = PedidoItens.Cds;
  ClientDataSet& CdsPedidoFP = PedidoFP.Cds;
  ClientDataSet& CdsNFeVolumes = NfeVolumes.Cds;
  ClientDataSet& CdsPedidoCompItem = PedidoCompItem.Cds;
  ClientDataSet& CdsEmpresa = Empresa.Cds;
  ClientDataSet& CdsConfig = Config.Cds;
  ClientDataSet& CdsContador = Contador.Cds;
  ClientDataSet& CdsContas = Contas.Cds;
  ClientDataSet& CdsContasAux = ContasAux.Cds;
  ClientDataSet& CdsCheques = Cheques.Cds;
  ClientDataSet& CdsCaixa = Caixa.Cds;
  ClientDataSet& CdsCaixaMov = CaixaMov.Cds;
  ClientDataSet& CdsAgenda = Agenda.Cds;
  ClientDataSet& CdsBancos = Bancos.Cds;
  ClientDataSet& CdsBandeiras = Bandeiras.Cds;
  ClientDataSet& CdsPedidoClass = PedidoClass.Cds;
  ClientDataSet& CdsFormaPag = FormaPag.Cds;
  ClientDataSet& CdsTabelaComissao = TabelaComissao.Cds;
  ClientDataSet& CdsCompras = Compras.Cds;
  ClientDataSet& CdsComprasItens = ComprasItens.Cds;
  ClientDataSet& CdsOS = OS.Cds;
  ClientDataSet& CdsOSHoras = OSHoras.Cds;
  ClientDataSet& CdsCentroCusto = CentroCusto.Cds;
  ClientDataSet& CdsPlanoConta = PlanoConta.Cds;
  ClientDataSet& CdsPNMaster = PNMaster.Cds;
  ClientDataSet& CdsPais = Pais.Cds;
  ClientDataSet& CdsCNAE = CNAE.Cds;
  ClientDataSet& CdsCST = CST.Cds;
  ClientDataSet& CdsCFOP = CFOP.Cds;
  ClientDataSet& CdsCSOSN = CSOSN.Cds;
  ClientDataSet& CdsConsulta = Consulta.Cds;
  ClientDataSet& Cds60M = Registro60M.Cds;
  ClientDataSet& Cds60A = Registro60A.Cds;
  ClientDataSet& CdsControleDoc = ControleDoc.Cds;
  ClientDataSet& CdsDadosTecnicos = DadosTecnicos.Cds;
  ClientDataSet& CdsMesasAbertas = MesasAbertas.Cds;
  ClientDataSet& CdsMesasItens = MesasItens.Cds;
  ClientDataSet& CdsMesas = Mesas.Cds;
  ClientDataSet& CdsDavPV = DavPV.Cds;
  ClientDataSet& CdsPDV = PDV.Cds;
  ClientDataSet& CdsReg61 = Reg61.Cds;
  ClientDataSet& CdsConfigECF = ConfigECF.Cds;
  ClientDataSet& CdsRegistroA2 = RegistroA2.Cds;
  ClientDataSet& CdsRecargas = Recargas.Cds;

  PafSettings* const PAFECF;  // the PAF-ECF object (not owned)

  bool xAtMD5 = false;             // while true the order and item handlers only store the digest
  bool xSolucaoPendentes = false;  // while true the item handler skips the stock check
  // "cupom.ini", section IMPRESSORA.
  QString nomecupom;
  bool cortecupom = false;  // CORTE=S: blank lines and the paper cut after each receipt
  QString imprimec;
  QString duasvias;
  QString negocia;
  int sTipoConta = 0;    // the TIPO of new accounts
  int sProcessoQui = 0;  // 1 while the pending post of CdsContas is a settlement
  int sRemoveQui = 0;    // 1 while the pending apply reverses a settlement
  double sValorQuitacao = 0;
  int sNumItem = 0;
  int sNumVolume = 0;
  double sValorQuitato = 0;

  // The configuration cache (CarregaDadosEmpresa).
  QString sGerencal_NFCe, sPostoAutomatico;
  double sDescMaximo = 0;
  int sIDClassCompra = 0, sIDFPCompra = 0;
  QString sRateioDescItens;
  double sAliqISS = 0;
  QString sNFSeSenha, sNFSeFrase;
  int sFormas = 0, sVersaoDF = 0;
  QString sLogoMarca;
  bool sSalvaArq = false;
  QString sPathArq, sCertificado, sPathShemas, sSenha, sSerial, sUFWS, sUFWSAux;
  int sAmbiente = 0;
  QString sHost, sPorta, sUsuario, sSenhaWS, sWSVisualizar, sSMPTHost, sSMTPPort, sSMTPUsu,
      sSMTPPass, sToken, sIDToken, sUsarWSAux, sVisualizaDanfe, sPreviewNFe, sExibeMsgWS,
      sGradeProdutos, sClonarProdutos;
  int sSSLLib = 0, sCryptLib = 0, sHttpLib = 0, sXmlSignLib = 0, sSSLType = 0;
  QString sRetirarAcentos, sSalvarWS, sAjustarAut, sAtualizarXML, sExibeErroSchema;
  int sWSAjAguardaConsulta = 0, sWSInterTentativas = 0, sWSNumTentaivas = 0, sWSTimeOut = 0;
  double sPerc_Partilha = 0;
  QString sPATH_ARQ_LOG_SAT, sNOME_DLL_SAT, sCOD_ATV_SAT, sCOD_UF_SAT;
  int sAMBIENTE_SAT = 0;
  QString sSALVAR_CFES, sSALVAR_CEF_CANC, sSALVAR_ENVIO_SAT, sSAT_UTF8, sSAT_FORMAT_XML;
  int sSAT_PAG_CODIGO = 0;
  QString sSAT_VERSAO, sSAT_SEPARAR_CNPJ, sSAT_SEPARAR_MES;
  int sSAT_TIPO_REDE = 0, sSAT_PROTOCOLO_REDE = 0;
  QString sSAT_WIFI_SSID;
  int sSAT_WIFI_SEG = 0;
  QString sSAT_WIFI_SENHA, sSAT_PPPoE_USER, sSAT_PPPoE_LOGIN;
  int sSAT_REDE_PROXY = 0;
  QString sSAT_REDE_IP;
  int sSAT_REDE_PORTA = 0;
  QString sSAT_REDE_USER, sSAT_REDE_LOGIN;
  int sSAT_IMP_LARGURA = 0, sSAT_IMP_TOPO = 0, sSAT_IMP_FUNDO = 0, sSAT_IMP_ESQUERDA = 0,
      sSAT_IMP_DIREITA = 0;
  QString sSAT_IMP_PREVIEW, sSAT_IMP_NOME, sIPFIX_IP, sIPFIX_MASK, sIPFIX_GATEWAY, sIPFIX_DNS1,
      sIPFIX_DNS2;
  int sSAT_MODELO = 0, sSAT_IMPRESSORA = 0, sSAT_POS_MODELO = 0, sSAT_POS_PAGCODIGO = 0;
  QString sSAT_POS_PORTA;
  int sSAT_POS_COLUNAS = 0, sSAT_POS_LINHAS = 0, sSAT_POS_ESPACO = 0;
  QString sSAT_QRCODE, sSAT_IMPUMALINHA, sSAT_EXT_RESUMIDO, spath_db, sUsuScribes, sPassScribes,
      sip_srv, spath_rel, sPortaScribes, sversao_fb, spath_scribes, sPATH_REMESSA, sPATH_RETORNO,
      sPATH_LOGOTIPO, sPATH_GERARPDF, sMENSAGEM;
  int sDIAS_PROTESTO = 0;
  QString sESPECIE, sMOEDA, sACEITE, sCARTEIRA, sLOCAL_PAGTO, sINSTRUCAO_1, sINSTRUCAO_2;
  int sCONT_REMESSA = 0;
  QString sCNPJContador;
  QString sSwHAssinatura;  // the software house's signature of the technical data

  // ------------------------------------------------------------------------------------------
  // The point of sale's periphery: the NFC-e in contingency and on the fiscal printer
  // (dm_torvane_nfce.cpp), the fiscal coupon of an order and register A2 (dm_torvane_cupom.cpp),
  // the SAT device (dm_torvane_sat.cpp), the NFS-e component (dm_torvane_nfse.cpp) and the
  // datasets of a DF-e distribution download (dm_torvane_distribuicao.cpp). They drive the
  // component module's devices; no screen of this program starts them.

  // The PAF-ECF object's fiscal-printer and coupon operations; not owned. The routines that
  // print need it (std::logic_error without).
  void setCupomFiscal(PafCupomFiscal& cupom) { cupom_ = &cupom; }
  // The waits of the coupon routines; the thread sleeps unless set. Not owned.
  void setEspera(const fiscal::Sleeper& espera) { espera_ = &espera; }

  // Sends again, as NFC-e, the company's model-65 orders issued in contingency (emission type 1
  // or 2) that have no key yet, in id order: each note is built, signed, saved, validated and
  // sent as a synchronous lot of its own through the component module's NF-e component, which
  // the caller configured for the NFC-e (AtualizaConfigFiscal(idEmpresa, 1)). The answer is
  // recorded on the order with the lot sent; an authorised note also adds each of its payments
  // to register A2, in the same transaction, once. A failure of one order is shown and the next
  // follows.
  void GerarNFeContingencia(int idEmpresa);
  // The orders GerarNFeContingencia sends, in the order it sends them.
  std::vector<int> PedidosContingencia(int idEmpresa);
  // Whether some order issued in another emission type than 1 carries a key.
  bool VerificaNFeContingencia();
  // Whether some order is neither confirmed nor cancelled, has no key, no coupon and no
  // emission type.
  bool VerificaNFCePendente();
  // Marks the order of the authorised key (status 100 or 150) cancelled with `Status`; answers
  // whether an order was updated. Database errors propagate.
  bool Grava_CancelamentoNFCe(const QString& ChaveNFe, const QString& Status);
  // E-mails the NF-e component's first note to `Email` from the company's address, through
  // implicit TLS with the server verified, and says "Email enviado com sucesso!". Nothing
  // without a note or an address. The sender's failures propagate.
  void EnviarEmailNFCe(int idEmpresa, const QString& Email, const QString& Chave);
  // Writes `texto` as "temp.xml" beside the program and has `visualizador` show it. Failures
  // propagate.
  void LoadXML(const QString& texto, VisualizadorXML& visualizador);
  // Hands the configured certificate file (NFE_PATH_CERTF), when it exists, to the SAT device.
  void ComunicaCertificado();
  // Prints the order's NFC-e as a managerial report of the fiscal printer, the company's
  // identification on top. Printer failures are shown by the PAF-ECF object.
  void EmitereGerecialNFCe(int idEmpresa, int pIDPedido);
  // Issues a fiscal coupon for the order (not for a cancelled one) and confirms it; false after
  // a message.
  bool EmiteNFePendenteAutomatica(int idEmpresa, int pIDPedido);

  // The fiscal coupon of the current order (CdsPedidos, CdsPedidoItens; dm_torvane_cupom.cpp).
  // Opens the coupon and stamps the order with it; true when items may be sold. Refusals leave
  // their message in `Mensagem` or show it; refused PAF-ECF checks and a failed opening raise
  // EAbort. An order that cannot be stamped once the coupon is open has the coupon cancelled
  // and answers false.
  bool IncluirCupomExecute(QString& Mensagem, bool pDAV, bool pPV);
  // Appends the product in the current row of `produto` (or the fuelling of gAbastecimento) as
  // an item of the current order and saves it. `pAcres` and `pDesc` are amounts, or percents of
  // the price with `pPercentual`; with `pporqtde` they are per unit and go into the unit price
  // as their net amount. A discount not below the price is refused ("O desconto deve ser menor
  // que o preço total!"). A fuelling's status, the item and the order's fuelling flag are saved
  // in one transaction. False on any failure (nothing saved).
  bool InsereItemCupom(double pQuant, double pAcres, double pDesc, bool pPercentual, bool pporqtde,
                       ClientDataSet& produto);
  // Sells the current item of CdsPedidoItens, of the product in the current row of `produto`,
  // with the quantity `sQuant`; true when the printer took it, with what it charged for it in
  // `totalECF` when given (TotalItemECF). The item's surcharge minus its discount goes as one
  // amount ("A" above 0, "D" otherwise).
  bool RegistraItemECF(const QString& sQuant, ClientDataSet& produto,
                       fiscal::Money* totalECF = nullptr);
  // Checks the product in the current row of `produto` before it is sold; each fault is a
  // warning, and the answer is false after any (true for an empty dataset).
  bool VerificaDadosProduto(ClientDataSet& produto);
  // Totals of order `pIDCupom`, each row cut to the money decimals: the items' totals, their
  // gross value, their discounts, the smallest margin left between a product's allowed discount
  // and the one given (items of value 0 left out), all of items not cancelled; and the sum of
  // the order's payments. Database failures are raised.
  double RetornaTotalCupom(int pIDCupom);
  double RetornaTotalCupomSemDesconto(int pIDCupom);
  double RetornaTotalDescItensCupom(int pIDCupom);
  double RetornaAMenorDiferencaDoPercDesconto(int pIDCupom);
  double RetornaTotalFormaPafCupom(int pID);
  // Registers `pQuantComandas` order tickets numbered from `pPriNumero` (registra_comandas).
  void RegistraSequenciaComandas(int pQuantComandas, int pPriNumero);
  // The closing message of the coupon of the current order (CdsPedidos) for the current company
  // (CdsEmpresa): the state's programme lines and the approximate taxes, each ended by CR LF.
  QString MensagemCupomFiscal();

  // Restaurant tables (dm_torvane_mesas.cpp), pre-sales and the DAV import
  // (dm_torvane_prevenda.cpp), the receipts and the cash-closing report of the point of sale
  // (dm_torvane_caixa_relatorios.cpp). No screen of this program starts them.

  // The raw printers of the text receipts and reports (the system's queues unless set); not
  // owned.
  void setImpressorasTexto(RawPrinters& impressoras) { impressorasTexto_ = &impressoras; }

  // Reopen their dataset and answer whether it has rows: the registered tables of the kind
  // `Tipo` (every kind when empty); the open tables (status 0) opened on or before the day of
  // `pDataBase` when it is above 0, and only `pID` when it is above 0; the items of an opening.
  bool Dados_Mesa(const QString& Tipo);
  bool Dados_MesasAbertas(fiscal::DateTime pDataBase, int pID);
  bool Dados_MesasItens(int pID);
  // The open table (status 0) of that number; 0 when there is none.
  int LocalizaIDMesa(const QString& pNumMesa);
  // The next order-ticket number: one more than the greatest registered number made of digits
  // only (other numbers are skipped); 1 without one.
  int RetornaUltimaSeqComanda();
  // The conference of an open table: a managerial report of the conference index, counted as a
  // CER, closed as kind 1 ("CM"); nothing for an unknown table or a report that did not open.
  void EmitirConferenciaMesa(int pID);
  // The same conference as text on the default queue, with today's date and time; no CER. A
  // failure of the printer is not reported.
  void EmitirConferenciaMesaNFCe(int pID);
  // Makes an order of an open table (its date, time, value, CER, COO and id; every item, the
  // cancelled ones too; the approximate tax burden of the items not cancelled) in one
  // transaction, joining the caller's; answers its id, 0 for an unknown table. An item that
  // cannot be saved has its message shown and raises EAbort (nothing kept).
  int RegistraFechamentoMesa(int pIDMesa);
  // Closes every table opened up to the day of `pData` with a fiscal coupon (status 3), or a
  // cancelled one when it has nothing to pay (status 2, the order cancelled), each table in one
  // transaction; then prints the open-tables report when tables remain open. A coupon that does
  // not open, or a coupon step that fails, shows the reason and raises EAbort: that table's
  // coupon cancelled on the printer, its order removed, the table left open; the tables closed
  // before stay closed. Always answers false.
  bool LocalizaEmiteMesaAberta(fiscal::DateTime pData);

  // The confirmed, uncancelled orders that are no fuelling and have no coupon yet (CdsDavPV):
  // kind 0 with a DAV or pre-sale number, 1 with a DAV number, 2 with a pre-sale number, any
  // other kind all. True when there are rows.
  bool Dados_DavPrevendaAbertos(int pTipo);
  // Whether an order of the current company carries the DAV number.
  bool VerificaExistenciaDAV(const QString& pNumDAV);
  // Imports the DAVs of a "|"-delimited file (headers "N" of this till or of "000", their items
  // "I" and payments "P") as confirmed, delivered orders, each DAV in one transaction. A DAV
  // number already stored (also by another terminal importing the same file at the same moment)
  // shows "O pedido número: <n>, já foi importado anteriormente. Verifique!" and that DAV is
  // skipped. A value that does not read (numbers with ".", dates "dd/mm/yyyy", times
  // "hh:mm:ss") stops the import with a message naming the line; that DAV is rolled back. True,
  // and the file deleted, when every line was read and a header of this till was met (its DAVs
  // are all orders now); false for a missing file.
  bool CarregaDadosClientDataSet(const QString& ArquivoTXT);
  // Issues every pending pre-sale dated up to `pData` as a fiscal coupon cancelled at once (the
  // order cancelled); its consumer is the order's customer. A product not found stops before the
  // coupon opens; a coupon that does not open, or a step that fails, stops as the table closing
  // does. Each pre-sale in one transaction. Always answers false.
  bool LocalizaCancelaPrevendaPendente(fiscal::DateTime pData);

  // The withdrawal or supply receipt on the receipt printer of "cupom.ini".
  void Imprimir_suprsangr(const QString& imodo, const QString& icaixa, const QString& ioperador,
                          const QString& ivalor, fiscal::DateTime idata);
  // The order's receipt without fiscal value on the receipt printer of "cupom.ini" (the company
  // of CdsEmpresa): its items not cancelled, totals, one line per payment and the change summed
  // over them. "Pedido <id> não encontrado!" for an unknown order.
  void ImprimirComprovanteNFrente(int pIDPedido);
  // A new, empty xCdsRelCaixa.
  void CriaTabelaFechamentoCaixa();
  // Compares the fiscal printer's totals per payment method and of the withdrawal and supply
  // vouchers with the day's cash movements and order payments, and prints the comparison as a
  // managerial report. A database row meets the printer row of its whole upper-cased
  // description, else that of its first word; every printer row gets its divergence (informed
  // minus printer, each cut to two decimals). A failure reading the printer shows its message
  // and raises EAbort; database errors are raised.
  void RelatorioFechamentoCaixa(fiscal::DateTime pData);
  // The printer's partial totalizer at the 1-based position (14 digits each, in hundredths) of
  // the PAF-ECF object's totalizers; 0 outside the full pieces. fiscal::EConvertError for a
  // piece that is not a number.
  double RetornaTotalAliquota(int pPosicao);
  // The cash-closing table (RelatorioFechamentoCaixa): DESCRICAO, VL_INFORMADO, VL_IMPRESSORA,
  // VL_DIVERGENTE, in memory.
  std::unique_ptr<ClientDataSet> xCdsRelCaixa;

  // Record digests (dm_torvane_md5.cpp).
  // Whether the stored MD5REGISTRO of a row equals a fresh digest of its values: 0 an order, 1
  // item `pID1` of order `pID`, 2 and 3 a product, 4 the technical data, 5 a Reducao Z, 6
  // totalizer `pID1` of Reducao Z `pID`, 7 a printer document, 8 payment `pID1` of order `pID`,
  // 9 a fuelling, 10 a register-A2 total. False when the row is missing; std::invalid_argument
  // for another kind.
  bool VerificaMD5Registro(int pTipo, int pID, int pID1);
  // Saves the order and each of its items again (their checks skipped) so that their digests are
  // recomputed, in one transaction; false when a save failed (nothing kept).
  bool AjustarMD5Pedido(int IDPedido);

  // The SAT device.
  // Applies the company's SAT settings to FiscalSAT1 and creates its folders beside the program.
  // A till number or a version that is not a number raises fiscal::EConvertError; an index
  // outside its list raises EConfiguracaoFiscal.
  void AjustaFiscalSAT(int idEmpresa);
  // The network settings into FiscalSAT1.Rede.
  void ConfiguraRedeSAT();
  // Chooses and configures the SAT receipt (SAT_IMPRESSORA 1: ESC/POS, else the report roll).
  // A printer name the system lacks is shown and the routine ends normally.
  void PrepararImpressao(int idEmpresa);
  // Builds the CF-e of order `pID` in FiscalSAT1.CFe; false when the order is missing or after
  // a message.
  bool GerarSAT(int pID);
  // Records the device's answer on the order; a database error is shown.
  void Grava_DadosSAT(int pIDPedido, const QString& pChaveSat, int pCodigoSefaz, int pNumeroSessao);
  // Writes the return file of the current order (CdsPedidos) and company (CdsEmpresa) into
  // "Retorno" beside the program, replacing it whole or not at all. Failures propagate.
  void GravaArquivoRetornoSAT(const QString& pCodRetorno, const QString& pMensagem);

  // The NFS-e component.
  // Reads "Config_NFSe.ini" beside the program into the sNFSe fields ("Não foi localizado o
  // arquivo de configuração de NFSe!" when it is missing; the defaults then).
  void LerConfiguracaoNFSe();
  // Applies the sNFSe fields to FiscalNFSe1 and loads its city's provider. Failures propagate.
  void ConfiguraComponenteNFSe();

  // ECF and PDV configuration, top-ups and the day stock (dm_torvane_pdv_config.cpp). Lookups
  // bind every value; database errors propagate unless said.
  bool Dados_ConfigECF();
  // The PAF-ECF object's printer settings into the first config_pdv row (appended when there is
  // none); a failed save is shown.
  void GravaConfigECFBanco();
  // Every terminal into CdsPDVaux (a query of its own: CdsPDV keeps its own).
  bool Dados_PDVaux();
  // The model of the terminal whose printer has the serial; the PAF-ECF object's model of the
  // terminal's printer when there is none or it is empty.
  QString RetornaModeloECF(const QString& NumSerie);
  // The printer serial of the first order (by id) of that COO delivered on the day of `Data`;
  // the serial of the printer this terminal expects when there is none or it is empty.
  QString RetornaSerialECF(int COO, fiscal::DateTime Data);
  // This cash register's top-ups of the day of `pData`, into CdsRecargas.
  bool Dados_Recargas(fiscal::DateTime pData);
  // Records a top-up paid through the card terminal (the PAF-ECF object's transaction); any
  // failure is shown and nothing is recorded.
  void GravaDadosRecarga(const QString& pDDD, const QString& pCelular);
  // The receivable's boleto printed, or sent in a remittance file ("S").
  void GravaCobrancaImpressa(int pIDCobranca);
  void GravaCobrancaRemessa(int pIDCobranca);
  // Every stock-controlled product that is not a fuel (and the components of a composite one)
  // gets its stock as its day stock, and the technical data the date and time of the printer's
  // last document, in one transaction. False when a save failed (shown; nothing kept).
  bool AtualizaEstoquedoDia();
  // The quantity of the product sold on the printer (COO above 0) on the day of `pDataMov` in
  // confirmed orders that are not cancelled, cancelled items left out; 0 when none.
  double CapturaQuantVendidaData(int pIDProd, fiscal::DateTime pDataMov);
  // Whether a manual note of that number, not cancelled, exists in the current company.
  bool VerificaNotaManualEmitida(const QString& Numero);
  // Whether no cash register is open (none without a closing date).
  bool VerificaUltimoCaixaAberto();

  // Bloco X (dm_torvane_blocox.cpp): the component module's Bloco X writer filled and saved
  // signed with the company's certificate (sSerial, sSenha).
  // Company, technical data and certificate into the writer.
  void PreencherCabecalho(fiscal::blocox::TFiscalBlocoX& AFiscalBlocoX);
  // The Reducoes Z of the period of this terminal's cash register, one file each: `pNomeArq`
  // for one, and for several each with "_" and its counter in six digits before the extension.
  // No Reducao Z: no file. Failures (an unknown totalizer code, the writer's) propagate; files
  // written before stay.
  // Answers the files written, in order.
  std::vector<QString> GerarXMLReducao(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                       const QString& pNomeArq);
  // The stock of every product (its day stock in the current company, else its own stock).
  void GerarXMLEstoque(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pNomeArq);

  // The DF-e distribution datasets; nothing opens them. After a post each applies its changes.
  DataSetTriplet XmlCfg{db_, QStringLiteral("select * from xmlcfg"), QStringLiteral("XMLCFG")};
  DataSetTriplet XmlRes{db_, QStringLiteral("select * from xmlnfe"), QStringLiteral("XMLNFE")};
  DataSetTriplet XmlDfe{db_, QStringLiteral("select * from xmlnfe where NFe = 'F'"),
                        QStringLiteral("XMLNFE")};
  DataSetTriplet XmlNfe{db_, QString(), QStringLiteral("XMLNFE")};
  void XmlCfgAfterPost(ClientDataSet& dataSet);
  void XmlResAfterPost(ClientDataSet& dataSet);
  void XmlDfeAfterPost(ClientDataSet& dataSet);
  void XmlNfeAfterPost(ClientDataSet& dataSet);
  void XmlCfgNewRecord(ClientDataSet& dataSet);
  void XmlResNewRecord(ClientDataSet& dataSet);
  void XmlDfeNewRecord(ClientDataSet& dataSet);
  void XmlNfeNewRecord(ClientDataSet& dataSet);
  void pXmlCfgUpdateData() {}
  void pXmlResUpdateData() {}

  // Every terminal (Dados_PDVaux).
  DataSetTriplet PDVaux{db_, QStringLiteral("select * from dados_pdv"),
                        QStringLiteral("DADOS_PDV")};
  ClientDataSet& CdsPDVaux = PDVaux.Cds;

  // "Config_NFSe.ini" (LerConfiguracaoNFSe).
  QString sNFSeCaminho, sNFSeCertSenha, sNFSeNumSerie;
  QString sNFSeEmitCNPJ, sNFSeEmitIM, sNFSeEmitRazao, sNFSeEmitFantasia, sNFSeEmitFone,
      sNFSeEmitCEP, sNFSeEmitLogradouro, sNFSeEmitNumero, sNFSeEmitComp, sNFSeEmitBairro,
      sNFSeEmitCidade, sNFSeEmitUF, sNFSeCodCidade;
  QString sNFSeSchemas, sNFSeLogoMarca, sNFSePrestLogo;
  bool sNFSeSalvar = true;
  QString sNFSePathLogs, sNFSePrefeitura, sNFSeArqINI;
  int sNFSeTipoAmb = 0;
  bool sNFSeVisualizar = false;
  QString sNFSeSenhaWeb, sNFSeUserWeb;
  bool sNFSeSalvarSoap = false;
  QString sNFSeProxyHost, sNFSeProxyPorta, sNFSeProxyUser, sNFSeProxySenha;
  QString sNFSeSmtpHost, sNFSeSmtpPort, sNFSeSmtpUser, sNFSeSmtpPass, sNFSeEmailAssunto;
  bool sNFSeEmailSSL = false, sNFSeEmailTLS = false;
  QString sNFSeEmailRemetente;

 private:
  void bindPeriferia();
  TDmFiscal& moduloFiscal() const;
  PafCupomFiscal& cupomFiscal() const;
  const fiscal::Sleeper& espera() const;
  // The contingency road of one order; its failures are shown.
  void reenviaContingencia(int idEmpresa, int idPedido);
  // IncluirCupomExecute's stamp of the current order with the coupon just opened (counters,
  // till, printer, date, consumer); false when it could not be saved.
  bool CarimbaPedidoCupom(bool pDAV);
  // The fuelling of gAbastecimento into the item being appended (CdsPedidoItens), and its status
  // "on a coupon" with the order's COO, date and time.
  void InsereAbastecimentoItem();
  // What a payment row of a pending fuelling's order asks for once its coupon is closed.
  struct PagamentoPendente {
    int forma = 0;  // ID_FORMAPAG_CUPOM
    bool gerarConta = false;
    bool movimentaCaixa = false;
    int parcelas = 1;
    QString formaPagto;
    double valor = 0;  // of the row
    double troco = 0;
    // Whether its method is in the register: without it neither its receivables nor its cash
    // row can be made.
    bool formaCadastrada = false;
    // Why the coupon cannot be paid by it (its method not registered or inactive, or its terms
    // that cannot make its receivables), as order entry refuses it.
    std::optional<QString> recusa;
  };
  // The payment rows of CdsPedidoFP with their methods, each row of the order (`idPedido`).
  std::vector<PagamentoPendente> pagamentosPendentes(int idPedido);
  // The step of a coupon the printer refused ("o item 1", "o pagamento") and its reason; both
  // empty for a failure that was shown where it happened.
  struct PassoRecusado {
    QString passo;
    QString motivo;
  };
  // The order of the pending fuelling on which CdsAbastecimentos1 stands with its closing record
  // (printer `serie`), committed together; nothing when the fuelling is no longer free to sell or
  // the order could not be made (its message shown).
  std::optional<FechamentoCupom> registraPedidoPendente(DiarioDeCupons& diario,
                                                        const QString& serie);
  // The coupon of record `fechamento`: opened, sold and closed, or cancelled with its order (the
  // message shown). False when the run stops.
  bool emiteCupomPendente(FechamentoCupom& fechamento);
  // The coupon just opened for the record's order: its items sold, the record marked "closing"
  // with the coupon's COO, then in one transaction the sale's records (gravaVendaPendente) and
  // the coupon closed, paid what the printer made of the items. The step that failed, with none
  // of that transaction kept (the caller cancels the coupon).
  std::optional<PassoRecusado> VendeAbastecimentoPendente(
      const FechamentoCupom& fechamento, const std::vector<PagamentoPendente>& pagamentos);
  // The sale of the record's coupon in the loaded order's datasets, joining the caller's
  // transaction: its fuellings "EMITIDO CF" with the COO, the order confirmed, stock, receivables,
  // the cash movement (whose history names `cupom`), the order's digest and the record settled
  // sold. False when any of it fails (the caller's rollback keeps none of it).
  bool gravaVendaPendente(const FechamentoCupom& fechamento,
                          const std::vector<PagamentoPendente>& pagamentos, const QString& cupom);
  // Cancels the record's coupon on the printer when `aberto` (the record marked "cancelling"
  // and committed first), then cancels its order and settles the record, in one transaction.
  // False when the printer did not cancel it or the order could not be saved (shown).
  bool cancelaCupomPendente(const FechamentoCupom& fechamento, bool aberto);
  // The record's coupon, closed by the printer, recorded sold as the run would have.
  bool confirmaCupomPendente(const FechamentoCupom& fechamento);
  // Marks the record and commits at once: the mark is on disk before the printer is asked. False
  // when another start settled the record meanwhile (nothing is marked).
  bool marcaCupomPendente(int idFechamento, SituacaoCupom situacao, int coo = 0);
  // The printer at hand: serial, COO, grand total and last coupon. Printer errors are raised.
  LeituraDoECF leECF();
  // False after a message when an order already holds a COO of printer `serie` past the one the
  // printer is at: its memory does not continue the coupons recorded, and a coupon of it would
  // repeat one.
  bool memoriaContinuaPedidos(const QString& serie);
  // The message of a record the printer at hand cannot settle (`coo` its coupon, 0 unknown).
  static QString aguardaConferencia(const FechamentoCupom& f, const LeituraDoECF& ecf, int coo);
  void estagioCupom(const char* nome) const;
  PafCupomFiscal* cupom_ = nullptr;
  const fiscal::Sleeper* espera_ = nullptr;
  // The Reducao Z rows and the EFD import (dm_torvane_reducaoz.cpp).
  void bindReducaoZ();
  void Cds60MNewRecord(ClientDataSet& dataSet);
  void Cds60MBeforePost(ClientDataSet& dataSet);
  void Cds60ANewRecord(ClientDataSet& dataSet);
  void Cds60ABeforePost(ClientDataSet& dataSet);
  void CdsReg61NewRecord(ClientDataSet& dataSet);
  void CdsRecargasNewRecord(ClientDataSet& dataSet);
  PafTerminal& terminal() const;
  TDmProdutos& moduloProdutos() const;
  TDmClientes& moduloClientes() const;
  PafTerminal* terminal_ = nullptr;
  TDmProdutos* produtosModulo_ = nullptr;
  TDmClientes* clientes_ = nullptr;
  RawPrinters* impressorasTexto_ = nullptr;
  RawPrinters& impressorasTexto() const;
  void bindMesas();
  void CdsMesasNewRecord(ClientDataSet& dataSet);
  void CdsMesasAbertasNewRecord(ClientDataSet& dataSet);
  void CdsMesasAbertasAfterScroll(ClientDataSet& dataSet);
  void CdsMesasItensNewRecord(ClientDataSet& dataSet);
  void CdsMesasItensCalcFields(ClientDataSet& dataSet);
  // The conference's lines of an open table, dated as the table (or now, with `agora`); empty
  // for an unknown table.
  std::vector<QString> LinhasConferenciaMesa(int pID, bool agora);
  // The coupon of the current order (CdsPedidos, its items in CdsPedidoItens) for a table or a
  // pending pre-sale, as the closing routines issue it. The consumer (gClienteCupom): id `id`,
  // the rest from contact `idContato`, no plate or odometer. False when there is no such contact
  // (only the id is then set).
  bool PreencheClienteCupom(int id, int idContato);
  // Opens the coupon (IncluirCupomExecute as a DAV); when it does not open, shows the message it
  // left and raises EAbort.
  void AbreCupomFechamento();
  // Sells the current item with `produto` and cancels it on the printer when it is cancelled;
  // a refusal stops the coupon (InterrompeCupom) with a message naming `documento`.
  void VendeItemFechamento(ClientDataSet& produto, const QString& documento);
  // A cash payment row of the order's total, the subtotal, the payment and the closing with
  // `cabecalho` followed by the state's lines and the approximate taxes; a refusal stops the
  // coupon.
  void FechaCupomFechamento(const QString& cabecalho, const QString& documento);
  // A closing that cannot go on: `mensagem` (when not empty), the coupon cancelled on the
  // printer, then EAbort.
  [[noreturn]] void InterrompeCupom(const QString& mensagem);
  TDmAuxiliar& moduloAuxiliar() const;
  TDmAuxiliar* auxiliar_ = nullptr;
  // The PAF-ECF files: the object's register settings, and one line to sArquivo.
  PafRegistros& registrosPAF() const;
  void escreveRegistro(const fiscal::layout::LinhaFixa& linha);
  PafRegistros* registrosPAF_ = nullptr;

 private:
  void LeCupomIni(const std::filesystem::path& folder);
  void FormataCampos();
  void declareFields();
  void bindHandlers();

  void CdsEmpresaNewRecord(ClientDataSet& dataSet);
  // A CNPJ another company holds is refused (RecusaCnpjDeOutraEmpresa), the row left in edit.
  void CdsEmpresaBeforePost(ClientDataSet& dataSet);
  void CdsEmpresaAfterScroll(ClientDataSet& dataSet);
  void CdsConfigNewRecord(ClientDataSet& dataSet);
  void CdsContadorNewRecord(ClientDataSet& dataSet);

  void CdsPedidosNewRecord(ClientDataSet& dataSet);
  void CdsPedidosBeforePost(ClientDataSet& dataSet);
  void CdsPedidoItensNewRecord(ClientDataSet& dataSet);
  void CdsPedidoItensBeforePost(ClientDataSet& dataSet);
  void CdsPedidoFPNewRecord(ClientDataSet& dataSet);
  void CdsPedidoFPBeforePost(ClientDataSet& dataSet);
  void CdsPedidoCompItemNewRecord(ClientDataSet& dataSet);
  void CdsNFeVolumesNewRecord(ClientDataSet& dataSet);
  void CdsContasNewRecord(ClientDataSet& dataSet);
  void CdsContasBeforePost(ClientDataSet& dataSet);
  void CdsCaixaNewRecord(ClientDataSet& dataSet);
  void CdsCaixaMovNewRecord(ClientDataSet& dataSet);
  void CdsChequesNewRecord(ClientDataSet& dataSet);
  void CdsContasAfterApplyUpdates(ClientDataSet& dataSet);
  void ApagaContasVinculadas(int idConta);
  void gravaContaParcial(int idConta, double valor);
  void gravaMovimento(const QString& historico, const QString& origem, const QString& dc,
                      double valor);

  void bindRegistros();
  void CdsAgendaNewRecord(ClientDataSet& dataSet);
  void CdsBancosNewRecord(ClientDataSet& dataSet);
  void CdsPedidoClassNewRecord(ClientDataSet& dataSet);
  // A nature is saved only when it fits the note's natOp.
  void CdsPedidoClassBeforePost(ClientDataSet& dataSet);
  void CdsFormaPagNewRecord(ClientDataSet& dataSet);
  // A method that makes receivables is saved only with a due day for each of its instalments.
  void CdsFormaPagBeforePost(ClientDataSet& dataSet);
  void CdsTabelaComissaoNewRecord(ClientDataSet& dataSet);
  void CdsComprasNewRecord(ClientDataSet& dataSet);
  void CdsComprasItensNewRecord(ClientDataSet& dataSet);
  void CdsComprasItensBeforePost(ClientDataSet& dataSet);
  void CdsOSNewRecord(ClientDataSet& dataSet);
  void CdsOSBeforePost(ClientDataSet& dataSet);
  void CdsOSHorasNewRecord(ClientDataSet& dataSet);
  void CdsOSHorasBeforePost(ClientDataSet& dataSet);
  void CdsCentroCustoNewRecord(ClientDataSet& dataSet);
  void CdsPlanoContaNewRecord(ClientDataSet& dataSet);
  void CdsPDVNewRecord(ClientDataSet& dataSet);
  void bindPaf();
  int linhaRegistroA2Travada(fiscal::DateTime dia, const QString& descricao, int tipo);
  ClientDataSet& produtoCorrente();
  int ProximoItemPedido(int idPedido);
  int ProximoItemVolume(int idPedido);

  std::filesystem::path executablePath_;
  ClientDataSet* produtos_ = nullptr;
  AtualizaPrecoPrompt* atualizaPreco_ = nullptr;
  TDmFiscal* fiscal_ = nullptr;
  TDmPosto& posto() const;
  void VinculaItemAbastecimento(int idItem, int idAbastecimento, double ei, double ef);
  TDmPosto* posto_ = nullptr;
};

}  // namespace app
