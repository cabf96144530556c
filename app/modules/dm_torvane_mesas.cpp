// Restaurant tables and order tickets: the registered tables, their openings and items, the
// conference print, and the closing of an open table into an order and a fiscal coupon.

#include <QSqlQuery>

#include <limits>
#include <string>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/impressao_texto.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/number_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

QString zeros(int valor, int largura) {
  return qs(ZerosEsquerda(std::to_string(valor), largura));
}

QString mascara(const char* formato, double valor) {
  return qs(fiscal::FormatNumberPtBr(formato, valor));
}

const QString kTracos40 = QString(40, u'-');

// The items of an opening with their calculated columns: TRANSFERIDA names the table an item
// came from, INFORMA stays empty.
const QString kSqlMesasItens = QStringLiteral(
    "select mesas_itens.*, cast(substring(case when mesas_itens.id_mesa_origem > 0 then "
    "'Mesa Transf. ' || coalesce(mesas_itens.numero_mesa_orig, '') end from 1 for 30) "
    "as varchar(30)) as transferida, cast(null as varchar(50)) as informa "
    "from mesas_itens where mesas_itens.id_mesa = :pID order by mesas_itens.id");

SystemRawPrinters kImpressorasDoSistema;

}  // namespace

RawPrinters& TDmTorvane::impressorasTexto() const {
  return impressorasTexto_ != nullptr ? *impressorasTexto_ : kImpressorasDoSistema;
}

void TDmTorvane::bindMesas() {
  CdsMesas.onNewRecord = [this](ClientDataSet& d) { CdsMesasNewRecord(d); };
  CdsMesasAbertas.onNewRecord = [this](ClientDataSet& d) { CdsMesasAbertasNewRecord(d); };
  CdsMesasAbertas.afterScroll = [this](ClientDataSet& d) { CdsMesasAbertasAfterScroll(d); };
  CdsMesasItens.onNewRecord = [this](ClientDataSet& d) { CdsMesasItensNewRecord(d); };
  CdsMesasItens.beforePost = [this](ClientDataSet& d) { CdsMesasItensCalcFields(d); };
}

void TDmTorvane::CdsMesasNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("MESAS"), &db_));
}

void TDmTorvane::CdsMesasAbertasNewRecord(ClientDataSet& dataSet) {
  const auto campo = [&](const char* nome) -> Field& { return dataSet.fieldByName(q(nome)); };
  campo("ID").setAsInteger(ProximoID(q("MESAS_ABERTAS"), &db_));
  campo("DATA").setAsDateTime(DataAtual(clock_));
  campo("HORA").setAsDateTime(HoraAtual(clock_));
  campo("STATUS").setAsInteger(0);
}

void TDmTorvane::CdsMesasAbertasAfterScroll(ClientDataSet& dataSet) {
  Dados_MesasItens(dataSet.isEmpty() ? 0 : dataSet.fieldByName(q("ID")).asInteger());
}

void TDmTorvane::CdsMesasItensNewRecord(ClientDataSet& dataSet) {
  const auto campo = [&](const char* nome) -> Field& { return dataSet.fieldByName(q(nome)); };
  campo("ID").setAsInteger(ProximoID(q("MESAS_ITENS"), &db_));
  campo("ID_MESA").setAsInteger(CdsMesasAbertas.fieldByName(q("ID")).asInteger());
  campo("CANCELADO").setAsString(q("N"));
}

// The calculated column of a row the screen changed, which the query computed for the rows it
// read.
void TDmTorvane::CdsMesasItensCalcFields(ClientDataSet& dataSet) {
  Field* transferida = dataSet.findField(q("TRANSFERIDA"));
  if (transferida == nullptr || !transferida->hasColumn()) return;
  if (dataSet.fieldByName(q("ID_MESA_ORIGEM")).asInteger() > 0) {
    transferida->setAsString(
        (q("Mesa Transf. ") + dataSet.fieldByName(q("NUMERO_MESA_ORIG")).asString()).left(30));
  } else {
    transferida->clear();
  }
}

// ---------------------------------------------------------------------------------------------
// The datasets and lookups

bool TDmTorvane::Dados_Mesa(const QString& Tipo) {
  Mesas.Cds.close();
  Mesas.Qry.params().clear();
  QString sql = q("select * from mesas");
  if (!Tipo.isEmpty()) {
    sql += q(" where tipo_controle = :pTipo");
    Mesas.Qry.params().setValue(q("pTipo"), Tipo);
  }
  Mesas.Qry.setSql(sql);
  return Mesas.reopen();
}

bool TDmTorvane::Dados_MesasAbertas(fiscal::DateTime pDataBase, int pID) {
  MesasAbertas.Cds.close();
  MesasAbertas.Qry.params().clear();
  QString sql = q("select * from mesas_abertas where mesas_abertas.status = 0");
  // "On or before the day": every time of that day too.
  if (pDataBase.dayNumber() > 0) {
    sql += q(" and mesas_abertas.data < :pDiaSeguinte");
    MesasAbertas.Qry.params().setDate(q("pDiaSeguinte"), pDataBase.datePart().plusDays(1));
  }
  if (pID > 0) {
    sql += q(" and mesas_abertas.id = :pID");
    MesasAbertas.Qry.params().setValue(q("pID"), pID);
  }
  MesasAbertas.Qry.setSql(sql + q(" order by mesas_abertas.id"));
  return MesasAbertas.reopen();
}

bool TDmTorvane::Dados_MesasItens(int pID) {
  MesasItens.Cds.close();
  MesasItens.Qry.setSql(kSqlMesasItens);
  MesasItens.Qry.params().clear();
  MesasItens.Qry.params().setValue(q("pID"), pID);
  return MesasItens.reopen();
}

int TDmTorvane::LocalizaIDMesa(const QString& pNumMesa) {
  QSqlQuery mesa = db_.execute(q("select m.id from mesas_abertas m "
                                 "where m.numero_mesa = cast(:pNumero as varchar(100)) "
                                 "and m.status = 0"),
                               {pNumMesa});
  return mesa.next() ? mesa.value(0).toInt() : 0;
}

int TDmTorvane::RetornaUltimaSeqComanda() {
  // By value, not by text ("9" sorts after "10"): numbers with anything but digits are skipped.
  QSqlQuery numeros = db_.execute(q("select m.numero_mesa from mesas m"));
  long long maior = 0;
  while (numeros.next()) {
    const QString numero = numeros.value(0).toString().trimmed();
    bool digitos = !numero.isEmpty();
    for (const QChar c : numero)
      digitos = digitos && c >= u'0' && c <= u'9';
    bool cabe = false;
    const long long valor = digitos ? numero.toLongLong(&cabe) : 0;
    if (cabe && valor < std::numeric_limits<int>::max() && valor > maior) maior = valor;
  }
  return static_cast<int>(maior) + 1;
}

// ---------------------------------------------------------------------------------------------
// The conference

std::vector<QString> TDmTorvane::LinhasConferenciaMesa(int pID, bool agora) {
  QSqlQuery mesa = db_.execute(
      q("select m.data, m.hora, m.numero_mesa, m.valor from mesas_abertas m where m.id = :pID"),
      {pID});
  if (!mesa.next()) return {};
  const fiscal::DateTime data = agora ? clock_.now() : fromQDateTime(mesa.value(0).toDateTime());
  const fiscal::DateTime hora = agora ? clock_.now() : fromQDateTime(mesa.value(1).toDateTime());
  std::vector<QString> linhas{q("      * * * Conferencia de Mesa * * *      "),
                              q("Data: ") + formatDateTimeMask(q("dd/mm/yyyy"), data) +
                                  q(" - Hora: ") + formatDateTimeMask(q("hh:nn:ss"), hora),
                              q("Mesa No.: ") + mesa.value(2).toString().trimmed(),
                              kTracos40,
                              q("Codigo   Descricao"),
                              q("Quant.  x  Preco    =     Total"),
                              kTracos40};
  QSqlQuery itens = db_.execute(
      q("select i.id_produto, i.descricao, i.quant, i.preco_unit, i.preco_total, i.cancelado, "
        "i.numero_mesa_orig from mesas_itens i where i.id_mesa = :pID order by i.id"),
      {pID});
  while (itens.next()) {
    const QString codigo = zeros(itens.value(0).toInt(), 5);
    linhas.push_back(codigo + q(" - ") + itens.value(1).toString().left(32));
    linhas.push_back(mascara("0.000", itens.value(2).toDouble()) + q("   x   ") +
                     mascara("0.000", itens.value(3).toDouble()) + q("   =   ") +
                     mascara("0.000", itens.value(4).toDouble()));
    if (itens.value(5).toString().trimmed() == QLatin1String("S"))
      linhas.push_back(q("Produto ") + codigo + q(" - Cancelado"));
    const QString origem = itens.value(6).toString();
    if (!origem.isEmpty())
      linhas.push_back(q("Produto ") + codigo + q(" - Transf.da mesa: ") + origem);
  }
  linhas.push_back(kTracos40);
  linhas.push_back(q("Total da Mesa: ") + mascara("0.00", mesa.value(3).toDouble()));
  linhas.push_back(kTracos40);
  linhas.push_back(q("AGUARDE A EMISSÃO DO CUPOM FISCAL"));
  return linhas;
}

void TDmTorvane::EmitirConferenciaMesa(int pID) {
  std::vector<QString> linhas = LinhasConferenciaMesa(pID, false);
  if (linhas.empty()) return;
  PafCupomFiscal& paf = cupomFiscal();
  if (!paf.Abre_RelatorioGerencial(paf.indiceConferenciaMesa())) return;
  paf.IncrementaContadorCER();
  linhas.emplace_back();
  for (const QString& linha : linhas)
    paf.ImprimeRelatorioGerencial(linha);
  paf.FechaRelatorioGerencial(1);
}

void TDmTorvane::EmitirConferenciaMesaNFCe(int pID) {
  const std::vector<QString> linhas = LinhasConferenciaMesa(pID, true);
  if (linhas.empty()) return;
  QString texto;
  for (const QString& linha : linhas)
    texto += linha + q("\r\n");
  // A page feed ends the conference, and the text file's last line break follows it.
  texto += QChar(0x0C) + q("\r\n");
  ImprimeTextoBruto(impressorasTexto(), QString(), texto);
}

// ---------------------------------------------------------------------------------------------
// Closing a table

int TDmTorvane::RegistraFechamentoMesa(int pIDMesa) {
  Transaction transacao = IniciaTransacao(&db_);
  Dados_Pedido(0);
  Dados_PedidoItens(0);
  Dados_PedidoFP(0, false);
  QSqlQuery mesa = db_.execute(q("select m.id, m.data, m.hora, m.valor, m.cer_conferencia, "
                                 "m.coo, m.numero_mesa from mesas_abertas m where m.id = :pID"),
                               {pIDMesa});
  if (!mesa.next()) {
    transacao.commit();
    return 0;
  }
  const QString numeroMesa = mesa.value(6).toString().trimmed();

  CdsPedidos.append();
  const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
  DataSetTriplet contato(db_, q("select * from contato where contato.id = :pID"));
  contato.Qry.params().setValue(q("pID"), pedido("IDCLIENTE").asInteger());
  if (contato.reopen()) PreencheDadosCliente(0, contato.Cds);
  const fiscal::DateTime data = fromQDateTime(mesa.value(1).toDateTime());
  const fiscal::DateTime hora = fromQDateTime(mesa.value(2).toDateTime());
  pedido("DATA_PEDIDO").setAsDateTime(data);
  pedido("DATA_ENTREGA").setAsDateTime(data);
  pedido("HORA_PEDIDO").setAsDateTime(hora);
  pedido("HORA_ENTREGA").setAsDateTime(hora);
  pedido("VALOR").setValue(mesa.value(3));
  pedido("VALOR_TOTAL").setValue(mesa.value(3));
  pedido("CER").setValue(mesa.value(4));
  pedido("COO_CONF_MESA").setValue(mesa.value(5));
  pedido("ID_MESA").setAsInteger(mesa.value(0).toInt());
  if (!GravaClientDataSet(CdsPedidos, dialogs_)) throw EAbort();
  const int idPedido = pedido("ID").asInteger();

  const int decimais = PAFECF->decimals();
  DataSetTriplet produto(db_, q("select * from produtos where produtos.id = :pID"));
  DataSetTriplet ncm(db_, q("select * from ncm where ncm.codigo = :pCodigo "
                            "and ncm.excecao = :pExcecao"));
  double cargaTributaria = 0;
  QSqlQuery itens = db_.execute(q("select i.id_produto, i.quant, i.preco_unit, i.preco_total, "
                                  "i.cancelado from mesas_itens i where i.id_mesa = :pID "
                                  "order by i.id"),
                                {pIDMesa});
  for (int numero = 1; itens.next(); ++numero) {
    produto.Qry.params().setValue(q("pID"), itens.value(0).toInt());
    produto.reopen();
    ncm.Qry.params().setValue(q("pCodigo"),
                              produto.Cds.fieldByName(q("CODIGO_NCM")).asString().trimmed());
    ncm.Qry.params().setValue(q("pExcecao"), produto.Cds.fieldByName(q("EXCECAO_NCM")).asInteger());
    ncm.reopen();
    // An order short of an item would be a coupon short of it: the whole table stays open.
    const auto recusa = [&] {
      dialogs_.showMessage(q("O item %1 da mesa %2 não pôde ser incluído no pedido. A mesa "
                             "continua aberta.")
                               .arg(numero)
                               .arg(numeroMesa));
      throw EAbort();
    };
    if (!InsereItemCupom(itens.value(1).toDouble(), 0, 0, false, false, produto.Cds)) recusa();
    const auto item = [&](const char* nome) -> Field& {
      return CdsPedidoItens.fieldByName(q(nome));
    };
    const QString cancelado = itens.value(4).toString().trimmed();
    CdsPedidoItens.edit();
    item("VALOR").setValue(itens.value(2));
    item("VALOR_TOTAL").setValue(itens.value(3));
    item("CANCELADO").setAsString(cancelado.isEmpty() ? q("N") : cancelado);
    if (!GravaClientDataSet(CdsPedidoItens, dialogs_)) recusa();
    // The approximate tax burden is that of what is paid: cancelled items are left out.
    if (cancelado != QLatin1String("S")) {
      const double valor =
          TruncaDecimais(item("VALOR").asFloat() * item("QUANTIDADE").asFloat() -
                             item("DESCONTO").asFloat() + item("ACRESCIMO").asFloat(),
                         decimais)
              .toDouble();
      if (!ncm.Cds.isEmpty())
        cargaTributaria += ncm.Cds.fieldByName(q("ALIQ_NACIONAL")).asFloat() * valor / 100;
    }
  }
  CdsPedidos.edit();
  pedido("VALOR_CARGA_TRIB").setAsFloat(cargaTributaria);
  if (!GravaClientDataSet(CdsPedidos, dialogs_)) throw EAbort();
  transacao.commit();
  return idPedido;
}

bool TDmTorvane::PreencheClienteCupom(int id, int idContato) {
  gClienteCupom = TClienteCupom();
  gClienteCupom.ID = id;
  QSqlQuery contato = db_.execute(q("select * from contato where contato.id = :pID"), {idContato});
  if (!contato.next()) return false;
  const auto c = [&](const char* nome) { return contato.value(q(nome)).toString(); };
  gClienteCupom.Cliente = c("NOME");
  gClienteCupom.Endereco = c("END_ENTREGA");
  gClienteCupom.Numero = c("NUM_END_ENTREGA");
  gClienteCupom.Complemento = c("COMPL_ENT");
  gClienteCupom.Bairro = c("BAIRRO_END_ENTREGA");
  gClienteCupom.Cidade = c("CID_END_ENTREGA");
  gClienteCupom.Cep = c("CEP_END_ENTREGA");
  gClienteCupom.UF = c("UF_END_ENT");
  gClienteCupom.CPF = c("CNPJ_CPF");
  gClienteCupom.Identidade = c("INSC_RG");
  return true;
}

void TDmTorvane::AbreCupomFechamento() {
  QString mensagem;
  bool aberto = false;
  try {
    aberto = IncluirCupomExecute(mensagem, true, false);
  } catch (const EAbort&) {
    aberto = false;
  }
  if (aberto) return;
  if (!mensagem.isEmpty()) dialogs_.showMessage(mensagem);
  throw EAbort();
}

void TDmTorvane::InterrompeCupom(const QString& mensagem) {
  if (!mensagem.isEmpty()) dialogs_.showMessage(mensagem);
  cupomFiscal().CancelaCupomECF();
  throw EAbort();
}

void TDmTorvane::VendeItemFechamento(ClientDataSet& produto, const QString& documento) {
  PafCupomFiscal& paf = cupomFiscal();
  const auto item = [&](const char* nome) -> Field& { return CdsPedidoItens.fieldByName(q(nome)); };
  const QString naoRegistrado = q("O item %1 %2 não foi registrado no ECF. O cupom foi cancelado.")
                                    .arg(item("NUM_ITEM").asInteger())
                                    .arg(documento);
  if (!RegistraItemECF(defaultFloatText(item("QUANTIDADE").asFloat()), produto))
    InterrompeCupom(naoRegistrado);
  paf.AtualizaINI(false);
  if (item("CANCELADO").asString() == QLatin1String("S") &&
      !paf.CancelarItemCupom(qs(ZerosEsquerda(std::to_string(item("NUM_ITEM").asInteger()), 3)))) {
    InterrompeCupom(naoRegistrado);
  }
}

void TDmTorvane::FechaCupomFechamento(const QString& cabecalho, const QString& documento) {
  PafCupomFiscal& paf = cupomFiscal();
  const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
  CdsPedidoFP.append();
  const auto pagamento = [&](const char* nome) -> Field& {
    return CdsPedidoFP.fieldByName(q(nome));
  };
  pagamento("TIPO_DOCUMENTO").setAsInteger(0);
  pagamento("DESCRICAO").setAsString(q("Dinheiro"));
  pagamento("VALOR").setValue(pedido("VALOR_TOTAL").value());
  pagamento("TROCO").setAsFloat(0);
  pagamento("ID_FORMAPAG_CUPOM").setValue(pedido("ID_FORMAPAG").value());
  if (!GravaClientDataSet(CdsPedidoFP, dialogs_)) InterrompeCupom(QString());
  const QString naoFechado = q("Não foi possível fechar o cupom fiscal %1 no ECF. O cupom foi "
                               "cancelado.")
                                 .arg(documento);
  if (!paf.IniciaFechamentoCupom(q("D"), q("0,00"))) InterrompeCupom(naoFechado);
  if (!paf.RegistraFormaPagtoCupom(
          paf.formasPagamento().Dinheiro,
          TruncaDecimais(pedido("VALOR_TOTAL").asFloat(), PAFECF->decimals()).toDouble())) {
    InterrompeCupom(naoFechado);
  }
  if (!paf.TerminaFechamentoCupom(cabecalho + MensagemCupomFiscal())) InterrompeCupom(naoFechado);
}

bool TDmTorvane::LocalizaEmiteMesaAberta(fiscal::DateTime pData) {
  PafCupomFiscal& paf = cupomFiscal();
  std::vector<int> mesas;
  if (Dados_MesasAbertas(pData, 0)) {
    for (CdsMesasAbertas.first(); !CdsMesasAbertas.eof(); CdsMesasAbertas.next())
      mesas.push_back(CdsMesasAbertas.fieldByName(q("ID")).asInteger());
  }
  // The company whose state decides the closing message's programme lines.
  if (!CdsEmpresa.active() || CdsEmpresa.isEmpty() ||
      CdsEmpresa.fieldByName(q("ID")).asInteger() != gIDEmpresa) {
    Dados_Empresa(gIDEmpresa);
  }
  const int clientePadrao = CdsConfig.active() && !CdsConfig.isEmpty()
                                ? CdsConfig.fieldByName(q("CLIENTE_PADRAO")).asInteger()
                                : 0;

  for (const int idMesa : mesas) {
    // The table's order, its coupon and its status stand or fall together.
    Transaction transacao = IniciaTransacao(&db_);
    const int idPedido = RegistraFechamentoMesa(idMesa);
    if (idPedido <= 0 || !Dados_Pedido(idPedido)) {
      transacao.commit();
      continue;
    }
    Dados_PedidoItens(idPedido);
    Dados_PedidoFP(idPedido, false);
    const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
    const int idMesaPedido = pedido("ID_MESA").asInteger();
    const QString numeroMesa = NumeroMesa(idMesaPedido);
    const QString documento = q("da mesa %1").arg(numeroMesa);

    PreencheClienteCupom(clientePadrao, pedido("IDCLIENTE").asInteger());
    AbreCupomFechamento();
    try {
      DataSetTriplet produto(db_, q("select * from produtos where produtos.id = :pID"));
      for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
        produto.Qry.params().setValue(q("pID"),
                                      CdsPedidoItens.fieldByName(q("IDPRODUTO")).asInteger());
        produto.reopen();
        VendeItemFechamento(produto.Cds, documento);
      }
      if (fiscal::Money::fromDouble(pedido("VALOR_TOTAL").asFloat()) != fiscal::Money()) {
        const int cer = pedido("CER").asInteger();
        const QString cabecalho =
            cer < 1 ? q("Consumo da Mesa ") + numeroMesa +
                          q(" – SEM EMISSÃO DE CONFERÊNCIA DE MESA\r\n")
                    : q("ECF: ") + PAFECF->cashRegister() + q(" - Conferência de Mesa - ") +
                          q("CER nº ") + zeros(cer, 4) + q(" - COO nº ") +
                          zeros(pedido("COO_CONF_MESA").asInteger(), 6) + q("\r\n");
        FechaCupomFechamento(cabecalho, documento);
        CdsPedidos.edit();
        pedido("CONFIRMADA").setAsString(q("S"));
        if (!GravaClientDataSet(CdsPedidos, dialogs_)) InterrompeCupom(QString());
        if (idMesaPedido > 0) AtualizaStatusMesa(idMesaPedido, 3);
        paf.AtualizaINI(false);
      } else {
        // Nothing to pay: the coupon is cancelled and the table closed without one.
        AtualizaStatusMesa(idMesaPedido, 2);
        if (!paf.CancelaCupomECF()) throw EAbort();
        paf.AtualizaINI(false);
        CdsPedidos.edit();
        pedido("CANCELADO").setAsString(q("S"));
        if (!GravaClientDataSet(CdsPedidos, dialogs_)) throw EAbort();
      }
      transacao.commit();
    } catch (const EAbort&) {
      throw;  // the coupon was dealt with where the run stopped
    } catch (...) {
      // A failure of the printer or of the database: no coupon stays open for an order the
      // database does not keep.
      paf.CancelaCupomECF();
      throw;
    }
  }
  if (Dados_MesasAbertas({}, 0)) paf.MesasAbertas(CdsMesasAbertas);
  return false;
}

}  // namespace app
