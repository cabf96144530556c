#pragma once
// The order search of the search and grouping forms ("Consulta de Pedidos"): the statement built
// from the form's choices, every value bound, run on the main data module's CdsConsulta.

#include <QString>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane.h"
#include "fiscal/base/time/date_time.h"

namespace app {

struct FiltroConsultaPedidos {
  // 0 order code, 1 order number, 2 customer code, 3 customer name, 4 salesperson code.
  int tipo = 3;
  int confirmados = 2;  // 0 only finalized, 1 only open, 2 all
  int vendidos = 2;     // 0 "Vendidos" (one row per cash movement), 1 "Não vendidos", 2 "Todos"
  bool dataEntrega = false;     // the period on the delivery date instead of the entry date
  bool semDataEntrega = false;  // only orders without a delivery date
  fiscal::DateTime datai;       // the period's days (types 2 to 4), each day whole
  fiscal::DateTime dataf;
  QString texto;              // the search text
  bool todasColunas = false;  // every column of the order (grouping) or the six of the list
};

// The statement of a search: its text and its bound parameters.
struct ConsultaPedidos {
  QString sql;
  Params params;
};

// Builds the search: types 0, 2 and 4 read the text as a whole number (fiscal::EConvertError
// "'<texto>' não é um valor inteiro válido" otherwise), type 3 matches names starting with the
// text with its letters a to z in capitals, type 1 the number as typed; types 0 and 1 ignore
// the period. Newest order first.
ConsultaPedidos MontaConsultaPedidos(const FiltroConsultaPedidos& filtro);

// Runs the search on dm.CdsConsulta; answers whether it found orders. Database errors propagate.
bool LocalizaPedidos(TDmTorvane& dm, const FiltroConsultaPedidos& filtro);

// An order number typed for the search by number, padded with zeros as new orders are numbered:
// to 10 when `numPedSeq` is "S", to 6 when it is "N", unchanged otherwise.
QString NumeroPedidoDigitado(const QString& texto, const QString& numPedSeq);

}  // namespace app
