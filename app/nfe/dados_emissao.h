#pragma once
// What the NF-e screens read and write in the database: the configuration loaded at login, the
// list of orders, an order's NF-e columns and stored XML, the NF-e numbers and batch numbers, the
// send journal and the registered events. DadosEmissaoBanco implements it on the data modules.
// Database errors propagate as EDatabaseError.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane_nfe.h"
#include "app/routines/nfe_inutilizacao.h"
#include "app/routines/nfe_numero.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal {
class TNFe;
}

namespace app::nfe {

// The NF-e columns of one order as they stand in the database.
struct SituacaoPedido {
  int id = 0;
  int idCliente = 0;
  QString natop;
  QString numeroDoc;
  QString chave;
  QString status;  // trimmed
  QString protocolo;
  QString recibo;
  QString lote;
  QString arquivoXml;
  bool cancelado = false;     // CANCELADO "S"
  bool finalizado = false;    // CONFIRMADA "S": the order entry finished it
  int tipoClassificacao = 0;  // the classification's TIPO (4: service), 0 when it has none
  fiscal::DateTime dataAutoriza;
  fiscal::DateTime horaAutoriza;
};

// "Localizar Pedidos": the confirmed orders of a period of one company, found by order number,
// customer code or a text contained in the customer's name, all of them or only those whose note
// is authorised or cancelled.
enum class BuscaPedido { numeroPedido, codigoCliente, nomeCliente };
enum class SituacaoNFe { todas, confirmadas, canceladas };
struct FiltroPedidos {
  fiscal::DateTime dataInicial;  // the day; the period starts at its 00:00:00
  fiscal::DateTime dataFinal;    // the day; the period ends at its 23:59:59
  BuscaPedido busca = BuscaPedido::nomeCliente;
  QString texto;  // the customer code is read as an integer (EConvertError otherwise)
  SituacaoNFe situacao = SituacaoNFe::todas;
  int idEmpresa = 0;
};

// The configuration loaded at login that the screens read besides the NF-e component's.
struct ConfiguracaoEmissao {
  int ambiente = 1;      // 0 production, 1 homologation (NFE_WS_AMBIENTE)
  int tipoEmissao = 1;   // the emission-type code recorded on the orders
  QString cnpjContador;  // the accountant allowed to download the XML
  QString smtpHost;
  QString smtpPorta;
  QString smtpUsuario;
  QString smtpSenha;
  QString razaoSocial;  // of the current company
  QString cnpj;         // of the current company, as its register holds it
  QString operador;     // the logged-in operator, who registers events
};

// An event the authority registered for a note.
struct EventoRegistrado {
  QString chave;
  QString tpEvento;  // "110111" cancellation, "110110" correction letter
  int nSeqEvento = 1;
  int cStat = 0;
  QString xMotivo;
  QString protocolo;
  fiscal::DateTime dataRegistro;  // local time
  QString usuario;
  std::string xml;  // the procEventoNFe, UTF-8
};

// An event journaled before its batch was posted: the signed batch (envEvento) as it was posted,
// kept until the authority's answer about the event has been recorded.
struct EventoEnviado {
  QString chave;
  QString tpEvento;  // "110111" cancellation, "110110" correction letter
  int nSeqEvento = 1;
  int idPedido = 0;
  int lote = 0;
  fiscal::DateTime hora;  // when it was posted
  std::string xml;        // the signed envEvento, UTF-8
};

// What an answer of the authority leaves on an order, written in one transaction.
struct RegistroResposta {
  int idPedido = 0;
  TColunasNFePedido colunas;
  QString idNFe;              // "NFe" + key under which `xml` is stored; empty stores nothing
  std::string xml;            // the note's XML, UTF-8 bytes
  bool concluiEnvio = false;  // the note's send journal row is finished
};

// The order columns the pop-up menu edits by hand.
enum class ColunaNFe { numeroDoc, protocolo, status, recibo };

// A unit of work on the data side: what is written while it is open is kept by confirma(), and
// nothing of it when the unit is destroyed first. A unit started while another is open joins it;
// only the outermost keeps or drops the work.
class UnidadeDeTrabalho {
 public:
  virtual ~UnidadeDeTrabalho() = default;
  virtual void confirma() = 0;  // throws EDatabaseError when the work cannot be kept
};

class DadosEmissao {
 public:
  virtual ~DadosEmissao() = default;

  virtual std::unique_ptr<UnidadeDeTrabalho> iniciaUnidade() = 0;

  // The company's NF-e configuration applied to the NF-e component, for the NF-e model.
  // Throws EConfiguracaoFiscal for a configuration the program cannot work with.
  virtual void aplicaConfiguracao(int idEmpresa) = 0;
  virtual ConfiguracaoEmissao configuracao() = 0;

  // Rebuilds lista() with the orders of the filter, in id order.
  virtual void localiza(const FiltroPedidos& filtro) = 0;
  virtual ClientDataSet& lista() = 0;
  // The row of order `idPedido` in lista(), built with `filtro`, read again by the order's id
  // and made current: it shows the order as it stands now, or leaves the list when the order no
  // longer fits the filter. The other rows are not read; nothing is read when the order has no row.
  virtual void relePedido(const FiltroPedidos& filtro, int idPedido) = 0;

  virtual std::optional<SituacaoPedido> pedido(int idPedido) = 0;
  // Order `idPedido` locked in the unit of work under way until it ends, and read: a terminal
  // saving, closing or cancelling it meanwhile waits for this one, and this one for it. Throws
  // EDatabaseConflict when another holds it past the lock time-out or wrote it while this waited.
  virtual std::optional<SituacaoPedido> pedidoTravado(int idPedido) = 0;
  // The customer's e-mail address; nullopt when there is no such customer.
  virtual std::optional<QString> emailCliente(int idCliente) = 0;
  virtual bool temItens(int idPedido) = 0;
  // TDmTorvane::GerarNFe.
  virtual bool geraNFe(fiscal::TNFe& nfe, const TPedidoNFe& pedido, const TConfigNFe& config) = 0;

  virtual void gravaColunas(int idPedido, const TColunasNFePedido& colunas) = 0;
  virtual void registraResposta(const RegistroResposta& registro) = 0;
  virtual void alteraColuna(int idPedido, ColunaNFe coluna, const QString& valor) = 0;
  // The order cancelled with the event's status, and the event stored with its journal row
  // finished, in one transaction.
  virtual void registraCancelamento(int idPedido, const EventoRegistrado& evento) = 0;

  // Stored XML of a note: stored by "NFe" + key (an authorised one is never replaced), found by
  // the key's digits, deleted (an authorised one never is: EDatabaseError).
  virtual void gravaXml(const QString& idNFe, const std::string& xml) = 0;
  virtual std::optional<std::string> xmlGuardado(const QString& chave) = 0;
  virtual void apagaXml(const QString& chave) = 0;

  // NFE_NUMERO of a company, model ("55", "65") and environment (1 production, 2 homologation).
  virtual std::optional<int> numeroNFe(int idEmpresa, const QString& modelo, int ambiente) = 0;
  virtual void gravaNumeroNFe(int idEmpresa, const QString& modelo, int ambiente, int numero) = 0;
  // The counter becomes `ultimo` when that is above it (or when there is none).
  virtual void avancaNumeroNFe(int idEmpresa, const QString& modelo, int ambiente, int ultimo) = 0;
  // The numbers of a range already used by a note (NumerosUsadosNFe).
  virtual std::vector<NumeroUsadoNFe> numerosUsados(const QString& cnpj, int modelo, int serie,
                                                    int inicio, int fim) = 0;
  // The voided ranges (nfe_inutilizacao.h): one recorded as the authority homologated it, with
  // the counter of its company, model and environment moved to its end (never back), both in one
  // transaction; those of an issuer, environment, model and series holding a number of a range;
  // those a company had homologated in an environment in a period.
  virtual void registraInutilizacao(const FaixaInutilizada& faixa) = 0;
  virtual std::vector<FaixaInutilizada> faixasInutilizadas(const QString& cnpj, int ambiente,
                                                           int modelo, int serie, int inicio,
                                                           int fim) = 0;
  virtual std::vector<FaixaInutilizada> inutilizacoesNoPeriodo(int idEmpresa, int ambiente,
                                                               fiscal::DateTime de,
                                                               fiscal::DateTime ate) = 0;
  // The next batch number (SEQ_LOTE_NFE).
  virtual QString proximoLote() = 0;

  // The send journal: the note's row (re)opened, kept with the unit of work it is written in (at
  // once outside one); whether it is open.
  virtual void abreEnvio(const QString& chave, int idPedido, const QString& lote,
                         fiscal::DateTime hora) = 0;
  virtual bool envioAberto(const QString& chave) = 0;
  // The row finished (the authority answered for the note, or refused its batch).
  virtual void concluiEnvio(const QString& chave) = 0;

  // The event journal: the event's row (re)opened and committed at once with its signed batch;
  // the open rows of a key, in the order journaled.
  virtual void abreEvento(const EventoEnviado& evento) = 0;
  virtual std::vector<EventoEnviado> eventosAbertos(const QString& chave) = 0;
  // A cancellation's row opened as abreEvento opens it, in one transaction with its note's order
  // locked and no return of the note standing: otherwise nothing is written and the refusal
  // (cancelamentoImpedido's, or another terminal holding the order) is given.
  virtual std::optional<QString> abreCancelamento(const EventoEnviado& evento) = 0;
  // Why the note of key `chave` cannot be cancelled: a return of it stands (naming it); none when
  // it can.
  virtual std::optional<QString> cancelamentoImpedido(const QString& chave) = 0;
  // Why the note of order `idPedido` cannot be sent: a note it brings goods back from (its
  // references that are notes of orders here) is cancelled, or its cancellation awaits the
  // authority's answer. Each such order stays locked for the unit of work. None when it can.
  virtual std::optional<QString> vendaDevolvidaCancelada(int idPedido) = 0;
  // The row finished: the authority answered for the event (registered or refused).
  virtual void concluiEvento(const QString& chave, const QString& tpEvento, int nSeqEvento) = 0;

  // The event stored with its journal row finished, in one transaction.
  virtual void gravaEvento(const EventoRegistrado& evento) = 0;
  // Whether the event is stored.
  virtual bool eventoGravado(const QString& chave, const QString& tpEvento, int nSeqEvento) = 0;
  // The highest sequence of the correction letters registered for the key; 0 without any.
  virtual int ultimaCorrecao(const QString& chave) = 0;
  // The cancellation registered for the key.
  virtual std::optional<EventoRegistrado> cancelamento(const QString& chave) = 0;
};

}  // namespace app::nfe
