#include "app/net/servicos_cep.h"

#include <QRegularExpression>

#include "fiscal/base/files/ini_store.h"

namespace app {

SoapService servicoCEP() {
  return {QStringLiteral("urn:cepwsdl"), QStringLiteral("ISO-8859-1"),
          QStringLiteral("urn:cepwsdl#%operationName%")};
}

SoapService servicoLogradouro() {
  return {QStringLiteral("urn:CEPIntf-ICEP"), QStringLiteral("utf-8"),
          QStringLiteral("urn:CEPIntf-ICEP#%operationName%")};
}

// ---------------------------------------------------------------------------------------------
// Clients

CepWsdlClient::CepWsdlClient(HttpTransport& transport, const QString& url)
    : soap_(transport, servicoCEP(), url) {}

TConsultaCEP CepWsdlClient::ConsultarCEP(const QString& user, const QString& pass,
                                         const QString& cep) {
  const SoapResult result =
      soap_.call(QStringLiteral("ConsultarCEP"), {{QStringLiteral("user"), user},
                                                  {QStringLiteral("pass"), pass},
                                                  {QStringLiteral("cep"), cep}});
  return {result.value(QStringLiteral("endereco")), result.value(QStringLiteral("bairro")),
          result.value(QStringLiteral("cidade")), result.value(QStringLiteral("uf"))};
}

TObterCEP CepWsdlClient::ObterCEP(const QString& user, const QString& pass, const QString& endereco,
                                  const QString& cidade, const QString& uf, int startrecord) {
  const SoapResult result = soap_.call(
      QStringLiteral("ObterCEP"),
      {{QStringLiteral("user"), user},
       {QStringLiteral("pass"), pass},
       {QStringLiteral("endereco"), endereco},
       {QStringLiteral("cidade"), cidade},
       {QStringLiteral("uf"), uf},
       {QStringLiteral("startrecord"), QString::number(startrecord), QStringLiteral("int")}});
  const auto v = [&result](const char* name) { return result.value(QString::fromLatin1(name)); };
  TObterCEP answer;
  answer.qtdrecords = v("qtdrecords").trimmed().toInt();
  answer.cep_1 = v("cep_1");
  answer.bairro_1 = v("bairro_1");
  answer.endereco_1 = v("endereco_1");
  answer.cep_2 = v("cep_2");
  answer.bairro_2 = v("bairro_2");
  answer.endereco_2 = v("endereco_2");
  answer.cep_3 = v("cep_3");
  answer.bairro_3 = v("bairro_3");
  answer.endereco_3 = v("endereco_3");
  return answer;
}

ICEPClient::ICEPClient(HttpTransport& transport, const QString& url)
    : soap_(transport, servicoLogradouro(), url) {}

QString ICEPClient::LogradourosPorCep(const QString& CEP) {
  return soap_.call(QStringLiteral("LogradourosPorCep"), {{QStringLiteral("CEP"), CEP}}).first;
}

QString ICEPClient::LogradourosPorNome(const QString& Descricao, const QString& UF,
                                       const QString& TotalRegistrosRetorno) {
  return soap_
      .call(QStringLiteral("LogradourosPorNome"),
            {{QStringLiteral("Descricao"), Descricao},
             {QStringLiteral("UF"), UF},
             {QStringLiteral("TotalRegistrosRetorno"), TotalRegistrosRetorno}})
      .first;
}

// ---------------------------------------------------------------------------------------------
// The street service's text

QStringList LinhasResposta(const QString& resposta) {
  QStringList linhas = resposta.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // A final line end closes the last line; it does not start another.
  if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
  return linhas;
}

std::vector<EnderecoLogradouro> LeLogradouros(const QStringList& linhas) {
  static const QString separador = QStringLiteral(" - ");
  std::vector<EnderecoLogradouro> enderecos;
  EnderecoLogradouro atual;
  int campo = 0;  // the field being read, 1 to 5; 0 between addresses
  QString acumulado;
  const auto fechaCampo = [&] {
    if (campo == 0) {
      atual = {};
      campo = 1;
    }
    const QString valor = acumulado.trimmed();
    acumulado.clear();
    switch (campo) {
      case 1:
        atual.CEP = valor;
        break;
      case 2:
        atual.ENDERECO = valor;
        break;
      case 3:
        atual.BAIRRO = valor;
        break;
      case 4:
        atual.CIDADE = valor;
        break;
      default:
        atual.UF = valor;
        break;
    }
    if (++campo == 6) {
      enderecos.push_back(atual);
      campo = 0;
    }
  };
  for (const QString& linha : linhas) {
    qsizetype inicio = 0;
    for (qsizetype fim = linha.indexOf(separador); fim >= 0;
         fim = linha.indexOf(separador, inicio)) {
      acumulado += linha.mid(inicio, fim - inicio);
      fechaCampo();
      inicio = fim + separador.size();
    }
    acumulado += linha.mid(inicio);
    // The end of a line closes the state of its last address; any other field goes on.
    if (campo == 5 && !acumulado.trimmed().isEmpty()) fechaCampo();
  }
  return enderecos;
}

// ---------------------------------------------------------------------------------------------
// Configuration

ConfiguracaoCEP LeConfiguracaoCEP(const std::filesystem::path& configIni) {
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(configIni);
  ConfiguracaoCEP configuracao;
  configuracao.urlCep = QString::fromStdString(ini.readString("CEP", "URL_CEP", "")).trimmed();
  configuracao.urlLogradouro =
      QString::fromStdString(ini.readString("CEP", "URL_LOGRADOURO", "")).trimmed();
  configuracao.caBundle = configIni.parent_path() / "ICP-Brasil.pem";
  return configuracao;
}

ECEPNaoConfigurado::ECEPNaoConfigurado()
    : std::runtime_error("Serviço de consulta de CEP não configurado!") {}

ServicosCEP::ServicosCEP(ConfiguracaoCEP configuracao, HttpTransport& transport)
    : configuracao_(std::move(configuracao)), transport_(transport) {}

std::unique_ptr<cepwsdlPortType> ServicosCEP::GetcepwsdlPortType() const {
  if (configuracao_.urlCep.isEmpty()) throw ECEPNaoConfigurado();
  return std::make_unique<CepWsdlClient>(transport_, configuracao_.urlCep);
}

std::unique_ptr<ICEP> ServicosCEP::GetICEP() const {
  if (configuracao_.urlLogradouro.isEmpty()) throw ECEPNaoConfigurado();
  return std::make_unique<ICEPClient>(transport_, configuracao_.urlLogradouro);
}

// ---------------------------------------------------------------------------------------------
// Searches

namespace {

const char* const kNaoConfigurado = "Serviço de consulta de CEP não configurado!";

}  // namespace

BuscaEndereco BuscaEnderecoPorCEP(const ServicosCEP& servicos, const QString& cep) {
  BuscaEndereco busca;
  if (servicos.configuracao().urlCep.isEmpty()) {
    busca.mensagem = QString::fromUtf8(kNaoConfigurado);
    return busca;
  }
  const TConsultaCEP achado = servicos.GetcepwsdlPortType()->ConsultarCEP({}, {}, cep);
  busca.consultou = true;
  if (!achado.endereco.isEmpty())
    busca.enderecos.push_back({cep, achado.endereco, achado.bairro, achado.cidade, achado.uf});
  return busca;
}

BuscaEndereco BuscaEnderecoPorLogradouro(const ServicosCEP& servicos, const QString& logradouro,
                                         const QString& uf, const QString& quantidade) {
  BuscaEndereco busca;
  if (uf.trimmed().isEmpty()) {
    busca.mensagem = QStringLiteral("É necessário informar a UF!!!");
    return busca;
  }
  if (servicos.configuracao().urlLogradouro.isEmpty()) {
    busca.mensagem = QString::fromUtf8(kNaoConfigurado);
    return busca;
  }
  const QStringList linhas =
      LinhasResposta(servicos.GetICEP()->LogradourosPorNome(logradouro, uf, quantidade));
  busca.consultou = true;
  if (linhas.isEmpty()) {
    busca.mensagem = QStringLiteral("Não foram encontrado dados com as informações passadas!!!");
    return busca;
  }
  busca.enderecos = LeLogradouros(linhas);
  return busca;
}

}  // namespace app
