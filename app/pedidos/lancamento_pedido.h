#pragma once
// The rules of the order entry ("LANÇAMENTO DE PEDIDOS / ORÇAMENTOS - DAV PELO VERANTIX") apart
// from its window: the order's life cycle (new, saved, finalized, reopened, cancelled, deleted),
// customer and salesperson, values, instalments, commission, volumes and printing, over the
// shared order datasets of the main data module. Every operation that writes more than one row
// writes them in one transaction: it completes, or nothing of it stays.

#include <QString>

#include <functional>
#include <optional>

#include "app/data/client_dataset.h"
#include "app/pedidos/contexto_pedido.h"

namespace app {

// The built-in layouts of the order print, chosen by the template names "PedidoDav.fr3",
// "PedidoComum.fr3" and "PedidoDavOS.fr3".
enum class ModeloPedido { PedidoDav, PedidoComum, PedidoDavOS };
QString NomeModeloPedido(ModeloPedido modelo);  // "PedidoDav", "PedidoComum", "PedidoDavOS"

// Where the order is printed: the report preview in the program.
class ImpressaoPedido {
 public:
  virtual ~ImpressaoPedido() = default;
  // Shows the loaded order (CdsPedidos, CdsPedidoItens, the company) under `modelo`, from where it
  // may be printed. Throws when it could not be shown.
  virtual void imprime(ModeloPedido modelo) = 0;
};

// The volume form ("Cadastro de volumes para NFe"): a new volume of the loaded order appended
// to CdsNFeVolumes (numbered by the new-volume rule), and its confirmation: after "Confirma o
// cadastro do volume?" it is saved; true when it was (a missing required value is refused by
// the dataset and shown).
void NovoVolumePedido(TDmTorvane& dm);
bool ConfirmaVolumePedido(TDmTorvane& dm, DialogService& dialogs);

class LancamentoPedido {
 public:
  explicit LancamentoPedido(ContextoPedido contexto);

  ContextoPedido& contexto() { return ctx_; }
  TDmTorvane& dm() { return ctx_.dmTorvane; }
  // The id of the loaded order; 0 when none is loaded or it is still being appended.
  int idPedido();

  // The screen opens: no order; the classification (exit movements and those of the list),
  // payment-method, salesperson and state lists; no customer.
  void Abre();
  // Loads order `idPedido` with its items, instalments and volumes; false when it is not there
  // (then nothing is loaded).
  bool Carrega(int idPedido);
  // Loads the loaded order again (nothing when none is loaded).
  void Recarrega();
  // Empties the order, its items, instalments and volumes.
  void Limpa();

  // What the screen enables: the customer name on the delivery tab, and the order's groups,
  // which a finalized or cancelled order shows read-only.
  struct EstadoTela {
    bool clienteEditavel = false;
    bool bloqueado = false;
  };
  EstadoTela Estado();

  // The in-memory commission row: COMISSAO ("Comissão Paga") and TOTALGERAL ("Total + Comissao").
  ClientDataSet CdsComissao;
  void AtualizaComissao();

  // F2: an empty order appended (unless one is being edited) with the new-order rule's defaults;
  // false when the rule refused it.
  bool Novo();
  // Leaving the customer code of an order being edited: a code loads and copies that customer;
  // an empty code asks for the search (pesquisa).
  Desfecho InformaCliente(const QString& codigo);
  // The customer chosen in the search or saved in the customer register goes into the order
  // (a new order is started when none is being edited) and is copied into it.
  Desfecho ClienteEscolhido(int idCliente);
  // Leaving the salesperson code: an existing salesperson, or an empty code.
  Desfecho InformaVendedor(const QString& codigo);
  // The order's values changed: VALOR_TOTAL and the commission follow (nothing saved).
  void RecalculaValores();
  // Leaving an edit of the "Valores" group (discount, surcharge, other expenses, freight,
  // insurance): a negative value is refused naming its field and goes back to the order's stored
  // one; a discount other than the stored one and not zero needs the supervisor's release, as an
  // item's does ("Usuário não liberado!" and the stored discount back without it). Then
  // RecalculaValores, whatever the answer.
  Desfecho AceitaValores();
  // The order's own values in reais, as the "Valores" group takes them; one left out keeps the
  // order's.
  struct ValoresPedido {
    std::optional<double> desconto, acrescimo, outrasDespesas, frete, seguro;
  };
  // The values given go into the loaded order (refused when it is cancelled, finalized or carries
  // an NF-e), are accepted as AceitaValores accepts them and the order is saved (Confirma);
  // nothing is kept after a refusal.
  Desfecho InformaValores(const ValoresPedido& valores);
  // Whether the loaded order is sold to a final consumer, for this order alone: "S" (a taxpayer
  // buying for its own use or assets), "N" (to resell or make goods) or empty (by the customer's
  // registration). Refused as InformaValores is, and in a closed month; its items take their
  // taxes again for it (the IPI in or out of their ICMS base) and are saved with the order in one
  // transaction: an item refused leaves the order and its items as they were.
  Desfecho InformaConsumidorFinal(const QString& escolha);
  // The transport values changed: the retained ICMS, and the retention base from the service.
  void RecalculaRetencao();
  void AceitaValorServico();

  // F4: the mandatory columns checked, then the order and its items saved together.
  Desfecho Confirma();
  // F8 "Finalizar Pedido"; `naAbaPagamento` tells whether the payment tab is the one shown.
  Desfecho Finaliza(bool naAbaPagamento);
  // "Alterar Pedido" / "Retornar Pedido Finalizado".
  Desfecho Reabre();
  // "Cancelar Pedido".
  Desfecho Cancela();
  // F3.
  Desfecho Exclui();
  // "Alterar Número do pedido".
  Desfecho AlteraNumero();
  // "Alterar Data do Pedido".
  Desfecho AlteraData();
  // "Número da Nota de Serviço": asks the number of the service note issued for the loaded
  // service order (an order of a service classification, not cancelled) and records it as the
  // order's document number, which the EFD-Contribuições writes in its A100. Refuses, naming the
  // order, a number of anything but 1 to 10 digits and one another service order of the company
  // already has.
  Desfecho InformaNotaServico();
  // "Atualizar PIS/COFINS dos Itens": the loaded order's items take their shares of the order's
  // charges and the taxes of their products as registered now (the closing does the same), and
  // the order's totals follow. Refused for an order validated or sent as NF-e (the note's values
  // are the order's), cancelled, being edited or in a closed month, and for a closed order whose
  // total the update would move (its instalments are the old total's: reopen it first).
  Desfecho AtualizaPisCofinsDosItens();
  // F7.
  Desfecho Imprime(ImpressaoPedido& impressao);
  // The second volume button: the volume on which CdsNFeVolumes stands.
  Desfecho ExcluiVolume();

  // An order carrying an NF-e key refuses changes to its items, values and date; answers
  // whether it carries one (the message shown).
  bool RecusaPedidoComNFe();
  // A cancelled or finalized order refuses item changes (the message shown); true then.
  bool RecusaPedidoFechado();
  // Saves the order header when it is being edited (the mandatory columns first); false after
  // a refusal, shown.
  bool GravaCabecalho();
  // Within a transaction that writes the loaded order (its header, its items' shares and taxes):
  // the order's row locked until the commit, so that a second terminal saving the same order
  // waits for this one; refused (EtapaRecusada, shown) when the other holds it past the lock
  // time-out, and when another terminal saved the order after it was loaded here, since what
  // this one computed from the rows it loaded would go over what the other saved: the caller
  // loads the order again after that refusal. Nothing for an order not saved yet.
  void TravaPedidoCarregado();
  // The TIPO of the order's classification (0 when it has none).
  int TipoClassificacao() { return regras().tipoClassificacao; }

 private:
  Field& pedido(const char* name);
  bool liberaMesFechado(fiscal::DateTime data);
  // The classification and payment method of the loaded order, read from their tables.
  struct Regras {
    int tipoClassificacao = 0;
    bool baixarEstoque = false;
    // The items' CFOPs are entries (a customer's return): the stock comes in and the accounts
    // are payables, as for an entry.
    bool entrada = false;
    bool gerarConta = false;
    int quantPagtos = 0;
    QString formaPagto;
    bool formaCadastrada = false;  // the order's payment method is in FORMA_PAGTO
    bool formaAtiva = false;       // and not marked inactive there
    QString descricaoForma;
  };
  Regras regras();
  bool movimentaPedido(const Regras& r);
  // Runs `etapas` in one transaction, the loaded order locked first (TravaPedidoCarregado);
  // answers whether they completed. An order another terminal saved meanwhile is loaded again,
  // what was being edited here dropped.
  bool GravaPedidoCarregado(const std::function<void()>& etapas);

  ContextoPedido ctx_;
  // The order discount the supervisor released last, so that leaving its edit again asks nothing.
  std::optional<double> descontoLiberado_;
  // Why the last TravaPedidoCarregado refused the order, if it did.
  enum class RecusaDaTrava { nenhuma, gravandoEmOutro, alteradoPorOutro };
  RecusaDaTrava recusaDaTrava_ = RecusaDaTrava::nenhuma;
};

}  // namespace app
