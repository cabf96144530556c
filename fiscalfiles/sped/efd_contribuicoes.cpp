#include "fiscalfiles/sped/efd_contribuicoes.h"

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/sped/efd_contribuicoes_leiaute.h"

namespace fiscalfiles::sped {

namespace {

std::string dataBrasileira(fiscal::DateTime data) {
  if (data.isEmpty()) return "(vazia)";
  const fiscal::DateTimeParts partes = data.parts();
  return fiscal::ZeroFilledInt(2, partes.day) + "/" + fiscal::ZeroFilledInt(2, partes.month) + "/" +
         fiscal::ZeroFilledInt(4, partes.year);
}

}  // namespace

Registro* ListaDoEstabelecimento::LocalizaRegistro(std::string_view chave) const {
  return arquivo_.localiza(codigo_, chave, &estabelecimento_);
}

int ListaDoEstabelecimento::Count() const {
  int quantos = 0;
  for (const Registro* registro : arquivo_.registros(codigo_))
    if (registro->pai() == &estabelecimento_) ++quantos;
  return quantos;
}

TFiscalSPEDPisCofins::TBloco_0::Listas TFiscalSPEDPisCofins::TBloco_0::Estabelecimento(
    const Registro& registro0140) const {
  if (registro0140.codigo() != "0140")
    throw ERegistroSped("registro " + std::string(registro0140.codigo()) +
                        " não é um estabelecimento (0140)");
  return Listas{ListaDoEstabelecimento(arquivo_, "0150", registro0140),
                ListaDoEstabelecimento(arquivo_, "0190", registro0140),
                ListaDoEstabelecimento(arquivo_, "0200", registro0140)};
}

TFiscalSPEDPisCofins::TFiscalSPEDPisCofins()
    : arquivo_(LeiauteEFDContribuicoes()),
      Bloco_0(arquivo_),
      Bloco_A(arquivo_),
      Bloco_C(arquivo_),
      Bloco_D(arquivo_),
      Bloco_F(arquivo_),
      Bloco_M(arquivo_),
      Bloco_1(arquivo_) {}

std::string TFiscalSPEDPisCofins::Conteudo() {
  if (DT_INI.isEmpty() || DT_FIN.isEmpty() || DT_FIN.datePart() < DT_INI.datePart() ||
      !MesmoMes(DT_INI, DT_FIN)) {
    throw ESpedFiscal("Período do arquivo inválido: " + dataBrasileira(DT_INI) + " a " +
                      dataBrasileira(DT_FIN) + ". O período deve estar dentro de um mês.");
  }
  for (Registro* registro : arquivo_.registros("0000")) {
    registro->setData("DT_INI", DT_INI.datePart());
    registro->setData("DT_FIN", DT_FIN.datePart());
  }
  avisos_.clear();
  std::string conteudo = arquivo_.gera(avisos_);
  linhas_ = 0;
  for (std::size_t fim = conteudo.find("\r\n"); fim != std::string::npos;
       fim = conteudo.find("\r\n", fim + 2))
    ++linhas_;
  return conteudo;
}

void TFiscalSPEDPisCofins::SaveFileTXT(const std::filesystem::path& arquivo) {
  fiscal::replaceFileContent(arquivo, Conteudo());
}

void TFiscalSPEDPisCofins::LimpaRegistros() {
  arquivo_.limpa();
  avisos_.clear();
  linhas_ = 0;
}

}  // namespace fiscalfiles::sped
