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
  database.execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO in (530, 531, 610, 635)"));
}

// The CNPJ the notes of gravaNotaAntiga() are issued with unless told another.
inline constexpr const char* kCnpjDasNotasAntigas = "11222333000181";

// Order `pedido` of company `empresa` with its stored note, issued by CNPJ `emitente` (its key's
// 7th to 20th digits), whose <emit> says `crt` (no element when null).
inline void gravaNotaAntiga(app::Database& database, int pedido, int empresa, const char* crt,
                            const char* emitente = kCnpjDasNotasAntigas) {
  const QString chave = QStringLiteral("352403") + QLatin1String(emitente) +
                        QStringLiteral("55001%1").arg(pedido, 19, 10, QChar(u'0'));
  database.execute(
      QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
                     "CONFIRMADA, VALOR_TOTAL, CHAVE_NFE, STATUS_NFE) values (?, 1, 1, 1, ?, 'S', "
                     "10, ?, '100')"),
      {pedido, empresa, chave});
  const QString regime =
      crt == nullptr ? QString() : QStringLiteral("<CRT>%1</CRT>").arg(QLatin1String(crt));
  database.execute(QStringLiteral("insert into NFE_XML (CHAVE_NFE, ARQUIVO_XML) values (?, ?)"),
                   {QStringLiteral("NFe") + chave,
                    QStringLiteral("<nfeProc><NFe><infNFe Id=\"NFe%1\"><emit><CNPJ>%2</CNPJ>"
                                   "<xNome>EMPRESA</xNome>%3</emit></infNFe></NFe></nfeProc>")
                        .arg(chave, QLatin1String(emitente), regime)});
}

}  // namespace apptest
