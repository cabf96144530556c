#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscal/sped/efd_icms_ipi_leiaute.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace {

using fiscal::DateTime;
using fiscal::Money;
using fiscal::sped::ERegistroSped;
using fiscal::sped::ESpedFiscal;
using fiscal::sped::Registro;
using fiscal::sped::TFiscalSPEDFiscal;
using testing::HasSubstr;
using testing::ThrowsMessage;

DateTime dia(int ano, unsigned mes, unsigned d) {
  return *DateTime::fromDate(ano, mes, d);
}

TFiscalSPEDFiscal& marco2026(TFiscalSPEDFiscal& sped) {
  sped.DT_INI = dia(2026, 3, 1);
  sped.DT_FIN = dia(2026, 3, 31);
  return sped;
}

TEST(SpedCampos, WritesEachKindAsTheGuideAsks) {
  TFiscalSPEDFiscal sped;
  sped.Bloco_C.RegistroC100New();
  Registro& c170 = sped.Bloco_C.RegistroC170New();
  sped.Bloco_H.RegistroH005New();
  Registro& h010 = sped.Bloco_H.RegistroH010New();
  Registro& g110 = sped.Bloco_G.RegistroG110New();
  const struct {
    const char* caso;
    std::function<void()> preenche;
    Registro& registro;
    const char* campo;
    const char* texto;
  } casos[] = {
      {"zero in money", [&] { c170.setValor("VL_ITEM", Money()); }, c170, "VL_ITEM", "0,00"},
      {"1234.5 in money", [&] { c170.setNumero("VL_ITEM", 1234.5); }, c170, "VL_ITEM", "1234,50"},
      {"a negative value keeps its sign", [&] { c170.setNumero("VL_DESC", -5); }, c170, "VL_DESC",
       "-5,00"},
      {"no thousands separator",
       [&] { c170.setValor("VL_BC_ICMS", Money::fromUnits(12345678900)); }, c170, "VL_BC_ICMS",
       "1234567,89"},
      {"money rounds half away from zero", [&] { c170.setNumero("VL_ICMS", 2.675); }, c170,
       "VL_ICMS", "2,68"},
      {"quantity with 5 decimals", [&] { c170.setNumero("QTD", 2.5); }, c170, "QTD", "2,50000"},
      {"quantity with 3 decimals", [&] { h010.setNumero("QTD", 1.2345); }, h010, "QTD", "1,235"},
      {"unit value with 6 decimals", [&] { h010.setNumero("VL_UNIT", 12.3456789); }, h010,
       "VL_UNIT", "12,345679"},
      {"money in a 6-decimal field", [&] { h010.setValor("VL_UNIT", Money::fromUnits(12345)); },
       h010, "VL_UNIT", "1,234500"},
      {"index with 8 decimals", [&] { g110.setNumero("IND_PER_SAI", 0.5); }, g110, "IND_PER_SAI",
       "0,50000000"},
      {"an integer in a field with decimals", [&] { c170.setInteiro("ALIQ_ICMS", 18); }, c170,
       "ALIQ_ICMS", "18,00"},
      {"a rate with 4 decimals", [&] { c170.setNumero("ALIQ_PIS_PERC", 1.65); }, c170,
       "ALIQ_PIS_PERC", "1,6500"},
      {"date", [&] { g110.setData("DT_INI", dia(2026, 3, 5)); }, g110, "DT_INI", "05032026"},
      {"the empty date leaves the field empty", [&] { g110.setData("DT_FIN", DateTime()); }, g110,
       "DT_FIN", ""},
      {"text is trimmed", [&] { c170.setTexto("DESCR_COMPL", "  TIJOLO  "); }, c170, "DESCR_COMPL",
       "TIJOLO"},
      {"a code keeps its zeros", [&] { c170.setTexto("CST_ICMS", "060"); }, c170, "CST_ICMS",
       "060"},
      {"an enumeration gives its code",
       [&] { h010.setCodigo("IND_PROP", fiscal::sped::piInformante); }, h010, "IND_PROP", "0"},
      {"an unset optional field is empty", [] {}, c170, "COD_NAT", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    c.preenche();
    EXPECT_EQ(c.registro.valor(c.campo), c.texto);
  }
  EXPECT_FALSE(c170.preenchido("COD_NAT"));
}

TEST(SpedCampos, RefusesNamesAndKindsTheLayoutLacks) {
  TFiscalSPEDFiscal sped;
  Registro& r0150 = sped.Bloco_0.Registro0150New();
  EXPECT_THAT([&] { r0150.setTexto("ENDERECO", "RUA"); },
              ThrowsMessage<ERegistroSped>(HasSubstr("registro 0150, campo ENDERECO")));
  EXPECT_THAT([&] { r0150.setNumero("NOME", 1); },
              ThrowsMessage<ERegistroSped>(HasSubstr("campo NOME")));
  EXPECT_THAT([&] { r0150.setData("COD_PAIS", dia(2026, 3, 1)); },
              ThrowsMessage<ERegistroSped>(HasSubstr("campo COD_PAIS")));
  EXPECT_THAT([&] { sped.Bloco_0.Registro0305New(); },
              ThrowsMessage<ERegistroSped>(HasSubstr("sem um registro 0300")));
}

TEST(SpedArquivo, PutsChildrenUnderTheLatestParentOnly) {
  TFiscalSPEDFiscal sped;
  sped.Bloco_C.RegistroC100New().setTexto("NUM_DOC", "1");
  sped.Bloco_C.RegistroC170New().setTexto("NUM_ITEM", "1");
  sped.Bloco_C.RegistroC100New().setTexto("NUM_DOC", "2");
  // The second note has no item yet: a tank record cannot go under the first note's item.
  EXPECT_THAT([&] { sped.Bloco_C.RegistroC171New(); },
              ThrowsMessage<ERegistroSped>(HasSubstr("sem um registro C170")));
  sped.Bloco_C.RegistroC190New().setTexto("CFOP", "5102");
  const auto& notas = sped.Arquivo().registros("C100");
  ASSERT_EQ(notas.size(), 2u);
  EXPECT_EQ(notas[0]->filhos().size(), 1u);
  ASSERT_EQ(notas[1]->filhos().size(), 1u);
  EXPECT_EQ(notas[1]->filhos()[0]->codigo(), "C190");
}

TEST(SpedArquivo, LocalizaRegistroFindsAKeyOnceSet) {
  TFiscalSPEDFiscal sped;
  Registro& participante = sped.Bloco_0.Registro0150New();
  EXPECT_FALSE(sped.Bloco_0.Registro0150.LocalizaRegistro("C00001"));
  participante.setTexto("COD_PART", "C00001");
  EXPECT_TRUE(sped.Bloco_0.Registro0150.LocalizaRegistro("C00001"));
  participante.setTexto("COD_PART", "C00002");
  EXPECT_FALSE(sped.Bloco_0.Registro0150.LocalizaRegistro("C00001"));
  EXPECT_TRUE(sped.Bloco_0.Registro0150.LocalizaRegistro("C00002"));
  EXPECT_FALSE(sped.Bloco_0.Registro0190.LocalizaRegistro("C00002"));
  sped.Bloco_0.Registro0200New().setTexto("COD_ITEM", "7");
  EXPECT_TRUE(sped.Bloco_0.Registro0200.LocalizaRegistro("7"));
  EXPECT_EQ(sped.Bloco_0.Registro0200.Count(), 1);
  sped.LimpaRegistros();
  EXPECT_FALSE(sped.Bloco_0.Registro0200.LocalizaRegistro("7"));
}

TEST(SpedArquivo, NoRecordAfterBlock9) {
  TFiscalSPEDFiscal sped;
  sped.WriteBloco_9();
  EXPECT_THAT([&] { sped.Bloco_0.Registro0150New(); },
              ThrowsMessage<ERegistroSped>(HasSubstr("depois do bloco 9")));
}

// Every register of the writer's layout has the field count the guide gives it.
TEST(SpedLeiaute, FieldCountsMatchTheGuide) {
  const spedtest::QuantidadeCampos& guia = spedtest::CamposEFDICMSIPI();
  for (const auto& bloco : fiscal::sped::LeiauteEFDICMSIPI().blocos) {
    for (const auto& registro : bloco.registros) {
      SCOPED_TRACE(std::string(registro.codigo));
      const auto it = guia.find(registro.codigo);
      ASSERT_NE(it, guia.end());
      EXPECT_EQ(static_cast<int>(registro.campos.size()) + 1, it->second);
    }
  }
}

// A small file built by hand, every block present, one line of each kind of value.
void preencheArquivoManual(TFiscalSPEDFiscal& sped) {
  Registro& r0000 = sped.Bloco_0.Registro0000New();
  r0000.setTexto("COD_VER", TFiscalSPEDFiscal::kVersaoLeiaute);
  r0000.setCodigo("COD_FIN", fiscal::sped::raOriginal);
  r0000.setTexto("NOME", "COMÉRCIO DE AÇÚCAR LTDA");
  r0000.setTexto("CNPJ", "11222333000181");
  r0000.setTexto("UF", "SP");
  r0000.setTexto("IE", "110042490114");
  r0000.setInteiro("COD_MUN", 3550308);
  r0000.setCodigo("IND_PERFIL", fiscal::sped::pfPerfilA);
  r0000.setCodigo("IND_ATIV", fiscal::sped::atOutros);
  sped.Bloco_0.Registro0001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  // Created before its unit: written after the 0190 all the same.
  Registro& item = sped.Bloco_0.Registro0200New();
  item.setTexto("COD_ITEM", "100");
  item.setTexto("DESCR_ITEM", "TIJOLO 6 FUROS | 9X14X19");  // the separator becomes a blank
  item.setTexto("UNID_INV", "UN");
  item.setCodigo("TIPO_ITEM", fiscal::sped::tiMercadoriaRevenda);
  item.setNumero("ALIQ_ICMS", 18);
  Registro& participante = sped.Bloco_0.Registro0150New();
  participante.setTexto("COD_PART", "C00011");
  participante.setTexto("NOME", "JOÃO\tDA SILVA €");  // a tab, and a character Latin-1 lacks
  participante.setTexto("COD_PAIS", "01058");
  participante.setTexto("CPF", "11144477735");
  participante.setTexto("END", "RUA DAS FLORES");
  Registro& unidade = sped.Bloco_0.Registro0190New();
  unidade.setTexto("UNID", "UN");
  unidade.setTexto("DESCR", "Descricao UN");
  sped.Bloco_C.RegistroC001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  Registro& nota = sped.Bloco_C.RegistroC100New();
  nota.setCodigo("IND_OPER", fiscal::sped::tpSaidaPrestacao);
  nota.setCodigo("IND_EMIT", fiscal::sped::edEmissaoPropria);
  nota.setTexto("COD_PART", "C00011");
  nota.setTexto("COD_MOD", "01");
  nota.setCodigo("COD_SIT", fiscal::sped::sdRegular);
  nota.setInteiro("NUM_DOC", 123);
  nota.setData("DT_DOC", dia(2026, 3, 31));
  nota.setValor("VL_DOC", Money::fromUnits(1000000));
  Registro& analitico = sped.Bloco_C.RegistroC190New();
  analitico.setTexto("CST_ICMS", "000");
  analitico.setTexto("CFOP", "5102");
  analitico.setNumero("ALIQ_ICMS", 18);
  analitico.setNumero("VL_OPR", 100);
  Registro& produto = sped.Bloco_C.RegistroC170New();  // after the C190, written before it
  produto.setTexto("NUM_ITEM", "001");
  produto.setTexto("COD_ITEM", "100");
  produto.setNumero("QTD", 10);
  produto.setTexto("UNID", "UN");
  produto.setNumero("VL_ITEM", 100);
  Registro& tanque = sped.Bloco_C.RegistroC171New();
  tanque.setTexto("NUM_TANQUE", "1");
  tanque.setNumero("QTDE", 10.25);
  sped.Bloco_D.RegistroD001New().setCodigo("IND_MOV", fiscal::sped::imSemDados);
  sped.Bloco_H.RegistroH001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  Registro& inventario = sped.Bloco_H.RegistroH005New();
  inventario.setData("DT_INV", dia(2026, 3, 31));
  inventario.setNumero("VL_INV", 1234.5);
  inventario.setCodigo("MOT_INV", fiscal::sped::miFinalPeriodo);
  Registro& estoque = sped.Bloco_H.RegistroH010New();
  estoque.setTexto("COD_ITEM", "100");
  estoque.setTexto("UNID", "UN");
  estoque.setNumero("QTD", 123.45);
  estoque.setNumero("VL_UNIT", 10.0000004);
  estoque.setNumero("VL_ITEM", 1234.5);
  estoque.setCodigo("IND_PROP", fiscal::sped::piInformante);
  // Block C opened with data but left without records elsewhere: E and G are not filled at all.
  sped.WriteBloco_9();
}

TEST(SpedArquivo, HandBuiltFileEqualsItsGolden) {
  TFiscalSPEDFiscal sped;
  preencheArquivoManual(marco2026(sped));
  const std::string bytes = sped.Conteudo();
  testsupport::expectGolden(testsupport::testDataDir() / "sped" / "efd_manual.txt", bytes);
  // "Ç" is the single byte 0xC7 of ISO 8859-1; lines end with CR LF.
  EXPECT_NE(bytes.find("COM\xC9RCIO DE A\xC7\xDA"
                       "CAR LTDA"),
            std::string::npos);
  EXPECT_EQ(bytes.find("Ç"), std::string::npos);
  EXPECT_EQ(bytes.substr(0, 6), "|0000|");
  EXPECT_NE(bytes.find("|\r\n|0001|0|\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  ASSERT_EQ(sped.Avisos().size(), 1u);
  EXPECT_EQ(sped.Avisos()[0].registro, "0150");
  EXPECT_EQ(sped.Avisos()[0].campo, "NOME");
  EXPECT_EQ(sped.Avisos()[0].caractere, U'€');
  EXPECT_EQ(sped.Avisos()[0].linha, 3u);
}

TEST(SpedArquivo, HandBuiltFilePassesTheIndependentReader) {
  TFiscalSPEDFiscal sped;
  preencheArquivoManual(marco2026(sped));
  const spedtest::ArquivoLido lido = spedtest::LeArquivoSped(
      sped.Conteudo(), spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(lido.problemas, testing::IsEmpty());
  // Blocks nobody filled: their opening without data and their closing.
  EXPECT_THAT(lido.textosDoBloco('E'), testing::ElementsAre("|E001|1|", "|E990|2|"));
  EXPECT_THAT(lido.textosDoBloco('K'), testing::ElementsAre("|K001|1|", "|K990|2|"));
  // D001 asked for no data and was given none; 0000 holds the writer's period.
  EXPECT_THAT(lido.textosDoBloco('D'), testing::ElementsAre("|D001|1|", "|D990|2|"));
  EXPECT_EQ(lido.doRegistro("0000").at(0).campos.at(2), "01032026");
  EXPECT_EQ(lido.doRegistro("0000").at(0).campos.at(3), "31032026");
}

// The reader is a real check: it catches each kind of fault in an otherwise sound file.
TEST(SpedArquivo, IndependentReaderCatchesBrokenCounts) {
  TFiscalSPEDFiscal sped;
  preencheArquivoManual(marco2026(sped));
  const std::string bom = sped.Conteudo();
  const auto troca = [&](const std::string& de, const std::string& para) {
    std::string texto = bom;
    const std::size_t onde = texto.find(de);
    EXPECT_NE(onde, std::string::npos) << de;
    return texto.replace(onde, de.size(), para);
  };
  const struct {
    const char* caso;
    std::string texto;
    const char* problema;
  } casos[] = {
      {"a block's count", troca("|H990|4|", "|H990|5|"), "H990 diz 5"},
      {"a register's count in 9900", troca("|9900|0150|1|", "|9900|0150|2|"), "9900 de 0150"},
      {"the file's line count", troca("|9999|", "|9999|1"), "9999 diz"},
      {"a field too many", troca("|0190|UN|Descricao UN|", "|0190|UN|Descricao UN||"),
       "registro 0190 com 4 campos"},
      {"an opening that denies its data", troca("|C001|0|", "|C001|1|"), "C001 com IND_MOV 1"},
      {"a bare line feed", troca("|0190|UN|", "|0190\n|UN|"), "quebra de linha"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const spedtest::ArquivoLido lido =
        spedtest::LeArquivoSped(c.texto, spedtest::CamposEFDICMSIPI());
    EXPECT_THAT(lido.problemas, testing::Contains(HasSubstr(c.problema)));
  }
}

TEST(SpedArquivo, RefusesAPeriodOutsideOneMonth) {
  const struct {
    const char* caso;
    DateTime inicio;
    DateTime fim;
  } casos[] = {
      {"two months", dia(2026, 3, 1), dia(2026, 4, 1)},
      {"the same month of another year", dia(2025, 3, 1), dia(2026, 3, 31)},
      {"end before start", dia(2026, 3, 10), dia(2026, 3, 1)},
      {"no period", DateTime(), DateTime()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TFiscalSPEDFiscal sped;
    sped.DT_INI = c.inicio;
    sped.DT_FIN = c.fim;
    EXPECT_THAT([&] { sped.Conteudo(); },
                ThrowsMessage<ESpedFiscal>(HasSubstr("dentro de um mês")));
  }
}

TEST(SpedArquivo, SavingReplacesTheFileWholeOrNotAtAll) {
  const testsupport::TempDir pasta;
  const std::filesystem::path arquivo = pasta / "efd.txt";
  testsupport::writeFile(arquivo, "anterior");
  TFiscalSPEDFiscal sped;
  preencheArquivoManual(sped);  // no period yet: refused, the old file untouched
  EXPECT_THROW(sped.SaveFileTXT(arquivo), ESpedFiscal);
  EXPECT_EQ(testsupport::readFile(arquivo), "anterior");
  marco2026(sped).SaveFileTXT(arquivo);
  EXPECT_EQ(testsupport::readFile(arquivo), sped.Conteudo());
  EXPECT_THROW(sped.SaveFileTXT(pasta / "nao-existe" / "efd.txt"),
               std::filesystem::filesystem_error);
  EXPECT_FALSE(std::filesystem::exists(pasta / "nao-existe"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
