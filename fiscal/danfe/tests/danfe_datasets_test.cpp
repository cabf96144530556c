// The datasets the DANFE layouts read: the in-memory dataset itself, and the fill rules of the
// engine object from a note, an event list and a voiding result.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/tests/danfe_fixtures.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using danfe_teste::NotaAutorizada;
using danfe_teste::Renumerar;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A row exists in two stages: Append opens it, and Post keeps it or Cancel throws it away. Writes
// are accepted just while a row is open, and reads take the index of a row.
TEST(DanfeDataset, TextIsCutToItsSizeInCharactersAndRowsStartNull) {
  DanfeDataset d("Teste");
  d.AddField("Nome", TipoCampo::Texto, 5);
  d.AddField("Valor", TipoCampo::Float);
  d.AddField("Quando", TipoCampo::DataHora);
  d.Append();
  // The value has 6 characters in 10 bytes, since each accented letter takes two bytes in UTF-8.
  // Cutting to 5 characters leaves "AÇÃOÉ" (8 bytes), while a cut at 5 bytes would have left just
  // "AÇÃ".
  d.SetText("nome", "AÇÃOÉÍ");  // names ignore case; accents count one character each
  d.Post();
  d.Append();
  // The cancelled row must leave no trace, so the count below stays at 1.
  d.Cancel();
  ASSERT_EQ(d.RecordCount(), 1);
  EXPECT_EQ(d.AsString(0, "Nome"), "AÇÃOÉ");
  EXPECT_TRUE(d.IsNull(0, "Valor"));
  // An unset number reads as 0, so IsNull is what tells a missing value from a real zero.
  EXPECT_EQ(d.AsFloat(0, "Valor"), 0);
  EXPECT_TRUE(d.IsNull(0, "Quando"));

  // std::invalid_argument derives from std::logic_error, so this check uses a field that exists
  // and takes text; the closed row is then the remaining cause.
  EXPECT_THROW(d.SetText("Nome", "x"), std::logic_error) << "no row being written";
  d.Append();
  // With a row open, an unknown field name and a text written to a Float field are both refused
  // with invalid_argument.
  EXPECT_THROW(d.SetText("Outro", "x"), std::invalid_argument);
  EXPECT_THROW(d.SetText("Valor", "x"), std::invalid_argument);
  EXPECT_THROW(d.AsString(5, "Nome"), std::out_of_range);
  // CreateDataSet runs while the row appended above is still open. It drops the posted row and the
  // open one but keeps the three field definitions.
  d.CreateDataSet();
  EXPECT_EQ(d.RecordCount(), 0);
  EXPECT_EQ(d.FieldCount(), 3);
}

TEST(DanfeDatasets, EighteenByUserNameInCreationOrder) {
  TFiscalNFeDANFEFR danfe;
  // The comparison is on the ordered list, so adding, renaming or moving a dataset has to be
  // matched here.
  const std::vector<std::string> esperados = {
      "Identificacao", "Emitente",      "Destinatario",   "DadosProdutos",
      "Parametros",    "Duplicatas",    "CalculoImposto", "Transportador",
      "Veiculo",       "Volumes",       "Eventos",        "ISSQN",
      "Fatura",        "LocalRetirada", "LocalEntrega",   "InformacoesAdicionais",
      "Pagamento",     "Inutilizacao"};
  EXPECT_EQ(TFiscalNFeFRClass::NomesDataSets(), esperados);
  for (const std::string& nome : esperados) {
    EXPECT_EQ(danfe.Engine().DataSet(nome).UserName(), nome);
  }
  // Eventos has no fields on a new engine. They are there once CarregaDadosEventos has run, where
  // the event test expects 21.
  EXPECT_EQ(danfe.Engine().DataSet("Eventos").FieldCount(), 0);
  EXPECT_THROW(danfe.Engine().DataSet("Outro"), std::invalid_argument);
}

TEST(DanfeDatasets, NormalizaMunicipio) {
  // Accented letters fold to their plain capital, apostrophes and hyphens stay, and full stops and
  // commas vanish. Characters with no plain letter, such as Æ, Ø, ß and ×, turn into one space
  // apiece, and spaces are neither trimmed nor merged: "Øst ß×1" becomes " ST", the original
  // space, two more spaces and "1".
  const struct {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"São João d'Aliança", "SAO JOAO D'ALIANCA"},
      {"Mogi-Guaçu", "MOGI-GUACU"},
      {"Sta. Bárbara D'Oeste", "STA BARBARA D'OESTE"},
      {"Ýpsilon ÿ", "YPSILON Y"},
      {"Æsir Øst ß×1", " SIR  ST   1"},
      {"Açaí, 2", "ACAI 2"},
      {"Ñandú Èvora Ìndio Ùmbu", "NANDU EVORA INDIO UMBU"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(TFiscalNFeFRClass::NormalizaMunicipio(c.entrada), c.saida);
  }
}

// One DANFE with one note, filled.
struct Preenchido {
  TFiscalNFe componente;
  TFiscalNFeDANFEFR danfe;
  TNFe nota;

  // The component and, later, the engine receive addresses of members of this object, so a
  // Preenchido must not be copied or moved after it is built. The caller's note is moved in; tests
  // read p.nota afterwards, not their own variable.
  explicit Preenchido(TNFe n) : nota(std::move(n)) { danfe.SetFiscalNFe(&componente); }
  TFiscalNFeFRClass& engine() { return danfe.Engine(); }
  // Points the engine at the note before loading, then returns Parametros because most status
  // checks read it. Changes to the note or to the danfe settings have to come before this call,
  // since the datasets are filled during it.
  const DanfeDataset& carregar() {
    engine().NFe = &nota;
    engine().CarregaDadosNFe();
    return engine().DataSet("Parametros");
  }
  // Takes no row index, so tests read lists such as DadosProdutos through AsString with a row
  // instead. It needs carregar to have run.
  std::string texto(const char* dataset, const char* campo) {
    return engine().DataSet(dataset).Text(campo);
  }
};

TEST(DanfeDatasets, WatermarkAndProtocolBlockByEnvironmentEmissionAndStatus) {
  // Serves as the watermark and also as the printed protocol value when a production note has no
  // protocol.
  const std::string semAutorizacao = "NFe sem Autorização de Uso da SEFAZ";
  // This text has a space before the LF CR, which the other two-line marks lack. The comparison is
  // exact, so the space matters.
  const std::string contingenciaCancelada =
      "NFe sem Valor Fiscal - HOMOLOGAÇÃO \n\rNFe em Contingência - CANCELADA";
  const struct {
    const char* nome;
    TpcnTipoAmbiente ambiente;
    TpcnTipoEmissao emissao;
    int cStat;
    bool comProtocolo;  // procNFe.nProt
    bool cancelada;
    // Protocol text set by the caller on the DANFE. In production it stands in for a missing
    // nProt: the "999 - ..." case loses the no-authorization watermark and prints the text as
    // given.
    const char* protocolo;
    // Written without the closing LF CR, which the loop adds to marks that are not empty.
    std::string marca;
    // The heading follows its own rules, apart from the watermark. In homologation, status 135
    // with normal emission marks the note CANCELADA yet keeps the authorization heading, while
    // 101, 155 or the Cancelada flag switch the heading to cancellation.
    std::string descricao;
    // Left blank for teFSDA and teContingencia, because the loop compares those cases with a
    // generated contingency key instead.
    std::string valor;
  } casos[] = {
      {"producao autorizada", taProducao, teNormal, 100, true, false, "", "",
       "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135260000012345 10/03/2026 10:31:12"},
      {"producao cancelada pela SEFAZ", taProducao, teNormal, 101, true, false, "", "NFe Cancelada",
       "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO", "135260000012345 10/03/2026 10:31:12"},
      {"producao marcada Cancelada", taProducao, teNormal, 100, true, true, "", "NFe Cancelada",
       "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO", "135260000012345 10/03/2026 10:31:12"},
      {"producao 135 sem protocolo", taProducao, teNormal, 135, false, false, "", semAutorizacao,
       "PROTOCOLO DE AUTORIZAÇÃO DE USO", semAutorizacao},
      {"producao denegada", taProducao, teNormal, 110, true, false, "", "NFe denegada pelo Fisco",
       "PROTOCOLO DE DENEGAÇÃO DE USO", "135260000012345 10/03/2026 10:31:12"},
      {"producao denegada 302", taProducao, teSCAN, 302, true, false, "", "NFe denegada pelo Fisco",
       "PROTOCOLO DE DENEGAÇÃO DE USO", "135260000012345 10/03/2026 10:31:12"},
      {"producao sem protocolo", taProducao, teNormal, 0, false, false, "", semAutorizacao,
       "PROTOCOLO DE AUTORIZAÇÃO DE USO", semAutorizacao},
      {"producao com Protocolo do chamador", taProducao, teNormal, 0, false, false,
       "999 - 01/02/2026 03:04:05", "", "PROTOCOLO DE AUTORIZAÇÃO DE USO",
       "999 - 01/02/2026 03:04:05"},
      {"producao SVC-AN", taProducao, teSVCAN, 100, true, false, "", "",
       "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135260000012345 10/03/2026 10:31:12"},
      {"producao FS-DA", taProducao, teFSDA, 0, false, false, "", "", "DADOS DA NF-E", ""},
      {"homologacao normal", taHomologacao, teNormal, 100, true, false, "",
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO", "PROTOCOLO DE AUTORIZAÇÃO DE USO",
       "135260000012345 10/03/2026 10:31:12"},
      {"homologacao cancelada", taHomologacao, teNormal, 101, true, true, "",
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rNF-e CANCELADA",
       "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO", "135260000012345 10/03/2026 10:31:12"},
      {"homologacao marcada Cancelada", taHomologacao, teNormal, 100, true, true, "",
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rNF-e CANCELADA",
       "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO", "135260000012345 10/03/2026 10:31:12"},
      {"homologacao cancelada pela SEFAZ", taHomologacao, teNormal, 135, true, false, "",
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rNF-e CANCELADA", "PROTOCOLO DE AUTORIZAÇÃO DE USO",
       "135260000012345 10/03/2026 10:31:12"},
      {"homologacao contingencia cancelada", taHomologacao, teSVCRS, 155, true, false, "",
       contingenciaCancelada, "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO",
       "135260000012345 10/03/2026 10:31:12"},
      {"homologacao contingencia", taHomologacao, teContingencia, 0, false, false, "",
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rNFe em Contingência", "DADOS DA NF-E", ""},
      {"homologacao DPEC", taHomologacao, teDPEC, 0, false, false, "123",
       "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rNFe em Contingência", "NÚMERO DE REGISTRO DPEC",
       "123"},
      {"producao DPEC autorizada", taProducao, teDPEC, 100, true, false, "", "",
       "PROTOCOLO DE AUTORIZAÇÃO DE USO", "135260000012345 10/03/2026 10:31:12"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = NotaAutorizada(1);
    // The NF-e access key encodes both the number and the emission type, so the emission goes
    // through the fixture together with the number.
    Renumerar(nota, 1234, c.emissao);
    nota.Ide.tpAmb = c.ambiente;
    nota.procNFe.cStat = c.cStat;
    // The fixture note arrives with a protocol number. Status alone does not count as
    // authorization: in production, 135 with nProt cleared still prints the no-authorization text.
    if (!c.comProtocolo) nota.procNFe.nProt.clear();
    Preenchido p(std::move(nota));
    p.danfe.Cancelada = c.cancelada;
    p.danfe.Protocolo = c.protocolo;
    const DanfeDataset& parametros = p.carregar();
    // The engine closes a status mark with LF CR even when no caller text follows, so "NFe
    // Cancelada" is expected as "NFe Cancelada\n\r". With no status mark the field stays fully
    // empty.
    const std::string esperada = c.marca.empty() ? c.marca : c.marca + "\n\r";
    EXPECT_EQ(parametros.Text("Mensagem0"), esperada);
    // DPEC emission drops this heading even when the note is authorized.
    EXPECT_EQ(parametros.Text("ChaveAcesso_Descricao"),
              c.emissao == teDPEC ? "" : "CHAVE DE ACESSO");
    EXPECT_EQ(parametros.Text("Contingencia_Descricao"), c.descricao);
    // These two emission types print a second key in place of a protocol, and the portal hint
    // disappears. The key is computed from p.nota because the local note has been moved from.
    if (c.emissao == teFSDA || c.emissao == teContingencia) {
      const std::string chave = TFiscalNFe::GerarChaveContingencia(p.nota);
      EXPECT_EQ(parametros.Text("Contingencia_ID"), chave);
      EXPECT_EQ(parametros.Text("Contingencia_Valor"), FormatarChaveAcesso(chave));
      EXPECT_EQ(parametros.Text("ConsultaAutenticidade"), "");
    } else {
      EXPECT_EQ(parametros.Text("Contingencia_Valor"), c.valor);
      EXPECT_EQ(parametros.Text("ConsultaAutenticidade"),
                "Consulta de autenticidade no portal nacional da NF-e\r"
                "www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora");
    }
  }
}

TEST(DanfeDatasets, MarcaDaguaMSGFollowsTheStatusMessage) {
  // The caller's text is added after the status mark and its LF CR. With no status mark it stands
  // alone, without a leading break, and no break is added behind it.
  const struct {
    TpcnTipoAmbiente ambiente;
    const char* marca;
    std::string esperada;
  } casos[] = {
      {taProducao, "CÓPIA", "CÓPIA"},
      {taProducao, "", ""},
      {taHomologacao, "CÓPIA", "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rCÓPIA"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.marca);
    TNFe nota = NotaAutorizada(1);
    nota.Ide.tpAmb = c.ambiente;
    Preenchido p(std::move(nota));
    p.danfe.MarcaDaguaMSG = c.marca;
    EXPECT_EQ(p.carregar().Text("Mensagem0"), c.esperada);
  }
}

TEST(DanfeDatasets, ProtocolGivenByTheCallerIsSplitAtTheDash) {
  // The part before the dash becomes nProt with its outer spaces removed, and the part after it is
  // read as a day-first date and time. Without a dash the whole trimmed text is the number.
  const struct {
    const char* protocolo;
    const char* nProt;
    // A default DateTime stands for no receipt time, expected both when the date cannot be read
    // and when there is no dash.
    DateTime dhRecbto;
  } casos[] = {
      {" 135260000099999 - 01/02/2026 03:04:05 ", "135260000099999",
       *DateTime::fromParts({2026, 2, 1, 3, 4, 5, 0})},
      {"135260000099999 - data ilegível", "135260000099999", DateTime()},
      {" 135260000099999 ", "135260000099999", DateTime()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.protocolo);
    Preenchido p(NotaAutorizada(1));
    // The fixture note already carries protocol 135260000012345, so these cases also show that the
    // caller's text takes precedence over the note's own.
    p.danfe.Protocolo = c.protocolo;
    const DanfeDataset& parametros = p.carregar();
    EXPECT_EQ(parametros.Text("nProt"), c.nProt);
    EXPECT_EQ(parametros.AsDateTime(0, "dhRecbto"), c.dhRecbto);
    // The printed value is the caller's text untouched, outer spaces included, unlike the trimmed
    // nProt.
    EXPECT_EQ(parametros.Text("Contingencia_Valor"), c.protocolo);
  }
}

// The receipt time prints in the note's own offset (the store's, -03:00 for São Paulo here),
// whatever offset the authority wrote it in; a protocol without its text keeps its time.
TEST(DanfeDatasets, ReceiptTimeIsShownInTheNotesOffset) {
  // For the case two hours west, 10:31:12-05:00 is 15:31:12 UTC, which is 12:31:12 at -03:00. A
  // time written without an offset is printed unchanged, as there is nothing to convert.
  const struct {
    const char* nome;
    const char* protocolo;  // XML_prot
    const char* valor;
  } casos[] = {
      {"the note's offset", "<dhRecbto>2026-03-10T10:31:12-03:00</dhRecbto>",
       "135260000012345 10/03/2026 10:31:12"},
      {"UTC", "<dhRecbto>2026-03-10T10:31:12+00:00</dhRecbto>",
       "135260000012345 10/03/2026 07:31:12"},
      {"two hours west", "<dhRecbto>2026-03-10T10:31:12-05:00</dhRecbto>",
       "135260000012345 10/03/2026 12:31:12"},
      {"no protocol text", "", "135260000012345 10/03/2026 10:31:12"},
      {"no offset", "<dhRecbto>2026-03-10T10:31:12</dhRecbto>",
       "135260000012345 10/03/2026 10:31:12"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = NotaAutorizada(1);
    // Just the XML text is replaced. The parsed receipt time of the fixture stays, and the case
    // with empty text prints that one.
    nota.procNFe.XML_prot = c.protocolo;
    Preenchido p(std::move(nota));
    EXPECT_EQ(p.carregar().Text("Contingencia_Valor"), c.valor);
  }
}

TEST(DanfeDatasets, ContingencyWatermarkKeepsItsWholeText) {
  TNFe nota = NotaAutorizada(1);
  Renumerar(nota, 1234, teSVCAN);
  nota.Ide.tpAmb = taHomologacao;
  // In homologation 135 counts as cancelled, and together with SVC-AN emission it selects the
  // combined contingency and cancellation text.
  nota.procNFe.cStat = 135;
  Preenchido p(std::move(nota));
  p.danfe.MarcaDaguaMSG = "SEGUNDA VIA";
  // 68 characters of status, LF CR, then the caller's text: beyond the 60 a narrower field kept.
  EXPECT_EQ(
      p.carregar().Text("Mensagem0"),
      "NFe sem Valor Fiscal - HOMOLOGAÇÃO \n\rNFe em Contingência - CANCELADA\n\rSEGUNDA VIA");
}

TEST(DanfeDatasets, InvoiceAndInstalmentsByLayoutPaymentAndSetting) {
  // In layout 4.00 an invoice row needs an invoice number. In the older layouts, cash payment
  // (ipVista) and ipNenhum give a row even without one, but ipOutras does not. Turning off the
  // invoice field removes the row in both layouts tested that way.
  const struct {
    const char* nome;
    double versao;
    bool exibeFatura;
    TpcnIndicadorPagamento indPag;
    bool comNumero;
    // Instalments vanish for cash payment in layouts 2.00 and 3.00 when the invoice field is
    // shown. They stay at 3 in layout 3.10, and also in 3.00 once the invoice field is turned off.
    int duplicatas;
    int faturas;
    const char* pagamento;
  } casos[] = {
      {"4.00 a prazo", 4.0, true, ipPrazo, true, 3, 1, "DADOS DA FATURA"},
      {"4.00 sem número de fatura", 4.0, true, ipPrazo, false, 3, 0, ""},
      {"4.00 sem campo de fatura", 4.0, false, ipVista, true, 3, 0, ""},
      {"3.10 à vista", 3.1, true, ipVista, true, 3, 1, "PAGAMENTO À VISTA"},
      {"3.00 à vista", 3.0, true, ipVista, true, 0, 1, "PAGAMENTO À VISTA"},
      {"2.00 à vista sem número", 2.0, true, ipVista, false, 0, 1, "PAGAMENTO À VISTA"},
      {"2.00 a prazo", 2.0, true, ipPrazo, true, 3, 1, "PAGAMENTO A PRAZO"},
      {"2.00 outras sem número", 2.0, true, ipOutras, false, 3, 0, ""},
      {"2.00 outras", 2.0, true, ipOutras, true, 3, 1, "OUTROS"},
      {"2.00 nenhum", 2.0, true, ipNenhum, false, 3, 1, ""},
      {"3.00 à vista sem campo de fatura", 3.0, false, ipVista, true, 3, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = NotaAutorizada(1);
    nota.infNFe.SetVersao(c.versao);
    nota.Ide.indPag = c.indPag;
    if (!c.comNumero) nota.Cobr.Fat.nFat.clear();
    Preenchido p(std::move(nota));
    p.danfe.ExibeCampoFatura = c.exibeFatura;
    p.carregar();
    const DanfeDataset& duplicatas = p.engine().DataSet("Duplicatas");
    const DanfeDataset& fatura = p.engine().DataSet("Fatura");
    // ASSERT rather than EXPECT, because the reads below index row 2 and row 0 and would go out of
    // range on a short dataset.
    ASSERT_EQ(duplicatas.RecordCount(), c.duplicatas);
    ASSERT_EQ(fatura.RecordCount(), c.faturas);
    if (c.duplicatas > 0) {
      EXPECT_EQ(duplicatas.AsString(2, "NDup"), "003");
      EXPECT_EQ(duplicatas.AsString(2, "DVenc"), "10/06/2026");
      EXPECT_EQ(duplicatas.AsFloat(2, "VDup"), 7);
      // Instalment rows carry the ID of their note, which ties them back to it.
      EXPECT_EQ(duplicatas.AsString(0, "ChaveNFe"), p.nota.infNFe.ID);
    }
    if (c.faturas > 0) {
      EXPECT_EQ(fatura.AsString(0, "Pagamento"), c.pagamento);
      EXPECT_EQ(fatura.AsInteger(0, "iForma"), c.indPag);
      // Without an invoice number the net amount is null, not 0, even where a row is still written
      // for the payment text.
      EXPECT_EQ(fatura.IsNull(0, "vLiq"), !c.comNumero);
    }
  }
}

// The figures agree with one another: payments of 20 + 10 = 30 against a total of 25 leave 5 in
// change. The change is reported apart and is not taken off vTotPago.
TEST(DanfeDatasets, AmountDueIsTheNoteTotalAndPaidTheSumOfPayments) {
  TNFe nota = NotaAutorizada(1);
  nota.Total.ICMSTot.vFrete = Money::fromInteger(5);
  nota.Total.ICMSTot.vDesc = Money::fromInteger(1);
  nota.Total.ICMSTot.vNF = Money::fromInteger(25);
  nota.pag.Items(0).vPag = Money::fromInteger(20);
  nota.pag.New().vPag = Money::fromInteger(10);
  nota.pag.vTroco = Money::fromInteger(5);
  Preenchido p(std::move(nota));
  p.carregar();
  const DanfeDataset& calculo = p.engine().DataSet("CalculoImposto");
  EXPECT_EQ(calculo.Float("ValorApagar"), 25);
  EXPECT_EQ(calculo.Float("vTotPago"), 30);
  EXPECT_EQ(calculo.Float("vTroco"), 5);
  EXPECT_EQ(calculo.Float("VNF"), 25);
  // Change recorded in the note adds no payment row here. The NFC-e test, which sets vTroco on the
  // DANFE object, expects an extra one.
  EXPECT_EQ(p.engine().DataSet("Pagamento").RecordCount(), 2);
}

TEST(DanfeDatasets, TextsAreCutToTheirFields) {
  TNFe nota = NotaAutorizada(1);
  // 50 + 10 characters fill the 60-character field exactly, so "SOBRA" is what must go. The
  // accented letters make the kept text 70 bytes long, so a cut by bytes would lose five of them.
  nota.Dest.xNome = std::string(50, 'A') + "ÇÇÇÇÇÇÇÇÇÇ" + "SOBRA";
  nota.Ide.natOp = std::string(70, 'N');
  nota.Det.Items(0).Prod.uCom = "UNIDADE";
  Preenchido p(std::move(nota));
  p.carregar();
  EXPECT_EQ(p.texto("Destinatario", "XNome"), std::string(50, 'A') + "ÇÇÇÇÇÇÇÇÇÇ");
  EXPECT_EQ(p.texto("Identificacao", "NatOp"), std::string(60, 'N'));
  // Seven letters go into a field of six, so the last one is dropped without an error.
  EXPECT_EQ(p.engine().DataSet("DadosProdutos").AsString(0, "UCom"), "UNIDAD");
}

TEST(DanfeDatasets, IdentificationIssuerAndItems) {
  TNFe nota = NotaAutorizada(2);
  nota.Det.Items(1).Prod.xProd = "PARTE A;PARTE B";
  nota.Det.Items(1).infAdProd = "LOTE 7";
  Preenchido p(std::move(nota));
  p.carregar();
  EXPECT_EQ(p.texto("Identificacao", "Id"), danfe_teste::Chave(p.nota));
  // Id holds the bare key and Chave the same key formatted for print.
  EXPECT_EQ(p.texto("Identificacao", "Chave"), FormatarChaveAcesso(danfe_teste::Chave(p.nota)));
  // The number is padded to nine digits and grouped by dots, so 1234 becomes 000.001.234.
  EXPECT_EQ(p.texto("Identificacao", "NNF"), "000.001.234");
  EXPECT_EQ(p.texto("Identificacao", "DEmi"), "10/03/2026");
  EXPECT_EQ(p.texto("Identificacao", "HoraSaida"), "14:15:00");
  EXPECT_EQ(p.texto("Identificacao", "MensagemFiscal"), "");
  EXPECT_EQ(p.texto("Emitente", "XMun"), "SAO PAULO");
  EXPECT_EQ(p.texto("Emitente", "DESCR_CST"), "CST");
  // A lone CR separates the address from the phone line, which starts with a space.
  EXPECT_EQ(p.texto("Emitente", "DADOS_ENDERECO"),
            "AVENIDA PAULISTA, 1000, CONJ 12 - BELA VISTA - SAO PAULO - SP - CEP: 01310-100\r"
            " Fone: (11)3333-4444");
  const DanfeDataset& produtos = p.engine().DataSet("DadosProdutos");
  ASSERT_EQ(produtos.RecordCount(), 2);
  // XProd turns the semicolon into a CR. DescricaoProduto keeps it and appends the item's
  // additional information after CR LF, so the two fields are not interchangeable.
  EXPECT_EQ(produtos.AsString(1, "XProd"), "PARTE A\rPARTE B");
  EXPECT_EQ(produtos.AsString(1, "DescricaoProduto"), "PARTE A;PARTE B\r\nLOTE 7");
  // These are texts already formatted with a decimal comma, and they agree: 2,00 x 10,50 = 21,00.
  EXPECT_EQ(produtos.AsString(0, "Quantidade"), "2,00");
  EXPECT_EQ(produtos.AsString(0, "ValorUnitario"), "10,50");
  EXPECT_EQ(produtos.AsString(0, "VProd"), "21,00");
  EXPECT_EQ(produtos.AsString(0, "CST"), "00");
  EXPECT_EQ(produtos.AsString(0, "vICMS"), "2,52");
  EXPECT_EQ(p.engine().DataSet("Parametros").AsInteger(0, "QtdeItens"), 2);
}

TEST(DanfeDatasets, AdditionalInformationSplitAtSemicolons) {
  const struct {
    const char* nome;
    const char* infCpl;
    const char* infAdFisco;
    TpcnTipoEmissao emissao;
    // Pieces cut at semicolons end in CR LF, the last one included. The tax authority's text comes
    // first, and the taxpayer's text after it keeps a leading space. The contingency notice closes
    // with an extra empty line.
    std::string obs;
    // Not a count of lines: two lines of text still give 1. In these cases it is 0 when there is
    // nothing to print, blanks included, and 1 otherwise.
    int linhas;
  } casos[] = {
      {"nada", "", "", teNormal, "", 0},
      {"só brancos", "   ", "", teNormal, "", 0},
      {"duas linhas", "PEDIDO 1;ENTREGA", "", teNormal, "PEDIDO 1\r\nENTREGA\r\n", 1},
      {"fisco antes", "PEDIDO 1", "ISENTO", teNormal, "ISENTO\r\n PEDIDO 1\r\n", 1},
      {"contingência em linha própria", "PEDIDO 1", "", teSVCAN,
       "PEDIDO 1\r\nDANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS\r\n\r\n",
       1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nota = NotaAutorizada(1);
    nota.InfAdic.infCpl = c.infCpl;
    nota.InfAdic.infAdFisco = c.infAdFisco;
    Renumerar(nota, 1234, c.emissao);
    Preenchido p(std::move(nota));
    p.carregar();
    const DanfeDataset& info = p.engine().DataSet("InformacoesAdicionais");
    EXPECT_EQ(info.Text("OBS"), c.obs);
    EXPECT_EQ(info.AsInteger(0, "LinhasOBS"), c.linhas);
  }
}

TEST(DanfeDatasets, NFCeDanfeWithoutItemsFillsEverythingElse) {
  TNFe nota = NotaAutorizada(2);
  nota.Ide.modelo = 65;
  // Without a document number the consumer is printed as unidentified, yet the address lines still
  // follow.
  nota.Dest.CNPJCPF.clear();
  nota.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  TFiscalNFe componente;
  TFiscalNFeDANFCEClass nfce;
  // The options are set on the DANFE object before the load below. The note keeps its two items,
  // so the empty DadosProdutos comes from this switch.
  nfce.ImprimeItens = false;
  nfce.vTroco = Money::fromInteger(3);
  // The engine is built directly on the NFC-e DANFE object, which is declared first and so
  // outlives it.
  TFiscalNFeFRClass engine(nfce);
  engine.NFe = &nota;
  engine.CarregaDadosNFe();
  EXPECT_EQ(engine.DataSet("DadosProdutos").RecordCount(), 0);
  EXPECT_EQ(engine.DataSet("Destinatario").Text("Consumidor"),
            "CONSUMIDOR NÃO IDENTIFICADO\rRUA DAS ACÁCIAS, 55\rJARDIM AMÉRICA - RIO DE JANEIRO/RJ");
  EXPECT_EQ(engine.DataSet("Identificacao").Text("URL"), nota.infNFeSupl.urlChave);
  EXPECT_EQ(engine.DataSet("Identificacao").Text("MensagemFiscal"), "ÁREA DE MENSAGEM FISCAL");
  EXPECT_EQ(engine.DataSet("Parametros").Text("DescricaoViaEstabelec"), "Via Estabelecimento");
  EXPECT_EQ(engine.DataSet("Parametros").Text("poscanhoto"), "");
  const DanfeDataset& pagamento = engine.DataSet("Pagamento");
  ASSERT_EQ(pagamento.RecordCount(), 2);
  // The second payment row is made from nfce.vTroco = 3; it is not a payment of the note.
  EXPECT_EQ(pagamento.AsString(1, "tPag"), "Troco R$");
  EXPECT_EQ(pagamento.AsFloat(1, "vPag"), 3);
  EXPECT_EQ(engine.DataSet("Duplicatas").RecordCount(), 0);
  EXPECT_EQ(engine.DataSet("Fatura").RecordCount(), 0);
}

TEST(DanfeDatasets, EventRowsOfACorrectionLetterAndACancellation) {
  TFiscalNFe componente;
  TFiscalNFeDANFEFR danfe;
  TEventoNFe eventos;
  ASSERT_TRUE(eventos.LerXML((testsupport::testDataDir() / "events/carta_correcao.xml").string()));
  // The second read adds to the list instead of replacing it, so the correction letter is event 0
  // and the cancellation event 1, in files and dataset alike.
  ASSERT_TRUE(eventos.LerXML((testsupport::testDataDir() / "events/cancelamento.xml").string()));
  // The reply fields are set by hand on the cancellation, giving the test known values to look for
  // in row 1.
  eventos.Evento.Items(1).RetInfEvento.cStat = 135;
  eventos.Evento.Items(1).RetInfEvento.xMotivo = std::string(120, 'M');
  eventos.Evento.Items(1).RetInfEvento.nProt = "135260000054321";
  danfe.Engine().Evento = &eventos;
  danfe.Engine().CarregaDadosEventos();
  const DanfeDataset& d = danfe.Engine().DataSet("Eventos");
  ASSERT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.FieldCount(), 21);

  const std::string chave = eventos.Evento.Items(1).InfEvento.chNFe;
  EXPECT_EQ(d.AsString(1, "DescricaoTipoEvento"), TInfEvento::DescricaoTipoEvento(teCancelamento));
  // Offsets into the 44-digit key: state (2), year and month (4) and CNPJ (14) take the first 20
  // digits, then come model (2), series (3) and number (9). The year precedes the month in the
  // key, so 2603 would print as 03/26.
  EXPECT_EQ(d.AsString(1, "Modelo"), chave.substr(20, 2));
  EXPECT_EQ(d.AsString(1, "Serie"), chave.substr(22, 3));
  EXPECT_EQ(d.AsString(1, "Numero"), chave.substr(25, 9));
  EXPECT_EQ(d.AsString(1, "MesAno"), chave.substr(4, 2) + "/" + chave.substr(2, 2));
  EXPECT_EQ(d.AsString(1, "Barras"), chave);
  EXPECT_EQ(d.AsString(1, "ChaveAcesso"), FormatarChaveAcesso(chave));
  EXPECT_EQ(d.AsString(1, "tpAmb"), "HOMOLOGAÇÃO - SEM VALOR FISCAL");
  EXPECT_EQ(d.AsString(1, "TipoEvento"), "110111");
  EXPECT_EQ(d.AsInteger(1, "cStat"), 135);
  EXPECT_EQ(d.AsString(1, "xMotivo"), std::string(120, 'M')) << "kept to the schema's 255";
  EXPECT_EQ(d.AsString(1, "xJust"), "Pedido cancelado pelo cliente antes da entrega");
  // A field that belongs to the other kind of event stays null instead of empty, here and for
  // xJust in row 0.
  EXPECT_TRUE(d.IsNull(1, "xCorrecao"));

  EXPECT_EQ(d.AsString(0, "TipoEvento"), "110110");
  EXPECT_TRUE(d.IsNull(0, "xJust"));
  // A CR is expected between the introduction of the conditions of use and its first item, with
  // the space before "I" kept.
  EXPECT_THAT(d.AsString(0, "xCondUso"), HasSubstr("com:\r I"));
  EXPECT_EQ(d.AsString(0, "xCorrecao"),
            ReplaceAllAnsi(eventos.Evento.Items(0).InfEvento.detEvento.xCorrecao, ";", "\r"));
}

TEST(DanfeDatasets, VoidingRowKeepsTheWholeJustification) {
  TFiscalNFe componente;
  TFiscalNFeDANFEFR danfe;
  DadosInutilizacao inutilizacao = danfe_teste::InutilizacaoAceita();
  // 38 + 100 = 138 characters here and 34 + 40 = 74 in the reason below, long enough to show a
  // field that is too narrow.
  inutilizacao.xJust = "NUMERAÇÃO PULADA POR FALHA DO SISTEMA " + std::string(100, 'J');
  inutilizacao.xMotivo = "Inutilização de número homologado " + std::string(40, 'X');
  inutilizacao.tpAmb = taHomologacao;
  danfe.SetInutilizacao(&inutilizacao);
  danfe.Engine().CarregaDadosInutilizacao();
  const DanfeDataset& d = danfe.Engine().DataSet("Inutilizacao");
  ASSERT_EQ(d.RecordCount(), 1);
  // The ID joins state 35, the CNPJ, model 55, series 001 and the first and last numbers padded to
  // nine digits, 000000010 and 000000020.
  EXPECT_EQ(d.Text("ID"), "351122233300018155001000000010000000020");
  EXPECT_EQ(d.Text("CNPJ"), "11.222.333/0001-81");
  EXPECT_EQ(d.Text("cUF"), "SP");
  EXPECT_EQ(d.Text("TpAmb"), "HOMOLOGAÇÃO - SEM VALOR FISCAL");
  EXPECT_EQ(d.Text("xJust"), inutilizacao.xJust);
  EXPECT_EQ(d.Text("xMotivo"), inutilizacao.xMotivo);
  EXPECT_EQ(d.AsInteger(0, "nNFFin"), 20);
  // Loading a voiding result also writes the one row of Parametros, although no note was given to
  // the engine.
  EXPECT_EQ(danfe.Engine().DataSet("Parametros").RecordCount(), 1);
}

}  // namespace
}  // namespace fiscal
