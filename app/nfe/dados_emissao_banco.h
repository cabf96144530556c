#pragma once
// The NF-e screens' data on the main data module and the connection: every value bound, every
// write that belongs together in one transaction.

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/modules/dm_torvane.h"
#include "app/nfe/dados_emissao.h"

namespace app::nfe {

class DadosEmissaoBanco final : public DadosEmissao {
 public:
  // `dm` (whose PAF-ECF object names the operator) and `db` must outlive this object.
  DadosEmissaoBanco(Database& db, TDmTorvane& dm);

  // A transaction of the connection (joining the open one).
  std::unique_ptr<UnidadeDeTrabalho> iniciaUnidade() override;
  void aplicaConfiguracao(int idEmpresa) override;
  ConfiguracaoEmissao configuracao() override;
  void localiza(const FiltroPedidos& filtro) override;
  ClientDataSet& lista() override { return NFe.Cds; }
  void relePedido(const FiltroPedidos& filtro, int idPedido) override;
  std::optional<SituacaoPedido> pedido(int idPedido) override;
  std::optional<SituacaoPedido> pedidoTravado(int idPedido) override;
  std::optional<QString> emailCliente(int idCliente) override;
  bool temItens(int idPedido) override;
  bool geraNFe(fiscal::TNFe& nfe, const TPedidoNFe& pedido, const TConfigNFe& config) override;
  void gravaColunas(int idPedido, const TColunasNFePedido& colunas) override;
  void registraResposta(const RegistroResposta& registro) override;
  void alteraColuna(int idPedido, ColunaNFe coluna, const QString& valor) override;
  void registraCancelamento(int idPedido, const EventoRegistrado& evento) override;
  void gravaXml(const QString& idNFe, const std::string& xml) override;
  std::optional<std::string> xmlGuardado(const QString& chave) override;
  void apagaXml(const QString& chave) override;
  std::optional<int> numeroNFe(int idEmpresa, const QString& modelo, int ambiente) override;
  void gravaNumeroNFe(int idEmpresa, const QString& modelo, int ambiente, int numero) override;
  void avancaNumeroNFe(int idEmpresa, const QString& modelo, int ambiente, int ultimo) override;
  std::vector<NumeroUsadoNFe> numerosUsados(const QString& cnpj, int modelo, int serie, int inicio,
                                            int fim) override;
  void registraInutilizacao(const FaixaInutilizada& faixa) override;
  std::vector<FaixaInutilizada> faixasInutilizadas(const QString& cnpj, int ambiente, int modelo,
                                                   int serie, int inicio, int fim) override;
  std::vector<FaixaInutilizada> inutilizacoesNoPeriodo(int idEmpresa, int ambiente,
                                                       fiscal::DateTime de,
                                                       fiscal::DateTime ate) override;
  QString proximoLote() override;
  void abreEnvio(const QString& chave, int idPedido, const QString& lote,
                 fiscal::DateTime hora) override;
  bool envioAberto(const QString& chave) override;
  void concluiEnvio(const QString& chave) override;
  void abreEvento(const EventoEnviado& evento) override;
  std::vector<EventoEnviado> eventosAbertos(const QString& chave) override;
  std::optional<QString> abreCancelamento(const EventoEnviado& evento) override;
  std::optional<QString> cancelamentoImpedido(const QString& chave) override;
  std::optional<QString> vendaDevolvidaCancelada(int idPedido) override;
  void concluiEvento(const QString& chave, const QString& tpEvento, int nSeqEvento) override;
  void gravaEvento(const EventoRegistrado& evento) override;
  bool eventoGravado(const QString& chave, const QString& tpEvento, int nSeqEvento) override;
  int ultimaCorrecao(const QString& chave) override;
  std::optional<EventoRegistrado> cancelamento(const QString& chave) override;

  // The order list (QryNFe, DspNFe, CdsNFe): every order column, the amounts shown
  // "###,###,##0.00".
  DataSetTriplet NFe;

 private:
  Database& db_;
  TDmTorvane& dm_;
  SqlQuery linha_;  // one order of the list, by its id
};

}  // namespace app::nfe
