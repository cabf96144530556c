// The PAF-ECF registers file: the fuel station's pump interventions (B2) and fuellings (C2), and
// the restaurant's open tables (S2) with their items (S3).

#include <string>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/registros_paf_comum.h"

namespace app {

namespace {

using namespace registros_paf;
using namespace fiscal::layout;

// The widths add up to 171. B2 has no Interrogada field, and its writer does no MD5 check.
const Registro kB2{"B2",
                   171,
                   {Fixo("B2"), N("CNPJ_CPF da empresa", 14), A("bomba_numero", 3),
                    A("bico_concentrador", 3), D("data"), H("hora"), A("motivo", 50).CortadaEm(49),
                    N("cnpj", 14), N("cpf", 11), A("num_lacre_out", 15), A("num_lacre_in", 15),
                    Q3("encerrante_out", 15), Q3("encerrante_in", 15)}};

// The Fixo(" ") fields separate tank, pump and nozzle and take no streamed value. The fields
// labelled "status 4" keep their place for other statuses too, so the writer must fill them with
// something in every case.
const Registro kC2{"C2",
                   173,
                   {Fixo("C2"),
                    N("CNPJ_CPF da empresa", 14),
                    A("idproduto", 15),
                    N("tanque_numero", 2),
                    Fixo(" "),
                    N("bomba_numero", 2),
                    Fixo(" "),
                    N("bico_concentrador", 2),
                    Fixo(" "),
                    A("descricao", 20).Interrogada().CortadaEm(19),
                    D("data_abast"),
                    H("hora_abastec"),
                    Q3("encerrante antes do abastecimento", 15),
                    Q3("encerrante", 15),
                    A("status_abastec", 10),
                    A("numserieecf (status 4)", 20),
                    D("data_emissao (status 4)"),
                    H("hora_emissao (status 4)"),
                    N("coo_cupom (status 4)", 9),
                    N("notafiscal_num", 6),
                    Q3("litros", 10)}};

// The last two fields, coo and serial number, are filled together or left without value together.
const Registro kS2{
    "S2",
    85,
    {Fixo("S2"), A("CNPJ_CPF da empresa", 14), D("data"), H("hora"), N("numero_mesa", 13),
     V("valor", 13), N("coo", 9), A("número de série do ECF", 20)}};

// There is no table id among the fields: date, time and numero_mesa repeat the S2 values and are
// what ties an item to its table. The two closing constants follow the price and are not streamed.
const Registro kS3{
    "S3",
    177,
    {Fixo("S3"), A("CNPJ_CPF da empresa", 14), D("data da mesa"), H("hora da mesa"),
     N("numero_mesa", 13), A("ean13 do produto", 14), A("descricao do produto", 100),
     Q2("quant", 7), A("unidade do produto", 3), V("preco_unit", 8), Fixo("3"), Fixo("2")}};

}  // namespace

// The inner joins drop an intervention whose nozzle or pump row does not exist. Date, time and id
// fix the order, so two interventions at the same moment come out the same way each time.
void TDmTorvane::CriaRegistroB2(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  DataSetTriplet consulta(
      db_, q("select bo.bomba_numero, bi.bico_concentrador, p.data, p.hora, p.motivo, p.cnpj, "
             "p.cpf, p.num_lacre_out, p.num_lacre_in, p.encerrante_out, p.encerrante_in "
             "from placas_abastec p "
             "inner join bicos_abastec bi on p.id_bico = bi.id "
             "inner join bombas_abastec bo on bi.id_bomba = bo.id "
             "where p.data >= :pDatai and p.data < :pDiaSeguinte "
             "order by p.data, p.hora, p.id"));
  vinculaPeriodo(consulta.Qry.params(), pDatai, pDataf);
  if (!consulta.reopen()) return;
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  ClientDataSet& b2 = consulta.Cds;
  for (b2.first(); !b2.eof(); b2.next()) {
    // The values follow the non-constant fields of kB2 one by one. Reordering either side alone
    // would put data in the wrong columns.
    escreveRegistro(LinhaFixa(kB2)
                    << empresa << texto(b2, "bomba_numero") << texto(b2, "bico_concentrador")
                    << data(b2, "data") << data(b2, "hora") << texto(b2, "motivo")
                    << digitos(b2, "cnpj") << digitos(b2, "cpf") << texto(b2, "num_lacre_out")
                    << texto(b2, "num_lacre_in") << numero(b2, "encerrante_out")
                    << numero(b2, "encerrante_in"));
  }
}

// Outer joins keep a fuelling whose nozzle is not registered, with no tank, pump or nozzle values
// from the joined tables. The join goes by nozzle code and not by id, so two nozzles sharing a
// code would produce two lines for one fuelling.
void TDmTorvane::CriaRegistroC2(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  DataSetTriplet consulta(
      db_, q("select a.id, a.idproduto, t.tanque_numero, bo.bomba_numero, bi.bico_concentrador, "
             "a.descricao, a.data, a.notafiscal_num, a.hora, a.encerrante, a.litros, "
             "a.status_abastec, a.numserieecf, a.data_emissao, a.hora_emissao, a.coo_cupom, "
             "a.data_abast, a.hora_abastec "
             "from abastecimentos a "
             "left outer join bicos_abastec bi on bi.bico_concentrador = a.num_bico "
             "left outer join tanques_abastec t on bi.id_tanque = t.id "
             "left outer join bombas_abastec bo on bi.id_bomba = bo.id "
             "where a.data_abast >= :pDatai and a.data_abast < :pDiaSeguinte "
             "order by a.data_abast, a.hora_abastec, a.id"));
  vinculaPeriodo(consulta.Qry.params(), pDatai, pDataf);
  if (!consulta.reopen()) return;
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  ClientDataSet& c2 = consulta.Cds;
  for (c2.first(); !c2.eof(); c2.next()) {
    const int status = c2.fieldByName(q("status_abastec")).asInteger();
    // Just this status carries coupon data to the line; the coupon columns of the row are ignored
    // for the others.
    const bool cupom = status == 4;
    const fiscal::Money encerrante = dinheiro(c2, "encerrante");
    const fiscal::Money litros = dinheiro(c2, "litros");
    const bool confere = VerificaMD5Registro(9, c2.fieldByName(q("id")).asInteger(), 0);
    LinhaFixa linha(kC2);
    // The reading before the fuelling is derived, not stored: an end reading of 1500.250 with
    // 40.125 litres gives 1460.125.
    linha << empresa << texto(c2, "idproduto") << texto(c2, "tanque_numero")
          << texto(c2, "bomba_numero") << texto(c2, "bico_concentrador") << texto(c2, "descricao")
          << data(c2, "data_abast") << data(c2, "hora_abastec") << encerrante - litros << encerrante
          << statusAbastecimento(status);
    if (cupom) {
      linha << texto(c2, "numserieecf") << data(c2, "data_emissao") << data(c2, "hora_emissao")
            << inteiro(c2, "coo_cupom");
    } else {
      // Four placeholders stand for serial, date, time and coupon number. With one missing,
      // notafiscal_num and litros would slide into the coupon columns.
      linha << SemValor{} << SemValor{} << SemValor{} << 0;
    }
    linha << digitos(c2, "notafiscal_num") << litros;
    // The mark is applied last, once the line has all its values, from the check of the fuelling's
    // own id.
    escreveRegistro(linha.Marcada(!confere));
  }
}

// Makes two passes over the same open tables: first the S2 lines, then the S3 lines of each table.
// In the file, therefore, all S2 lines come before the first S3 line.
void TDmTorvane::CriaRegistroS2(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  DataSetTriplet mesas(db_, q("select distinct m.id, m.data, m.hora, m.status, m.valor, "
                              "m.cer_conferencia, m.numero_mesa, m.coo "
                              "from mesas_abertas m "
                              "where m.data >= :pDatai and m.data < :pDiaSeguinte "
                              "and m.status = :pAberta "
                              "order by m.data, m.hora, m.id"));
  vinculaPeriodo(mesas.Qry.params(), pDatai, pDataf);
  // The status is bound apart from the period and must be set before reopen(), since
  // vinculaPeriodo receives just the two dates.
  mesas.Qry.params().setValue(q("pAberta"), 0);
  if (!mesas.reopen()) return;
  const std::string empresa = digitos(CdsEmpresa, "CNPJ_CPF");
  ClientDataSet& s2 = mesas.Cds;
  for (s2.first(); !s2.eof(); s2.next()) {
    const std::int64_t coo = inteiro(s2, "coo");
    LinhaFixa linha(kS2);
    linha << empresa << data(s2, "data") << data(s2, "hora") << digitos(s2, "numero_mesa")
          << numero(s2, "valor");
    // A coo of 0 or below counts as no coupon. With coo 125 the line gets 125 and the printer's
    // serial; with 0 both fields go without value.
    if (coo >= 1) {
      // Only a table with a coupon asks the printer for its serial.
      linha << coo << moduloFiscal().FiscalECF1.NumSerie();
    } else {
      linha << SemValor{} << SemValor{};
    }
    escreveRegistro(linha);
  }
  // One query serves all the tables, with pID changed on each turn. The inner join leaves out an
  // item whose product no longer exists.
  DataSetTriplet itens(db_, q("select p.ean13, p.descricao, i.quant, p.unidade, i.preco_unit "
                              "from mesas_itens i "
                              "inner join produtos p on p.id = i.id_produto "
                              "where i.id_mesa = :pID "
                              "order by i.id"));
  ClientDataSet& s3 = itens.Cds;
  // Goes back to the first table, which requires mesas to stay open and its rows unchanged since
  // the first pass.
  for (s2.first(); !s2.eof(); s2.next()) {
    itens.Qry.params().setValue(q("pID"), s2.fieldByName(q("id")).asInteger());
    // When reopen() answers false the table keeps its S2 line, has no S3 lines, and the loop moves
    // on to the next one.
    if (!itens.reopen()) continue;
    for (s3.first(); !s3.eof(); s3.next()) {
      escreveRegistro(LinhaFixa(kS3)
                      << empresa << data(s2, "data") << data(s2, "hora")
                      << digitos(s2, "numero_mesa") << texto(s3, "ean13") << texto(s3, "descricao")
                      << numero(s3, "quant") << texto(s3, "unidade") << numero(s3, "preco_unit"));
    }
  }
}

}  // namespace app
