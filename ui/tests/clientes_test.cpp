// The customer list, the customer register, the municipality picker and the address search.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "ui/clientes/frm_busca_end.h"
#include "ui/clientes/frm_cadastro_cliente.h"
#include "ui/clientes/frm_clientes.h"
#include "ui/clientes/frm_municipio.h"
#include "ui/forms/frm_contatos_adc.h"
#include "ui/forms/frm_sel_endereco.h"
#include "ui/tests/cadastros_fixture.h"
#include "ui/tests/retrato.h"
#include "ui/tests/textos_cortados.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ClientesTest : public CadastrosTest {
 protected:
  void SetUp() override {
    CadastrosTest::SetUp();
    // Two states and three municipalities instead of the whole tables every database starts
    // with, so the pickers' lists are known.
    exec("delete from cod_mun_ibge");
    exec("delete from cod_uf_ibge");
    exec("insert into cod_uf_ibge (codigo, uf, descricao) values ('33', 'RJ', 'RIO DE JANEIRO')");
    exec("insert into cod_uf_ibge (codigo, uf, descricao) values ('35', 'SP', 'SAO PAULO')");
    for (const char* municipio : {"('33', '04557', 'RIO DE JANEIRO', 'RIO DE JANEIRO', 'RJ')",
                                  "('33', '03302', 'RIO DE JANEIRO', 'NITEROI', 'RJ')",
                                  "('35', '50308', 'SAO PAULO', 'SAO PAULO', 'SP')"}) {
      exec(("insert into cod_mun_ibge (cod_uf, cod_municipio, uf, municipio, uf_sigla) values " +
            std::string(municipio))
               .c_str());
    }
    exec("insert into dados_pdv (caixa, ativo, sincronizado) values ('001', 'T', 'S')");
    exec("insert into dados_pdv (caixa, ativo, sincronizado) values ('002', 'T', 'S')");
  }

  // Types `texto` into the empty edit; a character outside ASCII as a key that has no code of
  // its own and gives that text.
  static void digita(QLineEdit* edit, const QString& texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : texto) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(edit, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  static void escolhe(QComboBox* combo, const char* texto) {
    const int indice = combo->findText(s(texto));
    ASSERT_GE(indice, 0) << texto;
    combo->setCurrentIndex(indice);
    emit combo->activated(indice);
  }
  // A customer with everything but the field under test: name, state SP and São Paulo's code.
  void preencheValido(ui::TFrmCadastroCliente& form) {
    digita(form.DbNome, s("maria"));
    escolhe(form.DbUF, "SP");
    digita(form.DbCodCidade, s("3550308"));
    digita(form.DbCNPJCPF, s("111.444.777-35"));
    form.DbTelefone->setFocus();
    QApplication::processEvents();
  }
  int contatos() { return scalar(s("select count(*) from contato")).toInt(); }
};

TEST_F(ClientesTest, ANewCustomerIsSavedWithItsIdAndTheTerminalsAreMarked) {
  ui::TFrmCadastroCliente form(*contexto_);
  EXPECT_EQ(form.windowTitle(), s("CADASTRO INTERNO DE CLIENTES VIA VERANTIX"));
  EXPECT_EQ(form.sIDCliente, 0);
  mostra(form);
  EXPECT_EQ(form.PageControl1->tabText(0), s("Dados Pessoais"));
  EXPECT_EQ(form.PageControl1->tabText(1), s("Endereço de Entrega"));
  EXPECT_EQ(form.PageControl1->tabText(2), s("Outros Dados"));
  EXPECT_EQ(form.BtnConfirmar->text(), s("F4 - &Confirmar"));
  EXPECT_EQ(form.BtnCancelar->text(), s("F5 - C&ancelar"));
  EXPECT_EQ(clientes_->CdsContatos.state(), app::TDataSetState::dsInsert);
  EXPECT_EQ(QApplication::focusWidget(), form.DbNome);
  EXPECT_TRUE(form.DbAtivo->isChecked());
  EXPECT_EQ(form.DbTipoContato->itemIndex(), 2) << "AMBOS";

  preencheValido(form);
  EXPECT_EQ(form.DbNome->text(), s("MARIA"));
  digita(form.DbEndereco, s("RUA DAS FLORES"));
  QTest::keyClick(form.DbEndereco, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form.DbNumero) << "Enter moves to the next field";
  const int novo = clientes_->CdsContatos.fieldByName(s("ID")).asInteger();
  form.ActConfirmar->trigger();

  EXPECT_TRUE(dialogs_.texts().empty()) << dialogs_.texts().front().toStdString();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.sIDCliente, novo);
  EXPECT_EQ(scalar(s("select nome || '/' || cnpj_cpf || '/' || codcidade || '/' || end_entrega "
                     "from contato where id = %1")
                       .arg(novo)),
            s("MARIA/111.444.777-35/3550308/RUA DAS FLORES"));
  EXPECT_EQ(scalar(s("select count(*) from dados_pdv where sincronizado = 'N'")), s("2"));
  EXPECT_FALSE(clientes_->CdsContatos.active()) << "closing releases the datasets";
}

TEST_F(ClientesTest, TheRegisterShowsEveryCaptionWholeOnA1024x768Screen) {
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);
  EXPECT_THAT(textosCortadosNasAbas(form, *form.PageControl1, areaDaTela(1024, 768)),
              ::testing::IsEmpty());
}

// At 1024×768 every column of the additional contacts' list is in view and wide enough for its
// title and values; the other email and the site of the contact selected are told below it.
TEST_F(ClientesTest, TheAdditionalContactsShowEveryColumnWholeAt1024x768) {
  exec(
      "insert into contato (id, nome, ativo, cnpj_cpf, uf_end, codcidade, tipo_contato) "
      "values (5, 'MERCADO BOM PREÇO LTDA', 'T', '11.444.777/0001-61', 'SP', '3550308', 'C')");
  const char* const adicional =
      "insert into contato_adc (id, id_contato, nome, telefone, ramal, email1, email2, site) "
      "values (?, 5, ?, ?, ?, ?, ?, ?)";
  exec(adicional, {1, s("ANA PAULA SOUZA"), s("1133224455"), s("21"), s("compras@bompreco.com.br"),
                   s("ana.souza@gmail.com"), s("www.bompreco.com.br")});
  exec(adicional, {2, s("JOÃO BATISTA"), s("11987654321"), QVariant(),
                   s("financeiro@bompreco.com.br"), QVariant(), QVariant()});
  ui::TFrmContatosADC form(*clientes_, dialogs_);
  form.sIDContato = 5;
  mostra(form);
  ASSERT_LE(form.width(), areaDaTela(1024, 768).width());
  ASSERT_EQ(form.DBGrid1->model()->rowCount(), 2);
  EXPECT_THAT(colunasForaDeVista(*form.DBGrid1), ::testing::IsEmpty());
  retrata(form, "FrmContatosADC-Lista");

  const struct {
    int linha;
    const char* texto;
  } linhas[] = {
      {0, "Contato 1: email alternativo ana.souza@gmail.com, site www.bompreco.com.br."},
      {1, "Contato 2: sem email alternativo, sem site."},
  };
  for (const auto& c : linhas) {
    SCOPED_TRACE(c.linha);
    form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(c.linha, 0));
    EXPECT_EQ(form.LblContato->text(), s(c.texto));
  }
}

// A customer abroad takes its country from the BACEN table and is saved in state EX with the
// municipality 9999999; its document, if any, is its own (5 to 20 characters, no spaces) and no
// CNPJ or CPF check applies. One placed abroad without a country is refused.
TEST_F(ClientesTest, ACustomerAbroadIsSavedWithItsCountry) {
  const struct {
    const char* nome;
    const char* pais;  // the country chosen; nullptr: none, the municipality typed as abroad
    const char* documento;
    const char* recusa;  // the message, nullptr when saved
  } casos[] = {
      {"foreign document", "ARGENTINA", "AR20123456789", nullptr},
      {"no document", "ESTADOS UNIDOS", "", nullptr},
      {"document with a space", "ARGENTINA", "AR 2012", "de 5 a 20 letras ou números"},
      {"document with a dash no note carries", "ARGENTINA", "AR\u20142012",
       "de 5 a 20 letras ou números"},
      {"document with a Latin-1 letter", "ARGENTINA", "Ñ20123", nullptr},
      {"abroad without a country", nullptr, "",
       "precisa do país: escolha-o em \"País\" ou corrija a UF e o município."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t antes = dialogs_.texts().size();
    ui::TFrmCadastroCliente form(*contexto_);
    mostra(form);
    digita(form.DbNome, s("john smith"));
    if (c.pais != nullptr) {
      escolhe(form.DbPais, c.pais);
    } else {
      clientes_->CdsContatos.fieldByName(s("CODCIDADE")).setAsString(s("9999999"));
    }
    digita(form.DbCNPJCPF, s(c.documento));
    form.DbTelefone->setFocus();
    QApplication::processEvents();
    const int novo = clientes_->CdsContatos.fieldByName(s("ID")).asInteger();
    form.ActConfirmar->trigger();
    const std::vector<QString> textos = dialogs_.texts();
    if (c.recusa != nullptr) {
      ASSERT_EQ(textos.size(), antes + 1);
      EXPECT_THAT(textos.back().toStdString(), HasSubstr(c.recusa));
      EXPECT_TRUE(form.isVisible());
      clientes_->CdsContatos.cancel();
      form.close();
      continue;
    }
    ASSERT_EQ(textos.size(), antes) << textos.back().toStdString();
    EXPECT_EQ(form.sIDCliente, novo);
    EXPECT_EQ(scalar(s("select p.pais || '/' || c.uf_end || '/' || c.codcidade || '/' || "
                       "coalesce(c.cnpj_cpf, '') from contato c join cod_pais p on "
                       "p.cod_pais = c.cod_pais where c.id = %1")
                         .arg(novo)),
              s(c.pais) + s("/EX/9999999/") + s(c.documento));
  }
}

TEST_F(ClientesTest, TheDocumentIsCheckedOnItsDigitsWhenLeftAndAtF4) {
  const struct {
    const char* name;
    const char* documento;
    bool valido;
  } cases[] = {
      {"CPF with punctuation", "111.444.777-35", true},
      {"CNPJ with punctuation", "11.222.333/0001-81", true},
      {"CPF with a wrong check digit", "111.444.777-36", false},
      {"CNPJ with a wrong check digit", "11222333000182", false},
      {"twelve digits", "111444777350", false},
      {"thirteen digits", "1114447773501", false},
  };
  const QString invalido = s("O Documento informado é inválido. Verifique!!!");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TFrmCadastroCliente form(*contexto_);
    mostra(form);
    preencheValido(form);
    const auto antes = dialogs_.texts().size();
    digita(form.DbCNPJCPF, s(c.documento));
    sai(form.DbInscRG);
    const std::vector<QString> todas = dialogs_.texts();
    const std::vector<QString> depois(todas.begin() + static_cast<long>(antes), todas.end());
    if (c.valido) {
      EXPECT_TRUE(depois.empty());
    } else {
      EXPECT_THAT(depois, ElementsAre(invalido));
      EXPECT_EQ(QApplication::focusWidget(), form.DbCNPJCPF) << "the focus comes back";
      EXPECT_EQ(form.DbCNPJCPF->text(), s(c.documento)) << "the value stays";
    }
    const int antesDeGravar = contatos();
    form.ActConfirmar->trigger();
    EXPECT_EQ(contatos(), antesDeGravar + (c.valido ? 1 : 0));
    EXPECT_EQ(form.isVisible(), !c.valido);
    if (!c.valido) {
      EXPECT_EQ(dialogs_.texts().back(), invalido);
    }
    if (form.isVisible()) form.ActCancelar->trigger();  // Yes: the edit is dropped
  }

  // An empty document is asked for.
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);
  preencheValido(form);
  digita(form.DbCNPJCPF, QString());
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("É necessário validar o CNPJ ou CPF do cliente!"));
  EXPECT_EQ(QApplication::focusWidget(), form.DbCNPJCPF);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(ClientesTest, APostalCodeIsDigitsAndFillsTheAddressFromTheLocalTable) {
  exec(
      "insert into endereco (id, endereco, bairro, cidade, uf, cep) values "
      "(1, 'AVENIDA PAULISTA', 'BELA VISTA', 'SAO PAULO', 'SP', '01310100')");
  exec(
      "insert into endereco (id, endereco, bairro, cidade, uf, cep) values "
      "(2, 'RUA AUGUSTA', 'CONSOLACAO', 'SAO PAULO', 'SP', '01310100')");
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);

  digita(form.DbCEP, s("01310-100"));
  sai(form.DbEndereco);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(s("No CEP deve ser informado apenas numeros!!!")));
  EXPECT_EQ(QApplication::focusWidget(), form.DbCEP);

  digita(form.DbCEP, s("01310100"));
  saiEntao(form.DbEndereco, [](QDialog* janela) {
    auto* picker = dynamic_cast<ui::TFrmSelEndereco*>(janela);
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->DBGrid1, Qt::Key_Down);
    QTest::keyClick(picker->DBGrid1, Qt::Key_Return);
  });
  EXPECT_EQ(form.DbEndereco->text(), s("RUA AUGUSTA"));
  EXPECT_EQ(form.DbBairro->text(), s("CONSOLACAO"));
  EXPECT_EQ(form.DbCidade->text(), s("SAO PAULO"));
  EXPECT_EQ(form.DbUF->currentText(), s("SP"));

  // The delivery address the same way; leaving the picker with Escape changes nothing.
  form.PageControl1->setCurrentIndex(1);
  digita(form.DbCEPEntrega, s("01310100"));
  saiEntao(form.DbEndEntrega,
           [](QDialog* janela) { QTest::keyClick(janela->focusWidget(), Qt::Key_Escape); });
  EXPECT_TRUE(form.DbEndEntrega->text().isEmpty());
  digita(form.DbCEPEntrega, s("01310100"));
  saiEntao(form.DbEndEntrega,
           [](QDialog* janela) { QTest::keyClick(janela->focusWidget(), Qt::Key_Return); });
  EXPECT_EQ(form.DbEndEntrega->text(), s("AVENIDA PAULISTA"));
  EXPECT_EQ(form.DbUFEntrega->currentText(), s("SP"));
  EXPECT_EQ(dialogs_.texts().size(), 1U);
}

TEST_F(ClientesTest, TheMunicipalityPickerReturnsStateAndMunicipalityCodes) {
  ui::TFrmMunicipio picker(database(), *clientes_, dialogs_);
  EXPECT_EQ(picker.windowTitle(), s("Localizar Código do Município"));
  mostra(picker);
  EXPECT_EQ(QApplication::focusWidget(), picker.CbxUF);
  EXPECT_EQ(picker.CbxUF->count(), 2);
  picker.CbxUF->setCurrentIndex(picker.CbxUF->findText(s("RJ")));
  digita(picker.EdtCidade, s("rio d'o"));  // a quote is only text
  sai(picker.GridMunicipio);
  EXPECT_EQ(picker.GridMunicipio->model()->rowCount(), 0);
  digita(picker.EdtCidade, s(" rio "));
  sai(picker.GridMunicipio);
  EXPECT_EQ(QApplication::focusWidget(), picker.GridMunicipio);
  ASSERT_EQ(picker.GridMunicipio->model()->rowCount(), 1);
  QTest::keyClick(picker.GridMunicipio, Qt::Key_Return);
  EXPECT_FALSE(picker.isVisible());
  EXPECT_EQ(picker.sCodCidade, s("3304557"));
  EXPECT_EQ(picker.sNomeCidade, s("RIO DE JANEIRO"));

  ui::TFrmMunicipio fechado(database(), *clientes_, dialogs_);
  mostra(fechado);
  digita(fechado.EdtCidade, s("paulo"));
  sai(fechado.GridMunicipio);
  ASSERT_EQ(fechado.GridMunicipio->model()->rowCount(), 0) << "the state is RJ, first of the list";
  QTest::keyClick(fechado.GridMunicipio, Qt::Key_Escape);
  EXPECT_FALSE(fechado.isVisible());
  EXPECT_TRUE(fechado.sCodCidade.isEmpty());
  EXPECT_TRUE(fechado.sNomeCidade.isEmpty());
}

TEST_F(ClientesTest, TheMunicipalityCodeMustBeOfTheCustomersState) {
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);
  preencheValido(form);
  const QString invalido = s("O código da cidade informado é inválido. Verifique!!!");

  // Another state's municipality is refused when left and at F4.
  digita(form.DbCodCidade, s("3304557"));
  sai(form.DbTelefone);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(invalido));
  EXPECT_EQ(QApplication::focusWidget(), form.DbCodCidade);
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), invalido);
  EXPECT_EQ(contatos(), 0);

  // An empty code opens the picker; closing it without a choice leaves it empty.
  digita(form.DbCodCidade, QString());
  saiEntao(form.DbTelefone, [](QDialog* janela) {
    auto* picker = dynamic_cast<ui::TFrmMunicipio*>(janela);
    ASSERT_NE(picker, nullptr);
    picker->reject();
  });
  EXPECT_EQ(QApplication::focusWidget(), form.DbCodCidade);
  EXPECT_TRUE(form.DbCodCidade->text().isEmpty());
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("É necessário validar o codigo do município do cliente!"));
  EXPECT_EQ(contatos(), 0);

  // A municipality picked there is stored, and the state RJ makes it valid.
  escolhe(form.DbUF, "RJ");
  form.DbCodCidade->setFocus();
  saiEntao(form.DbTelefone, [](QDialog* janela) {
    auto* picker = dynamic_cast<ui::TFrmMunicipio*>(janela);
    ASSERT_NE(picker, nullptr);
    picker->CbxUF->setCurrentIndex(picker->CbxUF->findText(s("RJ")));
    picker->EdtCidade->setText(s("niter"));
    picker->EdtCidadeExit();
    QTest::keyClick(picker->GridMunicipio, Qt::Key_Return);
  });
  EXPECT_EQ(form.DbCodCidade->text(), s("3303302"));
  EXPECT_EQ(form.DbCidade->text(), s("NITEROI"));
  const auto mensagens = dialogs_.texts().size();
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().size(), mensagens);
  EXPECT_EQ(contatos(), 1);
}

// The register on the tables every database starts with (no rows of the test's own): the
// picker lists a state's municipalities, and the one picked is taken and saved.
class ClientesComTabelasTest : public CadastrosTest {
 protected:
  static void digita(QLineEdit* edit, const QString& texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, texto);
  }
};

TEST_F(ClientesComTabelasTest, AMunicipalityPickedFromTheIbgeTableIsTakenAndSaved) {
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);
  digita(form.DbNome, s("maria"));
  const int sp = form.DbUF->findText(s("SP"));
  ASSERT_GE(sp, 0);
  form.DbUF->setCurrentIndex(sp);
  emit form.DbUF->activated(sp);
  digita(form.DbCNPJCPF, s("111.444.777-35"));
  digita(form.DbCodCidade, QString());
  int linhas = 0;
  saiEntao(form.DbTelefone, [&linhas](QDialog* janela) {
    auto* picker = dynamic_cast<ui::TFrmMunicipio*>(janela);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->CbxUF->count(), 27);
    picker->CbxUF->setCurrentIndex(picker->CbxUF->findText(s("SP")));
    picker->EdtCidade->setText(s("campinas"));
    picker->EdtCidadeExit();
    linhas = picker->GridMunicipio->model()->rowCount();
    uitest::retrata(*picker, "FrmMunicipio-Campinas");
    QTest::keyClick(picker->GridMunicipio, Qt::Key_Return);
  });
  EXPECT_EQ(linhas, 1);
  EXPECT_EQ(form.DbCodCidade->text(), s("3509502"));
  EXPECT_EQ(form.DbCidade->text(), s("CAMPINAS"));
  uitest::retrata(form, "FrmCadastroCliente-Municipio");
  const auto mensagens = dialogs_.texts().size();
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().size(), mensagens);
  EXPECT_EQ(scalar(s("select codcidade || '/' || cidade_end from contato")), s("3509502/CAMPINAS"));
}

TEST_F(ClientesTest, TheListFindsOpensDeletesPicksAndPrints) {
  exec(
      "insert into contato (id, nome, ativo, cnpj_cpf, cidade_end, uf_end, telefone, "
      "tipo_contato) values (1, 'MERCADO BOM PREÇO LTDA', 'T', '04252011000110', "
      "'SÃO PAULO', 'SP', '1133224455', 'C')");
  exec(
      "insert into contato (id, nome, ativo, cnpj_cpf, cidade_end, uf_end, tipo_contato) "
      "values (2, 'JOSÉ DA SILVA', 'T', '111.444.777-35', 'NITERÓI', 'RJ', 'C')");
  exec(
      "insert into contato (id, nome, ativo, tipo_contato) values (3, 'PADARIA BOM PÃO', 'F', "
      "'F')");
  ui::TFrmClientes lista(*contexto_);
  EXPECT_EQ(lista.windowTitle(), s("Consulta de Clientes"));
  EXPECT_EQ(lista.GrpTipoPesq->title(), s("Tipo de pesquisa"));
  EXPECT_EQ(lista.CbxTipoPesq->currentText(), s("Descrição"));
  mostra(lista);
  EXPECT_EQ(QApplication::focusWidget(), lista.EdtLocalizar);
  const auto nomes = [&] {
    std::vector<QString> achados;
    for (int linha = 0; linha < lista.GridDados->model()->rowCount(); ++linha)
      achados.push_back(lista.GridDados->model()->index(linha, 1).data().toString());
    return achados;
  };

  // Leaving the text searches: a part of the name in any case.
  QTest::keyClicks(lista.EdtLocalizar, s("bom p"));
  sai(lista.GridDados);
  EXPECT_THAT(nomes(), ElementsAre(s("MERCADO BOM PREÇO LTDA"), s("PADARIA BOM PÃO")));
  EXPECT_EQ(lista.GridDados->model()->headerData(2, Qt::Horizontal).toString(), s("CNPJ/CPF"));
  // The documents typed with and without their mask read alike; the flags read S or N.
  const auto celula = [&](int linha, int coluna) {
    return lista.GridDados->model()->index(linha, coluna).data().toString();
  };
  EXPECT_EQ(celula(0, 2), s("04.252.011/0001-10"));
  EXPECT_EQ(celula(0, 6), s("S"));
  EXPECT_EQ(celula(1, 6), s("N"));
  lista.CbxTipoPesq->setCurrentIndex(0);
  digita(lista.EdtLocalizar, s("2"));
  lista.ActLocalizar->trigger();
  EXPECT_THAT(nomes(), ElementsAre(s("JOSÉ DA SILVA")));
  digita(lista.EdtLocalizar, s("dois"));
  lista.ActLocalizar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Erro: 'dois' não é um valor inteiro válido"));

  // Printing the rows found.
  lista.CbxTipoPesq->setCurrentIndex(1);
  digita(lista.EdtLocalizar, QString());
  lista.ActLocalizar->trigger();
  ASSERT_EQ(nomes().size(), 3U);
  exec(
      "update empresa set razao_social = 'COMERCIAL TESTE LTDA', cnpj_cpf = '11222333000181' "
      "where id = 1");
  lista.ActImprimir->trigger();
  ASSERT_EQ(visualizador_->arquivos().size(), 1U);
  const std::string impresso = textoDoPdf(visualizador_->arquivos().front());
  for (const char* esperado :
       {"COMERCIAL TESTE LTDA", "CNPJ: 11.222.333/0001-81", "Relatório de Clientes", "Código",
        "Nome", "CNPJ/CPF", "Cidade", "UF", "Telefone", "Ativo", "Tipo", "JOSÉ DA SILVA",
        "111.444.777-35", "NITERÓI", "MERCADO BOM PREÇO LTDA", "04.252.011/0001-10", "1133224455",
        "PADARIA BOM PÃO", "Página: 1"}) {
    EXPECT_THAT(impresso, HasSubstr(esperado));
  }

  // Deleting asks first.
  lista.GridDados->setCurrentIndex(lista.GridDados->model()->index(2, 0));  // PADARIA
  dialogs_.queueAnswer(app::MessageAnswer::no);
  lista.ActExcluir->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Confirma a exclusão do cliente selecionado?"));
  EXPECT_EQ(contatos(), 3);
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  lista.ActExcluir->trigger();
  EXPECT_EQ(contatos(), 2);
  EXPECT_THAT(nomes(), ElementsAre(s("JOSÉ DA SILVA"), s("MERCADO BOM PREÇO LTDA")));

  // Enter on a row opens it in the register.
  lista.GridDados->setFocus();
  lista.GridDados->setCurrentIndex(lista.GridDados->model()->index(0, 0));
  comModal(
      lista,
      [](QDialog* janela) {
        auto* cadastro = dynamic_cast<ui::TFrmCadastroCliente*>(janela);
        ASSERT_NE(cadastro, nullptr);
        EXPECT_EQ(cadastro->sIDCliente, 2);
        EXPECT_EQ(cadastro->DbNome->text(), s("JOSÉ DA SILVA"));
        EXPECT_EQ(cadastro->DbUF->currentText(), s("RJ"));
        cadastro->ActCancelar->trigger();
      },
      [&] { QTest::keyClick(lista.GridDados, Qt::Key_Return); });
  EXPECT_TRUE(lista.isVisible());

  // In pick mode Enter chooses the row and closes the list.
  lista.sApenasConsulta = true;
  lista.GridDados->setCurrentIndex(lista.GridDados->model()->index(1, 0));
  QTest::keyClick(lista.GridDados, Qt::Key_Return);
  EXPECT_FALSE(lista.isVisible());
  EXPECT_EQ(lista.sCodCli, 1);
}

TEST_F(ClientesTest, TheRegisterSearchesLoadsAndOpensTheAdditionalContacts) {
  exec(
      "insert into contato (id, nome, ativo, cnpj_cpf, uf_end, codcidade, tipo_contato) "
      "values (5, 'JOSÉ DA SILVA', 'T', '111.444.777-35', 'RJ', '3304557', 'C')");
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);
  digita(form.DbNome, s("rascunho"));

  // F6 picks a customer from the list; the new one being typed gives way.
  form.DbNome->setFocus();
  comModal(
      form,
      [](QDialog* janela) {
        auto* lista = dynamic_cast<ui::TFrmClientes*>(janela);
        ASSERT_NE(lista, nullptr);
        EXPECT_TRUE(lista->sApenasConsulta);
        QTest::keyClicks(lista->EdtLocalizar, s("silva"));
        lista->ActLocalizar->trigger();
        QTest::keyClick(lista->GridDados, Qt::Key_Return);
      },
      [&] { form.ActPesquisar->trigger(); });
  EXPECT_EQ(form.DbNome->text(), s("JOSÉ DA SILVA"));
  EXPECT_EQ(QApplication::focusWidget(), form.DbNome);
  EXPECT_EQ(contatos(), 1);

  // Ctrl+F2 opens the customer's additional contacts.
  int idContato = -1;
  comModal(
      form,
      [&idContato](QDialog* janela) {
        auto* adicionais = dynamic_cast<ui::TFrmContatosADC*>(janela);
        ASSERT_NE(adicionais, nullptr);
        idContato = adicionais->sIDContato;
        adicionais->close();
      },
      [&] { QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F2)); });
  EXPECT_EQ(idContato, 5);

  // F5: after No the register stays with the record in edit; after Yes it closes.
  form.DbNome->setFocus();
  QTest::keyClicks(form.DbNome, s(" JR"));
  dialogs_.queueAnswer(app::MessageAnswer::no);
  form.ActCancelar->trigger();
  EXPECT_EQ(dialogs_.texts().back(),
            s("É necessário confirmar ou cancelar os dados do cadastro!!!"));
  EXPECT_TRUE(form.isVisible());
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  form.ActCancelar->trigger();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(scalar(s("select nome from contato where id = 5")), s("JOSÉ DA SILVA"));
}

TEST_F(ClientesTest, TheInternetLookupFillsTheAddressOnlyFromAPickedRow) {
  ui::TFrmCadastroCliente form(*contexto_);
  mostra(form);
  digita(form.DbEndereco, s("RUA ANTIGA"));
  form.DbNome->setFocus();

  // A search closed without a pick changes nothing.
  comModal(
      form,
      [](QDialog* janela) {
        auto* busca = dynamic_cast<ui::TFrmBuscaEnd*>(janela);
        ASSERT_NE(busca, nullptr);
        QTest::keyClicks(busca->EdtPesquisa, s("01310100"));
        busca->ActPesquisar->trigger();
        EXPECT_EQ(busca->GridEndereco->model()->rowCount(), 1);
        busca->ActEncerrar->trigger();
      },
      [&] { QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_K)); });
  EXPECT_EQ(form.DbEndereco->text(), s("RUA ANTIGA"));

  // A street picked from the street service.
  quandoModalAbrir([](QDialog* janela) {
    auto* busca = dynamic_cast<ui::TFrmBuscaEnd*>(janela);
    ASSERT_NE(busca, nullptr);
    busca->RbLogradouro->click();
    QTest::keyClicks(busca->EdtPesquisa, s("marinha"));
    busca->CbxUF->setCurrentIndex(busca->CbxUF->findText(s("SP")));
    busca->ActPesquisar->trigger();
    QTest::keyClick(busca->GridEndereco, Qt::Key_Return);
  });
  form.ActConsultaEndereco->trigger();
  EXPECT_EQ(form.DbCEP->text(), s("06900000"));
  EXPECT_EQ(form.DbEndereco->text(), s("AVENIDA ÁGUA-MARINHA"));
  EXPECT_EQ(form.DbBairro->text(), s("JARDIM TRIÂNGULO"));
  EXPECT_EQ(form.DbCidade->text(), s("EMBU-GUAÇU"));
  EXPECT_EQ(form.DbUF->currentText(), s("SP"));
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(ClientesTest, TheAddressSearchAgainstTheServices) {
  ui::TFrmBuscaEnd busca(*servicosCEP_, dialogs_);
  EXPECT_EQ(busca.windowTitle(), s("Pesquisa de Endereço"));
  mostra(busca);
  EXPECT_EQ(QApplication::focusWidget(), busca.EdtPesquisa);
  EXPECT_EQ(busca.LbPesquisa->text(), s("CEP"));
  const auto linhas = [&] { return busca.GridEndereco->model()->rowCount(); };
  const auto celula = [&](int linha, int coluna) {
    return busca.GridEndereco->model()->index(linha, coluna).data().toString();
  };

  // By postal code: leaving the text searches; one row, the outputs untouched.
  QTest::keyClicks(busca.EdtPesquisa, s("01310-100"));
  QTest::keyClick(busca.EdtPesquisa, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(linhas(), 1);
  EXPECT_EQ(celula(0, 0), s("01310-100"));
  EXPECT_EQ(celula(0, 1), s("AVENIDA PAULISTA"));
  EXPECT_EQ(celula(0, 2), s("SÃO PAULO"));
  EXPECT_EQ(QApplication::focusWidget(), busca.GridEndereco);
  EXPECT_TRUE(busca.sEndereco.isEmpty());
  EXPECT_TRUE(busca.sCEP.isEmpty());
  digita(busca.EdtPesquisa, s("99999999"));
  busca.ActPesquisar->trigger();
  EXPECT_EQ(linhas(), 0) << "an unknown code lists nothing and says nothing";
  EXPECT_TRUE(dialogs_.texts().empty());

  // By street: the state first, before any call.
  busca.RbLogradouro->click();
  EXPECT_EQ(busca.LbPesquisa->text(), s("Logradouro"));
  digita(busca.EdtPesquisa, s("paulista"));
  const auto chamadas = simulador_.requests().size();
  busca.ActPesquisar->trigger();
  EXPECT_THAT(dialogs_.texts(), ElementsAre(s("É necessário informar a UF!!!")));
  EXPECT_EQ(simulador_.requests().size(), chamadas);

  using L = apptest::CepSimulator::Leiaute;
  const struct {
    const char* name;
    const char* rua;
    const char* uf;
    L leiaute;
    std::vector<std::vector<const char*>> enderecos;  // CEP, street, city, district, state
    const char* mensagem;
  } cases[] = {
      {"two lines",
       "paulista",
       "SP",
       L::umPorLinha,
       {{"01310-100", "AVENIDA PAULISTA", "SÃO PAULO", "BELA VISTA", "SP"},
        {"01311-000", "AVENIDA PAULISTA (LADO ÍMPAR)", "SÃO PAULO", "BELA VISTA", "SP"}},
       nullptr},
      {"one line with two addresses",
       "paulista",
       "SP",
       L::todosNumaLinha,
       {{"01310-100", "AVENIDA PAULISTA", "SÃO PAULO", "BELA VISTA", "SP"},
        {"01311-000", "AVENIDA PAULISTA (LADO ÍMPAR)", "SÃO PAULO", "BELA VISTA", "SP"}},
       nullptr},
      {"a hyphenated street and city",
       "marinha",
       "SP",
       L::umPorLinha,
       {{"06900-000", "AVENIDA ÁGUA-MARINHA", "EMBU-GUAÇU", "JARDIM TRIÂNGULO", "SP"}},
       nullptr},
      {"an empty reply",
       "paulista",
       "RJ",
       L::umPorLinha,
       {},
       "Não foram encontrado dados com as informações passadas!!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulador_.setLeiaute(c.leiaute);
    digita(busca.EdtPesquisa, s(c.rua));
    busca.CbxUF->setCurrentIndex(busca.CbxUF->findText(s(c.uf)));
    const auto mensagens = dialogs_.texts().size();
    busca.ActPesquisar->trigger();
    ASSERT_EQ(linhas(), static_cast<int>(c.enderecos.size()));
    for (std::size_t linha = 0; linha < c.enderecos.size(); ++linha) {
      for (int coluna = 0; coluna < 5; ++coluna) {
        EXPECT_EQ(celula(static_cast<int>(linha), coluna),
                  s(c.enderecos[linha][static_cast<std::size_t>(coluna)]));
      }
    }
    if (c.mensagem != nullptr) {
      EXPECT_EQ(dialogs_.texts().back(), s(c.mensagem));
    } else {
      EXPECT_EQ(dialogs_.texts().size(), mensagens);
    }
  }

  // A fault of the service is shown and lists nothing.
  simulador_.setFalha(true);
  digita(busca.EdtPesquisa, s("paulista"));
  busca.CbxUF->setCurrentIndex(busca.CbxUF->findText(s("SP")));
  busca.ActPesquisar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Erro: Falha simulada do serviço"));
  EXPECT_EQ(linhas(), 0);

  // Closed without a pick: the outputs stay empty.
  busca.ActEncerrar->trigger();
  EXPECT_FALSE(busca.isVisible());
  EXPECT_TRUE(busca.sEndereco.isEmpty());
  EXPECT_TRUE(busca.sCEP.isEmpty());
  EXPECT_TRUE(busca.sUF.isEmpty());
}

TEST_F(ClientesTest, WithoutTheServicesAddressASearchSaysSo) {
  const app::ServicosCEP semEndereco(app::ConfiguracaoCEP{}, transporte_);
  ui::TFrmBuscaEnd busca(semEndereco, dialogs_);
  mostra(busca);
  QTest::keyClicks(busca.EdtPesquisa, s("01310100"));
  busca.ActPesquisar->trigger();
  busca.RbLogradouro->click();
  busca.CbxUF->setCurrentIndex(busca.CbxUF->findText(s("SP")));
  busca.ActPesquisar->trigger();
  EXPECT_THAT(dialogs_.texts(), ElementsAre(s("Serviço de consulta de CEP não configurado!"),
                                            s("Serviço de consulta de CEP não configurado!")));
  EXPECT_EQ(busca.GridEndereco->model()->rowCount(), 0);
}

}  // namespace
}  // namespace uitest
