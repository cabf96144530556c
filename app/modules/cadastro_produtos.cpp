#include "app/modules/cadastro_produtos.h"

#include <QDate>
#include <QFile>
#include <QTextStream>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/routines/aliquota_do_destino.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/validation/fiscal_validador.h"

namespace app {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

__extension__ typedef __int128 Inteiro128;

// An exact decimal: valor / 10^escala.
struct Decimal {
  Inteiro128 valor = 0;
  int escala = 0;
};

Inteiro128 potencia10(int expoente) {
  Inteiro128 resultado = 1;
  for (int i = 0; i < expoente; ++i)
    resultado *= 10;
  return resultado;
}

// The double's shortest round-trip decimal value.
Decimal decimalDe(double valor) {
  char texto[64];
  const auto fim = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed);
  const std::string numero(texto, fim.ptr);
  Decimal d;
  bool negativo = false;
  bool fracao = false;
  for (const char c : numero) {
    if (c == '-') {
      negativo = true;
    } else if (c == '.') {
      fracao = true;
    } else {
      d.valor = d.valor * 10 + (c - '0');
      if (fracao) ++d.escala;
    }
  }
  if (negativo) d.valor = -d.valor;
  return d;
}

Decimal decimalDe(fiscal::Money valor) {
  return {valor.units(), fiscal::Money::kDecimals};
}

Decimal mesmaEscala(Decimal d, int escala) {
  d.valor *= potencia10(escala - d.escala);
  d.escala = escala;
  return d;
}

Decimal soma(Decimal a, Decimal b) {
  const int escala = std::max(a.escala, b.escala);
  a = mesmaEscala(a, escala);
  b = mesmaEscala(b, escala);
  return {a.valor + b.valor, escala};
}

Decimal produto(Decimal a, Decimal b) {
  return {a.valor * b.valor, a.escala + b.escala};
}

// 1 + percentual / 100.
Decimal fator(Decimal percentual) {
  return soma({1, 0}, {percentual.valor, percentual.escala + 2});
}

enum class Desempate { longeDoZero, par };

// The value at `casas` decimals, as a count of 10^-casas.
Inteiro128 arredonda(Decimal d, int casas, Desempate desempate) {
  if (d.escala <= casas) return mesmaEscala(d, casas).valor;
  const Inteiro128 divisor = potencia10(d.escala - casas);
  const bool negativo = d.valor < 0;
  const Inteiro128 absoluto = negativo ? -d.valor : d.valor;
  Inteiro128 quociente = absoluto / divisor;
  const Inteiro128 resto = absoluto % divisor;
  const Inteiro128 dobro = resto * 2;
  if (dobro > divisor ||
      (dobro == divisor && (desempate == Desempate::longeDoZero || quociente % 2 == 1))) {
    ++quociente;
  }
  return negativo ? -quociente : quociente;
}

std::optional<QString> valor(const fiscal::IniStore& ini, const char* secao, const char* chave) {
  const auto lido = ini.value(secao, chave);
  if (!lido) return std::nullopt;
  return QString::fromStdString(*lido);
}

}  // namespace

QStringList CarregaUnidades(const std::filesystem::path& pastaPrograma) {
  const QString arquivo = QString::fromStdString((pastaPrograma / "Unid.txt").string());
  if (!QFile::exists(arquivo)) {
    QFile novo(arquivo);
    if (!novo.open(QIODevice::WriteOnly | QIODevice::Text))
      throw std::runtime_error("Não foi possível criar " + arquivo.toStdString());
    QTextStream saida(&novo);
    for (const char* unidade : {"UN", "CX", "DZ", "PR", "FD", "PC", "LT", "VD", "M2", "M3", "CM",
                                "MM", "PA", "MT", "GG"}) {
      saida << unidade << '\n';
    }
  }
  QFile lido(arquivo);
  if (!lido.open(QIODevice::ReadOnly | QIODevice::Text))
    throw std::runtime_error("Não foi possível ler " + arquivo.toStdString());
  QStringList linhas;
  QTextStream entrada(&lido);
  while (!entrada.atEnd())
    linhas << entrada.readLine();
  return linhas;
}

std::optional<PresetTributos> LePresetTributos(const std::filesystem::path& pastaPrograma) {
  const auto arquivo = pastaPrograma / "tributos.ini";
  std::error_code erro;
  if (!std::filesystem::is_regular_file(arquivo, erro)) return std::nullopt;
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(arquivo);
  const auto chave = [&ini](const char* nome) { return valor(ini, "TRIBUTOS", nome); };
  PresetTributos preset;
  preset.ALIQUOTA_ICMS = chave("ALIQUOTA_ICMS");
  preset.ALIQUOTA_IPI = chave("ALIQUOTA_IPI");
  preset.TRIBUTACAO = chave("TRIBUTACAO");
  preset.ALIQUOTA_PIS = chave("ALIQUOTA_PIS");
  preset.ALIQUOTA_COFINS = chave("ALIQUOTA_COFINS");
  preset.CST_INTERNO = chave("CST_INTERNO");
  preset.CFOP_INTERNO = chave("CFOP_INTERNO");
  preset.CST_PIS = chave("CST_PIS");
  preset.CST_COFINS = chave("CST_COFINS");
  preset.CSOSN_INTERNO = chave("CSOSN_INTERNO");
  preset.AliquotaUF = chave("AliquotaUF");
  preset.AliquotaCST = chave("AliquotaCST");
  preset.AliquotaCFOP = chave("AliquotaCFOP");
  preset.AliquotaALIQUOTA = chave("AliquotaALIQUOTA");
  preset.REDUCAO_BASE = chave("REDUCAO_BASE");
  preset.AliquotaCSOSN = chave("AliquotaCSOSN");
  preset.ALIQUOTA_ST = chave("ALIQUOTA_ST");
  preset.REDUCAO_BASE_ST = chave("REDUCAO_BASE_ST");
  preset.PERC_DIFERIMENTO = chave("PERC_DIFERIMENTO");
  preset.MVA = chave("MVA");
  preset.MVA_AJUSTADA = chave("MVA_AJUSTADA");
  preset.MOT_DES_ICMS = chave("MOT_DES_ICMS");
  preset.CBENEF = chave("CBENEF");
  preset.arquivo = arquivo;
  return preset;
}

QString MensagemSemTributos() {
  return s("Arquivo tributos.ini não encontrado. Verifique!");
}

bool AplicaPresetTributos(TDmProdutos& produtos, const PresetTributos& preset,
                          DialogService& dialogs) {
  ClientDataSet& produto = produtos.CdsProdutos;
  if (produto.state() == TDataSetState::dsBrowse) produto.edit();
  const std::pair<const char*, const std::optional<QString>*> campos[] = {
      {"ALIQUOTA_ICMS", &preset.ALIQUOTA_ICMS},     {"ALIQUOTA_IPI", &preset.ALIQUOTA_IPI},
      {"TRIBUTACAO", &preset.TRIBUTACAO},           {"ALIQUOTA_PIS", &preset.ALIQUOTA_PIS},
      {"ALIQUOTA_COFINS", &preset.ALIQUOTA_COFINS}, {"CST_INTERNO", &preset.CST_INTERNO},
      {"CFOP_INTERNO", &preset.CFOP_INTERNO},       {"CST_PIS", &preset.CST_PIS},
      {"CST_COFINS", &preset.CST_COFINS},           {"CSOSN_INTERNO", &preset.CSOSN_INTERNO},
  };
  for (const auto& [nome, valorPreset] : campos) {
    if (*valorPreset) produto.fieldByName(s(nome)).setAsString(**valorPreset);
  }

  const std::pair<const char*, const std::optional<QString>*> linha[] = {
      {"CST", &preset.AliquotaCST},
      {"CFOP", &preset.AliquotaCFOP},
      {"ALIQUOTA", &preset.AliquotaALIQUOTA},
      {"REDUCAO_BASE", &preset.REDUCAO_BASE},
      {"CSOSN", &preset.AliquotaCSOSN},
      {"ALIQUOTA_ST", &preset.ALIQUOTA_ST},
      {"REDUCAO_BASE_ST", &preset.REDUCAO_BASE_ST},
      {"PERC_DIFERIMENTO", &preset.PERC_DIFERIMENTO},
      {"MVA", &preset.MVA},
      {"MVA_AJUSTADA", &preset.MVA_AJUSTADA},
      {"MOT_DES_ICMS", &preset.MOT_DES_ICMS},
      {"CBENEF", &preset.CBENEF},
  };
  ClientDataSet& aliquotas = produtos.CdsProduto_Aliquota;
  const auto preenche = [&] {
    for (const auto& [nome, valorPreset] : linha) {
      if (*valorPreset) aliquotas.fieldByName(s(nome)).setAsString(**valorPreset);
    }
  };
  const QString uf = preset.AliquotaUF.value_or(QString()).trimmed();
  if (!uf.isEmpty()) {
    produtos.Dados_Produto_Aliquota(produto.fieldByName(s("ID")).asInteger(), QString());
    bool achou = false;
    for (aliquotas.first(); !aliquotas.eof(); aliquotas.next()) {
      if (aliquotas.fieldByName(s("UF")).asString().trimmed() != uf) continue;
      achou = true;
      aliquotas.edit();
      preenche();
      if (!GravaClientDataSet(aliquotas, dialogs)) return false;
    }
    if (!achou) {
      aliquotas.append();
      aliquotas.fieldByName(s("UF")).setAsString(uf);
      preenche();
      if (!GravaClientDataSet(aliquotas, dialogs)) return false;
    }
  }
  return GravaClientDataSet(produto, dialogs);
}

bool GravaAliquotasInternas(TDmProdutos& produtos, const PresetTributos& preset,
                            DialogService& dialogs) {
  if (preset.arquivo.empty()) return true;
  const fiscal::DateTimeParts agora = produtos.clock().now().parts();
  const QDate hoje(agora.year, static_cast<int>(agora.month), static_cast<int>(agora.day));
  try {
    const std::vector<AliquotaInternaLida> lidas = leAliquotasInternas(preset.arquivo, hoje);
    if (!lidas.empty()) gravaAliquotasInternas(produtos.conexao(), lidas, s("tributos.ini"), hoje);
  } catch (const EAliquotasInternas& erro) {
    dialogs.warning(QString::fromUtf8(erro.what()) +
                    s(" Nenhuma alíquota e nenhum produto foram alterados."));
    return false;
  } catch (const EDatabaseError& erro) {
    dialogs.warning(erro.text());
    return false;
  }
  return true;
}

QString EmpresaPrecoFixo(const std::filesystem::path& pastaPrograma) {
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(pastaPrograma / "tributos.ini");
  return QString::fromStdString(ini.readString("PRECO", "EMPRESA", "")).trimmed();
}

QString CalculaPrecoVenda(fiscal::Money P, double M, double F, double D, double O, double S) {
  const Decimal base = produto(decimalDe(P), fator(decimalDe(M)));
  const Decimal despesas = soma(soma(decimalDe(D), decimalDe(F)), decimalDe(O));
  const Decimal carregado = produto(base, fator(despesas));
  const Decimal preco = produto(carregado, fator(decimalDe(S)));
  const Inteiro128 milesimos = arredonda(preco, 3, Desempate::longeDoZero);
  const bool negativo = milesimos < 0;
  const Inteiro128 absoluto = negativo ? -milesimos : milesimos;
  const auto inteiro = static_cast<long long>(absoluto / 1000);
  const auto fracao = static_cast<int>(absoluto % 1000);
  return QStringLiteral("%1%2,%3")
      .arg(negativo ? QStringLiteral("-") : QString())
      .arg(inteiro)
      .arg(fracao, 3, 10, QChar(u'0'));
}

fiscal::Money ValorComposicao(double quantidade, fiscal::Money precoCompra) {
  const Decimal valor = produto(decimalDe(quantidade), decimalDe(precoCompra));
  return fiscal::Money::fromUnits(
      static_cast<std::int64_t>(arredonda(valor, fiscal::Money::kDecimals, Desempate::par)));
}

QString VerificaGTINProduto(const QString& ean13, int idProduto, const QString& pesavel,
                            const QString& verificaGTIN) {
  if (verificaGTIN.trimmed() != s("S") || pesavel.trimmed() != s("N")) return {};
  const std::string digitos = SomenteNumeros(ean13.trimmed().toStdString());
  if (digitos.empty()) return {};
  std::int64_t numero = 0;
  const auto lido = std::from_chars(digitos.data(), digitos.data() + digitos.size(), numero);
  // A number beyond 64 bits is no id and has more than five digits: it is checked.
  const bool cabe = lido.ec == std::errc();
  if (cabe && (numero == idProduto || numero <= 99999)) return {};
  fiscal::TFiscalValidador validador;
  validador.setTipoDocto(fiscal::TFiscalValTipoDocto::docGTIN);
  validador.setIgnorarChar("");
  validador.setDocumento(ean13.trimmed().toStdString());
  if (validador.Validar()) return {};
  return QString::fromStdString(validador.MsgErro());
}

QString GTINDoId(int idProduto) {
  return QString::fromStdString(ZerosEsquerda(std::to_string(idProduto), 13));
}

std::optional<int> TributacaoDoCST(const QString& cst) {
  const QString codigo = cst.mid(1, 2);
  if (codigo == s("00") || codigo == s("20") || codigo == s("50") || codigo == s("51") ||
      codigo == s("90"))
    return 2;
  if (codigo == s("10") || codigo == s("60") || codigo == s("70")) return 1;
  if (codigo == s("30") || codigo == s("40")) return 0;
  if (codigo == s("41")) return 3;
  return std::nullopt;
}

}  // namespace app
