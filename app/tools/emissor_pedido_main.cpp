// emissor-pedido: the order rules of the order entry without its window, for tests and review.
// It works on the database named by "config.ini" in the program folder, as the program does,
// prints the text of every box on a line of its own, answers the questions as told, and ends
// with "pedido=<id>" for the order it worked on.
//
//   emissor-pedido [--pasta DIR] [--empresa N] [--usuario U] [--responder sim|nao]
//                  [--entrada TEXTO]... [--supervisor USUARIO --senha SENHA] COMANDO
//
//   novo CLIENTE [--classificacao C] [--forma F]
//   item PEDIDO PRODUTO QUANTIDADE [--preco P] [--desconto D] [--tabela T]
//   alterar-item PEDIDO ITEM QUANTIDADE [--desconto D]      (ITEM: the item's number)
//
// The discount is an amount in reais: with `item`, per unit (the item's discount is it times the
// quantity); with `alterar-item`, the item's whole discount; with `valores`, the order's. Any
// discount needs the supervisor.
//   excluir-item PEDIDO ITEM | cancelar-item PEDIDO ITEM
//   cfop PEDIDO ITEM CFOP               (the item's CFOP, as the screen's CFOP prompt changes it)
//   devolver PEDIDO CHAVE [PRODUTO=QUANTIDADE]...
//                                       (a customer's return from the sold note of CHAVE, as the
//                                       screen's "Itens da nota vendida..." makes it: without
//                                       quantities, the note's products, "produto=100 ...
//                                       admite=7.0000 cfop=1202"; with them, those items at the
//                                       sold values and taxes, under the return CFOP of the sold
//                                       one, and the note as the order's reference; then the
//                                       total its note will carry, as valores prints it)
//   devolver-compra PEDIDO CHAVE [PRODUTO=QUANTIDADE]...
//                                       (a return to the supplier from the company's purchase of
//                                       CHAVE: without quantities, its products, "produto=100
//                                       comprado=5000.0000 ... admite=5000.0000 cfop=5201"; with
//                                       them, those items at the purchase's price and charges
//                                       under the return CFOP of the purchase's, and the purchase
//                                       as the order's reference; the note takes its ICMS, ST and
//                                       IPI in the proportion returned)
//   finalizar PEDIDO | reabrir PEDIDO | cancelar PEDIDO | excluir PEDIDO
//                                       (item and finalizar print the order's total as valores)
//   agrupar PEDIDO...                                        (grouped newest first, as listed)
//   nota-servico PEDIDO NUMERO          (the number of the service note of a service order)
//   impostos PEDIDO                     (the items take their shares of the order's charges and
//                                       their products' taxes again)
//   consumidor-final PEDIDO sim|nao|cadastro
//                                       (whether this order is sold to a final consumer: "sim"
//                                       for a taxpayer buying for its own use or assets, "nao"
//                                       to resell or make goods, "cadastro" by the customer's
//                                       registration; its items take their taxes again)
//   valores PEDIDO [--desconto D] [--acrescimo A] [--outras-despesas O] [--frete F] [--seguro S]
//                                       (the order's own values, in reais, as its "Valores" group
//                                       takes them: none negative, none above the note's field
//                                       (9999999999999,99) nor with a fraction of a cent, a
//                                       discount no larger than the products and with the
//                                       supervisor,
//                                       not on a cancelled or finalized order nor one with an
//                                       NF-e; then its total, printed as "valor_total=98.50")
//   formas                              (the payment methods: "forma=1 ... descricao=DINHEIRO")
//   classificacoes                      (an order's classifications: "classificacao=1 tipo=0 ...")
//   tabela-ibpt ARQUIVO                 (the IBPT table's approximate-tax rates into the NCM
//                                        table: "ncm=<how many>")
//
// --forma takes an active payment method's code or its description ("A PRAZO"); one that is not
// in the table, or is inactive, is refused with the list of the active ones, and one whose terms
// do not give each instalment its due day is refused naming it. --classificacao likewise takes a
// classification's code or name. A release the supervisor did not give says how to give it.
//
// Exit status: 0 done, 1 refused (by a rule or by the answers), 2 failed (nothing written).

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_conexao.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/agrupa_pedidos.h"
#include "app/pedidos/itens_pedido.h"
#include "app/pedidos/lancamento_pedido.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/devolucao.h"
#include "app/routines/limites_da_nota.h"
#include "app/routines/parcelas.h"
#include "app/routines/tributos_aproximados.h"
#include "app/startup/login.h"
#include "app/startup/startup_data.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_time.h"

namespace {

constexpr int kConcluido = 0;
constexpr int kRecusado = 1;
constexpr int kFalhou = 2;

int usage() {
  std::fputs(
      "uso: emissor-pedido [--pasta DIR] [--empresa N] [--usuario U] [--responder sim|nao]\n"
      "                    [--entrada TEXTO]... [--supervisor USUARIO --senha SENHA] COMANDO\n"
      "  novo CLIENTE [--classificacao C] [--forma F]\n"
      "  item PEDIDO PRODUTO QUANTIDADE [--preco P] [--desconto D] [--tabela T]\n"
      "  alterar-item PEDIDO ITEM QUANTIDADE [--desconto D]\n"
      "  excluir-item PEDIDO ITEM | cancelar-item PEDIDO ITEM | cfop PEDIDO ITEM CFOP\n"
      "  devolver PEDIDO CHAVE [PRODUTO=QUANTIDADE]...\n"
      "  devolver-compra PEDIDO CHAVE [PRODUTO=QUANTIDADE]...\n"
      "  finalizar PEDIDO | reabrir PEDIDO | cancelar PEDIDO | excluir PEDIDO\n"
      "  agrupar PEDIDO...\n"
      "  nota-servico PEDIDO NUMERO | impostos PEDIDO | formas | classificacoes\n"
      "  consumidor-final PEDIDO sim|nao|cadastro\n"
      "  tabela-ibpt ARQUIVO\n"
      "  valores PEDIDO [--desconto D] [--acrescimo A] [--outras-despesas O] [--frete F]\n"
      "          [--seguro S]\n"
      "  --forma: o código ou o nome da forma de pagamento (formas lista as cadastradas)\n"
      "  --classificacao: o código ou o nome da classificação (classificacoes lista as "
      "cadastradas)\n"
      "  --desconto: em reais; no item, por unidade; em alterar-item, o desconto do item inteiro;\n"
      "  em valores, o do pedido; precisa de --supervisor e --senha\n"
      "  valores: acréscimo, outras despesas, frete e seguro do pedido, em reais\n",
      stderr);
  return kFalhou;
}

// The release given on the command line, checked as the release window checks it.
class LiberacaoDaLinhaDeComando final : public app::LiberacaoSupervisor {
 public:
  LiberacaoDaLinhaDeComando(app::UsuariosLookup& usuarios, app::DialogService& dialogs,
                            QString usuario, QString senha)
      : regras_(usuarios, dialogs), usuario_(std::move(usuario)), senha_(std::move(senha)) {}
  bool libera() override {
    pedida_ = true;
    if (usuario_.isEmpty()) return false;
    return regras_.confirmar(usuario_, senha_) == app::TLiberacao::Resultado::fecha && regras_.sOk;
  }
  // A release was asked for without a supervisor on the command line.
  bool faltouSupervisor() const { return pedida_ && usuario_.isEmpty(); }

 private:
  bool pedida_ = false;
  app::TLiberacao regras_;
  QString usuario_;
  QString senha_;
};

// No colour or size list without a screen: nothing is chosen.
class SemGrade final : public app::EscolhaGrade {
 public:
  Escolha escolheCor() override { return {}; }
  Escolha escolheTamanho() override { return {}; }
};

// The prompt "Alteração do CFOP dos Produtos" answered by the command's CFOP; the CST is kept.
class CfopDaLinhaDeComando final : public app::PromptCFOP {
 public:
  explicit CfopDaLinhaDeComando(QString cfop) : cfop_(std::move(cfop)) {}
  bool pergunta(QString& /*cst*/, QString& cfop) override {
    cfop = cfop_;
    return true;
  }

 private:
  QString cfop_;
};

int codigo(app::Desfecho desfecho) {
  switch (desfecho) {
    case app::Desfecho::concluido:
      return kConcluido;
    case app::Desfecho::falhou:
      return kFalhou;
    default:
      return kRecusado;
  }
}

struct Linha {
  std::map<QString, QString> opcoes;  // "--tabela" -> "1"
  QStringList posicionais;
};

std::optional<int> inteiro(const QString& texto) {
  bool ok = false;
  const int valor = texto.toInt(&ok);
  if (!ok) return std::nullopt;
  return valor;
}

// The payment methods of the table, by code.
struct FormaPagamento {
  int id;
  QString descricao;
  int parcelas;
  QString prazos;
  QString geraContas;
  bool ativa;
};
std::vector<FormaPagamento> formasDePagamento(app::Database& conexao) {
  std::vector<FormaPagamento> formas;
  QSqlQuery q = conexao.execute(
      QStringLiteral("select id, descricao, quant_pagtos, forma_pagto, gerar_conta, ativo from "
                     "forma_pagto order by id"));
  while (q.next()) {
    formas.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toInt(),
                      q.value(3).toString().trimmed(), q.value(4).toString().trimmed(),
                      app::FormaPagtoAtiva(q.value(5).toString())});
  }
  return formas;
}

// The methods an order may take: the active ones.
std::vector<FormaPagamento> formasAtivas(app::Database& conexao) {
  std::vector<FormaPagamento> formas = formasDePagamento(conexao);
  std::erase_if(formas, [](const FormaPagamento& forma) { return !forma.ativa; });
  return formas;
}

// The methods `texto` names: the one of that code; else those of that description, whatever the
// case and the blanks (more than one when their descriptions differ only in those).
std::vector<FormaPagamento> formasNomeadas(const std::vector<FormaPagamento>& formas,
                                           const QString& texto) {
  bool numero = false;
  const int codigo = texto.trimmed().toInt(&numero);
  if (numero) {
    for (const FormaPagamento& forma : formas) {
      if (forma.id == codigo) return {forma};
    }
  }
  const auto nome = [](const QString& t) { return t.simplified().toCaseFolded(); };
  std::vector<FormaPagamento> nomeadas;
  for (const FormaPagamento& forma : formas) {
    if (nome(forma.descricao) == nome(texto)) nomeadas.push_back(forma);
  }
  return nomeadas;
}

// The classifications an order may take: those the order window lists, by code.
struct Classificacao {
  int id;
  QString descricao;
  int tipo;  // 0 order, 1 budget, 2 pre-sale, 3 DAV, 4 service
};
std::vector<Classificacao> classificacoesDePedido(app::TDmTorvane& dm) {
  dm.Dados_PedidoClassificacao(1, 0, false);
  std::vector<Classificacao> classes;
  app::ClientDataSet& cds = dm.CdsPedidoClass;
  for (cds.first(); !cds.eof(); cds.next()) {
    classes.push_back({cds.fieldByName(QStringLiteral("ID")).asInteger(),
                       cds.fieldByName(QStringLiteral("DESCRICAO")).asString().trimmed(),
                       cds.fieldByName(QStringLiteral("TIPO")).asInteger()});
  }
  std::sort(classes.begin(), classes.end(),
            [](const Classificacao& a, const Classificacao& b) { return a.id < b.id; });
  return classes;
}

// The classification `texto` names, by code or by description (whatever the case and the
// blanks); a box saying why and which there are when it names none or more than one.
std::optional<int> classificacaoNomeada(app::TDmTorvane& dm, app::DialogService& dialogs,
                                        const QString& texto) {
  const std::vector<Classificacao> classes = classificacoesDePedido(dm);
  const auto lista = [](const std::vector<Classificacao>& de) {
    QStringList linhas;
    for (const Classificacao& c : de)
      linhas << QStringLiteral("%1 (%2)").arg(c.id).arg(c.descricao);
    return linhas.join(QStringLiteral(", "));
  };
  bool numero = false;
  const int codigo = texto.trimmed().toInt(&numero);
  std::vector<Classificacao> nomeadas;
  for (const Classificacao& c : classes) {
    if (numero && c.id == codigo) return c.id;
  }
  const auto nome = [](const QString& t) { return t.simplified().toCaseFolded(); };
  for (const Classificacao& c : classes) {
    if (nome(c.descricao) == nome(texto)) nomeadas.push_back(c);
  }
  if (nomeadas.size() == 1) return nomeadas.front().id;
  if (nomeadas.empty()) {
    dialogs.showMessage(
        QStringLiteral("Classificação não cadastrada em --classificacao: \"%1\". Informe o código "
                       "ou o nome de uma destas: %2 (o comando classificacoes lista as "
                       "cadastradas).")
            .arg(texto, lista(classes)));
  } else {
    dialogs.showMessage(
        QStringLiteral("O nome \"%1\" em --classificacao é de mais de uma classificação: %2. "
                       "Informe o código de uma delas.")
            .arg(texto, lista(nomeadas)));
  }
  return std::nullopt;
}

// One line per classification an order may take: "classificacao=1 tipo=0 descricao=VENDA".
void listaClassificacoes(app::TDmTorvane& dm) {
  for (const Classificacao& c : classificacoesDePedido(dm)) {
    std::cout << "classificacao=" << c.id << " tipo=" << c.tipo
              << " descricao=" << c.descricao.toStdString() << std::endl;
  }
}

// A quantity as the item boxes read it: "," or "." as the decimal point.
bool quantidadeNumerica(const QString& texto) {
  try {
    fiscal::ParseFloatAnySep(texto.trimmed().toStdString());
    return true;
  } catch (const fiscal::EConvertError&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::filesystem::path pasta = QCoreApplication::applicationDirPath().toStdString();
  int empresa = 1;
  QString usuario;
  QString supervisor;
  QString senha;
  app::DialogosDaLinhaDeComando dialogs;
  dialogs.aceitaEntrada = true;
  Linha linha;
  const QStringList argumentos = QCoreApplication::arguments().mid(1);
  static const QStringList kOpcoesDoComando = {
      QStringLiteral("--classificacao"),   QStringLiteral("--forma"),
      QStringLiteral("--preco"),           QStringLiteral("--desconto"),
      QStringLiteral("--tabela"),          QStringLiteral("--acrescimo"),
      QStringLiteral("--outras-despesas"), QStringLiteral("--frete"),
      QStringLiteral("--seguro")};
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString& argumento = argumentos[i];
    if (!argumento.startsWith(QStringLiteral("--"))) {
      linha.posicionais << argumento;
      continue;
    }
    if (i + 1 >= argumentos.size()) return usage();
    const QString& valor = argumentos[++i];
    if (argumento == QStringLiteral("--pasta")) {
      pasta = valor.toStdString();
    } else if (argumento == QStringLiteral("--empresa")) {
      const auto numero = inteiro(valor);
      if (!numero) return usage();
      empresa = *numero;
    } else if (argumento == QStringLiteral("--usuario")) {
      usuario = valor;
    } else if (argumento == QStringLiteral("--responder")) {
      if (valor != QStringLiteral("sim") && valor != QStringLiteral("nao")) return usage();
      dialogs.sim = valor == QStringLiteral("sim");
    } else if (argumento == QStringLiteral("--entrada")) {
      dialogs.entradas.push_back(valor);
    } else if (argumento == QStringLiteral("--supervisor")) {
      supervisor = valor;
    } else if (argumento == QStringLiteral("--senha")) {
      senha = valor;
    } else if (kOpcoesDoComando.contains(argumento)) {
      linha.opcoes[argumento] = valor;
    } else {
      std::cerr << "Opção desconhecida: \"" << argumento.toStdString() << "\"." << std::endl;
      return usage();
    }
  }
  if (linha.posicionais.isEmpty()) return usage();
  const QString comando = linha.posicionais.takeFirst();
  QStringList& args = linha.posicionais;
  std::vector<int> numeros;
  for (const QString& arg : args) {
    const auto valor = inteiro(arg);
    numeros.push_back(valor.value_or(-1));
  }
  const auto opcao = [&](const char* nome) -> std::optional<QString> {
    const auto it = linha.opcoes.find(QString::fromUtf8(nome));
    if (it == linha.opcoes.end()) return std::nullopt;
    return it->second;
  };

  // The program folder: its config.ini names the database, which is never created here.
  pasta = std::filesystem::absolute(pasta);
  if (!std::filesystem::exists(pasta / "config.ini")) {
    dialogs.showMessage(QStringLiteral("Erro: config.ini não encontrado em %1.")
                            .arg(QString::fromStdString(pasta.string())));
    return kFalhou;
  }
  app::TDmConexao conexao(pasta, dialogs);
  if (!conexao.DataModuleCreate()) return kFalhou;

  try {
    const fiscal::SystemClock clock;
    app::SemPontoDeVenda paf;
    paf.setOperatorName(usuario);
    app::gIDEmpresa = empresa;
    app::gModeloDocumento = 0;
    app::TDmTorvane dmTorvane(conexao.ConexaoDBX, dialogs, pasta / "emissor-nfe", paf, clock);
    app::TDmClientes dmClientes(conexao.ConexaoDBX, dialogs, paf.moneyMask(), clock);
    const app::DefaultPafMoneySettings dinheiro;
    app::TDmProdutos dmProdutos(conexao.ConexaoDBX, dialogs, dinheiro, clock);
    dmTorvane.setProdutos(dmProdutos.CdsProdutos);
    if (!dmTorvane.Dados_Empresa(empresa) || !dmTorvane.Dados_Config(empresa)) {
      dialogs.showMessage(QStringLiteral("Empresa %1 não encontrada.").arg(empresa));
      return kFalhou;
    }
    dmTorvane.CarregaDadosEmpresa();
    app::DataModulesStartup usuarios(dmClientes, dmTorvane);
    LiberacaoDaLinhaDeComando liberacao(usuarios, dialogs, supervisor, senha);
    app::LancamentoPedido lancamento(
        app::ContextoPedido{dmTorvane, dmClientes, dmProdutos, dialogs, liberacao});
    SemGrade grade;
    app::ItensPedido itens(lancamento, grade);
    lancamento.Abre();

    const auto feito = [&](app::Desfecho desfecho, int id) {
      // Refused for want of a release: how to give it, as the command is typed again.
      if (desfecho != app::Desfecho::concluido && liberacao.faltouSupervisor()) {
        dialogs.showMessage(QStringLiteral(
            "Esta operação precisa da liberação de um supervisor: repita o comando com "
            "--supervisor USUARIO --senha SENHA (o usuário de um supervisor e a senha dele)."));
      }
      std::cout << "pedido=" << id << std::endl;
      return codigo(desfecho);
    };
    // The order named on the line, loaded as the search loads it.
    const auto carrega = [&](int id) {
      if (lancamento.Carrega(id)) return true;
      dialogs.showMessage(QStringLiteral("Pedido %1 não encontrado.").arg(id));
      return false;
    };
    // The item of that number becomes the current item.
    const auto posicionaItem = [&](int numero) {
      if (dmTorvane.CdsPedidoItens.locate(QStringLiteral("NUM_ITEM"), {numero})) return true;
      dialogs.showMessage(QStringLiteral("Item %1 não encontrado.").arg(numero));
      return false;
    };
    const auto valido = [&](std::size_t quantos) {
      return numeros.size() == quantos &&
             std::all_of(numeros.begin(), numeros.end(), [](int n) { return n > 0; });
    };

    if (comando == QStringLiteral("tabela-ibpt")) {
      if (args.size() != 1) return usage();
      std::vector<app::IBPTaxItem> tabela;
      try {
        tabela = app::LeTabelaIBPT(args.front().toStdString());
      } catch (const std::runtime_error& erro) {
        dialogs.showMessage(QString::fromUtf8(erro.what()));
        return kRecusado;
      }
      std::cout << "ncm=" << app::GravaTabelaIBPT(conexao.ConexaoDBX, tabela) << std::endl;
      return kConcluido;
    }
    if (comando == QStringLiteral("formas")) {
      if (!args.isEmpty()) return usage();
      for (const FormaPagamento& forma : formasDePagamento(conexao.ConexaoDBX)) {
        std::cout << "forma=" << forma.id << " parcelas=" << forma.parcelas
                  << " prazos=" << forma.prazos.toStdString()
                  << " gera_contas=" << forma.geraContas.toStdString()
                  << " ativa=" << (forma.ativa ? "S" : "N")
                  << " descricao=" << forma.descricao.toStdString() << std::endl;
      }
      return kConcluido;
    }
    if (comando == QStringLiteral("classificacoes")) {
      if (!args.isEmpty()) return usage();
      listaClassificacoes(dmTorvane);
      return kConcluido;
    }
    if (comando == QStringLiteral("novo")) {
      if (!valido(1)) return usage();
      std::optional<int> idClassificacao;
      if (const auto classe = opcao("--classificacao")) {
        idClassificacao = classificacaoNomeada(dmTorvane, dialogs, *classe);
        if (!idClassificacao) return kRecusado;
      }
      std::optional<int> idForma;
      if (const auto forma = opcao("--forma")) {
        // An inactive method is refused as one not in the table: the list names the others.
        const std::vector<FormaPagamento> formas = formasAtivas(conexao.ConexaoDBX);
        const std::vector<FormaPagamento> nomeadas = formasNomeadas(formas, *forma);
        const auto lista = [](const std::vector<FormaPagamento>& de) {
          QStringList linhas;
          for (const FormaPagamento& f : de)
            linhas << QStringLiteral("%1 (%2)").arg(f.id).arg(f.descricao);
          return linhas.join(QStringLiteral(", "));
        };
        if (nomeadas.empty()) {
          dialogs.showMessage(
              QStringLiteral("Forma de pagamento não cadastrada em --forma: \"%1\". Informe o "
                             "código ou o nome de uma destas: %2.")
                  .arg(*forma, lista(formas)));
          return kRecusado;
        }
        if (nomeadas.size() > 1) {
          dialogs.showMessage(
              QStringLiteral("O nome \"%1\" em --forma é de mais de uma forma de pagamento: %2. "
                             "Informe o código de uma delas.")
                  .arg(*forma, lista(nomeadas)));
          return kRecusado;
        }
        const FormaPagamento& escolhida = nomeadas.front();
        if (escolhida.geraContas == QStringLiteral("S")) {
          const std::optional<QString> prazos = app::RecusaDosPrazos(
              {escolhida.id, escolhida.descricao, escolhida.parcelas, escolhida.prazos});
          if (prazos) {
            dialogs.showMessage(*prazos);
            return kRecusado;
          }
        }
        idForma = escolhida.id;
      }
      if (!lancamento.Novo()) return kRecusado;
      app::ClientDataSet& pedidos = dmTorvane.CdsPedidos;
      if (idClassificacao) {
        pedidos.fieldByName(QStringLiteral("ID_CLASSIFICACAO")).setAsInteger(*idClassificacao);
      }
      if (idForma) pedidos.fieldByName(QStringLiteral("ID_FORMAPAG")).setAsInteger(*idForma);
      const app::Desfecho cliente = lancamento.ClienteEscolhido(numeros[0]);
      if (cliente != app::Desfecho::concluido) return codigo(cliente);
      const app::Desfecho gravado = lancamento.Confirma();
      return feito(gravado, gravado == app::Desfecho::concluido ? lancamento.idPedido() : 0);
    }
    // The window's empty quantity box only clears the entry; on the line a quantity that is no
    // number is refused with the reason.
    const auto quantidadeRecusada = [&](const QString& texto) {
      if (quantidadeNumerica(texto)) return false;
      dialogs.showMessage(
          QStringLiteral("Quantidade inválida: \"%1\". Informe a quantidade com dígitos, como 2 ou "
                         "1,5.")
              .arg(texto));
      return true;
    };
    // The order's total as its note will carry it: "valor_total=98.50".
    const auto imprimeTotal = [&] {
      std::cout << "valor_total="
                << fiscal::FormatFloatPlain(
                       '.', "0.00",
                       dmTorvane.CdsPedidos.fieldByName(QStringLiteral("VALOR_TOTAL")).asFloat())
                << std::endl;
    };
    if (comando == QStringLiteral("item")) {
      if (args.size() != 3 || numeros[0] <= 0 || numeros[1] <= 0) return usage();
      if (quantidadeRecusada(args[2])) return kRecusado;
      if (!carrega(numeros[0])) return kRecusado;
      itens.entrada.codigo = args[1];
      app::Desfecho desfecho = itens.LocalizaProduto();
      if (desfecho != app::Desfecho::concluido) return feito(desfecho, numeros[0]);
      if (const auto preco = opcao("--preco")) {
        itens.entrada.valorUnitario = *preco;
        desfecho = itens.AceitaValorUnitario();
        if (desfecho != app::Desfecho::concluido) return feito(desfecho, numeros[0]);
      }
      if (const auto desconto = opcao("--desconto")) {
        itens.entrada.desconto = *desconto;
        desfecho = itens.AceitaDesconto();
        if (desfecho != app::Desfecho::concluido) return feito(desfecho, numeros[0]);
      }
      itens.entrada.tabela = opcao("--tabela").value_or(QString());
      itens.entrada.quantidade = args[2];
      desfecho = itens.AdicionaItem();
      if (desfecho == app::Desfecho::concluido) {
        // Where the destination's rate of the item just added (the order's latest) came from,
        // when it is the state's general one.
        app::ClientDataSet& adicionados = dmTorvane.CdsPedidoItens;
        int ultimo = 0;
        for (adicionados.first(); !adicionados.eof(); adicionados.next())
          ultimo = std::max(ultimo, adicionados.fieldByName(QStringLiteral("ID")).asInteger());
        if (const auto geral = app::aliquotaGeralDoItem(dmTorvane.conexao(), ultimo))
          std::cout << "aliquota_do_destino=" << geral->toStdString() << std::endl;
        imprimeTotal();
      }
      return feito(desfecho, numeros[0]);
    }
    if (comando == QStringLiteral("alterar-item")) {
      if (args.size() != 3 || numeros[0] <= 0 || numeros[1] <= 0) return usage();
      if (quantidadeRecusada(args[2])) return kRecusado;
      if (!carrega(numeros[0]) || !posicionaItem(numeros[1])) return kRecusado;
      itens.SelecionaItem();
      itens.entrada.codigo.clear();
      itens.entrada.quantidade = args[2];
      if (const auto desconto = opcao("--desconto")) itens.entrada.desconto = *desconto;
      return feito(itens.AlteraItem(), numeros[0]);
    }
    if (comando == QStringLiteral("cfop")) {
      // The item's CFOP, as the order screen's "Alteração do CFOP dos Produtos" changes it (a
      // customer's return: the entry CFOP, 1202 or 2202).
      if (!valido(3) || args[2].size() != 4) return usage();
      if (!carrega(numeros[0]) || !posicionaItem(numeros[1])) return kRecusado;
      CfopDaLinhaDeComando prompt(args[2]);
      return feito(itens.AlteraCFOP(prompt), numeros[0]);
    }
    // A return's items from the sold note or the purchase of CHAVE, which `le` reads: without
    // PRODUTO=QUANTIDADE arguments its products are listed (`origem` naming what the note or the
    // purchase brought, `daOrigem` giving it, `cfopDaDevolucao` the return's CFOP); with them,
    // `inclui` adds those quantities. `naoEsta` says that a product is not there.
    const auto devolve = [&](auto le, const char* origem, auto daOrigem, auto cfopDaDevolucao,
                             const char* naoEsta, auto inclui) -> int {
      if (args.size() < 2 || numeros[0] <= 0) return usage();
      std::map<QString, QString> pedidas;  // product code -> quantity
      for (qsizetype i = 2; i < args.size(); ++i) {
        const qsizetype igual = args[i].indexOf(QLatin1Char('='));
        if (igual <= 0 ||
            !pedidas.emplace(args[i].left(igual).trimmed(), args[i].mid(igual + 1)).second)
          return usage();
        if (quantidadeRecusada(args[i].mid(igual + 1))) return kRecusado;
      }
      if (!carrega(numeros[0])) return kRecusado;
      const auto lida = le(args[1]);
      if (!lida) return feito(app::Desfecho::recusado, numeros[0]);
      if (pedidas.empty()) {
        for (const auto& item : lida->itens) {
          const auto& saldo = item.saldo;
          std::cout << "produto=" << saldo.produto << ' ' << origem << '='
                    << daOrigem(saldo).toXml(4) << " devolvido=" << saldo.devolvidoAntes.toXml(4)
                    << " no_pedido=" << item.noPedido.toXml(4)
                    << " admite=" << item.admite().toXml(4)
                    << " cfop=" << cfopDaDevolucao(saldo.cfop).value_or("")
                    << " descricao=" << saldo.descricao << std::endl;
        }
        return feito(app::Desfecho::concluido, numeros[0]);
      }
      std::vector<QString> quantidades(lida->itens.size());
      for (const auto& [produto, quantidade] : pedidas) {
        const QString& pedido = produto;
        const auto it = std::find_if(lida->itens.begin(), lida->itens.end(), [&](const auto& item) {
          return QString::fromStdString(item.saldo.produto) == pedido;
        });
        if (it == lida->itens.end()) {
          QStringList produtos;
          for (const auto& item : lida->itens) {
            produtos << QStringLiteral("%1 (%2)").arg(QString::fromStdString(item.saldo.produto),
                                                      QString::fromStdString(item.saldo.descricao));
          }
          dialogs.showMessage(QString::fromUtf8(naoEsta).arg(produto, lida->chave,
                                                             produtos.join(QStringLiteral(", "))));
          return feito(app::Desfecho::recusado, numeros[0]);
        }
        quantidades[static_cast<std::size_t>(it - lida->itens.begin())] = quantidade;
      }
      return inclui(*lida, quantidades);
    };
    if (comando == QStringLiteral("devolver")) {
      return devolve([&](const QString& chave) { return itens.LeNotaVendida(chave); }, "vendido",
                     [](const app::SaldoDevolvivel& saldo) { return saldo.vendido; },
                     [](const std::string& cfop) { return app::CfopDaDevolucaoDeVenda(cfop); },
                     "O produto %1 não está na nota %2. Os produtos dela são: %3.",
                     [&](const app::NotaVendida& nota, const std::vector<QString>& quantidades) {
                       const app::Desfecho desfecho =
                           itens.IncluiItensDaNotaVendida(nota, quantidades);
                       if (desfecho == app::Desfecho::concluido) imprimeTotal();
                       return feito(desfecho, numeros[0]);
                     });
    }
    if (comando == QStringLiteral("devolver-compra")) {
      return devolve(
          [&](const QString& chave) { return itens.LeCompra(chave); }, "comprado",
          [](const app::SaldoDaCompra& saldo) { return saldo.comprado; },
          [](const std::string& cfop) { return app::CfopDaDevolucaoDeCompra(cfop); },
          "O produto %1 não está na compra %2. Os produtos dela são: %3.",
          [&](const app::CompraDevolvida& compra, const std::vector<QString>& quantidades) {
            const app::Desfecho desfecho = itens.IncluiItensDaCompra(compra, quantidades);
            if (desfecho == app::Desfecho::concluido) imprimeTotal();
            return feito(desfecho, numeros[0]);
          });
    }
    if (comando == QStringLiteral("excluir-item") || comando == QStringLiteral("cancelar-item")) {
      if (!valido(2)) return usage();
      if (!carrega(numeros[0]) || !posicionaItem(numeros[1])) return kRecusado;
      return feito(
          comando == QStringLiteral("excluir-item") ? itens.ExcluiItem() : itens.CancelaItem(),
          numeros[0]);
    }
    const std::map<QString, std::function<app::Desfecho()>> doPedido = {
        {QStringLiteral("finalizar"), [&] { return lancamento.Finaliza(true); }},
        {QStringLiteral("reabrir"), [&] { return lancamento.Reabre(); }},
        {QStringLiteral("cancelar"), [&] { return lancamento.Cancela(); }},
        {QStringLiteral("excluir"), [&] { return lancamento.Exclui(); }},
        {QStringLiteral("impostos"), [&] { return lancamento.AtualizaPisCofinsDosItens(); }},
    };
    if (const auto it = doPedido.find(comando); it != doPedido.end()) {
      if (!valido(1)) return usage();
      if (!carrega(numeros[0])) return kRecusado;
      const app::Desfecho desfecho = it->second();
      if (comando == QStringLiteral("finalizar") && desfecho == app::Desfecho::concluido)
        imprimeTotal();
      return feito(desfecho, numeros[0]);
    }
    if (comando == QStringLiteral("valores")) {
      if (!valido(1)) return usage();
      app::LancamentoPedido::ValoresPedido valores;
      const std::pair<const char*, std::optional<double>*> opcoes[] = {
          {"--desconto", &valores.desconto},
          {"--acrescimo", &valores.acrescimo},
          {"--outras-despesas", &valores.outrasDespesas},
          {"--frete", &valores.frete},
          {"--seguro", &valores.seguro}};
      // In the order of kValoresDoPedido, whose limits they take.
      for (std::size_t i = 0; i < std::size(opcoes); ++i) {
        const auto& [nome, valor] = opcoes[i];
        const auto texto = opcao(nome);
        if (!texto) continue;
        // Read and bounded as typed: "1.000" is not one real, nor 1,999 two.
        QString ambiguo;
        const std::optional<app::NumeroDigitado> lido = app::LeNumeroDigitado(*texto, &ambiguo);
        if (!lido) {
          dialogs.showMessage(
              !ambiguo.isEmpty()
                  ? ambiguo
                  : QStringLiteral("Valor inválido em %1: \"%2\". Informe o valor em reais, como "
                                   "10 ou 12,50.")
                        .arg(QString::fromUtf8(nome), *texto));
          return kRecusado;
        }
        if (const auto recusa =
                app::RecusaDoNumeroDigitado(*lido, app::kValoresDoPedido[i].limite)) {
          dialogs.showMessage(*recusa);
          return kRecusado;
        }
        *valor = lido->valor;
      }
      if (!carrega(numeros[0])) return kRecusado;
      const app::Desfecho desfecho = lancamento.InformaValores(valores);
      if (desfecho == app::Desfecho::concluido) imprimeTotal();
      return feito(desfecho, numeros[0]);
    }
    if (comando == QStringLiteral("consumidor-final")) {
      if (args.size() != 2 || numeros[0] <= 0) return usage();
      static const std::map<QString, QString> kEscolhas = {
          {QStringLiteral("sim"), QStringLiteral("S")},
          {QStringLiteral("nao"), QStringLiteral("N")},
          {QStringLiteral("cadastro"), QString()}};
      const auto escolha = kEscolhas.find(args[1].trimmed().toLower());
      if (escolha == kEscolhas.end()) {
        dialogs.showMessage(
            QStringLiteral("Valor inválido em consumidor-final: \"%1\". Informe sim, "
                           "nao ou cadastro.")
                .arg(args[1]));
        return kRecusado;
      }
      if (!carrega(numeros[0])) return kRecusado;
      return feito(lancamento.InformaConsumidorFinal(escolha->second), numeros[0]);
    }
    if (comando == QStringLiteral("nota-servico")) {
      if (args.size() != 2 || numeros[0] <= 0) return usage();
      if (!carrega(numeros[0])) return kRecusado;
      dialogs.argumentosDoComando.push_back(args[1]);
      const app::Desfecho desfecho = lancamento.InformaNotaServico();
      if (desfecho == app::Desfecho::concluido) {
        QSqlQuery gravada = conexao.ConexaoDBX.execute(
            QStringLiteral("select numero_doc from pedido where id = :id"), {numeros[0]});
        if (gravada.next()) {
          const QString numero = gravada.value(0).toString().trimmed();
          dialogs.showMessage(QStringLiteral("Nota de serviço %1 gravada no pedido %2.")
                                  .arg(numero)
                                  .arg(numeros[0]));
          std::cout << "nota_servico=" << numero.toStdString() << std::endl;
        }
      }
      return feito(desfecho, numeros[0]);
    }
    if (comando == QStringLiteral("agrupar")) {
      if (numeros.empty() || !valido(numeros.size())) return usage();
      std::sort(numeros.begin(), numeros.end(), std::greater<>());
      const std::optional<int> novo = app::AgrupaPedidos(dmTorvane, dialogs, numeros);
      if (!novo) return kRecusado;
      return feito(app::Desfecho::concluido, *novo);
    }
    std::cerr << "Comando desconhecido: \"" << comando.toStdString() << "\"." << std::endl;
    return usage();
  } catch (const std::exception& error) {
    dialogs.showMessage(QString::fromUtf8(error.what()));
    return kFalhou;
  }
}
