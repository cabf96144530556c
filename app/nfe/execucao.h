#pragma once
// One operation of the NF-e screens as a run of named stages: the stage under way is known when
// the operation stops, an error ends it there with its message shown once (a silent abort shows
// nothing) and its technical detail in the log.

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "app/data/database.h"
#include "app/nfe/resultado.h"
#include "app/routines/dialog_service.h"
#include "fiscal/dfe/pasta_do_simulador.h"

Q_DECLARE_LOGGING_CATEGORY(lcNFe)

namespace app::nfe {

class Execucao {
 public:
  // `aoIniciar` hears every stage name; `antesDaMensagem` runs before an error is shown (the
  // wait window closes).
  Execucao(const char* operacao, DialogService& dialogs,
           std::function<void(std::string_view)> aoIniciar = {},
           std::function<void()> antesDaMensagem = {})
      : operacao_(operacao),
        dialogs_(dialogs),
        aoIniciar_(std::move(aoIniciar)),
        antesDaMensagem_(std::move(antesDaMensagem)) {}

  void estagio(const char* nome) {
    estagio_ = QString::fromUtf8(nome);
    if (aoIniciar_) aoIniciar_(nome);
  }
  const QString& estagio() const { return estagio_; }

  // How a failure is told to the operator from now on (its technical detail alone unless set);
  // the detail goes to the log either way.
  void explicaFalhas(std::function<QString(const std::exception&)> explicacao) {
    explicacao_ = std::move(explicacao);
  }

  // Stops in the current stage; `causa` is the message already shown (empty: a silent stop).
  Resultado recusa(const QString& causa = {}) const {
    if (!causa.isEmpty()) qCInfo(lcNFe) << operacao_ << estagio_ << causa;
    return Resultado::recusa(estagio_, causa);
  }

  // Runs the stages; an exception ends them in the stage under way (a folder that would send
  // to the authority simulator is a refusal, its message shown).
  template <class Corpo>
  Resultado roda(Corpo&& corpo) {
    try {
      return std::forward<Corpo>(corpo)();
    } catch (const EAbort&) {
      if (antesDaMensagem_) antesDaMensagem_();
      return Resultado::recusa(estagio_);
    } catch (const fiscal::EPastaComOSimulador& recusada) {
      if (antesDaMensagem_) antesDaMensagem_();
      const QString texto = QString::fromUtf8(recusada.what());
      qCInfo(lcNFe) << operacao_ << estagio_ << texto;
      dialogs_.showMessage(texto);
      return Resultado::recusa(estagio_, texto);
    } catch (const std::exception& erro) {
      if (antesDaMensagem_) antesDaMensagem_();
      const QString detalhe = QString::fromUtf8(erro.what());
      qCWarning(lcNFe) << operacao_ << estagio_ << detalhe;
      const QString texto = explicacao_ ? explicacao_(erro) : detalhe;
      dialogs_.showMessage(texto);
      return Resultado::falha(estagio_, texto);
    }
  }

 private:
  const char* operacao_;
  DialogService& dialogs_;
  std::function<void(std::string_view)> aoIniciar_;
  std::function<void()> antesDaMensagem_;
  std::function<QString(const std::exception&)> explicacao_;
  QString estagio_;
};

}  // namespace app::nfe
