#include <QDate>
#include <QSqlQuery>

#include <cmath>
#include <optional>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/cnpj_da_empresa.h"
#include "app/routines/fuso_do_estado.h"
#include "app/routines/library.h"

namespace app {

int gTipoEmpresa = 0;
int gGrupoPadrao = 0;
int gTipoComissao = 0;
int gTipoCalcPerc = 0;
int gDiasAgenda = 0;
int gModeloPedido = 0;
double gIndiceTijolo = 0;
double gIndiceIsopor = 0;
double gIndiceOutros = 0;
double gMargemLucro = 0;
QString gPedEditarCli;
QString gRazaoSocial;
QString gEstoqueNegativo;
QString gConfLancCaixa;
QString gPermitirValorNegativo;
QString gNumPedSeq;
QString gAtualizarPreco;
QString gControlarEstComp;
QString gCodReceita;
QString gVerificaGTIN;
QString gGerarGTIN;
std::array<bool, 7> gComissaoIntegral{};

namespace {
QString q(const char* text) {
  return QString::fromUtf8(text);
}
}  // namespace

bool TDmTorvane::Dados_Empresa() {
  Empresa.Cds.close();
  Empresa.Qry.params().clear();
  Empresa.Qry.setSql(q("select * from empresa"));
  return Empresa.reopen();
}

bool TDmTorvane::Dados_Empresa(int fID) {
  Empresa.Cds.close();
  Empresa.Qry.params().clear();
  Empresa.Qry.setSql(q("select * from empresa where empresa.id = :pID"));
  Empresa.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Empresa.reopen();
}

bool TDmTorvane::Dados_Config(int fID) {
  Config.Cds.close();
  Config.Qry.params().setValue(QStringLiteral("pID"), fID);
  return Config.reopen();
}

bool TDmTorvane::Dados_Contador() {
  Contador.Cds.close();
  Contador.Qry.params().clear();
  Contador.Qry.setSql(q("select * from contador"));
  return Contador.reopen();
}

bool TDmTorvane::Dados_Contador(int pID) {
  Contador.Cds.close();
  Contador.Qry.params().clear();
  Contador.Qry.setSql(q("select * from contador where contador.id = :pID"));
  Contador.Qry.params().setValue(QStringLiteral("pID"), pID);
  return Contador.reopen();
}

void TDmTorvane::CdsEmpresaNewRecord(ClientDataSet& dataSet) {
  const int id = ProximoID(QStringLiteral("EMPRESA"), &db_);
  dataSet.fieldByName(q("ID")).setAsInteger(id);
  dataSet.fieldByName(q("COD_ASSIN")).setAsInteger(0);
  dataSet.fieldByName(q("CRT")).setAsInteger(0);
  dataSet.fieldByName(q("PERFIL_PAFECF")).setAsString(q("N"));
  gIDEmpresa = id;
}

void TDmTorvane::CdsEmpresaBeforePost(ClientDataSet& dataSet) {
  if (const std::optional<QString> recusa = RecusaCnpjDeOutraEmpresa(
          db_, dataSet.fieldByName(q("ID")).asInteger(),
          dataSet.fieldByName(q("CNPJ_CPF")).asString(), CadastroDaEmpresa::tela)) {
    RecusaRegistro(dialogs_, *recusa);
  }
}

void TDmTorvane::CdsEmpresaAfterScroll(ClientDataSet& dataSet) {
  Dados_Config(dataSet.fieldByName(q("ID")).asInteger());
}

void TDmTorvane::CdsConfigNewRecord(ClientDataSet& dataSet) {
  const int empresa = CdsEmpresa.active() && CdsEmpresa.findField(q("ID")) != nullptr
                          ? CdsEmpresa.fieldByName(q("ID")).asInteger()
                          : 0;
  dataSet.fieldByName(q("ID_EMPRESA")).setAsInteger(empresa > 0 ? empresa : gIDEmpresa);
  const auto text = [&](const char* name, const char* value) {
    dataSet.fieldByName(q(name)).setAsString(q(value));
  };
  const auto integer = [&](const char* name, int value) {
    dataSet.fieldByName(q(name)).setAsInteger(value);
  };
  text("CADASTRAR_CHEQUES", "N");
  integer("TELAVENDAPADRAO", 0);
  integer("TIPO_BUSCA_CLIENTE", 0);
  integer("EXIBIR", 0);
  integer("TIPO_EMPRESA", 0);
  integer("TIPO_CALC_PERC", 1);
  integer("TIPODOC_PADRAO", 0);
  integer("TIPO_COMISSAO", 0);
  text("CONTROLAR_ESTCOMP", "N");
  text("PED_EDITAR_CLI", "S");
  text("ATUALIZAR_PRECO", "S");
  for (const char* day : {"SEG", "TER", "QUA", "QUI", "SEX", "SAB", "DOM"}) {
    text((std::string("COMISSAO_INTEGRAL_") + day).c_str(), "F");
  }
  integer("NFE_VERSAODF", 2);
}

void TDmTorvane::CdsContadorNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(QStringLiteral("CONTADOR"), &db_));
}

void TDmTorvane::CarregaDadosEmpresa() {
  const auto i = [&](const char* name) { return CdsConfig.fieldByName(q(name)).asInteger(); };
  const auto f = [&](const char* name) { return CdsConfig.fieldByName(q(name)).asFloat(); };
  const auto s = [&](const char* name) { return CdsConfig.fieldByName(q(name)).asString(); };

  gTipoEmpresa = i("TIPO_EMPRESA");
  gIndiceTijolo = f("INDICE_TIJOLO");
  gIndiceIsopor = f("INDICE_ISOPOR");
  gIndiceOutros = f("INDICE_OUTROS");
  gGrupoPadrao = i("GRUPO_PADRAO");
  gTipoComissao = i("TIPO_COMISSAO");
  gMargemLucro = f("MARGEM_LUCRO");
  gTipoCalcPerc = i("TIPO_CALC_PERC");
  gPedEditarCli = s("PED_EDITAR_CLI");
  gRazaoSocial = CdsEmpresa.fieldByName(q("RAZAO_SOCIAL")).asString();
  PAFECF->setCompanyName(gRazaoSocial.trimmed());
  gEstoqueNegativo = s("ESTOQUE_NEGATICO");
  gConfLancCaixa = s("CONF_LANC_CAIXA");
  gPermitirValorNegativo = s("PERMITIRVALORNEGATIVO");
  gNumPedSeq = s("NUMPED_SEQ");
  gAtualizarPreco = s("ATUALIZAR_PRECO");
  gControlarEstComp = s("CONTROLAR_ESTCOMP");
  gDiasAgenda = i("DIAS_AGENDA");
  gModeloPedido = i("MODELO_PEDIDO");
  gCodReceita = s("COD_RECEITA");
  sGerencal_NFCe = s("GERENCIAL_NFCE");
  sPostoAutomatico = s("ABRE_POSTO_AUTO");
  gVerificaGTIN = s("VERIFICA_GTIN");
  gGerarGTIN = s("GERAR_GTIN");
  sDescMaximo = f("DESC_MAXIMO");
  sIDClassCompra = i("ID_CLASS_COMPRA");
  sIDFPCompra = i("ID_FP_COMPRA");
  sRateioDescItens = s("RATEAR_DESC_ITENS");
  sAliqISS = f("ALIQ_ISS");
  sNFSeSenha = s("NFSE_SENHA");
  sNFSeFrase = s("NFSE_FRASE");
  sFormas = i("NFE_FORMA_EMISS");
  sVersaoDF = i("NFE_VERSAODF");
  sLogoMarca = s("NFE_PATH_LOGOMARCA");
  sSalvaArq = s("NFE_SALVAR_ARQ") == QLatin1String("T");
  sPathArq = s("NFE_PATH_ARQUIVO");
  sCertificado = s("NFE_PATH_CERTF");
  sPathShemas = s("NFE_SCHEMAS");
  sSenha = s("NFE_SENHA_CERTF");
  sSerial = s("NFE_SERIE_CERTF");
  sUFWS = s("NFE_WS_UF");
  sUFWSAux = s("NFE_WS_UF_AUX");
  sAmbiente = i("NFE_WS_AMBIENTE");
  sHost = s("NFE_WS_HOST");
  sPorta = s("NFE_WS_PORTA");
  sUsuario = s("NFE_WS_USUARIO");
  sSenhaWS = s("NFE_WS_SENHA");
  sWSVisualizar = s("NFE_WS_VISUALIZAR");
  sSMPTHost = s("NFE_EMAIL_HOST");
  sSMTPPort = s("NFE_EMAIL_PORTA");
  sSMTPUsu = s("NFE_EMAIL_USUARIO");
  sSMTPPass = s("NFE_EMAIL_SENHA");
  sToken = s("NFE_TOKEN");
  sIDToken = s("NFE_IDTOKEN");
  sUsarWSAux = s("NFE_USAR_AUX_NFCE");
  sVisualizaDanfe = s("NFE_DANFE_PREVIEW");
  sPreviewNFe = s("PREVIEW_NFE");
  sExibeMsgWS = s("EXIBIR_MSG_WS");
  sGradeProdutos = s("GRADE_PRODUTOS");
  sClonarProdutos = s("CLONAR_PRODUTO");
  sSSLLib = i("SSLLIB");
  sCryptLib = i("CRYPTLIB");
  sHttpLib = i("HTTPLIB");
  sXmlSignLib = i("XMLSIGNLIB");
  sSSLType = i("SSLTYPE");
  sRetirarAcentos = s("RETIRARACENTOS");
  sSalvarWS = s("SALVARWS");
  sAjustarAut = s("AJUSTARAUT");
  sAtualizarXML = s("ATUALIZARXML");
  sExibeErroSchema = s("EXIBEERROSCHEMA");
  sWSAjAguardaConsulta = i("WSAJAGUARDACONSULTA");
  sWSInterTentativas = i("WSINTERTENTATIVAS");
  sWSNumTentaivas = i("WSNUMTENTAIVAS");
  sWSTimeOut = i("WSTIMEOUT");
  sPerc_Partilha = f("PERC_PATIILHA_DIFAL");
  sPATH_ARQ_LOG_SAT = s("PATH_ARQ_LOG_SAT");
  sNOME_DLL_SAT = s("NOME_DLL_SAT");
  sCOD_ATV_SAT = s("COD_ATV_SAT");
  sCOD_UF_SAT = s("COD_UF_SAT");
  sAMBIENTE_SAT = i("AMBIENTE_SAT");
  sSALVAR_CFES = s("SALVAR_CFES");
  sSALVAR_CEF_CANC = s("SALVAR_CEF_CANC");
  sSALVAR_ENVIO_SAT = s("SALVAR_ENVIO_SAT");
  sSAT_UTF8 = s("SAT_UTF8");
  sSAT_FORMAT_XML = s("SAT_FORMAT_XML");
  sSAT_PAG_CODIGO = i("SAT_PAG_CODIGO");
  sSAT_VERSAO = s("SAT_VERSAO");
  sSAT_SEPARAR_CNPJ = s("SAT_SEPARAR_CNPJ");
  sSAT_SEPARAR_MES = s("SAT_SEPARAR_MES");
  sSAT_TIPO_REDE = i("SAT_TIPO_REDE");
  sSAT_PROTOCOLO_REDE = i("SAT_PROTOCOLO_REDE");
  sSAT_WIFI_SSID = s("SAT_WIFI_SSID");
  sSAT_WIFI_SEG = i("SAT_WIFI_SEG");
  sSAT_WIFI_SENHA = s("SAT_WIFI_SENHA");
  sSAT_PPPoE_USER = s("SAT_PPPOE_USER");
  sSAT_PPPoE_LOGIN = s("SAT_PPPOE_LOGIN");
  sSAT_REDE_PROXY = i("SAT_REDE_PROXY");
  sSAT_REDE_IP = s("SAT_REDE_IP");
  sSAT_REDE_PORTA = i("SAT_REDE_PORTA");
  sSAT_REDE_USER = s("SAT_REDE_USER");
  sSAT_REDE_LOGIN = s("SAT_REDE_LOGIN");
  sSAT_IMP_LARGURA = i("SAT_IMP_LARGURA");
  sSAT_IMP_TOPO = i("SAT_IMP_TOPO");
  sSAT_IMP_FUNDO = i("SAT_IMP_FUNDO");
  sSAT_IMP_ESQUERDA = i("SAT_IMP_ESQUERDA");
  sSAT_IMP_DIREITA = i("SAT_IMP_DIREITA");
  sSAT_IMP_PREVIEW = s("SAT_IMP_PREVIEW");
  sSAT_IMP_NOME = s("SAT_IMP_NOME");
  sIPFIX_IP = s("IPFIX_IP");
  sIPFIX_MASK = s("IPFIX_MASK");
  sIPFIX_GATEWAY = s("IPFIX_GATEWAY");
  sIPFIX_DNS1 = s("IPFIX_DNS1");
  sIPFIX_DNS2 = s("IPFIX_DNS2");
  sSAT_MODELO = i("SAT_MODELO");
  sSAT_IMPRESSORA = i("SAT_IMPRESSORA");
  sSAT_POS_MODELO = i("SAT_POS_MODELO");
  sSAT_POS_PAGCODIGO = i("SAT_POS_PAGCODIGO");
  sSAT_POS_PORTA = s("SAT_POS_PORTA");
  sSAT_POS_COLUNAS = i("SAT_POS_COLUNAS");
  sSAT_POS_LINHAS = i("SAT_POS_LINHAS");
  sSAT_POS_ESPACO = i("SAT_POS_ESPACO");
  sSAT_QRCODE = s("SAT_QRCODE");
  sSAT_IMPUMALINHA = s("SAT_IMPUMALINHA");
  sSAT_EXT_RESUMIDO = s("SAT_EXT_RESUMIDO");
  spath_db = s("SCPATH_DB");
  sUsuScribes = s("SCUSUARIO");
  sPassScribes = s("SCPASSWORD");
  sip_srv = s("SCIP_SRV");
  spath_rel = s("SCPATH_REL");
  sPortaScribes = s("SCPORTA");
  sversao_fb = s("SCVERSAO_FB");
  spath_scribes = s("SCPATH_SCRIBES");
  PAFECF->setPrinterName(s("IMPRESSORA"));
  sPATH_REMESSA = s("PATH_REMESSA");
  sPATH_RETORNO = s("PATH_RETORNO");
  sPATH_LOGOTIPO = s("PATH_LOGOTIPO");
  sPATH_GERARPDF = s("PATH_GERARPDF");
  sMENSAGEM = s("MENSAGEM");
  sDIAS_PROTESTO = i("DIAS_PROTESTO");
  sESPECIE = s("ESPECIE");
  sMOEDA = s("MOEDA");
  sACEITE = s("ACEITE");
  sCARTEIRA = s("CARTEIRA");
  sLOCAL_PAGTO = s("LOCAL_PAGTO");
  sINSTRUCAO_1 = s("INSTRUCAO_1");
  sINSTRUCAO_2 = s("INSTRUCAO_2");
  sCONT_REMESSA = i("CONT_REMESSA");

  const char* const days[] = {"SEG", "TER", "QUA", "QUI", "SEX", "SAB", "DOM"};
  for (std::size_t day = 0; day < gComissaoIntegral.size(); ++day) {
    gComissaoIntegral[day] =
        s((std::string("COMISSAO_INTEGRAL_") + days[day]).c_str()).trimmed() != QLatin1String("F");
  }

  Dados_DadosTecnicos();
  sSwHAssinatura = CdsDadosTecnicos.fieldByName(q("SWH_ASSINATURA")).asString();
  if (fiscal_ != nullptr) {
    fiscal_->sCodAtivacao = sCOD_ATV_SAT;
    fiscal_->sSwHAssinatura = sSwHAssinatura;
  }

  if (Dados_Contador()) sCNPJContador = CdsContador.fieldByName(q("CNPJ")).asString();

  AdotaFusoDoEstado(CdsEmpresa.fieldByName(q("UF")).asString().trimmed().toUpper().toStdString());
}

double TDmTorvane::CalculaDiferencialAliquota(double& aliqInternaDestino, const QString& uf,
                                              double aliqSaida) {
  Dados_Empresa(gIDEmpresa);
  const QString ufLoja = CdsEmpresa.fieldByName(q("UF")).asString();
  if (ufLoja == uf) return 0;
  const fiscal::DateTimeParts hoje = clock_.now().parts();
  aliqInternaDestino = aliquotaInternaDoDestino(db_, ufLoja, uf, aliqSaida,
                                                QDate(hoje.year, static_cast<int>(hoje.month),
                                                      static_cast<int>(hoje.day)))
                           .value_or(0);
  if (aliqSaida > 0 && aliqInternaDestino > 0) return std::abs(aliqSaida - aliqInternaDestino);
  return 0;
}

}  // namespace app
