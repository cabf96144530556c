#pragma once
// The notes of the NF-e component. A note holds its document model with its own writer and
// reader and carries it through its life: generated with field alerts, signed on its infNFe,
// validated against the published schema, written to disk, printed through the component's
// DANFE and e-mailed. Every note reads the owning component's configuration.
//
// A signed or processed note is sealed: its XML bytes are the document. Generating or signing it
// again answers those bytes unchanged; to change such a note, build a new one.

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_reader.h"
#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

class TFiscalNFe;
class TFiscalDFeDANFeReport;

class NotaFiscal {
 public:
  // A note preset from the component's configuration: model, layout version, environment and
  // emission type, an outgoing sale paid at sight, verProc "FiscalNFe", the DANFE kind of the
  // linked DANFE, both countries 1058 "BRASIL" and the issuer's number "SEM NUMERO".
  explicit NotaFiscal(TFiscalNFe& fiscalNFe);
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFe& NFe() { return nfe_; }
  const TNFe& NFe() const { return nfe_; }

  // The last XML generated, signed or read; setting XML reads the text into the model.
  const std::string& XML() const { return xmlOriginal_; }
  void SetXML(std::string_view xml) { LerXML(xml); }
  const std::string& XMLOriginal() const { return xmlOriginal_; }
  // Stores the text behind the UTF-8 declaration (added when it declares none); a text holding a
  // signature is also the signed XML, any other empties it.
  void SetXMLOriginal(std::string_view xml);
  // The signed XML; an unsigned note is signed first.
  const std::string& XMLAssinado();
  void SetXMLAssinado(std::string_view xml) { xmlAssinado_ = xml; }

  const std::string& NomeArq() const { return nomeArq_; }
  void SetNomeArq(std::string_view nome) { nomeArq_ = nome; }
  // The field alerts of the last generation, each line ended by CR LF.
  const std::string& Alertas() const { return alertas_; }
  const std::string& ErroValidacao() const { return erroValidacao_; }
  const std::string& ErroValidacaoCompleto() const { return erroValidacaoCompleto_; }
  const std::string& ErroRegrasdeNegocios() const { return erroRegrasdeNegocios_; }

  // Tests of the protocol status NFe.procNFe.cStat (see TFiscalNFe).
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  int cStat() const { return nfe_.procNFe.cStat; }
  std::string Msg() const { return nfe_.procNFe.xMotivo; }
  // The digits of infNFe.ID: the access key once generated.
  std::string NumID() const;
  // Whether the note holds signed or processed XML.
  bool Selada() const;

  // Writes the model as layout XML with the configuration's options and time zone, keeps it
  // with its alerts and answers it. When the key changes and the note has a file name, the name
  // follows the key in the same folder. A sealed note answers its XML unchanged.
  std::string GerarXML();
  // The TXT form of the model; the XML written with it is kept as GerarXML keeps it (not for a
  // sealed note).
  std::string GerarTXT();
  // Checks the issuer against the certificate (unless the facade has an AntesDeAssinar hook),
  // generates, signs infNFe and reads the signature back; an NFC-e gets its QR code and query
  // address inserted after infNFe. With Arquivos.Salvar (and not SalvarApenasNFeProcessadas) the
  // signed file is written. Throws EFiscalDFeException for a CNPJ root other than the
  // certificate's, before anything is generated. A sealed note whose signature still names its
  // infNFe is left as it is (its signed bytes are the document); one changed after it was signed
  // has its text signed again, the signature replaced, unless the authority answered it: a note
  // holding a protocol is never signed again (EFiscalNFeException "NF-e autorizada não pode ser
  // assinada novamente").
  void Assinar();
  // Validates the note's NFe element (also that of a processed note) against its schema. Throws
  // EFiscalNFeException with ErroValidacao, or ErroValidacaoCompleto when
  // Geral.ExibirErroSchema is on.
  void Validar();
  // False with ErroValidacao when the signature of infNFe does not verify.
  bool VerificarAssinatura();
  // The authority's business rules; false with ErroRegrasdeNegocios.
  bool ValidarRegrasdeNegocios();
  // Reads an NFe or nfeProc text (any declared encoding, converted once to UTF-8) into the model
  // and keeps it as XMLOriginal. Throws EFiscalNFeException "XML inválido: ..." for a text that
  // is not well-formed; the reader's exceptions pass through. True when it returns.
  bool LerXML(std::string_view aXML);
  // Reads the INI form (the text, or the name of a file holding it) into the model, then
  // generates the XML. True when it returns; conversion errors pass through.
  bool LerArqIni(std::string_view aIniString);
  // The model in the INI form. Throws EFiscalNFeException "NFe Inconsistente para gerar INI.
  // Chave Inválida." without a valid access key.
  std::string GerarNFeIni() const;

  // `nomeArquivo` (the key + "-nfe.xml" when empty) in `pathArquivo`, or in the configured NF-e
  // folder when empty; a name with a folder of its own is answered as it stands. Throws
  // EFiscalNFeException "ID Inválido. Impossível Salvar XML" when a name is needed and the note
  // has no key.
  std::string CalcularNomeArquivoCompleto(std::string_view nomeArquivo = {},
                                          std::string_view pathArquivo = {});
  // Writes XMLOriginal (generated first when empty) to that name, which becomes NomeArq; false
  // when the component's writer reported the failure to a log handler that took it. The bytes
  // this note last wrote to a file still there are not written to it again.
  bool GravarXML(std::string_view nomeArquivo = {}, std::string_view pathArquivo = {});
  // Writes the TXT form next to that name, with the extension ".txt" (no XML declaration); a
  // failure is reported as GravarXML reports it.
  bool GravarTXT(std::string_view nomeArquivo = {}, std::string_view pathArquivo = {});
  // `destino` becomes XMLOriginal (generated first when empty). Always true.
  bool GravarStream(std::string& destino);

  // The DANFE of this note on the printer or as PDF. Throws EFiscalNFeException
  // "Componente DANFE não associado." without a linked DANFE.
  void Imprimir();
  void ImprimirPDF();
  // Sends the XML as "<key>-nfe.xml" and, with `enviaPDF` and a linked DANFE, the DANFE's PDF
  // "<PathPDF><key>-nfe.pdf", through the component's mail sender. Throws EFiscalNFeException
  // "Componente de e-mail não associado" without one.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const std::string& sMensagem, bool enviaPDF = true,
                   const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& anexos = {},
                   const std::vector<std::string>& sReplyTo = {});

 private:
  // The writer's options and the process time zone from the configuration, then the writer;
  // keeps XML, alerts and file name unless the note is sealed.
  void escrever(bool comTXT);
  friend class TNotasFiscais;

  // One document already in UTF-8 and known to stand alone (LerXML's text once converted and
  // separated) into the model, kept as XMLOriginal.
  void lerDocumento(std::string xml);
  // The text that validation and the signature check look at: the NFe element. Taken out of the
  // XML once for each text the note holds.
  const std::string& textoNFe() const;
  // `conteudo` written to `nome` by the component's writer, durably, unless this note wrote
  // those very bytes there last and the file is still there. False as Gravar answers.
  bool gravar(const std::string& nome, const std::string& conteudo);

  TFiscalNFe& fiscalNFe_;
  TNFe nfe_;
  TNFeW writer_;
  TNFeR reader_;
  std::string xmlAssinado_;
  std::string xmlOriginal_;
  std::string alertas_;
  std::string erroValidacao_;
  std::string erroValidacaoCompleto_;
  std::string erroRegrasdeNegocios_;
  std::string nomeArq_;
  std::string arquivoGravado_;         // the file this note last wrote
  std::string conteudoGravado_;        // and what it wrote there
  mutable std::string fonteTextoNFe_;  // the XML textoNFe last looked at
  mutable std::string textoNFe_;       // and the NFe element it found there
};

class TNotasFiscais {
 public:
  explicit TNotasFiscais(TFiscalNFe& fiscalNFe) : fiscalNFe_(fiscalNFe) {}

  TFiscalNFe& FiscalNFe() const { return fiscalNFe_; }

  NotaFiscal& Add();
  NotaFiscal& Insert(int index);  // EListError outside 0 .. Count()
  NotaFiscal& Items(int index);   // EListError outside 0 .. Count() - 1
  const NotaFiscal& Items(int index) const;
  int Count() const { return static_cast<int>(notas_.size()); }
  void Clear() { notas_.clear(); }

  // Each note's operation in order; Validar stops at the first note that fails.
  void GerarNFe();
  void Assinar();
  void Validar();
  // False with one line per failing note in `erros`; an empty collection is false with
  // "Nenhuma NFe carregada".
  bool VerificarAssinatura(std::string& erros);
  // False with the rejections of each failing note in `erros`; true for an empty collection.
  bool ValidarRegrasdeNegocios(std::string& erros);

  // Every note of the collection through the linked DANFE. Throw EFiscalNFeException
  // "Componente DANFE não associado." without one.
  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirResumidoPDF();

  // Adds a note for each NFe, nfeProc or procNFe document of the text (other documents are
  // passed over) and, with `aGerarNFe`, generates it (a sealed note keeps its bytes). Answers
  // whether the collection holds a note. Throws EFiscalNFeException "XML inválido: ..." for a
  // text that is not well-formed, before adding anything.
  bool LoadFromString(std::string_view aXMLString, bool aGerarNFe = true);
  // As LoadFromString over the file's bytes; the notes added get the file's name as NomeArq.
  // Throws std::filesystem::filesystem_error when the file cannot be read.
  bool LoadFromFile(const std::string& caminhoArquivo, bool aGerarNFe = true);
  // As LoadFromString over the whole stream from its start.
  bool LoadFromStream(std::istream& aStream, bool aGerarNFe = true);
  // Adds a note and has it read the INI form; a failure leaves the added note in place.
  bool LoadFromIni(std::string_view aIniString);
  // The INI form of the first note; empty for an empty collection.
  std::string GerarIni() const;

  // Each note's GravarXML with the name and folder of `aPathNomeArquivo` (each note's own name
  // when it names no file), stopping at the first failure; true for an empty collection.
  bool GravarXML(std::string_view aPathNomeArquivo = {});
  // All notes in one TXT file headed "NOTA FISCAL|<count>", without empty lines, at
  // `aPathNomeArquivo` or PathSalvar + "NFe.TXT"; false (nothing written) without notes.
  bool GravarTXT(std::string_view aPathNomeArquivo = {});

 private:
  TFiscalDFeDANFeReport& danfe();

  TFiscalNFe& fiscalNFe_;
  std::vector<std::unique_ptr<NotaFiscal>> notas_;
};

}  // namespace fiscal
