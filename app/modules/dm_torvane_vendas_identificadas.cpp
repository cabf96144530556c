// The identified-sales file: the month's sales of the current company totalled per customer
// CNPJ or CPF (Z4), between the company (Z1), the software house (Z2), the program (Z3) and the
// count (Z9).

#include <exception>
#include <map>
#include <optional>
#include <string>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/registros_paf_comum.h"
#include "app/routines/library_text.h"

namespace app {

namespace {

using namespace registros_paf;
using namespace fiscal::layout;

// The second value is the record's full width, which the fields must add up to: 2 + 14 + 14 + 14 +
// 50 = 94. A changed field width needs the total changed with it.
const Registro kZ1{"Z1",
                   94,
                   {Fixo("Z1"), N("CNPJ_CPF da empresa", 14), A("INSCRICAO_RG da empresa", 14),
                    A("INSC_MUNIC da empresa", 14), A("RAZAO_SOCIAL da empresa", 50)}};

const Registro kZ2{
    "Z2",
    94,
    {Fixo("Z2"), N("CNPJ dos dados técnicos", 14), N("INSCEST dos dados técnicos", 14),
     N("INSCMUN dos dados técnicos", 14), A("EMPRESA dos dados técnicos", 50)}};

const Registro kZ3{
    "Z3", 72, {Fixo("Z3"), A("NR_LAUDO_TECNICO", 10), A("DENOMINACAO", 50), A("VERSAO", 10)}};

// 2 + 14 + 14 leaves 30 of the 60 characters for the three dates and the time.
const Registro kZ4{
    "Z4",
    60,
    {Fixo("Z4"), N("cnpjcpf do cliente", 14), V("total do cliente", 14), D("primeiro dia do mês"),
     D("último dia do mês"), D("data da geração"), H("hora da geração")}};

const Registro kZ9{"Z9",
                   36,
                   {Fixo("Z9"), N("CNPJ dos dados técnicos", 14),
                    N("INSCEST dos dados técnicos", 14), N("quantidade de registros Z4", 6)}};

// The unidentified consumer of the fiscal coupons.
constexpr const char* kConsumidorNaoIdentificado = "11111111111";

// The state registration of the technical data: the stored text trimmed, or nothing (zeros)
// when it holds no digit.
std::string inscricaoEstadual(ClientDataSet& tecnicos) {
  const std::string inscricao = u8(tecnicos.fieldByName(q("INSCEST")).asString().trimmed());
  // "ISENTO" has no digit and gives the empty text; a number keeps its punctuation here, since
  // only the test strips it.
  return SomenteDigitos(inscricao).empty() ? std::string() : inscricao;
}

}  // namespace

// Writes the records in file order and returns true only once the file is closed. Every failure
// ends in false with a message already shown.
bool TDmTorvane::VendasIdentificadas(const QString& fNomeArquivo, const QString& CNPJCPF, int Mes,
                                     int Ano) {
  bool aberto = false;
  try {
    // The range test comes before the cast, so a negative month never turns into a huge unsigned
    // one. A bad month throws before the file is opened.
    const std::optional<fiscal::DateTime> mes =
        Mes >= 1 && Mes <= 12 ? fiscal::DateTime::fromDate(Ano, static_cast<unsigned>(Mes), 1)
                              : std::nullopt;
    if (!mes) throw std::runtime_error(u8(q("Mês %1/%2 inválido.").arg(Mes).arg(Ano)));
    const fiscal::DateTime inicio = PrimeiroDiaMes(*mes);
    const fiscal::DateTime fim = UltimoDiaMes(*mes);
    sArquivo.Abre(fNomeArquivo.toStdString());
    // Set only after Abre returns: if opening throws, there is nothing to discard below.
    aberto = true;
    CriaRegistroZ1();
    CriaRegistroZ2();
    CriaRegistroZ3();
    int total = 0;
    // Z4 fills in the total that Z9 writes, so the two calls cannot trade places.
    CriaRegistroZ4(total, inicio, fim, CNPJCPF);
    CriaRegistroZ9(total);
    sArquivo.Fecha();
    return true;
  } catch (const EAbort&) {
    // Z4 showed its failure.
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
  }
  // Reached after any failure, including one in Fecha; a file that was opened is given up rather
  // than left half written.
  if (aberto) sArquivo.Descarta();
  return false;
}

void TDmTorvane::CriaRegistroZ1() {
  if (!Dados_Empresa(gIDEmpresa)) {
    throw std::runtime_error(u8(q("Empresa %1 não encontrada.").arg(gIDEmpresa)));
  }
  ClientDataSet& e = CdsEmpresa;
  escreveRegistro(LinhaFixa(kZ1) << digitos(e, "CNPJ_CPF") << texto(e, "INSCRICAO_RG")
                                 << texto(e, "INSC_MUNIC") << texto(e, "RAZAO_SOCIAL"));
}

void TDmTorvane::CriaRegistroZ2() {
  // Z3 and Z9 read CdsDadosTecnicos without loading it, so this record has to be written before
  // them.
  Dados_DadosTecnicos();
  ClientDataSet& t = CdsDadosTecnicos;
  escreveRegistro(LinhaFixa(kZ2) << digitos(t, "CNPJ") << inscricaoEstadual(t)
                                 << texto(t, "INSCMUN") << texto(t, "EMPRESA"));
}

void TDmTorvane::CriaRegistroZ3() {
  ClientDataSet& t = CdsDadosTecnicos;
  escreveRegistro(LinhaFixa(kZ3) << texto(t, "NR_LAUDO_TECNICO") << texto(t, "DENOMINACAO")
                                 << texto(t, "VERSAO"));
}

void TDmTorvane::CriaRegistroZ4(int& TotalReg, fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                                const QString& pCNPJCPF) {
  TotalReg = 0;
  try {
    // The upper bound is the day after the period and is itself excluded, so a sale at 18:00 on
    // the last day still counts. For March the range runs up to, but not including, 1 April.
    DataSetTriplet consulta(db_, q("select x.cnpjcpf, x.valor_total from pedido x "
                                   "where x.data_entrega >= :pDatai "
                                   "and x.data_entrega < :pDiaSeguinte "
                                   "and x.cancelado = :pCancelado and x.coo > 0 "
                                   "and x.idempresa = :pEmpresa"));
    vinculaPeriodo(consulta.Qry.params(), pDatai, pDataf);
    consulta.Qry.params().setValue(q("pCancelado"), q("N"));
    consulta.Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
    consulta.reopen();
    // One total per customer number as its digits, whatever punctuation each order stored.
    const std::string filtro = SomenteDigitos(u8(pCNPJCPF));
    // Orders under "123.456.789-09" for 10.00 and "12345678909" for 5.00 end as one entry of
    // 15.00. The map also fixes the order of the Z4 records: ascending by the digits compared as
    // text.
    std::map<std::string, fiscal::Money> totais;
    ClientDataSet& pedidos = consulta.Cds;
    for (pedidos.first(); !pedidos.eof(); pedidos.next()) {
      const std::string cliente = digitos(pedidos, "cnpjcpf");
      if (cliente.empty() || cliente == kConsumidorNaoIdentificado) continue;
      if (!filtro.empty() && cliente != filtro) continue;
      totais[cliente] += dinheiro(pedidos, "valor_total");
    }
    // Read once, so all Z4 records carry the same moment and the date and time cannot fall on
    // either side of midnight.
    const fiscal::DateTime agora = clock_.now();
    for (const auto& [cliente, total] : totais) {
      escreveRegistro(LinhaFixa(kZ4) << cliente << total << pDatai << pDataf << agora << agora);
      ++TotalReg;
    }
  } catch (const std::exception& erro) {
    dialogs_.messageBox(QString::fromUtf8(erro.what()), QString(), MessageIcon::error,
                        MessageButtons::ok);
    // The message is already on screen; EAbort makes VendasIdentificadas discard the file without
    // showing a second one.
    throw EAbort();
  }
}

void TDmTorvane::CriaRegistroZ9(int TotalReg) {
  ClientDataSet& t = CdsDadosTecnicos;
  escreveRegistro(LinhaFixa(kZ9) << digitos(t, "CNPJ") << inscricaoEstadual(t) << TotalReg);
}

}  // namespace app
