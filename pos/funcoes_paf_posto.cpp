// The fuel station's managerial reports on the fiscal printer (calibration, totaliser
// discontinuity, physical stock, losses, the three communication alerts), the markers of the
// printed loss rows, and the small queries of the fuel routines.

#include <QSqlQuery>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/data/database.h"
#include "app/devices/fiscal_printer.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_text.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

// Builds each fuel report as a closure of printed lines and hands it to relatorio, which opens the
// printer report, runs the closure and closes the report even when the closure throws. The
// data-set reports walk from the current row to the end, so the caller places the cursor first and
// finds it past the last row afterwards. Fuel losses, lost communication and its return are marked
// as printed in the database row by row, right after their lines are sent. Small helpers give
// readings and times a fixed layout, and the methods at the end run one SQL statement each on
// bancoExigido().
QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Three decimals with "," and no thousands.
QString milesimos(double valor) {
  return qs(fiscal::FormatNumberPtBr("0.000", valor));
}

QString zeros(const QString& texto, int largura) {
  return qs(app::ZerosEsquerda(texto.toStdString(), largura));
}

// A totaliser reading in its 11-character slot (a wider one is printed whole).
QString encerrante(double valor) {
  // With 1234.5 the text is "1234,500", eight characters, and three zeros on the left make it
  // "0001234,500".
  return zeros(milesimos(valor), 11);
}

QString volumeEstoque(double valor) {
  return qs(app::FormataEncerrante(valor));
}

const QString kBrancos = QString(44, u' ');

// A title followed by blanks up to 44 characters.
QString titulo(const char* texto) {
  // leftJustified only pads: a title longer than 44 characters is kept whole, not cut.
  return q(texto).leftJustified(44, u' ');
}

// Drops the date and keeps the clock time as 0 to 86399, so 01:02:05 gives 3725. Two results can
// be subtracted only as times of one day; RelatorioSemComunicacao treats the change of day on its
// own.
int segundosDoDia(fiscal::DateTime hora) {
  const fiscal::DateTimeParts p = hora.parts();
  return static_cast<int>(p.hour * 3600 + p.minute * 60 + p.second);
}

// "hh:mm:ss" of a number of seconds.
QString horario(int segundos) {
  // The hours are not wrapped at 24 and each part is padded to two digits: 3725 gives "01:02:05".
  // A negative count would put a sign inside the parts, so callers pass a time of day or an
  // absolute difference.
  return QStringLiteral("%1:%2:%3")
      .arg(segundos / 3600, 2, 10, QLatin1Char('0'))
      .arg(segundos / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

QString horaDe(const app::Field& campo) {
  return horario(segundosDoDia(campo.asDateTime()));
}

}  // namespace

// Runs corpo between the opening and the closing of report number indice. The answer of
// Abre_RelatorioGerencial is not looked at, so corpo runs even after an opening that reported
// failure. The opening stands outside the try: if it throws, nothing is closed and corpo never
// starts.
void TFuncoesPAF::relatorio(int indice, const std::function<void()>& corpo) {
  Abre_RelatorioGerencial(indice);
  try {
    corpo();
  } catch (...) {
    // A report ended by an error is not left open on the printer.
    FechaRelatorioGerencial(0);
    // The error goes on to the caller after the closing, so a report that stopped halfway is not
    // taken for a complete one.
    throw;
  }
  FechaRelatorioGerencial(0);
}

// Prints the values once for reading and once more as a single "#AB" record. For nozzle "3",
// readings 1234.5 and 1254.5 and quantity 20, the record is "#AB:B3 EI0001234,500 EF0001254,500
// V20,000". Bico goes in as received, without the two-digit padding of the other records.
void TFuncoesPAF::RelatorioAfericao(int Codigo, const QString& Bico, const QString& Combustivel,
                                    double quantiade, double EI, double EF) {
  relatorio(gIndiceAfericao, [&] {
    ImprimeRelatorioGerencial(titulo("AFERICAO DE BICO"));
    ImprimeRelatorioGerencial(kBrancos);
    ImprimeRelatorioGerencial(q("COD.PROD: ") + QString::number(Codigo));
    ImprimeRelatorioGerencial(q("NUM.BICO: ") + Bico);
    // Ten characters of label and at most 32 of name stay within the 44 columns used for the
    // titles.
    ImprimeRelatorioGerencial(q("ESPPECIE: ") + Combustivel.left(32));
    ImprimeRelatorioGerencial(q("QUANTIDADE: ") + milesimos(quantiade));
    ImprimeRelatorioGerencial(kBrancos);
    ImprimeRelatorioGerencial(q("#AB:B") + Bico + q(" EI") + encerrante(EI) + q(" EF") +
                              encerrante(EF) + q(" V") + milesimos(quantiade));
  });
}

// Only the date of Data and only the clock time of hora are printed, so the two may come from
// different values. The closing "#DE" record repeats the nozzle, padded to two digits ("3" becomes
// "03"), and both readings in their 11-character slots.
void TFuncoesPAF::RelatorioDescontinuidadeEncerrante(
    const QString& Bomba, const QString& Bico, const QString& Motivo, const QString& Justifica,
    const QString& Justifica1, const QString& Justifica2, const QString& Medidas,
    const QString& Medidas1, const QString& Medidas2, fiscal::DateTime Data, fiscal::DateTime hora,
    double EI, double EF) {
  relatorio(gIndiceDescontinua, [&] {
    ImprimeRelatorioGerencial(titulo("DESCONTINUIDADE DE ENCERRANTES"));
    ImprimeRelatorioGerencial(kBrancos);
    ImprimeRelatorioGerencial(q("Numero Bomba: ") + Bomba);
    ImprimeRelatorioGerencial(q("Numero Bico: ") + Bico);
    ImprimeRelatorioGerencial(q("Data Ocorrencia: ") +
                              qs(fiscal::FormatDatePtBr("dd/mm/yyyy", Data)));
    ImprimeRelatorioGerencial(q("Hora Ocorrencia: ") + horario(segundosDoDia(hora)));
    ImprimeRelatorioGerencial(q("Motivo Ocorrencia: ") + Motivo);
    ImprimeRelatorioGerencial(q("Justificativa: "));
    // The three parts are printed even when empty, so the block keeps the same number of print
    // calls; the measures below do likewise.
    for (const QString* linha : {&Justifica, &Justifica1, &Justifica2})
      ImprimeRelatorioGerencial(*linha);
    ImprimeRelatorioGerencial(q("Medidas: "));
    for (const QString* linha : {&Medidas, &Medidas1, &Medidas2})
      ImprimeRelatorioGerencial(*linha);
    ImprimeRelatorioGerencial(q("#DE:B") + zeros(Bico, 2) + q(" EI") + encerrante(EI) + q(" EF") +
                              encerrante(EF));
  });
}

// Prints one "#EF" record per tank from the current row on. The data set is not rewound: one
// already at its end gives a report with the title alone. Nothing is written to the database, so
// it can be printed again.
void TFuncoesPAF::RelatorioEstoqueCombustivel(app::ClientDataSet& CdsTanqueEstoque) {
  relatorio(gIndiceEstFisico, [&] {
    ImprimeRelatorioGerencial(q("ESTOQUE FISICO DE COMBUSTÍVEIS"));
    for (; !CdsTanqueEstoque.eof(); CdsTanqueEstoque.next()) {
      // Looks the field up in the row the cursor stands on, so values must be read before the loop
      // calls next().
      const auto campo = [&](const char* nome) -> app::Field& {
        return CdsTanqueEstoque.fieldByName(q(nome));
      };
      ImprimeRelatorioGerencial(q("#EF:TA=") + zeros(campo("TANQUE_NUMERO").asString(), 2) +
                                q(" VOL=") + volumeEstoque(campo("EST_FISICO").asFloat()) + q(" ") +
                                campo("DESCRICAO").asString());
    }
  });
}

// Same layout as the stock report, but each row printed is also marked, which makes the printing
// leave a trace in tanque_perdas.
void TFuncoesPAF::RelatorioPerdaCombustive(app::ClientDataSet& CdsTanquePerda) {
  relatorio(gIndicePerdaEst, [&] {
    ImprimeRelatorioGerencial(q("PERDA DE COMBUSTÍVEIS"));
    for (; !CdsTanquePerda.eof(); CdsTanquePerda.next()) {
      const auto campo = [&](const char* nome) -> app::Field& {
        return CdsTanquePerda.fieldByName(q(nome));
      };
      ImprimeRelatorioGerencial(q("#PE:TQ=") + zeros(campo("TANQUE_NUMERO").asString(), 2) +
                                q(" VOL=") + volumeEstoque(campo("QUANTIDADE").asFloat()) + q(" ") +
                                campo("DESCRICAO").asString());
      // Marked only after its line was sent: if printing throws, this row and those after it are
      // not marked by this run.
      GravaPerdaCombustivelImpresso(campo("ID").asInteger());
    }
  });
}

// Prints a block per nozzle, ending with its "#PC" record, and then sets the row's impresso to 1.
// RelatorioRetornoComunicacao later works on the same table with the value 2.
void TFuncoesPAF::RelatorioPerdaComunicacao(app::ClientDataSet& CdsBicoComunica) {
  relatorio(gIndicePerdaCom, [&] {
    ImprimeRelatorioGerencial(titulo("ALERTA: PERDA DE COMUNICACAO"));
    ImprimeRelatorioGerencial(kBrancos);
    for (; !CdsBicoComunica.eof(); CdsBicoComunica.next()) {
      const auto campo = [&](const char* nome) -> app::Field& {
        return CdsBicoComunica.fieldByName(q(nome));
      };
      ImprimeRelatorioGerencial(q("COD.PROD: ") + campo("ID_PRODUTO").asString());
      // With a two-character nozzle number the label, the dash and 35 characters of fuel name fill
      // exactly 44 columns.
      ImprimeRelatorioGerencial(q("BICO: ") + campo("NUM_BICO").asString() + q("-") +
                                campo("COMBUSTIVEL").asString().left(35));
      ImprimeRelatorioGerencial(q("INICIO: ") + horaDe(campo("INICIO")));
      ImprimeRelatorioGerencial(q("#PC:B") + zeros(campo("NUM_BICO").asString(), 2) + q(" EF") +
                                encerrante(campo("EF").asFloat()));
      ImprimeRelatorioGerencial(kBrancos);
      GravaRegistrodePerdaImpresso(campo("ID").asInteger(), 1);
    }
  });
}

// Differs from the loss report in showing both ends of the interruption and its length, and in
// setting impresso to 2.
void TFuncoesPAF::RelatorioRetornoComunicacao(app::ClientDataSet& CdsBicoComunica) {
  relatorio(gIndiceRetCom, [&] {
    ImprimeRelatorioGerencial(titulo("ALERTA: RETORNO DE COMUNICACAO"));
    ImprimeRelatorioGerencial(kBrancos);
    for (; !CdsBicoComunica.eof(); CdsBicoComunica.next()) {
      const auto campo = [&](const char* nome) -> app::Field& {
        return CdsBicoComunica.fieldByName(q(nome));
      };
      const int inicio = segundosDoDia(campo("INICIO").asDateTime());
      const int fim = segundosDoDia(campo("FIM").asDateTime());
      ImprimeRelatorioGerencial(q("COD.PROD: ") + campo("ID_PRODUTO").asString());
      ImprimeRelatorioGerencial(q("BICO:") + campo("NUM_BICO").asString() + q("-") +
                                campo("COMBUSTIVEL").asString().left(35));
      // The length is the distance between two clock times with the dates left out: 10:15:00 to
      // 10:47:30 gives 00:32:30. The absolute value keeps horario from receiving a negative count.
      ImprimeRelatorioGerencial(q("INICIO: ") + horario(inicio) + q(" FIM: ") + horario(fim) +
                                q(" TEMPO: ") + horario(std::abs(fim - inicio)));
      ImprimeRelatorioGerencial(q("#RC:B") + zeros(campo("NUM_BICO").asString(), 2) + q(" EF") +
                                encerrante(campo("EI").asFloat()));
      ImprimeRelatorioGerencial(kBrancos);
      GravaRegistrodePerdaImpresso(campo("ID").asInteger(), 2);
    }
  });
}

// Lists nozzles still without communication, measuring up to the time of the last fiscal document
// instead of a stored end. It leaves impresso as it was, unlike the two other alerts.
void TFuncoesPAF::RelatorioSemComunicacao(app::ClientDataSet& CdsBicoComunica) {
  relatorio(gIndiceSemCom, [&] {
    ImprimeRelatorioGerencial(q("ALERTA: SEM COMUNICACAO").leftJustified(37, u' '));
    ImprimeRelatorioGerencial(kBrancos);
    // Taken once before the loop, so every nozzle is measured against the same end.
    const int fim = segundosDoDia(app::gHoraUltimoDocECF);
    for (; !CdsBicoComunica.eof(); CdsBicoComunica.next()) {
      const auto campo = [&](const char* nome) -> app::Field& {
        return CdsBicoComunica.fieldByName(q(nome));
      };
      const int inicio = segundosDoDia(campo("INICIO").asDateTime());
      QString tempo;
      // Only the dates are compared. A row of the printer's current movement date, or of a later
      // one, takes the plain difference below.
      if (ecf().DataMovimento().datePart() > campo("DATA_MOVIMENTO").asDateTime().datePart()) {
        // Across the end of the movement day: up to 23:59:59, then the new day's part.
        const int antes = 86399 - inicio;
        int h1 = antes / 3600;
        int m1 = antes / 60 % 60;
        int s = antes % 60 + fim % 60;
        // One carry is enough, as two parts of at most 59 add up to no more than 118. With 29
        // seconds from the first day and 45 from the next, 74 becomes 14 and one minute is
        // carried.
        if (s >= 60) {
          s -= 60;
          ++m1;
        }
        int m = m1 + fim / 60 % 60;
        // The minutes may already hold the carried one, so they reach 119 at most and again a
        // single carry into the hours is enough.
        if (m >= 60) {
          m -= 60;
          ++h1;
        }
        const int h = h1 + fim / 3600;
        // The parts are not padded here: 0 hours, 20 minutes and 4 seconds print as "0:20:4",
        // while the other branch would give "00:20:04".
        tempo = QStringLiteral("%1:%2:%3").arg(h).arg(m).arg(s);
      } else {
        tempo = horario(std::abs(fim - inicio));
      }
      ImprimeRelatorioGerencial(q("COD.PROD: ") + campo("ID_PRODUTO").asString());
      ImprimeRelatorioGerencial(q("BICO: ") + campo("NUM_BICO").asString() + q("-") +
                                campo("COMBUSTIVEL").asString().left(35));
      ImprimeRelatorioGerencial(q("INICIO: ") + horario(inicio) + q(" FIM: ") + horario(fim) +
                                q(" TEMPO: ") + tempo);
      ImprimeRelatorioGerencial(q("#SC:B") + zeros(campo("NUM_BICO").asString(), 2) + q(" EF") +
                                encerrante(campo("EF").asFloat()));
      ImprimeRelatorioGerencial(kBrancos);
    }
  });
}

void TFuncoesPAF::GravaPerdaCombustivelImpresso(int pID) {
  bancoExigido().execute(q("update tanque_perdas tq set tq.impresso = 1 where tq.id = :pID"),
                         {pID});
}

// pImpresso tells which report printed the row: 1 from RelatorioPerdaComunicacao, 2 from
// RelatorioRetornoComunicacao. The later call overwrites the earlier value.
void TFuncoesPAF::GravaRegistrodePerdaImpresso(int pID, int pImpresso) {
  bancoExigido().execute(q("update bico_comunica bi set bi.impresso = :pImpresso "
                           "where bi.id = :pID"),
                         {pImpresso, pID});
}

// Empties the whole table without a condition, so rows whose alert was not printed yet go too.
void TFuncoesPAF::LimpaInformacaoPerdaComunicacao() {
  bancoExigido().execute(q("delete from bico_comunica"));
}

// Answers whether at least one placas_abastec row exists for the nozzle on that day. The time of
// day in pData is cut off before binding, and the first row found settles the answer.
bool TFuncoesPAF::VerificaRegistro1320(const QString& pBico, fiscal::DateTime pData) {
  QSqlQuery consulta =
      bancoExigido().execute(q("select p.data from placas_abastec p, "
                               "bicos_abastec bi where p.id_bico = bi.id "
                               "and bi.bico_concentrador = :pBico "
                               "and p.data = :pData"),
                             {app::ParametroBico(pBico), app::toQDateTime(pData.datePart())});
  return consulta.next();
}

// Counts order lines, not litres: two lines of the same fuel in one order count as 2. The join
// leaves out lines whose product is not in produtos or is not flagged "S" as fuel.
int TFuncoesPAF::RetornaTotalAbastcimentoCupom(int pIDCupom) {
  QSqlQuery consulta = bancoExigido().execute(q("select count(i.idpedido) as total "
                                                "from pedido_itens i, produtos p "
                                                "where p.id = i.idproduto "
                                                "and i.idpedido = :pIDCupom "
                                                "and p.combustivel = :pCombustivel"),
                                              {pIDCupom, q("S")});
  return consulta.next() ? consulta.value(0).toInt() : 0;
}

double TFuncoesPAF::RetornaVolPerdaPendente(const QString& pBico) {
  QSqlQuery consulta = bancoExigido().execute(q("select sum(b.volume) as Volume "
                                                "from bico_perdas b where b.numbico = :pBico "
                                                "and b.pendente = :pPendente"),
                                              {app::ParametroBico(pBico), q("S")});
  return consulta.next() ? consulta.value(0).toDouble() : 0;
}

}  // namespace pos
