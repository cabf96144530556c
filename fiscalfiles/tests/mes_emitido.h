#pragma once
// A month of notes made as the program makes them, on the generated month's company 1: an order
// (its rows written by the test) gets its items' taxes by the item rule, its totals by the order's
// save, its note by the builder, the XML stored as the emission stores it and the authority's
// answer recorded; emissor-sped then writes the month's files from that database.

#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/library.h"
#include "app/tests/fake_paf_settings.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/tests/mes_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"

namespace fiscal {
// Readable amounts in test failures.
inline void PrintTo(const Money& value, std::ostream* out) {
  *out << value.toXml(2);
}
}  // namespace fiscal

namespace spedtest {

inline fiscal::Money valor(const char* texto) {
  return *fiscal::Money::parse(texto);
}

// An amount as the SPED files write it: "1280,00".
inline std::string sped(const char* texto) {
  std::string t = valor(texto).toXml(2);
  t[t.find('.')] = ',';
  return t;
}

// The lines of register `registro` of a file read, as written.
inline std::vector<std::string> textos(const ArquivoLido& lido, const char* registro) {
  std::vector<std::string> linhas;
  for (const LinhaSped& linha : lido.doRegistro(registro))
    linhas.push_back(TextoLinha(linha));
  return linhas;
}

// A clock the test sets to each note's day.
class RelogioDoMes final : public fiscal::Clock {
 public:
  fiscal::DateTime now() const override { return agora; }
  fiscal::DateTime agora = *fiscal::DateTime::fromParts({2026, 3, 16, 10, 0, 0, 0});
};

class MesEmitidoTest : public SpedBancoTest {
 protected:
  // The generated month with `cadastros` on top of it, and the note's module on its database.
  void preparaOMes(std::span<const char* const> cadastros) {
    fiscaltest::GeraMesFiscal(database(), 0);
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    for (const char* sql : cadastros)
      exec(sql);
  }
  void criaEmissor() {
    paf_.md5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    paf_.operador = QStringLiteral("MARIA");
    paf_.caixa = QStringLiteral("001");
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, pasta_ / "EMISSOR8.exe", paf_,
                                            relogio_);
    config_.VersaoDF = fiscal::ve400;
    config_.Ambiente = fiscal::taHomologacao;
    config_.FormaEmissao = fiscal::teNormal;
    config_.UF = QStringLiteral("SP");
  }
  void TearDown() override {
    dm_.reset();
    SpedBancoTest::TearDown();
  }

  // Order `pedido`, written with its items, taxed, totalled and made into its note (with
  // `respostas` when the note asks them), stored and authorised on `dia`; the note.
  fiscal::TNFe emite(int pedido, QDate dia, std::optional<app::RespostasDaNota> respostas = {}) {
    fiscal::TNFe nfe;
    EXPECT_TRUE(dm_->Dados_Pedido(pedido));
    EXPECT_TRUE(dm_->Dados_PedidoItens(pedido));
    dm_->AtualizaImpostosDosItens();
    EXPECT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_)) << ultimaMensagem();
    app::RecalculaTotaisPedido(*dm_, database());
    EXPECT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_)) << ultimaMensagem();
    app::TPedidoNFe pedidoNFe;
    pedidoNFe.IDEmpresa = 1;
    pedidoNFe.IDPedido = pedido;
    pedidoNFe.Respostas = std::move(respostas);
    EXPECT_TRUE(dm_->GerarNFe(nfe, pedidoNFe, config_)) << ultimaMensagem();
    fiscal::TNFeW escritor(nfe);
    escritor.GerarXml();
    dm_->GravaArquivoXML(QString::fromStdString(nfe.infNFe.ID), escritor.Gerador.ArquivoFormatoXML);
    // The authority's answer, as the emission records it.
    exec(
        "update pedido set chave_nfe = ?, status_nfe = '100', confirmada = 'S', "
        "data_emissao_nfe = ?, data_entrega = ? where id = ?",
        {QString::fromStdString(nfe.infNFe.ID).mid(3), dia, dia, pedido});
    return nfe;
  }

  std::string ultimaMensagem() const {
    return dialogs_.texts().empty() ? std::string() : dialogs_.texts().back().toStdString();
  }

  // The file emissor-sped `comando` writes of the month under `configuracao`.
  std::string arquivo(const char* comando, const std::string& configuracao,
                      const std::vector<std::string>& opcoes) {
    const std::filesystem::path saida = pasta_ / (std::string(comando) + ".txt");
    const testsupport::CommandResult r = emissorSped(comando, configuracao, opcoes, saida);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return testsupport::readFile(saida);
  }

  apptest::FakePafSettings paf_;
  RelogioDoMes relogio_;
  app::TConfigNFe config_;
  std::unique_ptr<app::TDmTorvane> dm_;
};

}  // namespace spedtest
