/*
 * Runs one command of the fiscal printer tool: ExecutaECF reads options and positional arguments,
 * finds the command in the table of comandosECF, builds the database connection and the modules,
 * and calls the handler with a ContextoECF that points at them. Commands marked for the printer
 * open its port first and settle half-made fuelling coupons before the handler starts. Handlers
 * write "chave=valor" lines to the output stream and return kConcluido, kRecusado or kFalhou.
 * Several printer operations return nothing, so handlers detect failure by comparing the count of
 * boxes in DialogosContados before and after the call, and detect new documents by comparing the
 * highest id in controledocecf.
 */
#include "pos/tools/ecf_driver.h"

#include <QDateTime>
#include <QSqlQuery>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/devices/fiscal_ecf.h"
#include "app/devices/pbm_vidalink.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_conexao.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/startup/login.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"
#include "pos/tools/driver_comum.h"

namespace pos {

namespace {

using driver::DinheiroDoPAF;
using driver::EUso;
using driver::inteiro;
using driver::linha;

// Decodes as UTF-8 so that accented literals, such as the "não" in the messages below, reach Qt
// whole; this needs the source file to be saved as UTF-8.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Amounts in the result lines pass through fiscal::Money here, so the commands share one text form
// instead of formatting a double on their own.
QString dinheiro(double valor) {
  return qs(fiscal::Money::fromDouble(valor).toXml(2));
}

QString simNao(bool valor) {
  return valor ? q("S") : q("N");
}

// Counts the boxes shown, which is how the printer operations tell of a failure.
class DialogosContados final : public app::DialogService {
 public:
  // Keeps a reference, so the wrapped service has to outlive this object; ExecutaECF declares it
  // just before.
  explicit DialogosContados(app::DialogService& dialogs) : dialogs_(dialogs) {}
  app::MessageAnswer messageBox(const QString& text, const QString& caption, app::MessageIcon icon,
                                app::MessageButtons buttons) override {
    // Counted before the call is passed on, and whatever the icon or the answer, so a plain notice
    // weighs as much as an error in semCaixas.
    ++caixas;
    return dialogs_.messageBox(text, caption, icon, buttons);
  }
  std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultValue) override {
    // Passed on without counting: a question to the operator is no sign of a failed operation.
    return dialogs_.inputBox(caption, prompt, defaultValue);
  }
  // Runs up for the whole process and is not reset between operations. A caller takes its value
  // before an operation and compares afterwards.
  int caixas = 0;

 private:
  app::DialogService& dialogs_;
};

// What a command works on; everything lives for the command's run.
struct ContextoECF {
  // ExecutaECF fills this struct by position, so a field added or moved here must be matched in
  // that list. Apart from pasta and pedido the fields are references to objects living in
  // ExecutaECF.
  std::filesystem::path pasta;
  app::Database& banco;
  DialogosContados& dialogs;
  app::TDmFiscal& dmFiscal;
  app::TDmTorvane& dmTorvane;
  TFuncoesPAF& paf;
  std::ostream& saida;
  app::TDmPosto& dmPosto;
  app::TDmAuxiliar& dmAuxiliar;
  bool pedido = false;  // --pedido: pbm-consulta also makes the order
};

// One row of the command table. It serves three readers: the usage text, the check of the argument
// count and the call itself.
struct ComandoECF {
  const char* nome;
  // An empty string when the command takes none; uso() looks at its first character, so it must
  // not be null.
  const char* argumentos;  // as the usage text shows them
  // Both limits count the positional arguments after the command's name; options such as --pedido
  // are taken out earlier and do not count.
  int minimo;
  int maximo;       // -1: no limit
  bool impressora;  // opens the printer first
  // Called with the command's name already removed, so argumentos[0] is its first argument.
  // Handlers index up to minimo without checking, which relies on the count test in ExecutaECF.
  std::function<int(ContextoECF& contexto, const QStringList& argumentos)> executa;
};

// The exit status of an operation that tells of its failures only through a box.
int semCaixas(const ContextoECF& c, int caixasAntes) {
  // The comparison is with the count taken before the operation, so earlier boxes do not matter: 2
  // before and 3 after gives kFalhou, 2 before and 2 after gives kConcluido.
  return c.dialogs.caixas > caixasAntes ? kFalhou : kConcluido;
}

// The highest printer document recorded, to see whether an operation recorded one.
int ultimoDocumento(ContextoECF& c) {
  // On an empty table max() is null and coalesce makes it 0, so a later "id > 0" still finds the
  // first document ever recorded.
  QSqlQuery query = c.banco.execute(q("select coalesce(max(d.id), 0) from controledocecf d"));
  return query.next() ? query.value(0).toInt() : 0;
}

// The documents recorded after `depois`, one line each.
void mostraDocumentos(ContextoECF& c, int depois) {
  // Relies on ids that grow with each record: with 41 as the highest before the operation, rows 42
  // and 43 are shown, in that order.
  QSqlQuery query =
      c.banco.execute(q("select d.sigla, d.coo, d.gnf, d.grg, d.cdc, d.caixa, d.data, d.hora "
                        "from controledocecf d where d.id > :pID order by d.id"),
                      {depois});
  while (query.next()) {
    // Null columns come out as empty values, the date and time included, because an invalid QDate
    // or QTime formats to an empty string; the keys stay on the line.
    c.saida << linha({{q("documento"), query.value(0).toString().trimmed()},
                      {q("coo"), query.value(1).toString()},
                      {q("gnf"), query.value(2).toString()},
                      {q("grg"), query.value(3).toString()},
                      {q("cdc"), query.value(4).toString()},
                      {q("caixa"), query.value(5).toString()},
                      {q("data"), query.value(6).toDate().toString(q("dd/MM/yyyy"))},
                      {q("hora"), query.value(7).toTime().toString(q("HH:mm:ss"))}});
  }
}

// The consumer of the coupon: the order's customer.
void clienteDoPedido(ContextoECF& c) {
  // Starts blank and is filled when the contact exists. The assignment at the end happens in both
  // cases, so a customer left from before cannot end up on this coupon.
  app::TClienteCupom cliente;
  // Reads the current record of CdsPedidos, so Dados_Pedido must have loaded the order before this
  // is called, as cupom does.
  app::ClientDataSet& pedido = c.dmTorvane.CdsPedidos;
  QSqlQuery contato = c.banco.execute(q("select * from contato where contato.id = :pID"),
                                      {pedido.fieldByName(q("IDCLIENTE")).asInteger()});
  if (contato.next()) {
    const auto campo = [&](const char* nome) { return contato.value(q(nome)).toString(); };
    cliente.ID = contato.value(q("ID")).toInt();
    cliente.Cliente = campo("NOME");
    cliente.Endereco = campo("END_ENTREGA");
    cliente.Numero = campo("NUM_END_ENTREGA");
    cliente.Complemento = campo("COMPL_ENT");
    cliente.Bairro = campo("BAIRRO_END_ENTREGA");
    cliente.Cidade = campo("CID_END_ENTREGA");
    cliente.Cep = campo("CEP_END_ENTREGA");
    cliente.UF = campo("UF_END_ENT");
    cliente.CPF = campo("CNPJ_CPF");
    cliente.Identidade = campo("INSC_RG");
  }
  app::gClienteCupom = cliente;
}

// The coupon of an order in the calling order of the point of sale: the consumer, the opening
// (checks and stamp), each item with its product and, for a cancelled one, its cancellation, the
// subtotal, each payment and the footer. A coupon left half-made is cancelled.
int cupom(ContextoECF& c, const QStringList& argumentos) {
  // Throws EUso when the text is not a whole number, before any data is loaded; ExecutaECF then
  // prints the usage and returns kFalhou.
  const int idPedido = inteiro(argumentos[0]);
  app::TDmTorvane& dm = c.dmTorvane;
  // The company, its settings and the data derived from them are loaded ahead of the order, since
  // the later steps on dmTorvane take no company argument.
  dm.Dados_Empresa(app::gIDEmpresa);
  dm.Dados_Config(app::gIDEmpresa);
  dm.CarregaDadosEmpresa();
  if (!dm.Dados_Pedido(idPedido)) {
    c.dialogs.showMessage(q("Pedido %1 não encontrado.").arg(idPedido));
    return kRecusado;
  }
  dm.Dados_PedidoItens(idPedido);
  // Fixes the order in which the loop below sends items to the printer. The same NUM_ITEM later
  // names the item to cancel, so the order of sending and the numbers have to agree.
  dm.CdsPedidoItens.setIndexFieldNames(q("NUM_ITEM"));
  dm.Dados_PedidoFP(idPedido, false);
  clienteDoPedido(c);

  // Declared outside the try so that the text set by IncluirCupomExecute can still be shown when
  // it ends by throwing EAbort.
  QString mensagem;
  try {
    if (!dm.IncluirCupomExecute(mensagem, false, true)) {
      if (!mensagem.isEmpty()) c.dialogs.showMessage(mensagem);
      return kRecusado;
    }
  } catch (const app::EAbort&) {
    if (!mensagem.isEmpty()) c.dialogs.showMessage(mensagem);
    // The abort carries no status of its own, so sControleECFAtivo decides: 2 means a refusal, any
    // other value a failure.
    return c.paf.sControleECFAtivo == 2 ? kRecusado : kFalhou;
  }
  // The refusal told with the printer's reason, and the coupon cancelled.
  const auto desfaz = [&](const QString& texto, int codigo) {
    // Read before CancelaCupomECF, which is a further printer operation and could replace the last
    // refusal with its own.
    const QString motivo = c.paf.ultimaRecusaECF();
    // With a reason the box reads "O item 3 não foi registrado no ECF: reason."; without one it
    // ends in a full stop straight after the text.
    c.dialogs.showMessage(motivo.isEmpty() ? texto + q(".") : texto + q(": ") + motivo + q("."));
    c.paf.CancelaCupomECF();
    return codigo;
  };

  // One product query serves every item: the loop changes pEAN and reopens it instead of building
  // a new dataset each time.
  app::DataSetTriplet produto(c.banco, q("select * from produtos where produtos.ean13 = :pEAN"));
  app::ClientDataSet& itens = dm.CdsPedidoItens;
  for (itens.first(); !itens.eof(); itens.next()) {
    const int numero = itens.fieldByName(q("NUM_ITEM")).asInteger();
    produto.Qry.params().setValue(q("pEAN"), itens.fieldByName(q("EAN13")).asString());
    // The new parameter takes effect when the query is opened again; without this the item would
    // be registered with the product of the previous one.
    produto.reopen();
    // The printer operation takes the quantity as text, written with a comma as the decimal sign.
    const QString quantidade =
        qs(fiscal::FormatFloatPlain(',', {}, itens.fieldByName(q("QUANTIDADE")).asFloat()));
    // A refused item ends the command with kRecusado, while a failed cancellation or closing below
    // gives kFalhou; in each of these cases desfaz cancels the whole coupon.
    if (!dm.RegistraItemECF(quantidade, produto.Cds)) {
      return desfaz(q("O item %1 não foi registrado no ECF").arg(numero), kRecusado);
    }
    // A cancelled item is registered like the others and then cancelled by its number, padded to
    // three digits: item 7 is sent as "007". The && keeps the printer call away from items not
    // marked "S".
    if (itens.fieldByName(q("CANCELADO")).asString() == QLatin1String("S") &&
        !c.paf.CancelarItemCupom(qs(app::ZerosEsquerda(std::to_string(numero), 3)))) {
      return desfaz(q("O item %1 não foi cancelado no ECF").arg(numero), kFalhou);
    }
  }

  const QString naoFechado = q("Não foi possível fechar o cupom fiscal no ECF");
  // Must come after the last item and before the first payment: it starts the closing, with a zero
  // amount, and the payments and footer below complete it.
  if (!c.paf.IniciaFechamentoCupom(q("D"), q("0,00"))) return desfaz(naoFechado, kFalhou);
  const app::FormasPagamentoECF formas = c.paf.formasPagamento();
  // Indexed by TIPO_DOCUMENTO, so the order of the entries matters: 2 gives formas.Cartao, and 6
  // and 7 both give formas.Outros.
  const QString nomes[] = {formas.Dinheiro, formas.Cheque, formas.Cartao, formas.NP,
                           formas.Carne,    formas.Boleto, formas.Outros, formas.Outros};
  app::ClientDataSet& pagamentos = dm.CdsPedidoFP;
  for (pagamentos.first(); !pagamentos.eof(); pagamentos.next()) {
    const int tipo = pagamentos.fieldByName(q("TIPO_DOCUMENTO")).asInteger();
    // The stored value is cut to gDecimais places before it goes to the printer, so that stray
    // digits of the floating-point value are not sent.
    const double valor =
        app::TruncaDecimais(pagamentos.fieldByName(q("VALOR")).asFloat(), c.paf.gDecimais)
            .toDouble();
    // A type outside 0 to 7, such as 9, is sent with an empty name instead of reading past the
    // array.
    if (!c.paf.RegistraFormaPagtoCupom(tipo >= 0 && tipo <= 7 ? nomes[tipo] : QString(), valor)) {
      return desfaz(naoFechado, kFalhou);
    }
  }
  // The last step that can still undo the coupon; after it the command just updates the INI and
  // reports.
  if (!c.paf.TerminaFechamentoCupom(dm.MensagemCupomFiscal())) return desfaz(naoFechado, kFalhou);
  c.paf.AtualizaINI(false);

  // Queried again from the database, because the dataset loaded at the start holds the order as it
  // was before the coupon gave it its numbers.
  QSqlQuery pedido =
      c.banco.execute(q("select p.coo, p.ccf, p.gnf, p.caixa, p.numserieecf, p.data_entrega, "
                        "p.hora_entrega, p.dav from pedido p where p.id = :pID"),
                      {idPedido});
  if (pedido.next()) {
    c.saida << linha({{q("pedido"), QString::number(idPedido)},
                      {q("coo"), pedido.value(0).toString()},
                      {q("ccf"), pedido.value(1).toString()},
                      {q("gnf"), pedido.value(2).toString()},
                      {q("caixa"), pedido.value(3).toString()},
                      {q("serie"), pedido.value(4).toString()},
                      {q("data"), pedido.value(5).toDate().toString(q("dd/MM/yyyy"))},
                      {q("hora"), pedido.value(6).toDateTime().time().toString(q("HH:mm:ss"))},
                      {q("dav"), pedido.value(7).toString().trimmed()}});
  }
  return kConcluido;
}

// The result line is written whether or not the checks pass; the reason for a refusal goes to a
// box and the exit status repeats the answer.
int verifica(ContextoECF& c, const QStringList& /*argumentos*/) {
  QString mensagem;
  const bool passou = c.paf.VerificacoesPAFECF(mensagem);
  if (!passou) c.dialogs.showMessage(mensagem);
  c.saida << linha({{q("verificacao"), simNao(passou)}});
  return passou ? kConcluido : kRecusado;
}

// A mismatch is an answer and not an error: "md5=N" still ends with kConcluido, so a script has to
// read the line. The optional third argument becomes 0 when left out.
int md5(ContextoECF& c, const QStringList& argumentos) {
  const bool confere =
      c.dmTorvane.VerificaMD5Registro(inteiro(argumentos[0]), inteiro(argumentos[1]),
                                      argumentos.size() > 2 ? inteiro(argumentos[2]) : 0);
  c.saida << linha({{q("md5"), simNao(confere)}});
  return kConcluido;
}

int ajustaMd5(ContextoECF& c, const QStringList& argumentos) {
  const int pedido = inteiro(argumentos[0]);
  if (!c.dmTorvane.AjustarMD5Pedido(pedido)) return kFalhou;
  // Checks the result after the adjustment instead of assuming it: this is the same test as the
  // command "md5 0 PEDIDO".
  c.saida << linha({{q("md5"), simNao(c.dmTorvane.VerificaMD5Registro(0, pedido, 0))}});
  return kConcluido;
}

// A cash withdrawal or supply: refused when the operation made no document.
int caixa(ContextoECF& c, const QStringList& argumentos, bool sangria) {
  // The amount as typed, within the printer's field: "1.000" is not one real, nor 0,001 nothing.
  if (!driver::leValor(argumentos[0], app::kLimiteValorDoCaixa, c.dialogs)) {
    // The key is written with no value, so a refused amount and an operation that made no document
    // look the same to whoever reads the output.
    c.saida << linha({{q("documento"), QString()}});
    return kRecusado;
  }
  // Both marks are taken before the printer is touched; taken later, they would already include
  // what the operation recorded or showed.
  const int antes = ultimoDocumento(c);
  const int caixas = c.dialogs.caixas;
  if (sangria) {
    // The operation gets the text as typed; the number read by leValor above served just to accept
    // or refuse it.
    c.paf.EfetuaSangria(argumentos[0]);
  } else {
    c.paf.EfetuaSuprimento(argumentos[0]);
  }
  // Boxes are looked at before documents. A box means failure even if a document was recorded; no
  // box and an unchanged highest id means the operation was refused.
  if (semCaixas(c, caixas) != kConcluido) return kFalhou;
  if (ultimoDocumento(c) == antes) {
    c.saida << linha({{q("documento"), QString()}});
    return kRecusado;
  }
  mostraDocumentos(c, antes);
  return kConcluido;
}

int sangria(ContextoECF& c, const QStringList& argumentos) {
  return caixa(c, argumentos, true);
}

int suprimento(ContextoECF& c, const QStringList& argumentos) {
  return caixa(c, argumentos, false);
}

// The printer's counters after an operation.
void mostraContadores(ContextoECF& c) {
  // Refreshes the counter fields of the PAF object from which the line below is built; without it
  // the values of an earlier capture would be shown.
  c.paf.CapturaContadoresECF(0);
  const TFuncoesPAF& p = c.paf;
  c.saida << linha({{q("coo"), QString::number(p.gCOO)},
                    {q("ccf"), QString::number(p.gCCF)},
                    {q("gnf"), QString::number(p.gGNF)},
                    {q("grg"), QString::number(p.gGRG)},
                    {q("cdc"), QString::number(p.gCDC)},
                    {q("crz"), QString::number(p.gCRZ)},
                    {q("cro"), QString::number(p.gCRO)}});
}

// Unlike sangria and suprimento, this passes on the parsed number instead of the text, and does
// not take the lack of a new document for a refusal.
int abreJornada(ContextoECF& c, const QStringList& argumentos) {
  const std::optional<double> valor =
      driver::leValor(argumentos[0], app::kLimiteValorDoCaixa, c.dialogs);
  if (!valor) return kRecusado;
  const int antes = ultimoDocumento(c);
  const int caixas = c.dialogs.caixas;
  c.paf.AbreJornadaFiscal(*valor);
  if (semCaixas(c, caixas) != kConcluido) return kFalhou;
  mostraDocumentos(c, antes);
  mostraContadores(c);
  return kConcluido;
}

int leituraX(ContextoECF& c, const QStringList& /*argumentos*/) {
  const int caixas = c.dialogs.caixas;
  // Gives no result to test here, so a box shown meanwhile is the one sign of failure; the
  // counters are read after that check.
  c.paf.LeituraX(false, {});
  if (semCaixas(c, caixas) != kConcluido) return kFalhou;
  mostraContadores(c);
  return kConcluido;
}

int reducaoZ(ContextoECF& c, const QStringList& /*argumentos*/) {
  const int caixas = c.dialogs.caixas;
  try {
    // Has two ways to stop: EAbort, reported as a refusal, and a box with a normal return,
    // reported as a failure.
    c.paf.EmiteReducaoZ();
  } catch (const app::EAbort&) {
    return kRecusado;
  }
  if (semCaixas(c, caixas) != kConcluido) return kFalhou;
  mostraContadores(c);
  return kConcluido;
}

int jornada(ContextoECF& c, const QStringList& /*argumentos*/) {
  try {
    // The check runs while the line is being built, before anything reaches the stream, so an
    // EAbort leaves no half-written output. Here the abort counts as a failure, not as a refusal
    // as in reducaoZ.
    c.saida << linha({{q("jornada"), simNao(c.paf.VerificaJornadaFiscal())}});
  } catch (const app::EAbort&) {
    return kFalhou;
  }
  return kConcluido;
}

// The first argument picks the report and each further one is a line of text. The table asks for
// one argument at least, so a report can also be opened and closed with no lines.
int gerencial(ContextoECF& c, const QStringList& argumentos) {
  const int indice = inteiro(argumentos[0]);
  const int antes = ultimoDocumento(c);
  const int caixas = c.dialogs.caixas;
  if (!c.paf.Abre_RelatorioGerencial(indice)) return kFalhou;
  for (qsizetype i = 1; i < argumentos.size(); ++i)
    c.paf.ImprimeRelatorioGerencial(argumentos[i]);
  // Closed before the boxes are counted, so that a line that raised a box does not leave the
  // report open on the printer.
  c.paf.FechaRelatorioGerencial(0);
  if (semCaixas(c, caixas) != kConcluido) return kFalhou;
  mostraDocumentos(c, antes);
  return kConcluido;
}

int atualizaIni(ContextoECF& c, const QStringList& /*argumentos*/) {
  c.paf.AtualizaINI(false);
  c.saida << linha({{q("serial"), c.paf.gSerial}, {q("gt"), c.paf.gGT}});
  return kConcluido;
}

int empresa(ContextoECF& c, const QStringList& /*argumentos*/) {
  // The status depends on the id, zero or less being a refusal, but the line is written in both
  // cases.
  const int id = c.paf.RetornaIDEmpresa();
  c.saida << linha({{q("empresa"), QString::number(id)}, {q("caixa"), c.paf.gCaixa}});
  return id > 0 ? kConcluido : kRecusado;
}

int aliquotas(ContextoECF& c, const QStringList& /*argumentos*/) {
  // A dataset in memory, with no query behind it. Its two fields have to be defined before
  // createDataSet, and under these names, as the loop below reads them back by name after
  // RetornaIndiceAliquota has filled the rows.
  app::ClientDataSet totalizadores;
  totalizadores.addFieldDef(q("TOTALIZADOR"), app::TFieldType::ftString, 2);
  totalizadores.addFieldDef(q("ALIQUOTA"), app::TFieldType::ftFloat);
  totalizadores.createDataSet();
  c.paf.RetornaIndiceAliquota(totalizadores);
  for (totalizadores.first(); !totalizadores.eof(); totalizadores.next()) {
    c.saida << linha(
        {{q("totalizador"), totalizadores.fieldByName(q("TOTALIZADOR")).asString()},
         {q("aliquota"), dinheiro(totalizadores.fieldByName(q("ALIQUOTA")).asFloat())}});
  }
  return kConcluido;
}

int totais(ContextoECF& c, const QStringList& argumentos) {
  const int pedido = inteiro(argumentos[0]);
  app::TDmTorvane& dm = c.dmTorvane;
  c.saida << linha(
      {{q("total"), dinheiro(dm.RetornaTotalCupom(pedido))},
       {q("sem_desconto"), dinheiro(dm.RetornaTotalCupomSemDesconto(pedido))},
       {q("descontos"), dinheiro(dm.RetornaTotalDescItensCupom(pedido))},
       {q("menor_diferenca"), dinheiro(dm.RetornaAMenorDiferencaDoPercDesconto(pedido))},
       {q("pagamentos"), dinheiro(dm.RetornaTotalFormaPafCupom(pedido))}});
  return kConcluido;
}

int comandas(ContextoECF& c, const QStringList& argumentos) {
  c.dmTorvane.RegistraSequenciaComandas(inteiro(argumentos[0]), inteiro(argumentos[1]));
  // Lists the rows of mesas marked "C" as they stand after the registration, read from the table
  // and not worked out from the two arguments.
  QSqlQuery mesas = c.banco.execute(
      q("select m.numero_mesa from mesas m where m.tipo_controle = :pTipo order by m.id"),
      {q("C")});
  while (mesas.next())
    c.saida << linha({{q("comanda"), mesas.value(0).toString()}});
  return kConcluido;
}

// ---------------------------------------------------------------------------------------------
// The fuel station's pending fuellings and the pharmacy-benefit sales.

int pendentes(ContextoECF& c, const QStringList& /*argumentos*/) {
  app::TDmTorvane& dm = c.dmTorvane;
  dm.Dados_Empresa(app::gIDEmpresa);
  dm.Dados_Config(app::gIDEmpresa);
  dm.CarregaDadosEmpresa();
  // The highest order id before the run; the orders made by the call below are those above it, or
  // all of them when the table was empty and this gives 0.
  QSqlQuery antes = c.banco.execute(q("select coalesce(max(p.id), 0) from pedido p"));
  const int ultimo = antes.next() ? antes.value(0).toInt() : 0;
  const bool feito = dm.LocalizaEmiteAbastecPendente(0);
  // The left joins keep an order that has no item or no fuelling. An order with two items gives
  // two lines that repeat its total, so totals must not be added up line by line.
  QSqlQuery pedidos = c.banco.execute(
      q("select p.id, p.coo, p.confirmada, p.cancelado, cast(p.valor_total as numeric(18,2)), "
        "i.id_abastecimento, a.status_abastec, a.coo_cupom from pedido p "
        "left outer join pedido_itens i on i.idpedido = p.id "
        "left outer join abastecimentos a on a.id = i.id_abastecimento "
        "where p.id > :pID order by p.id, i.id"),
      {ultimo});
  while (pedidos.next()) {
    c.saida << linha({{q("pedido"), pedidos.value(0).toString()},
                      {q("coo"), pedidos.value(1).toString()},
                      {q("confirmada"), pedidos.value(2).toString().trimmed()},
                      {q("cancelado"), pedidos.value(3).toString().trimmed()},
                      {q("total"), dinheiro(pedidos.value(4).toDouble())},
                      {q("abastecimento"), pedidos.value(5).toString()},
                      {q("status"), pedidos.value(6).toString()},
                      {q("coo_abastecimento"), pedidos.value(7).toString()}});
  }
  // Decided after the listing, so a run that failed part-way still shows the orders it had made.
  return feito ? kConcluido : kFalhou;
}

// The user table of the program, as the login reads it.
class UsuariosDoPrograma final : public app::UsuariosLookup {
 public:
  explicit UsuariosDoPrograma(app::TDmClientes& clientes) : clientes_(clientes) {}
  // Loads the user into CdsUsuarios, the dataset the next method hands out, so the lookup has to
  // come before the reading.
  bool Dados_Usuarios(const QString& usuario) override { return clientes_.Dados_Usuarios(usuario); }
  app::ClientDataSet& CdsUsuarios() override { return clientes_.CdsUsuarios; }

 private:
  app::TDmClientes& clientes_;
};

// The operator's word on a pending-fuelling coupon that the printer at hand cannot show:
// "fechado" when the memory of the printer of that serial shows it closed, "nao-fechado" when
// not. The operator is a user of the program with its password, recorded by its stored name.
int confereCupom(ContextoECF& c, const QStringList& argumentos) {
  const QString& resultado = argumentos[2];
  // Tested ahead of the password, so a wrong word gives the usage without consulting the users;
  // the comparison is exact, capitals included.
  if (resultado != q("fechado") && resultado != q("nao-fechado")) throw EUso();
  const bool fechado = resultado == q("fechado");
  // Declared before the adapter that refers to it, and so destroyed after it.
  app::TDmClientes dmClientes(c.banco, c.dialogs, c.paf.moneyMask());
  UsuariosDoPrograma usuarios(dmClientes);
  const std::optional<QString> operador =
      app::confereUsuario(usuarios, c.dialogs, argumentos[3], argumentos[4]);
  if (!operador) return kRecusado;
  app::TDmTorvane& dm = c.dmTorvane;
  dm.Dados_Empresa(app::gIDEmpresa);
  dm.Dados_Config(app::gIDEmpresa);
  // Stores the name returned by confereUsuario, not the one typed, and goes ahead only after that
  // call accepted the user and password.
  if (!dm.ConfereCupomAbastecimento(argumentos[0], inteiro(argumentos[1]), fechado, *operador)) {
    return kRecusado;
  }
  c.saida << linha({{q("serie"), argumentos[0]},
                    {q("coo"), QString::number(inteiro(argumentos[1]))},
                    {q("resultado"), fechado ? q("vendido") : q("pendente")},
                    {q("operador"), *operador}});
  return kConcluido;
}

// The consultation's answer: its header and one line per medicine.
void mostraSolicitacao(ContextoECF& c, const app::TSolicitacao& s) {
  // The fields are trimmed so that padding does not reach the output, where blanks separate the
  // pairs.
  c.saida << linha({{q("autorizacao"), s.Autorizacao.trimmed()},
                    {q("cnpj"), s.CNPJ.trimmed()},
                    {q("plano"), s.Plano_Convenio.trimmed()},
                    {q("conveniado"), s.Cod_Conveniado.trimmed()},
                    {q("nome"), s.Nome_Conveniado.trimmed()},
                    {q("tipo"), s.Tipo_Autorizacao.trimmed()}});
  for (int i = 0; i < s.Count(); ++i) {
    const app::TMedicamentos& m = s.GetItem(i);
    c.saida << linha({{q("ean"), m.Ean.trimmed()},
                      {q("quantidade"), QString::number(m.Qtd_Autorizada)},
                      {q("preco_venda"), qs(m.Preco_Venda.toXml(2))},
                      {q("a_receber"), qs(m.Preco_AReceber.toXml(2))},
                      {q("subsidio"), qs(m.Valor_Subsidio.toXml(2))},
                      {q("reembolso"), qs(m.Valor_Reembolso.toXml(2))}});
  }
}

int pbmConsulta(ContextoECF& c, const QStringList& argumentos) {
  app::TPBMVidaLink& pbm = *c.dmAuxiliar.PBMVidaLink1;
  // Fills pbm.Solicitacao, which the lines below print; when it returns false the command stops
  // before reading any of it.
  if (!pbm.VerificaAutorizacao(argumentos[0])) return kRecusado;
  mostraSolicitacao(c, pbm.Solicitacao);
  c.saida << linha(
      {{q("utilizada"), simNao(c.dmTorvane.VerificaAutorizacao(pbm.Solicitacao.Autorizacao))}});
  // Without --pedido the command ends here, having made no order; everything below is for that
  // option.
  if (!c.pedido) return kConcluido;
  c.dmTorvane.Dados_Empresa(app::gIDEmpresa);
  c.dmTorvane.Dados_Config(app::gIDEmpresa);
  // Takes no arguments and works on what the modules already hold, so the consultation and the
  // loading of the company must come first. Zero or less means that no order was made.
  const int pedido = c.dmTorvane.RegistraCupomAutorizaaco();
  if (pedido <= 0) return kFalhou;
  QSqlQuery total = c.banco.execute(
      q("select cast(p.valor_total as numeric(18,2)) from pedido p where p.id = :pID"), {pedido});
  c.saida << linha({{q("pedido"), QString::number(pedido)},
                    {q("total"), dinheiro(total.next() ? total.value(0).toDouble() : 0)},
                    {q("reembolso"), dinheiro(c.dmTorvane.RetornaReembolsoVidaLink(pedido))}});
  return kConcluido;
}

int pbmVenda(ContextoECF& c, const QStringList& argumentos) {
  app::TPBMVidaLink& pbm = *c.dmAuxiliar.PBMVidaLink1;
  // The authorization is consulted again in this run, because Solicitacao lives in memory and is
  // empty when the tool starts.
  if (!pbm.VerificaAutorizacao(argumentos[2])) return kRecusado;
  mostraSolicitacao(c, pbm.Solicitacao);
  // Confirmation comes before the total and the receipt, so a sale that was not confirmed prints
  // nothing on the printer.
  if (!pbm.ConfirmaVenda(argumentos[0], argumentos[1], argumentos[2])) return kRecusado;
  // Adds up price times authorized quantity in fiscal::Money: 2 at 10.50 and 1 at 3.00 give 24.00.
  // It becomes a double just for the printer call.
  fiscal::Money total;
  for (int i = 0; i < pbm.Solicitacao.Count(); ++i) {
    const app::TMedicamentos& m = pbm.Solicitacao.GetItem(i);
    total += m.Preco_Venda.times(m.Qtd_Autorizada);
  }
  // The receipt goes with the coupon's payment of the benefit programme.
  const QString forma = c.paf.gCONVENIO.isEmpty() ? c.paf.gDINHEIRO : c.paf.gCONVENIO;
  const int caixas = c.dialogs.caixas;
  c.paf.EmiteGerencialVidaLink(pbm.Solicitacao.ComprovanteVinculado.join(q("\r\n")), argumentos[1],
                               forma, total.toDouble());
  // Written before the status is worked out: the sale is already confirmed, so its receipt reaches
  // the output even when printing raised a box and the command ends with kFalhou.
  for (const QString& texto : pbm.Solicitacao.ComprovanteVinculado)
    c.saida << linha({{q("comprovante"), texto}});
  return semCaixas(c, caixas);
}

int pbmReembolso(ContextoECF& c, const QStringList& argumentos) {
  c.saida << linha(
      {{q("reembolso"), dinheiro(c.dmTorvane.RetornaReembolsoVidaLink(inteiro(argumentos[0])))}});
  return kConcluido;
}

// The table is built once and lives until the process ends, which lets ExecutaECF keep a pointer
// to a row. A new command needs just a row here to be listed in the usage and found by name. The
// maximum of 1 for pbm-consulta leaves out --pedido, which is read as an option.
const std::vector<ComandoECF>& comandosECF() {
  static const std::vector<ComandoECF> tabela = {
      {"cupom", "PEDIDO", 1, 1, true, cupom},
      {"verifica", "", 0, 0, true, verifica},
      {"md5", "TIPO ID [ID1]", 2, 3, false, md5},
      {"ajusta-md5", "PEDIDO", 1, 1, false, ajustaMd5},
      {"sangria", "VALOR", 1, 1, true, sangria},
      {"suprimento", "VALOR", 1, 1, true, suprimento},
      {"abre-jornada", "VALOR", 1, 1, true, abreJornada},
      {"leitura-x", "", 0, 0, true, leituraX},
      {"reducao-z", "", 0, 0, true, reducaoZ},
      {"jornada", "", 0, 0, true, jornada},
      {"gerencial", "INDICE LINHA...", 1, -1, true, gerencial},
      {"atualiza-ini", "", 0, 0, true, atualizaIni},
      {"empresa", "", 0, 0, true, empresa},
      {"aliquotas", "", 0, 0, true, aliquotas},
      {"totais", "PEDIDO", 1, 1, false, totais},
      {"comandas", "QUANTIDADE PRIMEIRO", 2, 2, false, comandas},
      {"pendentes", "", 0, 0, true, pendentes},
      {"confere-cupom", "SERIE COO fechado|nao-fechado USUARIO SENHA", 5, 5, true, confereCupom},
      {"pbm-consulta", "AUTORIZACAO [--pedido]", 1, 1, false, pbmConsulta},
      {"pbm-venda", "ECF CUPOM AUTORIZACAO", 3, 3, true, pbmVenda},
      {"pbm-reembolso", "PEDIDO", 1, 1, false, pbmReembolso},
  };
  return tabela;
}

// Prints and nothing more; callers return kFalhou themselves. It goes to the error stream, so the
// result lines on the output stay free of it.
void uso(std::ostream& erros) {
  erros << "uso: emissor-ecf [--pasta DIR] [--estado ARQUIVO] [--log ARQUIVO] "
           "[--falha COMANDO[:N]]... [--perde-resposta COMANDO[:N]]... [--envio DIR] "
           "[--resposta DIR]\n"
           "                  [--relogio \"DD/MM/AAAA HH:MM:SS\"] COMANDO\n";
  for (const ComandoECF& comando : comandosECF()) {
    erros << "  " << comando.nome;
    if (*comando.argumentos != '\0') erros << ' ' << comando.argumentos;
    erros << '\n';
  }
}

// One simulated printer failure from the command line; chamada counts from 1, so "NOME" alone
// means the first call and "NOME:3" the third.
struct Falha {
  std::string comando;
  int chamada = 1;
  bool depoisDeAgir = false;  // --perde-resposta: the printer acts, then the reply is lost
};

// The crash points of the tests: EMISSOR_ECF_INTERROMPER names a stage of the pending-fuelling
// coupons (TDmTorvane::aoEstagioCupom), with ":N" the N-th time it is reached (the first
// without); the process ends there at once, as a power cut would end it.
std::function<void(std::string_view)> interrupcao() {
  const char* alvo = std::getenv("EMISSOR_ECF_INTERROMPER");
  // An empty function is returned when the variable is unset or empty, which leaves the stage hook
  // with no target.
  if (alvo == nullptr || *alvo == '\0') return {};
  std::string estagio = alvo;
  int vez = 1;
  if (const std::size_t doisPontos = estagio.find(':'); doisPontos != std::string::npos) {
    // The number is read before the resize below, which cuts it off the same string: "x:3" gives 3
    // and then the name "x".
    vez = std::atoi(estagio.c_str() + doisPontos + 1);
    estagio.resize(doisPontos);
  }
  // The counter belongs to the lambda, hence mutable; a copy of the function goes on with a count
  // of its own.
  return [estagio, vez, contadas = 0](std::string_view nome) mutable {
    // The count rises only when the name matches, thanks to the &&, so other stages in between do
    // not count. SIGKILL cannot be caught, so no destructor or handler gets to tidy up.
    if (nome == estagio && ++contadas == vez) std::raise(SIGKILL);
  };
}

}  // namespace

// Returns the process's exit status. The command line is checked in full before the database is
// opened, so a mistake in the options or in the number of arguments changes no data.
int ExecutaECF(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
               std::ostream& saida, std::ostream& erros) {
  std::filesystem::path pasta = pastaPadrao;
  std::filesystem::path estado;
  std::filesystem::path log;
  std::vector<Falha> falhas;
  std::filesystem::path envio;
  std::filesystem::path resposta;
  bool pedido = false;
  std::optional<fiscal::FixedClock> relogioFixo;
  QStringList posicionais;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString& argumento = argumentos[i];
    // An option that needs a value but comes last fails this test, falls through to the "--"
    // branch and gives the usage.
    const bool temValor = i + 1 < argumentos.size();
    if (argumento == q("--pasta") && temValor) {
      pasta = argumentos[++i].toStdString();
    } else if (argumento == q("--estado") && temValor) {
      estado = argumentos[++i].toStdString();
    } else if (argumento == q("--log") && temValor) {
      log = argumentos[++i].toStdString();
    } else if (argumento == q("--envio") && temValor) {
      envio = argumentos[++i].toStdString();
    } else if (argumento == q("--resposta") && temValor) {
      resposta = argumentos[++i].toStdString();
    } else if (argumento == q("--pedido")) {
      pedido = true;
    } else if (argumento == q("--relogio") && temValor) {
      // The computer's clock, and so the stand-in printer's, stopped at one instant: a run of a
      // day's operations stays within that day.
      const QDateTime instante = QDateTime::fromString(argumentos[++i], q("dd/MM/yyyy HH:mm:ss"));
      // Text that does not fit the format, or a day that does not exist such as 31/02/2024, ends
      // with the usage instead of running on the real clock.
      if (!instante.isValid()) {
        uso(erros);
        return kFalhou;
      }
      relogioFixo.emplace(app::fromQDateTime(instante));
    } else if ((argumento == q("--falha") || argumento == q("--perde-resposta")) && temValor) {
      const bool depoisDeAgir = argumento == q("--perde-resposta");
      // Splits "NOME:N" at the colon; two colons make three parts, which is refused.
      const QStringList partes = argumentos[++i].split(u':');
      bool ok = partes.size() <= 2 && !partes[0].isEmpty();
      // Without ":N" the first call is meant. With it, toInt reports through ok, so "NOME:abc" is
      // refused here and "NOME:0" by the test below.
      const int chamada = partes.size() == 2 ? partes[1].toInt(&ok) : 1;
      if (!ok || chamada < 1) {
        uso(erros);
        return kFalhou;
      }
      falhas.push_back({partes[0].toStdString(), chamada, depoisDeAgir});
    } else if (argumento.startsWith(q("--"))) {
      // Catches unknown options. A single dash does not match, so a negative number such as "-5"
      // goes on as a positional argument.
      uso(erros);
      return kFalhou;
    } else {
      posicionais << argumento;
    }
  }
  const ComandoECF* comando = nullptr;
  if (!posicionais.isEmpty()) {
    // Takes the name out of the list, so that what remains is what minimo and maximo count and
    // what the handler receives.
    const QString nome = posicionais.takeFirst();
    for (const ComandoECF& c : comandosECF()) {
      if (nome == q(c.nome)) comando = &c;
    }
  }
  // With md5, limits 2 and 3, one argument or four give the usage; a maximo of -1 switches off the
  // upper test.
  if (comando == nullptr || posicionais.size() < comando->minimo ||
      (comando->maximo >= 0 && posicionais.size() > comando->maximo)) {
    uso(erros);
    return kFalhou;
  }

  // The boxes are written to the same stream as the result lines. The counting wrapper goes around
  // this service and is the one handed to the modules.
  app::DialogosDaLinhaDeComando linhas(saida);
  DialogosContados dialogs(linhas);
  // Also rewrites pasta as an absolute path, which the default state file and the modules below
  // depend on.
  if (!driver::pastaComConfig(pasta, dialogs)) return kFalhou;
  app::TDmConexao conexao(pasta, dialogs);
  if (!conexao.DataModuleCreate()) return kFalhou;
  try {
    const fiscal::SystemClock sistema;
    // A reference to one of two clocks that both outlive the modules. The printer, the PAF object
    // and the data modules that take a clock share it, so --relogio stops them all at one instant.
    const fiscal::Clock& relogio =
        relogioFixo ? static_cast<const fiscal::Clock&>(*relogioFixo) : sistema;
    // Set before any handler runs, since the commands load the company and its settings with this
    // global id.
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    app::TDmFiscal dmFiscal(pasta, dialogs, relogio);
    app::TFiscalECF& ecf = dmFiscal.FiscalECF1;
    ecf.UsarArquivoEstado(estado.empty() ? pasta / "EstadoECF.ini" : estado);
    if (!log.empty()) ecf.UsarArquivoLog(log);
    // Arranged before the port is opened, so that a failure can also be made to hit the opening or
    // the settling of coupons.
    for (const Falha& falha : falhas) {
      if (falha.depoisDeAgir) {
        ecf.PerderRespostaNaChamada(falha.comando, falha.chamada,
                                    "Resposta perdida em " + falha.comando);
      } else {
        ecf.FalharNaChamada(falha.comando, falha.chamada, "Falha simulada em " + falha.comando);
      }
    }
    const std::unique_ptr<TFuncoesPAF> paf = TFuncoesPAF::CrieInstancia(pasta, &conexao.ConexaoDBX);
    // The PAF object has to be joined to the printer, the EAD object and the clock before
    // AbrePortaSerial and the handlers use it.
    paf->Conectar(ecf, dialogs);
    paf->ConectarEAD(dmFiscal.FiscalEAD1);
    paf->ConectarRelogio(relogio);
    // The modules refer to one another, so the order counts: dmPosto needs dmTorvane and
    // dmProdutos already built, and dmTorvane is told of dmPosto afterwards through setPosto. They
    // are destroyed in the reverse order.
    app::TDmTorvane dmTorvane(conexao.ConexaoDBX, dialogs, pasta / "emissor-nfe", *paf, relogio);
    dmTorvane.setFiscal(dmFiscal);
    dmTorvane.setCupomFiscal(*paf);
    // Set before conciliaCuponsAbastecimento, so the settling of earlier coupons already runs with
    // the hook in place.
    dmTorvane.aoEstagioCupom = interrupcao();
    const DinheiroDoPAF dinheiroPAF(*paf);
    app::TDmProdutos dmProdutos(conexao.ConexaoDBX, dialogs, dinheiroPAF, relogio);
    dmTorvane.setProdutos(dmProdutos.CdsProdutos);
    app::TDmPosto dmPosto(conexao.ConexaoDBX, dialogs, dmTorvane, dmProdutos, pasta, relogio);
    dmPosto.setFiscalECF(&ecf);
    dmTorvane.setPosto(dmPosto);
    app::TDmAuxiliar dmAuxiliar(conexao.ConexaoDBX, dialogs, pasta);
    // Made absolute against the current directory, unlike the default state file, which sits in
    // the program folder.
    if (!envio.empty()) dmAuxiliar.PBMVidaLink1->Pasta_Envio = std::filesystem::absolute(envio);
    if (!resposta.empty())
      dmAuxiliar.PBMVidaLink1->Pasta_Resposta = std::filesystem::absolute(resposta);
    dmTorvane.setAuxiliar(dmAuxiliar);
    ContextoECF contexto{pasta,   conexao.ConexaoDBX, dialogs, dmFiscal, dmTorvane, *paf, saida,
                         dmPosto, dmAuxiliar,         pedido};
    if (comando->impressora) {
      // Commands with impressora false skip this block and work without opening the port.
      if (!paf->AbrePortaSerial()) return kFalhou;
      // The start of the point of sale: a coupon a stopped run left half-way is settled first.
      if (!dmTorvane.conciliaCuponsAbastecimento()) return kFalhou;
    }
    const int codigo = comando->executa(contexto, posicionais);
    // Asks the printer object instead of the table, so the port is closed if it is active,
    // whichever command ran.
    if (ecf.Ativo()) paf->FechaPortaSerial();
    saida.flush();
    return codigo;
  } catch (const EUso&) {
    // EUso derives from std::runtime_error, so this handler must stay ahead of the general one;
    // after it, a bad argument would show a box reading "uso" instead of the usage text.
    uso(erros);
    return kFalhou;
  } catch (const std::exception& erro) {
    dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kFalhou;
  }
}

}  // namespace pos
