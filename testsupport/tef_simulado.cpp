/*
 * Plays the card-payment manager through files, driven by a simulated clock. A pause of the code
 * under test arrives in sleep(), which hands it to avanca(): that takes a waiting request, asks
 * the script for an answer and writes the files that have come due. One request is in progress at
 * a time, and its progress is kept in Estado, which const methods can change because it sits
 * behind a pointer.
 */
#include "testsupport/tef_simulado.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "fiscal/base/text/cp1252.h"
#include "testsupport/separa_linhas.h"

namespace testsupport {

namespace {

// The value of field `campo` ("000-000") of the lines; empty without one.
std::string valor(const std::vector<std::string>& linhas, const std::string& campo) {
  for (const std::string& linha : linhas) {
    // The field takes 7 characters and " = " takes 3, so the value starts at 10; a line of exactly
    // 10 has an empty value.
    if (linha.size() >= 10 && linha.compare(0, 7, campo) == 0) return linha.substr(10);
  }
  return {};
}

bool existe(const std::filesystem::path& arquivo) {
  std::error_code erro;
  // With an error code, a path that can't be examined counts as absent instead of throwing.
  return std::filesystem::exists(arquivo, erro);
}

}  // namespace

struct TefSimulado::Estado {
  // The request being answered, with flags for the files already written so that repeated calls
  // don't write them again.
  struct Pendente {
    RespostaTEF resposta;
    long inicio = 0;
    bool statusFeito = false;
    bool estrangeiraFeita = false;
    bool respostaFeita = false;
  };
  Roteiro roteiro;
  std::vector<RequisicaoTEF> requisicoes;
  std::optional<Pendente> pendente;
  long agora = 0;
  std::vector<long> pausas;
};

RespostaTEF RespostaTEF::Aprovada(const RequisicaoTEF& requisicao,
                                  const std::vector<std::string>& campos) {
  RespostaTEF r;
  std::vector<std::string> linhas{"000-000 = " + requisicao.operacao,
                                  "001-000 = " + requisicao.identificacao, "009-000 = 0"};
  linhas.insert(linhas.end(), campos.begin(), campos.end());
  linhas.emplace_back("999-999 = 0");
  r.linhas = std::move(linhas);
  return r;
}

RespostaTEF RespostaTEF::Recusada(const RequisicaoTEF& requisicao, const std::string& mensagem) {
  RespostaTEF r;
  r.linhas = std::vector<std::string>{"000-000 = " + requisicao.operacao,
                                      "001-000 = " + requisicao.identificacao, "009-000 = FF",
                                      "030-000 = " + mensagem, "999-999 = 0"};
  return r;
}

TefSimulado::TefSimulado(std::filesystem::path pasta)
    : pasta_(std::move(pasta)), estado_(std::make_unique<Estado>()) {
  std::filesystem::create_directories(pasta_ / "Req");
  std::filesystem::create_directories(pasta_ / "Resp");
  estado_->roteiro = [](const RequisicaoTEF&) { return RespostaTEF::SoStatus(); };
}

// Defined here because unique_ptr needs the complete Estado to delete it, and the header only
// declares it.
TefSimulado::~TefSimulado() = default;

void TefSimulado::roteiro(Roteiro roteiro) {
  estado_->roteiro = std::move(roteiro);
}

const std::vector<RequisicaoTEF>& TefSimulado::requisicoes() const {
  return estado_->requisicoes;
}

const std::vector<long>& TefSimulado::pausas() const {
  return estado_->pausas;
}

long TefSimulado::agora() const {
  return estado_->agora;
}

void TefSimulado::gravaArquivo(const std::filesystem::path& arquivo,
                               const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& linha : linhas)
    texto += linha + "\r\n";
  const std::string bytes = fiscal::utf8ToCp1252(texto);
  const std::filesystem::path parcial = arquivo.string() + ".parcial";
  {
    std::ofstream saida(parcial, std::ios::binary | std::ios::trunc);
    saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(parcial, arquivo);
}

void TefSimulado::tomaRequisicao() const {
  if (!existe(requisicao())) return;
  std::string bytes;
  {
    std::ifstream entrada(requisicao(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(requisicao());
  RequisicaoTEF lida;
  lida.bytes = bytes;
  lida.linhas = separaLinhas(fiscal::cp1252ToUtf8(bytes));
  lida.operacao = valor(lida.linhas, "000-000");
  lida.identificacao = valor(lida.linhas, "001-000");
  lida.instante = estado_->agora;
  // Recorded before the script runs, so a script that consults requisicoes() finds the current
  // request as its last entry.
  estado_->requisicoes.push_back(lida);
  Estado::Pendente pendente;
  pendente.resposta = estado_->roteiro(lida);
  pendente.inicio = estado_->agora;
  estado_->pendente = std::move(pendente);
}

// Writes what is due at the present clock and may go from status to response in one call. Clearing
// `pendente` marks the request as finished and lets the next be taken.
void TefSimulado::escreveDevido() const {
  if (!estado_->pendente) return;
  Estado::Pendente& p = *estado_->pendente;
  const RespostaTEF& r = p.resposta;
  const long agora = estado_->agora;
  if (!r.status) {
    estado_->pendente.reset();
    return;
  }
  if (!p.statusFeito && agora >= p.inicio + r.atrasoStatus) {
    // The last recorded request is the pending one, since no other is taken until it is finished.
    gravaArquivo(status(), {"000-000 = " + valor(estado_->requisicoes.back().linhas, "000-000"),
                            "001-000 = " + valor(estado_->requisicoes.back().linhas, "001-000"),
                            "999-999 = 0"});
    p.statusFeito = true;
  }
  // The two delays add up: with 100 for the status and 400 for the response, a request taken at
  // 1000 is answered from 1500.
  if (!p.statusFeito || agora < p.inicio + r.atrasoStatus + r.atrasoResposta) return;
  if (r.estrangeira && !p.estrangeiraFeita) {
    gravaArquivo(resposta(), *r.estrangeira);
    p.estrangeiraFeita = true;
    // Both responses use the same file name, so ours waits for a later call, after the reader has
    // deleted the foreign one.
    return;
  }
  if (r.estrangeira && existe(resposta())) return;  // ours once the foreign one is gone
  if (r.linhas) gravaArquivo(resposta(), *r.linhas);
  estado_->pendente.reset();
}

void TefSimulado::avanca(long milissegundos) const {
  // A request that arrives while another is pending stays in its folder until a later call.
  if (!estado_->pendente) tomaRequisicao();
  // Writes once before the clock moves, so files without delay carry no dependence on the pause
  // length, and once after it for those falling due during the pause.
  escreveDevido();
  estado_->agora += milissegundos;
  escreveDevido();
}

void TefSimulado::sleep(std::chrono::milliseconds duracao) const {
  // Only pauses made through the Sleeper are recorded; a direct avanca() moves the clock without
  // an entry.
  estado_->pausas.push_back(static_cast<long>(duracao.count()));
  avanca(static_cast<long>(duracao.count()));
}

}  // namespace testsupport
