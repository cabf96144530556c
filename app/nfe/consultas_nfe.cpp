#include "app/nfe/consultas_nfe.h"

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/nfe/execucao.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/component/notas_fiscais.h"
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

int inteiro(const QString& texto) {
  bool ok = false;
  const int valor = texto.trimmed().toInt(&ok);
  if (!ok)
    throw fiscal::EConvertError("'" + texto.toStdString() + "' is not a valid integer value");
  return valor;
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
    nfe.NotasFiscais().Clear();
    if (arquivo.isEmpty()) {
      dialogs_.showMessage(q("É necessário selecionar o arquivo XML!"));
      return e.recusa(q("É necessário selecionar o arquivo XML!"));
    }
    nfe.NotasFiscais().LoadFromFile(arquivo.toStdString());
    e.estagio("consulta");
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
    fiscal::TNFeRecibo& servico = nfe.WebServices().Recibo();
    servico.Recibo = recibo.trimmed().toStdString();
    servico.Executar();
    // The batch's situation, then each of its notes'.
    resposta = frase("Recibo " + servico.Recibo, servico.cStat, servico.xMotivo, {}, {});
    const fiscal::TProtDFeCollection& notas = servico.NFeRetorno().ProtDFe;
    for (int i = 0; i < notas.Count(); ++i) {
      const fiscal::TProtDFeCollectionItem& nota = notas.Items(i);
      resposta +=
          "\n" + frase("NF-e " + nota.chDFe, nota.cStat, nota.xMotivo, nota.nProt, nota.dhRecbto);
    }
    return Resultado::feito();
  });
}

InutilizacaoNFe::InutilizacaoNFe(DadosEmissao& dados, TDmFiscal& fiscal, DialogService& dialogs,
                                 int idEmpresa)
    : dados_(dados), fiscal_(fiscal), dialogs_(dialogs), idEmpresa_(idEmpresa) {}

Resultado InutilizacaoNFe::Abre() {
  return aplica(dados_, dialogs_, idEmpresa_);
}

Resultado InutilizacaoNFe::Inutiliza(const FaixaInutilizacao& f, std::string& resposta) {
  Execucao e("Enviar Informações", dialogs_);
  return e.roda([&]() -> Resultado {
    e.estagio("campos");
    for (const QString* campo :
         {&f.cnpj, &f.modelo, &f.serie, &f.ano, &f.inicio, &f.fim, &f.justificativa}) {
      if (campo->trimmed().isEmpty()) {
        dialogs_.showMessage(q("Todos os campos do formulário devem ser preenchidos!"));
        return e.recusa(q("Todos os campos do formulário devem ser preenchidos!"));
      }
    }
    const int ano = inteiro(f.ano);
    const int modelo = inteiro(f.modelo);
    const int serie = inteiro(f.serie);
    const int inicio = inteiro(f.inicio);
    const int fim = inteiro(f.fim);

    // The numbering moves past the range: the numbers between the next one and the range would
    // be left without a note and without a voiding.
    e.estagio("faixa");
    fiscal::TFiscalNFe& nfe = fiscal_.FiscalNFe1;
    const int ambiente = nfe.Configuracoes().WebServices().Ambiente == fiscal::taProducao ? 1 : 2;
    const int proximo =
        dados_.numeroNFe(idEmpresa_, QString::number(modelo), ambiente).value_or(0) + 1;
    if (inicio > proximo &&
        dialogs_.messageBox(
            q("Os números %1 a %2 ficarão sem uso. Confirma?").arg(proximo).arg(inicio - 1),
            q("Confirmação"), MessageIcon::question, MessageButtons::yesNo) != MessageAnswer::yes) {
      return e.recusa();
    }

    e.estagio("inutilizacao");
    fiscal::TWebServices& servicos = nfe.WebServices();
    servicos.Inutiliza(f.cnpj.toStdString(), f.justificativa.toStdString(), ano, modelo, serie,
                       inicio, fim);
    const fiscal::TNFeInutilizacao& resultado = servicos.Inutilizacao();
    resposta =
        frase("Números " + std::to_string(inicio) + " a " + std::to_string(fim) + " da série " +
                  std::to_string(serie) + ", modelo " + std::to_string(modelo),
              resultado.cStat, resultado.xMotivo, resultado.Protocolo, resultado.dhRecbto);

    e.estagio("numeracao");
    dados_.avancaNumeroNFe(idEmpresa_, QString::number(modelo), ambiente, fim);
    return Resultado::feito();
  });
}

}  // namespace app::nfe
