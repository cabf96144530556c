#pragma once
// The signed list of the program's files, "ArqMD5.txt" in the program folder: the software
// house (N1) and the program (N2) from the technical data, one line per program file with the
// MD5 of its contents (N3), the trailer (N9) and the EAD record. Fixed-width Windows-1252 text
// with CR LF line ends; every field is cut to its width, CNPJ fields keep only their digits.
// The MD5 of the signed file opens the complementary information of every NF-e.

#include <QString>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/devices/fiscal_ead.h"
#include "fiscal/base/time/sleeper.h"

namespace app {

inline constexpr const char* kArquivoMD5 = "ArqMD5.txt";
inline constexpr const char* kRegistroArquivoMD5 = "ArqMD5.cache";

// The list could not be made (a program file that cannot be read).
class EArquivoMD5 : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files the list names: the regular files of `pasta` with an execute bit first, then the
// libraries ("*.so" and "*.so.*", whatever they are but folders), each group in name order;
// "ArqMD5.txt", "ArqMD5.cache" and folders never. A library is listed in the second group only.
struct ArquivoPrograma {
  std::filesystem::path caminho;
  bool executavel = false;  // first group: a name cut to its last 50 characters is upper-cased
};
std::vector<ArquivoPrograma> ArquivosDoPrograma(const std::filesystem::path& pasta);

// The list of `pasta` with the current row of `dadosTecnicos` (opened when closed; no row: empty
// fields), signed with `ead`, and the MD5 of the signed file (32 upper-case hexadecimal digits).
// When "ArqMD5.txt" already holds exactly that signed list, it is kept as it stands: nothing is
// written and there is no wait. Otherwise it is written, `espera` waits 1000 ms and the file is
// signed. The size, time and MD5 of each listed file are recorded in "ArqMD5.cache" beside it,
// so a file whose size and time are those recorded is not read again. A file whose name holds a
// control character is left out of the list, and `aviso` is told its name. Any failure
// (EArquivoMD5, the signer's EFiscalEAD, a write error) leaves no "ArqMD5.txt" behind and is
// raised.
QString GeraArquivoMD5(const std::filesystem::path& pasta, ClientDataSet& dadosTecnicos,
                       TFiscalEAD& ead, const fiscal::Sleeper& espera,
                       const std::function<void(const QString&)>& aviso);

}  // namespace app
