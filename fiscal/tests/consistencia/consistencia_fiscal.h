#pragma once
// The consistency reader of the fiscal files, for the tests and the benchmarks: it reads a SPED
// file (EFD ICMS/IPI or EFD-Contribuições, told apart by their blocks) or a Sintegra file (told by
// its first record) as text, written apart from the writers and the feeders from the reference
// layouts, and lists what the authority's validating program would refuse in the file as a whole:
// the field and line counts of the field-count readers, every code a record names declared in
// block 0, document ranges in order, the widths of situation codes and CFOPs, the obligatory
// records, the analytic records against their items (C190 and C170, C460/C490 and C470, C300 and
// C321) and the assessment against the analytic records (E110, E520, H005, block M), and for
// Sintegra records 10, 11 and 90, one record 75 for exactly the products the file names, the
// groups of each 60M in date order and the ranges of record 61.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fiscaltest {

// Every fault found in the file's bytes, one message each; empty when the file is consistent.
std::vector<std::string> ConsisteTextoFiscal(std::string_view bytes);
// The same for a file on disk; a file that cannot be read is a fault of its own.
std::vector<std::string> ConsisteArquivoFiscal(const std::filesystem::path& arquivo);

}  // namespace fiscaltest
