// The failure contract of the PAF-ECF object's printer operations: each one with the printer
// failing the command it gives, as a table of the answer, the boxes shown (with their icons), the
// printer's log from the operation on and the printer-control state. The sale steps answer the
// same for printer model 13 as for every other model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pos/tests/ecf_fixture.h"

namespace postest {
namespace {

// The text the simulated printer fails with. It ends the last log entry of a row and, for the
// operations that show the printer's own message, it is also the text of the box.
const char* const kFalha = "Falha simulada";

std::string booleano(bool valor) {
  return valor ? "true" : "false";
}

// One row of the table. The first four fields set the scene, `opera` runs the operation, and the
// last three say what must be seen from outside. The rows use aggregate initialisation, so the
// order of the fields is part of their meaning.
struct Caso {
  // Also the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores only, as Google Test requires.
  const char* name;
  // Handed to configura() before the printer is opened. The rows use 2, and 13 where a sale step
  // is repeated for that model.
  int modelo;
  // Puts the printer where the operation needs it (its log is emptied afterwards).
  std::function<void(app::TFiscalECF&)> prepara;
  // Must be spelled as the log spells the command. A name the operation never sends would leave
  // the failure unused.
  const char* falha;  // the printer command that fails
  // The operation; its answer as text ("-" for none).
  std::function<std::string(pos::TFuncoesPAF&)> opera;
  const char* resposta;             // also "raises" and "EAbort"
  // In the order shown, compared whole: an empty list demands that the operation shows nothing.
  std::vector<std::string> caixas;  // "icon: text"
  // From the operation's first command to the failing one. An empty list means that nothing was
  // sent, as for the item number "abc": the failure is armed, but the operation answers false
  // before it reaches the printer.
  std::vector<std::string> registro;
};

// Google Test finds this overload through the namespace of Caso and uses it to print the
// parameter; a struct holding std::function members would otherwise be shown as raw bytes.
void PrintTo(const Caso& caso, std::ostream* out) {
  *out << caso.name;
}

// For operations that need nothing more than the open printer.
void nada(app::TFiscalECF& /*e*/) {}

// The first of a chain of states, each built on the one before: open receipt, one item, subtotal,
// payment. A change here reaches each row that starts further along.
void cupomAberto(app::TFiscalECF& e) {
  e.AbreCupom("", "", "");
}

// One unit at 10, so the receipt's total is 10, the amount that pago() later pays in full.
void comItem(app::TFiscalECF& e) {
  cupomAberto(e);
  e.VendeItem("789", "ARROZ", "II", 1, 10, 0, "UN", "$", "D", -1);
}

// Closes the receipt to further items with no discount or surcharge, the state in which a payment
// can be registered.
void subtotalizado(app::TFiscalECF& e) {
  comItem(e);
  e.SubtotalizaCupom(0, "");
}

// The payment of 10 covers the single item of 1 x 10, which leaves only the closing of the receipt
// to be done.
void pago(app::TFiscalECF& e) {
  subtotalizado(e);
  e.EfetuaPagamento("Dinheiro", 10, "", false, 0);
}

void relatorioAberto(app::TFiscalECF& e) {
  e.AbreRelatorioGerencial(0);
}

// The printer's movement is of yesterday: its clock ran a day behind for one report.
void movimentoDeOntem(app::TFiscalECF& e) {
  // 86400 is the number of seconds in a day (24 x 60 x 60). The clock must be set back before the
  // report opens and restored after it closes, so that the movement keeps yesterday's date while
  // the printer's clock shows today's.
  e.SetDiferencaRelogio(-86400);
  e.AbreRelatorioGerencial(0);
  e.FechaRelatorio();
  e.SetDiferencaRelogio(0);
}

// Shared by the rows that open, write and close a management report. It stands before the table
// because objects in one source file are initialised in order, and the table copies it.
const std::string kErroImpressora3 = "error: Erro ao comunicar com a impressora!!!";

// Three kinds of answer to a failure appear below: a value such as false, with or without a box; a
// box alone, for operations that return nothing; and an exception that leaves the operation.
// Callers depend on which one they get, so moving an operation from one kind to another is a
// change of contract.
const Caso kCasos[] = {
    {"AbrePortaSerial",
     2,
     [](app::TFiscalECF& e) { e.Desativar(); },
     "Ativar",
     [](pos::TFuncoesPAF& p) { return booleano(p.AbrePortaSerial()); },
     "false",
     {"error: Erro ao comunicar com ECF. Verifique o ECF!"},
     {"Operador|007", "Modelo|2", "Ativar -> Falha simulada"}},
    {"FechaPortaSerial",
     2,
     nada,
     "Desativar",
     [](pos::TFuncoesPAF& p) {
       // The operation returns nothing, so "-" stands for a normal return. The row expects
       // "raises", which means that this line must not be reached.
       p.FechaPortaSerial();
       return std::string("-");
     },
     "raises",
     {},
     {"Desativar -> Falha simulada"}},
    {"VerificaImpressoraLigada",
     2,
     nada,
     "Ativar",
     [](pos::TFuncoesPAF& p) { return booleano(p.VerificaImpressoraLigada()); },
     "false",
     {},
     {"Desativar", "Ativar -> Falha simulada"}},
    {"AbreGavetaDinheiro",
     2,
     nada,
     "AbreGaveta",
     [](pos::TFuncoesPAF& p) {
       // The log shows that the drawer's state is asked first and the command to open it is sent
       // afterwards; the failure is met in the second step.
       p.AbreGavetaDinheiro();
       return std::string("-");
     },
     "-",
     {"error: Erro de cominucação com a impressora!!!"},
     {"GavetaAberta", "AbreGaveta -> Falha simulada"}},
    {"EfetuaSangria",
     2,
     nada,
     "Sangria",
     [](pos::TFuncoesPAF& p) {
       // The amount is typed with a decimal comma and reaches the printer as the number 10.00.
       p.EfetuaSangria(QStringLiteral("10,00"));
       return std::string("-");
     },
     "-",
     {"none: Falha de comunicação com ECF!"},
     {"Sangria|10.00 -> Falha simulada"}},
    {"EfetuaSuprimento",
     2,
     nada,
     "Suprimento",
     [](pos::TFuncoesPAF& p) {
       // An amount without decimals is accepted too and is logged as 7.00.
       p.EfetuaSuprimento(QStringLiteral("7"));
       return std::string("-");
     },
     "-",
     {"none: Falha de comunicação com ECF!"},
     {"Suprimento|7.00 -> Falha simulada"}},
    {"LeituraX_printed",
     2,
     nada,
     "LeituraX",
     [](pos::TFuncoesPAF& p) {
       // With false the reading is printed and the file name is not used; the row after this one
       // takes the other path.
       p.LeituraX(false, {});
       return std::string("-");
     },
     "-",
     {"none: Falha de comunicação com ECF!"},
     {"LeituraX -> Falha simulada"}},
    {"LeituraX_to_a_file",
     2,
     nada,
     "LeituraXSerial",
     [](pos::TFuncoesPAF& p) {
       // With true another command is sent, LeituraXSerial, and the file name goes with it. The
       // box is the same for both paths.
       p.LeituraX(true, QStringLiteral("leiturax.txt"));
       return std::string("-");
     },
     "-",
     {"none: Falha de comunicação com ECF!"},
     {"LeituraXSerial|leiturax.txt -> Falha simulada"}},
    {"AbreJornadaFiscal",
     2,
     nada,
     "Suprimento",
     [](pos::TFuncoesPAF& p) {
       // The failure hits the third command. The X reading and the clock have already succeeded,
       // and the log shows no command sent to undo them.
       p.AbreJornadaFiscal(50);
       return std::string("-");
     },
     "-",
     {"none: Erro ao comunicar com a impressora!"},
     {"LeituraX", "DataHora", "Suprimento|50.00 -> Falha simulada"}},
    {"FecharAbreJornadaFiscal",
     2,
     nada,
     "ReducaoZ",
     [](pos::TFuncoesPAF& p) {
       // The given moment goes to the printer with the command, whereas EmiteReducaoZ below sends
       // ReducaoZ without one.
       p.FecharAbreJornadaFiscal(instante(2024, 3, 15, 23, 0, 0));
       return std::string("-");
     },
     "-",
     {"none: Erro ao comunicar com a impressora!"},
     {"ReducaoZ|15/03/2024 23:00:00 -> Falha simulada"}},
    {"EmiteReducaoZ",
     2,
     movimentoDeOntem,
     "ReducaoZ",
     [](pos::TFuncoesPAF& p) {
       // The movement date is read before the reduction is sent, which is why this row needs a
       // printer whose movement is of yesterday. The failure of the reduction itself is caught and
       // shown.
       p.EmiteReducaoZ();
       return std::string("-");
     },
     "-",
     {"error: Erro ao comunicar com a impressora!"},
     {"DataMovimento", "ReducaoZ -> Falha simulada"}},
    {"EmiteReducaoZ_reading_the_day",
     2,
     nada,
     "DataMovimento",
     [](pos::TFuncoesPAF& p) {
       // The same operation with the failure one step earlier: an error while reading the date is
       // not turned into a box but leaves the operation as an exception.
       p.EmiteReducaoZ();
       return std::string("-");
     },
     "raises",
     {},
     {"DataMovimento -> Falha simulada"}},
    {"VerificaJornadaFiscal",
     2,
     nada,
     "DataMovimento",
     [](pos::TFuncoesPAF& p) { return booleano(p.VerificaJornadaFiscal()); },
     "EAbort",
     {"warning: Erro ao comunicar com a impressora!!!"},
     {"DataMovimento -> Falha simulada"}},
    {"AbreCupomFiscal",
     2,
     nada,
     "AbreCupom",
     [](pos::TFuncoesPAF& p) { return booleano(p.AbreCupomFiscal()); },
     "false",
     {"error: Erro ao abrir cupom fiscal. Verifique o ECF!"},
     {"AbreCupom||| -> Falha simulada"}},
    {"AbreCupomFiscal_model_13",
     13,
     nada,
     "AbreCupom",
     [](pos::TFuncoesPAF& p) { return booleano(p.AbreCupomFiscal()); },
     "false",
     {"error: Erro ao abrir cupom fiscal. Verifique o ECF!"},
     {"AbreCupom||| -> Falha simulada"}},
    {"ImprimeItemECF",
     2,
     cupomAberto,
     "VendeItem",
     [](pos::TFuncoesPAF& p) {
       // Each field of the item can be followed into the log entry: the quantity with three
       // decimals, the value with two, the discount left at 0.00, and the D ahead of the unit.
       app::ItemECF item;
       item.EAN = QStringLiteral("789");
       item.Descricao = QStringLiteral("ARROZ");
       item.Aliquota = QStringLiteral("II");
       item.Unidade = QStringLiteral("UN");
       item.TipoDescAcre = QStringLiteral("D");
       item.Quantidade = 1;
       item.Valor = 10;
       return booleano(p.ImprimeItemECF(item));
     },
     "false",
     {},
     {"VendeItem|789|ARROZ|II|1.000|10.00|0.00|D|UN -> Falha simulada"}},
    {"CancelarItemCupom",
     2,
     comItem,
     "CancelaItemVendido",
     [](pos::TFuncoesPAF& p) { return booleano(p.CancelarItemCupom(QStringLiteral("001"))); },
     "false",
     {},
     {"CancelaItemVendido|1 -> Falha simulada"}},
    {"CancelarItemCupom_not_a_number",
     2,
     comItem,
     "CancelaItemVendido",
     [](pos::TFuncoesPAF& p) { return booleano(p.CancelarItemCupom(QStringLiteral("abc"))); },
     "false",
     {},
     {}},
    {"IniciaFechamentoCupom",
     2,
     comItem,
     "SubtotalizaCupom",
     [](pos::TFuncoesPAF& p) {
       // The discount arrives as a type and a text; "0,00" becomes the 0.00 of the log. A failure
       // gives false without a box, so telling the user is left to the caller.
       return booleano(p.IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00")));
     },
     "false",
     {},
     {"SubtotalizaCupom|0.00 -> Falha simulada"}},
    {"IniciaFechamentoCupom_model_13",
     13,
     comItem,
     "SubtotalizaCupom",
     [](pos::TFuncoesPAF& p) {
       // The expectation is the same as for model 2 down to the log entry; the two rows must be
       // changed together.
       return booleano(p.IniciaFechamentoCupom(QStringLiteral("D"), QStringLiteral("0,00")));
     },
     "false",
     {},
     {"SubtotalizaCupom|0.00 -> Falha simulada"}},
    {"RegistraFormaPagtoCupom",
     2,
     subtotalizado,
     "EfetuaPagamento",
     [](pos::TFuncoesPAF& p) {
       // The receipt must be at its subtotal, otherwise the printer would not be ready for a
       // payment and the row would test another error.
       return booleano(p.RegistraFormaPagtoCupom(QStringLiteral("Dinheiro"), 10));
     },
     "false",
     {},
     {"EfetuaPagamento|Dinheiro|10.00 -> Falha simulada"}},
    {"RegistraFormaPagtoCupom_model_13",
     13,
     subtotalizado,
     "EfetuaPagamento",
     [](pos::TFuncoesPAF& p) {
       return booleano(p.RegistraFormaPagtoCupom(QStringLiteral("Dinheiro"), 10));
     },
     "false",
     {},
     {"EfetuaPagamento|Dinheiro|10.00 -> Falha simulada"}},
    {"TerminaFechamentoCupom",
     2,
     pago,
     "FechaCupom",
     [](pos::TFuncoesPAF& p) {
       // The receipt is already paid in full; only the closing with its message remains to fail.
       return booleano(p.TerminaFechamentoCupom(QStringLiteral("Obrigado")));
     },
     "false",
     {},
     {"FechaCupom|Obrigado -> Falha simulada"}},
    {"TerminaFechamentoCupom_model_13",
     13,
     pago,
     "FechaCupom",
     [](pos::TFuncoesPAF& p) {
       return booleano(p.TerminaFechamentoCupom(QStringLiteral("Obrigado")));
     },
     "false",
     {},
     {"FechaCupom|Obrigado -> Falha simulada"}},
    {"CancelaCupomECF",
     2,
     comItem,
     "CancelaCupom",
     [](pos::TFuncoesPAF& p) { return booleano(p.CancelaCupomECF()); },
     "false",
     {"warning: Erro ao comunicar com a impressora!"},
     {"CancelaCupom|0 -> Falha simulada"}},
    {"VerificaCupomAberto",
     2,
     nada,
     "Estado",
     [](pos::TFuncoesPAF& p) { return booleano(p.VerificaCupomAberto()); },
     "false",
     {"error: Erro ao cominicar com o ECF!"},
     {"Estado -> Falha simulada"}},
    {"RetornaVBECF",
     2,
     nada,
     "VendaBruta",
     [](pos::TFuncoesPAF& p) { return std::to_string(p.RetornaVBECF()); },
     "0.000000",
     {"error: Erro na comunicação com o ECF!!"},
     {"VendaBruta -> Falha simulada"}},
    {"RetornaDataHoraECF",
     2,
     nada,
     "DataHora",
     [](pos::TFuncoesPAF& p) {
       // This operation reports through its arguments: the message comes back in the first one and
       // no box is shown. The answer joins both results, so that the row can check the text too.
       QString mensagem, data, hora;
       const bool lida = p.RetornaDataHoraECF(mensagem, data, hora);
       return booleano(lida) + " " + mensagem.toStdString();
     },
     "false Falha na comunicação com o ECF",
     {},
     {"DataHora -> Falha simulada"}},
    {"CapturaContadoresECF",
     2,
     relatorioAberto,
     "NumGNF",
     [](pos::TFuncoesPAF& p) {
       // Both counters start at 9, a value the simulated printer does not give here. Afterwards 1
       // shows a counter that was read and 9 one that was not: the COO was read, the GNF failed.
       p.gCOO = p.gGNF = 9;
       p.CapturaContadoresECF(0);
       // The counters read before the failure keep their new values.
       return "coo=" + std::to_string(p.gCOO) + " gnf=" + std::to_string(p.gGNF);
     },
     "coo=1 gnf=9",
     {"warning: Erro ao comunicar com o ECF!"},
     {"NumCDC", "NumCupom", "NumGNF -> Falha simulada"}},
    {"CapturaDadosECF",
     2,
     nada,
     "GrandeTotal",
     [](pos::TFuncoesPAF& p) {
       // The serial number is read before the failure, and the exception then leaves the operation
       // with no box.
       p.CapturaDadosECF();
       return std::string("-");
     },
     "raises",
     {},
     {"NumSerie", "GrandeTotal -> Falha simulada"}},
    {"AbreCupomNaoFiscalECF_report",
     2,
     nada,
     "AbreRelatorioGerencial",
     [](pos::TFuncoesPAF& p) { return booleano(p.AbreCupomNaoFiscalECF(1, {}, {}, 0)); },
     "raises",
     {},
     {"AbreRelatorioGerencial|4 -> Falha simulada"}},
    {"AbreCupomNaoFiscalECF_bound_voucher",
     2,
     nada,
     "AbreCupomVinculado",
     [](pos::TFuncoesPAF& p) {
       // A first argument of 0 opens a voucher bound to a receipt, while the row above passes 1
       // and opens a management report. The printer takes the receipt's number before the form of
       // payment, the reverse of the order used in this call.
       return booleano(
           p.AbreCupomNaoFiscalECF(0, QStringLiteral("Cartao"), QStringLiteral("000001"), 10));
     },
     "raises",
     {},
     {"AbreCupomVinculado|000001|Cartao|10.00 -> Falha simulada"}},
    {"ImprimeLinhaDocNaoFiscalECF",
     2,
     relatorioAberto,
     "LinhaRelatorioGerencial",
     [](pos::TFuncoesPAF& p) {
       // The text goes to the printer as it is. ImprimeRelatorioGerencial below sends the same
       // command but adds a line end, and it shows a box where this one only answers false.
       return booleano(p.ImprimeLinhaDocNaoFiscalECF(1, QStringLiteral("TEXTO")));
     },
     "false",
     {},
     {"LinhaRelatorioGerencial|TEXTO -> Falha simulada"}},
    {"FechaCupomNaoFiscalECF",
     2,
     relatorioAberto,
     "FechaRelatorio",
     [](pos::TFuncoesPAF& p) { return booleano(p.FechaCupomNaoFiscalECF()); },
     "false",
     {},
     {"FechaRelatorio -> Falha simulada"}},
    {"CancelarCupomNaoFiscal",
     2,
     nada,
     "CancelaNaoFiscal",
     [](pos::TFuncoesPAF& p) {
       // Nothing catches the failure here, so the caller has to be ready for the exception.
       p.CancelarCupomNaoFiscal();
       return std::string("-");
     },
     "raises",
     {},
     {"CancelaNaoFiscal -> Falha simulada"}},
    {"Abre_RelatorioGerencial",
     2,
     nada,
     "AbreRelatorioGerencial",
     [](pos::TFuncoesPAF& p) { return booleano(p.Abre_RelatorioGerencial(2)); },
     "false",
     {kErroImpressora3},
     {"AbreRelatorioGerencial|2 -> Falha simulada"}},
    {"ImprimeRelatorioGerencial",
     2,
     relatorioAberto,
     "LinhaRelatorioGerencial",
     [](pos::TFuncoesPAF& p) {
       // The log writes the added line end as the visible characters \r\n, hence the doubled
       // backslashes in the expected entry.
       p.ImprimeRelatorioGerencial(QStringLiteral("TEXTO"));
       return std::string("-");
     },
     "-",
     {kErroImpressora3},
     {"LinhaRelatorioGerencial|TEXTO\\r\\n -> Falha simulada"}},
    {"FechaRelatorioGerencial",
     2,
     relatorioAberto,
     "FechaRelatorio",
     [](pos::TFuncoesPAF& p) {
       // FechaCupomNaoFiscalECF gives the same printer command but answers false in silence; this
       // operation has no answer to give and shows a box instead.
       p.FechaRelatorioGerencial(0);
       return std::string("-");
     },
     "-",
     {kErroImpressora3},
     {"FechaRelatorio -> Falha simulada"}},
    {"AdicionarAliquotaECF",
     2,
     nada,
     "ProgramaAliquota",
     [](pos::TFuncoesPAF& p) {
       // The rate is typed with a comma and logged as 18.00; the T that follows it in the entry
       // goes with the 0 passed here.
       p.AdicionarAliquotaECF(QStringLiteral("18,00"), 0);
       return std::string("-");
     },
     "-",
     {"warning: Erro ao cadastrar aliquota!!!"},
     {"ProgramaAliquota|18.00|T| -> Falha simulada"}},
    {"AdicionarFormaPagtoECF",
     2,
     nada,
     "ProgramaFormaPagamento",
     [](pos::TFuncoesPAF& p) {
       p.AdicionarFormaPagtoECF(QStringLiteral("PIX"));
       return std::string("-");
     },
     "-",
     {"warning: Erro ao cadastrar aliquota!!!"},
     {"ProgramaFormaPagamento|PIX|S| -> Falha simulada"}},
    {"AdicionarRelatorioGerencialECF",
     2,
     nada,
     "ProgramaRelatoriosGerenciais",
     [](pos::TFuncoesPAF& p) {
       p.AdicionarRelatorioGerencialECF(QStringLiteral("MESAS"));
       return std::string("-");
     },
     "-",
     {"warning: Erro ao cadastrar indice!!!"},
     {"ProgramaRelatoriosGerenciais|MESAS| -> Falha simulada"}},
    {"MemoriaFiscal",
     2,
     nada,
     "LeituraMemoriaFiscal",
     [](pos::TFuncoesPAF& p) {
       // The limits 1 and 3 reach the printer as the first two fields of the entry. The failure is
       // passed on to the caller as an exception, with no box.
       p.MemoriaFiscal(QStringLiteral("1"), QStringLiteral("3"), {}, {}, false, false, true, {});
       return std::string("-");
     },
     "raises",
     {},
     {"LeituraMemoriaFiscal|1|3|S -> Falha simulada"}},
    {"EspelhoMFD",
     2,
     nada,
     "PafMF_MFD_Espelho",
     [](pos::TFuncoesPAF& p) {
       // The log puts the range ahead of the file name, although the call names the file first.
       // Only the answer false tells of the failure, unlike the three rows that follow, which also
       // show the printer's message.
       return booleano(p.EspelhoMFD(QStringLiteral("espelho.txt"), QStringLiteral("1"),
                                    QStringLiteral("9"), {}, {}, false));
     },
     "false",
     {},
     {"PafMF_MFD_Espelho|1|9|espelho.txt -> Falha simulada"}},
    {"ArqAC1704",
     2,
     nada,
     "PafMF_MFD_Cotepe1704",
     [](pos::TFuncoesPAF& p) {
       // Only the days reach the printer: 09:00 on the 1st and 18:00 on the 15th are logged as
       // 01/03/2024 and 15/03/2024.
       return booleano(p.ArqAC1704(QStringLiteral("cotepe.txt"), {}, {},
                                   instante(2024, 3, 1, 9, 0, 0), instante(2024, 3, 15, 18, 0, 0),
                                   true));
     },
     "false",
     {"none: Falha simulada"},
     {"PafMF_MFD_Cotepe1704|01/03/2024|15/03/2024|cotepe.txt -> Falha simulada"}},
    {"ArquivoMF",
     2,
     nada,
     "PafMF_ArqMF_Binario",
     [](pos::TFuncoesPAF& p) { return booleano(p.ArquivoMF(QStringLiteral("mf.bin"))); },
     "false",
     {"none: Falha simulada"},
     {"PafMF_ArqMF_Binario|mf.bin|S -> Falha simulada"}},
    {"ArquivoMFD",
     2,
     nada,
     "PafMF_ArqMFD_Binario",
     [](pos::TFuncoesPAF& p) { return booleano(p.ArquivoMFD(QStringLiteral("mfd.bin"))); },
     "false",
     {"none: Falha simulada"},
     {"PafMF_ArqMFD_Binario|mfd.bin|0|0|S -> Falha simulada"}},
};

// The names are the ones used before the colon in the table's boxes. With no default branch,
// compilers that check switches over enumerations can point out a new icon that is not handled.
const char* icone(app::MessageIcon icone) {
  switch (icone) {
    case app::MessageIcon::none:
      return "none";
    case app::MessageIcon::information:
      return "information";
    case app::MessageIcon::warning:
      return "warning";
    case app::MessageIcon::error:
      return "error";
    case app::MessageIcon::question:
      return "question";
  }
  // Reached only for a value that none of the cases names, so that the function returns text in
  // that event too.
  return "?";
}

// Joins the printer fixture with the table's rows. EcfTest already derives from a test class, so
// only the parameter interface is added.
class ContratoECF : public EcfTest, public testing::WithParamInterface<Caso> {};

// The steps depend on their order: the printer is configured and opened, brought to the state of
// the row, its log emptied, and only then is the failure armed. The operation therefore meets the
// failure itself, and the log holds nothing but its own commands.
TEST_P(ContratoECF, AFailingPrinterGivesTheOperationsOwnAnswer) {
  const Caso& caso = GetParam();
  configura(caso.modelo, "EMISSOR0000000000001", "0,00");
  abreImpressora();
  // A customer is set, yet the rows for AbreCupomFiscal expect the three fields of AbreCupom to be
  // empty, so the CPF must not reach the printer at that step.
  app::gClienteCupom.CPF = QStringLiteral("11111111111");
  // Before the log is emptied and the failure armed: some of these steps send commands that would
  // otherwise appear in the expected log, or use up the failure before the operation starts.
  caso.prepara(ecf());
  ecf().LimpaComandos();
  ecf().FalharNaProxima(caso.falha, kFalha);

  // Stays empty only if neither the operation nor a handler assigns it, and no row expects an
  // empty answer.
  std::string resposta;
  try {
    // An exception skips the assignment, so the handlers below decide the answer.
    resposta = caso.opera(*paf_);
  } catch (const app::EAbort&) {
    // EAbort is handled ahead of the general case to be told apart: in VerificaJornadaFiscal it
    // follows a box that was already shown, whereas the rows with "raises" expect no box.
    resposta = "EAbort";
  } catch (const std::exception&) {
    // Only the fact of the exception is recorded; its type and text are not part of what the table
    // checks.
    resposta = "raises";
  }
  EXPECT_EQ(resposta, caso.resposta);
  // The boxes are turned into the "icon: text" form of the table, so a change of icon alone is
  // enough to fail a row.
  std::vector<std::string> caixas;
  for (const auto& caixa : dialogs_.shown())
    caixas.push_back(std::string(icone(caixa.icon)) + ": " + caixa.text.toStdString());
  EXPECT_EQ(caixas, caso.caixas);
  // The whole log must match, so a second attempt after the failure, or a command sent to clean
  // up, would fail the row.
  EXPECT_EQ(registro(), caso.registro);
  // Holds for every row, including those that end in an exception: an operation that leaves the
  // control active after a failure breaks the contract.
  EXPECT_EQ(paf_->sControleECFAtivo, 0);
  // No document is recorded for what the printer did not do.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from controledocecf")), QStringLiteral("0"));
}

// Each row becomes a test of its own, named after its first field, so one failing operation does
// not hide the others and can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Operacoes, ContratoECF, testing::ValuesIn(kCasos),
                         [](const testing::TestParamInfo<Caso>& caso) { return caso.param.name; });

}  // namespace
}  // namespace postest
