#pragma once
// A failure to reach the tax authority told as the operator's sentence: the cause as the transport
// of the last exchange tells it, what happens next, then the technical detail.

#include <QString>

#include <exception>
#include <optional>

#include "fiscal/dfe/transport.h"

namespace app::nfe {

// The cause of `erro` when it is a failure to reach the authority ("A conexão com o servidor foi
// redefinida ...", "o servidor respondeu HTTP 503"); nullopt for any other failure.
std::optional<QString> CausaDeComunicacao(const std::exception& erro,
                                          const fiscal::Transport& transporte);

// "Não foi possível comunicar com a SEFAZ (<causa>). <depois>\r\n<detalhe>" for such a failure;
// any other failure as its detail alone.
QString ExplicaFalhaDeComunicacao(const std::exception& erro, const fiscal::Transport& transporte,
                                  const QString& depois);

}  // namespace app::nfe
