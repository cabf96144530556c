#pragma once
// NF-e numbers: each company, document model and environment has one sequence in NFE_NUMERO,
// taken through RETORNA_NUMERO_NFE in the caller's transaction, or in a short transaction of its
// own when none is open. Workstations that take a number at the same moment wait for one another
// on the sequence's row until the taker's transaction ends; the one that loses the race tries
// again (the procedure itself, then, in a transaction of its own, the whole transaction here), so
// every number is given once and none is skipped: a transaction that fails takes its number back
// with it.

#include <QString>

#include <optional>
#include <vector>

#include "app/data/database.h"

namespace app {

// The series of every NF-e and NFC-e the program makes.
inline constexpr int kSerieNFe = 1;

// How many times the transaction that takes a number is run before a lock conflict is reported.
// Each conflict means that another workstation took a number or numbered the order meanwhile.
inline constexpr int kTentativasNumeroNFe = 10;

// Takes the next number of company `idEmpresa`, model `modelo` ("55" or "65") and environment
// `ambiente` (1 production, 2 homologation): in the open transaction, kept or given back with
// it, else committed before this returns. Throws EDatabaseError (nothing taken).
int RetornaNumeroNFe(Database& database, int idEmpresa, const QString& modelo, int ambiente);

// The NF-e number of order `idPedido`: its NUMERO_DOC when it has one; otherwise the next number
// of the sequence, zero-filled to 6, written on the order in the same transaction (the open one,
// else one committed before this returns). Answers the order's number; throws EAbort when there
// is no such order and EDatabaseError when the number could not be taken (then the order has
// none), also when another workstation numbered the order inside the open transaction.
QString NumeraPedidoNFe(Database& database, int idEmpresa, int idPedido, const QString& modelo,
                        int ambiente);

// An order of a service classification (TIPO 4) without an NF-e key is a service order: it makes
// no NF-e (its NUMERO_DOC, when filled, is its service note's number). The refusal that says so and
// what to do, or nothing when the order may make its NF-e.
std::optional<QString> RecusaNFeDaOrdemDeServico(int idPedido, int tipoClassificacao,
                                                 const QString& numeroDoc, const QString& chave);

// A number the authority already holds a note of, so that it can no longer be voided: the note
// was authorised, cancelled, denied or issued in contingency, or its send has no answer yet (the
// authority may have authorised it).
struct NumeroUsadoNFe {
  int numero = 0;
  int idPedido = 0;  // 0: known from the send journal alone
  QString situacao;  // "autorizada", "cancelada", "denegada", "emitida em contingência", "enviada"
};

// The numbers from `inicio` to `fim` of issuer `cnpj` (digits), model `modelo` and series `serie`
// that the orders or the send journal hold as used, by number (NF-e and NFC-e alike: both are
// found by their access keys). Throws EDatabaseError.
std::vector<NumeroUsadoNFe> NumerosUsadosNFe(Database& database, const QString& cnpj, int modelo,
                                             int serie, int inicio, int fim);

}  // namespace app
