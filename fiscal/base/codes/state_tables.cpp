#include "fiscal/base/codes/state_tables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/fiscal_validador.h"

namespace fiscal {

namespace {

// The BACEN country table, sorted.
constexpr std::array<int, 240> kCodigosPais = {
    132,  175,  230,  310,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,  728,
    736,  779,  809,  817,  833,  850,  876,  884,  906,  930,  973,  981,  1015, 1058, 1082, 1112,
    1155, 1198, 1279, 1376, 1414, 1457, 1490, 1504, 1508, 1511, 1538, 1546, 1589, 1600, 1619, 1635,
    1651, 1694, 1732, 1775, 1830, 1872, 1902, 1937, 1953, 1961, 1988, 1996, 2291, 2321, 2356, 2399,
    2402, 2437, 2445, 2453, 2461, 2470, 2496, 2518, 2534, 2550, 2593, 2674, 2712, 2755, 2810, 2852,
    2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131, 3174, 3255, 3298, 3310, 3344, 3379, 3417, 3450,
    3514, 3557, 3573, 3595, 3611, 3654, 3697, 3727, 3751, 3794, 3832, 3867, 3913, 3964, 3999, 4030,
    4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553,
    4588, 4618, 4642, 4677, 4723, 4740, 4766, 4774, 4855, 4880, 4901, 4936, 4944, 4952, 4979, 4985,
    4995, 5010, 5053, 5070, 5088, 5118, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5452, 5487,
    5517, 5568, 5665, 5738, 5754, 5762, 5800, 5860, 5894, 5932, 5991, 6033, 6076, 6114, 6238, 6254,
    6289, 6408, 6475, 6602, 6653, 6700, 6750, 6769, 6777, 6781, 6858, 6874, 6904, 6912, 6955, 6971,
    7005, 7056, 7102, 7153, 7285, 7315, 7358, 7370, 7412, 7447, 7480, 7501, 7544, 7560, 7595, 7641,
    7676, 7706, 7722, 7765, 7803, 7820, 7838, 7889, 7919, 7951, 8001, 8052, 8109, 8150, 8206, 8230,
    8249, 8273, 8281, 8311, 8338, 8451, 8478, 8486, 8508, 8583, 8630, 8664, 8702, 8737, 8885, 8907,
};
static_assert(std::is_sorted(kCodigosPais.begin(), kCodigosPais.end()));

// Items of the municipal service list without the dot, sorted.
constexpr std::array<int, 193> kCodigosListaServico = {
    101,  102,  103,  104,  105,  106,  107,  108,  201,  302,  303,  304,  305,  401,  402,
    403,  404,  405,  406,  407,  408,  409,  410,  411,  412,  413,  414,  415,  416,  417,
    418,  419,  420,  421,  422,  423,  501,  502,  503,  504,  505,  506,  507,  508,  509,
    601,  602,  603,  604,  605,  701,  702,  703,  704,  705,  706,  707,  708,  709,  710,
    711,  712,  713,  716,  717,  718,  719,  720,  721,  722,  801,  802,  901,  902,  903,
    1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1101, 1102, 1103, 1104, 1201,
    1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215, 1216,
    1217, 1302, 1303, 1304, 1305, 1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410,
    1411, 1412, 1413, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1512,
    1513, 1514, 1515, 1516, 1517, 1518, 1601, 1701, 1702, 1703, 1704, 1705, 1706, 1708, 1709,
    1710, 1711, 1712, 1713, 1714, 1715, 1716, 1717, 1718, 1719, 1720, 1721, 1722, 1723, 1724,
    1801, 1901, 2001, 2002, 2003, 2101, 2201, 2301, 2401, 2501, 2502, 2503, 2504, 2601, 2701,
    2801, 2901, 3001, 3101, 3201, 3301, 3401, 3501, 3601, 3701, 3801, 3901, 4001,
};
static_assert(std::is_sorted(kCodigosListaServico.begin(), kCodigosListaServico.end()));

// Municipality codes in use whose check digit does not follow the rule.
constexpr std::array<int, 9> kMunicipiosExcecao = {2201919, 2202251, 2201988, 2611533, 3117836,
                                                   3152131, 4305871, 5203939, 5203962};

constexpr int kCodigoExterior = 9999999;

// The lines of the state's municipality file as UTF-8 text; none when the file is missing.
std::vector<std::string> linhasMunicipios(std::string_view uf, std::string_view pasta) {
  const std::filesystem::path folder = pasta.empty()
                                           ? std::filesystem::path(ExeFolder()) / "MunIBGE"
                                           : std::filesystem::path(std::string(pasta));
  const std::filesystem::path file =
      folder / ("MunIBGE-UF" + std::to_string(UFToCodigoIBGE(uf)) + ".txt");
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!utf8::isValid(content)) content = cp1252ToUtf8(content);

  std::vector<std::string> lines;
  std::istringstream stream(content);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// The name as compared: accents folded, upper case, trimmed.
std::string nomeComparavel(std::string_view text) {
  return trimText(upperAscii(StripAccents(text)));
}

}  // namespace

std::string CodigoIBGEToUF(int codigo) {
  if (codigo == 90 || codigo == 91) return "DF";
  return CodigoUFToSiglaUF(codigo);
}

int UFToCodigoIBGE(std::string_view uf) {
  const int codigo = SiglaUFToCodigoUF(uf);
  return codigo < 0 ? 0 : codigo;
}

bool CodigoUFValido(int codigo) {
  return codigo == 90 || codigo == 91 || !CodigoUFToSiglaUF(codigo).empty();
}

bool UFValida(std::string_view uf) {
  return uf == "EX" || SiglaUFToCodigoUF(uf) >= 0;
}

int VerificarCodigoPais(int codigo) {
  if (std::binary_search(kCodigosPais.begin(), kCodigosPais.end(), codigo)) return 1;
  if (codigo < 0 || codigo > 9999) return -1;
  const int d1 = codigo / 1000;
  const int d2 = codigo / 100 % 10;
  const int d3 = codigo / 10 % 10;
  const int d4 = codigo % 10;
  const int resto = (4 * d1 + 3 * d2 + 2 * d3) % 11;
  if (resto <= 1) return d4 == 0 ? 0 : -1;
  return 11 - resto == d4 ? 0 : -1;
}

bool CodigoMunicipioValido(int codigo) {
  if (codigo == kCodigoExterior) return true;
  if (codigo < 1000000 || codigo > 9999999) return false;
  const int prefixo = codigo / 10;
  const bool prefixoDeExcecao =
      std::any_of(kMunicipiosExcecao.begin(), kMunicipiosExcecao.end(),
                  [prefixo](int excecao) { return excecao / 10 == prefixo; });
  if (prefixoDeExcecao) {
    return std::find(kMunicipiosExcecao.begin(), kMunicipiosExcecao.end(), codigo) !=
           kMunicipiosExcecao.end();
  }
  if (!CodigoUFValido(codigo / 100000) || codigo / 10 % 10000 == 0) return false;

  int total = 0;
  bool pesoDois = false;
  for (int divisor = 1000000; divisor >= 10; divisor /= 10) {
    const int produto = (codigo / divisor % 10) * (pesoDois ? 2 : 1);
    total += produto >= 10 ? produto / 10 + produto % 10 : produto;
    pesoDois = !pesoDois;
  }
  const int resto = total % 10;
  const int digito = resto == 0 ? 0 : 10 - resto;
  return digito == codigo % 10;
}

bool CodigoListaServicoValido(int codigo) {
  return std::binary_search(kCodigosListaServico.begin(), kCodigosListaServico.end(), codigo);
}

bool ValorNaListaPorVersao(int codigo, double versao) {
  return codigo == 1 || (codigo == 2 && versao >= 4.0);
}

bool CNPJValido(std::string_view cnpj) {
  return CNPJErrorText(cnpj).empty();
}

bool CPFValido(std::string_view cpf) {
  return CPFErrorText(cpf).empty();
}

bool GTINValido(std::string_view gtin) {
  return GTINErrorText(gtin).empty();
}

bool PrefixoGTINValido(std::string_view gtin) {
  return GTINPrefixErrorText(gtin).empty();
}

bool InscricaoEstadualValida(std::string_view inscricao, std::string_view uf) {
  return IEErrorText(inscricao, uf).empty();
}

bool InscricaoSuframaValida(std::string_view inscricao) {
  const std::string digits = KeepDigits(inscricao);
  if (digits.size() < 9) return false;
  int soma = 0;
  for (std::size_t i = 0; i < 8; ++i)
    soma += (digits[i] - '0') * static_cast<int>(9 - i);
  int digito = 11 - soma % 11;
  if (digito > 9) digito = 0;
  return digito == digits[8] - '0';
}

std::string ObterNomeMunicipioIBGE(std::string_view uf, int codigo, std::string_view pasta) {
  const std::string code = std::to_string(codigo);
  for (const std::string& line : linhasMunicipios(uf, pasta)) {
    // The code column must hold the whole code: 355030 is not the start of 3550308.
    const bool wholeCode =
        line.starts_with(code) &&
        (line.size() == code.size() || line[code.size()] < '0' || line[code.size()] > '9');
    if (wholeCode) {
      return trimText(std::string_view(line).substr(code.size()));
    }
  }
  return {};
}

int ObterCodigoMunicipioIBGE(std::string_view nome, std::string_view uf, std::string_view pasta) {
  const std::string wanted = nomeComparavel(nome);
  if (wanted.empty()) return 0;
  for (const std::string& line : linhasMunicipios(uf, pasta)) {
    const std::string folded = StripAccents(line);  // one byte per character
    if (folded.size() <= 8 || nomeComparavel(std::string_view(folded).substr(8)) != wanted) {
      continue;
    }
    const std::string code = trimText(std::string_view(folded).substr(0, 7));
    int value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    return error == std::errc() && end == code.data() + code.size() ? value : 0;
  }
  return 0;
}

}  // namespace fiscal
