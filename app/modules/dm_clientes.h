#pragma once
// The customers data module: contacts and their additional contacts, the postal-code address
// cache, states and municipalities, employees, and users with their profiles and menu
// permissions. Each table is a query/provider/client-dataset triplet on the main connection; the
// Dados_ methods reopen a dataset and answer whether it has rows (database errors pass on).

#include <QString>

#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// The logged-in user's profile (USUARIOS.ID_PERFIL), set by the login.
extern int gIDPerfil;

// One entry of the program's main menu as the permission tables record it: the component name,
// the caption (with its "&" markers) and the entries below it.
struct MenuItem {
  QString name;
  QString caption;
  std::vector<MenuItem> items;
};

class TDmClientes {
 public:
  // DataModuleCreate: display formats (money fields with `mascaraDec`, the PAF-ECF object's
  // money mask) and the empty CdsClienteAux. `clock` gives the new contacts' date.
  TDmClientes(Database& conexao, DialogService& dialogs, const QString& mascaraDec,
              const fiscal::Clock& clock);
  TDmClientes(Database& conexao, DialogService& dialogs, const QString& mascaraDec);
  TDmClientes(const TDmClientes&) = delete;
  TDmClientes& operator=(const TDmClientes&) = delete;

  bool Dados_Contato(int fID);
  // Contacts of the type and of type "A"; every contact for an empty type.
  bool Dados_Contato(const QString& fTipoContato);
  bool Dados_ContatoCNPJ(const QString& cnpj);
  bool Dados_ContatoADC(int fID);
  bool Dados_ContatoAux();
  bool Dados_CliFor(const QString& fTipoContato);
  bool Dados_Endereco(const QString& fCep);
  bool Dados_Endereco(const QString& fCep, const QString& fRua);
  bool Dados_UF();
  // Validating a city: the municipality of a seven-digit IBGE code (its last five digits);
  // otherwise the municipalities of a state abbreviation.
  bool Dados_CodCidade(const QString& pNome, bool validarCidade);
  // Whether `codigo` is the seven-digit IBGE code of a municipality of the state `uf`: its first
  // two digits the state's IBGE code, and the municipality in the table under both parts.
  bool ValidaCodCidade(const QString& codigo, const QString& uf);
  bool Dados_Funcionario();
  bool Dados_Funcionario(int fIDFunc);
  bool Dados_FuncionarioAux(int fIDFunc);
  bool Dados_Usuarios();
  bool Dados_Usuarios(const QString& fUsuario);  // compared with the upper-cased user name
  bool Dados_Perfil();
  bool Dados_Perfil(const QString& pNomeApp);  // profiles with a permission of the program
  bool Dados_Permissoes(int fIDPerfil);
  bool Dados_Permissoes(int fIDPerfil, const QString& pNomeApp);
  bool Dados_UsuariosItens();
  bool Dados_UsuariosItens(const QString& pNomeApp);

  // Each saving routine answers false when the save failed (the save already told the user)
  // or an error escaped.
  // The user "ADMIN" with the default password, active, of the current profile (or 0).
  [[nodiscard]] bool Adciona_UsuarioPadrao();
  // The profile "ADMINISTRADOR"; gIDPerfil takes its ID.
  [[nodiscard]] bool Adiciona_PerfilPadrao();
  [[nodiscard]] bool Insere_RegistroPerfil(const QString& fNome, const QString& fDescricao,
                                           int fNivel);
  // A permission "S" of `fIDPerfil` for every menu item of gNomeAplicativo, saved once.
  [[nodiscard]] bool Insere_PermissoesPerfil(int fIDPerfil);
  // Records the menu's items in USUARIOS_ITENS with their depth (1 to 3), separators left out.
  [[nodiscard]] bool Grava_ItemsMenu(const std::vector<MenuItem>& fMenu);
  // Adds the address to the postal-code cache unless the pair of postal code and street is there.
  [[nodiscard]] bool Grava_Endereco(const QString& fCep, const QString& fEnd,
                                    const QString& fBairro, const QString& fCidade,
                                    const QString& fUF);
  // A COD_UF_IBGE row for each state abbreviation, from the main data module's state table (an
  // unknown abbreviation keeps the previous state's code, name and date). CdsUF must be open.
  [[nodiscard]] bool Gera_UF(const std::vector<QString>& fUF);

  // The built-in password of the default user "ADMIN" (plain).
  static QString senhaPadrao();

  DataSetTriplet Contatos;
  DataSetTriplet ContatoAux;
  DataSetTriplet CliForAux;
  DataSetTriplet ContatosADC;
  DataSetTriplet Endereco;
  DataSetTriplet UF;
  DataSetTriplet CodCidade;
  DataSetTriplet TipoEnd;
  DataSetTriplet Funcionarios;
  DataSetTriplet Usuarios;
  DataSetTriplet UsuariosPerfil;
  DataSetTriplet UsuariosPermissoes;
  DataSetTriplet UsuariosItens;

  ClientDataSet& CdsContatos = Contatos.Cds;
  ClientDataSet& CdsContatoAux = ContatoAux.Cds;
  ClientDataSet& CdsCliForAux = CliForAux.Cds;
  ClientDataSet& CdsContatosADC = ContatosADC.Cds;
  ClientDataSet& CdsEndereco = Endereco.Cds;
  ClientDataSet& CdsUF = UF.Cds;
  ClientDataSet& CdsCodCidade = CodCidade.Cds;
  ClientDataSet& CdsTipoEnd = TipoEnd.Cds;
  ClientDataSet& CdsFuncionarios = Funcionarios.Cds;
  ClientDataSet CdsFuncionariosAux;  // on the employee query and provider
  ClientDataSet& CdsUsuarios = Usuarios.Cds;
  ClientDataSet& CdsUsuariosPerfil = UsuariosPerfil.Cds;
  ClientDataSet& CdsUsuariosPermissoes = UsuariosPermissoes.Cds;
  ClientDataSet& CdsUsuariosItens = UsuariosItens.Cds;
  // Scratch list of the customer screens: ID, DESCRICAO, CNPJCPF.
  ClientDataSet CdsClienteAux;

 private:
  void DataModuleCreate(const QString& mascaraDec);
  void CdsContatosNewRecord(ClientDataSet& ds);
  void CdsContatosADCNewRecord(ClientDataSet& ds);
  void CdsFuncionariosNewRecord(ClientDataSet& ds);
  void CdsUsuariosPermissoesNewRecord(ClientDataSet& ds);
  void CdsContatosBeforePost(ClientDataSet& ds);
  void CdsUsuariosBeforePost(ClientDataSet& ds);

  DialogService& dialogs_;
  const fiscal::Clock& clock_;
};

}  // namespace app
