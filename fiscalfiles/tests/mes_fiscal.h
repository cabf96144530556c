#pragma once
// A generated month of company 1 (March 2026) as varied as an ordinary busy shop's, for the tests
// of the fiscal files and for the benchmark: NF-e sales under CFOP 5102/6102, 5405, 5605,
// 5401/6401 (ICMS-ST situations 010 and 060), returns of purchases (5202/6202) and of sales (1202),
// notes with IPI and with freight, cancelled notes (statuses 101, 135, 151 and 155), a denied note,
// NFC-e with one cancelled, purchases with freight under ICMS situations 000 to 090, customers and
// suppliers of several states (a state registration of 13 digits, "ISENTO"), three fiscal printers
// with a Reducao Z on most days and fuel sold through the nozzles of two pumps and three tanks,
// consumer notes outside the printers (REGISTRO61) and the stock the inventory takes. Every kind of
// document grows with the number of notes, so a month twice as large holds twice as much of each.

#include "app/data/database.h"

namespace fiscaltest {

// Fills `banco` (made from db/ with the start-up data, company 1 and its configuration row in it)
// with the month of `notas` NF-e, in one transaction of its own; 0 notes gives the company, its
// accountant and the registers without any document. Throws app::EDatabaseError.
void GeraMesFiscal(app::Database& banco, int notas);

}  // namespace fiscaltest
