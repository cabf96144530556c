// The data-aware layer on in-memory datasets: the grid and the cursor, the title sort and the
// bound controls.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QRadioButton>
#include <QTest>

#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/data/textos_lista.h"
#include "ui/form_routines.h"

namespace {

using app::ClientDataSet;
using app::TDataSetState;
using app::TFieldType;

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// Payment methods in memory: ID, DESCRICAO, OBS (memo), ATIVO ("T"/"F"), TIPO_DOCUMENTO, NATOP.
void metodos(ClientDataSet& cds) {
  cds.addFieldDef(s("ID"), TFieldType::ftInteger);
  cds.addFieldDef(s("DESCRICAO"), TFieldType::ftString, 50);
  cds.addFieldDef(s("OBS"), TFieldType::ftMemo);
  cds.addFieldDef(s("ATIVO"), TFieldType::ftFixedChar, 1);
  cds.addFieldDef(s("TIPO_DOCUMENTO"), TFieldType::ftInteger);
  cds.addFieldDef(s("NATOP"), TFieldType::ftString, 250);
  cds.createDataSet();
  const struct {
    int id;
    const char* descricao;
    const char* obs;
  } linhas[] = {{1, "DINHEIRO", "c"}, {2, "CARTAO", "a"}, {3, "BOLETO", "b"}};
  for (const auto& linha : linhas) {
    cds.append();
    cds.fieldByName(s("ID")).setAsInteger(linha.id);
    cds.fieldByName(s("DESCRICAO")).setAsString(s(linha.descricao));
    cds.fieldByName(s("OBS")).setAsString(s(linha.obs));
    cds.post();
  }
  cds.first();
}

class DataAwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    metodos(cds_);
    source_.setDataSet(&cds_);
  }
  QString descricao() { return cds_.fieldByName(s("DESCRICAO")).asString(); }

  app::ScriptedDialogService dialogs_;
  ClientDataSet cds_;
  ui::DataSource source_{dialogs_};
};

TEST_F(DataAwareTest, GridRowAndCursorFollowEachOther) {
  ui::DBGrid grid(source_);
  grid.setColumns({{s("ID"), s("Código"), 50, {}}, {s("DESCRICAO"), s("Descrição"), 200, {}}});
  grid.show();
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), s("Descrição"));
  EXPECT_EQ(grid.currentIndex().row(), 0);

  grid.setCurrentIndex(grid.model()->index(2, 1));
  EXPECT_EQ(cds_.recNo(), 3);
  EXPECT_EQ(descricao(), s("BOLETO"));

  cds_.setRecNo(2);
  EXPECT_EQ(grid.currentIndex().row(), 1);
  cds_.append();  // the new record is the row after the last
  EXPECT_EQ(grid.model()->rowCount(), 4);
  EXPECT_EQ(grid.currentIndex().row(), 3);
  cds_.cancel();
  EXPECT_EQ(grid.model()->rowCount(), 3);
}

TEST(TextosLista, FlagsReadSOrNAndDocumentsWearTheirMask) {
  const struct {
    const char* texto;
    const char* simNao;
    const char* documento;
  } cases[] = {
      {"T", "S", "T"},
      {"F", "N", "F"},
      {"S", "S", "S"},
      {"N", "N", "N"},
      {"", "", ""},
      {"11222333000181", "11222333000181", "11.222.333/0001-81"},
      {"11.222.333/0001-81", "11.222.333/0001-81", "11.222.333/0001-81"},
      {"11144477735", "11144477735", "111.444.777-35"},
      {"111.444.777-35", "111.444.777-35", "111.444.777-35"},
      {"1114447773", "1114447773", "1114447773"},  // neither a CPF nor a CNPJ: as typed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(ui::TextoSimNao(s(c.texto)), s(c.simNao));
    EXPECT_EQ(ui::TextoDocumento(s(c.texto)), s(c.documento));
  }
}

TEST_F(DataAwareTest, AnEditableGridWritesTheTypedValue) {
  ui::DBGrid grid(source_);
  grid.setColumns({{s("DESCRICAO"), {}, 0, {}}});
  ASSERT_TRUE(
      grid.model()->setData(grid.model()->index(1, 0), s("CARTAO DE CREDITO"), Qt::EditRole));
  EXPECT_EQ(cds_.state(), TDataSetState::dsEdit);
  EXPECT_EQ(cds_.recNo(), 2);
  cds_.post();
  EXPECT_EQ(descricao(), s("CARTAO DE CREDITO"));

  grid.setReadOnly(true);
  EXPECT_FALSE(grid.model()->setData(grid.model()->index(0, 0), s("X"), Qt::EditRole));

  grid.setColumns({{s("ID"), s("Código"), 0, s("000")}, {s("DESCRICAO"), {}, 0, {}}});
  EXPECT_EQ(grid.model()->index(2, 0).data().toString(), s("003")) << "the column's format";
  EXPECT_EQ(grid.model()->index(2, 0).data(Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), s("DESCRICAO"))
      << "untitled: the field's name";
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST_F(DataAwareTest, ATitleClickSortsOnItsColumn) {
  ui::DBGrid grid(source_);
  grid.setColumns({{s("ID"), {}, 0, {}}, {s("DESCRICAO"), {}, 0, {}}, {s("OBS"), {}, 0, {}}});
  grid.onTitleClick = [&](int column) { ui::OrdenaGridTitulo(cds_, grid, column); };
  grid.show();
  const auto ordem = [&] {
    QStringList textos;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
      textos << grid.model()->index(row, 1).data().toString();
    return textos.join(u' ');
  };
  const auto clica = [&](int column) {
    QHeaderView* titulos = grid.horizontalHeader();
    QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                      QPoint(titulos->sectionViewportPosition(column) + 5, 5));
  };

  clica(1);
  EXPECT_EQ(cds_.indexFieldNames(), s("DESCRICAO"));
  EXPECT_EQ(ordem(), s("BOLETO CARTAO DINHEIRO"));
  EXPECT_EQ(grid.dataModel().titleColor(1), ui::corTituloOrdenado());
  EXPECT_EQ(ui::corTituloOrdenado(), QColor(0x77, 0xBA, 0xFF));  // 16759671 as BGR

  clica(0);
  EXPECT_EQ(ordem(), s("DINHEIRO CARTAO BOLETO"));
  EXPECT_FALSE(grid.dataModel().titleColor(1).isValid()) << "the other titles go back";
  EXPECT_EQ(grid.dataModel().titleColor(0), ui::corTituloOrdenado());

  clica(2);  // a memo column keeps the order and only loses the marks
  EXPECT_EQ(cds_.indexFieldNames(), s("ID"));
  EXPECT_FALSE(grid.dataModel().titleColor(0).isValid());
  EXPECT_FALSE(grid.dataModel().titleColor(2).isValid());

  cds_.close();
  grid.dataModel().setTitleColor(0, Qt::red);
  ui::OrdenaGridTitulo(cds_, grid, 1);  // an inactive dataset: nothing at all
  EXPECT_EQ(grid.dataModel().titleColor(0), QColor(Qt::red));
}

TEST_F(DataAwareTest, TypingStartsTheEditAndThePostWritesTheText) {
  ui::DBEdit edit(source_, s("DESCRICAO"));
  edit.setUpperCase(true);
  edit.show();
  EXPECT_EQ(edit.text(), s("DINHEIRO"));
  EXPECT_EQ(edit.maxLength(), 50);
  edit.setFocus();
  edit.selectAll();
  QTest::keyClicks(&edit, s("pix"));
  EXPECT_EQ(edit.text(), s("PIX"));
  EXPECT_EQ(cds_.state(), TDataSetState::dsEdit);
  EXPECT_EQ(descricao(), s("DINHEIRO")) << "written when the record is posted";
  cds_.post();
  EXPECT_EQ(descricao(), s("PIX"));

  cds_.setRecNo(2);
  EXPECT_EQ(edit.text(), s("CARTAO"));
  QTest::keyClicks(&edit, s("X"));
  cds_.cancel();
  EXPECT_EQ(edit.text(), s("CARTAO")) << "a cancelled edit shows the stored value again";

  source_.setDataSet(nullptr);
  EXPECT_EQ(edit.text(), QString());
  QTest::keyClicks(&edit, s("Y"));
  EXPECT_EQ(edit.text(), QString()) << "nothing to edit without a dataset";
}

TEST_F(DataAwareTest, AMemoWritesItsTextWhenTheRecordIsPosted) {
  ui::DBMemo memo(source_, s("OBS"));
  memo.show();
  EXPECT_EQ(memo.toPlainText(), s("c"));
  memo.setFocus();
  QTest::keyClicks(&memo, s("x"));
  EXPECT_EQ(cds_.state(), TDataSetState::dsEdit);
  cds_.post();
  EXPECT_EQ(cds_.fieldByName(s("OBS")).asString(), memo.toPlainText());
  EXPECT_TRUE(memo.toPlainText().contains(u'x'));
  cds_.setRecNo(2);
  EXPECT_EQ(memo.toPlainText(), s("a"));
  EXPECT_EQ(cds_.state(), TDataSetState::dsBrowse) << "showing a record is no edit";
}

TEST_F(DataAwareTest, PendingTextsGoIntoTheirFieldsAndPlainEditsAreLeftAlone) {
  QWidget janela;
  ui::DBEdit edit(source_, s("DESCRICAO"), &janela);
  ui::DBMemo memo(source_, s("OBS"), &janela);
  // Plain edits beside the bound ones (a search box, a read-only text): not bound controls.
  auto* busca = new QLineEdit(s("busca"), &janela);
  auto* texto = new QPlainTextEdit(s("texto"), &janela);
  janela.show();
  edit.setFocus();
  edit.selectAll();
  QTest::keyClicks(&edit, s("PIX"));
  memo.setFocus();
  QTest::keyClicks(&memo, s("x"));
  ASSERT_EQ(cds_.state(), TDataSetState::dsEdit);

  ui::GravaTextosPendentes(janela);
  EXPECT_EQ(descricao(), s("PIX")) << "written before the record is posted";
  EXPECT_EQ(cds_.fieldByName(s("OBS")).asString(), memo.toPlainText());
  EXPECT_EQ(busca->text(), s("busca"));
  EXPECT_EQ(texto->toPlainText(), s("texto"));
}

TEST_F(DataAwareTest, ChoicesStoreTheirValues) {
  ui::DBCheckBox ativo(source_, s("ATIVO"), s("Ativo"), s("T"), s("F"));
  ui::DBRadioGroup documento(source_, s("TIPO_DOCUMENTO"), s(" Tipo de Documento "),
                             {s("0 - Dinheiro"), s("1 - Cheque"), s("2 - Cartao")},
                             {s("0"), s("1"), s("2")});
  int cliques = 0;
  documento.onClick = [&] { ++cliques; };
  ativo.show();
  documento.show();
  EXPECT_FALSE(ativo.isChecked()) << "null shows unchecked";
  EXPECT_EQ(documento.itemIndex(), -1);

  QTest::mouseClick(&ativo, Qt::LeftButton);
  EXPECT_EQ(cds_.state(), TDataSetState::dsEdit);
  EXPECT_EQ(cds_.fieldByName(s("ATIVO")).asString(), s("T"));
  QTest::mouseClick(&ativo, Qt::LeftButton);
  EXPECT_EQ(cds_.fieldByName(s("ATIVO")).asString(), s("F"));

  ui::DBComboBox modelo(source_, s("DESCRICAO"), {s("55"), s("65")});
  EXPECT_EQ(modelo.currentIndex(), -1) << "a text not in the list";
  modelo.setCurrentIndex(1);
  emit modelo.activated(1);
  EXPECT_EQ(descricao(), s("65"));

  documento.button(2)->click();
  EXPECT_EQ(cds_.fieldByName(s("TIPO_DOCUMENTO")).asInteger(), 2);
  EXPECT_EQ(cliques, 1);
  cds_.post();
  cds_.setRecNo(2);
  EXPECT_EQ(documento.itemIndex(), -1);
  cds_.setRecNo(1);
  EXPECT_EQ(documento.itemIndex(), 2);
  EXPECT_FALSE(ativo.isChecked());
}

// The lookup stores the chosen row's key and keeps the list dataset on the row of the key the
// record shows.
TEST_F(DataAwareTest, ALookupStoresTheKeyAndPositionsItsList) {
  ClientDataSet cfop;
  cfop.addFieldDef(s("CFCOD"), TFieldType::ftString, 4);
  cfop.addFieldDef(s("CFNOME"), TFieldType::ftString, 250);
  cfop.createDataSet();
  for (const auto& [codigo, nome] :
       {std::pair{"5102", "VENDA DE MERCADORIA"}, std::pair{"5405", "VENDA COM SUBSTITUICAO"},
        std::pair{"1102", "COMPRA PARA COMERCIALIZACAO"}}) {
    cfop.append();
    cfop.fieldByName(s("CFCOD")).setAsString(s(codigo));
    cfop.fieldByName(s("CFNOME")).setAsString(s(nome));
    cfop.post();
  }
  cfop.first();
  ui::DataSource lista(dialogs_, &cfop);
  ui::DBLookupComboBox natureza(source_, s("NATOP"), lista, s("CFNOME"), s("CFNOME"));
  EXPECT_EQ(natureza.count(), 3);
  EXPECT_EQ(natureza.currentIndex(), -1);

  natureza.setCurrentIndex(1);
  emit natureza.activated(1);
  EXPECT_EQ(cds_.fieldByName(s("NATOP")).asString(), s("VENDA COM SUBSTITUICAO"));
  EXPECT_EQ(cfop.fieldByName(s("CFCOD")).asString(), s("5405"));
  cds_.post();

  cds_.setRecNo(2);
  cds_.edit();
  cds_.fieldByName(s("NATOP")).setAsString(s("COMPRA PARA COMERCIALIZACAO"));
  cds_.post();
  EXPECT_EQ(natureza.currentIndex(), 2);
  EXPECT_EQ(cfop.fieldByName(s("CFCOD")).asString(), s("1102"));
  cds_.setRecNo(1);
  EXPECT_EQ(cfop.fieldByName(s("CFCOD")).asString(), s("5405"));
  cds_.setRecNo(3);
  EXPECT_EQ(natureza.currentIndex(), -1);
}

// A lookup that takes typing stores a value its list does not hold as it was typed, blanks around
// dropped, and empty as null; a row chosen from the list still stores its key, and a pending text
// is written by the post.
TEST_F(DataAwareTest, ALookupThatTakesTypingStoresTheTypedValue) {
  ClientDataSet cfop;
  cfop.addFieldDef(s("CFCOD"), TFieldType::ftString, 4);
  cfop.createDataSet();
  for (const char* codigo : {"5102", "5405"}) {
    cfop.append();
    cfop.fieldByName(s("CFCOD")).setAsString(s(codigo));
    cfop.post();
  }
  ui::DataSource lista(dialogs_, &cfop);
  ui::DBLookupComboBox natureza(source_, s("NATOP"), lista, s("CFCOD"), s("CFCOD"));
  natureza.allowTyping();
  ASSERT_NE(natureza.lineEdit(), nullptr);
  const auto digita = [&](const char* texto) {
    natureza.lineEdit()->selectAll();
    QTest::keyClick(natureza.lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(natureza.lineEdit(), s(texto));
  };
  const app::Field& natop = cds_.fieldByName(s("NATOP"));

  digita(" 6108 ");
  EXPECT_EQ(cds_.state(), TDataSetState::dsEdit) << "typing starts the edit";
  EXPECT_TRUE(natureza.commit());
  EXPECT_EQ(natop.asString(), s("6108"));
  EXPECT_EQ(natureza.count(), 2) << "a typed value is no row of the list";
  cds_.post();
  cds_.setRecNo(2);
  EXPECT_EQ(natureza.currentText(), QString());
  cds_.setRecNo(1);
  EXPECT_EQ(natureza.currentText(), s("6108")) << "a value the list does not hold is shown";

  natureza.setCurrentIndex(1);
  emit natureza.activated(1);
  EXPECT_EQ(natop.asString(), s("5405"));
  EXPECT_EQ(natureza.currentText(), s("5405"));

  digita("5933");
  cds_.post();
  EXPECT_EQ(natop.asString(), s("5933")) << "the post writes the pending text";

  digita("");
  EXPECT_TRUE(natureza.commit());
  EXPECT_TRUE(natop.isNull());
}

}  // namespace
