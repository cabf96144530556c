#pragma once
// The ranges of NF-e and NFC-e numbers the authority homologated as voided, kept in
// NFE_INUTILIZACAO: recorded when the authority answers, looked up before a voiding is sent and
// listed by period for the screens and the fiscal files.

#include <QString>

#include <vector>

#include "app/data/database.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// One voided range as the authority homologated it.
struct FaixaInutilizada {
  int idEmpresa = 0;
  QString cnpj;      // the issuer's digits
  int ambiente = 0;  // 1 production, 2 homologation
  int modelo = 0;    // 55 or 65
  int serie = 0;
  int ano = 0;  // the request's year, two digits
  int inicio = 0;
  int fim = 0;
  QString protocolo;
  fiscal::DateTime data;  // when the authority homologated it
  QString justificativa;
};

// Records the range; recording the same range again (same issuer, environment, model, series,
// first and last number) changes nothing. Joins the caller's transaction. Throws EDatabaseError.
void GravaFaixaInutilizada(Database& database, const FaixaInutilizada& faixa);

// The recorded ranges of issuer `cnpj` (digits), environment, model and series holding at least
// one number from `inicio` to `fim`, by first number. Throws EDatabaseError.
std::vector<FaixaInutilizada> FaixasInutilizadas(Database& database, const QString& cnpj,
                                                 int ambiente, int modelo, int serie, int inicio,
                                                 int fim);

// The ranges company `idEmpresa` had homologated in environment `ambiente` from the start of
// day `de` to the end of day `ate`, in the order they were homologated. Throws EDatabaseError.
std::vector<FaixaInutilizada> FaixasInutilizadasNoPeriodo(Database& database, int idEmpresa,
                                                          int ambiente, fiscal::DateTime de,
                                                          fiscal::DateTime ate);

// "o número 7" or "os números 7 a 9": the numbers from `inicio` to `fim` named for a sentence.
QString NumerosDaFaixa(int inicio, int fim);

// "os números 10 a 12 da série 1 (protocolo 135…, de 05/08/2026)": the ranges named for a
// sentence, the first ten of them and then how many more.
QString DescreveFaixasInutilizadas(const std::vector<FaixaInutilizada>& faixas);

}  // namespace app
