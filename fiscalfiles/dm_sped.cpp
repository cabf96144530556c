/*
 * Opens the data sets the SPED files draw on (company, accountant, and the customers and suppliers
 * of a period), owns the two file generators and keeps their settings in an ini file. Each opening
 * method closes its data set, sets the parameters and returns what reopen gives. LeIni fills the
 * setting members and GravaIni writes them back, so a setting needs its line in both, with the
 * same section and key. The access password stays scrambled in memory and is written to the file
 * as hexadecimal.
 */
#include "fiscalfiles/dm_sped.h"

#include <QStringList>

#include <exception>
#include <optional>

#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscalfiles/pedido_sql.h"

namespace fiscalfiles {

namespace {

// PedidoNoPeriodo supplies the start of the where clause that the "and" lines continue. The note's
// status is part of the grouping, so a customer whose orders have two statuses comes back in two
// rows.
const QString kSqlClientes =
    QStringLiteral(
        "select c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,\n"
        "c.endereco,c.num_end,c.bairro_end,c.uf_end,p.status_nfe from pedido p\n"
        "left outer join contato c on c.id = p.idcliente\n") +
    PedidoNoPeriodo() +
    QStringLiteral(
        "and NFE_AUTORIZADA(p.status_nfe) = 1\n"
        "and p.cancelado = 'N'\n"
        "and p.idempresa = :pEmpresa\n"
        "and p.numero_doc is not null\n"
        "group by c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,\n"
        "c.endereco,c.num_end,c.bairro_end,c.uf_end,p.status_nfe");

// The period is half open: pDataFim is the day after the last, so a purchase at any hour of the
// last day is included. As with the customers, a supplier appears once for each status.
const QString kSqlFornecedores = QStringLiteral(
    "select c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,\n"
    "c.endereco,c.num_end,c.bairro_end,c.uf_end,cr.status_nfe from compras cr\n"
    "left outer join contato c on c.id = cr.idfornecedor\n"
    "where cr.data_compra >= :pDatai and cr.data_compra < :pDataFim\n"
    "and NFE_AUTORIZADA_OU_SEM_STATUS(cr.status_nfe) = 1\n"
    "and cr.cancelado = 'N'\n"
    "and cr.idempresa = :pEmpresa\n"
    "and cr.nota is not null\n"
    "group by c.id,c.nome,c.cnpj_cpf,c.insc_rg,c.codcidade,\n"
    "c.endereco,c.num_end,c.bairro_end,c.uf_end,cr.status_nfe");

// Ends before the where clause, which each user appends. The outer join keeps a company that has
// no config row.
const QString kSqlEmpresa = QStringLiteral(
    "select * from empresa\n"
    "left outer join config on empresa.id = config.id_empresa\n");

std::string utf8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

QString texto(const std::string& valor) {
  return QString::fromUtf8(valor.data(), static_cast<qsizetype>(valor.size()));
}

// Scrambled so that the default has the same form as a password read from the file.
QString senhaPadraoEmbaralhada() {
  return texto(app::EmbaralhaTexto(kSenhaPadraoSPED));
}

}  // namespace

// Each UTF-8 byte becomes two uppercase digits, "Aç" giving 41C3A7, so the ini value is plain
// ASCII whatever characters the scrambled text holds.
std::string SenhaParaIni(const QString& senhaEmbaralhada) {
  return senhaEmbaralhada.toUtf8().toHex().toUpper().toStdString();
}

QString SenhaDoIni(const std::string& valor) {
  // Only a value that is not empty, has an even length and holds nothing but hexadecimal digits is
  // decoded; "ABC", with its odd length, is returned as the text it is.
  const bool hexadecimal = !valor.empty() && valor.size() % 2 == 0 &&
                           valor.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
  if (!hexadecimal) return texto(valor);
  const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(valor));
  return QString::fromUtf8(bytes);
}

TDmSPED::TDmSPED(app::Database& conexao, std::filesystem::path pastaPrograma,
                 fiscal::sped::TFiscalSPEDFiscal& spedFiscal,
                 fiscal::sped::TFiscalSPEDPisCofins& spedPisCofins, app::DialogService& dialogs)
    : Empresa(conexao, kSqlEmpresa + QStringLiteral("where empresa.id = :pCdEmp")),
      Contador(conexao, QStringLiteral("select * from contador\n"
                                       "where contador.id = :pCodigo")),
      Clientes(conexao, kSqlClientes),
      Fornecedor(conexao, kSqlFornecedores),
      oSpedEFD(std::make_unique<TSPED_EFD>(conexao, spedFiscal, dialogs)),
      oSpedPC(std::make_unique<TSPED_PC>(conexao, spedPisCofins)),
      pastaPrograma_(std::move(pastaPrograma)) {
  // Taken from the member because the parameter has already been moved from.
  oSpedEFD->pastaDoPrograma = pastaPrograma_;
  oSpedPC->pastaDoPrograma = pastaPrograma_;
}

TDmSPED::~TDmSPED() = default;

bool TDmSPED::Dados_Empresa(int pCodEmpresa) {
  CdsEmpresa.close();
  // Dados_PessoaJuridica leaves another where clause and other parameters on this same query, so
  // both are set anew.
  Empresa.Qry.setSql(kSqlEmpresa + QStringLiteral("where empresa.id = :pCdEmp"));
  Empresa.Qry.params().clear();
  Empresa.Qry.params().setValue(QStringLiteral("pCdEmp"), pCodEmpresa);
  return Empresa.reopen();
}

bool TDmSPED::Dados_PessoaJuridica(const PessoaJuridica& pessoa) {
  CdsEmpresa.close();
  app::Params& params = Empresa.Qry.params();
  params.clear();
  QStringList estabelecimentos;
  // One named parameter per establishment: two of them give
  // ":pEstabelecimento0,:pEstabelecimento1", and the ids are bound, not written into the SQL.
  for (std::size_t i = 0; i < pessoa.estabelecimentos.size(); ++i) {
    const QString nome = QStringLiteral("pEstabelecimento%1").arg(i);
    estabelecimentos.append(QLatin1Char(':') + nome);
    params.setValue(nome, pessoa.estabelecimentos[i]);
  }
  // An empty list would give "in ()", which is not valid SQL, and front() below needs an element.
  // The data set stays closed.
  if (pessoa.estabelecimentos.empty()) return false;
  // Puts the list's first establishment in the first row and the others after it by id: 7, 5, 3
  // come back as 7, 3, 5.
  params.setValue(QStringLiteral("pPrimeiro"), pessoa.estabelecimentos.front());
  Empresa.Qry.setSql(
      kSqlEmpresa + QStringLiteral("where empresa.id in (%1)\n"
                                   "order by case when empresa.id = :pPrimeiro then 0 else 1 end,\n"
                                   "empresa.id")
                        .arg(estabelecimentos.join(QLatin1Char(','))));
  return Empresa.reopen();
}

bool TDmSPED::Dados_Contador(int pCodigo) {
  CdsContabil.close();
  // The accountant's SQL is fixed in the constructor, so only the code changes between calls.
  Contador.Qry.params().setValue(QStringLiteral("pCodigo"), pCodigo);
  return Contador.reopen();
}

bool TDmSPED::abrePeriodo(app::DataSetTriplet& triplet, fiscal::DateTime pDatai,
                          fiscal::DateTime pDataf, int pEmpresa) {
  triplet.Cds.close();
  triplet.Qry.params().setDate(QStringLiteral("pDatai"), pDatai.datePart());
  // A period ending on 31 March binds 1 April, to go with the "<" in the SQL. The time of day is
  // dropped first, or the limit would fall within the next day.
  triplet.Qry.params().setDate(QStringLiteral("pDataFim"), pDataf.datePart().plusDays(1));
  triplet.Qry.params().setValue(QStringLiteral("pEmpresa"), pEmpresa);
  return triplet.reopen();
}

// Builds 135 keys for the 27 states: CODREC_SP, then CODREC_ST_SP, CODREC_DIFAL_SP and
// CODREC_FCP_SP, then CODAJ_CIAP_SP. LeIni looks up exactly these, so a new kind of code must be
// added here to be read.
std::vector<QString> ChavesCodRecUF() {
  static constexpr const char* kEstados[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                                             "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                                             "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  std::vector<QString> chaves;
  for (const char* uf : kEstados)
    chaves.push_back(QStringLiteral("CODREC_%1").arg(QLatin1String(uf)));
  for (const char* obrigacao : {"ST", "DIFAL", "FCP"}) {
    for (const char* uf : kEstados)
      chaves.push_back(
          QStringLiteral("CODREC_%1_%2").arg(QLatin1String(obrigacao), QLatin1String(uf)));
  }
  for (const char* uf : kEstados)
    chaves.push_back(QStringLiteral("CODAJ_CIAP_%1").arg(QLatin1String(uf)));
  return chaves;
}

bool TDmSPED::Dados_Clientes(fiscal::DateTime pDatai, fiscal::DateTime pDataf, int pEmpresa) {
  return abrePeriodo(Clientes, pDatai, pDataf, pEmpresa);
}

bool TDmSPED::Dados_Fornecedores(fiscal::DateTime pDatai, fiscal::DateTime pDataf, int pEmpresa) {
  return abrePeriodo(Fornecedor, pDatai, pDataf, pEmpresa);
}

bool TDmSPED::Inscricao(const QString& Inscricao, const QString& UF) {
  try {
    validador_.setTipoDocto(fiscal::TFiscalValTipoDocto::docInscEst);
    validador_.setDocumento(utf8(Inscricao));
    validador_.setComplemento(utf8(UF));
    // The number is replaced by its formatted form once type, number and state are set; the
    // separators are then named as characters to ignore before it is validated.
    validador_.setDocumento(validador_.Formatar());
    validador_.setIgnorarChar("./-");
    return validador_.Validar();
  } catch (const std::exception&) {
    // A std::exception from the validator counts as an invalid registration, so callers need not
    // catch it.
    return false;
  }
}

// An empty path means config.ini in the program's folder, for reading and saving alike.
std::filesystem::path TDmSPED::arquivoIni(const std::filesystem::path& arquivo) const {
  return arquivo.empty() ? pastaPrograma_ / "config.ini" : arquivo;
}

void TDmSPED::LeIni(const std::filesystem::path& arquivo) {
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(arquivoIni(arquivo));
  const auto inteiro = [&ini](const char* secao, const char* chave) {
    return ini.readInteger(secao, chave, 0);
  };
  const auto cadeia = [&ini](const char* secao, const char* chave, const char* padrao) {
    return texto(ini.readString(secao, chave, padrao));
  };
  sCOD_VER = inteiro("SPED", "COD_VER");
  sCOD_FIN = inteiro("SPED", "COD_FIN");
  sPERFIL = inteiro("SPED", "PERFIL");
  // Must be read before INDICADORPC, whose default depends on it. A missing key reads as 0, so a
  // file with neither key gives kAtividadeIndustrial.
  sINDICADOR = inteiro("SPED", "INDICADOR");
  sBUF_LINHA = cadeia("SPED", "BUF_LINHA", "1000");
  sBUF_NOTA = cadeia("SPED", "BUF_NOTA", "1000");
  sNOTA = cadeia("SPED", "NOTA", "10");
  sPATH = cadeia("SPED", "PATH", "C:\\");
  sCodRec = cadeia("SPED", "CODREC", "");
  // Emptied so that codes from an earlier reading do not survive. Only keys present in the file
  // enter the map, which keeps a blank code distinct from a missing one.
  sCodRecUF.clear();
  for (const QString& chave : ChavesCodRecUF()) {
    const std::string nome = utf8(chave);
    if (ini.valueExists("SPED", nome)) sCodRecUF[chave] = texto(ini.readString("SPED", nome, ""));
  }
  sTruncado = ini.readBool("SPED", "TRUNCADO", false);
  sExibeEFD = ini.readBool("SPED", "EXIBE_EFD", true);
  sExibeCont = ini.readBool("SPED", "EXIBE_CONT", true);
  sClasEstabInd = cadeia("SPED", "CLAS_ESTAB_IND", "");
  sSenhaAcesso = SenhaDoIni(ini.readString("SENHA", "PASSWORD", ""));
  sCOD_VERPC = inteiro("SPEDPC", "COD_VERPC");
  // A missing key gives this constant and not the 0 that `inteiro` falls back to.
  sSitEspecial = ini.readInteger("SPEDPC", "SITESPECIAL", kSemSituacaoEspecial);
  // Without its own key, the activity follows the EFD's: an industry's or a trader's.
  sIndicadorPC = ini.valueExists("SPEDPC", "INDICADORPC")
                     ? inteiro("SPEDPC", "INDICADORPC")
                     : (sINDICADOR == 0 ? kAtividadeIndustrial : kAtividadeComercial);
  sTpEscrituracao = inteiro("SPEDPC", "TPESCRITURACAO");
  sEscrituracao = inteiro("SPEDPC", "ESCRITURACAO");
  sNatureza = inteiro("SPEDPC", "NATUREZA");
  // Changes only the member; the file gets the default at the next GravaIni.
  if (sSenhaAcesso.isEmpty()) sSenhaAcesso = senhaPadraoEmbaralhada();
  // The incidence as the operator gave it (app::incidenciaInformada): a 0 an earlier first start
  // wrote, without its mark, is none.
  const std::optional<app::IncidenciaPisCofins> incidencia = app::incidenciaInformada(ini);
  // The flag is kept apart because sIncidencia is 0 both when none was given and when the given
  // value is 0.
  sIncidenciaInformada = incidencia.has_value();
  sIncidencia = incidencia ? static_cast<int>(*incidencia) : 0;
  sAproCred = inteiro("REGIME_APURACAO", "APROPRIACRED");
  sContrApur = inteiro("REGIME_APURACAO", "CONTROLEAPUR");
  sEscrApur = inteiro("REGIME_APURACAO", "ESCRITURAAPUR");
}

void TDmSPED::GravaIni(const std::filesystem::path& arquivo) {
  if (sSenhaAcesso.isEmpty()) sSenhaAcesso = senhaPadraoEmbaralhada();
  const std::filesystem::path caminho = arquivoIni(arquivo);
  // Starts from the file as it stands, so sections and keys this method does not write are carried
  // over.
  fiscal::IniStore ini = fiscal::IniStore::fromFile(caminho);
  ini.writeInteger("SPED", "COD_VER", sCOD_VER);
  ini.writeInteger("SPED", "COD_FIN", sCOD_FIN);
  ini.writeInteger("SPED", "PERFIL", sPERFIL);
  ini.writeInteger("SPED", "INDICADOR", sINDICADOR);
  ini.writeString("SPED", "BUF_LINHA", utf8(sBUF_LINHA));
  ini.writeString("SPED", "BUF_NOTA", utf8(sBUF_NOTA));
  ini.writeString("SPED", "NOTA", utf8(sNOTA));
  ini.writeString("SPED", "PATH", utf8(sPATH));
  ini.writeString("SPED", "CODREC", utf8(sCodRec));
  // Writes just the entries in the map; the file's other state keys keep their values.
  for (const auto& [chave, codigo] : sCodRecUF)
    ini.writeString("SPED", utf8(chave), utf8(codigo));
  ini.writeBool("SPED", "EXIBE_EFD", sExibeEFD);
  ini.writeBool("SPED", "EXIBE_CONT", sExibeCont);
  ini.writeBool("SPED", "TRUNCADO", sTruncado);
  ini.writeString("SPED", "CLAS_ESTAB_IND", utf8(sClasEstabInd));
  ini.writeString("SENHA", "PASSWORD", SenhaParaIni(sSenhaAcesso));
  ini.writeInteger("SPEDPC", "COD_VERPC", sCOD_VERPC);
  ini.writeInteger("SPEDPC", "SITESPECIAL", sSitEspecial);
  // Once saved, the key exists, so later readings take it and no longer derive the activity from
  // INDICADOR.
  ini.writeInteger("SPEDPC", "INDICADORPC", sIndicadorPC);
  ini.writeInteger("SPEDPC", "TPESCRITURACAO", sTpEscrituracao);
  ini.writeInteger("SPEDPC", "ESCRITURACAO", sEscrituracao);
  ini.writeInteger("SPEDPC", "NATUREZA", sNatureza);
  // Written back only as given, with its mark: a save never makes a 0 nobody chose look given.
  if (sIncidenciaInformada || sIncidencia != 0) {
    // A number that is no known incidence gives no value here, and what the file had is left
    // alone. A value other than 0 is saved even without the flag.
    if (const auto incidencia = app::incidenciaDoTexto(QString::number(sIncidencia)))
      app::gravaIncidencia(ini, *incidencia);
  }
  ini.writeInteger("REGIME_APURACAO", "APROPRIACRED", sAproCred);
  ini.writeInteger("REGIME_APURACAO", "CONTROLEAPUR", sContrApur);
  ini.writeInteger("REGIME_APURACAO", "ESCRITURAAPUR", sEscrApur);
  // The writes above changed only the store in memory; this puts them on disk together.
  ini.saveFile(caminho);
}

}  // namespace fiscalfiles
