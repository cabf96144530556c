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
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

class ArquivoSped;

// Every record of one register of a file, in the order they were created, for reading: those
// written out to the temporary file (read back as copies, each valid until the next one is read;
// its parent chain valid as long as it), then those in memory. Creating records of other
// registers while visiting is allowed; concluding records is not.
class TodosOsRegistros {
 public:
  class Iterador {
   public:
    Iterador(const ArquivoSped& arquivo, std::string_view codigo);
    Iterador() = default;
    const Registro* operator*() const { return atual_; }
    Iterador& operator++();
    bool operator!=(const Iterador& outro) const { return atual_ != outro.atual_; }

   private:
    void avanca();
    const ArquivoSped* arquivo_ = nullptr;
    std::string_view codigo_;
    std::size_t trecho_ = 0;                        // the next chunk of the temporary file to read
    std::string lido_;                              // the chunk being read
    std::size_t posicao_ = 0;                       // in lido_
    std::size_t vivo_ = 0;                          // the next record in memory
    std::vector<std::unique_ptr<Registro>> pilha_;  // the chain of the record read back
    const Registro* atual_ = nullptr;
  };

  TodosOsRegistros(const ArquivoSped& arquivo, std::string_view codigo)
      : arquivo_(arquivo), codigo_(codigo) {}
  Iterador begin() const { return Iterador(arquivo_, codigo_); }
  Iterador end() const { return Iterador(); }

 private:
  const ArquivoSped& arquivo_;
  std::string_view codigo_;
};

class ArquivoSped {
 public:
  // How many final records the file keeps in memory before writing them out.
  static constexpr std::size_t kRegistrosConcluidosEmMemoria = 4096;

  // `leiaute` must outlive the file. `concluidosEmMemoria`: the budget of final records kept in
  // memory.
  explicit ArquivoSped(const LeiauteArquivo& leiaute,
                       std::size_t concluidosEmMemoria = kRegistrosConcluidosEmMemoria);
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

  // The records of `codigo` in memory, in the order they were created. Throws ERegistroSped when
  // some of them were written out (todos() reads every one).
  const std::vector<Registro*>& registros(std::string_view codigo) const;
  // Every record of `codigo`, those written out included (TodosOsRegistros).
  TodosOsRegistros todos(std::string_view codigo) const;
  // How many records of `codigo` the file holds, those written out included.
  std::size_t quantos(std::string_view codigo) const;

  // `registro`, its children and every record of its register created before it under the same
  // parent are final: nothing changes them nor adds children to them again. Once the final
  // records outnumber the budget they are written out to the temporary file. A record with
  // children written out cannot be concluded (ERegistroSped). Throws std::system_error when the
  // temporary file cannot be written.
  void conclui(Registro& registro);
  // The same for the latest record of `codigo`, when there is one.
  void conclui(std::string_view codigo);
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
  // The same given to `saida` in pieces as it is made; answers the file's line count.
  std::size_t gera(std::vector<AvisoCaractere>& avisos,
                   const std::function<void(std::string_view)>& saida) const;

 private:
  friend class Registro;
  friend class TodosOsRegistros::Iterador;
  struct Bloco;
  struct Escrito;
  class Escritor;
  void escreveTudo(Escritor& escritor) const;
  // A run of final records of one register under one parent, written out with their children.
  struct Trecho {
    std::uint64_t inicio = 0;
    std::uint64_t tamanho = 0;
    std::string_view codigo;        // the register of the run's records
    const Registro* pai = nullptr;  // null in the block's own level
    std::uint64_t codigos = 0;      // a bit per register held (by the code's hash), to skip runs
  };
  struct Posicao {
    std::size_t bloco;
    const LeiauteRegistro* leiaute;
  };
  const Posicao& posicao(std::string_view codigo) const;
  void indexaChave(Registro& registro, const std::string* antiga, const std::string& nova);
  void escreveConcluidos();
  std::vector<std::unique_ptr<Registro>>& irmaos(const Registro& registro);
  std::string leTrecho(const Trecho& trecho) const;
  // The record at `posicao` of a run read back (its depth under the run's record, its code and
  // fields), moving `posicao` past it.
  struct Lido {
    std::size_t profundidade;
    std::string_view codigo;
    std::vector<std::optional<std::string>> valores;
  };
  static Lido leRegistro(std::string_view trecho, std::size_t& posicao);
  std::unique_ptr<Registro> copia(Lido lido, Registro* pai) const;
  std::vector<std::size_t>& trechosDe(const Registro* pai, std::size_t bloco);

  const LeiauteArquivo& leiaute_;
  std::vector<std::unique_ptr<Bloco>> blocos_;
  std::map<std::string, Posicao, std::less<>> posicoes_;
  std::map<std::string, std::vector<std::string>, std::less<>> descendentes_;
  std::map<std::string, Registro*, std::less<>> ultimos_;
  std::map<std::string, std::vector<Registro*>, std::less<>> porCodigo_;
  std::map<std::string, std::multimap<std::string, Registro*, std::less<>>, std::less<>> chaves_;
  bool fechado_ = false;

  std::size_t limiteConcluidos_;
  std::vector<Registro*> concluidos_;    // final, still in memory, in the order concluded
  std::size_t registrosConcluidos_ = 0;  // they and their children
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> temporario_{nullptr, &std::fclose};
  std::uint64_t tamanhoTemporario_ = 0;
  std::vector<Trecho> trechos_;                               // in the temporary file's order
  std::map<std::string, std::size_t, std::less<>> escritos_;  // records written out, by code
};

}  // namespace fiscal::sped
