// The record digests of the fiscal side: a stored digest compared with a fresh one, and an
// order's digests stamped again.

#include <QSqlQuery>

#include <stdexcept>
#include <string>

#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The table and row of each kind: the row's own key, and for the kinds of a child row also the
// key of its parent.
struct RegistroMD5 {
  const char* sql;
  bool filho;
};

const RegistroMD5* registro(int tipo) {
  static const RegistroMD5 kRegistros[] = {
      {"select * from pedido where pedido.id = :pID", false},
      {"select * from pedido_itens where pedido_itens.idpedido = :pID "
       "and pedido_itens.id = :pID1",
       true},
      {"select * from produtos where produtos.id = :pID", false},
      {"select * from produtos where produtos.id = :pID", false},
      {nullptr, false},  // the technical data
      {"select * from registro60m where registro60m.id = :pID", false},
      {"select * from registro60a where registro60a.id_reg60m = :pID "
       "and registro60a.id = :pID1",
       true},
      {"select * from controledocecf where controledocecf.id = :pID", false},
      {"select * from pedido_formapag where pedido_formapag.idpedido = :pID "
       "and pedido_formapag.id = :pID1",
       true},
      {"select * from abastecimentos where abastecimentos.id = :pID", false},
      {"select * from paf_registro_a2 a where a.id = :pID", false},
  };
  if (tipo < 0 || tipo >= static_cast<int>(std::size(kRegistros))) return nullptr;
  return &kRegistros[tipo];
}

}  // namespace

bool TDmTorvane::VerificaMD5Registro(int pTipo, int pID, int pID1) {
  const RegistroMD5* tipo = registro(pTipo);
  if (tipo == nullptr) {
    throw std::invalid_argument("Tipo de registro desconhecido: " + std::to_string(pTipo));
  }
  if (tipo->sql == nullptr) {
    // The technical data row, compared as stored (its digest text is not trimmed).
    if (!Dados_DadosTecnicos()) return false;
    CdsDadosTecnicos.first();
    return CdsDadosTecnicos.fieldByName(q("MD5REGISTRO")).asString() ==
           QString::fromStdString(CalculaMD5Registro(CdsDadosTecnicos));
  }
  DataSetTriplet linha(db_, q(tipo->sql));
  linha.Qry.params().setValue(q("pID"), pID);
  if (tipo->filho) linha.Qry.params().setValue(q("pID1"), pID1);
  // A row that is not there has no digest to agree with.
  if (!linha.reopen()) return false;
  const QString guardado = linha.Cds.fieldByName(q("MD5REGISTRO")).asString().trimmed();
  return guardado == QString::fromStdString(CalculaMD5Registro(linha.Cds)).trimmed();
}

bool TDmTorvane::AjustarMD5Pedido(int IDPedido) {
  // The handlers skip their business checks and only stamp the digest while the flag is on.
  struct Bandeira {
    bool& valor;
    explicit Bandeira(bool& v) : valor(v) { valor = true; }
    ~Bandeira() { valor = false; }
    Bandeira(const Bandeira&) = delete;
    Bandeira& operator=(const Bandeira&) = delete;
  } bandeira(xAtMD5);

  Transaction transacao = IniciaTransacao(&db_);
  if (Dados_Pedido(IDPedido)) {
    CdsPedidos.edit();
    if (!GravaClientDataSet(CdsPedidos, dialogs_)) return false;
  }
  Dados_PedidoItens(IDPedido);
  for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
    CdsPedidoItens.edit();
    if (!GravaClientDataSet(CdsPedidoItens, dialogs_)) return false;
  }
  transacao.commit();
  return true;
}

}  // namespace app
