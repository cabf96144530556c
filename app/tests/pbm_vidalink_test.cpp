// The pharmacy-benefit client against the simulated PBM software, which watches the send folder
// and writes scripted answers (Windows-1252, CR LF) into the answer folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/devices/pbm_vidalink.h"
#include "app/routines/dialog_service.h"
#include "testsupport/golden.h"
#include "testsupport/pbm_simulado.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The waits of the exchange: each is counted whole and slept for a moment at most, so that the
// simulator's thread can answer; `dorme` false sleeps not at all.
class EsperaDeTeste final : public fiscal::Sleeper {
 public:
  void sleep(std::chrono::milliseconds duracao) const override {
    total += duracao;
    ++vezes;
    if (dorme) std::this_thread::sleep_for(std::min(duracao, std::chrono::milliseconds(25)));
  }
  bool dorme = true;
  mutable std::chrono::milliseconds total{0};
  mutable int vezes = 0;
};

// One medicine line of a consultation answer: EAN (13), quantity (2), then six values of 7 and
// two percentages of 5, all in hundredths.
std::string medicamento(const std::string& ean, const std::string& quantidade,
                        const std::string& valores) {
  return ean + quantidade + valores;
}

app::TMedicamentos item(const QString& ean, double quantidade) {
  app::TMedicamentos m;
  m.Ean = ean;
  m.Qtd_Autorizada = quantidade;
  return m;
}

class PbmVidaLinkTest : public ::testing::Test {
 protected:
  PbmVidaLinkTest() {
    pbm_.Pasta_Envio = pasta_ / "ENVIO";
    pbm_.Pasta_Resposta = pasta_ / "RESPOSTA";
    pbm_.Sorteio = [] { return 42; };
    pbm_.setEspera(espera_);
  }

  // A consultation answer accepted for authorisation 000000098765, with `medicamentos`.
  static std::vector<std::string> consulta(const std::string& sequencia,
                                           const std::vector<std::string>& medicamentos) {
    std::vector<std::string> linhas{
        testsupport::PbmSimulado::cabecalho(sequencia, "12", "OK", "CONSULTA EFETUADA") +
        "000000098765" + "11222333000181" + "PLANO001" +
        std::string(30, ' ').replace(0, 6, "C00077") +
        std::string(40, ' ').replace(0, 14, "MARIA DA SILVA") + "1"};
    linhas.insert(linhas.end(), medicamentos.begin(), medicamentos.end());
    return linhas;
  }
  // Answers every request "OK" with its sequence, the consultation with `linhas`.
  void respondeConsulta(const std::vector<std::string>& medicamentos) {
    simulador_.roteiro([medicamentos](const testsupport::PedidoPBM& pedido)
                           -> std::optional<std::vector<std::string>> {
      const std::string sequencia = pedido.linhas.at(0).substr(0, 4);
      if (pedido.arquivo == "Consulta.txt") return consulta(sequencia, medicamentos);
      return std::vector<std::string>{
          testsupport::PbmSimulado::cabecalho(sequencia, "11", "OK", "")};
    });
  }
  std::vector<std::string> arquivosPedidos() const {
    std::vector<std::string> nomes;
    for (const testsupport::PedidoPBM& p : simulador_.pedidos())
      nomes.push_back(p.arquivo);
    return nomes;
  }

  testsupport::TempDir pasta_;
  app::ScriptedDialogService dialogs_;
  EsperaDeTeste espera_;
  app::TPBMVidaLink pbm_{dialogs_, pasta_.path()};
  testsupport::PbmSimulado simulador_{pasta_ / "ENVIO", pasta_ / "RESPOSTA"};
};

TEST_F(PbmVidaLinkTest, FoldersDefaultToTheProgramFolder) {
  const app::TPBMVidaLink padrao(dialogs_, "/programa");
  EXPECT_EQ(padrao.Pasta_Envio, std::filesystem::path("/programa/PDV01/ENVIO"));
  EXPECT_EQ(padrao.Pasta_Resposta, std::filesystem::path("/programa/PDV01/RESPOSTA"));
  EXPECT_EQ(padrao.TempoLimite, 60);
  for (int i = 0; i < 50; ++i) {
    const int sorteado = padrao.Sorteio();
    ASSERT_GE(sorteado, 0);
    ASSERT_LE(sorteado, 9998);
  }
}

TEST_F(PbmVidaLinkTest, AlignedFields) {
  const struct {
    const char* texto;
    int tamanho;
    const char* retira;
    char16_t preenche;
    const char* alinhamento;
    const char* esperado;
  } casos[] = {
      {"98.765", 12, "S", u'0', "D", "000000098765"},
      {" 7 ", 2, "N", u'0', "D", "07"},
      {"7", 3, "N", u'0', "E", "700"},
      {"7", 3, "N", u' ', "e", "7  "},
      {"abcdef", 4, "N", u'0', "D", "ABCD"},  // cut and upper-cased
      {"abcd", 4, "N", u'0', "D", "abcd"},    // exactly the width: as it is
      {"1.2,3", 3, "N", u'0', "D", "1.2"},
      {"7", 3, "N", u'0', "C", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(
        pbm_.AlinhaString(q(c.texto), c.tamanho, q(c.retira), QChar(c.preenche), q(c.alinhamento)),
        q(c.esperado));
  }
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Problemas na funcao AlinhaString")));
}

TEST_F(PbmVidaLinkTest, ConsultationAndSaleWriteTheirRequestFiles) {
  respondeConsulta({medicamento("7891234567895", "01", std::string(56, '0')),
                    medicamento("7896004703398", "03", std::string(56, '0'))});
  ASSERT_TRUE(pbm_.VerificaAutorizacao(q("98.765"))) << dialogs_.texts().size();
  EXPECT_EQ(pbm_.NumeroAutorizacao(), q("000000098765"));
  simulador_.roteiro([](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
    return std::vector<std::string>{
        testsupport::PbmSimulado::cabecalho("0001", "13", "OK", "VENDA CONFIRMADA"), "COMPROVANTE"};
  });
  // The sale names the authorisation as the consultation answered it.
  ASSERT_TRUE(pbm_.ConfirmaVenda(q("1"), q("123456"), pbm_.Solicitacao.Autorizacao));

  const std::vector<testsupport::PedidoPBM> pedidos = simulador_.pedidos();
  ASSERT_EQ(pedidos.size(), 3u);
  const std::filesystem::path goldens = testsupport::testDataDir() / "pbm";
  testsupport::expectGolden(goldens / "TesteDeAtividade.txt", pedidos[0].bytes);
  testsupport::expectGolden(goldens / "Consulta.txt", pedidos[1].bytes);
  testsupport::expectGolden(goldens / "Venda.txt", pedidos[2].bytes);
  EXPECT_EQ(pedidos[2].linhas[1].substr(13), "01");
  EXPECT_EQ(pedidos[2].linhas[2].substr(13), "03");
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  // Every answer was taken out of the answer folder once read.
  EXPECT_TRUE(std::filesystem::is_empty(pbm_.Pasta_Resposta));
  EXPECT_FALSE(pbm_.Aguardando());
}

TEST_F(PbmVidaLinkTest, AConsultationFillsTheHeaderAndOneItemPerMedicineLine) {
  // Prices in hundredths: 12.34, 15.00, 14.50, 3.00, 10.00, 2.00; percentages 50.00, 25.50.
  const std::string valores = std::string("0001234") + "0001500" + "0001450" + "0000300" +
                              "0001000" + "0000200" + "05000" + "02550";
  respondeConsulta({medicamento("7891234567895", "02", valores), "",
                    "  " + medicamento("7896004703398", "10", valores) + "  ",
                    medicamento("7891000100103", "01", "00012A4" + valores.substr(7))});
  ASSERT_TRUE(pbm_.VerificaAutorizacao(q("98765")));

  const app::TSolicitacao& s = pbm_.Solicitacao;
  EXPECT_EQ(s.Sequencia, q("0042"));
  EXPECT_EQ(s.Id_Funcao, q("12"));
  EXPECT_EQ(s.Cod_Rdsposta, q("OK"));
  EXPECT_EQ(s.Autorizacao, q("000000098765"));
  EXPECT_EQ(s.CNPJ, q("11222333000181"));
  EXPECT_EQ(s.Plano_Convenio, q("PLANO001"));
  EXPECT_EQ(s.Cod_Conveniado.trimmed(), q("C00077"));
  EXPECT_EQ(s.Nome_Conveniado.trimmed(), q("MARIA DA SILVA"));
  EXPECT_EQ(s.Tipo_Autorizacao, q("1"));
  EXPECT_TRUE(s.NSU_Autorizacao.isEmpty());
  ASSERT_EQ(s.Count(), 3);
  const app::TMedicamentos& m = s.GetItem(0);
  EXPECT_EQ(m.Ean, q("7891234567895"));
  EXPECT_EQ(m.Qtd_Autorizada, 2);
  EXPECT_EQ(m.Preco_Medio.toDouble(), 12.34);
  EXPECT_EQ(m.Preco_Venda.toDouble(), 15.0);
  EXPECT_EQ(m.Preco_AVista.toDouble(), 14.5);
  EXPECT_EQ(m.Preco_AReceber.toDouble(), 3.0);
  EXPECT_EQ(m.Valor_Subsidio.toDouble(), 10.0);
  EXPECT_EQ(m.Valor_Reembolso.toDouble(), 2.0);
  EXPECT_EQ(m.Percentual_Repos, 50.0);
  EXPECT_EQ(m.Percentual_VidaLink, 25.5);
  EXPECT_EQ(s.GetItem(1).Ean, q("7896004703398"));  // the line was trimmed first
  EXPECT_EQ(s.GetItem(1).Qtd_Autorizada, 10);
  EXPECT_EQ(s.GetItem(2).Preco_Medio.toDouble(), 0);  // not a number
  EXPECT_EQ(s.GetItem(2).Preco_Venda.toDouble(), 15.0);
}

TEST_F(PbmVidaLinkTest, RefusedConsultations) {
  using Roteiro = testsupport::PbmSimulado::Roteiro;
  const auto ok = [](const std::string& sequencia) {
    return testsupport::PbmSimulado::cabecalho(sequencia, "11", "OK", "");
  };
  const struct {
    const char* nome;
    Roteiro roteiro;
    std::vector<QString> mensagens;
  } casos[] = {
      {"another sequence",
       [ok](const testsupport::PedidoPBM& p) -> std::optional<std::vector<std::string>> {
         return std::vector<std::string>{ok(p.arquivo == "Consulta.txt" ? "0043" : "0042")};
       },
       {q("Numero de seqüência da consulta inválida !"), q("Erro no retorno da consulta: \n\n")}},
      {"a refusal",
       [ok](const testsupport::PedidoPBM& p) -> std::optional<std::vector<std::string>> {
         if (p.arquivo != "Consulta.txt") return std::vector<std::string>{ok("0042")};
         return std::vector<std::string>{
             testsupport::PbmSimulado::cabecalho("0042", "12", "NO", "AUTORIZAÇÃO INEXISTENTE")};
       },
       {q("Erro no retorno da consulta: \n\nAUTORIZAÇÃO INEXISTENTE")}},
      {"server refuses the activity test",
       [](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
         return std::vector<std::string>{
             testsupport::PbmSimulado::cabecalho("0042", "11", "99", "FORA DO AR")};
       },
       {q("Servidor PBM INATIVO !")}},
      {"a quantity that is not a whole number",
       [ok](const testsupport::PedidoPBM& p) -> std::optional<std::vector<std::string>> {
         if (p.arquivo != "Consulta.txt") return std::vector<std::string>{ok("0042")};
         std::vector<std::string> linhas = {ok("0042").replace(4, 2, "12")};
         linhas.push_back(medicamento("7891234567895", "1,", std::string(56, '0')));
         return linhas;
       },
       {q("Erro no retorno da consulta: \n\nQuantidade autorizada inválida: 7891234567895")}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    dialogs_ = app::ScriptedDialogService();
    simulador_.roteiro(caso.roteiro);
    EXPECT_FALSE(pbm_.VerificaAutorizacao(q("98765")));
    EXPECT_EQ(dialogs_.texts(), caso.mensagens);
    EXPECT_EQ(pbm_.Solicitacao.Count(), 0);
    EXPECT_FALSE(pbm_.Aguardando());
  }
}

TEST_F(PbmVidaLinkTest, TheAuthorisationIsAskedForAndChecked) {
  const struct {
    const char* nome;
    std::optional<QString> digitado;
    const char* mensagem;
  } casos[] = {
      {"cancelled", std::nullopt, "Numero da autorização em branco..."},
      {"blank", q("  "), "Numero da autorização em branco..."},
      {"letters", q("12A45"), "Número inválido !"},
      {"thirteen digits", q("1234567890123"), "Número inválido !"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    dialogs_ = app::ScriptedDialogService();
    dialogs_.queueInput(caso.digitado);
    EXPECT_FALSE(pbm_.VerificaAutorizacao(QString()));
    // The input box's prompt, then the refusal.
    EXPECT_THAT(dialogs_.texts(), ElementsAre(q("NSU"), q(caso.mensagem)));
  }
  EXPECT_THAT(simulador_.pedidos(), IsEmpty());
}

TEST_F(PbmVidaLinkTest, ASaleAnswerBringsTheReceiptLines) {
  pbm_.Solicitacao.Add() = item(q("7891234567895"), 2);
  simulador_.roteiro([](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
    return std::vector<std::string>{
        testsupport::PbmSimulado::cabecalho("0001", "13", "OK", "VENDA CONFIRMADA"), "a@b@c"};
  });
  ASSERT_TRUE(pbm_.ConfirmaVenda(q("0001"), q("000123"), q("000000098765")));
  EXPECT_THAT(pbm_.Solicitacao.ComprovanteVinculado, ElementsAre(q("a"), q("b"), q("c")));
  EXPECT_EQ(pbm_.UltimaMensagem(), q("a@b@c"));

  // Refused: the whole answer is handed on, and the message is shown.
  const std::string recusa =
      testsupport::PbmSimulado::cabecalho("0001", "13", "NO", "CUPOM JÁ INFORMADO");
  simulador_.roteiro([recusa](const testsupport::PedidoPBM&) {
    return std::optional<std::vector<std::string>>(std::vector<std::string>{recusa, "x@y"});
  });
  EXPECT_FALSE(pbm_.ConfirmaVenda(q("0001"), q("000123"), q("000000098765")));
  EXPECT_THAT(pbm_.Solicitacao.ComprovanteVinculado,
              ElementsAre(QString::fromStdString(recusa), q("x@y")));
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(q("Problemas no retorno da venda !\n\nCUPOM JÁ INFORMADO")));
}

// The sale's authorisation is written as given, never padded into another number; one that is
// no number of 1 to 12 digits is refused before any file is written.
TEST_F(PbmVidaLinkTest, TheSaleCarriesTheAuthorisationAsGiven) {
  const struct {
    const char* autorizacao;
    const char* linha;  // the request's first line; empty: refused
  } casos[] = {
      {"000000098765", "0001130001000123000000098765"},
      {"98765", "000113000100012398765"},
      {" 98765 ", "000113000100012398765"},
      {"98.765", ""},
      {"", ""},
      {"1234567890123", ""},
  };
  pbm_.Solicitacao.Add() = item(q("7891234567895"), 1);
  simulador_.roteiro([](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
    return std::vector<std::string>{
        testsupport::PbmSimulado::cabecalho("0001", "13", "OK", "VENDA CONFIRMADA"), "OK"};
  });
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.autorizacao);
    const std::size_t antes = simulador_.pedidos().size();
    const bool vendido = pbm_.ConfirmaVenda(q("1"), q("123"), q(caso.autorizacao));
    EXPECT_EQ(vendido, *caso.linha != '\0');
    if (vendido) {
      ASSERT_EQ(simulador_.pedidos().size(), antes + 1);
      EXPECT_EQ(simulador_.pedidos().back().linhas.at(0), caso.linha);
    } else {
      EXPECT_EQ(dialogs_.texts().back(),
                std::string(caso.autorizacao).size() > 12
                    ? q("O número da autorização excede 12 dígitos: 1234567890123 !")
                    : q("Número inválido !"));
      EXPECT_EQ(simulador_.pedidos().size(), antes);
    }
  }
}

// An answer that cannot be read is told with the reason, and counts as an empty answer.
TEST_F(PbmVidaLinkTest, AnAnswerThatCannotBeReadIsToldWithItsReason) {
  pbm_.Solicitacao.Add() = item(q("7891234567895"), 1);
  const std::filesystem::path resposta = pbm_.Pasta_Resposta / "Venda.txt";
  simulador_.roteiro(
      [resposta](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
        std::filesystem::create_directories(resposta);  // there, but no file to read
        return std::nullopt;
      });
  EXPECT_FALSE(pbm_.ConfirmaVenda(q("1"), q("123"), q("98765")));
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(q("Não foi possível a leitura do arquivo.\n\n") +
                              (QString::fromUtf8(std::strerror(EISDIR)) + q(": ") +
                               QString::fromStdString(resposta.string()))
                                  .toUpper(),
                          q("Numero de seqüência da consulta inválida !"),
                          q("Problemas no retorno da venda !\n\n")));
  EXPECT_FALSE(pbm_.Aguardando());
}

TEST_F(PbmVidaLinkTest, FieldsLongerThanTheirPlaceAreRefusedBeforeAnyFileIsWritten) {
  const struct {
    const char* nome;
    const char* ecf;
    const char* cupom;
    double quantidade;
    const char* mensagem;
  } casos[] = {
      {"coupon of 7 digits", "1", "1234567", 1, "O número do cupom excede 6 dígitos: 1234567 !"},
      {"printer of 5 digits", "12345", "1", 1, "O número do ECF excede 4 dígitos: 12345 !"},
      {"quantity 100", "1", "1", 100, "A quantidade autorizada excede 2 dígitos: 100 !"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    dialogs_ = app::ScriptedDialogService();
    pbm_.Solicitacao.Clear();
    pbm_.Solicitacao.Add() = item(q("7891234567895"), caso.quantidade);
    EXPECT_FALSE(pbm_.ConfirmaVenda(q(caso.ecf), q(caso.cupom), q("98765")));
    EXPECT_THAT(dialogs_.texts(), ElementsAre(q(caso.mensagem)));
  }
  pbm_.Solicitacao.Clear();
  EXPECT_FALSE(pbm_.ConfirmaVenda(q("1"), q("1"), q("98765")));
  EXPECT_EQ(dialogs_.texts().back(), q("Nenhum produto vendido !"));
  std::this_thread::sleep_for(50ms);
  EXPECT_THAT(simulador_.pedidos(), IsEmpty());
}

TEST_F(PbmVidaLinkTest, AnUnansweredRequestEndsAtTheTimeLimit) {
  espera_.dorme = false;
  simulador_.roteiro([](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
    return std::nullopt;
  });
  pbm_.Solicitacao.Add() = item(q("7891234567895"), 1);
  EXPECT_FALSE(pbm_.ConfirmaVenda(q("1"), q("1"), q("98765")));
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Problemas no retorno da venda !\n\nTempo esgotado "
                                              "aguardando resposta do PBM!")));
  // Sixty seconds of looks every 250 ms.
  EXPECT_EQ(espera_.total, 60s);
  EXPECT_EQ(espera_.vezes, 240);
  EXPECT_FALSE(pbm_.Aguardando());
}

TEST_F(PbmVidaLinkTest, AnOldAnswerIsClearedBeforeTheRequest) {
  std::filesystem::create_directories(pbm_.Pasta_Resposta);
  {
    std::ofstream velha(pbm_.Pasta_Resposta / "Venda.txt");
    velha << "000113OKVELHA\r\nantigo\r\n";
  }
  pbm_.Solicitacao.Add() = item(q("7891234567895"), 1);
  simulador_.roteiro([](const testsupport::PedidoPBM&) -> std::optional<std::vector<std::string>> {
    return std::vector<std::string>{testsupport::PbmSimulado::cabecalho("0001", "13", "OK", ""),
                                    "novo"};
  });
  ASSERT_TRUE(pbm_.ConfirmaVenda(q("1"), q("1"), q("98765")));
  EXPECT_THAT(pbm_.Solicitacao.ComprovanteVinculado, ElementsAre(q("novo")));
}

}  // namespace
}  // namespace apptest
