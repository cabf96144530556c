#include "app/modules/registros_paf_comum.h"

#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_layout.h"

namespace app::registros_paf {

std::string letra(const QString& texto) {
  const QString aparado = texto.trimmed();
  return aparado.isEmpty() ? std::string(" ") : u8(aparado.left(1));
}

void vinculaPeriodo(Params& params, fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  params.setDate(q("pDatai"), pDatai.datePart());
  params.setDate(q("pDiaSeguinte"), pDataf.datePart().plusDays(1));
}

Totalizadores::Totalizadores(PafRegistros& paf) {
  ClientDataSet CdsTotalizador;
  CdsTotalizador.addFieldDef(q("TOTALIZADOR"), TFieldType::ftString, 2);
  CdsTotalizador.addFieldDef(q("ALIQUOTA"), TFieldType::ftFloat);
  CdsTotalizador.createDataSet();
  paf.RetornaIndiceAliquota(CdsTotalizador);
  for (CdsTotalizador.first(); !CdsTotalizador.eof(); CdsTotalizador.next()) {
    const std::optional<std::int64_t> chave =
        fiscal::scaledInteger(numero(CdsTotalizador, "ALIQUOTA"), 2);
    if (chave) porAliquota_.emplace(*chave, texto(CdsTotalizador, "TOTALIZADOR"));
  }
}

std::optional<std::string> Totalizadores::De(double aliquota) const {
  const std::optional<std::int64_t> chave = fiscal::scaledInteger(aliquota, 2);
  if (!chave) return std::nullopt;
  const auto linha = porAliquota_.find(*chave);
  if (linha == porAliquota_.end()) return std::nullopt;
  return linha->second;
}

std::string Aliquota4(double aliquota, const char* registro, const char* campo) {
  return fiscal::layout::Formata(fiscal::layout::Regra::V, aliquota, 4, registro, campo);
}

std::string CodigoPorCST(const QString& cst, int contagem, double aliquota,
                         const Totalizadores& totalizadores, const char* registro) {
  const QString codigo = cst.trimmed();
  const std::string nn = fiscal::ZeroFillLeft(std::to_string(contagem), 2);
  if (codigo == u"40") return "I" + nn + "    ";
  if (codigo == u"60") return "F" + nn + "    ";
  if (codigo == u"41") return "N" + nn + "    ";
  const std::string taxa = Aliquota4(aliquota, registro, "ALIQ_ICMS");
  return totalizadores.De(aliquota).value_or("00") + "T" + taxa;
}

std::string statusAbastecimento(int status) {
  switch (status) {
    case 1:
      return "PENDENTE";
    case 2:
      return "AFERICAO";
    case 3:
      return "EMITIDO NF";
    case 4:
      return "EMITIDO CF";
    default:
      return {};
  }
}

}  // namespace app::registros_paf
