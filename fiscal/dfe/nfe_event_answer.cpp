/*
 * Turns the XML of an event, of the authority's answer or of both in one text into the fields of
 * TRetEventoNFe. LerXml first lets readEvent look for an evento group and fill InfEvento and
 * signature, then looks for an answer group and adds a retEvento entry for each registration in
 * it. Both steps share the one Leitor, and rExtrai moves it to the group that the following field
 * reads work on, so the order of the extractions matters. Entries are added without clearing
 * retEvento, so a new text needs a fresh object.
 */
#include "fiscal/dfe/nfe_event_answer.h"

#include <exception>

namespace fiscal {

namespace {

std::string text(const TLeitor& leitor, std::string_view tag, std::string_view stop = {}) {
  return leitor.rCampo(tcStr, tag, stop).toText();
}

int integer(const TLeitor& leitor, std::string_view tag) {
  return static_cast<int>(leitor.rCampo(tcInt, tag).toInteger());
}

// The event found in the text: infEvento, its details, the recipient and the signature.
bool readEvent(TLeitor& leitor, TInfEvento& evento, TSignature& signature) {
  // Without an evento group the event fields keep their values, and LerXml still goes on to look
  // for an answer.
  if (leitor.rExtrai(1, "evento").empty()) return false;
  if (!leitor.rExtrai(2, "infEvento").empty()) {
    evento.id = leitor.rAtributo("Id", "infEvento");
    evento.setCOrgao(integer(leitor, "cOrgao"));
    evento.tpAmb = StrToTipoAmbiente(text(leitor, "tpAmb")).value;
    evento.CNPJ = leitor.rCampoCNPJCPF();
    evento.chNFe = text(leitor, "chNFe");
    evento.dhEvento = leitor.rCampo(tcDatHor, "dhEvento").toDateTime();
    evento.tpEvento = StrToTpEventoNFe(text(leitor, "tpEvento")).value;
    evento.nSeqEvento = integer(leitor, "nSeqEvento");
    evento.versaoEvento = leitor.rCampo(tcDe2, "verEvento").toText();

    if (!leitor.rExtrai(3, "detEvento").empty()) {
      TDetEvento& det = evento.detEvento;
      det.versao = leitor.rAtributo("versao", "detEvento");
      det.descEvento = text(leitor, "descEvento");
      det.xCorrecao = text(leitor, "xCorrecao");
      // The setter replaces an empty text, so an event of any type read without xCondUso holds the
      // standard conditions; the batch writer puts them out only for teCCe.
      det.setXCondUso(text(leitor, "xCondUso"));
      det.nProt = text(leitor, "nProt");
      det.xJust = text(leitor, "xJust");
      det.chNFeRef = text(leitor, "chNFeRef");
      det.cOrgaoAutor = integer(leitor, "cOrgaoAutor");
      det.tpAutor = StrToTipoAutor(text(leitor, "tpAutor")).value;
      det.verAplic = text(leitor, "verAplic");
      det.dhEmi = leitor.rCampo(tcDatHor, "dhEmi").toDateTime();
      det.tpNF = StrToTipoNFe(text(leitor, "tpNF")).value;
      // The recipient group has an IE of its own, so dest is passed as the stop tag while the
      // issuer's IE is read.
      det.IE = text(leitor, "IE", "dest");
      // Read before the reader moves into dest: the batch writer puts vNF and vICMS inside that
      // group for model 55 and after it otherwise. vST is written only inside dest, so it is read
      // there.
      det.vNF = leitor.rCampo(tcDe2, "vNF").toMoney();
      det.vICMS = leitor.rCampo(tcDe2, "vICMS").toMoney();
      if (!leitor.rExtrai(4, "dest").empty()) {
        det.dest.UF = text(leitor, "UF");
        det.dest.CNPJCPF = leitor.rCampoCNPJCPF();
        det.dest.idEstrangeiro = text(leitor, "idEstrangeiro");
        det.dest.IE = text(leitor, "IE");
        det.vST = leitor.rCampo(tcDe2, "vST").toMoney();
      }
    }
  }
  if (!leitor.rExtrai(2, "Signature").empty()) {
    signature.URI = leitor.rAtributo("URI", "Reference");
    signature.DigestValue = text(leitor, "DigestValue");
    signature.SignatureValue = text(leitor, "SignatureValue");
    signature.X509Certificate = text(leitor, "X509Certificate");
  }
  return true;
}

}  // namespace

bool TRetEventoNFe::LerXml() {
  bool result = false;
  try {
    result = readEvent(Leitor, InfEvento, signature);

    // A text with an event but no answer ends here with readEvent's verdict; once an answer group
    // is found, the result no longer depends on it.
    if (Leitor.rExtrai(1, "retEnvEvento").empty() && Leitor.rExtrai(1, "retEvento").empty())
      return result;
    versao = Leitor.rAtributo("versao");
    idLote = integer(Leitor, "idLote");
    tpAmb = StrToTipoAmbiente(text(Leitor, "tpAmb")).value;
    verAplic = text(Leitor, "verAplic");
    cOrgao = integer(Leitor, "cOrgao");
    cStat = integer(Leitor, "cStat");
    xMotivo = text(Leitor, "xMotivo");

    // The last argument picks the i-th infEvento, counted from 1, and the first empty extraction
    // ends the loop.
    for (int i = 1; !Leitor.rExtrai(2, "infEvento", "", i).empty(); ++i) {
      TRetInfEvento& registro = retEvento.New();
      // Taken while the reader still stands on infEvento, before the chNFePend loop moves it to a
      // deeper group.
      registro.XML = Leitor.Grupo;
      registro.Id = Leitor.rAtributo("Id", "infEvento");
      registro.tpAmb = StrToTipoAmbiente(text(Leitor, "tpAmb")).value;
      registro.verAplic = text(Leitor, "verAplic");
      registro.cOrgao = integer(Leitor, "cOrgao");
      registro.cStat = integer(Leitor, "cStat");
      registro.xMotivo = text(Leitor, "xMotivo");
      registro.chNFe = text(Leitor, "chNFe");
      registro.tpEvento = StrToTpEventoNFe(text(Leitor, "tpEvento")).value;
      registro.xEvento = text(Leitor, "xEvento");
      registro.nSeqEvento = integer(Leitor, "nSeqEvento");
      registro.CNPJDest = text(Leitor, "CNPJDest");
      // CNPJDest holds the recipient's CPF when the registration names a person instead of a
      // company.
      if (registro.CNPJDest.empty()) registro.CNPJDest = text(Leitor, "CPFDest");
      registro.emailDest = text(Leitor, "emailDest");
      registro.cOrgaoAutor = integer(Leitor, "cOrgaoAutor");
      registro.dhRegEvento = Leitor.rCampo(tcDatHor, "dhRegEvento").toDateTime();
      registro.nProt = text(Leitor, "nProt");
      for (int j = 1; !Leitor.rExtrai(3, "chNFePend", "", j).empty(); ++j)
        registro.chNFePend.New().ChavePend = text(Leitor, "chNFePend");
    }
    return true;
  } catch (const std::exception&) {
    // An error in the answer gives false even when an event was already read from the same text.
    return false;
  }
}

}  // namespace fiscal
