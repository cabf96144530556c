#include "fiscalfiles/tipo_do_item.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string>

#include "app/data/cursor.h"
#include "app/routines/library_text.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/pedido_sql.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::TTipoItem;

// The order in which a type the operations tell wins over another.
constexpr std::array kPrecedencia = {fiscal::sped::tiProdutoAcabado,
                                     fiscal::sped::tiAtivoImobilizado, fiscal::sped::tiMateriaPrima,
                                     fiscal::sped::tiMaterialConsumo, fiscal::sped::tiServicos};

std::size_t posicao(TTipoItem tipo) {
  return static_cast<std::size_t>(std::find(kPrecedencia.begin(), kPrecedencia.end(), tipo) -
                                  kPrecedencia.begin());
}

bool umDe(std::string_view operacao, std::initializer_list<std::string_view> codigos) {
  return std::find(codigos.begin(), codigos.end(), operacao) != codigos.end();
}

}  // namespace

std::optional<TTipoItem> TipoPelaOperacao(std::string_view cfop, bool ativo) {
  if (cfop.size() != 4 ||
      !std::all_of(cfop.begin(), cfop.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const bool entrada = cfop[0] >= '1' && cfop[0] <= '3';
  const std::string_view operacao = cfop.substr(1);
  if (umDe(operacao, {"933"})) return fiscal::sped::tiServicos;
  if (!entrada) {
    if (umDe(operacao, {"101", "103", "105", "109", "111", "116", "118", "122", "401", "402"}))
      return fiscal::sped::tiProdutoAcabado;
    return std::nullopt;
  }
  if (EntradaDoAtivo(cfop, ativo)) return fiscal::sped::tiAtivoImobilizado;
  if (umDe(operacao, {"101", "111", "116", "120", "122", "401", "651"}))
    return fiscal::sped::tiMateriaPrima;
  if (EntradaDaOperacao(cfop, kOperacoesDeUsoEConsumo)) return fiscal::sped::tiMaterialConsumo;
  return std::nullopt;
}

TiposDosItens::TiposDosItens(app::Database& conexao, fiscal::DateTime de, fiscal::DateTime ate,
                             int empresa) {
  // The rows are walked once, forward: a month's items are not held together.
  const QString sql =
      QStringLiteral(
          "select i.idproduto,i.cfop,cast('N' as char(1)) as ativo from pedido p\n"
          "inner join pedido_itens i on i.idpedido = p.id\n") +
      PedidoNoPeriodo() +
      QStringLiteral(
          "and p.cancelado = 'N'\n"
          "and p.idempresa = :pEmpresa\n"
          "and i.idproduto is not null\n"
          "union all\n"
          "select i.idproduto,i.cfop,coalesce(cf.apropriar_icms_ap, 'N') from compras c\n"
          "inner join compras_itens i on i.idcompra = c.id\n"
          "left outer join classificacao cf on cf.id = c.id_classificacao\n"
          "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
          "and c.cancelado = 'N'\n"
          "and c.idempresa = :pEmpresa\n"
          "and i.idproduto is not null");
  app::Params params;
  params.setDate(QStringLiteral("pDatai"), de.datePart());
  params.setDate(QStringLiteral("pDataFim"), ate.datePart().plusDays(1));
  params.setValue(QStringLiteral("pEmpresa"), empresa);
  for (app::Cursor itens(conexao, sql, params); !itens.eof(); itens.next()) {
    const std::string cfop =
        app::SomenteNumeros(itens.fieldByName(QStringLiteral("cfop")).asString().toStdString());
    soma(itens.fieldByName(QStringLiteral("idproduto")).asLargeInt(), cfop,
         itens.fieldByName(QStringLiteral("ativo")).asString().trimmed() == QStringLiteral("S"));
  }
}

void TiposDosItens::soma(std::int64_t produto, std::string_view cfop, bool ativo) {
  const std::optional<TTipoItem> tipo = TipoPelaOperacao(cfop, ativo);
  if (!tipo) return;
  const auto [atual, novo] = tipos_.try_emplace(produto, *tipo);
  if (!novo && posicao(*tipo) < posicao(atual->second)) atual->second = *tipo;
}

TTipoItem TiposDosItens::tipo(std::int64_t produto) const {
  const auto tipo = tipos_.find(produto);
  return tipo == tipos_.end() ? fiscal::sped::tiMercadoriaRevenda : tipo->second;
}

}  // namespace fiscalfiles
