// The entry points of the NF-e road: sending a batch, querying and voiding.

#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/services/web_services.h"

namespace fiscal {

bool TFiscalNFe::Enviar(int lote, bool imprimir, bool sincrono, bool zipado) {
  return Enviar(std::to_string(lote), imprimir, sincrono, zipado);
}

// Drops the answers of the former batch before any check, so a call refused here does not leave
// old results to be read.
bool TFiscalNFe::Enviar(std::string_view lote, bool imprimir, bool sincrono, bool zipado) {
  WebServices().Enviar().Clear();
  WebServices().Retorno().Clear();
  const int quantidade = NotasFiscais().Count();
  if (quantidade <= 0) {
    GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
    return false;
  }
  if (quantidade > 50) {
    GerarException(
        "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
        std::to_string(quantidade));
    return false;
  }
  // Signing comes first because Validar checks the text that Assinar stores. An exception from
  // either one stops the batch before anything is sent.
  NotasFiscais().Assinar();
  NotasFiscais().Validar();
  const bool resultado = WebServices().Envia(lote, sincrono, zipado);
  // Does not depend on the batch result: within a refused batch a note may still hold an
  // authorised or denied status of its own.
  if (DANFE() != nullptr && imprimir) {
    for (int i = 0; i < NotasFiscais().Count(); ++i) {
      NotaFiscal& nota = NotasFiscais().Items(i);
      if (nota.Confirmada()) nota.Imprimir();
    }
  }
  return resultado;
}

bool TFiscalNFe::Consultar(std::string_view chave) {
  if (NotasFiscais().Count() == 0 && chave.empty()) {
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
    return false;
  }
  TNFeConsulta& consulta = WebServices().Consulta();
  if (!chave.empty()) {
    // The notes are destroyed before the key is read, so `chave` must not point into text owned by
    // a loaded note.
    NotasFiscais().Clear();
    consulta.SetNFeChave(chave);
    // The result is not looked at; a refusal shows in the query object's answer.
    consulta.Executar();
    return true;
  }
  for (int i = 0; i < NotasFiscais().Count(); ++i) {
    consulta.SetNFeChave(NotasFiscais().Items(i).NumID());
    consulta.Executar();
  }
  return true;
}

bool TFiscalNFe::Inutilizar(std::string_view cnpj, std::string_view justificativa, int ano,
                            int serie, int numeroInicial, int numeroFinal) {
  WebServices().Inutiliza(cnpj, justificativa, ano, Configuracoes().Geral().ModeloDFCodigo(), serie,
                          numeroInicial, numeroFinal);
  return true;
}

}  // namespace fiscal
