// The PAF-ECF registers file: the pre-sale documents and consumer invoices with their items (D2,
// D3), and the manual notes with their items (J1, J2).

#include <memory>
#include <string>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/registros_paf_comum.h"
#include "fiscal/base/text/text_layout.h"

namespace app {

namespace {

using namespace registros_paf;
using namespace fiscal::layout;

// Writes fixed-width lines for the pre-sale orders, the model 65 orders and the manual notes of a
// period. A Registro constant holds a layout, a LinhaFixa receives the values in the order of the
// layout's open fields, and escreveRegistro takes the finished line. The methods write the header
// lines of a group first and the item lines in a later pass, so record types stay together. The
// item, product and note datasets are shared and refilled as the loops advance, so a row must be
// written before the next load replaces it.
const Registro kD2DAV{
    "D2",
    218,
    {Fixo("D2"), N("CNPJ_CPF da empresa", 14), A("série do ECF esperado (gSerial)", 20), Brancos(1),
     A("tipo do ECF (pTipoECF)", 7), A("marca do ECF (pMarcaECF)", 20),
     A("modelo do ECF (pModeloECF)", 20).Interrogada(), Zeros(9), N("numdav", 10), Brancos(3),
     D("data_pedido"), A("tipo do documento", 30), V("valor_total", 8), N("coo", 9),
     N("caixa (gCaixa)", 3), A("cliente", 40), N("cnpjcpf", 14)}};

// Cuts the same 218 columns as kD2DAV differently. The coupon number sits where the other layout
// has nine zeros, the document number takes the 13 columns of numdav plus its three blanks, and
// the old places of coupon and cash register hold zeros. A width changed in one field must be made
// up in another to keep the total.
const Registro kD2NFCe{
    "D2",
    218,
    {Fixo("D2"), N("CNPJ_CPF da empresa", 14), A("série do ECF do terminal (pSerial)", 20),
     A("letra da MF (pLetraMFAds)", 1), A("tipo do ECF (pTipoECF)", 7),
     A("marca do ECF (pMarcaECF)", 20), A("modelo do ECF (pModeloECF)", 20).Interrogada(),
     N("coo", 9), A("numero_doc (6 dígitos ao menos)", 13), D("data_pedido"),
     A("tipo do documento", 30), V("valor_total", 8), Zeros(9), Fixo("000"), A("cliente", 40),
     N("cnpjcpf", 14)}};

// The item of a pre-sale document (number `numdav`) or consumer invoice (`numero_doc`).
Registro registroD3(const char* documento) {
  // The argument is just the label of the second field; the document number itself is streamed in
  // by the caller. Both kinds of document therefore share the 196 columns and the same order of
  // values.
  return {"D3",
          196,
          {Fixo("D3"), N(documento, 13), D("data_pedido do pedido"), N("NUM_ITEM", 3),
           A("EAN13 (6 dígitos ao menos)", 14), A("DESCRICAO", 100).Interrogada(),
           Q3("QUANTIDADE", 7), A("UNIDADE do produto", 3), V("VALOR", 8), V("DESCONTO", 8),
           V("ACRESCIMO", 8), V("VALOR_TOTAL", 14), A("situação tributária do produto", 5),
           A("CANCELADO", 1), Fixo("32")}};
}

const Registro kD3DAV = registroD3("numdav do pedido");
const Registro kD3NFCe = registroD3("numero_doc do pedido");

// Takes eight values, because the Fixo, Zeros and Brancos fields fill themselves. VALOR appears
// twice, before and after the zeroed columns, so the caller has to stream it twice.
const Registro kJ1{"J1",
                   208,
                   {Fixo("J1"), A("CNPJ_CPF da empresa", 14), D("DATA_EMISSAO"), V("VALOR", 14),
                    Zeros(13), Fixo("V"), Zeros(13), Fixo("V"), V("VALOR", 14), Fixo("N"),
                    Zeros(13), Fixo("D"), A("nome do cliente", 40), A("cnpj_cpf do cliente", 14),
                    N("NUM_ORDEM", 10), A("SERIE", 3), Brancos(44), Fixo("02")}};

// The item number is not read from the data: CriaRegistroJ1J2 counts it within the note. The
// closing fields from NUM_ORDEM on are the same as in kJ1, which lets an item line be matched to
// its note.
const Registro kJ2{
    "J2",
    257,
    {Fixo("J2"), A("CNPJ_CPF da empresa", 14), D("DATA_EMISSAO"), N("número do item na nota", 3),
     A("IDPRODUTO", 14), A("DESCRICAO", 100), Q2("QUANTIDADE", 7), A("UNIDADE", 3), V("VALOR", 8),
     Zeros(8), Zeros(8), V("TOTAL", 14), A("totalizador pelo CST", 7), Fixo("3"), Fixo("2"),
     N("NUM_ORDEM", 10), A("SERIE", 3), Brancos(44), Fixo("02")}};

// The product's tax situation in D3 (CdsProdutos on the item's product, empty when it is gone):
// "F", "I" or "N" and four zeros, or "T" and the rate in four digits.
std::string situacaoD3(ClientDataSet& produto) {
  // A missing product is treated as code 0, so its item is still written, as "I0000". Codes other
  // than 0, 1 and 3 take the rate: "1800" gives "T1800", which fills the five columns of the
  // field.
  switch (produto.isEmpty() ? 0 : produto.fieldByName(q("TRIBUTACAO")).asInteger()) {
    case 0:
      return "I0000";
    case 1:
      return "F0000";
    case 3:
      return "N0000";
    default:
      return "T" + Aliquota4(numero(produto, "ALIQUOTA_ICMS"), "D3", "ALIQUOTA_ICMS");
  }
}

// The product's unit; blank when the product is gone.
std::string unidade(ClientDataSet& produto) {
  return produto.isEmpty() ? std::string() : texto(produto, "UNIDADE");
}

// A document's query: the current company's confirmed documents of the period that are not
// cancelled and carry a number in `numero`, by that number.
std::unique_ptr<DataSetTriplet> documentos(Database& db, const char* numero, const char* condicao,
                                           fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  // The column name and the condition become part of the SQL text, so callers pass literals, while
  // period and company are bound as parameters. The two-argument arg() replaces every %1 in one
  // go. Ordering by id after the number keeps documents with equal numbers in a fixed order.
  auto consulta = std::make_unique<DataSetTriplet>(
      db, q("select pedido.id, pedido.pedido_num, pedido.data_pedido, pedido.valor_total, "
            "pedido.coo, pedido.%1, pedido.cliente, pedido.cnpjcpf from pedido "
            "where pedido.data_pedido >= :pDatai and pedido.data_pedido < :pDiaSeguinte "
            "and pedido.confirmada = 'S' and pedido.cancelado = 'N' and %2 "
            "and pedido.idempresa = :pEmpresa "
            "and pedido.%1 is not null and pedido.%1 <> '' "
            "order by pedido.%1, pedido.id")
              .arg(q(numero), q(condicao)));
  // The upper limit is exclusive and lies on the following day, so with 31 January as the last day
  // an order of 31 January at 18:30 is still included. The parameters must be set before reopen()
  // runs the query.
  vinculaPeriodo(consulta->Qry.params(), pDatai, pDataf);
  consulta->Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
  consulta->reopen();
  return consulta;
}

}  // namespace

// Queries the documents first and leaves before the printer lookup when there are none, so an
// empty period writes no lines.
void TDmTorvane::CriaRegistroDAV(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  const auto consulta = documentos(db_, "numdav", "pedido.dav = 'S'", pDatai, pDataf);
  ClientDataSet& d2 = consulta->Cds;
  if (d2.isEmpty()) return;
  const QString caixa = PAFECF->cashRegister();
  // Fills the terminal's printer data for this cash register, so it has to run before
  // dadosImpressora() is read. The data is then kept as a local copy for the whole loop.
  RetornaDadosImpressora(caixa);
  const DadosImpressoraPDV impressora = terminal().dadosImpressora();
  const std::string serie = u8(terminal().configuracaoECF().Serial);
  // CdsEmpresa is read here without being loaded by this method, so it must already stand on the
  // current company.
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  for (d2.first(); !d2.eof(); d2.next()) {
    const std::int64_t coo = inteiro(d2, "coo");
    // A coupon number below 1 means that no coupon was issued. The printer fields are then left
    // without a value, and coupon and cash register are written as 0.
    const bool comCupom = coo >= 1;
    // The check shows in the printer's model, which only a document with a coupon carries.
    const bool confere =
        !comCupom || VerificaMD5Registro(0, d2.fieldByName(q("id")).asInteger(), 0);
    LinhaFixa linha(kD2DAV);
    linha << empresa;
    if (comCupom) {
      linha << serie << u8(impressora.TipoECF) << u8(impressora.MarcaECF)
            << u8(impressora.ModeloECF);
    } else {
      // Stands in for serial, type, brand and model. The values are matched to fields by position,
      // so both branches must supply four of them or the rest of the line shifts.
      linha << SemValor{} << SemValor{} << SemValor{} << SemValor{};
    }
    linha << texto(d2, "numdav") << data(d2, "data_pedido") << "PEDIDO"
          << dinheiro(d2, "valor_total") << (comCupom ? coo : 0)
          << (comCupom ? u8(caixa) : std::string("0")) << texto(d2, "cliente")
          << digitos(d2, "cnpjcpf");
    escreveRegistro(linha.Marcada(!confere));
  }
  TDmProdutos& produtos = moduloProdutos();
  ClientDataSet& itens = CdsPedidoItens;
  // Rewinds the same query for the item lines, which keeps the D3 block behind the last D2 line.
  for (d2.first(); !d2.eof(); d2.next()) {
    const int id = d2.fieldByName(q("id")).asInteger();
    // Refills CdsPedidoItens with the items of this order. An order without items keeps its D2
    // line and gets no D3 line.
    if (!Dados_PedidoItens(id)) continue;
    for (itens.first(); !itens.eof(); itens.next()) {
      produtos.Dados_Produto(itens.fieldByName(q("IDPRODUTO")).asInteger());
      ClientDataSet& produto = produtos.CdsProdutos;
      const bool confere = VerificaMD5Registro(1, id, itens.fieldByName(q("ID")).asInteger());
      // A failed check shows in DESCRICAO here, the field that the D3 layout declares with
      // Interrogada(). The product was loaded just above because unit and tax situation come from
      // it and not from the item.
      escreveRegistro((LinhaFixa(kD3DAV)
                       << texto(d2, "numdav") << data(d2, "data_pedido")
                       << inteiro(itens, "NUM_ITEM")
                       << fiscal::ZeroFillLeft(texto(itens, "EAN13"), 6)
                       << texto(itens, "DESCRICAO") << numero(itens, "QUANTIDADE")
                       << unidade(produto) << dinheiro(itens, "VALOR")
                       << dinheiro(itens, "DESCONTO") << dinheiro(itens, "ACRESCIMO")
                       << dinheiro(itens, "VALOR_TOTAL") << situacaoD3(produto)
                       << texto(itens, "CANCELADO"))
                          .Marcada(!confere));
    }
  }
}

// Follows the same two passes as CriaRegistroDAV, but selects orders of model 65 by numero_doc and
// takes the serial from the printer data.
void TDmTorvane::CriaRegistroDAVNFCe(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  RetornaDadosImpressora(PAFECF->cashRegister());
  const DadosImpressoraPDV impressora = terminal().dadosImpressora();
  const auto consulta = documentos(db_, "numero_doc", "pedido.modelo = '65'", pDatai, pDataf);
  ClientDataSet& d2 = consulta->Cds;
  if (d2.isEmpty()) return;
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  for (d2.first(); !d2.eof(); d2.next()) {
    const std::int64_t coo = inteiro(d2, "coo");
    const bool comCupom = coo >= 1;
    // The check shows in the printer's model, which only a document with a coupon carries.
    const bool confere =
        !comCupom || VerificaMD5Registro(0, d2.fieldByName(q("id")).asInteger(), 0);
    LinhaFixa linha(kD2NFCe);
    linha << empresa;
    if (comCupom) {
      linha << u8(impressora.Serial) << letra(impressora.LetraMFAds) << u8(impressora.TipoECF)
            << u8(impressora.MarcaECF) << u8(impressora.ModeloECF) << coo;
    } else {
      // Five empty values cover serial, letter, type, brand and model, and the 0 fills the coupon
      // number, matching the six values of the other branch.
      linha << SemValor{} << SemValor{} << SemValor{} << SemValor{} << SemValor{} << 0;
    }
    // The number is padded to at least six digits, so "123" becomes "000123". The D3 lines below
    // pass it unpadded into a 13-column field.
    linha << fiscal::ZeroFillLeft(texto(d2, "numero_doc"), 6) << data(d2, "data_pedido")
          << "DANFE NFC-e" << dinheiro(d2, "valor_total") << texto(d2, "cliente")
          << digitos(d2, "cnpjcpf");
    escreveRegistro(linha.Marcada(!confere));
  }
  TDmProdutos& produtos = moduloProdutos();
  ClientDataSet& itens = CdsPedidoItens;
  for (d2.first(); !d2.eof(); d2.next()) {
    // Replaces the previous order's rows in CdsPedidoItens, so the inner loop sees the items of
    // one order at a time.
    if (!Dados_PedidoItens(d2.fieldByName(q("id")).asInteger())) continue;
    for (itens.first(); !itens.eof(); itens.next()) {
      produtos.Dados_Produto(itens.fieldByName(q("IDPRODUTO")).asInteger());
      ClientDataSet& produto = produtos.CdsProdutos;
      escreveRegistro(LinhaFixa(kD3NFCe)
                      << texto(d2, "numero_doc") << data(d2, "data_pedido")
                      << inteiro(itens, "NUM_ITEM")
                      << fiscal::ZeroFillLeft(texto(itens, "EAN13"), 6) << texto(itens, "DESCRICAO")
                      << numero(itens, "QUANTIDADE") << unidade(produto) << dinheiro(itens, "VALOR")
                      << dinheiro(itens, "DESCONTO") << dinheiro(itens, "ACRESCIMO")
                      << dinheiro(itens, "VALOR_TOTAL") << situacaoD3(produto)
                      << texto(itens, "CANCELADO"));
    }
  }
}

// Loads the company itself, unlike the two order methods, and then writes the notes followed by
// their items.
void TDmTorvane::CriaRegistroJ1J2(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  Dados_Empresa(gIDEmpresa);
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  TDmAuxiliar& auxiliar = moduloAuxiliar();
  // Both queries below deliver their rows through this one dataset. The J1 loop must be finished
  // before AbreDadosReg61R5 refills it, and the reference then shows the items.
  ClientDataSet& notas = auxiliar.CdsGeral;
  if (auxiliar.AbreDadosReg61R4(pDatai, pDataf)) {
    for (notas.first(); !notas.eof(); notas.next()) {
      escreveRegistro(LinhaFixa(kJ1) << empresa << data(notas, "DATA_EMISSAO")
                                     << numero(notas, "VALOR") << numero(notas, "VALOR")
                                     << texto(notas, "nome") << digitos(notas, "cnpj_cpf")
                                     << texto(notas, "NUM_ORDEM") << texto(notas, "SERIE"));
    }
  }
  const Totalizadores totalizadores(registrosPAF());
  if (!auxiliar.AbreDadosReg61R5(pDatai, pDataf)) return;
  int item = 0;
  int contagem = 0;
  QString ordemAnterior;
  for (notas.first(); !notas.eof(); notas.next()) {
    const QString ordem = notas.fieldByName(q("NUM_ORDEM")).asString();
    // Restarts the numbering when NUM_ORDEM changes, which relies on the rows of a note being
    // adjacent. Rows of notes 7, 7 and 9 get items 1, 2 and 1, while contagem runs on as 1, 2 and
    // 3.
    if (ordem != ordemAnterior) item = 0;
    ordemAnterior = ordem;
    ++item;
    ++contagem;
    // Receives the running count over the J2 lines and not the item number within the note.
    const std::string codigo = CodigoPorCST(notas.fieldByName(q("CST")).asString(), contagem,
                                            numero(notas, "ALIQ_ICMS"), totalizadores, "J2");
    escreveRegistro(LinhaFixa(kJ2)
                    << empresa << data(notas, "DATA_EMISSAO") << item << texto(notas, "IDPRODUTO")
                    << texto(notas, "DESCRICAO") << numero(notas, "QUANTIDADE")
                    << u8(notas.fieldByName(q("UNIDADE")).asString().trimmed())
                    << numero(notas, "VALOR") << numero(notas, "TOTAL") << codigo
                    << texto(notas, "NUM_ORDEM") << texto(notas, "SERIE"));
  }
}

}  // namespace app
