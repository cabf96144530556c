/*
 * Splits money by weight so that the shares add up to the total to the cent. RateioEmCentavos
 * rounds each share but the last to whole cents and gives the last one the remainder;
 * RateioDoPedido runs it once per kind of charge over the same weights and joins the results by
 * item index.
 */
#include "fiscal/base/numbers/rateio.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace fiscal {

std::vector<Money> RateioEmCentavos(Money total, const std::vector<Money>& pesos) {
  std::vector<Money> partes(pesos.size());
  if (pesos.empty()) return partes;
  const Money valor = total.rounded(2);
  Money soma;
  for (const Money peso : pesos)
    soma += peso;
  const std::int64_t emCentavos = valor.units() / 100;  // exact: `valor` is whole cents
  Money distribuido;
  for (std::size_t i = 0; i + 1 < pesos.size(); ++i) {
    // Avoids a division by zero and leaves the whole amount to the last share. With weight, 10.00
    // over 1, 1, 1 gives 333 cents twice and 3.34 at the end.
    if (soma.isZero()) break;
    const long double exato = static_cast<long double>(emCentavos) *
                              static_cast<long double>(pesos[i].units()) /
                              static_cast<long double>(soma.units());
    partes[i] = Money::fromUnits(static_cast<std::int64_t>(std::llround(exato)) * 100);
    distribuido += partes[i];
  }
  partes.back() = valor - distribuido;
  return partes;
}

std::vector<ParteDoItem> RateioDoPedido(const EncargosDoPedido& pedido,
                                        const std::vector<Money>& pesos) {
  Money desconto = pedido.desconto - pedido.descontoJaRateado;
  if (desconto < Money()) desconto = Money();
  const std::vector<Money> descontos = RateioEmCentavos(desconto, pesos);
  const std::vector<Money> outros = RateioEmCentavos(pedido.outros, pesos);
  const std::vector<Money> fretes = RateioEmCentavos(pedido.frete, pesos);
  const std::vector<Money> seguros = RateioEmCentavos(pedido.seguro, pesos);
  std::vector<ParteDoItem> partes(pesos.size());
  for (std::size_t i = 0; i < pesos.size(); ++i)
    partes[i] = ParteDoItem{descontos[i], outros[i], fretes[i], seguros[i]};
  return partes;
}

}  // namespace fiscal
