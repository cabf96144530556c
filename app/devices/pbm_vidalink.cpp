/*
 * Talks to the PBM software by exchanging small text files and blocks the calling thread while it
 * waits. An exchange empties the answer folder, writes a request with GravaPedido and polls in
 * AguardaResposta, in that order, so that an older answer is not taken for the new one.
 * VerificaAutorizacao runs two exchanges, activity test then consultation, and LeConsulta turns
 * the second answer into Solicitacao. ConfirmaVenda later builds the sale from the medicines held
 * there. sequencia_ ties an answer to its request, and mensagem_ carries the reason of a refusal
 * back to the caller's box.
 */
#include "app/devices/pbm_vidalink.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/cp1252.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// The literals hold accented Portuguese text, so they are decoded as UTF-8.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Also the unit in which AguardaResposta counts the time that has passed.
constexpr auto kIntervalo = 250ms;

// Takes the number of a Pedido, whose enumerators run 0, 1, 2 in this order; reordering them would
// send requests under the wrong names.
const char* nomeArquivo(int pedido) {
  switch (pedido) {
    case 0:
      return "TesteDeAtividade.txt";
    case 1:
      return "Consulta.txt";
    default:
      return "Venda.txt";
  }
}

// The 1-based positions `inicio` to `fim` of a line (what there is of them).
QString posicoes(const QString& linha, int inicio, int fim) {
  // Positions 7 to 8 become mid(6, 2). A line that ends earlier gives a shorter or empty text, not
  // an error.
  return linha.mid(inicio - 1, fim - inicio + 1);
}

// A price, value or percentage field in hundredths; a field that is not a number is 0.
double centesimos(const QString& campo) {
  // NaN marks a failed parse, which a plain 0 could not be told from. "0001250" gives 12.5.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double valor = fiscal::ParseFloatOr(campo.trimmed().toStdString(), nan);
  return std::isnan(valor) ? 0 : valor / 100;
}

fiscal::Money dinheiro(const QString& campo) {
  return fiscal::Money::fromDouble(centesimos(campo));
}

bool soDigitos(const QString& texto) {
  // An empty text passes, so callers that need a number test for emptiness themselves.
  for (const QChar c : texto) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// "Erro: " and the system's reason under a heading, as the write failures are told.
QString falhaGravacao(const char* titulo, const QString& erro) {
  return q(titulo) + q("\n\nErro: \n") + erro.toUpper() + q("\n");
}

// Shared by all clients for which setEspera was not called; espera() falls back to it.
const fiscal::ThreadSleeper kEsperaDaThread;

}  // namespace

TMedicamentos& TSolicitacao::Add() {
  // The reference lasts until the next Add or Clear, since the vector may move its elements.
  return itens_.emplace_back();
}

const TMedicamentos& TSolicitacao::GetItem(int indice) const {
  // A negative index turns into a huge unsigned one, so at() throws for it as well.
  return itens_.at(static_cast<std::size_t>(indice));
}

void TSolicitacao::SetItem(int indice, const TMedicamentos& item) {
  itens_.at(static_cast<std::size_t>(indice)) = item;
}

TPBMVidaLink::TPBMVidaLink(DialogService& dialogs, const std::filesystem::path& pastaPrograma)
    : Pasta_Envio(pastaPrograma / "PDV01" / "ENVIO"),
      Pasta_Resposta(pastaPrograma / "PDV01" / "RESPOSTA"),
      dialogs_(dialogs) {
  // The generator is seeded once, at the first draw, and shared by all clients; both ends of the
  // range can be drawn.
  Sorteio = [] {
    static std::mt19937 gerador{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 9998)(gerador);
  };
}

const fiscal::Sleeper& TPBMVidaLink::espera() const {
  return espera_ != nullptr ? *espera_ : kEsperaDaThread;
}

void TPBMVidaLink::pausa(std::chrono::milliseconds duracao) const {
  espera().sleep(duracao);
}

QString TPBMVidaLink::AlinhaString(const QString& texto, int tamanho, const QString& retira,
                                   QChar preenche, const QString& alinhamento) {
  // With "S" and "D", "1.234" in 6 places filled with '0' becomes "1234" and then "001234". The
  // separators go before the length is measured, so they take up no place.
  QString valor = texto.trimmed();
  if (retira == q("S")) valor.remove(u'.').remove(u',');
  const QString lado = alinhamento.toUpper();
  if (lado != q("D") && lado != q("E")) {
    dialogs_.showMessage(q("Problemas na funcao AlinhaString"));
    return {};
  }
  // Only this branch changes the case; a text that fits keeps its own. Callers for which a cut
  // would change the meaning check the length beforehand.
  if (valor.size() > tamanho) return valor.left(tamanho).toUpper();
  const QString enchimento(tamanho - valor.size(), preenche);
  return lado == q("D") ? enchimento + valor : valor + enchimento;
}

bool TPBMVidaLink::LimpaPastaResposta() {
  // Covers the three numbers nomeArquivo knows. The first file that cannot be deleted ends the
  // loop, leaving the later ones in place.
  for (int pedido = 0; pedido < 3; ++pedido) {
    const std::filesystem::path arquivo = Pasta_Resposta / nomeArquivo(pedido);
    std::error_code erro;
    if (!std::filesystem::exists(arquivo, erro)) continue;
    if (!std::filesystem::remove(arquivo, erro) || erro) {
      dialogs_.showMessage(q("Problemas ao excluir o arquivo: \n") +
                           QString::fromStdString(arquivo.string()));
      return false;
    }
  }
  return true;
}

bool TPBMVidaLink::GravaPedido(Pedido pedido, const QStringList& linhas, QString& erro) {
  std::string bytes;
  for (const QString& linha : linhas)
    bytes += fiscal::utf8ToCp1252(linha.toStdString()) + "\r\n";
  const std::filesystem::path destino = Pasta_Envio / nomeArquivo(static_cast<int>(pedido));
  // Written whole under another name first: the PBM never sees half a request.
  const std::filesystem::path parcial = destino.string() + ".tmp";
  std::error_code falha;
  std::filesystem::create_directories(Pasta_Envio, falha);
  {
    // The inner block closes the file before the rename below. The flush pushes the buffered bytes
    // out while a failure can still be reported.
    std::ofstream arquivo(parcial, std::ios::binary | std::ios::trunc);
    errno = 0;
    if (arquivo) arquivo.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (arquivo) arquivo.flush();
    if (!arquivo) {
      erro = QString::fromUtf8(std::strerror(errno != 0 ? errno : EIO)) + q(": ") +
             QString::fromStdString(parcial.string());
      std::filesystem::remove(parcial, falha);
      return false;
    }
  }
  // Both names are in the same folder, so the rename replaces a request left there earlier in one
  // step.
  std::filesystem::rename(parcial, destino, falha);
  if (falha) {
    // The reason is taken before the clean-up, because remove() reuses `falha` and would overwrite
    // it.
    erro = QString::fromStdString(falha.message()) + q(": ") +
           QString::fromStdString(destino.string());
    std::filesystem::remove(parcial, falha);
    return false;
  }
  return true;
}

// Polls until the answer file can be opened or the time is up. Timeouts and refusals come back
// with aceita false and, where there is one, the reason in mensagem_; a wrong sequence is shown
// here and leaves mensagem_ empty.
TPBMVidaLink::Resposta TPBMVidaLink::AguardaResposta(Pedido pedido) {
  aguardando_ = true;
  mensagem_.clear();
  const std::filesystem::path caminho = Pasta_Resposta / nomeArquivo(static_cast<int>(pedido));
  std::string bytes;
  bool lida = false;
  // Time is counted in pauses, not by a clock: 60 seconds make 240 looks. A limit of zero or less
  // gives up without looking once.
  for (std::chrono::milliseconds esperado{0};
       esperado < std::chrono::seconds(std::max(TempoLimite, 0));) {
    pausa(kIntervalo);
    esperado += kIntervalo;
    const int arquivo = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (arquivo < 0) continue;  // not there yet, or still held by the PBM
    int erro = 0;
    std::array<char, 4096> bloco{};
    // Reads to the end of the file; a read interrupted by a signal is repeated, other errors end
    // the loop.
    for (;;) {
      const ssize_t lidos = ::read(arquivo, bloco.data(), bloco.size());
      if (lidos > 0) {
        bytes.append(bloco.data(), static_cast<std::size_t>(lidos));
      } else if (lidos < 0 && errno == EINTR) {
        continue;
      } else {
        if (lidos < 0) erro = errno;
        break;
      }
    }
    ::close(arquivo);
    if (erro != 0) {
      // What could not be read counts as an empty answer.
      dialogs_.showMessage(q("Não foi possível a leitura do arquivo.\n\n") +
                           (QString::fromUtf8(std::strerror(erro)) + q(": ") +
                            QString::fromStdString(caminho.string()))
                               .toUpper());
      bytes.clear();
    }
    // Any file that opened ends the wait, even an unreadable one: its empty text then fails the
    // sequence check.
    lida = true;
    break;
  }
  Resposta resposta;
  if (!lida) {
    mensagem_ = q("Tempo esgotado aguardando resposta do PBM!");
    aguardando_ = false;
    return resposta;
  }
  // Read once: the next exchange must not meet this answer again. A file that cannot be
  // deleted now is reported when the folder is cleared before the next request.
  std::error_code ignorado;
  std::filesystem::remove(caminho, ignorado);

  QString texto = QString::fromStdString(fiscal::cp1252ToUtf8(bytes));
  texto.replace(q("\r\n"), q("\n"));
  resposta.linhas = texto.split(u'\n');
  // A closing line end leaves an empty last element: "a\r\nb\r\n" splits into "a", "b" and "". The
  // size test keeps the single element of an empty answer.
  if (resposta.linhas.size() > 1 && resposta.linhas.back().isEmpty()) resposta.linhas.removeLast();
  const QString primeira = resposta.linhas.value(0);
  // The sequence is checked first, so neither the code nor the message of another request's answer
  // is used.
  if (posicoes(primeira, 1, 4) != sequencia_) {
    dialogs_.showMessage(q("Numero de seqüência da consulta inválida !"));
  } else if (posicoes(primeira, 7, 8) != q("OK")) {
    mensagem_ = posicoes(primeira, 9, 48).trimmed();
  } else {
    resposta.aceita = true;
    if (pedido == Pedido::venda) mensagem_ = resposta.linhas.value(1);
  }
  if (pedido == Pedido::venda) {
    pausa(500ms);
    // An accepted sale carries its whole receipt in the second line, with '@' between the
    // receipt's lines: "A@B" becomes "A" and "B". A refused one keeps the raw answer here, so the
    // field alone does not prove a sale.
    Solicitacao.ComprovanteVinculado =
        resposta.aceita ? resposta.linhas.value(1).split(u'@') : resposta.linhas;
    pausa(500ms);
  }
  aguardando_ = false;
  return resposta;
}

bool TPBMVidaLink::VerificaAutorizacao(QString nAutorizacao) {
  if (nAutorizacao.trimmed().isEmpty()) {
    // Cancelling the box counts the same as leaving it blank.
    nAutorizacao = dialogs_.inputBox(q("Entre com o número da autorização"), q("NSU"), QString())
                       .value_or(QString());
    if (nAutorizacao.trimmed().isEmpty()) {
      dialogs_.showMessage(q("Numero da autorização em branco..."));
      return false;
    }
  }
  // Measured apart from autorizacao_, which AlinhaString has already brought to 12 characters and
  // which could no longer show an excess.
  QString numero = nAutorizacao.trimmed();
  numero.remove(u'.').remove(u',');
  autorizacao_ = AlinhaString(nAutorizacao, 12, q("S"), u'0', q("D"));
  // A longer number would be cut to another authorisation.
  if (numero.size() > 12 || !soDigitos(autorizacao_)) {
    dialogs_.showMessage(q("Número inválido !"));
    return false;
  }
  std::error_code falha;
  std::filesystem::create_directories(Pasta_Resposta, falha);
  if (!LimpaPastaResposta()) {
    dialogs_.showMessage(q("Não é possível continuar !"));
    return false;
  }

  // 7 becomes "0007". right(4) keeps the field at four characters even if a replaced Sorteio
  // returns a longer number. The consultation below reuses this sequence.
  sequencia_ = QStringLiteral("%1").arg(Sorteio(), 4, 10, QChar(u'0')).right(4);
  QString erro;
  const bool gravado = GravaPedido(Pedido::atividade, {sequencia_ + q("11")}, erro);
  if (!gravado) {
    dialogs_.showMessage(
        falhaGravacao("Problemas na consulta de atividade do SERVIDOR PBM.", erro));
  }
  // When the request was not written, the short circuit skips the wait for an answer that cannot
  // come.
  if (!gravado || !AguardaResposta(Pedido::atividade).aceita) {
    dialogs_.showMessage(q("Servidor PBM INATIVO !"));
    return false;
  }

  if (!LimpaPastaResposta()) {
    dialogs_.showMessage(q("Não é possível continuar !"));
    return false;
  }
  pausa(1000ms);
  if (!GravaPedido(Pedido::consulta, {sequencia_ + q("12") + autorizacao_}, erro)) {
    dialogs_.showMessage(falhaGravacao("Problemas na geração de consulta aos itens.", erro));
    return false;
  }
  const Resposta resposta = AguardaResposta(Pedido::consulta);
  if (!resposta.aceita) {
    dialogs_.showMessage(q("Erro no retorno da consulta: \n\n") + mensagem_);
    return false;
  }
  return LeConsulta(resposta.linhas);
}

bool TPBMVidaLink::LeConsulta(const QStringList& linhas) {
  // Drops only the medicines; the header fields are overwritten one by one below, and the receipt
  // of the last sale stays.
  Solicitacao.Clear();
  const QString cabecalho = linhas.value(0);
  Solicitacao.Sequencia = posicoes(cabecalho, 1, 4);
  Solicitacao.Id_Funcao = posicoes(cabecalho, 5, 6);
  Solicitacao.Cod_Rdsposta = posicoes(cabecalho, 7, 8);
  Solicitacao.Mensagem = posicoes(cabecalho, 9, 48);
  Solicitacao.Autorizacao = posicoes(cabecalho, 49, 60);
  Solicitacao.CNPJ = posicoes(cabecalho, 61, 74);
  Solicitacao.Plano_Convenio = posicoes(cabecalho, 75, 82);
  Solicitacao.Cod_Conveniado = posicoes(cabecalho, 83, 112);
  Solicitacao.Nome_Conveniado = posicoes(cabecalho, 113, 152);
  Solicitacao.Tipo_Autorizacao = posicoes(cabecalho, 153, 153);
  // The header has no position for it, so an earlier value is not left standing.
  Solicitacao.NSU_Autorizacao.clear();
  for (qsizetype i = 1; i < linhas.size(); ++i) {
    const QString linha = linhas[i].trimmed();
    if (linha.isEmpty()) continue;
    const QString quantidade = posicoes(linha, 14, 15).trimmed();
    // The digit test comes first because toInt alone would take a sign: "02" gives 2, while "-1"
    // and a blank field are refused.
    bool inteiro = soDigitos(quantidade) && !quantidade.isEmpty();
    const int autorizada = inteiro ? quantidade.toInt(&inteiro) : 0;
    if (!inteiro) {
      // A medicine whose authorised quantity cannot be read must not be sold at all.
      Solicitacao.Clear();
      dialogs_.showMessage(q("Erro no retorno da consulta: \n\nQuantidade autorizada inválida: ") +
                           posicoes(linha, 1, 13).trimmed());
      return false;
    }
    TMedicamentos& m = Solicitacao.Add();
    m.Ean = posicoes(linha, 1, 13);
    m.Qtd_Autorizada = autorizada;
    m.Preco_Medio = dinheiro(posicoes(linha, 16, 22));
    m.Preco_Venda = dinheiro(posicoes(linha, 23, 29));
    m.Preco_AVista = dinheiro(posicoes(linha, 30, 36));
    m.Preco_AReceber = dinheiro(posicoes(linha, 37, 43));
    m.Valor_Subsidio = dinheiro(posicoes(linha, 44, 50));
    m.Valor_Reembolso = dinheiro(posicoes(linha, 51, 57));
    m.Percentual_Repos = centesimos(posicoes(linha, 58, 62));
    m.Percentual_VidaLink = centesimos(posicoes(linha, 63, 67));
  }
  return true;
}

bool TPBMVidaLink::ConfirmaVenda(const QString& nECF, const QString& nCupom,
                                 const QString& nAutorizacao) {
  // A sale uses a fixed sequence, and AguardaResposta expects the answer to repeat it.
  sequencia_ = q("0001");
  if (Solicitacao.Count() == 0) {
    dialogs_.showMessage(q("Nenhum produto vendido !"));
    return false;
  }
  // A field longer than its place would be cut to another printer, coupon or quantity.
  const auto excede = [this](const QString& campo, const char* nome, int tamanho) {
    if (campo.trimmed().size() <= tamanho) return false;
    dialogs_.showMessage(
        q("%1 excede %2 dígitos: %3 !").arg(q(nome)).arg(tamanho).arg(campo.trimmed()));
    return true;
  };
  // The authorisation goes as the consultation answered it, digits only, never made another.
  const QString autorizacao = nAutorizacao.trimmed();
  if (excede(nECF, "O número do ECF", 4) || excede(nCupom, "O número do cupom", 6) ||
      excede(autorizacao, "O número da autorização", 12)) {
    return false;
  }
  // The emptiness test is needed because soDigitos accepts an empty text.
  if (autorizacao.isEmpty() || !soDigitos(autorizacao)) {
    dialogs_.showMessage(q("Número inválido !"));
    return false;
  }
  QStringList linhas;
  for (int i = 0; i < Solicitacao.Count(); ++i) {
    const TMedicamentos& m = Solicitacao.GetItem(i);
    // The quantity is a double that callers can change through SetItem; 2.5 is sent as 3.
    const QString quantidade = QString::number(std::llround(m.Qtd_Autorizada));
    if (excede(quantidade, "A quantidade autorizada", 2)) return false;
    linhas << m.Ean.trimmed() + AlinhaString(quantidade, 2, q("N"), u'0', q("D"));
  }
  autorizacao_ = autorizacao;
  // Added last, once every quantity has passed. Printer 1, coupon 123 and authorisation
  // 000000001234 give "0001" "13" "0001" "000123" "000000001234", 28 characters in a row.
  linhas.prepend(sequencia_ + q("13") + AlinhaString(nECF, 4, q("N"), u'0', q("D")) +
                 AlinhaString(nCupom, 6, q("N"), u'0', q("D")) + autorizacao_);

  std::error_code falha;
  std::filesystem::create_directories(Pasta_Resposta, falha);
  if (!LimpaPastaResposta()) {
    dialogs_.showMessage(q("Não é possível continuar !"));
    return false;
  }
  QString erro;
  if (!GravaPedido(Pedido::venda, linhas, erro)) {
    dialogs_.showMessage(q("Problemas no retorno da venda !\n\n") + erro.toUpper());
    return false;
  }
  if (AguardaResposta(Pedido::venda).aceita) return true;
  // mensagem_ holds the timeout text or the PBM's own message.
  dialogs_.showMessage(q("Problemas no retorno da venda !\n\n") + mensagem_);
  return false;
}

}  // namespace app
