/*
 * Builds the program's fiscal components with their starting settings and connects the callbacks
 * the devices make into the module. The constructor takes over the DANFE layouts, fills in a
 * base-class object for a missing one, and then calls iniciaDispositivos for the point of sale's
 * devices. The printer's document events lead to guardaDataHoraECF, which reads the clock behind
 * fiscalECF1_ and sets the two global date and time values. The SAT and EAD callbacks fetch their
 * values when asked, so the SAT codes can be filled in after construction. The callbacks capture
 * this, so the module must stay at one address.
 */
#include "app/modules/dm_fiscal.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "fiscal/base/text/cp1252.h"

namespace app {

// Both values are written together by guardaDataHoraECF from one clock reading, so a reader can
// join them into a single moment.
fiscal::DateTime gDataUltimoDocECF;
fiscal::DateTime gHoraUltimoDocECF;
TDadosECF gDadosECF;

namespace {

// The order is bottom, top, left, right, and all four are doubles, so swapped arguments still
// compile. For example, (0.8, 0.8, 0.6, 0.51) gives a left margin of 0.6 and a right one of 0.51.
void margens(fiscal::TFiscalDFeReport& danfe, double inferior, double superior, double esquerda,
             double direita) {
  danfe.MargemInferior = inferior;
  danfe.MargemSuperior = superior;
  danfe.MargemEsquerda = esquerda;
  danfe.MargemDireita = direita;
}

// Whole quantities and unit values with two decimals.
void duasCasas(fiscal::TFiscalDFeReport& danfe) {
  // This has to be a reference: a copy would take the settings and leave the report unchanged.
  fiscal::TCasasDecimais& casas = danfe.CasasDecimais();
  casas.Formato = fiscal::tdetInteger;
  casas.SetqCom(2);
  casas.SetvUnCom(2);
  // The masks repeat the two decimals set just above, so a change of precision has to be made in
  // both places.
  casas.MaskqCom = ",0.00";
  casas.MaskvUnCom = ",0.00";
}

// Keeps the layout handed in, or makes a plain Danfe when the pointer is null. The accessors and
// the constructor dereference the result without a check, which relies on this.
template <typename Danfe>
std::unique_ptr<Danfe> ouBase(std::unique_ptr<Danfe> danfe) {
  // The explicit move is needed because a conditional expression does not move a by-value
  // parameter by itself, and a unique_ptr cannot be copied.
  return danfe ? std::move(danfe) : std::make_unique<Danfe>();
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order listed here.
// FiscalNCMs1 is declared before pastaPrograma_, so it still reads the parameter pastaPrograma
// before that is moved from; the body below has to use pastaPrograma_. The lambda given to
// FiscalSATExtratoFortes1 reaches impressoraExiste_, which is built later, so it may only be
// called once construction is over.
TDmFiscal::TDmFiscal(std::filesystem::path pastaPrograma, DialogService& dialogs,
                     const fiscal::Clock& clock, TDanfesFiscais danfes,
                     std::function<bool(const std::string&)> impressoraExiste)
    : DEDeDevi1(clock),
      FiscalNCMs1(LeUrlConsultaNCM(pastaPrograma / "config.ini"),
                  (pastaPrograma / "ICP-Brasil.pem").string()),
      FiscalECF1(clock),
      FiscalSATExtratoFortes1([this](const std::string& nome) { return ImpressoraExiste(nome); }),
      FiscalNFSe1(clock),
      pastaPrograma_(std::move(pastaPrograma)),
      dialogs_(dialogs),
      danfeNFe_(ouBase(std::move(danfes.FiscalNFeDANFEFR1))),
      definirFastFileNFe_(std::move(danfes.DefinirFastFileNFe)),
      impressoesEmArquivo_(std::move(danfes.ImpressoesEmArquivo)),
      danfeNFCe_(ouBase(std::move(danfes.FiscalNFeDANFCeFortes1))),
      danfeEscPos_(ouBase(std::move(danfes.FiscalNFeDANFeESCPOS1))),
      impressoraExiste_(std::move(impressoraExiste)),
      fiscalECF1_(&FiscalECF1) {
  // A reference into the component, so the assignments below take effect in FiscalNFe1 itself.
  fiscal::TConfiguracoesNFe& config = FiscalNFe1.Configuracoes();
  config.Geral().SetSSLLib(fiscal::libNone);
  config.Geral().SetFormatoAlerta(fiscal::kFormatoAlertaPadrao);
  config.Geral().VersaoQRCode = fiscal::veqr000;
  config.WebServices().SetUF("SP");
  config.WebServices().AguardarConsultaRet = 0;
  config.WebServices().QuebradeLinha = "|";

  DEDeDevi1.Host = "localhost";
  DEDeDevi1.Port = "25";
  DEDeDevi1.SetSSL = false;
  DEDeDevi1.SetTLS = false;
  DEDeDevi1.Attempts = 3;
  DEDeDevi1.DefaultCharset = "UTF-8";
  // The same certificate file that the NCM list received, taken from the member because the
  // parameter has been moved from by now.
  DEDeDevi1.CABundle = (pastaPrograma_ / "ICP-Brasil.pem").string();

  FiscalValidador1.setTipoDocto(fiscal::TFiscalValTipoDocto::docGTIN);
  FiscalValidador1.setIgnorarChar("./-");

  // Runs after all members exist, because it stores callbacks that use them.
  iniciaDispositivos();
  FiscalEAD1.OnGetChavePrivada = [this](std::string& chave) { FiscalEAD1GetChavePrivada(chave); };

  fiscal::TFiscalNFeDANFEClass& nfe = *danfeNFe_;
  margens(nfe, 0.8, 0.8, 0.6, 0.51);
  duasCasas(nfe);
  nfe.SetTipoDANFE(fiscal::tiSemGeracao);
  nfe.ExibeTotalTributosItem = true;
  nfe.Sistema = kCreditoDANFE;

  fiscal::TFiscalNFeDANFCEClass& nfce = *danfeNFCe_;
  margens(nfce, 0.8, 0.8, 0.2, 0.2);
  duasCasas(nfce);
  nfce.SetTipoDANFE(fiscal::tiSemGeracao);
  nfce.LarguraBobina = 280;

  // The same class as the receipt-roll DANFE but a separate object with its own side margins: 0.6
  // and 0.51 here against 0.2 and 0.2 there.
  fiscal::TFiscalNFeDANFCEClass& escPos = *danfeEscPos_;
  margens(escPos, 0.8, 0.8, 0.6, 0.51);
  duasCasas(escPos);
  escPos.SetTipoDANFE(fiscal::tiSemGeracao);
}

// Sets the devices' starting values and ties their events to this module's handlers. The devices
// are members, so the captured this lives as long as they do.
void TDmFiscal::iniciaDispositivos() {
  FiscalECF1.Porta = "procurar";
  FiscalECF1.ReTentar = false;
  FiscalECF1.DescricaoGrande = true;
  FiscalECF1.MsgAguarde = "Aguardando a resposta da Impressora: %d segundos";
  FiscalECF1.MsgTrabalhando = "Impressora está trabalhando";
  FiscalECF1.MsgRelatorio = "Imprimindo %s  %dª Via ";
  FiscalECF1.MsgPausaRelatorio = "Destaque a %dª via, <ENTER> proxima, %d seg.";
  FiscalECF1.PaginaDeCodigo = 0;
  FiscalECF1.DecimaisPreco = 2;
  FiscalECF1.ArqLOG = "fiscallog.txt";
  FiscalECF1.MemoParams = kLayoutCupomECF;
  // The device reports text as std::string while the handlers take QString, so the lambdas convert
  // it; QString::fromStdString expects UTF-8.
  FiscalECF1.OnDepoisAbreCupom = [this](const std::string& documento, const std::string& nome,
                                        const std::string& endereco) {
    FiscalECF1DepoisAbreCupom(QString::fromStdString(documento), QString::fromStdString(nome),
                              QString::fromStdString(endereco));
  };
  FiscalECF1.OnDepoisAbreRelatorioGerencial = [this](int indice) {
    FiscalECF1DepoisAbreRelatorioGerencial(indice);
  };
  FiscalECF1.OnDepoisFechaRelatorio = [this] { FiscalECF1DepoisFechaRelatorio(); };
  // This remark comes as Windows-1252 bytes, unlike the texts of the other events, so it is turned
  // into UTF-8 first. For example, "ç" is the single byte E7 in Windows-1252 and the two bytes C3
  // A7 in UTF-8.
  FiscalECF1.OnDepoisFechaCupom = [this](const std::string& observacao, int indiceBMP) {
    FiscalECF1DepoisFechaCupom(QString::fromStdString(fiscal::cp1252ToUtf8(observacao)), indiceBMP);
  };
  FiscalECF1.OnDepoisLeituraX = [this] { FiscalECF1DepoisLeituraX(); };
  FiscalECF1.OnDepoisReducaoZ = [this] { FiscalECF1DepoisReducaoZ(); };
  FiscalECF1.OnDepoisSangria = [this](double valor, const std::string& obs,
                                      const std::string& descricaoCNF,
                                      const std::string& descricaoFPG) {
    FiscalECF1DepoisSangria(valor, QString::fromStdString(obs),
                            QString::fromStdString(descricaoCNF),
                            QString::fromStdString(descricaoFPG));
  };
  FiscalECF1.OnDepoisSuprimento = [this](double valor, const std::string& obs,
                                         const std::string& descricaoCNF,
                                         const std::string& descricaoFPG) {
    FiscalECF1DepoisSuprimento(valor, QString::fromStdString(obs),
                               QString::fromStdString(descricaoCNF),
                               QString::fromStdString(descricaoFPG));
  };

  FiscalBlocoX1.Configuracoes.PastaCertificados = (pastaPrograma_ / "Certificados").string();
  FiscalBlocoX1.Configuracoes.PathSchemas = (pastaPrograma_ / "Schemas" / "BlocoX").string();

  FiscalSAT1.SetNomeDLL("c:/sat/SAT.DLL");
  TSATConfig& sat = FiscalSAT1.Config;
  sat.infCFe_versaoDadosEnt = 0.05;
  sat.ide_numeroCaixa = 0;
  // The device starts in the tax authority's test environment (homologação).
  sat.ide_tpAmb = fiscal::taHomologacao;
  sat.emit_cRegTrib = RTSimplesNacional;
  sat.emit_cRegTribISSQN = RTISSMicroempresaMunicipal;
  sat.emit_indRatISSQN = irSim;
  FiscalSAT1.SetEhUTF8(true);
  // 65001 is the Windows number of the UTF-8 code page, so it has to agree with SetEhUTF8(true)
  // above.
  sat.PaginaDeCodigo = 65001;
  sat.XmlSignLib = fiscal::xsNone;
  FiscalSAT1.ConfigArquivos.PrefixoArqCFe = "AD";
  FiscalSAT1.ConfigArquivos.PrefixoArqCFeCanc = "ADC";
  FiscalSAT1.Rede.tipoInter = infETHE;
  FiscalSAT1.Rede.seg = segNONE;
  FiscalSAT1.Rede.tipoLan = lanDHCP;
  FiscalSAT1.Rede.proxy = 0;
  FiscalSAT1.Rede.proxy_porta = 0;
  FiscalSAT1.OnGetcodigoDeAtivacao = [this](std::string& chave) {
    FiscalSAT1GetcodigoDeAtivacao(chave);
  };
  FiscalSAT1.OnGetsignAC = [this](std::string& chave) { FiscalSAT1GetsignAC(chave); };
  FiscalSAT1.LimpaComandos();  // the log starts with the program's own calls

  // The casts give both pointers the common base type, without which the braced list would have no
  // single element type. Only settings shared by the two receipts belong in this loop; the margins
  // differ and follow it.
  for (TFiscalSATExtratoClass* extrato :
       {static_cast<TFiscalSATExtratoClass*>(&FiscalSATExtratoFortes1),
        static_cast<TFiscalSATExtratoClass*>(&FiscalSATExtratoESCPOS1)}) {
    fiscal::TCasasDecimais& casas = extrato->CasasDecimais;
    casas.Formato = fiscal::tdetInteger;
    casas.SetqCom(2);
    casas.SetvUnCom(2);
    casas.MaskqCom = ",0.00";
    casas.MaskvUnCom = ",0.00";
    extrato->MsgAppQRCode = kMensagemAppQRCode;
  }
  FiscalSATExtratoFortes1.MargemInferior = 4.0;
  FiscalSATExtratoFortes1.MargemSuperior = 2.0;
  FiscalSATExtratoFortes1.MargemEsquerda = 2.0;
  FiscalSATExtratoFortes1.MargemDireita = 2.0;
  FiscalSATExtratoFortes1.ImprimeQRCode = false;
  FiscalSATExtratoFortes1.Sistema = kCreditoDANFE;
  FiscalSATExtratoFortes1.Site = kCreditoDANFE;
  FiscalSATExtratoESCPOS1.MargemInferior = 0.8;
  FiscalSATExtratoESCPOS1.MargemSuperior = 0.8;
  FiscalSATExtratoESCPOS1.MargemEsquerda = 0.6;
  FiscalSATExtratoESCPOS1.MargemDireita = 0.51;

  TNFSeGeral& nfse = FiscalNFSe1.Configuracoes.Geral;
  // The NFS-e component gets its own library choices, separate from the NF-e component, which
  // starts with libNone.
  nfse.SSLLib = fiscal::libCapicomDelphiSoap;
  nfse.SSLCryptLib = fiscal::cryCapicom;
  nfse.SSLHttpLib = fiscal::httpIndy;
  nfse.SSLXmlSignLib = fiscal::xsMsXmlCapicom;
  nfse.FormatoAlerta = std::string(fiscal::kFormatoAlertaPadrao);
  nfse.CodigoMunicipio = 0;
  nfse.ConsultaLoteAposEnvio = false;
  TNFSeWebServices& nfseWeb = FiscalNFSe1.Configuracoes.WebServices;
  nfseWeb.UF = "SP";
  nfseWeb.AguardarConsultaRet = 0;
  nfseWeb.QuebradeLinha = "|";
}

// Keeps posPrinter_ non-null, so FiscalPosPrinter1 can dereference it without a check. A printer
// handed in must outlive its use here, or be replaced by null first.
void TDmFiscal::SetFiscalPosPrinter1(PosPrinterLink* impressora) {
  posPrinter_ = impressora != nullptr ? impressora : &posPrinterAjustes_;
}

// Does nothing when no setter was handed in, since calling an empty std::function would throw.
void TDmFiscal::DefinirFastFileDANFEFR1(const std::string& arquivo) {
  if (definirFastFileNFe_) definirFastFileNFe_(arquivo);
}

std::vector<std::string> TDmFiscal::ImpressoesEmArquivo() {
  return impressoesEmArquivo_ ? impressoesEmArquivo_() : std::vector<std::string>{};
}

// Without a lookup function the answer is false for every name; the left operand keeps the empty
// function from being called.
bool TDmFiscal::ImpressoraExiste(const std::string& nome) const {
  return impressoraExiste_ && impressoraExiste_(nome);
}

void TDmFiscal::guardaDataHoraECF() {
  // Checked before the globals are touched, so after this error, or a failure of the clock itself,
  // they keep the values of the previous document.
  if (fiscalECF1_ == nullptr) throw std::logic_error("Impressora fiscal não associada");
  // One reading gives both: two readings around midnight gave a date and a time of two days.
  const fiscal::DateTimeParts agora = fiscalECF1_->DataHora().parts();
  // The parts come from an existing date, so they form a valid one and the result can be
  // dereferenced. A reading of 5 March 2024 14:30:15 leaves 5 March 2024 here, with no time of
  // day.
  gDataUltimoDocECF = *fiscal::DateTime::fromDate(agora.year, agora.month, agora.day);
  // 30 December 1899 is day zero of Delphi-style dates, so the value holds only a time of day. The
  // same reading gives 14:30:15, with milliseconds set to 0.
  gHoraUltimoDocECF =
      *fiscal::DateTime::fromParts({1899, 12, 30, agora.hour, agora.minute, agora.second, 0});
}

// The event's own data is ignored here and in the other document handlers: what matters is that
// the printer has just finished a step, so its clock gives the document's time.
void TDmFiscal::FiscalECF1DepoisAbreCupom(const QString& /*CPF_CNPJ*/, const QString& /*Nome*/,
                                          const QString& /*Endereco*/) {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisLeituraX() {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisReducaoZ() {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisAbreRelatorioGerencial(int /*Indice*/) {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisFechaRelatorio() {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisFechaCupom(const QString& /*Observacao*/, int /*IndiceBMP*/) {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisFechaNaoFiscal(const QString& /*Observacao*/, int /*IndiceBMP*/) {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisSangria(double /*Valor*/, const QString& /*Obs*/,
                                        const QString& /*DescricaoCNF*/,
                                        const QString& /*DescricaoFPG*/) {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1DepoisSuprimento(double /*Valor*/, const QString& /*Obs*/,
                                           const QString& /*DescricaoCNF*/,
                                           const QString& /*DescricaoFPG*/) {
  guardaDataHoraECF();
}

void TDmFiscal::FiscalECF1ErrorSemPapel() {
  dialogs_.showMessage(QStringLiteral("ECF Sem papel. Verifique!"));
}

// Reads sCodAtivacao at the time of the call, so a value set after login is picked up without
// connecting the callback again. Until then the device gets an empty text.
void TDmFiscal::FiscalSAT1GetcodigoDeAtivacao(std::string& Chave) const {
  Chave = fiscal::utf8ToCp1252(sCodAtivacao.toStdString());
}

void TDmFiscal::FiscalSAT1GetsignAC(std::string& Chave) const {
  Chave = fiscal::utf8ToCp1252(sSwHAssinatura.toStdString());
}

// The file is read again at each call, so a replaced key takes effect without a restart. Binary
// mode keeps the line ends as they are in the file.
void TDmFiscal::FiscalEAD1GetChavePrivada(std::string& Chave) const {
  std::ifstream arquivo(pastaPrograma_ / kArquivoChaveEAD, std::ios::binary);
  if (!arquivo) {
    // Cleared explicitly, so that a caller's old buffer content is not taken for a key.
    Chave.clear();
    return;
  }
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  Chave = texto.str();
}

}  // namespace app
