// What the EFD-Contribuições feeder's blocks share: the situation codes and the contribution at a
// rate, the consolidation dataset, the questions about a note's items, and the rules block C
// applies alike to each note and to its consolidations. The blocks stand in sped_pc_bloco_*.cpp and
// block M in sped_pc_apuracao.cpp.

#include "fiscalfiles/sped_pc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/routines/comando_do_shell.h"
#include "fiscal/base/numbers/rateio.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/situacao_tributaria.h"
#include "fiscalfiles/sped_pc_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace pc;

}  // namespace

std::optional<fiscal::sped::TIndicadorAtividadePisCofins> IndicadorAtividade(int codigo) {
  switch (codigo) {
    case 0:
      return fiscal::sped::indAtivIndustrial;
    case 1:
      return fiscal::sped::indAtivPrestadorServico;
    case 2:
      return fiscal::sped::indAtivComercio;
    case 3:
      return fiscal::sped::indAtivFinanceira;
    case 4:
      return fiscal::sped::indAtivImobiliaria;
    case 9:
      return fiscal::sped::indAtivOutros;
    default:
      return std::nullopt;
  }
}

int CstDoZero(RegistroCst registro) {
  switch (registro) {
    case RegistroCst::C170Entrada:
    case RegistroCst::C491:
      return 99;
    case RegistroCst::C191:
    case RegistroCst::C195:
      return 50;
    case RegistroCst::C170Saida:
    case RegistroCst::C181:
    case RegistroCst::C185:
    case RegistroCst::C495:
    case RegistroCst::A170:
    case RegistroCst::F500:
    case RegistroCst::F525:
    case RegistroCst::F550:
    case RegistroCst::R1900:
      return 49;
  }
  return 49;
}

int NumeroCst(const QString& texto, RegistroCst registro, const QString& documento,
              const QString& coluna) {
  const int numero = DigitosDaColuna(texto, documento, coluna).toInt();
  return numero == 0 ? CstDoZero(registro) : numero;
}

void PoeCstPis(Registro& registro, std::string_view campo, int numero) {
  if (const auto cst = fiscal::sped::CstPisDoNumero(numero)) registro.setCodigo(campo, *cst);
}

void PoeCstCofins(Registro& registro, std::string_view campo, int numero) {
  if (const auto cst = fiscal::sped::CstCofinsDoNumero(numero)) registro.setCodigo(campo, *cst);
}

fiscal::Money ValorPelaAliquota(fiscal::Money base, double aliquota) {
  // base in ten-thousandths times the rate in ten-thousandths of a percent: the value in units of
  // 1e-10; cents are that over 1e8. The base is split so that no product leaves 64 bits.
  constexpr std::int64_t kCentavo = 100000000;
  const std::int64_t taxa = std::llabs(std::llround(aliquota * 10000));
  const std::int64_t unidades = std::llabs(base.units());
  const std::int64_t alto = unidades / kCentavo;
  const std::int64_t baixo = unidades % kCentavo;
  const std::int64_t centavos = alto * taxa + (baixo * taxa + kCentavo / 2) / kCentavo;
  const bool negativo = (base.units() < 0) != (aliquota < 0);
  return fiscal::Money::fromUnits((negativo ? -centavos : centavos) * 100);
}

TSPED_PC::TSPED_PC(app::Database& conexao, fiscal::sped::TFiscalSPEDPisCofins& sped)
    : conexao_(conexao), sped_(sped) {}

TSPED_PC::~TSPED_PC() = default;

ProgressoSPED& TSPED_PC::progresso() {
  static ProgressoSPED nenhum;
  return sProgresso != nullptr ? *sProgresso : nenhum;
}

ProgressoSPED& TSPED_PC::progresso2() {
  static ProgressoSPED nenhum;
  return sProgresso2 != nullptr ? *sProgresso2 : nenhum;
}

void TSPED_PC::CriaConsolidacao() {
  CdsConsolidacao = std::make_unique<app::ClientDataSet>();
  app::ClientDataSet& cds = *CdsConsolidacao;
  cds.addFieldDef(QStringLiteral("CST"), app::TFieldType::ftString, 3);
  cds.addFieldDef(QStringLiteral("CFOP"), app::TFieldType::ftString, 4);
  cds.addFieldDef(QStringLiteral("VL_ITEM"), app::TFieldType::ftFMTBcd, 4);
  cds.addFieldDef(QStringLiteral("VL_DESC"), app::TFieldType::ftFMTBcd, 4);
  cds.addFieldDef(QStringLiteral("VL_BC"), app::TFieldType::ftFMTBcd, 4);
  cds.addFieldDef(QStringLiteral("ALIQ"), app::TFieldType::ftFloat);
  cds.addFieldDef(QStringLiteral("VL"), app::TFieldType::ftFMTBcd, 4);
  cds.createDataSet();
  cds.setIndexFieldNames(QStringLiteral("CST;CFOP;ALIQ"));
}

bool TSPED_PC::PossuiNotasServico(int empresa, fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  QString sql = QStringLiteral(
                    "select first 1 p.id from pedido p\n"
                    "left outer join classificacao cf on p.id_classificacao = cf.id\n") +
                OrdensDeServicoNoPeriodo();
  if (empresa > 0) sql += QStringLiteral("and p.idempresa = :pEmpresa\n");
  const Periodo periodo(conexao_, pDatai, pDataf, empresa);
  return !periodo.abre(sql)->Cds.isEmpty();
}

void TSPED_PC::RecusaServicosSemData(int empresa, fiscal::DateTime pDatai,
                                     fiscal::DateTime pDataf) {
  QString sql = QStringLiteral(
      "select first 1 p.id from pedido p\n"
      "inner join classificacao cf on p.id_classificacao = cf.id\n"
      "where p.data_pedido >= :pDatai and p.data_pedido < :pDataFim\n"
      "and p.data_entrega is null\n"
      "and p.confirmada = 'S'\n"
      "and p.cancelado = 'N'\n"
      "and cf.tipo = 4\n");
  if (empresa > 0) sql += QStringLiteral("and p.idempresa = :pEmpresa\n");
  const Periodo periodo(conexao_, pDatai, pDataf, empresa);
  const auto pedido = periodo.abre(sql);
  if (pedido->Cds.isEmpty()) return;
  const std::int64_t id = Linha(pedido->Cds).inteiro("id");
  throw EDadoSPED(
      QStringLiteral("A ordem de serviço do %1, finalizada no período, não tem a data de entrega "
                     "que a põe num período, e ficaria fora do arquivo. Retire a finalização e "
                     "finalize-a de novo (tela \"Digitar NFe\", ou os comandos %2 %3 reabrir %4 "
                     "e finalizar %4), que lhe dá a data, e gere o arquivo de novo.")
          .arg(nomePedido(id),
               app::programaDaPasta(pastaDoPrograma, QStringLiteral("emissor-pedido")),
               app::opcaoDaPasta(pastaDoPrograma))
          .arg(id));
}

// Per note, as the one below: its items by IX_COMPRAS_ITENS_IDCOMPRA or IX_PEDIDO_ITENS_IDPEDIDO.
bool TSPED_PC::NotaPossuiST(int id, Documento documento) {
  const QString sql = documento == Documento::compra ? QStringLiteral(
                                                           "select i.cst from compras_itens i\n"
                                                           "where i.idcompra = :pID\n"
                                                           "and i.base_icms_st > 0")
                                                     : QStringLiteral(
                                                           "select i.cst from pedido_itens i\n"
                                                           "where i.idpedido = :pID\n"
                                                           "and i.base_icms_st > 0\n") +
                                                           ItemDaNota();
  app::SqlQuery consulta(conexao_, sql);
  consulta.params().setValue(QStringLiteral("pID"), id);
  for (const auto& linha : consulta.open().rows) {
    if (SituacaoEntre(utf8(linha.at(0).toString()), {"10", "60", "70"})) return true;
  }
  return false;
}

bool TSPED_PC::NotaPossuiIPI(int id, Documento documento) {
  const QString sql = documento == Documento::compra
                          ? QStringLiteral(
                                "select first 1 i.id from compras_itens i\n"
                                "where i.idcompra = :pID\n"
                                "and i.valor_ipi > 0")
                          : QStringLiteral(
                                "select first 1 i.id from pedido_itens i\n"
                                "where i.idpedido = :pID\n"
                                "and i.valor_ipi > 0\n") +
                                ItemDaNota();
  app::SqlQuery consulta(conexao_, sql);
  consulta.params().setValue(QStringLiteral("pID"), id);
  return !consulta.open().rows.empty();
}

// ---------------------------------------------------------------------------------------------
// The rules block C applies alike to each note and to its consolidations

QString pc::sqlEncargos(const QString& juncoes, const QString& condicao,
                        TSPED_PC::Documento documento, const QString& grupo,
                        const QString& outras) {
  const bool compra = documento == TSPED_PC::Documento::compra;
  const QString nota = compra ? QStringLiteral("c") : QStringLiteral("p");
  // A purchase's note shares no discount of an order, and its other charges are valor_outros.
  const QString encargos =
      compra ? QStringLiteral(
                   "cast(0 as numeric(18,4)) as desconto_total,\n"
                   "cast(0 as numeric(18,4)) as desconto_pedido,\n"
                   "coalesce(c.valor_outros, 0) as outros_pedido,\n"
                   "coalesce(c.valor_frete, 0) as frete_pedido,\n"
                   "coalesce(c.valor_seguro, 0) as seguro_pedido")
             : QStringLiteral("coalesce(i.desconto_total, 0) as desconto_total,\n") +
                   EncargosDoPedido();
  return QStringLiteral("select i.id,%1.id as nota,").arg(nota) + ValorBrutoDoItem() +
         QStringLiteral(" as valor_bruto,\n") + encargos + QStringLiteral(",\n") + grupo +
         (outras.isEmpty() ? QString() : QStringLiteral(",\n") + outras) + QStringLiteral("\n") +
         juncoes + condicao + QStringLiteral("order by %1.id,i.id").arg(nota);
}

void TSPED_PC::percorreEncargos(
    app::Cursor& linhas, const std::function<void()>& le,
    const std::function<void(const std::vector<PartesDaLinha>&)>& reparte) {
  const LinhaDoCursor linha(linhas);
  struct LinhaDaNota {
    std::int64_t grupo;
    fiscal::Money descontoRateado;
  };
  std::vector<LinhaDaNota> daNota;
  std::vector<fiscal::Money> pesos;
  std::vector<PartesDaLinha> partes;
  fiscal::EncargosDoPedido pedido;
  const auto fechaNota = [&] {
    const std::vector<fiscal::ParteDoItem> rateio = fiscal::RateioDoPedido(pedido, pesos);
    partes.clear();
    for (std::size_t i = 0; i < daNota.size(); ++i) {
      const fiscal::ParteDoItem& parte = rateio[i];
      partes.push_back({parte.frete + parte.seguro + parte.outros,
                        daNota[i].descontoRateado + parte.desconto, daNota[i].grupo});
    }
    reparte(partes);
    daNota.clear();
    pesos.clear();
    pedido = {};
  };
  std::int64_t nota = 0;
  for (; !linhas.eof(); linhas.next()) {
    if (!daNota.empty() && linha.inteiro("nota") != nota) fechaNota();
    nota = linha.inteiro("nota");
    pedido.desconto = linha.valor("desconto_pedido");
    pedido.outros = linha.valor("outros_pedido");
    pedido.frete = linha.valor("frete_pedido");
    pedido.seguro = linha.valor("seguro_pedido");
    pedido.descontoJaRateado += linha.valor("desconto_total");
    daNota.push_back({linha.inteiro("grupo"), linha.valor("desconto_total")});
    // The item's value before discounts, as the note's items weigh in what it shares.
    pesos.push_back(linha.valor("valor_bruto"));
    le();
  }
  if (!daNota.empty()) fechaNota();
}

std::map<std::int64_t, TSPED_PC::PartesDaLinha> TSPED_PC::encargosDosItens(
    const Periodo& periodo, const QString& sql,
    const std::vector<std::pair<QString, QVariant>>& valores) const {
  const auto linhas = periodo.percorre(sql, valores);
  const LinhaDoCursor linha(*linhas);
  std::map<std::int64_t, PartesDaLinha> partes;
  std::vector<std::int64_t> ids;
  percorreEncargos(
      *linhas, [&] { ids.push_back(linha.inteiro("id")); },
      [&](const std::vector<PartesDaLinha>& daNota) {
        for (std::size_t i = 0; i < daNota.size(); ++i) {
          const PartesDaLinha& daLinha = daNota[i];
          // A row without shares is the one the map does not hold: a month's rows are not all
          // kept.
          if (!daLinha.encargos.isZero() || !daLinha.desconto.isZero() || daLinha.grupo != 0)
            partes[ids[i]] = daLinha;
        }
        ids.clear();
      });
  return partes;
}

fiscal::Money TSPED_PC::ReceitaDaVenda(fiscal::Money valor, const PartesDaLinha& partes) {
  return valor - partes.desconto + partes.encargos;
}

fiscal::Money TSPED_PC::BaseDaVenda(fiscal::Money base, fiscal::Money encargos,
                                    bool encargosNaBase) {
  return base > fiscal::Money() && !encargosNaBase ? base + encargos : base;
}

fiscal::Money TSPED_PC::ContribuicaoDaVenda(fiscal::Money valor, fiscal::Money base,
                                            double aliquota, fiscal::Money encargos,
                                            bool encargosNaBase) {
  if (encargosNaBase || encargos.isZero() || valor.isZero()) return valor;
  return ValorPelaAliquota(base, aliquota);
}

fiscal::DateTime TSPED_PC::CreditoSemIcmsDesde() {
  return *fiscal::DateTime::fromDate(2023, 5, 1);
}

fiscal::Money TSPED_PC::BaseDoCredito(fiscal::Money base, fiscal::Money encargos,
                                      const QString& cfop, fiscal::Money icms,
                                      fiscal::DateTime inicioDoPeriodo) {
  if (cfop.trimmed().startsWith(u'3') || base <= fiscal::Money()) return base;
  const fiscal::Money semIcms =
      inicioDoPeriodo.datePart() >= CreditoSemIcmsDesde() ? icms : fiscal::Money();
  return std::max(base + encargos - semIcms, fiscal::Money());
}

}  // namespace fiscalfiles
