#include "fiscal/tests/consistencia/consistencia_efd_icms_ipi.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/tests/consistencia/linhas_sped.h"

namespace fiscaltest {

namespace {

using spedtest::LinhaSped;

// A value field in cents, its decimals past the second rounded half up ("840,5" gives 84050, an
// empty field 0); none for a text that is not a value of the layout (digits and one decimal
// comma, no sign).
std::optional<long long> Centavos(const std::string& texto) {
  long long inteiro = 0;
  long long fracao = 0;
  int decimais = 0;
  bool virgula = false;
  bool arredonda = false;
  int digitos = 0;
  for (const char c : texto) {
    if (c == ',' && !virgula) {
      virgula = true;
      continue;
    }
    if (c < '0' || c > '9' || ++digitos > 15) return std::nullopt;
    if (!virgula) {
      inteiro = inteiro * 10 + (c - '0');
    } else if (decimais < 2) {
      fracao = fracao * 10 + (c - '0');
      ++decimais;
    } else if (decimais++ == 2) {
      arredonda = c >= '5';
    }
  }
  if (virgula && decimais == 0) return std::nullopt;
  if (decimais == 1) fracao *= 10;
  return inteiro * 100 + fracao + (arredonda ? 1 : 0);
}

std::string Reais(long long centavos) {
  const long long absoluto = centavos < 0 ? -centavos : centavos;
  const long long fracao = absoluto % 100;
  return (centavos < 0 ? "-" : "") + std::to_string(absoluto / 100) + (fracao < 10 ? ",0" : ",") +
         std::to_string(fracao);
}

// A document the layout gives its key fields alone: cancelled (COD_SIT 02, or 03 out of its time),
// denied (04) or a number left unused (05).
bool Cancelado(const LinhaSped& c100) {
  static const std::set<std::string> situacoes = {"02", "03", "04", "05"};
  return c100.campos.size() > 4 && situacoes.count(c100.campos[4]) != 0;
}

// The lines of one file and what the rules find in them.
class Regras : public LinhasSped {
 public:
  using LinhasSped::LinhasSped;

  // Field n of line i in cents; a field that is not a value is a finding and counts as 0.
  long long valor(std::size_t i, int n) {
    const std::optional<long long> lido = Centavos(campo(i, n));
    if (lido) return *lido;
    naLinha(i, registro(i) + " campo " + std::to_string(n) + " não é um valor: \"" + campo(i, n) +
                   "\"");
    return 0;
  }
  void iguais(std::size_t i, const std::string& oque, long long escrito, long long esperado) {
    if (escrito != esperado)
      naLinha(i, oque + " " + Reais(escrito) + ", esperado " + Reais(esperado));
  }
};

// An industrial activity (0000 IND_ATIV 0) declares its classification in one 0002 of table
// 4.5.5; any other activity has none.
void ConfereClassificacaoIndustrial(Regras& regras) {
  std::string atividade;
  std::vector<std::size_t> classificacoes;
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    if (regras.registro(i) == "0000") atividade = regras.campo(i, 15);
    if (regras.registro(i) == "0002") classificacoes.push_back(i);
  }
  if (atividade == "0" && classificacoes.size() != 1) {
    regras.geral("0000 com IND_ATIV 0 e " + std::to_string(classificacoes.size()) +
                 " registros 0002 (um)");
  }
  if (atividade != "0" && !classificacoes.empty())
    regras.geral("0002 com IND_ATIV \"" + atividade + "\" (só com 0)");
  static const std::set<std::string> tabela = {"00", "01", "02", "03", "04",
                                               "05", "06", "07", "08", "09"};
  for (const std::size_t i : classificacoes)
    if (tabela.count(regras.campo(i, 2)) == 0)
      regras.naLinha(i,
                     "0002 com CLAS_ESTAB_IND \"" + regras.campo(i, 2) + "\" fora da tabela 4.5.5");
}

// Every account an inventory item names is declared in 0500; profiles A and B name one.
void ConfereContasDoInventario(Regras& regras) {
  std::string perfil;
  std::set<std::string> contas;
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    if (regras.registro(i) == "0000") perfil = regras.campo(i, 14);
    if (regras.registro(i) == "0500") contas.insert(regras.campo(i, 6));
  }
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    if (regras.registro(i) != "H010") continue;
    const std::string& conta = regras.campo(i, 10);
    if (conta.empty()) {
      if (perfil == "A" || perfil == "B") regras.naLinha(i, "H010 sem a conta no perfil " + perfil);
    } else if (contas.count(conta) == 0) {
      regras.naLinha(i, "H010 cita a conta " + conta + ", que o bloco 0 não declara");
    }
  }
}

// No fuel volume is negative.
void ConfereVolumes(Regras& regras) {
  static const std::map<std::string, std::pair<int, int>> volumes = {
      {"1300", {4, 11}}, {"1310", {3, 11}}, {"1320", {8, 11}}};
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    const auto faixa = volumes.find(regras.registro(i));
    if (faixa == volumes.end()) continue;
    for (int n = faixa->second.first; n <= faixa->second.second; ++n) {
      const std::string& volume = regras.campo(i, n);
      if (!volume.empty() && volume[0] == '-')
        regras.naLinha(i, regras.registro(i) + " com volume negativo no campo " +
                              std::to_string(n) + ": " + volume);
    }
  }
}

// A note's value is its goods less the discounts plus its charges, IPI and ST, and, with ST, the
// poverty fund retained with it (FCP-ST), which no field of C100 carries: at most 4 % of the ST
// base (the highest rate a state charges), and then its analytic records (C190 VL_OPR) add up to
// the note's value.
void ConfereValorDoDocumento(Regras& regras, std::size_t i) {
  const auto v = [&](int n) { return regras.valor(i, n); };
  const long long cabecalho = v(16) - v(14) - v(15) + v(18) + v(19) + v(20) + v(25) + v(24);
  const long long fcpST = v(12) - cabecalho;
  if (fcpST <= 0 || fcpST * 100 > v(23) * 4) {
    regras.iguais(i, "C100 VL_DOC", v(12), cabecalho);
    return;
  }
  long long analiticos = 0;
  bool temAnaliticos = false;
  for (const std::size_t j : regras.filhos(i, {"C170", "C171", "C190"})) {
    if (regras.registro(j) != "C190") continue;
    temAnaliticos = true;
    analiticos += regras.valor(j, 5);
  }
  if (temAnaliticos) regras.iguais(i, "C100 VL_DOC (VL_OPR dos C190)", v(12), analiticos);
}

// A note's header: a cancelled one has its key fields alone and none of `filhos` under it; any
// other is worth its goods less the discounts plus its charges, IPI and ST, and charges no freight
// under "no freight" (9).
void ConfereCabecalhos(Regras& regras, const std::set<std::string>& filhos) {
  static const std::set<int> chaves = {2, 3, 5, 6, 7, 8, 9};
  static const std::set<std::string> indicadoresFrete = {"0", "1", "2", "3", "4", "9"};
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    if (regras.registro(i) != "C100") continue;
    const std::string& modelo = regras.campo(i, 5);
    if (Cancelado(regras.linha(i))) {
      for (int n = 4; n <= 29; ++n)
        if (chaves.count(n) == 0 && !regras.campo(i, n).empty())
          regras.naLinha(i, "C100 cancelado com o campo " + std::to_string(n) + " preenchido");
      const std::string& chave = regras.campo(i, 9);
      if (regras.campo(i, 8).empty()) regras.naLinha(i, "C100 cancelado sem NUM_DOC");
      if ((modelo == "55" || modelo == "65") &&
          (chave.size() != 44 || chave.find_first_not_of("0123456789") != std::string::npos))
        regras.naLinha(i, "C100 cancelado de modelo " + modelo + " sem a chave");
      if (!regras.filhos(i, filhos).empty())
        regras.naLinha(i, "C100 cancelado com registros filhos");
      continue;
    }
    ConfereValorDoDocumento(regras, i);
    const auto v = [&](int n) { return regras.valor(i, n); };
    const std::string& indicador = regras.campo(i, 17);
    if (indicadoresFrete.count(indicador) == 0)
      regras.naLinha(i, "C100 com IND_FRT \"" + indicador + "\"");
    if (indicador == "9" && v(18) > 0)
      regras.naLinha(i, "C100 com IND_FRT 9 (sem frete) e VL_FRT " + Reais(v(18)));
  }
}

// The IPI consolidation (E510) by CFOP is what the analytic records (C190) of the notes that can
// carry IPI (every model but 65, cancelled notes left out) add up to: VL_OPR and VL_IPI.
void ConfereConsolidacaoIpi(Regras& regras) {
  struct Soma {
    long long contabil = 0;
    long long ipi = 0;
  };
  std::map<std::string, Soma> analiticos;
  std::map<std::string, Soma> consolidados;
  bool temE500 = false;
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    const std::string& r = regras.registro(i);
    if (r == "E500") temE500 = true;
    if (r == "E510") {
      Soma& soma = consolidados[regras.campo(i, 2)];
      soma.contabil += regras.valor(i, 4);
      soma.ipi += regras.valor(i, 6);
    }
    if (r != "C100" || regras.campo(i, 5) == "65" || Cancelado(regras.linha(i))) continue;
    for (const std::size_t j : regras.filhos(i, {"C170", "C171", "C190"})) {
      if (regras.registro(j) != "C190") continue;
      Soma& soma = analiticos[regras.campo(j, 3)];
      soma.contabil += regras.valor(j, 5);
      soma.ipi += regras.valor(j, 11);
    }
  }
  if (!temE500) return;
  for (const auto& [cfop, soma] : analiticos) {
    const auto consolidado = consolidados.find(cfop);
    if (consolidado == consolidados.end()) {
      regras.geral("CFOP " + cfop + " dos C190 sem E510");
      continue;
    }
    if (consolidado->second.contabil != soma.contabil)
      regras.geral("E510 do CFOP " + cfop + " VL_CONT_IPI " + Reais(consolidado->second.contabil) +
                   ", esperado " + Reais(soma.contabil) + " (VL_OPR dos C190)");
    if (consolidado->second.ipi != soma.ipi)
      regras.geral("E510 do CFOP " + cfop + " VL_IPI " + Reais(consolidado->second.ipi) +
                   ", esperado " + Reais(soma.ipi) + " (VL_IPI dos C190)");
  }
  for (const auto& [cfop, soma] : consolidados)
    if (analiticos.count(cfop) == 0) regras.geral("E510 do CFOP " + cfop + " sem C190");
}

// The ICMS-ST assessments (E210) of all states add up to the analytic records: the retention
// (VL_RETENCAO_ST) to the ST of the sales within the state and to other states (CFOP 5 and 6),
// the returns (VL_DEVOL_ST) to that of the entries returning goods sold under ST, the refunds
// (VL_RESSARC_ST) to that of the entries under 1603 and 2603; without adjustments (E220) the
// "other" credits and debits are 0.
void ConfereApuracaoST(Regras& regras) {
  static const std::set<std::string> devolucoes = {"1410", "1411", "1414", "1415", "1660",
                                                   "1661", "1662", "2410", "2411", "2414",
                                                   "2415", "2660", "2661", "2662"};
  long long retido = 0, devolvido = 0, ressarcido = 0;
  long long retencao = 0, devolucao = 0, ressarcimento = 0;
  bool temE210 = false;
  bool temE220 = false;
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    const std::string& r = regras.registro(i);
    if (r == "E220") temE220 = true;
    if (r == "E210") {
      temE210 = true;
      devolucao += regras.valor(i, 4);
      ressarcimento += regras.valor(i, 5);
      retencao += regras.valor(i, 8);
    }
    if (r != "C100" || Cancelado(regras.linha(i))) continue;
    const bool saida = regras.campo(i, 2) == "1";
    for (const std::size_t j : regras.filhos(i, {"C170", "C171", "C190"})) {
      if (regras.registro(j) != "C190") continue;
      const std::string cfop = regras.campo(j, 3);
      const long long st = regras.valor(j, 9);
      if (saida && (cfop.rfind('5', 0) == 0 || cfop.rfind('6', 0) == 0)) retido += st;
      if (!saida && devolucoes.count(cfop) != 0) devolvido += st;
      if (!saida && (cfop == "1603" || cfop == "2603")) ressarcido += st;
    }
  }
  for (std::size_t i = 0; i < regras.tamanho() && !temE220; ++i) {
    if (regras.registro(i) != "E210") continue;
    regras.iguais(i, "E210 VL_OUT_CRED_ST sem E220", regras.valor(i, 6), 0);
    regras.iguais(i, "E210 VL_OUT_DEB_ST sem E220", regras.valor(i, 9), 0);
  }
  if (!temE210 && retido == 0 && devolvido == 0 && ressarcido == 0) return;
  const auto confere = [&regras](const char* campo, long long escrito, long long esperado,
                                 const char* origem) {
    if (escrito != esperado)
      regras.geral(std::string("E210 ") + campo + " somados " + Reais(escrito) + ", esperado " +
                   Reais(esperado) + " (" + origem + ")");
  };
  confere("VL_RETENCAO_ST", retencao, retido, "VL_ICMS_ST dos C190 de saída com CFOP 5 e 6");
  confere("VL_DEVOL_ST", devolucao, devolvido, "VL_ICMS_ST dos C190 de devolução com ST");
  confere("VL_RESSARC_ST", ressarcimento, ressarcido, "VL_ICMS_ST dos C190 de 1603 e 2603");
}

// The items and analytic records of an entry (C170 and C190 of a C100 of IND_OPER 0) carry the
// ICMS situation of the declarant's view, whatever the supplier's regime: an origin from 0 to 8
// and a situation of table B of the Convênio s/n de 1970 (with the fuels' 02, 15, 53 and 61 since
// 2023), never a CSOSN.
void ConfereSituacoesDeEntrada(Regras& regras) {
  static const std::set<std::string> situacoes = {"00", "02", "10", "15", "20", "30", "40", "41",
                                                  "50", "51", "53", "60", "61", "70", "90"};
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    if (regras.registro(i) != "C100" || regras.campo(i, 2) != "0" || Cancelado(regras.linha(i)))
      continue;
    for (const std::size_t j : regras.filhos(i, {"C170", "C171", "C190"})) {
      const std::string& r = regras.registro(j);
      if (r == "C171") continue;
      const std::string cst = regras.campo(j, r == "C170" ? 10 : 2);
      if (cst.size() != 3 || cst[0] < '0' || cst[0] > '8' || situacoes.count(cst.substr(1)) == 0)
        regras.naLinha(j, r + " de entrada com CST_ICMS \"" + cst +
                              "\" fora da origem e da tabela B do Convênio s/n de 1970");
    }
  }
}

// A consumer note's items (C370) are worth its goods, and the items of a daily summary's analytic
// record (C321) its operation: each item's value is its total, not its unit price.
void ConfereItensDeConsumidor(Regras& regras) {
  for (std::size_t i = 0; i < regras.tamanho(); ++i) {
    const std::string& r = regras.registro(i);
    if (r != "C350" && r != "C320") continue;
    const bool nota = r == "C350";
    long long itens = 0;
    for (const std::size_t j : regras.filhos(
             i, nota ? std::set<std::string>{"C370", "C390"} : std::set<std::string>{"C321"}))
      if (regras.registro(j) != "C390") itens += regras.valor(j, nota ? 6 : 5);
    regras.iguais(i, nota ? "C350 VL_MERC" : "C320 VL_OPR", regras.valor(i, nota ? 7 : 5), itens);
  }
}

}  // namespace

void ConsisteDocumentosEfdIcmsIpi(const std::vector<spedtest::LinhaSped>& linhas,
                                  std::vector<std::string>& problemas) {
  Regras regras(linhas, problemas);
  ConfereClassificacaoIndustrial(regras);
  ConfereContasDoInventario(regras);
  ConfereVolumes(regras);
  // Every C1 record after a note up to the next one is the note's.
  static const std::set<std::string> filhos = {
      "C101", "C105", "C110", "C111", "C112", "C113", "C114", "C115", "C116", "C120", "C130",
      "C140", "C141", "C160", "C165", "C170", "C171", "C172", "C173", "C174", "C175", "C176",
      "C177", "C178", "C179", "C180", "C181", "C185", "C186", "C190", "C191", "C195", "C197"};
  ConfereCabecalhos(regras, filhos);
  ConfereConsolidacaoIpi(regras);
  ConfereItensDeConsumidor(regras);
  ConfereApuracaoST(regras);
  ConfereSituacoesDeEntrada(regras);
}

void ConsisteCabecalhosC100(const std::vector<spedtest::LinhaSped>& linhas,
                            const std::set<std::string>& filhos,
                            std::vector<std::string>& problemas) {
  Regras regras(linhas, problemas);
  ConfereCabecalhos(regras, filhos);
}

}  // namespace fiscaltest
