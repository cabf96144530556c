#pragma once
// The NF-e emission's test world: a company whose CNPJ is the test certificate's, a customer
// with an e-mail address, two products and confirmed orders ready to become notes; the company's
// configuration taking that certificate from the store beside the program by its serial number;
// and the program folder holding the store, the authorities' CA bundle and the services table
// (pointing at the local authority simulator). Used by the controller's tests and by the
// driver's, which link the test PKI.

#include <QString>
#include <QVariant>

#include <filesystem>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "app/tests/chave_ead_teste.h"
#include "fiscal/dfe/pasta_do_simulador.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/test_paths.h"

namespace apptest {

// The day of the orders.
inline constexpr const char* kDiaPedidos = "2024-03-15";

// Company 1 in São Paulo (regular regime), customer 1 a company in São Paulo with its state
// registration and e-mail address, products 1 and 2.
inline void insereEmpresaEClientes(app::Database& db) {
  const char* const sql[] = {
      "update empresa set razao_social = 'EMPRESA EMITENTE LTDA', fantasia = 'EMITENTE', "
      "cnpj_cpf = '11.222.333/0001-81', inscricao_rg = '110.042.490.114', endereco = 'RUA DAS "
      "FLORES', numero = '7', bairro = 'CENTRO', cidade = 'SAO PAULO', uf = 'SP', "
      "cep = '01001-000', cod_municipio = '3550308', telefone = '1133334444', crt = 2 "
      "where id = 1",
      "insert into contato (id, nome, endereco, num_end, bairro_end, codcidade, cidade_end, "
      "uf_end, cep_end, cnpj_cpf, insc_rg, telefone, email, ativo) values (1, 'CLIENTE "
      "CONTRIBUINTE LTDA', 'AV PAULISTA', '1000', 'BELA VISTA', '3550308', 'SAO PAULO', 'SP', "
      "'01310-100', '11.444.777/0001-61', '110.042.490.114', '1144445555', "
      "'compras@cliente.com.br', 'T')",
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, unidade) values (1, 'NOTEBOOK', 'T', '84713012', 'S', 'N', 'N', 'UN')",
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, unidade, cod_cest) values (2, 'CABO', 'T', '85444200', 'S', 'N', 'N', "
      "'PC', '1200100')",
      // The approximate-tax rates of both NCMs, as the IBPT table gives them.
      "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, "
      "aliq_estadual, aliq_municipal) values ('84713012', 0, 13.45, 15.45, 18, 0) matching "
      "(codigo, excecao)",
      "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, "
      "aliq_estadual, aliq_municipal) values ('85444200', 0, 15.1, 22.3, 18, 0) matching "
      "(codigo, excecao)",
  };
  for (const char* comando : sql)
    db.execute(QString::fromUtf8(comando));
}

// A confirmed order `id` of customer 1 (order number 100 + id): 2 x 50.00 of product 1 and
// 3 x 10.00 of product 2, ICMS at 18 %, a plain sale.
inline void inserePedido(app::Database& db, int id) {
  db.execute(QStringLiteral(
                 "insert into pedido (id, pedido_num, idcliente, cliente, id_vendedor, "
                 "id_classificacao, idempresa, natop, data_pedido, confirmada, cancelado, valor, "
                 "desconto, acrescimo, outras_despesas, valor_total, cnpjcpf, inscest, "
                 "end_entrega, num_end_entrega, bairro_end_entrega, cid_end_entrega, "
                 "uf_end_entrega, cep_end_entrega, coo, caixa) values (:id, :num, 1, 'CLIENTE "
                 "CONTRIBUINTE LTDA', 1, 1, 1, 'VENDA DE MERCADORIAS', '%1 09:00:00', 'S', 'N', "
                 "130, 0, 0, 0, 130, '11.444.777/0001-61', '110.042.490.114', 'RUA DA ENTREGA', "
                 "'50', 'MOOCA', 'SAO PAULO', 'SP', '03101-000', 0, '001')")
                 .arg(QString::fromUtf8(kDiaPedidos)),
             {id, QString::number(100 + id)});
  const QString item = QStringLiteral(
      "insert into pedido_itens (id, idpedido, idproduto, descricao, ean13, cfop, cst, csosn, "
      "cst_pis, cst_cofins, quantidade, valor, desconto, desconto_total, acrescimo, valor_total, "
      "base_icms, aliq_icms, valor_icms, reducao_base, mva, base_icms_st, aliq_icms_st, "
      "valor_icms_st, base_pis, aliq_pis, valor_pis, base_cofins, aliq_cofins, valor_cofins, "
      "cancelado) values (:id, :pedido, :produto, :descricao, :ean, '5102', '000', '102', '01', "
      "'01', :quantidade, :valor, 0, 0, 0, :total, :total2, 18, :icms, 0, 0, 0, 0, 0, :pis, "
      "1.65, :vpis, :cofins, 7.6, :vcofins, 'N')");
  db.execute(item, {2 * id - 1, id, 1, QStringLiteral("NOTEBOOK"), QStringLiteral("7891000315507"),
                    2, 50, 100, 100, 18, 100, 1.65, 100, 7.6});
  db.execute(item, {2 * id, id, 2, QStringLiteral("CABO"), QStringLiteral("7891234567895"), 3, 10,
                    30, 30, 5.4, 30, 0.49, 30, 2.28});
}

// The configuration of company 1: São Paulo (homologation unless said), layout 4.00, the valid test
// certificate by its serial number from the store beside the program, the schemas of the source
// tree, exchanges and PDFs in `pastaArquivos`, and the SMTP server given.
struct ConfiguracaoDeTeste {
  std::filesystem::path pastaArquivos;
  QString smtpHost = QStringLiteral("127.0.0.1");
  int smtpPorta = 25;
  QString smtpUsuario = QStringLiteral("nfe@emitente.com.br");
  QString smtpSenha = QStringLiteral("senha-smtp");
  int timeOut = fiscal::testing::kClientTimeOutMs;  // the local simulator's, on a loaded machine
  int ambiente = 1;                                 // 0 production, 1 homologation
};

inline void configuraEmissao(app::Database& db, const ConfiguracaoDeTeste& c) {
  db.execute(
      QStringLiteral(
          "update config set nfe_ws_ambiente = :ambiente, nfe_versaodf = 3, nfe_forma_emiss = 1, "
          "nfe_ws_uf = 'SP', nfe_ws_uf_aux = null, nfe_usar_aux_nfce = 'N', "
          "nfe_serie_certf = :serie, nfe_senha_certf = :senha, nfe_path_certf = null, "
          "ssllib = 4, cryptlib = 3, httplib = 2, xmlsignlib = 4, ssltype = 0, "
          "wstimeout = :timeout, wsajaguardaconsulta = 0, wsintertentativas = 0, "
          "wsnumtentaivas = 0, nfe_schemas = :schemas, nfe_path_arquivo = :arquivos, "
          "nfe_salvar_arq = 'T', salvarws = 'N', ajustaraut = 'N', atualizarxml = 'N', "
          "exibeerroschema = 'N', retiraracentos = 'N', nfe_ws_visualizar = 'N', "
          "nfe_danfe_preview = 'N', nfe_token = null, nfe_idtoken = null, "
          "nfe_email_host = :host, nfe_email_porta = :porta, nfe_email_usuario = :usuario, "
          "nfe_email_senha = :senhaSmtp where id_empresa = 1"),
      {c.ambiente, QString::fromUtf8(dfetest::kValidSerial), QString::fromUtf8(dfetest::kPassword),
       c.timeOut, QString::fromStdString(testsupport::schemasDir().string()),
       QString::fromStdString(c.pastaArquivos.string()), c.smtpHost, QString::number(c.smtpPorta),
       c.smtpUsuario, c.smtpSenha});
}

// The program folder: "Certificados" with the test store, "ICP-Brasil.pem" trusting `caFile`
// (the simulator's and the mail server's authority), the services table `servicos` as
// "FiscalNFeServicos.ini", an empty "Schemas" folder (the configured one is used) and the EAD key
// that signs the list of program files; marked as the demonstration's, the only folder whose
// calls may go to a simulator on this machine.
inline void preparaPastaPrograma(const std::filesystem::path& pasta, const std::string& caFile,
                                 const std::string& servicos) {
  namespace fs = std::filesystem;
  fs::create_directories(pasta / "Certificados");
  fs::create_directories(pasta / "Schemas");
  for (const auto& entrada : fs::directory_iterator(dfetest::certificates().store)) {
    fs::copy_file(entrada.path(), pasta / "Certificados" / entrada.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  fs::copy_file(caFile, pasta / "ICP-Brasil.pem", fs::copy_options::overwrite_existing);
  testsupport::writeFile(pasta / "FiscalNFeServicos.ini", servicos);
  fiscal::MarcaPastaDaDemonstracao(pasta);
  gravaChaveEAD(pasta);
}

}  // namespace apptest
