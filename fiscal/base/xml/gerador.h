#pragma once
// The XML generator of every document the program writes. A writer calls it group by group and
// field by field; each field is formatted by its kind, checked for size, decimals and presence,
// and written. Problems never stop the writing: they become alert lines in ListaDeAlertas.

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/codes_field_kind.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/xml/field_value.h"

namespace fiscal {

// Options of the generator, with their defaults.
class TGeradorOpcoes {
 public:
  char DecimalChar = '.';
  bool SomenteValidar = false;    // check and alert only: nothing is written
  bool IdentarXML = false;        // one element per line, indented with blanks
  bool RetirarEspacos = true;     // collapse runs of blanks in prepared texts
  bool RetirarAcentos = true;     // fold accented letters in prepared texts
  int FNivelIdentacao = 0;        // current indentation level, moved by group tags
  int TamanhoIdentacao = 3;       // blanks per level
  bool SuprimirDecimais = false;  // a decimal value without fraction is written as an integer
  bool TagVaziaNoFormatoResumido = true;  // empty mandatory element as "<tag/>"
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha;  // line-break replacement chosen by the generator's users
};

class TGerador {
 public:
  std::string ArquivoFormatoXML;              // the XML being built
  std::string ArquivoFormatoTXT;              // the TXT being built, while a layout is loaded
  std::vector<std::string> LayoutArquivoTXT;  // TXT layout lines; empty: no TXT output
  std::vector<std::string> ListaDeAlertas;    // alert lines in the order raised; never cleared
  std::string IDNivel;                        // upper-cased ID of the last group written
  TGeradorOpcoes Opcoes;
  std::string Prefixo;  // namespace prefix of wGrupoNFSe and wCampoNFSe
  // Tag beginnings kept out of the tag path, and tag beginnings that lower the indentation,
  // each list written "|item|item|" (see TagNaLista).
  std::string FIgnorarTagNivel;
  std::string FIgnorarTagIdentacao;

  // Opens ("tag attr=\"v\"", or "tag/" self-closed) or closes ("/tag") an element.
  void wGrupo(std::string_view tag, std::string_view id = {}, bool identar = true);

  // Formats, checks and writes one field. minLength/maxLength count characters; ocorrencias is
  // 1 for a mandatory field, 0 for an optional one; descricao names the field in alerts;
  // parseTextoXML prepares the text (PrepararTextoXML); atributo goes inside the opening tag.
  // Throws EConvertError when a date kind gets a value that is not a date.
  void wCampo(TpcnTipoCampo tipo, std::string_view id, std::string_view tag, int minLength,
              int maxLength, int ocorrencias, const FieldValue& valor,
              std::string_view descricao = {}, bool parseTextoXML = true,
              std::string_view atributo = {});

  // As wCampo, for an element the schema lets out: an empty value writes no element, also when
  // `ocorrencias` is 1 (which still raises "Nenhum valor informado"), so the document never
  // carries an empty element that its schema refuses.
  void wCampoOpcional(TpcnTipoCampo tipo, std::string_view id, std::string_view tag, int minLength,
                      int maxLength, int ocorrencias, const FieldValue& valor,
                      std::string_view descricao = {}, bool parseTextoXML = true);

  // A CNPJ (14 digits) or CPF (11 digits) element chosen by the number of digits.
  void wCampoCNPJCPF(std::string_view id1, std::string_view id2, std::string_view cnpjCpf,
                     bool obrigatorio = true, bool preencheZeros = true);
  // A CNPJ element for Brazil (cPais 1058), an empty one for any other country.
  void wCampoCNPJ(std::string_view id, std::string_view cnpj, int cPais, bool obrigatorio);
  // A CPF element for Brazil (cPais 1058), an empty CPF element for any other country.
  void wCampoCPF(std::string_view id, std::string_view cpf, int cPais, bool obrigatorio);

  // Adds an alert line in the FormatoAlerta template; nothing when the trimmed alert is empty.
  void wAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
               std::string_view alerta);

  // Appends already-built XML unchanged.
  void wTexto(std::string_view texto) { ArquivoFormatoXML += texto; }

  // wCampo and wGrupo with Prefixo before the tag name ("/" + Prefixo + name when closing).
  void wCampoNFSe(TpcnTipoCampo tipo, std::string_view id, std::string_view tag, int minLength,
                  int maxLength, int ocorrencias, const FieldValue& valor,
                  std::string_view descricao = {}, bool parseTextoXML = true,
                  std::string_view atributo = {});
  void wGrupoNFSe(std::string_view tag, std::string_view id = {}, bool identar = true);

  // TXT layout steps: the records of a group, one field's value, and the final clean-up that a
  // writer calls once the document is complete. Nothing happens while the layout is empty.
  // A field fills the records of the group it is written in (those appended when that group
  // was last opened); when they do not hold it, the records of the enclosing groups, innermost
  // first. Closing a group makes its parent the current one again.
  void gtNivel(std::string_view id);
  void gtCampo(std::string_view tag, std::string_view conteudoProcessado);
  void gtAjustarRegistros(std::string_view id);

  // Saves the TXT (fgTXT) or XML text followed by CR LF, UTF-8 without BOM. Answers true;
  // file errors are thrown.
  bool SalvarArquivo(const std::string& caminhoArquivo, TpcnFormatoGravacao formato = fgXML);

  // The tag path of the groups currently open, as used for "%TAGNIVEL%".
  const std::string& tagNivel() const { return FTagNivel; }

 private:
  void campo(TpcnTipoCampo tipo, std::string_view id, std::string_view tag, int minLength,
             int maxLength, int ocorrencias, const FieldValue& valor, std::string_view descricao,
             bool parseTextoXML, std::string_view atributo, bool vazioOmitido);
  void writeIndentation();
  void updateTagPath(std::string_view tag);
  void abrirNivelTXT(std::string_view id, bool comFechamento);
  void fecharNivelTXT();

  // A group open in the TXT: its upper-cased ID and the first TXT line it appended.
  struct NivelTXT {
    std::string id;
    std::size_t inicio = 0;
  };

  std::string FTagNivel;
  std::vector<NivelTXT> niveisTXT_;
};

// True when `tag` begins with one of the non-empty items of `lista` ("|a|b|"); case-sensitive.
bool TagNaLista(std::string_view tag, std::string_view lista);

// Prepares a field text for XML: folds accents and control characters (retirarAcentos), escapes
// & < > " ' once, collapses runs of blanks (retirarEspacos), turns CR LF, CR and LF into
// quebraDeLinha (substituirQuebras), and trims.
std::string PrepararTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                             bool substituirQuebras = true, std::string_view quebraDeLinha = ";");

}  // namespace fiscal
