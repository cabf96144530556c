#include "app/nfe/falha_de_comunicacao.h"

#include <string>
#include <string_view>

#include "fiscal/dfe/dfe_http.h"

namespace app::nfe {

std::optional<QString> CausaDeComunicacao(const std::exception& erro,
                                          const fiscal::Transport& transporte) {
  const int interno = transporte.InternalErrorCode();
  const int http = transporte.HTTPResultCode();
  if (interno == 0 && (http == 0 || (http >= 200 && http <= 202))) return std::nullopt;
  // The failure names the transport's codes: it is this exchange's.
  if (std::string_view(erro.what()).find("Erro HTTP: " + std::to_string(http)) ==
      std::string_view::npos)
    return std::nullopt;
  // The WinINet-style codes and curl's; a transport that reports the code as its status too.
  const int codigo = interno != 0 ? interno : (http < 100 || http >= 12000 ? http : 0);
  const int windows = codigo >= 12000 ? codigo : fiscal::WindowsErrorOfCurl(codigo);
  if (windows != 0) {
    const std::string texto = fiscal::MontarMensagemErroWindows(windows);
    const std::size_t traco = texto.find(" - ");
    return QString::fromStdString(traco == std::string::npos ? texto : texto.substr(traco + 3));
  }
  if (codigo != 0) return QStringLiteral("erro de comunicação %1").arg(codigo);
  return QStringLiteral("o servidor respondeu HTTP %1").arg(http);
}

QString ExplicaFalhaDeComunicacao(const std::exception& erro, const fiscal::Transport& transporte,
                                  const QString& depois) {
  QString detalhe = QString::fromUtf8(erro.what());
  const std::optional<QString> causa = CausaDeComunicacao(erro, transporte);
  if (!causa) return detalhe;
  return QStringLiteral("Não foi possível comunicar com a SEFAZ (%1). %2\r\n%3")
      .arg(*causa, depois, detalhe);
}

}  // namespace app::nfe
