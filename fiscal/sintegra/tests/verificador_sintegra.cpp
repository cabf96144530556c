#include "fiscal/sintegra/tests/verificador_sintegra.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace sintegratest {

namespace {

// The types in the order the manual wants them.
const std::vector<std::string> kOrdem = {"10", "11", "50", "51", "53", "54", "55",
                                         "56", "57", "60", "61", "70", "71", "74",
                                         "75", "76", "77", "85", "86", "88", "90"};

// Where each record type keeps the product code that a record 75 must describe.
const std::map<std::string, std::pair<int, int>> kCodigoProduto = {
    {"54", {38, 51}},  {"60D", {32, 45}}, {"60I", {43, 56}},
    {"60R", {10, 23}}, {"61R", {10, 23}}, {"74", {11, 24}}};

// Where the dated records keep their date (AAAAMMDD).
const std::map<std::string, std::pair<int, int>> kData = {
    {"50", {31, 38}}, {"51", {31, 38}}, {"53", {31, 38}}, {"61", {31, 38}}, {"70", {31, 38}},
    {"71", {31, 38}}, {"60M", {4, 11}}, {"60A", {4, 11}}, {"60D", {4, 11}}, {"60I", {4, 11}}};

std::string Aparado(const std::string& texto) {
  const auto inicio = texto.find_first_not_of(' ');
  if (inicio == std::string::npos) return {};
  return texto.substr(inicio, texto.find_last_not_of(' ') - inicio + 1);
}

bool Digitos(const std::string& texto) {
  return !texto.empty() &&
         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "60M", "61R" or the two-digit type.
std::string TipoCompleto(const std::string& registro) {
  std::string tipo = registro.substr(0, 2);
  if (tipo == "60" || (tipo == "61" && registro[2] == 'R')) return registro.substr(0, 3);
  return tipo;
}

// The parts of a message, joined.
std::string Junta(std::initializer_list<std::string_view> partes) {
  std::string texto;
  for (const std::string_view parte : partes)
    texto += parte;
  return texto;
}

}  // namespace

std::string Posicoes(const std::string& registro, int primeira, int ultima) {
  return registro.substr(static_cast<std::size_t>(primeira - 1),
                         static_cast<std::size_t>(ultima - primeira + 1));
}

std::vector<std::string> ArquivoSintegra::doTipo(std::string_view tipo) const {
  std::vector<std::string> encontrados;
  for (const std::string& registro : registros)
    if (registro.compare(0, tipo.size(), tipo) == 0) encontrados.push_back(registro);
  return encontrados;
}

ArquivoSintegra LeArquivoSintegra(std::string_view bytes) {
  ArquivoSintegra arquivo;
  auto& problemas = arquivo.problemas;
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n")
    problemas.push_back("o arquivo não termina com CR LF");
  std::size_t inicio = 0;
  while (inicio < bytes.size()) {
    std::size_t fim = bytes.find("\r\n", inicio);
    if (fim == std::string_view::npos) fim = bytes.size();
    arquivo.registros.emplace_back(bytes.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }

  std::set<std::string> codigos75;
  std::vector<std::pair<std::string, std::string>> codigosUsados;  // type, code
  std::string periodoInicio, periodoFim;
  std::string mestre;  // date and serial of the 60M of the current group
  std::size_t posicaoTipo = 0;
  int registros90 = 0;
  for (std::size_t n = 0; n < arquivo.registros.size(); ++n) {
    const std::string& r = arquivo.registros[n];
    const std::string onde = "registro " + std::to_string(n + 1) + ": ";
    if (r.find_first_of("\r\n") != std::string::npos) problemas.push_back(onde + "quebra de linha");
    if (r.size() != 126) {
      problemas.push_back(onde + std::to_string(r.size()) + " caracteres");
      continue;
    }
    const std::string tipo = r.substr(0, 2);
    const std::string completo = TipoCompleto(r);
    const auto ordem = std::find(kOrdem.begin(), kOrdem.end(), tipo);
    if (ordem == kOrdem.end()) {
      problemas.push_back(Junta({onde, "tipo desconhecido ", tipo}));
      continue;
    }
    const auto posicao = static_cast<std::size_t>(ordem - kOrdem.begin());
    if (posicao < posicaoTipo) problemas.push_back(Junta({onde, "tipo ", tipo, " fora de ordem"}));
    posicaoTipo = std::max(posicaoTipo, posicao);
    if (n == 0 && tipo != "10") problemas.push_back("o primeiro registro não é o 10");
    if (n == 1 && tipo != "11") problemas.push_back("o segundo registro não é o 11");
    if (tipo == "10") {
      periodoInicio = Posicoes(r, 108, 115);
      periodoFim = Posicoes(r, 116, 123);
      if (periodoInicio.substr(0, 6) != periodoFim.substr(0, 6))
        problemas.push_back("o período do registro 10 não está dentro de um mês");
    }
    if (tipo != "10" && tipo != "11" && tipo != "90") ++arquivo.contagem[tipo];

    if (const auto data = kData.find(completo); data != kData.end()) {
      const std::string dia = Posicoes(r, data->second.first, data->second.second);
      if (!Digitos(dia) || dia < periodoInicio || dia > periodoFim)
        problemas.push_back(Junta({onde, "data ", dia, " fora do período"}));
    }
    if (tipo == "60") {
      const std::string chave = Posicoes(r, 4, 31);
      if (completo == "60M") {
        mestre = chave;
      } else if (completo != "60R" && chave != mestre) {
        problemas.push_back(onde + completo + " fora do grupo do seu 60M");
      } else if (completo == "60R") {
        mestre.clear();
      }
    } else {
      mestre.clear();
    }
    // The charges of a note in record 54 (items 991 to 999) name no product.
    const bool despesa54 = tipo == "54" && Posicoes(r, 35, 37) >= "991";
    if (const auto codigo = kCodigoProduto.find(completo);
        codigo != kCodigoProduto.end() && !despesa54) {
      codigosUsados.emplace_back(completo,
                                 Aparado(Posicoes(r, codigo->second.first, codigo->second.second)));
    }
    if (tipo == "75" && !codigos75.insert(Aparado(Posicoes(r, 19, 32))).second)
      problemas.push_back(onde + "75 repetido para " + Aparado(Posicoes(r, 19, 32)));

    if (tipo == "90") {
      ++registros90;
      const std::string& dez = arquivo.registros.front();
      if (Posicoes(r, 3, 30) != Posicoes(dez, 3, 30))
        problemas.push_back(onde + "CNPJ e inscrição diferentes dos do registro 10");
      bool brancos = false;
      for (int p = 31; p + 9 <= 120; p += 10) {
        const std::string par = Posicoes(r, p, p + 9);
        if (par == std::string(10, ' ')) {
          brancos = true;
          continue;
        }
        if (brancos || !Digitos(par)) {
          problemas.push_back(Junta({onde, "par inválido \"", par, "\""}));
          continue;
        }
        if (!arquivo.totais90.emplace(par.substr(0, 2), std::stol(par.substr(2))).second)
          problemas.push_back(onde + "tipo " + par.substr(0, 2) + " totalizado duas vezes");
      }
      if (Posicoes(r, 121, 125) != "     ") problemas.push_back(onde + "colunas 121-125");
    }
  }

  // The records 90 close the file and count it.
  int finais90 = 0;
  for (auto it = arquivo.registros.rbegin();
       it != arquivo.registros.rend() && it->compare(0, 2, "90") == 0; ++it) {
    ++finais90;
  }
  if (registros90 == 0 || finais90 != registros90)
    problemas.push_back("os registros 90 não fecham o arquivo");
  for (const std::string& r : arquivo.registros) {
    if (r.size() == 126 && r.compare(0, 2, "90") == 0 &&
        r.substr(125) != std::to_string(registros90)) {
      problemas.push_back("coluna 126 do registro 90 diferente de " + std::to_string(registros90));
    }
  }
  for (const auto& [tipo, quantidade] : arquivo.contagem) {
    const auto total = arquivo.totais90.find(tipo);
    if (total == arquivo.totais90.end() || total->second != quantidade) {
      problemas.push_back(
          "tipo " + tipo + ": " + std::to_string(quantidade) + " registros, o registro 90 diz " +
          (total == arquivo.totais90.end() ? "nada" : std::to_string(total->second)));
    }
  }
  for (const auto& [tipo, total] : arquivo.totais90) {
    if (tipo != "99" && arquivo.contagem.count(tipo) == 0)
      problemas.push_back("o registro 90 totaliza o tipo ausente " + tipo);
  }
  const auto geral = arquivo.totais90.find("99");
  if (geral == arquivo.totais90.end() ||
      geral->second != static_cast<long>(arquivo.registros.size())) {
    problemas.push_back("o total 99 não é o número de registros (" +
                        std::to_string(arquivo.registros.size()) + ")");
  } else {
    // The last pair of the last record 90.
    const std::string& ultimo = arquivo.registros.back();
    std::string ultimoPar;
    for (int p = 31; p + 9 <= 120; p += 10)
      if (Posicoes(ultimo, p, p + 9) != std::string(10, ' '))
        ultimoPar = Posicoes(ultimo, p, p + 9);
    if (ultimoPar.compare(0, 2, "99") != 0)
      problemas.push_back("o total 99 não é o último par do último registro 90");
  }
  for (const auto& [tipo, codigo] : codigosUsados) {
    if (codigos75.count(codigo) == 0)
      problemas.push_back(Junta({"sem registro 75 para o produto \"", codigo, "\" do ", tipo}));
  }
  return arquivo;
}

}  // namespace sintegratest
