#include "app/tools/registro_de_mensagens.h"

#include <QDateTime>

#include <cstring>

namespace app {

namespace {

// The object that takes Qt's messages now: Qt calls a plain function.
RegistroDeMensagens* gRegistroAtivo = nullptr;

const char* tipoDe(QtMsgType tipo) {
  switch (tipo) {
    case QtDebugMsg:
      return "depuração";
    case QtInfoMsg:
      return "informação";
    case QtWarningMsg:
      return "aviso";
    case QtCriticalMsg:
      return "erro";
    case QtFatalMsg:
      return "erro fatal";
  }
  return "";
}

}  // namespace

RegistroDeMensagens::RegistroDeMensagens(std::ostream& erros)
    : erros_(erros), anterior_(qInstallMessageHandler(&RegistroDeMensagens::recebe)) {
  gRegistroAtivo = this;
}

RegistroDeMensagens::~RegistroDeMensagens() {
  qInstallMessageHandler(anterior_);
  gRegistroAtivo = nullptr;
}

QString RegistroDeMensagens::linha(QtMsgType tipo, const char* categoria, const QString& mensagem) {
  QString texto = mensagem;
  texto.replace(QStringLiteral("\r\n"), QStringLiteral(" | "))
      .replace(QLatin1Char('\r'), QStringLiteral(" | "))
      .replace(QLatin1Char('\n'), QStringLiteral(" | "));
  const QString quando =
      QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
  const QString origem = categoria != nullptr && std::strcmp(categoria, "default") != 0
                             ? QString::fromUtf8(categoria)
                             : QStringLiteral("qt");
  return QStringLiteral("%1 %2 %3: %4").arg(quando, origem, QString::fromUtf8(tipoDe(tipo)), texto);
}

void RegistroDeMensagens::gravaEm(const std::filesystem::path& arquivo) {
  arquivo_.open(arquivo, std::ios::app);
  if (arquivo_.is_open()) {
    destino_ = &arquivo_;
    for (const QString& pendente : pendentes_)
      escreve(pendente);
  } else {
    descarta_ = true;
  }
  pendentes_.clear();
}

void RegistroDeMensagens::mostraNosErros() {
  destino_ = &erros_;
  for (const QString& pendente : pendentes_)
    escreve(pendente);
  pendentes_.clear();
}

void RegistroDeMensagens::recebe(QtMsgType tipo, const QMessageLogContext& contexto,
                                 const QString& mensagem) {
  RegistroDeMensagens* const registro = gRegistroAtivo;
  if (registro == nullptr) return;
  const QString texto = linha(tipo, contexto.category, mensagem);
  if (registro->destino_ != nullptr) {
    registro->escreve(texto);
  } else if (!registro->descarta_) {
    registro->pendentes_.push_back(texto);
  }
  // What ends the process is said where the operator sees it.
  if (tipo == QtFatalMsg && registro->destino_ != &registro->erros_)
    registro->erros_ << texto.toStdString() << std::endl;
}

void RegistroDeMensagens::escreve(const QString& texto) {
  *destino_ << texto.toStdString() << '\n';
  destino_->flush();
}

}  // namespace app
