// The dial TEF: the requests written for the card-payment manager, the reading of its responses,
// the second-phase requests that settle a transaction and the housekeeping of the exchange files.
// Every wait is bounded except the operator-driven restart of a manager that does not answer.

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/data/database.h"
#include "app/devices/fiscal_printer.h"
#include "app/routines/dialog_service.h"
#include "app/routines/janela_aplicativo.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_text.h"
#include "pos/funcoes_paf.h"
#include "pos/tef_arquivo.h"

namespace pos {

namespace {

using tef::LinhaTEF;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

std::filesystem::path caminho(const QString& texto) {
  return std::filesystem::path(texto.toStdString());
}

bool existe(const std::filesystem::path& arquivo) {
  std::error_code erro;
  return std::filesystem::exists(arquivo, erro);
}

void apaga(const std::filesystem::path& arquivo) {
  std::error_code erro;
  std::filesystem::remove(arquivo, erro);
}

const char* const kTrabalho = "IntPos.tmp";
const char* const kRequisicao = "IntPos.001";
const char* const kStatus = "INTPOS.STS";
const char* const kResposta = "INTPOS.001";
const QString kErroGerenciador = QStringLiteral("Erro ao comunicar com o Gerenciador Padão!");
const QString kNaoEfetuada = QStringLiteral("Transação nao efetuada. Favor reter o cupom!!!");
const QString kRequisicaoAguardando = QStringLiteral(
    "Há uma requisição aguardando o Gerenciador Padrão. O cancelamento não foi enviado: tente "
    "novamente quando ela for atendida.");

constexpr int kIntervaloResposta = 200;  // ms between two looks for the response
constexpr int kChecagensStatus = 7;      // the status of a request, one a second
constexpr int kChecagensConfirmacao = 30;

// An amount of a response: a value with "," or "." is the number itself (either separator, never
// the locale's), any other value hundredths. A text that is no number is 0.
double valorSeparador(const QString& valor) {
  const QString texto = valor.trimmed();
  if (texto.contains(u',') || texto.contains(u'.'))
    return fiscal::ParseFloatOr(texto.toStdString(), 0);
  bool ok = false;
  const qlonglong centesimos = texto.toLongLong(&ok);
  return ok ? static_cast<double>(centesimos) / 100 : 0;
}

// A whole number of a response; 0 for a value that is none.
qlonglong inteiro(const QString& valor) {
  bool ok = false;
  const qlonglong numero = valor.trimmed().toLongLong(&ok);
  return ok ? numero : 0;
}

// Moves `origem` to `destino` in one step, never over an existing file.
bool moveSemSubstituir(const std::filesystem::path& origem, const std::filesystem::path& destino) {
  if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that move: a hard link is just as atomic and never replaces either.
  std::error_code erro;
  std::filesystem::create_hard_link(origem, destino, erro);
  if (erro) return false;
  std::filesystem::remove(origem, erro);
  return true;
}

// In a child about to run another program: every descriptor beyond the standard ones is closed
// when it does, whatever this program had left inheritable. Only calls that are safe between
// fork and exec.
void fechaHerdadosNoExec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without that call: each descriptor up to the limit.
  rlimit limite{};
  const rlim_t ultimo = ::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY
                            ? limite.rlim_cur
                            : 65536;
  for (rlim_t fd = 3; fd < ultimo; ++fd)
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// In a child about to run another program: standard input, output and error on /dev/null, so
// that nobody reading this program's output waits for the other one to end. Only calls that are
// safe between fork and exec.
bool padraoNulo() {
  const int nulo = ::open("/dev/null", O_RDWR);
  if (nulo < 0) return false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fd != nulo && ::dup2(nulo, fd) < 0) return false;
  }
  if (nulo > STDERR_FILENO) ::close(nulo);
  return true;
}

// The descriptor moved above the standard ones (closed on exec), so that putting those on
// /dev/null never closes it: a program started with one of them closed gets it from pipe().
bool acimaDosPadroes(int& fd) {
  if (fd > STDERR_FILENO) return true;
  const int novo = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  fd = novo;
  return novo >= 0;
}

// Starts `programa` in its own folder, in a session of its own that outlives this program,
// nobody waiting for it, its standard input, output and error on /dev/null. It inherits none of
// this program's open files (the database's among them, which would stay locked while it runs,
// and the pipe of a caller reading this program's output, which would not end while it runs);
// this program's own descriptors are left as they were. False when it could not be started.
bool iniciaDesvinculado(const std::string& programa) {
  const std::string pasta = std::filesystem::path(programa).parent_path().string();
  std::string nome = programa;
  char* const argumentos[] = {nome.data(), nullptr};
  // The started program's own failure to run comes back through this pipe, closed on its exec.
  int canal[2];
  if (::pipe2(canal, O_CLOEXEC) != 0) return false;
  if (!acimaDosPadroes(canal[0]) || !acimaDosPadroes(canal[1])) {
    for (const int fd : canal) {
      if (fd >= 0) ::close(fd);
    }
    return false;
  }
  const pid_t intermediario = ::fork();
  if (intermediario < 0) {
    ::close(canal[0]);
    ::close(canal[1]);
    return false;
  }
  if (intermediario == 0) {
    ::setsid();
    const pid_t gerenciador = ::fork();
    if (gerenciador != 0) ::_exit(gerenciador < 0 ? 1 : 0);
    if (::chdir(pasta.c_str()) == 0 && padraoNulo()) {
      fechaHerdadosNoExec();
      ::execv(programa.c_str(), argumentos);
    }
    const int erro = errno;
    [[maybe_unused]] const ssize_t escrito = ::write(canal[1], &erro, sizeof erro);
    ::_exit(127);
  }
  ::close(canal[1]);
  int estado = 0;
  while (::waitpid(intermediario, &estado, 0) < 0 && errno == EINTR) {
  }
  int erro = 0;
  ssize_t lido = 0;
  do {
    lido = ::read(canal[0], &erro, sizeof erro);
  } while (lido < 0 && errno == EINTR);
  ::close(canal[0]);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 && lido == 0;
}

}  // namespace

const fiscal::Sleeper& TFuncoesPAF::espera() const {
  static const fiscal::ThreadSleeper kEsperaDaThread;
  return espera_ != nullptr ? *espera_ : kEsperaDaThread;
}

void TFuncoesPAF::pausa(int milissegundos) const {
  espera().sleep(std::chrono::milliseconds(milissegundos));
}

QString TFuncoesPAF::horaIdentificacao() const {
  return QString::fromStdString(fiscal::FormatDateTimePtBr("hhnnss", relogio().now()));
}

std::filesystem::path TFuncoesPAF::backupTEF(int pControle) const {
  const QString pasta = ArqTemp.isEmpty() ? q(".") : QFileInfo(ArqTemp).path();
  return caminho(pasta) / ("INTPOS" + std::to_string(pControle) + ".001");
}

void TFuncoesPAF::CarregarDadosPathTEF() {
  QString base = gPathTEF;
  if (!base.isEmpty() && !base.endsWith(u'/')) base += u'/';
  gPathReqTEF = base + q("Req/");
  gPathRespTEF = base + q("Resp/");
  gPathGT = base + (sTipoTef == 0 || sTipoTef == 2 ? q("Tef_dial.exe") : q("ClientSitef.exe"));
}

bool TFuncoesPAF::enviaRequisicao(const QStringList& linhas) {
  requisicaoOcupada_ = false;
  CarregarDadosPathTEF();
  const std::filesystem::path pasta = caminho(gPathReqTEF);
  const std::filesystem::path trabalho = pasta / kTrabalho;
  {
    const std::string bytes = tef::Bytes(linhas);
    std::ofstream saida(trabalho, std::ios::binary | std::ios::trunc);
    saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    saida.close();
    if (!saida) {
      apaga(trabalho);
      throw std::runtime_error("Não foi possível gravar " + trabalho.string());
    }
  }
  // The manager takes "IntPos.001" whole or not at all; one still waiting is not replaced.
  if (moveSemSubstituir(trabalho, pasta / kRequisicao)) return true;
  requisicaoOcupada_ = existe(pasta / kRequisicao);
  apaga(trabalho);
  return false;
}

bool TFuncoesPAF::aguardaStatus(int checagens, int intervalo) {
  CarregarDadosPathTEF();
  const std::filesystem::path status = caminho(gPathRespTEF) / kStatus;
  for (int i = 0; i < checagens; ++i) {
    if (existe(status)) {
      std::filesystem::remove(status);
      return true;
    }
    pausa(intervalo);
  }
  return false;
}

bool TFuncoesPAF::RestauraAplicativo() {
  try {
    quintptr janela = 0;
    const bool restaurada = janela_ == nullptr || janela_->Restaura(janela);
    Hwnd = janela;
    return restaurada;
  } catch (const std::exception&) {
    return false;
  }
}

void TFuncoesPAF::ExibeMensagem(int Tempo, const QString& Mensagem) {
  RestauraAplicativo();
  if (janela_ != nullptr) janela_->ProcessaEventos();
  if (Painel) Painel(Mensagem);
  if (janela_ != nullptr) janela_->ProcessaEventos();
  if (Tempo != 0) pausa(Tempo * 1000);
}

bool TFuncoesPAF::VerificaCaracterString(const QString& Texto, const QString& Caracter) {
  return Texto.contains(Caracter);
}

// ---------------------------------------------------------------------------------------------
// First-phase requests

bool TFuncoesPAF::VerificaGerenciadorPadrao(const QString& Identifica) {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("verifica GP ativo"));
  gIdentifica = horaIdentificacao();
  const QStringList texto{tef::Linha("000-000", q("ATV")), tef::Linha("001-000", gIdentifica),
                          q("999-999 = 0")};
  CarregarDadosPathTEF();
  apaga(caminho(gPathRespTEF) / kStatus);
  const bool ativo = enviaRequisicao(texto) && aguardaStatus(kChecagensStatus, 1000);
  if (!Identifica.isEmpty()) gIdentifica = Identifica;
  return ativo;
}

namespace {

// The program's identification lines of ADM, CRT and CHQ for the manager's kind.
QStringList identificacao(int tipoTef, const QString& programa, const QString& versao,
                          const QString& razaoSocial) {
  if (tipoTef == 1) {
    const QString digitos = QString::fromStdString(app::SomenteNumeros(versao.toStdString()));
    return {tef::Linha("210-084", q("VOSKAM7272")),
            tef::Linha("210-084", programa.left(6) + digitos.left(2) + q("10")),
            tef::Linha("701-034", q("4"))};
  }
  return {tef::Linha("701-000", programa + q(" v") + versao), tef::Linha("706-000", q("3")),
          tef::Linha("716-000", razaoSocial)};
}

}  // namespace

bool TFuncoesPAF::FuncaoVendaTEF(int pTipo) {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("Realizando TEF venda."));
  pausa(1000);
  gIdentifica = horaIdentificacao();
  QStringList linhas;
  if (pTipo == 1 || pTipo == 2) {
    linhas << tef::Linha("000-000", pTipo == 1 ? q("CHQ") : q("CRT"))
           << tef::Linha("001-000", gIdentifica) << tef::Linha("002-000", gNumeroCupom)
           << tef::Linha("003-000", gValor)
           << tef::Linha("004-000", sTipoTef == 1 ? q("R$") : q("0"))
           << identificacao(sTipoTef, gNOME_APLICACAO, gVERSAO, gRazao_social) << q("999-999 = 0");
  }
  if (!enviaRequisicao(linhas)) return false;
  pausa(2000);
  return true;
}

bool TFuncoesPAF::FuncaoAdministrativaTEF() {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("Realizando TEF administrativo."));
  gIdentifica = horaIdentificacao();
  QStringList linhas{tef::Linha("000-000", q("ADM")), tef::Linha("001-000", gIdentifica)};
  linhas << identificacao(sTipoTef, gNOME_EXECUTAVEL, gVERSAO, gRazao_social) << q("999-999 = 0");
  if (!enviaRequisicao(linhas)) return false;
  pausa(2000);
  return true;
}

bool TFuncoesPAF::FuncaoVendaRecarga(const QString& pDDD, const QString& pNumTel,
                                     const QString& pCEP) {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("Realizando Recarga de Pré pago."));
  pausa(500);
  gIdentifica = horaIdentificacao();
  const QStringList linhas{tef::Linha("000-000", q("CEL")), tef::Linha("001-000", gIdentifica),
                           tef::Linha("150-001", pDDD),     tef::Linha("150-002", pNumTel),
                           tef::Linha("210-036", pCEP),     q("999-999 = 0")};
  if (!enviaRequisicao(linhas)) return false;
  pausa(1000);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The response

bool TFuncoesPAF::AnalizaArquivoRetorno(bool& Aprovado, QString& Mensagem, bool& EhCheque,
                                        int pControle, const QString& ArqOrigCancelamento) {
  EhCheque = false;
  gQuantLinhas = 0;
  gLinhaCorte = 0;
  gVrOriginalTEF = 0;
  gVrSaqueTEF = 0;
  gVrDescontoTEF = 0;
  gCodTrans.clear();
  gNomeRede.clear();
  gNSU.clear();
  gParcelas = 1;
  gPossuiCampo29 = false;
  gPossuiCampo711 = false;
  gPossuiCampo713 = false;
  gPossuiCampo715 = false;
  bool respostaCancelamento = false;
  Aprovado = false;
  respostaRecebida_ = false;
  if (!tipoTEFValido()) return false;

  if (!aguardaStatus(kChecagensStatus, 1000)) {
    dialogs().warning(kErroGerenciador);
  } else {
    const std::filesystem::path resposta = caminho(gPathRespTEF) / kResposta;
    const int limite =
        (gTempoRespostaTEF > 0 ? gTempoRespostaTEF : 180) * 1000 / kIntervaloResposta;
    int consultas = 0;
    while (!respostaRecebida_) {
      while (!existe(resposta) && consultas < limite) {
        pausa(kIntervaloResposta);
        ++consultas;
      }
      if (!existe(resposta)) {
        dialogs().warning(kErroGerenciador);
        break;
      }
      pausa(2000);
      const std::vector<LinhaTEF> linhas = tef::LeArquivo(resposta);
      // The answer to another request is taken away before any of it is used.
      bool estrangeira = false;
      for (const LinhaTEF& l : linhas) {
        if (l.campo == 1 && l.valor.trimmed() != gIdentifica.trimmed()) estrangeira = true;
      }
      if (estrangeira) {
        pausa(1000);
        std::filesystem::remove(resposta);
        continue;
      }
      respostaRecebida_ = true;
      Aprovado = true;
      for (const LinhaTEF& l : linhas) {
        const QString valor = l.valor.trimmed();
        switch (l.campo) {
          case 0:
            gOperacao = l.valor;
            if (valor == q("CHQ")) EhCheque = true;
            if (valor == q("CNC")) respostaCancelamento = true;
            break;
          case 3:
            if (l.indice == 0 && sTipoTef == 1) gVrOriginalTEF = valorSeparador(l.valor);
            break;
          case 9:
            if (valor != q("0")) Aprovado = false;
            break;
          case 10:
            if (l.indice == 0 && Aprovado) gNomeRede = l.valor;
            break;
          case 11:
            if (Aprovado) gCodTrans = l.valor;
            break;
          case 12:
            if (Aprovado) gNSU = l.valor;
            break;
          case 18:
            if (Aprovado && !valor.isEmpty()) {
              bool ok = false;
              const int parcelas = valor.toInt(&ok);
              if (ok) gParcelas = parcelas;
            }
            break;
          case 22:
            if (Aprovado) gData = l.valor;
            break;
          case 23:
            if (Aprovado) gHora = l.valor;
            break;
          case 25:
            if (Aprovado) gTransacao = l.valor;
            break;
          case 27:
            if (Aprovado) gFinalizacao = l.valor;
            break;
          case 28: {
            const qlonglong quantidade = inteiro(l.valor);
            if (quantidade < 1 || !Aprovado) break;
            if (respostaCancelamento && !ArqOrigCancelamento.isEmpty())
              std::filesystem::remove(caminho(ArqOrigCancelamento));
            if (l.indice == 0) {
              gQuantLinhas = static_cast<int>(quantidade);
              gPossuiCampo29 = true;
              std::filesystem::copy_file(resposta, backupTEF(pControle),
                                         std::filesystem::copy_options::overwrite_existing);
            } else if (l.indice == 1) {
              gLinhaCorte = static_cast<int>(quantidade);
            }
            break;
          }
          case 30:
            Mensagem = l.valor;
            break;
          case 200:
            if (l.indice == 0 && sTipoTef == 1) gVrSaqueTEF = valorSeparador(l.valor);
            break;
          case 210:
            if (l.indice == 81 && sTipoTef == 1)
              gVrDescontoTEF = gVrOriginalTEF - valorSeparador(l.valor);
            break;
          case 707:
          case 708:
          case 709: {
            const qlonglong centesimos = inteiro(l.valor);
            if (sTipoTef == 1 || centesimos < 1) break;
            const double quantia = static_cast<double>(centesimos) / 100;
            if (l.campo == 707) gVrOriginalTEF = quantia;
            if (l.campo == 708) gVrSaqueTEF = quantia;
            if (l.campo == 709) gVrDescontoTEF = quantia;
            break;
          }
          case 710:
            if (inteiro(l.valor) >= 1 && Aprovado) gPossuiCampo711 = true;
            break;
          case 712:
            if (inteiro(l.valor) >= 1 && Aprovado) gPossuiCampo713 = true;
            break;
          case 714:
            if (inteiro(l.valor) >= 1 && Aprovado) gPossuiCampo715 = true;
            break;
          default:
            break;
        }
      }
    }
  }
  ApagaArquivosTEF(-1);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Second-phase requests

bool TFuncoesPAF::garanteGerenciador(const QString& identifica, bool avisoCaixa,
                                     bool cedeAguardando) {
  if (VerificaGerenciadorPadrao(identifica)) return true;
  // Starting the manager would delete the request that keeps the activity test out.
  if (cedeAguardando && requisicaoOcupada_) return false;
  RestauraAplicativo();
  const QString aviso = q("Gerenciador padrão desativado e será ativado automaticamente!");
  if (avisoCaixa) {
    dialogs().warning(aviso);
  } else {
    dialogs().showMessage(aviso);
  }
  AbreGerenciadorPadrao();
  // The operator answers each failure and the check runs again until the manager is there.
  while (!VerificaGerenciadorPadrao(identifica)) {
    if (cedeAguardando && requisicaoOcupada_) return false;
    dialogs().warning(q("Erro ao ativar o GP automaticamente. Proceda a ativação manual!"));
  }
  return true;
}

namespace {

// The lines of `campos` of a saved response, in file order, then its 999 line (one is added
// when the file lacks it), after the operation and the new id.
QStringList segundaFase(const char* operacao, const QString& id,
                        const std::vector<LinhaTEF>& linhas, std::initializer_list<int> campos) {
  QStringList requisicao{tef::Linha("000-000", q(operacao)), tef::Linha("001-000", id)};
  QString fim = q("999-999 = 0");
  for (const LinhaTEF& l : linhas) {
    if (l.campo == 999) {
      fim = l.texto;
      continue;
    }
    for (const int campo : campos) {
      if (l.campo == campo) requisicao << l.texto;
    }
  }
  requisicao << fim;
  return requisicao;
}

}  // namespace

bool TFuncoesPAF::ConfirmaTransacao(int pControle, const QString& pArquivo) {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("Confirma a Transação"));
  const std::filesystem::path arquivo =
      pArquivo.isEmpty() ? backupTEF(pControle) : caminho(pArquivo);
  if (!existe(arquivo)) return false;
  const std::vector<LinhaTEF> linhas = tef::LeArquivo(arquivo);
  // The NSU is this transaction's, never one left by an earlier one.
  gNSU.clear();
  for (const LinhaTEF& l : linhas) {
    if (l.campo == 0) gTransacao = l.valor;
    if (l.campo == 12) gNSU = l.valor;
  }
  const QStringList requisicao = segundaFase("CNF", horaIdentificacao(), linhas, {2, 10, 12, 27});
  pausa(1000);
  garanteGerenciador(QString(), true);
  if (!gNSU.isEmpty() || sTipoTef != 1) {
    if (!enviaRequisicao(requisicao)) return false;
    pausa(2000);
    if (!aguardaStatus(kChecagensConfirmacao, 1000)) return false;
  }
  return true;
}

bool TFuncoesPAF::NaoConfirmaTransacao(int pControle, const QString& pArquivo,
                                       bool pExibeMensagemTef) {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("Não confirma a transação"));
  gNSU.clear();
  gValor.clear();
  gNomeRede.clear();
  const std::filesystem::path arquivo =
      pArquivo.isEmpty() ? backupTEF(pControle) : caminho(pArquivo);
  bool resposta = false;
  if (existe(arquivo)) {
    const QString id = horaIdentificacao();
    const std::vector<LinhaTEF> linhas = tef::LeArquivo(arquivo);
    for (const LinhaTEF& l : linhas) {
      if (l.campo == 0) gTransacao = l.valor;
      if (l.campo == 3) gValor = l.valor;
      if (l.campo == 10) gNomeRede = l.valor;
      if (l.campo == 12) gNSU = l.valor;
    }
    const QStringList requisicao = segundaFase("NCN", id, linhas, {10, 12, 27});
    pausa(1000);
    garanteGerenciador(QString(), false);
    if (enviaRequisicao(requisicao)) {
      pausa(2000);
      resposta = aguardaStatus(kChecagensConfirmacao, 1000);
    }
    // An amount without separator is hundredths.
    const QString valor = gValor.trimmed();
    if (!valor.isEmpty() && !valor.contains(u',')) {
      gValor = QString::fromStdString(fiscal::FormatNumberPtBr("0.00", valorSeparador(valor)));
    }
    if (sTipoTef != 1) {
      QString texto = q("Cancelada a Transação\r\rRede:   ") + gNomeRede + q("\r");
      if (!gNSU.isEmpty()) texto += q("NSU:    ") + gNSU + q("\r");
      if (!gValor.isEmpty()) texto += q("Valor:  ") + gValor;
      dialogs().warning(texto);
    } else if (pExibeMensagemTef) {
      dialogs().warning(kNaoEfetuada);
    }
  }
  gNSU.clear();
  ApagaArquivosTEF(pControle);
  apaga(caminho(ArqTemp));
  return resposta;
}

bool TFuncoesPAF::CancelaTransacaoTEF(int pControle, const QString& pArquivo) {
  if (!tipoTEFValido()) return false;
  ExibeMensagem(0, q("Cancelamento de transação."));
  // A request that still waits for the manager is never replaced: the cancellation is not
  // placed, and the transaction (its saved response, its temporary file) and every exchange file
  // stay as they were, for another try.
  CarregarDadosPathTEF();
  if (existe(caminho(gPathReqTEF) / kRequisicao)) {
    dialogs().warning(kRequisicaoAguardando);
    return false;
  }
  gNSU.clear();
  gValor.clear();
  gNomeRede.clear();
  gIdentifica = horaIdentificacao();
  const std::filesystem::path arquivo =
      pArquivo.isEmpty() ? backupTEF(pControle) : caminho(pArquivo);
  bool resposta = false;
  if (existe(arquivo)) {
    resposta = true;
    const std::vector<LinhaTEF> linhas = tef::LeArquivo(arquivo);
    for (const LinhaTEF& l : linhas) {
      if (l.campo == 3 || l.campo == 4) gValor = l.valor;
      if (l.campo == 10) gNomeRede = l.valor;
      if (l.campo == 12) gNSU = l.valor;
    }
    const QStringList requisicao =
        segundaFase("CNC", gIdentifica, linhas, {3, 4, 10, 12, 22, 23, 27});
    pausa(2000);
    // The activity test gives the cancellation's id back, so its response is recognised. A
    // request that came to wait meanwhile keeps the cancellation out as above.
    if (!garanteGerenciador(gIdentifica, false, true) || !enviaRequisicao(requisicao)) {
      if (requisicaoOcupada_) dialogs().warning(kRequisicaoAguardando);
      return false;
    }
    std::filesystem::remove(arquivo);
    pausa(2000);
    QString Mensagem;
    bool Aprovado = false;
    bool EhCheque = false;
    CarregarDadosPathTEF();
    AnalizaArquivoRetorno(Aprovado, Mensagem, EhCheque, 1, pArquivo);
    RestauraAplicativo();
    if (!respostaRecebida_) resposta = false;
    const int vias = sTEFViaUnica && gPossuiCampo29 ? 2 : 1;
    if (!Aprovado) {
      ApagaArquivosTEF(1);
      RestauraAplicativo();
      if (!Mensagem.isEmpty()) dialogs().showMessage(Mensagem);
    } else {
      if (VerificaImpressoraLigada()) {
        const app::TEstadoECF estado = ecf().Estado();
        if (estado == app::estRelatorio) FechaRelatorioGerencial(0);
        if (estado == app::estNaoFiscal) FechaCupomNaoFiscalECF();
      }
      if (sTipoTef != 1) {
        if (gQuantLinhas < 1) {
          ConfirmaTransacao(1, QString());
          ApagaArquivosTEF(1);
          dialogs().showMessage(Mensagem);
        } else {
          ExibeMensagem(5, Mensagem);
          while (true) {
            if (ImprimeTransacaoTEF(1, vias, 1, q("0"), q("0"), 0)) {
              ConfirmaTransacao(1, QString());
              break;
            }
            if (dialogs().messageBox(q("Impressora não responde. Tentar novamente? "), QString(),
                                     app::MessageIcon::question,
                                     app::MessageButtons::yesNo) != app::MessageAnswer::yes) {
              NaoConfirmaTransacao(1, QString(), true);
              break;
            }
            VerificaImpressoraLigada();
            FechaCupomNaoFiscalECF();
          }
          ApagaArquivosTEF(1);
          ApagaArquivosTemporariosTEF();
          apaga(caminho(ArqTemp));
        }
      }
    }
  }
  ApagaArquivosTEF(pControle);
  apaga(caminho(ArqTemp));
  return resposta;
}

void TFuncoesPAF::VerificaResolvePendenciaTEF(app::ClientDataSet& CdsPedidoFP, bool FechamentoCupom,
                                              bool AberturaSistema) {
  if (!AberturaSistema && VerificaImpressoraLigada() && ecf().Estado() == app::estRelatorio)
    ecf().FechaRelatorio();
  int controle =
      CdsPedidoFP.eof()
          ? 0
          : app::ContaPagamentosVinculados(CdsPedidoFP.fieldByName(q("IDPEDIDO")).asInteger());
  QString nsus;
  bool naoEfetuada = false;
  bool ultima = true;
  for (; !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
    CarregarDadosPathTEF();
    if (!tipoTEFValido()) {
      ultima = false;
    } else if (sTipoTef != 1) {
      if (CdsPedidoFP.fieldByName(q("CONFIRMADO")).asString().trimmed() == q("N")) {
        ultima = NaoConfirmaTransacao(controle, QString(), true);
      } else {
        ultima = CancelaTransacaoTEF(controle, QString());
      }
    } else if (!FechamentoCupom && VerificaCupomFiscalFechado()) {
      ultima = ConfirmaTransacao(controle, QString());
      if (!gNSU.isEmpty()) nsus += gNSU + q(",");
    } else {
      ultima = NaoConfirmaTransacao(controle, QString(), false);
      if (ultima) naoEfetuada = true;
    }
    --controle;
  }
  if (!ultima) return;
  ApagaArquivosTemporariosTEF();
  if (sTipoTef != 1) return;
  if (naoEfetuada) dialogs().warning(kNaoEfetuada);
  if (!nsus.isEmpty()) {
    nsus.chop(1);
    dialogs().warning(q("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): ") +
                      nsus + q("\r\nPara Rede Cielo utilizar últimos 6 digitos"));
  }
}

// ---------------------------------------------------------------------------------------------
// Questions about a saved response

int TFuncoesPAF::RetornaNumeroBandeira(const QString& fArquivo) {
  if (ArqTemp.isEmpty() || !existe(caminho(ArqTemp))) return 0;
  QString rede;
  for (const LinhaTEF& l : tef::LeArquivo(caminho(fArquivo))) {
    if (l.campo == 10) rede = l.valor;
  }
  rede = rede.trimmed().toUpper();
  if (rede == q("TECBAN")) return 1;
  if (rede == q("HCARD")) return 2;
  return 0;
}

bool TFuncoesPAF::TransasaoTEFConfirmada(const QString& pArquivo) {
  if (pArquivo.isEmpty() || !existe(caminho(pArquivo))) return false;
  QString rede;
  QString nsu;
  for (const LinhaTEF& l : tef::LeArquivo(caminho(pArquivo))) {
    if (l.campo == 10) rede = l.valor;
    if (l.campo == 12) nsu = l.valor;
  }
  QSqlQuery consulta = bancoExigido().execute(q("select p.confirmado from pedido_formapag p "
                                                "where p.nome_rede = :pRede "
                                                "and p.nsu_doc = :pNSU"),
                                              {rede, nsu});
  return consulta.next() && consulta.value(0).toString().trimmed() == q("S");
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void TFuncoesPAF::ApagaArquivosTEF(int pControle) {
  ExibeMensagem(0, q("Aguarde processamento..."));
  pausa(2000);
  CarregarDadosPathTEF();
  apaga(caminho(gPathRespTEF) / kStatus);
  apaga(caminho(gPathRespTEF) / kResposta);
  apaga(caminho(gPathReqTEF) / kRequisicao);
  apaga(executableDir_ / "IMPRIME.000");
  apaga(backupTEF(pControle));
}

void TFuncoesPAF::ApagaArquivosTemporariosTEF() {
  for (int n = 1; n <= gCartoes; ++n)
    apaga(backupTEF(n));
}

bool TFuncoesPAF::AbreGerenciadorPadrao() {
  try {
    ApagaArquivosTEF(1);
    ApagaArquivosTemporariosTEF();
    CarregarDadosPathTEF();
    const QFileInfo programa(gPathGT);
    if (!programa.exists()) throw std::runtime_error("gerenciador ausente");
    if (!iniciaDesvinculado(programa.absoluteFilePath().toStdString()))
      throw std::runtime_error("gerenciador não iniciou");
    pausa(2000);
    CarregarDadosPathTEF();
    return true;
  } catch (const std::exception&) {
    dialogs().warning(q("Applicativo GP não encontrado!"));
    return false;
  }
}

}  // namespace pos
