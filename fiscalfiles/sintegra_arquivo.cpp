#include "fiscalfiles/sintegra_arquivo.h"

#include "app/data/client_dataset.h"
#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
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

int escreveComOEscritor(app::TDmTorvane& dm, app::TDmFiscal& fiscal, const OpcoesSintegra& o) {
  fiscal::sintegra::TFiscalSintegra& sintegra = fiscal.FiscalSintegra1;
  sintegra.Limpa();
  dm.GerarRegistro10(o.de, o.ate, o.convenio, o.natureza, o.finalidade);
  dm.GerarRegistro11();
  // Each type's records go to the file as they are made, in the file's order.
  return sintegra.SaveToFile(o.saida, [&] {
    dm.GerarRegistro50(o.de, o.ate);
    dm.GerarRegistro51(o.de, o.ate);
    dm.GerarRegistro53(o.de, o.ate);
    dm.GerarRegistro54(o.de, o.ate);
    dm.GerarRegistro60M(o.de, o.ate, o.registros60D, o.registros60I, o.registros60R);
    sintegra.Descarrega();
    dm.GerarRegistro61(o.de, o.ate);
    dm.GerarRegistro61R(o.de, o.ate);
    dm.GerarRegistro70(o.de, o.ate);
    dm.GerarRegistro71(o.de, o.ate);
    if (o.inventario) dm.GerarRegistro74(*o.inventario);
  });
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
    resultado.linhas = escreveComOEscritor(dmTorvane, dmFiscal, opcoes);
  }
  resultado.avisos = dmTorvane.sAvisosSintegra;
  for (const std::string& aviso : dmFiscal.FiscalSintegra1.Avisos())
    resultado.avisos.push_back(QString::fromStdString(aviso));
  return resultado;
}

}  // namespace fiscalfiles
