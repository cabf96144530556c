#include "fiscal/base/codes/codes_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/tests/code_table_checks.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using testing::expectEveryValueRoundTrips;
using testing::expectReading;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(EventCodes, EveryValueRoundTrips) {
  // teCancSubst shares "110112" with teEncerramento, which stands first.
  expectEveryValueRoundTrips(teAlteracaoPoltrona, TpEventoToStr, StrToTpEvento, {teCancSubst});
  expectEveryValueRoundTrips(taOutros, TipoAutorToStr, StrToTipoAutor);
  expectEveryValueRoundTrips(ioRevogaCSC, IndOperacaoToStr, StrToIndOperacao);
  // Three layouts share "RecepcaoEvento", which reads as the last of them.
  expectEveryValueRoundTrips(LayNFCeEPEC, LayOutToStr, StrToLayOut, {LayNFeCCe, LayNFeEvento});
}

TEST(EventCodes, EventTypesReadTheFirstRowOfTheirCode) {
  expectReading(StrToTpEvento, "110110", teCCe, true);
  expectReading(StrToTpEvento, "110112", teEncerramento, true);
  expectReading(StrToTpEvento, "210200", teManifDestConfirmacao, true);
  expectReading(StrToTpEvento, "000000", teCTeAutorizado, true);
  expectReading(StrToTpEvento, "-99999", teNaoMapeado, true);
  expectReading(StrToTpEvento, "999999", teNaoMapeado, false);
  expectReading(StrToTpEvento, "", teNaoMapeado, false);
  expectReading(StrToTpEvento, " 110110", teNaoMapeado, false);
  EXPECT_EQ(TpEventoToStr(teCancSubst), "110112");
  EXPECT_EQ(TpEventoToStr(teEncerramento), "110112");
  EXPECT_EQ(TpEventoToStr(teCTeAutorizado), "000000");
  EXPECT_EQ(TpEventoToStr(teNaoMapeado), "-99999");
  EXPECT_EQ(TpEventoToStr(teAlteracaoPoltrona), "110116");
}

TEST(EventCodes, NFeDocumentsReadTheSubstitutionCancellation) {
  expectReading(StrToTpEventoNFe, "110112", teCancSubst, true);
  expectReading(StrToTpEventoNFe, "110111", teCancelamento, true);
  expectReading(StrToTpEventoNFe, "110110", teCCe, true);
  expectReading(StrToTpEventoNFe, "999999", teNaoMapeado, false);
  // Every other code reads as the general table reads it.
  for (int ordinal = 0; ordinal <= teAlteracaoPoltrona; ++ordinal) {
    const auto value = static_cast<TpcnTpEvento>(ordinal);
    if (value == teEncerramento || value == teCancSubst) continue;
    SCOPED_TRACE(ordinal);
    expectReading(StrToTpEventoNFe, TpEventoToStr(value), value, true);
  }
}

TEST(EventCodes, EventNamesAreFolderNames) {
  EXPECT_EQ(TpEventoToNome(teCancSubst), "CancelamentoPorSubstituicao");
  EXPECT_EQ(TpEventoToNome(teNaoMapeado), "NaoMapeado");
  EXPECT_EQ(TpEventoToNome(teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
  EXPECT_EQ(TpEventoToNome(teAlteracaoPoltrona), "AlteracaoPoltrona");
  std::set<std::string> names;
  for (int ordinal = 0; ordinal <= teAlteracaoPoltrona; ++ordinal) {
    names.insert(TpEventoToNome(static_cast<TpcnTpEvento>(ordinal)));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(teAlteracaoPoltrona) + 1);
  EXPECT_EQ(names.count(""), 0U);
}

TEST(EventCodes, AuthorsOperationsAndSituations) {
  expectReading(StrToTipoAutor, "4", taEmpresaEmitente, false);
  expectReading(StrToTipoAutor, "5", taFisco, true);
  expectReading(StrToIndOperacao, "0", ioConsultaCSC, false);
  expectReading(StrToSituacaoDFe, "1", snAutorizado, true);
  expectReading(StrToSituacaoDFe, "3", snCancelado, true);
  expectReading(StrToSituacaoDFe, "4", snEncerrado, true);
  expectReading(StrToSituacaoDFe, "5", snAutorizado, false);
}

TEST(EventCodes, LayoutsShareTheEventService) {
  for (const auto layout : {LayNFeCCe, LayNFeEvento, LayNFeEventoAN}) {
    EXPECT_EQ(LayOutToStr(layout), "RecepcaoEvento");
    EXPECT_EQ(LayOutToSchema(layout), schenvEvento);
  }
  expectReading(StrToLayOut, "recepcaoevento", LayNFeEventoAN, true);
  expectReading(StrToLayOut, "NfeConsulta", LayNfeRecepcao, false);
  EXPECT_EQ(LayOutToStr(LayNfeConsulta), "NfeConsultaProtocolo");
  EXPECT_EQ(LayOutToSchema(LayNfeRecepcao), schNfe);
  EXPECT_EQ(LayOutToSchema(LayNfeAutorizacao), schNfe);
  EXPECT_EQ(LayOutToSchema(LayNfeRetAutorizacao), schretEnviNFe);
  EXPECT_EQ(LayOutToSchema(static_cast<TLayOut>(17)), schErro);
}

// The request schemas name files of the published package exactly, so that a case-sensitive file
// system finds them; the three that name no published file keep their value's stem.
TEST(EventCodes, SchemaStemsNamePublishedFiles) {
  const std::set<TSchemaNFe> unpublished = {schErro, schcancNFe, schadmCscNFCe};
  std::set<std::string> stems;
  for (const auto& entry : std::filesystem::directory_iterator(testsupport::schemasDir())) {
    const std::string file = entry.path().filename().string();
    const auto version = file.find("_v");
    if (version != std::string::npos) stems.insert(file.substr(0, version));
  }
  ASSERT_FALSE(stems.empty());
  for (int ordinal = 0; ordinal <= scheventoEPEC; ++ordinal) {
    const auto schema = static_cast<TSchemaNFe>(ordinal);
    const std::string stem = SchemaNFeToStr(schema);
    SCOPED_TRACE(stem);
    EXPECT_FALSE(stem.empty());
    EXPECT_EQ(stems.count(stem) == 1, unpublished.count(schema) == 0);
  }
  EXPECT_EQ(SchemaNFeToStr(schNfe), "nfe");
  EXPECT_EQ(SchemaNFeToStr(schInutNFe), "inutNFe");
  EXPECT_EQ(SchemaNFeToStr(schEnvEventoCancNFe), "envEventoCancNFe");
  EXPECT_EQ(SchemaNFeToStr(schconsStatServ), "consStatServ");
  EXPECT_EQ(SchemaNFeToStr(schErro), "Erro");
}

TEST(EventCodes, DistributedSchemaNames) {
  const struct {
    const char* schema;
    TSchemaDFe value;
  } cases[] = {
      {"resNFe_v1.01.xsd", schresNFe},
      {"RESNFE_v1.01.xsd", schresNFe},
      {"procEventoNFe_v1.00.xsd", schprocEventoNFe},
      {"procNFe_v4.00.xsd", schprocNFe},
      {"schprocNFe", schprocNFe},
      {"resEvento", schresEvento},
      {"procCTeOS_v3.00.xsd", schprocCTeOS},
      {"procEventoBPe_v1.00.xsd", schprocEventoBPe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    EXPECT_EQ(StrToSchemaDFe(c.schema), c.value);
  }
}

TEST(EventCodes, AnUnknownDistributedSchemaRaises) {
  EXPECT_THAT(
      [] { StrToSchemaDFe("resNFCe_v1.00.xsd"); },
      ThrowsMessage<std::runtime_error>("\"schresNFCe\" não é um valor TSchemaDFe válido."));
  EXPECT_THAT([] { StrToSchemaDFe(""); },
              ThrowsMessage<std::runtime_error>("\"sch\" não é um valor TSchemaDFe válido."));
  // The general error, not the fiscal-document family.
  EXPECT_THROW(
      {
        try {
          StrToSchemaDFe("resCFe");
        } catch (const EFiscalDFeException&) {
          ADD_FAILURE() << "raised the fiscal-document exception";
        }
      },
      std::runtime_error);
  // "SCH" is not the prefix: the comparison of the prefix keeps letter case.
  EXPECT_THAT([] { StrToSchemaDFe("SCHprocNFe_v4.00.xsd"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("\"schSCHprocNFe\"")));
}

}  // namespace
}  // namespace fiscal
