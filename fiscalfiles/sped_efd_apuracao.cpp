// Blocks D, E, G, H and 9 of the EFD ICMS/IPI feeder: the month's ICMS, ICMS-ST and IPI
// assessment from the totals block C summed, the ICMS credit on fixed assets, the inventory block
// 0 computed, and the file's closing.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/partilha_sql.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_efd_campos.h"
#include "fiscalfiles/sped_efd_consulta.h"

namespace fiscalfiles {

namespace {

using fiscal::Money;
using fiscal::sped::Registro;
using namespace campos;

// One state's assessment of the share of interstate sales to consumers who do not contribute ICMS,
// for the share or for the poverty fund (E310): the credit balance carried from the month before,
// the debits of the sales (C101 of exits) and the credits of the customers' returns (C101 of
// entries). What the debits exceed the credits and the balance by is due; the other way, carried
// forward.
struct SaldoPartilha {
  Money anterior;
  Money debitos;
  Money creditos;

  Money devedor() const {
    const Money saldo = debitos - anterior - creditos;
    return saldo > Money() ? saldo : Money();
  }
  Money transportar() const {
    const Money saldo = anterior + creditos - debitos;
    return saldo > Money() ? saldo : Money();
  }
};

struct PartilhaDoEstado {
  SaldoPartilha difal;
  SaldoPartilha fcp;
};

QString valorTexto(Money valor) {
  return QString::fromStdString(valor.toXml(2)).replace(u'.', u',');
}

// The share of the notes of company `empresa` per state owed, for the period from `inicio` to `fim`
// (within one month): each state's debits and credits of the period, and the balance it carries
// in, worked out month by month from the notes of every month before, as each month's E310 carries
// it on. A sale owes its destination's share and fund to its customer's state and its origin's
// share to the company's; a customer's return gives them back. A state appears when the period
// moves it or it carries a balance in.
std::map<QString, PartilhaDoEstado> partilhasDoPeriodo(app::Database& conexao, int empresa,
                                                       fiscal::DateTime inicio,
                                                       fiscal::DateTime fim) {
  app::SqlQuery notas(conexao, NotasDaPartilhaSql());
  notas.params().setValue(QStringLiteral("pEmpresa"), empresa);
  notas.params().setDate(QStringLiteral("pDataFim"), fim.datePart().plusDays(1));
  const QDate primeiroDia = app::toQDate(inicio.datePart());

  // The notes' amounts by month (year * 12 + month; the period after every month) and state.
  constexpr int kPeriodo = std::numeric_limits<int>::max();
  std::map<int, std::map<QString, PartilhaDoEstado>> meses;
  for (const auto& linha : notas.open().rows) {
    const auto valor = [&linha](int coluna) {
      return Money::parse(linha[coluna].toString().toStdString()).value_or(Money());
    };
    const Money fcp = valor(6);
    const Money destino = valor(7);
    const Money origem = valor(8);
    if (fcp <= Money() && destino <= Money() && origem <= Money()) continue;
    const bool venda = linha[0].toString() == QStringLiteral("S");
    const QString uf = linha[3].toString().trimmed();
    if (uf.isEmpty()) {
      throw EDadoSPED(SemUFDaPartilha(
          linha[2].toInt(), (venda ? QStringLiteral("pedido %1") : QStringLiteral("compra %1"))
                                .arg(linha[1].toInt())));
    }
    const QDate data = linha[5].toDateTime().date();
    std::map<QString, PartilhaDoEstado>& mes =
        meses[data >= primeiroDia ? kPeriodo : data.year() * 12 + data.month()];
    if (fcp > Money() || destino > Money()) {
      PartilhaDoEstado& destinatario = mes[uf];
      (venda ? destinatario.difal.debitos : destinatario.difal.creditos) += destino;
      (venda ? destinatario.fcp.debitos : destinatario.fcp.creditos) += fcp;
    }
    if (origem > Money()) {
      SaldoPartilha& daEmpresa = mes[linha[4].toString().trimmed()].difal;
      (venda ? daEmpresa.debitos : daEmpresa.creditos) += origem;
    }
  }
  // Each month's balance carried on is the next month's carried in; a month that does not move a
  // state carries its balance on as it is.
  std::map<QString, PartilhaDoEstado> saldos;
  for (auto& [mes, estados] : meses) {
    if (mes == kPeriodo) break;
    for (const auto& [uf, movimento] : estados) {
      PartilhaDoEstado& saldo = saldos[uf];
      for (auto [apuracao, doMes] :
           {std::pair{&saldo.difal, &movimento.difal}, std::pair{&saldo.fcp, &movimento.fcp}}) {
        SaldoPartilha mesmo = *doMes;
        mesmo.anterior = apuracao->anterior;
        apuracao->anterior = mesmo.transportar();
      }
    }
  }
  std::map<QString, PartilhaDoEstado> partilhas;
  for (const auto& [uf, saldo] : saldos) {
    if (saldo.difal.anterior <= Money() && saldo.fcp.anterior <= Money()) continue;
    partilhas[uf] = saldo;
  }
  if (const auto periodo = meses.find(kPeriodo); periodo != meses.end()) {
    for (const auto& [uf, movimento] : periodo->second) {
      PartilhaDoEstado& estado = partilhas[uf];
      const auto anterior = saldos.find(uf);
      estado = movimento;
      if (anterior != saldos.end()) {
        estado.difal.anterior = anterior->second.difal.anterior;
        estado.fcp.anterior = anterior->second.fcp.anterior;
      }
    }
  }
  return partilhas;
}

// A number of a record as the file writes it ("57,00"); 0 when it is empty.
Money ValorDoRegistro(const Registro& registro, std::string_view campo) {
  std::string texto = registro.valor(campo);
  std::replace(texto.begin(), texto.end(), ',', '.');
  return texto.empty() ? Money() : Money::parse(texto).value_or(Money());
}

// The months counted from year 0, so that two dates' difference is the months between them.
int MesCorrido(fiscal::DateTime data) {
  const fiscal::DateTimeParts partes = data.parts();
  return partes.year * 12 + static_cast<int>(partes.month) - 1;
}

// Whether an exit's analytic record counts among the taxed exits that share out the CIAP's
// credit (LC 87/1996, art. 20, par. 5): an export always; otherwise every situation but the
// exempt, untaxed and suspended ones (30, 40, 41, 50).
bool SaidaTributadaParaOCiap(const std::string& cst, const std::string& cfop) {
  if (!cfop.empty() && cfop[0] == '7') return true;
  const std::string situacao = cst.size() >= 2 ? cst.substr(cst.size() - 2) : cst;
  return situacao != "30" && situacao != "40" && situacao != "41" && situacao != "50";
}

// How an exit note's item of an asset's product takes units of it out of the CIAP, by its CFOP:
// a sale or transfer of the asset (x551, x552) is AT; the write-off of a loss, theft or
// deterioration (x927) is PE; the return of the asset's purchase (x553) and an exit not specified
// (x949) are OT. Any other exit (a remittance for use elsewhere, for repair, on loan) leaves the
// asset the company's: none.
std::optional<fiscal::sped::TTipoMovimentacaoBem> SaidaDoCiap(const std::string& cfop) {
  if (cfop.size() != 4 || (cfop[0] != '5' && cfop[0] != '6' && cfop[0] != '7')) return {};
  const std::string_view operacao = std::string_view(cfop).substr(1);
  if (operacao == "551" || operacao == "552") return fiscal::sped::mbcAT;
  if (operacao == "927") return fiscal::sped::mbcPE;
  if (operacao == "553" || operacao == "949") return fiscal::sped::mbcOT;
  return {};
}

constexpr double kQuantidadeNula = 1e-9;

int empresaDe(const QString& CodEmp) {
  bool numerica = false;
  const int empresa = CodEmp.trimmed().toInt(&numerica);
  if (!numerica)
    throw EParametroSPED(QStringLiteral("Código de empresa inválido: \"%1\".").arg(CodEmp));
  return empresa;
}

// The code setting `chave` of the per-state codes `porEstado` holds, trimmed; nothing when the
// key is missing or blank.
std::optional<std::string> codigoDoEstado(const std::map<QString, QString>& porEstado,
                                          const QString& chave) {
  const auto codigo = porEstado.find(chave);
  if (codigo == porEstado.end() || codigo->second.trimmed().isEmpty()) return std::nullopt;
  return utf8(codigo->second.trimmed());
}

}  // namespace

std::string CodigoDeReceitaDoIcms(const std::map<QString, QString>& porEstado,
                                  const QString& codRec, const QString& uf, Money devido) {
  const QString chave = QStringLiteral("CODREC_%1").arg(uf);
  if (auto doEstado = codigoDoEstado(porEstado, chave)) return *doEstado;
  const QString simples = codRec.trimmed();
  const bool daDemonstracao =
      simples == QLatin1String(kCodRecDaDemonstracao) && uf != QStringLiteral("SP");
  if (!simples.isEmpty() && !daDemonstracao) return utf8(simples);
  QString motivo;
  if (daDemonstracao) {
    motivo = QStringLiteral(
                 " O código em CODREC (%1) é o de São Paulo, da demonstração, e não vale "
                 "para uma empresa de %2.")
                 .arg(simples, uf);
  }
  // The own-ICMS codes kept for other states (CODREC_<UF>: two letters after the prefix).
  QStringList outros;
  for (const auto& [nome, codigo] : porEstado) {
    if (nome != chave && nome.size() == 9 && nome.startsWith(QStringLiteral("CODREC_")) &&
        !codigo.trimmed().isEmpty()) {
      outros << nome;
    }
  }
  if (!outros.isEmpty()) {
    motivo += QStringLiteral(" %1 é de outro estado e não vale para ela.")
                  .arg(outros.join(QStringLiteral(", ")));
  }
  throw EParametroSPED(
      QStringLiteral("Há ICMS a recolher (%1) e falta o código de receita de %2, o estado da "
                     "empresa: informe %3 na seção [SPED] da configuração (registro E116, campo "
                     "COD_REC).")
          .arg(valorTexto(devido), uf, chave) +
      motivo);
}

std::string CodigoDeReceitaDoIcmsSt(const std::map<QString, QString>& porEstado, const QString& uf,
                                    Money devido) {
  const QString chave = QStringLiteral("CODREC_ST_%1").arg(uf);
  if (auto codigo = codigoDoEstado(porEstado, chave)) return *codigo;
  throw EParametroSPED(
      QStringLiteral("Há ICMS retido por substituição tributária devido a %1 (%2) e falta o "
                     "código de receita desse estado: informe %3 na seção [SPED] da "
                     "configuração (registro E250, campo COD_REC).")
          .arg(uf, valorTexto(devido), chave));
}

Money ParcelaDoCiap(Money icms) {
  return icms.times(1.0 / kParcelasCiap).rounded(2);
}

fiscal::DateTime InicioDoCiap(fiscal::DateTime data) {
  const int mes = MesCorrido(data) - kParcelasCiap;
  return *fiscal::DateTime::fromDate(mes / 12, static_cast<unsigned>(mes % 12 + 1), 1);
}

void TSPED_EFD::DadosBloco_D() {
  sped_.Bloco_D.RegistroD001New().setCodigo("IND_MOV", fiscal::sped::imSemDados);
}

void TSPED_EFD::DadosBloco_E(app::ClientDataSet& CdsUFST, fiscal::DateTime Datai,
                             fiscal::DateTime Dataf, const QString& CodRec, const QString& CodEmp,
                             bool pTruncado, int pINDICADOR) {
  const int empresa = empresaDe(CodEmp);
  // The own-operation assessment: a balance to pay, cut or rounded to cents, or a credit carried
  // forward. ICMS due is paid under the state's revenue code, which only the settings know.
  const Money debitos = Money::fromDouble(sDebitos);
  const Money creditos = Money::fromDouble(sCreditos);
  // The CIAP's credit of the month, an adjustment under the state's own code.
  const Money ciap = sControleBlocoG ? CiapDoPeriodo(Datai, Dataf, empresa).apropriado : Money();
  const QString chaveCiap = QStringLiteral("CODAJ_CIAP_%1").arg(ufEmpresa_);
  const std::optional<std::string> codigoCiap = codigoDoEstado(sCodRecUF, chaveCiap);
  if (ciap > Money() && !codigoCiap) {
    throw EParametroSPED(
        QStringLiteral("Há crédito de ICMS do ativo imobilizado (CIAP) a apropriar (%1) e falta o "
                       "código de ajuste da apuração do estado: informe %2 na seção [SPED] da "
                       "configuração (registro E111, campo COD_AJ_APUR).")
            .arg(valorTexto(ciap), chaveCiap));
  }
  const Money diferenca = debitos - creditos - ciap;
  const Money saldo = pTruncado ? diferenca.truncated(2) : diferenca.rounded(2);
  // The company's state, whose revenue code its own ICMS is paid under.
  app::SqlQuery daEmpresa(conexao_,
                          QStringLiteral("select e.uf from empresa e where e.id = :pEmpresa"));
  daEmpresa.params().setValue(QStringLiteral("pEmpresa"), empresa);
  const app::SqlQuery::Result dadosEmpresa = daEmpresa.open();
  const QString ufDaEmpresa =
      dadosEmpresa.rows.empty() ? ufEmpresa_ : dadosEmpresa.rows[0][0].toString().trimmed();
  const std::string codigoDoIcms =
      saldo > Money() ? CodigoDeReceitaDoIcms(sCodRecUF, CodRec, ufDaEmpresa, saldo)
                      : std::string();

  // Each state's ICMS-ST assessment: the ST retained on the sales is the debit, the ST of returns
  // and refunds the credits; the "other" credits and debits are adjustments (E220), of which there
  // are none. What the debits exceed the credits by is due (E250, under the state's ST revenue
  // code), what the credits exceed the debits by is carried forward.
  struct ApuracaoSt {
    QString uf;
    Money retencao, devolucao, ressarcimento, devedor, credor;
    std::string codigo;
  };
  std::vector<ApuracaoSt> apuracoesSt;
  for (CdsUFST.first(); !CdsUFST.eof(); CdsUFST.next()) {
    ApuracaoSt st{QString::fromStdString(aparado(CdsUFST, "UF")),
                  dinheiro(CdsUFST, "RETENCAO").rounded(2),
                  dinheiro(CdsUFST, "DEVOLUCAO").rounded(2),
                  dinheiro(CdsUFST, "RESSARCIMENTO").rounded(2),
                  {},
                  {},
                  {}};
    const Money credito = st.devolucao + st.ressarcimento;
    st.devedor = st.retencao > credito ? st.retencao - credito : Money();
    st.credor = credito > st.retencao ? credito - st.retencao : Money();
    if (st.devedor > Money()) st.codigo = CodigoDeReceitaDoIcmsSt(sCodRecUF, st.uf, st.devedor);
    apuracoesSt.push_back(st);
  }

  // The share of the interstate sales to consumers who do not contribute ICMS, per state, from the
  // notes. Each amount due is paid under its state's revenue code for the share or for the fund,
  // which only the settings know.
  const std::map<QString, PartilhaDoEstado> partilhas =
      partilhasDoPeriodo(conexao_, empresa, Datai, Dataf);
  const auto codigoReceita = [this](const char* obrigacao, const QString& uf,
                                    Money devido) -> std::string {
    const QString chave = QStringLiteral("CODREC_%1_%2").arg(QString::fromLatin1(obrigacao), uf);
    const std::optional<std::string> codigo = codigoDoEstado(sCodRecUF, chave);
    if (!codigo) {
      throw EParametroSPED(
          QStringLiteral("Há %1 devido a %2 (%3) e falta o código de receita desse estado: informe "
                         "%4 na seção [SPED] da configuração (registro E316, campo COD_REC).")
              .arg(std::string_view(obrigacao) == "FCP"
                       ? QStringLiteral("fundo de combate à pobreza da partilha do ICMS")
                       : QStringLiteral("ICMS da partilha (EC 87/2015)"),
                   uf, valorTexto(devido), chave));
    }
    return *codigo;
  };
  for (const auto& [uf, estado] : partilhas) {
    if (estado.difal.devedor() > Money()) codigoReceita("DIFAL", uf, estado.difal.devedor());
    if (estado.fcp.devedor() > Money()) codigoReceita("FCP", uf, estado.fcp.devedor());
  }

  sped_.Bloco_E.RegistroE001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  Registro& e100 = sped_.Bloco_E.RegistroE100New();
  e100.setData("DT_INI", Datai.datePart());
  e100.setData("DT_FIN", Dataf.datePart());

  Registro& e110 = sped_.Bloco_E.RegistroE110New();
  e110.setValor("VL_TOT_DEBITOS", debitos);
  e110.setValor("VL_AJ_DEBITOS", Money());
  e110.setValor("VL_TOT_AJ_DEBITOS", Money());
  e110.setValor("VL_ESTORNOS_CRED", Money());
  e110.setValor("VL_TOT_CREDITOS", creditos);
  e110.setValor("VL_AJ_CREDITOS", Money());
  e110.setValor("VL_TOT_AJ_CREDITOS", ciap);
  e110.setValor("VL_ESTORNOS_DEB", Money());
  e110.setValor("VL_SLD_CREDOR_ANT", Money());
  e110.setValor("VL_TOT_DED", Money());
  e110.setValor("DEB_ESP", Money());
  if (ciap > Money()) {
    Registro& e111 = sped_.Bloco_E.RegistroE111New();
    e111.setTexto("COD_AJ_APUR", *codigoCiap);
    e111.setTexto("DESCR_COMPL_AJ", "Crédito de ICMS do ativo imobilizado (CIAP)");
    e111.setValor("VL_AJ_APUR", ciap);
  }
  if (saldo > Money()) {
    e110.setValor("VL_SLD_APURADO", saldo);
    e110.setValor("VL_ICMS_RECOLHER", saldo);
    e110.setValor("VL_SLD_CREDOR_TRANSPORTAR", Money());
    Registro& e116 = sped_.Bloco_E.RegistroE116New();
    e116.setTexto("COD_OR", "000");
    e116.setValor("VL_OR", saldo);
    e116.setData("DT_VCTO", Dataf.datePart());
    e116.setTexto("COD_REC", codigoDoIcms);
    e116.setTexto("NUM_PROC", "");
    e116.setCodigo("IND_PROC", fiscal::sped::opNenhum);
    e116.setTexto("PROC", "");
    e116.setTexto("TXT_COMPL", "");
    const fiscal::DateTimeParts mes = Datai.parts();
    e116.setTexto("MES_REF",
                  fiscal::ZeroFilledInt(2, mes.month) + fiscal::ZeroFilledInt(4, mes.year));
  } else {
    e110.setValor("VL_SLD_APURADO", Money());
    e110.setValor("VL_ICMS_RECOLHER", Money());
    e110.setValor("VL_SLD_CREDOR_TRANSPORTAR", -saldo);
  }

  const std::string mesReferencia =
      fiscal::ZeroFilledInt(2, Datai.parts().month) + fiscal::ZeroFilledInt(4, Datai.parts().year);
  for (const ApuracaoSt& st : apuracoesSt) {
    Registro& e200 = sped_.Bloco_E.RegistroE200New();
    e200.setTexto("UF", utf8(st.uf));
    e200.setData("DT_INI", Datai.datePart());
    e200.setData("DT_FIN", Dataf.datePart());
    Registro& e210 = sped_.Bloco_E.RegistroE210New();
    e210.setCodigo("IND_MOV_ST", fiscal::sped::mstComOperacaoST);
    e210.setValor("VL_SLD_CRED_ANT_ST", Money());
    e210.setValor("VL_DEVOL_ST", st.devolucao);
    e210.setValor("VL_RESSARC_ST", st.ressarcimento);
    e210.setValor("VL_OUT_CRED_ST", Money());
    e210.setValor("VL_AJ_CREDITOS_ST", Money());
    e210.setValor("VL_RETENCAO_ST", st.retencao);
    e210.setValor("VL_OUT_DEB_ST", Money());
    e210.setValor("VL_AJ_DEBITOS_ST", Money());
    e210.setValor("VL_SLD_DEV_ANT_ST", st.devedor);
    e210.setValor("VL_DEDUCOES_ST", Money());
    e210.setValor("VL_ICMS_RECOL_ST", st.devedor);
    e210.setValor("VL_SLD_CRED_ST_TRANSPORTAR", st.credor);
    e210.setValor("DEB_ESP_ST", Money());
    // What the state's assessment has to pay (VL_ICMS_RECOL_ST + DEB_ESP_ST, no special debit):
    // the ST of the exits within the company's state (002), or to another state (999).
    if (st.devedor <= Money()) continue;
    Registro& e250 = sped_.Bloco_E.RegistroE250New();
    e250.setTexto("COD_OR", st.uf == ufDaEmpresa ? "002" : "999");
    e250.setValor("VL_OR", st.devedor);
    e250.setData("DT_VCTO", Dataf.datePart());
    e250.setTexto("COD_REC", st.codigo);
    e250.setTexto("NUM_PROC", "");
    e250.setCodigo("IND_PROC", fiscal::sped::opNenhum);
    e250.setTexto("PROC", "");
    e250.setTexto("TXT_COMPL", "");
    e250.setTexto("MES_REF", mesReferencia);
  }

  // The share per state (E300, E310, E316).
  for (const auto& [uf, estado] : partilhas) {
    Registro& e300 = sped_.Bloco_E.RegistroE300New();
    e300.setTexto("UF", utf8(uf));
    e300.setData("DT_INI", Datai.datePart());
    e300.setData("DT_FIN", Dataf.datePart());
    Registro& e310 = sped_.Bloco_E.RegistroE310New();
    const bool operacoes = estado.difal.debitos > Money() || estado.difal.creditos > Money() ||
                           estado.fcp.debitos > Money() || estado.fcp.creditos > Money();
    e310.setTexto("IND_MOV_FCP_DIFAL", operacoes ? "1" : "0");
    // The fields of the share or of the fund, in the register's order from the balance before.
    const auto saldos = [&e310](const SaldoPartilha& apuracao,
                                const std::array<const char*, 10>& campos) {
      const Money valores[] = {apuracao.anterior,
                               apuracao.debitos,
                               Money(),
                               apuracao.creditos,
                               Money(),
                               apuracao.devedor(),
                               Money(),
                               apuracao.devedor(),
                               apuracao.transportar(),
                               Money()};
      for (std::size_t i = 0; i < campos.size(); ++i)
        e310.setValor(campos[i], valores[i]);
    };
    saldos(estado.difal, {"VL_SLD_CRED_ANT_DIFAL", "VL_TOT_DEBITOS_DIFAL", "VL_OUT_DEB_DIFAL",
                          "VL_TOT_CREDITOS_DIFAL", "VL_OUT_CRED_DIFAL", "VL_SLD_DEV_ANT_DIFAL",
                          "VL_DEDUCOES_DIFAL", "VL_RECOL_DIFAL", "VL_SLD_CRED_TRANSPORTAR_DIFAL",
                          "DEB_ESP_DIFAL"});
    saldos(estado.fcp,
           {"VL_SLD_CRED_ANT_FCP", "VL_TOT_DEB_FCP", "VL_OUT_DEB_FCP", "VL_TOT_CRED_FCP",
            "VL_OUT_CRED_FCP", "VL_SLD_DEV_ANT_FCP", "VL_DEDUCOES_FCP", "VL_RECOL_FCP",
            "VL_SLD_CRED_TRANSPORTAR_FCP", "DEB_ESP_FCP"});
    // The share is an obligation of ICMS to pay (000), the fund one of the poverty fund (006).
    for (const auto& [apuracao, obrigacao, origem] :
         {std::tuple{&estado.difal, "DIFAL", "000"}, std::tuple{&estado.fcp, "FCP", "006"}}) {
      if (apuracao->devedor() <= Money()) continue;
      Registro& e316 = sped_.Bloco_E.RegistroE316New();
      e316.setTexto("COD_OR", origem);
      e316.setValor("VL_OR", apuracao->devedor());
      e316.setData("DT_VCTO", Dataf.datePart());
      e316.setTexto("COD_REC", codigoReceita(obrigacao, uf, apuracao->devedor()));
      e316.setTexto("NUM_PROC", "");
      e316.setCodigo("IND_PROC", fiscal::sped::opNenhum);
      e316.setTexto("PROC", "");
      e316.setTexto("TXT_COMPL", "");
      e316.setTexto("MES_REF", mesReferencia);
    }
  }
  // The IPI assessment, for an industrial company only.
  if (pINDICADOR != 0) return;
  Registro& e500 = sped_.Bloco_E.RegistroE500New();
  e500.setCodigo("IND_APUR", fiscal::sped::iaMensal);
  e500.setData("DT_INI", Datai.datePart());
  e500.setData("DT_FIN", Dataf.datePart());
  // The notes block C declared (NFC-e left out), by CFOP and IPI situation: the operation value
  // of their analytic records (items, ST, IPI and charges), IPI base and IPI.
  const auto ipi = [&](const ConsolidacoesIpi& consolidacoes, const QString& mensagem) {
    progresso().Mensagem(mensagem);
    progresso().Maximo(static_cast<int>(consolidacoes.size()));
    Money total;
    int feitos = 0;
    for (const auto& [chave, soma] : consolidacoes) {
      const Money valorIpi = soma.ipi.rounded(2);
      Registro& e510 = sped_.Bloco_E.RegistroE510New();
      e510.setTexto("CFOP", chave.first);
      e510.setTexto("CST_IPI", chave.second);
      e510.setValor("VL_CONT_IPI", soma.contabil);
      e510.setValor("VL_BC_IPI", soma.base);
      e510.setValor("VL_IPI", valorIpi);
      total += valorIpi;
      progresso().Posicao(++feitos);
      progresso().ProcessaMensagens();
    }
    return total;
  };
  const Money creditosIpi =
      ipi(ipiEntradas_, QStringLiteral("Registros de E500 de apuração do IPI de entrada"));
  const Money debitosIpi =
      ipi(ipiSaidas_, QStringLiteral("Registros de E500 de apuração do IPI de saida"));
  const Money saldoIpi = debitosIpi - creditosIpi;
  Registro& e520 = sped_.Bloco_E.RegistroE520New();
  e520.setValor("VL_SD_ANT_IPI", Money());
  e520.setValor("VL_DEB_IPI", debitosIpi);
  e520.setValor("VL_CRED_IPI", creditosIpi);
  e520.setValor("VL_OD_IPI", Money());
  e520.setValor("VL_OC_IPI", Money());
  e520.setValor("VL_SC_IPI", saldoIpi < Money() ? -saldoIpi : Money());
  e520.setValor("VL_SD_IPI", saldoIpi < Money() ? Money() : saldoIpi);
}

bool TSPED_EFD::BemDoCiap::apropria() const {
  return !baixa && (doPeriodo || restante() > kQuantidadeNula);
}

std::vector<TSPED_EFD::BemDoCiap> TSPED_EFD::BensDoCiap(fiscal::DateTime Datai,
                                                        fiscal::DateTime Dataf, int empresa) {
  const int mesDoPeriodo = MesCorrido(Datai);
  const Consulta ate(conexao_, Datai, Dataf, empresa);
  // Every asset item bought up to the period's end: an exit takes the earliest bought units, even
  // those whose instalments are over.
  const auto compras = ate.abre(
      QStringLiteral("select c.id,c.idfornecedor,c.chave_nfe,c.data_compra,c.nota,c.status_nfe,\n"
                     "i.id as iditem,i.idproduto,i.quantidade,p.unidade,\n"
                     "i.valor_icms,i.valor_icms_st,\n"
                     "(select count(*) from compras_itens anterior\n"
                     " where anterior.idcompra = c.id and anterior.id <= i.id) as num_item\n"
                     "from classificacao cf\n"
                     "inner join compras c on c.id_classificacao = cf.id\n"
                     "inner join compras_itens i on i.idcompra = c.id\n"
                     "left outer join produtos p on p.id = i.idproduto\n"
                     "where cf.apropriar_icms_ap in ('N', 'S')\n"
                     "and ") +
      QString::fromStdString(EntradaDoAtivoSql("cf.apropriar_icms_ap", "i.cfop")) +
      QStringLiteral("\n"
                     "and c.data_compra < :pDataFim\n"
                     "and c.cancelado = 'N'\n"
                     "and c.nota is not null\n"
                     "and c.idempresa = :pEmpresa\n"
                     "and i.idproduto is not null\n"
                     "order by c.data_compra,c.id,i.id"));
  std::vector<BemDoCiap> todos;
  app::ClientDataSet& bem = compras->Cds;
  for (bem.first(); !bem.eof(); bem.next()) {
    if (!app::nfeAutorizadaOuSemStatus(texto(bem, "status_nfe").trimmed())) continue;
    BemDoCiap b;
    b.compra = inteiro(bem, "id");
    b.item = inteiro(bem, "iditem");
    b.produto = inteiro(bem, "idproduto");
    b.fornecedor = inteiro(bem, "idfornecedor");
    b.numeroItem = inteiro(bem, "num_item");
    b.chave = texto(bem, "chave_nfe").trimmed();
    b.nota = texto(bem, "nota").trimmed();
    b.unidade = texto(bem, "unidade").trimmed();
    b.data = bem.fieldByName(QStringLiteral("data_compra")).asDateTime().datePart();
    b.quantidade = numero(bem, "quantidade");
    if (b.quantidade > kQuantidadeNula) b.unidades = b.quantidade;
    b.icmsDaCompra = dinheiro(bem, "valor_icms");
    b.icmsSTDaCompra = dinheiro(bem, "valor_icms_st");
    b.doPeriodo = b.data >= Datai.datePart();
    b.parcela = mesDoPeriodo - MesCorrido(b.data) + 1;
    todos.push_back(std::move(b));
  }

  // The authorised exit notes of the assets' products up to the period's end, in their order.
  const auto saidas = ate.abre(
      QStringLiteral("select i.idproduto,i.quantidade,i.cfop,") + DataDocumento() +
      QStringLiteral(" as data_saida\n"
                     "from (select distinct ci.idproduto from classificacao cf\n"
                     " inner join compras c on c.id_classificacao = cf.id\n"
                     " inner join compras_itens ci on ci.idcompra = c.id\n"
                     " where cf.apropriar_icms_ap in ('N', 'S') and c.idempresa = :pEmpresa\n"
                     " and ") +
      QString::fromStdString(EntradaDoAtivoSql("cf.apropriar_icms_ap", "ci.cfop")) +
      QStringLiteral(") bem\n"
                     "inner join pedido_itens i on i.idproduto = bem.idproduto\n"
                     "inner join pedido p on p.id = i.idpedido\n"
                     "where p.idempresa = :pEmpresa\n"
                     "and p.cancelado = 'N'\n"
                     "and p.numero_doc is not null\n"
                     "and ") +
      app::sqlNfeAutorizada(QStringLiteral("p.status_nfe")) + QStringLiteral("\n") + ItemDaNota() +
      QStringLiteral("and ") + DataDocumento() +
      QStringLiteral(" < :pDataFim\n"
                     "order by 4,p.id,i.id"));
  app::ClientDataSet& saida = saidas->Cds;
  for (saida.first(); !saida.eof(); saida.next()) {
    const auto tipo = SaidaDoCiap(utf8(texto(saida, "cfop").trimmed()));
    if (!tipo) continue;
    const std::int64_t produto = inteiro(saida, "idproduto");
    const fiscal::DateTime data =
        saida.fieldByName(QStringLiteral("data_saida")).asDateTime().datePart();
    const bool noPeriodo = data >= Datai.datePart();
    double quantidade = numero(saida, "quantidade");
    for (BemDoCiap& b : todos) {
      if (quantidade <= kQuantidadeNula) break;
      if (b.produto != produto || b.data > data || b.restante() <= kQuantidadeNula) continue;
      const double sai = std::min(quantidade, b.restante());
      quantidade -= sai;
      if (!noPeriodo) {
        b.saidasAntes += sai;
        continue;
      }
      b.saidasNoPeriodo += sai;
      const auto jaSaiu = std::find_if(b.saidas.begin(), b.saidas.end(),
                                       [&](const auto& s) { return s.first == *tipo; });
      if (jaSaiu == b.saidas.end()) b.saidas.emplace_back(*tipo, data);
    }
  }

  // Block G's items: those with an instalment or an exit in the period, and those whose 48th
  // instalment was the previous month's and of which units are still held.
  std::vector<BemDoCiap> bens;
  for (BemDoCiap& b : todos) {
    if (b.parcela > kParcelasCiap + 1) continue;
    if (!b.doPeriodo && b.noInicio() <= kQuantidadeNula) continue;
    if (b.parcela == kParcelasCiap + 1) {
      b.baixa = true;
      b.saidas.clear();  // after the 48 months an exit is no matter of the CIAP
    } else {
      const double parteRetida = b.restante() / b.unidades;
      b.icms = b.icmsDaCompra.times(parteRetida).rounded(2);
      b.icmsST = b.icmsSTDaCompra.times(parteRetida).rounded(2);
      b.valorParcela = ParcelaDoCiap(b.icms + b.icmsST);
    }
    bens.push_back(std::move(b));
  }
  return bens;
}

const TSPED_EFD::Ciap& TSPED_EFD::CiapDoPeriodo(fiscal::DateTime Datai, fiscal::DateTime Dataf,
                                                int empresa) {
  if (ciap_) return *ciap_;
  Ciap ciap;
  ciap.bens = BensDoCiap(Datai, Dataf, empresa);
  for (const BemDoCiap& b : ciap.bens) {
    if (!b.apropria()) continue;
    if (!b.doPeriodo) ciap.saldoInicial += b.icms + b.icmsST;
    ciap.somaParcelas += b.valorParcela;
  }

  // The month's exits as block C declared them: the analytic records of exit notes, consumer
  // notes and the reductions Z.
  const fiscal::sped::ArquivoSped& arquivo = sped_.Arquivo();
  for (const char* registro : {"C190", "C320", "C390", "C490"}) {
    for (const Registro* analitico : arquivo.todos(registro)) {
      const Registro* nota = analitico->pai();
      if (std::string_view(registro) == "C190" &&
          (nota == nullptr || nota->valor("IND_OPER") != "1"))
        continue;
      const std::string cfop = analitico->valor("CFOP");
      if (cfop == "5929" || cfop == "6929") continue;
      const Money valor = ValorDoRegistro(*analitico, "VL_OPR");
      ciap.total += valor;
      if (SaidaTributadaParaOCiap(analitico->valor("CST_ICMS"), cfop)) ciap.tributadas += valor;
    }
  }
  ciap.indice = ciap.total > Money() ? ciap.tributadas.toDouble() / ciap.total.toDouble() : 0;
  ciap.apropriado = ciap.somaParcelas.times(ciap.indice).rounded(2);
  ciap_ = std::move(ciap);
  return *ciap_;
}

void TSPED_EFD::DadosBloco_G(fiscal::DateTime Datai, fiscal::DateTime Dataf,
                             const QString& CodEmp) {
  const int empresa = empresaDe(CodEmp);
  sped_.Bloco_G.RegistroG001New().setCodigo(
      "IND_MOV", sControleBlocoG ? fiscal::sped::imComDados : fiscal::sped::imSemDados);
  if (!sControleBlocoG) return;

  const Ciap& ciap = CiapDoPeriodo(Datai, Dataf, empresa);
  sped_.Bloco_G.DT_INI = Datai.datePart();
  sped_.Bloco_G.DT_FIN = Dataf.datePart();
  Registro& g110 = sped_.Bloco_G.RegistroG110New();
  g110.setValor("SALDO_IN_ICMS", ciap.saldoInicial);
  g110.setValor("SOM_PARC", ciap.somaParcelas);
  g110.setValor("VL_TRIB_EXP", ciap.tributadas);
  g110.setValor("VL_TOTAL", ciap.total);
  g110.setNumero("IND_PER_SAI", ciap.indice);
  g110.setValor("ICMS_APROP", ciap.apropriado);
  g110.setValor("SOM_ICMS_OC", Money());

  // Per asset item: a balance brought in (SI, at the period's start) for an asset of an earlier
  // month, its entry (IM) with its purchase and item for one of the period, each with the number
  // of its instalment and the instalment of the units still held; then the period's exits of its
  // units (AT, PE, OT), or the end of its appropriation (BA) the month after its 48th instalment.
  // An exit or an end carries no amounts and no instalment.
  for (const BemDoCiap& bem : ciap.bens) {
    const std::string codigo = std::to_string(bem.produto);
    const auto movimento = [&](fiscal::sped::TTipoMovimentacaoBem tipo,
                               fiscal::DateTime data) -> Registro& {
      Registro& g125 = sped_.Bloco_G.RegistroG125New();
      g125.setTexto("COD_IND_BEM", codigo);
      g125.setData("DT_MOV", data);
      g125.setCodigo("TIPO_MOV", tipo);
      return g125;
    };
    if (bem.baixa) {
      movimento(fiscal::sped::mbcBA, Datai.datePart());
      continue;
    }
    if (bem.apropria()) {
      Registro& g125 = bem.doPeriodo ? movimento(fiscal::sped::mbcIM, bem.data)
                                     : movimento(fiscal::sped::mbcSI, Datai.datePart());
      g125.setValor("VL_IMOB_ICMS_OP", bem.icms);
      g125.setValor("VL_IMOB_ICMS_ST", bem.icmsST);
      g125.setValor("VL_IMOB_ICMS_FRT", Money());
      g125.setValor("VL_IMOB_ICMS_DIF", Money());
      g125.setInteiro("NUM_PARC", bem.parcela);
      g125.setValor("VL_PARC_PASS", bem.valorParcela);
      if (bem.doPeriodo) documentoDoBem(bem);
    }
    for (const auto& [tipo, data] : bem.saidas)
      movimento(tipo, data);
  }
}

void TSPED_EFD::documentoDoBem(const BemDoCiap& bem) {
  Registro& g130 = sped_.Bloco_G.RegistroG130New();
  g130.setCodigo("IND_EMIT", fiscal::sped::edTerceiros);
  g130.setTexto("COD_PART", "F" + CodigoComZeros(bem.fornecedor, 5));
  g130.setTexto("COD_MOD", bem.chave.isEmpty() ? "01" : utf8(modeloDaChave(bem.chave)));
  g130.setTexto("SERIE", bem.chave.isEmpty() ? std::string() : utf8(serieDaChave(bem.chave)));
  g130.setTexto("NUM_DOC", utf8(bem.nota));
  g130.setTexto("CHV_NFE_CTE", utf8(bem.chave));
  g130.setData("DT_DOC", bem.data);

  Registro& g140 = sped_.Bloco_G.RegistroG140New();
  g140.setTexto("NUM_ITEM", fiscal::ZeroFilledInt(2, bem.numeroItem));
  g140.setTexto("COD_ITEM", std::to_string(bem.produto));
  g140.setNumero("QTDE", bem.quantidade);
  g140.setTexto("UNID", utf8(bem.unidade));
  g140.setValor("VL_ICMS_OP_APLICADO", bem.icmsDaCompra);
  g140.setValor("VL_ICMS_ST_APLICADO", bem.icmsSTDaCompra);
  g140.setValor("VL_ICMS_FRT_APLICADO", Money());
  g140.setValor("VL_ICMS_DIF_APLICADO", Money());
}

void TSPED_EFD::DadosBloco_H(app::ClientDataSet& CdsInventario, bool Processar,
                             fiscal::DateTime /*Datai*/, fiscal::DateTime Dataf) {
  sped_.Bloco_H.RegistroH001New().setCodigo(
      "IND_MOV", Processar ? fiscal::sped::imComDados : fiscal::sped::imSemDados);
  if (!Processar) return;
  const Money total = SomaTotalInventario(CdsInventario);
  Registro& h005 = sped_.Bloco_H.RegistroH005New();
  h005.setData("DT_INV", dataInventario_.isEmpty() ? Dataf.datePart() : dataInventario_);
  h005.setValor("VL_INV", total);
  h005.setCodigo("MOT_INV", fiscal::sped::miFinalPeriodo);
  if (total <= Money()) return;
  for (CdsInventario.first(); !CdsInventario.eof(); CdsInventario.next()) {
    Registro& h010 = sped_.Bloco_H.RegistroH010New();
    h010.setTexto("COD_ITEM", std::to_string(inteiro(CdsInventario, "cd_produto")));
    h010.setTexto("UNID", aparado(CdsInventario, "unidade"));
    h010.setNumero("QTD", numero(CdsInventario, "quantidade"));
    h010.setNumero("VL_UNIT", numero(CdsInventario, "valor"));
    h010.setValor("VL_ITEM", dinheiro(CdsInventario, "total"));
    h010.setCodigo("IND_PROP", fiscal::sped::piInformante);
    h010.setTexto("COD_PART", "");
    h010.setTexto("TXT_COMPL", "");
    h010.setTexto("COD_CTA", "00000");
  }
}

Money TSPED_EFD::SomaTotalInventario(app::ClientDataSet& CdsInventario) {
  Money total;
  for (CdsInventario.first(); !CdsInventario.eof(); CdsInventario.next())
    total += dinheiro(CdsInventario, "total");
  return total;
}

void TSPED_EFD::DadosBloco_9() {
  declaraCodigosCitados();
  sped_.WriteBloco_9();
}

}  // namespace fiscalfiles
