/*
 * Works out the UTC offset text for a document's date-time in one of three modes. ObterFusoHorario
 * takes the mode from a TTimeZoneConf: the machine offset and the stored manual text are returned
 * directly, while the state rules first ask EmHorarioDeVerao whether summer time holds. That
 * answer rests on season dates built from Sundays of the month and, through Carnival, on the date
 * of Easter. The setters of TTimeZoneConf keep its text empty outside tzManual, and the
 * process-wide instance serves callers that pass no setting.
 */
#include "fiscal/base/time/time_zone.h"

#include <array>
#include <chrono>
#include <ctime>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

using namespace std::chrono;

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool isDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// Throws the message of the first rule that `value` breaks.
void checkOffsetText(std::string_view value) {
  // Counting code points makes an accented letter one character. The size test comes first so that
  // indexes 0 to 5 exist below.
  const std::u32string chars = utf8::toCodePoints(value);
  if (chars.size() != 6) {
    throw EFiscalDFeException("Tamanho de TimeZone deve ser 6. Ex: -03:00");
  }
  if (chars[0] != U'+' && chars[0] != U'-') {
    throw EFiscalDFeException("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
  }
  if (chars[3] != U':') {
    throw EFiscalDFeException("Quarto caractere deve ser \":\". Ex: -03:00");
  }
  const bool hourIsNumber = isDigit(chars[1]) && isDigit(chars[2]);
  const int hour = hourIsNumber ? static_cast<int>((chars[1] - U'0') * 10 + (chars[2] - U'0')) : 0;
  // The sign goes on before the range test because the limits differ by side: +14 passes, while
  // -12 and +15 fail.
  const int signedHour = chars[0] == U'-' ? -hour : hour;
  if (!hourIsNumber || signedHour < -11 || signedHour > 14) {
    throw EFiscalDFeException("Hora deve estar entre -11 a +14. Ex: -03:00");
  }
  const bool minuteIsNumber = isDigit(chars[4]) && isDigit(chars[5]);
  const int minute =
      minuteIsNumber ? static_cast<int>((chars[4] - U'0') * 10 + (chars[5] - U'0')) : 0;
  if (!minuteIsNumber || minute > 59) {
    throw EFiscalDFeException("Minuto deve estar entre 0 a 59. Ex: -03:00");
  }
}

// Keeps the last two decimal digits of a non-negative value: 5 gives "05".
std::string twoDigits(long value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

bool observedDaylightSaving(std::string_view uf) {
  static constexpr std::array<std::string_view, 11> kStates = {"MT", "MS", "GO", "MG", "ES", "RJ",
                                                               "SP", "PR", "SC", "RS", "DF"};
  for (const auto state : kStates) {
    if (uf == state) return true;
  }
  return false;
}

bool inList(std::string_view uf, std::initializer_list<std::string_view> states) {
  for (const auto state : states) {
    if (uf == state) return true;
  }
  return false;
}

DateTime dateOf(sys_days day) {
  return DateTime::fromSysDays(day);
}

sys_days nthSunday(int year, int month, unsigned n) {
  return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                  Sunday[n]);
}

}  // namespace

void TTimeZoneConf::setModoDeteccao(TTimeZoneModoDeteccao modo) {
  if (modo == modo_) return;
  modo_ = modo;
  // The text is empty in the other modes, so entering tzManual from one of them stores the machine
  // offset.
  if (modo_ == TTimeZoneModoDeteccao::tzManual) {
    if (timeZoneStr_.empty()) timeZoneStr_ = FusoHorarioDoSistema();
  } else {
    timeZoneStr_.clear();
  }
}

void TTimeZoneConf::setTimeZoneStr(std::string_view value) {
  if (value == timeZoneStr_) return;
  if (modo_ != TTimeZoneModoDeteccao::tzManual) {
    timeZoneStr_.clear();
    return;
  }
  if (isBlank(value)) {
    timeZoneStr_ = FusoHorarioDoSistema();
    return;
  }
  checkOffsetText(value);
  timeZoneStr_ = std::string(value);
}

void TTimeZoneConf::Assign(const TTimeZoneConf& source) {
  modo_ = source.modo_;
  timeZoneStr_ = source.timeZoneStr_;
}

TTimeZoneConf& TimeZoneConfGlobal() {
  static TTimeZoneConf TimeZoneConfInstancia;
  return TimeZoneConfInstancia;
}

std::string FusoHorarioDoSistema() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC and includes daylight saving in force now. -12600 gives
  // -210 minutes; the magnitude 210 then splits into 3 and 30, for "-03:30".
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return (offsetMinutes < 0 ? "-" : "+") + twoDigits(magnitude / 60) + ":" +
         twoDigits(magnitude % 60);
}

std::string ObterFusoHorario(std::string_view uf, DateTime dateTime) {
  return ObterFusoHorario(uf, dateTime, TimeZoneConfGlobal());
}

std::string ObterFusoHorario(std::string_view uf, DateTime dateTime, const TTimeZoneConf& conf) {
  // Only tzPCN reads the state and the date; tzSistema uses the offset of the present moment,
  // whatever the document's date.
  switch (conf.ModoDeteccao()) {
    case TTimeZoneModoDeteccao::tzSistema:
      return FusoHorarioDoSistema();
    case TTimeZoneModoDeteccao::tzManual:
      return conf.TimeZoneStr();
    case TTimeZoneModoDeteccao::tzPCN:
      break;
  }
  if (uf.empty() || uf == "90" || uf == "91") uf = "DF";
  const bool summer = EmHorarioDeVerao(uf, dateTime);
  // AM, RR and RO are not in the daylight-saving list, so of these five only MT and MS can get
  // "-03:00".
  if (inList(uf, {"AM", "RR", "RO", "MT", "MS"})) return summer ? "-03:00" : "-04:00";
  if (uf == "AC") return "-05:00";
  if (inList(uf, {"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL",
                  "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"})) {
    return summer ? "-02:00" : "-03:00";
  }
  return "-03:00";
}

bool EmHorarioDeVerao(std::string_view uf, DateTime dateTime) {
  if (!observedDaylightSaving(uf)) return false;
  // The 2018/2019 season was the last one: the decree of April 2019 abolished the time change.
  static const DateTime kAbolished = dateOf(sys_days(2019y / February / 17));
  if (dateTime >= kAbolished) return false;
  const year_month_day date = dateTime.toYearMonthDay();
  // A season spans the new year and is keyed by the year it ends. 2017-11-15 gives 2018, so it is
  // tested against 2017-10-15 to 2018-02-18 and counts as summer.
  const int seasonEndYear = static_cast<int>(date.year()) + (date.month() >= October ? 1 : 0);
  return dateTime >= InicioHorarioDeVerao(seasonEndYear - 1) &&
         dateTime <= FimHorarioDeVerao(seasonEndYear);
}

DateTime InicioHorarioDeVerao(int year) {
  return year < 2018 ? TerceiroDomingoDoMes(year, 10) : PrimeiroDomingoDoMes(year, 11);
}

DateTime FimHorarioDeVerao(int year) {
  const DateTime thirdSunday = TerceiroDomingoDoMes(year, 2);
  const DateTime carnivalSunday = DataDoCarnaval(year).plusDays(-2);
  // The end moves a week when it would fall on Carnival Sunday. In 2015 Carnival is 17 February
  // and its Sunday, the 15th, is also the third Sunday, so the season ends on the 22nd.
  return thirdSunday == carnivalSunday ? thirdSunday.plusDays(7) : thirdSunday;
}

DateTime PrimeiroDomingoDoMes(int year, int month) {
  return dateOf(nthSunday(year, month, 1));
}

DateTime TerceiroDomingoDoMes(int year, int month) {
  return PrimeiroDomingoDoMes(year, month).plusDays(14);
}

DateTime DataDoCarnaval(int year) {
  return DataDaPascoa(year).plusDays(-47);
}

DateTime DataDaPascoa(int year) {
  // Gauss's rule with the constants of 1900-2099 (M = 24, N = 5) and its two exceptions.
  const int a = (19 * (year % 19) + 24) % 30;
  // b, from 0 to 6, moves the date on to a Sunday. For 2015, a = 43 % 30 = 13 and b = 113 % 7 = 1,
  // so Easter is 15 days after 21 March, 5 April.
  const int b = (2 * (year % 4) + 4 * (year % 7) + 6 * a + 5) % 7;
  int daysAfterMarch21 = a + b + 1;              // 22 March is day 1
  if (a == 29 && b == 6) daysAfterMarch21 -= 7;  // 26 April becomes 19 April
  if (a == 28 && b == 6) daysAfterMarch21 -= 7;  // 25 April becomes 18 April
  return dateOf(sys_days(std::chrono::year(year) / March / 21) + days(daysAfterMarch21));
}

}  // namespace fiscal
