#include "app/routines/nfe_inutilizacao.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "app/data/client_dataset.h"
#include "app/data/display_format.h"

namespace app {

namespace {

const QString kColunas = QStringLiteral(
    "select idempresa, cnpj, ambiente, modelo, serie, ano, numero_inicial, numero_final, "
    "protocolo, data_homologacao, justificativa from nfe_inutilizacao ");

std::vector<FaixaInutilizada> faixas(QSqlQuery consulta) {
  std::vector<FaixaInutilizada> lidas;
  while (consulta.next()) {
    FaixaInutilizada f;
    f.idEmpresa = consulta.value(0).toInt();
    f.cnpj = consulta.value(1).toString().trimmed();
    f.ambiente = consulta.value(2).toInt();
    f.modelo = consulta.value(3).toInt();
    f.serie = consulta.value(4).toInt();
    f.ano = consulta.value(5).toInt();
    f.inicio = consulta.value(6).toInt();
    f.fim = consulta.value(7).toInt();
    f.protocolo = consulta.value(8).toString().trimmed();
    f.data = fromQDateTime(consulta.value(9).toDateTime());
    f.justificativa = consulta.value(10).toString();
    lidas.push_back(std::move(f));
  }
  return lidas;
}

}  // namespace

void GravaFaixaInutilizada(Database& database, const FaixaInutilizada& f) {
  Transaction transacao(database);
  const bool gravada =
      database
          .execute(QStringLiteral("select 1 from nfe_inutilizacao where cnpj = :pCnpj and "
                                  "ambiente = :pAmbiente and modelo = :pModelo and serie = "
                                  ":pSerie and numero_inicial = :pInicio and numero_final = :pFim"),
                   {f.cnpj, f.ambiente, f.modelo, f.serie, f.inicio, f.fim})
          .next();
  if (!gravada) {
    database.execute(
        QStringLiteral(
            "insert into nfe_inutilizacao (id, idempresa, cnpj, ambiente, modelo, serie, ano, "
            "numero_inicial, numero_final, protocolo, data_homologacao, justificativa) values "
            "(gen_id(SEQ_NFE_INUTILIZACAO, 1), :pEmpresa, :pCnpj, :pAmbiente, :pModelo, :pSerie, "
            ":pAno, :pInicio, :pFim, :pProtocolo, :pData, :pJustificativa)"),
        {f.idEmpresa, f.cnpj, f.ambiente, f.modelo, f.serie, f.ano, f.inicio, f.fim, f.protocolo,
         toQDateTime(f.data), f.justificativa.left(255)});
  }
  transacao.commit();
}

std::vector<FaixaInutilizada> FaixasInutilizadas(Database& database, const QString& cnpj,
                                                 int ambiente, int modelo, int serie, int inicio,
                                                 int fim) {
  return faixas(database.execute(
      kColunas + QStringLiteral("where cnpj = :pCnpj and ambiente = :pAmbiente and modelo = "
                                ":pModelo and serie = :pSerie and numero_inicial <= :pFim and "
                                "numero_final >= :pInicio order by numero_inicial"),
      {cnpj, ambiente, modelo, serie, fim, inicio}));
}

std::vector<FaixaInutilizada> FaixasInutilizadasNoPeriodo(Database& database, int idEmpresa,
                                                          int ambiente, fiscal::DateTime de,
                                                          fiscal::DateTime ate) {
  return faixas(database.execute(
      kColunas + QStringLiteral("where idempresa = :pEmpresa and ambiente = :pAmbiente and "
                                "data_homologacao >= :pDe and data_homologacao < :pAte order by "
                                "data_homologacao, modelo, serie, numero_inicial"),
      {idEmpresa, ambiente, toQDateTime(de.datePart()), toQDateTime(ate.datePart().plusDays(1))}));
}

QString NumerosDaFaixa(int inicio, int fim) {
  return inicio == fim ? QStringLiteral("o número %1").arg(inicio)
                       : QStringLiteral("os números %1 a %2").arg(inicio).arg(fim);
}

QString DescreveFaixasInutilizadas(const std::vector<FaixaInutilizada>& faixas) {
  constexpr std::size_t kListadas = 10;
  QStringList itens;
  for (std::size_t i = 0; i < faixas.size() && i < kListadas; ++i) {
    const FaixaInutilizada& f = faixas[i];
    itens << QStringLiteral("%1 da série %2 (protocolo %3, de %4)")
                 .arg(NumerosDaFaixa(f.inicio, f.fim))
                 .arg(f.serie)
                 .arg(f.protocolo, defaultDateText(f.data));
  }
  if (faixas.size() > kListadas) itens << QStringLiteral("mais %1").arg(faixas.size() - kListadas);
  if (itens.size() <= 1) return itens.join(QString());
  const QString ultimo = itens.takeLast();
  return itens.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultimo;
}

}  // namespace app
