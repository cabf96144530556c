#include "ui/forms/visualizador_xml.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>

#include <stdexcept>

#include "testsupport/test_paths.h"
#include "ui/tests/modal.h"

namespace {

TEST(VisualizadorXML, ShowsTheFileReadOnly) {
  testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "temp.xml", "<NFe><xNome>Ação</xNome></NFe>");
  ui::VisualizadorXMLJanela visualizador;
  QString mostrado;
  bool somenteLeitura = false;
  QString titulo;
  uitest::quandoModalAbrir([&](QDialog* janela) {
    auto* visao = janela->findChild<QPlainTextEdit*>(QStringLiteral("XML"));
    ASSERT_NE(visao, nullptr);
    mostrado = visao->toPlainText();
    somenteLeitura = visao->isReadOnly();
    titulo = janela->windowTitle();
    janela->reject();
  });
  visualizador.Exibir(pasta / "temp.xml");
  EXPECT_EQ(mostrado, QStringLiteral("<NFe><xNome>Ação</xNome></NFe>"));
  EXPECT_TRUE(somenteLeitura);
  EXPECT_EQ(titulo, QStringLiteral("temp.xml"));
  EXPECT_THROW(visualizador.Exibir(pasta / "outro.xml"), std::runtime_error);
}

}  // namespace
