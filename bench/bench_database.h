#pragma once
// The database a benchmark works on: made from the schema as emissor-criabanco makes it, or, in
// the short run (run_benchmarks.h), a copy of the tests' database made from db/ at build time,
// which has the same schema and start-up data without paying for the schema again.

#include <filesystem>

#include "app/data/schema.h"
#include "bench/run_benchmarks.h"

namespace bench {

// Creates the database of `settings`: in the short run a copy of the tests' database when the
// build has one, otherwise from the schema with `options` (in the short run without a synchronous
// write each: its database is thrown away).
inline void createDatabase(const app::ConnectionSettings& settings, app::CreateOptions options) {
#ifdef EMISSOR_TEST_DATABASE_TEMPLATE
  if (shortRun() && options.withStartupData && !options.withFirstNoteRecords) {
    std::filesystem::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, settings.path.toStdString());
    return;
  }
#endif
  if (shortRun()) options.forcedWrites = false;
  app::createDatabase(settings, app::defaultSchemaDir(), options);
}

}  // namespace bench
