#include "fiscalfiles/sped_pc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/routines/comando_do_shell.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"
#include "app/routines/regime_da_empresa.h"
#include "fiscal/base/numbers/rateio.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/indicador_frete.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/situacao_tributaria.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using Listas = fiscal::sped::TFiscalSPEDPisCofins::TBloco_0::Listas;

std::string utf8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

QString versaoImplementada() {
  return QString::fromUtf8(
      fiscal::sped::TFiscalSPEDPisCofins::kVersaoLeiaute.data(),
      static_cast<qsizetype>(fiscal::sped::TFiscalSPEDPisCofins::kVersaoLeiaute.size()));
}

// Column access of a working dataset by name.
class Linha {
 public:
  explicit Linha(app::ClientDataSet& cds) : cds_(cds) {}
  app::Field& campo(const char* nome) const { return cds_.fieldByName(QString::fromUtf8(nome)); }
  QString texto(const char* nome) const { return campo(nome).asString(); }
  QString aparado(const char* nome) const { return texto(nome).trimmed(); }
  std::string utf8Aparado(const char* nome) const { return utf8(aparado(nome)); }
  std::string digitos(const char* nome) const { return app::SomenteNumeros(utf8(texto(nome))); }
  fiscal::Money valor(const char* nome) const { return campo(nome).asMoney(); }
  double numero(const char* nome) const { return campo(nome).asFloat(); }
  std::int64_t inteiro(const char* nome) const { return campo(nome).asLargeInt(); }
  bool nulo(const char* nome) const { return campo(nome).isNull(); }

 private:
  app::ClientDataSet& cds_;
};

bool soDigitos(const QString& texto) {
  if (texto.isEmpty()) return false;
  for (const QChar c : texto)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The integer of a municipality code; 0 when empty. A code that is not a number is refused with
// its text.
std::int64_t codigoMunicipio(const QString& texto, const QString& origem) {
  const QString aparadoTexto = texto.trimmed();
  if (aparadoTexto.isEmpty()) return 0;
  if (!soDigitos(aparadoTexto)) {
    throw EParametroSPED(
        QStringLiteral("Código de município inválido em %1: \"%2\"").arg(origem, aparadoTexto));
  }
  return aparadoTexto.toLongLong();
}

// The model and series of an access key (characters 21-22 and 23-25); without a key, model "01"
// and no series.
QString modeloDaChave(const QString& chave) {
  return chave.trimmed().isEmpty() ? QStringLiteral("01") : chave.trimmed().mid(20, 2);
}
QString serieDaChave(const QString& chave) {
  return chave.trimmed().isEmpty() ? QString() : chave.trimmed().mid(22, 3);
}

// `parte` over `todo`, or 1 when `todo` is not above 0: the share of a note's base in its total.
double fator(fiscal::Money parte, fiscal::Money todo) {
  if (todo <= fiscal::Money()) return 1;
  return parte.toDouble() / todo.toDouble();
}

}  // namespace

std::optional<fiscal::sped::TIndicadorAtividadePisCofins> IndicadorAtividade(int codigo) {
  switch (codigo) {
    case 0:
      return fiscal::sped::indAtivIndustrial;
    case 1:
      return fiscal::sped::indAtivPrestadorServico;
    case 2:
      return fiscal::sped::indAtivComercio;
    case 3:
      return fiscal::sped::indAtivFinanceira;
    case 4:
      return fiscal::sped::indAtivImobiliaria;
    case 9:
      return fiscal::sped::indAtivOutros;
    default:
      return std::nullopt;
  }
}

namespace {

bool statusAutorizada(const QString& status) {
  return app::nfeAutorizada(status);
}
bool statusAutorizadaOuVazia(const QString& status) {
  return app::nfeAutorizadaOuSemStatus(status);
}

QString nomePedido(std::int64_t id) {
  return QStringLiteral("pedido %1").arg(id);
}
QString nomeCompra(std::int64_t id) {
  return QStringLiteral("compra %1").arg(id);
}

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

int CstDoZero(RegistroCst registro) {
  switch (registro) {
    case RegistroCst::C170Entrada:
    case RegistroCst::C491:
      return 99;
    case RegistroCst::C191:
    case RegistroCst::C195:
      return 50;
    case RegistroCst::C170Saida:
    case RegistroCst::C181:
    case RegistroCst::C185:
    case RegistroCst::C495:
    case RegistroCst::A170:
    case RegistroCst::F500:
    case RegistroCst::F525:
    case RegistroCst::F550:
    case RegistroCst::R1900:
      return 49;
  }
  return 49;
}

int NumeroCst(const QString& texto, RegistroCst registro, const QString& documento,
              const QString& coluna) {
  const int numero = DigitosDaColuna(texto, documento, coluna).toInt();
  return numero == 0 ? CstDoZero(registro) : numero;
}

void PoeCstPis(Registro& registro, std::string_view campo, int numero) {
  if (const auto cst = fiscal::sped::CstPisDoNumero(numero)) registro.setCodigo(campo, *cst);
}

void PoeCstCofins(Registro& registro, std::string_view campo, int numero) {
  if (const auto cst = fiscal::sped::CstCofinsDoNumero(numero)) registro.setCodigo(campo, *cst);
}

fiscal::Money ValorPelaAliquota(fiscal::Money base, double aliquota) {
  // base in ten-thousandths times the rate in ten-thousandths of a percent: the value in units of
  // 1e-10; cents are that over 1e8. The base is split so that no product leaves 64 bits.
  constexpr std::int64_t kCentavo = 100000000;
  const std::int64_t taxa = std::llabs(std::llround(aliquota * 10000));
  const std::int64_t unidades = std::llabs(base.units());
  const std::int64_t alto = unidades / kCentavo;
  const std::int64_t baixo = unidades % kCentavo;
  const std::int64_t centavos = alto * taxa + (baixo * taxa + kCentavo / 2) / kCentavo;
  const bool negativo = (base.units() < 0) != (aliquota < 0);
  return fiscal::Money::fromUnits((negativo ? -centavos : centavos) * 100);
}

// The period of a block's queries, bound where the SQL names it: :pDatai, :pDataFim (the day
// after the period's end) and :pEmpresa, besides the values each query adds.
class TSPED_PC::Periodo {
 public:
  Periodo(app::Database& conexao, fiscal::DateTime datai, fiscal::DateTime dataf, int empresa)
      : conexao_(conexao),
        datai_(datai.datePart()),
        dataf_(dataf.datePart()),
        fim_(dataf.datePart().plusDays(1)),
        empresa_(empresa) {}

  std::unique_ptr<app::DataSetTriplet> abre(
      const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores = {}) const {
    auto consulta = std::make_unique<app::DataSetTriplet>(conexao_, sql);
    app::Params& params = consulta->Qry.params();
    params.setDate(QStringLiteral("pDatai"), datai_);
    params.setDate(QStringLiteral("pDataFim"), fim_);
    params.setValue(QStringLiteral("pEmpresa"), empresa_);
    for (const auto& [nome, valor] : valores)
      params.setValue(nome, valor);
    consulta->reopen();
    return consulta;
  }

  fiscal::DateTime inicio() const { return datai_; }
  fiscal::DateTime fim() const { return dataf_; }
  int empresa() const { return empresa_; }

 private:
  app::Database& conexao_;
  fiscal::DateTime datai_;
  fiscal::DateTime dataf_;
  fiscal::DateTime fim_;
  int empresa_;
};

TSPED_PC::TSPED_PC(app::Database& conexao, fiscal::sped::TFiscalSPEDPisCofins& sped)
    : conexao_(conexao), sped_(sped) {}

TSPED_PC::~TSPED_PC() = default;

ProgressoSPED& TSPED_PC::progresso() {
  static ProgressoSPED nenhum;
  return sProgresso != nullptr ? *sProgresso : nenhum;
}

ProgressoSPED& TSPED_PC::progresso2() {
  static ProgressoSPED nenhum;
  return sProgresso2 != nullptr ? *sProgresso2 : nenhum;
}

void TSPED_PC::CriaConsolidacao() {
  CdsConsolidacao = std::make_unique<app::ClientDataSet>();
  app::ClientDataSet& cds = *CdsConsolidacao;
  cds.addFieldDef(QStringLiteral("CST"), app::TFieldType::ftString, 3);
  cds.addFieldDef(QStringLiteral("CFOP"), app::TFieldType::ftString, 4);
  cds.addFieldDef(QStringLiteral("VL_ITEM"), app::TFieldType::ftFMTBcd, 4);
  cds.addFieldDef(QStringLiteral("VL_DESC"), app::TFieldType::ftFMTBcd, 4);
  cds.addFieldDef(QStringLiteral("VL_BC"), app::TFieldType::ftFMTBcd, 4);
  cds.addFieldDef(QStringLiteral("ALIQ"), app::TFieldType::ftFloat);
  cds.addFieldDef(QStringLiteral("VL"), app::TFieldType::ftFMTBcd, 4);
  cds.createDataSet();
  cds.setIndexFieldNames(QStringLiteral("CST;CFOP;ALIQ"));
}

bool TSPED_PC::PossuiNotasServico(int empresa, fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  QString sql = QStringLiteral(
      "select first 1 p.id from pedido p\n"
      "left outer join classificacao cf on p.id_classificacao = cf.id\n"
      "where p.data_entrega >= :pDatai and p.data_entrega < :pDataFim\n"
      "and p.cancelado = 'N'\n"
      "and p.numdav is not null\n");
  if (empresa > 0) sql += QStringLiteral("and p.idempresa = :pEmpresa\n");
  sql += QStringLiteral(
      "and cf.apropriar_icms_ap = 'S'\n"
      "and cf.tipo = 4");
  const Periodo periodo(conexao_, pDatai, pDataf, empresa);
  return !periodo.abre(sql)->Cds.isEmpty();
}

bool TSPED_PC::NotaPossuiST(int id, Documento documento) {
  const QString sql = documento == Documento::compra ? QStringLiteral(
                                                           "select i.cst from compras_itens i\n"
                                                           "where i.idcompra = :pID\n"
                                                           "and i.base_icms_st > 0")
                                                     : QStringLiteral(
                                                           "select i.cst from pedido_itens i\n"
                                                           "where i.idpedido = :pID\n"
                                                           "and i.base_icms_st > 0\n") +
                                                           ItemDaNota();
  app::SqlQuery consulta(conexao_, sql);
  consulta.params().setValue(QStringLiteral("pID"), id);
  for (const auto& linha : consulta.open().rows) {
    if (SituacaoEntre(utf8(linha.at(0).toString()), {"10", "60", "70"})) return true;
  }
  return false;
}

bool TSPED_PC::NotaPossuiIPI(int id, Documento documento) {
  const QString sql = documento == Documento::compra
                          ? QStringLiteral(
                                "select first 1 i.id from compras_itens i\n"
                                "where i.idcompra = :pID\n"
                                "and i.valor_ipi > 0")
                          : QStringLiteral(
                                "select first 1 i.id from pedido_itens i\n"
                                "where i.idpedido = :pID\n"
                                "and i.valor_ipi > 0\n") +
                                ItemDaNota();
  app::SqlQuery consulta(conexao_, sql);
  consulta.params().setValue(QStringLiteral("pID"), id);
  return !consulta.open().rows.empty();
}

// ---------------------------------------------------------------------------------------------
// Block 0

void TSPED_PC::DadosBlocoPC_0(app::ClientDataSet& CdsEmpresa, app::ClientDataSet& CdsContabil,
                              fiscal::DateTime Datai, fiscal::DateTime Dataf, int pCOD_VERPC,
                              int pSitEspecial, int pIndicadorPC, int pCOD_FIN,
                              const QString& pNumeroRecAnterior, const QString& CodEmp,
                              int pIncidencia, int pAproCred, int pContrApur, int pEscrApur) {
  // Everything the file is made with is checked before the first record. A company in the
  // Simples Nacional pays PIS and COFINS in the Simples and files none.
  if (const auto recusa =
          app::recusaPeloRegime(conexao_, CodEmp.trimmed().toInt(),
                                app::DocumentoDoRegime::efdContribuicoes, pastaDoPrograma))
    throw EParametroSPED(*recusa);
  const QString versao = QString::fromStdString(fiscal::sped::CodigoVersaoLeiaute(pCOD_VERPC));
  if (versao != versaoImplementada()) {
    throw EParametroSPED(
        QStringLiteral("Versão do leiaute da EFD-Contribuições não implementada: %1 (COD_VERPC "
                       "%2). Este programa gera a versão %3 (COD_VERPC %4).")
            .arg(versao)
            .arg(pCOD_VERPC)
            .arg(versaoImplementada())
            .arg(versaoImplementada().toInt() - 1));
  }
  const auto faixa = [](int valor, int maximo, const char* nome, const char* uso) {
    if (valor < 0 || valor > maximo) {
      throw EParametroSPED(QStringLiteral("Valor inválido em %1: %2. Use %3.")
                               .arg(QString::fromUtf8(nome))
                               .arg(valor)
                               .arg(QString::fromUtf8(uso)));
    }
  };
  faixa(pCOD_FIN, 1, "COD_FIN (finalidade do arquivo)", "0 ou 1");
  faixa(pSitEspecial, 5, "SITESPECIAL (situação especial)", "de 0 a 4, ou 5 para nenhuma");
  faixa(pIncidencia, 2, "INCIDENCIA (incidência tributária)", "0, 1 ou 2");
  faixa(pAproCred, 1, "APROPRIACRED (apropriação de créditos)", "0 ou 1");
  faixa(pContrApur, 1, "CONTROLEAPUR (tipo de contribuição)", "0 ou 1");
  faixa(pEscrApur, 2, "ESCRITURAAPUR (regime de apuração)", "0, 1 ou 2");
  const auto atividade = IndicadorAtividade(pIndicadorPC);
  if (!atividade) {
    throw EParametroSPED(QStringLiteral("Valor inválido em INDICADORPC (indicador de atividade): "
                                        "%1. Use 0, 1, 2, 3, 4 ou 9.")
                             .arg(pIndicadorPC));
  }
  // The cash regime and the consolidated accrual one (blocks F and 1 alone) are the presumed
  // profit's, whose incidence is the cumulative one: 0110 states them only there.
  if (pEscrApur != 2 && pIncidencia != 1) {
    throw EParametroSPED(
        QStringLiteral("Valor inválido em ESCRITURAAPUR (regime de apuração): %1 com INCIDENCIA "
                       "(incidência tributária) %2. Os regimes 0 (caixa) e 1 (competência "
                       "consolidada) são só da incidência cumulativa (INCIDENCIA 1); com a "
                       "incidência não cumulativa use ESCRITURAAPUR 2.")
            .arg(pEscrApur)
            .arg(pIncidencia));
  }
  bool empresaNumerica = false;
  const int empresa = CodEmp.trimmed().toInt(&empresaNumerica);
  if (!empresaNumerica)
    throw EParametroSPED(QStringLiteral("Código de empresa inválido: \"%1\".").arg(CodEmp));
  ConferePeriodoDoArquivo(Datai, Dataf);
  const Linha empresaAtual(CdsEmpresa);
  const Linha contador(CdsContabil);
  const std::int64_t codMunEmpresa = codigoMunicipio(empresaAtual.texto("COD_MUNICIPIO"),
                                                     QStringLiteral("COD_MUNICIPIO da empresa"));
  const std::int64_t codMunContador =
      codigoMunicipio(contador.texto("COD_MUNICIPIO"), QStringLiteral("COD_MUNICIPIO do contador"));
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next())
    codigoMunicipio(empresaAtual.texto("COD_MUNICIPIO"),
                    QStringLiteral("COD_MUNICIPIO do estabelecimento"));
  CdsEmpresa.first();

  // The opening of the file.
  Registro& r0000 = sped_.Bloco_0.Registro0000New();
  r0000.setTexto("COD_VER", utf8(versao));
  r0000.setCodigo("TIPO_ESCRIT",
                  pCOD_FIN == 0 ? fiscal::sped::tpEscrOriginal : fiscal::sped::tpEscrRetificadora);
  r0000.setCodigo("IND_SIT_ESP",
                  static_cast<fiscal::sped::TIndicadorSituacaoEspecial>(pSitEspecial));
  r0000.setTexto("NUM_REC_ANTERIOR", utf8(pNumeroRecAnterior));
  r0000.setData("DT_INI", Datai.datePart());
  r0000.setData("DT_FIN", Dataf.datePart());
  r0000.setTexto("NOME", empresaAtual.utf8Aparado("RAZAO_SOCIAL"));
  r0000.setTexto("CNPJ", empresaAtual.digitos("CNPJ_CPF"));
  r0000.setTexto("UF", empresaAtual.utf8Aparado("UF"));
  r0000.setInteiro("COD_MUN", codMunEmpresa);
  r0000.setTexto("SUFRAMA", empresaAtual.utf8Aparado("COD_SUFRAMA"));
  r0000.setCodigo("IND_NAT_PJ", fiscal::sped::indNatPJSocEmpresariaGeral);
  r0000.setCodigo("IND_ATIV", *atividade);

  sped_.Bloco_0.Registro0001New().setCodigo("IND_MOV", fiscal::sped::imComDados);

  // The accountant.
  Registro& r0100 = sped_.Bloco_0.Registro0100New();
  r0100.setTexto("NOME", contador.utf8Aparado("CONTABILIDADE"));
  r0100.setTexto("CPF", contador.digitos("CPF_CONTADOR"));
  r0100.setTexto("CRC", contador.utf8Aparado("CRC_CONTADOR"));
  r0100.setTexto("CNPJ", contador.digitos("CNPJ"));
  r0100.setTexto("CEP", contador.digitos("CEP"));
  r0100.setTexto("END", contador.utf8Aparado("ENDERECO"));
  r0100.setTexto("NUM", contador.utf8Aparado("END_NUM"));
  r0100.setTexto("COMPL", contador.utf8Aparado("END_COMPL"));
  r0100.setTexto("BAIRRO", contador.utf8Aparado("BAIRRO"));
  r0100.setTexto("FONE", contador.digitos("FONE"));
  r0100.setTexto("FAX", contador.digitos("FAX"));
  r0100.setTexto("EMAIL", contador.utf8Aparado("EMAIL"));
  r0100.setInteiro("COD_MUN", codMunContador);

  // The assessment regimes.
  Registro& r0110 = sped_.Bloco_0.Registro0110New();
  r0110.setCodigo("COD_INC_TRIB", static_cast<fiscal::sped::TCodIncidenciaTributaria>(pIncidencia));
  r0110.setCodigo("IND_APRO_CRED",
                  static_cast<fiscal::sped::TIndicadorApropriacaoCredito>(pAproCred));
  r0110.setCodigo("COD_TIPO_CONT", static_cast<fiscal::sped::TCodTipoContribuicao>(pContrApur));
  // The bookkeeping criterion belongs to the cumulative incidence alone.
  if (pIncidencia == 1)
    r0110.setCodigo("IND_REG_CUM", static_cast<fiscal::sped::TCodCriterioEscrituracao>(pEscrApur));
  escrituracao_ = pEscrApur;

  // The establishments, each with the participants, units and items of the company's period.
  const Periodo periodo(conexao_, Datai, Dataf, empresa);
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    Registro& r0140 = sped_.Bloco_0.Registro0140New();
    r0140.setTexto("COD_EST", CodigoComZeros(empresaAtual.inteiro("ID"), 6));
    r0140.setTexto("NOME", empresaAtual.utf8Aparado("RAZAO_SOCIAL"));
    r0140.setTexto("CNPJ", empresaAtual.digitos("CNPJ_CPF"));
    r0140.setTexto("UF", empresaAtual.utf8Aparado("UF"));
    r0140.setTexto("IE", empresaAtual.digitos("INSCRICAO_RG"));
    r0140.setInteiro("COD_MUN", codigoMunicipio(empresaAtual.texto("COD_MUNICIPIO"),
                                                QStringLiteral("COD_MUNICIPIO da empresa")));
    r0140.setTexto("IM", empresaAtual.utf8Aparado("INSC_MUNIC"));
    r0140.setTexto("SUFRAMA", empresaAtual.utf8Aparado("COD_SUFRAMA"));
    const Listas listas = sped_.Bloco_0.Estabelecimento(r0140);

    // Customers of the authorized notes.
    registraParticipantes(
        periodo,
        QStringLiteral(
            "select contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,\n"
            "contato.codcidade,contato.endereco,contato.num_end,\n"
            "contato.bairro_end,contato.uf_end,contato.cod_pais,pedido.status_nfe from pedido\n"
            "inner join contato on contato.id = pedido.idcliente\n") +
            PedidoNoPeriodo(QStringLiteral("pedido")) +
            QStringLiteral("and NFE_AUTORIZADA(pedido.status_nfe) = 1\n"
                           "and pedido.cancelado = 'N'\n"
                           "and pedido.idempresa = :pEmpresa\n"
                           "and pedido.numero_doc is not null\n"
                           "group by contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,\n"
                           "contato.codcidade,contato.endereco,contato.num_end,\n"
                           "contato.bairro_end,contato.uf_end,contato.cod_pais,pedido.status_nfe\n"
                           "order by contato.id"),
        QStringLiteral("C"), listas);
    // Customers of the service documents of block A.
    registraParticipantes(
        periodo,
        QStringLiteral(
            "select distinct contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,\n"
            "contato.codcidade,contato.endereco,contato.num_end,\n"
            "contato.bairro_end,contato.uf_end,contato.cod_pais from pedido\n"
            "inner join contato on contato.id = pedido.idcliente\n"
            "left outer join classificacao cf on pedido.id_classificacao = cf.id\n"
            "where pedido.data_entrega >= :pDatai and pedido.data_entrega < :pDataFim\n"
            "and NFE_AUTORIZADA_OU_SEM_STATUS(pedido.status_nfe) = 1\n"
            "and pedido.cancelado = 'N'\n"
            "and pedido.idempresa = :pEmpresa\n"
            "and pedido.numdav is not null\n"
            "and cf.apropriar_icms_ap = 'S'\n"
            "and cf.tipo = 4\n"
            "order by contato.id"),
        QStringLiteral("C"), listas);
    // Suppliers.
    if (sNotasEntrada) {
      registraParticipantes(
          periodo,
          QStringLiteral(
              "select contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,\n"
              "contato.codcidade,contato.endereco,contato.num_end,\n"
              "contato.bairro_end,contato.uf_end,contato.cod_pais,compras.status_nfe from compras\n"
              "inner join contato on contato.id = compras.idfornecedor\n"
              "where compras.data_compra >= :pDatai and compras.data_compra < :pDataFim\n"
              "and NFE_AUTORIZADA_OU_SEM_STATUS(compras.status_nfe) = 1\n"
              "and compras.cancelado = 'N'\n"
              "and compras.idempresa = :pEmpresa\n"
              "and compras.nota is not null\n"
              "group by contato.id ,contato.nome,contato.cnpj_cpf,contato.insc_rg,\n"
              "contato.codcidade,contato.endereco,contato.num_end,\n"
              "contato.bairro_end,contato.uf_end,contato.cod_pais,compras.status_nfe\n"
              "order by contato.id"),
          QStringLiteral("F"), listas);
    }
    registraUnidades(periodo, listas);
    registraItens(periodo, listas);
  }
}

void TSPED_PC::registraParticipantes(const Periodo& periodo, const QString& sql,
                                     const QString& prefixo, const Listas& listas) {
  const auto consulta = periodo.abre(sql);
  app::ClientDataSet& cds = consulta->Cds;
  const Linha linha(cds);
  for (cds.first(); !cds.eof(); cds.next()) {
    const std::string codigo = utf8(prefixo) + CodigoComZeros(linha.inteiro("id"), 5);
    if (listas.Registro0150.LocalizaRegistro(codigo) != nullptr) continue;
    const QString nome = linha.aparado("nome");
    // Abroad: the country of the register, no municipality, no CNPJ/CPF and no registration.
    // A Brazilian participant without CNPJ or CPF (a consumer) is written without them.
    const ParticipanteNoArquivo participante = ParticipanteDoCadastro(
        linha.texto("codcidade"), linha.texto("uf_end"), linha.texto("cod_pais"),
        linha.texto("cnpj_cpf"),
        QStringLiteral("%1 (%2)").arg(QString::fromStdString(codigo), nome), false);
    Registro& r0150 = sped_.Bloco_0.Registro0150New();
    r0150.setTexto("COD_PART", codigo);
    r0150.setTexto("NOME", utf8(nome));
    r0150.setTexto("COD_PAIS", participante.codPais);
    r0150.setTexto("CNPJ", participante.cnpj);
    r0150.setTexto("CPF", participante.cpf);
    // Digits only: "ISENTO" (and any text without digits) leaves the registration empty.
    r0150.setTexto("IE", participante.codMun ? linha.digitos("insc_rg") : std::string());
    if (participante.codMun) {
      r0150.setInteiro("COD_MUN", *participante.codMun);
    } else {
      r0150.limpa("COD_MUN");
    }
    r0150.setTexto("SUFRAMA", "");
    r0150.setTexto("END", utf8(linha.aparado("endereco").left(59)));
    r0150.setTexto("NUM", linha.utf8Aparado("num_end"));
    r0150.setTexto("COMPL", "");
    r0150.setTexto("BAIRRO", linha.utf8Aparado("bairro_end"));
  }
}

void TSPED_PC::registraUnidades(const Periodo& periodo, const Listas& listas) {
  const auto unidades = [&](const QString& sql, const std::function<bool(const Linha&)>& usa) {
    const auto consulta = periodo.abre(sql);
    app::ClientDataSet& cds = consulta->Cds;
    const Linha linha(cds);
    for (cds.first(); !cds.eof(); cds.next()) {
      if (!usa(linha)) continue;
      const std::string unidade = linha.utf8Aparado("unidade");
      // A row without a unit names none.
      if (unidade.empty() || listas.Registro0190.LocalizaRegistro(unidade) != nullptr) continue;
      Registro& r0190 = sped_.Bloco_0.Registro0190New();
      r0190.setTexto("UNID", unidade);
      r0190.setTexto("DESCR", "Descricao " + unidade);
    }
  };
  const auto autorizadaOuVazia = [](const Linha& linha) {
    return statusAutorizadaOuVazia(linha.texto("status_nfe"));
  };
  if (sNotasEntrada) {
    unidades(QStringLiteral("select p.unidade,c.status_nfe from compras c\n"
                            "inner join compras_itens i on i.idcompra = c.id\n"
                            "inner join produtos p on p.id = i.idproduto\n"
                            "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                            "and c.cancelado = 'N'\n"
                            "and c.nota is not null\n"
                            "and c.idempresa = :pEmpresa\n"
                            "order by c.id,i.id"),
             autorizadaOuVazia);
  }
  unidades(QStringLiteral("select pr.unidade,p.status_nfe,p.chave_nfe from pedido p\n"
                          "inner join pedido_itens i on i.idpedido = p.id\n"
                          "inner join produtos pr on i.idproduto = pr.id\n") +
               PedidoNoPeriodo() +
               QStringLiteral("and p.cancelado = 'N'\n"
                              "and p.numero_doc is not null\n"
                              "and p.idempresa = :pEmpresa\n") +
               ItemDaNota() + QStringLiteral("order by p.id,i.id"),
           autorizadaOuVazia);
  // Fiscal-printer orders not cancelled.
  unidades(QStringLiteral("select distinct pr.unidade from pedido p\n"
                          "inner join pedido_itens i on i.idpedido = p.id\n"
                          "inner join produtos pr on i.idproduto = pr.id\n") +
               PedidoNoPeriodo() +
               QStringLiteral("and p.cancelado = 'N'\n"
                              "and p.coo > 0\n"
                              "and p.idempresa = :pEmpresa\n"
                              "and pr.unidade is not null\n") +
               ItemDaNota() + QStringLiteral("order by pr.unidade"),
           [](const Linha&) { return true; });
}

void TSPED_PC::registraItens(const Periodo& periodo, const Listas& listas) {
  enum class Fonte { compras, vendas, servicos, cupons };
  const auto itens = [&](const QString& sql, Fonte fonte) {
    const auto consulta = periodo.abre(sql);
    app::ClientDataSet& cds = consulta->Cds;
    const Linha linha(cds);
    for (cds.first(); !cds.eof(); cds.next()) {
      if (fonte != Fonte::cupons && !statusAutorizadaOuVazia(linha.texto("status_nfe"))) continue;
      const std::string codigo = std::to_string(linha.inteiro("idproduto"));
      if (listas.Registro0200.LocalizaRegistro(codigo) != nullptr) continue;
      const bool servico = fonte == Fonte::servicos;
      Registro& r0200 = sped_.Bloco_0.Registro0200New();
      r0200.setTexto("COD_ITEM", codigo);
      r0200.setTexto("DESCR_ITEM", utf8(linha.texto("descricao")));
      r0200.setTexto("COD_BARRA", fonte == Fonte::compras ? utf8(linha.texto("ean13")) : "");
      r0200.setTexto("COD_ANT_ITEM", "");
      r0200.setTexto("UNID_INV", servico ? std::string() : linha.utf8Aparado("unidade"));
      r0200.setCodigo("TIPO_ITEM",
                      servico ? fiscal::sped::tiServicos : fiscal::sped::tiMercadoriaRevenda);
      r0200.setTexto("COD_NCM", servico ? std::string() : linha.utf8Aparado("codigo_ncm"));
      r0200.setTexto("EX_IPI", "");
      r0200.setTexto("COD_GEN", "");
      r0200.setTexto("COD_LST", "");
      r0200.setNumero("ALIQ_ICMS", linha.numero(servico ? "aliq_iss" : "aliq_icms"));
    }
  };
  const QString vendas = QStringLiteral(
      "select i.idproduto,pr.unidade,i.descricao,i.ean13,\n"
      "i.aliq_icms,i.quantidade,i.valor,p.status_nfe,p.chave_nfe,\n"
      "pr.codigo_ncm from pedido p\n"
      "inner join pedido_itens i on i.idpedido = p.id\n"
      "left outer join produtos pr on i.idproduto = pr.id\n");
  if (sNotasEntrada) {
    itens(QStringLiteral("select i.idproduto,pr.unidade,i.descricao,pr.ean13,\n"
                         "i.aliq_icms,i.quantidade,i.valor,c.status_nfe,c.chave_nfe,\n"
                         "pr.codigo_ncm from compras c\n"
                         "inner join compras_itens i on i.idcompra = c.id\n"
                         "left outer join produtos pr on i.idproduto = pr.id\n"
                         "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                         "and c.cancelado = 'N'\n"
                         "and c.nota is not null\n"
                         "and c.idempresa = :pEmpresa\n"
                         "order by c.id,i.id"),
          Fonte::compras);
  }
  itens(vendas + PedidoNoPeriodo() +
            QStringLiteral("and p.cancelado = 'N'\n"
                           "and p.numero_doc is not null\n"
                           "and p.idempresa = :pEmpresa\n") +
            ItemDaNota() + QStringLiteral("order by p.id,i.id"),
        Fonte::vendas);
  itens(QStringLiteral("select i.idproduto,i.descricao,\n"
                       "i.aliq_iss,i.quantidade,i.valor,\n"
                       "p.status_nfe,p.chave_nfe from pedido p\n"
                       "left outer join classificacao c on c.id = p.id_classificacao\n"
                       "inner join pedido_itens i on i.idpedido = p.id\n"
                       "where p.data_entrega >= :pDatai and p.data_entrega < :pDataFim\n"
                       "and p.cancelado = 'N'\n"
                       "and p.numdav is not null\n"
                       "and p.idempresa = :pEmpresa\n"
                       "and c.tipo = 4\n") +
            ItemDaNota() + QStringLiteral("order by p.id,i.id"),
        Fonte::servicos);
  itens(vendas + PedidoNoPeriodo() +
            QStringLiteral("and p.cancelado = 'N'\n"
                           "and p.coo > 0\n"
                           "and p.idempresa = :pEmpresa\n") +
            ItemDaNota() + QStringLiteral("order by p.id,i.id"),
        Fonte::cupons);
}

// ---------------------------------------------------------------------------------------------
// Block C

// What tells the purchase notes from the sale notes.
struct TSPED_PC::Notas {
  Documento documento;
  const char* mensagem;         // the progress label
  QString sqlDocumentos;        // the period's notes of the establishment
  QString sqlItens;             // a note's items, :pNota
  bool (*usa)(const QString&);  // the status test
  const char* participante;     // the code's letter
  const char* colunaParticipante;
  const char* colunaNumero;
  const char* colunaData;
  RegistroCst cst;       // how C170 reads a code 0
  const char* ipiVazio;  // the IPI situation of an empty column
};

namespace {

// The columns a note's item rows are grouped by into its C170 (with their product's unit).
const char* const kColunasDoItem[] = {"idproduto", "aliq_icms",   "aliq_icms_st", "aliq_ipi",
                                      "aliq_pis",  "aliq_cofins", "cst",          "cfop",
                                      "cst_ipi",   "cst_pis",     "cst_cofins"};

QString ColunasDoItem(const QString& alias) {
  QStringList colunas;
  for (const char* coluna : kColunasDoItem)
    colunas << alias + u'.' + QString::fromUtf8(coluna);
  return colunas.join(QStringLiteral(","));
}

// The "and" that keeps the rows `alias` of table `tabela` that are items of their note: an order's
// cancelled rows are no part of its note; a purchase's rows are its supplier's note as entered.
QString SoItensDaNota(const char* tabela, const QString& alias = QStringLiteral("i")) {
  return QString::fromUtf8(tabela) == QStringLiteral("pedido_itens") ? ItemDaNota(alias)
                                                                     : QString();
}

QString sqlItensDaNota(const char* tabela, const char* coluna) {
  const QString colunas = ColunasDoItem(QStringLiteral("i"));
  return QStringLiteral(
             "select %3,pr.unidade,\n"
             "min(i.id) as primeira_linha,\n"
             "sum(i.quantidade) as qtd_produto,\n"
             "sum(i.valor_total) as total_produto,\n"
             "sum(i.desconto) as val_desc,\n"
             "sum(i.base_icms) as val_base_icms,\n"
             "sum(i.valor_icms) as val_icms,\n"
             "sum(i.base_icms_st) as val_base_icms_sub,\n"
             "sum(i.valor_icms_st) as val_icms_sub,\n"
             "sum(i.base_ipi) as val_base_ipi,\n"
             "sum(i.valor_ipi) as val_ipi,\n"
             "sum(i.base_pis) as val_base_pis,\n"
             "sum(i.valor_pis) as val_pis,\n"
             "sum(i.base_cofins) as val_base_cofins,\n"
             "sum(i.valor_cofins) as val_cofins from %1 i\n"
             "left outer join produtos pr on i.idproduto = pr.id\n"
             "where i.%2 = :pNota\n")
             .arg(QString::fromUtf8(tabela), QString::fromUtf8(coluna), colunas) +
         SoItensDaNota(tabela) +
         QStringLiteral(
             "group by %1,pr.unidade\n"
             "order by primeira_linha")
             .arg(colunas);
}

// The first row (column grupo) of the group of each item row `i` of table `tabela`, whose note is
// its column `coluna`, when the note's items are grouped by `colunas`: the row that a grouped
// query's min(i.id) names, so each row finds its group without a list of the group's rows.
template <std::size_t N>
QString sqlGrupoDoItem(const char* tabela, const char* coluna, const char* const (&colunas)[N]) {
  QStringList iguais;
  for (const char* nome : colunas)
    iguais << QStringLiteral("o.%1 is not distinct from i.%1").arg(QString::fromUtf8(nome));
  // "o.id + 0": the engine would otherwise find the least id by walking the table's primary key
  // from its start, past the rows of every note before this one; so it reads the note's rows
  // alone (by the index of `coluna`, IX_PEDIDO_ITENS_IDPEDIDO or IX_COMPRAS_ITENS_IDCOMPRA).
  return QStringLiteral("(select min(o.id + 0) from %1 o where o.%2 = i.%2\n")
             .arg(QString::fromUtf8(tabela), QString::fromUtf8(coluna)) +
         SoItensDaNota(tabela, QStringLiteral("o")) + QStringLiteral("and ") +
         iguais.join(QStringLiteral("\nand ")) + QStringLiteral(") as grupo");
}

// The C170 group (sqlItensDaNota's) of each item row.
QString sqlGrupoDoItem(const char* tabela, const char* coluna) {
  return sqlGrupoDoItem(tabela, coluna, kColunasDoItem);
}

// Each item row of the notes `juncoes` and `condicao` select (items `i`, which `condicao` keeps to
// the notes' items; notes `c` of a purchase, `p` of a sale), by note and row: its id, note, gross
// value (the weight the note shares by), its share of the order's discount already on it, what
// its note shares over its items (EncargosDoPedido's columns) and `grupo` (a column, or
// "0 as grupo").
QString sqlEncargos(const QString& juncoes, const QString& condicao, TSPED_PC::Documento documento,
                    const QString& grupo = QStringLiteral("0 as grupo")) {
  const bool compra = documento == TSPED_PC::Documento::compra;
  const QString nota = compra ? QStringLiteral("c") : QStringLiteral("p");
  // A purchase's note shares no discount of an order, and its other charges are valor_outros.
  const QString encargos =
      compra ? QStringLiteral(
                   "cast(0 as numeric(18,4)) as desconto_total,\n"
                   "cast(0 as numeric(18,4)) as desconto_pedido,\n"
                   "coalesce(c.valor_outros, 0) as outros_pedido,\n"
                   "coalesce(c.valor_frete, 0) as frete_pedido,\n"
                   "coalesce(c.valor_seguro, 0) as seguro_pedido")
             : QStringLiteral("coalesce(i.desconto_total, 0) as desconto_total,\n") +
                   EncargosDoPedido();
  return QStringLiteral("select i.id,%1.id as nota,").arg(nota) + ValorBrutoDoItem() +
         QStringLiteral(" as valor_bruto,\n") + encargos + QStringLiteral(",\n") + grupo +
         QStringLiteral("\n") + juncoes + condicao +
         QStringLiteral("order by %1.id,i.id").arg(nota);
}

// The item rows of note :pNota of `documento`, for sqlEncargos, with their C170 groups.
QString sqlEncargosDaNota(TSPED_PC::Documento documento) {
  return documento == TSPED_PC::Documento::compra
             ? sqlEncargos(QStringLiteral("from compras c\n"
                                          "inner join compras_itens i on i.idcompra = c.id\n"),
                           QStringLiteral("where c.id = :pNota\n"), documento,
                           sqlGrupoDoItem("compras_itens", "idcompra"))
             : sqlEncargos(QStringLiteral("from pedido p\n"
                                          "inner join pedido_itens i on i.idpedido = p.id\n"),
                           QStringLiteral("where p.id = :pNota\n") + ItemDaNota(), documento,
                           sqlGrupoDoItem("pedido_itens", "idpedido"));
}

// The base of the contribution of an item whose stored base is `base`, with its share of the
// note's charges: the charges are part of the value a taxed item's base is, nothing of an item
// without a base.
fiscal::Money BaseComEncargos(fiscal::Money base, fiscal::Money encargos) {
  return base > fiscal::Money() ? base + encargos : base;
}

}  // namespace

std::map<std::int64_t, TSPED_PC::PartesDaLinha> TSPED_PC::encargosDosItens(
    const Periodo& periodo, const QString& sql,
    const std::vector<std::pair<QString, QVariant>>& valores) const {
  const auto linhas = periodo.abre(sql, valores);
  app::ClientDataSet& cds = linhas->Cds;
  const Linha linha(cds);
  std::map<std::int64_t, PartesDaLinha> partes;
  struct LinhaDaNota {
    std::int64_t id;
    std::int64_t grupo;
    fiscal::Money descontoRateado;
  };
  std::vector<LinhaDaNota> daNota;
  std::vector<fiscal::Money> pesos;
  fiscal::EncargosDoPedido pedido;
  const auto reparte = [&] {
    const std::vector<fiscal::ParteDoItem> rateio = fiscal::RateioDoPedido(pedido, pesos);
    for (std::size_t i = 0; i < daNota.size(); ++i) {
      const fiscal::ParteDoItem& parte = rateio[i];
      partes[daNota[i].id] =
          PartesDaLinha{parte.frete + parte.seguro + parte.outros,
                        daNota[i].descontoRateado + parte.desconto, daNota[i].grupo};
    }
    daNota.clear();
    pesos.clear();
    pedido = {};
  };
  std::int64_t nota = 0;
  for (cds.first(); !cds.eof(); cds.next()) {
    if (!daNota.empty() && linha.inteiro("nota") != nota) reparte();
    nota = linha.inteiro("nota");
    pedido.desconto = linha.valor("desconto_pedido");
    pedido.outros = linha.valor("outros_pedido");
    pedido.frete = linha.valor("frete_pedido");
    pedido.seguro = linha.valor("seguro_pedido");
    pedido.descontoJaRateado += linha.valor("desconto_total");
    daNota.push_back({linha.inteiro("id"), linha.inteiro("grupo"), linha.valor("desconto_total")});
    // The item's value before discounts, as the note's items weigh in what it shares.
    pesos.push_back(linha.valor("valor_bruto"));
  }
  if (!daNota.empty()) reparte();
  return partes;
}

void TSPED_PC::DadosBlocoPC_C(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                              fiscal::DateTime pDataf, int /*CodEmp*/, int pEscrApur,
                              bool VerificaSTIPI) {
  CriaConsolidacao();
  progresso().Maximo(0);
  progresso().Posicao(0);
  Registro& c001 = sped_.Bloco_C.RegistroC001New();
  if (pEscrApur != 2) {
    c001.setCodigo("IND_MOV", fiscal::sped::imSemDados);
    return;
  }
  c001.setCodigo("IND_MOV", fiscal::sped::imComDados);

  static const Notas compras{
      Documento::compra,
      "Registros de Entrada",
      QStringLiteral("select distinct c.id,c.idfornecedor,c.nota,c.data_compra,\n"
                     "coalesce(c.data_emissao, c.data_compra) as data_documento,\n"
                     "coalesce((select f.tipo_pagto from forma_pagto f\n"
                     "where f.id = c.id_formapag), 1) as ind_pgto,\n"
                     "c.status_nfe,c.valor,c.valor_total,c.desconto,\n"
                     "c.base_icms,c.valor_icms,c.base_icms_st,c.devolucao,\n"
                     "c.valor_icms_st,c.valor_ipi,c.valor_pis,c.valor_cofins,\n"
                     "c.chave_nfe,c.valor_outros,c.valor_seguro,\n"
                     "c.tipo_frete,c.valor_frete,c.cancelado from compras c\n"
                     "left outer join classificacao cf on c.id_classificacao = cf.id\n"
                     "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
                     "and c.cancelado = 'N'\n"
                     "and c.nota is not null\n"
                     "and c.idempresa = :pEmpresa\n"
                     "and cf.apropriar_icms_ap = 'N'\n"
                     "order by c.id"),
      sqlItensDaNota("compras_itens", "idcompra"),
      &statusAutorizadaOuVazia,
      "F",
      "idfornecedor",
      "nota",
      "data_compra",
      RegistroCst::C170Entrada,
      "49"};
  // The sale notes of the establishment's period, and those the authority cancelled (with their
  // key and a status a cancellation leaves); `modelo` narrows them by their key's model.
  const auto vendasSql = [](const char* modelo) {
    return QStringLiteral(
               "select distinct p.id,p.idcliente,p.status_nfe,\n"
               "p.numero_doc,p.data_entrega,\n") +
           DataDocumento() +
           QStringLiteral(
               " as data_documento,\n"
               "p.valor,p.valor_total,p.desconto,p.base_icms,p.valor_icms,\n"
               "p.base_icms_st,p.valor_icms_st,p.valor_ipi,\n"
               "p.valor_pis,p.valor_cofins,p.chave_nfe,\n"
               "p.valor_seguro,p.valor_outros,\n"
               "p.tipo_frete,p.valor_frete,\n") +
           MercadoriasEDescontos() + PagamentoECancelamentoDaNota() +
           QStringLiteral(
               " from pedido p\n"
               "left outer join classificacao x on p.id_classificacao = x.id\n") +
           PedidoNoPeriodo() + NotaAtivaOuCanceladaNaSefaz() +
           QStringLiteral(
               "and p.numero_doc is not null\n"
               "and p.idempresa = :pEmpresa\n"
               "and x.apropriar_icms_ap = 'N'\n") +
           QString::fromUtf8(modelo) + QStringLiteral("order by p.id");
  };
  static const Notas vendas{Documento::venda,
                            "Registros de Saidas",
                            vendasSql(""),
                            sqlItensDaNota("pedido_itens", "idpedido"),
                            &statusAutorizada,
                            "C",
                            "idcliente",
                            "numero_doc",
                            "data_documento",
                            RegistroCst::C170Saida,
                            "99"};
  // The NFC-e, which no consolidation of notes (C180, model 55) takes.
  static const Notas nfce{Documento::venda,
                          "Registros de Saidas",
                          vendasSql("and substring(trim(p.chave_nfe) from 21 for 2) = '65'\n"),
                          sqlItensDaNota("pedido_itens", "idpedido"),
                          &statusAutorizada,
                          "C",
                          "idcliente",
                          "numero_doc",
                          "data_documento",
                          RegistroCst::C170Saida,
                          "99"};

  const Linha estabelecimento(CdsEmpresa);
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    const Periodo periodo(conexao_, pDatai, pDataf,
                          static_cast<int>(estabelecimento.inteiro("ID")));
    Registro& c010 = sped_.Bloco_C.RegistroC010New();
    c010.setTexto("CNPJ", estabelecimento.digitos("CNPJ_CPF"));
    c010.setCodigo("IND_ESCRI", sEscrituracaoIndividual ? fiscal::sped::IndEscriIndividualizado
                                                        : fiscal::sped::IndEscriConsolidado);
    if (sEscrituracaoIndividual) {
      if (sNotasEntrada) notas(periodo, compras, VerificaSTIPI);
      notas(periodo, vendas, VerificaSTIPI);
    } else {
      notas(periodo, nfce, VerificaSTIPI);
      consolidacaoSaidas(periodo);
      if (sNotasEntrada) consolidacaoEntradas(periodo);
    }
    consolidacaoCupons(periodo, pDatai, pDataf);
  }
}

void TSPED_PC::notas(const Periodo& periodo, const Notas& tipo, bool VerificaSTIPI) {
  const auto documentos = periodo.abre(tipo.sqlDocumentos);
  app::ClientDataSet& cds = documentos->Cds;
  const Linha nota(cds);
  progresso().Mensagem(QString::fromUtf8(tipo.mensagem));
  progresso().Maximo(app::ContaRegistros(cds));
  progresso().ProcessaMensagens();
  const bool compra = tipo.documento == Documento::compra;
  int contador = 0;
  for (cds.first(); !cds.eof(); cds.next()) {
    const int id = static_cast<int>(nota.inteiro("id"));
    const QString documento = compra ? nomeCompra(id) : nomePedido(id);
    const QString chave = nota.aparado("chave_nfe");
    // The header's key fields: the model and series of the key, the situation, number and key.
    const auto cabecalho = [&](fiscal::sped::TSituacaoDocumentoFiscal situacao) -> Registro& {
      Registro& c100 = sped_.Bloco_C.RegistroC100New();
      c100.setCodigo("IND_OPER",
                     compra ? fiscal::sped::tpEntradaAquisicao : fiscal::sped::tpSaidaPrestacao);
      c100.setCodigo("IND_EMIT", compra && nota.aparado("devolucao") == QStringLiteral("N")
                                     ? fiscal::sped::edTerceiros
                                     : fiscal::sped::edEmissaoPropria);
      c100.setTexto("COD_MOD", utf8(modeloDaChave(chave)));
      c100.setCodigo("COD_SIT", situacao);
      c100.setTexto("SER", utf8(serieDaChave(chave)));
      c100.setTexto("NUM_DOC",
                    std::to_string(DigitosDaColuna(nota.texto(tipo.colunaNumero), documento,
                                                   QString::fromUtf8(tipo.colunaNumero))
                                       .toLongLong()));
      c100.setTexto("CHV_NFE", utf8(chave));
      return c100;
    };
    if (nota.aparado("cancelado") == QStringLiteral("S")) {
      // A note the authority cancelled: its key fields, nothing under it.
      cabecalho(fiscal::sped::sdfCancelado);
    } else if (const auto itens = periodo.abre(tipo.sqlItens, {{QStringLiteral("pNota"), id}});
               tipo.usa(nota.texto("status_nfe")) && !itens->Cds.isEmpty()) {
      // A note without items has nothing the file can declare. An NFC-e declares its analytic
      // records (C175) instead of its items, and no participant.
      const bool nfce = !compra && modeloDaChave(chave) == QStringLiteral("65");
      Registro& c100 = cabecalho(fiscal::sped::sdfRegular);
      c100.setTexto("COD_PART",
                    tipo.participante + CodigoComZeros(nota.inteiro(tipo.colunaParticipante), 5));
      // The supplier's emission of a purchase, the emission of an own note.
      c100.setData("DT_DOC", nota.campo("data_documento").asDateTime().datePart());
      c100.setData("DT_E_S", nota.campo(tipo.colunaData).asDateTime().datePart());
      // The document's value is the note's total (its vNF, IPI and ST included); with
      // VerificaSTIPI the ST or IPI its items do not show is kept out of it as out of the header.
      const fiscal::Money total = nota.valor("valor_total");
      const bool comST = !VerificaSTIPI || NotaPossuiST(id, tipo.documento);
      const bool comIPI = !VerificaSTIPI || NotaPossuiIPI(id, tipo.documento);
      const fiscal::Money ipi = comIPI ? nota.valor("valor_ipi") : fiscal::Money();
      c100.setValor("VL_DOC", total - (comST ? fiscal::Money() : nota.valor("valor_icms_st")) -
                                  (comIPI ? fiscal::Money() : nota.valor("valor_ipi")));
      c100.setValor("VL_BC_ICMS_ST", comST ? nota.valor("base_icms_st") : fiscal::Money());
      c100.setValor("VL_ICMS_ST", comST ? nota.valor("valor_icms_st") : fiscal::Money());
      // A sale in instalments has bills of the order, a return is "others"; a purchase takes
      // its payment form's kind (in instalments when it records none).
      const std::int64_t pagamento = nota.inteiro("ind_pgto");
      c100.setCodigo("IND_PGTO", pagamento == 1   ? fiscal::sped::tpPrazo
                                 : pagamento == 2 ? fiscal::sped::tpOutros
                                                  : fiscal::sped::tpVista);
      // A sale's goods at their gross value and the whole discount of its note (its vProd and
      // vDesc, as the EFD ICMS/IPI declares them); a purchase's as stored.
      c100.setValor("VL_DESC",
                    compra ? nota.valor("desconto")
                           : DescontoDaNota(nota.valor("desconto"), nota.valor("desconto_itens"),
                                            nota.valor("desconto_rateado")));
      c100.setInteiro("VL_ABAT_NT", 0);
      c100.setValor("VL_MERC", compra ? nota.valor("valor") : nota.valor("valor_mercadorias"));
      const fiscal::Money frete = nota.valor("valor_frete");
      c100.setCodigo("IND_FRT",
                     IndicadorFrete(nota.nulo("tipo_frete")
                                        ? std::nullopt
                                        : std::optional<std::int64_t>(nota.inteiro("tipo_frete")),
                                    frete));
      c100.setValor("VL_FRT", frete);
      c100.setValor("VL_SEG", nota.valor("valor_seguro"));
      c100.setValor("VL_OUT_DA", nota.valor("valor_outros"));
      // The note's ICMS base over its total scales its items' ICMS when it has other expenses.
      const double fatorIcms =
          nota.valor("valor_outros") > fiscal::Money() ? fator(nota.valor("base_icms"), total) : 1;
      c100.setValor("VL_BC_ICMS", nota.valor("base_icms"));
      c100.setValor("VL_ICMS", nota.valor("valor_icms"));
      c100.setValor("VL_IPI", ipi);
      c100.setValor("VL_PIS", nota.valor("valor_pis"));
      c100.setValor("VL_COFINS", nota.valor("valor_cofins"));
      c100.setInteiro("VL_PIS_ST", 0);
      c100.setInteiro("VL_COFINS_ST", 0);
      if (nfce) {
        for (const char* campo : {"COD_PART", "VL_BC_ICMS_ST", "VL_ICMS_ST", "VL_IPI", "VL_PIS",
                                  "VL_COFINS", "VL_PIS_ST", "VL_COFINS_ST"}) {
          c100.limpa(campo);
        }
        analiticosNfce(periodo, id, documento);
      } else {
        itensDaNota(periodo, id, *itens, tipo, documento, fatorIcms);
      }
    }
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

void TSPED_PC::itensDaNota(const Periodo& periodo, int id, app::DataSetTriplet& itens,
                           const Notas& tipo, const QString& documento, double fatorIcms) {
  app::ClientDataSet& cdsItens = itens.Cds;
  const Linha item(cdsItens);
  // The rows' shares summed by their C170 group (its first row).
  std::map<std::int64_t, PartesDaLinha> porGrupo;
  for (const auto& [linha, partes] : encargosDosItens(periodo, sqlEncargosDaNota(tipo.documento),
                                                      {{QStringLiteral("pNota"), id}})) {
    PartesDaLinha& grupo = porGrupo[partes.grupo];
    grupo.encargos += partes.encargos;
    grupo.desconto += partes.desconto;
  }
  const bool venda = tipo.documento == Documento::venda;
  int numeroItem = 0;
  for (cdsItens.first(); !cdsItens.eof(); cdsItens.next()) {
    const auto grupo = porGrupo.find(item.inteiro("primeira_linha"));
    const PartesDaLinha partes = grupo == porGrupo.end() ? PartesDaLinha{} : grupo->second;
    const fiscal::Money encargos = partes.encargos;
    Registro& c170 = sped_.Bloco_C.RegistroC170New();
    c170.setTexto("NUM_ITEM", fiscal::ZeroFilledInt(3, ++numeroItem));
    c170.setTexto("COD_ITEM", std::to_string(item.inteiro("idproduto")));
    c170.setTexto("DESCR_COMPL", "");
    c170.setNumero("QTD", item.numero("qtd_produto"));
    c170.setTexto("UNID", utf8(item.texto("unidade")));
    // The item's value net of every discount the note gives it, its own and its share of the
    // order's (VL_DESC is then 0): a sale's revenue, with its share of the note's freight,
    // insurance and other charges.
    c170.setValor("VL_ITEM", venda ? item.valor("total_produto") - partes.desconto + encargos
                                   : item.valor("total_produto"));
    c170.setValor("VL_DESC", fiscal::Money());
    c170.setCodigo("IND_MOV", fiscal::sped::mfNao);
    // The stored situation code, origin included, in its three digits.
    const QString cstIcms = item.aparado("cst");
    if (!cstIcms.isEmpty()) c170.setTexto("CST_ICMS", CstIcmsDaColuna(cstIcms, documento));
    c170.setTexto("CFOP", CfopDaColuna(item.texto("cfop"), documento));
    c170.setTexto("COD_NAT", "");
    c170.setValor("VL_BC_ICMS", item.valor("val_base_icms").times(fatorIcms));
    c170.setNumero("ALIQ_ICMS", item.numero("aliq_icms"));
    c170.setValor("VL_ICMS", item.valor("val_icms").times(fatorIcms));
    c170.setValor("VL_BC_ICMS_ST", item.valor("val_base_icms_sub"));
    c170.setNumero("ALIQ_ST", item.numero("aliq_icms_st"));
    c170.setValor("VL_ICMS_ST", item.valor("val_icms_sub"));
    c170.setCodigo("IND_APUR", fiscal::sped::iaMensal);
    QString cstIpi = item.aparado("cst_ipi");
    if (cstIpi.isEmpty()) cstIpi = QString::fromUtf8(tipo.ipiVazio);
    if (const auto situacao = fiscal::sped::CstIpiDoNumero(
            DigitosDaColuna(cstIpi, documento, QStringLiteral("cst_ipi")).toInt()))
      c170.setCodigo("CST_IPI", *situacao);
    c170.setTexto("COD_ENQ", "");
    c170.setValor("VL_BC_IPI", item.valor("val_base_ipi"));
    c170.setNumero("ALIQ_IPI", item.numero("aliq_ipi"));
    c170.setValor("VL_IPI", item.valor("val_ipi"));
    PoeCstPis(c170, "CST_PIS",
              NumeroCst(item.texto("cst_pis"), tipo.cst, documento, QStringLiteral("cst_pis")));
    // The charges are part of a sale's revenue and of a purchase's cost, so of either's base.
    const fiscal::Money basePis = BaseComEncargos(item.valor("val_base_pis"), encargos);
    c170.setValor("VL_BC_PIS", basePis);
    c170.setNumero("ALIQ_PIS", item.numero("aliq_pis"));
    c170.setInteiro("QUANT_BC_PIS", 0);
    c170.setInteiro("ALIQ_PIS_QUANT", 0);
    c170.setValor("VL_PIS", encargos.isZero()
                                ? item.valor("val_pis")
                                : ValorPelaAliquota(basePis, item.numero("aliq_pis")));
    PoeCstCofins(
        c170, "CST_COFINS",
        NumeroCst(item.texto("cst_cofins"), tipo.cst, documento, QStringLiteral("cst_cofins")));
    const fiscal::Money baseCofins = BaseComEncargos(item.valor("val_base_cofins"), encargos);
    c170.setValor("VL_BC_COFINS", baseCofins);
    c170.setNumero("ALIQ_COFINS", item.numero("aliq_cofins"));
    c170.setInteiro("QUANT_BC_COFINS", 0);
    c170.setInteiro("ALIQ_COFINS_QUANT", 0);
    c170.setValor("VL_COFINS", encargos.isZero()
                                   ? item.valor("val_cofins")
                                   : ValorPelaAliquota(baseCofins, item.numero("aliq_cofins")));
    c170.setTexto("COD_CTA", "");
  }
}

void TSPED_PC::analiticosNfce(const Periodo& periodo, int id, const QString& documento) {
  static const char* const kColunasDoAnalitico[] = {"cfop", "cst_pis", "aliq_pis", "cst_cofins",
                                                    "aliq_cofins"};
  const auto grupos = periodo.abre(
      QStringLiteral("select i.cfop,i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins,\n"
                     "min(i.id) as primeira_linha,\n"
                     "sum(i.valor_total) as total_produto,\n"
                     "sum(i.desconto) as val_desc,\n"
                     "sum(i.base_pis) as val_base_pis,\n"
                     "sum(i.base_cofins) as val_base_cofins from pedido_itens i\n"
                     "where i.idpedido = :pNota\n") +
          ItemDaNota() +
          QStringLiteral("group by i.cfop,i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins\n"
                         "order by primeira_linha"),
      {{QStringLiteral("pNota"), id}});
  // The order's discount each group gives up.
  std::map<std::int64_t, fiscal::Money> descontos;
  for (const auto& [linha, partes] : encargosDosItens(
           periodo,
           sqlEncargos(QStringLiteral("from pedido p\n"
                                      "inner join pedido_itens i on i.idpedido = p.id\n"),
                       QStringLiteral("where p.id = :pNota\n") + ItemDaNota(), Documento::venda,
                       sqlGrupoDoItem("pedido_itens", "idpedido", kColunasDoAnalitico)),
           {{QStringLiteral("pNota"), id}}))
    descontos[partes.grupo] += partes.desconto;
  app::ClientDataSet& cds = grupos->Cds;
  const Linha grupo(cds);
  for (cds.first(); !cds.eof(); cds.next()) {
    Registro& c175 = sped_.Bloco_C.RegistroC175New();
    c175.setTexto("CFOP", CfopDaColuna(grupo.texto("cfop"), documento));
    // The operation's value net of every discount the note gives its items (VL_DESC is then 0).
    c175.setValor("VL_OPR",
                  grupo.valor("total_produto") - descontos[grupo.inteiro("primeira_linha")]);
    c175.setValor("VL_DESC", fiscal::Money());
    PoeCstPis(c175, "CST_PIS",
              NumeroCst(grupo.texto("cst_pis"), RegistroCst::C170Saida, documento,
                        QStringLiteral("cst_pis")));
    c175.setValor("VL_BC_PIS", grupo.valor("val_base_pis"));
    c175.setNumero("ALIQ_PIS", grupo.numero("aliq_pis"));
    c175.setInteiro("QUANT_BC_PIS", 0);
    c175.setInteiro("ALIQ_PIS_QUANT", 0);
    c175.setValor("VL_PIS",
                  ValorPelaAliquota(grupo.valor("val_base_pis"), grupo.numero("aliq_pis")));
    PoeCstCofins(c175, "CST_COFINS",
                 NumeroCst(grupo.texto("cst_cofins"), RegistroCst::C170Saida, documento,
                           QStringLiteral("cst_cofins")));
    c175.setValor("VL_BC_COFINS", grupo.valor("val_base_cofins"));
    c175.setNumero("ALIQ_COFINS", grupo.numero("aliq_cofins"));
    c175.setInteiro("QUANT_BC_COFINS", 0);
    c175.setInteiro("ALIQ_COFINS_QUANT", 0);
    c175.setValor("VL_COFINS",
                  ValorPelaAliquota(grupo.valor("val_base_cofins"), grupo.numero("aliq_cofins")));
    c175.setTexto("COD_CTA", "");
    c175.setTexto("INFO_COMPL", "");
  }
}

void TSPED_PC::consolidacaoSaidas(const Periodo& periodo) {
  // The authorized sale notes of the establishment's period, as C100 takes them, but the NFC-e
  // (declared in their own C100).
  const QString juncoes = QStringLiteral(
      "from pedido p\n"
      "left outer join classificacao cf on p.id_classificacao = cf.id\n"
      "inner join pedido_itens i on i.idpedido = p.id\n");
  const QString notas = PedidoNoPeriodo() +
                        QStringLiteral(
                            "and p.cancelado = 'N'\n"
                            "and p.numero_doc is not null\n"
                            "and NFE_AUTORIZADA(p.status_nfe) = 1\n"
                            "and coalesce(substring(trim(p.chave_nfe) from 21 for 2), '') <> '65'\n"
                            "and p.idempresa = :pEmpresa\n"
                            "and cf.apropriar_icms_ap = 'N'\n") +
                        ItemDaNota();
  const auto produtos = periodo.abre(
      QStringLiteral("select i.idproduto,pr.codigo_ncm,\n"
                     "sum(i.valor_total) as val_prod\n") +
      juncoes + QStringLiteral("inner join produtos pr on pr.id = i.idproduto\n") + notas +
      QStringLiteral("group by i.idproduto,pr.codigo_ncm\n"
                     "order by i.idproduto"));
  app::ClientDataSet& cds = produtos->Cds;
  const Linha produto(cds);
  progresso().Mensagem(QStringLiteral("Consolidação de saídas"));
  progresso().Maximo(app::ContaRegistros(cds));
  progresso().ProcessaMensagens();
  app::ClientDataSet& soma = *CdsConsolidacao;
  const Linha consolidado(soma);
  // Each item row's share of its note's charges, as the note's own C170 would take it.
  const std::map<std::int64_t, PartesDaLinha> encargosPorLinha =
      encargosDosItens(periodo, sqlEncargos(juncoes, notas, Documento::venda));
  // The item rows by product, situation code, CFOP and rate, for PIS and for COFINS: every
  // product's rows in one query, in the products' order, so each product reads on from where the
  // one before stopped; each line of a product adds its rows up.
  const auto detalheDe = [&](const QString& tributo) {
    auto detalhe = periodo.abre(
        QStringLiteral("select i.id,i.idproduto,i.cst_%1 as cst,i.cfop,\n"
                       "i.aliq_%1 as aliq,p.id as id_pedido,\n"
                       "i.valor_total as val_prod,i.base_%1 as val_base\n")
            .arg(tributo) +
        juncoes + notas +
        QStringLiteral("order by i.idproduto,i.cst_%1,i.cfop,i.aliq_%1,p.id,i.id").arg(tributo));
    detalhe->Cds.first();
    return detalhe;
  };
  const auto detalhePis = detalheDe(QStringLiteral("pis"));
  const auto detalheCofins = detalheDe(QStringLiteral("cofins"));
  int contador = 0;
  for (cds.first(); !cds.eof(); cds.next()) {
    const std::int64_t idProduto = produto.inteiro("idproduto");
    Registro& c180 = sped_.Bloco_C.RegistroC180New();
    c180.setTexto("COD_MOD", "55");
    c180.setData("DT_DOC_INI", periodo.inicio());
    c180.setData("DT_DOC_FIN", periodo.fim());
    c180.setTexto("COD_ITEM", std::to_string(idProduto));
    c180.setTexto("COD_NCM", produto.utf8Aparado("codigo_ncm"));
    c180.setTexto("EX_IPI", "");
    fiscal::Money totalDoProduto;

    // The product's lines, for PIS (C181) and then COFINS (C185).
    for (const bool pis : {true, false}) {
      const QString tributo = pis ? QStringLiteral("pis") : QStringLiteral("cofins");
      app::ClientDataSet& linhas = (pis ? detalhePis : detalheCofins)->Cds;
      const Linha linha(linhas);
      soma.emptyDataSet();
      while (!linhas.eof() && linha.inteiro("idproduto") < idProduto)
        linhas.next();
      for (; !linhas.eof() && linha.inteiro("idproduto") == idProduto; linhas.next()) {
        const QString documento = nomePedido(linha.inteiro("id_pedido"));
        const int codigo =
            NumeroCst(linha.texto("cst"), pis ? RegistroCst::C181 : RegistroCst::C185, documento,
                      QStringLiteral("cst_") + tributo);
        const QString cst = QString::fromStdString(fiscal::ZeroFilledInt(2, codigo));
        const QString cfop = QString::fromStdString(CfopDaColuna(linha.texto("cfop"), documento));
        const double aliquota = linha.numero("aliq");
        if (soma.locate(QStringLiteral("CST;CFOP;ALIQ"), {cst, cfop, aliquota})) {
          soma.edit();
        } else {
          soma.append();
          soma.fieldByName(QStringLiteral("CST")).setAsString(cst);
          soma.fieldByName(QStringLiteral("CFOP")).setAsString(cfop);
          soma.fieldByName(QStringLiteral("ALIQ")).setAsFloat(aliquota);
          for (const char* campo : {"VL_ITEM", "VL_DESC", "VL_BC", "VL"})
            soma.fieldByName(QString::fromUtf8(campo)).setAsMoney(fiscal::Money());
        }
        const auto acrescenta = [&](const char* campo, fiscal::Money valor) {
          app::Field& total = soma.fieldByName(QString::fromUtf8(campo));
          total.setAsMoney(total.asMoney() + valor);
        };
        // The rows' values net of every discount their notes give them (VL_DESC stays 0) with
        // their shares of the notes' charges, the revenue; the charges are part of a taxed row's
        // base.
        const auto parte = encargosPorLinha.find(linha.inteiro("id"));
        const PartesDaLinha partes =
            parte == encargosPorLinha.end() ? PartesDaLinha{} : parte->second;
        const fiscal::Money encargos = partes.encargos;
        acrescenta("VL_ITEM", linha.valor("val_prod") - partes.desconto + encargos);
        acrescenta("VL_BC", BaseComEncargos(linha.valor("val_base"), encargos));
        soma.fieldByName(QStringLiteral("VL"))
            .setAsMoney(ValorPelaAliquota(consolidado.valor("VL_BC"), aliquota));
        soma.post();
      }
      for (soma.first(); !soma.eof(); soma.next()) {
        const int codigo = consolidado.texto("CST").toInt();
        Registro& registro =
            pis ? sped_.Bloco_C.RegistroC181New() : sped_.Bloco_C.RegistroC185New();
        const std::string sufixo = pis ? "PIS" : "COFINS";
        if (pis) {
          PoeCstPis(registro, "CST_PIS", codigo);
        } else {
          PoeCstCofins(registro, "CST_COFINS", codigo);
        }
        registro.setTexto("CFOP", utf8(consolidado.texto("CFOP")));
        registro.setValor("VL_ITEM", consolidado.valor("VL_ITEM"));
        registro.setValor("VL_DESC", consolidado.valor("VL_DESC"));
        if (pis) totalDoProduto += consolidado.valor("VL_ITEM");
        registro.setValor("VL_BC_" + sufixo, consolidado.valor("VL_BC"));
        registro.setNumero("ALIQ_" + sufixo, consolidado.numero("ALIQ"));
        registro.setInteiro("QUANT_BC_" + sufixo, 0);
        registro.setInteiro("ALIQ_" + sufixo + "_QUANT", 0);
        registro.setValor("VL_" + sufixo, consolidado.valor("VL"));
        registro.setTexto("COD_CTA", "");
      }
    }
    c180.setValor("VL_TOT_ITEM", totalDoProduto);
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

void TSPED_PC::consolidacaoEntradas(const Periodo& periodo) {
  // The purchase notes of the establishment's period authorised or with no status, as C100
  // takes them.
  const QString juncoes = QStringLiteral(
      "from compras c\n"
      "left outer join classificacao cf on c.id_classificacao = cf.id\n"
      "inner join compras_itens i on i.idcompra = c.id\n");
  const QString notas = QStringLiteral(
      "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
      "and c.cancelado = 'N'\n"
      "and c.nota is not null\n"
      "and NFE_AUTORIZADA_OU_SEM_STATUS(c.status_nfe) = 1\n"
      "and c.idempresa = :pEmpresa\n"
      "and cf.apropriar_icms_ap = 'N'\n");
  const auto produtos = periodo.abre(
      QStringLiteral("select i.idproduto,pr.codigo_ncm,\n"
                     "sum(i.valor_total) as val_prod\n") +
      juncoes + QStringLiteral("inner join produtos pr on i.idproduto = pr.id\n") + notas +
      QStringLiteral("group by i.idproduto,pr.codigo_ncm\n"
                     "order by i.idproduto"));
  app::ClientDataSet& cds = produtos->Cds;
  const Linha produto(cds);
  progresso().Mensagem(QStringLiteral("Consolidação de entradas"));
  progresso().Maximo(app::ContaRegistros(cds));
  progresso().ProcessaMensagens();
  // Each item row's share of its note's freight, insurance and other charges: paid by the buyer,
  // they are part of the goods' cost, so of the credit's base.
  const std::map<std::int64_t, PartesDaLinha> encargosPorLinha =
      encargosDosItens(periodo, sqlEncargos(juncoes, notas, Documento::compra));
  // The item rows by product, supplier, situation code, CFOP and rate, for PIS and for COFINS:
  // every product's rows in one query, in the products' order; each line adds its rows up.
  const auto detalheDe = [&](const QString& tributo) {
    auto detalhe = periodo.abre(
        QStringLiteral("select i.id,i.idproduto,f.cnpj_cpf,i.cst_%1 as cst,i.cfop,\n"
                       "i.aliq_%1 as aliq,c.id as id_compra,\n"
                       "i.valor_total as val_prod,i.base_%1 as val_base\n")
            .arg(tributo) +
        juncoes + QStringLiteral("left outer join contato f on c.idfornecedor = f.id\n") + notas +
        QStringLiteral("order by i.idproduto,f.cnpj_cpf,i.cst_%1,i.cfop,i.aliq_%1,c.id,i.id")
            .arg(tributo));
    detalhe->Cds.first();
    return detalhe;
  };
  const auto detalhePis = detalheDe(QStringLiteral("pis"));
  const auto detalheCofins = detalheDe(QStringLiteral("cofins"));
  int contador = 0;
  for (cds.first(); !cds.eof(); cds.next()) {
    const std::int64_t idProduto = produto.inteiro("idproduto");
    Registro& c190 = sped_.Bloco_C.RegistroC190New();
    c190.setTexto("COD_MOD", "55");
    c190.setData("DT_REF_INI", periodo.inicio());
    c190.setData("DT_REF_FIN", periodo.fim());
    c190.setTexto("COD_ITEM", std::to_string(idProduto));
    c190.setTexto("COD_NCM", produto.utf8Aparado("codigo_ncm"));
    c190.setTexto("EX_IPI", "");
    c190.setValor("VL_TOT_ITEM", produto.valor("val_prod"));

    // The product's lines: PIS (C191), then COFINS (C195).
    for (const bool pis : {true, false}) {
      const QString tributo = pis ? QStringLiteral("pis") : QStringLiteral("cofins");
      app::ClientDataSet& linhas = (pis ? detalhePis : detalheCofins)->Cds;
      const Linha linha(linhas);
      while (!linhas.eof() && linha.inteiro("idproduto") < idProduto)
        linhas.next();
      while (!linhas.eof() && linha.inteiro("idproduto") == idProduto) {
        // The rows of one supplier, code, CFOP and rate, added up.
        const QString documento = nomeCompra(linha.inteiro("id_compra"));
        const QString participante = linha.texto("cnpj_cpf");
        const QString cst = linha.texto("cst");
        const QString cfopDaLinha = linha.texto("cfop");
        const double aliquota = linha.numero("aliq");
        fiscal::Money valor;
        fiscal::Money base;
        for (; !linhas.eof() && linha.inteiro("idproduto") == idProduto &&
               linha.texto("cnpj_cpf") == participante && linha.texto("cst") == cst &&
               linha.texto("cfop") == cfopDaLinha && linha.numero("aliq") == aliquota;
             linhas.next()) {
          const auto parte = encargosPorLinha.find(linha.inteiro("id"));
          const fiscal::Money encargos =
              parte == encargosPorLinha.end() ? fiscal::Money() : parte->second.encargos;
          valor += linha.valor("val_prod");
          base += BaseComEncargos(linha.valor("val_base"), encargos);
        }
        const int codigo = NumeroCst(cst, pis ? RegistroCst::C191 : RegistroCst::C195, documento,
                                     QStringLiteral("cst_") + tributo);
        const std::string cfop = CfopDaColuna(cfopDaLinha, documento);
        Registro& registro =
            pis ? sped_.Bloco_C.RegistroC191New() : sped_.Bloco_C.RegistroC195New();
        const std::string sufixo = pis ? "PIS" : "COFINS";
        registro.setTexto("CNPJ_CPF_PART", app::SomenteNumeros(utf8(participante)));
        if (pis) {
          PoeCstPis(registro, "CST_PIS", codigo);
        } else {
          PoeCstCofins(registro, "CST_COFINS", codigo);
        }
        registro.setTexto("CFOP", cfop);
        // The rows' values net of their discounts (VL_DESC is then 0); the base takes the
        // charges in.
        registro.setValor("VL_ITEM", valor);
        registro.setValor("VL_DESC", fiscal::Money());
        registro.setValor("VL_BC_" + sufixo, base);
        registro.setNumero("ALIQ_" + sufixo, aliquota);
        registro.setInteiro("QUANT_BC_" + sufixo, 0);
        registro.setInteiro("ALIQ_" + sufixo + "_QUANT", 0);
        registro.setValor("VL_" + sufixo, ValorPelaAliquota(base, aliquota));
        registro.setTexto("COD_CTA", "");
      }
    }
    ++contador;
    progresso().Posicao(contador);
    progresso().ProcessaMensagens();
  }
}

void TSPED_PC::consolidacaoCupons(const Periodo& periodo, fiscal::DateTime pDatai,
                                  fiscal::DateTime pDataf) {
  // The fiscal-printer orders not cancelled, by their delivery date like every other section.
  const QString juncoes = QStringLiteral(
      "from pedido p\n"
      "inner join pedido_itens i on i.idpedido = p.id\n"
      "left outer join classificacao cf on p.id_classificacao = cf.id\n");
  const QString cupons = PedidoNoPeriodo() +
                         QStringLiteral(
                             "and p.cancelado = 'N'\n"
                             "and p.coo > 0\n"
                             "and p.idempresa = :pEmpresa\n") +
                         ItemDaNota();
  if (periodo.abre(QStringLiteral("select first 1 i.idproduto ") + juncoes + cupons)->Cds.isEmpty())
    return;
  Registro& c490 = sped_.Bloco_C.RegistroC490New();
  c490.setData("DT_DOC_INI", pDatai.datePart());
  c490.setData("DT_DOC_FIN", pDataf.datePart());
  c490.setTexto("COD_MOD", "2D");
  progresso().ProcessaMensagens();
  progresso2().Posicao(25);

  for (const bool pis : {true, false}) {
    const QString tributo = pis ? QStringLiteral("pis") : QStringLiteral("cofins");
    const auto detalhe =
        periodo.abre(QStringLiteral("select i.idproduto,i.cst_%1 as cst,i.cfop,i.aliq_%1 as aliq,\n"
                                    "min(p.id) as id_pedido,\n"
                                    "sum(i.valor_total) as val_prod,\n"
                                    "sum(i.desconto) as val_desc\n")
                         .arg(tributo) +
                     juncoes + cupons +
                     QStringLiteral("and cf.apropriar_icms_ap = 'N'\n"
                                    "group by i.idproduto,i.cst_%1,i.cfop,i.aliq_%1\n"
                                    "order by i.idproduto,i.cst_%1,i.cfop,i.aliq_%1")
                         .arg(tributo));
    app::ClientDataSet& linhas = detalhe->Cds;
    const Linha linha(linhas);
    for (linhas.first(); !linhas.eof(); linhas.next()) {
      const QString documento = nomePedido(linha.inteiro("id_pedido"));
      const int codigo = NumeroCst(linha.texto("cst"), pis ? RegistroCst::C491 : RegistroCst::C495,
                                   documento, QStringLiteral("cst_") + tributo);
      const std::string cfop = CfopDaColuna(linha.texto("cfop"), documento);
      Registro& registro = pis ? sped_.Bloco_C.RegistroC491New() : sped_.Bloco_C.RegistroC495New();
      const std::string sufixo = pis ? "PIS" : "COFINS";
      registro.setTexto("COD_ITEM", std::to_string(linha.inteiro("idproduto")));
      if (pis) {
        PoeCstPis(registro, "CST_PIS", codigo);
      } else {
        PoeCstCofins(registro, "CST_COFINS", codigo);
      }
      registro.setTexto("CFOP", cfop);
      registro.setValor("VL_ITEM", linha.valor("val_prod"));
      registro.setValor("VL_BC_" + sufixo, linha.valor("val_prod"));
      registro.setNumero("ALIQ_" + sufixo, linha.numero("aliq"));
      registro.setInteiro("QUANT_BC_" + sufixo, 0);
      registro.setInteiro("ALIQ_" + sufixo + "_QUANT", 0);
      registro.setValor("VL_" + sufixo,
                        ValorPelaAliquota(linha.valor("val_prod"), linha.numero("aliq")));
      registro.setTexto("COD_CTA", "");
    }
    progresso().ProcessaMensagens();
    progresso2().Posicao(pis ? 29 : 30);
  }
}

// ---------------------------------------------------------------------------------------------
// Blocks A, D, F, M, 1 and 9

void TSPED_PC::DadosBlocoPC_A(app::ClientDataSet& CdsEmpresa, fiscal::DateTime pDatai,
                              fiscal::DateTime pDataf, int /*CodEmp*/) {
  progresso().Maximo(0);
  progresso().Posicao(0);
  Registro& a001 = sped_.Bloco_A.RegistroA001New();
  // Under the cash and the consolidated accrual regimes the services' revenue is block F's.
  if (escrituracao_ != 2 || !PossuiNotasServico(0, pDatai, pDataf)) {
    a001.setCodigo("IND_MOV", fiscal::sped::imSemDados);
    return;
  }
  a001.setCodigo("IND_MOV", fiscal::sped::imComDados);
  const Linha estabelecimento(CdsEmpresa);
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
  const auto documentos =
      periodo.abre(QStringLiteral("select distinct p.id,p.idcliente,p.status_nfe,\n"
                                  "p.coo,p.numero_doc,p.data_entrega,p.valor_outros,\n"
                                  "p.valor_total,p.desconto,p.base_iss,p.valor_iss,\n"
                                  "p.valor_pis,p.base_pis,\n"
                                  "p.base_cofins,p.valor_cofins,p.chave_nfe from pedido p\n"
                                  "left outer join classificacao cf on p.id_classificacao = cf.id\n"
                                  "where p.data_entrega >= :pDatai and p.data_entrega < :pDataFim\n"
                                  "and p.cancelado = 'N'\n"
                                  "and p.numdav is not null\n"
                                  "and p.idempresa = :pEmpresa\n"
                                  "and cf.apropriar_icms_ap = 'S'\n"
                                  "and cf.tipo = 4\n"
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

void TSPED_PC::DadosBlocoPC_D() {
  sped_.Bloco_D.RegistroD001New().setCodigo("IND_MOV", fiscal::sped::imSemDados);
}

namespace {

// The authorized sale notes of one establishment's period with a value, as C100 takes them.
const QString kReceitas = QStringLiteral(
    "from pedido p\n"
    "left outer join classificacao cf on p.id_classificacao = cf.id\n"
    "inner join pedido_itens i on i.idpedido = p.id\n");
const QString kReceitasDoPeriodo = PedidoNoPeriodo() +
                                   QStringLiteral(
                                       "and p.cancelado = 'N'\n"
                                       "and p.numero_doc is not null\n"
                                       "and NFE_AUTORIZADA(p.status_nfe) = 1\n"
                                       "and p.idempresa = :pEmpresa\n"
                                       "and cf.apropriar_icms_ap = 'N'\n") +
                                   ItemDaNota();

// The items of one establishment's revenue of the period as block F takes it, as a derived table
// "r": the sale notes' above and the service orders' (as block A lists them: not cancelled, with
// a DAV number, authorized or without a status, of a service classification), each with its
// document's number and whether it is a service (no CFOP).
const QString kItensDaReceita =
    QStringLiteral(
        "(select i.cst_pis,i.aliq_pis,i.cst_cofins,i.aliq_cofins,i.cfop,\n"
        "p.idplanocontas,p.id as id_pedido,p.idcliente,\n"
        "p.valor_total as total_pedido,i.idproduto,i.valor_total,i.desconto,\n"
        "i.base_pis,i.base_cofins,p.numero_doc as numero,0 as servico\n") +
    kReceitas + kReceitasDoPeriodo +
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
        "inner join pedido_itens i on i.idpedido = p.id\n"
        "where p.data_entrega >= :pDatai and p.data_entrega < :pDataFim\n"
        "and p.cancelado = 'N'\n"
        "and p.numdav is not null\n"
        "and p.idempresa = :pEmpresa\n"
        "and NFE_AUTORIZADA_OU_SEM_STATUS(p.status_nfe) = 1\n"
        "and cf.apropriar_icms_ap = 'S'\n"
        "and cf.tipo = 4\n") +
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
    Registro& f010 = sped_.Bloco_F.RegistroF010New();
    f010.setTexto("CNPJ", estabelecimento.digitos("CNPJ_CPF"));
    if (pEscrApur != 0 && pEscrApur != 1) continue;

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
}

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
        kReceitas + kReceitasDoPeriodo +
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

void TSPED_PC::DadosBlocoPC_9() {
  sped_.WriteBloco_9();
  CdsConsolidacao.reset();
}

}  // namespace fiscalfiles
