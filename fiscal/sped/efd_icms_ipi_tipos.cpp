#include "fiscal/sped/efd_icms_ipi_tipos.h"

#include <array>
#include <cstddef>

#include "fiscal/base/text/text_layout.h"

namespace fiscal::sped {

namespace {

// The code of `valor` in `codigos`, listed in the enumeration's order.
template <typename E, std::size_t N>
std::string_view de(const std::array<std::string_view, N>& codigos, E valor) {
  return codigos.at(static_cast<std::size_t>(valor));
}

}  // namespace

std::string CodigoVersaoLeiaute(int ordinal) {
  return fiscal::ZeroFilledInt(3, ordinal + 1);
}

std::string_view CodigoSped(TIndicadorMovimento valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TCodFinalidade valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TPerfil valor) {
  static constexpr std::array<std::string_view, 3> codigos{"A", "B", "C"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorAtividade valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TTipoItem valor) {
  static constexpr std::array<std::string_view, 12> codigos{"00", "01", "02", "03", "04", "05",
                                                            "06", "07", "08", "09", "10", "99"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorOperacao valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorEmitente valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TSituacaoDocto valor) {
  static constexpr std::array<std::string_view, 9> codigos{"00", "01", "02", "03", "04",
                                                           "05", "06", "07", "08"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorPagamento valor) {
  static constexpr std::array<std::string_view, 3> codigos{"0", "1", "2"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorFrete valor) {
  static constexpr std::array<std::string_view, 6> codigos{"0", "1", "2", "3", "4", "9"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TMovimentacaoFisica valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TApuracaoIPI valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TOrigemProcesso valor) {
  static constexpr std::array<std::string_view, 5> codigos{"0", "1", "2", "9", ""};
  return de(codigos, valor);
}

std::string_view CodigoSped(TMovimentoST valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TTipoMovimentacaoBem valor) {
  static constexpr std::array<std::string_view, 9> codigos{"SI", "IM", "IA", "CI", "MC",
                                                           "BA", "AT", "PE", "OT"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TMotivoInventario valor) {
  static constexpr std::array<std::string_view, 6> codigos{"01", "02", "03", "04", "05", "06"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TPosseItem valor) {
  static constexpr std::array<std::string_view, 3> codigos{"0", "1", "2"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TTipoMedicao valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

}  // namespace fiscal::sped
