#include "app/routines/regime_da_empresa.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/routines/comando_do_shell.h"

namespace app {

namespace {

// The document as the refusal names it.
QString nomeDo(DocumentoDoRegime documento) {
  switch (documento) {
    case DocumentoDoRegime::nota:
      return QStringLiteral("A nota não foi gerada");
    case DocumentoDoRegime::efdIcmsIpi:
      return QStringLiteral("A EFD ICMS/IPI não foi gerada");
    case DocumentoDoRegime::efdContribuicoes:
      return QStringLiteral("A EFD-Contribuições não foi gerada");
    case DocumentoDoRegime::sintegra:
      return QStringLiteral("O arquivo do Sintegra não foi gerado");
  }
  return {};
}

// The regime of the row's code, with the note's code: "1 Simples Nacional".
QString nomeDoRegime(int crtDaEmpresa) {
  switch (crtDaEmpresa) {
    case 0:
      return QStringLiteral("1 Simples Nacional");
    case 1:
      return QStringLiteral("2 Simples Nacional com excesso de sublimite");
    case 2:
      return QStringLiteral("3 regime normal");
    default:
      return QStringLiteral("desconhecido (%1)").arg(crtDaEmpresa);
  }
}

}  // namespace

ERegimeRecusado::ERegimeRecusado(const QString& message)
    : std::runtime_error(message.toStdString()) {}

std::optional<int> crtDaEmpresaPelaNota(int crtDaNota) {
  if (crtDaNota < 1 || crtDaNota > 3) return std::nullopt;
  return crtDaNota - 1;
}

std::optional<QString> recusaPeloRegime(const Database& database, int empresa,
                                        DocumentoDoRegime documento,
                                        const std::filesystem::path& pastaDoPrograma) {
  // By PK_EMPRESA.
  QSqlQuery linha = database.execute(
      QStringLiteral("select CRT, CRT_A_CONFIRMAR from EMPRESA where ID = ?"), {empresa});
  if (!linha.next()) return std::nullopt;
  const int crt = linha.value(0).toInt();
  if (linha.value(1).toString().trimmed() == QStringLiteral("S")) {
    const QString criabanco =
        programaDaPasta(pastaDoPrograma, QStringLiteral("emissor-criabanco")) + QLatin1Char(' ') +
        opcaoDaPasta(pastaDoPrograma);
    // Only company 1 is written from the company file.
    const QString peloArquivo =
        empresa == 1 ? QStringLiteral(
                           "Grave de novo o arquivo da empresa com o CRT certo (1 "
                           "Simples Nacional, 2 Simples Nacional com excesso de "
                           "sublimite, 3 regime normal): %1 --empresa ARQUIVO.ini; ou "
                           "confirme-o com ")
                           .arg(criabanco)
                     : QStringLiteral(
                           "Confirme-o (CRT 1 Simples Nacional, 2 Simples Nacional "
                           "com excesso de sublimite, 3 regime normal) com ");
    // What the row holds: a 1 is the code an earlier version wrote for the Simples Nacional;
    // another code to confirm is one an upgrade could not tell from a reading of notes the
    // company did not issue.
    const QString gravado =
        crt == 1 ? QStringLiteral(
                       "O CRT gravado para ela é 1, que as versões anteriores do programa usavam "
                       "para o Simples Nacional (1 na nota) e esta usa para o Simples Nacional "
                       "com excesso de sublimite (2 na nota), e as notas da empresa não dizem com "
                       "certeza qual é o regime")
                 : QStringLiteral(
                       "O CRT gravado para ela é o de %1 na nota, mas uma atualização do banco "
                       "de dados pode tê-lo tirado de notas guardadas com os pedidos da empresa "
                       "que não foram emitidas por ela, e não se sabe se é o que a empresa tinha")
                       .arg(nomeDoRegime(crt));
    return QStringLiteral(
               "%1: o regime tributário da empresa %2 precisa ser confirmado. %3; nenhuma nota e "
               "nenhum arquivo fiscal da empresa é feito até que ele seja confirmado. %4%5 "
               "--confirma-regime CRT --id-empresa %2")
        .arg(nomeDo(documento))
        .arg(empresa)
        .arg(gravado, peloArquivo, criabanco);
  }
  if (documento == DocumentoDoRegime::efdContribuicoes && (crt == 0 || crt == 1)) {
    return QStringLiteral(
               "A empresa %1 é optante pelo Simples Nacional (CRT %2 na NF-e): as empresas do "
               "Simples Nacional não entregam a EFD-Contribuições (IN RFB 1.252/2012, art. 5º), "
               "que não foi gerada.")
        .arg(empresa)
        .arg(crt + 1);
  }
  return std::nullopt;
}

void confirmaRegime(Database& database, int empresa, int crtDaNota) {
  const std::optional<int> crt = crtDaEmpresaPelaNota(crtDaNota);
  if (!crt) {
    throw ERegimeRecusado(QStringLiteral("CRT inválido: %1 (1 Simples Nacional, 2 Simples "
                                         "Nacional com excesso de sublimite, 3 regime normal).")
                              .arg(crtDaNota));
  }
  Transaction transaction(database);
  if (!database.execute(QStringLiteral("select 1 from EMPRESA where ID = ?"), {empresa}).next())
    throw ERegimeRecusado(QStringLiteral("Empresa %1 não encontrada.").arg(empresa));
  database.execute(
      QStringLiteral("update EMPRESA set CRT = ?, CRT_A_CONFIRMAR = null where ID = ?"),
      {*crt, empresa});
  transaction.commit();
}

fiscal::TpcnCRT regimeDaNota(const QString& crtDaEmpresa) {
  using namespace fiscal;
  bool numero = false;
  const int codigo = crtDaEmpresa.trimmed().toInt(&numero);
  if (!numero || codigo < 0 || codigo > 2) return crtRegimeNormal;
  const TpcnCRT regimes[] = {crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal};
  return regimes[codigo];
}

fiscal::TpcnCRT regimeDaNotaDaEmpresa(const Database& database, int empresa) {
  QSqlQuery regime =
      database.execute(QStringLiteral("select e.crt from empresa e where e.id = ?"), {empresa});
  return regimeDaNota(regime.next() ? regime.value(0).toString() : QString());
}

}  // namespace app
