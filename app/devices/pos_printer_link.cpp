/*
 * Keeps receipt printer settings in memory and logs each change as text, without driving a
 * printer. A setter appends a line to Comandos and then stores the value as given, with no range
 * check, so the log shows the order of calls while the fields show the latest state. The two name
 * functions supply the enumerator names for that log.
 */
#include "app/devices/pos_printer_link.h"

namespace app {

const char* PosPrinterModeloToStr(TPosPrinterModelo modelo) {
  switch (modelo) {
    case ppTexto:
      return "ppTexto";
    case ppEscPos:
      return "ppEscPos";
    case ppEscDialeto1:
      return "ppEscDialeto1";
    case ppEscDialeto2:
      return "ppEscDialeto2";
    case ppEscDialeto3:
      return "ppEscDialeto3";
    case ppEscDialeto4:
      return "ppEscDialeto4";
    case ppEscDialeto5:
      return "ppEscDialeto5";
    case ppEscDialeto6:
      return "ppEscDialeto6";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

const char* PosPaginaDeCodigoToStr(TPosPaginaDeCodigo pagina) {
  switch (pagina) {
    case pcNone:
      return "pcNone";
    case pc437:
      return "pc437";
    case pc850:
      return "pc850";
    case pc852:
      return "pc852";
    case pc860:
      return "pc860";
    case pcUTF8:
      return "pcUTF8";
    case pc1252:
      return "pc1252";
  }
  return "?";
}

void TPosPrinterAjustes::Desativar() {
  Comandos.emplace_back("Desativar");
  // No method of this class sets it back to true; the field is public for that.
  Ativo = false;
}

void TPosPrinterAjustes::SetModelo(TPosPrinterModelo modelo) {
  // Logged even when the value does not change, so repeated calls leave repeated lines.
  Comandos.push_back(std::string("Modelo := ") + PosPrinterModeloToStr(modelo));
  Modelo = modelo;
}

void TPosPrinterAjustes::SetPaginaDeCodigo(TPosPaginaDeCodigo pagina) {
  Comandos.push_back(std::string("PaginaDeCodigo := ") + PosPaginaDeCodigoToStr(pagina));
  PaginaDeCodigo = pagina;
}

void TPosPrinterAjustes::SetPorta(const std::string& porta) {
  Comandos.push_back("Porta := " + porta);
  Porta = porta;
}

void TPosPrinterAjustes::SetColunasFonteNormal(int colunas) {
  Comandos.push_back("ColunasFonteNormal := " + std::to_string(colunas));
  ColunasFonteNormal = colunas;
}

void TPosPrinterAjustes::SetLinhasEntreCupons(int linhas) {
  Comandos.push_back("LinhasEntreCupons := " + std::to_string(linhas));
  LinhasEntreCupons = linhas;
}

void TPosPrinterAjustes::SetEspacoEntreLinhas(int espaco) {
  Comandos.push_back("EspacoEntreLinhas := " + std::to_string(espaco));
  EspacoEntreLinhas = espaco;
}

}  // namespace app
