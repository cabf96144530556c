/*
 * Renders one sample note as a PDF through the report engine and prints the path of the result.
 * Environment variables vary the item count, note text, environment, emission type, stub position,
 * logo and layout.
 */
#include <gtest/gtest.h>
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/tests/danfe_fixtures.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "testsupport/test_paths.h"
using namespace fiscal;
TEST(Smoke, Pdf) {
  TFiscalNFe componente;
  TNFe nota = danfe_teste::NotaAutorizada(getenv("ITENS") ? atoi(getenv("ITENS")) : 3);
  if (getenv("OBS")) nota.InfAdic.infCpl = std::string(atoi(getenv("OBS")), 'x') ;
  if (getenv("HOMOLOG")) nota.Ide.tpAmb = taHomologacao;
  if (getenv("FSDA")) danfe_teste::Renumerar(nota, 1234, teFSDA);
  // Items(0) below is this entry, so the variations on the note have to be made before it.
  componente.NotasFiscais().Add().NFe().Assign(nota);
  TFiscalNFeDANFEFR danfe;
  danfe.SetFiscalNFe(&componente);
  if (getenv("RODAPE")) danfe.PosCanhoto = prRodape;
  if (getenv("LOGO")) danfe.Logo = getenv("LOGO");
  danfe.SetFastFile((testsupport::sourceDir() / (getenv("LAYOUT") ? getenv("LAYOUT") : "Relatorios/DANFeRetrato_2019.fr3")).string());
  danfe.SetPathPDF("/tmp/i23smoke");
  danfe.ImprimirDANFEPDF(&componente.NotasFiscais().Items(0).NFe());
  std::cout << danfe.ArquivoPDF() << std::endl;
}
