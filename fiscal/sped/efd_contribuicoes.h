#pragma once
// The EFD-Contribuições writer: the block objects whose RegistroXXXXNew operations create the
// records (each appended under the latest record of its parent kind, and answered), the
// participant, unit and item lists of each establishment (0140) that LocalizaRegistro searches,
// the file's period and the saving of the whole file (layout COD_VER 006, see
// efd_contribuicoes_leiaute.h and arquivo_sped.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/arquivo_sped.h"
#include "fiscal/sped/efd_contribuicoes_tipos.h"
#include "fiscal/sped/efd_icms_ipi.h"

namespace fiscal::sped {

// The records of one register under one establishment (0140), looked up by their key field.
class ListaDoEstabelecimento {
 public:
  ListaDoEstabelecimento(const ArquivoSped& arquivo, std::string_view codigo,
                         const Registro& estabelecimento)
      : arquivo_(arquivo), codigo_(codigo), estabelecimento_(estabelecimento) {}
  // The record of the establishment whose key field holds `chave`; null when there is none.
  Registro* LocalizaRegistro(std::string_view chave) const;
  int Count() const;

 private:
  const ArquivoSped& arquivo_;
  std::string_view codigo_;
  const Registro& estabelecimento_;
};

class TFiscalSPEDPisCofins {
 public:
  // The COD_VER this writer writes: the layout its field tables hold.
  static constexpr std::string_view kVersaoLeiaute = "006";

  class TBloco_0 : public BlocoSped {
   public:
    explicit TBloco_0(ArquivoSped& arquivo) : BlocoSped(arquivo, '0') {}
    Registro& Registro0000New() { return novo("0000"); }
    Registro& Registro0001New() { return abertura(); }
    Registro& Registro0100New() { return novo("0100"); }
    Registro& Registro0110New() { return novo("0110"); }
    Registro& Registro0111New() { return novo("0111"); }
    Registro& Registro0140New() { return novo("0140"); }
    Registro& Registro0150New() { return novo("0150"); }
    Registro& Registro0190New() { return novo("0190"); }
    Registro& Registro0200New() { return novo("0200"); }

    // The participants (by COD_PART), units (by UNID) and items (by COD_ITEM) of a 0140 of
    // this file.
    struct Listas {
      ListaDoEstabelecimento Registro0150;
      ListaDoEstabelecimento Registro0190;
      ListaDoEstabelecimento Registro0200;
    };
    Listas Estabelecimento(const Registro& registro0140) const;
  };

  class TBloco_A : public BlocoSped {
   public:
    explicit TBloco_A(ArquivoSped& arquivo) : BlocoSped(arquivo, 'A') {}
    Registro& RegistroA001New() { return abertura(); }
    Registro& RegistroA010New() { return novo("A010"); }
    Registro& RegistroA100New() { return novo("A100"); }
    Registro& RegistroA170New() { return novo("A170"); }
  };

  class TBloco_C : public BlocoSped {
   public:
    explicit TBloco_C(ArquivoSped& arquivo) : BlocoSped(arquivo, 'C') {}
    Registro& RegistroC001New() { return abertura(); }
    Registro& RegistroC010New() { return novo("C010"); }
    Registro& RegistroC100New() { return novo("C100"); }
    Registro& RegistroC120New() { return novo("C120"); }
    Registro& RegistroC170New() { return novo("C170"); }
    Registro& RegistroC175New() { return novo("C175"); }
    Registro& RegistroC180New() { return novo("C180"); }
    Registro& RegistroC181New() { return novo("C181"); }
    Registro& RegistroC185New() { return novo("C185"); }
    Registro& RegistroC190New() { return novo("C190"); }
    Registro& RegistroC191New() { return novo("C191"); }
    Registro& RegistroC195New() { return novo("C195"); }
    Registro& RegistroC199New() { return novo("C199"); }
    Registro& RegistroC490New() { return novo("C490"); }
    Registro& RegistroC491New() { return novo("C491"); }
    Registro& RegistroC495New() { return novo("C495"); }
  };

  class TBloco_D : public BlocoSped {
   public:
    explicit TBloco_D(ArquivoSped& arquivo) : BlocoSped(arquivo, 'D') {}
    Registro& RegistroD001New() { return abertura(); }
  };

  class TBloco_F : public BlocoSped {
   public:
    explicit TBloco_F(ArquivoSped& arquivo) : BlocoSped(arquivo, 'F') {}
    Registro& RegistroF001New() { return abertura(); }
    Registro& RegistroF010New() { return novo("F010"); }
    Registro& RegistroF500New() { return novo("F500"); }
    Registro& RegistroF525New() { return novo("F525"); }
    Registro& RegistroF550New() { return novo("F550"); }
  };

  class TBloco_M : public BlocoSped {
   public:
    explicit TBloco_M(ArquivoSped& arquivo) : BlocoSped(arquivo, 'M') {}
    Registro& RegistroM001New() { return abertura(); }
    Registro& RegistroM100New() { return novo("M100"); }
    Registro& RegistroM105New() { return novo("M105"); }
    Registro& RegistroM110New() { return novo("M110"); }
    Registro& RegistroM200New() { return novo("M200"); }
    Registro& RegistroM210New() { return novo("M210"); }
    Registro& RegistroM220New() { return novo("M220"); }
    Registro& RegistroM400New() { return novo("M400"); }
    Registro& RegistroM410New() { return novo("M410"); }
    Registro& RegistroM500New() { return novo("M500"); }
    Registro& RegistroM505New() { return novo("M505"); }
    Registro& RegistroM510New() { return novo("M510"); }
    Registro& RegistroM600New() { return novo("M600"); }
    Registro& RegistroM610New() { return novo("M610"); }
    Registro& RegistroM620New() { return novo("M620"); }
    Registro& RegistroM800New() { return novo("M800"); }
    Registro& RegistroM810New() { return novo("M810"); }
  };

  class TBloco_1 : public BlocoSped {
   public:
    explicit TBloco_1(ArquivoSped& arquivo) : BlocoSped(arquivo, '1') {}
    Registro& Registro1001New() { return abertura(); }
    Registro& Registro1900New() { return novo("1900"); }
  };

  TFiscalSPEDPisCofins();
  TFiscalSPEDPisCofins(const TFiscalSPEDPisCofins&) = delete;
  TFiscalSPEDPisCofins& operator=(const TFiscalSPEDPisCofins&) = delete;

  // The file's period: DT_INI and DT_FIN of 0000.
  fiscal::DateTime DT_INI;
  fiscal::DateTime DT_FIN;

 private:
  ArquivoSped arquivo_;  // before the blocks, which hold it

 public:
  TBloco_0 Bloco_0;
  TBloco_A Bloco_A;
  TBloco_C Bloco_C;
  TBloco_D Bloco_D;
  TBloco_F Bloco_F;
  TBloco_M Bloco_M;
  TBloco_1 Bloco_1;

  // Block 9 closes the file: no record can be added after it. Saving writes block 9 in any case.
  void WriteBloco_9() { arquivo_.fecha(); }

  // The whole file (ISO 8859-1, CR LF); blocks I and P, and any block nobody filled, as their
  // opening without data and closing. Throws ESpedFiscal when the period is not set or not within
  // one month.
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
  std::vector<AvisoCaractere> avisos_;
  std::size_t linhas_ = 0;
};

}  // namespace fiscal::sped
