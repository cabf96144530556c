// Block 0 of the EFD-Contribuições feeder: the opening (0000), the accountant (0100), the
// assessment regimes (0110) and per establishment (0140) the participants, units and items its
// documents of the period name.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "app/routines/regime_da_empresa.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/sped_pc_consulta.h"
#include "fiscalfiles/tipo_do_item.h"

namespace fiscalfiles {

namespace {

using fiscal::sped::Registro;
using namespace pc;
using Listas = fiscal::sped::TFiscalSPEDPisCofins::TBloco_0::Listas;

// Walks the notes of `sqlNotas` (column id) once, forward, and the item rows of each note that
// `usa` takes, `sqlItens` with the note as :pNota, calling `item` on each row: the notes' items in
// their order, while the engine sorts no more than the notes, since `sqlItens` reads a note's rows
// by the index of its note. A note's rows are ordered by "i.id + 0": by the primary key itself the
// engine would walk the whole table's key for each note.
template <class Periodo>
void ItensPorNota(const Periodo& periodo, const QString& sqlNotas, const QString& sqlItens,
                  const std::function<bool(const LinhaDoCursor&)>& usa,
                  const std::function<void(const LinhaDoCursor&)>& item) {
  // Each LinhaDoCursor is bound to its cursor once, before the loop, and reads whatever row the
  // cursor stands on. `nota` and `linha` therefore follow each next() without being rebuilt, and
  // what `usa` and `item` receive holds only until the cursor moves.
  const auto notas = periodo.percorre(sqlNotas);
  const LinhaDoCursor nota(*notas);
  for (; !notas->eof(); notas->next()) {
    // The test runs before the item query is opened, so a refused note costs no second statement;
    // `continue` still goes through notas->next().
    if (!usa(nota)) continue;
    // Only :pNota is passed here; the dates and the establishment that `sqlNotas` names are
    // supplied by `periodo`. The note cursor stays open while the item cursor of each note is
    // opened and walked to its end.
    const auto linhas = periodo.percorre(
        sqlItens, {{QStringLiteral("pNota"), static_cast<qlonglong>(nota.inteiro("id"))}});
    const LinhaDoCursor linha(*linhas);
    for (; !linhas->eof(); linhas->next())
      item(linha);
  }
}

// The purchase notes of the establishment's period, and each one's item rows (by
// IX_COMPRAS_ITENS_IDCOMPRA) with `colunas` of the items `i` and their products `pr`.
QString ComprasDoPeriodo() {
  // The range is half-open: a purchase dated exactly :pDataFim is left out. status_nfe is selected
  // but not filtered, because the caller's `usa` predicate judges it; dropping the column would
  // break autorizadaOuVazia in registraUnidades and registraItens.
  return QStringLiteral(
      "select c.id,c.status_nfe from compras c\n"
      "where c.data_compra >= :pDatai and c.data_compra < :pDataFim\n"
      "and c.cancelado = 'N'\n"
      "and c.nota is not null\n"
      "and c.idempresa = :pEmpresa\n"
      "order by c.id");
}
// `juncao` decides what becomes of an item whose product is not in produtos: "inner" drops the
// row, "left outer" keeps it with the pr columns null. Both texts go in with a single arg call, so
// neither is searched for the other's marker.
QString ItensDaCompra(const QString& colunas, const char* juncao) {
  return QStringLiteral(
             "select %1 from compras_itens i\n"
             "%2 join produtos pr on i.idproduto = pr.id\n"
             "where i.idcompra = :pNota\n"
             "order by i.id + 0")
      .arg(colunas, QString::fromUtf8(juncao));
}
// The numbered sale notes of the establishment's period but the service orders, and each one's
// item rows (by IX_PEDIDO_ITENS_IDPEDIDO) as ItensDaCompra.
QString VendasDoPeriodo() {
  // The pieces are joined as plain text: PedidoNoPeriodo() has to bring the `where`, since what
  // follows starts with "and", and each fragment has to end in white space before the next. The
  // order's alias must stay `p` in all of them.
  return QStringLiteral("select p.id,p.status_nfe from pedido p\n") + PedidoNoPeriodo() +
         QStringLiteral(
             "and p.cancelado = 'N'\n"
             "and p.numero_doc is not null\n"
             "and p.idempresa = :pEmpresa\n") +
         ForaDasOrdensDeServico() + QStringLiteral("order by p.id");
}
// arg applies to the first literal alone, before ItemDaNota() is appended, so that fragment is not
// scanned for %1 or %2. It adds its condition after the `where`, and the order by must remain
// last.
QString ItensDoPedido(const QString& colunas, const char* juncao) {
  return QStringLiteral(
             "select %1 from pedido_itens i\n"
             "%2 join produtos pr on i.idproduto = pr.id\n"
             "where i.idpedido = :pNota\n")
             .arg(colunas, QString::fromUtf8(juncao)) +
         ItemDaNota() + QStringLiteral("order by i.id + 0");
}

// The constant is converted with its explicit size, so the conversion does not depend on a
// terminating zero.
QString versaoImplementada() {
  return QString::fromUtf8(
      fiscal::sped::TFiscalSPEDPisCofins::kVersaoLeiaute.data(),
      static_cast<qsizetype>(fiscal::sped::TFiscalSPEDPisCofins::kVersaoLeiaute.size()));
}

// Accepts the ASCII digits 0 to 9 alone, so a sign, a point, an inner space or a digit of another
// script makes it false. Empty text is false too, which is why codigoMunicipio deals with the
// empty case first.
bool soDigitos(const QString& texto) {
  if (texto.isEmpty()) return false;
  for (const QChar c : texto)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The integer of a municipality code; 0 when empty. A code that is not a number is refused with
// its text.
std::int64_t codigoMunicipio(const QString& texto, const QString& origem) {
  // Surrounding spaces do not count: " 3550308 " gives 3550308 and a text of spaces alone gives 0,
  // while "355030-8" is refused. `origem` only tells the user, in the message, which register
  // holds the bad code.
  const QString aparadoTexto = texto.trimmed();
  if (aparadoTexto.isEmpty()) return 0;
  if (!soDigitos(aparadoTexto)) {
    throw EParametroSPED(
        QStringLiteral("Código de município inválido em %1: \"%2\"").arg(origem, aparadoTexto));
  }
  return aparadoTexto.toLongLong();
}

}  // namespace

// Works in two stages: first the checks, which throw EParametroSPED before sped_ receives a
// record, then the records, in the order 0000, 0001, 0100, 0110 and one 0140 per row of
// CdsEmpresa. A new check belongs in the first stage, or a refusal would leave a half-filled
// block. CdsEmpresa is moved by the call and ends past its last row; CdsContabil is read where it
// stands.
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
  // The parameter is turned into the layout's version text and compared as text with the one
  // version the component writes, so any other COD_VERPC is refused instead of producing a file in
  // the wrong layout.
  const QString versao = QString::fromStdString(fiscal::sped::CodigoVersaoLeiaute(pCOD_VERPC));
  if (versao != versaoImplementada()) {
    // The parameter runs one below the version number: for a version "006", toInt gives 6 and the
    // message suggests COD_VERPC 5.
    throw EParametroSPED(
        QStringLiteral("Versão do leiaute da EFD-Contribuições não implementada: %1 (COD_VERPC "
                       "%2). Este programa gera a versão %3 (COD_VERPC %4).")
            .arg(versao)
            .arg(pCOD_VERPC)
            .arg(versaoImplementada())
            .arg(versaoImplementada().toInt() - 1));
  }
  // Both ends are accepted: with maximo 2 the values 0, 1 and 2 pass, and -1 and 3 throw. These
  // checks also guard the static_casts further down, which turn the same integers into
  // enumerations without testing them.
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
  // The accepted values have a gap between 4 and 9, so a simple range check would not do; an empty
  // result means the number has no activity indicator. The value is kept for IND_ATIV in 0000.
  const auto atividade = IndicadorAtividade(pIndicadorPC);
  if (!atividade) {
    throw EParametroSPED(QStringLiteral("Valor inválido em INDICADORPC (indicador de atividade): "
                                        "%1. Use 0, 1, 2, 3, 4 ou 9.")
                             .arg(pIndicadorPC));
  }
  // The cash regime and the consolidated accrual one (blocks F and 1 alone) are the presumed
  // profit's, whose incidence is the cumulative one: 0110 states them only there.
  if (pEscrApur != 2 && pIncidencia != 1) {
    // For example, ESCRITURAAPUR 0 with INCIDENCIA 0 or 2 is refused, 0 with INCIDENCIA 1 passes,
    // and 2 passes with any incidence.
    throw EParametroSPED(
        QStringLiteral("Valor inválido em ESCRITURAAPUR (regime de apuração): %1 com INCIDENCIA "
                       "(incidência tributária) %2. Os regimes 0 (caixa) e 1 (competência "
                       "consolidada) são só da incidência cumulativa (INCIDENCIA 1); com a "
                       "incidência não cumulativa use ESCRITURAAPUR 2.")
            .arg(pEscrApur)
            .arg(pIncidencia));
  }
  // toInt returns 0 for text it cannot read, so the flag is what tells an invalid code from a real
  // "0"; the number itself is not needed here.
  bool empresaNumerica = false;
  static_cast<void>(CodEmp.trimmed().toInt(&empresaNumerica));
  if (!empresaNumerica)
    throw EParametroSPED(QStringLiteral("Código de empresa inválido: \"%1\".").arg(CodEmp));
  ConferePeriodoDoArquivo(Datai, Dataf);
  // Both objects read the current row of their dataset, so empresaAtual gives another
  // establishment's data each time CdsEmpresa moves.
  const Linha empresaAtual(CdsEmpresa);
  const Linha contador(CdsContabil);
  const std::int64_t codMunEmpresa = codigoMunicipio(empresaAtual.texto("COD_MUNICIPIO"),
                                                     QStringLiteral("COD_MUNICIPIO da empresa"));
  const std::int64_t codMunContador =
      codigoMunicipio(contador.texto("COD_MUNICIPIO"), QStringLiteral("COD_MUNICIPIO do contador"));
  // A rehearsal of the establishments' loop: the results are dropped and only the exception
  // matters. Without it a bad code in, say, the third establishment would stop the routine after
  // 0000 and two 0140 had already been written.
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next())
    codigoMunicipio(empresaAtual.texto("COD_MUNICIPIO"),
                    QStringLiteral("COD_MUNICIPIO do estabelecimento"));
  // The check above leaves the dataset past its end; 0000 is filled through empresaAtual and needs
  // the first row, which is the company that opens the file.
  CdsEmpresa.first();

  // The opening of the file.
  Registro& r0000 = sped_.Bloco_0.Registro0000New();
  r0000.setTexto("COD_VER", utf8(versao));
  // COD_FIN is already known to be 0 or 1, so whatever is not 0 is 1, the rectifying file.
  r0000.setCodigo("TIPO_ESCRIT",
                  pCOD_FIN == 0 ? fiscal::sped::tpEscrOriginal : fiscal::sped::tpEscrRetificadora);
  // The parameter's number is used directly as the enumeration's value, 5 standing for no special
  // situation, so the enumeration's order must match the range checked above.
  r0000.setCodigo("IND_SIT_ESP",
                  static_cast<fiscal::sped::TIndicadorSituacaoEspecial>(pSitEspecial));
  r0000.setTexto("NUM_REC_ANTERIOR", utf8(pNumeroRecAnterior));
  // Only the dates go to the record; any time of day in the parameters is cut off.
  r0000.setData("DT_INI", Datai.datePart());
  r0000.setData("DT_FIN", Dataf.datePart());
  r0000.setTexto("NOME", empresaAtual.utf8Aparado("RAZAO_SOCIAL"));
  r0000.setTexto("CNPJ", empresaAtual.digitos("CNPJ_CPF"));
  r0000.setTexto("UF", empresaAtual.utf8Aparado("UF"));
  r0000.setInteiro("COD_MUN", codMunEmpresa);
  r0000.setTexto("SUFRAMA", empresaAtual.utf8Aparado("COD_SUFRAMA"));
  r0000.setCodigo("IND_NAT_PJ", fiscal::sped::indNatPJSocEmpresariaGeral);
  r0000.setCodigo("IND_ATIV", *atividade);

  // The block is declared with data unconditionally, since 0100 and 0110 are written below
  // whatever the period contains.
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
  // These codes are also the parameters' own numbers cast to enumerations, held in range by the
  // checks at the top. IND_REG_CUM stays unset unless the incidence is 1.
  r0110.setCodigo("COD_INC_TRIB", static_cast<fiscal::sped::TCodIncidenciaTributaria>(pIncidencia));
  r0110.setCodigo("IND_APRO_CRED",
                  static_cast<fiscal::sped::TIndicadorApropriacaoCredito>(pAproCred));
  r0110.setCodigo("COD_TIPO_CONT", static_cast<fiscal::sped::TCodTipoContribuicao>(pContrApur));
  // The bookkeeping criterion belongs to the cumulative incidence alone.
  if (pIncidencia == 1)
    r0110.setCodigo("IND_REG_CUM", static_cast<fiscal::sped::TCodCriterioEscrituracao>(pEscrApur));
  // Kept in the object beyond this call and set for every incidence. When IND_REG_CUM is not
  // written, the value is 2, because the earlier check lets no other regime through.
  escrituracao_ = pEscrApur;

  // The establishments, each with the participants, units and items of its own documents.
  for (CdsEmpresa.first(); !CdsEmpresa.eof(); CdsEmpresa.next()) {
    // One Periodo per establishment: it carries the dates and the id that the statements name as
    // :pDatai, :pDataFim and :pEmpresa, so the register methods below see this establishment's
    // documents alone.
    const Periodo periodo(conexao_, Datai, Dataf, static_cast<int>(empresaAtual.inteiro("ID")));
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
    // The lists belong to the 0140 just created, so the duplicate checks made through them are per
    // establishment: a customer of two establishments is written under both. They have to be taken
    // after Registro0140New and anew on each turn.
    const Listas listas = sped_.Bloco_0.Estabelecimento(r0140);

    // Customers of the authorized notes.
    registraParticipantes(periodo,
                          QStringLiteral("select distinct pedido.idcliente as id from pedido\n") +
                              PedidoNoPeriodo(QStringLiteral("pedido")) +
                              QStringLiteral("and NFE_AUTORIZADA(pedido.status_nfe) = 1\n"
                                             "and pedido.cancelado = 'N'\n"
                                             "and pedido.idempresa = :pEmpresa\n"
                                             "and pedido.numero_doc is not null\n"
                                             "and pedido.idcliente is not null\n"
                                             "order by 1"),
                          QStringLiteral("C"), listas);
    // Customers of the service documents of block A.
    registraParticipantes(
        periodo,
        QStringLiteral("select distinct pedido.idcliente as id from pedido\n"
                       "left outer join classificacao cf on pedido.id_classificacao = cf.id\n") +
            OrdensDeServicoNoPeriodo(QStringLiteral("pedido")) +
            QStringLiteral("and NFE_AUTORIZADA_OU_SEM_STATUS(pedido.status_nfe) = 1\n"
                           "and pedido.idempresa = :pEmpresa\n"
                           "and pedido.idcliente is not null\n"
                           "order by 1"),
        QStringLiteral("C"), listas);
    // Suppliers.
    if (sNotasEntrada) {
      // Suppliers enter only when the purchase notes do; the same switch governs the purchases in
      // registraUnidades and registraItens, so the three must change together.
      registraParticipantes(
          periodo,
          QStringLiteral(
              "select distinct compras.idfornecedor as id from compras\n"
              "where compras.data_compra >= :pDatai and compras.data_compra < :pDataFim\n"
              "and NFE_AUTORIZADA_OU_SEM_STATUS(compras.status_nfe) = 1\n"
              "and compras.cancelado = 'N'\n"
              "and compras.idempresa = :pEmpresa\n"
              "and compras.nota is not null\n"
              "and compras.idfornecedor is not null\n"
              "order by 1"),
          QStringLiteral("F"), listas);
    }
    registraUnidades(periodo, listas);
    registraItens(periodo, listas);
  }
}

// `sqlDosCodigos` must return the codes in a column named id, without nulls. It may repeat codes
// of an earlier call: the two customer queries overlap when someone has both a sale and a service
// order, and LocalizaRegistro keeps the second from being written.
void TSPED_PC::registraParticipantes(const Periodo& periodo, const QString& sqlDosCodigos,
                                     const QString& prefixo, const Listas& listas) {
  // The engine sorts the participants' codes alone; each participant's register is read by
  // PK_CONTATO, once.
  const auto codigos = periodo.percorre(sqlDosCodigos);
  for (; !codigos->eof(); codigos->next()) {
    const std::int64_t id = codigos->fieldByName(QStringLiteral("id")).asLargeInt();
    // The prefix keeps customers and suppliers apart although both ids come from the same
    // register: contact 12 is C00012 as a customer and F00012 as a supplier, and gets two records
    // if it is both.
    const std::string codigo = utf8(prefixo) + CodigoComZeros(id, 5);
    if (listas.Registro0150.LocalizaRegistro(codigo) != nullptr) continue;
    const auto cadastro = periodo.percorre(
        CadastroDoParticipante(), {{QStringLiteral("pContato"), static_cast<qlonglong>(id)}});
    // A code without a row in the register is passed over silently, with no record and no error.
    if (cadastro->eof()) continue;
    const LinhaDoCursor linha(*cadastro);
    const QString nome = linha.aparado("nome");
    // Abroad: the country of the register, no municipality, no CNPJ/CPF and no registration.
    // A Brazilian participant without CNPJ or CPF (a consumer) is written without them.
    const ParticipanteNoArquivo participante = ParticipanteDoCadastro(
        linha.texto("codcidade"), linha.texto("uf_end"), linha.texto("cod_pais"),
        linha.texto("cnpj_cpf"),
        QStringLiteral("%1 (%2)").arg(QString::fromStdString(codigo), nome), false);
    // The record is created only once the participant's data has been worked out, so an exception
    // while doing that leaves no empty 0150 behind.
    Registro& r0150 = sped_.Bloco_0.Registro0150New();
    r0150.setTexto("COD_PART", codigo);
    r0150.setTexto("NOME", utf8(nome));
    r0150.setTexto("COD_PAIS", participante.codPais);
    r0150.setTexto("CNPJ", participante.cnpj);
    r0150.setTexto("CPF", participante.cpf);
    // Digits only: "ISENTO" (and any text without digits) leaves the registration empty.
    r0150.setTexto("IE", participante.codMun ? linha.digitos("insc_rg") : std::string());
    // codMun is absent for a participant abroad, and the field is then cleared instead of
    // receiving a number. The same test empties IE above.
    if (participante.codMun) {
      r0150.setInteiro("COD_MUN", *participante.codMun);
    } else {
      r0150.limpa("COD_MUN");
    }
    r0150.setTexto("SUFRAMA", "");
    // The address is cut to 59 characters before it becomes UTF-8, so an accented letter is not
    // split in the middle of its bytes. A 70-character address loses its last 11.
    r0150.setTexto("END", utf8(linha.aparado("endereco").left(59)));
    r0150.setTexto("NUM", linha.utf8Aparado("num_end"));
    r0150.setTexto("COMPL", "");
    r0150.setTexto("BAIRRO", linha.utf8Aparado("bairro_end"));
  }
}

// Gathers the distinct units of purchases, sales and fiscal-printer orders, in that order, passing
// every row through one lambda that writes a unit the first time it appears. Service orders are
// not walked, in step with registraItens, which leaves UNID_INV empty for them.
void TSPED_PC::registraUnidades(const Periodo& periodo, const Listas& listas) {
  const auto unidade = [&](const LinhaDoCursor& linha) {
    const std::string texto = linha.utf8Aparado("unidade");
    // A row without a unit names none.
    if (texto.empty() || listas.Registro0190.LocalizaRegistro(texto) != nullptr) return;
    // The trimmed text is both the key searched and the code written, and registraItens trims the
    // same column for UNID_INV; the two must keep the same treatment, or an item would name a unit
    // that has no 0190.
    Registro& r0190 = sped_.Bloco_0.Registro0190New();
    r0190.setTexto("UNID", texto);
    r0190.setTexto("DESCR", "Descricao " + texto);
  };
  const auto autorizadaOuVazia = [](const LinhaDoCursor& nota) {
    return statusAutorizadaOuVazia(nota.texto("status_nfe"));
  };
  if (sNotasEntrada) {
    // The unit comes from the product's register, not from the item row, so an item without a
    // product has none to offer and the inner join can drop it.
    ItensPorNota(periodo, ComprasDoPeriodo(), ItensDaCompra(QStringLiteral("pr.unidade"), "inner"),
                 autorizadaOuVazia, unidade);
  }
  ItensPorNota(periodo, VendasDoPeriodo(), ItensDoPedido(QStringLiteral("pr.unidade"), "inner"),
               autorizadaOuVazia, unidade);
  // Fiscal-printer orders not cancelled.
  const auto cupons = periodo.percorre(UnidadesDosCupons());
  const LinhaDoCursor linha(*cupons);
  for (; !cupons->eof(); cupons->next())
    unidade(linha);
}

// Writes one 0200 per product of the establishment. The order of the sources is part of the
// result: purchases, sales, services, then fiscal-printer orders. A product both bought and sold
// takes its description, rate and bar code from the purchase row; changing the order changes what
// is written.
void TSPED_PC::registraItens(const Periodo& periodo, const Listas& listas) {
  enum class Fonte { compras, vendas, servicos, cupons };
  const TiposDosItens tipos(conexao_, periodo.inicio(), periodo.fim(), periodo.empresa());
  // Each source's notes are walked once, forward, and their items in order: a product takes the
  // row where it first appears.
  const auto item = [&](Fonte fonte) {
    // `fonte` is captured by value because it is a parameter of the outer lambda and is gone once
    // that returns. The rest is held by reference, so the function returned must not be used after
    // registraItens ends.
    return [&, fonte](const LinhaDoCursor& linha) {
      const std::string codigo = std::to_string(linha.inteiro("idproduto"));
      if (listas.Registro0200.LocalizaRegistro(codigo) != nullptr) return;
      // The services' query selects only idproduto, descricao and aliq_iss. Each choice on
      // `servico` therefore also keeps the code from reading unidade, codigo_ncm or aliq_icms from
      // a row that lacks them.
      const bool servico = fonte == Fonte::servicos;
      Registro& r0200 = sped_.Bloco_0.Registro0200New();
      r0200.setTexto("COD_ITEM", codigo);
      r0200.setTexto("DESCR_ITEM", utf8(linha.texto("descricao")));
      // Only the purchases' query brings ean13, so a product first met in another source has no
      // bar code.
      r0200.setTexto("COD_BARRA", fonte == Fonte::compras ? utf8(linha.texto("ean13")) : "");
      r0200.setTexto("COD_ANT_ITEM", "");
      r0200.setTexto("UNID_INV", servico ? std::string() : linha.utf8Aparado("unidade"));
      // A product first met in a service order is typed as a service without consulting `tipos`.
      r0200.setCodigo("TIPO_ITEM",
                      servico ? fiscal::sped::tiServicos : tipos.tipo(linha.inteiro("idproduto")));
      r0200.setTexto("COD_NCM", servico ? std::string() : linha.utf8Aparado("codigo_ncm"));
      r0200.setTexto("EX_IPI", "");
      r0200.setTexto("COD_GEN", "");
      r0200.setTexto("COD_LST", "");
      r0200.setNumero("ALIQ_ICMS", linha.numero(servico ? "aliq_iss" : "aliq_icms"));
    };
  };
  const auto autorizadaOuVazia = [](const LinhaDoCursor& nota) {
    return statusAutorizadaOuVazia(nota.texto("status_nfe"));
  };
  // Shared by the sales and the fiscal-printer orders. The left outer join, unlike the inner one
  // used for the units, keeps an item whose product is missing from the register, so it still gets
  // its 0200.
  const QString itensDoPedido = ItensDoPedido(
      QStringLiteral("i.idproduto,pr.unidade,i.descricao,i.aliq_icms,pr.codigo_ncm"), "left outer");
  if (sNotasEntrada) {
    ItensPorNota(periodo, ComprasDoPeriodo(),
                 ItensDaCompra(QStringLiteral("i.idproduto,pr.unidade,i.descricao,pr.ean13,\n"
                                              "i.aliq_icms,pr.codigo_ncm"),
                               "left outer"),
                 autorizadaOuVazia, item(Fonte::compras));
  }
  ItensPorNota(periodo, VendasDoPeriodo(), itensDoPedido, autorizadaOuVazia, item(Fonte::vendas));
  // The classification join must come before the fragment that opens the `where`, and the aliases
  // p and c passed to it must match the ones used in this text.
  ItensPorNota(periodo,
               QStringLiteral("select p.id,p.status_nfe from pedido p\n"
                              "left outer join classificacao c on c.id = p.id_classificacao\n") +
                   OrdensDeServicoNoPeriodo(QStringLiteral("p"), QStringLiteral("c")) +
                   QStringLiteral("and p.idempresa = :pEmpresa\n"
                                  "order by p.id"),
               QStringLiteral("select i.idproduto,i.descricao,i.aliq_iss from pedido_itens i\n"
                              "where i.idpedido = :pNota\n") +
                   ItemDaNota() + QStringLiteral("order by i.id + 0"),
               autorizadaOuVazia, item(Fonte::servicos));
  // These orders are chosen by coo > 0 and their query does not select status_nfe, so the
  // predicate takes every note without reading a status. Coming last, they add only the products
  // no earlier source has registered.
  ItensPorNota(
      periodo,
      QStringLiteral("select p.id from pedido p\n") + PedidoNoPeriodo() +
          QStringLiteral("and p.cancelado = 'N'\n"
                         "and p.coo > 0\n"
                         "and p.idempresa = :pEmpresa\n"
                         "order by p.id"),
      itensDoPedido, [](const LinhaDoCursor&) { return true; }, item(Fonte::cupons));
}

}  // namespace fiscalfiles
