/*
 * Runs the fiscal queries of the auxiliary module through one shared query object, QryGeral. A
 * method clears its parameters, binds its own and passes a client dataset and an SQL text to abre,
 * which reloads that dataset and answers whether it holds rows; the Percorre methods bind the same
 * way but hand back a cursor. Rows stay in the target dataset until the next query into the same
 * one replaces them. Since parameters and SQL text live in that single object, one method's
 * binding and opening must finish before another method of the module is called.
 */
#include "app/modules/dm_auxiliar.h"

#include <exception>

#include "app/devices/pbm_vidalink.h"
#include "app/modules/dm_torvane_cache.h"

namespace app {

namespace {

// A list may already be active, so it is created only when closed, but it is emptied either way:
// the caller gets an open list without rows.
void createList(ClientDataSet& list) {
  if (!list.active()) list.createDataSet();
  list.emptyDataSet();
}

// A Sintegra record's procedure over the period and the company.
QString sqlRegistros(const QString& procedure) {
  // The procedure name is put into the text because a name cannot be a bound parameter; it must
  // come from the constants in this code, not from user input. The period and company stay bound,
  // under the names parametrosDoPeriodo uses.
  return QStringLiteral("select * from %1(:pDatai, :pDataf, :pEmpresa)").arg(procedure);
}

// The stored key carries the prefix and callers pass the key without it: "3524..." is looked up as
// "NFe3524...". A key that already had the prefix would get it twice and match no row.
QString chaveArmazenada(const QString& chaveNFe) {
  return QStringLiteral("NFe") + chaveNFe;
}

}  // namespace

// The provider takes QryGeral and the datasets take the provider, so the header must keep
// declaring them in that order: members are built in declaration order. QryAux is a query of its
// own, so its statements leave the text and parameters of QryGeral alone. The pharmacy client sits
// in a shared_ptr, which lets the header do with a forward declaration of its class.
TDmAuxiliar::TDmAuxiliar(Database& conexao, DialogService& dialogs,
                         const std::filesystem::path& pastaPrograma)
    : QryGeral(conexao),
      DspGeral(QryGeral),
      CdsRegistros(DspGeral),
      CdsRegAuxiliar(DspGeral),
      CdsRegAuxiliar1(DspGeral),
      CdsNFeXml(DspGeral),
      CdsGeral(DspGeral),
      QryAux(conexao),
      PBMVidaLink1(std::make_shared<TPBMVidaLink>(dialogs, pastaPrograma)),
      dialogs_(dialogs) {
  // The fields are defined before createList, which builds each list from the definitions it
  // finds.
  CdsRegAuxVP.addFieldDef(QStringLiteral("Registro"), TFieldType::ftString, 2);
  CdsRegAuxVP.addFieldDef(QStringLiteral("Total"), TFieldType::ftInteger);
  ControleLinhaBloco.addFieldDef(QStringLiteral("BLOCO"), TFieldType::ftString, 4);
  ControleLinhaBloco.addFieldDef(QStringLiteral("QUANT"), TFieldType::ftInteger);
  CdsListaEstoque.addFieldDef(QStringLiteral("IDPRODUTO"), TFieldType::ftInteger);
  CdsListaEstoque.addFieldDef(QStringLiteral("DESCRICAO"), TFieldType::ftString, 50);
  CdsListaEstoque.addFieldDef(QStringLiteral("UNIDADE"), TFieldType::ftString, 3);
  createList(CdsRegAuxVP);
  createList(ControleLinhaBloco);
  createList(CdsListaEstoque);
}

// The client datasets share QryGeral: each opening sets its own command text and parameters.
bool TDmAuxiliar::abre(ClientDataSet& cds, const QString& sql) {
  // The dataset is closed first, so that open runs the new text instead of keeping the rows of the
  // last one. Callers bind their parameters before coming here, so setSql must leave those already
  // bound in place.
  cds.close();
  QryGeral.setSql(sql);
  cds.open();
  // False means the query ran and found nothing; a failing query leaves by exception instead.
  return !cds.isEmpty();
}

bool TDmAuxiliar::Dados_NFeXML(const QString& chaveNFe) {
  QryGeral.params().clear();
  QryGeral.params().setValue(QStringLiteral("pChave"), chaveArmazenada(chaveNFe));
  return abre(CdsNFeXml, QStringLiteral("select * from nfe_xml x where x.chave_nfe = :pChave"));
}

void TDmAuxiliar::Exclui_NFeXML(const QString& chaveNFe) {
  // CdsGeral is fed by the same query, so it is closed before QryGeral is given a statement that
  // returns no rows.
  CdsGeral.close();
  QryGeral.params().clear();
  QryGeral.params().setValue(QStringLiteral("pChave"), chaveArmazenada(chaveNFe));
  QryGeral.setSql(QStringLiteral("delete from nfe_xml x where x.chave_nfe = :pChave"));
  QryGeral.execSql();
}

void TDmAuxiliar::parametrosDoPeriodo(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  // Clearing first keeps a parameter of the previous query, such as pChave or pNumSerie, from
  // staying beside the three of the period.
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDatai"), pDatai);
  QryGeral.params().setDate(QStringLiteral("pDataf"), pDataf);
  // The company is read from the global at each call, so a change of company counts from the next
  // opening on.
  QryGeral.params().setValue(QStringLiteral("pEmpresa"), gIDEmpresa);
}

// The period's registers share CdsRegistros: opening record 51 after record 50 drops the rows of
// 50, so a caller finishes with one register before it opens the next.
bool TDmAuxiliar::abreRegistros(const QString& procedure, fiscal::DateTime pDatai,
                                fiscal::DateTime pDataf) {
  parametrosDoPeriodo(pDatai, pDataf);
  return abre(CdsRegistros, sqlRegistros(procedure));
}

bool TDmAuxiliar::AbreDadosRegistro50(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_50"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro51(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_51"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro53(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_53"), pDatai, pDataf);
}

std::unique_ptr<Cursor> TDmAuxiliar::percorreRegistros(const QString& procedure,
                                                       fiscal::DateTime pDatai,
                                                       fiscal::DateTime pDataf) {
  parametrosDoPeriodo(pDatai, pDataf);
  // The cursor runs the same statement as abreRegistros but bypasses CdsRegistros, whose rows stay
  // as they were.
  return std::make_unique<Cursor>(QryGeral.database(), sqlRegistros(procedure), QryGeral.params());
}

std::unique_ptr<Cursor> TDmAuxiliar::PercorreRegistro50(fiscal::DateTime pDatai,
                                                        fiscal::DateTime pDataf) {
  return percorreRegistros(QStringLiteral("proc_registro_50"), pDatai, pDataf);
}

std::unique_ptr<Cursor> TDmAuxiliar::PercorreRegistro54(fiscal::DateTime pDatai,
                                                        fiscal::DateTime pDataf) {
  return percorreRegistros(QStringLiteral("proc_registro_54"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro60M(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_60M"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro61(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_61"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro61R(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_61R"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro70(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_70"), pDatai, pDataf);
}

bool TDmAuxiliar::AbreDadosRegistro71(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  return abreRegistros(QStringLiteral("proc_registro_71"), pDatai, pDataf);
}

// Takes a single inventory date in place of a period, so it binds its own parameters and skips
// parametrosDoPeriodo; the rows still land in CdsRegistros.
bool TDmAuxiliar::AbreDadosRegistro74(fiscal::DateTime pDtInvent) {
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDtInvent"), pDtInvent);
  QryGeral.params().setValue(QStringLiteral("pEmpresa"), gIDEmpresa);
  return abre(CdsRegistros, QStringLiteral("select * from proc_registro_74(:pDtInvent,:pEmpresa)"));
}

// Uses a dataset apart from CdsRegistros, so a caller can walk the 60M rows there and open the 60A
// rows of each without losing its place.
bool TDmAuxiliar::AbreDadosRegistro60A(int cdReg60m) {
  QryGeral.params().clear();
  QryGeral.params().setValue(QStringLiteral("pCdReg60m"), cdReg60m);
  return abre(CdsRegAuxiliar, QStringLiteral("select * from proc_registro_60A(:pCdReg60m)"));
}

// Records 60D, 60I and 60R share CdsRegAuxiliar1, so each opening replaces the rows of the one
// before; CdsRegistros and CdsRegAuxiliar are not touched.
bool TDmAuxiliar::AbreDadosRegistro60D(fiscal::DateTime dtaEmis) {
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDataEmis"), dtaEmis);
  return abre(CdsRegAuxiliar1, QStringLiteral("select * from proc_registro_60d(:pDataEmis)"));
}

bool TDmAuxiliar::AbreDadosRegistro60I(fiscal::DateTime dtaEmis) {
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDataEmis"), dtaEmis);
  return abre(CdsRegAuxiliar1, QStringLiteral("select * from proc_registro_60i(:pDataEmis)"));
}

bool TDmAuxiliar::AbreDadosRegistro60R(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                       const QString& pNumSerie) {
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDatai"), pDatai);
  QryGeral.params().setDate(QStringLiteral("pDataf"), pDataf);
  QryGeral.params().setValue(QStringLiteral("pNumSerie"), pNumSerie);
  return abre(CdsRegAuxiliar1,
              QStringLiteral("select * from PROC_REGISTRO_60R(:pDatai, :pDataf, :pNumSerie)"));
}

bool TDmAuxiliar::AbreDadosReg61R4(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDatai"), pDatai.datePart());
  // The upper bound is the day after the last one, compared with "<", so that notes issued at any
  // hour of the last day count. For 1 to 31 March the range is from 1 March 00:00 up to, but
  // without, 1 April 00:00: a note of 31 March 18:40 is in.
  QryGeral.params().setDate(QStringLiteral("pDiaSeguinte"), pDataf.datePart().plusDays(1));
  QryGeral.params().setValue(QStringLiteral("pEmpresa"), gIDEmpresa);
  // A note's value is the sum of its items' totals.
  return abre(CdsGeral,
              QStringLiteral("select r.num_ordem,r.data_emissao,r.serie,c.nome, c.cnpj_cpf,"
                             "sum(r.total) as valor "
                             "from registro61 r inner join contato c on c.id = r.id_cliente "
                             "where r.data_emissao >= :pDatai "
                             "and r.data_emissao < :pDiaSeguinte "
                             "and r.idempresa = :pEmpresa "
                             "group by r.num_ordem,r.data_emissao,r.serie,c.nome, c.cnpj_cpf "
                             "order by r.data_emissao, r.num_ordem"));
}

// Keeps the same day range as AbreDadosReg61R4, so documents and items cover the same notes, and
// the same dataset, so the documents must be read before the items are opened. The inner join
// returns only items whose product is in produtos; r.id settles the order inside a note.
bool TDmAuxiliar::AbreDadosReg61R5(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  QryGeral.params().clear();
  QryGeral.params().setDate(QStringLiteral("pDatai"), pDatai.datePart());
  QryGeral.params().setDate(QStringLiteral("pDiaSeguinte"), pDataf.datePart().plusDays(1));
  QryGeral.params().setValue(QStringLiteral("pempresa"), gIDEmpresa);
  return abre(CdsGeral,
              QStringLiteral("select r.num_ordem,r.idproduto,r.descricao, r.quantidade,"
                             "p.unidade,r.valor, r.total,r.cst,r.aliq_icms,"
                             "r.data_emissao,r.serie "
                             "from registro61 r inner join produtos p on r.idproduto = p.id "
                             "where r.data_emissao >= :pDatai "
                             "and r.data_emissao < :pDiaSeguinte "
                             "and r.idempresa = :pempresa "
                             "order by r.data_emissao, r.num_ordem, r.id"));
}

int TDmAuxiliar::RetornaIDA2Movimento(fiscal::DateTime pData, const QString& descricao, int tipo) {
  try {
    QryGeral.params().clear();
    // The date is bound as given, without datePart, and compared with "=", so the caller passes it
    // just as the movement was stored.
    QryGeral.params().setValue(QStringLiteral("pData"), toQDateTime(pData));
    QryGeral.params().setValue(QStringLiteral("pDescricao"), descricao);
    QryGeral.params().setValue(QStringLiteral("pTipo"), tipo);
    int id = 0;
    if (abre(CdsGeral, QStringLiteral("select x.id from paf_registro_a2 x "
                                      "where x.data_movimento = :pData "
                                      "and x.descricao = :pDescricao and x.cod_tipo = :pTipo"))) {
      // Reached only when a row was found; with several matches the first one is taken.
      id = CdsGeral.fieldByName(QStringLiteral("ID")).asInteger();
    }
    CdsGeral.close();
    return id;
  } catch (const std::exception& error) {
    // Closed on this path too, so CdsGeral is left closed whether the search finds a row, finds
    // none or fails.
    CdsGeral.close();
    dialogs_.messageBox(QString::fromUtf8(error.what()), QStringLiteral("Erro"), MessageIcon::error,
                        MessageButtons::ok);
    return 0;
  }
}

}  // namespace app
