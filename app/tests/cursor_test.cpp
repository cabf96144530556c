#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/cursor.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using app::TFieldType;

fiscal::DateTime date(int year, unsigned month, unsigned day, unsigned hour = 0,
                      unsigned minute = 0) {
  return *fiscal::DateTime::fromParts({year, month, day, hour, minute, 0, 0});
}

// Every typed reading of a field as text, a refusal as its message: what a routine reading the
// field could see.
template <class F>
QStringList readings(const F& field) {
  const auto reading = [](const std::function<QString()>& read) {
    try {
      return read();
    } catch (const app::EDatabaseError& error) {
      return QStringLiteral("refused: ") + error.text();
    }
  };
  return {
      QString::number(static_cast<int>(field.dataType())),
      field.isNull() ? QStringLiteral("null") : QStringLiteral("value"),
      reading([&] { return field.asString(); }),
      reading([&] { return QString::number(field.asInteger()); }),
      reading([&] { return QString::number(field.asLargeInt()); }),
      reading([&] { return QString::number(field.asFloat(), 'g', 17); }),
      reading([&] { return QString::fromStdString(field.asMoney().toXml(4)); }),
      reading([&] { return QString::number(field.asDateTime().dayNumber(), 'g', 17); }),
  };
}

class CursorTest : public DatabaseTest {
 protected:
  void insertProduct(int id, const QVariant& reference, const QVariant& warranty,
                     const QVariant& group, const QVariant& stock, const QVariant& price,
                     const QVariant& stockDate, const QVariant& promotion) {
    database().execute(
        QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, ATIVO, CODIGO_NCM, EDITA_DESC_PED, "
                       "BENS_CONSUMO, PROD_COMPONENTE, REFERENCIA, GARANTIA, GRUPO, ESTOQUE, "
                       "PRECO_VENDA, DATA_ESTOQUE, DT_INI_PROMO) "
                       "values (?, 'CANETA', 'T', '96081000', 'N', 'N', 'N', ?, ?, ?, ?, ?, ?, ?)"),
        {id, reference, warranty, group, stock, price, stockDate, promotion});
  }
};

TEST_F(CursorTest, ReadsEveryRowAsTheClientDataSetReadsIt) {
  insertProduct(1, {}, {}, {}, {}, {}, {}, {});  // every column null
  // Midnight of a day that began with a daylight-saving change (no 00:00 that day), read past
  // the first row.
  insertProduct(2, QStringLiteral("12A"), QStringLiteral("S"), 7, 2.675, 0.29,
                app::toQDateTime(date(2018, 11, 4)), app::toQDate(date(2024, 2, 29)));
  insertProduct(3, QStringLiteral("-12"), QStringLiteral("N"), -3, -1e-5, -12345678.1235,
                app::toQDateTime(date(2018, 11, 4, 0, 30)), app::toQDate(date(1999, 12, 31)));
  const QString sql = QStringLiteral(
      "select p.id,p.referencia,p.garantia,p.grupo,p.estoque,p.preco_venda,p.data_estoque,\n"
      "p.dt_ini_promo,cast(p.grupo as smallint) as pequeno,\n"
      "cast(p.grupo as bigint) * 10000000000 as grande,p.id\n"
      "from produtos p where p.id between :pDe and :pAte order by p.id");
  app::DataSetTriplet dataSet(database(), sql);
  dataSet.Qry.params().setValue(QStringLiteral("pDe"), 1);
  dataSet.Qry.params().setValue(QStringLiteral("pAte"), 3);
  dataSet.Cds.open();
  app::Cursor cursor(database(), sql, dataSet.Qry.params());

  ASSERT_EQ(static_cast<int>(cursor.fieldDefs().size()), dataSet.Cds.fieldCount());
  int rows = 0;
  for (dataSet.Cds.first(); !dataSet.Cds.eof(); dataSet.Cds.next(), cursor.next()) {
    ASSERT_FALSE(cursor.eof());
    ++rows;
    for (int i = 0; i < dataSet.Cds.fieldCount(); ++i) {
      const app::Field& field = dataSet.Cds.field(i);
      SCOPED_TRACE(QStringLiteral("row %1, %2").arg(rows).arg(field.fieldName()).toStdString());
      EXPECT_EQ(readings(cursor.fieldByName(field.fieldName())), readings(field));
    }
  }
  EXPECT_EQ(rows, 3);
  EXPECT_TRUE(cursor.eof());
  // What both read, checked against the values written.
  ASSERT_EQ(cursor.fieldDefs().back().name, QStringLiteral("ID_1"));
  dataSet.Cds.setRecNo(2);
  EXPECT_EQ(dataSet.Cds.fieldByName(QStringLiteral("DATA_ESTOQUE")).asDateTime(),
            date(2018, 11, 4));
  EXPECT_EQ(dataSet.Cds.fieldByName(QStringLiteral("GARANTIA")).dataType(),
            TFieldType::ftFixedChar);
  EXPECT_EQ(dataSet.Cds.fieldByName(QStringLiteral("PRECO_VENDA")).asMoney(),
            *fiscal::Money::parse("0.29"));
  dataSet.Cds.setRecNo(3);
  EXPECT_EQ(dataSet.Cds.fieldByName(QStringLiteral("DATA_ESTOQUE")).asDateTime(),
            date(2018, 11, 4, 0, 30));
  EXPECT_EQ(dataSet.Cds.fieldByName(QStringLiteral("GRANDE")).asLargeInt(), -30000000000);
}

TEST_F(CursorTest, WalksForwardOnceWhileOtherStatementsRun) {
  for (int id = 1; id <= 3; ++id)
    insertProduct(id, QStringLiteral("R%1").arg(id), {}, {}, {}, {}, {}, {});
  const QString sql =
      QStringLiteral("select id,referencia from produtos where id >= :pDe order by id");
  app::Params params;
  params.setValue(QStringLiteral("pDe"), 2);
  app::Transaction transaction(database());
  app::Cursor cursor(database(), sql, params);
  QStringList seen;
  for (; !cursor.eof(); cursor.next()) {
    seen << cursor.fieldByName(QStringLiteral("Referencia")).asString();
    // A statement of the same text read meanwhile leaves the cursor where it stands.
    app::DataSetTriplet again(database(), sql);
    again.Qry.params().setValue(QStringLiteral("pDe"), 1);
    EXPECT_TRUE(again.reopen());
    EXPECT_EQ(again.Cds.recordCount(), 3);
  }
  EXPECT_EQ(seen, QStringList({QStringLiteral("R2"), QStringLiteral("R3")}));
  cursor.next();  // past the end it stays there
  EXPECT_TRUE(cursor.eof());
  EXPECT_TRUE(cursor.fieldByName(QStringLiteral("ID")).isNull());
  EXPECT_THROW(cursor.fieldByName(QStringLiteral("DESCRICAO")), app::EDatabaseError);

  params.setValue(QStringLiteral("pDe"), 4);
  EXPECT_TRUE(app::Cursor(database(), sql, params).eof());
  EXPECT_THROW(app::Cursor(database(), QStringLiteral("select nada from produtos"), params),
               app::EDatabaseError);
  transaction.commit();
}

}  // namespace
}  // namespace apptest
