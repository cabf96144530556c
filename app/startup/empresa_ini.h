#pragma once
// The company's data brought in from an INI file, so a new installation can issue without
// editing the database by hand:
//
//   [EMPRESA]      CNPJ, IE, RAZAO_SOCIAL, FANTASIA, ENDERECO, NUMERO, BAIRRO, COD_MUNICIPIO (the
//                  IBGE code), UF, CEP, TELEFONE, CRT (1 Simples Nacional, 2 Simples com excesso
//                  de sublimite, 3 regime normal); for a Simples Nacional company, optionally,
//                  ALIQ_CREDITO_SN (the ICMS credit rate of its revenue bracket, percent, up to
//                  the note's four decimals) and MES_CREDITO_SN (the month it is the rate of,
//                  MM/AAAA, of the years a note may bear), both or neither (then the recorded
//                  ones stay), refused for the normal regime; for a company of the normal regime,
//                  INCIDENCIA_PIS_COFINS (0 non-cumulative, 1 cumulative, 2 both), written into
//                  the program folder's config.ini, required while that holds none given
//   [CERTIFICADO]  ARQUIVO (the A1 certificate's PKCS#12 file, relative to the INI's folder),
//                  SENHA
//   [NFE]          AMBIENTE (1 produção, 2 homologação), SERIE (1), UF (of the web services;
//                  the company's when empty)
//   [CONTADOR]     the accountant of the SPED files' record 0100, optional (without it the one
//                  recorded stays): NOME, CPF, CRC, EMAIL, COD_MUNICIPIO (the IBGE code), and
//                  CNPJ (of the office), ENDERECO, NUMERO, COMPLEMENTO, BAIRRO, CEP, TELEFONE

#include <QString>

#include <filesystem>
#include <stdexcept>

#include "app/data/database.h"

namespace app {

// A field of the file that cannot be taken, with the operator's message.
class EEmpresaIni : public std::runtime_error {
 public:
  explicit EEmpresaIni(const QString& message);
};

// Checks every field (CNPJ and IE check digits for the state, the municipality in the IBGE table
// and of that state, the certificate opened with its password and carrying the company's CNPJ,
// the accountant's CPF and office CNPJ, each text no wider than its column) and only then writes
// company `idEmpresa` (1, or another establishment such as a branch: a company of its own, made
// with company 1's configuration), its accountant (the row the company names, or a new one) and
// its NF-e configuration (the certificate by its serial number from "Certificados/" of
// `pastaPrograma`, where the file is copied as "<CNPJ>.pfx") in one transaction; the regime
// written is confirmed. The certificate may be of any establishment of the company's CNPJ root,
// as the authority takes it. Throws EEmpresaIni at the first field refused, with nothing written
// or copied; also when another company holds the CNPJ (RecusaCnpjDeOutraEmpresa).
void GravaEmpresaIni(Database& database, const std::filesystem::path& pastaPrograma,
                     const std::filesystem::path& arquivoIni, int idEmpresa = 1);

}  // namespace app
