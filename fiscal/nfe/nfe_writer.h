#pragma once
// The NF-e layout writer: turns one TNFe into the XML of layouts 2.00, 3.00, 3.10 and 4.00
// through its own TGerador. Field problems never stop the writing; they become the generator's
// alert lines. The writer fills infNFe.ID, Ide.cNF and Ide.cDV from the access key it builds.

#include <optional>
#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

class TNFeW {
 public:
  // The writer's own options (not the generator's options of the same name). The read-only ones
  // keep their defaults for the writer's whole life.
  class TGeradorOpcoes {
   public:
    bool AjustarTagNro() const { return true; }
    bool GerarTagIPIparaNaoTributado() const { return true; }
    TpcnTagAssinatura GerarTagAssinatura() const { return taSomenteSeAssinada; }
    bool ValidarInscricoes() const { return false; }
    bool ValidarListaServicos() const { return false; }

    bool GerarTXTSimultaneamente = false;
    bool NormatizarMunicipios = false;
    std::string PathArquivoMunicipios;
    bool CamposFatObrigatorios = true;
    TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
    // The time-zone setting of the UTC offsets written after date-times; when empty, the
    // process-wide setting (TimeZoneConfGlobal) as it stands at each generation.
    std::optional<TTimeZoneConf> TimeZone;
  };

  // Writes `nfe`, which must outlive the writer and is not owned.
  explicit TNFeW(TNFe& nfe);

  TGerador Gerador;
  TNFe& NFe;
  TGeradorOpcoes Opcoes;
  int IdCSRT = 0;    // identifier of the technical contact's security code
  std::string CSRT;  // the technical contact's security code

  // Writes the whole document into Gerador.ArquivoFormatoXML, starting from an empty output and
  // alert list. Answers true when no alert was raised; the text is complete either way. A key
  // read with the note (infNFe.ID, Ide.cDV) that differs from the one its fields give raises an
  // alert; a protocol whose chNFe is not the note's key is left out (the root is then NFe) with an
  // alert. Throws EFiscalDFeException (leaving the previous output) when Ide.cNF is below -2.
  bool GerarXml();

  // The digits of infNFe.ID followed by "-nfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  // Frame.
  void GerarInfNFeSupl();
  void GerarSignature();
  // The key that infNFe.ID and Ide.cDV carry when they were set from outside the writer (read
  // from a document); empty when the Id is empty or is the one of the last generation.
  std::string ChaveInformada(const std::string& chaveAnterior) const;
  // protNFe: the element read from the document (XML_prot) while its nProt and chNFe are the
  // record's, else written from the record's fields.
  std::string ProtNFeTexto() const;

  // Identification, parties and places.
  void GerarIde();
  void GerarIdeNFref();
  void GerarRefNF(const TRefNF& ref);
  void GerarRefNFP(const TRefNFP& ref);
  void GerarRefECF(const TRefECF& ref);
  void GerarEmit();
  void GerarEnderEmit();
  void GerarAvulsa();
  void GerarDest();
  void GerarEnderDest(std::string& ufEscrita);
  void GerarRetirada();
  void GerarEntrega();
  void GerarAutXML();

  // Items.
  void GerarDet();
  void GerarDetProd(int i);
  void GerarDetProdDI(const TProd& prod);
  void GerarDetProddetExport(const TProd& prod);
  void GerarDetProdRastro(const TProd& prod);
  void GerarDetProdVeicProd(const TProd& prod);
  void GerarDetProdMed(const TProd& prod);
  void GerarDetProdArma(const TProd& prod);
  void GerarDetProdComb(const TProd& prod);
  void GerarDetImposto(int i);
  void GerarDetImpostoICMS(int i);

  // Other taxes of an item.
  void GerarDetImpostoIPI(int i);
  void GerarDetImpostoII(int i);
  void GerarDetImpostoPIS(int i);
  void GerarDetImpostoPISST(int i);
  void GerarDetImpostoCOFINS(int i);
  void GerarDetImpostoCOFINSST(int i);
  void GerarDetImpostoISSQN(int i);
  void GerarDetImpostoICMSUFDest(int i);
  void GerarDetImpostoDevol(int i);

  // Totals, transport, billing, payment and closing groups.
  void GerarTotal();
  void GerarTransp();
  void GerarCobr();
  void GerarPag();
  void GerarInfAdic();
  void GerarExporta();
  void GerarCompra();
  void GerarCana();
  void GerarInfRespTec();

  // Percentages: four decimals in up to 7 characters from layout 3.10, two in 5 before.
  TpcnTipoCampo tipoPercentual() const { return FUsar_tcDe4 ? tcDe4 : tcDe2; }
  int maxPercentual() const { return FUsar_tcDe4 ? 7 : 5; }
  // The effective layout version.
  double versao() const { return NFe.infNFe.Versao(); }
  // `texto` with & < > and " written as entities, for text placed into the XML unformatted.
  static std::string textoEscapado(std::string_view texto);
  // The UTC offset of the note's state at `dataHora`, under the writer's time-zone setting.
  std::string fusoHorario(DateTime dataHora) const;
  // The date-time text with that offset.
  std::string dataHoraComFuso(DateTime dataHora) const;

  bool FUsar_tcDe4 = false;
  std::string FVersao;
  std::string FChaveNFe;
};

}  // namespace fiscal
