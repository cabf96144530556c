// The writer's golden notes read back into a TNFe and written again: the XML must come out the
// same (compared canonicalised by xmllint), so every element the writer writes is one the reader
// reads. The notes read back are also written in the TXT form and compared with its golden files
// under tests/data/nfe_txt; EMISSOR_UPDATE_GOLDEN=1 rewrites those TXT goldens.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fiscal/nfe/nfe_reader.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

std::string writerGolden(const std::string& name) {
  return testsupport::readFile(testsupport::testDataDir() / "nfe_writer" / (name + ".xml"));
}

class NFeRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(NFeRoundTrip, ReadingAndWritingAgainGivesTheSameXml) {
  if (!testsupport::requireProgram("xmllint")) return;
  nfetest::TimeZoneByState timeZone;
  const std::string golden = writerGolden(GetParam());
  TNFe nfe;
  nfe.SetXMLString(golden);
  TNFeW writer(nfe);
  writer.GerarXml();
  EXPECT_EQ(testsupport::canonicalXml(writer.Gerador.ArquivoFormatoXML),
            testsupport::canonicalXml(golden));
}

TEST_P(NFeRoundTrip, WritesTheNoteReadInTheTxtForm) {
  nfetest::TimeZoneByState timeZone;
  TNFe nfe;
  nfe.SetXMLString(writerGolden(GetParam()));
  TNFeW writer(nfe);
  writer.Opcoes.GerarTXTSimultaneamente = true;
  writer.GerarXml();

  testsupport::expectGolden(
      testsupport::testDataDir() / "nfe_txt" / (std::string(GetParam()) + ".txt"),
      writer.Gerador.ArquivoFormatoTXT);
}

INSTANTIATE_TEST_SUITE_P(WriterGoldens, NFeRoundTrip,
                         testing::Values("normal_regime_400", "simples_nacional_400",
                                         "product_details_400", "normal_regime_310",
                                         "authorised_400"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

}  // namespace
}  // namespace fiscal
