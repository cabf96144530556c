#include "app/tests/cep_simulator.h"

#include <QRegularExpression>
#include <QStringList>

namespace apptest {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The text of the first element `name` of the request body (in the request's encoding).
QString parametro(const HttpTestRequest& request, const char* name) {
  const bool latin1 = request.header("Content-Type").find("ISO-8859-1") != std::string::npos;
  const QString body =
      latin1 ? QString::fromLatin1(request.body.data(), static_cast<qsizetype>(request.body.size()))
             : QString::fromUtf8(request.body.data(), static_cast<qsizetype>(request.body.size()));
  const QRegularExpression elemento(
      QStringLiteral("<%1(?:\\s[^>]*)?>([^<]*)</%1>").arg(QString::fromLatin1(name)));
  const auto match = elemento.match(body);
  QString valor = match.hasMatch() ? match.captured(1) : QString();
  valor.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return valor;
}

QString digitos(const QString& text) {
  QString only;
  for (const QChar c : text) {
    if (c.isDigit()) only += c;
  }
  return only;
}

QString escapa(const QString& text) {
  return text.toHtmlEscaped();
}

std::string envelope(const QString& encoding, const QString& corpo) {
  const QString xml = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"%1\"?>"
                          "<SOAP-ENV:Envelope "
                          "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                          "<SOAP-ENV:Body>%2</SOAP-ENV:Body></SOAP-ENV:Envelope>")
                          .arg(encoding, corpo);
  if (encoding == QStringLiteral("ISO-8859-1")) {
    const QByteArray bytes = xml.toLatin1();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
  }
  return xml.toStdString();
}

}  // namespace

const char* CepSimulator::kFalha = "Falha simulada do serviço";

const std::vector<EnderecoSimulado>& enderecosSimulados() {
  static const std::vector<EnderecoSimulado> enderecos = {
      {"01310-100", "AVENIDA PAULISTA", "BELA VISTA", "SÃO PAULO", "SP"},
      {"01311-000", "AVENIDA PAULISTA (LADO ÍMPAR)", "BELA VISTA", "SÃO PAULO", "SP"},
      {"06900-000", "AVENIDA ÁGUA-MARINHA", "JARDIM TRIÂNGULO", "EMBU-GUAÇU", "SP"},
      {"20040-020", "RUA DA ASSEMBLEIA", "CENTRO", "RIO DE JANEIRO", "RJ"},
  };
  return enderecos;
}

CepSimulator::CepSimulator(bool tls)
    : server_([this](const HttpTestRequest& request) { return responde(request); }, tls) {}

QString CepSimulator::urlCep() const {
  return QString::fromStdString(server_.url("/wscep.php"));
}

QString CepSimulator::urlLogradouro() const {
  return QString::fromStdString(server_.url("/wscep/wsCEP.exe/soap/ICEP"));
}

void CepSimulator::setFalha(bool falha) {
  const std::lock_guard lock(mutex_);
  falha_ = falha;
}

void CepSimulator::setLeiaute(Leiaute leiaute) {
  const std::lock_guard lock(mutex_);
  leiaute_ = leiaute;
}

HttpTestReply CepSimulator::responde(const HttpTestRequest& request) {
  bool falha = false;
  Leiaute leiaute = Leiaute::umPorLinha;
  {
    const std::lock_guard lock(mutex_);
    falha = falha_;
    leiaute = leiaute_;
  }
  const bool servicoCep = request.target == "/wscep.php";
  const QString encoding = servicoCep ? s("ISO-8859-1") : s("utf-8");
  HttpTestReply reply;
  reply.contentType = "text/xml; charset=" + encoding.toStdString();
  if (falha) {
    reply.status = 500;
    reply.body = envelope(encoding, QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server"
                                                   "</faultcode><faultstring>%1</faultstring>"
                                                   "</SOAP-ENV:Fault>")
                                        .arg(s(kFalha)));
    return reply;
  }
  const std::string action = request.header("SOAPAction");
  if (servicoCep && action == "\"urn:cepwsdl#ConsultarCEP\"") {
    const QString cep = digitos(parametro(request, "cep"));
    EnderecoSimulado achado{"", "", "", "", ""};
    for (const auto& endereco : enderecosSimulados()) {
      if (digitos(s(endereco.cep)) == cep) achado = endereco;
    }
    reply.body = envelope(
        encoding, QStringLiteral("<ns1:ConsultarCEPResponse xmlns:ns1=\"urn:cepwsdl\">"
                                 "<endereco xsi:type=\"xsd:string\">%1</endereco>"
                                 "<bairro xsi:type=\"xsd:string\">%2</bairro>"
                                 "<cidade xsi:type=\"xsd:string\">%3</cidade>"
                                 "<uf xsi:type=\"xsd:string\">%4</uf></ns1:ConsultarCEPResponse>")
                      .arg(escapa(s(achado.endereco)), escapa(s(achado.bairro)),
                           escapa(s(achado.cidade)), escapa(s(achado.uf))));
    return reply;
  }
  if (!servicoCep && action == "\"urn:CEPIntf-ICEP#LogradourosPorNome\"") {
    const QString descricao = parametro(request, "Descricao").trimmed();
    const QString uf = parametro(request, "UF").trimmed();
    const int limite = parametro(request, "TotalRegistrosRetorno").trimmed().toInt();
    QStringList achados;
    for (const auto& endereco : enderecosSimulados()) {
      if (limite > 0 && achados.size() >= limite) break;
      if (s(endereco.uf) != uf || !s(endereco.endereco).contains(descricao, Qt::CaseInsensitive))
        continue;
      achados << QStringList{s(endereco.cep), s(endereco.endereco), s(endereco.bairro),
                             s(endereco.cidade), s(endereco.uf)}
                     .join(QStringLiteral(" - "));
    }
    const QString texto = achados.join(leiaute == Leiaute::umPorLinha ? QStringLiteral("\r\n")
                                                                      : QStringLiteral(" - "));
    reply.body = envelope(encoding, QStringLiteral("<NS1:LogradourosPorNomeResponse "
                                                   "xmlns:NS1=\"urn:CEPIntf-ICEP\">"
                                                   "<return xsi:type=\"xsd:string\">%1</return>"
                                                   "</NS1:LogradourosPorNomeResponse>")
                                        .arg(escapa(texto)));
    return reply;
  }
  reply.status = 500;
  reply.body = envelope(encoding, QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client"
                                                 "</faultcode><faultstring>Operação desconhecida"
                                                 "</faultstring></SOAP-ENV:Fault>"));
  return reply;
}

}  // namespace apptest
