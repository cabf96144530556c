#pragma once
// The e-mail seam of the fiscal components: a component composes one message (recipients,
// subject, HTML body with its plain-text alternative, attachments from files and from memory) and
// hands it to the mail sender linked to it. The sender (an SMTP client) lives above the fiscal
// core; tests link a fake that records the messages.

#include <string>
#include <vector>

namespace fiscal {

// An attachment whose bytes are in memory, sent under `NomeArquivo`.
struct TDFeAnexoEmMemoria {
  std::string NomeArquivo;
  std::string Conteudo;
};

struct TDFeMensagemEmail {
  std::vector<std::string> Para;
  std::string Assunto;
  std::string Corpo;             // as given, markup included
  std::string CorpoAlternativo;  // the body without its markup tags
  std::vector<std::string> CC;
  std::vector<std::string> ResponderPara;
  std::vector<std::string> Anexos;  // file names
  std::vector<TDFeAnexoEmMemoria> AnexosEmMemoria;
};

class TDFeMail {
 public:
  virtual ~TDFeMail() = default;
  // Sends one message; a failure throws (the sender's own exception, with its message).
  virtual void Enviar(const TDFeMensagemEmail& mensagem) = 0;
};

}  // namespace fiscal
