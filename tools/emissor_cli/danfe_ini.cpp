/*
 * Copies DANFE settings between a report object and the "DANFE" section of an INI store. One
 * function, vincular, lists the keys for both directions, and a Chaves object decides which way
 * the values flow. LerIniDANFE and GravarIniDANFE differ just in the store pointer they leave
 * null, so a key added to vincular is both read and written.
 */
#include "tools/emissor_cli/danfe_ini.h"

#include <string>

#include "fiscal/base/numbers/number_text.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"

namespace emissorcli {

using fiscal::IniStore;

namespace {

// One INI key bound to a value: reading keeps the value when the key is missing.
class Chaves {
 public:
  // Callers pass one store and a null pointer for the other; the non-null one fixes the direction
  // of every binding.
  Chaves(IniStore* escrita, const IniStore* leitura) : escrita_(escrita), leitura_(leitura) {}

  // Tells vincular when to pass a bound local back through its setter.
  bool lendo() const { return leitura_ != nullptr; }

  void texto(const char* chave, std::string& valor) {
    if (escrita_ != nullptr) escrita_->writeString(kSecaoDANFE, chave, valor);
    // The current value doubles as the default, which is how a missing key leaves the property
    // alone.
    if (leitura_ != nullptr) valor = leitura_->readString(kSecaoDANFE, chave, valor);
  }
  void logico(const char* chave, bool& valor) {
    if (escrita_ != nullptr) escrita_->writeBool(kSecaoDANFE, chave, valor);
    if (leitura_ != nullptr) valor = leitura_->readBool(kSecaoDANFE, chave, valor);
  }
  void inteiro(const char* chave, int& valor) {
    if (escrita_ != nullptr) escrita_->writeInteger(kSecaoDANFE, chave, valor);
    if (leitura_ != nullptr) valor = leitura_->readInteger(kSecaoDANFE, chave, valor);
  }
  void numero(const char* chave, double& valor) {
    // Written with "." and no thousands separator, so 0.75 is stored as "0.75".
    if (escrita_ != nullptr)
      escrita_->writeString(kSecaoDANFE, chave, fiscal::FormatFloatPlain('.', "", valor));
    // The current value is handed to ParseFloatOr as the fallback.
    if (leitura_ != nullptr)
      valor = fiscal::ParseFloatOr(leitura_->readString(kSecaoDANFE, chave, ""), valor);
  }
  template <typename E>
  void enumeracao(const char* chave, E& valor, E ultimo) {
    // Goes through an int so that a position read from the file can be checked before it becomes
    // an enumerator. TipoDANFE=9 lies past its last value and is dropped. When writing, the
    // position is unchanged and the assignment stores the same value again. The check relies on
    // ultimo being the enumeration's highest position.
    int posicao = static_cast<int>(valor);
    inteiro(chave, posicao);
    if (posicao >= 0 && posicao <= static_cast<int>(ultimo)) valor = static_cast<E>(posicao);
  }

 private:
  IniStore* escrita_;
  const IniStore* leitura_;
};

// Binds every property of `danfe`; reading goes through the setters, writing changes nothing.
void vincular(Chaves& c, fiscal::TFiscalDFeDANFeReport& danfe) {
  using namespace fiscal;
  // Properties behind a getter and a setter are bound through a local copy. The setter runs when
  // reading, with the old value if the key is missing, and is skipped when writing so that the
  // report stays untouched.
  std::string pathPDF = danfe.PathPDFInformado();
  c.texto("PathPDF", pathPDF);
  if (c.lendo()) danfe.SetPathPDF(pathPDF);
  c.logico("UsaSeparadorPathPDF", danfe.UsaSeparadorPathPDF);
  c.texto("Impressora", danfe.Impressora);
  int copias = danfe.NumCopias();
  c.inteiro("NumCopias", copias);
  if (c.lendo()) danfe.SetNumCopias(copias);
  c.logico("MostraSetup", danfe.MostraSetup);
  c.logico("MostraPreview", danfe.MostraPreview);
  c.logico("MostraStatus", danfe.MostraStatus);
  c.texto("Logo", danfe.Logo);
  c.texto("Sistema", danfe.Sistema);
  c.texto("Usuario", danfe.Usuario);
  c.texto("Fax", danfe.Fax);
  c.texto("Site", danfe.Site);
  c.texto("Email", danfe.Email);
  c.numero("MargemInferior", danfe.MargemInferior);
  c.numero("MargemSuperior", danfe.MargemSuperior);
  c.numero("MargemEsquerda", danfe.MargemEsquerda);
  c.numero("MargemDireita", danfe.MargemDireita);
  c.logico("ExpandeLogoMarca", danfe.ExpandeLogoMarca);
  c.texto("NomeDocumento", danfe.NomeDocumento);

  // A reference, not a copy: the setters and masks below act directly on the report's own object.
  TCasasDecimais& casas = danfe.CasasDecimais();
  c.enumeracao("CasasDecimais.Formato", casas.Formato, tdetMascara);
  int qCom = casas.qCom();
  c.inteiro("CasasDecimais.qCom", qCom);
  if (c.lendo()) casas.SetqCom(qCom);
  int vUnCom = casas.vUnCom();
  c.inteiro("CasasDecimais.vUnCom", vUnCom);
  if (c.lendo()) casas.SetvUnCom(vUnCom);
  c.texto("CasasDecimais.MaskqCom", casas.MaskqCom);
  c.texto("CasasDecimais.MaskvUnCom", casas.MaskvUnCom);

  TpcnTipoImpressao tipo = danfe.TipoDANFE();
  c.enumeracao("TipoDANFE", tipo, tiMsgEletronica);
  if (c.lendo()) danfe.SetTipoDANFE(tipo);
  c.logico("ImprimeTotalLiquido", danfe.ImprimeTotalLiquido);
  c.logico("ImprimeCodigoEan", danfe.ImprimeCodigoEan);
  c.enumeracao("ImprimeTributos", danfe.ImprimeTributos, trbSeparadamente);
  c.logico("QuebraLinhaEmDetalhamentos", danfe.QuebraLinhaEmDetalhamentos);
  c.logico("ExibeTotalTributosItem", danfe.ExibeTotalTributosItem);
  c.enumeracao("ExibeInforAdicProduto", danfe.ExibeInforAdicProduto, infSeparadamente);
  c.logico("ImprimeNomeFantasia", danfe.ImprimeNomeFantasia);
  c.logico("ImprimeEmUmaLinha", danfe.ImprimeEmUmaLinha);

  // For a report that is not of this class the pointer is null and these keys are neither read nor
  // written, so the saved section depends on the report's class.
  if (auto* a4 = dynamic_cast<TFiscalNFeDANFEClass*>(&danfe)) {
    c.logico("ImprimeDescPorPercentual", a4->ImprimeDescPorPercentual);
    c.logico("FormularioContinuo", a4->FormularioContinuo);
    c.enumeracao("ImprimeValor", a4->ImprimeValor, iuComercialETributavel);
    c.logico("ImprimeDetalhamentoEspecifico", a4->ImprimeDetalhamentoEspecifico);
    c.enumeracao("PosCanhoto", a4->PosCanhoto, prEsquerda);
    c.logico("ExibeResumoCanhoto", a4->ExibeResumoCanhoto);
    c.texto("TextoResumoCanhoto", a4->TextoResumoCanhoto);
    c.logico("ExibeCampoFatura", a4->ExibeCampoFatura);
    c.logico("ExibeDadosISSQN", a4->ExibeDadosISSQN);
    c.logico("ExibeDadosDocReferenciados", a4->ExibeDadosDocReferenciados);
    TpcnPercentualTributos base = a4->TributosPercentual();
    c.enumeracao("TributosPercentual", base, ptPersonalizado);
    if (c.lendo()) a4->SetTributosPercentual(base);
    double personalizado = a4->TributosPercentualPersonalizado();
    c.numero("TributosPercentualPersonalizado", personalizado);
    if (c.lendo()) a4->SetTributosPercentualPersonalizado(personalizado);
  }
  // Tested independently of the A4 block. A roll report reads LarguraBobina here, while an A4
  // report ignores that key.
  if (auto* rolo = dynamic_cast<TFiscalNFeDANFCEClass*>(&danfe)) {
    c.inteiro("EspacoFinal", rolo->EspacoFinal);
    c.inteiro("LarguraBobina", rolo->LarguraBobina);
    c.logico("ImprimeDescAcrescItem", rolo->ImprimeDescAcrescItem);
    c.logico("ImprimeItens", rolo->ImprimeItens);
    c.logico("ImprimeQRCodeLateral", rolo->ImprimeQRCodeLateral);
    c.logico("ImprimeLogoLateral", rolo->ImprimeLogoLateral);
  }
}

}  // namespace

void LerIniDANFE(const IniStore& ini, fiscal::TFiscalDFeDANFeReport& danfe) {
  Chaves chaves(nullptr, &ini);
  vincular(chaves, danfe);
}

// The report is not const because vincular binds mutable references, although in this direction
// the values come out unchanged.
void GravarIniDANFE(IniStore& ini, fiscal::TFiscalDFeDANFeReport& danfe) {
  Chaves chaves(&ini, nullptr);
  vincular(chaves, danfe);
}

}  // namespace emissorcli
