#pragma once
// emissor-cli: the NF-e component driven from the command line.
//
//   emissor-cli --config <ini> assinar <entrada> <saida>
//   emissor-cli --config <ini> validar <xml>
//   emissor-cli --config <ini> notas <xml>
//   emissor-cli --config <ini> status
//   emissor-cli --config <ini> enviar [--sincrono] <xml>...
//   emissor-cli --config <ini> recibo <nRec>
//   emissor-cli --config <ini> consultar <chave>
//   emissor-cli --config <ini> inutilizar <cnpj> <ano> <serie> <ini> <fim> <justificativa>
//   emissor-cli --config <ini> cancelar <xml> <justificativa>
//   emissor-cli --config <ini> cce <xml> <seq> <texto>
//   emissor-cli --config <ini> cadastro <UF> <doc>
//   emissor-cli --config <ini> csc consultar|novo|revogar <idCsc> <codigoCsc>
//   emissor-cli --config <ini> distribuicao <cnpj> <ultNSU>
//   emissor-cli [--config <ini>] servicos --uf <UF> --ambiente 1|2 --modelo 55|65 [--versao <V>]
//   emissor-cli [--config <ini>] servicos --secoes
//
// The configuration file holds the component's INI form (sections "DFe" and "NFe"), the keys
// "CABundle" and "PastaCertificados" of section "DFe", and section "DANFE". Answers are lines of
// "chave=valor" pairs on standard output (the authority's answers as chNFe, cStat, nProt and,
// last on the line, xMotivo); a failure writes "erro=<message>" on standard error. The web
// service commands answer 0 for the outcome asked for (service in operation, every note
// authorised or denied, batch processed, note found, range voided, event registered, taxpayer
// found, code administered, distribution answered), else 1. The event commands print each
// event's "arquivo=<processed event>" and its answer line; "distribuicao" prints "ultNSU=...
// maxNSU=..." before its answer line (the documents refused are named in its xMotivo) and one
// "arquivo=<name>" per document received. "servicos" prints the services table as the component
// reads it ("servico=endereco" lines, or the section names), without --config the built-in table
// or the FiscalNFeServicos.ini beside the program; a state or version the table does not have
// answers its message and 1.

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fiscal {
class IniStore;
class TFiscalNFe;
class TFiscalDFeDANFeReport;
}  // namespace fiscal

namespace emissorcli {

// Exit codes.
inline constexpr int kSucesso = 0;
inline constexpr int kFalha = 1;  // the command ran and failed (an invalid note, an error)
inline constexpr int kUso = 2;    // the command line is wrong

// A wrong command line: written as "erro=<mensagem>" with the usage text, exit code kUso.
struct ErroDeUso {
  std::string mensagem;
};

// A command that a layer above the fiscal core adds (the DANFE draws with Qt). It runs on the
// component configured by the INI file and on the DANFE `criarDANFE` makes for the command's
// parameters (the plain A4 base when not given), linked to it with section "DANFE" read; both
// may throw ErroDeUso.
struct ComandoAdicional {
  std::string uso;  // its line of the usage text
  std::function<std::unique_ptr<fiscal::TFiscalDFeDANFeReport>(
      const std::vector<std::string>& parametros)>
      criarDANFE;
  std::function<int(fiscal::TFiscalNFe& nfe, fiscal::TFiscalDFeDANFeReport& danfe,
                    const fiscal::IniStore& ini, const std::vector<std::string>& parametros,
                    std::ostream& saida)>
      executar;
};
using ComandosAdicionais = std::map<std::string, ComandoAdicional, std::less<>>;

// Runs the command line `argumentos` (without the program name); answers the exit code.
int Executar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros,
             const ComandosAdicionais& adicionais = {});

}  // namespace emissorcli
