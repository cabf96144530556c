#include "app/routines/declaracao_importacao.h"

#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>
#include <vector>

#include "fiscal/nfe/nfe.h"

namespace app {

bool itemDeImportacao(const QString& cfop) {
  return cfop.trimmed().startsWith(u'3');
}

DeclaracoesDaNota::DeclaracoesDaNota(const std::string& xml) {
  fiscal::TNFe nota;
  nota.SetXMLString(xml);
  for (int i = 0; i < nota.Det.Count(); ++i) {
    const fiscal::TProd& prod = nota.Det.Items(i).Prod;
    if (!itemDeImportacao(QString::fromStdString(prod.CFOP)) || prod.DI.Count() == 0) continue;
    const std::string numero = QString::fromStdString(prod.DI.Items(0).nDi).trimmed().toStdString();
    if (numero.empty()) continue;
    todas_.insert(numero);
    porProduto_.emplace(QString::fromStdString(prod.cProd).trimmed().toStdString(), numero);
  }
}

std::string DeclaracoesDaNota::doItem(const std::string& produto) const {
  const auto proprio = porProduto_.find(produto);
  if (proprio != porProduto_.end()) return proprio->second;
  return todas_.size() == 1 ? *todas_.begin() : std::string();
}

std::optional<std::string> xmlDaNota(const Database& database, const QString& chave) {
  QSqlQuery xml =
      database.execute(QStringLiteral("select x.arquivo_xml from nfe_xml x where x.chave_nfe = ?"),
                       {QStringLiteral("NFe") + chave.trimmed()});
  if (!xml.next() || xml.value(0).isNull()) return std::nullopt;
  return xml.value(0).toString().toStdString();
}

namespace {

// The declarations of the stored XML `xml`, or nothing when the reader cannot take it: such a text
// tells nothing of them.
std::optional<DeclaracoesDaNota> declaracoesLidas(const std::string& xml) {
  try {
    return DeclaracoesDaNota(xml);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> declaracaoGuardada(const Database& database, const QString& chave,
                                              const std::string& produto) {
  const std::optional<std::string> xml = xmlDaNota(database, chave);
  if (!xml) return std::nullopt;
  const std::optional<DeclaracoesDaNota> declaracoes = declaracoesLidas(*xml);
  if (!declaracoes) return std::nullopt;
  return declaracoes->doItem(produto);
}

int guardaDeclaracoesDeImportacao(const Database& database) {
  struct Item {
    int id;
    std::string produto;
  };
  // The items still to read (IX_COMPRAS_ITENS_DI_A_LER), by their note's key.
  std::map<QString, std::vector<Item>> porChave;
  QSqlQuery itens = database.execute(
      QStringLiteral("select i.id, i.idproduto, trim(c.chave_nfe) from compras_itens i\n"
                     "inner join compras c on c.id = i.idcompra\n"
                     "where iif(i.numero_di is null and i.cfop starting with '3', 1, 0) = 1\n"
                     "and trim(coalesce(c.chave_nfe, '')) <> ''"));
  while (itens.next()) {
    porChave[itens.value(2).toString()].push_back(
        Item{itens.value(0).toInt(), itens.value(1).toString().toStdString()});
  }
  int guardados = 0;
  for (const auto& [chave, daNota] : porChave) {
    const std::optional<std::string> xml = xmlDaNota(database, chave);
    if (!xml) continue;
    const std::optional<DeclaracoesDaNota> declaracoes = declaracoesLidas(*xml);
    if (!declaracoes) continue;
    for (const Item& item : daNota) {
      database.execute(
          QStringLiteral(
              "update compras_itens set numero_di = ? where id = ? and numero_di is null"),
          {QString::fromStdString(declaracoes->doItem(item.produto)), item.id});
      ++guardados;
    }
  }
  return guardados;
}

int guardaDeclaracoesNaPartida(Database& database,
                               const std::function<void(const QString&)>& aviso) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      Transaction transacao(database);
      const int guardados = guardaDeclaracoesDeImportacao(database);
      transacao.commit();
      return guardados;
    } catch (const EDatabaseConflict&) {
      if (tentativa == 2) {
        aviso(QStringLiteral(
            "As declarações de importação das notas de entrada estão sendo lidas por outra "
            "estação neste momento; a próxima partida as lê."));
        return 0;
      }
    }
  }
}

}  // namespace app
