// The list report drawn into PDF files, read back with pdftotext.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/data/client_dataset.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"
#include "ui/relatorios/relatorio.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

QString s(const char* text) {
  return QString::fromUtf8(text);
}

std::string textoDoPdf(const std::filesystem::path& arquivo, int pagina = 0) {
  std::vector<std::string> comando{"pdftotext", "-layout"};
  if (pagina > 0) {
    comando.insert(comando.end(), {"-f", std::to_string(pagina), "-l", std::to_string(pagina)});
  }
  comando.insert(comando.end(), {arquivo.string(), "-"});
  const auto resultado = testsupport::runCommand(comando);
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  return resultado.output;
}

// Customers in memory: id, name, document and city.
class ListaEmMemoria {
 public:
  ListaEmMemoria() {
    dados.addFieldDef(s("ID"), app::TFieldType::ftInteger);
    dados.addFieldDef(s("NOME"), app::TFieldType::ftString, 50);
    dados.addFieldDef(s("CNPJ_CPF"), app::TFieldType::ftString, 20);
    dados.addFieldDef(s("CIDADE_END"), app::TFieldType::ftString, 20);
    dados.createDataSet();
  }
  void adiciona(int id, const QString& nome, const QString& documento, const QString& cidade) {
    dados.append();
    dados.fieldByName(s("ID")).setAsInteger(id);
    dados.fieldByName(s("NOME")).setAsString(nome);
    dados.fieldByName(s("CNPJ_CPF")).setAsString(documento);
    dados.fieldByName(s("CIDADE_END")).setAsString(cidade);
    dados.post();
  }
  app::ClientDataSet dados;
};

const app::CabecalhoEmpresa kEmpresa{s("COMÉRCIO DE TESTE LTDA"), s("CNPJ: 11.222.333/0001-81"),
                                     s("RUA DAS FLORES, 100, CENTRO"),
                                     s("SÃO PAULO - SP  CEP: 01001-000"), s("Fone: 1133334444")};

TEST(Relatorio, ListPrintsCompanyTitleColumnsRowsAndPageNumber) {
  ListaEmMemoria lista;
  lista.adiciona(1, s("JOSÉ DA SILVA"), s("123.456.789-09"), s("SÃO PAULO"));
  lista.adiciona(2, s("MARIA DAS GRAÇAS"), s("11.222.333/0001-81"), s("NITERÓI"));
  const ui::LayoutRelatorio layout{s("Relatório de Clientes"),
                                   {{s("Código"), s("ID"), 10, Qt::AlignRight, {}},
                                    {s("Nome"), s("NOME"), 40, Qt::AlignLeft, {}},
                                    {s("CNPJ/CPF"), s("CNPJ_CPF"), 25, Qt::AlignLeft, {}},
                                    {s("Cidade"), s("CIDADE_END"), 25, Qt::AlignLeft, {}}}};
  const testsupport::TempDir pasta;
  const auto arquivo = pasta / "clientes.pdf";
  EXPECT_EQ(ui::GravaPdf(ui::RelatorioLista(layout, kEmpresa, lista.dados), arquivo), 1);

  const std::string texto = textoDoPdf(arquivo);
  for (const char* esperado :
       {"COMÉRCIO DE TESTE LTDA", "CNPJ: 11.222.333/0001-81", "SÃO PAULO - SP CEP: 01001-000",
        "Relatório de Clientes", "Código", "Nome", "CNPJ/CPF", "Cidade", "JOSÉ DA SILVA",
        "123.456.789-09", "MARIA DAS GRAÇAS", "NITERÓI", "Página: 1"}) {
    EXPECT_THAT(texto, HasSubstr(esperado));
  }
  EXPECT_EQ(lista.dados.recNo(), 2) << "printing leaves the cursor where it was";
}

TEST(Relatorio, LongListsGoOnNewPagesUnderTheirTitles) {
  ListaEmMemoria lista;
  for (int id = 1; id <= 150; ++id)
    lista.adiciona(id, s("CLIENTE %1").arg(id, 3, 10, QChar(u'0')), {}, s("CAMPINAS"));
  const testsupport::TempDir pasta;
  const auto arquivo = pasta / "longa.pdf";
  const auto layout = *ui::LayoutDoModelo("Relatorios/RelClientes.fr3");
  const int paginas = ui::GravaPdf(ui::RelatorioLista(layout, kEmpresa, lista.dados), arquivo);
  ASSERT_GE(paginas, 2);
  const std::string ultima = textoDoPdf(arquivo, paginas);
  EXPECT_THAT(ultima, HasSubstr("Relatório de Clientes"));
  EXPECT_THAT(ultima, HasSubstr("COMÉRCIO DE TESTE LTDA"));
  EXPECT_THAT(ultima, HasSubstr("CLIENTE 150"));
  EXPECT_THAT(ultima, HasSubstr("Página: " + std::to_string(paginas)));
  EXPECT_THAT(textoDoPdf(arquivo, 1), Not(HasSubstr("CLIENTE 150")));
  EXPECT_THAT(textoDoPdf(arquivo), HasSubstr("CLIENTE 001"));
}

TEST(Relatorio, TemplateNamesChooseTheBuiltInLayouts) {
  const struct {
    const char* modelo;
    const char* titulo;  // empty: no layout
  } cases[] = {
      {"Relatorios/RelClientes.fr3", "Relatório de Clientes"},
      {"/opt/emissor/Relatorios/relprodutos.FR3", "Relatorio de Produtos e Estoque"},
      {"Relatorios/PedidoDav.fr3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelo);
    const auto layout = ui::LayoutDoModelo(c.modelo);
    if (*c.titulo == '\0') {
      EXPECT_FALSE(layout.has_value());
    } else {
      ASSERT_TRUE(layout.has_value());
      EXPECT_EQ(layout->titulo, s(c.titulo));
    }
  }
}

}  // namespace
