#include "app/routines/incidencia_pis_cofins.h"

#include "app/routines/regime_da_empresa.h"
#include "fiscal/base/files/ini_store.h"

namespace app {

namespace {

constexpr const char* kSecao = "REGIME_APURACAO";
constexpr const char* kChave = "INCIDENCIA";
constexpr const char* kMarca = "INCIDENCIA_INFORMADA";

std::filesystem::path arquivoConfig(const std::filesystem::path& pasta) {
  return pasta / "config.ini";
}

}  // namespace

std::optional<IncidenciaPisCofins> incidenciaDoTexto(const QString& texto) {
  const QString codigo = texto.trimmed();
  if (codigo == u"0") return IncidenciaPisCofins::naoCumulativa;
  if (codigo == u"1") return IncidenciaPisCofins::cumulativa;
  if (codigo == u"2") return IncidenciaPisCofins::ambas;
  return std::nullopt;
}

std::optional<IncidenciaPisCofins> incidenciaInformada(
    const std::filesystem::path& pastaDoPrograma) {
  const std::filesystem::path arquivo = arquivoConfig(pastaDoPrograma);
  std::error_code erro;
  if (!std::filesystem::is_regular_file(arquivo, erro)) return std::nullopt;
  return incidenciaInformada(fiscal::IniStore::fromFile(arquivo));
}

std::optional<IncidenciaPisCofins> incidenciaInformada(const fiscal::IniStore& ini) {
  const std::optional<IncidenciaPisCofins> incidencia =
      incidenciaDoTexto(QString::fromStdString(ini.readString(kSecao, kChave, "")));
  if (incidencia == IncidenciaPisCofins::naoCumulativa &&
      QString::fromStdString(ini.readString(kSecao, kMarca, "")).trimmed() != u"1") {
    return std::nullopt;
  }
  return incidencia;
}

void gravaIncidencia(const std::filesystem::path& pastaDoPrograma, IncidenciaPisCofins incidencia) {
  const std::filesystem::path arquivo = arquivoConfig(pastaDoPrograma);
  std::error_code erro;
  fiscal::IniStore ini = std::filesystem::exists(arquivo, erro)
                             ? fiscal::IniStore::fromFile(arquivo)
                             : fiscal::IniStore();
  gravaIncidencia(ini, incidencia);
  ini.saveFile(arquivo);
}

void gravaIncidencia(fiscal::IniStore& ini, IncidenciaPisCofins incidencia) {
  ini.writeInteger(kSecao, kChave, static_cast<int>(incidencia));
  ini.writeInteger(kSecao, kMarca, 1);
}

QString ondeInformarIncidencia() {
  return QStringLiteral(
      "Informe-a na janela principal, \"Arquivo\", \"Tributação da empresa\", campo "
      "\"Incidência do PIS e da COFINS\", ou no arquivo da empresa, INCIDENCIA_PIS_COFINS na "
      "seção [EMPRESA] (0 não cumulativa, 1 cumulativa, 2 as duas), gravado com "
      "emissor-criabanco --pasta PASTA --empresa ARQUIVO.ini");
}

std::optional<QString> recusaDaDevolucaoSemIncidencia(
    const Database& database, int empresa, const std::filesystem::path& pastaDoPrograma) {
  if (regimeDaNotaDaEmpresa(database, empresa) != fiscal::crtRegimeNormal) return std::nullopt;
  if (incidenciaInformada(pastaDoPrograma)) return std::nullopt;
  return QStringLiteral(
             "A incidência do PIS e da COFINS da empresa não foi informada (chave INCIDENCIA da "
             "seção [REGIME_APURACAO] do config.ini; um INCIDENCIA=0 gravado por uma versão "
             "anterior na primeira abertura não vale como informado): é ela que decide o PIS e a "
             "COFINS que os itens de uma devolução de cliente tomam de volta (crédito 50 na não "
             "cumulativa, 98 sem crédito na cumulativa), e a nota não foi gerada. %1; depois "
             "atualize o PIS e a COFINS dos itens do pedido (botão direito no pedido, \"Atualizar "
             "PIS/COFINS dos Itens\", ou emissor-pedido impostos PEDIDO) e gere a nota de novo.")
      .arg(ondeInformarIncidencia());
}

}  // namespace app
