#pragma once
// The Sintegra writer: the records of a company's month as objects (record 10, record 11 and
// one list per record type, each list owning what it is given with Add) and the file they make.
// The file holds 126-character records in the manual's order: 10, 11, 50, 51, 53, 54, each 60M
// (by date and equipment serial) followed by its 60A, 60D and 60I (those of its date and
// equipment serial), the 60R (one per month, product and situation: records sharing that key are
// added up), 61, 61R, 70, 71, 74, one 75 per product code (the first record given for a code
// fills it; by code), and the records 90 worked out from the rest. Texts are UTF-8 here and
// single-byte ISO 8859-1 in the file, each record ended by CR LF: a name, an address or a
// description is cut to its field, a character the file cannot hold (a line end, a tab, "€")
// written as a blank and told in Avisos; an identifier (a state registration, a printer serial,
// a product code, a series) is never cut nor changed: one that does not fit refuses the file.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fiscal/base/time/date_time.h"

namespace fiscal::sintegra {

// A list of records of one type; it owns the records added to it.
template <class T>
class TRegistrosSintegra {
 public:
  T& Add(T registro) {
    itens_.push_back(std::move(registro));
    return itens_.back();
  }
  int Count() const { return static_cast<int>(itens_.size()); }
  const T& operator[](int indice) const { return itens_.at(static_cast<std::size_t>(indice)); }
  T& operator[](int indice) { return itens_.at(static_cast<std::size_t>(indice)); }
  auto begin() const { return itens_.begin(); }
  auto end() const { return itens_.end(); }
  void Clear() { itens_.clear(); }

 private:
  // Grows without moving what it holds: a month's records are never held twice.
  std::deque<T> itens_;
};

// Document numbers, models, CFOPs and counters are digit texts ("zeros"); CNPJ, CPF, telephones
// and postal codes keep only their digits; amounts are in currency units, quantities in units;
// rates in percent.

struct TRegistro10 {
  std::string CNPJ, Inscricao, RazaoSocial, Cidade, Estado, Telefone;
  fiscal::DateTime DataInicial, DataFinal;
  std::string CodigoConvenio, NaturezaInformacoes, FinalidadeArquivo;
};

struct TRegistro11 {
  std::string Endereco, Numero, Complemento, Bairro, Cep, Responsavel, Telefone;
};

struct TRegistro50 {
  std::string CPFCNPJ, Inscricao;
  fiscal::DateTime DataDocumento;
  std::string UF, Modelo, Serie, Numero, Cfop, EmissorDocumento;
  double ValorContabil = 0, BasedeCalculo = 0, Icms = 0, Isentas = 0, Outras = 0, Aliquota = 0;
  std::string Situacao;
};

struct TRegistro51 {
  std::string CPFCNPJ, Inscricao;
  fiscal::DateTime DataDocumento;
  std::string Estado, Serie, Numero, CFOP;
  double ValorContabil = 0, ValorIpi = 0, ValorIsentas = 0, ValorOutras = 0;
  std::string Situacao;
};

struct TRegistro53 {
  std::string CPFCNPJ, Inscricao;
  fiscal::DateTime DataDocumento;
  std::string Estado, Modelo, Serie, Numero, CFOP, Emitente;
  double BaseST = 0, IcmsRetido = 0, Despesas = 0;
  std::string Situacao, CodigoAntecipacao;
};

// An item of a note; the note's freight, insurance and other charges are items of their own,
// numbered 991, 992 and 999, without product, their value in ValorDescontoDespesa.
struct TRegistro54 {
  std::string CPFCNPJ, Modelo, Serie, Numero, CFOP, CST;
  std::int64_t NumeroItem = 0;
  std::string Codigo, Descricao;
  double Quantidade = 0, Valor = 0, ValorDescontoDespesa = 0, BasedeCalculo = 0, BaseST = 0,
         ValorIpi = 0, Aliquota = 0;
};

struct TRegistro60M {
  fiscal::DateTime Emissao;
  std::string NumSerie, NumOrdem, ModeloDoc;
  std::int64_t CooInicial = 0, CooFinal = 0, CRZ = 0, CRO = 0;
  double VendaBruta = 0, ValorGT = 0;
};

struct TRegistro60A {
  fiscal::DateTime Emissao;
  std::string NumSerie, StAliquota;
  double Valor = 0;
};

struct TRegistro60D {
  fiscal::DateTime Emissao;
  std::string NumSerie, Codigo;
  double Quantidade = 0, Valor = 0, BaseDeCalculo = 0;
  std::string StAliquota;
  double ValorIcms = 0;
};

struct TRegistro60I {
  fiscal::DateTime Emissao;
  std::string NumSerie, ModeloDoc;
  std::int64_t Cupom = 0, Item = 0;
  std::string Codigo;
  double Quantidade = 0, Valor = 0, BaseDeCalculo = 0;
  std::string StAliquota;
  double ValorIcms = 0;
};

struct TRegistro60R {
  std::string MesAno, Codigo;  // MesAno: "MMYYYY"
  double Qtd = 0, Valor = 0, BaseDeCalculo = 0;
  std::string Aliquota;  // the situation, as in 60D
};

struct TRegistro61 {
  fiscal::DateTime Emissao;
  std::string Modelo, Serie, SubSerie;
  std::int64_t NumOrdemInicial = 0, NumOrdemFinal = 0;
  double Valor = 0, BaseDeCalculo = 0, ValorIcms = 0, Isentas = 0, Outras = 0, Aliquota = 0;
};

struct TRegistro61R {
  std::string MesAno, Codigo;
  double Qtd = 0, Valor = 0, BaseDeCalculo = 0, Aliquota = 0;
};

struct TRegistro70 {
  std::string CPFCNPJ, Inscricao;
  fiscal::DateTime DataDocumento;
  std::string UF, Modelo, Serie, SubSerie, Numero, Cfop;
  double ValorContabil = 0, BasedeCalculo = 0, Icms = 0, Isentas = 0, Outras = 0;
  std::string CifFobOutros, Situacao;
};

struct TRegistro71 {
  std::string CPFCNPJ, Inscricao;
  fiscal::DateTime DataDocumento;
  std::string Modelo, Serie, SubSerie, Numero, UF, CPFCNPJNF, InscricaoNF;
  fiscal::DateTime DataNF;
  std::string ModeloNF, SerieNF, NumeroNF, UFNF;
  double ValorNF = 0;
};

struct TRegistro74 {
  fiscal::DateTime Data;
  std::string Codigo;
  double Quantidade = 0, ValorProduto = 0;
  std::string CodigoPosse, CNPJPossuidor, InscricaoPossuidor, UFPossuidor;
};

struct TRegistro75 {
  fiscal::DateTime DataInicial, DataFinal;
  std::string Codigo, NCM, Descricao, Unidade;
  double AliquotaIpi = 0, AliquotaICMS = 0, Reducao = 0, BaseST = 0;
};

// The records 75, with an index by product code (trimmed, as the file keeps one record per code)
// kept beside the list.
class TRegistros75 : public TRegistrosSintegra<TRegistro75> {
 public:
  TRegistro75& Add(TRegistro75 registro);
  // The first record given for `codigo` (trimmed); null when there is none.
  const TRegistro75* Localiza(std::string_view codigo) const;
  void Clear();

 private:
  std::unordered_map<std::string, std::size_t> porCodigo_;
};

class TFiscalSintegra {
 public:
  TRegistro10 Registro10;
  TRegistro11 Registro11;
  TRegistrosSintegra<TRegistro50> Registros50;
  TRegistrosSintegra<TRegistro51> Registros51;
  TRegistrosSintegra<TRegistro53> Registros53;
  TRegistrosSintegra<TRegistro54> Registros54;
  TRegistrosSintegra<TRegistro60M> Registros60M;
  TRegistrosSintegra<TRegistro60A> Registros60A;
  TRegistrosSintegra<TRegistro60D> Registros60D;
  TRegistrosSintegra<TRegistro60I> Registros60I;
  TRegistrosSintegra<TRegistro60R> Registros60R;
  TRegistrosSintegra<TRegistro61> Registros61;
  TRegistrosSintegra<TRegistro61R> Registros61R;
  TRegistrosSintegra<TRegistro70> Registros70;
  TRegistrosSintegra<TRegistro71> Registros71;
  TRegistrosSintegra<TRegistro74> Registros74;
  TRegistros75 Registros75;

  // Empties every list and resets records 10 and 11.
  void Limpa();

  // The records of the file, in order, each 126 characters (UTF-8, no line end). A value the
  // file cannot hold raises ESintegra; a 60A, 60D or 60I without a 60M of its date and serial
  // too.
  std::vector<std::string> Linhas();

  // Writes the file: a temporary file of its own beside `arquivo`, flushed to the storage and
  // renamed into place once complete, so a second run or a power cut never leaves a part of it.
  // On ESintegra nothing is written; a write failure raises std::filesystem::filesystem_error
  // and leaves an existing file as it was. Answers the number of records written.
  int SaveToFile(const std::filesystem::path& arquivo);
  // As SaveToFile, the records given while it runs: `preenche` fills the lists (records 10 and
  // 11 are filled before), type after type in the file's order, and may call Descarrega to write
  // out those given so far, so a month's records are never held together. What `preenche`
  // throws leaves an existing file as it was and is thrown on.
  int SaveToFile(const std::filesystem::path& arquivo, const std::function<void()>& preenche);

  // Within SaveToFile's `preenche`: writes the records given so far in the file's order and
  // empties their lists, except the 75, written at the end. The 60 group (60M and its 60A, 60D,
  // 60I, and the 60R) is written whole: once written it takes no more records. A record of a
  // type whose place in the file is passed raises std::logic_error. Elsewhere does nothing.
  void Descarrega();

  // The messages of the last Linhas or SaveToFile: each text field whose characters the file
  // cannot hold were written as blanks, naming record, field and characters.
  const std::vector<std::string>& Avisos() const { return avisos_; }

 private:
  struct Escrita;

  // Makes the records of the file in order, handing each to `saida`; answers how many.
  int Gera(const std::function<void(std::string)>& saida);
  // Writes the records of the lists after those already written, emptying the lists when
  // `esvazia`; the first time, records 10 and 11 before them.
  void EscreveListas(Escrita& escrita, bool esvazia);
  int EscreveGrupo60(Escrita& escrita);
  // The records 75 and 90, which end the file.
  void Conclui(Escrita& escrita);

  std::vector<std::string> avisos_;
  Escrita* escrita_ = nullptr;  // the file being written by SaveToFile with `preenche`
};

}  // namespace fiscal::sintegra
