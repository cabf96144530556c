#include "fiscal/sped/efd_contribuicoes.h"

#include "fiscal/sped/efd_contribuicoes_leiaute.h"

namespace fiscal::sped {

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
  AplicaPeriodo(arquivo_, DT_INI, DT_FIN);
  return GeraConteudo(arquivo_, avisos_, linhas_);
}

void TFiscalSPEDPisCofins::SaveFileTXT(const std::filesystem::path& arquivo) {
  AplicaPeriodo(arquivo_, DT_INI, DT_FIN);
  GravaConteudo(arquivo_, arquivo, avisos_, linhas_);
}

void TFiscalSPEDPisCofins::LimpaRegistros() {
  arquivo_.limpa();
  avisos_.clear();
  linhas_ = 0;
}

}  // namespace fiscal::sped
