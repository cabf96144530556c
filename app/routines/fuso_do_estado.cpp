#include "app/routines/fuso_do_estado.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace app {

namespace {

struct ZonaDoEstado {
  std::string_view uf;
  std::string_view zona;
};

// The fixed offset of a zone for a computer without the tz database: Brazil keeps no summer
// time since 2019.
std::string_view deslocamentoFixo(std::string_view zona) {
  if (zona == "America/Rio_Branco") return "<-05>5";
  if (zona == "America/Manaus" || zona == "America/Campo_Grande" || zona == "America/Cuiaba" ||
      zona == "America/Porto_Velho" || zona == "America/Boa_Vista")
    return "<-04>4";
  return "<-03>3";
}

bool zonaInstalada(const std::string& zona) {
  const char* pasta = std::getenv("TZDIR");
  std::error_code erro;
  return std::filesystem::exists(
      std::filesystem::path(pasta != nullptr ? pasta : "/usr/share/zoneinfo") / zona, erro);
}

// The zone of each state's capital: a state spread over two zones (Amazonas, Pará) keeps the one
// of its capital, where its authority dates what it receives.
constexpr ZonaDoEstado kZonas[] = {
    {"AC", "America/Rio_Branco"}, {"AL", "America/Maceio"},    {"AM", "America/Manaus"},
    {"AP", "America/Belem"},      {"BA", "America/Bahia"},     {"CE", "America/Fortaleza"},
    {"DF", "America/Sao_Paulo"},  {"ES", "America/Sao_Paulo"}, {"GO", "America/Sao_Paulo"},
    {"MA", "America/Fortaleza"},  {"MG", "America/Sao_Paulo"}, {"MS", "America/Campo_Grande"},
    {"MT", "America/Cuiaba"},     {"PA", "America/Belem"},     {"PB", "America/Fortaleza"},
    {"PE", "America/Recife"},     {"PI", "America/Fortaleza"}, {"PR", "America/Sao_Paulo"},
    {"RJ", "America/Sao_Paulo"},  {"RN", "America/Fortaleza"}, {"RO", "America/Porto_Velho"},
    {"RR", "America/Boa_Vista"},  {"RS", "America/Sao_Paulo"}, {"SC", "America/Sao_Paulo"},
    {"SE", "America/Maceio"},     {"SP", "America/Sao_Paulo"}, {"TO", "America/Araguaina"},
};

}  // namespace

std::string FusoDoEstado(std::string_view uf) {
  for (const ZonaDoEstado& z : kZonas) {
    if (z.uf == uf) return std::string(z.zona);
  }
  return {};
}

void AdotaFusoDoEstado(std::string_view uf) {
  std::string zona = FusoDoEstado(uf);
  if (zona.empty()) return;
  if (!zonaInstalada(zona)) zona = std::string(deslocamentoFixo(zona));
  const char* atual = std::getenv("TZ");
  if (atual != nullptr && zona == atual) return;
  ::setenv("TZ", zona.c_str(), 1);
  ::tzset();
}

}  // namespace app
