// Block 1 of the EFD-Contribuições feeder: under the cash and the consolidated accrual regimes,
// the revenue per establishment, document model and series, situation codes and CFOP (1900).

#include <QString>

#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/sped_pc_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace pc;

}  // namespace

void TSPED_PC::DadosBlocoPC_1(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                              fiscal::DateTime pDataf, int pEscrApur) {
  Registro& r1001 = sped_.Bloco_1.Registro1001New();
  if (pEscrApur == 2) {
    r1001.setCodigo("IND_MOV", fiscal::sped::imSemDados);
    return;
  }
  r1001.setCodigo("IND_MOV", fiscal::sped::imComDados);
  // The file's establishments only, each with its own notes; the model and series of each note
  // from its key ("01" and no series without one).
  const Linha estabelecimento(CdsEmpresa);
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    const Periodo periodo(conexao_, pDatai, pDataf,
                          static_cast<int>(estabelecimento.inteiro("ID")));
    const auto documentos = periodo.abre(
        QStringLiteral("select d.cod_mod,d.ser,d.cst_pis,d.cst_cofins,d.cfop,\n"
                       "min(d.id) as id_pedido,\n"
                       "sum(d.valor_total) as total_produto,\n"
                       "count(distinct d.id) as quant_docs\n"
                       "from (select p.id,i.cst_pis,i.cst_cofins,i.cfop,i.valor_total,\n"
                       "case when coalesce(trim(p.chave_nfe), '') = '' then '01'\n"
                       "  else substring(trim(p.chave_nfe) from 21 for 2) end as cod_mod,\n"
                       "case when coalesce(trim(p.chave_nfe), '') = '' then ''\n"
                       "  else substring(trim(p.chave_nfe) from 23 for 3) end as ser\n") +
        ReceitasDasNotas() + ReceitasDoPeriodo() +
        QStringLiteral("and p.valor_total > 0) d\n"
                       "group by d.cod_mod,d.ser,d.cst_pis,d.cst_cofins,d.cfop\n"
                       "order by d.cod_mod,d.ser,d.cst_pis,d.cst_cofins,d.cfop"));
    app::ClientDataSet& cds = documentos->Cds;
    const Linha linha(cds);
    for (cds.first(); !cds.eof(); cds.next()) {
      const QString documento = nomePedido(linha.inteiro("id_pedido"));
      Registro& r1900 = sped_.Bloco_1.Registro1900New();
      r1900.setTexto("CNPJ", estabelecimento.digitos("CNPJ_CPF"));
      r1900.setTexto("COD_MOD", linha.utf8Aparado("cod_mod"));
      r1900.setTexto("SER", linha.utf8Aparado("ser"));
      r1900.setTexto("SUB_SER", "");
      r1900.setCodigo("COD_SIT", fiscal::sped::csffRegular);
      r1900.setValor("VL_TOT_REC", linha.valor("total_produto"));
      r1900.setInteiro("QUANT_DOC", linha.inteiro("quant_docs"));
      PoeCstPis(r1900, "CST_PIS",
                NumeroCst(linha.texto("cst_pis"), RegistroCst::R1900, documento,
                          QStringLiteral("cst_pis")));
      PoeCstCofins(r1900, "CST_COFINS",
                   NumeroCst(linha.texto("cst_cofins"), RegistroCst::R1900, documento,
                             QStringLiteral("cst_cofins")));
      r1900.setTexto("CFOP", CfopDaColuna(linha.texto("cfop"), documento));
      r1900.setTexto("INF_COMPL", "");
      r1900.setTexto("COD_CTA", "");
    }
  }
}

}  // namespace fiscalfiles
