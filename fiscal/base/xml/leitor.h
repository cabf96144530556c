#pragma once
// The XML reader of every answer and document the program reads: no tree, plain text search. A
// reader cuts the element it wants into a level (rExtrai), then reads fields and attributes of
// that extract (Grupo). Field kinds are the generator's, so a writer and its reader agree.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_field_kind.h"
#include "fiscal/base/xml/field_value.h"

namespace fiscal {

class TLeitor {
 public:
  std::string Arquivo;  // the whole text being read
  std::string Grupo;    // the current extract; fields and attributes are read from it

  // Reads the file's lines and joins them with CR LF after each. Answers true; throws
  // std::filesystem::filesystem_error when the file cannot be read.
  bool CarregarArquivo(const std::string& caminhoArquivo);
  // Arquivo becomes the stream's text. Answers true.
  bool CarregarArquivo(std::istream& stream);

  // Cuts the item-th (from 1) element tagInicio, closed by tagFim (tagInicio when blank), out of
  // level nivel - 1 (level 0 is Arquivo) into level nivel (1..10) and Grupo, and answers it; the
  // empty text (and an empty Grupo) when there is none. Throws std::out_of_range for a level
  // outside 1..10.
  std::string rExtrai(int nivel, std::string_view tagInicio, std::string_view tagFim = {},
                      int item = 1);

  // The trimmed content of the first element `tag` of Grupo (tag names ignore case), converted by
  // kind: tcStr decoded text, tcEsp raw text, tcInt an integer, decimals a double, date and time
  // kinds a DateTime; an absent or empty field is "" for tcStr/tcEsp and the integer 0 otherwise.
  // With tagParada, a field that comes after the stop tag's opening is taken as absent.
  // Throws EConvertError for malformed numbers and dates (its message ends with the element,
  // " (<tag>)"), std::runtime_error for the kinds that are never read (tcBoolStr, tcStrOrig,
  // tcNumStr).
  FieldValue rCampo(TpcnTipoCampo tipo, std::string_view tag,
                    std::string_view tagParada = {}) const;

  // The CNPJ of Grupo as tcStr; the CPF when that is blank.
  std::string rCampoCNPJCPF(std::string_view tagParada = {}) const;

  // The decoded value of attribute `atributo` in Grupo (taken from element `tag` when given),
  // quoted with " or '; the empty text when absent.
  std::string rAtributo(std::string_view atributo, std::string_view tag = {}) const;

  // 1-based position of the last occurrence of subStr in s; 0 when there is none.
  static int PosLast(std::string_view subStr, std::string_view s);

  // Level 0 (Arquivo) to 10. Throws std::out_of_range outside.
  const std::string& nivel(int index) const;

 private:
  // A non-empty content converted by a numeric, date or time kind.
  static FieldValue converted(TpcnTipoCampo tipo, std::string_view content);

  // Where the last item search of a level stopped, so that reading items 1, 2, 3... of the same
  // extract goes on from there instead of skipping the earlier items again. Only the reader's
  // own levels are remembered: Arquivo may change behind its back.
  struct ItemMark {
    int level = 0;
    std::uint64_t version = 0;
    std::string closing;
    int item = 0;            // the item that starts at `offset`
    std::size_t offset = 0;  // just after the closing tag of item - 1
  };

  std::array<std::string, 11> FNivel;         // index 0 stays unused: Arquivo is level 0
  std::array<std::uint64_t, 11> versions_{};  // bumped whenever a level is written
  ItemMark mark_;
};

}  // namespace fiscal
