#include "ui/produtos/frm_produtos.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QStringList>
#include <QStyle>

#include "app/modules/cadastro_produtos.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/stock_movement.h"
#include "fiscal/base/core/exceptions.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/forms/frames_botoes.h"
#include "ui/handler_guard.h"
#include "ui/produtos/frm_cad_produtos.h"
#include "ui/produtos/frm_estoque_loja.h"
#include "ui/produtos/frm_produto_cores.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

const char* const kColunas =
    "produtos.id,produtos.EAN13,produtos.descricao,produtos.referencia,produtos.unidade,"
    "produtos.cst_interno,produtos.cfop_interno,estoque.quantidade,produtos.preco_venda,"
    "produtos.ippt,produtos.iat,produtos.ALIQUOTA_ICMS,produtos.id_cor,produtos.id_tamanho,"
    "produto_cores.nome,produto_tamanho.metragem";

}  // namespace

TFrmProdutos::TFrmProdutos(ContextoCadastros& contexto, QWidget* parent)
    : TFrmConsPadrao(contexto.conexao, contexto.dialogs, parent), contexto_(contexto) {
  setWindowTitle(s("Consulta de Produtos"));
  GrpTipoPesq->setTitle(s("Tipo de pesquisa"));
  CbxTipoPesq->clear();
  CbxTipoPesq->addItems({s("Código"), s("Descrição"), s("Referência"), s("EAN13")});
  CbxTipoPesq->setCurrentIndex(1);
  CdsConsulta.declareField(s("PRECO_VENDA"))
      .setDisplayFormat(contexto.dmTorvane.PAFECF->moneyMask());
  CdsConsulta.declareField(s("QUANTIDADE")).setDisplayFormat(s("###,###,###0.000"));
  CdsConsulta.declareField(s("ALIQUOTA_ICMS")).setDisplayFormat(s("###,###0.00"));
  // Each column as wide as its values, the description taking the rest; the selected product's
  // colour, size and fiscal marks are told in the line below the list.
  const auto pelaAmostra = [](const char* nome, const char* titulo, const char* amostra) {
    return GridColumn{s(nome), s(titulo), 0, {}, {}, s(amostra)};
  };
  GridColumn descricao{s("DESCRICAO"), s("Descrição"), 0, {}};
  descricao.fills = true;
  GridDados->setColumns(
      {pelaAmostra("ID", "Código", "9999999"), pelaAmostra("EAN13", "EAN13", "00000000000000"),
       descricao, pelaAmostra("REFERENCIA", "Referência", "AAA-00000000"),
       pelaAmostra("UNIDADE", "Und.", "UN"), pelaAmostra("CST_INTERNO", "CST", "000"),
       pelaAmostra("CFOP_INTERNO", "CFOP", "0000"),
       pelaAmostra("QUANTIDADE", "Estoque", "99.999,999"),
       pelaAmostra("PRECO_VENDA", "Preço Venda", "99.999,99"),
       pelaAmostra("ALIQUOTA_ICMS", "ICMS", "99,99")});
  LblProduto = new QLabel(this);
  LblProduto->setObjectName(s("LblProduto"));
  LblProduto->setContentsMargins(6, 3, 6, 3);
  if (auto* coluna = qobject_cast<QBoxLayout*>(layout()))
    coluna->insertWidget(coluna->indexOf(GridDados) + 1, LblProduto);
  produtoSelecionado_ = DataConsulta.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento != app::DataEvent::updateRecord) MostraProdutoSelecionado();
  });

  const auto acao = [this](const char* caption, void (TFrmProdutos::*execute)()) {
    auto* action = new QAction(s(caption), this);
    connect(action, &QAction::triggered, this,
            guarded(dialogs_, [this, execute] { (this->*execute)(); }));
    return action;
  };
  ActEstoqueLoja = acao("Estoque Lojas", &TFrmProdutos::ActEstoqueLojaExecute);
  ActClonarProduto = acao("Clonar Produto", &TFrmProdutos::ActClonarProdutoExecute);
  ActCadTributos = acao("Cad. Tributos", &TFrmProdutos::BitBtn3Click);
  ActMargemLucro = acao("Margem Lucro", &TFrmProdutos::BtnMargemClick);
  // The extra buttons sit after "Imprimir", before the gap that holds "Fechar" at the right.
  auto* botoes = qobject_cast<QHBoxLayout*>(SbImprimir->parentWidget()->layout());
  int posicao = botoes->indexOf(SbImprimir) + 1;
  const auto botao = [&](QAction* action, QStyle::StandardPixmap icone) {
    auto* button = new QPushButton(SbImprimir->parentWidget());
    button->setIcon(style()->standardIcon(icone));
    button->setAutoDefault(false);
    button->setMinimumSize(90, 30);
    LigaBotao(button, action);
    botoes->insertWidget(posicao++, button);
    return button;
  };
  SbEstoqueLoja = botao(ActEstoqueLoja, QStyle::SP_DirHomeIcon);
  SbClonarProduto = botao(ActClonarProduto, QStyle::SP_FileDialogNewFolder);
  BitBtn3 = botao(ActCadTributos, QStyle::SP_FileDialogListView);
  BtnMargem = botao(ActMargemLucro, QStyle::SP_ArrowUp);
  SbClonarProduto->setVisible(contexto.dmTorvane.sClonarProdutos.trimmed() == s("S"));

  AoSair(EdtLocalizar, dialogs_, [this] { ActLocalizarExecute(); });
  AoEscolherLinha(GridDados, dialogs_, [this] { GridDadosDblClick(); });
}

void TFrmProdutos::MostraProdutoSelecionado() {
  const app::ClientDataSet* lista = DataConsulta.dataSet();
  if (lista == nullptr || !lista->active() || lista->isEmpty()) {
    LblProduto->clear();
    return;
  }
  const auto texto = [this](const char* nome) {
    const app::Field* f = DataConsulta.field(s(nome));
    return f == nullptr ? QString() : f->displayText().trimmed();
  };
  QStringList partes;
  if (const QString cor = texto("NOME"); !cor.isEmpty()) partes << s("cor %1").arg(cor);
  if (const QString tamanho = texto("METRAGEM"); !tamanho.isEmpty())
    partes << s("tamanho %1").arg(tamanho);
  // The marks of the fiscal printer's item: made here or bought, its total rounded or truncated.
  if (texto("IPPT") == s("P")) partes << s("produção própria");
  if (texto("IPPT") == s("T")) partes << s("produção de terceiros");
  if (texto("IAT") == s("A")) partes << s("arredondamento");
  if (texto("IAT") == s("T")) partes << s("truncamento");
  LblProduto->setText(partes.isEmpty()
                          ? s("Produto %1.").arg(texto("ID"))
                          : s("Produto %1: %2.").arg(texto("ID"), partes.join(s(", "))));
}

void TFrmProdutos::ActLocalizarExecute() {
  QString sql = s("select %1 from produtos "
                  "left outer join estoque on (estoque.idproduto = produtos.id and "
                  "estoque.idempresa = :pIDEmpresa) "
                  "left outer join grupo on produtos.grupo = grupo.id "
                  "left outer join produto_cores on produtos.id_cor = produto_cores.id "
                  "left outer join produto_tamanho on produtos.id_tamanho = produto_tamanho.id "
                  "where produtos.ativo = :pAtivo")
                    .arg(s(kColunas));
  app::Params parametros;
  parametros.setValue(s("pIDEmpresa"), app::gIDEmpresa);
  parametros.setValue(s("pAtivo"), s("T"));
  if (!sPermitirCombustivel) {
    sql += s(" and produtos.combustivel = :pCombustivel");
    parametros.setValue(s("pCombustivel"), s("N"));
  }
  const QString texto = EdtLocalizar->text().trimmed();
  switch (CbxTipoPesq->currentIndex()) {
    case 0: {
      bool numero = false;
      const int id = texto.toInt(&numero);
      if (!numero) {
        throw fiscal::EConvertError("'" + texto.toStdString() + "' não é um valor inteiro válido");
      }
      sql += s(" and produtos.id = :pID");
      parametros.setValue(s("pID"), id);
      break;
    }
    case 2:
      sql += s(" and upper(produtos.referencia) like cast(:pLoc as varchar(200))");
      parametros.setValue(s("pLoc"), u'%' + texto.toUpper() + u'%');
      break;
    case 3:
      sql += s(" and produtos.ean13 = cast(:pLoc as varchar(200))");
      parametros.setValue(s("pLoc"), texto);
      break;
    default:
      sql += s(" and upper(produtos.descricao) like cast(:pLoc as varchar(200))");
      parametros.setValue(s("pLoc"), u'%' + texto.toUpper() + u'%');
      break;
  }
  sql += s(" group by %1 order by produtos.descricao").arg(s(kColunas));
  CdsConsulta.close();
  QryConsulta.setSql(sql);
  QryConsulta.params() = parametros;
  DataConsulta.setDataSet(&CdsConsulta);
  CdsConsulta.open();
  GridDados->setFocus();
}

int TFrmProdutos::idSelecionado() {
  if (!CdsConsulta.active() || CdsConsulta.isEmpty()) return 0;
  return CdsConsulta.fieldByName(s("ID")).asInteger();
}

void TFrmProdutos::AbreCadastro(int idProduto) {
  TFrmCadProdutos cadastro(contexto_, this);
  cadastro.sIDProduto = idProduto;
  cadastro.exec();
  ActLocalizarExecute();
}

void TFrmProdutos::ActNovoExecute() {
  AbreCadastro(0);
}

void TFrmProdutos::ActAlterarExecute() {
  if (const int id = idSelecionado(); id > 0) AbreCadastro(id);
}

void TFrmProdutos::ActExcluirExecute() {
  app::TDmProdutos& produtos = contexto_.dmProdutos;
  const int id = idSelecionado();
  if (id <= 0 || !produtos.Dados_Produto(id)) return;
  if (!Confirma(dialogs_, s("Confirma a exclusão do produto selecionado?"))) return;
  produtos.CdsProdutos.deleteRecord();
  if (!app::GravaClientDataSet(produtos.CdsProdutos, dialogs_)) return;
  ActLocalizarExecute();
}

void TFrmProdutos::ActImprimirExecute() {
  const auto layout = LayoutDoModelo(contexto_.pastaPrograma / "Relatorios" / "RelProdutos.fr3");
  const RelatorioLista relatorio(
      *layout, app::LeCabecalhoEmpresa(contexto_.conexao, app::gIDEmpresa), CdsConsulta);
  contexto_.relatorios.mostra(relatorio);
}

void TFrmProdutos::ActEstoqueLojaExecute() {
  const int id = idSelecionado();
  if (id <= 0) return;
  TFrmEstoqueLoja estoque(contexto_.conexao, dialogs_, this);
  estoque.sIDProduto = id;
  estoque.exec();
}

void TFrmProdutos::ActClonarProdutoExecute() {
  const int id = idSelecionado();
  if (id <= 0) return;
  app::TDmProdutos& produtos = contexto_.dmProdutos;
  int cor = 0;
  int tamanho = 0;
  {
    TFrmProdutoCores cores(produtos, dialogs_, this);
    cores.sApenasConsulta = true;
    cores.exec();
    cor = cores.sIDCor;
  }
  {
    TFrmProdutoTamanho tamanhos(produtos, dialogs_, this);
    tamanhos.sApenasConsulta = true;
    tamanhos.exec();
    tamanho = tamanhos.sIDTamanho;
  }
  if (contexto_.dmTorvane.VerificaProdutoGrade(id, cor, tamanho)) return;
  const int novo = app::ClonarProdutoCodTamanho(contexto_.conexao, id, cor, tamanho);
  if (novo <= 0) {
    dialogs_.warning(s("Erro ao clonar o produto. Verifique!!!"));
    return;
  }
  produtos.Dados_Produto(novo);
  ActLocalizarExecute();
}

void TFrmProdutos::ParaCadaProduto(const std::function<void()>& acao) {
  if (!CdsConsulta.active()) return;
  std::vector<int> ids;
  for (CdsConsulta.first(); !CdsConsulta.eof(); CdsConsulta.next())
    ids.push_back(CdsConsulta.fieldByName(s("ID")).asInteger());
  app::TDmProdutos& produtos = contexto_.dmProdutos;
  for (const int id : ids) {
    if (!produtos.Dados_Produto(id)) {
      dialogs_.showMessage(s("Produto %1 não encontrado !").arg(id));
      continue;
    }
    acao();
  }
}

void TFrmProdutos::BitBtn3Click() {
  const auto preset = app::LePresetTributos(contexto_.pastaPrograma);
  if (!preset) {
    dialogs_.warning(app::MensagemSemTributos());
    return;
  }
  if (!app::GravaAliquotasInternas(contexto_.dmProdutos, *preset, dialogs_)) return;
  ParaCadaProduto(
      [&] { (void)app::AplicaPresetTributos(contexto_.dmProdutos, *preset, dialogs_); });
}

void TFrmProdutos::BtnMargemClick() {
  app::TDmTorvane& torvane = contexto_.dmTorvane;
  if (!torvane.CdsConfig.active() || torvane.CdsConfig.isEmpty()) {
    torvane.Dados_Config(app::gIDEmpresa);
  }
  const double margem = torvane.CdsConfig.active() && !torvane.CdsConfig.isEmpty()
                            ? torvane.CdsConfig.fieldByName(s("MARGEM_LUCRO")).asFloat()
                            : 0;
  ParaCadaProduto([&] {
    app::ClientDataSet& produto = contexto_.dmProdutos.CdsProdutos;
    produto.edit();
    produto.fieldByName(s("MARGEM_LUCRO")).setAsFloat(margem);
    (void)app::GravaClientDataSet(produto, dialogs_);
  });
}

void TFrmProdutos::GridDadosDblClick() {
  if (!CdsConsulta.active() || CdsConsulta.isEmpty()) return;
  if (!sApenasConsulta) {
    ActAlterarExecute();
    return;
  }
  const auto campo = [this](const char* nome) -> app::Field& {
    return CdsConsulta.fieldByName(s(nome));
  };
  sIDProd = campo("ID").asInteger();
  xIDCor = campo("ID_COR").asInteger();
  xIDTamanho = campo("ID_TAMANHO").asInteger();
  xNomeCor = campo("NOME").asString();
  xTamanho = campo("METRAGEM").isNull() ? QString() : campo("METRAGEM").asString();
  close();
}

}  // namespace ui
