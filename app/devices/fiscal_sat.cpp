/*
 * Keeps the SAT settings, fills a CF-e from them and composes the device's reply to a certificate.
 * Setters and device calls append to one command log, which therefore shows the order in which the
 * program made them. The signature and the activation code are requested through callbacks at the
 * moment of use, so these must be assigned before the calls that need them.
 */
#include "app/devices/fiscal_sat.h"

#include "app/devices/sat_extratos.h"

namespace app {

namespace {

std::string ligado(bool valor) {
  return valor ? "true" : "false";
}

// Pads without truncating: 7 at width 6 gives "000007", while 1234567 keeps its seven digits.
std::string zeros(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

const char* SATModeloToStr(TSATModelo modelo) {
  switch (modelo) {
    case satNenhum:
      return "satNenhum";
    case satDinamico_cdecl:
      return "satDinamico_cdecl";
    case satDinamico_stdcall:
      return "satDinamico_stdcall";
    case mfe_Integrador_XML:
      return "mfe_Integrador_XML";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

void TCFe::Clear() {
  versaoDadosEnt = 0;
  ide = {};
  Emit = {};
  Dest = {};
  Entrega = {};
  Det.clear();
  Total = {};
  Pagto.clear();
  InfAdic = {};
}

void TFiscalSAT::SetModelo(TSATModelo modelo) {
  comandos_.push_back(std::string("Modelo := ") + SATModeloToStr(modelo));
  modelo_ = modelo;
}

void TFiscalSAT::SetNomeDLL(const std::string& nome) {
  comandos_.push_back("NomeDLL := " + nome);
  nomeDLL_ = nome;
}

void TFiscalSAT::SetEhUTF8(bool valor) {
  comandos_.push_back("Config.EhUTF8 := " + ligado(valor));
  Config.ehUTF8_ = valor;
}

void TFiscalSAT::SetSepararPorMes(bool valor) {
  comandos_.push_back("ConfigArquivos.SepararPorMes := " + ligado(valor));
  ConfigArquivos.separarPorMes_ = valor;
}

void TFiscalSAT::SetExtrato(TFiscalSATExtratoClass* extrato) {
  // ClassName() is called on the object here, so a non-null `extrato` must be alive already; null
  // is logged as "nil".
  comandos_.push_back("Extrato := " + (extrato ? extrato->ClassName() : std::string("nil")));
  extrato_ = extrato;
}

// Overwrites only the version, `ide` and `Emit`. Items, payments, recipient and totals survive, so
// a reused document needs Clear() first.
void TFiscalSAT::InicializaCFe(TCFe& cfe) {
  comandos_.push_back("InicializaCFe");
  cfe.versaoDadosEnt = Config.infCFe_versaoDadosEnt;
  cfe.ide.CNPJ = Config.ide_CNPJ;
  cfe.ide.numeroCaixa = Config.ide_numeroCaixa;
  // Emptied first so that, without a callback, no signature from an earlier use remains.
  cfe.ide.signAC.clear();
  if (OnGetsignAC) OnGetsignAC(cfe.ide.signAC);
  cfe.Emit.CNPJ = Config.emit_CNPJ;
  cfe.Emit.IE = Config.emit_IE;
  cfe.Emit.IM = Config.emit_IM;
  cfe.Emit.cRegTrib = Config.emit_cRegTrib;
  cfe.Emit.cRegTribISSQN = Config.emit_cRegTribISSQN;
  cfe.Emit.indRatISSQN = Config.emit_indRatISSQN;
}

std::string TFiscalSAT::ComunicarCertificadoICPBRASIL(const std::string& certificado) {
  std::string codigoDeAtivacao;
  if (OnGetcodigoDeAtivacao) OnGetcodigoDeAtivacao(codigoDeAtivacao);
  // Logs the size alone, keeping the certificate's content and the activation code out of
  // Comandos().
  comandos_.push_back("ComunicarCertificadoICPBRASIL(" + std::to_string(certificado.size()) +
                      " bytes)");
  // The number advances on refused calls too: a first call without a code answers
  // "000001|06001|...", and the next one starts with "000002".
  const std::string sessao = zeros(++sessao_, 6);
  if (codigoDeAtivacao.empty()) return sessao + "|06001|0000|Código de ativação inválido||";
  return sessao + "|06000|0000|Certificado transmitido com sucesso||";
}

}  // namespace app
