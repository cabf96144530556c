// The orders the NF-e screens show in the pictures: confirmed orders of the demonstration day
// in every situation of their note (not validated, validated, authorised, refused, cancelled).

#include <QString>
#include <QVariant>

#include <vector>

#include "ui/tools/telas.h"

namespace ui::telas {

void insereNotasDemonstracao(app::Database& conexao) {
  const struct {
    int id;
    const char* numeroPedido;
    int cliente;
    const char* nome;
    const char* documento;
    double total;
    const char* numeroNFe;
    const char* chave;
    const char* status;
  } pedidos[] = {
      {901, "000901", 1, "MERCADO BOM PREÇO LTDA", "11.222.333/0001-81", 1250.90, "000041",
       "35240311222333000181550010000000411000009016", "100"},
      {902, "000902", 3, "PADARIA BOM PÃO LTDA ME", "11.444.777/0001-61", 384.5, "000042",
       "35240311222333000181550010000000421000009021", "135"},
      {903, "000903", 2, "JOSÉ DA SILVA", "111.444.777-35", 89.9, "000043",
       "35240311222333000181550010000000431000009037", "539"},
      {904, "000904", 1, "MERCADO BOM PREÇO LTDA", "11.222.333/0001-81", 15320.0, "000044",
       "35240311222333000181550010000000441000009042", ""},
      {905, "000905", 3, "PADARIA BOM PÃO LTDA ME", "11.444.777/0001-61", 42.0, "", "", ""},
      {906, "000906", 2, "JOSÉ DA SILVA", "111.444.777-35", 2199.99, "000045",
       "35240311222333000181550010000000451000009058", "150"},
  };
  for (const auto& p : pedidos) {
    conexao.execute(
        QStringLiteral(
            "insert into pedido (id, pedido_num, idcliente, cliente, id_vendedor, "
            "id_classificacao, "
            "idempresa, natop, "
            "data_pedido, confirmada, cancelado, valor, desconto, acrescimo, valor_total, "
            "cnpjcpf, numero_doc, chave_nfe, status_nfe, nfe_tipoemiss) values (:id, :num, "
            ":cli, :nome, 5, 1, 1, 'VENDA DE MERCADORIAS', '2024-03-15 09:00:00', 'S', :cancelado, "
            ":valor, 0, 0, :total, :doc, :numero, :chave, :status, 1)"),
        {p.id, QString::fromUtf8(p.numeroPedido), p.cliente, QString::fromUtf8(p.nome),
         QString::fromUtf8(p.status) == QStringLiteral("135") ? QStringLiteral("S")
                                                              : QStringLiteral("N"),
         p.total, p.total, QString::fromUtf8(p.documento), QString::fromUtf8(p.numeroNFe),
         QString::fromUtf8(p.chave), QString::fromUtf8(p.status)});
  }
}

}  // namespace ui::telas
