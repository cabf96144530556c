// Pharmacy-benefit sales: the order made from an authorisation, whether an authorisation was
// used, and an order's reimbursement.

#include <exception>

#include "app/devices/pbm_vidalink.h"
#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

bool TDmTorvane::VerificaAutorizacao(const QString& NAutorizacao) {
  SqlQuery consulta(db_,
                    q("select p.id from pedido p\nwhere p.nautoriza_vidalink = :pAutorizacao"));
  consulta.params().setValue(q("pAutorizacao"), NAutorizacao);
  return !consulta.open().rows.empty();
}

double TDmTorvane::RetornaReembolsoVidaLink(int pID) {
  SqlQuery consulta(db_, q("select\n"
                           "coalesce(sum((i.valor_reenbolso+i.valor_subsidio)*i.quantidade),0) "
                           "as Valor\n"
                           "from pedido_itens i\n"
                           "where i.idpedido = :pID"));
  consulta.params().setValue(q("pID"), pID);
  const SqlQuery::Result valor = consulta.open();
  return valor.rows.empty() ? 0 : valor.rows.front().front().toDouble();
}

int TDmTorvane::RegistraCupomAutorizaaco() {
  const TSolicitacao& solicitacao = moduloAuxiliar().PBMVidaLink1->Solicitacao;
  try {
    Transaction transacao = IniciaTransacao(&db_);
    transacao.afterRollback(
        [this, pedidos = CdsPedidos.snapshot(), itens = CdsPedidoItens.snapshot()] {
          CdsPedidos.restore(*pedidos);
          CdsPedidoItens.restore(*itens);
        });
    const auto pedido = [this](const char* nome) -> Field& {
      return CdsPedidos.fieldByName(q(nome));
    };
    if (!CdsPedidos.active()) Dados_Pedido(0);
    CdsPedidos.append();
    DataSetTriplet contato(db_, q("select * from contato where contato.id = :pID"));
    contato.Qry.params().setValue(q("pID"), pedido("IDCLIENTE").asInteger());
    if (contato.reopen()) PreencheDadosCliente(0, contato.Cds);
    const fiscal::DateTime agora = clock_.now();
    pedido("DATA_PEDIDO").setAsDateTime(agora);
    pedido("HORA_PEDIDO").setAsDateTime(agora);
    pedido("DATA_ENTREGA").setAsDateTime(agora);
    pedido("HORA_ENTREGA").setAsDateTime(agora);
    pedido("VALOR").setAsFloat(0);
    pedido("VALOR_TOTAL").setAsFloat(0);
    pedido("NAUTORIZA_VIDALINK").setAsString(solicitacao.Autorizacao);
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return 0;
    const int id = pedido("ID").asInteger();
    Dados_PedidoItens(id);

    DataSetTriplet produto(db_, q("select * from produtos where produtos.ean13 = :pEAN"));
    fiscal::Money total;
    for (int i = 0; i < solicitacao.Count(); ++i) {
      const TMedicamentos& medicamento = solicitacao.GetItem(i);
      const fiscal::Money linha = TruncaDecimais(
          medicamento.Preco_Venda.times(medicamento.Qtd_Autorizada).toDouble(), PAFECF->decimals());
      produto.Qry.params().setValue(q("pEAN"), medicamento.Ean.trimmed());
      if (!produto.reopen()) {
        dialogs_.showMessage(q("Produto não cadastrado: EAN ") + medicamento.Ean.trimmed());
        return 0;
      }
      if (!InsereItemCupom(medicamento.Qtd_Autorizada, 0, 0, false, false, produto.Cds)) return 0;
      const auto item = [this](const char* nome) -> Field& {
        return CdsPedidoItens.fieldByName(q(nome));
      };
      CdsPedidoItens.edit();
      item("VALOR").setAsMoney(medicamento.Preco_Venda);
      item("VALOR_TOTAL").setAsMoney(linha);
      item("CANCELADO").setAsString(q("N"));
      item("VALOR_REENBOLSO").setAsMoney(medicamento.Valor_Reembolso);
      item("VALOR_SUBSIDIO").setAsMoney(medicamento.Preco_AReceber + medicamento.Valor_Subsidio);
      if (!GravaClientDataSet(CdsPedidoItens, dialogs_)) return 0;
      total += linha;
    }
    CdsPedidos.edit();
    pedido("VALOR").setAsMoney(total);
    pedido("VALOR_TOTAL").setAsMoney(total);
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return 0;
    transacao.commit();
    return id;
  } catch (const EAbort&) {
    return 0;  // the refusal was shown where it happened
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return 0;
  }
}

}  // namespace app
