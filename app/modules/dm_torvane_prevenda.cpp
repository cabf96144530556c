// Orders waiting for the fiscal printer: the pending pre-sales and DAVs, the import of DAVs made
// elsewhere from a "|"-delimited file, and the closing of the pre-sales left pending at the end
// of a day as coupons cancelled at once.

#include <QRegularExpression>
#include <QSqlQuery>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/utf8.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// A value of the DAV file that does not read: the message names the field and the value.
class ECampoDAV : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's lines as text: UTF-8 when the bytes are, Windows-1252 otherwise.
std::vector<QString> linhasDoArquivo(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) {
    throw std::runtime_error("Não foi possível ler o arquivo " + arquivo.string() + ".");
  }
  const std::string bytes((std::istreambuf_iterator<char>(entrada)),
                          std::istreambuf_iterator<char>());
  const QString texto =
      QString::fromStdString(fiscal::utf8::isValid(bytes) ? bytes : fiscal::cp1252ToUtf8(bytes));
  QStringList linhas = texto.split(u'\n');
  if (!linhas.isEmpty() && linhas.back().isEmpty()) linhas.removeLast();
  std::vector<QString> resultado;
  for (QString& linha : linhas) {
    if (linha.endsWith(u'\r')) linha.chop(1);
    resultado.push_back(linha);
  }
  return resultado;
}

// The fields of one record, as ExtraiCampo counts them, read by their kind.
class RegistroDAV {
 public:
  explicit RegistroDAV(const QString& linha) : linha_(linha) {}

  QString texto(int campo) const { return TDmTorvane::ExtraiCampo(linha_, u'|', campo); }
  // A number with "." as the decimal separator, whatever the machine's locale.
  double numero(int campo) const {
    static const QRegularExpression formato(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    const QString valor = texto(campo).trimmed();
    if (!formato.match(valor).hasMatch()) recusa(campo, valor, "um número válido");
    return valor.toDouble();
  }
  int inteiro(int campo) const {
    const QString valor = texto(campo).trimmed();
    bool ok = false;
    const int resultado = valor.toInt(&ok);
    if (!ok) recusa(campo, valor, "um número inteiro válido");
    return resultado;
  }
  // "dd/mm/yyyy", "hh:mm:ss" or both joined by a blank.
  fiscal::DateTime dataHora(int campo) const {
    static const QRegularExpression formato(QStringLiteral(
        "^(?:([0-9]{2})/([0-9]{2})/([0-9]{4}))?( )?(?:([0-9]{2}):([0-9]{2}):([0-9]{2}))?$"));
    const QString valor = texto(campo).trimmed();
    const QRegularExpressionMatch partes = formato.match(valor);
    const bool temData = partes.hasMatch() && !partes.captured(1).isEmpty();
    const bool temHora = partes.hasMatch() && !partes.captured(5).isEmpty();
    // A blank only between a date and a time; something at least.
    if (!partes.hasMatch() || (!temData && !temHora) ||
        (!partes.captured(4).isEmpty() && !(temData && temHora))) {
      recusa(campo, valor, "uma data ou hora válida");
    }
    const auto n = [&](int parte) {
      return static_cast<unsigned>(partes.captured(parte).toUInt());
    };
    const fiscal::DateTimeParts data{temData ? partes.captured(3).toInt() : 1899,
                                     temData ? n(2) : 12u,
                                     temData ? n(1) : 30u,
                                     temHora ? n(5) : 0u,
                                     temHora ? n(6) : 0u,
                                     temHora ? n(7) : 0u,
                                     0};
    const std::optional<fiscal::DateTime> resultado = fiscal::DateTime::fromParts(data);
    if (!resultado) recusa(campo, valor, "uma data ou hora válida");
    return *resultado;
  }

 private:
  [[noreturn]] static void recusa(int campo, const QString& valor, const char* tipo) {
    throw ECampoDAV(
        q("o campo %1 (\"%2\") não é %3.").arg(campo).arg(valor, q(tipo)).toStdString());
  }

  QString linha_;
};

}  // namespace

bool TDmTorvane::Dados_DavPrevendaAbertos(int pTipo) {
  QString sql =
      q("select p.id,p.data_pedido,p.idcliente,p.cliente,p.valor_total,p.numdav,p.numpv "
        "from pedido p where p.abastecimento = 'N' and p.confirmada = 'S' and p.cancelado = 'N' "
        "and p.coo = 0");
  switch (pTipo) {
    case 0:
      sql += q(" and (p.numdav <> '' or p.numpv <> '')");
      break;
    case 1:
      sql += q(" and p.numdav <> ''");
      break;
    case 2:
      sql += q(" and p.numpv <> ''");
      break;
    default:
      break;
  }
  DavPV.Cds.close();
  DavPV.Qry.setSql(sql);
  DavPV.Qry.params().clear();
  return DavPV.reopen();
}

bool TDmTorvane::VerificaExistenciaDAV(const QString& pNumDAV) {
  return db_
      // A number longer than the column is no stored number (not a truncation error).
      .execute(q("select x.numdav from pedido x where x.numdav = cast(:pNumDAV as varchar(100)) "
                 "and x.idempresa = :pIDEmpresa"),
               {pNumDAV, gIDEmpresa})
      .next();
}

// ---------------------------------------------------------------------------------------------
// The DAV import

namespace {

// A line of the file with its number, for the message of a value that does not read.
struct LinhaDAV {
  int numero;
  QString texto;
};

// A field of a record and the column it fills, a number or a text.
struct ColunaDAV {
  int campo;
  const char* coluna;
  bool numero;
};

void preenche(ClientDataSet& dados, const RegistroDAV& r,
              std::initializer_list<ColunaDAV> colunas) {
  for (const ColunaDAV& c : colunas) {
    if (c.numero) {
      dados.fieldByName(q(c.coluna)).setAsFloat(r.numero(c.campo));
    } else {
      dados.fieldByName(q(c.coluna)).setAsString(r.texto(c.campo));
    }
  }
}

// The order of a header "N".
void gravaPedidoDAV(TDmTorvane& dm, const RegistroDAV& r, const QString& caixa) {
  ClientDataSet& pedidos = dm.CdsPedidos;
  pedidos.append();
  const auto pedido = [&](const char* nome) -> Field& { return pedidos.fieldByName(q(nome)); };
  pedido("NUMDAV").setAsString(r.texto(4));
  pedido("DATA_PEDIDO").setAsDateTime(r.dataHora(5));
  pedido("HORA_PEDIDO").setAsDateTime(r.dataHora(6));
  preenche(pedidos, r,
           {
               {7, "VALOR", true},
               {8, "DESCONTO", true},
               {9, "ACRESCIMO", true},
               {10, "OUTRAS_DESPESAS", true},
               {11, "VALOR_TOTAL", true},
               {12, "END_ENTREGA", false},
               {13, "NUM_END_ENTREGA", false},
               {14, "COMPL_END_ENTREGA", false},
               {15, "BAIRRO_END_ENTREGA", false},
               {16, "CID_END_ENTREGA", false},
               {17, "UF_END_ENTREGA", false},
               {18, "CEP_END_ENTREGA", false},
               {19, "CLIENTE", false},
               {20, "CNPJCPF", false},
               {21, "INSCEST", false},
               {22, "NATOP", false},
               {23, "BASE_ICMS", true},
               {24, "VALOR_ICMS", true},
               {25, "BASE_ICMS_ST", true},
               {26, "VALOR_ICMS_ST", true},
               {27, "BASE_PIS", true},
               {28, "VALOR_PIS", true},
               {29, "BASE_COFINS", true},
               {30, "VALOR_COFINS", true},
               {31, "BASE_IPI", true},
               {32, "VALOR_IPI", true},
               {34, "VALOR_FRETE", true},
               {35, "VALOR_SEGURO", true},
               {36, "VALOR_OUTROS", true},
               {37, "MODELO", false},
           });
  pedido("TIPO_FRETE").setAsInteger(1);
  pedido("DATA_ENTREGA").setAsDateTime(dm.clock().now());
  pedido("HORA_ENTREGA").setAsDateTime(dm.clock().now());
  pedido("CONFIRMADA").setAsString(q("S"));
  pedido("ENTREGUE").setAsString(q("S"));
  pedido("CAIXA").setAsString(caixa);
  GravaNaTransacao(pedidos);
}

// An item "I" of the order; the order is saved again after it.
void gravaItemDAV(TDmTorvane& dm, const RegistroDAV& r) {
  ClientDataSet& itens = dm.CdsPedidoItens;
  itens.append();
  itens.fieldByName(q("IDPRODUTO")).setAsInteger(r.inteiro(3));
  itens.fieldByName(q("DESCRICAO")).setAsString(r.texto(4));
  itens.fieldByName(q("UNIDADE")).setAsString(r.texto(6));
  preenche(itens, r,
           {
               {5, "QUANTIDADE", true},     {7, "VALOR", true},         {8, "DESCONTO", true},
               {9, "ACRESCIMO", true},      {10, "VALOR_TOTAL", true},  {11, "EAN13", false},
               {12, "CST", false},          {13, "CFOP", false},        {14, "ALIQ_ICMS", true},
               {15, "BASE_ICMS", true},     {16, "VALOR_ICMS", true},   {17, "REDUCAO_BASE", true},
               {18, "MVA", true},           {19, "ALIQ_ICMS_ST", true}, {20, "BASE_ICMS_ST", true},
               {21, "VALOR_ICMS_ST", true}, {22, "CST_PIS", false},     {23, "ALIQ_PIS", true},
               {24, "BASE_PIS", true},      {25, "VALOR_PIS", true},    {26, "CST_COFINS", false},
               {27, "ALIQ_COFINS", true},   {28, "BASE_COFINS", true},  {29, "VALOR_COFINS", true},
               {30, "CST_IPI", false},      {31, "ALIQ_IPI", true},     {32, "BASE_IPI", true},
               {33, "VALOR_IPI", true},
           });
  GravaNaTransacao(itens);
  dm.CdsPedidos.edit();
  GravaNaTransacao(dm.CdsPedidos);
}

// A payment "P" of the order.
void gravaPagamentoDAV(TDmTorvane& dm, const RegistroDAV& r) {
  ClientDataSet& pagamentos = dm.CdsPedidoFP;
  pagamentos.append();
  const auto pagamento = [&](const char* nome) -> Field& {
    return pagamentos.fieldByName(q(nome));
  };
  pagamento("VALOR").setAsFloat(r.numero(3));
  pagamento("TROCO").setAsFloat(r.numero(4));
  pagamento("TIPO_DOCUMENTO").setAsInteger(r.inteiro(5));
  pagamento("DESCRICAO").setAsString(r.texto(6));
  pagamento("VINCULAR").setAsString(r.texto(7));
  pagamento("ID_FORMAPAG_CUPOM").setAsInteger(1);
  GravaNaTransacao(pagamentos);
}

// How often a DAV that another terminal stored at the same moment is looked at again.
constexpr int kTentativasDAV = 5;

}  // namespace

bool TDmTorvane::CarregaDadosClientDataSet(const QString& ArquivoTXT) {
  const std::filesystem::path arquivo = ArquivoTXT.toStdString();
  std::error_code erroArquivo;
  if (!std::filesystem::is_regular_file(arquivo, erroArquivo)) return false;

  // Set once a header of this till is met: the file's DAVs are then orders, and it is deleted.
  bool davDoCaixa = false;
  const QString caixa = PAFECF->cashRegister();
  int numeroLinha = 0;  // of the line being read or stored, for the message of a failure
  const auto descarta = [this] {
    for (ClientDataSet* dados : {&CdsPedidos, &CdsPedidoItens, &CdsPedidoFP}) {
      if (dados->state() != TDataSetState::dsBrowse && dados->active()) dados->cancel();
    }
  };

  // One DAV with its items and payments, in one transaction: stored whole, or found already
  // stored (by an earlier import, or by another terminal importing the same file right now:
  // its key then stops this one, which rolls back and looks again).
  const auto importaDAV = [&](const std::vector<LinhaDAV>& linhas) {
    const QString numeroDAV = RegistroDAV(linhas.front().texto).texto(4);
    // Inside a caller's transaction a conflict cannot be looked at again here.
    const bool transacaoPropria = !db_.inTransaction();
    for (int tentativa = 1;; ++tentativa) {
      try {
        Transaction transacao = IniciaTransacao(&db_);
        // The orders are appended to the datasets opened empty.
        Dados_Pedido(0);
        Dados_PedidoItens(0);
        Dados_PedidoFP(0, false);
        if (VerificaExistenciaDAV(numeroDAV)) {
          dialogs_.warning(q("O pedido número: ") + numeroDAV +
                           q(", já foi importado anteriormente. Verifique!"));
          return;
        }
        for (const LinhaDAV& linha : linhas) {
          numeroLinha = linha.numero;
          const RegistroDAV r(linha.texto);
          const QString tipo = r.texto(2).trimmed().toUpper();
          if (tipo == QLatin1String("N")) {
            gravaPedidoDAV(*this, r, caixa);
          } else if (tipo == QLatin1String("I")) {
            gravaItemDAV(*this, r);
          } else {
            gravaPagamentoDAV(*this, r);
          }
        }
        transacao.commit();
        return;
      } catch (const EDatabaseConflict&) {
        descarta();
        if (!transacaoPropria || tentativa == kTentativasDAV) {
          throw EDatabaseError(q("O DAV %1 está sendo gravado por outra estação ao mesmo tempo. "
                                 "Tente novamente.")
                                   .arg(numeroDAV));
        }
      }
    }
  };

  try {
    std::vector<LinhaDAV> dav;  // the header of this till being read, its items and payments
    const auto concluiDAV = [&] {
      if (!dav.empty()) importaDAV(dav);
      dav.clear();
    };
    const std::vector<QString> linhas = linhasDoArquivo(arquivo);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      const LinhaDAV linha{static_cast<int>(i) + 1, linhas[i]};
      numeroLinha = linha.numero;
      const RegistroDAV r(linha.texto);
      const QString tipo = r.texto(2).trimmed().toUpper();
      if (tipo == QLatin1String("N")) {
        concluiDAV();
        const QString caixaDAV = QString::fromStdString(ZerosEsquerda(r.texto(3).toStdString(), 3));
        if (caixaDAV != caixa && caixaDAV != QLatin1String("000")) continue;
        davDoCaixa = true;
        dav.push_back(linha);
      } else if ((tipo == QLatin1String("I") || tipo == QLatin1String("P")) && !dav.empty()) {
        dav.push_back(linha);
      }
    }
    concluiDAV();
  } catch (const std::exception& erro) {
    // The DAV being read goes back whole; the ones before it stay, and the file too.
    descarta();
    if (dynamic_cast<const EAbort*>(&erro) == nullptr) {
      dialogs_.showMessage(q("Importação de DAV interrompida na linha %1 do arquivo %2: %3")
                               .arg(numeroLinha)
                               .arg(ArquivoTXT, QString::fromUtf8(erro.what())));
    } else {
      dialogs_.showMessage(q("Importação de DAV interrompida na linha %1 do arquivo %2.")
                               .arg(numeroLinha)
                               .arg(ArquivoTXT));
    }
    return false;
  }
  espera().sleep(std::chrono::milliseconds(1000));
  if (davDoCaixa) std::filesystem::remove(arquivo, erroArquivo);
  return davDoCaixa;
}

// ---------------------------------------------------------------------------------------------
// Pending pre-sales

bool TDmTorvane::LocalizaCancelaPrevendaPendente(fiscal::DateTime pData) {
  // The item rule skips its stock check while pending pre-sales are closed, and only then.
  struct Solucao {
    explicit Solucao(bool& flag) : flag_(flag) { flag_ = true; }
    ~Solucao() { flag_ = false; }
    Solucao(const Solucao&) = delete;
    Solucao& operator=(const Solucao&) = delete;
    bool& flag_;
  } solucao(xSolucaoPendentes);

  PafCupomFiscal& paf = cupomFiscal();
  std::vector<int> pendentes;
  if (Dados_DavPrevendaAbertos(2)) {
    for (CdsDavPV.first(); !CdsDavPV.eof(); CdsDavPV.next()) {
      if (CdsDavPV.fieldByName(q("DATA_PEDIDO")).asDateTime() > pData) continue;
      pendentes.push_back(CdsDavPV.fieldByName(q("ID")).asInteger());
    }
  }
  if (!CdsEmpresa.active() || CdsEmpresa.isEmpty() ||
      CdsEmpresa.fieldByName(q("ID")).asInteger() != gIDEmpresa) {
    Dados_Empresa(gIDEmpresa);
  }

  for (const int idPedido : pendentes) {
    Transaction transacao = IniciaTransacao(&db_);
    Dados_Pedido(idPedido);
    Dados_PedidoItens(idPedido);
    Dados_PedidoFP(idPedido, false);
    const auto pedido = [&](const char* nome) -> Field& { return CdsPedidos.fieldByName(q(nome)); };
    if (CdsPedidos.isEmpty() || pedido("COO").asInteger() != 0 ||
        pedido("CONFIRMADA").asString() != QLatin1String("S") ||
        pedido("CANCELADO").asString() != QLatin1String("N")) {
      transacao.commit();
      continue;
    }
    const QString documento = q("da pré-venda %1").arg(pedido("NUMPV").asString());

    // Every product is found before the coupon opens: a missing one stops with no coupon.
    std::vector<std::unique_ptr<DataSetTriplet>> produtos;
    for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
      const auto item = [&](const char* nome) -> Field& {
        return CdsPedidoItens.fieldByName(q(nome));
      };
      const int idProduto = item("IDPRODUTO").asInteger();
      auto produto = std::make_unique<DataSetTriplet>(
          db_, idProduto > 0 ? q("select * from produtos where produtos.id = :pProduto")
                             : q("select * from produtos where produtos.ean13 = :pProduto"));
      produto->Qry.params().setValue(
          q("pProduto"), idProduto > 0 ? QVariant(idProduto) : QVariant(item("EAN13").asString()));
      if (!produto->reopen()) {
        dialogs_.showMessage(q("O produto do item %1 (%2) %3 não foi encontrado. Nenhum cupom "
                               "foi emitido.")
                                 .arg(item("NUM_ITEM").asInteger())
                                 .arg(item("DESCRICAO").asString(), documento));
        throw EAbort();
      }
      produtos.push_back(std::move(produto));
    }

    PreencheClienteCupom(pedido("IDCLIENTE").asInteger(), pedido("IDCLIENTE").asInteger());
    AbreCupomFechamento();
    try {
      std::size_t indice = 0;
      for (CdsPedidoItens.first(); !CdsPedidoItens.eof(); CdsPedidoItens.next()) {
        CdsPedidoItens.edit();
        if (!GravaClientDataSet(CdsPedidoItens, dialogs_)) InterrompeCupom(QString());
        VendeItemFechamento(produtos.at(indice++)->Cds, documento);
      }
      FechaCupomFechamento(q("PV") + pedido("NUMPV").asString() + q("\r\n"), documento);
      if (!paf.CancelaCupomECF()) throw EAbort();
      paf.AtualizaINI(false);
      CdsPedidos.edit();
      pedido("CANCELADO").setAsString(q("S"));
      if (!GravaClientDataSet(CdsPedidos, dialogs_)) throw EAbort();
      transacao.commit();
    } catch (const EAbort&) {
      throw;
    } catch (...) {
      paf.CancelaCupomECF();
      throw;
    }
  }
  return false;
}

}  // namespace app
