#pragma once
// Stored XML shown to the operator in a read-only text view (the program's side of
// app::VisualizadorXML).

#include <QDialog>
#include <QString>

#include <memory>

#include "app/routines/visualizador_xml.h"

class QPlainTextEdit;

namespace ui {

class VisualizadorXMLJanela final : public app::VisualizadorXML {
 public:
  explicit VisualizadorXMLJanela(QWidget* parent = nullptr) : parent_(parent) {}

  // Reads the file (UTF-8) and shows it in a modal window. Throws std::runtime_error when the
  // file cannot be read.
  void Exibir(const std::filesystem::path& arquivo) override;

  // The window Exibir shows: the text in a read-only view under the file's name.
  std::unique_ptr<QDialog> criaJanela(const QString& titulo, const QString& texto) const;

 private:
  QWidget* parent_;
};

}  // namespace ui
