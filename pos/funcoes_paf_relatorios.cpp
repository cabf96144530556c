// The PAF-ECF object's small documents: the restaurant's managerial reports (open tables,
// transfers between tables) and the cash documents (withdrawal, supply, sale on credit, cash
// closing), as managerial reports on the fiscal printer or as raw text on a receipt printer.

#include <QSqlQuery>

#include <vector>

#include "app/data/display_format.h"
#include "app/devices/raw_printers.h"
#include "app/modules/impressao_texto.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/numbers/number_text.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

// Writes each document along one of two routes. The managerial reports go line by line to the
// fiscal printer between Abre_RelatorioGerencial and FechaRelatorioGerencial. The NFCe variants
// collect the whole text in one string, with a line break after most lines and a form feed at the
// end of a page, and send it in a single call to ImprimeTextoBruto. That call gets its printers
// from impressoras(), which the fiscal withdrawal also uses for its lines. The two credit-sale
// documents share one list of lines, so a change there reaches both.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Two decimals after a comma and no thousands separator: 1234.5 gives "1234,50".
QString dinheiro(double valor) {
  return QString::fromStdString(fiscal::FormatNumberPtBr("0.00", valor));
}

// In these masks "mm" is the month and "nn" the minutes, so a time is written "hh:nn", never
// "hh:mm".
QString data(const char* mascara, fiscal::DateTime valor) {
  return app::formatDateTimeMask(q(mascara), valor);
}

const QString kCRLF = QStringLiteral("\r\n");
const QString kBranca = QString(44, u' ');
const QString kTracos48 = QString(48, u'-');
const QChar kSaltoPagina(0x0C);
const QChar kEsc(0x1B);

// Lives as long as the program, so the reference that impressoras() hands out stays valid.
app::SystemRawPrinters kImpressorasDoSistema;

// The lines of the acknowledgment of a sale on credit.
std::vector<QString> linhasVendaPrazo(fiscal::DateTime pData, double pValor,
                                      const QString& pCliente) {
  // The title must stay first and the list must not be empty: EmiteGerencialVendaPrazoNFCe takes
  // front() as the title and treats it apart. The customer's name is cut to 33 characters, which
  // with its nine-character label stays within 44 columns.
  return {q("              VENDA A PRAZO                 "),
          q("DATA: ") + data("dd/mm/yyyy", pData),
          q("VALOR DO COMPRA: ") + dinheiro(pValor),
          q("CLIENTE: ") + pCliente.left(33),
          kBranca,
          kBranca,
          kBranca,
          q("   --------------------------------------   "),
          q("           ASSINATURA DO CLIENTE            "),
          kBranca,
          q("     RECONHEÇO E PAGAREI A DIVIDA ACIMA     "),
          kBranca};
}

}  // namespace

// A printer set given to the object wins over the system's, so all raw text of this object can be
// redirected in one place.
app::RawPrinters& TFuncoesPAF::impressoras() const {
  return impressoras_ != nullptr ? *impressoras_ : kImpressorasDoSistema;
}

// When the opening answers false, neither a line nor the closing is sent, and the caller is not
// told. MesasAbertas and MesasTransferidas do not use this method because they print whatever the
// opening answered.
void TFuncoesPAF::relatorioGerencial(int indice, const std::vector<QString>& linhas) {
  if (!Abre_RelatorioGerencial(indice)) return;
  for (const QString& linha : linhas)
    ImprimeRelatorioGerencial(linha);
  FechaRelatorioGerencial(0);
}

// ---------------------------------------------------------------------------------------------
// Restaurant tables

void TFuncoesPAF::MesasAbertas(app::ClientDataSet& pCdsMesas) {
  // The active() test comes first, so isEmpty() is asked only of an open data set. Leaving before
  // the opening avoids a report that holds nothing but its title.
  if (!pCdsMesas.active() || pCdsMesas.isEmpty()) return;
  // The lines are printed whatever the opening answered: the operator sees each failure.
  Abre_RelatorioGerencial(gIndiceMesaAbr);
  ImprimeRelatorioGerencial(q("MESAS ABERTAS"));
  ImprimeRelatorioGerencial(QString());
  const auto campo = [&](const char* nome) -> app::Field& {
    return pCdsMesas.fieldByName(q(nome));
  };
  // Rewinds first, so the caller's position does not matter; the cursor is left at the end and is
  // not put back.
  for (pCdsMesas.first(); !pCdsMesas.eof(); pCdsMesas.next()) {
    ImprimeRelatorioGerencial(q("Numero: ") + campo("NUMERO_MESA").asString().trimmed() +
                              q(" Data: ") + data("dd/mm/yyyy", campo("DATA").asDateTime()) +
                              q(" Hora: ") + data("hh:nn:ss", campo("HORA").asDateTime()));
  }
  FechaRelatorioGerencial(0);
}

void TFuncoesPAF::MesasTransferidas() {
  // The values are read below by column position, so a change in the select list shifts the
  // indexes: 4 is preco_total and 5 is quant. Items with a null id_mesa_origem fail the "> 0" test
  // and are left out.
  QSqlQuery itens = bancoExigido().execute(
      q("select i.numero_mesa_orig,m.numero_mesa,i.id_produto,i.descricao,i.preco_total,i.quant "
        "from mesas_abertas m, mesas_itens i where i.id_mesa = m.id and m.status = 0 "
        "and i.id_mesa_origem > 0 order by m.id, i.id"));
  // This call both tests for an empty result and steps onto the first row. The loop is a do-while
  // for that reason: another next() before the first print would lose a row.
  if (!itens.next()) return;
  Abre_RelatorioGerencial(gIndiceTransfMesa);
  ImprimeRelatorioGerencial(q("TRANSFERENCIAS ENTRE MESAS"));
  ImprimeRelatorioGerencial(QString());
  do {
    ImprimeRelatorioGerencial(
        q("Orig.: ") + itens.value(0).toString().trimmed() + q(" Dest.: ") +
        itens.value(1).toString().trimmed() + q(" Prod.: ") + itens.value(3).toString().left(22) +
        q(" Qtde: ") +
        QString::fromStdString(fiscal::FormatNumberPtBr("0.000", itens.value(5).toDouble())) +
        q(" Valor: ") + dinheiro(itens.value(4).toDouble()));
  } while (itens.next());
  FechaRelatorioGerencial(0);
}

// ---------------------------------------------------------------------------------------------
// Withdrawal, supply and sale on credit

void TFuncoesPAF::EmiteGerencialSangria(const QString& pCaixa, const QString& pOperador,
                                        fiscal::DateTime pData, double pValor) {
  // Opened before the question and closed after it, whatever the operator answers. The withdrawal
  // lines do not pass through this report: on a yes they go to the receipt printer read from the
  // settings in executableDir_, and nothing is printed if that printer does not open.
  Abre_RelatorioGerencial(gIndiceGerencial);
  if (dialogs().messageBox(q("Deseja imprimir a Sangria ? "), q("Confirmação"),
                           app::MessageIcon::question,
                           app::MessageButtons::yesNo) == app::MessageAnswer::yes) {
    const app::ImpressoraCupom impressora = app::LeImpressoraCupom(executableDir_);
    if (auto dispositivo = app::AbreImpressoraCupom(impressoras(), impressora, dialogs())) {
      app::ImprimeLinhasCupom(*dispositivo, impressora, dialogs(),
                              app::LinhasSuprSangr(q("SANGRIA"), pCaixa, pOperador,
                                                   app::defaultFloatText(pValor), pData));
    }
  }
  FechaRelatorioGerencial(0);
}

void TFuncoesPAF::EmiteGerencialSangriaNFCe(const QString& /*pCaixa*/, const QString& pOperador,
                                            fiscal::DateTime /*pData*/, double pValor,
                                            const QString& pMotivoRetirada) {
  // Date and time come from one reading of the clock, so they cannot fall on two sides of
  // midnight. The date passed by the caller is not used; the slip shows the moment of printing.
  const fiscal::DateTime agora = relogio().now();
  QString texto;
  // Appends to texto through the captured reference and ends each line with a break; an empty
  // string therefore gives a blank line.
  const auto linha = [&](const QString& conteudo) { texto += conteudo + kCRLF; };
  linha(q("Sangria de Caixa"));
  linha(QString());
  linha(q("Data da Sangria: ") + data("dd/mm/yyyy", agora));
  linha(q("Hora da Sangria: ") + data("hh:nn", agora));
  linha(q("Operador Atual: ") + pOperador);
  linha(q("Valor da sangria: ") + dinheiro(pValor));
  linha(QString());
  // Without a reason the nine blank lines are left out too, which makes the slip shorter.
  if (!pMotivoRetirada.isEmpty()) {
    linha(pMotivoRetirada);
    for (int i = 0; i < 9; ++i)
      linha(QString());
  }
  // Each pass adds a dashed line, a blank line and a form feed. The text above stands once, ahead
  // of the first form feed; the other two passes do not repeat it.
  for (int via = 0; via < 3; ++via) {
    linha(kTracos48);
    linha(QString());
    // Appended directly, not through linha, so no line break follows the form feed onto the next
    // page.
    texto += kSaltoPagina;
  }
  app::ImprimeTextoBruto(impressoras(), gImpressora, texto);
}

// Shorter than the withdrawal slip, with a two-digit year and a single form feed. Here too the
// printed date is the clock's and the caller's date is ignored.
void TFuncoesPAF::EmiteGerencialSSuprimentoNFCe(const QString& /*pCaixa*/, const QString& pOperador,
                                                fiscal::DateTime /*pData*/, double pValor) {
  const fiscal::DateTime agora = relogio().now();
  QString texto;
  const auto linha = [&](const QString& conteudo) { texto += conteudo + kCRLF; };
  linha(q("Suprimento"));
  linha(q("Data: ") + data("dd/mm/yy", agora));
  linha(q("Hora: ") + data("hh:nn", agora));
  linha(q("Op: ") + pOperador);
  linha(q("Valor: ") + dinheiro(pValor));
  for (int i = 0; i < 12; ++i)
    linha(QString());
  linha(kTracos48);
  linha(kTracos48);
  linha(QString());
  texto += kSaltoPagina;
  app::ImprimeTextoBruto(impressoras(), gImpressora, texto);
}

// Unlike the withdrawal slips, this one prints the date the caller passes, not the clock's.
void TFuncoesPAF::EmiteGerencialVendaPrazo(fiscal::DateTime pData, double pValor,
                                           const QString& pCliente) {
  relatorioGerencial(gIndiceGerencial, linhasVendaPrazo(pData, pValor, pCliente));
}

void TFuncoesPAF::EmiteGerencialVendaPrazoNFCe(fiscal::DateTime pData, double pValor,
                                               const QString& pCliente) {
  const std::vector<QString> linhas = linhasVendaPrazo(pData, pValor, pCliente);
  // The printer is reset first; the title takes no line break of its own.
  QString texto = kEsc + q("@") + linhas.front();
  // Starts at 1 because the title is already in texto; starting at 0 would print it twice.
  for (std::size_t i = 1; i < linhas.size(); ++i)
    texto += linhas[i] + kCRLF;
  texto += kSaltoPagina;
  app::ImprimeTextoBruto(impressoras(), QString(), texto);
}

// ---------------------------------------------------------------------------------------------
// Cash closing

void TFuncoesPAF::ImprimirFechamentoCaixa(const QString& Operador, const QString& Caixa,
                                          double Valor) {
  // The closing time is the moment of printing, read once for both the date and the time line. If
  // the report does not open, relatorioGerencial drops all the lines.
  const fiscal::DateTime agora = relogio().now();
  relatorioGerencial(
      gIndiceGerencial,
      {q("Relatorio de fechamento de caixa"), q("Data Fechamento: ") + data("dd/mm/yyyy", agora),
       q("Hora Fechamento: ") + data("hh:nn:ss", agora), q("Operador Atual: ") + Operador,
       q("Caixa aberto para: ") + Caixa, q("Valor informado na sangria: ") + dinheiro(Valor)});
}

// Carries the same data as ImprimirFechamentoCaixa but shows the time without seconds, and ends
// with a dashed line and a form feed, as raw text has no closing command to end the page.
void TFuncoesPAF::ImprimirFechamentoCaixaNFCe(const QString& Operador, const QString& Caixa,
                                              double Valor) {
  const fiscal::DateTime agora = relogio().now();
  QString texto;
  const auto linha = [&](const QString& conteudo) { texto += conteudo + kCRLF; };
  linha(q("Relatorio de fechamento de caixa"));
  linha(q("Data do Fechamento: ") + data("dd/mm/yyyy", agora));
  linha(q("Hora da Fechamento: ") + data("hh:nn", agora));
  linha(q("Operador Atual: ") + Operador);
  linha(q("Caixa aberto para: ") + Caixa);
  linha(q("Valor informado na sangria: ") + dinheiro(Valor));
  linha(QString());
  linha(kTracos48);
  linha(QString());
  texto += kSaltoPagina;
  app::ImprimeTextoBruto(impressoras(), gImpressora, texto);
}

}  // namespace pos
