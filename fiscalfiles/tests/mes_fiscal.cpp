/*
 * Fills a database with a reproducible March 2026 of registers, sales, purchases and stock.
 * GeraMesFiscal runs a Gerador, whose gera() writes the month in one transaction, then lets the
 * station's measurements and the notes at the turn of the month be added. Each document is a
 * Documento with its Items: the items work out their own taxes, Totais adds them for the header,
 * and Insercao writes the rows. Variety comes from remainders of running counters, not from
 * chance. The order of the steps matters, because coupons tally the fuel sold, purchases cover
 * that tally, and the stock is worked out from both.
 */
#include "fiscalfiles/tests/mes_fiscal.h"
#include "fiscalfiles/tests/mes_fiscal_datas.h"
#include "fiscalfiles/tests/mes_fiscal_posto.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscalfiles/tests/mes_fiscal_st_simples.h"

namespace fiscaltest {

namespace {

// Goes with the month 3 of 2026 written into the dates and with the 2603 of the access keys;
// another month means changing them all.
constexpr int kDiasDoMes = 31;
constexpr int kClientesBase = 40;
// Products 1 to 40. The numbers after them follow on: 41 to 44 under ICMS-ST, 45 with IPI, 46 and
// 47 the fuels. The fuels must stay last, since estoque gives a flat quantity to everything below
// kGasolina.
constexpr int kProdutosBase = 40;
constexpr int kConsumidor = 1;
// Suppliers take 1001 to 1008 and the customers added during the month go on from 1009, so the two
// never share a number.
constexpr int kPrimeiroFornecedor = 1001;
constexpr int kFornecedores = 8;
// Products beyond the base ones: four under ICMS-ST, one with IPI, the two fuels.
constexpr int kPrimeiroST = kProdutosBase + 1;
constexpr int kProdutoIPI = kProdutosBase + 5;
constexpr int kGasolina = kProdutosBase + 6;
constexpr int kDiesel = kProdutosBase + 7;
// Digits only, as the access keys need it; cadastros writes the same number with punctuation into
// the company's row.
constexpr const char* kCnpjEmpresa = "11222333000181";
constexpr const char* kImpressoras[] = {"ECF-BENCH-0001", "ECF-BENCH-0002", "ECF-BENCH-0003"};
// The statuses a cancellation leaves, in the order the cancelled notes take them.
constexpr const char* kCancelamentos[] = {"101", "135", "151", "155"};

// Gerador keeps pointers to these, so a state handed to novoContato has to be an element of
// kEstados, which lasts as long as the program.
struct Estado {
  const char* uf;
  const char* codigo;     // of the access key
  const char* municipio;  // IBGE
  const char* inscricao;  // a company's state registration there
};
// São Paulo first (the company's state); Minas Gerais registrations have 13 digits.
constexpr Estado kEstados[] = {
    {"SP", "35", "3550308", "110042490114"},  {"RJ", "33", "3304557", "86123456"},
    {"MG", "31", "3106200", "0623079040081"}, {"PR", "41", "4106902", "9012345678"},
    {"BA", "29", "2927408", "12345678"},      {"RS", "43", "4314902", "0240010112"}};

// Rounds to whole cents, halves away from zero. PIS on 12.00 is 0.198 and becomes 0.20.
double Centavos(double valor) {
  return std::round(valor * 100) / 100;
}

// Counts from 08:00. The notes pass offsets under 36000 seconds, so the latest of them falls at
// 17:59:59 and none slips into the next day.
QDateTime Momento(int dia, int segundos) {
  return QDateTime(QDate(2026, 3, dia), QTime(8, 0)).addSecs(segundos);
}

// `base` followed by its check digits: weights 2 upwards from the right, reset after `maximo`.
QString ComDigitos(QString base, int digitos, int maximo) {
  // Each digit joins the base before the next is worked out, so the second one also covers the
  // first. With 112223330001 and weights up to 9 the sum is 102, remainder 3, digit 8; with that 8
  // appended the sum is 120, remainder 10, digit 1, which gives the ending 81.
  for (int d = 0; d < digitos; ++d) {
    int soma = 0;
    int peso = 2;
    for (qsizetype i = base.size() - 1; i >= 0; --i) {
      soma += base[i].digitValue() * peso;
      peso = peso == maximo ? 2 : peso + 1;
    }
    // Remainders 0 and 1 give the digit 0, because 11 less either would take two characters and
    // lengthen the number.
    const int resto = soma % 11;
    base += QString::number(resto < 2 ? 0 : 11 - resto);
  }
  return base;
}

// Nine digits plus two. The weights reach at most 11 here, so they never start over. Id 3 gives
// 100000003, then 6 and 1: 10000000361.
QString CpfDe(int id) {
  return ComDigitos(QStringLiteral("%1").arg(100000000 + id, 9, 10, QLatin1Char('0')), 2, 11);
}
// The factor 37 spreads the ids over the eight-digit root, one root for each id: 1001 gives
// 20037037. The root keeps its eight digits up to an id of about two million.
QString CnpjDe(int id) {
  return ComDigitos(QStringLiteral("%1").arg(20000000 + id * 37, 8, 10, QLatin1Char('0')) +
                        QStringLiteral("0001"),
                    2, 9);
}

// The access key of document `numero` of `modelo` and `serie` issued in March 2026 by `cnpj` in
// the state of `uf` (its code).
QString Chave(const char* uf, const QString& cnpj, const char* modelo, int serie, int numero) {
  // The parts make 43 digits (2, 4, 14, 2, 3, 9 and 9) and the check digit completes the 44 of a
  // key, so cnpj must come with 14 digits and no punctuation. Adding the remainder to 10000000
  // keeps the last number at eight digits for any document number.
  return ComDigitos(
      QStringLiteral("%1%2%3%4%5%6%7")
          .arg(QString::fromLatin1(uf), QStringLiteral("2603"), cnpj, QString::fromLatin1(modelo))
          .arg(serie, 3, 10, QLatin1Char('0'))
          .arg(numero, 9, 10, QLatin1Char('0'))
          .arg(QStringLiteral("1%1").arg(10000000 + numero % 90000000, 8, 10, QLatin1Char('0'))),
      1, 9);
}

// One INSERT prepared once and run with a row's values in its columns' order.
class Insercao {
 public:
  // Keeps the table's name as a bare pointer for the error message, so it has to outlive the
  // object; the callers pass literals.
  Insercao(app::Database& banco, const char* tabela, const QStringList& colunas)
      : consulta_(banco.newQuery()), tabela_(tabela) {
    // One marker for each column, so the statement always fits its list of columns.
    QStringList marcas;
    for (qsizetype i = 0; i < colunas.size(); ++i)
      marcas << QStringLiteral("?");
    consulta_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QString::fromLatin1(tabela), colunas.join(QLatin1Char(',')),
                               marcas.join(QLatin1Char(','))));
  }
  // Values are bound by position alone, so the list needs the order and the length of the columns
  // given to the constructor. A null QVariant writes NULL.
  void operator()(const QVariantList& valores) {
    for (qsizetype i = 0; i < valores.size(); ++i)
      consulta_.bindValue(static_cast<int>(i), valores[i]);
    // A row that fails throws with the table's name in the message, which leaves gera before its
    // commit is reached.
    if (!consulta_.exec()) {
      throw app::EDatabaseError(
          QStringLiteral("%1: %2").arg(QString::fromLatin1(tabela_), consulta_.lastError().text()));
    }
  }

 private:
  QSqlQuery consulta_;
  const char* tabela_;
};

// An item as the point of sale (or the purchase) stores it, its taxes worked out from its kind.
struct Item {
  // The defaults describe a taxed sale inside the state at 18 % with PIS and COFINS; callers
  // change only what differs. The amounts are worked out on each call, so a field may be set in
  // any order before the item is written.
  int produto = 0;
  double quantidade = 0;
  double preco = 0;
  QString cst = QStringLiteral("000");
  QString cfop = QStringLiteral("5102");
  double aliquota = 18;  // ICMS
  double reducao = 1;    // the share of the value the ICMS base keeps (situations 020, 070)
  bool st = false;       // ICMS-ST charged on it (situations 010, 030, 070)
  bool ipi = false;      // 10 % of IPI
  QString cstPis = QStringLiteral("01");  // 1.65 % and 7.6 % under 01 and 50-56, none otherwise
  QVariant bico, tanque, bomba;           // the nozzle a fuel went through
  double leituraInicial = 0;
  double leituraFinal = 0;

  double total() const { return Centavos(quantidade * preco); }
  // A zero rate also empties the base, which is how situations such as 040 and 060 end up without
  // ICMS. With a share of 2/3, a total of 90 has a base of 60 and, at 18 %, an ICMS of 10.80.
  double baseIcms() const { return aliquota > 0 ? Centavos(total() * reducao) : 0; }
  double icms() const { return Centavos(baseIcms() * aliquota / 100); }
  // The base for ICMS-ST is the total raised by 40 %, whatever the reduction of the item's own
  // base.
  double baseST() const { return st ? Centavos(total() * 1.4) : 0; }
  // 18 % of the raised base less the item's own ICMS. A total of 100 has a base of 140 and 25.20
  // of tax; less 18.00 inside the state it leaves 7.20, less 12.00 from another state 13.20. Where
  // the own rate is 0, as in purchases under 030, nothing is taken off.
  double icmsST() const { return st ? Centavos(baseST() * 0.18) - icms() : 0; }
  double baseIpi() const { return ipi ? total() : 0; }
  double valorIpi() const { return Centavos(baseIpi() * 0.1); }
  // Revenue under 01 and entries with a credit (50 to 56) carry the basic rates.
  bool credito() const {
    // Comparing as text works because the codes have two digits: 53 falls inside the range, while
    // 04, 49 and 70 fall outside and carry no amounts.
    return cstPis == QStringLiteral("01") ||
           (cstPis >= QStringLiteral("50") && cstPis <= QStringLiteral("56"));
  }
  // Also the base of COFINS, in the items and in the headers.
  double basePis() const { return credito() ? total() : 0; }
  double aliquotaPis() const { return credito() ? 1.65 : 0; }
  double aliquotaCofins() const { return credito() ? 7.6 : 0; }
  double pis() const { return Centavos(basePis() * aliquotaPis() / 100); }
  double cofins() const { return Centavos(basePis() * aliquotaCofins() / 100); }
};

// A document's header: who, when, what it is and its freight; its amounts are its items'.
struct Documento {
  // As it stands, an authorised NF-e, not cancelled and without freight. The kinds of document
  // differ by the fields they replace or leave null.
  int id = 0;
  int participante = 0;
  QDateTime quando;
  // Null for a document that has no authorisation to record: a coupon, a paper note or a note
  // never sent.
  QVariant status = QStringLiteral("100");
  // Null where the document has none: notes carry a number and mostly a key, coupons a COO and the
  // printer's serial.
  QVariant numero, chave, coo, serieEcf;
  QString modelo = QStringLiteral("55");
  QString cancelado = QStringLiteral("N");
  QString devolucao = QStringLiteral("N");  // a purchase the company issued itself
  QVariant tipoFrete;
  double frete = 0;
};

// The sums of a document's items for its header.
struct Totais {
  // Adds amounts the items have already rounded, so a header agrees with its lines; taxing the
  // summed value again could differ by a cent.
  double valor = 0, baseIcms = 0, icms = 0, baseST = 0, icmsST = 0, baseIpi = 0, ipi = 0,
         basePis = 0, pis = 0, cofins = 0;
  explicit Totais(const std::vector<Item>& itens) {
    for (const Item& item : itens) {
      valor += item.total();
      baseIcms += item.baseIcms();
      icms += item.icms();
      baseST += item.baseST();
      icmsST += item.icmsST();
      baseIpi += item.baseIpi();
      ipi += item.valorIpi();
      basePis += item.basePis();
      pis += item.pis();
      cofins += item.cofins();
    }
  }
  // ICMS, PIS and COFINS are inside the price and are not added; ICMS-ST, IPI and freight come on
  // top. Note 13 of the month has goods of 203 and a freight of 25, so its total is 228.
  double total(double frete) const { return Centavos(valor + icmsST + ipi + frete); }
};

QStringList Colunas(std::initializer_list<const char*> nomes) {
  QStringList colunas;
  for (const char* nome : nomes)
    colunas << QString::fromLatin1(nome);
  return colunas;
}

// The item columns purchases and orders share, in the order ValoresDoItem gives them.
QStringList ColunasDoItem(const char* documento, std::initializer_list<const char*> mais = {}) {
  // A column added here needs its value at the same place in ValoresDoItem, since nothing but the
  // position links them.
  QStringList colunas = Colunas(
      {"ID",          "IDPRODUTO",    "DESCRICAO",    "QUANTIDADE",    "VALOR",     "DESCONTO",
       "VALOR_TOTAL", "CANCELADO",    "CST",          "CFOP",          "ALIQ_ICMS", "BASE_ICMS",
       "VALOR_ICMS",  "ALIQ_ICMS_ST", "BASE_ICMS_ST", "VALOR_ICMS_ST", "CST_IPI",   "ALIQ_IPI",
       "BASE_IPI",    "VALOR_IPI",    "CST_PIS",      "ALIQ_PIS",      "BASE_PIS",  "VALOR_PIS",
       "CST_COFINS",  "ALIQ_COFINS",  "BASE_COFINS",  "VALOR_COFINS"});
  // The document's column closes the shared part and the extra ones come last, so pedido can
  // append their values to the finished list.
  colunas << QString::fromLatin1(documento) << Colunas(mais);
  return colunas;
}

QVariantList ValoresDoItem(int id, const Item& item, bool entrada, int documento) {
  // The IPI situation depends on the direction as well as on the tax: 00 or 49 for an entry, 50 or
  // 99 for a sale, the first of each pair when IPI is charged.
  const QString cstIpi = item.ipi ? (entrada ? QStringLiteral("00") : QStringLiteral("50"))
                                  : (entrada ? QStringLiteral("49") : QStringLiteral("99"));
  return {id,
          item.produto,
          QStringLiteral("PRODUTO %1").arg(item.produto),
          item.quantidade,
          item.preco,
          0,
          item.total(),
          QStringLiteral("N"),
          item.cst,
          item.cfop,
          item.aliquota,
          item.baseIcms(),
          item.icms(),
          item.st ? 18.0 : 0.0,
          item.baseST(),
          item.icmsST(),
          cstIpi,
          item.ipi ? 10.0 : 0.0,
          item.baseIpi(),
          item.valorIpi(),
          item.cstPis,
          item.aliquotaPis(),
          item.basePis(),
          item.pis(),
          item.cstPis,
          item.aliquotaCofins(),
          item.basePis(),
          item.cofins(),
          documento};
}

// Holds the prepared statements and the counters of the whole month. It serves for one run of
// gera: the counters and tallies are not reset, and each step goes on from where the one before
// left them.
class Gerador {
 public:
  Gerador(app::Database& banco, int notas)
      : banco_(banco),
        notas_(notas),
        contato_(banco, "CONTATO",
                 Colunas({"ID", "NOME", "CNPJ_CPF", "INSC_RG", "CODCIDADE", "ENDERECO", "NUM_END",
                          "BAIRRO_END", "UF_END", "ATIVO"})),
        produto_(banco, "PRODUTOS",
                 Colunas({"ID", "DESCRICAO", "UNIDADE", "CODIGO_NCM", "TRIBUTACAO", "ALIQUOTA_ICMS",
                          "PRECO_COMPRA", "ATIVO", "EDITA_DESC_PED", "BENS_CONSUMO",
                          "PROD_COMPONENTE", "COMBUSTIVEL"})),
        pedido_(banco, "PEDIDO",
                Colunas({"ID",           "IDCLIENTE",    "ID_VENDEDOR",  "ID_CLASSIFICACAO",
                         "IDEMPRESA",    "DATA_PEDIDO",  "DATA_ENTREGA", "STATUS_NFE",
                         "CANCELADO",    "CONFIRMADA",   "NUMERO_DOC",   "CHAVE_NFE",
                         "MODELO",       "COO",          "CCF",          "NUMSERIEECF",
                         "VALOR",        "DESCONTO",     "ACRESCIMO",    "VALOR_TOTAL",
                         "BASE_ICMS",    "VALOR_ICMS",   "BASE_ICMS_ST", "VALOR_ICMS_ST",
                         "BASE_IPI",     "VALOR_IPI",    "BASE_PIS",     "VALOR_PIS",
                         "BASE_COFINS",  "VALOR_COFINS", "TIPO_FRETE",   "VALOR_FRETE",
                         "VALOR_SEGURO", "VALOR_OUTROS"})),
        itemPedido_(banco, "PEDIDO_ITENS",
                    ColunasDoItem("IDPEDIDO", {"ID_BICO", "ID_TANQUE", "ID_BOMBA", "EI", "EF"})),
        compra_(banco, "COMPRAS", Colunas({"ID",          "NOTA",         "IDFORNECEDOR",
                                           "DATA_COMPRA", "DATA_EMISSAO", "ID_CLASSIFICACAO",
                                           "IDEMPRESA",   "STATUS_NFE",   "CANCELADO",
                                           "DEVOLUCAO",   "CHAVE_NFE",    "VALOR",
                                           "DESCONTO",    "VALOR_TOTAL",  "BASE_ICMS",
                                           "VALOR_ICMS",  "BASE_ICMS_ST", "VALOR_ICMS_ST",
                                           "VALOR_IPI",   "VALOR_PIS",    "VALOR_COFINS",
                                           "TIPO_FRETE",  "VALOR_FRETE",  "VALOR_SEGURO",
                                           "VALOR_OUTROS"})),
        itemCompra_(banco, "COMPRAS_ITENS", ColunasDoItem("IDCOMPRA")) {}

  // Everything is committed together at the end. The registers come first, because paulista and
  // the keys of the purchases look up the contacts' states.
  void gera() {
    app::Transaction transacao(banco_);
    cadastros();
    // With no notes only the registers and the opening stock are written, which gives a test an
    // empty month to put its own orders in.
    if (notas_ > 0) {
      notas();
      nfce();
      // Must run before compras, which buys fuel for the litres tallied here; in the other order
      // no fuel would be bought.
      cupons();
      compras();
      consumidor();
      AcrescentaSituacoesEExportacao(banco_);
    }
    // Last of the steps, as it reads the fuel sold and bought and the number the new products
    // reached.
    estoque();
    transacao.commit();
  }

 private:
  void novoContato(int id, const Estado& estado, bool empresa);
  void novoProduto(int id, const QString& descricao, const char* unidade, const char* ncm,
                   bool combustivel);
  void cadastros();
  void pedido(const Documento& documento, const std::vector<Item>& itens);
  void compra(const Documento& documento, const std::vector<Item>& itens);
  void notas();
  void nfce();
  void cupons();
  void compras();
  void combustivel(int produto);
  void consumidor();
  void estoque();

  // A contact not in the map counts as one of São Paulo. The consumer is such a contact, because
  // cadastros inserts it without novoContato.
  bool paulista(int contato) const {
    const auto it = estados_.find(contato);
    return it == estados_.end() || std::string_view(it->second->uf) == "SP";
  }
  // The day of the month the k-th of `total` documents falls on.
  static int diaDe(int k, int total) { return 1 + (k - 1) * kDiasDoMes / std::max(total, 1); }

  app::Database& banco_;
  int notas_;
  Insercao contato_, produto_, pedido_, itemPedido_, compra_, itemCompra_;
  // Points into kEstados; novoContato fills it for each contact it writes.
  std::map<int, const Estado*> estados_;  // of each contact
  int classificacao_ = 0;                 // the month's sales and purchases
  // One sequence for notes, NFC-e and coupons, which share the table PEDIDO.
  int idPedido_ = 0;
  // Runs on across sales and purchases, so an item's number is not repeated between their two
  // tables either.
  int idItem_ = 0;
  int idCompra_ = 0;
  int proximoContato_ = kPrimeiroFornecedor + kFornecedores;
  // Starts well above the fuels, the last of the fixed products, at 47.
  int proximoProduto_ = 100;
  // The litres of fuel sold each day, by product; the purchases keep the book above them.
  std::map<int, std::array<double, kDiasDoMes + 2>> vendido_;
  // Litres bought of each fuel, added up by combustivel and read by estoque.
  std::map<int, double> comprado_;
};

constexpr double kAbertura = 5000;  // the litres of each fuel a month of 1,000 notes opens with

void Gerador::novoContato(int id, const Estado& estado, bool empresa) {
  // Recorded along with the row, so that a document made right after it can already ask for the
  // contact's state.
  estados_[id] = &estado;
  // A person of São Paulo is "ISENTO" there; one of another state has no registration.
  QString inscricao;
  if (empresa) {
    // Companies of one state share its sample registration; the CNPJ is what tells them apart.
    inscricao = QString::fromLatin1(estado.inscricao);
  } else if (std::string_view(estado.uf) == "SP") {
    inscricao = QStringLiteral("ISENTO");
  }
  contato_({id, QStringLiteral("CLIENTE %1 LTDA").arg(id), empresa ? CnpjDe(id) : CpfDe(id),
            inscricao, QString::fromLatin1(estado.municipio), QStringLiteral("RUA DAS OBRAS"),
            QString::number(id % 900 + 1), QStringLiteral("CENTRO"), QString::fromLatin1(estado.uf),
            QStringLiteral("S")});
}

void Gerador::novoProduto(int id, const QString& descricao, const char* unidade, const char* ncm,
                          bool combustivel) {
  // The register says 18 % for every product. The items don't read it: each carries the rate of
  // its own operation.
  produto_({id, descricao, QString::fromLatin1(unidade), QString::fromLatin1(ncm), 2, 18, 1,
            QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"),
            combustivel ? QStringLiteral("S") : QStringLiteral("N")});
}

void Gerador::cadastros() {
  // An update, so company 1 must already be in the database. It points to accountant 7, who is
  // inserted next.
  banco_.execute(QStringLiteral(
      "UPDATE EMPRESA SET RAZAO_SOCIAL = 'MATERIAIS DE CONSTRUCAO LTDA', CNPJ_CPF = "
      "'11.222.333/0001-81', INSCRICAO_RG = '110.042.490.114', COD_MUNICIPIO = '3550308', "
      "CIDADE = 'SAO PAULO', FANTASIA = 'MATERIAIS', CEP = '01310-100', ENDERECO = 'AV "
      "PAULISTA', NUMERO = '1000', BAIRRO = 'BELA VISTA', TELEFONE = '11 3333-4444', EMAIL = "
      "'fiscal@materiais.com.br', UF = 'SP', CONTATO = 'MARIA DA SILVA', IDCONTADOR = 7, CRT = 2 "
      "WHERE ID = 1"));
  banco_.execute(QStringLiteral(
      "INSERT INTO CONTADOR (ID, CONTABILIDADE, CPF_CONTADOR, CRC_CONTADOR, CNPJ, CEP, "
      "ENDERECO, END_NUM, BAIRRO, FONE, EMAIL, COD_MUNICIPIO) VALUES (7, 'CONTABILIDADE "
      "EXATA', '111.444.777-35', 'SP-123456/O', '04.252.011/0001-10', '01001-000', 'PRACA DA "
      "SE', '10', 'SE', '11 2222-1111', 'contato@exata.com.br', '3550308')"));
  // The next free number: a register may hold classifications of its own.
  QSqlQuery livre =
      banco_.execute(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM CLASSIFICACAO"));
  classificacao_ = livre.next() ? livre.value(0).toInt() : 1;
  banco_.execute(
      QStringLiteral("INSERT INTO CLASSIFICACAO (ID, DESCRICAO, TIPO, APROPRIAR_ICMS_AP) "
                     "VALUES (?, 'VENDA', 1, 'N')"),
      {classificacao_});
  // Inserted directly because it has no document, registration or number, which novoContato would
  // fill in.
  contato_({kConsumidor, QStringLiteral("CONSUMIDOR"), QVariant(), QVariant(),
            QStringLiteral("3550308"), QStringLiteral("RUA C"), QVariant(), QVariant(),
            QStringLiteral("SP"), QStringLiteral("S")});
  // Customers: one in four of another state; every other one a company.
  for (int i = 2; i <= kClientesBase + 1; ++i)
    novoContato(i, kEstados[i % 4 == 0 ? 1 + (i / 4) % 5 : 0], i % 2 == 0);
  // Suppliers, companies of several states; the last one sells the fuel.
  constexpr std::array<int, kFornecedores> estadosDosFornecedores = {0, 0, 2, 3, 1, 0, 2, 0};
  // The last supplier has to stay in São Paulo: combustivel builds the keys of the fuel purchases
  // with that state's code 35.
  for (int i = 0; i < kFornecedores; ++i)
    novoContato(kPrimeiroFornecedor + i,
                kEstados[estadosDosFornecedores[static_cast<std::size_t>(i)]], true);

  static const char* const unidades[] = {"UN", "PC", "SC", "CX", "KG", "M3", "LT"};
  static const char* const ncms[] = {"69041000", "25232910", "73181500", "32091010", "39172300"};
  // The units repeat every seven products and the NCM codes every five; the divisors are the
  // lengths of the two lists and must follow them.
  for (int i = 1; i <= kProdutosBase; ++i)
    novoProduto(i, QStringLiteral("PRODUTO %1").arg(i), unidades[i % 7], ncms[i % 5], false);
  for (int i = kPrimeiroST; i < kPrimeiroST + 4; ++i)
    novoProduto(i, QStringLiteral("REFRIGERANTE %1").arg(i), "UN", "22021000", false);
  novoProduto(kProdutoIPI, QStringLiteral("MOTOR ELETRICO"), "UN", "85015210", false);
  novoProduto(kGasolina, QStringLiteral("GASOLINA COMUM"), "LT", "27101259", true);
  novoProduto(kDiesel, QStringLiteral("OLEO DIESEL S10"), "LT", "27101921", true);

  // The fuel station: gasoline in tanks 1 and 3, diesel in tank 2; pump 1 draws tanks 1 and 3
  // (nozzles 01 and 02), pump 2 tank 2 (nozzles 03 and 04).
  for (const auto& [id, numero, produto] :
       {std::array{11, 1, kGasolina}, std::array{12, 2, kDiesel}, std::array{13, 3, kGasolina}}) {
    // QString::arg fills every place that has the lowest marker, so the tank's number goes both
    // into its column and into its description.
    banco_.execute(QStringLiteral("INSERT INTO TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, "
                                  "DESCRICAO, CAPACIDADE) VALUES (%1, %2, %3, 'TANQUE %2', 60000)")
                       .arg(id)
                       .arg(numero)
                       .arg(produto));
  }
  for (const int bomba : {1, 2}) {
    // Pumps 1 and 2 get the ids 31 and 32, which the nozzles and the fuel items refer to.
    banco_.execute(QStringLiteral("INSERT INTO BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO, SERIE, "
                                  "FABRICANTE, MODELO, TIPO_MEDICAO) VALUES (%1, 'BOMBA %2', %2, "
                                  "'BMB-00%2', 'GILBARCO', 'SK700', 1)")
                       .arg(30 + bomba)
                       .arg(bomba));
    banco_.execute(QStringLiteral("INSERT INTO BOMBAS_LACRES (ID, ID_BOMBA, NUM_LACRE, "
                                  "DATA_APLIC) VALUES (%1, %2, 'L-000%1', '2026-02-01 10:00')")
                       .arg(bomba)
                       .arg(30 + bomba));
  }
  for (const auto& [bico, tanque, bomba] : {std::array{21, 11, 31}, std::array{22, 13, 31},
                                            std::array{23, 12, 32}, std::array{24, 12, 32}}) {
    // Nozzle ids 21 to 24 become the numbers 01 to 04. cupons repeats these links between nozzle,
    // tank and pump in its own conditions, so a change here has to be made there too.
    banco_.execute(QStringLiteral("INSERT INTO BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, "
                                  "BICO_CONCENTRADOR, ATIVO) VALUES (%1, %2, %3, '0%4', 'S')")
                       .arg(bico)
                       .arg(tanque)
                       .arg(bomba)
                       .arg(bico - 20));
  }
}

void Gerador::pedido(const Documento& d, const std::vector<Item>& itens) {
  const Totais t(itens);
  // Values in the order of the columns listed in the constructor. The COO also fills CCF, and the
  // base of PIS fills that of COFINS.
  pedido_({d.id,        d.participante,
           1,           classificacao_,
           1,           d.quando,
           d.quando,    d.status,
           d.cancelado, QStringLiteral("S"),
           d.numero,    d.chave,
           d.modelo,    d.coo,
           d.coo,       d.serieEcf,
           t.valor,     0,
           0,           t.total(d.frete),
           t.baseIcms,  t.icms,
           t.baseST,    t.icmsST,
           t.baseIpi,   t.ipi,
           t.basePis,   t.pis,
           t.basePis,   t.cofins,
           d.tipoFrete, d.frete,
           0,           0});
  for (const Item& item : itens) {
    QVariantList valores = ValoresDoItem(++idItem_, item, false, d.id);
    // The nozzle decides whether there are meter readings: without one they are written as NULL,
    // not as a reading of zero.
    valores << item.bico << item.tanque << item.bomba
            << (item.bico.isNull() ? QVariant() : QVariant(item.leituraInicial))
            << (item.bico.isNull() ? QVariant() : QVariant(item.leituraFinal));
    itemPedido_(valores);
  }
}

void Gerador::compra(const Documento& d, const std::vector<Item>& itens) {
  const Totais t(itens);
  // The purchase and the issue get the same moment, and a purchase is never marked as cancelled.
  compra_({d.id,
           d.numero,
           d.participante,
           d.quando,
           d.quando,
           classificacao_,
           1,
           d.status,
           QStringLiteral("N"),
           d.devolucao,
           d.chave,
           t.valor,
           0,
           t.total(d.frete),
           t.baseIcms,
           t.icms,
           t.baseST,
           t.icmsST,
           t.ipi,
           t.pis,
           t.cofins,
           d.tipoFrete,
           d.frete,
           0,
           0});
  // Passing true picks the IPI situations of an entry.
  for (const Item& item : itens)
    itemCompra_(ValoresDoItem(++idItem_, item, true, d.id));
}

// The NF-e: of the customer's state (5xxx) or another one (6xxx), each twentieth of them of one
// kind of operation, returns of purchases to the suppliers, freight of each kind, and the
// cancelled, denied and never authorised ones among them.
void Gerador::notas() {
  // The number n decides everything about a note through its remainders. Several cases can meet in
  // one note, and then the later assignment wins, so the order of the steps is part of the result.
  for (int n = 1; n <= notas_; ++n) {
    Documento d;
    d.id = ++idPedido_;
    d.participante = 2 + n % kClientesBase;
    // Steps of 13 in a cycle of 40 give five different products in each note.
    std::vector<int> produtos(5);
    for (std::size_t k = 0; k < produtos.size(); ++k)
      produtos[k] = 1 + (n * 7 + static_cast<int>(k) * 13) % kProdutosBase;
    // The contact has to be registered before paulista is asked about it, and the product before
    // an item refers to it.
    if (n % 10 == 0) {
      // A customer and a product the month names first.
      novoContato(d.participante = proximoContato_++, kEstados[(n / 10) % 6], n % 20 == 0);
      novoProduto(produtos[0] = proximoProduto_++, QStringLiteral("PRODUTO %1").arg(produtos[0]),
                  "UN", "69041000", false);
    }
    // The divisor leaves out the last supplier, who deals only in fuel.
    if (n % 50 == 25) d.participante = kPrimeiroFornecedor + (n / 50) % (kFornecedores - 1);
    // Asked only now, after the last change of the participant, because CFOP and rate both depend
    // on it.
    const bool interna = paulista(d.participante);
    // diaDe spreads the notes evenly: of 1,000, note 1 falls on day 1 and note 1,000 on day 31, as
    // 999 * 31 / 1000 is cut to 30.
    d.quando = Momento(diaDe(n, notas_), (n * 37) % 36000);
    d.numero = QString::number(n);
    // Series 1 is for the sales. The entry notes the company issues in compras use series 2, so
    // their keys can't coincide.
    d.chave = Chave("35", QString::fromLatin1(kCnpjEmpresa), "55", 1, n);
    // Notes 9, 34, 59 and 84 take 101, 135, 151 and 155, and the turn starts again at 109.
    if (n % 25 == 9) {
      d.cancelado = QStringLiteral("S");
      d.status = QString::fromLatin1(kCancelamentos[(n / 25) % 4]);
    }
    if (n % 50 == 21) d.status = QStringLiteral("110");  // denied
    // Only the status goes; the note keeps its number and key.
    if (n % 50 == 46) d.status = QVariant();             // never sent
    // Kinds 1 and 9 below come without an amount, and the other notes store no kind at all.
    if (n % 20 == 13) {
      d.tipoFrete = 0;
      d.frete = 25;
    }
    if (n % 20 == 17) d.tipoFrete = 1;
    if (n % 20 == 19) d.tipoFrete = 9;

    // The pattern for the lines of this note; the switch changes it before it is copied into each
    // item.
    Item modelo;
    modelo.cfop = interna ? QStringLiteral("5102") : QStringLiteral("6102");
    modelo.aliquota = interna ? 18 : 12;
    switch (n % 20) {
      case 3:  // ICMS-ST charged by the company
        modelo.cfop = interna ? QStringLiteral("5401") : QStringLiteral("6401");
        modelo.cst = QStringLiteral("010");
        modelo.st = true;
        break;
      case 7:  // ICMS-ST charged before
        modelo.cfop = interna ? QStringLiteral("5405") : QStringLiteral("6404");
        modelo.cst = QStringLiteral("060");
        // Clears base and tax together, as the ICMS was already collected earlier in the chain.
        modelo.aliquota = 0;
        break;
      case 15:  // an ICMS balance transferred: one line, no revenue
        modelo.cfop = QStringLiteral("5605");
        modelo.cst = QStringLiteral("090");
        modelo.cstPis = QStringLiteral("49");
        produtos.resize(1);
        break;
      default:
        break;
    }
    // Note 75, and each hundredth one after it, is also a case 15: it takes the CFOP of the return
    // but keeps situation 090 and its single line.
    if (n % 50 == 25) {  // goods returned to the supplier
      modelo.cfop = interna ? QStringLiteral("5202") : QStringLiteral("6202");
      modelo.cstPis = QStringLiteral("49");
    }
    std::vector<Item> itens;
    // Notes under ICMS-ST or 060 draw on the four products 41 to 44, so their fifth line repeats
    // the first product. The others use the list made above.
    for (std::size_t k = 0; k < produtos.size(); ++k) {
      Item item = modelo;
      item.produto = modelo.st || modelo.cst == QStringLiteral("060")
                         ? kPrimeiroST + static_cast<int>(k) % 4
                         : produtos[k];
      item.quantidade = static_cast<double>(k + 1);
      item.preco = 10 + item.produto % 7;
      // Set after the price, so the motor is sold at the price of the product it replaces.
      item.ipi = n % 20 == 11 && k == 0;
      if (item.ipi) item.produto = kProdutoIPI;
      itens.push_back(item);
    }
    pedido(d, itens);
  }
}

// The NFC-e, a quarter of the notes, one in forty of them cancelled.
void Gerador::nfce() {
  // At least one, so that even a month of a few notes has an NFC-e.
  const int quantas = std::max(1, notas_ / 4);
  for (int k = 1; k <= quantas; ++k) {
    Documento d;
    d.id = ++idPedido_;
    d.participante = kConsumidor;
    d.quando = Momento(diaDe(k, quantas), 3600 + (k * 53) % 30000);
    d.modelo = QStringLiteral("65");
    d.numero = QString::number(k);
    d.chave = Chave("35", QString::fromLatin1(kCnpjEmpresa), "65", 1, k);
    // The remainder 1 makes the very first one cancelled, so a small month has the case too.
    if (k % 40 == 1) {
      d.cancelado = QStringLiteral("S");
      d.status = QStringLiteral("135");
    }
    // Two lines in each: goods taxed by the defaults of Item, and a drink under 060 without ICMS.
    Item mercadoria;
    mercadoria.produto = 1 + (k * 5) % kProdutosBase;
    mercadoria.quantidade = 1 + k % 3;
    mercadoria.preco = 12;
    Item refrigerante;
    refrigerante.produto = kPrimeiroST + k % 4;
    refrigerante.quantidade = 2;
    refrigerante.preco = 4.5;
    refrigerante.cst = QStringLiteral("060");
    refrigerante.cfop = QStringLiteral("5405");
    refrigerante.aliquota = 0;
    pedido(d, {mercadoria, refrigerante});
  }
}

// Half as many coupons as notes on three fiscal printers, each with a Reducao Z on every day it
// sold, a day a week without one; a coupon in three sells fuel through a nozzle.
void Gerador::cupons() {
  Insercao reducao(
      banco_, "REGISTRO60M",
      Colunas({"ID", "DATA_MOVIMENTO", "SERIAECF", "CAIXA", "CONTADOR_REINICIO", "CONTADOR_REDUCAO",
               "COO_INICIAL", "COO_FINAL", "VENDA_BRUTA", "GRANDE_TOTAL", "IDEMPRESA"}));
  Insercao totalizador(banco_, "REGISTRO60A",
                       Colunas({"ID", "ID_REG60M", "ALIQUOTA_TRIB", "TOTALIZADOR"}));
  const int cupons = notas_ / 2;
  const int impressoras = static_cast<int>(std::size(kImpressoras));
  // The meters' readings by nozzle. They live outside the loop because the three printers share
  // the nozzles, and each sale goes on from the last reading.
  std::map<int, double> leituras = {{21, 10000}, {22, 20000}, {23, 30000}, {24, 40000}};
  int idReducao = 0;
  int idTotalizador = 0;
  // Counts coupons over all the printers, unlike coo, which starts again for each.
  int contador = 0;
  for (int impressora = 0; impressora < impressoras; ++impressora) {
    // The day off moves with the printer: the first rests on days 7, 14, 21 and 28, the second on
    // 6, 13, 20 and 27, the third on 5, 12, 19 and 26. Each sells on 27 days.
    std::vector<int> dias;
    for (int dia = 1; dia <= kDiasDoMes; ++dia)
      if ((dia + impressora) % 7 != 0) dias.push_back(dia);
    // The first printers take the coupons left over: 500 are shared as 167, 167 and 166.
    const int daImpressora = cupons / impressoras + (impressora < cupons % impressoras ? 1 : 0);
    const auto quantosDias = static_cast<int>(dias.size());
    const QString serie = QString::fromLatin1(kImpressoras[impressora]);
    int coo = 0;
    double grandeTotal = 0;
    for (int i = 0; i < quantosDias; ++i) {
      // Cutting both limits the same way makes each day start where the last ended, and the final
      // one ends exactly at the printer's share, so no coupon is lost or repeated.
      const int primeiro = i * daImpressora / quantosDias;
      const int ultimo = (i + 1) * daImpressora / quantosDias;
      // A day without coupons gets no Reducao Z, which keeps the rule that each one covers a range
      // of COO.
      if (ultimo == primeiro) continue;
      const int dia = dias[static_cast<std::size_t>(i)];
      const int cooInicial = coo + 1;
      double mercadorias = 0;
      double combustiveis = 0;
      for (int c = primeiro; c < ultimo; ++c) {
        Documento d;
        d.id = ++idPedido_;
        d.participante = kConsumidor;
        d.quando = Momento(dia, 60 * (c - primeiro));
        d.status = QVariant();
        d.modelo = QStringLiteral("2D");
        d.coo = ++coo;
        d.serieEcf = serie;
        std::vector<Item> itens;
        // Coupon 3 sells 35 litres of diesel through nozzle 23 and coupon 6 sells 50 of gasoline
        // through nozzle 22. Dividing by 3 alternates the fuels and dividing by 6 alternates each
        // fuel's two nozzles.
        if (++contador % 3 == 0) {
          Item item;
          const bool gasolina = (contador / 3) % 2 == 0;
          item.produto = gasolina ? kGasolina : kDiesel;
          item.quantidade = 20 + (contador % 7) * 5;
          item.preco = gasolina ? 6 : 5.5;
          item.cst = QStringLiteral("060");
          item.cfop = QStringLiteral("5656");
          item.aliquota = 0;
          item.cstPis = QStringLiteral("04");
          const int bico = (gasolina ? 21 : 23) + (contador / 6) % 2;
          item.bico = bico;
          item.tanque = bico == 21 ? 11 : bico == 22 ? 13 : 12;
          item.bomba = bico <= 22 ? 31 : 32;
          item.leituraInicial = leituras[bico];
          // Moves the nozzle's meter on and stores the new reading, so the final less the initial
          // reading is the quantity sold.
          item.leituraFinal = leituras[bico] += item.quantidade;
          // The tally by day from which combustivel works out the purchases; a fuel sale that
          // skipped it would upset the stock.
          vendido_[item.produto][static_cast<std::size_t>(dia)] += item.quantidade;
          combustiveis += item.total();
          itens.push_back(item);
        } else {
          for (const int produto :
               {1 + (c * 3) % kProdutosBase, 1 + (c * 11 + 5) % kProdutosBase}) {
            Item item;
            item.produto = produto;
            // The size of the list before the line is added gives quantities 1 and 2, so at a
            // price of 10 each coupon of goods comes to 30.
            item.quantidade = static_cast<double>(itens.size() + 1);
            item.preco = 10;
            mercadorias += item.total();
            itens.push_back(item);
          }
        }
        pedido(d, itens);
      }
      // Carried over from day to day and never reset within a printer, while the gross sale beside
      // it is of the day alone.
      grandeTotal += mercadorias + combustiveis;
      reducao({++idReducao, QDateTime(QDate(2026, 3, dia), QTime(0, 0)), serie,
               QStringLiteral("%1").arg(impressora + 1, 3, 10, QLatin1Char('0')), 1, dia,
               cooInicial, coo, mercadorias + combustiveis, grandeTotal, 1});
      // The goods were sold at the default 18 % and go under T1800, the fuel under F. A total of
      // zero gets no row.
      if (mercadorias > 0)
        totalizador({++idTotalizador, idReducao, QStringLiteral("T1800"), mercadorias});
      if (combustiveis > 0)
        totalizador({++idTotalizador, idReducao, QStringLiteral("F"), combustiveis});
    }
  }
}

// Purchases, a fifth as many as the notes: of suppliers of several states, under each ICMS
// situation in turn, with freight, with IPI, without a key; a return of a sale the company
// issued itself; and the fuel, bought each week for the week's sales.
void Gerador::compras() {
  static const char* const situacoes[] = {"000", "010", "020", "030", "040", "041",
                                          "050", "051", "060", "070", "090"};
  // At least eight, however small the month.
  const int quantas = std::max(8, notas_ / 5);
  for (int k = 1; k <= quantas; ++k) {
    Documento d;
    d.id = ++idCompra_;
    d.participante = kPrimeiroFornecedor + k % (kFornecedores - 1);
    d.quando = Momento(diaDe(k, quantas), 1800 + (k * 41) % 30000);
    const QString cst = QString::fromLatin1(situacoes[k % 11]);
    // The situations in which the supplier charges ICMS-ST. With 060 they make up the goods that
    // give no PIS and COFINS credit and take their own CFOP.
    const bool st = cst == QStringLiteral("010") || cst == QStringLiteral("030") ||
                    cst == QStringLiteral("070");
    const bool substituido = st || cst == QStringLiteral("060");
    Item modelo;
    modelo.cst = cst;
    modelo.st = st;
    if (cst == QStringLiteral("020") || cst == QStringLiteral("070")) modelo.reducao = 2.0 / 3;
    // The remaining situations get a rate of 0, among them 030, which still has ICMS-ST.
    const bool tributada = cst == QStringLiteral("000") || cst == QStringLiteral("010") ||
                           cst == QStringLiteral("020") || cst == QStringLiteral("070") ||
                           cst == QStringLiteral("090");
    // Replaces the situation taken from the list along with its ST and reduction, since the goods
    // come back taxed as in an ordinary sale. First met at the twelfth purchase, which takes 60
    // notes.
    if (k % 25 == 12) {
      // A customer's return the company documents with a note of its own.
      d.participante = 2 + k % kClientesBase;
      d.devolucao = QStringLiteral("S");
      d.chave = Chave("35", QString::fromLatin1(kCnpjEmpresa), "55", 2, k);
      modelo.cfop = paulista(d.participante) ? QStringLiteral("1202") : QStringLiteral("2202");
      modelo.cst = QStringLiteral("000");
      modelo.st = false;
      modelo.reducao = 1;
      modelo.aliquota = paulista(d.participante) ? 18 : 12;
      modelo.cstPis = QStringLiteral("50");
    } else {
      const bool interna = paulista(d.participante);
      modelo.cfop = substituido ? (interna ? QStringLiteral("1403") : QStringLiteral("2403"))
                                : (interna ? QStringLiteral("1102") : QStringLiteral("2102"));
      modelo.aliquota = tributada ? (interna ? 18 : 12) : 0;
      // Goods for resale give a credit, some of it common to taxed and untaxed revenue (53);
      // those under ICMS-ST none (70).
      modelo.cstPis = substituido  ? QStringLiteral("70")
                      : k % 4 == 1 ? QStringLiteral("53")
                                   : QStringLiteral("50");
      // Without a key as well as without a status.
      if (k % 10 == 7) {
        d.status = QVariant();  // a paper note of model 01
      } else {
        // The key carries the state and CNPJ of the supplier who issued the note. at() throws for
        // a contact that has no state recorded, so the supplier must have gone through
        // novoContato.
        const Estado& estado = *estados_.at(d.participante);
        d.chave = Chave(estado.codigo, CnpjDe(d.participante), "55", 1, 5000 + k);
      }
    }
    d.numero = QString::number(5000 + k);
    if (k % 3 == 0) {
      d.tipoFrete = 0;
      d.frete = 30;
    }
    std::vector<Item> itens;
    for (int i = 0; i < 3; ++i) {
      Item item = modelo;
      // A return keeps to the ordinary products even when the situation first drawn was one of
      // ICMS-ST.
      item.produto = substituido && d.devolucao == QStringLiteral("N")
                         ? kPrimeiroST + (k + i) % 4
                         : 1 + (k * 3 + i * 7) % kProdutosBase;
      item.quantidade = 10 * (i + 1);
      item.preco = 6 + (k + i) % 5;
      itens.push_back(item);
    }
    // An extra line under the note's own situation, worth 540 with 54 of IPI.
    if (k % 5 == 2 && d.devolucao == QStringLiteral("N")) {
      Item motor = modelo;
      motor.produto = kProdutoIPI;
      motor.quantidade = 1;
      motor.preco = 540;
      motor.ipi = true;
      itens.push_back(motor);
    }
    compra(d, itens);
  }
  // Both fuels come after the other purchases and go on with the same sequence of ids.
  combustivel(kGasolina);
  combustivel(kDiesel);
}

// Each week's purchase of a fuel on its first day: the week's sales in whole thousands of litres.
void Gerador::combustivel(int produto) {
  const auto& vendido = vendido_[produto];
  // Weeks start on days 1, 8, 15, 22 and 29, the last having only three days, which is why the
  // inner loop stops at the month's end.
  for (int dia = 1; dia <= kDiasDoMes; dia += 7) {
    double semana = 0;
    for (int d = dia; d < std::min(dia + 7, kDiasDoMes + 1); ++d)
      semana += vendido[static_cast<std::size_t>(d)];
    if (semana <= 0) continue;
    Documento d;
    d.id = ++idCompra_;
    d.participante = kPrimeiroFornecedor + kFornecedores - 1;
    // An hour before the first coupon of the day, so the fuel is in the tank when its sale begins.
    d.quando = QDateTime(QDate(2026, 3, dia), QTime(7, 0));
    // Numbers above 90000 keep these notes apart from the other purchases, which count from 5000.
    d.numero = QString::number(90000 + d.id);
    d.chave = Chave("35", CnpjDe(d.participante), "55", 1, 90000 + d.id);
    Item item;
    item.produto = produto;
    // Rounded up, so 2,350 litres sold mean 3,000 bought. Each week's purchase covers its sales,
    // and the stock never falls below the month's opening.
    item.quantidade = std::ceil(semana / 1000) * 1000;
    item.preco = produto == kGasolina ? 5 : 4.5;
    item.cst = QStringLiteral("060");
    item.cfop = QStringLiteral("1652");
    item.aliquota = 0;
    item.cstPis = QStringLiteral("70");
    comprado_[produto] += item.quantidade;
    compra(d, {item});
  }
}

// Consumer notes written outside the printers (model 02, series D), one for twenty notes.
void Gerador::consumidor() {
  Insercao nota(banco_, "REGISTRO61",
                Colunas({"ID", "DATA_EMISSAO", "NUM_ORDEM", "SERIE", "MODELO", "IDPRODUTO",
                         "QUANTIDADE", "VALOR", "TOTAL", "IDEMPRESA", "ID_CLIENTE", "CST", "CFOP",
                         "BASE_ICMS", "ALIQ_ICMS", "VALOR_ICMS", "VALOR_PIS", "VALOR_COFINS"}));
  // At least three notes, however small the month.
  const int quantas = std::max(3, notas_ / 20);
  int id = 0;
  for (int k = 1; k <= quantas; ++k) {
    // Two rows for each note, under the same number. Their products can't coincide: they would
    // have to differ by 2k + 1, an odd number, and the cycle of 40 is even.
    for (const auto& [produto, quantidade] :
         {std::pair{1 + k % kProdutosBase, 2.0}, std::pair{1 + (k * 3 + 1) % kProdutosBase, 1.0}}) {
      Item item;
      item.produto = produto;
      item.quantidade = quantidade;
      item.preco = 5;
      // The number is padded to six digits, 000001 for the first. The row's total fills both VALOR
      // and TOTAL.
      nota({++id, Momento(diaDe(k, quantas), 7200),
            QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0')), QStringLiteral("D"),
            QStringLiteral("02"), item.produto, item.quantidade, item.total(), item.total(), 1,
            kConsumidor, item.cst, item.cfop, item.baseIcms(), item.aliquota, item.icms(),
            item.pis(), item.cofins()});
    }
  }
}

// The stock now: of every good, and of each fuel what the month opened with and bought less what
// it sold.
void Gerador::estoque() {
  Insercao estoque(banco_, "ESTOQUE", Colunas({"ID", "IDEMPRESA", "IDPRODUTO", "QUANTIDADE"}));
  int id = 0;
  // Products 1 to 45, all but the fuels, get a flat 1,000, which the month's sales and purchases
  // don't change.
  for (int produto = 1; produto < kGasolina; ++produto)
    estoque({++id, 1, produto, 1000});
  // The products added by the notes; none when the month has no notes.
  for (int produto = 100; produto < proximoProduto_; ++produto)
    estoque({++id, 1, produto, 1000});
  for (const int produto : {kGasolina, kDiesel}) {
    double vendido = 0;
    for (const double dia : vendido_[produto])
      vendido += dia;
    // A bigger month sells more a day than the opening of a month of 1,000 notes holds.
    const double abertura = kAbertura * std::max(1, (notas_ + 999) / 1000);
    // The opening grows by 5,000 litres for each thousand notes begun: 1,000 notes open with 5,000
    // and 1,500 with 10,000.
    estoque({++id, 1, produto, abertura + comprado_[produto] - vendido});
  }
}

}  // namespace

void GeraMesFiscal(app::Database& banco, int notas) {
  // The month is committed by the time this returns, so the two steps after it find its documents
  // in the database and stay outside its transaction.
  Gerador(banco, notas).gera();
  if (notas > 0) GeraMedicoesEServicosDoPosto(banco);
  if (notas > 0) GeraNotasNaViradaDoMes(banco);
}

}  // namespace fiscaltest
