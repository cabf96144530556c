#include "fiscal/tests/consistencia/consistencia_fiscal.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "fiscal/sintegra/tests/verificador_sintegra.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_contribuicoes.h"
#include "fiscal/tests/consistencia/consistencia_efd_icms_ipi.h"
#include "fiscal/tests/consistencia/consistencia_exterior.h"
#include "fiscal/tests/consistencia/consistencia_sintegra_valores.h"

namespace fiscaltest {

namespace {

using spedtest::LinhaSped;

bool SoDigitos(std::string_view texto) {
  return !texto.empty() &&
         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Field n of a line as the layouts number them (REG is 1); empty when the line is shorter.
const std::string& Campo(const LinhaSped& linha, int n) {
  static const std::string vazio;
  const auto indice = static_cast<std::size_t>(n - 2);
  return n >= 2 && indice < linha.campos.size() ? linha.campos[indice] : vazio;
}

// The parts of a message joined in one text.
template <typename... Partes>
std::string Frase(const Partes&... partes) {
  std::string texto;
  (texto += ... += partes);
  return texto;
}

// A number field in millionths ("275,9" gives 275900000, an empty field 0); none for a text that
// is not a number of the layout (digits, a decimal comma, at most six decimals, no sign).
std::optional<long long> Milionesimos(const std::string& texto) {
  if (texto.empty()) return 0;
  const std::size_t virgula = texto.find(',');
  const std::string inteiro = texto.substr(0, virgula);
  const std::string fracao =
      virgula == std::string::npos ? std::string() : texto.substr(virgula + 1);
  if (!SoDigitos(inteiro) || (virgula != std::string::npos && !SoDigitos(fracao)) ||
      fracao.size() > 6 || inteiro.size() > 12) {
    return std::nullopt;
  }
  long long valor = std::stoll(inteiro);
  for (std::size_t i = 0; i < 6; ++i)
    valor = valor * 10 + (i < fracao.size() ? fracao[i] - '0' : 0);
  return valor;
}

// Millionths rounded half up to cents, back in millionths.
long long EmCentavos(long double milionesimos) {
  return static_cast<long long>(std::floor(milionesimos / 10000.0L + 0.5L)) * 10000;
}

bool Diferem(long long a, long long b) {
  return EmCentavos(static_cast<long double>(a)) != EmCentavos(static_cast<long double>(b));
}

// Millionths as the file writes a value with two decimals.
std::string Texto(long long milionesimos) {
  const long long centavos = EmCentavos(static_cast<long double>(milionesimos)) / 10000;
  const long long absoluto = centavos < 0 ? -centavos : centavos;
  const std::string fracao = std::to_string(absoluto % 100);
  return (centavos < 0 ? "-" : "") + std::to_string(absoluto / 100) + "," +
         (fracao.size() < 2 ? "0" : "") + fracao;
}

// A date ddmmyyyy as yyyymmdd, so dates compare as texts; empty for a text that is not a date.
std::string Ordenavel(const std::string& data) {
  if (data.size() != 8 || !SoDigitos(data)) return {};
  return data.substr(4, 4) + data.substr(2, 2) + data.substr(0, 2);
}

// The findings of one file and the lines they refer to.
class Achados {
 public:
  explicit Achados(std::vector<std::string>& problemas) : problemas_(problemas) {}

  void geral(const std::string& texto) { problemas_.push_back(texto); }
  void naLinha(std::size_t indice, const std::string& texto) {
    problemas_.push_back("linha " + std::to_string(indice + 1) + ": " + texto);
  }
  // The value of field n of a line; a field that is not a number is a finding and counts as 0.
  long long valor(std::size_t indice, const LinhaSped& linha, int n) {
    const std::optional<long long> lido = Milionesimos(Campo(linha, n));
    if (!lido) {
      naLinha(indice, linha.registro + " campo " + std::to_string(n) + " não é um número: \"" +
                          Campo(linha, n) + "\"");
      return 0;
    }
    return *lido;
  }
  // Two amounts that must agree to the cent, on a line or in the file as a whole.
  void iguais(std::size_t indice, const std::string& oque, long long escrito, long long esperado) {
    if (Diferem(escrito, esperado))
      naLinha(indice, oque + " " + Texto(escrito) + ", esperado " + Texto(esperado));
  }
  void iguais(const std::string& oque, long long escrito, long long esperado) {
    if (Diferem(escrito, esperado))
      geral(oque + " " + Texto(escrito) + ", esperado " + Texto(esperado));
  }

 private:
  std::vector<std::string>& problemas_;
};

// The indices of the lines after `pai` while their registers are among `filhos`.
std::vector<std::size_t> Filhos(const std::vector<LinhaSped>& linhas, std::size_t pai,
                                const std::set<std::string>& filhos) {
  std::vector<std::size_t> indices;
  for (std::size_t i = pai + 1; i < linhas.size() && filhos.count(linhas[i].registro) != 0; ++i)
    indices.push_back(i);
  return indices;
}

// The codes a situation-code or CFOP field may hold.
enum class Codigo { cstIcms, cfop, cstIpi, cstPisCofins, cstPisCofinsSaida, cstPisCofinsEntrada };

bool CodigoValido(Codigo tipo, const std::string& valor) {
  static const std::set<std::string> pisCofins = {
      "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50",
      "51", "52", "53", "54", "55", "56", "60", "61", "62", "63", "64",
      "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
  switch (tipo) {
    case Codigo::cstIcms:
      return valor.size() == 3 && SoDigitos(valor);
    case Codigo::cfop:
      return valor.size() == 4 && SoDigitos(valor) && valor[0] != '0' && valor[0] != '4' &&
             valor[0] < '8';
    case Codigo::cstIpi:
      return valor.size() == 2 && SoDigitos(valor);
    case Codigo::cstPisCofins:
      return pisCofins.count(valor) != 0;
    case Codigo::cstPisCofinsSaida:
      return pisCofins.count(valor) != 0 && (valor < "50" || valor == "99");
    case Codigo::cstPisCofinsEntrada:
      return pisCofins.count(valor) != 0 && valor >= "50";
  }
  return false;
}

const char* NomeCodigo(Codigo tipo) {
  switch (tipo) {
    case Codigo::cstIcms:
      return "CST do ICMS (3 dígitos)";
    case Codigo::cfop:
      return "CFOP (4 dígitos)";
    case Codigo::cstIpi:
      return "CST do IPI (2 dígitos)";
    case Codigo::cstPisCofins:
    case Codigo::cstPisCofinsSaida:
    case Codigo::cstPisCofinsEntrada:
      return "CST do PIS/COFINS";
  }
  return "";
}

struct Largura {
  const char* registro;
  int campo;
  Codigo tipo;
  bool obrigatorio;
};

void ConfereCodigos(const std::vector<LinhaSped>& linhas, const std::vector<Largura>& larguras,
                    Achados& achados) {
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    for (const Largura& largura : larguras) {
      if (linhas[i].registro != largura.registro) continue;
      const std::string& valor = Campo(linhas[i], largura.campo);
      if (valor.empty() && !largura.obrigatorio) continue;
      if (!CodigoValido(largura.tipo, valor)) {
        achados.naLinha(i, linhas[i].registro + " campo " + std::to_string(largura.campo) + ": \"" +
                               valor + "\" não é um " + NomeCodigo(largura.tipo) + " válido");
      }
    }
  }
}

// Every register of `obrigatorios` present in the file.
void ConfereObrigatorios(const std::vector<LinhaSped>& linhas,
                         const std::vector<std::string>& obrigatorios, Achados& achados) {
  std::set<std::string> presentes;
  for (const LinhaSped& linha : linhas)
    presentes.insert(linha.registro);
  for (const std::string& registro : obrigatorios)
    if (presentes.count(registro) == 0)
      achados.geral("registro obrigatório " + registro + " ausente");
}

// What a code field names: the block-0 register that declares it.
enum class Cadastro { participante, unidade, item, bem, conta, centro };

const char* NomeCadastro(Cadastro tipo) {
  switch (tipo) {
    case Cadastro::participante:
      return "o participante";
    case Cadastro::unidade:
      return "a unidade";
    case Cadastro::item:
      return "o item";
    case Cadastro::bem:
      return "o bem";
    case Cadastro::conta:
      return "a conta";
    case Cadastro::centro:
      return "o centro de custos";
  }
  return "";
}

struct Referencia {
  const char* registro;
  int campo;
  Cadastro tipo;
  bool obrigatorio;  // an empty field is a finding
};

using Declarados = std::map<Cadastro, std::set<std::string>>;

void ConfereReferencia(std::size_t indice, const LinhaSped& linha, const Referencia& referencia,
                       bool obrigatorio, const Declarados& declarados, Achados& achados) {
  const std::string& valor = Campo(linha, referencia.campo);
  if (valor.empty()) {
    if (obrigatorio)
      achados.naLinha(indice, linha.registro + " sem " + NomeCadastro(referencia.tipo));
    return;
  }
  const auto lista = declarados.find(referencia.tipo);
  if (lista == declarados.end() || lista->second.count(valor) == 0) {
    achados.naLinha(indice, linha.registro + " cita " + NomeCadastro(referencia.tipo) + " " +
                                valor + ", que o bloco 0 não declara");
  }
}

// A code declared twice by its register.
void Declara(Declarados& declarados, Cadastro tipo, std::size_t indice, const LinhaSped& linha,
             int campo, Achados& achados) {
  if (!declarados[tipo].insert(Campo(linha, campo)).second)
    achados.naLinha(indice, linha.registro + " repete " + Campo(linha, campo));
}

// The key of an analytic group: situation code, CFOP and rate (the rate in millionths).
using ChaveAnalitica = std::tuple<std::string, std::string, long long>;

std::string TextoChave(const ChaveAnalitica& chave) {
  return std::get<0>(chave) + "/" + std::get<1>(chave) + "/" + Texto(std::get<2>(chave));
}

// ---------------------------------------------------------------------------------------------
// EFD ICMS/IPI

void ConsisteEfdIcmsIpi(const std::vector<LinhaSped>& linhas, Achados& achados) {
  std::string inicio, fim, atividade;
  for (const LinhaSped& linha : linhas) {
    if (linha.registro != "0000") continue;
    inicio = Ordenavel(Campo(linha, 4));
    fim = Ordenavel(Campo(linha, 5));
    atividade = Campo(linha, 15);
  }

  std::vector<std::string> obrigatorios = {"0000", "0001", "0005", "0100", "0990", "B001", "B990",
                                           "C001", "C990", "D001", "D990", "E001", "E100", "E110",
                                           "E990", "G001", "G990", "H001", "H990", "K001", "K990",
                                           "1001", "1010", "1990", "9001", "9900", "9990", "9999"};
  if (atividade == "0") obrigatorios.insert(obrigatorios.end(), {"E500", "E520"});
  ConfereObrigatorios(linhas, obrigatorios, achados);

  // Block 0's declarations.
  Declarados declarados;
  std::map<std::string, std::string> naturezaDaConta;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    const std::string& r = linha.registro;
    if (r == "0150") Declara(declarados, Cadastro::participante, i, linha, 2, achados);
    if (r == "0190") Declara(declarados, Cadastro::unidade, i, linha, 2, achados);
    if (r == "0200") Declara(declarados, Cadastro::item, i, linha, 2, achados);
    if (r == "0300") {
      Declara(declarados, Cadastro::bem, i, linha, 2, achados);
      if (Campo(linha, 3) != "1" && Campo(linha, 3) != "2")
        achados.naLinha(i, "0300 com IDENT_MERC \"" + Campo(linha, 3) + "\" (1 ou 2)");
    }
    if (r == "0500") {
      declarados[Cadastro::conta].insert(Campo(linha, 6));
      naturezaDaConta[Campo(linha, 6)] = Campo(linha, 3);
      static const std::set<std::string> naturezas = {"01", "02", "03", "04", "05", "09"};
      if (naturezas.count(Campo(linha, 3)) == 0)
        achados.naLinha(i, "0500 com COD_NAT_CC \"" + Campo(linha, 3) + "\"");
      if (Campo(linha, 4) != "S" && Campo(linha, 4) != "A")
        achados.naLinha(i, "0500 com IND_CTA \"" + Campo(linha, 4) + "\" (S ou A)");
      if (!SoDigitos(Campo(linha, 5)))
        achados.naLinha(i, "0500 com NIVEL \"" + Campo(linha, 5) + "\"");
    }
    if (r == "0600") declarados[Cadastro::centro].insert(Campo(linha, 3));
  }

  // Every code a record names.
  static const Referencia referencias[] = {
      {"0200", 6, Cadastro::unidade, true},      {"0300", 6, Cadastro::conta, false},
      {"0305", 2, Cadastro::centro, false},      {"C170", 3, Cadastro::item, true},
      {"C170", 6, Cadastro::unidade, true},      {"C321", 2, Cadastro::item, true},
      {"C321", 4, Cadastro::unidade, true},      {"C370", 3, Cadastro::item, true},
      {"C370", 5, Cadastro::unidade, true},      {"C425", 2, Cadastro::item, true},
      {"C425", 4, Cadastro::unidade, true},      {"C470", 2, Cadastro::item, true},
      {"C470", 5, Cadastro::unidade, true},      {"G125", 2, Cadastro::bem, true},
      {"G130", 3, Cadastro::participante, true}, {"G140", 3, Cadastro::item, true},
      {"G140", 5, Cadastro::unidade, true},      {"H010", 2, Cadastro::item, true},
      {"H010", 3, Cadastro::unidade, true},      {"H010", 8, Cadastro::participante, false},
      {"1300", 2, Cadastro::item, true},         {"1370", 3, Cadastro::item, true},
  };
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    for (const Referencia& referencia : referencias)
      if (linha.registro == referencia.registro)
        ConfereReferencia(i, linha, referencia, referencia.obrigatorio, declarados, achados);
    if (linha.registro == "0300" && !Campo(linha, 6).empty()) {
      const auto conta = naturezaDaConta.find(Campo(linha, 6));
      if (conta != naturezaDaConta.end() && conta->second != "01")
        achados.naLinha(i, "0300 cita a conta " + Campo(linha, 6) + ", que não é do ativo (01)");
    }
    if (linha.registro == "C100") {
      // An NFC-e names no participant; a cancelled document carries its key fields only.
      const bool nfce = Campo(linha, 5) == "65";
      const bool cancelado = Campo(linha, 6) == "02" || Campo(linha, 6) == "03" ||
                             Campo(linha, 6) == "04" || Campo(linha, 6) == "05";
      if (nfce && !Campo(linha, 4).empty()) achados.naLinha(i, "C100 de NFC-e com participante");
      ConfereReferencia(i, linha, {"C100", 4, Cadastro::participante, true}, !nfce && !cancelado,
                        declarados, achados);
    }
  }

  ConfereCodigos(linhas,
                 {{"C170", 10, Codigo::cstIcms, true},
                  {"C170", 11, Codigo::cfop, true},
                  {"C170", 20, Codigo::cstIpi, false},
                  {"C170", 25, Codigo::cstPisCofins, false},
                  {"C170", 31, Codigo::cstPisCofins, false},
                  {"C190", 2, Codigo::cstIcms, true},
                  {"C190", 3, Codigo::cfop, true},
                  {"C320", 2, Codigo::cstIcms, true},
                  {"C320", 3, Codigo::cfop, true},
                  {"C390", 2, Codigo::cstIcms, true},
                  {"C390", 3, Codigo::cfop, true},
                  {"C470", 7, Codigo::cstIcms, true},
                  {"C470", 8, Codigo::cfop, true},
                  {"C490", 2, Codigo::cstIcms, true},
                  {"C490", 3, Codigo::cfop, true},
                  {"E510", 2, Codigo::cfop, true},
                  {"E510", 3, Codigo::cstIpi, true}},
                 achados);

  // Dates of the documents within the period.
  static const std::pair<const char*, int> datas[] = {{"C100", 11}, {"C300", 7}, {"C350", 5},
                                                      {"C405", 2},  {"C460", 5}, {"1300", 3}};
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    for (const auto& [registro, campo] : datas) {
      if (linhas[i].registro != registro || Campo(linhas[i], campo).empty()) continue;
      const std::string dia = Ordenavel(Campo(linhas[i], campo));
      if (dia.empty() || dia < inicio || dia > fim)
        achados.naLinha(
            i, std::string(registro) + " com data " + Campo(linhas[i], campo) + " fora do período");
    }
  }

  // The ICMS of the analytic records, for E110: exits (and CFOP 1605) debit, entries (and CFOP
  // 5605) credit; a note of an operation a fiscal printer declared (5929, 6929) is not debited a
  // second time.
  long long debitos = 0;
  long long creditos = 0;
  const auto somaIcms = [&](const std::string& cfop, long long icms, bool saida) {
    if (cfop == "5929" || cfop == "6929") return;
    if (cfop == "5605" || (!saida && cfop != "1605")) {
      creditos += icms;
    } else {
      debitos += icms;
    }
  };

  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    const std::string& r = linha.registro;

    if (r == "C100") {
      const bool saida = Campo(linha, 2) == "1";
      // The CFOPs of a document go its way: entries 1-3, exits 5-7.
      std::map<ChaveAnalitica, std::vector<long long>> itens, analiticos;
      bool temItens = false;
      for (const std::size_t j : Filhos(linhas, i, {"C170", "C171", "C190"})) {
        const LinhaSped& filho = linhas[j];
        if (filho.registro == "C171") continue;
        const std::string& cfop = Campo(filho, filho.registro == "C170" ? 11 : 3);
        if (!cfop.empty() && ((cfop[0] >= '5') != saida))
          achados.naLinha(j, filho.registro + " com CFOP " + cfop + " em documento de " +
                                 (saida ? "saída" : "entrada"));
        if (filho.registro == "C170") {
          temItens = true;
          const ChaveAnalitica chave{Campo(filho, 10), Campo(filho, 11),
                                     achados.valor(j, filho, 14)};
          std::vector<long long>& soma = itens[chave];
          soma.resize(5);
          soma[0] += achados.valor(j, filho, 13);
          soma[1] += achados.valor(j, filho, 15);
          soma[2] += achados.valor(j, filho, 16);
          soma[3] += achados.valor(j, filho, 18);
          soma[4] += achados.valor(j, filho, 24);
        } else {
          const ChaveAnalitica chave{Campo(filho, 2), Campo(filho, 3), achados.valor(j, filho, 4)};
          if (analiticos.count(chave) != 0)
            achados.naLinha(j, "C190 repetido para " + TextoChave(chave));
          analiticos[chave] = {achados.valor(j, filho, 6), achados.valor(j, filho, 7),
                               achados.valor(j, filho, 8), achados.valor(j, filho, 9),
                               achados.valor(j, filho, 11)};
          somaIcms(Campo(filho, 3), achados.valor(j, filho, 7), saida);
        }
      }
      // An own NF-e or NFC-e declares its analytic records alone; any other document its items
      // too; a cancelled one neither.
      const bool cancelado = Campo(linha, 6) == "02" || Campo(linha, 6) == "03" ||
                             Campo(linha, 6) == "04" || Campo(linha, 6) == "05";
      const bool propriaEletronica =
          Campo(linha, 3) == "0" && (Campo(linha, 5) == "55" || Campo(linha, 5) == "65");
      if (cancelado && (temItens || !analiticos.empty()))
        achados.naLinha(i, "C100 cancelado com itens ou registros analíticos");
      if (!cancelado && analiticos.empty()) achados.naLinha(i, "C100 sem C190");
      if (!cancelado && !propriaEletronica && !temItens) achados.naLinha(i, "C100 sem C170");
      // C190 = the sum of the items of its situation, CFOP and rate.
      if (temItens) {
        static const char* const nomes[] = {"VL_BC_ICMS", "VL_ICMS", "VL_BC_ICMS_ST", "VL_ICMS_ST",
                                            "VL_IPI"};
        for (const auto& [chave, soma] : itens) {
          const auto analitico = analiticos.find(chave);
          if (analitico == analiticos.end()) {
            achados.naLinha(i, "C100 com itens " + TextoChave(chave) + " sem o seu C190");
            continue;
          }
          for (std::size_t k = 0; k < 5; ++k)
            achados.iguais(i, "C190 " + TextoChave(chave) + " " + nomes[k], analitico->second[k],
                           soma[k]);
        }
        for (const auto& [chave, valores] : analiticos)
          if (itens.count(chave) == 0)
            achados.naLinha(i, "C190 " + TextoChave(chave) + " sem itens C170");
      }
    }

    if (r == "C300") {
      long long itens = 0;
      for (const std::size_t j : Filhos(linhas, i, {"C320", "C321"}))
        if (linhas[j].registro == "C321") itens += achados.valor(j, linhas[j], 5);
      achados.iguais(i, "C300 VL_DOC", achados.valor(i, linha, 8), itens);
      const std::string& primeiro = Campo(linha, 5);
      const std::string& ultimo = Campo(linha, 6);
      if (!SoDigitos(primeiro) || !SoDigitos(ultimo) || std::stoll(primeiro) <= 0 ||
          std::stoll(primeiro) > std::stoll(ultimo)) {
        achados.naLinha(i, Frase("C300 com a faixa de documentos ", primeiro, " a ", ultimo));
      }
    }
    if (r == "C320" || r == "C390" || r == "C490")
      somaIcms(Campo(linha, 3), achados.valor(i, linha, 7), true);

    if (r == "C405") {
      // Each coupon's value is its items'; the day's analytic records sum the items.
      std::map<ChaveAnalitica, long long> itensDoDia, analiticos;
      bool temItens = false;
      const std::vector<std::size_t> filhos =
          Filhos(linhas, i, {"C420", "C425", "C460", "C470", "C490"});
      for (std::size_t k = 0; k < filhos.size(); ++k) {
        const std::size_t j = filhos[k];
        const LinhaSped& filho = linhas[j];
        if (filho.registro == "C460") {
          const bool cancelado = Campo(filho, 3) == "02" || Campo(filho, 3) == "03";
          long long soma = 0;
          int quantos = 0;
          for (std::size_t m = k + 1; m < filhos.size() && linhas[filhos[m]].registro == "C470";
               ++m) {
            soma += achados.valor(filhos[m], linhas[filhos[m]], 6);
            ++quantos;
          }
          if (cancelado) {
            if (quantos > 0) achados.naLinha(j, "C460 cancelado com itens C470");
            for (int n = 5; n <= 10; ++n)
              if (!Campo(filho, n).empty())
                achados.naLinha(j,
                                "C460 cancelado com o campo " + std::to_string(n) + " preenchido");
          } else {
            achados.iguais(j, "C460 VL_DOC", achados.valor(j, filho, 6), soma);
          }
        }
        if (filho.registro == "C470") {
          temItens = true;
          itensDoDia[{Campo(filho, 7), Campo(filho, 8), achados.valor(j, filho, 9)}] +=
              achados.valor(j, filho, 6);
        }
        if (filho.registro == "C490")
          analiticos[{Campo(filho, 2), Campo(filho, 3), achados.valor(j, filho, 4)}] +=
              achados.valor(j, filho, 5);
      }
      if (temItens) {
        for (const auto& [chave, soma] : itensDoDia) {
          const auto analitico = analiticos.find(chave);
          if (analitico == analiticos.end() && soma == 0) continue;  // nothing to sum up
          if (analitico == analiticos.end()) {
            achados.naLinha(i, "C405 com itens " + TextoChave(chave) + " sem o seu C490");
          } else {
            achados.iguais(i, "C490 " + TextoChave(chave) + " VL_OPR", analitico->second, soma);
          }
        }
        for (const auto& [chave, soma] : analiticos)
          if (itensDoDia.count(chave) == 0)
            achados.naLinha(i, "C490 " + TextoChave(chave) + " sem itens C470");
      }
    }

    if (r == "H005") {
      long long soma = 0;
      for (const std::size_t j : Filhos(linhas, i, {"H010"}))
        soma += achados.valor(j, linhas[j], 6);
      achados.iguais(i, "H005 VL_INV", achados.valor(i, linha, 3), soma);
    }

    if (r == "E500") {
      long long debitosIpi = 0;
      long long creditosIpi = 0;
      for (const std::size_t j : Filhos(linhas, i, {"E510", "E520"})) {
        const LinhaSped& filho = linhas[j];
        if (filho.registro == "E510") {
          const bool saida = !Campo(filho, 2).empty() && Campo(filho, 2)[0] >= '5';
          (saida ? debitosIpi : creditosIpi) += achados.valor(j, filho, 6);
          continue;
        }
        achados.iguais(j, "E520 VL_DEB_IPI", achados.valor(j, filho, 3), debitosIpi);
        achados.iguais(j, "E520 VL_CRED_IPI", achados.valor(j, filho, 4), creditosIpi);
        const long long saldo = achados.valor(j, filho, 3) + achados.valor(j, filho, 5) -
                                achados.valor(j, filho, 2) - achados.valor(j, filho, 4) -
                                achados.valor(j, filho, 6);
        achados.iguais(j, "E520 VL_SC_IPI", achados.valor(j, filho, 7), saldo < 0 ? -saldo : 0);
        achados.iguais(j, "E520 VL_SD_IPI", achados.valor(j, filho, 8), saldo > 0 ? saldo : 0);
      }
    }
  }

  // E110 from the analytic records, and its own arithmetic.
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& e110 = linhas[i];
    if (e110.registro != "E110") continue;
    const auto v = [&](int n) { return achados.valor(i, e110, n); };
    achados.iguais(i, "E110 VL_TOT_DEBITOS", v(2), debitos);
    achados.iguais(i, "E110 VL_TOT_CREDITOS", v(6), creditos);
    const long long saldo = v(2) + v(3) + v(4) + v(5) - v(6) - v(7) - v(8) - v(9) - v(10);
    achados.iguais(i, "E110 VL_SLD_APURADO", v(11), std::max(saldo, 0LL));
    achados.iguais(i, "E110 VL_ICMS_RECOLHER", v(13), v(11) - v(12));
    achados.iguais(i, "E110 VL_SLD_CREDOR_TRANSPORTAR", v(14), std::max(-saldo, 0LL));
    long long obrigacoes = 0;
    // Its adjustments (E111) stand between it and its obligations.
    for (const std::size_t j : Filhos(linhas, i, {"E111", "E116"}))
      if (linhas[j].registro == "E116") obrigacoes += achados.valor(j, linhas[j], 3);
    achados.iguais(i, "E116 VL_OR somados", obrigacoes, v(13) + v(15));
  }
  // Each state's ST obligations (E250) are what its assessment has to pay.
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& e210 = linhas[i];
    if (e210.registro != "E210") continue;
    long long obrigacoes = 0;
    for (const std::size_t j : Filhos(linhas, i, {"E250"}))
      obrigacoes += achados.valor(j, linhas[j], 3);
    achados.iguais(i, "E250 VL_OR somados", obrigacoes,
                   achados.valor(i, e210, 13) + achados.valor(i, e210, 15));
  }
}

// ---------------------------------------------------------------------------------------------
// EFD-Contribuições

// Where a record carries a PIS or COFINS situation with its revenue, base, rate and value.
struct Contribuicao {
  const char* registro;
  int cst, receita, base, aliquota, valor;
};

// The records of blocks A, C and F that carry PIS (first table) and COFINS (second) on revenue.
const Contribuicao kPis[] = {{"A170", 9, 5, 10, 11, 12}, {"C170", 25, 7, 26, 27, 30},
                             {"C175", 5, 3, 6, 7, 10},   {"C181", 2, 4, 6, 7, 10},
                             {"C491", 3, 5, 6, 7, 10},   {"F500", 3, 2, 5, 6, 7},
                             {"F550", 3, 2, 5, 6, 7}};
const Contribuicao kCofins[] = {{"A170", 13, 5, 14, 15, 16}, {"C170", 31, 7, 32, 33, 36},
                                {"C175", 11, 3, 12, 13, 16}, {"C185", 2, 4, 6, 7, 10},
                                {"C495", 3, 5, 6, 7, 10},    {"F500", 8, 2, 10, 11, 12},
                                {"F550", 8, 2, 10, 11, 12}};

// Block M of one tax (M200/M210/M400/M410 or M600/M610/M800/M810) against the revenue records.
void ConfereApuracao(const std::vector<LinhaSped>& linhas, const Contribuicao (&fontes)[7],
                     const std::string& consolidacao, const std::string& detalhe,
                     const std::string& semContribuicao, const std::string& detalheSem,
                     Achados& achados) {
  static const std::set<std::string> contribuintes = {"01", "02", "03", "05"};
  static const std::set<std::string> semContribuinte = {"04", "06", "07", "08", "09"};
  // Per rate: revenue and base of the revenue with contribution; per situation: the revenue
  // without it.
  std::map<long long, std::pair<long long, long long>> porAliquota;
  std::map<std::string, long long> porSituacao;
  bool receitaDeEntrada = false;  // inside a document of entry (its items are credits)
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    if (linha.registro == "C100" || linha.registro == "A100")
      receitaDeEntrada = Campo(linha, 2) != "1";
    for (const Contribuicao& fonte : fontes) {
      if (linha.registro != fonte.registro) continue;
      if ((linha.registro == "C170" || linha.registro == "A170") && receitaDeEntrada) continue;
      const std::string& cst = Campo(linha, fonte.cst);
      if (contribuintes.count(cst) != 0) {
        auto& soma = porAliquota[achados.valor(i, linha, fonte.aliquota)];
        soma.first += achados.valor(i, linha, fonte.receita);
        soma.second += achados.valor(i, linha, fonte.base);
      } else if (semContribuinte.count(cst) != 0) {
        porSituacao[cst] += achados.valor(i, linha, fonte.receita);
      }
    }
  }

  std::map<long long, std::pair<long long, long long>> m210;
  std::map<std::string, long long> m400;
  static const std::set<std::string> naoCumulativos = {"01", "02", "03", "04", "32", "71"};
  static const std::set<std::string> cumulativos = {"31", "32", "51", "52", "53", "54", "72"};
  int consolidacoes = 0;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    const auto v = [&](int n) { return achados.valor(i, linha, n); };
    if (linha.registro == consolidacao) {
      ++consolidacoes;
      long long naoCumulativa = 0;
      long long cumulativa = 0;
      for (const std::size_t j : Filhos(linhas, i, {detalhe})) {
        const LinhaSped& d = linhas[j];
        const auto w = [&](int n) { return achados.valor(j, d, n); };
        const std::string& codigo = Campo(d, 2);
        if (naoCumulativos.count(codigo) == 0 && cumulativos.count(codigo) == 0)
          achados.naLinha(j, Frase(detalhe, " com COD_CONT \"", codigo, "\""));
        if (naoCumulativos.count(codigo) != 0) naoCumulativa += w(16);
        if (cumulativos.count(codigo) != 0) cumulativa += w(16);
        auto& soma = m210[w(8)];
        soma.first += w(3);
        soma.second += w(4);
        achados.iguais(j, detalhe + " VL_BC_CONT_AJUS", w(7), w(4) + w(5) - w(6));
        achados.iguais(j, detalhe + " VL_CONT_APUR", w(11),
                       EmCentavos(static_cast<long double>(w(7)) * static_cast<long double>(w(8)) /
                                  100.0L / 1000000.0L));
        achados.iguais(j, detalhe + " VL_CONT_PER", w(16), w(11) + w(12) - w(13) - w(14) + w(15));
      }
      achados.iguais(i, consolidacao + " VL_TOT_CONT_NC_PER", v(2), naoCumulativa);
      achados.iguais(i, consolidacao + " VL_TOT_CONT_NC_DEV", v(5), v(2) - v(3) - v(4));
      achados.iguais(i, consolidacao + " VL_CONT_NC_REC", v(8), v(5) - v(6) - v(7));
      achados.iguais(i, consolidacao + " VL_TOT_CONT_CUM_PER", v(9), cumulativa);
      achados.iguais(i, consolidacao + " VL_CONT_CUM_REC", v(12), v(9) - v(10) - v(11));
      achados.iguais(i, consolidacao + " VL_TOT_CONT_REC", v(13), v(8) + v(12));
    }
    if (linha.registro == semContribuicao) {
      m400[Campo(linha, 2)] += v(3);
      long long soma = 0;
      for (const std::size_t j : Filhos(linhas, i, {detalheSem}))
        soma += achados.valor(j, linhas[j], 3);
      achados.iguais(i, semContribuicao + " VL_TOT_REC", v(3), soma);
    }
  }
  if (consolidacoes != 1)
    achados.geral(consolidacao + " aparece " + std::to_string(consolidacoes) + " vezes (uma)");
  for (const auto& [aliquota, soma] : porAliquota) {
    const auto escrito = m210.find(aliquota);
    if (escrito == m210.end()) {
      achados.geral("sem " + detalhe + " da alíquota " + Texto(aliquota) +
                    " das receitas com contribuição");
      continue;
    }
    achados.iguais(detalhe + " VL_REC_BRT da alíquota " + Texto(aliquota), escrito->second.first,
                   soma.first);
    achados.iguais(detalhe + " VL_BC_CONT da alíquota " + Texto(aliquota), escrito->second.second,
                   soma.second);
  }
  for (const auto& [aliquota, soma] : m210)
    if (porAliquota.count(aliquota) == 0)
      achados.geral(detalhe + " da alíquota " + Texto(aliquota) + " sem receita que o justifique");
  for (const auto& [cst, soma] : porSituacao) {
    const auto escrito = m400.find(cst);
    if (escrito == m400.end()) {
      achados.geral(Frase("sem ", semContribuicao, " da situação ", cst));
    } else {
      achados.iguais(Frase(semContribuicao, " da situação ", cst), escrito->second, soma);
    }
  }
  for (const auto& [cst, soma] : m400)
    if (porSituacao.count(cst) == 0)
      achados.geral(Frase(semContribuicao, " da situação ", cst, " sem receita que o justifique"));
}

void ConsisteEfdContribuicoes(const std::vector<LinhaSped>& linhas, Achados& achados) {
  std::string inicio, fim;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    if (linha.registro != "0000") continue;
    inicio = Ordenavel(Campo(linha, 6));
    fim = Ordenavel(Campo(linha, 7));
    // A rectifying file names the receipt of the one it replaces; an original names none.
    const std::string& recibo = Campo(linha, 5);
    if (Campo(linha, 3) == "1" && recibo.size() != 41)
      achados.naLinha(i, "0000 retificador com NUM_REC_ANTERIOR de " +
                             std::to_string(recibo.size()) + " caracteres (41)");
    if (Campo(linha, 3) == "0" && !recibo.empty())
      achados.naLinha(i, "0000 original com NUM_REC_ANTERIOR");
  }

  ConfereObrigatorios(
      linhas, {"0000", "0001", "0100", "0110", "0140", "0990", "A001", "A990", "C001", "C990",
               "D001", "D990", "F001", "F990", "I001", "I990", "M001", "M200", "M600", "M990",
               "P001", "P990", "1001", "1990", "9001", "9900", "9990", "9999"},
      achados);

  // The participants, units and items of each establishment, by its CNPJ.
  std::map<std::string, Declarados> estabelecimentos;
  Declarados* atual = nullptr;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    const std::string& r = linha.registro;
    if (r == "0140") {
      atual = &estabelecimentos[Campo(linha, 4)];
    } else if (r == "0150" || r == "0190" || r == "0200") {
      if (atual == nullptr) {
        achados.naLinha(i, r + " fora de um 0140");
        continue;
      }
      Declara(*atual,
              r == "0150"   ? Cadastro::participante
              : r == "0190" ? Cadastro::unidade
                            : Cadastro::item,
              i, linha, 2, achados);
    }
  }

  static const Referencia referencias[] = {
      {"0200", 6, Cadastro::unidade, false}, {"C170", 3, Cadastro::item, true},
      {"C170", 6, Cadastro::unidade, false}, {"C180", 5, Cadastro::item, true},
      {"C190", 5, Cadastro::item, true},     {"C491", 2, Cadastro::item, false},
      {"C495", 2, Cadastro::item, false},    {"A100", 4, Cadastro::participante, false},
      {"A170", 3, Cadastro::item, true},     {"F525", 6, Cadastro::item, false},
  };
  atual = nullptr;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    const std::string& r = linha.registro;
    if (r == "0140") atual = &estabelecimentos[Campo(linha, 4)];
    if (r == "A010" || r == "C010" || r == "F010" || r == "1900") {
      const auto estabelecimento = estabelecimentos.find(Campo(linha, 2));
      if (estabelecimento == estabelecimentos.end()) {
        achados.naLinha(i, r + " do CNPJ " + Campo(linha, 2) + ", que nenhum 0140 declara");
        atual = nullptr;
      } else if (r != "1900") {
        atual = &estabelecimento->second;
      }
      continue;
    }
    if (atual == nullptr) continue;
    for (const Referencia& referencia : referencias)
      if (r == referencia.registro)
        ConfereReferencia(i, linha, referencia, referencia.obrigatorio, *atual, achados);
    if (r == "C100") {
      const bool nfce = Campo(linha, 5) == "65";
      const bool cancelado = Campo(linha, 6) == "02" || Campo(linha, 6) == "03" ||
                             Campo(linha, 6) == "04" || Campo(linha, 6) == "05";
      ConfereReferencia(i, linha, {"C100", 4, Cadastro::participante, true}, !nfce && !cancelado,
                        *atual, achados);
      // An NFC-e: its analytic C175 records only; any other document: its items.
      int itens = 0;
      int analiticos = 0;
      for (const std::size_t j : Filhos(linhas, i, {"C170", "C175"}))
        (linhas[j].registro == "C170" ? itens : analiticos) += 1;
      if (nfce && !cancelado && (itens > 0 || analiticos == 0))
        achados.naLinha(i, "C100 de NFC-e com " + std::to_string(itens) + " C170 e " +
                               std::to_string(analiticos) + " C175");
      if (!nfce && !cancelado && (itens == 0 || analiticos > 0))
        achados.naLinha(i, "C100 de modelo " + Campo(linha, 5) + " com " + std::to_string(itens) +
                               " C170 e " + std::to_string(analiticos) + " C175");
      if (nfce && !Campo(linha, 4).empty()) achados.naLinha(i, "C100 de NFC-e com participante");
    }
  }

  ConfereCodigos(linhas,
                 {{"C170", 10, Codigo::cstIcms, false},
                  {"C170", 11, Codigo::cfop, true},
                  {"C170", 20, Codigo::cstIpi, false},
                  {"C170", 25, Codigo::cstPisCofins, true},
                  {"C170", 31, Codigo::cstPisCofins, true},
                  {"C175", 2, Codigo::cfop, true},
                  {"C175", 5, Codigo::cstPisCofinsSaida, true},
                  {"C175", 11, Codigo::cstPisCofinsSaida, true},
                  {"C181", 2, Codigo::cstPisCofinsSaida, true},
                  {"C181", 3, Codigo::cfop, true},
                  {"C185", 2, Codigo::cstPisCofinsSaida, true},
                  {"C185", 3, Codigo::cfop, true},
                  {"C191", 3, Codigo::cstPisCofinsEntrada, true},
                  {"C191", 4, Codigo::cfop, true},
                  {"C195", 3, Codigo::cstPisCofinsEntrada, true},
                  {"C195", 4, Codigo::cfop, true},
                  {"C491", 3, Codigo::cstPisCofins, true},
                  {"C491", 4, Codigo::cfop, false},
                  {"C495", 3, Codigo::cstPisCofins, true},
                  {"C495", 4, Codigo::cfop, false},
                  {"A170", 9, Codigo::cstPisCofins, true},
                  {"A170", 13, Codigo::cstPisCofins, true},
                  {"F500", 3, Codigo::cstPisCofinsSaida, true},
                  {"F500", 8, Codigo::cstPisCofinsSaida, true},
                  {"F500", 14, Codigo::cfop, false},
                  {"F550", 3, Codigo::cstPisCofinsSaida, true},
                  {"F550", 8, Codigo::cstPisCofinsSaida, true},
                  {"F550", 14, Codigo::cfop, false},
                  {"F525", 8, Codigo::cstPisCofins, false},
                  {"F525", 9, Codigo::cstPisCofins, false},
                  {"1900", 9, Codigo::cstPisCofins, false},
                  {"1900", 10, Codigo::cstPisCofins, false},
                  {"1900", 11, Codigo::cfop, false}},
                 achados);

  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaSped& linha = linhas[i];
    const std::string& r = linha.registro;
    // The consolidations' models and periods.
    if (r == "C180" || r == "C190") {
      if (Campo(linha, 2) != "55") achados.naLinha(i, r + " de modelo " + Campo(linha, 2));
      const std::string de = Ordenavel(Campo(linha, 3));
      const std::string ate = Ordenavel(Campo(linha, 4));
      if (de.empty() || ate.empty() || de > ate || de < inicio || ate > fim)
        achados.naLinha(i, r + " com o período " + Campo(linha, 3) + " a " + Campo(linha, 4));
      // The item's total is what its details add up to, for each tax.
      const std::string pis = r == "C180" ? "C181" : "C191";
      const std::string cofins = r == "C180" ? "C185" : "C195";
      long long somaPis = 0;
      long long somaCofins = 0;
      for (const std::size_t j : Filhos(linhas, i, {pis, cofins}))
        (linhas[j].registro == pis ? somaPis : somaCofins) +=
            achados.valor(j, linhas[j], r == "C180" ? 4 : 5);
      achados.iguais(i, r + " VL_TOT_ITEM (PIS)", achados.valor(i, linha, 8), somaPis);
      achados.iguais(i, r + " VL_TOT_ITEM (COFINS)", achados.valor(i, linha, 8), somaCofins);
    }
    if (r == "C490") {
      static const std::set<std::string> modelos = {"02", "2D", "59", "60"};
      if (modelos.count(Campo(linha, 4)) == 0)
        achados.naLinha(i, "C490 de modelo " + Campo(linha, 4));
      const std::string de = Ordenavel(Campo(linha, 2));
      const std::string ate = Ordenavel(Campo(linha, 3));
      if (de.empty() || ate.empty() || de > ate || de < inicio || ate > fim)
        achados.naLinha(i, "C490 com o período " + Campo(linha, 2) + " a " + Campo(linha, 3));
    }
  }

  ConfereApuracao(linhas, kPis, "M200", "M210", "M400", "M410", achados);
  ConfereApuracao(linhas, kCofins, "M600", "M610", "M800", "M810", achados);
}

// ---------------------------------------------------------------------------------------------
// Sintegra

void ConsisteSintegra(std::string_view bytes, std::vector<std::string>& problemas) {
  const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(bytes);
  problemas.insert(problemas.end(), lido.problemas.begin(), lido.problemas.end());
  const auto& registros = lido.registros;
  const auto posicoes = sintegratest::Posicoes;
  const auto onde = [](std::size_t n) { return "registro " + std::to_string(n + 1) + ": "; };

  int dez = 0;
  int onze = 0;
  // The products the records name, and those of the records 75.
  static const std::map<std::string, std::pair<int, int>> codigoProduto = {
      {"54", {38, 51}},  {"60D", {32, 45}}, {"60I", {43, 56}},
      {"60R", {10, 23}}, {"61R", {10, 23}}, {"74", {11, 24}}};
  std::set<std::string> usados;
  std::vector<std::pair<std::string, std::size_t>> produtos75;
  std::string ultimo60M;
  const auto aparado = [](std::string texto) {
    texto.erase(texto.find_last_not_of(' ') + 1);
    texto.erase(0, texto.find_first_not_of(' '));
    return texto;
  };
  for (std::size_t n = 0; n < registros.size(); ++n) {
    const std::string& r = registros[n];
    if (r.size() != 126) continue;  // the reader said so
    const std::string tipo = r.substr(0, 2);
    const std::string completo =
        tipo == "60" || (tipo == "61" && r[2] == 'R') ? r.substr(0, 3) : tipo;
    if (tipo == "10" || tipo == "90") {
      // The informant's registration, its digits from the first column.
      const std::string inscricao = aparado(posicoes(r, 17, 30));
      if (!SoDigitos(inscricao) || posicoes(r, 17, 17) == " ")
        problemas.push_back(onde(n) + "inscrição estadual \"" + posicoes(r, 17, 30) +
                            "\" não é só de dígitos alinhados à esquerda");
    }
    if (tipo == "10") {
      ++dez;
      for (const auto& [de, ate] : {std::pair{3, 16}, std::pair{98, 107}, std::pair{108, 123}})
        if (!SoDigitos(posicoes(r, de, ate)))
          problemas.push_back(onde(n) + "colunas " + std::to_string(de) + "-" +
                              std::to_string(ate) + " não numéricas no registro 10");
    }
    if (tipo == "11") ++onze;
    const bool despesa54 = tipo == "54" && posicoes(r, 35, 37) >= "991";  // no product
    if (const auto codigo = codigoProduto.find(completo);
        codigo != codigoProduto.end() && !despesa54)
      usados.insert(aparado(posicoes(r, codigo->second.first, codigo->second.second)));
    if (tipo == "75") produtos75.emplace_back(aparado(posicoes(r, 19, 32)), n);
    if (completo == "60M") {
      // By date, then equipment serial; the first COO not after the last.
      const std::string chave = posicoes(r, 4, 11) + posicoes(r, 12, 31);
      if (chave < ultimo60M) problemas.push_back(onde(n) + "60M fora da ordem de data e série");
      ultimo60M = chave;
      if (posicoes(r, 37, 42) > posicoes(r, 43, 48))
        problemas.push_back(onde(n) + "60M com COO inicial depois do final");
    }
    if (completo == "61" && posicoes(r, 46, 51) > posicoes(r, 52, 57))
      problemas.push_back(onde(n) + "61 com a faixa de números " + posicoes(r, 46, 51) + " a " +
                          posicoes(r, 52, 57));
  }
  if (dez != 1) problemas.push_back(std::to_string(dez) + " registros 10 (um)");
  if (onze != 1) problemas.push_back(std::to_string(onze) + " registros 11 (um)");
  std::set<std::string> descritos;
  for (const auto& [codigo, n] : produtos75) {
    descritos.insert(codigo);
    if (usados.count(codigo) == 0)
      problemas.push_back(onde(n) + "75 do produto \"" + codigo + "\", que nenhum registro cita");
  }
  for (const std::string& codigo : usados)
    if (descritos.count(codigo) == 0)
      problemas.push_back("produto \"" + codigo + "\" citado sem o seu registro 75");
}

}  // namespace

std::vector<std::string> ConsisteTextoFiscal(std::string_view bytes) {
  std::vector<std::string> problemas;
  if (bytes.empty()) {
    problemas.push_back("arquivo vazio");
    return problemas;
  }
  if (bytes.front() != '|') {
    ConsisteSintegra(bytes, problemas);
    ConsisteValoresSintegra(bytes, problemas);
    ConsisteExteriorSintegra(bytes, problemas);
    return problemas;
  }
  const bool contribuicoes = bytes.find("\r\n|A001|") != std::string_view::npos;
  const spedtest::ArquivoLido lido =
      contribuicoes ? spedtest::LeArquivoSped(bytes, spedtest::CamposEFDContribuicoes(),
                                              spedtest::kBlocosEFDContribuicoes)
                    : spedtest::LeArquivoSped(bytes, spedtest::CamposEFDICMSIPI(),
                                              spedtest::kBlocosEFDICMSIPI);
  problemas = lido.problemas;
  ConsisteParticipantesSped(lido.linhas, problemas);
  Achados achados(problemas);
  if (contribuicoes) {
    ConsisteEfdContribuicoes(lido.linhas, achados);
    ConsisteValoresContribuicoes(lido.linhas, problemas);
  } else {
    ConsisteEfdIcmsIpi(lido.linhas, achados);
    ConsisteDocumentosEfdIcmsIpi(lido.linhas, problemas);
  }
  return problemas;
}

std::vector<std::string> ConsisteArquivoFiscal(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) return {"não foi possível ler " + arquivo.string()};
  const std::string bytes{std::istreambuf_iterator<char>(entrada),
                          std::istreambuf_iterator<char>()};
  return ConsisteTextoFiscal(bytes);
}

}  // namespace fiscaltest
