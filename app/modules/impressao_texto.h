#pragma once
// Text receipts and reports sent to a raw printer: the text in Windows-1252, one byte per
// character, as one job. The receipt printer of "cupom.ini" (withdrawal and supply receipts, the
// order receipt) and the printers of the text reports of the point of sale.

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/devices/raw_printers.h"
#include "fiscal/base/time/date_time.h"

namespace app {

class DialogService;

// The receipt printer of "cupom.ini", section IMPRESSORA: its name (NOME; empty: none) and
// whether each receipt ends with eight blank lines and the paper cut (CORTE=S).
struct ImpressoraCupom {
  QString Nome;
  bool Corte = false;
};

// The receipt printer named in "cupom.ini" of `pasta`; a missing file or key: none, no cut.
ImpressoraCupom LeImpressoraCupom(const std::filesystem::path& pasta);

// `texto` as one raw job named "Teste" on the printer `nome` (empty: the default queue). False,
// and nothing shown, when the printer could not be opened or the job was not delivered whole.
bool ImprimeTextoBruto(RawPrinters& impressoras, const QString& nome, const QString& texto);

// The device of the receipt printer: nullptr for an empty name (nothing shown) and, after
// "Impressora não encontrada. Defina em Configuraçòes de cupom", for a printer that is not there.
std::unique_ptr<RawPrinterDevice> AbreImpressoraCupom(RawPrinters& impressoras,
                                                      const ImpressoraCupom& impressora,
                                                      DialogService& dialogs);

// `linhas`, each followed by CR LF, as one job on the receipt printer's device, then with Corte
// eight lines of one blank and the cut command (ESC "i"). A job that cannot be opened shows the
// not-found message; one that was not delivered shows the printer's failure.
void ImprimeLinhasCupom(RawPrinterDevice& dispositivo, const ImpressoraCupom& impressora,
                        DialogService& dialogs, const std::vector<QString>& linhas);

// The lines of the withdrawal or supply receipt: `imodo` ("SANGRIA"), the till, the operator,
// the date in "dd/mm/yyyy" and the value as given.
std::vector<QString> LinhasSuprSangr(const QString& imodo, const QString& icaixa,
                                     const QString& ioperador, const QString& ivalor,
                                     fiscal::DateTime idata);

}  // namespace app
