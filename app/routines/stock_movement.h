#pragma once
// Stock movement of order items (a composed product moves its components), the text report of
// the composed products with their components' stock, and the copy of a product for a colour
// and size.

#include <QString>

#include <filesystem>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/modules/dm_produtos.h"
#include "app/routines/dialog_service.h"
#include "app/routines/gravacao_registro.h"

namespace app {

// Moves the stock of every item of `fItens` (fields IDPRODUTO, QUANTIDADE, CANCELADO) in the
// current company (gIDEmpresa, on the module's connection): kind 0 takes it out, 1 puts it back,
// each movement logged. Only products with CONTROLAR_ESTOQUE "S", not fuels, items not
// cancelled. The items move in one transaction (inside the caller's when one is open) by
// relative updates: a failure moves none of them and answers false; any other kind moves
// nothing and answers false. A row another transaction holds (EDatabaseConflict) is such a
// failure, or thrown on to the caller's transaction when `conflito` says so.
[[nodiscard]] bool Movimenta_Estoque(TDmProdutos& produtos, int fTipoMov, ClientDataSet& fItens,
                                     ConflitoNaGravacao conflito = ConflitoNaGravacao::mostra);

// Writes the composed products ("|001|" lines) each followed by its components with their stock
// in every company ("|---|002|" lines), CRLF line ends, "0,000" numbers. False on any failure
// (a partly written file stays).
[[nodiscard]] bool GeraRelatorioEstoqueComposto(Database& database,
                                                const std::filesystem::path& fNomeArquivo);

// The id of the product copied by proc_clonar_produto for the colour and size. Throws
// EDatabaseError.
int ClonarProdutoCodTamanho(Database& database, int IDProduto, int IDCor, int IDTamanho);

// The check of a component row: no product (null or not above 0) is refused with a warning and
// EAbort; otherwise DESCRICAO becomes the product's description.
void CdsProdutoCompostoBeforePost(ClientDataSet& cds, DialogService& dialogs);

}  // namespace app
