#pragma once
// The closing record of the fiscal coupons that sell pending fuellings (table cupom_fechamento):
// a row written with the coupon's order before the printer opens the coupon, marked before the
// printer is asked to close it or to cancel it, and settled with the order's records. What a row
// left open says of its coupon is decided against the printer by the main data module
// (TDmTorvane::conciliaCuponsAbastecimento). Every call joins the caller's transaction; database
// errors are raised.

#include <QString>

#include <vector>

#include "app/data/database.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// Where a coupon's record stands.
enum class SituacaoCupom : char {
  aberto = 'A',      // the order is made; the coupon may be open on the printer, never closed
  fechando = 'F',    // the printer is asked to close the coupon of COO `coo`
  cancelando = 'C',  // the printer is asked to cancel the coupon
  vendido = 'V',     // settled: closed by the printer, the order confirmed with its records
  cancelado = 'X',   // settled: not closed by the printer, the order cancelled
};

// A record as read back: the order, the coupon's COO (0 until it is being closed) and the
// fuellings the coupon sells.
struct FechamentoCupom {
  int id = 0;
  int idPedido = 0;
  int coo = 0;
  SituacaoCupom situacao = SituacaoCupom::aberto;
  std::vector<int> abastecimentos;
};

class DiarioDeCupons {
 public:
  explicit DiarioDeCupons(Database& db) : db_(db) {}

  // Locks the fuelling's row until the transaction ends and answers whether it may go on a new
  // coupon: pending (status 1 or 3, no COO) and on no coupon whose record is still open, on this
  // till or another. False too when another till holds the row past the lock time-out or wrote
  // it meanwhile.
  bool reservaAbastecimento(int idAbastecimento);
  // A new record (aberto) of order `idPedido` on the printer of serial `serie`, with the
  // fuellings its coupon sells; its id.
  int abre(int idPedido, const QString& serie, const std::vector<int>& abastecimentos,
           fiscal::DateTime agora);
  // The record's new situation while it is still open; `coo`, when above 0, becomes its COO.
  // False when it was settled already (by another start on the same printer): a settled record
  // is never opened again.
  bool marca(int id, SituacaoCupom situacao, int coo = 0);
  // Settles the record as `situacao` (vendido or cancelado) when it is still open; false when it
  // was settled already (by another start on the same printer), which then waits for none.
  bool liquida(int id, SituacaoCupom situacao);
  // Whether any printer has a record still open (no printer is asked).
  bool haAbertos();
  // The records of the printer of serial `serie` still open, oldest first, each with its COO:
  // the one recorded, else the COO its order was stamped with (0 when none).
  std::vector<FechamentoCupom> abertos(const QString& serie);
  // The fuellings record `id` sells.
  std::vector<int> abastecimentos(int id);

 private:
  Database& db_;
};

}  // namespace app
