// The compiled schemas kept by the process: one compilation per schema file however many
// validations, per thread or together; a schema in another folder is its own. A document found
// valid is not validated again, and only its own bytes are taken as valid.

#include "fiscal/dfe/schema_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fiscal/dfe/dfe_ssl.h"
#include "testsupport/test_paths.h"

namespace {

using fiscal::SchemaCache;

// A schema whose root `nota` holds text of at most `maxLength` characters.
std::string schemaText(int maxLength) {
  return "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
         "<xs:element name=\"nota\"><xs:simpleType><xs:restriction base=\"xs:string\">"
         "<xs:maxLength value=\"" +
         std::to_string(maxLength) +
         "\"/></xs:restriction></xs:simpleType></xs:element></xs:schema>";
}

TEST(SchemaCache, ValidationsOfOneSchemaCompileItOnce) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "curto");
  std::filesystem::create_directories(dir / "longo");
  testsupport::writeFile(dir / "curto" / "nota.xsd", schemaText(3));
  testsupport::writeFile(dir / "longo" / "nota.xsd", schemaText(10));
  fiscal::TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);
  SchemaCache& cache = SchemaCache::process();
  const std::size_t before = cache.compilations();

  const struct {
    const char* name;
    std::filesystem::path schema;
    bool valid;
    std::size_t compilations;  // since the start of the test
  } cases[] = {
      {"first use", dir / "curto" / "nota.xsd", false, 1},
      {"same file again", dir / "curto" / "nota.xsd", false, 1},
      {"same file by another name", dir / "curto" / ".." / "curto" / "nota.xsd", false, 1},
      {"another folder holds another schema", dir / "longo" / "nota.xsd", true, 2},
      {"and keeps it", dir / "longo" / "nota.xsd", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    EXPECT_EQ(ssl.Validar("<nota>abcdef</nota>", c.schema.string(), message), c.valid) << message;
    EXPECT_EQ(cache.compilations() - before, c.compilations);
  }
}

// A document found valid is answered from memory when the same bytes come again for the same
// schema; other bytes, or the same bytes for another schema, are validated.
TEST(SchemaCache, AValidatedDocumentIsAnsweredOnlyForItsBytesAndSchema) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "curto");
  std::filesystem::create_directories(dir / "longo");
  testsupport::writeFile(dir / "curto" / "nota.xsd", schemaText(3));
  testsupport::writeFile(dir / "longo" / "nota.xsd", schemaText(10));
  fiscal::TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);

  const struct {
    const char* name;
    const char* document;
    std::filesystem::path schema;
    bool valid;
  } cases[] = {
      {"valid", "<nota>abcdef</nota>", dir / "longo" / "nota.xsd", true},
      {"the same bytes again", "<nota>abcdef</nota>", dir / "longo" / "nota.xsd", true},
      {"the same bytes, a stricter schema", "<nota>abcdef</nota>", dir / "curto" / "nota.xsd",
       false},
      {"one character more", "<nota>abcdefghijk</nota>", dir / "longo" / "nota.xsd", false},
      {"the same length, other bytes", "<nota>abcdef</notb>", dir / "longo" / "nota.xsd", false},
      {"the first again", "<nota>abcdef</nota>", dir / "longo" / "nota.xsd", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    EXPECT_EQ(ssl.Validar(c.document, c.schema.string(), message), c.valid) << message;
    EXPECT_EQ(message.empty(), c.valid) << message;
  }
}

TEST(SchemaCache, ThreadsLoadingOneSchemaShareOneCompilation) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "nota.xsd", schemaText(3));
  SchemaCache cache;
  std::vector<std::shared_ptr<xmlSchema>> loaded(8);
  std::vector<std::thread> threads;
  threads.reserve(loaded.size());
  for (auto& slot : loaded) {
    threads.emplace_back(
        [&cache, &slot, path = (dir / "nota.xsd").string()] { slot = cache.load(path).schema; });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(cache.compilations(), 1u);
  for (const auto& schema : loaded) {
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema, loaded.front());
  }
}

TEST(SchemaCache, SchemaThatFailsIsReadAgainOnceMended) {
  testsupport::TempDir dir;
  const std::string path = (dir / "nota.xsd").string();
  testsupport::writeFile(path, "<xs:schema xmlns:xs=\"nada\">");
  SchemaCache cache;
  const SchemaCache::Loaded broken = cache.load(path);
  EXPECT_EQ(broken.schema, nullptr);
  EXPECT_EQ(broken.error, "Erro: Schema inválido");
  testsupport::writeFile(path, schemaText(3));
  EXPECT_NE(cache.load(path).schema, nullptr);
  EXPECT_NE(cache.load(path).schema, nullptr);
  EXPECT_EQ(cache.compilations(), 2u);
}

}  // namespace
