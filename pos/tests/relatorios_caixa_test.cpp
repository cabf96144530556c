// The point of sale's small documents: the raw receipts (golden bytes in tests/data/restaurante,
// as the printer's file sink received them), the receipt printer of "cupom.ini" and its paper
// cut, the managerial-report variants, the cash-closing comparison and the partial totalizers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "pos/tests/restaurante_fixture.h"

namespace postest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Order 30: two items sold and one cancelled, paid in cash and by card, each with change.
const char* const kPedidoComprovante[] = {
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "data_pedido, hora_pedido, valor, desconto, acrescimo, valor_total, cliente, cnpjcpf, "
    "confirmada, cancelado) values (30, '0000000030', 2, 1, 1, 1, '2024-03-15', "
    "'1899-12-30 09:45:10', 64, 4, 1.5, 61.5, 'JOSE DA SILVA', '111.444.777-35', 'S', 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (300, 30, 1, 1, "
    "'PIZZA MUSSARELA GRANDE COM BORDA RECHEADA', '7890000000101', 'UN', 1, 40, 0, 0, 40, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (301, 30, 2, 2, "
    "'REFRIGERANTE LATA', '7890000000102', 'UN', 1, 6, 0, 0, 6, 'S')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (302, 30, 3, 3, "
    "'PUDIM DE LEITE', '7890000000103', 'UN', 2, 12, 0, 0, 24, 'N')",
    "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
    "descricao, valor, troco, desconto) values (1, 30, 1, 'N', 0, 'DINHEIRO', 41.5, 1.5, 0)",
    "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
    "descricao, valor, troco, desconto) values (2, 30, 2, 'N', 2, 'CARTAO DE CREDITO', 22, 1, "
    "0)",
};

// Loads order 30 on top of the base fixture's data and names two printers, so a test can tell by
// the receiving file which setting a document followed: gImpressora ("Termica") or nomecupom
// ("Cupom").
class RelatoriosCaixaTest : public RestauranteTest {
 protected:
  void SetUp() override {
    RestauranteTest::SetUp();
    // The statements run in array order, so the order row exists before the items and payments
    // that carry its id.
    for (const char* sql : kPedidoComprovante)
      exec(sql);
    paf_->gImpressora = QStringLiteral("Termica");
    dm_->nomecupom = QStringLiteral("Cupom");
  }
  // One day before order 30's own date of 15 March, so a document that printed the order's date
  // instead of this argument would not match.
  const fiscal::DateTime data_ = instante(2024, 3, 14, 0, 0, 0);
};

TEST_F(RelatoriosCaixaTest, RawReceiptsGoToTheirPrinterByteForByte) {
  const struct {
    const char* golden;
    const char* impressora;  // the printer that receives it ("" the default queue)
    // Runs later, inside the loop. It captures by reference, so it must not outlive the test body.
    std::function<void()> imprime;
  } casos[] = {
      {"sangria_com_motivo.prn", "Termica",
       [&] {
         paf_->EmiteGerencialSangriaNFCe(QStringLiteral("007"), QStringLiteral("MARIA"), data_,
                                         150.5, QStringLiteral("Depósito no banco"));
       }},
      {"sangria_sem_motivo.prn", "Termica",
       [&] {
         // Same arguments as the case above except the empty reason, so any difference between the
         // two golden files comes from the reason alone.
         paf_->EmiteGerencialSangriaNFCe(QStringLiteral("007"), QStringLiteral("MARIA"), data_,
                                         150.5, QString());
       }},
      {"suprimento.prn", "Termica",
       [&] {
         paf_->EmiteGerencialSSuprimentoNFCe(QStringLiteral("007"), QStringLiteral("MARIA"), data_,
                                             80);
       }},
      {"venda_prazo.prn", "",
       [&] {
         // Goes to the default queue even though gImpressora names "Termica", so this document
         // does not follow that setting.
         paf_->EmiteGerencialVendaPrazoNFCe(
             data_, 1234.5, QStringLiteral("JOAO BATISTA DE OLIVEIRA SANTOS FERREIRA"));
       }},
      {"fechamento_caixa.prn", "Termica",
       [&] {
         // Operator first, then terminal: the reverse of the withdrawal and supply calls above.
         // Both are QString, so a swap would compile and show only in the bytes.
         paf_->ImprimirFechamentoCaixaNFCe(QStringLiteral("MARIA"), QStringLiteral("007"), 310.25);
       }},
      {"comprovante_pedido.prn", "Cupom", [&] { dm_->ImprimirComprovanteNFrente(30); }},
      {"suprimento_sangria.prn", "Cupom",
       [&] {
         // The amount goes in as text, already with its decimal comma, where the calls on paf_
         // take a number.
         dm_->Imprimir_suprsangr(QStringLiteral("SUPRIMENTO"), QStringLiteral("007"),
                                 QStringLiteral("MARIA"), QStringLiteral("80,5"), data_);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.golden);
    // Several cases share a printer, so its file is removed first and the bytes read below belong
    // to this case alone. Removing a file that does not exist is not an error.
    std::filesystem::remove(impressoras_.arquivo(c.impressora));
    c.imprime();
    EXPECT_THAT(dialogs_.texts(), IsEmpty());
    confereBytes(c.golden, impressoras_.bytes(c.impressora));
  }
  EXPECT_THAT(registro(), IsEmpty());  // none of them touches the fiscal printer
}

// Takes ImprimirComprovanteNFrente through each way it can end: an empty printer name returns
// without a word, an unknown printer or order gives one message and prints nothing, and a good
// pair prints, with or without the cut.
TEST_F(RelatoriosCaixaTest, TheReceiptPrinterOfCupomIni) {
  const struct {
    const char* name;
    const char* nome;
    bool corte;
    int pedido;
    std::vector<QString> mensagens;
    bool imprime;
  } casos[] = {
      {"no printer named: nothing", "", false, 30, {}, false},
      {"a printer that is not there",
       "INEXISTENTE",
       false,
       30,
       {QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom")},
       false},
      {"an order that is not there",
       "Cupom",
       false,
       99,
       {QStringLiteral("Pedido 99 não encontrado!")},
       false},
      {"without CORTE", "Cupom", false, 30, {}, true},
      {"CORTE=S", "Cupom", true, 30, {}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // A fresh service drops the messages of the previous case, since the whole list is compared
    // below.
    dialogs_ = app::ScriptedDialogService();
    std::filesystem::remove(impressoras_.arquivo("Cupom"));
    // Name and cut are set straight on the module; this test writes no cupom.ini, unlike the
    // withdrawal test below.
    dm_->nomecupom = QString::fromUtf8(c.nome);
    dm_->cortecupom = c.corte;
    dm_->ImprimirComprovanteNFrente(c.pedido);
    EXPECT_EQ(dialogs_.texts(), c.mensagens);
    const std::string bytes = impressoras_.bytes("Cupom");
    // The file was removed above, so any byte here was written by this call. A case that gives a
    // message must leave the printer untouched.
    EXPECT_EQ(!bytes.empty(), c.imprime);
    if (!c.imprime) continue;
    // The receipt ends with the customer's signature line, then the cut when asked.
    std::string esperado = "ASS:____________________________\r\n";
    // Without the cut the signature line must be the very last bytes, so the comparison below also
    // proves that no feed or cut follows it.
    if (c.corte) {
      // Eight lines holding one blank each feed the paper past the signature before the cut.
      for (int i = 0; i < 8; ++i)
        esperado += " \r\n";
      // ESC followed by "i", two bytes. The hex escape ends at "i" only because that is not a hex
      // digit; a letter from a to f there would be absorbed into the escape.
      esperado += "\x1Bi";
    }
    // Must stop the test here: with fewer bytes than expected, the unsigned subtraction below
    // would wrap round and substr would throw instead of reporting a plain failure.
    ASSERT_GE(bytes.size(), esperado.size());
    EXPECT_EQ(bytes.substr(bytes.size() - esperado.size()), esperado);
  }
}

TEST_F(RelatoriosCaixaTest, TheWithdrawalReportAsksBeforePrintingOnTheReceiptPrinter) {
  testsupport::writeFile(pasta_ / "cupom.ini", "[IMPRESSORA]\r\nNOME=Cupom\r\nCORTE=S\r\n");
  // Queued before the call, because the question is asked and answered while the report is being
  // issued.
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  paf_->EmiteGerencialSangria(QStringLiteral("007"), QStringLiteral("MARIA"), data_, 150.5);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(QStringLiteral("Deseja imprimir a Sangria ? ")));
  // The amount has a decimal comma and no padding, 150,5 rather than 150,50. The end is the same
  // feed of eight lines and cut as on the order's receipt.
  EXPECT_EQ(impressoras_.bytes("Cupom"),
            "SANGRIA\r\nCAIXA: 007\r\nOPERADOR: MARIA\r\nDATA: 14/03/2024\r\nVALOR: 150,5\r\n"
            " \r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n\x1Bi");
  // The fiscal printer gets its managerial report too; the receipt printer's copy is an extra, not
  // a replacement.
  EXPECT_EQ(registro().front(), "AbreRelatorioGerencial|4");
  EXPECT_THAT(registro(), testing::Contains("FechaRelatorio"));

  // Clears the copy printed after the "yes", so that empty bytes below can only mean that "no"
  // printed nothing.
  std::filesystem::remove(impressoras_.arquivo("Cupom"));
  dialogs_.queueAnswer(app::MessageAnswer::no);
  paf_->EmiteGerencialSangria(QStringLiteral("007"), QStringLiteral("MARIA"), data_, 150.5);
  EXPECT_EQ(impressoras_.bytes("Cupom"), "");
}

// The raw documents sent to gImpressora give no message when that printer is missing, whereas the
// order's receipt tells the user that its printer was not found.
TEST_F(RelatoriosCaixaTest, ARawPrinterThatIsNotThereIsSilent) {
  paf_->gImpressora = QStringLiteral("INEXISTENTE");
  paf_->EmiteGerencialSangriaNFCe(QStringLiteral("007"), QStringLiteral("MARIA"), data_, 10,
                                  QString());
  paf_->ImprimirFechamentoCaixaNFCe(QStringLiteral("MARIA"), QStringLiteral("007"), 10);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

// Uses the customer, amounts and operator of the raw cases above, but here the result is checked
// in the fiscal printer's command log instead of a printer file.
TEST_F(RelatoriosCaixaTest, ManagerialVariantsPrintTheSameTextsOnTheFiscalPrinter) {
  paf_->EmiteGerencialVendaPrazo(data_, 1234.5,
                                 QStringLiteral("JOAO BATISTA DE OLIVEIRA SANTOS FERREIRA"));
  paf_->ImprimirFechamentoCaixa(QStringLiteral("MARIA"), QStringLiteral("007"), 310.25);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  confereLog("gerenciais.txt");
}

// ---------------------------------------------------------------------------------------------
// Cash closing

class FechamentoCaixaTest : public RestauranteTest {
 protected:
  // Builds the same day twice, once in the simulated printer and once in the database, with
  // deliberate differences for the closing report to find: a debit payment one cent short, a
  // cheque known only to the printer and a voucher known only to the database.
  void SetUp() override {
    RestauranteTest::SetUp();
    // The payment forms are programmed first because the coupons below refer to them by name.
    for (const char* forma : {"Dinheiro", "Cartao Credito", "Cartao Debito", "Cheque"})
      ecf().ProgramaFormaPagamento(forma, false, "");
    // The printer's day: a coupon of 100 by credit and debit card and in cash (with change; the
    // printer takes it from the payment that made it, the last), one of 15
    // by cheque, a withdrawal of 50 and a supply of 100.
    cupom(100, {{"Cartao Credito", 40}, {"Cartao Debito", 20}, {"Dinheiro", 45}});
    // No database payment matches this cheque, so its row must show 0.00 informed and -15.00
    // divergent.
    cupom(15, {{"Cheque", 15}});
    ecf().Sangria(50, "", "SANGRIA", "Dinheiro", 0);
    ecf().Suprimento(100, "", "SUPRIMENTO", "Dinheiro", 0);
    // The database's day: the supply and a withdrawal under a longer history, an order moved
    // through the cash whose payments are cash (less its change), credit and debit card, and a
    // voucher the printer has not; another day's cash is left out.
    for (const char* sql : {
             "insert into caixa (id, data_abertura, idfunc, idempresa, caixa, idoperador) values "
             "(1, '2024-03-15', 1, 1, '007', 1)",
             "insert into caixa (id, data_abertura, idfunc, idempresa, caixa, idoperador) values "
             "(2, '2024-03-14', 1, 1, '007', 1)",
             "insert into caixa_mov (id, id_caixa, idfunc, historico, dc, valor, idpedido) "
             "values (1, 1, 1, 'SUPRIMENTO', 'C', 100, 0)",
             "insert into caixa_mov (id, id_caixa, idfunc, historico, dc, valor, idpedido) "
             "values (2, 1, 1, 'Sangria do caixa', 'D', 50, null)",
             "insert into caixa_mov (id, id_caixa, idfunc, historico, dc, valor, idpedido) "
             "values (3, 1, 1, 'VENDA', 'C', 99.99, 40)",
             "insert into caixa_mov (id, id_caixa, idfunc, historico, dc, valor, idpedido) "
             "values (4, 2, 1, 'SANGRIA', 'D', 500, 0)",
             "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, "
             "tipo_documento, descricao, valor, troco) values (10, 40, 1, 'N', 0, 'DINHEIRO', "
             "45, 5)",
             "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, "
             "tipo_documento, descricao, valor, troco) values (11, 40, 2, 'N', 2, "
             "'CARTAO CREDITO', 40, 0)",
             "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, "
             "tipo_documento, descricao, valor, troco) values (12, 40, 2, 'N', 2, "
             "'CARTAO DEBITO', 19.99, 0)",
             "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, "
             "tipo_documento, descricao, valor, troco) values (13, 40, 6, 'N', 6, 'VALE', 5, 0)",
         }) {
      exec(sql);
    }
    // Empties the command log, not the printer's totals: the tests then see only the commands of
    // the report, while the amounts sold above remain to be read.
    ecf().LimpaComandos();
  }
  // Issues a whole coupon of one item in the printer's order of calls: open, sell, subtotal, pay,
  // close. The payments may exceed the total, and the excess is change: 40 + 20 + 45 on 100 leaves
  // 5.
  void cupom(double total, const std::vector<std::pair<const char*, double>>& pagamentos) {
    ecf().AbreCupom("", "", "");
    ecf().VendeItem("1", "ITEM", "II", 1, total, 0, "UN", "$", "D", -1);
    ecf().SubtotalizaCupom(0, "");
    // The list order matters, since the change comes off the last payment. With cash last, 45 less
    // 5 gives the 40.00 of the DINHEIRO row.
    for (const auto& [forma, valor] : pagamentos)
      ecf().EfetuaPagamento(forma, valor, "", false, 0);
    ecf().FechaCupom("", 0);
  }
  // The comparison table, one "DESCRICAO informado impressora divergente" row each.
  std::vector<std::string> tabela() {
    std::vector<std::string> linhas;
    app::ClientDataSet& t = *dm_->xCdsRelCaixa;
    // Walks the dataset in its own order, so the tests check the order of the rows as well as
    // their values. It needs RelatorioFechamentoCaixa to have run first.
    for (t.first(); !t.eof(); t.next()) {
      // Reads the current row, so it holds only for this pass of the loop. Two decimals hide
      // binary residue: 19.99 - 20 compares as -0.01.
      const auto v = [&](const char* nome) {
        return fiscal::FormatFloatPlain('.', "0.00",
                                        t.fieldByName(QString::fromUtf8(nome)).asFloat());
      };
      linhas.push_back(t.fieldByName(QStringLiteral("DESCRICAO")).asString().toStdString() + " " +
                       v("VL_INFORMADO") + " " + v("VL_IMPRESSORA") + " " + v("VL_DIVERGENTE"));
    }
    return linhas;
  }
};

// The rows are the printer's and the divergence is informed less printer, 19.99 - 20.00 = -0.01.
// The voucher therefore gets no row, and the 500 withdrawn on 14 March stays out of SANGRIA, which
// would otherwise show 550.00.
TEST_F(FechamentoCaixaTest, ThePrinterRowsMeetTheDaysCash) {
  // The time of day is given on purpose: the cash is opened under a plain date, and 18:00 must
  // still find it.
  dm_->RelatorioFechamentoCaixa(instante(2024, 3, 15, 18, 0, 0));
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  EXPECT_THAT(tabela(), ElementsAre("DINHEIRO 40.00 40.00 0.00",        // 45 less the change
                                    "CARTAO CREDITO 40.00 40.00 0.00",  // its whole name
                                    "CARTAO DEBITO 19.99 20.00 -0.01",  // a cent short
                                    "CHEQUE 0.00 15.00 -15.00",         // nothing informed
                                    "SANGRIA 50.00 50.00 0.00",         // "Sangria do caixa"
                                    "SUPRIMENTO 100.00 100.00 0.00"));
  confereLog("fechamento_caixa.txt");
}

// Fails each of the two printer readings in turn. Either one must show the printer's message once,
// end in EAbort and leave no managerial report opened on the paper.
TEST_F(FechamentoCaixaTest, APrinterThatCannotBeReadAbortsWithItsMessage) {
  for (const char* leitura : {"LerTotaisFormaPagamento", "LerTotaisComprovanteNaoFiscal"}) {
    SCOPED_TRACE(leitura);
    dialogs_ = app::ScriptedDialogService();
    ecf().LimpaComandos();
    // Armed just before the call, after the log is cleared, so the failure falls on the report's
    // own reading.
    ecf().FalharNaProxima(leitura, "Impressora sem resposta");
    EXPECT_THROW(dm_->RelatorioFechamentoCaixa(instante(2024, 3, 15, 18, 0, 0)), app::EAbort);
    EXPECT_THAT(dialogs_.texts(), ElementsAre(QStringLiteral("Impressora sem resposta")));
    // rfind with position 0 tests only the start of the line, which is needed because a logged
    // command carries its arguments after the name, as in "AbreRelatorioGerencial|4".
    for (const std::string& linha : registro())
      EXPECT_NE(linha.rfind("AbreRelatorioGerencial", 0), 0u) << linha;
  }
}

TEST_F(FechamentoCaixaTest, PartialTotalizersByPosition) {
  // Fields of 14 digits in hundredths, counted from 1: 00000000012345 is 123.45 and 00000000000100
  // is 1.00. Only four digits remain for position 3, which gives 0, as do position 5 past the end
  // and position 0.
  paf_->gTotalizadores = QStringLiteral("00000000012345000000000001000000");
  const struct {
    int posicao;
    double valor;
  } casos[] = {{1, 123.45}, {2, 1.00}, {3, 0}, {5, 0}, {0, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.posicao);
    EXPECT_DOUBLE_EQ(dm_->RetornaTotalAliquota(c.posicao), c.valor);
  }
  // A full field of 14 characters that is not a number throws, unlike a missing or short one,
  // which counts as 0.
  paf_->gTotalizadores = QStringLiteral("0000000001234X");
  EXPECT_THROW(dm_->RetornaTotalAliquota(1), fiscal::EConvertError);
}

}  // namespace
}  // namespace postest
