#include "ui/tools/telas.h"

#include <QSqlQuery>

#include "ui/cadastros/frm_cad_class_pedido.h"
#include "ui/cadastros/frm_cad_forma_pag.h"
#include "ui/cadastros/frm_credito_simples.h"
#include "ui/clientes/frm_busca_end.h"
#include "ui/clientes/frm_cadastro_cliente.h"
#include "ui/clientes/frm_clientes.h"
#include "ui/clientes/frm_municipio.h"
#include "ui/forms/frm_atu_pre.h"
#include "ui/forms/frm_cad_padrao.h"
#include "ui/forms/frm_cons_padrao.h"
#include "ui/forms/frm_contatos_adc.h"
#include "ui/forms/frm_sel_endereco.h"
#include "ui/nfe/frm_consultas_nfe.h"
#include "ui/nfe/frm_gera_nfe.h"
#include "ui/nfe/frm_inutiliza.h"
#include "ui/pedidos/frm_cad_volume.h"
#include "ui/pedidos/frm_cfop_pedido.h"
#include "ui/pedidos/frm_lanc_pedidos.h"
#include "ui/pedidos/frm_pedidos_consulta.h"
#include "ui/produtos/frm_cad_grupo.h"
#include "ui/produtos/frm_cad_prod_fornecedor.h"
#include "ui/produtos/frm_cad_produtos.h"
#include "ui/produtos/frm_estoque_loja.h"
#include "ui/produtos/frm_prod_composto.h"
#include "ui/produtos/frm_produto_cores.h"
#include "ui/produtos/frm_produtos.h"
#include "ui/produtos/frm_tab_ncm.h"
#include "ui/relatorios/relatorio_pedido.h"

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

template <class TForm>
std::function<std::unique_ptr<QWidget>(Ambiente&)> comContexto() {
  return [](Ambiente& a) { return std::make_unique<TForm>(a.cadastros); };
}

std::unique_ptr<QWidget> cadastroCliente(Ambiente& a) {
  auto form = std::make_unique<TFrmCadastroCliente>(a.cadastros);
  form->sIDCliente = 1;
  return form;
}

std::unique_ptr<QWidget> cadastroProduto(Ambiente& a) {
  auto form = std::make_unique<TFrmCadProdutos>(a.cadastros);
  form->sIDProduto = 1;
  return form;
}

void aba(QWidget& janela, int indice) {
  janela.findChild<QTabWidget*>()->setCurrentIndex(indice);
}

// The order of a demonstration customer.
int pedidoDoCliente(Ambiente& a, int cliente) {
  QSqlQuery query =
      a.conexao.execute(s("select min(id) from pedido where idcliente = ?"), {cliente});
  return query.next() ? query.value(0).toInt() : 0;
}

// What the order entry opens beside itself, for the pictures: its forms, and no customer or
// product form, printer or supervisor. It goes with the order entry (a child of it).
class ApoioLancamento final : public QObject,
                              public CadastrosDoPedido,
                              public app::LiberacaoSupervisor {
 public:
  explicit ApoioLancamento(Ambiente& a)
      : consulta(a.dmTorvane, a.dialogs),
        agrupa(a.dmTorvane, a.dialogs),
        classificacoes(a.dmTorvane, a.dialogs),
        formasPagamento(a.dmTorvane, a.dialogs),
        impressao(a.dmTorvane, a.cadastros.relatorios, a.cadastros.pastaPrograma, 1) {}
  int ConsultaCliente() override { return 0; }
  int CadastraCliente() override { return 0; }
  ProdutoEscolhido ConsultaProduto() override { return {}; }
  void VerProdutos() override {}
  void CadastraProduto() override {}
  Escolha escolheCor() override { return {}; }
  Escolha escolheTamanho() override { return {}; }
  bool libera() override { return false; }

  TFrmPedidosConsulta consulta;
  TFrmPedidosAgrupa agrupa;
  TFrmCFOPPedido cfop;
  TFrmCadClassPedido classificacoes;
  TFrmCadFormaPag formasPagamento;
  ImpressaoPedidoRelatorio impressao;  // the order printed beside the pictures
};

std::unique_ptr<QWidget> criaLancamento(Ambiente& a) {
  auto apoio = std::make_unique<ApoioLancamento>(a);
  auto form = std::make_unique<TFrmLancPedidos>(ContextoLancamento{
      app::ContextoPedido{a.dmTorvane, a.dmClientes, a.dmProdutos, a.dialogs, *apoio}, *apoio,
      apoio->consulta, apoio->agrupa, apoio->cfop, apoio->classificacoes, apoio->formasPagamento,
      apoio->impressao});
  apoio.release()->setParent(form.get());
  return form;
}

// The order of the customer on the order entry's tab.
void mostraPedido(QWidget& janela, Ambiente& a, int cliente, int indice) {
  auto& form = como<TFrmLancPedidos>(janela);
  form.lancamento().Carrega(pedidoDoCliente(a, cliente));
  form.PageControl1->setCurrentIndex(indice);
  form.AtualizaTela();
}

}  // namespace

// The emission screen with the demonstration day's orders listed, the order `id` selected.
void listaNotas(QWidget& janela, int id) {
  auto& tela = como<TFrmGeraNFe>(janela);
  tela.BtnLocalizar->click();
  tela.DataNFe.dataSet()->locate(s("ID"), {id});
}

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
      {s("FrmCreditoSimples"),
       [](Ambiente& a) {
         return std::make_unique<TFrmCreditoSimples>(a.conexao, 1, a.cadastros.pastaPrograma,
                                                     a.dialogs);
       },
       {}},
      {s("FrmClientes"), comContexto<TFrmClientes>(),
       [](QWidget& janela, Ambiente&) {
         auto& lista = como<TFrmClientes>(janela);
         lista.ActLocalizar->trigger();
         lista.ActImprimir->trigger();
       }},
      {s("FrmCadastroCliente"), cadastroCliente, {}},
      {s("FrmCadastroCliente-Exterior"), cadastroCliente,
       [](QWidget& janela, Ambiente&) {
         // A customer abroad: its country from the BACEN table.
         QComboBox& pais = *como<TFrmCadastroCliente>(janela).DbPais;
         const int indice = pais.findText(s("ARGENTINA"));
         pais.setCurrentIndex(indice);
         emit pais.activated(indice);
       }},
      {s("FrmCadastroCliente-EnderecoEntrega"), cadastroCliente,
       [](QWidget& janela, Ambiente&) { aba(janela, 1); }},
      {s("FrmCadastroCliente-OutrosDados"), cadastroCliente,
       [](QWidget& janela, Ambiente&) { aba(janela, 2); }},
      {s("FrmMunicipio"),
       [](Ambiente& a) {
         return std::make_unique<TFrmMunicipio>(a.conexao, a.dmClientes, a.dialogs);
       },
       [](QWidget& janela, Ambiente&) {
         auto& picker = como<TFrmMunicipio>(janela);
         picker.CbxUF->setCurrentIndex(picker.CbxUF->findText(s("RJ")));
         picker.EdtCidade->setText(s("rio"));
         picker.EdtCidadeExit();
       }},
      {s("FrmBuscaEnd"),
       [](Ambiente& a) {
         return std::make_unique<TFrmBuscaEnd>(a.cadastros.servicosCEP, a.dialogs);
       },
       [](QWidget& janela, Ambiente&) {
         // The rows a street search gives (the demonstration has no service address).
         auto& busca = como<TFrmBuscaEnd>(janela);
         busca.RbLogradouro->click();
         busca.EdtPesquisa->setText(s("paulista"));
         busca.CbxUF->setCurrentIndex(busca.CbxUF->findText(s("SP")));
         busca.EdtRegistros->setText(s("10"));
         for (const auto& [cep, rua] : {std::pair{"01310-100", "AVENIDA PAULISTA"},
                                        std::pair{"01311-000", "AVENIDA PAULISTA (LADO ÍMPAR)"},
                                        std::pair{"01311-200", "AVENIDA PAULISTA (LADO PAR)"}}) {
           busca.CdsEndereco.append();
           busca.CdsEndereco.fieldByName(s("CEP")).setAsString(s(cep));
           busca.CdsEndereco.fieldByName(s("ENDERECO")).setAsString(s(rua));
           busca.CdsEndereco.fieldByName(s("BAIRRO")).setAsString(s("BELA VISTA"));
           busca.CdsEndereco.fieldByName(s("CIDADE")).setAsString(s("SÃO PAULO"));
           busca.CdsEndereco.fieldByName(s("UF")).setAsString(s("SP"));
           busca.CdsEndereco.post();
         }
         busca.CdsEndereco.first();
       }},
      {s("FrmProdutos"), comContexto<TFrmProdutos>(),
       [](QWidget& janela, Ambiente&) {
         auto& lista = como<TFrmProdutos>(janela);
         lista.ActLocalizar->trigger();
         lista.ActImprimir->trigger();
       }},
      {s("FrmCadProdutos"), cadastroProduto, {}},
      {s("FrmCadProdutos-Aliquotas"), cadastroProduto,
       [](QWidget& janela, Ambiente&) { aba(janela, 1); }},
      {s("FrmEstoqueLoja"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmEstoqueLoja>(a.conexao, a.dialogs);
         form->sIDProduto = 1;
         return form;
       },
       {}},
      {s("FrmCadGrupo"),
       [](Ambiente& a) { return std::make_unique<TFrmCadGrupo>(a.dmProdutos, a.dialogs); },
       {}},
      {s("FrmCadGrupo-SubGrupo"),
       [](Ambiente& a) { return std::make_unique<TFrmCadGrupo>(a.dmProdutos, a.dialogs); },
       [](QWidget& janela, Ambiente&) { aba(janela, 1); }},
      {s("FrmProdComposto"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmProdComposto>(a.dmProdutos, a.dmTorvane, a.dialogs);
         form->sIdProduto = 6;
         return form;
       },
       {}},
      {s("FrmProdComposto-Cadastro"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmProdComposto>(a.dmProdutos, a.dmTorvane, a.dialogs);
         form->sIdProduto = 6;
         return form;
       },
       [](QWidget& janela, Ambiente&) { aba(janela, 1); }},
      {s("FrmCadProdFornecedor"),
       [](Ambiente& a) {
         a.dmProdutos.Dados_Produto(1);
         auto form = std::make_unique<TFrmCadProdFornecedor>(a.dmProdutos, a.dmTorvane, a.dialogs);
         form->sIDProduto = 1;
         return form;
       },
       {}},
      {s("FrmCadProdFornecedor-Cadastrar"),
       [](Ambiente& a) {
         auto form = std::make_unique<TFrmCadProdFornecedor>(a.dmProdutos, a.dmTorvane, a.dialogs);
         form->sIDProduto = 1;
         return form;
       },
       [](QWidget& janela, Ambiente&) { aba(janela, 1); }},
      {s("FrmTabNCM"),
       [](Ambiente& a) { return std::make_unique<TFrmTabNCM>(a.conexao, a.dialogs); },
       [](QWidget& janela, Ambiente&) {
         auto& tabela = como<TFrmTabNCM>(janela);
         tabela.EdtDescricao->setText(s("aço"));
         tabela.EdtDescricaoExit();
       }},
      {s("FrmProdutoCores"),
       [](Ambiente& a) { return std::make_unique<TFrmProdutoCores>(a.dmProdutos, a.dialogs); },
       {}},
      {s("FrmProdutoTamanho"),
       [](Ambiente& a) { return std::make_unique<TFrmProdutoTamanho>(a.dmProdutos, a.dialogs); },
       {}},
      {s("FrmLancPedidos"), criaLancamento,
       [](QWidget& janela, Ambiente& a) {
         mostraPedido(janela, a, 51, 0);
         como<TFrmLancPedidos>(janela).ActRelatorio->trigger();  // its print as a PDF file
       }},
      {s("FrmLancPedidos-Pagamento"), criaLancamento,
       [](QWidget& janela, Ambiente& a) { mostraPedido(janela, a, 52, 1); }},
      {s("FrmLancPedidos-Entrega"), criaLancamento,
       [](QWidget& janela, Ambiente& a) { mostraPedido(janela, a, 51, 2); }},
      {s("FrmLancPedidos-Ajustes"), criaLancamento,
       [](QWidget& janela, Ambiente& a) { mostraPedido(janela, a, 51, 3); }},
      {s("FrmPedidosConsulta"),
       [](Ambiente& a) { return std::make_unique<TFrmPedidosConsulta>(a.dmTorvane, a.dialogs); },
       [](QWidget& janela, Ambiente&) { como<TFrmPedidosConsulta>(janela).ActLocalizarExecute(); }},
      {s("FrmPedidosAgrupa"),
       [](Ambiente& a) { return std::make_unique<TFrmPedidosAgrupa>(a.dmTorvane, a.dialogs); },
       [](QWidget& janela, Ambiente&) {
         auto& form = como<TFrmPedidosAgrupa>(janela);
         form.ActLocalizarExecute();
         for (const int linha : {0, 2}) {
           form.GridConsulta->selectionModel()->select(
               form.GridConsulta->model()->index(linha, 1),
               QItemSelectionModel::Select | QItemSelectionModel::Rows);
         }
       }},
      {s("FrmCFOPPedido"),
       [](Ambiente&) {
         auto form = std::make_unique<TFrmCFOPPedido>();
         form->EdCST->setText(s("000"));
         form->EdCFOP->setText(s("5102"));
         return form;
       },
       {}},
      {s("FrmCadVolume"),
       [](Ambiente& a) {
         const int pedido = pedidoDoCliente(a, 51);
         a.dmTorvane.Dados_Pedido(pedido);
         a.dmTorvane.Dados_VolumesNFe(pedido);
         return std::make_unique<TFrmCadVolume>(a.dmTorvane, a.dialogs);
       },
       [](QWidget&, Ambiente& a) {
         app::ClientDataSet& volumes = a.dmTorvane.CdsNFeVolumes;
         volumes.fieldByName(s("QUANTIDADE")).setAsInteger(10);
         volumes.fieldByName(s("DESCRICAO")).setAsString(s("BARRAS DE VERGALHÃO"));
         volumes.fieldByName(s("ESPECIFICACAO")).setAsString(s("AMARRADOS"));
         volumes.fieldByName(s("MARCA")).setAsString(s("GERDAU"));
         volumes.fieldByName(s("PESO_LIQUIDO")).setAsFloat(185.4);
         volumes.fieldByName(s("PESO_BRUTO")).setAsFloat(186);
       }},
      {s("FrmGeraNFe"), [](Ambiente& a) { return std::make_unique<TFrmGeraNFe>(a.telasNFe); },
       [](QWidget& janela, Ambiente&) { listaNotas(janela, 904); }},
      {s("FrmGeraNFe-Cancelamento"),
       [](Ambiente& a) { return std::make_unique<TFrmGeraNFe>(a.telasNFe); },
       [](QWidget& janela, Ambiente&) {
         listaNotas(janela, 901);
         auto& tela = como<TFrmGeraNFe>(janela);
         tela.BitBtn2->click();
         tela.EdtJustifica->setText(s("Pedido cancelado pelo cliente antes da entrega"));
       }},
      {s("FrmConsultasNFe"),
       [](Ambiente& a) { return std::make_unique<TFrmConsultasNFe>(a.telasNFe); },
       [](QWidget& janela, Ambiente&) {
         como<TFrmConsultasNFe>(janela).EdtArquivo->setText(
             s("/home/loja/NFe/NFe/202403/35240311222333000181550010000000411000009016-nfe.xml"));
       }},
      {s("FrmConsultasNFe-Recibo"),
       [](Ambiente& a) { return std::make_unique<TFrmConsultasNFe>(a.telasNFe); },
       [](QWidget& janela, Ambiente&) {
         auto& tela = como<TFrmConsultasNFe>(janela);
         tela.TipoRecibo->click();
         tela.EdtRecibo->setText(s("351000012345678"));
         // The answer as the query gives it (the demonstration has no authority).
         tela.Memo1->setPlainText(s("Recibo 351000012345678: Lote não localizado (situação 106)."));
       }},
      {s("FrmInutiliza"), [](Ambiente& a) { return std::make_unique<TFrmInutiliza>(a.telasNFe); },
       [](QWidget& janela, Ambiente&) {
         auto& tela = como<TFrmInutiliza>(janela);
         tela.EdtCNPJ->setText(s("11.222.333/0001-81"));
         tela.EdtModelo->setText(s("55"));
         tela.EdtSerie->setText(s("1"));
         tela.EdtAno->setText(s("24"));
         tela.EdtInicio->setText(s("46"));
         tela.EdtFinal->setText(s("48"));
         tela.MemoJustifica->setPlainText(s("Numeração perdida na troca do sistema"));
       }},
  };
  return telas;
}

}  // namespace ui::telas
