#pragma once
// The fuel items of an NF-e: once a note is authorised the fuellings its order's items carry are
// marked as sold by it (and a fuel item sold without one gets its fuelling); once it is
// cancelled they are set back. The fuel-station module does the work; the emission calls it.

#include <QString>

namespace app {

class CombustivelNFe {
 public:
  virtual ~CombustivelNFe() = default;
  // Whether the order has a live item the two calls below could act on: one of a fuel, or one
  // carrying a fuelling. False for an order that does not exist. Database errors propagate.
  virtual bool PedidoTemCombustivel(int IDPedido) = 0;
  // A fuelling for each fuel item of the order under CFOP 5929 that has none, with the note's
  // number `NumeroDoc`. Database errors propagate.
  virtual void VerificaGeraAbsProdCombustivel(int IDPedido, const QString& NumeroDoc) = 0;
  // The fuellings of the order's items: sold by the order's note, or pending again when
  // `Cancelamento`. Database errors propagate.
  virtual void VerificaAlteraStatusAbastecimento(int pIDPedido, bool Cancelamento) = 0;
};

}  // namespace app
