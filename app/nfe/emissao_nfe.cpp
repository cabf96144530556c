#include "app/nfe/emissao_nfe.h"

#include <QFileInfo>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "app/data/database.h"
#include "app/modules/dm_torvane.h"
#include "app/nfe/espera.h"
#include "app/nfe/execucao.h"
#include "app/nfe/falha_de_comunicacao.h"
#include "app/nfe/tabela_de_servicos.h"
#include "app/pedidos/contexto_pedido.h"
#include "app/routines/library_text.h"
#include "app/routines/natureza_da_operacao.h"
#include "app/routines/nfe_autorizada.h"
#include "app/routines/nfe_numero.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/dfe_http.h"
#include "fiscal/dfe/messages/xml_resposta.h"
#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/services/web_services.h"

Q_LOGGING_CATEGORY(lcNFe, "emissor.nfe", QtInfoMsg)

namespace app::nfe {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString s(const std::string& text) {
  return QString::fromStdString(text);
}

const char* const kTitulo = "Emissor de NFe";
const char* const kNaoLibera =
    "Não é permitido retirar a validação de NFe enviada, autorizada ou cancelada!";

void informa(DialogService& dialogs, const QString& texto) {
  dialogs.messageBox(texto, q(kTitulo), MessageIcon::information, MessageButtons::ok);
}

bool confirma(DialogService& dialogs, const QString& texto) {
  return dialogs.messageBox(texto, q("Confirmação"), MessageIcon::question,
                            MessageButtons::yesNo) == MessageAnswer::yes;
}

int codigo(const QString& status) {
  bool ok = false;
  const int valor = status.toInt(&ok);
  return ok ? valor : -1;
}

// Authorised: the only notes that are printed as valid, e-mailed, cancelled or corrected.
bool autorizada(const QString& status) {
  return app::nfeAutorizada(status);
}

// Cancelled by the authority, by our own cancellation event, or marked so on the order.
bool cancelada(const SituacaoPedido& pedido) {
  return pedido.cancelado || app::nfeCancelada(pedido.status);
}

// A rejection: the note was refused and may be validated again. Denials (301-303) and "key
// already used" (204) are final.
bool rejeicao(const QString& status) {
  const int c = codigo(status);
  return c >= 200 && c != 204 && c != 301 && c != 302 && c != 303;
}

QString digitos(const QString& texto) {
  return s(SomenteNumeros(texto.toStdString()));
}

// How the note of the order is named to the operator: its model as its key says (an NFC-e is
// model 65), its number and its order.
QString nomeDaNFe(const SituacaoPedido& pedido) {
  const QString modelo =
      digitos(pedido.chave).mid(20, 2) == QStringLiteral("65") ? q("NFC-e") : q("NF-e");
  bool ok = false;
  const int numero = pedido.numeroDoc.toInt(&ok);
  return ok ? q("%1 nº %2 do pedido %3").arg(modelo).arg(numero).arg(pedido.id)
            : q("%1 do pedido %2").arg(modelo).arg(pedido.id);
}

// No row selected, or an order that is not there.
QString pedidoAusente(std::optional<int> idPedido) {
  if (!idPedido) return q("É necessário selecionar o pedido!");
  return q("Pedido %1 não encontrado. Verifique o número do pedido.").arg(*idPedido);
}

QString pedidoCancelado(const SituacaoPedido& pedido) {
  if (!pedido.chave.isEmpty()) {
    return q("O pedido %1 está cancelado: a NF-e %2, validada antes do cancelamento, não é "
             "enviada. Se a venda vale, lance-a num novo pedido; o número dessa nota fica sem uso "
             "e pode ser inutilizado.")
        .arg(pedido.id)
        .arg(pedido.chave);
  }
  return q("O pedido %1 está cancelado: ele não vira NF-e. Se a venda vale, lance-a num novo "
           "pedido.")
      .arg(pedido.id);
}

// Order `idPedido` read under its lock into `pedido` (nothing when none is chosen); false when
// another terminal holds it.
bool lePedidoTravado(DadosEmissao& dados, std::optional<int> idPedido,
                     std::optional<SituacaoPedido>& pedido) {
  if (!idPedido) return true;
  try {
    pedido = dados.pedidoTravado(*idPedido);
    return true;
  } catch (const EDatabaseConflict&) {
    return false;
  }
}

QString pedidoNaoFinalizado(const SituacaoPedido& pedido) {
  return q("O pedido %1 não está finalizado. Finalize o pedido antes de validar a NF-e.")
      .arg(pedido.id);
}

// A service order that carries its service note's number makes no NF-e: said before any question.
std::optional<QString> recusaDaOrdemDeServico(const SituacaoPedido& pedido) {
  return RecusaNFeDaOrdemDeServico(pedido.id, pedido.tipoClassificacao, pedido.numeroDoc,
                                   pedido.chave);
}

// Why the order's note is not one that can be `acao` ("cancelar", ...), and what comes first.
QString naoAutorizada(const SituacaoPedido& pedido, const char* acao) {
  if (pedido.chave.isEmpty()) {
    return q("Valide e envie a NF-e do pedido %1 antes de %2.").arg(pedido.id).arg(q(acao));
  }
  if (cancelada(pedido)) return q("A NF-e do pedido %1 está cancelada.").arg(pedido.id);
  if (pedido.status.isEmpty())
    return q("Envie a NF-e do pedido %1 antes de %2.").arg(pedido.id).arg(q(acao));
  return q("A NF-e do pedido %1 não está autorizada (situação %2): não é possível %3.")
      .arg(pedido.id)
      .arg(pedido.status, q(acao));
}

// The receipt time as the protocol writes it (with its UTC offset), from the protocol inside
// `xml` (a processed note or a query's answer); empty when there is none. A processed note ends
// with its protocol: that element alone is read, not the note again.
QString dhRecbtoDoProtocolo(const std::string& xml) {
  std::string_view trecho = xml;
  const auto inicio = trecho.find("<protNFe");
  const auto fim = trecho.find("</protNFe>", inicio == std::string_view::npos ? 0 : inicio);
  if (inicio != std::string_view::npos && fim != std::string_view::npos)
    trecho = trecho.substr(inicio, fim + std::string_view("</protNFe>").size() - inicio);
  const fiscal::XmlResposta documento(trecho);
  const xmlNode* protocolo = documento.Elemento("infProt");
  if (protocolo == nullptr) return {};
  return s(fiscal::XmlResposta::Texto(protocolo, "dhRecbto"));
}

bool processada(const std::string& xml) {
  return xml.find("<protNFe") != std::string::npos;
}

// Keeps the unit's work and ends it, so that the next unit is one of its own.
// The file a validation wrote for its note, removed unless the note is kept with its number: a
// note that is not made leaves nothing in the month's folder.
class ArquivoDaTentativa {
 public:
  ArquivoDaTentativa() = default;
  ArquivoDaTentativa(const ArquivoDaTentativa&) = delete;
  ArquivoDaTentativa& operator=(const ArquivoDaTentativa&) = delete;
  ~ArquivoDaTentativa() {
    std::error_code erro;
    if (!nome_.empty()) std::filesystem::remove(nome_, erro);
  }
  void escrito(const std::string& nome) { nome_ = nome; }
  void mantem() { nome_.clear(); }

 private:
  std::string nome_;
};

// The characters of an access key that name the note's number: state, month, issuer, model,
// series and number.
constexpr std::size_t kPrefixoDoNumero = 34;

// The files of `arquivo`'s folder of earlier attempts at the note's number ("<key>-nfe.xml" whose
// key names the same number but is another) that the database never kept: a number that went to
// this note keeps no file of theirs.
void removeTentativasAnteriores(DadosEmissao& dados, const std::filesystem::path& arquivo,
                                const QString& chave) {
  namespace fs = std::filesystem;
  constexpr std::size_t kDigitosChave = 44;
  const std::string nossa = chave.toStdString();
  if (nossa.size() != kDigitosChave) return;
  std::error_code erro;
  for (fs::directory_iterator i(arquivo.parent_path(), erro), fim; !erro && i != fim;
       i.increment(erro)) {
    const std::string nome = i->path().filename().string();
    if (nome.size() != kDigitosChave + 8 || nome.compare(kDigitosChave, 8, "-nfe.xml") != 0)
      continue;
    const std::string outra = nome.substr(0, kDigitosChave);
    if (outra == nossa || outra.compare(0, kPrefixoDoNumero, nossa, 0, kPrefixoDoNumero) != 0)
      continue;
    if (dados.xmlGuardado(QString::fromStdString(outra))) continue;
    std::error_code remocao;
    fs::remove(i->path(), remocao);
  }
}

void conclui(std::unique_ptr<UnidadeDeTrabalho>& unidade) {
  unidade->confirma();
  unidade.reset();
}

// The component's own send journal left unwritten for one send: the open row of NFE_ENVIO,
// committed before the post, is that send's journal, and a key it holds open is asked about
// before the note goes again.
class SemDiarioDoComponente {
 public:
  explicit SemDiarioDoComponente(fiscal::TArquivosConfNFe& arquivos)
      : arquivos_(arquivos), antes_(arquivos.DiarioDeEnvios) {
    arquivos_.DiarioDeEnvios = false;
  }
  ~SemDiarioDoComponente() { arquivos_.DiarioDeEnvios = antes_; }
  SemDiarioDoComponente(const SemDiarioDoComponente&) = delete;
  SemDiarioDoComponente& operator=(const SemDiarioDoComponente&) = delete;

 private:
  fiscal::TArquivosConfNFe& arquivos_;
  bool antes_;
};

}  // namespace

EmissaoNFe::EmissaoNFe(ContextoEmissao contexto) : c_(std::move(contexto)) {
  visualizarAnterior_ = nfe().OnVisualizar;
  nfe().OnVisualizar = [this](const std::string& texto) { c_.dialogs.showMessage(s(texto)); };
}

EmissaoNFe::~EmissaoNFe() {
  nfe().OnVisualizar = visualizarAnterior_;
}

fiscal::TFiscalNFe& EmissaoNFe::nfe() {
  return c_.fiscal.FiscalNFe1;
}

Resultado EmissaoNFe::recusa(Execucao& e, const QString& texto) {
  c_.dialogs.warning(texto);
  return e.recusa(texto);
}

QString EmissaoNFe::explicaFalha(const std::exception& erro, const QString& depois) {
  return ExplicaFalhaDeComunicacao(erro, nfe().Transporte(), depois);
}

void EmissaoNFe::explicaFalhasDeComunicacao(Execucao& e, const QString& depois) {
  e.explicaFalhas(
      [this, depois](const std::exception& erro) { return explicaFalha(erro, depois); });
}

int EmissaoNFe::ambiente() {
  return nfe().Configuracoes().WebServices().Ambiente == fiscal::taProducao ? 1 : 2;
}

QString EmissaoNFe::uf() {
  return s(nfe().Configuracoes().WebServices().UF());
}

bool EmissaoNFe::configurado(Execucao& e, Chamada chamada) {
  e.estagio("configuracao");
  if (!configurado_) {
    c_.dialogs.showMessage(erroConfiguracao_);
    return false;
  }
  if (chamada == Chamada::autoridade) RelerTabelaDeServicos(nfe());
  return true;
}

Resultado EmissaoNFe::Abre() {
  Execucao e("Abrir", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&] {
    e.estagio("configuracao");
    configurado_ = false;
    erroConfiguracao_ = q("A configuração da NF-e não foi aplicada.");
    try {
      c_.dados.aplicaConfiguracao(c_.idEmpresa);
    } catch (const EConfiguracaoFiscal& erro) {
      erroConfiguracao_ = q(erro.what());
      c_.dialogs.showMessage(erroConfiguracao_);
      return e.recusa(erroConfiguracao_);
    }
    configurado_ = true;
    return Resultado::feito();
  });
}

QString EmissaoNFe::rotuloAmbiente() {
  const bool homologacao = configurado_
                               ? nfe().Configuracoes().WebServices().Ambiente != fiscal::taProducao
                               : c_.dados.configuracao().ambiente != 0;
  return homologacao ? q("Ambiente: Homologação") : q("Ambiente: Produção");
}

Resultado EmissaoNFe::Localiza(const FiltroPedidos& filtro) {
  Execucao e("Localizar Pedidos", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&] {
    e.estagio("lista");
    c_.dados.localiza(filtro);
    filtro_ = filtro;
    e.estagio("inutilizacoes");
    inutilizacoes_ = c_.dados.inutilizacoesNoPeriodo(filtro.idEmpresa, ambiente(),
                                                     filtro.dataInicial, filtro.dataFinal);
    return Resultado::feito();
  });
}

void EmissaoNFe::relista(int idPedido) {
  if (!filtro_) return;
  c_.dados.localiza(*filtro_);
  c_.dados.lista().locate(q("ID"), {idPedido});
}

void EmissaoNFe::releLinha(int idPedido) {
  if (filtro_) c_.dados.relePedido(*filtro_, idPedido);
}

bool EmissaoNFe::carregaNFeDoBanco(const SituacaoPedido& pedido) {
  fiscal::TNotasFiscais& notas = nfe().NotasFiscais();
  notas.Clear();
  if (pedido.chave.isEmpty()) return false;
  const std::optional<std::string> xml = c_.dados.xmlGuardado(pedido.chave);
  if (!xml) return false;
  notas.LoadFromString(*xml);
  if (notas.Count() == 0) return false;
  fiscal::NotaFiscal& nota = notas.Items(0);
  // The order's own file stays the note's copy on disk; a missing one is written again.
  std::error_code erro;
  if (!pedido.arquivoXml.isEmpty() &&
      std::filesystem::exists(pedido.arquivoXml.toStdString(), erro)) {
    nota.SetNomeArq(pedido.arquivoXml.toStdString());
  } else if (!pedido.arquivoXml.isEmpty()) {
    nota.GravarXML();
  }
  return true;
}

Resultado EmissaoNFe::Valida(std::optional<int> idPedido, bool apropria, const QString& lote) {
  Execucao e("1-Validar NFe", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    // The order read, numbered, its note stored and its columns written: one unit of work, kept
    // at the end or given back whole.
    auto unidade = c_.dados.iniciaUnidade();
    e.estagio("selecao");
    std::optional<SituacaoPedido> pedido;
    // Locked until the note is stored: no terminal closes, reopens or cancels it meanwhile.
    if (!lePedidoTravado(c_.dados, idPedido, pedido))
      return recusa(e, PedidoGravadoEmOutroTerminal(*idPedido));
    if (!pedido) return recusa(e, pedidoAusente(idPedido));
    if (const auto servico = recusaDaOrdemDeServico(*pedido)) return recusa(e, *servico);
    if (pedido->cancelado && pedido->chave.isEmpty()) return recusa(e, pedidoCancelado(*pedido));
    if (!pedido->finalizado && pedido->chave.isEmpty())
      return recusa(e, pedidoNaoFinalizado(*pedido));
    if (!c_.dados.emailCliente(pedido->idCliente)) {
      c_.dialogs.warning(q("Cliente não esta cadastrado. Verifique!"));
      return e.recusa();
    }
    if (!c_.dados.temItens(pedido->id)) {
      c_.dialogs.warning(q("Não há itens para este pedido. Verifique!"));
      return e.recusa();
    }
    if (pedido->natop.trimmed().isEmpty()) {
      informa(c_.dialogs, q("Lançamento sem a NATOP. Verifique!!!"));
      return e.recusa(q("Lançamento sem a NATOP. Verifique!!!"));
    }
    // A classification saved by an earlier version may hold a nature the note cannot carry.
    if (const std::optional<QString> natureza = recusaDaNatureza(pedido->natop)) {
      return recusa(e, *natureza + q(" Depois retire o fechamento do pedido %1 e feche-o de novo: "
                                     "o pedido leva a natureza da classificação ao ser gravado.")
                                       .arg(pedido->id));
    }
    if (!pedido->chave.isEmpty()) {
      informa(c_.dialogs, q("Já foi gerado NFe para este pedido!!!"));
      return e.recusa(q("Já foi gerado NFe para este pedido!!!"));
    }
    const bool pergunta = naturezaPerguntaFinalidade(pedido->natop);
    if (pergunta && !respostas_ && !faltaDeRespostas_.isEmpty())
      return recusa(e, faltaDeRespostas_.arg(pedido->natop.trimmed()).arg(pedido->id));
    if (!pergunta && respostas_) {
      return recusa(e, q("A natureza \"%1\" do pedido %2 é de venda: a nota é normal, sem "
                         "finalidade a escolher nem notas referenciadas.")
                           .arg(pedido->natop.trimmed())
                           .arg(pedido->id));
    }
    if (!configurado(e, Chamada::semAutoridade)) return e.recusa(erroConfiguracao_);

    e.estagio("geracao");
    fiscal::TNotasFiscais& notas = nfe().NotasFiscais();
    fiscal::TConfiguracoesNFe& cfg = nfe().Configuracoes();
    notas.Clear();
    fiscal::NotaFiscal& nota = notas.Add();
    TConfigNFe config;
    config.VersaoDF = cfg.Geral().VersaoDF;
    config.Ambiente = cfg.WebServices().Ambiente;
    config.FormaEmissao = cfg.Geral().FormaEmissao;
    config.UF = uf();
    config.CNPJContador = c_.dados.configuracao().cnpjContador;
    TPedidoNFe dadosPedido{c_.idEmpresa, pedido->id, apropria, false, false};
    dadosPedido.Respostas = respostas_;
    if (!c_.dados.geraNFe(nota.NFe(), dadosPedido, config)) {
      notas.Clear();  // the note may be half filled; the message was shown
      return e.recusa();
    }

    e.estagio("numeracao");
    const std::optional<int> ultimo = c_.dados.numeroNFe(c_.idEmpresa, q("55"), ambiente());
    numeroExibido_ = ultimo ? QString::number(*ultimo) : QString();
    // The note carries the order's number as the builder took it (a number of its own, or the
    // one the order held): the order is not read again for it.
    const int numero = nota.NFe().Ide.nNF;
    if (ultimo && numero != *ultimo &&
        confirma(c_.dialogs, q("Num.NFE não coincide com a última NFE. Cancelar a Validação da "
                               "NFE?"))) {
      notas.Clear();
      return e.recusa();
    }

    e.estagio("assinatura");
    ArquivoDaTentativa arquivo;
    arquivo.escrito(nota.CalcularNomeArquivoCompleto());  // the signature may write it already
    notas.Assinar();
    nota.GravarXML();
    arquivo.escrito(nota.NomeArq());

    e.estagio("validacao");
    notas.Validar();

    e.estagio("gravacao");
    const QString id = s(nota.NFe().infNFe.ID);
    RegistroResposta registro;
    registro.idPedido = pedido->id;
    registro.idNFe = id;
    registro.xml = nota.XMLOriginal();
    registro.colunas.ChaveNFe = id.mid(3, 44);
    registro.colunas.NumLote = lote;
    registro.colunas.NomeArqXML = s(nota.NomeArq());
    registro.colunas.TipoEmiss = c_.dados.configuracao().tipoEmissao;
    registro.colunas.DataAutoriza = c_.relogio.now();
    registro.colunas.HoraAutoriza = registro.colunas.DataAutoriza;
    if (registro.colunas.ChaveNFe.isEmpty()) {
      c_.dados.gravaXml(id, registro.xml);
    } else {
      c_.dados.registraResposta(registro);
    }
    conclui(unidade);
    arquivo.mantem();
    removeTentativasAnteriores(c_.dados, nota.NomeArq(), registro.colunas.ChaveNFe);

    e.estagio("lista");
    releLinha(pedido->id);

    e.estagio("aviso");
    informa(c_.dialogs, q("Arquivo gerado em: ") + s(nota.NomeArq()));
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::Envia(std::optional<int> idPedido, QString& lote) {
  Execucao e("2-Enviar NFe", c_.dialogs, c_.aoIniciarEstagio, [this] { c_.tela.fechaEspera(); });
  return e.roda([&]() -> Resultado {
    // Up to the journal row, one unit of work kept before the first byte is posted; the answer
    // recorded in another. Nothing is open while the authority is asked.
    auto unidade = c_.dados.iniciaUnidade();
    e.estagio("selecao");
    std::optional<SituacaoPedido> pedido;
    if (!lePedidoTravado(c_.dados, idPedido, pedido))
      return recusa(e, PedidoGravadoEmOutroTerminal(*idPedido));
    if (!pedido) return recusa(e, pedidoAusente(idPedido));
    if (const auto servico = recusaDaOrdemDeServico(*pedido)) return recusa(e, *servico);
    if (pedido->cancelado && pedido->chave.isEmpty()) return recusa(e, pedidoCancelado(*pedido));
    if (pedido->chave.isEmpty()) {
      if (!pedido->finalizado) return recusa(e, pedidoNaoFinalizado(*pedido));
      return recusa(e, q("Valide a NF-e do pedido %1 antes de enviar.").arg(pedido->id));
    }
    explicaFalhasDeComunicacao(
        e, q("A ") + nomeDaNFe(*pedido) +
               q(" será consultada antes de um novo envio; tente de novo em alguns minutos."));
    if (!pedido->status.isEmpty()) {
      unidade.reset();
      return consultaChaveNFe(e, *pedido);
    }
    if (!configurado(e)) return e.recusa(erroConfiguracao_);

    // A send whose answer got lost: the authority is asked about the key before anything else.
    e.estagio("pendencia");
    if (c_.dados.envioAberto(pedido->chave)) {
      unidade.reset();
      const RespostaConsulta resposta = consultaERegistra(e, *pedido);
      if (resposta.situacao == Consulta::registrada) {
        releLinha(pedido->id);
        return Resultado::feito();
      }
      if (resposta.situacao == Consulta::outra || resposta.situacao == Consulta::outraNFe) {
        const QString texto = resposta.situacao == Consulta::outraNFe
                                  ? resposta.motivo
                                  : QString::number(resposta.cStat) + q(" - ") + resposta.motivo;
        c_.dialogs.showMessage(texto);
        return e.recusa(texto);
      }
      // Not at the authority: the same signed note goes again. Its entry in the component's
      // journal would only ask the same question once more.
      fiscal::TEnviosPendentes(nfe().Configuracoes().Arquivos().PathSalvar())
          .Remover({pedido->chave.toStdString()});
      unidade = c_.dados.iniciaUnidade();
    }

    // A note validated for an order cancelled since (before this version locked the order) is
    // not sent: it would be authorised with no sale behind it.
    if (pedido->cancelado) return recusa(e, pedidoCancelado(*pedido));

    e.estagio("carga");
    if (!carregaNFeDoBanco(*pedido)) {
      const QString texto =
          q("XML da NFe %1 não encontrado no banco de dados. Verifique!").arg(pedido->chave);
      c_.dialogs.showMessage(texto);
      return e.recusa(texto);
    }

    e.estagio("lote");
    lote = digitos(lote);
    if (lote.isEmpty()) lote = c_.dados.proximoLote();

    // A return's sold notes read again, their orders locked with this unit of work: a sale
    // cancelled since the return was validated, or being cancelled now, stops it.
    e.estagio("venda");
    if (const std::optional<QString> cancelada = c_.dados.vendaDevolvidaCancelada(pedido->id))
      return recusa(e, *cancelada);

    e.estagio("diario");
    c_.dados.abreEnvio(pedido->chave, pedido->id, lote, c_.relogio.now());
    conclui(unidade);

    e.estagio("envio");
    fiscal::NotaFiscal& nota = nfe().NotasFiscais().Items(0);
    fiscal::TNFeRecepcao& recepcao = nfe().WebServices().Enviar();
    QString falhaAposResposta;
    nfe().WebServices().Consulta().Clear();
    try {
      Espera espera(c_.tela, q("Aguarde... Enviando NFe!"));
      const SemDiarioDoComponente semDiario(nfe().Configuracoes().Arquivos());
      nfe().Configuracoes().Geral().Salvar = true;
      nfe().Enviar(lote.toStdString(), true, false, false);
    } catch (const std::exception& erro) {
      if (!respostaDeOutraNFe().isEmpty()) {
        // An answer about another note says nothing about this one: nothing is recorded, the
        // open journal row has the key queried first.
        const QString texto = q(erro.what());
        c_.dialogs.showMessage(texto);
        return e.recusa(texto);
      }
      const fiscal::TProcNFe& protocolo = nota.NFe().procNFe;
      const int doLote = statusDoLote(pedido->chave);
      const bool loteRecusado = recepcao.cStat > 0 && recepcao.cStat != 103 &&
                                recepcao.cStat != 104 && recepcao.cStat != 105;
      if (s(protocolo.chNFe) == pedido->chave &&
          fiscal::TFiscalNFe::CstatConfirmada(protocolo.cStat)) {
        // Authorised or denied, and something after the answer failed (the print): the answer
        // is recorded all the same, the failure shown afterwards.
        falhaAposResposta = q(erro.what());
      } else if ((doLote > 0 && doLote != 204) || (doLote == 0 && loteRecusado)) {
        auto recusa = c_.dados.iniciaUnidade();
        if (doLote > 0) {
          // The authority refused the note: its status is final, the key stays.
          registraRejeicao(*pedido, doLote, lote);
        } else {
          // The batch was refused as a whole: nothing of it was authorised.
          c_.dados.concluiEnvio(pedido->chave);
        }
        conclui(recusa);
        if (doLote > 0) releLinha(pedido->id);
        const QString texto = q(erro.what());
        c_.dialogs.showMessage(texto);
        return e.recusa(texto);
      } else {
        // No answer about the note, or a duplicate the authority does not confirm yet: nothing
        // is recorded, the open journal row has the key queried first.
        throw;
      }
    }

    e.estagio("registro");
    unidade = c_.dados.iniciaUnidade();
    const fiscal::TProcNFe& protocolo = nota.NFe().procNFe;
    const QString recibo = s(recepcao.Recibo);
    const QString dhRecbto = dhRecbtoDoProtocolo(nota.XMLOriginal());
    RegistroResposta registro;
    registro.idPedido = pedido->id;
    TColunasNFePedido& col = registro.colunas;
    col.ChaveNFe = protocolo.chNFe.empty() ? pedido->chave : s(protocolo.chNFe);
    col.Protocolo = protocolo.nProt.empty() ? pedido->protocolo : s(protocolo.nProt);
    col.Recibo = recibo.isEmpty() ? pedido->recibo : recibo;
    col.NumLote = lote;
    col.NomeArqXML = nota.NomeArq().empty() ? pedido->arquivoXml : s(nota.NomeArq());
    col.StatusNFe = protocolo.cStat > 0 ? QString::number(protocolo.cStat) : pedido->status;
    col.TipoEmiss = c_.dados.configuracao().tipoEmissao;
    col.DataAutoriza =
        dhRecbto.isEmpty() ? pedido->dataAutoriza : DataHoraRecebimentoLocal(dhRecbto);
    col.HoraAutoriza = dhRecbto.isEmpty() ? pedido->horaAutoriza : col.DataAutoriza;
    nota.GravarXML();
    if (processada(nota.XMLOriginal())) {
      registro.idNFe = s(nota.NFe().infNFe.ID);
      registro.xml = nota.XMLOriginal();
    }
    registro.concluiEnvio = fiscal::TFiscalNFe::CstatConfirmada(protocolo.cStat);
    c_.dados.registraResposta(registro);

    e.estagio("combustivel");
    marcaCombustivel(*pedido, col.StatusNFe);
    e.estagio("confirmacao");
    conclui(unidade);

    e.estagio("lista");
    releLinha(pedido->id);

    e.estagio("mensagem");
    if (autorizada(col.StatusNFe) && !col.Protocolo.isEmpty()) {
      c_.dialogs.showMessage(
          q("NF-e autorizada: chave %1, protocolo %2").arg(col.ChaveNFe, col.Protocolo));
    }
    avisaImpressoesEmArquivo();
    const QString erroInternet = q("Erro de internet ou na SEFAZ/") + uf() + q(". ");
    const bool reciboEsperado = recepcao.cStat == 103 || !recepcao.EnvioSincrono();
    if (col.Protocolo.isEmpty()) {
      c_.dialogs.showMessage(erroInternet + q("Protocolo não encontrado"));
    } else if (reciboEsperado && recibo.isEmpty()) {
      c_.dialogs.showMessage(erroInternet + q("Recibo não encontrado"));
    } else if (protocolo.chNFe.empty()) {
      c_.dialogs.showMessage(erroInternet + q("Chave não encontrada"));
    }
    if (!falhaAposResposta.isEmpty()) {
      qCWarning(lcNFe) << "2-Enviar NFe"
                       << "envio" << falhaAposResposta;
      c_.dialogs.showMessage(falhaAposResposta);
      return Resultado::falha(q("envio"), falhaAposResposta);
    }
    return Resultado::feito();
  });
}

int EmissaoNFe::statusDoLote(const QString& chave) {
  const std::string digitos = chave.toStdString();
  fiscal::TWebServices& servicos = nfe().WebServices();
  const fiscal::TProcNFe& sincrono = servicos.Enviar().NFeRetornoSincrono().protNFe;
  if (sincrono.chNFe == digitos) return sincrono.cStat;
  const fiscal::TProtDFeCollection& protocolos = servicos.Retorno().NFeRetorno().ProtDFe;
  for (int i = 0; i < protocolos.Count(); ++i)
    if (protocolos.Items(i).chDFe == digitos) return protocolos.Items(i).cStat;
  return 0;
}

void EmissaoNFe::registraRejeicao(const SituacaoPedido& pedido, int cStat, const QString& lote) {
  RegistroResposta registro;
  registro.idPedido = pedido.id;
  TColunasNFePedido& col = registro.colunas;
  col.ChaveNFe = pedido.chave;
  col.Protocolo = pedido.protocolo;
  col.Recibo = pedido.recibo;
  col.NumLote = lote;
  col.NomeArqXML = pedido.arquivoXml;
  col.StatusNFe = QString::number(cStat);
  col.TipoEmiss = c_.dados.configuracao().tipoEmissao;
  col.DataAutoriza = pedido.dataAutoriza;
  col.HoraAutoriza = pedido.horaAutoriza;
  registro.concluiEnvio = true;
  c_.dados.registraResposta(registro);
}

void EmissaoNFe::marcaCombustivel(const SituacaoPedido& antes, const QString& status) {
  // Once per authorisation: a note recorded as authorised before has its fuellings already.
  if (!autorizada(status) || autorizada(antes.status)) return;
  if (!c_.combustivel.PedidoTemCombustivel(antes.id)) return;
  const std::optional<SituacaoPedido> agora = c_.dados.pedido(antes.id);
  c_.combustivel.VerificaGeraAbsProdCombustivel(antes.id,
                                                agora ? agora->numeroDoc : antes.numeroDoc);
  c_.combustivel.VerificaAlteraStatusAbastecimento(antes.id, false);
}

EmissaoNFe::RespostaConsulta EmissaoNFe::consultaERegistra(Execucao& e,
                                                           const SituacaoPedido& pedido) {
  e.estagio("consulta");
  // The stored note is loaded, so that the query turns it into its processed note.
  carregaNFeDoBanco(pedido);
  fiscal::TNFeConsulta& consulta = nfe().WebServices().Consulta();
  try {
    Espera espera(c_.tela, q("Aguarde... Consultando a Chave da NFe!"));
    consulta.SetNFeChave(pedido.chave.toStdString());
    consulta.Executar();
  } catch (const std::exception& erro) {
    // An answer about another note records nothing: the order stays as it is.
    if (consulta.ChaveDeOutraNFe().empty()) throw;
    return {Consulta::outraNFe, 0, q(erro.what()), {}};
  }
  const fiscal::TProcNFe& protocolo = consulta.protNFe;
  if (protocolo.chNFe.empty()) {
    return {consulta.cStat == 217 ? Consulta::naoEncontrada : Consulta::outra,
            consulta.cStat,
            s(consulta.XMotivo),
            {}};
  }

  e.estagio("registro");
  auto unidade = c_.dados.iniciaUnidade();
  RegistroResposta registro;
  registro.idPedido = pedido.id;
  if (nfe().NotasFiscais().Count() > 0) {
    fiscal::NotaFiscal& nota = nfe().NotasFiscais().Items(0);
    const std::optional<std::string> guardado = c_.dados.xmlGuardado(pedido.chave);
    if (processada(nota.XMLOriginal()) && (!guardado || !processada(*guardado))) {
      nota.GravarXML();
      registro.idNFe = s(nota.NFe().infNFe.ID);
      registro.xml = nota.XMLOriginal();
    }
  }
  TColunasNFePedido& col = registro.colunas;
  col.ChaveNFe = pedido.chave;
  col.Recibo = pedido.recibo;
  col.NumLote = pedido.lote;
  col.NomeArqXML = pedido.arquivoXml;
  col.TipoEmiss = c_.dados.configuracao().tipoEmissao;
  if (pedido.cancelado) {
    // The cancellation recorded on the order is the later fact: it stays as it is.
    col.Protocolo = pedido.protocolo;
    col.StatusNFe = pedido.status;
    col.DataAutoriza = pedido.dataAutoriza;
    col.HoraAutoriza = pedido.horaAutoriza;
  } else {
    const QString dhRecbto = dhRecbtoDoProtocolo(consulta.RetWS);
    col.Protocolo = protocolo.nProt.empty() ? pedido.protocolo : s(protocolo.nProt);
    col.StatusNFe = QString::number(protocolo.cStat);
    col.DataAutoriza =
        dhRecbto.isEmpty() ? pedido.dataAutoriza : DataHoraRecebimentoLocal(dhRecbto);
    col.HoraAutoriza = dhRecbto.isEmpty() ? pedido.horaAutoriza : col.DataAutoriza;
  }
  registro.concluiEnvio = fiscal::TFiscalNFe::CstatConfirmada(protocolo.cStat);
  c_.dados.registraResposta(registro);

  e.estagio("combustivel");
  if (!pedido.cancelado) marcaCombustivel(pedido, col.StatusNFe);

  // The events the authority registered for the note, also those sent from elsewhere.
  e.estagio("eventos");
  std::vector<EventoRegistrado> eventos = aplicaEventosDaConsulta(e, pedido);
  conclui(unidade);
  return {Consulta::registrada, protocolo.cStat, s(protocolo.xMotivo), std::move(eventos)};
}

Resultado EmissaoNFe::consultaChaveNFe(Execucao& e, const SituacaoPedido& pedido) {
  if (!configurado(e)) return e.recusa(erroConfiguracao_);
  const RespostaConsulta resposta = consultaERegistra(e, pedido);
  if (resposta.situacao == Consulta::outraNFe) {
    c_.dialogs.showMessage(resposta.motivo);
    return e.recusa(resposta.motivo);
  }
  releLinha(pedido.id);
  return Resultado::feito();
}

bool EmissaoNFe::TestaNotaJaEnviada(int idPedido, const QString& chave) {
  return testaNota(idPedido, chave).situacao == Consulta::registrada;
}

EmissaoNFe::RespostaConsulta EmissaoNFe::testaNota(int idPedido, const QString& chave) {
  if (chave.trimmed().isEmpty()) return {};
  Execucao e("Consultar e atualizar dados da NFe", c_.dialogs, c_.aoIniciarEstagio,
             [this] { c_.tela.fechaEspera(); });
  QString nome = q("NF-e do pedido %1").arg(idPedido);
  try {
    e.estagio("selecao");
    SituacaoPedido pedido = c_.dados.pedido(idPedido).value_or(SituacaoPedido{});
    pedido.id = idPedido;
    pedido.chave = digitos(chave);
    if (!configurado(e)) return {};
    nome = nomeDaNFe(pedido);
    RespostaConsulta resposta = consultaERegistra(e, pedido);
    if (resposta.situacao == Consulta::outraNFe) c_.dialogs.showMessage(resposta.motivo);
    return resposta;
  } catch (const fiscal::EPastaComOSimulador& recusada) {
    c_.tela.fechaEspera();
    const QString texto = q(recusada.what());
    c_.dialogs.showMessage(texto);
    return {Consulta::recusada, 0, texto, {}};
  } catch (const std::exception& erro) {
    qCWarning(lcNFe) << "TestaNotaJaEnviada" << e.estagio() << erro.what();
    c_.tela.fechaEspera();
    // Nothing was recorded: the order keeps what it had before the query.
    const QString inalterada =
        q("A situação da %1 não foi alterada; tente de novo em alguns minutos.").arg(nome);
    QString texto = explicaFalha(erro, inalterada);
    if (texto == q(erro.what()))
      texto = q("Erro ao tentar consultar a %1. %2\r\n%3").arg(nome, inalterada, texto);
    c_.dialogs.messageBox(texto, q(kTitulo), MessageIcon::error, MessageButtons::ok);
    return {Consulta::falhou, 0, texto, {}};
  }
}

Resultado EmissaoNFe::Imprime(std::optional<int> idPedido) {
  Execucao e("3-Imprimir Danfe", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido) return recusa(e, pedidoAusente(idPedido));
    if (pedido->chave.isEmpty())
      return recusa(e, q("Valide a NF-e do pedido %1 antes de imprimir.").arg(pedido->id));
    if (!configurado(e, Chamada::semAutoridade)) return e.recusa(erroConfiguracao_);

    e.estagio("carga");
    if (!carregaNFeDoBanco(*pedido)) return e.recusa();

    e.estagio("impressao");
    fiscal::TFiscalDFeDANFeReport* danfe = nfe().DANFE();
    // A note without authorisation prints with the DANFE's own watermark; only a cancelled one
    // is marked so, with its cancellation's protocol.
    if (danfe != nullptr && cancelada(*pedido)) {
      danfe->Cancelada = true;
      if (const auto evento = c_.dados.cancelamento(pedido->chave)) {
        danfe->Protocolo =
            (evento->protocolo + q(" - ") +
             s(fiscal::FormatDateTimePtBr("dd/mm/yyyy hh:nn:ss", evento->dataRegistro)))
                .toStdString();
      }
    }
    struct Desmarca {
      fiscal::TFiscalDFeDANFeReport* danfe;
      ~Desmarca() {
        if (danfe == nullptr) return;
        danfe->Cancelada = false;
        danfe->Protocolo.clear();
      }
    } desmarca{danfe};
    nfe().NotasFiscais().Imprimir();
    avisaImpressoesEmArquivo();
    return Resultado::feito();
  });
}

void EmissaoNFe::avisaImpressoesEmArquivo() {
  for (const std::string& arquivo : c_.fiscal.ImpressoesEmArquivo()) {
    c_.dialogs.showMessage(
        q("Nenhuma impressora instalada: o DANFE foi gravado em %1").arg(s(arquivo)));
  }
}

Resultado EmissaoNFe::EnviaEmail(std::optional<int> idPedido) {
  Execucao e("Enviar Email Cliente", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido) return recusa(e, pedidoAusente(idPedido));
    if (pedido->chave.isEmpty() || !autorizada(pedido->status) || pedido->cancelado)
      return recusa(e, naoAutorizada(*pedido, "enviar o e-mail"));
    if (!configurado(e, Chamada::semAutoridade)) return e.recusa(erroConfiguracao_);

    e.estagio("carga");
    if (!carregaNFeDoBanco(*pedido)) return e.recusa();
    const std::optional<QString> email = c_.dados.emailCliente(pedido->idCliente);
    if (!email) return e.recusa();
    if (email->isEmpty()) {
      c_.dialogs.warning(q("Não há email cadastrado para o cliente da nota!"));
      return e.recusa(q("Não há email cadastrado para o cliente da nota!"));
    }

    e.estagio("email");
    const ConfiguracaoEmissao cfg = c_.dados.configuracao();
    TDEDeDevi& correio = c_.fiscal.DEDeDevi1;
    nfe().SetMAIL(&correio);
    correio.From = cfg.smtpUsuario.toStdString();
    correio.FromName = cfg.razaoSocial.toStdString();
    correio.Host = cfg.smtpHost.toStdString();
    correio.Username = cfg.smtpUsuario.toStdString();
    correio.Password = cfg.smtpSenha.toStdString();
    correio.Port = cfg.smtpPorta.toStdString();
    correio.SetSSL = false;
    correio.SetTLS = true;
    nfe().NotasFiscais().Items(0).EnviarEmail(email->toStdString(), "NFe", "NFe", true,
                                              {cfg.smtpUsuario.toStdString()});
    informa(c_.dialogs, q("Email enviado com sucesso!"));
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::StatusServico() {
  Execucao e("Status do Serviço", c_.dialogs, c_.aoIniciarEstagio,
             [this] { c_.tela.fechaEspera(); });
  return e.roda([&]() -> Resultado {
    if (!configurado(e)) return e.recusa(erroConfiguracao_);
    explicaFalhasDeComunicacao(e, q("Tente de novo em alguns minutos."));
    e.estagio("status");
    fiscal::TWebServicesConf& ws = nfe().Configuracoes().WebServices();
    const bool visualizar = ws.Visualizar;
    struct Restaura {
      fiscal::TWebServicesConf& ws;
      bool valor;
      ~Restaura() { ws.Visualizar = valor; }
    } restaura{ws, visualizar};
    Espera espera(c_.tela, q("Aguarde... Verificando Status do serviço!"));
    ws.Visualizar = true;
    nfe().WebServices().StatusServico().Executar();
    return Resultado::feito();
  });
}

std::optional<Resultado> EmissaoNFe::recusaCancelamento(
    Execucao& e, std::optional<int> idPedido, const std::optional<SituacaoPedido>& pedido) {
  if (!pedido) return recusa(e, pedidoAusente(idPedido));
  if (pedido->cancelado)
    return recusa(e, q("A NF-e do pedido %1 já está cancelada.").arg(pedido->id));
  if (pedido->chave.isEmpty() || !autorizada(pedido->status))
    return recusa(e, naoAutorizada(*pedido, "cancelar"));
  if (const std::optional<QString> devolvida = c_.dados.cancelamentoImpedido(pedido->chave))
    return recusa(e, *devolvida);
  return std::nullopt;
}

Resultado EmissaoNFe::PreparaCancelamento(std::optional<int> idPedido) {
  Execucao e("Cancelar NFe", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (auto recusada = recusaCancelamento(e, idPedido, pedido)) return *recusada;
    if (!configurado(e)) return e.recusa(erroConfiguracao_);
    e.estagio("carga");
    carregaNFeDoBanco(*pedido);
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::Cancela(std::optional<int> idPedido, const QString& justificativa) {
  Execucao e("Cancelar NFe", c_.dialogs, c_.aoIniciarEstagio, [this] { c_.tela.fechaEspera(); });
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (auto recusada = recusaCancelamento(e, idPedido, pedido)) return *recusada;
    e.estagio("justificativa");
    const QString texto = justificativa.trimmed();
    if (texto.size() < 15 || texto.size() > 255) {
      c_.dialogs.showMessage(q("A justificativa deve ter entre 15 e 255 caracteres!"));
      return e.recusa(q("A justificativa deve ter entre 15 e 255 caracteres!"));
    }
    if (!configurado(e)) return e.recusa(erroConfiguracao_);
    carregaNFeDoBanco(*pedido);
    explicaFalhasDeComunicacao(e, q("O cancelamento da ") + nomeDaNFe(*pedido) +
                                      q(" será consultado antes de um novo envio; tente de novo "
                                        "em alguns minutos."));

    // An event of this note whose answer got lost is settled first: the cancellation asked for
    // again may be the one registered already.
    e.estagio("pendencia");
    const Liquidacao pendentes = liquidaEventos(e, *pedido);
    if (!pendentes.recusa.isEmpty()) return e.recusa(pendentes.recusa);
    const bool jaCancelada = c_.dados.pedido(pedido->id).value_or(*pedido).cancelado;

    if (!jaCancelada) {
      e.estagio("evento");
      fiscal::TInfEvento evento;
      evento.chNFe = pedido->chave.toStdString();
      evento.CNPJ = evento.chNFe.substr(6, 14);
      evento.dhEvento = c_.relogio.now();
      evento.tpEvento = fiscal::teCancelamento;
      evento.nSeqEvento = 1;
      evento.detEvento.xJust = texto.toStdString();
      evento.detEvento.nProt = pedido->protocolo.toStdString();
      const RespostaEvento resposta =
          enviaEvento(e, *pedido, evento, q("Aguarde... cancelando a NFe!"), lotePara(*pedido));
      if (!resposta.registro) return e.recusa(resposta.recusa);

      e.estagio("registro");
      registraEvento(e, *pedido, *resposta.registro);
    }

    e.estagio("aviso");
    informa(c_.dialogs, q("NFe cancelada com sucesso"));
    relista(pedido->id);
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::CartaCorrecao(std::optional<int> idPedido) {
  Execucao e("Carta de Correção", c_.dialogs, c_.aoIniciarEstagio,
             [this] { c_.tela.fechaEspera(); });
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido) return recusa(e, pedidoAusente(idPedido));
    if (pedido->chave.isEmpty() || !autorizada(pedido->status) || pedido->cancelado)
      return recusa(e, naoAutorizada(*pedido, "enviar a carta de correção"));
    if (!configurado(e)) return e.recusa(erroConfiguracao_);
    carregaNFeDoBanco(*pedido);

    e.estagio("correcao");
    const std::optional<QString> digitada = c_.dialogs.textBox(
        q("WebServices Eventos: Carta de Correção"), q("Correção a ser considerada"), {});
    if (!digitada) return e.recusa();
    const QString texto = digitada->trimmed();
    if (texto.size() < 15 || texto.size() > 1000) {
      c_.dialogs.showMessage(q("A correção deve ter entre 15 e 1000 caracteres!"));
      return e.recusa(q("A correção deve ter entre 15 e 1000 caracteres!"));
    }

    explicaFalhasDeComunicacao(e, q("A carta de correção da ") + nomeDaNFe(*pedido) +
                                      q(" será consultada antes de um novo envio; tente de novo "
                                        "em alguns minutos."));

    // A letter of this note whose answer got lost is settled first: the letter typed again may
    // be the one registered already.
    e.estagio("pendencia");
    const Liquidacao pendentes = liquidaEventos(e, *pedido);
    if (!pendentes.recusa.isEmpty()) return e.recusa(pendentes.recusa);
    for (const EventoRegistrado& registrado : pendentes.registrados) {
      const fiscal::XmlResposta carta(registrado.xml);
      if (registrado.tpEvento != q("110110") ||
          s(fiscal::XmlResposta::Texto(carta.Elemento("detEvento"), "xCorrecao")) != texto)
        continue;
      informa(c_.dialogs, q("Carta de correção enviada com sucesso"));
      return Resultado::feito();
    }
    if (const SituacaoPedido agora = c_.dados.pedido(pedido->id).value_or(*pedido); agora.cancelado)
      return recusa(e, naoAutorizada(agora, "enviar a carta de correção"));

    // The letter's number: one more than the letters registered for this note, taken once the
    // operator confirmed the text.
    e.estagio("sequencia");
    fiscal::TInfEvento evento;
    evento.chNFe = pedido->chave.toStdString();
    evento.CNPJ = evento.chNFe.substr(6, 14);
    evento.dhEvento = c_.relogio.now();
    evento.tpEvento = fiscal::teCCe;
    evento.nSeqEvento = c_.dados.ultimaCorrecao(pedido->chave) + 1;
    evento.detEvento.xCorrecao = texto.toStdString();
    evento.detEvento.setXCondUso({});

    e.estagio("evento");
    const RespostaEvento resposta =
        enviaEvento(e, *pedido, evento, q("Aguarde... Enviando carta de correção!"),
                    c_.dados.proximoLote().toInt());
    if (!resposta.registro) return e.recusa(resposta.recusa);

    e.estagio("registro");
    registraEvento(e, *pedido, *resposta.registro);
    informa(c_.dialogs, q("Carta de correção enviada com sucesso"));
    return Resultado::feito();
  });
}

int EmissaoNFe::lotePara(const SituacaoPedido& pedido) {
  bool ok = false;
  const int lote = digitos(pedido.lote).toInt(&ok);
  return ok && lote > 0 ? lote : c_.dados.proximoLote().toInt();
}

Resultado EmissaoNFe::IncluiReferencia(std::optional<int> idPedido) {
  Execucao e("Incluir NF-e Referência", c_.dialogs, c_.aoIniciarEstagio,
             [this] { c_.tela.fechaEspera(); });
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido || pedido->chave.isEmpty()) {
      c_.dialogs.showMessage(q("É necessário validar a Chave NFe"));
      return e.recusa();
    }
    if (!configurado(e, Chamada::semAutoridade)) return e.recusa(erroConfiguracao_);
    carregaNFeDoBanco(*pedido);

    e.estagio("chave");
    const std::optional<QString> chave = c_.dialogs.inputBox(
        q("Chave NFe"), q("Informe a chave da NFe de referência:"), ultimaChaveReferencia_);
    if (!chave) return e.recusa();
    ultimaChaveReferencia_ = *chave;

    e.estagio("consulta");
    nfe().NotasFiscais().Clear();
    fiscal::TNFeConsulta& consulta = nfe().WebServices().Consulta();
    consulta.SetNFeChave(chave->trimmed().toStdString());
    consulta.Executar();
    if (consulta.protNFe.chNFe.empty()) {
      c_.dialogs.showMessage(q("Chave inexistente na Sefaz"));
      return e.recusa(q("Chave inexistente na Sefaz"));
    }
    nfe().NotasFiscais().Add().NFe().Ide.NFref.New().refNFe = digitos(*chave).toStdString();
    return Resultado::feito();
  });
}

QString EmissaoNFe::ConsultaNumero(const QString& modelo) {
  Execucao e("Consultar", c_.dialogs, c_.aoIniciarEstagio);
  e.roda([&]() -> Resultado {
    if (!configurado(e, Chamada::semAutoridade)) return e.recusa(erroConfiguracao_);
    e.estagio("numero");
    const std::optional<int> numero = c_.dados.numeroNFe(c_.idEmpresa, modelo, ambiente());
    numeroExibido_ = numero ? QString::number(*numero) : QString();
    return Resultado::feito();
  });
  return numeroExibido_;
}

Resultado EmissaoNFe::GravaNumero(const QString& modelo, const QString& texto) {
  Execucao e("Gravar", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("numero");
    const QString valor = texto.trimmed();
    bool ok = !valor.isEmpty() && digitos(valor) == valor;
    const int numero = ok ? valor.toInt(&ok) : 0;
    if (!ok) {
      c_.dialogs.warning(q("Número da NFe inválido!"));
      return e.recusa(q("Número da NFe inválido!"));
    }
    if (!configurado(e, Chamada::semAutoridade)) return e.recusa(erroConfiguracao_);
    const std::optional<int> atual = c_.dados.numeroNFe(c_.idEmpresa, modelo, ambiente());
    if (atual && numero < *atual &&
        !confirma(c_.dialogs, q("O número informado (%1) é menor que o último número da NFe "
                                "(%2). Confirma a alteração?")
                                  .arg(numero)
                                  .arg(*atual))) {
      return e.recusa();
    }
    // Moving on skips numbers: they are left without a note until someone voids them.
    const int ultimo = atual.value_or(0);
    if (numero > ultimo &&
        !confirma(
            c_.dialogs,
            numero == ultimo + 1
                ? q("O número %1 ficará sem uso. Confirma?").arg(numero)
                : q("Os números %1 a %2 ficarão sem uso. Confirma?").arg(ultimo + 1).arg(numero))) {
      return e.recusa();
    }
    c_.dados.gravaNumeroNFe(c_.idEmpresa, modelo, ambiente(), numero);
    numeroExibido_ = QString::number(numero);
    return Resultado::feito();
  });
}

std::optional<std::string> EmissaoNFe::XmlDoPedido(std::optional<int> idPedido) {
  std::optional<std::string> xml;
  Execucao e("Ver arquivo XML", c_.dialogs, c_.aoIniciarEstagio);
  e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido || pedido->chave.isEmpty()) return e.recusa();
    // The selected order's own note, not whatever another handler loaded last.
    xml = c_.dados.xmlGuardado(pedido->chave);
    return Resultado::feito();
  });
  return xml;
}

bool EmissaoNFe::podeLiberar(const SituacaoPedido& pedido) {
  if (cancelada(pedido)) return false;
  if (!pedido.status.isEmpty() && !rejeicao(pedido.status)) return false;
  return pedido.chave.isEmpty() || !c_.dados.envioAberto(pedido.chave);
}

Resultado EmissaoNFe::LiberaValidacao(std::optional<int> idPedido) {
  Execucao e("Liberar a validação da NFe", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido || pedido->chave.isEmpty()) {
      c_.dialogs.warning(q("Não existe validação para a nota selecionada!"));
      return e.recusa(q("Não existe validação para a nota selecionada!"));
    }
    const std::optional<std::string> guardado = c_.dados.xmlGuardado(pedido->chave);
    if (!podeLiberar(*pedido) || (guardado && processada(*guardado))) {
      c_.dialogs.warning(q(kNaoLibera));
      return e.recusa(q(kNaoLibera));
    }
    if (!confirma(c_.dialogs, q("Confirma a retirada da validação da NFe?"))) return e.recusa();

    e.estagio("liberacao");
    if (guardado) c_.dados.apagaXml(pedido->chave);
    TColunasNFePedido colunas;
    colunas.TipoEmiss = c_.dados.configuracao().tipoEmissao;
    colunas.DataAutoriza = c_.relogio.now();
    colunas.HoraAutoriza = colunas.DataAutoriza;
    c_.dados.gravaColunas(pedido->id, colunas);
    relista(pedido->id);
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::ConsultaEAtualiza(std::optional<int> idPedido) {
  Execucao e("Consultar e atualizar dados da NFe", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido) return recusa(e, pedidoAusente(idPedido));
    if (pedido->chave.isEmpty()) return recusa(e, naoAutorizada(*pedido, "consultá-la"));
    e.estagio("consulta");
    const RespostaConsulta resposta = testaNota(pedido->id, pedido->chave);
    if (resposta.situacao == Consulta::outraNFe || resposta.situacao == Consulta::recusada)
      return e.recusa(resposta.motivo);
    // The authority out of reach: a failure, shown already, that changed nothing.
    if (resposta.situacao == Consulta::falhou)
      return Resultado::falha(e.estagio(), resposta.motivo);
    if (resposta.situacao != Consulta::registrada) {
      const QString texto =
          q("O Registro seleconado ainda não foi enviado ou não foi localizado na SEFAZ!");
      c_.dialogs.warning(texto);
      return e.recusa(texto);
    }
    // The events of the note whose answer got lost and that the query did not show registered
    // are posted again as they were signed.
    e.estagio("pendencia");
    const std::optional<SituacaoPedido> consultado = c_.dados.pedido(pedido->id);
    const Liquidacao pendentes = liquidaEventos(e, consultado.value_or(*pedido), true);
    relista(pedido->id);
    if (!pendentes.recusa.isEmpty()) return e.recusa(pendentes.recusa);
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::ZeraNumero(std::optional<int> idPedido) {
  Execucao e("Zera Numero da NFe", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido) return e.recusa();
    if (!podeLiberar(*pedido)) {
      c_.dialogs.warning(q(kNaoLibera));
      return e.recusa(q(kNaoLibera));
    }
    e.estagio("gravacao");
    c_.dados.alteraColuna(pedido->id, ColunaNFe::numeroDoc, {});
    relista(pedido->id);
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::altera(std::optional<int> idPedido, ColunaNFe coluna, const QString& prompt) {
  Execucao e("Altera", c_.dialogs, c_.aoIniciarEstagio);
  return e.roda([&]() -> Resultado {
    e.estagio("selecao");
    const std::optional<SituacaoPedido> pedido =
        idPedido ? c_.dados.pedido(*idPedido) : std::nullopt;
    if (!pedido) return e.recusa();

    // The authority keeps its own number, protocol and status of a note it holds: a hand edit
    // changes only the order's copy, and what is done with the note from then on.
    e.estagio("aviso");
    if (!podeLiberar(*pedido)) {
      const char* nome = coluna == ColunaNFe::numeroDoc   ? "o número"
                         : coluna == ColunaNFe::protocolo ? "o protocolo"
                         : coluna == ColunaNFe::status    ? "a situação (status)"
                                                          : "o recibo";
      const QString aviso =
          q("A %1 já está na SEFAZ (%2). Alterar %3 à mão muda só o pedido, não a nota da "
            "SEFAZ: a impressão, a consulta, a carta de correção, o cancelamento e os arquivos "
            "fiscais passam a usar o valor digitado e podem não corresponder mais à nota. Faça-o "
            "só para corrigir o pedido pelo que a SEFAZ mostra na consulta. Confirma?")
              .arg(nomeDaNFe(*pedido),
                   pedido->status.isEmpty() ? q("enviada, ainda sem resposta")
                                            : q("status ") + pedido->status,
                   q(nome));
      if (!confirma(c_.dialogs, aviso)) return e.recusa();
    }

    e.estagio("liberacao");
    if (!c_.liberaSupervisor || !c_.liberaSupervisor()) return e.recusa();

    e.estagio("valor");
    const std::optional<QString> entrada = c_.dialogs.inputBox(q("Pesquisa"), prompt, {});
    if (!entrada) return e.recusa();
    QString valor = entrada->trimmed();
    if (coluna == ColunaNFe::numeroDoc) {
      bool ok = !valor.isEmpty() && digitos(valor) == valor && valor.size() <= 9;
      if (!ok) {
        c_.dialogs.warning(q("Número da NFe inválido!"));
        return e.recusa(q("Número da NFe inválido!"));
      }
      valor = s(ZerosEsquerda(valor.toStdString(), 6));
    } else if (coluna == ColunaNFe::status && (valor.size() != 3 || digitos(valor) != valor)) {
      c_.dialogs.warning(q("Status da NFe inválido!"));
      return e.recusa(q("Status da NFe inválido!"));
    }

    e.estagio("gravacao");
    c_.dados.alteraColuna(pedido->id, coluna, valor);
    relista(pedido->id);
    return Resultado::feito();
  });
}

Resultado EmissaoNFe::AlteraNumero(std::optional<int> idPedido) {
  return altera(idPedido, ColunaNFe::numeroDoc, q("Informe o número da NFe :"));
}

Resultado EmissaoNFe::AlteraProtocolo(std::optional<int> idPedido) {
  return altera(idPedido, ColunaNFe::protocolo, q("Informe o Protocolo da NFe :"));
}

Resultado EmissaoNFe::AlteraStatus(std::optional<int> idPedido) {
  return altera(idPedido, ColunaNFe::status, q("Informe o Status da NFe :"));
}

Resultado EmissaoNFe::AlteraRecibo(std::optional<int> idPedido) {
  return altera(idPedido, ColunaNFe::recibo, q("Informe o Recibo da NFe :"));
}

QString EmissaoNFe::ChaveDoPedido(std::optional<int> idPedido) {
  QString chave;
  Execucao e("Copia Chave NFE", c_.dialogs, c_.aoIniciarEstagio);
  e.roda([&]() -> Resultado {
    e.estagio("selecao");
    if (idPedido) {
      if (const auto pedido = c_.dados.pedido(*idPedido)) chave = pedido->chave;
    }
    return Resultado::feito();
  });
  return chave;
}

}  // namespace app::nfe
