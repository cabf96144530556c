#include "app/modules/dm_torvane.h"

#include <utility>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/decimal.h"

namespace app {

int gIDEmpresa = 0;
int gModeloDocumento = 0;
QString gNomeAplicativo;

namespace {

QString q(const char* sql) {
  return QString::fromUtf8(sql);
}

const QString kDataDisplay = QStringLiteral("dd/mm/yyyy");
const QString kDataMask = QStringLiteral("!99/99/0000;1; ");
const QString kHoraDisplay = QStringLiteral("hh:mm");
const QString kHoraMask = QStringLiteral("!90:00;1;");

// A "cupom.ini" NEGOCIA value: empty, negative or not a number gives "0".
QString normalizaNegocia(const QString& value) {
  if (value.trimmed().isEmpty()) return QStringLiteral("0");
  QString plain = value.trimmed();
  plain.remove(u'.');
  plain.replace(u',', u'.');
  const auto number = fiscal::parseDecimalText(plain.toStdString());
  if (!number || *number < 0) return QStringLiteral("0");
  return value;
}

}  // namespace

TDmTorvane::TDmTorvane(Database& database, DialogService& dialogs,
                       std::filesystem::path executablePath, PafSettings& paf,
                       const fiscal::Clock& clock)
    : db_(database),
      dialogs_(dialogs),
      clock_(clock),
      Pedidos(database, q("select * from pedido where pedido.id = :pID"), q("PEDIDO")),
      PedidoItens(database,
                  q("select pedido_itens.*,pedido.coo,pedido.ccf from pedido_itens "
                    "inner join pedido on pedido.id = pedido_itens.idpedido "
                    "where pedido_itens.idpedido = :pID"),
                  q("PEDIDO_ITENS")),
      PedidoFP(database,
               q("select * from pedido_formapag f where f.idpedido = :pIDPedido "
                 "order by f.tipo_documento"),
               q("PEDIDO_FORMAPAG")),
      NfeVolumes(database, q("select * from pedido_nfe_volumes v where v.id_pedido = :pID"),
                 q("PEDIDO_NFE_VOLUMES")),
      PedidoCompItem(database,
                     q("select * from pedido_composicao_item "
                       "where pedido_composicao_item.id_pedido = :pIDPed "
                       "and pedido_composicao_item.id_itempedido = :pIDItem"),
                     q("PEDIDO_COMPOSICAO_ITEM")),
      Empresa(database, q("select * from empresa"), q("EMPRESA")),
      Config(database, q("select * from config where config.id_empresa = :pID"), q("CONFIG")),
      Contador(database, q("select * from contador where contador.id = :pID"), q("CONTADOR")),
      Contas(database, q("select * from contas where contas.id = :pID"), q("CONTAS")),
      ContasAux(database,
                q("select * from contas where contas.idpedido = :pID and contas.tipo = :pTipo"),
                q("CONTAS")),
      Cheques(database, q("select * from cheques where cheques.id = :pID"), q("CHEQUES")),
      Caixa(database, q("select * from caixa where caixa.data_abertura = :pData"), q("CAIXA")),
      CaixaMov(database, q("select * from caixa_mov where caixa_mov.id_caixa = :pID"),
               q("CAIXA_MOV")),
      Agenda(database, q("select * from agenda where agenda.data between :pDatai and :pDataf"),
             q("AGENDA")),
      Bancos(database, q("select * from bancos"), q("BANCOS")),
      Bandeiras(database, q("select * from bandeiras_tef"), q("BANDEIRAS_TEF")),
      PedidoClass(database,
                  q("select * from classificacao where classificacao.tipo_movimento = :pTipo "
                    "order by classificacao.descricao"),
                  q("CLASSIFICACAO")),
      FormaPag(database, q("select * from forma_pagto order by forma_pagto.descricao"),
               q("FORMA_PAGTO")),
      TabelaComissao(database,
                     q("select * from tabela_comissao where tabela_comissao.idproduto = :pIDProd"),
                     q("TABELA_COMISSAO")),
      Compras(database, q("select * from compras where compras.id = :pID"), q("COMPRAS")),
      ComprasItens(database, q("select * from compras_itens where compras_itens.idcompra = :pID"),
                   q("COMPRAS_ITENS")),
      OS(database, q("select * from ord_servico"), q("ORD_SERVICO")),
      OSHoras(database,
              q("select * from os_horas where os_horas.id_os = :pID order by os_horas.id"),
              q("OS_HORAS")),
      CentroCusto(database, q("select * from centrocusto c where c.id = :pID"), q("CENTROCUSTO")),
      PlanoConta(database, q("select * from planoconta p where p.id = :pID"), q("PLANOCONTA")),
      PNMaster(database,
               q("select * from planoconta p where p.tipo_conta = 'M' and p.ativo = 'T'")),
      Pais(database, q("select * from cod_pais p order by p.pais"), q("COD_PAIS")),
      CNAE(database, q("select * from cnae where cnae.subclasse = :pCNAE"), q("CNAE")),
      CST(database, q("select * from cst order by cst.codigo"), q("CST")),
      CFOP(database, q("select * from cfop order by cfop.cfcod"), q("CFOP")),
      CSOSN(database, q("select * from CSOSN"), q("CSOSN")),
      Consulta(database, QString(), QString(), TUpdateMode::upWhereAll),
      Registro60M(database, q("select * from registro60m where registro60m.id = -1"),
                  q("REGISTRO60M")),
      Registro60A(database, q("select * from registro60a where registro60a.id_reg60m = :pID60m"),
                  q("REGISTRO60A")),
      ControleDoc(database,
                  q("select * from controledocecf where controledocecf.data between :pDatai and "
                    ":pDataf and controledocecf.caixa = :pCaixa"),
                  q("CONTROLEDOCECF")),
      DadosTecnicos(database, q("select * from dados_tecnicos"), q("DADOS_TECNICOS")),
      MesasAbertas(database, q("select * from mesas_abertas where mesas_abertas.status = 0"),
                   q("MESAS_ABERTAS")),
      MesasItens(database, q("select * from mesas_itens where mesas_itens.id_mesa = :pID"),
                 q("MESAS_ITENS")),
      Mesas(database, q("select * from mesas"), q("MESAS")),
      DavPV(database,
            q("select p.id,p.data_pedido,p.idcliente, p.cliente,p.valor_total,p.numdav, p.numpv "
              "from pedido p where p.abastecimento = 'N' and p.confirmada = 'S' and "
              "p.cancelado = 'N' and p.coo  = 0 order by p.data_pedido, p.id")),
      PDV(database, q("select * from dados_pdv where dados_pdv.caixa = :pCaixa"), q("DADOS_PDV")),
      Reg61(database,
            q("select * from registro61 where registro61.data_emissao >= :pdatai and "
              "registro61.data_emissao <= :pdataf and registro61.caixa = :pCaixa"),
            q("REGISTRO61")),
      ConfigECF(database, q("select * from config_pdv"), q("CONFIG_PDV")),
      RegistroA2(database, q("select * from paf_registro_a2 a where a.id = :pID"),
                 q("PAF_REGISTRO_A2")),
      Recargas(database, q("select * from recargas r where r.caixa = :pCaixa and r.data = :pData"),
               q("RECARGAS")),
      PAFECF(&paf),
      executablePath_(std::move(executablePath)) {
  bindHandlers();
  const std::filesystem::path folder = executablePath_.parent_path();
  LeCupomIni(folder);
  sValorQuitato = 0;
  CriaCamposEncerrante();
  CriaCamposBomba();
  PAFECF->reread();
  FormataCampos();
  xAtMD5 = false;
  xSolucaoPendentes = false;
  PAFECF->setDocumentDataSets(&CdsControleDoc, &CdsDadosTecnicos);
  Dados_DocECF(0);
  Dados_DadosTecnicos();
  const QString name = QString::fromStdString(executablePath_.filename().string());
  gNomeAplicativo = name.left(qMax(0, static_cast<int>(name.size()) - 4));
  PAFECF->setProgramIdentification(QString::fromStdString(executablePath_.stem().string()),
                                   RetornaVersaoExe());
}

TDmTorvane::~TDmTorvane() {
  gCamposEncerrante.reset();
}

void TDmTorvane::LeCupomIni(const std::filesystem::path& folder) {
  const auto ini = fiscal::IniStore::fromFile(folder / "cupom.ini");
  const auto read = [&](const char* key, const char* fallback) {
    return QString::fromStdString(ini.readString("IMPRESSORA", key, fallback));
  };
  nomecupom = read("NOME", "");
  cortecupom = read("CORTE", "").trimmed() == QLatin1String("S");
  imprimec = read("IMPRIMEC", "");
  duasvias = read("2VIAS", "");
  negocia = normalizaNegocia(read("NEGOCIA", "0"));
}

void TDmTorvane::FormataCampos() {
  const QString mask = PAFECF->moneyMask();
  const auto money = [&](ClientDataSet& cds, std::initializer_list<const char*> names) {
    for (const char* name : names)
      cds.declareField(q(name)).setDisplayFormat(mask);
  };
  const auto dates = [&](ClientDataSet& cds, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      Field& field = cds.declareField(q(name));
      field.setDisplayFormat(kDataDisplay);
      field.setEditMask(kDataMask);
    }
  };
  const auto times = [&](ClientDataSet& cds, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      Field& field = cds.declareField(q(name));
      field.setDisplayFormat(kHoraDisplay);
      field.setEditMask(kHoraMask);
    }
  };
  const auto fixed = [&](ClientDataSet& cds, std::initializer_list<const char*> names,
                         const char* format) {
    for (const char* name : names)
      cds.declareField(q(name)).setDisplayFormat(q(format));
  };

  money(CdsPedidos, {"VALOR", "DESCONTO", "ACRESCIMO", "OUTRAS_DESPESAS", "VALOR_FRETE",
                     "VALOR_SEGURO", "VALOR_TOTAL", "VALOR_TROCO", "VALOR_REAL", "VALOR_COMISSAO"});
  dates(CdsPedidos, {"DATA_PEDIDO", "DATA_ENTREGA"});
  // Order times take any text while edited.
  for (const char* name : {"HORA_PEDIDO", "HORA_ENTREGA"}) {
    Field& field = CdsPedidos.declareField(q(name));
    field.setDisplayFormat(kHoraDisplay);
    field.setEditMask(QString());
  }
  money(CdsPedidoItens, {"VALOR", "DESCONTO", "ACRESCIMO", "VALOR_TOTAL"});
  money(CdsPedidoFP, {"VALOR", "TROCO"});
  fixed(CdsNFeVolumes, {"PESO_LIQUIDO", "PESO_BRUTO"}, "###,##0.000");
  // The values a volume needs, named as the volume's register names them.
  for (const auto& [name, label] :
       {std::pair{"QUANTIDADE", "Quantidade"}, std::pair{"DESCRICAO", "Descrição"},
        std::pair{"PESO_LIQUIDO", "Peso Líquido"}, std::pair{"PESO_BRUTO", "Peso Bruto"}})
    CdsNFeVolumes.declareField(q(name)).setDisplayLabel(q(label));
  money(CdsPedidoCompItem, {"VALOR_M2"});
  fixed(CdsPedidoCompItem, {"TOTAL_M2"}, "###,##0.00");
  money(CdsCompras, {"VALOR", "DESCONTO", "ACRESCIMO", "OUTRAS_DESPESAS", "VALOR_TOTAL"});
  dates(CdsCompras, {"DATA_COMPRA", "DATA_EMISSAO"});
  times(CdsCompras, {"HORA_COMPRA", "HORA_EMISSAO"});
  money(CdsComprasItens, {"VALOR", "DESCONTO", "ACRESCIMO", "VALOR_TOTAL"});
  money(CdsTabelaComissao, {"FAIXA_INI", "FAIXA_FIM"});
  fixed(CdsTabelaComissao, {"COMISSAO"}, "##,##0.00");
  for (ClientDataSet* contas : {&CdsContas, &CdsContasAux}) {
    money(*contas,
          {"VALOR_DESCONTO", "VALOR_ACRESCIMO", "VALOR_CONTA", "VALOR_QUITATO", "JUROS", "MULTA"});
    dates(*contas, {"DATA_LANC", "DATA_VENC", "DATA_QUIT"});
  }
  money(CdsCheques, {"VALOR"});
  dates(CdsCheques, {"DATA_EMISSAO", "DATA_CAD", "BOM_PARA"});
  money(CdsConfig, {"MARGEM_LUCRO"});
  fixed(CdsConfig, {"INDICE_TIJOLO", "INDICE_ISOPOR", "INDICE_OUTROS"}, "##,##0.00");
  money(CdsCaixa, {"VALOR_ABERTURA", "VALOR_FECHAMENTO"});
  money(CdsCaixaMov, {"VALOR"});
  dates(CdsAgenda, {"DATA"});
  times(CdsAgenda, {"HORA"});
  money(CdsOS, {"VALOR_COBRADO", "DESCONTO", "ACRESCIMO", "OUTROS", "VALOR_PAGO"});
  dates(CdsOS, {"DATA_OS", "DATA_INICIO", "DATA_FIM"});
  times(CdsOS, {"HORA_OS", "HORA_INICIO", "HORA_FIM", "TEMPO_GASTO"});
  dates(CdsOSHoras, {"DATA_OS", "DATA_TRAB"});
  times(CdsOSHoras, {"HORA_INICIO", "HORA_FIM", "TEMPO_GASTO"});
  money(Cds60M, {"VENDA_BRUTA", "GRANDE_TOTAL"});
  dates(Cds60M, {"DATA_EMISSAO", "DATA_MOVIMENTO"});
  times(Cds60M, {"HORA_EMISSAO"});
  money(Cds60A, {"TOTALIZADOR"});
  money(CdsReg61, {"QUANTIDADE", "VALOR", "TOTAL", "ALIQ_ICMS", "BASE_ICMS", "VALOR_ICMS",
                   "VALOR_PIS", "VALOR_COFINS"});
  dates(CdsReg61, {"DATA_EMISSAO"});
  money(CdsMesasAbertas, {"VALOR"});
  dates(CdsMesasAbertas, {"DATA"});
  times(CdsMesasAbertas, {"HORA"});
  money(CdsMesasItens, {"PRECO_UNIT", "PRECO_TOTAL"});
  fixed(CdsMesasItens, {"QUANT"}, "###,###,###0.000");
  dates(CdsPDV, {"DATA_SB"});
  times(CdsPDV, {"HORA_SB"});
}

void TDmTorvane::bindHandlers() {
  const auto bind = [this](void (TDmTorvane::*handler)(ClientDataSet&)) {
    return [this, handler](ClientDataSet& dataSet) { (this->*handler)(dataSet); };
  };
  CdsEmpresa.onNewRecord = bind(&TDmTorvane::CdsEmpresaNewRecord);
  CdsEmpresa.beforePost = bind(&TDmTorvane::CdsEmpresaBeforePost);
  CdsEmpresa.afterScroll = bind(&TDmTorvane::CdsEmpresaAfterScroll);
  CdsConfig.onNewRecord = bind(&TDmTorvane::CdsConfigNewRecord);
  CdsContador.onNewRecord = bind(&TDmTorvane::CdsContadorNewRecord);
  CdsPedidos.onNewRecord = bind(&TDmTorvane::CdsPedidosNewRecord);
  CdsPedidos.beforePost = bind(&TDmTorvane::CdsPedidosBeforePost);
  CdsPedidoItens.onNewRecord = bind(&TDmTorvane::CdsPedidoItensNewRecord);
  CdsPedidoItens.beforePost = bind(&TDmTorvane::CdsPedidoItensBeforePost);
  CdsPedidoFP.onNewRecord = bind(&TDmTorvane::CdsPedidoFPNewRecord);
  CdsPedidoFP.beforePost = bind(&TDmTorvane::CdsPedidoFPBeforePost);
  CdsPedidoCompItem.onNewRecord = bind(&TDmTorvane::CdsPedidoCompItemNewRecord);
  CdsNFeVolumes.onNewRecord = bind(&TDmTorvane::CdsNFeVolumesNewRecord);
  CdsContas.onNewRecord = bind(&TDmTorvane::CdsContasNewRecord);
  CdsContas.beforePost = bind(&TDmTorvane::CdsContasBeforePost);
  CdsContas.afterApplyUpdates = bind(&TDmTorvane::CdsContasAfterApplyUpdates);
  CdsCaixa.onNewRecord = bind(&TDmTorvane::CdsCaixaNewRecord);
  CdsCaixaMov.onNewRecord = bind(&TDmTorvane::CdsCaixaMovNewRecord);
  CdsCheques.onNewRecord = bind(&TDmTorvane::CdsChequesNewRecord);
  bindRegistros();
  bindPeriferia();
  bindPaf();
  bindReducaoZ();
  bindMesas();
}

bool TDmTorvane::Dados_DocECF(int pID) {
  ControleDoc.Qry.setSql(q("select * from controledocecf where controledocecf.id = :pID"));
  ControleDoc.Qry.params().clear();
  ControleDoc.Qry.params().setValue(QStringLiteral("pID"), pID);
  return ControleDoc.reopen();
}

bool TDmTorvane::Dados_DadosTecnicos() {
  DadosTecnicos.Qry.setSql(q("select * from dados_tecnicos"));
  DadosTecnicos.Qry.params().clear();
  return DadosTecnicos.reopen();
}

std::optional<TDescricaoUF> TDmTorvane::retorna_Descricao(const QString& fUF) {
  static const struct {
    const char* uf;
    const char* nome;
    const char* codigo;
  } estados[] = {
      {"AM", "AMAZONAS", "13"},
      {"AC", "ACRE", "12"},
      {"RR", "RORAIMA", "14"},
      {"RO", "RONDONIA", "11"},
      {"RN", "RIO GRANDE DO NORTE", "24"},
      {"RS", "RIO GRANDE DO SUL", "43"},
      {"GO", "GOIAS", "52"},
      {"MG", "MINAS GERAIS", "31"},
      {"RJ", "RIO DE JANEIRO", "33"},
      {"SP", "SAO PAULO", "35"},
      {"ES", "ESPIRITO SANTO", "32"},
      {"BA", "BAHIA", "29"},
      {"CE", "CEARA", "23"},
      {"MT", "MATO GROSSO", "51"},
      {"AP", "AMAPA", "16"},
      {"MS", "MATO GROSSO DO SUL", "50"},
      {"TO", "TOCANTIS", "17"},
      {"SE", "SERGIPE", "28"},
      {"PE", "PERNAMBUCO", "26"},
      {"MA", "MARANHAO", "21"},
      {"PI", "PIAUI", "22"},
      {"PR", "PARANA", "41"},
      {"PA", "PARA", "15"},
      {"DF", "DISTRITO FEDERAL", "53"},
      {"AL", "ALAGOAS", "27"},
      {"PB", "PARAIBA", "25"},
      {"SC", "SANTA CATARINA", "42"},
  };
  for (const auto& estado : estados) {
    if (fUF == QLatin1String(estado.uf)) {
      return TDescricaoUF{q(estado.codigo), q(estado.nome),
                          *fiscal::DateTime::fromDate(2008, 1, 1)};
    }
  }
  return std::nullopt;
}

}  // namespace app
