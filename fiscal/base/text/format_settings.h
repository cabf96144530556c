#pragma once
// The one fixed format record of the program: Brazilian conventions, never the machine's locale.

#include <array>
#include <string>

namespace fiscal {

struct FormatSettings {
  std::string currencyString = "R$";
  int currencyFormat = 2;           // "R$ 1"
  int negativeCurrencyFormat = 14;  // "(R$ 1)"
  char thousandSeparator = '.';
  char decimalSeparator = ',';
  int currencyDecimals = 2;
  char dateSeparator = '/';
  std::string shortDateFormat = "dd/mm/yyyy";
  std::string longDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
  char timeSeparator = ':';
  std::string timeAmString;
  std::string timePmString;
  std::string shortTimeFormat = "hh:nn";
  std::string longTimeFormat = "hh:nn:ss";
  int twoDigitYearCenturyWindow = 50;
  char listSeparator = ';';
  std::array<std::string, 12> shortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                 "jul", "ago", "set", "out", "nov", "dez"};
  std::array<std::string, 12> longMonthNames = {"janeiro",  "fevereiro", "março",    "abril",
                                                "maio",     "junho",     "julho",    "agosto",
                                                "setembro", "outubro",   "novembro", "dezembro"};
  // Sunday first.
  std::array<std::string, 7> shortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
  std::array<std::string, 7> longDayNames = {"domingo",      "segunda-feira", "terça-feira",
                                             "quarta-feira", "quinta-feira",  "sexta-feira",
                                             "sábado"};
};

// The start-up copy of the format settings: fixed Brazilian values, read-only for the whole run.
const FormatSettings& brazilianFormat();

}  // namespace fiscal
