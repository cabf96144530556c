// The PAF-ECF registers file: for every terminal, its fiscal printer (R01), the Reducoes Z and
// their totalizers (R02, R03), the fiscal coupons and their items with the manual notes (R04,
// R05), the other printer documents (R06) and the coupons' payments (R07).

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

// Produces the fiscal printers' lines, one record type after another and, within a type, terminal
// by terminal. The methods load CdsPDVaux, walk its rows, fetch the printer data for the
// terminal's CAIXA where it is needed, and open that terminal's rows in a shared dataset. Each
// such load replaces the previous terminal's rows, so a second record type needs a new walk.
// Stored rows go through VerificaMD5Registro, called with a kind number and ids, and a failed
// check marks the line. Manual notes are written without that check, even when there are no
// terminals.
const Registro kR01{"R01",
                    310,
                    {Fixo("R01"),
                     A("SERIAL_ECF do terminal", 20),
                     A("LETRA_ADD do terminal", 1),
                     A("TIPO_ECF do terminal", 7),
                     A("MARCA_ECF do terminal", 20),
                     A("MODELO_ECF do terminal", 20).Interrogada(),
                     A("VERSAO_ECF do terminal", 10),
                     D("DATA_SB do terminal"),
                     H("HORA_SB do terminal"),
                     A("CAIXA do terminal", 3),
                     N("CNPJ_CPF da empresa", 14),
                     A("INSCRICAO_RG da empresa", 14),
                     N("CNPJ dos dados técnicos", 14),
                     N("INSCEST dos dados técnicos", 14),
                     N("INSCMUN dos dados técnicos", 14),
                     A("EMPRESA dos dados técnicos", 40),
                     A("DENOMINACAO dos dados técnicos", 40),
                     A("VERSAO dos dados técnicos", 10),
                     A("MD5 dos dados técnicos", 32),
                     D("primeiro dia do período"),
                     D("último dia do período"),
                     A("VERSAO_ERPAFECF (dígitos)", 4)}};

// The widths add up to 104, with eight columns for a date and six for a time. The model is looked
// up by the row's own SERIAECF, while the letter comes from the terminal.
const Registro kR02{
    "R02",
    104,
    {Fixo("R02"), A("SERIAECF", 20), A("letra da MF (pLetraMFAds)", 1),
     A("modelo do ECF da série", 20).Interrogada(), Fixo("01"), N("CONTADOR_REDUCAO", 6),
     N("COO_FINAL", 9), N("CONTADOR_REINICIO", 6), D("DATA_MOVIMENTO"), D("DATA_EMISSAO"),
     H("HORA_EMISSAO"), V("VENDA_BRUTA", 14), Fixo("N")}};

// Serial, model and CONTADOR_REDUCAO repeat those of R02, which ties a totalizer to its reduction.
// CONTADOR_REDUCAO comes from the parent row in Cds60M, the other row values from Cds60A.
const Registro kR03{
    "R03",
    72,
    {Fixo("R03"), A("SERIAECF do totalizador", 20), A("letra da MF do terminal (pLetraMFAds)", 1),
     A("modelo do ECF da série", 20).Interrogada(), Fixo("01"),
     N("CONTADOR_REDUCAO da redução Z", 6), A("código do totalizador", 7), V("TOTALIZADOR", 13)}};

// Discount and surcharge are each followed by a flag that is blank when the amount is not
// positive. The later one-letter field holds a single choice between the two, made in
// CriaRegistroR04R05.
const Registro kR04{
    "R04",
    197,
    {Fixo("R04"), A("série do ECF (pSerial)", 20), A("letra da MF (pLetraMFAds)", 1),
     A("modelo do ECF (pModeloECF)", 20).Interrogada(), Fixo("01"), N("CCF", 9), N("COO", 9),
     D("DATA_ENTREGA"), V("VALOR", 14), V("DESCONTO", 13), A("\"V\" com desconto", 1),
     V("ACRESCIMO", 13), A("\"V\" com acréscimo", 1), V("VALOR_TOTAL", 14), A("CANCELADO", 1),
     Zeros(13), A("\"D\" desconto, \"A\" acréscimo", 1), A("CLIENTE (identificado)", 40),
     N("CNPJCPF (identificado)", 14)}};

// Has the same 197 columns as kR04, so coupons and notes can follow each other in one block. The
// printer fields are blank, "00" replaces "01", and NUM_ORDEM takes the place of CCF while the COO
// columns are zero.
const Registro kR04Nota{"R04",
                        197,
                        {Fixo("R04"), Brancos(20), Brancos(1), Brancos(20), Fixo("00"),
                         N("NUM_ORDEM", 9), Zeros(9), D("DATA_EMISSAO"), V("VALOR", 14), Zeros(13),
                         Brancos(1), Zeros(13), Brancos(1), V("VALOR", 14), Fixo("S"), Zeros(13),
                         Brancos(1), A("nome do cliente", 40), A("cnpj_cpf do cliente", 14)}};

// The order of values matters here: COO_1 comes before CCF_1, whereas kR04 has CCF before COO.
// Both are nine columns wide, so a swap would not change the length of the line.
const Registro kR05{"R05",
                    274,
                    {Fixo("R05"),
                     A("série do ECF (pSerial)", 20),
                     A("letra da MF (pLetraMFAds)", 1),
                     A("modelo do ECF (pModeloECF)", 20).Interrogada(),
                     Fixo("01"),
                     N("COO_1 do pedido", 9),
                     N("CCF_1 do pedido", 9),
                     N("NUM_ITEM", 3),
                     A("EAN13", 14),
                     A("DESCRICAO", 100),
                     Q3("QUANTIDADE", 7),
                     A("UNIDADE do produto", 3),
                     V("VALOR", 8),
                     V("DESCONTO", 8),
                     V("ACRESCIMO", 8),
                     V("VALOR_TOTAL", 14),
                     A("código do totalizador", 7),
                     A("CANCELADO", 1),
                     Zeros(7),
                     Zeros(13),
                     Zeros(13),
                     Fixo("T"),
                     Fixo("T"),
                     Fixo("3"),
                     Fixo("2")}};

// Matches the 274 columns of kR05. NUM_ORDEM again stands in the CCF columns, as in kR04Nota,
// which here means after the nine zeros and not before them.
const Registro kR05Nota{"R05",
                        274,
                        {Fixo("R05"),
                         Brancos(20),
                         Brancos(1),
                         Brancos(20),
                         Fixo("00"),
                         Zeros(9),
                         N("NUM_ORDEM", 9),
                         N("número do item na nota", 3),
                         A("IDPRODUTO", 14),
                         A("DESCRICAO", 100),
                         Q2("QUANTIDADE", 7),
                         A("UNIDADE", 3),
                         V("VALOR", 8),
                         Zeros(8),
                         Zeros(8),
                         V("TOTAL", 14),
                         A("totalizador pelo CST", 7),
                         Fixo("N"),
                         Zeros(7),
                         Zeros(13),
                         Zeros(13),
                         Fixo("T"),
                         Fixo("T"),
                         Fixo("3"),
                         Fixo("2")}};

const Registro kR06{
    "R06",
    87,
    {Fixo("R06"), A("série do ECF do COO", 20), A("letra da MF (pLetraMFAds)", 1),
     A("modelo do ECF da série", 20).Interrogada(), Fixo("01"), N("COO", 9), N("GNF", 6),
     N("GRG (0 para CN e CC)", 6), N("CDC", 4), A("SIGLA", 2), D("DATA"), H("HORA")}};

// The amount has two places: the payment itself and, as the last field, the same amount again for
// a cancelled order. CriaRegistroR07 must supply both, with zero in the last one for a valid
// order.
const Registro kR07{
    "R07",
    112,
    {Fixo("R07"), A("série do ECF (pSerial)", 20), A("letra da MF (pLetraMFAds)", 1),
     A("modelo do ECF (pModeloECF)", 20).Interrogada(), Fixo("01"), N("COO do pedido", 9),
     N("CCF do pedido", 9), Zeros(6), A("DESCRICAO do pagamento", 15), V("VALOR menos TROCO", 13),
     A("CANCELADO do pedido", 1), V("VALOR menos TROCO do pedido cancelado", 13)}};

// The unidentified consumer of the fiscal coupons.
constexpr const char* kConsumidorNaoIdentificado = "11111111111";

// Pads to a minimum of two digits: 7 becomes "07" and 12 stays "12".
std::string doisDigitos(int numero) {
  return fiscal::ZeroFillLeft(std::to_string(numero), 2);
}

// The code of the `indice`-th totalizer of a Reducao Z from its ALIQUOTA_TRIB: the fixed
// totalizers by name, a rate stored as its digits ("1800") as the index, "T" and four digits,
// and a code already in totalizer form (read from an EFD file) as it stands.
std::string codigoTotalizador(const QString& aliquotaTrib, int indice) {
  const QString codigo = aliquotaTrib.trimmed();
  const QString maiusculo = codigo.toUpper();
  // These three letters are compared as stored, whereas the names below are compared in upper
  // case. With index 3, "F" becomes "F03" and four blanks, which makes the seven columns of the
  // field.
  if (codigo == u"N" || codigo == u"F" || codigo == u"I")
    return u8(codigo) + doisDigitos(indice) + "    ";
  if (maiusculo == u"DESC") return "DT     ";
  if (maiusculo == u"ACRE" || maiusculo == u"AT") return "AT     ";
  if (maiusculo == u"CANC") return "Can-T  ";
  if (maiusculo == u"OPNF") return "OPNF   ";
  std::string texto = u8(codigo);
  // The test accepts text made up of digits alone, and the check for empty text keeps a blank code
  // from being taken as a rate. "1800" at index 2 becomes "02T1800".
  if (!texto.empty() && SomenteDigitos(texto) == texto) {
    return doisDigitos(indice) + "T" + Formata(Regra::N, texto, 4, "R03", "ALIQUOTA_TRIB");
  }
  return texto;
}

// The code of an order item: cancelled, or by the product's tax situation (CdsProdutos on it,
// empty when it is gone), `contagem` being the running count of R05 lines.
std::string codigoItem(ClientDataSet& item, ClientDataSet& produto, int contagem,
                       const Totalizadores& totalizadores) {
  // Comes before the product is looked at, so a cancelled item gets this code whatever its tax
  // situation. A value other than "N" counts as cancelled, a blank one included.
  if (item.fieldByName(q("CANCELADO")).asString().trimmed() != u"N") return "Can-T  ";
  // A missing product becomes code 0 and returns in the switch, so the rate below is read only
  // from a product that exists.
  const int tributacao = produto.isEmpty() ? 0 : produto.fieldByName(q("TRIBUTACAO")).asInteger();
  switch (tributacao) {
    case 0:
      return "I" + doisDigitos(contagem) + "    ";
    case 1:
      return "F" + doisDigitos(contagem) + "    ";
    case 3:
      return "N" + doisDigitos(contagem) + "    ";
    default:
      break;
  }
  const double aliquota = numero(produto, "ALIQUOTA_ICMS");
  const std::string taxa = Aliquota4(aliquota, "R05", "ALIQUOTA_ICMS");
  if (tributacao == 4) return doisDigitos(contagem) + "S" + taxa;
  // The remaining codes take their index from the totalizers known for the rate and not from the
  // count. If De() finds "02" the result is "02T1800", and with no match it is "00T1800".
  return totalizadores.De(aliquota).value_or("00") + "T" + taxa;
}

}  // namespace

// Writes one line per terminal, combining the printer's data with company and technical data that
// stay the same for the whole loop. CdsEmpresa is not loaded here and must already be on the
// company, while the technical data is loaded first.
void TDmTorvane::CriaRegistroR01(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  Dados_DadosTecnicos();
  if (!Dados_PDVaux()) return;
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  const std::string inscricao = texto(CdsEmpresa, "INSCRICAO_RG");
  for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
    ClientDataSet& pdv = CdsPDVaux;
    const bool confere = VerificaMD5Registro(4, 0, 0);
    ClientDataSet& t = CdsDadosTecnicos;
    const fiscal::DateTime dataSB = data(pdv, "DATA_SB");
    const fiscal::DateTime horaSB = data(pdv, "HORA_SB");
    LinhaFixa linha(kR01);
    linha << texto(pdv, "SERIAL_ECF") << letra(pdv.fieldByName(q("LETRA_ADD")).asString())
          << texto(pdv, "TIPO_ECF") << texto(pdv, "MARCA_ECF") << texto(pdv, "MODELO_ECF")
          << texto(pdv, "VERSAO_ECF");
    // A date without a positive day number counts as not filled in and goes out as an empty value.
    // One of the two branches must still stream something, since the following fields depend on
    // the position.
    if (dataSB.dayNumber() > 0) {
      linha << dataSB;
    } else {
      linha << SemValor{};
    }
    if (horaSB.dayNumber() > 0) {
      linha << horaSB;
    } else {
      linha << SemValor{};
    }
    // The period limits lose their time of day here. The program version is reduced to its digits
    // to fit four columns, so "02.06" would be written as "0206".
    linha << texto(pdv, "CAIXA") << empresa << inscricao << digitos(t, "CNPJ")
          << u8(t.fieldByName(q("INSCEST")).asString().trimmed())
          << u8(t.fieldByName(q("INSCMUN")).asString().trimmed()) << texto(t, "EMPRESA")
          << texto(t, "DENOMINACAO") << texto(t, "VERSAO") << texto(t, "MD5") << pDatai.datePart()
          << pDataf.datePart() << digitos(t, "VERSAO_ERPAFECF");
    escreveRegistro(linha.Marcada(!confere));
  }
}

// Walks the terminals twice, first for the reductions and then for their totalizers. Cds60M holds
// one terminal at a time, so the second walk has to query the reductions again.
void TDmTorvane::CriaRegistroR02R03(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  if (!Dados_PDVaux()) return;
  for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
    const QString caixa = CdsPDVaux.fieldByName(q("CAIXA")).asString();
    // Must run before the letter is read, because dadosImpressora() returns the data of the
    // terminal looked up last.
    RetornaDadosImpressora(caixa);
    const std::string letraMF = letra(terminal().dadosImpressora().LetraMFAds);
    // A terminal without reductions in the period is passed over, and the loop goes on to the next
    // one.
    if (!Dados_60M(pDatai, pDataf, caixa, 0)) continue;
    for (Cds60M.first(); !Cds60M.eof(); Cds60M.next()) {
      const QString serie = Cds60M.fieldByName(q("SERIAECF")).asString();
      const bool confere = VerificaMD5Registro(5, Cds60M.fieldByName(q("ID")).asInteger(), 0);
      escreveRegistro((LinhaFixa(kR02)
                       << u8(serie) << letraMF << u8(RetornaModeloECF(serie))
                       << inteiro(Cds60M, "CONTADOR_REDUCAO") << inteiro(Cds60M, "COO_FINAL")
                       << inteiro(Cds60M, "CONTADOR_REINICIO") << data(Cds60M, "DATA_MOVIMENTO")
                       << data(Cds60M, "DATA_EMISSAO") << data(Cds60M, "HORA_EMISSAO")
                       << numero(Cds60M, "VENDA_BRUTA"))
                          .Marcada(!confere));
    }
  }
  // The totalizers after every Reducao Z, each line with the letter of its own terminal.
  for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
    const QString caixa = CdsPDVaux.fieldByName(q("CAIXA")).asString();
    RetornaDadosImpressora(caixa);
    const std::string letraMF = letra(terminal().dadosImpressora().LetraMFAds);
    if (!Dados_60M(pDatai, pDataf, caixa, 0)) continue;
    for (Cds60M.first(); !Cds60M.eof(); Cds60M.next()) {
      // Id and reduction counter are taken from the parent row once, since they serve the check
      // and the line of each totalizer below it.
      const int id60m = Cds60M.fieldByName(q("ID")).asInteger();
      const std::int64_t reducao = inteiro(Cds60M, "CONTADOR_REDUCAO");
      if (!Dados_60A(id60m)) continue;
      // The index starts again for every reduction and counts all of its rows, fixed totalizers
      // included. Rows "1800", "F", "DESC" and "1200" give "01T1800", "F02", "DT" and "04T1200",
      // so the order in which Dados_60A delivers them affects the codes.
      int indice = 0;
      for (Cds60A.first(); !Cds60A.eof(); Cds60A.next()) {
        ++indice;
        const QString serie = Cds60A.fieldByName(q("SERIAECF")).asString();
        const bool confere = VerificaMD5Registro(6, id60m, Cds60A.fieldByName(q("ID")).asInteger());
        escreveRegistro((LinhaFixa(kR03)
                         << u8(serie) << letraMF << u8(RetornaModeloECF(serie)) << reducao
                         << codigoTotalizador(Cds60A.fieldByName(q("ALIQUOTA_TRIB")).asString(),
                                              indice)
                         << numero(Cds60A, "TOTALIZADOR"))
                            .Marcada(!confere));
      }
    }
  }
}

// Writes four blocks in turn: coupons, manual notes, coupon items and note items. The terminals
// are therefore walked twice, with the notes in between.
void TDmTorvane::CriaRegistroR04R05(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  // Kept for both walks. Without terminals the method does not return, because the manual notes do
  // not depend on them.
  const bool comTerminais = Dados_PDVaux();
  if (comTerminais) {
    for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
      const QString caixa = CdsPDVaux.fieldByName(q("CAIXA")).asString();
      RetornaDadosImpressora(caixa);
      const DadosImpressoraPDV impressora = terminal().dadosImpressora();
      if (!Dados_Pedido(pDatai, pDataf, caixa, 0, false)) continue;
      ClientDataSet& p = CdsPedidos;
      for (p.first(); !p.eof(); p.next()) {
        const fiscal::Money desconto = dinheiro(p, "DESCONTO");
        const fiscal::Money acrescimo = dinheiro(p, "ACRESCIMO");
        const bool comDesconto = desconto > fiscal::Money();
        const bool comAcrescimo = acrescimo > fiscal::Money();
        const std::string cliente = digitos(p, "CNPJCPF");
        // Compares digits only, so a number stored with dots and a dash is recognised as well. An
        // empty number differs from the constant and is handled as identified, with the customer's
        // name written.
        const bool identificado = cliente != kConsumidorNaoIdentificado;
        const bool confere = VerificaMD5Registro(0, p.fieldByName(q("ID")).asInteger(), 0);
        LinhaFixa linha(kR04);
        // With both a discount and a surcharge the two "V" flags are set, but the last letter is
        // "D", since the discount is tested first. "A" appears only for a surcharge without a
        // discount.
        linha << u8(impressora.Serial) << letra(impressora.LetraMFAds) << u8(impressora.ModeloECF)
              << inteiro(p, "CCF") << inteiro(p, "COO") << data(p, "DATA_ENTREGA")
              << dinheiro(p, "VALOR") << desconto << (comDesconto ? "V" : " ") << acrescimo
              << (comAcrescimo ? "V" : " ") << dinheiro(p, "VALOR_TOTAL") << texto(p, "CANCELADO")
              << (comDesconto    ? "D"
                  : comAcrescimo ? "A"
                                 : " ");
        if (identificado) {
          linha << texto(p, "CLIENTE") << cliente;
        } else {
          // Keeps the name of the unidentified consumer out of the file and replaces the
          // placeholder number by 0. Two values are streamed, as in the other branch.
          linha << SemValor{} << "0";
        }
        escreveRegistro(linha.Marcada(!confere));
      }
    }
  }
  TDmAuxiliar& auxiliar = moduloAuxiliar();
  // The notes and, further down, their items arrive through this same dataset, so the note lines
  // have to be written before AbreDadosReg61R5 is called.
  ClientDataSet& notas = auxiliar.CdsGeral;
  if (auxiliar.AbreDadosReg61R4(pDatai, pDataf)) {
    for (notas.first(); !notas.eof(); notas.next()) {
      escreveRegistro(LinhaFixa(kR04Nota)
                      << texto(notas, "NUM_ORDEM") << data(notas, "DATA_EMISSAO")
                      << numero(notas, "VALOR") << numero(notas, "VALOR") << texto(notas, "nome")
                      << digitos(notas, "cnpj_cpf"));
    }
  }
  const Totalizadores totalizadores(registrosPAF());
  TDmProdutos& produtos = moduloProdutos();
  // Counts R05 lines across all terminals and on into the manual notes, without restarting. After
  // 40 coupon items the first note item has the count 41.
  int contagem = 0;
  if (comTerminais) {
    for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
      const QString caixa = CdsPDVaux.fieldByName(q("CAIXA")).asString();
      RetornaDadosImpressora(caixa);
      const DadosImpressoraPDV impressora = terminal().dadosImpressora();
      // This overload loads the items of a terminal for the whole period in one go, unlike the one
      // that takes an order id. Both fill CdsPedidoItens.
      if (!Dados_PedidoItens(pDatai, pDataf, caixa, 0, false)) continue;
      ClientDataSet& i = CdsPedidoItens;
      for (i.first(); !i.eof(); i.next()) {
        // Raised before the code is built, so the first line has 1. Cancelled items and items with
        // a rate are counted too, although their codes may not show the number.
        ++contagem;
        // Moves CdsProdutos to the item's product. It must come before the line is built, because
        // both the unit and codigoItem read that row.
        produtos.Dados_Produto(i.fieldByName(q("IDPRODUTO")).asInteger());
        ClientDataSet& produto = produtos.CdsProdutos;
        const bool confere = VerificaMD5Registro(1, i.fieldByName(q("IDPEDIDO")).asInteger(),
                                                 i.fieldByName(q("ID")).asInteger());
        escreveRegistro((LinhaFixa(kR05)
                         << u8(impressora.Serial) << letra(impressora.LetraMFAds)
                         << u8(impressora.ModeloECF) << inteiro(i, "COO_1") << inteiro(i, "CCF_1")
                         << inteiro(i, "NUM_ITEM") << texto(i, "EAN13") << texto(i, "DESCRICAO")
                         << numero(i, "QUANTIDADE")
                         << (produto.isEmpty() ? std::string() : texto(produto, "UNIDADE"))
                         << dinheiro(i, "VALOR") << dinheiro(i, "DESCONTO")
                         << dinheiro(i, "ACRESCIMO") << dinheiro(i, "VALOR_TOTAL")
                         << codigoItem(i, produto, contagem, totalizadores)
                         << texto(i, "CANCELADO"))
                            .Marcada(!confere));
      }
    }
  }
  if (!auxiliar.AbreDadosReg61R5(pDatai, pDataf)) return;
  int item = 0;
  QString ordemAnterior;
  for (notas.first(); !notas.eof(); notas.next()) {
    const QString ordem = notas.fieldByName(q("NUM_ORDEM")).asString();
    // The item number starts again with each new NUM_ORDEM, which needs the rows of a note to be
    // adjacent, while contagem continues. After 40 coupon items, rows of notes 7, 7 and 9 have
    // items 1, 2 and 1 with counts 41, 42 and 43.
    if (ordem != ordemAnterior) item = 0;
    ordemAnterior = ordem;
    ++item;
    ++contagem;
    const std::string codigo = CodigoPorCST(notas.fieldByName(q("CST")).asString(), contagem,
                                            numero(notas, "ALIQ_ICMS"), totalizadores, "R05");
    escreveRegistro(LinhaFixa(kR05Nota)
                    << texto(notas, "NUM_ORDEM") << item << texto(notas, "IDPRODUTO")
                    << texto(notas, "DESCRICAO") << numero(notas, "QUANTIDADE")
                    << u8(notas.fieldByName(q("UNIDADE")).asString().trimmed())
                    << numero(notas, "VALOR") << numero(notas, "TOTAL") << codigo);
  }
}

// Takes the documents terminal by terminal, with the time of day removed from both period limits
// before the query.
void TDmTorvane::CriaRegistroR06(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  if (!Dados_PDVaux()) return;
  for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
    const QString caixa = CdsPDVaux.fieldByName(q("CAIXA")).asString();
    RetornaDadosImpressora(caixa);
    const std::string letraMF = letra(terminal().dadosImpressora().LetraMFAds);
    if (!Dados_DocECF(pDatai.datePart(), pDataf.datePart(), caixa)) continue;
    ClientDataSet& d = CdsControleDoc;
    for (d.first(); !d.eof(); d.next()) {
      const QString sigla = d.fieldByName(q("SIGLA")).asString().trimmed();
      // Rows with this code get no R06 line, and leaving here also spares them the serial lookup
      // and the check.
      if (sigla == u"RV") continue;
      // The serial is found from the document's COO and date and not taken from the terminal, and
      // the model then follows from that serial.
      const QString serie = RetornaSerialECF(d.fieldByName(q("COO")).asInteger(), data(d, "DATA"));
      // For these two codes the GRG column is written as 0 whatever the row holds. The comparison
      // uses the trimmed code, so padding in the column does not matter.
      const bool semGRG = sigla == u"CN" || sigla == u"CC";
      const bool confere = VerificaMD5Registro(7, d.fieldByName(q("ID")).asInteger(), 0);
      escreveRegistro((LinhaFixa(kR06)
                       << u8(serie) << letraMF << u8(RetornaModeloECF(serie)) << inteiro(d, "COO")
                       << inteiro(d, "GNF") << (semGRG ? 0 : inteiro(d, "GRG")) << inteiro(d, "CDC")
                       << texto(d, "SIGLA") << data(d, "DATA") << data(d, "HORA"))
                          .Marcada(!confere));
    }
  }
}

// Loads the orders of a terminal and then the payments of one order at a time, giving one line per
// payment. An order with three payments repeats its COO and CCF on three lines.
void TDmTorvane::CriaRegistroR07(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  if (!Dados_PDVaux()) return;
  for (CdsPDVaux.first(); !CdsPDVaux.eof(); CdsPDVaux.next()) {
    const QString caixa = CdsPDVaux.fieldByName(q("CAIXA")).asString();
    RetornaDadosImpressora(caixa);
    const DadosImpressoraPDV impressora = terminal().dadosImpressora();
    if (!Dados_Pedido(pDatai, pDataf, caixa, 0, false)) continue;
    ClientDataSet& p = CdsPedidos;
    for (p.first(); !p.eof(); p.next()) {
      const int id = p.fieldByName(q("ID")).asInteger();
      // Refills CdsPedidoFP for this order while CdsPedidos stays on its row, so the inner loop
      // can still read COO, CCF and CANCELADO from the order. An order without payments writes
      // nothing.
      if (!Dados_PedidoFP(id, false)) continue;
      // A value other than "N" counts as cancelled, the same test that codigoItem applies to
      // items.
      const bool cancelado = p.fieldByName(q("CANCELADO")).asString().trimmed() != u"N";
      ClientDataSet& fp = CdsPedidoFP;
      for (fp.first(); !fp.eof(); fp.next()) {
        // The change is taken off the amount handed over: 50.00 with 12.50 of change is written as
        // 37.50.
        const fiscal::Money pago = dinheiro(fp, "VALOR") - dinheiro(fp, "TROCO");
        const bool confere = VerificaMD5Registro(8, id, fp.fieldByName(q("ID")).asInteger());
        LinhaFixa linha(kR07);
        linha << u8(impressora.Serial) << letra(impressora.LetraMFAds) << u8(impressora.ModeloECF)
              << inteiro(p, "COO") << inteiro(p, "CCF") << texto(fp, "DESCRICAO") << pago
              << texto(p, "CANCELADO");
        // For a cancelled order the net amount goes out a second time, so 37.50 stands in both
        // columns. A valid order has 37.50 in the first and zero in the last.
        if (cancelado) {
          linha << pago;
        } else {
          linha << fiscal::Money();
        }
        escreveRegistro(linha.Marcada(!confere));
      }
    }
  }
}

}  // namespace app
