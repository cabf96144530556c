#pragma once
// The program folder and the local simulator of the authority (emissor-simulador). The simulator
// writes into the folder it serves a services table that sends every service to 127.0.0.1 and an
// "ICP-Brasil.pem" that trusts its own authority; only a folder marked as the demonstration's may
// hold them. Elsewhere they would send the real homologation, and production, to the simulator.

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {

// The common name of the simulator's own authority, in every certificate it makes.
inline constexpr const char* kAutoridadeDoSimulador = "Autoridade de Teste do Simulador";
// The mark of the demonstration's folder, a file at its top.
inline constexpr const char* kMarcaDaDemonstracao = "pasta-da-demonstracao";

// Marks `pasta` (which must exist) as the demonstration's: written whole and on the disk when this
// returns, or not at all. Throws std::filesystem::filesystem_error.
void MarcaPastaDaDemonstracao(const std::filesystem::path& pasta);
bool EPastaDaDemonstracao(const std::filesystem::path& pasta);

// The simulator's files in `pasta`, by name relative to it: "FiscalNFeServicos.ini" when it sends a
// service to this machine (127.x.x.x, localhost, ::1), "ICP-Brasil.pem" when it trusts the
// simulator's authority, "simulador/" when the simulator's folder is there. Never throws: an
// unreadable file is left out.
std::vector<std::string> ArquivosDoSimulador(const std::filesystem::path& pasta);

// A call to the authority from a folder that is not the demonstration's and holds the simulator's
// files: refused before anything is sent, the files named.
class EPastaComOSimulador : public EFiscalDFeException {
 public:
  using EFiscalDFeException::EFiscalDFeException;
};
// Throws EPastaComOSimulador naming the files to remove and the demonstration's road; nothing
// for the demonstration's folder or a folder without them.
void RecusaPastaComOSimulador(const std::filesystem::path& pasta);

}  // namespace fiscal
