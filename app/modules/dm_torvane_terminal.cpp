// The terminal data of the PAF-ECF object, the products module and the terminal lookups of the
// main data module as the Reducao Z routines define them; the PAF-ECF files read them. (Their
// home is dm_torvane_reducaoz.cpp and dm_torvane_pdv_config.cpp once those routines are here.)

#include <QSqlQuery>

#include <stdexcept>

#include "app/modules/dm_torvane.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// An empty text bound as '' (a null one would be bound as NULL and match nothing).
QString texto(const QString& valor) {
  return valor.isNull() ? QStringLiteral("") : valor;
}

}  // namespace

PafTerminal& TDmTorvane::terminal() const {
  if (terminal_ == nullptr) throw std::logic_error("TDmTorvane: PAF-ECF terminal data not set");
  return *terminal_;
}

TDmProdutos& TDmTorvane::moduloProdutos() const {
  if (produtosModulo_ == nullptr) throw std::logic_error("TDmTorvane: products module not set");
  return *produtosModulo_;
}

TDmClientes& TDmTorvane::moduloClientes() const {
  if (clientes_ == nullptr) throw std::logic_error("TDmTorvane: customers module not set");
  return *clientes_;
}

bool TDmTorvane::Dados_PDVaux() {
  PDVaux.Cds.close();
  PDVaux.Qry.setSql(q("select * from dados_pdv"));
  PDVaux.Qry.params().clear();
  return PDVaux.reopen();
}

QString TDmTorvane::RetornaModeloECF(const QString& NumSerie) {
  QSqlQuery linha = db_.execute(
      q("select d.modelo_ecf from dados_pdv d where d.serial_ecf = :pSerial"), {texto(NumSerie)});
  const QString modelo = linha.next() ? linha.value(0).toString().trimmed() : QString();
  return modelo.isEmpty() ? terminal().dadosImpressora().ModeloECF : modelo;
}

QString TDmTorvane::RetornaSerialECF(int COO, fiscal::DateTime Data) {
  QSqlQuery linha =
      db_.execute(q("select p.numserieecf from pedido p where p.coo = :pCOO "
                    "and p.data_entrega >= :pDia and p.data_entrega < :pDiaSeguinte "
                    "order by p.id"),
                  {COO, toQDate(Data.datePart()), toQDate(Data.datePart().plusDays(1))});
  const QString serie = linha.next() ? linha.value(0).toString().trimmed() : QString();
  return serie.isEmpty() ? terminal().configuracaoECF().Serial : serie;
}

}  // namespace app
