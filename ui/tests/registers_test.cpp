// The classification and payment-method registers on the main data module.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCompleter>
#include <QTest>

#include <memory>

#include "app/routines/incidencia_pis_cofins.h"
#include "app/tests/dm_torvane_fixture.h"
#include "ui/cadastros/frm_cad_class_pedido.h"
#include "ui/cadastros/frm_cad_forma_pag.h"
#include "ui/cadastros/frm_credito_simples.h"
#include "ui/tests/retrato.h"

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

class RegistersTest : public apptest::DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    create();
  }
  void mostra(QWidget& janela) {
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  }
};

// Natures 1102, 5102, 5405 and 6102 (5102's description); classification 1 "VENDA" shows 5405's
// nature without its code, classification 2 "COMPRA" shows 1102's nature with a wrong code.
TEST_F(RegistersTest, AClassificationStoresTheCodeOfItsNature) {
  exec("delete from cfop");  // only the four below
  for (const auto& [codigo, nome] :
       {std::pair{"5102", "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS"},
        std::pair{"5405", "VENDA DE MERCADORIA COM SUBSTITUICAO TRIBUTARIA"},
        std::pair{"6102", "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS"},
        std::pair{"1102", "COMPRA PARA COMERCIALIZACAO"}}) {
    exec("insert into cfop (cfcod, cfnome) values (?, ?)", {s(codigo), s(nome)});
  }
  exec(
      "insert into classificacao (id, descricao, tipo_movimento, apropriar_icms_ap, natop, cfop) "
      "values (1, 'VENDA', 1, 'N', 'VENDA DE MERCADORIA COM SUBSTITUICAO TRIBUTARIA', null)");
  exec(
      "insert into classificacao (id, descricao, tipo_movimento, apropriar_icms_ap, natop, cfop) "
      "values (2, 'COMPRA', 0, 'N', 'COMPRA PARA COMERCIALIZACAO', '9999')");
  scalar(s("select gen_id(classificacao_id, 2) from rdb$database"));
  ui::TFrmCadClassPedido form(*dm_, dialogs_);
  EXPECT_EQ(form.windowTitle(), s("Classificação"));
  mostra(form);
  EXPECT_EQ(form.PageControl1->tabText(0), s("Consultar"));
  EXPECT_EQ(form.PageControl1->tabText(1), s("Cadastrar"));
  ASSERT_EQ(form.DBGrid1->model()->rowCount(), 2);
  const auto cfopGravado = [&](int id) {
    return scalar(s("select coalesce(cfop, '<vazio>') from classificacao where id = %1").arg(id));
  };

  // Only the description changes: the code follows the nature shown.
  form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(1, 0));  // "VENDA"
  EXPECT_EQ(form.DbNatureza->currentText(),
            s("5405 - VENDA DE MERCADORIA COM SUBSTITUICAO TRIBUTARIA"));
  form.PageControl1->setCurrentIndex(1);
  form.DbDescricao->setFocus();
  QTest::keyClicks(form.DbDescricao, s(" ST"));
  form.ActConfirmar->trigger();
  EXPECT_EQ(dm_->CdsPedidoClass.state(), app::TDataSetState::dsBrowse);
  EXPECT_EQ(scalar(s("select descricao from classificacao where id = 1")), s("VENDA ST"));
  EXPECT_EQ(cfopGravado(1), s("5405"));

  form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(0, 0));  // "COMPRA"
  form.DbDescricao->setFocus();
  QTest::keyClicks(form.DbDescricao, s("S"));
  form.ActConfirmar->trigger();
  EXPECT_EQ(cfopGravado(2), s("1102"));

  // The box finds a nature by a part of its code or of its description.
  QCompleter& busca = *form.DbNatureza->completer();
  const auto achadas = [&](const char* parte) {
    busca.setCompletionPrefix(s(parte));
    std::vector<QString> textos;
    for (int i = 0; busca.setCurrentRow(i); ++i)
      textos.push_back(busca.currentCompletion());
    return textos;
  };
  EXPECT_THAT(achadas("6102"),
              ::testing::ElementsAre(s("6102 - VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS")));
  EXPECT_THAT(achadas("substituicao"),
              ::testing::ElementsAre(s("5405 - VENDA DE MERCADORIA COM SUBSTITUICAO TRIBUTARIA")));

  // Another nature chosen in the box: of two with one description, the one chosen.
  ASSERT_TRUE(dm_->CdsPedidoClass.locate(s("ID"), {1}));
  const int escolhida =
      form.DbNatureza->findText(s("6102 - VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS"));
  ASSERT_EQ(escolhida, 3) << "the list in code order";
  form.DbNatureza->setCurrentIndex(escolhida);
  emit form.DbNatureza->activated(escolhida);
  form.ActConfirmar->trigger();
  EXPECT_EQ(scalar(s("select natop from classificacao where id = 1")),
            s("VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS"));
  EXPECT_EQ(cfopGravado(1), s("6102"));
  EXPECT_EQ(form.DbNatureza->currentText(), s("6102 - VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS"));

  // A new classification: movement 0; without a nature it keeps no code.
  form.ActIncluir->trigger();
  EXPECT_EQ(form.PageControl1->currentIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form.DbDescricao);
  EXPECT_EQ(form.DbTipoMovimento->itemIndex(), 0);
  QTest::keyClicks(form.DbDescricao, s("devolucao"));
  uitest::retrata(form, "CadClassPedido-Nova");
  form.ActConfirmar->trigger();  // every box left unticked
  EXPECT_EQ(scalar(s("select descricao || '/' || tipo_movimento || '/' || apropriar_icms_ap || "
                     "gerar_movimento || baixar_estoque || devolucao || exibe_lista "
                     "from classificacao where id = 3")),
            s("DEVOLUCAO/0/NNNNN"));
  EXPECT_EQ(cfopGravado(3), s("<vazio>"));
  EXPECT_TRUE(dialogs_.texts().empty());

  form.ActEncerrar->trigger();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(dm_->CdsPedidoClass.active()) << "closing releases the dataset";
}

// The note's nature is a text of the classification within the 60 characters of natOp: the CFOP
// list proposes its description cut to them, the operator types another, and a longer one is
// refused when saved, naming the field.
TEST_F(RegistersTest, TheNatureIsTheNotesTextWithinItsSixtyCharacters) {
  exec("delete from cfop");
  const QString longa =
      s("DEVOLUCAO DE VENDA DE MERCADORIA ADQUIRIDA OU RECEBIDA DE TERCEIROS, QUE NAO DEVA POR "
        "ELE TRANSITAR");
  exec("insert into cfop (cfcod, cfnome) values ('1202', ?)", {longa});
  exec(
      "insert into classificacao (id, descricao, tipo_movimento, apropriar_icms_ap, natop, cfop) "
      "values (1, 'DEVOLUCAO', 0, 'N', null, null)");
  scalar(s("select gen_id(classificacao_id, 1) from rdb$database"));
  ui::TFrmCadClassPedido form(*dm_, dialogs_);
  mostra(form);
  ASSERT_EQ(form.DBGrid1->model()->rowCount(), 1);
  form.PageControl1->setCurrentIndex(1);

  // Chosen in the list: the description's first 60 characters, and the code.
  form.DbNatureza->setCurrentIndex(0);
  emit form.DbNatureza->activated(0);
  EXPECT_EQ(form.DbNatOp->text(), longa.left(60).trimmed());
  form.ActConfirmar->trigger();
  EXPECT_EQ(scalar(s("select natop || '/' || cfop from classificacao where id = 1")),
            longa.left(60).trimmed() + s("/1202"));
  EXPECT_EQ(form.DbNatureza->currentText(), s("1202 - ") + longa) << "shown by its code";

  // Typed: the record is edited and confirmed with the text typed.
  form.DbNatOp->setFocus();
  form.DbNatOp->selectAll();
  QTest::keyClicks(form.DbNatOp, s("DEVOLUCAO DE VENDA"));
  EXPECT_TRUE(form.ActConfirmar->isEnabled());
  form.ActConfirmar->trigger();
  EXPECT_EQ(scalar(s("select natop || '/' || cfop from classificacao where id = 1")),
            s("DEVOLUCAO DE VENDA/1202"));
  EXPECT_TRUE(dialogs_.texts().empty());

  // Longer than the note's field: refused, naming it; nothing saved.
  form.DbNatOp->setFocus();
  form.DbNatOp->selectAll();
  QTest::keyClicks(form.DbNatOp, longa.left(61));
  form.ActConfirmar->trigger();
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_EQ(dialogs_.texts().back(),
            s("A natureza da operação (campo \"Natureza da operação na nota\" do cadastro de "
              "classificações) tem 61 caracteres; a NF-e aceita no máximo 60. Encurte o texto "
              "desse campo e grave de novo."));
  EXPECT_EQ(scalar(s("select natop from classificacao where id = 1")), s("DEVOLUCAO DE VENDA"));
}

// The card operator's box is only for cards, the PIX's kind of QR code only for a PIX.
TEST_F(RegistersTest, TheCardOperatorBoxIsOnlyForCards) {
  exec(
      "insert into forma_pagto (id, descricao, tipo_documento, ativo, forma_pagto) "
      "values (1, 'DINHEIRO', 0, 'T', '0')");
  exec(
      "insert into forma_pagto (id, descricao, tipo_documento, ativo, forma_pagto, "
      "cnpj_operadora) values (2, 'CARTAO', 2, 'T', '30', '11222333000181')");
  scalar(s("select gen_id(forma_pagto_id, 2) from rdb$database"));
  ui::TFrmCadFormaPag form(*dm_, dialogs_);
  EXPECT_EQ(form.windowTitle(), s("Cadastro de Forma de Pagamento"));
  mostra(form);
  ASSERT_EQ(form.DBGrid1->model()->rowCount(), 2);
  EXPECT_EQ(form.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(), s("Conta"));
  EXPECT_EQ(form.DBGrid1->model()->index(0, 4).data().toString(), s("S"))
      << "stored T, shown as the other flags are";
  const auto caixaVisivel = [&] { return !form.GrpOperadora->isHidden(); };

  EXPECT_EQ(form.DbDescricao->text(), s("CARTAO"));  // description order
  EXPECT_TRUE(caixaVisivel());
  form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(1, 0));
  EXPECT_FALSE(caixaVisivel());
  form.PageControl1->setCurrentIndex(1);
  form.DbTipoDocumento->button(2)->click();
  EXPECT_TRUE(caixaVisivel()) << "at once on the click";
  form.DbTipoDocumento->button(1)->click();
  EXPECT_FALSE(caixaVisivel());
  EXPECT_TRUE(form.DbPixEstatico->isHidden());
  form.DbTipoDocumento->button(7)->click();
  EXPECT_FALSE(form.DbPixEstatico->isHidden()) << "at once on the click";
  EXPECT_FALSE(form.DbPixEstatico->isChecked()) << "a PIX is by a dynamic QR code unless told";
  EXPECT_FALSE(caixaVisivel());
  form.DbPixEstatico->click();
  form.ActConfirmar->trigger();
  EXPECT_EQ(scalar(s("select tipo_documento || ' ' || pix_estatico from forma_pagto where id = 1")),
            s("7 S"));

  form.ActIncluir->trigger();
  EXPECT_EQ(dm_->CdsFormaPag.fieldByName(s("ATIVO")).asString(), s("T"));
  EXPECT_TRUE(form.DbAtivo->isChecked());
  EXPECT_FALSE(caixaVisivel());

  // Enter in the edits moves to the next field.
  form.DbDescricao->setFocus();
  QTest::keyClick(form.DbDescricao, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form.DbFormaPagto);
}

// The company's Simples Nacional credit rate is of a month: shown as recorded, refused naming
// the field with the focus on it, kept as the first day of the month.
TEST_F(RegistersTest, TheSimplesNacionalCreditRateIsKeptWithItsMonth) {
  exec(
      "update empresa set crt = 0, aliq_credito_sn = 2.56, mes_credito_sn = '2026-03-01' "
      "where id = 1");
  const auto gravado = [this] {
    return scalar(
        s("select cast(aliq_credito_sn as numeric(9, 4)) || ' ' || mes_credito_sn "
          "from empresa where id = 1"));
  };
  const testsupport::TempDir pasta;
  ui::TFrmCreditoSimples form(database(), 1, pasta.path(), dialogs_);
  EXPECT_EQ(form.windowTitle(), s("Tributação da empresa"));
  mostra(form);
  EXPECT_FALSE(form.CmbIncidencia->isEnabled());  // the Simples Nacional has none
  EXPECT_EQ(form.EdtAliquota->text(), s("2,56"));
  EXPECT_EQ(form.EdtMes->text(), s("03/2026"));

  const struct {
    const char* aliquota;
    const char* mes;
    const char* mensagem;
    bool noMes;  // the focus on the month, else on the rate
  } recusas[] = {
      {"101", "04/2026",
       "Alíquota de crédito do ICMS (Simples Nacional): informe um percentual de 0 a 100 (foi "
       "informado 101,00).",
       false},
      {"-0,5", "04/2026",
       "Alíquota de crédito do ICMS (Simples Nacional): informe um percentual de 0 a 100 (foi "
       "informado -0,50).",
       false},
      {"3,1", "13/2026",
       "Mês da alíquota de crédito: \"13/2026\" não é um mês válido; informe mês e ano como "
       "MM/AAAA (por exemplo 03/2026).",
       true},
      {"3,1", "4/2026",
       "Mês da alíquota de crédito: \"4/2026\" não é um mês válido; informe mês e ano como "
       "MM/AAAA (por exemplo 03/2026).",
       true},
      {"3,1", "", "Informe o Mês da alíquota de crédito (MM/AAAA) a que a alíquota se refere.",
       true},
      {"3,12345", "04/2026",
       "Alíquota de crédito do ICMS (Simples Nacional): \"3,12345\" tem mais casas decimais do "
       "que a nota leva; informe a alíquota com até 4 casas decimais (por exemplo 2,5678).",
       false},
      {"3,1", "03/9999",
       "Mês da alíquota de crédito: 03/9999 está fora das datas de uma NF-e; informe um mês de "
       "01/2000 a 12/2099.",
       true},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(std::string(r.aliquota) + " " + r.mes);
    form.EdtAliquota->setText(s(r.aliquota));
    form.EdtMes->setText(s(r.mes));
    form.BtnConfirmar->click();
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_EQ(dialogs_.texts().back(), s(r.mensagem));
    EXPECT_EQ(QApplication::focusWidget(), r.noMes ? form.EdtMes : form.EdtAliquota);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(gravado(), s("2.5600 2026-03-01"));
  }
  form.EdtAliquota->setText(s("3,1"));
  form.EdtMes->setText(s("04/2026"));
  uitest::retrata(form, "credito_simples_nacional");
  form.BtnConfirmar->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(gravado(), s("3.1000 2026-04-01"));
  EXPECT_FALSE(std::filesystem::exists(pasta / "config.ini"));
}

// A company of the normal regime grants no Simples Nacional credit and gives its incidence of PIS
// and COFINS here: refused until it is chosen, then kept in the program's config.ini, where the
// return and the EFD-Contribuições read it.
TEST_F(RegistersTest, TheNormalRegimeGivesItsIncidenceAndNoCredit) {
  exec("update empresa set crt = 2, aliq_credito_sn = null, mes_credito_sn = null where id = 1");
  const testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "config.ini", "[REGIME_APURACAO]\nINCIDENCIA=0\n");
  ui::TFrmCreditoSimples form(database(), 1, pasta.path(), dialogs_);
  mostra(form);
  // An earlier first start's 0 is no choice: shown as not given.
  EXPECT_TRUE(form.CmbIncidencia->isEnabled());
  EXPECT_EQ(form.CmbIncidencia->currentIndex(), 0);

  form.EdtAliquota->setText(s("2,56"));
  form.EdtMes->setText(s("03/2026"));
  form.CmbIncidencia->setCurrentIndex(2);
  form.BtnConfirmar->click();
  ASSERT_FALSE(dialogs_.texts().empty());
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              ::testing::StartsWith("Alíquota de crédito do ICMS (Simples Nacional): a empresa é "
                                    "do regime normal (CRT 3)"));
  EXPECT_EQ(QApplication::focusWidget(), form.EdtAliquota);

  form.EdtAliquota->clear();
  form.EdtMes->clear();
  form.CmbIncidencia->setCurrentIndex(0);
  form.BtnConfirmar->click();
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              ::testing::StartsWith("Informe a Incidência do PIS e da COFINS da empresa do "
                                    "regime normal"));
  EXPECT_EQ(QApplication::focusWidget(), form.CmbIncidencia);
  EXPECT_EQ(app::incidenciaInformada(pasta.path()), std::nullopt);

  form.CmbIncidencia->setCurrentIndex(2);  // 1 - cumulative
  form.BtnConfirmar->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(app::incidenciaInformada(pasta.path()), app::IncidenciaPisCofins::cumulativa);
  EXPECT_EQ(scalar(s("select coalesce(aliq_credito_sn, -1) from empresa where id = 1")), s("-1"));

  ui::TFrmCreditoSimples outra(database(), 1, pasta.path(), dialogs_);
  EXPECT_EQ(outra.CmbIncidencia->currentIndex(), 2);
}

}  // namespace
