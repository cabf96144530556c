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

#include "app/modules/dm_conexao.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_queries.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// One line of "chave=valor" pairs, values without line breaks.
std::string linha(std::initializer_list<std::pair<QString, QString>> pares) {
  std::string texto;
  for (const auto& [chave, valor] : pares) {
    if (!texto.empty()) texto += ' ';
    QString limpo = valor;
    limpo.replace(u'\r', u' ').replace(u'\n', u' ');
    texto += (chave + q("=") + limpo).toStdString();
  }
  return texto + '\n';
}

std::optional<int> inteiro(const QString& texto) {
  bool ok = false;
  const int valor = texto.toInt(&ok);
  if (!ok) return std::nullopt;
  return valor;
}

std::optional<fiscal::DateTime> dia(const QString& texto) {
  for (const QString& formato : {q("dd/MM/yyyy"), q("yyyy-MM-dd")}) {
    const QDate data = QDate::fromString(texto, formato);
    if (data.isValid()) return app::fromQDate(data);
  }
  return std::nullopt;
}

std::optional<double> numero(const QString& texto) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double valor = fiscal::ParseFloatOr(texto.toStdString(), nan);
  if (valor != valor) return std::nullopt;
  return valor;
}

// Money and totals with "." and two decimals.
QString dinheiro(double valor) {
  return QString::fromStdString(fiscal::FormatFloatPlain('.', "0.00", valor));
}

// An argument that is not what the command takes: the usage, as for a wrong command line.
class EUso : public std::runtime_error {
 public:
  EUso() : std::runtime_error("uso") {}
};

template <typename T>
T exige(const std::optional<T>& valor) {
  if (!valor) throw EUso();
  return *valor;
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
  const fiscal::DateTime data = exige(dia(argumentos[0]));
  const int tipo = exige(inteiro(argumentos[2]));
  const double valor = exige(numero(argumentos[3]));
  bool somar = true;
  if (argumentos.size() == 5) {
    if (argumentos[4] != q("subtrai")) throw EUso();
    somar = false;
  }
  if (!c.dmTorvane.GravaRegistroA2(data, argumentos[1], tipo, valor, somar)) return kFalhou;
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
      exige(inteiro(argumentos[0])), exige(inteiro(argumentos[1])), exige(inteiro(argumentos[2])));
  c.saida << linha({{q("grade"), existe ? q("S") : q("N")}});
  return kConcluido;
}

int saldoCaixa(ContextoPAF& c, const QStringList& argumentos) {
  const double saldo = c.paf.RetornaSaldoCaixa(argumentos[0], exige(dia(argumentos[1])));
  c.saida << linha({{q("saldo"), dinheiro(saldo)}});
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
      {"importa-dav", "ARQUIVO", 1, 1, importaDav},
  };
  return tabela;
}

void uso(std::ostream& erros) {
  erros << "uso: emissor-paf [--pasta DIR] COMANDO\n";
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
  QStringList posicionais;
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    if (argumentos[i] == q("--pasta") && i + 1 < argumentos.size()) {
      pasta = argumentos[++i].toStdString();
    } else if (argumentos[i].startsWith(q("--"))) {
      uso(erros);
      return kFalhou;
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
  if (comando == nullptr || posicionais.size() < comando->minimo ||
      posicionais.size() > comando->maximo) {
    uso(erros);
    return kFalhou;
  }

  app::DialogosDaLinhaDeComando dialogs(saida);
  // The program folder: its config.ini names the database, which is never created here.
  pasta = std::filesystem::absolute(pasta);
  if (!std::filesystem::exists(pasta / "config.ini")) {
    dialogs.showMessage(
        q("Erro: config.ini não encontrado em %1.").arg(QString::fromStdString(pasta.string())));
    return kFalhou;
  }
  app::TDmConexao conexao(pasta, dialogs);
  if (!conexao.DataModuleCreate()) return kFalhou;
  try {
    const fiscal::SystemClock relogio;
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    app::TDmFiscal dmFiscal(pasta, dialogs, relogio);
    const std::unique_ptr<TFuncoesPAF> paf = TFuncoesPAF::CrieInstancia(pasta, &conexao.ConexaoDBX);
    paf->Conectar(dmFiscal.FiscalECF1, dialogs);
    paf->ConectarEAD(dmFiscal.FiscalEAD1);
    paf->ConectarBalanca(dmFiscal.FiscalBAL1);
    app::TDmTorvane dmTorvane(conexao.ConexaoDBX, dialogs, pasta / "emissor-nfe", *paf, relogio);
    dmTorvane.setFiscal(dmFiscal);
    dmTorvane.setCupomFiscal(*paf);
    ContextoPAF contexto{pasta, conexao.ConexaoDBX, dialogs, dmFiscal, dmTorvane, *paf, saida};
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
