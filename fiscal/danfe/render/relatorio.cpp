/*
 * Turns a layout description in INI text into report settings, and datasets into pages of named
 * objects. Loading runs the parser and keeps its result as the engine's current layout, so a
 * preparation needs a successful load first. Preparing picks the drawing routine by report kind,
 * applies the layout's hidden names, runs the before-print hook and appends the pages to those the
 * engine holds. Drawing routines reach their data through the engine's dataset lookup, which holds
 * plain pointers, so the datasets must outlive the preparation.
 */
#include "fiscal/danfe/render/relatorio.h"

#include <filesystem>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/danfe/dados/danfe_dataset.h"
#include "fiscal/danfe/render/layouts.h"

namespace fiscal {

namespace {

[[noreturn]] void layoutInvalido(const std::string& motivo) {
  throw EFiscalNFeDANFEFR("Layout de impressão inválido: " + motivo);
}

// A missing or blank entry gives `padrao`; text that is not a number makes the whole layout
// invalid instead of quietly falling back.
double margem(const IniStore& ini, std::string_view chave, double padrao) {
  const std::optional<std::string> valor = ini.value("Margens", chave);
  if (!valor || trimText(*valor).empty()) return padrao;
  try {
    return ParseFloatAnySep(*valor);
  } catch (const EConvertError&) {
    layoutInvalido("margem " + std::string(chave) + " \"" + *valor + "\"");
  }
}

}  // namespace

// Exact, case-sensitive match. The pointer goes into the vector, so adding objects to the page
// invalidates it.
ObjetoRelatorio* PaginaRelatorio::FindObject(std::string_view nome) {
  for (ObjetoRelatorio& objeto : objetos) {
    if (objeto.nome == nome) return &objeto;
  }
  return nullptr;
}

// A name the layout does not list is visible, so a description needs to list only what it hides.
// The name is upper-cased because `Ler` stores its keys that way.
bool LayoutRelatorio::Visivel(std::string_view nome) const {
  const auto it = objetos.find(upperAscii(nome));
  return it == objetos.end() || it->second;
}

LayoutRelatorio LayoutRelatorio::Ler(std::string_view texto) {
  const IniStore ini = IniStore::fromText(texto);
  if (!ini.sectionExists("Relatorio")) layoutInvalido("falta a seção [Relatorio]");
  LayoutRelatorio layout;
  // The kind has no default: when it is absent the empty string reaches the error branch. The
  // orientation below falls back to portrait.
  const std::string tipo = upperAscii(trimText(ini.readString("Relatorio", "Tipo", "")));
  if (tipo == "DANFE") {
    layout.tipo = TipoLayout::DANFE;
  } else if (tipo == "EVENTO") {
    layout.tipo = TipoLayout::Evento;
  } else if (tipo == "INUTILIZACAO") {
    layout.tipo = TipoLayout::Inutilizacao;
  } else {
    layoutInvalido("tipo de relatório \"" + tipo + "\" desconhecido");
  }
  const std::string orientacao =
      upperAscii(trimText(ini.readString("Relatorio", "Orientacao", "Retrato")));
  if (orientacao == "RETRATO") {
    layout.orientacao = QPageLayout::Portrait;
  } else if (orientacao == "PAISAGEM") {
    layout.orientacao = QPageLayout::Landscape;
  } else {
    layoutInvalido("orientação \"" + orientacao + "\" desconhecida");
  }
  layout.margens = QMarginsF(margem(ini, "Esquerda", 5), margem(ini, "Superior", 5),
                             margem(ini, "Direita", 5), margem(ini, "Inferior", 5));
  for (const std::string& chave : ini.keys("Objetos")) {
    layout.objetos[upperAscii(chave)] = ini.readBool("Objetos", chave, true);
  }
  return layout;
}

void MotorRelatorio::LoadFromFile(const std::string& arquivo) {
  const IniStore ini = IniStore::fromFile(arquivo);
  // `Ler` throws before the assignment, so a bad file leaves the previous layout and `FileName` as
  // they were.
  layout_ = LayoutRelatorio::Ler(ini.text());
  carregado_ = true;
  FileName = arquivo;
}

void MotorRelatorio::LoadFromText(std::string_view texto) {
  layout_ = LayoutRelatorio::Ler(texto);
  carregado_ = true;
  FileName.clear();
}

const DanfeDataset* MotorRelatorio::FindDataSet(std::string_view userName) const {
  for (const DanfeDataset* dataset : dataSets_) {
    if (dataset->UserName() == userName) return dataset;
  }
  return nullptr;
}

const DanfeDataset& MotorRelatorio::DataSet(std::string_view userName) const {
  const DanfeDataset* dataset = FindDataSet(userName);
  if (dataset == nullptr) {
    throw EFiscalNFeDANFEFR("Dataset \"" + std::string(userName) + "\" não assinalado");
  }
  return *dataset;
}

bool MotorRelatorio::PrepareReport(bool limparAnteriores) {
  // Clearing comes before the check for a loaded layout, so a call without one still drops the old
  // pages.
  if (limparAnteriores) paginas_.clear();
  if (!carregado_) return false;
  // New pages are gathered apart so that the visibility pass and the hook touch only them, not
  // pages kept from earlier preparations.
  std::vector<PaginaRelatorio> novas;
  switch (layout_.tipo) {
    case TipoLayout::DANFE:
      DesenharDANFE(*this, novas);
      break;
    case TipoLayout::Evento:
      DesenharEvento(*this, novas);
      break;
    case TipoLayout::Inutilizacao:
      DesenharInutilizacao(*this, novas);
      break;
  }
  for (PaginaRelatorio& pagina : novas) {
    for (ObjetoRelatorio& objeto : pagina.objetos) {
      if (!layout_.Visivel(objeto.nome)) objeto.visivel = false;
    }
    // Runs after the layout's hiding, so the hook has the last word on `visivel`. It must not add
    // or remove objects, as the loop is walking that vector.
    if (OnBeforePrint) {
      for (ObjetoRelatorio& objeto : pagina.objetos)
        OnBeforePrint(objeto, pagina);
    }
    paginas_.push_back(std::move(pagina));
  }
  // The pages were moved from, but the vector keeps its element count, so this still tells whether
  // the layout drew something.
  return !novas.empty();
}

ObjetoRelatorio* MotorRelatorio::FindObject(std::string_view nome) {
  for (PaginaRelatorio& pagina : paginas_) {
    if (ObjetoRelatorio* objeto = pagina.FindObject(nome)) return objeto;
  }
  return nullptr;
}

PaginaRelatorio NovaPagina(const MotorRelatorio& motor) {
  PaginaRelatorio pagina;
  pagina.orientacao = motor.Layout().orientacao;
  pagina.papel = pagina.orientacao == QPageLayout::Landscape ? QSizeF(297, 210) : QSizeF(210, 297);
  // The engine's margins replace the layout's as a whole, not side by side.
  pagina.margens = motor.Margens.value_or(motor.Layout().margens);
  return pagina;
}

}  // namespace fiscal
