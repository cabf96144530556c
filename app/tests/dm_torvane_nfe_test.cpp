// The NF-e state of an order in the database: its NF-e columns, the stored XML, the numbers and
// the correction-letter sequence, and the recomputation of an order's taxes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <string>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/base/core/exceptions.h"

namespace apptest {
namespace {

using app::TColunasNFePedido;
using app::TDmTorvane;
using fiscal::DateTime;
using testing::HasSubstr;

DateTime momento(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                 unsigned second = 0) {
  return *DateTime::fromParts({year, month, day, hour, minute, second, 0});
}

// A 44-digit access key: state 35, then 2503 for March 2025, the issuer's CNPJ, model 55, series
// 001 and number 1. The emission tests depend on that month.
const QString kChave = QStringLiteral("35250311222333000181550010000000011000001231");

// Order 7 of company 1, without NF-e columns.
class DmTorvaneNFeTest : public DmTorvaneTest {
 protected:
  // The base set-up must come first, since the insert needs its database. The module is created at
  // the end, so tests and derived fixtures can use dm_ at once.
  void SetUp() override {
    DmTorvaneTest::SetUp();
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, valor_total) values (7, '000007', 1, 1, 1, 1, 130)");
    create();
  }

  // The text is pasted into the select list, so it may be any SQL expression over order 7, such as
  // a cast, a concatenation or current_date, and not just a column name. Pass it only text written
  // in the test.
  QString coluna(const char* name) {
    return scalar(
        QStringLiteral("select %1 from pedido where id = 7").arg(QString::fromUtf8(name)));
  }
  // The marker separates a key that was not found from a stored XML that happens to be empty.
  QString xmlGuardado(const QString& chave) {
    const auto xml = dm_->LocalizaXMLBanco(chave);
    return xml ? QString::fromStdString(*xml) : QStringLiteral("<nenhum>");
  }
};

TEST_F(DmTorvaneNFeTest, OrderColumnsTakeTheLastWriteWithTheServersDeliveryTime) {
  TColunasNFePedido validada;
  validada.ChaveNFe = kChave;
  validada.NumLote = QStringLiteral("12");
  validada.NomeArqXML = QStringLiteral("/NFe/") + kChave + QStringLiteral("-nfe.xml");
  validada.TipoEmiss = 1;
  validada.DataAutoriza = validada.HoraAutoriza = momento(2025, 3, 10, 14, 5, 30);
  dm_->GravaChaveNFEPedido(7, validada);
  // An empty text is stored as such, not as null.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido where id = 7 and "
                                  "protocolo_nfe = '' and status_nfe = '' and recibo_nfe = ''")),
            QStringLiteral("1"));
  // The delivery date follows the database server's calendar. It is neither the authorisation date
  // of 10/03/2025 given above nor the 15/03/2024 of the fixture's fixed clock.
  EXPECT_EQ(coluna("cast(data_entrega as date)"), coluna("current_date"));

  // Starts from the first write, so key, file name and emission type stay the same and must
  // survive the second write, while protocol, receipt, status, lot and times are replaced.
  TColunasNFePedido enviada = validada;
  enviada.Protocolo = QStringLiteral("135250000000001");
  enviada.Recibo = QStringLiteral("351000000000001");
  enviada.StatusNFe = QStringLiteral("100");
  enviada.NumLote = QStringLiteral("13");
  enviada.DataAutoriza = enviada.HoraAutoriza =
      app::DataHoraRecebimentoLocal(QStringLiteral("2025-03-10T23:30:00-04:00"));
  dm_->GravaChaveNFEPedido(7, enviada);
  EXPECT_EQ(coluna("chave_nfe"), kChave);
  EXPECT_EQ(coluna("protocolo_nfe"), enviada.Protocolo);
  EXPECT_EQ(coluna("recibo_nfe"), enviada.Recibo);
  EXPECT_EQ(coluna("trim(status_nfe)"), QStringLiteral("100"));
  EXPECT_EQ(coluna("num_lote"), QStringLiteral("13"));
  EXPECT_EQ(coluna("arquivo_xml"), enviada.NomeArqXML);
  EXPECT_EQ(coluna("nfe_tipoemiss"), QStringLiteral("1"));
  // 23:30 at UTC-4 is 00:30 of the next day in São Paulo (TZ of the tests).
  EXPECT_EQ(coluna("extract(day from data_autoriza) || '/' || extract(month from data_autoriza) "
                   "|| '/' || extract(year from data_autoriza) || ' ' || "
                   "cast(cast(hora_autoriza as time) as varchar(13))"),
            QStringLiteral("11/3/2025 00:30:00.0000"));
  // The one moment is split over two columns: data_autoriza keeps the day with its time at
  // midnight, and the 00:30 is found only in hora_autoriza.
  EXPECT_EQ(coluna("cast(data_autoriza as time)"), QStringLiteral("00:00:00.000"));
}

// The note's emission, which places it in the fiscal files' month: the stored note's dhEmi as the
// issuer's clock read it, kept through every later answer; without a stored note, the key's month
// bounds the server's date (the key is of March 2025, long past).
TEST_F(DmTorvaneNFeTest, OrderKeepsTheEmissionOfItsStoredNote) {
  // In the first two cases the note's own date lies in March 2025 and is taken, with midnight when
  // the old layout gives no time. Without a note, today's server date is past the key's month and
  // falls back to its last day, 31/03. A dhEmi of 2 April contradicts key month 2503 and ends on
  // 31/03 as well.
  const struct {
    const char* caso;
    const char* xml;  // null: no stored note
    const char* esperado;
  } casos[] = {
      {"emitida 31/03 23:59, autorizada em abril",
       "<NFe><infNFe><ide><dhEmi>2025-03-31T23:59:00-03:00</dhEmi></ide></infNFe></NFe>",
       "2025-03-31 23:59:00"},
      {"leiaute antigo", "<NFe><infNFe><ide><dEmi>2025-03-05</dEmi></ide></infNFe></NFe>",
       "2025-03-05 00:00:00"},
      {"sem nota guardada", nullptr, "2025-03-31 00:00:00"},
      {"data fora do mês da chave",
       "<NFe><infNFe><ide><dhEmi>2025-04-02T10:00:00-03:00</dhEmi></ide></infNFe></NFe>",
       "2025-03-31 00:00:00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The notes stored here carry no protocol, so they can be deleted between cases; an authorised
    // one could not.
    exec("delete from nfe_xml");
    // The emission must go back to null, because a date already on the order is kept and the first
    // case's value would then answer for the others.
    exec("update pedido set chave_nfe = null, data_emissao_nfe = null where id = 7");
    // The note has to be stored before the order's columns are written, since that write is what
    // looks up its emission date. The id carries the NFe prefix, the order's key does not.
    if (c.xml != nullptr) dm_->GravaArquivoXML(QStringLiteral("NFe") + kChave, c.xml);
    TColunasNFePedido colunas;
    colunas.ChaveNFe = kChave;
    colunas.StatusNFe = QStringLiteral("100");
    dm_->GravaChaveNFEPedido(7, colunas);
    EXPECT_EQ(coluna("data_emissao_nfe"), QString::fromUtf8(c.esperado));
    // A query or an event recorded later moves the delivery date, never the emission.
    colunas.StatusNFe = QStringLiteral("135");
    exec("update pedido set data_entrega = '2025-05-20' where id = 7");
    dm_->GravaChaveNFEPedido(7, colunas);
    EXPECT_EQ(coluna("data_emissao_nfe"), QString::fromUtf8(c.esperado));
  }
}

// Expected values are in São Paulo time, UTC-3. 23:30 at -04:00 is 03:30 UTC, so 00:30 on the
// 11th, and 02:30 UTC on the 11th is 23:30 on the 10th. A text without an offset is left as it is.
TEST_F(DmTorvaneNFeTest, ReceiptTimeTakesItsOwnOffsetIntoTheLocalZone) {
  const struct {
    const char* texto;
    DateTime local;
  } cases[] = {
      {"2025-03-10T23:30:00-04:00", momento(2025, 3, 11, 0, 30)},
      {"2025-03-10T23:30:00-03:00", momento(2025, 3, 10, 23, 30)},
      {"2025-03-11T02:30:00Z", momento(2025, 3, 10, 23, 30)},
      {"2025-03-10T14:05:30", momento(2025, 3, 10, 14, 5, 30)},  // already local
      {"", DateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(app::DataHoraRecebimentoLocal(QString::fromUtf8(c.texto)), c.local);
  }
  // An empty text gives an empty date, but one in another format is an error, so a malformed
  // answer cannot pass for a missing one.
  EXPECT_THROW(app::DataHoraRecebimentoLocal(QStringLiteral("10/03/2025 23:30")),
               fiscal::EConvertError);
}

TEST_F(DmTorvaneNFeTest, StoredXmlComesBackByteForByte) {
  // Set after the module was created, so the operator must be read when the XML is saved.
  paf_.operador = QStringLiteral("MARIA");
  const std::string xml = "<NFe><infCpl>Ação €</infCpl></NFe>";
  dm_->GravaArquivoXML(QStringLiteral("NFe") + kChave, xml);
  EXPECT_EQ(dm_->LocalizaXMLBanco(kChave), xml);
  // Counts bytes, not characters. In UTF-8 the text has 34 characters but 38 bytes, because ç and
  // ã take two each and € takes three, so a conversion on the way in would change the figure.
  EXPECT_EQ(scalar(QStringLiteral("select octet_length(arquivo_xml) from nfe_xml")),
            QString::number(xml.size()));
  EXPECT_EQ(scalar(QStringLiteral("select usuario from nfe_xml")), QStringLiteral("MARIA"));
}

TEST_F(DmTorvaneNFeTest, XmlOfAnAuthorisedOrDeniedNoteIsNeverReplaced) {
  // Wraps a status in a processed note. The answer's cStat is the only part that varies, so it
  // alone decides whether the stored XML is locked.
  const auto processada = [](const char* cStat) {
    return std::string("<nfeProc><NFe/><protNFe versao=\"4.00\"><infProt><nProt>1</nProt><cStat>") +
           cStat + "</cStat></infProt></protNFe></nfeProc>";
  };
  int nota = 0;
  // 100 and 150 are authorised, 110, 301 and 302 denied. All five lock the XML, and the refusal
  // has the same wording for both kinds.
  for (const char* cStat : {"100", "150", "110", "301", "302"}) {
    SCOPED_TRACE(cStat);
    // A key of its own for each case: the stored XML of an authorised note cannot be deleted.
    const QString chave = kChave.left(42) + QString::number(10 + ++nota);
    const QString id = QStringLiteral("NFe") + chave;
    dm_->GravaArquivoXML(id, processada(cStat));
    dm_->GravaArquivoXML(id, processada(cStat));  // the identical text again is no error
    EXPECT_THAT([&] { dm_->GravaArquivoXML(id, "<NFe>outra</NFe>"); },
                testing::ThrowsMessage<app::EDatabaseError>(
                    testing::StrEq("XML de NF-e autorizada não pode ser substituído.")));
    // The refused save left the first text in place.
    EXPECT_EQ(dm_->LocalizaXMLBanco(chave), processada(cStat));
  }
  // A rejected note and a note not yet sent are replaced.
  const QString id = QStringLiteral("NFe") + kChave;
  // The order matters: the signed note gives way to a processed one with rejection 204, and that
  // to the corrected note. Having a protocol block does not lock the XML; its status does.
  for (const std::string& xml : {std::string("<NFe>assinada</NFe>"), processada("204"),
                                 std::string("<NFe>corrigida</NFe>")}) {
    dm_->GravaArquivoXML(id, xml);
    EXPECT_EQ(dm_->LocalizaXMLBanco(kChave), xml);
  }
}

TEST_F(DmTorvaneNFeTest, StoredXmlIsFoundByTheDigitsOfTheKey) {
  dm_->GravaArquivoXML(QStringLiteral("NFe") + kChave, "<NFe>assinada</NFe>");
  // The key as printed, in groups of four. The spaces are dropped before the search, so it finds
  // the note saved under the unbroken key.
  EXPECT_EQ(xmlGuardado(QStringLiteral("3525 0311 2223 3300 0181 5500 1000 0000 0110 0000 1231")),
            QStringLiteral("<NFe>assinada</NFe>"));
  EXPECT_EQ(xmlGuardado(QStringLiteral("35250311222333000181550010000000011000001232")),
            QStringLiteral("<nenhum>"));
  // Only the digits count, which leaves 11 of this text, and no note has that key.
  EXPECT_EQ(xmlGuardado(QStringLiteral("' or '1'='1")), QStringLiteral("<nenhum>"));
  EXPECT_TRUE(dialogs_.shown().empty());

  // With the database closed the answer is again no XML, but this time a dialog gives the reason.
  // A key that is merely unknown shows none, as checked just before.
  database().close();
  EXPECT_EQ(xmlGuardado(kChave), QStringLiteral("<nenhum>"));
  ASSERT_EQ(dialogs_.shown().size(), 1U);
  EXPECT_THAT(dialogs_.texts()[0].toStdString(), HasSubstr("fechada"));
}

TEST_F(DmTorvaneNFeTest, KeyOnSomeOrder) {
  exec("update pedido set chave_nfe = ? where id = 7", {kChave});
  EXPECT_TRUE(dm_->VerificaChaveNFeLancada(kChave));
  // The first 43 digits do not count as the key: the whole of it must match.
  EXPECT_FALSE(dm_->VerificaChaveNFeLancada(kChave.left(43)));
  EXPECT_FALSE(dm_->VerificaChaveNFeLancada(QStringLiteral("' or '1'='1")));
}

// The call takes neither order nor key, so letters of different notes draw from the same numbers,
// each one above the last.
TEST_F(DmTorvaneNFeTest, CorrectionLettersShareOneSequence) {
  const int primeira = dm_->RetornaSequenciaCartaCorrecao();
  EXPECT_EQ(dm_->RetornaSequenciaCartaCorrecao(), primeira + 1);
}

TEST_F(DmTorvaneNFeTest, EachCompanyModelAndEnvironmentHasItsOwnNumbers) {
  // numero_doc holds the last number handed out, so homologation of company 1 continues at 42. The
  // combinations without a row begin at 1.
  exec("insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) values (1, '55', 2, 41)");
  const struct {
    int empresa;
    const char* modelo;
    int ambiente;
    int numero;
  } cases[] = {
      {1, "55", 1, 1}, {1, "55", 1, 2}, {1, "55", 2, 42}, {1, "65", 1, 1},
      {2, "55", 1, 1}, {1, "55", 1, 3}, {1, "55", 2, 43},
  };
  // The cases build on one another and must keep their order: company 1, model 55, environment 1
  // gets 1, 2 and, after calls for other combinations, 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.empresa) + "/" + c.modelo + "/" + std::to_string(c.ambiente));
    EXPECT_EQ(dm_->RetornaNumNfe(c.empresa, QString::fromUtf8(c.modelo), c.ambiente), c.numero);
  }
  EXPECT_EQ(scalar(QStringLiteral("select list(numero_doc, ',') from (select numero_doc from "
                                  "nfe_numero order by idempresa, modelo, ambiente)")),
            QStringLiteral("3,43,1,1"));
}

// A number taken inside an open transaction is kept or given back with it.
TEST_F(DmTorvaneNFeTest, NumberInsideAnOpenTransactionGoesWithIt) {
  const struct {
    const char* name;
    bool commit;
    int next;  // the number taken after the transaction ended
  } cases[] = {{"rolled back", false, 1}, {"committed", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a counter row, so the first number is 1 whatever the case before it
    // committed.
    exec("delete from nfe_numero");
    {
      // The block ends the transaction: leaving it without a commit rolls it back. The number must
      // be taken within it and not committed on its own, so after a rollback the next call gives 1
      // again and after a commit 2.
      app::Transaction outra(database());
      EXPECT_EQ(dm_->RetornaNumNfe(1, QStringLiteral("55"), 1), 1);
      if (c.commit) outra.commit();
    }
    EXPECT_EQ(dm_->RetornaNumNfe(1, QStringLiteral("55"), 1), c.next);
  }
}

// Shows how the stored codes are translated. Layout 2 is 3.10, while 3 and the unknown 4 give
// 4.00; environment 0 is production, 1 and 2 are homologation; emission types 0 and 1 are both
// normal.
TEST_F(DmTorvaneNFeTest, BuilderSettingsFromTheLoadedConfiguration) {
  const struct {
    const char* name;
    int versao, ambiente, forma;
    bool nfce;
    fiscal::TpcnVersaoDF versaoDF;
    fiscal::TpcnTipoAmbiente tpAmb;
    fiscal::TpcnTipoEmissao tpEmis;
    const char* uf;
  } cases[] = {
      {"layout 3.10 in production", 2, 0, 1, false, fiscal::ve310, fiscal::taProducao,
       fiscal::teNormal, "SP"},
      {"unknown layout, homologation, SVC-AN", 4, 1, 6, false, fiscal::ve400, fiscal::taHomologacao,
       fiscal::teSVCAN, "SP"},
      {"environment 2 is homologation, type 0 normal", 3, 2, 0, false, fiscal::ve400,
       fiscal::taHomologacao, fiscal::teNormal, "SP"},
      {"consumer note through the auxiliary state", 3, 0, 9, true, fiscal::ve400,
       fiscal::taProducao, fiscal::teOffLine, "AM"},
  };
  dm_->sUFWS = QStringLiteral("SP");
  dm_->sUFWSAux = QStringLiteral("AM");
  // Switched on for all the cases, yet only the consumer note takes AM. The others keep SP, so the
  // auxiliary state applies to NFC-e alone.
  dm_->sUsarWSAux = QStringLiteral("S");
  dm_->sCNPJContador = QStringLiteral("04567890000179");
  paf_.uf = QStringLiteral("PR");  // the settings' alternate issuer state
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dm_->sVersaoDF = c.versao;
    dm_->sAmbiente = c.ambiente;
    dm_->sFormas = c.forma;
    // One module serves all the cases, so the fields must be read anew on each call.
    const app::TConfigNFe config = dm_->ConfigNFe(c.nfce);
    EXPECT_EQ(config.VersaoDF, c.versaoDF);
    EXPECT_EQ(config.Ambiente, c.tpAmb);
    EXPECT_EQ(config.FormaEmissao, c.tpEmis);
    EXPECT_EQ(config.UF, QString::fromUtf8(c.uf));
    EXPECT_EQ(config.CNPJContador, QStringLiteral("04567890000179"));
    EXPECT_EQ(config.UFAlternada, QStringLiteral("PR"));
  }
}

TEST_F(DmTorvaneNFeTest, DestinationRateForTheCompanysOwnStateReadsNothing) {
  // Without the rate table a lookup would fail: the company's own state never looks.
  exec("drop table prod_imp_difal");
  // A value no rate can have, so it shows that interna was left untouched. A caller must not count
  // on it being filled for the company's own state.
  double interna = -1;
  EXPECT_EQ(dm_->CalculaDiferencialAliquota(interna, QStringLiteral("SP"), 12), 0);
  EXPECT_EQ(interna, -1);
  // Another state does need the table, and its absence is raised. This proves that the zero for SP
  // came without a lookup.
  EXPECT_THROW(dm_->CalculaDiferencialAliquota(interna, QStringLiteral("MG"), 12),
               app::EDatabaseError);
}

// Order 7 delivered in SP with three items: product 100 taxed at 18 %, product 101 with ST
// (CST 060) and product 102 without a tax row for SP.
class CalcularTributoPedidoTest : public DmTorvaneNFeTest {
 protected:
  void SetUp() override {
    DmTorvaneNFeTest::SetUp();
    exec("update pedido set uf_end_entrega = 'SP' where id = 7");
    const char* produtos[] = {
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, mva, aliquota_ipi, aliquota_pis, aliquota_cofins) values "
        "(100, 'A', 'T', '84713012', 'S', 'N', 'N', 0, 5, 1.65, 7.6)",
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, mva, aliquota_ipi, aliquota_pis, aliquota_cofins) values "
        "(101, 'B', 'T', '84713012', 'S', 'N', 'N', 40, 0, 0, 0)",
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, mva, aliquota_ipi, aliquota_pis, aliquota_cofins) values "
        "(102, 'C', 'T', '84713012', 'S', 'N', 'N', 0, 0, 1.65, 7.6)",
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
        "values (1, 100, 'SP', '000', '5102', 18, 0)",
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
        "values (2, 101, 'SP', '060', '5405', 18, 0)",
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
        "values (3, 102, 'MG', '000', '6102', 12, 0)",
    };
    for (const char* sql : produtos)
      exec(sql);
    // Items 1 to 3 get products 100 to 102. The codes x and the ICMS of 99 are stale on purpose:
    // whatever the recomputation fails to overwrite shows up in the result.
    for (int item = 1; item <= 3; ++item) {
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, quantidade, valor, valor_total, "
          "cancelado, cst, cfop, valor_icms) values (?, 7, ?, 1, 100, 100, 'N', 'x', 'x', 99)",
          {item, 99 + item});
    }
  }
  // Puts the tax columns of the items in one text, in id order, so a single comparison covers them
  // all. The casts fix the rates at two decimals.
  QString itens() {
    return scalar(QStringLiteral(
        "select list(cst || '/' || cfop || '/' || cast(aliq_icms as numeric(5,2)) || '/' || "
        "base_icms || '/' || valor_icms || '/' || cast(aliq_icms_st as numeric(5,2)) || '/' || "
        "base_icms_st || '/' || valor_icms_st || '/' || valor_pis || '/' || valor_cofins || '/' "
        "|| valor_ipi || '/' || cast(mva as numeric(5,2)), ' ') from "
        "(select * from pedido_itens where idpedido = 7 order by id)"));
  }
};

TEST_F(CalcularTributoPedidoTest, ItemsAndOrderTotalsFromTheDeliveryStatesTaxRows) {
  EXPECT_TRUE(dm_->CalcularTributoPedido(7, QStringLiteral("090"), QStringLiteral("5949")));
  // Item 1: 18 % of 100 is 18.00, with 1.65 PIS, 7.60 COFINS and 5.00 IPI. Item 2: the MVA of 40
  // lifts the ST base to 140, and 18 % of it is 25.20, with no ICMS of its own. Item 3 has a row
  // only for MG, so its codes are emptied and its values zeroed, even PIS and COFINS, for which
  // the product has rates.
  EXPECT_EQ(itens(),
            QStringLiteral("000/5102/18.00/100.0000/18.0000/0.00/0.0000/0.0000/1.6500/7.6000/"
                           "5.0000/0.00 060/5405/0.00/0.0000/0.0000/18.00/140.0000/25.2000/0.0000/"
                           "0.0000/0.0000/40.00 //0.00/0.0000/0.0000/0.00/0.0000/0.0000/0.0000/"
                           "0.0000/0.0000/0.00"));
  // The order's own codes are the arguments, its totals the items' sums.
  EXPECT_EQ(coluna("cst || '/' || cfop || '/' || base_icms || '/' || valor_icms || '/' || "
                   "base_icms_st || '/' || valor_icms_st || '/' || valor_pis || '/' || "
                   "valor_cofins || '/' || valor_ipi"),
            QStringLiteral("090/5949/100.0000/18.0000/140.0000/25.2000/1.6500/7.6000/5.0000"));
  EXPECT_TRUE(dialogs_.shown().empty());
}

// The trigger refuses only item 3, so changes already made to the other items must be undone with
// it. The order's totals and codes belong to the same unit of work.
TEST_F(CalcularTributoPedidoTest, FailingItemLeavesEveryRowAsItWas) {
  exec("create exception e_item_teste 'item recusado'");
  exec(
      "create trigger pedido_itens_teste for pedido_itens before update as "
      "begin if (new.id = 3) then exception e_item_teste; end");
  const QString antes = itens();
  EXPECT_FALSE(dm_->CalcularTributoPedido(7, QStringLiteral("000"), QStringLiteral("5102")));
  EXPECT_EQ(itens(), antes);
  // Nulls are turned into -1 and dashes to make them visible: the order's own columns were not
  // written either.
  EXPECT_EQ(coluna("coalesce(base_icms, -1) || '/' || coalesce(cst, '-') || '/' || "
                   "coalesce(cfop, '-')"),
            QStringLiteral("-1.0000/-/-"));
  // The failure reaches the caller as false and the user as one dialog, with the database's
  // message in it; no exception leaves the method.
  ASSERT_EQ(dialogs_.shown().size(), 1U);
  EXPECT_THAT(dialogs_.texts()[0].toStdString(), HasSubstr("item recusado"));
}

}  // namespace
}  // namespace apptest
