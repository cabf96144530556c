// E-mail of the component base: one message composed and handed to the linked sender.

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_search.h"
#include "fiscal/dfe/fiscal_dfe.h"

namespace fiscal {

// Fills one message record from the arguments and passes it to mail_ in a single call; nothing
// here catches the sender's failures, so they reach the caller.
void TFiscalDFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::string& sMensagem, const std::vector<std::string>& sCC,
                             const std::vector<std::string>& anexos,
                             const std::optional<TDFeAnexoEmMemoria>& streamNFe,
                             const std::vector<std::string>& sReplyTo) {
  if (mail_ == nullptr) throw EFiscalDFeException("Componente de e-mail não associado");
  TDFeMensagemEmail mensagem;
  mensagem.Para.push_back(sPara);
  mensagem.Assunto = sAssunto;
  mensagem.Corpo = sMensagem;
  // Derived from the same text, so a mail reader that shows no markup still gets the message.
  mensagem.CorpoAlternativo = StripMarkupTags(sMensagem);
  // An empty optional adds no entry; the files of anexos travel in their own list.
  if (streamNFe) mensagem.AnexosEmMemoria.push_back(*streamNFe);
  mensagem.Anexos = anexos;
  mensagem.CC = sCC;
  mensagem.ResponderPara = sReplyTo;
  mail_->Enviar(mensagem);
}

}  // namespace fiscal
