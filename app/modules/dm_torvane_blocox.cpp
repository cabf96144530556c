// Bloco X in the main data module: the component module's writer filled with the company, the
// PAF-ECF technical data, the terminal's printer, the Reducao Z rows with the products sold
// under each totalizer, and the stock of every product; each document saved signed.

#include <QRegularExpression>
#include <QSqlQuery>

#include <filesystem>
#include <string>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/blocox/fiscal_blocox.h"

namespace app {

namespace {

namespace bx = fiscal::blocox;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

std::string u8(const QString& text) {
  return text.toStdString();
}

std::string digitos(const QString& text) {
  return SomenteNumeros(text.toStdString());
}

// A totalizer as the file names it, with the product tax situation (produtos.TRIBUTACAO; -1
// for the totalizers without products) and the rate of the products sold under it.
struct TotalizadorBlocoX {
  std::string identificacao;
  int situacao = -1;
  double aliquota = 0;
};

std::string comBrancos(const QString& codigo) {
  return u8(codigo.leftJustified(7, u' '));
}

// The identification of the `posicao`-th totalizer row from its ALIQUOTA_TRIB: the fixed codes
// of the capture, a rate of four digits (position, "T" and the digits), or a code already in
// the totalizer form of an EFD file, kept. Anything else raises bx::EFiscalBlocoX.
TotalizadorBlocoX totalizadorDoCodigo(const QString& codigo, int posicao) {
  const std::string indice = fiscal::ZeroFilledInt(2, posicao);
  static const struct {
    const char* codigo;
    int situacao;
  } isentos[] = {{"N", 3}, {"F", 1}, {"I", 0}};
  for (const auto& i : isentos) {
    if (codigo == QLatin1String(i.codigo)) return {i.codigo + indice + "    ", i.situacao, 0};
  }
  const QString maiusculo = codigo.trimmed().toUpper();
  static const struct {
    const char* codigo;
    const char* identificacao;
  } fixos[] = {{"DESC", "DT     "},
               {"ACRE", "AT     "},
               {"AT", "AT     "},
               {"CANC", "Can-T  "},
               {"OPNF", "OPNF   "}};
  for (const auto& f : fixos) {
    if (maiusculo == QLatin1String(f.codigo)) return {f.identificacao, -1, 0};
  }
  static const QRegularExpression aliquota(q("^\\d{1,4}$"));
  if (aliquota.match(codigo.trimmed()).hasMatch()) {
    const QString quatro = codigo.trimmed().rightJustified(4, u'0');
    return {indice + "T" + u8(quatro), 2, quatro.toInt() / 100.0};
  }
  // The totalizer codes of an EFD file: "01T1800" (ICMS) and "01S0500" (ISSQN) with their
  // rates; "F1", "I1", "N1" and their ISSQN forms "FS1", "IS1", "NS1"; "DT", "DS", "AT", "AS",
  // "Can-T", "Can-S", "OPNF".
  const QString efd = codigo.trimmed();
  static const QRegularExpression comAliquota(q("^\\d{2}([TS])(\\d{4})$"));
  if (const auto m = comAliquota.match(efd); m.hasMatch()) {
    return {u8(efd), m.captured(1) == u'T' ? 2 : 4, m.captured(2).toInt() / 100.0};
  }
  static const QRegularExpression semAliquota(q("^([FIN])(S?)\\d+$"));
  if (const auto m = semAliquota.match(efd); m.hasMatch() && efd.size() <= 7) {
    const QChar letra = m.captured(1).at(0);
    const int situacao = !m.captured(2).isEmpty() ? -1 : letra == u'F' ? 1 : letra == u'I' ? 0 : 3;
    return {comBrancos(efd), situacao, 0};
  }
  static const QRegularExpression operacoes(q("^(DT|DS|AT|AS|CAN-T|CAN-S|OPNF)$"));
  if (operacoes.match(maiusculo).hasMatch()) return {comBrancos(efd), -1, 0};
  throw bx::EFiscalBlocoX("Totalizador parcial desconhecido: " + u8(codigo));
}

// `arquivo` with "_" and the counter in six digits before its extension.
std::filesystem::path comContador(const std::filesystem::path& arquivo, int crz) {
  std::filesystem::path nome = arquivo.stem();
  nome += "_" + fiscal::ZeroFilledInt(6, crz);
  nome += arquivo.extension();
  return arquivo.parent_path() / nome;
}

}  // namespace

void TDmTorvane::PreencherCabecalho(bx::TFiscalBlocoX& AFiscalBlocoX) {
  Dados_Empresa(gIDEmpresa);
  Dados_DadosTecnicos();
  AFiscalBlocoX.Configuracoes.Certificados.NumeroSerie = u8(sSerial);
  AFiscalBlocoX.Configuracoes.Certificados.Senha = u8(sSenha);
  const auto empresa = [&](const char* nome) { return CdsEmpresa.fieldByName(q(nome)).asString(); };
  AFiscalBlocoX.Estabelecimento.Ie = digitos(empresa("INSCRICAO_RG"));
  AFiscalBlocoX.Estabelecimento.Cnpj = digitos(empresa("CNPJ_CPF"));
  AFiscalBlocoX.Estabelecimento.NomeEmpresarial = u8(empresa("RAZAO_SOCIAL"));
  const auto tecnico = [&](const char* nome) {
    return CdsDadosTecnicos.fieldByName(q(nome)).asString();
  };
  AFiscalBlocoX.PafECF.Versao = u8(tecnico("VERSAO"));
  AFiscalBlocoX.PafECF.NumeroCredenciamento = u8(tecnico("NR_LAUDO_TECNICO"));
  AFiscalBlocoX.PafECF.NomeComercial = u8(tecnico("DENOMINACAO"));
  AFiscalBlocoX.PafECF.NomeEmpresarialDesenvolvedor = u8(tecnico("EMPRESA"));
  AFiscalBlocoX.PafECF.CnpjDesenvolvedor = digitos(tecnico("CNPJ"));
}

std::vector<QString> TDmTorvane::GerarXMLReducao(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                                 const QString& pNomeArq) {
  bx::TFiscalBlocoX& blocoX = moduloFiscal().FiscalBlocoX1;
  PreencherCabecalho(blocoX);
  const QString caixa = PAFECF->cashRegister();
  RetornaDadosImpressora(caixa);
  std::vector<QString> gravados;
  if (!Dados_60M(pDatai, pDataf, caixa, 0)) return gravados;
  const DadosImpressoraPDV impressora = terminal().dadosImpressora();
  blocoX.ECF.NumeroFabricacao = u8(impressora.Serial);
  blocoX.ECF.Tipo = u8(impressora.TipoECF);
  blocoX.ECF.Marca = u8(impressora.MarcaECF);
  blocoX.ECF.Modelo = u8(impressora.ModeloECF);
  blocoX.ECF.Versao = u8(impressora.Versao);
  const std::filesystem::path arquivo = pNomeArq.toStdString();
  const bool varias = Cds60M.recordCount() > 1;

  bx::TFiscalBlocoX_ReducaoZ& reducao = blocoX.ReducoesZ;
  for (Cds60M.first(); !Cds60M.eof(); Cds60M.next()) {
    const auto m = [&](const char* nome) -> Field& { return Cds60M.fieldByName(q(nome)); };
    const fiscal::DateTime dia = m("DATA_MOVIMENTO").asDateTime().datePart();
    reducao.DataReferencia = dia;
    reducao.CRZ = m("CONTADOR_REDUCAO").asInteger();
    reducao.COO = m("COO_FINAL").asInteger();
    reducao.CRO = m("CONTADOR_REINICIO").asInteger();
    reducao.VendaBrutaDiaria = m("VENDA_BRUTA").asFloat();
    reducao.GT = m("GRANDE_TOTAL").asFloat();
    reducao.TotalizadoresParciais.Clear();
    Dados_60A(m("ID").asInteger());
    int posicao = 1;
    for (Cds60A.first(); !Cds60A.eof(); Cds60A.next(), ++posicao) {
      const TotalizadorBlocoX t =
          totalizadorDoCodigo(Cds60A.fieldByName(q("ALIQUOTA_TRIB")).asString(), posicao);
      bx::TFiscalBlocoX_Totalizador& totalizador = reducao.TotalizadoresParciais.Add();
      totalizador.Identificacao = t.identificacao;
      totalizador.Valor = Cds60A.fieldByName(q("TOTALIZADOR")).asFloat();
      if (t.situacao < 0) continue;
      // What the Reducao Z's printer sold under the totalizer that day: its caixa, serial and
      // company, orders and items not cancelled.
      QSqlQuery vendidos = db_.execute(
          q("select i.idproduto, i.descricao, p.unidade, "
            "coalesce(sum(i.quantidade), 0) as quantidade, "
            "coalesce(sum(i.valor_total), 0) as valor "
            "from pedido n "
            "inner join pedido_itens i on i.idpedido = n.id "
            "inner join produtos p on p.id = i.idproduto "
            "where n.data_entrega >= :pDia and n.data_entrega < :pDiaSeguinte "
            "and p.tributacao = :pTributacao and coalesce(i.aliq_icms, 0) = :pAliquota "
            "and n.coo > 0 and n.cancelado is distinct from :pCancelado "
            "and i.cancelado is distinct from :pItemCancelado "
            "and n.caixa = :pCaixa and n.numserieecf = :pSerie and n.idempresa = :pEmpresa "
            "group by i.idproduto, i.descricao, p.unidade order by i.idproduto"),
          {toQDate(dia), toQDate(dia.plusDays(1)), t.situacao, t.aliquota, q("S"), q("S"),
           m("CAIXA").asString(), m("SERIAECF").asString(), gIDEmpresa});
      while (vendidos.next()) {
        bx::TFiscalBlocoX_Produto& produto = totalizador.Produtos.Add();
        produto.Codigo.Tipo = bx::tpcProprio;
        produto.Codigo.CodigoProprio = u8(vendidos.value(0).toString());
        produto.Descricao = u8(vendidos.value(1).toString());
        produto.Unidade = u8(vendidos.value(2).toString().trimmed());
        const double quantidade = vendidos.value(3).toDouble();
        produto.Quantidade = quantidade;
        produto.ValorUnitario = quantidade != 0 ? fiscal::RoundToPowerOfTen(
                                                      -2, vendidos.value(4).toDouble() / quantidade)
                                                : 0;
      }
    }
    const std::filesystem::path destino = varias ? comContador(arquivo, reducao.CRZ) : arquivo;
    reducao.SaveToFile(destino, true);
    gravados.push_back(QString::fromStdString(destino.string()));
  }
  return gravados;
}

void TDmTorvane::GerarXMLEstoque(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                 const QString& pNomeArq) {
  bx::TFiscalBlocoX& blocoX = moduloFiscal().FiscalBlocoX1;
  TDmProdutos& produtos = moduloProdutos();
  PreencherCabecalho(blocoX);
  bx::TFiscalBlocoX_Estoque& estoque = blocoX.Estoque;
  estoque.DataReferencia = DataAtual(clock_);
  estoque.Produtos.Clear();
  produtos.Dados_Produto2(pDatai, pDataf, false);
  ClientDataSet& lista = produtos.CdsProdutos2;
  for (lista.first(); !lista.eof(); lista.next()) {
    const auto p = [&](const char* nome) -> Field& { return lista.fieldByName(q(nome)); };
    bx::TFiscalBlocoX_Produto& produto = estoque.Produtos.Add();
    produto.Codigo.Tipo = bx::tpcProprio;
    produto.Codigo.CodigoProprio = std::to_string(p("ID").asInteger());
    produto.Descricao = u8(p("DESCRICAO").asString());
    produto.ValorUnitario = p("PRECO_VENDA").asFloat();
    produto.Ippt = p("IPPT").asString() == QLatin1String("T") ? bx::ipptTerceiros : bx::ipptProprio;
    switch (p("TRIBUTACAO").asInteger()) {
      case 0:
        produto.SituacaoTributaria = bx::stIsento;
        break;
      case 1:
        produto.SituacaoTributaria = bx::stSubstTributaria;
        break;
      case 2:
        produto.SituacaoTributaria = bx::stTributado;
        break;
      case 3:
        produto.SituacaoTributaria = bx::stNaoTributado;
        break;
      case 4:
        produto.SituacaoTributaria = bx::stISSQN;
        break;
      default:
        break;
    }
    produto.Aliquota = p("ALIQUOTA_ICMS").asFloat();
    produto.Unidade = u8(p("UNIDADE").asString().trimmed());
    // The day stock recorded at the day's closing, else the product's own stock; kept with its
    // decimals (the file writes three), so nothing is rounded.
    produto.Quantidade = produtos.Dados_Estoque(p("ID").asInteger(), gIDEmpresa)
                             ? produtos.CdsEstoque.fieldByName(q("ESTOQUE_DIA")).asFloat()
                             : p("ESTOQUE").asFloat();
    produto.IndicadorArredondamento = false;
  }
  estoque.SaveToFile(pNomeArq.toStdString(), true);
}

}  // namespace app
