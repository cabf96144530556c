#pragma once
// A database as an earlier version left it before the company's regime was checked: the mark of a
// regime to confirm gone and its steps not recorded, and notes of orders stored with the <CRT>
// they were issued with.

#include <QString>

#include "app/data/database.h"
#include "app/data/schema.h"

namespace apptest {

// Takes the regime steps back, so the next applySchema() runs them on the rows as they are then.
inline void voltaAntesDoRegimeConfirmado(app::Database& database) {
  database.execute(QStringLiteral("alter table EMPRESA drop CRT_A_CONFIRMAR"));
  database.execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO in (530, 531)"));
}

// Order `pedido` of company `empresa` with its stored note, whose <emit> says `crt` (no element
// when null).
inline void gravaNotaAntiga(app::Database& database, int pedido, int empresa, const char* crt) {
  const QString chave =
      QStringLiteral("3524031122233300018155001%1").arg(pedido, 19, 10, QChar(u'0'));
  database.execute(
      QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
                     "CONFIRMADA, VALOR_TOTAL, CHAVE_NFE, STATUS_NFE) values (?, 1, 1, 1, ?, 'S', "
                     "10, ?, '100')"),
      {pedido, empresa, chave});
  const QString emitente =
      crt == nullptr ? QString() : QStringLiteral("<CRT>%1</CRT>").arg(QLatin1String(crt));
  database.execute(
      QStringLiteral("insert into NFE_XML (CHAVE_NFE, ARQUIVO_XML) values (?, ?)"),
      {QStringLiteral("NFe") + chave,
       QStringLiteral("<nfeProc><NFe><infNFe Id=\"NFe%1\"><emit><CNPJ>11222333000181</CNPJ>"
                      "<xNome>EMPRESA</xNome>%2</emit></infNFe></NFe></nfeProc>")
           .arg(chave, emitente)});
}

}  // namespace apptest
