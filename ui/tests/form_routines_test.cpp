#include "ui/form_routines.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <stdexcept>

#include "ui/qt_dialog_service.h"
#include "ui/tests/modal.h"

namespace {

int formulariosVivos = 0;

class FormularioSonda final : public QDialog {
 public:
  explicit FormularioSonda(bool falha = false) : falha_(falha) { ++formulariosVivos; }
  ~FormularioSonda() override { --formulariosVivos; }
  int exec() override {
    if (falha_) throw std::runtime_error("falhou ao mostrar");
    return QDialog::exec();
  }

 private:
  bool falha_;
};

TEST(AbreFormModal, ShowsTheFormModallyAndFreesIt) {
  std::unique_ptr<FormularioSonda> variavel;
  bool eraModal = false;
  uitest::quandoModalAbrir([&](QDialog* dialogo) {
    eraModal = dialogo == variavel.get() && dialogo->isModal();
    dialogo->accept();
  });
  ui::AbreFormModal(variavel);
  EXPECT_TRUE(eraModal);
  EXPECT_EQ(variavel, nullptr);
  EXPECT_EQ(formulariosVivos, 0);
}

TEST(AbreFormModal, FreesTheFormWhenShowingThrows) {
  std::unique_ptr<FormularioSonda> variavel;
  EXPECT_THROW(ui::AbreFormModal(variavel, true), std::runtime_error);
  EXPECT_EQ(variavel, nullptr);
  EXPECT_EQ(formulariosVivos, 0);
}

class RegisterButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* nome : {"BtnIncluir", "BtnExcluir", "BtnConfirmar", "BtnCancelar"}) {
      auto* botao = new QPushButton(&frame_);
      botao->setObjectName(QLatin1String(nome));
    }
    cds_.addFieldDef(QStringLiteral("ID"), app::TFieldType::ftInteger);
    cds_.createDataSet();
  }
  QPushButton* botao(const char* nome) {
    return frame_.findChild<QPushButton*>(QLatin1String(nome));
  }
  std::vector<bool> estados() {
    return {botao("BtnIncluir")->isEnabled(), botao("BtnExcluir")->isEnabled(),
            botao("BtnConfirmar")->isEnabled(), botao("BtnCancelar")->isEnabled()};
  }

  QWidget frame_;
  app::ClientDataSet cds_;
};

TEST_F(RegisterButtons, FollowTheDatasetState) {
  // Columns: Incluir, Excluir, Confirmar, Cancelar.
  ui::HabilitaBotoesCadastro(&frame_, &cds_);
  EXPECT_EQ(estados(), (std::vector<bool>{true, false, false, false})) << "empty, browsing";
  cds_.append();
  ui::HabilitaBotoesCadastro(&frame_, &cds_);
  EXPECT_EQ(estados(), (std::vector<bool>{false, false, true, true})) << "inserting into empty";
  cds_.fieldByName(QStringLiteral("ID")).setAsInteger(1);
  cds_.post();
  ui::HabilitaBotoesCadastro(&frame_, &cds_);
  EXPECT_EQ(estados(), (std::vector<bool>{true, true, false, false})) << "one record, browsing";
}

TEST_F(RegisterButtons, TaggedButtonsKeepTheirStateExceptCancel) {
  for (const char* nome : {"BtnIncluir", "BtnExcluir", "BtnConfirmar", "BtnCancelar"}) {
    botao(nome)->setProperty("Tag", 1);
    botao(nome)->setEnabled(false);
  }
  cds_.append();
  ui::HabilitaBotoesCadastro(&frame_, &cds_);
  EXPECT_EQ(estados(), (std::vector<bool>{false, false, false, true}));
}

TEST_F(RegisterButtons, NothingWithoutOwnerOrActiveDataset) {
  botao("BtnIncluir")->setEnabled(false);
  app::ClientDataSet inativo;
  ui::HabilitaBotoesCadastro(&frame_, &inativo);
  ui::HabilitaBotoesCadastro(nullptr, &cds_);
  ui::HabilitaBotoesCadastro(&frame_, nullptr);
  EXPECT_FALSE(botao("BtnIncluir")->isEnabled());
}

TEST(EnterComoTab, MovesToTheNextControlExceptInAGrid) {
  QDialog form;
  auto* primeiro = new QLineEdit(&form);
  auto* segundo = new QLineEdit(&form);
  auto* grade = new QTableView(&form);
  QWidget::setTabOrder(primeiro, segundo);
  QWidget::setTabOrder(segundo, grade);
  form.show();
  const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  const QKeyEvent letra(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));

  primeiro->setFocus();
  EXPECT_FALSE(ui::EnterComoTab(&form, &letra));
  EXPECT_TRUE(ui::EnterComoTab(&form, &enter));
  EXPECT_EQ(form.focusWidget(), segundo);

  grade->setFocus();
  EXPECT_FALSE(ui::EnterComoTab(&form, &enter));
  EXPECT_EQ(form.focusWidget(), grade);
}

TEST(FormRoutines, ConfirmaAsksUnderConfirmacaoAndIsTrueOnlyForYes) {
  for (const app::MessageAnswer resposta : {app::MessageAnswer::yes, app::MessageAnswer::no}) {
    app::ScriptedDialogService dialogs;
    dialogs.queueAnswer(resposta);
    EXPECT_EQ(ui::Confirma(dialogs, QStringLiteral("Confirma a exclusão deste registro?")),
              resposta == app::MessageAnswer::yes);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, QStringLiteral("Confirmação"));
    EXPECT_EQ(dialogs.shown()[0].icon, app::MessageIcon::question);
  }
}

TEST(FormRoutines, DecimalKeyBecomesTheCommaOnFormsWithAnEdit) {
  QWidget semEdit;
  QWidget comEdit;
  new QLineEdit(&comEdit);
  EXPECT_EQ(ui::AjustaSeparadorDecimal(&comEdit, QLatin1Char('.')), QLatin1Char(','));
  EXPECT_EQ(ui::AjustaSeparadorDecimal(&comEdit, QLatin1Char(',')), QLatin1Char(','));
  EXPECT_EQ(ui::AjustaSeparadorDecimal(&comEdit, QLatin1Char('5')), QLatin1Char('5'));
  EXPECT_EQ(ui::AjustaSeparadorDecimal(&semEdit, QLatin1Char('.')), QLatin1Char('.'));
}

TEST(FormRoutines, FileFiltersBecomeQtFilters) {
  EXPECT_EQ(ui::qtFileFilter(QStringLiteral("Tabela IBPTax|*.csv")),
            QStringLiteral("Tabela IBPTax (*.csv)"));
  EXPECT_EQ(ui::qtFileFilter(QStringLiteral("XML|*.xml;*.XML|Todos|*.*")),
            QStringLiteral("XML (*.xml *.XML);;Todos (*.*)"));
}

}  // namespace
