#include "app/routines/devolucao.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "app/routines/impostos_do_item.h"
#include "app/routines/natureza_da_operacao.h"
#include "app/routines/nfe_autorizada.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// What the returns that stand brought back of each product, by the product's code.
std::map<std::string, fiscal::Money> devolvidoAntes(const Database& db,
                                                    const std::vector<std::string>& chaves,
                                                    int pedidoDaDevolucao) {
  std::set<int> pedidos;
  // PEDIDO_NFE_REFERENCIADA by its key's index, the orders by PK_PEDIDO, their items by
  // IX_PEDIDO_ITENS_IDPEDIDO.
  for (const std::string& chave : std::set<std::string>(chaves.begin(), chaves.end())) {
    QSqlQuery query =
        db.execute(q("select r.id_pedido from pedido_nfe_referenciada r join pedido p on p.id = "
                     "r.id_pedido where r.chave_nfe = :pChave and r.id_pedido <> :pPedido and ") +
                       NotaDoPedidoDePe(q("p")),
                   {QString::fromStdString(chave), pedidoDaDevolucao});
    while (query.next())
      pedidos.insert(query.value(0).toInt());
  }
  std::map<std::string, fiscal::Money> devolvido;
  for (const int pedido : pedidos) {
    QSqlQuery itens = db.execute(q("select i.idproduto, i.quantidade from pedido_itens i "
                                   "where i.idpedido = :pPedido and i.cancelado = 'N'"),
                                 {pedido});
    while (itens.next()) {
      devolvido[std::to_string(itens.value(0).toInt())] +=
          fiscal::Money::fromDouble(itens.value(1).toDouble());
    }
  }
  return devolvido;
}

}  // namespace

std::unique_ptr<fiscal::TNFe> NotaGuardada(const Database& db, const std::string& chave) {
  QSqlQuery query = db.execute(
      q("select x.arquivo_xml from nfe_xml x where x.chave_nfe = :pChave"),  // PK_NFE_XML
      {QString::fromStdString("NFe" + chave)});
  if (!query.next()) return nullptr;
  const QVariant xml = query.value(0);
  auto nota = std::make_unique<fiscal::TNFe>();
  nota->SetXMLString(xml.typeId() == QMetaType::QByteArray ? xml.toByteArray().toStdString()
                                                           : xml.toString().toStdString());
  return nota;
}

fiscal::Money SaldoDevolvivel::resta() const {
  return std::max(vendido - devolvidoAntes, fiscal::Money());
}

std::vector<SaldoDevolvivel> SaldosDevolviveis(const Database& db,
                                               const std::vector<std::string>& chaves,
                                               const std::vector<const fiscal::TNFe*>& notas,
                                               int pedidoDaDevolucao) {
  std::vector<SaldoDevolvivel> saldos;
  std::map<std::string, std::size_t> posicao;
  for (const fiscal::TNFe* nota : notas) {
    for (int i = 0; i < nota->Det.Count(); ++i) {
      const fiscal::TProd& prod = nota->Det.Items(i).Prod;
      const auto [onde, novo] = posicao.try_emplace(prod.cProd, saldos.size());
      if (novo) {
        SaldoDevolvivel saldo;
        saldo.produto = prod.cProd;
        saldo.descricao = prod.xProd;
        saldo.unidade = prod.uCom;
        saldo.valorUnitario = fiscal::Money::parse(prod.vUnCom.toXml(4)).value_or(fiscal::Money());
        saldo.cfop = prod.CFOP;
        saldos.push_back(std::move(saldo));
      }
      SaldoDevolvivel& saldo = saldos[onde->second];
      saldo.vendido += prod.qCom;
      saldo.valores.produtos += prod.vProd;
      saldo.valores.desconto += prod.vDesc;
      saldo.valores.frete += prod.vFrete;
      saldo.valores.seguro += prod.vSeg;
      saldo.valores.outros += prod.vOutro;
    }
  }
  const std::map<std::string, fiscal::Money> antes = devolvidoAntes(db, chaves, pedidoDaDevolucao);
  for (SaldoDevolvivel& saldo : saldos)
    if (const auto it = antes.find(saldo.produto); it != antes.end())
      saldo.devolvidoAntes = it->second;
  return saldos;
}

bool OperacaoInterestadual(const QString& ufCliente, const QString& ufEmpresa) {
  const QString uf = ufCliente.trimmed();
  return !uf.isEmpty() && uf.compare(ufEmpresa.trimmed(), Qt::CaseInsensitive) != 0 &&
         uf.compare(QLatin1String("EX"), Qt::CaseInsensitive) != 0;
}

namespace {

// Every sale CFOP of the CFOP table (Convênio s/nº de 1970, as the Ajustes SINIEF keep it) and
// the return code whose own text names that sale: x201 takes back the sales classified as "Venda
// de produção do estabelecimento", x202 those of "Venda de mercadoria adquirida ou recebida de
// terceiros", whatever the way of the sale (outside the establishment, not passing through it, by
// consignment, for future delivery, to order, to be processed for the buyer, to a consumer of
// another state); the free-trade zone, ST, fuels, fixed assets, drawback and the export of goods
// received to be exported each have codes of their own. A sale CFOP whose return the table gives
// no code (fuels sold abroad, industrialisation for others) is not here.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> kDevolucoesDeVenda[] = {
    // Own production: sold, outside the establishment, not passing through it, by industrial or
    // mercantile consignment, for future delivery, to order, sent for processing for the buyer;
    // to a consumer of another state.
    {"5101", "1201"}, {"5103", "1201"}, {"5105", "1201"}, {"5111", "1201"}, {"5113", "1201"},
    {"5116", "1201"}, {"5118", "1201"}, {"5122", "1201"},
    {"6101", "2201"}, {"6103", "2201"}, {"6105", "2201"}, {"6107", "2201"}, {"6111", "2201"},
    {"6113", "2201"}, {"6116", "2201"}, {"6118", "2201"}, {"6122", "2201"},
    {"7101", "3201"}, {"7105", "3201"},
    // Goods bought or received from third parties, the same ways, and received in consignment.
    {"5102", "1202"}, {"5104", "1202"}, {"5106", "1202"}, {"5112", "1202"}, {"5114", "1202"},
    {"5115", "1202"}, {"5117", "1202"}, {"5119", "1202"}, {"5120", "1202"}, {"5123", "1202"},
    {"6102", "2202"}, {"6104", "2202"}, {"6106", "2202"}, {"6108", "2202"}, {"6112", "2202"},
    {"6114", "2202"}, {"6115", "2202"}, {"6117", "2202"}, {"6119", "2202"}, {"6120", "2202"},
    {"6123", "2202"},
    {"7102", "3202"}, {"7106", "3202"},
    // To the Manaus free-trade zone or a free-trade area.
    {"5109", "1203"}, {"5110", "1204"}, {"6109", "2203"}, {"6110", "2204"},
    // Abroad under drawback; goods received to be exported.
    {"7127", "3211"}, {"7501", "3503"},
    // Under ST: own production (as the substitute, or between substitutes of the product); third
    // parties' goods as the substitute, as the substituted, or with the ST retained before.
    {"5401", "1410"}, {"5402", "1410"}, {"5403", "1411"}, {"5405", "1411"},
    {"6401", "2410"}, {"6402", "2410"}, {"6403", "2411"}, {"6404", "2411"},
    // Fixed assets.
    {"5551", "1553"}, {"6551", "2553"}, {"7551", "3553"},
    // Fuels and lubricants, of own production or third parties', for processing, for resale, to a
    // consumer or final user (of another state too).
    {"5651", "1660"}, {"5654", "1660"}, {"5652", "1661"}, {"5655", "1661"},
    {"5653", "1662"}, {"5656", "1662"}, {"5667", "1662"},
    {"6651", "2660"}, {"6654", "2660"}, {"6652", "2661"}, {"6655", "2661"},
    {"6653", "2662"}, {"6656", "2662"}, {"6667", "2662"},
};
// clang-format on

}  // namespace

std::optional<std::string> CfopDaDevolucaoDeVenda(std::string_view cfopVendido) {
  const auto inicio = cfopVendido.find_first_not_of(' ');
  if (inicio == std::string_view::npos) return std::nullopt;
  cfopVendido = cfopVendido.substr(inicio, cfopVendido.find_last_not_of(' ') - inicio + 1);
  for (const auto& [venda, devolucao] : kDevolucoesDeVenda)
    if (venda == cfopVendido) return std::string(devolucao);
  return std::nullopt;
}

bool CfopDeVenda(std::string_view cfop) {
  return CfopDaDevolucaoDeVenda(cfop).has_value();
}

bool CfopDoItemDevolvido(std::string_view cfopVendido, const QString& cfopDoItem) {
  if (CfopDaDevolucaoDeVenda(cfopVendido)) return true;
  if (!cfopDeEntrada(cfopDoItem)) return false;
  const std::string item = cfopDoItem.trimmed().toStdString();
  for (const auto& [venda, devolucao] : kDevolucoesDeVenda)
    if (devolucao == item) return false;
  return true;
}

QString RecusaDoCfopVendido(const std::string& produto, const std::string& descricao,
                            const std::string& cfop) {
  return q("O produto %1 (%2) foi vendido com o CFOP %3, que não tem CFOP de devolução de venda "
           "conhecido pelo programa (os de venda de produção ou de mercadoria de terceiros, com ou "
           "sem substituição tributária, no estado, para outro estado ou para o exterior). Inclua "
           "o item no pedido da devolução pelo código do produto, dê a ele o CFOP de entrada que o "
           "seu contador indicar (na tela do pedido, \"Alterar CFOP\"; na linha de comando, "
           "emissor-pedido cfop PEDIDO ITEM CFOP) e gere a nota com esta nota vendida como "
           "referência: ela leva os valores e os impostos da venda.")
      .arg(QString::fromStdString(produto), QString::fromStdString(descricao),
           QString::fromStdString(cfop.empty() ? std::string("(vazio)") : cfop));
}

QString NotaDoPedidoNaoCancelada(const QString& pedido) {
  return q("coalesce(%1.cancelado, 'N') <> 'S' and NFE_CANCELADA(%1.status_nfe) = 0 and not "
           "exists (select 1 from nfe_evento ev where ev.chave_nfe = trim(%1.chave_nfe) and "
           "ev.tp_evento in ('110111', '110112') and NFE_CANCELADA(cast(ev.cstat as "
           "varchar(10))) = 1)")
      .arg(pedido);
}

QString NotaDoPedidoDePe(const QString& pedido) {
  return q("trim(coalesce(%1.chave_nfe, '')) <> '' and (trim(coalesce(%1.status_nfe, '')) = '' or "
           "NFE_AUTORIZADA(%1.status_nfe) = 1) and ")
             .arg(pedido) +
         NotaDoPedidoNaoCancelada(pedido);
}

std::optional<QString> DevolucaoQueImpedeOCancelamento(const Database& db, const QString& chave) {
  // PEDIDO_NFE_REFERENCIADA by IX_PEDIDO_NFE_REF_CHAVE, the return's order by PK_PEDIDO.
  QSqlQuery devolucao = db.execute(
      q("select first 1 p.id, trim(coalesce(p.numero_doc, '')), trim(p.chave_nfe), "
        "trim(coalesce(p.status_nfe, '')) from pedido_nfe_referenciada r join pedido p on p.id = "
        "r.id_pedido where r.chave_nfe = :pChave and trim(coalesce(p.chave_nfe, '')) <> "
        ":pPropria and ") +
          NotaDoPedidoDePe(q("p")) + q(" order by p.id"),
      {chave.trimmed(), chave.trimmed()});
  if (!devolucao.next()) return std::nullopt;
  const QString numero = devolucao.value(1).toString();
  const QString situacao = devolucao.value(3).toString().isEmpty()
                               ? q("validada, ainda sem resposta da SEFAZ")
                               : q("autorizada");
  return q("A nota %1 não pode ser cancelada: a devolução do pedido %2 (NF-e %3, chave %4, %5) "
           "traz de volta mercadorias desta venda, que portanto circularam, e uma nota só pode ser "
           "cancelada enquanto as mercadorias não circularam. Se a devolução foi emitida por "
           "engano, cancele antes a NF-e dela na tela de emissão de NF-e (se ainda não foi "
           "enviada, envie-a e depois cancele-a) e repita este cancelamento.")
      .arg(chave.trimmed(), devolucao.value(0).toString(),
           numero.isEmpty() ? q("sem número") : numero, devolucao.value(2).toString(), situacao);
}

std::optional<QString> TravaOPedidoDaNota(const Database& db, const QString& chave) {
  const QString emOutroTerminal =
      q("A venda da nota %1 está sendo cancelada ou devolvida em outro terminal neste momento. "
        "Aguarde ele terminar, confira a situação dela na tela de emissão de NF-e e repita a "
        "operação.")
          .arg(chave.trimmed());
  // By IX_PEDIDO_CHAVE_NFE. Firebird reports a row it waited for past the lock time-out, or that
  // another transaction locked and kept meanwhile, on the statement or on its fetch.
  try {
    QSqlQuery trava = db.execute(
        q("select p.id from pedido p where p.chave_nfe = :pChave with lock"), {chave.trimmed()});
    while (trava.next()) {
    }
    if (const QSqlError erro = trava.lastError(); erro.isValid()) {
      if (!isConflict(erro)) throw EDatabaseError(erro.databaseText());
      return emOutroTerminal;
    }
  } catch (const EDatabaseConflict&) {
    return emOutroTerminal;
  }
  return std::nullopt;
}

std::optional<QString> TravaOCancelamento(const Database& db, const QString& chave) {
  if (std::optional<QString> travada = TravaOPedidoDaNota(db, chave)) return travada;
  return DevolucaoQueImpedeOCancelamento(db, chave);
}

std::optional<QString> TravaAVendaDevolvida(const Database& db, const QString& chave) {
  const QString chaveTexto = chave.trimmed();
  if (std::optional<QString> travada = TravaOPedidoDaNota(db, chaveTexto)) return travada;
  // By IX_PEDIDO_CHAVE_NFE, as locked above.
  QSqlQuery venda = db.execute(q("select first 1 p.id, iif(") + NotaDoPedidoNaoCancelada(q("p")) +
                                   q(", 0, 1), trim(coalesce(p.status_nfe, '')) from pedido p "
                                     "where p.chave_nfe = :pChave order by 2 desc, p.id"),
                               {chaveTexto});
  if (!venda.next()) return std::nullopt;
  if (venda.value(1).toInt() != 0) {
    const QString situacao = venda.value(2).toString();
    return q("A nota %1 está cancelada (situação %2): uma venda cancelada não vendeu nada, e nada "
             "dela pode voltar. A devolução não foi adiante; exclua o pedido da devolução ou "
             "referencie outra nota de venda.")
        .arg(chaveTexto, situacao.isEmpty() ? q("não informada") : situacao);
  }
  // NFE_EVENTO_ENVIO by its primary key's first column.
  QSqlQuery enviado =
      db.execute(q("select 1 from nfe_evento_envio e where e.chave_nfe = :pChave and "
                   "e.tp_evento in ('110111', '110112') and e.concluido = 'N'"),
                 {chaveTexto});
  if (enviado.next()) {
    return q("O cancelamento da nota %1 foi enviado à SEFAZ e aguarda a resposta: enquanto ele "
             "não se resolve, nada desta venda pode voltar. Consulte a situação dela na tela de "
             "emissão de NF-e (pedido %2) e repita a operação; se o cancelamento foi registrado, "
             "a venda não tem o que devolver.")
        .arg(chaveTexto)
        .arg(venda.value(0).toInt());
  }
  return std::nullopt;
}

std::optional<QString> RecusaDaNotaVendida(const Database& db, int idEmpresa,
                                           const std::string& chave) {
  const QString chaveTexto = QString::fromStdString(chave);
  const std::unique_ptr<fiscal::TNFe> nota = NotaGuardada(db, chave);
  if (!nota) {
    return q("A nota %1 não está guardada neste banco: a devolução de um cliente referencia a "
             "nota de venda emitida pela empresa, e só uma venda emitida por este programa traz "
             "os seus itens. Confira a chave de acesso.")
        .arg(chaveTexto);
  }
  // The company by PK_EMPRESA; whose the key is, by ENTRADA_DE_TERCEIROS.
  QSqlQuery empresa = db.execute(q("select ENTRADA_DE_TERCEIROS(:pChave, e.cnpj_cpf, 'N'), "
                                   "e.cnpj_cpf from empresa e where e.id = :pEmpresa"),
                                 {chaveTexto, idEmpresa});
  if (!empresa.next() || empresa.value(0).toInt() != 0) {
    return q("A nota %1 foi emitida pelo CNPJ %2, não pela empresa que emite a devolução (CNPJ "
             "%3): a devolução de um cliente referencia uma venda da própria empresa. Informe a "
             "chave de uma nota de venda desta empresa, ou emita a devolução na empresa que "
             "vendeu.")
        .arg(chaveTexto, QString::fromStdString(chave.size() == 44 ? chave.substr(6, 14) : ""),
             empresa.isValid() ? empresa.value(1).toString().trimmed() : q("não cadastrado"));
  }
  // The order of the note, by IX_PEDIDO_CHAVE_NFE.
  QSqlQuery venda = db.execute(
      q("select p.status_nfe, iif(") + NotaDoPedidoNaoCancelada(q("p")) +
          q(", 0, 1) from pedido p where p.chave_nfe = :pChave and p.idempresa = :pEmpresa"),
      {chaveTexto, idEmpresa});
  if (!venda.next()) {
    return q("A nota %1 não é de um pedido desta empresa neste banco: só os itens de uma venda "
             "emitida por este programa podem voltar. Confira a chave de acesso.")
        .arg(chaveTexto);
  }
  const QString situacao = venda.value(0).toString().trimmed();
  const QString situacaoTexto = situacao.isEmpty() ? q("não informada") : situacao;
  if (venda.value(1).toInt() != 0) {
    return q("A nota %1 está cancelada (situação %2): uma venda cancelada não vendeu nada, e "
             "nada dela pode voltar. Informe a chave de outra nota de venda.")
        .arg(chaveTexto, situacaoTexto);
  }
  if (!nfeAutorizada(situacao)) {
    return q("A nota %1 não está autorizada (situação %2): só os itens de uma venda autorizada "
             "podem voltar. Consulte a situação dela na tela de emissão de NF-e, ou informe a "
             "chave de outra nota.")
        .arg(chaveTexto, situacaoTexto);
  }
  if (nota->Ide.tpNF != fiscal::tnSaida) {
    return q("A nota %1 é de entrada: a devolução de um cliente traz de volta os itens de uma "
             "nota de venda (saída). Informe a chave da nota de venda.")
        .arg(chaveTexto);
  }
  return std::nullopt;
}

fiscal::Money Proporcional(fiscal::Money valor, fiscal::Money parte, fiscal::Money todo) {
  if (todo.units() == 0) return fiscal::Money();
  __extension__ using Wide = __int128;
  const Wide numerador = static_cast<Wide>(valor.units()) * parte.units();
  const Wide divisor = static_cast<Wide>(todo.units()) * 100;  // in units of cents
  const Wide meio = divisor / 2;
  const Wide centavos = (numerador >= 0 ? numerador + meio : numerador - meio) / divisor;
  return fiscal::Money::fromUnits(static_cast<std::int64_t>(centavos * 100));
}

ValoresDaVenda ValoresDevolvidos(const SaldoDevolvivel& saldo, fiscal::Money quantidade,
                                 fiscal::Money antesNestaDevolucao) {
  // The share of what was returned up to this line less the share of what was returned before
  // it: rounded each on its own, the shares of several returns of a sale could add up to more
  // than the sale charged; so they add up to it exactly when the last unit comes back.
  const fiscal::Money inicio = std::min(saldo.devolvidoAntes + antesNestaDevolucao, saldo.vendido);
  const fiscal::Money fim = std::min(inicio + quantidade, saldo.vendido);
  const auto parte = [&](fiscal::Money valor) {
    return Proporcional(valor, fim, saldo.vendido) - Proporcional(valor, inicio, saldo.vendido);
  };
  ValoresDaVenda v;
  // The goods at the sold unit price, as every note's item carries them (qCom x vUnCom); the
  // charges in the proportion of the quantity.
  v.produtos = valorDosProdutos(quantidade, saldo.valorUnitario);
  v.desconto = parte(saldo.valores.desconto);
  v.frete = parte(saldo.valores.frete);
  v.seguro = parte(saldo.valores.seguro);
  v.outros = parte(saldo.valores.outros);
  return v;
}

void ImpostosDevolvidos(fiscal::TDetCollectionItem& det,
                        const fiscal::TDetCollectionItem& vendido) {
  using fiscal::Money;
  using fiscal::TICMS;
  using fiscal::TICMSUFDest;
  const Money devolvida = det.Prod.qCom;
  const Money vendida = vendido.Prod.qCom;
  const auto parte = [&](Money valor) { return Proporcional(valor, devolvida, vendida); };
  TICMS icms = vendido.Imposto.ICMS;
  for (Money TICMS::*valor : {&TICMS::vBC,          &TICMS::vICMS,          &TICMS::vBCST,
                              &TICMS::vICMSST,      &TICMS::vBCSTRet,       &TICMS::vICMSSTRet,
                              &TICMS::vCredICMSSN,  &TICMS::vBCSTDest,      &TICMS::vICMSSTDest,
                              &TICMS::vICMSDeson,   &TICMS::vICMSOp,        &TICMS::vICMSDif,
                              &TICMS::vBCFCP,       &TICMS::vFCP,           &TICMS::vBCFCPST,
                              &TICMS::vFCPST,       &TICMS::vBCFCPSTRet,    &TICMS::vFCPSTRet,
                              &TICMS::vBCEfet,      &TICMS::vICMSEfet,      &TICMS::vICMSSubstituto,
                              &TICMS::vICMSMono,    &TICMS::vICMSMonoReten, &TICMS::vICMSMonoOp,
                              &TICMS::vICMSMonoDif, &TICMS::vICMSMonoRet})
    icms.*valor = parte(icms.*valor);
  for (Money TICMS::*quantidade :
       {&TICMS::qBCMono, &TICMS::qBCMonoReten, &TICMS::qBCMonoDif, &TICMS::qBCMonoRet})
    if (icms.*quantidade > Money()) icms.*quantidade = devolvida;
  det.Imposto.ICMS = icms;
  TICMSUFDest uf = vendido.Imposto.ICMSUFDest;
  for (Money TICMSUFDest::*valor :
       {&TICMSUFDest::vBCUFDest, &TICMSUFDest::vBCFCPUFDest, &TICMSUFDest::vFCPUFDest,
        &TICMSUFDest::vICMSUFDest, &TICMSUFDest::vICMSUFRemet})
    uf.*valor = parte(uf.*valor);
  det.Imposto.ICMSUFDest = uf;
  // The IPI goes back as the returned IPI, with the share of the sold quantity returned.
  const Money ipi = vendido.Imposto.IPI.vIPI;
  det.Imposto.IPI = fiscal::TIPI();
  det.pDevol = Money();
  det.vIPIDevol = Money();
  if (ipi <= Money()) return;
  det.pDevol = Proporcional(Money::fromInteger(100), devolvida, vendida);
  det.vIPIDevol = parte(ipi);
}

void ValoresDaVendaNaLinha(fiscal::TProd& prod, const SaldoDevolvivel& saldo,
                           fiscal::Money antesNestaDevolucao) {
  const ValoresDaVenda valores = ValoresDevolvidos(saldo, prod.qCom, antesNestaDevolucao);
  prod.vUnCom = *fiscal::Decimal10::parse(saldo.valorUnitario.toXml(4));
  prod.vUnTrib = prod.vUnCom;
  prod.vProd = valores.produtos;
  prod.vDesc = valores.desconto;
  prod.vFrete = valores.frete;
  prod.vSeg = valores.seguro;
  prod.vOutro = valores.outros;
  if (const std::optional<std::string> cfop = CfopDaDevolucaoDeVenda(saldo.cfop)) prod.CFOP = *cfop;
}

fiscal::Money TotalDaLinha(const fiscal::TDetCollectionItem& det) {
  const fiscal::TProd& prod = det.Prod;
  const fiscal::TICMS& icms = det.Imposto.ICMS;
  // Only the ICMS given up that comes off the price comes off the total. The fuels' ICMS retained
  // by the operation (situation 15) is charged to the buyer, as the ICMS-ST is.
  fiscal::Money total = prod.vProd - prod.vDesc + prod.vFrete + prod.vSeg + prod.vOutro +
                        icms.vICMSST + icms.vFCPST + icms.vICMSMonoReten + det.Imposto.II.vII +
                        det.Imposto.IPI.vIPI + det.vIPIDevol;
  if (icms.indDeduzDeson) total -= icms.vICMSDeson;
  return total;
}

std::optional<fiscal::Money> TotalDaDevolucao(const Database& db, int idPedido,
                                              const std::vector<ItemDaDevolucao>& itens) {
  using fiscal::Money;
  if (itens.empty()) return std::nullopt;
  for (const ItemDaDevolucao& item : itens) {
    const QString cfop = item.cfop.trimmed();
    if (cfop.isEmpty() || cfop.front() < QLatin1Char('1') || cfop.front() > QLatin1Char('3'))
      return std::nullopt;
  }
  // The references by PK_PEDIDO_NFE_REFERENCIADA; the sales among them stored here.
  QSqlQuery query =
      db.execute(q("select r.chave_nfe from pedido_nfe_referenciada r where r.id_pedido = :pPedido "
                   "order by r.chave_nfe"),
                 {idPedido});
  std::vector<std::string> chaves;
  std::vector<std::unique_ptr<fiscal::TNFe>> notas;
  while (query.next()) {
    const std::string chave = query.value(0).toString().trimmed().toStdString();
    std::unique_ptr<fiscal::TNFe> nota = NotaGuardada(db, chave);
    if (!nota || nota->Ide.tpNF != fiscal::tnSaida) continue;
    chaves.push_back(chave);
    notas.push_back(std::move(nota));
  }
  if (notas.empty()) return std::nullopt;
  std::vector<const fiscal::TNFe*> vendas;
  for (const auto& nota : notas)
    vendas.push_back(nota.get());
  std::map<std::string, SaldoDevolvivel> saldos;
  for (SaldoDevolvivel& saldo : SaldosDevolviveis(db, chaves, vendas, idPedido))
    saldos.emplace(saldo.produto, std::move(saldo));
  std::map<std::string, Money> devolvidoAgora;
  Money total;
  for (const ItemDaDevolucao& item : itens) {
    const auto saldo = saldos.find(item.produto);
    if (saldo == saldos.end()) return std::nullopt;
    // The first sold line of the product, as the note takes it.
    const fiscal::TDetCollectionItem* vendido = nullptr;
    for (const fiscal::TNFe* nota : vendas)
      for (int i = 0; vendido == nullptr && i < nota->Det.Count(); ++i)
        if (nota->Det.Items(i).Prod.cProd == item.produto) vendido = &nota->Det.Items(i);
    if (vendido == nullptr) return std::nullopt;
    // The line as the note's builder makes it, and what it adds to the note's total.
    fiscal::TDetCollectionItem det;
    det.Prod.qCom = item.quantidade;
    ImpostosDevolvidos(det, *vendido);
    ValoresDaVendaNaLinha(det.Prod, saldo->second, devolvidoAgora[item.produto]);
    devolvidoAgora[item.produto] += item.quantidade;
    total += TotalDaLinha(det);
  }
  return total;
}

std::optional<std::string> CfopDaDevolucaoDeCompra(std::string_view cfopDaCompra) {
  const auto inicio = cfopDaCompra.find_first_not_of(' ');
  if (inicio == std::string_view::npos) return std::nullopt;
  cfopDaCompra = cfopDaCompra.substr(inicio, cfopDaCompra.find_last_not_of(' ') - inicio + 1);
  if (cfopDaCompra.size() != 4) return std::nullopt;
  // The purchase's kind (its last three digits) and the return's.
  constexpr std::pair<std::string_view, std::string_view> kDevolucoesDeCompra[] = {
      {"101", "201"}, {"102", "202"}, {"401", "410"}, {"403", "411"}, {"551", "553"}};
  const char origem = cfopDaCompra.front();
  if (origem != '1' && origem != '2' && origem != '3') return std::nullopt;
  // No ST purchase comes from abroad: the table has no 3401, 3403, 7410 nor 7411.
  for (const auto& [compra, devolucao] : kDevolucoesDeCompra) {
    if (compra != cfopDaCompra.substr(1)) continue;
    if (origem == '3' && compra.front() == '4') return std::nullopt;
    return std::string(1, static_cast<char>(origem + 4)) + std::string(devolucao);
  }
  return std::nullopt;
}

fiscal::Money SaldoDaCompra::resta() const {
  return std::max(comprado - devolvidoAntes, fiscal::Money());
}

std::optional<QString> RecusaDaCompra(const Database& db, int idEmpresa, const std::string& chave) {
  const QString chaveTexto = QString::fromStdString(chave);
  // COMPRAS by its key (IX_COMPRAS_CHAVE_NFE), its items by IDCOMPRA.
  QSqlQuery compra = db.execute(
      q("select first 1 c.id, coalesce(c.cancelado, 'N'), (select count(*) from compras_itens i "
        "where i.idcompra = c.id and coalesce(i.cancelado, 'N') <> 'S') from compras c where "
        "c.chave_nfe = :pChave and c.idempresa = :pEmpresa order by 2, c.id"),
      {chaveTexto, idEmpresa});
  if (!compra.next()) {
    return q("A nota %1 não é uma compra desta empresa guardada neste banco: a devolução a um "
             "fornecedor traz os itens da nota de compra lançada nas compras. Confira a chave de "
             "acesso, ou lance antes a compra (importando o XML do fornecedor).")
        .arg(chaveTexto);
  }
  if (compra.value(1).toString().trimmed() == QLatin1String("S")) {
    return q("A compra da nota %1 está cancelada: nada dela pode voltar ao fornecedor. Informe a "
             "chave de outra compra.")
        .arg(chaveTexto);
  }
  if (compra.value(2).toInt() == 0) {
    return q("A compra da nota %1 não tem itens lançados: lance os itens dela nas compras e "
             "repita.")
        .arg(chaveTexto);
  }
  return std::nullopt;
}

bool CompraGuardada(const Database& db, int idEmpresa, const std::string& chave) {
  // COMPRAS by its key (IX_COMPRAS_CHAVE_NFE).
  return db
      .execute(q("select first 1 1 from compras c where c.chave_nfe = :pChave and c.idempresa = "
                 ":pEmpresa"),
               {QString::fromStdString(chave), idEmpresa})
      .next();
}

std::vector<SaldoDaCompra> SaldosDaCompra(const Database& db, int idEmpresa,
                                          const std::string& chave, int pedidoDaDevolucao) {
  std::vector<SaldoDaCompra> saldos;
  std::map<std::string, std::size_t> posicao;
  const auto dinheiro = [](const QVariant& v) { return fiscal::Money::fromDouble(v.toDouble()); };
  // The purchase by its key, its items by IDCOMPRA.
  QSqlQuery itens = db.execute(
      q("select i.idproduto, i.descricao, i.unidade, trim(i.cfop), i.valor, i.aliq_icms, "
        "i.aliq_ipi, i.quantidade, 0, i.desconto, i.acrescimo, i.base_icms, "
        "i.valor_icms, i.base_icms_st, i.valor_icms_st, i.base_ipi, i.valor_ipi from compras c "
        "join compras_itens i on i.idcompra = c.id where c.chave_nfe = :pChave and c.idempresa "
        "= :pEmpresa and coalesce(c.cancelado, 'N') <> 'S' and coalesce(i.cancelado, 'N') <> "
        "'S' order by i.id"),
      {QString::fromStdString(chave), idEmpresa});
  while (itens.next()) {
    const std::string produto = std::to_string(itens.value(0).toInt());
    const auto [onde, novo] = posicao.try_emplace(produto, saldos.size());
    if (novo) {
      SaldoDaCompra saldo;
      saldo.produto = produto;
      saldo.descricao = itens.value(1).toString().trimmed().toStdString();
      saldo.unidade = itens.value(2).toString().trimmed().toStdString();
      saldo.cfop = itens.value(3).toString().toStdString();
      saldo.valorUnitario = dinheiro(itens.value(4));
      saldo.aliquotaIcms = dinheiro(itens.value(5));
      saldo.aliquotaIpi = dinheiro(itens.value(6));
      saldos.push_back(std::move(saldo));
    }
    SaldoDaCompra& saldo = saldos[onde->second];
    saldo.comprado += dinheiro(itens.value(7));
    ValoresDaCompra& v = saldo.valores;
    v.produtos += valorDosProdutos(dinheiro(itens.value(7)), dinheiro(itens.value(4)));
    v.desconto += dinheiro(itens.value(9));
    v.acrescimo += dinheiro(itens.value(10));
    v.baseIcms += dinheiro(itens.value(11));
    v.icms += dinheiro(itens.value(12));
    v.baseSt += dinheiro(itens.value(13));
    v.st += dinheiro(itens.value(14));
    v.baseIpi += dinheiro(itens.value(15));
    v.ipi += dinheiro(itens.value(16));
  }
  const std::map<std::string, fiscal::Money> antes = devolvidoAntes(db, {chave}, pedidoDaDevolucao);
  for (SaldoDaCompra& saldo : saldos)
    if (const auto it = antes.find(saldo.produto); it != antes.end())
      saldo.devolvidoAntes = it->second;
  return saldos;
}

ValoresDaCompra ValoresDaCompraDevolvidos(const SaldoDaCompra& saldo, fiscal::Money quantidade,
                                          fiscal::Money antesNestaDevolucao) {
  const fiscal::Money inicio = std::min(saldo.devolvidoAntes + antesNestaDevolucao, saldo.comprado);
  const fiscal::Money fim = std::min(inicio + quantidade, saldo.comprado);
  const auto parte = [&](fiscal::Money valor) {
    return Proporcional(valor, fim, saldo.comprado) - Proporcional(valor, inicio, saldo.comprado);
  };
  const ValoresDaCompra& c = saldo.valores;
  ValoresDaCompra v;
  v.produtos = valorDosProdutos(quantidade, saldo.valorUnitario);
  v.desconto = parte(c.desconto);
  v.acrescimo = parte(c.acrescimo);
  v.baseIcms = parte(c.baseIcms);
  v.icms = parte(c.icms);
  v.baseSt = parte(c.baseSt);
  v.st = parte(c.st);
  v.baseIpi = parte(c.baseIpi);
  v.ipi = parte(c.ipi);
  return v;
}

std::optional<std::vector<ImpostosDaCompraNaNota>> ImpostosDaDevolucaoDeCompra(
    const Database& db, int idEmpresa, int idPedido, const std::vector<ItemDaDevolucao>& itens) {
  using fiscal::Money;
  if (itens.empty()) return std::nullopt;
  for (const ItemDaDevolucao& item : itens) {
    const QString cfop = item.cfop.trimmed();
    if (cfop.isEmpty() || cfop.front() < QLatin1Char('5') || cfop.front() > QLatin1Char('7'))
      return std::nullopt;
  }
  // The references by PK_PEDIDO_NFE_REFERENCIADA, each as the note's builder takes it.
  QSqlQuery query =
      db.execute(q("select r.chave_nfe from pedido_nfe_referenciada r where r.id_pedido = :pPedido "
                   "order by r.chave_nfe"),
                 {idPedido});
  std::map<std::string, SaldoDaCompra> saldos;
  while (query.next()) {
    const std::string chave = query.value(0).toString().trimmed().toStdString();
    if (NotaGuardada(db, chave)) return std::nullopt;
    if (RecusaDaCompra(db, idEmpresa, chave)) {
      if (CompraGuardada(db, idEmpresa, chave)) return std::nullopt;
      continue;
    }
    for (SaldoDaCompra& saldo : SaldosDaCompra(db, idEmpresa, chave, idPedido))
      saldos.emplace(saldo.produto, std::move(saldo));
  }
  if (saldos.empty()) return std::nullopt;
  std::map<std::string, Money> devolvidoAgora;
  std::vector<ImpostosDaCompraNaNota> impostos;
  for (const ItemDaDevolucao& item : itens) {
    const auto saldo = saldos.find(item.produto);
    if (saldo == saldos.end()) return std::nullopt;
    const ValoresDaCompra v =
        ValoresDaCompraDevolvidos(saldo->second, item.quantidade, devolvidoAgora[item.produto]);
    devolvidoAgora[item.produto] += item.quantidade;
    impostos.push_back({v.st, v.ipi});
  }
  return impostos;
}

}  // namespace app
