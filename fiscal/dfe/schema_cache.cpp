#include "fiscal/dfe/schema_cache.h"

#include <libxml/xmlerror.h>

#include <filesystem>

namespace fiscal {
namespace {

struct SchemaParserFree {
  void operator()(xmlSchemaParserCtxt* p) const { xmlSchemaFreeParserCtxt(p); }
};

// Errors of reading a schema are not the document's: they are dropped instead of printed.
void ignoreError(void*, xmlErrorPtr) {}

// While it lives, libxml2 errors of this thread that no context handles (those of opening the
// schema file and its includes) are dropped.
class QuietThreadErrors {
 public:
  QuietThreadErrors() { xmlSetStructuredErrorFunc(nullptr, ignoreError); }
  ~QuietThreadErrors() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  QuietThreadErrors(const QuietThreadErrors&) = delete;
  QuietThreadErrors& operator=(const QuietThreadErrors&) = delete;
};

std::string canonicalPath(std::string_view path) {
  std::error_code error;
  const std::filesystem::path canonical =
      std::filesystem::canonical(std::filesystem::path(std::string(path)), error);
  return error ? std::string(path) : canonical.string();
}

}  // namespace

SchemaCache& SchemaCache::process() {
  // Never destroyed: validations may still run while static objects are torn down.
  static auto* cache = new SchemaCache();
  return *cache;
}

std::shared_ptr<SchemaCache::Entry> SchemaCache::entryFor(std::string_view path) {
  const std::lock_guard guard(lock_);
  std::string canonical;
  if (const auto known = canonicalPaths_.find(path); known != canonicalPaths_.end()) {
    canonical = known->second;
  } else {
    canonical = canonicalPath(path);
    // A relative name may mean another file once the working folder changes.
    if (std::filesystem::path(std::string(path)).is_absolute())
      canonicalPaths_.emplace(std::string(path), canonical);
  }
  auto& entry = entries_[canonical];
  if (!entry) entry = std::make_shared<Entry>();
  return entry;
}

SchemaCache::Loaded SchemaCache::load(std::string_view path) {
  const std::shared_ptr<Entry> entry = entryFor(path);
  const std::lock_guard guard(entry->lock);
  if (entry->schema) return {entry->schema, {}};

  const std::string file(path);
  std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(
      xmlSchemaNewParserCtxt(file.c_str()));
  if (!parser)
    return {nullptr, "Error: não foi possivel criar um contexto de validação para o Schema"};
  const QuietThreadErrors quiet;
  xmlSchemaSetParserStructuredErrors(parser.get(), ignoreError, nullptr);
  ++compilations_;
  xmlSchema* schema = xmlSchemaParse(parser.get());
  if (schema == nullptr) return {nullptr, "Erro: Schema inválido"};
  entry->schema.reset(schema, xmlSchemaFree);
  return {entry->schema, {}};
}

}  // namespace fiscal
