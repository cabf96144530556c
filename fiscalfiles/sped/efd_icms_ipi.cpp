#include "fiscalfiles/sped/efd_icms_ipi.h"

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/sped/efd_icms_ipi_leiaute.h"

namespace fiscalfiles::sped {

namespace {

std::string dataBrasileira(fiscal::DateTime data) {
  if (data.isEmpty()) return "(vazia)";
  const fiscal::DateTimeParts partes = data.parts();
  return fiscal::ZeroFilledInt(2, partes.day) + "/" + fiscal::ZeroFilledInt(2, partes.month) + "/" +
         fiscal::ZeroFilledInt(4, partes.year);
}

}  // namespace

bool MesmoMes(fiscal::DateTime a, fiscal::DateTime b) {
  const fiscal::DateTimeParts pa = a.parts();
  const fiscal::DateTimeParts pb = b.parts();
  return pa.year == pb.year && pa.month == pb.month;
}

bool ListaRegistros::LocalizaRegistro(std::string_view chave) const {
  return arquivo_.localiza(codigo_, chave) != nullptr;
}

int ListaRegistros::Count() const {
  return static_cast<int>(arquivo_.registros(codigo_).size());
}

TBloco_0::TBloco_0(ArquivoSped& arquivo)
    : BlocoSped(arquivo, '0'),
      Registro0150(arquivo, "0150"),
      Registro0190(arquivo, "0190"),
      Registro0200(arquivo, "0200"),
      Registro0300(arquivo, "0300") {}

TFiscalSPEDFiscal::TFiscalSPEDFiscal()
    : arquivo_(LeiauteEFDICMSIPI()),
      Bloco_0(arquivo_),
      Bloco_B(arquivo_),
      Bloco_C(arquivo_),
      Bloco_D(arquivo_),
      Bloco_E(arquivo_),
      Bloco_G(arquivo_),
      Bloco_H(arquivo_),
      Bloco_K(arquivo_),
      Bloco_1(arquivo_) {}

void TFiscalSPEDFiscal::preparaPeriodos() {
  if (DT_INI.isEmpty() || DT_FIN.isEmpty() || DT_FIN.datePart() < DT_INI.datePart() ||
      !MesmoMes(DT_INI, DT_FIN)) {
    throw ESpedFiscal("Período do arquivo inválido: " + dataBrasileira(DT_INI) + " a " +
                      dataBrasileira(DT_FIN) + ". O período deve estar dentro de um mês.");
  }
  for (Registro* registro : arquivo_.registros("0000")) {
    registro->setData("DT_INI", DT_INI.datePart());
    registro->setData("DT_FIN", DT_FIN.datePart());
  }
  for (Registro* registro : arquivo_.registros("G110")) {
    if (!Bloco_G.DT_INI.isEmpty()) registro->setData("DT_INI", Bloco_G.DT_INI.datePart());
    if (!Bloco_G.DT_FIN.isEmpty()) registro->setData("DT_FIN", Bloco_G.DT_FIN.datePart());
  }
}

std::string TFiscalSPEDFiscal::Conteudo() {
  preparaPeriodos();
  avisos_.clear();
  std::string conteudo = arquivo_.gera(avisos_);
  linhas_ = 0;
  for (std::size_t fim = conteudo.find("\r\n"); fim != std::string::npos;
       fim = conteudo.find("\r\n", fim + 2))
    ++linhas_;
  return conteudo;
}

void TFiscalSPEDFiscal::SaveFileTXT(const std::filesystem::path& arquivo) {
  fiscal::replaceFileContent(arquivo, Conteudo());
}

void TFiscalSPEDFiscal::LimpaRegistros() {
  arquivo_.limpa();
  avisos_.clear();
  linhas_ = 0;
}

}  // namespace fiscalfiles::sped
