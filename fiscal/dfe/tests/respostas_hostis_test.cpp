// Answers that the road must not trust further than their own note: bodies too large or too slow,
// receipts that are no receipts, protocols of another note, and distribution answers of many
// large documents. Each against the test's own authority simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/compression.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/http_exchange.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/services/web_services.h"
#include "fiscal/dfe/tests/estrada.h"
#include "testsupport/memory_peak.h"

namespace fiscal {
namespace {

using testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

class RespostasHostis : public Estrada {
 protected:
  void SetUp() override {
    Estrada::SetUp();
    testsupport::writeFile(dir_ / "servicos.ini", simulador_->servicesTable() +
                                                      simulador_->servicesTable("NFe_AN_H", "AN"));
  }

  // Every file below the test's folder, relative to it.
  std::vector<std::string> arquivos() const {
    std::vector<std::string> encontrados;
    for (const auto& entrada : fs::recursive_directory_iterator(dir_.path()))
      if (entrada.is_regular_file())
        encontrados.push_back(fs::relative(entrada.path(), dir_.path()).string());
    return encontrados;
  }
};

// The SOAP answer of the batch reception holding `retEnviNFe`.
std::string envelopeDoLote(const std::string& retEnviNFe) {
  return R"(<soap12:Envelope xmlns:soap12="http://www.w3.org/2003/05/soap-envelope">)"
         R"(<soap12:Body><nfeResultMsg )"
         R"(xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4">)" +
         retEnviNFe + "</nfeResultMsg></soap12:Body></soap12:Envelope>";
}

TEST_F(RespostasHostis, AnAnswerPastTheLimitEndsTheExchangeHavingReadLittle) {
  simulador_->fail("NFeStatusServico4", Fault::huge(20 * kMiB));
  const testsupport::MemoryPeak pico;
  EXPECT_THAT([&] { nfe_.WebServices().StatusServico().Executar(); },
              ThrowsMessage<EFiscalDFeException>(
                  HasSubstr("Resposta da SEFAZ excede o limite de 8388608 bytes")));
  if (pico.measurable()) {
    EXPECT_LT(pico.riseBytes(), 100 * kMiB);
  }
  EXPECT_EQ(kLimiteRespostaBytes, 8 * kMiB);
}

TEST_F(RespostasHostis, TheTimeOutBoundsAnAnswerThatComesSlowly) {
  nfe_.Configuracoes().WebServices().SetTimeOut(1000);
  // 112 blocks with 300 ms between them: more than half a minute of body, under the size limit,
  // each block well within the time-out of the one before. The exchange ends at its time-out (2 s
  // with the margin), however slowly a loaded machine gets there, long before the body would.
  simulador_->fail("NFeStatusServico4", Fault::huge(7 * kMiB, std::chrono::milliseconds(300)));
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(nfe_.WebServices().StatusServico().Executar(), EFiscalDFeException);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
}

TEST_F(RespostasHostis, AnErrorQuotesOnlyTheStartOfTheAnswer) {
  const std::string corpo = "<html>" + std::string(100000, 'x') + "</html>";
  simulador_->fail("NFeStatusServico4", Fault::malformed(corpo));
  try {
    nfe_.WebServices().StatusServico().Executar();
    ADD_FAILURE() << "no error";
  } catch (const EFiscalDFeException& erro) {
    const std::string texto = erro.what();
    EXPECT_THAT(texto, HasSubstr("Erro ao obter resposta do webservice.\r\n<html>xxx"));
    EXPECT_THAT(texto, HasSubstr(corpo.substr(0, 2000) + "..."));
    EXPECT_THAT(texto, ::testing::Not(HasSubstr(corpo.substr(0, 2001))));
  }
}

// A receipt that is no receipt names no file: nothing of the answer is taken or written, and the
// notes stay in the journal to be asked for.
TEST_F(RespostasHostis, AReceiptThatIsNoReceiptNamesNoFile) {
  const std::string fora = (dir_ / "fora" / "x").string();
  const std::string recibos[] = {"../x", fora, "3510000000000011"};
  int numero = 2000;
  for (const std::string& recibo : recibos) {
    SCOPED_TRACE(recibo);
    nfe_.NotasFiscais().Clear();
    NotaFiscal& primeira = novaNota(++numero);
    NotaFiscal& segunda = novaNota(++numero);
    simulador_->fail("NFeAutorizacao4",
                     Fault::malformed(envelopeDoLote(
                         R"(<retEnviNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
                         "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat>"
                         "<xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>"
                         "<dhRecbto>2024-03-15T10:00:00-03:00</dhRecbto><infRec><nRec>" +
                         recibo + "</nRec><tMed>1</tMed></infRec></retEnviNFe>")));
    EXPECT_THAT(
        [&] { nfe_.Enviar("7", false, /*sincrono=*/false); },
        ThrowsMessage<EFiscalDFeException>(HasSubstr("Nome de arquivo inválido: " + recibo)));
    EXPECT_EQ(nfe_.WebServices().Enviar().Recibo, "");
    EXPECT_THAT(simulador_->exchanges("NFeRetAutorizacao4"), IsEmpty());
    std::vector<std::string> chaves;
    for (const TEnvioPendente& pendente : pendentes())
      chaves.push_back(pendente.Chave);
    EXPECT_THAT(chaves, ::testing::IsSupersetOf({primeira.NumID(), segunda.NumID()}));
    for (const TEnvioPendente& pendente : pendentes())
      EXPECT_EQ(pendente.Recibo, "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "fora"));
  EXPECT_FALSE(fs::exists(dir_ / "x-pro-rec.xml"));
  for (const std::string& arquivo : arquivos())
    EXPECT_THAT(arquivo, ::testing::Not(HasSubstr("x-")));
}

// An answer about another note than the one asked for is no answer about this one: refused, the
// note untouched and still journaled; the clean answer that follows settles it.
TEST_F(RespostasHostis, AnswersAboutAnotherNoteAreRefused) {
  novaNota(3001);
  ASSERT_TRUE(nfe_.Enviar("1", false, false));
  const std::string outra = nfe_.NotasFiscais().Items(0).NumID();
  nfe_.NotasFiscais().Clear();
  NotaFiscal& nota = novaNota(3002);
  nota.GerarXML();
  const std::string chave = nota.NumID();
  const std::string recusa = "Protocolo recebido é de outra NF-e: " + outra;

  // The synchronous answer of its batch.
  simulador_->fail("NFeAutorizacao4", simulador_->answerAbout(outra));
  EXPECT_THAT([&] { nfe_.Enviar("2", false, false); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr(recusa)));
  EXPECT_EQ(nfe_.WebServices().Enviar().ChaveDeOutraNFe(), outra);
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(nota.NFe().procNFe.nProt, "");
  ASSERT_THAT(pendentes(), SizeIs(1));
  EXPECT_EQ(pendentes()[0].Chave, chave);

  // The protocol query of its key.
  TNFeConsulta& consulta = nfe_.WebServices().Consulta();
  consulta.SetNFeChave(chave);
  simulador_->fail("NFeConsultaProtocolo4", simulador_->answerAbout(outra));
  EXPECT_THAT([&] { consulta.Executar(); }, ThrowsMessage<EFiscalDFeException>(HasSubstr(recusa)));
  EXPECT_EQ(consulta.ChaveDeOutraNFe(), outra);
  EXPECT_EQ(consulta.cStat, 0);
  EXPECT_EQ(consulta.Protocolo, "");
  EXPECT_EQ(nota.cStat(), 0);
  ASSERT_THAT(pendentes(), SizeIs(1));

  // Clean answers: not at the authority, so the same signed note goes and is authorised.
  EXPECT_TRUE(nfe_.Enviar("3", false, false));
  EXPECT_EQ(consulta.ChaveDeOutraNFe(), "");
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFe().procNFe.nProt, simulador_->authorization(chave)->nProt);
  EXPECT_THAT(pendentes(), IsEmpty());
}

// Fifty documents of 9.9 MB each in an answer of some hundreds of kilobytes: the documents of one
// answer are unpacked to 64 MiB together, the rest refused by name and asked for again from the
// last NSU taken, and the next answer is read.
TEST_F(RespostasHostis, TheDocumentsOfOneDistributionAnswerAreCappedTogether) {
  const std::string chave = "35200198765432000198550010000000771000000778";
  const std::string inicio = R"(<resNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.01">)"
                             "<chNFe>" +
                             chave + "</chNFe>";
  const std::string fim =
      "<CNPJ>98765432000198</CNPJ><xNome>FORNECEDOR LTDA</xNome><IE>110042490114</IE>"
      "<dhEmi>2024-05-09T08:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.25</vNF>"
      "<dhRecbto>2024-05-09T08:01:00-03:00</dhRecbto><nProt>135240000000001</nProt>"
      "<cSitNFe>1</cSitNFe></resNFe>";
  std::string documento = inicio + std::string(9'900'000 - inicio.size() - fim.size(), ' ') + fim;
  const std::string pacote = ossl::base64Encode(
      GzipStreamCompress(documento, CompressionLevel::Maximum, ContainerKind::Gzip));
  documento.clear();
  documento.shrink_to_fit();
  for (int i = 0; i < 50; ++i)
    simulador_->distributePacked("resNFe_v1.01.xsd", pacote);
  simulador_->distribute("resNFe_v1.01.xsd", inicio + fim);

  TDistribuicaoDFe& distribuicao = nfe_.WebServices().DistribuicaoDFe();
  const testsupport::MemoryPeak pico;
  EXPECT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));
  const std::size_t subida = pico.riseBytes();
  EXPECT_LT(simulador_->exchanges("NFeDistribuicaoDFe").back().answer.size(), kMiB);

  // Six documents fit in 64 MiB; the seventh on are refused by their NSU.
  EXPECT_THAT(distribuicao.ListaArqs, SizeIs(6));
  for (int nsu = 1; nsu <= 50; ++nsu) {
    SCOPED_TRACE(nsu);
    char numero[16];
    std::snprintf(numero, sizeof numero, "%015d", nsu);
    const std::string recusa =
        "Documento NSU " + std::string(numero) + " recusado: limite da resposta";
    if (nsu <= 6)
      EXPECT_THAT(distribuicao.Msg, ::testing::Not(HasSubstr(recusa)));
    else
      EXPECT_THAT(distribuicao.Msg, HasSubstr(recusa));
  }
  // The last NSU taken, so that the refused documents are asked for again.
  EXPECT_EQ(distribuicao.retDistDFeInt().ultNSU, "000000000000006");
  if (pico.measurable()) {
    // Without the cap the 50 documents alone would hold 495 MB.
    EXPECT_LT(subida, 200 * kMiB);
  }

  // Asked again from there, the next six come.
  EXPECT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "000000000000006"));
  EXPECT_THAT(distribuicao.ListaArqs, SizeIs(6));
  EXPECT_THAT(distribuicao.Msg, HasSubstr("Documento NSU 000000000000013 recusado"));
  EXPECT_THAT(distribuicao.Msg, ::testing::Not(HasSubstr("Documento NSU 000000000000012 ")));
  EXPECT_EQ(distribuicao.retDistDFeInt().ultNSU, "000000000000012");

  // The answer after the big documents is read as any other.
  EXPECT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "000000000000050"));
  EXPECT_THAT(distribuicao.ListaArqs, ::testing::ElementsAre(chave + "-resNFe.xml"));
  EXPECT_THAT(distribuicao.Msg, ::testing::Not(HasSubstr("recusado")));
}

}  // namespace
}  // namespace fiscal
