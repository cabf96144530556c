// emissor-emissao on a program folder whose config.ini names the test's database, against the
// local authority simulator in production: the real DANFE printed into PDF files (read back with
// pdftotext), e-mail to a local STARTTLS server, and the send killed at ten points and run again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/nfe/dados_emissao_banco.h"
#include "app/routines/devolucao.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/tests/dm_torvane_fixture.h"
#include "app/tests/emissao_fixture.h"
#include "fiscal/dfe/pasta_do_simulador.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/simulator_xml.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;
using fiscal::testing::AuthoritySimulator;
using fiscal::testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

class EmissorEmissaoTest : public apptest::DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    ASSERT_EQ(dfetest::certificates().error, "");
    simulador_ = std::make_unique<AuthoritySimulator>(dfetest::certificates().caPem.string());
    apptest::preparaPastaPrograma(pasta_.path(), fiscal::testing::testPki().caFile,
                                  simulador_->servicesTable("NFe_SP_P"));
    fs::copy(EMISSOR_RELATORIOS_DIR, pasta_ / "Relatorios", fs::copy_options::recursive);
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    apptest::insereEmpresaEClientes(database());
    configura({});
  }
  void TearDown() override {
    ::unsetenv("EMISSOR_EMISSAO_INTERROMPER");
    DmTorvaneTest::TearDown();
    EXPECT_THAT(simulador_->answerSchemaErrors(), IsEmpty());
  }

  void configura(apptest::ConfiguracaoDeTeste c) {
    c.pastaArquivos = pasta_ / "Docs";
    c.ambiente = 0;  // production: a note without authorisation says so on its DANFE
    apptest::configuraEmissao(database(), c);
  }

  struct Saida {
    int codigo;
    std::vector<std::string> linhas;
    std::string erros;
    // The value of `chave=` on the last line that has it.
    std::string valor(const std::string& chave) const {
      const std::vector<std::string> todos = valores(chave);
      return todos.empty() ? std::string() : todos.back();
    }
    // The values of `chave=` on every line, in order.
    std::vector<std::string> valores(const std::string& chave) const {
      std::vector<std::string> encontrados;
      for (const std::string& linha : linhas) {
        const std::size_t inicio =
            linha.rfind(chave + "=", 0) == 0 ? 0 : linha.find(" " + chave + "=");
        if (inicio == std::string::npos) continue;
        const std::size_t valor = linha.find('=', inicio) + 1;
        encontrados.push_back(linha.substr(valor, linha.find(' ', valor) - valor));
      }
      return encontrados;
    }
  };

  // The driver on the program folder; the test's connection is closed while it runs (the
  // embedded engine holds the file).
  Saida roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_EMISSAO_TOOL, "--pasta", pasta_.path().string(),
                                           "--usuario", "MARIA"});
    return executa(argumentos);
  }
  Saida executa(const std::vector<std::string>& comando) {
    const testsupport::CommandResult resultado = runTool(comando, testsupport::kToolTimeOutSeconds);
    return {resultado.exitCode, testsupport::completeLines(resultado.output), resultado.errors};
  }

  // The same from the folder `pastaAtual`, where the user stands.
  Saida rodaEm(const fs::path& pastaAtual, std::vector<std::string> argumentos,
               const fs::path& programa = EMISSOR_EMISSAO_TOOL) {
    argumentos.insert(argumentos.begin(),
                      {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", pastaAtual.string(),
                       programa.string(), "--pasta", pasta_.path().string(), "--usuario", "MARIA"});
    return executa(argumentos);
  }
  // A command line as the user pastes it into a shell in `pastaAtual`.
  Saida colaEm(const fs::path& pastaAtual, const std::string& linha) {
    return executa({"/bin/sh", "-c", "cd \"$0\" && " + linha, pastaAtual.string()});
  }

  QString coluna(int id, const char* nome) {
    return scalar(q("select %1 from pedido where id = %2").arg(q(nome)).arg(id)).trimmed();
  }
  std::string pdf(const std::string& arquivo) {
    const auto texto = testsupport::runCommand({"pdftotext", arquivo, "-"});
    EXPECT_EQ(texto.exitCode, 0) << texto.errors;
    return texto.output;
  }

  testsupport::TempDir pasta_;
  std::unique_ptr<AuthoritySimulator> simulador_;
};

TEST_F(EmissorEmissaoTest, ValidatesSendsPrintsAndMails) {
  apptest::inserePedido(database(), 1);
  apptest::inserePedido(database(), 2);
  const Saida validada = roda({"validar", "1"});
  ASSERT_EQ(validada.codigo, 0) << validada.erros;
  EXPECT_THAT(validada.linhas.front(), HasSubstr("Arquivo gerado em: "));
  const std::string chave = validada.valor("chave");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(validada.valor("status"), "");
  // The note opens its complementary information with the digest of the signed list of the
  // program folder's files, made as the program's start makes it.
  const auto md5sum = testsupport::runCommand({"md5sum", (pasta_ / "ArqMD5.txt").string()});
  ASSERT_EQ(md5sum.exitCode, 0) << md5sum.errors;
  std::string digest = md5sum.output.substr(0, 32);
  for (char& c : digest)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_THAT(testsupport::readFile(validada.valor("arquivo")),
              HasSubstr("<infCpl>MD-5: " + digest));

  // Not authorised: printed with the DANFE's own warning.
  const Saida semAutorizacao = roda({"imprimir", "1"});
  ASSERT_EQ(semAutorizacao.codigo, 0) << semAutorizacao.erros;
  EXPECT_THAT(pdf(semAutorizacao.valor("impressao")),
              HasSubstr("NFe sem Autorização de Uso da SEFAZ"));

  const Saida enviada = roda({"enviar", "1"});
  ASSERT_EQ(enviada.codigo, 0) << enviada.erros;
  EXPECT_EQ(enviada.valor("status"), "100");
  EXPECT_EQ(enviada.valor("protocolo"), simulador_->authorization(chave)->nProt);
  EXPECT_EQ(enviada.valor("lote"), "1");
  // Named after the note: the authorised print replaced the one made before the authorisation.
  EXPECT_EQ(enviada.valor("impressao"), (pasta_ / "impressos" / (chave + "-nfe.pdf")).string());
  EXPECT_EQ(semAutorizacao.valor("impressao"), enviada.valor("impressao"));
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta_ / "impressos"), fs::directory_iterator()),
            1);
  // The component printed the authorised note.
  const std::string autorizada = pdf(enviada.valor("impressao"));
  EXPECT_THAT(autorizada, HasSubstr(simulador_->authorization(chave)->nProt));
  EXPECT_THAT(autorizada, Not(HasSubstr("sem Autorização")));

  // Cancelled: marked so, with the cancellation's protocol and time.
  exec("update pedido set status_nfe = '135', cancelado = 'S' where id = 1");
  exec(
      "insert into nfe_evento (id, chave_nfe, tp_evento, n_seq_evento, cstat, protocolo, "
      "data_registro) values (1, ?, '110111', 1, 135, '135240000000777', "
      "'2024-03-16 08:05:09')",
      {QString::fromStdString(chave)});
  const Saida cancelada = roda({"imprimir", "1"});
  ASSERT_EQ(cancelada.codigo, 0) << cancelada.erros;
  const std::string textoCancelada = pdf(cancelada.valor("impressao"));
  EXPECT_THAT(textoCancelada, HasSubstr("NFe Cancelada"));
  EXPECT_THAT(textoCancelada, HasSubstr("135240000000777 - 16/03/2024 08:05:09"));
  exec("update pedido set status_nfe = '100', cancelado = 'N' where id = 1");

  // E-mail through STARTTLS with the processed note and the DANFE's PDF.
  const auto& pki = fiscal::testing::testPki();
  testsupport::SmtpSink servidor({testsupport::SmtpTls::starttls,
                                  pki.serverCertFile,
                                  pki.serverKeyFile,
                                  "nfe@emitente.com.br",
                                  "senha-smtp",
                                  {}});
  apptest::ConfiguracaoDeTeste comCorreio;
  comCorreio.smtpPorta = servidor.port();
  configura(comCorreio);
  const Saida email = roda({"email", "1"});
  ASSERT_EQ(email.codigo, 0) << email.erros;
  EXPECT_THAT(email.linhas, ::testing::Contains("Email enviado com sucesso!"));
  ASSERT_EQ(servidor.messages().size(), 1u);
  std::string anexoPdf;
  std::string anexoXml;
  for (const auto& parte : testsupport::mimeParts(servidor.messages()[0].data)) {
    const std::string disposicao = parte.headers.count("content-disposition") != 0
                                       ? parte.headers.at("content-disposition")
                                       : std::string();
    if (disposicao.find(chave + "-nfe.pdf") != std::string::npos) anexoPdf = parte.body;
    if (disposicao.find(chave + "-nfe.xml") != std::string::npos) anexoXml = parte.body;
  }
  EXPECT_THAT(anexoXml, HasSubstr("<nfeProc"));
  ASSERT_EQ(anexoPdf.rfind("%PDF-", 0), 0u);
  testsupport::writeFile(pasta_ / "anexo.pdf", anexoPdf);
  EXPECT_THAT(pdf((pasta_ / "anexo.pdf").string()), HasSubstr(chave.substr(0, 4)));

  // Refusals end with 1, usage with 2.
  const Saida naoEnviada = roda({"email", "2"});
  EXPECT_EQ(naoEnviada.codigo, 1);
  EXPECT_EQ(naoEnviada.linhas.front(),
            "Valide e envie a NF-e do pedido 2 antes de enviar o e-mail.");
  const Saida uso = roda({"enviar"});
  EXPECT_EQ(uso.codigo, 2);
  EXPECT_THAT(uso.erros, HasSubstr("uso: emissor-emissao"));
  // A command or an option that does not exist is named before the usage.
  const Saida desconhecido = roda({"consulta", "1"});
  EXPECT_EQ(desconhecido.codigo, 2);
  EXPECT_EQ(
      desconhecido.erros.rfind("Comando desconhecido: \"consulta\".\nuso: emissor-emissao", 0), 0u)
      << desconhecido.erros;
  const Saida opcao = roda({"--modelo", "65", "status"});
  EXPECT_EQ(opcao.codigo, 2);
  EXPECT_EQ(opcao.erros.rfind("Opção desconhecida: \"--modelo\".\nuso: emissor-emissao", 0), 0u)
      << opcao.erros;
  // A failure of the system is told in Portuguese, naming the file.
  testsupport::TempDir outra;
  fs::create_directory(outra / "config.ini");
  const Saida semConfig = roda({"--pasta", outra.path().string(), "status"});
  EXPECT_EQ(semConfig.codigo, 2);
  EXPECT_THAT(semConfig.linhas,
              ::testing::ElementsAre(
                  "Erro: Não foi possível ler config.ini: " + (outra / "config.ini").string() +
                  ". | O caminho é uma pasta, não um arquivo."));
}

TEST_F(EmissorEmissaoTest, CorrectsAndCancels) {
  apptest::inserePedido(database(), 1);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  const std::string autorizacao = roda({"enviar", "1"}).valor("protocolo");
  ASSERT_FALSE(autorizacao.empty());
  const Saida curta = roda({"cce", "1", "curta"});
  EXPECT_EQ(curta.codigo, 1);
  EXPECT_THAT(curta.linhas, ::testing::Contains("A correção deve ter entre 15 e 1000 caracteres!"));
  const Saida carta = roda({"cce", "1", "Endereço de entrega: Rua da Mooca, 50"});
  EXPECT_EQ(carta.codigo, 0) << carta.erros;
  EXPECT_THAT(carta.linhas, ::testing::Contains("Carta de correção enviada com sucesso"));
  // The text came on the command line: the box that would ask for it is not printed.
  EXPECT_THAT(carta.linhas, Not(::testing::Contains(HasSubstr("Correção a ser considerada"))));
  // The event's own answer, beside the order's line that keeps the authorisation.
  EXPECT_EQ(carta.valor("tpEvento"), "110110");
  EXPECT_EQ(carta.valor("nSeqEvento"), "1");
  EXPECT_EQ(carta.valor("cStat"), "135");
  EXPECT_EQ(carta.valor("nProt"), simulador_->events().back().nProt);
  EXPECT_EQ(carta.valor("protocolo"), autorizacao);
  const Saida segunda = roda({"cce", "1", "Peso bruto dos volumes: 4,25 kg"});
  EXPECT_EQ(segunda.codigo, 0);
  EXPECT_EQ(segunda.valor("nSeqEvento"), "2");
  EXPECT_EQ(segunda.valor("nProt"), simulador_->events().back().nProt);
  EXPECT_EQ(scalar(q("select max(n_seq_evento) from nfe_evento where tp_evento = '110110'")),
            q("2"));

  simulador_->answerEvents({501});
  const Saida recusado = roda({"cancelar", "1", "Cliente desistiu da compra"});
  EXPECT_EQ(recusado.codigo, 1);
  EXPECT_EQ(recusado.valor("status"), "100");
  EXPECT_EQ(recusado.valor("cancelado"), "N");
  EXPECT_EQ(recusado.valor("tpEvento"), "");
  const Saida cancelado = roda({"cancelar", "1", "Cliente desistiu da compra"});
  EXPECT_EQ(cancelado.codigo, 0) << cancelado.erros;
  EXPECT_THAT(cancelado.linhas, ::testing::Contains("NFe cancelada com sucesso"));
  EXPECT_EQ(cancelado.valor("status"), "135");
  EXPECT_EQ(cancelado.valor("cancelado"), "S");
  EXPECT_EQ(cancelado.valor("tpEvento"), "110111");
  EXPECT_EQ(cancelado.valor("nSeqEvento"), "1");
  EXPECT_EQ(cancelado.valor("cStat"), "135");
  EXPECT_EQ(cancelado.valor("nProt"), simulador_->events().back().nProt);
  // The authority now reads the note as cancelled, and says so; the order's cancellation stays as
  // it is.
  const Saida consulta = roda({"consultar", "1"});
  EXPECT_EQ(consulta.codigo, 0);
  EXPECT_EQ(consulta.valor("status"), "135");
  EXPECT_EQ(consulta.valor("cStat"), "101");
  EXPECT_EQ(consulta.valor("nProt"), autorizacao);
  EXPECT_THAT(consulta.linhas, ::testing::Contains(HasSubstr("xMotivo=Cancelamento de NF-e "
                                                             "homologado")));
}

// Every refusal says why and what comes first, in the driver's output and nothing else there:
// the log lines go to the program folder's log.
TEST_F(EmissorEmissaoTest, EveryRefusalSaysWhyAndWhatComesFirst) {
  for (const int id : {1, 2, 3, 4, 5, 6})
    apptest::inserePedido(database(), id);
  exec("update pedido set confirmada = 'N' where id = 2");
  // Order 5: a service order with its service note, whose nature would ask the note's finality;
  // order 6: one still without it, which would otherwise be in the month's files twice, as a
  // note of goods and as a service.
  exec(
      "insert into classificacao (id, descricao, tipo, tipo_movimento, apropriar_icms_ap, natop) "
      "values (9, 'SERVICO', 4, 1, 'N', 'PRESTACAO DE SERVICOS')");
  exec(
      "update pedido set id_classificacao = 9, natop = 'PRESTACAO DE SERVICOS', numero_doc = "
      "'123' where id = 5");
  exec("update pedido set id_classificacao = 9, natop = 'PRESTACAO DE SERVICOS' where id = 6");
  const char* ordemDeServico =
      "O pedido 5 é uma ordem de serviço com a nota de serviço 123: a NF-e não é emitida com o "
      "número de uma nota de serviço. Emita a NF-e das mercadorias num pedido de classificação de "
      "venda.";
  const char* ordemSemNota =
      "O pedido 6 é uma ordem de serviço: ela não vira NF-e. O serviço vai na nota de serviço da "
      "prefeitura, cujo número o pedido recebe (botão direito no pedido, \"Número da Nota de "
      "Serviço\", ou emissor-pedido nota-servico PEDIDO NUMERO); as mercadorias vão num pedido de "
      "classificação de venda.";
  ASSERT_EQ(roda({"validar", "3"}).codigo, 0);
  ASSERT_EQ(roda({"validar", "4"}).codigo, 0);
  ASSERT_EQ(roda({"enviar", "4"}).codigo, 0);
  ASSERT_EQ(roda({"cancelar", "4", "Cliente desistiu da compra"}).codigo, 0);
  const struct {
    const char* nome;
    std::vector<std::string> comando;
    int codigo;
    const char* mensagem;
  } casos[] = {
      {"no such order",
       {"enviar", "999"},
       1,
       "Pedido 999 não encontrado. Verifique o número do pedido."},
      {"cancel of no such order",
       {"cancelar", "999", "Cliente desistiu da compra"},
       1,
       "Pedido 999 não encontrado. Verifique o número do pedido."},
      {"order not finished",
       {"enviar", "2"},
       1,
       "O pedido 2 não está finalizado. Finalize o pedido antes de validar a NF-e."},
      {"validation of an order not finished",
       {"validar", "2"},
       1,
       "O pedido 2 não está finalizado. Finalize o pedido antes de validar a NF-e."},
      {"sent before validated", {"enviar", "1"}, 1, "Valide a NF-e do pedido 1 antes de enviar."},
      {"printed before validated",
       {"imprimir", "1"},
       1,
       "Valide a NF-e do pedido 1 antes de imprimir."},
      {"cancel of a note not sent",
       {"cancelar", "3", "Cliente desistiu da compra"},
       1,
       "Envie a NF-e do pedido 3 antes de cancelar."},
      {"letter on a cancelled note",
       {"cce", "4", "Endereço de entrega: Rua da Mooca, 50"},
       1,
       "A NF-e do pedido 4 está cancelada."},
      {"cancel of a cancelled note",
       {"cancelar", "4", "Cliente desistiu da compra"},
       1,
       "A NF-e do pedido 4 já está cancelada."},
      {"query before validated",
       {"consultar", "1"},
       1,
       "Valide e envie a NF-e do pedido 1 antes de consultá-la."},
      {"validation of a service order", {"validar", "5"}, 1, ordemDeServico},
      {"send of a service order", {"enviar", "5"}, 1, ordemDeServico},
      {"validation of a service order without its note", {"validar", "6"}, 1, ordemSemNota},
      {"send of a service order without its note", {"enviar", "6"}, 1, ordemSemNota},
      {"not a number",
       {"validar", "abc"},
       1,
       "Número de pedido inválido: \"abc\". Informe o número do pedido só com dígitos."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida saida = roda(c.comando);
    EXPECT_EQ(saida.codigo, c.codigo);
    ASSERT_FALSE(saida.linhas.empty());
    EXPECT_EQ(saida.linhas.front(), c.mensagem);
    // Only the operator's lines and the "chave=valor" ones: none in the log's form ("date time
    // emissor.nfe kind: ..."), whatever folder the lines name.
    for (const std::string& linha : saida.linhas)
      EXPECT_THAT(linha, Not(::testing::ContainsRegex("^[0-9/]+ [0-9:]+ emissor\\.nfe ")));
    EXPECT_EQ(saida.erros, "");
  }
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
  EXPECT_EQ(scalar(q("select coalesce(numero_doc, '') || '/' || coalesce(chave_nfe, '') from "
                     "pedido where id = 6")),
            q("/"))
      << "the service order took no NF-e number";
  EXPECT_THAT(testsupport::readFile(pasta_ / "emissor-emissao.log"),
              HasSubstr("emissor.nfe informação: 2-Enviar NFe \"selecao\" \"Valide a NF-e do "
                        "pedido 1 antes de enviar.\""));

  // The service order is listed as such.
  EXPECT_THAT(roda({"localizar", "15/03/2024", "15/03/2024"}).linhas,
              ::testing::Contains("pedido=5 numero=123 chave= status= situacao=Ordem de serviço "
                                  "cliente=CLIENTE CONTRIBUINTE LTDA"));

  // The note's questions left without their options: refused before a number, naming them.
  exec("update pedido set natop = 'REMESSA PARA CONSERTO' where id = 1");
  const Saida semResposta = roda({"validar", "1"});
  EXPECT_EQ(semResposta.codigo, 1);
  ASSERT_FALSE(semResposta.linhas.empty());
  EXPECT_EQ(semResposta.linhas.front(),
            "A natureza \"REMESSA PARA CONSERTO\" do pedido 1 não é de venda: a nota pergunta a "
            "finalidade e as notas referenciadas. Repita o comando com --finalidade 1|2|3|4 "
            "(1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução) e, para cada nota referenciada, "
            "--referencia CHAVE (a chave de acesso de 44 dígitos).");
  EXPECT_EQ(coluna(1, "numero_doc"), q("")) << "no number taken";
}

// Each question of a note whose nature is not a sale has its own option: the finality, and each
// referenced key (none: no reference). A customer's return goes out as the company's entry note
// of finality 4 referring to the sold note.
TEST_F(EmissorEmissaoTest, TheNotesQuestionsAreAnsweredByTheirOwnOptions) {
  for (const int id : {1, 2})
    apptest::inserePedido(database(), id);
  exec("update pedido set natop = 'REMESSA PARA CONSERTO' where id = 1");
  const struct {
    const char* nome;
    std::vector<std::string> comando;
    int codigo;
    const char* mensagem;  // the first line (or of the errors, for a usage)
  } recusas[] = {
      {"a key without its finality",
       {"--referencia", "1", "validar", "1"},
       1,
       "A nota referenciada (--referencia) responde à pergunta que segue a da finalidade: "
       "informe também a finalidade com --finalidade 1|2|3|4 (1-Normal, 2-Complementar, "
       "3-Ajuste, 4-Devolução)."},
      {"a finality out of the list", {"--finalidade", "5", "validar", "1"}, 2, "uso: "},
      {"answers to a command that asks nothing",
       {"--finalidade", "1", "enviar", "1"},
       1,
       "As opções --finalidade e --referencia respondem às perguntas da validação da nota: use-as "
       "com o comando validar."},
      {"a finality for a sale",
       {"--finalidade", "1", "validar", "2"},
       1,
       "A natureza \"VENDA DE MERCADORIAS\" do pedido 2 é de venda: a nota é normal, sem "
       "finalidade a escolher nem notas referenciadas."},
      {"a key that is none",
       {"--finalidade", "2", "--referencia", "3524", "validar", "1"},
       1,
       "A chave de acesso \"3524\" da nota referenciada não é válida"},
  };
  for (const auto& c : recusas) {
    SCOPED_TRACE(c.nome);
    const Saida saida = roda(c.comando);
    EXPECT_EQ(saida.codigo, c.codigo);
    if (c.codigo == 2) {
      EXPECT_THAT(saida.erros, HasSubstr(c.mensagem));
    } else {
      ASSERT_FALSE(saida.linhas.empty());
      EXPECT_THAT(saida.linhas.front(), ::testing::StartsWith(c.mensagem));
    }
  }
  EXPECT_EQ(coluna(1, "chave_nfe"), q(""));

  // A normal note without references: no question left.
  const Saida normal = roda({"--finalidade", "1", "validar", "1"});
  EXPECT_EQ(normal.codigo, 0) << testing::PrintToString(normal.linhas);

  // The sale authorised, then the customer brings back one of its two notebooks.
  ASSERT_EQ(roda({"validar", "2"}).codigo, 0);
  ASSERT_EQ(roda({"enviar", "2"}).valor("status"), "100");
  const std::string vendida = coluna(2, "chave_nfe").toStdString();
  apptest::inserePedido(database(), 3);
  exec("update pedido set natop = 'DEVOLUCAO DE VENDA', valor = 50, valor_total = 50 where id = 3");
  exec("delete from pedido_itens where idpedido = 3 and idproduto = 2");
  exec(
      "update pedido_itens set cfop = '1202', quantidade = 1, valor_total = 50 where idpedido = 3");
  // Not while the company's incidence of PIS and COFINS is not given; then, given, it is made.
  const Saida semIncidencia = roda({"--finalidade", "4", "--referencia", vendida, "validar", "3"});
  EXPECT_EQ(semIncidencia.codigo, 1);
  ASSERT_FALSE(semIncidencia.linhas.empty());
  EXPECT_THAT(semIncidencia.linhas.front(),
              HasSubstr("A incidência do PIS e da COFINS da empresa não foi informada"));
  EXPECT_TRUE(coluna(3, "numero_doc").trimmed().isEmpty());
  app::gravaIncidencia(pasta_.path(), app::IncidenciaPisCofins::naoCumulativa);
  const Saida devolucao = roda({"--finalidade", "4", "--referencia", vendida, "validar", "3"});
  ASSERT_EQ(devolucao.codigo, 0) << testing::PrintToString(devolucao.linhas);
  ASSERT_EQ(roda({"enviar", "3"}).valor("status"), "100");
  const std::string xml = testsupport::readFile(coluna(3, "arquivo_xml").toStdString());
  EXPECT_THAT(xml, HasSubstr("<tpNF>0</tpNF>"));
  EXPECT_THAT(xml, HasSubstr("<finNFe>4</finNFe>"));
  EXPECT_THAT(xml, HasSubstr("<NFref><refNFe>" + vendida + "</refNFe></NFref>"));
  EXPECT_THAT(xml, HasSubstr("<CFOP>1202</CFOP>"));
  EXPECT_THAT(xml, HasSubstr("<vICMS>9.00</vICMS>")) << "half the ICMS of the two sold";
  EXPECT_THAT(xml, HasSubstr("<tPag>90</tPag>"));
  // The second notebook may still come back; a third may not.
  apptest::inserePedido(database(), 4);
  exec("update pedido set natop = 'DEVOLUCAO DE VENDA' where id = 4");
  exec("delete from pedido_itens where idpedido = 4 and idproduto = 2");
  exec("update pedido_itens set cfop = '1202' where idpedido = 4");
  const Saida demais = roda({"--finalidade", "4", "--referencia", vendida, "validar", "4"});
  EXPECT_EQ(demais.codigo, 1);
  ASSERT_FALSE(demais.linhas.empty());
  EXPECT_THAT(demais.linhas.front(),
              HasSubstr("O produto 1 (NOTEBOOK) volta em 2.0000, mais do que a nota referenciada "
                        "vendeu (2.0000) menos o que devoluções anteriores dela trouxeram "
                        "(1.0000)"));
}

// A sale whose goods came back cannot be cancelled (Ajuste SINIEF 07/2005 cl. 12: only while the
// goods did not circulate): with its return validated, and again once the return is authorised,
// the cancellation is refused naming the return, and nothing reaches the authority. A return
// whose sale was cancelled meanwhile (elsewhere, as the query records it) is not sent.
TEST_F(EmissorEmissaoTest, ASaleThatCameBackIsNotCancelledNorTheReturnOfACancelledSaleSent) {
  app::gravaIncidencia(pasta_.path(), app::IncidenciaPisCofins::naoCumulativa);
  apptest::inserePedido(database(), 2);
  ASSERT_EQ(roda({"validar", "2"}).codigo, 0);
  ASSERT_EQ(roda({"enviar", "2"}).valor("status"), "100");
  const std::string vendida = coluna(2, "chave_nfe").toStdString();
  // Orders 3 and 4 each bring back one of the two notebooks.
  for (const int id : {3, 4}) {
    apptest::inserePedido(database(), id);
    exec(
        "update pedido set natop = 'DEVOLUCAO DE VENDA', valor = 50, valor_total = 50 where id = ?",
        {id});
    exec("delete from pedido_itens where idpedido = ? and idproduto = 2", {id});
    exec(
        "update pedido_itens set cfop = '1202', quantidade = 1, valor_total = 50 where idpedido = "
        "?",
        {id});
  }
  ASSERT_EQ(roda({"--finalidade", "4", "--referencia", vendida, "validar", "3"}).codigo, 0);
  const std::string devolucao = coluna(3, "chave_nfe").toStdString();
  const std::size_t eventos = simulador_->events().size();
  const auto recusaDoCancelamento = [&](const char* situacao) {
    SCOPED_TRACE(situacao);
    const Saida recusado = roda({"cancelar", "2", "Cliente desistiu da compra"});
    EXPECT_EQ(recusado.codigo, 1);
    ASSERT_FALSE(recusado.linhas.empty());
    EXPECT_EQ(recusado.linhas.front(),
              "A nota " + vendida + " não pode ser cancelada: a devolução do pedido 3 (NF-e " +
                  coluna(3, "numero_doc").toStdString() + ", chave " + devolucao + ", " + situacao +
                  ") traz de volta mercadorias desta venda, que portanto circularam, e uma nota "
                  "só pode ser cancelada enquanto as mercadorias não circularam. Se a devolução "
                  "foi emitida por engano, cancele antes a NF-e dela na tela de emissão de NF-e "
                  "(se ainda não foi enviada, envie-a e depois cancele-a) e repita este "
                  "cancelamento.");
    EXPECT_EQ(simulador_->events().size(), eventos);
    EXPECT_EQ(coluna(2, "cancelado"), q("N"));
    EXPECT_EQ(scalar(q("select count(*) from nfe_evento_envio")), q("0"));
  };
  recusaDoCancelamento("validada, ainda sem resposta da SEFAZ");
  ASSERT_EQ(roda({"enviar", "3"}).valor("status"), "100");
  recusaDoCancelamento("autorizada");

  ASSERT_EQ(roda({"--finalidade", "4", "--referencia", vendida, "validar", "4"}).codigo, 0);
  exec("update pedido set status_nfe = '135', cancelado = 'S' where id = 2");
  const std::size_t autorizadas = simulador_->authorizations().size();
  const Saida naoEnviada = roda({"enviar", "4"});
  EXPECT_EQ(naoEnviada.codigo, 1);
  ASSERT_FALSE(naoEnviada.linhas.empty());
  EXPECT_THAT(naoEnviada.linhas.front(),
              ::testing::StartsWith("A nota " + vendida + " está cancelada (situação 135)"));
  EXPECT_EQ(simulador_->authorizations().size(), autorizadas);
  EXPECT_EQ(scalar(q("select count(*) from nfe_envio where id_pedido = 4")), q("0"));
}

// The return of a sale to a consumer of another state through the two commands, as the README
// tells it: `emissor-pedido devolver` brings one notebook of the 6108 sale and answers the
// return's total, `validar --finalidade 4` makes its note. The company in SP, the consumer in RJ
// (worked by hand): the sale 2 x 50.00 + 3 x 10.00 = 130.00 at the interstate 12 % (Resolução do
// Senado 22/1989); RJ's internal 18 % with its 2 % fund (Lei RJ 4.056/2002) gives the state of
// destination 6 % of 130.00 = 7.80 and the fund 2.60 (EC 87/2015, Convênio ICMS 236/2021). One
// notebook of 50.00 comes back under 2202 (the sale of goods bought, 6108, pairs with the return
// of a sale of goods bought, 2202, in the CFOP table): ICMS 12 % = 6.00, the destination's 6 % =
// 3.00 and fund 2 % = 1.00 back; no ST nor IPI, so the note's total is its goods, 50.00, what
// `devolver` and `finalizar` answered.
TEST_F(EmissorEmissaoTest, AConsumerOfAnotherStatesSaleComesBackThroughTheTwoCommands) {
  app::gravaIncidencia(pasta_.path(), app::IncidenciaPisCofins::naoCumulativa);
  exec(
      "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, "
      "uf_end, cep_end, cnpj_cpf, end_entrega, num_end_entrega, bairro_end_entrega, "
      "cid_end_entrega, uf_end_ent, cep_end_entrega, ativo) values (2, 'JOSE DA SILVA', "
      "'AV ATLANTICA', '1500', 'COPACABANA', '3304557', 'RIO DE JANEIRO', 'RJ', '22021-001', "
      "'111.444.777-35', 'AV ATLANTICA', '1500', 'COPACABANA', 'RIO DE JANEIRO', 'RJ', "
      "'22021-001', 'T')");
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, csosn, "
      "imposto_pfcp, pfcp_embutido) values (1, 1, 'RJ', '000', '6108', 12, 0, '102', 0, 'N')");
  // New orders numbered in sequence, of salesman 1, paid in cash.
  exec(
      "update config set vendedor_padrao = 1, formapag_padrao = 1, tipodoc_padrao = 0, "
      "numped_seq = 'S' where id_empresa = 1");
  exec(
      "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
      "values (1, 'DINHEIRO', 'N', 'T', '0', 1)");
  exec(
      "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, "
      "gerar_movimento, modelo, devolucao, apropriar_icms_ap, natop, exibe_lista) values (7, "
      "'DEVOLUCAO', 0, 0, 'S', 'N', '55', 'S', 'N', 'DEVOLUCAO DE VENDA', 'S')");
  apptest::inserePedido(database(), 1);
  exec("alter sequence pedido_id restart with 1");  // the sale is order 1, written by hand
  exec("alter sequence pedido_itens_id restart with 2");
  exec(
      "update pedido set idcliente = 2, cliente = 'JOSE DA SILVA', cnpjcpf = '111.444.777-35', "
      "inscest = null, end_entrega = 'AV ATLANTICA', num_end_entrega = '1500', "
      "bairro_end_entrega = 'COPACABANA', cid_end_entrega = 'RIO DE JANEIRO', uf_end_entrega = "
      "'RJ', cep_end_entrega = '22021-001' where id = 1");
  exec(
      "update pedido_itens set cfop = '6108', aliq_icms = 12, valor_icms = base_icms * 0.12, "
      "aliq_interno = 18, perc_fcp = 2, perc_part_difal = 100, valor_fcp = base_icms * 0.02, "
      "valor_icms_dest = base_icms * 0.06, valor_icms_interno = 0 where idpedido = 1");
  const Saida venda = roda({"validar", "1"});
  ASSERT_EQ(venda.codigo, 0) << testing::PrintToString(venda.linhas) << venda.erros;
  ASSERT_EQ(roda({"enviar", "1"}).valor("status"), "100");
  const std::string vendida = coluna(1, "chave_nfe").toStdString();
  {
    const std::unique_ptr<fiscal::TNFe> nota = app::NotaGuardada(database(), vendida);
    ASSERT_TRUE(nota);
    ASSERT_EQ(nota->Det.Items(0).Prod.CFOP, "6108");
    ASSERT_EQ(nota->Total.ICMSTot.vICMSUFDest, fiscal::Money::parse("7.80"));
    ASSERT_EQ(nota->Total.ICMSTot.vFCPUFDest, fiscal::Money::parse("2.60"));
  }

  const auto pedido = [&](std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_PEDIDO_TOOL, "--pasta", pasta_.path().string()});
    return executa(argumentos);
  };
  const Saida novo = pedido({"novo", "2", "--classificacao", "7"});
  ASSERT_EQ(novo.codigo, 0) << testing::PrintToString(novo.linhas) << novo.erros;
  const std::string n = novo.valor("pedido");
  const Saida lista = pedido({"devolver", n, vendida});
  ASSERT_EQ(lista.codigo, 0) << testing::PrintToString(lista.linhas);
  EXPECT_EQ(lista.valores("cfop"), (std::vector<std::string>{"2202", "2202"}));
  const Saida devolvido = pedido({"devolver", n, vendida, "1=1"});
  ASSERT_EQ(devolvido.codigo, 0) << testing::PrintToString(devolvido.linhas) << devolvido.erros;
  EXPECT_EQ(devolvido.valor("valor_total"), "50.00");
  const Saida finalizado = pedido({"finalizar", n});
  ASSERT_EQ(finalizado.codigo, 0) << testing::PrintToString(finalizado.linhas);
  EXPECT_EQ(finalizado.valor("valor_total"), "50.00");

  const Saida validada = roda({"--finalidade", "4", "validar", n});
  ASSERT_EQ(validada.codigo, 0) << testing::PrintToString(validada.linhas) << validada.erros;
  const std::unique_ptr<fiscal::TNFe> devolucao =
      app::NotaGuardada(database(), coluna(std::stoi(n), "chave_nfe").toStdString());
  ASSERT_TRUE(devolucao);
  EXPECT_EQ(devolucao->Ide.finNFe, fiscal::fnDevolucao);
  EXPECT_EQ(devolucao->Ide.tpNF, fiscal::tnEntrada);
  EXPECT_EQ(devolucao->Ide.idDest, fiscal::doInterestadual);
  ASSERT_EQ(devolucao->Det.Count(), 1);
  const fiscal::TDetCollectionItem& notebook = devolucao->Det.Items(0);
  EXPECT_EQ(notebook.Prod.CFOP, "2202");
  EXPECT_EQ(notebook.Prod.vProd, fiscal::Money::parse("50.00"));
  EXPECT_EQ(notebook.Imposto.ICMS.vBC, fiscal::Money::parse("50.00"));
  EXPECT_EQ(notebook.Imposto.ICMS.vICMS, fiscal::Money::parse("6.00"));
  EXPECT_EQ(notebook.Imposto.ICMSUFDest.vBCUFDest, fiscal::Money::parse("50.00"));
  const fiscal::TICMSTot& total = devolucao->Total.ICMSTot;
  EXPECT_EQ(total.vICMS, fiscal::Money::parse("6.00"));
  EXPECT_EQ(total.vICMSUFDest, fiscal::Money::parse("3.00"));
  EXPECT_EQ(total.vFCPUFDest, fiscal::Money::parse("1.00"));
  EXPECT_EQ(total.vNF, fiscal::Money::parse("50.00"));
  EXPECT_DOUBLE_EQ(coluna(std::stoi(n), "valor_total").toDouble(), 50);
}

// Without an answer from the authority the operator reads what happened and what to do first,
// then the technical detail.
TEST_F(EmissorEmissaoTest, ASendWithoutAnAnswerSaysWhatComesNext) {
  apptest::inserePedido(database(), 1);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  simulador_->fail("NFeAutorizacao4", Fault::closed());
  const Saida semResposta = roda({"enviar", "1"});
  EXPECT_EQ(semResposta.codigo, 2);
  ASSERT_FALSE(semResposta.linhas.empty());
  EXPECT_THAT(semResposta.linhas.front(),
              ::testing::StartsWith("Não foi possível comunicar com a SEFAZ ("));
  EXPECT_THAT(semResposta.linhas.front(),
              HasSubstr("). A NF-e nº 1 do pedido 1 será consultada antes de um novo envio; tente "
                        "de novo em alguns minutos. | "));
  EXPECT_THAT(semResposta.linhas.front(), HasSubstr("Erro Interno: "));
  // The query that comes first fails the same way.
  simulador_->fail("NFeConsultaProtocolo4", Fault::closed());
  const Saida consulta = roda({"enviar", "1"});
  EXPECT_EQ(consulta.codigo, 2);
  EXPECT_THAT(consulta.linhas.front(),
              ::testing::StartsWith("Não foi possível comunicar com a SEFAZ ("));
  EXPECT_EQ(roda({"enviar", "1"}).valor("status"), "100");
}

TEST_F(EmissorEmissaoTest, ListsNumbersQueriesAndVoids) {
  for (int id : {1, 2})
    apptest::inserePedido(database(), id);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  const Saida lista = roda({"localizar", "15/03/2024", "15/03/2024"});
  ASSERT_EQ(lista.codigo, 0) << lista.erros;
  ASSERT_GE(lista.linhas.size(), 2u);
  EXPECT_THAT(lista.linhas[0], HasSubstr("pedido=1 numero=000001 chave=35"));
  EXPECT_THAT(lista.linhas[0], HasSubstr(" status= situacao=Não enviada cliente="));
  EXPECT_THAT(lista.linhas[1],
              HasSubstr("pedido=2 numero= chave= status= situacao=Não validada cliente=CLIENTE"));

  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "1");
  const Saida invalido = roda({"numero", "55", "12a"});
  EXPECT_EQ(invalido.codigo, 1);
  EXPECT_EQ(invalido.linhas.front(), "Número da NFe inválido!");
  // Skipping numbers loses them: without --responder sim the question is answered no, and the
  // tool says how to answer yes (from a folder outside the program's, naming it whole).
  const Saida semResposta = rodaEm(pasta_.path(), {"numero", "55", "40"});
  EXPECT_EQ(semResposta.codigo, 1);
  EXPECT_THAT(semResposta.linhas,
              ::testing::ElementsAre(
                  "Os números 2 a 40 ficarão sem uso. Confirma?",
                  "Respondido não. Para responder sim, repita o comando com --responder sim: " +
                      std::string(EMISSOR_EMISSAO_TOOL) + " --responder sim --pasta " +
                      pasta_.path().string() + " --usuario MARIA numero 55 40",
                  "numero=1", ::testing::StartsWith("estagio=")));
  // Told yes, the counter moves and the tool names the gap with the command that voids it.
  const Saida pulados = rodaEm(pasta_.path(), {"--responder", "sim", "numero", "55", "40"});
  EXPECT_EQ(pulados.codigo, 0);
  EXPECT_EQ(pulados.valor("numero"), "40");
  EXPECT_THAT(pulados.linhas,
              ::testing::Contains(::testing::AllOf(
                  ::testing::StartsWith("Os números 2 a 40 ficaram sem uso: se não foram emitidos "
                                        "em outro sistema, inutilize-os na SEFAZ com " +
                                        std::string(EMISSOR_EMISSAO_TOOL) + " --pasta " +
                                        pasta_.path().string() +
                                        " --usuario MARIA inutilizar 11222333000181 55 1 "),
                  ::testing::EndsWith(" 2 40 'Numeração pulada na alteração do número'"))));
  const Saida abaixo = roda({"numero", "55", "39"});
  EXPECT_EQ(abaixo.codigo, 1);
  EXPECT_EQ(abaixo.valor("numero"), "40");
  EXPECT_EQ(roda({"--responder", "nao", "numero", "55", "39"}).valor("numero"), "40");

  const Saida status = roda({"status"});
  EXPECT_EQ(status.codigo, 0);
  EXPECT_THAT(status.linhas.front(), HasSubstr("107"));

  const Saida consulta = roda({"consultar", "1"});  // not sent: the authority does not know it
  EXPECT_EQ(consulta.codigo, 1);
  EXPECT_THAT(consulta.linhas,
              ::testing::Contains("O Registro seleconado ainda não foi enviado ou não foi "
                                  "localizado na SEFAZ!"));

  const Saida recibo = roda({"recibo", "351000000001234"});
  EXPECT_EQ(recibo.codigo, 0);
  EXPECT_THAT(recibo.linhas,
              ::testing::Contains("resposta=Recibo 351000000001234: Lote não localizado "
                                  "(situação 106)."));

  const Saida curta = roda({"inutilizar", "11222333000181", "55", "1", "24", "41", "45", "curta"});
  EXPECT_EQ(curta.codigo, 1);
  EXPECT_EQ(curta.linhas.front(), "A justificativa deve ter de 15 a 255 caracteres (tem 5).");
  // A range above the next number asks first: answered no, nothing is voided.
  const Saida recusada = roda({"--responder", "nao", "inutilizar", "11.222.333/0001-81", "55", "1",
                               "24", "43", "45", "Numeração perdida na troca do sistema"});
  EXPECT_EQ(recusada.codigo, 1);
  EXPECT_THAT(recusada.linhas,
              ::testing::Contains(std::string("Os números 41 a 42 ficarão sem uso. Confirma?")));
  EXPECT_THAT(simulador_->exchanges("NFeInutilizacao4"), IsEmpty());
  const Saida inutilizada = roda({"inutilizar", "11.222.333/0001-81", "55", "1", "24", "41", "45",
                                  "Numeração perdida na troca do sistema"});
  EXPECT_EQ(inutilizada.codigo, 0) << inutilizada.erros;
  // The answer as the operator reads it, never the message's XML.
  const auto resposta =
      fiscal::testing::sim::parse(simulador_->exchanges("NFeInutilizacao4").back().answer);
  const std::string protocolo = fiscal::testing::sim::field(resposta.get(), "nProt");
  EXPECT_THAT(inutilizada.linhas,
              ::testing::Contains(::testing::StartsWith(
                  "resposta=Números 41 a 45 da série 1, modelo 55: Inutilização de número "
                  "homologado (situação 102). Protocolo " +
                  protocolo + ", de ")));
  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "45");
  // The range is kept: the list of its day shows it, and a range holding one of its numbers is
  // refused before anything is sent.
  const std::string recebida = fiscal::testing::sim::field(resposta.get(), "dhRecbto");
  const std::string dia =
      recebida.substr(8, 2) + "/" + recebida.substr(5, 2) + "/" + recebida.substr(0, 4);
  const Saida doDia = roda({"localizar", dia, dia});
  EXPECT_EQ(doDia.codigo, 0) << doDia.erros;
  EXPECT_THAT(doDia.linhas,
              ::testing::Contains(::testing::StartsWith(
                  "inutilizados=41-45 modelo=55 serie=1 protocolo=" + protocolo + " data=")));
  const Saida repetida = roda({"inutilizar", "11222333000181", "55", "1", "24", "44", "46",
                               "Numeração perdida na troca do sistema"});
  EXPECT_EQ(repetida.codigo, 1);
  ASSERT_FALSE(repetida.linhas.empty());
  EXPECT_THAT(repetida.linhas.front(),
              ::testing::StartsWith("Não é possível inutilizar os números 44 a 46 da série 1, "
                                    "modelo 55: a SEFAZ já inutilizou os números 41 a 45 da série "
                                    "1 (protocolo " +
                                    protocolo + ", de "));
  EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), 1u);
}

// A voiding killed after the authority homologated the range and before it was kept: asked
// again, the authority refuses the range as voided already, and the answer saved when it
// homologated it keeps the range with that protocol and moves the counter past it (exit 0).
TEST_F(EmissorEmissaoTest, AVoidingKilledBeforeItWasKeptIsKeptWhenAskedAgain) {
  const std::vector<std::string> inutilizar = {
      "inutilizar", "11222333000181",
      "55",         "1",
      "26",         "1",
      "3",          "Numeração pulada por falha do sistema"};
  ::setenv("EMISSOR_EMISSAO_INTERROMPER", "registro", 1);
  const Saida morta = roda(inutilizar);
  ::unsetenv("EMISSOR_EMISSAO_INTERROMPER");
  EXPECT_EQ(morta.codigo, 128);  // killed by the signal, there
  ASSERT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), 1u);
  const auto homologada =
      fiscal::testing::sim::parse(simulador_->exchanges("NFeInutilizacao4").back().answer);
  ASSERT_EQ(fiscal::testing::sim::field(homologada.get(), "cStat"), "102");
  const std::string protocolo = fiscal::testing::sim::field(homologada.get(), "nProt");
  EXPECT_EQ(scalar(q("select count(*) from nfe_inutilizacao")), q("0"));

  const Saida retomada = roda(inutilizar);
  EXPECT_EQ(retomada.codigo, 0) << retomada.erros;
  EXPECT_THAT(simulador_->exchanges("NFeInutilizacao4").back().answer,
              HasSubstr("<cStat>563</cStat>"));
  EXPECT_THAT(retomada.linhas,
              ::testing::Contains(::testing::AllOf(
                  ::testing::StartsWith("resposta=A SEFAZ já tinha inutilizado os números 1 a 3 "
                                        "da série 1, modelo 55 (protocolo " +
                                        protocolo + ", de "),
                  ::testing::EndsWith("); a inutilização foi registrada agora."))));
  EXPECT_EQ(scalar(q("select list(numero_inicial || '-' || numero_final || ' ' || protocolo || "
                     "' ' || ambiente) from nfe_inutilizacao")),
            q("1-3 %1 1").arg(q(protocolo.c_str())));
  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "3");
  // Kept, the range is refused before anything is sent.
  EXPECT_EQ(roda(inutilizar).codigo, 1);
  EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), 2u);
}

// A voiding never takes a number a note used, nor a reversed range, nor a year in another form:
// each is refused (exit 1) with a sentence before anything is sent, and the counter stays. The
// list names each note's situation in words beside its code.
TEST_F(EmissorEmissaoTest, RefusesToVoidUsedNumbersAndSaysEachNotesSituation) {
  for (int id : {1, 2})
    apptest::inserePedido(database(), id);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  ASSERT_EQ(roda({"enviar", "1"}).valor("status"), "100");
  const std::string justificativa = "Numeração perdida na troca do sistema";
  const struct {
    const char* nome;
    std::vector<std::string> faixa;  // year, first, last
    const char* mensagem;
  } casos[] = {
      {"the authorised number",
       {"26", "1", "1"},
       "Não é possível inutilizar o número 1 da série 1, modelo 55: o número 1 (NF-e "
       "autorizada, pedido 1) já foi usado."},
      {"a range around it",
       {"2026", "1", "5"},
       "Não é possível inutilizar os números 1 a 5 da série 1, modelo 55: o número 1 (NF-e "
       "autorizada, pedido 1) já foi usado."},
      {"start above the end",
       {"26", "30", "25"},
       "A faixa inicial (30) é maior que a faixa final (25). Informe o menor número primeiro."},
      {"a year of three digits",
       {"226", "2", "2"},
       "Ano inválido: \"226\". Informe o ano com dois dígitos (26) ou quatro (2026)."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida recusada = roda({"inutilizar", "11222333000181", "55", "1", c.faixa[0], c.faixa[1],
                                 c.faixa[2], justificativa});
    EXPECT_EQ(recusada.codigo, 1);
    ASSERT_FALSE(recusada.linhas.empty());
    EXPECT_EQ(recusada.linhas.front(), c.mensagem);
  }
  EXPECT_THAT(simulador_->exchanges("NFeInutilizacao4"), IsEmpty());
  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "1");
  // A four-digit year goes as its last two digits.
  ASSERT_EQ(
      roda({"inutilizar", "11222333000181", "55", "1", "2026", "2", "3", justificativa}).codigo, 0);
  EXPECT_THAT(simulador_->exchanges("NFeInutilizacao4").back().message, HasSubstr("<ano>26</ano>"));
  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "3");

  ASSERT_EQ(roda({"cancelar", "1", "Cliente desistiu da compra"}).codigo, 0);
  const Saida cancelada =
      roda({"inutilizar", "11222333000181", "55", "1", "26", "1", "1", justificativa});
  EXPECT_EQ(cancelada.codigo, 1);
  EXPECT_THAT(cancelada.linhas.front(), HasSubstr("o número 1 (NF-e cancelada, pedido 1)"));
  const Saida lista = roda({"localizar", "15/03/2024", "15/03/2024"});
  ASSERT_EQ(lista.codigo, 0) << lista.erros;
  ASSERT_EQ(lista.linhas.size(), 2u);
  EXPECT_THAT(lista.linhas[0], HasSubstr("pedido=1 numero=000001 chave=35"));
  EXPECT_THAT(lista.linhas[0], HasSubstr(" status=135 situacao=Cancelada cliente="));

  // Dates the list cannot take are refused, saying what is wrong.
  const struct {
    const char* de;
    const char* ate;
    const char* mensagem;
  } datas[] = {
      {"31/02/2024", "15/03/2024",
       "Data inválida: \"31/02/2024\". Informe a data como dd/mm/aaaa."},
      {"15/03/2024", "março", "Data inválida: \"março\". Informe a data como dd/mm/aaaa."},
      {"16/03/2024", "15/03/2024",
       "A data inicial (16/03/2024) é posterior à data final (15/03/2024). Informe primeiro a "
       "data mais antiga."},
  };
  for (const auto& d : datas) {
    SCOPED_TRACE(d.mensagem);
    const Saida recusada = roda({"localizar", d.de, d.ate});
    EXPECT_EQ(recusada.codigo, 1);
    EXPECT_THAT(recusada.linhas, ::testing::ElementsAre(d.mensagem));
  }
}

// The send killed at one point and run again ends with one authorisation and no second note. Each
// point is a case of its own: a case runs the driver three times.
struct PontoDeInterrupcao {
  const char* ponto;     // the driver's stage, or "autoridade" (killed while the answer is held)
  bool autorizadaAntes;  // whether the authority authorised the note before the kill
};

void PrintTo(const PontoDeInterrupcao& ponto, std::ostream* saida) {
  *saida << ponto.ponto;
}

class EmissorEmissaoInterrompidoTest : public EmissorEmissaoTest,
                                       public ::testing::WithParamInterface<PontoDeInterrupcao> {};

TEST_P(EmissorEmissaoInterrompidoTest, ASendKilledThereEndsWithOneAuthorisation) {
  const PontoDeInterrupcao& p = GetParam();
  const int pedido = 1;
  apptest::inserePedido(database(), pedido);
  const Saida validada = roda({"validar", std::to_string(pedido)});
  ASSERT_EQ(validada.codigo, 0) << validada.erros;
  const std::string chave = validada.valor("chave");
  const QString numero = coluna(pedido, "numero_doc");

  if (std::string(p.ponto) == "autoridade") {
    simulador_->fail("NFeAutorizacao4", Fault::late(fiscal::testing::kReplyNeverAwaited));
    const std::size_t antes = simulador_->exchanges("NFeAutorizacao4").size();
    database().close();
    {
      testsupport::BackgroundProcess envio({EMISSOR_EMISSAO_TOOL, "--pasta", pasta_.path().string(),
                                            "enviar", std::to_string(pedido)});
      ASSERT_TRUE(simulador_->waitFor("NFeAutorizacao4", antes + 1,
                                      std::chrono::seconds(testsupport::kToolTimeOutSeconds)));
      EXPECT_EQ(envio.killNow(), SIGKILL);
    }
    database().open(settings());
  } else {
    ::setenv("EMISSOR_EMISSAO_INTERROMPER", p.ponto, 1);
    const Saida morta = roda({"enviar", std::to_string(pedido)});
    ::unsetenv("EMISSOR_EMISSAO_INTERROMPER");
    EXPECT_EQ(morta.codigo, 128);  // killed by the signal, there
  }
  EXPECT_EQ(simulador_->authorization(chave).has_value(), p.autorizadaAntes);

  const Saida retomada = roda({"enviar", std::to_string(pedido)});
  ASSERT_EQ(retomada.codigo, 0) << retomada.erros;
  EXPECT_EQ(retomada.valor("status"), "100");
  EXPECT_EQ(retomada.valor("chave"), chave);
  EXPECT_EQ(coluna(pedido, "numero_doc"), numero);
  ASSERT_TRUE(simulador_->authorization(chave).has_value());
  EXPECT_EQ(retomada.valor("protocolo"), simulador_->authorization(chave)->nProt);
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
  EXPECT_EQ(scalar(q("select count(*) from nfe_envio where concluido = 'N'")), q("0"));
  app::nfe::DadosEmissaoBanco dados(database(), create());
  EXPECT_THAT(dados.xmlGuardado(QString::fromStdString(chave)).value_or(""), HasSubstr("<nfeProc"));
  // One number for the order, none skipped or taken twice.
  EXPECT_EQ(scalar(q("select numero_doc from nfe_numero where modelo = '55' and ambiente = 1")),
            QString::number(pedido));
  // No note was refused as a duplicate: every batch carried a note the authority did not hold.
  for (const auto& troca : simulador_->exchanges("NFeAutorizacao4"))
    EXPECT_THAT(troca.answer, Not(HasSubstr("<cStat>204</cStat>")));
}

INSTANTIATE_TEST_SUITE_P(
    Pontos, EmissorEmissaoInterrompidoTest,
    ::testing::Values(PontoDeInterrupcao{"selecao", false}, PontoDeInterrupcao{"carga", false},
                      PontoDeInterrupcao{"lote", false}, PontoDeInterrupcao{"diario", false},
                      PontoDeInterrupcao{"envio", false}, PontoDeInterrupcao{"recepcao", false},
                      PontoDeInterrupcao{"autoridade", true}, PontoDeInterrupcao{"registro", true},
                      PontoDeInterrupcao{"combustivel", true}, PontoDeInterrupcao{"fim", true}),
    [](const ::testing::TestParamInfo<PontoDeInterrupcao>& caso) {
      return std::string(caso.param.ponto);
    });

}  // namespace

// The company's NFC-e left in contingency sent again, a line per order with its key, status and
// lot and the roll printed into a file: an exchange that fails leaves its order without a key
// and the run failed, and the next run finds the note at the authority and records it.
TEST_F(EmissorEmissaoTest, SendsTheNFCeLeftInContingency) {
  testsupport::writeFile(pasta_ / "FiscalNFeServicos.ini",
                         simulador_->servicesTable("NFCe_SP_P") +
                             "URL-QRCode_2.00=https://nfce.sp.example/qrcode\n"
                             "URL-ConsultaNFCe_2.00=https://nfce.sp.example/consulta\n");
  database().execute(
      q("update config set nfe_token = 'CSC-DE-TESTE-0123456789', "
        "nfe_idtoken = '000001' where id_empresa = 1"));
  for (const int id : {1, 2}) {
    apptest::inserePedido(database(), id);
    database().execute(q("update pedido set modelo = '65', nfe_tipoemiss = 2 where id = :id"),
                       {id});
    database().execute(q("insert into pedido_formapag (id, idpedido, id_formapag_cupom, "
                         "vincular, tipo_documento, descricao, valor, troco) values (:id, "
                         ":pedido, 1, 'N', 0, 'DINHEIRO', 130, 0)"),
                       {id, id});
  }
  const auto linhaDo = [](const Saida& saida, int pedido) {
    for (const std::string& linha : saida.linhas)
      if (linha.rfind("pedido=" + std::to_string(pedido) + " ", 0) == 0) return linha;
    return std::string();
  };

  simulador_->fail("NFeAutorizacao4", Fault::http(500));
  const Saida primeira = roda({"contingencia"});
  EXPECT_EQ(primeira.codigo, 2) << primeira.erros;
  EXPECT_THAT(primeira.linhas.front(), HasSubstr("Situação do envio desconhecida"));
  EXPECT_EQ(linhaDo(primeira, 1), "pedido=1 chave= cStat= lote=");
  EXPECT_THAT(linhaDo(primeira, 2), HasSubstr(" cStat=100 lote=1"));
  EXPECT_EQ(coluna(2, "chave_nfe").toStdString(), simulador_->authorizations().at(0).key);

  const Saida segunda = roda({"contingencia"});
  ASSERT_EQ(segunda.codigo, 0) << segunda.erros;
  EXPECT_THAT(linhaDo(segunda, 1), HasSubstr(" cStat=100 lote=1"));
  EXPECT_EQ(linhaDo(segunda, 2), "");  // already sent
  EXPECT_EQ(simulador_->authorizations().size(), 2u);
  EXPECT_TRUE(fs::exists(segunda.valor("impressao")));

  // Nothing left: done, and nothing sent.
  const Saida terceira = roda({"contingencia"});
  EXPECT_EQ(terceira.codigo, 0) << terceira.erros;
  EXPECT_EQ(simulador_->authorizations().size(), 2u);
}

namespace {

// The events of the order's note that the authority registered (with a protocol), of one type.
std::vector<AuthoritySimulator::Event> registrados(const AuthoritySimulator& simulador,
                                                   const std::string& chave,
                                                   const std::string& tipo) {
  std::vector<AuthoritySimulator::Event> eventos;
  for (const auto& evento : simulador.events())
    if (evento.key == chave && evento.tpEvento == tipo && !evento.nProt.empty())
      eventos.push_back(evento);
  return eventos;
}

// Why the file does not hold to the schema; empty when it does.
std::string xmllint(const fs::path& arquivo, const std::string& schema) {
  const auto resultado =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / schema).string(), arquivo.string()});
  return resultado.exitCode == 0 ? std::string() : resultado.errors;
}

// A cancellation or a correction letter whose answer got lost, or whose run was killed after the
// event was journaled or after the authority registered it, is settled by the next run: one event
// at the authority, recorded once here, never a duplicate asked for again. Each way of losing it
// is a case of its own.
struct EventoPerdido {
  const char* nome;
  const char* tipo;         // "110111" cancellation, "110110" correction letter
  const char* interrupcao;  // the stage the first run is killed at; null: its answer is lost
  bool registradoAntes;     // whether the authority registered the event in the first run
  bool consultar;           // settled by "consultar" instead of the same command again
  bool consultaFalha;       // the query that settles it first answers 656 (nothing shown)
};

void PrintTo(const EventoPerdido& caso, std::ostream* saida) {
  *saida << caso.nome;
}

class EmissorEmissaoEventoPerdidoTest : public EmissorEmissaoTest,
                                        public ::testing::WithParamInterface<EventoPerdido> {};

}  // namespace

TEST_P(EmissorEmissaoEventoPerdidoTest, IsSettledByTheNextRun) {
  if (!testsupport::requireProgram("xmllint")) return;
  const std::string justificativa = "Cliente desistiu da compra";
  const std::string correcao = "Endereço de entrega: Rua da Mooca, 50";
  const EventoPerdido& c = GetParam();
  const int pedido = 1;
  apptest::inserePedido(database(), pedido);
  ASSERT_EQ(roda({"validar", std::to_string(pedido)}).codigo, 0);
  const Saida enviada = roda({"enviar", std::to_string(pedido)});
  ASSERT_EQ(enviada.codigo, 0) << enviada.erros;
  const std::string chave = enviada.valor("chave");
  const bool cancela = std::string(c.tipo) == "110111";
  const std::vector<std::string> comando =
      cancela ? std::vector<std::string>{"cancelar", std::to_string(pedido), justificativa}
              : std::vector<std::string>{"cce", std::to_string(pedido), correcao};

  if (c.interrupcao == nullptr) {
    simulador_->fail("NFeRecepcaoEvento4", Fault::lostAnswer());
    const Saida perdida = roda(comando);
    EXPECT_EQ(perdida.codigo, 2);
    EXPECT_EQ(perdida.valor("estagio"), "postagem");
  } else {
    ::setenv("EMISSOR_EMISSAO_INTERROMPER", c.interrupcao, 1);
    const Saida morta = roda(comando);
    ::unsetenv("EMISSOR_EMISSAO_INTERROMPER");
    EXPECT_EQ(morta.codigo, 128);
  }
  EXPECT_EQ(registrados(*simulador_, chave, c.tipo).size(), c.registradoAntes ? 1u : 0u);
  EXPECT_EQ(scalar(q("select count(*) from nfe_evento_envio where concluido = 'N'")), q("1"));
  EXPECT_EQ(coluna(pedido, "cancelado"), q("N"));
  std::string journaled;
  {
    QSqlQuery xml = database().execute(q("select xml from nfe_evento_envio where chave_nfe = :c"),
                                       {QString::fromStdString(chave)});
    ASSERT_TRUE(xml.next());
    journaled = xml.value(0).toByteArray().toStdString();
  }
  const std::size_t postados = simulador_->exchanges("NFeRecepcaoEvento4").size();
  if (c.consultaFalha) simulador_->fail("NFeConsultaProtocolo4", Fault::status(656));

  const Saida retomada =
      roda(c.consultar ? std::vector<std::string>{"consultar", std::to_string(pedido)} : comando);
  ASSERT_EQ(retomada.codigo, 0) << retomada.erros;
  // The duplicate (573) is settled, never reported: no status field of the output holds it and no
  // line is its rejection.
  for (const char* campo : {"cStat", "status"})
    EXPECT_THAT(retomada.valores(campo), Not(::testing::Contains("573"))) << campo;
  EXPECT_THAT(retomada.linhas, Not(::testing::Contains(HasSubstr("Duplicidade de Evento"))));
  if (c.consultaFalha) {
    EXPECT_THAT(simulador_->exchanges("NFeRecepcaoEvento4").back().answer,
                HasSubstr("<cStat>573</cStat>"));
  }
  if (!c.consultar) {
    EXPECT_THAT(retomada.linhas,
                ::testing::Contains(cancela ? "NFe cancelada com sucesso"
                                            : "Carta de correção enviada com sucesso"));
  }
  const auto trocas = simulador_->exchanges("NFeRecepcaoEvento4");
  if (c.registradoAntes && !c.consultaFalha) {
    EXPECT_EQ(trocas.size(), postados);  // settled by the query: nothing posted again
  } else {
    // Posted again as it was signed and journaled.
    ASSERT_EQ(trocas.size(), postados + 1);
    EXPECT_EQ(trocas.back().message, journaled);
  }
  const auto eventos = registrados(*simulador_, chave, c.tipo);
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(scalar(q("select count(*) from nfe_evento where chave_nfe = '%1' and tp_evento = "
                     "'%2'")
                       .arg(QString::fromStdString(chave), q(c.tipo))),
            q("1"));
  EXPECT_EQ(scalar(q("select protocolo from nfe_evento where chave_nfe = '%1'")
                       .arg(QString::fromStdString(chave)))
                .trimmed()
                .toStdString(),
            eventos[0].nProt);
  EXPECT_EQ(scalar(q("select count(*) from nfe_evento_envio where concluido = 'N'")), q("0"));
  const auto cancelamento =
      app::nfe::DadosEmissaoBanco(database(), create()).cancelamento(QString::fromStdString(chave));
  if (cancela) {
    EXPECT_EQ(coluna(pedido, "status_nfe"), q("135"));
    EXPECT_EQ(coluna(pedido, "cancelado"), q("S"));
    ASSERT_TRUE(cancelamento.has_value());
    testsupport::writeFile(pasta_ / "evento.xml", cancelamento->xml);
    EXPECT_EQ(xmllint(pasta_ / "evento.xml", "procEventoCancNFe_v1.00.xsd"), "");
  } else {
    EXPECT_EQ(coluna(pedido, "cancelado"), q("N"));
    {
      QSqlQuery xml = database().execute(q("select xml from nfe_evento where chave_nfe = :c"),
                                         {QString::fromStdString(chave)});
      ASSERT_TRUE(xml.next());
      testsupport::writeFile(pasta_ / "evento.xml", xml.value(0).toByteArray().toStdString());
    }
    EXPECT_EQ(xmllint(pasta_ / "evento.xml", "procCCeNFe_v1.00.xsd"), "");
    // The next letter takes the next number.
    const Saida proxima = roda({"cce", std::to_string(pedido), "Peso bruto dos volumes: 4,25 kg"});
    ASSERT_EQ(proxima.codigo, 0) << ::testing::PrintToString(proxima.linhas);
    EXPECT_EQ(scalar(q("select max(n_seq_evento) from nfe_evento where chave_nfe = '%1'")
                         .arg(QString::fromStdString(chave))),
              q("2"));
    EXPECT_EQ(registrados(*simulador_, chave, c.tipo).size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EmissorEmissaoEventoPerdidoTest,
    ::testing::Values(
        EventoPerdido{"CancelamentoRespostaPerdida", "110111", nullptr, true, false, false},
        EventoPerdido{"CancelamentoInterrompidoAposORegistro", "110111", "registro", true, true,
                      false},
        EventoPerdido{"CancelamentoInterrompidoAntesDaPostagem", "110111", "postagem", false, false,
                      false},
        EventoPerdido{"CartaRespostaPerdida", "110110", nullptr, true, false, false},
        EventoPerdido{"CartaInterrompidaAposORegistro", "110110", "registro", true, false, false},
        EventoPerdido{"CartaInterrompidaAntesDaPostagem", "110110", "postagem", false, true, false},
        // Posted again, the duplicate (573) is settled by the query that follows.
        EventoPerdido{"CartaRespostaPerdidaSemConsulta", "110110", nullptr, true, false, true},
        EventoPerdido{"CancelamentoRespostaPerdidaSemConsulta", "110111", nullptr, true, false,
                      true}),
    [](const ::testing::TestParamInfo<EventoPerdido>& caso) {
      return std::string(caso.param.nome);
    });

// A cancellation registered at the authority from elsewhere is recorded by the next query of the
// note, as a cancellation of this program would be.
TEST_F(EmissorEmissaoTest, ACancellationRegisteredElsewhereIsRecordedByTheQuery) {
  if (!testsupport::requireProgram("xmllint")) return;
  apptest::inserePedido(database(), 1);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  const Saida enviada = roda({"enviar", "1"});
  ASSERT_EQ(enviada.codigo, 0) << enviada.erros;
  const std::string chave = enviada.valor("chave");
  const std::string protocolo = simulador_->registerEvent(chave, "110111", "Cancelamento");

  const Saida consulta = roda({"consultar", "1"});
  ASSERT_EQ(consulta.codigo, 0) << consulta.erros;
  EXPECT_EQ(consulta.valor("status"), "135");
  EXPECT_EQ(consulta.valor("cancelado"), "S");
  app::nfe::DadosEmissaoBanco dados(database(), create());
  const auto cancelamento = dados.cancelamento(QString::fromStdString(chave));
  ASSERT_TRUE(cancelamento.has_value());
  EXPECT_EQ(cancelamento->protocolo.toStdString(), protocolo);
  testsupport::writeFile(pasta_ / "evento.xml", cancelamento->xml);
  EXPECT_EQ(xmllint(pasta_ / "evento.xml", "procEventoCancNFe_v1.00.xsd"), "");
  // Recorded once: the next query changes nothing, and a cancellation is refused.
  ASSERT_EQ(roda({"consultar", "1"}).codigo, 0);
  EXPECT_EQ(scalar(q("select count(*) from nfe_evento")), q("1"));
  const Saida cancelar = roda({"cancelar", "1", "Cliente desistiu da compra"});
  EXPECT_EQ(cancelar.codigo, 1);
  EXPECT_EQ(cancelar.linhas.front(), "A NF-e do pedido 1 já está cancelada.");
}

// An answer about another note records nothing on the order and leaves its journal row open,
// whether it answers the batch or the query; the clean answer that follows authorises it.
TEST_F(EmissorEmissaoTest, AnAnswerAboutAnotherNoteIsRefused) {
  for (const int id : {1, 2})
    apptest::inserePedido(database(), id);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  const std::string outra = roda({"enviar", "1"}).valor("chave");
  ASSERT_TRUE(simulador_->authorization(outra).has_value());
  const std::string chave = roda({"validar", "2"}).valor("chave");
  const std::string recusa = "Protocolo recebido é de outra NF-e: " + outra;
  const struct {
    const char* nome;
    const char* servico;
    const char* comando;
  } casos[] = {
      {"synchronous answer of the batch", "NFeAutorizacao4", "enviar"},
      {"query of the open row before a send", "NFeConsultaProtocolo4", "enviar"},
      {"query of the order", "NFeConsultaProtocolo4", "consultar"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    simulador_->fail(c.servico, simulador_->answerAbout(outra));
    const Saida recusada = roda({c.comando, "2"});
    EXPECT_EQ(recusada.codigo, 1) << recusada.erros;
    EXPECT_THAT(recusada.linhas, ::testing::Contains(HasSubstr(recusa)));
    EXPECT_EQ(recusada.valor("status"), "");
    EXPECT_EQ(recusada.valor("protocolo"), "");
    EXPECT_EQ(scalar(q("select concluido from nfe_envio where chave_nfe = '%1'")
                         .arg(QString::fromStdString(chave)))
                  .trimmed(),
              q("N"));
  }
  EXPECT_FALSE(simulador_->authorization(chave).has_value());

  const Saida autorizada = roda({"enviar", "2"});
  ASSERT_EQ(autorizada.codigo, 0) << autorizada.erros;
  EXPECT_EQ(autorizada.valor("status"), "100");
  ASSERT_TRUE(simulador_->authorization(chave).has_value());
  EXPECT_EQ(autorizada.valor("protocolo"), simulador_->authorization(chave)->nProt);
}

// "Duplicate" (204) that the query does not confirm (217) keeps the note sendable: nothing
// recorded, its row open; the next send asks again and posts the same signed note.
TEST_F(EmissorEmissaoTest, ADuplicateTheAuthorityDoesNotConfirmKeepsTheNoteSendable) {
  apptest::inserePedido(database(), 1);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  simulador_->fail("NFeAutorizacao4", simulador_->duplicateAnswer());
  const Saida duplicada = roda({"enviar", "1"});
  EXPECT_EQ(duplicada.codigo, 2) << ::testing::PrintToString(duplicada.linhas);
  EXPECT_THAT(duplicada.linhas, ::testing::Contains(HasSubstr("ainda não confirma a nota")));
  EXPECT_EQ(duplicada.valor("status"), "");
  EXPECT_EQ(scalar(q("select count(*) from nfe_envio where concluido = 'N'")), q("1"));

  const Saida autorizada = roda({"enviar", "1"});
  ASSERT_EQ(autorizada.codigo, 0) << ::testing::PrintToString(autorizada.linhas);
  EXPECT_EQ(autorizada.valor("status"), "100");
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
  std::vector<std::string> lotes;
  for (const auto& pedido : simulador_->server().requests())
    if (pedido.path == "/ws/NFeAutorizacao4.asmx") {
      const std::size_t inicio = pedido.body.find("<NFe");
      lotes.push_back(pedido.body.substr(inicio, pedido.body.find("</NFe>") + 6 - inicio));
    }
  ASSERT_EQ(lotes.size(), 2u);
  EXPECT_EQ(lotes[0], lotes[1]);
}

// After a run of sends whose answers got lost, every note stays open in the database's send
// journal until a later send or query settles it. That journal is the only one: the component's
// own journal file is never written.
TEST_F(EmissorEmissaoTest, TheSendJournalEmptiesAsTheNotesAreSettled) {
  const fs::path diario = pasta_ / "Docs" / "EnviosPendentes.ini";
  for (const int id : {1, 2, 3}) {
    apptest::inserePedido(database(), id);
    ASSERT_EQ(roda({"validar", std::to_string(id)}).codigo, 0);
    simulador_->fail("NFeAutorizacao4", Fault::lostAnswer());
    EXPECT_EQ(roda({"enviar", std::to_string(id)}).codigo, 2);
  }
  EXPECT_FALSE(fs::exists(diario));
  EXPECT_EQ(scalar(q("select count(*) from nfe_envio where concluido = 'N'")), q("3"));

  EXPECT_EQ(roda({"enviar", "1"}).valor("status"), "100");
  EXPECT_EQ(roda({"consultar", "2"}).valor("status"), "100");
  simulador_->fail("NFeConsultaProtocolo4", Fault::closed());  // the query fails once
  EXPECT_EQ(roda({"enviar", "3"}).codigo, 2);
  EXPECT_EQ(scalar(q("select count(*) from nfe_envio where concluido = 'N'")), q("1"));
  EXPECT_EQ(roda({"enviar", "3"}).valor("status"), "100");

  EXPECT_FALSE(fs::exists(diario)) << testsupport::readFile(diario);
  EXPECT_EQ(scalar(q("select count(*) from nfe_envio where concluido = 'N'")), q("0"));
  EXPECT_EQ(simulador_->authorizations().size(), 3u);
}

// A letter number taken at the authority by a letter sent from elsewhere: that letter is recorded,
// this one refused as the duplicate it is, and the next letter takes the next number.
TEST_F(EmissorEmissaoTest, ALetterNumberTakenElsewhereIsRecordedAndTheNextLetterTakesTheNext) {
  apptest::inserePedido(database(), 1);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  const std::string chave = roda({"enviar", "1"}).valor("chave");
  const std::string outra = simulador_->registerEvent(chave, "110110", "Carta de Correcao");
  const std::string correcao = "Endereço de entrega: Rua da Mooca, 50";

  const Saida duplicada = roda({"cce", "1", correcao});
  EXPECT_EQ(duplicada.codigo, 1) << duplicada.erros;
  EXPECT_THAT(duplicada.linhas, ::testing::Contains("573 - Rejeição: Duplicidade de Evento"));
  EXPECT_EQ(scalar(q("select protocolo from nfe_evento where n_seq_evento = 1")).trimmed(),
            QString::fromStdString(outra));
  EXPECT_EQ(scalar(q("select count(*) from nfe_evento_envio where concluido = 'N'")), q("0"));

  const Saida carta = roda({"cce", "1", correcao});
  ASSERT_EQ(carta.codigo, 0) << carta.erros;
  EXPECT_EQ(scalar(q("select max(n_seq_evento) from nfe_evento")), q("2"));
  EXPECT_EQ(registrados(*simulador_, chave, "110110").size(), 2u);
}

// A command the tool suggests runs as printed from the folder where the user stands: the program
// is named by its path from there (below it, in it, or whole from elsewhere), also from a folder
// whose name the shell would otherwise read as an assignment or split.
TEST_F(EmissorEmissaoTest, SuggestedCommandsRunAsPrintedFromWhereTheUserStands) {
  const fs::path programa = EMISSOR_EMISSAO_TOOL;
  const std::string prefixo =
      "Respondido não. Para responder sim, repita o comando com --responder sim: ";
  // Copies of the program in folders of such names, below the test's folder.
  const auto copia = [&](const char* pasta) {
    fs::create_directories(pasta_ / pasta);
    fs::copy_file(programa, pasta_ / pasta / programa.filename());
    return pasta_ / pasta / programa.filename();
  };
  const fs::path comIgual = copia("X=1");
  const fs::path comEspaco = copia("caixa d'agua 2");
  const struct {
    const char* nome;
    fs::path pastaAtual;
    fs::path programa;
    std::string comoDigitado;
    const char* numero;
  } casos[] = {
      {"the project folder", programa.parent_path().parent_path(), programa,
       "./" + (programa.parent_path().filename() / programa.filename()).string(), "20"},
      {"the program folder", programa.parent_path(), programa, "./" + programa.filename().string(),
       "30"},
      {"elsewhere", pasta_.path(), programa, programa.string(), "40"},
      {"below, a folder with \"=\"", pasta_.path(), comIgual,
       "./X=1/" + programa.filename().string(), "50"},
      {"below, a folder with a blank and a quote", pasta_.path(), comEspaco,
       "'./caixa d'\\''agua 2/" + programa.filename().string() + "'", "60"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida perguntado = rodaEm(c.pastaAtual, {"numero", "55", c.numero}, c.programa);
    EXPECT_EQ(perguntado.codigo, 1);
    std::string sugerido;
    for (const std::string& linha : perguntado.linhas)
      if (linha.rfind(prefixo, 0) == 0) sugerido = linha.substr(prefixo.size());
    EXPECT_EQ(sugerido.rfind(c.comoDigitado + " --responder sim --pasta ", 0), 0u) << sugerido;
    const Saida repetido = colaEm(c.pastaAtual, sugerido);
    EXPECT_EQ(repetido.codigo, 0) << ::testing::PrintToString(repetido.linhas) << repetido.erros;
    EXPECT_EQ(repetido.valor("numero"), c.numero);
    // The voiding it then suggests runs as printed too.
    const std::string com = "inutilize-os na SEFAZ com ";
    std::string inutilizar;
    for (const std::string& linha : repetido.linhas)
      if (const std::size_t inicio = linha.find(com); inicio != std::string::npos)
        inutilizar = linha.substr(inicio + com.size());
    ASSERT_EQ(inutilizar.rfind(c.comoDigitado + " --pasta ", 0), 0u) << inutilizar;
    const Saida inutilizado = colaEm(c.pastaAtual, inutilizar);
    EXPECT_EQ(inutilizado.codigo, 0) << ::testing::PrintToString(inutilizado.linhas);
  }
  EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), 5u);
}

// With the authority out of reach every command that asks it something fails (2) with a sentence
// that says so first, and leaves the orders as they were; a query names the note by its own model
// and says that its situation did not change.
// A program folder that is not the demonstration's but holds what the authority simulator writes
// (as an earlier version let it write into programa/) sends nothing: every call to the authority
// is refused before a byte goes out, naming the files to remove, and nothing changes.
TEST_F(EmissorEmissaoTest, AFolderWithTheSimulatorsFilesOutsideTheDemonstrationSendsNothing) {
  for (const int id : {1, 2})
    apptest::inserePedido(database(), id);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  ASSERT_EQ(roda({"enviar", "1"}).valor("status"), "100");
  ASSERT_EQ(roda({"validar", "2"}).codigo, 0);
  fs::remove(pasta_ / fiscal::kMarcaDaDemonstracao);
  fs::create_directories(pasta_ / "simulador");
  const std::size_t trocas = simulador_->exchanges().size();

  const struct {
    const char* caso;
    std::vector<std::string> comando;
  } casos[] = {
      {"status", {"status"}},
      {"query", {"consultar", "1"}},
      {"send", {"enviar", "2"}},
      {"voiding",
       {"inutilizar", "11222333000181", "55", "1", "26", "3", "4",
        "Numeração perdida na troca do sistema"}},
      {"receipt", {"recibo", "351000000001234"}},
      {"correction letter", {"cce", "1", "Endereço de entrega: Rua da Mooca, 50"}},
      {"cancellation", {"cancelar", "1", "Cancelamento por erro na digitação do pedido"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Saida saida = roda(c.comando);
    EXPECT_EQ(saida.codigo, 1) << ::testing::PrintToString(saida.linhas) << saida.erros;
    EXPECT_THAT(saida.linhas,
                ::testing::Contains(::testing::AllOf(
                    ::testing::StartsWith("Nada foi enviado: a pasta do programa tem arquivos do "
                                          "simulador da SEFAZ"),
                    HasSubstr((pasta_ / "FiscalNFeServicos.ini").string() + ", " +
                              (pasta_ / "simulador/").string() + " e tente de novo"),
                    HasSubstr("./run.sh --demonstracao"))));
  }
  EXPECT_EQ(simulador_->exchanges().size(), trocas);
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_EQ(coluna(1, "cancelado"), q("N"));
  EXPECT_EQ(coluna(2, "status_nfe"), q(""));
  // What asks the authority nothing goes on as before.
  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "2");
  const Saida impressa = roda({"imprimir", "1"});
  EXPECT_EQ(impressa.codigo, 0) << ::testing::PrintToString(impressa.linhas);
}

TEST_F(EmissorEmissaoTest, WithTheAuthorityOutOfReachEveryCommandFailsAndChangesNothing) {
  for (const int id : {1, 2})
    apptest::inserePedido(database(), id);
  ASSERT_EQ(roda({"validar", "1"}).codigo, 0);
  ASSERT_EQ(roda({"enviar", "1"}).valor("status"), "100");
  ASSERT_EQ(roda({"validar", "2"}).codigo, 0);
  const struct {
    const char* servico;
    std::vector<std::string> comando;
    const char* depois;  // what the sentence says after the cause; "" to skip
  } casos[] = {
      {"NFeStatusServico4", {"status"}, ""},
      {"NFeConsultaProtocolo4",
       {"consultar", "1"},
       "). A situação da NF-e nº 1 do pedido 1 não foi alterada; tente de novo em alguns "
       "minutos. | "},
      {"NFeAutorizacao4",
       {"enviar", "2"},
       "). A NF-e nº 2 do pedido 2 será consultada antes de um novo envio; tente de novo em alguns "
       "minutos. | "},
      {"NFeInutilizacao4",
       {"inutilizar", "11222333000181", "55", "1", "26", "3", "4",
        "Numeração perdida na troca do sistema"},
       "). Os números 3 a 4 da série 1, modelo 55 não foram inutilizados; tente de novo em alguns "
       "minutos. | "},
      {"NFeRetAutorizacao4",
       {"recibo", "351000000001234"},
       "). Nada foi alterado; tente de novo em alguns minutos. | "},
      {"NFeRecepcaoEvento4",
       {"cce", "1", "Endereço de entrega: Rua da Mooca, 50"},
       "). A carta de correção da NF-e nº 1 do pedido 1 será consultada antes de um novo envio; "
       "tente de novo em alguns minutos. | "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.servico);
    simulador_->fail(c.servico, Fault::closed());
    const Saida saida = roda(c.comando);
    EXPECT_EQ(saida.codigo, 2) << ::testing::PrintToString(saida.linhas);
    ASSERT_FALSE(saida.linhas.empty());
    EXPECT_THAT(saida.linhas.front(),
                ::testing::StartsWith("Não foi possível comunicar com a SEFAZ ("));
    EXPECT_THAT(saida.linhas.front(), HasSubstr(c.depois));
    for (const std::string& linha : saida.linhas) {
      EXPECT_THAT(linha, Not(HasSubstr("NFCe")));
      EXPECT_THAT(linha, Not(HasSubstr("seleconado")));
    }
  }
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_EQ(coluna(1, "cancelado"), q("N"));
  EXPECT_EQ(coluna(2, "status_nfe"), q(""));
  EXPECT_EQ(roda({"numero", "55"}).valor("numero"), "2");
}

// Two workstations at one closed order of the program folder's database (its shared mode):
// `reabrir` of emissor-pedido at one and `validar` at the other, started together (each round the
// other first), a fixed number of rounds. Whichever reaches the order first, the other is refused
// (exit 1) in the program's words: a reopened order never keeps a validated note, a validated one
// stays closed, and no engine text reaches the operator.
TEST_F(EmissorEmissaoTest, ReopenRacingTheValidationEndsOneWay) {
  constexpr int kRodadas = 6;
  app::gravaFirebirdConf(pasta_.path());
  const auto comando = [&](const fs::path& programa, const char* verbo, int pedido) {
    return testsupport::runCommand({programa.string(), "--pasta", pasta_.path().string(),
                                    "--usuario", "MARIA", verbo, std::to_string(pedido)},
                                   {}, testsupport::kToolTimeOutSeconds);
  };
  int reabertos = 0;
  int validados = 0;
  for (int rodada = 1; rodada <= kRodadas; ++rodada) {
    SCOPED_TRACE(rodada);
    const int id = 20 + rodada;
    apptest::inserePedido(database(), id);
    testsupport::CommandResult reabre;
    testsupport::CommandResult valida;
    database().close();  // the embedded engine of this process holds the file while it is open
    {
      const std::function<void()> reabrir = [&] {
        reabre = comando(EMISSOR_PEDIDO_TOOL, "reabrir", id);
      };
      const std::function<void()> validar = [&] {
        valida = comando(EMISSOR_EMISSAO_TOOL, "validar", id);
      };
      std::thread primeiro(rodada % 2 == 1 ? reabrir : validar);
      std::thread segundo(rodada % 2 == 1 ? validar : reabrir);
      primeiro.join();
      segundo.join();
    }
    database().open(settings());
    const std::string ditos = reabre.output + reabre.errors + valida.output + valida.errors;
    const bool aberto = coluna(id, "confirmada") == q("N");
    const bool comNota = !coluna(id, "chave_nfe").isEmpty();
    EXPECT_FALSE(aberto && comNota) << ditos;
    EXPECT_EQ((reabre.exitCode == 0) + (valida.exitCode == 0), 1) << ditos;
    EXPECT_EQ(reabre.exitCode == 0 ? valida.exitCode : reabre.exitCode, 1) << ditos;
    EXPECT_EQ(aberto, reabre.exitCode == 0) << ditos;
    EXPECT_EQ(comNota, valida.exitCode == 0) << ditos;
    for (const char* motor : {"deadlock", "update conflicts", "concurrent update", "lock time"})
      EXPECT_EQ(ditos.find(motor), std::string::npos) << ditos;
    (aberto ? reabertos : validados) += 1;
  }
  std::printf("corrida reabrir x validar: rodadas=%d reabertos=%d validados=%d\n", kRodadas,
              reabertos, validados);
}
