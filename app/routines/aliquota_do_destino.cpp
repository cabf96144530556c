#include "app/routines/aliquota_do_destino.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include "fiscal/base/codes/state_tables.h"

namespace app {

std::optional<double> aliquotaInternaDoDestino(const Database& database, const QString& ufOrigem,
                                               const QString& ufDestino, double aliquotaOrigem,
                                               QDate data) {
  const std::optional<InternaDoDestino> interna =
      internaDoDestino(database, ufOrigem, ufDestino, aliquotaOrigem, data);
  if (!interna) return std::nullopt;
  return interna->aliquota;
}

std::optional<InternaDoDestino> internaDoDestino(const Database& database, const QString& ufOrigem,
                                                 const QString& ufDestino, double aliquotaOrigem,
                                                 QDate data) {
  // By IX_PROD_IMP_DIFAL_UFS (UF_ORIGEM, UF_DESTINO, ALIQ_ORIGEM): the shop's own row first, then
  // the general rows of the destination, each the latest in effect on the date.
  QSqlQuery query =
      database.execute(QStringLiteral("select d.aliq_destino, d.uf_origem from prod_imp_difal d "
                                      "where ((d.uf_origem = ? and d.aliq_origem = ?) "
                                      "or (d.uf_origem = '**' and d.aliq_origem = 0)) "
                                      "and d.uf_destino = ? and d.aliq_destino > 0 "
                                      "and (d.vigencia is null or d.vigencia <= ?) "
                                      "order by case when d.uf_origem = '**' then 1 else 0 end, "
                                      "d.vigencia desc nulls last"),
                       {ufOrigem.trimmed(), aliquotaOrigem, ufDestino.trimmed(), data});
  if (!query.next()) return std::nullopt;
  return InternaDoDestino{query.value(0).toDouble(),
                          query.value(1).toString().trimmed() == QLatin1String("**")};
}

double fundoGeralDoDestino(const Database& database, const QString& ufDestino, QDate data) {
  // By IX_PROD_IMP_DIFAL_UFS: the general row in effect on the date, the one the rate comes from.
  QSqlQuery query = database.execute(
      QStringLiteral("select first 1 coalesce(d.fcp, 0) from prod_imp_difal d "
                     "where d.uf_origem = '**' and d.aliq_origem = 0 and d.uf_destino = ? "
                     "and d.aliq_destino > 0 and (d.vigencia is null or d.vigencia <= ?) "
                     "order by d.vigencia desc nulls last"),
      {ufDestino.trimmed(), data});
  return query.next() ? query.value(0).toDouble() : 0;
}

QString faltaAliquotaDoDestino(const QString& ufDestino) {
  return QStringLiteral(
             "não tem a alíquota interna do estado de destino (%1), nem na linha do produto "
             "para esse estado nem na tabela das alíquotas internas dos estados: informe-a no "
             "cadastro do produto, aba \"Aliquotas para NFe\", campo \"Alíquota interna do "
             "destino\" da linha de %1")
      .arg(ufDestino.trimmed());
}

QString aliquotaGeralDaTabela(const QString& ufDestino) {
  return QStringLiteral("alíquota interna geral de %1 (tabela)").arg(ufDestino.trimmed());
}

std::optional<QString> aliquotaGeralDoItem(const Database& database, int idItem) {
  // The item by its key; its order and company by theirs; the product's rows for the state by
  // IX_PRODUTO_ALIQUOTA_PRODUTO_UF. Which row of the table gave the rate is the rule's own
  // question (internaDoDestino), asked again with the rate of origin the item was priced at and
  // the order's day.
  QSqlQuery query = database.execute(
      QStringLiteral(
          "select coalesce(nullif(i.aliq_interno, 0), i.aliq_icms_st), p.uf_end_entrega, e.uf, "
          "coalesce((select first 1 a.aliquota from produto_aliquota a "
          "where a.idproduto = i.idproduto and a.uf = p.uf_end_entrega order by a.id), "
          "i.aliq_icms), cast(p.data_pedido as date) "
          "from pedido_itens i join pedido p on p.id = i.idpedido "
          "join empresa e on e.id = p.idempresa "
          "where i.id = ? and (i.aliq_interno > 0 or i.aliq_icms_st > 0) "
          "and p.uf_end_entrega is not null and p.uf_end_entrega <> e.uf "
          "and not exists (select 1 from produto_aliquota a where a.idproduto = i.idproduto "
          "and a.uf = p.uf_end_entrega and a.aliquota_st > 0)"),
      {idItem});
  if (!query.next()) return std::nullopt;
  const QString ufDestino = query.value(1).toString();
  const QDate dia = query.value(4).isNull() ? QDate::currentDate() : query.value(4).toDate();
  const std::optional<InternaDoDestino> interna = internaDoDestino(
      database, query.value(2).toString(), ufDestino, query.value(3).toDouble(), dia);
  if (!interna || !interna->geral) return std::nullopt;
  return QStringLiteral("%1: %2 %")
      .arg(aliquotaGeralDaTabela(ufDestino),
           QString::number(query.value(0).toDouble(), 'f', 2).replace(u'.', u','));
}

namespace {

QString dia(QDate data) {
  return data.toString(QStringLiteral("dd/MM/yyyy"));
}

// A rate as the section writes it: digits, and up to two decimals after "," or ".".
std::optional<double> aliquotaEscrita(const QString& texto) {
  static const QRegularExpression forma(QStringLiteral("^\\d{1,3}([.,]\\d{1,2})?$"));
  const QString t = texto.trimmed();
  if (!forma.match(t).hasMatch()) return std::nullopt;
  const double valor = QString(t).replace(u',', u'.').toDouble();
  if (!(valor > 0 && valor <= 100)) return std::nullopt;
  return valor;
}

std::optional<QDate> diaEscrito(const QString& texto) {
  static const QRegularExpression forma(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
  const QString t = texto.trimmed();
  if (!forma.match(t).hasMatch()) return std::nullopt;
  const QDate data = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!data.isValid()) return std::nullopt;
  return data;
}

}  // namespace

std::vector<AliquotaInternaLida> leAliquotasInternas(const QString& conteudo,
                                                     const QString& nomeDoArquivo, QDate hoje) {
  std::vector<AliquotaInternaLida> lidas;
  bool naSecao = false;
  const QStringList linhas = conteudo.split(u'\n');
  for (qsizetype i = 0; i < linhas.size(); ++i) {
    const QString linha = linhas[i].trimmed();
    if (linha.startsWith(u'[')) {
      naSecao = linha.compare(QLatin1String("[ALIQUOTAS_INTERNAS]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!naSecao || linha.isEmpty() || linha.startsWith(u';') || linha.startsWith(u'#')) continue;
    const int numero = static_cast<int>(i) + 1;
    const auto recusa = [&](const QString& motivo) {
      return EAliquotasInternas(
          QStringLiteral("%1, seção [ALIQUOTAS_INTERNAS], linha \"%2\" (linha %3 do arquivo): "
                         "%4; escreva a sigla do estado e a alíquota interna geral dele, maior que "
                         "0 e até 100, com até duas casas decimais, e, se ela não vale desde hoje, "
                         "o dia em que começa (por exemplo MG=18 ou BA=20,5;07/02/2024).")
              // One call: a "%3" the file wrote is shown as written, never replaced.
              .arg(nomeDoArquivo, linha, QString::number(numero), motivo)
              .toStdString());
    };
    const qsizetype igual = linha.indexOf(u'=');
    const QString chave = igual < 0 ? linha : linha.left(igual).trimmed();
    const QString valor = igual < 0 ? QString() : linha.mid(igual + 1).trimmed();
    AliquotaInternaLida lida;
    lida.uf = chave.toUpper();
    lida.linha = numero;
    lida.texto = linha;
    // EX is a valid abbreviation of the layout but no state with a rate of its own.
    if (lida.uf.size() != 2 || fiscal::UFToCodigoIBGE(lida.uf.toStdString()) <= 0)
      throw recusa(QStringLiteral("\"%1\" não é a sigla de um estado").arg(chave));
    const QStringList partes = valor.split(u';');
    if (partes.size() > 2)
      throw recusa(QStringLiteral("depois da alíquota vem só o dia em que ela começa"));
    const std::optional<double> aliquota = aliquotaEscrita(partes.front());
    if (!aliquota) {
      throw recusa(QStringLiteral("a alíquota \"%1\" não é um número maior que 0 e até 100 com "
                                  "até duas casas decimais")
                       .arg(partes.front().trimmed()));
    }
    lida.aliquota = *aliquota;
    lida.vigencia = hoje;
    if (partes.size() == 2) {
      const std::optional<QDate> data = diaEscrito(partes[1]);
      if (!data) {
        throw recusa(
            QStringLiteral("o dia \"%1\" não é uma data dd/mm/aaaa").arg(partes[1].trimmed()));
      }
      lida.vigencia = *data;
      lida.datada = true;
    }
    for (const AliquotaInternaLida& antes : lidas) {
      if (antes.uf == lida.uf && antes.vigencia == lida.vigencia) {
        throw recusa(QStringLiteral("%1 já tem a alíquota da linha %2 para o dia %3")
                         .arg(lida.uf)
                         .arg(antes.linha)
                         .arg(dia(lida.vigencia)));
      }
    }
    lidas.push_back(lida);
  }
  return lidas;
}

std::vector<AliquotaInternaLida> leAliquotasInternas(const std::filesystem::path& arquivo,
                                                     QDate hoje) {
  const QString nome = QString::fromStdString(arquivo.string());
  QFile file(nome);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EAliquotasInternas(QStringLiteral("O arquivo %1 não pôde ser aberto: %2.")
                                 .arg(nome, file.errorString())
                                 .toStdString());
  }
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString texto = utf8.decode(bytes);
  if (utf8.hasError()) texto = QString::fromLatin1(bytes);
  return leAliquotasInternas(texto, QString::fromStdString(arquivo.filename().string()), hoje);
}

int gravaAliquotasInternas(Database& database, const std::vector<AliquotaInternaLida>& aliquotas,
                           const QString& nomeDoArquivo, QDate hoje) {
  Transaction transacao(database);
  const QString fonte = QStringLiteral("%1, importado em %2").arg(nomeDoArquivo, dia(hoje));
  int gravadas = 0;
  for (const AliquotaInternaLida& a : aliquotas) {
    // A line without its day is the rate the shop keeps typing: once the table holds that rate
    // for the state, loading it again (the product screens' buttons do at every use) adds
    // nothing, and never goes over a later rate the table got since.
    if (!a.datada &&
        database
            .execute(QStringLiteral("select first 1 1 from prod_imp_difal where uf_origem = '**' "
                                    "and aliq_origem = 0 and uf_destino = ? and aliq_destino = ?"),
                     {a.uf, a.aliquota})
            .next())
      continue;
    QSqlQuery alterada = database.execute(
        QStringLiteral("update prod_imp_difal set aliq_destino = ?, fonte = ? "
                       "where uf_origem = '**' and aliq_origem = 0 and uf_destino = ? "
                       "and vigencia = ?"),
        {a.aliquota, fonte.left(200), a.uf, a.vigencia});
    if (alterada.numRowsAffected() <= 0) {
      // The state's general fund goes on with its new rate.
      database.execute(
          QStringLiteral(
              "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino, "
              "vigencia, fonte, fcp) select gen_id(prod_imp_difal_id, 1), '**', ?, 0, ?, ?, ?, "
              "(select first 1 d.fcp from prod_imp_difal d where d.uf_origem = '**' "
              "and d.aliq_origem = 0 and d.uf_destino = ? "
              "and (d.vigencia is null or d.vigencia < ?) order by d.vigencia desc nulls last) "
              "from rdb$database"),
          {a.uf, a.aliquota, a.vigencia, fonte.left(200), a.uf, a.vigencia});
    }
    ++gravadas;
  }
  transacao.commit();
  return gravadas;
}

std::vector<AliquotaInternaDaTabela> tabelaDasAliquotasInternas(const Database& database) {
  // By IX_PROD_IMP_DIFAL_UFS.
  QSqlQuery query = database.execute(
      QStringLiteral("select d.uf_destino, d.aliq_destino, coalesce(d.fcp, 0), d.vigencia, "
                     "d.fonte from prod_imp_difal d where d.uf_origem = '**' "
                     "and d.aliq_origem = 0 order by d.uf_destino, d.vigencia nulls first, d.id"));
  std::vector<AliquotaInternaDaTabela> tabela;
  while (query.next()) {
    tabela.push_back({query.value(0).toString().trimmed(), query.value(1).toDouble(),
                      query.value(2).toDouble(), query.value(3).toDate(),
                      query.value(4).toString()});
  }
  return tabela;
}

}  // namespace app
