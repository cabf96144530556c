#include "fiscal/sped/efd_icms_ipi.h"

#include "fiscal/base/files/file_replace.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/sped/efd_icms_ipi_leiaute.h"

namespace fiscal::sped {

namespace {

std::string dataBrasileira(fiscal::DateTime data) {
  return data.isEmpty() ? "(vazia)" : fiscal::FormatDatePtBr("dd/mm/yyyy", data);
}

}  // namespace

bool MesmoMes(fiscal::DateTime a, fiscal::DateTime b) {
  const fiscal::DateTimeParts pa = a.parts();
  const fiscal::DateTimeParts pb = b.parts();
  return pa.year == pb.year && pa.month == pb.month;
}

void AplicaPeriodo(ArquivoSped& arquivo, fiscal::DateTime inicio, fiscal::DateTime fim) {
  if (inicio.isEmpty() || fim.isEmpty() || fim.datePart() < inicio.datePart() ||
      !MesmoMes(inicio, fim)) {
    throw ESpedFiscal("Período do arquivo inválido: " + dataBrasileira(inicio) + " a " +
                      dataBrasileira(fim) + ". O período deve estar dentro de um mês.");
  }
  for (Registro* registro : arquivo.registros("0000")) {
    registro->setData("DT_INI", inicio.datePart());
    registro->setData("DT_FIN", fim.datePart());
  }
}

std::string GeraConteudo(const ArquivoSped& arquivo, std::vector<AvisoCaractere>& avisos,
                         std::size_t& linhas) {
  avisos.clear();
  std::string conteudo = arquivo.gera(avisos);
  linhas = 0;
  for (std::size_t fim = conteudo.find("\r\n"); fim != std::string::npos;
       fim = conteudo.find("\r\n", fim + 2))
    ++linhas;
  return conteudo;
}

void GravaConteudo(const ArquivoSped& arquivo, const std::filesystem::path& caminho,
                   std::vector<AvisoCaractere>& avisos, std::size_t& linhas) {
  avisos.clear();
  linhas = 0;
  std::size_t escritas = 0;
  fiscal::replaceFileContentWith(
      caminho, [&](const auto& escreve) { escritas = arquivo.gera(avisos, escreve); });
  linhas = escritas;
}

bool ListaRegistros::LocalizaRegistro(std::string_view chave) const {
  return arquivo_.localiza(codigo_, chave) != nullptr;
}

int ListaRegistros::Count() const {
  return static_cast<int>(arquivo_.quantos(codigo_));
}

TBloco_0::TBloco_0(ArquivoSped& arquivo)
    : BlocoSped(arquivo, '0'),
      Registro0150(arquivo, "0150"),
      Registro0190(arquivo, "0190"),
      Registro0200(arquivo, "0200"),
      Registro0300(arquivo, "0300"),
      Registro0450(arquivo, "0450") {}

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
  AplicaPeriodo(arquivo_, DT_INI, DT_FIN);
  for (Registro* registro : arquivo_.registros("G110")) {
    if (!Bloco_G.DT_INI.isEmpty()) registro->setData("DT_INI", Bloco_G.DT_INI.datePart());
    if (!Bloco_G.DT_FIN.isEmpty()) registro->setData("DT_FIN", Bloco_G.DT_FIN.datePart());
  }
}

std::string TFiscalSPEDFiscal::Conteudo() {
  preparaPeriodos();
  return GeraConteudo(arquivo_, avisos_, linhas_);
}

void TFiscalSPEDFiscal::SaveFileTXT(const std::filesystem::path& arquivo) {
  preparaPeriodos();
  GravaConteudo(arquivo_, arquivo, avisos_, linhas_);
}

void TFiscalSPEDFiscal::LimpaRegistros() {
  arquivo_.limpa();
  avisos_.clear();
  linhas_ = 0;
}

}  // namespace fiscal::sped
