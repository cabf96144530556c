#pragma once
// How a sale on credit becomes receivables: its split into instalments and the due days of a
// payment method's terms. Order entry and the fuel coupons both ask these, so both split alike.

#include <QString>

#include <optional>
#include <vector>

#include "fiscal/base/numbers/money.h"

namespace app {

// `total` rounded to cents in `quantidade` instalments of at least 0,01 that add up to it: each
// the share rounded to cents and the last the rest (100,00 in three: 33,33, 33,33, 33,34); where
// rounded shares would leave the last less than 0,01, each is the share cut to cents instead.
// A total of fewer cents than `quantidade` gives as many instalments of 0,01 as it has cents
// (0,02 in three: 0,01 and 0,01). Empty for a quantity below 1 or a total below 0,01.
std::vector<fiscal::Money> ParcelasDoTotal(fiscal::Money total, int quantidade);

// The days after the sale of each instalment of a payment method's terms ("30/60/90"): nullopt
// when a part is not a whole number of days from 0 on.
std::optional<std::vector<int>> PrazosDaForma(const QString& prazos);

// Whether a payment method's ATIVO lets orders use it: all but "F" (the register's box unticked)
// and "N"; an empty one, as older versions left it, is active.
bool FormaPagtoAtiva(const QString& ativo);

// A sale's payment method as the register of payment methods (FORMA_PAGTO) has it.
struct FormaDaVenda {
  int id = 0;
  bool cadastrada = false;  // a row of the register
  bool ativa = false;       // FormaPagtoAtiva of its ATIVO
  QString descricao;
};

// Why a sale cannot be paid by `forma`: it is not in the register, or it is marked inactive there.
// The text names the method and the sale (`daVenda`, "do pedido"), says where another one is
// chosen (`ondeEscolher`, "na aba de pagamento do pedido, em \"Forma de Pagamento\"") and how the
// registered ones are listed, and for an inactive one that the register may mark it active;
// nullopt when the sale may be paid by it.
std::optional<QString> RecusaDaFormaDaVenda(const FormaDaVenda& forma, const QString& daVenda,
                                            const QString& ondeEscolher);

// A payment method as receivables are made from it.
struct FormaDePagamento {
  int id = 0;
  QString descricao;
  int parcelas = 0;  // QUANT_PAGTOS
  QString prazos;    // FORMA_PAGTO: "30/60/90"
};

// Why receivables cannot be made from `forma`, naming it and what to correct in its register;
// nullopt when they can: at least one instalment and one due day, a whole number of days, for
// each instalment.
std::optional<QString> RecusaDosPrazos(const FormaDePagamento& forma);

// The message that tells the operator that `total` was split in fewer instalments than the
// method's `quantidade` (each of at least 0,01); nullopt when the split kept them all.
std::optional<QString> AvisoDeParcelasReduzidas(fiscal::Money total, int quantidade);

}  // namespace app
