#pragma once
// The EFD-Contribuições feeder: reads one company's period from the database into the records of
// the EFD-Contribuições writer, one block per operation, in the writer's block order with block 9
// last. Every query binds its values; a period over a timestamp column takes the whole of its last
// day. The consolidated records take the documents the document records take: authorised sales
// (100, or 150 out of time), purchases authorised or with no status.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/cursor.h"
#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscalfiles/sped_efd.h"

namespace fiscalfiles {

// The records that carry a PIS or COFINS situation code, each with what a code of 0 reads as:
// 49 on revenue, 50 on the purchase consolidations, 99 on C491 and on purchase items (C170).
enum class RegistroCst {
  C170Entrada,
  C170Saida,
  C181,
  C185,
  C191,
  C195,
  C491,
  C495,
  A170,
  F500,
  F525,
  F550,
  R1900
};
int CstDoZero(RegistroCst registro);

// 0000 IND_ATIV of the setting [SPEDPC] INDICADORPC: 0 industrial, 1 services, 2 commerce,
// 3 financial, 4 real estate, 9 others; nullopt for any other code.
std::optional<fiscal::sped::TIndicadorAtividadePisCofins> IndicadorAtividade(int codigo);

// The situation code a column's text gives on `registro`: its integer value, 0 read as the
// record's code. Throws EDadoSPED naming `documento` and `coluna` when the trimmed text is not a
// number (an empty text included).
int NumeroCst(const QString& texto, RegistroCst registro, const QString& documento,
              const QString& coluna);
// Sets `campo` to the PIS (COFINS) situation of `numero`; a number the published table lacks
// leaves the field as the record has it.
void PoeCstPis(fiscal::sped::Registro& registro, std::string_view campo, int numero);
void PoeCstCofins(fiscal::sped::Registro& registro, std::string_view campo, int numero);

// The contribution on `base` at `aliquota` percent (four decimals at most), rounded half away
// from zero to cents from the exact product.
fiscal::Money ValorPelaAliquota(fiscal::Money base, double aliquota);

// A purchase's credit taken back in the month it goes back to its supplier (a return of CFOP
// app::devolucaoDeCompra, whose note references the purchase's key): per returned item and per
// situations, rates and CFOP of the purchase's rows of the product, the returned share (by
// quantity) of the credit base those rows gave, as their C170 and C191/C195 give it
// (BaseDoCredito, with the rows' shares of the purchase's charges). What cannot be known or is
// not the notes' (a key that is no purchase of the company, a product the purchase lacks, a fixed
// asset, a file without the entries) is told to the operator (TSPED_PC::Avisos).
struct EstornoDeCredito {
  std::string numero;  // the return note's
  fiscal::DateTime data;
  std::string compra;  // the purchase note's number
  std::string cfop;    // the purchase's
  std::string cst[2];  // PIS 0, COFINS 1
  fiscal::Money aliquota[2];
  fiscal::Money base[2];
};

class TSPED_PC {
 public:
  // CrieInstancia: reads through `conexao`, fills `sped`.
  TSPED_PC(app::Database& conexao, fiscal::sped::TFiscalSPEDPisCofins& sped);
  TSPED_PC(const TSPED_PC&) = delete;
  TSPED_PC& operator=(const TSPED_PC&) = delete;
  // DestruaInstancia: the consolidation dataset goes with the feeder.
  ~TSPED_PC();

  // Block 0 of the period Datai..Dataf (one month): 0000 from CdsEmpresa's first row (the legal
  // entity's head office, company CodEmp) and the settings
  // (pCOD_VERPC: layout version counted from 0, so 5 is "006"; pCOD_FIN 0 original, 1 rectifying
  // with the receipt pNumeroRecAnterior; pSitEspecial 0-4 a special situation, 5 none), 0100 from
  // CdsContabil, 0110 (pIncidencia 0-2, pAproCred 0-1, pContrApur 0-1, pEscrApur 0-2, written
  // only for the cumulative incidence, pIncidencia 1), and one
  // 0140 per row of CdsEmpresa (an establishment) with the participants, units and items of its
  // own documents of the period.
  // pIndicadorPC is 0000 IND_ATIV (IndicadorAtividade). Throws EParametroSPED before any record for
  // a setting or argument out of range, or for the cash or consolidated accrual regime (pEscrApur
  // 0, 1) under an incidence other than the cumulative one; database errors propagate (the writer
  // is then partly filled).
  void DadosBlocoPC_0(app::ClientDataSet& CdsEmpresa, app::ClientDataSet& CdsContabil,
                      fiscal::DateTime Datai, fiscal::DateTime Dataf, int pCOD_VERPC,
                      int pSitEspecial, int pIndicadorPC, int pCOD_FIN,
                      const QString& pNumeroRecAnterior, const QString& CodEmp, int pIncidencia,
                      int pAproCred, int pContrApur, int pEscrApur);
  // Block C, with data only for pEscrApur 2: per establishment (row of CdsEmpresa) with documents
  // its C010 and,
  // by sEscrituracaoIndividual, either the notes (C100/C170; purchases with sNotasEntrada) or
  // their consolidations (C180-C185 of the NF-e; C190-C195 of the customer's returns and, with
  // sNotasEntrada, of the purchases), and the
  // fiscal-printer consolidation (C490-C495). An NFC-e is always a C100 of its own with its
  // analytic records (C175); a note without items is left out. With VerificaSTIPI a note's ST and
  // IPI reach its C100 only when its items show them. Creates CdsConsolidacao. CodEmp has no
  // effect. Throws EDadoSPED.
  void DadosBlocoPC_C(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                      fiscal::DateTime pDataf, int CodEmp, int pEscrApur, bool VerificaSTIPI);
  // Block A: the service orders of each establishment (A010, A100, A170), under the regime block 0
  // declared: none under the cash or consolidated accrual regime (pEscrApur 0, 1), whose revenue
  // block F holds. CodEmp has no effect. Throws EDadoSPED for a service order without a number.
  void DadosBlocoPC_A(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                      fiscal::DateTime pDataf, int CodEmp);
  void DadosBlocoPC_D();
  // Block F, with data only for pEscrApur 0 (F500, F525) and 1 (F550): the revenue of the sale
  // notes and of the service orders together. CodEmp has no effect.
  void DadosBlocoPC_F(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                      fiscal::DateTime pDataf, int CodEmp, int pEscrApur);
  // Block M from the revenue records blocks A, C and F hold (A170 and C170 of services rendered and
  // sales, C175, C181/C185, C491/C495, F500/F550): the contribution of the period (M200, M600,
  // always, zero without revenue), per contribution code and rate the revenue with PIS or COFINS
  // (situations 01, 02, 03, 05: M210, M610, the contribution its base at the rate), and per
  // situation the revenue without them (04, 06 to 09: M400/M410, M800/M810). The code follows
  // 0110's incidence (non-cumulative 01-03, cumulative 51-53, both by the rate: 0,65 % PIS and
  // 3 % COFINS cumulative); tax substitution is 31. The revenue's nature (M410, M810) is not kept
  // by the database and is written as 999 (others). Under the non-cumulative incidence (and the
  // non-cumulative part of both) the entry records with a credit situation (50 to 56) and a rate
  // (C170 of entry notes, C191/C195) give the credits per credit type and rate (M100, M500) with
  // their bases per nature and situation (M105, M505): the type's group from the situation (a
  // base common to several groups, and under both incidences the cumulative part, apportioned by
  // the month's revenue, given in 0111 when 0110 says the proportional method), x01 at the basic
  // rate (1,65 % PIS, 7,6 % COFINS) and x02 at another one; the nature from the CFOP. The
  // non-cumulative contribution takes the credits in as far as it goes (M200/M600
  // VL_TOT_CRED_DESC); the rest stays as each credit's balance. A purchase returned to its
  // supplier in the period (EstornoDeCredito) gives its credit back: a reduction of its credit
  // type (M110/M510) as far as the type's credit goes, the rest an increase of the
  // non-cumulative contribution (M220/M620), both of code 06; what has no place is told (Avisos).
  void DadosBlocoPC_M();
  // Block 1, with data only for pEscrApur 0 and 1: 1900 per establishment of CdsEmpresa.
  void DadosBlocoPC_1(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                      fiscal::DateTime pDataf, int pEscrApur);
  // Block 9 closes the writer's file and releases the consolidation dataset (none is fine, and a
  // second call too).
  void DadosBlocoPC_9();
  // What blocks C and M could not write as the law asks and the operator must see to, one
  // sentence each in Portuguese (a purchase's credit whose reversal has no place in the file).
  const std::vector<QString>& Avisos() const { return avisos_; }

  // The consolidation dataset, new and empty: CST, CFOP, VL_ITEM, VL_DESC, VL_BC, ALIQ and VL,
  // one row per situation code, CFOP and rate (kept in that order).
  void CriaConsolidacao();
  // Whether company `empresa` (every company for 0) has service orders in the period: not
  // cancelled, with a DAV number, of a service classification (kind 4).
  bool PossuiNotasServico(int empresa, fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Throws EDadoSPED naming a service order of the period (by its closing) that the file could
  // not declare: one closed before service orders were dated at their closing, without the
  // delivery date that places it in a period, and the way to give it one.
  void RecusaServicosSemData(int empresa, fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // Whether the items of purchase (compras_itens) or sale (pedido_itens) `id` carry ICMS-ST
  // (a base above 0 under situation 10, 60 or 70) or IPI (a value above 0).
  enum class Documento { compra, venda };
  bool NotaPossuiST(int id, Documento documento);
  bool NotaPossuiIPI(int id, Documento documento);

  std::unique_ptr<app::ClientDataSet> CdsConsolidacao;
  // Purchase documents take part (participants, units, items, block C entries).
  bool sNotasEntrada = false;
  // Block C carries the notes themselves (C100/C170) instead of their consolidations.
  bool sEscrituracaoIndividual = false;
  // The program's folder, whose commands a refusal names (emissor-criabanco, emissor-pedido).
  std::filesystem::path pastaDoPrograma;
  // The caller's message label with its first bar, and its second bar (its position only); none
  // when null. Not owned.
  ProgressoSPED* sProgresso = nullptr;
  ProgressoSPED* sProgresso2 = nullptr;

 private:
  class Periodo;
  struct Notas;
  // The 0150 of the participants whose codes `sqlDosCodigos` lists (column id), in its order.
  void registraParticipantes(const Periodo& periodo, const QString& sqlDosCodigos,
                             const QString& prefixo,
                             const fiscal::sped::TFiscalSPEDPisCofins::TBloco_0::Listas& listas);
  void registraUnidades(const Periodo& periodo,
                        const fiscal::sped::TFiscalSPEDPisCofins::TBloco_0::Listas& listas);
  void registraItens(const Periodo& periodo,
                     const fiscal::sped::TFiscalSPEDPisCofins::TBloco_0::Listas& listas);
  // The C100 of the period's notes of `tipo` of the establishment, an entry's issuer as
  // ENTRADA_DE_TERCEIROS tells it.
  void notas(const Periodo& periodo, const Notas& tipo, bool VerificaSTIPI);
  // The C170 of note `id`'s item rows, and whether a purchase's item has no ICMS credit
  // (CreditaIcms), with the ICMS base and value its C170 then carry in all, and the ICMS given up
  // that a sale's note took off its total (none on an entry's). The items of a note of an entry
  // (`entrada`: a purchase, a customer's return) read an empty situation as an entry's.
  struct IcmsDosItens {
    bool semCredito = false;
    fiscal::Money base, icms, abatimento;
  };
  IcmsDosItens itensDaNota(const Periodo& periodo, int id, app::DataSetTriplet& itens,
                           const Notas& tipo, const QString& documento, double fatorIcms,
                           bool entrada);
  // An item row's shares of what its note shares over its items.
  struct PartesDaLinha {
    fiscal::Money encargos;  // of the freight, insurance and other charges, in cents
    fiscal::Money desconto;  // of the order's discount: the row's own share and its cents of the
                             // rest, what its value net of its own discount still gives up
    std::int64_t grupo = 0;  // the first row of its C170 (the column grupo), 0 without one
  };
  // Per item row (its id) that has any, its shares of its note's freight, insurance, other charges
  // and of the order's discount, shared by the rows' values before discount as the note shares them
  // over its items (fiscal::RateioDoPedido): `sql` (sqlEncargos) gives the rows by note.
  std::map<std::int64_t, PartesDaLinha> encargosDosItens(
      const Periodo& periodo, const QString& sql,
      const std::vector<std::pair<QString, QVariant>>& valores = {}) const;
  // The same shares, walking `linhas` (sqlEncargos's rows, by note and row) to its end: `le` is
  // called on each row as the cursor stands on it and, once a note's rows are all read, `reparte`
  // with their shares in the order they were read.
  static void percorreEncargos(
      app::Cursor& linhas, const std::function<void()>& le,
      const std::function<void(const std::vector<PartesDaLinha>&)>& reparte);
  // The rules a note's C170 and the consolidations of its items (C181/C185, C191/C195) share.
  // A sale item's revenue: its value before discounts `valor` net of every discount its note gives
  // it (its own and its share of the order's: partes.desconto), with its share of the note's
  // freight, insurance and other charges (partes.encargos).
  static fiscal::Money ReceitaDaVenda(fiscal::Money valor, const PartesDaLinha& partes);
  // A sale item's contribution base: its stored `base`, which its note carries, with its share of
  // the note's charges, which are part of the revenue, unless the base holds them already
  // (`encargosNaBase`, EncargosNaBase of pedido_sql.h); nothing of them on an item without a base.
  static fiscal::Money BaseDaVenda(fiscal::Money base, fiscal::Money encargos, bool encargosNaBase);
  // A sale item's (or a customer's return's) contribution on its BaseDaVenda `base` at
  // `aliquota`: its stored `valor` where the base is the stored one (no charges, or charges held
  // already); with the charges added, the contribution on the new base, but none where the item
  // rule gave none (a situation without contribution or credit, such as 98).
  static fiscal::Money ContribuicaoDaVenda(fiscal::Money valor, fiscal::Money base, double aliquota,
                                           fiscal::Money encargos, bool encargosNaBase);
  // A purchase item of CFOP `cfop` (its column's text): its credit base. Its stored `base` with its
  // share of the note's freight, insurance and other charges, which the buyer pays as part of the
  // goods' cost; nothing of them on an item without a base. From May 2023 (an entry of a period
  // from `inicioDoPeriodo` on) less the ICMS the supplier's note states on it, `icms`: the credit
  // does not take the ICMS of the acquisition (art. 3 §2 III of Leis 10.637/2002 and 10.833/2003,
  // by Lei 14.592/2023), never below zero. An import's (CFOP 3xxx) is the base of its
  // PIS/COFINS-Importação as stored (the customs value, with the import's IPI only where it is a
  // cost, Lei 10.865/2004, art. 15, par. 3): its note's other charges are the recoverable taxes
  // themselves and the customs fees, no part of it.
  static fiscal::Money BaseDoCredito(fiscal::Money base, fiscal::Money encargos,
                                     const QString& cfop, fiscal::Money icms,
                                     fiscal::DateTime inicioDoPeriodo);
  // The first day of the entries whose credit leaves the ICMS out (BaseDoCredito).
  static fiscal::DateTime CreditoSemIcmsDesde();
  // The C120 of purchase `id`: one per import declaration its items of credit name.
  void declaracoesDeImportacao(const Periodo& periodo, int id);
  // The C175 of an NFC-e's items, per CFOP and PIS/COFINS situations and rates.
  void analiticosNfce(const Periodo& periodo, int id, const QString& documento);
  // An item row of a note of model 55 as the consolidations take it: its revenue and its PIS (0)
  // and COFINS (1) bases as its note's C170 would carry them (ReceitaDaVenda, BaseDaVenda).
  struct ItemDaNotaPropria {
    std::int64_t produto;
    std::int64_t pedido;
    QString participante;  // the customer's CNPJ or CPF as registered
    QString cfop;
    QString cst[2];
    double aliquota[2];
    fiscal::Money receita;
    fiscal::Money base[2];
    fiscal::Money valor[2];  // the contributions (ContribuicaoDaVenda)
  };
  // Each item row of the establishment's authorised notes of model 55 of the period that a C100
  // of the notes one by one would carry (the NFC-e stay in their own C100): the sales or, with
  // `devolucoes`, the customer's returns (the company's own notes of an entry,
  // NotaDeEntradaDoPedido), walked note by note.
  void itensDasNotasProprias(const Periodo& periodo, bool devolucoes,
                             const std::function<void(const ItemDaNotaPropria&)>& soma);
  void consolidacaoSaidas(const Periodo& periodo);
  // The month's reversals of purchases' credits (EstornoDeCredito) and the returned items
  // without their purchase, which block M tells in avisos_ where the incidence gives credits.
  void estornosDasDevolucoesDeCompra(const Periodo& periodo);
  std::vector<EstornoDeCredito> estornos_;
  std::vector<QString> semCompra_;
  std::vector<QString> avisos_;
  // C190-C195 of the customer's returns and, with `compras`, of the purchases.
  void consolidacaoEntradas(const Periodo& periodo, bool compras);
  void consolidacaoCupons(const Periodo& periodo, fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  void servicos(const Periodo& periodo);
  // The C010 (F010) of the establishment being written, created with its first document: the
  // guide wants one only for an establishment with operations of the block in the period.
  void abreEstabelecimentoC();
  void abreEstabelecimentoF();
  ProgressoSPED& progresso();
  ProgressoSPED& progresso2();

  app::Database& conexao_;
  fiscal::sped::TFiscalSPEDPisCofins& sped_;
  // The bookkeeping regime block 0 declared (pEscrApur); the detailed one until it has.
  int escrituracao_ = 2;
  // The CNPJ of the establishment whose C010 (F010) waits for its first document.
  std::optional<std::string> c010Pendente_, f010Pendente_;
};

}  // namespace fiscalfiles
