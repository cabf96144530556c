#pragma once
// The stored-value scrambler and the MD5 digests of texts, files and records. A record digest
// stored by this program is recomputed and compared by the PAF-ECF checks, so its input text is
// fixed here once, independently of the machine's locale.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/data/client_dataset.h"

namespace app {

// The one key of every scrambled value the program stores (user passwords, scrambled INI
// entries). Below 0x20, so XOR keeps printable ASCII and Latin-1 letters inside their ranges.
inline constexpr unsigned char kChaveEmbaralhamento = 0x1F;

// Each character below U+0100 XOR-ed with `key`; others kept. Its own inverse; same length.
std::string EmbaralhaTexto(std::string_view text, unsigned char key = kChaveEmbaralhamento);

// MD5 of the text as one byte per UTF-16 code unit (ASCII as itself, anything else "?"), as 32
// upper-case hexadecimal digits.
std::string MD5Texto(std::string_view text);

// MD5 of the bytes as they are, as 32 upper-case hexadecimal digits.
std::string MD5Bytes(std::string_view bytes);

// MD5 of the file's bytes as 32 upper-case hexadecimal digits. Only a regular file is read: a
// symbolic link is not followed, and a link, folder, pipe or device is refused without waiting on
// it. Throws std::filesystem::filesystem_error when the file cannot be read or is refused.
std::string MD5Arquivo(const std::string& fileName);

// What one reading of a file saw: the MD5 of the bytes read (as MD5Arquivo) and how many they
// were, which differs from the file's size when it was truncated or written while it was read.
struct LeituraMD5 {
  std::string md5;
  std::uintmax_t bytes = 0;
};
// MD5Arquivo with the count of the bytes it read; throws as it does.
LeituraMD5 MD5ArquivoLido(const std::string& fileName);

// The input text of the record digest of the dataset's current record (exposed for checks).
std::string TextoMD5Registro(ClientDataSet& dataset);

// MD5REGISTRO: MD5Texto of TextoMD5Registro.
std::string CalculaMD5Registro(ClientDataSet& dataset);

}  // namespace app
