#include "app/tools/emissao_driver.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/dm_conexao.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/paf_arquivo_md5.h"
#include "app/nfe/consultas_nfe.h"
#include "app/nfe/dados_emissao_banco.h"
#include "app/nfe/emissao_nfe.h"
#include "app/routines/comando_do_shell.h"
#include "app/routines/erro_do_sistema.h"
#include "app/routines/nfe_autorizada.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/services/web_services.h"

namespace app::nfe {

namespace {

constexpr int kConcluido = 0;
constexpr int kRecusado = 1;
constexpr int kFalhou = 2;

const char* const kUso =
    "uso: emissor-emissao [--pasta DIR] [--empresa N] [--usuario U] [--responder sim|nao]\n"
    "                     [--entrada TEXTO]... [--finalidade 1|2|3|4] [--referencia CHAVE]...\n"
    "                     [--verbose] COMANDO\n"
    "  localizar DE ATE | validar PEDIDO | enviar PEDIDO | imprimir PEDIDO | email PEDIDO\n"
    "  cancelar PEDIDO JUSTIFICATIVA | cce PEDIDO TEXTO | consultar PEDIDO | status\n"
    "  recibo NUMERO | inutilizar CNPJ MODELO SERIE ANO INICIO FIM JUSTIFICATIVA\n"
    "  numero 55|65 [NOVO] | contingencia\n";

int codigo(const Resultado& r) {
  switch (r.desfecho) {
    case Desfecho::concluido:
      return kConcluido;
    case Desfecho::recusado:
      return kRecusado;
    case Desfecho::falhou:
      return kFalhou;
  }
  return kFalhou;
}

std::optional<int> inteiro(const QString& texto) {
  bool ok = false;
  const int valor = texto.toInt(&ok);
  if (!ok) return std::nullopt;
  return valor;
}

std::optional<fiscal::DateTime> dia(const QString& texto) {
  for (const QString& formato : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd")}) {
    const QDate data = QDate::fromString(texto, formato);
    if (data.isValid()) return fromQDate(data);
  }
  return std::nullopt;
}

// The program as the user types it from the current folder, so that a command it suggests runs
// as printed: "./programa/emissor-emissao" below it, "./emissor-emissao" in it, the whole path
// from elsewhere. A path below starts with "./": "X=1/emissor-emissao" would be read by the shell
// as the assignment of a variable.
QString programaDigitado() {
  const QString programa = QCoreApplication::applicationFilePath();
  const QString relativo = QDir::current().relativeFilePath(programa);
  if (relativo.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(relativo))
    return argumentoDoShell(programa);
  return argumentoDoShell(QStringLiteral("./") + relativo);
}

// The command line as typed, with `--responder sim` in front of the command's options.
QString comandoComSim(const QStringList& argumentos) {
  QStringList partes{programaDigitado(), QStringLiteral("--responder"), QStringLiteral("sim")};
  for (const QString& argumento : argumentos)
    partes << argumentoDoShell(argumento);
  return partes.join(QLatin1Char(' '));
}

// The crash points of the tests: the process ends at once, as a power cut would end it.
void interrompeEm(std::string_view ponto) {
  const char* alvo = std::getenv("EMISSOR_EMISSAO_INTERROMPER");
  if (alvo != nullptr && ponto == alvo) std::raise(SIGKILL);
}

// A tool's run does not wait before it signs the list of program files.
class SemEspera final : public fiscal::Sleeper {
 public:
  void sleep(std::chrono::milliseconds /*duration*/) const override {}
};

// A screen without windows: the wait window is not shown.
class SemTela final : public TelaEmissao {
 public:
  void mostraEspera(const QString& /*texto*/) override {}
  void fechaEspera() override {}
};

// One line of "chave=valor" pairs, values without line breaks.
std::string linha(std::initializer_list<std::pair<const char*, QString>> pares) {
  std::string texto;
  for (const auto& [chave, valor] : pares) {
    if (!texto.empty()) texto += ' ';
    QString limpo = valor;
    limpo.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    texto += std::string(chave) + "=" + limpo.toStdString();
  }
  return texto;
}

// The event of that type last registered for the order's note: its sequence, the authority's
// status and protocol, and its reason, as a line (none without such an event).
std::string linhaDoEvento(Database& conexao, const SituacaoPedido& pedido, const QString& tipo) {
  QSqlQuery q = conexao.execute(
      QStringLiteral("select first 1 n_seq_evento, cstat, protocolo, xmotivo from nfe_evento "
                     "where chave_nfe = :chave and tp_evento = :tipo order by n_seq_evento desc"),
      {pedido.chave, tipo});
  if (!q.next()) return {};
  return linha({{"tpEvento", tipo},
                {"nSeqEvento", q.value(0).toString()},
                {"cStat", q.value(1).toString()},
                {"nProt", q.value(2).toString().trimmed()},
                {"xMotivo", q.value(3).toString().trimmed()}}) +
         '\n';
}

// The company's NFC-e issued in contingency (or left pending) sent again as the point of sale
// does: each order a line with what it ended with. Done when every one is authorised, refused
// when the authority denied one, failed when one is still without an answer.
int Contingencia(TDmTorvane& dmTorvane, int empresa, std::ostream& saida) {
  Database& conexao = dmTorvane.conexao();
  const std::vector<int> pedidos = dmTorvane.PedidosContingencia(empresa);
  try {
    dmTorvane.AtualizaConfigFiscal(empresa, 1);
  } catch (const EConfiguracaoFiscal& erro) {
    dmTorvane.dialogs().showMessage(QString::fromUtf8(erro.what()));
    return kRecusado;
  }
  dmTorvane.GerarNFeContingencia(empresa);

  int resultado = kConcluido;
  for (const int pedido : pedidos) {
    QSqlQuery q = conexao.execute(
        QStringLiteral("select coalesce(chave_nfe, ''), coalesce(trim(status_nfe), ''), "
                       "coalesce(num_lote, '') from pedido where id = :id"),
        {pedido});
    if (!q.next()) continue;
    const QString chave = q.value(0).toString();
    const QString status = q.value(1).toString();
    saida << linha({{"pedido", QString::number(pedido)},
                    {"chave", chave},
                    {"cStat", status},
                    {"lote", q.value(2).toString()}})
          << '\n';
    if (chave.isEmpty())
      resultado = kFalhou;
    else if (!app::nfeAutorizada(status) && resultado == kConcluido)
      resultado = kRecusado;
  }
  saida.flush();
  return resultado;
}

}  // namespace

int ExecutaEmissao(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
                   const FabricaDanfes& danfes, std::ostream& saida, std::ostream& erros,
                   RegistroDeMensagens& registro) {
  std::filesystem::path pasta = pastaPadrao;
  int empresa = 1;
  QString usuario;
  bool verbose = false;
  // No question that loses something is answered yes unless the command line says so.
  DialogosDaLinhaDeComando dialogs(saida);
  dialogs.sim = false;
  dialogs.comoResponderSim = comandoComSim(argumentos);
  dialogs.aceitaEntrada = true;
  QStringList posicionais;
  // The answers to the questions of a note whose nature is not a sale.
  std::optional<fiscal::TpcnFinalidadeNFe> finalidade;
  std::vector<std::string> referencias;
  const auto uso = [&] {
    erros << kUso;
    return kFalhou;
  };
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString& argumento = argumentos[i];
    if (!argumento.startsWith(QStringLiteral("--"))) {
      posicionais << argumento;
      continue;
    }
    if (argumento == QStringLiteral("--verbose")) {
      verbose = true;
      continue;
    }
    if (i + 1 >= argumentos.size()) return uso();
    const QString& valor = argumentos[++i];
    if (argumento == QStringLiteral("--pasta")) {
      pasta = valor.toStdString();
    } else if (argumento == QStringLiteral("--empresa")) {
      const auto numero = inteiro(valor);
      if (!numero) return uso();
      empresa = *numero;
    } else if (argumento == QStringLiteral("--usuario")) {
      usuario = valor;
    } else if (argumento == QStringLiteral("--responder")) {
      if (valor != QStringLiteral("sim") && valor != QStringLiteral("nao")) return uso();
      dialogs.sim = valor == QStringLiteral("sim");
      dialogs.comoResponderSim.clear();
    } else if (argumento == QStringLiteral("--entrada")) {
      dialogs.entradas.push_back(valor);
    } else if (argumento == QStringLiteral("--finalidade")) {
      const auto numero = inteiro(valor);
      if (!numero || *numero < 1 || *numero > 4) return uso();
      finalidade = static_cast<fiscal::TpcnFinalidadeNFe>(*numero - 1);
    } else if (argumento == QStringLiteral("--referencia")) {
      referencias.push_back(valor.trimmed().toStdString());
    } else {
      erros << "Opção desconhecida: \"" << argumento.toStdString() << "\".\n";
      return uso();
    }
  }
  pasta = std::filesystem::absolute(pasta);
  if (verbose) {
    registro.mostraNosErros();
  } else {
    registro.gravaEm(pasta / "emissor-emissao.log");
  }
  if (posicionais.isEmpty()) return uso();
  const QString comando = posicionais.takeFirst();
  const QStringList& args = posicionais;
  static const std::map<QString, int> kArgumentos = {
      {QStringLiteral("localizar"), 2},  {QStringLiteral("validar"), 1},
      {QStringLiteral("enviar"), 1},     {QStringLiteral("imprimir"), 1},
      {QStringLiteral("email"), 1},      {QStringLiteral("cancelar"), 2},
      {QStringLiteral("cce"), 2},        {QStringLiteral("consultar"), 1},
      {QStringLiteral("status"), 0},     {QStringLiteral("recibo"), 1},
      {QStringLiteral("inutilizar"), 7}, {QStringLiteral("contingencia"), 0}};
  if (comando == QStringLiteral("numero")) {
    if (args.isEmpty() || args.size() > 2 ||
        (args[0] != QStringLiteral("55") && args[0] != QStringLiteral("65")))
      return uso();
  } else {
    const auto esperado = kArgumentos.find(comando);
    if (esperado == kArgumentos.end()) {
      erros << "Comando desconhecido: \"" << comando.toStdString() << "\".\n";
      return uso();
    }
    if (esperado->second != args.size()) return uso();
  }
  // Only the validation builds a note and asks its questions.
  if ((finalidade || !referencias.empty()) && comando != QStringLiteral("validar")) {
    dialogs.showMessage(QStringLiteral(
        "As opções --finalidade e --referencia respondem às perguntas da validação da nota: use-as "
        "com o comando validar."));
    return kRecusado;
  }
  if (!referencias.empty() && !finalidade) {
    dialogs.showMessage(QStringLiteral(
        "A nota referenciada (--referencia) responde à pergunta que segue a da finalidade: "
        "informe também a finalidade com --finalidade 1|2|3|4 (1-Normal, 2-Complementar, "
        "3-Ajuste, 4-Devolução)."));
    return kRecusado;
  }
  const bool comPedido =
      comando != QStringLiteral("localizar") && comando != QStringLiteral("status") &&
      comando != QStringLiteral("recibo") && comando != QStringLiteral("inutilizar") &&
      comando != QStringLiteral("numero") && comando != QStringLiteral("contingencia");
  std::optional<int> pedido;
  if (comPedido) {
    pedido = inteiro(args[0]);
    if (!pedido || *pedido <= 0) {
      dialogs.showMessage(
          QStringLiteral("Número de pedido inválido: \"%1\". Informe o número do pedido só com "
                         "dígitos.")
              .arg(args[0]));
      return kRecusado;
    }
  }

  // The period of the list, refused before the database is opened.
  std::optional<fiscal::DateTime> de;
  std::optional<fiscal::DateTime> ate;
  if (comando == QStringLiteral("localizar")) {
    de = dia(args[0]);
    ate = dia(args[1]);
    for (const auto& [data, texto] : {std::pair{de, args[0]}, std::pair{ate, args[1]}}) {
      if (!data) {
        dialogs.showMessage(
            QStringLiteral("Data inválida: \"%1\". Informe a data como dd/mm/aaaa.").arg(texto));
        return kRecusado;
      }
    }
    if (*ate < *de) {
      dialogs.showMessage(
          QStringLiteral("A data inicial (%1) é posterior à data final (%2). Informe primeiro a "
                         "data mais antiga.")
              .arg(args[0], args[1]));
      return kRecusado;
    }
  }

  // The program folder: its config.ini names the database, which is never created here.
  if (!std::filesystem::exists(pasta / "config.ini")) {
    dialogs.showMessage(QStringLiteral("Erro: config.ini não encontrado em %1.")
                            .arg(QString::fromStdString(pasta.string())));
    return kFalhou;
  }
  TDmConexao conexao(pasta, dialogs);
  if (!conexao.DataModuleCreate()) return kFalhou;

  try {
    const fiscal::SystemClock relogio;
    SemPontoDeVenda paf;
    paf.setOperatorName(usuario);
    gIDEmpresa = empresa;
    gModeloDocumento = 0;
    TDmFiscal dmFiscal(pasta, dialogs, relogio, danfes ? danfes(pasta) : TDanfesFiscais{});
    dmFiscal.FiscalNFe1.OnStatusChange = [](fiscal::TFiscalNFe& nfe) {
      if (nfe.Status() == fiscal::stNFeRecepcao) interrompeEm("recepcao");
    };
    TDmTorvane dmTorvane(conexao.ConexaoDBX, dialogs, pasta / "emissor-nfe", paf, relogio);
    dmTorvane.setFiscal(dmFiscal);
    // The company's row brings its settings along (read when the row becomes current); they are
    // read here only when that did not happen.
    const auto configuracaoLida = [&] {
      ClientDataSet& config = dmTorvane.CdsConfig;
      return config.active() && !config.isEmpty() &&
             config.fieldByName(QStringLiteral("ID_EMPRESA")).asInteger() == empresa;
    };
    if (!dmTorvane.Dados_Empresa(empresa) ||
        (!configuracaoLida() && !dmTorvane.Dados_Config(empresa))) {
      dialogs.showMessage(QStringLiteral("Empresa %1 não encontrada.").arg(empresa));
      return kFalhou;
    }
    // The signed list of the program folder's files, whose digest every note carries, made as
    // the program's start makes it when a note first asks for it (a command that makes no note
    // reads no program file); while it cannot be made, the standing signed list's once its
    // signature is verified, else the note is refused.
    const SemEspera semEspera;
    paf.geraLista = [&] {
      return GeraArquivoMD5(pasta, dmTorvane.CdsDadosTecnicos, dmFiscal.FiscalEAD1, semEspera,
                            [&dialogs](const QString& aviso) { dialogs.warning(aviso); });
    };
    paf.listaVigente = [&] { return ResumoDaListaVigente(pasta, dmFiscal.FiscalEAD1); };
    dmTorvane.CarregaDadosEmpresa();
    if (comando == QStringLiteral("contingencia")) return Contingencia(dmTorvane, empresa, saida);
    DadosEmissaoBanco dados(conexao.ConexaoDBX, dmTorvane);
    // The fuel station, whose fuellings an authorised or cancelled note marks.
    const DefaultPafMoneySettings dinheiro;
    TDmProdutos dmProdutos(conexao.ConexaoDBX, dialogs, dinheiro, relogio);
    TDmPosto dmPosto(conexao.ConexaoDBX, dialogs, dmTorvane, dmProdutos, pasta, relogio);
    dmPosto.setFiscalECF(&dmFiscal.FiscalECF1);
    dmTorvane.setPosto(dmPosto);
    SemTela tela;
    EmissaoNFe emissao(ContextoEmissao{dados,
                                       dmFiscal,
                                       dmTorvane,
                                       tela,
                                       dialogs,
                                       relogio,
                                       empresa,
                                       {},
                                       [](std::string_view estagio) { interrompeEm(estagio); }});
    const auto fim = [&](const Resultado& r) {
      interrompeEm("fim");
      if (pedido) {
        if (const auto p = dados.pedido(*pedido)) {
          saida << linha({{"pedido", QString::number(p->id)},
                          {"chave", p->chave},
                          {"status", p->status},
                          {"protocolo", p->protocolo},
                          {"recibo", p->recibo},
                          {"lote", p->lote},
                          {"numero", p->numeroDoc},
                          {"cancelado", p->cancelado ? QStringLiteral("S") : QStringLiteral("N")}})
                << '\n';
          if (!p->arquivoXml.isEmpty()) saida << linha({{"arquivo", p->arquivoXml}}) << '\n';
        }
      }
      if (!r.concluido()) saida << linha({{"estagio", r.estagio}}) << '\n';
      saida.flush();
      return codigo(r);
    };

    if (comando == QStringLiteral("recibo") || comando == QStringLiteral("inutilizar")) {
      std::string resposta;
      Resultado r;
      if (comando == QStringLiteral("recibo")) {
        ConsultasNFe consultas(dados, dmFiscal, dialogs, empresa);
        r = consultas.Abre();
        if (r.concluido()) r = consultas.ConsultaRecibo(args[0], resposta);
      } else {
        InutilizacaoNFe inutilizacao(dados, dmFiscal, dialogs, empresa,
                                     [](std::string_view estagio) { interrompeEm(estagio); });
        r = inutilizacao.Abre();
        if (r.concluido())
          r = inutilizacao.Inutiliza(
              {args[0], args[1], args[2], args[3], args[4], args[5], args[6]}, resposta);
      }
      if (!resposta.empty())
        saida << linha({{"resposta", QString::fromStdString(resposta)}}) << '\n';
      return fim(r);
    }

    const Resultado aberta = emissao.Abre();
    if (!aberta.concluido()) return fim(aberta);
    if (comando == QStringLiteral("localizar")) {
      FiltroPedidos filtro;
      filtro.dataInicial = *de;
      filtro.dataFinal = *ate;
      filtro.idEmpresa = empresa;
      const Resultado r = emissao.Localiza(filtro);
      ClientDataSet& lista = dados.lista();
      if (r.concluido()) {
        const auto campo = [&](const char* nome) {
          return lista.fieldByName(QString::fromUtf8(nome)).asString().trimmed();
        };
        for (lista.first(); !lista.eof(); lista.next()) {
          saida << linha({{"pedido", campo("ID")},
                          {"numero", campo("NUMERO_DOC")},
                          {"chave", campo("CHAVE_NFE")},
                          {"status", campo("STATUS_NFE")},
                          {"situacao", SituacaoDaNFe(campo("CHAVE_NFE"), campo("STATUS_NFE"),
                                                     campo("CANCELADO") == QStringLiteral("S"),
                                                     campo("TIPO_CLASSIFICACAO").toInt())},
                          {"cliente", campo("CLIENTE")}})
                << '\n';
        }
        for (const FaixaInutilizada& f : emissao.inutilizacoes())
          saida << linha({{"inutilizados", QStringLiteral("%1-%2").arg(f.inicio).arg(f.fim)},
                          {"modelo", QString::number(f.modelo)},
                          {"serie", QString::number(f.serie)},
                          {"protocolo", f.protocolo},
                          {"data", defaultDateTimeText(f.data)}})
                << '\n';
      }
      return fim(r);
    }
    if (comando == QStringLiteral("numero")) {
      Resultado r;
      if (args.size() == 2) {
        const int anterior = emissao.ConsultaNumero(args[0]).toInt();
        r = emissao.GravaNumero(args[0], args[1]);
        // Numbers skipped are voided at the authority, or the month's files show a gap.
        const int novo = args[1].trimmed().toInt();
        if (r.concluido() && novo > anterior) {
          QStringList comandoInutilizar{programaDigitado()};
          // The options that name the folder, the company and the user, as typed.
          for (qsizetype i = 0; i + 1 < argumentos.size(); ++i) {
            const QString& opcao = argumentos[i];
            if (!opcao.startsWith(QStringLiteral("--")) || opcao == QStringLiteral("--verbose"))
              continue;
            const QString& valor = argumentos[i + 1];
            ++i;
            if (opcao == QStringLiteral("--pasta") || opcao == QStringLiteral("--empresa") ||
                opcao == QStringLiteral("--usuario"))
              comandoInutilizar << opcao << argumentoDoShell(valor);
          }
          const QString cnpj = QString::fromStdString(
              fiscal::KeepDigits(dmTorvane.CdsEmpresa.fieldByName(QStringLiteral("CNPJ_CPF"))
                                     .asString()
                                     .toStdString()));
          const QString ano =
              QString::number(relogio.now().parts().year % 100).rightJustified(2, QLatin1Char('0'));
          comandoInutilizar << QStringLiteral("inutilizar") << cnpj << args[0]
                            << QString::number(kSerieNFe) << ano << QString::number(anterior + 1)
                            << QString::number(novo)
                            << argumentoDoShell(
                                   QStringLiteral("Numeração pulada na alteração do número"));
          const QString faixa =
              anterior + 1 == novo
                  ? QStringLiteral(
                        "O número %1 ficou sem uso: se não foi emitido em outro "
                        "sistema, inutilize-o na SEFAZ com")
                        .arg(novo)
                  : QStringLiteral(
                        "Os números %1 a %2 ficaram sem uso: se não foram emitidos em "
                        "outro sistema, inutilize-os na SEFAZ com")
                        .arg(anterior + 1)
                        .arg(novo);
          dialogs.showMessage(faixa + QLatin1Char(' ') + comandoInutilizar.join(QLatin1Char(' ')));
        }
      }
      saida << linha({{"numero", emissao.ConsultaNumero(args[0])}}) << '\n';
      return fim(r);
    }
    if (comando == QStringLiteral("status")) return fim(emissao.StatusServico());
    if (comando == QStringLiteral("validar")) {
      // Nobody is at a console to answer the note's questions: the options answer them, and an
      // order whose nature asks them is refused without them, before it takes a number.
      std::optional<RespostasDaNota> respostas;
      if (finalidade) respostas = RespostasDaNota{*finalidade, referencias};
      emissao.respondePerguntas(
          respostas,
          QStringLiteral("A natureza \"%1\" do pedido %2 não é de venda: a nota pergunta a "
                         "finalidade e as notas referenciadas. Repita o comando com --finalidade "
                         "1|2|3|4 (1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução) e, para cada "
                         "nota referenciada, --referencia CHAVE (a chave de acesso de 44 "
                         "dígitos)."));
      return fim(emissao.Valida(pedido, false, {}));
    }
    if (comando == QStringLiteral("enviar")) {
      QString lote;
      return fim(emissao.Envia(pedido, lote));
    }
    if (comando == QStringLiteral("imprimir")) return fim(emissao.Imprime(pedido));
    if (comando == QStringLiteral("email")) return fim(emissao.EnviaEmail(pedido));
    if (comando == QStringLiteral("consultar")) {
      const Resultado r = emissao.ConsultaEAtualiza(pedido);
      // What the authority answered about the note, whatever the order kept of it.
      const fiscal::TNFeConsulta& consulta = dmFiscal.FiscalNFe1.WebServices().Consulta();
      if (consulta.cStat > 0) {
        saida << linha({{"cStat", QString::number(consulta.cStat)},
                        {"nProt", QString::fromStdString(consulta.protNFe.nProt)},
                        {"xMotivo", QString::fromStdString(consulta.XMotivo)}})
              << '\n';
      }
      return fim(r);
    }
    Resultado r;
    if (comando == QStringLiteral("cancelar")) {
      r = emissao.PreparaCancelamento(pedido);
      if (r.concluido()) r = emissao.Cancela(pedido, args[1]);
    } else {
      // cce: the text typed in the correction box.
      dialogs.argumentosDoComando.push_back(args[1]);
      r = emissao.CartaCorrecao(pedido);
    }
    if (r.concluido()) {
      const QString tipo = comando == QStringLiteral("cancelar") ? QStringLiteral("110111")
                                                                 : QStringLiteral("110110");
      saida << linhaDoEvento(conexao.ConexaoDBX, dados.pedido(*pedido).value_or(SituacaoPedido{}),
                             tipo);
    }
    return fim(r);
  } catch (const std::system_error& erro) {
    dialogs.showMessage(QStringLiteral("Erro do sistema: %1.").arg(ErroDoSistema(erro)));
    return kFalhou;
  } catch (const std::exception& erro) {
    dialogs.showMessage(QString::fromUtf8(erro.what()));
    return kFalhou;
  }
}

}  // namespace app::nfe
