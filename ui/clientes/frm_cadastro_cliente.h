#pragma once
// The customer register: one contact on three tabs (personal data, delivery address, other data)
// over DmClientes.CdsContatos, opened for sIDCliente (0: a new customer) and closed by F4 with the
// saved customer's id in sIDCliente. A customer is saved only with a valid CNPJ or CPF and the
// seven-digit IBGE code of a municipality of its state; the address is filled from the local
// address table when a postal code is typed, or from the outside services (Ctrl+K). A customer
// abroad names its country from the BACEN table instead: it is saved in state EX, municipality
// 9999999, with its own document (if any) in place of the CNPJ or CPF.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "ui/data/db_controls.h"
#include "ui/forms/contexto_cadastros.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadastroCliente final : public TFrmCadPadrao {
 public:
  explicit TFrmCadastroCliente(ContextoCadastros& contexto, QWidget* parent = nullptr);
  ~TFrmCadastroCliente() override;

  int sIDCliente = 0;
  // Pre-fill of a new customer (nothing in this program sets it).
  bool sCadNFe = false;
  QString xNOME, xENDERECO, xNUM_END, xBAIRRO_END, xCIDADE_END, xCEP_END, xTELEFONE, xCNPJ_CPF,
      xINSC_RG, xCOMPLEMENTO, xUF_END, xCODCIDADE;

  DataSource DataUF;
  DataSource DataPais;
  QTabWidget* PageControl1;
  DBEdit* DbID;
  DBEdit* DbNome;
  DBEdit* DbDataCad;
  DBCheckBox* DbAtivo;
  DBEdit* DbCEP;
  DBEdit* DbEndereco;
  DBEdit* DbNumero;
  DBEdit* DbComplemento;
  DBEdit* DbBairro;
  DBEdit* DbCidade;
  DBLookupComboBox* DbUF;
  DBEdit* DbCodCidade;
  DBEdit* DbTelefone;
  DBEdit* DbTelefax;
  DBEdit* DbCelular;
  DBEdit* DbCNPJCPF;
  DBEdit* DbInscRG;
  DBLookupComboBox* DbPais;  // the BACEN country; empty or BRASIL for a customer in Brazil
  DBRadioGroup* DbTipoContato;
  DBRadioGroup* DbConsumidorFinal;
  DBEdit* DbCEPEntrega;
  DBEdit* DbEndEntrega;
  DBEdit* DbNumEntrega;
  DBEdit* DbComplEntrega;
  DBEdit* DbBairroEntrega;
  DBEdit* DbCidadeEntrega;
  DBLookupComboBox* DbUFEntrega;
  DBEdit* DbLocalTrab;
  DBEdit* DbEndLocalTrab;
  DBEdit* DbTelefoneTrab;
  DBEdit* DbFiliacaoPai;
  DBEdit* DbFiliacaoMae;
  DBEdit* DbDataNasc;
  DBEdit* DbLimiteCred;
  DBEdit* DbContato;
  DBEdit* DbInscSuframa;
  DBEdit* DbEmail;
  DBEdit* DbSite;
  DBMemo* DbObservacoes;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;
  QPushButton* BtnContatosADC;
  QAction* ActContatosADC;       // Ctrl+F2
  QAction* ActConsultaEndereco;  // Ctrl+K, also in the pop-up menu
  QMenu* PopupMenu1;

  void FormShow();
  void ActConfirmarExecute() override;
  void ActCancelarExecute() override;
  void ActPesquisarExecute() override;
  bool FormClose() override;
  void ActContatosADCExecute();
  void ActConsultaEnderecoExecute();
  void DbCEPExit(bool entrega);
  void DbCNPJCPFExit();
  void DbCodCidadeExit();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::Field& campo(const char* nome);
  void Foca(QWidget* controle, int aba);
  void Recusa(const QString& mensagem, QWidget* controle);
  // A country other than Brazil is chosen.
  bool noExterior();
  void ConfirmaNoExterior();
  // Saves the customer, hands its id back and closes.
  void Grava();

  ContextoCadastros& contexto_;
  app::TDmClientes& dm_;
};

}  // namespace ui
