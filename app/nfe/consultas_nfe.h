#pragma once
// The query screen ("Consultar informações da NFe": a note read from an XML file queried by its
// key, or a batch result asked once by its receipt) and the voiding screen ("Inutilização de
// NFe": a range of numbers voided) without their windows. Both give the authority's answer as
// sentences (situation, reason, protocol and its date), not as the message's XML; neither
// writes an order. A voiding the authority accepts (102) moves the company's
// NF-e counter of that model past the range.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/nfe/dados_emissao.h"
#include "app/nfe/resultado.h"
#include "app/routines/dialog_service.h"
#include "app/routines/nfe_numero.h"

namespace app::nfe {

class ConsultasNFe {
 public:
  // `fiscal` is the component module whose FiscalNFe1 the queries run on; not owned.
  ConsultasNFe(DadosEmissao& dados, TDmFiscal& fiscal, DialogService& dialogs, int idEmpresa);

  // FormShow: the company's configuration applied to the component (a refused one is shown).
  Resultado Abre();
  // "Consultar" with "Consultar o Carregamento XML": the note of `arquivo` queried by its key;
  // `resposta` gets the note's situation (UTF-8).
  Resultado ConsultaArquivo(const QString& arquivo, std::string& resposta);
  // "Consultar" with "Consultar Recibo de Lote": one query of the receipt, no note touched;
  // `resposta` gets the batch's situation and, for a processed batch, a line per note (UTF-8).
  Resultado ConsultaRecibo(const QString& recibo, std::string& resposta);

 private:
  DadosEmissao& dados_;
  TDmFiscal& fiscal_;
  DialogService& dialogs_;
  int idEmpresa_;
};

// The fields of the voiding screen as typed.
struct FaixaInutilizacao {
  QString cnpj;
  QString modelo;
  QString serie;
  QString ano;
  QString inicio;
  QString fim;
  QString justificativa;
};

// An order of a service classification (TIPO 4) without an NF-e key: its NUMERO_DOC, when it has
// one, is its service note's number, not an NF-e's.
bool OrdemDeServicoSemNFe(int tipoClassificacao, const QString& chave);

// An order's note in words, as the emission screen's legend groups them: "Autorizada",
// "Cancelada", "Denegada", "Recusada", "Em processamento", "Não enviada" (validated, not sent),
// "Não validada" (no key yet) or "Ordem de serviço" (OrdemDeServicoSemNFe).
QString SituacaoDaNFe(const QString& chave, const QString& status, bool cancelado,
                      int tipoClassificacao);

// A range as the voiding message takes it: the CNPJ's digits, the year's last two digits.
struct FaixaValidada {
  QString cnpj;
  int modelo = 0;
  int serie = 0;
  int ano = 0;
  int inicio = 0;
  int fim = 0;
};

// The fields checked before anything is sent: a valid CNPJ, model 55 or 65, series 0 to 999, the
// year in two digits or four (taken as its last two), numbers 1 to 999999999 with the first not
// above the last, a justification of 15 to 255 characters. Answers the range, or the sentence
// that says what is wrong.
std::variant<FaixaValidada, QString> ValidaFaixaInutilizacao(const FaixaInutilizacao& faixa);

// The used numbers of a range as a sentence's end: "o número 3 já foi usado (NF-e autorizada,
// pedido 1)", several numbers listed (the first ten, then how many more).
QString DescreveUsados(const std::vector<NumeroUsadoNFe>& usados, int modelo);

// The protocol and the moment of a voiding the authority homologated.
struct InutilizacaoGuardada {
  QString protocolo;
  fiscal::DateTime data;
};

// The processed voiding saved in `arquivo` when it is the authority's homologation (102) of
// exactly `faixa` (issuer, environment, model, series, year, first and last number); nothing
// when the file is missing, unreadable or of anything else. Reads no network, DTD or entity.
std::optional<InutilizacaoGuardada> InutilizacaoHomologadaGuardada(const std::string& arquivo,
                                                                   const FaixaInutilizada& faixa);

class InutilizacaoNFe {
 public:
  // `aoIniciarEstagio` is told each stage's name as it starts (the crash points of the tests).
  InutilizacaoNFe(DadosEmissao& dados, TDmFiscal& fiscal, DialogService& dialogs, int idEmpresa,
                  std::function<void(std::string_view)> aoIniciarEstagio = {});

  Resultado Abre();
  // The fields the screen opens with: the company's CNPJ, model 55, the program's series and the
  // year of `hoje`; the numbers and the justification are the operator's.
  FaixaInutilizacao Sugerida(const fiscal::DateTime& hoje);
  // "Enviar Informações": every field is needed and checked (ValidaFaixaInutilizacao); a range
  // holding a number already used by a note, or one voided already (NFE_INUTILIZACAO), is refused
  // before anything is sent, as is the authority's refusal (each shown with its sentence).
  // `resposta` gets the voiding's situation (UTF-8) when the range was voided; the range is then
  // kept with its protocol and the counter moves to the range's end, never back. A refusal as
  // voided already (563, 256) of a range whose homologation was saved here but not kept (the
  // program stopped in between) keeps it from the saved answer and is done.
  Resultado Inutiliza(const FaixaInutilizacao& faixa, std::string& resposta);

 private:
  DadosEmissao& dados_;
  TDmFiscal& fiscal_;
  DialogService& dialogs_;
  int idEmpresa_;
  std::function<void(std::string_view)> aoIniciarEstagio_;
};

}  // namespace app::nfe
