// Pending fuellings on fiscal coupons: the order of one pending fuelling, and the run that sells
// every pending fuelling on a coupon of its own.

#include <QSqlQuery>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/data/display_format.h"
#include "app/devices/fiscal_ecf.h"
#include "app/modules/abastecimento_cupom.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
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

bool TDmTorvane::LocalizaEmiteAbastecPendente(int /*pNumBomba*/) {
  const EmExecucao emExecucao(xSolucaoPendentes);
  try {
    TDmPosto& posto = this->posto();
    PafCupomFiscal& paf = cupomFiscal();
    const auto pedido = [this](const char* nome) -> Field& {
      return CdsPedidos.fieldByName(q(nome));
    };
    // An order whose coupon was not made goes, so that its fuelling stays pending.
    const auto cancelaPedido = [&](int id) {
      Dados_Pedido(id);
      CdsPedidos.edit();
      pedido("CANCELADO").setAsString(q("S"));
      (void)GravaClientDataSet(CdsPedidos, dialogs_);
    };
    posto.Dados_Abastecimentos1(0, 0);
    ClientDataSet& pendentes = posto.CdsAbastecimentos1;
    for (pendentes.first(); !pendentes.eof(); pendentes.next()) {
      const int id = RegistraCupomAbastPendente();
      if (id <= 0) continue;
      Dados_Pedido(id);
      Dados_PedidoItens(id);
      Dados_PedidoFP(id, false);
      if (CdsPedidos.isEmpty() || pedido("COO").asInteger() != 0) continue;

      // The consumer: the order's own customer (none left over from an earlier coupon).
      const int idCliente = pedido("IDCLIENTE").asInteger();
      if (!PreencheClienteCupom(idCliente, idCliente)) gClienteCupom.ID = 0;

      // What each payment row asks for once the coupon is closed, read before the coupon opens.
      std::vector<PagamentoPendente> pagamentos;
      Dados_FormaPagto();
      for (CdsPedidoFP.first(); !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
        const int forma = CdsPedidoFP.fieldByName(q("ID_FORMAPAG_CUPOM")).asInteger();
        if (!CdsFormaPag.locate(q("ID"), {forma})) continue;
        const auto metodo = [this](const char* nome) -> Field& {
          return CdsFormaPag.fieldByName(q(nome));
        };
        pagamentos.push_back({metodo("GERAR_CONTA").asString() == QLatin1String("S"),
                              metodo("MOVIMENO_CAIXA").asString() == QLatin1String("S"),
                              std::max(metodo("QUANT_PAGTOS").asInteger(), 1),
                              metodo("FORMA_PAGTO").asString(),
                              CdsPedidoFP.fieldByName(q("VALOR")).asFloat(),
                              CdsPedidoFP.fieldByName(q("TROCO")).asFloat()});
      }

      QString mensagem;
      bool aberto = false;
      try {
        aberto = IncluirCupomExecute(mensagem, true, false);
      } catch (const EAbort&) {
        aberto = false;
      }
      if (!aberto) {
        if (!mensagem.isEmpty()) dialogs_.showMessage(mensagem);
        cancelaPedido(id);
        return false;
      }

      // From here the coupon is open: it is closed with the order's records, or cancelled with
      // the order, and its fuellings stay pending as they were.
      bool vendido = false;
      try {
        vendido = VendeAbastecimentoPendente(id, pagamentos);
      } catch (const EAbort&) {
        vendido = false;  // the refusal was shown where it happened
      } catch (const std::exception& erro) {
        dialogs_.showMessage(QString::fromUtf8(erro.what()));
      }
      if (!vendido) {
        paf.CancelaCupomECF();
        cancelaPedido(id);
        return false;
      }
      paf.AtualizaINI(false);
    }
    return true;
  } catch (const EAbort&) {
    return false;  // the refusal was shown where it happened
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

bool TDmTorvane::VendeAbastecimentoPendente(int pIDPedido,
                                            const std::vector<PagamentoPendente>& pagamentos) {
  TDmPosto& posto = this->posto();
  TDmProdutos& produtos = posto.produtos();
  PafCupomFiscal& paf = cupomFiscal();
  const auto pedido = [this](const char* nome) -> Field& {
    return CdsPedidos.fieldByName(q(nome));
  };

  // The items on the printer: the fuellings it sold, and what it charged for them.
  std::vector<int> vendidos;
  fiscal::Money totalCupom;
  for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
    const auto item = [this](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    produtos.Dados_Produto(item("EAN13").asString());
    fiscal::Money totalItem;
    if (!RegistraItemECF(defaultFloatText(item("QUANTIDADE").asFloat()), produtos.CdsProdutos,
                         &totalItem)) {
      continue;
    }
    paf.AtualizaINI(false);
    if (item("CANCELADO").asString() == QLatin1String("S")) {
      // Sold and cancelled on the coupon: its fuelling was not sold.
      paf.CancelarItemCupom(qs(ZerosEsquerda(std::to_string(item("NUM_ITEM").asInteger()), 3)));
      continue;
    }
    totalCupom += totalItem;
    vendidos.push_back(item("ID_ABASTECIMENTO").asInteger());
  }

  QString mensagem;
  if (!pedido("NUMERO_DOC").asString().trimmed().isEmpty())
    mensagem += q("NF: ") + pedido("NUMERO_DOC").asString() + q("\r\n");
  gCamposEncerrante->emptyDataSet();
  CarregaEncerrantesPedido(*gCamposEncerrante, pIDPedido, false);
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

  // The order's records, kept only when the printer closes the coupon.
  Transaction transacao = IniciaTransacao(&db_);
  for (const int abastecimento : vendidos) {
    posto.AlteraStatusAbastecimento(
        abastecimento, 4, pedido("COO").asInteger(), pedido("NUMERO_DOC").asString().trimmed(),
        pedido("DATA_ENTREGA").asDateTime(), pedido("HORA_ENTREGA").asDateTime());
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
  const QString cupom = qs(moduloFiscal().FiscalECF1.NumCupom());
  for (const PagamentoPendente& p : pagamentos) {
    if (p.gerarConta && !Gerar_Contas(0, pIDPedido, 0, pedido("IDCLIENTE").asInteger(), p.parcelas,
                                      p.formaPagto, pedido("CLIENTE").asString(), QString(),
                                      pedido("DATA_PEDIDO").asDateTime(), p.valor / p.parcelas)) {
      dialogs_.showMessage(q("As contas do pedido %1 não foram geradas.").arg(pIDPedido));
      return false;
    }
    if (p.movimentaCaixa && Dados_Caixa(DataAtual(clock_), false)) {
      Dados_CaixaMov(0);
      CdsCaixaMov.append();
      const auto movimento = [this](const char* nome) -> Field& {
        return CdsCaixaMov.fieldByName(q(nome));
      };
      movimento("HISTORICO")
          .setAsString(q("CUPOM FISCAL:") + cupom + q("PEDIDO:") + QString::number(pIDPedido));
      movimento("ORIGEM").setAsString(q("MOVIMENTO"));
      movimento("DC").setAsString(q("C"));
      movimento("VALOR").setAsMoney(fiscal::Money::fromDouble(p.valor - p.troco));
      movimento("IDPEDIDO").setAsInteger(pIDPedido);
      movimento("DATA_MOV").setAsDateTime(clock_.now());
      if (!GravaClientDataSet(CdsCaixaMov, dialogs_)) return false;
    }
  }
  if (!AjustarMD5Pedido(pIDPedido)) return false;

  // The coupon is paid what the printer made of its items, by its own rounding.
  if (!paf.IniciaFechamentoCupom(q("D"), q("0,00")) ||
      !paf.RegistraFormaPagtoCupom(paf.formasPagamento().Dinheiro, totalCupom.toDouble()) ||
      !paf.TerminaFechamentoCupom(mensagem)) {
    dialogs_.showMessage(
        q("Não foi possível fechar o cupom fiscal no ECF. O pedido não foi confirmado."));
    return false;
  }
  transacao.commit();
  return true;
}

}  // namespace app
