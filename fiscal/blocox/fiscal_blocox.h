#pragma once
// The Bloco X writer (FiscalBlocoX1 of the component module): the state's electronic report of a
// point of sale as two XML documents, the Reducao Z of a fiscal printer with its partial
// totalizers and the products sold under each, and the stock of every product. Each document
// carries the establishment, the PAF-ECF program and (Reducao Z) the printer; its elements are
// named after the writer's properties. SaveToFile writes the document in UTF-8 with an enveloped
// XML signature of the whole document (the certificate found by its serial number in the
// certificate store), validates it against the state's schema when that file is present, and
// puts the file in place through a temporary file. Standard C++ on the fiscal core (no Qt).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fiscal/base/time/date_time.h"

namespace fiscal::blocox {

// A document the writer cannot sign, validate or write; the message says why (for an invalid
// document, the validator's text).
class EFiscalBlocoX : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TFiscalBlocoXTipoCodigo { tpcGTIN, tpcEAN, tpcProprio };
enum TFiscalBlocoXIppt { ipptProprio, ipptTerceiros };
enum TFiscalBlocoXSituacaoTributaria {
  stIsento,
  stNaoTributado,
  stSubstTributaria,
  stTributado,
  stISSQN
};

// The texts the documents give the enumerations.
const char* TipoCodigoToStr(TFiscalBlocoXTipoCodigo tipo);               // "GTIN", "EAN", "Proprio"
const char* IpptToStr(TFiscalBlocoXIppt ippt);                           // "P", "T"
const char* SituacaoTributariaToStr(TFiscalBlocoXSituacaoTributaria s);  // "I", "N", "F", "T", "S"

struct TFiscalBlocoX_Codigo {
  TFiscalBlocoXTipoCodigo Tipo = tpcProprio;
  std::string CodigoProprio;
};

// One product of a totalizer (code, description, quantity, unit, unit value) or of the stock
// (all the fields). Quantities are written with three decimals, values and rates with two.
struct TFiscalBlocoX_Produto {
  TFiscalBlocoX_Codigo Codigo;
  std::string Descricao;
  double Quantidade = 0;
  std::string Unidade;
  double ValorUnitario = 0;
  TFiscalBlocoXIppt Ippt = ipptProprio;
  TFiscalBlocoXSituacaoTributaria SituacaoTributaria = stIsento;
  double Aliquota = 0;
  bool IndicadorArredondamento = false;
};

// A list of the writer's entries: Add appends a default entry and answers it.
template <typename T>
class TFiscalBlocoX_Lista {
 public:
  T& Add() { return itens_.emplace_back(); }
  void Clear() { itens_.clear(); }
  int Count() const { return static_cast<int>(itens_.size()); }
  T& operator[](int i) { return itens_.at(static_cast<std::size_t>(i)); }
  const T& operator[](int i) const { return itens_.at(static_cast<std::size_t>(i)); }
  auto begin() const { return itens_.begin(); }
  auto end() const { return itens_.end(); }

 private:
  std::vector<T> itens_;
};

using TFiscalBlocoX_Produtos = TFiscalBlocoX_Lista<TFiscalBlocoX_Produto>;

struct TFiscalBlocoX_Totalizador {
  std::string Identificacao;  // seven characters ("01T1800", "F03    ", "Can-T  ")
  double Valor = 0;
  TFiscalBlocoX_Produtos Produtos;
};

using TFiscalBlocoX_Totalizadores = TFiscalBlocoX_Lista<TFiscalBlocoX_Totalizador>;

struct TFiscalBlocoX_Estabelecimento {
  std::string Ie;
  std::string Cnpj;
  std::string NomeEmpresarial;
};

struct TFiscalBlocoX_PafECF {
  std::string Versao;
  std::string NumeroCredenciamento;
  std::string NomeComercial;
  std::string NomeEmpresarialDesenvolvedor;
  std::string CnpjDesenvolvedor;
};

struct TFiscalBlocoX_ECF {
  std::string NumeroFabricacao;
  std::string Tipo;
  std::string Marca;
  std::string Modelo;
  std::string Versao;
};

struct TFiscalBlocoX_Certificados {
  std::string NumeroSerie;
  std::string Senha;
};

struct TFiscalBlocoX_Configuracoes {
  TFiscalBlocoX_Certificados Certificados;
  // The certificate store: a folder of PKCS#12 files, each opened with the password.
  std::string PastaCertificados;
  // The folder of the state's schemas; a document is validated against "ReducaoZ.xsd" or
  // "Estoque.xsd" there when that file exists.
  std::string PathSchemas;
};

class TFiscalBlocoX;

// The Reducao Z document of the writer.
class TFiscalBlocoX_ReducaoZ {
 public:
  explicit TFiscalBlocoX_ReducaoZ(const TFiscalBlocoX& owner) : owner_(owner) {}

  fiscal::DateTime DataReferencia;
  int CRZ = 0;
  int COO = 0;
  int CRO = 0;
  double VendaBrutaDiaria = 0;
  double GT = 0;
  TFiscalBlocoX_Totalizadores TotalizadoresParciais;

  // The document's text, unsigned.
  std::string GerarXML() const;
  // Writes the document (signed with `assinar`) to `arquivo`; EFiscalBlocoX or the signer's
  // exceptions on failure, with no file left behind.
  void SaveToFile(const std::filesystem::path& arquivo, bool assinar) const;

 private:
  const TFiscalBlocoX& owner_;
};

// The stock document of the writer.
class TFiscalBlocoX_Estoque {
 public:
  explicit TFiscalBlocoX_Estoque(const TFiscalBlocoX& owner) : owner_(owner) {}

  fiscal::DateTime DataReferencia;
  TFiscalBlocoX_Produtos Produtos;

  std::string GerarXML() const;
  void SaveToFile(const std::filesystem::path& arquivo, bool assinar) const;

 private:
  const TFiscalBlocoX& owner_;
};

class TFiscalBlocoX {
 public:
  TFiscalBlocoX() = default;
  TFiscalBlocoX(const TFiscalBlocoX&) = delete;
  TFiscalBlocoX& operator=(const TFiscalBlocoX&) = delete;

  TFiscalBlocoX_Configuracoes Configuracoes;
  TFiscalBlocoX_Estabelecimento Estabelecimento;
  TFiscalBlocoX_PafECF PafECF;
  TFiscalBlocoX_ECF ECF;
  TFiscalBlocoX_ReducaoZ ReducoesZ{*this};
  TFiscalBlocoX_Estoque Estoque{*this};
};

}  // namespace fiscal::blocox
