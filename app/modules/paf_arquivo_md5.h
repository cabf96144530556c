#pragma once
// The signed list of the program's files, "ArqMD5.txt" in the program folder: the software
// house (N1) and the program (N2) from the technical data, one line per program file with the
// MD5 of its contents (N3), the trailer (N9) and the EAD record. Fixed-width Windows-1252 text
// with CR LF line ends; every field is cut to its width (a file's name never: see GeraArquivoMD5),
// CNPJ fields keep only their digits.
// The MD5 of the signed file opens the complementary information of every NF-e.

#include <QString>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/devices/fiscal_ead.h"
#include "app/modules/paf_settings.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/time/sleeper.h"

namespace app {

inline constexpr const char* kArquivoMD5 = "ArqMD5.txt";

// The list could not be made (a program file that cannot be read).
class EArquivoMD5 : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an entry of the program folder is itself (a link is not followed).
enum class TipoEntrada { Comum, Link, Pasta, Outro };

// The entries the list is about: the programs (files with an execute bit), then the libraries
// ("*.so" and "*.so.*"), each group in name order; "ArqMD5.txt" never, nor what is there only
// while files are put in place (the installation's ".NAME.instalando", the "NAME.~PID-N" this
// program renames over a file it replaces). A library is in the second group only. Entries that are
// not regular files are given with their kind, for the list to name them in a message instead: a
// symbolic link named like a library or leading to a program, a folder named like a library, a
// pipe, socket or device named like one or with an execute bit. Other entries (data files and
// folders) are not given.
struct ArquivoPrograma {
  std::filesystem::path caminho;
  bool executavel = false;  // first group (a program)
  TipoEntrada tipo = TipoEntrada::Comum;
};
std::vector<ArquivoPrograma> ArquivosDoPrograma(const std::filesystem::path& pasta);

// Reads a listed file and answers the MD5 of the bytes it read and how many they were (as
// MD5ArquivoLido), raising when the file cannot be read.
using LeituraArquivoMD5 = std::function<LeituraMD5(const std::filesystem::path&)>;

// The list of `pasta` with the current row of `dadosTecnicos` (opened when closed; no row: empty
// fields), signed with `ead`, and the MD5 of the signed file (32 upper-case hexadecimal digits).
// Every listed file is read each time, so its MD5 is that of its bytes as they are now. When
// "ArqMD5.txt" already holds exactly that signed list, it is kept as it stands: nothing is
// written and there is no wait. Otherwise `espera` waits 1000 ms and the signed list replaces
// the file in one step, never seen unsigned. Each N3 line names one regular file exactly: an entry
// the list cannot name so (a link, a folder or a device; a name with a control character, one that
// is not UTF-8 or holds a character the code page lacks, one ending in a blank, one longer than
// the field's 50 characters) is left out, and `aviso` is told its name. Each file is read (by `le`;
// none: MD5ArquivoLido) until two readings, each with the file the same after it as before it and
// of as many bytes as its size, give the same digest: a file rewritten, truncated or replaced
// while it is read is read again, and `lido` is called after each reading. One still changing after
// five readings is an EArquivoMD5 naming it, and a file gone since the folder was listed is not
// listed. Any failure (EArquivoMD5, the signer's EFiscalEAD, a write error) is raised and leaves
// "ArqMD5.txt" as it stood, signature and all.
QString GeraArquivoMD5(const std::filesystem::path& pasta, ClientDataSet& dadosTecnicos,
                       TFiscalEAD& ead, const fiscal::Sleeper& espera,
                       const std::function<void(const QString&)>& aviso,
                       const std::function<void(const std::filesystem::path&)>& lido = {},
                       const LeituraArquivoMD5& le = {});

// For the tests: the clock a listed file's times are compared with, and the wait for them to
// stand a tick of it away (see GeraArquivoMD5); nullopt: the system's clock and a real wait.
struct RelogioDaLista {
  std::function<struct timespec()> agora;
  std::function<void(std::chrono::nanoseconds)> espera;
};
void DefineRelogioDaListaParaTestes(std::optional<RelogioDaLista> relogio);

// The MD5 of the signed list standing in `pasta` ("ArqMD5.txt"), once its EAD record is verified
// as the signature of every byte before it by the key of `ead`. An EArquivoMD5 says why it is not
// taken: no list, no EAD record, or a signature that does not verify (the signer's EFiscalEAD
// when there is no key to verify it with).
QString ResumoDaListaVigente(const std::filesystem::path& pasta, TFiscalEAD& ead);

// The digest a note carries, never empty: the one `paf` holds; without one, the list made now
// (GeraMD5PAFECF) or, when it cannot be made, the standing signed list's
// (standingFileListDigest), `aviso` told why. The digest found is kept in `paf` for the notes
// that follow. When neither can be had, an EArquivoMD5 gives both reasons and what to do.
QString ResumoParaNota(PafSettings& paf, const std::function<void(const QString&)>& aviso);

}  // namespace app
