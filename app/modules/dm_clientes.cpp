/*
 * Loads and saves contacts, addresses, states, cities, employees, users, profiles and permissions,
 * each through a group of query, provider and client dataset. The Dados_ methods choose the SQL
 * text, bind its parameters and reopen the dataset. New rows get their id and defaults from the
 * onNewRecord handlers set in the constructor, and the beforePost handlers check or complete a row
 * before it is posted. The saving routines append rows, so those handlers run for them as well,
 * and pass the dataset to GravaClientDataSet. Posting a contact also saves its address in the
 * address table through Grava_Endereco.
 */
#include "app/modules/dm_clientes.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <array>
#include <exception>
#include <utility>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/codes/state_codes.h"

namespace app {

// Starts at 0, the same value Adciona_UsuarioPadrao writes for a user without a loaded profile;
// Adiciona_PerfilPadrao puts the id of the profile it has saved here.
int gIDPerfil = 0;

namespace {

// Lives as long as the program, since the constructor without a clock passes it on by reference.
const fiscal::SystemClock systemClock;

const QString kDateFormat = QStringLiteral("dd/mm/yyyy");
const QString kDateMask = QStringLiteral("!99/99/0000;1; ");

// Queries that compare with upper(column) need the bound value in capitals too, or no row would
// match.
QString upper(const QString& text) {
  return text.toUpper();
}

}  // namespace

// For normal use, with the system clock; the other constructor lets the caller decide what day a
// new contact is dated.
TDmClientes::TDmClientes(Database& conexao, DialogService& dialogs, const QString& mascaraDec)
    : TDmClientes(conexao, dialogs, mascaraDec, systemClock) {}

// The SQL texts given here are the starting ones: several Dados_ methods replace them.
// CdsFuncionariosAux is built on the provider of Funcionarios, so it shares that query with
// CdsFuncionarios while holding rows of its own.
TDmClientes::TDmClientes(Database& conexao, DialogService& dialogs, const QString& mascaraDec,
                         const fiscal::Clock& clock)
    : Contatos(conexao, QStringLiteral("select * from contato where contato.id = :pID"),
               QStringLiteral("CONTATO")),
      ContatoAux(conexao, QStringLiteral("select contato.id,contato.nome from contato"),
                 QStringLiteral("CONTATO")),
      CliForAux(conexao, QStringLiteral("select contato.id,contato.nome from contato "
                                        "where (contato.tipo_contato = :pTipoContato "
                                        "or contato.tipo_contato = 'A')")),
      ContatosADC(conexao,
                  QStringLiteral("select * from contato_adc where contato_adc.ID_CONTATO = :pID"),
                  QStringLiteral("CONTATO_ADC")),
      Endereco(conexao, QStringLiteral("select * from endereco where endereco.cep = :pCep"),
               QStringLiteral("ENDERECO")),
      UF(conexao, QStringLiteral("select * from cod_uf_ibge U order by u.uf"),
         QStringLiteral("COD_UF_IBGE")),
      CodCidade(conexao, QStringLiteral("select * from cod_mun_ibge c where c.uf_sigla = :pUF"),
                QStringLiteral("CODCIDADE")),
      TipoEnd(conexao, QStringLiteral("select * from tipoendereco")),
      Funcionarios(conexao, QStringLiteral("select * from funcionario where funcionario.id = :pID"),
                   QStringLiteral("FUNCIONARIO")),
      Usuarios(conexao,
               QStringLiteral("select * from usuarios where upper(usuarios.usuario) = :pUsuario"),
               QStringLiteral("USUARIOS")),
      UsuariosPerfil(conexao, QStringLiteral("select * from usuarios_perfil"),
                     QStringLiteral("USUARIOS_PERFIL")),
      UsuariosPermissoes(conexao,
                         QStringLiteral("select * from usuarios_permissoes "
                                        "where usuarios_permissoes.id_perfil = :pIDPerfil"),
                         QStringLiteral("USUARIOS_PERMISSOES")),
      UsuariosItens(conexao, QStringLiteral("select * from usuarios_itens"),
                    QStringLiteral("USUARIOS_ITENS")),
      CdsFuncionariosAux(Funcionarios.Dsp),
      dialogs_(dialogs),
      clock_(clock) {
  // Makes a handler that only numbers the new row. The table name is copied into the returned
  // function, which is called long after this constructor has ended; the id is drawn when a row is
  // started, not here.
  const auto newId = [](const char* table) {
    return [name = QString::fromLatin1(table)](ClientDataSet& ds) {
      ds.fieldByName(QStringLiteral("ID")).setAsInteger(ProximoID(name));
    };
  };
  CdsContatos.onNewRecord = [this](ClientDataSet& ds) { CdsContatosNewRecord(ds); };
  CdsContatos.beforePost = [this](ClientDataSet& ds) { CdsContatosBeforePost(ds); };
  CdsContatosADC.onNewRecord = [this](ClientDataSet& ds) { CdsContatosADCNewRecord(ds); };
  CdsEndereco.onNewRecord = newId("ENDERECO");
  CdsFuncionarios.onNewRecord = [this](ClientDataSet& ds) { CdsFuncionariosNewRecord(ds); };
  // Every post of an employee, new or edited, marks the row as not synchronised, whatever the
  // field held.
  CdsFuncionarios.beforePost = [](ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("SINCRONIZADO")).setAsString(QStringLiteral("N"));
  };
  // Captures newId by value because that local is gone by the time a user is added; the id comes
  // first, then the default user type.
  CdsUsuarios.onNewRecord = [newId](ClientDataSet& ds) {
    newId("USUARIOS")(ds);
    ds.fieldByName(QStringLiteral("TIPO_USUARIO")).setAsInteger(0);
  };
  CdsUsuarios.beforePost = [this](ClientDataSet& ds) { CdsUsuariosBeforePost(ds); };
  CdsUsuariosPerfil.onNewRecord = newId("USUARIOS_PERFIL");
  CdsUsuariosPermissoes.onNewRecord = [this](ClientDataSet& ds) {
    CdsUsuariosPermissoesNewRecord(ds);
  };
  CdsUsuariosItens.onNewRecord = newId("USUARIOS_ITENS");
  // Comes after the handlers are in place, as the last step of construction.
  DataModuleCreate(mascaraDec);
}

void TDmClientes::DataModuleCreate(const QString& mascaraDec) {
  // Declares the named fields on a dataset that is not open yet, so that format and mask are ready
  // before the first query brings rows.
  const auto dates = [](ClientDataSet& ds, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      Field& field = ds.declareField(QString::fromLatin1(name));
      field.setDisplayFormat(kDateFormat);
      field.setEditMask(kDateMask);
    }
  };
  dates(CdsContatos, {"DATA_CAD", "DATA_NASC"});
  dates(CdsFuncionarios, {"DATA_NASC", "DATA_ADMISSAO", "DATA_DEMISSAO"});
  CdsContatos.declareField(QStringLiteral("LIMITE_CRED")).setDisplayFormat(mascaraDec);
  CdsFuncionarios.declareField(QStringLiteral("SALARIO")).setDisplayFormat(mascaraDec);
  // The states have no primary key: rows are found by state, name and start date together.
  for (const char* key : {"UF", "DESCRICAO", "DATA_INICIO"}) {
    // Marks the three fields as the key by which a changed row is found; with fewer of them, two
    // entries of one state with different start dates could not be told apart.
    CdsUF.declareField(QString::fromLatin1(key)).setInKey(true);
  }

  // An in-memory list with no query behind it: defined and created once, then emptied below even
  // when it was already active.
  if (!CdsClienteAux.active()) {
    CdsClienteAux.addFieldDef(QStringLiteral("ID"), TFieldType::ftString, 10);
    CdsClienteAux.addFieldDef(QStringLiteral("DESCRICAO"), TFieldType::ftString, 50);
    CdsClienteAux.addFieldDef(QStringLiteral("CNPJCPF"), TFieldType::ftString, 18);
    CdsClienteAux.createDataSet();
  }
  CdsClienteAux.emptyDataSet();
}

QString TDmClientes::senhaPadrao() {
  return QStringLiteral("123");
}

// ---------------------------------------------------------------------------------------------
// Dados_

bool TDmClientes::Dados_Contato(int fID) {
  // The text is set again at each call because the overload by type and Dados_ContatoCNPJ put
  // their own statements into the same query.
  Contatos.Qry.setSql(QStringLiteral("select * from contato where contato.id = :pID"));
  Contatos.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Contatos.reopen();
}

// An empty type lists every contact. Otherwise the contacts of that type come together with those
// of type 'A', the type a new contact starts with.
bool TDmClientes::Dados_Contato(const QString& fTipoContato) {
  QString sql = QStringLiteral("select * from contato");
  if (!fTipoContato.isEmpty()) {
    sql += QStringLiteral(
        " where (contato.tipo_contato = :pTipoContato "
        "or contato.tipo_contato = :pTipoTodos)");
    Contatos.Qry.params().setValue(QStringLiteral("pTipoContato"), fTipoContato);
    Contatos.Qry.params().setValue(QStringLiteral("pTipoTodos"), QStringLiteral("A"));
  }
  Contatos.Qry.setSql(sql);
  return Contatos.reopen();
}

// Compares the number as text, so cnpj must be written as it is stored, punctuation included.
bool TDmClientes::Dados_ContatoCNPJ(const QString& cnpj) {
  Contatos.Qry.setSql(QStringLiteral("select * from contato where contato.cnpj_cpf = :pCNPJ"));
  Contatos.Qry.params().setValue(QStringLiteral("pCNPJ"), cnpj);
  return Contatos.reopen();
}

// This query has a single form, set in the constructor, so only the parameter changes here.
bool TDmClientes::Dados_ContatoADC(int fID) {
  ContatosADC.Qry.params().setValue(QStringLiteral("pID"), fID);
  return ContatosADC.reopen();
}

bool TDmClientes::Dados_ContatoAux() {
  return ContatoAux.reopen();
}

bool TDmClientes::Dados_CliFor(const QString& fTipoContato) {
  CliForAux.Qry.params().setValue(QStringLiteral("pTipoContato"), fTipoContato);
  return CliForAux.reopen();
}

bool TDmClientes::Dados_Endereco(const QString& fCep) {
  Endereco.Qry.setSql(QStringLiteral("select * from endereco where endereco.cep = :pCep"));
  Endereco.Qry.params().setValue(QStringLiteral("pCep"), fCep);
  return Endereco.reopen();
}

// Narrows the search to one street of the postal code; Grava_Endereco uses its answer to know
// whether the pair is already stored.
bool TDmClientes::Dados_Endereco(const QString& fCep, const QString& fRua) {
  Endereco.Qry.setSql(
      QStringLiteral("select * from endereco where endereco.cep = :pCep "
                     "and endereco.endereco = :pRua"));
  Endereco.Qry.params().setValue(QStringLiteral("pCep"), fCep);
  Endereco.Qry.params().setValue(QStringLiteral("pRua"), fRua);
  return Endereco.reopen();
}

bool TDmClientes::Dados_UF() {
  return UF.reopen();
}

// pNome has two meanings. With validarCidade it is a full city code, whose first two digits, the
// state, are cut off: "3550308" searches for "50308". Without it, it is a state abbreviation such
// as "SP" and the state's cities are listed. The parameter is called pUF in both.
bool TDmClientes::Dados_CodCidade(const QString& pNome, bool validarCidade) {
  if (validarCidade) {
    CodCidade.Qry.setSql(
        QStringLiteral("select * from cod_mun_ibge c where c.cod_municipio = :pUF"));
    // The state digits are not compared here, so the same five digits in another state match too;
    // ValidaCodCidade checks both parts.
    CodCidade.Qry.params().setValue(QStringLiteral("pUF"), pNome.mid(2));
  } else {
    CodCidade.Qry.setSql(QStringLiteral("select * from cod_mun_ibge c where c.uf_sigla = :pUF"));
    CodCidade.Qry.params().setValue(QStringLiteral("pUF"), pNome);
  }
  return CodCidade.reopen();
}

// Goes from the cheapest check to the dearest: seven digits, then the state, then the table. For
// "3550308" and "SP", the left part 35 must equal the code of SP, and the table must hold state
// "35" with city "50308". With "RJ" the answer is false without a query.
bool TDmClientes::ValidaCodCidade(const QString& codigo, const QString& uf) {
  static const QRegularExpression seteDigitos(QStringLiteral("^[0-9]{7}$"));
  if (!seteDigitos.match(codigo).hasMatch()) return false;
  // The abbreviation is trimmed and put in capitals first, so " sp" works; a negative result means
  // that the state is unknown and ends in false.
  const int estado = fiscal::SiglaUFToCodigoUF(uf.trimmed().toUpper().toStdString());
  if (estado < 0 || codigo.left(2).toInt() != estado) return false;
  // Runs as a statement of its own on the same database, so the rows loaded in CdsCodCidade and
  // CdsContatos stay as they are.
  QSqlQuery query = Contatos.Qry.database().execute(
      QStringLiteral("select 1 from cod_mun_ibge c "
                     "where c.cod_uf = :pUF and c.cod_municipio = :pMunicipio"),
      {codigo.left(2), codigo.mid(2)});
  return query.next();
}

bool TDmClientes::Dados_Funcionario() {
  Funcionarios.Qry.setSql(QStringLiteral("select * from funcionario"));
  return Funcionarios.reopen();
}

bool TDmClientes::Dados_Funcionario(int fIDFunc) {
  Funcionarios.Qry.setSql(QStringLiteral("select * from funcionario where funcionario.id = :pID"));
  Funcionarios.Qry.params().setValue(QStringLiteral("pID"), fIDFunc);
  return Funcionarios.reopen();
}

// Loads one employee into CdsFuncionariosAux and leaves the rows of CdsFuncionarios in place. The
// shared query keeps this text afterwards, which is why both Dados_Funcionario overloads set
// theirs again.
bool TDmClientes::Dados_FuncionarioAux(int fIDFunc) {
  Funcionarios.Qry.setSql(QStringLiteral("select * from funcionario where funcionario.id = :pID"));
  Funcionarios.Qry.params().setValue(QStringLiteral("pID"), fIDFunc);
  CdsFuncionariosAux.close();
  CdsFuncionariosAux.open();
  return !CdsFuncionariosAux.isEmpty();
}

bool TDmClientes::Dados_Usuarios() {
  Usuarios.Qry.setSql(QStringLiteral("select * from usuarios"));
  return Usuarios.reopen();
}

// The column is put in capitals but fUsuario is bound as it comes, so the caller must pass it in
// capitals: "admin" would not find ADMIN.
bool TDmClientes::Dados_Usuarios(const QString& fUsuario) {
  Usuarios.Qry.setSql(
      QStringLiteral("select * from usuarios where upper(usuarios.usuario) = :pUsuario"));
  Usuarios.Qry.params().setValue(QStringLiteral("pUsuario"), fUsuario);
  return Usuarios.reopen();
}

bool TDmClientes::Dados_Perfil() {
  UsuariosPerfil.Qry.setSql(QStringLiteral("select * from usuarios_perfil"));
  return UsuariosPerfil.reopen();
}

// The join yields one row per permission, so a profile with five permissions for the application
// comes back five times. Callers that need each profile once must allow for that.
bool TDmClientes::Dados_Perfil(const QString& pNomeApp) {
  UsuariosPerfil.Qry.setSql(
      QStringLiteral("select pf.* from usuarios_perfil pf "
                     "inner join usuarios_permissoes pm on pf.id = pm.id_perfil "
                     "where upper(pm.nome_app) = :pNomeApp"));
  UsuariosPerfil.Qry.params().setValue(QStringLiteral("pNomeApp"), upper(pNomeApp));
  return UsuariosPerfil.reopen();
}

bool TDmClientes::Dados_Permissoes(int fIDPerfil) {
  UsuariosPermissoes.Qry.setSql(QStringLiteral(
      "select * from usuarios_permissoes where usuarios_permissoes.id_perfil = :pIDPerfil"));
  UsuariosPermissoes.Qry.params().setValue(QStringLiteral("pIDPerfil"), fIDPerfil);
  return UsuariosPermissoes.reopen();
}

// Like the overload above, limited to one application; the name may come in any case, since both
// sides are put in capitals.
bool TDmClientes::Dados_Permissoes(int fIDPerfil, const QString& pNomeApp) {
  UsuariosPermissoes.Qry.setSql(QStringLiteral(
      "select * from usuarios_permissoes where usuarios_permissoes.id_perfil = :pIDPerfil "
      "and upper(usuarios_permissoes.nome_app) = :pNomeApp"));
  UsuariosPermissoes.Qry.params().setValue(QStringLiteral("pIDPerfil"), fIDPerfil);
  UsuariosPermissoes.Qry.params().setValue(QStringLiteral("pNomeApp"), upper(pNomeApp));
  return UsuariosPermissoes.reopen();
}

bool TDmClientes::Dados_UsuariosItens() {
  UsuariosItens.Qry.setSql(QStringLiteral("select * from usuarios_itens"));
  return UsuariosItens.reopen();
}

// Loads the items of one application only; Insere_PermissoesPerfil builds a profile's permissions
// from this list.
bool TDmClientes::Dados_UsuariosItens(const QString& pNomeApp) {
  UsuariosItens.Qry.setSql(QStringLiteral(
      "select * from usuarios_itens where upper(usuarios_itens.nome_app) = :pNomeapp"));
  UsuariosItens.Qry.params().setValue(QStringLiteral("pNomeapp"), upper(pNomeApp));
  return UsuariosItens.reopen();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TDmClientes::CdsContatosNewRecord(ClientDataSet& ds) {
  ds.fieldByName(QStringLiteral("ID")).setAsInteger(ProximoID(QStringLiteral("CONTATO")));
  ds.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
  // The date comes from the module's clock, so it follows the one given to the constructor.
  ds.fieldByName(QStringLiteral("DATA_CAD")).setAsDateTime(DataAtual(clock_));
  ds.fieldByName(QStringLiteral("TIPO_CONTATO")).setAsString(QStringLiteral("A"));
}

void TDmClientes::CdsContatosADCNewRecord(ClientDataSet& ds) {
  ds.fieldByName(QStringLiteral("ID")).setAsInteger(ProximoID(QStringLiteral("CONTATO_ADC")));
  // Ties the new row to the contact CdsContatos stands on. With that dataset closed the field is
  // left for the caller to fill.
  if (CdsContatos.active()) {
    ds.fieldByName(QStringLiteral("ID_CONTATO"))
        .setAsInteger(CdsContatos.fieldByName(QStringLiteral("ID")).asInteger());
  }
}

void TDmClientes::CdsFuncionariosNewRecord(ClientDataSet& ds) {
  ds.fieldByName(QStringLiteral("ID")).setAsInteger(ProximoID(QStringLiteral("FUNCIONARIO")));
  ds.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
  ds.fieldByName(QStringLiteral("COMISSAO")).setAsString(QStringLiteral("N"));
  ds.fieldByName(QStringLiteral("TIPO_COM")).setAsInteger(0);
}

void TDmClientes::CdsUsuariosPermissoesNewRecord(ClientDataSet& ds) {
  ds.fieldByName(QStringLiteral("ID"))
      .setAsInteger(ProximoID(QStringLiteral("USUARIOS_PERMISSOES")));
  // Takes the profile CdsUsuariosPerfil stands on as a default; Insere_PermissoesPerfil then
  // overwrites it with the profile it was asked for.
  if (CdsUsuariosPerfil.active()) {
    ds.fieldByName(QStringLiteral("ID_PERFIL"))
        .setAsInteger(CdsUsuariosPerfil.fieldByName(QStringLiteral("ID")).asInteger());
  }
}

void TDmClientes::CdsContatosBeforePost(ClientDataSet& ds) {
  // The SUFRAMA registration goes on the note (dest/ISUF) as its 8 or 9 digits alone: one typed
  // with its dots and hyphen is kept as its digits; anything else is refused before any write.
  Field& suframa = ds.fieldByName(QStringLiteral("INSC_SUFRAMA"));
  // An empty or blank registration skips the check, as the field is optional.
  if (const QString digitada = suframa.asString().trimmed(); !digitada.isEmpty()) {
    static const QRegularExpression kSoPontuacao(QStringLiteral(R"(^[0-9 .\-/]*$)"));
    QString digitos = digitada;
    digitos.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    // Both tests are needed. "12345678A" leaves eight digits once stripped, but its letter fails
    // the first; "1234-567" passes the first and fails on its seven digits. "12.345.678-9" passes
    // both and is kept as "123456789".
    if (!kSoPontuacao.match(digitada).hasMatch() || digitos.size() < 8 || digitos.size() > 9) {
      // Nothing after this call skips the write below, so the refusal depends on RecusaRegistro
      // leaving the handler by exception.
      RecusaRegistro(dialogs_,
                     QStringLiteral("A inscrição SUFRAMA \"%1\" não é válida: informe os 8 ou 9 "
                                    "dígitos dela (pontos e traço são aceitos), ou deixe o campo "
                                    "\"Inscrição SUFRAMA\" vazio.")
                         .arg(digitada));
    }
    // Compared with the untrimmed text, so surrounding spaces are removed from the stored value as
    // well; a value that is digits alone is not written again.
    if (digitos != suframa.asString()) suframa.setAsString(digitos);
  }
  // Pairs each delivery field with the main address field that fills it; both names must exist in
  // the contato table.
  static const std::array<std::pair<const char*, const char*>, 7> entrega = {{
      {"END_ENTREGA", "ENDERECO"},
      {"NUM_END_ENTREGA", "NUM_END"},
      {"COMPL_ENT", "COMPLEMENTO"},
      {"BAIRRO_END_ENTREGA", "BAIRRO_END"},
      {"CID_END_ENTREGA", "CIDADE_END"},
      {"UF_END_ENT", "UF_END"},
      {"CEP_END_ENTREGA", "CEP_END"},
  }};
  for (const auto& [delivery, main] : entrega) {
    Field& target = ds.fieldByName(QString::fromLatin1(delivery));
    // Decided field by field: a contact with only the delivery number typed keeps that number and
    // takes the other parts from the main address. The copy is made once, at this post, so a later
    // change of the main address does not reach delivery fields already filled.
    if (target.asString().isEmpty()) {
      target.setValue(ds.fieldByName(QString::fromLatin1(main)).value());
    }
  }
  const auto text = [&ds](const char* name) {
    return ds.fieldByName(QString::fromLatin1(name)).asString();
  };
  // Inside a save this joins its transaction: the cache row is written with the contact.
  if (!Grava_Endereco(text("CEP_END"), text("ENDERECO"), text("BAIRRO_END"), text("CIDADE_END"),
                      text("UF_END"))) {
    // An address that could not be saved stops the contact's post as well; leaving by exception is
    // how a beforePost handler refuses the row.
    throw EAbort();
  }
  // Set last, once the checks and the address save have succeeded, so that the posted contact
  // counts as not yet synchronised.
  ds.fieldByName(QStringLiteral("SINCRONIZADO")).setAsString(QStringLiteral("N"));
}

// Transforms whatever SENHA holds at the moment of the post, so code that fills the field must put
// the plain text there and must not scramble it beforehand.
void TDmClientes::CdsUsuariosBeforePost(ClientDataSet& ds) {
  Field& senha = ds.fieldByName(QStringLiteral("SENHA"));
  senha.setAsString(
      QString::fromStdString(EmbaralhaTexto(senha.asString().toStdString(), kChaveEmbaralhamento)));
}

// ---------------------------------------------------------------------------------------------
// Saving routines

bool TDmClientes::Adciona_UsuarioPadrao() {
  try {
    // Read before the append, from the row CdsUsuariosPerfil stands on: after
    // Adiciona_PerfilPadrao that is the new profile. With no profile loaded the user gets 0.
    const int perfil = CdsUsuariosPerfil.active() && !CdsUsuariosPerfil.isEmpty()
                           ? CdsUsuariosPerfil.fieldByName(QStringLiteral("ID")).asInteger()
                           : 0;
    // CdsUsuarios is not opened here; that is left to the caller.
    CdsUsuarios.append();
    CdsUsuarios.fieldByName(QStringLiteral("USUARIO")).setAsString(QStringLiteral("ADMIN"));
    CdsUsuarios.fieldByName(QStringLiteral("SENHA")).setAsString(senhaPadrao());
    CdsUsuarios.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
    CdsUsuarios.fieldByName(QStringLiteral("ID_PERFIL")).setAsInteger(perfil);
    return GravaClientDataSet(CdsUsuarios, dialogs_);
  } catch (const std::exception&) {  // swallowed: the answer tells the caller
    return false;
  }
}

bool TDmClientes::Adiciona_PerfilPadrao() {
  // Opens the dataset for the append, which also drops any narrower list a caller had loaded in
  // it.
  Dados_Perfil();
  CdsUsuariosPerfil.append();
  CdsUsuariosPerfil.fieldByName(QStringLiteral("DESCRICAO"))
      .setAsString(QStringLiteral("ADMINISTRADOR"));
  CdsUsuariosPerfil.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
  CdsUsuariosPerfil.post();
  // The global below changes only after a successful save, so it never takes the id of a profile
  // that was refused.
  if (!GravaClientDataSet(CdsUsuariosPerfil, dialogs_)) return false;
  gIDPerfil = CdsUsuariosPerfil.fieldByName(QStringLiteral("ID")).asInteger();
  return true;
}

bool TDmClientes::Insere_RegistroPerfil(const QString& fNome, const QString& fDescricao,
                                        int fNivel) {
  // Opened only when closed: Grava_ItemsMenu calls this once per menu entry, and a reload each
  // time would cost a query per entry.
  if (!CdsUsuariosItens.active()) Dados_UsuariosItens(gNomeAplicativo);
  CdsUsuariosItens.append();
  CdsUsuariosItens.fieldByName(QStringLiteral("DESCRICAO")).setAsString(fDescricao);
  CdsUsuariosItens.fieldByName(QStringLiteral("NOME")).setAsString(fNome);
  CdsUsuariosItens.fieldByName(QStringLiteral("NOME_APP")).setAsString(gNomeAplicativo);
  CdsUsuariosItens.fieldByName(QStringLiteral("NIVEL")).setAsInteger(fNivel);
  CdsUsuariosItens.post();
  return GravaClientDataSet(CdsUsuariosItens, dialogs_);
}

// Grants the profile every item registered for the running application, so the items must be
// registered first, as Grava_ItemsMenu does; without items nothing is appended. The loop does not
// look at permissions already loaded, so it is meant for a profile that has none for this
// application.
bool TDmClientes::Insere_PermissoesPerfil(int fIDPerfil) {
  Dados_UsuariosItens(gNomeAplicativo);
  Dados_Permissoes(fIDPerfil);
  for (CdsUsuariosItens.first(); !CdsUsuariosItens.eof(); CdsUsuariosItens.next()) {
    CdsUsuariosPermissoes.append();
    // Set explicitly, because the new-record handler may have put in the id of another profile,
    // the one CdsUsuariosPerfil stands on.
    CdsUsuariosPermissoes.fieldByName(QStringLiteral("ID_PERFIL")).setAsInteger(fIDPerfil);
    CdsUsuariosPermissoes.fieldByName(QStringLiteral("MENUITEM"))
        .setAsString(CdsUsuariosItens.fieldByName(QStringLiteral("NOME")).asString());
    CdsUsuariosPermissoes.fieldByName(QStringLiteral("DESCRICAO"))
        .setAsString(CdsUsuariosItens.fieldByName(QStringLiteral("DESCRICAO")).asString());
    CdsUsuariosPermissoes.fieldByName(QStringLiteral("PERMITE")).setAsString(QStringLiteral("S"));
    CdsUsuariosPermissoes.fieldByName(QStringLiteral("NOME_APP")).setAsString(gNomeAplicativo);
    CdsUsuariosPermissoes.post();
  }
  // The rows are posted one by one in the loop and saved together here, in a single call.
  return GravaClientDataSet(CdsUsuariosPermissoes, dialogs_);
}

// Walks the menu three levels deep and registers each entry with its level, 1 to 3; anything
// nested deeper is not visited. The first entry that cannot be saved ends the walk with false.
bool TDmClientes::Grava_ItemsMenu(const std::vector<MenuItem>& fMenu) {
  const auto semEComercial = [](const QString& caption) {
    return QString::fromStdString(RemoveEComercial(caption.toStdString()));
  };
  try {
    for (const MenuItem& item : fMenu) {
      const QString descricao = semEComercial(item.caption);
      // Captions of one or two hyphens are separators, not something to grant, so they are not
      // registered; their sub-items are still visited.
      if (descricao != QStringLiteral("-") && descricao != QStringLiteral("--")) {
        if (!Insere_RegistroPerfil(item.name, descricao, 1)) return false;
      }
      for (const MenuItem& sub : item.items) {
        // Below the top level the first character of the caption is dropped before the rest is
        // cleaned, so these captions must come with one leading character that is not part of the
        // text.
        const QString descricaoSub = semEComercial(sub.caption.mid(1));
        if (descricaoSub != QStringLiteral("-")) {
          if (!Insere_RegistroPerfil(sub.name, descricaoSub, 2)) return false;
        }
        for (const MenuItem& subSub : sub.items) {
          const QString descricaoSubSub = semEComercial(subSub.caption.mid(1));
          if (descricaoSubSub != QStringLiteral("-")) {
            if (!Insere_RegistroPerfil(subSub.name, descricaoSubSub, 3)) return false;
          }
        }
      }
    }
    return true;
  } catch (const std::exception&) {  // swallowed: the answer tells the caller
    return false;
  }
}

// Adds an address to the table of known addresses and answers true also when there was nothing to
// add.
bool TDmClientes::Grava_Endereco(const QString& fCep, const QString& fEnd, const QString& fBairro,
                                 const QString& fCidade, const QString& fUF) {
  // Postal code and street decide alone: when the pair exists, the stored district, city and state
  // stay as they are, even if the arguments differ. The search also leaves CdsEndereco open for
  // the append below.
  if (Dados_Endereco(fCep, fEnd)) return true;
  CdsEndereco.append();
  CdsEndereco.fieldByName(QStringLiteral("CEP")).setAsString(fCep);
  CdsEndereco.fieldByName(QStringLiteral("ENDERECO")).setAsString(fEnd);
  CdsEndereco.fieldByName(QStringLiteral("BAIRRO")).setAsString(fBairro);
  CdsEndereco.fieldByName(QStringLiteral("CIDADE")).setAsString(fCidade);
  CdsEndereco.fieldByName(QStringLiteral("UF")).setAsString(fUF);
  return GravaClientDataSet(CdsEndereco, dialogs_);
}

// Writes one row for each abbreviation given, in order; CdsUF must have been opened by the caller,
// for instance with Dados_UF.
bool TDmClientes::Gera_UF(const std::vector<QString>& fUF) {
  TDescricaoUF estado;
  for (const QString& uf : fUF) {
    if (const auto encontrado = TDmTorvane::retorna_Descricao(uf)) estado = *encontrado;
    CdsUF.append();
    CdsUF.fieldByName(QStringLiteral("CODIGO")).setAsString(estado.codigo);
    CdsUF.fieldByName(QStringLiteral("UF")).setAsString(uf);
    CdsUF.fieldByName(QStringLiteral("DESCRICAO")).setAsString(estado.Descricao);
    CdsUF.fieldByName(QStringLiteral("DATA_INICIO")).setAsDateTime(estado.Dt_Inicio);
    // Each state is saved before the next is appended, so a failure stops at that state and the
    // rest of the list is not tried.
    if (!GravaClientDataSet(CdsUF, dialogs_)) return false;
  }
  // For an empty list this is the only save made, and its answer is the result.
  return GravaClientDataSet(CdsUF, dialogs_);
}

}  // namespace app
