// Pending fuellings on fiscal coupons: the order of one pending fuelling, and the run that sells
// every pending fuelling on a coupon of its own.

#include <QLoggingCategory>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/display_format.h"
#include "app/devices/fiscal_ecf.h"
#include "app/modules/abastecimento_cupom.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/diario_cupons.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/parcelas.h"
#include "app/routines/stock_movement.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

Q_LOGGING_CATEGORY(lcCupom, "emissor.cupom")

// A totaliser of the footer: "0,000" in the fixed format, zero-padded to 11.
QString encerrante(double valor) {
  return qs(ZerosEsquerda(fiscal::FormatNumberPtBr("0.000", valor), 11));
}

// While set, the module's handlers know the pending-fuelling run is under way.
class EmExecucao {
 public:
  explicit EmExecucao(bool& bandeira) : bandeira_(bandeira) { bandeira_ = true; }
  ~EmExecucao() { bandeira_ = false; }
  EmExecucao(const EmExecucao&) = delete;
  EmExecucao& operator=(const EmExecucao&) = delete;

 private:
  bool& bandeira_;
};

}  // namespace

int TDmTorvane::RegistraCupomAbastPendente() {
  TDmPosto& posto = this->posto();
  TDmProdutos& produtos = posto.produtos();
  ClientDataSet& pendente = posto.CdsAbastecimentos1;
  try {
    Transaction transacao = IniciaTransacao(&db_);
    transacao.afterRollback([this, pedidos = CdsPedidos.snapshot(),
                             itens = CdsPedidoItens.snapshot(), pagamentos = CdsPedidoFP.snapshot(),
                             abastecimentos = posto.CdsAbastecimentos.snapshot(), &posto] {
      CdsPedidos.restore(*pedidos);
      CdsPedidoItens.restore(*itens);
      CdsPedidoFP.restore(*pagamentos);
      posto.CdsAbastecimentos.restore(*abastecimentos);
      gAbastecimento = TAbastecimento();
    });
    const auto pedido = [this](const char* nome) -> Field& {
      return CdsPedidos.fieldByName(q(nome));
    };
    Dados_Pedido(0);
    Dados_PedidoItens(0);
    Dados_PedidoFP(0, false);
    CdsPedidos.append();
    DataSetTriplet contato(db_, q("select * from contato where contato.id = :pID"));
    contato.Qry.params().setValue(q("pID"), pedido("IDCLIENTE").asInteger());
    if (contato.reopen()) PreencheDadosCliente(0, contato.Cds);
    pedido("DATA_PEDIDO").setAsDateTime(DataAtual(clock_));
    pedido("DATA_ENTREGA").setAsDateTime(DataAtual(clock_));
    pedido("HORA_PEDIDO").setAsDateTime(HoraAtual(clock_));
    pedido("HORA_ENTREGA").setAsDateTime(HoraAtual(clock_));
    pedido("VALOR").setAsFloat(0);
    pedido("VALOR_TOTAL").setAsFloat(0);
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return 0;
    const int id = pedido("ID").asInteger();
    Dados_PedidoItens(id);

    double valor = 0;
    double federal = 0;
    double estadual = 0;
    double municipal = 0;
    QString numeroDoc;
    if (pendente.active() && !pendente.isEmpty()) {
      const auto abastecimento = [&pendente](const char* nome) -> Field& {
        return pendente.fieldByName(q(nome));
      };
      const QString bico = abastecimento("NUM_BICO").asString().trimmed();
      if (!posto.Dados_Bicos(bico)) {
        dialogs_.showMessage(q("Bico não encontrado: ") + bico);
        return 0;
      }
      const auto doBico = [&posto](const char* nome) -> Field& {
        return posto.CdsBicos.fieldByName(q(nome));
      };
      posto.Dados_Bomba(doBico("ID_BOMBA").asInteger());
      posto.Dados_Tanque(doBico("ID_TANQUE").asInteger());
      if (!produtos.Dados_Produto(posto.CdsTanques.fieldByName(q("ID_PRODUTO")).asInteger())) {
        dialogs_.showMessage(q("O tanque do bico ") + bico + q(" não tem combustível cadastrado."));
        return 0;
      }
      ClientDataSet& produto = produtos.CdsProdutos;
      gAbastecimento.ID = abastecimento("ID").asInteger();
      gAbastecimento.Num_Bico = abastecimento("NUM_BICO").asString();
      gAbastecimento.Data = abastecimento("DATA").asDateTime();
      gAbastecimento.Hora = abastecimento("HORA").asDateTime();
      gAbastecimento.Encerrante = abastecimento("ENCERRANTE").asFloat();
      gAbastecimento.Litros = abastecimento("LITROS").asFloat();
      gAbastecimento.Preco_Unit = abastecimento("PRECO_UNIT").asFloat();
      gAbastecimento.Valor_Total = abastecimento("VALOR_TOTAL").asFloat();
      gAbastecimento.ID_Bico = doBico("ID").asInteger();
      gAbastecimento.ID_Bomba = doBico("ID_BOMBA").asInteger();
      gAbastecimento.ID_Tanque = doBico("ID_TANQUE").asInteger();
      gAbastecimento.NumeroDoc = abastecimento("NOTAFISCAL_NUM").asString();
      produtos.Dados_NCM(produto.fieldByName(q("CODIGO_NCM")).asString(),
                         produto.fieldByName(q("EXCECAO_NCM")).asInteger());

      // The item puts the fuelling on the coupon at once; this coupon is not open yet, so the
      // fuelling keeps what it had until the coupon sells it.
      const QVariant status = abastecimento("STATUS_ABASTEC").value();
      const QVariant coo = abastecimento("COO_CUPOM").value();
      const QVariant nota = abastecimento("NOTAFISCAL_NUM").value();
      const QVariant serie = abastecimento("NUMSERIEECF").value();
      const QVariant dataEmissao = abastecimento("DATA_EMISSAO").value();
      const QVariant horaEmissao = abastecimento("HORA_EMISSAO").value();
      if (!InsereItemCupom(abastecimento("LITROS").asFloat(), 0, 0, false, false, produto)) {
        dialogs_.showMessage(q("O abastecimento %1 não pôde ser lançado no pedido.")
                                 .arg(abastecimento("ID").asInteger()));
        return 0;
      }
      posto.Dados_Abastecimentos(0, abastecimento("ID").asInteger());
      ClientDataSet& original = posto.CdsAbastecimentos;
      original.edit();
      original.fieldByName(q("STATUS_ABASTEC")).setValue(status);
      original.fieldByName(q("COO_CUPOM")).setValue(coo);
      original.fieldByName(q("NOTAFISCAL_NUM")).setValue(nota);
      original.fieldByName(q("NUMSERIEECF")).setValue(serie);
      original.fieldByName(q("DATA_EMISSAO")).setValue(dataEmissao);
      original.fieldByName(q("HORA_EMISSAO")).setValue(horaEmissao);
      if (!GravaClientDataSet(original, dialogs_)) return 0;

      const auto item = [this](const char* nome) { return CdsPedidoItens.fieldByName(q(nome)); };
      const double totalItem =
          TruncaDecimais(item("VALOR").asFloat() * item("QUANTIDADE").asFloat() -
                             item("DESCONTO").asFloat() + item("ACRESCIMO").asFloat(),
                         PAFECF->decimals())
              .toDouble();
      const auto aliquota = [&produtos](const char* nome) {
        return produtos.CdsNCM.active() && !produtos.CdsNCM.isEmpty()
                   ? produtos.CdsNCM.fieldByName(q(nome)).asFloat()
                   : 0.0;
      };
      federal = aliquota("ALIQ_NACIONAL") * totalItem / 100;
      estadual = aliquota("ALIQ_ESTADUAL") * totalItem / 100;
      municipal = aliquota("ALIQ_MUNICIPAL") * totalItem / 100;
      valor = abastecimento("VALOR_TOTAL").asFloat();
      numeroDoc = abastecimento("NOTAFISCAL_NUM").asString();
    }

    CdsPedidos.edit();
    pedido("VALOR").setAsFloat(valor);
    pedido("VALOR_TOTAL").setAsFloat(valor);
    pedido("NUMERO_DOC").setAsString(numeroDoc);
    pedido("VALOR_CARGA_TRIB").setAsFloat(federal);
    pedido("VAL_CARGA_FED").setAsFloat(federal);
    pedido("VAL_CARGA_EST").setAsFloat(estadual);
    pedido("VAL_CARGA_MUN").setAsFloat(municipal);
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return 0;

    Dados_PedidoFP(id, false);
    CdsPedidoFP.append();
    const auto pagamento = [this](const char* nome) -> Field& {
      return CdsPedidoFP.fieldByName(q(nome));
    };
    pagamento("TIPO_DOCUMENTO").setAsInteger(0);
    pagamento("DESCRICAO").setAsString(q("Dinheiro"));
    pagamento("VALOR").setAsFloat(valor);
    pagamento("TROCO").setAsFloat(0);
    pagamento("ID_FORMAPAG_CUPOM").setAsInteger(pedido("ID_FORMAPAG").asInteger());
    if (!GravaClientDataSet(CdsPedidoFP, dialogs_)) return 0;
    transacao.commit();
    return id;
  } catch (const EAbort&) {
    return 0;  // the refusal was shown where it happened
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return 0;
  }
}

void TDmTorvane::estagioCupom(const char* nome) const {
  if (aoEstagioCupom) aoEstagioCupom(nome);
}

bool TDmTorvane::marcaCupomPendente(int idFechamento, SituacaoCupom situacao, int coo) {
  // Joined to an open transaction the mark would not be on disk before the printer is asked.
  if (db_.inTransaction()) throw std::logic_error("Marca do cupom dentro de uma transação");
  Transaction transacao = IniciaTransacao(&db_);
  const bool marcado = DiarioDeCupons(db_).marca(idFechamento, situacao, coo);
  transacao.commit();
  return marcado;
}

bool TDmTorvane::LocalizaEmiteAbastecPendente(int /*pNumBomba*/) {
  const EmExecucao emExecucao(xSolucaoPendentes);
  try {
    TDmPosto& posto = this->posto();
    PafCupomFiscal& paf = cupomFiscal();
    // A coupon an earlier run left half-way is settled before any fuelling is looked at.
    if (!conciliaCuponsAbastecimento()) return false;
    if (!posto.Dados_Abastecimentos1(0, 0)) return true;
    // A document of someone else open on the printer: no order is made that could not be printed.
    const TEstadoECF estado = paf.EstadoECF();
    if (estado == estVenda || estado == estPagamento) {
      dialogs_.warning(q("Impressora já esta em estado de venda. Verifique!"));
      return false;
    }
    const QString serie = paf.NumSerieECF();
    if (!memoriaContinuaPedidos(serie)) return false;
    DiarioDeCupons diario(db_);
    ClientDataSet& pendentes = posto.CdsAbastecimentos1;
    for (pendentes.first(); !pendentes.eof(); pendentes.next()) {
      std::optional<FechamentoCupom> fechamento = registraPedidoPendente(diario, serie);
      if (!fechamento) continue;
      estagioCupom("pedido");
      if (!emiteCupomPendente(*fechamento)) return false;
    }
    return true;
  } catch (const EAbort&) {
    return false;  // the refusal was shown where it happened
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

std::optional<FechamentoCupom> TDmTorvane::registraPedidoPendente(DiarioDeCupons& diario,
                                                                  const QString& serie) {
  Transaction transacao = IniciaTransacao(&db_);
  // Sold meanwhile, or on a coupon of another till: not this run's.
  if (!diario.reservaAbastecimento(posto().CdsAbastecimentos1.fieldByName(q("ID")).asInteger())) {
    return std::nullopt;
  }
  // The printer as it stands before the coupon: the coupon will be its next COO.
  TFiscalECF& ecf = moduloFiscal().FiscalECF1;
  ImpressoraDoCupom impressora;
  impressora.serie = serie.trimmed();
  impressora.caixa = PAFECF->cashRegister().trimmed();
  impressora.cooAnterior = std::stoi(ecf.NumCupom());
  impressora.gtAnterior = fiscal::Money::fromDouble(ecf.GrandeTotal()).rounded(2);
  const int id = RegistraCupomAbastPendente();
  if (id <= 0) return std::nullopt;  // shown where it failed; nothing is kept
  FechamentoCupom fechamento;
  fechamento.idPedido = id;
  fechamento.impressora = impressora;
  // What the coupon sells: the fuellings of its items that are not cancelled on it.
  QSqlQuery itens = db_.execute(q("select i.id_abastecimento from pedido_itens i "
                                  "where i.idpedido = :pID and i.id_abastecimento > 0 "
                                  "and coalesce(i.cancelado, 'N') <> 'S' order by i.id"),
                                {id});
  while (itens.next())
    fechamento.abastecimentos.push_back(itens.value(0).toInt());
  fechamento.id = diario.abre(id, impressora, fechamento.abastecimentos, clock_.now());
  estagioCupom("reservado");
  transacao.commit();
  return fechamento;
}

std::vector<TDmTorvane::PagamentoPendente> TDmTorvane::pagamentosPendentes(int idPedido) {
  std::vector<PagamentoPendente> pagamentos;
  Dados_FormaPagto();
  for (CdsPedidoFP.first(); !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
    const int forma = CdsPedidoFP.fieldByName(q("ID_FORMAPAG_CUPOM")).asInteger();
    const bool cadastrada = CdsFormaPag.locate(q("ID"), {forma});
    const auto metodo = [this](const char* nome) -> Field& {
      return CdsFormaPag.fieldByName(q(nome));
    };
    PagamentoPendente p;
    p.forma = forma;
    p.valor = CdsPedidoFP.fieldByName(q("VALOR")).asFloat();
    p.troco = CdsPedidoFP.fieldByName(q("TROCO")).asFloat();
    p.formaCadastrada = cadastrada;
    // The method the run takes is the configuration's default one.
    p.recusa = RecusaDaFormaDaVenda(
        {forma, cadastrada, cadastrada && FormaPagtoAtiva(metodo("ATIVO").asString()),
         cadastrada ? metodo("DESCRICAO").asString().trimmed() : QString()},
        q("do pedido %1 do abastecimento pendente").arg(idPedido),
        q("na configuração da empresa, em \"Forma de pagamento padrão\" (a dos abastecimentos "
          "pendentes)"));
    if (cadastrada) {
      p.gerarConta = metodo("GERAR_CONTA").asString() == QLatin1String("S");
      p.movimentaCaixa = metodo("MOVIMENO_CAIXA").asString() == QLatin1String("S");
      p.parcelas = std::max(metodo("QUANT_PAGTOS").asInteger(), 1);
      p.formaPagto = metodo("FORMA_PAGTO").asString();
      if (!p.recusa && p.gerarConta) {
        p.recusa = RecusaDosPrazos({forma, metodo("DESCRICAO").asString().trimmed(),
                                    metodo("QUANT_PAGTOS").asInteger(), p.formaPagto});
      }
    }
    pagamentos.push_back(std::move(p));
  }
  return pagamentos;
}

bool TDmTorvane::emiteCupomPendente(FechamentoCupom& fechamento) {
  PafCupomFiscal& paf = cupomFiscal();
  const int id = fechamento.idPedido;
  const auto pedido = [this](const char* nome) -> Field& {
    return CdsPedidos.fieldByName(q(nome));
  };
  Dados_Pedido(id);
  Dados_PedidoItens(id);
  Dados_PedidoFP(id, false);
  if (CdsPedidos.isEmpty() || pedido("COO").asInteger() != 0) {
    return cancelaCupomPendente(fechamento, false);  // no coupon of its own to print
  }

  // The consumer: the order's own customer (none left over from an earlier coupon).
  const int idCliente = pedido("IDCLIENTE").asInteger();
  if (!PreencheClienteCupom(idCliente, idCliente)) gClienteCupom.ID = 0;
  // What each payment row asks for once the coupon is closed, read before the coupon opens.
  const std::vector<PagamentoPendente> pagamentos = pagamentosPendentes(id);
  // A method not registered or inactive, and receivables a method's terms cannot make, are
  // refused before the printer is asked anything: the order goes and its fuellings stay pending
  // until the method is corrected.
  for (const PagamentoPendente& p : pagamentos) {
    if (!p.recusa) continue;
    dialogs_.showMessage(*p.recusa +
                         q(" O cupom do pedido %1 não foi emitido e os abastecimentos continuam "
                           "pendentes.")
                             .arg(id));
    (void)cancelaCupomPendente(fechamento, false);
    return false;
  }

  QString mensagem;
  bool aberto = false;
  try {
    aberto = IncluirCupomExecute(mensagem, true, false);
  } catch (const EAbort&) {
    aberto = false;
  } catch (const std::exception& erro) {
    // Raised before the coupon opened: past its opening the routine cancels what it opened.
    if (mensagem.isEmpty()) mensagem = QString::fromUtf8(erro.what());
  }
  if (!aberto) {
    if (!mensagem.isEmpty()) dialogs_.showMessage(mensagem);
    // A reply lost after the printer opened the coupon: it is this record's and is cancelled
    // there, or the printer would stay in a sale nobody closes.
    const ConferenciaCupom conferencia = confereCupom(fechamento, leECF());
    if (conferencia.desfecho == DesfechoCupom::cancelarNoECF) {
      fechamento.coo = conferencia.coo;
      const QString cupom = qs(ZerosEsquerda(std::to_string(fechamento.coo), 6));
      dialogs_.showMessage(cancelaCupomPendente(fechamento, true)
                               ? q("O ECF abriu o cupom %1 sem confirmar: o cupom foi cancelado e "
                                   "o pedido %2 não foi confirmado.")
                                     .arg(cupom)
                                     .arg(id)
                               : q("O ECF abriu o cupom %1 sem confirmar e não o cancelou: o "
                                   "pedido %2 não foi confirmado.")
                                     .arg(cupom)
                                     .arg(id));
    } else {
      (void)cancelaCupomPendente(fechamento, false);
    }
    return false;
  }
  fechamento.coo = pedido("COO").asInteger();
  const QString cupom = qs(ZerosEsquerda(std::to_string(fechamento.coo), 6));
  estagioCupom("aberto");

  // From here the coupon is open: it is closed with the order's records, or cancelled with the
  // order, and its fuellings stay pending as they were.
  std::optional<PassoRecusado> recusa;
  try {
    recusa = VendeAbastecimentoPendente(fechamento, pagamentos);
  } catch (const EAbort&) {
    recusa = PassoRecusado{};  // the refusal was shown where it happened
  } catch (const std::exception& erro) {
    recusa = PassoRecusado{{}, QString::fromUtf8(erro.what())};
  }
  if (recusa) {
    // Decided by what the printer did: a closing whose reply was lost closed the coupon, and
    // the sale is recorded; otherwise the coupon is cancelled.
    FechamentoCupom marcado = fechamento;
    marcado.situacao = SituacaoCupom::fechando;
    if (confereCupom(marcado, leECF()).desfecho == DesfechoCupom::vendido) {
      if (!confirmaCupomPendente(fechamento)) return false;
      dialogs_.showMessage(
          q("O ECF não confirmou o fechamento do cupom %1, mas o cupom foi fechado: a venda do "
            "pedido %2 foi registrada.")
              .arg(cupom)
              .arg(id));
      return true;
    }
    const bool cancelado = cancelaCupomPendente(fechamento, true);
    QString texto;
    if (!recusa->passo.isEmpty()) {
      texto = q("O ECF recusou %1 do cupom %2").arg(recusa->passo, cupom) +
              (recusa->motivo.isEmpty() ? QString() : q(": ") + recusa->motivo) + q(". ");
    } else if (!recusa->motivo.isEmpty()) {
      texto = recusa->motivo + q(". ");
    }
    texto += cancelado ? q("O cupom %1 foi cancelado e o pedido %2 não foi confirmado.")
                             .arg(cupom, QString::number(id))
                       : q("O pedido %1 não foi confirmado.").arg(id);
    dialogs_.showMessage(texto);
    return false;
  }
  estagioCupom("confirmado");

  // The coupon is recorded: a settings file that cannot be refreshed is told, and the run goes
  // on.
  try {
    paf.AtualizaINI(false);
  } catch (const std::exception& erro) {
    const QString texto =
        q("O cupom %1 foi registrado, mas o arquivo de configuração do ECF não foi atualizado: %2")
            .arg(cupom, QString::fromUtf8(erro.what()));
    qCWarning(lcCupom).noquote() << texto;
    dialogs_.showMessage(texto);
  }
  return true;
}

std::optional<TDmTorvane::PassoRecusado> TDmTorvane::VendeAbastecimentoPendente(
    const FechamentoCupom& fechamento, const std::vector<PagamentoPendente>& pagamentos) {
  TDmPosto& posto = this->posto();
  TDmProdutos& produtos = posto.produtos();
  PafCupomFiscal& paf = cupomFiscal();
  const auto pedido = [this](const char* nome) -> Field& {
    return CdsPedidos.fieldByName(q(nome));
  };
  const auto recusa = [&paf](const QString& passo) {
    return PassoRecusado{passo, paf.ultimaRecusaECF()};
  };

  // The items on the printer, and what it charged for them.
  fiscal::Money totalCupom;
  for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
    const auto item = [this](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    const int numero = item("NUM_ITEM").asInteger();
    produtos.Dados_Produto(item("EAN13").asString());
    fiscal::Money totalItem;
    if (!RegistraItemECF(defaultFloatText(item("QUANTIDADE").asFloat()), produtos.CdsProdutos,
                         &totalItem)) {
      return recusa(q("o item %1").arg(numero));
    }
    estagioCupom("item");
    paf.AtualizaINI(false);
    if (item("CANCELADO").asString() == QLatin1String("S")) {
      // Sold and cancelled on the coupon: its fuelling was not sold.
      if (!paf.CancelarItemCupom(qs(ZerosEsquerda(std::to_string(numero), 3)))) {
        return recusa(q("o cancelamento do item %1").arg(numero));
      }
      continue;
    }
    totalCupom += totalItem;
  }

  QString mensagem;
  if (!pedido("NUMERO_DOC").asString().trimmed().isEmpty())
    mensagem += q("NF: ") + pedido("NUMERO_DOC").asString() + q("\r\n");
  gCamposEncerrante->emptyDataSet();
  CarregaEncerrantesPedido(*gCamposEncerrante, fechamento.idPedido, false);
  for (gCamposEncerrante->first(); !gCamposEncerrante->eof(); gCamposEncerrante->next()) {
    const double ei = gCamposEncerrante->fieldByName(q("EI")).asFloat();
    const double ef = gCamposEncerrante->fieldByName(q("EF")).asFloat();
    mensagem +=
        q("#CF:B") +
        qs(ZerosEsquerda(gCamposEncerrante->fieldByName(q("BICO")).asString().toStdString(), 2)) +
        q(" EI") + encerrante(ei) + q(" EF") + encerrante(ef) + q(" V") +
        qs(fiscal::FormatNumberPtBr("0.000", ef - ei)) + q("A\r\n");
  }
  const QString mascara = PAFECF->moneyMask();
  mensagem += q("Val Aprox trib. Fed. R$") +
              formatFloatMask(mascara, pedido("VAL_CARGA_FED").asFloat()) + q(" Est. R$") +
              formatFloatMask(mascara, pedido("VAL_CARGA_EST").asFloat()) + q(" Mun. R$") +
              formatFloatMask(mascara, pedido("VAL_CARGA_MUN").asFloat()) + q(" Fonte IBPT\r\n") +
              q("Obrigado! Volte sempre!!!");

  // Before the printer is asked to close the coupon, the record says so: a restart after the
  // printer closed it finds the coupon's COO there.
  if (!marcaCupomPendente(fechamento.id, SituacaoCupom::fechando, fechamento.coo)) {
    return PassoRecusado{{},
                         q("O cupom %1 foi resolvido por outra execução do PDV")
                             .arg(qs(ZerosEsquerda(std::to_string(fechamento.coo), 6)))};
  }
  estagioCupom("fechando");

  // The order's records, kept only when the printer closes the coupon.
  Transaction transacao = IniciaTransacao(&db_);
  if (!gravaVendaPendente(fechamento, pagamentos, qs(moduloFiscal().FiscalECF1.NumCupom()))) {
    return PassoRecusado{};
  }
  // The coupon is paid what the printer made of its items, by its own rounding.
  if (!paf.IniciaFechamentoCupom(q("D"), q("0,00"))) return recusa(q("o subtotal"));
  estagioCupom("subtotal");
  if (!paf.RegistraFormaPagtoCupom(paf.formasPagamento().Dinheiro, totalCupom.toDouble())) {
    return recusa(q("o pagamento"));
  }
  estagioCupom("pagamento");
  if (!paf.TerminaFechamentoCupom(mensagem)) return recusa(q("o fechamento"));
  estagioCupom("fechado");
  transacao.commit();
  return std::nullopt;
}

bool TDmTorvane::gravaVendaPendente(const FechamentoCupom& fechamento,
                                    const std::vector<PagamentoPendente>& pagamentos,
                                    const QString& cupom) {
  TDmPosto& posto = this->posto();
  TDmProdutos& produtos = posto.produtos();
  const int id = fechamento.idPedido;
  const auto pedido = [this](const char* nome) -> Field& {
    return CdsPedidos.fieldByName(q(nome));
  };
  Transaction transacao = IniciaTransacao(&db_);
  // Settled first: a second start that settled it meanwhile leaves this one nothing to write.
  if (!DiarioDeCupons(db_).liquida(fechamento.id, SituacaoCupom::vendido)) {
    transacao.commit();
    return true;
  }
  const QString serie = fechamento.impressora.serie.trimmed();
  for (const int abastecimento : fechamento.abastecimentos) {
    posto.AlteraStatusAbastecimento(
        abastecimento, 4, fechamento.coo, pedido("NUMERO_DOC").asString().trimmed(),
        pedido("DATA_ENTREGA").asDateTime(), pedido("HORA_ENTREGA").asDateTime());
    // Sold on the printer the record names, which may not be the one at hand.
    if (!serie.isEmpty() && posto.Dados_Abastecimentos(0, abastecimento) &&
        posto.CdsAbastecimentos.fieldByName(q("NUMSERIEECF")).asString().trimmed() != serie) {
      posto.CdsAbastecimentos.edit();
      posto.CdsAbastecimentos.fieldByName(q("NUMSERIEECF")).setAsString(serie);
      if (!GravaClientDataSet(posto.CdsAbastecimentos, dialogs_)) return false;
    }
  }
  CdsPedidos.edit();
  pedido("CONFIRMADA").setAsString(q("S"));
  if (pedido("ABASTECIMENTO").asString() == QLatin1String("S"))
    pedido("STATUS_ABASTEC").setAsInteger(4);
  if (!GravaClientDataSet(CdsPedidos, dialogs_)) return false;
  if (Dados_PedidoClassificacao(1, pedido("ID_CLASSIFICACAO").asInteger(), false) &&
      CdsPedidoClass.fieldByName(q("BAIXAR_ESTOQUE")).asString() == QLatin1String("S") &&
      !Movimenta_Estoque(produtos, 0, CdsPedidoItens)) {
    return false;
  }
  QStringList avisos;
  for (const PagamentoPendente& p : pagamentos) {
    // In whole cents that add up to the payment, as order entry splits a sale.
    if (p.gerarConta &&
        !Gerar_Contas(0, id, 0, pedido("IDCLIENTE").asInteger(),
                      ParcelasDoTotal(fiscal::Money::fromDouble(p.valor), p.parcelas), p.formaPagto,
                      pedido("CLIENTE").asString(), QString(),
                      pedido("DATA_PEDIDO").asDateTime())) {
      dialogs_.showMessage(q("As contas do pedido %1 não foram geradas.").arg(id));
      return false;
    }
    // A method that left the register after the coupon was opened tells neither receivables nor
    // the cash: the payment is the cash the printer took it as, never a payment without its row.
    const bool semForma = !p.formaCadastrada;
    const bool caixaAberto =
        (p.movimentaCaixa || semForma) && Dados_Caixa(DataAtual(clock_), false);
    if (semForma && !caixaAberto) {
      dialogs_.showMessage(
          q("O pedido %1 é pago pela forma de pagamento %2, que não está mais no cadastro de "
            "formas de pagamento, e o caixa do dia não está aberto: abra o caixa e inicie o PDV "
            "outra vez, e o pagamento é lançado no caixa, em dinheiro, como o ECF o registrou.")
              .arg(id)
              .arg(p.forma));
      return false;
    }
    if (semForma) {
      avisos << q("O pedido %1 é pago pela forma de pagamento %2, que não está mais no cadastro de "
                  "formas de pagamento: o pagamento foi lançado no caixa, em dinheiro, como o ECF "
                  "o registrou. Se a venda era a prazo, lance as contas do cliente.")
                    .arg(id)
                    .arg(p.forma);
    }
    if (caixaAberto) {
      Dados_CaixaMov(0);
      CdsCaixaMov.append();
      const auto movimento = [this](const char* nome) -> Field& {
        return CdsCaixaMov.fieldByName(q(nome));
      };
      movimento("HISTORICO")
          .setAsString(q("CUPOM FISCAL:") + cupom + q("PEDIDO:") + QString::number(id));
      movimento("ORIGEM").setAsString(q("MOVIMENTO"));
      movimento("DC").setAsString(q("C"));
      movimento("VALOR").setAsMoney(fiscal::Money::fromDouble(p.valor - p.troco));
      movimento("IDPEDIDO").setAsInteger(id);
      movimento("DATA_MOV").setAsDateTime(clock_.now());
      if (!GravaClientDataSet(CdsCaixaMov, dialogs_)) return false;
    }
  }
  if (!AjustarMD5Pedido(id)) return false;
  estagioCupom("registrada");
  transacao.commit();
  for (const QString& aviso : avisos)
    dialogs_.showMessage(aviso);
  return true;
}

bool TDmTorvane::cancelaCupomPendente(const FechamentoCupom& fechamento, bool aberto) {
  if (aberto) {
    // Marked first: a restart after the printer cancelled the coupon never takes it for closed.
    // A record another start settled meanwhile is that start's: the printer is not asked.
    if (!marcaCupomPendente(fechamento.id, SituacaoCupom::cancelando, fechamento.coo)) return true;
    estagioCupom("cancelando");
    if (!cupomFiscal().CancelaCupomECF()) {
      // Cancelled all the same when the printer's last coupon is this one, cancelled.
      const TUltimoCupomECF ultimo = moduloFiscal().FiscalECF1.UltimoCupom();
      if (fechamento.coo <= 0 || ultimo.COO != fechamento.coo || ultimo.Situacao != scCancelado)
        return false;
    }
    estagioCupom("cancelado");
  }
  // The order goes, so that its fuellings stay pending for a coupon of their own.
  Transaction transacao = IniciaTransacao(&db_);
  if (!DiarioDeCupons(db_).liquida(fechamento.id, SituacaoCupom::cancelado)) {
    transacao.commit();
    return true;  // settled meanwhile by another start
  }
  if (Dados_Pedido(fechamento.idPedido)) {
    CdsPedidos.edit();
    CdsPedidos.fieldByName(q("CANCELADO")).setAsString(q("S"));
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return false;
  }
  estagioCupom("desfazendo");
  transacao.commit();
  estagioCupom("desfeito");
  return true;
}

bool TDmTorvane::confirmaCupomPendente(const FechamentoCupom& fechamento) {
  Dados_Pedido(fechamento.idPedido);
  Dados_PedidoItens(fechamento.idPedido);
  Dados_PedidoFP(fechamento.idPedido, false);
  if (CdsPedidos.isEmpty()) {
    dialogs_.showMessage(q("O pedido %1 do cupom %2 não foi encontrado.")
                             .arg(fechamento.idPedido)
                             .arg(fechamento.coo));
    return false;
  }
  const QString cupom = qs(ZerosEsquerda(std::to_string(fechamento.coo), 6));
  if (!gravaVendaPendente(fechamento, pagamentosPendentes(fechamento.idPedido), cupom)) {
    dialogs_.showMessage(
        q("O cupom %1 do pedido %2 foi fechado pelo ECF, mas a venda não pôde ser registrada.")
            .arg(cupom)
            .arg(fechamento.idPedido));
    return false;
  }
  estagioCupom("confirmado");
  return true;
}

LeituraDoECF TDmTorvane::leECF() {
  TFiscalECF& ecf = moduloFiscal().FiscalECF1;
  LeituraDoECF leitura;
  leitura.serie = cupomFiscal().NumSerieECF().trimmed();
  leitura.coo = std::stoi(ecf.NumCupom());
  leitura.gt = fiscal::Money::fromDouble(ecf.GrandeTotal()).rounded(2);
  leitura.ultimo = ecf.UltimoCupom();
  return leitura;
}

bool TDmTorvane::memoriaContinuaPedidos(const QString& serie) {
  const int coo = std::stoi(moduloFiscal().FiscalECF1.NumCupom());
  QSqlQuery adiante =
      db_.execute(q("select first 1 p.id, p.coo from pedido p where p.numserieecf = :pSerie "
                    "and p.coo > :pCOO"),
                  {serie, coo});
  if (!adiante.next()) return true;
  dialogs_.showMessage(q("O ECF de série %1 está no COO %2, mas o pedido %3 já tem o cupom %4 "
                         "desse ECF: a memória do ECF não continua a dos cupons registrados. "
                         "Nenhum cupom foi emitido.")
                           .arg(serie.trimmed(), qs(ZerosEsquerda(std::to_string(coo), 6)),
                                adiante.value(0).toString(),
                                qs(ZerosEsquerda(std::to_string(adiante.value(1).toInt()), 6))));
  return false;
}

QString TDmTorvane::aguardaConferencia(const FechamentoCupom& f, const LeituraDoECF& ecf, int coo) {
  QStringList abastecimentos;
  for (const int abastecimento : f.abastecimentos)
    abastecimentos << QString::number(abastecimento);
  const QString cupom =
      coo > 0 ? q("o cupom %1").arg(qs(ZerosEsquerda(std::to_string(coo), 6))) : q("o cupom");
  return q("%1 %2 aguarda%3 %4 do ECF de série %5 (pedido %6), que o ECF desta estação (série "
           "%7, COO %8) não mostra. Confira na memória do ECF de série %5 se o cupom foi fechado "
           "e registre o resultado.")
      .arg(abastecimentos.size() == 1 ? q("O abastecimento") : q("Os abastecimentos"),
           abastecimentos.join(q(", ")), abastecimentos.size() == 1 ? QString() : q("m"), cupom,
           f.impressora.serie, QString::number(f.idPedido), ecf.serie,
           qs(ZerosEsquerda(std::to_string(ecf.coo), 6)));
}

bool TDmTorvane::conciliaCuponsAbastecimento() {
  DiarioDeCupons diario(db_);
  if (!diario.haAbertos()) return true;
  PafCupomFiscal& paf = cupomFiscal();
  // This printer's records, and this till's on a printer it had before.
  const std::vector<FechamentoCupom> abertos =
      diario.abertos(paf.NumSerieECF(), PAFECF->cashRegister());
  if (abertos.empty()) return true;
  for (FechamentoCupom f : abertos) {
    // Read again for each record: settling one may cancel a coupon on the printer.
    const LeituraDoECF ecf = leECF();
    const ConferenciaCupom conferencia = confereCupom(f, ecf);
    const QString pedido = QString::number(f.idPedido);
    if (f.coo <= 0) f.coo = conferencia.coo;
    const QString cupom = qs(ZerosEsquerda(std::to_string(f.coo), 6));
    switch (conferencia.desfecho) {
      case DesfechoCupom::cancelarNoECF:
        // Its coupon is still open on the printer: nobody will close it.
        if (!cancelaCupomPendente(f, true)) return false;
        dialogs_.showMessage(
            q("O cupom %1 do pedido %2 ficou aberto no ECF e foi cancelado.").arg(cupom, pedido));
        break;
      case DesfechoCupom::vendido:
        if (!confirmaCupomPendente(f)) return false;
        dialogs_.showMessage(
            q("O cupom %1 do pedido %2 foi fechado pelo ECF e a venda foi registrada.")
                .arg(cupom, pedido));
        break;
      case DesfechoCupom::cancelado:
        if (!cancelaCupomPendente(f, false)) return false;
        dialogs_.showMessage(
            q("O pedido %1 não teve cupom fechado pelo ECF e foi cancelado.").arg(pedido));
        break;
      case DesfechoCupom::aguardaOperador:
        // Its fuellings stay on the record, and this is told at every start until it is settled.
        dialogs_.showMessage(aguardaConferencia(f, ecf, conferencia.coo));
        break;
    }
  }
  return true;
}

bool TDmTorvane::ConfereCupomAbastecimento(const QString& serie, int coo, bool fechado,
                                           const QString& operador) {
  if (operador.trimmed().isEmpty()) {
    dialogs_.showMessage(q("Informe o operador que conferiu o cupom."));
    return false;
  }
  DiarioDeCupons diario(db_);
  std::vector<FechamentoCupom> registros = diario.doCupom(serie, coo);
  const QString cupom = qs(ZerosEsquerda(std::to_string(coo), 6));
  if (registros.size() != 1) {
    dialogs_.showMessage(
        registros.empty()
            ? q("Nenhum abastecimento aguarda o cupom %1 do ECF de série %2.")
                  .arg(cupom, serie.trimmed())
            : q("Mais de um pedido aguarda o cupom %1 do ECF de série %2: confira-os pelo "
                "número do pedido.")
                  .arg(cupom, serie.trimmed()));
    return false;
  }
  FechamentoCupom& f = registros.front();
  f.coo = coo;
  Transaction transacao = IniciaTransacao(&db_);
  if (fechado) {
    if (!confirmaCupomPendente(f)) return false;
  } else if (!cancelaCupomPendente(f, false)) {
    return false;
  }
  diario.registraResolucao(f.id, operador, clock_.now());
  transacao.commit();
  dialogs_.showMessage(
      fechado ? q("O cupom %1 do ECF de série %2 foi fechado: a venda do pedido %3 foi "
                  "registrada por %4.")
                    .arg(cupom, serie.trimmed(), QString::number(f.idPedido), operador.trimmed())
              : q("O cupom %1 do ECF de série %2 não foi fechado: o pedido %3 foi cancelado por "
                  "%4 e os abastecimentos voltaram a ficar pendentes.")
                    .arg(cupom, serie.trimmed(), QString::number(f.idPedido), operador.trimmed()));
  return true;
}

}  // namespace app
