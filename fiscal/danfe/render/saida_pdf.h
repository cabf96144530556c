#pragma once
// A print output that writes PDF files into a folder instead of printing: always (the
// command-line tools), or only when the system has no printer at all (the program; with a printer
// it prints and previews through the Qt dialogs). A document is written under its own name (the
// DANFE's "<key>-nfe.pdf"), replacing an earlier print of it; one without a name as
// "danfe-<n>.pdf" (the next free n). Each file is named to `aoGravar` as it is opened.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fiscal/danfe/render/saida.h"

namespace fiscal {

class SaidaPdfEmPasta final : public SaidaRelatorio {
 public:
  enum class Quando { sempre, semImpressora };
  SaidaPdfEmPasta(std::filesystem::path pasta, Quando quando,
                  std::function<void(const std::string& arquivo)> aoGravar);

  std::unique_ptr<QPrinter> CriarImpressora(const std::string& nome,
                                            const std::string& documento) override;
  bool ConfigurarImpressora(QPrinter& impressora) override;
  void Visualizar(MotorRelatorio& relatorio) override;

 private:
  bool emArquivo() const;

  std::filesystem::path pasta_;
  Quando quando_;
  std::function<void(const std::string&)> aoGravar_;
  SaidaRelatorioQt qt_;
};

}  // namespace fiscal
