#pragma once
// A restaurant on the stand-in fiscal printer: company 1, the default consumer (no CPF) and a
// customer with a CPF, three products with their NCM rows, the registered tables 12, 7 and 15,
// and table 12 open with three items (a pizza, a cancelled soft drink, a pudding transferred
// from table 7). The raw printers are files of a folder; the printer "INEXISTENTE" is not there.

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/raw_printers.h"
#include "app/modules/dm_torvane_cache.h"
#include "pos/tests/ecf_fixture.h"
#include "pos/tests/log_golden.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace postest {

// Printer "X" writes "<folder>/X.prn", the default queue "padrao.prn".
class PastaDeImpressoras final : public app::RawPrinters {
 public:
  explicit PastaDeImpressoras(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}
  std::unique_ptr<app::RawPrinterDevice> open(const std::string& name) override {
    if (name == "INEXISTENTE") return nullptr;
    return std::make_unique<app::RawFileSink>(arquivo(name));
  }
  std::filesystem::path arquivo(const std::string& name) const {
    return pasta_ / ((name.empty() ? std::string("padrao") : name) + ".prn");
  }
  // What the printer received; empty when nothing was printed on it.
  std::string bytes(const std::string& name) const {
    return std::filesystem::exists(arquivo(name)) ? testsupport::readFile(arquivo(name))
                                                  : std::string();
  }

 private:
  std::filesystem::path pasta_;
};

inline const char* const kRestaurante[] = {
    "update empresa set razao_social = 'RESTAURANTE BOA MESA LTDA', "
    "cnpj_cpf = '11.222.333/0001-81', inscricao_rg = '110.042.490.114', "
    "endereco = 'RUA DAS FLORES', numero = '7', bairro = 'CENTRO', cidade = 'SAO PAULO', "
    "uf = 'SP' where id = 1",
    "update config set cliente_padrao = 1, formapag_padrao = 1, vendedor_padrao = 1, "
    "classifica_padrao = 1, tipodoc_padrao = 0 where id_empresa = 1",
    "insert into contato (id, nome, end_entrega, num_end_entrega, bairro_end_entrega, "
    "cid_end_entrega, uf_end_ent, cnpj_cpf, ativo) values (1, 'CONSUMIDOR', '', '', '', "
    "'SAO PAULO', 'SP', '', 'T')",
    "insert into contato (id, nome, end_entrega, num_end_entrega, bairro_end_entrega, "
    "cid_end_entrega, uf_end_ent, cnpj_cpf, ativo) values (2, 'JOSE DA SILVA', 'AV PAULISTA', "
    "'1000', 'BELA VISTA', 'SAO PAULO', 'SP', '111.444.777-35', 'T')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, excecao_ncm, edita_desc_ped, "
    "bens_consumo, prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, "
    "preco_venda) values (1, 'PIZZA MUSSARELA GRANDE', 'T', '19059090', 0, 'N', 'N', 'N', 'UN', "
    "'7890000000101', 2, 7, 'N', 40)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, excecao_ncm, edita_desc_ped, "
    "bens_consumo, prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, "
    "preco_venda) values (2, 'REFRIGERANTE LATA', 'T', '22021000', 0, 'N', 'N', 'N', 'UN', "
    "'7890000000102', 1, 0, 'N', 6)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, excecao_ncm, edita_desc_ped, "
    "bens_consumo, prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, "
    "preco_venda) values (3, 'PUDIM DE LEITE', 'T', '19019090', 0, 'N', 'N', 'N', 'UN', "
    "'7890000000103', 0, 0, 'N', 12)",
    "update or insert into ncm (codigo, excecao, aliq_nacional) values ('19059090', 0, 10) "
    "matching (codigo, excecao)",
    "update or insert into ncm (codigo, excecao, aliq_nacional) values ('22021000', 0, 20) "
    "matching (codigo, excecao)",
    "update or insert into ncm (codigo, excecao, aliq_nacional) values ('19019090', 0, 5) "
    "matching (codigo, excecao)",
    "insert into mesas (id, numero_mesa, descricao, tipo_controle) values (1, '12', 'VARANDA', "
    "'M')",
    "insert into mesas (id, numero_mesa, descricao, tipo_controle) values (2, '7', 'SALAO', 'M')",
    "insert into mesas (id, numero_mesa, descricao, tipo_controle) values (3, '15', 'SALAO', "
    "'M')",
    "insert into mesas_abertas (id, id_mesa, data, hora, valor, cer_conferencia, status, "
    "numero_mesa, coo) values (10, 1, '2024-03-15', '1899-12-30 12:10:00', 52, 0, 0, '12', 0)",
    "insert into mesas_itens (id, id_mesa, id_produto, quant, preco_unit, preco_total, "
    "cancelado, id_mesa_origem, descricao) values (100, 10, 1, 1, 40, 40, 'N', 0, "
    "'PIZZA MUSSARELA GRANDE')",
    "insert into mesas_itens (id, id_mesa, id_produto, quant, preco_unit, preco_total, "
    "cancelado, id_mesa_origem, descricao) values (101, 10, 2, 2, 6, 12, 'S', 0, "
    "'REFRIGERANTE LATA')",
    "insert into mesas_itens (id, id_mesa, id_produto, quant, preco_unit, preco_total, "
    "cancelado, id_mesa_origem, descricao, numero_mesa_orig) values (102, 10, 3, 1, 12, 12, "
    "'N', 11, 'PUDIM DE LEITE', '7')",
};

class RestauranteTest : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    for (const char* sql : kRestaurante)
      exec(sql);
    app::gNumPedSeq = QStringLiteral("S");
    app::gEstoqueNegativo = QStringLiteral("S");
    app::gPermitirValorNegativo = QStringLiteral("S");
    configura(2, "EMISSOR0000000000001", "0,00",
              "INDICE_MESA_ABR=5\r\nINDICE_CONF_MESA=6\r\nINDICE_TRANSF_MESA=7\r\n");
    dm_->setImpressorasTexto(impressoras_);
    paf_->ConectarImpressoras(impressoras_);
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    ASSERT_TRUE(dm_->Dados_Config(1));
    abreImpressora();
  }

  // The printer's command log, one "Nome|arg" line each.
  std::string log() const {
    std::string texto;
    for (const std::string& comando : fiscal_->FiscalECF1.Registro())
      texto += comando + "\n";
    return texto;
  }
  // The log against a golden log of tests/data/restaurante, whose notes after "  # " are left
  // out. A golden that does not exist yet is written when updating goldens.
  void confereLog(const char* golden) {
    const std::filesystem::path arquivo = testsupport::testDataDir() / "restaurante" / golden;
    if (testsupport::updatingGoldens() && !std::filesystem::exists(arquivo)) {
      testsupport::expectGolden(arquivo, log());
      return;
    }
    EXPECT_EQ(log(), semNotas(testsupport::readFile(arquivo)));
  }
  void confereBytes(const char* golden, const std::string& bytes) {
    testsupport::expectGolden(testsupport::testDataDir() / "restaurante" / golden, bytes);
  }

  testsupport::TempDir pastaImpressoras_;
  PastaDeImpressoras impressoras_{pastaImpressoras_.path()};
};

}  // namespace postest
