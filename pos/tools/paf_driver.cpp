#include "pos/tools/paf_driver.h"

#include <QDate>
#include <QSqlQuery>

#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_conexao.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/limites_da_nota.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/blocox/fiscal_blocox.h"
#include "pos/funcoes_paf.h"
#include "pos/tools/driver_comum.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

using driver::dia;
using driver::EUso;
using driver::inteiro;
using driver::linha;
using driver::numero;

// Money and totals with "." and two decimals.
QString dinheiro(double valor) {
  return QString::fromStdString(fiscal::FormatFloatPlain('.', "0.00", valor));
}

// Quantities with "." and three decimals.
QString quantidade(double valor) {
  return QString::fromStdString(fiscal::FormatFloatPlain('.', "0.000", valor));
}

QString data(const QVariant& valor) {
  return valor.toDate().toString(q("dd/MM/yyyy"));
}

int md5(ContextoPAF& c, const QStringList& /*argumentos*/) {
  c.paf.setFileListDigest(c.paf.GeraMD5PAFECF());
  c.saida << linha({{q("md5"), c.paf.gMD5}, {q("arquivo"), c.paf.ArqTextoMD5}});
  return kConcluido;
}

int ini(ContextoPAF& c, const QStringList& /*argumentos*/) {
  for (const auto& [nome, valor] : c.paf.Campos())
    c.saida << linha({{nome, valor}});
  app::ClientDataSet& bicos = *app::gCamposBomba;
  for (bicos.first(); !bicos.eof(); bicos.next()) {
    c.saida << linha({{q("tanque"), bicos.fieldByName(q("TANQUE")).asString()},
                      {q("bomba"), bicos.fieldByName(q("BOMBA")).asString()},
                      {q("bico"), bicos.fieldByName(q("BICO")).asString()}});
  }
  return kConcluido;
}

int gravaIni(ContextoPAF& c, const QStringList& argumentos) {
  try {
    c.paf.GravaArqINI(argumentos[0], argumentos[1], c.paf.gMD5, c.paf.gModeloECF);
  } catch (const EValorINI& erro) {
    c.dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kRecusado;
  }
  c.saida << linha({{q("arquivo"), QString::fromStdString((c.pasta / kArquivoINI).string())}});
  return kConcluido;
}

int a2(ContextoPAF& c, const QStringList& argumentos) {
  const fiscal::DateTime data = dia(argumentos[0]);
  const int tipo = inteiro(argumentos[2]);
  // The amount as typed, within the register's field: "1e300", "-5" or "0,001" is refused, never
  // stored as something else.
  QString ambiguo;
  const std::optional<app::NumeroDigitado> lido = app::LeNumeroDigitado(argumentos[3], &ambiguo);
  if (!lido) {
    c.dialogs.showMessage(!ambiguo.isEmpty() ? ambiguo
                                             : q("Valor inválido: \"%1\". Informe o valor em "
                                                 "reais, como 10 ou 12,50.")
                                                   .arg(argumentos[3]));
    return kRecusado;
  }
  if (const auto recusa = app::RecusaDoNumeroDigitado(*lido, app::kLimiteRegistroA2)) {
    c.dialogs.showMessage(*recusa);
    return kRecusado;
  }
  const double valor = lido->valor;
  bool somar = true;
  if (argumentos.size() == 5) {
    if (argumentos[4] != q("subtrai")) throw EUso();
    somar = false;
  }
  try {
    if (!c.dmTorvane.GravaRegistroA2(data, argumentos[1], tipo, valor, somar)) return kFalhou;
  } catch (const app::ERegistroA2Recusado& recusa) {
    c.dialogs.showMessage(recusa.text());
    return kRecusado;
  }
  QSqlQuery linhaA2 = c.banco.execute(q("select a.id, a.data_movimento, a.descricao, a.cod_tipo, "
                                        "a.valor from paf_registro_a2 a "
                                        "where a.data_movimento = :pData "
                                        "and a.descricao = :pDescricao and a.cod_tipo = :pTipo"),
                                      {app::toQDate(data), argumentos[1].left(25), tipo});
  if (linhaA2.next()) {
    c.saida << linha({{q("id"), linhaA2.value(0).toString()},
                      {q("data"), linhaA2.value(1).toDate().toString(q("dd/MM/yyyy"))},
                      {q("descricao"), linhaA2.value(2).toString()},
                      {q("tipo"), linhaA2.value(3).toString()},
                      {q("valor"), dinheiro(linhaA2.value(4).toDouble())}});
  }
  return kConcluido;
}

int pdvNaoSincronizado(ContextoPAF& c, const QStringList& /*argumentos*/) {
  c.dmTorvane.GravaPDVNaoSincronizado();
  QSqlQuery terminais =
      c.banco.execute(q("select d.caixa, d.sincronizado from dados_pdv d order by d.caixa"));
  while (terminais.next()) {
    c.saida << linha({{q("caixa"), terminais.value(0).toString()},
                      {q("sincronizado"), terminais.value(1).toString().trimmed()}});
  }
  return kConcluido;
}

int impressora(ContextoPAF& c, const QStringList& argumentos) {
  if (!c.dmTorvane.RetornaDadosImpressora(argumentos[0])) {
    c.dialogs.showMessage(q("Caixa %1 não encontrado.").arg(argumentos[0]));
    return kRecusado;
  }
  const TFuncoesPAF& p = c.paf;
  for (const auto& [nome, valor] : {std::pair{"pLetraMFAds", p.pLetraMFAds},
                                    {"pMarcaECF", p.pMarcaECF},
                                    {"pModeloECF", p.pModeloECF},
                                    {"pTipoECF", p.pTipoECF},
                                    {"pSerial", p.pSerial},
                                    {"pVersao", p.pVersao},
                                    {"pDataSP", p.pDataSP},
                                    {"pHoraSP", p.pHoraSP}}) {
    c.saida << linha({{q(nome), valor}});
  }
  return kConcluido;
}

int cooInicial(ContextoPAF& c, const QStringList& /*argumentos*/) {
  c.saida << linha({{q("coo"), c.dmTorvane.RetornaCOOInicialRegistro()}});
  return kConcluido;
}

int grade(ContextoPAF& c, const QStringList& argumentos) {
  const bool existe = c.dmTorvane.VerificaProdutoGrade(
      inteiro(argumentos[0]), inteiro(argumentos[1]), inteiro(argumentos[2]));
  c.saida << linha({{q("grade"), existe ? q("S") : q("N")}});
  return kConcluido;
}

int saldoCaixa(ContextoPAF& c, const QStringList& argumentos) {
  const double saldo = c.paf.RetornaSaldoCaixa(argumentos[0], dia(argumentos[1]));
  c.saida << linha({{q("saldo"), dinheiro(saldo)}});
  return kConcluido;
}

// The stand-in fiscal printer of the program folder (the state emissor-ecf keeps), activated as
// the point of sale does; a printer that cannot be activated leaves the object's fixed rates.
class ImpressoraDoPrograma {
 public:
  explicit ImpressoraDoPrograma(ContextoPAF& c) : c_(c) {
    c.dmFiscal.FiscalECF1.UsarArquivoEstado(c.pasta / "EstadoECF.ini");
    if (!c.paf.AbrePortaSerial()) c.paf.setControleECFAtivo(1);
  }
  ~ImpressoraDoPrograma() {
    if (c_.dmFiscal.FiscalECF1.Ativo()) c_.dmFiscal.FiscalECF1.Desativar();
  }
  ImpressoraDoPrograma(const ImpressoraDoPrograma&) = delete;
  ImpressoraDoPrograma& operator=(const ImpressoraDoPrograma&) = delete;

 private:
  ContextoPAF& c_;
};

// The lines written per register, in the order each register first appeared.
class ContagemRegistros {
 public:
  explicit ContagemRegistros(app::TDmTorvane& dm) : dm_(dm) {
    dm.sRegistroEscrito = [this](const fiscal::layout::LinhaFixa& linha) {
      const std::string& nome = linha.registro().nome;
      for (auto& [registro, quantidade] : linhas_) {
        if (registro == nome) {
          ++quantidade;
          return;
        }
      }
      linhas_.emplace_back(nome, 1);
    };
  }
  ~ContagemRegistros() { dm_.sRegistroEscrito = nullptr; }
  ContagemRegistros(const ContagemRegistros&) = delete;
  ContagemRegistros& operator=(const ContagemRegistros&) = delete;

  void Mostra(std::ostream& saida) const {
    for (const auto& [registro, quantidade] : linhas_) {
      saida << linha({{q("registro"), QString::fromStdString(registro)},
                      {q("linhas"), QString::number(quantidade)}});
    }
  }

 private:
  app::TDmTorvane& dm_;
  std::vector<std::pair<std::string, int>> linhas_;
};

int registros(ContextoPAF& c, const QStringList& argumentos) {
  QStringList posicionais = argumentos;
  const bool apenasMovimentados = posicionais.removeAll(q("--apenas-movimentados")) > 0;
  if (posicionais.size() != 3) throw EUso();
  const fiscal::DateTime inicio = (dia(posicionais[1]));
  const fiscal::DateTime fim = (dia(posicionais[2]));
  const ImpressoraDoPrograma impressora(c);
  const ContagemRegistros contagem(c.dmTorvane);
  try {
    c.dmTorvane.RegistrosECF(posicionais[0], inicio, fim, apenasMovimentados);
  } catch (const fiscal::layout::ERegistroFixo& erro) {
    c.dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kRecusado;
  }
  c.saida << linha({{q("arquivo"), posicionais[0]},
                    {q("linhas"), QString::number(c.dmTorvane.sArquivo.Linhas())}});
  contagem.Mostra(c.saida);
  return kConcluido;
}

int vendasIdentificadas(ContextoPAF& c, const QStringList& argumentos) {
  const int mes = inteiro(argumentos[1]);
  const int ano = inteiro(argumentos[2]);
  const QString cliente = argumentos.size() > 3 ? argumentos[3] : QString();
  const ContagemRegistros contagem(c.dmTorvane);
  if (!c.dmTorvane.VendasIdentificadas(argumentos[0], cliente, mes, ano)) return kFalhou;
  c.saida << linha({{q("arquivo"), argumentos[0]},
                    {q("linhas"), QString::number(c.dmTorvane.sArquivo.Linhas())}});
  contagem.Mostra(c.saida);
  return kConcluido;
}

// The commands that work on the company's rows refuse a company that has none.
bool exigeEmpresa(ContextoPAF& c) {
  if (c.empresaLida) return true;
  c.dialogs.showMessage(q("Empresa %1 não encontrada.").arg(c.empresa));
  return false;
}

// The Reducao Z rows of the company after the import, and its coupons with their items.
int importaEfd(ContextoPAF& c, const QStringList& argumentos) {
  if (!exigeEmpresa(c)) return kRecusado;
  if (!c.dmTorvane.GravaDadosReducaoArqSPED(argumentos[0])) return kFalhou;
  QSqlQuery reducoes = c.banco.execute(
      q("select m.id, m.data_movimento, m.seriaecf, m.caixa, m.contador_reinicio, "
        "m.contador_reducao, m.coo_inicial, m.coo_final, m.venda_bruta, m.grande_total, "
        "(select count(*) from registro60a a where a.id_reg60m = m.id) "
        "from registro60m m where m.idempresa = :pEmpresa order by m.data_movimento, m.id"),
      {c.empresa});
  while (reducoes.next()) {
    const auto v = [&](int i) { return reducoes.value(i).toString(); };
    c.saida << linha({{q("reducao"), v(0)},
                      {q("data"), data(reducoes.value(1))},
                      {q("serie"), v(2)},
                      {q("caixa"), v(3)},
                      {q("cro"), v(4)},
                      {q("crz"), v(5)},
                      {q("coo_inicial"), v(6)},
                      {q("coo_final"), v(7)},
                      {q("venda_bruta"), dinheiro(reducoes.value(8).toDouble())},
                      {q("gt"), dinheiro(reducoes.value(9).toDouble())},
                      {q("totalizadores"), v(10)}});
  }
  QSqlQuery cupons = c.banco.execute(q("select count(distinct p.id), count(i.id) from pedido p "
                                       "left join pedido_itens i on i.idpedido = p.id "
                                       "where p.idempresa = :pEmpresa and p.coo > 0"),
                                     {c.empresa});
  if (cupons.next()) {
    c.saida << linha(
        {{q("cupons"), cupons.value(0).toString()}, {q("itens"), cupons.value(1).toString()}});
  }
  return kConcluido;
}

// Bloco X: the files written; a document the writer refuses (its schema, an unknown totalizer)
// is refused.
int blocoxReducao(ContextoPAF& c, const QStringList& argumentos) {
  if (!exigeEmpresa(c)) return kRecusado;
  const fiscal::DateTime inicio = dia(argumentos[0]);
  const fiscal::DateTime fim = dia(argumentos[1]);
  try {
    const std::vector<QString> arquivos = c.dmTorvane.GerarXMLReducao(inicio, fim, argumentos[2]);
    for (const QString& arquivo : arquivos)
      c.saida << linha({{q("arquivo"), arquivo}});
    c.saida << linha({{q("arquivos"), QString::number(arquivos.size())}});
  } catch (const fiscal::blocox::EFiscalBlocoX& recusa) {
    c.dialogs.showMessage(QString::fromUtf8(recusa.what()));
    return kRecusado;
  }
  return kConcluido;
}

int blocoxEstoque(ContextoPAF& c, const QStringList& argumentos) {
  if (!exigeEmpresa(c)) return kRecusado;
  const fiscal::DateTime hoje = app::DataAtual(c.dmTorvane.clock());
  try {
    c.dmTorvane.GerarXMLEstoque(hoje, hoje, argumentos[0]);
  } catch (const fiscal::blocox::EFiscalBlocoX& recusa) {
    c.dialogs.showMessage(QString::fromUtf8(recusa.what()));
    return kRecusado;
  }
  c.saida << linha(
      {{q("arquivo"), argumentos[0]},
       {q("produtos"), QString::number(c.dmFiscal.FiscalBlocoX1.Estoque.Produtos.Count())}});
  return kConcluido;
}

// The day stock of every product of the company after the closing.
int estoqueDia(ContextoPAF& c, const QStringList& /*argumentos*/) {
  if (!exigeEmpresa(c)) return kRecusado;
  if (!c.dmTorvane.AtualizaEstoquedoDia()) return kFalhou;
  QSqlQuery estoque =
      c.banco.execute(q("select e.idproduto, e.estoque_dia, e.data_estoque from estoque e "
                        "where e.idempresa = :pEmpresa order by e.idproduto"),
                      {c.empresa});
  while (estoque.next()) {
    c.saida << linha({{q("produto"), estoque.value(0).toString()},
                      {q("estoque_dia"), quantidade(estoque.value(1).toDouble())},
                      {q("data"), data(estoque.value(2))}});
  }
  return kConcluido;
}

// The DAVs of a file; then one line per order of the company carrying a DAV number.
int importaDav(ContextoPAF& c, const QStringList& argumentos) {
  const QString& arquivo = argumentos[0];
  if (!std::filesystem::is_regular_file(arquivo.toStdString())) {
    c.dialogs.showMessage(q("Arquivo %1 não encontrado.").arg(arquivo));
    return kRecusado;
  }
  // The company's configuration as after login: the new orders take its defaults.
  c.dmTorvane.Dados_Empresa(app::gIDEmpresa);
  c.dmTorvane.Dados_Config(app::gIDEmpresa);
  c.dmTorvane.CarregaDadosEmpresa();
  const bool importado = c.dmTorvane.CarregaDadosClientDataSet(arquivo);
  QSqlQuery pedidos = c.banco.execute(q("select p.id, p.numdav, p.valor_total from pedido p "
                                        "where p.idempresa = :pIDEmpresa and p.numdav <> '' "
                                        "order by p.id"),
                                      {app::gIDEmpresa});
  while (pedidos.next()) {
    c.saida << linha({{q("pedido"), pedidos.value(0).toString()},
                      {q("numdav"), pedidos.value(1).toString()},
                      {q("valor"), dinheiro(pedidos.value(2).toDouble())}});
  }
  c.saida << linha(
      {{q("importado"), importado ? q("S") : q("N")},
       {q("arquivo"),
        std::filesystem::exists(arquivo.toStdString()) ? q("mantido") : q("excluido")}});
  return importado ? kConcluido : kRecusado;
}

// One dial-TEF operation with the settings of [TEF] in "ArqVerifica.ini"; the transaction's
// backups lie in the program folder. A first-phase request is followed by the reading of its
// response (control number 1); the second phase takes a control number and, optionally, a saved
// response.
int tef(ContextoPAF& c, const QStringList& argumentos) {
  TFuncoesPAF& p = c.paf;
  p.LeArquivoINI();
  p.ArqTemp = QString::fromStdString((c.pasta / "TEF.TMP").string());
  p.CarregarDadosPathTEF();
  const QString operacao = argumentos[0].toUpper();
  const auto argumento = [&argumentos](int i) {
    return i < argumentos.size() ? argumentos[i] : QString();
  };
  const auto quantos = [&argumentos](int minimo, int maximo) {
    if (argumentos.size() - 1 < minimo || argumentos.size() - 1 > maximo) throw EUso();
  };
  bool feito = false;
  bool aprovado = false;
  bool leResposta = true;
  if (operacao == q("ATV")) {
    quantos(0, 0);
    feito = aprovado = p.VerificaGerenciadorPadrao(QString());
    leResposta = false;
  } else if (operacao == q("ADM")) {
    quantos(0, 0);
    feito = p.FuncaoAdministrativaTEF();
  } else if (operacao == q("CRT") || operacao == q("CHQ")) {
    quantos(1, 2);
    p.gValor = argumento(1);
    p.gNumeroCupom = argumento(2);
    feito = p.FuncaoVendaTEF(operacao == q("CHQ") ? 1 : 2);
  } else if (operacao == q("CEL")) {
    quantos(3, 3);
    feito = p.FuncaoVendaRecarga(argumento(1), argumento(2), argumento(3));
  } else if (operacao == q("CNF") || operacao == q("NCN") || operacao == q("CNC")) {
    quantos(0, 2);
    const int controle = argumentos.size() > 1 ? (inteiro(argumento(1))) : 1;
    if (operacao == q("CNF")) feito = p.ConfirmaTransacao(controle, argumento(2));
    if (operacao == q("NCN")) feito = p.NaoConfirmaTransacao(controle, argumento(2), true);
    if (operacao == q("CNC")) feito = p.CancelaTransacaoTEF(controle, argumento(2));
    aprovado = feito;
    leResposta = false;
  } else {
    throw EUso();
  }
  QString mensagem;
  if (feito && leResposta) {
    bool cheque = false;
    p.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
  }
  const std::filesystem::path backup = c.pasta / "INTPOS1.001";
  c.saida << linha({{q("aprovado"), aprovado ? q("S") : q("N")}});
  c.saida << linha({{q("mensagem"), mensagem}});
  c.saida << linha({{q("rede"), p.gNomeRede}, {q("nsu"), p.gNSU}});
  c.saida << linha({{q("valor"), dinheiro(p.gVrOriginalTEF)},
                    {q("saque"), dinheiro(p.gVrSaqueTEF)},
                    {q("desconto"), dinheiro(p.gVrDescontoTEF)}});
  c.saida << linha(
      {{q("backup"),
        std::filesystem::exists(backup) ? QString::fromStdString(backup.string()) : QString()}});
  return aprovado ? kConcluido : kRecusado;
}

// The fuelling file of the period for the current company.
int encerrantes(ContextoPAF& c, const QStringList& argumentos) {
  c.dmTorvane.Dados_Empresa(app::gIDEmpresa);
  const bool gravado =
      c.dmTorvane.Encerrantes(dia(argumentos[0]), dia(argumentos[1]), argumentos[2]);
  c.saida << linha({{q("gravado"), gravado ? q("S") : q("N")}, {q("arquivo"), argumentos[2]}});
  return gravado ? kConcluido : kRecusado;
}

const std::vector<ComandoPAF>& comandos() {
  static const std::vector<ComandoPAF> tabela = {
      {"md5", "", 0, 0, md5},
      {"ini", "", 0, 0, ini},
      {"grava-ini", "SERIAL GT", 2, 2, gravaIni},
      {"a2", "DATA DESCRICAO TIPO VALOR [subtrai]", 4, 5, a2},
      {"pdv-nao-sincronizado", "", 0, 0, pdvNaoSincronizado},
      {"impressora", "CAIXA", 1, 1, impressora},
      {"coo-inicial", "", 0, 0, cooInicial},
      {"grade", "PRODUTO COR TAMANHO", 3, 3, grade},
      {"saldo-caixa", "CAIXA DATA", 2, 2, saldoCaixa},
      {"importa-efd", "ARQUIVO", 1, 1, importaEfd},
      {"blocox-reducao", "DATAI DATAF ARQUIVO", 3, 3, blocoxReducao},
      {"blocox-estoque", "ARQUIVO", 1, 1, blocoxEstoque},
      {"estoque-dia", "", 0, 0, estoqueDia},
      {"registros", "ARQUIVO DATAI DATAF [--apenas-movimentados]", 3, 4, registros},
      {"vendas-identificadas", "ARQUIVO MES ANO [CNPJCPF]", 3, 4, vendasIdentificadas},
      {"importa-dav", "ARQUIVO", 1, 1, importaDav},
      {"tef",
       "ATV|ADM | CRT|CHQ VALOR [CUPOM] | CEL DDD NUMERO CEP | CNF|NCN|CNC [CONTROLE [ARQUIVO]]", 1,
       4, tef},
      {"encerrantes", "DATAI DATAF ARQUIVO", 3, 3, encerrantes},
  };
  return tabela;
}

void uso(std::ostream& erros) {
  erros << "uso: emissor-paf [--pasta DIR] [--empresa N] [--responder sim|nao] [--ecf-log "
           "ARQUIVO] COMANDO\n";
  for (const ComandoPAF& comando : comandos()) {
    erros << "  " << comando.nome;
    if (*comando.argumentos != '\0') erros << ' ' << comando.argumentos;
    erros << '\n';
  }
  erros << "  (DATA: dd/mm/aaaa ou aaaa-mm-dd)\n";
}

}  // namespace

int ExecutaPAF(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
               std::ostream& saida, std::ostream& erros) {
  std::filesystem::path pasta = pastaPadrao;
  int empresa = 1;
  bool responderSim = true;
  std::filesystem::path logECF;
  QStringList posicionais;
  QStringList opcoes;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const bool temValor = i + 1 < argumentos.size();
    if (argumentos[i] == q("--pasta") && temValor) {
      pasta = argumentos[++i].toStdString();
    } else if (argumentos[i] == q("--empresa") && temValor &&
               driver::leInteiro(argumentos[i + 1]) > 0) {
      empresa = *driver::leInteiro(argumentos[++i]);
    } else if (argumentos[i] == q("--responder") && temValor &&
               (argumentos[i + 1] == q("sim") || argumentos[i + 1] == q("nao"))) {
      responderSim = argumentos[++i] == q("sim");
    } else if (argumentos[i] == q("--ecf-log") && temValor) {
      logECF = argumentos[++i].toStdString();
    } else if (argumentos[i].startsWith(q("--"))) {
      opcoes << argumentos[i];
      posicionais << argumentos[i];
    } else {
      posicionais << argumentos[i];
    }
  }
  const ComandoPAF* comando = nullptr;
  if (!posicionais.isEmpty()) {
    const QString nome = posicionais.takeFirst();
    for (const ComandoPAF& c : comandos()) {
      if (nome == q(c.nome)) comando = &c;
    }
  }
  // An option is the command's own when its usage names it ("[--apenas-movimentados]").
  bool opcoesDoComando = comando != nullptr;
  for (const QString& opcao : opcoes) {
    if (comando == nullptr || !q(comando->argumentos).split(u' ').contains(q("[%1]").arg(opcao))) {
      opcoesDoComando = false;
    }
  }
  if (!opcoesDoComando || posicionais.size() < comando->minimo ||
      posicionais.size() > comando->maximo) {
    uso(erros);
    return kFalhou;
  }

  app::DialogosDaLinhaDeComando dialogs(saida);
  dialogs.sim = responderSim;
  dialogs.limiteRepeticoes = 3;
  if (!driver::pastaComConfig(pasta, dialogs)) return kFalhou;
  app::TDmConexao conexao(pasta, dialogs);
  if (!conexao.DataModuleCreate()) return kFalhou;
  try {
    const fiscal::SystemClock relogio;
    app::gIDEmpresa = empresa;
    app::gModeloDocumento = 0;
    app::TDmFiscal dmFiscal(pasta, dialogs, relogio);
    const std::unique_ptr<TFuncoesPAF> paf = TFuncoesPAF::CrieInstancia(pasta, &conexao.ConexaoDBX);
    paf->Conectar(dmFiscal.FiscalECF1, dialogs);
    paf->ConectarEAD(dmFiscal.FiscalEAD1);
    paf->ConectarBalanca(dmFiscal.FiscalBAL1);
    app::TDmTorvane dmTorvane(conexao.ConexaoDBX, dialogs, pasta / "emissor-nfe", *paf, relogio);
    app::TDmAuxiliar dmAuxiliar(conexao.ConexaoDBX, dialogs, pasta);
    app::TDmClientes dmClientes(conexao.ConexaoDBX, dialogs, paf->gMascaraDec, relogio);
    const app::DefaultPafMoneySettings dinheiroPadrao;
    app::TDmProdutos dmProdutos(conexao.ConexaoDBX, dialogs, dinheiroPadrao, relogio);
    dmTorvane.setFiscal(dmFiscal);
    dmTorvane.setCupomFiscal(*paf);
    dmTorvane.setAuxiliar(dmAuxiliar);
    dmTorvane.setTerminal(*paf);
    dmTorvane.setRegistrosPAF(*paf);
    dmTorvane.setProdutos(dmProdutos.CdsProdutos);
    dmTorvane.setCadastros(dmProdutos, dmClientes);
    // The company's rows and configuration, as the login leaves them.
    const bool empresaLida = dmTorvane.Dados_Empresa(empresa) && dmTorvane.Dados_Config(empresa);
    if (empresaLida) dmTorvane.CarregaDadosEmpresa();
    ContextoPAF contexto{pasta,      conexao.ConexaoDBX, dialogs, dmFiscal, dmTorvane,
                         dmProdutos, dmClientes,         *paf,    saida,    empresa,
                         empresaLida};
    // The printer's log: each command this run gives it, appended.
    if (!logECF.empty()) dmFiscal.FiscalECF1.UsarArquivoLog(logECF);
    const int codigo = comando->executa(contexto, posicionais);
    saida.flush();
    return codigo;
  } catch (const EUso&) {
    uso(erros);
    return kFalhou;
  } catch (const std::exception& erro) {
    dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kFalhou;
  }
}

}  // namespace pos
