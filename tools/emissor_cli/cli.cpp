#include "tools/emissor_cli/cli.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/dfe/services/web_services.h"
#include "tools/emissor_cli/danfe_ini.h"

namespace emissorcli {

namespace {

namespace fs = std::filesystem;
using fiscal::NotaFiscal;
using fiscal::TFiscalNFe;

constexpr std::string_view kUsoTexto =
    "uso: emissor-cli --config <ini> <comando>\n"
    "  assinar <entrada> <saida>  assina a nota (XML ou forma INI) e grava o XML assinado\n"
    "  validar <xml>              valida cada nota do arquivo contra o seu schema\n"
    "  notas <xml>                uma linha por nota: chave, estado e cStat\n"
    "  status                     situação do serviço da autoridade\n"
    "  enviar [--sincrono] <xml>...  envia as notas num lote e aplica a resposta\n"
    "  recibo <nRec>              resultado de um lote pelo recibo\n"
    "  consultar <chave>          situação de uma NF-e pela chave\n"
    "  inutilizar <cnpj> <ano> <serie> <ini> <fim> <justificativa>\n"
    "                             inutiliza uma faixa de números\n";

// A value on one line: line breaks become " | ".
std::string umaLinha(std::string_view texto) {
  std::string linha;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r' || texto[i] == '\n') {
      if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      if (i + 1 < texto.size()) linha += " | ";
      continue;
    }
    linha += texto[i];
  }
  return linha;
}

// The component, its DANFE and its notes, configured by the tool's INI file.
class Ambiente {
 public:
  Ambiente(const std::string& arquivoConfiguracao,
           std::unique_ptr<fiscal::TFiscalDFeDANFeReport> danfeDoComando)
      : danfe(danfeDoComando ? std::move(danfeDoComando)
                             : std::make_unique<fiscal::TFiscalNFeDANFEClass>()) {
    if (!fs::is_regular_file(arquivoConfiguracao))
      throw std::runtime_error("Arquivo de configuração não encontrado: " + arquivoConfiguracao);
    ini = fiscal::IniStore::fromFile(arquivoConfiguracao);
    nfe.Configuracoes().LerIni(ini);
    nfe.SSL().PastaCertificados =
        ini.readString("DFe", "PastaCertificados", nfe.SSL().PastaCertificados);
    LerIniDANFE(ini, *danfe);
    danfe->SetFiscalNFe(&nfe);
  }

  // Loads the file: an XML text (several notes allowed) or, with `aceitaIni`, a note in the INI
  // form; notes loaded before stay.
  void carregar(const std::string& arquivo, bool aceitaIni) {
    const std::string conteudo = fiscal::readFileContent(arquivo);
    const auto inicio = conteudo.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (inicio != std::string::npos && conteudo[inicio] == '<')
      nfe.NotasFiscais().LoadFromFile(arquivo, false);
    else if (aceitaIni)
      nfe.NotasFiscais().LoadFromIni(conteudo);
    else
      throw std::runtime_error("O arquivo não contém XML: " + arquivo);
    if (nfe.NotasFiscais().Count() == 0)
      throw std::runtime_error("Nenhuma NF-e encontrada em " + arquivo);
  }

  fiscal::IniStore ini;
  TFiscalNFe nfe;
  std::unique_ptr<fiscal::TFiscalDFeDANFeReport> danfe;  // destroyed first, unlinking itself
};

std::string estado(const NotaFiscal& nota) {
  if (!nota.NFe().procNFe.nProt.empty()) return "processada";
  if (nota.Selada()) return "assinada";
  return nota.XMLOriginal().empty() ? "preenchida" : "gerada";
}

int assinar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 2) throw ErroDeUso{"assinar pede <entrada> e <saida>"};
  ambiente.carregar(parametros[0], true);
  fiscal::TNotasFiscais& notas = ambiente.nfe.NotasFiscais();
  if (notas.Count() != 1)
    throw std::runtime_error("O arquivo deve conter uma NF-e; contém " +
                             std::to_string(notas.Count()));
  NotaFiscal& nota = notas.Items(0);
  nota.Assinar();
  fiscal::WriteTextFile(parametros[1], nota.XMLAssinado(), false, false, true);
  saida << "chave=" << nota.NumID() << "\n"
        << "arquivo=" << parametros[1] << "\n";
  return kSucesso;
}

int validar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"validar pede <xml>"};
  ambiente.carregar(parametros[0], false);
  fiscal::TNotasFiscais& notas = ambiente.nfe.NotasFiscais();
  bool todas = true;
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal& nota = notas.Items(i);
    saida << "chave=" << nota.NumID();
    try {
      nota.Validar();
      saida << " valida=sim\n";
    } catch (const fiscal::EFiscalDFeException& erro) {
      todas = false;
      saida << " valida=nao erro=" << umaLinha(erro.what()) << "\n";
    }
  }
  return todas ? kSucesso : kFalha;
}

int listar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"notas pede <xml>"};
  ambiente.carregar(parametros[0], false);
  fiscal::TNotasFiscais& notas = ambiente.nfe.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) {
    const NotaFiscal& nota = notas.Items(i);
    saida << "chave=" << nota.NumID() << " estado=" << estado(nota) << " cStat=" << nota.cStat()
          << "\n";
  }
  return kSucesso;
}

// "chNFe=... cStat=... nProt=... xMotivo=..." (the text last: it holds blanks).
void escreverSituacao(std::ostream& saida, std::string_view chave, int cStat,
                      std::string_view nProt, std::string_view xMotivo) {
  if (!chave.empty()) saida << "chNFe=" << chave << " ";
  saida << "cStat=" << cStat;
  if (!nProt.empty()) saida << " nProt=" << nProt;
  saida << " xMotivo=" << umaLinha(xMotivo) << "\n";
}

int inteiro(const std::string& texto, const char* nome) {
  std::size_t fim = 0;
  int valor = 0;
  try {
    valor = std::stoi(texto, &fim);
  } catch (const std::exception&) {
    fim = 0;
  }
  if (fim == 0 || fim != texto.size()) throw ErroDeUso{std::string(nome) + " deve ser um número"};
  return valor;
}

int status(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (!parametros.empty()) throw ErroDeUso{"status não tem parâmetros"};
  fiscal::TNFeStatusServico& servico = ambiente.nfe.WebServices().StatusServico();
  const bool emOperacao = servico.Executar();
  escreverSituacao(saida, {}, servico.cStat, {}, servico.xMotivo);
  return emOperacao ? kSucesso : kFalha;
}

int enviar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  bool sincrono = false;
  std::vector<std::string> arquivos;
  for (const std::string& parametro : parametros) {
    if (parametro == "--sincrono")
      sincrono = true;
    else
      arquivos.push_back(parametro);
  }
  if (arquivos.empty()) throw ErroDeUso{"enviar pede ao menos um <xml>"};
  for (const std::string& arquivo : arquivos)
    ambiente.carregar(arquivo, false);
  const std::string lote = fiscal::DateTimeCompactText(fiscal::SystemClock().now());
  saida << "lote=" << lote << "\n";
  ambiente.nfe.Enviar(lote, false, sincrono);
  const std::string& reciboDoLote = ambiente.nfe.WebServices().Enviar().Recibo;
  if (!reciboDoLote.empty()) saida << "recibo=" << reciboDoLote << "\n";
  fiscal::TNotasFiscais& notas = ambiente.nfe.NotasFiscais();
  bool todas = true;
  for (int i = 0; i < notas.Count(); ++i) {
    const NotaFiscal& nota = notas.Items(i);
    todas = todas && nota.Confirmada();
    escreverSituacao(saida, nota.NumID(), nota.cStat(), nota.NFe().procNFe.nProt, nota.Msg());
  }
  return todas ? kSucesso : kFalha;
}

int recibo(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"recibo pede <nRec>"};
  fiscal::TNFeRecibo& servico = ambiente.nfe.WebServices().Recibo();
  servico.Recibo = parametros[0];
  const bool processado = servico.Executar();
  saida << "nRec=" << servico.NFeRetorno().nRec << " ";
  escreverSituacao(saida, {}, servico.cStat, {}, servico.xMotivo);
  const fiscal::TProtDFeCollection& protocolos = servico.NFeRetorno().ProtDFe;
  for (int i = 0; i < protocolos.Count(); ++i) {
    const fiscal::TProtDFeCollectionItem& protocolo = protocolos.Items(i);
    escreverSituacao(saida, protocolo.chDFe, protocolo.cStat, protocolo.nProt, protocolo.xMotivo);
  }
  return processado ? kSucesso : kFalha;
}

int consultar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"consultar pede <chave>"};
  ambiente.nfe.Consultar(parametros[0]);
  const fiscal::TNFeConsulta& consulta = ambiente.nfe.WebServices().Consulta();
  escreverSituacao(saida, consulta.NFeChave(), consulta.cStat, consulta.Protocolo, consulta.Msg);
  return TFiscalNFe::CstatProcessado(consulta.cStat) || TFiscalNFe::CstatCancelada(consulta.cStat)
             ? kSucesso
             : kFalha;
}

int inutilizar(Ambiente& ambiente, const std::vector<std::string>& parametros,
               std::ostream& saida) {
  if (parametros.size() != 6)
    throw ErroDeUso{"inutilizar pede <cnpj> <ano> <serie> <ini> <fim> <justificativa>"};
  ambiente.nfe.Inutilizar(parametros[0], parametros[5], inteiro(parametros[1], "ano"),
                          inteiro(parametros[2], "serie"), inteiro(parametros[3], "ini"),
                          inteiro(parametros[4], "fim"));
  const fiscal::TNFeInutilizacao& inutilizacao = ambiente.nfe.WebServices().Inutilizacao();
  saida << "arquivo=" << inutilizacao.NomeArquivo << "\n";
  escreverSituacao(saida, {}, inutilizacao.cStat, inutilizacao.Protocolo, inutilizacao.xMotivo);
  return kSucesso;
}

using Comando = std::function<int(Ambiente&, const std::vector<std::string>&, std::ostream& saida)>;

const std::map<std::string, Comando, std::less<>>& comandos() {
  static const std::map<std::string, Comando, std::less<>> tabela = {
      {"assinar", assinar},     {"validar", validar},       {"notas", listar},
      {"status", status},       {"enviar", enviar},         {"recibo", recibo},
      {"consultar", consultar}, {"inutilizar", inutilizar},
  };
  return tabela;
}

}  // namespace

int Executar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros,
             const ComandosAdicionais& adicionais) {
  try {
    if (argumentos.size() < 3 || argumentos[0] != "--config")
      throw ErroDeUso{"informe --config <ini> e um comando"};
    const std::vector<std::string> parametros(argumentos.begin() + 3, argumentos.end());
    const auto comando = comandos().find(argumentos[2]);
    if (comando != comandos().end()) {
      Ambiente ambiente(argumentos[1], nullptr);
      return comando->second(ambiente, parametros, saida);
    }
    const auto adicional = adicionais.find(argumentos[2]);
    if (adicional == adicionais.end()) throw ErroDeUso{"comando desconhecido: " + argumentos[2]};
    const ComandoAdicional& extra = adicional->second;
    Ambiente ambiente(argumentos[1], extra.criarDANFE ? extra.criarDANFE(parametros) : nullptr);
    return extra.executar(ambiente.nfe, *ambiente.danfe, ambiente.ini, parametros, saida);
  } catch (const ErroDeUso& erro) {
    erros << "erro=" << erro.mensagem << "\n" << kUsoTexto;
    for (const auto& [nome, extra] : adicionais)
      erros << extra.uso << "\n";
    return kUso;
  } catch (const std::exception& erro) {
    erros << "erro=" << umaLinha(erro.what()) << "\n";
    return kFalha;
  }
}

}  // namespace emissorcli
