#include "fiscalfiles/pessoa_juridica.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <string>
#include <utility>

#include "app/routines/library_text.h"

namespace fiscalfiles {

namespace {

struct Cadastro {
  int id = 0;
  std::string cnpj;  // digits only

  bool temCnpj() const { return cnpj.size() == 14; }
  std::string raiz() const { return cnpj.substr(0, 8); }
  std::string ordem() const { return cnpj.substr(8, 4); }
};

}  // namespace

std::optional<PessoaJuridica> PessoaJuridicaDaEmpresa(const app::Database& conexao, int empresa) {
  QSqlQuery consulta =
      conexao.execute(QStringLiteral("select id, cnpj_cpf from empresa order by id"));
  std::vector<Cadastro> cadastros;
  std::optional<Cadastro> propria;
  while (consulta.next()) {
    Cadastro cadastro{consulta.value(0).toInt(),
                      app::SomenteNumeros(consulta.value(1).toString().toStdString())};
    if (cadastro.id == empresa) propria = cadastro;
    cadastros.push_back(std::move(cadastro));
  }
  if (!propria) return std::nullopt;
  if (!propria->temCnpj()) return PessoaJuridica{empresa, {empresa}, std::nullopt};

  std::vector<Cadastro> daRaiz;
  for (const Cadastro& cadastro : cadastros)
    if (cadastro.temCnpj() && cadastro.raiz() == propria->raiz()) daRaiz.push_back(cadastro);
  PessoaJuridica pessoa;
  for (const Cadastro& cadastro : daRaiz) {
    if (cadastro.ordem() == "0001") {
      pessoa.matriz = cadastro.id;
      break;
    }
  }
  if (pessoa.matriz) pessoa.estabelecimentos.push_back(*pessoa.matriz);
  for (const Cadastro& cadastro : daRaiz)
    if (cadastro.id != pessoa.matriz) pessoa.estabelecimentos.push_back(cadastro.id);
  for (std::size_t i = 0; i < daRaiz.size() && !pessoa.cnpjRepetido; ++i) {
    for (std::size_t j = i + 1; j < daRaiz.size(); ++j) {
      if (daRaiz[i].cnpj == daRaiz[j].cnpj) {
        pessoa.cnpjRepetido = std::make_pair(daRaiz[i].id, daRaiz[j].id);
        break;
      }
    }
  }
  return pessoa;
}

}  // namespace fiscalfiles
