// The PAF-ECF registers file: the driver, the company (U1), the daily totals (A2), the products
// (P2) and their stock (E2), and the terminal's printer (E3). Each register is a table of
// fixed-width fields.

#include <cmath>
#include <set>
#include <stdexcept>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/registros_paf_comum.h"

namespace app {

namespace {

using namespace registros_paf;
using namespace fiscal::layout;

// The second value is the line width and equals the sum of the field widths: 2 + 14 + 14 + 14 + 50
// = 94. A change to a field must change that total too. Fixo fields carry their own text, so a
// writer streams one value for each of the other fields, in table order.
const Registro kU1{"U1",
                   94,
                   {Fixo("U1"), N("CNPJ_CPF da empresa", 14), A("INSCRICAO_RG da empresa", 14),
                    A("INSC_MUNIC da empresa", 14), A("RAZAO_SOCIAL da empresa", 50)}};

// A date field takes 8 columns here: 2 + 8 + 25 + 1 + 12 = 48. The Interrogada field goes with the
// Marcada call in CriaRegistroA2. U1 and E3 have neither.
const Registro kA2{"A2",
                   48,
                   {Fixo("A2"), D("DATA_MOVIMENTO"), A("DESCRICAO", 25).Interrogada(),
                    N("COD_TIPO", 1), V("VALOR", 12)}};

// The two "T" constants sit between the unit and the tax letter and are not streamed, so
// CriaRegistroP2 supplies seven values for ten fields.
const Registro kP2{"P2",
                   105,
                   {Fixo("P2"), A("CNPJ_CPF da empresa", 14), A("EAN13 do produto", 14),
                    A("DESCRICAO do produto", 50), A("UNIDADE do produto", 6).Interrogada(),
                    Fixo("T"), Fixo("T"), A("situação tributária (TRIBUTACAO)", 1),
                    V("ALIQUOTA_ICMS (0 sem tributação)", 4), V("PRECO_VENDA", 12)}};

// The sign has a column of its own, so the quantity field after it receives a magnitude without
// sign.
const Registro kE2{"E2",
                   96,
                   {Fixo("E2"), A("CNPJ_CPF da empresa", 14), A("EAN13 do produto", 14),
                    A("DESCRICAO do produto", 50), A("UNIDADE do produto", 6).Interrogada(),
                    A("sinal do estoque", 1), Q3("estoque", 9)}};

// The time field takes 6 columns, which gives 2 + 20 + 1 + 7 + 20 + 20 + 8 + 6 = 84.
const Registro kE3{
    "E3",
    84,
    {Fixo("E3"), A("SERIAL_ECF do terminal", 20), A("LETRA_ADD do terminal", 1),
     A("TIPO_ECF do terminal", 7), A("MARCA_ECF do terminal", 20), A("MODELO_ECF do terminal", 20),
     D("DATA_ESTOQUE dos dados técnicos"), H("HORA_ESTOQUE dos dados técnicos")}};

// The product's tax situation letter: exempt "I", tax substitution "F", not taxed "N", and "T"
// for a taxed product, a service and any other code.
const char* situacaoProduto(int tributacao) {
  // CriaRegistroP2 also reads the letter to decide on the rate: code 2 falls to "T" and keeps its
  // rate, while code 0 gives "I" and prints a rate of 0.
  switch (tributacao) {
    case 0:
      return "I";
    case 1:
      return "F";
    case 3:
      return "N";
    default:
      return "T";
  }
}

// The rows of CdsProdutos2 by product id while it lives, each product met once.
class ProdutosDistintos {
 public:
  // The previous order is saved in the initialiser list, before the body replaces it with ID.
  // Build the object before calling first(), as both callers do, so that the loop runs in the new
  // order from its start.
  explicit ProdutosDistintos(ClientDataSet& produtos)
      : produtos_(produtos), ordemAnterior_(produtos.indexFieldNames()) {
    produtos_.setIndexFieldNames(q("ID"));
  }
  // Running in the destructor, the restore also happens when a register raises in the middle of
  // the loop.
  ~ProdutosDistintos() { produtos_.setIndexFieldNames(ordemAnterior_); }
  // A copy would put the old order back when it died, while the first object was still walking the
  // rows.
  ProdutosDistintos(const ProdutosDistintos&) = delete;
  ProdutosDistintos& operator=(const ProdutosDistintos&) = delete;

  // Whether the current row's product is met for the first time.
  bool Primeiro() { return vistos_.insert(produtos_.fieldByName(q("ID")).asInteger()).second; }

 private:
  ClientDataSet& produtos_;
  QString ordemAnterior_;
  // Primeiro() records the id as it answers, so a second call on the same row returns false. Call
  // it once per row.
  std::set<int> vistos_;
};

}  // namespace

// Turns a missing association into a std::logic_error instead of a null dereference. RegistrosECF
// calls it before opening the file, so this failure creates no output.
PafRegistros& TDmTorvane::registrosPAF() const {
  if (registrosPAF_ == nullptr) throw std::logic_error("Objeto PAF-ECF não associado");
  return *registrosPAF_;
}

// The callback is optional and runs after the write, so it hears nothing of a line whose write
// raised. It receives the LinhaFixa itself, not the text.
void TDmTorvane::escreveRegistro(const LinhaFixa& linha) {
  sArquivo.Escreve(QString::fromStdString(linha.Texto()));
  if (sRegistroEscrito) sRegistroEscrito(linha);
}

// The result is true whenever the function returns; failures leave as exceptions. The order of the
// calls below is the order of the registers in the file.
bool TDmTorvane::RegistrosECF(const QString& fNomeArquivo, fiscal::DateTime fDatai,
                              fiscal::DateTime fDataf, bool ApenasProdMovto) {
  PafRegistros& paf = registrosPAF();
  moduloAuxiliar();
  // Must precede the registers: U1, P2, E2, B2, C2, S2 and S3 take the company's document from
  // CdsEmpresa without loading it again.
  if (!Dados_Empresa(gIDEmpresa)) {
    throw std::runtime_error(u8(q("Empresa %1 não encontrada.").arg(gIDEmpresa)));
  }
  sArquivo.Abre(fNomeArquivo.toStdString());
  try {
    CriaRegistroU1();
    CriaRegistroA2(fDatai, fDataf);
    CriaRegistroP2(fDatai, fDataf, ApenasProdMovto);
    CriaRegistroE2(fDatai, fDataf, ApenasProdMovto);
    CriaRegistroE3();
    CriaRegistroDAV(fDatai, fDataf);
    CriaRegistroDAVNFCe(fDatai, fDataf);
    if (paf.registrosPosto()) {
      CriaRegistroB2(fDatai, fDataf);
      CriaRegistroC2(fDatai, fDataf);
    }
    if (paf.registrosRestaurante()) CriaRegistroS2(fDatai, fDataf);
    CriaRegistroR01(fDatai, fDataf);
    CriaRegistroR02R03(fDatai, fDataf);
    CriaRegistroR04R05(fDatai, fDataf);
    CriaRegistroR06(fDatai, fDataf);
    CriaRegistroR07(fDatai, fDataf);
    CriaRegistroJ1J2(fDatai, fDataf);
    // Closing stays inside the try, so a failure here also discards the file.
    sArquivo.Fecha();
  } catch (...) {
    // A half-written file is not kept: it is dropped and the caller gets the original exception.
    sArquivo.Descarta();
    throw;
  }
  return true;
}

void TDmTorvane::CriaRegistroU1() {
  ClientDataSet& e = CdsEmpresa;
  escreveRegistro(LinhaFixa(kU1) << digitos(e, "CNPJ_CPF") << texto(e, "INSCRICAO_RG")
                                 << texto(e, "INSC_MUNIC") << texto(e, "RAZAO_SOCIAL"));
}

// The period includes its start and excludes pDiaSeguinte, which vinculaPeriodo binds along with
// it. The id breaks ties, so rows of one date keep a stable order between runs.
void TDmTorvane::CriaRegistroA2(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  DataSetTriplet consulta(db_, q("select * from paf_registro_a2 x "
                                 "where x.data_movimento >= :pDatai "
                                 "and x.data_movimento < :pDiaSeguinte "
                                 "order by x.data_movimento, x.id"));
  vinculaPeriodo(consulta.Qry.params(), pDatai, pDataf);
  ClientDataSet& a2 = consulta.Cds;
  if (!consulta.reopen()) return;
  for (a2.first(); !a2.eof(); a2.next()) {
    // A row that fails its check is still written, but marked.
    const bool confere = VerificaMD5Registro(10, a2.fieldByName(q("ID")).asInteger(), 0);
    escreveRegistro((LinhaFixa(kA2) << data(a2, "DATA_MOVIMENTO") << texto(a2, "DESCRICAO")
                                    << inteiro(a2, "COD_TIPO") << dinheiro(a2, "VALOR"))
                        .Marcada(!confere));
  }
}

void TDmTorvane::CriaRegistroP2(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                bool ApenasProdMovto) {
  TDmProdutos& produtos = moduloProdutos();
  if (!produtos.Dados_Produto2(pDatai, pDataf, ApenasProdMovto)) return;
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  ClientDataSet& p = produtos.CdsProdutos2;
  ProdutosDistintos distintos(p);
  for (p.first(); !p.eof(); p.next()) {
    if (!distintos.Primeiro()) continue;
    const char* situacao = situacaoProduto(p.fieldByName(q("TRIBUTACAO")).asInteger());
    // The first character is compared, since comparing the const char* with a literal would
    // compare addresses. A rate stored on an exempt product is thus not printed.
    const double aliquota = *situacao == 'T' ? numero(p, "ALIQUOTA_ICMS") : 0.0;
    const bool confere = VerificaMD5Registro(3, p.fieldByName(q("ID")).asInteger(), 0);
    escreveRegistro((LinhaFixa(kP2)
                     << empresa << texto(p, "EAN13") << texto(p, "DESCRICAO") << texto(p, "UNIDADE")
                     << situacao << aliquota << dinheiro(p, "PRECO_VENDA"))
                        .Marcada(!confere));
  }
}

// Chooses the products from one of two sources. A filled CdsListaEstoque wins and the period and
// ApenasProdMovto are then ignored; otherwise the products come from Dados_Produto2, as in P2.
void TDmTorvane::CriaRegistroE2(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                bool ApenasProdMovto) {
  TDmProdutos& produtos = moduloProdutos();
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  // One line of the product in the current row of `p`.
  const auto linha = [&](ClientDataSet& p) {
    const int id = p.fieldByName(q("ID")).asInteger();
    // The day's stock for this company is preferred; the ESTOQUE of the product row stands in when
    // Dados_Estoque answers false.
    const double estoque = produtos.Dados_Estoque(id, gIDEmpresa)
                               ? numero(produtos.CdsEstoque, "ESTOQUE_DIA")
                               : numero(p, "ESTOQUE");
    const bool confere = VerificaMD5Registro(3, id, 0);
    escreveRegistro((LinhaFixa(kE2)
                     << empresa << texto(p, "EAN13") << texto(p, "DESCRICAO") << texto(p, "UNIDADE")
                     << (estoque > 0 ? "+" : "-") << std::abs(estoque))
                        .Marcada(!confere));
  };
  ClientDataSet& lista = moduloAuxiliar().CdsListaEstoque;
  if (lista.active() && !lista.isEmpty()) {
    std::set<int> vistos;
    for (lista.first(); !lista.eof(); lista.next()) {
      const int id = lista.fieldByName(q("IDPRODUTO")).asInteger();
      // The insertion is tested first, so a repeated id does not load the product again. An id
      // whose product is not found is skipped.
      if (!vistos.insert(id).second || !produtos.Dados_Produto(id)) continue;
      linha(produtos.CdsProdutos);
    }
    // Leaves even if the list produced no line, so the two sources are never mixed.
    return;
  }
  if (!produtos.Dados_Produto2(pDatai, pDataf, ApenasProdMovto)) return;
  ClientDataSet& p = produtos.CdsProdutos2;
  ProdutosDistintos distintos(p);
  for (p.first(); !p.eof(); p.next()) {
    if (distintos.Primeiro()) linha(p);
  }
}

void TDmTorvane::CriaRegistroE3() {
  // Without the terminal's row there is no E3 line at all.
  if (!Dados_PDV(PAFECF->cashRegister())) return;
  Dados_DadosTecnicos();
  ClientDataSet& pdv = CdsPDV;
  ClientDataSet& tecnicos = CdsDadosTecnicos;
  escreveRegistro(LinhaFixa(kE3) << texto(pdv, "SERIAL_ECF")
                                 << letra(pdv.fieldByName(q("LETRA_ADD")).asString())
                                 << texto(pdv, "TIPO_ECF") << texto(pdv, "MARCA_ECF")
                                 << texto(pdv, "MODELO_ECF") << data(tecnicos, "DATA_ESTOQUE")
                                 << data(tecnicos, "HORA_ESTOQUE"));
}

}  // namespace app
