// The Sintegra records filled into the component module's writer from the database procedures,
// which the auxiliary module opens (AbreDadosRegistro...). Columns are read by name.

#include <optional>
#include <set>
#include <string>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/sintegra_produtos.h"
#include "fiscal/sintegra/fiscal_sintegra.h"
#include "fiscal/sintegra/sintegra_formatos.h"

namespace app {

namespace {

namespace s = fiscal::sintegra;

// Column names are written as narrow UTF-8 literals in this unit, while fieldByName takes a
// QString; the conversion is kept in one place.
QString q(const char* nome) {
  return QString::fromUtf8(nome);
}

// A row of a procedure, its columns by name: the current row of a dataset, or of a cursor
// (LinhaDoCursor) where the rows are walked once forward.
template <class Fonte>
class LinhaDe {
 public:
  // Holds a reference and copies nothing, so one LinhaDe made before a loop reads whichever row
  // the source is on after each next(). The dataset or cursor must outlive it.
  explicit LinhaDe(Fonte& fonte) : fonte_(fonte) {}
  // decltype(auto) hands back exactly what fieldByName returns, reference or value, so the same
  // template serves both the dataset and the cursor, whose field types may differ.
  decltype(auto) campo(const char* nome) const { return fonte_.fieldByName(q(nome)); }
  // Text leaves here as UTF-8 bytes, the form in which the records hold their strings; a length
  // taken from it counts bytes, not characters.
  std::string texto(const char* nome) const {
    return campo(nome).asString().toUtf8().toStdString();
  }
  double valor(const char* nome) const { return campo(nome).asFloat(); }
  // 64 bits wide, for order numbers and counters; keys that a method takes as int are read through
  // campo().asInteger() instead.
  std::int64_t inteiro(const char* nome) const { return campo(nome).asLargeInt(); }
  fiscal::DateTime data(const char* nome) const { return campo(nome).asDateTime(); }

 private:
  Fonte& fonte_;
};
using Linha = LinhaDe<ClientDataSet>;
using LinhaDoCursor = LinhaDe<const Cursor>;

// The record 75 of a product code a record names: the file's period and what the product itself
// says (as the records written as text describe it; looked up once, the writer keeps one per
// code); the row's description, unit and rate when no product has the code.
template <class Fonte>
void adicionaProduto(Database& db, s::TFiscalSintegra& sintegra, const LinhaDe<Fonte>& linha,
                     const std::string& codigo, double aliquota) {
  // The first row to name a code settles its record 75, and later rows are ignored without a
  // query. If no product has code 10 and record 54 names it at 18 and an inventory row at 12, the
  // 75 keeps 18 and the description from the 54 row.
  if (sintegra.Registros75.Localiza(codigo) != nullptr) return;
  s::TRegistro75 produto;
  produto.Codigo = codigo;
  // The period and the state used in the lookup below come from record 10, so GerarRegistro10 has
  // to run before any generator that names products.
  produto.DataInicial = sintegra.Registro10.DataInicial;
  produto.DataFinal = sintegra.Registro10.DataFinal;
  if (const std::optional<ProdutoSintegra> cadastro =
          ProdutoDoCodigoSintegra(db, codigo, sintegra.Registro10.Estado)) {
    // NCM, IPI rate and base reduction are set only in this branch; for a code with no product
    // they keep the initial values of TRegistro75.
    produto.NCM = cadastro->ncm;
    produto.Descricao = cadastro->descricao;
    produto.Unidade = cadastro->unidade;
    produto.AliquotaIpi = cadastro->aliquotaIpi;
    produto.AliquotaICMS = cadastro->aliquotaIcms;
    produto.Reducao = cadastro->reducaoBase;
  } else {
    // A procedure that feeds this function must return DESCRICAO and UNIDADE, yet they are read
    // only for a code with no product. A column absent from a procedure would therefore go
    // unnoticed until such a code turns up.
    produto.Descricao = linha.texto("DESCRICAO");
    produto.Unidade = linha.texto("UNIDADE");
    produto.AliquotaICMS = aliquota;
  }
  sintegra.Registros75.Add(std::move(produto));
}

// A null is kept apart as nullopt, since 0 is itself a valid tax situation and must not stand for
// an empty column.
std::optional<int> tributacaoDa(const Linha& linha) {
  if (linha.campo("TRIBUTACAO").isNull()) return std::nullopt;
  return linha.campo("TRIBUTACAO").asInteger();
}

// A product's tax situation outside 0-4 is refused naming the record, the product and the value.
std::string confereTributacao(const Linha& linha, const char* registro) {
  // A named local, so the text is still alive while Situacao uses the Campo built on it, whether
  // or not Campo keeps its own copy.
  const std::string campo = "TRIBUTACAO do produto " + linha.texto("CODIGO");
  return s::Situacao(tributacaoDa(linha), 0, s::Campo{registro, campo});
}

// The situation the procedure wrote (none for a tax situation outside 0-4, refused).
std::string situacaoDa(const Linha& linha, const char* registro) {
  // A filled STALIQUOTA is returned as it is and TRIBUTACAO is not looked at. Only a null one goes
  // through the check: with TRIBUTACAO 7 in the row, the refusal names the record and the
  // product's code.
  if (linha.campo("STALIQUOTA").isNull()) return confereTributacao(linha, registro);
  return linha.texto("STALIQUOTA");
}

}  // namespace

// Fills the writer's single record 10 in place from the current row of CdsEmpresa, which must
// already be on the company. Beyond the header itself, its two dates and Estado are what
// adicionaProduto relies on, so a change here reaches every record 75.
void TDmTorvane::GerarRegistro10(fiscal::DateTime pDatai, fiscal::DateTime pdataf,
                                 const QString& pConvenio, const QString& pNatureza,
                                 const QString& pFinalidade) {
  const Linha e(CdsEmpresa);
  s::TRegistro10& r = moduloFiscal().FiscalSintegra1.Registro10;
  // The document and the state registration go through SomenteDigitos because the company table
  // may hold them with punctuation.
  r.CNPJ = s::SomenteDigitos(e.texto("CNPJ_CPF"));
  r.Inscricao = s::SomenteDigitos(e.texto("INSCRICAO_RG"));
  r.RazaoSocial = e.texto("RAZAO_SOCIAL");
  r.Cidade = e.texto("CIDADE");
  r.Estado = e.texto("UF");
  // The fax, as record 10 asks.
  r.Telefone = e.texto("TELEFAX");
  r.DataInicial = pDatai;
  r.DataFinal = pdataf;
  r.CodigoConvenio = pConvenio.toStdString();
  r.NaturezaInformacoes = pNatureza.toStdString();
  r.FinalidadeArquivo = pFinalidade.toStdString();
}

// Record 11 completes the header from the same CdsEmpresa row as record 10. There is one per file,
// so it is assigned in place and not added to a list.
void TDmTorvane::GerarRegistro11() {
  const Linha e(CdsEmpresa);
  s::TRegistro11& r = moduloFiscal().FiscalSintegra1.Registro11;
  r.Endereco = e.texto("ENDERECO");
  r.Numero = s::SomenteDigitos(e.texto("NUMERO"));
  r.Bairro = e.texto("BAIRRO");
  r.Cep = e.texto("CEP");
  r.Responsavel = e.texto("CONTATO");
  r.Telefone = e.texto("TELEFONE");
}

void TDmTorvane::GerarRegistro50(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  // Comes before the loop because rows without a UF take it from CdsEmpresa below.
  Dados_Empresa(gIDEmpresa);
  // The cursor belongs to this method and is released on return. It is dereferenced at once, so
  // PercorreRegistro50 has to return one even for a period without notes; eof() then ends the loop
  // before its first pass.
  const std::unique_ptr<Cursor> linhas = moduloAuxiliar().PercorreRegistro50(pDatai, pdataf);
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const LinhaDoCursor l(*linhas);
  // There is no first() as in the dataset loops: the cursor is walked once, forward only, starting
  // from the row it opens on.
  for (; !linhas->eof(); linhas->next()) {
    s::TRegistro50 r;
    r.CPFCNPJ = l.texto("cpfcnpj");
    r.Inscricao = l.texto("inscricao");
    r.DataDocumento = l.data("datadocumento");
    r.UF = l.texto("uf");
    // A UF of spaces counts as empty, so "  " becomes the company's state. The trim serves the
    // test alone: a UF with any letters is stored as it came.
    if (QString::fromStdString(r.UF).trimmed().isEmpty())
      r.UF = CdsEmpresa.fieldByName(q("UF")).asString().toStdString();
    r.Modelo = l.texto("modelo");
    r.Serie = l.texto("serie");
    r.Numero = l.texto("numero");
    r.Cfop = l.texto("cfop");
    r.EmissorDocumento = l.texto("emissordocumento");
    r.ValorContabil = l.valor("valorcontabil");
    r.BasedeCalculo = l.valor("basedecalculo");
    r.Icms = l.valor("icms");
    r.Isentas = l.valor("isentas");
    r.Outras = l.valor("outras");
    r.Aliquota = l.valor("aliquota");
    r.Situacao = l.texto("situacao");
    // Add takes the record by move, leaving r spent; each pass builds a new one, so no value
    // carries over from the previous row.
    sintegra.Registros50.Add(std::move(r));
    sintegra.Descarrega();
  }
}

void TDmTorvane::GerarRegistro51(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  TDmAuxiliar& aux = moduloAuxiliar();
  // When the module reports nothing opened, the method leaves without adding records. CdsRegistros
  // is shared by the generators that walk a dataset, and each opening replaces its rows, so one of
  // them must not be run inside another's loop over it.
  if (!aux.AbreDadosRegistro51(pDatai, pdataf)) return;
  const Linha l(aux.CdsRegistros);
  // first() puts the shared dataset at its start, so the walk does not depend on where the cursor
  // was left.
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    s::TRegistro51 r;
    r.CPFCNPJ = l.texto("CPFCNPJ");
    r.Inscricao = l.texto("INSCRICAO");
    r.DataDocumento = l.data("DATADOCUMENTO");
    r.Estado = l.texto("UF");
    r.Serie = l.texto("SERIE");
    r.Numero = l.texto("NUMERO");
    r.CFOP = l.texto("CFOP");
    r.ValorContabil = l.valor("VALORCONTABIL");
    r.ValorIpi = l.valor("VALORIPI");
    r.ValorIsentas = l.valor("ISENTAS");
    r.ValorOutras = l.valor("OUTRAS");
    r.Situacao = l.texto("SITUACAO");
    moduloFiscal().FiscalSintegra1.Registros51.Add(std::move(r));
    moduloFiscal().FiscalSintegra1.Descarrega();
  }
}

void TDmTorvane::GerarRegistro53(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro53(pDatai, pdataf)) return;
  const Linha l(aux.CdsRegistros);
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    s::TRegistro53 r;
    r.CPFCNPJ = l.texto("CPFCNPJ");
    r.Inscricao = l.texto("INSCRICAO");
    r.DataDocumento = l.data("DATADOCUMENTO");
    r.Estado = l.texto("UF");
    r.Modelo = l.texto("MODELO");
    r.Serie = l.texto("SERIE");
    r.Numero = l.texto("NUMERO");
    r.CFOP = l.texto("CFOP");
    r.Emitente = l.texto("EMISSORDOCUMENTO");
    // The base and tax here are those of tax substitution, taken from the ST columns and not from
    // the ordinary base and ICMS that record 50 carries.
    r.BaseST = l.valor("BASEDECALCULOST");
    r.IcmsRetido = l.valor("ICMSST");
    r.Despesas = l.valor("OUTRAS_DESP");
    r.Situacao = l.texto("SITUACAO");
    moduloFiscal().FiscalSintegra1.Registros53.Add(std::move(r));
    moduloFiscal().FiscalSintegra1.Descarrega();
  }
}

void TDmTorvane::GerarRegistro54(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  // Walked like record 50, through a cursor owned by this method, so CdsRegistros is left alone.
  const std::unique_ptr<Cursor> linhas = moduloAuxiliar().PercorreRegistro54(pDatai, pdataf);
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const LinhaDoCursor l(*linhas);
  for (; !linhas->eof(); linhas->next()) {
    s::TRegistro54 r;
    r.CPFCNPJ = l.texto("CPFCNPJ");
    r.Modelo = l.texto("MODELO");
    r.Serie = l.texto("SERIE");
    r.Numero = l.texto("NUMERO");
    r.CFOP = l.texto("CFOP");
    r.CST = l.texto("CST");
    r.NumeroItem = l.inteiro("NUMEROITEM");
    r.Codigo = l.texto("CODIGO");
    r.Descricao = l.texto("DESCRICAO");
    r.Quantidade = l.valor("QUANTIDADE");
    r.Valor = l.valor("VALOR");
    r.ValorDescontoDespesa = l.valor("VALORDESCONTO");
    r.BasedeCalculo = l.valor("BASEDECALCULO");
    r.BaseST = l.valor("BASEST");
    r.ValorIpi = l.valor("VALORIPI");
    r.Aliquota = l.valor("ALIQUOTA");
    // r is spent once moved, so the code and rate are read from the record now held by the writer.
    // Keep the uses of item ahead of Descarrega, so that nothing depends on that record still
    // being in place afterwards.
    const s::TRegistro54& item = sintegra.Registros54.Add(std::move(r));

    // The note's charges (items 991 to 999) name no product.
    if (!item.Codigo.empty()) adicionaProduto(db_, sintegra, l, item.Codigo, item.Aliquota);
    sintegra.Descarrega();
  }
}

// Drives the whole 60 group. For each row of CdsRegistros it adds the 60M, then calls the detail
// methods, which read that same current row for the printer and date while walking the auxiliary
// datasets. None of them may reopen or move CdsRegistros, or this loop would lose its place.
// Neither this loop nor the detail methods call Descarrega.
void TDmTorvane::GerarRegistro60M(fiscal::DateTime pDatai, fiscal::DateTime pdataf, bool p60d,
                                  bool p60i, bool p60r) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro60M(pDatai, pdataf)) return;
  ClientDataSet& reducoes = aux.CdsRegistros;
  const Linha l(reducoes);
  // The monthly summary covers the whole period of a printer, not one reduction. With two printers
  // of 30 reductions each, there are 60 records 60M but GerarRegistro60R runs twice.
  std::set<std::string> impressorasResumidas;
  for (reducoes.first(); !reducoes.eof(); reducoes.next()) {
    // Dated by its day of movement, as its coupons are, also when printed after midnight.
    s::TRegistro60M r;
    r.Emissao = l.data("DATAMOVIMENTO").datePart();
    r.NumSerie = l.texto("NUMSERIE");
    r.NumOrdem = l.texto("NUMORDEM");
    r.ModeloDoc = l.texto("MODELODOC");
    r.CooInicial = l.inteiro("COOINICIAL");
    r.CooFinal = l.inteiro("COOFINAL");
    r.CRZ = l.inteiro("CRZ");
    r.CRO = l.inteiro("CRO");
    r.VendaBruta = l.valor("VENDABRUTA");
    r.ValorGT = l.valor("VALORGT");
    moduloFiscal().FiscalSintegra1.Registros60M.Add(std::move(r));

    // The totals by rate are tied to the reduction by its key, so they are fetched for every row,
    // whatever the three flags say.
    GerarRegistro60A(l.campo("CD_REGISTRO60M").asInteger());
    // The coupons of the day of movement the Reducao Z closes.
    const fiscal::DateTime movimento = l.data("DATAMOVIMENTO").datePart();
    // Only the day is passed. Two printers closing on the same day cause two calls over the same
    // coupons, and each call keeps the rows of the printer in the current reduction.
    if (p60d) GerarRegistro60D(movimento);
    if (p60i) GerarRegistro60I(movimento);
    // insert().second is true only the first time a serial number is seen. With p60r false the
    // insert is not even reached.
    if (p60r && impressorasResumidas.insert(l.texto("NUMSERIE")).second)
      GerarRegistro60R(pDatai, pdataf, l.campo("NUMSERIE").asString());
  }
}

void TDmTorvane::GerarRegistro60A(int Cd_Reg60m) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro60A(Cd_Reg60m)) return;
  // Precondition: CdsRegistros is on the reduction whose key was passed, as GerarRegistro60M
  // leaves it. The date and serial number come from there, the totals from CdsRegAuxiliar.
  const Linha reducao(aux.CdsRegistros);
  const Linha l(aux.CdsRegAuxiliar);
  for (aux.CdsRegAuxiliar.first(); !aux.CdsRegAuxiliar.eof(); aux.CdsRegAuxiliar.next()) {
    s::TRegistro60A r;
    r.Emissao = reducao.data("DATAMOVIMENTO").datePart();
    r.NumSerie = reducao.texto("NUMSERIE");
    // Copied as the procedure wrote it; the totals belong to a rate and not to a product, so there
    // is no TRIBUTACAO to check.
    r.StAliquota = l.texto("STALIQUOTA");
    r.Valor = l.valor("VALOR");
    moduloFiscal().FiscalSintegra1.Registros60A.Add(std::move(r));
  }
}

void TDmTorvane::GerarRegistro60D(fiscal::DateTime DtaEmis) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro60D(DtaEmis)) return;
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const Linha reducao(aux.CdsRegistros);
  // CdsRegAuxiliar1 is shared by 60D, 60I and 60R. That works because each finishes its loop
  // before GerarRegistro60M calls the next.
  const Linha l(aux.CdsRegAuxiliar1);
  for (aux.CdsRegAuxiliar1.first(); !aux.CdsRegAuxiliar1.eof(); aux.CdsRegAuxiliar1.next()) {
    // The coupons of this Reducao Z's printer and company.
    if (l.texto("NUMSERIE") != reducao.texto("NUMSERIE") || l.inteiro("IDEMPRESA") != gIDEmpresa) {
      continue;
    }
    s::TRegistro60D r;
    r.Emissao = reducao.data("DATAMOVIMENTO").datePart();
    r.NumSerie = reducao.texto("NUMSERIE");
    r.Codigo = l.texto("CODIGO");
    r.Quantidade = l.valor("QUANTIDADE");
    r.Valor = l.valor("VALOR");
    r.BaseDeCalculo = l.valor("BASEDECALCULO");
    // Worked out before Add, so a refused product leaves no 60D record behind. The literal only
    // names the record in the refusal.
    r.StAliquota = situacaoDa(l, "60D");
    r.ValorIcms = l.valor("VALORICMS");
    sintegra.Registros60D.Add(std::move(r));

    // The code is read from the row again because r has been moved. PERC_ICMS counts only when no
    // product has the code.
    adicionaProduto(db_, sintegra, l, l.texto("CODIGO"), l.valor("PERC_ICMS"));
  }
}

void TDmTorvane::GerarRegistro60I(fiscal::DateTime DtaEmis) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro60I(DtaEmis)) return;
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const Linha reducao(aux.CdsRegistros);
  const Linha l(aux.CdsRegAuxiliar1);
  for (aux.CdsRegAuxiliar1.first(); !aux.CdsRegAuxiliar1.eof(); aux.CdsRegAuxiliar1.next()) {
    // The opening call knows only the day, so rows of other printers and companies arrive too and
    // are dropped here, before they can raise a warning or a refusal.
    if (l.texto("NUMSERIE") != reducao.texto("NUMSERIE") || l.inteiro("IDEMPRESA") != gIDEmpresa) {
      continue;
    }
    // Only an exact 0 is left out; a negative quantity goes on. The test precedes situacaoDa and
    // adicionaProduto, so a skipped item is not checked for its tax situation and does not bring
    // in a record 75.
    if (l.valor("QUANTIDADE") == 0) {
      // The last arg takes the three texts in a single call, so %3 to %5 are replaced together and
      // a percent sign inside a product code is not taken for a placeholder.
      sAvisosSintegra.push_back(
          QStringLiteral("Item de quantidade 0 deixado de fora do registro 60I: cupom %1, item "
                         "%2, produto %3, ECF %4, %5.")
              .arg(l.inteiro("CUPOM"))
              .arg(l.inteiro("ITEM"))
              .arg(l.campo("CODIGO").asString(), l.campo("NUMSERIE").asString(),
                   toQDate(DtaEmis).toString(QStringLiteral("dd/MM/yyyy"))));
      continue;
    }
    s::TRegistro60I r;
    // The day passed in, which GerarRegistro60M has already stripped of its time; it equals the
    // date the 60D reads from the reduction.
    r.Emissao = DtaEmis;
    r.NumSerie = reducao.texto("NUMSERIE");
    r.ModeloDoc = reducao.texto("MODELODOC");
    r.Cupom = l.inteiro("CUPOM");
    r.Item = l.inteiro("ITEM");
    r.Codigo = l.texto("CODIGO");
    r.Quantidade = l.valor("QUANTIDADE");
    r.Valor = l.valor("VALOR");
    r.BaseDeCalculo = l.valor("BASEDECALCULO");
    r.StAliquota = situacaoDa(l, "60I");
    r.ValorIcms = l.valor("VALORICMS");
    sintegra.Registros60I.Add(std::move(r));

    adicionaProduto(db_, sintegra, l, l.texto("CODIGO"), l.valor("PERC_ICMS"));
  }
}

void TDmTorvane::GerarRegistro60R(fiscal::DateTime pDatai, fiscal::DateTime pdataf,
                                  const QString& NumSerie) {
  TDmAuxiliar& aux = moduloAuxiliar();
  // The serial number goes into the opening call, so the loop has only the company left to filter.
  // Unlike 60D and 60I, this method does not read the reduction's row.
  if (!aux.AbreDadosRegistro60R(pDatai, pdataf, NumSerie)) return;
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const Linha l(aux.CdsRegAuxiliar1);
  for (aux.CdsRegAuxiliar1.first(); !aux.CdsRegAuxiliar1.eof(); aux.CdsRegAuxiliar1.next()) {
    if (l.inteiro("IDEMPRESA") != gIDEmpresa) continue;
    s::TRegistro60R r;
    r.MesAno = l.texto("MESANO");
    r.Codigo = l.texto("CODIGO");
    r.Qtd = l.valor("QUANTIDADE");
    r.Valor = l.valor("VALOR");
    r.BaseDeCalculo = l.valor("BASEDECALCULO");
    // Despite the field's name, this is the situation text, obtained as in 60D and 60I, and not a
    // numeric rate.
    r.Aliquota = situacaoDa(l, "60R");
    sintegra.Registros60R.Add(std::move(r));

    adicionaProduto(db_, sintegra, l, l.texto("CODIGO"), l.valor("PERC_ICMS"));
  }
}

void TDmTorvane::GerarRegistro61(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro61(pDatai, pdataf)) return;
  const Linha l(aux.CdsRegistros);
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    // A product of the group whose tax situation is outside 0-4 stops the file.
    if (!l.campo("TRIBUTACAOINVALIDA").isNull()) {
      // The column carries the offending value as text, with "vazio" standing for an empty tax
      // situation: "7" is passed on as 7, "vazio" as nullopt. Other text must be a number, since
      // std::stoi throws on anything else. The result of Situacao is dropped; the call is made for
      // its refusal.
      const std::string invalida = l.texto("TRIBUTACAOINVALIDA");
      s::Situacao(invalida == "vazio" ? std::nullopt : std::optional<int>(std::stoi(invalida)), 0,
                  s::Campo{"61", "TRIBUTACAO"});
    }
    s::TRegistro61 r;
    r.Emissao = l.data("EMISSAO");
    r.Modelo = l.texto("MODELO");
    r.Serie = l.texto("SERIE");
    r.SubSerie = l.texto("SUBSERIE");
    // One record stands for a run of notes, from the first order number to the last, with the
    // values of the group. No product is named, so no record 75 comes from here.
    r.NumOrdemInicial = l.inteiro("NUMORDEMINICIAL");
    r.NumOrdemFinal = l.inteiro("NUMORDEMFINAL");
    r.Valor = l.valor("VALOR");
    r.BaseDeCalculo = l.valor("BASEDECALCULO");
    r.ValorIcms = l.valor("VALORICMS");
    r.Isentas = l.valor("ISENTAS");
    r.Outras = l.valor("OUTRAS");
    r.Aliquota = l.valor("ALIQUOTA");
    moduloFiscal().FiscalSintegra1.Registros61.Add(std::move(r));
    moduloFiscal().FiscalSintegra1.Descarrega();
  }
}

void TDmTorvane::GerarRegistro61R(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro61R(pDatai, pdataf)) return;
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const Linha l(aux.CdsRegistros);
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    // Called for its refusal alone, and for every row: this record carries the numeric ALIQUOTA,
    // so the situation text returned has no use here.
    confereTributacao(l, "61R");
    s::TRegistro61R r;
    r.MesAno = l.texto("MESANO");
    r.Codigo = l.texto("CODIGO");
    r.Qtd = l.valor("QTD");
    r.Valor = l.valor("VALOR");
    r.BaseDeCalculo = l.valor("BASEDECALCULO");
    r.Aliquota = l.valor("ALIQUOTA");
    sintegra.Registros61R.Add(std::move(r));

    // The row's ALIQUOTA serves both the 61R and, for a code without a product, its record 75; the
    // 60 records use PERC_ICMS for the latter.
    adicionaProduto(db_, sintegra, l, l.texto("CODIGO"), l.valor("ALIQUOTA"));
    sintegra.Descarrega();
  }
}

void TDmTorvane::GerarRegistro70(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro70(pDatai, pdataf)) return;
  const Linha l(aux.CdsRegistros);
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    s::TRegistro70 r;
    r.CPFCNPJ = l.texto("CPFCNPJ");
    r.Inscricao = l.texto("INSCRICAO");
    r.DataDocumento = l.data("DATADOCUMENTO");
    r.UF = l.texto("UF");
    r.Modelo = l.texto("MODELO");
    r.Serie = l.texto("SERIE");
    r.SubSerie = l.texto("SUBSERIE");
    r.Numero = l.texto("NUMERO");
    r.Cfop = l.texto("CFOP");
    r.ValorContabil = l.valor("VALORCONTABIL");
    r.BasedeCalculo = l.valor("BASEDECALCULO");
    r.Icms = l.valor("ICMS");
    r.Isentas = l.valor("ISENTAS");
    r.Outras = l.valor("OUTRAS");
    // Kept as text, like the situation: it is a code for who bears the freight, not an amount.
    r.CifFobOutros = l.texto("CIFFOBOUTROS");
    r.Situacao = l.texto("SITUACAO");
    moduloFiscal().FiscalSintegra1.Registros70.Add(std::move(r));
    moduloFiscal().FiscalSintegra1.Descarrega();
  }
}

void TDmTorvane::GerarRegistro71(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro71(pDatai, pdataf)) return;
  const Linha l(aux.CdsRegistros);
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    s::TRegistro71 r;
    r.CPFCNPJ = l.texto("CPFCNPJ");
    r.Inscricao = l.texto("INSCRICAO");
    r.DataDocumento = l.data("DATADOCUMENTO");
    r.Modelo = l.texto("MODELO");
    r.Serie = l.texto("SERIE");
    r.SubSerie = l.texto("SUBSERIE");
    r.Numero = l.texto("NUMERO");
    r.UF = l.texto("UF");
    // Each record joins two documents: the columns above identify the transport document, those
    // ending in NF the invoice it carried. A transport document with three invoices therefore
    // needs three rows, repeating the first part.
    r.CPFCNPJNF = l.texto("CPFCNPJNF");
    r.InscricaoNF = l.texto("INSCRICAONF");
    r.DataNF = l.data("DATANF");
    r.ModeloNF = l.texto("MODELONF");
    r.SerieNF = l.texto("SERIENF");
    r.NumeroNF = l.texto("NUMERONF");
    r.UFNF = l.texto("UFNF");
    r.ValorNF = l.valor("VALORNF");
    moduloFiscal().FiscalSintegra1.Registros71.Add(std::move(r));
    moduloFiscal().FiscalSintegra1.Descarrega();
  }
}

void TDmTorvane::GerarRegistro74(fiscal::DateTime pDtInvent) {
  TDmAuxiliar& aux = moduloAuxiliar();
  if (!aux.AbreDadosRegistro74(pDtInvent)) return;
  s::TFiscalSintegra& sintegra = moduloFiscal().FiscalSintegra1;
  const Linha l(aux.CdsRegistros);
  for (aux.CdsRegistros.first(); !aux.CdsRegistros.eof(); aux.CdsRegistros.next()) {
    // Stock of zero or below is left out with no warning, unlike the zero items of 60I: 0 and -3
    // are skipped, 0.5 stays. The skip comes before adicionaProduto, so such a product gets a
    // record 75 only if another record names it.
    if (l.valor("QUANTIDADE") <= 0) continue;
    s::TRegistro74 r;
    r.Data = l.data("DATA");
    r.Codigo = l.texto("CODIGO");
    r.Quantidade = l.valor("QUANTIDADE");
    r.ValorProduto = l.valor("VALORPRODUTO");
    r.CodigoPosse = l.texto("CODIGOPOSSE");
    r.CNPJPossuidor = l.texto("CNPJPOSSUIDOR");
    r.InscricaoPossuidor = l.texto("INSCRICAOPOSSUIDOR");
    r.UFPossuidor = l.texto("UFPOSSUIDOR");
    sintegra.Registros74.Add(std::move(r));

    // Added after the 74 and before Descarrega, the same order as in 54 and 61R, so both records
    // are in the writer when it runs.
    adicionaProduto(db_, sintegra, l, l.texto("CODIGO"), l.valor("ALIQUOTA"));
    sintegra.Descarrega();
  }
}

}  // namespace app
