#pragma once
// The NF-e emission workplace without its window ("Gerar NFe"): list the confirmed orders of a
// period and, for the selected order, build, sign, validate and store its note, send it, query
// it, print and e-mail it, cancel it, send correction letters, keep the NF-e numbers and edit
// the order's NF-e columns by hand.
//
// Each operation runs as short named stages over the data side (DadosEmissao), the NF-e
// component of the component module, the fuel station, the dialog service and the screen's wait
// window, and answers how it ended and in which stage it stopped; the technical detail of a
// failure goes to the log (category "emissor.nfe"). The operator sees every message through the
// dialog service. The component and the data modules are used on the calling thread only.
//
// Sending never makes a second note for one sale: before a note is posted its send-journal row
// (NFE_ENVIO) is committed; an answer that gets lost leaves the row open, and the next send or
// query of that order asks the authority about the key first. Events are kept the same way: an
// event's row (NFE_EVENTO_ENVIO, with its signed batch) is committed before the batch is posted,
// and the next cancellation, correction letter or "Consultar e atualizar" of that note settles it
// first (the query's registered events are recorded, the others posted again as they were
// signed). An answer about another note than the order's is refused and records nothing.
//
// A validation is one unit of work on the data side (the order read and numbered, the note stored,
// the order's columns written), kept at its end or given back whole; a send is two, the journal
// row kept before the post and the answer kept after it. No unit is open while the authority is
// asked or a closing message is shown.

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/modules/combustivel_nfe.h"
#include "app/modules/dm_fiscal.h"
#include "app/nfe/dados_emissao.h"
#include "app/nfe/resultado.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/nfe_event.h"

namespace app::nfe {

class Execucao;

// What the operations ask of the window.
class TelaEmissao {
 public:
  virtual ~TelaEmissao() = default;
  // The wait window (550 x 150, black on silver), painted once before a blocking call.
  virtual void mostraEspera(const QString& texto) = 0;
  virtual void fechaEspera() = 0;  // nothing when none is shown
};

struct ContextoEmissao {
  DadosEmissao& dados;
  TDmFiscal& fiscal;  // FiscalNFe1 (configured by Abre), its DANFE, DEDeDevi1
  CombustivelNFe& combustivel;
  TelaEmissao& tela;
  DialogService& dialogs;
  const fiscal::Clock& relogio;
  int idEmpresa;  // the current company
  // The supervisor release of the "Altera ..." entries (TFrmLiberacao in the program); the
  // entries are refused without one.
  std::function<bool()> liberaSupervisor;
  // Called as each named stage starts (the command-line driver's interruption points).
  std::function<void(std::string_view estagio)> aoIniciarEstagio;
};

class EmissaoNFe {
 public:
  // Shows the component's web-service texts through the dialog service while it lives.
  explicit EmissaoNFe(ContextoEmissao contexto);
  ~EmissaoNFe();
  EmissaoNFe(const EmissaoNFe&) = delete;
  EmissaoNFe& operator=(const EmissaoNFe&) = delete;

  // FormShow: the company's configuration applied to the NF-e component. A configuration the
  // program cannot work with is shown and refused, and every operation that needs the component
  // is refused with it afterwards.
  Resultado Abre();
  // "Ambiente: Produção" or "Ambiente: Homologação".
  QString rotuloAmbiente();

  // "Localizar Pedidos" (the list is the data side's lista()); the filter is kept. A validation
  // or a send reads the row of its order again once its work is kept; the other operations that
  // change an order build the list again with the filter.
  Resultado Localiza(const FiltroPedidos& filtro);
  // The ranges the company had voided in the period of the last "Localizar Pedidos", in the
  // environment the program works in.
  const std::vector<FaixaInutilizada>& inutilizacoes() const { return inutilizacoes_; }

  // The handlers take the selected order's id (nullopt: the list has no row).
  // "1-Validar NFe": the note built, signed, written, validated and stored with its key.
  Resultado Valida(std::optional<int> idPedido, bool apropria, const QString& lote);
  // For a caller without an operator (the command line): the answers the next notes built take
  // instead of asking (none given: nothing to answer with), and the refusal of an order whose
  // nature asks them when none were given (`falta`, %1 the nature and %2 the order), shown before
  // the order takes a number. Answers given for an order whose nature asks nothing are refused.
  void respondePerguntas(std::optional<RespostasDaNota> respostas, QString falta) {
    respostas_ = std::move(respostas);
    faltaDeRespostas_ = std::move(falta);
  }
  // "2-Enviar NFe": `lote` is the batch box (its digits; the next SEQ_LOTE_NFE when blank) and
  // comes back as the batch sent. An order already answered is queried by its key instead.
  Resultado Envia(std::optional<int> idPedido, QString& lote);
  Resultado Imprime(std::optional<int> idPedido);
  Resultado EnviaEmail(std::optional<int> idPedido);
  Resultado StatusServico();
  // "Cancelar NFe": done when the justification may be asked; Cancela sends the event.
  Resultado PreparaCancelamento(std::optional<int> idPedido);
  Resultado Cancela(std::optional<int> idPedido, const QString& justificativa);
  Resultado CartaCorrecao(std::optional<int> idPedido);
  Resultado IncluiReferencia(std::optional<int> idPedido);

  // Number maintenance of model "55" or "65": the counter as text (empty when none), and the
  // typed text as the new counter.
  QString ConsultaNumero(const QString& modelo);
  Resultado GravaNumero(const QString& modelo, const QString& texto);

  // The pop-up menu.
  std::optional<std::string> XmlDoPedido(std::optional<int> idPedido);  // "Ver arquivo XML"
  Resultado LiberaValidacao(std::optional<int> idPedido);
  // TestaNotaJaEnviada, then the note's journaled events that the query did not show registered
  // posted again (see liquidaEventos).
  Resultado ConsultaEAtualiza(std::optional<int> idPedido);
  Resultado ZeraNumero(std::optional<int> idPedido);
  Resultado AlteraNumero(std::optional<int> idPedido);
  Resultado AlteraProtocolo(std::optional<int> idPedido);
  Resultado AlteraStatus(std::optional<int> idPedido);
  Resultado AlteraRecibo(std::optional<int> idPedido);
  QString ChaveDoPedido(std::optional<int> idPedido);  // "Copia Chave NFE"

  // Queries `chave` and records what its protocol says on the order (status, protocol and
  // receipt time; receipt, batch and file stay the order's), the processed note stored with it,
  // and the events the answer shows registered and not recorded yet (a cancellation cancels the
  // order). False when the authority has no protocol for the key, when the answer is about
  // another note (its message shown), or after an error (shown in an error box saying that the
  // authority could not be reached, or the error, and that the note's situation is unchanged).
  bool TestaNotaJaEnviada(int idPedido, const QString& chave);

  // The last counter shown by validation or ConsultaNumero (Edit1).
  const QString& numeroExibido() const { return numeroExibido_; }

 private:
  // How a query of the order's key ended: its protocol recorded, the key not at the authority,
  // another answer, an answer about another note (refused, `motivo` its message), or no answer
  // at all (the authority out of reach or another error, `motivo` the message shown).
  // recusada: nothing asked, the refusal shown (a folder that would ask the authority simulator).
  enum class Consulta { registrada, naoEncontrada, outra, outraNFe, falhou, recusada };
  struct RespostaConsulta {
    Consulta situacao = Consulta::outra;
    int cStat = 0;
    QString motivo;
    std::vector<EventoRegistrado> eventos;  // the registered events it recorded
  };
  // What an event's answer left: its registration, or the refusal shown.
  struct RespostaEvento {
    std::optional<EventoRegistrado> registro;
    QString recusa;
  };
  // The journaled events settled: those registered meanwhile, or the refusal shown.
  struct Liquidacao {
    std::vector<EventoRegistrado> registrados;
    QString recusa;
  };

  fiscal::TFiscalNFe& nfe();
  // The refusal `texto`, shown as a warning.
  Resultado recusa(Execucao& e, const QString& texto);
  // A failure to reach the authority told as the operator's sentence, with `depois` (what
  // happens to the document next and what to do), then the technical detail; any other failure
  // as its detail alone.
  QString explicaFalha(const std::exception& erro, const QString& depois);
  // Has `e` tell such failures with `depois`.
  void explicaFalhasDeComunicacao(Execucao& e, const QString& depois);
  // One box per PDF file a DANFE went to for want of a printer, saying where.
  void avisaImpressoesEmArquivo();
  int ambiente();  // of NFE_NUMERO: 1 production, 2 homologation
  QString uf();
  // Whether the configuration was applied (the message shown when not). An operation that calls
  // the authority reads the services table again first (RelerTabelaDeServicos, which refuses a
  // folder holding the simulator's files outside the demonstration); validation, printing, mail
  // and the numbers call none.
  enum class Chamada { autoridade, semAutoridade };
  bool configurado(Execucao& e, Chamada chamada = Chamada::autoridade);
  bool carregaNFeDoBanco(const SituacaoPedido& pedido);
  // Queries the order's key and records what its protocol says, then the registered events of
  // the answer not yet recorded (see aplicaEventosDaConsulta).
  RespostaConsulta consultaERegistra(Execucao& e, const SituacaoPedido& pedido);
  // TestaNotaJaEnviada's query, with how it ended (an answer about another note shown).
  RespostaConsulta testaNota(int idPedido, const QString& chave);
  Resultado consultaChaveNFe(Execucao& e, const SituacaoPedido& pedido);
  // The status that the answer of the batch itself gave the note of `chave` (0 without one): a
  // query made afterwards (a duplicate asked about) says nothing final about the note.
  int statusDoLote(const QString& chave);
  void registraRejeicao(const SituacaoPedido& pedido, int cStat, const QString& lote);
  void marcaCombustivel(const SituacaoPedido& antes, const QString& status);
  bool podeLiberar(const SituacaoPedido& pedido);
  // The refusal, its box shown, unless `pedido` holds an authorised note not yet cancelled.
  std::optional<Resultado> recusaCancelamento(Execucao& e, std::optional<int> idPedido,
                                              const std::optional<SituacaoPedido>& pedido);
  // The order's batch number for an event (the next SEQ_LOTE_NFE when it has none).
  int lotePara(const SituacaoPedido& pedido);
  // Sends `evento` of the order's note as the only event of batch `lote` behind the wait window
  // `espera`, its signed batch journaled (NFE_EVENTO_ENVIO, committed) just before the post.
  // See postaEvento for the answer.
  RespostaEvento enviaEvento(Execucao& e, const SituacaoPedido& pedido,
                             const fiscal::TInfEvento& evento, const QString& espera, int lote);
  // Runs `posta` (a send or a send again of the signed batch `loteAssinado`) and reads the answer
  // about the event `tpEvento`/`nSeqEvento` of the order's note: the registration when the
  // authority registered it (a cancellation 135 or 155, a correction 135 or 136); a duplicate
  // (573) settled by the query (a cancellation registered counts, a correction only when it is
  // this very event); a refusal of the event or of its whole batch ends its journal row and is
  // shown as "<cStat> - <xMotivo>". A failure without an answer, or a duplicate the query does
  // not show, is raised with the row left open.
  RespostaEvento postaEvento(Execucao& e, const SituacaoPedido& pedido, const QString& tpEvento,
                             int nSeqEvento, const QString& espera,
                             const std::function<void()>& posta, const std::string& loteAssinado);
  // Settles the events of the order's note whose journal rows are open (the answer lost, or the
  // run ended before recording it): after a query of the key (unless `consultada`, the query
  // just made) has recorded the registered ones, each one left is posted again with its signed
  // batch. Stops at the first refusal.
  Liquidacao liquidaEventos(Execucao& e, const SituacaoPedido& pedido, bool consultada = false);
  // The events the last query's answer shows registered for the order's note and not recorded
  // yet, recorded and applied (registraEvento).
  std::vector<EventoRegistrado> aplicaEventosDaConsulta(Execucao& e, const SituacaoPedido& pedido);
  // Records a registered event once: a cancellation cancels the order (its status the event's,
  // CANCELADO "S") and sets its fuellings back; a correction letter is stored. Nothing when it is
  // recorded already.
  void registraEvento(Execucao& e, const SituacaoPedido& pedido, const EventoRegistrado& evento);
  // The registration in a processed event (procEventoNFe), with the operator who registers it.
  EventoRegistrado registroDoEvento(const std::string& procEventoNFe);
  // The key of another note that the last send or query was about, when it was refused for it.
  QString respostaDeOutraNFe();
  Resultado altera(std::optional<int> idPedido, ColunaNFe coluna, const QString& prompt);
  void relista(int idPedido);
  // The list's row of the order read again, after the unit of work that changed the order is
  // kept: other workstations' changes show at the next "Localizar Pedidos".
  void releLinha(int idPedido);

  ContextoEmissao c_;
  std::function<void(const std::string&)> visualizarAnterior_;
  bool configurado_ = false;
  QString erroConfiguracao_;
  std::optional<FiltroPedidos> filtro_;
  std::vector<FaixaInutilizada> inutilizacoes_;
  QString numeroExibido_;
  QString ultimaChaveReferencia_;
  std::optional<RespostasDaNota> respostas_;
  QString faltaDeRespostas_;
};

}  // namespace app::nfe
