#include "app/startup/empresa_ini.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "app/routines/cnpj_da_empresa.h"
#include "app/routines/credito_simples_nacional.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/regime_da_empresa.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscal/dfe/dfe_openssl.h"

namespace app {

namespace fs = std::filesystem;

EEmpresaIni::EEmpresaIni(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string digitos(const std::string& text) {
  std::string only;
  for (const char c : text)
    if (c >= '0' && c <= '9') only += c;
  return only;
}

[[noreturn]] void recusa(const QString& message) {
  throw EEmpresaIni(message);
}

// A municipality of the IBGE table, by its seven digits.
struct Municipio {
  std::string codigo;
  QString nome;
  QString uf;
};

// The accountant of the [CONTADOR] section, each field as the columns of CONTADOR keep it.
struct Contador {
  std::string nome, cpf, crc, cnpj, endereco, numero, complemento, bairro, cep, telefone, email;
  Municipio municipio;
};

// What the file says, each field checked.
struct Empresa {
  std::string cnpj, ie, razao, fantasia, endereco, numero, bairro, municipio, uf, cep, telefone;
  QString cidade;
  int crt = 0;
  fs::path certificado;
  std::string senha, serie;
  int ambiente = 1;  // as the configuration keeps it: 0 production, 1 homologation
  std::string ufServicos;
  std::optional<Contador> contador;  // none without a [CONTADOR] section
  // The Simples Nacional credit rate and its month; none when the file has neither key (what is
  // recorded stays).
  std::optional<CreditoSimplesNacional> creditoSN;
  // The incidence of PIS and COFINS of a company of the normal regime; none when the file leaves
  // it out and the program holds one already.
  std::optional<IncidenciaPisCofins> incidencia;
};

class Leitor {
 public:
  explicit Leitor(const fs::path& arquivo) : ini_(fiscal::IniStore::fromFile(arquivo)) {}

  // The trimmed value; a required field that is missing or empty is refused by name.
  std::string campo(const char* secao, const char* chave, bool obrigatorio = true) const {
    std::string valor = ini_.readString(secao, chave, "");
    const auto inicio = valor.find_first_not_of(" \t");
    valor = inicio == std::string::npos ? std::string() : valor.substr(inicio);
    valor.erase(valor.find_last_not_of(" \t") + 1);
    if (obrigatorio && valor.empty()) {
      recusa(QStringLiteral("Informe %1 na seção [%2] do arquivo da empresa.")
                 .arg(QLatin1String(chave), QLatin1String(secao)));
    }
    return valor;
  }
  // The same, refused when it holds more than `largura` characters (its column's width).
  std::string campo(const char* secao, const char* chave, bool obrigatorio, int largura) const {
    std::string valor = campo(secao, chave, obrigatorio);
    if (const qsizetype tamanho = q(valor).size(); tamanho > largura) {
      recusa(QStringLiteral("%1 da seção [%2] tem %3 caracteres: \"%4\". Cabem %5.")
                 .arg(QLatin1String(chave), QLatin1String(secao))
                 .arg(tamanho)
                 .arg(q(valor))
                 .arg(largura));
    }
    return valor;
  }
  bool secao(const char* nome) const { return ini_.sectionExists(nome); }

 private:
  fiscal::IniStore ini_;
};

// The municipality of the code as the file writes it; refused when the table has none.
Municipio municipioDaTabela(Database& database, const std::string& escrito) {
  Municipio m;
  m.codigo = digitos(escrito);
  QSqlQuery linha = database.execute(
      QStringLiteral("select MUNICIPIO, UF_SIGLA from COD_MUN_IBGE where COD_UF = ? and "
                     "COD_MUNICIPIO = ?"),
      {q(m.codigo.substr(0, 2)), q(m.codigo.size() == 7 ? m.codigo.substr(2) : "")});
  if (m.codigo.size() != 7 || !linha.next()) {
    recusa(QStringLiteral("O código do município %1 não está na tabela do IBGE.").arg(q(escrito)));
  }
  m.nome = linha.value(0).toString().trimmed();
  m.uf = linha.value(1).toString().trimmed();
  return m;
}

// The [CONTADOR] section: what record 0100 of the SPED files needs of the accountant, each field
// checked (CPF and the office's CNPJ by their check digits, the municipality in the IBGE table)
// and no wider than its column.
Contador leContador(Database& database, const Leitor& ini) {
  constexpr const char* kSecao = "CONTADOR";
  Contador c;
  c.nome = ini.campo(kSecao, "NOME", true, 50);
  const std::string cpf = ini.campo(kSecao, "CPF");
  c.cpf = digitos(cpf);
  if (const std::string falha = fiscal::CPFErrorText(c.cpf); !falha.empty())
    recusa(QStringLiteral("CPF do contador %1: %2").arg(q(cpf), q(falha)));
  c.crc = ini.campo(kSecao, "CRC", true, 15);
  const std::string cnpj = ini.campo(kSecao, "CNPJ", false);
  c.cnpj = digitos(cnpj);
  if (!cnpj.empty()) {
    if (const std::string falha = fiscal::CNPJErrorText(c.cnpj); !falha.empty())
      recusa(QStringLiteral("CNPJ do escritório do contador %1: %2").arg(q(cnpj), q(falha)));
  }
  c.endereco = ini.campo(kSecao, "ENDERECO", false, 30);
  c.numero = ini.campo(kSecao, "NUMERO", false, 10);
  c.complemento = ini.campo(kSecao, "COMPLEMENTO", false, 20);
  c.bairro = ini.campo(kSecao, "BAIRRO", false, 20);
  const std::string cep = ini.campo(kSecao, "CEP", false);
  c.cep = digitos(cep);
  if (!cep.empty() && c.cep.size() != 8)
    recusa(QStringLiteral("CEP do contador inválido: %1").arg(q(cep)));
  const std::string telefone = ini.campo(kSecao, "TELEFONE", false);
  c.telefone = digitos(telefone);
  if (c.telefone.size() > 11) {
    recusa(QStringLiteral("Telefone do contador inválido: %1 (DDD e número, até 11 dígitos).")
               .arg(q(telefone)));
  }
  c.email = ini.campo(kSecao, "EMAIL", true, 200);
  const auto arroba = c.email.find('@');
  if (arroba == 0 || arroba == std::string::npos || arroba + 1 == c.email.size() ||
      c.email.find_first_of(" \t;,", 0) != std::string::npos ||
      c.email.find('@', arroba + 1) != std::string::npos) {
    recusa(QStringLiteral("E-mail do contador inválido: %1").arg(q(c.email)));
  }
  c.municipio = municipioDaTabela(database, ini.campo(kSecao, "COD_MUNICIPIO"));
  return c;
}

Empresa leEmpresa(Database& database, const fs::path& pastaPrograma, const fs::path& arquivoIni) {
  std::error_code erro;
  if (!fs::is_regular_file(arquivoIni, erro)) {
    recusa(QStringLiteral("Arquivo da empresa não encontrado: %1").arg(q(arquivoIni.string())));
  }
  const Leitor ini(arquivoIni);
  for (const char* secao : {"EMPRESA", "CERTIFICADO", "NFE"}) {
    if (!ini.secao(secao)) {
      recusa(
          QStringLiteral("O arquivo da empresa não tem a seção [%1].").arg(QLatin1String(secao)));
    }
  }
  Empresa e;
  e.uf = ini.campo("EMPRESA", "UF");
  for (char& c : e.uf)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!fiscal::IsValidUF(e.uf)) recusa(QStringLiteral("UF inválida: %1").arg(q(e.uf)));

  e.cnpj = digitos(ini.campo("EMPRESA", "CNPJ"));
  if (const std::string falha = fiscal::CNPJErrorText(e.cnpj); !falha.empty()) {
    recusa(QStringLiteral("CNPJ %1: %2").arg(q(ini.campo("EMPRESA", "CNPJ")), q(falha)));
  }
  e.ie = ini.campo("EMPRESA", "IE");
  if (const std::string falha = fiscal::IEErrorText(e.ie, e.uf); !falha.empty()) {
    recusa(QStringLiteral("Inscrição estadual %1 (%2): %3").arg(q(e.ie), q(e.uf), q(falha)));
  }
  if (e.ie.find_first_of("0123456789") != std::string::npos) e.ie = digitos(e.ie);

  e.razao = ini.campo("EMPRESA", "RAZAO_SOCIAL");
  e.fantasia = ini.campo("EMPRESA", "FANTASIA", false);
  e.endereco = ini.campo("EMPRESA", "ENDERECO");
  e.numero = ini.campo("EMPRESA", "NUMERO");
  e.bairro = ini.campo("EMPRESA", "BAIRRO");
  e.telefone = digitos(ini.campo("EMPRESA", "TELEFONE", false));

  const Municipio municipio = municipioDaTabela(database, ini.campo("EMPRESA", "COD_MUNICIPIO"));
  if (municipio.uf != q(e.uf)) {
    recusa(QStringLiteral("O município %1 (%2) é de %3, não de %4.")
               .arg(q(municipio.codigo), municipio.nome, municipio.uf, q(e.uf)));
  }
  e.municipio = municipio.codigo;
  e.cidade = municipio.nome.left(20);  // the column's width

  e.cep = digitos(ini.campo("EMPRESA", "CEP"));
  if (e.cep.size() != 8) recusa(QStringLiteral("CEP inválido: %1").arg(q(e.cep)));

  const std::string crt = ini.campo("EMPRESA", "CRT");
  if (crt != "1" && crt != "2" && crt != "3") {
    recusa(QStringLiteral("CRT inválido: %1 (1 Simples Nacional, 2 Simples Nacional com excesso de "
                          "sublimite, 3 regime normal).")
               .arg(q(crt)));
  }
  // The file takes the note's code (1, 2, 3); the company row keeps the regime as the notes and
  // the fiscal files read it: 0 Simples Nacional, 1 over the sublimit, 2 normal regime.
  e.crt = *crtDaEmpresaPelaNota(crt[0] - '0');

  e.certificado = ini.campo("CERTIFICADO", "ARQUIVO");
  if (e.certificado.is_relative()) e.certificado = arquivoIni.parent_path() / e.certificado;
  e.senha = ini.campo("CERTIFICADO", "SENHA", false);

  const std::string ambiente = ini.campo("NFE", "AMBIENTE");
  if (ambiente != "1" && ambiente != "2") {
    recusa(QStringLiteral("Ambiente inválido: %1 (1 produção, 2 homologação).").arg(q(ambiente)));
  }
  e.ambiente = ambiente == "1" ? 0 : 1;
  e.serie = ini.campo("NFE", "SERIE", false);
  if (!e.serie.empty() && e.serie != "1") {
    recusa(QStringLiteral("Série %1: o programa emite a NF-e na série 1.").arg(q(e.serie)));
  }
  e.ufServicos = ini.campo("NFE", "UF", false);
  for (char& c : e.ufServicos)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (e.ufServicos.empty()) e.ufServicos = e.uf;
  if (!fiscal::IsValidUF(e.ufServicos)) {
    recusa(QStringLiteral("UF da NF-e inválida: %1").arg(q(e.ufServicos)));
  }
  const std::string aliquotaSN = ini.campo("EMPRESA", "ALIQ_CREDITO_SN", false);
  const std::string mesSN = ini.campo("EMPRESA", "MES_CREDITO_SN", false);
  if (!aliquotaSN.empty() || !mesSN.empty()) {
    try {
      e.creditoSN = leCreditoSimplesNacional(q(aliquotaSN), q(mesSN));
    } catch (const ECreditoSimplesNacional& recusado) {
      recusa(QStringLiteral("%1 (chave %2 da seção [EMPRESA])")
                 .arg(QString::fromUtf8(recusado.what()),
                      QLatin1String(recusado.doMes() ? "MES_CREDITO_SN" : "ALIQ_CREDITO_SN")));
    }
    if (const std::optional<QString> recusada =
            recusaCreditoForaDoSimples(regimeDaNota(QString::number(e.crt)), *e.creditoSN)) {
      recusa(QStringLiteral("%1 (chave ALIQ_CREDITO_SN da seção [EMPRESA])").arg(*recusada));
    }
  }
  // The incidence of PIS and COFINS is asked of a company of the normal regime; the Simples
  // Nacional pays both in its monthly tax and has none.
  const std::string incidencia = ini.campo("EMPRESA", "INCIDENCIA_PIS_COFINS", false);
  if (crt != "3" && !incidencia.empty()) {
    recusa(
        QStringLiteral(
            "INCIDENCIA_PIS_COFINS da seção [EMPRESA]: a empresa é do Simples Nacional (CRT %1), "
            "que "
            "recolhe o PIS e a COFINS no DAS e não tem incidência a informar. Retire a chave, ou "
            "corrija o CRT (3 regime normal).")
            .arg(q(crt)));
  }
  if (crt == "3") {
    if (!incidencia.empty()) {
      e.incidencia = incidenciaDoTexto(q(incidencia));
      if (!e.incidencia) {
        recusa(QStringLiteral("INCIDENCIA_PIS_COFINS da seção [EMPRESA] inválida: %1 (0 não "
                              "cumulativa, do lucro real; 1 cumulativa, do lucro presumido; 2 as "
                              "duas).")
                   .arg(q(incidencia)));
      }
    } else if (!incidenciaInformada(pastaPrograma)) {
      recusa(QStringLiteral(
          "Informe INCIDENCIA_PIS_COFINS na seção [EMPRESA] do arquivo da empresa: a incidência "
          "do PIS e da COFINS da empresa do regime normal (0 não cumulativa, do lucro real; 1 "
          "cumulativa, do lucro presumido; 2 as duas), como o contador indicar. Ela decide o PIS "
          "e a COFINS das devoluções de clientes e a EFD-Contribuições."));
    }
  }
  if (ini.secao("CONTADOR")) e.contador = leContador(database, ini);
  return e;
}

// The certificate's bytes and serial number, once it opened with the password and holds the
// company's CNPJ.
std::string abreCertificado(const Empresa& e, std::string& serie) {
  std::ifstream arquivo(e.certificado, std::ios::binary);
  if (!arquivo) {
    recusa(QStringLiteral("Certificado não encontrado: %1").arg(q(e.certificado.string())));
  }
  std::string bytes{std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>()};
  const fiscal::LeituraDadosPFX leitura = fiscal::LerPFX(bytes, e.senha);
  if (!leitura.dados) {
    recusa(leitura.senhaErrada
               ? QStringLiteral("A senha do certificado %1 está errada.")
                     .arg(q(e.certificado.filename().string()))
               : QStringLiteral("O arquivo %1 não é um certificado A1 (PKCS#12 com a chave "
                                "privada): %2")
                     .arg(q(e.certificado.string()), q(leitura.erro)));
  }
  // The authority takes a certificate of the legal entity's root for each of its establishments:
  // a branch signs with the head office's.
  if (digitos(leitura.dados->CNPJ).substr(0, 8) != e.cnpj.substr(0, 8)) {
    recusa(QStringLiteral("O certificado é do CNPJ %1, não do CNPJ da empresa %2.")
               .arg(q(leitura.dados->CNPJ), q(e.cnpj)));
  }
  serie = leitura.dados->NumeroSerie;
  return bytes;
}

// The company's accountant: the row EMPRESA.IDCONTADOR names, or a new one it is made to name.
void gravaContador(Database& database, const Contador& c, int idEmpresa) {
  const std::vector<QVariant> campos{q(c.nome),
                                     q(c.nome),
                                     q(c.cpf),
                                     q(c.crc),
                                     q(c.cnpj),
                                     q(c.endereco),
                                     q(c.numero),
                                     q(c.complemento),
                                     q(c.bairro),
                                     c.municipio.nome.left(20),
                                     c.municipio.uf,
                                     q(c.cep),
                                     q(c.municipio.codigo),
                                     q(c.telefone),
                                     q(c.email)};
  QSqlQuery atual = database.execute(
      QStringLiteral("select c.ID from EMPRESA e join CONTADOR c on c.ID = e.IDCONTADOR "
                     "where e.ID = ?"),
      {idEmpresa});
  if (atual.next()) {
    std::vector<QVariant> valores = campos;
    valores.emplace_back(atual.value(0));
    database.execute(
        QStringLiteral("update CONTADOR set CONTABILIDADE = ?, CONTADOR = ?, CPF_CONTADOR = ?, "
                       "CRC_CONTADOR = ?, CNPJ = ?, ENDERECO = ?, END_NUM = ?, END_COMPL = ?, "
                       "BAIRRO = ?, CIDADE = ?, UF = ?, CEP = ?, COD_MUNICIPIO = ?, FONE = ?, "
                       "EMAIL = ? where ID = ?"),
        valores);
    return;
  }
  // A row of its own after every one there, also those written by hand with their own numbers.
  QSqlQuery proximo =
      database.execute(QStringLiteral("select coalesce(max(ID), 0) + 1 from CONTADOR"));
  proximo.next();
  const QVariant id = proximo.value(0);
  std::vector<QVariant> valores = campos;
  valores.push_back(id);
  database.execute(
      QStringLiteral("insert into CONTADOR (CONTABILIDADE, CONTADOR, CPF_CONTADOR, CRC_CONTADOR, "
                     "CNPJ, ENDERECO, END_NUM, END_COMPL, BAIRRO, CIDADE, UF, CEP, COD_MUNICIPIO, "
                     "FONE, EMAIL, ID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      valores);
  database.execute(QStringLiteral("update EMPRESA set IDCONTADOR = ? where ID = ?"),
                   {id, idEmpresa});
}

// Company `idEmpresa`'s configuration as a copy of company 1's, in the caller's transaction;
// false when company 1 has none.
bool copiaConfiguracao(Database& database, int idEmpresa) {
  QStringList colunas;
  QSqlQuery campos = database.execute(QStringLiteral(
      "select trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
      "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'CONFIG' "
      "and rf.RDB$FIELD_NAME <> 'ID_EMPRESA' and f.RDB$COMPUTED_SOURCE is null "
      "order by rf.RDB$FIELD_POSITION"));
  while (campos.next())
    colunas << campos.value(0).toString();
  if (!database.execute(QStringLiteral("select 1 from CONFIG where ID_EMPRESA = 1")).next())
    return false;
  const QString lista = colunas.join(QStringLiteral(", "));
  database.execute(QStringLiteral("insert into CONFIG (ID_EMPRESA, %1) select ?, %1 from CONFIG "
                                  "where ID_EMPRESA = 1")
                       .arg(lista),
                   {idEmpresa});
  return true;
}

}  // namespace

void GravaEmpresaIni(Database& database, const fs::path& pastaPrograma, const fs::path& arquivoIni,
                     int idEmpresa) {
  const Empresa e = leEmpresa(database, pastaPrograma, arquivoIni);
  std::string serie;
  const std::string certificado = abreCertificado(e, serie);

  Transaction transaction(database);
  if (const std::optional<QString> recusada =
          RecusaCnpjDeOutraEmpresa(database, idEmpresa, q(e.cnpj), CadastroDaEmpresa::arquivo)) {
    recusa(*recusada);
  }
  const std::vector<QVariant> empresa{
      q(e.razao), q(e.fantasia), q(e.endereco), q(e.numero),   q(e.bairro),    e.cidade, q(e.uf),
      q(e.cep),   q(e.cnpj),     q(e.ie),       q(e.telefone), q(e.municipio), e.crt};
  std::vector<QVariant> comId = empresa;
  comId.emplace_back(idEmpresa);
  if (database.execute(QStringLiteral("select 1 from EMPRESA where ID = ?"), {idEmpresa}).next()) {
    database.execute(
        QStringLiteral("update EMPRESA set RAZAO_SOCIAL = ?, FANTASIA = ?, ENDERECO = ?, "
                       "NUMERO = ?, BAIRRO = ?, CIDADE = ?, UF = ?, CEP = ?, CNPJ_CPF = ?, "
                       "INSCRICAO_RG = ?, TELEFONE = ?, COD_MUNICIPIO = ?, CRT = ?, "
                       "CRT_A_CONFIRMAR = null where ID = ?"),
        comId);
  } else {
    database.execute(
        QStringLiteral(
            "insert into EMPRESA (RAZAO_SOCIAL, FANTASIA, ENDERECO, NUMERO, BAIRRO, "
            "CIDADE, UF, CEP, CNPJ_CPF, INSCRICAO_RG, TELEFONE, COD_MUNICIPIO, CRT, ID, "
            "COD_ASSIN, PERFIL_PAFECF) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "0, 'V')"),
        comId);
  }
  if (e.contador) gravaContador(database, *e.contador, idEmpresa);
  if (e.creditoSN) gravaCreditoSimplesNacional(database, idEmpresa, *e.creditoSN);
  if (!database.execute(QStringLiteral("select 1 from CONFIG where ID_EMPRESA = ?"), {idEmpresa})
           .next()) {
    // Another establishment starts from company 1's settings; its notes have a numbering of
    // their own (NFE_NUMERO is by company).
    if (idEmpresa == 1 || !copiaConfiguracao(database, idEmpresa)) {
      throw EEmpresaIni(
          QStringLiteral("A empresa 1 não tem configuração: crie o banco com emissor-criabanco "
                         "--dados-iniciais."));
    }
  }
  // The certificate from the store by its serial number, with the libraries that read it there.
  // The share of the difference of rates is the law's (the destination's whole since 2019): a
  // share an earlier version kept is cleared, as the note's refusal of it tells the operator.
  database.execute(
      QStringLiteral("update CONFIG set NFE_SERIE_CERTF = ?, NFE_SENHA_CERTF = ?, "
                     "NFE_PATH_CERTF = null, NFE_WS_AMBIENTE = ?, NFE_WS_UF = ?, SSLLIB = 4, "
                     "CRYPTLIB = 3, HTTPLIB = 2, XMLSIGNLIB = 4, PERC_PATIILHA_DIFAL = null "
                     "where ID_EMPRESA = ?"),
      {q(serie), q(e.senha), e.ambiente, q(e.ufServicos), idEmpresa});

  const fs::path pasta = pastaPrograma / "Certificados";
  fs::create_directories(pasta);
  const fs::path destino = pasta / (e.cnpj + ".pfx");
  const fs::path temporario = pasta / (e.cnpj + ".pfx.novo");
  {
    std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
    saida << certificado;
    if (!saida) {
      throw EEmpresaIni(
          QStringLiteral("Não foi possível gravar o certificado em %1").arg(q(pasta.string())));
    }
  }
  transaction.commit();
  fs::rename(temporario, destino);
  if (e.incidencia) gravaIncidencia(pastaPrograma, *e.incidencia);
}

}  // namespace app
