#pragma once
// The receipt printer: a buffer of text lines with formatting tags that Imprimir turns into the
// commands of a generic ESC/POS dialect, with the text in the printer's code page, and writes to
// the file named by Porta (a device path such as /dev/usb/lp0 is written the same way). Columns
// say how many characters a line holds in each font; heights and page-mode regions are in
// printer dots. Qt-free.
//
// Tags: "</zera>" (font and alignment reset), "</ce>" "</ae>" (centre, left), "<c>" (condensed),
// "<n>" "</n>" (bold), "<e>" "</e>" (expanded), "</fn>" (normal font), "</logo>" (the logo
// stored in the printer), "</linha_simples>" (a line across the paper), "</corte>" (cut),
// "</pular_linhas>" (feed LinhasEntreCupons lines), "<mp>" "</mp>" (page mode; regions by
// ConfigurarRegiaoModoPagina), "<qrcode_tipo>n</qrcode_tipo>", "<qrcode_error>n</qrcode_error>",
// "<qrcode_largura>n</qrcode_largura>", "<qrcode>dados</qrcode>". Any other "<...>" is text.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

// A failure of the printer: no port, a port that cannot be written.
class EPosPrinterException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The printer's character table for text: the DOS code pages with their ESC t numbers, or the
// text's UTF-8 bytes unchanged.
enum TPosPaginaCodigo { pcNenhuma, pc437, pc850, pc860 };

// Lines of text, each possibly holding line breaks of its own.
class TPosBuffer {
 public:
  void Add(std::string linha) { linhas_.push_back(std::move(linha)); }
  void AddStrings(const std::vector<std::string>& linhas);
  void Clear() { linhas_.clear(); }
  int Count() const { return static_cast<int>(linhas_.size()); }
  const std::vector<std::string>& Linhas() const { return linhas_; }
  // The lines, each followed by a line feed.
  std::string Text() const;

 private:
  std::vector<std::string> linhas_;
};

struct TConfigQRCode {
  int Tipo = 2;           // QR model
  int LarguraModulo = 4;  // dots per module
  int ErrorLevel = 0;     // 0 L, 1 M, 2 Q, 3 H
};

class TFiscalPosPrinter {
 public:
  TFiscalPosPrinter() = default;
  // Clears every link registered with Vincular.
  virtual ~TFiscalPosPrinter();
  TFiscalPosPrinter(const TFiscalPosPrinter&) = delete;
  TFiscalPosPrinter& operator=(const TFiscalPosPrinter&) = delete;

  // A pointer to this printer held elsewhere (a layout's link), set to null when the printer
  // is destroyed, until Desvincular.
  void Vincular(TFiscalPosPrinter** link);
  void Desvincular(TFiscalPosPrinter** link);

  std::string Porta;  // the file or device the bytes go to
  // Characters a line holds in the normal, condensed and expanded fonts.
  int Colunas = 48;
  int ColunasFonteCondensada = 64;
  int ColunasFonteExpandida = 24;
  bool CortaPapel = true;
  int LinhasEntreCupons = 5;  // lines fed by "</pular_linhas>"
  TPosPaginaCodigo PaginaDeCodigo = pc850;
  TConfigQRCode ConfigQRCode;
  // Tags the printer cannot honour ("<mp>" for one without page mode): left out when printing,
  // and the layouts that ask avoid them.
  std::vector<std::string> TagsNaoSuportadas;
  TPosBuffer Buffer;

  int ColunasFonteNormal() const { return Colunas; }
  bool Ativo() const { return ativo_; }
  bool TagSuportada(std::string_view tag) const;

  // Throws EPosPrinterException "Porta da impressora não informada" without a port.
  virtual void Ativar();
  void Desativar() { ativo_ = false; }

  // Dots that `linhas` lines take with the printer's line spacing.
  int CalcularAlturaTexto(int linhas) const;
  // Dots of the side of the QR code of `QRCodeData`, by the smallest symbol that holds that many
  // alphanumeric characters at level M, with the configured module width.
  int CalcularAlturaQRCodeAlfaNumM(std::string_view QRCodeData) const;
  // The tags that open a page-mode region at `AEsquerda`, `ATopo` (dots), `AAltura` high and
  // `ALargura` wide.
  std::string ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura, int ALargura) const;

  // Prints `AString`, or the buffer when it is empty: tags decoded into commands when
  // `DecodificarTags`, text in the code page when `CodificarPagina`, a line feed at the end when
  // `PulaLinha`, `Copias` times, activating the printer when needed. The buffer is emptied,
  // also when the port cannot be written (EPosPrinterException naming the port and the cause).
  virtual void Imprimir(const std::string& AString = {}, bool PulaLinha = false,
                        bool DecodificarTags = true, bool CodificarPagina = true, int Copias = 1);

  // The bytes Imprimir sends for `texto`, one copy.
  std::string Comandos(const std::string& texto, bool DecodificarTags, bool CodificarPagina) const;

 protected:
  // Writes the bytes to the port; EPosPrinterException when it cannot.
  virtual void Enviar(const std::string& bytes);

 private:
  bool ativo_ = false;
  std::vector<TFiscalPosPrinter**> vinculos_;
};

// UTF-8 text in a DOS code page; a character the page lacks becomes "?".
std::string CodificarPaginaPos(std::string_view texto, TPosPaginaCodigo pagina);

}  // namespace fiscal
