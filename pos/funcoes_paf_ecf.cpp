// The PAF-ECF object's other operations over the fiscal printer: its state and clock, the drawer,
// cash withdrawals and supplies, the fiscal day (X reading, Reducao Z), non-fiscal documents,
// programming and the fiscal-memory files. Each turns a printer failure into its own message or
// answer; the contract of each is in funcoes_paf.h.

#include <QSqlQuery>

#include <optional>
#include <string>

#include "app/data/database.h"
#include "app/devices/fiscal_ecf.h"
#include "app/modules/dm_fiscal.h"
#include "app/routines/dialog_service.h"
#include "app/routines/limites_da_nota.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/time/date_text.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

std::string s(const QString& text) {
  return text.toStdString();
}

// Printed lines need one byte per character: "ã" is two bytes in UTF-8 and one in CP1252. The
// plain s() above keeps UTF-8.
std::string oitoBits(const QString& text) {
  return fiscal::utf8ToCp1252(text.toStdString());
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// A whole number as the printer operations read one; EConvertError otherwise.
int inteiro(const QString& texto) {
  bool ok = false;
  // Surrounding spaces are accepted, so " 12 " gives 12. Empty text, "12a" or a number beyond the
  // range of int clears ok and ends in the exception.
  const int valor = texto.trimmed().toInt(&ok);
  if (!ok) throw fiscal::EConvertError("'" + s(texto) + "' não é um número inteiro válido");
  return valor;
}

// The day of `valor`, as written "DD/MM/YYYY" and read back.
fiscal::DateTime diaInteiro(fiscal::DateTime valor) {
  // Cuts the time of day, so an interval built from two of these depends on the calendar days
  // alone.
  return valor.datePart();
}

const QString kFalhaComunicacao = QStringLiteral("Falha de comunicação com ECF!");
const QString kErroImpressora = QStringLiteral("Erro ao comunicar com a impressora!");
const QString kErroImpressora3 = QStringLiteral("Erro ao comunicar com a impressora!!!");

}  // namespace

bool TFuncoesPAF::VerificaImpressoraLigada() {
  try {
    app::FiscalPrinter& impressora = ecf();
    // Dropping the connection and activating again makes the answer come from a fresh attempt, not
    // from a state left by an earlier operation.
    impressora.Desativar();
    impressora.Ativar();
    const bool ativo = impressora.Ativo();
    // The flag is set when activation returns normally but the printer still reports inactive. An
    // exception returns false without touching it.
    if (!ativo) sControleECFAtivo = 1;
    return ativo;
  } catch (const std::exception&) {
    return false;
  }
}

void TFuncoesPAF::AbreGavetaDinheiro() {
  try {
    app::FiscalPrinter& impressora = ecf();
    if (!impressora.GavetaAberta()) impressora.AbreGaveta();
  } catch (const std::exception&) {
    dialogs().messageBox(q("Erro de cominucação com a impressora!!!"), QString(),
                         app::MessageIcon::error, app::MessageButtons::ok);
  }
}

// Shared body of EfetuaSangria and EfetuaSuprimento; sangria picks the withdrawal, otherwise the
// supply.
void TFuncoesPAF::documentoCaixa(const QString& pValor, bool sangria) {
  // Read and bounded as every typed amount; a refusal says why and prints nothing.
  QString recusa;
  const std::optional<double> lido = app::LeValorDigitado(pValor, app::kLimiteValorDoCaixa, recusa);
  if (!lido) {
    dialogs().showMessage(recusa);
    return;
  }
  try {
    const double valor = *lido;
    // A zero or negative amount that passed the reading ends here without message, document or
    // record.
    if (valor <= 0) return;
    if (sangria) {
      ecf().Sangria(valor, {}, "SANGRIA", "DINHEIRO", 0);
    } else {
      ecf().Suprimento(valor, {}, "SUPRIMENTO", "DINHEIRO", 0);
    }
    // Runs after the printer call has returned, so a document the printer refused with an
    // exception leaves no record.
    GravaDadosDocECF(q("CN"), 0);
  } catch (const std::exception&) {
    dialogs().showMessage(kFalhaComunicacao);
  }
}

void TFuncoesPAF::EfetuaSangria(const QString& pValor) {
  documentoCaixa(pValor, true);
}

void TFuncoesPAF::EfetuaSuprimento(const QString& pValor) {
  documentoCaixa(pValor, false);
}

void TFuncoesPAF::LeituraX(bool Arquivo, const QString& NomeArquivo) {
  try {
    if (Arquivo) {
      ecf().LeituraXSerial(s(NomeArquivo));
    } else {
      ecf().LeituraX();
    }
  } catch (const std::exception&) {
    dialogs().showMessage(kFalhaComunicacao);
  }
}

void TFuncoesPAF::AbreJornadaFiscal(double pValor) {
  try {
    // The X reading comes first, and if it fails the supply is not attempted. With pValor zero or
    // negative the reading is all that is issued.
    ecf().LeituraX();
    if (pValor > 0) {
      ecf().Suprimento(pValor, {}, "SUPRIMENTO", "DINHEIRO", 0);
      GravaDadosDocECF(q("CN"), 0);
    }
  } catch (const std::exception&) {
    dialogs().showMessage(kErroImpressora);
  }
}

void TFuncoesPAF::FecharAbreJornadaFiscal(fiscal::DateTime DataHora) {
  try {
    ecf().ReducaoZ(DataHora);
  } catch (const std::exception&) {
    dialogs().showMessage(kErroImpressora);
  }
}

// Issues the Reducao Z of a movement day other than today. With the movement on 10/05 and the
// clock on 10/05 it warns and aborts; with the clock on 11/05 it goes on. The date check stands
// outside the try, so EAbort, or a failure to read the movement date, goes up to the caller.
void TFuncoesPAF::EmiteReducaoZ() {
  if (ecf().DataMovimento().datePart() == relogio().now().datePart()) {
    dialogs().warning(q("Para emitir a redução do dia, use a opção para fechar a Jornada Fiscal!"));
    throw app::EAbort();
  }
  try {
    // Passes a default argument, where FecharAbreJornadaFiscal hands over the date and time its
    // caller gave.
    ecf().ReducaoZ({});
  } catch (const std::exception&) {
    dialogs().messageBox(kErroImpressora, QString(), app::MessageIcon::error,
                         app::MessageButtons::ok);
  }
}

// Has three outcomes: true when the day can go on, false when a Z or an X reading is needed first,
// and EAbort when the printer could not be asked. Callers must not treat the abort as a false.
bool TFuncoesPAF::VerificaJornadaFiscal() {
  try {
    const fiscal::DateTime hoje = relogio().now().datePart();
    const fiscal::DateTime movimento = ecf().DataMovimento().datePart();
    if (hoje > movimento) return false;  // the Reducao Z of an earlier day is pending
    if (hoje == movimento && ecf().Estado() == app::estRequerX) return false;  // day not opened
    // Also reached when the movement date is later than the clock: movement 12/05 with today 11/05
    // gives true, whatever the printer state.
    return true;
  } catch (const std::exception&) {
    dialogs().warning(kErroImpressora3);
    // Thrown from inside the handler, so this same catch does not swallow it.
    throw app::EAbort();
  }
}

bool TFuncoesPAF::VerificaCupomAberto() {
  try {
    // Every state other than estLivre counts as open, including estRequerX, which
    // VerificaJornadaFiscal reads as a day not yet opened.
    return ecf().Estado() != app::estLivre;
  } catch (const std::exception&) {
    dialogs().messageBox(q("Erro ao cominicar com o ECF!"), QString(), app::MessageIcon::error,
                         app::MessageButtons::ok);
    // After the message the answer is the same as for a free printer, so false alone does not tell
    // the two apart.
    return false;
  }
}

// Finds today's highest COO recorded under "RV" and looks at the order that carries it. If coupon
// 1234 belongs to an order with confirmada "N", the answer is false. There is no catch here, so a
// database exception reaches the caller.
bool TFuncoesPAF::VerificaCupomFiscalFechado() {
  app::Database& conexao = bancoExigido();
  QSqlQuery ultimo = conexao.execute(q("select max(c.coo) from controledocecf c "
                                       "where c.sigla = :pSigla and c.data = :pdata"),
                                     {q("RV"), app::toQDate(relogio().now())});
  // max() without grouping yields one row even when nothing matches, holding null, and toInt turns
  // that null into 0.
  const int coo = ultimo.next() ? ultimo.value(0).toInt() : 0;
  // No coupon today: nothing is waiting for its confirmation (COO 0 is every order without a
  // coupon).
  if (coo <= 0) return true;
  QSqlQuery pedido =
      conexao.execute(q("select p.confirmada from pedido p where p.coo = :pCOO"), {coo});
  // Only "N" blocks. A coupon without an order, a null or any other value counts as closed;
  // trimming lets a space-padded "N" still match.
  return !pedido.next() || pedido.value(0).toString().trimmed() != QLatin1String("N");
}

double TFuncoesPAF::RetornaVBECF() {
  try {
    return ecf().VendaBruta();
  } catch (const std::exception&) {
    dialogs().messageBox(q("Erro na comunicação com o ECF!!"), QString(), app::MessageIcon::error,
                         app::MessageButtons::ok);
    // Zero is also a possible reading, so the message is what tells the operator that it failed.
    return 0;
  }
}

bool TFuncoesPAF::RetornaDataHoraECF(QString& Mensagem, QString& pData, QString& pHora) {
  try {
    // One reading for both, so that date and time never come from two sides of midnight.
    const fiscal::DateTime agora = ecf().DataHora();
    // In these masks mm is the month and nn the minutes. If the reading above throws, pData and
    // pHora keep what the caller had in them.
    pData = qs(fiscal::FormatDatePtBr("dd/mm/yyyy", agora));
    pHora = qs(fiscal::FormatDateTimePtBr("hh:nn:ss", agora));
    return true;
  } catch (const std::exception&) {
    Mensagem = q("Falha na comunicação com o ECF");
    return false;
  }
}

// Fills a local copy and publishes it in one assignment at the end. If a reading throws halfway,
// the exception reaches the caller and gDadosECF keeps its previous contents whole.
void TFuncoesPAF::CapturaDadosECF() {
  app::FiscalPrinter& impressora = ecf();
  app::TDadosECF dados;
  dados.Serial = qs(impressora.NumSerie());
  dados.GT = impressora.GrandeTotal();
  const fiscal::DateTime agora = impressora.DataHora();
  dados.Data = agora.datePart();
  const fiscal::DateTimeParts partes = agora.parts();
  // The time is placed on 30/12/1899, day zero of this date format, so 14:30:05 carries no real
  // date. The unchecked dereference relies on the hour, minute and second coming from an existing
  // DateTime.
  dados.Hora =
      *fiscal::DateTime::fromParts({1899, 12, 30, partes.hour, partes.minute, partes.second, 0});
  app::gDadosECF = dados;
}

// Type 0 opens a coupon linked to pCOO and type 1 a managerial report; any other value opens
// nothing and still returns true. Printer exceptions pass to the caller, unlike in the line and
// closing methods, which turn them into false.
bool TFuncoesPAF::AbreCupomNaoFiscalECF(int pTipoRel, const QString& pFormaPag, const QString& pCOO,
                                        double pValor) {
  if (pTipoRel == 0) {
    ecf().AbreCupomVinculado(s(pCOO), s(pFormaPag), pValor);
  } else if (pTipoRel == 1) {
    // An index below 1 is sent as 0, so -1 becomes 0 while 3 stays 3.
    ecf().AbreRelatorioGerencial(gIndiceGerencial < 1 ? 0 : gIndiceGerencial);
  }
  return true;
}

// pTipoRel must be the one given to AbreCupomNaoFiscalECF, since it selects which kind of document
// receives the line.
bool TFuncoesPAF::ImprimeLinhaDocNaoFiscalECF(int pTipoRel, const QString& pTexto) {
  try {
    if (pTipoRel == 0) {
      ecf().LinhaCupomVinculado(oitoBits(pTexto));
    } else if (pTipoRel == 1) {
      ecf().LinhaRelatorioGerencial(oitoBits(pTexto), 0);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TFuncoesPAF::FechaCupomNaoFiscalECF() {
  try {
    // One call closes either kind of document, so no type is needed here.
    ecf().FechaRelatorio();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TFuncoesPAF::CancelarCupomNaoFiscal() {
  // Not guarded: the caller has to handle a printer exception.
  ecf().CancelaNaoFiscal();
}

void TFuncoesPAF::AdicionarAliquotaECF(const QString& pAliq, int /*pTipo*/) {
  try {
    // The text is parsed inside the try, so an exception from the parsing gives the same warning
    // as one from the printer.
    ecf().ProgramaAliquota(fiscal::ParseFloatAnySep(s(pAliq)), "T", {});
  } catch (const std::exception&) {
    dialogs().warning(q("Erro ao cadastrar aliquota!!!"));
  }
}

void TFuncoesPAF::AdicionarFormaPagtoECF(const QString& pFormaPag) {
  try {
    ecf().ProgramaFormaPagamento(s(pFormaPag), true, {});
  } catch (const std::exception&) {
    dialogs().warning(q("Erro ao cadastrar aliquota!!!"));
  }
}

void TFuncoesPAF::AdicionarRelatorioGerencialECF(const QString& pDescricao) {
  try {
    ecf().ProgramaRelatoriosGerenciais(s(pDescricao), {});
  } catch (const std::exception&) {
    dialogs().warning(q("Erro ao cadastrar indice!!!"));
  }
}

void TFuncoesPAF::MemoriaFiscal(const QString& pInicio, const QString& pFim,
                                fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool pTipo,
                                bool pInterval, bool pTipoLeitura, const QString& pNomeArq) {
  app::FiscalPrinter& impressora = ecf();
  // pTipo chooses the reading that takes a file name, and pInterval chooses dates over numbers.
  // The text bounds are parsed only in the number branches, so they may be empty when dates are
  // used. Nothing is caught here: a bound such as "12a" reaches the caller as EConvertError.
  if (pTipo) {
    if (pInterval) {
      impressora.LeituraMemoriaFiscalSerial(pDatai, pDataf, s(pNomeArq), pTipoLeitura);
    } else {
      impressora.LeituraMemoriaFiscalSerial(inteiro(pInicio), inteiro(pFim), s(pNomeArq),
                                            pTipoLeitura);
    }
  } else if (pInterval) {
    impressora.LeituraMemoriaFiscal(pDatai, pDataf, pTipoLeitura);
  } else {
    impressora.LeituraMemoriaFiscal(inteiro(pInicio), inteiro(pFim), pTipoLeitura);
  }
}

bool TFuncoesPAF::EspelhoMFD(const QString& pArquivo, const QString& pInicio, const QString& pFim,
                             fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool pinterval) {
  try {
    if (pinterval) {
      ecf().PafMF_MFD_Espelho(diaInteiro(pDatai), diaInteiro(pDataf), s(pArquivo));
    } else {
      ecf().PafMF_MFD_Espelho(inteiro(pInicio), inteiro(pFim), s(pArquivo));
    }
    return true;
  } catch (const std::exception&) {
    // Fails without a message, so the caller must report it; ArqAC1704 shows the exception's text
    // itself.
    return false;
  }
}

bool TFuncoesPAF::ArqAC1704(const QString& pArquivo, const QString& pInicio, const QString& pFim,
                            fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool pinterval) {
  try {
    if (pinterval) {
      ecf().PafMF_MFD_Cotepe1704(diaInteiro(pDatai), diaInteiro(pDataf), s(pArquivo));
    } else {
      ecf().PafMF_MFD_Cotepe1704(inteiro(pInicio), inteiro(pFim), s(pArquivo));
    }
    return true;
  } catch (const std::exception& erro) {
    // The exception's own text is shown, so the operator sees the cause and not a fixed phrase.
    // ArquivoMF and ArquivoMFD do the same.
    dialogs().showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

bool TFuncoesPAF::ArquivoMF(const QString& pArquivo) {
  try {
    ecf().PafMF_ArqMF_Binario(s(pArquivo), true);
    return true;
  } catch (const std::exception& erro) {
    dialogs().showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

bool TFuncoesPAF::ArquivoMFD(const QString& pArquivo) {
  try {
    ecf().PafMF_ArqMFD_Binario(s(pArquivo), {}, {}, true);
    return true;
  } catch (const std::exception& erro) {
    dialogs().showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

QString TFuncoesPAF::RemoveAspas(const QString& pTexto) {
  QString texto = pTexto;
  // remove() edits the string in place, hence the copy of the const parameter. Every double quote
  // goes, not just an outer pair: a"b"c becomes abc. Single quotes stay.
  return texto.remove(QLatin1Char('"'));
}

}  // namespace pos
