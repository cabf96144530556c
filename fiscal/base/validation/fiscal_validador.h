#pragma once
// Validation and display of the Brazilian identifiers that fiscal documents carry: CPF, CNPJ, UF,
// state registration, cheque, PIS, CEP, card, SUFRAMA, GTIN and its GS1 prefix, RENAVAM, e-mail
// and CNH. Verdicts are Portuguese messages; an exception only with RaiseExcept.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "fiscal/base/validation/calc_digito.h"

namespace fiscal {

enum class TFiscalValTipoDocto {
  docCPF,
  docCNPJ,
  docUF,
  docInscEst,
  docNumCheque,
  docPIS,
  docCEP,
  docCartaoCredito,
  docSuframa,
  docGTIN,
  docRenavam,
  docEmail,
  docCNH,
  docPrefixoGTIN,
};

// Called with the message of every failed validation.
using TFiscalValidadorMsg = std::function<void(const std::string& Mensagem)>;

// True when `uf` is one of the 27 state abbreviations or "EX" (case-sensitive).
bool IsValidUF(std::string_view uf);

// Set the kind, the document and (for IE and CEP) the UF in Complemento, call Validar, read
// MsgErro. Owns its check-digit calculator.
class TFiscalValidador {
 public:
  TFiscalValidador() = default;

  TFiscalValTipoDocto TipoDocto() const { return fsTipoDocto; }
  void setTipoDocto(TFiscalValTipoDocto value) { fsTipoDocto = value; }
  const std::string& Documento() const { return fsDocumento; }
  // A changed document resets MsgErro to "Função Validar não foi chamada" and DigitoCalculado.
  void setDocumento(std::string_view value);
  const std::string& Complemento() const { return fsComplemento; }
  void setComplemento(std::string_view value) { fsComplemento = std::string(value); }
  bool ExibeDigitoCorreto() const { return fsExibeDigitoCorreto; }
  void setExibeDigitoCorreto(bool value) { fsExibeDigitoCorreto = value; }
  // Characters dropped when cleaning the document; "./-" by default.
  const std::string& IgnorarChar() const { return fsIgnorarChar; }
  void setIgnorarChar(std::string_view value) { fsIgnorarChar = std::string(value); }
  // Left-fill a shorter document with '0' to the kind's length (a longer one is never cut).
  bool AjustarTamanho() const { return fsAjustarTamanho; }
  void setAjustarTamanho(bool value) { fsAjustarTamanho = value; }
  bool PermiteVazio() const { return fsPermiteVazio; }
  void setPermiteVazio(bool value) { fsPermiteVazio = value; }
  // Throw EFiscalDFeException carrying MsgErro when the document is invalid.
  bool RaiseExcept() const { return fsRaiseExcept; }
  void setRaiseExcept(bool value) { fsRaiseExcept = value; }
  const TFiscalValidadorMsg& OnMsgErro() const { return fsOnMsgErro; }
  void setOnMsgErro(TFiscalValidadorMsg handler) { fsOnMsgErro = std::move(handler); }

  // The cleaned (and, after Validar, filled) document.
  const std::string& DoctoValidado() const { return fsDocto; }
  const std::string& MsgErro() const { return fsMsgErro; }
  TFiscalCalcDigito& Modulo() { return fsModulo; }
  const std::string& DigitoCalculado() const { return fsDigitoCalculado; }

  // True when the document is valid; else MsgErro holds why (see RaiseExcept and OnMsgErro).
  // Throws EFiscalDFeException "Tipo de documento informado inválido!" for an unknown kind.
  bool Validar();
  // The cleaned document shaped by the kind's display mask.
  std::string Formatar() const;

 private:
  std::string cleaned() const;
  void padTo(std::size_t width);
  void validateCPF();
  void validateCNPJ();
  void validateUF();
  void validateInscEst();
  void validateNumCheque();
  void validatePIS();
  void validateCEP();
  void validateCartaoCredito();
  void validateSuframa();
  void validateGTIN();
  void validateRenavam();
  void validateEmail();
  void validateCNH();
  void validatePrefixoGTIN();

  std::string fsIgnorarChar = "./-";
  std::string fsDocumento;
  std::string fsComplemento;
  std::string fsDocto;
  std::string fsMsgErro;
  bool fsRaiseExcept = false;
  TFiscalValidadorMsg fsOnMsgErro;
  TFiscalValTipoDocto fsTipoDocto = TFiscalValTipoDocto::docCPF;
  bool fsPermiteVazio = false;
  bool fsAjustarTamanho = false;
  TFiscalCalcDigito fsModulo;
  bool fsExibeDigitoCorreto = false;
  std::string fsDigitoCalculado;
};

// One-call checks: the validation message, the empty text when valid; they never throw for an
// invalid document.
std::string ValidateDocumentKind(TFiscalValTipoDocto kind, std::string_view document,
                                 std::string_view complement);
std::string CPFErrorText(std::string_view document);
std::string CNPJErrorText(std::string_view document);
std::string IEErrorText(std::string_view registration, std::string_view uf);
std::string GTINErrorText(std::string_view code);
std::string GTINPrefixErrorText(std::string_view code);

// The modulus-11 check digit of `digits` with weights from `firstWeight` to `lastWeight`, as text.
std::string CheckDigitMod11(std::string_view digits, int firstWeight, int lastWeight);

}  // namespace fiscal
