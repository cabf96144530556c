#pragma once
// The closing record of the fiscal coupons that sell pending fuellings (table cupom_fechamento):
// a row written with the coupon's order before the printer opens the coupon, marked before the
// printer is asked to close it or to cancel it, and settled with the order's records. What a row
// left open says of its coupon is decided by what the printer's memory shows (confereCupom), by
// the main data module (TDmTorvane::conciliaCuponsAbastecimento). Every call joins the caller's
// transaction; database errors are raised.

#include <QSqlQuery>
#include <QString>

#include <optional>
#include <vector>

#include "app/data/database.h"
#include "app/devices/fiscal_printer.h"
#include "fiscal/base/numbers/money.h"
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

// The printer a record's coupon goes to, as it stood before the coupon was opened: its serial,
// the till it serves, its COO and grand total.
struct ImpressoraDoCupom {
  QString serie;
  QString caixa;
  std::optional<int> cooAnterior;
  std::optional<fiscal::Money> gtAnterior;
};

// A record as read back: the order, the coupon's COO (0 until it is known), the printer and the
// fuellings the coupon sells. Rows made before the till and the printer's COO and grand total
// were kept have them empty.
struct FechamentoCupom {
  int id = 0;
  int idPedido = 0;
  int coo = 0;
  SituacaoCupom situacao = SituacaoCupom::aberto;
  ImpressoraDoCupom impressora;
  std::vector<int> abastecimentos;
};

// The printer at hand, as the settling of a record reads it: serial, COO counter, grand total
// and its last fiscal coupon.
struct LeituraDoECF {
  QString serie;
  int coo = 0;
  fiscal::Money gt;
  TUltimoCupomECF ultimo;
};

// What the printer's memory says of a record's coupon.
enum class DesfechoCupom {
  vendido,          // the printer closed it: the sale is recorded
  cancelado,        // the printer never closed it, and holds nothing of it open: the order goes
  cancelarNoECF,    // still open on the printer, and it is the record's own: cancelled there too
  aguardaOperador,  // this printer's memory does not hold the coupon: nothing is guessed
};

struct ConferenciaCupom {
  DesfechoCupom desfecho = DesfechoCupom::aguardaOperador;
  int coo = 0;  // the record's coupon, as far as it is known (0: not)
};

// Settles a record by what the printer did, not by what it was asked. A record never marked to
// close (aberto) was never closed: its order goes, and the printer's open coupon with it only
// when it is the record's own (the next COO after the one the record kept, on the same printer).
// One asked to close or to cancel goes by the printer's last coupon when that is its own: closed
// is sold, cancelled is cancelled, open is cancelled on the printer too. Any other, or a printer
// whose memory does not continue the record's (another serial, a COO or grand total behind what
// the record kept, its coupon not the last one), waits for the operator.
ConferenciaCupom confereCupom(const FechamentoCupom& fechamento, const LeituraDoECF& ecf);

class DiarioDeCupons {
 public:
  explicit DiarioDeCupons(Database& db) : db_(db) {}

  // Locks the fuelling's row until the transaction ends and answers whether it may go on a new
  // coupon: pending (status 1 or 3, no COO) and on no coupon whose record is still open, on this
  // till or another. False too when another till holds the row past the lock time-out or wrote
  // it meanwhile.
  bool reservaAbastecimento(int idAbastecimento);
  // A new record (aberto) of order `idPedido` on `impressora`, with the fuellings its coupon
  // sells; its id.
  int abre(int idPedido, const ImpressoraDoCupom& impressora,
           const std::vector<int>& abastecimentos, fiscal::DateTime agora);
  // The record's new situation while it is still open; `coo`, when above 0, becomes its COO.
  // False when it was settled already (by another start on the same printer): a settled record
  // is never opened again.
  bool marca(int id, SituacaoCupom situacao, int coo = 0);
  // Settles the record as `situacao` (vendido or cancelado) when it is still open; false when it
  // was settled already (by another start on the same printer), which then waits for none.
  bool liquida(int id, SituacaoCupom situacao);
  // Whether any printer has a record still open (no printer is asked).
  bool haAbertos();
  // The records still open of the printer of serial `serie` or of the till `caixa` (whatever
  // printer it had then), oldest first, each with its COO: the one recorded, else the COO its
  // order was stamped with (0 when none).
  std::vector<FechamentoCupom> abertos(const QString& serie, const QString& caixa);
  // The records still open whose coupon is COO `coo` of the printer of serial `serie`.
  std::vector<FechamentoCupom> doCupom(const QString& serie, int coo);
  // Writes who settled record `id` by the memory of its printer, and when.
  void registraResolucao(int id, const QString& operador, fiscal::DateTime agora);
  // The fuellings record `id` sells.
  std::vector<int> abastecimentos(int id);

 private:
  std::vector<FechamentoCupom> lidos(QSqlQuery& linhas);

  Database& db_;
};

}  // namespace app
