/*
 * Turns a command line into one operation of the NF-e component, and its outcome into text lines
 * and an exit code. Executar finds the command, builds an Ambiente from the INI file and hands it
 * over; a built-in command checks its parameters, loads notes if it works on a file, calls the
 * component and prints what the component holds afterwards. An Ambiente lives for a single
 * command, so notes, answers and changed settings do not carry over to the next. Failures travel
 * as exceptions, ErroDeUso for a wrong command line and std::exception for the rest, and become
 * messages and exit codes in Executar.
 */
#include "tools/emissor_cli/cli.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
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

// Nothing ties this text to the table in comandos(), so a command added or changed there needs its
// line changed here by hand. The text ends in a line break because Executar writes the lines of
// the additional commands straight after it.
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
    "                             inutiliza uma faixa de números\n"
    "  cancelar <xml> <justificativa>  cancela a nota do arquivo\n"
    "  cce <xml> <seq> <texto>    envia a carta de correção número <seq> da nota do arquivo\n"
    "  cadastro <UF> <doc>        consulta o cadastro de contribuintes por IE, CNPJ ou CPF\n"
    "  csc consultar|novo|revogar <idCsc> <codigoCsc>\n"
    "                             administra o CSC da NFC-e da raiz do CNPJ do certificado\n"
    "  distribuicao <cnpj> <ultNSU>  documentos de interesse do CNPJ a partir do último NSU\n"
    "  servicos --uf <UF> --ambiente 1|2 --modelo 55|65 [--versao <V>]\n"
    "                             endereços dos serviços da UF após os redirecionamentos\n"
    "  servicos --secoes          as seções da tabela de serviços\n"
    "  (servicos também sem --config: a tabela embutida ou FiscalNFeServicos.ini do programa)\n";

// A value on one line: line breaks become " | ".
std::string umaLinha(std::string_view texto) {
  std::string linha;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r' || texto[i] == '\n') {
      // CR LF is one break: skipping the LF here keeps it from giving a second separator.
      if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      // A break at the very end of the text adds nothing, so "a\r\nb\n" becomes "a | b".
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
  // The members are built in the order of their declaration, ini and nfe empty and then danfe,
  // before the body fills them from the file. If the body throws, the members are destroyed again
  // and the command does not run.
  Ambiente(const std::string& arquivoConfiguracao,
           std::unique_ptr<fiscal::TFiscalDFeDANFeReport> danfeDoComando)
      : danfe(danfeDoComando ? std::move(danfeDoComando)
                             : std::make_unique<fiscal::TFiscalNFeDANFEClass>()) {
    if (!fs::is_regular_file(arquivoConfiguracao))
      throw std::runtime_error("Arquivo de configuração não encontrado: " + arquivoConfiguracao);
    ini = fiscal::IniStore::fromFile(arquivoConfiguracao);
    nfe.Configuracoes().LerIni(ini);
    // A library the file does not name is the program's working choice: the certificate from
    // its file or from the store by serial number, libcurl, our signer.
    fiscal::TGeralConfNFe& geral = nfe.Configuracoes().Geral();
    // These defaults have to come after LerIni, since only then is it known which libraries the
    // file left at none.
    if (geral.SSLCryptLib() == fiscal::cryNone) geral.SetSSLCryptLib(fiscal::cryWinCrypt);
    if (geral.SSLHttpLib() == fiscal::httpNone) geral.SetSSLHttpLib(fiscal::httpWinHttp);
    if (geral.SSLXmlSignLib() == fiscal::xsNone) geral.SetSSLXmlSignLib(fiscal::xsLibXml2);
    // The folder's current value is passed as the default, so a file without the key leaves it
    // unchanged.
    nfe.SSL().PastaCertificados =
        ini.readString("DFe", "PastaCertificados", nfe.SSL().PastaCertificados);
    LerIniDANFE(ini, *danfe);
    danfe->SetFiscalNFe(&nfe);
  }

  // Loads the file: an XML text (several notes allowed) or, with `aceitaIni`, a note in the INI
  // form; notes loaded before stay.
  void carregar(const std::string& arquivo, bool aceitaIni) {
    const std::string conteudo = fiscal::readFileContent(arquivo);
    // The three bytes of the UTF-8 byte order mark are skipped along with the blanks, so a marked
    // XML file is still recognised by its "<". With an empty or blank file inicio is npos, and the
    // file is treated as not being XML.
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

  // Keep danfe declared after nfe: members are destroyed in reverse order, and danfe was given the
  // address of nfe.
  fiscal::IniStore ini;
  TFiscalNFe nfe;
  std::unique_ptr<fiscal::TFiscalDFeDANFeReport> danfe;  // destroyed first, unlinking itself
};

std::string estado(const NotaFiscal& nota) {
  // The order of the tests decides the answer: a note with a protocol number is "processada"
  // whatever its signature, and the original XML matters only for a note without protocol or seal.
  if (!nota.NFe().procNFe.nProt.empty()) return "processada";
  if (nota.Selada()) return "assinada";
  return nota.XMLOriginal().empty() ? "preenchida" : "gerada";
}

int assinar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 2) throw ErroDeUso{"assinar pede <entrada> e <saida>"};
  ambiente.carregar(parametros[0], true);
  fiscal::TNotasFiscais& notas = ambiente.nfe.NotasFiscais();
  // There is one output file, so an input with two or more notes is refused before anything is
  // signed. An input with none has already thrown in carregar.
  if (notas.Count() != 1)
    throw std::runtime_error("O arquivo deve conter uma NF-e; contém " +
                             std::to_string(notas.Count()));
  NotaFiscal& nota = notas.Items(0);
  // The signed note goes to <saida> alone: the component's own copy (the input's file, for a
  // note read from XML) is not written.
  ambiente.nfe.Configuracoes().Arquivos().Salvar = false;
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
  // One refused note makes the exit code 1, but the loop goes on so that the notes after it still
  // get their lines.
  bool todas = true;
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal& nota = notas.Items(i);
    saida << "chave=" << nota.NumID();
    try {
      nota.Validar();
      saida << " valida=sim\n";
    } catch (const fiscal::EFiscalDFeException& erro) {
      // The component's own exception type is taken as the verdict on this note; an exception of
      // another type leaves the loop and ends the command in Executar.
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
  // The answer is 0 whatever state the notes are in: this command reports and does not judge. A
  // file without notes has already thrown in carregar.
  return kSucesso;
}

// "chNFe=... cStat=... nProt=... xMotivo=..." (the text last: it holds blanks).
void escreverSituacao(std::ostream& saida, std::string_view chave, int cStat,
                      std::string_view nProt, std::string_view xMotivo) {
  // An empty key or protocol leaves its whole field out, so a caller without them gets a line that
  // starts at cStat. The key brings its own trailing blank, and a caller that writes fields ahead
  // of this line, as recibo does, must end them with one too.
  if (!chave.empty()) saida << "chNFe=" << chave << " ";
  saida << "cStat=" << cStat;
  if (!nProt.empty()) saida << " nProt=" << nProt;
  saida << " xMotivo=" << umaLinha(xMotivo) << "\n";
}

// Converts a whole parameter or refuses it. std::stoi stops at the first character that is no
// digit, so the stop position is compared with the length: "12" stops at 2 of 2 and passes, "12a"
// stops at 2 of 3 and is refused. Empty text and values too large for an int throw inside stoi and
// are refused through fim = 0. The range is not checked, so "-1" passes.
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
  // Executar has to run first: cStat and xMotivo are read from the service object after the call.
  const bool emOperacao = servico.Executar();
  escreverSituacao(saida, {}, servico.cStat, {}, servico.xMotivo);
  return emOperacao ? kSucesso : kFalha;
}

int enviar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  bool sincrono = false;
  std::vector<std::string> arquivos;
  // The option is recognised at any position among the files. Any other word is taken as a file
  // name, a misspelt option included.
  for (const std::string& parametro : parametros) {
    if (parametro == "--sincrono")
      sincrono = true;
    else
      arquivos.push_back(parametro);
  }
  if (arquivos.empty()) throw ErroDeUso{"enviar pede ao menos um <xml>"};
  // carregar adds to the notes already loaded, so the files end up in one list and go out as one
  // batch. An exception in one of them ends the command before anything is sent.
  for (const std::string& arquivo : arquivos)
    ambiente.carregar(arquivo, false);
  const std::string lote = fiscal::DateTimeCompactText(fiscal::SystemClock().now());
  // Written ahead of the send, so the batch number is in the output even if Enviar throws.
  saida << "lote=" << lote << "\n";
  ambiente.nfe.Enviar(lote, false, sincrono);
  const std::string& reciboDoLote = ambiente.nfe.WebServices().Enviar().Recibo;
  if (!reciboDoLote.empty()) saida << "recibo=" << reciboDoLote << "\n";
  fiscal::TNotasFiscais& notas = ambiente.nfe.NotasFiscais();
  bool todas = true;
  for (int i = 0; i < notas.Count(); ++i) {
    const NotaFiscal& nota = notas.Items(i);
    // The result needs every note confirmed, yet each note gets its line: with two notes confirmed
    // and one rejected, three lines are written and the exit code is 1.
    todas = todas && nota.Confirmada();
    escreverSituacao(saida, nota.NumID(), nota.cStat(), nota.NFe().procNFe.nProt, nota.Msg());
  }
  return todas ? kSucesso : kFalha;
}

int recibo(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"recibo pede <nRec>"};
  fiscal::TNFeRecibo& servico = ambiente.nfe.WebServices().Recibo();
  // The number has to be set before Executar, which takes no argument and works from the service's
  // own fields.
  servico.Recibo = parametros[0];
  const bool processado = servico.Executar();
  // Ends in a blank without a line break, because the batch's answer continues on the same line.
  // The protocols of the single notes follow on lines of their own.
  saida << "nRec=" << servico.NFeRetorno().nRec << " ";
  escreverSituacao(saida, {}, servico.cStat, {}, servico.xMotivo);
  const fiscal::TProtDFeCollection& protocolos = servico.NFeRetorno().ProtDFe;
  for (int i = 0; i < protocolos.Count(); ++i) {
    const fiscal::TProtDFeCollectionItem& protocolo = protocolos.Items(i);
    escreverSituacao(saida, protocolo.chDFe, protocolo.cStat, protocolo.nProt, protocolo.xMotivo);
  }
  // The exit code follows the answer about the batch; a rejected note among its protocols does not
  // change it.
  return processado ? kSucesso : kFalha;
}

int consultar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"consultar pede <chave>"};
  ambiente.nfe.Consultar(parametros[0]);
  const fiscal::TNFeConsulta& consulta = ambiente.nfe.WebServices().Consulta();
  escreverSituacao(saida, consulta.NFeChave(), consulta.cStat, consulta.Protocolo, consulta.Msg);
  // The result is judged by the status code, not by what Consultar returns. A cancelled note was
  // found just as a processed one was, so both answer 0.
  return TFiscalNFe::CstatProcessado(consulta.cStat) || TFiscalNFe::CstatCancelada(consulta.cStat)
             ? kSucesso
             : kFalha;
}

int inutilizar(Ambiente& ambiente, const std::vector<std::string>& parametros,
               std::ostream& saida) {
  if (parametros.size() != 6)
    throw ErroDeUso{"inutilizar pede <cnpj> <ano> <serie> <ini> <fim> <justificativa>"};
  // The justification comes last on the command line but second in this call. The numbers are
  // converted while the arguments are evaluated, so a wrong one throws ErroDeUso before the
  // component is called.
  ambiente.nfe.Inutilizar(parametros[0], parametros[5], inteiro(parametros[1], "ano"),
                          inteiro(parametros[2], "serie"), inteiro(parametros[3], "ini"),
                          inteiro(parametros[4], "fim"));
  const fiscal::TNFeInutilizacao& inutilizacao = ambiente.nfe.WebServices().Inutilizacao();
  saida << "arquivo=" << inutilizacao.NomeArquivo << "\n";
  escreverSituacao(saida, {}, inutilizacao.cStat, inutilizacao.Protocolo, inutilizacao.xMotivo);
  // Reached when Inutilizar returns without throwing; cStat is printed above but not tested here.
  return kSucesso;
}

// The batch number of an event send: day, hour, minute and second of now (ddhhnnss).
int loteDeEvento() {
  // The first six characters are the year and month, and dropping them keeps the number within an
  // int: the largest value, day 31 at 23:59:59, is 31235959. A leading zero is lost in the
  // conversion, so day 5 at 14:25:09 gives 5142509. Two sends within the same second get the same
  // number.
  return std::stoi(fiscal::DateTimeCompactText(fiscal::SystemClock().now()).substr(6));
}

// The registration of each event of the last send, and its processed event's file.
void escreverEventos(Ambiente& ambiente, std::ostream& saida) {
  // This list belongs to the component and describes its latest event send, so call this after
  // Cancelamento or EnviarCartaCorrecao.
  const fiscal::TInfEventoCollection& eventos = ambiente.nfe.EventoNFe().Evento;
  for (int i = 0; i < eventos.Count(); ++i) {
    const fiscal::TInfEventoCollectionItem& evento = eventos.Items(i);
    // An event without a file name skips this line but still gets its answer line below.
    if (!evento.RetInfEvento.NomeArquivo.empty())
      saida << "arquivo=" << evento.RetInfEvento.NomeArquivo << "\n";
    escreverSituacao(saida, evento.InfEvento.chNFe, evento.RetInfEvento.cStat,
                     evento.RetInfEvento.nProt, evento.RetInfEvento.xMotivo);
  }
}

int cancelar(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 2) throw ErroDeUso{"cancelar pede <xml> e <justificativa>"};
  ambiente.carregar(parametros[0], false);
  // The call carries no key: the notes loaded just above decide what is cancelled.
  const bool registrado = ambiente.nfe.Cancelamento(parametros[1], loteDeEvento());
  // Written before the exit code is chosen, so an event that was not registered also shows its
  // code and reason.
  escreverEventos(ambiente, saida);
  return registrado ? kSucesso : kFalha;
}

int cartaCorrecao(Ambiente& ambiente, const std::vector<std::string>& parametros,
                  std::ostream& saida) {
  if (parametros.size() != 3) throw ErroDeUso{"cce pede <xml>, <seq> e <texto>"};
  // Converted before the file is loaded, so a wrong number is reported as a usage error without
  // reading the note.
  const int sequencia = inteiro(parametros[1], "seq");
  ambiente.carregar(parametros[0], false);
  // Items(0) exists because carregar throws when no note was loaded. If the file holds several
  // notes, the letter is for the first.
  const NotaFiscal& nota = ambiente.nfe.NotasFiscais().Items(0);
  fiscal::TInfEventoCollection& cartas = ambiente.nfe.CartaCorrecao().CCe.Evento;
  // Leaves the new letter as the single event in the list that is about to be sent.
  cartas.Clear();
  fiscal::TInfEvento& carta = cartas.New().InfEvento;
  carta.chNFe = nota.NumID();
  // The event is issued in the name of the note's own issuer, so no CNPJ is asked for on the
  // command line.
  carta.CNPJ = nota.NFe().Emit.CNPJCPF;
  carta.dhEvento = fiscal::SystemClock().now();
  carta.nSeqEvento = sequencia;
  carta.detEvento.xCorrecao = parametros[2];
  const bool registrada = ambiente.nfe.EnviarCartaCorrecao(loteDeEvento());
  escreverEventos(ambiente, saida);
  return registrada ? kSucesso : kFalha;
}

int cadastro(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 2) throw ErroDeUso{"cadastro pede <UF> e <doc>"};
  fiscal::TNFeConsultaCadastro& consulta = ambiente.nfe.WebServices().ConsultaCadastro();
  consulta.UF = parametros[0];
  const std::string digitos = fiscal::KeepDigits(parametros[1]);
  // The number of digits decides the kind of document, whatever punctuation was typed: 14 is a
  // CNPJ, 11 a CPF, and any other count is taken as an IE. The IE is passed on as typed, not as
  // digits, so letters in it are kept.
  if (digitos.size() == 14)
    consulta.SetCNPJ(digitos);
  else if (digitos.size() == 11)
    consulta.SetCPF(digitos);
  else
    consulta.SetIE(parametros[1]);
  const bool encontrado = consulta.Executar();
  escreverSituacao(saida, {}, consulta.cStat, {}, consulta.xMotivo);
  const fiscal::TInfCadCollection& cadastros = consulta.RetConsCad().InfCad;
  // encontrado is part of the loop condition so that a query that failed prints its answer line
  // and no taxpayers.
  for (int i = 0; encontrado && i < cadastros.Count(); ++i) {
    const fiscal::TInfCadCollectionItem& item = cadastros.Items(i);
    saida << "IE=" << item.IE << " CNPJ=" << item.CNPJ << " CPF=" << item.CPF
          << " cSit=" << item.cSit << " xNome=" << umaLinha(item.xNome) << "\n";
  }
  return encontrado ? kSucesso : kFalha;
}

int csc(Ambiente& ambiente, const std::vector<std::string>& parametros, std::ostream& saida) {
  // An empty command line gives an empty operation, which matches no branch below and ends in the
  // usage error.
  const std::string operacao = parametros.empty() ? std::string() : parametros[0];
  fiscal::TpcnIndOperacao indicador = fiscal::ioConsultaCSC;
  int id = 0;
  std::string codigo;
  // The operation is matched together with its number of parameters, so "novo" with an extra word
  // or "revogar" without its code is refused before the certificate is loaded. The id and code
  // keep their defaults, 0 and empty, except when revoking.
  if (operacao == "consultar" && parametros.size() == 1) {
    indicador = fiscal::ioConsultaCSC;
  } else if (operacao == "novo" && parametros.size() == 1) {
    indicador = fiscal::ioNovoCSC;
  } else if (operacao == "revogar" && parametros.size() == 3) {
    indicador = fiscal::ioRevogaCSC;
    id = inteiro(parametros[1], "idCsc");
    codigo = parametros[2];
  } else {
    throw ErroDeUso{"csc pede consultar, novo, ou revogar <idCsc> <codigoCsc>"};
  }
  // The security code is the NFC-e's.
  ambiente.nfe.Configuracoes().Geral().SetModeloDF(fiscal::moNFCe);
  // CertCNPJ is read from the certificate, so loading has to come first.
  ambiente.nfe.SSL().CarregarCertificadoSeNecessario();
  // The first eight digits of a CNPJ are the root that a company's branches share. substr(0, 8)
  // does not throw on a shorter or empty text; it passes on what there is.
  const std::string raiz = fiscal::KeepDigits(ambiente.nfe.SSL().CertCNPJ()).substr(0, 8);
  ambiente.nfe.AdministrarCSC(raiz, indicador, id, codigo);
  const fiscal::TRetAdmCSCNFCe& resposta =
      ambiente.nfe.WebServices().AdministrarCSCNFCe().retAdmCSCNFCe();
  escreverSituacao(saida, {}, resposta.cStat, {}, resposta.xMotivo);
  for (int i = 0; i < resposta.dadosCsc.Count(); ++i) {
    const fiscal::TRetdadosCscCollectionItem& dados = resposta.dadosCsc.Items(i);
    if (dados.idCsc != 0)
      saida << "idCsc=" << dados.idCsc << " codigoCsc=" << dados.codigoCsc << "\n";
  }
  return kSucesso;
}

int distribuicao(Ambiente& ambiente, const std::vector<std::string>& parametros,
                 std::ostream& saida) {
  if (parametros.size() != 2) throw ErroDeUso{"distribuicao pede <cnpj> e <ultNSU>"};
  // The state comes from the configuration, since the command has no parameter for it. The CNPJ
  // may be typed with punctuation, while the NSU is handed over as text exactly as typed, leading
  // zeros included.
  ambiente.nfe.DistribuicaoDFePorUltNSU(ambiente.nfe.Configuracoes().WebServices().UFCodigo(),
                                        fiscal::KeepDigits(parametros[0]), parametros[1]);
  const fiscal::TDistribuicaoDFe& servico = ambiente.nfe.WebServices().DistribuicaoDFe();
  const fiscal::TRetDistDFeInt& resposta = servico.retDistDFeInt();
  saida << "ultNSU=" << resposta.ultNSU << " maxNSU=" << resposta.maxNSU << " ";
  // The text is taken from the service's Msg, not from the xMotivo of the answer, while the code
  // comes from the answer.
  escreverSituacao(saida, {}, resposta.cStat, {}, servico.Msg);
  for (const std::string& arquivo : servico.ListaArqs)
    saida << "arquivo=" << arquivo << "\n";
  return kSucesso;
}

constexpr std::string_view kUsoServicos =
    "servicos pede --uf <UF> --ambiente 1|2 --modelo 55|65 [--versao <V>], ou --secoes";

// The layout version of the text, "4.00" when empty; refused unless it is a layout's.
double versaoDeLeiaute(const std::string& texto) {
  if (texto.empty()) return 4.00;
  const double versao = TFiscalNFe::TextoToVersao(texto);
  // The versions are compared as formatted texts because a decimal such as 3.10 has no exact
  // binary value, and two doubles meant to be equal might differ in their last bits.
  for (const double conhecida : {2.00, 3.00, 3.10, 4.00})
    if (TFiscalNFe::VersaoToTexto(versao) == TFiscalNFe::VersaoToTexto(conhecida)) return versao;
  // A runtime_error and not ErroDeUso, so an unknown version answers exit code 1 without the usage
  // text.
  throw std::runtime_error("Versão desconhecida: " + texto);
}

// Every service of the table's section of a state, environment and model, after the "Usar"
// redirections, as "servico=endereco" at the layout version asked for; for the NFC-e also the
// QR-code and query addresses the component puts on a note. A service the table lacks at that
// version ends the command with its message, after the lines of those it has.
int servicos(TFiscalNFe& nfe, const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() == 1 && parametros[0] == "--secoes") {
    // The table has to be loaded before its section names can be listed.
    nfe.CarregarParamsServicos();
    for (const std::string& secao : nfe.ServicosStore().sections())
      saida << secao << "\n";
    return kSucesso;
  }
  std::map<std::string, std::string, std::less<>> opcoes;
  // Options are read in pairs of name and value. The bounds test stands before the read of
  // parametros[i + 1], so with "--uf SP --modelo" the third word, at index 2, is refused because
  // index 3 does not exist. emplace answers false for a name already stored, which refuses a
  // repeated option.
  for (std::size_t i = 0; i < parametros.size(); i += 2) {
    const std::string& nome = parametros[i];
    if ((nome != "--uf" && nome != "--ambiente" && nome != "--modelo" && nome != "--versao") ||
        i + 1 >= parametros.size() || !opcoes.emplace(nome, parametros[i + 1]).second)
      throw ErroDeUso{std::string(kUsoServicos)};
  }
  const std::string uf = fiscal::upperAscii(opcoes["--uf"]);
  // operator[] creates a missing option as an empty text, so an absent required option fails the
  // test below and an absent --versao takes the default. These references stay valid when later
  // look-ups insert entries, as a std::map does not move its elements.
  const std::string& ambienteTexto = opcoes["--ambiente"];
  const std::string& modelo = opcoes["--modelo"];
  if (uf.empty() || (ambienteTexto != "1" && ambienteTexto != "2") ||
      (modelo != "55" && modelo != "65"))
    throw ErroDeUso{std::string(kUsoServicos)};
  const fiscal::TpcnTipoAmbiente ambiente =
      ambienteTexto == "1" ? fiscal::taProducao : fiscal::taHomologacao;
  const std::string nomeModelo = modelo == "55" ? "NFe" : "NFCe";
  const double versao = versaoDeLeiaute(opcoes["--versao"]);

  std::string primeiroErro;
  const auto escrever = [&](const std::string& servico, const std::function<std::string()>& ler) {
    try {
      // The address is fetched before anything is written, so a service that throws leaves no
      // partial line.
      const std::string endereco = ler();
      saida << servico << "=" << endereco << "\n";
    } catch (const fiscal::EFiscalDFeException& erro) {
      // The first message is the one reported: if the second and third services both fail, the
      // second's message ends the command.
      if (primeiroErro.empty()) primeiroErro = erro.what();
    }
  };
  for (const std::string& servico : nfe.ServicosDaSessao(nomeModelo, uf, ambiente)) {
    // These two are left to the block after the loop, which asks the component for them by state
    // code.
    if (servico == "URL-QRCode" || servico == "URL-ConsultaNFCe") continue;
    // The lambda refers to the loop's variables, which is sound because escrever calls it at once
    // and does not keep it.
    escrever(servico,
             [&] { return nfe.LerEnderecoDeParams(nomeModelo, uf, ambiente, servico, versao); });
  }
  // For a state text that yields no positive code the two NFC-e lines are left out, without an
  // error from this block.
  if (const int codigoUF = fiscal::SiglaUFToCodigoUF(uf); modelo == "65" && codigoUF > 0) {
    escrever("URL-QRCode", [&] { return nfe.EnderecoQRCode(codigoUF, ambiente, versao); });
    escrever("URL-ConsultaNFCe",
             [&] { return nfe.GetURLConsultaNFCe(codigoUF, ambiente, versao); });
  }
  if (!primeiroErro.empty()) throw std::runtime_error(primeiroErro);
  return kSucesso;
}

using Comando = std::function<int(Ambiente&, const std::vector<std::string>&, std::ostream& saida)>;

const std::map<std::string, Comando, std::less<>>& comandos() {
  // Built on the first call and kept, so iterators from separate calls belong to the same map and
  // can be compared, as Executar does. servicos takes the bare component because it also runs
  // without a configuration; the lambda adapts it to the signature of the others.
  static const std::map<std::string, Comando, std::less<>> tabela = {
      {"assinar", assinar},
      {"validar", validar},
      {"notas", listar},
      {"status", status},
      {"enviar", enviar},
      {"recibo", recibo},
      {"consultar", consultar},
      {"inutilizar", inutilizar},
      {"cancelar", cancelar},
      {"cce", cartaCorrecao},
      {"cadastro", cadastro},
      {"csc", csc},
      {"distribuicao", distribuicao},
      {"servicos", [](Ambiente& ambiente, const std::vector<std::string>& parametros,
                      std::ostream& saida) { return servicos(ambiente.nfe, parametros, saida); }},
  };
  return tabela;
}

}  // namespace

int Executar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros,
             const ComandosAdicionais& adicionais) {
  try {
    // Without --config the command runs on a component with its default settings and no Ambiente.
    // After --config it goes through the table like the others and uses the configured component.
    if (!argumentos.empty() && argumentos[0] == "servicos") {
      TFiscalNFe nfe;
      return servicos(nfe, std::vector<std::string>(argumentos.begin() + 1, argumentos.end()),
                      saida);
    }
    // The size test also covers the reads of argumentos[1], the INI file, and argumentos[2], the
    // command; its parameters start at index 3 and may be none.
    if (argumentos.size() < 3 || argumentos[0] != "--config")
      throw ErroDeUso{"informe --config <ini> e um comando"};
    const std::vector<std::string> parametros(argumentos.begin() + 3, argumentos.end());
    // Built-in commands are looked up first, so an additional command cannot replace one by using
    // its name.
    const auto comando = comandos().find(argumentos[2]);
    if (comando != comandos().end()) {
      // Built once the command is known, so an unknown command is a usage error even when the
      // configuration file does not exist.
      Ambiente ambiente(argumentos[1], nullptr);
      return comando->second(ambiente, parametros, saida);
    }
    const auto adicional = adicionais.find(argumentos[2]);
    if (adicional == adicionais.end()) throw ErroDeUso{"comando desconhecido: " + argumentos[2]};
    const ComandoAdicional& extra = adicional->second;
    // criarDANFE runs before the constructor opens the configuration file, so an ErroDeUso about
    // the parameters comes ahead of a missing file. When it is not given, the null pointer makes
    // Ambiente create the plain report.
    Ambiente ambiente(argumentos[1], extra.criarDANFE ? extra.criarDANFE(parametros) : nullptr);
    return extra.executar(ambiente.nfe, *ambiente.danfe, ambiente.ini, parametros, saida);
  } catch (const ErroDeUso& erro) {
    // ErroDeUso does not derive from std::exception, so it needs this handler of its own; the one
    // below would not catch it.
    erros << "erro=" << erro.mensagem << "\n" << kUsoTexto;
    for (const auto& [nome, extra] : adicionais)
      erros << extra.uso << "\n";
    return kUso;
  } catch (const std::exception& erro) {
    // Messages may span several lines; joining them keeps the error to a single "erro=" line.
    erros << "erro=" << umaLinha(erro.what()) << "\n";
    return kFalha;
  }
}

}  // namespace emissorcli
