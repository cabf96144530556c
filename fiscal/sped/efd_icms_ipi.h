#pragma once
// The EFD ICMS/IPI writer: the block objects whose RegistroXXXXNew operations create the records
// (each appended under the latest record of its parent kind, and answered), the register lists
// LocalizaRegistro searches, the file's period and block G's own period, and the saving of the
// whole file (layout COD_VER 020, see efd_icms_ipi_leiaute.h and arquivo_sped.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/arquivo_sped.h"
#include "fiscal/sped/efd_icms_ipi_tipos.h"

namespace fiscal::sped {

// A refusal of what the file would say (a period outside one month, a layout version this writer
// does not write): a Portuguese message naming the value.
class ESpedFiscal : public std::runtime_error {
 public:
  explicit ESpedFiscal(const std::string& mensagem) : std::runtime_error(mensagem) {}
};

// The records of one register, looked up by their key field.
class ListaRegistros {
 public:
  ListaRegistros(ArquivoSped& arquivo, std::string_view codigo)
      : arquivo_(arquivo), codigo_(codigo) {}
  // Whether a record of the register holds `chave` in its key field.
  bool LocalizaRegistro(std::string_view chave) const;
  int Count() const;

 private:
  ArquivoSped& arquivo_;
  std::string_view codigo_;
};

class BlocoSped {
 public:
  BlocoSped(const BlocoSped&) = delete;
  BlocoSped& operator=(const BlocoSped&) = delete;
  // The record and those of its register before it are final (ArquivoSped::conclui).
  void Conclui(Registro& registro) { arquivo_.conclui(registro); }
  // The same for the latest record of `codigo`, when there is one.
  void Conclui(std::string_view codigo) { arquivo_.conclui(codigo); }

 protected:
  BlocoSped(ArquivoSped& arquivo, char letra) : arquivo_(arquivo), letra_(letra) {}
  Registro& novo(std::string_view codigo) { return arquivo_.novo(codigo); }
  Registro& abertura() { return arquivo_.abertura(letra_); }
  ArquivoSped& arquivo_;

 private:
  char letra_;
};

class TBloco_0 : public BlocoSped {
 public:
  explicit TBloco_0(ArquivoSped& arquivo);
  Registro& Registro0000New() { return novo("0000"); }
  Registro& Registro0001New() { return abertura(); }
  Registro& Registro0002New() { return novo("0002"); }
  Registro& Registro0005New() { return novo("0005"); }
  Registro& Registro0100New() { return novo("0100"); }
  Registro& Registro0150New() { return novo("0150"); }
  Registro& Registro0190New() { return novo("0190"); }
  Registro& Registro0200New() { return novo("0200"); }
  Registro& Registro0300New() { return novo("0300"); }
  Registro& Registro0305New() { return novo("0305"); }
  Registro& Registro0450New() { return novo("0450"); }
  Registro& Registro0500New() { return novo("0500"); }
  Registro& Registro0600New() { return novo("0600"); }

  ListaRegistros Registro0150;  // by COD_PART
  ListaRegistros Registro0190;  // by UNID
  ListaRegistros Registro0200;  // by COD_ITEM
  ListaRegistros Registro0300;  // by COD_IND_BEM
  ListaRegistros Registro0450;  // by COD_INF
};

class TBloco_B : public BlocoSped {
 public:
  explicit TBloco_B(ArquivoSped& arquivo) : BlocoSped(arquivo, 'B') {}
  Registro& RegistroB001New() { return abertura(); }
};

class TBloco_C : public BlocoSped {
 public:
  explicit TBloco_C(ArquivoSped& arquivo) : BlocoSped(arquivo, 'C') {}
  Registro& RegistroC001New() { return abertura(); }
  Registro& RegistroC100New() { return novo("C100"); }
  Registro& RegistroC101New() { return novo("C101"); }
  Registro& RegistroC110New() { return novo("C110"); }
  Registro& RegistroC113New() { return novo("C113"); }
  Registro& RegistroC120New() { return novo("C120"); }
  Registro& RegistroC170New() { return novo("C170"); }
  Registro& RegistroC171New() { return novo("C171"); }
  Registro& RegistroC190New() { return novo("C190"); }
  Registro& RegistroC300New() { return novo("C300"); }
  Registro& RegistroC320New() { return novo("C320"); }
  Registro& RegistroC321New() { return novo("C321"); }
  Registro& RegistroC350New() { return novo("C350"); }
  Registro& RegistroC370New() { return novo("C370"); }
  Registro& RegistroC390New() { return novo("C390"); }
  Registro& RegistroC400New() { return novo("C400"); }
  Registro& RegistroC405New() { return novo("C405"); }
  Registro& RegistroC420New() { return novo("C420"); }
  Registro& RegistroC425New() { return novo("C425"); }
  Registro& RegistroC460New() { return novo("C460"); }
  Registro& RegistroC470New() { return novo("C470"); }
  Registro& RegistroC490New() { return novo("C490"); }
};

class TBloco_D : public BlocoSped {
 public:
  explicit TBloco_D(ArquivoSped& arquivo) : BlocoSped(arquivo, 'D') {}
  Registro& RegistroD001New() { return abertura(); }
};

class TBloco_E : public BlocoSped {
 public:
  explicit TBloco_E(ArquivoSped& arquivo) : BlocoSped(arquivo, 'E') {}
  Registro& RegistroE001New() { return abertura(); }
  Registro& RegistroE100New() { return novo("E100"); }
  Registro& RegistroE110New() { return novo("E110"); }
  Registro& RegistroE111New() { return novo("E111"); }
  Registro& RegistroE116New() { return novo("E116"); }
  Registro& RegistroE200New() { return novo("E200"); }
  Registro& RegistroE210New() { return novo("E210"); }
  Registro& RegistroE250New() { return novo("E250"); }
  Registro& RegistroE300New() { return novo("E300"); }
  Registro& RegistroE310New() { return novo("E310"); }
  Registro& RegistroE316New() { return novo("E316"); }
  Registro& RegistroE500New() { return novo("E500"); }
  Registro& RegistroE510New() { return novo("E510"); }
  Registro& RegistroE520New() { return novo("E520"); }
};

class TBloco_G : public BlocoSped {
 public:
  explicit TBloco_G(ArquivoSped& arquivo) : BlocoSped(arquivo, 'G') {}
  Registro& RegistroG001New() { return abertura(); }
  Registro& RegistroG110New() { return novo("G110"); }
  Registro& RegistroG125New() { return novo("G125"); }
  Registro& RegistroG130New() { return novo("G130"); }
  Registro& RegistroG140New() { return novo("G140"); }

  // The block's period: written in every G110 when set.
  fiscal::DateTime DT_INI;
  fiscal::DateTime DT_FIN;
};

class TBloco_H : public BlocoSped {
 public:
  explicit TBloco_H(ArquivoSped& arquivo) : BlocoSped(arquivo, 'H') {}
  Registro& RegistroH001New() { return abertura(); }
  Registro& RegistroH005New() { return novo("H005"); }
  Registro& RegistroH010New() { return novo("H010"); }
};

class TBloco_K : public BlocoSped {
 public:
  explicit TBloco_K(ArquivoSped& arquivo) : BlocoSped(arquivo, 'K') {}
  Registro& RegistroK001New() { return abertura(); }
};

class TBloco_1 : public BlocoSped {
 public:
  explicit TBloco_1(ArquivoSped& arquivo) : BlocoSped(arquivo, '1') {}
  Registro& Registro1001New() { return abertura(); }
  Registro& Registro1010New() { return novo("1010"); }
  Registro& Registro1300New() { return novo("1300"); }
  Registro& Registro1310New() { return novo("1310"); }
  Registro& Registro1320New() { return novo("1320"); }
  Registro& Registro1350New() { return novo("1350"); }
  Registro& Registro1360New() { return novo("1360"); }
  Registro& Registro1370New() { return novo("1370"); }
};

class TFiscalSPEDFiscal {
 public:
  // The COD_VER this writer writes: the layout its field tables hold.
  static constexpr std::string_view kVersaoLeiaute = "020";

  TFiscalSPEDFiscal();
  TFiscalSPEDFiscal(const TFiscalSPEDFiscal&) = delete;
  TFiscalSPEDFiscal& operator=(const TFiscalSPEDFiscal&) = delete;

  // The file's period: DT_INI and DT_FIN of 0000.
  fiscal::DateTime DT_INI;
  fiscal::DateTime DT_FIN;

 private:
  ArquivoSped arquivo_;  // before the blocks, which hold it

 public:
  TBloco_0 Bloco_0;
  TBloco_B Bloco_B;
  TBloco_C Bloco_C;
  TBloco_D Bloco_D;
  TBloco_E Bloco_E;
  TBloco_G Bloco_G;
  TBloco_H Bloco_H;
  TBloco_K Bloco_K;
  TBloco_1 Bloco_1;

  // Block 9 closes the file: no record can be added after it. Saving writes block 9 in any case.
  void WriteBloco_9() { arquivo_.fecha(); }

  // The whole file (ISO 8859-1, CR LF). Throws ESpedFiscal when the period is not set or not
  // within one month.
  std::string Conteudo();
  // Writes the file through a temporary file renamed into place: an existing file is replaced
  // whole or left as it was. Throws ESpedFiscal as Conteudo does, and
  // std::filesystem::filesystem_error when the file cannot be written.
  void SaveFileTXT(const std::filesystem::path& arquivo);
  // The characters the last Conteudo or SaveFileTXT wrote as "?", and the lines it wrote.
  const std::vector<AvisoCaractere>& Avisos() const { return avisos_; }
  std::size_t Linhas() const { return linhas_; }

  // Every record gone, for a new file.
  void LimpaRegistros();
  const ArquivoSped& Arquivo() const { return arquivo_; }

 private:
  void preparaPeriodos();

  std::vector<AvisoCaractere> avisos_;
  std::size_t linhas_ = 0;
};

// Whether two dates fall in the same month of the same year.
bool MesmoMes(fiscal::DateTime a, fiscal::DateTime b);

// What both EFD files do before writing: the period checked to lie within one month (ESpedFiscal
// naming it otherwise) and stamped on the 0000 record.
void AplicaPeriodo(ArquivoSped& arquivo, fiscal::DateTime inicio, fiscal::DateTime fim);
// The whole file; `avisos` and `linhas` receive its "?" characters and its line count.
std::string GeraConteudo(const ArquivoSped& arquivo, std::vector<AvisoCaractere>& avisos,
                         std::size_t& linhas);
// The same written to `caminho` as it is made, through a temporary file renamed into place (see
// fiscal::replaceFileContentWith).
void GravaConteudo(const ArquivoSped& arquivo, const std::filesystem::path& caminho,
                   std::vector<AvisoCaractere>& avisos, std::size_t& linhas);

}  // namespace fiscal::sped
