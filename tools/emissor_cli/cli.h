#pragma once
// emissor-cli: the NF-e component driven from the command line.
//
//   emissor-cli --config <ini> assinar <entrada> <saida>
//   emissor-cli --config <ini> validar <xml>
//   emissor-cli --config <ini> notas <xml>
//
// The configuration file holds the component's INI form (sections "DFe" and "NFe"), the keys
// "CABundle" and "PastaCertificados" of section "DFe", and section "DANFE". Answers are lines of
// "chave=valor" pairs on standard output; a failure writes "erro=<message>" on standard error.

#include <ostream>
#include <string>
#include <vector>

namespace emissorcli {

// Exit codes.
inline constexpr int kSucesso = 0;
inline constexpr int kFalha = 1;  // the command ran and failed (an invalid note, an error)
inline constexpr int kUso = 2;    // the command line is wrong

// Runs the command line `argumentos` (without the program name); answers the exit code.
int Executar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros);

}  // namespace emissorcli
