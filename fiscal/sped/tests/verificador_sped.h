#pragma once
// An independent reader of SPED files for the tests, written apart from the writer: it splits the
// bytes into "|"-delimited lines and checks what the guide asks of the whole file (CR LF line
// ends, the closing counts of every block, of block 9 and of the file, IND_MOV of each opening)
// and each register's field count against a table the test transcribes from the guide.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace spedtest {

struct LinhaSped {
  std::string registro;             // "0150"
  std::vector<std::string> campos;  // after REG, as bytes of the file
};

struct ArquivoLido {
  std::vector<LinhaSped> linhas;
  std::vector<std::string> problemas;  // empty when the file passes every check

  // The lines of one register, in file order.
  std::vector<LinhaSped> doRegistro(std::string_view registro) const;
  // The lines of one block (the registers whose code starts with `bloco`).
  std::vector<std::string> textosDoBloco(char bloco) const;
};

// The register codes and their number of fields, REG included, as the guide's tables give them.
using QuantidadeCampos = std::map<std::string, int, std::less<>>;

// Reads and checks `bytes`. `campos` gives the field count of every register the file may hold;
// a register missing from it is a problem. `blocos` is the expected order of the blocks' openings
// ("0BCDEGHK19"); empty skips that check.
ArquivoLido LeArquivoSped(std::string_view bytes, const QuantidadeCampos& campos,
                          std::string_view blocos = {});

// The line as "|REG|f1|...|" (without CR LF).
std::string TextoLinha(const LinhaSped& linha);

}  // namespace spedtest
