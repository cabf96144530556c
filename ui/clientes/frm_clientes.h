#pragma once
// The customer list: customers found by code or by part of the name, opened in the register for
// a new or the selected one, deleted and printed. In pick mode (sApenasConsulta) a double click
// or Enter puts the row's id into sCodCli and closes the list.

#include "ui/forms/contexto_cadastros.h"
#include "ui/forms/frm_cons_padrao.h"

namespace ui {

class TFrmClientes final : public TFrmConsPadrao {
 public:
  explicit TFrmClientes(ContextoCadastros& contexto, QWidget* parent = nullptr);

  int sCodCli = 0;
  bool sApenasConsulta = false;

  void ActNovoExecute() override;
  void ActAlterarExecute() override;
  void ActExcluirExecute() override;
  void ActImprimirExecute() override;
  void ActLocalizarExecute() override;
  void GridDadosDblClick();

 private:
  void AbreCadastro(int idCliente);

  ContextoCadastros& contexto_;
};

}  // namespace ui
