/*
 * Builds the nfeProc document, a note and its protocol in one envelope, in two stages. The first
 * runs only when XML_NFe and XML_prot are both empty: it loads the note from PathNFe, takes the
 * protocol from the record's fields, a batch result or a situation answer, and stores both texts
 * in the record. The second compares the keys found in the two texts and writes the envelope into
 * Gerador. The alert list links the stages: an entry left in it stops the writing and makes the
 * result false.
 */
#include <filesystem>
#include <string>
#include <string_view>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/proc_nfe.h"

namespace fiscal {

namespace {

constexpr std::string_view kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kArquivoNaoEncontrado = "Arquivo não encontrado";
constexpr std::string_view kNenhumValor = "Nenhum valor informado";

std::string element(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ">" + std::string(value) + "</" + std::string(name) + ">";
}

// The element `name` with the text between its first start tag and the next end tag of `text`;
// empty when absent.
std::string copied(std::string_view name, std::string_view text) {
  return element(name,
                 TextBetween(text, "<" + std::string(name) + ">", "</" + std::string(name) + ">"));
}

// Element text escaped so that a status text with "&" or "<" keeps the protocol well formed.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Each source character is looked at once, so the ampersand of an entity just written is not
    // escaped again.
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  // The error_code overload makes a path that cannot be examined count as absent instead of
  // throwing; a directory also gives false.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

bool TProcNFe::GerarXML() {
  Gerador.ListaDeAlertas.clear();

  // One non-empty text is enough to skip the loading, so a caller who sets XML_NFe alone gets no
  // protocol from the files or fields.
  if (XML_NFe.empty() && XML_prot.empty()) {
    std::string nfeText;
    if (fileExists(PathNFe))
      nfeText = readFileContent(PathNFe);
    else
      Gerador.wAlerta("XR04", "NFE", "NFE", kArquivoNaoEncontrado);
    const std::size_t idAt = nfeText.find("Id=\"NFe");
    if (idAt == std::string::npos) {
      chNFe.clear();
    } else {
      // Seven is the length of the searched prefix, so the key starts right behind it and replaces
      // whatever chNFe held; without a closing quote the rest of the text is taken.
      const std::size_t from = idAt + 7;
      const std::size_t to = nfeText.find('"', from);
      chNFe = nfeText.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    if (trimText(chNFe).empty())
      Gerador.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", kNenhumValor);

    std::string protocolo;
    const bool temRecibo = !PathRetConsReciNFe.empty();
    const bool temSituacao = !PathRetConsSitNFe.empty();
    if (!temRecibo && !temSituacao) {
      if (chNFe.empty() && nProt.empty()) {
        Gerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", kArquivoNaoEncontrado);
      } else {
        std::string uf = verAplic.substr(0, 2);
        // A verAplic such as SP_NFE_PL009_V4 gives SP directly. With SV the state comes from the
        // first two characters of the key: 35 is looked up as 35, 90 and 91 count as DF, and
        // anything but two digits is looked up as 0.
        if (uf == "SV") {
          const std::string codigo = chNFe.substr(0, 2);
          uf = codigo == "90" || codigo == "91"
                   ? std::string("DF")
                   : CodigoUFToSiglaUF(codigo.size() == 2 && codigo[0] >= '0' && codigo[0] <= '9' &&
                                               codigo[1] >= '0' && codigo[1] <= '9'
                                           ? (codigo[0] - '0') * 10 + (codigo[1] - '0')
                                           : 0);
        }
        std::string recebimento = DataHoraToISO(dhRecbto);
        // This compares text: 4.00 gets the offset, 2.00 does not.
        if (Versao >= "3.10")
          recebimento +=
              ObterFusoHorario(uf, dhRecbto, TimeZone ? *TimeZone : TimeZoneConfGlobal());
        const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
        protocolo = "<protNFe versao=\"" + Versao + "\"><infProt Id=\"" + id + "\">" +
                    element("tpAmb", TipoAmbienteToStr(tpAmb)) +
                    element("verAplic", escaped(verAplic)) + element("chNFe", escaped(chNFe)) +
                    element("dhRecbto", recebimento) + element("nProt", escaped(nProt)) +
                    element("digVal", escaped(digVal)) + element("cStat", std::to_string(cStat)) +
                    element("xMotivo", escaped(xMotivo)) + element("cMsg", std::to_string(cMsg)) +
                    element("xMsg", escaped(xMsg)) + "</infProt></protNFe>";
      }
    } else if (temRecibo && !temSituacao) {
      if (!fileExists(PathRetConsReciNFe)) {
        Gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kArquivoNaoEncontrado);
      } else {
        const std::string resposta = readFileContent(PathRetConsReciNFe);
        std::size_t at = 0;
        // Walks through the protNFe blocks, moving the position past each one; 10 is the length of
        // the end tag. A block of another key, or one with a blank nProt, adds an alert and the
        // search goes on.
        while ((at = resposta.find("<protNFe", at)) != std::string::npos) {
          const std::size_t end = resposta.find("</protNFe>", at);
          if (end == std::string::npos) break;
          const std::string prot = resposta.substr(at, end + 10 - at);
          at = end + 10;
          // Only the protocol of this note's key is taken, whatever nProt held before.
          if (TextBetween(prot, "<chNFe>", "</chNFe>") == chNFe) {
            const std::string numero = TextBetween(prot, "<nProt>", "</nProt>");
            if (!trimText(numero).empty()) {
              nProt = numero;
              protocolo = prot;
              // Drops the alerts that earlier blocks added; otherwise a note answered second in
              // the batch would count as failed.
              Gerador.ListaDeAlertas.clear();
              break;
            }
          }
          Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kNenhumValor);
        }
      }
    } else if (temSituacao && !temRecibo) {
      if (!fileExists(PathRetConsSitNFe)) {
        Gerador.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", kArquivoNaoEncontrado);
      } else {
        const std::string w = readFileContent(PathRetConsSitNFe);
        const std::string status = trimText(TextBetween(w, "<cStat>", "</cStat>"));
        // For these three statuses the number and the date come from infCanc instead of infProt;
        // the other elements are looked up in the whole answer.
        const std::string p = status == "101" || status == "151" || status == "155"
                                  ? TextBetween(w, "<infCanc", "</infCanc>")
                                  : TextBetween(w, "<infProt", "</infProt>");
        protocolo = "<protNFe versao=\"" + Versao + "\"><infProt Id=\"ID" +
                    TextBetween(p, "<nProt>", "</nProt>") + "\">" + copied("tpAmb", w) +
                    copied("verAplic", w) + copied("chNFe", w) + copied("dhRecbto", p) +
                    copied("nProt", p) + copied("digVal", w) + copied("cStat", w) +
                    copied("xMotivo", w) + copied("cMsg", w) + copied("xMsg", w) +
                    "</infProt></protNFe>";
      }
    }
    // Stored even when an alert was raised. A later call that finds either text non-empty skips
    // the loading, so both must be emptied before a changed path has any effect.
    XML_NFe = nfeText;
    XML_prot = protocolo;
  }

  // A protocol of another key is never wrapped around the note.
  const std::string chaveNota = TextBetween(TextBetween(XML_NFe, "<infNFe", ">"), "Id=\"NFe", "\"");
  const std::string chaveProtocolo = trimText(TextBetween(XML_prot, "<chNFe>", "</chNFe>"));
  if (!chaveNota.empty() && !chaveProtocolo.empty() && chaveNota != chaveProtocolo)
    Gerador.wAlerta("XR01", "chNFe", "Chave de acesso do protocolo",
                    "Chave do protocolo difere da chave da NF-e");

  if (Gerador.ListaDeAlertas.empty() && !XML_NFe.empty() && !XML_prot.empty()) {
    // Cleared only at this point, so after a call that ends in alerts the previous output is still
    // there.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.wTexto(kUtf8Declaration);
    if (Gerador.Opcoes.IdentarXML) Gerador.wTexto("\r\n");
    Gerador.wGrupo("nfeProc versao=\"" + Versao + "\" xmlns=\"" + std::string(kNFeNamespace) +
                   "\"");
    // Takes the note from its NFe start tag on, which leaves out a declaration or wrapper that
    // surrounds it in XML_NFe.
    Gerador.wTexto("<NFe xmlns" + TextBetween(XML_NFe, "<NFe xmlns", "</NFe>") + "</NFe>");
    Gerador.wTexto(XML_prot);
    if (Gerador.Opcoes.IdentarXML) Gerador.wTexto("\r\n");
    Gerador.wGrupo("/nfeProc");
  }
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace fiscal
