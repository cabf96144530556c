// The dial-TEF exchange of the PAF-ECF object against the manager's stand-in, whose clock is the
// object's pauses: the request files, the reading of responses, the second-phase requests, the
// settling of pending transactions and the questions about a saved response.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/routines/janela_aplicativo.h"
#include "app/routines/library.h"
#include "pos/tests/ecf_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/tef_simulado.h"
#include "testsupport/test_paths.h"

namespace postest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using testsupport::RequisicaoTEF;
using testsupport::RespostaTEF;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

const char* const kErroGP = "Erro ao comunicar com o Gerenciador Padão!";
const char* const kAguardando =
    "Há uma requisição aguardando o Gerenciador Padrão. O cancelamento não foi enviado: tente "
    "novamente quando ela for atendida.";

class TefTest : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    abreImpressora();
    std::filesystem::create_directories(pasta_ / "trans");
    paf_->setEspera(gerenciador_);
    paf_->gPathTEF = QString::fromStdString((pasta_ / "tef").string() + "/");
    paf_->sTipoTef = 0;
    paf_->sTEFViaUnica = false;
    paf_->gCartoes = 3;
    paf_->gTempoRespostaTEF = 180;
    paf_->gNOME_APLICACAO = q("EMISSORPDV");
    paf_->gNOME_EXECUTAVEL = q("EMISSORADM");
    paf_->gVERSAO = q("3.15.2");
    paf_->gRazao_social = q("POSTO AVENIDA LTDA");
    paf_->gValor = q("1550");
    paf_->gNumeroCupom = q("000123");
    paf_->ArqTemp = arqTemp();
    paf_->Painel = [this](const QString& texto) { painel_.push_back(texto); };
    paf_->ConectarJanela(janela_);
  }

  QString arqTemp() const {
    return QString::fromStdString((pasta_ / "trans" / "TEF.TMP").string());
  }
  std::filesystem::path backup(int n) const {
    return pasta_ / "trans" / ("INTPOS" + std::to_string(n) + ".001");
  }
  // A saved response of a transaction, in the manager's format.
  std::filesystem::path salva(const std::filesystem::path& arquivo,
                              const std::vector<std::string>& linhas) {
    testsupport::TefSimulado::gravaArquivo(arquivo, linhas);
    return arquivo;
  }
  void pedido(int id) {
    exec(QStringLiteral("insert into pedido (id, idcliente, id_vendedor, id_classificacao, "
                        "idempresa) values (%1, 1, 1, 1, 1)")
             .arg(id)
             .toUtf8()
             .constData());
  }
  std::vector<std::string> operacoes() const {
    std::vector<std::string> lista;
    for (const RequisicaoTEF& r : gerenciador_.requisicoes())
      lista.push_back(r.operacao);
    return lista;
  }
  // A sale answered by the manager with `campos` after its header; the reading's outcome.
  struct Leitura {
    bool aprovado = false;
    QString mensagem;
    bool cheque = false;
  };
  Leitura venda(int pTipo, const std::vector<std::string>& campos) {
    gerenciador_.roteiro([&campos](const RequisicaoTEF& r) {
      return r.operacao == "ATV" ? RespostaTEF::SoStatus() : RespostaTEF::Aprovada(r, campos);
    });
    Leitura l;
    EXPECT_TRUE(paf_->FuncaoVendaTEF(pTipo));
    paf_->AnalizaArquivoRetorno(l.aprovado, l.mensagem, l.cheque, 1, QString());
    return l;
  }

  // The program folder as emissor-paf reads it: this database and the dial TEF of `tef`.
  void configuraPrograma(const std::filesystem::path& tef) {
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    configura(2, "EMISSOR0000000000001", "0,00",
              "[TEF]\r\nPathTEFDial=" + tef.string() +
                  "/\r\nTIPOTEF=0\r\nVIAS=0\r\nNumCartoes=1\r\nTEMPO_RESPOSTA=20\r\n");
  }

  // emissor-paf, run on that program folder, confirms the saved sale of control 1.
  testsupport::CommandResult confirmaPeloPrograma(const std::filesystem::path& tef, int segundos) {
    configuraPrograma(tef);
    testsupport::writeFile(pasta_ / "INTPOS1.001",
                           "000-000 = CRT\r\n001-000 = 1\r\n012-000 = 123\r\n999-999 = 0\r\n");
    return runTool({EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string(), "tef", "CNF", "1"},
                   segundos);
  }

  testsupport::TefSimulado gerenciador_{pasta_ / "tef"};
  app::JanelaRegistrada janela_;
  std::vector<QString> painel_;
};

// ---------------------------------------------------------------------------------------------
// Requests

TEST_F(TefTest, RequestFilesAreWrittenWholeByteForByte) {
  std::string todas;
  const auto anota = [&](const std::string& titulo) {
    const RequisicaoTEF& r = gerenciador_.requisicoes().back();
    todas += "== " + titulo + "\n" + r.bytes;
  };
  for (const int tipo : {1, 0}) {
    paf_->sTipoTef = tipo;
    const std::string sufixo = " (kind " + std::to_string(tipo) + ")";
    ASSERT_TRUE(paf_->VerificaGerenciadorPadrao(QString()));
    anota("ATV" + sufixo);
    ASSERT_TRUE(paf_->FuncaoAdministrativaTEF());
    anota("ADM" + sufixo);
    ASSERT_TRUE(paf_->FuncaoVendaTEF(2));
    anota("CRT" + sufixo);
    ASSERT_TRUE(paf_->FuncaoVendaTEF(1));
    anota("CHQ" + sufixo);
  }
  ASSERT_TRUE(paf_->FuncaoVendaRecarga(q("61"), q("999998888"), q("70000-000")));
  anota("CEL");
  ASSERT_TRUE(paf_->FuncaoVendaTEF(3));
  anota("pTipo 3");

  // Kind 2 asks as kind 0 does.
  paf_->sTipoTef = 2;
  ASSERT_TRUE(paf_->FuncaoVendaTEF(2));
  EXPECT_EQ(gerenciador_.requisicoes().back().bytes,
            gerenciador_.requisicoes()[gerenciador_.requisicoes().size() - 5].bytes);

  // The second phase from a saved response: only its lines of the operation's fields, in file
  // order, the 999 line last.
  paf_->sTipoTef = 0;
  const std::vector<std::string> salvas{
      "000-000 = CRT",        "001-000 = 101010",   "002-000 = 000123",
      "003-000 = 1550",       "004-000 = 0",        "999-999 = 0",
      "027-000 = FIN1",       "012-000 = 000777",   "010-000 = REDE X",
      "022-000 = 15032024",   "023-000 = 103000",   "028-000 = 1",
      "029-001 = \"RECIBO\"", "030-000 = APROVADA", "x",
  };
  for (const char* operacao : {"CNF", "NCN", "CNC"}) {
    const std::filesystem::path arquivo = salva(pasta_ / "salva.001", salvas);
    const QString nome = QString::fromStdString(arquivo.string());
    gerenciador_.roteiro([](const RequisicaoTEF& r) {
      return r.operacao == "CNC" ? RespostaTEF::Recusada(r, "NEGADA") : RespostaTEF::SoStatus();
    });
    const std::string op = operacao;
    const bool feita = op == "CNF"   ? paf_->ConfirmaTransacao(1, nome)
                       : op == "NCN" ? paf_->NaoConfirmaTransacao(1, nome, false)
                                     : paf_->CancelaTransacaoTEF(1, nome);
    EXPECT_TRUE(feita) << operacao;
    const auto& requisicoes = gerenciador_.requisicoes();
    const auto daOperacao =
        std::find_if(requisicoes.rbegin(), requisicoes.rend(),
                     [&](const RequisicaoTEF& r) { return r.operacao == operacao; });
    ASSERT_NE(daOperacao, requisicoes.rend()) << operacao;
    todas += "== " + std::string(operacao) + "\n" + daOperacao->bytes;
  }
  testsupport::expectGolden(testsupport::sourceDir() / "tests/data/tef/requisicoes.txt", todas);

  // The manager only ever found whole requests, and no work file stays behind.
  for (const RequisicaoTEF& r : gerenciador_.requisicoes()) {
    if (r.bytes.empty()) continue;
    EXPECT_TRUE(r.bytes.ends_with("999-999 = 0\r\n")) << r.bytes;
  }
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "tef" / "Req" / "IntPos.tmp"));
}

// Nobody sets the identification by hand: the main data module names this program and its
// version when it is made, and the company once its rows are loaded.
TEST_F(TefTest, RequestsNameTheProgramItsVersionAndTheCompany) {
  exec("update empresa set razao_social = 'AUTO POSTO BOA VIAGEM LTDA ' where id = 1");
  paf_->gNOME_APLICACAO.clear();
  paf_->gNOME_EXECUTAVEL.clear();
  paf_->gVERSAO.clear();
  paf_->gRazao_social.clear();
  app::TDmTorvane dm(database(), dialogs_, pasta_ / "emissor-nfe", *paf_, relogio_);
  ASSERT_TRUE(dm.Dados_Empresa(1));
  ASSERT_TRUE(dm.Dados_Config(1));
  dm.CarregaDadosEmpresa();
  // The module read the settings file again: the test's manager once more.
  paf_->gPathTEF = QString::fromStdString((pasta_ / "tef").string() + "/");

  const std::string versao = app::RetornaVersaoExe().toStdString();
  std::string digitos;
  for (const char c : versao) {
    if (c >= '0' && c <= '9' && digitos.size() < 2) digitos += c;
  }
  const struct {
    int tipoTef;
    std::vector<std::string> identificacao;
  } casos[] = {
      {0,
       {"701-000 = emissor-nfe v" + versao, "706-000 = 3", "716-000 = AUTO POSTO BOA VIAGEM LTDA"}},
      {1, {"210-084 = VOSKAM7272", "210-084 = emisso" + digitos + "10", "701-034 = 4"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tipoTef);
    paf_->sTipoTef = caso.tipoTef;
    for (const bool venda : {false, true}) {
      ASSERT_TRUE(venda ? paf_->FuncaoVendaTEF(2) : paf_->FuncaoAdministrativaTEF());
      const std::vector<std::string>& linhas = gerenciador_.requisicoes().back().linhas;
      ASSERT_GE(linhas.size(), caso.identificacao.size() + 1);
      EXPECT_EQ(
          std::vector<std::string>(linhas.end() - 1 - static_cast<long>(caso.identificacao.size()),
                                   linhas.end() - 1),
          caso.identificacao);
    }
  }
}

TEST_F(TefTest, ARequestStillWaitingIsNotReplaced) {
  paf_->setEspera(semEspera_);
  std::filesystem::create_directories(pasta_ / "tef" / "Req");
  testsupport::writeFile(pasta_ / "tef" / "Req" / "IntPos.001", "000-000 = ATV\r\n");
  EXPECT_FALSE(paf_->FuncaoVendaTEF(2));
  EXPECT_FALSE(paf_->FuncaoAdministrativaTEF());
  EXPECT_EQ(testsupport::readFile(pasta_ / "tef" / "Req" / "IntPos.001"), "000-000 = ATV\r\n");
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "tef" / "Req" / "IntPos.tmp"));
}

// A cancellation that finds another request waiting once the manager answered its activity
// test is not placed: the transaction keeps its saved response and can be cancelled later; the
// waiting request and the transaction's file stay too.
TEST_F(TefTest, ACancellationNotPlacedKeepsTheTransactionCancellable) {
  const std::string alheia = "000-000 = ADM\r\n001-000 = 999999\r\n999-999 = 0\r\n";
  gerenciador_.roteiro([&](const RequisicaoTEF& r) {
    if (r.operacao == "ATV") testsupport::writeFile(gerenciador_.requisicao(), alheia);
    return RespostaTEF::SoStatus();
  });
  const std::vector<std::string> salva{"000-000 = CRT", "003-000 = 1550", "010-000 = REDE",
                                       "012-000 = 000777", "999-999 = 0"};
  this->salva(backup(1), salva);
  testsupport::writeFile(pasta_ / "trans" / "TEF.TMP", "");
  EXPECT_FALSE(paf_->CancelaTransacaoTEF(1, QString()));
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q(kAguardando)));
  EXPECT_THAT(operacoes(), ElementsAre("ATV"));
  EXPECT_TRUE(std::filesystem::exists(backup(1)));
  EXPECT_EQ(testsupport::readFile(gerenciador_.requisicao()), alheia);
  EXPECT_TRUE(std::filesystem::exists(pasta_ / "trans" / "TEF.TMP"));

  // Once the manager took the other request, the same transaction is cancelled.
  gerenciador_.avanca(1000);
  gerenciador_.roteiro([](const RequisicaoTEF& r) {
    return r.operacao == "CNC" ? RespostaTEF::Recusada(r, "NEGADA") : RespostaTEF::SoStatus();
  });
  EXPECT_TRUE(paf_->CancelaTransacaoTEF(1, QString()));
  EXPECT_EQ(operacoes().back(), "CNC");
  EXPECT_FALSE(std::filesystem::exists(backup(1)));
}

// A cancellation that finds another request already waiting is refused before anything: the
// waiting request, the transaction's saved response (its backup or the file given) and its
// temporary file stay as they were, and nothing is sent.
TEST_F(TefTest, ACancellationIsRefusedWhileAnotherRequestWaits) {
  const std::string alheia = "000-000 = CRT\r\n001-000 = 999999\r\n999-999 = 0\r\n";
  const std::vector<std::string> linhas{"000-000 = CRT", "003-000 = 1550", "010-000 = REDE",
                                        "012-000 = 000777", "999-999 = 0"};
  gerenciador_.roteiro([](const RequisicaoTEF& r) {
    return r.operacao == "CNC" ? RespostaTEF::Recusada(r, "NEGADA") : RespostaTEF::SoStatus();
  });
  const struct {
    const char* nome;
    std::filesystem::path salva;
    bool informada;  // the saved response is given, not the backup of control 1
  } casos[] = {
      {"the backup of the control number", backup(1), false},
      {"a saved response given", pasta_ / "trans" / "salva.001", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogs_ = app::ScriptedDialogService();
    std::filesystem::create_directories(gerenciador_.requisicao().parent_path());
    testsupport::writeFile(gerenciador_.requisicao(), alheia);
    salva(c.salva, linhas);
    const std::string antes = testsupport::readFile(c.salva);
    testsupport::writeFile(pasta_ / "trans" / "TEF.TMP", "");
    EXPECT_FALSE(paf_->CancelaTransacaoTEF(
        1, c.informada ? QString::fromStdString(c.salva.string()) : QString()));
    EXPECT_THAT(dialogs_.texts(), ElementsAre(q(kAguardando)));
    EXPECT_THAT(gerenciador_.requisicoes(), IsEmpty());
    EXPECT_EQ(testsupport::readFile(gerenciador_.requisicao()), alheia);
    EXPECT_EQ(testsupport::readFile(c.salva), antes);
    EXPECT_TRUE(std::filesystem::exists(pasta_ / "trans" / "TEF.TMP"));
  }
}

TEST_F(TefTest, AnUnknownKindOfManagerIsNeverAsked) {
  paf_->sTipoTef = 5;
  bool aprovado = true;
  QString mensagem;
  bool cheque = true;
  const QString salva = QString::fromStdString(
      this->salva(pasta_ / "salva.001", {"000-000 = CRT", "012-000 = 1", "999-999 = 0"}).string());
  EXPECT_FALSE(paf_->VerificaGerenciadorPadrao(QString()));
  EXPECT_FALSE(paf_->FuncaoVendaTEF(2));
  EXPECT_FALSE(paf_->FuncaoAdministrativaTEF());
  EXPECT_FALSE(paf_->FuncaoVendaRecarga(q("61"), q("1"), q("2")));
  EXPECT_FALSE(paf_->AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString()));
  EXPECT_FALSE(aprovado);
  EXPECT_FALSE(paf_->ConfirmaTransacao(1, salva));
  EXPECT_FALSE(paf_->NaoConfirmaTransacao(1, salva, true));
  EXPECT_FALSE(paf_->CancelaTransacaoTEF(1, salva));
  EXPECT_THAT(gerenciador_.requisicoes(), IsEmpty());
  EXPECT_TRUE(std::filesystem::exists(salva.toStdString()));
}

// ---------------------------------------------------------------------------------------------
// Responses

struct CasoResposta {
  const char* nome;
  int tipoTef;
  std::vector<std::string> campos;
  bool aprovado;
  double original, saque, desconto;
  const char* rede;
  const char* nsu;
  bool possui29;
  int quantLinhas;
};

TEST_F(TefTest, ResponsesAreReadFieldByField) {
  const std::vector<CasoResposta> casos = {
      {"refusal ignores what follows",
       0,
       {"010-000 = REDE", "009-000 = FF", "012-000 = 55", "027-000 = F", "028-000 = 2",
        "030-000 = NEGADA"},
       false,
       0,
       0,
       0,
       "REDE",
       "",
       false,
       0},
      {"kind 1 hundredths", 1, {"003-000 = 1234"}, true, 12.34, 0, 0, "", "", false, 0},
      {"kind 1 comma", 1, {"003-000 = 12,34"}, true, 12.34, 0, 0, "", "", false, 0},
      {"kind 1 point", 1, {"003-000 = 12.34"}, true, 12.34, 0, 0, "", "", false, 0},
      {"kind 1 discount",
       1,
       {"003-000 = 10000", "210-081 = 9000", "200-000 = 500"},
       true,
       100,
       5,
       10,
       "",
       "",
       false,
       0},
      {"kind 0 amounts in hundredths",
       0,
       {"003-000 = 1234", "707-000 = 1550", "708-000 = 200", "709-000 = 0"},
       true,
       15.5,
       2,
       0,
       "",
       "",
       false,
       0},
      {"kind 0 zero amount", 0, {"707-000 = 0"}, true, 0, 0, 0, "", "", false, 0},
      {"no receipt lines",
       0,
       {"010-000 = TECBAN", "012-000 = 123", "028-000 = 0"},
       true,
       0,
       0,
       0,
       "TECBAN",
       "123",
       false,
       0},
      {"receipt lines and short or foreign lines skipped",
       2,
       {"12", "ABC-000 = 9", "010-000 = HCARD", "028-000 = 5", "029-001 = L1"},
       true,
       0,
       0,
       0,
       "HCARD",
       "",
       true,
       5},
  };
  for (const CasoResposta& caso : casos) {
    SCOPED_TRACE(caso.nome);
    paf_->sTipoTef = caso.tipoTef;
    std::filesystem::remove(backup(1));
    const Leitura l = venda(2, caso.campos);
    EXPECT_EQ(l.aprovado, caso.aprovado);
    EXPECT_DOUBLE_EQ(paf_->gVrOriginalTEF, caso.original);
    EXPECT_DOUBLE_EQ(paf_->gVrSaqueTEF, caso.saque);
    EXPECT_NEAR(paf_->gVrDescontoTEF, caso.desconto, 1e-9);
    EXPECT_EQ(paf_->gNomeRede, q(caso.rede));
    EXPECT_EQ(paf_->gNSU, q(caso.nsu));
    EXPECT_EQ(paf_->gPossuiCampo29, caso.possui29);
    EXPECT_EQ(paf_->gQuantLinhas, caso.quantLinhas);
    EXPECT_EQ(std::filesystem::exists(backup(1)), caso.possui29);
    // The exchange files are gone after the reading.
    EXPECT_FALSE(std::filesystem::exists(gerenciador_.resposta()));
    EXPECT_FALSE(std::filesystem::exists(gerenciador_.status()));
  }
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

TEST_F(TefTest, AResponseOfAnotherRequestIsDiscardedWithAllItSet) {
  gerenciador_.roteiro([](const RequisicaoTEF& r) {
    RespostaTEF resposta = RespostaTEF::Aprovada(r, {"010-000 = NOSSA", "030-000 = OK"});
    resposta.estrangeira = std::vector<std::string>{
        "000-000 = CRT", "001-000 = 999999", "009-000 = 0",      "010-000 = ALHEIA",
        "012-000 = 555", "028-000 = 3",      "030-000 = ALHEIA", "999-999 = 0"};
    return resposta;
  });
  ASSERT_TRUE(paf_->FuncaoVendaTEF(2));
  bool aprovado = false;
  QString mensagem;
  bool cheque = false;
  paf_->AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
  EXPECT_TRUE(aprovado);
  EXPECT_EQ(paf_->gNomeRede, q("NOSSA"));
  EXPECT_EQ(paf_->gNSU, QString());
  EXPECT_EQ(mensagem, q("OK"));
  EXPECT_FALSE(paf_->gPossuiCampo29);
  EXPECT_FALSE(std::filesystem::exists(backup(1)));
}

TEST_F(TefTest, AManagerThatDoesNotAnswerIsGivenUpInBoundedTime) {
  bool aprovado = true;
  QString mensagem;
  bool cheque = false;

  // No status: the message after seven seconds of the object's clock.
  gerenciador_.roteiro([](const RequisicaoTEF&) { return RespostaTEF::Silencio(); });
  ASSERT_TRUE(paf_->FuncaoVendaTEF(2));
  const std::size_t antes = gerenciador_.pausas().size();
  paf_->AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
  EXPECT_FALSE(aprovado);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q(kErroGP)));
  const std::vector<long> pausas(gerenciador_.pausas().begin() + static_cast<long>(antes),
                                 gerenciador_.pausas().end());
  EXPECT_THAT(pausas, ElementsAre(1000, 1000, 1000, 1000, 1000, 1000, 1000, 2000));

  // A status but no response: polled every 200 ms up to TEMPO_RESPOSTA.
  paf_->gTempoRespostaTEF = 3;
  gerenciador_.roteiro([](const RequisicaoTEF&) { return RespostaTEF::SoStatus(); });
  ASSERT_TRUE(paf_->FuncaoVendaTEF(2));
  const std::size_t depois = gerenciador_.pausas().size();
  paf_->AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
  EXPECT_FALSE(aprovado);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q(kErroGP), q(kErroGP)));
  long consultas = 0;
  for (std::size_t i = depois; i < gerenciador_.pausas().size(); ++i)
    consultas += gerenciador_.pausas()[i] == 200 ? 1 : 0;
  EXPECT_EQ(consultas, 15);

  // The activity test gives up after seven seconds too; the caller's id goes back.
  gerenciador_.roteiro([](const RequisicaoTEF&) { return RespostaTEF::Silencio(); });
  paf_->gIdentifica = q("ABC");
  EXPECT_FALSE(paf_->VerificaGerenciadorPadrao(q("ABC")));
  EXPECT_EQ(paf_->gIdentifica, q("ABC"));
}

// ---------------------------------------------------------------------------------------------
// Second phase

TEST_F(TefTest, ANonConfirmationTellsWhatWasUndone) {
  const std::vector<std::string> linhas{"000-000 = CRT", "003-000 = 1550", "010-000 = REDE X",
                                        "012-000 = 000777", "999-999 = 0"};
  salva(backup(2), linhas);
  EXPECT_TRUE(paf_->NaoConfirmaTransacao(2, QString(), true));
  EXPECT_THAT(
      dialogs_.texts(),
      ElementsAre(q("Cancelada a Transação\r\rRede:   REDE X\rNSU:    000777\rValor:  15,50")));
  EXPECT_FALSE(std::filesystem::exists(backup(2)));
  EXPECT_EQ(paf_->gNSU, QString());

  // An amount written with its comma is shown as read; kind 1 only says the sale is not done.
  std::vector<std::string> comVirgula = linhas;
  comVirgula[1] = "003-000 = 15,50";
  salva(backup(2), comVirgula);
  paf_->sTipoTef = 1;
  EXPECT_TRUE(paf_->NaoConfirmaTransacao(2, QString(), true));
  EXPECT_EQ(paf_->gValor, q("15,50"));
  EXPECT_EQ(dialogs_.texts().back(), q("Transação nao efetuada. Favor reter o cupom!!!"));

  // Without the file nothing is sent; a manager that never acknowledges answers false.
  EXPECT_FALSE(paf_->NaoConfirmaTransacao(2, QString(), true));
  salva(backup(2), linhas);
  gerenciador_.roteiro([](const RequisicaoTEF& r) {
    return r.operacao == "ATV" ? RespostaTEF::SoStatus() : RespostaTEF::Silencio();
  });
  EXPECT_FALSE(paf_->NaoConfirmaTransacao(2, QString(), false));
  EXPECT_FALSE(
      paf_->ConfirmaTransacao(2, QString::fromStdString(salva(backup(3), linhas).string())));
  EXPECT_THAT(operacoes(), ElementsAre("ATV", "NCN", "ATV", "NCN", "ATV", "NCN", "ATV", "CNF"));
}

TEST_F(TefTest, PendingTransactionsAreSettledFromTheLastCardBackwards) {
  pedido(70);
  for (int i = 1; i <= 3; ++i) {
    exec(QStringLiteral("insert into pedido_formapag (id, idpedido, id_formapag_cupom, "
                        "tipo_documento, vincular, confirmado, valor) values (%1, 70, 1, 1, 'S', "
                        "'N', 10)")
             .arg(i)
             .toUtf8()
             .constData());
    salva(backup(i), {"000-000 = CRT", "003-000 = 1000", "010-000 = REDE",
                      "012-000 = NSU" + std::to_string(i), "999-999 = 0"});
  }
  app::ClientDataSet pagamentos;
  pagamentos.addFieldDef(q("IDPEDIDO"), app::TFieldType::ftInteger);
  pagamentos.addFieldDef(q("CONFIRMADO"), app::TFieldType::ftString, 1);
  pagamentos.createDataSet();
  for (int i = 1; i <= 3; ++i) {
    pagamentos.append();
    pagamentos.fieldByName(q("IDPEDIDO")).setAsInteger(70);
    pagamentos.fieldByName(q("CONFIRMADO")).setAsString(q("N"));
    pagamentos.post();
  }
  pagamentos.first();
  paf_->VerificaResolvePendenciaTEF(pagamentos, false, true);
  std::vector<std::string> nsus;
  for (const RequisicaoTEF& r : gerenciador_.requisicoes()) {
    if (r.operacao == "NCN") nsus.push_back(r.linhas[3]);
  }
  EXPECT_THAT(nsus, ElementsAre("012-000 = NSU3", "012-000 = NSU2", "012-000 = NSU1"));
  EXPECT_TRUE(pagamentos.eof());

  // Kind 1 after a closed coupon confirms each and tells the NSUs.
  for (int i = 1; i <= 3; ++i)
    salva(backup(i),
          {"000-000 = CRT", "010-000 = REDE", "012-000 = NSU" + std::to_string(i), "999-999 = 0"});
  paf_->sTipoTef = 1;
  pagamentos.first();
  paf_->VerificaResolvePendenciaTEF(pagamentos, false, true);
  EXPECT_EQ(dialogs_.texts().back(),
            q("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): NSU3,NSU2,NSU1"
              "\r\nPara Rede Cielo utilizar últimos 6 digitos"));
  for (int i = 1; i <= 3; ++i)
    EXPECT_FALSE(std::filesystem::exists(backup(i)));
}

struct CasoCancelamento {
  const char* nome;
  bool falhaImpressora;
  app::MessageAnswer resposta;
  std::vector<std::string> depois;  // the requests after the CNC
  bool impresso;
};

TEST_F(TefTest, AnApprovedCancellationPrintsItsReceiptBeforeConfirming) {
  const std::vector<CasoCancelamento> casos = {
      {"printed", false, app::MessageAnswer::yes, {"ATV", "CNF"}, true},
      {"refused, retried", true, app::MessageAnswer::yes, {"ATV", "CNF"}, true},
      {"refused, given up", true, app::MessageAnswer::no, {"ATV", "NCN"}, false},
  };
  for (const CasoCancelamento& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::size_t inicio = gerenciador_.requisicoes().size();
    ecf().LimpaComandos();
    gerenciador_.roteiro([](const RequisicaoTEF& r) {
      if (r.operacao != "CNC") return RespostaTEF::SoStatus();
      return RespostaTEF::Aprovada(
          r, {"010-000 = REDE", "012-000 = 000777", "028-000 = 2", "029-001 = \"CANCELAMENTO\"",
              "029-002 = VALOR 15,50", "030-000 = CANCELADA"});
    });
    if (caso.falhaImpressora) {
      ecf().FalharNaProxima("LinhaRelatorioGerencial", "Sem papel");
      dialogs_.queueAnswer(caso.resposta);
    }
    const std::filesystem::path original = salva(
        pasta_ / "original.001",
        {"000-000 = CRT", "003-000 = 1550", "010-000 = REDE", "012-000 = 000777", "999-999 = 0"});
    EXPECT_TRUE(paf_->CancelaTransacaoTEF(1, QString::fromStdString(original.string())));
    std::vector<std::string> ops;
    for (std::size_t i = inicio; i < gerenciador_.requisicoes().size(); ++i)
      ops.push_back(gerenciador_.requisicoes()[i].operacao);
    std::vector<std::string> esperadas{"ATV", "CNC"};
    esperadas.insert(esperadas.end(), caso.depois.begin(), caso.depois.end());
    EXPECT_EQ(ops, esperadas);
    EXPECT_EQ(
        std::count(registro().begin(), registro().end(), "LinhaRelatorioGerencial|CANCELAMENTO"),
        caso.impresso ? 1 : 0);
    EXPECT_FALSE(std::filesystem::exists(original));
    EXPECT_FALSE(std::filesystem::exists(backup(1)));
  }
  EXPECT_THAT(dialogs_.texts(), Contains(q("Impressora não responde. Tentar novamente? ")));
}

// ---------------------------------------------------------------------------------------------
// Receipts

struct CasoRecibo {
  const char* nome;
  int tipoTef;
  int vias;
  bool viaUnica;
  bool possui29, possui711, possui713, possui715;
  int linhaCorte;
};

TEST_F(TefTest, ReceiptsPrintTheirCopiesOnTheFiscalAndTheRawPrinter) {
  // Six receipt lines of 029 (quoted, one with quotes inside), four of 711, 713 and 715 each.
  std::vector<std::string> resposta{"000-000 = CRT", "001-000 = 103205", "009-000 = 0",
                                    "028-000 = 6"};
  for (int i = 1; i <= 6; ++i)
    resposta.push_back("029-00" + std::to_string(i) + " = \"VIA " + std::to_string(i) +
                       (i == 2 ? " \"UNICA\"" : "") + "\"");
  for (const char* campo : {"711", "713", "715"}) {
    for (int i = 1; i <= 4; ++i)
      resposta.push_back(std::string(campo) + "-00" + std::to_string(i) + " = C" + campo + "." +
                         std::to_string(i));
  }
  resposta.emplace_back("999-999 = 0");
  salva(backup(1), resposta);

  const std::vector<CasoRecibo> casos = {
      {"kind 0, two copies of one receipt", 0, 2, true, true, false, false, false, 0},
      {"kind 0, two copies", 0, 2, false, true, false, false, false, 0},
      {"kind 0, no copies", 0, 0, true, true, false, false, false, 0},
      {"kind 0 without receipt lines", 0, 1, false, false, false, false, false, 0},
      {"kind 1, one copy cut after line 3", 1, 1, false, true, false, false, false, 3},
      {"kind 1, three copies of one receipt", 1, 3, true, true, false, false, false, 3},
      {"kind 2, 713 then 715", 2, 1, false, false, false, true, true, 0},
      {"kind 2, 711 before 713", 2, 1, false, false, true, true, false, 0},
      {"kind 2, none of 710, 712, 714", 2, 1, false, false, false, false, false, 0},
  };
  std::string fiscal;
  std::string bruto;
  for (const CasoRecibo& caso : casos) {
    SCOPED_TRACE(caso.nome);
    paf_->sTipoTef = caso.tipoTef;
    paf_->sTEFViaUnica = caso.viaUnica;
    paf_->gPossuiCampo29 = caso.possui29;
    paf_->gPossuiCampo711 = caso.possui711;
    paf_->gPossuiCampo713 = caso.possui713;
    paf_->gPossuiCampo715 = caso.possui715;
    paf_->gLinhaCorte = caso.linhaCorte;
    ecf().LimpaComandos();
    EXPECT_TRUE(paf_->ImprimeTransacaoTEF(1, caso.vias, 1, q("0"), q("0"), 0));
    fiscal += std::string("== ") + caso.nome + "\n";
    for (const std::string& linha : registro()) {
      if (linha.starts_with("Abre") || linha.starts_with("Linha") || linha.starts_with("Fecha"))
        fiscal += linha + "\n";
    }
    const std::filesystem::path prn = pasta_ / "recibo.prn";
    app::RawFileSink arquivo(prn);
    paf_->ConectarImpressoraTexto(arquivo);
    EXPECT_TRUE(paf_->ImprimeTransacaoTEFNFCe(1, caso.vias, 1, q("0"), q("0"), 0));
    bruto += std::string("== ") + caso.nome + "\n" + testsupport::readFile(prn);
  }
  testsupport::expectGolden(testsupport::sourceDir() / "tests/data/tef/recibos_ecf.txt", fiscal);
  testsupport::expectGolden(testsupport::sourceDir() / "tests/data/tef/recibos_texto.txt", bruto);
  // Each separator lets the operator tear off the first copy.
  EXPECT_THAT(painel_, Contains(q("Por favor, destaque a 1ª Via")));
  EXPECT_TRUE(std::filesystem::exists(pasta_ / "IMPRIME.000"));
}

TEST_F(TefTest, AReceiptIsNotReportedPrintedWhenItWasNot) {
  salva(backup(1), {"028-000 = 1", "029-001 = LINHA", "999-999 = 0"});
  paf_->gPossuiCampo29 = true;

  // A voucher bound to the coupon is recorded "CC" before its first line.
  ecf().AbreCupom("", "", "");
  ecf().VendeItem("1", "ITEM", "FF", 1, 10, 0, "UN", "$", "D", 0);
  ecf().SubtotalizaCupom(0, "");
  ecf().EfetuaPagamento("Cartao", 10, "", true, 0);
  ecf().FechaCupom("", 0);
  const QString coo = QString::fromStdString(ecf().NumCupom());
  ecf().LimpaComandos();
  EXPECT_TRUE(paf_->ImprimeTransacaoTEF(0, 1, 1, q("Cartao"), coo, 10));
  EXPECT_EQ(scalar(q("select list(sigla) from controledocecf")), q("CC"));
  const auto& log = registro();
  const auto linha = std::find(log.begin(), log.end(), "LinhaCupomVinculado|LINHA");
  ASSERT_NE(linha, log.end());
  EXPECT_NE(std::find(log.begin(), linha, "NumCDC"), linha);  // the record reads the counters

  // A managerial report left open: nothing is opened, printed or closed.
  ecf().AbreRelatorioGerencial(0);
  ecf().LimpaComandos();
  EXPECT_FALSE(paf_->ImprimeTransacaoTEF(1, 1, 1, q("0"), q("0"), 0));
  EXPECT_THAT(registro(), ::testing::Each(::testing::Not(::testing::StartsWith("Linha"))));
  EXPECT_EQ(ecf().Estado(), app::estRelatorio);
  ecf().FechaRelatorio();

  // A refused line answers false at once; a missing backup closes the document and answers
  // false, so the caller does not confirm.
  ecf().FalharNaProxima("LinhaRelatorioGerencial", "Sem papel");
  EXPECT_FALSE(paf_->ImprimeTransacaoTEF(1, 1, 1, q("0"), q("0"), 0));
  EXPECT_EQ(ecf().Estado(), app::estRelatorio);
  std::filesystem::remove(backup(1));
  EXPECT_FALSE(paf_->ImprimeTransacaoTEF(1, 1, 1, q("0"), q("0"), 0));
  EXPECT_EQ(ecf().Estado(), app::estLivre);

  // The raw variant without the backup, or with a printer that cannot take the job.
  app::RawFileSink invalido("/nao/existe/recibo.prn");
  paf_->ConectarImpressoraTexto(invalido);
  EXPECT_FALSE(paf_->ImprimeTransacaoTEFNFCe(1, 1, 1, q("0"), q("0"), 0));
  salva(backup(1), {"028-000 = 1", "029-001 = LINHA", "999-999 = 0"});
  EXPECT_FALSE(paf_->ImprimeTransacaoTEFNFCe(1, 1, 1, q("0"), q("0"), 0));
}

// ---------------------------------------------------------------------------------------------
// Questions about a saved response, the manager program, the window

TEST_F(TefTest, TheNetworkAndTheConfirmationOfASavedResponse) {
  const QString arquivo = QString::fromStdString(
      salva(pasta_ / "salva.001", {"010-000 = Outra", "010-000 = Tecban", "012-000 = 12'3"})
          .string());
  EXPECT_EQ(paf_->RetornaNumeroBandeira(arquivo), 0);  // no transaction file
  testsupport::writeFile(pasta_ / "trans" / "TEF.TMP", "");
  EXPECT_EQ(paf_->RetornaNumeroBandeira(arquivo), 1);
  salva(pasta_ / "hcard.001", {"010-000 = hcard"});
  EXPECT_EQ(paf_->RetornaNumeroBandeira(QString::fromStdString((pasta_ / "hcard.001").string())),
            2);

  EXPECT_FALSE(paf_->TransasaoTEFConfirmada(arquivo));
  pedido(71);
  exec(
      "insert into pedido_formapag (id, idpedido, id_formapag_cupom, tipo_documento, vincular, "
      "nome_rede, "
      "nsu_doc, confirmado, valor) values (9, 71, 1, 1, 'S', 'Tecban', '12''3', 'S', 10)");
  EXPECT_TRUE(paf_->TransasaoTEFConfirmada(arquivo));
  EXPECT_FALSE(paf_->TransasaoTEFConfirmada(q("/nao/existe.001")));
}

TEST_F(TefTest, AManagerThatCannotStartIsReported) {
  EXPECT_FALSE(paf_->AbreGerenciadorPadrao());
  // A program there that cannot run is no manager either.
  testsupport::writeFile(pasta_ / "tef" / "Tef_dial.exe", "#!/bin/sh\n");
  std::filesystem::permissions(pasta_ / "tef" / "Tef_dial.exe", std::filesystem::perms::owner_read);
  EXPECT_FALSE(paf_->AbreGerenciadorPadrao());
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Applicativo GP não encontrado!"),
                                            q("Applicativo GP não encontrado!")));
}

TEST_F(TefTest, MessagesGoToThePanelBetweenRepaints) {
  janela_.janela = 42;
  paf_->ExibeMensagem(2, q("Aguarde"));
  EXPECT_THAT(painel_, ElementsAre(q("Aguarde")));
  EXPECT_THAT(janela_.chamadas, ElementsAre("Restaura", "ProcessaEventos", "ProcessaEventos"));
  EXPECT_EQ(paf_->Hwnd, 42u);
  EXPECT_THAT(gerenciador_.pausas(), ElementsAre(2000));
}

}  // namespace
}  // namespace postest

namespace postest {
namespace {

// Waits for `arquivo` in real time, at most `limite`.
bool aparece(const std::filesystem::path& arquivo, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!std::filesystem::exists(arquivo)) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The stand-in manager of the TEF path `pasta` run as a program of its own is told to end,
// whatever happened.
struct ParadaDoSimulador {
  std::filesystem::path pasta;
  ~ParadaDoSimulador() {
    testsupport::writeFile(pasta / "PARAR", "");
    aparece(pasta / "simulador.fim", std::chrono::seconds(5));
  }
};

// The one exchange across processes, with real pauses: the manager program is a script at the
// manager's path that starts the stand-in; emissor-paf then sells and confirms against it.
TEST_F(TefTest, TheManagerProgramIsStartedAndAnswersAnotherProcess) {
  const std::filesystem::path tef = pasta_ / "tef";
  std::filesystem::create_directories(tef);
  const ParadaDoSimulador parada{tef};
  const std::filesystem::path programa = tef / "Tef_dial.exe";
  testsupport::writeFile(programa, "#!/bin/sh\ntouch '" + (tef / "iniciado").string() +
                                       "'\nexec '" EMISSOR_TEF_SIMULADO "' '" + tef.string() +
                                       "' 60\n");
  std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
  ASSERT_TRUE(paf_->AbreGerenciadorPadrao());
  ASSERT_TRUE(aparece(tef / "iniciado", std::chrono::seconds(testsupport::kToolTimeOutSeconds)));

  configuraPrograma(tef);
  const auto roda = [&](std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string()});
    return runTool(argumentos, testsupport::kToolTimeOutSeconds);
  };
  const testsupport::CommandResult venda = roda({"tef", "CRT", "1550", "000123"});
  EXPECT_EQ(venda.exitCode, 0) << venda.output << venda.errors;
  EXPECT_THAT(venda.output, ::testing::HasSubstr("aprovado=S\n"));
  EXPECT_THAT(venda.output, ::testing::HasSubstr("mensagem=TRANSACAO APROVADA\n"));
  EXPECT_THAT(venda.output, ::testing::HasSubstr("rede=REDE TESTE nsu=000123456\n"));
  EXPECT_THAT(venda.output,
              ::testing::HasSubstr("backup=" + (pasta_ / "INTPOS1.001").string() + "\n"));
  const testsupport::CommandResult confirmacao = roda({"tef", "CNF", "1"});
  EXPECT_EQ(confirmacao.exitCode, 0) << confirmacao.output << confirmacao.errors;

  EXPECT_EQ(testsupport::readFile(tef / "simulador.log"),
            "CRT inteira\nATV inteira\nCNF inteira\n");
}

// The manager inherits none of this program's open files, its standard input, output and error
// are /dev/null, and it runs in a session of its own; starting it changes nothing of this
// program's files: a descriptor left inheritable is still inherited by a later child of its own.
TEST_F(TefTest, TheManagerInheritsNoDescriptorAndOursStayAsTheyWere) {
  const std::filesystem::path tef = pasta_ / "tef";
  std::filesystem::create_directories(tef);
  const std::filesystem::path lista = tef / "descritores";
  const std::filesystem::path padrao = tef / "padrao";
  testsupport::writeFile(tef / "Tef_dial.exe",
                         "#!/bin/sh\n"
                         "e0=$(readlink /proc/$$/fd/0); e1=$(readlink /proc/$$/fd/1)\n"
                         "e2=$(readlink /proc/$$/fd/2); sessao=$(cut -d' ' -f6 /proc/$$/stat)\n"
                         "printf '%s\\n' \"$e0\" \"$e1\" \"$e2\" \"$sessao\" > '" +
                             padrao.string() + "'\n" + "ls /proc/self/fd > '" + lista.string() +
                             ".tmp' && mv '" + lista.string() + ".tmp' '" + lista.string() + "'\n");
  std::filesystem::permissions(tef / "Tef_dial.exe", std::filesystem::perms::owner_all);
  const int aberto = ::open((pasta_ / "config.ini").c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_GE(aberto, 0);
  const int herdavel = ::fcntl(aberto, F_DUPFD, 500);  // inheritable, at a number of its own
  ::close(aberto);
  ASSERT_GE(herdavel, 500);

  ASSERT_TRUE(paf_->AbreGerenciadorPadrao());
  ASSERT_TRUE(aparece(lista, std::chrono::seconds(testsupport::kToolTimeOutSeconds)));
  const std::vector<std::string> doGerenciador =
      testsupport::completeLines(testsupport::readFile(lista));
  EXPECT_THAT(doGerenciador, Not(Contains(std::to_string(herdavel))));
  const std::vector<std::string> entradaSaida =
      testsupport::completeLines(testsupport::readFile(padrao));
  ASSERT_EQ(entradaSaida.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(entradaSaida.begin(), entradaSaida.begin() + 3),
              ::testing::Each(std::string("/dev/null")));
  EXPECT_NE(entradaSaida[3], std::to_string(::getsid(0)));
  EXPECT_EQ(::fcntl(herdavel, F_GETFD) & FD_CLOEXEC, 0);
  const testsupport::CommandResult filho = testsupport::runCommand(
      {"/bin/sh", "-c", "test -e /proc/self/fd/" + std::to_string(herdavel)}, {},
      testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(filho.exitCode, 0);
  ::close(herdavel);
}

// A caller reading emissor-paf's output through a pipe sees it end when the program ends, while
// the manager the program started (its activity test unanswered) runs on.
TEST_F(TefTest, ACallerReadingTheOutputIsNotHeldByTheManager) {
  const std::filesystem::path tef = pasta_ / "tef";
  std::filesystem::create_directories(tef);
  const ParadaDoSimulador parada{tef};
  const std::filesystem::path programa = tef / "Tef_dial.exe";
  testsupport::writeFile(programa,
                         "#!/bin/sh\nexec '" EMISSOR_TEF_SIMULADO "' '" + tef.string() + "' 600\n");
  std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
  // Before the fix the pipe stayed open as long as the manager lived: the time-out ended this.
  const testsupport::CommandResult r = confirmaPeloPrograma(tef, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_THAT(r.output, ::testing::HasSubstr("aprovado=S\n"));
  EXPECT_FALSE(std::filesystem::exists(tef / "simulador.fim"));  // the manager still runs
  EXPECT_EQ(testsupport::readFile(tef / "simulador.log"), "ATV inteira\nCNF inteira\n");
}

// With no manager to answer, the operator's retry loop of a confirmation would never end at a
// console: the command stops after the same box three times and fails.
TEST_F(TefTest, AConsoleConfirmationWithoutAManagerEnds) {
  const std::filesystem::path tef = pasta_ / "tef";
  std::filesystem::create_directories(tef);
  const testsupport::CommandResult r = confirmaPeloPrograma(tef, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(r.exitCode, 2) << r.output << r.errors;
  EXPECT_THAT(r.output, ::testing::HasSubstr(
                            "Erro ao ativar o GP automaticamente. Proceda a ativação manual!\n"));
  EXPECT_THAT(r.output, ::testing::HasSubstr("Operação interrompida: a mesma mensagem se repetiu "
                                             "sem um operador para atendê-la.\n"));
}

}  // namespace
}  // namespace postest
