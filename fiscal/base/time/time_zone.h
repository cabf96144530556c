#pragma once
// The UTC offset written after every date-time of a document ("-03:00"): from the machine's clock,
// from the Brazilian rules for the document's state, or a fixed text chosen by the user.

#include <string>
#include <string_view>

#include "fiscal/base/time/date_time.h"

namespace fiscal {

enum class TTimeZoneModoDeteccao {
  tzSistema,  // the machine's offset
  tzPCN,      // the rules by state
  tzManual,   // the fixed TimeZoneStr
};

// How the offset is found. When mode and text both come from configuration, set the mode first:
// outside tzManual the text setter empties the text.
class TTimeZoneConf {
 public:
  TTimeZoneModoDeteccao ModoDeteccao() const { return modo_; }
  // tzSistema and tzPCN empty the text; tzManual fills an empty text with the machine offset.
  void setModoDeteccao(TTimeZoneModoDeteccao modo);

  // "+hh:mm" or "-hh:mm"; empty unless the mode is tzManual.
  const std::string& TimeZoneStr() const { return timeZoneStr_; }
  // Outside tzManual empties the text; a blank value stores the machine offset. A malformed
  // offset throws EFiscalDFeException with the Portuguese message and keeps the stored text.
  void setTimeZoneStr(std::string_view value);

  // Copies mode and text as they are, without the setters' rules.
  void Assign(const TTimeZoneConf& source);

 private:
  TTimeZoneModoDeteccao modo_ = TTimeZoneModoDeteccao::tzSistema;
  std::string timeZoneStr_;
};

// The process-wide setting that every writer reads, created with the defaults on first use.
// Callers assign their configured setting to it before generating a document.
TTimeZoneConf& TimeZoneConfGlobal();

// The machine's current offset from UTC in the process time zone, "-03:00".
std::string FusoHorarioDoSistema();

// The offset for a document of state `uf` ("SP"; "90", "91" and "" count as "DF") at the local
// `dateTime`, under the process-wide setting.
std::string ObterFusoHorario(std::string_view uf, DateTime dateTime);
// The same under the setting `conf`.
std::string ObterFusoHorario(std::string_view uf, DateTime dateTime, const TTimeZoneConf& conf);

// True when the local `dateTime` lies in Brazilian daylight-saving time for a state that observed
// it. Brazil abolished it after the season that ended on 2019-02-16: later dates never are.
bool EmHorarioDeVerao(std::string_view uf, DateTime dateTime);

// The first day of the season that starts in `year`, and the day the season ends in `year`
// (dates at 00:00).
DateTime InicioHorarioDeVerao(int year);
DateTime FimHorarioDeVerao(int year);

DateTime PrimeiroDomingoDoMes(int year, int month);
DateTime TerceiroDomingoDoMes(int year, int month);
// Carnival Tuesday and Easter Sunday (Gregorian calendar, 1900 to 2099).
DateTime DataDoCarnaval(int year);
DateTime DataDaPascoa(int year);

}  // namespace fiscal
