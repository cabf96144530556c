// The SAT device of the point of sale: its settings from the company's configuration, its
// network, the printer of its receipt, the CF-e of an order, and the device's answer recorded on
// the order and in a return file.

#include <QSaveFile>
#include <QSqlQuery>

#include <filesystem>
#include <string>

#include "app/data/display_format.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/library_text.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

namespace {

namespace fs = std::filesystem;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

std::string s(const QString& text) {
  return text.toStdString();
}

std::string digitos(const QString& text) {
  return SomenteNumeros(text.toStdString());
}

// A flag of the configuration is on when it holds exactly "S".
bool ligado(const QString& flag) {
  return flag == QLatin1String("S");
}

// The value at `posicao` of an enumeration whose last value is `ultimo`; a position outside it
// is refused with the column named.
template <typename Enum>
Enum naPosicao(int posicao, Enum ultimo, const char* coluna) {
  if (posicao < 0 || posicao > static_cast<int>(ultimo)) {
    throw EConfiguracaoFiscal(QStringLiteral("Valor inválido na configuração do SAT: %1 = %2")
                                  .arg(q(coluna))
                                  .arg(posicao)
                                  .toStdString());
  }
  return static_cast<Enum>(posicao);
}

// A whole number as the text holds it; fiscal::EConvertError for anything else.
int inteiro(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw fiscal::EConvertError("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

void criaPasta(const fs::path& pasta) {
  std::error_code ignorado;  // a missing parent leaves the folder out; the device reports it
  fs::create_directory(pasta, ignorado);
}

// Characters 2 and 3 of the item's situation code, read as a number.
int situacaoDoItem(const QString& cst) {
  return inteiro(cst.mid(1, 2));
}

void mapeiaICMS(TCFeICMS& icms, TpcnRegTrib regime, int codigo) {
  using namespace fiscal;
  if (regime == RTRegimeNormal) {
    static const struct {
      int codigo;
      TpcnCSTIcms cst;
    } tabela[] = {{0, cst00},  {10, cst10}, {20, cst20}, {30, cst30}, {40, cst40},
                  {41, cst41}, {45, cst45}, {50, cst50}, {51, cst51}, {60, cst60},
                  {70, cst70}, {80, cst80}, {81, cst81}, {90, cst90}};
    for (const auto& linha : tabela)
      if (linha.codigo == codigo) icms.CST = linha.cst;
    return;
  }
  switch (codigo) {
    case 0:
      icms.CSOSN = csosn101;
      break;
    case 10:
      icms.CSOSN = csosn203;
      break;
    case 40:
      icms.CSOSN = csosn103;
      break;
    case 41:
      icms.CSOSN = csosn400;
      break;
    case 60:
      icms.CSOSN = csosn500;
      break;
    case 20:
    case 30:
    case 45:
    case 50:
    case 51:
    case 70:
    case 80:
    case 81:
    case 90:
      icms.CSOSN = csosn900;
      break;
    default:
      break;
  }
}

// The code of `Enum` (0 .. `ultimo`) whose number, as `paraTexto` writes it, is `numero`.
template <typename Enum, typename ParaTexto>
void codigoDeNumero(Enum& destino, Enum ultimo, int numero, ParaTexto paraTexto) {
  for (int i = 0; i <= static_cast<int>(ultimo); ++i) {
    const Enum codigo = static_cast<Enum>(i);
    if (std::stoi(paraTexto(codigo)) == numero) destino = codigo;
  }
}

}  // namespace

void TDmTorvane::AjustaFiscalSAT(int idEmpresa) {
  TFiscalSAT& sat = moduloFiscal().FiscalSAT1;
  Dados_Empresa(idEmpresa);
  Dados_DadosTecnicos();

  const fs::path pasta = executablePath_.parent_path();
  const std::string venda = (pasta / "SAT" / "CFeVenda").string() + "/";
  const std::string cancelamento = (pasta / "SAT" / "CFeCanc").string() + "/";
  const std::string envio = (pasta / "SAT" / "Envio").string() + "/";
  for (const std::string& nome : {venda, cancelamento, envio})
    criaPasta(nome);

  sat.SetModelo(naPosicao(sSAT_MODELO, mfe_Integrador_XML, "SAT_MODELO"));
  sat.ArqLOG = s(sPATH_ARQ_LOG_SAT);
  sat.SetNomeDLL(s(sNOME_DLL_SAT));

  const auto empresa = [&](const char* nome) -> Field& { return CdsEmpresa.fieldByName(q(nome)); };
  TSATConfig& config = sat.Config;
  config.ide_numeroCaixa = inteiro(PAFECF->cashRegister());
  config.ide_tpAmb = naPosicao(sAMBIENTE_SAT, fiscal::taHomologacao, "AMBIENTE_SAT");
  config.ide_CNPJ = s(CdsDadosTecnicos.fieldByName(q("CNPJ")).asString());
  config.emit_CNPJ = s(empresa("CNPJ_CPF").asString());
  config.emit_IE = s(empresa("INSCRICAO_RG").asString());
  config.emit_IM = s(empresa("INSC_MUNIC").asString());

  switch (empresa("CRT").asInteger()) {
    case 0:
      config.emit_cRegTrib = RTSimplesNacional;
      break;
    case 1:
    case 2:
      config.emit_cRegTrib = RTRegimeNormal;
      break;
    default:
      break;
  }
  config.emit_cRegTribISSQN = naPosicao(empresa("CRT_ISSQN").asInteger(), RTISSNenhum, "CRT_ISSQN");
  config.emit_indRatISSQN = ligado(empresa("RATEIO_ISSQN").asString().trimmed()) ? irSim : irNao;

  config.PaginaDeCodigo = sSAT_PAG_CODIGO;
  sat.SetEhUTF8(ligado(sSAT_UTF8));
  config.infCFe_versaoDadosEnt = fiscal::ParseFloatAnySep(s(sSAT_VERSAO));

  TSATConfigArquivos& arquivos = sat.ConfigArquivos;
  arquivos.PastaCFeVenda = venda;
  arquivos.PastaCFeCancelamento = cancelamento;
  arquivos.PastaEnvio = envio;
  arquivos.SalvarCFe = ligado(sSALVAR_CFES);
  arquivos.SalvarCFeCanc = ligado(sSALVAR_CEF_CANC);
  arquivos.SalvarEnvio = ligado(sSALVAR_ENVIO_SAT);
  arquivos.SepararPorCNPJ = ligado(sSAT_SEPARAR_CNPJ);
  sat.SetSepararPorMes(ligado(sSAT_SEPARAR_MES));
}

void TDmTorvane::ConfiguraRedeSAT() {
  TSATRede& rede = moduloFiscal().FiscalSAT1.Rede;
  rede.tipoInter = naPosicao(sSAT_TIPO_REDE, infWIFI, "SAT_TIPO_REDE");
  rede.SSID = s(sSAT_WIFI_SSID);
  rede.codigo = s(sSAT_WIFI_SENHA);
  rede.seg = naPosicao(sSAT_WIFI_SEG, segWPA_ENTERPRISE, "SAT_WIFI_SEG");
  rede.tipoLan = naPosicao(sSAT_PROTOCOLO_REDE, lanIPFIX, "SAT_PROTOCOLO_REDE");
  rede.lanIP = s(sIPFIX_IP);
  rede.lanMask = s(sIPFIX_MASK);
  rede.lanGW = s(sIPFIX_GATEWAY);
  rede.lanDNS1 = s(sIPFIX_DNS1);
  rede.lanDNS2 = s(sIPFIX_DNS2);
  rede.usuario = s(sSAT_PPPoE_USER);
  rede.senha = s(sSAT_PPPoE_LOGIN);
  rede.proxy = sSAT_REDE_PROXY;
  rede.proxy_porta = sSAT_REDE_PORTA;
  rede.proxy_ip = s(sSAT_REDE_IP);
  rede.proxy_user = s(sSAT_REDE_USER);
  rede.proxy_senha = s(sSAT_REDE_LOGIN);
}

void TDmTorvane::PrepararImpressao(int idEmpresa) {
  TDmFiscal& dm = moduloFiscal();
  Dados_Empresa(idEmpresa);
  const std::string site = "Fone:" + s(CdsEmpresa.fieldByName(q("TELEFONE")).asString()) + " - " +
                           s(CdsEmpresa.fieldByName(q("SITE")).asString());
  const fs::path logo = executablePath_.parent_path() / "imagens" / "Logo_Sat.jpg";
  std::error_code erro;
  const bool comLogo = fs::is_regular_file(logo, erro);

  if (sSAT_IMPRESSORA == 1) {
    TFiscalSATExtratoESCPOS& extrato = dm.FiscalSATExtratoESCPOS1;
    dm.FiscalSAT1.SetExtrato(&extrato);
    PosPrinterLink& impressora = dm.FiscalPosPrinter1();
    impressora.Desativar();
    impressora.SetModelo(naPosicao(sSAT_POS_MODELO, ppEscDialeto6, "SAT_POS_MODELO"));
    impressora.SetPaginaDeCodigo(naPosicao(sSAT_POS_PAGCODIGO, pc1252, "SAT_POS_PAGCODIGO"));
    impressora.SetPorta(s(sSAT_POS_PORTA));
    impressora.SetColunasFonteNormal(sSAT_POS_COLUNAS);
    impressora.SetLinhasEntreCupons(sSAT_POS_LINHAS);
    impressora.SetEspacoEntreLinhas(sSAT_POS_ESPACO);
    extrato.ImprimeQRCode = ligado(sSAT_QRCODE);
    extrato.ImprimeEmUmaLinha = ligado(sSAT_IMPUMALINHA);
    extrato.Site = site;
    if (comLogo) extrato.CarregarLogo(logo);
    return;
  }

  TFiscalSATExtratoFortes& extrato = dm.FiscalSATExtratoFortes1;
  dm.FiscalSAT1.SetExtrato(&extrato);
  extrato.LarguraBobina = sSAT_IMP_LARGURA;
  extrato.MargemSuperior = sSAT_IMP_TOPO;
  extrato.MargemInferior = sSAT_IMP_FUNDO;
  extrato.MargemEsquerda = sSAT_IMP_ESQUERDA;
  extrato.MargemDireita = sSAT_IMP_DIREITA;
  extrato.MostraPreview = ligado(sSAT_IMP_PREVIEW);
  extrato.ImprimeQRCode = ligado(sSAT_QRCODE);
  extrato.Site = site;
  if (comLogo) extrato.CarregarLogo(logo);
  if (!sSAT_IMP_NOME.isEmpty()) {
    try {
      extrato.SetImpressora(s(sSAT_IMP_NOME));
    } catch (const std::exception& falha) {
      dialogs_.showMessage(QString::fromUtf8(falha.what()));
    }
  }
}

bool TDmTorvane::GerarSAT(int pID) {
  try {
    if (!Dados_Pedido(pID)) return false;
    TFiscalSAT& sat = moduloFiscal().FiscalSAT1;
    TCFe& cfe = sat.CFe;
    cfe.Clear();
    Dados_PedidoItens(pID);
    Dados_PedidoFP(pID, false);
    cfe.IdentarXML = ligado(sSAT_FORMAT_XML);
    cfe.TamanhoIdentacao = 3;
    sat.InicializaCFe(cfe);
    cfe.ide.numeroCaixa = inteiro(PAFECF->cashRegister());

    const auto pedido = [&](const char* nome) {
      return CdsPedidos.fieldByName(q(nome)).asString();
    };
    const QString documento = pedido("CNPJCPF").trimmed();
    if (!documento.isEmpty() && documento != QLatin1String("11111111111")) {
      cfe.Dest.CNPJCPF = s(pedido("CNPJCPF"));
      cfe.Dest.xNome = s(pedido("CLIENTE"));
      cfe.Entrega.xLgr = s(pedido("END_ENTREGA"));
      cfe.Entrega.nro = s(pedido("NUM_END_ENTREGA"));
      cfe.Entrega.xCpl = s(pedido("COMPL_END_ENTREGA"));
      cfe.Entrega.xBairro = s(pedido("BAIRRO_END_ENTREGA"));
      cfe.Entrega.xMun = s(pedido("CID_END_ENTREGA"));
      cfe.Entrega.UF = s(pedido("UF_END_ENTREGA"));
    } else {
      cfe.Dest.xNome = "CONSUMIDOR";
    }

    const TpcnRegTrib regime = sat.Config.emit_cRegTrib;
    for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
      const auto item = [&](const char* nome) -> Field& {
        return CdsPedidoItens.fieldByName(q(nome));
      };
      // A cancelled item is not part of the sale.
      if (item("CANCELADO").asString() == QLatin1String("S")) continue;
      QSqlQuery produto =
          db_.execute(q("select p.codigo_ncm, p.unidade from produtos p where p.id = :pID"),
                      {item("IDPRODUTO").asInteger()});
      const bool temProduto = produto.next();

      TCFeDet& det = cfe.Det.emplace_back();
      det.nItem = item("NUM_ITEM").asInteger();
      TCFeProd& prod = det.Prod;
      prod.cProd = std::to_string(item("IDPRODUTO").asInteger());
      prod.cEAN = s(item("EAN13").asString());
      prod.xProd = s(item("DESCRICAO").asString());
      prod.NCM = temProduto ? s(produto.value(0).toString()) : std::string();
      prod.CFOP = s(item("CFOP").asString());
      prod.uCom = temProduto ? s(produto.value(1).toString()) : std::string();
      prod.indRegra = irTruncamento;
      prod.qCom = item("QUANTIDADE").asFloat();
      prod.vUnCom = item("VALOR").asMoney();
      prod.vDesc = item("DESCONTO").asMoney();
      prod.vOutro = item("ACRESCIMO").asMoney();
      prod.vProd = item("VALOR").asMoney();
      prod.vItem = item("VALOR_TOTAL").asMoney();

      TCFeICMS& icms = det.Imposto.ICMS;
      icms.orig = fiscal::oeNacional;
      mapeiaICMS(icms, regime, situacaoDoItem(item("CST").asString()));
      icms.pICMS = item("ALIQ_ICMS").asFloat();
      icms.vICMS = item("VALOR_ICMS").asMoney();

      const std::string cstPis = digitos(item("CST_PIS").asString());
      if (item("VALOR_PIS").asFloat() > 0 && !cstPis.empty()) {
        TCFePIS& pis = det.Imposto.PIS;
        codigoDeNumero(pis.CST, fiscal::pis99, std::stoi(cstPis), fiscal::CstPisToStr);
        pis.vBC = item("BASE_PIS").asMoney();
        pis.pPIS = item("ALIQ_PIS").asFloat();
        pis.vPIS = item("VALOR_PIS").asMoney();
      }
      const std::string cstCofins = digitos(item("CST_COFINS").asString());
      if (item("VALOR_COFINS").asFloat() > 0 && !cstCofins.empty()) {
        TCFeCOFINS& cofins = det.Imposto.COFINS;
        codigoDeNumero(cofins.CST, fiscal::cof99, std::stoi(cstCofins), fiscal::CstCofinsToStr);
        cofins.vBC = item("BASE_COFINS").asMoney();
        cofins.pCOFINS = item("ALIQ_COFINS").asFloat();
        cofins.vCOFINS = item("VALOR_COFINS").asMoney();
      }
    }

    cfe.Total.DescAcrEntr.vDescSubtot = {};
    cfe.Total.vCFeLei12741 = CdsPedidos.fieldByName(q("VALOR_CARGA_TRIB")).asMoney();

    fiscal::Money troco;
    for (CdsPedidoFP.first(); !CdsPedidoFP.eof(); CdsPedidoFP.next()) {
      const auto pagamento = [&](const char* nome) -> Field& {
        return CdsPedidoFP.fieldByName(q(nome));
      };
      const int tipo = pagamento("TIPO_DOCUMENTO").asInteger();
      if (tipo < 0 || tipo > 7) continue;
      TCFeMP& mp = cfe.Pagto.emplace_back();
      mp.vMP = pagamento("VALOR").asMoney();
      switch (tipo) {
        case 0:
          mp.cMP = mpDinheiro;
          mp.vMP = pagamento("VALOR").asMoney() - pagamento("TROCO").asMoney();
          troco += pagamento("TROCO").asMoney();
          break;
        case 1:
          mp.cMP = mpCheque;
          break;
        case 2:
          mp.cMP = pagamento("TIPO_TEF").asString() == QLatin1String("CREDITO") ? mpCartaodeCredito
                                                                                : mpCartaodeDebito;
          break;
        case 6:
        case 7:  // PIX: the coupon's table has no code of its own for it
          mp.cMP = mpOutros;
          break;
        default:
          mp.cMP = mpCreditoLoja;
          break;
      }
    }

    std::string complemento;
    if (troco > fiscal::Money()) {
      complemento =
          "Valor do troco: R$" + s(formatFloatMask(PAFECF->moneyMask(), troco.toDouble())) + "\r\n";
    }
    complemento += "OPERADOR: " + s(PAFECF->operatorName()) +
                   " - Caixa: " + s(PAFECF->cashRegister()) + "\r\n";
    cfe.InfAdic.infCpl = complemento;
    return true;
  } catch (const std::exception& falha) {
    dialogs_.showMessage(QString::fromUtf8(falha.what()));
    return false;
  }
}

void TDmTorvane::Grava_DadosSAT(int pIDPedido, const QString& pChaveSat, int pCodigoSefaz,
                                int pNumeroSessao) {
  try {
    db_.execute(q("update pedido x set\n"
                  "x.chave_nfe    = :pChaveSat,\n"
                  "x.codigosefaz  = :pCodigoSefaz,\n"
                  "x.numerosessao = :pNumeroSessao\n"
                  "where x.id = :pID"),
                {pChaveSat, pCodigoSefaz, pNumeroSessao, pIDPedido});
  } catch (const std::exception& falha) {
    dialogs_.showMessage(QString::fromUtf8(falha.what()));
  }
}

void TDmTorvane::GravaArquivoRetornoSAT(const QString& pCodRetorno, const QString& pMensagem) {
  const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
  const QString numDav = pedido("NUMDAV").asString();
  // The order's number becomes part of a file name: no folder may come in with it.
  if (numDav.contains(u'/') || numDav.contains(u'\\') || numDav == QLatin1String("..") ||
      numDav == QLatin1String(".")) {
    throw std::runtime_error("Número do DAV inválido para o arquivo de retorno: " + s(numDav));
  }
  const QString cnpj =
      QString::fromStdString(digitos(CdsEmpresa.fieldByName(q("CNPJ_CPF")).asString()));
  const QString campos[] = {
      numDav,
      q("40"),
      cnpj,
      formatDateTimeMask(q("dd/mm/yyyy"), pedido("DATA_ENTREGA").asDateTime()),
      QString(),
      pCodRetorno,
      pMensagem,
      QString(),
      QString(),
      QString(),
      QString::fromStdString(digitos(pedido("CNPJCPF").asString()))};
  QString linha;
  for (const QString& campo : campos)
    linha += campo + q("|");
  linha += q("\r\n");

  const fs::path pasta = executablePath_.parent_path() / "Retorno";
  std::error_code erro;
  if (!fs::is_directory(pasta, erro)) fs::create_directory(pasta);
  const fs::path arquivo = pasta / (s(cnpj) + "_" + s(numDav) + ".txt");
  // Written beside and renamed over the old file: a reader finds the old line or the new one,
  // never a part.
  QSaveFile saida(QString::fromStdString(arquivo.string()));
  if (!saida.open(QIODevice::WriteOnly) || saida.write(linha.toUtf8()) < 0 || !saida.commit()) {
    throw std::runtime_error("Não foi possível gravar o arquivo de retorno " + arquivo.string() +
                             ": " + s(saida.errorString()));
  }
}

}  // namespace app
