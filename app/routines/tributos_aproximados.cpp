#include "app/routines/tributos_aproximados.h"

#include <QByteArray>
#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

#include "app/routines/comando_do_shell.h"
#include "app/routines/impostos_do_item.h"

namespace app {

namespace {

QString digitos(const QString& texto) {
  QString saida;
  for (const QChar c : texto)
    if (c.isDigit()) saida += c;
  return saida;
}

QString texto(const QByteArray& linha) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString lido = utf8.decode(linha);
  return utf8.hasError() ? QString::fromLatin1(linha) : lido;
}

double aliquota(const QString& campo, int numero, const char* nome) {
  bool ok = false;
  const double valor = QString(campo).trimmed().replace(u',', u'.').toDouble(&ok);
  if (!ok || valor < 0 || valor > 100) {
    throw std::runtime_error(
        QStringLiteral("linha %1: a alíquota %2 \"%3\" não é um número de 0 a 100")
            .arg(numero)
            .arg(QString::fromUtf8(nome), campo)
            .toStdString());
  }
  return valor;
}

}  // namespace

std::vector<IBPTaxItem> LeTabelaIBPT(const std::filesystem::path& arquivo) {
  const QString nome = QString::fromStdString(arquivo.string());
  QFile file(nome);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(QStringLiteral("A tabela do IBPT %1 não pôde ser aberta: %2")
                                 .arg(nome, file.errorString())
                                 .toStdString());
  }
  std::vector<IBPTaxItem> itens;
  int numero = 0;
  try {
    while (!file.atEnd()) {
      ++numero;
      const QString linha = texto(file.readLine()).trimmed();
      if (linha.isEmpty()) continue;
      if (numero == 1 && linha.startsWith(QLatin1String("codigo"), Qt::CaseInsensitive)) continue;
      const QStringList campos = linha.split(u';');
      if (campos.size() < 8) {
        throw std::runtime_error(
            QStringLiteral("linha %1: %2 campos separados por \";\", e a tabela tem ao menos 8")
                .arg(numero)
                .arg(campos.size())
                .toStdString());
      }
      IBPTaxItem item;
      item.NCM = digitos(campos[0]);
      if (item.NCM.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("linha %1: sem o código (primeiro campo)").arg(numero).toStdString());
      }
      item.Excecao = campos[1].trimmed();
      item.Tabela = campos[2].trimmed().toInt();
      item.Descricao = campos[3].trimmed();
      item.NacionalFederal = aliquota(campos[4], numero, "nacional federal");
      item.ImportadosFederal = aliquota(campos[5], numero, "federal dos importados");
      item.Estadual = aliquota(campos[6], numero, "estadual");
      item.Municipal = aliquota(campos[7], numero, "municipal");
      itens.push_back(item);
    }
  } catch (const std::runtime_error& erro) {
    throw std::runtime_error(QStringLiteral("A tabela do IBPT %1 não foi lida, %2.")
                                 .arg(nome, QString::fromUtf8(erro.what()))
                                 .toStdString());
  }
  if (itens.empty()) {
    throw std::runtime_error(
        QStringLiteral("A tabela do IBPT %1 não tem nenhuma linha de alíquotas.")
            .arg(nome)
            .toStdString());
  }
  return itens;
}

int GravaTabelaIBPT(Database& database, const std::vector<IBPTaxItem>& itens) {
  Transaction transaction(database);
  int gravados = 0;
  for (const IBPTaxItem& item : itens) {
    if (item.Tabela != 0) continue;
    database.execute(
        QStringLiteral("update or insert into NCM (CODIGO, EXCECAO, TABELA, ALIQ_NACIONAL, "
                       "ALIQ_IMPORTACAO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL, DESCRICAO, FONTE) values "
                       "(?, ?, ?, ?, ?, ?, ?, ?, 'IBPT') matching (CODIGO, EXCECAO)"),
        {item.NCM, item.Excecao.isEmpty() ? 0 : item.Excecao.toInt(), item.Tabela,
         item.NacionalFederal, item.ImportadosFederal, item.Estadual, item.Municipal,
         item.Descricao.left(512)});
    ++gravados;
  }
  transaction.commit();
  return gravados;
}

bool NotaAConsumidor(bool nfce, const QString& cnpjCpf, const QString& inscricaoEstadual,
                     const QString& uf, const QString& escolha) {
  return nfce || consumidorFinal(escolha, inscricaoDoDestinatario(cnpjCpf, inscricaoEstadual, uf));
}

QStringList ncmsSemTributosAproximados(Database& database, int pedido) {
  // The items by IX_PEDIDO_ITENS_IDPEDIDO; each NCM row by its key (code, exception).
  QSqlQuery itens = database.execute(
      QStringLiteral("select pr.codigo_ncm from pedido_itens i "
                     "join produtos pr on pr.id = i.idproduto "
                     "left join ncm n on n.codigo = pr.codigo_ncm "
                     "and n.excecao = coalesce(pr.excecao_ncm, 0) "
                     "where i.idpedido = ? and i.cancelado = 'N' and n.aliq_nacional is null "
                     "order by i.num_item, i.id"),
      {pedido});
  QStringList ncms;
  while (itens.next()) {
    const QString ncm = itens.value(0).toString().trimmed();
    const QString nomeado = ncm.isEmpty() ? QStringLiteral("(sem NCM)") : ncm;
    if (!ncms.contains(nomeado)) ncms << nomeado;
  }
  return ncms;
}

std::optional<QString> avisoDosTributosAproximados(Database& database, int pedido, bool nfce,
                                                   const std::filesystem::path& pastaDoPrograma) {
  // The order by its primary key.
  QSqlQuery destinatario = database.execute(
      QStringLiteral("select p.cnpjcpf, p.inscest, p.uf_end_entrega, p.consumidor_final "
                     "from pedido p where p.id = ?"),
      {pedido});
  if (!destinatario.next() ||
      !NotaAConsumidor(nfce, destinatario.value(0).toString(), destinatario.value(1).toString(),
                       destinatario.value(2).toString(), destinatario.value(3).toString()))
    return std::nullopt;
  const QStringList ncms = ncmsSemTributosAproximados(database, pedido);
  if (ncms.isEmpty()) return std::nullopt;
  return QStringLiteral(
             "Aviso: a tabela do IBPT não tem no banco as alíquotas aproximadas dos tributos do "
             "NCM %1 deste pedido, e a nota ao consumidor sai sem o valor aproximado dos tributos "
             "(Lei 12.741/2012). Baixe a tabela do seu estado no sítio do IBPT (De Olho no "
             "Imposto), carregue-a com %2 %3 tabela-ibpt ARQUIVO.csv e grave os itens do pedido "
             "de novo.")
      .arg(ncms.join(QStringLiteral(", ")),
           programaDaPasta(pastaDoPrograma, QStringLiteral("emissor-pedido")),
           opcaoDaPasta(pastaDoPrograma));
}

}  // namespace app
