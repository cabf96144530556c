// Block F of the EFD-Contribuições feeder: under the cash regime (F500, with the revenue's
// composition in F525) or the consolidated accrual one (F550), the revenue of each
// establishment's sale notes and service orders together.

#include <QString>

#include <string>

#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/sped_pc_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace pc;

// The items of one establishment's revenue of the period as block F takes it, as a derived table
// "r": the sale notes' (ReceitasDasNotas) and the service orders' (as block A lists them: not
// cancelled, with a DAV number, authorized or without a status, of a service classification), each
// with its document's number and whether it is a service (no CFOP).
const QString kItensDaReceita =
    QStringLiteral(
        "(select i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins,i.cfop,\n"
        "p.idplanocontas,p.id as id_pedido,p.idcliente,\n"
        "p.valor_total as total_pedido,i.idproduto,i.valor_total,i.desconto,\n"
        "i.base_pis,i.base_cofins,p.numero_doc as numero,0 as servico\n") +
    ReceitasDasNotas() + ReceitasDoPeriodo() +
    QStringLiteral(
        "union all\n"
        "select i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins,null,\n"
        "p.idplanocontas,p.id,p.idcliente,\n"
        "p.valor_total,i.idproduto,i.valor_total,i.desconto,\n"
        "i.base_pis,i.base_cofins,\n"
        "coalesce(nullif(trim(p.numero_doc),''),\n"
        "iif(p.coo > 0,cast(p.coo as varchar(20)),null)),1\n"
        "from pedido p\n"
        "inner join classificacao cf on p.id_classificacao = cf.id\n"
        "inner join pedido_itens i on i.idpedido = p.id\n") +
    OrdensDeServicoNoPeriodo() +
    QStringLiteral(
        "and p.idempresa = :pEmpresa\n"
        "and NFE_AUTORIZADA_OU_SEM_STATUS(p.status_nfe) = 1\n") +
    ItemDaNota() + QStringLiteral(") r\n");

}  // namespace

void TSPED_PC::DadosBlocoPC_F(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                              fiscal::DateTime pDataf, int /*CodEmp*/, int pEscrApur) {
  Registro& f001 = sped_.Bloco_F.RegistroF001New();
  if (pEscrApur == 2) {
    f001.setCodigo("IND_MOV", fiscal::sped::imSemDados);
    return;
  }
  f001.setCodigo("IND_MOV", fiscal::sped::imComDados);
  const Linha estabelecimento(CdsEmpresa);
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    const Periodo periodo(conexao_, pDatai, pDataf,
                          static_cast<int>(estabelecimento.inteiro("ID")));
    if (pEscrApur != 0 && pEscrApur != 1) continue;
    f010Pendente_ = estabelecimento.digitos("CNPJ_CPF");

    // The revenue per situation codes, rates, CFOP and account: F500 (cash) or F550 (accrual);
    // the goods' first, then the services'.
    const auto receitas = periodo.abre(
        QStringLiteral("select r.servico,r.cst_pis,r.aliq_pis,r.cst_cofins,r.aliq_cofins,\n"
                       "r.cfop,r.idplanocontas,\n"
                       "min(r.id_pedido) as id_pedido,\n"
                       "sum(r.valor_total) as total_produto,\n"
                       "sum(r.desconto) as val_desc,\n"
                       "sum(r.base_pis) as val_base_pis,\n"
                       "sum(r.base_cofins) as val_base_cofins\n"
                       "from ") +
        kItensDaReceita +
        QStringLiteral("group by r.servico,r.cst_pis,r.aliq_pis,r.cst_cofins,r.aliq_cofins,\n"
                       "r.cfop,r.idplanocontas\n"
                       "order by r.servico,r.cst_pis,r.aliq_pis,r.cst_cofins,r.aliq_cofins,\n"
                       "r.cfop,r.idplanocontas"));
    app::ClientDataSet& cds = receitas->Cds;
    const Linha linha(cds);
    const RegistroCst tipo = pEscrApur == 0 ? RegistroCst::F500 : RegistroCst::F550;
    for (cds.first(); !cds.eof(); cds.next()) {
      const QString documento = nomePedido(linha.inteiro("id_pedido"));
      abreEstabelecimentoF();
      Registro& registro =
          pEscrApur == 0 ? sped_.Bloco_F.RegistroF500New() : sped_.Bloco_F.RegistroF550New();
      registro.setValor(pEscrApur == 0 ? "VL_REC_CAIXA" : "VL_REC_COMP",
                        linha.valor("total_produto"));
      PoeCstPis(registro, "CST_PIS",
                NumeroCst(linha.texto("cst_pis"), tipo, documento, QStringLiteral("cst_pis")));
      registro.setValor("VL_DESC_PIS", linha.valor("val_desc"));
      registro.setValor("VL_BC_PIS", linha.valor("val_base_pis"));
      registro.setNumero("ALIQ_PIS", linha.numero("aliq_pis"));
      registro.setValor("VL_PIS",
                        ValorPelaAliquota(linha.valor("val_base_pis"), linha.numero("aliq_pis")));
      PoeCstCofins(
          registro, "CST_COFINS",
          NumeroCst(linha.texto("cst_cofins"), tipo, documento, QStringLiteral("cst_cofins")));
      registro.setValor("VL_DESC_COFINS", linha.valor("val_desc"));
      registro.setValor("VL_BC_COFINS", linha.valor("val_base_cofins"));
      registro.setNumero("ALIQ_COFINS", linha.numero("aliq_cofins"));
      registro.setValor("VL_COFINS", ValorPelaAliquota(linha.valor("val_base_cofins"),
                                                       linha.numero("aliq_cofins")));
      registro.setTexto("COD_MOD", "");
      registro.setTexto("CFOP", linha.inteiro("servico") == 1
                                    ? std::string()
                                    : CfopDaColuna(linha.texto("cfop"), documento));
      registro.setTexto("COD_CTA", linha.nulo("idplanocontas")
                                       ? std::string()
                                       : std::to_string(linha.inteiro("idplanocontas")));
      registro.setTexto("INFO_COMPL", "");
    }
    if (pEscrApur != 0) continue;

    // The cash revenue's composition: per customer, item, codes, account and document.
    const auto composicao =
        periodo.abre(QStringLiteral("select c.cnpj_cpf,r.idproduto,r.cst_pis,r.cst_cofins,\n"
                                    "r.idplanocontas,r.numero,\n"
                                    "min(r.id_pedido) as id_pedido,\n"
                                    "sum(r.valor_total) as total_produto\n"
                                    "from ") +
                     kItensDaReceita +
                     QStringLiteral("left outer join contato c on c.id = r.idcliente\n"
                                    "where r.total_pedido > 0\n"
                                    "group by c.cnpj_cpf,r.idproduto,r.cst_pis,r.cst_cofins,\n"
                                    "r.idplanocontas,r.numero\n"
                                    "order by id_pedido,r.idproduto,r.cst_pis,r.cst_cofins"));
    app::ClientDataSet& detalhes = composicao->Cds;
    const Linha detalhe(detalhes);
    for (detalhes.first(); !detalhes.eof(); detalhes.next()) {
      const QString documento = nomePedido(detalhe.inteiro("id_pedido"));
      abreEstabelecimentoF();
      Registro& f525 = sped_.Bloco_F.RegistroF525New();
      f525.setValor("VL_REC", detalhe.valor("total_produto"));
      f525.setCodigo("IND_REC", fiscal::sped::crItemVendido);
      f525.setTexto("CNPJ_CPF", detalhe.digitos("cnpj_cpf"));
      f525.setTexto("NUM_DOC", detalhe.utf8Aparado("numero"));
      f525.setTexto("COD_ITEM", std::to_string(detalhe.inteiro("idproduto")));
      f525.setValor("VL_REC_DET", detalhe.valor("total_produto"));
      PoeCstPis(f525, "CST_PIS",
                NumeroCst(detalhe.texto("cst_pis"), RegistroCst::F525, documento,
                          QStringLiteral("cst_pis")));
      PoeCstCofins(f525, "CST_COFINS",
                   NumeroCst(detalhe.texto("cst_cofins"), RegistroCst::F525, documento,
                             QStringLiteral("cst_cofins")));
      f525.setTexto("INFO_COMPL", "");
      f525.setTexto("COD_CTA", "");
    }
  }
  f010Pendente_.reset();
}

void TSPED_PC::abreEstabelecimentoF() {
  if (!f010Pendente_) return;
  sped_.Bloco_F.RegistroF010New().setTexto("CNPJ", *f010Pendente_);
  f010Pendente_.reset();
}

}  // namespace fiscalfiles
