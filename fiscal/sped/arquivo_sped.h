#pragma once
// The engine of the SPED files ("|"-delimited registers): the records of one file kept in memory
// as a tree under their blocks, and the writing of the whole file. Each file kind (EFD ICMS/IPI,
// EFD-Contribuições) is a layout given as tables: its blocks in the file's order and, per block,
// its registers in the order the guide lists them with their fields.
//
// Writing: every line is "|REG|f1|...|fn|" and CR LF, in ISO 8859-1. In a field "|" and control
// characters become a blank, and a character outside ISO 8859-1 becomes "?" (each one reported).
// Each block is opened by its x001, IND_MOV 0 when the block holds records and 1 when it holds
// none, and closed by its x990 with the block's line count; a block nobody filled is written as
// that opening and closing. Records are written by register in the layout's order, each followed
// by its children, records of one register in the order they were created. Block 9 closes the
// file: 9001, one 9900 per register code present (9900, 9990 and 9999 included), 9990 and 9999
// with the file's line count.

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/sped/registro.h"

namespace fiscal::sped {

// A record the caller asked for in a way the layout does not allow (an unknown code, a child
// without a record of its parent kind, a record after the file was closed): a programming error.
using ERegistroSped = std::logic_error;

struct LeiauteBloco {
  char letra;                                  // '0', 'C', ...
  std::span<const LeiauteRegistro> registros;  // x001 and x990 left out
};

struct LeiauteArquivo {
  std::span<const LeiauteBloco> blocos;  // in the file's order; block 9 left out
};

// A character the file's code page lacks, written as "?".
struct AvisoCaractere {
  std::size_t linha;     // 1-based line of the file
  std::string registro;  // "0150"
  std::string campo;     // "NOME"
  char32_t caractere;
};

class ArquivoSped {
 public:
  // `leiaute` must outlive the file.
  explicit ArquivoSped(const LeiauteArquivo& leiaute);
  ArquivoSped(const ArquivoSped&) = delete;
  ArquivoSped& operator=(const ArquivoSped&) = delete;
  ~ArquivoSped();

  // A new record of `codigo`: in its block, or under the latest record of its parent kind. A
  // record created clears the "latest" of every register below it, so a child never lands under
  // an earlier parent's record. Throws ERegistroSped.
  Registro& novo(std::string_view codigo);
  // The block's opening record x001 (one per block, created at the first call). Its IND_MOV is
  // written from the block's content whatever it holds.
  Registro& abertura(char bloco);

  // The records of `codigo` in the order they were created.
  const std::vector<Registro*>& registros(std::string_view codigo) const;
  // The first record of `codigo` whose key field holds `chave` (under `pai` when given); null when
  // there is none. Throws ERegistroSped for a register without a key field.
  Registro* localiza(std::string_view codigo, std::string_view chave,
                     const Registro* pai = nullptr) const;

  // After this no record can be created (block 9 is the file's last).
  void fecha() { fechado_ = true; }
  bool fechado() const { return fechado_; }
  // Every record gone, the file open again.
  void limpa();

  // The whole file in ISO 8859-1 with CR LF, block 9 included. `avisos` receives every character
  // written as "?".
  std::string gera(std::vector<AvisoCaractere>& avisos) const;

 private:
  friend class Registro;
  struct Bloco;
  struct Posicao {
    std::size_t bloco;
    const LeiauteRegistro* leiaute;
  };
  const Posicao& posicao(std::string_view codigo) const;
  void indexaChave(Registro& registro, const std::string* antiga, const std::string& nova);

  const LeiauteArquivo& leiaute_;
  std::vector<std::unique_ptr<Bloco>> blocos_;
  std::map<std::string, Posicao, std::less<>> posicoes_;
  std::map<std::string, std::vector<std::string>, std::less<>> descendentes_;
  std::map<std::string, Registro*, std::less<>> ultimos_;
  std::map<std::string, std::vector<Registro*>, std::less<>> porCodigo_;
  std::map<std::string, std::multimap<std::string, Registro*, std::less<>>, std::less<>> chaves_;
  bool fechado_ = false;
};

}  // namespace fiscal::sped
