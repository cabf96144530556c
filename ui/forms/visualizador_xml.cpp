#include "ui/forms/visualizador_xml.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace ui {

void VisualizadorXMLJanela::Exibir(const std::filesystem::path& arquivo) {
  QFile entrada(QString::fromStdString(arquivo.string()));
  if (!entrada.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Não foi possível ler " + arquivo.string() + ": " +
                             entrada.errorString().toStdString());
  }
  const QString texto = QString::fromUtf8(entrada.readAll());
  criaJanela(QString::fromStdString(arquivo.filename().string()), texto)->exec();
}

std::unique_ptr<QDialog> VisualizadorXMLJanela::criaJanela(const QString& titulo,
                                                           const QString& texto) const {
  auto janela = std::make_unique<QDialog>(parent_);
  janela->setWindowTitle(titulo);
  janela->resize(800, 600);
  auto* layout = new QVBoxLayout(janela.get());
  auto* visao = new QPlainTextEdit(janela.get());
  visao->setObjectName(QStringLiteral("XML"));
  visao->setReadOnly(true);
  visao->setLineWrapMode(QPlainTextEdit::NoWrap);
  visao->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  visao->setPlainText(texto);
  layout->addWidget(visao);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Close, janela.get());
  QObject::connect(botoes, &QDialogButtonBox::rejected, janela.get(), &QDialog::reject);
  layout->addWidget(botoes);
  return janela;
}

}  // namespace ui
