#pragma once
// Where stored XML is shown to the operator: a read-only text view in the program, a recorder in
// tests.

#include <filesystem>

namespace app {

class VisualizadorXML {
 public:
  virtual ~VisualizadorXML() = default;
  // Shows the XML file `arquivo`, read-only. Throws when the file cannot be read.
  virtual void Exibir(const std::filesystem::path& arquivo) = 0;
};

}  // namespace app
