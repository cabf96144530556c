#pragma once
// What the tests of a start cut short share: the upgrade test tool run on a database as the
// program's start, isql-fb on the file in a process of its own, and the catalog a start leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/data/schema.h"
#include "testsupport/process.h"

namespace apptest {

namespace fs = std::filesystem;

inline constexpr int kKilled = 128;  // runCommand's exit code for a process ended by a signal

// The numbers of the program's schema steps, in order.
inline std::vector<int> stepNumbers() {
  static const std::regex name(R"(^(\d{3})_[a-z0-9_]+\.sql$)");
  std::set<int> numbers;
  for (const auto& entry : fs::directory_iterator(app::defaultSchemaDir())) {
    std::smatch match;
    const std::string file = entry.path().filename().string();
    if (std::regex_match(file, match, name)) numbers.insert(std::stoi(match[1].str()));
  }
  return {numbers.begin(), numbers.end()};
}

// A start of the program on `database` with the tool's `options`.
inline testsupport::CommandResult startWith(const fs::path& database,
                                            const std::vector<std::string>& options) {
  std::vector<std::string> arguments{EMISSOR_SCHEMA_UPGRADE_TOOL};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(database.string());
  return testsupport::runCommand(arguments, {}, testsupport::kToolTimeOutSeconds);
}

// A start of the program on `database`, stopped at `point` when given. The starts of one test
// follow one another: one that finds another upgrading (a start before it not let go) waits less
// than the tool's time-out and says so, rather than being ended by it without a word.
inline testsupport::CommandResult start(const fs::path& steps, const fs::path& database,
                                        const std::string& point = {}) {
  static_assert(testsupport::kToolTimeOutSeconds > 120);
  std::vector<std::string> options{"--esquema", steps.string(), "--espera", "120"};
  if (!point.empty()) {
    options.push_back("--parar");
    options.push_back(point);
  }
  return startWith(database, options);
}

// The SQL that takes a database back to before the key steps (451, 452) and the steps `steps`
// (a list of numbers, 451 and 452 among them) that came after them: what they made is dropped
// and their records deleted, committed.
inline std::string withoutTheKeySteps(const std::string& steps) {
  return "drop index UX_PEDIDO_DAV;\ndrop index UX_PEDIDO_CUPOM;\n"
         "alter table PEDIDO drop NUMERO_REPETIDO;\n"
         "alter table REGISTRO60M drop constraint UQ_REGISTRO60M_REDUCAO;\n"
         "alter table REGISTRO60A drop constraint UQ_REGISTRO60A_TOTALIZADOR;\n"
         "drop index IX_CHEQUES_ID_PEDIDO;\ndrop index IX_NFE_ENVIO_ID_PEDIDO;\n"
         "drop index IX_NFE_EVENTO_ENVIO_ID_PEDIDO;\ndrop procedure DEVOLVE_PEDIDO_REPETIDO;\n"
         "drop function VALOR_SEPARADO;\ndrop procedure SEPARA_LINHAS;\n"
         "drop function TEXTO_REGISTRO;\ndrop procedure CAMPOS_SEPARADOS;\n"
         "drop exception E_REGISTRO_SEPARADO;\n"
         "delete from SCHEMA_PASSO where NUMERO in (" +
         steps + ");\ncommit;\n";
}

// Runs `sql` on `file` in a process of its own (none of this test's is left holding the file).
inline std::string isql(const fs::path& file, const std::string& sql) {
  const auto run =
      testsupport::runCommand({"isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", file.string()},
                              "set list on;\n" + sql, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  return run.output;
}

// What the steps made, as text, without what Firebird names by itself (those names come from
// counters a transaction cut short has already moved): columns with their types and defaults,
// indexes with their columns, keys and checks by table and index, procedures, functions,
// triggers, generators, exceptions, and the steps recorded. Tables made to free the pages of a
// cut commit, if one were left, show up here as well. The queries, and their answer on `file`.
inline std::string catalogSql() {
  return "select trim(rf.rdb$relation_name) as t, trim(rf.rdb$field_name) as c, "
         "rf.rdb$field_position as p, f.rdb$field_type as y, f.rdb$field_length as l, "
         "f.rdb$field_scale as s, coalesce(rf.rdb$null_flag, 0) as n, "
         "cast(coalesce(rf.rdb$default_source, f.rdb$default_source, '') as varchar(200)) as d, "
         "cast(coalesce(f.rdb$computed_source, '') as varchar(500)) as x "
         "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
         "where rf.rdb$system_flag = 0 order by 1, 2;\n"
         "select iif(i.rdb$index_name starting with 'RDB$', '-', trim(i.rdb$index_name)) as i, "
         "trim(i.rdb$relation_name) as t, coalesce(i.rdb$unique_flag, 0) as u, "
         "coalesce(i.rdb$index_type, 0) as y, coalesce(i.rdb$index_inactive, 0) as a, "
         "cast(coalesce(i.rdb$expression_source, '') as varchar(500)) as x, "
         "(select list(trim(s.rdb$field_name), ',') from rdb$index_segments s "
         " where s.rdb$index_name = i.rdb$index_name) as c "
         "from rdb$indices i where coalesce(i.rdb$system_flag, 0) = 0 order by 2, 7, 1, 6;\n"
         "select iif(c.rdb$constraint_name starting with 'INTEG_', '-', "
         "trim(c.rdb$constraint_name)) as k, trim(c.rdb$relation_name) as t, "
         "trim(c.rdb$constraint_type) as y, (select list(trim(s.rdb$field_name), ',') from "
         "rdb$index_segments s where s.rdb$index_name = c.rdb$index_name) as c "
         "from rdb$relation_constraints c order by 2, 3, 4, 1;\n"
         "select trim(rdb$procedure_name) as p, char_length(rdb$procedure_source) as l "
         "from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 order by 1;\n"
         "select trim(rdb$function_name) as f, char_length(rdb$function_source) as l "
         "from rdb$functions where coalesce(rdb$system_flag, 0) = 0 order by 1;\n"
         "select trim(rdb$trigger_name) as g, trim(coalesce(rdb$relation_name, '')) as t, "
         "rdb$trigger_type as y from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 and "
         "rdb$trigger_name not starting with 'CHECK_' order by 1;\n"
         "select trim(rdb$generator_name) as g from rdb$generators "
         "where coalesce(rdb$system_flag, 0) = 0 order by 1;\n"
         "select trim(rdb$exception_name) as e, rdb$message as m from rdb$exceptions order by 1;\n"
         "select NUMERO, ARQUIVO from SCHEMA_PASSO order by 1;\n";
}

inline std::string catalogOf(const fs::path& file) {
  return isql(file, catalogSql());
}

// The lines of catalog `actual` and of `expected` that the other lacks ("-" expected, "+" actual),
// the first few: empty when they agree.
inline std::string catalogDifferences(const std::string& actual, const std::string& expected) {
  const auto lines = [](const std::string& text) {
    std::multiset<std::string> set;
    std::size_t begin = 0;
    while (begin < text.size()) {
      const std::size_t end = text.find('\n', begin);
      set.insert(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
      if (end == std::string::npos) break;
      begin = end + 1;
    }
    return set;
  };
  const auto have = lines(actual);
  const auto want = lines(expected);
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), have.begin(), have.end(),
                      std::back_inserter(missing));
  std::set_difference(have.begin(), have.end(), want.begin(), want.end(),
                      std::back_inserter(extra));
  std::string text;
  for (std::size_t i = 0; i < missing.size() && i < 10; ++i)
    text += "-" + missing[i] + "\n";
  for (std::size_t i = 0; i < extra.size() && i < 10; ++i)
    text += "+" + extra[i] + "\n";
  return text;
}

}  // namespace apptest
