// The orders of the demonstration: a shop's customers, salespeople and products, and orders made
// through the order rules themselves, so totals, taxes and instalments are what the program
// computes.

#include <QImage>
#include <QPainter>
#include <QVariant>

#include <filesystem>

#include <vector>

#include "app/pedidos/itens_pedido.h"
#include "app/pedidos/lancamento_pedido.h"
#include "ui/tools/telas.h"

namespace ui::telas {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// No supervisor at hand while the pictures are taken.
class SemSupervisor final : public app::LiberacaoSupervisor {
 public:
  bool libera() override { return false; }
};

class SemGrade final : public app::EscolhaGrade {
 public:
  Escolha escolheCor() override { return {}; }
  Escolha escolheTamanho() override { return {}; }
};

void cadastros(app::Database& conexao) {
  app::Transaction transacao(conexao);
  conexao.execute(
      s("update config set cliente_padrao = 50, vendedor_padrao = 5, classifica_padrao = 1, "
        "formapag_padrao = 1, tipodoc_padrao = 0, numped_seq = 'S', grade_produtos = 'N', "
        "ped_editar_cli = 'S', modelo_pedido = 0, estoque_negatico = 'S', "
        "permitirvalornegativo = 'S' where id_empresa = 1"));
  insere(conexao,
         "insert into funcionario (id, nome, ativo, perc_comissao, comissao) values (?, ?, 'T', "
         "?, 'S')",
         {{5, s("CARLOS VENDEDOR"), 3}, {6, s("FERNANDA LIMA"), 2.5}});
  const char* contato =
      "insert into contato (id, nome, ativo, cnpj_cpf, insc_rg, endereco, num_end, bairro_end, "
      "cidade_end, uf_end, cep_end, end_entrega, num_end_entrega, compl_ent, bairro_end_entrega, "
      "cid_end_entrega, uf_end_ent, cep_end_entrega, telefone) "
      "values (?, ?, 'T', ?, ?, ?, ?, ?, ?, 'SP', ?, ?, ?, ?, ?, ?, 'SP', ?, ?)";
  insere(conexao, contato,
         {{50, s("CONSUMIDOR FINAL"), s("11111111111"), QVariant(), s("RUA XV DE NOVEMBRO"),
           s("100"), s("CENTRO"), s("SÃO PAULO"), s("01013-000"), s("RUA XV DE NOVEMBRO"), s("100"),
           QVariant(), s("CENTRO"), s("SÃO PAULO"), s("01013-000"), QVariant()},
          {51, s("CONSTRUTORA ALICERCE LTDA"), s("11222333000181"), s("110042490114"),
           s("AVENIDA BRASIL"), s("2500"), s("JARDIM AMÉRICA"), s("CAMPINAS"), s("13070-178"),
           s("RUA DAS PALMEIRAS"), s("480"), s("OBRA 2"), s("TAQUARAL"), s("CAMPINAS"),
           s("13076-090"), s("1932514400")},
          {52, s("MARIA APARECIDA SANTOS"), s("52998224725"), QVariant(), s("RUA DOS LÍRIOS"),
           s("37"), s("VILA NOVA"), s("SOROCABA"), s("18013-280"), s("RUA DOS LÍRIOS"), s("37"),
           s("CASA 2"), s("VILA NOVA"), s("SOROCABA"), s("18013-280"), s("15988776655")}});
  avancaGerador(conexao, "CONTATO_ID", 52);
  insere(conexao,
         "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_estadual, "
         "aliq_municipal) values (?, 0, ?, ?, 0) matching (codigo, excecao)",
         {{s("69041000"), 13.45, 18},
          {s("25232910"), 13.45, 18},
          {s("72142000"), 13.45, 18},
          {s("32091010"), 15.2, 18}});
  const char* produto =
      "insert into produtos (id, descricao, unidade, ativo, codigo_ncm, excecao_ncm, "
      "edita_desc_ped, bens_consumo, prod_componente, controlar_estoque, combustivel, tipoprod, "
      "estoque, preco_compra, preco_venda, margem_lucro, ean13, cst_interno, cfop_interno) "
      "values (?, ?, ?, 'T', ?, 0, 'N', 'N', 'N', 'S', 'N', 0, ?, ?, ?, 30, ?, '000', '5102')";
  insere(conexao, produto,
         {{501, s("TIJOLO CERÂMICO 8 FUROS 9X19X19"), s("MIL"), s("69041000"), 40, 520, 780,
           s("7891234500018")},
          {502, s("CIMENTO CP II-32 50KG"), s("SC"), s("25232910"), 300, 28.9, 39.9,
           s("7891234500025")},
          {503, s("VERGALHÃO CA-50 10MM 12M"), s("BR"), s("72142000"), 150, 36.5, 52.9,
           s("7891234500032")},
          {504, s("TINTA ACRÍLICA BRANCA 18L"), s("LT"), s("32091010"), 25, 210, 299.9,
           s("7891234500049")}});
  avancaGerador(conexao, "PRODUTOS_ID", 504);
  for (const int id : {501, 502, 503, 504}) {
    conexao.execute(s("insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
                      "values (gen_id(estoque_id, 1), 1, ?, 500, 0)"),
                    {id});
    conexao.execute(
        s("insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
          "csosn, imposto_pfcp, pfcp_embutido) values (gen_id(produto_aliquota_id, 1), ?, 'SP', "
          "'000', '5102', 18, 0, '102', 0, 'N')"),
        {id});
  }
  insere(conexao,
         "insert into empenho (id, idproduto, tabela, margem, preco, qtde, descricao) "
         "values (?, ?, ?, ?, ?, ?, ?)",
         {{1, 502, 1, 0, 36.5, 200, s("CIMENTO CP II-32 50KG - PROMOÇÃO")}});
  avancaGerador(conexao, "EMPENHO_ID", 1);
  transacao.commit();
}

// The shop's logo beside the program, which the order print carries.
void gravaLogo(const std::filesystem::path& pastaPrograma) {
  std::filesystem::create_directories(pastaPrograma / "imagens");
  QImage logo(360, 200, QImage::Format_RGB32);
  logo.fill(QColor(0x1E, 0x5A, 0x96));
  QPainter pintor(&logo);
  pintor.setPen(Qt::white);
  QFont fonte(s("Sans Serif"), 40, QFont::Bold);
  pintor.setFont(fonte);
  pintor.drawText(logo.rect().adjusted(0, 0, 0, -50), Qt::AlignCenter, s("MODELO"));
  fonte.setPointSize(18);
  pintor.setFont(fonte);
  pintor.drawText(logo.rect().adjusted(0, 110, 0, 0), Qt::AlignCenter, s("MATERIAIS"));
  pintor.end();
  logo.save(QString::fromStdString((pastaPrograma / "imagens" / "LogoRelatorio.jpg").string()));
}

}  // namespace

void inserePedidosDemonstracao(Ambiente& a) {
  gravaLogo(a.cadastros.pastaPrograma);
  cadastros(a.conexao);
  a.dmTorvane.Dados_Config(1);
  a.dmTorvane.Dados_Empresa(1);
  a.dmTorvane.CarregaDadosEmpresa();
  SemSupervisor supervisor;
  SemGrade grade;
  app::LancamentoPedido lancamento(
      app::ContextoPedido{a.dmTorvane, a.dmClientes, a.dmProdutos, a.dialogs, supervisor});
  app::ItensPedido itens(lancamento, grade);
  lancamento.Abre();
  struct Item {
    int produto;
    const char* quantidade;
    const char* tabela;
  };
  const auto pedido = [&](int cliente, int classificacao, int forma,
                          const std::vector<Item>& produtos) {
    lancamento.Novo();
    app::ClientDataSet& pedidos = a.dmTorvane.CdsPedidos;
    pedidos.fieldByName(s("ID_CLASSIFICACAO")).setAsInteger(classificacao);
    pedidos.fieldByName(s("ID_FORMAPAG")).setAsInteger(forma);
    pedidos.fieldByName(s("ID_VENDEDOR")).setAsInteger(5);
    lancamento.ClienteEscolhido(cliente);
    lancamento.Confirma();
    for (const Item& item : produtos) {
      itens.entrada.codigo = QString::number(item.produto);
      itens.LocalizaProduto();
      itens.entrada.tabela = s(item.tabela);
      itens.entrada.quantidade = s(item.quantidade);
      itens.AdicionaItem();
    }
    return lancamento.idPedido();
  };
  const int obra = pedido(51, 1, 5, {{501, "3", ""}, {502, "40", "1"}, {503, "25", ""}});
  a.conexao.execute(s("update pedido set transp_modfrete = '0', transp_xnome = 'TRANSPORTES "
                      "RAPIDO LTDA', transp_cnpjcpf = '11444777000161', transp_placa = "
                      "'ABC1D23', transp_uf_placa = 'SP', transp_municipio = 'CAMPINAS', "
                      "transp_uf = 'SP', obsnfe_1 = 'ENTREGAR NO PORTÃO 2 DA OBRA' where id = ?"),
                    {obra});
  lancamento.Carrega(obra);
  for (const auto& [quantidade, descricao, liquido, bruto] :
       {std::tuple{2, "PALETE DE TIJOLOS", 1800.0, 1850.0},
        std::tuple{40, "SACOS DE CIMENTO", 2000.0, 2010.0}}) {
    app::NovoVolumePedido(a.dmTorvane);
    app::ClientDataSet& volumes = a.dmTorvane.CdsNFeVolumes;
    volumes.fieldByName(s("QUANTIDADE")).setAsInteger(quantidade);
    volumes.fieldByName(s("DESCRICAO")).setAsString(s(descricao));
    volumes.fieldByName(s("ESPECIFICACAO")).setAsString(s("VOLUMES"));
    volumes.fieldByName(s("PESO_LIQUIDO")).setAsFloat(liquido);
    volumes.fieldByName(s("PESO_BRUTO")).setAsFloat(bruto);
    app::ConfirmaVolumePedido(a.dmTorvane, a.dialogs);
  }
  const int finalizado = pedido(52, 1, 5, {{504, "2", ""}, {502, "5", ""}});
  lancamento.Finaliza(true);
  pedido(50, 1, 1, {{502, "2", ""}});
  (void)finalizado;
  a.dmTorvane.CdsPedidos.close();
  a.dmTorvane.CdsPedidoItens.close();
}

}  // namespace ui::telas
