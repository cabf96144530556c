#pragma once
// The main data module with its component module on the test's database, and a point-of-sale
// order: company 1 in São Paulo (Simples Nacional), consumer 1 identified by CPF, two products,
// and order 1 (an authorised NFC-e) with two items sold, one item cancelled, and a cash payment
// with change and a credit-card payment. The system has one printer, "Termica".

#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/tests/dm_torvane_fixture.h"

namespace apptest {

inline const char* const kPedidoPeriferia[] = {
    "update empresa set razao_social = 'MERCADO BOM PRECO LTDA', fantasia = 'BOM PRECO', "
    "cnpj_cpf = '11.222.333/0001-81', inscricao_rg = '110.042.490.114', insc_munic = '1234567', "
    "endereco = 'RUA DAS FLORES', numero = '7', bairro = 'CENTRO', cidade = 'SAO PAULO', "
    "uf = 'SP', cep = '01001-000', cod_municipio = '3550308', telefone = '1133334444', "
    "site = 'www.bompreco.com.br', email = 'loja@bompreco.com.br', crt = 0, crt_issqn = 0, "
    "rateio_issqn = 'N' where id = 1",
    "insert into contato (id, nome, end_entrega, num_end_entrega, compl_ent, bairro_end_entrega, "
    "cid_end_entrega, uf_end_ent, cep_end_entrega, cnpj_cpf, insc_rg, ativo) values (1, "
    "'JOSE DA SILVA', 'AV PAULISTA', '1000', 'APTO 3', 'BELA VISTA', 'SAO PAULO', 'SP', "
    "'01310-100', '111.444.777-35', '12.345.678-9', 'T')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado) values (1, "
    "'ARROZ TIPO 1 PACOTE DE CINCO QUILOS', 'T', '10063021', 'S', 'N', 'N', 'UN', "
    "'7891000315507', 2, 7, 'N')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado) values (2, "
    "'QUEIJO MUSSARELA FATIADO', 'T', '04061010', 'S', 'N', 'N', 'KG', '7891234567895', 1, 0, "
    "'S')",
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "modelo, valor, desconto, acrescimo, valor_total, cliente, cnpjcpf, end_entrega, "
    "num_end_entrega, compl_end_entrega, bairro_end_entrega, cid_end_entrega, uf_end_entrega, "
    "cep_end_entrega, numero_doc, numdav, data_entrega, hora_entrega, chave_nfe, protocolo_nfe, "
    "data_autoriza, hora_autoriza, valor_carga_trib, val_carga_fed, val_carga_est, val_carga_mun, "
    "cancelado, confirmada) values (1, '000042', 1, 1, 1, 1, '65', 62.5, 0, 0, 62.5, "
    "'JOSE DA SILVA', '111.444.777-35', 'AV PAULISTA', '1000', 'APTO 3', 'BELA VISTA', "
    "'SAO PAULO', 'SP', '01310-100', '000123', '0000000042', '2024-03-15', "
    "'1899-12-30 10:31:20', '35240311222333000181650010000001231000000427', "
    "'135240000012345', '2024-03-15', '1899-12-30 10:31:25', 12.34, 5.1, 7.24, 0, 'N', 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "cfop, cst, cst_pis, cst_cofins, quantidade, valor, desconto, acrescimo, valor_total, "
    "aliq_icms, valor_icms, base_pis, aliq_pis, valor_pis, base_cofins, aliq_cofins, "
    "valor_cofins, cancelado) values (1, 1, 1, 1, 'ARROZ TIPO 1 PACOTE DE CINCO QUILOS', "
    "'7891000315507', 'UN', '5102', '000', '01', '01', 2, 25, 0, 0, 50, 7, 3.5, 50, 1.65, "
    "0.83, 50, 7.6, 3.8, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "cfop, cst, cst_pis, cst_cofins, quantidade, valor, desconto, acrescimo, valor_total, "
    "aliq_icms, valor_icms, cancelado) values (2, 1, 2, 2, 'QUEIJO MUSSARELA FATIADO', "
    "'7891234567895', 'KG', '5405', '060', '04', '04', 0.5, 25, 0, 0, 12.5, 0, 0, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "cfop, cst, quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (3, 1, 1, "
    "3, 'ARROZ TIPO 1 PACOTE DE CINCO QUILOS', '7891000315507', 'UN', '5102', '000', 1, 25, 0, "
    "0, 25, 'S')",
    "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
    "descricao, valor, troco, desconto) values (1, 1, 1, 'N', 0, 'DINHEIRO', 52.5, 2, 0)",
    "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
    "descricao, valor, troco, desconto, tipo_tef) values (2, 1, 2, 'S', 2, 'CARTAO', 12, 0, 0, "
    "'CREDITO')",
};

class PeriferiaTest : public DmTorvaneTest {
 protected:
  using Colunas = std::vector<std::pair<const char*, QVariant>>;

  void SetUp() override {
    DmTorvaneTest::SetUp();
    for (const char* sql : kPedidoPeriferia)
      exec(sql);
    paf_.caixa = QStringLiteral("007");
    paf_.operador = QStringLiteral("MARIA");
    paf_.md5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    create();
    fiscal_ =
        std::make_unique<app::TDmFiscal>(appFolder_.path(), dialogs_, clock_, app::TDanfesFiscais{},
                                         [](const std::string& nome) { return nome == "Termica"; });
    dm_->setFiscal(*fiscal_);
  }
  void TearDown() override {
    dm_.reset();
    fiscal_.reset();
    DmTorvaneTest::TearDown();
  }

  // Writes `colunas` on the configuration row of company 1, then loads it as after login.
  void configura(const Colunas& colunas) {
    for (const auto& [coluna, valor] : colunas) {
      database().execute(QStringLiteral("update config set %1 = ? where id_empresa = 1")
                             .arg(QLatin1String(coluna)),
                         {valor});
    }
    carrega();
  }
  void carrega() {
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    ASSERT_TRUE(dm_->Dados_Config(1));
    dm_->CarregaDadosEmpresa();
  }

  std::unique_ptr<app::TDmFiscal> fiscal_;
};

}  // namespace apptest
