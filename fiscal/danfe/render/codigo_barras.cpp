/*
 * Encodes text with ZXing and hands back bare modules, as a row of flags for Code 128 or as a
 * small picture for a QR code, leaving all scaling to the caller.
 */
#include "fiscal/danfe/render/codigo_barras.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <string>

namespace fiscal {

std::vector<bool> ModulosCode128(std::string_view texto, int zonaQuieta) {
  // With the default quiet zone of 10 the margin is 20, so a 44-digit key gives 277 + 20 = 297
  // entries.
  const ZXing::BitMatrix matriz = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                      .setMargin(2 * zonaQuieta)  // both sides together
                                      .encode(std::string(texto), 0, 1);
  std::vector<bool> modulos(static_cast<size_t>(matriz.width()));
  for (int x = 0; x < matriz.width(); ++x)
    modulos[static_cast<size_t>(x)] = matriz.get(x, 0);
  return modulos;
}

void PintarQRCode(std::string_view QRCodeData, QImage& APict) {
  const ZXing::BitMatrix matriz = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                      .setEncoding(ZXing::CharacterSet::UTF8)
                                      .setMargin(1)
                                      .encode(std::string(QRCodeData), 0, 0);
  QImage imagem(matriz.width(), matriz.height(), QImage::Format_RGB32);
  for (int y = 0; y < matriz.height(); ++y) {
    for (int x = 0; x < matriz.width(); ++x) {
      imagem.setPixel(x, y, matriz.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  }
  // Assigned only once complete: if encode throws, APict keeps its former picture.
  APict = imagem;
}

}  // namespace fiscal
