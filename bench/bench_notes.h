#pragma once
// Notes of a given number of items as the NF-e writer writes them, valid against the schema
// but for the signature, for the signing and validation benchmarks.

#include <string>

#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"

namespace bench {

// The test suite's plain sale with `items` items (at most 990), without signature; a numeric code
// `cNF` other than 0 replaces the sale's, and the access key follows it.
inline std::string unsignedNote(int items, int cNF = 0) {
  nfetest::TimeZoneByState timeZone;
  fiscal::TNFe nfe = nfetest::notaBase();
  if (cNF != 0) nfe.Ide.cNF = cNF;
  for (int item = 2; item <= items; ++item)
    nfetest::adicionarItem(nfe, item);
  fiscal::TNFeW writer(nfe);
  writer.GerarXml();
  return writer.Gerador.ArquivoFormatoXML;
}

}  // namespace bench
