// The point of sale's receipts on the receipt printer of "cupom.ini" (withdrawal and supply, the
// order receipt without fiscal value), the cash-closing report that sets the fiscal printer's
// totals against the day's cash, and the printer's partial totalizers.

#include <QSqlQuery>

#include <exception>
#include <string>
#include <vector>

#include "app/data/display_format.h"
#include "app/devices/fiscal_ecf.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/impressao_texto.h"
#include "app/routines/library_text.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

namespace {

// Turns point-of-sale data into fixed-width text and sends it to two different devices. The
// receipts build a list of lines and hand it to the text printer named by nomecupom, while the
// cash closing writes its lines one by one through the fiscal printer's management report. The
// closing first collects the fiscal printer's totals in xCdsRelCaixa, then adds the day's
// movements from the database, then works out the differences, and each stage needs the one before
// it. The partial totalizer lookup stands apart and only slices a string it gets from
// cupomFiscal().
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// FormataValorAlinhado as text.
QString alinhado(double valor, int decimais, int largura) {
  return QString::fromStdString(FormataValorAlinhado(valor, decimais, largura));
}

QString dinheiro(double valor) {
  return QString::fromStdString(fiscal::FormatNumberPtBr("0.00", valor));
}

// The two rules differ because the order receipt is ruled at 42 columns and the cash-closing
// report at 44.
const QString kTracos42 = QString(42, u'-');
const QString kTracos44 = QString(44, u'-');

}  // namespace

// Prints only when the receipt printer opens; otherwise the method ends without raising an error
// of its own. The text comes whole from LinhasSuprSangr, so layout changes belong there.
void TDmTorvane::Imprimir_suprsangr(const QString& imodo, const QString& icaixa,
                                    const QString& ioperador, const QString& ivalor,
                                    fiscal::DateTime idata) {
  const ImpressoraCupom impressora{nomecupom, cortecupom};
  if (auto dispositivo = AbreImpressoraCupom(impressorasTexto(), impressora, dialogs_)) {
    ImprimeLinhasCupom(*dispositivo, impressora, dialogs_,
                       LinhasSuprSangr(imodo, icaixa, ioperador, ivalor, idata));
  }
}

// The printer is opened before the order is read, so without a device the database is not queried.
// The lines are gathered in memory and sent in one call at the end, which means an error while
// reading the order leaves no half-printed receipt.
void TDmTorvane::ImprimirComprovanteNFrente(int pIDPedido) {
  const ImpressoraCupom impressora{nomecupom, cortecupom};
  const auto dispositivo = AbreImpressoraCupom(impressorasTexto(), impressora, dialogs_);
  if (!dispositivo) return;
  if (!Dados_Pedido(pIDPedido)) {
    dialogs_.showMessage(q("Pedido %1 não encontrado!").arg(pIDPedido));
    return;
  }
  Dados_PedidoItens(pIDPedido);
  Dados_PedidoFP(pIDPedido, false);
  // CdsEmpresa is read as it stands: nothing in this method loads it, so the company's row must
  // already be there when the receipt is requested.
  const auto empresa = [&](const char* nome) { return CdsEmpresa.fieldByName(q(nome)).asString(); };
  const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
  std::vector<QString> linhas{
      q(" ") + empresa("RAZAO_SOCIAL"),
      q("CNPJ: ") + empresa("CNPJ_CPF").trimmed() + q(" - IE: ") +
          empresa("INSCRICAO_RG").trimmed(),
      empresa("ENDERECO").trimmed() + q(", ") + empresa("NUMERO").trimmed() + q(" - ") +
          empresa("BAIRRO").trimmed(),
      empresa("CIDADE").trimmed() + q(" - ") + empresa("UF") + q(" ") +
          formatDateTimeMask(q("dd/mm/yyyy"), pedido("DATA_PEDIDO").asDateTime()) + q(" ") +
          formatDateTimeMask(q("hh:nn:ss"), pedido("HORA_PEDIDO").asDateTime()),
      q("          PEDIDO NUM.: ") + pedido("PEDIDO_NUM").asString(),
      q("          NAO POSSUI VALOR FISCAL        "),
      kTracos42,
      q("Codigo       Descricao"),
      q("         Qtde       Un Val.Unit Val.Total")};
  int quantidade = 0;
  for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
    const auto item = [&](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    // Only an explicit "N" keeps the item; any other value, blank included, leaves it out of both
    // the listing and the item count.
    if (item("CANCELADO").asString() != QLatin1String("N")) continue;
    // A 13-digit code plus at most 28 characters of description gives 41 columns, inside the
    // 42-column rule.
    linhas.push_back(item("EAN13").asString() + item("DESCRICAO").asString().left(28));
    linhas.push_back(q("     ") + alinhado(item("QUANTIDADE").asFloat(), 3, 8) + q(" ") +
                     item("UNIDADE").asString() + q("         ") +
                     alinhado(item("VALOR").asFloat(), 2, 8) + q("  ") +
                     alinhado(item("VALOR_TOTAL").asFloat(), 2, 8));
    // Counts printed item rows, not units: one row with a quantity of 5 adds 1.
    ++quantidade;
  }
  linhas.push_back(kTracos42);
  linhas.push_back(q("QTD. Total de itens:  ") + QString::number(quantidade));
  linhas.push_back(q("Valor dos produtos.:           ") +
                   alinhado(pedido("VALOR").asFloat(), 2, 10));
  linhas.push_back(q("Valor Desconto.....:           ") +
                   alinhado(pedido("DESCONTO").asFloat(), 2, 10));
  linhas.push_back(q("Valor Acrescimos...:           ") +
                   alinhado(pedido("ACRESCIMO").asFloat(), 2, 10));
  linhas.push_back(q("Valor total Pedido :           ") +
                   alinhado(pedido("VALOR_TOTAL").asFloat(), 2, 10));
  // One line per payment, and the change of them all.
  fiscal::Money troco;
  for (CdsPedidoFP.first(); !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
    const auto pagamento = [&](const char* nome) -> Field& {
      return CdsPedidoFP.fieldByName(q(nome));
    };
    linhas.push_back(q("FORMA DE PAGAMENTO :") + pagamento("DESCRICAO").asString().left(11) +
                     QString(10, u' ') + alinhado(pagamento("VALOR").asFloat(), 2, 10));
    // Change is stored per payment, so it is summed as Money over them all, and the change line
    // appears only when the sum is above zero.
    troco += pagamento("TROCO").asMoney();
  }
  if (troco > fiscal::Money()) {
    linhas.push_back(q("Valor do troco...:             ") + alinhado(troco.toDouble(), 2, 10));
  }
  linhas.push_back(q("LISTA DE PEDIDOS SEM VALOR FISCAL."));
  // The test looks at digits only, so a document field holding nothing but mask punctuation counts
  // as no customer, and the name and signature line are skipped.
  if (!SomenteNumeros(pedido("CNPJCPF").asString().toStdString()).empty()) {
    linhas.push_back(q("CLIENTE ") + pedido("CNPJCPF").asString() + pedido("CLIENTE").asString());
    linhas.push_back(q(" "));
    linhas.push_back(q("ASS:____________________________"));
  }
  ImprimeLinhasCupom(*dispositivo, impressora, dialogs_, linhas);
}

// ---------------------------------------------------------------------------------------------
// Cash closing

void TDmTorvane::CriaTabelaFechamentoCaixa() {
  // Each call replaces the previous table and its rows, so a reference taken to the old one is no
  // longer valid. Take it after this call, as the closing report does.
  xCdsRelCaixa = std::make_unique<ClientDataSet>();
  xCdsRelCaixa->addFieldDef(q("DESCRICAO"), TFieldType::ftString, 20);
  xCdsRelCaixa->addFieldDef(q("VL_INFORMADO"), TFieldType::ftFloat);
  xCdsRelCaixa->addFieldDef(q("VL_IMPRESSORA"), TFieldType::ftFloat);
  xCdsRelCaixa->addFieldDef(q("VL_DIVERGENTE"), TFieldType::ftFloat);
  xCdsRelCaixa->createDataSet();
}

// Builds one row per printer total, fills in what the cash recorded for the day of pData, and
// prints the comparison. Rows come only from the printer; the database can add to them but never
// creates one.
void TDmTorvane::RelatorioFechamentoCaixa(fiscal::DateTime pData) {
  CriaTabelaFechamentoCaixa();
  ClientDataSet& tabela = *xCdsRelCaixa;
  const auto campo = [&](const char* nome) -> Field& { return tabela.fieldByName(q(nome)); };
  // The description is stored in upper case because it is the key the movements are later matched
  // on, and they are upper-cased too. VL_INFORMADO starts at 0 so that sums can be added to it.
  const auto linhaImpressora = [&](const std::string& descricao, double total) {
    tabela.append();
    campo("DESCRICAO").setAsString(QString::fromStdString(descricao).toUpper());
    campo("VL_INFORMADO").setAsFloat(0);
    campo("VL_IMPRESSORA").setAsFloat(total);
    campo("VL_DIVERGENTE").setAsFloat(0);
    tabela.post();
  };
  try {
    FiscalPrinter& impressora = moduloFiscal().FiscalECF1;
    impressora.LerTotaisFormaPagamento();
    for (const TTotalECF& forma : impressora.FormasPagamento())
      linhaImpressora(forma.Descricao, forma.Total);
    impressora.LerTotaisComprovanteNaoFiscal();
    for (const TTotalECF& comprovante : impressora.ComprovantesNaoFiscais()) {
      const QString descricao = QString::fromStdString(comprovante.Descricao).toUpper();
      // Of the non-fiscal receipts only these two exact names get a row, whatever their letter
      // case; others stay out of the report.
      if (descricao == QLatin1String("SANGRIA") || descricao == QLatin1String("SUPRIMENTO"))
        linhaImpressora(comprovante.Descricao, comprovante.Total);
    }
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    // Aborting here keeps a failed printer reading from producing a comparison built on partial
    // totals.
    throw EAbort();
  }

  // The day's movements not tied to an order, by their history, and the payments of the orders
  // moved through the day's cash, by their description. A movement without an order id is one
  // not tied to an order; equal sums of the two parts are two rows.
  const fiscal::DateTime dia = pData.datePart();
  // The half-open range takes in every time of day on the chosen date and excludes midnight of the
  // next. Order payments count net of change: 100.00 received with 20.00 returned adds 80.00.
  // Values are listed in the order of the placeholders, so the day's pair is given twice, once for
  // each part of the union.
  QSqlQuery movimentos =
      db_.execute(q("select x.historico as descricao, sum(x.valor) as soma from caixa c "
                    "inner join caixa_mov x on x.id_caixa = c.id "
                    "where c.data_abertura >= :pDia and c.data_abertura < :pDiaSeguinte "
                    "and coalesce(x.idpedido, 0) = 0 group by x.historico "
                    "union all "
                    "select p.descricao, sum(p.valor - coalesce(p.troco, 0)) from caixa c "
                    "inner join caixa_mov x on x.id_caixa = c.id "
                    "inner join pedido_formapag p on x.idpedido = p.idpedido "
                    "where c.data_abertura >= :pDia2 and c.data_abertura < :pDiaSeguinte2 "
                    "group by p.descricao"),
                  {toQDate(dia), toQDate(dia.plusDays(1)), toQDate(dia), toQDate(dia.plusDays(1))});
  while (movimentos.next()) {
    const QString descricao = movimentos.value(0).toString().trimmed().toUpper();
    // The printer's row of the whole description, else that of its first word.
    bool achou = tabela.locate(q("DESCRICAO"), {descricao});
    // For example, "SANGRIA CAIXA 1" without a row of its own falls back to "SANGRIA".
    if (!achou && descricao.contains(u' '))
      achou = tabela.locate(q("DESCRICAO"), {descricao.left(descricao.indexOf(u' '))});
    // A movement that matches no printer row is left out of the report altogether.
    if (!achou) continue;
    tabela.edit();
    // Adds instead of assigning, because several histories can land on the same row, such as two
    // that differ only in case or share a first word.
    campo("VL_INFORMADO")
        .setAsFloat(campo("VL_INFORMADO").asFloat() + movimentos.value(1).toDouble());
    tabela.post();
  }
  for (tabela.first(); !tabela.eof(); tabela.next()) {
    tabela.edit();
    // Both sides are cut to cents before subtracting, so floating-point residue from the sums does
    // not show as a difference. Informed 500.00 against 480.00 on the printer gives 20.00; a
    // negative result means the printer holds more than the cash recorded.
    campo("VL_DIVERGENTE")
        .setAsMoney(TruncaDecimais(campo("VL_INFORMADO").asFloat(), 2) -
                    TruncaDecimais(campo("VL_IMPRESSORA").asFloat(), 2));
    tabela.post();
  }

  PafCupomFiscal& paf = cupomFiscal();
  // If the management report does not open, nothing is printed, but xCdsRelCaixa stays filled with
  // the computed rows.
  if (!paf.Abre_RelatorioGerencial(paf.indiceGerencial())) return;
  paf.ImprimeRelatorioGerencial(kTracos44);
  paf.ImprimeRelatorioGerencial(q("      RELATORIO DE FECHAMENTO DE CAIXA      "));
  paf.ImprimeRelatorioGerencial(kTracos44);
  for (tabela.first(); !tabela.eof(); tabela.next()) {
    paf.ImprimeRelatorioGerencial(q("Descrição: ") + campo("DESCRICAO").asString());
    paf.ImprimeRelatorioGerencial(
        q("Informado: ") + dinheiro(campo("VL_INFORMADO").asFloat()) + q(" - Impressora: ") +
        dinheiro(campo("VL_IMPRESSORA").asFloat()) + q(" - Divergente: ") +
        dinheiro(campo("VL_DIVERGENTE").asFloat()));
  }
  paf.ImprimeRelatorioGerencial(kTracos44);
  paf.FechaRelatorioGerencial(0);
}

// Positions start at 1 and each takes 14 characters holding an amount in cents. Position 2 reads
// characters 14 to 27, and "00000000012345" there returns 123.45.
double TDmTorvane::RetornaTotalAliquota(int pPosicao) {
  const QString totalizadores = cupomFiscal().totalizadores();
  constexpr int kLargura = 14;
  // Only a whole piece is a totalizer: a position past them answers 0.
  if (pPosicao < 1 || static_cast<qsizetype>(pPosicao) * kLargura > totalizadores.size()) return 0;
  const QString peca = totalizadores.mid(static_cast<qsizetype>(pPosicao - 1) * kLargura, kLargura);
  bool numero = false;
  const qlonglong centavos = peca.trimmed().toLongLong(&numero);
  // A piece that is blank or holds anything but a whole number raises an error, which keeps
  // unreadable data distinct from a total of 0.
  if (!numero) {
    throw fiscal::EConvertError("'" + peca.toStdString() + "' não é um valor inteiro válido");
  }
  return static_cast<double>(centavos) / 100;
}

}  // namespace app
