/*
 * Turns receipt lines or a whole text into one raw print job and reports how the delivery went.
 * Both printing routines go through envia, which converts the text to single bytes, opens the job,
 * sends and closes it; one caller reduces the outcome to a bool, the other turns it into messages.
 * The receipt path expects the caller to read the settings first, then open the device, then
 * print.
 */
#include "app/modules/impressao_texto.h"

#include <exception>
#include <memory>
#include <string>

#include "app/data/display_format.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/cp1252.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The text as the characters of its Windows-1252 bytes, which TCharPrinter sends one a byte.
QString bytesCp1252(const QString& texto) {
  // "ç" is two bytes in UTF-8 but the single byte E7 in Windows-1252; Latin-1 maps each byte to
  // the character of the same number, so none is changed or merged.
  return QString::fromLatin1(fiscal::utf8ToCp1252(texto.toStdString()));
}

const QString kNaoEncontrada =
    QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom");

enum class Entrega { enviada, naoAbriu, falhou };

// One job of `texto` on `dispositivo`; the failure of the delivery in `falha`.
Entrega envia(RawPrinterDevice& dispositivo, const QString& titulo, const QString& texto,
              QString& falha) {
  // OpenDoc stands outside the try, so an exception from it reaches the caller. A short send still
  // closes the job and leaves `falha` empty; an exception from CloseDoc counts as a failed
  // delivery even when all the data was sent.
  TCharPrinter impressora(dispositivo);
  if (!impressora.OpenDoc(titulo)) return Entrega::naoAbriu;
  try {
    const bool inteiro = impressora.SendData(bytesCp1252(texto));
    impressora.CloseDoc();
    return inteiro ? Entrega::enviada : Entrega::falhou;
  } catch (const std::exception& erro) {
    falha = QString::fromUtf8(erro.what());
    return Entrega::falhou;
  }
}

}  // namespace

ImpressoraCupom LeImpressoraCupom(const std::filesystem::path& pasta) {
  const auto ini = fiscal::IniStore::fromFile(pasta / "cupom.ini");
  // Blanks around the CORTE value are ignored but case is not: " S " turns the cut on, "s" does
  // not.
  return {QString::fromStdString(ini.readString("IMPRESSORA", "NOME", "")),
          QString::fromStdString(ini.readString("IMPRESSORA", "CORTE", "")).trimmed() ==
              QLatin1String("S")};
}

bool ImprimeTextoBruto(RawPrinters& impressoras, const QString& nome, const QString& texto) {
  const std::unique_ptr<RawPrinterDevice> dispositivo = impressoras.open(nome.toStdString());
  if (!dispositivo) return false;
  QString falha;
  // The text in `falha` is dropped here; the caller learns only true or false.
  return envia(*dispositivo, q("Teste"), texto, falha) == Entrega::enviada;
}

std::unique_ptr<RawPrinterDevice> AbreImpressoraCupom(RawPrinters& impressoras,
                                                      const ImpressoraCupom& impressora,
                                                      DialogService& dialogs) {
  if (impressora.Nome.isEmpty()) return nullptr;
  std::unique_ptr<RawPrinterDevice> dispositivo = impressoras.open(impressora.Nome.toStdString());
  if (!dispositivo) dialogs.showMessage(kNaoEncontrada);
  return dispositivo;
}

void ImprimeLinhasCupom(RawPrinterDevice& dispositivo, const ImpressoraCupom& impressora,
                        DialogService& dialogs, const std::vector<QString>& linhas) {
  QString texto;
  for (const QString& linha : linhas)
    texto += linha + q("\r\n");
  if (impressora.Corte) {
    for (int i = 0; i < 8; ++i)
      texto += q(" \r\n");
    // Added to the same text, so the cut travels in the same job as the lines. ESC is plain ASCII
    // and passes the code page conversion as one byte.
    texto += QChar(0x1B) + q("i");
  }
  QString falha;
  switch (envia(dispositivo, q("Cupom"), texto, falha)) {
    case Entrega::enviada:
      return;
    case Entrega::naoAbriu:
      dialogs.showMessage(kNaoEncontrada);
      return;
    case Entrega::falhou:
      // An empty `falha` means the send came back incomplete without an exception, so a message
      // with the printer's name stands in.
      dialogs.showMessage(falha.isEmpty()
                              ? q("A impressora %1 não recebeu a impressão.").arg(impressora.Nome)
                              : falha);
      return;
  }
}

std::vector<QString> LinhasSuprSangr(const QString& imodo, const QString& icaixa,
                                     const QString& ioperador, const QString& ivalor,
                                     fiscal::DateTime idata) {
  return {imodo, q("CAIXA: ") + icaixa, q("OPERADOR: ") + ioperador,
          q("DATA: ") + formatDateTimeMask(q("dd/mm/yyyy"), idata), q("VALOR: ") + ivalor};
}

}  // namespace app
