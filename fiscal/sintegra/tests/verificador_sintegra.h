#pragma once
// An independent reader of Sintegra files for the tests, written apart from the writer from the
// manual's layout: it splits the bytes into records and checks what the states' validator checks
// of the whole file (126 characters and CR LF per record, the order of the types, the 60 groups,
// the dates inside the period, one 75 for every product code used, and the records 90 against
// the records counted).

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sintegratest {

struct ArquivoSintegra {
  std::vector<std::string> registros;    // each record's bytes, without CR LF
  std::vector<std::string> problemas;    // empty when the file passes every check
  std::map<std::string, int> contagem;   // records per totalled type (60 and 61 with subtypes)
  std::map<std::string, long> totais90;  // the type and count pairs of the records 90

  // The records that begin with `tipo` ("54", "60D", "61R"...), in file order.
  std::vector<std::string> doTipo(std::string_view tipo) const;
};

ArquivoSintegra LeArquivoSintegra(std::string_view bytes);

// Characters first..last (1-based, inclusive) of a record.
std::string Posicoes(const std::string& registro, int primeira, int ultima);

}  // namespace sintegratest
