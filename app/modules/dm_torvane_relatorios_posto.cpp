// The fuel station's managerial reports of the main data module (the pending fuellings, the
// PAF-ECF parameters and the totaliser control at the Reducao Z) and the highest end reading of a
// product.

#include <QSqlQuery>
#include <QVariant>

#include <string>
#include <vector>

#include "app/devices/fiscal_ecf.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_text.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

namespace {

// Literals are read as UTF-8, which keeps the accents in texts such as "Não há abastecimentos".
QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Shows three decimals with the Brazilian comma: 40.5 becomes "40,500".
QString milesimos(double valor) {
  return qs(fiscal::FormatNumberPtBr("0.000", valor));
}

// A totaliser reading in its 11-character slot (a wider one is printed whole).
QString encerrante(double valor) {
  // 1460.125 gives "1460,125", 8 characters, which is padded to "0001460,125".
  return qs(ZerosEsquerda(fiscal::FormatNumberPtBr("0.000", valor), 11));
}

// A nozzle code read as a whole number, zero-padded to 2; fiscal::EConvertError otherwise.
QString bicoInteiro(const QString& codigo) {
  bool ok = false;
  // toInt reads base 10, so a leading zero is harmless: "7" and "07" both print "07". A code such
  // as "A1" raises and, through relatorio, closes the report being printed.
  const int numero = codigo.trimmed().toInt(&ok);
  if (!ok) {
    throw fiscal::EConvertError("'" + codigo.toStdString() + "' não é um número inteiro válido");
  }
  return qs(ZerosEsquerda(std::to_string(numero), 2));
}

// Cuts instead of rounding: 10.4567 becomes 10.456. Readings from the concentrator and the
// database pass through here before they are compared, so digits past the third do not make them
// differ.
double tresCasas(double valor) {
  return TruncaDecimais(valor, 3).toDouble();
}

// Runs `corpo` inside the managerial report `indice`, closing it also when `corpo` raises.
template <typename Corpo>
void relatorio(PafCupomFiscal& paf, int indice, Corpo&& corpo) {
  // Stays outside the try, so a report that failed to open is not closed.
  paf.Abre_RelatorioGerencial(indice);
  try {
    corpo();
  } catch (...) {
    paf.FechaRelatorioGerencial(0);
    throw;
  }
  // Kept after the try block: if this close raises, the handler above does not attempt a second
  // one.
  paf.FechaRelatorioGerencial(0);
}

}  // namespace

// True means that the work ended without error, and includes the case of nothing pending, where a
// message is shown and nothing is printed. A std::exception from the query, a nozzle code or the
// printer becomes false.
bool TDmTorvane::AbastecimentosPendentes() {
  try {
    QSqlQuery pendentes = db_.execute(q("select t.tanque_numero,bo.bomba_numero,"
                                        "bi.bico_concentrador,p.descricao,a.data,"
                                        "a.hora,a.encerrante,a.litros,a.status_abastec "
                                        "from abastecimentos a, tanques_abastec t,"
                                        "bombas_abastec bo, bicos_abastec bi, produtos p "
                                        "where a.num_bico = bi.bico_concentrador "
                                        "and bi.id_tanque = t.id "
                                        "and bi.id_bomba = bo.id "
                                        "and t.id_produto = p.id "
                                        "and a.status_abastec = :pStatus"),
                                      {1});
    // Tested before the report opens, so an empty result prints no bare title. This call already
    // stands on the first row, which is why the loop below is a do/while.
    if (!pendentes.next()) {
      dialogs_.messageBox(q("Não há abastecimentos pendentes!!"), QString(), MessageIcon::warning,
                          MessageButtons::ok);
      return true;
    }
    PafCupomFiscal& paf = cupomFiscal();
    relatorio(paf, paf.indiceAbastecimentos(), [&] {
      paf.ImprimeRelatorioGerencial(q("ABASTECIMENTOS PENDENTES"));
      do {
        const double fim = pendentes.value(q("encerrante")).toDouble();
        const double litros = pendentes.value(q("litros")).toDouble();
        paf.ImprimeRelatorioGerencial(
            q("#AP:B") + bicoInteiro(pendentes.value(q("bico_concentrador")).toString()) +
            q(" EI") + encerrante(fim - litros) + q(" EF") + encerrante(fim) + q(" V") +
            milesimos(litros) + q(" "));
      } while (pendentes.next());
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TDmTorvane::Imprime_ParametrosPAFECF() {
  Dados_Empresa(gIDEmpresa);
  const QString uf = CdsEmpresa.fieldByName(q("UF")).asString().trimmed();
  // States not named below keep "ND", as does an empty UF. The comparison is case-sensitive and
  // ignores surrounding spaces, so " RJ " gives "W" but "rj" gives "ND".
  QString perfil = q("ND");
  if (uf == q("GO") || uf == q("RJ")) perfil = q("W");
  if (uf == q("MS")) perfil = q("V");
  if (uf == q("ES")) perfil = q("Y");
  PafCupomFiscal& paf = cupomFiscal();
  relatorio(paf, paf.indiceParametros(), [&] {
    paf.ImprimeRelatorioGerencial(q("UF: ") + uf);
    paf.ImprimeRelatorioGerencial(q("PERFIL DE REQUISITO CONFIGURADO: ") + perfil);
  });
}

// Prints one line per nozzle with start reading, end reading and volume sold, or two lines when
// the totaliser was interrupted. Unlike AbastecimentosPendentes it lets exceptions reach the
// caller, after the report is closed.
void TDmTorvane::EmiteControleEncerranteReducaoZ() {
  TDmPosto& posto = this->posto();
  struct Bico {
    QString codigo;
    QString ativo;
  };
  // The nozzles are copied out first, and the inner block ends the query before the lookups and
  // printing begin.
  std::vector<Bico> bicos;
  {
    QSqlQuery consulta =
        db_.execute(q("select t.tanque_numero,bo.bomba_numero,\n"
                      "       bi.bico_concentrador,p.descricao,bi.ativo\n"
                      "from tanques_abastec t, bombas_abastec bo,\n"
                      "      bicos_abastec bi, produtos p\n"
                      "where bi.id_tanque = t.id\n"
                      "and bi.id_bomba = bo.id\n"
                      "and t.id_produto = p.id\n"
                      "group by t.tanque_numero,bo.bomba_numero,\n"
                      "         bi.bico_concentrador,p.descricao,bi.ativo"));
    while (consulta.next()) {
      // Columns are read by position: 2 is bico_concentrador and 4 is ativo, so changing the
      // select list means changing these numbers. The trim lets ativo match "S" even when the
      // column pads with spaces.
      bicos.push_back({consulta.value(2).toString(), consulta.value(4).toString().trimmed()});
    }
  }
  // With no nozzles the printer is not reached and no report is opened.
  if (bicos.empty()) return;

  FiscalPrinter& impressora = moduloFiscal().FiscalECF1;
  const fiscal::DateTime ultimaZ = RetornaDataUltimaRedZ();
  PafCupomFiscal& paf = cupomFiscal();
  const auto linha = [&paf](const QString& codigo, double ei, double ef, double volume) {
    paf.ImprimeRelatorioGerencial(q("#CE:B") + bicoInteiro(codigo) + q("  EI") + encerrante(ei) +
                                  q(" EF") + encerrante(ef) + q(" V") + milesimos(volume));
  };
  relatorio(paf, paf.indiceEncerrantes(), [&] {
    paf.ImprimeRelatorioGerencial(q("CONTROLE DE ENCERRANTES"));
    // Once the concentrator answers 0 it is not asked again.
    bool perguntaConcentrador = true;
    for (const Bico& bico : bicos) {
      const QString& codigo = bico.codigo;
      posto.Dados_Bicos(codigo);
      const int idBico =
          posto.CdsBicos.isEmpty() ? 0 : posto.CdsBicos.fieldByName(q("ID")).asInteger();
      double concentrador = 0;
      // After a zero answer the remaining nozzles keep 0 here, so their end reading comes from the
      // database. The test follows truncation, so 0.0004 counts as 0 too.
      if (perguntaConcentrador) {
        concentrador = tresCasas(posto.RetornaEncBicoConcentrador(codigo));
        if (concentrador == 0) perguntaConcentrador = false;
      }
      const bool abastecidoHoje = posto.VerificaMovtoBicoAbast(impressora.DataMovimento(), codigo);
      // Sales are looked for since the last Z reduction in two places; the second is asked only if
      // the first finds none.
      const bool vendeu = posto.VerificaMovimentoBico(ultimaZ, codigo) ||
                          posto.VerificaMovimentoBicoNF(ultimaZ, codigo);

      double ei = tresCasas(posto.RetornaEncerranteUltZ(ultimaZ, codigo));
      double vespeb = 0;
      double saida = 0;
      double entrada = 0;
      posto.RetornaDadosVespeb(vespeb, saida, entrada, idBico, ultimaZ);
      vespeb = tresCasas(vespeb);
      entrada = tresCasas(entrada);
      // Maintenance moved the totaliser: up while EI is below the new reading, down (by the
      // size of the difference) while EI is above it and above the concentrator's reading.
      const bool sobe = vespeb > 0 && ei < entrada;
      const bool desce = vespeb < 0 && ei > entrada && ei > concentrador;
      // With EI 1000, an adjustment of 50 and a new reading of 1050, EI becomes 1050. If EI is
      // already 1050, neither condition holds and the adjustment is not added twice.
      if (sobe || desce) ei += vespeb;
      ei = tresCasas(ei);

      // A nozzle without fuellings on the printer's movement date ends where it started, at the
      // adjusted EI, so this must come after the maintenance step.
      double ef = abastecidoHoje
                      ? tresCasas(posto.RetornaEncerranteFim(impressora.DataMovimento(), codigo))
                      : ei;
      // The concentrator's reading replaces the end reading just for an active nozzle and when
      // both are positive. A 0, whether answered or not asked, never overwrites the database
      // value.
      if (concentrador != ef && concentrador > 0 && ef > 0 && bico.ativo == q("S"))
        ef = concentrador;

      double quebraEntrada = 0;
      double quebraSaida = 0;
      fiscal::DateTime hora;
      // An interruption splits the nozzle's movement: with EI 1000, outgoing reading 1200,
      // incoming reading 0 and EF 80, the lines run 1000 to 1200 and 0 to 80. A single line would
      // show 1000 to 80.
      if (posto.RetornaDadosDescontinuidade(quebraEntrada, quebraSaida, hora, idBico,
                                            impressora.DataMovimento())) {
        const auto vendido = [&](int tipo) {
          // The volume comes from recorded sales, not from EF minus EI, and is 0 without a query
          // when nothing was sold since the last Z.
          return vendeu ? tresCasas(posto.RetornaQuantVendidaPeriodo(impressora.DataMovimento(),
                                                                     hora, codigo, tipo))
                        : 0.0;
        };
        linha(codigo, ei, quebraSaida, vendido(0));
        linha(codigo, quebraEntrada, ef, vendido(1));
      } else {
        linha(codigo, ei, ef, vendeu ? tresCasas(posto.RetornaQuantVendida(ultimaZ, codigo)) : 0);
      }
    }
  });
}

// Takes the maximum over all the product's order items, with no filter by date or nozzle. The
// coalesce turns the null maximum of a product without items into 0.
double TDmTorvane::RetornaEnceranteFinal(int pIDProd) {
  QSqlQuery consulta = db_.execute(q("select coalesce(max(pedido_itens.ef),0) as total "
                                     "from pedido_itens "
                                     "where pedido_itens.idproduto = :pidprod"),
                                   {pIDProd});
  return consulta.next() ? consulta.value(0).toDouble() : 0;
}

}  // namespace app
