// The save folders of the file settings: the level builder GetPath and the NF-e folders of notes,
// voidings, events and downloads.

#include <cstdio>
#include <filesystem>

#include "fiscal/base/text/text_filters.h"
#include "fiscal/dfe/dfe_configuracoes.h"
#include "fiscal/dfe/fiscal_dfe.h"

namespace fiscal {

namespace {

// Pads with a leading zero, 5 giving "05"; the remainder by 100 keeps the result at two
// characters.
std::string twoDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value % 100);
  return text;
}

// `folder` followed by "/" and `level`; the separator only when the folder lacks one.
void appendLevel(std::string& folder, std::string_view level) {
  // A level with no text adds nothing, not even a separator, so callers may pass a missing CNPJ or
  // model.
  if (level.empty()) return;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += level;
}

// Trailing slashes are dropped from the local view first, so "/notas/NFe/" counts as ending with
// "NFe".
bool endsWithLevel(std::string_view folder, std::string_view level) {
  while (!folder.empty() && folder.back() == '/')
    folder.remove_suffix(1);
  return folder.ends_with(level);
}

}  // namespace

std::string TOrdenacaoPathItem::GetDisplayName() const {
  switch (Item) {
    case opCNPJ:
      return "CNPJ";
    case opModelo:
      return "Modelo";
    case opData:
      return "Data";
    case opLiteral:
      return "Literal";
    case opNenhum:
      break;
  }
  return "(nenhum)";
}

// An assigned Relogio takes precedence over the system clock; GetPath asks here when its caller
// gives no date.
DateTime TArquivosConf::agora() const {
  return Relogio != nullptr ? Relogio->now() : SystemClock().now();
}

// Starts from aPath, or from PathSalvar() when that is empty, and appends levels in the order of
// OrdenacaoPath. A non-empty result exists on disk when this returns.
std::string TArquivosConf::GetPath(std::string_view aPath, std::string_view aLiteral,
                                   std::string_view cnpj, DateTime data,
                                   std::string_view modeloDescr) {
  std::string folder = aPath.empty() ? PathSalvar() : std::string(aPath);

  // The flags fill the order only while it is empty, and the list stays in the member. Once it
  // holds an item, later flag changes add or remove none, though the date case still reads its own
  // flags on each call.
  if (OrdenacaoPath.empty()) {
    if (SepararPorCNPJ) OrdenacaoPath.push_back({opCNPJ});
    if (SepararPorModelo) OrdenacaoPath.push_back({opModelo});
    if (SepararPorAno || SepararPorMes() || SepararPorDia()) OrdenacaoPath.push_back({opData});
    if (AdicionarLiteral) OrdenacaoPath.push_back({opLiteral});
  }

  for (const TOrdenacaoPathItem& item : OrdenacaoPath) {
    switch (item.Item) {
      case opCNPJ: {
        std::string digits = KeepDigits(cnpj);
        // The certificate's CNPJ stands in only when the caller's has no digits and the callback
        // is set.
        if (digits.empty() && CNPJCertificado) digits = KeepDigits(CNPJCertificado());
        appendLevel(folder, digits);
        break;
      }
      case opModelo: {
        std::string modelo(modeloDescr);
        if (modelo.empty() && fpConfiguracoes.Owner() != nullptr)
          modelo = fpConfiguracoes.Owner()->GetNomeModeloDFe();
        appendLevel(folder, modelo);
        break;
      }
      case opData: {
        const DateTimeParts parts = (data.isEmpty() ? agora() : data).parts();
        const std::string year = std::to_string(parts.year);
        // For 9 May 2024, year and month give "2024/05", month alone gives "202405", and the day
        // adds "/09" to either. The day is written only below a month.
        if (SepararPorAno) {
          appendLevel(folder, year);
          if (SepararPorMes()) appendLevel(folder, twoDigits(parts.month));
        } else if (SepararPorMes()) {
          appendLevel(folder, year + twoDigits(parts.month));
        }
        if (SepararPorMes() && SepararPorDia()) appendLevel(folder, twoDigits(parts.day));
        break;
      }
      case opLiteral:
        // Skipping a literal the folder already ends with keeps a base such as "/notas/NFe" from
        // becoming "/notas/NFe/NFe".
        if (!aLiteral.empty() && !endsWithLevel(folder, aLiteral)) appendLevel(folder, aLiteral);
        break;
      case opNenhum:
        break;
    }
  }

  // Existing folders are no error here, but a level that cannot be created throws a filesystem
  // error to the caller.
  if (!folder.empty()) std::filesystem::create_directories(folder);
  return folder;
}

std::string TArquivosConfNFe::GetPathNFe(DateTime data, std::string_view cnpj, int modelo) {
  std::string texto;
  switch (modelo) {
    case 55:
      texto = "NFe";
      break;
    case 65:
      texto = "NFCe";
      break;
    case 0:
      texto = fpConfiguracoes.Owner() != nullptr ? fpConfiguracoes.Owner()->GetNomeModeloDFe()
                                                 : std::string("NFe");
      break;
    // Other models leave the text empty, so GetPath adds no literal and asks the owner for the
    // model level.
    default:
      break;
  }
  return GetPath(PathNFe, texto, cnpj, data, texto);
}

std::vector<std::string> TArquivosConf::PastasDeGravacao() {
  return {PathSalvar()};
}

std::vector<std::string> TArquivosConfNFe::PastasDeGravacao() {
  std::vector<std::string> pastas = TArquivosConf::PastasDeGravacao();
  for (const std::string& pasta : {PathNFe, PathInu, PathEvento, DownloadNFe.PathDownload})
    if (!pasta.empty()) pastas.push_back(pasta);
  return pastas;
}

std::string TArquivosConfNFe::GetPathInu(std::string_view cnpj) {
  return GetPath(PathInu, "Inu", cnpj, DateTime(), "");
}

std::string TArquivosConfNFe::GetPathEvento(TpcnTpEvento tipoEvento, std::string_view cnpj,
                                            DateTime data) {
  // GetPath has already created the folder up to this point; the event name is a further level,
  // hence the second create_directories below.
  std::string folder = GetPath(PathEvento, "Evento", cnpj, data, "");
  if (AdicionarLiteral) {
    appendLevel(folder, TpEventoToNome(tipoEvento));
    std::filesystem::create_directories(folder);
  }
  return folder;
}

std::string TArquivosConfNFe::GetPathDownload(std::string_view xNome, std::string_view cnpj,
                                              DateTime data) {
  // The default is written back to the setting, so from then on PastasDeGravacao lists it as a
  // download folder too.
  if (DownloadNFe.PathDownload.empty()) DownloadNFe.PathDownload = PathSalvar();
  std::string base = DownloadNFe.PathDownload;
  if (DownloadNFe.SepararPorNome && !xNome.empty()) appendLevel(base, KeepLettersDigits(xNome));
  return GetPath(base, "Down", cnpj, data, "");
}

}  // namespace fiscal
