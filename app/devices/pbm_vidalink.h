#pragma once
// The pharmacy-benefit (PBM) client: a sale of medicines under the benefit programme is
// authorised by the PBM's own software on this machine, which the component talks to through
// text files. A request file is written into the send folder and its answer, a file of the same
// name, is awaited in the answer folder: an activity test of the server, the consultation of an
// authorisation (the member and the authorised medicines with their prices) and the
// confirmation of the sale with the fiscal coupon that carried it.
//
// Files are lines ended by CR LF in Windows-1252. Requests: "TesteDeAtividade.txt" (sequence,
// "11"), "Consulta.txt" (sequence, "12", authorisation) and "Venda.txt" ("0001", "13", printer,
// coupon, authorisation; then EAN and quantity per medicine). The first line of an answer holds
// the request's sequence (1-4), the answer code (7-8, "OK" accepted) and the message (9-48).

#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/routines/dialog_service.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/sleeper.h"

namespace app {

// One authorised medicine. Prices and values in currency, percentages in percent.
struct TMedicamentos {
  QString Ean;
  double Qtd_Autorizada = 0;
  fiscal::Money Preco_Medio;
  fiscal::Money Preco_Venda;
  fiscal::Money Preco_AVista;
  fiscal::Money Preco_AReceber;
  fiscal::Money Valor_Subsidio;
  fiscal::Money Valor_Reembolso;
  double Percentual_Repos = 0;
  double Percentual_VidaLink = 0;
};

// A consultation's answer: its header and the authorised medicines; and the receipt text a sale
// answer brings.
class TSolicitacao {
 public:
  TMedicamentos& Add();
  const TMedicamentos& GetItem(int indice) const;  // std::out_of_range outside 0..Count()-1
  void SetItem(int indice, const TMedicamentos& item);
  int Count() const { return static_cast<int>(itens_.size()); }
  void Clear() { itens_.clear(); }

  QString Sequencia;
  QString Id_Funcao;
  QString Autorizacao;
  QString Cod_Rdsposta;
  QString Mensagem;
  QString NSU_Autorizacao;
  QString CNPJ;
  QString Plano_Convenio;
  QString Cod_Conveniado;
  QString Nome_Conveniado;
  QString Tipo_Autorizacao;
  QStringList ComprovanteVinculado;  // the lines of the receipt of the last sale answer

 private:
  std::vector<TMedicamentos> itens_;
};

class TPBMVidaLink {
 public:
  // The folders default to "PDV01/ENVIO" and "PDV01/RESPOSTA" in `pastaPrograma`. Boxes go to
  // `dialogs`; the waits sleep the thread until setEspera says otherwise.
  TPBMVidaLink(DialogService& dialogs, const std::filesystem::path& pastaPrograma);
  TPBMVidaLink(const TPBMVidaLink&) = delete;
  TPBMVidaLink& operator=(const TPBMVidaLink&) = delete;

  std::filesystem::path Pasta_Envio;
  std::filesystem::path Pasta_Resposta;
  std::filesystem::path Pasta_VidaLink;  // kept, used by no operation
  QString CNPJ;                          // kept, used by no operation
  TSolicitacao Solicitacao;
  // How long an answer is awaited, in seconds; the folder is looked at every 250 ms.
  int TempoLimite = 60;
  // The sequence of an activity test: a number from 0 to 9998 (random unless replaced).
  std::function<int()> Sorteio;

  // The waits (the polling, and the pauses of the exchange); not owned.
  void setEspera(const fiscal::Sleeper& espera) { espera_ = &espera; }

  // Tests the server and consults the authorisation (asked for in an input box when empty);
  // true when Solicitacao holds the accepted answer. Every refusal is shown.
  bool VerificaAutorizacao(QString nAutorizacao);
  // Confirms the sale of the medicines of Solicitacao on coupon `nCupom` of printer `nECF`; true
  // when accepted, with the receipt in Solicitacao.ComprovanteVinculado. The authorisation is
  // written as given (trimmed), as the consultation answered it. A printer number of more than 4
  // digits, a coupon of more than 6, a quantity of more than 2, or an authorisation that is not
  // 1 to 12 digits is refused before any file is written. Every refusal is shown.
  bool ConfirmaVenda(const QString& nECF, const QString& nCupom, const QString& nAutorizacao);

  // A request field: the text trimmed, "." and "," removed when `retira` is "S", a longer text
  // cut to its first `tamanho` characters and upper-cased, a shorter one padded with
  // `preenche` on the left (alignment "D") or on the right ("E"). Another alignment shows
  // "Problemas na funcao AlinhaString" and gives an empty text.
  QString AlinhaString(const QString& texto, int tamanho, const QString& retira, QChar preenche,
                       const QString& alinhamento);

  // The exchange's state: the current sequence (4 characters) and authorisation (12), the last
  // answer's message, and whether an answer is awaited.
  const QString& Sequencia() const { return sequencia_; }
  const QString& NumeroAutorizacao() const { return autorizacao_; }
  const QString& UltimaMensagem() const { return mensagem_; }
  bool Aguardando() const { return aguardando_; }

 private:
  enum class Pedido { atividade, consulta, venda };
  struct Resposta {
    bool aceita = false;
    QStringList linhas;  // the whole answer, without line ends
  };
  const fiscal::Sleeper& espera() const;
  void pausa(std::chrono::milliseconds duracao) const;
  // Deletes the three answers from the answer folder; false after showing a deletion that
  // failed.
  bool LimpaPastaResposta();
  // Writes a request into the send folder; false with the system's reason in `erro`.
  bool GravaPedido(Pedido pedido, const QStringList& linhas, QString& erro);
  Resposta AguardaResposta(Pedido pedido);
  bool LeConsulta(const QStringList& linhas);

  DialogService& dialogs_;
  const fiscal::Sleeper* espera_ = nullptr;
  QString sequencia_;
  QString autorizacao_;
  QString mensagem_;
  bool aguardando_ = false;
};

}  // namespace app
