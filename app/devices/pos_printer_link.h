#pragma once
// The receipt printer (FiscalPosPrinter1) as the SAT routines configure it. The printer itself is
// drawn above the application layer; the program hands the component module an adapter, and a
// module without one keeps the settings in TPosPrinterAjustes.

#include <string>
#include <vector>

namespace app {

// The printer's command dialect: plain text, generic ESC/POS, or one of six ESC/POS dialects of
// particular printer families, numbered in the configuration's order.
enum TPosPrinterModelo {
  ppTexto,
  ppEscPos,
  ppEscDialeto1,
  ppEscDialeto2,
  ppEscDialeto3,
  ppEscDialeto4,
  ppEscDialeto5,
  ppEscDialeto6
};

// The character table of the printer's text.
enum TPosPaginaDeCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

const char* PosPrinterModeloToStr(TPosPrinterModelo modelo);
const char* PosPaginaDeCodigoToStr(TPosPaginaDeCodigo pagina);

class PosPrinterLink {
 public:
  virtual ~PosPrinterLink() = default;
  virtual void Desativar() = 0;
  virtual void SetModelo(TPosPrinterModelo modelo) = 0;
  virtual void SetPaginaDeCodigo(TPosPaginaDeCodigo pagina) = 0;
  virtual void SetPorta(const std::string& porta) = 0;
  virtual void SetColunasFonteNormal(int colunas) = 0;
  virtual void SetLinhasEntreCupons(int linhas) = 0;
  virtual void SetEspacoEntreLinhas(int espaco) = 0;
};

// The settings alone, each call recorded in order ("Porta := COM1").
class TPosPrinterAjustes final : public PosPrinterLink {
 public:
  void Desativar() override;
  void SetModelo(TPosPrinterModelo modelo) override;
  void SetPaginaDeCodigo(TPosPaginaDeCodigo pagina) override;
  void SetPorta(const std::string& porta) override;
  void SetColunasFonteNormal(int colunas) override;
  void SetLinhasEntreCupons(int linhas) override;
  void SetEspacoEntreLinhas(int espaco) override;

  bool Ativo = false;
  TPosPrinterModelo Modelo = ppTexto;
  TPosPaginaDeCodigo PaginaDeCodigo = pc850;
  std::string Porta;
  int ColunasFonteNormal = 48;
  int LinhasEntreCupons = 0;
  int EspacoEntreLinhas = 0;
  std::vector<std::string> Comandos;
};

}  // namespace app
