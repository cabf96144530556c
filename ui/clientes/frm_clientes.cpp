#include "ui/clientes/frm_clientes.h"

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "fiscal/base/core/exceptions.h"
#include "ui/clientes/frm_cadastro_cliente.h"
#include "ui/data/textos_lista.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmClientes::TFrmClientes(ContextoCadastros& contexto, QWidget* parent)
    : TFrmConsPadrao(contexto.conexao, contexto.dialogs, parent), contexto_(contexto) {
  setWindowTitle(s("Consulta de Clientes"));
  GrpTipoPesq->setTitle(s("Tipo de pesquisa"));
  GridDados->setColumns({{s("ID"), s("Código"), 60, {}},
                         {s("NOME"), s("Nome"), 270, {}},
                         {s("CNPJ_CPF"), s("CNPJ/CPF"), 135, {}, TextoDocumento},
                         {s("CIDADE_END"), s("Cidade"), 140, {}},
                         {s("UF_END"), s("UF"), 35, {}},
                         {s("TELEFONE"), s("Telefone"), 100, {}},
                         {s("ATIVO"), s("Ativo"), 45, {}, TextoSimNao},
                         {s("TIPO_CONTATO"), s("Tipo"), 45, {}}});
  AoSair(EdtLocalizar, dialogs_, [this] { ActLocalizarExecute(); });
  AoEscolherLinha(GridDados, dialogs_, [this] { GridDadosDblClick(); });
}

void TFrmClientes::ActLocalizarExecute() {
  QString sql =
      s("select contato.id,contato.nome,contato.cnpj_cpf,contato.cidade_end,contato.uf_end,"
        "contato.telefone,contato.ativo, contato.tipo_contato from contato");
  QVariant opcao;
  const QString texto = EdtLocalizar->text().trimmed();
  if (CbxTipoPesq->currentIndex() == 0) {
    bool numero = false;
    const int id = texto.toInt(&numero);
    if (!numero) {
      throw fiscal::EConvertError("'" + texto.toStdString() + "' não é um valor inteiro válido");
    }
    sql += s(" where contato.id = :pOpcao");
    opcao = id;
  } else {
    sql +=
        s(" where upper(contato.nome) like upper(cast(:pOpcao as varchar(200))) order by "
          "contato.nome");
    opcao = u'%' + texto.toUpper() + u'%';
  }
  CdsConsulta.close();
  QryConsulta.setSql(sql);
  QryConsulta.params().clear();
  QryConsulta.params().setValue(s("pOpcao"), opcao);
  DataConsulta.setDataSet(&CdsConsulta);
  CdsConsulta.open();
  GridDados->setFocus();
}

void TFrmClientes::AbreCadastro(int idCliente) {
  TFrmCadastroCliente cadastro(contexto_, this);
  cadastro.sIDCliente = idCliente;
  cadastro.exec();
  ActLocalizarExecute();
}

void TFrmClientes::ActNovoExecute() {
  AbreCadastro(0);
}

void TFrmClientes::ActAlterarExecute() {
  if (!CdsConsulta.active() || CdsConsulta.isEmpty()) return;
  AbreCadastro(CdsConsulta.fieldByName(s("ID")).asInteger());
}

void TFrmClientes::ActExcluirExecute() {
  if (!CdsConsulta.active() || CdsConsulta.isEmpty()) return;
  app::TDmClientes& dm = contexto_.dmClientes;
  if (!dm.Dados_Contato(CdsConsulta.fieldByName(s("ID")).asInteger())) return;
  if (!Confirma(dialogs_, s("Confirma a exclusão do cliente selecionado?"))) return;
  dm.CdsContatos.deleteRecord();
  if (!app::GravaClientDataSet(dm.CdsContatos, dialogs_)) return;
  ActLocalizarExecute();
}

void TFrmClientes::ActImprimirExecute() {
  const auto layout = LayoutDoModelo(contexto_.pastaPrograma / "Relatorios" / "RelClientes.fr3");
  const RelatorioLista relatorio(
      *layout, app::LeCabecalhoEmpresa(contexto_.conexao, app::gIDEmpresa), CdsConsulta);
  contexto_.relatorios.mostra(relatorio);
}

void TFrmClientes::GridDadosDblClick() {
  if (!CdsConsulta.active() || CdsConsulta.isEmpty()) return;
  if (sApenasConsulta) {
    sCodCli = CdsConsulta.fieldByName(s("ID")).asInteger();
    close();
  } else {
    ActAlterarExecute();
  }
}

}  // namespace ui
