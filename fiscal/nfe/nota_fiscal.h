#pragma once
// One note of the NF-e component: its document, the writer and reader bound to it, and the
// component's configuration it was created with; and the collection of such notes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_configuration.h"
#include "fiscal/nfe/nfe_reader.h"
#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

class NotaFiscal {
 public:
  // A note preset from `configuracoes`: model, layout version, environment and emission type,
  // an outgoing sale paid at sight, verProc "FiscalNFe", both countries 1058 "BRASIL" and the
  // issuer's street number "SEM NUMERO".
  explicit NotaFiscal(const TConfiguracoesNota& configuracoes);
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFe NFe;
  std::string XMLOriginal;
  std::vector<std::string> Alertas;

  // Writes the note's XML (which also fills infNFe.ID), keeps it as XMLOriginal with the
  // writer's alerts in Alertas, and answers it. Field problems are alerts, never exceptions.
  std::string GerarXML();

  // Reads the INI form (the text, or the name of a file holding it) into NFe in place, then
  // generates the XML, and answers true. Throws EConvertError for a date or strict integer that
  // does not convert and std::filesystem::filesystem_error for a file that cannot be read; what
  // was read before the failure stays in NFe.
  bool LerArqIni(std::string_view AIniString);

  // The INI form of NFe. Throws EFiscalNFeException "NFe Inconsistente para gerar INI. Chave
  // Inválida." when infNFe.ID holds no valid access key (before the XML is generated or read).
  std::string GerarNFeIni() const;

  const TConfiguracoesNota& Configuracoes() const { return FConfiguracoes; }

 private:
  TConfiguracoesNota FConfiguracoes;
  TNFeW writer_;
  TNFeR reader_;
};

class TNotasFiscais {
 public:
  explicit TNotasFiscais(const TConfiguracoesNota& configuracoes) : configuracoes_(configuracoes) {}

  // Appends a new note preset from the collection's configuration and returns it.
  NotaFiscal& Add();
  NotaFiscal& Items(int index);
  int Count() const { return static_cast<int>(notas_.size()); }
  void Clear() { notas_.clear(); }

  // Adds a note and has it read the INI form; answers whether the collection holds a note. A
  // failure of the reading propagates and leaves the added note in the collection.
  bool LoadFromIni(std::string_view AIniString);
  // The INI form of the first note; the empty text when the collection is empty.
  std::string GerarIni() const;

 private:
  TConfiguracoesNota configuracoes_;
  std::vector<std::unique_ptr<NotaFiscal>> notas_;
};

}  // namespace fiscal
