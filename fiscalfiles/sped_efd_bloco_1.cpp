// Block 1 of the EFD ICMS/IPI feeder: the indicators of the other information (1010) and a fuel
// station's daily movement per product, tank and nozzle (1300, 1310, 1320) from the database's
// fuel-movement procedures (the book with the losses, gains, LMC closings and pump interventions
// the station recorded, each tank's day running on from its own), then once per file the pumps
// that sold fuel with their seals and nozzles (1350, 1360, 1370). The file holds no negative
// volume: a day whose book does not close stops it, naming the product, the tank (and nozzle) and
// the day.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <string>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane_cache.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_efd_campos.h"
#include "fiscalfiles/sped_efd_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace campos;

// The first of `campos` whose volume the record would write negative, as "ESTQ_ABERT -150,000";
// empty when none is.
std::string volumeNegativo(const Registro& registro, std::initializer_list<const char*> campos) {
  for (const char* campo : campos) {
    const std::string valor = registro.valor(campo);
    if (!valor.empty() && valor[0] == '-') return std::string(campo) + " " + valor;
  }
  return {};
}

std::string volumeNegativoDoDia(const Registro& registro) {
  return volumeNegativo(registro, {"ESTQ_ABERT", "VOL_ENTR", "VOL_DISP", "VOL_SAIDAS", "ESTQ_ESCR",
                                   "VAL_AJ_PERDA", "VAL_AJ_GANHO", "FECH_FISICO"});
}

// A fuel volume the file cannot hold: the book of the product does not close that day.
[[noreturn]] void recusaVolume(const char* registro, const std::string& volume,
                               std::int64_t produto, const QString& onde, fiscal::DateTime data) {
  throw EDadoSPED(
      QStringLiteral("Volume negativo no registro %1 (%2): combustível %3, %4, dia %5. O estoque "
                     "do combustível não fecha nesse dia; corrija o estoque ou as movimentações "
                     "do produto e gere o arquivo de novo.")
          .arg(QString::fromUtf8(registro), QString::fromStdString(volume))
          .arg(produto)
          .arg(onde, app::toQDate(data).toString(QStringLiteral("dd/MM/yyyy"))));
}

// The eight volumes 1300 and 1310 share, from the columns of the same meaning.
void preencheVolumes(Registro& registro, app::ClientDataSet& movimento) {
  registro.setNumero("ESTQ_ABERT", numero(movimento, "est_abertura"));
  registro.setNumero("VOL_ENTR", numero(movimento, "vol_entrada"));
  registro.setNumero("VOL_DISP", numero(movimento, "vol_disponivel"));
  registro.setNumero("VOL_SAIDAS", numero(movimento, "vol_saida"));
  registro.setNumero("ESTQ_ESCR", numero(movimento, "est_escritural"));
  registro.setNumero("VAL_AJ_PERDA", numero(movimento, "val_ajuste_perda"));
  registro.setNumero("VAL_AJ_GANHO", numero(movimento, "val_ajuste_ganho"));
  registro.setNumero("FECH_FISICO", numero(movimento, "fech_fisico"));
}

}  // namespace

void TSPED_EFD::DadosBloco_1(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  sped_.Bloco_1.Registro1001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  const Consulta periodo(conexao_, pDatai, pDataf, app::gIDEmpresa);
  const auto movimentos =
      periodo.abre(QStringLiteral("select * from retorna_mov_combustivel(:pDatai,:pDataFinal,"
                                  ":pEmpresa)"),
                   {{QStringLiteral("pDataFinal"), app::toQDate(pDataf.datePart())}});
  app::ClientDataSet& movimento = movimentos->Cds;

  // Every indicator "N" but the fuel retail's, which says whether fuel moved.
  Registro& r1010 = sped_.Bloco_1.Registro1010New();
  for (const char* indicador :
       {"IND_EXP", "IND_CCRF", "IND_COMB", "IND_USINA", "IND_VA", "IND_EE", "IND_CART", "IND_FORM",
        "IND_AER", "IND_GIAF1", "IND_GIAF3", "IND_GIAF4", "IND_REST_RESSARC_COMPL_ICMS"}) {
    r1010.setTexto(indicador, "N");
  }
  if (movimento.isEmpty()) return;
  r1010.setTexto("IND_COMB", "S");

  // Each tank's day within the file's period, which its openings and closings run through: the
  // whole period's at once, in the order of the days above, each day's tanks by number.
  const auto tanques = periodo.abre(
      QStringLiteral("select * from retorna_mov_combustivel_periodo(:pDatai,:pDataFinal,"
                     ":pEmpresa)\n"
                     "where id_tanque is not null\n"
                     "order by id_produto,data_emissao,ordem"),
      {{QStringLiteral("pDataFinal"), app::toQDate(pDataf.datePart())}});
  app::ClientDataSet& tanque = tanques->Cds;
  tanque.first();
  // Per tank and day: the tank's nozzles (IX_BICOS_ABASTEC_TANQUE), each one's day of items by
  // the day's orders (IX_PEDIDO_DATA_PEDIDO) and their items by IX_PEDIDO_ITENS_IDPEDIDO with
  // IX_PEDIDO_ITENS_BICO, its interventions by IX_PLACAS_ABASTEC_DATA.
  app::DataSetTriplet bicos(
      conexao_, QStringLiteral("select * from retorna_mov_combustivel_bc(:Num_Tanque,:pData)"));
  for (movimento.first(); !movimento.eof(); movimento.next()) {
    const fiscal::DateTime data =
        movimento.fieldByName(QStringLiteral("data_emissao")).asDateTime().datePart();
    const std::int64_t produto = inteiro(movimento, "id_produto");
    Registro& r1300 = sped_.Bloco_1.Registro1300New();
    r1300.setTexto("COD_ITEM", std::to_string(produto));
    r1300.setData("DT_FECH", data);
    preencheVolumes(r1300, movimento);
    // No volume is negative: the day's book either closes or stops the file, naming the tank.
    const std::string negativoDoDia = volumeNegativoDoDia(r1300);
    QStringList tanquesDoDia;

    const auto doDia = [&tanque, produto, data] {
      return !tanque.eof() && inteiro(tanque, "id_produto") == produto &&
             tanque.fieldByName(QStringLiteral("data_emissao")).asDateTime().datePart() == data;
    };
    for (; doDia(); tanque.next()) {
      Registro& r1310 = sped_.Bloco_1.Registro1310New();
      const QString numeroTanque = texto(tanque, "num_tanque").trimmed();
      tanquesDoDia << numeroTanque;
      r1310.setTexto("NUM_TANQUE", utf8(numeroTanque));
      preencheVolumes(r1310, tanque);
      r1310.setNumero("CAP_TANQUE", numero(tanque, "cap_tanque"));
      const std::string negativoDoTanque = volumeNegativoDoDia(r1310);
      if (!negativoDoTanque.empty()) {
        recusaVolume("1310", negativoDoTanque, produto,
                     QStringLiteral("tanque %1").arg(numeroTanque), data);
      }

      bicos.Qry.params().clear();
      bicos.Qry.params().setValue(QStringLiteral("Num_Tanque"),
                                  tanque.fieldByName(QStringLiteral("id_tanque")).asInteger());
      bicos.Qry.params().setDate(QStringLiteral("pData"), data);
      bicos.reopen();
      for (bicos.Cds.first(); !bicos.Cds.eof(); bicos.Cds.next()) {
        app::ClientDataSet& bico = bicos.Cds;
        Registro& r1320 = sped_.Bloco_1.Registro1320New();
        for (const char* campo :
             {"NUM_BICO", "NR_INTERV", "MOT_INTERV", "NOM_INTERV", "CNPJ_INTERV", "CPF_INTERV"}) {
          r1320.setTexto(campo, aparado(bico, campo));
        }
        for (const char* volume : {"VAL_FECHA", "VAL_ABERT", "VOL_AFERI", "VOL_VENDAS"})
          r1320.setNumero(volume, numero(bico, volume));
        const std::string negativoDoBico =
            volumeNegativo(r1320, {"VAL_FECHA", "VAL_ABERT", "VOL_AFERI", "VOL_VENDAS"});
        if (!negativoDoBico.empty()) {
          recusaVolume("1320", negativoDoBico, produto,
                       QStringLiteral("tanque %1, bico %2")
                           .arg(numeroTanque, QString::fromStdString(r1320.valor("NUM_BICO"))),
                       data);
        }
      }
    }
    if (!negativoDoDia.empty()) {
      recusaVolume(
          "1300", negativoDoDia, produto,
          tanquesDoDia.isEmpty()
              ? QStringLiteral("sem tanque")
              : QStringLiteral("tanque(s) %1").arg(tanquesDoDia.join(QStringLiteral(", "))),
          data);
    }
  }

  // The pumps that sold fuel in the period, once, after the last day's movement. An own note
  // sold on the day of its emission, whatever day its authorisation or a later answer left in
  // the order's delivery date; a coupon on its own date.
  const auto bombas =
      periodo.abre(QStringLiteral("select distinct b.id,b.serie,b.fabricante,b.modelo,\n"
                                  "b.tipo_medicao from pedido p\n"
                                  "inner join pedido_itens i on p.id = i.idpedido\n"
                                  "inner join produtos pr on i.idproduto = pr.id\n"
                                  "inner join bombas_abastec b on i.id_bomba = b.id\n") +
                   PedidoNoPeriodo() +
                   QStringLiteral("and p.idempresa = :pEmpresa\n"
                                  "and p.cancelado = 'N'\n"
                                  "and p.confirmada = 'S'\n") +
                   ItemDaNota() +
                   QStringLiteral("and pr.combustivel = 'S'\n"
                                  "order by b.id"));
  app::DataSetTriplet lacres(conexao_, QStringLiteral("select * from bombas_lacres b\n"
                                                      "where b.id_bomba = :pIDBomba\n"
                                                      "order by b.id"));
  // A nozzle whose tank is missing is left out.
  app::DataSetTriplet bicosDaBomba(
      conexao_, QStringLiteral("select b.bico_concentrador,t.id_produto,t.tanque_numero\n"
                               "from bicos_abastec b\n"
                               "inner join tanques_abastec t on t.id = b.id_tanque\n"
                               "where b.id_bomba = :pIDBomba\n"
                               "order by b.bico_concentrador,b.id"));
  app::ClientDataSet& bomba = bombas->Cds;
  for (bomba.first(); !bomba.eof(); bomba.next()) {
    Registro& r1350 = sped_.Bloco_1.Registro1350New();
    r1350.setTexto("SERIE", aparado(bomba, "serie"));
    r1350.setTexto("FABRICANTE", aparado(bomba, "fabricante"));
    r1350.setTexto("MODELO", aparado(bomba, "modelo"));
    r1350.setCodigo("TIPO_MEDICAO", inteiro(bomba, "tipo_medicao") == 1
                                        ? fiscal::sped::medDigital
                                        : fiscal::sped::medAnalogico);

    const int idBomba = bomba.fieldByName(QStringLiteral("id")).asInteger();
    lacres.Qry.params().setValue(QStringLiteral("pIDBomba"), idBomba);
    lacres.reopen();
    for (lacres.Cds.first(); !lacres.Cds.eof(); lacres.Cds.next()) {
      Registro& r1360 = sped_.Bloco_1.Registro1360New();
      r1360.setTexto("NUM_LACRE", aparado(lacres.Cds, "num_lacre"));
      r1360.setData("DT_APLICACAO",
                    lacres.Cds.fieldByName(QStringLiteral("data_aplic")).asDateTime().datePart());
    }
    bicosDaBomba.Qry.params().setValue(QStringLiteral("pIDBomba"), idBomba);
    bicosDaBomba.reopen();
    for (bicosDaBomba.Cds.first(); !bicosDaBomba.Cds.eof(); bicosDaBomba.Cds.next()) {
      Registro& r1370 = sped_.Bloco_1.Registro1370New();
      r1370.setTexto("NUM_BICO", aparado(bicosDaBomba.Cds, "bico_concentrador"));
      r1370.setTexto("COD_ITEM", std::to_string(inteiro(bicosDaBomba.Cds, "id_produto")));
      r1370.setTexto("NUM_TANQUE", aparado(bicosDaBomba.Cds, "tanque_numero"));
    }
  }
}

}  // namespace fiscalfiles
