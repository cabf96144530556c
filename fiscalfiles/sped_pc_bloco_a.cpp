// Block A of the EFD-Contribuições feeder: the service orders of each establishment (A010), each
// with its document (A100) and items (A170).

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/routines/comando_do_shell.h"
#include "app/routines/library.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/sped_pc_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace pc;

// The number of a service order's document: the note's number, else the one the order was given
// as a coupon (COO); without either the file stops naming the order and where its number is given:
// the order screen, or emissor-pedido of the program's folder `pasta`.
std::string NumeroDoServico(const Linha& nota, const std::filesystem::path& pasta) {
  const QString numero = nota.aparado("numero_doc");
  if (!numero.isEmpty()) return utf8(numero);
  if (!nota.nulo("coo") && nota.inteiro("coo") > 0) return std::to_string(nota.inteiro("coo"));
  const std::int64_t id = nota.inteiro("id");
  throw EDadoSPED(QStringLiteral("O documento de serviço do %1 não tem número (NUMERO_DOC ou "
                                 "COO do pedido). Informe o número da nota de serviço na tela "
                                 "\"Digitar NFe\" (botão direito no pedido %2, \"Número da Nota "
                                 "de Serviço\") e gere o arquivo de novo; o número também pode "
                                 "ser informado com o comando %3 %4 nota-servico %2 NUMERO")
                      .arg(nomePedido(id))
                      .arg(id)
                      .arg(app::programaDaPasta(pasta, QStringLiteral("emissor-pedido")),
                           app::opcaoDaPasta(pasta)));
}

}  // namespace

void TSPED_PC::DadosBlocoPC_A(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                              fiscal::DateTime pDataf, int /*CodEmp*/) {
  progresso().Maximo(0);
  progresso().Posicao(0);
  // A service order of the file's establishments that the file cannot place in a period is named
  // before any record is written; another company's orders are no part of the file.
  const Linha estabelecimento(CdsEmpresa);
  bool comServicos = false;
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    const int empresa = static_cast<int>(estabelecimento.inteiro("ID"));
    RecusaServicosSemData(empresa, pDatai, pDataf);
    comServicos = comServicos || PossuiNotasServico(empresa, pDatai, pDataf);
  }
  Registro& a001 = sped_.Bloco_A.RegistroA001New();
  // Under the cash and the consolidated accrual regimes the services' revenue is block F's.
  if (escrituracao_ != 2 || !comServicos) {
    a001.setCodigo("IND_MOV", fiscal::sped::imSemDados);
    return;
  }
  a001.setCodigo("IND_MOV", fiscal::sped::imComDados);
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    const int empresa = static_cast<int>(estabelecimento.inteiro("ID"));
    if (!PossuiNotasServico(empresa, pDatai, pDataf)) continue;
    Registro& a010 = sped_.Bloco_A.RegistroA010New();
    a010.setTexto("CNPJ", estabelecimento.digitos("CNPJ_CPF"));
    servicos(Periodo(conexao_, pDatai, pDataf, empresa));
  }
}

void TSPED_PC::servicos(const Periodo& periodo) {
  // The same orders PossuiNotasServico finds.
  const auto documentos = periodo.abre(
      QStringLiteral("select distinct p.id,p.idcliente,p.status_nfe,\n"
                     "p.coo,p.numero_doc,p.data_entrega,p.valor_outros,\n"
                     "p.valor_total,p.desconto,p.base_iss,p.valor_iss,\n"
                     "p.valor_pis,p.base_pis,\n"
                     "p.base_cofins,p.valor_cofins,p.chave_nfe from pedido p\n"
                     "left outer join classificacao cf on p.id_classificacao = cf.id\n") +
      OrdensDeServicoNoPeriodo() +
      QStringLiteral("and p.idempresa = :pEmpresa\n"
                     "order by p.id"));
  app::ClientDataSet& cds = documentos->Cds;
  const Linha nota(cds);
  progresso().Mensagem(QStringLiteral("Registros de Saidas"));
  progresso().Maximo(app::ContaRegistros(cds));
  progresso().ProcessaMensagens();
  int contador = 0;
  for (cds.first(); !cds.eof(); cds.next()) {
    if (statusAutorizadaOuVazia(nota.texto("status_nfe"))) {
      const int id = static_cast<int>(nota.inteiro("id"));
      const QString documento = nomePedido(id);
      Registro& a100 = sped_.Bloco_A.RegistroA100New();
      a100.setCodigo("IND_OPER", fiscal::sped::itoPrestado);
      a100.setCodigo("IND_EMIT", fiscal::sped::iedfProprio);
      a100.setTexto("COD_PART", "C" + CodigoComZeros(nota.inteiro("idcliente"), 5));
      a100.setCodigo("COD_SIT", fiscal::sped::sdfRegular);
      a100.setTexto("SER", "");
      a100.setTexto("NUM_DOC", NumeroDoServico(nota, pastaDoPrograma));
      a100.setTexto("CHV_NFSE", nota.utf8Aparado("chave_nfe"));
      a100.setData("DT_DOC", nota.campo("data_entrega").asDateTime().datePart());
      a100.setData("DT_EXE_SERV", nota.campo("data_entrega").asDateTime().datePart());
      a100.setValor("VL_DOC", nota.valor("valor_total"));
      a100.setCodigo("IND_PGTO", fiscal::sped::tpPrazo);
      a100.setValor("VL_DESC", nota.valor("desconto"));
      a100.setValor("VL_BC_PIS", nota.valor("base_pis"));
      a100.setValor("VL_PIS", nota.valor("valor_pis"));
      a100.setValor("VL_BC_COFINS", nota.valor("base_cofins"));
      a100.setValor("VL_COFINS", nota.valor("valor_cofins"));
      a100.setInteiro("VL_PIS_RET", 0);
      a100.setInteiro("VL_COFINS_RET", 0);
      // The note's ISS base over its total scales the ISS when it has other expenses.
      const double fatorIss = nota.valor("valor_outros") > fiscal::Money()
                                  ? fator(nota.valor("base_iss"), nota.valor("valor_total"))
                                  : 1;

      const auto itens =
          periodo.abre(QStringLiteral("select i.idproduto,pr.unidade,i.aliq_iss,i.desconto,\n"
                                      "i.aliq_pis,i.aliq_cofins,i.cfop,i.cst_pis,i.cst_cofins,\n"
                                      "min(i.id) as primeira_linha,\n"
                                      "sum(i.quantidade) as qtd_produto,\n"
                                      "sum(i.valor_total) as total_produto,\n"
                                      "sum(i.desconto) as val_desc,\n"
                                      "sum(i.base_iss) as val_base_iss,\n"
                                      "sum(i.valor_iss) as val_iss,\n"
                                      "sum(i.base_pis) as val_base_pis,\n"
                                      "sum(i.valor_pis) as val_pis,\n"
                                      "sum(i.base_cofins) as val_base_cofins,\n"
                                      "sum(i.valor_cofins) as val_cofins from pedido_itens i\n"
                                      "inner join produtos pr on pr.id = i.idproduto\n"
                                      "where i.idpedido = :pCD_Saida\n") +
                           ItemDaNota() +
                           QStringLiteral("group by i.idproduto,pr.unidade,i.aliq_iss,i.desconto,\n"
                                          "i.aliq_pis,i.aliq_cofins,i.cfop,i.cst_pis,i.cst_cofins\n"
                                          "order by primeira_linha"),
                       {{QStringLiteral("pCD_Saida"), id}});
      app::ClientDataSet& cdsItens = itens->Cds;
      const Linha item(cdsItens);
      fiscal::Money iss;
      int numeroItem = 0;
      for (cdsItens.first(); !cdsItens.eof(); cdsItens.next()) {
        Registro& a170 = sped_.Bloco_A.RegistroA170New();
        a170.setInteiro("NUM_ITEM", ++numeroItem);
        a170.setTexto("COD_ITEM", std::to_string(item.inteiro("idproduto")));
        a170.setTexto("DESCR_COMPL", "");
        a170.setValor("VL_ITEM", item.valor("total_produto"));
        a170.setValor("VL_DESC", item.valor("val_desc"));
        iss += item.valor("val_iss");
        PoeCstPis(a170, "CST_PIS",
                  NumeroCst(item.texto("cst_pis"), RegistroCst::A170, documento,
                            QStringLiteral("cst_pis")));
        a170.setValor("VL_BC_PIS", item.valor("val_base_pis"));
        a170.setNumero("ALIQ_PIS", item.numero("aliq_pis"));
        a170.setValor("VL_PIS", item.valor("val_pis"));
        PoeCstCofins(a170, "CST_COFINS",
                     NumeroCst(item.texto("cst_cofins"), RegistroCst::A170, documento,
                               QStringLiteral("cst_cofins")));
        a170.setValor("VL_BC_COFINS", item.valor("val_base_cofins"));
        a170.setNumero("ALIQ_COFINS", item.numero("aliq_cofins"));
        a170.setValor("VL_COFINS", item.valor("val_cofins"));
        a170.setTexto("COD_CTA", "");
      }
      // The document's ISS: its items' ISS together, scaled as the note is.
      a100.setValor("VL_ISS", numeroItem == 0 ? nota.valor("valor_iss") : iss.times(fatorIss));
    }
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

}  // namespace fiscalfiles
