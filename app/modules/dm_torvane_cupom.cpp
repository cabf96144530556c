// The fiscal coupon of the current order on the fiscal printer, as the point-of-sale routines of
// this module need it; the PAF-ECF object carries the printer operations (pos/).

#include <QSqlQuery>

#include <chrono>
#include <stdexcept>
#include <string>

#include "app/modules/abastecimento_cupom.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

TClienteCupom gClienteCupom;
TAbastecimento gAbastecimento;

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
    estagioCupom("abertura");
    paf.GravaDadosDocECF(q("RV"), 0);
  }
  // From here the coupon is open: an order that cannot carry it has the coupon cancelled, so the
  // printer never keeps a sale the database does not have.
  bool carimbado = false;
  try {
    carimbado = CarimbaPedidoCupom(pDAV);
  } catch (const std::exception& erro) {
    if (dynamic_cast<const EAbort*>(&erro) == nullptr) {
      dialogs_.showMessage(QString::fromUtf8(erro.what()));
    }
  }
  if (!carimbado && fiscalPrinter) paf.CancelaCupomECF();
  return carimbado;
}

bool TDmTorvane::CarimbaPedidoCupom(bool pDAV) {
  PafCupomFiscal& paf = cupomFiscal();
  const bool fiscalPrinter = gModeloDocumento == 0;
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
  if (GravaClientDataSet(CdsPedidos, dialogs_)) return true;
  if (CdsPedidos.state() != TDataSetState::dsBrowse) CdsPedidos.cancel();
  return false;
}

bool TDmTorvane::InsereItemCupom(double pQuant, double pAcres, double pDesc, bool pPercentual,
                                 bool pporqtde, ClientDataSet& produto) {
  const auto doProduto = [&](const char* nome) -> Field& { return produto.fieldByName(q(nome)); };
  const int decimais = PAFECF->decimals();
  const double preco = doProduto("PRECO_VENDA").asFloat();
  if (pPercentual) {
    pAcres = preco * pAcres / 100;
    pDesc = preco * pDesc / 100;
  }
  // Checked on amounts, however they were given: 100 % is the whole price too.
  if (fiscal::Money::fromDouble(pDesc) >= fiscal::Money::fromDouble(preco)) {
    dialogs_.showMessage(q("O desconto deve ser menor que o preço total!"));
    return false;
  }
  try {
    Transaction transacao = IniciaTransacao(&db_);
    // A rollback, here or of the caller's transaction, puts both datasets back as they were.
    transacao.afterRollback(
        [this, itens = CdsPedidoItens.snapshot(), pedido = CdsPedidos.snapshot()] {
          CdsPedidoItens.restore(*itens);
          CdsPedidos.restore(*pedido);
        });
    CdsPedidoItens.append();
    const auto campo = [&](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    campo("IDPRODUTO").setAsInteger(doProduto("ID").asInteger());
    campo("QUANTIDADE").setAsFloat(pQuant);
    const fiscal::Money precoCortado = TruncaDecimais(preco, decimais);
    if (pporqtde) {
      // Per unit, the net of surcharge and discount is in the unit price.
      campo("VALOR").setAsMoney(precoCortado + fiscal::Money::fromDouble(pAcres) -
                                fiscal::Money::fromDouble(pDesc));
      pAcres = 0;
      pDesc = 0;
    } else {
      campo("VALOR").setAsMoney(precoCortado);
    }
    campo("DESCONTO").setAsMoney(TruncaDecimais(pDesc, decimais));
    campo("ACRESCIMO").setAsMoney(TruncaDecimais(pAcres, decimais));
    campo("EAN13").setAsString(doProduto("EAN13").asString());
    campo("DESCRICAO").setAsString(doProduto("DESCRICAO").asString());
    const bool abastecimento = gAbastecimento.ID > 0;
    if (abastecimento) InsereAbastecimentoItem();
    if (!GravaClientDataSet(CdsPedidoItens, dialogs_)) return false;
    if (abastecimento) {
      CdsPedidos.edit();
      CdsPedidos.fieldByName(q("ABASTECIMENTO")).setAsString(q("S"));
      if (!GravaClientDataSet(CdsPedidos, dialogs_)) return false;
    }
    transacao.commit();
  } catch (const std::exception&) {
    return false;
  }
  gAbastecimento = TAbastecimento();
  return true;
}

void TDmTorvane::InsereAbastecimentoItem() {
  const TAbastecimento& abastecimento = gAbastecimento;
  const auto campo = [&](const char* nome) -> Field& {
    return CdsPedidoItens.fieldByName(q(nome));
  };
  campo("ID_ABASTECIMENTO").setAsInteger(abastecimento.ID);
  campo("VALOR").setAsFloat(abastecimento.Preco_Unit);
  campo("VALOR_TOTAL").setAsFloat(abastecimento.Valor_Total);
  campo("ID_BICO").setAsInteger(abastecimento.ID_Bico);
  campo("ID_BOMBA").setAsInteger(abastecimento.ID_Bomba);
  campo("ID_TANQUE").setAsInteger(abastecimento.ID_Tanque);
  campo("EI").setAsFloat(abastecimento.Encerrante - abastecimento.Litros);
  campo("EF").setAsFloat(abastecimento.Encerrante);
  // The fuelling is on this coupon: its COO and the coupon's date and time.
  const auto doPedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
  posto().AlteraStatusAbastecimento(abastecimento.ID, 4, doPedido("COO").asInteger(), QString(),
                                    doPedido("DATA_ENTREGA").asDateTime(),
                                    doPedido("HORA_ENTREGA").asDateTime());
}

bool TDmTorvane::RegistraItemECF(const QString& sQuant, ClientDataSet& produto,
                                 fiscal::Money* totalECF) {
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
    // The item's surcharge less its discount, as one amount: the printer's item total is the
    // order's.
    const fiscal::Money liquido = doItem("ACRESCIMO").asMoney() - doItem("DESCONTO").asMoney();
    item.TipoDescAcre = liquido > fiscal::Money() ? q("A") : q("D");
    item.Desconto =
        TruncaDecimais((liquido < fiscal::Money() ? -liquido : liquido).toDouble(), 2).toDouble();
    item.Unidade = doProduto("UNIDADE").asString();
    item.EAN = doProduto("EAN13").asString();
    if (!paf.ImprimeItemECF(item)) return false;
    if (totalECF != nullptr) {
      *totalECF =
          TotalItemECF(item.Quantidade, item.Valor, item.Desconto, item.TipoDescAcre.toStdString());
    }
    return true;
  } catch (const std::exception&) {
    return false;  // any failure is a refusal of the item; the caller decides what follows
  }
}

bool TDmTorvane::VerificaDadosProduto(ClientDataSet& produto) {
  if (produto.isEmpty()) return true;
  const auto campo = [&](const char* nome) -> Field& { return produto.fieldByName(q(nome)); };
  bool resultado = true;
  if (campo("TRIBUTACAO").isNull()) {
    dialogs_.warning(q("Produto sem classificação. Verifique!!!"));
    resultado = false;
  }
  const int tributacao = campo("TRIBUTACAO").asInteger();
  if (!campo("TRIBUTACAO").isNull() && (tributacao == 2 || tributacao == 4) &&
      campo("ALIQUOTA_ICMS").asFloat() <= 0) {
    dialogs_.warning(q("É necessário cadastrar a aliquota do produto!!!"));
    resultado = false;
  }
  if (campo("PRECO_VENDA").asFloat() <= 0) {
    dialogs_.warning(q("Produto sem preço de venda. Verifique!!!"));
    return false;
  }
  return resultado;
}

namespace {

// The sum of the first column of each row, every value cut to `decimais`.
double somaCortada(QSqlQuery query, int decimais) {
  fiscal::Money soma;
  while (query.next())
    soma += TruncaDecimais(query.value(0).toDouble(), decimais);
  return soma.toDouble();
}

}  // namespace

double TDmTorvane::RetornaTotalCupom(int pIDCupom) {
  return somaCortada(db_.execute(q("select pedido_itens.valor_total as valor from pedido_itens "
                                   "where pedido_itens.idpedido = :pID "
                                   "and pedido_itens.cancelado = :pCancelado"),
                                 {pIDCupom, q("N")}),
                     PAFECF->decimals());
}

double TDmTorvane::RetornaTotalCupomSemDesconto(int pIDCupom) {
  return somaCortada(
      db_.execute(q("select sum(pedido_itens.valor*pedido_itens.quantidade) as valor "
                    "from pedido_itens where pedido_itens.idpedido = :pID "
                    "and pedido_itens.cancelado = :pCancelado"),
                  {pIDCupom, q("N")}),
      PAFECF->decimals());
}

double TDmTorvane::RetornaTotalDescItensCupom(int pIDCupom) {
  return somaCortada(db_.execute(q("select pedido_itens.desconto as desconto from pedido_itens "
                                   "where pedido_itens.idpedido = :pID "
                                   "and pedido_itens.cancelado = :pCancelado"),
                                 {pIDCupom, q("N")}),
                     PAFECF->decimals());
}

double TDmTorvane::RetornaAMenorDiferencaDoPercDesconto(int pIDCupom) {
  // An item of value 0 has no share of discount to measure (and would divide by zero).
  return somaCortada(
      db_.execute(q("select min(produtos.perc_desc - ((pedido_itens.desconto / "
                    "(pedido_itens.valor * pedido_itens.quantidade)) * 100)) as valor "
                    "from pedido_itens inner join produtos "
                    "on (pedido_itens.idproduto = produtos.id) "
                    "where pedido_itens.idpedido = :pID "
                    "and pedido_itens.cancelado = :pCancelado "
                    "and pedido_itens.valor * pedido_itens.quantidade <> 0"),
                  {pIDCupom, q("N")}),
      PAFECF->decimals());
}

double TDmTorvane::RetornaTotalFormaPafCupom(int pID) {
  return somaCortada(db_.execute(q("select sum(fp.valor) as total from pedido_formapag fp "
                                   "where fp.idpedido = :pID"),
                                 {pID}),
                     PAFECF->decimals());
}

void TDmTorvane::RegistraSequenciaComandas(int pQuantComandas, int pPriNumero) {
  Transaction transacao = IniciaTransacao(&db_);
  db_.execute(q("execute procedure registra_comandas(:pNumComando, :pPriNumero)"),
              {pQuantComandas, pPriNumero});
  transacao.commit();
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
