#pragma once
// Single-statement queries on products and stock per company. Each runs on `database` outside
// any transaction it did not find open; database errors pass to the caller as EDatabaseError.

#include <QString>

#include "app/database.h"

namespace app {

// The product's stock in the company; 0 without a stock row.
double EstoqueEmpresa(Database& database, int idProduto, int idEmpresa);

// Stores `quantidade` as the product's stock in the company (an existing stock row only).
void GravaEstoqueEmpresa(Database& database, int idProduto, int idEmpresa, double quantidade);

// The product's TIPOPROD (1 = composed product); 0 for a missing product.
int RetornaTipoProduto(Database& database, int idProduto);

// The product's DESCRICAO; empty for a missing product.
QString RetornaDescricaoProduto(Database& database, int idProduto);

// The size number after the highest in PRODUTO_TAMANHO (1 when there is none).
int ProximoNumeroTamanho(Database& database);

// Gives every product (idProduto <= 0) or the one product a stock row in the company when it has
// none: `quantidade` when above 0, otherwise the product's ESTOQUE without its fraction.
void CriaEstoqueEmpresa(Database& database, int idProduto, int idEmpresa, double quantidade);

// Adds a per-state tax row of the product, its key from the generator PRODUTO_ALIQUOTA_ID.
void InsereProdutoAliquota(Database& database, int idProduto, const QString& uf, const QString& cst,
                           const QString& cfop, double aliquota, double reducaoBase,
                           const QString& csosn);

}  // namespace app
