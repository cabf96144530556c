// The fiscal coupon of the current order on the fiscal printer, as the point-of-sale routines of
// this module need it; the PAF-ECF object carries the printer operations (pos/).

#include <QSqlQuery>

#include <chrono>
#include <stdexcept>
#include <string>

#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

TClienteCupom gClienteCupom;

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

const fiscal::ThreadSleeper kEsperaDaThread;

}  // namespace

TDmFiscal& TDmTorvane::moduloFiscal() const {
  if (fiscal_ == nullptr) throw std::logic_error("Módulo fiscal não associado");
  return *fiscal_;
}

PafCupomFiscal& TDmTorvane::cupomFiscal() const {
  if (cupom_ == nullptr) throw std::logic_error("Cupom fiscal do PAF-ECF não associado");
  return *cupom_;
}

const fiscal::Sleeper& TDmTorvane::espera() const {
  return espera_ != nullptr ? *espera_ : kEsperaDaThread;
}

bool TDmTorvane::IncluirCupomExecute(QString& Mensagem, bool pDAV, bool pPV) {
  PafCupomFiscal& paf = cupomFiscal();
  const bool fiscalPrinter = gModeloDocumento == 0;

  // A plain order is no coupon of its own.
  if (!pDAV && !pPV && !CdsPedidos.isEmpty() &&
      CdsPedidos.fieldByName(q("ID_MESA")).asInteger() <= 0 &&
      CdsPedidos.fieldByName(q("ABASTECIMENTO")).asString() != QLatin1String("S")) {
    if (fiscalPrinter && paf.EstadoECF() == estVenda) {
      dialogs_.warning(q("Verifique a existencia de cupom fiscal em aberto!"));
      return false;
    }
    return true;
  }

  if (fiscalPrinter) {
    QString motivo;
    if (!paf.VerificacoesPAFECF(motivo)) {
      dialogs_.showMessage(motivo);
      paf.setControleECFAtivo(2);
      throw EAbort();
    }
    if (SomenteNumeros(gClienteCupom.CPF.trimmed().toStdString()).empty()) {
      gClienteCupom.CPF = q("11111111111");
    }
    // The state read here decides: a report left open is closed, and this coupon refused once.
    const TEstadoECF estado = paf.EstadoECF();
    if (estado == estRelatorio) {
      paf.FechaRelatorioGerencial(0);
      espera().sleep(std::chrono::milliseconds(500));
    }
    if (estado != estLivre) {
      dialogs_.warning(q("Impressora já esta em estado de venda. Verifique!"));
      return false;
    }
    if (!paf.AbreCupomFiscal()) {
      Mensagem = q("Erro ao comunicar com o ECF!");
      throw EAbort();
    }
    paf.GravaDadosDocECF(q("RV"), 0);
  }
  paf.CapturaContadoresECF(fiscalPrinter ? 0 : 1);

  const int classificacao = CdsConfig.active() && !CdsConfig.isEmpty()
                                ? CdsConfig.fieldByName(q("CLASSIFICA_PADRAO")).asInteger()
                                : 0;
  Dados_PedidoClassificacao(0, classificacao, false);

  if (CdsPedidos.isEmpty()) {
    CdsPedidos.append();
  } else {
    CdsPedidos.edit();
  }
  const auto campo = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
  const ContadoresECF contadores = paf.contadores();
  campo("COO").setAsInteger(contadores.COO);
  campo("CCF").setAsInteger(contadores.CCF);
  campo("GNF").setAsInteger(contadores.GNF);
  campo("CAIXA").setAsString(PAFECF->cashRegister());
  if (fiscalPrinter) {
    campo("NUMSERIEECF").setAsString(paf.NumSerieECF());
    campo("DATA_ENTREGA").setAsDateTime(gDataUltimoDocECF);
    campo("HORA_ENTREGA").setAsDateTime(gHoraUltimoDocECF);
  } else {
    campo("DATA_ENTREGA").setAsDateTime(clock_.now());
    campo("HORA_ENTREGA").setAsDateTime(clock_.now());
  }
  campo("DAV").setAsString(pDAV ? q("S") : q("N"));
  if (gClienteCupom.ID > 0 &&
      db_.execute(q("select c.id from contato c where c.id = :pID"), {gClienteCupom.ID}).next()) {
    campo("IDCLIENTE").setAsInteger(gClienteCupom.ID);
    campo("CLIENTE").setAsString(gClienteCupom.Cliente);
    campo("END_ENTREGA").setAsString(gClienteCupom.Endereco);
    campo("NUM_END_ENTREGA").setAsString(gClienteCupom.Numero);
    campo("COMPL_END_ENTREGA").setAsString(gClienteCupom.Complemento);
    campo("BAIRRO_END_ENTREGA").setAsString(gClienteCupom.Bairro);
    campo("CID_END_ENTREGA").setAsString(gClienteCupom.Cidade);
    campo("UF_END_ENTREGA").setAsString(gClienteCupom.UF);
    campo("CEP_END_ENTREGA").setAsString(gClienteCupom.Cep);
    campo("CNPJCPF").setAsString(gClienteCupom.CPF);
    campo("INSCEST").setAsString(gClienteCupom.Identidade);
    campo("PLACA_VEIC").setAsString(gClienteCupom.Placa);
    campo("ODOMETRO").setAsString(gClienteCupom.Odometro);
  }
  return GravaClientDataSet(CdsPedidos, dialogs_);
}

bool TDmTorvane::RegistraItemECF(const QString& sQuant, ClientDataSet& produto) {
  PafCupomFiscal& paf = cupomFiscal();
  try {
    const auto doProduto = [&](const char* nome) -> Field& { return produto.fieldByName(q(nome)); };
    const auto doItem = [&](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    const bool naoFiscal = paf.modeloECF() == 1;
    QString aliquota;
    if (!doProduto("TRIBUTACAO").isNull()) {
      switch (doProduto("TRIBUTACAO").asInteger()) {
        case 0:
          aliquota = naoFiscal ? q("I") : q("II");
          break;
        case 1:
          aliquota = naoFiscal ? q("F") : q("FF");
          break;
        case 2:
        case 4:
          aliquota = qs(ZerosEsquerda(
              fiscal::FormatNumberPtBr("0.00", doProduto("ALIQUOTA_ICMS").asFloat()), 5));
          break;
        case 3:
          aliquota = naoFiscal ? q("N") : q("NN");
          break;
        default:
          break;
      }
    }
    if (aliquota.isEmpty()) {
      dialogs_.warning(q("Aliquota do produto não esta definida!!!"));
      return false;
    }
    ItemECF item;
    item.Aliquota = aliquota;
    item.Quantidade = fiscal::ParseFloatAnySep(sQuant.toStdString());
    item.Tipo = doProduto("FRACIONADO").asString() == QLatin1String("S") ? q("F") : q("I");
    item.Descricao = doProduto("DESCRICAO").asString().left(29).trimmed();
    item.Valor = TruncaDecimais(doItem("VALOR").asFloat(), PAFECF->decimals()).toDouble();
    item.TipoDescAcre = q("D");
    if (doItem("DESCONTO").asFloat() > 0) {
      item.Desconto = TruncaDecimais(doItem("DESCONTO").asFloat(), 2).toDouble();
    }
    if (doItem("ACRESCIMO").asFloat() > 0) {
      item.TipoDescAcre = q("A");
      item.Desconto = TruncaDecimais(doItem("ACRESCIMO").asFloat(), 2).toDouble();
    }
    item.Unidade = doProduto("UNIDADE").asString();
    item.EAN = doProduto("EAN13").asString();
    return paf.ImprimeItemECF(item);
  } catch (const std::exception&) {
    return false;  // any failure is a refusal of the item; the caller decides what follows
  }
}

void TDmTorvane::bindPeriferia() {
  XmlCfg.Cds.afterPost = [this](ClientDataSet& d) { XmlCfgAfterPost(d); };
  XmlRes.Cds.afterPost = [this](ClientDataSet& d) { XmlResAfterPost(d); };
  XmlDfe.Cds.afterPost = [this](ClientDataSet& d) { XmlDfeAfterPost(d); };
  XmlNfe.Cds.afterPost = [this](ClientDataSet& d) { XmlNfeAfterPost(d); };
  XmlCfg.Cds.onNewRecord = [this](ClientDataSet& d) { XmlCfgNewRecord(d); };
  XmlRes.Cds.onNewRecord = [this](ClientDataSet& d) { XmlResNewRecord(d); };
  XmlDfe.Cds.onNewRecord = [this](ClientDataSet& d) { XmlDfeNewRecord(d); };
  XmlNfe.Cds.onNewRecord = [this](ClientDataSet& d) { XmlNfeNewRecord(d); };
}

}  // namespace app
