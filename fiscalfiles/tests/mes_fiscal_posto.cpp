#include "fiscalfiles/tests/mes_fiscal_posto.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace fiscaltest {

namespace {

// The generated month's gasoline and diesel, tanks and nozzle 02 (on gasoline tank 3).
constexpr int kGasolina = 46;
constexpr int kDiesel = 47;

}  // namespace

void GeraMedicoesEServicosDoPosto(app::Database& banco) {
  app::Transaction transacao(banco);
  const auto executa = [&banco](const QString& sql) { banco.execute(sql); };
  // Losses and gains as the station recorded them (the system's stock less the measured one).
  executa(QStringLiteral("INSERT INTO TANQUE_PERDAS (ID, DATA, TANQUE_NUMERO, QUANTIDADE, "
                         "IMPRESSO, NUM_BICO, ID_PRODUTO, DESCRICAO, RESOLVIDO) VALUES "
                         "(1, '2026-03-10', 1, 35.5, 1, '01', %1, 'GASOLINA', 'S')")
              .arg(kGasolina));
  executa(QStringLiteral("INSERT INTO TANQUE_PERDAS (ID, DATA, TANQUE_NUMERO, QUANTIDADE, "
                         "IMPRESSO, NUM_BICO, ID_PRODUTO, DESCRICAO, RESOLVIDO) VALUES "
                         "(2, '2026-03-30', 3, -12.25, 1, '02', %1, 'GASOLINA', 'S')")
              .arg(kGasolina));
  executa(QStringLiteral("INSERT INTO TANQUE_PERDAS (ID, DATA, TANQUE_NUMERO, QUANTIDADE, "
                         "IMPRESSO, NUM_BICO, ID_PRODUTO, DESCRICAO, RESOLVIDO) VALUES "
                         "(3, '2026-03-20', 2, 60, 1, '03', %1, 'DIESEL', 'S')")
              .arg(kDiesel));
  // The LMC page of 10/03 closes the gasoline at the book less the loss of that day.
  executa(
      QStringLiteral("INSERT INTO LIVRO_LMC (NUM_LIVRO, QUANT_PAG, DATA_ABERTURA) VALUES "
                     "(1, 100, '2026-03-01')"));
  executa(QStringLiteral("INSERT INTO LIVRO_LMC_PAG (NUM_LIVRO, NUM_PAGINA, DATA_PAGINA, "
                         "ID_PRODUTO, EST_FECHAMENTO, DESCRICAO) SELECT 1, 10, '2026-03-10', "
                         "%1, D.EST_ABERTURA - 35.5, 'GASOLINA' FROM "
                         "RETORNA_MOV_COMBUSTIVEL_DIA('2026-03-11', %1, 1) D")
              .arg(kGasolina));
  // Nozzle 02's totaliser replaced at 23:59 of 31/03: the old one's last reading, the new at 0.
  executa(QStringLiteral(
      "INSERT INTO PLACAS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, ID_BICO, DATA, HORA, MOTIVO, CNPJ, "
      "CPF, NUM_LACRE_OUT, NUM_LACRE_IN, ENCERRANTE_OUT, ENCERRANTE_IN, VESPEB, PRESTADORA) "
      "SELECT 1, 13, 31, 22, '2026-03-31 00:00', '2026-03-31 23:59', 'TROCA DO ENCERRANTE', "
      "'11.444.777/0001-61', '111.444.777-35', 'L-0001', 'L-0009', COALESCE(MAX(I.EF), 0), 0, "
      "-COALESCE(MAX(I.EF), 0), 'BOMBAS SERVICOS LTDA' FROM PEDIDO_ITENS I WHERE I.ID_BICO = 22"));
  // The car-wash services: an order of customer 2, 9 washes at 69,50 under PIS/COFINS 01. The
  // month's own products and orders grow with its size, so these take the next free numbers.
  const auto proximo = [&banco](const QString& tabela) {
    QSqlQuery consulta =
        banco.execute(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM %1").arg(tabela));
    return consulta.next() ? consulta.value(0).toInt() : 1;
  };
  const int produto = proximo(QStringLiteral("PRODUTOS"));
  const int pedido = proximo(QStringLiteral("PEDIDO"));
  const int item = proximo(QStringLiteral("PEDIDO_ITENS"));
  const int classificacao = proximo(QStringLiteral("CLASSIFICACAO"));
  banco.execute(QStringLiteral("INSERT INTO CLASSIFICACAO (ID, DESCRICAO, TIPO, APROPRIAR_ICMS_AP) "
                               "VALUES (?, 'PRESTACAO DE SERVICOS', 4, 'S')"),
                {classificacao});
  banco.execute(
      QStringLiteral("INSERT INTO PRODUTOS (ID, DESCRICAO, UNIDADE, CODIGO_NCM, TRIBUTACAO, "
                     "ALIQUOTA_ICMS, PRECO_COMPRA, ATIVO, EDITA_DESC_PED, BENS_CONSUMO, "
                     "PROD_COMPONENTE, COMBUSTIVEL) VALUES (?, 'LAVAGEM COMPLETA', 'UN', "
                     "'00000000', 2, 0, 0, 'S', 'N', 'N', 'N', 'N')"),
      {produto});
  banco.execute(
      QStringLiteral(
          "INSERT INTO PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
          "DATA_PEDIDO, DATA_ENTREGA, STATUS_NFE, CANCELADO, CONFIRMADA, NUMERO_DOC, NUMDAV, "
          "VALOR, DESCONTO, VALOR_TOTAL, VALOR_OUTROS, BASE_ISS, VALOR_ISS, BASE_PIS, VALOR_PIS, "
          "BASE_COFINS, VALOR_COFINS) VALUES (?, 2, 1, ?, 1, '2026-03-16 08:00', "
          "'2026-03-16 17:00', NULL, 'N', 'N', '7001', '9001', 625.5, 0, 625.5, 0, 625.5, 31.28, "
          "625.5, 10.32, 625.5, 47.54)"),
      {pedido, classificacao});
  banco.execute(
      QStringLiteral(
          "INSERT INTO PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
          "DESCONTO, VALOR_TOTAL, CANCELADO, CFOP, ALIQ_ISS, BASE_ISS, VALOR_ISS, CST_PIS, "
          "ALIQ_PIS, BASE_PIS, VALOR_PIS, CST_COFINS, ALIQ_COFINS, BASE_COFINS, VALOR_COFINS) "
          "VALUES (?, ?, ?, 'LAVAGEM COMPLETA', 9, 69.5, 0, 625.5, 'N', '5933', 5, 625.5, 31.28, "
          "'01', 1.65, 625.5, 10.32, '01', 7.6, 625.5, 47.54)"),
      {item, pedido, produto});
  transacao.commit();
}

}  // namespace fiscaltest
