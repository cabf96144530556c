// The fuel station's controls: physical stock and tank losses, totaliser discontinuities,
// communication records, pump maintenance and the LMC book.

#include <vector>

#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/posto_sql.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"

namespace app {

using namespace posto;

// ---------------------------------------------------------------------------------------------
// Physical stock and tank losses

void TDmPosto::LimpaEstoqueFisicoAnterior() {
  // Zero marks a tank as not measured, which is what VerificaInformacaoEstFisico looks for. This
  // has to run before GravaEstoqueFisico in a round of measuring, because it wipes every positive
  // measurement whatever its date.
  executa(db_, q("update tanques_abastec x set\nx.est_fisico = 0\nwhere x.est_fisico > 0"));
}

// Date and time are those of the database server, not of clock_. A measurement of 0 is stored like
// the others, but the tank then still counts as not measured.
void TDmPosto::GravaEstoqueFisico(int pID, double pEstoque) {
  executa(db_,
          q("update tanques_abastec x set\n"
            "x.data_estoque = current_date,\n"
            "x.hora_estoque = current_time,\n"
            "x.est_fisico = :pEstoque\n"
            "where x.id = :pID"),
          {{q("pEstoque"), pEstoque}, {q("pID"), pID}});
}

// True means that at least one tank lacks a measurement. Each number is followed by a comma and a
// space, the last one too: tanks 1 and 3 give "1, 3, ".
bool TDmPosto::VerificaInformacaoEstFisico(QString& pTanques) {
  pTanques.clear();
  const SqlQuery::Result tanques =
      consulta(db_, q("select x.tanque_numero from tanques_abastec x\n"
                      "where (x.est_fisico is null or x.est_fisico = 0)\n"
                      "order by x.tanque_numero"));
  for (const std::vector<QVariant>& tanque : tanques.rows)
    pTanques += tanque.front().toString() + q(", ");
  return !tanques.rows.empty();
}

// Compares the stock the system holds with the measured stock and records each difference as a
// loss. The inner join leaves out tanks without a nozzle, since a loss is stored under a nozzle
// code.
void TDmPosto::ConfrontaEstoqueFisico() {
  // One row per tank, on its lowest nozzle code: the tank's loss is recorded once.
  const SqlQuery::Result tanques =
      consulta(db_, q("select t.id,t.est_fisico,min(b.bico_concentrador) as bico\n"
                      "from tanques_abastec t\n"
                      "inner join bicos_abastec b on b.id_tanque = t.id\n"
                      "group by t.id,t.est_fisico\n"
                      "order by t.id"));
  for (const std::vector<QVariant>& tanque : tanques.rows) {
    const QString bico = tanque[2].toString();
    // Both sides are brought to three decimals before the comparison, so that a difference further
    // down does not count as a loss. With 5000.000 in the system and 4987.500 measured, the loss
    // is 12.5; with 5010.000 measured it is -10.
    const fiscal::Money sistema = tresDecimais(EstoqueBico(bico));
    const fiscal::Money medido = tresDecimais(numero(tanque[1]));
    if (sistema == medido) continue;
    // What the system holds and the tank does not: a loss above 0, a gain below.
    const double perda = tresDecimais((sistema - medido).toDouble()).toDouble();
    // A nozzle with an unresolved loss gets no second one, so repeating the comparison does not
    // pile up rows. The open row keeps its first quantity until it is resolved.
    if (!VerificaBicoLiberadoEstoque(bico)) GravaPerdaCombustivel(bico, perda);
  }
}

void TDmPosto::GravaPerdaCombustivel(const QString& NumBico, double EI) {
  // The lookups depend on each other: the nozzle row gives the tank, and the tank row gives the
  // product whose description is stored. An unknown nozzle ends the method with nothing recorded.
  if (!Dados_Bicos(NumBico)) return;
  Dados_Bomba(campo(CdsBicos, "ID_BOMBA").asInteger());
  Dados_Tanque(campo(CdsBicos, "ID_TANQUE").asInteger());
  produtos_.Dados_Produto(campo(CdsTanques, "ID_PRODUTO").asInteger());
  executa(db_,
          q("insert into tanque_perdas (\n"
            "  id,\n"
            "  data,\n"
            "  tanque_numero,\n"
            "  quantidade,\n"
            "  impresso,\n"
            "  num_bico,\n"
            "  id_produto,\n"
            "  descricao,\n"
            "  resolvido)\n"
            "values (\n"
            "  gen_id(tanque_perdas_id,1),\n"
            "  current_date,\n"
            "  :tanque_numero,\n"
            "  :quantidade,\n"
            "  :impresso,\n"
            "  :num_bico,\n"
            "  :id_produto,\n"
            "  :descricao,\n"
            "  :resolvido);"),
          {{q("tanque_numero"), campo(CdsTanques, "TANQUE_NUMERO").value()},
           {q("quantidade"), EI},
           {q("impresso"), 0},
           {q("num_bico"), NumBico},
           {q("id_produto"), campo(CdsTanques, "ID_PRODUTO").value()},
           {q("descricao"), campo(produtos_.CdsProdutos, "DESCRICAO").value()},
           {q("resolvido"), q("N")}});
}

// True means the nozzle has a loss still marked "N", that is, one waiting to be resolved.
// ConfrontaEstoqueFisico records a new loss only when this is false.
bool TDmPosto::VerificaBicoLiberadoEstoque(const QString& NumBico) {
  return existe(db_,
                q("select x.id from tanque_perdas x\nwhere x.num_bico = :pNumBico\n"
                  "and x.resolvido = :pResolvido"),
                {{q("pNumBico"), ParametroBico(NumBico)}, {q("pResolvido"), q("N")}});
}

// Resolves every loss of the nozzle at once, not just the latest, after which
// ConfrontaEstoqueFisico can record a new one for it.
void TDmPosto::ResolvePendenciaEstoqueCombustivel(const QString& NumBico) {
  executa(db_,
          q("update tanque_perdas x set\nx.resolvido = :pResolvido\nwhere x.num_bico = :pNumBico"),
          {{q("pResolvido"), q("S")}, {q("pNumBico"), ParametroBico(NumBico)}});
}

// Goes through the items and closes the open losses of the fuels among them. The cursor of fItens
// moves and is left at the end, so a caller that needs its position has to restore it.
void TDmPosto::VerificaResolvePennciaEstoqueCombustivel(ClientDataSet& fItens) {
  for (fItens.first(); !fItens.eof(); fItens.next()) {
    const int produto = campo(fItens, "IDPRODUTO").asInteger();
    // Dados_Produto loads the row that the next check reads from CdsProdutos, so the order
    // matters. Items with an unknown product are passed over, as are products that are not fuel.
    if (!produtos_.Dados_Produto(produto)) continue;
    if (campo(produtos_.CdsProdutos, "COMBUSTIVEL").asString().trimmed() != q("S")) continue;
    // The nozzle the tank's losses are recorded on.
    const QString bico = torvane_.RetornaBicoProduto(produto);
    if (VerificaBicoLiberadoEstoque(bico)) ResolvePendenciaEstoqueCombustivel(bico);
  }
}

// ---------------------------------------------------------------------------------------------
// Totaliser discontinuities

bool TDmPosto::AdicionaPerdaBico(const QString& NumBico, const QString& Trava, double Volume,
                                 double ef, double ea) {
  CdsBicoPerda.append();
  campo(CdsBicoPerda, "NUMBICO").setAsString(NumBico);
  campo(CdsBicoPerda, "VOLUME").setAsFloat(Volume);
  campo(CdsBicoPerda, "EF").setAsFloat(ef);
  campo(CdsBicoPerda, "EA").setAsFloat(ea);
  campo(CdsBicoPerda, "TRAVA_ABAST").setAsString(Trava);
  // The new row is stored only by this call, and its result tells the caller whether the save
  // worked.
  return GravaClientDataSet(CdsBicoPerda, dialogs_);
}

// Every output is set before the query, so an unknown id returns false with an empty nozzle, zero
// readings and the current date and time instead of values left from an earlier call.
bool TDmPosto::RetornaDadosBicoPerda(QString& NumBico, double& EF, double& EI,
                                     fiscal::DateTime& Data, fiscal::DateTime& Hora, int IDPerda) {
  NumBico.clear();
  EF = 0;
  EI = 0;
  Data = clock_.now();
  Hora = clock_.now();
  const SqlQuery::Result perda = consulta(db_,
                                          q("select b.numbico,b.ef,b.ea,\n"
                                            "       b.data_movto,b.hora_movto\n"
                                            "from bico_perdas b\n"
                                            "where b.id = :pID"),
                                          {{q("pID"), IDPerda}});
  if (perda.rows.empty()) return false;
  const std::vector<QVariant>& linha = perda.rows.front();
  NumBico = linha[0].toString().trimmed();
  EF = numero(linha[1]);
  // EI is filled from the column ea, the third one selected. The indexes follow the order of the
  // select list, so a change there has to be made here too.
  EI = numero(linha[2]);
  Data = momento(linha[3]);
  Hora = momento(linha[4]);
  return true;
}

// Clears the pending mark on all the discontinuities of the nozzle, whatever their date.
void TDmPosto::ResolveDescontinuidade(const QString& NumBico) {
  executa(db_, q("update bico_perdas b set\nb.pendente = :pPendente\nwhere b.numbico = :pNumBico"),
          {{q("pPendente"), q("N")}, {q("pNumBico"), ParametroBico(NumBico)}});
}

// ---------------------------------------------------------------------------------------------
// Communication records

void TDmPosto::GravaPerdaComunicacaoBico(int Comunica, const QString& NumBico, double EI) {
  executa(db_, q("execute procedure proc_grava_perda_comunica_bc(:pComunica,:NumBico,:EI)"),
          {{q("pComunica"), Comunica}, {q("NumBico"), ParametroBico(NumBico)}, {q("EI"), EI}});
}

// Looks for communication records of one day that have no end yet. For ReducaoZ, finding one is
// enough; otherwise the first one must also have lasted more than ten minutes. The rows found stay
// open in CdsBicoComunica for the caller.
bool TDmPosto::VerificaComunicacaoBicos(bool ReducaoZ, bool SemComunicacao,
                                        fiscal::DateTime pDataMov) {
  CdsBicoComunica.close();
  Params& p = BicoComunica.Qry.params();
  // VerificaRetornoComunicacaoBico uses the same query object with other parameters, so the old
  // ones are removed before the new set is built. Each optional condition below adds its text and
  // its value together.
  p.clear();
  QString sql =
      q("select * from bico_comunica bc\nwhere bc.fim is null\n"
        "and bc.comunicacao = :pComunicacao");
  p.setValue(q("pComunicacao"), 1);
  if (!pDataMov.isEmpty()) {
    sql += q("\nand bc.data_movimento = :pData");
    p.setValue(q("pData"), data(pDataMov));
  } else {
    sql += q("\nand bc.data_movimento = current_date");
  }
  // Unless SemComunicacao is set, only records not yet printed count.
  if (!SemComunicacao) {
    sql += q("\nand bc.impresso = :pImpresso");
    p.setValue(q("pImpresso"), 0);
  }
  BicoComunica.Qry.setSql(sql);
  // This leaves before the first row is read, so INICIO is taken only after a successful reopen.
  if (!BicoComunica.reopen()) return false;
  if (ReducaoZ) return true;
  CdsBicoComunica.first();
  const auto segundos = [](fiscal::DateTime momento) {
    const fiscal::DateTimeParts partes = momento.parts();
    return static_cast<int>(partes.hour * 3600 + partes.minute * 60 + partes.second);
  };
  const int inicio = segundos(campo(CdsBicoComunica, "INICIO").asDateTime());
  // Both times are counted in seconds of the day. A record begun at 10:00:00 counts as 36000; at
  // 10:10:00 the difference is exactly 600 and the answer is still false, and one second later it
  // is true.
  return segundos(clock_.now()) - inicio > 600;
}

// The counterpart of VerificaComunicacaoBicos: it looks for records that have an end and are
// already printed. The day is that of the last Z reduction when ReducaoZ is set, otherwise the
// current one. It replaces the rows that the other method left in CdsBicoComunica.
bool TDmPosto::VerificaRetornoComunicacaoBico(bool ReducaoZ) {
  const fiscal::DateTime dia = ReducaoZ ? torvane_.RetornaDataUltimaRedZ() : DataAtual(clock_);
  CdsBicoComunica.close();
  Params& p = BicoComunica.Qry.params();
  p.clear();
  BicoComunica.Qry.setSql(
      q("select * from bico_comunica bc\n"
        "where bc.fim is not null\n"
        "and bc.comunicacao = :pComunicacao\n"
        "and bc.data_movimento = :pData\n"
        "and bc.impresso = :pImpresso"));
  p.setValue(q("pComunicacao"), 0);
  p.setValue(q("pData"), data(dia));
  p.setValue(q("pImpresso"), 1);
  return BicoComunica.reopen();
}

// Any record of the nozzle without an end counts, whatever its day, its comunicacao value or its
// printed mark.
bool TDmPosto::VerificaRegistroSemComunicacao(const QString& NumBico) {
  return existe(
      db_, q("select b.id from bico_comunica b\nwhere b.num_bico = :pNumBico\nand b.fim is null"),
      {{q("pNumBico"), ParametroBico(NumBico)}});
}

// The same test as VerificaRegistroSemComunicacao, but over all nozzles.
bool TDmPosto::VerificaPerdaComunicacaoBicos() {
  return existe(db_, q("select b.data_movimento from bico_comunica b\nwhere b.fim is null"), {});
}

bool TDmPosto::VerificaPerdaComunicacaoGeral() {
  QString liberado =
      primeiro(consulta(db_, q("select liberado from proc_comunicacao_geral"))).toString();
  liberado.remove(u' ');
  // The procedure answers in text, so spaces and letter case are evened out first: " false "
  // counts as "FALSE". Only that word means a general loss; other text gives false.
  return liberado.trimmed().toUpper() == q("FALSE");
}

// Mensagem is filled only when printing is refused, with the text the procedure returns; on
// permission it is empty.
bool TDmPosto::VerificaPermissaoImprimirCupomLivre(QString& Mensagem) {
  Mensagem.clear();
  const SqlQuery::Result situacao =
      consulta(db_, q("select liberado, retorno from proc_verifica_situacao_abs"));
  // No row from the procedure means there is nothing to hold printing back.
  if (situacao.rows.empty()) return true;
  QString liberado = situacao.rows.front()[0].toString();
  liberado.remove(u' ');
  // Stricter than VerificaPerdaComunicacaoGeral: here anything other than "TRUE" refuses, an empty
  // answer included.
  if (liberado.trimmed().toUpper() != q("TRUE")) {
    Mensagem = situacao.rows.front()[1].toString();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pump maintenance

bool TDmPosto::Gera_Registro_Manutencao_Bomba(const TManutencaoBomba& m) {
  try {
    // Fetching the id is inside the try as well, so a failure there also ends in false instead of
    // reaching the caller as an exception.
    const int id = ProximoID(q("PLACAS_ABASTEC"), &db_);
    executa(db_,
            q("insert into placas_abastec (\n"
              "  id,\n  id_tanque,\n  id_bomba,\n  id_bico,\n  data,\n  hora,\n  motivo,\n"
              "  motivo1,\n  motivo2,\n  cnpj,\n  cpf,\n  num_lacre_out,\n  num_lacre_in,\n"
              "  encerrante_out,\n  encerrante_in,\n  vespeb,\n  justificativa,\n"
              "  justificativa1,\n  justificativa2,\n  medidas,\n  medidas1,\n  medidas2)\n"
              "values (\n"
              "  :id,\n  :id_tanque,\n  :id_bomba,\n  :id_bico,\n  :data,\n  :hora,\n  :motivo,\n"
              "  :motivo1,\n  :motivo2,\n  :cnpj,\n  :cpf,\n  :num_lacre_out,\n  :num_lacre_in,\n"
              "  :encerrante_out,\n  :encerrante_in,\n  :vespeb,\n  :justificativa,\n"
              "  :justificativa1,\n  :justificativa2,\n  :medidas,\n  :medidas1,\n  :medidas2)"),
            {{q("id"), id},
             {q("id_tanque"), m.pIDTanque},
             {q("id_bomba"), m.pIDBomba},
             {q("id_bico"), m.pIDBico},
             {q("data"), carimbo(m.pData)},
             {q("hora"), toQDateTime(m.pHora.timePart())},
             {q("motivo"), m.pMotivo},
             {q("motivo1"), m.pMotivo1},
             {q("motivo2"), m.pMotivo2},
             {q("cnpj"), m.pCNPJ},
             {q("cpf"), m.pCPF},
             {q("num_lacre_out"), m.pLacreOld},
             {q("num_lacre_in"), m.pLacreNew},
             {q("encerrante_out"), m.EF},
             {q("encerrante_in"), m.EI},
             {q("vespeb"), m.EI - m.EF},
             {q("justificativa"), m.pJustificativa},
             {q("justificativa1"), m.pJustificativa1},
             {q("justificativa2"), m.pJustificativa2},
             {q("medidas"), m.pMedidas},
             {q("medidas1"), m.pMedidas1},
             {q("medidas2"), m.pMedidas2}});
    return true;
  } catch (const std::exception&) {
    return false;  // the caller's verdict; nothing was written
  }
}

// Sets the incoming reading of an existing record. The volume is not worked out from the stored
// outgoing reading, so the caller must pass a pVESPEB that fits pEncerrante. True means that the
// update raised no exception.
bool TDmPosto::Grava_Encerrante_Manutencao_Bomba(int pIDPlaca, double pEncerrante, double pVESPEB) {
  try {
    executa(db_,
            q("update placas_abastec p set\np.encerrante_in = :pEncerrante,\n"
              "p.vespeb = :pVespeb\nwhere p.id = :pID"),
            {{q("pEncerrante"), pEncerrante}, {q("pVespeb"), pVESPEB}, {q("pID"), pIDPlaca}});
    return true;
  } catch (const std::exception&) {
    return false;  // the caller's verdict; nothing was written
  }
}

// Sums up one nozzle's maintenance for one day. Two records with volumes 10 and 5 give 15, while
// each reading is the highest of the day, so the two readings may come from different records and
// their difference need not equal the sum.
void TDmPosto::RetornaDadosVespeb(double& pVespeb, double& pEnc_Out, double& pEnc_In, int pIDBico,
                                  fiscal::DateTime pData) {
  const SqlQuery::Result dados = consulta(db_,
                                          q("select coalesce(sum(p.vespeb),0) as vespeb,\n"
                                            "       max(p.encerrante_out) as enc_out,\n"
                                            "       max(p.encerrante_in) as enc_in\n"
                                            "from placas_abastec p\n"
                                            "where p.data = :pData\n"
                                            "and p.id_bico = :pIDBico"),
                                          {{q("pData"), carimbo(pData)}, {q("pIDBico"), pIDBico}});
  // Three empty values stand in for a missing row, so the reads below are valid in both cases.
  const std::vector<QVariant> vazio(3);
  const std::vector<QVariant>& linha = dados.rows.empty() ? vazio : dados.rows.front();
  pVespeb = numero(linha[0]);
  pEnc_Out = numero(linha[1]);
  pEnc_In = numero(linha[2]);
}

bool TDmPosto::RetornaDadosDescontinuidade(double& EncIn, double& EncOut,
                                           fiscal::DateTime& HoraQuebra, int pIDBico,
                                           fiscal::DateTime pDataMov) {
  EncIn = 0;
  EncOut = 0;
  const SqlQuery::Result dados =
      consulta(db_,
               q("select p.encerrante_out,p.encerrante_in,p.hora\n"
                 "from placas_abastec p\n"
                 "where p.id_bico = :pIDBico\n"
                 "and p.data = :pData"),
               {{q("pIDBico"), pIDBico}, {q("pData"), carimbo(pDataMov)}});
  // Without a record both readings are 0, but HoraQuebra keeps whatever the caller had in it, so
  // it should be read only when the result is true.
  if (dados.rows.empty()) return false;
  // The query returns the outgoing reading first, while the parameter list has the incoming one
  // first.
  EncOut = numero(dados.rows.front()[0]);
  EncIn = numero(dados.rows.front()[1]);
  HoraQuebra = momento(dados.rows.front()[2]);
  return true;
}

bool TDmPosto::VerificaDescontinuidadeRegistrada(int pIDBico, fiscal::DateTime pData,
                                                 double pVespeb) {
  // Volumes are floating point: equal within half a millilitre.
  constexpr double kTolerancia = 0.0005;
  // The stored volume is a difference of two readings and may be off in its last digits, so a
  // range is used instead of equality. For a pVespeb of 10 it runs from 9.9995 to 10.0005.
  return existe(db_,
                q("select p.id from placas_abastec p\n"
                  "where p.id_bico = :pIDBico\n"
                  "and p.data = :pData\n"
                  "and p.vespeb between :pMinimo and :pMaximo"),
                {{q("pIDBico"), pIDBico},
                 {q("pData"), carimbo(pData)},
                 {q("pMinimo"), pVespeb - kTolerancia},
                 {q("pMaximo"), pVespeb + kTolerancia}});
}

// ---------------------------------------------------------------------------------------------
// The LMC book

void TDmPosto::Grava_RegistroLivroLMC(int pPagina, int pLivro, int pQuantPag,
                                      fiscal::DateTime pDataAbertura,
                                      fiscal::DateTime pDataFechamento, int pIDResponsavel,
                                      int pIDConferente, int pIDGerente) {
  // A row in CdsLivroLMC means the book exists and its current row is updated. In that case
  // pLivro, pQuantPag and pDataAbertura are ignored, so the caller must have the right book open
  // beforehand.
  if (!CdsLivroLMC.isEmpty()) {
    CdsLivroLMC.edit();
  } else {
    CdsLivroLMC.append();
    campo(CdsLivroLMC, "NUM_LIVRO").setAsInteger(pLivro);
    campo(CdsLivroLMC, "QUANT_PAG").setAsInteger(pQuantPag);
    campo(CdsLivroLMC, "DATA_ABERTURA").setAsDateTime(pDataAbertura.datePart());
  }
  campo(CdsLivroLMC, "PAG_ATUAL_IMPRESSA").setAsInteger(pPagina);
  // An empty closing date leaves the book open: the date and the three people are written together
  // or not at all, and their ids are ignored until the book is closed.
  if (pDataFechamento > fiscal::DateTime()) {
    campo(CdsLivroLMC, "DATA_FECHAMENTO").setAsDateTime(pDataFechamento.datePart());
    campo(CdsLivroLMC, "ID_RESPONSAVEL").setAsInteger(pIDResponsavel);
    campo(CdsLivroLMC, "ID_CONFERENTE").setAsInteger(pIDConferente);
    campo(CdsLivroLMC, "ID_GERENTE").setAsInteger(pIDGerente);
  }
  (void)GravaClientDataSet(CdsLivroLMC, dialogs_);
}

// Gives the page after the last one printed: 41 gives 42, and a book with no page yet gives 1.
// Nothing is reserved; the number is taken only when RegistraNovaPagina saves it.
int TDmPosto::RetornaNumeroPagina(int pNumLivro) {
  return primeiro(consulta(db_,
                           q("select (coalesce(p.pag_atual_impressa,0)+1) as numlivro "
                             "from livro_lmc p\nwhere p.num_livro = :pNumLivro"),
                           {{q("pNumLivro"), pNumLivro}}))
      .toInt();
}

void TDmPosto::RegistraNovaPagina(int pNumLivro, int pIDProduto, fiscal::DateTime pDataMov) {
  // These two calls load CdsProdutos and CdsEstoque, from which the description and closing stock
  // of the page are read further down.
  produtos_.Dados_Produto(pIDProduto);
  produtos_.Dados_Estoque(pIDProduto, gIDEmpresa);
  const int pagina = RetornaNumeroPagina(pNumLivro);
  // A page beyond the book's count (an unknown book has none) is not written.
  const int paginas = primeiro(consulta(db_,
                                        q("select l.quant_pag from livro_lmc l "
                                          "where l.num_livro = :pNumLivro"),
                                        {{q("pNumLivro"), pNumLivro}}))
                          .toInt();
  // In a book of 100 pages with 99 printed, page 100 is still accepted; the next call gets 101 and
  // stops at the message before any row is touched.
  if (pagina < 1 || pagina > paginas) {
    dialogs_.showMessage(q("O livro LMC não possui páginas disponíveis!"));
    return;
  }
  // Set up before the first append, so that restaura can bring both datasets back to how they were
  // before this page.
  const Retorno retorno{&CdsLivroLMCPag, &CdsLivroLMC};
  // The steps run in a lambda so that each failure can leave with false, without reaching the
  // commit, and the transaction object is gone before the datasets are restored.
  const bool gravada = [&] {
    Transaction transacao = IniciaTransacao(&db_);
    CdsLivroLMCPag.append();
    campo(CdsLivroLMCPag, "NUM_LIVRO").setAsInteger(pNumLivro);
    campo(CdsLivroLMCPag, "NUM_PAGINA").setAsInteger(pagina);
    campo(CdsLivroLMCPag, "DATA_PAGINA").setAsDateTime(pDataMov.datePart());
    campo(CdsLivroLMCPag, "ID_PRODUTO").setAsInteger(pIDProduto);
    // This is the quantity loaded by Dados_Estoque, which is given the product and the company but
    // no date; pDataMov does not influence it.
    campo(CdsLivroLMCPag, "EST_FECHAMENTO")
        .setAsFloat(campo(produtos_.CdsEstoque, "QUANTIDADE").asFloat());
    campo(CdsLivroLMCPag, "DESCRICAO")
        .setAsString(campo(produtos_.CdsProdutos, "DESCRICAO").asString());
    if (!GravaClientDataSet(CdsLivroLMCPag, dialogs_)) return false;
    // The book the page belongs to advances, also when another one is open in CdsLivroLMC.
    if (CdsLivroLMC.active() && CdsLivroLMC.locate(q("NUM_LIVRO"), {pNumLivro})) {
      CdsLivroLMC.edit();
      campo(CdsLivroLMC, "PAG_ATUAL_IMPRESSA").setAsInteger(pagina);
      if (!GravaClientDataSet(CdsLivroLMC, dialogs_)) return false;
    } else {
      executa(db_,
              q("update livro_lmc l set l.pag_atual_impressa = :pPagina "
                "where l.num_livro = :pNumLivro"),
              {{q("pPagina"), pagina}, {q("pNumLivro"), pNumLivro}});
    }
    // The commit comes last, after both saves have succeeded.
    transacao.commit();
    return true;
  }();
  // Page and book are saved together or not at all.
  if (!gravada) retorno.restaura();
}

// True as soon as any book has a page for that day, whatever the product.
bool TDmPosto::VerificaProdutosLMCData(fiscal::DateTime pDataMov) {
  return existe(db_, q("select p.num_livro from livro_lmc_pag p\nwhere p.data_pagina = :pData"),
                {{q("pData"), data(pDataMov)}});
}

// Narrower than VerificaProdutosLMCData: the page must be for this product and belong to a book
// that exists in livro_lmc.
bool TDmPosto::VerificaProdutoLMCPagima(int pIDProduto, fiscal::DateTime pData) {
  return existe(db_,
                q("select ll.num_livro from livro_lmc ll\n"
                  "inner join livro_lmc_pag lp on ll.num_livro = lp.num_livro\n"
                  "where lp.data_pagina = :pData\n"
                  "and lp.id_produto = :pIDProduto"),
                {{q("pData"), data(pData)}, {q("pIDProduto"), pIDProduto}});
}

// The exact reverse of VerificaProdutosLMCData: true while no page has been written for the day.
bool TDmPosto::VerificaPrimeiroItemDataLivro(fiscal::DateTime pData) {
  return !existe(db_, q("select  l.num_livro from livro_lmc_pag l\nwhere l.data_pagina = :pData"),
                 {{q("pData"), data(pData)}});
}

// True when a page later than pDataMov already exists. With the last page on the 10th, the 9th
// gives true and the 10th gives false; with no pages at all the answer is false.
bool TDmPosto::VerificaDataUltimoMovimento(fiscal::DateTime pDataMov) {
  const QVariant ultima =
      primeiro(consulta(db_, q("select max(p.data_pagina) as data from livro_lmc_pag p")));
  if (!ultima.isValid() || ultima.isNull()) return false;
  return momento(ultima) > pDataMov.datePart();
}

// Tells whether the last day in the books is complete, meaning that each fuel has a page for it.
// False means at least one page is missing.
bool TDmPosto::VerificaPaginasUltimaMov(fiscal::DateTime DataMovAtual) {
  const fiscal::DateTime atual = DataMovAtual.datePart();
  QVariant ultima =
      primeiro(consulta(db_, q("select max(p.data_pagina) as datamov from livro_lmc_pag p")));
  if (!ultima.isValid() || ultima.isNull()) {
    ultima =
        primeiro(consulta(db_,
                          q("select cast(max(p.data_entrega) as date) as datamov from pedido p\n"
                            "inner join pedido_itens i on p.id = i.idpedido\n"
                            "where p.abastecimento = :pAbastecimento"),
                          {{q("pAbastecimento"), q("S")}}));
  }
  const fiscal::DateTime ultimo = momento(ultima);
  // Only a day before the current one is checked, since pages for the current day may still
  // follow. If the last page is dated the same day as DataMovAtual or later, the answer is true
  // without looking at the fuels.
  if (!VerificaProdutosLMCData(ultimo) || !(ultimo < atual)) return true;
  const SqlQuery::Result combustiveis = consulta(db_,
                                                 q("select pr.id,pr.descricao from produtos pr\n"
                                                   "where pr.combustivel = :pCombustivel"),
                                                 {{q("pCombustivel"), q("S")}});
  for (const std::vector<QVariant>& combustivel : combustiveis.rows) {
    // One fuel without a page is enough to fail: with three fuels and pages for two of them on the
    // last day, the result is false.
    if (!VerificaProdutoLMCPagima(combustivel.front().toInt(), ultimo)) return false;
  }
  // This is also reached when no product is marked as fuel, since there is then nothing that could
  // be missing.
  return true;
}

}  // namespace app
