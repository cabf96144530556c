#include "ui/tools/telas.h"

#include "ui/cadastros/frm_cad_class_pedido.h"
#include "ui/cadastros/frm_cad_forma_pag.h"
#include "ui/forms/frm_atu_pre.h"
#include "ui/forms/frm_cad_padrao.h"
#include "ui/forms/frm_cons_padrao.h"
#include "ui/forms/frm_contatos_adc.h"
#include "ui/forms/frm_sel_endereco.h"

namespace ui::telas {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

template <class TForm>
TForm& como(QWidget& janela) {
  return static_cast<TForm&>(janela);
}

// The record of the register's dataset whose ID is `id`, shown on the edit tab.
void mostraCadastro(QTabWidget& abas, app::ClientDataSet& cds, int id) {
  cds.locate(s("ID"), {id});
  abas.setCurrentIndex(1);
}

}  // namespace

const std::vector<Tela>& telasRegistradas() {
  static const std::vector<Tela> telas = {
      {s("FrmConsPadrao"),
       [](Ambiente& a) { return std::make_unique<TFrmConsPadrao>(a.conexao, a.dialogs); },
       {}},
      {s("FrmCadPadrao"),
       [](Ambiente& a) { return std::make_unique<TFrmCadPadrao>(a.dialogs); },
       {}},
      {s("FrmSelEndereco"),
       [](Ambiente& a) {
         a.dmClientes.Dados_Endereco(s("01310-100"));
         return std::make_unique<TFrmSelEndereco>(a.dmClientes.CdsEndereco, a.dialogs);
       },
       {}},
      {s("FrmContatosADC"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmContatosADC>(a.dmClientes, a.dialogs);
         form->sIDContato = 1;
         return form;
       },
       {}},
      {s("FrmContatosADC-Cadastro"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmContatosADC>(a.dmClientes, a.dialogs);
         form->sIDContato = 1;
         return form;
       },
       [](QWidget& janela, Ambiente& a) {
         mostraCadastro(*como<TFrmContatosADC>(janela).PageControl1, a.dmClientes.CdsContatosADC,
                        1);
       }},
      {s("FrmAtuPre"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmAtuPre>(a.dialogs);
         form->preenche({s("Código do Produto: 125\rPARAFUSO SEXTAVADO ZINCADO 1/4 X 2"),
                         s("7891234567895"), s("10,00"), s("12,00"), s("3,00"), s("14,87")});
         return form;
       },
       {}},
      {s("FrmCadClassPedido"),
       [](Ambiente& a) { return std::make_unique<TFrmCadClassPedido>(a.dmTorvane, a.dialogs); },
       {}},
      {s("FrmCadClassPedido-Cadastrar"),
       [](Ambiente& a) { return std::make_unique<TFrmCadClassPedido>(a.dmTorvane, a.dialogs); },
       [](QWidget& janela, Ambiente& a) {
         mostraCadastro(*como<TFrmCadClassPedido>(janela).PageControl1, a.dmTorvane.CdsPedidoClass,
                        1);
       }},
      {s("FrmCadFormaPag"),
       [](Ambiente& a) { return std::make_unique<TFrmCadFormaPag>(a.dmTorvane, a.dialogs); },
       {}},
      {s("FrmCadFormaPag-Cadastrar"),
       [](Ambiente& a) { return std::make_unique<TFrmCadFormaPag>(a.dmTorvane, a.dialogs); },
       [](QWidget& janela, Ambiente& a) {
         mostraCadastro(*como<TFrmCadFormaPag>(janela).PageControl1, a.dmTorvane.CdsFormaPag, 3);
       }},
  };
  return telas;
}

}  // namespace ui::telas
