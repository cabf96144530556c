// The fuel station's fuelling file: the fuellings of a period as fixed-width lines of the company
// (C1), one per fuelling (C2) and the count (C9).

#include <QSqlQuery>
#include <QVariant>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/registros_paf_comum.h"
#include "fiscal/layout/linha_fixa.h"

namespace app {

namespace {

using fiscal::layout::A;
using fiscal::layout::Brancos;
using fiscal::layout::D;
using fiscal::layout::Fixo;
using fiscal::layout::H;
using fiscal::layout::LinhaFixa;
using fiscal::layout::N;
using fiscal::layout::Q3;
using fiscal::layout::Registro;
using fiscal::layout::SemValor;
using fiscal::layout::Valor;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// No value is cut nor refused for its length: a longer one is written whole and the rest of its
// line shifts. Only the description is cut, to 19 characters.
const Registro kC1{
    "C1",
    94,
    {Fixo("C1"), N("CNPJ do estabelecimento", 14).SemCorte(),
     A("inscrição estadual", 14).SemCorte(), Brancos(14), A("razão social", 50).SemCorte()}};

const Registro kC2{
    "C2",
    160,
    {Fixo("C2"), N("CNPJ do estabelecimento", 14).SemCorte(), A("código do produto", 15).SemCorte(),
     A("número do tanque", 3).SemCorte(), A("número da bomba", 3).SemCorte(),
     A("número do bico", 3).SemCorte(), A("descrição do combustível", 20).CortadaEm(19),
     D("data do abastecimento"), H("hora do abastecimento"),
     Q3("encerrante inicial", 15).SemCorte(), Q3("encerrante final", 15).SemCorte(),
     A("situação", 10), A("número de série do ECF", 10).SemCorte(), D("data de emissão"),
     H("hora de emissão"), A("COO do cupom", 6).SemCorte(),
     A("número da nota fiscal", 6).SemCorte(), Q3("volume", 10).SemCorte()}};

const Registro kC9{
    "C9",
    36,
    {Fixo("C9"), N("CNPJ do estabelecimento", 14).SemCorte(),
     A("inscrição estadual", 14).SemCorte(), N("total de registros C2", 6).SemCorte()}};

std::string texto(const QVariant& valor) {
  return valor.toString().trimmed().toStdString();
}

// A date or time column; blanks when it is null (a fuelling not yet on a document).
Valor momento(const QVariant& valor) {
  if (valor.isNull()) return SemValor{};
  return fromQDateTime(valor.toDateTime());
}

// A whole number kept as text (a nozzle code, a note number); an error otherwise.
std::string inteiro(const QVariant& valor) {
  bool ok = false;
  const qlonglong numero = valor.toString().trimmed().toLongLong(&ok);
  if (!ok) {
    throw std::runtime_error("'" + valor.toString().toStdString() +
                             "' não é um número inteiro válido");
  }
  return std::to_string(numero);
}

}  // namespace

bool TDmTorvane::Encerrantes(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                             const QString& pArquivo) {
  try {
    QSqlQuery consulta = db_.execute(q("select a.id,a.idproduto,t.tanque_numero,bo.bomba_numero,"
                                       "bi.bico_concentrador,a.descricao,a.data,a.coo_cupom,"
                                       "a.hora,a.encerrante,a.litros,a.status_abastec,"
                                       "a.numserieecf,a.data_emissao,a.hora_emissao,"
                                       "a.notafiscal_num "
                                       "from abastecimentos a, tanques_abastec t,"
                                       "bombas_abastec bo, bicos_abastec bi "
                                       "where a.num_bico = bi.bico_concentrador "
                                       "and bi.id_tanque = t.id "
                                       "and bi.id_bomba = bo.id "
                                       "and a.data >= :pDataI "
                                       "and a.data <= :pDataF"),
                                     {toQDate(pDatai), toQDate(pDataf)});
    if (!consulta.next()) return false;

    const auto empresa = [this](const char* nome) {
      return CdsEmpresa.fieldByName(q(nome)).asString().trimmed().toStdString();
    };
    const std::string cnpj = fiscal::layout::SomenteDigitos(empresa("CNPJ_CPF"));
    const std::string inscricao = fiscal::layout::SomenteDigitos(empresa("INSCRICAO_RG"));
    sArquivo.Abre(pArquivo.toStdString());
    try {
      escreveRegistro(LinhaFixa(kC1) << cnpj << inscricao << empresa("RAZAO_SOCIAL"));
      std::int64_t abastecimentos = 0;
      do {
        const auto v = [&consulta](const char* nome) { return consulta.value(q(nome)); };
        const double fim = v("encerrante").toDouble();
        const double litros = v("litros").toDouble();
        const int status = v("status_abastec").toInt();
        escreveRegistro(LinhaFixa(kC2)
                        << cnpj << std::to_string(v("idproduto").toLongLong())
                        << std::to_string(v("tanque_numero").toLongLong())
                        << std::to_string(v("bomba_numero").toLongLong())
                        << inteiro(v("bico_concentrador")) << texto(v("descricao"))
                        << momento(v("data")) << momento(v("hora")) << fim - litros << fim
                        << registros_paf::statusAbastecimento(status) << texto(v("numserieecf"))
                        << momento(v("data_emissao")) << momento(v("hora_emissao"))
                        << std::to_string(v("coo_cupom").toLongLong())
                        << (status == 3 ? inteiro(v("notafiscal_num")) : std::string("0"))
                        << litros);
        ++abastecimentos;
      } while (consulta.next());
      escreveRegistro(LinhaFixa(kC9) << cnpj << inscricao << abastecimentos);
      sArquivo.Fecha();
    } catch (...) {
      sArquivo.Descarta();
      throw;
    }
    return true;
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

}  // namespace app
