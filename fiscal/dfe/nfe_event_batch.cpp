/*
 * Writes a batch of NF-e events as envEvento XML and fills the same batch from an event XML or an
 * INI text. GerarXML walks the entries, derives each id, writes the common fields and leaves the
 * type's own fields to writeDetails; problems collect as alerts in Gerador, and the XML is written
 * in full all the same. The XML reader appends one entry through a TRetEventoNFe, while the INI
 * reader replaces the whole list. An entry's signature is only copied into the output, so it has
 * to be in place before GerarXML runs.
 */
#include "fiscal/dfe/nfe_event_batch.h"

#include <string>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/dfe/nfe_event_answer.h"

namespace fiscal {

namespace {

constexpr std::string_view kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";

// Pads the sequence number for the event id: 1 gives "01", 12 stays "12" and 123 keeps its three
// digits. The sign is set aside first, so -5 gives "-05".
std::string atLeastTwoDigits(int value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return value < 0 ? "-" + digits : digits;
}

// Gives the tag name with its attributes as one text, which wGrupo takes as the opening of the
// group; the closing call passes only the slash and the name.
std::string versionAttributes(std::string_view tag, std::string_view versao) {
  return std::string(tag) + " xmlns=\"" + std::string(kNFeNamespace) + "\" versao=\"" +
         std::string(versao) + "\"";
}

// A CNPJ (14 digits) or a CPF (11 digits) by the digit count; nothing for any other count.
void writeDocument(TGerador& gerador, std::string_view idCnpj, std::string_view idCpf,
                   std::string_view document) {
  // Punctuation is dropped before counting, so a formatted CNPJ and a bare one are written alike.
  // The number is written before it is checked, so an invalid one stays in the XML and adds an
  // alert.
  const std::string digits = KeepDigits(document);
  if (digits.size() == 14) {
    gerador.wCampo(tcStr, idCnpj, "CNPJ", 14, 14, 1, digits, "CNPJ(MF)");
    if (!CNPJValido(digits)) gerador.wAlerta(idCnpj, "CNPJ", "CNPJ(MF)", kConteudoInvalido);
  } else if (digits.size() == 11) {
    gerador.wCampo(tcStr, idCpf, "CPF", 11, 11, 1, digits, "CPF");
    if (!CPFValido(digits)) gerador.wAlerta(idCpf, "CPF", "CPF", kConteudoInvalido);
  }
}

// Writes the recipient and totals of an EPEC in one of two layouts, chosen by the model in the
// access key. Model 55 always gets a dest group with the totals, vST included, inside it. Any
// other model gets dest only when the state and a document are known, and vNF and vICMS follow
// outside the group.
void writeEpecRecipient(TGerador& gerador, const TInfEvento& evento) {
  const TDetEvento& det = evento.detEvento;
  const TDestinatario& dest = det.dest;
  const auto writeIdentification = [&] {
    // A foreign identification wins over CNPJCPF when both are filled, and the state "EX" selects
    // it even when it is empty.
    if (!dest.idEstrangeiro.empty() || dest.UF == "EX")
      gerador.wCampo(tcStr, "P30", "idEstrangeiro", 5, 20, 1, dest.idEstrangeiro);
    else
      writeDocument(gerador, "P28", "P29", dest.CNPJCPF);
  };
  // The model is the 21st and 22nd digit of the key, after state (2), year and month (4) and CNPJ
  // (14). The size test comes first because substr throws when fewer than 20 digits are there.
  const std::string digits = KeepDigits(evento.chNFe);
  if (digits.size() >= 22 && digits.substr(20, 2) == "55") {
    gerador.wGrupo("dest", "P26");
    gerador.wCampo(tcStr, "P27", "UF", 2, 2, 1, dest.UF);
    writeIdentification();
    if (!dest.IE.empty()) gerador.wCampo(tcStr, "P31", "IE", 2, 14, 1, dest.IE);
    gerador.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
    gerador.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
    gerador.wCampo(tcDe2, "P34", "vST", 1, 15, 1, det.vST,
                   "Valor TOTAL Icms substituição Tributária");
    gerador.wGrupo("/dest");
    return;
  }
  if (!dest.UF.empty() && (!dest.CNPJCPF.empty() || !dest.idEstrangeiro.empty())) {
    gerador.wGrupo("dest", "P26");
    gerador.wCampo(tcStr, "P27", "UF", 2, 2, 1, dest.UF);
    writeIdentification();
    gerador.wGrupo("/dest");
  }
  gerador.wCampo(tcDe2, "P32", "vNF", 1, 15, 1, det.vNF, "Valor Total do DF-e");
  gerador.wCampo(tcDe2, "P33", "vICMS", 1, 15, 1, det.vICMS, "Valor do ICMS");
}

// Writes the part of detEvento that depends on the event type. The calls follow the order in which
// the elements must appear in the XML, so they can't be rearranged freely. Types that reach the
// default, such as teManifDestCiencia, have nothing after descEvento.
void writeDetails(TGerador& gerador, const TInfEvento& evento) {
  const TDetEvento& det = evento.detEvento;
  switch (evento.tpEvento) {
    case teCCe:
      gerador.wCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, det.xCorrecao);
      gerador.wCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, det.xCondUso());
      break;
    case teCancelamento:
      gerador.wCampo(tcStr, "HP20", "nProt", 15, 15, 1, det.nProt);
      gerador.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust);
      break;
    case teManifDestOperNaoRealizada:
      gerador.wCampo(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust);
      break;
    case teEPECNFe:
      gerador.wCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
      gerador.wCampo(tcStr, "P21", "tpAutor", 1, 1, 1, TipoAutorToStr(det.tpAutor));
      gerador.wCampo(tcStr, "P22", "verAplic", 1, 20, 1, det.verAplic);
      // The offset comes from the state of the authoring body, not from cOrgao() as it does for
      // dhEvento.
      gerador.wCampo(tcStr, "P23", "dhEmi", 1, 50, 1,
                     DataHoraEventoComFuso(det.dhEmi, det.cOrgaoAutor));
      gerador.wCampo(tcStr, "P24", "tpNF", 1, 1, 1, TipoNFeToStr(det.tpNF));
      gerador.wCampo(tcStr, "P25", "IE", 2, 14, 1, det.IE);
      writeEpecRecipient(gerador, evento);
      break;
    case tePedProrrog1:
    case tePedProrrog2:
      gerador.wCampo(tcStr, "P19", "nProt", 15, 15, 1, det.nProt);
      for (int i = 0; i < det.itemPedido.Count(); ++i) {
        const TitemPedidoCollectionItem& item = det.itemPedido.Items(i);
        gerador.wGrupo("itemPedido numItem=\"" + std::to_string(item.numItem) + "\"", "P20");
        gerador.wCampo(tcDe2, "P22", "qtdeItem", 1, 15, 1, item.qtdeItem, "***");
        gerador.wGrupo("/itemPedido");
      }
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      gerador.wCampo(tcStr, "P19", "idPedidoCancelado", 54, 54, 1, det.idPedidoCancelado);
      gerador.wCampo(tcStr, "P20", "nProt", 15, 15, 1, det.nProt);
      break;
    case teCancSubst:
      gerador.wCampo(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
      // The author type is the constant 1 for this event; det.tpAutor has no effect on it.
      gerador.wCampo(tcInt, "HP21", "tpAutor", 1, 1, 1, 1);
      gerador.wCampo(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic);
      gerador.wCampo(tcStr, "HP23", "nProt", 15, 15, 1, det.nProt);
      gerador.wCampo(tcStr, "HP30", "xJust", 15, 255, 1, det.xJust);
      gerador.wCampo(tcStr, "HP31", "chNFeRef", 44, 44, 1, det.chNFeRef, "Chave do DFe");
      if (!ChaveAcessoValida(det.chNFeRef))
        gerador.wAlerta("HP31", "chNFeRef", "Chave do DFe", "Chave de NFe Refenciada inválida");
      break;
    default:
      break;
  }
}

// Accepts a decimal comma or point, so "12,50" and "12.50" are the same amount. Text that can't be
// parsed gives zero instead of an error.
Money moneyOrZero(std::string_view text) {
  std::string normalized(text);
  for (char& c : normalized)
    if (c == ',') c = '.';
  return Money::parse(normalized).value_or(Money());
}

}  // namespace

std::string DataHoraEventoComFuso(DateTime dataHora, int cUF) {
  // GerarXML passes cOrgao() for dhEvento, so an event without its own body code takes the offset
  // of the state in its access key. The date goes into the lookup too, since a state's offset can
  // depend on it.
  const std::string uf = cUF == 90 || cUF == 91 ? std::string("DF") : CodigoUFToSiglaUF(cUF);
  return DataHoraToISO(dataHora) + ObterFusoHorario(uf, dataHora);
}

bool TEventoNFe::GerarXML() {
  // Output and alerts of an earlier call are dropped first; otherwise a second call would append
  // another envEvento and answer false because of old alerts.
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  Gerador.wGrupo(versionAttributes("envEvento", Versao), "HP01");
  Gerador.wCampo(tcInt, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");
  for (int i = 0; i < Evento.Count(); ++i) {
    TInfEventoCollectionItem& item = Evento.Items(i);
    TInfEvento& evento = item.InfEvento;
    // Computed anew on each call, overwriting an id that was read or set before. With a 44-digit
    // key the length is 2 + 6 + 44 + 2 = 54, the minimum tested below; a key that lacks digits
    // falls short and raises the alert.
    evento.id =
        "ID" + evento.TipoEvento() + KeepDigits(evento.chNFe) + atLeastTwoDigits(evento.nSeqEvento);

    Gerador.wGrupo(versionAttributes("evento", Versao), "HP04");
    Gerador.wGrupo("infEvento Id=\"" + evento.id + "\"", "HP06");
    if (utf8::length(evento.id) < 54)
      Gerador.wAlerta("HP07", "ID", "ID do Evento", "ID de Evento inválido");

    Gerador.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, evento.cOrgao());
    Gerador.wCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, TipoAmbienteToStr(evento.tpAmb),
                   "Identificação do Ambiente");
    writeDocument(Gerador, "HP10", "HP11", evento.CNPJ);
    Gerador.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, evento.chNFe, "Chave do DFe");
    if (!ChaveAcessoValida(evento.chNFe))
      Gerador.wAlerta("HP12", "chNFe", "Chave do DFe", "Chave de NFe inválida");
    Gerador.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1,
                   DataHoraEventoComFuso(evento.dhEvento, evento.cOrgao()));
    Gerador.wCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, evento.TipoEvento());
    Gerador.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, evento.nSeqEvento);
    // verEvento repeats the batch's Versao; the entry's own versaoEvento is not written.
    Gerador.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, Versao);

    Gerador.wGrupo("detEvento versao=\"" + Versao + "\"", "HP17");
    Gerador.wCampo(tcStr, "HP19", "descEvento", 4, 60, 1, evento.DescEvento());
    writeDetails(Gerador, evento);
    Gerador.wGrupo("/detEvento");
    Gerador.wGrupo("/infEvento");

    // An empty URI marks an unsigned event, which is written without a Signature. The signature
    // builds its text in its own Gerador, so it is given this writer's indentation setting before
    // its XML is inserted.
    if (!item.signature.URI.empty()) {
      item.signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
      item.signature.GerarXML();
      Gerador.wTexto(item.signature.Gerador.ArquivoFormatoXML);
    }
    Gerador.wGrupo("/evento");
  }
  Gerador.wGrupo("/envEvento");
  return Gerador.ListaDeAlertas.empty();
}

// The name follows the type passed in, not the types of the entries. Letters, cancellations and
// manifestations start with the batch number, so idLote 7 gives "7-cce.xml"; EPEC and prorogation
// events start with the first entry's key, which is empty text when there are no entries.
std::string TEventoNFe::ObterNomeArquivo(TpcnTpEvento tpEvento) const {
  const auto firstKey = [this] {
    return Evento.Count() > 0 ? Evento.Items(0).InfEvento.chNFe : std::string();
  };
  switch (tpEvento) {
    case teCCe:
      return std::to_string(idLote) + "-cce.xml";
    case teCancelamento:
    case teCancSubst:
      return std::to_string(idLote) + "-can-eve.xml";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
      return std::to_string(idLote) + "-man-des.xml";
    case teEPECNFe:
      return firstKey() + "-ped-epec.xml";
    case tePedProrrog1:
    case tePedProrrog2:
      return firstKey() + "-ped-prorr.xml";
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      return firstKey() + "-can-prorr.xml";
    default:
      throw EventoException("Obter nome do arquivo de Evento não Implementado!");
  }
}

bool TEventoNFe::LerXML(const std::string& caminhoArquivo) {
  // The file is read outside the reader's try block, so an exception raised by readFileContent
  // reaches the caller instead of becoming false.
  return LerXMLFromString(readFileContent(caminhoArquivo));
}

bool TEventoNFe::LerXMLFromString(const std::string& xml) {
  TRetEventoNFe leitura;
  leitura.Leitor.Arquivo = xml;
  const bool lido = leitura.LerXml();

  // The entry is added whatever the verdict, so Evento grows by one even when the answer is false.
  TInfEventoCollectionItem& item = Evento.New();
  const TInfEvento& origem = leitura.InfEvento;
  TInfEvento& evento = item.InfEvento;
  evento.id = origem.id;
  evento.chNFe = origem.chNFe;
  // The getter has already replaced a zero by the state code of the key, so the copy holds that
  // code explicitly and no longer follows a later change of chNFe.
  evento.setCOrgao(origem.cOrgao());
  evento.tpAmb = origem.tpAmb;
  evento.CNPJ = origem.CNPJ;
  evento.dhEvento = origem.dhEvento;
  evento.tpEvento = origem.tpEvento;
  evento.nSeqEvento = origem.nSeqEvento;
  evento.versaoEvento = origem.versaoEvento;
  evento.detEvento = origem.detEvento;
  item.signature.Assign(leitura.signature);

  // A text without a registration leaves RetInfEvento at its defaults, with cStat 0.
  if (leitura.retEvento.Count() > 0) {
    const TRetInfEvento& registro = leitura.retEvento.Items(0);
    TRetInfEvento& destino = item.RetInfEvento;
    destino.Id = registro.Id;
    destino.tpAmb = registro.tpAmb;
    destino.verAplic = registro.verAplic;
    destino.cOrgao = registro.cOrgao;
    destino.cStat = registro.cStat;
    destino.xMotivo = registro.xMotivo;
    destino.chNFe = registro.chNFe;
    destino.tpEvento = registro.tpEvento;
    destino.xEvento = registro.xEvento;
    destino.nSeqEvento = registro.nSeqEvento;
    destino.cOrgaoAutor = registro.cOrgaoAutor;
    destino.CNPJDest = registro.CNPJDest;
    destino.emailDest = registro.emailDest;
    destino.dhRegEvento = registro.dhRegEvento;
    destino.nProt = registro.nProt;
    destino.XML = registro.XML;
  }
  return lido;
}

bool TEventoNFe::LerFromIni(std::string_view iniTextOrFile, bool cce) {
  Evento.Clear();
  IniStore ini;
  LoadIniFromTextOrFile(iniTextOrFile, ini);
  // The batch number comes from [EVENTO], then from [CCE], and is 0 when neither has it.
  idLote = ini.readInteger("EVENTO", "idLote", ini.readInteger("CCE", "idLote", 0));

  for (int n = 1;; ++n) {
    std::string section = std::to_string(n);
    // Pads the number to three digits: 7 becomes "007" and the section "EVENTO007". The size test
    // keeps the unsigned subtraction from wrapping once the number has four digits.
    section.insert(0, section.size() < 3 ? 3 - section.size() : 0, '0');
    section.insert(0, "EVENTO");
    // "FIM" stands for a missing key, so the first section that is absent or has no chNFe ends the
    // reading. With EVENTO001 and EVENTO003 only the first is read.
    const std::string chave = ini.readString(section, "chNFe", "FIM");
    if (chave == "FIM" || chave.empty()) break;

    TInfEvento& evento = Evento.New().InfEvento;
    evento.setCOrgao(ini.readInteger(section, "cOrgao", 0));
    evento.CNPJ = ini.readString(section, "CNPJ", "");
    evento.chNFe = chave;
    evento.dhEvento = ParseDateTimeText(ini.readString(section, "dhEvento", ""));
    // With cce the section's tpEvento is not even looked at.
    evento.tpEvento = cce ? teCCe : StrToTpEventoNFe(ini.readString(section, "tpEvento", "")).value;
    evento.nSeqEvento = ini.readInteger(section, "nSeqEvento", 1);
    evento.versaoEvento = ini.readString(section, "versaoEvento", "1.00");

    TDetEvento& det = evento.detEvento;
    if (evento.tpEvento == teEPECNFe) {
      det.cOrgaoAutor = ini.readInteger(section, "cOrgaoAutor", 0);
      det.tpAutor = StrToTipoAutor(ini.readString(section, "tpAutor", "1")).value;
      det.verAplic = ini.readString(section, "verAplic", "1.0");
      det.dhEmi = ParseDateTimeText(ini.readString(section, "dhEmi", ""));
      det.tpNF = StrToTipoNFe(ini.readString(section, "tpNF", "1")).value;
      det.IE = ini.readString(section, "IE", "");
      // The recipient comes from the single [DEST] section, so all EPEC entries of one INI share
      // it.
      det.dest.UF = ini.readString("DEST", "DestUF", "");
      det.dest.CNPJCPF = ini.readString("DEST", "DestCNPJCPF", "");
      det.dest.IE = ini.readString("DEST", "DestIE", "");
      det.vNF = moneyOrZero(ini.readString(section, "vNF", ""));
      det.vICMS = moneyOrZero(ini.readString(section, "vICMS", ""));
      det.vST = moneyOrZero(ini.readString(section, "vST", ""));
    } else {
      det.xCorrecao = ini.readString(section, "xCorrecao", "");
      // A section without xCondUso gets the standard conditions, since the setter replaces the
      // empty default.
      det.setXCondUso(ini.readString(section, "xCondUso", ""));
      det.nProt = ini.readString(section, "nProt", "");
      det.xJust = ini.readString(section, "xJust", "");
      det.cOrgaoAutor = ini.readInteger(section, "cOrgaoAutor", 0);
      det.verAplic = ini.readString(section, "verAplic", "1.0");
      det.chNFeRef = ini.readString(section, "chNFeRef", "");
    }
  }
  return true;
}

}  // namespace fiscal
