#pragma once
// The EFD ICMS/IPI feeder: reads one company's period from the database into the records of the
// EFD ICMS/IPI writer, one block per operation, in the writer's block order. Block 0 registers
// the participants, units and items the later blocks refer to, computes the inventory and finds
// the fixed assets. Every query binds its values; a period over a timestamp column takes the
// whole of its last day.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscalfiles/tipo_do_item.h"

namespace fiscalfiles {

// Where the feeders report their progress: the caller's message label and progress bar, and the
// pause that lets the caller's screen repaint. The defaults do nothing.
class ProgressoSPED {
 public:
  virtual ~ProgressoSPED() = default;
  virtual void Mensagem(const QString& /*texto*/) {}
  virtual void Maximo(int /*maximo*/) {}
  virtual void Posicao(int /*posicao*/) {}
  virtual void ProcessaMensagens() {}
};

// A setting or argument the file cannot be made with (a layout version the writer does not write,
// a profile, indicator or finality outside its codes, a company that is not a number, a period
// not within one month): stops before any record is made. The message names the value.
class EParametroSPED : public std::runtime_error {
 public:
  explicit EParametroSPED(const QString& mensagem);
  QString texto() const { return QString::fromUtf8(what()); }
};

// The revenue code of the ICMS of the periodic assessment (E116) of a company of state `uf`, from
// the settings of section [SPED] (`porEstado`, by key, and the plain CODREC `codRec`): the key
// CODREC_<UF> of the company's state; without it, the plain CODREC of a folder set before the
// codes were kept per state, which its operator typed for the company's own state, except the
// demonstration's São Paulo code (kCodRecDaDemonstracao), which a folder set up for the
// demonstration kept whatever company it later holds: it is São Paulo's alone. A code kept for
// another state is never the company's. Throws EParametroSPED naming CODREC_<UF> when the state
// has none, with the amount `devido` that needs it.
inline constexpr const char* kCodRecDaDemonstracao = "046-2";
std::string CodigoDeReceitaDoIcms(const std::map<QString, QString>& porEstado,
                                  const QString& codRec, const QString& uf, fiscal::Money devido);
// The revenue code of the ICMS-ST owed to state `uf` (E250 of its E200): the key CODREC_ST_<UF>.
// Throws EParametroSPED naming it when it is missing, with the amount `devido`.
std::string CodigoDeReceitaDoIcmsSt(const std::map<QString, QString>& porEstado, const QString& uf,
                                    fiscal::Money devido);

// Stops with EParametroSPED, naming the dates, unless the file's period lies within one month.
void ConferePeriodoDoArquivo(fiscal::DateTime de, fiscal::DateTime ate);

// A value of the database no record can be made from (a situation code, CFOP or note number that
// is not a number, a Reducao Z totaliser of no known kind): stops the block. The message names the
// document or row and the value; nothing is saved after it.
class EDadoSPED : public std::runtime_error {
 public:
  explicit EDadoSPED(const QString& mensagem);
  QString texto() const { return QString::fromUtf8(what()); }
};

// The feeders' codes: the number in decimal, left-filled with "0" to the width and never cut
// (participants 5, cost centres 3).
std::string CodigoComZeros(std::int64_t numero, int largura);

// A code column (a CFOP, a situation code) as digits: the trimmed text. Throws EDadoSPED naming
// the document ("pedido 12") and the column when that text is empty or holds anything but digits.
QString DigitosDaColuna(const QString& texto, const QString& documento, const QString& coluna);
// An ICMS situation as the files write it, origin and situation in three digits; a two-digit code
// has no origin stored and is of national origin ("00" gives "000"). Throws EDadoSPED (column
// "cst") for any other text.
std::string CstIcmsDaColuna(const QString& texto, const QString& documento);
// A CFOP in its four digits. Throws EDadoSPED (column "cfop") for any other text.
std::string CfopDaColuna(const QString& texto, const QString& documento);
// A code of the operation in the Simples Nacional (CSOSN) read from `coluna`, which a company in
// the Simples Nacional writes where the others write their ICMS situation. Throws EDadoSPED naming
// the document and the column for an empty text, one that is not digits or no CSOSN.
std::string CsosnDaColuna(const QString& texto, const QString& documento, const QString& coluna);

// Whether purchase `compra`'s note is a third party's rather than the company's own, as the
// stored function ENTRADA_DE_TERCEIROS tells every file (Sintegra's procedures ask it too), by the
// CNPJ of the company the entry is of.
bool EntradaDeTerceiros(app::Database& conexao, int compra);

// What a participant record (0150) says of where a contact is and who it is.
struct ParticipanteNoArquivo {
  std::string codPais;                 // BACEN code in five digits, "01058" for Brazil
  std::optional<std::int64_t> codMun;  // IBGE; none abroad
  std::string cnpj, cpf;               // at most one of them; neither abroad
};
// From the contact's register: abroad when its municipality is 9999999 or its state "EX", then
// with the register's country (BACEN) and neither municipality nor CNPJ/CPF; in Brazil with its
// municipality and its CNPJ (more than 11 digits) or CPF. Throws EDadoSPED naming `participante`
// for a contact abroad without a country other than Brazil, for a Brazilian one with neither CNPJ
// nor CPF when `documentoObrigatorio` (without it such a one has neither), and for a municipality
// that is no number.
ParticipanteNoArquivo ParticipanteDoCadastro(const QString& codcidade, const QString& uf,
                                             const QString& codPais, const QString& cnpjCpf,
                                             const QString& participante,
                                             bool documentoObrigatorio = true);
// The register of contact :pContato as both EFDs' participant records read it, by PK_CONTATO:
// nome, cnpj_cpf, insc_rg, codcidade, endereco, num_end, bairro_end, uf_end and cod_pais.
inline QString CadastroDoParticipante() {
  return QStringLiteral(
      "select c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,\n"
      "c.endereco,c.num_end,c.bairro_end,c.uf_end,c.cod_pais\n"
      "from contato c where c.id = :pContato");
}

// The ICMS of a fixed asset is credited in 48 monthly instalments (LC 87/1996, art. 20, par. 5).
inline constexpr int kParcelasCiap = 48;
// One instalment of an asset's ICMS: a 48th of it, rounded to cents.
fiscal::Money ParcelaDoCiap(fiscal::Money icms);
// The first day of the oldest month whose asset purchases are still in block G in the month of
// `data`: 48 months before it, the month of the purchases whose 48th instalment was the previous
// month's and whose end of appropriation (BA) falls in this one.
fiscal::DateTime InicioDoCiap(fiscal::DateTime data);

class TSPED_EFD {
 public:
  // CrieInstancia: reads through `conexao`, fills `sped`; `dialogs` shows the inventory's error.
  TSPED_EFD(app::Database& conexao, fiscal::sped::TFiscalSPEDFiscal& sped,
            app::DialogService& dialogs);
  TSPED_EFD(const TSPED_EFD&) = delete;
  TSPED_EFD& operator=(const TSPED_EFD&) = delete;

  // The two work datasets the caller gives block 0, created empty in memory with the fields the
  // blocks use: inventory cd_produto, unidade, quantidade, valor, total; ICMS-ST per state owed
  // UF, RETENCAO (retained on sales), DEVOLUCAO (of returns), RESSARCIMENTO (refunds).
  static void CriaCdsInventario(app::ClientDataSet& cds);
  static void CriaCdsUFST(app::ClientDataSet& cds);

  // Block 0 of the period Datai..Dataf (one month) of company CodEmp: 0000 from CdsEmpresa and the
  // settings (pCOD_VER: layout version counted from 0, so 19 is "020"; pPERFIL 0-2 for A-C;
  // pINDICADOR 0 industrial, 1 others; pCOD_FIN 0 original, 1 substitute), 0005, 0100 from
  // CdsContabil, participants, units and items of the period; with ListaBlocosH the inventory at
  // pDataInventario into CdsInventario (goods for consumption only with pTipoProdBensConsumo);
  // with ListaBlocosG the fixed assets, the chart of accounts and the cost centres. With
  // pINDICADOR 0 the 0002 of pCLAS_ESTAB_IND (the setting [SPED] CLAS_ESTAB_IND, table 4.5.5:
  // "00" to "09"), which another activity leaves unread. Empties CdsInventario and CdsUFST first.
  // Throws EParametroSPED before any record for a setting or argument out of range (a missing or
  // invalid classification with pINDICADOR 0 among them); database errors propagate (the writer
  // is then partly filled); a failed inventory row is shown and ends the block with app::EAbort.
  void DadosBloco_0(app::ClientDataSet& CdsInventario, app::ClientDataSet& CdsUFST,
                    app::ClientDataSet& CdsEmpresa, app::ClientDataSet& CdsContabil,
                    fiscal::DateTime Datai, fiscal::DateTime Dataf, const QString& CodEmp,
                    bool ListaBlocosG, bool ListaBlocosH, int pCOD_VER, int pPERFIL, int pINDICADOR,
                    int pCOD_FIN, bool pTipoProdBensConsumo, fiscal::DateTime pDataInventario,
                    const QString& pCLAS_ESTAB_IND);

  // The stock of a product at the end of `data`: `quantidade` (the stock now) plus what was sold
  // from the next day on, minus what was bought from the next day on; cancelled orders, purchases
  // and items left out.
  double EstoqueNaData(int produto, int empresa, double quantidade, fiscal::DateTime data);
  // Appends an inventory row (a negative quantity counts as 0; total = valor × quantidade rounded
  // to cents) and posts it. A failure shows "Erro ao gravar inventário. Verifique!" and throws
  // app::EAbort.
  void GravaInventario(app::ClientDataSet& CdsInventario, int produto, double valor,
                       double quantidade, const QString& unidade);

  // Block C of the period Datai..Dataf of company CodEmp: the purchase notes (with sNotasEntrada)
  // and the sale notes that have items (C100/C170/C171/C190), then by profile pPerfil (0 A, 1 B)
  // the consumer notes (C350/C370/C390 or C300/C320/C321) and, for every fiscal printer, its
  // Reducao Z records (C400/C405/C420/C425/C460/C470/C490). Resets the four ICMS totals and sums
  // into them the ICMS of the analytic records as written (CFOP 5929 and 6929 left out); adds the
  // ICMS-ST of every state to CdsUFST. With VerificaSTIPI a note's C100 carries ST and IPI only
  // when its items show them; with CalcularIndiceDespesasAcessorias a note with other expenses
  // scales its analytic ICMS by base / value. Notas and BufNotas steer nothing. Throws
  // EParametroSPED for a company that is not a number, EDadoSPED for a row no record can be made
  // from; database errors propagate (the writer is then partly filled).
  void DadosBloco_C(app::ClientDataSet& CdsUFST, const QString& Notas, const QString& BufNotas,
                    const QString& CodEmp, fiscal::DateTime Datai, fiscal::DateTime Dataf,
                    bool VerificaSTIPI, bool CalcularIndiceDespesasAcessorias, int pPerfil);
  // Block D: its opening without data.
  void DadosBloco_D();
  // Block E: the ICMS assessment of sDebitos and sCreditos (pTruncado cuts the balance to cents
  // instead of rounding it; a balance to pay gets its E116 with the revenue code of the company's
  // state, CodigoDeReceitaDoIcms of sCodRecUF and the plain CODREC `CodRec`), with
  // block G (sControleBlocoG) the month's CIAP credit as an adjustment (E111) under the code of
  // the setting CODAJ_CIAP_<UF> of the company's state (sCodRecUF), refused naming the key when
  // there is a credit and no code, one
  // ICMS-ST assessment per row of CdsUFST (a balance to pay gets its E250 with the state's
  // CODREC_ST_<UF>, refused naming the key when it is missing), and with pINDICADOR 0
  // (industrial) the IPI assessment
  // of the notes block C declared (NFC-e left out): per CFOP and IPI situation the operation value
  // of their analytic records, the IPI base and the IPI. Throws EParametroSPED for a company
  // CodEmp that is not a number.
  void DadosBloco_E(app::ClientDataSet& CdsUFST, fiscal::DateTime Datai, fiscal::DateTime Dataf,
                    const QString& CodRec, const QString& CodEmp, bool pTruncado, int pINDICADOR);
  // Block G: when block 0 found fixed assets (sControleBlocoG), the CIAP of the period
  // (CiapDoPeriodo): G110, one G125 per asset item, with its document (G130) and item (G140) in
  // the month of its purchase; otherwise the opening alone.
  void DadosBloco_G(fiscal::DateTime Datai, fiscal::DateTime Dataf, const QString& CodEmp);
  // Block H: with Processar the inventory block 0 left in CdsInventario, dated as block 0 computed
  // it (its inventory date; Dataf when block 0 computed none), its items only when the total is
  // above 0; otherwise the opening alone.
  void DadosBloco_H(app::ClientDataSet& CdsInventario, bool Processar, fiscal::DateTime Datai,
                    fiscal::DateTime Dataf);
  // Block 1 of the current company: the other information's indicators and, when fuel moved in
  // the period, the fuel movement per product and day, tank and nozzle, then once the pumps that
  // sold fuel with their seals and nozzles. A negative volume (a day whose book does not close)
  // throws EDadoSPED naming the record, the volume, the product, the tank (and nozzle) and the day.
  void DadosBloco_1(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Block 9 closes the file: no record can be added after it. Before that, every participant,
  // unit, item and account a record of any block names is declared in block 0 (0150 from the
  // contact, 0200 and its 0190 from the product, the inventory's account as an analytic account
  // of the assets "ESTOQUE DE MERCADORIAS" unless the chart declared it), whatever options made
  // the record; a contact or product that is not there stops the file with EDadoSPED.
  void DadosBloco_9();

  // Purchase documents take part (participants, units, items, block C entries).
  bool sNotasEntrada = false;
  // The program's folder, whose emissor-criabanco a refusal of the company's regime names.
  std::filesystem::path pastaDoPrograma;
  // The revenue codes by setting key: CODREC_<UF>, the ICMS due by the company of the state
  // (E116, CodigoDeReceitaDoIcms); CODREC_ST_<UF>, the ICMS-ST owed to the state (E250); of the
  // share of interstate sales to consumers who do not contribute ICMS
  // (E316), CODREC_DIFAL_<UF> for the share owed to a state, CODREC_FCP_<UF> for
  // its poverty fund (section [SPED]); CODAJ_CIAP_<UF>, the code of the state's adjustment of
  // the assessment (E111) the CIAP's credit is taken under. Block E refuses a month that owes a
  // state an amount, or takes a CIAP credit, whose code is missing, naming the key.
  std::map<QString, QString> sCodRecUF;
  // The emission dates of referenced notes the database holds neither as a sale, nor as a
  // purchase, nor as a stored XML, by key (emissor-sped efd --datas-referenciadas): without one,
  // block C refuses a note that references such a note, naming both keys.
  std::map<QString, fiscal::DateTime> sDatasReferenciadas;
  // The period's ICMS totals in currency units (cents exact): reset and summed by block C, read by
  // block E.
  double sDebitos = 0;
  double sCreditos = 0;
  double sDebitosST = 0;
  double sCreditosST = 0;
  // Set by block 0: whether a fixed-asset record 0300 was made; read by blocks E and G.
  bool sControleBlocoG = false;
  // The caller's progress display (not owned); none when null.
  ProgressoSPED* sProgresso = nullptr;
  // For the caller; the feeder does not write them.
  QString sCNPJEmpresa;
  QString sUFEmpresa;

 private:
  class Consulta;
  class ResumoCupons;
  // What a participant record (0150) reads of a contact's register; every text empty for a
  // document without a contact.
  struct ContatoDoCadastro {
    QString nome, cnpjCpf, inscRg, codcidade, endereco, numEnd, bairro, uf, codPais;
  };
  // One 0150 under `prefixo` and the contact's code for each contact `sql` (with the period bound)
  // lists in its column "id", in the order of their codes, each once; a null id, a document
  // without a contact, first and with every text empty.
  void registraParticipantes(const QString& sql, const QString& prefixo, const Consulta& periodo);
  // Contact `id` as its register holds it; none when there is no such contact.
  std::optional<ContatoDoCadastro> contatoDoCadastro(std::int64_t id);
  // A 0150 of `contato` under `codigo`.
  void registraParticipante(const ContatoDoCadastro& contato, const std::string& codigo);
  // A 0200 of a product with these texts, its ICMS rate and the type the period's operations
  // tell (tiposDosItens_).
  void registraItem(const std::string& codigo, const QString& descricao,
                    const QString& codigoBarras, const QString& unidade, const QString& ncm,
                    double aliquota);
  void declaraCodigosCitados();
  void registraUnidade(const QString& unidade);
  void registraUnidades(const Consulta& periodo);
  void registraItens(const Consulta& periodo);
  void registraInventario(app::ClientDataSet& CdsInventario, int empresa, bool pTipoProdBensConsumo,
                          fiscal::DateTime pDataInventario);
  // The 0300/0305 of the assets `produtos` (those of block G) bought in `periodo`, and the chart
  // of accounts and cost centres they cite.
  void registraBens(const Consulta& periodo, fiscal::DateTime Datai,
                    const std::set<std::int64_t>& produtos);

  // The CIAP of the period, computed once after block C: every asset item bought (an item of an
  // authorised purchase for the fixed assets, EntradaDoAtivo) in the 48 months up to the period's
  // end,
  // each credited in 48 monthly instalments of a 48th of its ICMS from the month of its purchase;
  // the share of the taxed and exported exits in all the exits block C declared (operation values
  // of the exits' analytic records, CFOP 5929 and 6929 left out); the instalments' sum times that
  // share is the credit appropriated.
  //
  // Units of an asset leave the CIAP by the authorised exit notes of its product (sale or
  // transfer, loss, return of the purchase, other exit; SaidaDoCiap tells which), taken from the
  // earliest bought units first. The units gone take no instalment from the month of their exit
  // on (LC 87/1996, art. 20, par. 5, V); the month after an item's 48th instalment ends it (BA).
  struct BemDoCiap {
    std::int64_t compra = 0, item = 0, produto = 0, fornecedor = 0, numeroItem = 0;
    QString chave, nota, unidade;
    fiscal::DateTime data;
    double quantidade = 0;  // bought, as the purchase item says
    double unidades = 1;    // the units the CIAP counts: the quantity, one when it has none
    double saidasAntes = 0, saidasNoPeriodo = 0;  // units gone before the period, and in it
    fiscal::Money icmsDaCompra, icmsSTDaCompra;   // of every unit bought
    fiscal::Money icms, icmsST;                   // of the units held at the period's end
    bool doPeriodo = false;  // bought in the period (IM), else a balance brought in (SI)
    bool baixa = false;      // its 48 instalments were taken by the previous month (BA)
    int parcela = 0;
    fiscal::Money valorParcela;  // the month's instalment of the units held
    // The period's exits, one per kind, dated by its first.
    std::vector<std::pair<fiscal::sped::TTipoMovimentacaoBem, fiscal::DateTime>> saidas;

    double noInicio() const { return unidades - saidasAntes; }
    double restante() const { return unidades - saidasAntes - saidasNoPeriodo; }
    // Whether the item has an instalment line (SI or IM) in the period.
    bool apropria() const;
  };
  struct Ciap {
    std::vector<BemDoCiap> bens;
    fiscal::Money saldoInicial, somaParcelas, tributadas, total, apropriado;
    double indice = 0;
  };
  // The asset items of block G in the period, with their exits; needs no block C.
  std::vector<BemDoCiap> BensDoCiap(fiscal::DateTime Datai, fiscal::DateTime Dataf, int empresa);
  const Ciap& CiapDoPeriodo(fiscal::DateTime Datai, fiscal::DateTime Dataf, int empresa);
  // The G130/G140 of the purchase that brought `bem` in.
  void documentoDoBem(const BemDoCiap& bem);
  ProgressoSPED& progresso();

  // Block C, by section.
  void notasEntrada(app::ClientDataSet& CdsUFST, const Consulta& periodo, bool VerificaSTIPI,
                    bool CalcularIndice);
  void notasSaida(app::ClientDataSet& CdsUFST, const Consulta& periodo, bool VerificaSTIPI,
                  bool CalcularIndice);
  void notasConsumidorPerfilB(const Consulta& periodo);
  void notasConsumidorPerfilA(const Consulta& periodo);
  void cuponsFiscais(const Consulta& periodo, int pPerfil);
  void reducaoZ(app::ClientDataSet& reducao, const QString& serial, const Consulta& periodo,
                int pPerfil, ResumoCupons& resumo);
  // Adds the ICMS of an analytic record, as written, to the debits or credits unless its CFOP is
  // 5929 or 6929 (a note of a sale a fiscal coupon declares already); a transfer of credit balance
  // (5605 out, 1605 in) goes the other way. An entry's record carries ICMS only where CreditaIcms
  // (credito_icms_entrada.h) gives its buyer the credit.
  void somaDebito(const QString& cfop, fiscal::Money icms);
  void somaCredito(const QString& cfop, fiscal::Money icms);
  // The ICMS-ST an entry's analytic record of CFOP `cfop` credits the substitute (a return of goods
  // sold under ST, a refund of ST retained), summed for the state UFDaST gives of `participante`.
  void somaCreditoST(app::ClientDataSet& CdsUFST, const QString& cfop, fiscal::Money icmsST,
                     int participante, const QString& documento);
  // Adds a part of an analytic record (its CFOP and the IPI situation of its items) to the IPI
  // consolidation block E writes (E510): the part's operation value, IPI base and IPI.
  void consolidaIpi(bool entrada, const std::string& cfop, const std::string& cstIpi,
                    fiscal::Money contabil, fiscal::Money base, fiscal::Money ipi);

  // Block C's questions to the database.
  // Whether the purchase (tipo 0) or order (tipo 1) has an item with ICMS-ST (a base above 0 and
  // situation 10, 60 or 70).
  bool NotaPossuiST(int id, int tipo);
  // Whether the purchase (tipo 0) or order (tipo 1) has an item with IPI.
  bool NotaPossuiIPI(int id, int tipo);
  // The state of a contact; empty when there is none.
  QString UFContato(int id);
  // The state the ICMS-ST of an operation under `cfop` is owed to: the company's for one within
  // the state (CFOP 1 or 5), the participant's otherwise. EDadoSPED naming `documento` when that
  // state is not in the register.
  QString UFDaST(const QString& cfop, int participante, const QString& documento);
  // Adds a state's ICMS-ST retained, returned and refunded to CdsUFST, appending the state's row
  // when missing.
  void AcumulaSTPorUF(app::ClientDataSet& CdsUFST, const QString& UF, fiscal::Money retencao,
                      fiscal::Money devolucao, fiscal::Money ressarcimento);
  // The number of the lowest-numbered tank that holds the product; empty when none does.
  QString TanqueDoProduto(int idProduto);
  // Whether the order has items.
  bool PedidoPossuiItens(int id);
  // Whether the purchase (tipo 0) or order (tipo 1) has items.
  bool NotaPossuiItens(int id, int tipo);
  // The sum of the inventory's totals, every row from the first.
  static fiscal::Money SomaTotalInventario(app::ClientDataSet& CdsInventario);

  // The C120 of purchase `id`: one per import declaration its items name.
  void declaracoesDeImportacao(int id);
  // The C101 of the note `id` (an order when `saida`, a purchase otherwise: a customer's return)
  // when its items carry the share of interstate sales to consumers who do not contribute ICMS.
  // EDadoSPED naming `documento` when the participant `participante` has no state in the register.
  void partilhaDaNota(int id, int participante, const QString& documento, bool saida);
  // C110 and one C113 per note the stored XML of the note with key `chave` references (refNFe),
  // and whether that XML says it is a complementary note (finNFe 2). `participante` and `saida`
  // (an exit rather than an entry) are the note's own, for a referenced note the database does not
  // hold as a sale or a purchase; its date comes from its stored XML or sDatasReferenciadas.
  // EDadoSPED naming the key when the stored XML cannot be read, and naming `documento` and both
  // keys when the referenced note's date is not known.
  bool referenciasDaNota(const QString& chave, const QString& documento,
                         const std::string& participante, bool saida);

  // The IPI consolidation of the notes block C declared (NFC-e left out), by CFOP and IPI
  // situation: what E510 writes. Reset by block C.
  struct ConsolidacaoIpi {
    fiscal::Money contabil;
    fiscal::Money base;
    fiscal::Money ipi;
  };
  using ConsolidacoesIpi = std::map<std::pair<std::string, std::string>, ConsolidacaoIpi>;
  ConsolidacoesIpi ipiEntradas_;
  ConsolidacoesIpi ipiSaidas_;
  // The period's CIAP once computed; reset by block C, whose exits it reads.
  std::optional<Ciap> ciap_;

  fiscal::DateTime dataInventario_;
  // Read by block 0 from the period's operations.
  TiposDosItens tiposDosItens_;
  // Read by block C: the company's state and whether it pays its ICMS in the Simples Nacional.
  QString ufEmpresa_;
  std::string cnpjEmpresa_;  // digits
  bool simplesNacional_ = false;
  fiscal::Money debitos_;
  fiscal::Money creditos_;
  fiscal::Money debitosST_;
  fiscal::Money creditosST_;

  app::Database& conexao_;
  fiscal::sped::TFiscalSPEDFiscal& sped_;
  app::DialogService& dialogs_;
};

}  // namespace fiscalfiles
