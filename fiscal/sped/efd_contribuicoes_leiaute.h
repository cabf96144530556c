#pragma once
// The layout of the EFD-Contribuições file in force now (COD_VER 006): its blocks in the file's
// order (0, A, C, D, F, I, M, P, 1) with the registers this system writes and their fields as the
// practical guide lists them. Blocks D, I and P hold no register here: they are written as their
// opening and closing. 0111 hangs under 0110; 0150, 0190 and 0200 under their establishment's
// 0140.

#include "fiscal/sped/arquivo_sped.h"

namespace fiscal::sped {

const LeiauteArquivo& LeiauteEFDContribuicoes();

}  // namespace fiscal::sped
