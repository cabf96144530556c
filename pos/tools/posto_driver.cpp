/*
 * Turns one command line into a call on the fuel station's data modules and prints what that call
 * left behind. ExecutaPosto separates options from positional arguments, finds the command's row
 * in a table and checks the argument count before it opens the database and builds the modules.
 * The chosen handler gets them through one shared context, and handlers that change database rows
 * read them back with their own select to write "chave=valor" lines. Argument text that cannot be
 * parsed raises EUso, which ends in the usage text, while other standard exceptions become a
 * message box. The handler's return value is the exit status.
 */
#include "pos/tools/posto_driver.h"

#include <QDate>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_conexao.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_queries.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"
#include "pos/tools/driver_comum.h"

namespace pos {

namespace {

using driver::dia;
using driver::DinheiroDoPAF;
using driver::EUso;
using driver::inteiro;
using driver::Pares;

// Decodes literals as UTF-8, so accented messages and names compare and print correctly.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// What a command works on; everything lives for the command's run.
struct ContextoPosto {
  // The context owns nothing: these references point at locals of ExecutaPosto, which declares the
  // context after all of them so that it is destroyed first.
  app::Database& banco;
  app::DialogService& dialogs;
  app::TDmTorvane& dmTorvane;
  app::TDmPosto& dmPosto;
  TFuncoesPAF& paf;
  std::ostream& saida;
  bool fechamento = false;  // --fechamento: the remaining balance of the movement day only
};

// One line of "chave=valor" pairs, values without line breaks.
void linha(std::ostream& saida, const Pares& pares) {
  saida << driver::linha(pares);
}

// Accepts a complete time only. "08:30" has no seconds and "24:00:00" is out of range, so both
// raise EUso and end in the usage text.
fiscal::DateTime hora(const QString& texto) {
  const QTime valor = QTime::fromString(texto, q("hh:mm:ss"));
  if (!valor.isValid()) throw EUso();
  return app::fromQTime(valor);
}

// Reads a flag argument strictly and with case: "S" or "1" is true, "N" or "0" is false. Anything
// else, "s" and the empty text included, raises EUso instead of counting as false.
bool sim(const QString& texto) {
  if (texto == q("S") || texto == q("1")) return true;
  if (texto == q("N") || texto == q("0")) return false;
  throw EUso();
}

QString numero(double valor) {
  return QString::fromStdString(fiscal::FormatFloatPlain('.', {}, valor));
}
// A null column gives empty text, which keeps "no value" apart from a stored zero in the output.
QString numero(const QVariant& valor) {
  return valor.isNull() ? QString() : numero(valor.toDouble());
}
QString flag(bool valor) {
  return valor ? q("S") : q("N");
}
// Empty text for an empty date. This formatter writes the month as "mm" and the minutes as "nn",
// while the Qt overloads below need "MM" and "mm"; the patterns cannot be swapped between the two.
QString data(fiscal::DateTime valor) {
  return valor.isEmpty() ? QString()
                         : QString::fromStdString(fiscal::FormatDatePtBr("dd/mm/yyyy", valor));
}
// Has no check for an empty value, unlike data above, so a caller that may hold no time has to
// choose the empty text itself, as the RetornaDadosDescontinuidade row does.
QString horario(fiscal::DateTime valor) {
  return QString::fromStdString(fiscal::FormatDateTimePtBr("hh:nn:ss", valor));
}
QString data(const QVariant& valor) {
  return valor.isNull() ? QString() : valor.toDate().toString(q("dd/MM/yyyy"));
}
QString horario(const QVariant& valor) {
  return valor.isNull() ? QString() : valor.toDateTime().time().toString(q("hh:mm:ss"));
}
// Null becomes empty text, and trimming drops the blanks that pad a fixed-width character column.
QString texto(const QVariant& valor) {
  return valor.isNull() ? QString() : valor.toString().trimmed();
}

// The fuelling's row as the command left it.
void escreveAbastecimento(ContextoPosto& c, int id) {
  // The values below are read by position, so the select list and the indexes 0 to 15 must change
  // together. A column inserted in the middle would shift every later value under the wrong key.
  QSqlQuery a = c.banco.execute(
      q("select a.id, a.num_bico, a.encerrante, a.litros, a.preco_unit, a.valor_total, "
        "a.status_abastec, a.notafiscal_num, a.coo_cupom, a.numserieecf, a.data_emissao, "
        "a.hora_emissao, a.remanecente, a.automatico, a.idproduto, a.md5registro "
        "from abastecimentos a where a.id = :pID"),
      {id});
  // An id without a row writes nothing and raises no error; the caller's exit status stays as it
  // was.
  if (!a.next()) return;
  linha(c.saida, {{q("abastecimento"), texto(a.value(0))},
                  {q("bico"), texto(a.value(1))},
                  {q("encerrante"), numero(a.value(2))},
                  {q("litros"), numero(a.value(3))},
                  {q("preco"), numero(a.value(4))},
                  {q("total"), numero(a.value(5))},
                  {q("status"), texto(a.value(6))},
                  {q("nota"), texto(a.value(7))},
                  {q("coo"), texto(a.value(8))},
                  {q("serie"), texto(a.value(9))},
                  {q("data_emissao"), data(a.value(10))},
                  {q("hora_emissao"), horario(a.value(11))},
                  {q("remanecente"), texto(a.value(12))},
                  {q("automatico"), texto(a.value(13))},
                  {q("produto"), texto(a.value(14))},
                  {q("md5"), texto(a.value(15))}});
}

// The order's items with their fuellings and the nozzles' totalisers.
void escreveItensPedido(ContextoPosto& c, int pedido) {
  QSqlQuery itens = c.banco.execute(
      q("select i.id, i.id_abastecimento, i.id_bico, i.id_bomba, i.id_tanque, i.ei, i.ef "
        "from pedido_itens i where i.idpedido = :pID order by i.id"),
      {pedido});
  // Collected first and written after the loop, so all item lines come before the fuelling lines.
  // Items with fuellings 12, null and 15 give three item lines, then fuellings 12 and 15.
  std::vector<int> abastecimentos;
  while (itens.next()) {
    linha(c.saida, {{q("item"), texto(itens.value(0))},
                    {q("abastecimento"), texto(itens.value(1))},
                    {q("id_bico"), texto(itens.value(2))},
                    {q("id_bomba"), texto(itens.value(3))},
                    {q("id_tanque"), texto(itens.value(4))},
                    {q("ei"), numero(itens.value(5))},
                    {q("ef"), numero(itens.value(6))}});
    // A null id converts to 0, so items that have no fuelling are left out here.
    if (itens.value(1).toInt() > 0) abastecimentos.push_back(itens.value(1).toInt());
  }
  for (const int id : abastecimentos)
    escreveAbastecimento(c, id);
}

// Records a fuelling from typed amounts. Each amount and the total are checked before the first
// call on dmPosto, so a refusal at that stage leaves the database untouched.
int abastece(ContextoPosto& c, const QStringList& a) {
  // Each amount as typed, within its field: "1.000" is not one litre, nor 5,4999 a price of the
  // shop's three decimals.
  const std::optional<double> encerrante = driver::leValor(a[1], app::kLimiteEncerrante, c.dialogs);
  if (!encerrante) return kRecusado;
  const std::optional<double> litros = driver::leValor(a[2], app::kLimiteLitros, c.dialogs);
  if (!litros) return kRecusado;
  // The price limit depends on the decimals set in paf, so the settings must have been loaded
  // before this command runs.
  const std::optional<double> preco =
      driver::leValor(a[3], app::LimiteDoPrecoPorLitro(c.paf.gDecimais), c.dialogs);
  if (!preco) return kRecusado;
  // Two amounts that each fit their field can still multiply to more than the total's field holds,
  // so the product is checked on its own. For 20.5 litres at 5.499 it is 112.7295, and that
  // unrounded product is also what is handed on for registration.
  if (const auto recusa = app::RecusaDoTotal(*litros * *preco, app::kLimiteTotalDoItem)) {
    c.dialogs.showMessage(*recusa);
    return kRecusado;
  }
  // The clock is read once, so date and time come from the same instant. Two readings around
  // midnight could pair one day's date with the next day's time.
  const fiscal::DateTime agora = fiscal::SystemClock().now();
  c.dmPosto.Dados_Abastecimentos(0, 0);
  try {
    c.dmPosto.RegistraAbastecimentos(a[0], data(agora), horario(agora), *encerrante, *litros,
                                     *preco, *litros * *preco, false, false,
                                     a.size() > 4 ? a[4] : QString());
  } catch (const app::EAbastecimento& erro) {
    // Only this exception type counts as a refusal with status 1. Others travel on to
    // ExecutaPosto, which reports them as failed.
    c.dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kRecusado;
  }
  // The id comes from the dataset's current record, so nothing may move the cursor of
  // CdsAbastecimentos between the registration and this line.
  escreveAbastecimento(c, c.dmPosto.CdsAbastecimentos.fieldByName(q("ID")).asInteger());
  return kConcluido;
}

// Changes a fuelling's status, optionally with the emission date and time, and writes the row as
// it then stands in the database.
int status(ContextoPosto& c, const QStringList& a) {
  const int id = inteiro(a[0]);
  // The table lets 4 to 6 arguments through, but date and time only come as a pair. Five arguments
  // would be a date without its time, so they count as wrong usage.
  if (a.size() != 4 && a.size() != 6) throw EUso();
  const fiscal::DateTime emissao = a.size() == 6 ? dia(a[4]) : fiscal::DateTime();
  const fiscal::DateTime horaEmissao = a.size() == 6 ? hora(a[5]) : fiscal::DateTime();
  // The lookup must succeed before the change; an unknown id is refused with a message and nothing
  // is altered.
  if (!c.dmPosto.Dados_Abastecimentos(0, id)) {
    c.dialogs.showMessage(q("Abastecimento %1 não encontrado.").arg(a[0]));
    return kRecusado;
  }
  // The two integers are parsed while the arguments are evaluated, so a bad number raises EUso
  // before the status routine starts.
  c.dmPosto.AlteraStatusAbastecimento(id, inteiro(a[1]), inteiro(a[2]), a[3], emissao, horaEmissao);
  escreveAbastecimento(c, id);
  return kConcluido;
}

int nfeEnviada(ContextoPosto& c, const QStringList& a) {
  const int pedido = inteiro(a[0]);
  // Runs before the status step, so whatever it generates for the order is already there when the
  // statuses are changed.
  c.dmTorvane.VerificaGeraAbsProdCombustivel(pedido, a[1]);
  c.dmTorvane.VerificaAlteraStatusAbastecimento(pedido, false);
  escreveItensPedido(c, pedido);
  return kConcluido;
}

int nfeCancelada(ContextoPosto& c, const QStringList& a) {
  const int pedido = inteiro(a[0]);
  // The same routine as in nfeEnviada, with the flag set to true for a cancellation. The listing
  // that follows shows the effect on the items' fuellings.
  c.dmTorvane.VerificaAlteraStatusAbastecimento(pedido, true);
  escreveItensPedido(c, pedido);
  return kConcluido;
}

int postoIni(ContextoPosto& c, const QStringList& /*a*/) {
  c.dmPosto.GravaArquivoConfigPosto();
  c.paf.LeArquivoINI();
  // The dataset is reached through a global pointer, dereferenced only after the configuration has
  // been written and the INI read again, so the lines show it as those two steps left it.
  app::ClientDataSet& bicos = *app::gCamposBomba;
  for (bicos.first(); !bicos.eof(); bicos.next()) {
    linha(c.saida, {{q("tanque"), bicos.fieldByName(q("TANQUE")).asString()},
                    {q("bomba"), bicos.fieldByName(q("BOMBA")).asString()},
                    {q("bico"), bicos.fieldByName(q("BICO")).asString()}});
  }
  return kConcluido;
}

int estoqueFisico(ContextoPosto& c, const QStringList& a) {
  // The user types the tank's number while the routines and the select below work on the row id.
  // An id of 0 means that no such tank exists.
  const int id = c.dmPosto.RetornaIDTanque(inteiro(a[0]));
  if (id == 0) {
    c.dialogs.showMessage(q("Tanque %1 não encontrado.").arg(a[0]));
    return kRecusado;
  }
  // Read after the tank lookup, so an unknown tank is reported first. Both checks come before the
  // stock is written.
  const std::optional<double> estoque =
      driver::leValor(a[1], app::kLimiteEstoqueDoTanque, c.dialogs);
  if (!estoque) return kRecusado;
  c.dmPosto.GravaEstoqueFisico(id, *estoque);
  QSqlQuery t = c.banco.execute(
      q("select t.tanque_numero, t.est_fisico, t.data_estoque from tanques_abastec t "
        "where t.id = :pID"),
      {id});
  if (t.next()) {
    linha(c.saida, {{q("tanque"), texto(t.value(0))},
                    {q("est_fisico"), numero(t.value(1))},
                    {q("data_estoque"), data(t.value(2))}});
  }
  return kConcluido;
}

int confronta(ContextoPosto& c, const QStringList& /*a*/) {
  c.dmPosto.ConfrontaEstoqueFisico();
  // Lists the whole loss table and not just what this comparison added, so losses from earlier
  // runs, resolved ones included, appear again.
  QSqlQuery perdas = c.banco.execute(
      q("select p.id, p.tanque_numero, p.num_bico, p.quantidade, p.descricao, p.resolvido "
        "from tanque_perdas p order by p.id"));
  while (perdas.next()) {
    linha(c.saida, {{q("perda"), texto(perdas.value(0))},
                    {q("tanque"), texto(perdas.value(1))},
                    {q("bico"), texto(perdas.value(2))},
                    {q("quantidade"), numero(perdas.value(3))},
                    {q("descricao"), texto(perdas.value(4))},
                    {q("resolvido"), texto(perdas.value(5))}});
  }
  return kConcluido;
}

int manutencao(ContextoPosto& c, const QStringList& a) {
  // Besides checking that the nozzle exists, this call fills CdsBicos, from which the nozzle, pump
  // and tank ids are taken further down.
  if (!c.dmPosto.Dados_Bicos(a[0])) {
    c.dialogs.showMessage(q("Bico não encontrado: ") + a[0]);
    return kRecusado;
  }
  const std::optional<double> retirado = driver::leValor(a[1], app::kLimiteEncerrante, c.dialogs);
  if (!retirado) return kRecusado;
  const std::optional<double> colocado = driver::leValor(a[2], app::kLimiteEncerrante, c.dialogs);
  if (!colocado) return kRecusado;
  app::TManutencaoBomba m;
  // EF takes the reading of the part removed and EI that of the part installed. Exchanging them
  // would still compile, as both are plain numbers.
  m.EF = *retirado;
  m.EI = *colocado;
  m.pData = dia(a[3]);
  m.pHora = hora(a[4]);
  m.pIDBico = c.dmPosto.CdsBicos.fieldByName(q("ID")).asInteger();
  m.pIDBomba = c.dmPosto.CdsBicos.fieldByName(q("ID_BOMBA")).asInteger();
  m.pIDTanque = c.dmPosto.CdsBicos.fieldByName(q("ID_TANQUE")).asInteger();
  // value() gives empty text past the end of the list, where operator[] must not be used. The
  // seals and the reason may therefore be left out from the right: with seven arguments both seals
  // are set and the reason is empty.
  m.pLacreOld = a.value(5);
  m.pLacreNew = a.value(6);
  m.pMotivo = a.value(7);
  // A false result is reported as failed, status 2, and not as refused, because the input had
  // already passed its checks.
  if (!c.dmPosto.Gera_Registro_Manutencao_Bomba(m)) {
    c.dialogs.showMessage(q("A intervenção não foi registrada."));
    return kFalhou;
  }
  // The registration hands back no id, so the nozzle's record with the highest id is taken as the
  // one just written. This relies on ids that grow.
  QSqlQuery p = c.banco.execute(
      q("select first 1 p.id, p.encerrante_out, p.encerrante_in, p.vespeb, p.num_lacre_out, "
        "p.num_lacre_in, p.data, p.hora from placas_abastec p where p.id_bico = :pIDBico "
        "order by p.id desc"),
      {m.pIDBico});
  if (p.next()) {
    linha(c.saida, {{q("placa"), texto(p.value(0))},
                    {q("encerrante_out"), numero(p.value(1))},
                    {q("encerrante_in"), numero(p.value(2))},
                    {q("vespeb"), numero(p.value(3))},
                    {q("lacre_out"), texto(p.value(4))},
                    {q("lacre_in"), texto(p.value(5))},
                    {q("data"), data(p.value(6))},
                    {q("hora"), horario(p.value(7))}});
  }
  return kConcluido;
}

void escreveLivro(ContextoPosto& c, int livro) {
  QSqlQuery l =
      c.banco.execute(q("select l.num_livro, l.quant_pag, l.data_abertura, l.data_fechamento, "
                        "l.pag_atual_impressa from livro_lmc l where l.num_livro = :pLivro"),
                      {livro});
  // A book that does not exist prints nothing, so the absence of its line is the only sign in the
  // output.
  if (!l.next()) return;
  linha(c.saida, {{q("livro"), texto(l.value(0))},
                  {q("paginas"), texto(l.value(1))},
                  {q("abertura"), data(l.value(2))},
                  {q("fechamento"), data(l.value(3))},
                  {q("pagina_atual"), texto(l.value(4))}});
}

int lmcLivro(ContextoPosto& c, const QStringList& a) {
  // Four arguments open a book and eight also close it. The table's range of 4 to 8 lets 5, 6 and
  // 7 through, and an incomplete closing is turned away here.
  if (a.size() != 4 && a.size() != 8) throw EUso();
  const int livro = inteiro(a[0]);
  const bool fecha = a.size() == 8;
  c.dmPosto.Dados_LivroLMC();
  // The parameter order differs from the command line: the page (a[3]) goes first, then the book,
  // then the page count (a[1]). Typing "3 100 ABERTURA 1" passes 1, 3, 100 and the opening date.
  // Without closing data the rest is an empty date and three zeros.
  c.dmPosto.Grava_RegistroLivroLMC(
      inteiro(a[3]), livro, inteiro(a[1]), dia(a[2]), fecha ? dia(a[4]) : fiscal::DateTime(),
      fecha ? inteiro(a[5]) : 0, fecha ? inteiro(a[6]) : 0, fecha ? inteiro(a[7]) : 0);
  escreveLivro(c, livro);
  return kConcluido;
}

int lmcPagina(ContextoPosto& c, const QStringList& a) {
  const int livro = inteiro(a[0]);
  // Taken before the registration to tell afterwards whether a page was added. If the number is 12
  // before and still 12 after, the page was refused; 13 means it was recorded.
  const int antes = c.dmPosto.RetornaNumeroPagina(livro);
  c.dmPosto.Dados_LivroLMC();
  c.dmPosto.Dados_LivroLMCPag(livro);
  // Both datasets, the book and its pages, are loaded before this call, and the pages are those of
  // the same book.
  c.dmPosto.RegistraNovaPagina(livro, inteiro(a[1]), dia(a[2]));
  if (c.dmPosto.RetornaNumeroPagina(livro) == antes) return kRecusado;
  // Lists every page of the book in order, with the new one among them.
  QSqlQuery p = c.banco.execute(
      q("select p.num_pagina, p.data_pagina, p.id_produto, p.est_fechamento, p.descricao "
        "from livro_lmc_pag p where p.num_livro = :pLivro order by p.num_pagina"),
      {livro});
  while (p.next()) {
    linha(c.saida, {{q("pagina"), texto(p.value(0))},
                    {q("data"), data(p.value(1))},
                    {q("produto"), texto(p.value(2))},
                    {q("estoque"), numero(p.value(3))},
                    {q("descricao"), texto(p.value(4))}});
  }
  escreveLivro(c, livro);
  return kConcluido;
}

int concentrador(ContextoPosto& c, const QStringList& a) {
  c.dmPosto.Dados_ConfigPosto();
  // The empty test has to come first: with no configuration record there is no TIPO_CBC value to
  // read, and the || stops before trying.
  if (c.dmPosto.CdsConfigPosto.isEmpty() ||
      c.dmPosto.CdsConfigPosto.fieldByName(q("TIPO_CBC")).asInteger() != 1) {
    c.dialogs.showMessage(q("Nenhum concentrador configurado."));
    return kRecusado;
  }
  const double leitura = c.dmPosto.RetornaEncBicoConcentrador(a[0]);
  // Disconnects as soon as the reading is held, before anything is printed.
  c.dmPosto.DesconectaConcentrador();
  linha(c.saida, {{q("bico"), a[0]}, {q("encerrante"), numero(leitura)}});
  return kConcluido;
}

int remanescente(ContextoPosto& c, const QStringList& /*a*/) {
  // The movement day is the fiscal printer's, when the till has one.
  if (c.paf.gModeloECF != 0 && !c.paf.AbrePortaSerial()) return kFalhou;
  // The highest id before the run marks where its own rows begin. With 40 as the highest, new rows
  // 41 and 42 flagged "S" are listed and counted as 2. On an empty table coalesce turns the null
  // into 0, so every generated row qualifies.
  QSqlQuery antes = c.banco.execute(q("select coalesce(max(a.id), 0) from abastecimentos a"));
  const int ultimo = antes.next() ? antes.value(0).toInt() : 0;
  // The result is kept until the end, so rows generated before a failure are still listed and
  // counted.
  const bool feito = c.dmPosto.GeraCupomSaldoRemanescente(c.fechamento);
  QSqlQuery gerados = c.banco.execute(
      q("select a.id from abastecimentos a where a.id > :pID and a.remanecente = :pRemanecente "
        "order by a.id"),
      {ultimo, q("S")});
  int quantos = 0;
  while (gerados.next()) {
    escreveAbastecimento(c, gerados.value(0).toInt());
    ++quantos;
  }
  // Written even when the count is 0, so the output always states how many rows came out.
  linha(c.saida, {{q("remanescentes"), QString::number(quantos)}});
  return feito ? kConcluido : kFalhou;
}

// ---------------------------------------------------------------------------------------------
// The question routines, by name.

struct Consulta {
  // Compared exactly, case included, with what the user types.
  const char* nome;
  const char* argumentos;
  // The limits count the routine's own arguments, without its name. The lambdas index their list
  // on the strength of minimo, and anything beyond it needs a size check.
  int minimo;
  int maximo;
  std::function<Pares(ContextoPosto& c, const QStringList& a)> responde;
};

// The routine's answer under its own name.
Pares resposta(const char* nome, const QString& valor, Pares extras = {}) {
  // Placed at the front so that the routine's return value leads and its output parameters follow
  // in the order given.
  extras.insert(extras.begin(), {q(nome), valor});
  return extras;
}

// The table is built on first use and lives until the program ends, so references to its rows stay
// valid. A new row is at once callable and part of the usage text.
const std::vector<Consulta>& consultas() {
  using C = ContextoPosto;
  using A = QStringList;
  static const std::vector<Consulta> tabela = {
      {"RetornaIDBico", "ID_TANQUE ID_BOMBA", 2, 2,
       [](C& c, const A& a) {
         return resposta("RetornaIDBico",
                         QString::number(c.dmPosto.RetornaIDBico(inteiro(a[0]), inteiro(a[1]))));
       }},
      {"retornaIDBomba", "BOMBA", 1, 1,
       [](C& c, const A& a) {
         return resposta("retornaIDBomba",
                         QString::number(c.dmPosto.retornaIDBomba(inteiro(a[0]))));
       }},
      {"RetornaIDTanque", "TANQUE", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaIDTanque",
                         QString::number(c.dmPosto.RetornaIDTanque(inteiro(a[0]))));
       }},
      {"RetornaCapacidadeTanque", "PRODUTO", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaCapacidadeTanque",
                         numero(c.dmPosto.RetornaCapacidadeTanque(inteiro(a[0]))));
       }},
      {"RetornaUltimoEncerranteBico", "BICO", 1, 1,
       [](C& c, const A& a) {
         // Answered by paf, not dmPosto, and given the nozzle as typed, while
         // RetornaEncerranteBico below expects the nozzle's row id as an integer.
         return resposta("RetornaUltimoEncerranteBico",
                         numero(c.paf.RetornaUltimoEncerranteBico(a[0])));
       }},
      {"RetornaEncerranteBico", "ID_BICO", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaEncerranteBico",
                         numero(c.dmPosto.RetornaEncerranteBico(inteiro(a[0]))));
       }},
      {"RetornaEncerranteFim", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("RetornaEncerranteFim",
                         numero(c.dmPosto.RetornaEncerranteFim(dia(a[0]), a[1])));
       }},
      {"RetornaEncerranteIni", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("RetornaEncerranteIni",
                         numero(c.dmPosto.RetornaEncerranteIni(dia(a[0]), a[1])));
       }},
      {"RetornaEncerranteUltZ", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("RetornaEncerranteUltZ",
                         numero(c.dmPosto.RetornaEncerranteUltZ(dia(a[0]), a[1])));
       }},
      {"RetornaQuantVendida", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("RetornaQuantVendida",
                         numero(c.dmPosto.RetornaQuantVendida(dia(a[0]), a[1])));
       }},
      {"RetornaQuantVendidaPeriodo", "DATA HORA BICO TIPO", 4, 4,
       [](C& c, const A& a) {
         return resposta("RetornaQuantVendidaPeriodo",
                         numero(c.dmPosto.RetornaQuantVendidaPeriodo(dia(a[0]), hora(a[1]), a[2],
                                                                     inteiro(a[3]))));
       }},
      {"VerificaMovimentoBico", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("VerificaMovimentoBico",
                         flag(c.dmPosto.VerificaMovimentoBico(dia(a[0]), a[1])));
       }},
      {"VerificaMovtoBicoAbast", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("VerificaMovtoBicoAbast",
                         flag(c.dmPosto.VerificaMovtoBicoAbast(dia(a[0]), a[1])));
       }},
      {"VerificaMovimentoBicoNF", "DATA BICO", 2, 2,
       [](C& c, const A& a) {
         return resposta("VerificaMovimentoBicoNF",
                         flag(c.dmPosto.VerificaMovimentoBicoNF(dia(a[0]), a[1])));
       }},
      {"RetornaTotalAfericoesBico", "BICO", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaTotalAfericoesBico",
                         QString::number(c.dmPosto.RetornaTotalAfericoesBico(a[0])));
       }},
      {"RetornaVolAbastPendente", "BICO", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaVolAbastPendente",
                         numero(c.dmPosto.RetornaVolAbastPendente(a[0])));
       }},
      {"VerificaInformacaoEstFisico", "", 0, 0,
       [](C& c, const A& /*a*/) {
         QString tanques;
         // Called in a statement of its own because it fills tanques. Inside the call to resposta
         // the evaluation order of the arguments is unspecified, and the text might be copied
         // while still empty.
         const bool faltam = c.dmPosto.VerificaInformacaoEstFisico(tanques);
         return resposta("VerificaInformacaoEstFisico", flag(faltam), {{q("Tanques"), tanques}});
       }},
      {"VerificaBicoLiberadoEstoque", "BICO", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaBicoLiberadoEstoque",
                         flag(c.dmPosto.VerificaBicoLiberadoEstoque(a[0])));
       }},
      {"RetornaDadosBicoPerda", "ID_PERDA", 1, 1,
       [](C& c, const A& a) {
         QString bico;
         // Starts at zero so that a loss that is not found still prints defined numbers; the flag
         // "N" tells them from real readings.
         double ef = 0;
         double ei = 0;
         fiscal::DateTime quando;
         fiscal::DateTime horaPerda;
         const bool achou =
             c.dmPosto.RetornaDadosBicoPerda(bico, ef, ei, quando, horaPerda, inteiro(a[0]));
         return resposta("RetornaDadosBicoPerda", flag(achou),
                         {{q("NumBico"), bico},
                          {q("EF"), numero(ef)},
                          {q("EI"), numero(ei)},
                          {q("Data"), data(quando)},
                          {q("Hora"), horario(horaPerda)}});
       }},
      {"VerificaComunicacaoBicos", "REDUCAOZ SEMCOMUNICACAO [DATA]", 2, 3,
       [](C& c, const A& a) {
         // The date may be left out, and an empty one is then passed on. The size test is needed
         // because a[2] is beyond this row's minimum of two.
         return resposta("VerificaComunicacaoBicos",
                         flag(c.dmPosto.VerificaComunicacaoBicos(
                             sim(a[0]), sim(a[1]), a.size() > 2 ? dia(a[2]) : fiscal::DateTime())));
       }},
      {"VerificaRetornoComunicacaoBico", "REDUCAOZ", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaRetornoComunicacaoBico",
                         flag(c.dmPosto.VerificaRetornoComunicacaoBico(sim(a[0]))));
       }},
      {"VerificaRegistroSemComunicacao", "BICO", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaRegistroSemComunicacao",
                         flag(c.dmPosto.VerificaRegistroSemComunicacao(a[0])));
       }},
      {"VerificaPerdaComunicacaoBicos", "", 0, 0,
       [](C& c, const A& /*a*/) {
         return resposta("VerificaPerdaComunicacaoBicos",
                         flag(c.dmPosto.VerificaPerdaComunicacaoBicos()));
       }},
      {"VerificaPerdaComunicacaoGeral", "", 0, 0,
       [](C& c, const A& /*a*/) {
         return resposta("VerificaPerdaComunicacaoGeral",
                         flag(c.dmPosto.VerificaPerdaComunicacaoGeral()));
       }},
      {"VerificaPermissaoImprimirCupomLivre", "", 0, 0,
       [](C& c, const A& /*a*/) {
         QString mensagem;
         const bool liberado = c.dmPosto.VerificaPermissaoImprimirCupomLivre(mensagem);
         return resposta("VerificaPermissaoImprimirCupomLivre", flag(liberado),
                         {{q("Mensagem"), mensagem}});
       }},
      {"RetornaDataUltimaRedZ", "", 0, 0,
       [](C& c, const A& /*a*/) {
         return resposta("RetornaDataUltimaRedZ", data(c.dmTorvane.RetornaDataUltimaRedZ()));
       }},
      {"RetornaVolNotasDescontinuidade", "ID_PERDA", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaVolNotasDescontinuidade",
                         numero(c.dmTorvane.RetornaVolNotasDescontinuidade(inteiro(a[0]))));
       }},
      {"RetornaBicoProduto", "PRODUTO", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaBicoProduto", c.dmTorvane.RetornaBicoProduto(inteiro(a[0])));
       }},
      {"RetornaDadosVespeb", "ID_BICO DATA", 2, 2,
       [](C& c, const A& a) {
         double vespeb = 0;
         double saida = 0;
         double entrada = 0;
         // The reading out comes before the reading in here, while RetornaDadosDescontinuidade
         // below takes them the other way round. Both are doubles, so a swap would compile
         // unnoticed.
         c.dmPosto.RetornaDadosVespeb(vespeb, saida, entrada, inteiro(a[0]), dia(a[1]));
         return resposta("RetornaDadosVespeb", numero(vespeb),
                         {{q("pEnc_Out"), numero(saida)}, {q("pEnc_In"), numero(entrada)}});
       }},
      {"RetornaDadosDescontinuidade", "ID_BICO DATA", 2, 2,
       [](C& c, const A& a) {
         double entrada = 0;
         double saida = 0;
         fiscal::DateTime quebra;
         // Takes the reading in first, then the reading out. The break time is formatted only when
         // something was found, as horario would format an empty value too.
         const bool achou = c.dmPosto.RetornaDadosDescontinuidade(entrada, saida, quebra,
                                                                  inteiro(a[0]), dia(a[1]));
         return resposta("RetornaDadosDescontinuidade", flag(achou),
                         {{q("EncIn"), numero(entrada)},
                          {q("EncOut"), numero(saida)},
                          {q("HoraQuebra"), achou ? horario(quebra) : QString()}});
       }},
      {"VerificaDescontinuidadeRegistrada", "ID_BICO DATA VESPEB", 3, 3,
       [](C& c, const A& a) {
         // driver::numero turns the text into a number. The numero of this file does the opposite,
         // so the qualification is needed.
         return resposta("VerificaDescontinuidadeRegistrada",
                         flag(c.dmPosto.VerificaDescontinuidadeRegistrada(inteiro(a[0]), dia(a[1]),
                                                                          driver::numero(a[2]))));
       }},
      {"RetornaNumeroPagina", "LIVRO", 1, 1,
       [](C& c, const A& a) {
         return resposta("RetornaNumeroPagina",
                         QString::number(c.dmPosto.RetornaNumeroPagina(inteiro(a[0]))));
       }},
      {"VerificaProdutosLMCData", "DATA", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaProdutosLMCData",
                         flag(c.dmPosto.VerificaProdutosLMCData(dia(a[0]))));
       }},
      {"VerificaProdutoLMCPagima", "PRODUTO DATA", 2, 2,
       [](C& c, const A& a) {
         return resposta("VerificaProdutoLMCPagima",
                         flag(c.dmPosto.VerificaProdutoLMCPagima(inteiro(a[0]), dia(a[1]))));
       }},
      {"VerificaPrimeiroItemDataLivro", "DATA", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaPrimeiroItemDataLivro",
                         flag(c.dmPosto.VerificaPrimeiroItemDataLivro(dia(a[0]))));
       }},
      {"VerificaDataUltimoMovimento", "DATA", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaDataUltimoMovimento",
                         flag(c.dmPosto.VerificaDataUltimoMovimento(dia(a[0]))));
       }},
      {"VerificaPaginasUltimaMov", "DATA", 1, 1,
       [](C& c, const A& a) {
         return resposta("VerificaPaginasUltimaMov",
                         flag(c.dmPosto.VerificaPaginasUltimaMov(dia(a[0]))));
       }},
  };
  return tabela;
}

int consulta(ContextoPosto& c, const QStringList& a) {
  const QString& nome = a[0];
  // Drops the routine's name, so that the limits and the lambdas' indexes start at its first
  // argument.
  const QStringList argumentos = a.mid(1);
  for (const Consulta& rotina : consultas()) {
    if (nome != q(rotina.nome)) continue;
    if (argumentos.size() < rotina.minimo || argumentos.size() > rotina.maximo) throw EUso();
    // Each pair goes on its own line, unlike the commands, which put a whole row on one.
    // RetornaDadosVespeb thus prints three lines, its own name first.
    for (const auto& par : rotina.responde(c, argumentos))
      linha(c.saida, {par});
    return kConcluido;
  }
  // A routine name that matches no row ends in the usage text, which lists the valid ones.
  throw EUso();
}

struct Comando {
  const char* nome;
  const char* argumentos;  // as the usage text shows them
  // The limits leave out the command's name and the "--" options. Handlers index their arguments
  // without further checks up to minimo, so lowering it means revising the handler.
  int minimo;
  int maximo;
  std::function<int(ContextoPosto& c, const QStringList& a)> executa;
};

const std::vector<Comando>& comandos() {
  // The limits are only the outer range; status and lmc-livro narrow theirs further. For
  // remanescente both are 0 because --fechamento is removed as an option before the arguments are
  // counted.
  static const std::vector<Comando> tabela = {
      {"abastece", "BICO ENCERRANTE LITROS PRECO [NOTA]", 4, 5, abastece},
      {"status", "ID STATUS COO NOTA [DATA HORA]", 4, 6, status},
      {"nfe-enviada", "PEDIDO NUMERO", 2, 2, nfeEnviada},
      {"nfe-cancelada", "PEDIDO", 1, 1, nfeCancelada},
      {"posto-ini", "", 0, 0, postoIni},
      {"estoque-fisico", "TANQUE QTD", 2, 2, estoqueFisico},
      {"confronta", "", 0, 0, confronta},
      {"manutencao",
       "BICO ENC_RETIRADO ENC_COLOCADO DATA HORA [LACRE_RETIRADO LACRE_COLOCADO "
       "MOTIVO]",
       5, 8, manutencao},
      {"lmc-livro", "LIVRO PAGINAS ABERTURA PAGINA [FECHAMENTO RESPONSAVEL CONFERENTE GERENTE]", 4,
       8, lmcLivro},
      {"lmc-pagina", "LIVRO PRODUTO DATA", 3, 3, lmcPagina},
      {"concentrador", "BICO", 1, 1, concentrador},
      {"remanescente", "[--fechamento]", 0, 0, remanescente},
      {"consulta", "ROTINA ARG...", 1, 16, consulta},
  };
  return tabela;
}

// Built from the two tables that also drive the dispatch, so the text cannot name a command or
// routine that does not exist.
void uso(std::ostream& erros) {
  erros << "uso: emissor-posto [--pasta DIR] [--estado ARQUIVO] [--log ARQUIVO] COMANDO\n";
  for (const Comando& comando : comandos()) {
    erros << "  " << comando.nome;
    if (*comando.argumentos != '\0') erros << ' ' << comando.argumentos;
    erros << '\n';
  }
  erros << "  ROTINA de consulta:\n";
  for (const Consulta& rotina : consultas()) {
    erros << "    " << rotina.nome;
    if (*rotina.argumentos != '\0') erros << ' ' << rotina.argumentos;
    erros << '\n';
  }
  erros << "  (DATA: dd/mm/aaaa ou aaaa-mm-dd; HORA: hh:mm:ss; S/N para sim e não)\n";
}

}  // namespace

// Parses, then builds, then runs. Wrong options, commands or argument counts are turned away
// before a folder or database is touched, and that path writes to erros only.
int ExecutaPosto(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
                 std::ostream& saida, std::ostream& erros) {
  std::filesystem::path pasta = pastaPadrao;
  std::filesystem::path estado;
  std::filesystem::path log;
  bool fechamento = false;
  QStringList posicionais;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    // An option given last, without its value, fails this test, falls through to the "--" branch
    // and gives the usage text. When an option is repeated, the last value wins.
    if (argumentos[i] == q("--pasta") && i + 1 < argumentos.size()) {
      pasta = argumentos[++i].toStdString();
    } else if (argumentos[i] == q("--estado") && i + 1 < argumentos.size()) {
      estado = argumentos[++i].toStdString();
    } else if (argumentos[i] == q("--log") && i + 1 < argumentos.size()) {
      log = argumentos[++i].toStdString();
    } else if (argumentos[i] == q("--fechamento")) {
      // Accepted anywhere on the line and with any command, but only remanescente looks at it.
      fechamento = true;
    } else if (argumentos[i].startsWith(q("--"))) {
      uso(erros);
      return kFalhou;
    } else {
      // Only a double dash marks an option, so "-5" arrives here as an argument and is left for
      // the handler to judge.
      posicionais << argumentos[i];
    }
  }
  const Comando* comando = nullptr;
  if (!posicionais.isEmpty()) {
    // Taking the name out leaves just the command's arguments, which is what its limits count and
    // its handler indexes.
    const QString nome = posicionais.takeFirst();
    for (const Comando& c : comandos()) {
      // Points into the static table, so it remains valid after the loop.
      if (nome == q(c.nome)) comando = &c;
    }
  }
  // The null test must stay first, since the other two read through the pointer.
  if (comando == nullptr || posicionais.size() < comando->minimo ||
      posicionais.size() > comando->maximo) {
    uso(erros);
    return kFalhou;
  }

  // Declared outside the try block so that the last catch can still show a message after the
  // modules have been destroyed.
  app::DialogosDaLinhaDeComando dialogs(saida);
  if (!driver::pastaComConfig(pasta, dialogs)) return kFalhou;
  app::TDmConexao conexao(pasta, dialogs);
  if (!conexao.DataModuleCreate()) return kFalhou;
  try {
    const fiscal::SystemClock relogio;
    // Process-wide values, set before the modules below are built and the command runs.
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    app::TDmFiscal dmFiscal(pasta, dialogs, relogio);
    // The stand-in printer's state is kept in a file, as emissor-ecf keeps it.
    dmFiscal.FiscalECF1.UsarArquivoEstado(estado.empty() ? pasta / "EstadoECF.ini" : estado);
    // Logging is optional; without --log no log file is set.
    if (!log.empty()) dmFiscal.FiscalECF1.UsarArquivoLog(log);
    // Owned here and passed by reference to the modules and the context, so it has to be declared
    // before them to be destroyed after them.
    const std::unique_ptr<TFuncoesPAF> paf = TFuncoesPAF::CrieInstancia(pasta, &conexao.ConexaoDBX);
    paf->Conectar(dmFiscal.FiscalECF1, dialogs);
    paf->ConectarRelogio(relogio);
    app::TDmTorvane dmTorvane(conexao.ConexaoDBX, dialogs, pasta / "emissor-nfe", *paf, relogio);
    dmTorvane.setFiscal(dmFiscal);
    // dmProdutos is built on this object, so it is declared first and outlives it.
    const DinheiroDoPAF dinheiro(*paf);
    app::TDmProdutos dmProdutos(conexao.ConexaoDBX, dialogs, dinheiro, relogio);
    dmTorvane.setProdutos(dmProdutos.CdsProdutos);
    app::TDmPosto dmPosto(conexao.ConexaoDBX, dialogs, dmTorvane, dmProdutos, pasta, relogio);
    dmPosto.setFiscalECF(&dmFiscal.FiscalECF1);
    // dmPosto needs dmTorvane in its constructor, while dmTorvane also has to know dmPosto. The
    // setter closes that circle once both exist, and it must run before the command does.
    dmTorvane.setPosto(dmPosto);
    ContextoPosto contexto{conexao.ConexaoDBX, dialogs, dmTorvane, dmPosto, *paf, saida,
                           fechamento};
    const int codigo = comando->executa(contexto, posicionais);
    // Closes the port if the command left the printer active, as remanescente may after opening
    // it. An exception from the handler skips this step.
    if (dmFiscal.FiscalECF1.Ativo()) paf->FechaPortaSerial();
    saida.flush();
    return codigo;
  } catch (const EUso&) {
    // Also reached when a handler finds bad argument text after the modules are up; for lmc-pagina
    // that can be after its first calls on them.
    uso(erros);
    return kFalhou;
  } catch (const std::exception& erro) {
    dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kFalhou;
  }
}

}  // namespace pos
