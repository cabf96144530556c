/*
 * Runs the operator's requests to the tax authority: the query of a note from its XML file, the
 * query of a batch receipt, and the voiding of a range of note numbers. Each action reports its
 * stages to an Execucao, ends in a Resultado and hands the text to show back through `resposta`.
 * They work on the same FiscalNFe1 component, whose notes and service objects outlive an action,
 * so leftovers are cleared before use. Voiding is the long path: form fields, local records, the
 * operator's consent, the service, and last the stored record.
 */
#include "app/nfe/consultas_nfe.h"

#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/nfe/execucao.h"
#include "app/nfe/falha_de_comunicacao.h"
#include "app/nfe/tabela_de_servicos.h"
#include "app/routines/nfe_autorizada.h"
#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/nfe_respostas.h"
#include "fiscal/dfe/services/web_services.h"

namespace app::nfe {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Applies the configuration; a refused one is shown.
Resultado aplica(DadosEmissao& dados, DialogService& dialogs, int idEmpresa) {
  Execucao e("Abrir", dialogs);
  return e.roda([&] {
    e.estagio("configuracao");
    // Only a refused configuration is handled here; another exception leaves the lambda and is
    // left to Execucao.
    try {
      dados.aplicaConfiguracao(idEmpresa);
    } catch (const EConfiguracaoFiscal& erro) {
      dialogs.showMessage(q(erro.what()));
      return e.recusa(q(erro.what()));
    }
    return Resultado::feito();
  });
}

// The answer as the operator reads it: "<assunto>: <motivo> (situação <cStat>)." and, when the
// answer carries one, "Protocolo <número>, de dd/mm/aaaa às hh:mm:ss.".
std::string frase(const std::string& assunto, int cStat, const std::string& motivo,
                  const std::string& protocolo, fiscal::DateTime data) {
  // For example "Recibo 123", 104 and "Lote processado" without a protocol give "Recibo 123: Lote
  // processado (situação 104)." The date is written only along with a protocol, and an empty date
  // is left out.
  std::string texto = assunto + ": " + motivo + " (situação " + std::to_string(cStat) + ").";
  if (!protocolo.empty()) {
    texto += " Protocolo " + protocolo;
    if (!data.isEmpty()) {
      texto += ", de " + formatDateTimeMask(q("dd/mm/yyyy"), data).toStdString() + " às " +
               formatDateTimeMask(q("hh:nn:ss"), data).toStdString();
    }
    texto += ".";
  }
  return texto;
}

// A field of digits alone (no sign, no blanks inside).
std::optional<long long> digitos(const QString& texto) {
  const QString t = texto.trimmed();
  // Twelve digits cannot overflow toLongLong, and callers check the range before casting to int. "
  // 007 " gives 7, while "-5" and "1 2" give nothing. The comparison below also refuses digits of
  // other scripts, which QChar::isDigit would accept.
  if (t.isEmpty() || t.size() > 12) return std::nullopt;
  for (const QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  return t.toLongLong();
}

}  // namespace

ConsultasNFe::ConsultasNFe(DadosEmissao& dados, TDmFiscal& fiscal, DialogService& dialogs,
                           int idEmpresa)
    : dados_(dados), fiscal_(fiscal), dialogs_(dialogs), idEmpresa_(idEmpresa) {}

Resultado ConsultasNFe::Abre() {
  return aplica(dados_, dialogs_, idEmpresa_);
}

Resultado ConsultasNFe::ConsultaArquivo(const QString& arquivo, std::string& resposta) {
  Execucao e("Consultar", dialogs_);
  return e.roda([&]() -> Resultado {
    e.estagio("arquivo");
    fiscal::TFiscalNFe& nfe = fiscal_.FiscalNFe1;
    // Notes loaded by an earlier action would otherwise stay beside this one. It happens before
    // the file name is checked, so a refused query also leaves the list empty.
    nfe.NotasFiscais().Clear();
    if (arquivo.isEmpty()) {
      dialogs_.showMessage(q("É necessário selecionar o arquivo XML!"));
      return e.recusa(q("É necessário selecionar o arquivo XML!"));
    }
    nfe.NotasFiscais().LoadFromFile(arquivo.toStdString());
    e.estagio("consulta");
    RelerTabelaDeServicos(nfe);
    nfe.Consultar();
    const fiscal::TNFeConsulta& consulta = nfe.WebServices().Consulta();
    resposta = frase("NF-e " + consulta.NFeChave(), consulta.cStat, consulta.XMotivo,
                     consulta.Protocolo, consulta.DhRecbto);
    return Resultado::feito();
  });
}

Resultado ConsultasNFe::ConsultaRecibo(const QString& recibo, std::string& resposta) {
  Execucao e("Consultar", dialogs_);
  return e.roda([&]() -> Resultado {
    e.estagio("recibo");
    fiscal::TFiscalNFe& nfe = fiscal_.FiscalNFe1;
    nfe.NotasFiscais().Clear();
    if (recibo.isEmpty()) {
      dialogs_.showMessage(q("É necessário informar o numero do recibo!"));
      return e.recusa(q("É necessário informar o numero do recibo!"));
    }
    e.estagio("consulta");
    RelerTabelaDeServicos(nfe);
    // Registered before the request, so the explanation is in place when the request throws.
    e.explicaFalhas([&nfe](const std::exception& erro) {
      return ExplicaFalhaDeComunicacao(erro, nfe.Transporte(),
                                       q("Nada foi alterado; tente de novo em alguns minutos."));
    });
    fiscal::TNFeRecibo& servico = nfe.WebServices().Recibo();
    servico.Recibo = recibo.trimmed().toStdString();
    servico.Executar();
    // The batch's situation, then each of its notes'.
    resposta = frase("Recibo " + servico.Recibo, servico.cStat, servico.xMotivo, {}, {});
    // A processed batch says nothing about its notes: each one has its own status and protocol, so
    // each gets its own line.
    const fiscal::TProtDFeCollection& notas = servico.NFeRetorno().ProtDFe;
    for (int i = 0; i < notas.Count(); ++i) {
      const fiscal::TProtDFeCollectionItem& nota = notas.Items(i);
      resposta +=
          "\n" + frase("NF-e " + nota.chDFe, nota.cStat, nota.xMotivo, nota.nProt, nota.dhRecbto);
    }
    return Resultado::feito();
  });
}

bool OrdemDeServicoSemNFe(int tipoClassificacao, const QString& chave) {
  return tipoClassificacao == 4 && chave.trimmed().isEmpty();
}

// The order of the tests decides. The cancelled flag wins over the status, so "100" with
// `cancelado` set is "Cancelada". A status that is not a number, an empty one included, skips
// every status test and leaves the answer to the classification and the key.
QString SituacaoDaNFe(const QString& chave, const QString& status, bool cancelado,
                      int tipoClassificacao) {
  bool ok = false;
  const int codigo = status.trimmed().toInt(&ok);
  if (cancelado || (ok && app::nfeCancelada(codigo))) return q("Cancelada");
  if (ok && app::nfeAutorizada(codigo)) return q("Autorizada");
  if (ok && (codigo == 110 || codigo == 205 || codigo == 301 || codigo == 302 || codigo == 303))
    return q("Denegada");
  if (ok && (codigo == 103 || codigo == 105)) return q("Em processamento");
  // A number that no test above took is a refusal, so a new status code has to be added above this
  // line to be shown as anything else.
  if (ok) return q("Recusada");
  if (OrdemDeServicoSemNFe(tipoClassificacao, chave)) return q("Ordem de serviço");
  return chave.trimmed().isEmpty() ? q("Não validada") : q("Não enviada");
}

// Returns either the whole range as numbers or the message for the first field that fails, never
// both. It shows nothing and touches no data, so the caller decides what to do with the text. The
// messages quote what was typed, not the converted value.
std::variant<FaixaValidada, QString> ValidaFaixaInutilizacao(const FaixaInutilizacao& f) {
  FaixaValidada faixa;
  // Punctuation is dropped before the check digits are tested, and the bare digits are what the
  // later searches and the request use.
  faixa.cnpj = QString::fromStdString(fiscal::KeepDigits(f.cnpj.toStdString()));
  if (!fiscal::CNPJValido(faixa.cnpj.toStdString()))
    return q("CNPJ inválido: \"%1\". Informe o CNPJ do emitente.").arg(f.cnpj.trimmed());
  const auto modelo = digitos(f.modelo);
  if (!modelo || (*modelo != 55 && *modelo != 65))
    return q("Modelo inválido: \"%1\". Informe 55 (NF-e) ou 65 (NFC-e).").arg(f.modelo.trimmed());
  faixa.modelo = static_cast<int>(*modelo);
  const auto serie = digitos(f.serie);
  // Only the upper bound needs a test, since digitos() accepts no sign.
  if (!serie || *serie > 999)
    return q("Série inválida: \"%1\". Informe um número de 0 a 999.").arg(f.serie.trimmed());
  faixa.serie = static_cast<int>(*serie);
  // The message carries the year's last two digits: 26 and 2026 are the same year.
  const QString ano = f.ano.trimmed();
  const auto anoNumero = digitos(ano);
  // The length is tested on the text because the number loses leading zeros: "026" would pass as
  // 26. Then 2026 % 100 and 26 % 100 both give 26.
  if (!anoNumero || (ano.size() != 2 && ano.size() != 4))
    return q("Ano inválido: \"%1\". Informe o ano com dois dígitos (26) ou quatro (2026).")
        .arg(ano);
  faixa.ano = static_cast<int>(*anoNumero % 100);
  const auto inicio = digitos(f.inicio);
  const auto fim = digitos(f.fim);
  // Each number travels with its typed text so that the message can quote it. The upper limit of
  // 999999999 also makes the casts to int below lossless.
  for (const auto& [numero, texto] : {std::pair{inicio, &f.inicio}, std::pair{fim, &f.fim}}) {
    if (!numero || *numero < 1 || *numero > 999999999)
      return q("Número inválido: \"%1\". Informe números de 1 a 999999999.").arg(texto->trimmed());
  }
  faixa.inicio = static_cast<int>(*inicio);
  faixa.fim = static_cast<int>(*fim);
  if (faixa.inicio > faixa.fim)
    return q("A faixa inicial (%1) é maior que a faixa final (%2). Informe o menor número "
             "primeiro.")
        .arg(faixa.inicio)
        .arg(faixa.fim);
  // Counted without the blanks around it, so padding cannot reach the minimum of 15.
  const qsizetype justificativa = f.justificativa.trimmed().size();
  if (justificativa < 15 || justificativa > 255)
    return q("A justificativa deve ter de 15 a 255 caracteres (tem %1).").arg(justificativa);
  return faixa;
}

// `usados` must not be empty, since the last item is taken off the list; Inutiliza calls this only
// after finding some. With 12 entries, ten are listed and "mais 2" becomes the last item, after
// the "e".
QString DescreveUsados(const std::vector<NumeroUsadoNFe>& usados, int modelo) {
  constexpr std::size_t kListados = 10;
  const QString documento = modelo == 65 ? q("NFC-e") : q("NF-e");
  QStringList itens;
  for (std::size_t i = 0; i < usados.size() && i < kListados; ++i) {
    const NumeroUsadoNFe& u = usados[i];
    const QString situacao = u.situacao == QLatin1String("enviada")
                                 ? q("%1 enviada, à espera da resposta da SEFAZ").arg(documento)
                                 : q("%1 %2").arg(documento, u.situacao);
    // The order is named only when there is one: number 7 sent in order 12 reads "7 (NF-e enviada,
    // à espera da resposta da SEFAZ, pedido 12)".
    itens << (u.idPedido > 0 ? q("%1 (%2, pedido %3)").arg(u.numero).arg(situacao).arg(u.idPedido)
                             : q("%1 (%2)").arg(u.numero).arg(situacao));
  }
  if (usados.size() > kListados) itens << q("mais %1").arg(usados.size() - kListados);
  // A single item has to leave here: the plural sentence would join an empty list before the "e".
  if (usados.size() == 1) return q("o número %1 já foi usado").arg(itens.front());
  const QString ultimo = itens.takeLast();
  return q("os números %1 e %2 já foram usados").arg(itens.join(q(", ")), ultimo);
}

// Gives the protocol and date of a saved voiding answer only when the file proves that exactly
// this range was homologated. Whatever else is found, such as a missing file, another range or a
// refusal, gives nothing, and the caller tries its next file.
std::optional<InutilizacaoGuardada> InutilizacaoHomologadaGuardada(const std::string& arquivo,
                                                                   const FaixaInutilizada& faixa) {
  // A processed voiding is a few kilobytes; anything far larger is not one.
  constexpr std::uintmax_t kMaximo = std::uintmax_t{1024} * 1024;
  std::error_code erro;
  // The error_code form reports a missing file through `erro` instead of throwing, which would end
  // the caller's search through the other files.
  const std::uintmax_t tamanho = std::filesystem::file_size(arquivo, erro);
  if (erro || tamanho == 0 || tamanho > kMaximo) return std::nullopt;
  std::ifstream entrada(arquivo, std::ios::binary);
  std::string texto(static_cast<std::size_t>(tamanho), '\0');
  // The size was taken before opening, so a file that has shrunk since gives a short read and is
  // passed over.
  if (!entrada.read(texto.data(), static_cast<std::streamsize>(texto.size()))) return std::nullopt;
  // Read as the authority's answers are: no network, no DTD, no external entity.
  fiscal::TRetInutNFe lida;
  lida.Leitor.Arquivo = texto;
  if (!lida.LerXml() || lida.cStat != 102) return std::nullopt;
  const fiscal::TpcnTipoAmbiente ambiente =
      faixa.ambiente == 1 ? fiscal::taProducao : fiscal::taHomologacao;
  // Every part of the range's identity must agree, the environment too: the same numbers may have
  // been voided in homologation only, which proves nothing for production.
  if (lida.tpAmb != ambiente || lida.CNPJ != faixa.cnpj.toStdString() ||
      lida.Modelo != faixa.modelo || lida.Serie != faixa.serie || lida.ano != faixa.ano ||
      lida.nNFIni != faixa.inicio || lida.nNFFin != faixa.fim)
    return std::nullopt;
  const QString protocolo = QString::fromStdString(lida.nProt).trimmed();
  // Both are needed, because they are what completes the record in the database.
  if (protocolo.isEmpty() || lida.dhRecbto.isEmpty()) return std::nullopt;
  return InutilizacaoGuardada{protocolo, lida.dhRecbto};
}

InutilizacaoNFe::InutilizacaoNFe(DadosEmissao& dados, TDmFiscal& fiscal, DialogService& dialogs,
                                 int idEmpresa,
                                 std::function<void(std::string_view)> aoIniciarEstagio)
    : dados_(dados),
      fiscal_(fiscal),
      dialogs_(dialogs),
      idEmpresa_(idEmpresa),
      aoIniciarEstagio_(std::move(aoIniciarEstagio)) {}

Resultado InutilizacaoNFe::Abre() {
  return aplica(dados_, dialogs_, idEmpresa_);
}

// Leaves the two numbers and the justification empty; Inutiliza refuses blank fields, so the
// operator has to fill them in. The year goes out with four digits and is shortened during
// validation.
FaixaInutilizacao InutilizacaoNFe::Sugerida(const fiscal::DateTime& hoje) {
  FaixaInutilizacao f;
  f.cnpj = dados_.configuracao().cnpj;
  f.modelo = q("55");
  f.serie = QString::number(kSerieNFe);
  f.ano = QString::number(hoje.parts().year);
  return f;
}

// Everything that can refuse the range from local data runs before the service is called, because
// a homologated voiding is final. The later checks rely on the earlier ones: the searches need the
// validated numbers, and the question about skipped numbers is asked only for a range that is
// otherwise free.
Resultado InutilizacaoNFe::Inutiliza(const FaixaInutilizacao& f, std::string& resposta) {
  Execucao e("Enviar Informações", dialogs_, aoIniciarEstagio_);
  return e.roda([&]() -> Resultado {
    // Shows a refusal and returns it with the same text, so the operator and the Resultado agree.
    const auto recusa = [&](const QString& texto) {
      dialogs_.showMessage(texto);
      return e.recusa(texto);
    };
    e.estagio("campos");
    for (const QString* campo :
         {&f.cnpj, &f.modelo, &f.serie, &f.ano, &f.inicio, &f.fim, &f.justificativa}) {
      if (campo->trimmed().isEmpty())
        return recusa(q("Todos os campos do formulário devem ser preenchidos!"));
    }
    const std::variant<FaixaValidada, QString> validada = ValidaFaixaInutilizacao(f);
    if (const QString* erro = std::get_if<QString>(&validada)) return recusa(*erro);
    const FaixaValidada& faixa = std::get<FaixaValidada>(validada);
    // "o número 7 da série 1, modelo 55", "os números 7 a 9 ...".
    const bool umNumero = faixa.inicio == faixa.fim;
    const QString nomeDaFaixa = q("%1 da série %2, modelo %3")
                                    .arg(NumerosDaFaixa(faixa.inicio, faixa.fim))
                                    .arg(faixa.serie)
                                    .arg(faixa.modelo);
    // Works on a copy and raises only the first letter: "os números 7 a 9" becomes "Os números 7 a
    // 9". The original stays in lower case for use inside sentences.
    const auto maiuscula = [](QString texto) {
      if (!texto.isEmpty()) texto[0] = texto[0].toUpper();
      return texto;
    };

    // A number the authority holds a note of is never voided: it would be refused there, and a
    // note sent meanwhile without an answer may be authorised.
    e.estagio("usados");
    const std::vector<NumeroUsadoNFe> usados =
        dados_.numerosUsados(faixa.cnpj, faixa.modelo, faixa.serie, faixa.inicio, faixa.fim);
    if (!usados.empty())
      return recusa(q("Não é possível inutilizar %1: %2.")
                        .arg(nomeDaFaixa, DescreveUsados(usados, faixa.modelo)));

    // A number voided once is not sent again: the authority would refuse the whole range.
    e.estagio("inutilizadas");
    fiscal::TFiscalNFe& nfe = fiscal_.FiscalNFe1;
    // The voided ranges and the counter are looked up per environment, as production and
    // homologation number separately; the search for used numbers above takes no environment.
    const int ambiente = nfe.Configuracoes().WebServices().Ambiente == fiscal::taProducao ? 1 : 2;
    const std::vector<FaixaInutilizada> inutilizadas = dados_.faixasInutilizadas(
        faixa.cnpj, ambiente, faixa.modelo, faixa.serie, faixa.inicio, faixa.fim);
    if (!inutilizadas.empty())
      return recusa(q("Não é possível inutilizar %1: a SEFAZ já inutilizou %2. Informe só "
                      "números que ainda não foram inutilizados.")
                        .arg(nomeDaFaixa, DescreveFaixasInutilizadas(inutilizadas)));

    // The numbering moves past the range: the numbers between the next one and the range would
    // be left without a note and without a voiding.
    e.estagio("faixa");
    // No stored number counts as 0, so the numbering starts at 1. With 40 stored the next is 41: a
    // range from 45 asks about 41 to 44, one from 42 asks about 41 alone, and one from 41 or lower
    // asks nothing.
    const int proximo =
        dados_.numeroNFe(idEmpresa_, QString::number(faixa.modelo), ambiente).value_or(0) + 1;
    if (faixa.inicio > proximo &&
        dialogs_.messageBox(
            proximo == faixa.inicio - 1 ? q("O número %1 ficará sem uso. Confirma?").arg(proximo)
                                        : q("Os números %1 a %2 ficarão sem uso. Confirma?")
                                              .arg(proximo)
                                              .arg(faixa.inicio - 1),
            q("Confirmação"), MessageIcon::question, MessageButtons::yesNo) != MessageAnswer::yes) {
      // Closing the question counts as a no. There is no text to pass, as the operator has just
      // made the choice.
      return e.recusa();
    }

    e.estagio("inutilizacao");
    RelerTabelaDeServicos(nfe);
    const QString naoInutilizada =
        maiuscula(nomeDaFaixa) +
        (umNumero ? q(" não foi inutilizado; tente de novo em alguns minutos.")
                  : q(" não foram inutilizados; tente de novo em alguns minutos."));
    // The text is captured by value because `e` outlives this lambda's locals, which are gone once
    // an exception has left it. `nfe` refers to the component itself, so a reference is enough.
    e.explicaFalhas([&nfe, naoInutilizada](const std::exception& erro) {
      return ExplicaFalhaDeComunicacao(erro, nfe.Transporte(), naoInutilizada);
    });
    fiscal::TWebServices& servicos = nfe.WebServices();
    // A reference to the component's own service object, so its fields can still be read in the
    // catch block after the call has thrown.
    fiscal::TNFeInutilizacao& resultado = servicos.Inutilizacao();
    resultado.cStat = 0;  // an answer of an earlier voiding is not this one's
    // Filled before the call because the catch block compares saved answers with it. Protocol and
    // date stay unset until an answer supplies them.
    FaixaInutilizada registro;
    registro.idEmpresa = idEmpresa_;
    registro.cnpj = faixa.cnpj;
    registro.ambiente = ambiente;
    registro.modelo = faixa.modelo;
    registro.serie = faixa.serie;
    registro.ano = faixa.ano;
    registro.inicio = faixa.inicio;
    registro.fim = faixa.fim;
    registro.justificativa = f.justificativa.trimmed();
    try {
      servicos.Inutiliza(faixa.cnpj.toStdString(), f.justificativa.toStdString(), faixa.ano,
                         faixa.modelo, faixa.serie, faixa.inicio, faixa.fim);
    } catch (const std::exception&) {
      // The authority answered and refused the range: a verdict, not a failure.
      if (resultado.cStat <= 0 || resultado.cStat == 102) throw;
      // Refused as voided already: when this very range was homologated here and its record
      // was lost (the program stopped before keeping it), the saved answer keeps it now.
      if (resultado.cStat == 563 || resultado.cStat == 256) {
        std::optional<InutilizacaoGuardada> guardada;
        // Stops at the first saved answer that fits this range. When none does, the code falls
        // through to the ordinary refusal message below, since the voiding cannot be proved from
        // here.
        for (const std::string& arquivo : resultado.ProcessadosGuardados()) {
          guardada = InutilizacaoHomologadaGuardada(arquivo, registro);
          if (guardada) break;
        }
        if (guardada) {
          e.estagio("registro");
          registro.protocolo = guardada->protocolo;
          registro.data = guardada->data;
          dados_.registraInutilizacao(registro);
          resposta = (q("A SEFAZ já tinha inutilizado %1 (protocolo %2, de %3 às %4); a "
                        "inutilização foi registrada agora.")
                          .arg(nomeDaFaixa, registro.protocolo,
                               formatDateTimeMask(q("dd/mm/yyyy"), registro.data),
                               formatDateTimeMask(q("hh:nn:ss"), registro.data)))
                         .toStdString();
          return Resultado::feito();
        }
      }
      return recusa(q("A SEFAZ recusou inutilizar %1: %2 (situação %3).")
                        .arg(nomeDaFaixa, q(resultado.xMotivo.c_str()))
                        .arg(resultado.cStat));
    }
    // Drops the article before capitalising: "o número 7 da série 1, modelo 55" becomes "Número 7
    // da série 1, modelo 55", the subject of the sentence.
    resposta = frase(maiuscula(nomeDaFaixa.mid(nomeDaFaixa.indexOf(u' ') + 1)).toStdString(),
                     resultado.cStat, resultado.xMotivo, resultado.Protocolo, resultado.dhRecbto);

    // The range and the counter moved past it (never backwards) in one transaction.
    e.estagio("registro");
    // `resposta` is already filled, so it holds the authority's protocol even if storing the
    // record throws. A retry then finds no local record, is refused as already voided, and can
    // recover the protocol from the saved answer.
    registro.protocolo = q(resultado.Protocolo.c_str());
    registro.data = resultado.dhRecbto;
    dados_.registraInutilizacao(registro);
    return Resultado::feito();
  });
}

}  // namespace app::nfe
