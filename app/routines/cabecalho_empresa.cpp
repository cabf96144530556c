#include "app/routines/cabecalho_empresa.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "fiscal/base/validation/masks.h"

namespace app {

CabecalhoEmpresa LeCabecalhoEmpresa(Database& database, int idEmpresa) {
  QSqlQuery query = database.execute(
      QStringLiteral("select e.razao_social, e.cnpj_cpf, e.endereco, e.numero, e.bairro, "
                     "e.cidade, e.uf, e.cep, e.telefone from empresa e where e.id = :pID"),
      {idEmpresa});
  CabecalhoEmpresa cabecalho;
  if (!query.next()) return cabecalho;
  const auto texto = [&query](int column) { return query.value(column).toString().trimmed(); };
  cabecalho.razaoSocial = texto(0);
  QString digitos;
  for (const QChar c : texto(1)) {
    if (c.isDigit()) digitos += c;
  }
  if (!digitos.isEmpty()) {
    cabecalho.documento =
        (digitos.size() == 11 ? QStringLiteral("CPF: ") : QStringLiteral("CNPJ: ")) +
        QString::fromStdString(fiscal::MaskCNPJOrCPF(digitos.toStdString()));
  }
  QStringList rua;
  for (const QString& parte : {texto(2), texto(3), texto(4)}) {
    if (!parte.isEmpty()) rua << parte;
  }
  cabecalho.endereco = rua.join(QStringLiteral(", "));
  QString cidade = texto(5);
  if (!texto(6).isEmpty())
    cidade += (cidade.isEmpty() ? QString() : QStringLiteral(" - ")) + texto(6);
  if (!texto(7).isEmpty()) cidade += QStringLiteral("  CEP: ") + texto(7);
  cabecalho.cidade = cidade.trimmed();
  if (!texto(8).isEmpty()) cabecalho.telefone = QStringLiteral("Fone: ") + texto(8);
  return cabecalho;
}

}  // namespace app
