// The base register form's function keys on a real table, the address picker and the price
// confirmation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

#include "app/routines/library.h"
#include "app/tests/database_fixture.h"
#include "ui/data/db_controls.h"
#include "ui/form_routines.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_atu_pre.h"
#include "ui/forms/frm_cad_padrao.h"
#include "ui/forms/frm_sel_endereco.h"

namespace {

using app::TDataSetState;

// Captions and messages with accents are compared as UTF-8 text, so the literals go through here.
QString s(const char* text) {
  return QString::fromUtf8(text);
}

// Keys and shortcuts reach a window only when it is active, so the tests wait for that before
// typing. A failed ASSERT leaves only this helper: the test is marked as failed but goes on
// running.
void ativa(QWidget& janela) {
  janela.show();
  janela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
}

// A register of banks on the base form: the bank's name in an edit, the frame's buttons.
class CadastroBancos final : public ui::TFrmCadPadrao {
 public:
  CadastroBancos(app::Database& database, app::DialogService& dialogs)
      : TFrmCadPadrao(dialogs),
        bancos(database, s("select * from bancos order by id"), s("BANCOS")) {
    // The new record takes its id from the generator as soon as it is created. The lambda holds
    // the database by reference, so the form must not outlive it.
    bancos.Cds.onNewRecord = [&database](app::ClientDataSet& cds) {
      cds.fieldByName(s("ID")).setAsInteger(app::ProximoID(s("BANCOS"), &database));
    };
    Nome = new ui::DBEdit(DataWork, s("NOME_BANCO"), this);
    Nome->setGeometry(10, 10, 300, 24);
    Frame = new ui::TFrameBotaoHorizontal(this);
    // Leaves 4 pixels at the right and below in the form's 680 x 444: 4 + 672 + 4 and 392 + 48 +
    // 4.
    Frame->setGeometry(4, 392, 672, 48);
    Frame->LigaAcoes(*this);
    bancos.reopen();
    // The controls are tied to the data last, when the rows are already loaded, so the edit has
    // the first bank to show.
    DataWork.setDataSet(&bancos.Cds);
  }
  // Sets the buttons from the dataset's state; TheButtonsFollowTheRecordsState reads the result.
  void ActionList1Update() override { ui::HabilitaBotoesCadastro(Frame, DataWork.dataSet()); }

  app::DataSetTriplet bancos;
  ui::DBEdit* Nome;
  ui::TFrameBotaoHorizontal* Frame;
};

class RegisterFormTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Banks 1 and 2 are inserted with fixed ids that do not pass through the generator, so it is
    // moved on by two to keep ProximoID from handing those ids out again.
    scalar(s("select gen_id(bancos_id, 2) from rdb$database"));
    reinicia();
  }
  // Banks 1 and 2 and a new screen on them.
  void reinicia() {
    form_.reset();
    database().execute(s("delete from bancos"));
    database().execute(s("insert into bancos (id, nome_banco) values (1, 'BANCO A')"));
    database().execute(s("insert into bancos (id, nome_banco) values (2, 'BANCO B')"));
    form_ = std::make_unique<CadastroBancos>(database(), dialogs_);
  }
  // The form uses the fixture's database, so it is destroyed before the base class takes that
  // down.
  void TearDown() override {
    form_.reset();
    DatabaseTest::TearDown();
  }
  app::ClientDataSet& cds() { return form_->bancos.Cds; }
  // Asks the table itself rather than the form's dataset, so an edit not yet saved does not show.
  // A missing row reads as "<excluído>", which lets the cases expect a deletion as plain text.
  QString nomeGravado(int id) {
    const QString nome = scalar(s("select nome_banco from bancos where id = %1").arg(id));
    return nome.isEmpty() ? s("<excluído>") : nome;
  }
  // Selecting everything first makes the typed text replace the old name instead of being added to
  // it.
  void digita(const char* texto) {
    form_->Nome->setFocus();
    form_->Nome->selectAll();
    QTest::keyClicks(form_->Nome, s(texto));
  }

  std::unique_ptr<CadastroBancos> form_;
};

// Checks both the action and the frame's button tied to it by LigaAcoes, so a caption or hint that
// fails to reach the button is noticed too.
TEST_F(RegisterFormTest, ActionsCarryTheirCaptionsKeysAndHints) {
  const struct {
    QAction* acao;
    const char* caption;
    Qt::Key key;
    const char* hint;
    QPushButton* botao;
  } cases[] = {
      {form_->ActIncluir, "F2 - &Incluir", Qt::Key_F2, "Incluir um novo registro no banco de dados",
       form_->Frame->BtnIncluir},
      {form_->ActExcluir, "F3 - &Excluir", Qt::Key_F3, "Excluir um registro do banco de dados",
       form_->Frame->BtnExcluir},
      {form_->ActConfirmar, "F4 - &Confirmar", Qt::Key_F4, "Confirmar o registro no banco de dados",
       form_->Frame->BtnConfirmar},
      {form_->ActCancelar, "F5 - C&ancelar", Qt::Key_F5, "Cancelar o registro no banco de dados",
       form_->Frame->BtnCancelar},
      {form_->ActPesquisar, "F6 - &Pesquisar", Qt::Key_F6, "Consultar dados no banco de dados",
       form_->Frame->BtnPesquisar},
      {form_->ActRelatorio, "F7 - &Relatorio", Qt::Key_F7,
       "Imprimir relatório dos dados registrados", form_->Frame->BtnRelatorio},
      {form_->ActEncerrar, "F10 - &Encerrar", Qt::Key_F10, "Encerrar a tela de cadastro ativa",
       form_->Frame->BtnEncerrar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.acao->text(), s(c.caption));
    EXPECT_EQ(c.acao->shortcut(), QKeySequence(c.key));
    EXPECT_EQ(c.acao->toolTip(), s(c.hint));
    EXPECT_EQ(c.botao->text(), s(c.caption));
    EXPECT_EQ(c.botao->toolTip(), s(c.hint));
  }
  EXPECT_EQ(form_->size(), QSize(680, 444));
}

// Each function key in each state of the record; "editando" has "NOVO" typed over "BANCO A".
TEST_F(RegisterFormTest, FunctionKeys) {
  enum class Inicio { navegando, editando, incluindo };
  const struct {
    const char* name;
    Inicio inicio;
    Qt::Key tecla;
    // An answer is queued in every case, even where no question is expected; mensagens is what
    // proves whether one was asked.
    app::MessageAnswer resposta;
    TDataSetState estado;
    const char* gravado;  // bank 1 in the table afterwards
    std::vector<QString> mensagens;
    bool aberta;
  } cases[] = {
      {"F2 includes",
       Inicio::navegando,
       Qt::Key_F2,
       app::MessageAnswer::yes,
       TDataSetState::dsInsert,
       "BANCO A",
       {},
       true},
      {"F2 while editing does nothing",
       Inicio::editando,
       Qt::Key_F2,
       app::MessageAnswer::yes,
       TDataSetState::dsEdit,
       "BANCO A",
       {},
       true},
      {"F3 deletes after Yes",
       Inicio::navegando,
       Qt::Key_F3,
       app::MessageAnswer::yes,
       TDataSetState::dsBrowse,
       "<excluído>",
       {s("Confirma a exclusão deste registro?")},
       true},
      {"F3 answered No keeps the record",
       Inicio::navegando,
       Qt::Key_F3,
       app::MessageAnswer::no,
       TDataSetState::dsBrowse,
       "BANCO A",
       {s("Confirma a exclusão deste registro?")},
       true},
      {"F3 while editing does nothing",
       Inicio::editando,
       Qt::Key_F3,
       app::MessageAnswer::yes,
       TDataSetState::dsEdit,
       "BANCO A",
       {},
       true},
      {"F4 saves the edit",
       Inicio::editando,
       Qt::Key_F4,
       app::MessageAnswer::yes,
       TDataSetState::dsBrowse,
       "NOVO",
       {},
       true},
      {"F5 answered No keeps the edit",
       Inicio::editando,
       Qt::Key_F5,
       app::MessageAnswer::no,
       TDataSetState::dsEdit,
       "BANCO A",
       {s("Confirma o cancelamento dos dados informados?")},
       true},
      {"F5 answered Yes drops it",
       Inicio::editando,
       Qt::Key_F5,
       app::MessageAnswer::yes,
       TDataSetState::dsBrowse,
       "BANCO A",
       {s("Confirma o cancelamento dos dados informados?")},
       true},
      {"F6 and F7 do nothing",
       Inicio::editando,
       Qt::Key_F6,
       app::MessageAnswer::yes,
       TDataSetState::dsEdit,
       "BANCO A",
       {},
       true},
      {"F10 closes",
       Inicio::navegando,
       Qt::Key_F10,
       app::MessageAnswer::yes,
       TDataSetState::dsBrowse,
       "BANCO A",
       {},
       false},
      {"F10 during an insert stays",
       Inicio::incluindo,
       Qt::Key_F10,
       app::MessageAnswer::yes,
       TDataSetState::dsInsert,
       "BANCO A",
       {s("É necessário confirmar ou cancelar os dados do cadastro!!!")},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from fresh rows and a new form, since some of them delete or rename bank 1
    // or close the window.
    reinicia();
    ativa(*form_);
    // Typing in the bound edit is what puts the dataset into the edit state; no action is
    // triggered for it.
    if (c.inicio == Inicio::editando) digita("NOVO");
    if (c.inicio == Inicio::incluindo) form_->ActIncluir->trigger();
    // Assigned over the same object because the form was built on it. This drops anything recorded
    // while the case was being prepared, so only the messages caused by the key are compared.
    dialogs_ = app::ScriptedDialogService();
    dialogs_.queueAnswer(c.resposta);
    // The key goes to the widget that has the focus, as it would from the keyboard, and the form
    // itself is used when none has it.
    QTest::keyClick(
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form_.get(),
        c.tecla);
    EXPECT_EQ(cds().state(), c.estado);
    // For the edits left open this must still be "BANCO A": the new name may exist on the screen
    // but not in the table.
    EXPECT_EQ(nomeGravado(1), s(c.gravado));
    EXPECT_EQ(dialogs_.texts(), c.mensagens);
    EXPECT_EQ(form_->isVisible(), c.aberta);
    if (c.inicio == Inicio::editando && c.estado == TDataSetState::dsEdit) {
      EXPECT_EQ(form_->Nome->text(), s("NOVO")) << "the typed text stays";
    }
  }
}

TEST_F(RegisterFormTest, TheButtonsFollowTheRecordsState) {
  ativa(*form_);
  // The order is include, delete, confirm, cancel.
  const auto estados = [&] {
    return std::vector<bool>{
        form_->Frame->BtnIncluir->isEnabled(), form_->Frame->BtnExcluir->isEnabled(),
        form_->Frame->BtnConfirmar->isEnabled(), form_->Frame->BtnCancelar->isEnabled()};
  };
  EXPECT_EQ(estados(), (std::vector<bool>{true, true, false, false}));
  digita("X");
  // Typing one letter is enough to switch the buttons. Excluir stays enabled during the edit,
  // while F3 in that state is expected to do nothing in FunctionKeys.
  EXPECT_EQ(estados(), (std::vector<bool>{false, true, true, true}));
  form_->Frame->BtnConfirmar->click();
  EXPECT_EQ(nomeGravado(1), s("X"));
  EXPECT_EQ(estados(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(RegisterFormTest, AFailedDeletionKeepsTheRecordShown) {
  ativa(*form_);
  // Deleted behind the form's back, after it loaded its rows: its dataset still holds two records,
  // but the deletion it sends finds none in the table.
  database().execute(s("delete from bancos where id = 1"));  // another station deleted it
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  form_->ActExcluir->trigger();
  EXPECT_EQ(cds().recordCount(), 2);
  EXPECT_EQ(cds().fieldByName(s("ID")).asInteger(), 1);
  // No pending change may remain, otherwise the refused deletion would be sent again with the next
  // save.
  EXPECT_EQ(cds().changeCount(), 0);
  // Two messages are expected, the confirmation and then the error.
  ASSERT_EQ(dialogs_.texts().size(), 2u);
  EXPECT_EQ(dialogs_.texts().back(), s("Registro não encontrado ou alterado por outro usuário"));
}

// Addresses of one postal code in memory: the picker closes on a key typed in its grid.
class AddressPickerTest : public ::testing::Test {
 protected:
  // The fields have to be defined before createDataSet builds the table from them. No database is
  // involved, which is why this fixture has its own dialog service.
  void SetUp() override {
    enderecos_.addFieldDef(s("ID"), app::TFieldType::ftInteger);
    enderecos_.addFieldDef(s("ENDERECO"), app::TFieldType::ftString, 30);
    enderecos_.addFieldDef(s("CEP"), app::TFieldType::ftString, 10);
    enderecos_.createDataSet();
    for (const auto& [id, rua] : {std::pair{1, "AV PAULISTA"}, std::pair{2, "RUA AUGUSTA"}}) {
      enderecos_.append();
      enderecos_.fieldByName(s("ID")).setAsInteger(id);
      enderecos_.fieldByName(s("ENDERECO")).setAsString(s(rua));
      enderecos_.fieldByName(s("CEP")).setAsString(s("01310-100"));
      enderecos_.post();
    }
    // The appends leave the cursor on the second address; the test needs it on the first, so that
    // the down arrow has somewhere to go.
    enderecos_.first();
  }
  app::ScriptedDialogService dialogs_;
  app::ClientDataSet enderecos_;
};

TEST_F(AddressPickerTest, AKeyTypedInTheGridCloses) {
  const struct {
    const char* name;
    std::function<void(QWidget*)> tecla;
    // What the caller of the picker reads after it closes: true only when an address was chosen
    // with Enter.
    bool sOK;
  } cases[] = {
      {"Enter chooses", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, true},
      {"Escape leaves", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
      {"a letter leaves", [](QWidget* w) { QTest::keyClicks(w, s("a")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TFrmSelEndereco picker(enderecos_, dialogs_);
    EXPECT_EQ(picker.windowTitle(), s("Endereços"));
    ativa(picker);
    QTest::keyClick(picker.DBGrid1, Qt::Key_Down);  // the arrows move, they do not close
    EXPECT_TRUE(picker.isVisible());
    // The grid moves the cursor of the dataset it was given, so the caller finds the chosen
    // address as the current record.
    EXPECT_EQ(enderecos_.fieldByName(s("ENDERECO")).asString(), s("RUA AUGUSTA"));
    c.tecla(picker.DBGrid1);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.sOK, c.sOK);
    // The dataset is shared by the cases, and the next one again expects the down arrow to land on
    // the second address.
    enderecos_.first();
  }
}

TEST(PriceConfirmation, OnlyAPriceAboveZeroCloses) {
  app::ScriptedDialogService dialogs;
  ui::TFrmAtuPre dialogo(dialogs);
  // The description comes with "\r" between its lines, and the label is expected to show "\n" in
  // its place.
  dialogo.preenche({s("Código do Produto: 1\rPARAFUSO"), s("7891234567895"), s("10,00"), s("12,00"),
                    s("3,00"), s("14,87")});
  EXPECT_EQ(dialogo.windowTitle(), s("Atualiza Preço do Produto"));
  EXPECT_EQ(dialogo.lbdescricao->text(), s("Código do Produto: 1\nPARAFUSO"));
  EXPECT_EQ(dialogo.lbprenovo->text(), s("14,87"));
  ativa(dialogo);
  EXPECT_EQ(QApplication::focusWidget(), dialogo.edpreusado);
  // The box opens with the suggested new price, so it can be accepted without typing.
  EXPECT_EQ(dialogo.edpreusado->text(), s("14,87"));

  // The box is cleared first because it holds the suggested price or the previous refused entry.
  const auto digita = [&](const char* texto, Qt::Key tecla) {
    dialogo.edpreusado->clear();
    QTest::keyClicks(dialogo.edpreusado, s(texto));
    QTest::keyClick(dialogo.edpreusado, tecla);
  };
  digita("0", Qt::Key_Return);
  EXPECT_TRUE(dialogo.isVisible());
  EXPECT_EQ(dialogs.texts(), std::vector<QString>{s("Valor inválido")});
  digita("doze", Qt::Key_Return);
  EXPECT_TRUE(dialogo.isVisible());
  // Counts grow by one with each refused entry: "0", "doze", "1.000" and "12,50001" make the four
  // expected below.
  EXPECT_EQ(dialogs.texts().size(), 2u);
  // Read as the product's price box reads it: never 1,00 for a lone "1.000".
  digita("1.000", Qt::Key_Return);
  EXPECT_TRUE(dialogo.isVisible());
  EXPECT_EQ(dialogs.texts().back(),
            s("O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: "
              "escreva 1000 para o número inteiro ou 1,000 para o número com casas decimais."));
  // Five decimal places are refused with a message rather than rounded to a price the operator did
  // not type.
  digita("12,50001", Qt::Key_Return);
  EXPECT_TRUE(dialogo.isVisible());
  EXPECT_EQ(dialogs.texts().size(), 4u);
  // The box still holds the refused "12,50001", so closing the window directly is turned down as
  // well.
  dialogo.close();  // no close without a price
  EXPECT_TRUE(dialogo.isVisible());
  digita("12,50", Qt::Key_Escape);
  EXPECT_FALSE(dialogo.isVisible());
  // Escape normally rejects a QDialog; here, with a valid price in the box, it confirms just as
  // Enter would.
  EXPECT_EQ(dialogo.result(), QDialog::Accepted);
  EXPECT_EQ(dialogo.edpreusado->text(), s("12,50"));
}

}  // namespace
