#include "app/routines/cnpj_da_empresa.h"

#include <QSqlQuery>
#include <QVariant>

#include <string>

#include "app/routines/library_text.h"

namespace app {

namespace {

std::string digitos(const QString& texto) {
  return SomenteNumeros(texto.toStdString());
}

// "11.222.333/0001-81".
QString comMascara(const std::string& cnpj) {
  const QString c = QString::fromStdString(cnpj);
  return QStringLiteral("%1.%2.%3/%4-%5")
      .arg(c.mid(0, 2), c.mid(2, 3), c.mid(5, 3), c.mid(8, 4), c.mid(12, 2));
}

}  // namespace

std::optional<QString> RecusaCnpjDeOutraEmpresa(const Database& database, int idEmpresa,
                                                const QString& cnpj, CadastroDaEmpresa cadastro) {
  const std::string novo = digitos(cnpj);
  if (novo.size() != 14) return std::nullopt;
  // The company rows are few, and kept with or without the mask: each is compared by its digits.
  QSqlQuery linhas = database.execute(
      QStringLiteral("select id, razao_social, cnpj_cpf from empresa order by id"));
  std::optional<int> outra;
  QString razaoDaOutra;
  while (linhas.next()) {
    if (digitos(linhas.value(2).toString()) != novo) continue;
    const int id = linhas.value(0).toInt();
    if (id == idEmpresa) return std::nullopt;  // the row keeps the CNPJ it has
    if (!outra) {
      outra = id;
      razaoDaOutra = linhas.value(1).toString().trimmed();
    }
  }
  if (!outra) return std::nullopt;
  const QString recusa =
      QStringLiteral(
          "O CNPJ %1 já é o da empresa %2 (%3): cada estabelecimento é uma empresa "
          "só no programa, e nada foi gravado. ")
          .arg(comMascara(novo))
          .arg(*outra)
          .arg(razaoDaOutra);
  const QString raiz = comMascara(novo).left(10);
  if (cadastro == CadastroDaEmpresa::arquivo) {
    return recusa + QStringLiteral(
                        "Para gravar de novo os dados da empresa %1, use --id-empresa "
                        "%1. Uma filial tem o CNPJ dela (a raiz %2 com o número do "
                        "estabelecimento, como /0002): informe-o em CNPJ na seção "
                        "[EMPRESA] do arquivo da filial e grave-o com emissor-criabanco "
                        "--pasta PASTA --empresa ARQUIVO.ini --id-empresa N (N um "
                        "número de empresa que ainda não existe).")
                        .arg(*outra)
                        .arg(raiz);
  }
  return recusa + QStringLiteral(
                      "Para alterar os dados da empresa %1, altere a própria empresa "
                      "%1. Uma filial é cadastrada como uma empresa nova com o CNPJ "
                      "dela (a raiz %2 com o número do estabelecimento, como /0002).")
                      .arg(*outra)
                      .arg(raiz);
}

}  // namespace app
