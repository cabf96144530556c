#include "app/startup/empresa_ini.h"

#include <QSqlQuery>
#include <QVariant>

#include <fstream>
#include <iterator>
#include <vector>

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

// What the file says, each field checked.
struct Empresa {
  std::string cnpj, ie, razao, fantasia, endereco, numero, bairro, municipio, uf, cep, telefone;
  QString cidade;
  int crt = 0;
  fs::path certificado;
  std::string senha, serie;
  int ambiente = 1;  // as the configuration keeps it: 0 production, 1 homologation
  std::string ufServicos;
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
  bool secao(const char* nome) const { return ini_.sectionExists(nome); }

 private:
  fiscal::IniStore ini_;
};

Empresa leEmpresa(Database& database, const fs::path& arquivoIni) {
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

  e.municipio = digitos(ini.campo("EMPRESA", "COD_MUNICIPIO"));
  QSqlQuery municipio = database.execute(
      QStringLiteral("select MUNICIPIO, UF_SIGLA from COD_MUN_IBGE where COD_UF = ? and "
                     "COD_MUNICIPIO = ?"),
      {q(e.municipio.substr(0, 2)), q(e.municipio.size() == 7 ? e.municipio.substr(2) : "")});
  if (e.municipio.size() != 7 || !municipio.next()) {
    recusa(QStringLiteral("O código do município %1 não está na tabela do IBGE.")
               .arg(q(ini.campo("EMPRESA", "COD_MUNICIPIO"))));
  }
  if (municipio.value(1).toString().trimmed() != q(e.uf)) {
    recusa(QStringLiteral("O município %1 (%2) é de %3, não de %4.")
               .arg(q(e.municipio), municipio.value(0).toString().trimmed(),
                    municipio.value(1).toString().trimmed(), q(e.uf)));
  }
  e.cidade = municipio.value(0).toString().trimmed().left(20);  // the column's width

  e.cep = digitos(ini.campo("EMPRESA", "CEP"));
  if (e.cep.size() != 8) recusa(QStringLiteral("CEP inválido: %1").arg(q(e.cep)));

  const std::string crt = ini.campo("EMPRESA", "CRT");
  if (crt != "1" && crt != "2" && crt != "3") {
    recusa(QStringLiteral("CRT inválido: %1 (1 Simples Nacional, 2 Simples Nacional com excesso de "
                          "sublimite, 3 regime normal).")
               .arg(q(crt)));
  }
  e.crt = crt[0] - '0';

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
  if (digitos(leitura.dados->CNPJ) != e.cnpj) {
    recusa(QStringLiteral("O certificado é do CNPJ %1, não do CNPJ da empresa %2.")
               .arg(q(leitura.dados->CNPJ), q(e.cnpj)));
  }
  serie = leitura.dados->NumeroSerie;
  return bytes;
}

}  // namespace

void GravaEmpresaIni(Database& database, const fs::path& pastaPrograma,
                     const fs::path& arquivoIni) {
  const Empresa e = leEmpresa(database, arquivoIni);
  std::string serie;
  const std::string certificado = abreCertificado(e, serie);

  Transaction transaction(database);
  const std::vector<QVariant> empresa{
      q(e.razao), q(e.fantasia), q(e.endereco), q(e.numero),   q(e.bairro),    e.cidade, q(e.uf),
      q(e.cep),   q(e.cnpj),     q(e.ie),       q(e.telefone), q(e.municipio), e.crt};
  if (database.execute(QStringLiteral("select 1 from EMPRESA where ID = 1")).next()) {
    database.execute(
        QStringLiteral("update EMPRESA set RAZAO_SOCIAL = ?, FANTASIA = ?, ENDERECO = ?, "
                       "NUMERO = ?, BAIRRO = ?, CIDADE = ?, UF = ?, CEP = ?, CNPJ_CPF = ?, "
                       "INSCRICAO_RG = ?, TELEFONE = ?, COD_MUNICIPIO = ?, CRT = ? where ID = 1"),
        empresa);
  } else {
    database.execute(
        QStringLiteral(
            "insert into EMPRESA (RAZAO_SOCIAL, FANTASIA, ENDERECO, NUMERO, BAIRRO, "
            "CIDADE, UF, CEP, CNPJ_CPF, INSCRICAO_RG, TELEFONE, COD_MUNICIPIO, CRT, ID, "
            "COD_ASSIN, PERFIL_PAFECF) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, "
            "0, 'V')"),
        empresa);
  }
  if (!database.execute(QStringLiteral("select 1 from CONFIG where ID_EMPRESA = 1")).next()) {
    throw EEmpresaIni(QStringLiteral(
        "A empresa 1 não tem configuração: crie o banco com emissor-criabanco --dados-iniciais."));
  }
  // The certificate from the store by its serial number, with the libraries that read it there.
  database.execute(
      QStringLiteral("update CONFIG set NFE_SERIE_CERTF = ?, NFE_SENHA_CERTF = ?, "
                     "NFE_PATH_CERTF = null, NFE_WS_AMBIENTE = ?, NFE_WS_UF = ?, SSLLIB = 4, "
                     "CRYPTLIB = 3, HTTPLIB = 2, XMLSIGNLIB = 4 where ID_EMPRESA = 1"),
      {q(serie), q(e.senha), e.ambiente, q(e.ufServicos)});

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
}

}  // namespace app
