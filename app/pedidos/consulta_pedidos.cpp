#include "app/pedidos/consulta_pedidos.h"

#include <QDateTime>

#include "app/routines/library_text.h"
#include "fiscal/base/core/exceptions.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

int inteiro(const QString& texto) {
  bool ok = false;
  const int valor = texto.trimmed().toInt(&ok);
  if (!ok)
    throw fiscal::EConvertError("'" + texto.toStdString() + "' não é um valor inteiro válido");
  return valor;
}

// Only the letters a to z become capitals; accented letters keep their case.
QString maiusculasAZ(const QString& texto) {
  QString resultado = texto;
  for (QChar& c : resultado) {
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
  }
  return resultado;
}

}  // namespace

ConsultaPedidos MontaConsultaPedidos(const FiltroConsultaPedidos& filtro) {
  ConsultaPedidos consulta;
  QString& sql = consulta.sql;
  Params& params = consulta.params;
  sql = filtro.todasColunas
            ? q("select * from pedido")
            : q("select pedido.id,pedido.pedido_num,pedido.data_pedido,"
                "pedido.data_entrega,pedido.valor_total,pedido.cliente from pedido");
  if (filtro.vendidos == 0) sql += q(" inner join caixa_mov on (caixa_mov.idpedido = pedido.id)");
  const QString localizar = q("pLocalizar");
  switch (filtro.tipo) {
    case 0:
      sql += q(" where pedido.id = :pLocalizar");
      params.setValue(localizar, inteiro(filtro.texto));
      break;
    case 1:
      sql += q(" where pedido.pedido_num = :pLocalizar");
      params.setValue(localizar, filtro.texto);
      break;
    default: {
      sql += filtro.dataEntrega ? q(" where pedido.data_entrega between :pDatai and :pDataf")
                                : q(" where pedido.data_pedido between :pDatai and :pDataf");
      // Each day whole: from 00:00:00 of the first to 23:59:59 of the last.
      params.setValue(q("pDatai"), QDateTime(toQDate(filtro.datai), QTime(0, 0), Qt::UTC));
      params.setValue(q("pDataf"), QDateTime(toQDate(filtro.dataf), QTime(23, 59, 59), Qt::UTC));
      if (filtro.semDataEntrega) sql += q(" and pedido.data_entrega is null");
      if (filtro.tipo == 2) {
        sql += q(" and pedido.idcliente = :pLocalizar");
        params.setValue(localizar, inteiro(filtro.texto));
      } else if (filtro.tipo == 4) {
        sql += q(" and pedido.id_vendedor = :pLocalizar");
        params.setValue(localizar, inteiro(filtro.texto));
      } else {
        sql += q(" and upper(pedido.cliente) like :pLocalizar");
        params.setValue(localizar, maiusculasAZ(filtro.texto) + u'%');
      }
      break;
    }
  }
  if (filtro.confirmados == 0 || filtro.confirmados == 1) {
    sql += q(" and pedido.confirmada = :pConfirmada");
    params.setValue(q("pConfirmada"), filtro.confirmados == 0 ? q("S") : q("N"));
  }
  // Orders without any cash movement, chosen by the database rather than taken out of the rows
  // read, which a later save of the search would then delete.
  if (filtro.vendidos == 1) {
    sql += q(" and not exists (select 1 from caixa_mov m where m.idpedido = pedido.id)");
  }
  sql += q(" order by pedido.id desc");
  return consulta;
}

bool LocalizaPedidos(TDmTorvane& dm, const FiltroConsultaPedidos& filtro) {
  ConsultaPedidos consulta = MontaConsultaPedidos(filtro);
  dm.Consulta.Cds.close();
  dm.Consulta.Qry.setSql(consulta.sql);
  dm.Consulta.Qry.params() = consulta.params;
  return dm.Consulta.reopen();
}

QString NumeroPedidoDigitado(const QString& texto, const QString& numPedSeq) {
  int largura = 0;
  if (numPedSeq == QLatin1String("S")) largura = 10;
  if (numPedSeq == QLatin1String("N")) largura = 6;
  if (largura == 0) return texto;
  return QString::fromStdString(ZerosEsquerda(texto.toStdString(), largura));
}

}  // namespace app
