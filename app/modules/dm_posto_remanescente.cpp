// The remaining balance of the nozzles: the totaliser advance that coupons, notes, calibrations
// and maintenance do not account for becomes fuellings that fill the gaps of each nozzle's
// sequence of readings.

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "app/devices/fiscal_printer.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/posto_sql.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/decimal.h"

namespace app {

using namespace posto;

namespace {

// Litres cut to three decimals, and the same as whole thousandths for exact comparisons.
double corta(double litros) {
  return TruncaDecimais(litros, 3).toDouble();
}
std::int64_t milesimos(double litros) {
  return std::llround(corta(litros) * 1000);
}
double arredonda(double litros) {
  return fiscal::roundHalfAwayFromZero(litros, 3);
}

// A gap is an advance of more than 0.01 litre.
constexpr std::int64_t kTolerancia = 10;

}  // namespace

fiscal::DateTime TDmPosto::DataMovimentoECF() const {
  if (ecf_ == nullptr || ecf_->Modelo() == 0) return DataAtual(clock_);
  return ecf_->DataMovimento().datePart();
}

double TDmPosto::GeraAbastecimentoSaldoRemanecente(double& Quantidade,
                                                   fiscal::DateTime& DataAbastec,
                                                   fiscal::DateTime pDataMov,
                                                   const QString& pNumBico, double pVespeb) {
  return procuraLacuna(Quantidade, DataAbastec, pDataMov, pNumBico, pVespeb, nullptr, 0);
}

double TDmPosto::GeraAbastecimentoSaldoRemanecentePeriodo(double& Quantidade,
                                                          fiscal::DateTime& DataAbastec,
                                                          fiscal::DateTime pDataMov,
                                                          const QString& pNumBico, double pVespeb,
                                                          int pTipo, fiscal::DateTime pHoraBase) {
  const Periodo periodo{pTipo, pHoraBase};
  return procuraLacuna(Quantidade, DataAbastec, pDataMov, pNumBico, pVespeb, &periodo, 0);
}

double TDmPosto::procuraLacuna(double& Quantidade, fiscal::DateTime& DataAbastec,
                               fiscal::DateTime pDataMov, const QString& pNumBico, double pVespeb,
                               const Periodo* periodo, double depoisDe) {
  Quantidade = 0;
  DataAbastec = clock_.now();
  QString sql =
      q("select * from abastecimentos x\nwhere x.num_bico = :pNumBico\n"
        "and x.data_abast >= :pData");
  Parametros parametros{{q("pNumBico"), ParametroBico(pNumBico)}, {q("pData"), carimbo(pDataMov)}};
  if (periodo != nullptr) {
    sql += periodo->tipo == 1 ? q("\nand cast(x.hora_abastec as time) >= :pHora")
                              : q("\nand cast(x.hora_abastec as time) <= :pHora");
    parametros.emplace_back(q("pHora"), hora(periodo->hora));
  }
  sql += q("\norder by x.encerrante, x.id");
  const SqlQuery::Result abastecimentos = consulta(db_, sql, parametros);
  if (abastecimentos.rows.empty()) return 0;
  const auto coluna = [&abastecimentos](const char* nome) {
    for (std::size_t i = 0; i < abastecimentos.fields.size(); ++i) {
      if (abastecimentos.fields[i].name.compare(q(nome), Qt::CaseInsensitive) == 0) return i;
    }
    throw EDatabaseError(q("coluna ausente: ") + q(nome));
  };
  const std::size_t colEncerrante = coluna("ENCERRANTE");
  const std::size_t colLitros = coluna("LITROS");
  const std::size_t colData = coluna("DATA_ABAST");

  int idBico = 0;
  if (periodo != nullptr) {
    Dados_Bicos(abastecimentos.rows.front()[coluna("NUM_BICO")].toString().trimmed());
    idBico = campo(CdsBicos, "ID").asInteger();
  }
  const std::int64_t limite = std::llround(depoisDe * 1000);
  const std::int64_t manutencao = milesimos(pVespeb);
  std::int64_t anterior = milesimos(numero(abastecimentos.rows.front()[colEncerrante])) -
                          milesimos(numero(abastecimentos.rows.front()[colLitros]));
  for (const std::vector<QVariant>& linha : abastecimentos.rows) {
    DataAbastec = momento(linha[colData]);
    const std::int64_t encerrante = milesimos(numero(linha[colEncerrante]));
    const std::int64_t litros = milesimos(numero(linha[colLitros]));
    // What the totaliser advanced beyond this fuelling's litres; below 0 the fuelling overlaps
    // the one before, which no fuelling could fill.
    const std::int64_t avanco = encerrante - (anterior + litros);
    const std::int64_t fim = encerrante - litros;
    if (avanco > kTolerancia && fim > limite) {
      const bool explicada = periodo == nullptr
                                 ? avanco == manutencao
                                 : VerificaDescontinuidadeRegistrada(
                                       idBico, DataAbastec, static_cast<double>(avanco) / 1000);
      if (!explicada) {
        Quantidade = static_cast<double>(fim - anterior) / 1000;
        return static_cast<double>(fim) / 1000;
      }
    }
    anterior = encerrante;
  }
  return 0;
}

void TDmPosto::SaldoRemanescenteBico(const std::vector<QVariant>& linha,
                                     const SqlQuery::Result& colunas, bool FechamentoDia,
                                     fiscal::DateTime dataMov) {
  const auto valor = [&](const char* nome) -> const QVariant& {
    for (std::size_t i = 0; i < colunas.fields.size(); ++i) {
      if (colunas.fields[i].name.compare(q(nome), Qt::CaseInsensitive) == 0) return linha[i];
    }
    throw EDatabaseError(q("coluna ausente: ") + q(nome));
  };
  const QString bico = valor("BICO_CONCENTRADOR").toString().trimmed();
  const int idBico = valor("ID_BICO").toInt();
  const int produto = valor("IDPRODUTO").toInt();
  const bool semQuebra = valor("QUEBRA_NEGATIVA").toString().trimmed() == q("N");
  const int tipo = valor("TIPO").toInt();
  const fiscal::DateTime horaQuebra = momento(valor("HORA_QUEBRA"));
  const fiscal::DateTime dataRedZ = momento(valor("DATA_REDZ"));
  const double preco = numero(valor("VALOR"));

  double ef = corta(numero(valor("EF")));
  const double ei = corta(numero(valor("EI")));
  const double concentrador = corta(RetornaEncBicoConcentrador(bico));
  if (concentrador != ef && concentrador > 0 && ef > 0 && semQuebra) ef = concentrador;

  const QString flag = FechamentoDia ? q("N") : q("S");
  const fiscal::DateTime dia = FechamentoDia ? dataMov : dataRedZ;
  const auto litros = [&](int status) {
    return arredonda(
        semQuebra ? LitrosAbastecidos(bico, produto, status, dia, flag)
                  : LitrosAbastecidosHora(bico, produto, status, dia, flag, horaQuebra, tipo));
  };
  VTACF = litros(4);
  VTANF = litros(3);
  AFER = litros(2);
  VESPEB = corta(SomaVespebBico(idBico, dia));
  SALDO = arredonda(arredonda(arredonda(arredonda(ef - ei) - VTACF) - VTANF) - AFER);
  if (VESPEB > 0) SALDO = arredonda(SALDO - VESPEB);

  const Retorno retorno{&CdsAbastecimentos, &produtos_.CdsProdutos, &produtos_.CdsMovimentoEst,
                        &movidos_.Cds};
  try {
    Transaction transacao = IniciaTransacao(&db_);
    if (SALDO > 0) {
      Dados_Abastecimentos(0, 0);
      const Periodo periodo{tipo, horaQuebra};
      double preenchida = 0;  // the end of the last gap filled
      while (SALDO > 0) {
        double quantidade = 0;
        fiscal::DateTime data;
        const double fim = procuraLacuna(quantidade, data, dataRedZ, bico, VESPEB,
                                         semQuebra ? nullptr : &periodo, preenchida);
        if (fim <= 0) {
          SALDO = 0;
          continue;
        }
        SALDO = quantidade >= SALDO || quantidade <= 0 ? 0 : arredonda(SALDO - quantidade);
        if (quantidade > 0) {
          RegistraAbastecimentos(bico, QString(), QString(), fim, quantidade, preco,
                                 quantidade * preco, true, true, QString());
        }
        preenchida = fim;
      }
      ResolveDescontinuidade(bico);
    }
    MoveAbastecimentosTemporarios(bico);
    transacao.commit();
  } catch (...) {
    retorno.restaura();
    throw;
  }
}

bool TDmPosto::GeraCupomSaldoRemanescente(bool FechamentoDia) {
  SALDO = 0;
  VTACF = 0;
  VTANF = 0;
  AFER = 0;
  VESPEB = 0;
  try {
    const fiscal::DateTime dataMov = DataMovimentoECF();
    const SqlQuery::Result linhas =
        consulta(db_, q("select * from proc_retorna_remanecente(:pData, :pCaixa)"),
                 {{q("pData"), data(dataMov)}, {q("pCaixa"), torvane_.PAFECF->cashRegister()}});
    for (const std::vector<QVariant>& linha : linhas.rows)
      SaldoRemanescenteBico(linha, linhas, FechamentoDia, dataMov);
    return true;
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

}  // namespace app
