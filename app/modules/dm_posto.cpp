/*
 * Keeps a fuel station's data: it loads nozzles, pumps, tanks and fuellings into datasets, records
 * fuellings with their effect on stock, and answers questions on totalisers and volumes. The
 * Dados_ methods set up a query, reopen its dataset and tell whether rows came back; the writing
 * methods build on them, so a call can move a dataset that a screen is showing. New rows get their
 * key and defaults from the handlers installed in DataModuleCreate, and fuellings get a digest
 * just before posting. Writes that belong together share a transaction, and the datasets are
 * restored on failure. The totaliser questions query the database directly and leave the datasets
 * alone.
 */
#include "app/modules/dm_posto.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/devices/fiscal_printer.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/posto_sql.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/time/date_text.h"

namespace app {

using namespace posto;

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Three decimals, used for prices and totals as well as for litres.
const char* const kFormatoLitros = "###,###,###0.000";
const char* const kFormatoData = "dd/mm/yyyy";
const char* const kMascaraData = "!99/99/0000;1; ";
const char* const kMascaraHora = "!90:00;1;";
const char* const kFormatoHora = "hh:mm";

// The nozzle is matched by its concentrator code, not by its key. The outer joins keep a fuelling
// whose nozzle or pump is not registered; a condition on bo.bomba_numero added later drops such
// rows, because their pump number is null.
const QString kSqlAbastecimentos =
    q("select a.* from abastecimentos a\n"
      "left outer join bicos_abastec bi on bi.bico_concentrador = a.num_bico\n"
      "left outer join bombas_abastec bo on bo.id = bi.id_bomba\n");

}  // namespace

// Makes the parameter for a nozzle code. A code longer than kLarguraBico becomes a null string,
// and since an equality with null is not true in SQL, the query finds no row and an update changes
// none. A code of exactly kLarguraBico characters passes unchanged.
QVariant ParametroBico(const QString& codigo) {
  if (codigo.size() > kLarguraBico) return QVariant(QMetaType::fromType<QString>());
  return codigo;
}

// The value comes from a stored procedure that returns rows, so it is read with a select and takes
// the nozzle code as its argument.
double RetornaUltimoEncerranteBico(Database& banco, const QString& pBico) {
  return numero(
      primeiro(consulta(banco, q("select enc_final from proc_retorna_enc_final_real(:pBico)"),
                        {{q("pBico"), ParametroBico(pBico)}})));
}

// The queries given here are starting ones. Dados_Bicos, Dados_Bomba, Dados_Tanque and some others
// replace them, while Dados_AbastTemp, Dados_Bomba_Lacre, Dados_PlacaAbastec, Dados_ConfigPosto,
// Dados_LivroLMC and Dados_LivroLMCPag run them as they stand, so a change here changes their
// results. CdsAbastecimentos1 is built on the provider of Abastecimentos and therefore shares its
// query. The query of movidos_ is replaced before use in MoveAbastecimentosTemporarios.
TDmPosto::TDmPosto(Database& conexao, DialogService& dialogs, TDmTorvane& torvane,
                   TDmProdutos& produtos, std::filesystem::path executableDir,
                   const fiscal::Clock& clock)
    : Abastecimentos(conexao, q("select * from abastecimentos a\nwhere a.status_abastec = 1"),
                     q("ABASTECIMENTOS")),
      CdsAbastecimentos1(Abastecimentos.Dsp),
      AbastTemp(conexao, q("select * from abast_pendente"), q("ABAST_PENDENTE")),
      Bicos(conexao, q("select * from bicos_abastec b\nwhere b.bico_concentrador = :pBico"),
            q("BICOS_ABASTEC")),
      Bombas(conexao, q("select * from bombas_abastec b\nwhere b.id = :pID"), q("BOMBAS_ABASTEC")),
      Tanques(conexao, q("select * from tanques_abastec t\nwhere t.id = :pID"),
              q("TANQUES_ABASTEC")),
      BombasLacre(conexao, q("select * from bombas_lacres b\nwhere b.id_bomba = :pIDBomba"),
                  q("BOMBAS_LACRES")),
      PlacasAbastec(conexao, q("select * from placas_abastec"), q("PLACAS_ABASTEC")),
      BicoPerda(conexao,
                q("select *  from bico_perdas\nwhere bico_perdas.pendente = 'S'\n"
                  "and bico_perdas.numbico = :pNumBico"),
                q("BICO_PERDAS")),
      TanquePerda(conexao, q("select * from tanque_perdas t\nwhere t.data = current_date\n"
                             "and t.impresso = 0")),
      BicoComunica(conexao, q("select * from bico_comunica bc\nwhere bc.fim is null\n"
                              "and bc.comunicacao = 0")),
      ConfigPosto(conexao, q("select * from config_posto"), q("CONFIG_POSTO")),
      LivroLMC(conexao, q("select * from livro_lmc l\nwhere l.data_fechamento is null"),
               q("LIVRO_LMC")),
      LivroLMCPag(conexao, q("select * from livro_lmc_pag p\nwhere p.num_livro = :pNumLivro"),
                  q("LIVRO_LMC_PAG")),
      db_(conexao),
      dialogs_(dialogs),
      torvane_(torvane),
      produtos_(produtos),
      executableDir_(std::move(executableDir)),
      clock_(clock),
      movidos_(conexao, q("select * from abastecimentos a where a.id = 0"), q("ABASTECIMENTOS")) {
  DataModuleCreate();
}

// Installs the handlers that fill new rows and the display formats of the fields. It runs from the
// constructor's body, when the datasets and the references used by the handlers exist.
void TDmPosto::DataModuleCreate() {
  // Makes a new-record handler for one table. The table name is captured by value because the
  // handler outlives this call, and the key is drawn when a row is appended, not now.
  const auto novoId = [this](const char* tabela) {
    return [this, nome = q(tabela)](ClientDataSet& cds) {
      cds.fieldByName(q("ID")).setAsInteger(ProximoID(nome, &db_));
    };
  };
  CdsAbastecimentos.onNewRecord = [this](ClientDataSet& cds) { CdsAbastecimentosNewRecord(cds); };
  CdsAbastecimentos.beforePost = [this](ClientDataSet& cds) { CdsAbastecimentosBeforePost(cds); };
  // Pending rows share the new-record handler but get no digest here;
  // MoveAbastecimentosTemporarios has it calculated once they are in ABASTECIMENTOS.
  CdsAbastTemp.onNewRecord = [this](ClientDataSet& cds) { CdsAbastecimentosNewRecord(cds); };
  CdsBicos.onNewRecord = novoId("BICOS_ABASTEC");
  CdsBombas.onNewRecord = novoId("BOMBAS_ABASTEC");
  CdsTanques.onNewRecord = novoId("TANQUES_ABASTEC");
  // novoId is captured by value, as the local variable is gone by the time the handler runs. The
  // key comes first, followed by the defaults for a station that has not been configured.
  CdsConfigPosto.onNewRecord = [novoId](ClientDataSet& cds) {
    novoId("CONFIG_POSTO")(cds);
    campo(cds, "PORTA_CBC").setAsInteger(0);
    campo(cds, "IP_CBC").setAsString(q("localhost"));
    campo(cds, "TIPO_CBC").setAsInteger(0);
    campo(cds, "PORTA_IP_CBC").setAsInteger(2001);
    campo(cds, "CBC_IDENTIFICADOR").setAsString(q("N"));
  };
  CdsBicoPerda.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId("BICO_PERDAS")(cds);
    campo(cds, "PENDENTE").setAsString(q("S"));
    campo(cds, "DATA_MOVTO").setAsDateTime(clock_.now());
    campo(cds, "HORA_MOVTO").setAsDateTime(clock_.now());
  };
  CdsPlacasAbastec.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId("PLACAS_ABASTEC")(cds);
    campo(cds, "DATA").setAsDateTime(DataAtual(clock_));
    campo(cds, "HORA").setAsDateTime(HoraAtual(clock_));
  };
  CdsBombasLacre.onNewRecord = [this, novoId](ClientDataSet& cds) {
    novoId("BOMBAS_LACRES")(cds);
    // The new seal belongs to the pump that CdsBombas stands on, so the right pump has to be
    // loaded before a row is appended.
    campo(cds, "ID_BOMBA").setAsInteger(campo(CdsBombas, "ID").asInteger());
  };
  // Only the digest handler is needed here: the moved rows are created by the database procedure,
  // with their keys, and are merely edited through this dataset.
  movidos_.Cds.beforePost = [this](ClientDataSet& cds) { CdsAbastecimentosBeforePost(cds); };

  // Gives the named fields the date mask and display format, declaring each one by name so that
  // this works before the dataset is opened.
  const auto datas = [](ClientDataSet& cds, std::initializer_list<const char*> nomes) {
    for (const char* nome : nomes) {
      Field& f = cds.declareField(q(nome));
      f.setEditMask(q(kMascaraData));
      f.setDisplayFormat(q(kFormatoData));
    }
  };
  datas(CdsBombasLacre, {"DATA_APLIC"});
  datas(CdsLivroLMC, {"DATA_ABERTURA", "DATA_FECHAMENTO"});
  datas(CdsLivroLMCPag, {"DATA_PAGINA"});
  datas(CdsTanques, {"DATA_ESTOQUE"});
  CdsTanques.declareField(q("EST_FISICO")).setDisplayFormat(q(kFormatoLitros));
  // The two datasets share a query but have their own fields, so both need the formats.
  for (ClientDataSet* cds : {&CdsAbastecimentos, &CdsAbastecimentos1}) {
    datas(*cds, {"DATA"});
    for (const char* nome : {"HORA", "HORA_EMISSAO", "HORA_ABASTEC"}) {
      Field& f = cds->declareField(q(nome));
      f.setEditMask(q(kMascaraHora));
      f.setDisplayFormat(q(kFormatoHora));
    }
    for (const char* nome : {"LITROS", "ENCERRANTE", "PRECO_UNIT", "VALOR_TOTAL"})
      cds->declareField(q(nome)).setDisplayFormat(q(kFormatoLitros));
  }
}

// Serves both the fuellings and the pending fuellings; the dataset's address tells which table the
// key is for. Callers fill their own fields after append, so they can override these defaults, as
// RegistraAbastecimentos does with the status and the two flags.
void TDmPosto::CdsAbastecimentosNewRecord(ClientDataSet& cds) {
  const bool temporario = &cds == &CdsAbastTemp;
  campo(cds, "ID").setAsInteger(
      ProximoID(temporario ? q("ABAST_PENDENTE") : q("ABASTECIMENTOS"), &db_));
  campo(cds, "DATA").setAsDateTime(DataAtual(clock_));
  campo(cds, "HORA").setAsDateTime(HoraAtual(clock_));
  campo(cds, "STATUS_ABASTEC").setAsInteger(1);
  campo(cds, "REMANECENTE").setAsString(q("N"));
  campo(cds, "AUTOMATICO").setAsString(q("N"));
}

// Recalculated at every post through the dataset, so the digest follows later edits too. A direct
// SQL update of the table does not pass here and would leave the old digest in place.
void TDmPosto::CdsAbastecimentosBeforePost(ClientDataSet& cds) {
  campo(cds, "MD5REGISTRO").setAsString(qs(CalculaMD5Registro(cds)));
}

// The number of decimals to which both registration methods truncate the unit price.
int TDmPosto::decimais() const {
  return torvane_.PAFECF->decimals();
}

// Empty when no printer is set or its model is 0; the text goes into NUMSERIEECF when a fuelling's
// status changes.
QString TDmPosto::NumSerieECF() const {
  if (ecf_ == nullptr || ecf_->Modelo() == 0) return {};
  return qs(ecf_->NumSerie());
}

// ---------------------------------------------------------------------------------------------
// Dados_

bool TDmPosto::Dados_Abastecimentos(int pNumBomba, int pID) {
  // The query is shared with CdsAbastecimentos1, so its text and parameters are rebuilt completely
  // here. Without the clear, a pID or pCFOP from an earlier call would remain among the
  // parameters.
  CdsAbastecimentos.close();
  Abastecimentos.Qry.params().clear();
  QString sql = kSqlAbastecimentos;
  // With pID 0 the list holds the fuellings of status 1 and 3, limited to one pump when pNumBomba
  // is positive. A positive pID reads that one fuelling whatever its status, and pNumBomba is then
  // ignored.
  if (pID == 0) {
    // The parentheses are needed because a pump condition may follow. As "and" binds tighter than
    // "or", without them the fuellings of status 1 would come from every pump.
    sql += q("where (a.status_abastec = 1 or a.status_abastec = 3)");
    if (pNumBomba > 0) {
      sql += q("\nand bo.bomba_numero = :pNumBomba");
      Abastecimentos.Qry.params().setValue(q("pNumBomba"), pNumBomba);
    }
  } else if (pID > 0) {
    sql += q("where a.id = :pID");
    Abastecimentos.Qry.params().setValue(q("pID"), pID);
  }
  Abastecimentos.Qry.setSql(sql);
  CdsAbastecimentos.open();
  for (const char* nome : {"LITROS", "PRECO_UNIT", "VALOR_TOTAL"})
    campo(CdsAbastecimentos, nome).setDisplayFormat(q(kFormatoLitros));
  return !CdsAbastecimentos.isEmpty();
}

// Lists the fuellings that can still go into a document, in a second dataset, so CdsAbastecimentos
// keeps its rows. The query object is common to both, so after this call it holds the SQL written
// here.
bool TDmPosto::Dados_Abastecimentos1(int pNumBomba, int pID) {
  CdsAbastecimentos1.close();
  Abastecimentos.Qry.params().clear();
  QString sql = kSqlAbastecimentos;
  if (pID == 0) {
    const QString recuo(15, u' ');
    // Leaves out a fuelling with a coupon number and one that is on an item of an order not
    // cancelled, unless that item's CFOP is 5929. For example, an item with CFOP 5102 hides the
    // fuelling; once its order is cancelled, the fuelling is listed again. An item whose cfop is
    // null does not hide it, since a comparison with null is not true.
    sql += q("where (a.status_abastec = 1 or a.status_abastec = 3)\n"
             "and (a.coo_cupom is null or a.coo_cupom = 0)\n"
             "and not(exists(select i.id_abastecimento,i.cfop from pedido p\n") +
           recuo + q("inner join pedido_itens i on p.id = i.idpedido\n") + recuo +
           q("where i.id_abastecimento = a.id\n") + recuo + q("and i.cfop <> :pCFOP\n") + recuo +
           q("and p.cancelado = :pCancelado))");
    Abastecimentos.Qry.params().setValue(q("pCFOP"), q("5929"));
    Abastecimentos.Qry.params().setValue(q("pCancelado"), q("N"));
    if (pNumBomba > 0) {
      sql += q("\nand bo.bomba_numero = :pNumBomba");
      Abastecimentos.Qry.params().setValue(q("pNumBomba"), pNumBomba);
    }
  } else if (pID > 0) {
    sql += q("where a.id = :pID");
    Abastecimentos.Qry.params().setValue(q("pID"), pID);
  }
  Abastecimentos.Qry.setSql(sql);
  CdsAbastecimentos1.open();
  for (const char* nome : {"LITROS", "PRECO_UNIT", "VALOR_TOTAL"})
    campo(CdsAbastecimentos1, nome).setDisplayFormat(q(kFormatoLitros));
  return !CdsAbastecimentos1.isEmpty();
}

// Runs the constructor's query, so the pending fuellings of all nozzles are loaded.
bool TDmPosto::Dados_AbastTemp() {
  const bool linhas = AbastTemp.reopen();
  for (const char* nome : {"LITROS", "PRECO_UNIT", "VALOR_TOTAL"})
    campo(CdsAbastTemp, nome).setDisplayFormat(q(kFormatoLitros));
  return linhas;
}

// The SQL is written again in full because the other overloads leave their own conditions in the
// same query object.
bool TDmPosto::Dados_Bicos() {
  Bicos.Qry.params().clear();
  Bicos.Qry.setSql(q("select * from bicos_abastec"));
  return Bicos.reopen();
}

// A value below 1 means no filter on that key. IDBomba 3 with IDTanque 0 gives "where b.id_bomba =
// 3"; with IDTanque 2 it gives "where b.id_tanque = 2 and b.id_bomba = 3".
bool TDmPosto::Dados_Bicos(int IDBomba, int IDTanque) {
  CdsBicos.close();
  Bicos.Qry.params().clear();
  QString sql = q("select * from bicos_abastec b");
  bool filtro = false;
  if (IDTanque >= 1) {
    sql += q("\nwhere b.id_tanque = :pIDTanque");
    Bicos.Qry.params().setValue(q("pIDTanque"), IDTanque);
    filtro = true;
  }
  // filtro tells whether the tank condition has already opened the where clause, and so which
  // keyword must come before this one.
  if (IDBomba >= 1) {
    sql += filtro ? q("\nand b.id_bomba = :pIDBomba") : q("\nwhere b.id_bomba = :pIDBomba");
    Bicos.Qry.params().setValue(q("pIDBomba"), IDBomba);
  }
  Bicos.Qry.setSql(sql);
  return Bicos.reopen();
}

// Finds the nozzle by its concentrator code. A code that is too long becomes null in
// ParametroBico, so the result is false, as for an unknown nozzle.
bool TDmPosto::Dados_Bicos(const QString& pNumBico) {
  CdsBicos.close();
  Bicos.Qry.params().clear();
  Bicos.Qry.setSql(q("select * from bicos_abastec b\nwhere b.bico_concentrador = :pBico"));
  Bicos.Qry.params().setValue(q("pBico"), ParametroBico(pNumBico));
  return Bicos.reopen();
}

// An empty Pendente takes losses in either state. pTipo 1 asks for trava_abast 'N' and 2 for 'S';
// another value sets no condition on it.
bool TDmPosto::Dados_Bicos_Perda(const QString& NumBico, const QString& Pendente, int pTipo) {
  CdsBicoPerda.close();
  Params& p = BicoPerda.Qry.params();
  p.clear();
  QString sql = q("select * from bico_perdas b\nwhere b.numbico = :pNumBico");
  p.setValue(q("pNumBico"), ParametroBico(NumBico));
  if (!Pendente.isEmpty()) {
    sql += q("\nand b.pendente = :pPendente");
    p.setValue(q("pPendente"), Pendente);
  }
  if (pTipo == 1 || pTipo == 2) {
    sql += q("\nand b.trava_abast = :pTrava");
    p.setValue(q("pTrava"), pTipo == 1 ? q("N") : q("S"));
  }
  BicoPerda.Qry.setSql(sql);
  return BicoPerda.reopen();
}

bool TDmPosto::Dados_Bicos_Perda(int pID) {
  CdsBicoPerda.close();
  BicoPerda.Qry.params().clear();
  BicoPerda.Qry.setSql(q("select * from bico_perdas b\nwhere b.id = :pID"));
  BicoPerda.Qry.params().setValue(q("pID"), pID);
  return BicoPerda.reopen();
}

// Drops the pID condition that the overload below may have left, so that all pumps are loaded.
bool TDmPosto::Dados_Bomba() {
  CdsBombas.close();
  Bombas.Qry.params().clear();
  Bombas.Qry.setSql(q("select * from bombas_abastec b"));
  return Bombas.reopen();
}

bool TDmPosto::Dados_Bomba(int pIDBomba) {
  CdsBombas.close();
  Bombas.Qry.params().clear();
  Bombas.Qry.setSql(q("select * from bombas_abastec b\nwhere b.id = :pID"));
  Bombas.Qry.params().setValue(q("pID"), pIDBomba);
  return Bombas.reopen();
}

// Only the parameter changes; the SQL from the constructor stays in force.
bool TDmPosto::Dados_Bomba_Lacre(int pIDBomba) {
  BombasLacre.Qry.params().setValue(q("pIDBomba"), pIDBomba);
  return BombasLacre.reopen();
}

bool TDmPosto::Dados_ConfigPosto() {
  return ConfigPosto.reopen();
}

// The constructor's query takes books without a closing date, so the result tells whether one is
// open.
bool TDmPosto::Dados_LivroLMC() {
  return LivroLMC.reopen();
}

bool TDmPosto::Dados_LivroLMCPag(int pNumLivro) {
  LivroLMCPag.Qry.params().setValue(q("pNumLivro"), pNumLivro);
  return LivroLMCPag.reopen();
}

bool TDmPosto::Dados_PlacaAbastec() {
  return PlacasAbastec.reopen();
}

bool TDmPosto::Dados_Tanque() {
  CdsTanques.close();
  Tanques.Qry.params().clear();
  Tanques.Qry.setSql(q("select * from tanques_abastec t"));
  return Tanques.reopen();
}

bool TDmPosto::Dados_Tanque(int pIDTanque) {
  CdsTanques.close();
  Tanques.Qry.params().clear();
  Tanques.Qry.setSql(q("select * from tanques_abastec t\nwhere t.id = :pID"));
  Tanques.Qry.params().setValue(q("pID"), pIDTanque);
  return Tanques.reopen();
}

// The day is current_date as the database server sees it, not the clock handed to this module, so
// the result follows the server's date.
bool TDmPosto::Dados_TanquePerda() {
  CdsTanquePerda.close();
  TanquePerda.Qry.params().clear();
  TanquePerda.Qry.setSql(
      q("select * from tanque_perdas t\nwhere t.data = current_date\nand t.impresso = :pImpresso"));
  TanquePerda.Qry.params().setValue(q("pImpresso"), 0);
  return TanquePerda.reopen();
}

// ---------------------------------------------------------------------------------------------
// Equipment

int TDmPosto::RetornaIDBico(int pIDTanque, int pIDBomba) {
  // Both arguments are keys (id), not the numbers shown on the equipment; retornaIDBomba and
  // RetornaIDTanque turn those numbers into keys.
  return primeiro(consulta(db_,
                           q("select b.id from bicos_abastec b\nwhere b.id_tanque = :pIDTanque\n"
                             "and b.id_bomba = :pIDBomba"),
                           {{q("pIDTanque"), pIDTanque}, {q("pIDBomba"), pIDBomba}}))
      .toInt();
}

// pBomba is the pump's number. QVariant::toInt turns a null value into 0, which Dados_Bicos then
// reads as no filter.
int TDmPosto::retornaIDBomba(int pBomba) {
  return primeiro(consulta(db_,
                           q("select b.id from bombas_abastec b\nwhere b.bomba_numero = :pBomba"),
                           {{q("pBomba"), pBomba}}))
      .toInt();
}

int TDmPosto::RetornaIDTanque(int pTanque) {
  return primeiro(
             consulta(db_,
                      q("select t.id from tanques_abastec t\nwhere t.tanque_numero = :pTanque"),
                      {{q("pTanque"), pTanque}}))
      .toInt();
}

// The tank is looked up by the product it holds, so pIDProduto is a product key and not a tank
// number.
double TDmPosto::RetornaCapacidadeTanque(int pIDProduto) {
  return numero(primeiro(consulta(
      db_, q("select t.capacidade from tanques_abastec t\nwhere t.id_produto = :pIDProduto"),
      {{q("pIDProduto"), pIDProduto}})));
}

// There is no where clause: the flag is set on all nozzles at once. A CdsBicos that is already
// open shows the old flag until it is reopened.
void TDmPosto::AtivaDesativaBicos(const QString& Ativo) {
  executa(db_, q("update bicos_abastec b set\nb.ativo = :pAtivo"), {{q("pAtivo"), Ativo}});
}

// Writes one set of tank, pump and nozzle entries per nozzle into the settings file. The joins
// need both a tank and a pump, so a nozzle lacking either is left out, and the order by id keeps
// the numbering the same from one run to the next.
void TDmPosto::GravaArquivoConfigPosto() {
  const SqlQuery::Result bicos =
      consulta(db_, q("select tq.tanque_numero,bo.bomba_numero,bi.bico_concentrador\n"
                      "from tanques_abastec tq,bicos_abastec bi, bombas_abastec bo\n"
                      "where bi.id_tanque = tq.id\n"
                      "and bi.id_bomba = bo.id\n"
                      "order by bi.id"));
  // With no complete nozzle the file is not touched, so its earlier entries stay.
  if (bicos.rows.empty()) return;
  // The file the PAF-ECF object reads its settings and [POSTO] from.
  const std::filesystem::path arquivo = executableDir_ / "ArqVerifica.ini";
  // The present content is loaded first because the file also holds other settings; saving a fresh
  // store would lose them.
  fiscal::IniStore ini = fiscal::IniStore::fromFile(arquivo);
  // The width is applied before the text goes through EmbaralhaTexto, so a reader has to undo the
  // two steps in the opposite order. The widths, 5 for tank and pump and 2 for the nozzle, are
  // part of the format.
  const auto entrada = [](const QVariant& valor, int largura) {
    return EmbaralhaTexto(ZerosEsquerda(valor.toString().toStdString(), largura));
  };
  for (std::size_t i = 0; i < bicos.rows.size(); ++i) {
    const std::vector<QVariant>& linha = bicos.rows[i];
    // Entries count from 1: the first row gives TANQUE_1, BOMBA_1 and BICO_1, and the shared
    // number is what ties the three together.
    const std::string n = std::to_string(i + 1);
    ini.writeString("POSTO", "TANQUE_" + n, entrada(linha[0], 5));
    ini.writeString("POSTO", "BOMBA_" + n, entrada(linha[1], 5));
    ini.writeString("POSTO", "BICO_" + n, entrada(linha[2], 2));
  }
  ini.saveFile(arquivo);
}

// ---------------------------------------------------------------------------------------------
// Fuellings

int TDmPosto::CarregaBicoTanqueProduto(const QString& pNumBico) {
  // Follows the nozzle to its pump, its tank and the tank's product, and returns the product's
  // key. It leaves CdsBicos, CdsBombas, CdsTanques and the product dataset on those rows, which
  // the registration methods rely on. A missing nozzle, tank or product throws EAbastecimento
  // before anything is written.
  if (!Dados_Bicos(pNumBico)) throw EAbastecimento(q("Bico não encontrado: ") + pNumBico);
  // The pump is loaded for its dataset only; the product is found through the tank, so the result
  // is not tested.
  Dados_Bomba(campo(CdsBicos, "ID_BOMBA").asInteger());
  if (!Dados_Tanque(campo(CdsBicos, "ID_TANQUE").asInteger())) {
    throw EAbastecimento(q("O bico ") + pNumBico + q(" não tem tanque cadastrado."));
  }
  const int produto = campo(CdsTanques, "ID_PRODUTO").asInteger();
  if (!produtos_.Dados_Produto(produto)) {
    throw EAbastecimento(q("O tanque do bico ") + pNumBico + q(" não tem combustível cadastrado."));
  }
  return produto;
}

// Records a fuelling and takes its litres out of stock in one transaction. The given date, time
// and total are not used: the day and time come from the module's clock, and the total is worked
// out from the truncated price.
void TDmPosto::RegistraAbastecimentos(const QString& pNumBico, const QString& /*pData*/,
                                      const QString& /*pHora*/, double pEncerrante, double pLitros,
                                      double pValUnit, double /*pTotal*/, bool pRemanecente,
                                      bool pAutomatico, const QString& pNumNota) {
  // The lookups run ahead of the transaction, so a wrong nozzle code ends the call with nothing to
  // undo. The movement dataset also has to be open before a row can be appended to it below.
  const int produto = CarregaBicoTanqueProduto(pNumBico);
  produtos_.Dados_MovimentoEst(produto);
  ClientDataSet& produtos = produtos_.CdsProdutos;
  ClientDataSet& movimentos = produtos_.CdsMovimentoEst;
  // Declared outside the try block so that the catch can reach it, and covering the three datasets
  // that this method changes.
  const Retorno retorno{&CdsAbastecimentos, &produtos, &movimentos};
  try {
    // Declared inside the try block, so the object is destroyed before the catch body runs and the
    // datasets are restored only after the transaction has ended.
    Transaction transacao = IniciaTransacao(&db_);
    // The price is cut, not rounded. With two decimals 5.899 becomes 5.89, so 10 litres cost 58.90
    // and not 58.99.
    const double preco = TruncaDecimais(pValUnit, decimais()).toDouble();
    CdsAbastecimentos.append();
    campo(CdsAbastecimentos, "NUM_BICO").setAsString(pNumBico);
    campo(CdsAbastecimentos, "DATA_ABAST").setAsDateTime(DataAtual(clock_));
    campo(CdsAbastecimentos, "HORA_ABASTEC").setAsDateTime(HoraAtual(clock_));
    campo(CdsAbastecimentos, "ENCERRANTE").setAsFloat(pEncerrante);
    campo(CdsAbastecimentos, "LITROS").setAsFloat(pLitros);
    campo(CdsAbastecimentos, "PRECO_UNIT").setAsFloat(preco);
    campo(CdsAbastecimentos, "VALOR_TOTAL").setAsFloat(preco * pLitros);
    campo(CdsAbastecimentos, "IDPRODUTO").setAsInteger(produto);
    campo(CdsAbastecimentos, "DESCRICAO").setAsString(campo(produtos, "DESCRICAO").asString());
    if (pRemanecente) campo(CdsAbastecimentos, "REMANECENTE").setAsString(q("S"));
    if (pAutomatico) campo(CdsAbastecimentos, "AUTOMATICO").setAsString(q("S"));
    // A note number makes this a note sale, status 3, in place of the 1 set by the new-record
    // handler. RetornaQuantVendida and VerificaMovimentoBicoNF pick out note sales by this status.
    if (!pNumNota.isEmpty()) {
      campo(CdsAbastecimentos, "NOTAFISCAL_NUM").setAsString(pNumNota);
      campo(CdsAbastecimentos, "STATUS_ABASTEC").setAsInteger(3);
    }
    grava(CdsAbastecimentos);

    // The fuel leaves the current company's stock, with the product's row, the day's stock and
    // an outgoing movement.
    const double estoque = EstoqueEmpresa(produto) - pLitros;
    // The dataset may already be in edit mode, hence the test. With 1000 litres in stock and 40
    // sold, 960 goes both into the product's row and into the company's stock, so the two agree.
    if (!editando(produtos)) produtos.edit();
    campo(produtos, "ESTOQUE").setAsFloat(estoque);
    campo(produtos, "DATA_ESTOQUE").setAsDateTime(DataAtual(clock_));
    campo(produtos, "HORA_ESTOQUE").setAsDateTime(HoraAtual(clock_));
    grava(produtos);
    GravaEstoqueEmpresa(produto, estoque);
    produtos_.Grava_EstoqueDia(produto);
    movimentos.append();
    campo(movimentos, "IDPRODUTO").setAsInteger(produto);
    // Negative because the fuel goes out: a sale of 40 litres is stored as -40.
    campo(movimentos, "QUANTIDADE").setAsFloat(-pLitros);
    grava(movimentos);
    // Comes after the last write, so the fuelling, the stock and the movement are stored together
    // or not at all.
    transacao.commit();
  } catch (...) {
    // Restores the datasets, which the end of the transaction does not do by itself, and passes
    // the error on to the caller.
    retorno.restaura();
    throw;
  }
}

void TDmPosto::AlteraStatusAbastecimento(int pID, int pStatus, int pCOO, const QString& pNotaFiscal,
                                         fiscal::DateTime pDataEmissao,
                                         fiscal::DateTime pHoraEmissao) {
  // This guard matters: with a pID of 0 Dados_Abastecimentos would load the whole open list, and
  // the edit below would change its first row.
  if (pID <= 0) return;
  // An unknown fuelling is ignored without an error. The call also leaves CdsAbastecimentos
  // holding just this one row, so a screen that shows the list has to load it again.
  if (!Dados_Abastecimentos(0, pID)) return;
  const Retorno retorno{&CdsAbastecimentos};
  try {
    Transaction transacao = IniciaTransacao(&db_);
    if (!editando(CdsAbastecimentos)) CdsAbastecimentos.edit();
    campo(CdsAbastecimentos, "NOTAFISCAL_NUM").setAsString(pNotaFiscal);
    campo(CdsAbastecimentos, "COO_CUPOM").setAsInteger(pCOO);
    campo(CdsAbastecimentos, "STATUS_ABASTEC").setAsInteger(pStatus);
    campo(CdsAbastecimentos, "NUMSERIEECF").setAsString(NumSerieECF());
    // A default date means that no document date was given, and the stored issue date and time are
    // then left as they are.
    if (pDataEmissao > fiscal::DateTime()) {
      campo(CdsAbastecimentos, "DATA_EMISSAO").setAsDateTime(pDataEmissao);
      campo(CdsAbastecimentos, "HORA_EMISSAO").setAsDateTime(pHoraEmissao);
    }
    grava(CdsAbastecimentos);
    transacao.commit();
  } catch (...) {
    retorno.restaura();
    throw;
  }
}

// Puts the fuellings of a coupon back to status 1, with coupon number 0 and no note number, which
// makes them pass the coupon condition in Dados_Abastecimentos1. The join on id_bico leaves out
// items that were not sold through a nozzle.
void TDmPosto::RetornaStatusAbastecCupom(int pIDCupom) {
  const SqlQuery::Result itens = consulta(db_,
                                          q("select i.coo, i.id_abastecimento,b.bico_concentrador\n"
                                            "from pedido_itens i, bicos_abastec b\n"
                                            "where b.id = i.id_bico\n"
                                            "and i.idpedido = :pid"),
                                          {{q("pid"), pIDCupom}});
  // AlteraStatusAbastecimento starts a transaction of its own inside this one, so IniciaTransacao
  // has to allow nesting.
  Transaction transacao = IniciaTransacao(&db_);
  // item[1] is id_abastecimento. When it is null, toInt gives 0 and AlteraStatusAbastecimento
  // returns without changing anything.
  for (const std::vector<QVariant>& item : itens.rows)
    AlteraStatusAbastecimento(item[1].toInt(), 1, 0, QString(), {}, {});
  transacao.commit();
}

// Updates the table directly, so an open CdsBicos shows the old reading until it is loaded again.
void TDmPosto::GravaEncerranteBico(const QString& pNumBico, double pEncerrante) {
  executa(db_,
          q("update bicos_abastec b set\nb.encerrante = :pEncerrante\n"
            "where b.bico_concentrador = :pBico"),
          {{q("pEncerrante"), pEncerrante}, {q("pBico"), ParametroBico(pNumBico)}});
}

// Stores a fuelling in the pending table, from which MoveAbastecimentosTemporarios later moves it.
// Unlike RegistraAbastecimentos, it keeps the day and time given by the caller and does not touch
// stock, and it returns the outcome of the save.
bool TDmPosto::RegistraAbastTemporario(const QString& pNumBico, const QString& pData,
                                       const QString& pHora, double pEncerrante, double pLitros,
                                       double pValUnit, double /*pTotal*/, bool pRemanecente,
                                       bool pAutomatico, const QString& pNumNota) {
  // Both texts are parsed before the append, so an exception from parsing leaves no half-filled
  // row. The day comes first: "05/03/2024" is 5 March.
  const fiscal::DateTime dia =
      fiscal::ParseDateTimeText(pData.toStdString(), kFormatoData).datePart();
  const fiscal::DateTime horaDoDia = fiscal::ParseDateTimeText(pHora.toStdString()).timePart();
  const int produto = CarregaBicoTanqueProduto(pNumBico);
  // Truncated in the same way as in RegistraAbastecimentos, so the total is the same whichever way
  // a fuelling comes in.
  const double preco = TruncaDecimais(pValUnit, decimais()).toDouble();
  CdsAbastTemp.append();
  campo(CdsAbastTemp, "NUM_BICO").setAsString(pNumBico);
  campo(CdsAbastTemp, "DATA_ABAST").setAsDateTime(dia);
  campo(CdsAbastTemp, "HORA_ABASTEC").setAsDateTime(horaDoDia);
  campo(CdsAbastTemp, "ENCERRANTE").setAsFloat(pEncerrante);
  campo(CdsAbastTemp, "LITROS").setAsFloat(pLitros);
  campo(CdsAbastTemp, "PRECO_UNIT").setAsFloat(preco);
  campo(CdsAbastTemp, "VALOR_TOTAL").setAsFloat(preco * pLitros);
  campo(CdsAbastTemp, "IDPRODUTO").setAsInteger(produto);
  campo(CdsAbastTemp, "DESCRICAO")
      .setAsString(campo(produtos_.CdsProdutos, "DESCRICAO").asString());
  if (pRemanecente) campo(CdsAbastTemp, "REMANECENTE").setAsString(q("S"));
  if (pAutomatico) campo(CdsAbastTemp, "AUTOMATICO").setAsString(q("S"));
  // Only the number is stored here; the status stays at the 1 given by the new-record handler.
  if (!pNumNota.isEmpty()) campo(CdsAbastTemp, "NOTAFISCAL_NUM").setAsString(pNumNota);
  return GravaClientDataSet(CdsAbastTemp, dialogs_);
}

// Has the database move a nozzle's pending fuellings, then gives the new rows the digest that the
// procedure leaves empty. Both steps are in one transaction, so a failure does not leave moved
// rows without a digest.
void TDmPosto::MoveAbastecimentosTemporarios(const QString& NumBico) {
  const Retorno retorno{&movidos_.Cds};
  try {
    Transaction transacao = IniciaTransacao(&db_);
    // Keys are taken in increasing order: the moved rows are those above the current one.
    const int antes =
        primeiro(consulta(db_, q("select gen_id(abastecimentos_id, 0) from rdb$database"))).toInt();
    // Runs after the generator has been read: gen_id with a step of 0 returns the present value
    // without using up a key. If it stands at 120, the rows moved now have keys from 121 on.
    executa(db_, q("execute procedure proc_move_abastec_pendente(:pNumBico)"),
            {{q("pNumBico"), ParametroBico(NumBico)}});
    movidos_.Cds.close();
    // The key limit picks out the rows added since the reading, and the null digest leaves out
    // those posted through a dataset, which already have one.
    movidos_.Qry.setSql(
        q("select * from abastecimentos a\n"
          "where a.num_bico = :pNumBico\n"
          "and a.id > :pID\n"
          "and a.md5registro is null\n"
          "order by a.id"));
    movidos_.Qry.params().setValue(q("pNumBico"), ParametroBico(NumBico));
    movidos_.Qry.params().setValue(q("pID"), antes);
    movidos_.reopen();
    for (movidos_.Cds.first(); !movidos_.Cds.eof(); movidos_.Cds.next()) {
      // No field is changed here. Edit and post are called for their side effect: beforePost
      // calculates the digest.
      movidos_.Cds.edit();
      movidos_.Cds.post();
    }
    // Sends the digests to the database, which has to happen before the commit for them to be part
    // of the same transaction.
    movidos_.Cds.applyUpdates();
    transacao.commit();
  } catch (...) {
    retorno.restaura();
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Totaliser and volume questions

double TDmPosto::RetornaEncerranteBico(int pIDBico) {
  // Takes the highest final reading found on the order items, by the nozzle's key and not its
  // code. With no items, max gives null.
  return numero(primeiro(
      consulta(db_, q("select max(i.ef) as ef from pedido_itens i\nwhere i.id_bico = :pIDBico"),
               {{q("pIDBico"), pIDBico}})));
}

// The day's highest reading on this nozzle, or 0 if it had no fuelling on that day.
double TDmPosto::RetornaEncerranteFim(fiscal::DateTime DataMov, const QString& NumBico) {
  return numero(primeiro(
      consulta(db_,
               q("select coalesce(max(x.encerrante),0) as valor\n"
                 "from abastecimentos x\n"
                 "where x.num_bico = :pNumBico\n"
                 "and x.data_abast = :pData"),
               {{q("pNumBico"), ParametroBico(NumBico)}, {q("pData"), carimbo(DataMov)}})));
}

// Each row's reading less its litres is the totaliser before that fuelling, and the lowest of
// these opens the day. With 50 litres ending at 1050 and 30 ending at 1080, the values are 1000
// and 1050, so the day starts at 1000. RetornaEncerranteFim gives 1080, and the difference is the
// 80 litres sold.
double TDmPosto::RetornaEncerranteIni(fiscal::DateTime DataMov, const QString& NumBico) {
  return numero(primeiro(
      consulta(db_,
               q("select coalesce(min(x.encerrante  - x.litros),0) as valor\n"
                 "from abastecimentos x\n"
                 "where x.num_bico = :pNumBico\n"
                 "and x.data_abast = :pData"),
               {{q("pNumBico"), ParametroBico(NumBico)}, {q("pData"), carimbo(DataMov)}})));
}

// The reading of the latest fuelling up to and including the day, leaving out those marked as
// remanecente.
double TDmPosto::RetornaEncerranteUltZ(fiscal::DateTime DataMov, const QString& NumBico) {
  const SqlQuery::Result linhas = consulta(db_,
                                           q("select x.encerrante\n"
                                             "from abastecimentos x\n"
                                             "where x.num_bico = :pNumBico\n"
                                             "and x.data_abast <= :pData\n"
                                             "and x.remanecente = :pRemanecente\n"
                                             "order by x.data_abast,x.hora_abastec,x.encerrante"),
                                           {{q("pNumBico"), ParametroBico(NumBico)},
                                            {q("pData"), carimbo(DataMov)},
                                            {q("pRemanecente"), q("N")}});
  // The sort is ascending, so the last row is the latest one, with the reading deciding between
  // equal times. This is not the same as the highest reading: after 999990 and then 20, the result
  // is 20.
  return linhas.rows.empty() ? 0 : numero(linhas.rows.back().front());
}

double TDmPosto::RetornaQuantVendida(fiscal::DateTime DataMov, const QString& NumBico) {
  // Shared by both queries; the status is added only to the copy, because the first query has no
  // such parameter.
  const Parametros parametros{{q("pNumBico"), ParametroBico(NumBico)},
                              {q("pData"), carimbo(DataMov)}};
  const double documentoDepois =
      numero(primeiro(consulta(db_,
                               q("select coalesce(sum(x.litros),0) as valor from abastecimentos x\n"
                                 "where x.num_bico = :pNumBico\n"
                                 "and x.data_emissao > :pData"),
                               parametros)));
  // Note sales dispensed after the day whose document is not dated after it (those are above).
  Parametros nota = parametros;
  nota.emplace_back(q("pStatus"), 3);
  const double notaDepois =
      numero(primeiro(consulta(db_,
                               q("select coalesce(sum(x.litros),0) as valor from abastecimentos x\n"
                                 "where x.num_bico = :pNumBico\n"
                                 "and x.data_abast > :pData\n"
                                 "and x.status_abastec = :pStatus\n"
                                 "and (x.coo_cupom is null or x.coo_cupom = 0)\n"
                                 "and (x.data_emissao is null or x.data_emissao <= :pData)"),
                               nota)));
  // No fuelling is counted twice, since the second query requires an issue date that is null or
  // not after the day. With day 10, 30 litres with a document of day 11 count in the first sum,
  // and 20 litres dispensed on day 11 by note without an issue date count in the second: 50 in
  // total.
  return documentoDepois + notaDepois;
}

double TDmPosto::RetornaQuantVendidaPeriodo(fiscal::DateTime DataMov, fiscal::DateTime HoraBase,
                                            const QString& NumBico, int TipoMov) {
  // From HoraBase on, or strictly before it: a fuelling at HoraBase is in one period only.
  const QString comparacao = TipoMov == 1 ? q(">=") : q("<");
  // Both queries have to use the same four parameters; only the text and the status differ.
  const auto soma = [&](const QString& sql, int status) {
    return numero(primeiro(consulta(db_, sql,
                                    {{q("pNumBico"), ParametroBico(NumBico)},
                                     {q("pData"), carimbo(DataMov)},
                                     {q("pHora"), hora(HoraBase)},
                                     {q("pStatus"), status}})));
  };
  // Coupon sales, status 4, are placed by the date and time of their document. The cast compares
  // just the time of day.
  const double cupom = soma(q("select coalesce(sum(x.litros),0) as valor from abastecimentos x\n"
                              "where x.num_bico = :pNumBico\n"
                              "and x.data_emissao = :pData\n"
                              "and cast(x.hora_emissao as time) ") +
                                comparacao + q(" :pHora\nand x.status_abastec = :pStatus"),
                            4);
  // Note sales, status 3, are placed by the time of fuelling instead. A fuelling has one status,
  // so it cannot be in both sums.
  const double nota = soma(q("select coalesce(sum(x.litros),0) as valor from abastecimentos x\n"
                             "where x.num_bico = :pNumBico\n"
                             "and x.data_abast = :pData\n"
                             "and cast(x.hora_abastec as time) ") +
                               comparacao +
                               q(" :pHora\nand x.status_abastec = :pStatus\n"
                                 "and (x.coo_cupom is null or x.coo_cupom = 0)"),
                           3);
  return cupom + nota;
}

// Asks about documents issued after the day, the same condition as the first sum in
// RetornaQuantVendida. A fuelling without an issue date does not count, because null is not
// greater than the day.
bool TDmPosto::VerificaMovimentoBico(fiscal::DateTime DataMov, const QString& NumBico) {
  return existe(db_,
                q("select x.id from abastecimentos x\nwhere x.num_bico = :pNumBico\n"
                  "and x.data_emissao > :pData"),
                {{q("pNumBico"), ParametroBico(NumBico)}, {q("pData"), carimbo(DataMov)}});
}

// Looks at the day of the fuelling itself and at that day alone, whatever the status or document.
bool TDmPosto::VerificaMovtoBicoAbast(fiscal::DateTime DataMov, const QString& NumBico) {
  return existe(db_,
                q("select x.id from abastecimentos x\nwhere x.num_bico = :pNumBico\n"
                  "and x.data_abast = :pData"),
                {{q("pNumBico"), ParametroBico(NumBico)}, {q("pData"), carimbo(DataMov)}});
}

// The counterpart of VerificaMovimentoBico for note sales: it goes by the day of fuelling, so it
// also finds those with no issue date.
bool TDmPosto::VerificaMovimentoBicoNF(fiscal::DateTime DataMov, const QString& NumBico) {
  return existe(
      db_,
      q("select x.id from abastecimentos x\nwhere x.num_bico = :pNumBico\n"
        "and x.data_abast > :pData\n"
        "and x.status_abastec = :pStatus\n"
        "and (x.coo_cupom is null or x.coo_cupom = 0)"),
      {{q("pNumBico"), ParametroBico(NumBico)}, {q("pData"), carimbo(DataMov)}, {q("pStatus"), 3}});
}

// Counts the fuellings of status 2 on this nozzle over all dates, not just the current day.
int TDmPosto::RetornaTotalAfericoesBico(const QString& pNumBico) {
  return primeiro(consulta(db_,
                           q("select count(a.id) as quant\nfrom abastecimentos a\n"
                             "where a.num_bico = :pNumBico\nand a.status_abastec = :pStatus"),
                           {{q("pNumBico"), ParametroBico(pNumBico)}, {q("pStatus"), 2}}))
      .toInt();
}

// Covers the pending table only, so the volume of a nozzle drops out of this sum once its
// fuellings have been moved. With no pending rows, the sum is null rather than 0 when it reaches
// numero.
double TDmPosto::RetornaVolAbastPendente(const QString& NumBico) {
  return numero(primeiro(consulta(
      db_, q("select sum(a.litros) as quant\nfrom abast_pendente a\nwhere a.num_bico = :pNumBico"),
      {{q("pNumBico"), ParametroBico(NumBico)}})));
}

}  // namespace app
