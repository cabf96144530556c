#include "app/routines/impostos_do_item.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/routines/aliquota_do_destino.h"
#include "app/routines/devolucao.h"
#include "app/routines/regime_da_empresa.h"
#include "app/routines/situacao_do_icms.h"
#include "fiscal/base/codes/state_tables.h"

namespace app {

namespace {

using fiscal::Money;

// `rate` percent of `base` on a note: rounded to the cent from the exact decimal product, an
// exact half away from zero (0,045 gives 0,05), as the NF-e's validation accepts.
Money percentual(Money base, double rate) {
  return base.times(rate / 100, 2);
}

// `rate` percent of `base` on a coupon: cut at two decimals, as the fiscal printer computes it.
Money percentualDoCupom(Money base, double rate) {
  return base.times(rate / 100).truncated(2);
}

bool umDe(const QString& situacao, std::initializer_list<const char*> codigos) {
  return std::any_of(codigos.begin(), codigos.end(),
                     [&](const char* codigo) { return situacao == QLatin1String(codigo); });
}

Money maiorQueZero(Money valor) {
  return std::max(valor, Money());
}

// The situation the item's taxes follow: the CSOSN of a Simples Nacional note, otherwise the two
// digits of the CST.
QString situacaoDoItem(const OperacaoDoItem& operacao, const QString& cst, const QString& csosn) {
  return operacao.crt == 1 && operacao.notaFiscal ? csosn.trimmed() : cstSemOrigem(cst);
}

// The situations whose own ICMS base takes the item's reduction.
bool situacaoComBaseReduzida(const QString& situacao) {
  return umDe(situacao, {"20", "51", "70", "90", "900"});
}

// The value of an NF-e item's operation: the goods net of their discount, with the charges the
// buyer pays on them (LC 87/1996 art. 13 §1 II).
Money operacaoComEncargosDoItem(const ValoresDoItem& valores) {
  return valores.produtos - valores.desconto + valores.outros + valores.frete + valores.seguro;
}

// A coupon's item (no NF-e): the product's own rates over the item's value less the product's
// reduction, ICMS for 00, 10 and 20 and ST (without deduction) for 10, 60 and 70, as the coupon
// routines and their files have always read them.
void impostosDoCupom(const CadastroFiscalDoItem& c, Money valor, ImpostosDoItem& r) {
  const Money base = c.reducaoBase > 0 ? percentualDoCupom(valor, 100 - c.reducaoBase) : valor;
  r.reducaoBase = c.reducaoBase;
  if (umDe(r.situacao, {"00", "10", "20"})) {
    r.baseIcms = base;
    r.aliquotaIcms = c.aliquota;
    r.valorIcms = percentualDoCupom(base, c.aliquota);
  }
  if (umDe(r.situacao, {"10", "60", "70"})) {
    r.st = true;
    r.mva = c.mva;
    r.baseSt = base + base.times(c.mva / 100);
    r.aliquotaSt = c.aliquota;
    r.valorSt = percentualDoCupom(r.baseSt, c.aliquota);
  }
}

// The reasons of desoneration the layout accepts for each situation's group.
bool motivoAceito(const QString& situacao, const QString& motivo) {
  if (umDe(situacao, {"20", "70", "90"})) return umDe(motivo, {"3", "9", "12"});
  if (situacao == QLatin1String("30")) return umDe(motivo, {"6", "7", "9"});
  return umDe(motivo, {"1", "3", "4", "5", "6", "7", "8", "9", "10", "11", "16", "90"});
}

// The benefit code of the row on every item, and, for a situation that may be desonerated (20,
// 30, 40, 41, 50, 70, 90) with a reason on its row, the ICMS the operation would bear at the
// row's rate over its whole base, less what the item charges. Refuses a reason the situation's
// group does not accept: the authority would reject the note.
std::optional<QString> desoneracaoDoItem(bool simples, const CadastroFiscalDoItem& c,
                                         Money baseCheia, ImpostosDoItem& r) {
  r.beneficio = c.beneficio.trimmed();
  const QString motivo = c.motivoDesoneracao.trimmed();
  if (simples || motivo.isEmpty() || !umDe(r.situacao, {"20", "30", "40", "41", "50", "70", "90"}))
    return std::nullopt;
  if (!motivoAceito(r.situacao, motivo)) {
    return QStringLiteral(
               "tem o motivo de desoneração %1, que a situação %2 não aceita: corrija o campo "
               "\"Motivo da desoneração\" da linha de %3 no cadastro do produto, aba das "
               "alíquotas por estado")
        .arg(motivo, r.situacao, c.ufDestino.trimmed());
  }
  const Money proprio = umDe(r.situacao, {"20", "70", "90"}) ? r.valorIcms : Money();
  r.icmsDesonerado = maiorQueZero(percentual(baseCheia, c.aliquota) - proprio);
  if (r.icmsDesonerado.isZero()) return std::nullopt;
  r.motivoDesoneracao = motivo;
  r.deduzDesoneracao = desoneracaoDeduzDoPreco(motivo);
  return std::nullopt;
}

}  // namespace

QString textoDoValor(Money valor) {
  return valor.isZero() ? QString() : QString::fromStdString(valor.toXml(4));
}

Money valorDoTexto(const QString& texto) {
  return Money::parse(texto.trimmed().toStdString()).value_or(Money());
}

bool vendaPorNFe(int tipoPedido, const QString& modelo) {
  return tipoPedido == 0 && modelo.trimmed() == QLatin1String("55");
}

Money valorDosProdutos(Money quantidade, Money preco) {
  __extension__ using Wide = __int128;
  const Wide produto = static_cast<Wide>(quantidade.units()) * preco.units();  // eight decimals
  constexpr Wide kMeio = 500000;
  const Wide emCentavos = (produto >= 0 ? produto + kMeio : produto - kMeio) / 1000000;
  return Money::fromUnits(static_cast<std::int64_t>(emCentavos * 100));
}

ValoresDoItem valoresDoItem(ClientDataSet& item) {
  const auto f = [&](const char* name) -> Field& {
    return item.fieldByName(QString::fromLatin1(name));
  };
  const auto doTexto = [&](const char* name) { return valorDoTexto(f(name).asString()); };
  ValoresDoItem valores;
  valores.produtos = valorDosProdutos(f("QUANTIDADE").asMoney(), f("VALOR").asMoney());
  valores.desconto = (f("DESCONTO").asMoney() + f("DESCONTO_TOTAL").asMoney()).rounded(2) +
                     doTexto("RATEIO_DESCONTO");
  valores.outros = f("ACRESCIMO").asMoney().rounded(2) + doTexto("RATEIO_OUTROS");
  valores.frete = doTexto("RATEIO_FRETE");
  valores.seguro = doTexto("RATEIO_SEGURO");
  valores.totalDoCupom = Money::fromDouble(f("VALOR").asFloat() * f("QUANTIDADE").asFloat() -
                                           f("DESCONTO").asFloat() + f("ACRESCIMO").asFloat());
  return valores;
}

Money baseSemReducao(const OperacaoDoItem& operacao, const ValoresDoItem& valores, Money valorIpi) {
  if (!operacao.notaFiscal) return valores.totalDoCupom;
  return operacaoComEncargosDoItem(valores) + (operacao.consumidorFinal ? valorIpi : Money());
}

Money baseReduzidaDoItem(const OperacaoDoItem& operacao, const ValoresDoItem& valores,
                         const IcmsGuardadoDoItem& guardado) {
  if (guardado.reducaoBase <= 0 || guardado.baseIcms <= Money() ||
      !situacaoComBaseReduzida(situacaoDoItem(operacao, guardado.cst, guardado.csosn)))
    return Money();
  return baseSemReducao(operacao, valores, guardado.valorIpi) - guardado.baseIcms;
}

double margemDaSt(const OperacaoDoItem& operacao, const CadastroFiscalDoItem& c,
                  double aliquotaDestino) {
  if (!operacao.interestadual || c.aliquota <= 0 || aliquotaDestino <= c.aliquota) return c.mva;
  if (c.mvaAjustada > 0) return c.mvaAjustada;
  const double ajustada =
      ((1 + c.mva / 100) * (1 - c.aliquota / 100) / (1 - aliquotaDestino / 100) - 1) * 100;
  return std::round(ajustada * 100) / 100;
}

bool desoneracaoDeduzDoPreco(const QString& motivo) {
  return umDe(motivo.trimmed(), {"6", "7", "8"});
}

std::optional<QString> recusaDesoneracaoDaLinha(const QString& motivo, const QString& beneficio) {
  const QString m = motivo.trimmed();
  if (!m.isEmpty() &&
      !umDe(m, {"1", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "90"})) {
    return QStringLiteral(
               "O motivo da desoneração %1 não existe na tabela da NF-e: use 1 (táxi), 3 (uso na "
               "agropecuária), 4 (frotista/locadora), 5 (diplomático/consular), 6 (Amazônia "
               "Ocidental e áreas de livre comércio), 7 (SUFRAMA), 8 (órgão público), 9 (outros), "
               "10 ou 11 (deficiente), 12 (órgão de fomento), 16 (Olimpíadas) ou 90 (solicitado "
               "pelo Fisco), ou deixe o campo \"Motivo da desoneração\" vazio.")
        .arg(m);
  }
  const qsizetype tamanho = beneficio.trimmed().size();
  if (tamanho != 0 && tamanho != 8 && tamanho != 10) {
    return QStringLiteral(
               "O código de benefício \"%1\" tem %2 caracteres: a NF-e aceita 8 ou 10. Corrija o "
               "campo \"Código de benefício\" ou deixe-o vazio.")
        .arg(beneficio.trimmed())
        .arg(tamanho);
  }
  return std::nullopt;
}

InscricaoDoDestinatario inscricaoDoDestinatario(const QString& cnpjCpf, const QString& inscricao,
                                                const QString& uf) {
  const auto digitos = [](const QString& text) {
    qsizetype n = 0;
    for (const QChar c : text)
      if (c.isDigit()) ++n;
    return n;
  };
  const QString inscrita = inscricao.trimmed();
  const bool empresa = digitos(cnpjCpf) >= 12;
  // A person's "ISENTO" only says that it has no registration: it pays no ICMS (and is owed the
  // destination's share in a sale from another state), where a company may be a taxpayer exempt
  // from registration.
  if (inscrita.compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0)
    return empresa ? InscricaoDoDestinatario::isento : InscricaoDoDestinatario::naoContribuinte;
  if (digitos(inscrita) == 0) return InscricaoDoDestinatario::naoContribuinte;
  if (empresa) return InscricaoDoDestinatario::contribuinte;
  return fiscal::InscricaoEstadualValida(inscrita.toStdString(), uf.trimmed().toStdString())
             ? InscricaoDoDestinatario::contribuinte
             : InscricaoDoDestinatario::naoContribuinte;
}

bool consumidorFinal(const QString& escolha, InscricaoDoDestinatario inscricao) {
  if (inscricao == InscricaoDoDestinatario::naoContribuinte) return true;
  const QString escolhida = escolha.trimmed().toUpper();
  if (escolhida == QLatin1String("S")) return true;
  if (escolhida == QLatin1String("N")) return false;
  return inscricao == InscricaoDoDestinatario::isento;
}

IpiDaOperacao ipiDaOperacao(const OperacaoDoItem& operacao, const QString& cfop,
                            const QString& uf) {
  // A coupon keeps the product's rate, as the coupon routines always read it.
  if (!operacao.notaFiscal) return IpiDaOperacao::cobrado;
  if (operacao.crt == 1 || operacao.crt == 2) return IpiDaOperacao::nenhum;
  if (operacao.exterior || vendaAoExterior(cfop)) return IpiDaOperacao::imune;
  if (vendaAZonaFranca(operacao, cfop, uf)) return IpiDaOperacao::isento;
  return IpiDaOperacao::cobrado;
}

bool vendaAZonaFranca(const OperacaoDoItem& operacao, const QString& cfop, const QString& uf) {
  const QString codigo = cfop.trimmed();
  return operacao.notaFiscal && operacao.suframa && codigo.size() == 4 &&
         (codigo.startsWith(u'5') || codigo.startsWith(u'6')) &&
         (codigo.mid(1) == u"109" || codigo.mid(1) == u"110") &&
         !enquadramentoIpiDaZonaFranca(uf).isEmpty();
}

QString enquadramentoIpiDaZonaFranca(const QString& uf) {
  static const std::pair<const char*, const char*> kAreas[] = {
      {"AM", "336"}, {"RO", "342"}, {"RR", "343"}, {"AP", "344"}, {"AC", "345"}};
  for (const auto& [estado, codigo] : kAreas) {
    if (uf.trimmed().compare(QLatin1String(estado), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(codigo);
  }
  return {};
}

bool vendaSemStAoConsumidor(const OperacaoDoItem& operacao) {
  return operacao.notaFiscal && !operacao.codigosDoOperador && operacao.consumidorFinal &&
         (!operacao.interestadual || operacao.naoContribuinte);
}

QString situacaoSemSt(const QString& situacao, double reducaoBase) {
  const QString s = situacao.trimmed();
  const bool reduz = reducaoBase > 0;
  if (s == QLatin1String("10") || s == QLatin1String("70"))
    return reduz ? QStringLiteral("20") : QStringLiteral("00");
  if (s == QLatin1String("30")) return QStringLiteral("40");
  if (s == QLatin1String("201")) return QStringLiteral("101");
  if (s == QLatin1String("202")) return QStringLiteral("102");
  if (s == QLatin1String("203")) return QStringLiteral("103");
  return s;
}

QString cfopPeloComprador(const QString& cfop, bool naoContribuinteDeOutroEstado, bool st) {
  const QString codigo = cfop.trimmed();
  if (codigo.size() != 4 || !(codigo.startsWith(u'5') || codigo.startsWith(u'6'))) return codigo;
  const QString operacao = codigo.mid(1);
  const bool producao = umDe(operacao, {"101", "107", "401"});
  const bool revenda = umDe(operacao, {"102", "108", "403"});
  if (!producao && !revenda) return codigo;
  // 6107 and 6108 exist only to another state; a row of this state keeps its own.
  const bool outroEstado = codigo.startsWith(u'6');
  if (naoContribuinteDeOutroEstado && outroEstado)
    return producao ? QStringLiteral("6107") : QStringLiteral("6108");
  const QString destino = codigo.left(1);
  if (st) return destino + (producao ? QStringLiteral("401") : QStringLiteral("403"));
  return destino + (producao ? QStringLiteral("101") : QStringLiteral("102"));
}

Money parteDiferida(Money valor, double diferimento) {
  return percentual(valor, diferimento);
}

double partilhaDoDestino(int ano) {
  if (ano >= 2019) return 100;
  if (ano <= 2015) return 20;
  return 20 + 20.0 * (ano - 2015);  // 2016 40, 2017 60, 2018 80
}

std::optional<int> origemDaSituacao(const QString& cst) {
  const QString plain = cst.trimmed();
  if (plain.size() != 3 || plain.at(0) < u'0' || plain.at(0) > u'8') return std::nullopt;
  return plain.at(0).unicode() - u'0';
}

ResultadoImpostosDoItem calculaImpostosDoItem(const OperacaoDoItem& operacao,
                                              const CadastroFiscalDoItem& c,
                                              const ValoresDoItem& valores) {
  ResultadoImpostosDoItem resultado;
  ImpostosDoItem& r = resultado.impostos;
  const bool simples = operacao.crt == 1;
  r.origem = origemDaSituacao(c.cst).value_or(origemDaSituacao(c.cstDoProduto).value_or(0));
  r.situacao = situacaoDoItem(operacao, c.cst, c.csosn);
  r.cst = c.cst.trimmed();
  r.csosn = c.csosn.trimmed();
  r.cfop = c.cfop.trimmed();

  // The ST the product is registered with, and whether this sale leaves it out.
  const bool stRegistrado =
      simples ? umDe(r.situacao, {"201", "202", "203"}) ||
                    (r.situacao == QLatin1String("900") && (c.mva > 0 || c.aliquotaSt > 0))
              : umDe(r.situacao, {"10", "30", "70"}) ||
                    (r.situacao == QLatin1String("90") && (c.mva > 0 || c.aliquotaSt > 0));
  const bool semSt = stRegistrado && vendaSemStAoConsumidor(operacao);
  if (semSt) {
    r.situacao = situacaoSemSt(r.situacao, c.reducaoBase);
    if (simples && operacao.notaFiscal) {
      r.csosn = r.situacao;
    } else {
      r.cst = (r.cst.size() == 3 ? r.cst.left(1) : QString()) + r.situacao;
    }
  }
  if (operacao.notaFiscal && !operacao.codigosDoOperador) {
    r.cfop = cfopPeloComprador(c.cfop, operacao.interestadual && operacao.naoContribuinte,
                               stRegistrado && !semSt);
  }
  if (r.cfop != c.cfop.trimmed() || semSt) {
    const QString situacaoAntes = simples ? c.csosn.trimmed() : c.cst.trimmed();
    const QString situacaoAgora = simples ? r.csosn : r.cst;
    resultado.aviso =
        (semSt ? QStringLiteral("Venda a consumidor final: o item sai sem substituição "
                                "tributária, que só se retém para as operações seguintes (LC "
                                "87/1996, arts. 6º e 8º), ")
               : QStringLiteral("O CFOP segue o comprador (%1): ")
                     .arg(operacao.interestadual && operacao.naoContribuinte
                              ? QStringLiteral("não contribuinte de outro estado")
                              : QStringLiteral("contribuinte ou operação no estado"))) +
        QStringLiteral("situação %1 e CFOP %2 em vez de %3 e %4 do cadastro do produto.")
            .arg(situacaoAgora, r.cfop, situacaoAntes, c.cfop.trimmed());
  }
  const bool zonaFranca = vendaAZonaFranca(operacao, r.cfop, c.ufDestino);

  const Money operacaoComEncargos = operacaoComEncargosDoItem(valores);

  const Money valorDaOperacao = operacao.notaFiscal ? operacaoComEncargos : valores.totalDoCupom;
  switch (ipiDaOperacao(operacao, r.cfop, c.ufDestino)) {
    case IpiDaOperacao::cobrado:
      if (c.aliquotaIpi <= 0) break;
      // The codes this rule gives an exit without the tax (an export's, the Zona Franca's) are
      // never kept on one that charges it.
      r.cstIpi = c.cstIpi.trimmed().isEmpty() || c.cstIpi.trimmed() == kCstIpiImune ||
                         c.cstIpi.trimmed() == kCstIpiIsento
                     ? QStringLiteral("50")
                     : c.cstIpi.trimmed();
      r.aliquotaIpi = c.aliquotaIpi;
      r.baseIpi = valorDaOperacao;
      r.valorIpi = operacao.notaFiscal ? percentual(r.baseIpi, c.aliquotaIpi)
                                       : percentualDoCupom(r.baseIpi, c.aliquotaIpi);
      break;
    case IpiDaOperacao::imune:
      // The product is taxed at home: its export goes out as an immune exit, with nothing.
      if (c.aliquotaIpi > 0) r.cstIpi = kCstIpiImune;
      break;
    case IpiDaOperacao::isento:
      // Exempt in the Zona Franca or the free trade area: nothing in any base or total.
      if (c.aliquotaIpi > 0) {
        r.cstIpi = kCstIpiIsento;
        r.enquadramentoIpi = enquadramentoIpiDaZonaFranca(c.ufDestino);
      }
      break;
    case IpiDaOperacao::nenhum:
      break;
  }
  // PIS and COFINS over the revenue: never the ICMS's reduced base, nor the IPI or the ST the
  // seller only passes on.
  RegimePisCofins regime{operacao.crt != 3, operacao.incidenciaPisCofins};
  regime.notaFiscal = operacao.notaFiscal;
  regime.zonaFranca = zonaFranca;
  r.pisCofins = pisCofinsDoItem(c.cstPis, c.cstCofins, c.aliquotaPis, c.aliquotaCofins,
                                valorDaOperacao.toDouble(), r.cfop, regime);

  if (!operacao.notaFiscal) {
    impostosDoCupom(c, baseSemReducao(operacao, valores, r.valorIpi), r);
    return resultado;
  }

  const QString& s = r.situacao;
  const bool proprio = simples ? s == QLatin1String("900") && c.aliquota > 0
                               : umDe(s, {"00", "10", "20", "51", "70"}) ||
                                     (s == QLatin1String("90") && c.aliquota > 0);
  const bool temSt = stRegistrado && !semSt;
  // The own ICMS the ST deducts: the one the note charges, or, in the Simples Nacional, the one
  // the operation would bear under the normal regime; none in an exempt operation (30).
  const bool deduzProprio = proprio || (simples && temSt);
  const bool reduzida = situacaoComBaseReduzida(s);

  // Inside the state the poverty fund is the state's own, inside the rate or apart from it; in a
  // sale to another state it is the destination's, and never the own operation's.
  const bool fcpDentro = !operacao.interestadual && c.fcp > 0 && c.fcpEmbutido;
  const bool fcpAParte = !operacao.interestadual && c.fcp > 0 && !c.fcpEmbutido;

  const Money baseCheia = baseSemReducao(operacao, valores, r.valorIpi);
  const double reducao = reduzida ? c.reducaoBase : 0;
  const Money baseIcms = reducao > 0 ? percentual(baseCheia, 100 - reducao) : baseCheia;
  const double aliquota = c.aliquota + (fcpDentro ? c.fcp : 0);
  const Money icmsDaOperacao = percentual(baseIcms, aliquota);
  const Money fcpDaOperacao = fcpAParte ? percentual(baseIcms, c.fcp) : Money();

  if (proprio) {
    r.baseIcms = baseIcms;
    r.aliquotaIcms = aliquota;
    r.reducaoBase = reducao;
    if (s == QLatin1String("51")) {
      r.diferimento = c.diferimento;
      r.icmsOperacao = icmsDaOperacao;
      r.icmsDiferido = parteDiferida(icmsDaOperacao, c.diferimento);
      r.valorIcms = icmsDaOperacao - r.icmsDiferido;
    } else {
      r.valorIcms = icmsDaOperacao;
    }
    if (fcpAParte) {
      r.fcp = c.fcp;
      r.baseFcp = baseIcms;
      r.valorFcp = fcpDaOperacao;
      if (s == QLatin1String("51")) {
        // The deferral takes the fund charged apart as it takes the tax.
        r.valorFcpDiferido = parteDiferida(fcpDaOperacao, c.diferimento);
        r.valorFcpEfetivo = fcpDaOperacao - r.valorFcpDiferido;
      }
    } else if (fcpDentro) {
      r.fcp = c.fcp;
      r.valorFcp = percentual(baseIcms, c.fcp);
    }
  }

  if (temSt) {
    double aliquotaSt = c.aliquotaSt > 0          ? c.aliquotaSt
                        : !operacao.interestadual ? c.aliquota
                                                  : c.aliquotaInternaDestino;
    if (aliquotaSt <= 0) {
      resultado.recusa = faltaAliquotaDoDestino(c.ufDestino);
      return resultado;
    }
    const double mva = margemDaSt(operacao, c, aliquotaSt);
    if (c.fcp > 0 && c.fcpEmbutido) aliquotaSt += c.fcp;
    // The ST base: the operation with its IPI and charges, plus the added value margin, less
    // its own reduction (LC 87/1996 art. 8 II).
    const Money comMargem = (operacaoComEncargos + r.valorIpi).times(1 + mva / 100, 2);
    r.st = true;
    r.mva = mva;
    r.reducaoBaseSt = c.reducaoBaseSt;
    r.aliquotaSt = aliquotaSt;
    r.baseSt = c.reducaoBaseSt > 0 ? percentual(comMargem, 100 - c.reducaoBaseSt) : comMargem;
    const Money deducao = deduzProprio ? (proprio ? r.valorIcms : icmsDaOperacao) : Money();
    r.valorSt = maiorQueZero(percentual(r.baseSt, aliquotaSt) - deducao);
    if (c.fcp > 0 && !c.fcpEmbutido) {
      r.fcpSt = c.fcp;
      r.baseFcpSt = r.baseSt;
      r.valorFcpSt =
          maiorQueZero(percentual(r.baseSt, c.fcp) - (deduzProprio ? fcpDaOperacao : Money()));
    }
  }

  if (simples && umDe(s, {"101", "201"})) {
    // LC 123/2006 art. 23 §1: the rate of the month over the value of the operation.
    r.aliquotaCreditoSn = c.aliquotaCreditoSn;
    r.creditoSn = percentual(operacaoComEncargos, c.aliquotaCreditoSn);
  }

  if (operacao.interestadual && operacao.consumidorFinal && operacao.naoContribuinte) {
    // Every item of such a sale carries the destination's group; amounts where the operation
    // bears ICMS: the destination's fund, and the difference between the destination's internal
    // rate and the interstate one, the destination's whole since 2019 (EC 87/2015).
    // A company of the Simples Nacional gives the destination no share (STF ADI 5464 suspended
    // clause 9 of Convênio ICMS 93/2015): the group with zeros.
    r.partilha = true;
    if (proprio && s != QLatin1String("51") && !simples) {
      r.baseDestino = baseIcms;
      r.aliquotaInterna = c.aliquotaSt > 0 ? c.aliquotaSt : c.aliquotaInternaDestino;
      if (r.aliquotaInterna <= 0) {
        resultado.recusa = faltaAliquotaDoDestino(c.ufDestino);
        return resultado;
      }
      r.percentualDestino = partilhaDoDestino(operacao.ano);
      if (c.fcp > 0) {
        r.fcp = c.fcp;
        r.valorFcpDestino = percentual(baseIcms, c.fcp);
      }
      if (r.aliquotaInterna > c.aliquota) {
        r.diferencial = r.aliquotaInterna - c.aliquota;
        const Money diferenca = percentual(baseIcms, r.diferencial);
        r.valorDestino = percentual(diferenca, r.percentualDestino);
        r.valorRemetente = diferenca - r.valorDestino;
      }
    }
  }
  // A note's contributions leave out the ICMS it states (baseSemIcms); an embedded fund is the
  // item's value of the fund without a base of its own, less the part a deferral (51) takes of it
  // as it takes the tax: what is left of it is what the stated ICMS holds.
  const Money fcpNoIcms =
      r.baseFcp.isZero() ? r.valorFcp - parteDiferida(r.valorFcp, r.diferimento) : Money();
  r.pisCofins = sobreABase(
      r.pisCofins,
      baseSemIcms(valorDaOperacao, r.valorIcms, fcpNoIcms, r.valorDestino + r.valorRemetente)
          .toDouble(),
      regime);
  if (auto recusa = desoneracaoDoItem(simples, c, baseCheia, r)) resultado.recusa = recusa;
  return resultado;
}

std::map<int, fiscal::ParteDoItem> RateioDosEncargos(fiscal::EncargosDoPedido encargos,
                                                     std::vector<ItemDoRateio> itens) {
  std::sort(itens.begin(), itens.end(),
            [](const ItemDoRateio& a, const ItemDoRateio& b) { return a.id < b.id; });
  std::vector<Money> pesos;
  encargos.descontoJaRateado = Money();
  for (const ItemDoRateio& item : itens) {
    pesos.push_back(valorDosProdutos(item.quantidade, item.preco));
    encargos.descontoJaRateado += item.descontoJaRateado;
  }
  const std::vector<fiscal::ParteDoItem> partes = fiscal::RateioDoPedido(encargos, pesos);
  std::map<int, fiscal::ParteDoItem> porItem;
  for (std::size_t i = 0; i < itens.size(); ++i)
    porItem[itens[i].id] = partes[i];
  return porItem;
}

namespace {

Money dinheiro(const QVariant& value) {
  return Money::fromDouble(value.toDouble());
}

Money dinheiroDoTexto(const QVariant& value) {
  return valorDoTexto(value.toString());
}

const QString kAtualizeOsImpostos = QStringLiteral(
    "atualize os impostos dos itens (botão direito no pedido, \"Atualizar PIS/COFINS dos "
    "Itens\", ou emissor-pedido impostos %1) e gere a nota de novo");

}  // namespace

std::optional<QString> recusaDosImpostosDaNota(const Database& database, int empresa, int pedido,
                                               fiscal::DateTime agora, bool encargosDaVenda) {
  // The order, the company and the order's items by their primary key and
  // IX_PEDIDO_ITENS_IDPEDIDO, as the note reads them.
  QSqlQuery p = database.execute(
      QStringLiteral("select p.id, p.desconto, p.acrescimo, p.outras_despesas, "
                     "p.valor_frete, p.valor_seguro, p.uf_end_entrega, p.cnpjcpf, p.inscest, "
                     "p.consumidor_final from pedido p where p.id = ?"),
      {pedido});
  if (!p.next()) return std::nullopt;
  QSqlQuery e = database.execute(
      QStringLiteral("select e.crt, e.uf, c.perc_patiilha_difal, e.aliq_credito_sn, "
                     "e.mes_credito_sn from empresa e "
                     "left join config c on c.id_empresa = e.id where e.id = ?"),
      {empresa});
  if (!e.next()) return std::nullopt;
  const fiscal::DateTimeParts hoje = agora.parts();
  const QString mes =
      QStringLiteral("%1/%2").arg(hoje.month, 2, 10, QLatin1Char('0')).arg(hoje.year);

  const QString uf = p.value(6).toString().trimmed();
  const bool outroEstado = OperacaoInterestadual(uf, e.value(1).toString());
  const bool consumidorDeOutroEstado =
      outroEstado && inscricaoDoDestinatario(p.value(7).toString(), p.value(8).toString(), uf) ==
                         InscricaoDoDestinatario::naoContribuinte;
  const double partilhaPedida = e.value(2).toDouble();
  if (consumidorDeOutroEstado && partilhaPedida > 0 &&
      partilhaPedida != partilhaDoDestino(hoje.year)) {
    return QStringLiteral(
               "A configuração da empresa, no campo \"Partilha do DIFAL (%)\" guardado por uma "
               "versão anterior, pede %1% do diferencial de alíquotas para o estado de destino, "
               "e a lei (EC 87/2015) dá %2% ao destino numa nota de %3. Aplique de novo o "
               "arquivo da empresa (emissor-criabanco --pasta PASTA_DO_PROGRAMA --empresa "
               "ARQUIVO), que apaga esse percentual, e gere a nota do pedido %4 de novo.")
        .arg(partilhaPedida)
        .arg(partilhaDoDestino(hoje.year))
        .arg(hoje.year)
        .arg(pedido);
  }

  const QDate mesDoCredito = e.value(4).toDate();
  const double creditoDoMes = mesDoCredito.isValid() && mesDoCredito.year() == hoje.year &&
                                      mesDoCredito.month() == static_cast<int>(hoje.month)
                                  ? e.value(3).toDouble()
                                  : 0;
  const bool simples = regimeDaNota(e.value(0).toString()) == fiscal::crtSimplesNacional;

  QSqlQuery i = database.execute(
      QStringLiteral("select i.id, i.descricao, i.quantidade, i.valor, i.desconto_total, "
                     "i.rateio_desconto, i.rateio_outros, i.rateio_frete, i.rateio_seguro, "
                     "i.csosn, i.aliq_cred_sn, i.idproduto, i.cst, i.base_icms, "
                     "i.aliq_interno, i.base_icms_st, i.aliq_icms_st from pedido_itens i "
                     "where i.idpedido = ? and i.cancelado = 'N' order by i.id"),
      {pedido});
  struct Guardado {
    QString descricao, csosn;
    fiscal::ParteDoItem parte;
    Money credito;
    int produto = 0;
    // It needs the destination's internal rate and was stored without one.
    bool semAliquotaDoDestino = false;
  };
  std::vector<ItemDoRateio> rateio;
  std::map<int, Guardado> guardados;
  while (i.next()) {
    const int id = i.value(0).toInt();
    rateio.push_back(
        {id, Money::fromDouble(i.value(2).toDouble()), dinheiro(i.value(3)), dinheiro(i.value(4))});
    guardados[id] = {i.value(1).toString().trimmed(),
                     i.value(9).toString().trimmed(),
                     {dinheiroDoTexto(i.value(5)), dinheiroDoTexto(i.value(6)),
                      dinheiroDoTexto(i.value(7)), dinheiroDoTexto(i.value(8))},
                     dinheiroDoTexto(i.value(10)),
                     i.value(11).toInt()};
    // The share of a consumer's state where the item charges its own ICMS (51 defers it), and
    // the ST of a sale to another state: each at the destination's rate.
    const bool partilhaSemAliquota =
        consumidorDeOutroEstado && !simples && dinheiro(i.value(13)) > Money() &&
        cstSemOrigem(i.value(12).toString()) != QLatin1String("51") && i.value(14).toDouble() <= 0;
    const bool stSemAliquota =
        outroEstado && dinheiro(i.value(15)) > Money() && i.value(16).toDouble() <= 0;
    guardados[id].semAliquotaDoDestino = partilhaSemAliquota || stSemAliquota;
  }
  const std::map<int, fiscal::ParteDoItem> partes =
      RateioDosEncargos({dinheiro(p.value(1)),
                         {},
                         dinheiro(p.value(2)) + dinheiro(p.value(3)),
                         dinheiro(p.value(4)),
                         dinheiro(p.value(5))},
                        rateio);
  int numero = 0;
  for (const auto& [id, guardado] : guardados) {
    ++numero;
    const fiscal::ParteDoItem& devido = partes.at(id);
    const fiscal::ParteDoItem& tem = guardado.parte;
    if (!encargosDaVenda && (devido.desconto != tem.desconto || devido.outros != tem.outros ||
                             devido.frete != tem.frete || devido.seguro != tem.seguro)) {
      return QStringLiteral(
                 "Os impostos do item %1 (%2) do pedido %3 foram calculados sem o desconto, as "
                 "despesas, o frete ou o seguro que o pedido tem agora: ")
                 .arg(numero)
                 .arg(guardado.descricao)
                 .arg(pedido) +
             kAtualizeOsImpostos.arg(pedido) + u'.';
    }
    if (guardado.semAliquotaDoDestino) {
      return QStringLiteral("O item %1 do pedido %2, produto %3 (%4), ")
                 .arg(numero)
                 .arg(pedido)
                 .arg(guardado.produto)
                 .arg(guardado.descricao) +
             faltaAliquotaDoDestino(uf) + QStringLiteral("; depois ") +
             kAtualizeOsImpostos.arg(pedido) + u'.';
    }
    const bool daCredito =
        guardado.csosn == QLatin1String("101") || guardado.csosn == QLatin1String("201");
    if (simples && daCredito && creditoDoMes <= 0) {
      return QStringLiteral(
                 "O item %1 (%2) do pedido %3 é do CSOSN %4, que dá ao comprador o crédito do "
                 "ICMS, e a empresa não tem a alíquota de crédito do Simples Nacional do mês "
                 "%5: informe-a no cadastro da empresa, campos \"Alíquota de crédito do ICMS "
                 "(Simples Nacional)\" e \"Mês da alíquota de crédito\", ")
                 .arg(numero)
                 .arg(guardado.descricao)
                 .arg(pedido)
                 .arg(guardado.csosn, mes) +
             kAtualizeOsImpostos.arg(pedido) + u'.';
    }
    if (simples && daCredito && guardado.credito != Money::fromDouble(creditoDoMes)) {
      return QStringLiteral(
                 "O crédito do ICMS do item %1 (%2) do pedido %3 foi calculado com outra "
                 "alíquota que a do Simples Nacional do mês %4 no cadastro da empresa: ")
                 .arg(numero)
                 .arg(guardado.descricao)
                 .arg(pedido)
                 .arg(mes) +
             kAtualizeOsImpostos.arg(pedido) + u'.';
    }
  }
  return std::nullopt;
}

}  // namespace app
