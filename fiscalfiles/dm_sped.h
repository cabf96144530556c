#pragma once
// The SPED data module: the company with its configuration row, its accountant, and the
// customers and suppliers with fiscal documents in a period; the SPED settings of "config.ini"
// (sections SPED, SENHA, SPEDPC, REGIME_APURACAO); and the EFD ICMS/IPI and EFD-Contribuições
// feeders. Created at start after the fuel-station module and kept for the whole run; no screen of
// this program uses it.

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscalfiles/pessoa_juridica.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"

namespace fiscalfiles {

// The access password's default (three digits), held scrambled like any stored password.
inline constexpr const char* kSenhaPadraoSPED = "159";
// [SPEDPC] SITESPECIAL when the key is missing: no special situation.
inline constexpr int kSemSituacaoEspecial = 5;
// [SPEDPC] INDICADORPC (EFD-Contribuições 0000 IND_ATIV) when the key is missing: industrial with
// [SPED] INDICADOR 0, commerce otherwise.
inline constexpr int kAtividadeIndustrial = 0;
inline constexpr int kAtividadeComercial = 2;

// The keys of the per-state codes of section [SPED]: the revenue codes CODREC_<UF> (the ICMS of
// the periodic assessment), CODREC_ST_<UF> (the ICMS-ST owed to the state), CODREC_DIFAL_<UF> and
// CODREC_FCP_<UF>, and the CIAP's adjustment code CODAJ_CIAP_<UF>, for each of the 27 states.
std::vector<QString> ChavesCodRecUF();

class TDmSPED {
 public:
  // DataModuleCreate: the feeders on `conexao`, filling `spedFiscal` and `spedPisCofins` (not
  // owned). `pastaPrograma` holds the default "config.ini" and the programs the feeders' refusals
  // name. Settings keep their zero values until LeIni.
  TDmSPED(app::Database& conexao, std::filesystem::path pastaPrograma,
          fiscal::sped::TFiscalSPEDFiscal& spedFiscal,
          fiscal::sped::TFiscalSPEDPisCofins& spedPisCofins, app::DialogService& dialogs);
  TDmSPED(const TDmSPED&) = delete;
  TDmSPED& operator=(const TDmSPED&) = delete;
  ~TDmSPED();

  // Reopen their dataset; true when it has a row. Database errors propagate.
  bool Dados_Empresa(int pCodEmpresa);
  // CdsEmpresa with a row per establishment of `pessoa`, in its order (the head office first).
  bool Dados_PessoaJuridica(const PessoaJuridica& pessoa);
  bool Dados_Contador(int pCodigo);
  // The contacts of the authorized (100 or 150), not cancelled sales (of the purchases authorised
  // or with no status) of the company from pDatai to the whole of pDataf: a sale by its note's
  // emission, a purchase by its entry.
  bool Dados_Clientes(fiscal::DateTime pDatai, fiscal::DateTime pDataf, int pEmpresa);
  bool Dados_Fornecedores(fiscal::DateTime pDatai, fiscal::DateTime pDataf, int pEmpresa);

  // Whether `Inscricao` is a valid state registration of `UF` (dots, slashes and dashes ignored).
  // Uses the module's own validator; never throws.
  bool Inscricao(const QString& Inscricao, const QString& UF);

  // Reads every setting from `arquivo` ("config.ini" beside the program when empty); a missing
  // key gives its default. INI errors propagate.
  void LeIni(const std::filesystem::path& arquivo = {});
  // Writes every setting into `arquivo`, keeping the file's other sections and keys. INI errors
  // propagate (an existing file is then left as it was).
  void GravaIni(const std::filesystem::path& arquivo = {});

  app::DataSetTriplet Empresa;
  app::DataSetTriplet Contador;
  app::DataSetTriplet Clientes;
  app::DataSetTriplet Fornecedor;
  app::ClientDataSet& CdsEmpresa = Empresa.Cds;
  app::ClientDataSet& CdsContabil = Contador.Cds;
  app::ClientDataSet& CdsClientes = Clientes.Cds;
  app::ClientDataSet& CdsFornecedor = Fornecedor.Cds;

  // [SPED]
  int sCOD_VER = 0;
  int sCOD_FIN = 0;
  int sPERFIL = 0;
  int sINDICADOR = 0;
  QString sBUF_LINHA;
  QString sBUF_NOTA;
  QString sNOTA;
  QString sPATH;
  // [SPED] CODREC: the revenue code of the ICMS due as a folder set before the codes were kept per
  // state holds it (CodigoDeReceitaDoIcms tells whose state it is).
  QString sCodRec;
  // [SPED] CODREC_<UF>: the state's revenue code of the ICMS due (E116); CODREC_ST_<UF>: of the
  // ICMS-ST owed to the state (E250); CODREC_DIFAL_<UF> and CODREC_FCP_<UF>: the revenue codes of
  // the share of interstate
  // sales to consumers who do not contribute ICMS owed to each state and of its poverty fund;
  // CODAJ_CIAP_<UF>: the state's code of the adjustment (E111) the CIAP's credit is taken under;
  // by key, only the keys the file holds.
  std::map<QString, QString> sCodRecUF;
  bool sTruncado = false;
  bool sExibeEFD = false;
  bool sExibeCont = false;
  // [SPED] CLAS_ESTAB_IND: the industrial establishment's classification (0002, table 4.5.5, "00"
  // to "09") that INDICADOR 0 requires; empty when the key is missing.
  QString sClasEstabInd;
  // [SENHA] PASSWORD: always the scrambled form (EmbaralhaTexto), never the plain password.
  QString sSenhaAcesso;
  // [SPEDPC]
  int sCOD_VERPC = 0;
  int sSitEspecial = 0;
  int sIndicadorPC = 0;
  int sTpEscrituracao = 0;
  int sEscrituracao = 0;
  int sNatureza = 0;
  // [REGIME_APURACAO]; INCIDENCIA as app::incidenciaInformada reads it (0 while none is given),
  // sIncidenciaInformada whether one is. GravaIni writes it back only when one is, or a caller set
  // 1 or 2.
  int sIncidencia = 0;
  bool sIncidenciaInformada = false;
  int sAproCred = 0;
  int sContrApur = 0;
  int sEscrApur = 0;

  std::unique_ptr<TSPED_EFD> oSpedEFD;
  std::unique_ptr<TSPED_PC> oSpedPC;

 private:
  std::filesystem::path arquivoIni(const std::filesystem::path& arquivo) const;
  bool abrePeriodo(app::DataSetTriplet& triplet, fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                   int pEmpresa);

  std::filesystem::path pastaPrograma_;
  fiscal::TFiscalValidador validador_;
};

// The access password as "config.ini" holds it: the scrambled text's UTF-8 bytes in hexadecimal,
// so that no byte (line breaks, NUL, edge blanks) is lost in the file.
std::string SenhaParaIni(const QString& senhaEmbaralhada);
// The scrambled password from its INI value: hexadecimal as written by SenhaParaIni, or, for a
// value that is not such a text, the value as it stands.
QString SenhaDoIni(const std::string& valor);

}  // namespace fiscalfiles
