#pragma once
// Barcodes of the printed fiscal documents, through zxing-cpp.

#include <QImage>
#include <string_view>
#include <vector>

namespace fiscal {

// The modules of a Code 128 symbol of `texto` with `zonaQuieta` light modules on each side
// (true for a bar). A text of an even number of digits is coded in subset C, two digits a
// character: the 44-digit access key takes 277 modules between the quiet zones.
std::vector<bool> ModulosCode128(std::string_view texto, int zonaQuieta = 10);

// Paints the QR code of `QRCodeData` (UTF-8, error correction L, quiet zone of one module) into
// `APict`: one pixel per module, black (0) for a dark module and white for a light one. The
// layout scales the picture without smoothing.
void PintarQRCode(std::string_view QRCodeData, QImage& APict);

}  // namespace fiscal
