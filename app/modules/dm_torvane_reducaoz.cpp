// The Reducao Z rows of the main data module: the handlers of registro60m, registro60a and
// registro61, the manual notes of a cash register, the field extractor, and the import of the
// Reducao Z data and the coupons behind them from an EFD file.

#include <QRegularExpression>
#include <QSqlQuery>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// An empty text bound as '' (a null one would be bound as NULL and match nothing).
QString texto(const QString& valor) {
  return valor.isNull() ? QStringLiteral("") : valor;
}

// A save that failed after showing its own message: the import stops there.
class EGravacaoRecusada : public std::runtime_error {
 public:
  EGravacaoRecusada() : std::runtime_error("gravação recusada") {}
};

void grava(ClientDataSet& dataSet, DialogService& dialogs) {
  if (!GravaClientDataSet(dataSet, dialogs)) throw EGravacaoRecusada();
}

// The values of an EFD file in the file's own fixed forms, never through the locale.

// "ddmmyyyy".
fiscal::DateTime dataEFD(const QString& campo) {
  static const QRegularExpression forma(q("^(\\d{2})(\\d{2})(\\d{4})$"));
  const QRegularExpressionMatch partes = forma.match(campo.trimmed());
  if (partes.hasMatch()) {
    const auto data = fiscal::DateTime::fromDate(
        partes.captured(3).toInt(), partes.captured(2).toUInt(), partes.captured(1).toUInt());
    if (data) return *data;
  }
  throw fiscal::EConvertError("'" + campo.toStdString() + "' não é uma data válida");
}

// Digits with an optional decimal comma; an empty field (optional in the layout) is 0.
double numeroEFD(const QString& campo) {
  static const QRegularExpression forma(q("^[+-]?\\d+(,\\d+)?$"));
  const QString valor = campo.trimmed();
  if (valor.isEmpty()) return 0;
  if (!forma.match(valor).hasMatch()) {
    throw fiscal::EConvertError("'" + campo.toStdString() + "' não é um valor numérico válido");
  }
  return QString(valor).replace(u',', u'.').toDouble();
}

std::int64_t inteiroLongoEFD(const QString& campo) {
  bool ok = false;
  const qlonglong valor = campo.trimmed().toLongLong(&ok);
  if (!ok) throw fiscal::EConvertError("'" + campo.toStdString() + "' não é um inteiro válido");
  return valor;
}

int inteiroEFD(const QString& campo) {
  bool ok = false;
  const int valor = campo.trimmed().toInt(&ok);
  if (!ok) throw fiscal::EConvertError("'" + campo.toStdString() + "' não é um inteiro válido");
  return valor;
}

// The tax situation of a product the import creates, from the item's CST and rate.
struct TributacaoProduto {
  int tributacao;
  QString indice;
};

TributacaoProduto tributacaoDoCST(const QString& cst, const QString& aliquota) {
  const QString codigo = cst.trimmed();
  if (codigo == QLatin1String("060")) return {1, q("FF")};
  if (codigo == QLatin1String("041")) return {3, q("NN")};
  if (codigo == QLatin1String("000"))
    return {2, qs(ZerosEsquerda(SomenteNumeros(aliquota.toStdString()), 4))};
  return {0, q("II")};  // "040" and anything else
}

// Puts `valor` on the row of the totalizer `codigo` among the open Reducao Z's totalizers: added
// to the row already there (a Reducao Z holds one row per code), or on a row appended, left in
// insert state for the caller to finish.
void acumulaTotalizador(ClientDataSet& totalizadores, const QString& codigo, double valor) {
  if (totalizadores.locate(q("ALIQUOTA_TRIB"), {codigo})) {
    totalizadores.edit();
    Field& total = totalizadores.fieldByName(q("TOTALIZADOR"));
    total.setAsFloat(total.asFloat() + valor);
  } else {
    totalizadores.append();
    totalizadores.fieldByName(q("ALIQUOTA_TRIB")).setAsString(codigo);
    totalizadores.fieldByName(q("TOTALIZADOR")).setAsFloat(valor);
  }
}

// One more than the highest last COO of the printer's Reducao Z rows (1 without rows).
int proximoCOOInicial(Database& banco, const QString& serie) {
  QSqlQuery maior = banco.execute(
      q("select max(m.coo_final) from registro60m m where m.seriaecf = :pSerie"), {texto(serie)});
  return (maior.next() ? maior.value(0).toInt() : 0) + 1;
}

// How often a day or coupon that another terminal wrote at the same moment is done again.
constexpr int kTentativasEFD = 5;

// The import of the Reducao Z records of an EFD file, one line at a time: C400 names the printer
// and cash register, C405 a day (its registro60m row) whose C420 totalizers follow, C460 a coupon
// (an order) whose C470 items follow. Each day with its totalizers, and each coupon with its
// items, is one unit, done in one transaction when the next C400, C405, C460 or the end comes.
// A unit that collides with another terminal importing the same file (a key it stores is
// already stored, a row it writes was written meanwhile) is rolled back and done again: it then
// finds what the other terminal stored.
class ImportacaoEFD {
 public:
  ImportacaoEFD(TDmTorvane& dm, TDmProdutos& produtos, TDmClientes& clientes)
      : dm_(dm), produtos_(produtos), clientes_(clientes) {}

  void linha(const QString& texto) {
    const QString registro = TDmTorvane::ExtraiCampo(texto, u'|', 2);
    if (registro == QLatin1String("C400")) {
      executaUnidade();
      linha_ = texto;
      estado_.serie = campo(5);
      estado_.caixa = campo(6);
    } else if (registro == QLatin1String("C405") || registro == QLatin1String("C460")) {
      executaUnidade();
      unidade_.push_back(texto);
    } else if ((registro == QLatin1String("C420") || registro == QLatin1String("C470")) &&
               !unidade_.empty()) {
      unidade_.push_back(texto);
    }
  }
  void termina() { executaUnidade(); }
  // After a failure: no record left half edited.
  void desfaz() {
    for (ClientDataSet* dataSet :
         {&dm_.Cds60M, &dm_.Cds60A, &dm_.CdsPedidos, &dm_.CdsPedidoItens, &produtos_.CdsProdutos}) {
      if (dataSet->state() == TDataSetState::dsEdit || dataSet->state() == TDataSetState::dsInsert)
        dataSet->cancel();
    }
  }

 private:
  // What carries over from line to line.
  struct Estado {
    QString serie;  // from the last C400
    QString caixa;
    fiscal::DateTime data;    // from the last C405 or dated C460
    int idReducao = 0;        // the registro60m row of the last C405 (0: none yet)
    int cupom = 0;            // the COO of the last C460 with a value
    int idPedido = 0;         // its order
    bool pedidoNovo = false;  // made by this import (its items are added)
  };

  QString campo(int posicao) const { return TDmTorvane::ExtraiCampo(linha_, u'|', posicao); }

  void executaUnidade() {
    if (unidade_.empty()) return;
    const Estado inicio = estado_;
    const bool transacaoPropria = !dm_.conexao().inTransaction();
    for (int tentativa = 1;; ++tentativa) {
      try {
        Transaction transacao(dm_.conexao());
        if (tentativa > 1) {
          // The datasets as they stood before the unit, without what the rollback put back.
          estado_ = inicio;
          dm_.Dados_60M(estado_.idReducao);
          dm_.Dados_60A(estado_.idReducao);
        }
        for (const QString& texto : unidade_) {
          linha_ = texto;
          const QString registro = campo(2);
          if (registro == QLatin1String("C405")) {
            reducao();
          } else if (registro == QLatin1String("C420")) {
            totalizador();
          } else if (registro == QLatin1String("C460")) {
            cupom();
          } else {
            item();
          }
        }
        transacao.commit();
        break;
      } catch (const EDatabaseConflict&) {
        desfaz();
        if (!transacaoPropria || tentativa == kTentativasEFD) {
          throw EDatabaseError(
              q("Outra estação grava os mesmos dados ao mesmo tempo (linha \"%1\"). Tente "
                "novamente.")
                  .arg(unidade_.front()));
        }
      }
    }
    unidade_.clear();
  }

  // C405: the Reducao Z of the printer, CRZ and day (the row's unique key, whatever cash
  // register text the file gives), updated or made (its first COO then follows the printer's
  // highest last COO), and its totalizers of an earlier import deleted.
  void reducao() {
    estado_.data = dataEFD(campo(3));
    const int crz = inteiroEFD(campo(5));
    ClientDataSet& m60 = dm_.Cds60M;
    const auto m = [&](const char* nome) -> Field& { return m60.fieldByName(q(nome)); };
    if (const std::optional<int> id = reducaoGravada(crz)) {
      dm_.Dados_60M(*id);
      m60.first();
      m60.edit();
    } else {
      dm_.Dados_60M(0);
      m60.append();
      m("COO_INICIAL").setAsInteger(proximoCOOInicial(dm_.conexao(), estado_.serie));
    }
    m("DATA_EMISSAO").setAsDateTime(estado_.data);
    m("DATA_MOVIMENTO").setAsDateTime(estado_.data);
    m("SERIAECF").setAsString(texto(estado_.serie));
    m("CAIXA").setAsString(estado_.caixa);
    m("CONTADOR_REINICIO").setAsInteger(inteiroEFD(campo(4)));
    m("CONTADOR_REDUCAO").setAsInteger(crz);
    m("COO_FINAL").setAsInteger(inteiroEFD(campo(6)));
    m("GRANDE_TOTAL").setAsFloat(numeroEFD(campo(7)));
    m("VENDA_BRUTA").setAsFloat(numeroEFD(campo(8)));
    GravaNaTransacao(m60);
    estado_.idReducao = m("ID").asInteger();
    dm_.conexao().execute(q("delete from registro60a where registro60a.id_reg60m = :pID"),
                          {estado_.idReducao});
    dm_.Dados_60A(estado_.idReducao);
  }

  // The registro60m row of the current printer's Reducao Z `crz` on the current day. One of
  // another company holds the key too: the import stops naming it rather than touch that row.
  std::optional<int> reducaoGravada(int crz) {
    QSqlQuery linha = dm_.conexao().execute(
        q("select m.id, m.idempresa from registro60m m where m.seriaecf = :pSerie "
          "and m.contador_reducao = :pCRZ and m.data_movimento = :pDia"),
        {texto(estado_.serie), crz, toQDateTime(estado_.data)});
    if (!linha.next()) return std::nullopt;
    if (linha.value(1).toInt() != gIDEmpresa) {
      throw EDatabaseError(
          q("A Redução Z CRZ %1 do ECF %2 de %3 já está gravada em outra empresa.")
              .arg(crz)
              .arg(estado_.serie, qs(fiscal::FormatDateTimePtBr("dd/mm/yyyy", estado_.data))));
    }
    return linha.value(0).toInt();
  }

  // C420, of the last C405 (none before the first); a code met again adds to its row.
  void totalizador() {
    if (estado_.idReducao == 0) return;
    ClientDataSet& a60 = dm_.Cds60A;
    acumulaTotalizador(a60, campo(3), numeroEFD(campo(4)));
    if (a60.state() == TDataSetState::dsInsert) {
      a60.fieldByName(q("CAIXA")).setAsString(estado_.caixa);
      a60.fieldByName(q("SERIAECF")).setAsString(estado_.serie);
    }
    GravaNaTransacao(a60);
  }

  // C460: the order of the coupon (found by COO, printer and company), made or updated; a
  // coupon without a value makes none, and the items after it go nowhere.
  void cupom() {
    estado_.pedidoNovo = false;
    if (campo(7).trimmed().isEmpty()) return;
    estado_.cupom = inteiroEFD(campo(5));
    DataSetTriplet& pedidos = dm_.Pedidos;
    pedidos.Cds.close();
    pedidos.Qry.setSql(
        q("select * from pedido where pedido.coo = :pCOO "
          "and coalesce(pedido.numserieecf, '') = :pNumSerie "
          "and pedido.idempresa = :pEmpresa order by pedido.id"));
    pedidos.Qry.params().clear();
    pedidos.Qry.params().setValue(q("pCOO"), estado_.cupom);
    pedidos.Qry.params().setValue(q("pNumSerie"), texto(estado_.serie));
    pedidos.Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
    const bool existia = pedidos.reopen();
    ClientDataSet& cds = pedidos.Cds;
    if (existia) {
      cds.first();
      cds.edit();
    } else {
      cds.append();
    }
    const auto p = [&](const char* nome) -> Field& { return cds.fieldByName(q(nome)); };
    estado_.idPedido = p("ID").asInteger();
    const QString documento = campo(10).trimmed();
    if (!documento.isEmpty() && clientes_.Dados_ContatoCNPJ(documento)) {
      const auto c = [&](const char* nome) {
        return clientes_.CdsContatos.fieldByName(q(nome)).value();
      };
      p("IDCLIENTE").setValue(c("ID"));
      p("CLIENTE").setValue(c("NOME"));
      p("CNPJCPF").setValue(c("CNPJ_CPF"));
      p("INSCEST").setValue(c("INSC_RG"));
      p("END_ENTREGA").setValue(c("ENDERECO"));
      p("NUM_END_ENTREGA").setValue(c("NUM_END"));
      p("COMPL_END_ENTREGA").setValue(c("COMPLEMENTO"));
      p("BAIRRO_END_ENTREGA").setValue(c("BAIRRO_END"));
      p("CID_END_ENTREGA").setValue(c("CIDADE_END"));
      p("UF_END_ENTREGA").setValue(c("UF_END"));
      p("CEP_END_ENTREGA").setValue(c("CEP_END"));
    } else if (documento.contains(QRegularExpression(q("\\d")))) {
      p("CLIENTE").setAsString(campo(11));
      p("CNPJCPF").setAsString(campo(10));
    }
    if (!campo(6).trimmed().isEmpty()) estado_.data = dataEFD(campo(6));
    const double valor = numeroEFD(campo(7));
    p("DATA_PEDIDO").setAsDateTime(estado_.data);
    p("DATA_ENTREGA").setAsDateTime(estado_.data);
    p("HORA_ENTREGA").setAsDateTime(dm_.clock().now());
    p("CONFIRMADA").setAsString(q("S"));
    p("ENTREGUE").setAsString(q("S"));
    p("VALOR").setAsFloat(valor);
    p("VALOR_TOTAL").setAsFloat(valor);
    p("TOTAL_GERAL").setAsFloat(valor);
    p("CANCELADO").setAsString(q("N"));
    p("VALOR_REAL").setAsFloat(0);
    p("COO").setAsInteger(estado_.cupom);
    p("NUMSERIEECF").setAsString(estado_.serie);
    p("CAIXA").setAsString(estado_.caixa);
    p("DEVOLUCAO").setAsString(q("N"));
    p("MODELO").setAsString(campo(3));
    GravaNaTransacao(cds);
    estado_.pedidoNovo = !existia;
  }

  // The product of an item code: six significant digits at most, its id (or, for one an
  // earlier import made, its code); otherwise the EAN-13. A code that is not an integer raises.
  bool localizaProduto(const QString& codigo) {
    const std::int64_t numero = inteiroLongoEFD(codigo);
    if (std::to_string(numero).size() <= 6) {
      return produtos_.Dados_Produto(static_cast<int>(numero)) || produtos_.Dados_Produto(codigo);
    }
    return produtos_.Dados_Produto(codigo);
  }

  // A product made from the item, found again by its id.
  bool criaProduto(const QString& codigo, double unitario, double aliquota) {
    const TributacaoProduto tributacao = tributacaoDoCST(campo(8), campo(10));
    ClientDataSet& cds = produtos_.CdsProdutos;
    cds.append();
    const auto n = [&](const char* nome) -> Field& { return cds.fieldByName(q(nome)); };
    n("DESCRICAO").setAsString(q("Produto reg. atrves import. Arquivo SPED ECF"));
    n("EAN13").setAsString(codigo);
    n("GRUPO").setAsInteger(gGrupoPadrao);
    n("SUBGRUPO").setAsInteger(1);
    n("UNIDADE").setAsString(campo(6));
    n("ALIQUOTA_ICMS").setAsFloat(aliquota);
    n("PRECO_VENDA").setAsFloat(unitario);
    n("TRIBUTACAO").setAsInteger(tributacao.tributacao);
    n("INDICEA").setAsString(tributacao.indice);
    n("CODIGO_NCM").setAsString(q("99999999"));
    n("REDUCAO_BASE").setAsFloat(0);
    n("GARANTIA").setAsString(q("N"));
    n("CST_INTERNO").setAsString(campo(8));
    n("CFOP_INTERNO").setAsString(campo(9));
    n("CST_PIS").setAsString(q("00"));
    n("CST_COFINS").setAsString(q("00"));
    n("CSOSN_INTERNO").setAsString(q("102"));
    GravaNaTransacao(cds);
    return produtos_.Dados_Produto(n("ID").asInteger());
  }

  // C470, of a coupon this import made: field 7 is the item's total, its unit value that total
  // over the quantity.
  void item() {
    if (!estado_.pedidoNovo || !dm_.CdsPedidos.active() || dm_.CdsPedidos.isEmpty()) return;
    const QString codigo = campo(3);
    const double quantidade = numeroEFD(campo(4));
    const double total = numeroEFD(campo(7));
    const double unitario = quantidade != 0 ? fiscal::RoundToPowerOfTen(-4, total / quantidade) : 0;
    const double aliquota = numeroEFD(campo(10));
    const bool achou = localizaProduto(codigo) || criaProduto(codigo, unitario, aliquota);
    dm_.Dados_PedidoItens(estado_.idPedido);
    if (!achou) {
      dm_.dialogs().showMessage(q("Erro ao cadastrar o produto ") + codigo + q(" do cupom ") +
                                qs(fiscal::ZeroFilledInt(6, estado_.cupom)) + q("!"));
      return;
    }
    ClientDataSet& produto = produtos_.CdsProdutos;
    const auto pr = [&](const char* nome) -> Field& { return produto.fieldByName(q(nome)); };
    ClientDataSet& itens = dm_.CdsPedidoItens;
    itens.append();
    const auto i = [&](const char* nome) -> Field& { return itens.fieldByName(q(nome)); };
    for (const char* nome :
         {"TIPOPROD", "EAN13", "REDUCAO_BASE", "MVA", "CST_PIS", "CST_COFINS", "UNIDADE"})
      i(nome).setValue(pr(nome).value());
    // The product's description is longer than the item's column can be: cut to the column.
    Field& descricao = i("DESCRICAO");
    descricao.setAsString(descricao.size() > 0 ? pr("DESCRICAO").asString().left(descricao.size())
                                               : pr("DESCRICAO").asString());
    i("IDPRODUTO").setAsInteger(pr("ID").asInteger());
    i("ALIQ_PIS").setValue(pr("ALIQUOTA_PIS").value());
    i("ALIQ_COFINS").setValue(pr("ALIQUOTA_COFINS").value());
    i("CSOSN").setValue(pr("CSOSN_INTERNO").value());
    i("CST_IPI").setAsString(q("99"));
    i("QUANTIDADE").setAsFloat(quantidade);
    i("VALOR").setAsFloat(unitario);
    i("DESCONTO").setAsFloat(0);
    i("ACRESCIMO").setAsFloat(0);
    i("VALOR_REAL").setAsFloat(0);
    i("VALOR_TOTAL").setAsFloat(total);
    i("CANCELADO").setAsString(q("N"));
    i("CST").setAsString(campo(8));
    i("CFOP").setAsString(campo(9));
    i("ALIQ_ICMS").setAsFloat(aliquota);
    i("BASE_ICMS").setAsFloat(aliquota > 0 ? total : 0);
    i("VALOR_ICMS").setAsFloat(aliquota > 0 ? total * aliquota / 100 : 0);
    for (const char* nome : {"ALIQ_ICMS_ST", "BASE_ICMS_ST", "VALOR_ICMS_ST", "VALOR_IPI"})
      i(nome).setAsFloat(0);
    i("VALOR_PIS").setAsFloat(numeroEFD(campo(11)));
    i("VALOR_COFINS").setAsFloat(numeroEFD(campo(12)));
    i("COO").setAsInteger(estado_.cupom);
    i("NUMSERIEECF").setAsString(estado_.serie);
    GravaNaTransacao(itens);
  }

  TDmTorvane& dm_;
  TDmProdutos& produtos_;
  TDmClientes& clientes_;
  QString linha_;                 // the line being read
  Estado estado_;                 // after the last line done
  std::vector<QString> unidade_;  // the lines of the day or coupon not done yet
};

}  // namespace

PafTerminal& TDmTorvane::terminal() const {
  if (terminal_ == nullptr) throw std::logic_error("TDmTorvane: PAF-ECF terminal data not set");
  return *terminal_;
}

TDmProdutos& TDmTorvane::moduloProdutos() const {
  if (produtosModulo_ == nullptr) throw std::logic_error("TDmTorvane: products module not set");
  return *produtosModulo_;
}

TDmClientes& TDmTorvane::moduloClientes() const {
  if (clientes_ == nullptr) throw std::logic_error("TDmTorvane: customers module not set");
  return *clientes_;
}

void TDmTorvane::bindReducaoZ() {
  Cds60M.onNewRecord = [this](ClientDataSet& d) { Cds60MNewRecord(d); };
  Cds60M.beforePost = [this](ClientDataSet& d) { Cds60MBeforePost(d); };
  Cds60A.onNewRecord = [this](ClientDataSet& d) { Cds60ANewRecord(d); };
  Cds60A.beforePost = [this](ClientDataSet& d) { Cds60ABeforePost(d); };
  CdsReg61.onNewRecord = [this](ClientDataSet& d) { CdsReg61NewRecord(d); };
  CdsRecargas.onNewRecord = [this](ClientDataSet& d) { CdsRecargasNewRecord(d); };
}

void TDmTorvane::Cds60MNewRecord(ClientDataSet& dataSet) {
  const auto campo = [&](const char* nome) -> Field& { return dataSet.fieldByName(q(nome)); };
  campo("ID").setAsInteger(ProximoID(q("REGISTRO60M"), &db_));
  campo("IDEMPRESA").setAsInteger(gIDEmpresa);
  campo("DATA_EMISSAO").setAsDateTime(DataAtual(clock_));
  campo("DATA_MOVIMENTO").setAsDateTime(DataAtual(clock_));
  campo("HORA_EMISSAO").setAsDateTime(HoraAtual(clock_));
  campo("CAIXA").setAsString(PAFECF->cashRegister());
  campo("SERIAECF").setAsString(terminal().configuracaoECF().Serial);
  campo("VENDA_BRUTA").setAsFloat(0);
  campo("GRANDE_TOTAL").setAsFloat(0);
  campo("AUTOMATICA").setAsString(q("N"));
}

// Every save marks the row unsynchronised again.
void TDmTorvane::Cds60MBeforePost(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("SINCRONIZADO")).setAsString(q("N"));
  dataSet.fieldByName(q("MD5REGISTRO")).setAsString(qs(CalculaMD5Registro(dataSet)));
}

void TDmTorvane::Cds60ANewRecord(ClientDataSet& dataSet) {
  if (!Cds60M.active() || Cds60M.isEmpty()) return;
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("REGISTRO60A"), &db_));
  dataSet.fieldByName(q("ID_REG60M")).setAsInteger(Cds60M.fieldByName(q("ID")).asInteger());
  dataSet.fieldByName(q("CAIXA")).setAsString(PAFECF->cashRegister());
  dataSet.fieldByName(q("TOTALIZADOR")).setAsFloat(0);
}

// The parent's dates, serial and counters as they stand at this save.
void TDmTorvane::Cds60ABeforePost(ClientDataSet& dataSet) {
  for (const char* nome : {"DATA_EMISSAO", "HORA_EMISSAO", "DATA_MOVIMENTO", "SERIAECF",
                           "CONTADOR_REINICIO", "CONTADOR_REDUCAO"}) {
    dataSet.fieldByName(q(nome)).setValue(Cds60M.fieldByName(q(nome)).value());
  }
  dataSet.fieldByName(q("MD5REGISTRO")).setAsString(qs(CalculaMD5Registro(dataSet)));
}

void TDmTorvane::CdsReg61NewRecord(ClientDataSet& dataSet) {
  const auto campo = [&](const char* nome) -> Field& { return dataSet.fieldByName(q(nome)); };
  campo("ID").setAsInteger(ProximoID(q("REGISTRO61"), &db_));
  campo("IDEMPRESA").setAsInteger(gIDEmpresa);
  campo("DATA_EMISSAO").setAsDateTime(DataAtual(clock_));
  campo("SERIE").setAsString(q("D"));
  campo("MODELO").setAsString(q("02"));
  campo("CAIXA").setAsString(PAFECF->cashRegister());
}

void TDmTorvane::CdsRecargasNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("RECARGAS"), &db_));
}

bool TDmTorvane::Dados_61(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  Reg61.Cds.close();
  Reg61.Qry.setSql(
      q("select * from registro61 where registro61.data_emissao >= :pdatai "
        "and registro61.data_emissao < :pDiaSeguinte and registro61.caixa = :pCaixa"));
  Params& params = Reg61.Qry.params();
  params.clear();
  params.setDate(q("pdatai"), pDatai.datePart());
  params.setDate(q("pDiaSeguinte"), pDataf.datePart().plusDays(1));
  params.setValue(q("pCaixa"), texto(PAFECF->cashRegister()));
  return Reg61.reopen();
}

bool TDmTorvane::VerificaReducaoZGravada(const QString& CRZ, const QString& NumSerie) {
  QSqlQuery linha = db_.execute(q("select r.data_emissao from registro60m r "
                                  "where r.contador_reducao = :pCRZ and r.seriaecf = :pNumSerie"),
                                {inteiroEFD(CRZ), texto(NumSerie)});
  return linha.next();
}

QString TDmTorvane::ExtraiCampo(const QString& linha, QChar separador, int posicao) {
  QString campo;
  int contador = 0;
  for (const QChar c : linha) {
    if (c != separador) {
      campo += c;
      continue;
    }
    if (++contador == posicao) break;
    campo.clear();
  }
  return campo;
}

bool TDmTorvane::GravaDadosReducaoArqSPED(const QString& pArquivo) {
  const std::filesystem::path caminho = pArquivo.toStdString();
  std::error_code erro;
  if (!std::filesystem::is_regular_file(caminho, erro)) return true;
  ImportacaoEFD importacao(*this, moduloProdutos(), moduloClientes());
  // The file's values are the record: the handlers keep them and only store the digests.
  const bool xAtMD5Antes = xAtMD5;
  xAtMD5 = true;
  struct Restaura {
    bool& flag;
    bool valor;
    ~Restaura() { flag = valor; }
  } restaura{xAtMD5, xAtMD5Antes};
  try {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) throw std::runtime_error("Não foi possível abrir o arquivo " + caminho.string());
    Dados_60M(0);
    Dados_60A(0);
    std::string bytes;
    while (std::getline(arquivo, bytes)) {
      if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
      // The EFD files are ISO 8859-1 text.
      importacao.linha(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    importacao.termina();
    return true;
  } catch (const std::exception& falha) {
    importacao.desfaz();
    // A record a handler refused, or a commit that a nested save doomed, showed its message
    // already.
    if (dynamic_cast<const EAbort*>(&falha) == nullptr &&
        dynamic_cast<const ETransactionAborted*>(&falha) == nullptr) {
      dialogs_.showMessage(QString::fromUtf8(falha.what()));
    }
    return false;
  }
}

bool TDmTorvane::GravaDadosUltimaReducaoZ(bool Automatica) {
  TFiscalECF& ecf = moduloFiscal().FiscalECF1;
  try {
    // The printer's text, kept beside the program as it came.
    const std::string texto = ecf.DadosUltimaReducaoZ();
    fiscal::replaceFileContent(executablePath_.parent_path() / "DadosUltimaReducaoZ.ini", texto);
    const fiscal::IniStore ini = fiscal::IniStore::fromText(texto);
    const auto valor = [&](const char* secao, const std::string& chave) {
      return ini.readString(secao, chave, "");  // trimmed by the reader
    };
    // A missing amount is 0; the counters must be there.
    const auto numero = [&](const char* secao, const std::string& chave) {
      const std::string v = valor(secao, chave);
      return v.empty() ? 0.0 : fiscal::ParseFloatAnySep(v);
    };
    const auto soma = [&](const char* chave) {
      const std::string total = std::string("Total") + chave;
      return numero("Totalizadores", total) + numero("Totalizadores", total + "ISSQN") +
             numero("Totalizadores", total + "OPNF");
    };
    const auto contador = [&](const char* chave) { return inteiroEFD(qs(valor("ECF", chave))); };
    const fiscal::DateTime movimento = fiscal::ParseDateTimeText(valor("ECF", "DataMovimento"));
    const fiscal::DateTime emissao = fiscal::ParseDateTimeText(valor("ECF", "DataHoraEmissao"));
    const int coo = contador("NumCOO");
    const int crz = contador("NumCRZ");
    const int cro = contador("NumCRO");
    const double vendaBruta = numero("Totalizadores", "VendaBruta");
    const double grandeTotal = numero("Totalizadores", "GrandeTotal");
    const QString serie = qs(ecf.NumSerie());

    Transaction transacao = IniciaTransacao(&db_);
    const auto m = [&](const char* nome) -> Field& { return Cds60M.fieldByName(q(nome)); };
    if (Dados_60M(serie, crz)) {
      // A Reducao Z recorded before keeps its first COO.
      Cds60M.first();
    } else {
      try {
        cupomFiscal().CapturaContadoresECF(0);
        Cds60M.append();
        m("SERIAECF").setAsString(serie);  // the serial the row is looked up by
        m("COO_INICIAL").setAsInteger(proximoCOOInicial(db_, serie));
        m("CONTADOR_REINICIO").setAsInteger(cro);
        m("CONTADOR_REDUCAO").setAsInteger(crz);
        if (!GravaClientDataSet(Cds60M, dialogs_)) throw EGravacaoRecusada();
      } catch (const std::exception&) {
        dialogs_.messageBox(q("Erro ao inserir registrto 60. Verifique!!!"), q("Erro"),
                            MessageIcon::error, MessageButtons::ok);
        throw EGravacaoRecusada();
      }
    }
    Cds60M.edit();
    m("DATA_EMISSAO").setAsDateTime(emissao.datePart());
    m("HORA_EMISSAO").setAsDateTime(emissao.timePart());
    m("DATA_MOVIMENTO").setAsDateTime(movimento.datePart());
    m("COO_FINAL").setAsInteger(coo);
    m("CONTADOR_REINICIO").setAsInteger(cro);
    m("CONTADOR_REDUCAO").setAsInteger(crz);
    m("VENDA_BRUTA").setAsFloat(vendaBruta);
    m("GRANDE_TOTAL").setAsFloat(grandeTotal);
    m("AUTOMATICA").setAsString(Automatica ? q("S") : q("N"));
    grava(Cds60M, dialogs_);

    // The totalizers of this capture in place of those of an earlier one.
    const int idReducao = m("ID").asInteger();
    db_.execute(q("delete from registro60a where registro60a.id_reg60m = :pID"), {idReducao});
    Dados_60A(idReducao);
    // A rate the printer holds at two positions (as ICMS and as ISSQN, say) adds to one row.
    const auto totalizador = [&](const QString& codigo, double total) {
      acumulaTotalizador(Cds60A, codigo, total);
      grava(Cds60A, dialogs_);
    };
    // Each rate of the printer at its position: "01T1800" read, "1800" stored.
    ecf.LerTotaisAliquota();
    int posicao = 0;
    for (const TAliquotaECF& aliquota : ecf.Aliquotas()) {
      const std::string digitos = ZerosEsquerda(
          SomenteNumeros(fiscal::FormatFloatPlain('.', "0.00", aliquota.Aliquota)), 4);
      const std::string chave = fiscal::ZeroFilledInt(2, ++posicao) + "T" + digitos;
      totalizador(qs(digitos), numero("Aliquotas", chave));
    }
    // The non-fiscal operations; none in the printer's totals: the day's supply and withdrawal.
    ecf.LerTotaisComprovanteNaoFiscal();
    double naoFiscais = 0;
    for (const TTotalECF& comprovante : ecf.ComprovantesNaoFiscais())
      naoFiscais += comprovante.Total;
    ecf.LerTotaisTotalizadoresNaoTributados();
    for (const TTotalizadorECF& naoTributado : ecf.TotalizadoresNaoTributados())
      naoFiscais += naoTributado.Total;
    if (naoFiscais == 0)
      naoFiscais = numero("NaoFiscais", "02_Suprimento") + numero("NaoFiscais", "01_Sangria");
    totalizador(q("OPNF"), naoFiscais);
    totalizador(q("CANC"), soma("Cancelamentos"));
    totalizador(q("DESC"), soma("Descontos"));
    totalizador(q("AT"), soma("Acrescimos"));
    totalizador(q("F"), numero("OutrasICMS", "TotalSubstituicaoTributaria"));
    totalizador(q("N"), numero("OutrasICMS", "TotalNaoTributado"));
    totalizador(q("I"), numero("OutrasICMS", "TotalIsencao"));
    transacao.commit();
    return true;
  } catch (const std::exception&) {
    // Nothing of this Reducao Z is kept, and no record is left half edited.
    for (ClientDataSet* dataSet : {&Cds60M, &Cds60A}) {
      if (dataSet->state() == TDataSetState::dsEdit || dataSet->state() == TDataSetState::dsInsert)
        dataSet->cancel();
    }
    return false;
  }
}

}  // namespace app
