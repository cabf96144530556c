#pragma once
// Free routines that answer one question of the main database (gConexao) about stock, prices,
// orders, accounts, commissions, cash, service orders, tables and fuel. Each runs its own
// statements with bound parameters; a missing row reads as 0, empty text or false. Database
// errors pass to the caller as EDatabaseError.

#include <QString>

#include <memory>

#include "app/data/client_dataset.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// The day's cash totals left by TotaisCaixaDia: the "D" rows and the "C" rows of caixa_mov.
extern double gTotalDebitoCaixa;
extern double gTotalCreditoCaixa;

// Products and stock.
double CustoProdutoComposto(int idProduto);  // sum of quantity x purchase price of components
double EstoqueEmpresa(int idProduto);        // stock of the product in gIDEmpresa
bool GravaEstoqueEmpresa(int idProduto, double quantidade);  // always true
bool EstoqueSuficiente(int idProduto, double quantidade);    // produtos.estoque >= quantity
int RetornaTipoProduto(int idProduto);                       // TIPOPROD (1 = composite)
QString RetornaDescricaoProduto(int idProduto);
double PercentualComissaoProduto(int idProduto);
// Mode 0 sets the purchase price, mode 1 the sale price; any other mode is a database error.
void AtualizaPrecoProduto(int idProduto, int modo, fiscal::Money valor);
int ProximoNumeroTamanho();  // the next produto_tamanho number (1 on an empty table)
// Creates the missing estoque rows of `idEmpresa` for one product (or every product when the id
// is 0 or less) with `quantidade`, or the product's own stock (whole units) when it is 0 or less.
bool CriaEstoqueEmpresa(int idProduto, int idEmpresa, double quantidade);
void InsereProdutoAliquota(int idProduto, const QString& uf, const QString& cst,
                           const QString& cfop, double aliquota, double reducaoBase,
                           const QString& csosn);
void AtualizaCompraFornecedor(int idProduto, int idFornecedor, fiscal::DateTime data,
                              fiscal::Money valor);
bool MesFechado(fiscal::DateTime data);  // the stock month of the date is closed in gIDEmpresa

// Orders and accounts.
double RetornaTotalPedido(int idPedido);  // sum of the items not cancelled
void ExcluiComposicaoItem(int idPedido, int idItemPedido);
bool ExisteNumeroPedido(const QString& numero);
bool ContasPedidoMovimentadas(int idPedido);  // some account of the order has STATUS above 0
bool ContasPedidoQuitadas(int idPedido);      // some account settled (status 1 or 2, dated)
// Mode 0 deletes the order's accounts, mode 1 the service order's; any other mode raises
// EDatabaseError before anything is deleted. Answers true.
bool ExcluiContas(int modo, int id);
int ContaPagamentosVinculados(int idPedido);  // card payments bound to a TEF transaction

// Commissions.
// The rate of the first commission-table row whose FAIXA_FIM is not below `valor`; when none
// qualifies (or its rate is 0), the rate of the row the walk stopped on; 0 without rows.
double PercentualTabelaComissao(int idProduto, fiscal::Money valor);
// The order's commission by gTipoComissao; zero for an id without an order.
fiscal::Money CalculaComissaoPedido(int idPedido);

// Cash and service orders.
void TotaisCaixaDia(fiscal::DateTime data);  // sets gTotalDebitoCaixa and gTotalCreditoCaixa
double HorasOS(int idOS);                    // sum of the times spent, in days
QString ServicosRealizadosOS(int idOS);      // the REALIZADO texts joined

// Restaurant tables and register 61.
QString NumeroMesa(int idMesaAberta);
void AtualizaStatusMesa(int idMesaAberta, int status);
// The first and last NUM_ORDEM of the day (the whole day) in gIDEmpresa by the numbers' value
// ("9" before "10"); both empty without rows.
void FaixaNumOrdemRegistro61(fiscal::DateTime data, QString& primeiro, QString& ultimo);

// Fuel.
double EstoqueBico(const QString& bico);  // stock of the fuel in the nozzle's tank
QString BicoDoProduto(int idProduto);     // the first nozzle whose tank holds the product
int QuantidadeBicos();
bool ExisteBico(const QString& bico);
bool ExisteBomba(int numero);
bool ExisteTanque(int numero);
// Litres of the nozzle, product and status on the date (flag "N") or from the date on.
double LitrosAbastecidos(const QString& bico, int idProduto, int status, fiscal::DateTime data,
                         const QString& flag);
// The same, at or before the time of day of `hora` (mode 1: at or after it).
double LitrosAbastecidosHora(const QString& bico, int idProduto, int status, fiscal::DateTime data,
                             const QString& flag, fiscal::DateTime hora, int modo);
double SomaVespebBico(int idBico, fiscal::DateTime data);
// Appends to `encerrantes` (fields Tanque, Bomba, Bico, EI, EF, AUTO) the totalizers of the
// order's fuel items: one row per item, or per nozzle (lowest EI, highest EF) when grouped.
void CarregaEncerrantesPedido(ClientDataSet& encerrantes, int idPedido, bool agrupado);

// The in-memory totalizer and pump lists, created empty by these routines.
extern std::unique_ptr<ClientDataSet> gCamposEncerrante;
extern std::unique_ptr<ClientDataSet> gCamposBomba;
void CriaCamposEncerrante();
void CriaCamposBomba();

}  // namespace app
