// The Sintegra records written as text: each routine formats its records with the Sintegra field
// formats and appends them to sArquivo, counting them in the auxiliary module's CdsRegAuxVP.
// Every query binds its values, keeps to the current company and takes a period's last day whole.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/sintegra_produtos.h"
#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/sintegra/sintegra_formatos.h"

namespace app {

namespace {

namespace s = fiscal::sintegra;

QString q(const char* sql) {
  return QString::fromUtf8(sql);
}

std::string u8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

// A field's text, trimmed.
std::string texto(ClientDataSet& cds, const char* coluna) {
  return fiscal::trimText(u8(cds.fieldByName(q(coluna)).asString()));
}

// The first `largura` characters of a field's text, trimmed.
std::string inicio(ClientDataSet& cds, const char* coluna, int largura) {
  return fiscal::trimText(fiscal::utf8::left(u8(cds.fieldByName(q(coluna)).asString()),
                                             static_cast<std::size_t>(largura)));
}

std::optional<int> inteiroOuNada(ClientDataSet& cds, const char* coluna) {
  Field& campo = cds.fieldByName(q(coluna));
  if (campo.isNull()) return std::nullopt;
  return campo.asInteger();
}

// The company's state registration as records 10 and 90 write it: its digits, never cut.
std::string inscricaoEstadual(ClientDataSet& empresa, const char* registro) {
  return s::Identificador(s::SomenteDigitos(texto(empresa, "INSCRICAO_RG")), 14,
                          s::Campo{registro, "INSCRICAO_RG"});
}

// A product's code as records 60D, 60I, 60R, 61R and 75 write it: whole, or the file refused.
std::string codigoEscrito(const std::string& codigo, const char* registro) {
  return s::Identificador(codigo, 14, s::Campo{registro, "código do produto"});
}

// The messages of the text fields whose characters the file cannot hold, for the caller to show.
void juntaAvisos(std::vector<QString>& destino, std::vector<std::string>& avisos) {
  for (const std::string& aviso : avisos)
    destino.push_back(QString::fromStdString(aviso));
  avisos.clear();
}

// The product's code: its EAN13, or its id when that is empty.
std::string codigoProduto(ClientDataSet& cds, const char* ean, const char* id) {
  const std::string codigo = texto(cds, ean);
  return codigo.empty() ? std::to_string(cds.fieldByName(q(id)).asLargeInt()) : codigo;
}

// The situation of a product for `registro`, its tax situation named in a refusal.
std::string situacao(const char* registro, const std::string& codigo, std::optional<int> tributacao,
                     double aliquota) {
  const std::string campo = "TRIBUTACAO do produto " + codigo;
  return s::Situacao(tributacao, aliquota, s::Campo{registro, campo});
}

// The rate in hundredths, as a key.
std::int64_t centesimos(double aliquota) {
  return fiscal::scaledInteger(aliquota, 2).value_or(0);
}

QString dataTexto(fiscal::DateTime data) {
  return toQDate(data).toString(QStringLiteral("dd/MM/yyyy"));
}

// The coupon items (orders with a COO, confirmed, nothing cancelled) of the company in
// [inicio, fim) of a printer, by its serial and cash register.
std::unique_ptr<DataSetTriplet> itensCupom(Database& db, fiscal::DateTime inicio,
                                           fiscal::DateTime fim, const QString& serie,
                                           const QString& caixa) {
  auto consulta = std::make_unique<DataSetTriplet>(
      db, q("select p.coo, i.num_item, pr.id as idproduto, pr.ean13, pr.tributacao, "
            "pr.aliquota_icms, i.quantidade, i.valor, i.desconto, p.data_pedido "
            "from pedido p "
            "inner join pedido_itens i on i.idpedido = p.id "
            "inner join produtos pr on pr.id = i.idproduto "
            "where p.idempresa = :pEmpresa "
            "and p.data_pedido >= :pInicio and p.data_pedido < :pFim "
            "and p.numserieecf = :pSerie and p.caixa = :pCaixa "
            "and p.coo > 0 and p.cancelado = 'N' and p.confirmada = 'S' "
            "and i.cancelado = 'N' "
            "order by p.coo, i.num_item, i.id"));
  Params& params = consulta->Qry.params();
  params.setValue(q("pEmpresa"), gIDEmpresa);
  params.setDate(q("pInicio"), inicio);
  params.setDate(q("pFim"), fim);
  params.setValue(q("pSerie"), serie);
  params.setValue(q("pCaixa"), caixa);
  consulta->reopen();
  return consulta;
}

// The query opened for the current company from the day of `pDatai` to the whole day of `pdataf`
// (:pEmpresa, :pInicio and :pFim).
void abreNoPeriodo(DataSetTriplet& consulta, fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  consulta.Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
  consulta.Qry.params().setDate(q("pInicio"), pDatai.datePart());
  consulta.Qry.params().setDate(q("pFim"), pdataf.datePart().plusDays(1));
  consulta.reopen();
}

// A coupon item's net value: quantity × unit value less its discount.
double valorLiquido(ClientDataSet& itens) {
  return itens.fieldByName(q("quantidade")).asFloat() * itens.fieldByName(q("valor")).asFloat() -
         itens.fieldByName(q("desconto")).asFloat();
}

// A summary line's sums; `tributada` when its situation is a rate (base = value), `base` where
// the line's items may differ in that.
struct Soma {
  double aliquota = 0;
  bool tributada = false;
  double quantidade = 0;
  double valor = 0;
  double base = 0;
};

}  // namespace

TDmAuxiliar& TDmTorvane::moduloAuxiliar() const {
  if (auxiliar_ == nullptr) throw std::logic_error("Módulo auxiliar não associado");
  return *auxiliar_;
}

void TDmTorvane::AcumulaTotalRegistro(const QString& tipo, int quantidade) {
  ClientDataSet& contador = moduloAuxiliar().CdsRegAuxVP;
  if (contador.locate(q("Registro"), {tipo})) {
    contador.edit();
  } else {
    contador.append();
  }
  contador.fieldByName(q("Registro")).setAsString(tipo);
  contador.fieldByName(q("Total"))
      .setAsInteger(contador.fieldByName(q("Total")).asInteger() + quantidade);
  contador.post();
  sTotalReg += quantidade;
}

void TDmTorvane::ProcessaRegistro10(fiscal::DateTime pDatai, fiscal::DateTime pdataf,
                                    const QString& pEstrutura, const QString& pNatureza,
                                    const QString& pFinalidade) {
  ClientDataSet& e = CdsEmpresa;
  std::vector<std::string> avisos;
  sArquivo.Escreve(QString::fromStdString(
      (s::LinhaSintegra()
       << "10" << s::Digitos(texto(e, "CNPJ_CPF"), 14, {"10", "CNPJ_CPF"})
       << inscricaoEstadual(e, "10")
       << s::Texto(inicio(e, "RAZAO_SOCIAL", 35), 35, {"10", "RAZAO_SOCIAL"}, avisos)
       << s::Texto(u8(e.fieldByName(q("CIDADE")).asString()), 30, {"10", "CIDADE"}, avisos)
       << s::Identificador(texto(e, "UF"), 2, {"10", "UF"})
       << s::Digitos(texto(e, "TELEFAX"), 10, {"10", "TELEFAX"}) << s::Data(pDatai)
       << s::Data(pdataf) << s::Identificador(u8(pEstrutura), 1, {"10", "estrutura"})
       << s::Identificador(u8(pNatureza), 1, {"10", "natureza"})
       << s::Identificador(u8(pFinalidade), 1, {"10", "finalidade"}))
          .Fecha()));
  juntaAvisos(sAvisosSintegra, avisos);
}

void TDmTorvane::ProcessaRegistro11() {
  ClientDataSet& e = CdsEmpresa;
  std::vector<std::string> avisos;
  sArquivo.Escreve(QString::fromStdString(
      (s::LinhaSintegra() << "11"
                          << s::Texto(inicio(e, "ENDERECO", 34), 34, {"11", "ENDERECO"}, avisos)
                          << s::Digitos(texto(e, "NUMERO"), 5, {"11", "NUMERO"})
                          << s::Texto(u8(e.fieldByName(q("COMPLEMENTO")).asString()), 22,
                                      {"11", "COMPLEMENTO"}, avisos)
                          << s::Texto(inicio(e, "BAIRRO", 15), 15, {"11", "BAIRRO"}, avisos)
                          << s::Digitos(texto(e, "CEP"), 8, {"11", "CEP"})
                          << s::Texto(inicio(e, "CONTATO", 28), 28, {"11", "CONTATO"}, avisos)
                          << s::Digitos(texto(e, "TELEFONE"), 12, {"11", "TELEFONE"}))
          .Fecha()));
  juntaAvisos(sAvisosSintegra, avisos);
}

void TDmTorvane::ProcessaRegistro50(fiscal::DateTime /*pDatai*/, fiscal::DateTime /*pdataf*/) {}

void TDmTorvane::ProcessaRegistro54(fiscal::DateTime /*pDatai*/, fiscal::DateTime /*pdataf*/) {}

void TDmTorvane::ProcessaRegistro60m(fiscal::DateTime pDatai, fiscal::DateTime pdataf, bool p60d,
                                     bool p60i, bool p60r) {
  int linhas = 0;
  std::vector<std::string> avisos;
  const auto escreve = [&](const s::LinhaSintegra& linha) {
    sArquivo.Escreve(QString::fromStdString(linha.Fecha()));
    juntaAvisos(sAvisosSintegra, avisos);
    ++linhas;
  };
  // The printers of the Reducoes Z written, for the 60R.
  std::vector<std::pair<QString, QString>> impressoras;

  // The Reducoes Z with sales by their day of movement and printer: each one's records are
  // dated by the day its coupons were sold, also when it was printed after midnight.
  struct Reducao {
    int id;
    fiscal::DateTime movimento;
    QString serie, caixa;
    std::int64_t cooInicial, cooFinal, contadorReducao, contadorReinicio;
    double vendaBruta, grandeTotal;
  };
  std::vector<Reducao> reducoes;
  if (Dados_60M(pDatai, pdataf, QString(), 0)) {
    for (Cds60M.first(); !Cds60M.eof(); Cds60M.next()) {
      if (Cds60M.fieldByName(q("COO_FINAL")).asLargeInt() <= 0 ||
          Cds60M.fieldByName(q("VENDA_BRUTA")).asFloat() <= 0) {
        continue;
      }
      reducoes.push_back({Cds60M.fieldByName(q("ID")).asInteger(),
                          Cds60M.fieldByName(q("DATA_MOVIMENTO")).asDateTime().datePart(),
                          Cds60M.fieldByName(q("SERIAECF")).asString().trimmed(),
                          Cds60M.fieldByName(q("CAIXA")).asString().trimmed(),
                          Cds60M.fieldByName(q("COO_INICIAL")).asLargeInt(),
                          Cds60M.fieldByName(q("COO_FINAL")).asLargeInt(),
                          Cds60M.fieldByName(q("CONTADOR_REDUCAO")).asLargeInt(),
                          Cds60M.fieldByName(q("CONTADOR_REINICIO")).asLargeInt(),
                          Cds60M.fieldByName(q("VENDA_BRUTA")).asFloat(),
                          Cds60M.fieldByName(q("GRANDE_TOTAL")).asFloat()});
    }
  }
  std::stable_sort(reducoes.begin(), reducoes.end(), [](const Reducao& a, const Reducao& b) {
    return std::pair(s::Data(a.movimento), u8(a.serie)) <
           std::pair(s::Data(b.movimento), u8(b.serie));
  });
  {
    for (const Reducao& reducao : reducoes) {
      const fiscal::DateTime movimento = reducao.movimento;
      const QString& serie = reducao.serie;
      const QString& caixa = reducao.caixa;
      // The serial is the printer's identity in every record of its group: never cut.
      const std::string serieTexto = s::Identificador(u8(serie), 20, {"60M", "SERIAECF"});
      escreve(
          s::LinhaSintegra() << "60M" << s::Data(movimento) << serieTexto
                             << s::Zeros(u8(caixa), 3, {"60M", "CAIXA"}) << "2D"
                             << s::Zeros(reducao.cooInicial, 6, {"60M", "COO_INICIAL"})
                             << s::Zeros(reducao.cooFinal, 6, {"60M", "COO_FINAL"})
                             << s::Zeros(reducao.contadorReducao, 6, {"60M", "CONTADOR_REDUCAO"})
                             << s::Zeros(reducao.contadorReinicio, 3, {"60M", "CONTADOR_REINICIO"})
                             << s::Valor(reducao.vendaBruta, 16, {"60M", "VENDA_BRUTA"})
                             << s::Valor(reducao.grandeTotal, 16, {"60M", "GRANDE_TOTAL"})
                             << s::Brancos(37));

      if (Dados_60A(reducao.id)) {
        for (Cds60A.first(); !Cds60A.eof(); Cds60A.next()) {
          const double totalizador = Cds60A.fieldByName(q("TOTALIZADOR")).asFloat();
          if (totalizador <= 0) continue;
          escreve(s::LinhaSintegra()
                  << "60A" << s::Data(movimento) << serieTexto
                  << s::Texto(u8(Cds60A.fieldByName(q("ALIQUOTA_TRIB")).asString()), 4,
                              {"60A", "ALIQUOTA_TRIB"}, avisos)
                  << s::Valor(totalizador, 12, {"60A", "TOTALIZADOR"}) << s::Brancos(79));
        }
      }

      if (p60d || p60i) {
        const auto consulta = itensCupom(db_, movimento, movimento.plusDays(1), serie, caixa);
        ClientDataSet& itens = consulta->Cds;
        if (p60d) {
          std::map<std::pair<std::string, std::string>, Soma> somas;
          for (itens.first(); !itens.eof(); itens.next()) {
            const double quantidade = itens.fieldByName(q("quantidade")).asFloat();
            if (quantidade == 0) continue;
            const std::string codigo = codigoProduto(itens, "ean13", "idproduto");
            const std::optional<int> tributacao = inteiroOuNada(itens, "tributacao");
            const double aliquota = itens.fieldByName(q("aliquota_icms")).asFloat();
            const std::string st = situacao("60D", codigo, tributacao, aliquota);
            Soma& soma = somas[{codigo, st}];
            soma.aliquota = aliquota;
            soma.tributada = s::SituacaoTributada(tributacao);
            soma.quantidade += quantidade;
            soma.valor += valorLiquido(itens);
          }
          for (const auto& [chave, soma] : somas) {
            const double base = soma.tributada ? s::ValorEscrito(soma.valor) : 0;
            sProdutosSintegra.insert(chave.first);
            escreve(s::LinhaSintegra()
                    << "60D" << s::Data(movimento) << serieTexto
                    << codigoEscrito(chave.first, "60D")
                    << s::Quantidade(soma.quantidade, 13, {"60D", "quantidade"})
                    << s::Valor(soma.valor, 16, {"60D", "valor"})
                    << s::Valor(base, 16, {"60D", "base"}) << chave.second
                    << s::Valor(base * soma.aliquota / 100, 13, {"60D", "ICMS"}) << s::Brancos(19));
          }
        }
        if (p60i) {
          for (itens.first(); !itens.eof(); itens.next()) {
            const double quantidade = itens.fieldByName(q("quantidade")).asFloat();
            const std::string codigo = codigoProduto(itens, "ean13", "idproduto");
            const std::int64_t coo = itens.fieldByName(q("coo")).asLargeInt();
            const std::int64_t item = itens.fieldByName(q("num_item")).asLargeInt();
            if (quantidade == 0) {
              sAvisosSintegra.push_back(
                  QStringLiteral("Item de quantidade 0 deixado de fora do registro 60I: cupom "
                                 "%1, item %2, produto %3, ECF %4, %5.")
                      .arg(coo)
                      .arg(item)
                      .arg(QString::fromStdString(codigo), serie, dataTexto(movimento)));
              continue;
            }
            const std::optional<int> tributacao = inteiroOuNada(itens, "tributacao");
            const double aliquota = itens.fieldByName(q("aliquota_icms")).asFloat();
            const double unitario = valorLiquido(itens) / quantidade;
            const double base = s::SituacaoTributada(tributacao) ? s::ValorEscrito(unitario) : 0;
            sProdutosSintegra.insert(codigo);
            escreve(s::LinhaSintegra()
                    << "60I" << s::Data(movimento) << serieTexto << "2D"
                    << s::Zeros(coo, 6, {"60I", "COO"}) << s::Zeros(item, 3, {"60I", "NUM_ITEM"})
                    << codigoEscrito(codigo, "60I")
                    << s::Quantidade(quantidade, 13, {"60I", "quantidade"})
                    << s::Valor(unitario, 13, {"60I", "valor unitário"})
                    << s::Valor(base, 12, {"60I", "base"})
                    << situacao("60I", codigo, tributacao, aliquota)
                    << s::Valor(base * aliquota / 100, 12, {"60I", "ICMS"}) << s::Brancos(16));
          }
        }
      }
      const std::pair<QString, QString> impressora{serie, caixa};
      if (std::find(impressoras.begin(), impressoras.end(), impressora) == impressoras.end())
        impressoras.push_back(impressora);
    }
  }

  // The monthly summary of those printers' coupon items over the period, after the last 60M.
  if (p60r) {
    std::map<std::tuple<std::string, std::string, std::string>, Soma> resumos;
    for (const auto& [serie, caixa] : impressoras) {
      const auto consulta =
          itensCupom(db_, pDatai.datePart(), pdataf.datePart().plusDays(1), serie, caixa);
      ClientDataSet& itens = consulta->Cds;
      for (itens.first(); !itens.eof(); itens.next()) {
        const double quantidade = itens.fieldByName(q("quantidade")).asFloat();
        if (quantidade == 0) continue;
        const std::string codigo = codigoProduto(itens, "ean13", "idproduto");
        const std::optional<int> tributacao = inteiroOuNada(itens, "tributacao");
        const std::string st =
            situacao("60R", codigo, tributacao, itens.fieldByName(q("aliquota_icms")).asFloat());
        Soma& soma =
            resumos[{s::MesAno(itens.fieldByName(q("data_pedido")).asDateTime()), codigo, st}];
        soma.tributada = s::SituacaoTributada(tributacao);
        soma.quantidade += quantidade;
        soma.valor += valorLiquido(itens);
      }
    }
    for (const auto& [chave, soma] : resumos) {
      sProdutosSintegra.insert(std::get<1>(chave));
      escreve(s::LinhaSintegra() << "60R" << std::get<0>(chave)
                                 << codigoEscrito(std::get<1>(chave), "60R")
                                 << s::Quantidade(soma.quantidade, 13, {"60R", "quantidade"})
                                 << s::Valor(soma.valor, 16, {"60R", "valor"})
                                 << s::Valor(soma.tributada ? soma.valor : 0, 16, {"60R", "base"})
                                 << std::get<2>(chave) << s::Brancos(54));
    }
  }
  if (linhas > 0) AcumulaTotalRegistro(q("60"), linhas);
}

void TDmTorvane::ProcessaRegistro61(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  DataSetTriplet consulta(db_, q("select r.data_emissao, r.modelo, r.serie, r.num_ordem, "
                                 "r.total, r.aliq_icms, r.idproduto, p.ean13, p.tributacao "
                                 "from registro61 r "
                                 "left outer join produtos p on p.id = r.idproduto "
                                 "where r.idempresa = :pEmpresa "
                                 "and r.data_emissao >= :pInicio and r.data_emissao < :pFim "
                                 "order by r.data_emissao, r.id"));
  abreNoPeriodo(consulta, pDatai, pdataf);
  ClientDataSet& notas = consulta.Cds;

  // Per date, model, series and rate: the totals by situation and the range of numbers.
  struct Grupo {
    fiscal::DateTime data;
    std::string modelo, serie;
    double aliquota = 0;
    std::optional<std::int64_t> primeiro, ultimo;
    double total = 0, base = 0, isentas = 0, outras = 0;
  };
  std::map<std::tuple<std::string, std::string, std::string, std::int64_t>, Grupo> grupos;
  for (notas.first(); !notas.eof(); notas.next()) {
    const fiscal::DateTime data = notas.fieldByName(q("data_emissao")).asDateTime().datePart();
    const std::string modelo = texto(notas, "modelo");
    const std::string serie = texto(notas, "serie");
    const double aliquota = notas.fieldByName(q("aliq_icms")).asFloat();
    Grupo& grupo = grupos[{s::Data(data), modelo, serie, centesimos(aliquota)}];
    grupo.data = data;
    grupo.modelo = modelo;
    grupo.serie = serie;
    grupo.aliquota = aliquota;
    const std::string numero = texto(notas, "num_ordem");
    if (!numero.empty()) {
      // The number's own value orders the range ("9" before "10").
      const std::int64_t valor = std::stoll(s::Zeros(numero, 18, {"61", "NUM_ORDEM"}));
      if (!grupo.primeiro || valor < *grupo.primeiro) grupo.primeiro = valor;
      if (!grupo.ultimo || valor > *grupo.ultimo) grupo.ultimo = valor;
    }
    const std::optional<int> tributacao = inteiroOuNada(notas, "tributacao");
    situacao("61", codigoProduto(notas, "ean13", "idproduto"), tributacao, aliquota);
    const double total = notas.fieldByName(q("total")).asFloat();
    grupo.total += total;
    if (s::SituacaoTributada(tributacao)) {
      grupo.base += total;
    } else if (tributacao == 1) {
      grupo.outras += total;
    } else {
      grupo.isentas += total;
    }
  }

  for (const auto& [chave, g] : grupos) {
    const double base = s::ValorEscrito(g.base);
    sArquivo.Escreve(QString::fromStdString(
        (s::LinhaSintegra()
         << "61" << s::Brancos(28) << s::Data(g.data) << s::Zeros(g.modelo, 2, {"61", "MODELO"})
         << s::Identificador(g.serie, 3, {"61", "SERIE"}) << s::Brancos(2)
         << s::Zeros(g.primeiro.value_or(0), 6, {"61", "NUM_ORDEM inicial"})
         << s::Zeros(g.ultimo.value_or(0), 6, {"61", "NUM_ORDEM final"})
         << s::Valor(g.total, 13, {"61", "TOTAL"}) << s::Valor(base, 13, {"61", "base"})
         << s::Valor(base * g.aliquota / 100, 12, {"61", "ICMS"})
         << s::Valor(g.isentas, 13, {"61", "isentas"}) << s::Valor(g.outras, 13, {"61", "outras"})
         << s::Valor(g.aliquota, 4, {"61", "ALIQ_ICMS"}) << s::Brancos(1))
            .Fecha()));
  }
  if (!grupos.empty()) AcumulaTotalRegistro(q("61"), static_cast<int>(grupos.size()));
}

void TDmTorvane::ProcessaRegistro61r(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  DataSetTriplet consulta(db_, q("select r.data_emissao, r.quantidade, r.total, r.aliq_icms, "
                                 "r.idproduto, p.ean13, p.tributacao "
                                 "from registro61 r "
                                 "left outer join produtos p on p.id = r.idproduto "
                                 "where r.idempresa = :pEmpresa "
                                 "and r.data_emissao >= :pInicio and r.data_emissao < :pFim "
                                 "order by r.data_emissao, r.id"));
  abreNoPeriodo(consulta, pDatai, pdataf);
  ClientDataSet& itens = consulta.Cds;

  // Per month, product and rate.
  std::map<std::tuple<std::string, std::string, std::int64_t>, Soma> resumos;
  for (itens.first(); !itens.eof(); itens.next()) {
    const std::string codigo = codigoProduto(itens, "ean13", "idproduto");
    const double aliquota = itens.fieldByName(q("aliq_icms")).asFloat();
    const std::optional<int> tributacao = inteiroOuNada(itens, "tributacao");
    situacao("61R", codigo, tributacao, aliquota);
    Soma& soma = resumos[{s::MesAno(itens.fieldByName(q("data_emissao")).asDateTime()), codigo,
                          centesimos(aliquota)}];
    soma.aliquota = aliquota;
    soma.quantidade += itens.fieldByName(q("quantidade")).asFloat();
    const double total = itens.fieldByName(q("total")).asFloat();
    soma.valor += total;
    if (s::SituacaoTributada(tributacao)) soma.base += total;
  }
  for (const auto& [chave, soma] : resumos) {
    sProdutosSintegra.insert(std::get<1>(chave));
    sArquivo.Escreve(QString::fromStdString(
        (s::LinhaSintegra() << "61R" << std::get<0>(chave)
                            << codigoEscrito(std::get<1>(chave), "61R")
                            << s::Quantidade(soma.quantidade, 13, {"61R", "quantidade"})
                            << s::Valor(soma.valor, 16, {"61R", "valor"})
                            << s::Valor(soma.base, 16, {"61R", "base"})
                            << s::Valor(soma.aliquota, 4, {"61R", "ALIQ_ICMS"}) << s::Brancos(54))
            .Fecha()));
  }
  if (!resumos.empty()) AcumulaTotalRegistro(q("61"), static_cast<int>(resumos.size()));
}

void TDmTorvane::ProcessaRegistro70() {}

void TDmTorvane::ProcessaRegistro75(fiscal::DateTime pDatai, fiscal::DateTime pdataf) {
  // The tax-substitution base of a product's coupon items of the period.
  SqlQuery baseST(db_, q("select cast(sum(coalesce(i.base_icms_st, 0)) as double precision) "
                         "from pedido p "
                         "inner join pedido_itens i on i.idpedido = p.id "
                         "where p.idempresa = :pEmpresa "
                         "and p.data_pedido >= :pInicio and p.data_pedido < :pFim "
                         "and p.coo > 0 and p.cancelado = 'N' and p.confirmada = 'S' "
                         "and i.cancelado = 'N' and i.quantidade <> 0 "
                         "and i.idproduto = :pProduto"));
  baseST.params().setValue(q("pEmpresa"), gIDEmpresa);
  baseST.params().setDate(q("pInicio"), pDatai.datePart());
  baseST.params().setDate(q("pFim"), pdataf.datePart().plusDays(1));

  // One per code the file's records named, in the order of the codes.
  std::vector<std::string> avisos;
  for (const std::string& codigo : sProdutosSintegra) {
    const std::optional<ProdutoSintegra> p =
        ProdutoDoCodigoSintegra(db_, codigo, texto(CdsEmpresa, "UF"));
    if (!p)
      throw s::ESintegra("Registro 75: nenhum produto cadastrado tem o código \"" + codigo + "\".");
    baseST.params().setValue(q("pProduto"), QVariant::fromValue<qlonglong>(p->id));
    const std::string descricao = "DESCRICAO do produto " + codigo;
    const SqlQuery::Result soma = baseST.open();
    const double base = soma.rows.empty() ? 0 : soma.rows[0][0].toDouble();
    sArquivo.Escreve(QString::fromStdString(
        (s::LinhaSintegra() << "75" << s::Data(pDatai) << s::Data(pdataf)
                            << codigoEscrito(codigo, "75")
                            << s::Identificador(p->ncm, 8, {"75", "CODIGO_NCM"})
                            << s::Texto(p->descricao, 53, {"75", descricao}, avisos)
                            << s::Texto(p->unidade, 6, {"75", "UNIDADE"}, avisos)
                            << s::Valor(p->aliquotaIpi, 5, {"75", "ALIQ_IPI"})
                            << s::Valor(p->aliquotaIcms, 4, {"75", "ALIQ_ICMS"})
                            << s::Valor(p->reducaoBase, 5, {"75", "REDUCAO_BASE"})
                            << s::Valor(base, 13, {"75", "BASE_ICMS_ST"}))
            .Fecha()));
    juntaAvisos(sAvisosSintegra, avisos);
  }
  if (!sProdutosSintegra.empty())
    AcumulaTotalRegistro(q("75"), static_cast<int>(sProdutosSintegra.size()));
}

void TDmTorvane::ProcessaRegistro90() {
  ClientDataSet& contador = moduloAuxiliar().CdsRegAuxVP;
  const int tipos = contador.recordCount();
  // Every record of the file: 10, 11, the ones counted and the records 90 themselves.
  std::int64_t geral = 3;
  for (contador.first(); !contador.eof(); contador.next())
    geral += contador.fieldByName(q("Total")).asInteger();
  const std::string informante = "90" +
                                 s::Digitos(texto(CdsEmpresa, "CNPJ_CPF"), 14, {"90", "CNPJ_CPF"}) +
                                 inscricaoEstadual(CdsEmpresa, "90");
  int k = 0;
  for (contador.first(); !contador.eof(); contador.next()) {
    ++k;
    s::LinhaSintegra linha;
    linha << informante
          << s::Identificador(u8(contador.fieldByName(q("Registro")).asString()), 2,
                              {"90", "Registro"})
          << s::Zeros(contador.fieldByName(q("Total")).asInteger(), 8, {"90", "Total"});
    if (k == tipos) {
      linha << "99" << s::Zeros(geral, 8, {"90", "total geral"}) << s::Brancos(75);
    } else {
      linha << s::Brancos(85);
      ++geral;
    }
    linha << s::Zeros(tipos, 1, {"90", "número de registros 90"});
    sArquivo.Escreve(QString::fromStdString(linha.Fecha()));
    ++sTotalReg;
  }
  // A file with nothing counted (a month without movement) still closes with its record 90.
  if (tipos == 0) {
    sArquivo.Escreve(QString::fromStdString(
        (s::LinhaSintegra() << informante << "99" << s::Zeros(geral, 8, {"90", "total geral"})
                            << s::Brancos(85) << "1")
            .Fecha()));
    ++sTotalReg;
  }
}

}  // namespace app
