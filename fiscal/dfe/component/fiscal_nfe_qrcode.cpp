// The NFC-e texts of the NF-e component: the query address, the QR code and the contingency data
// key of a DANFE printed on security paper.

#include <openssl/evp.h>

#include <cctype>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_encoding.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/openssl_handles.h"

namespace fiscal {

namespace {

std::string minusculas(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// SHA-1 gives 20 bytes, so the text has 40 hexadecimal digits. The buffer is sized for the longest
// digest OpenSSL knows, and `size` says how much of it was filled.
std::string sha1Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1)
    throw EFiscalDFeException(ossl::errorText("EVP_Digest"));
  return BytesToHexText(std::string_view(reinterpret_cast<const char*>(digest), size));
}

// Meant for days of the month: 7 gives "07" and 31 gives "31".
std::string doisDigitos(unsigned value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value % 100);
}

// The number in the text, 0 when it is not one.
long long numeroOuZero(std::string_view text) {
  const std::string digits = trimText(text);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  // Eighteen digits always fit in a long long; a longer text counts as no number instead of making
  // stoll throw.
  return digits.size() > 18 ? 0 : std::stoll(digits);
}

}  // namespace

// The address table is looked up by QR-code version, not by layout version, hence the conversion
// before the call.
std::string TFiscalNFe::GetURLConsultaNFCe(int cUF, TpcnTipoAmbiente tipoAmbiente, double versao) {
  const TpcnVersaoQrCode q =
      AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, DblToVersaoDF(versao).value);
  return LerURLDeParams("NFCe", CodigoUFToSiglaUF(cUF), tipoAmbiente, "URL-ConsultaNFCe",
                        VersaoQrCodeToDbl(q));
}

std::string TFiscalNFe::EnderecoQRCode(int cUF, TpcnTipoAmbiente tipoAmbiente, double versao) {
  const TpcnVersaoQrCode q =
      AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, DblToVersaoDF(versao).value);
  return LerURLDeParams("NFCe", CodigoUFToSiglaUF(cUF), tipoAmbiente, "URL-QRCode",
                        VersaoQrCodeToDbl(q));
}

std::string TFiscalNFe::GetURLQRCode(int cUF, TpcnTipoAmbiente tipoAmbiente,
                                     std::string_view aChaveNFe, std::string_view destinatario,
                                     DateTime dataHoraEmissao, Money valorTotalNF,
                                     Money valorTotalICMS, std::string_view digestValue,
                                     double versao) {
  TGeralConfNFe& geral = Configuracoes().Geral();
  // Read as a number, so an identifier typed as "000001" becomes 1 and its zeros are put back
  // below where the version wants them.
  const long long idToken = numeroOuZero(geral.IdCSC());
  if (geral.CSC().empty() || idToken == 0) throw EFiscalNFeException("CSC não configurado");

  const TpcnVersaoQrCode q = AjustarVersaoQRCode(geral.VersaoQRCode, DblToVersaoDF(versao).value);
  const std::string sigla = CodigoUFToSiglaUF(cUF);
  const std::string url = EnderecoQRCode(cUF, tipoAmbiente, versao);

  const std::string chave = KeepDigits(aChaveNFe);
  const std::string destino = trimText(destinatario);
  // Hexadecimal of the characters of the text, not of a binary date. The digest is treated alike:
  // its text as it stands in the XML is turned into hexadecimal without decoding it first.
  std::string dataHex =
      BytesToHexText(DataHoraToISO(dataHoraEmissao) + ObterFusoHorario(sigla, dataHoraEmissao));
  std::string digestHex = BytesToHexText(digestValue);
  // These states (São Paulo, Paraná and Mato Grosso do Sul) take lower-case hexadecimal. It has to
  // happen before the hash, which covers the parameters character by character.
  if (cUF == 35 || cUF == 41 || cUF == 50) {
    dataHex = minusculas(dataHex);
    digestHex = minusculas(digestHex);
  }
  std::string token = std::to_string(idToken);
  // Before version 2.00 the identifier has six digits, so 1 becomes "000001"; version 2.00 uses
  // the plain "1".
  if (q < veqr200 && token.size() < 6) token.insert(0, 6 - token.size(), '0');
  const std::string vNF = valorTotalNF.toXml(2);
  const std::string ambiente = TipoAmbienteToStr(tipoAmbiente);

  std::string parametros;
  if (q == veqr200) {
    parametros = chave + "|2|" + ambiente + "|";
    // The 35th digit of the key is the emission type, and 9 is the offline contingency. Such a
    // note adds day, total and digest; in production on the 7th the text runs
    // key|2|1|07|total|digest| and without contingency it stops after key|2|1|.
    if (chave.size() >= 35 && chave[34] == '9') {
      parametros += doisDigitos(dataHoraEmissao.parts().day) + "|" + vNF + "|" + digestHex + "|";
    }
  } else {
    parametros = "chNFe=" + chave + "&nVersao=100&tpAmb=" + ambiente;
    if (!destino.empty()) parametros += "&cDest=" + destino;
    parametros += "&dhEmi=" + dataHex + "&vNF=" + vNF + "&vICMS=" + valorTotalICMS.toXml(2) +
                  "&digVal=" + digestHex + "&cIdToken=";
  }
  // The security code goes into the hash and nowhere else in the result. Token and code follow
  // each other without a separator.
  const std::string hash = sha1Hex(parametros + token + geral.CSC());

  if (q == veqr200) {
    const std::string inicio = url.find("?p=") == std::string::npos ? url + "?p=" : url;
    return inicio + parametros + token + "|" + hash;
  }
  return url + (url.find('?') == std::string::npos ? "?" : "&") + parametros + token +
         "&cHashQRCode=" + hash;
}

// Joins state (2), emission type (1), document (14), total (14), two tax flags (1 each) and day
// (2), which makes 35 digits, and appends a check digit.
std::string TFiscalNFe::GerarChaveContingencia(const TNFe& fNFe) {
  const bool exterior = fNFe.Dest.EnderDest.UF == "EX";
  std::string chave;
  if (exterior) {
    chave = "99";
  } else {
    // The first two digits of an IBGE municipality code are the state: 3550308 gives 35. An
    // outgoing note takes the recipient's state, an incoming one the issuer's.
    const int municipio =
        fNFe.Ide.tpNF == tnSaida ? fNFe.Dest.EnderDest.cMun : fNFe.Emit.EnderEmit.cMun;
    chave = std::to_string(municipio).substr(0, 2);
  }

  switch (fNFe.Ide.tpEmis) {
    case teContingencia:
    case teFSDA:
    case teSVCAN:
    case teSVCRS:
      chave += TipoEmissaoToStr(fNFe.Ide.tpEmis);
      break;
    default:
      chave += "0";
      break;
  }

  // Padded on the left, so a CPF of 11 digits gets three zeros; a recipient abroad gets 14 zeros.
  std::string documento = exterior ? std::string() : KeepDigits(fNFe.Dest.CNPJCPF);
  if (documento.size() < 14) documento.insert(0, 14 - documento.size(), '0');
  chave += documento.substr(0, 14);

  // The total in cents without a separator: 123456 cents become 00000000123456. A longer number
  // keeps its last 14 digits.
  std::string centavos = std::to_string(fNFe.Total.ICMSTot.vNF.rounded(2).units() / 100);
  if (centavos.size() < 14) centavos.insert(0, 14 - centavos.size(), '0');
  chave += centavos.substr(centavos.size() - 14);

  chave += fNFe.Total.ICMSTot.vICMS.isZero() ? "2" : "1";
  chave += fNFe.Total.ICMSTot.vST.isZero() ? "2" : "1";
  chave += doisDigitos(fNFe.Ide.dEmi.parts().day);

  // Modulo 11 with weights 2 to 9 repeating from the right. A remainder of 4 gives digit 7;
  // remainders 0 and 1 give 0. A shorter text, as from a municipality code of 0, skips the sum,
  // which would read past its end, and gets 0.
  constexpr std::string_view pesos = "43298765432987654329876543298765432";
  int digito = 0;
  if (chave.size() >= pesos.size()) {
    int soma = 0;
    for (std::size_t i = 0; i < pesos.size(); ++i)
      soma += (chave[i] - '0') * (pesos[i] - '0');
    const int resto = soma % 11;
    digito = resto <= 1 ? 0 : 11 - resto;
  }
  return chave + std::to_string(digito);
}

}  // namespace fiscal
