#pragma once
// The "danfe" command of emissor-cli, in builds with the Qt layers:
//   emissor-cli --config <ini> danfe <xml>
// writes the PDF of the notes of the file (one PDF, named by the last note's key in PathPDF) and
// answers "arquivo=<pdf>". Besides the DANFE keys every command reads, section "DANFE" may name
// the template ("FastFile", default the shipped portrait or landscape one of TipoDANFE beside the
// program), "MarcaDaguaMSG" and "ExpandirDadosAdicionaisAuto".

#include "tools/emissor_cli/cli.h"

namespace emissorcli {

ComandoAdicional ComandoDanfe();

}  // namespace emissorcli
