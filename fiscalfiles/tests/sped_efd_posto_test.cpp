// Block 1 of a fuel station that measured its tanks: the losses and gains it recorded, the closing
// of its LMC page, each tank's day running on from its own previous one, and a pump intervention
// that replaced a nozzle's totaliser.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/mes_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A volume of the file in thousandths of a litre ("21386,250" gives 21386250).
long long milesimos(const std::string& campo) {
  std::string texto = campo;
  const std::size_t virgula = texto.find(',');
  std::string fracao = virgula == std::string::npos ? std::string() : texto.substr(virgula + 1);
  texto = texto.substr(0, virgula);
  fracao.resize(3, '0');
  const bool negativo = !texto.empty() && texto[0] == '-';
  const long long inteiro = std::stoll(negativo ? texto.substr(1) : texto);
  const long long valor = inteiro * 1000 + std::stoll(fracao);
  return negativo ? -valor : valor;
}

// efd_mes.sql's station (gasoline 103 in tanks 1 and 2; nozzles 01 and 02 on tank 1, 03 on tank
// 2) with what it measured in March:
// * stock now 21321,750 (the book of 05/03 closes at 21421,750); on 05/03 the LMC page closes at
//   21386,250 and tank 1 recorded a loss of 35,5 l; on 06/03 tank 1 lost 60 l and tank 2 gained
//   12,25 l, with no page;
// * on 05/03 at 10:00 nozzle 02's totaliser, at 50040 after the sale of 09:00 (49980 to 50040),
//   was replaced by a new one at 0 and its seal changed; a sale of 20,5 l at 10:30 ran it to
//   20,5.
class PostoMedidoTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    app::gIDEmpresa = 1;
    exec("update estoque set quantidade = 21321.75 where id = 3");
    exec("update pedido_itens set ei = 49980, ef = 50040 where id = 21");
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, cancelado, confirmada, modelo, coo, ccf, numserieecf, valor, "
        "valor_total) values (40, 43, 1, 1, 1, '2026-03-05 10:30', '2026-03-05 10:30', 'N', 'S', "
        "'2D', 107, 57, 'ECF-A-0001', 123, 123)");
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, cst, cfop, aliq_icms, id_bico, id_tanque, id_bomba, ei, ef) "
        "values (40, 40, 103, 'GASOLINA COMUM', 20.5, 6, 123, 'N', '060', '5656', 0, 22, 11, 31, "
        "0, 20.5)");
    exec(
        "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, motivo, cnpj, "
        "cpf, num_lacre_out, num_lacre_in, encerrante_out, encerrante_in, vespeb, prestadora) "
        "values (7, 11, 31, 22, '2026-03-05 00:00', '2026-03-05 10:00', 'TROCA DO ENCERRANTE', "
        "'11.444.777/0001-61', '111.444.777-35', 'L-0002', 'L-0003', 50040, 0, -50040, "
        "'ASSISTENCIA TECNICA EM BOMBAS DE COMBUSTIVEL LTDA')");
    exec(
        "insert into livro_lmc (num_livro, quant_pag, data_abertura) values (1, 100, "
        "'2026-03-01')");
    exec(
        "insert into livro_lmc_pag (num_livro, num_pagina, data_pagina, id_produto, "
        "est_fechamento, descricao) values (1, 5, '2026-03-05', 103, 21386.25, "
        "'GASOLINA COMUM')");
    for (const char* perda : {"1, '2026-03-05', 1, 35.5, '01'", "2, '2026-03-06', 1, 60, '01'",
                              "3, '2026-03-06', 2, -12.25, '03'"}) {
      const std::string sql =
          std::string(
              "insert into tanque_perdas (id, data, tanque_numero, quantidade, num_bico, "
              "id_produto, impresso, resolvido) values (") +
          perda + ", 103, 0, 'S')";
      exec(sql.c_str());
    }
  }

  ArquivoLido bloco1() {
    sped_.LimpaRegistros();
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                       dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), true, true, 19, 0, 0,
                       0, false, dia(2026, 3, 31), QStringLiteral("00"));
    efd().DadosBloco_1(dia(2026, 3, 1), dia(2026, 3, 31));
    ArquivoLido lido = spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                               spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }
};

std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
  std::vector<std::string> linhas;
  for (const LinhaSped& linha : lido.doRegistro(registro))
    linhas.push_back(spedtest::TextoLinha(linha));
  return linhas;
}

// The volumes worked out by hand from the data above:
// 05/03 product: opening 21321,750 + 220,5 sold from 05/03 on - 5000 bought = 16542,250; + 5000
//   = 21542,250 - 120,5 sold (40 + 60 + 20,5) = book 21421,750; the page measured 21386,250, the
//   35,5 l tank 1 recorded. Tank 2 draws 50 l in March (06/03) and gains 12,25 l on 06/03, so it
//   holds 50 on 05/03 and ends March with the 12,25 gained; tank 1 holds the rest: 16492,250.
// 06/03 product: opens with 05/03's measured 21386,250 - 100 sold = book 21286,250, less the 60 l
//   tank 1 lost plus the 12,25 l tank 2 gained: 21238,500. Tank 1 opens with its own 21336,250.
TEST_F(PostoMedidoTest, DeclaresTheLossesGainsAndClosingsTheStationMeasured) {
  const ArquivoLido lido = bloco1();
  EXPECT_THAT(textos(lido, "1300"),
              ElementsAre("|1300|103|05032026|16542,250|5000,000|21542,250|120,500|21421,750|"
                          "35,500|0,000|21386,250|",
                          "|1300|103|06032026|21386,250|0,000|21386,250|100,000|21286,250|"
                          "60,000|12,250|21238,500|"));
  EXPECT_THAT(textos(lido, "1310"),
              ElementsAre("|1310|1|16492,250|5000,000|21492,250|120,500|21371,750|35,500|0,000|"
                          "21336,250|15000,000|",
                          "|1310|2|50,000|0,000|50,000|0,000|50,000|0,000|0,000|50,000|10000,000|",
                          "|1310|1|21336,250|0,000|21336,250|50,000|21286,250|60,000|0,000|"
                          "21226,250|15000,000|",
                          "|1310|2|50,000|0,000|50,000|50,000|0,000|0,000|12,250|12,250|"
                          "10000,000|"));
}

// Whatever the station measured, each record's identities hold, the tanks add up to their
// product, and every tank (and product) opens a day with its own closing of the day before.
TEST_F(PostoMedidoTest, EachDayOpensWithItsOwnPreviousClosingAndTheTanksAddUp) {
  const struct {
    const char* caso;
    std::vector<const char*> sql;
  } casos[] = {
      {"as measured", {}},
      // The page alone tells of the loss: tank 1, which holds the book, takes it.
      {"a page without the tank's record", {"delete from tanque_perdas where id = 1"}},
      // Nothing measured: the book.
      {"nothing measured", {"delete from tanque_perdas", "delete from livro_lmc_pag"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    for (const char* sql : c.sql)
      exec(sql);
    const ArquivoLido lido = bloco1();
    std::map<std::string, long long> fechamentoAnterior;  // by "1300" or tank number
    std::vector<long long> produto;
    std::vector<long long> somaTanques(6, 0);
    const auto confereSomas = [&] {
      if (!produto.empty()) {
        EXPECT_EQ(somaTanques, produto);
      }
    };
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro != "1300" && linha.registro != "1310") continue;
      SCOPED_TRACE(spedtest::TextoLinha(linha));
      const std::size_t p = linha.registro == "1300" ? 2 : 1;
      const auto v = [&](std::size_t campo) { return milesimos(linha.campos[p + campo]); };
      EXPECT_EQ(v(2), v(0) + v(1));         // available = opening + entries
      EXPECT_EQ(v(4), v(2) - v(3));         // book = available - exits
      EXPECT_EQ(v(7), v(4) - v(5) + v(6));  // physical = book - loss + gain
      for (std::size_t campo = 0; campo < 8; ++campo)
        EXPECT_GE(v(campo), 0);
      const std::string qual = linha.registro == "1300" ? "1300" : linha.campos[0];
      if (fechamentoAnterior.count(qual) != 0) {
        EXPECT_EQ(v(0), fechamentoAnterior[qual]);
      }
      fechamentoAnterior[qual] = v(7);
      const std::vector<long long> volumes = {v(0), v(1), v(3), v(5), v(6), v(7)};
      if (linha.registro == "1300") {
        confereSomas();
        produto = volumes;
        somaTanques.assign(6, 0);
      } else {
        for (std::size_t i = 0; i < volumes.size(); ++i)
          somaTanques[i] += volumes[i];
      }
    }
    confereSomas();
    EXPECT_EQ(fechamentoAnterior.size(), 3u);
  }
}

// The replaced totaliser splits nozzle 02's day: the sale before the intervention on the old one,
// then the intervention's record (its number, reason, provider, CNPJ and CPF) from the new one's 0;
// no calibration volume comes of the replacement.
TEST_F(PostoMedidoTest, ATotalisersReplacementIsDeclaredAsTheInterventionNotACalibration) {
  const ArquivoLido lido = bloco1();
  EXPECT_THAT(textos(lido, "1320"),
              ElementsAre("|1320|01||||||1040,000|1000,000|0,000|40,000|",
                          "|1320|02||||||50040,000|49980,000|0,000|60,000|",
                          "|1320|02|7|TROCA DO ENCERRANTE|ASSISTENCIA TECNICA EM BOMBAS|"
                          "11444777000161|11144477735|20,500|0,000|0,000|20,500|",
                          "|1320|01||||||1095,000|1040,000|5,000|50,000|",
                          "|1320|03||||||550,000|500,000|0,000|50,000|"));

  // An intervention that left the totaliser as it was (a seal replaced) is declared on the day's
  // one record of the nozzle.
  exec("update placas_abastec set encerrante_in = 50040, vespeb = 0");
  exec("update pedido_itens set ei = 50040, ef = 50060.5 where id = 40");
  EXPECT_THAT(textos(bloco1(), "1320"),
              ElementsAre("|1320|01||||||1040,000|1000,000|0,000|40,000|",
                          "|1320|02|7|TROCA DO ENCERRANTE|ASSISTENCIA TECNICA EM BOMBAS|"
                          "11444777000161|11144477735|50060,500|49980,000|0,000|80,500|",
                          "|1320|01||||||1095,000|1040,000|5,000|50,000|",
                          "|1320|03||||||550,000|500,000|0,000|50,000|"));
}

// Since 2023 the fuel a station buys carries the ICMS charged once at the source (situation 61),
// and the station's own sales of it too: the month is written with that situation on the
// purchase's item and analytic record and on the fuel sold, and the file holds together.
TEST_F(PostoMedidoTest, FuelUnderTheIcmsChargedOnceAtTheSourceIsDeclaredAsBought) {
  exec("update compras_itens set cst = '061' where idproduto = 103");
  exec("update pedido_itens set cst = '061' where idproduto = 103");
  sped_.LimpaRegistros();
  efd().sNotasEntrada = true;
  efd().sCodRecUF[QStringLiteral("CODAJ_CIAP_SP")] = QStringLiteral("SP020001");
  efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), true, true, 19, 0, 0, 0, false,
                     dia(2026, 3, 31), QStringLiteral("00"));
  efd().DadosBloco_C(ufst_, QString(), QString(), QStringLiteral("1"), dia(2026, 3, 1),
                     dia(2026, 3, 31), false, false, 0);
  efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                     QStringLiteral("1"), false, 0);
  efd().DadosBloco_1(dia(2026, 3, 1), dia(2026, 3, 31));
  efd().DadosBloco_9();
  const std::string bytes = sped_.Conteudo();
  const ArquivoLido lido =
      spedtest::LeArquivoSped(bytes, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(lido.problemas, IsEmpty());
  // Purchase 9001's 5000 l of gasoline at 5,00, and the fuel sold on the fiscal printer.
  EXPECT_THAT(textos(lido, "C170"),
              Contains(HasSubstr("|5000,00000|LT|25000,00|0,00|1|061|1652|")));
  EXPECT_THAT(textos(lido, "C190"), Contains(HasSubstr("|061|1652|0,00|25000,00|")));
  EXPECT_THAT(textos(lido, "C490"), Contains(HasSubstr("|061|5656|")));
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
}

}  // namespace

namespace {

// The period's book, worked out once and carried from day to day, against volumes worked out by
// hand: a diesel in two tanks (the second draws from its nozzles and loses 10 l on the 5th, an LMC
// page on the 7th closes the product 5 l below its book, and the 8th opens from that page) and a
// fuel kept in drums that no tank holds. The rest of the varied month is around them. A tank's day
// (RETORNA_MOV_COMBUSTIVEL_TQ) and a product's day as measured (RETORNA_MOV_COMBUSTIVEL_MEDIDO)
// are that book's rows of the day.
class LivroDoPeriodoTest : public spedtest::SpedBancoTest {};

using Volumes = std::vector<std::string>;

// The columns from `primeira` on as litres to the thousandth.
Volumes litros(const QSqlQuery& consulta, int primeira, int quantas) {
  Volumes volumes;
  for (int i = primeira; i < primeira + quantas; ++i)
    volumes.push_back(QString::number(consulta.value(i).toDouble(), 'f', 3).toStdString());
  return volumes;
}

TEST_F(LivroDoPeriodoTest, CarriesEachDayAsWorkedOutByHand) {
  fiscaltest::GeraMesFiscal(database(), 100);
  constexpr int kQuerosene = 990001;
  constexpr int kDiesel = 990002;
  // The stock now: 80 l of kerosene (it opens the 2nd with 80 + 42,125 sold - 100 bought), 1000 l
  // of diesel (it opens the 3rd with 1000 + 450 sold - 1000 bought).
  const struct {
    int id;
    const char* nome;
    const char* ncm;
    double estoque;
  } produtos[] = {{kQuerosene, "QUEROSENE", "27101919", 80},
                  {kDiesel, "DIESEL S10", "27101921", 1000}};
  for (const auto& produto : produtos) {
    exec(
        "insert into produtos (id, descricao, unidade, codigo_ncm, tributacao, aliquota_icms, "
        "preco_compra, ativo, edita_desc_ped, bens_consumo, prod_componente, combustivel) values "
        "(?, ?, 'LT', ?, 1, 18, 4, 'S', 'N', 'N', 'N', 'S')",
        {produto.id, QString::fromUtf8(produto.nome), QString::fromLatin1(produto.ncm)});
    exec("insert into estoque (id, idempresa, idproduto, quantidade) values (?, 1, ?, ?)",
         {produto.id, produto.id, produto.estoque});
  }
  for (const auto& [tanque, numero] : {std::pair{990011, 91}, std::pair{990012, 92}}) {
    exec(
        "insert into tanques_abastec (id, tanque_numero, id_produto, descricao, capacidade) "
        "values (?, ?, 990002, 'TANQUE', 15000)",
        {tanque, numero});
  }
  const struct {
    int id;
    const char* quando;
    int produto;
    double litros;
  } compras[] = {{990001, "2026-03-02 09:00", kQuerosene, 100},
                 {990002, "2026-03-03 08:00", kDiesel, 1000}};
  for (const auto& compra : compras) {
    exec(
        "insert into compras (id, idempresa, idfornecedor, id_classificacao, data_compra, "
        "cancelado, valor_total) select ?, 1, 1, min(id), ?, 'N', 400 from classificacao",
        {compra.id, QString::fromLatin1(compra.quando)});
    exec(
        "insert into compras_itens (id, idcompra, idproduto, quantidade, valor, cancelado) "
        "values (?, ?, ?, ?, 4, 'N')",
        {compra.id, compra.id, compra.produto, compra.litros});
  }
  const struct {
    int id;
    const char* quando;
    int produto;
    double litros;
    QVariant tanque;
  } vendas[] = {
      {990001, "2026-03-02 15:00", kQuerosene, 30.125, QVariant()},
      {990002, "2026-03-09 11:00", kQuerosene, 12, QVariant()},
      {990003, "2026-03-03 10:00", kDiesel, 200, 990011},
      {990004, "2026-03-03 11:00", kDiesel, 100, 990012},
      {990005, "2026-03-05 10:00", kDiesel, 50, 990012},
      {990006, "2026-03-07 10:00", kDiesel, 40, 990011},
      {990007, "2026-03-08 10:00", kDiesel, 60, 990011},
  };
  for (const auto& venda : vendas) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, cancelado, confirmada, valor, valor_total) select ?, 1, 1, min(id), 1, ?, "
        "'N', 'S', 10, 10 from classificacao",
        {venda.id, QString::fromLatin1(venda.quando)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, id_tanque) values (?, ?, ?, 'COMBUSTIVEL', ?, 5, 10, 'N', ?)",
        {venda.id, venda.id, venda.produto, venda.litros, venda.tanque});
  }
  const struct {
    int id;
    const char* dia;
    int tanque;
    double litros;
    int produto;
  } perdas[] = {{91, "2026-03-09", 0, 1.5, kQuerosene}, {92, "2026-03-05", 92, 10, kDiesel}};
  for (const auto& perda : perdas) {
    exec(
        "insert into tanque_perdas (id, data, tanque_numero, quantidade, impresso, num_bico, "
        "id_produto, descricao, resolvido) values (?, ?, ?, ?, 1, '', ?, 'PERDA', 'S')",
        {perda.id, QString::fromLatin1(perda.dia), perda.tanque, perda.litros, perda.produto});
  }
  exec(
      "insert into livro_lmc_pag (num_livro, num_pagina, data_pagina, id_produto, "
      "est_fechamento, descricao) values (7, 1, '2026-03-07', 990002, 1045, 'DIESEL S10')");

  // Tank 92 holds what it draws and loses from the day to the month's end; tank 91 the rest.
  // Opening, entries, available, exits, book closing, loss, gain, physical closing.
  using Linha = std::pair<std::tuple<int, int, std::string>, Volumes>;
  const std::vector<Linha> esperado = {
      {{kQuerosene, 2, ""},
       {"22.125", "100.000", "122.125", "30.125", "92.000", "0.000", "0.000", "92.000"}},
      {{kQuerosene, 9, ""},
       {"92.000", "0.000", "92.000", "12.000", "80.000", "1.500", "0.000", "78.500"}},
      {{kDiesel, 3, "91"},
       {"290.000", "1000.000", "1290.000", "200.000", "1090.000", "0.000", "0.000", "1090.000"}},
      {{kDiesel, 3, "92"},
       {"160.000", "0.000", "160.000", "100.000", "60.000", "0.000", "0.000", "60.000"}},
      {{kDiesel, 5, "91"},
       {"1090.000", "0.000", "1090.000", "0.000", "1090.000", "0.000", "0.000", "1090.000"}},
      {{kDiesel, 5, "92"},
       {"60.000", "0.000", "60.000", "50.000", "10.000", "10.000", "0.000", "0.000"}},
      {{kDiesel, 7, "91"},
       {"1090.000", "0.000", "1090.000", "40.000", "1050.000", "5.000", "0.000", "1045.000"}},
      {{kDiesel, 7, "92"},
       {"0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000"}},
      {{kDiesel, 8, "91"},
       {"1045.000", "0.000", "1045.000", "60.000", "985.000", "0.000", "0.000", "985.000"}},
      {{kDiesel, 8, "92"},
       {"0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000"}},
  };

  constexpr const char* kColunas =
      "est_abertura, vol_entrada, vol_disponivel, vol_saida, est_escritural, val_ajuste_perda, "
      "val_ajuste_ganho, fech_fisico";
  QSqlQuery periodo = database().execute(
      QStringLiteral("select id_produto, data_emissao, num_tanque, %1 from "
                     "retorna_mov_combustivel_periodo('2026-03-01', '2026-03-31', 1) "
                     "where id_produto in (990001, 990002) "
                     "order by id_produto, data_emissao, ordem")
          .arg(QLatin1String(kColunas)));
  std::vector<Linha> livro;
  while (periodo.next()) {
    livro.push_back(
        {{periodo.value(0).toInt(), periodo.value(1).toDate().day(),
          periodo.value(2).isNull() ? std::string() : periodo.value(2).toString().toStdString()},
         litros(periodo, 3, 8)});
  }
  EXPECT_EQ(livro, esperado);

  for (const auto& [chave, volumes] : esperado) {
    const auto& [produto, dia, tanque] = chave;
    SCOPED_TRACE(std::to_string(produto) + " dia " + std::to_string(dia) + " tanque " + tanque);
    const QDate data(2026, 3, dia);
    if (tanque.empty()) {
      QSqlQuery medido = database().execute(
          QStringLiteral("select est_abertura, vol_entrada, vol_saida, fech_fisico from "
                         "retorna_mov_combustivel_medido(?, ?, 1, '2026-03-01')"),
          {data, produto});
      ASSERT_TRUE(medido.next());
      EXPECT_EQ(litros(medido, 0, 4), (Volumes{volumes[0], volumes[1], volumes[3], volumes[7]}));
      continue;
    }
    QSqlQuery tanques = database().execute(
        QStringLiteral("select %1 from retorna_mov_combustivel_tq(?, ?, 1) where num_tanque = ?")
            .arg(QLatin1String(kColunas)),
        {data, produto, std::stoi(tanque)});
    ASSERT_TRUE(tanques.next());
    EXPECT_EQ(litros(tanques, 0, 8), volumes);
  }
}

}  // namespace
