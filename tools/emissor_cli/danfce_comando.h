#pragma once
// The "danfce" command of emissor-cli, in builds with the Qt layers:
//   emissor-cli --config <ini> danfce <xml> [--cancelado] --pdf
//   emissor-cli --config <ini> danfce <xml> [--cancelado] --escpos <arquivo>
// prints the first note of the file as the NFC-e on a receipt roll: a PDF named by its key in
// PathPDF (answer "arquivo=<pdf>"), or the receipt printer's bytes written to <arquivo> (answer
// "arquivo=<arquivo>"). With --cancelado the PDF is the cancellation document and the receipt is
// that of the file's first event (the file then holds the note and its event, one after the
// other). Section "DANFE" configures the roll DANFE (besides the keys every command reads,
// "FonteLinhaItem.Name", "FonteLinhaItem.Size", "TamanhoLogoWidth", "TamanhoLogoHeight"),
// section "PosPrinter" the printer (see LerIniPosPrinter); <arquivo> replaces its port.

#include <string>

#include "fiscal/base/files/ini_store.h"
#include "fiscal/danfe/escpos/pos_printer.h"
#include "tools/emissor_cli/cli.h"

namespace emissorcli {

inline constexpr const char* kSecaoPosPrinter = "PosPrinter";

// Reads the keys present in section "PosPrinter", named as the printer's properties: "Porta",
// "Colunas", "ColunasFonteCondensada", "ColunasFonteExpandida", "CortaPapel" ("1"/"0"),
// "LinhasEntreCupons", "PaginaDeCodigo" (0 none, 1 PC437, 2 PC850, 3 PC860),
// "TagsNaoSuportadas" (tags separated by ","), "ConfigQRCode.LarguraModulo". A missing key
// keeps the value; a code page out of range is ignored.
void LerIniPosPrinter(const fiscal::IniStore& ini, fiscal::TFiscalPosPrinter& impressora);

ComandoAdicional ComandoDanfce();

}  // namespace emissorcli
