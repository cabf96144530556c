/*
 * Converts between exchange files and fields. LeArquivo decodes the whole file, splits it and
 * keeps the lines AnalisaLinha accepts; Linha and Bytes build the encoded text the other way.
 */
#include "pos/tef_arquivo.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "fiscal/base/text/cp1252.h"

namespace pos::tef {

namespace {

std::optional<int> tresDigitos(const QString& texto) {
  if (texto.size() != 3) return std::nullopt;
  for (const QChar c : texto) {
    // Rejects signs, which toInt would take: "-12" also has three characters.
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  return texto.toInt();
}

}  // namespace

std::optional<LinhaTEF> AnalisaLinha(const QString& linha) {
  if (linha.size() < 10) return std::nullopt;
  const std::optional<int> campo = tresDigitos(linha.left(3));
  if (!campo) return std::nullopt;
  LinhaTEF lida;
  lida.campo = *campo;
  // Separators are not checked; "001-0x0 = 5" is kept, with campo 1, indice -1 and valor "5".
  lida.indice = tresDigitos(linha.mid(4, 3)).value_or(-1);
  lida.valor = linha.mid(10);
  lida.texto = linha;
  return lida;
}

std::vector<LinhaTEF> LeArquivo(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) throw std::runtime_error("Não foi possível ler o arquivo " + arquivo.string());
  const std::string bytes((std::istreambuf_iterator<char>(entrada)),
                          std::istreambuf_iterator<char>());
  const QString texto = QString::fromStdString(fiscal::cp1252ToUtf8(bytes));
  std::vector<LinhaTEF> linhas;
  for (QString linha : texto.split(u'\n')) {
    // Lines ended by LF alone pass too; AnalisaLinha drops the empty piece after the last LF.
    if (linha.endsWith(u'\r')) linha.chop(1);
    if (std::optional<LinhaTEF> lida = AnalisaLinha(linha)) linhas.push_back(std::move(*lida));
  }
  return linhas;
}

QString Linha(const char* campoIndice, const QString& valor) {
  // AnalisaLinha finds the value again only if campoIndice has seven characters.
  return QString::fromUtf8(campoIndice) + QStringLiteral(" = ") + valor;
}

std::string Bytes(const QStringList& linhas) {
  if (linhas.isEmpty()) return {};
  return fiscal::utf8ToCp1252(
      (linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toStdString());
}

}  // namespace pos::tef
