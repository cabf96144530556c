#pragma once
// The layout of the EFD ICMS/IPI file in force now (COD_VER 020): its blocks in the file's order
// (0, B, C, D, E, G, H, K, 1) with the registers this system writes and their fields as the
// practical guide lists them. Blocks B, D and K hold no register here: they are written as their
// opening and closing.

#include "fiscal/sped/arquivo_sped.h"

namespace fiscal::sped {

const LeiauteArquivo& LeiauteEFDICMSIPI();

}  // namespace fiscal::sped
