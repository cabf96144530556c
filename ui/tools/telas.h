#pragma once
// The screens the screenshot tool (emissor-telas) can open, by name, on the demonstration
// database. A screen issue adds its own entries to telasRegistradas() and the rows it needs to
// insereDadosDemonstracao().

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/dialog_service.h"
#include "ui/forms/contexto_cadastros.h"
#include "ui/nfe/contexto_telas_nfe.h"

namespace ui::telas {

// What a screen may use: the connection, the dialog service, the data modules and what the
// customer and product screens are given (their reports go to PDF files).
struct Ambiente {
  app::Database& conexao;
  app::DialogService& dialogs;
  app::TDmTorvane& dmTorvane;
  app::TDmClientes& dmClientes;
  app::TDmProdutos& dmProdutos;
  ContextoCadastros& cadastros;
  ContextoTelasNFe& telasNFe;  // the NF-e screens (emission, query, voiding)
};

struct Tela {
  QString nome;  // the PNG's name
  // Creates the screen (not yet shown).
  std::function<std::unique_ptr<QWidget>(Ambiente&)> cria;
  // Optional: brings the shown screen to the state photographed (a tab, a record).
  std::function<void(QWidget&, Ambiente&)> prepara;
};

const std::vector<Tela>& telasRegistradas();

// The rows the registered screens show: natures of operation, classifications, payment
// methods, customers with additional contacts, addresses of a postal code, states and
// municipalities, products with their groups, stock, tax rows, colours, sizes, composition and
// suppliers, the NCM and CEST tables, the company's header.
void insereDadosDemonstracao(app::Database& conexao);

// The shop behind the order screens: customers, salespeople, products with stock and taxes, and
// three orders made through the order rules (one with volumes, one finalized with its
// instalments). Runs once the data modules exist.
void inserePedidosDemonstracao(Ambiente& ambiente);

// Confirmed orders of the demonstration day in every situation of their note, for the emission
// screen's list.
void insereNotasDemonstracao(app::Database& conexao);

// What the demonstration rows are written with: `sql` run once with each row of `linhas` as its
// parameters, and a generator set to answer `valor` + 1 next (the keys up to `valor` taken).
void insere(app::Database& conexao, const char* sql,
            const std::vector<std::vector<QVariant>>& linhas);
void avancaGerador(app::Database& conexao, const char* gerador, int valor);

}  // namespace ui::telas
