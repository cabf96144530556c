// The emission workflow without its window, against the local authority simulator: the company's
// CNPJ is the test certificate's, the notes are signed with it, the DANFE is a recording stand-in
// that writes a PDF file when asked for one, and e-mail goes to a local SMTP server with
// STARTTLS.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/dm_fiscal.h"
#include "app/nfe/consultas_nfe.h"
#include "app/nfe/dados_emissao_banco.h"
#include "app/nfe/emissao_nfe.h"
#include "app/pedidos/contexto_pedido.h"
#include "app/tests/dm_torvane_fixture.h"
#include "app/tests/emissao_fixture.h"
#include "app/tests/statement_log.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/services/web_services.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/simulator_xml.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/process.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using app::nfe::Desfecho;
using app::nfe::Resultado;
using fiscal::testing::AuthoritySimulator;
using fiscal::testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// A DANFE layout that records what each print was asked with, and writes a small PDF file where
// the real one writes its PDF.
class DanfeDeTeste final : public fiscal::TFiscalNFeDANFEClass {
 public:
  struct Impressao {
    std::string chave;
    bool cancelada;
    std::string protocolo;
  };

  std::string ClassName() const override { return "DanfeDeTeste"; }
  void ImprimirDANFE(const fiscal::TNFe* nfe) override {
    if (!falha.empty()) throw std::runtime_error(falha);
    impressoes.push_back(
        {nfe != nullptr ? nfe->infNFe.ID.substr(3) : std::string(), Cancelada, Protocolo});
  }
  void ImprimirDANFEPDF(const fiscal::TNFe* nfe) override {
    const std::string chave = nfe->infNFe.ID.substr(3);
    fs::create_directories(PathPDF());
    testsupport::writeFile(fs::path(PathPDF()) / (chave + "-nfe.pdf"),
                           "%PDF-1.4\n% DANFE " + chave + "\n%%EOF\n");
  }

  std::vector<Impressao> impressoes;
  std::string falha;  // printing fails with this message when set
};

class TelaDeTeste final : public app::nfe::TelaEmissao {
 public:
  void mostraEspera(const QString& texto) override {
    esperas.push_back(texto);
    aberta = true;
  }
  void fechaEspera() override { aberta = false; }

  std::vector<QString> esperas;
  bool aberta = false;
};

class CombustivelDeTeste final : public app::CombustivelNFe {
 public:
  bool PedidoTemCombustivel(int /*IDPedido*/) override { return temCombustivel; }
  void VerificaGeraAbsProdCombustivel(int IDPedido, const QString& NumeroDoc) override {
    chamadas.push_back(q("gera ") + QString::number(IDPedido) + q(" ") + NumeroDoc);
  }
  void VerificaAlteraStatusAbastecimento(int pIDPedido, bool Cancelamento) override {
    chamadas.push_back(q("altera ") + QString::number(pIDPedido) +
                       (Cancelamento ? q(" cancelamento") : q(" venda")));
  }
  std::vector<QString> chamadas;
  bool temCombustivel = true;
};

// The NFe element of a text (signed note, processed note or batch), byte for byte.
std::string elementoNFe(const std::string& xml) {
  const std::size_t inicio = xml.find("<NFe");
  const std::size_t fim = xml.find("</NFe>");
  if (inicio == std::string::npos || fim == std::string::npos) return {};
  return xml.substr(inicio, fim + 6 - inicio);
}

class EmissaoTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    ASSERT_EQ(dfetest::certificates().error, "");
    simulador_ = std::make_unique<AuthoritySimulator>(dfetest::certificates().caPem.string());
    preparaPastaPrograma(appFolder_.path(), fiscal::testing::testPki().caFile,
                         simulador_->servicesTable("NFe_SP_H"));
    insereEmpresaEClientes(database());
    for (int id : {1, 2})
      inserePedido(database(), id);
    configura({});
    paf_.operador = q("MARIA");
    create();
    app::TDanfesFiscais danfes;
    auto danfe = std::make_unique<DanfeDeTeste>();
    danfe_ = danfe.get();
    danfes.FiscalNFeDANFEFR1 = std::move(danfe);
    danfes.ImpressoesEmArquivo = [this] { return std::exchange(impressoesEmArquivo_, {}); };
    fiscal_ =
        std::make_unique<app::TDmFiscal>(appFolder_.path(), dialogs_, clock_, std::move(danfes));
    fiscal_->FiscalNFe1.SetRelogio(&clock_);
    dm_->setFiscal(*fiscal_);
    dados_ = std::make_unique<app::nfe::DadosEmissaoBanco>(database(), *dm_);
    abre();
  }

  std::vector<std::string> impressoesEmArquivo_;

  void TearDown() override {
    emissao_.reset();
    dados_.reset();
    DmTorvaneTest::TearDown();
    EXPECT_THAT(simulador_->answerSchemaErrors(), IsEmpty());
  }

  void configura(ConfiguracaoDeTeste c) {
    c.pastaArquivos = appFolder_ / "Docs";
    configuraEmissao(database(), c);
  }

  // The screen opened: the configuration loaded after login and applied.
  void abre() {
    emissao_.reset();
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    dm_->CarregaDadosEmpresa();
    emissao_ = std::make_unique<app::nfe::EmissaoNFe>(
        app::nfe::ContextoEmissao{*dados_,
                                  *fiscal_,
                                  combustivel_,
                                  tela_,
                                  dialogs_,
                                  clock_,
                                  1,
                                  [this] { return liberado_; },
                                  {}});
    const Resultado aberta = emissao_->Abre();
    ASSERT_TRUE(aberta.concluido()) << aberta.causa.toStdString();
  }

  Resultado valida(int id) {
    Resultado r = emissao_->Valida(id, false, QString());
    EXPECT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();
    return r;
  }
  Resultado envia(int id, QString lote = {}) { return emissao_->Envia(id, lote); }

  QString coluna(int id, const char* nome) {
    return scalar(q("select %1 from pedido where id = %2").arg(q(nome)).arg(id)).trimmed();
  }
  std::string chave(int id) { return coluna(id, "chave_nfe").toStdString(); }
  std::string guardado(int id) {
    return dados_->xmlGuardado(coluna(id, "chave_nfe")).value_or(std::string());
  }
  QString ultimaMensagem() const {
    return dialogs_.texts().empty() ? QString() : dialogs_.texts().back();
  }
  std::size_t pedidos(std::string_view servico) const {
    return simulador_->exchanges(servico).size();
  }
  bool envioAberto(int id) { return dados_->envioAberto(coluna(id, "chave_nfe")); }
  // "2024-03-15T10:31:02-03:00" as the operator reads it: "15/03/2024 às 10:31:02".
  static std::string dataHora(const std::string& dh) {
    return dh.substr(8, 2) + "/" + dh.substr(5, 2) + "/" + dh.substr(0, 4) + " às " +
           dh.substr(11, 8);
  }

  std::unique_ptr<AuthoritySimulator> simulador_;
  DanfeDeTeste* danfe_ = nullptr;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::nfe::DadosEmissaoBanco> dados_;
  TelaDeTeste tela_;
  CombustivelDeTeste combustivel_;
  bool liberado_ = false;
  std::unique_ptr<app::nfe::EmissaoNFe> emissao_;
};

TEST_F(EmissaoTest, ValidationStoresTheSignedNoteWithItsKeyAndFile) {
  valida(1);
  const std::string k = chave(1);
  EXPECT_TRUE(fiscal::ChaveAcessoValida(k)) << k;
  const QString arquivo = coluna(1, "arquivo_xml");
  ASSERT_TRUE(fs::exists(arquivo.toStdString())) << arquivo.toStdString();
  EXPECT_EQ(testsupport::readFile(arquivo.toStdString()), guardado(1));
  EXPECT_EQ(coluna(1, "status_nfe"), QString());
  EXPECT_EQ(coluna(1, "num_lote"), QString());
  EXPECT_EQ(coluna(1, "protocolo_nfe"), QString());
  EXPECT_EQ(ultimaMensagem(), q("Arquivo gerado em: ") + arquivo);
  if (testsupport::haveProgram("xmlsec1")) {
    const auto verificacao = testsupport::runCommand(
        {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
         "--id-attr:Id", std::string(fiscal::kNFeNameSpaceURI) + ":infNFe", arquivo.toStdString()});
    EXPECT_EQ(verificacao.exitCode, 0) << verificacao.errors;
  }
  // A note already validated is never built again.
  EXPECT_EQ(emissao_->Valida(1, false, QString()).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Já foi gerado NFe para este pedido!!!"));
  EXPECT_EQ(chave(1), k);
}

// The notes' files of the folder of `arquivo`.
std::vector<std::string> notasDaPasta(const fs::path& arquivo) {
  std::vector<std::string> nomes;
  for (const auto& entrada : fs::directory_iterator(arquivo.parent_path()))
    if (entrada.path().filename().string().ends_with("-nfe.xml"))
      nomes.push_back(entrada.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

TEST_F(EmissaoTest, ASchemaFailureLeavesNoFileAndNoKey) {
  // A dash the schema's text type does not take (outside Latin-1) in the nature.
  exec("update pedido set natop = 'REMESSA \u2013 CONSIGNACAO' where id = 1");
  dialogs_.queueInput(q("1"));                   // finality: normal
  dialogs_.queueAnswer(app::MessageAnswer::no);  // no referenced note
  const Resultado r = emissao_->Valida(1, false, QString());
  EXPECT_EQ(r.desfecho, Desfecho::falhou);
  EXPECT_EQ(r.estagio, q("validacao"));
  EXPECT_EQ(coluna(1, "chave_nfe"), QString());
  EXPECT_EQ(scalar(q("select count(*) from nfe_xml")), q("0"));
  const fiscal::NotaFiscal& nota = fiscal_->FiscalNFe1.NotasFiscais().Items(0);
  ASSERT_FALSE(nota.NomeArq().empty());
  EXPECT_FALSE(fs::exists(nota.NomeArq())) << "a note not made leaves no file";
  EXPECT_EQ(ultimaMensagem(), r.causa);
}

// A file an attempt left behind (the power cut between its writing and the commit) under a
// number that another note then takes is removed once that note is kept; the files of notes the
// database keeps, and of other numbers, stay.
TEST_F(EmissaoTest, ANumberThatGoesToAnotherNoteKeepsNoEarlierAttemptsFile) {
  valida(1);
  const fs::path primeiro = coluna(1, "arquivo_xml").toStdString();
  const std::string chave1 = chave(1);
  ASSERT_EQ(chave1.substr(25, 9), "000000001");
  // Keys of the same company and month under numbers 2 and 3, of notes never kept.
  const auto outra = [&](const char* numero) {
    return chave1.substr(0, 25) + numero + "1" + "87654321" + "0";
  };
  const std::string tentativa = outra("000000002") + "-nfe.xml";
  const std::string seguinte = outra("000000003") + "-nfe.xml";
  for (const std::string& nome : {tentativa, seguinte})
    testsupport::writeFile(primeiro.parent_path() / nome, "<NFe/>");

  valida(2);
  const std::string chave2 = chave(2);
  ASSERT_EQ(chave2.substr(25, 9), "000000002");
  ASSERT_NE(chave2 + "-nfe.xml", tentativa);
  EXPECT_EQ(notasDaPasta(primeiro),
            (std::vector<std::string>{chave1 + "-nfe.xml", chave2 + "-nfe.xml", seguinte}));
}

TEST_F(EmissaoTest, ValidationRefusesWhatCannotBecomeANote) {
  const struct {
    const char* nome;
    std::optional<int> pedido;
    const char* sql;
    const char* mensagem;
  } casos[] = {
      {"no row", std::nullopt, nullptr, "É necessário selecionar o pedido!"},
      {"order gone", 99, nullptr, "Pedido 99 não encontrado. Verifique o número do pedido."},
      {"not finished", 7, "update pedido set confirmada = 'N' where id = 7",
       "O pedido 7 não está finalizado. Finalize o pedido antes de validar a NF-e."},
      {"customer gone", 3, "update pedido set idcliente = 77 where id = 3",
       "Cliente não esta cadastrado. Verifique!"},
      {"no items", 4, "delete from pedido_itens where idpedido = 4",
       "Não há itens para este pedido. Verifique!"},
      {"no nature", 5, "update pedido set natop = '' where id = 5",
       "Lançamento sem a NATOP. Verifique!!!"},
      {"validated", 6, "update pedido set chave_nfe = '3524' where id = 6",
       "Já foi gerado NFe para este pedido!!!"},
      // Kept by an earlier version's classification: the note's field takes 60 characters.
      {"nature longer than the note's", 8,
       "update pedido set natop = 'VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS COM ENTREGA FUTURA "
       "EM OUTRO ESTABELECIMENTO' where id = 8",
       "A natureza da operação (campo \"Natureza da operação na nota\" do cadastro de "
       "classificações) tem 86 caracteres; a NF-e aceita no máximo 60. Encurte o texto desse "
       "campo e grave de novo. Depois retire o fechamento do pedido 8 e feche-o de "
       "novo: o pedido leva a natureza da classificação ao ser gravado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.pedido && *c.pedido < 99) inserePedido(database(), *c.pedido);
    if (c.sql != nullptr) exec(c.sql);
    EXPECT_EQ(emissao_->Valida(c.pedido, false, QString()).desfecho, Desfecho::recusado);
    EXPECT_EQ(ultimaMensagem(), q(c.mensagem));
  }
  EXPECT_THAT(simulador_->exchanges(), IsEmpty());
}

// A cancelled order gets no note: the validation refuses it before it takes a number, and a note
// validated before the order was cancelled (a cancellation that raced it when the order was not
// locked) is not sent. An order another workstation is saving is refused in the program's words.
TEST_F(EmissaoTest, ACancelledOrHeldOrderGetsNoNote) {
  const auto numeros = [&] {
    return scalar(q("select coalesce(list(numero_doc, ' '), '') from nfe_numero"));
  };
  exec("update pedido set cancelado = 'S' where id = 1");
  const QString antes = numeros();
  EXPECT_EQ(emissao_->Valida(1, false, QString()).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(),
            q("O pedido 1 está cancelado: ele não vira NF-e. Se a venda vale, lance-a num novo "
              "pedido."));
  EXPECT_EQ(coluna(1, "chave_nfe"), QString());
  EXPECT_EQ(numeros(), antes);

  inserePedido(database(), 31);
  valida(31);
  exec("update pedido set cancelado = 'S' where id = 31");
  QString lote;
  EXPECT_EQ(emissao_->Envia(31, lote).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(),
            q("O pedido 31 está cancelado: a NF-e %1, validada antes do cancelamento, não é "
              "enviada. Se a venda vale, lance-a num novo pedido; o número dessa nota fica sem "
              "uso e pode ser inutilizado.")
                .arg(coluna(31, "chave_nfe")));
  EXPECT_EQ(coluna(31, "status_nfe"), QString());
  EXPECT_THAT(simulador_->exchanges(), IsEmpty());

  inserePedido(database(), 32);
  app::Database outra(q("outra estação"));
  outra.open(settings());
  app::Transaction segurando(outra);
  QSqlQuery trava = outra.execute(q("select p.id from pedido p where p.id = 32 with lock"));
  ASSERT_TRUE(trava.next());
  EXPECT_EQ(emissao_->Valida(32, false, QString()).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), app::PedidoGravadoEmOutroTerminal(32));
  segurando.commit();
  EXPECT_EQ(coluna(32, "chave_nfe"), QString());
}

TEST_F(EmissaoTest, AnOrderNumberOtherThanTheLastStopsSilentlyWhenTheOperatorSaysSo) {
  exec("insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) values (1, '55', 2, 5)");
  exec("update pedido set numero_doc = '000007' where id = 1");
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  EXPECT_EQ(emissao_->Valida(1, false, QString()).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(),
            q("Num.NFE não coincide com a última NFE. Cancelar a Validação da NFE?"));
  EXPECT_EQ(coluna(1, "chave_nfe"), QString());

  dialogs_.queueAnswer(app::MessageAnswer::no);
  valida(1);
  EXPECT_EQ(chave(1).substr(25, 9), "000000007");  // the order's own number
}

TEST_F(EmissaoTest, SendRecordsTheAuthorisationAndStoresTheProcessedNote) {
  valida(1);
  const std::string k = chave(1);
  QString lote;
  // The DANFE went to a file for want of a printer.
  impressoesEmArquivo_ = {"/programa/impressos/danfe-1.pdf"};
  const std::size_t caixasAntes = dialogs_.texts().size();
  const Resultado r = emissao_->Envia(1, lote);
  ASSERT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();

  const auto autorizacao = simulador_->authorization(k);
  ASSERT_TRUE(autorizacao.has_value());
  // The operator reads the authorisation first, then where the DANFE is.
  const std::vector<QString> caixas = dialogs_.texts();
  EXPECT_EQ(std::vector<QString>(caixas.begin() + static_cast<long>(caixasAntes), caixas.end()),
            (std::vector<QString>{
                q("NF-e autorizada: chave %1, protocolo %2")
                    .arg(QString::fromStdString(k), QString::fromStdString(autorizacao->nProt)),
                q("Nenhuma impressora instalada: o DANFE foi gravado em "
                  "/programa/impressos/danfe-1.pdf")}));
  EXPECT_EQ(lote, q("1"));  // the first SEQ_LOTE_NFE: a blank box takes the sequence
  EXPECT_EQ(coluna(1, "num_lote"), lote);
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_EQ(coluna(1, "protocolo_nfe"), QString::fromStdString(autorizacao->nProt));
  // The receipt time is the protocol's, with its own offset, in the process zone.
  const std::string protocolo = autorizacao->protocol;
  const std::size_t inicio = protocolo.find("<dhRecbto>") + 10;
  const fiscal::DateTime recebido = app::DataHoraRecebimentoLocal(
      QString::fromStdString(protocolo.substr(inicio, protocolo.find('<', inicio) - inicio)));
  EXPECT_EQ(coluna(1, "data_autoriza").left(10), app::toQDate(recebido).toString(Qt::ISODate));
  EXPECT_FALSE(envioAberto(1));

  // The stored XML and the file are the processed note carrying the authority's protocol.
  const std::string xml = guardado(1);
  EXPECT_THAT(xml, HasSubstr("<nfeProc"));
  EXPECT_THAT(xml, HasSubstr(protocolo));
  const QString arquivo = coluna(1, "arquivo_xml");
  EXPECT_EQ(testsupport::readFile(arquivo.toStdString()), xml);
  const auto esquema = testsupport::runCommand(
      {"xmllint", "--noout", "--nonet", "--schema",
       (testsupport::schemasDir() / "procNFe_v4.00.xsd").string(), arquivo.toStdString()});
  EXPECT_EQ(esquema.exitCode, 0) << esquema.errors;
  if (testsupport::haveProgram("xmlsec1")) {
    const auto verificacao = testsupport::runCommand(
        {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
         "--id-attr:Id", std::string(fiscal::kNFeNameSpaceURI) + ":infNFe", arquivo.toStdString()});
    EXPECT_EQ(verificacao.exitCode, 0) << verificacao.errors;
  }
  EXPECT_EQ(combustivel_.chamadas, (std::vector<QString>{q("gera 1 000001"), q("altera 1 venda")}));
  ASSERT_EQ(danfe_->impressoes.size(), 1u);  // the component prints an authorised note
  EXPECT_EQ(danfe_->impressoes[0].chave, k);
  EXPECT_FALSE(danfe_->impressoes[0].cancelada);
  EXPECT_THAT(tela_.esperas, ::testing::Contains(q("Aguarde... Enviando NFe!")));
  EXPECT_FALSE(tela_.aberta);

  // Sending again only asks the authority about the key.
  QString outro;
  EXPECT_TRUE(emissao_->Envia(1, outro).concluido());
  EXPECT_EQ(pedidos("NFeAutorizacao4"), 1u);
  EXPECT_EQ(pedidos("NFeConsultaProtocolo4"), 1u);
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_EQ(coluna(1, "num_lote"), lote);
  EXPECT_EQ(combustivel_.chamadas.size(), 2u);  // fuellings are marked once
}

TEST_F(EmissaoTest, AnAuthorisedOrderWithoutFuelLeavesTheFuellingsAlone) {
  combustivel_.temCombustivel = false;
  valida(1);
  QString lote;
  ASSERT_TRUE(emissao_->Envia(1, lote).concluido());
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_THAT(combustivel_.chamadas, IsEmpty());
}

// Validation keeps the order's number, note and columns in one transaction and writes the note's
// file once; the send keeps its journal row before the post and the answer after it, and writes
// the processed note once (the journal row is the send's only journal; the copies of the
// exchange, kept as asked, are not waited for).
// The local service restarted on another port rewrites the services table: the open screen
// sends its next note there, without being opened again.
TEST_F(EmissaoTest, TheNextSendFollowsTheServicesTableRewrittenMeanwhile) {
  valida(1);
  ASSERT_TRUE(envia(1).concluido());
  ASSERT_EQ(simulador_->authorizations().size(), 1u);
  auto outro = std::make_unique<AuthoritySimulator>(dfetest::certificates().caPem.string());
  ASSERT_NE(outro->url("NFeStatusServico4"), simulador_->url("NFeStatusServico4"));
  testsupport::writeFile(appFolder_ / "FiscalNFeServicos.ini", outro->servicesTable("NFe_SP_H"));
  simulador_ = std::move(outro);  // the first one is gone

  valida(2);
  const Resultado r = envia(2);
  EXPECT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();
  EXPECT_EQ(coluna(2, "status_nfe"), q("100"));
  EXPECT_TRUE(simulador_->authorization(chave(2)).has_value());
}

// The query and voiding screens, opened before the local service restarted on another port,
// make their next call where the rewritten services table says, without being opened again.
TEST_F(EmissaoTest, TheQueryAndVoidingScreensFollowTheServicesTableRewrittenMeanwhile) {
  valida(1);
  ASSERT_TRUE(envia(1).concluido());
  app::nfe::ConsultasNFe consultas(*dados_, *fiscal_, dialogs_, 1);
  app::nfe::InutilizacaoNFe inutilizacao(*dados_, *fiscal_, dialogs_, 1);
  ASSERT_TRUE(consultas.Abre().concluido());
  ASSERT_TRUE(inutilizacao.Abre().concluido());
  std::string resposta;
  const app::nfe::FaixaInutilizacao faixa{q("11.222.333/0001-81"),
                                          q("55"),
                                          q("1"),
                                          q("24"),
                                          q("2"),
                                          q("3"),
                                          q("Numeração pulada por falha do sistema")};
  const struct {
    const char* chamada;
    const char* servico;
    std::function<Resultado()> roda;
  } chamadas[] = {
      {"Consultar o Carregamento XML", "NFeConsultaProtocolo4",
       [&] { return consultas.ConsultaArquivo(coluna(1, "arquivo_xml"), resposta); }},
      {"Consultar Recibo de Lote", "NFeRetAutorizacao4",
       [&] { return consultas.ConsultaRecibo(q("351000000009999"), resposta); }},
      {"Inutilização de NFe", "NFeInutilizacao4",
       [&] { return inutilizacao.Inutiliza(faixa, resposta); }},
  };
  for (const auto& c : chamadas) {
    SCOPED_TRACE(c.chamada);
    auto outro = std::make_unique<AuthoritySimulator>(dfetest::certificates().caPem.string());
    ASSERT_NE(outro->url(c.servico), simulador_->url(c.servico));
    testsupport::writeFile(appFolder_ / "FiscalNFeServicos.ini", outro->servicesTable("NFe_SP_H"));
    simulador_ = std::move(outro);  // the one before is gone
    const Resultado r = c.roda();
    EXPECT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();
    EXPECT_EQ(pedidos(c.servico), 1u);
  }
}

TEST_F(EmissaoTest, AnOrderIsValidatedInOneTransactionAndSentInTwo) {
  const struct {
    const char* operacao;
    std::function<Resultado()> roda;
    unsigned long transacoes;
    unsigned long gravacoesDuraveis;
  } operacoes[] = {
      {"1-Validar NFe", [this] { return emissao_->Valida(1, false, QString()); }, 1, 1},
      {"2-Enviar NFe",
       [this] {
         QString lote;
         return emissao_->Envia(1, lote);
       },
       2, 1},
  };
  for (const auto& o : operacoes) {
    SCOPED_TRACE(o.operacao);
    const app::TransactionCount antes = app::transactionCount();
    const unsigned long gravacoes = fiscal::durableWriteCount();
    const Resultado r = o.roda();
    ASSERT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();
    EXPECT_EQ(app::transactionCount().committed - antes.committed, o.transacoes);
    EXPECT_EQ(fiscal::durableWriteCount() - gravacoes, o.gravacoesDuraveis);
  }
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_TRUE(fs::exists(appFolder_ / "Docs" / "1-env-lot.xml"));
}

// On a day of 2,000 orders, a validation and a send read their own order's row of the list again,
// once their work is kept, and no other row.
TEST_F(EmissaoTest, TheListReadsOnlyTheTouchedOrderAgain) {
  {
    app::Transaction transacao(database());
    QSqlQuery outro = database().newQuery();
    outro.prepare(
        q("insert into pedido (id, pedido_num, idcliente, cliente, id_vendedor, "
          "id_classificacao, idempresa, natop, data_pedido, confirmada, cancelado, "
          "valor, valor_total, cnpjcpf) values (?, ?, 1, 'CLIENTE CONTRIBUINTE LTDA', "
          "1, 1, 1, 'VENDA DE MERCADORIAS', '2024-03-15 10:00:00', 'S', 'N', 130, 130, "
          "'11.444.777/0001-61')"));
    for (int id = 3; id <= 2000; ++id) {
      outro.addBindValue(id);
      outro.addBindValue(QString::number(100 + id));
      ASSERT_TRUE(outro.exec());
    }
    transacao.commit();
  }
  app::nfe::FiltroPedidos dia;
  dia.dataInicial = *fiscal::DateTime::fromDate(2024, 3, 15);
  dia.dataFinal = dia.dataInicial;
  dia.idEmpresa = 1;
  ASSERT_TRUE(emissao_->Localiza(dia).concluido());
  app::ClientDataSet& lista = dados_->lista();
  ASSERT_EQ(lista.recordCount(), 2000);
  // Another workstation's change shows at the next "Localizar Pedidos", not before.
  exec("update pedido set numero_doc = '000777' where id = 1500");

  const struct {
    const char* operacao;
    std::function<Resultado()> roda;
    const char* status;
  } operacoes[] = {
      {"1-Validar NFe", [this] { return emissao_->Valida(1, false, QString()); }, ""},
      {"2-Enviar NFe",
       [this] {
         QString lote;
         return emissao_->Envia(1, lote);
       },
       "100"},
  };
  // The row is read once the order's work is committed: no number row is held meanwhile.
  bool lidaEmTransacao = false;
  const auto observador = lista.subscribe(
      [&](app::DataEvent, const app::Field*) { lidaEmTransacao |= database().inTransaction(); });
  for (const auto& o : operacoes) {
    SCOPED_TRACE(o.operacao);
    lista.last();
    lidaEmTransacao = false;
    std::vector<unsigned long> linhasLidas;
    {
      const StatementLog registro;
      const Resultado r = o.roda();
      ASSERT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();
      for (const auto& comando : registro.statements()) {
        if (comando.sql.rfind("select pedido.*, (select c.tipo from classificacao c", 0) == 0)
          linhasLidas.push_back(comando.rows);
      }
    }
    EXPECT_EQ(linhasLidas, std::vector<unsigned long>{1});
    EXPECT_FALSE(lidaEmTransacao);
    EXPECT_EQ(lista.recordCount(), 2000);
    EXPECT_EQ(lista.fieldByName(q("ID")).asInteger(), 1);
    EXPECT_EQ(lista.fieldByName(q("CHAVE_NFE")).asString().trimmed(), coluna(1, "chave_nfe"));
    EXPECT_EQ(lista.fieldByName(q("STATUS_NFE")).asString().trimmed(), q(o.status));
  }
  ASSERT_TRUE(lista.locate(q("ID"), {1500}));
  EXPECT_EQ(lista.fieldByName(q("NUMERO_DOC")).asString().trimmed(), QString());
  ASSERT_TRUE(emissao_->Localiza(dia).concluido());
  ASSERT_TRUE(lista.locate(q("ID"), {1500}));
  EXPECT_EQ(lista.fieldByName(q("NUMERO_DOC")).asString().trimmed(), q("000777"));
}

TEST_F(EmissaoTest, AnAuthorisationIsRecordedEvenWhenItsPrintFails) {
  valida(1);
  danfe_->falha = "Impressora desligada";
  QString lote;
  const Resultado r = emissao_->Envia(1, lote);
  EXPECT_EQ(r.desfecho, Desfecho::falhou);
  EXPECT_EQ(r.causa, q("Impressora desligada"));
  EXPECT_EQ(ultimaMensagem(), q("Impressora desligada"));
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_FALSE(coluna(1, "protocolo_nfe").isEmpty());
  EXPECT_THAT(guardado(1), HasSubstr("<nfeProc"));
  EXPECT_FALSE(envioAberto(1));
  EXPECT_EQ(combustivel_.chamadas.size(), 2u);
}

TEST_F(EmissaoTest, ARejectionRecordsItsStatusAndKeepsTheKey) {
  valida(1);
  QString lote;
  ASSERT_TRUE(envia(1).concluido());
  // Order 2 with the number the authority already gave to order 1's note.
  exec("update pedido set numero_doc = '000001' where id = 2");
  valida(2);
  const std::string k = chave(2);
  const Resultado r = emissao_->Envia(2, lote);
  EXPECT_EQ(r.desfecho, Desfecho::recusado);
  EXPECT_EQ(r.estagio, q("envio"));
  EXPECT_THAT(r.causa.toStdString(), HasSubstr("Duplicidade"));
  EXPECT_EQ(ultimaMensagem(), r.causa);
  EXPECT_EQ(coluna(2, "status_nfe"), q("539"));
  EXPECT_EQ(chave(2), k);
  EXPECT_EQ(coluna(2, "protocolo_nfe"), QString());
  EXPECT_EQ(coluna(2, "num_lote"), lote);
  EXPECT_FALSE(envioAberto(2));
  EXPECT_THAT(guardado(2), ::testing::Not(HasSubstr("<protNFe")));
  EXPECT_EQ(combustivel_.chamadas.size(), 2u);  // order 1's only

  // A rejected note may be validated again.
  EXPECT_TRUE(emissao_->LiberaValidacao(2).concluido());
  EXPECT_EQ(coluna(2, "chave_nfe"), QString());
  EXPECT_EQ(coluna(2, "status_nfe"), QString());
  EXPECT_EQ(dados_->xmlGuardado(QString::fromStdString(k)), std::nullopt);
}

TEST_F(EmissaoTest, ALostAnswerRecordsNothingAndTheNextSendAsksTheKeyFirst) {
  const struct {
    const char* nome;
    Fault falha;
    bool processado;  // whether the authority authorised the note before the answer got lost
    int timeOut = fiscal::testing::kClientTimeOutMs;  // of the exchange whose answer is lost
  } casos[] = {
      {"answer dropped after processing", Fault::lostAnswer(), true},
      {"answer after the time-out", Fault::late(fiscal::testing::kReplyNeverAwaited), true, 1500},
      {"malformed answer", Fault::malformed("<html>erro</html>"), false},
      {"connection closed", Fault::closed(), false},
  };
  // The batches posted (also those the authority never processed), in order.
  const auto postados = [&] {
    std::vector<std::string> notas;
    for (const auto& pedido : simulador_->server().requests())
      if (pedido.path == "/ws/NFeAutorizacao4.asmx") notas.push_back(elementoNFe(pedido.body));
    return notas;
  };
  int pedido = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++pedido;
    if (pedido > 2) inserePedido(database(), pedido);
    ConfiguracaoDeTeste perdida;
    perdida.timeOut = c.timeOut;
    configura(perdida);
    abre();
    valida(pedido);
    const std::string k = chave(pedido);
    const std::size_t envios = postados().size();
    const std::size_t consultas = pedidos("NFeConsultaProtocolo4");
    simulador_->fail("NFeAutorizacao4", c.falha);
    QString lote;
    const Resultado perdido = emissao_->Envia(pedido, lote);
    EXPECT_EQ(perdido.desfecho, Desfecho::falhou);
    EXPECT_EQ(perdido.estagio, q("envio"));
    EXPECT_THAT(perdido.causa.toStdString(), HasSubstr("Situação do envio desconhecida"));
    EXPECT_EQ(coluna(pedido, "status_nfe"), QString());
    EXPECT_EQ(coluna(pedido, "protocolo_nfe"), QString());
    EXPECT_TRUE(envioAberto(pedido));
    EXPECT_EQ(simulador_->authorization(k).has_value(), c.processado);

    // The next send with the usual time-out: its query, the first of the run, may take seconds on
    // a loaded machine.
    configura({});
    abre();
    QString novoLote;
    const Resultado r = emissao_->Envia(pedido, novoLote);
    ASSERT_TRUE(r.concluido()) << r.causa.toStdString();
    EXPECT_EQ(coluna(pedido, "status_nfe"), q("100"));
    EXPECT_EQ(pedidos("NFeConsultaProtocolo4"), consultas + 1);
    EXPECT_FALSE(envioAberto(pedido));
    EXPECT_THAT(guardado(pedido), HasSubstr("<nfeProc"));
    const std::vector<std::string> envio = postados();
    if (c.processado) {
      EXPECT_EQ(envio.size(), envios + 1);  // no second authorisation request
    } else {
      // Not at the authority: the same signed bytes went again.
      ASSERT_EQ(envio.size(), envios + 2);
      EXPECT_EQ(envio[envios], envio[envios + 1]);
      EXPECT_EQ(envio[envios + 1], elementoNFe(guardado(pedido)));
    }
    EXPECT_EQ(simulador_->authorizations().size(), static_cast<std::size_t>(pedido));
  }
}

TEST_F(EmissaoTest, TestaNotaJaEnviadaRecordsTheProtocolAndKeepsTheOrdersReceiptBatchAndFile) {
  valida(1);
  const std::string k = chave(1);
  // Authorised without this workstation knowing: the answer of a send made elsewhere.
  simulador_->fail("NFeAutorizacao4", Fault::lostAnswer());
  QString lote;
  emissao_->Envia(1, lote);
  exec("update pedido set recibo_nfe = '351000000000999', num_lote = '77' where id = 1");
  const QString arquivo = coluna(1, "arquivo_xml");

  EXPECT_TRUE(emissao_->TestaNotaJaEnviada(1, QString::fromStdString(k)));
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
  EXPECT_EQ(coluna(1, "protocolo_nfe"),
            QString::fromStdString(simulador_->authorization(k)->nProt));
  EXPECT_EQ(coluna(1, "recibo_nfe"), q("351000000000999"));
  EXPECT_EQ(coluna(1, "num_lote"), q("77"));
  EXPECT_EQ(coluna(1, "arquivo_xml"), arquivo);
  EXPECT_THAT(guardado(1), HasSubstr(simulador_->authorization(k)->protocol));
  EXPECT_FALSE(envioAberto(1));

  // A key the authority does not know records nothing.
  valida(2);
  EXPECT_FALSE(emissao_->TestaNotaJaEnviada(2, coluna(2, "chave_nfe")));
  EXPECT_EQ(coluna(2, "status_nfe"), QString());
  EXPECT_EQ(emissao_->ConsultaEAtualiza(2).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(),
            q("O Registro seleconado ainda não foi enviado ou não foi localizado na SEFAZ!"));
}

TEST_F(EmissaoTest, PrintMarksOnlyACancelledNoteWithItsCancellationProtocol) {
  valida(1);
  ASSERT_TRUE(envia(1).concluido());
  danfe_->impressoes.clear();
  const QString k = coluna(1, "chave_nfe");

  ASSERT_TRUE(emissao_->Imprime(1).concluido());
  exec("update pedido set status_nfe = '539' where id = 1");
  ASSERT_TRUE(emissao_->Imprime(1).concluido());
  exec("update pedido set status_nfe = '135', cancelado = 'S' where id = 1");
  app::nfe::EventoRegistrado cancelamento;
  cancelamento.chave = k;
  cancelamento.tpEvento = q("110111");
  cancelamento.cStat = 135;
  cancelamento.protocolo = q("135240000000123");
  cancelamento.dataRegistro = *fiscal::DateTime::fromParts({2024, 3, 16, 8, 5, 9, 0});
  dados_->gravaEvento(cancelamento);
  ASSERT_TRUE(emissao_->Imprime(1).concluido());

  ASSERT_EQ(danfe_->impressoes.size(), 3u);
  EXPECT_FALSE(danfe_->impressoes[0].cancelada);  // authorised
  EXPECT_FALSE(danfe_->impressoes[1].cancelada);  // not authorised: the DANFE's own watermark
  EXPECT_EQ(danfe_->impressoes[1].protocolo, "");
  EXPECT_TRUE(danfe_->impressoes[2].cancelada);
  EXPECT_EQ(danfe_->impressoes[2].protocolo, "135240000000123 - 16/03/2024 08:05:09");
  EXPECT_FALSE(fiscal_->FiscalNFeDANFEFR1().Cancelada);
  EXPECT_EQ(fiscal_->FiscalNFeDANFEFR1().Protocolo, "");

  exec("update pedido set chave_nfe = null where id = 2");
  EXPECT_EQ(emissao_->Imprime(2).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Valide a NF-e do pedido 2 antes de imprimir."));
}

TEST_F(EmissaoTest, ACancellationCountsOnlyWhenItsEventIsRegistered) {
  for (int id : {1, 2}) {
    valida(id);
    ASSERT_TRUE(envia(id).concluido());
  }
  combustivel_.chamadas.clear();
  const char* const justificativa = "Cliente desistiu da compra";

  EXPECT_EQ(emissao_->Cancela(1, q("Desistiu")).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("A justificativa deve ter entre 15 e 255 caracteres!"));
  EXPECT_THAT(simulador_->events(), IsEmpty());

  // Refused by the authority (501): nothing changes.
  simulador_->answerEvents({501});
  const Resultado recusado = emissao_->Cancela(2, q(justificativa));
  EXPECT_EQ(recusado.desfecho, Desfecho::recusado);
  EXPECT_THAT(ultimaMensagem().toStdString(), ::testing::StartsWith("501 - "));
  EXPECT_EQ(coluna(2, "status_nfe"), q("100"));
  EXPECT_EQ(coluna(2, "cancelado"), q("N"));
  EXPECT_EQ(scalar(q("select count(*) from nfe_evento")), q("0"));
  EXPECT_THAT(combustivel_.chamadas, IsEmpty());

  // Registered (135): the order takes the event's own status and is marked cancelled.
  const Resultado r = emissao_->Cancela(1, q(justificativa));
  ASSERT_TRUE(r.concluido()) << r.estagio.toStdString() << ": " << r.causa.toStdString();
  EXPECT_EQ(ultimaMensagem(), q("NFe cancelada com sucesso"));
  EXPECT_EQ(coluna(1, "status_nfe"), q("135"));
  EXPECT_EQ(coluna(1, "cancelado"), q("S"));
  EXPECT_EQ(combustivel_.chamadas, (std::vector<QString>{q("altera 1 cancelamento")}));
  const auto evento = dados_->cancelamento(coluna(1, "chave_nfe"));
  ASSERT_TRUE(evento.has_value());
  EXPECT_EQ(evento->cStat, 135);
  EXPECT_EQ(evento->tpEvento, q("110111"));
  EXPECT_EQ(evento->usuario, q("MARIA"));
  EXPECT_FALSE(evento->protocolo.isEmpty());
  EXPECT_EQ(evento->protocolo.toStdString(), simulador_->events().back().nProt);
  EXPECT_THAT(evento->xml, HasSubstr("<procEventoNFe"));
  EXPECT_THAT(tela_.esperas, ::testing::Contains(q("Aguarde... cancelando a NFe!")));

  // Cancelled: refused again, and printed as cancelled with the event's protocol.
  EXPECT_EQ(emissao_->PreparaCancelamento(1).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("A NF-e do pedido 1 já está cancelada."));
  danfe_->impressoes.clear();
  ASSERT_TRUE(emissao_->Imprime(1).concluido());
  ASSERT_EQ(danfe_->impressoes.size(), 1u);
  EXPECT_TRUE(danfe_->impressoes[0].cancelada);
  EXPECT_THAT(danfe_->impressoes[0].protocolo,
              ::testing::StartsWith(evento->protocolo.toStdString() + " - "));
}

TEST_F(EmissaoTest, CorrectionLettersAreNumberedPerNote) {
  for (int id : {1, 2}) {
    valida(id);
    ASSERT_TRUE(envia(id).concluido());
  }
  const auto carta = [&](int id, const char* texto) {
    dialogs_.queueInput(q(texto));
    return emissao_->CartaCorrecao(id);
  };
  EXPECT_EQ(carta(1, "curta").desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("A correção deve ter entre 15 e 1000 caracteres!"));
  dialogs_.queueInput(std::nullopt);  // the box cancelled
  EXPECT_EQ(emissao_->CartaCorrecao(1).desfecho, Desfecho::recusado);
  EXPECT_THAT(simulador_->events(), IsEmpty());

  ASSERT_TRUE(carta(1, "Endereço de entrega: Rua da Mooca, 50").concluido());
  EXPECT_EQ(ultimaMensagem(), q("Carta de correção enviada com sucesso"));
  ASSERT_TRUE(carta(1, "Peso bruto dos volumes: 4,25 kg").concluido());
  ASSERT_TRUE(carta(2, "Complemento do endereço: fundos").concluido());
  const auto sequencias = [&](int id) {
    std::vector<int> n;
    QSqlQuery query = database().execute(
        q("select n_seq_evento from nfe_evento where chave_nfe = ? and tp_evento = '110110' "
          "order by n_seq_evento"),
        {coluna(id, "chave_nfe")});
    while (query.next())
      n.push_back(query.value(0).toInt());
    return n;
  };
  EXPECT_EQ(sequencias(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(sequencias(2), (std::vector<int>{1}));
  const auto eventos = simulador_->events();
  ASSERT_EQ(eventos.size(), 3u);
  EXPECT_EQ(eventos[1].nSeqEvento, 2);
  EXPECT_EQ(eventos[2].nSeqEvento, 1);
  // Nothing of a correction letter goes on the order.
  EXPECT_EQ(coluna(1, "status_nfe"), q("100"));
}

TEST_F(EmissaoTest, EMailGoesWithTheProcessedNoteAndItsPdfThroughStartTls) {
  const auto& pki = fiscal::testing::testPki();
  testsupport::SmtpSink servidor({testsupport::SmtpTls::starttls,
                                  pki.serverCertFile,
                                  pki.serverKeyFile,
                                  "nfe@emitente.com.br",
                                  "senha-smtp",
                                  {}});
  ConfiguracaoDeTeste c;
  c.smtpPorta = servidor.port();
  configura(c);
  abre();
  valida(1);
  ASSERT_TRUE(envia(1).concluido());

  ASSERT_TRUE(emissao_->EnviaEmail(1).concluido()) << ultimaMensagem().toStdString();
  EXPECT_EQ(ultimaMensagem(), q("Email enviado com sucesso!"));
  const auto mensagens = servidor.messages();
  ASSERT_EQ(mensagens.size(), 1u);
  const testsupport::SmtpReceived& m = mensagens[0];
  EXPECT_TRUE(m.tls);
  EXPECT_EQ(m.authUser, "nfe@emitente.com.br");
  EXPECT_EQ(m.mailFrom, "nfe@emitente.com.br");
  EXPECT_THAT(m.rcptTo,
              ::testing::UnorderedElementsAre("compras@cliente.com.br", "nfe@emitente.com.br"));
  const std::string k = chave(1);
  std::string xml;
  std::string pdf;
  for (const testsupport::MimePart& parte : testsupport::mimeParts(m.data)) {
    const auto disposicao = parte.headers.find("content-disposition");
    if (disposicao == parte.headers.end()) continue;
    if (disposicao->second.find(k + "-nfe.xml") != std::string::npos) xml = parte.body;
    if (disposicao->second.find(k + "-nfe.pdf") != std::string::npos) pdf = parte.body;
  }
  EXPECT_EQ(xml, guardado(1));
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);

  exec("update contato set email = null where id = 1");
  EXPECT_EQ(emissao_->EnviaEmail(1).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Não há email cadastrado para o cliente da nota!"));
  EXPECT_EQ(emissao_->EnviaEmail(2).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Valide e envie a NF-e do pedido 2 antes de enviar o e-mail."));
  EXPECT_EQ(servidor.messages().size(), 1u);
}

TEST_F(EmissaoTest, ReleasingAndZeroingOnlyWhatWasNeverAccepted) {
  valida(1);
  ASSERT_TRUE(envia(1).concluido());
  const char* const naoPermitido =
      "Não é permitido retirar a validação de NFe enviada, autorizada ou cancelada!";
  EXPECT_EQ(emissao_->LiberaValidacao(1).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q(naoPermitido));
  EXPECT_EQ(emissao_->ZeraNumero(1).desfecho, Desfecho::recusado);
  EXPECT_THAT(guardado(1), HasSubstr("<nfeProc"));
  EXPECT_EQ(coluna(1, "numero_doc"), q("000001"));
  // The stored XML of an authorised note cannot be deleted in the database either.
  EXPECT_THROW(dados_->apagaXml(coluna(1, "chave_nfe")), app::EDatabaseError);

  // A note posted and not answered is not released either.
  valida(2);
  simulador_->fail("NFeAutorizacao4", Fault::closed());
  QString lote;
  emissao_->Envia(2, lote);
  EXPECT_EQ(emissao_->LiberaValidacao(2).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q(naoPermitido));

  exec("update nfe_envio set concluido = 'S'");
  dialogs_.queueAnswer(app::MessageAnswer::no);
  EXPECT_EQ(emissao_->LiberaValidacao(2).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Confirma a retirada da validação da NFe?"));
  EXPECT_TRUE(emissao_->LiberaValidacao(2).concluido());
  EXPECT_EQ(coluna(2, "chave_nfe"), QString());
  EXPECT_TRUE(emissao_->ZeraNumero(2).concluido());
  EXPECT_EQ(coluna(2, "numero_doc"), QString());
}

TEST_F(EmissaoTest, NumberMaintenanceTakesOnlyANonNegativeIntegerAndAsksBeforeLoweringOrSkipping) {
  exec("insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) values (1, '55', 2, 10)");
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("10"));
  EXPECT_EQ(emissao_->ConsultaNumero(q("65")), QString());
  for (const char* texto : {"12a", "-1", "", "1.5", "99999999999"}) {
    SCOPED_TRACE(texto);
    EXPECT_EQ(emissao_->GravaNumero(q("55"), q(texto)).desfecho, Desfecho::recusado);
    EXPECT_EQ(ultimaMensagem(), q("Número da NFe inválido!"));
  }
  // Moving on skips numbers: asked first, like lowering.
  const struct {
    const char* numero;
    const char* pergunta;
  } saltos[] = {{"11", "O número 11 ficará sem uso. Confirma?"},
                {"13", "Os números 11 a 13 ficarão sem uso. Confirma?"}};
  for (const auto& salto : saltos) {
    SCOPED_TRACE(salto.numero);
    dialogs_.queueAnswer(app::MessageAnswer::no);
    EXPECT_EQ(emissao_->GravaNumero(q("55"), q(salto.numero)).desfecho, Desfecho::recusado);
    EXPECT_EQ(ultimaMensagem(), q(salto.pergunta));
    EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("10"));
  }
  EXPECT_TRUE(emissao_->GravaNumero(q("55"), q("12")).concluido());  // answered Yes
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("12"));
  dialogs_.queueAnswer(app::MessageAnswer::no);
  EXPECT_EQ(emissao_->GravaNumero(q("55"), q("3")).desfecho, Desfecho::recusado);
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("12"));
  EXPECT_TRUE(emissao_->GravaNumero(q("55"), q("3")).concluido());  // answered Yes
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("3"));
  EXPECT_TRUE(emissao_->GravaNumero(q("65"), q("0")).concluido());  // a model without a row
  EXPECT_EQ(emissao_->ConsultaNumero(q("65")), q("0"));
}

TEST_F(EmissaoTest, HandEditsNeedTheSupervisorAndAValidValue) {
  EXPECT_EQ(emissao_->AlteraNumero(1).desfecho, Desfecho::recusado);  // no release
  liberado_ = true;
  const struct {
    const char* nome;
    Resultado (app::nfe::EmissaoNFe::*altera)(std::optional<int>);
    const char* digitado;
    const char* coluna;
    const char* gravado;  // nullptr: refused with `mensagem`
    const char* mensagem;
  } casos[] = {
      {"number", &app::nfe::EmissaoNFe::AlteraNumero, "12", "numero_doc", "000012", nullptr},
      {"number with a letter", &app::nfe::EmissaoNFe::AlteraNumero, "12a", "numero_doc", nullptr,
       "Número da NFe inválido!"},
      {"status", &app::nfe::EmissaoNFe::AlteraStatus, "135", "status_nfe", "135", nullptr},
      {"status of two digits", &app::nfe::EmissaoNFe::AlteraStatus, "10", "status_nfe", nullptr,
       "Status da NFe inválido!"},
      {"protocol", &app::nfe::EmissaoNFe::AlteraProtocolo, "135240000000001", "protocolo_nfe",
       "135240000000001", nullptr},
      {"receipt", &app::nfe::EmissaoNFe::AlteraRecibo, "351000000000001", "recibo_nfe",
       "351000000000001", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const QString antes = coluna(1, c.coluna);
    dialogs_.queueInput(q(c.digitado));
    const Resultado r = (emissao_.get()->*c.altera)(1);
    if (c.gravado != nullptr) {
      EXPECT_TRUE(r.concluido());
      EXPECT_EQ(coluna(1, c.coluna), q(c.gravado));
    } else {
      EXPECT_EQ(r.desfecho, Desfecho::recusado);
      EXPECT_EQ(ultimaMensagem(), q(c.mensagem));
      EXPECT_EQ(coluna(1, c.coluna), antes);
    }
  }

  // On a note the authority holds, the operator reads what an edit breaks before the release is
  // asked; answered no, nothing changes.
  exec("update pedido set status_nfe = '100', numero_doc = '000012' where id = 1");
  liberado_ = false;
  dialogs_.queueAnswer(app::MessageAnswer::no);
  EXPECT_EQ(emissao_->AlteraProtocolo(1).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(),
            q("A NF-e nº 12 do pedido 1 já está na SEFAZ (status 100). Alterar o protocolo à mão "
              "muda só o pedido, não a nota da SEFAZ: a impressão, a consulta, a carta de "
              "correção, o cancelamento e os arquivos fiscais passam a usar o valor digitado e "
              "podem não corresponder mais à nota. Faça-o só para corrigir o pedido pelo que a "
              "SEFAZ mostra na consulta. Confirma?"));
  EXPECT_EQ(emissao_->AlteraStatus(1).desfecho, Desfecho::recusado);  // yes, but no release
  liberado_ = true;
  dialogs_.queueInput(q("150"));
  EXPECT_TRUE(emissao_->AlteraStatus(1).concluido());
  EXPECT_EQ(coluna(1, "status_nfe"), q("150"));
}

TEST_F(EmissaoTest, TheListFindsOrdersByNumberCustomerOrNamePartAndByNoteSituation) {
  for (int id : {3, 4, 5, 6, 7})
    inserePedido(database(), id);
  exec("update pedido set status_nfe = '100' where id = 1");
  exec("update pedido set status_nfe = '150' where id = 2");
  exec("update pedido set status_nfe = '101' where id = 3");
  exec("update pedido set status_nfe = '128' where id = 4");
  exec("update pedido set status_nfe = '135' where id = 5");
  exec("update pedido set status_nfe = '155', cliente = 'OUTRO COMPRADOR' where id = 6");
  exec("update pedido set status_nfe = '151' where id = 7");  // cancelled out of time
  const auto lista = [&](app::nfe::BuscaPedido busca, const char* texto,
                         app::nfe::SituacaoNFe situacao) {
    app::nfe::FiltroPedidos filtro;
    filtro.dataInicial = *fiscal::DateTime::fromDate(2024, 3, 15);
    filtro.dataFinal = filtro.dataInicial;
    filtro.busca = busca;
    filtro.texto = q(texto);
    filtro.situacao = situacao;
    filtro.idEmpresa = 1;
    EXPECT_TRUE(emissao_->Localiza(filtro).concluido());
    std::vector<int> ids;
    app::ClientDataSet& cds = dados_->lista();
    for (cds.first(); !cds.eof(); cds.next())
      ids.push_back(cds.fieldByName(q("ID")).asInteger());
    return ids;
  };
  using app::nfe::BuscaPedido;
  using app::nfe::SituacaoNFe;
  EXPECT_EQ(lista(BuscaPedido::nomeCliente, "", SituacaoNFe::todas),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(lista(BuscaPedido::nomeCliente, "contribuinte", SituacaoNFe::todas),
            (std::vector<int>{1, 2, 3, 4, 5, 7}));
  EXPECT_EQ(lista(BuscaPedido::nomeCliente, "comprador", SituacaoNFe::todas),
            (std::vector<int>{6}));
  EXPECT_EQ(lista(BuscaPedido::numeroPedido, "103", SituacaoNFe::todas), (std::vector<int>{3}));
  EXPECT_EQ(lista(BuscaPedido::codigoCliente, "1", SituacaoNFe::confirmadas),
            (std::vector<int>{1, 2}));
  EXPECT_EQ(lista(BuscaPedido::nomeCliente, "", SituacaoNFe::canceladas),
            (std::vector<int>{3, 4, 5, 6, 7}));
  // The money columns show with thousands and two decimals.
  EXPECT_EQ(dados_->lista().fieldByName(q("VALOR_TOTAL")).displayText(), q("130,00"));

  // Without a document: a customer abroad's order and one that already carries a note are
  // listed, searched by the customer's code too; the unidentified consumer's is not.
  exec(
      "insert into contato (id, nome, endereco, uf_end, codcidade, cidade_end, cod_pais, ativo) "
      "values (2, 'IMPORTADORA DEL SUR', 'AV CORRIENTES 100', 'EX', '9999999', 'EXTERIOR', "
      "'0639', 'T')");
  for (int id : {8, 9, 10})
    inserePedido(database(), id);
  exec(
      "update pedido set idcliente = 2, cliente = 'IMPORTADORA DEL SUR', cnpjcpf = '', "
      "inscest = null where id = 8");
  exec("update pedido set cliente = 'CONSUMIDOR', cnpjcpf = '11111111111' where id = 9");
  exec(
      "update pedido set cliente = 'CONSUMIDOR', cnpjcpf = null, chave_nfe = "
      "'35240311222333000181550010000000101000000108' where id = 10");
  EXPECT_EQ(lista(BuscaPedido::nomeCliente, "", SituacaoNFe::todas),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(lista(BuscaPedido::codigoCliente, "2", SituacaoNFe::todas), (std::vector<int>{8}));

  app::nfe::FiltroPedidos codigo;
  codigo.busca = BuscaPedido::codigoCliente;
  codigo.texto = q("abc");
  EXPECT_EQ(emissao_->Localiza(codigo).desfecho, Desfecho::falhou);
  EXPECT_EQ(ultimaMensagem(), q("'abc' is not a valid integer value"));
}

TEST_F(EmissaoTest, StatusOfTheServiceShowsTheAnswerAndRestoresTheSetting) {
  ASSERT_FALSE(fiscal_->FiscalNFe1.Configuracoes().WebServices().Visualizar);
  EXPECT_TRUE(emissao_->StatusServico().concluido());
  EXPECT_THAT(ultimaMensagem().toStdString(), HasSubstr("107"));
  EXPECT_FALSE(fiscal_->FiscalNFe1.Configuracoes().WebServices().Visualizar);
  EXPECT_EQ(tela_.esperas.back(), q("Aguarde... Verificando Status do serviço!"));
  EXPECT_FALSE(tela_.aberta);
}

TEST_F(EmissaoTest, AConfigurationTheProgramCannotUseStopsEveryCallToTheAuthority) {
  exec("update config set nfe_ws_ambiente = 2 where id_empresa = 1");
  ASSERT_TRUE(dm_->Dados_Empresa(1));
  dm_->CarregaDadosEmpresa();
  emissao_ = std::make_unique<app::nfe::EmissaoNFe>(app::nfe::ContextoEmissao{
      *dados_, *fiscal_, combustivel_, tela_, dialogs_, clock_, 1, {}, {}});
  const char* const mensagem = "Ambiente da NF-e inválido na configuração da empresa. Verifique!";
  EXPECT_EQ(emissao_->Abre().desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q(mensagem));
  EXPECT_EQ(emissao_->rotuloAmbiente(), q("Ambiente: Homologação"));
  EXPECT_EQ(emissao_->Valida(1, false, QString()).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q(mensagem));
  EXPECT_EQ(emissao_->StatusServico().desfecho, Desfecho::recusado);
  EXPECT_THAT(simulador_->exchanges(), IsEmpty());
}

// The voiding screen's controller on the same world.
TEST_F(EmissaoTest, VoidingChecksItsFieldsAndMovesTheCounterPastTheRange) {
  app::nfe::InutilizacaoNFe inutilizacao(*dados_, *fiscal_, dialogs_, 1);
  ASSERT_TRUE(inutilizacao.Abre().concluido());
  app::nfe::FaixaInutilizacao faixa{
      q("11.222.333/0001-81"), q("55"), q("1"), q("24"), q("5"), q("8"), q("curta demais")};
  std::string resposta;
  EXPECT_EQ(inutilizacao.Inutiliza(faixa, resposta).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("A justificativa deve ter de 15 a 255 caracteres (tem 12)."));
  faixa.serie.clear();
  EXPECT_EQ(inutilizacao.Inutiliza(faixa, resposta).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Todos os campos do formulário devem ser preenchidos!"));
  EXPECT_THAT(simulador_->exchanges(), IsEmpty());

  exec("insert into nfe_numero (idempresa, modelo, ambiente, numero_doc) values (1, '55', 2, 2)");
  faixa.serie = q("1");
  faixa.justificativa = q("Numeração pulada por falha do sistema");
  // The range starts above the next number (3): the operator is asked first, and a no sends
  // nothing.
  dialogs_.queueAnswer(app::MessageAnswer::no);
  EXPECT_EQ(inutilizacao.Inutiliza(faixa, resposta).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("Os números 3 a 4 ficarão sem uso. Confirma?"));
  EXPECT_THAT(simulador_->exchanges(), IsEmpty());
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("2"));
  ASSERT_TRUE(inutilizacao.Inutiliza(faixa, resposta).concluido())
      << ultimaMensagem().toStdString();
  // The answer as the operator reads it, not the message's XML.
  const auto respostaXml =
      fiscal::testing::sim::parse(simulador_->exchanges("NFeInutilizacao4").back().answer);
  EXPECT_EQ(resposta,
            "Números 5 a 8 da série 1, modelo 55: Inutilização de número homologado (situação "
            "102). Protocolo " +
                fiscal::testing::sim::field(respostaXml.get(), "nProt") + ", de " +
                dataHora(fiscal::testing::sim::field(respostaXml.get(), "dhRecbto")) + ".");
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("8"));
  // A range below the counter leaves it where it is.
  faixa.inicio = q("2");
  faixa.fim = q("2");
  ASSERT_TRUE(inutilizacao.Inutiliza(faixa, resposta).concluido());
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("8"));
  // Each homologated range is kept with the authority's protocol.
  EXPECT_EQ(scalar(q("select list(numero_inicial || '-' || numero_final || ' ' || protocolo, "
                     "';') from (select * from nfe_inutilizacao where idempresa = 1 and cnpj = "
                     "'11222333000181' and ambiente = 2 and modelo = 55 and serie = 1 and ano = "
                     "24 order by numero_inicial)")),
            q("2-2 %1;5-8 %2")
                .arg(q(fiscal::testing::sim::field(
                           fiscal::testing::sim::parse(
                               simulador_->exchanges("NFeInutilizacao4").back().answer)
                               .get(),
                           "nProt")
                           .c_str()),
                     q(fiscal::testing::sim::field(respostaXml.get(), "nProt").c_str())));
  // A range holding a number voided already, whole or in part, is refused before it is sent.
  const std::size_t enviadas = simulador_->exchanges("NFeInutilizacao4").size();
  const struct {
    const char* inicio;
    const char* fim;
    const char* numeros;  // as the sentence names them
  } jaInutilizadas[] = {{"2", "2", "o número 2"}, {"7", "9", "os números 7 a 9"}};
  for (const auto& [inicio, fim, numeros] : jaInutilizadas) {
    SCOPED_TRACE(inicio);
    faixa.inicio = q(inicio);
    faixa.fim = q(fim);
    EXPECT_EQ(inutilizacao.Inutiliza(faixa, resposta).desfecho, Desfecho::recusado);
    EXPECT_THAT(ultimaMensagem().toStdString(),
                ::testing::AllOf(
                    ::testing::StartsWith(std::string("Não é possível inutilizar ") + numeros +
                                          " da série 1, modelo 55: a SEFAZ já inutilizou "),
                    ::testing::EndsWith(". Informe só números que ainda não foram inutilizados.")));
  }
  EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), enviadas);
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("8"));
}

// The range and the counter are kept in one transaction: a counter that cannot be moved keeps
// no range either. Asked again, the authority refuses the range as voided already, and the
// answer saved when it homologated it keeps the range with its own protocol; without that
// answer the refusal stands.
TEST_F(EmissaoTest, AVoidingWhoseRecordFailedIsKeptFromItsSavedAnswerWhenAskedAgain) {
  app::nfe::InutilizacaoNFe inutilizacao(*dados_, *fiscal_, dialogs_, 1);
  ASSERT_TRUE(inutilizacao.Abre().concluido());
  const app::nfe::FaixaInutilizacao faixa{q("11222333000181"),
                                          q("55"),
                                          q("1"),
                                          q("26"),
                                          q("1"),
                                          q("3"),
                                          q("Numeração pulada por falha do sistema")};
  const auto faixasGuardadas = [&] {
    return scalar(
        q("select list(numero_inicial || '-' || numero_final || ' ' || protocolo) "
          "from nfe_inutilizacao"));
  };
  exec("create exception e_numeracao_travada 'numeração travada'");
  exec(
      "create trigger t_numeracao_travada for nfe_numero before insert or update as "
      "begin exception e_numeracao_travada; end");
  std::string resposta;
  EXPECT_EQ(inutilizacao.Inutiliza(faixa, resposta).desfecho, Desfecho::falhou);
  const auto homologada =
      fiscal::testing::sim::parse(simulador_->exchanges("NFeInutilizacao4").back().answer);
  ASSERT_EQ(fiscal::testing::sim::field(homologada.get(), "cStat"), "102");
  const std::string protocolo = fiscal::testing::sim::field(homologada.get(), "nProt");
  EXPECT_EQ(faixasGuardadas(), QString());
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), QString());

  exec("drop trigger t_numeracao_travada");
  ASSERT_TRUE(inutilizacao.Inutiliza(faixa, resposta).concluido())
      << ultimaMensagem().toStdString();
  EXPECT_THAT(simulador_->exchanges("NFeInutilizacao4").back().answer,
              HasSubstr("<cStat>563</cStat>"));
  EXPECT_EQ(resposta,
            "A SEFAZ já tinha inutilizado os números 1 a 3 da série 1, modelo 55 "
            "(protocolo " +
                protocolo + ", de " +
                dataHora(fiscal::testing::sim::field(homologada.get(), "dhRecbto")) +
                "); a inutilização foi registrada agora.");
  EXPECT_EQ(faixasGuardadas(), q("1-3 %1").arg(q(protocolo.c_str())));
  EXPECT_EQ(emissao_->ConsultaNumero(q("55")), q("3"));

  // Without the saved answer nothing says the range was voided here: refused, nothing kept.
  exec("delete from nfe_inutilizacao");
  const std::vector<std::string> salvas =
      fiscal_->FiscalNFe1.WebServices().Inutilizacao().ProcessadosGuardados();
  ASSERT_EQ(salvas.size(), 1u);
  ASSERT_TRUE(std::filesystem::remove(salvas.front())) << salvas.front();
  EXPECT_EQ(inutilizacao.Inutiliza(faixa, resposta).desfecho, Desfecho::recusado);
  EXPECT_THAT(ultimaMensagem().toStdString(),
              ::testing::StartsWith("A SEFAZ recusou inutilizar os números 1 a 3 da série 1, "
                                    "modelo 55: "));
  EXPECT_EQ(faixasGuardadas(), QString());
}

// The list of a period shows the ranges voided in the environment the program works in (here
// homologation), never those of production, and the other company's never.
TEST_F(EmissaoTest, TheListShowsTheRangesVoidedInTheEnvironmentItWorksIn) {
  exec(
      "insert into nfe_inutilizacao (id, idempresa, cnpj, ambiente, modelo, serie, ano, "
      "numero_inicial, numero_final, protocolo, data_homologacao) values "
      "(1, 1, '11222333000181', 2, 55, 1, 24, 5, 8, '135240000000005', '2024-03-15 10:00')");
  exec(
      "insert into nfe_inutilizacao (id, idempresa, cnpj, ambiente, modelo, serie, ano, "
      "numero_inicial, numero_final, protocolo, data_homologacao) values "
      "(2, 1, '11222333000181', 1, 55, 1, 24, 5, 8, '135240000000105', '2024-03-15 11:00')");
  exec(
      "insert into nfe_inutilizacao (id, idempresa, cnpj, ambiente, modelo, serie, ano, "
      "numero_inicial, numero_final, protocolo, data_homologacao) values "
      "(3, 2, '99888777000165', 2, 55, 1, 24, 5, 8, '135240000000205', '2024-03-15 12:00')");
  app::nfe::FiltroPedidos dia;
  dia.dataInicial = *fiscal::DateTime::fromDate(2024, 3, 15);
  dia.dataFinal = dia.dataInicial;
  dia.idEmpresa = 1;
  ASSERT_EQ(emissao_->rotuloAmbiente(), q("Ambiente: Homologação"));
  ASSERT_TRUE(emissao_->Localiza(dia).concluido());
  std::vector<QString> protocolos;
  for (const app::FaixaInutilizada& f : emissao_->inutilizacoes())
    protocolos.push_back(f.protocolo);
  EXPECT_THAT(protocolos, ::testing::ElementsAre(q("135240000000005")));
}

// A saved answer keeps a range only when it is the homologation of exactly that range; the file
// is read without network, DTD or entities.
TEST(InutilizacaoHomologadaGuardada, TakesOnlyTheHomologationOfThatVeryRange) {
  const std::string homologada =
      testsupport::readFile(testsupport::testDataDir() / "respostas" / "procInutNFe.xml");
  app::FaixaInutilizada faixa;
  faixa.cnpj = q("11222333000181");
  faixa.ambiente = 2;
  faixa.modelo = 55;
  faixa.serie = 1;
  faixa.ano = 26;
  faixa.inicio = 10;
  faixa.fim = 20;
  const auto troca = [&](const std::string& de, const std::string& para, std::string texto = {}) {
    if (texto.empty()) texto = homologada;
    std::size_t onde = 0;
    while ((onde = texto.find(de, onde)) != std::string::npos) {
      texto.replace(onde, de.size(), para);
      onde += para.size();
    }
    return texto;
  };
  const struct {
    const char* nome;
    std::string texto;
    bool tomada;
  } casos[] = {
      {"the homologation of the range", homologada, true},
      {"another status", troca("<cStat>102</cStat>", "<cStat>563</cStat>"), false},
      {"another environment", troca("<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"), false},
      {"another first number", troca("<nNFIni>10</nNFIni>", "<nNFIni>11</nNFIni>"), false},
      {"another last number", troca("<nNFFin>20</nNFFin>", "<nNFFin>21</nNFFin>"), false},
      {"another series", troca("<serie>1</serie>", "<serie>2</serie>"), false},
      {"another issuer", troca("<CNPJ>11222333000181</CNPJ>", "<CNPJ>99888777000165</CNPJ>"),
       false},
      {"no protocol", troca("<nProt>135260000000020</nProt>", ""), false},
      {"cut short", homologada.substr(0, homologada.size() / 2), false},
      {"a protocol from an outside entity",
       troca("<nProt>135260000000020</nProt>", "<nProt>&p;</nProt>",
             troca("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ProcInutNFe "
                   "[<!ENTITY p SYSTEM \"file:///etc/hostname\">]>")),
       false},
      {"empty", "", false},
  };
  const testsupport::TempDir pasta;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::filesystem::path arquivo = pasta.path() / "procInutNFe.xml";
    testsupport::writeFile(arquivo, c.texto);
    const auto lida = app::nfe::InutilizacaoHomologadaGuardada(arquivo.string(), faixa);
    ASSERT_EQ(lida.has_value(), c.tomada);
    if (lida) {
      EXPECT_EQ(lida->protocolo, q("135260000000020"));
      EXPECT_EQ(app::defaultDateTimeText(lida->data), q("12/03/2026 08:30:00"));
    }
  }
  EXPECT_FALSE(
      app::nfe::InutilizacaoHomologadaGuardada((pasta.path() / "nenhum.xml").string(), faixa)
          .has_value());
}

// The fields are checked before anything is sent; the year goes as its last two digits.
TEST(FaixaInutilizacao, IsCheckedFieldByField) {
  const struct {
    const char* nome;
    std::function<void(app::nfe::FaixaInutilizacao&)> altera;
    const char* erro;  // empty: accepted
    int ano;
  } casos[] = {
      {"two-digit year", [](auto&) {}, "", 26},
      {"four-digit year", [](auto& f) { f.ano = q("2026"); }, "", 26},
      {"year of the century's start", [](auto& f) { f.ano = q("2000"); }, "", 0},
      {"three-digit year", [](auto& f) { f.ano = q("226"); },
       "Ano inválido: \"226\". Informe o ano com dois dígitos (26) ou quatro (2026).", 0},
      {"one-digit year", [](auto& f) { f.ano = q("6"); },
       "Ano inválido: \"6\". Informe o ano com dois dígitos (26) ou quatro (2026).", 0},
      {"negative year", [](auto& f) { f.ano = q("-26"); },
       "Ano inválido: \"-26\". Informe o ano com dois dígitos (26) ou quatro (2026).", 0},
      {"start above the end",
       [](auto& f) {
         f.inicio = q("30");
         f.fim = q("25");
       },
       "A faixa inicial (30) é maior que a faixa final (25). Informe o menor número primeiro.", 0},
      {"number zero", [](auto& f) { f.inicio = q("0"); },
       "Número inválido: \"0\". Informe números de 1 a 999999999.", 0},
      {"number of ten digits", [](auto& f) { f.fim = q("1000000000"); },
       "Número inválido: \"1000000000\". Informe números de 1 a 999999999.", 0},
      {"letters in a number", [](auto& f) { f.fim = q("3a"); },
       "Número inválido: \"3a\". Informe números de 1 a 999999999.", 0},
      {"model of no note", [](auto& f) { f.modelo = q("56"); },
       "Modelo inválido: \"56\". Informe 55 (NF-e) ou 65 (NFC-e).", 0},
      {"series of four digits", [](auto& f) { f.serie = q("1000"); },
       "Série inválida: \"1000\". Informe um número de 0 a 999.", 0},
      {"wrong check digit", [](auto& f) { f.cnpj = q("11.222.333/0001-82"); },
       "CNPJ inválido: \"11.222.333/0001-82\". Informe o CNPJ do emitente.", 0},
      {"short justification", [](auto& f) { f.justificativa = q("  curta demais "); },
       "A justificativa deve ter de 15 a 255 caracteres (tem 12).", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::nfe::FaixaInutilizacao faixa{q("11.222.333/0001-81"),
                                      q("55"),
                                      q("1"),
                                      q("26"),
                                      q("3"),
                                      q("3"),
                                      q("Numeração pulada por falha do sistema")};
    c.altera(faixa);
    const auto validada = app::nfe::ValidaFaixaInutilizacao(faixa);
    if (*c.erro != '\0') {
      ASSERT_TRUE(std::holds_alternative<QString>(validada));
      EXPECT_EQ(std::get<QString>(validada), q(c.erro));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<app::nfe::FaixaValidada>(validada))
        << std::get<QString>(validada).toStdString();
    const auto& f = std::get<app::nfe::FaixaValidada>(validada);
    EXPECT_EQ(f.cnpj, q("11222333000181"));
    EXPECT_EQ(f.ano, c.ano);
    EXPECT_EQ(f.inicio, 3);
  }
}

// A number the database holds as used by a note (authorised, cancelled, denied, issued in
// contingency, or sent and not answered) is never voided: the range is refused, naming them,
// before anything is sent. A number validated and never sent, or refused, may be voided.
TEST_F(EmissaoTest, VoidingRefusesTheNumbersOfNotesAlreadyUsed) {
  // An access key of the company: state, year and month, CNPJ, model, series, number, emission
  // type, code and check digit.
  const auto chave = [](const char* modelo, int serie, int numero, char tpEmis = '1') {
    return q("352403") + q("11222333000181") + q(modelo) +
           q("%1").arg(serie, 3, 10, QLatin1Char('0')) +
           q("%1").arg(numero, 9, 10, QLatin1Char('0')) + QLatin1Char(tpEmis) + q("123456780");
  };
  const struct {
    int pedido;
    QString chave;
    const char* status;
    const char* cancelado;
  } notas[] = {
      {3, chave("55", 1, 11), "100", "N"},    // authorised
      {4, chave("55", 1, 12), "135", "S"},    // cancelled
      {5, chave("55", 1, 13), "302", "N"},    // denied
      {6, chave("55", 1, 14, '5'), "", "N"},  // issued in contingency, not yet sent
      {7, chave("55", 1, 15), "", "N"},       // validated, never sent: free
      {8, chave("55", 1, 16), "539", "N"},    // the authority holds the number under another key
      {9, chave("55", 1, 17), "225", "N"},    // refused: free
      {10, chave("65", 1, 21), "100", "N"},   // an NFC-e
      {11, chave("55", 2, 21), "100", "N"},   // another series
      {12, chave("55", 1, 30), "", "N"},      // sent without an answer (in the send journal)
  };
  for (const auto& n : notas) {
    inserePedido(database(), n.pedido);
    database().execute(q("update pedido set chave_nfe = :c, status_nfe = :s, cancelado = :x "
                         "where id = :id"),
                       {n.chave, q(n.status), q(n.cancelado), n.pedido});
  }
  database().execute(q("insert into nfe_envio (chave_nfe, id_pedido, num_lote, data_envio, "
                       "concluido) values (:c, 12, '1', current_timestamp, 'N')"),
                     {QVariant(chave("55", 1, 30))});
  // A send answered: the order says what came of it.
  database().execute(q("insert into nfe_envio (chave_nfe, id_pedido, num_lote, data_envio, "
                       "concluido) values (:c, 9, '1', current_timestamp, 'S')"),
                     {QVariant(chave("55", 1, 17))});

  const struct {
    const char* nome;
    const char* modelo;
    const char* serie;
    const char* inicio;
    const char* fim;
    const char* recusa;  // empty: nothing used
  } casos[] = {
      {"authorised", "55", "1", "11", "11",
       "Não é possível inutilizar o número 11 da série 1, modelo 55: o número 11 (NF-e "
       "autorizada, pedido 3) já foi usado."},
      {"every situation", "55", "1", "10", "20",
       "Não é possível inutilizar os números 10 a 20 da série 1, modelo 55: os números 11 (NF-e "
       "autorizada, pedido 3), 12 (NF-e cancelada, pedido 4), 13 (NF-e denegada, pedido 5), 14 "
       "(NF-e emitida em contingência, pedido 6) e 16 (NF-e autorizada, pedido 8) já foram "
       "usados."},
      {"sent without an answer", "55", "1", "25", "35",
       "Não é possível inutilizar os números 25 a 35 da série 1, modelo 55: o número 30 (NF-e "
       "enviada, à espera da resposta da SEFAZ, pedido 12) já foi usado."},
      {"an NFC-e", "65", "1", "21", "21",
       "Não é possível inutilizar o número 21 da série 1, modelo 65: o número 21 (NFC-e "
       "autorizada, pedido 10) já foi usado."},
      {"a validated note never sent", "55", "1", "15", "15", ""},
      {"a refused note", "55", "1", "17", "17", ""},
      {"another series' number", "55", "3", "21", "21", ""},
  };
  app::nfe::InutilizacaoNFe inutilizacao(*dados_, *fiscal_, dialogs_, 1);
  ASSERT_TRUE(inutilizacao.Abre().concluido());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const app::nfe::FaixaInutilizacao faixa{q("11222333000181"),
                                            q(c.modelo),
                                            q(c.serie),
                                            q("2024"),
                                            q(c.inicio),
                                            q(c.fim),
                                            q("Numeração pulada por falha do sistema")};
    const std::size_t enviados = simulador_->exchanges("NFeInutilizacao4").size();
    std::string resposta;
    const auto resultado = inutilizacao.Inutiliza(faixa, resposta);
    if (*c.recusa != '\0') {
      EXPECT_EQ(resultado.desfecho, Desfecho::recusado);
      EXPECT_EQ(ultimaMensagem(), q(c.recusa));
      EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), enviados);
    } else {
      EXPECT_TRUE(resultado.concluido()) << ultimaMensagem().toStdString();
      EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), enviados + 1);
    }
  }
}

TEST_F(EmissaoTest, TheQueryScreenShowsTheAnswersOfAFileAndOfAReceipt) {
  app::nfe::ConsultasNFe consultas(*dados_, *fiscal_, dialogs_, 1);
  ASSERT_TRUE(consultas.Abre().concluido());
  valida(1);
  ASSERT_TRUE(envia(1).concluido());
  // Each answer as sentences: the situation with its reason, the protocol with its date.
  const auto processada = fiscal::testing::sim::parse(guardado(1));
  const std::string nota =
      "NF-e " + chave(1) + ": Autorizado o uso da NF-e (situação 100). Protocolo " +
      coluna(1, "protocolo_nfe").toStdString() + ", de " +
      dataHora(fiscal::testing::sim::field(processada.get(), "dhRecbto")) + ".";
  std::string resposta;
  ASSERT_TRUE(consultas.ConsultaArquivo(coluna(1, "arquivo_xml"), resposta).concluido());
  EXPECT_EQ(resposta, nota);
  ASSERT_TRUE(consultas.ConsultaRecibo(q("351000000009999"), resposta).concluido());
  EXPECT_EQ(resposta, "Recibo 351000000009999: Lote não localizado (situação 106).");
  EXPECT_EQ(consultas.ConsultaArquivo(QString(), resposta).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("É necessário selecionar o arquivo XML!"));
  EXPECT_EQ(consultas.ConsultaRecibo(QString(), resposta).desfecho, Desfecho::recusado);
  EXPECT_EQ(ultimaMensagem(), q("É necessário informar o numero do recibo!"));
}

}  // namespace
}  // namespace apptest
