/*
 * Exercises the data module for contacts, employees, users, profiles, permissions and places
 * against a real database. The usual path is to open a dataset with its Dados_ method, append or
 * edit, save through GravaClientDataSet, and then compare the stored row using plain SQL. Opening
 * comes first because append needs an active dataset. Keys, defaults, copied addresses and
 * scrambled passwords are filled in by the module on the way, and the tests look at those effects.
 * The program name and the current profile are globals shared with the module, while the clock and
 * the dialogs are fixed by the fixture.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using app::ClientDataSet;
using app::TDataSetState;
using fiscal::DateTime;

const DateTime kToday = *DateTime::fromDate(2026, 3, 2);

class DmClientesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Menu items and permissions are stamped with this name and filtered by it, so the expected
    // texts in the menu test depend on it.
    app::gNomeAplicativo = QStringLiteral("EmissorNFe");
    // The number format passed here shapes the displayed amounts, such as the salary, and the
    // clock supplies the registration date.
    dm_ = std::make_unique<app::TDmClientes>(database(), dialogs_,
                                             QStringLiteral("###,###,###,##0.00"), clock_);
  }
  void TearDown() override {
    // Destroys the module while the database it was built on still exists.
    dm_.reset();
    DatabaseTest::TearDown();
  }

  // A step of 0 reads the generator without advancing it. Called right after an append, it returns
  // the number that append has just taken, so the two can be compared.
  QString generator(const char* table) {
    return scalar(QStringLiteral("select gen_id(%1_ID, 0) from rdb$database")
                      .arg(QString::fromLatin1(table)));
  }
  QString count(const char* table) {
    return scalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table)));
  }
  void set(ClientDataSet& ds, const char* field, const QString& value) {
    ds.fieldByName(QString::fromLatin1(field)).setAsString(value);
  }
  QString get(ClientDataSet& ds, const char* field) {
    return ds.fieldByName(QString::fromLatin1(field)).asString();
  }
  // Opens the contact dataset, then saves one contact through the same path the other tests use. A
  // failed ASSERT inside a helper leaves only the helper, and the calling test goes on with the
  // contact missing.
  void contact(const char* name, const char* type, const char* cnpj = "") {
    dm_->Dados_Contato(0);
    dm_->CdsContatos.append();
    set(dm_->CdsContatos, "NOME", QString::fromLatin1(name));
    set(dm_->CdsContatos, "TIPO_CONTATO", QString::fromLatin1(type));
    set(dm_->CdsContatos, "CNPJ_CPF", QString::fromLatin1(cnpj));
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
  }

  // 0.6 of a day is 14:24, so a registration date equal to kToday shows that the time of day was
  // dropped.
  fiscal::FixedClock clock_{kToday.plusDays(0.6)};
  std::unique_ptr<app::TDmClientes> dm_;
};

TEST_F(DmClientesTest, NewRecordsTakeKeysFromGeneratorsAndDefaults) {
  // Id 0 is used to open the dataset for a new record, not to find a contact.
  dm_->Dados_Contato(0);
  dm_->CdsContatos.append();
  EXPECT_EQ(get(dm_->CdsContatos, "ID"), generator("CONTATO"));
  EXPECT_EQ(get(dm_->CdsContatos, "ATIVO"), QStringLiteral("T"));
  EXPECT_EQ(get(dm_->CdsContatos, "TIPO_CONTATO"), QStringLiteral("A"));
  EXPECT_EQ(dm_->CdsContatos.fieldByName(QStringLiteral("DATA_CAD")).asDateTime(), kToday);
  EXPECT_EQ(dm_->CdsContatos.fieldByName(QStringLiteral("DATA_CAD")).displayText(),
            QStringLiteral("02/03/2026"));
  const int contactId = dm_->CdsContatos.fieldByName(QStringLiteral("ID")).asInteger();

  // The contact is still an unsaved insert at this point. Its id already came from the generator,
  // so the additional record can be tied to it before anything is posted.
  dm_->Dados_ContatoADC(contactId);
  dm_->CdsContatosADC.append();
  EXPECT_EQ(get(dm_->CdsContatosADC, "ID"), generator("CONTATO_ADC"));
  EXPECT_EQ(dm_->CdsContatosADC.fieldByName(QStringLiteral("ID_CONTATO")).asInteger(), contactId);

  dm_->Dados_Endereco(QString());
  dm_->CdsEndereco.append();
  EXPECT_EQ(get(dm_->CdsEndereco, "ID"), generator("ENDERECO"));

  dm_->Dados_Funcionario(0);
  dm_->CdsFuncionarios.append();
  EXPECT_EQ(get(dm_->CdsFuncionarios, "ID"), generator("FUNCIONARIO"));
  EXPECT_EQ(get(dm_->CdsFuncionarios, "ATIVO"), QStringLiteral("T"));
  EXPECT_EQ(get(dm_->CdsFuncionarios, "COMISSAO"), QStringLiteral("N"));
  EXPECT_EQ(get(dm_->CdsFuncionarios, "TIPO_COM"), QStringLiteral("0"));

  dm_->Dados_Usuarios(QStringLiteral("NINGUEM"));
  dm_->CdsUsuarios.append();
  EXPECT_EQ(get(dm_->CdsUsuarios, "ID"), generator("USUARIOS"));
  EXPECT_EQ(get(dm_->CdsUsuarios, "TIPO_USUARIO"), QStringLiteral("0"));

  dm_->Dados_Perfil();
  dm_->CdsUsuariosPerfil.append();
  EXPECT_EQ(get(dm_->CdsUsuariosPerfil, "ID"), generator("USUARIOS_PERFIL"));
  const int profileId = dm_->CdsUsuariosPerfil.fieldByName(QStringLiteral("ID")).asInteger();

  // As with the contact, the profile hasn't been posted, and its id alone is enough for the
  // permission to take over.
  dm_->Dados_Permissoes(profileId);
  dm_->CdsUsuariosPermissoes.append();
  EXPECT_EQ(get(dm_->CdsUsuariosPermissoes, "ID"), generator("USUARIOS_PERMISSOES"));
  EXPECT_EQ(dm_->CdsUsuariosPermissoes.fieldByName(QStringLiteral("ID_PERFIL")).asInteger(),
            profileId);

  dm_->Dados_UsuariosItens();
  dm_->CdsUsuariosItens.append();
  EXPECT_EQ(get(dm_->CdsUsuariosItens, "ID"), generator("USUARIOS_ITENS"));
}

// Follows one contact through three saves: the first fills the empty delivery fields and adds a
// row to ENDERECO, the second keeps a different delivery street, and the third brings a new
// street.
TEST_F(DmClientesTest, ContactPostFillsDeliveryAddressAndCachesTheAddress) {
  dm_->Dados_Contato(0);
  dm_->CdsContatos.append();
  set(dm_->CdsContatos, "NOME", QStringLiteral("ANA"));
  set(dm_->CdsContatos, "ENDERECO", QStringLiteral("RUA A"));
  set(dm_->CdsContatos, "NUM_END", QStringLiteral("10"));
  set(dm_->CdsContatos, "COMPLEMENTO", QStringLiteral("FUNDOS"));
  set(dm_->CdsContatos, "BAIRRO_END", QStringLiteral("CENTRO"));
  set(dm_->CdsContatos, "CIDADE_END", QStringLiteral("CAMPINAS"));
  set(dm_->CdsContatos, "UF_END", QStringLiteral("SP"));
  set(dm_->CdsContatos, "CEP_END", QStringLiteral("13010-000"));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
  EXPECT_TRUE(dialogs_.shown().empty());

  // Reads the contact again by its id, so that the checks below see what was stored and not what
  // was left in memory.
  ASSERT_TRUE(dm_->Dados_Contato(dm_->CdsContatos.fieldByName(QStringLiteral("ID")).asInteger()));
  // Each delivery field is paired with the value typed in the main address. None of them was set
  // before the save.
  const struct {
    const char* delivery;
    const char* value;
  } copied[] = {{"END_ENTREGA", "RUA A"},        {"NUM_END_ENTREGA", "10"},
                {"COMPL_ENT", "FUNDOS"},         {"BAIRRO_END_ENTREGA", "CENTRO"},
                {"CID_END_ENTREGA", "CAMPINAS"}, {"UF_END_ENT", "SP"},
                {"CEP_END_ENTREGA", "13010-000"}};
  for (const auto& c : copied) {
    SCOPED_TRACE(c.delivery);
    EXPECT_EQ(get(dm_->CdsContatos, c.delivery), QString::fromLatin1(c.value));
  }
  // Any save marks the contact as not synchronised; the second save below shows it even for a
  // value set by hand.
  EXPECT_EQ(get(dm_->CdsContatos, "SINCRONIZADO"), QStringLiteral("N"));
  EXPECT_EQ(count("ENDERECO"), QStringLiteral("1"));
  // The cached columns joined in order: 13010-000, RUA A, CENTRO, CAMPINAS and SP.
  EXPECT_EQ(scalar(QStringLiteral("select cep || endereco || bairro || cidade || uf "
                                  "from endereco")),
            QStringLiteral("13010-000RUA ACENTROCAMPINASSP"));

  // A delivery address of its own stays; the same postal code and street adds no cache row.
  dm_->CdsContatos.edit();
  set(dm_->CdsContatos, "END_ENTREGA", QStringLiteral("RUA B"));
  set(dm_->CdsContatos, "SINCRONIZADO", QStringLiteral("S"));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
  // The edit set SINCRONIZADO to S, but the save puts N back, so the joined text is "RUA B"
  // followed by "N".
  EXPECT_EQ(scalar(QStringLiteral("select end_entrega || sincronizado from contato")),
            QStringLiteral("RUA BN"));
  EXPECT_EQ(count("ENDERECO"), QStringLiteral("1"));

  // Another street of the same postal code is a new pair.
  dm_->CdsContatos.edit();
  set(dm_->CdsContatos, "ENDERECO", QStringLiteral("RUA C"));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
  EXPECT_EQ(count("ENDERECO"), QStringLiteral("2"));
}

TEST_F(DmClientesTest, FailedContactSaveWritesNeitherContactNorCacheRow) {
  dm_->Dados_Contato(0);
  dm_->CdsContatos.append();
  set(dm_->CdsContatos, "NOME", QStringLiteral("ANA"));
  set(dm_->CdsContatos, "ENDERECO", QStringLiteral("RUA A"));
  set(dm_->CdsContatos, "CEP_END", QStringLiteral("13010-000"));
  // The contact's insert fails after the cache row was written in the same transaction.
  database().execute(
      QStringLiteral("alter table contato add constraint contato_teste "
                     "check (insc_rg is null)"));
  set(dm_->CdsContatos, "INSC_RG", QStringLiteral("123"));
  // The failed save leaves the record in insert state with its values, so the user can correct it
  // and try again.
  EXPECT_FALSE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
  EXPECT_EQ(dm_->CdsContatos.state(), TDataSetState::dsInsert);
  EXPECT_EQ(get(dm_->CdsContatos, "NOME"), QStringLiteral("ANA"));
  EXPECT_EQ(dialogs_.shown().size(), 1U);
  // The transaction must be closed after the error; one left open would carry the partial work
  // into the next save.
  EXPECT_FALSE(database().inTransaction());
  EXPECT_EQ(count("CONTATO"), QStringLiteral("0"));
  // The address row was written before the contact failed, so a count of 0 shows that both writes
  // share one rollback.
  EXPECT_EQ(count("ENDERECO"), QStringLiteral("0"));
}

// The note carries the SUFRAMA registration as 8 or 9 digits (dest/ISUF): typed with its mask it
// is kept as its digits; one of another length, or with letters, is refused and nothing is saved.
TEST_F(DmClientesTest, TheSuframaRegistrationIsKeptAsItsDigits) {
  // "20.0106.023" loses two points and keeps 9 digits, and " 12.345.678 " loses points and blanks
  // and keeps 8. "12.345.678-90" has 10 digits and "1234567" has 7, so both are refused.
  // "AM2001060" has 9 characters, but two are letters. An empty value is allowed.
  const struct {
    const char *digitada, *gravada;  // nullptr: refused
  } casos[] = {
      {"200106023", "200106023"},
      {"20.0106.023", "200106023"},
      {" 12.345.678 ", "12345678"},
      {"", ""},
      {"12.345.678-90", nullptr},
      {"1234567", nullptr},
      {"AM2001060", nullptr},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.digitada);
    // The queries below read the table without a condition, so it may hold only the contact of the
    // current case.
    database().execute(QStringLiteral("delete from contato"));
    // Starts with no recorded dialogs, so that the expected count of one message belongs to this
    // case alone.
    dialogs_ = app::ScriptedDialogService();
    dm_->Dados_Contato(0);
    dm_->CdsContatos.append();
    set(dm_->CdsContatos, "NOME", QStringLiteral("ANA"));
    set(dm_->CdsContatos, "INSC_SUFRAMA", QString::fromLatin1(caso.digitada));
    if (caso.gravada == nullptr) {
      EXPECT_FALSE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
      ASSERT_EQ(dialogs_.texts().size(), 1U);
      EXPECT_TRUE(dialogs_.texts().front().contains(QStringLiteral("8 ou 9 dígitos")));
      EXPECT_EQ(count("CONTATO"), QStringLiteral("0"));
      // The refused record is still being inserted. Cancelling it lets the next case open the
      // dataset afresh.
      dm_->CdsContatos.cancel();
      continue;
    }
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsContatos, dialogs_));
    // An empty registration may be stored as null or as an empty text; coalesce makes both compare
    // equal.
    EXPECT_EQ(scalar(QStringLiteral("select coalesce(insc_suframa, '') from contato")),
              QString::fromLatin1(caso.gravada));
  }
}

TEST_F(DmClientesTest, ContactQueries) {
  contact("CLIENTE", "C", "11.222.333/0001-81");
  contact("FORNECEDOR", "F", "O'BRIEN");
  contact("AMBOS", "A");
  // Type A counts as both customer and supplier. "C" finds CLIENTE and AMBOS, "F" finds FORNECEDOR
  // and AMBOS, and "A" finds AMBOS alone. The unknown "X" still finds AMBOS, and an empty type
  // applies no filter and gives all 3.
  const struct {
    const char* type;
    int rows;
  } byType[] = {{"C", 2}, {"F", 2}, {"A", 1}, {"X", 1}, {"", 3}};
  for (const auto& c : byType) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(dm_->Dados_Contato(QString::fromLatin1(c.type)), c.rows > 0);
    EXPECT_EQ(dm_->CdsContatos.recordCount(), c.rows);
    EXPECT_TRUE(dm_->Dados_CliFor(QString::fromLatin1(c.type)) || c.rows == 0);
    // For the empty type only the answer of Dados_CliFor is checked, not its record count.
    if (*c.type != '\0') {
      EXPECT_EQ(dm_->CdsCliForAux.recordCount(), c.rows);
    }
  }
  EXPECT_TRUE(dm_->Dados_ContatoCNPJ(QStringLiteral("11.222.333/0001-81")));
  EXPECT_EQ(get(dm_->CdsContatos, "NOME"), QStringLiteral("CLIENTE"));
  // The quote is part of the stored value. It has to be found as it stands, while the text in the
  // next check must not widen the condition.
  EXPECT_TRUE(dm_->Dados_ContatoCNPJ(QStringLiteral("O'BRIEN")));
  EXPECT_FALSE(dm_->Dados_ContatoCNPJ(QStringLiteral("' or ''='")));
  EXPECT_TRUE(dm_->Dados_ContatoAux());
  EXPECT_EQ(dm_->CdsContatoAux.recordCount(), 3);
  EXPECT_EQ(dm_->CdsContatoAux.fieldCount(), 2);
}

TEST_F(DmClientesTest, MunicipalitiesByCodeOrState) {
  // Only the two rows below, instead of the table every database starts with.
  database().execute(QStringLiteral("delete from cod_mun_ibge"));
  database().execute(
      QStringLiteral("insert into cod_mun_ibge (cod_uf, cod_municipio, uf, "
                     "municipio, uf_sigla) values ('35', '09502', 'SAO PAULO', "
                     "'CAMPINAS', 'SP')"));
  database().execute(
      QStringLiteral("insert into cod_mun_ibge (cod_uf, cod_municipio, uf, "
                     "municipio, uf_sigla) values ('35', '50308', 'SAO PAULO', "
                     "'SAO PAULO', 'SP')"));
  // The flag chooses the search: true takes the full code, false the state's abbreviation. The
  // full code joins two columns, 35 and 09502, into 3509502, which is why 09502 alone finds
  // nothing.
  EXPECT_TRUE(dm_->Dados_CodCidade(QStringLiteral("3509502"), true));
  EXPECT_EQ(dm_->CdsCodCidade.recordCount(), 1);
  EXPECT_EQ(get(dm_->CdsCodCidade, "MUNICIPIO"), QStringLiteral("CAMPINAS"));
  EXPECT_FALSE(dm_->Dados_CodCidade(QStringLiteral("09502"), true));
  EXPECT_TRUE(dm_->Dados_CodCidade(QStringLiteral("SP"), false));
  EXPECT_EQ(dm_->CdsCodCidade.recordCount(), 2);
  EXPECT_FALSE(dm_->Dados_CodCidade(QStringLiteral("RJ"), false));

  // A customer's code: all seven digits, in the table, of the customer's state.
  const struct {
    const char* codigo;
    const char* uf;
    bool valido;
  } codigos[] = {
      {"3509502", "SP", true},  {"3509502", "sp", true}, {"3509502", "RJ", false},
      {"3309502", "RJ", false}, {"350950", "SP", false}, {"35-0950", "SP", false},
      {"3509502", "", false},   {"", "SP", false},
  };
  // "3309502" has seven digits but isn't in the table, and "3509502" exists but not in RJ.
  // "350950" is one digit short, and "35-0950" reaches seven characters only by its hyphen. The
  // state is compared without regard to case, and an empty state or code is refused.
  for (const auto& c : codigos) {
    SCOPED_TRACE(std::string(c.codigo) + "/" + c.uf);
    EXPECT_EQ(dm_->ValidaCodCidade(QString::fromUtf8(c.codigo), QString::fromUtf8(c.uf)), c.valido);
  }
}

TEST_F(DmClientesTest, EmployeesAreMarkedForSynchronisation) {
  dm_->Dados_Funcionario(0);
  dm_->CdsFuncionarios.append();
  set(dm_->CdsFuncionarios, "NOME", QStringLiteral("JOSE"));
  dm_->CdsFuncionarios.fieldByName(QStringLiteral("SALARIO")).setAsFloat(1234.5);
  // The format given in SetUp uses a comma for thousands and a point for decimals, but the text
  // shown has them the Brazilian way round: 1234.5 becomes 1.234,50.
  EXPECT_EQ(dm_->CdsFuncionarios.fieldByName(QStringLiteral("SALARIO")).displayText(),
            QStringLiteral("1.234,50"));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsFuncionarios, dialogs_));
  const int id = dm_->CdsFuncionarios.fieldByName(QStringLiteral("ID")).asInteger();
  // The flag was not set here; the save itself wrote it.
  EXPECT_EQ(scalar(QStringLiteral("select sincronizado from funcionario")).trimmed(),
            QStringLiteral("N"));

  EXPECT_TRUE(dm_->Dados_Funcionario());
  // Uses a dataset of its own, CdsFuncionariosAux, so a lookup by id doesn't disturb the record
  // open in CdsFuncionarios.
  EXPECT_TRUE(dm_->Dados_FuncionarioAux(id));
  EXPECT_EQ(get(dm_->CdsFuncionariosAux, "NOME"), QStringLiteral("JOSE"));
  EXPECT_FALSE(dm_->Dados_FuncionarioAux(id + 1));
}

// The save scrambles SENHA on its way to the table. EmbaralhaTexto is its own inverse for this
// value, so applying it to the stored text gives the typed one back.
TEST_F(DmClientesTest, PasswordsAreStoredScrambled) {
  dm_->Dados_Usuarios(QStringLiteral("MARIA"));
  dm_->CdsUsuarios.append();
  set(dm_->CdsUsuarios, "USUARIO", QStringLiteral("MARIA"));
  set(dm_->CdsUsuarios, "SENHA", QStringLiteral("abc123"));
  set(dm_->CdsUsuarios, "ATIVO", QStringLiteral("T"));
  dm_->CdsUsuarios.fieldByName(QStringLiteral("ID_PERFIL")).setAsInteger(1);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsUsuarios, dialogs_));

  const QString stored = scalar(QStringLiteral("select senha from usuarios"));
  EXPECT_NE(stored, QStringLiteral("abc123"));
  EXPECT_EQ(QString::fromStdString(app::EmbaralhaTexto(stored.toStdString())),
            QStringLiteral("abc123"));
  // Loading doesn't unscramble: the dataset holds the stored form, and whoever needs the plain
  // text has to convert it.
  ASSERT_TRUE(dm_->Dados_Usuarios(QStringLiteral("MARIA")));
  EXPECT_EQ(
      QString::fromStdString(app::EmbaralhaTexto(get(dm_->CdsUsuarios, "SENHA").toStdString())),
      QStringLiteral("abc123"));

  // A second post of the stored value scrambles it back: the screen must put the plain one.
  dm_->CdsUsuarios.edit();
  // No field was changed after edit(), yet the post still runs the conversion, which turns the
  // stored form back into abc123.
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsUsuarios, dialogs_));
  EXPECT_EQ(scalar(QStringLiteral("select senha from usuarios")), QStringLiteral("abc123"));
}

TEST_F(DmClientesTest, DefaultUserAndProfile) {
  // Cleared first, so that the comparison below proves the routine set the global to the new
  // profile's id.
  app::gIDPerfil = 0;
  ASSERT_TRUE(dm_->Adiciona_PerfilPadrao());
  EXPECT_EQ(scalar(QStringLiteral("select descricao || ativo from usuarios_perfil")),
            QStringLiteral("ADMINISTRADORT"));
  const int profile = scalar(QStringLiteral("select id from usuarios_perfil")).toInt();
  EXPECT_EQ(app::gIDPerfil, profile);

  // The table is empty, so the answer is false, but the call also opens CdsUsuarios, which the
  // next routine appends to.
  EXPECT_FALSE(dm_->Dados_Usuarios());
  ASSERT_TRUE(dm_->Adciona_UsuarioPadrao());
  EXPECT_EQ(count("USUARIOS"), QStringLiteral("1"));
  // Name ADMIN, active T, user type 0 and then the profile's id; with profile 1 the text would be
  // ADMINT01.
  EXPECT_EQ(scalar(QStringLiteral("select usuario || ativo || tipo_usuario || id_perfil "
                                  "from usuarios")),
            QStringLiteral("ADMINT0%1").arg(profile));
  EXPECT_EQ(QString::fromStdString(app::EmbaralhaTexto(
                scalar(QStringLiteral("select senha from usuarios")).toStdString())),
            app::TDmClientes::senhaPadrao());
  EXPECT_EQ(app::TDmClientes::senhaPadrao().size(), 3);

  // Without a profile dataset the user gets profile 0.
  dm_->CdsUsuariosPerfil.close();
  database().execute(QStringLiteral("delete from usuarios"));
  // Opens the dataset again after the delete, so that it no longer holds the user removed by plain
  // SQL.
  ASSERT_FALSE(dm_->Dados_Usuarios());
  ASSERT_TRUE(dm_->Adciona_UsuarioPadrao());
  // The profile comes from the open CdsUsuariosPerfil and not from gIDPerfil, which still holds
  // the earlier id.
  EXPECT_EQ(scalar(QStringLiteral("select id_perfil from usuarios")), QStringLiteral("0"));
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(DmClientesTest, DefaultUserSaveFailureAnswersFalse) {
  // Two failures are covered: a dataset that can't accept an append, and a save that the database
  // rejects. Both must end in false and not in an exception.
  dm_->CdsUsuarios.close();  // never opened: the append itself fails
  EXPECT_FALSE(dm_->Adciona_UsuarioPadrao());
  ASSERT_FALSE(dm_->Dados_Usuarios());
  // The default password has three characters, and its stored form fails a check that asks for
  // more than five, so the insert is refused.
  database().execute(
      QStringLiteral("alter table usuarios add constraint usuarios_senha_curta "
                     "check (char_length(senha) > 5)"));
  EXPECT_FALSE(dm_->Adciona_UsuarioPadrao());
  // As with a contact, the refused record stays in insert state. The two attempts together showed
  // one message box.
  EXPECT_EQ(dm_->CdsUsuarios.state(), TDataSetState::dsInsert);
  EXPECT_EQ(dialogs_.shown().size(), 1U);
  EXPECT_EQ(count("USUARIOS"), QStringLiteral("0"));
}

TEST_F(DmClientesTest, MenuItemsAndPermissions) {
  // Nine entries nested up to three levels, with four separators among them. Some captions have a
  // leading blank, and an & marks the shortcut letter.
  const std::vector<app::MenuItem> menu = {
      {QStringLiteral("MnuArquivo"),
       QStringLiteral("&Arquivo"),
       {{QStringLiteral("MnuGerar"),
         QStringLiteral(" &Gerar NFe"),
         {{QStringLiteral("MnuGerarLote"), QStringLiteral(" Gerar &Lote"), {}},
          {QStringLiteral("N2"), QStringLiteral(" -"), {}}}},
        {QStringLiteral("N1"), QStringLiteral(" -"), {}},
        {QStringLiteral("MnuSair"), QStringLiteral(" &Sair"), {}}}},
      {QStringLiteral("N0"), QStringLiteral("-"), {}},
      {QStringLiteral("N00"), QStringLiteral("--"), {}},
      {QStringLiteral("MnuAjuda"), QStringLiteral("A&juda"), {}},
  };
  // The tree is stored parent first, then its children, with the depth as level: MnuArquivo 1,
  // MnuGerar 2, MnuGerarLote 3. Captions lose the & and the leading blank, and those made of
  // hyphens are skipped, which leaves five rows.
  ASSERT_TRUE(dm_->Grava_ItemsMenu(menu));
  // The inner query orders by id, so the joined text also shows the order in which the items were
  // written.
  EXPECT_EQ(scalar(QStringLiteral("select list(nome || ':' || descricao || ':' || nivel || ':' "
                                  "|| nome_app, '|') from (select * from usuarios_itens "
                                  "order by id)")),
            QStringLiteral("MnuArquivo:Arquivo:1:EmissorNFe|MnuGerar:Gerar NFe:2:EmissorNFe|"
                           "MnuGerarLote:Gerar Lote:3:EmissorNFe|MnuSair:Sair:2:EmissorNFe|"
                           "MnuAjuda:Ajuda:1:EmissorNFe"));
  // Items of another program are not offered.
  database().execute(
      QStringLiteral("insert into usuarios_itens (id, nome, descricao, nome_app, "
                     "nivel) values (100, 'MnuOutro', 'Outro', 'OUTRO', 1)"));

  // Makes one permission for each stored item of the current program, granted with S. Profile 7
  // has no row of its own yet; the routine needs only its number.
  ASSERT_TRUE(dm_->Insere_PermissoesPerfil(7));
  EXPECT_EQ(scalar(QStringLiteral("select list(menuitem || ':' || descricao || ':' || permite "
                                  "|| ':' || id_perfil || ':' || nome_app, '|') from (select * "
                                  "from usuarios_permissoes order by id)")),
            QStringLiteral("MnuArquivo:Arquivo:S:7:EmissorNFe|MnuGerar:Gerar NFe:S:7:EmissorNFe|"
                           "MnuGerarLote:Gerar Lote:S:7:EmissorNFe|MnuSair:Sair:S:7:EmissorNFe|"
                           "MnuAjuda:Ajuda:S:7:EmissorNFe"));
  // The program name is matched without regard to case: the rows hold EmissorNFe.
  EXPECT_TRUE(dm_->Dados_Permissoes(7, QStringLiteral("emissornfe")));
  EXPECT_EQ(dm_->CdsUsuariosPermissoes.recordCount(), 5);
  EXPECT_FALSE(dm_->Dados_Permissoes(7, QStringLiteral("OUTRO")));
  EXPECT_TRUE(dm_->Dados_UsuariosItens(QStringLiteral("emissornfe")));
  EXPECT_EQ(dm_->CdsUsuariosItens.recordCount(), 5);

  database().execute(
      QStringLiteral("insert into usuarios_perfil (id, descricao, ativo) "
                     "values (7, 'CAIXA', 'T')"));
  database().execute(
      QStringLiteral("insert into usuarios_perfil (id, descricao, ativo) "
                     "values (8, 'OUTRO', 'T')"));
  // Lists the profiles that have permissions for the program. Profile 7 received them above;
  // profile 8 has none and is left out.
  EXPECT_TRUE(dm_->Dados_Perfil(QStringLiteral("EmissorNfe")));
  EXPECT_EQ(get(dm_->CdsUsuariosPerfil, "DESCRICAO"), QStringLiteral("CAIXA"));
  // The argument is a program name. Neither the profile described as OUTRO nor the menu item of
  // that program is enough without a permission.
  EXPECT_FALSE(dm_->Dados_Perfil(QStringLiteral("OUTRO")));
}

TEST_F(DmClientesTest, StatesFromTheStateTable) {
  // The rows the routine makes, instead of the table every database starts with.
  database().execute(QStringLiteral("delete from cod_uf_ibge"));
  // Opens the emptied table so that Gera_UF has an active dataset to add to. The answer is of no
  // interest here.
  dm_->Dados_UF();
  ASSERT_TRUE(dm_->Gera_UF({QStringLiteral("TO"), QStringLiteral("SP")}));
  ASSERT_TRUE(dm_->Dados_UF());
  // Code, abbreviation, name and start date are joined for each state. The query sorts by
  // abbreviation, so SP comes before TO although TO was passed first.
  EXPECT_EQ(scalar(QStringLiteral("select list(codigo || uf || descricao || data_inicio, '|') "
                                  "from (select * from cod_uf_ibge order by uf)")),
            QStringLiteral("35SPSAO PAULO2008-01-01|17TOTOCANTIS2008-01-01"));

  // Rows without a primary key are found by state, name and start date.
  ASSERT_TRUE(dm_->CdsUF.locate(QStringLiteral("UF"), {QStringLiteral("TO")}));
  dm_->CdsUF.edit();
  set(dm_->CdsUF, "DESCRICAO", QStringLiteral("TOCANTINS"));
  // The name is one of the columns that identify the row, and it is the one being changed. The
  // update therefore has to search by the old name while it writes the new one.
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsUF, dialogs_));
  EXPECT_EQ(scalar(QStringLiteral("select list(descricao, '|') from (select * from cod_uf_ibge "
                                  "order by uf)")),
            QStringLiteral("SAO PAULO|TOCANTINS"));
}

TEST_F(DmClientesTest, ScratchCustomerListIsCreatedEmpty) {
  // This list lives in memory: it is open from construction, without a Dados_ call, and append
  // works at once.
  EXPECT_TRUE(dm_->CdsClienteAux.active());
  EXPECT_TRUE(dm_->CdsClienteAux.isEmpty());
  dm_->CdsClienteAux.append();
  set(dm_->CdsClienteAux, "ID", QStringLiteral("12"));
  set(dm_->CdsClienteAux, "CNPJCPF", QStringLiteral("11.222.333/0001-81"));
  dm_->CdsClienteAux.post();
  EXPECT_EQ(dm_->CdsClienteAux.recordCount(), 1);
  // No contact query has run in this test, so the input mask belongs to the field's declaration
  // and doesn't depend on an open dataset.
  EXPECT_EQ(dm_->CdsContatos.declareField(QStringLiteral("DATA_NASC")).editMask(),
            QStringLiteral("!99/99/0000;1; "));
}

}  // namespace
}  // namespace apptest
