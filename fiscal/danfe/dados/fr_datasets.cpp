// The datasets of the DANFE engine and their fill rules. Qt-free.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "fiscal/base/codes/codes_item.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/text_split.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/validation/masks.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/danfe/fiscal_nfe_fr_class.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"

namespace fiscal {

namespace {

using T = TipoCampo;

// The credit printed when the DANFE names no system.
constexpr std::string_view kCreditoPadrao = "Emissor de NFe";
constexpr std::string_view kEnderecoPortal = "www.nfe.fazenda.gov.br/portal";

struct Campo {
  const char* nome;
  TipoCampo tipo;
  int tamanho;
};

struct DefinicaoDataSet {
  const char* nome;
  std::vector<Campo> campos;
};

const std::vector<Campo> kCamposLocal = {
    {"CNPJ", T::Texto, 18}, {"XLgr", T::Texto, 60},    {"Nro", T::Texto, 60},
    {"XCpl", T::Texto, 60}, {"XBairro", T::Texto, 60}, {"CMun", T::Texto, 7},
    {"XMun", T::Texto, 60}, {"UF", T::Texto, 2},       {"XNome", T::Texto, 60},
    {"CEP", T::Texto, 9},   {"CPais", T::Texto, 4},    {"XPais", T::Texto, 60},
    {"Fone", T::Texto, 15}, {"IE", T::Texto, 15},
};

const std::vector<DefinicaoDataSet>& definicoes() {
  static const std::vector<DefinicaoDataSet> lista = {
      {"Identificacao",
       {{"Id", T::Texto, 44},
        {"Versao", T::Float, 0},
        {"Chave", T::Texto, 60},
        {"cUF", T::Texto, 2},
        {"cNF", T::Texto, 9},
        {"NatOp", T::Texto, 60},
        {"IndPag", T::Texto, 1},
        {"Mod_", T::Texto, 2},
        {"Serie", T::Texto, 3},
        {"NNF", T::Texto, 11},
        {"DEmi", T::Texto, 19},
        {"DSaiEnt", T::Texto, 10},
        {"TpNF", T::Texto, 1},
        {"CMunFG", T::Texto, 7},
        {"TpImp", T::Texto, 1},
        {"TpEmis", T::Texto, 1},
        {"CDV", T::Texto, 1},
        {"TpAmb", T::Texto, 1},
        {"FinNFe", T::Texto, 1},
        {"ProcEmi", T::Texto, 1},
        {"VerProc", T::Texto, 6},
        {"HoraSaida", T::Texto, 10},
        {"MensagemFiscal", T::Texto, 200},
        {"URL", T::Texto, 1000}}},
      {"Emitente", {{"CNPJ", T::Texto, 18},      {"XNome", T::Texto, 60},
                    {"XFant", T::Texto, 60},     {"XLgr", T::Texto, 60},
                    {"Nro", T::Texto, 60},       {"XCpl", T::Texto, 60},
                    {"XBairro", T::Texto, 60},   {"CMun", T::Texto, 7},
                    {"XMun", T::Texto, 60},      {"UF", T::Texto, 2},
                    {"CEP", T::Texto, 9},        {"CPais", T::Texto, 4},
                    {"XPais", T::Texto, 60},     {"Fone", T::Texto, 15},
                    {"IE", T::Texto, 15},        {"IM", T::Texto, 15},
                    {"IEST", T::Texto, 15},      {"CRT", T::Texto, 1},
                    {"DESCR_CST", T::Texto, 30}, {"DADOS_ENDERECO", T::Texto, 1000}}},
      {"Destinatario",
       {{"CNPJCPF", T::Texto, 18},
        {"XNome", T::Texto, 60},
        {"XLgr", T::Texto, 60},
        {"Nro", T::Texto, 60},
        {"XCpl", T::Texto, 60},
        {"XBairro", T::Texto, 60},
        {"CMun", T::Texto, 7},
        {"XMun", T::Texto, 60},
        {"UF", T::Texto, 2},
        {"CEP", T::Texto, 9},
        {"CPais", T::Texto, 4},
        {"XPais", T::Texto, 60},
        {"Fone", T::Texto, 15},
        {"IE", T::Texto, 18},
        {"Consumidor", T::Texto, 150},
        {"ISUF", T::Texto, 9}}},
      {"DadosProdutos",
       {{"CProd", T::Texto, 60},
        {"cEAN", T::Texto, 60},
        {"XProd", T::Texto, 120},
        {"infAdProd", T::Texto, 1000},
        {"NCM", T::Texto, 9},
        {"EXTIPI", T::Texto, 8},
        {"genero", T::Texto, 8},
        {"CFOP", T::Texto, 4},
        {"UCom", T::Texto, 6},
        {"QCom", T::Float, 0},
        {"VUnCom", T::Float, 0},
        {"VProd", T::Texto, 18},
        {"cEANTrib", T::Texto, 60},
        {"UTrib", T::Texto, 6},
        {"QTrib", T::Float, 0},
        {"vUnTrib", T::Float, 0},
        {"vFrete", T::Texto, 18},
        {"vOutro", T::Texto, 18},
        {"vSeg", T::Texto, 18},
        {"vDesc", T::Texto, 18},
        {"ORIGEM", T::Texto, 1},
        {"CST", T::Texto, 3},
        {"vBC", T::Texto, 18},
        {"pICMS", T::Texto, 18},
        {"vICMS", T::Texto, 18},
        {"vIPI", T::Texto, 18},
        {"pIPI", T::Texto, 18},
        {"VTotTrib", T::Texto, 18},
        {"ChaveNFe", T::Texto, 50},
        {"vISSQN", T::Texto, 18},
        {"vBcISSQN", T::Texto, 18},
        {"vBcST", T::Texto, 18},
        {"pMVAST", T::Texto, 18},
        {"pICMSST", T::Texto, 18},
        {"vICMSST", T::Texto, 18},
        {"nLote", T::Texto, 20},
        {"qLote", T::Float, 0},
        {"dFab", T::DataHora, 0},
        {"dVal", T::DataHora, 0},
        {"DescricaoProduto", T::Texto, 2000},
        {"Unidade", T::Texto, 14},
        {"Quantidade", T::Texto, 50},
        {"ValorUnitario", T::Texto, 50},
        {"Valorliquido", T::Texto, 18},
        {"ValorAcrescimos", T::Texto, 18}}},
      {"Parametros",
       {{"poscanhoto", T::Texto, 1},
        {"ResumoCanhoto", T::Texto, 200},
        // 200, not 60: the contingency texts and MarcaDaguaMSG must survive whole.
        {"Mensagem0", T::Texto, 200},
        {"Imagem", T::Texto, 256},
        {"Sistema", T::Texto, 300},
        {"Usuario", T::Texto, 60},
        {"Fax", T::Texto, 60},
        {"Site", T::Texto, 60},
        {"Email", T::Texto, 60},
        {"Desconto", T::Texto, 60},
        {"TotalLiquido", T::Texto, 60},
        {"ChaveAcesso_Descricao", T::Texto, 90},
        {"Contingencia_ID", T::Texto, 36},
        {"Contingencia_Descricao", T::Texto, 60},
        {"Contingencia_Valor", T::Texto, 60},
        {"LinhasPorPagina", T::Inteiro, 0},
        {"LogoExpandido", T::Texto, 1},
        {"DESCR_CST", T::Texto, 30},
        {"ConsultaAutenticidade", T::Texto, 300},
        {"sDisplayFormat", T::Texto, 25},
        {"iFormato", T::Inteiro, 0},
        {"Casas_qCom", T::Inteiro, 0},
        {"Casas_vUnCom", T::Inteiro, 0},
        {"Mask_qCom", T::Texto, 30},
        {"Mask_vUnCom", T::Texto, 30},
        {"LogoCarregado", T::Blob, 0},
        {"QrCodeCarregado", T::Grafico, 0},
        {"DescricaoViaEstabelec", T::Texto, 30},
        {"QtdeItens", T::Inteiro, 0},
        {"ExpandirDadosAdicionaisAuto", T::Texto, 1},
        {"ImprimeDescAcrescItem", T::Inteiro, 0},
        {"nProt", T::Texto, 30},
        {"dhRecbto", T::DataHora, 0}}},
      {"Duplicatas",
       {{"NDup", T::Texto, 60},
        {"DVenc", T::Texto, 10},
        {"VDup", T::Float, 0},
        {"ChaveNFe", T::Texto, 50}}},
      {"CalculoImposto",
       {{"VBC", T::Float, 0},      {"VICMS", T::Float, 0},     {"VBCST", T::Float, 0},
        {"VST", T::Float, 0},      {"VProd", T::Float, 0},     {"VFrete", T::Float, 0},
        {"VSeg", T::Float, 0},     {"VDesc", T::Float, 0},     {"vICMSDeson", T::Float, 0},
        {"VII", T::Float, 0},      {"VIPI", T::Float, 0},      {"VPIS", T::Float, 0},
        {"VCOFINS", T::Float, 0},  {"VOutro", T::Float, 0},    {"VNF", T::Float, 0},
        {"VTotTrib", T::Float, 0}, {"VTribPerc", T::Float, 0}, {"VTribFonte", T::Texto, 100},
        {"vTotPago", T::Float, 0}, {"vTroco", T::Float, 0},    {"ValorApagar", T::Float, 0},
        {"VFCP", T::Float, 0},     {"VFCPST", T::Float, 0},    {"VFCPSTRet", T::Float, 0},
        {"VIPIDevol", T::Float, 0}}},
      {"Transportador",
       {{"ModFrete", T::Texto, 20},
        {"CNPJCPF", T::Texto, 18},
        {"XNome", T::Texto, 60},
        {"IE", T::Texto, 15},
        {"XEnder", T::Texto, 60},
        {"XMun", T::Texto, 60},
        {"UF", T::Texto, 2}}},
      {"Veiculo", {{"PLACA", T::Texto, 8}, {"UF", T::Texto, 2}, {"RNTC", T::Texto, 20}}},
      {"Volumes",
       {{"QVol", T::Float, 0},
        {"Esp", T::Texto, 60},
        {"Marca", T::Texto, 60},
        {"NVol", T::Texto, 60},
        {"PesoL", T::Float, 0},
        {"PesoB", T::Float, 0}}},
      {"Eventos", {}},
      {"ISSQN",
       {{"vSERV", T::Float, 0},
        {"vBC", T::Float, 0},
        {"vISS", T::Float, 0},
        {"vDescIncond", T::Float, 0},
        {"vISSRet", T::Float, 0}}},
      {"Fatura",
       {{"iForma", T::Inteiro, 0},
        {"Pagamento", T::Texto, 20},
        {"nFat", T::Texto, 60},
        {"vOrig", T::Float, 0},
        {"vDesc", T::Float, 0},
        {"vLiq", T::Float, 0}}},
      {"LocalRetirada", kCamposLocal},
      {"LocalEntrega", kCamposLocal},
      {"InformacoesAdicionais", {{"OBS", T::Texto, 6900}, {"LinhasOBS", T::Inteiro, 0}}},
      {"Pagamento",
       {{"tPag", T::Texto, 50},
        {"vPag", T::Float, 0},
        {"vTroco", T::Float, 0},
        {"CNPJ", T::Texto, 50},
        {"tBand", T::Texto, 50},
        {"cAut", T::Texto, 20}}},
      {"Inutilizacao", {}},
  };
  return lista;
}

std::string dinheiro(Money valor) {
  return FormatNumberPtBr("###,###,##0.00", valor.toDouble());
}

std::string dinheiro(double valor) {
  return FormatNumberPtBr("###,###,##0.00", valor);
}

std::string duasCasas(double valor) {
  return FormatNumberPtBr(",0.00", valor);
}

std::string data(DateTime valor) {
  return valor.isEmpty() ? std::string() : FormatDatePtBr(valor);
}

std::string dataHora(DateTime valor) {
  return valor.isEmpty() ? std::string() : FormatDateTimePtBr("DD/MM/YYYY hh:nn:ss", valor);
}

// Minutes east of UTC of a "+hh:mm" or "-hh:mm" text; nullopt for anything else.
std::optional<int> minutosDoFuso(std::string_view fuso) {
  if (fuso.size() != 6 || (fuso[0] != '+' && fuso[0] != '-') || fuso[3] != ':') return std::nullopt;
  for (const std::size_t i : {1u, 2u, 4u, 5u})
    if (fuso[i] < '0' || fuso[i] > '9') return std::nullopt;
  const int minutos =
      ((fuso[1] - '0') * 10 + (fuso[2] - '0')) * 60 + (fuso[4] - '0') * 10 + (fuso[5] - '0');
  return fuso[0] == '-' ? -minutos : minutos;
}

// The authority's receipt time in the note's own offset (the one its dates are written in), so the
// protocol and the emission and exit times on the DANFE read on one clock. The protocol's offset
// comes from its text; without one the time stays as the protocol wrote it.
DateTime recebimentoNoFusoDaNota(const TNFe& nfe) {
  const TProcNFe& proc = nfe.procNFe;
  const std::string& protocolo = proc.XML_prot;
  const std::size_t abre = protocolo.find("<dhRecbto>");
  const std::size_t fecha = protocolo.find("</dhRecbto>");
  if (proc.dhRecbto.isEmpty() || abre == std::string::npos || fecha == std::string::npos ||
      fecha < abre + 10 + 6) {
    return proc.dhRecbto;
  }
  const auto doProtocolo = minutosDoFuso(std::string_view(protocolo).substr(fecha - 6, 6));
  const auto daNota = minutosDoFuso(ObterFusoHorario(CodigoUFToSiglaUF(nfe.Ide.cUF), nfe.Ide.dEmi));
  if (!doProtocolo || !daNota) return proc.dhRecbto;
  return proc.dhRecbto.plusDays((*daNota - *doProtocolo) / (24.0 * 60.0));
}

// A CEP the note does not carry prints as nothing, not as zeros.
std::string cep(int valor) {
  return valor == 0 ? std::string() : MaskCEPInt(valor);
}

bool cstatCancelamento(int cStat) {
  return cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155;
}

bool cstatDenegacao(int cStat) {
  return cStat == 110 || cStat == 301 || cStat == 302 || cStat == 303;
}

// The file's bytes when it exists, otherwise nothing.
std::optional<std::string> bytesDoArquivo(const std::string& nome) {
  std::error_code erro;
  if (nome.empty() || !std::filesystem::is_regular_file(nome, erro)) return std::nullopt;
  std::ifstream arquivo(nome, std::ios::binary);
  if (!arquivo) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>());
}

}  // namespace

const std::vector<std::string>& TFiscalNFeFRClass::NomesDataSets() {
  static const std::vector<std::string> nomes = [] {
    std::vector<std::string> lista;
    for (const auto& definicao : definicoes())
      lista.emplace_back(definicao.nome);
    return lista;
  }();
  return nomes;
}

DanfeDataset& TFiscalNFeFRClass::criar(std::string_view nome) {
  for (const auto& definicao : definicoes()) {
    if (definicao.nome != nome) continue;
    auto dataset = std::make_unique<DanfeDataset>(definicao.nome);
    for (const Campo& campo : definicao.campos) {
      dataset->AddField(campo.nome, campo.tipo, campo.tamanho);
    }
    dataSets_.push_back(std::move(dataset));
    return *dataSets_.back();
  }
  throw std::invalid_argument("Dataset desconhecido: " + std::string(nome));
}

DanfeDataset& TFiscalNFeFRClass::DataSet(std::string_view userName) {
  for (auto& dataset : dataSets_) {
    if (dataset->UserName() == userName) return *dataset;
  }
  throw std::invalid_argument("Dataset desconhecido: " + std::string(userName));
}

const DanfeDataset& TFiscalNFeFRClass::DataSet(std::string_view userName) const {
  return const_cast<TFiscalNFeFRClass*>(this)->DataSet(userName);
}

bool TFiscalNFeFRClass::ehNFe() const {
  return dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_) != nullptr;
}

bool TFiscalNFeFRClass::ehNFCe() const {
  return dynamic_cast<const TFiscalNFeDANFCEClass*>(&owner_) != nullptr;
}

std::string TFiscalNFeFRClass::NormalizaMunicipio(std::string_view texto) {
  std::string resultado;
  std::size_t posicao = 0;
  while (posicao < texto.size()) {
    const char32_t c = utf8::decode(texto, posicao);
    if (c > 127) {
      char letra = ' ';
      if (c == U'Ý' || c == U'ý' || c == U'ÿ')
        letra = 'Y';
      else if ((c >= U'À' && c <= U'Å') || (c >= U'à' && c <= U'å'))
        letra = 'A';
      else if (c == U'Ç' || c == U'ç')
        letra = 'C';
      else if ((c >= U'È' && c <= U'Ë') || (c >= U'è' && c <= U'ë'))
        letra = 'E';
      else if ((c >= U'Ì' && c <= U'Ï') || (c >= U'ì' && c <= U'ï'))
        letra = 'I';
      else if (c == U'Ñ' || c == U'ñ')
        letra = 'N';
      else if ((c >= U'Ò' && c <= U'Ö') || (c >= U'ò' && c <= U'ö'))
        letra = 'O';
      else if ((c >= U'Ù' && c <= U'Ü') || (c >= U'ù' && c <= U'ü'))
        letra = 'U';
      resultado += letra;
      continue;
    }
    const char ascii = static_cast<char>(c);
    const bool letraOuDigito = (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') ||
                               (ascii >= '0' && ascii <= '9');
    if (letraOuDigito || ascii == ' ' || ascii == '\'' || ascii == '-') {
      resultado += upperAscii(ascii);
    }
  }
  return resultado;
}

void TFiscalNFeFRClass::CarregaDadosNFe() {
  CarregaParametros();
  CarregaIdentificacao();
  CarregaEmitente();
  CarregaDestinatario();
  CarregaDadosProdutos();
  CarregaCalculoImposto();
  CarregaTransportador();
  CarregaVeiculo();
  CarregaVolumes();
  CarregaDuplicatas();
  CarregaISSQN();
  CarregaLocalRetirada();
  CarregaLocalEntrega();
  CarregaFatura();
  CarregaPagamento();
  CarregaInformacoesAdicionais();
}

void TFiscalNFeFRClass::CarregaIdentificacao() {
  DanfeDataset& d = DataSet("Identificacao");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TNFe& nfe = *NFe;
  const TIde& ide = nfe.Ide;
  d.Append();
  d.SetText("Id", KeepDigits(nfe.infNFe.ID));
  d.SetFloat("Versao", nfe.infNFe.Versao());
  d.SetText("Chave", FormatarChaveAcesso(nfe.infNFe.ID));
  d.SetText("cUF", std::to_string(ide.cUF));
  d.SetText("cNF", std::to_string(ide.cNF));
  d.SetText("NatOp", ide.natOp);
  d.SetText("IndPag", IndicadorPagamentoToStr(ide.indPag));
  d.SetText("Mod_", std::to_string(ide.modelo));
  d.SetText("Serie", std::to_string(ide.serie));
  d.SetText("NNF", FormatarNumeroDocumento(std::to_string(ide.nNF)));
  d.SetText("DEmi", ide.modelo == 65 ? dataHora(ide.dEmi) : data(ide.dEmi));
  d.SetText("DSaiEnt", data(ide.dSaiEnt));
  d.SetText("TpNF", TipoNFeToStr(ide.tpNF));
  d.SetText("CMunFG", std::to_string(ide.cMunFG));
  d.SetText("TpImp", TipoImpressaoToStr(ide.tpImp));
  d.SetText("TpEmis", TipoEmissaoToStr(ide.tpEmis));
  d.SetText("CDV", std::to_string(ide.cDV));
  d.SetText("TpAmb", TipoAmbienteToStr(ide.tpAmb));
  d.SetText("FinNFe", FinalidadeNFeToStr(ide.finNFe));
  d.SetText("ProcEmi", ProcessoEmissaoToStr(ide.procEmi));
  d.SetText("VerProc", ide.verProc);
  if (nfe.infNFe.Versao() == 2.0) {
    if (!ide.hSaiEnt.isEmpty()) d.SetText("HoraSaida", FormatDateTimePtBr("hh:nn:ss", ide.hSaiEnt));
  } else if (!ide.dSaiEnt.timePart().isEmpty()) {
    d.SetText("HoraSaida", FormatDateTimePtBr("hh:nn:ss", ide.dSaiEnt));
  }
  if (ide.modelo == 65) {
    std::string mensagem = "ÁREA DE MENSAGEM FISCAL";
    if (ide.tpAmb == taHomologacao) {
      mensagem = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
    } else if (ide.tpEmis != teNormal && nfe.procNFe.nProt.empty()) {
      mensagem = "EMITIDA EM CONTINGÊNCIA\r\nPendente de autorização";
    }
    d.SetText("MensagemFiscal", mensagem);
    std::string url = nfe.infNFeSupl.urlChave;
    TFiscalNFe* componente = owner_.FiscalNFe();
    if (url.empty() && componente != nullptr) {
      url = componente->GetURLConsultaNFCe(ide.cUF, ide.tpAmb, nfe.infNFe.Versao());
    }
    d.SetText("URL", url);
  } else {
    d.SetText("MensagemFiscal", "");
    d.SetText("URL", "");
  }
  d.Post();
}

void TFiscalNFeFRClass::CarregaEmitente() {
  DanfeDataset& d = DataSet("Emitente");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TEmit& emit = NFe->Emit;
  const TenderEmit& ender = emit.EnderEmit;
  const std::string xMun = NormalizaMunicipio(ender.xMun);
  const std::string cepEmitente = cep(ender.CEP);
  const std::string fone = MaskPhone(ender.fone, "");
  d.Append();
  d.SetText("CNPJ", MaskCNPJOrCPF(emit.CNPJCPF));
  d.SetText("XNome", owner_.ManterNomeImpresso(emit.xNome, emit.xFant));
  d.SetText("XFant", emit.xFant);
  d.SetText("XLgr", ender.xLgr);
  d.SetText("Nro", ender.nro);
  d.SetText("XCpl", ender.xCpl);
  d.SetText("XBairro", ender.xBairro);
  d.SetText("CMun", std::to_string(ender.cMun));
  d.SetText("XMun", xMun);
  d.SetText("UF", ender.UF);
  d.SetText("CEP", cepEmitente);
  d.SetText("CPais", std::to_string(ender.cPais));
  d.SetText("XPais", ender.xPais);
  d.SetText("Fone", fone);
  d.SetText("IE", emit.IE);
  d.SetText("IM", emit.IM);
  d.SetText("IEST", emit.IEST);
  d.SetText("CRT", CRTToStr(emit.CRT));
  d.SetText("DESCR_CST", trimText(CRTToStr(emit.CRT)) == "1" ? "CSOSN" : "CST");

  // The address block is built from the fields as the row keeps them, each trimmed.
  const auto campo = [](const std::string& valor, std::size_t tamanho) {
    return trimText(utf8::left(valor, tamanho));
  };
  std::string endereco = campo(ender.xLgr, 60) + ", " + campo(ender.nro, 60);
  if (!campo(ender.xCpl, 60).empty()) endereco += ", " + campo(ender.xCpl, 60);
  endereco += " - " + campo(ender.xBairro, 60) + " - " + campo(xMun, 60) + " - " +
              campo(ender.UF, 2) + " - CEP: " + campo(cepEmitente, 9) + "\r" +
              " Fone: " + campo(fone, 15);
  const std::string fax = trimText(owner_.Fax);
  if (!fax.empty()) endereco += " - FAX: " + MaskPhone(fax, "");
  const std::string site = trimText(owner_.Site);
  if (!site.empty()) endereco += "\r" + site;
  const std::string email = trimText(owner_.Email);
  if (!email.empty()) endereco += "\r" + email;
  d.SetText("DADOS_ENDERECO", endereco);
  d.Post();
}

void TFiscalNFeFRClass::CarregaDestinatario() {
  DanfeDataset& d = DataSet("Destinatario");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TDest& dest = NFe->Dest;
  const TenderDest& ender = dest.EnderDest;
  const std::string documento =
      dest.idEstrangeiro.empty() ? MaskCNPJOrCPF(dest.CNPJCPF) : dest.idEstrangeiro;
  d.Append();
  d.SetText("CNPJCPF", documento);
  d.SetText("XNome", dest.xNome);
  d.SetText("XLgr", ender.xLgr);
  d.SetText("Nro", ender.nro);
  d.SetText("XCpl", ender.xCpl);
  d.SetText("XBairro", ender.xBairro);
  d.SetText("CMun", std::to_string(ender.cMun));
  d.SetText("XMun", NormalizaMunicipio(ender.xMun));
  d.SetText("UF", ender.UF);
  d.SetText("CEP", cep(ender.CEP));
  d.SetText("CPais", std::to_string(ender.cPais));
  d.SetText("XPais", ender.xPais);
  d.SetText("Fone", MaskPhone(ender.fone, ""));
  d.SetText("IE", dest.IE);
  d.SetText("ISUF", dest.ISUF);
  std::string consumidor;
  if (DataSet("Identificacao").Text("Mod_") == "65") {
    const auto corte = [](const std::string& valor, int tamanho) {
      return trimText(utf8::left(valor, static_cast<size_t>(tamanho)));
    };
    const std::string cnpjCpf = corte(documento, 18);
    const std::string nome = corte(dest.xNome, 60);
    if (!dest.idEstrangeiro.empty()) {
      consumidor = "ESTRANGEIRO: " + cnpjCpf + " " + nome;
    } else if (dest.CNPJCPF.empty()) {
      consumidor = "CONSUMIDOR NÃO IDENTIFICADO";
    } else {
      consumidor =
          std::string(dest.CNPJCPF.size() == 11 ? "CPF: " : "CNPJ: ") + cnpjCpf + " " + nome;
    }
    const std::string xLgr = corte(ender.xLgr, 60);
    const std::string xCpl = corte(ender.xCpl, 60);
    const std::string xMun = corte(NormalizaMunicipio(ender.xMun), 60);
    if (!xLgr.empty()) consumidor += "\r" + xLgr + ", " + corte(ender.nro, 60);
    if (!xCpl.empty()) consumidor += "\r" + xCpl;
    if (!xMun.empty()) {
      consumidor += "\r" + corte(ender.xBairro, 60) + " - " + xMun + "/" + corte(ender.UF, 2);
    }
  }
  d.SetText("Consumidor", consumidor);
  d.Post();
}

void TFiscalNFeFRClass::CarregaDadosProdutos() {
  DanfeDataset& d = DataSet("DadosProdutos");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  if (const auto* nfce = dynamic_cast<const TFiscalNFeDANFCEClass*>(&owner_);
      nfce != nullptr && !nfce->ImprimeItens) {
    return;
  }
  if (DataSet("Parametros").RecordCount() == 0) CarregaParametros();
  const TNFe& nfe = *NFe;
  const auto* danfeNFe = dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_);
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    const TDetCollectionItem& item = nfe.Det.Items(i);
    const TProd& prod = item.Prod;
    const TICMS& icms = item.Imposto.ICMS;
    d.Append();
    d.SetText("CProd", owner_.ManterCodigo(prod.cEAN, prod.cProd));
    d.SetText("cEAN", prod.cEAN);
    d.SetText("XProd", ReplaceAllAnsi(prod.xProd, ";", "\r"));
    d.SetText("infAdProd", owner_.ManterinfAdProd(nfe, i));
    d.SetText("NCM", prod.NCM);
    d.SetText("EXTIPI", prod.EXTIPI);
    d.SetText("genero", "");
    d.SetText("CFOP", prod.CFOP);
    d.SetText("UCom", prod.uCom);
    d.SetFloat("QCom", prod.qCom.toDouble());
    d.SetFloat("VUnCom", prod.vUnCom.toDouble());
    d.SetText("VProd", owner_.ManterVprod(prod.vProd.toDouble(), prod.vDesc.toDouble()));
    d.SetText("cEANTrib", prod.cEANTrib);
    d.SetText("UTrib", prod.uTrib);
    d.SetFloat("QTrib", prod.qTrib.toDouble());
    d.SetFloat("vUnTrib", prod.vUnTrib.toDouble());
    d.SetText("vFrete", dinheiro(prod.vFrete));
    d.SetText("vOutro", dinheiro(prod.vOutro));
    d.SetText("vSeg", dinheiro(prod.vSeg));
    d.SetText("vDesc", danfeNFe != nullptr
                           ? dinheiro(danfeNFe->ManterVDesc(prod.vDesc, prod.vUnCom.toDouble(),
                                                            prod.qCom.toDouble()))
                           : dinheiro(prod.vDesc));
    d.SetText("ORIGEM", OrigemMercadoriaToStr(icms.orig));
    d.SetText("CST", owner_.ManterCst(nfe.Emit.CRT, icms.CSOSN, icms.CST));
    d.SetText("vBC", dinheiro(icms.vBC));
    d.SetText("pICMS", dinheiro(icms.pICMS));
    d.SetText("vICMS", dinheiro(icms.vICMS));
    d.SetText("vIPI", dinheiro(item.Imposto.IPI.vIPI));
    d.SetText("pIPI", dinheiro(item.Imposto.IPI.pIPI));
    d.SetText("VTotTrib", owner_.ManterdvTotTrib(item.Imposto.vTotTrib.toDouble()));
    d.SetText("ChaveNFe", nfe.infNFe.ID);
    d.SetText("vISSQN", dinheiro(item.Imposto.ISSQN.vISSQN));
    d.SetText("vBcISSQN", dinheiro(item.Imposto.ISSQN.vBC));
    d.SetText("vBcST", dinheiro(icms.vBCST));
    d.SetText("pMVAST", dinheiro(icms.pMVAST));
    d.SetText("pICMSST", dinheiro(icms.pICMSST));
    d.SetText("vICMSST", dinheiro(icms.vICMSST));
    d.SetText("DescricaoProduto", owner_.ManterXProd(nfe, i));

    std::string unidade = prod.uCom;
    std::string quantidade = owner_.FormatarQuantidade(prod.qCom.toDouble(), true);
    std::string valorUnitario = owner_.FormatarValorUnitario(prod.vUnCom.toDouble());
    if (danfeNFe != nullptr) {
      if (danfeNFe->ImprimeValor == iuTributavel) {
        unidade = prod.uTrib;
        quantidade = owner_.FormatarQuantidade(prod.qTrib.toDouble(), true);
        valorUnitario = owner_.FormatarValorUnitario(prod.vUnTrib.toDouble());
      } else if (danfeNFe->ImprimeValor == iuComercialETributavel && prod.uCom != prod.uTrib) {
        unidade = owner_.ManterUnidades(prod.uCom, prod.uTrib);
        quantidade = owner_.ManterQuantidades(prod.qCom.toDouble(), prod.qTrib.toDouble());
        valorUnitario =
            owner_.ManterValoresUnitarios(prod.vUnCom.toDouble(), prod.vUnTrib.toDouble());
      }
    }
    d.SetText("Unidade", unidade);
    d.SetText("Quantidade", quantidade);
    d.SetText("ValorUnitario", valorUnitario);
    d.SetText("Valorliquido", dinheiro(prod.vProd - prod.vDesc));
    d.SetText("ValorAcrescimos", dinheiro(prod.vProd + prod.vOutro));
    d.Post();
  }
}

void TFiscalNFeFRClass::carregarProtocolo(DanfeDataset& d) {
  const TNFe& nfe = *NFe;
  const TProcNFe& proc = nfe.procNFe;
  const DateTime recebimento = recebimentoNoFusoDaNota(nfe);
  const auto protocoloComData = [&] { return proc.nProt + " " + dataHora(recebimento); };
  switch (nfe.Ide.tpEmis) {
    case teNormal:
    case teSCAN:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP: {
      d.SetText("ChaveAcesso_Descricao", "CHAVE DE ACESSO");
      d.SetText("Contingencia_ID", "");
      std::string descricao = "PROTOCOLO DE AUTORIZAÇÃO DE USO";
      if (owner_.Cancelada || proc.cStat == 101 || proc.cStat == 151 || proc.cStat == 155) {
        descricao = "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO";
      } else if (cstatDenegacao(proc.cStat)) {
        descricao = "PROTOCOLO DE DENEGAÇÃO DE USO";
      }
      d.SetText("Contingencia_Descricao", descricao);
      if (owner_.Protocolo.empty()) {
        if (proc.nProt.empty()) {
          d.SetText("Contingencia_Valor", "NFe sem Autorização de Uso da SEFAZ");
        } else {
          d.SetText("Contingencia_Valor", protocoloComData());
          d.SetText("nProt", proc.nProt);
          d.SetDateTime("dhRecbto", recebimento);
        }
      } else {
        const std::string& protocolo = owner_.Protocolo;
        d.SetText("Contingencia_Valor", protocolo);
        const std::size_t traco = protocolo.find('-');
        if (traco != std::string::npos) {
          d.SetText("nProt", trimText(protocolo.substr(0, traco)));
          d.SetDateTime("dhRecbto", ParseDateTimeOr(trimText(protocolo.substr(traco + 1)),
                                                    "dd/mm/yyyy", DateTime()));
        } else {
          d.SetText("nProt", trimText(protocolo));
          d.SetDateTime("dhRecbto", DateTime());
        }
      }
      break;
    }
    case teContingencia:
    case teFSDA: {
      const std::string chave = TFiscalNFe::GerarChaveContingencia(nfe);
      d.SetText("ChaveAcesso_Descricao", "CHAVE DE ACESSO");
      d.SetText("Contingencia_ID", chave);
      d.SetText("Contingencia_Descricao", "DADOS DA NF-E");
      d.SetText("Contingencia_Valor", FormatarChaveAcesso(chave));
      d.SetText("ConsultaAutenticidade", "");
      break;
    }
    case teDPEC:
      if (!proc.nProt.empty()) {
        d.SetText("Contingencia_Descricao", "PROTOCOLO DE AUTORIZAÇÃO DE USO");
        d.SetText("Contingencia_Valor", protocoloComData());
      } else {
        d.SetText("Contingencia_Descricao", "NÚMERO DE REGISTRO DPEC");
        if (!owner_.Protocolo.empty()) d.SetText("Contingencia_Valor", owner_.Protocolo);
      }
      break;
    case teOffLine:
      d.SetText("Contingencia_Valor", protocoloComData());
      d.SetText("nProt", proc.nProt);
      d.SetDateTime("dhRecbto", recebimento);
      break;
  }
}

void TFiscalNFeFRClass::CarregaParametros() {
  DanfeDataset& d = DataSet("Parametros");
  d.CreateDataSet();
  const auto* danfeNFe = dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_);
  const auto* danfeNFCe = dynamic_cast<const TFiscalNFeDANFCEClass*>(&owner_);
  const auto* componente = dynamic_cast<const TFiscalNFeDANFEFR*>(&owner_);
  d.Append();
  d.SetText("poscanhoto", "");
  d.SetText("ResumoCanhoto", "");
  d.SetText("Mensagem0", "");
  d.SetText("Contingencia_ID", "");
  d.SetText("ConsultaAutenticidade", "Consulta de autenticidade no portal nacional da NF-e\r" +
                                         std::string(kEnderecoPortal) +
                                         " ou no site da Sefaz autorizadora");
  if (danfeNFe != nullptr) d.SetText("poscanhoto", std::to_string(danfeNFe->PosCanhoto));
  if (danfeNFCe != nullptr) {
    d.SetText("DescricaoViaEstabelec",
              danfeNFCe->ViaConsumidor ? "Via Consumidor" : "Via Estabelecimento");
  }

  std::string mensagem;
  if (NFe != nullptr && !NFe->infNFe.ID.empty()) {
    const TNFe& nfe = *NFe;
    const TIde& ide = nfe.Ide;
    const TProcNFe& proc = nfe.procNFe;
    if (danfeNFe != nullptr && danfeNFe->ExibeResumoCanhoto) {
      d.SetText("ResumoCanhoto",
                !danfeNFe->TextoResumoCanhoto.empty()
                    ? danfeNFe->TextoResumoCanhoto
                    : "Emissão: " + data(ide.dEmi) + "  Dest/Reme: " + nfe.Dest.xNome +
                          "  Valor Total: " + duasCasas(nfe.Total.ICMSTot.vNF.toDouble()));
    }
    const bool cancelada =
        owner_.Cancelada || (!proc.nProt.empty() && cstatCancelamento(proc.cStat));
    if (ide.tpAmb == taHomologacao) {
      if (ide.tpEmis == teNormal || ide.tpEmis == teOffLine) {
        // A cancelled note says so in homologation too.
        mensagem = "NFe sem Valor Fiscal - HOMOLOGAÇÃO";
        if (cancelada) mensagem += "\n\rNF-e CANCELADA";
      } else if (cstatCancelamento(proc.cStat)) {
        mensagem = "NFe sem Valor Fiscal - HOMOLOGAÇÃO \n\rNFe em Contingência - CANCELADA";
      } else {
        mensagem = "NFe sem Valor Fiscal - HOMOLOGAÇÃO\n\rNFe em Contingência";
      }
    } else if (ide.tpEmis == teNormal || ide.tpEmis == teSCAN || ide.tpEmis == teDPEC ||
               ide.tpEmis == teOffLine) {
      if (cancelada) {
        mensagem = "NFe Cancelada";
      } else if (cstatDenegacao(proc.cStat)) {
        mensagem = "NFe denegada pelo Fisco";
      } else if (owner_.Protocolo.empty() && proc.nProt.empty()) {
        mensagem = "NFe sem Autorização de Uso da SEFAZ";
      } else if (ide.tpImp == tiSimplificado) {
        mensagem = "EMISSÃO NORMAL";
      }
    }
    carregarProtocolo(d);
    d.SetInteger("QtdeItens", nfe.Det.Count());
  }
  if (!mensagem.empty()) mensagem += "\n\r";
  if (componente != nullptr) mensagem += componente->MarcaDaguaMSG;
  d.SetText("Mensagem0", mensagem);

  d.SetText("LogoExpandido", owner_.ExpandeLogoMarca ? "1" : "0");
  d.SetText("Sistema", owner_.Sistema.empty() ? std::string(kCreditoPadrao) : owner_.Sistema);
  d.SetText("Usuario", owner_.Usuario.empty() ? std::string() : " - " + owner_.Usuario);
  d.SetText("Fax", owner_.Fax.empty() ? std::string() : " - FAX " + owner_.Fax);
  d.SetText("Site", owner_.Site);
  d.SetText("Email", owner_.Email);
  d.SetText("Desconto", danfeNFe != nullptr && danfeNFe->ImprimeDescPorPercentual ? "%" : "VALOR");
  d.SetText("TotalLiquido", owner_.ImprimeTotalLiquido ? "LÍQUIDO" : "TOTAL");
  d.SetInteger("LinhasPorPagina", 0);
  d.SetText("ExpandirDadosAdicionaisAuto",
            componente != nullptr && componente->ExpandirDadosAdicionaisAuto ? "S" : "N");
  d.SetText("sDisplayFormat", "###,###,###,##0.%.*d");
  const TCasasDecimais& casas = owner_.CasasDecimais();
  d.SetInteger("iFormato", casas.Formato);
  d.SetText("Mask_qCom", casas.MaskqCom);
  d.SetText("Mask_vUnCom", casas.MaskvUnCom);
  d.SetInteger("Casas_qCom", casas.qCom());
  d.SetInteger("Casas_vUnCom", casas.vUnCom());
  if (danfeNFCe != nullptr) d.SetInteger("ImprimeDescAcrescItem", danfeNFCe->ImprimeDescAcrescItem);
  if (!owner_.Logo.empty()) {
    d.SetText("Imagem", owner_.Logo);
    d.SetBytes("LogoCarregado", bytesDoArquivo(owner_.Logo).value_or(owner_.Logo));
  }
  d.Post();
}

void TFiscalNFeFRClass::CarregaCalculoImposto() {
  DanfeDataset& d = DataSet("CalculoImposto");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TNFe& nfe = *NFe;
  const TICMSTot& t = nfe.Total.ICMSTot;
  const std::pair<const char*, Money> totais[] = {
      {"VBC", t.vBC},
      {"VICMS", t.vICMS},
      {"VBCST", t.vBCST},
      {"VST", t.vST},
      {"VProd", t.vProd},
      {"VFrete", t.vFrete},
      {"VSeg", t.vSeg},
      {"VDesc", t.vDesc},
      {"vICMSDeson", t.vICMSDeson},
      {"VII", t.vII},
      {"VIPI", t.vIPI},
      {"VPIS", t.vPIS},
      {"VCOFINS", t.vCOFINS},
      {"VOutro", t.vOutro},
      {"VNF", t.vNF},
      {"VTotTrib", t.vTotTrib},
      {"VFCP", t.vFCP},
      {"VFCPST", t.vFCPST},
      {"VFCPSTRet", t.vFCPSTRet},
      {"VIPIDevol", t.vIPIDevol},
  };
  d.Append();
  for (const auto& [campo, valor] : totais)
    d.SetFloat(campo, valor.toDouble());
  // The amount due is the note's total, and what was paid the sum of its payments.
  d.SetFloat("ValorApagar", t.vNF.toDouble());
  Money pago;
  for (int i = 0; i < nfe.pag.Count(); ++i)
    pago += nfe.pag.Items(i).vPag;
  d.SetFloat("vTotPago", pago.toDouble());
  if (const auto* danfeNFe = dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_)) {
    d.SetFloat("VTribPerc", danfeNFe->ManterVTribPerc(t.vTotTrib.toDouble(), t.vProd.toDouble(),
                                                      t.vNF.toDouble()));
  }
  if (!owner_.FonteTributos.empty()) {
    d.SetText("VTribFonte", "(Fonte: " + owner_.FonteTributos + ")");
  }
  if (nfe.pag.vTroco > Money()) {
    d.SetFloat("vTroco", nfe.pag.vTroco.toDouble());
  } else if (const auto* nfce = dynamic_cast<const TFiscalNFeDANFCEClass*>(&owner_)) {
    d.SetFloat("vTroco", nfce->vTroco.toDouble());
  }
  d.Post();
}

void TFiscalNFeFRClass::CarregaTransportador() {
  DanfeDataset& d = DataSet("Transportador");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TTransp& transp = NFe->Transp;
  d.Append();
  d.SetText("ModFrete",
            ModalidadeFreteToDescricao(transp.modFrete, DblToVersaoDF(NFe->infNFe.Versao()).value));
  d.SetText("CNPJCPF", MaskCNPJOrCPF(transp.Transporta.CNPJCPF));
  d.SetText("XNome", transp.Transporta.xNome);
  d.SetText("IE", transp.Transporta.IE);
  d.SetText("XEnder", transp.Transporta.xEnder);
  d.SetText("XMun", NormalizaMunicipio(transp.Transporta.xMun));
  d.SetText("UF", transp.Transporta.UF);
  d.Post();
}

void TFiscalNFeFRClass::CarregaVeiculo() {
  DanfeDataset& d = DataSet("Veiculo");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TveicTransp& veiculo = NFe->Transp.veicTransp;
  d.Append();
  d.SetText("PLACA", veiculo.placa);
  d.SetText("UF", veiculo.UF);
  d.SetText("RNTC", veiculo.RNTC);
  d.Post();
}

void TFiscalNFeFRClass::CarregaVolumes() {
  DanfeDataset& d = DataSet("Volumes");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TVolCollection& volumes = NFe->Transp.Vol;
  for (int i = 0; i < volumes.Count(); ++i) {
    const TVolCollectionItem& vol = volumes.Items(i);
    d.Append();
    d.SetFloat("QVol", static_cast<double>(vol.qVol));
    d.SetText("Esp", vol.esp);
    d.SetText("Marca", vol.marca);
    d.SetText("NVol", vol.nVol);
    d.SetFloat("PesoL", vol.pesoL.toDouble());
    d.SetFloat("PesoB", vol.pesoB.toDouble());
    d.Post();
  }
}

void TFiscalNFeFRClass::CarregaDuplicatas() {
  DanfeDataset& d = DataSet("Duplicatas");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const auto* danfeNFe = dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_);
  if (danfeNFe == nullptr) return;
  const TNFe& nfe = *NFe;
  if (danfeNFe->ExibeCampoFatura && nfe.Ide.indPag == ipVista && nfe.infNFe.Versao() < 3.10) {
    return;
  }
  for (int i = 0; i < nfe.Cobr.Dup.Count(); ++i) {
    const TDupCollectionItem& dup = nfe.Cobr.Dup.Items(i);
    d.Append();
    d.SetText("NDup", dup.nDup);
    d.SetText("DVenc", data(dup.dVenc));
    d.SetFloat("VDup", dup.vDup.toDouble());
    d.SetText("ChaveNFe", nfe.infNFe.ID);
    d.Post();
  }
}

void TFiscalNFeFRClass::CarregaISSQN() {
  DanfeDataset& d = DataSet("ISSQN");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TISSQNtot& iss = NFe->Total.ISSQNtot;
  d.Append();
  d.SetFloat("vSERV", iss.vServ.toDouble());
  d.SetFloat("vBC", iss.vBC.toDouble());
  d.SetFloat("vISS", iss.vISS.toDouble());
  d.SetFloat("vDescIncond", iss.vDescIncond.toDouble());
  d.SetFloat("vISSRet", iss.vISSRet.toDouble());
  d.Post();
}

void TFiscalNFeFRClass::CarregaFatura() {
  DanfeDataset& d = DataSet("Fatura");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const auto* danfeNFe = dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_);
  if (danfeNFe == nullptr || !danfeNFe->ExibeCampoFatura) return;
  const TNFe& nfe = *NFe;
  const bool layout400 = nfe.infNFe.Versao() >= 4.0;
  const TFat& fat = nfe.Cobr.Fat;
  d.Append();
  d.SetInteger("iForma", nfe.Ide.indPag);
  if (layout400) {
    d.SetText("Pagamento", "DADOS DA FATURA");
  } else if (nfe.Ide.indPag == ipVista) {
    d.SetText("Pagamento", "PAGAMENTO À VISTA");
  } else if (nfe.Ide.indPag == ipPrazo) {
    d.SetText("Pagamento", "PAGAMENTO A PRAZO");
  } else if (nfe.Ide.indPag == ipOutras) {
    d.SetText("Pagamento", "OUTROS");
  }
  if (!fat.nFat.empty()) {
    d.SetText("nFat", fat.nFat);
    d.SetFloat("vOrig", fat.vOrig.toDouble());
    d.SetFloat("vDesc", fat.vDesc.toDouble());
    d.SetFloat("vLiq", fat.vLiq.toDouble());
  }
  if (fat.nFat.empty() && (layout400 || nfe.Ide.indPag == ipOutras)) {
    d.Cancel();
  } else {
    d.Post();
  }
}

template <typename Local>
void TFiscalNFeFRClass::carregarLocal(std::string_view nome, const Local& local) {
  DanfeDataset& d = DataSet(nome);
  d.CreateDataSet();
  if (local.xLgr.empty()) return;
  d.Append();
  d.SetText("CNPJ", MaskCNPJOrCPF(local.CNPJCPF));
  d.SetText("XLgr", local.xLgr);
  d.SetText("Nro", local.nro);
  d.SetText("XCpl", local.xCpl);
  d.SetText("XBairro", local.xBairro);
  d.SetText("CMun", std::to_string(local.cMun));
  d.SetText("XMun", NormalizaMunicipio(local.xMun));
  d.SetText("UF", local.UF);
  d.SetText("XNome", local.xNome);
  d.SetText("CEP", cep(local.CEP));
  d.SetText("XPais", local.xPais);
  d.SetText("Fone", MaskPhone(local.fone, ""));
  d.SetText("IE", local.IE);
  d.Post();
}

void TFiscalNFeFRClass::CarregaLocalRetirada() {
  if (NFe == nullptr) return DataSet("LocalRetirada").CreateDataSet();
  carregarLocal("LocalRetirada", NFe->Retirada);
}

void TFiscalNFeFRClass::CarregaLocalEntrega() {
  if (NFe == nullptr) return DataSet("LocalEntrega").CreateDataSet();
  carregarLocal("LocalEntrega", NFe->Entrega);
}

void TFiscalNFeFRClass::CarregaInformacoesAdicionais() {
  DanfeDataset& d = DataSet("InformacoesAdicionais");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TNFe& nfe = *NFe;
  std::string texto;
  if (const auto* danfeNFe = dynamic_cast<const TFiscalNFeDANFEClass*>(&owner_)) {
    texto = danfeNFe->ManterDocreferenciados(nfe) + danfeNFe->ManterInfAdFisco(nfe) +
            danfeNFe->ManterObsFisco(nfe) + danfeNFe->ManterProcreferenciado(nfe) +
            danfeNFe->ManterInfContr(nfe) + danfeNFe->ManterInfCompl(nfe);
    // The contingency statement starts a line of its own, not glued to the last word.
    const std::string contingencia = danfeNFe->ManterContingencia(nfe);
    const std::string ate = trimText(texto);
    if (!contingencia.empty() && !ate.empty() && ate.back() != ';') texto += ";";
    texto += contingencia;
  } else {
    texto = owner_.ManterInfAdFisco(nfe) + owner_.ManterObsFisco(nfe) +
            owner_.ManterProcreferenciado(nfe) + owner_.ManterInfContr(nfe) +
            owner_.ManterInfCompl(nfe);
  }
  d.Append();
  if (trimText(texto).empty()) {
    d.SetText("OBS", "");
    d.SetInteger("LinhasOBS", 0);
  } else {
    std::string obs;
    for (const std::string& linha : SplitQuoted(';', texto))
      obs += linha + "\r\n";
    d.SetText("OBS", obs);
    d.SetInteger("LinhasOBS", 1);
  }
  d.Post();
}

void TFiscalNFeFRClass::CarregaPagamento() {
  DanfeDataset& d = DataSet("Pagamento");
  d.CreateDataSet();
  if (NFe == nullptr) return;
  const TpagCollection& pagamentos = NFe->pag;
  for (int i = 0; i < pagamentos.Count(); ++i) {
    const TpagCollectionItem& pag = pagamentos.Items(i);
    d.Append();
    d.SetText("tPag", FormaPagamentoToDescricao(pag.tPag));
    d.SetFloat("vPag", pag.vPag.toDouble());
    d.SetText("CNPJ", MaskCNPJ(pag.CNPJ));
    d.SetText("tBand", BandeiraCartaoToDescricao(pag.tBand));
    d.SetText("cAut", pag.cAut);
    d.Post();
  }
  const auto* nfce = dynamic_cast<const TFiscalNFeDANFCEClass*>(&owner_);
  if (nfce != nullptr && nfce->vTroco > Money()) {
    d.Append();
    d.SetText("tPag", "Troco R$");
    d.SetFloat("vPag", nfce->vTroco.toDouble());
    d.Post();
  }
}

void TFiscalNFeFRClass::CarregaDadosEventos() {
  DanfeDataset& d = DataSet("Eventos");
  d.ClearFields();
  const Campo campos[] = {
      {"DescricaoTipoEvento", T::Texto, 150},
      {"Modelo", T::Texto, 2},
      {"Serie", T::Texto, 3},
      {"Numero", T::Texto, 9},
      {"MesAno", T::Texto, 5},
      {"Barras", T::Texto, 44},
      {"ChaveAcesso", T::Texto, 60},
      {"cOrgao", T::Inteiro, 0},
      {"tpAmb", T::Texto, 100},
      {"dhEvento", T::DataHora, 0},
      {"TipoEvento", T::Texto, 6},
      {"DescEvento", T::Texto, 100},
      {"nSeqEvento", T::Inteiro, 0},
      {"versaoEvento", T::Texto, 10},
      {"cStat", T::Inteiro, 0},
      // 255, the schema's size: 100 cut the authority's reason.
      {"xMotivo", T::Texto, 255},
      {"nProt", T::Texto, 20},
      {"dhRegEvento", T::DataHora, 0},
      {"xJust", T::Blob, 0},
      {"xCondUso", T::Blob, 0},
      {"xCorrecao", T::Blob, 0},
  };
  for (const Campo& campo : campos)
    d.AddField(campo.nome, campo.tipo, campo.tamanho);
  if (Evento == nullptr) return;
  const auto trecho = [](const std::string& chave, std::size_t inicio, std::size_t tamanho) {
    return inicio < chave.size() ? chave.substr(inicio, tamanho) : std::string();
  };
  for (int i = 0; i < Evento->Evento.Count(); ++i) {
    const TInfEventoCollectionItem& item = Evento->Evento.Items(i);
    const TInfEvento& inf = item.InfEvento;
    const std::string& chave = inf.chNFe;
    d.Append();
    d.SetText("DescricaoTipoEvento", TInfEvento::DescricaoTipoEvento(inf.tpEvento));
    d.SetText("Modelo", trecho(chave, 20, 2));
    d.SetText("Serie", trecho(chave, 22, 3));
    d.SetText("Numero", trecho(chave, 25, 9));
    d.SetText("MesAno", trecho(chave, 4, 2) + "/" + trecho(chave, 2, 2));
    d.SetText("Barras", chave);
    d.SetText("ChaveAcesso", FormatarChaveAcesso(chave));
    d.SetInteger("cOrgao", inf.cOrgao());
    d.SetText("tpAmb", inf.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL");
    d.SetDateTime("dhEvento", inf.dhEvento);
    d.SetText("TipoEvento", inf.TipoEvento());
    d.SetText("DescEvento", inf.DescEvento());
    d.SetInteger("nSeqEvento", inf.nSeqEvento);
    d.SetText("versaoEvento", inf.versaoEvento);
    d.SetInteger("cStat", item.RetInfEvento.cStat);
    d.SetText("xMotivo", item.RetInfEvento.xMotivo);
    d.SetText("nProt", item.RetInfEvento.nProt);
    d.SetDateTime("dhRegEvento", item.RetInfEvento.dhRegEvento);
    if (inf.tpEvento == teCCe) {
      std::string condicoes = ReplaceAllAnsi(inf.detEvento.xCondUso(), "com: I", "com:\r I");
      condicoes = ReplaceAllAnsi(condicoes, ";", ";\r");
      d.SetBytes("xCondUso", condicoes);
      d.SetBytes("xCorrecao", ReplaceAllAnsi(inf.detEvento.xCorrecao, ";", "\r"));
    } else {
      d.SetBytes("xJust", inf.detEvento.xJust);
    }
    d.Post();
  }
}

void TFiscalNFeFRClass::CarregaDadosInutilizacao() {
  CarregaParametros();
  DanfeDataset& d = DataSet("Inutilizacao");
  d.ClearFields();
  const Campo campos[] = {
      {"ID", T::Texto, 44},
      {"CNPJ", T::Texto, 20},
      {"nProt", T::Texto, 20},
      {"Modelo", T::Inteiro, 0},
      {"Serie", T::Inteiro, 0},
      {"Ano", T::Inteiro, 0},
      {"nNFIni", T::Inteiro, 0},
      {"nNFFin", T::Inteiro, 0},
      // 255, the schema's sizes: 50 cut the justification and the authority's reason.
      {"xJust", T::Texto, 255},
      {"versao", T::Texto, 20},
      {"TpAmb", T::Texto, 32},
      {"verAplic", T::Texto, 20},
      {"cStat", T::Inteiro, 0},
      {"xMotivo", T::Texto, 255},
      {"cUF", T::Texto, 2},
      {"dhRecbto", T::DataHora, 0},
  };
  for (const Campo& campo : campos)
    d.AddField(campo.nome, campo.tipo, campo.tamanho);
  if (Inutilizacao == nullptr) return;
  const DadosInutilizacao& inut = *Inutilizacao;
  d.Append();
  d.SetText("ID", KeepDigits(inut.Id));
  d.SetText("CNPJ", MaskCNPJ(inut.CNPJ));
  d.SetText("nProt", inut.nProt);
  d.SetInteger("Modelo", inut.Modelo);
  d.SetInteger("Serie", inut.Serie);
  d.SetInteger("Ano", inut.ano);
  d.SetInteger("nNFIni", inut.nNFIni);
  d.SetInteger("nNFFin", inut.nNFFin);
  d.SetText("xJust", inut.xJust);
  d.SetText("versao", inut.versao);
  d.SetText("TpAmb", inut.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL");
  d.SetText("verAplic", inut.verAplic);
  d.SetInteger("cStat", inut.cStat);
  d.SetText("xMotivo", inut.xMotivo);
  d.SetText("cUF", CodigoUFToSiglaUF(inut.cUF));
  d.SetDateTime("dhRecbto", inut.dhRecbto);
  d.Post();
}

}  // namespace fiscal
