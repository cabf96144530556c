/*
 * Tests the time zone setting and the rules that turn a state and a date into a UTC offset. The
 * process-wide setting chooses the source of the offset: the system clock, a fixed text, or the
 * table of states with daylight saving. Tests that change this setting or the TZ variable hold a
 * guard object that restores it, since both are shared by the whole process. Expected offsets come
 * partly from fixed cases and partly from the `date` program, and the Easter dates behind the
 * season limits are compared with a second algorithm.
 */
#include "fiscal/base/time/time_zone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace fiscal {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;
using enum TTimeZoneModoDeteccao;

// The seventh part is fixed at 0, so cases are exact to the second.
DateTime at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
            unsigned second = 0) {
  return DateTime::fromParts({year, month, day, hour, minute, second, 0}).value();
}

// The time of day is dropped, so comparisons made through this text check the date alone.
std::string isoDate(DateTime value) {
  const auto p = value.parts();
  const auto two = [](unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return std::to_string(p.year) + '-' + two(p.month) + '-' + two(p.day);
}

// Puts the process-wide setting back as it was when the test ends.
class GlobalTimeZone {
 public:
  // Declare the guard before the first change to the global setting, because it saves what it
  // finds at that moment. Its destructor also runs when an ASSERT leaves the test early.
  GlobalTimeZone() { saved_.Assign(TimeZoneConfGlobal()); }
  ~GlobalTimeZone() { TimeZoneConfGlobal().Assign(saved_); }
  GlobalTimeZone(const GlobalTimeZone&) = delete;
  GlobalTimeZone& operator=(const GlobalTimeZone&) = delete;

 private:
  TTimeZoneConf saved_;
};

// Switches the process time zone for one test.
class ProcessTimeZone {
 public:
  explicit ProcessTimeZone(const char* zone) {
    // The text is copied at once, because the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* current = std::getenv("TZ")) saved_ = current;
    setenv("TZ", zone, 1);
    // Makes the C library read the changed TZ; the destructor needs the same call after it puts
    // the old value back.
    tzset();
  }
  ~ProcessTimeZone() {
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }
  ProcessTimeZone(const ProcessTimeZone&) = delete;
  ProcessTimeZone& operator=(const ProcessTimeZone&) = delete;

 private:
  std::string saved_;
};

TEST(TimeZoneConf, StartsInSystemModeWithoutText) {
  const TTimeZoneConf conf;
  EXPECT_EQ(conf.ModoDeteccao(), tzSistema);
  EXPECT_EQ(conf.TimeZoneStr(), "");
}

TEST(TimeZoneConf, TextIsKeptOnlyInManualMode) {
  TTimeZoneConf conf;
  // Outside manual mode the text is dropped silently, with no exception.
  conf.setTimeZoneStr("-03:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");

  conf.setModoDeteccao(tzPCN);
  conf.setTimeZoneStr("-03:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");

  conf.setModoDeteccao(tzManual);
  // Entering manual mode fills in the system's offset, so the text is not empty even before one is
  // set.
  EXPECT_EQ(conf.TimeZoneStr(), FusoHorarioDoSistema());
  conf.setTimeZoneStr("+02:00");
  conf.setModoDeteccao(tzManual);  // the same mode changes nothing
  EXPECT_EQ(conf.TimeZoneStr(), "+02:00");
  // Blank text goes back to the system's offset and does not reach the length check.
  conf.setTimeZoneStr("   ");
  EXPECT_EQ(conf.TimeZoneStr(), FusoHorarioDoSistema());

  conf.setModoDeteccao(tzPCN);
  EXPECT_EQ(conf.TimeZoneStr(), "");
}

TEST(TimeZoneConf, ConfigurationSetsTheModeBeforeTheText) {
  TTimeZoneConf modeFirst;
  modeFirst.setModoDeteccao(tzManual);
  modeFirst.setTimeZoneStr("-02:30");
  EXPECT_EQ(modeFirst.TimeZoneStr(), "-02:30");

  TTimeZoneConf textFirst;  // the other order loses the configured text
  textFirst.setTimeZoneStr("-02:30");
  textFirst.setModoDeteccao(tzManual);
  EXPECT_EQ(textFirst.TimeZoneStr(), FusoHorarioDoSistema());
}

TEST(TimeZoneConf, ManualTextIsCheckedInOrder) {
  const struct {
    const char* value;
    const char* message;  // nullptr: stored as given
  } cases[] = {
      {"-03:30", nullptr},
      {"+14:00", nullptr},
      {"-11:59", nullptr},
      {"+00:00", nullptr},
      {"-03:0", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"-03:000", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"03:000", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
      {"\u221203:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},  // a minus sign
      {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
      {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-0a:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
      {"-03:-1", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
  };
  // The length is checked first, then the sign, the colon, the hour and the minute, so each bad
  // value is built to pass the checks before its own. The minus sign U+2212 takes three bytes, yet
  // its text gets past the length check, which therefore counts characters. The hour is judged
  // apart from the minutes: -11:59 is accepted and -12:00 is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TTimeZoneConf conf;
    conf.setModoDeteccao(tzManual);
    // A known good value comes first, so that the last check can show that a refused text leaves
    // it in place.
    conf.setTimeZoneStr("+01:00");
    if (c.message == nullptr) {
      conf.setTimeZoneStr(c.value);
      EXPECT_EQ(conf.TimeZoneStr(), c.value);
    } else {
      EXPECT_THAT([&] { conf.setTimeZoneStr(c.value); },
                  ThrowsMessage<EFiscalDFeException>(testing::StrEq(c.message)));
      EXPECT_EQ(conf.TimeZoneStr(), "+01:00");
    }
  }
}

TEST(TimeZoneConf, AssignCopiesModeAndText) {
  TTimeZoneConf source;
  source.setModoDeteccao(tzManual);
  source.setTimeZoneStr("+05:45");
  TTimeZoneConf target;
  // The target starts in a mode that drops text, so the copy succeeds only if the mode takes
  // effect along with the text. GlobalTimeZone relies on this to restore a manual setting.
  target.setModoDeteccao(tzPCN);
  target.Assign(source);
  EXPECT_EQ(target.ModoDeteccao(), tzManual);
  EXPECT_EQ(target.TimeZoneStr(), "+05:45");
}

TEST(TimeZoneConf, SystemOffsetAgreesWithTheSystemClock) {
  if (!testsupport::requireProgram("date")) return;
  // Kolkata and St. John's have half-hour offsets, which would expose code that handles whole
  // hours only.
  for (const char* zone : {"America/Sao_Paulo", "America/Rio_Branco", "Asia/Kolkata",
                           "America/St_Johns", "Asia/Tokyo", "UTC"}) {
    SCOPED_TRACE(zone);
    // Lives for one round of the loop, so each zone is undone before the next is set.
    const ProcessTimeZone processZone(zone);
    // Asked of `date` before and after: a zone that changes its offset meanwhile (daylight
    // saving starting or ending) gives the one or the other.
    const auto oracle = [zone] {
      const auto answer =
          testsupport::runCommand({"env", std::string("TZ=") + zone, "date", "+%:z"});
      EXPECT_EQ(answer.exitCode, 0) << answer.errors;
      return answer.output;
    };
    const std::string before = oracle();
    // The line end matches the one that `date` prints after its answer.
    const std::string offset = FusoHorarioDoSistema() + "\n";
    const std::string after = oracle();
    EXPECT_THAT(offset, ::testing::AnyOf(before, after));
  }
}

TEST(TimeZoneRules, OffsetFollowsTheGlobalMode) {
  const GlobalTimeZone restore;
  TTimeZoneConf& global = TimeZoneConfGlobal();
  const DateTime summer2017 = at(2017, 12, 15, 10);

  global.setModoDeteccao(tzSistema);
  // In system and manual mode the state and date are ignored; the same arguments give -05:00 once
  // tzPCN is set.
  EXPECT_EQ(ObterFusoHorario("AC", summer2017), FusoHorarioDoSistema());

  global.setModoDeteccao(tzManual);
  global.setTimeZoneStr("+01:30");
  EXPECT_EQ(ObterFusoHorario("AC", summer2017), "+01:30");

  global.setModoDeteccao(tzPCN);
  EXPECT_EQ(ObterFusoHorario("AC", summer2017), "-05:00");
}

TEST(TimeZoneRules, OffsetByStateAndDate) {
  const GlobalTimeZone restore;
  TimeZoneConfGlobal().setModoDeteccao(tzPCN);
  const struct {
    const char* uf;
    DateTime when;
    const char* offset;
  } cases[] = {
      {"SP", at(2017, 12, 15), "-02:00"},
      {"SP", at(2018, 7, 1), "-03:00"},
      {"AM", at(2017, 12, 15), "-04:00"},
      {"MT", at(2017, 12, 15), "-03:00"},
      {"MS", at(2018, 7, 1), "-04:00"},
      {"AC", at(2017, 12, 15), "-05:00"},
      {"BA", at(2017, 12, 15), "-03:00"},  // no daylight-saving time in the north-east
      {"91", at(2017, 12, 15), "-02:00"},  // national bodies count as DF
      {"90", at(2017, 12, 15), "-02:00"},
      {"", at(2017, 12, 15), "-02:00"},
      {"XX", at(2017, 12, 15), "-03:00"},
      {"sp", at(2017, 12, 15), "-03:00"},  // abbreviations are upper case
      // The season starts at the first instant of its first day ...
      {"SP", at(2018, 11, 3, 23, 59, 59), "-03:00"},
      {"SP", at(2018, 11, 4), "-02:00"},
      {"SP", at(2018, 10, 21, 12), "-03:00"},
      {"SP", at(2017, 10, 15), "-02:00"},
      // ... and its last day counts only at its first instant.
      {"SP", at(2018, 2, 18), "-02:00"},
      {"SP", at(2018, 2, 18, 0, 0, 1), "-03:00"},
      {"SP", at(2015, 2, 21, 23, 59), "-02:00"},  // carnival moved the 2015 end a week
      {"SP", at(2015, 2, 22, 12), "-03:00"},
      // No daylight-saving time after the 2018/2019 season.
      {"SP", at(2019, 2, 16, 23, 59, 59), "-02:00"},
      {"SP", at(2019, 2, 17), "-03:00"},
      {"SP", at(2019, 11, 3, 12), "-03:00"},
      {"MT", at(2025, 12, 15), "-04:00"},
  };
  // Daylight saving adds one hour, so SP goes from -03:00 to -02:00. The noon of 21 October 2018
  // is in the table because that third Sunday would have opened the season under the 2017 pattern,
  // whereas in 2018 it opened on 4 November.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + " " + isoDate(c.when));
    EXPECT_EQ(ObterFusoHorario(c.uf, c.when), c.offset);
  }
}

TEST(TimeZoneRules, DaylightSavingOnlyForTheStatesThatHadIt) {
  const DateTime summer = at(2017, 12, 15);
  for (const char* uf : {"MT", "MS", "GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"}) {
    SCOPED_TRACE(uf);
    EXPECT_TRUE(EmHorarioDeVerao(uf, summer));
  }
  // "SP.RJ" must fail although both parts are valid, so a search inside a joined list of states
  // would not do. "91" and the empty text are refused here, yet ObterFusoHorario gives them the
  // summer offset, because it is there that they count as DF.
  for (const char* uf : {"AM", "BA", "AC", "", "91", "SP.RJ", "EX"}) {
    SCOPED_TRACE(uf);
    EXPECT_FALSE(EmHorarioDeVerao(uf, summer));
  }
}

// The system time-zone database is the oracle: at noon of every day from 2014 to 2030 the rules
// by state give the offset of one city of each group of states.
TEST(TimeZoneRules, OffsetsAgreeWithTheTimeZoneDatabase) {
  if (!testsupport::requireProgram("date")) return;
  const GlobalTimeZone restore;
  TimeZoneConfGlobal().setModoDeteccao(tzPCN);

  std::vector<DateTime> noons;
  std::string dateLines;
  using namespace std::chrono;
  for (sys_days day = 2014y / January / 1; day <= sys_days(2030y / December / 31); day += days(1)) {
    // Noon keeps clear of the changes at midnight and of the last day's first instant, which the
    // rules still count as summer.
    noons.push_back(DateTime::fromSysDays(day).plusDays(0.5));
    dateLines += isoDate(noons.back()) + " 12:00\n";
  }

  const struct {
    const char* zone;
    std::vector<const char*> states;
  } groups[] = {
      {"America/Cuiaba", {"MT", "MS"}},
      {"America/Manaus", {"AM", "RR", "RO"}},
      {"America/Sao_Paulo", {"GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF", "91"}},
      {"America/Fortaleza",
       {"AP", "PA", "MA", "PI", "TO", "CE", "RN", "PB", "PE", "AL", "SE", "BA"}},
      {"America/Rio_Branco", {"AC"}},
  };
  for (const auto& group : groups) {
    SCOPED_TRACE(group.zone);
    // One run of `date` reads all the days from its standard input, which avoids starting a
    // process for each of some six thousand days.
    const auto oracle = testsupport::runCommand(
        {"env", std::string("TZ=") + group.zone, "date", "-f", "-", "+%:z"}, dateLines);
    ASSERT_EQ(oracle.exitCode, 0) << oracle.errors;
    std::istringstream offsets(oracle.output);
    std::vector<std::string> mismatches;
    std::size_t summerDays = 0;
    for (const DateTime noon : noons) {
      std::string expected;
      // Answers come back one per line in the order of the noons, so reading them in step pairs
      // each with its day; a missing line ends the test.
      ASSERT_TRUE(std::getline(offsets, expected));
      // Counts offsets other than the three standard ones. For São Paulo that leaves -02:00, but
      // Cuiabá's summer offset is -03:00 and escapes the count, so the total is checked for the
      // São Paulo group alone.
      if (expected != "-03:00" && expected != "-04:00" && expected != "-05:00") ++summerDays;
      for (const char* uf : group.states) {
        const std::string actual = ObterFusoHorario(uf, noon);
        // Ten samples are enough to find a broken rule without thousands of lines of output.
        if (actual != expected && mismatches.size() < 10) {
          std::string mismatch = std::string(uf) + " " + isoDate(noon);
          mismatch += ": " + actual;
          mismatch += ", database " + expected;
          mismatches.push_back(mismatch);
        }
      }
    }
    EXPECT_THAT(mismatches, IsEmpty());
    if (std::string_view(group.zone) == "America/Sao_Paulo") {
      // Shows that the database really knows the summer seasons; a single one, from 19 October
      // 2014 to 21 February 2015, already gives 126 noons.
      EXPECT_GT(summerDays, 500u);
    }
  }
}

TEST(TimeZoneRules, SeasonLimits) {
  const struct {
    const char* name;
    DateTime actual;
    DateTime expected;
  } cases[] = {
      {"start 2014", InicioHorarioDeVerao(2014), at(2014, 10, 19)},
      {"start 2017", InicioHorarioDeVerao(2017), at(2017, 10, 15)},
      {"start 2018", InicioHorarioDeVerao(2018), at(2018, 11, 4)},
      {"end 2014", FimHorarioDeVerao(2014), at(2014, 2, 16)},
      {"end 2015", FimHorarioDeVerao(2015), at(2015, 2, 22)},  // Feb 15 was carnival Sunday
      {"end 2012", FimHorarioDeVerao(2012), at(2012, 2, 26)},  // likewise Feb 19
      {"end 2019", FimHorarioDeVerao(2019), at(2019, 2, 17)},
      {"first Sunday 2018-11", PrimeiroDomingoDoMes(2018, 11), at(2018, 11, 4)},
      {"first Sunday 2015-03", PrimeiroDomingoDoMes(2015, 3), at(2015, 3, 1)},
      {"third Sunday 2015-02", TerceiroDomingoDoMes(2015, 2), at(2015, 2, 15)},
      {"Easter 2015", DataDaPascoa(2015), at(2015, 4, 5)},
      {"Carnival 2015", DataDoCarnaval(2015), at(2015, 2, 17)},
      {"Easter 2024", DataDaPascoa(2024), at(2024, 3, 31)},
      {"Carnival 2024", DataDoCarnaval(2024), at(2024, 2, 13)},
      {"Easter 2049", DataDaPascoa(2049), at(2049, 4, 18)},  // Gauss's exceptions
      {"Easter 1981", DataDaPascoa(1981), at(1981, 4, 19)},
  };
  // Carnival Tuesday is 47 days before Easter: 5 April 2015 leads back to 17 February. The Sunday
  // two days earlier, 15 February, is also the month's third Sunday, so the season's end moves on
  // to the 22nd. For 2049 and 1981 Gauss's formula without its exceptions would give 25 and 26
  // April, a week late.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isoDate(c.actual), isoDate(c.expected));
  }
}

// The anonymous Gregorian algorithm (Meeus/Jones/Butcher), written independently, as the oracle.
TEST(TimeZoneRules, EasterAgreesWithTheGregorianComputus) {
  for (int year = 1900; year <= 2099; ++year) {
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2015: a = 1, b = 20, d = 5, g = 6, so h = 43 % 30 = 13, then l = 22 % 7 = 1 and m = 0.
    // The sum 13 + 1 + 114 = 128 gives month 128 / 31 = 4 and day 128 % 31 + 1 = 5, which is 5
    // April.
    const auto month = static_cast<unsigned>((h + l - 7 * m + 114) / 31);
    const auto day = static_cast<unsigned>((h + l - 7 * m + 114) % 31 + 1);
    SCOPED_TRACE(year);
    EXPECT_EQ(isoDate(DataDaPascoa(year)), isoDate(at(year, month, day)));
  }
}

}  // namespace
}  // namespace fiscal
