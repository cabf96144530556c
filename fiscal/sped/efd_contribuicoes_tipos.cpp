#include "fiscal/sped/efd_contribuicoes_tipos.h"

#include <array>
#include <cstddef>

namespace fiscal::sped {

namespace {

template <typename E, std::size_t N>
std::string_view de(const std::array<std::string_view, N>& codigos, E valor) {
  return codigos.at(static_cast<std::size_t>(valor));
}

// The published PIS/COFINS situation table, in its order (the enumerations' order).
constexpr std::array<int, 33> kTabelaCstPisCofins{1,  2,  3,  4,  5,  6,  7,  8,  9,  49, 50,
                                                  51, 52, 53, 54, 55, 56, 60, 61, 62, 63, 64,
                                                  65, 66, 67, 70, 71, 72, 73, 74, 75, 98, 99};
constexpr std::array<std::string_view, 33> kCodigosCstPisCofins{
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50",
    "51", "52", "53", "54", "55", "56", "60", "61", "62", "63", "64",
    "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
constexpr std::array<int, 14> kTabelaCstIpi{0, 1, 2, 3, 4, 5, 49, 50, 51, 52, 53, 54, 55, 99};
constexpr std::array<std::string_view, 14> kCodigosCstIpi{"00", "01", "02", "03", "04", "05", "49",
                                                          "50", "51", "52", "53", "54", "55", "99"};

template <typename E, std::size_t N>
std::optional<E> posicao(const std::array<int, N>& tabela, int numero) {
  for (std::size_t i = 0; i < N; ++i)
    if (tabela[i] == numero) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::optional<TFiscalCstPis> CstPisDoNumero(int numero) {
  return posicao<TFiscalCstPis>(kTabelaCstPisCofins, numero);
}

std::optional<TFiscalCstCofins> CstCofinsDoNumero(int numero) {
  return posicao<TFiscalCstCofins>(kTabelaCstPisCofins, numero);
}

std::optional<TFiscalCstIpi> CstIpiDoNumero(int numero) {
  return posicao<TFiscalCstIpi>(kTabelaCstIpi, numero);
}

std::string_view CodigoSped(TTipoEscrituracao valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorSituacaoEspecial valor) {
  static constexpr std::array<std::string_view, 6> codigos{"0", "1", "2", "3", "4", ""};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorNaturezaPJ valor) {
  static constexpr std::array<std::string_view, 6> codigos{"00", "01", "02", "03", "04", "05"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorAtividadePisCofins valor) {
  static constexpr std::array<std::string_view, 6> codigos{"0", "1", "2", "3", "4", "9"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TCodIncidenciaTributaria valor) {
  static constexpr std::array<std::string_view, 3> codigos{"1", "2", "3"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorApropriacaoCredito valor) {
  static constexpr std::array<std::string_view, 2> codigos{"1", "2"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TCodTipoContribuicao valor) {
  static constexpr std::array<std::string_view, 2> codigos{"1", "2"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TCodCriterioEscrituracao valor) {
  static constexpr std::array<std::string_view, 3> codigos{"1", "2", "9"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorEscrituracao valor) {
  static constexpr std::array<std::string_view, 2> codigos{"1", "2"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TSituacaoDocumentoFiscal valor) {
  static constexpr std::array<std::string_view, 9> codigos{"00", "01", "02", "03", "04",
                                                           "05", "06", "07", "08"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorEmitenteServico valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TIndicadorTipoOperacaoServico valor) {
  static constexpr std::array<std::string_view, 2> codigos{"0", "1"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TComposicaoReceita valor) {
  static constexpr std::array<std::string_view, 6> codigos{"01", "02", "03", "04", "05", "99"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TSituacaoDocumentoConsolidado valor) {
  static constexpr std::array<std::string_view, 3> codigos{"00", "02", "99"};
  return de(codigos, valor);
}

std::string_view CodigoSped(TFiscalCstIpi valor) {
  return de(kCodigosCstIpi, valor);
}

std::string_view CodigoSped(TFiscalCstPis valor) {
  return de(kCodigosCstPisCofins, valor);
}

std::string_view CodigoSped(TFiscalCstCofins valor) {
  return de(kCodigosCstPisCofins, valor);
}

}  // namespace fiscal::sped
