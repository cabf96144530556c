#include "fiscalfiles/sintegra_arquivo.h"

#include <set>
#include <string>
#include <tuple>

#include "app/data/client_dataset.h"
#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_text.h"
#include "app/routines/regime_da_empresa.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscalfiles/sped_efd.h"

namespace fiscalfiles {

namespace {

void escreveComoTexto(app::TDmTorvane& dm, app::TDmAuxiliar& auxiliar, const OpcoesSintegra& o) {
  auxiliar.CdsRegAuxVP.emptyDataSet();
  dm.sTotalReg = 0;
  dm.sProdutosSintegra.clear();
  dm.sArquivo.Abre(o.saida);
  try {
    dm.ProcessaRegistro10(o.de, o.ate, o.convenio, o.natureza, o.finalidade);
    dm.ProcessaRegistro11();
    dm.ProcessaRegistro50(o.de, o.ate);
    dm.ProcessaRegistro54(o.de, o.ate);
    dm.ProcessaRegistro60m(o.de, o.ate, o.registros60D, o.registros60I, o.registros60R);
    dm.ProcessaRegistro61(o.de, o.ate);
    dm.ProcessaRegistro61r(o.de, o.ate);
    dm.ProcessaRegistro70();
    dm.ProcessaRegistro75(o.de, o.ate);
    dm.ProcessaRegistro90();
    dm.sArquivo.Fecha();
  } catch (...) {
    dm.sArquivo.Descarta();
    throw;
  }
}

// The company's own notes among the period's entries (its CNPJ in the key, a return of a sale
// among them) are issued by the company however the entry was marked: their records 50 and 53
// say "P". A note is known by its model, series and number as the records write them.
void marcaEntradasProprias(app::Database& conexao, app::TDmTorvane& dm,
                           fiscal::sintegra::TFiscalSintegra& sintegra, const OpcoesSintegra& o) {
  const QString cnpj = QString::fromStdString(app::SomenteNumeros(
      dm.CdsEmpresa.fieldByName(QStringLiteral("CNPJ_CPF")).asString().toStdString()));
  app::SqlQuery consulta(conexao, QStringLiteral("select c.chave_nfe, c.nota from compras c\n"
                                                 "where c.idempresa = :pEmpresa\n"
                                                 "and c.data_compra >= :pDatai\n"
                                                 "and c.data_compra < :pDataFim\n"
                                                 "and c.cancelado = 'N'\n"
                                                 "and char_length(trim(c.chave_nfe)) = 44\n"
                                                 "and substring(trim(c.chave_nfe) from 7 for 14) "
                                                 "= :pCnpj"));
  consulta.params().setValue(QStringLiteral("pEmpresa"), o.empresa);
  consulta.params().setDate(QStringLiteral("pDatai"), o.de.datePart());
  consulta.params().setDate(QStringLiteral("pDataFim"), o.ate.datePart().plusDays(1));
  consulta.params().setValue(QStringLiteral("pCnpj"), cnpj);
  std::set<std::tuple<std::string, std::string, std::string>> proprias;
  for (const auto& linha : consulta.open().rows) {
    const QString chave = linha[0].toString().trimmed();
    proprias.emplace(chave.mid(20, 2).toStdString(), std::to_string(chave.mid(22, 3).toInt()),
                     linha[1].toString().trimmed().toStdString());
  }
  if (proprias.empty()) return;
  const auto entrada = [](const std::string& cfop) {
    return !cfop.empty() && cfop[0] >= '1' && cfop[0] <= '3';
  };
  for (int i = 0; i < sintegra.Registros50.Count(); ++i) {
    fiscal::sintegra::TRegistro50& r = sintegra.Registros50[i];
    if (entrada(r.Cfop) && proprias.count({r.Modelo, r.Serie, r.Numero}) != 0)
      r.EmissorDocumento = "P";
  }
  for (int i = 0; i < sintegra.Registros53.Count(); ++i) {
    fiscal::sintegra::TRegistro53& r = sintegra.Registros53[i];
    if (entrada(r.CFOP) && proprias.count({r.Modelo, r.Serie, r.Numero}) != 0) r.Emitente = "P";
  }
}

int escreveComOEscritor(app::Database& conexao, app::TDmTorvane& dm, app::TDmFiscal& fiscal,
                        const OpcoesSintegra& o) {
  fiscal::sintegra::TFiscalSintegra& sintegra = fiscal.FiscalSintegra1;
  sintegra.Limpa();
  dm.GerarRegistro10(o.de, o.ate, o.convenio, o.natureza, o.finalidade);
  dm.GerarRegistro11();
  dm.GerarRegistro50(o.de, o.ate);
  dm.GerarRegistro51(o.de, o.ate);
  dm.GerarRegistro53(o.de, o.ate);
  dm.GerarRegistro54(o.de, o.ate);
  dm.GerarRegistro60M(o.de, o.ate, o.registros60D, o.registros60I, o.registros60R);
  dm.GerarRegistro61(o.de, o.ate);
  dm.GerarRegistro61R(o.de, o.ate);
  dm.GerarRegistro70(o.de, o.ate);
  dm.GerarRegistro71(o.de, o.ate);
  if (o.inventario) dm.GerarRegistro74(*o.inventario);
  marcaEntradasProprias(conexao, dm, sintegra, o);
  return sintegra.SaveToFile(o.saida);
}

}  // namespace

ResultadoSintegra GravaArquivoSintegra(app::Database& conexao,
                                       const std::filesystem::path& pastaPrograma,
                                       app::DialogService& dialogs, const OpcoesSintegra& opcoes) {
  ConferePeriodoDoArquivo(opcoes.de, opcoes.ate);
  if (opcoes.texto && opcoes.inventario) {
    throw EParametroSPED(
        QStringLiteral("Os registros escritos como texto não têm o registro 74 (inventário)."));
  }

  app::gIDEmpresa = opcoes.empresa;
  const fiscal::SystemClock relogio;
  app::SemPontoDeVenda paf;
  app::TDmFiscal dmFiscal(pastaPrograma, dialogs, relogio);
  app::TDmAuxiliar dmAuxiliar(conexao, dialogs);
  app::TDmTorvane dmTorvane(conexao, dialogs, pastaPrograma / "emissor-nfe", paf, relogio);
  dmTorvane.setFiscal(dmFiscal);
  dmTorvane.setAuxiliar(dmAuxiliar);
  if (!dmTorvane.Dados_Empresa(opcoes.empresa))
    throw EParametroSPED(QStringLiteral("Empresa %1 não encontrada.").arg(opcoes.empresa));
  if (const auto recusa = app::recusaPeloRegime(conexao, opcoes.empresa,
                                                app::DocumentoDoRegime::sintegra, pastaPrograma))
    throw EParametroSPED(*recusa);

  ResultadoSintegra resultado;
  if (opcoes.texto) {
    escreveComoTexto(dmTorvane, dmAuxiliar, opcoes);
    resultado.linhas = dmTorvane.sArquivo.Linhas();
  } else {
    resultado.linhas = escreveComOEscritor(conexao, dmTorvane, dmFiscal, opcoes);
  }
  resultado.avisos = dmTorvane.sAvisosSintegra;
  for (const std::string& aviso : dmFiscal.FiscalSintegra1.Avisos())
    resultado.avisos.push_back(QString::fromStdString(aviso));
  return resultado;
}

}  // namespace fiscalfiles
