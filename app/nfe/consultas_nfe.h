#pragma once
// The query screen ("Consultar informações da NFe": a note read from an XML file queried by its
// key, or a batch result asked once by its receipt) and the voiding screen ("Inutilização de
// NFe": a range of numbers voided) without their windows. Both give the authority's answer as
// sentences (situation, reason, protocol and its date), not as the message's XML; neither
// writes an order. A voiding the authority accepts (102) moves the company's
// NF-e counter of that model past the range.

#include <QString>

#include <string>

#include "app/modules/dm_fiscal.h"
#include "app/nfe/dados_emissao.h"
#include "app/nfe/resultado.h"
#include "app/routines/dialog_service.h"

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

class InutilizacaoNFe {
 public:
  InutilizacaoNFe(DadosEmissao& dados, TDmFiscal& fiscal, DialogService& dialogs, int idEmpresa);

  Resultado Abre();
  // "Enviar Informações": every field is needed, the numbers are integers; the justification,
  // the CNPJ and the authority's answer are checked by the voiding service (a refusal is shown
  // with its message). `resposta` gets the voiding's situation (UTF-8) when the range was voided.
  Resultado Inutiliza(const FaixaInutilizacao& faixa, std::string& resposta);

 private:
  DadosEmissao& dados_;
  TDmFiscal& fiscal_;
  DialogService& dialogs_;
  int idEmpresa_;
};

}  // namespace app::nfe
