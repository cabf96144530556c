// GerarNFe: one confirmed order becomes one NF-e (or NFC-e) note, in named stages: the number is
// taken and recorded first, then the order, its items, instalments, volumes and payments, the
// customer and the company are read and the note is filled group by group, and the finished note
// is checked against the authority's business rules before anyone signs it.

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/paf_arquivo_md5.h"
#include "app/nfe/forma_de_pagamento.h"
#include "app/nfe/modalidade_do_frete.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/credito_simples_nacional.h"
#include "app/routines/devolucao.h"
#include "app/routines/icms_monofasico.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/library_text.h"
#include "app/routines/natureza_da_operacao.h"
#include "app/routines/nfe_numero.h"
#include "app/routines/parcelas.h"
#include "app/routines/pis_cofins_do_item.h"
#include "app/routines/record_digest.h"
#include "app/routines/regime_da_empresa.h"
#include "app/routines/situacao_do_icms.h"
#include "app/routines/tributos_aproximados.h"
#include "fiscal/base/codes/codes_item.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/decimal10.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/numbers/number_mask.h"
#include "fiscal/base/numbers/rateio.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/dfe/business_rules.h"
#include "fiscal/nfe/nfe.h"

namespace app {

namespace {

using fiscal::Money;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

std::string s(const QString& text) {
  return text.toStdString();
}

std::string digitos(const QString& text) {
  return SomenteNumeros(text.toStdString());
}

// A whole number as the text holds it; EConvertError for anything else (the empty text too,
// unless `vazioZero`).
int inteiro(const QString& text, bool vazioZero = false) {
  const QString plain = text.trimmed();
  if (plain.isEmpty() && vazioZero) return 0;
  bool ok = false;
  const int value = plain.toInt(&ok);
  if (!ok) throw fiscal::EConvertError("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

Money centavos(Money value) {
  return value.rounded(2);
}

Money textoEmDinheiro(const Field& field) {
  return valorDoTexto(field.asString());
}

Money proporcional(Money valor, Money parte, Money todo) {
  return Proporcional(valor, parte, todo);
}

// A referenced key: 44 digits whose last is the check digit of the others.
bool chaveReferenciaValida(const std::string& chave) {
  if (chave.size() != 44) return false;
  const std::optional<int> digito = fiscal::CalcularDigitoChave(chave.substr(0, 43));
  return digito && *digito == chave.back() - '0';
}

bool inclui(fiscal::TpcnCSTIcms cst, std::initializer_list<fiscal::TpcnCSTIcms> lista) {
  for (const auto item : lista)
    if (item == cst) return true;
  return false;
}

// Which ICMS amounts the item's situation carries: its own ICMS and the ICMS-ST. The other
// amounts are left at zero, so that the totals add what the items show.
struct IcmsDoItem {
  bool proprio = false;
  bool st = false;
};

IcmsDoItem icmsDoItem(fiscal::TpcnCRT crt, const fiscal::TICMS& icms) {
  using namespace fiscal;
  if (crt == crtSimplesNacional) {
    const TpcnCSOSNIcms c = icms.CSOSN;
    return {c == csosn900, c == csosn201 || c == csosn202 || c == csosn203 || c == csosn900};
  }
  if (crt != crtSimplesExcessoReceita && crt != crtRegimeNormal) return {};
  const TpcnCSTIcms c = icms.CST;
  return {inclui(c, {cst00, cst10, cst20, cst51, cst70, cst90, cstPart10, cstPart90}),
          inclui(c, {cst10, cst30, cst70, cst90, cstPart10, cstPart90})};
}

// BACEN's code of Brazil, and the municipality code of an address abroad.
constexpr int kPaisBrasil = 1058;
constexpr int kMunicipioNoExterior = 9999999;

// The operator chose no valid finality and was told so: the build stops without another box.
class ParadaSilenciosa {};

// The builder of one note. Each stage fills its groups of `nfe_` from the rows read before.
class ConstrutorNFe {
 public:
  ConstrutorNFe(Database& db, DialogService& dialogs, const fiscal::Clock& clock,
                const PafSettings& paf, fiscal::TNFe& nfe, const TPedidoNFe& pedido,
                const TConfigNFe& config, ClientDataSet& cdsPedido)
      : db_(db),
        dialogs_(dialogs),
        clock_(clock),
        paf_(paf),
        nfe_(nfe),
        entrada_(pedido),
        config_(config),
        pedido_(cdsPedido) {}

  // Reads the company, customer, items, instalments, volumes and payments of the order that
  // `cdsPedido` holds: the company by PK_EMPRESA, the customer by PK_CONTATO, the items by
  // IX_PEDIDO_ITENS_IDPEDIDO (their product by PK_PRODUTOS, their ICMS by
  // PK_PEDIDO_ITENS_MONOFASICO and PK_PRODUTO_MONOFASICO), the instalments by IX_CONTAS_IDPEDIDO,
  // the volumes by PK_PEDIDO_NFE_VOLUMES (order, item) and the payments by
  // IX_PEDIDO_FORMAPAG_IDPEDIDO.
  void leDados() {
    empresa_ = abre(q("select * from empresa where empresa.id = :pID"), entrada_.IDEmpresa);
    cliente_ = abre(q("select * from contato where contato.id = :pID"),
                    pedido_.fieldByName(q("IDCLIENTE")).asInteger());
    paisDoCliente();
    itens_ = abre(q("select i.*, pr.codigo_ncm as produto_ncm, pr.cod_cest as produto_cest, "
                    "pr.unidade as produto_unidade, pr.combustivel as produto_combustivel, "
                    "m.quant_bc as mono_quant_bc, "
                    "coalesce(m.adrem, pm.adrem) as mono_adrem, m.valor as mono_valor, "
                    "coalesce(m.adrem_retencao, pm.adrem_retencao) as mono_adrem_retencao, "
                    "m.valor_retencao as mono_valor_retencao, "
                    "m.perc_reducao_adrem as mono_perc_reducao_adrem, "
                    "m.motivo_reducao_adrem as mono_motivo_reducao_adrem, "
                    "m.perc_diferimento as mono_perc_diferimento from pedido_itens i "
                    "left join produtos pr on pr.id = i.idproduto "
                    "left join pedido_itens_monofasico m on m.id_item = i.id "
                    "left join produto_monofasico pm on pm.id_produto = i.idproduto "
                    "where i.idpedido = :pID and i.cancelado = 'N' order by i.id"),
                  entrada_.IDPedido);
    parcelas_ = abre(q("select c.serie, c.data_venc, c.valor_conta from contas c "
                       "where c.idpedido = :pID and c.tipo = 0 "
                       "order by c.data_venc, c.serie, c.id"),
                     entrada_.IDPedido);
    volumes_ = abre(q("select * from pedido_nfe_volumes v where v.id_pedido = :pID "
                      "order by v.numitem"),
                    entrada_.IDPedido);
    if (entrada_.NFCe) {
      // Each payment with its method's kind of PIX QR code (by PK_FORMA_PAGTO).
      pagamentos_ = abre(q("select f.*, m.pix_estatico from pedido_formapag f "
                           "left join forma_pagto m on m.id = f.id_formapag_cupom "
                           "where f.idpedido = :pID order by f.tipo_documento, f.id"),
                         entrada_.IDPedido);
    }
    sentidoDosItens();
  }

  void identificacao() {
    using namespace fiscal;
    ufEmitente_ = config_.UFAlternada.trimmed().isEmpty() ? campo(*empresa_, "UF").trimmed()
                                                          : config_.UFAlternada.trimmed();
    TIde& ide = nfe_.Ide;
    nfe_.infNFe.SetVersao(VersaoDFToDbl(config_.VersaoDF));
    ide.cNF = inteiro(texto("PEDIDO_NUM"));
    ide.natOp = s(texto("NATOP"));
    ide.indPag = parcelas_->Cds.isEmpty() ? ipVista : ipPrazo;
    ide.modelo = entrada_.NFCe ? 65 : 55;
    ide.serie = kSerieNFe;
    ide.nNF = inteiro(numeroDoc_);
    const DateTime agora = clock_.now();
    ide.dEmi = agora;
    // A consumer note has no exit date: the authority refuses one that carries it.
    ide.dSaiEnt = entrada_.NFCe ? DateTime() : agora;
    ide.hSaiEnt = entrada_.NFCe || config_.VersaoDF == ve310 ? DateTime() : agora;
    ide.tpNF = notaDeEntrada_ ? tnEntrada : tnSaida;
    if (entrada_.ContingenciaOff) {
      ide.dhCont = agora;
      ide.xJust = "FALHA TECNICA - FALTA DE CONEXÃO INTERNET";
      ide.tpEmis = teOffLine;
    } else {
      ide.tpEmis = config_.FormaEmissao;
      ide.dhCont = DateTime();
      ide.xJust.clear();
    }
    ide.tpAmb = config_.Ambiente;
    ide.procEmi = peAplicativoContribuinte;
    ide.verProc = s(RetornaVersaoExe());
    ide.cUF = SiglaUFToCodigoUF(s(ufEmitente_));
    ide.cMunFG = inteiro(campo(*empresa_, "COD_MUNICIPIO"));
    ide.NFref.Clear();
    // A note that accompanies a fiscal coupon refers to it.
    const int coo = pedido_.fieldByName(q("COO")).asInteger();
    if (coo >= 1) {
      TRefECF& cupom = ide.NFref.New().RefECF;
      cupom.modelo = ECFModRef2D;
      cupom.nECF = ZerosEsquerda(digitos(texto("CAIXA")), 3);
      cupom.nCOO = ZerosEsquerda(std::to_string(coo), 6);
    }
  }

  // The order's NF-e number (NUMERO_DOC), as it was taken or kept for this note.
  void numero(const QString& numeroDoc) { numeroDoc_ = numeroDoc; }

  // What the operator is asked, before the note takes its number: the finality of a note whose
  // nature is not a sale, and the keys of the notes it refers to.
  void perguntas() {
    using namespace fiscal;
    finalidade_ = fnNormal;
    referencias_.clear();
    if (!naturezaPerguntaFinalidade(texto("NATOP"))) return;
    if (entrada_.Respostas) {
      respostasDadas(*entrada_.Respostas);
      return;
    }
    const std::optional<QString> resposta = dialogs_.inputBox(
        q("Finalidade da NF-e"), q("1-Normal, 2-Complementar, 3-Ajuste, 4-Devolução"), QString());
    const QString opcao = resposta.value_or(QString()).trimmed();
    const TpcnFinalidadeNFe finalidades[] = {fnNormal, fnComplementar, fnAjuste, fnDevolucao};
    const int indice = opcao.size() == 1 ? opcao.at(0).unicode() - u'1' : -1;
    if (indice < 0 || indice > 3) {
      dialogs_.warning(q("É necessário selecionar as opções 1, 2, 3 ou 4 !"));
      throw ParadaSilenciosa();
    }
    finalidade_ = finalidades[indice];
    // A return whose items were taken from the sold note keeps that note as its reference: the
    // operator is asked no key again, unless an item was sold by none of the notes recorded.
    if (finalidade_ == fnDevolucao) referencias_ = referenciasGravadas();
    if (referencias_.empty() || !itensNasReferencias()) chavesReferenciadas();
  }

  // Why a return cannot be made, before the note takes its number: a customer's return of a note
  // that is not the company's authorised sale, or of a product whose sold CFOP has no return
  // CFOP and to which the operator gave none of its own (CfopDoItemDevolvido); a return whose
  // items carry the CFOP of a sale (the sale's items typed again).
  std::optional<QString> recusaDaDevolucao() {
    if (finalidade_ != fiscal::fnDevolucao) return std::nullopt;
    ClientDataSet& cds = itens_->Cds;
    if (!notaDeEntrada_) {
      for (cds.first(); !cds.eof(); cds.next()) {
        const QString cfop = cds.fieldByName(q("CFOP")).asString().trimmed();
        if (!CfopDeVenda(s(cfop))) continue;
        return q("O item %1 (%2) da devolução tem o CFOP %3, de venda: a devolução de um cliente "
                 "é uma nota de entrada, com o CFOP de devolução da venda (%4). Traga os itens "
                 "pela nota vendida (na tela do pedido, \"Itens da nota vendida...\"; na linha "
                 "de comando, emissor-pedido devolver PEDIDO CHAVE PRODUTO=QUANTIDADE), que dá "
                 "a cada item o CFOP, os valores e os impostos da venda, e gere a nota de novo.")
            .arg(cds.fieldByName(q("IDPRODUTO")).asString(),
                 cds.fieldByName(q("DESCRICAO")).asString().trimmed(), cfop,
                 QString::fromStdString(*CfopDaDevolucaoDeVenda(s(cfop))));
      }
      return std::nullopt;
    }
    std::vector<std::unique_ptr<fiscal::TNFe>> notas;
    std::set<std::string> lidas;
    for (const std::string& chave : referencias_) {
      if (!lidas.insert(chave).second) continue;
      if (const std::optional<QString> recusa =
              RecusaDaNotaVendida(db_, entrada_.IDEmpresa, chave)) {
        return *recusa + q(" A devolução não foi gerada.");
      }
      // The sale's order locked until the note is stored: a cancellation of it waits, or is sent
      // already and stops this return.
      if (const std::optional<QString> recusa =
              TravaAVendaDevolvida(db_, QString::fromStdString(chave)))
        return *recusa;
      notas.push_back(NotaGuardada(db_, chave));
    }
    for (cds.first(); !cds.eof(); cds.next()) {
      const std::string produto = std::to_string(cds.fieldByName(q("IDPRODUTO")).asInteger());
      const fiscal::TDetCollectionItem* vendido = itemVendido(notas, produto);
      if (vendido != nullptr &&
          !CfopDoItemDevolvido(vendido->Prod.CFOP, cds.fieldByName(q("CFOP")).asString()))
        return RecusaDoCfopVendido(produto, vendido->Prod.xProd, vendido->Prod.CFOP);
    }
    return std::nullopt;
  }

  // The answers of perguntas(): the finality, and the referenced notes after the coupon's.
  void finalidade() {
    using namespace fiscal;
    TIde& ide = nfe_.Ide;
    ide.finNFe = finalidade_;
    if (ide.finNFe != fnNormal) ide.indPag = ipOutras;
    for (const std::string& chave : referencias_)
      ide.NFref.New().refNFe = chave;
  }

  void destino() {
    using namespace fiscal;
    TIde& ide = nfe_.Ide;
    if (entrada_.NFCe) {
      ide.idDest = doInterna;
      ide.tpImp = tiNFCe;
      ide.indFinal = cfConsumidorFinal;
      ide.indPres = pcPresencial;
      return;
    }
    const QString ufEntrega = texto("UF_END_ENTREGA").trimmed();
    ide.idDest = exterior() ? doExterior
                 : !ufEntrega.isEmpty() && ufEntrega != campo(*empresa_, "UF").trimmed()
                     ? doInterestadual
                     : doInterna;
    ide.tpImp = tiRetrato;
    const bool consumidor =
        exterior() || app::consumidorFinal(texto("CONSUMIDOR_FINAL"), inscricaoDoDestinatario());
    ide.indFinal = consumidor ? cfConsumidorFinal : cfNao;
    ide.indPres = consumidor ? pcPresencial : pcNao;
  }

  // The buyer's registration as the order holds it (a foreigner is never a taxpayer).
  app::InscricaoDoDestinatario inscricaoDoDestinatario() {
    if (estrangeiro()) return app::InscricaoDoDestinatario::naoContribuinte;
    return app::inscricaoDoDestinatario(texto("CNPJCPF"), texto("INSCEST"),
                                        texto("UF_END_ENTREGA"));
  }

  void emitente() {
    using namespace fiscal;
    TEmit& emissor = nfe_.Emit;
    emissor.CRT = app::regimeDaNota(campo(*empresa_, "CRT"));
    crt_ = emissor.CRT;
    emissor.CNPJCPF = s(campo(*empresa_, "CNPJ_CPF"));
    emissor.IE = s(campo(*empresa_, "INSCRICAO_RG"));
    emissor.IEST.clear();
    emissor.xNome = s(campo(*empresa_, "RAZAO_SOCIAL"));
    emissor.xFant = s(campo(*empresa_, "FANTASIA"));
    emissor.IM = s(campo(*empresa_, "INSC_MUNIC"));
    emissor.CNAE = digitos(campo(*empresa_, "CNAE"));
    TenderEmit& ender = emissor.EnderEmit;
    ender.xLgr = s(campo(*empresa_, "ENDERECO"));
    ender.nro = s(campo(*empresa_, "NUMERO"));
    ender.xCpl = s(campo(*empresa_, "COMPLEMENTO"));
    ender.xBairro = s(campo(*empresa_, "BAIRRO"));
    ender.cMun = inteiro(campo(*empresa_, "COD_MUNICIPIO"));
    ender.xMun = s(campo(*empresa_, "CIDADE"));
    ender.UF = s(ufEmitente_);
    ender.CEP = inteiro(QString::fromStdString(digitos(campo(*empresa_, "CEP"))));
    ender.fone = s(campo(*empresa_, "TELEFONE"));
    ender.cPais = 1058;
    ender.xPais = "BRASIL";
  }

  void destinatario() {
    using namespace fiscal;
    TDest& dest = nfe_.Dest;
    dest.CNPJCPF = s(texto("CNPJCPF"));
    dest.idEstrangeiro.clear();
    if (estrangeiro()) {
      // Abroad: the customer's own document, if any, identifies the foreigner; no CNPJ, CPF or
      // state registration, and never an ICMS taxpayer. So on a consumer note too.
      dest.idEstrangeiro = s(campo(*cliente_, "CNPJ_CPF").trimmed());
      dest.CNPJCPF.clear();
      dest.indIEDest = inNaoContribuinte;
      dest.IE.clear();
    } else if (entrada_.NFCe) {
      dest.indIEDest = inNaoContribuinte;
      dest.IE.clear();
    } else if (const app::InscricaoDoDestinatario inscricao = inscricaoDoDestinatario();
               inscricao == app::InscricaoDoDestinatario::contribuinte) {
      dest.indIEDest = inContribuinte;
      dest.IE = s(texto("INSCEST"));
    } else if (inscricao == app::InscricaoDoDestinatario::isento) {
      dest.indIEDest = inIsento;
      dest.IE.clear();
    } else {
      dest.indIEDest = inNaoContribuinte;
      dest.IE.clear();
    }
    // The SUFRAMA registration goes only on an NF-e: a consumer's coupon never carries one.
    dest.ISUF = entrada_.NFCe ? std::string() : s(campo(*cliente_, "INSC_SUFRAMA").trimmed());
    dest.xNome = s(campo(*cliente_, "NOME"));
    TenderDest& ender = dest.EnderDest;
    ender.xLgr = s(campo(*cliente_, "ENDERECO"));
    ender.nro = s(campo(*cliente_, "NUM_END"));
    ender.xCpl = s(campo(*cliente_, "COMPLEMENTO"));
    ender.xBairro = s(campo(*cliente_, "BAIRRO_END"));
    ender.cMun = inteiro(campo(*cliente_, "CODCIDADE"), true);
    ender.xMun = s(campo(*cliente_, "CIDADE_END"));
    ender.UF = s(campo(*cliente_, "UF_END").trimmed());
    ender.CEP = inteiro(QString::fromStdString(digitos(campo(*cliente_, "CEP_END"))), true);
    ender.cPais = estrangeiro() ? cPais_ : kPaisBrasil;
    ender.xPais = estrangeiro() ? s(xPais_) : "BRASIL";
    ender.fone = s(campo(*cliente_, "TELEFONE"));
    if (estrangeiro()) {
      ender.cMun = kMunicipioNoExterior;
      ender.xMun = "EXTERIOR";
      ender.UF = "EX";
      ender.CEP = 0;
    }
    // A consumer note is an operation inside the state (idDest 1), where the authority refuses
    // an address in another state or country: the foreigner sold to at the counter goes without
    // the address abroad, which a consumer note may leave out.
    if (estrangeiro() && entrada_.NFCe) ender = TenderDest();
  }

  void localDeEntrega() {
    fiscal::TEntrega& entrega = nfe_.Entrega;
    // Goods sent abroad go to the recipient's address: no delivery place in Brazil. Nor for a
    // foreigner at the counter: the place's municipality is the customer's, which is abroad.
    if (estrangeiro()) {
      entrega = fiscal::TEntrega();
      return;
    }
    entrega.CNPJCPF = s(texto("CNPJCPF"));
    entrega.xLgr = s(texto("END_ENTREGA"));
    entrega.nro = s(texto("NUM_END_ENTREGA"));
    entrega.xCpl = s(texto("COMPL_END_ENTREGA"));
    entrega.xBairro = s(texto("BAIRRO_END_ENTREGA"));
    entrega.xMun = s(texto("CID_END_ENTREGA"));
    entrega.UF = s(texto("UF_END_ENTREGA").trimmed());
    const std::string cidade = digitos(campo(*cliente_, "CODCIDADE"));
    entrega.cMun = cidade.empty() ? 0 : inteiro(QString::fromStdString(cidade));
  }

  // The accountant may download the XML only with a valid CNPJ or CPF.
  void autorizados() {
    nfe_.autXML.Clear();
    const std::string documento = digitos(config_.CNPJContador);
    if (ValidaCNPJ(documento) || ValidaCPF(documento)) nfe_.autXML.New().CNPJCPF = documento;
  }

  void itens() {
    using namespace fiscal;
    nfe_.Det.Clear();
    ClientDataSet& cds = itens_->Cds;
    const auto f = [&](const char* name) -> Field& { return cds.fieldByName(q(name)); };
    Field &idProduto = f("IDPRODUTO"), &descricao = f("DESCRICAO"), &ean = f("EAN13"),
          &cfop = f("CFOP"), &cst = f("CST"), &csosn = f("CSOSN"), &cstPis = f("CST_PIS"),
          &cstCofins = f("CST_COFINS"), &quantidade = f("QUANTIDADE"), &valor = f("VALOR"),
          &desconto = f("DESCONTO"), &descontoTotal = f("DESCONTO_TOTAL"),
          &acrescimo = f("ACRESCIMO"), &baseIcms = f("BASE_ICMS"), &aliqIcms = f("ALIQ_ICMS"),
          &valorIcms = f("VALOR_ICMS"), &reducao = f("REDUCAO_BASE"), &mva = f("MVA"),
          &baseSt = f("BASE_ICMS_ST"), &aliqSt = f("ALIQ_ICMS_ST"), &valorSt = f("VALOR_ICMS_ST"),
          &basePis = f("BASE_PIS"), &aliqPis = f("ALIQ_PIS"), &valorPis = f("VALOR_PIS"),
          &baseCofins = f("BASE_COFINS"), &aliqCofins = f("ALIQ_COFINS"),
          &valorCofins = f("VALOR_COFINS"), &aliqInterno = f("ALIQ_INTERNO"),
          &percFcp = f("PERC_FCP"), &percPartilha = f("PERC_PART_DIFAL"),
          &valorFcp = f("VALOR_FCP"), &valorDest = f("VALOR_ICMS_DEST"),
          &valorInterno = f("VALOR_ICMS_INTERNO"), &ncm = f("PRODUTO_NCM"), &origem = f("ORIGEM"),
          &reducaoSt = f("REDUCAO_BASE_ST"), &baseFcp = f("BASE_FCP"),
          &percFcpSt = f("PERC_FCP_ST"), &valorFcpSt = f("VALOR_FCP_ST"),
          &diferimento = f("PERC_DIFERIMENTO"), &icmsOperacao = f("VALOR_ICMS_OP"),
          &icmsDiferido = f("VALOR_ICMS_DIF"), &aliqCredSn = f("ALIQ_CRED_SN"),
          &valorCredSn = f("VALOR_CRED_SN"), &cstIpi = f("CST_IPI"), &baseIpi = f("BASE_IPI"),
          &aliqIpi = f("ALIQ_IPI"), &valorIpi = f("VALOR_IPI"), &cest = f("PRODUTO_CEST"),
          &unidade = f("PRODUTO_UNIDADE"), &combustivel = f("PRODUTO_COMBUSTIVEL"),
          &desonerado = f("VALOR_ICMS_DESON"), &motivoDeson = f("MOT_DES_ICMS"),
          &beneficio = f("CBENEF");

    const bool cupom = pedido_.fieldByName(q("COO")).asInteger() >= 1;
    const bool partilha = nfe_.Ide.idDest == doInterestadual &&
                          nfe_.Ide.indFinal == cfConsumidorFinal &&
                          nfe_.Dest.indIEDest == inNaoContribuinte;
    Money descontoJaRateado;
    int numero = 0;
    idsDosItens_.clear();
    for (cds.first(); !cds.eof(); cds.next()) {
      idsDosItens_.push_back(f("ID").asInteger());
      TDetCollectionItem& det = nfe_.Det.New();
      TProd& prod = det.Prod;
      prod.nItem = ++numero;
      prod.cProd = std::to_string(idProduto.asInteger());
      const std::string gtin = s(ean.asString().trimmed());
      const bool gtinValido = GTINValido(gtin) && PrefixoGTINValido(gtin);
      prod.cEAN = gtinValido ? gtin : "SEM GTIN";
      prod.cEANTrib = prod.cEAN;
      prod.xProd = s(descricao.asString());
      prod.NCM = s(ncm.asString().trimmed());
      if (!cest.asString().trimmed().isEmpty()) prod.CEST = s(cest.asString().trimmed());
      prod.cBenef = s(beneficio.asString().trimmed());
      prod.EXTIPI.clear();
      prod.CFOP = cupom ? "5929" : s(cfop.asString().trimmed());
      prod.uCom = s(unidade.asString().trimmed());
      prod.uTrib = prod.uCom;
      prod.qCom = Money::fromDouble(quantidade.asFloat());
      prod.qTrib = prod.qCom;
      const Money preco = valor.asMoney();
      prod.vUnCom = *fiscal::Decimal10::parse(preco.toXml(4));
      prod.vUnTrib = prod.vUnCom;
      prod.vProd = valorDosProdutos(prod.qCom, preco);
      prod.vDesc = centavos(desconto.asMoney() + descontoTotal.asMoney());
      prod.vOutro = centavos(acrescimo.asMoney());
      prod.IndTot = itSomaTotalNFe;
      descontoJaRateado += descontoTotal.asMoney();

      TICMS& icms = det.Imposto.ICMS;
      app::poeSituacaoDoIcms(crt_, cst.asString(), csosn.asString(), combustivel.asString(), icms);
      // The goods' origin as the item's situation gave it; 0 for an item stored before it kept
      // one.
      const int codigoOrigem = origem.isNull() ? 0 : origem.asInteger();
      icms.orig = StrToOrigemMercadoria(std::to_string(codigoOrigem)).value;
      icms.modBC = dbiValorOperacao;
      icms.modBCST = dbisMargemValorAgregado;
      const IcmsDoItem carrega = icmsDoItem(crt_, icms);
      // The ICMS the item's desoneration gives up, its reason and whether it comes off the price.
      if (const Money deson = textoEmDinheiro(desonerado); deson > Money()) {
        const QString motivo = motivoDeson.asString().trimmed();
        icms.vICMSDeson = deson;
        icms.motDesICMS = StrToMotivoDesoneracaoICMS(s(motivo)).value;
        icms.indDeduzDeson = app::desoneracaoDeduzDoPreco(motivo);
      }
      if (carrega.proprio) {
        icms.vBC = centavos(baseIcms.asMoney());
        icms.pICMS = Money::fromDouble(aliqIcms.asFloat());
        icms.vICMS = centavos(valorIcms.asMoney());
        icms.pRedBC = Money::fromDouble(reducao.asFloat());
        const bool diferido51 = icms.CST == cst51;
        if (diferido51) {
          icms.pDif = textoEmDinheiro(diferimento);
          icms.vICMSOp = textoEmDinheiro(icmsOperacao);
          icms.vICMSDif = textoEmDinheiro(icmsDiferido);
        }
        // The poverty fund charged apart from the rate on the sale; in a sale to a consumer of
        // another state the item's fund is the destination's (below).
        if (!partilha && textoEmDinheiro(baseFcp) > Money()) {
          icms.vBCFCP = textoEmDinheiro(baseFcp);
          icms.pFCP = Money::fromDouble(percFcp.asFloat());
          icms.vFCP = centavos(valorFcp.asMoney());
          if (diferido51 && icms.pDif > Money()) {
            // The deferral takes the fund as it takes the tax.
            icms.pFCPDif = icms.pDif;
            icms.vFCPDif = app::parteDiferida(icms.vFCP, icms.pDif.toDouble());
            icms.vFCPEfet = icms.vFCP - icms.vFCPDif;
          }
        }
      }
      if (inclui(icms.CST, {cst02, cst15, cst53, cst61})) icmsMonofasico(icms, prod.qCom);
      if (carrega.st) {
        icms.pMVAST = Money::fromDouble(mva.asFloat());
        icms.pRedBCST = textoEmDinheiro(reducaoSt);
        icms.vBCST = centavos(baseSt.asMoney());
        icms.pICMSST = Money::fromDouble(aliqSt.asFloat());
        icms.vICMSST = centavos(valorSt.asMoney());
        if (textoEmDinheiro(valorFcpSt) > Money()) {
          icms.vBCFCPST = icms.vBCST;
          icms.pFCPST = textoEmDinheiro(percFcpSt);
          icms.vFCPST = textoEmDinheiro(valorFcpSt);
        }
      }
      if (crt_ == crtSimplesNacional && (icms.CSOSN == csosn101 || icms.CSOSN == csosn201)) {
        icms.pCredSN = textoEmDinheiro(aliqCredSn);
        icms.vCredICMSSN = textoEmDinheiro(valorCredSn);
      }

      // The IPI the order charges on the item; a coupon's note is the coupon's value, which
      // charged none.
      const bool ipiImune = crt_ == crtRegimeNormal &&
                            cstIpi.asString().trimmed() == kCstIpiImune &&
                            (nfe_.Ide.idDest == doExterior || prod.CFOP.starts_with('7'));
      if (!cupom && ipiImune) {
        // An export of a product taxed at home: the immune exit, with no amount.
        TIPI& ipi = det.Imposto.IPI;
        ipi.CST = StrToCstIpi(s(kCstIpiImune)).value;
        ipi.cEnq = s(kEnquadramentoIpiExportacao);
      } else if (!cupom && crt_ == crtRegimeNormal &&
                 cstIpi.asString().trimmed() == kCstIpiIsento) {
        // A sale to the Zona Franca or a free trade area: the exempt exit with the code of its
        // exemption, no amount.
        TIPI& ipi = det.Imposto.IPI;
        ipi.CST = StrToCstIpi(s(kCstIpiIsento)).value;
        ipi.cEnq =
            s(app::enquadramentoIpiDaZonaFranca(QString::fromStdString(nfe_.Dest.EnderDest.UF)));
      } else if (!cupom && valorIpi.asMoney() > Money()) {
        TIPI& ipi = det.Imposto.IPI;
        const QString codigo = cstIpi.asString().trimmed();
        ipi.CST = StrToCstIpi(codigo.isEmpty() ? "50" : s(codigo)).value;
        ipi.cEnq = "999";
        ipi.vBC = centavos(baseIpi.asMoney());
        ipi.pIPI = Money::fromDouble(aliqIpi.asFloat());
        ipi.vIPI = centavos(valorIpi.asMoney());
      }

      if (!cstPis.asString().trimmed().isEmpty()) {
        TPIS& pis = det.Imposto.PIS;
        pis.CST = StrToCstPis(s(cstPis.asString().trimmed())).value;
        pis.vBC = centavos(basePis.asMoney());
        pis.pPIS = Money::fromDouble(aliqPis.asFloat());
        pis.vPIS = centavos(valorPis.asMoney());
      }
      if (!cstCofins.asString().trimmed().isEmpty()) {
        TCOFINS& cofins = det.Imposto.COFINS;
        cofins.CST = StrToCstCofins(s(cstCofins.asString().trimmed())).value;
        cofins.vBC = centavos(baseCofins.asMoney());
        cofins.pCOFINS = Money::fromDouble(aliqCofins.asFloat());
        cofins.vCOFINS = centavos(valorCofins.asMoney());
      }

      if (partilha) {
        // Every item of such a sale carries the destination's share, equal rates included, with
        // the destination's fund whether it is charged inside the rate or apart.
        TICMSUFDest& uf = det.Imposto.ICMSUFDest;
        const double aliquota = aliqIcms.asFloat();
        uf.pFCPUFDest = Money::fromDouble(percFcp.asFloat());
        uf.vFCPUFDest = centavos(valorFcp.asMoney());
        const double percentual = percPartilha.asFloat();
        uf.pICMSInterPart = Money::fromDouble(
            percentual > 0 ? percentual : partilhaDoDestino(nfe_.Ide.dEmi.parts().year));
        // An item without the destination's rate gives it no share (a company of the Simples
        // Nacional, one whose operation bears no ICMS): the group with zeros.
        if (aliquota > 0 && aliqInterno.asFloat() > 0) {
          uf.vBCUFDest = centavos(baseIcms.asMoney());
          if (uf.pFCPUFDest > Money()) uf.vBCFCPUFDest = uf.vBCUFDest;
          uf.pICMSUFDest = Money::fromDouble(aliqInterno.asFloat());
          uf.pICMSInter = Money::fromDouble(aliquota);
          uf.vICMSUFDest = centavos(valorDest.asMoney());
          uf.vICMSUFRemet = centavos(valorInterno.asMoney());
        } else {
          const bool interestadual = aliquota == 4 || aliquota == 7 || aliquota == 12;
          uf.pICMSInter = interestadual ? Money::fromDouble(aliquota) : Money::fromInteger(12);
        }
      }
    }
    descontoJaRateado_ = descontoJaRateado;
  }

  // The fuels' ICMS charged once at the source of the current item (situations 02, 15, 53 and 61)
  // from its row of pedido_itens_monofasico: the quantity taxed is the item's unless the row says
  // another; a rate the row leaves empty is the product's (produto_monofasico), and a value the
  // row leaves empty is the quantity times its ad rem rate. recusaDoIcmsMonofasico has refused
  // an item without a rate before the note took its number.
  void icmsMonofasico(fiscal::TICMS& icms, Money quantidadeDoItem) {
    using namespace fiscal;
    ClientDataSet& cds = itens_->Cds;
    const auto f = [&](const char* name) -> Field& { return cds.fieldByName(q(name)); };
    const Money quantidade =
        f("MONO_QUANT_BC").isNull() ? quantidadeDoItem : f("MONO_QUANT_BC").asMoney();
    const auto imposto = [&](const char* coluna, Money adRem) {
      return centavos(f(coluna).isNull() ? adRem.times(quantidade.toDouble())
                                         : f(coluna).asMoney());
    };
    const Money adRem = f("MONO_ADREM").asMoney();
    switch (icms.CST) {
      case cst02:
      case cst15:
        icms.qBCMono = quantidade;
        icms.adRemICMS = adRem;
        icms.vICMSMono = imposto("MONO_VALOR", adRem);
        if (icms.CST == cst15) {
          icms.qBCMonoReten = quantidade;
          icms.adRemICMSReten = f("MONO_ADREM_RETENCAO").asMoney();
          icms.vICMSMonoReten = imposto("MONO_VALOR_RETENCAO", icms.adRemICMSReten);
          icms.pRedAdRem = f("MONO_PERC_REDUCAO_ADREM").asMoney();
          icms.motRedAdRem = f("MONO_MOTIVO_REDUCAO_ADREM").asInteger();
        }
        break;
      case cst53: {
        // The operation's tax, the part of it deferred, and the rest owed now.
        icms.qBCMono = quantidade;
        icms.adRemICMS = adRem;
        icms.vICMSMonoOp = imposto("MONO_VALOR", adRem);
        icms.pDif = f("MONO_PERC_DIFERIMENTO").asMoney();
        icms.vICMSMonoDif = centavos(icms.vICMSMonoOp.times(icms.pDif.toDouble() / 100));
        icms.vICMSMono = icms.vICMSMonoOp - icms.vICMSMonoDif;
        break;
      }
      case cst61:
        icms.qBCMonoRet = quantidade;
        icms.adRemICMSRet = adRem;
        icms.vICMSMonoRet = imposto("MONO_VALOR", adRem);
        break;
      default:
        break;
    }
  }

  // A return (finality 4) brings back goods of the notes it refers to. When they are notes of
  // this database (the company's own sales, or notes stored with their XML), each item must be a
  // product of theirs, in no more than was sold less what earlier returns of those notes brought
  // back, and it carries back their taxes in proportion to the quantity: the ICMS group with its
  // own and ST amounts, the destination's share, and the IPI as the returned IPI (impostoDevol).
  // A customer's return (an entry note) needs its sold note here; a return to a supplier whose
  // note was not stored keeps the taxes of the order's items.
  void devolucao() {
    using namespace fiscal;
    if (finalidade_ != fnDevolucao) return;
    if (referencias_.empty()) {
      throw EFiscalNFeException(
          "A nota de devolução tem de referenciar a nota das mercadorias devolvidas. Gere a nota "
          "de novo e informe a chave de acesso da nota de venda (ou de compra) como nota de "
          "referência.");
    }
    std::vector<std::unique_ptr<TNFe>> notas;
    std::set<std::string> lidas;
    for (const std::string& chave : referencias_) {
      if (!lidas.insert(chave).second) continue;  // the same note referred to twice
      std::unique_ptr<TNFe> nota = NotaGuardada(db_, chave);
      if (!nota) {
        if (!notaDeEntrada_) continue;
        throw EFiscalNFeException(
            "A nota referenciada " + chave +
            " não está neste banco: a devolução de um cliente referencia a nota de venda emitida "
            "pela empresa. Confira a chave de acesso e gere a nota de novo.");
      }
      notas.push_back(std::move(nota));
    }
    if (notas.empty()) {
      if (!notaDeEntrada_) impostosDaCompra();
      return;
    }

    std::vector<const TNFe*> vendas;
    for (const auto& nota : notas)
      vendas.push_back(nota.get());
    std::map<std::string, SaldoDevolvivel> saldos;
    for (SaldoDevolvivel& saldo : SaldosDevolviveis(db_, referencias_, vendas, entrada_.IDPedido))
      saldos.emplace(saldo.produto, std::move(saldo));
    std::map<std::string, Money> devolvidoAgora;
    ipiDaVenda_.assign(static_cast<std::size_t>(nfe_.Det.Count()), IpiDaVenda());
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      TDetCollectionItem& det = nfe_.Det.Items(i);
      const std::string& produto = det.Prod.cProd;
      const TDetCollectionItem* origem = itemVendido(notas, produto);
      if (origem == nullptr) {
        throw EFiscalNFeException(
            "O produto " + produto + " (" + det.Prod.xProd + ", item " +
            std::to_string(det.Prod.nItem) +
            " da devolução) não está na nota referenciada. Retire-o do pedido ou referencie a "
            "nota em que ele foi vendido, e gere a nota de novo.");
      }
      devolvidoAgora[produto] += det.Prod.qCom;
      const SaldoDevolvivel& saldo = saldos.at(produto);
      if (devolvidoAgora[produto] > saldo.resta()) {
        throw EFiscalNFeException(
            "O produto " + produto + " (" + det.Prod.xProd + ") volta em " +
            devolvidoAgora[produto].toXml(4) + ", mais do que a nota referenciada vendeu (" +
            saldo.vendido.toXml(4) + ") menos o que devoluções anteriores dela trouxeram (" +
            saldo.devolvidoAntes.toXml(4) +
            "). Corrija a quantidade no pedido e gere a nota "
            "de novo.");
      }
      ipiDaVenda_[static_cast<std::size_t>(i)] = impostosDevolvidos(det, *origem);
      if (notaDeEntrada_)
        valoresDaVenda(det, saldo, devolvidoAgora[produto] - det.Prod.qCom, *origem);
    }
    impostosDaVenda_ = true;
  }

  // A return to a supplier of the purchases stored here that it refers to (RecusaDaCompra takes
  // them): each item no more than was bought less what went back, and with the purchase's ICMS,
  // ST and IPI in the proportion returned (ValoresDaCompraDevolvidos) — the IPI as the returned
  // IPI. References that are no stored purchase leave the order's taxes as they are; a stored one
  // RecusaDaCompra refuses (cancelled, without items) stops the note.
  void impostosDaCompra() {
    using namespace fiscal;
    std::map<std::string, SaldoDaCompra> saldos;
    for (const std::string& chave :
         std::set<std::string>(referencias_.begin(), referencias_.end())) {
      if (const std::optional<QString> recusa = RecusaDaCompra(db_, entrada_.IDEmpresa, chave)) {
        // A note not stored here leaves the order's taxes; a purchase here that cannot go back
        // (cancelled, without items) stops the return.
        if (!CompraGuardada(db_, entrada_.IDEmpresa, chave)) continue;
        throw EFiscalNFeException(recusa->toStdString() + " A devolução não foi gerada.");
      }
      for (SaldoDaCompra& saldo : SaldosDaCompra(db_, entrada_.IDEmpresa, chave, entrada_.IDPedido))
        saldos.emplace(saldo.produto, std::move(saldo));
    }
    if (saldos.empty()) return;
    std::map<std::string, Money> devolvidoAgora;
    ipiDaVenda_.assign(static_cast<std::size_t>(nfe_.Det.Count()), IpiDaVenda());
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      TDetCollectionItem& det = nfe_.Det.Items(i);
      const auto it = saldos.find(det.Prod.cProd);
      if (it == saldos.end()) {
        throw EFiscalNFeException("O produto " + det.Prod.cProd + " (" + det.Prod.xProd +
                                  ") não está na compra referenciada. Retire-o do pedido ou "
                                  "referencie a compra em que ele veio, e gere a nota de novo.");
      }
      const SaldoDaCompra& saldo = it->second;
      const Money antes = devolvidoAgora[saldo.produto];
      devolvidoAgora[saldo.produto] += det.Prod.qCom;
      if (devolvidoAgora[saldo.produto] > saldo.resta()) {
        throw EFiscalNFeException(
            "O produto " + saldo.produto + " (" + det.Prod.xProd + ") volta em " +
            devolvidoAgora[saldo.produto].toXml(4) +
            ", mais do que a compra referenciada trouxe (" + saldo.comprado.toXml(4) +
            ") menos o que devoluções anteriores dela levaram (" + saldo.devolvidoAntes.toXml(4) +
            "). Corrija a quantidade no pedido e gere a nota de novo.");
      }
      const ValoresDaCompra v = ValoresDaCompraDevolvidos(saldo, det.Prod.qCom, antes);
      TICMS& icms = det.Imposto.ICMS;
      icms.vBC = v.baseIcms;
      icms.pICMS = saldo.aliquotaIcms;
      icms.vICMS = v.icms;
      icms.vBCST = v.baseSt;
      icms.vICMSST = v.st;
      det.Imposto.IPI = TIPI();
      det.pDevol = Money();
      det.vIPIDevol = Money();
      if (v.ipi > Money()) {
        det.pDevol = proporcional(Money::fromInteger(100), det.Prod.qCom, saldo.comprado);
        det.vIPIDevol = v.ipi;
        ipiDaVenda_[static_cast<std::size_t>(i)] = {v.baseIpi, saldo.aliquotaIpi};
      }
    }
  }

  // A customer's return's item as it was sold, in the proportion returned: the sold unit price,
  // the share of the sold discount, freight, insurance and other charges, and the return CFOP of
  // the sold CFOP (recusaDaDevolucao refused a CFOP without one). `antes` is what the note's
  // lines before this one bring back of the product.
  void valoresDaVenda(fiscal::TDetCollectionItem& det, const SaldoDevolvivel& saldo, Money antes,
                      const fiscal::TDetCollectionItem& vendido) {
    fiscal::TProd& prod = det.Prod;
    ValoresDaVendaNaLinha(prod, saldo, antes);
    semCreditoDoComprador(det.Imposto.ICMS);
    // The PIS and COFINS the item rule gave on the order's values go with the revenue the sale
    // taxed, in the same proportion: the goods less the discount plus the charges brought back.
    // A situation without a credit (98 of the cumulative incidence) keeps its amount of zero.
    // The part of it the sold line's base left out (its ICMS, foraDaBase) stays out in the
    // same proportion.
    const Money receita = prod.vProd - prod.vDesc + prod.vFrete + prod.vSeg + prod.vOutro;
    const fiscal::TProd& vendida = vendido.Prod;
    const Money receitaVendida =
        vendida.vProd - vendida.vDesc + vendida.vFrete + vendida.vSeg + vendida.vOutro;
    const auto sobreAReceita = [&](Money& base, Money baseVendida, Money aliquota, Money& valor) {
      if (base.isZero()) return;
      base = receita -
             Proporcional(foraDaBase(receitaVendida, vendida.vFrete + vendida.vSeg + vendida.vOutro,
                                     baseVendida),
                          prod.qCom, vendida.qCom);
      if (valor.isZero()) return;
      RegimePisCofins daNota;
      daNota.notaFiscal = true;
      valor = Money::fromDouble(contribuicao(aliquota.toDouble(), base.toDouble(), daNota));
    };
    sobreAReceita(det.Imposto.PIS.vBC, vendido.Imposto.PIS.vBC, det.Imposto.PIS.pPIS,
                  det.Imposto.PIS.vPIS);
    sobreAReceita(det.Imposto.COFINS.vBC, vendido.Imposto.COFINS.vBC, det.Imposto.COFINS.pCOFINS,
                  det.Imposto.COFINS.vCOFINS);
  }

  // Whether the note is a customer's return: an entry of finality 4 (known once perguntas()
  // has its answers).
  bool devolucaoDeCliente() const { return notaDeEntrada_ && finalidade_ == fiscal::fnDevolucao; }

  // Whether devolucao() gave the items the taxes of the sold notes.
  bool impostosDaVenda() const { return impostosDaVenda_; }

  // The taxes a customer's return carries back, written on its order's items (by
  // PK_PEDIDO_ITENS): what the order, its total and the fiscal files read is what the note says.
  // The returned IPI is the entry's IPI with the credit taken back (CST 00), on the sold base in
  // the proportion returned and at the sold rate. Each row's digest is stamped again.
  void gravaImpostosDevolvidos() {
    using namespace fiscal;
    if (!impostosDaVenda_ || !devolucaoDeCliente()) return;
    DataSetTriplet linha(db_, q("select * from pedido_itens where pedido_itens.id = :pID"),
                         q("PEDIDO_ITENS"));
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      const std::size_t indice = static_cast<std::size_t>(i);
      const int id = idsDosItens_.at(indice);
      linha.Qry.params().setValue(q("pID"), id);
      if (!linha.reopen()) continue;
      ClientDataSet& cds = linha.Cds;
      const auto f = [&](const char* name) -> Field& { return cds.fieldByName(q(name)); };
      const auto emTexto = [&](const char* name, Money valor) {
        if (valor.isZero()) {
          f(name).clear();
        } else {
          f(name).setAsString(textoDoValor(valor));
        }
      };
      const TDetCollectionItem& det = nfe_.Det.Items(i);
      const TICMS& icms = det.Imposto.ICMS;
      const TICMSUFDest& uf = det.Imposto.ICMSUFDest;
      cds.edit();
      f("ORIGEM").setAsInteger(std::stoi(OrigemMercadoriaToStr(icms.orig)));
      if (crt_ == crtSimplesNacional) {
        f("CSOSN").setAsString(QString::fromStdString(CSOSNIcmsToStr(icms.CSOSN)));
      } else if (!CSTIcmsToStr(icms.CST).empty()) {
        f("CST").setAsString(
            QString::fromStdString(OrigemMercadoriaToStr(icms.orig) + CSTIcmsToStr(icms.CST)));
      }
      f("BASE_ICMS").setAsMoney(icms.vBC);
      f("ALIQ_ICMS").setAsMoney(icms.pICMS);
      f("VALOR_ICMS").setAsMoney(icms.vICMS);
      f("REDUCAO_BASE").setAsMoney(icms.pRedBC);
      emTexto("PERC_DIFERIMENTO", icms.pDif);
      emTexto("VALOR_ICMS_OP", icms.vICMSOp);
      emTexto("VALOR_ICMS_DIF", icms.vICMSDif);
      f("MVA").setAsMoney(icms.pMVAST);
      f("BASE_ICMS_ST").setAsMoney(icms.vBCST);
      f("ALIQ_ICMS_ST").setAsMoney(icms.pICMSST);
      f("VALOR_ICMS_ST").setAsMoney(icms.vICMSST);
      emTexto("REDUCAO_BASE_ST", icms.pRedBCST);
      // The item keeps one fund rate and, as the item rule does, its own fund with the
      // destination's in one value.
      emTexto("BASE_FCP", icms.vBCFCP);
      f("PERC_FCP")
          .setAsMoney(icms.pFCP > Money()       ? icms.pFCP
                      : uf.pFCPUFDest > Money() ? uf.pFCPUFDest
                                                : icms.pFCPST);
      f("VALOR_FCP").setAsMoney(icms.vFCP + uf.vFCPUFDest);
      emTexto("PERC_FCP_ST", icms.pFCPST);
      emTexto("VALOR_FCP_ST", icms.vFCPST);
      emTexto("ALIQ_CRED_SN", icms.pCredSN);
      emTexto("VALOR_CRED_SN", icms.vCredICMSSN);
      const bool partilha = uf.vBCUFDest > Money();
      f("ALIQ_INTERNO").setAsMoney(partilha ? uf.pICMSUFDest : Money());
      f("PERC_DIFAL")
          .setAsMoney(partilha && uf.pICMSUFDest > uf.pICMSInter ? uf.pICMSUFDest - uf.pICMSInter
                                                                 : Money());
      f("PERC_PART_DIFAL").setAsMoney(partilha ? uf.pICMSInterPart : Money());
      f("VALOR_ICMS_DEST").setAsMoney(uf.vICMSUFDest);
      f("VALOR_ICMS_INTERNO").setAsMoney(uf.vICMSUFRemet);
      const IpiDaVenda& ipi = ipiDaVenda_.at(indice);
      if (det.vIPIDevol > Money()) {
        f("CST_IPI").setAsString(QString::fromStdString(CstIpiToStr(ipi00)));
      } else {
        f("CST_IPI").clear();
      }
      f("BASE_IPI").setAsMoney(det.vIPIDevol > Money() ? ipi.base : Money());
      f("ALIQ_IPI").setAsMoney(det.vIPIDevol > Money() ? ipi.aliquota : Money());
      f("VALOR_IPI").setAsMoney(det.vIPIDevol);
      f("BASE_PIS").setAsMoney(det.Imposto.PIS.vBC);
      f("VALOR_PIS").setAsMoney(det.Imposto.PIS.vPIS);
      f("BASE_COFINS").setAsMoney(det.Imposto.COFINS.vBC);
      f("VALOR_COFINS").setAsMoney(det.Imposto.COFINS.vCOFINS);
      // The values of the sale the note carries: the item's own discount and charges, its share
      // of the freight and insurance, none of the order's discount or charges.
      const fiscal::TProd& prod = det.Prod;
      f("CFOP").setAsString(QString::fromStdString(prod.CFOP));
      f("VALOR").setAsMoney(Money::parse(prod.vUnCom.toXml(4)).value_or(Money()));
      f("DESCONTO").setAsMoney(prod.vDesc);
      f("DESCONTO_TOTAL").setAsMoney(Money());
      f("ACRESCIMO").setAsMoney(prod.vOutro);
      f("VALOR_TOTAL").setAsMoney(prod.vProd - prod.vDesc + prod.vOutro);
      emTexto("RATEIO_DESCONTO", Money());
      emTexto("RATEIO_OUTROS", Money());
      emTexto("RATEIO_FRETE", prod.vFrete);
      emTexto("RATEIO_SEGURO", prod.vSeg);
      cds.post();
      cds.applyUpdates();
      // The digest of the row as it is stored now.
      if (linha.reopen()) {
        db_.execute(q("update pedido_itens set md5registro = :pMD5 where id = :pID"),
                    {QString::fromStdString(CalculaMD5Registro(linha.Cds)), id});
      }
    }
    // The order's charges are the items' shares of the sale's: its goods the items' totals.
    const fiscal::TICMSTot& total = nfe_.Total.ICMSTot;
    db_.execute(
        q("update pedido set valor = (select coalesce(sum(i.valor_total), 0) from "
          "pedido_itens i where i.idpedido = ? and i.cancelado = 'N'), desconto = 0, "
          "acrescimo = 0, outras_despesas = 0, valor_frete = ?, valor_seguro = ? where "
          "id = ?"),
        {entrada_.IDPedido, total.vFrete.toDouble(), total.vSeg.toDouble(), entrada_.IDPedido});
  }

  // The order's own discount, surcharges, freight and insurance over the items. A customer's
  // return carries the sale's instead (valoresDaVenda).
  void rateios() {
    if (impostosDaVenda_ && devolucaoDeCliente()) return;
    std::vector<Money> pesos;
    pesos.reserve(static_cast<std::size_t>(nfe_.Det.Count()));
    for (int i = 0; i < nfe_.Det.Count(); ++i)
      pesos.push_back(nfe_.Det.Items(i).Prod.vProd);
    const auto valor = [&](const char* name) { return pedido_.fieldByName(q(name)).asMoney(); };
    const std::vector<fiscal::ParteDoItem> partes = fiscal::RateioDoPedido(
        {valor("DESCONTO"), descontoJaRateado_, valor("ACRESCIMO") + valor("OUTRAS_DESPESAS"),
         valor("VALOR_FRETE"), valor("VALOR_SEGURO")},
        pesos);
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      fiscal::TProd& prod = nfe_.Det.Items(i).Prod;
      const fiscal::ParteDoItem& parte = partes[static_cast<std::size_t>(i)];
      prod.vDesc += parte.desconto;
      prod.vOutro += parte.outros;
      prod.vFrete = parte.frete;
      prod.vSeg = parte.seguro;
    }
  }

  void totais() {
    using namespace fiscal;
    TTotal& total = nfe_.Total;
    total = TTotal();
    TICMSTot& t = total.ICMSTot;
    Money vNF;
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      const TDetCollectionItem& det = nfe_.Det.Items(i);
      const TICMS& icms = det.Imposto.ICMS;
      t.vBC += icms.vBC;
      t.vICMS += icms.vICMS;
      t.vICMSDeson += icms.vICMSDeson;
      vNF += TotalDaLinha(det);
      t.vBCST += icms.vBCST;
      t.vST += icms.vICMSST;
      t.vFCP += icms.vFCP;
      t.vFCPST += icms.vFCPST;
      t.qBCMono += icms.qBCMono;
      t.vICMSMono += icms.vICMSMono;
      t.qBCMonoReten += icms.qBCMonoReten;
      t.vICMSMonoReten += icms.vICMSMonoReten;
      t.qBCMonoRet += icms.qBCMonoRet;
      t.vICMSMonoRet += icms.vICMSMonoRet;
      t.vProd += det.Prod.vProd;
      t.vFrete += det.Prod.vFrete;
      t.vSeg += det.Prod.vSeg;
      t.vDesc += det.Prod.vDesc;
      t.vOutro += det.Prod.vOutro;
      t.vPIS += det.Imposto.PIS.vPIS;
      t.vCOFINS += det.Imposto.COFINS.vCOFINS;
      t.vIPI += det.Imposto.IPI.vIPI;
      t.vIPIDevol += det.vIPIDevol;
      t.vII += det.Imposto.II.vII;
      t.vFCPUFDest += det.Imposto.ICMSUFDest.vFCPUFDest;
      t.vICMSUFDest += det.Imposto.ICMSUFDest.vICMSUFDest;
      t.vICMSUFRemet += det.Imposto.ICMSUFDest.vICMSUFRemet;
    }
    // The note's total is its lines' (TotalDaLinha), as a customer's return's order takes it
    // before the note (TotalDaDevolucao).
    t.vNF = vNF;
    // The order's approximate taxes, the value of the line of the additional data, shared among
    // the items by their net value (the last takes what the rounding left), so the DANFE's tax
    // box, the line and the items' sum agree.
    // Unknown while the IBPT table has no rate for an item's NCM: then the note states none,
    // rather than the part of the items that have one. Stated to a final consumer only
    // (Lei 12.741/2012 art. 1), as the additional data's line: a return carries it as its sale
    // did, the same buyer making the same choice.
    t.vTotTrib = nfe_.Ide.indFinal == fiscal::cfConsumidorFinal && tributosAproximadosConhecidos()
                     ? pedido_.fieldByName(q("VALOR_CARGA_TRIB")).asMoney().rounded(2)
                     : Money();
    double liquido = 0;
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      const TProd& prod = nfe_.Det.Items(i).Prod;
      liquido += (prod.vProd - prod.vDesc).toDouble();
    }
    Money repartido;
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      TDetCollectionItem& det = nfe_.Det.Items(i);
      const double parte = liquido > 0 ? (det.Prod.vProd - det.Prod.vDesc).toDouble() / liquido
                                       : (i == 0 ? 1.0 : 0.0);
      det.Imposto.vTotTrib =
          i + 1 == nfe_.Det.Count() ? t.vTotTrib - repartido : t.vTotTrib.times(parte).rounded(2);
      repartido += det.Imposto.vTotTrib;
    }
  }

  void transporte() {
    using namespace fiscal;
    TTransp& transp = nfe_.Transp;
    transp.Reboque.Clear();
    transp.Vol.Clear();
    if (entrada_.NFCe) {
      transp.modFrete = mfSemFrete;
      return;
    }
    // A note that charges freight has someone paying for the transport, whatever an order
    // closed without its mode (or closed by an earlier version) stored.
    transp.modFrete =
        nfe::ModalidadeDoFreteDaNota(texto("TRANSP_MODFRETE"), nfe_.Total.ICMSTot.vFrete > Money());
    if (transp.modFrete == mfSemFrete) return;
    TTransporta& transportadora = transp.Transporta;
    transportadora.CNPJCPF = s(texto("TRANSP_CNPJCPF"));
    transportadora.xNome = s(texto("TRANSP_XNOME"));
    transportadora.IE = s(texto("TRANSP_IE"));
    transportadora.xEnder = s(texto("TRANSP_ENDERECO"));
    transportadora.xMun = s(texto("TRANSP_MUNICIPIO"));
    transportadora.UF = s(texto("TRANSP_UF").trimmed());
    if (!texto("TRANSP_PLACA").trimmed().isEmpty()) {
      transp.veicTransp.placa = s(texto("TRANSP_PLACA").trimmed());
      transp.veicTransp.UF = s(texto("TRANSP_UF_PLACA").trimmed());
      transp.veicTransp.RNTC = s(texto("TRANSP_RNTC").trimmed());
    }
    ClientDataSet& v = volumes_->Cds;
    for (v.first(); !v.eof(); v.next()) {
      TVolCollectionItem& volume = transp.Vol.New();
      volume.qVol = v.fieldByName(q("QUANTIDADE")).asInteger();
      volume.esp = s(v.fieldByName(q("ESPECIFICACAO")).asString());
      volume.marca = s(v.fieldByName(q("MARCA")).asString());
      volume.nVol = s(v.fieldByName(q("DESCRICAO")).asString());
      volume.pesoL = v.fieldByName(q("PESO_LIQUIDO")).asMoney();
      volume.pesoB = v.fieldByName(q("PESO_BRUTO")).asMoney();
    }
  }

  void cobrancaEPagamentos() {
    using namespace fiscal;
    nfe_.Cobr = TCobr();
    nfe_.pag.Clear();
    nfe_.pag.vTroco = Money();
    if (entrada_.NFCe) {
      pagamentosNFCe();
      return;
    }
    const Money vNF = nfe_.Total.ICMSTot.vNF;
    const TpcnFinalidadeNFe finalidade = nfe_.Ide.finNFe;
    // An adjustment or a return carries no billing and is paid by nobody.
    if (finalidade == fnAjuste || finalidade == fnDevolucao) {
      semPagamento();
      return;
    }
    TFat& fat = nfe_.Cobr.Fat;
    fat.nFat = s(numeroDoc_);
    fat.vOrig = vNF;
    fat.vDesc = Money();
    fat.vLiq = vNF;
    ClientDataSet& p = parcelas_->Cds;
    if (!p.isEmpty()) {
      for (p.first(); !p.eof(); p.next()) {
        TDupCollectionItem& dup = nfe_.Cobr.Dup.New();
        dup.nDup = ZerosEsquerda(std::to_string(p.fieldByName(q("SERIE")).asInteger()), 3);
        dup.dVenc = p.fieldByName(q("DATA_VENC")).asDateTime();
        dup.vDup = centavos(p.fieldByName(q("VALOR_CONTA")).asMoney());
      }
      pagamentoDoPedido(true, vNF);
    } else if (nfe_.Ide.indPag == ipOutras) {
      semPagamento();
    } else {
      pagamentoDoPedido(false, vNF);
    }
  }

  // The payment of the order's payment method, of its kind and, for "other", its words. A card
  // without the card network's answer is a credit card when the sale is in instalments or the
  // method is "a prazo". An order without a method of a known kind is paid in cash, or on store
  // credit when in instalments.
  void pagamentoDoPedido(bool parcelado, Money valor) {
    fiscal::TpagCollectionItem& pagamento = nfe_.pag.New();
    pagamento.tPag = parcelado ? fiscal::fpCreditoLoja : fiscal::fpDinheiro;
    pagamento.vPag = valor;
    // By PK_FORMA_PAGTO.
    QSqlQuery forma = db_.execute(
        q("select f.tipo_documento, f.tipo_pagto, f.descricao, f.pix_estatico from forma_pagto f "
          "where f.id = ?"),
        {pedido_.fieldByName(q("ID_FORMAPAG")).asInteger()});
    if (!forma.next() || forma.value(0).isNull()) return;
    const bool credito = parcelado || forma.value(1).toInt() == 1;
    const bool estatico = forma.value(3).toString().trimmed() == QLatin1String("S");
    if (const auto tipo = nfe::FormaPagamentoDoDocumento(forma.value(0).toInt(), credito, estatico))
      pagamento.tPag = *tipo;
    pagamento.xPag = nfe::DescricaoDoPagamento(pagamento.tPag, forma.value(2).toString());
  }

  void informacoesAdicionais() {
    const QString mascara = paf_.moneyMask();
    const auto formatado = [&](Money valor) {
      return QString::fromStdString(fiscal::formatNumberMask(s(mascara), valor.toDouble()));
    };
    QStringList linhas;
    linhas << q("MD-5: ") + paf_.fileListDigest();
    const int coo = pedido_.fieldByName(q("COO")).asInteger();
    if (coo > 0) {
      linhas << q("Número do COO do cupom: ") +
                    QString::fromStdString(ZerosEsquerda(std::to_string(coo), 6));
    }
    if (troco_ > Money()) linhas << q("Valor do troco: R$") + formatado(troco_);
    // The approximate taxes are stated to a final consumer (Lei 12.741/2012), and only once the
    // IBPT table gives every item's rate.
    if (nfe_.Ide.indFinal == fiscal::cfConsumidorFinal && tributosAproximadosConhecidos()) {
      linhas << q("Valor aproximado dos tributos desta Nota conforme Lei Fed 12.741/2012 - R$") +
                    formatado(pedido_.fieldByName(q("VALOR_CARGA_TRIB")).asMoney()) +
                    q(" - Fonte IBPT");
    }
    // The buyer's credit of a Simples Nacional sale is stated on the note (LC 123/2006 art. 23).
    Money credito;
    Money aliquotaDoCredito;
    for (int i = 0; i < nfe_.Det.Count(); ++i) {
      const fiscal::TICMS& icms = nfe_.Det.Items(i).Imposto.ICMS;
      credito += icms.vCredICMSSN;
      if (icms.pCredSN > aliquotaDoCredito) aliquotaDoCredito = icms.pCredSN;
    }
    if (credito > Money()) {
      linhas << q("PERMITE O APROVEITAMENTO DO CRÉDITO DE ICMS NO VALOR DE R$ %1, "
                  "CORRESPONDENTE À ALÍQUOTA DE %2%, NOS TERMOS DO ART. 23 DA LEI COMPLEMENTAR "
                  "Nº 123, DE 2006")
                    .arg(formatado(credito), formatado(aliquotaDoCredito));
    }
    if (!entrada_.NFCe) {
      for (const char* obs : {"OBSNFE_1", "OBSNFE_2", "OBSNFE_3", "OBSNFE_4"})
        if (!texto(obs).trimmed().isEmpty()) linhas << texto(obs);
    } else {
      linhas << q("OPERADOR: ") + paf_.operatorName() + q(" - Caixa: ") + paf_.cashRegister();
    }
    nfe_.InfAdic.infCpl = s(linhas.join(q(";")));
    nfe_.InfAdic.infAdFisco.clear();
  }

  // The access key the writer will give the note, so that the rules can check it now.
  void chave() {
    fiscal::TIde& ide = nfe_.Ide;
    const std::string chave = fiscal::GerarChaveAcesso(
        ide.cUF, ide.dEmi, nfe_.Emit.CNPJCPF, ide.serie, ide.nNF,
        inteiro(QString::fromStdString(fiscal::TipoEmissaoToStr(ide.tpEmis))), ide.cNF, ide.modelo);
    nfe_.infNFe.ID = "NFe" + chave;
    ide.cDV = chave.back() - '0';
  }

  // The references of the note, replaced: the next return of the same notes finds this one.
  void registraReferencias() {
    db_.execute(q("delete from pedido_nfe_referenciada r where r.id_pedido = :pPedido"),
                {entrada_.IDPedido});
    for (const std::string& chave : referencias_) {
      db_.execute(q("update or insert into pedido_nfe_referenciada (id_pedido, chave_nfe) "
                    "values (:pPedido, :pChave) matching (id_pedido, chave_nfe)"),
                  {entrada_.IDPedido, QString::fromStdString(chave)});
    }
  }

  // The authority's rules on the finished note; any finding is shown and stops the build.
  bool regrasDeNegocio() {
    fiscal::TRegrasNegocioContexto contexto;
    contexto.UFCodigo = fiscal::SiglaUFToCodigoUF(s(config_.UF.trimmed()));
    contexto.Ambiente = config_.Ambiente;
    contexto.FormaEmissao = config_.FormaEmissao;
    contexto.Relogio = &clock_;
    std::string erros;
    if (fiscal::ValidarRegrasdeNegocios(nfe_, contexto, erros)) return true;
    dialogs_.showMessage(QString::fromStdString(erros));
    return false;
  }

 private:
  std::unique_ptr<DataSetTriplet> abre(const QString& sql, int id) {
    auto triplet = std::make_unique<DataSetTriplet>(db_, sql);
    triplet->Qry.params().setValue(q("pID"), id);
    triplet->reopen();
    return triplet;
  }

  // The customer's country: Brazil unless the register names another one (CONTATO.COD_PAIS, a
  // code of the BACEN table, named in COD_PAIS). A customer the register places abroad (state EX
  // or municipality 9999999) without naming the country is refused: no note goes out as Brazil's.
  void paisDoCliente() {
    const std::string codigo = digitos(campo(*cliente_, "COD_PAIS"));
    cPais_ = codigo.empty() || codigo.size() > 4 ? 0 : std::stoi(codigo);
    const QString cliente =
        q("%1 (%2)").arg(campo(*cliente_, "ID"), campo(*cliente_, "NOME").trimmed());
    if (cPais_ == 0 || cPais_ == kPaisBrasil) {
      const bool marcadoNoExterior =
          campo(*cliente_, "UF_END").trimmed().toUpper() == QLatin1String("EX") ||
          campo(*cliente_, "CODCIDADE").trimmed() == QLatin1String("9999999");
      if (marcadoNoExterior) {
        throw fiscal::EFiscalNFeException(
            s(q("O cliente %1 está no exterior (UF EX ou município 9999999), mas o cadastro não "
                "diz o país. Escolha o país no cadastro do cliente (campo \"País\") ou corrija a "
                "UF e o município, e gere a nota de novo.")
                  .arg(cliente)));
      }
      cPais_ = kPaisBrasil;
      xPais_ = q("BRASIL");
      return;
    }
    QSqlQuery nome = db_.execute(q("select p.pais from cod_pais p where p.cod_pais = ?"),
                                 {QString::fromStdString(ZerosEsquerda(codigo, 4))});
    if (!nome.next() || nome.value(0).toString().trimmed().isEmpty()) {
      throw fiscal::EFiscalNFeException(
          s(q("O país %1 do cliente %2 não está na tabela de países do BACEN. Escolha o país no "
              "cadastro do cliente (campo \"País\") e gere a nota de novo.")
                .arg(QString::fromStdString(codigo), cliente)));
    }
    xPais_ = nome.value(0).toString().trimmed();
    // A document saved by an earlier version, which checked only its length and blanks.
    const QString documento = campo(*cliente_, "CNPJ_CPF").trimmed();
    if (!documento.isEmpty() && !ValidaDocumentoEstrangeiro(documento.toStdString())) {
      throw fiscal::EFiscalNFeException(
          s(q("O documento \"%1\" do cliente %2, no exterior, não serve de identificação do "
              "estrangeiro na nota: tem de ter de 5 a 20 letras, números ou sinais, sem espaços "
              "nem acentos fora do alfabeto latino. Corrija-o no cadastro do cliente (campo "
              "\"CNPJ/CPF\") ou deixe-o vazio, e gere a nota de novo.")
                .arg(documento, cliente)));
    }
  }
  // A customer of another country: identified by its own document, at its address abroad.
  bool estrangeiro() const { return cPais_ != kPaisBrasil; }
  // An NF-e to a customer abroad: an operation abroad. A consumer note to a foreigner is sold at
  // the counter, an operation inside the state.
  bool exterior() const { return !entrada_.NFCe && estrangeiro(); }

  // A column of the order row.
  QString texto(const char* name) const { return pedido_.fieldByName(q(name)).asString(); }
  // A column of the first row of `tabela`; the empty text when it has no row.
  static QString campo(DataSetTriplet& tabela, const char* name) {
    if (tabela.Cds.isEmpty()) return {};
    return tabela.Cds.fieldByName(q(name)).asString();
  }

  bool confirma(const QString& pergunta) {
    return dialogs_.messageBox(pergunta, q("Confirmação"), MessageIcon::question,
                               MessageButtons::yesNo) == MessageAnswer::yes;
  }

  // Keys of referenced notes, asked while the operator wants one more; an empty answer ends.
  void chavesReferenciadas() {
    QString ultima;
    while (confirma(q("Deseja incluir uma NFe de referência?"))) {
      for (;;) {
        const std::optional<QString> resposta =
            dialogs_.inputBox(q("Chave NFe"), q("Informe a chave da NFe de referência:"), ultima);
        if (!resposta || resposta->trimmed().isEmpty()) return;
        ultima = *resposta;
        const std::string chave = digitos(*resposta);
        if (chaveReferenciaValida(chave)) {
          referencias_.push_back(chave);
          break;
        }
        dialogs_.warning(q("Chave de acesso inválida. Verifique!"));
      }
    }
  }

  // The note's direction from its items' CFOPs: an entry when they are entries (1, 2 or 3), an
  // exit otherwise; a note with items of both is refused. A consumer note and one that accompanies
  // a coupon are exits.
  void sentidoDosItens() {
    notaDeEntrada_ = false;
    if (entrada_.NFCe || pedido_.fieldByName(q("COO")).asInteger() >= 1) return;
    ClientDataSet& cds = itens_->Cds;
    bool entradas = false;
    bool saidas = false;
    for (cds.first(); !cds.eof(); cds.next()) {
      const QString cfop = cds.fieldByName(q("CFOP")).asString().trimmed();
      if (cfop.isEmpty()) continue;
      (cfopDeEntrada(cfop) ? entradas : saidas) = true;
    }
    if (entradas && saidas) {
      throw fiscal::EFiscalNFeException(
          "O pedido tem itens com CFOP de entrada (1, 2 ou 3) e itens com CFOP de saída (5, 6 "
          "ou 7): uma nota é só de entrada ou só de saída. Corrija o CFOP dos itens e gere a "
          "nota de novo.");
    }
    notaDeEntrada_ = entradas;
  }

  // The first line of the referenced notes that sold `produto`; none when no note did.
  static const fiscal::TDetCollectionItem* itemVendido(
      const std::vector<std::unique_ptr<fiscal::TNFe>>& notas, const std::string& produto) {
    for (const auto& nota : notas)
      for (int i = 0; i < nota->Det.Count(); ++i)
        if (nota->Det.Items(i).Prod.cProd == produto) return &nota->Det.Items(i);
    return nullptr;
  }

  // The sold line's IPI base in the proportion returned, and its rate.
  struct IpiDaVenda {
    Money base;
    Money aliquota;
  };

  // The sold line's taxes on the returned quantity of `det`, each amount in the proportion of the
  // quantities, rounded to cents; and the sold line's IPI on it.
  static IpiDaVenda impostosDevolvidos(fiscal::TDetCollectionItem& det,
                                       const fiscal::TDetCollectionItem& vendido) {
    ImpostosDevolvidos(det, vendido);
    if (vendido.Imposto.IPI.vIPI <= Money()) return {};
    return {proporcional(vendido.Imposto.IPI.vBC, det.Prod.qCom, vendido.Prod.qCom),
            vendido.Imposto.IPI.pIPI};
  }

  // The answers given beforehand; a key that is none is refused, naming it.
  void respostasDadas(const RespostasDaNota& respostas) {
    finalidade_ = respostas.finalidade;
    for (const std::string& texto : respostas.referencias) {
      const std::string chave = SomenteNumeros(texto);
      if (!chaveReferenciaValida(chave)) {
        throw fiscal::EFiscalNFeException(
            "A chave de acesso \"" + texto +
            "\" da nota referenciada não é válida: tem de ter 44 dígitos, o último o dígito "
            "verificador dos outros. Corrija-a e gere a nota de novo.");
      }
      referencias_.push_back(chave);
    }
    if (finalidade_ == fiscal::fnDevolucao && referencias_.empty())
      referencias_ = referenciasGravadas();
  }

  // The notes a customer's return refers to as recorded (PEDIDO_NFE_REFERENCIADA by its primary
  // key): the sold note whose items it took, or the references of an earlier build of its note.
  // Only those that sold one of the order's items: a note whose items were taken off the order,
  // or whose items were changed for another note's, is no longer the return's and does not go on
  // its note. A return to a supplier keeps none: its keys are asked each time.
  std::vector<std::string> referenciasGravadas() {
    std::vector<std::string> chaves;
    if (!notaDeEntrada_) return chaves;
    QSqlQuery query = db_.execute(q("select trim(r.chave_nfe) from pedido_nfe_referenciada r "
                                    "where r.id_pedido = :pPedido order by r.chave_nfe"),
                                  {entrada_.IDPedido});
    const std::set<std::string> produtos = produtosDosItens();
    while (query.next()) {
      const std::string chave = s(query.value(0).toString());
      const std::unique_ptr<fiscal::TNFe> nota = NotaGuardada(db_, chave);
      if (!nota) continue;
      for (int i = 0; i < nota->Det.Count(); ++i) {
        if (produtos.contains(nota->Det.Items(i).Prod.cProd)) {
          chaves.push_back(chave);
          break;
        }
      }
    }
    return chaves;
  }

  // Whether every item of the order was sold by one of the notes referenced.
  bool itensNasReferencias() {
    std::vector<std::unique_ptr<fiscal::TNFe>> notas;
    for (const std::string& chave : referencias_)
      if (std::unique_ptr<fiscal::TNFe> nota = NotaGuardada(db_, chave))
        notas.push_back(std::move(nota));
    for (const std::string& produto : produtosDosItens())
      if (itemVendido(notas, produto) == nullptr) return false;
    return true;
  }

  // The product codes of the order's live items, as the note's cProd carries them.
  std::set<std::string> produtosDosItens() {
    std::set<std::string> produtos;
    ClientDataSet& cds = itens_->Cds;
    for (cds.first(); !cds.eof(); cds.next())
      produtos.insert(std::to_string(cds.fieldByName(q("IDPRODUTO")).asInteger()));
    return produtos;
  }

  // Whether the IBPT table gives the rate of every live item's NCM (asked once per note).
  bool tributosAproximadosConhecidos() {
    if (!tributosConhecidos_)
      tributosConhecidos_ = ncmsSemTributosAproximados(db_, entrada_.IDPedido).isEmpty();
    return *tributosConhecidos_;
  }

  void semPagamento() {
    fiscal::TpagCollectionItem& pagamento = nfe_.pag.New();
    pagamento.tPag = fiscal::fpSemPagamento;
    pagamento.vPag = Money();
  }

  void pagamentosNFCe() {
    using namespace fiscal;
    ClientDataSet& p = pagamentos_->Cds;
    for (p.first(); !p.eof(); p.next()) {
      const Money valor = p.fieldByName(q("VALOR")).asMoney();
      const Money troco = p.fieldByName(q("TROCO")).asMoney();
      const int tipo = p.fieldByName(q("TIPO_DOCUMENTO")).asInteger();
      const auto novo = [&](TpcnFormaPagamento forma, Money vPag) -> TpagCollectionItem& {
        TpagCollectionItem& pagamento = nfe_.pag.New();
        pagamento.tPag = forma;
        pagamento.vPag = vPag;
        return pagamento;
      };
      const bool credito =
          p.fieldByName(q("TIPO_TEF")).asString().trimmed() == QLatin1String("CREDITO");
      const bool estatico =
          p.fieldByName(q("PIX_ESTATICO")).asString().trimmed() == QLatin1String("S");
      const std::optional<TpcnFormaPagamento> forma =
          nfe::FormaPagamentoDoDocumento(tipo, credito, estatico);
      if (forma == fpDinheiro) {
        novo(fpDinheiro, valor - troco);
        troco_ += troco;
      } else if (forma == fpCartaoCredito || forma == fpCartaoDebito) {
        TpagCollectionItem& cartao = novo(*forma, valor);
        cartao.tpIntegra = tiPagIntegrado;
        cartao.CNPJ = s(p.fieldByName(q("CNPJ_OPERADORA")).asString().trimmed());
        cartao.cAut = s(p.fieldByName(q("NSU_DOC")).asString().trimmed());
        const QString rede = p.fieldByName(q("NOME_REDE")).asString().trimmed().toUpper();
        if (rede == QLatin1String("VISA") || rede == QLatin1String("CIELO")) {
          cartao.tBand = bcVisa;
        } else if (rede == QLatin1String("MASTERCARD") || rede == QLatin1String("REDECARD")) {
          cartao.tBand = bcMasterCard;
        } else if (rede == QLatin1String("AMEX")) {
          cartao.tBand = bcAmericanExpress;
        } else if (rede == QLatin1String("SOROCRED")) {
          cartao.tBand = bcSorocred;
        } else {
          cartao.tBand = bcOutros;
        }
      } else if (forma) {
        novo(*forma, valor).xPag =
            nfe::DescricaoDoPagamento(*forma, p.fieldByName(q("DESCRICAO")).asString());
      }
      if (nfe_.Ide.indPag == ipOutras) novo(fpSemPagamento, Money());
    }
  }

  Database& db_;
  DialogService& dialogs_;
  const fiscal::Clock& clock_;
  const PafSettings& paf_;
  fiscal::TNFe& nfe_;
  const TPedidoNFe& entrada_;
  const TConfigNFe& config_;
  ClientDataSet& pedido_;

  std::unique_ptr<DataSetTriplet> empresa_, cliente_, itens_, parcelas_, volumes_, pagamentos_;
  QString ufEmitente_;
  fiscal::TpcnCRT crt_ = fiscal::crtRegimeNormal;
  std::optional<bool> tributosConhecidos_;
  Money descontoJaRateado_;
  Money troco_;
  QString numeroDoc_;
  int cPais_ = kPaisBrasil;
  QString xPais_;
  fiscal::TpcnFinalidadeNFe finalidade_ = fiscal::fnNormal;
  std::vector<std::string> referencias_;
  bool notaDeEntrada_ = false;
  std::vector<int> idsDosItens_;  // the order item of each line of the note
  bool impostosDaVenda_ = false;
  std::vector<IpiDaVenda> ipiDaVenda_;
};

}  // namespace

namespace {

QString parcelaQuitadaDaDevolucao(int idPedido) {
  return q("O pedido %1 tem parcela já quitada. A nota de devolução leva o total do pedido ao da "
           "nota (com o ST e o IPI da venda devolvidos), e as parcelas do pedido são refeitas por "
           "esse total. Estorne a quitação das parcelas do pedido nas contas a pagar e gere a nota "
           "de novo.")
      .arg(idPedido);
}

}  // namespace

std::optional<QString> TDmTorvane::recusaDasParcelasDaDevolucao(int idPedido) {
  if (!ContasPedidoMovimentadas(idPedido)) return std::nullopt;
  return parcelaQuitadaDaDevolucao(idPedido);
}

void TDmTorvane::GravaTotalDaDevolucao(int idPedido, fiscal::Money totalDaNota) {
  // The order by PK_PEDIDO, its instalments by IX_CONTAS_IDPEDIDO, its payment method by
  // PK_FORMA_PAGTO.
  DataSetTriplet linha(db_, q("select * from pedido where pedido.id = :pID"), q("PEDIDO"));
  linha.Qry.params().setValue(q("pID"), idPedido);
  if (!linha.reopen()) throw EAbort();
  ClientDataSet& pedido = linha.Cds;
  const auto field = [&](const char* name) -> Field& { return pedido.fieldByName(q(name)); };
  RecalculaTotalPedido(pedido, db_);
  SomaValoresTributarios(pedido);
  const Money total = field("VALOR_TOTAL").asMoney();
  if (total != totalDaNota) {
    throw fiscal::EFiscalNFeException(
        s(q("O total do pedido %1 (R$ %2) não fecha com o da nota de devolução (R$ %3): o "
            "total do pedido só leva o ST e o IPI dos itens num pedido de NF-e. Escolha para o "
            "pedido uma classificação de modelo 55, do tipo pedido, e gere a nota de novo.")
              .arg(idPedido)
              .arg(textoEmReais(total), textoEmReais(totalDaNota))));
  }
  pedido.post();
  pedido.applyUpdates();
  if (linha.reopen()) {
    db_.execute(q("update pedido set md5registro = :pMD5 where id = :pID"),
                {QString::fromStdString(CalculaMD5Registro(pedido)), idPedido});
  }

  // Instalments made at the closing are made again from the new total, as the closing makes
  // them: the method's number of instalments and terms from the order's date. Another terminal
  // may have settled one since the note was asked for: they are locked here (IX_CONTAS_IDPEDIDO)
  // and read again, and one settled refuses the note.
  QSqlQuery contas = db_.execute(
      q("select c.tipo, c.status from contas c where c.idpedido = :pID with lock"), {idPedido});
  std::optional<int> tipoDasContas;
  bool quitada = false;
  while (contas.next()) {
    if (!tipoDasContas) tipoDasContas = contas.value(0).toInt();
    quitada = quitada || contas.value(1).toInt() > 0;
  }
  // Each row is locked as it is fetched: one that another terminal is writing, held past the
  // lock time-out or committed while this waited, ends the fetch with an error, not with the
  // rows left unread.
  if (const QSqlError erro = contas.lastError(); erro.isValid()) {
    if (!isConflict(erro)) throw EDatabaseError(erro.databaseText());
    throw fiscal::EFiscalNFeException(
        s(q("Outro terminal está alterando as parcelas do pedido %1 nas contas a pagar, e a nota "
            "de devolução não foi gerada. Tente de novo em instantes.")
              .arg(idPedido)));
  }
  if (!tipoDasContas) return;
  if (quitada) throw fiscal::EFiscalNFeException(s(parcelaQuitadaDaDevolucao(idPedido)));
  const int tipo = *tipoDasContas;
  QSqlQuery forma =
      db_.execute(q("select f.quant_pagtos, f.forma_pagto from forma_pagto f where f.id = :pID"),
                  {field("ID_FORMAPAG").asInteger()});
  const int quantidade = forma.next() ? forma.value(0).toInt() : 0;
  const QString prazos = quantidade > 0 ? forma.value(1).toString() : QString();
  db_.execute(q("delete from contas c where c.idpedido = :pID"), {idPedido});
  const std::vector<Money> parcelas = ParcelasDoTotal(total, std::max(quantidade, 1));
  if (!Gerar_Contas(tipo, idPedido, 0, field("IDCLIENTE").asInteger(), parcelas, prazos,
                    field("CLIENTE").asString(), QString(),
                    field("DATA_PEDIDO").asDateTime().datePart())) {
    throw fiscal::EFiscalNFeException(
        s(q("As parcelas do pedido %1 não puderam ser refeitas pelo total da nota de devolução, "
            "e a nota não foi gerada. Confira a forma de pagamento do pedido e gere a nota de "
            "novo.")
              .arg(idPedido)));
  }
}

bool TDmTorvane::GerarNFe(fiscal::TNFe& nfe, const TPedidoNFe& pedido, const TConfigNFe& config) {
  try {
    // A regime still to be confirmed takes no number and makes no note.
    if (const std::optional<QString> recusa = recusaPeloRegime(
            db_, pedido.IDEmpresa, DocumentoDoRegime::nota, executablePath_.parent_path())) {
      dialogs_.showMessage(*recusa);
      return false;
    }
    // Nor does an order with a fuel's item the note cannot tax, or a situation of the fuels on
    // an item that is none.
    if (const std::optional<QString> recusa =
            recusaDoIcmsMonofasico(db_, pedido.IDEmpresa, pedido.IDPedido)) {
      dialogs_.showMessage(*recusa);
      return false;
    }
    // Nor one with an item without its PIS and COFINS codes or its CEST, or a service in a note
    // of goods.
    if (const std::optional<QString> recusa =
            recusaDosItensDaNota(db_, pedido.IDEmpresa, pedido.IDPedido)) {
      dialogs_.showMessage(*recusa);
      return false;
    }
    // Nor one whose items' taxes miss the order's charges or the company's Simples Nacional
    // credit rate of the month, or under a setting asking another share of the difference of
    // rates than the law's. An entry may be a customer's return, whose lines take the sold note's
    // charges whatever the order's: its shares are looked at once the operator has said what the
    // note is (below).
    const bool entrada =
        !pedido.NFCe &&
        db_.execute(q("select first 1 1 from pedido_itens i where i.idpedido = :pID "
                      "and i.cancelado = 'N' and substring(i.cfop from 1 for 1) "
                      "in ('1', '2', '3')"),
                    {pedido.IDPedido})
            .next();
    if (const std::optional<QString> recusa =
            pedido.NFCe ? std::nullopt
                        : recusaDosImpostosDaNota(db_, pedido.IDEmpresa, pedido.IDPedido,
                                                  clock_.now(), entrada)) {
      dialogs_.showMessage(*recusa);
      return false;
    }
    // A note to a consumer whose items have no approximate-tax rate is made with a warning that
    // names their NCMs and the way to load the IBPT table: the note is valid without the
    // approximate taxes, and refusing it would stop every sale of a database the table has not
    // reached yet.
    if (const std::optional<QString> aviso = avisoDosTributosAproximados(
            db_, pedido.IDPedido, pedido.NFCe, executablePath_.parent_path()))
      dialogs_.warning(*aviso);
    // Every note carries the digest of the signed list of program files: without one, no note
    // is made nor takes a number.
    try {
      ResumoParaNota(*PAFECF, [this](const QString& aviso) { dialogs_.warning(aviso); });
    } catch (const std::exception& erro) {
      dialogs_.showMessage(q("A nota não foi gerada. ") + QString::fromUtf8(erro.what()));
      return false;
    }
    const QString modelo = pedido.NFCe ? q("65") : q("55");
    const int ambiente = config.Ambiente == fiscal::taProducao ? 1 : 2;
    // Outside a transaction the number is the order's at once, whatever happens to the note.
    // Inside the caller's it is kept or given back with that transaction, and taken once the
    // operator has answered, so that no workstation waits on it while a question is open.
    const bool transacaoDoChamador = db_.inTransaction();
    QString numero;
    if (!transacaoDoChamador)
      numero = NumeraPedidoNFe(db_, pedido.IDEmpresa, pedido.IDPedido, modelo, ambiente);
    if (!Dados_Pedido(pedido.IDPedido)) throw EAbort();
    ConstrutorNFe construtor(db_, dialogs_, clock_, *PAFECF, nfe, pedido, config, CdsPedidos);
    construtor.leDados();
    construtor.perguntas();
    if (const std::optional<QString> recusa = construtor.recusaDaDevolucao()) {
      dialogs_.showMessage(*recusa);
      return false;
    }
    if (entrada && !construtor.devolucaoDeCliente()) {
      if (const std::optional<QString> recusa = recusaDosImpostosDaNota(
              db_, pedido.IDEmpresa, pedido.IDPedido, clock_.now(), false)) {
        dialogs_.showMessage(*recusa);
        return false;
      }
    }
    // A customer's return moves its order's total to the note's, and its instalments with it:
    // not once one of them was settled. Its PIS and COFINS follow the company's incidence: not
    // while none is given.
    if (construtor.devolucaoDeCliente()) {
      if (const std::optional<QString> recusa = recusaDaDevolucaoSemIncidencia(
              db_, pedido.IDEmpresa, executablePath_.parent_path())) {
        dialogs_.showMessage(*recusa);
        return false;
      }
      if (const std::optional<QString> recusa = recusaDasParcelasDaDevolucao(pedido.IDPedido)) {
        dialogs_.showMessage(*recusa);
        return false;
      }
    }
    if (transacaoDoChamador)
      numero = NumeraPedidoNFe(db_, pedido.IDEmpresa, pedido.IDPedido, modelo, ambiente);
    construtor.numero(numero);
    construtor.identificacao();
    construtor.finalidade();
    construtor.destino();
    construtor.emitente();
    construtor.destinatario();
    construtor.localDeEntrega();
    construtor.autorizados();
    construtor.itens();
    construtor.devolucao();
    construtor.rateios();
    construtor.totais();
    construtor.transporte();
    construtor.cobrancaEPagamentos();
    construtor.informacoesAdicionais();
    construtor.chave();
    if (!construtor.regrasDeNegocio()) return false;
    // The references, and a customer's return's taxes, total and instalments: all of them or
    // none (the caller's transaction when there is one).
    Transaction transacao(db_);
    construtor.registraReferencias();
    if (construtor.devolucaoDeCliente() && construtor.impostosDaVenda()) {
      construtor.gravaImpostosDevolvidos();
      GravaTotalDaDevolucao(pedido.IDPedido, nfe.Total.ICMSTot.vNF);
    }
    transacao.commit();
    return true;
  } catch (const ParadaSilenciosa&) {
    return false;
  } catch (const std::exception& error) {
    dialogs_.showMessage(QString::fromUtf8(error.what()));
    return false;
  }
}

}  // namespace app
