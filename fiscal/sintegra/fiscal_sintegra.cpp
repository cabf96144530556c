/*
 * Turns the record lists of a TFiscalSintegra into the ordered fixed-width lines of a Sintegra
 * file, returned as UTF-8 text or streamed to disk as ISO 8859-1. The Linha functions each format
 * one record, EscreveListas puts the types in file order, EscreveGrupo60 nests the 60 children
 * under their 60M, and Conclui ends the file with the 75 and the 90. An Escrita is passed through
 * all of these and carries the output function, the line count, the totals per type and the place
 * reached. The records 90 are made from those totals, so they can only come last. Records 10 and
 * 11 must be filled before the first write, since they open the file.
 */
#include "fiscal/sintegra/fiscal_sintegra.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

#include "fiscal/base/files/file_replace.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/sintegra/sintegra_formatos.h"

namespace fiscal::sintegra {

namespace {

// The pairs of type and count one record 90 holds (columns 31 to 120).
constexpr int kParesPorRegistro90 = 9;

// The order of the chain is the column order and the widths fill the record exactly:
// 2+14+14+35+30+2+10 is 107, two dates of 8 make 123, and three one-character codes make 126.
// Changing one width means taking the difference from another field. The lambda c ties each field
// name to the record type, so that a message can name both. Only the Texto fields take avisos, as
// only they are altered to fit.
std::string Linha10(const TRegistro10& r, std::vector<std::string>& avisos) {
  const auto c = [](std::string_view nome) { return Campo{"10", nome}; };
  return (LinhaSintegra() << "10" << Digitos(r.CNPJ, 14, c("CNPJ"))
                          << Identificador(r.Inscricao, 14, c("Inscricao"))
                          << Texto(r.RazaoSocial, 35, c("RazaoSocial"), avisos)
                          << Texto(r.Cidade, 30, c("Cidade"), avisos)
                          << Identificador(r.Estado, 2, c("Estado"))
                          << Digitos(r.Telefone, 10, c("Telefone")) << Data(r.DataInicial)
                          << Data(r.DataFinal)
                          << Identificador(r.CodigoConvenio, 1, c("CodigoConvenio"))
                          << Identificador(r.NaturezaInformacoes, 1, c("NaturezaInformacoes"))
                          << Identificador(r.FinalidadeArquivo, 1, c("FinalidadeArquivo")))
      .Fecha();
}

std::string Linha11(const TRegistro11& r, std::vector<std::string>& avisos) {
  const auto c = [](std::string_view nome) { return Campo{"11", nome}; };
  return (LinhaSintegra() << "11" << Texto(r.Endereco, 34, c("Endereco"), avisos)
                          << Digitos(r.Numero, 5, c("Numero"))
                          << Texto(r.Complemento, 22, c("Complemento"), avisos)
                          << Texto(r.Bairro, 15, c("Bairro"), avisos) << Digitos(r.Cep, 8, c("Cep"))
                          << Texto(r.Responsavel, 28, c("Responsavel"), avisos)
                          << Digitos(r.Telefone, 12, c("Telefone")))
      .Fecha();
}

// No Texto field here, so nothing in a record 50 is cut or blanked and no avisos are needed: a
// value that does not fit refuses the file. The five amounts of 13 take 65 of the 126 columns.
std::string Linha50(const TRegistro50& r) {
  const auto c = [](std::string_view nome) { return Campo{"50", nome}; };
  return (LinhaSintegra() << "50" << Digitos(r.CPFCNPJ, 14, c("CPFCNPJ"))
                          << Identificador(r.Inscricao, 14, c("Inscricao")) << Data(r.DataDocumento)
                          << Identificador(r.UF, 2, c("UF")) << Zeros(r.Modelo, 2, c("Modelo"))
                          << Identificador(r.Serie, 3, c("Serie"))
                          << Zeros(r.Numero, 6, c("Numero")) << Zeros(r.Cfop, 4, c("Cfop"))
                          << Identificador(r.EmissorDocumento, 1, c("EmissorDocumento"))
                          << Valor(r.ValorContabil, 13, c("ValorContabil"))
                          << Valor(r.BasedeCalculo, 13, c("BasedeCalculo"))
                          << Valor(r.Icms, 13, c("Icms")) << Valor(r.Isentas, 13, c("Isentas"))
                          << Valor(r.Outras, 13, c("Outras")) << Valor(r.Aliquota, 4, c("Aliquota"))
                          << Identificador(r.Situacao, 1, c("Situacao")))
      .Fecha();
}

std::string Linha51(const TRegistro51& r) {
  const auto c = [](std::string_view nome) { return Campo{"51", nome}; };
  return (LinhaSintegra() << "51" << Digitos(r.CPFCNPJ, 14, c("CPFCNPJ"))
                          << Identificador(r.Inscricao, 14, c("Inscricao")) << Data(r.DataDocumento)
                          << Identificador(r.Estado, 2, c("Estado"))
                          << Identificador(r.Serie, 3, c("Serie"))
                          << Zeros(r.Numero, 6, c("Numero")) << Zeros(r.CFOP, 4, c("CFOP"))
                          << Valor(r.ValorContabil, 13, c("ValorContabil"))
                          << Valor(r.ValorIpi, 13, c("ValorIpi"))
                          << Valor(r.ValorIsentas, 13, c("ValorIsentas"))
                          << Valor(r.ValorOutras, 13, c("ValorOutras")) << Brancos(20)
                          << Identificador(r.Situacao, 1, c("Situacao")))
      .Fecha();
}

// The 29 blanks fill what the fields leave: the columns up to Emitente take 56, the three amounts
// 39 and the two one-character codes 2, which makes 97 of 126. A field added here has to take its
// width from those blanks.
std::string Linha53(const TRegistro53& r) {
  const auto c = [](std::string_view nome) { return Campo{"53", nome}; };
  return (LinhaSintegra()
          << "53" << Digitos(r.CPFCNPJ, 14, c("CPFCNPJ"))
          << Identificador(r.Inscricao, 14, c("Inscricao")) << Data(r.DataDocumento)
          << Identificador(r.Estado, 2, c("Estado")) << Zeros(r.Modelo, 2, c("Modelo"))
          << Identificador(r.Serie, 3, c("Serie")) << Zeros(r.Numero, 6, c("Numero"))
          << Zeros(r.CFOP, 4, c("CFOP")) << Identificador(r.Emitente, 1, c("Emitente"))
          << Valor(r.BaseST, 13, c("BaseST")) << Valor(r.IcmsRetido, 13, c("IcmsRetido"))
          << Valor(r.Despesas, 13, c("Despesas")) << Identificador(r.Situacao, 1, c("Situacao"))
          << Identificador(r.CodigoAntecipacao, 1, c("CodigoAntecipacao")) << Brancos(29))
      .Fecha();
}

// Descricao of the record has no column here and is not written; the product's description reaches
// the file through the record 75 of its code. Data is absent too, so an item is tied to its note
// by CPFCNPJ, Modelo, Serie and Numero.
std::string Linha54(const TRegistro54& r) {
  const auto c = [](std::string_view nome) { return Campo{"54", nome}; };
  return (LinhaSintegra()
          << "54" << Digitos(r.CPFCNPJ, 14, c("CPFCNPJ")) << Zeros(r.Modelo, 2, c("Modelo"))
          << Identificador(r.Serie, 3, c("Serie")) << Zeros(r.Numero, 6, c("Numero"))
          << Zeros(r.CFOP, 4, c("CFOP")) << Identificador(r.CST, 3, c("CST"))
          << Zeros(r.NumeroItem, 3, c("NumeroItem")) << Identificador(r.Codigo, 14, c("Codigo"))
          << Quantidade(r.Quantidade, 11, c("Quantidade")) << Valor(r.Valor, 12, c("Valor"))
          << Valor(r.ValorDescontoDespesa, 12, c("ValorDescontoDespesa"))
          << Valor(r.BasedeCalculo, 12, c("BasedeCalculo")) << Valor(r.BaseST, 12, c("BaseST"))
          << Valor(r.ValorIpi, 12, c("ValorIpi")) << Valor(r.Aliquota, 4, c("Aliquota")))
      .Fecha();
}

// The type takes three characters in the 60 records, so the fields after it start one column later
// than in a record 50. Here they end at column 89, and 37 blanks complete the 126.
std::string Linha60M(const TRegistro60M& r) {
  const auto c = [](std::string_view nome) { return Campo{"60M", nome}; };
  return (LinhaSintegra() << "60M" << Data(r.Emissao)
                          << Identificador(r.NumSerie, 20, c("NumSerie"))
                          << Zeros(r.NumOrdem, 3, c("NumOrdem"))
                          << Identificador(r.ModeloDoc, 2, c("ModeloDoc"))
                          << Zeros(r.CooInicial, 6, c("CooInicial"))
                          << Zeros(r.CooFinal, 6, c("CooFinal")) << Zeros(r.CRZ, 6, c("CRZ"))
                          << Zeros(r.CRO, 3, c("CRO")) << Valor(r.VendaBruta, 16, c("VendaBruta"))
                          << Valor(r.ValorGT, 16, c("ValorGT")) << Brancos(37))
      .Fecha();
}

// StAliquota goes through Texto here, while 60D and 60I write theirs with Identificador: in a 60A
// a code with a character the file cannot hold is blanked and told in avisos, in the other two it
// refuses the file.
std::string Linha60A(const TRegistro60A& r, std::vector<std::string>& avisos) {
  const auto c = [](std::string_view nome) { return Campo{"60A", nome}; };
  // The totalizer's code as the Reducao Z keeps it.
  return (LinhaSintegra() << "60A" << Data(r.Emissao)
                          << Identificador(r.NumSerie, 20, c("NumSerie"))
                          << Texto(r.StAliquota, 4, c("StAliquota"), avisos)
                          << Valor(r.Valor, 12, Campo{"60A", "Valor"}) << Brancos(79))
      .Fecha();
}

std::string Linha60D(const TRegistro60D& r) {
  const auto c = [](std::string_view nome) { return Campo{"60D", nome}; };
  return (LinhaSintegra() << "60D" << Data(r.Emissao)
                          << Identificador(r.NumSerie, 20, c("NumSerie"))
                          << Identificador(r.Codigo, 14, c("Codigo"))
                          << Quantidade(r.Quantidade, 13, c("Quantidade"))
                          << Valor(r.Valor, 16, c("Valor"))
                          << Valor(r.BaseDeCalculo, 16, c("BaseDeCalculo"))
                          << Identificador(r.StAliquota, 4, c("StAliquota"))
                          << Valor(r.ValorIcms, 13, c("ValorIcms")) << Brancos(19))
      .Fecha();
}

std::string Linha60I(const TRegistro60I& r) {
  const auto c = [](std::string_view nome) { return Campo{"60I", nome}; };
  return (LinhaSintegra() << "60I" << Data(r.Emissao)
                          << Identificador(r.NumSerie, 20, c("NumSerie"))
                          << Identificador(r.ModeloDoc, 2, c("ModeloDoc"))
                          << Zeros(r.Cupom, 6, c("Cupom")) << Zeros(r.Item, 3, c("Item"))
                          << Identificador(r.Codigo, 14, c("Codigo"))
                          << Quantidade(r.Quantidade, 13, c("Quantidade"))
                          << Valor(r.Valor, 13, c("Valor"))
                          << Valor(r.BaseDeCalculo, 12, c("BaseDeCalculo"))
                          << Identificador(r.StAliquota, 4, c("StAliquota"))
                          << Valor(r.ValorIcms, 12, c("ValorIcms")) << Brancos(16))
      .Fecha();
}

std::string Linha60R(const TRegistro60R& r) {
  const auto c = [](std::string_view nome) { return Campo{"60R", nome}; };
  return (LinhaSintegra() << "60R" << Zeros(r.MesAno, 6, c("MesAno"))
                          << Identificador(r.Codigo, 14, c("Codigo"))
                          << Quantidade(r.Qtd, 13, c("Qtd")) << Valor(r.Valor, 16, c("Valor"))
                          << Valor(r.BaseDeCalculo, 16, c("BaseDeCalculo"))
                          << Identificador(r.Aliquota, 4, c("Aliquota")) << Brancos(54))
      .Fecha();
}

// The 28 leading blanks stand where most records carry a 14-column document number and a 14-column
// state registration; this record has neither, and the blanks keep the date in column 31 as in a
// record 50.
std::string Linha61(const TRegistro61& r) {
  const auto c = [](std::string_view nome) { return Campo{"61", nome}; };
  return (LinhaSintegra()
          << "61" << Brancos(28) << Data(r.Emissao) << Zeros(r.Modelo, 2, c("Modelo"))
          << Identificador(r.Serie, 3, c("Serie")) << Identificador(r.SubSerie, 2, c("SubSerie"))
          << Zeros(r.NumOrdemInicial, 6, c("NumOrdemInicial"))
          << Zeros(r.NumOrdemFinal, 6, c("NumOrdemFinal")) << Valor(r.Valor, 13, c("Valor"))
          << Valor(r.BaseDeCalculo, 13, c("BaseDeCalculo"))
          << Valor(r.ValorIcms, 12, c("ValorIcms")) << Valor(r.Isentas, 13, c("Isentas"))
          << Valor(r.Outras, 13, c("Outras")) << Valor(r.Aliquota, 4, c("Aliquota")) << Brancos(1))
      .Fecha();
}

// The same widths as 60R, except that Aliquota is a number written by Valor in its 4 columns,
// where 60R has a situation code written by Identificador. The two formatters are not
// interchangeable.
std::string Linha61R(const TRegistro61R& r) {
  const auto c = [](std::string_view nome) { return Campo{"61R", nome}; };
  return (LinhaSintegra() << "61R" << Zeros(r.MesAno, 6, c("MesAno"))
                          << Identificador(r.Codigo, 14, c("Codigo"))
                          << Quantidade(r.Qtd, 13, c("Qtd")) << Valor(r.Valor, 16, c("Valor"))
                          << Valor(r.BaseDeCalculo, 16, c("BaseDeCalculo"))
                          << Valor(r.Aliquota, 4, c("Aliquota")) << Brancos(54))
      .Fecha();
}

// The amounts differ in width: ValorContabil has 13 columns and the other four have 14, so
// together they take 13 + 4 * 14 = 69. Serie has a single column here, against three in records 50
// to 54, and a longer series refuses the file.
std::string Linha70(const TRegistro70& r) {
  const auto c = [](std::string_view nome) { return Campo{"70", nome}; };
  return (LinhaSintegra() << "70" << Digitos(r.CPFCNPJ, 14, c("CPFCNPJ"))
                          << Identificador(r.Inscricao, 14, c("Inscricao")) << Data(r.DataDocumento)
                          << Identificador(r.UF, 2, c("UF")) << Zeros(r.Modelo, 2, c("Modelo"))
                          << Identificador(r.Serie, 1, c("Serie"))
                          << Identificador(r.SubSerie, 2, c("SubSerie"))
                          << Zeros(r.Numero, 6, c("Numero")) << Zeros(r.Cfop, 4, c("Cfop"))
                          << Valor(r.ValorContabil, 13, c("ValorContabil"))
                          << Valor(r.BasedeCalculo, 14, c("BasedeCalculo"))
                          << Valor(r.Icms, 14, c("Icms")) << Valor(r.Isentas, 14, c("Isentas"))
                          << Valor(r.Outras, 14, c("Outras"))
                          << Zeros(r.CifFobOutros, 1, c("CifFobOutros"))
                          << Identificador(r.Situacao, 1, c("Situacao")))
      .Fecha();
}

// The columns do not follow the order of the struct: UF comes before Modelo and UFNF right after
// Numero. The first half describes the document itself and the fields ending in NF the note it
// refers to.
std::string Linha71(const TRegistro71& r) {
  const auto c = [](std::string_view nome) { return Campo{"71", nome}; };
  return (LinhaSintegra() << "71" << Digitos(r.CPFCNPJ, 14, c("CPFCNPJ"))
                          << Identificador(r.Inscricao, 14, c("Inscricao")) << Data(r.DataDocumento)
                          << Identificador(r.UF, 2, c("UF")) << Zeros(r.Modelo, 2, c("Modelo"))
                          << Identificador(r.Serie, 1, c("Serie"))
                          << Identificador(r.SubSerie, 2, c("SubSerie"))
                          << Zeros(r.Numero, 6, c("Numero")) << Identificador(r.UFNF, 2, c("UFNF"))
                          << Digitos(r.CPFCNPJNF, 14, c("CPFCNPJNF"))
                          << Identificador(r.InscricaoNF, 14, c("InscricaoNF")) << Data(r.DataNF)
                          << Identificador(r.ModeloNF, 2, c("ModeloNF"))
                          << Identificador(r.SerieNF, 3, c("SerieNF"))
                          << Zeros(r.NumeroNF, 6, c("NumeroNF"))
                          << Valor(r.ValorNF, 14, c("ValorNF")) << Brancos(12))
      .Fecha();
}

std::string Linha74(const TRegistro74& r) {
  const auto c = [](std::string_view nome) { return Campo{"74", nome}; };
  return (LinhaSintegra() << "74" << Data(r.Data) << Identificador(r.Codigo, 14, c("Codigo"))
                          << Quantidade(r.Quantidade, 13, c("Quantidade"))
                          << Valor(r.ValorProduto, 13, c("ValorProduto"))
                          << Identificador(r.CodigoPosse, 1, c("CodigoPosse"))
                          << Digitos(r.CNPJPossuidor, 14, c("CNPJPossuidor"))
                          << Identificador(r.InscricaoPossuidor, 14, c("InscricaoPossuidor"))
                          << Identificador(r.UFPossuidor, 2, c("UFPossuidor")) << Brancos(45))
      .Fecha();
}

// The field name given for the description includes the product code, so a message in Avisos tells
// which of many products it is about instead of naming only the field.
std::string Linha75(const TRegistro75& r, std::vector<std::string>& avisos) {
  const std::string descricao = "Descricao do produto " + fiscal::trimText(r.Codigo);
  const auto c = [](std::string_view nome) { return Campo{"75", nome}; };
  return (LinhaSintegra() << "75" << Data(r.DataInicial) << Data(r.DataFinal)
                          << Identificador(r.Codigo, 14, c("Codigo"))
                          << Identificador(r.NCM, 8, c("NCM"))
                          << Texto(r.Descricao, 53, Campo{"75", descricao}, avisos)
                          << Texto(r.Unidade, 6, c("Unidade"), avisos)
                          << Valor(r.AliquotaIpi, 5, c("AliquotaIpi"))
                          << Valor(r.AliquotaICMS, 4, c("AliquotaICMS"))
                          << Valor(r.Reducao, 5, c("Reducao")) << Valor(r.BaseST, 13, c("BaseST")))
      .Fecha();
}

// A 60 group belongs to the 60M of its date and equipment serial.
using Chave60 = std::pair<std::string, std::string>;

// The serial is trimmed so that a 60M and a child whose serials differ only in outer blanks still
// meet. The date enters as the text written in the file, so two times on the same day give the
// same key, and the 60M are sorted by that text.
Chave60 ChaveDe(fiscal::DateTime emissao, const std::string& serie) {
  return {Data(emissao), fiscal::trimText(serie)};
}

std::string DescricaoChave(const Chave60& chave) {
  return chave.first + " e série \"" + chave.second + "\"";
}

// Writes the children of type T (60A, 60D or 60I) of each 60M: every child goes under the first
// 60M of its key; a child without one is refused.
template <class T, class F>
void AgrupaFilhos(const TRegistrosSintegra<T>& filhos, const char* tipo,
                  const std::map<Chave60, int>& primeiro60M,
                  std::vector<std::vector<std::string>>& porMestre, F linha) {
  // Children are formatted here, before any 60M is written, and kept in the order they were given.
  // porMestre is indexed like Registros60M, not in sorted order, so the caller must read it with
  // the original index. The formatter is a parameter because 60A needs avisos and the others do
  // not.
  for (const T& filho : filhos) {
    const Chave60 chave = ChaveDe(filho.Emissao, filho.NumSerie);
    const auto mestre = primeiro60M.find(chave);
    if (mestre == primeiro60M.end()) {
      throw ESintegra("Registro " + std::string(tipo) + " sem registro 60M de " +
                      DescricaoChave(chave) + ".");
    }
    porMestre[static_cast<std::size_t>(mestre->second)].push_back(linha(filho));
  }
}

// A record's characters, each one a byte of ISO 8859-1 (LinhaSintegra holds no other).
std::string Latin1(std::string_view linha) {
  // decode moves pos past one whole character, so two UTF-8 bytes can become one: "é", C3 A9,
  // comes out as E9. The cast keeps only the low 8 bits, so a character above U+00FF would turn
  // into another one without any error; that is why lines must come from LinhaSintegra.
  std::string bytes;
  std::size_t pos = 0;
  while (pos < linha.size())
    bytes += static_cast<char>(static_cast<unsigned char>(fiscal::utf8::decode(linha, pos)));
  return bytes;
}

}  // namespace

// The messages in Avisos are left alone; they are replaced when the next file is generated.
void TFiscalSintegra::Limpa() {
  Registro10 = {};
  Registro11 = {};
  Registros50.Clear();
  Registros51.Clear();
  Registros53.Clear();
  Registros54.Clear();
  Registros60M.Clear();
  Registros60A.Clear();
  Registros60D.Clear();
  Registros60I.Clear();
  Registros60R.Clear();
  Registros61.Clear();
  Registros61R.Clear();
  Registros70.Clear();
  Registros71.Clear();
  Registros74.Clear();
  Registros75.Clear();
}

// The code is copied before the record is moved into the list. emplace keeps an existing entry, so
// the index stays on the first record of a code: after adding "A", "B" and "A", the code "A" still
// gives index 0. Set Codigo before calling Add, because a change made through the returned
// reference does not reach the index.
TRegistro75& TRegistros75::Add(TRegistro75 registro) {
  std::string codigo = fiscal::trimText(registro.Codigo);
  TRegistro75& novo = TRegistrosSintegra<TRegistro75>::Add(std::move(registro));
  porCodigo_.emplace(std::move(codigo), static_cast<std::size_t>(Count() - 1));
  return novo;
}

const TRegistro75* TRegistros75::Localiza(std::string_view codigo) const {
  const auto it = porCodigo_.find(fiscal::trimText(codigo));
  return it == porCodigo_.end() ? nullptr : &(*this)[static_cast<int>(it->second)];
}

// Both must be emptied together: an index left behind would point at positions the list no longer
// has. The base Clear is not virtual, so the call has to be made on the TRegistros75 itself.
void TRegistros75::Clear() {
  TRegistrosSintegra<TRegistro75>::Clear();
  porCodigo_.clear();
}

// A file being written: where its records go, how many of each type went and the place in the
// file of the last type written.
struct TFiscalSintegra::Escrita {
  explicit Escrita(std::function<void(std::string)> destino) : saida(std::move(destino)) {}

  std::function<void(std::string)> saida;
  // Counts every line handed to saida, records 10, 11 and 90 included; the "99" total and the
  // number returned to the caller both come from it, so no line may bypass poe.
  int linhas = 0;
  std::map<std::string, int> porTipo;
  int lugar = 0;

  void poe(std::string linha) {
    saida(std::move(linha));
    ++linhas;
  }
  // A type without records gets no entry, and therefore no pair in the records 90. Quantities add
  // up across calls, which lets several Descarrega calls write the same type.
  void conta(const std::string& tipo, int quantidade) {
    if (quantidade > 0) porTipo[tipo] += quantidade;
  }
};

std::vector<std::string> TFiscalSintegra::Linhas() {
  std::vector<std::string> linhas;
  Gera([&](std::string linha) { linhas.push_back(std::move(linha)); });
  return linhas;
}

// The lists are not emptied, so the same records can be generated again with the same result.
// escrita_ is not set either, which makes Descarrega do nothing here.
int TFiscalSintegra::Gera(const std::function<void(std::string)>& saida) {
  avisos_.clear();
  Escrita escrita{saida};
  EscreveListas(escrita, false);
  Conclui(escrita);
  return escrita.linhas;
}

void TFiscalSintegra::Descarrega() {
  if (escrita_ != nullptr) EscreveListas(*escrita_, true);
}

// Can run many times for one file: escrita keeps the place reached between calls, and each call
// goes on from there. Lists are emptied only after their records are written and counted.
void TFiscalSintegra::EscreveListas(Escrita& escrita, bool esvazia) {
  // The places of the types in the file, after records 10 and 11.
  enum Lugar { k10e11 = 1, k50, k51, k53, k54, kGrupo60, k61, k61R, k70, k71, k74 };
  // Equal places pass, so more records of the type last written may follow. After a 54 (place 5),
  // a new 51 (place 3) is refused, since its lines would land after later types.
  const auto chega = [&](int lugar, const char* tipo) {
    if (lugar < escrita.lugar) {
      throw std::logic_error(std::string("Registro ") + tipo +
                             " dado depois do seu lugar no arquivo.");
    }
    escrita.lugar = lugar;
  };
  const auto escreve = [&](int lugar, auto& lista, const char* tipo, auto linha) {
    // An empty list returns before the place is checked or moved on, so types already passed cause
    // no error on later calls as long as nothing new was added to them.
    if (lista.Count() == 0) return;
    chega(lugar, tipo);
    for (const auto& registro : lista)
      escrita.poe(linha(registro));
    // Only the first two characters of the type are counted, so 61 and 61R share one total: four
    // 61 and three 61R give a single pair "61" with 7.
    escrita.conta(std::string(tipo, 2), lista.Count());
    if (esvazia) lista.Clear();
  };

  // The place starts at 0, so this runs on the first call alone, even if all the lists are empty.
  if (escrita.lugar < k10e11) {
    escrita.poe(Linha10(Registro10, avisos_));
    escrita.poe(Linha11(Registro11, avisos_));
    escrita.lugar = k10e11;
  }
  escreve(k50, Registros50, "50", Linha50);
  escreve(k51, Registros51, "51", Linha51);
  escreve(k53, Registros53, "53", Linha53);
  escreve(k54, Registros54, "54", Linha54);
  // One record in any of the five lists is enough to write the whole group. A group of 60R alone
  // is accepted, as they need no 60M.
  if (Registros60M.Count() + Registros60A.Count() + Registros60D.Count() + Registros60I.Count() +
          Registros60R.Count() >
      0) {
    chega(kGrupo60, "60");
    escrita.conta("60", EscreveGrupo60(escrita));
    // Written whole: a 60 given after it has no place left.
    escrita.lugar = kGrupo60 + 1;
    if (esvazia) {
      Registros60M.Clear();
      Registros60A.Clear();
      Registros60D.Clear();
      Registros60I.Clear();
      Registros60R.Clear();
    }
  }
  escreve(k61, Registros61, "61", Linha61);
  escreve(k61R, Registros61R, "61R", Linha61R);
  escreve(k70, Registros70, "70", Linha70);
  escreve(k71, Registros71, "71", Linha71);
  escreve(k74, Registros74, "74", Linha74);
}

// Returns the number of lines written, for the "60" total: a 60M with two 60A and one 60D adds 4.
// All children are matched and formatted before the first line of the group goes out.
int TFiscalSintegra::EscreveGrupo60(Escrita& escrita) {
  // Each 60M by date and equipment serial, then the 60A, 60D and 60I of its date and serial.
  std::map<Chave60, int> primeiro60M;
  std::vector<int> ordem60M;
  for (int i = 0; i < Registros60M.Count(); ++i) {
    // emplace ignores a repeated key, so when two 60M share date and serial the children all go to
    // the one given first.
    primeiro60M.emplace(ChaveDe(Registros60M[i].Emissao, Registros60M[i].NumSerie), i);
    ordem60M.push_back(i);
  }
  // Indexes are sorted instead of the records, which leaves the list as given and keeps the
  // positions in primeiro60M valid. Being stable, the sort leaves 60M of equal key in the order
  // given, so the one holding the children comes first.
  std::stable_sort(ordem60M.begin(), ordem60M.end(), [this](int a, int b) {
    return ChaveDe(Registros60M[a].Emissao, Registros60M[a].NumSerie) <
           ChaveDe(Registros60M[b].Emissao, Registros60M[b].NumSerie);
  });
  const auto mestres = static_cast<std::size_t>(Registros60M.Count());
  std::vector<std::vector<std::string>> analiticos(mestres), diarios(mestres), itens(mestres);
  AgrupaFilhos(Registros60A, "60A", primeiro60M, analiticos,
               [this](const TRegistro60A& r) { return Linha60A(r, avisos_); });
  AgrupaFilhos(Registros60D, "60D", primeiro60M, diarios, Linha60D);
  AgrupaFilhos(Registros60I, "60I", primeiro60M, itens, Linha60I);
  int registros60 = 0;
  for (const int mestre : ordem60M) {
    const auto i = static_cast<std::size_t>(mestre);
    escrita.poe(Linha60M(Registros60M[mestre]));
    for (auto* grupo : {&analiticos[i], &diarios[i], &itens[i]}) {
      for (std::string& linha : *grupo)
        escrita.poe(std::move(linha));
    }
    // Moving the lines out does not change the sizes of the vectors, so the count is still right
    // here.
    registros60 += 1 + static_cast<int>(analiticos[i].size() + diarios[i].size() + itens[i].size());
  }

  // The 60R summed per month, product and situation, in the order each key first came.
  std::vector<TRegistro60R> resumos;
  std::map<std::tuple<std::string, std::string, std::string>, std::size_t> resumoDe;
  for (const TRegistro60R& r : Registros60R) {
    const auto chave = std::make_tuple(fiscal::trimText(r.MesAno), fiscal::trimText(r.Codigo),
                                       fiscal::trimText(r.Aliquota));
    // The value offered is the position the record will have if the key is new, since resumos has
    // not grown yet. For a known key the map is left unchanged and posicao leads to the existing
    // sum.
    const auto [posicao, novo] = resumoDe.emplace(chave, resumos.size());
    if (novo) {
      resumos.push_back(r);
    } else {
      // The texts stay those of the first record and only the amounts are added: Qtd 2 and 3 for
      // the same month, product and situation give one 60R with Qtd 5.
      TRegistro60R& soma = resumos[posicao->second];
      soma.Qtd += r.Qtd;
      soma.Valor += r.Valor;
      soma.BaseDeCalculo += r.BaseDeCalculo;
    }
  }
  for (const TRegistro60R& r : resumos)
    escrita.poe(Linha60R(r));
  return registros60 + static_cast<int>(resumos.size());
}

// Must run after the last EscreveListas, because the totals are taken as they stand here. The 75
// are never emptied by Descarrega, so all of them are at hand to be reduced to one per code.
void TFiscalSintegra::Conclui(Escrita& escrita) {
  // One 75 per code: the first one given, then by code.
  std::map<std::string, const TRegistro75*> produtos;
  // The map points into Registros75 without copying, so the list must not change until the loop
  // below ends.
  for (const TRegistro75& r : Registros75)
    produtos.emplace(fiscal::trimText(r.Codigo), &r);
  for (const auto& [codigo, registro] : produtos)
    escrita.poe(Linha75(*registro, avisos_));
  escrita.conta("75", static_cast<int>(produtos.size()));

  // The records 90: the type and count pairs, then "99" and every record of the file, nine
  // pairs to a record, the number of records 90 in the last column of each.
  std::vector<std::pair<std::string, std::int64_t>> pares(escrita.porTipo.begin(),
                                                          escrita.porTipo.end());
  // Rounds up after adding one for the "99" pair, which is not in pares yet. Eight types give (8 +
  // 1 + 8) / 9 = 1 record; ten types, the most that are counted, give 19 / 9 = 2, so one digit is
  // enough for quantidadeTexto.
  const int quantidade90 =
      (static_cast<int>(pares.size()) + 1 + kParesPorRegistro90 - 1) / kParesPorRegistro90;
  // The total includes the records 90 themselves, which are not written yet. With records 10 and
  // 11, three 50 and two 75, linhas is 7 and one record 90 follows, so "99" gets 8.
  pares.emplace_back("99", static_cast<std::int64_t>(escrita.linhas) + quantidade90);
  const Campo total{"90", "total de registros"};
  const std::string quantidadeTexto = Zeros(quantidade90, 1, Campo{"90", "número de registros 90"});
  for (int r = 0; r < quantidade90; ++r) {
    std::string corpo;
    // Each record takes the next nine pairs: with 11 pairs, the first has 0 to 8 and the second 9
    // and 10.
    for (std::size_t p = static_cast<std::size_t>(r) * kParesPorRegistro90;
         p < pares.size() && p < static_cast<std::size_t>(r + 1) * kParesPorRegistro90; ++p) {
      corpo += pares[p].first + Zeros(pares[p].second, 8, total);
    }
    // A pair is 10 characters, 2 for the type and 8 for the count, so nine fill 90 and Brancos
    // adds 5; two pairs leave 75 blanks. With the 30 columns before and the one digit after, the
    // line has 126. The company's data are read from Registro10 again, so it must not change
    // between the first write and this point.
    escrita.poe(
        (LinhaSintegra() << "90" << Digitos(Registro10.CNPJ, 14, Campo{"90", "CNPJ"})
                         << Identificador(Registro10.Inscricao, 14, Campo{"90", "Inscricao"})
                         << corpo << Brancos(95 - static_cast<int>(corpo.size()))
                         << quantidadeTexto)
            .Fecha());
  }
}

int TFiscalSintegra::SaveToFile(const std::filesystem::path& arquivo) {
  return SaveToFile(arquivo, nullptr);
}

int TFiscalSintegra::SaveToFile(const std::filesystem::path& arquivo,
                                const std::function<void()>& preenche) {
  // The records go to the file as they are made, a few at a time: a month's file is never held
  // whole. A refusal midway leaves the old file as it was.
  constexpr std::size_t kPedaco = 64 * 1024;
  int linhas = 0;
  fiscal::replaceFileContentWith(arquivo, [&](const auto& escreve) {
    std::string pedaco;
    // A line takes 126 bytes plus CR LF, 128 in all, so 512 lines make exactly one piece of 65536.
    // The extra 256 leave room for the line that crosses the limit, and the buffer does not have
    // to grow.
    pedaco.reserve(kPedaco + 256);
    Escrita escrita{[&](const std::string& linha) {
      pedaco += Latin1(linha);
      pedaco += "\r\n";
      if (pedaco.size() >= kPedaco) {
        escreve(pedaco);
        pedaco.clear();
      }
    }};
    // Cleared before preenche runs, because Descarrega already adds messages while the lists are
    // being filled.
    avisos_.clear();
    if (preenche) {
      escrita_ = &escrita;
      // The destructor resets escrita_ even when preenche throws. Without it, escrita_ would be
      // left pointing at a local object that is gone, and a later Descarrega would write through
      // it.
      struct Encerra {
        Escrita*& escrita;
        ~Encerra() { escrita = nullptr; }
      } encerra{escrita_};
      preenche();
    }
    // Writes what preenche left in the lists, or everything when there is no preenche. In that
    // second case the lists are kept, so the same object can be saved again.
    EscreveListas(escrita, preenche != nullptr);
    Conclui(escrita);
    // The last piece, shorter than kPedaco, would otherwise be missing from the file.
    escreve(pedaco);
    linhas = escrita.linhas;
  });
  return linhas;
}

}  // namespace fiscal::sintegra
