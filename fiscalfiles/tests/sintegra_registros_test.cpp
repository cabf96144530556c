#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fiscal/sintegra/fiscal_sintegra.h"
#include "fiscalfiles/tests/sintegra_fixture.h"
#include "testsupport/test_paths.h"

namespace {

using sintegratest::dia;
using testing::ElementsAre;

class SintegraRegistrosTest : public sintegratest::SintegraBancoTest {
 protected:
  // The files of the test's folder whose names begin with `prefixo`, by name.
  std::vector<std::string> arquivos(const std::string& prefixo) {
    std::vector<std::string> nomes;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta_.path())) {
      const std::string nome = entrada.path().filename().string();
      if (nome.rfind(prefixo, 0) == 0) nomes.push_back(nome);
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  std::vector<int> ids60M() {
    std::vector<int> ids;
    for (dm_->Cds60M.first(); !dm_->Cds60M.eof(); dm_->Cds60M.next())
      ids.push_back(dm_->Cds60M.fieldByName(QStringLiteral("ID")).asInteger());
    return ids;
  }
};

TEST_F(SintegraRegistrosTest, Record90CountsEveryRecordOfTheFile) {
  app::TDmTorvane& dm = modulos();
  const std::string informante = "9011222333000181110042490114  ";

  // Nothing counted (a month without movement): records 10, 11 and this record 90.
  const std::filesystem::path vazio = pasta_ / "vazio.txt";
  dm.sArquivo.Abre(vazio);
  dm.ProcessaRegistro90();
  dm.sArquivo.Fecha();
  EXPECT_EQ(testsupport::readFile(vazio),
            informante + "9900000003" + std::string(85, ' ') + "1\r\n");
  EXPECT_EQ(dm.sTotalReg, 1);

  dm.sTotalReg = 0;
  const std::filesystem::path arquivo = pasta_ / "90.txt";
  dm.sArquivo.Abre(arquivo);
  dm.AcumulaTotalRegistro(QStringLiteral("60"), 12);
  dm.AcumulaTotalRegistro(QStringLiteral("61"), 2);
  dm.AcumulaTotalRegistro(QStringLiteral("75"), 5);
  dm.AcumulaTotalRegistro(QStringLiteral("61"), 1);  // 61R with the 61
  EXPECT_EQ(dm.sTotalReg, 20);
  dm.ProcessaRegistro90();
  dm.sArquivo.Fecha();
  EXPECT_EQ(testsupport::readFile(arquivo),
            informante + "6000000012" + std::string(85, ' ') + "3\r\n" + informante + "6100000003" +
                std::string(85, ' ') + "3\r\n" + informante + "7500000005" + "9900000025" +
                std::string(75, ' ') + "3\r\n");
  EXPECT_EQ(dm.sTotalReg, 23);
}

TEST_F(SintegraRegistrosTest, TheTextFileIsPutInPlaceOnlyWhenClosed) {
  app::TDmTorvane& dm = modulos();
  const std::filesystem::path arquivo = pasta_ / "S.TXT";
  testsupport::writeFile(arquivo, "anterior");
  dm.sArquivo.Abre(arquivo);
  EXPECT_THROW(dm.sArquivo.Abre(pasta_ / "OUTRO.TXT"), app::EArquivoTexto);
  dm.sArquivo.Escreve(QStringLiteral("AÇÚCAR €"));
  EXPECT_EQ(testsupport::readFile(arquivo), "anterior");
  dm.sArquivo.Descarta();
  EXPECT_EQ(testsupport::readFile(arquivo), "anterior");
  EXPECT_THAT(arquivos("S.TXT"), ElementsAre("S.TXT"));
  EXPECT_THROW(dm.sArquivo.Escreve(QStringLiteral("x")), app::EArquivoTexto);

  dm.sArquivo.Abre(arquivo);
  dm.sArquivo.Escreve(QStringLiteral("AÇÚCAR €"));
  dm.sArquivo.Escreve(QStringLiteral("ĀB"));  // not in Windows-1252
  dm.sArquivo.Fecha();
  EXPECT_EQ(testsupport::readFile(arquivo),
            "A\xC7\xDA"
            "CAR \x80\r\n?B\r\n");
  EXPECT_EQ(dm.sArquivo.Linhas(), 2);

  EXPECT_THROW(dm.sArquivo.Abre(pasta_ / "nao-existe" / "S.TXT"), app::EArquivoTexto);
  EXPECT_FALSE(dm.sArquivo.Aberto());
}

// Two files of one target written at once (a second terminal) never mix: each is written apart,
// and the target is the one closed last, whole.
TEST_F(SintegraRegistrosTest, TwoTextFilesOfOneTargetNeverMix) {
  const std::filesystem::path arquivo = pasta_ / "S.TXT";
  app::TArquivoTexto primeiro;
  app::TArquivoTexto segundo;
  primeiro.Abre(arquivo);
  segundo.Abre(arquivo);
  primeiro.Escreve(QStringLiteral("PRIMEIRO"));
  primeiro.Escreve(QStringLiteral("ARQUIVO"));
  segundo.Escreve(QStringLiteral("SEGUNDO"));
  primeiro.Fecha();
  EXPECT_EQ(testsupport::readFile(arquivo), "PRIMEIRO\r\nARQUIVO\r\n");
  segundo.Fecha();
  EXPECT_EQ(testsupport::readFile(arquivo), "SEGUNDO\r\n");
  EXPECT_THAT(arquivos("S.TXT"), ElementsAre("S.TXT"));
}

// The writer's file saved while a file of the same target is being written as text (two
// terminals, one each way): neither takes the other's lines, each is put in place whole.
TEST_F(SintegraRegistrosTest, TheWritersFileAndATextFileOfOneTargetNeverMix) {
  app::TDmTorvane& dm = modulos();
  const std::filesystem::path arquivo = pasta_ / "S.TXT";
  app::TArquivoTexto texto;
  texto.Abre(arquivo);
  texto.Escreve(QStringLiteral("PRIMEIRO"));
  dm.GerarRegistro10(dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("3"), QStringLiteral("3"),
                     QStringLiteral("1"));
  dm.GerarRegistro11();
  EXPECT_EQ(fiscal_->FiscalSintegra1.SaveToFile(arquivo), 3);
  const std::string doEscritor = testsupport::readFile(arquivo);
  EXPECT_EQ(doEscritor.size(), 3U * 128U);
  EXPECT_EQ(doEscritor.substr(0, 2), "10");
  texto.Escreve(QStringLiteral("ARQUIVO"));
  texto.Fecha();
  EXPECT_EQ(testsupport::readFile(arquivo), "PRIMEIRO\r\nARQUIVO\r\n");
  EXPECT_THAT(arquivos("S.TXT"), ElementsAre("S.TXT"));
}

TEST_F(SintegraRegistrosTest, ReducaoZLoadersKeepToTheCompanyAndTheWholeLastDay) {
  app::TDmTorvane& dm = modulos();
  exec("update registro60m set data_movimento = '2026-03-10 18:00' where id = 2");
  ASSERT_TRUE(dm.Dados_60M(dia(2026, 3, 1), dia(2026, 3, 10), QString(), 0));
  EXPECT_THAT(ids60M(), ElementsAre(1, 2));  // by day of issue and serial
  ASSERT_TRUE(dm.Dados_60M(dia(2026, 3, 1), dia(2026, 3, 31), QString(), 0));
  EXPECT_THAT(ids60M(), ElementsAre(1, 2, 3, 5));  // company 2's Reducao Z is not there
  ASSERT_TRUE(dm.Dados_60M(dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("2"), 0));
  EXPECT_THAT(ids60M(), ElementsAre(2));
  ASSERT_TRUE(dm.Dados_60M(QStringLiteral("AAA111"), 8));
  EXPECT_THAT(ids60M(), ElementsAre(3));
  EXPECT_FALSE(dm.Dados_60M(QStringLiteral("CCC333"), 2));  // company 2's
  EXPECT_TRUE(dm.Dados_60M(5));
  EXPECT_FALSE(dm.Dados_60M(4));

  ASSERT_TRUE(dm.Dados_60A(1));
  std::vector<QString> totalizadores;
  for (dm.Cds60A.first(); !dm.Cds60A.eof(); dm.Cds60A.next())
    totalizadores.push_back(dm.Cds60A.fieldByName(QStringLiteral("ALIQUOTA_TRIB")).asString());
  EXPECT_THAT(totalizadores,
              ElementsAre(QStringLiteral("1800"), QStringLiteral("0700"), QStringLiteral("F"),
                          QStringLiteral("N"), QStringLiteral("DESC")));
  EXPECT_FALSE(dm.Dados_60A(4));
}

TEST_F(SintegraRegistrosTest, TheWriterWayTakesWhatTheProceduresAnswer) {
  app::TDmTorvane& dm = modulos();
  fiscal::sintegra::TFiscalSintegra& sintegra = fiscal_->FiscalSintegra1;
  const fiscal::DateTime inicio = dia(2026, 3, 1);
  const fiscal::DateTime fim = dia(2026, 3, 31);
  dm.GerarRegistro10(inicio, fim, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"));

  dm.GerarRegistro50(inicio, fim);
  ASSERT_EQ(sintegra.Registros50.Count(), 5);
  EXPECT_EQ(sintegra.Registros50[4].UF, "SP");  // the customer has no state: the company's

  // Two Reducoes Z of AAA111: its 60R once, added up with BBB222's by the writer.
  dm.GerarRegistro60M(inicio, fim, true, true, true);
  EXPECT_EQ(sintegra.Registros60M.Count(), 3);
  EXPECT_EQ(sintegra.Registros60D.Count(), 5);
  EXPECT_EQ(sintegra.Registros60I.Count(), 6);
  EXPECT_EQ(sintegra.Registros60R.Count(), 4);
  EXPECT_THAT(dm.sAvisosSintegra,
              ElementsAre(QStringLiteral("Item de quantidade 0 deixado de fora do registro 60I: "
                                         "cupom 101, item 2, produto 7894444444444, ECF AAA111, "
                                         "10/03/2026.")));

  // Procedures without rows add nothing.
  dm.GerarRegistro70(inicio, fim);
  dm.GerarRegistro71(inicio, fim);
  dm.GerarRegistro51(dia(2026, 2, 1), dia(2026, 2, 28));
  EXPECT_EQ(sintegra.Registros70.Count(), 0);
  EXPECT_EQ(sintegra.Registros71.Count(), 0);
  EXPECT_EQ(sintegra.Registros51.Count(), 0);

  // Stock above 0 only: 106 has none, 101 less than none.
  const int produtos = sintegra.Registros75.Count();
  dm.GerarRegistro74(fim);
  ASSERT_EQ(sintegra.Registros74.Count(), 1);
  EXPECT_EQ(sintegra.Registros74[0].Codigo, "7891234567895");
  EXPECT_EQ(sintegra.Registros74[0].Quantidade, 45);  // 40 now, 5 sold on 1 April
  // Its product was named before: the list keeps one record 75 per code however often the
  // records name it.
  EXPECT_EQ(sintegra.Registros75.Count(), produtos);
  ASSERT_NE(sintegra.Registros75.Localiza("7891234567895"), nullptr);
  std::set<std::string> codigos;
  for (const fiscal::sintegra::TRegistro75& produto : sintegra.Registros75)
    codigos.insert(produto.Codigo);
  EXPECT_EQ(static_cast<int>(codigos.size()), sintegra.Registros75.Count());

  // A procedure that is not there: the database's error, nothing added.
  exec("drop procedure proc_registro_53");
  EXPECT_THROW(dm.GerarRegistro53(inicio, fim), app::EDatabaseError);
  EXPECT_EQ(sintegra.Registros53.Count(), 0);
}

// Each number of a range of NF-e the authority voided in production within the period is a
// record 50 of situation 4 of its own, dated by the voiding, without CFOP or values; NFC-e
// ranges, homologation ranges and other months' are left out.
TEST_F(SintegraRegistrosTest, Record50DeclaresEachVoidedNumber) {
  const char* const faixas[] = {
      "(1, 1, '11222333000181', 1, 55, 1, 26, 41, 43, '135260000000041', '2026-03-10 09:00')",
      "(2, 1, '11222333000181', 1, 55, 2, 26, 7, 7, '135260000000007', '2026-03-31 23:30')",
      "(3, 1, '11222333000181', 2, 55, 1, 26, 50, 51, '135260000000050', '2026-03-11 09:00')",
      "(4, 1, '11222333000181', 1, 65, 1, 26, 60, 61, '135260000000060', '2026-03-12 09:00')",
      "(5, 1, '11222333000181', 1, 55, 1, 26, 70, 71, '135260000000070', '2026-04-01 00:00')",
  };
  for (const char* faixa : faixas)
    exec((std::string("insert into nfe_inutilizacao (id, idempresa, cnpj, ambiente, modelo, "
                      "serie, ano, numero_inicial, numero_final, protocolo, data_homologacao) "
                      "values ") +
          faixa)
             .c_str());
  QSqlQuery registros = database().execute(
      QStringLiteral("select numero, serie, modelo, datadocumento, cfop, emissordocumento, "
                     "valorcontabil, icms from proc_registro_50('2026-03-01', '2026-03-31', 1) "
                     "where situacao = '4'"));
  std::vector<std::string> lidos;
  while (registros.next()) {
    QStringList campos;
    for (int i = 0; i < 8; ++i)
      campos << registros.value(i).toString().trimmed();
    lidos.push_back(campos.join(QLatin1Char(' ')).toStdString());
  }
  EXPECT_THAT(lidos, ElementsAre("41 1 55 2026-03-10  P 0 0", "42 1 55 2026-03-10  P 0 0",
                                 "43 1 55 2026-03-10  P 0 0", "7 2 55 2026-03-31  P 0 0"));
}

}  // namespace
