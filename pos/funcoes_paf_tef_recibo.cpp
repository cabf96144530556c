// The receipt of an answered dial-TEF transaction, from the lines of its saved response: on the
// fiscal printer as a bound voucher or a managerial report, or as plain text on the raw printer.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/devices/char_printer.h"
#include "app/devices/fiscal_printer.h"
#include "pos/funcoes_paf.h"
#include "pos/tef_arquivo.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// One piece of a receipt: a receipt line, or the break between two copies.
struct Peca {
  bool separador = false;
  QString linha;
};

// The receipt lines of field `campo`, each without its double quotes.
std::vector<QString> linhasDoCampo(const std::vector<tef::LinhaTEF>& linhas, int campo) {
  std::vector<QString> recibo;
  for (const tef::LinhaTEF& l : linhas) {
    if (l.campo == campo) recibo.push_back(TFuncoesPAF::RemoveAspas(l.valor));
  }
  return recibo;
}

// Every copy of the receipt, in printing order. Kinds 0 and 1 print `vias` copies of the
// field-029 lines (a break before the second copy when the manager sends one receipt for both);
// kind 1 also breaks its receipt once after `linhaCorte` lines; kind 2 prints its two copies from
// fields 711/713 and 715, or 029 twice.
std::vector<Peca> pecasDoRecibo(const std::vector<tef::LinhaTEF>& linhas, int tipoTef, int vias,
                                bool viaUnica, bool possui29, bool possui711, bool possui713,
                                bool possui715, int linhaCorte) {
  std::vector<Peca> pecas;
  const auto copia = [&pecas](const std::vector<QString>& recibo, int corte) {
    int impressas = 0;
    for (const QString& linha : recibo) {
      if (corte > 0 && impressas == corte) pecas.push_back({true, {}});
      pecas.push_back({false, linha});
      ++impressas;
    }
  };
  if (tipoTef == 0 || tipoTef == 1) {
    for (int via = 1; via <= vias; ++via) {
      if (via == 2 && viaUnica && possui29) pecas.push_back({true, {}});
      if (possui29) copia(linhasDoCampo(linhas, 29), tipoTef == 1 && !viaUnica ? linhaCorte : 0);
    }
  } else if (tipoTef == 2) {
    const int primeira = possui711 ? 711 : possui713 ? 713 : 29;
    copia(linhasDoCampo(linhas, primeira), 0);
    pecas.push_back({true, {}});
    copia(linhasDoCampo(linhas, possui715 ? 715 : 29), 0);
  }
  return pecas;
}

const QString kImprimindo = QStringLiteral("Imprimindo Cupom TEF");
const QString kDestaque = QStringLiteral("Por favor, destaque a 1ª Via");

}  // namespace

bool TFuncoesPAF::ImprimeTransacaoTEF(int pTipoRel, int pVias, int pControle,
                                      const QString& pFormaPag, const QString& pCOO,
                                      double pValor) {
  if (!tipoTEFValido()) return false;
  pausa(1000);
  const std::filesystem::path backup = backupTEF(pControle);
  std::error_code erro;
  if (!std::filesystem::exists(backup, erro)) {
    // Nothing to print: the receipt is not reported printed, so the caller does not confirm.
    FechaCupomNaoFiscalECF();
    return false;
  }
  const std::filesystem::path copia = executableDir_ / "IMPRIME.000";
  std::vector<tef::LinhaTEF> linhas;
  try {
    std::filesystem::remove(copia);
    std::filesystem::copy_file(backup, copia);
    linhas = tef::LeArquivo(copia);
  } catch (const std::exception&) {
    return false;
  }
  ExibeMensagem(0, kImprimindo);
  try {
    if (ecf().Estado() == app::estRelatorio) return false;
    AbreCupomNaoFiscalECF(pTipoRel, pFormaPag, pCOO, pValor);
    if (pTipoRel == 0) GravaDadosDocECF(q("CC"), 0);
    if (pTipoRel == 1) GravaDadosDocECF(q("RG"), 0);
  } catch (const std::exception&) {
    return false;
  }
  for (const Peca& peca :
       pecasDoRecibo(linhas, sTipoTef, pVias, sTEFViaUnica, gPossuiCampo29, gPossuiCampo711,
                     gPossuiCampo713, gPossuiCampo715, gLinhaCorte)) {
    if (!peca.separador) {
      if (!ImprimeLinhaDocNaoFiscalECF(pTipoRel, peca.linha)) return false;
      continue;
    }
    QString oitoLinhas;
    for (int i = 0; i < 8; ++i)
      oitoLinhas += q("\r\n");
    if (!ImprimeLinhaDocNaoFiscalECF(pTipoRel, oitoLinhas)) return false;
    ExibeMensagem(5, kDestaque);
    ExibeMensagem(0, kImprimindo);
  }
  return FechaCupomNaoFiscalECF();
}

bool TFuncoesPAF::ImprimeTransacaoTEFNFCe(int /*pTipoRel*/, int pVias, int pControle,
                                          const QString& /*pFormaPag*/, const QString& /*pCOO*/,
                                          double /*pValor*/) {
  if (!tipoTEFValido()) return false;
  pausa(1000);
  const std::filesystem::path backup = backupTEF(pControle);
  std::error_code erro;
  if (!std::filesystem::exists(backup, erro)) return false;
  try {
    const std::filesystem::path copia = executableDir_ / "IMPRIME.000";
    std::filesystem::remove(copia);
    std::filesystem::copy_file(backup, copia);
    const std::vector<tef::LinhaTEF> linhas = tef::LeArquivo(copia);
    ExibeMensagem(0, kImprimindo);

    const QString fimDeLinha = q("\r\n");
    QString texto = QString(11, u' ') + q("CUPOM TEF VINCULADO") + QString(11, u' ') + fimDeLinha;
    for (const Peca& peca :
         pecasDoRecibo(linhas, sTipoTef, pVias, sTEFViaUnica, gPossuiCampo29, gPossuiCampo711,
                       gPossuiCampo713, gPossuiCampo715, gLinhaCorte)) {
      if (!peca.separador) {
        texto += peca.linha + fimDeLinha;
        if (sTipoTef == 0) texto += fimDeLinha;
        continue;
      }
      for (int i = 0; i < 9; ++i)
        texto += fimDeLinha;
      ExibeMensagem(5, kDestaque);
      ExibeMensagem(0, kImprimindo);
    }
    texto += QChar(0x0C);

    // The system's default raw queue unless a device was given.
    std::unique_ptr<app::RawPrintQueue> fila;
    if (impressoraTexto_ == nullptr) fila = std::make_unique<app::RawPrintQueue>();
    app::RawPrinterDevice& dispositivo = impressoraTexto_ != nullptr ? *impressoraTexto_ : *fila;
    app::TCharPrinter impressora(dispositivo);
    if (!impressora.OpenDoc(q("CUPOM TEF"))) return false;
    const bool enviado = impressora.SendData(texto + fimDeLinha);
    impressora.CloseDoc();
    return enviado;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pos
