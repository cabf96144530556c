#include "fiscal/sped/arquivo_sped.h"

#include <algorithm>

#include "fiscal/base/text/utf8.h"

namespace fiscal::sped {

namespace {

constexpr Campo kCamposAbertura[] = {{"IND_MOV", TipoCampo::numerico}};

// A character a field cannot hold as it is: the separator and the control characters.
bool separaOuControla(char32_t c) {
  return c == U'|' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The lines of the file being written, with the count of each register code in the order the
// codes first appear.
class Escritor {
 public:
  explicit Escritor(std::vector<AvisoCaractere>& avisos) : avisos_(avisos) {}

  void linha(std::string_view codigo, const LeiauteRegistro* leiaute,
             const std::vector<std::string>& valores) {
    ++linhas_;
    bytes_ += '|';
    bytes_ += codigo;
    for (std::size_t i = 0; i < valores.size(); ++i) {
      bytes_ += '|';
      latin1(valores[i], codigo, leiaute != nullptr ? leiaute->campos[i].nome : "");
    }
    bytes_ += "|\r\n";
    const auto it = std::find_if(contagem_.begin(), contagem_.end(),
                                 [&](const auto& item) { return item.first == codigo; });
    if (it == contagem_.end()) {
      contagem_.emplace_back(std::string(codigo), 1);
    } else {
      ++it->second;
    }
  }

  std::size_t linhas() const { return linhas_; }
  const std::vector<std::pair<std::string, std::size_t>>& contagem() const { return contagem_; }
  std::string bytes() && { return std::move(bytes_); }

 private:
  void latin1(std::string_view texto, std::string_view codigo, std::string_view campo) {
    std::size_t pos = 0;
    while (pos < texto.size()) {
      const char32_t c = fiscal::utf8::decode(texto, pos);
      if (separaOuControla(c)) {
        bytes_ += ' ';
      } else if (c <= 0xFF) {
        bytes_ += static_cast<char>(static_cast<unsigned char>(c));
      } else {
        bytes_ += '?';
        avisos_.push_back(AvisoCaractere{linhas_, std::string(codigo), std::string(campo), c});
      }
    }
  }

  std::vector<AvisoCaractere>& avisos_;
  std::string bytes_;
  std::size_t linhas_ = 0;
  std::vector<std::pair<std::string, std::size_t>> contagem_;
};

}  // namespace

struct ArquivoSped::Bloco {
  explicit Bloco(const LeiauteBloco& definicao)
      : leiaute(definicao),
        codigoAbertura(std::string(1, definicao.letra) + "001"),
        codigoFechamento(std::string(1, definicao.letra) + "990"),
        leiauteAbertura{codigoAbertura, {}, kCamposAbertura} {}

  const LeiauteBloco& leiaute;
  std::string codigoAbertura;
  std::string codigoFechamento;
  LeiauteRegistro leiauteAbertura;
  std::unique_ptr<Registro> abertura;
  std::vector<std::unique_ptr<Registro>> registros;  // the block's own level, as created

  void escreve(Escritor& escritor) const {
    const std::size_t inicio = escritor.linhas();
    for (const LeiauteRegistro& registro : leiaute.registros)
      if (registro.precedeAbertura) escreveRegistros(escritor, registros, registro.codigo);
    escritor.linha(codigoAbertura, &leiauteAbertura, {registros.empty() ? "1" : "0"});
    for (const LeiauteRegistro& registro : leiaute.registros)
      if (registro.pai.empty() && !registro.precedeAbertura)
        escreveRegistros(escritor, registros, registro.codigo);
    escritor.linha(codigoFechamento, nullptr, {std::to_string(escritor.linhas() - inicio + 1)});
  }

  // The records of `codigo` among `lista`, each followed by its children by the layout's order.
  void escreveRegistros(Escritor& escritor, const std::vector<std::unique_ptr<Registro>>& lista,
                        std::string_view codigo) const {
    for (const auto& registro : lista) {
      if (registro->codigo() != codigo) continue;
      escritor.linha(registro->codigo(), &registro->leiaute(), registro->valores());
      for (const LeiauteRegistro& filho : leiaute.registros)
        if (filho.pai == codigo) escreveRegistros(escritor, registro->filhos(), filho.codigo);
    }
  }
};

ArquivoSped::ArquivoSped(const LeiauteArquivo& leiaute) : leiaute_(leiaute) {
  for (std::size_t b = 0; b < leiaute.blocos.size(); ++b) {
    blocos_.push_back(std::make_unique<Bloco>(leiaute.blocos[b]));
    for (const LeiauteRegistro& registro : leiaute.blocos[b].registros)
      posicoes_.emplace(std::string(registro.codigo), Posicao{b, &registro});
  }
  // The registers below each one, for clearing the "latest" of the kinds under a new record.
  for (const auto& [codigo, onde] : posicoes_) {
    std::string_view pai = onde.leiaute->pai;
    while (!pai.empty()) {
      descendentes_[std::string(pai)].push_back(codigo);
      const auto acima = posicoes_.find(pai);
      if (acima == posicoes_.end()) break;
      pai = acima->second.leiaute->pai;
    }
  }
}

ArquivoSped::~ArquivoSped() = default;

const ArquivoSped::Posicao& ArquivoSped::posicao(std::string_view codigo) const {
  const auto it = posicoes_.find(codigo);
  if (it == posicoes_.end())
    throw ERegistroSped("registro " + std::string(codigo) + " não pertence ao leiaute do arquivo");
  return it->second;
}

Registro& ArquivoSped::novo(std::string_view codigo) {
  if (fechado_)
    throw ERegistroSped("registro " + std::string(codigo) + " depois do bloco 9 do arquivo");
  const Posicao& onde = posicao(codigo);
  Registro* pai = nullptr;
  if (!onde.leiaute->pai.empty()) {
    const auto it = ultimos_.find(onde.leiaute->pai);
    if (it == ultimos_.end() || it->second == nullptr)
      throw ERegistroSped("registro " + std::string(codigo) + " sem um registro " +
                          std::string(onde.leiaute->pai) + " acima dele");
    pai = it->second;
  }
  auto registro = std::make_unique<Registro>(*onde.leiaute, this, pai);
  Registro* criado = registro.get();
  if (pai != nullptr) {
    pai->filhos_.push_back(std::move(registro));
  } else {
    blocos_[onde.bloco]->registros.push_back(std::move(registro));
  }
  ultimos_[std::string(codigo)] = criado;
  if (const auto abaixo = descendentes_.find(codigo); abaixo != descendentes_.end())
    for (const std::string& descendente : abaixo->second)
      ultimos_[descendente] = nullptr;
  porCodigo_[std::string(codigo)].push_back(criado);
  return *criado;
}

Registro& ArquivoSped::abertura(char letra) {
  for (const auto& bloco : blocos_) {
    if (bloco->leiaute.letra != letra) continue;
    if (!bloco->abertura)
      bloco->abertura = std::make_unique<Registro>(bloco->leiauteAbertura, this, nullptr);
    return *bloco->abertura;
  }
  throw ERegistroSped(std::string("bloco ") + letra + " não pertence ao leiaute do arquivo");
}

const std::vector<Registro*>& ArquivoSped::registros(std::string_view codigo) const {
  static const std::vector<Registro*> nenhum;
  posicao(codigo);
  const auto it = porCodigo_.find(codigo);
  return it == porCodigo_.end() ? nenhum : it->second;
}

Registro* ArquivoSped::localiza(std::string_view codigo, std::string_view chave,
                                const Registro* pai) const {
  const Posicao& onde = posicao(codigo);
  if (onde.leiaute->chave.empty())
    throw ERegistroSped("registro " + std::string(codigo) + " sem campo de busca");
  const auto lista = chaves_.find(codigo);
  if (lista == chaves_.end()) return nullptr;
  const auto [de, ate] = lista->second.equal_range(chave);
  for (auto it = de; it != ate; ++it)
    if (pai == nullptr || it->second->pai() == pai) return it->second;
  return nullptr;
}

void ArquivoSped::indexaChave(Registro& registro, const std::string* antiga,
                              const std::string& nova) {
  auto& lista = chaves_[std::string(registro.codigo())];
  if (antiga != nullptr) {
    const auto [de, ate] = lista.equal_range(*antiga);
    for (auto it = de; it != ate; ++it) {
      if (it->second == &registro) {
        lista.erase(it);
        break;
      }
    }
  }
  lista.emplace(nova, &registro);
}

void ArquivoSped::limpa() {
  for (auto& bloco : blocos_) {
    bloco->abertura.reset();
    bloco->registros.clear();
  }
  ultimos_.clear();
  porCodigo_.clear();
  chaves_.clear();
  fechado_ = false;
}

std::string ArquivoSped::gera(std::vector<AvisoCaractere>& avisos) const {
  Escritor escritor(avisos);
  for (const auto& bloco : blocos_)
    bloco->escreve(escritor);
  // Block 9: the counts of the codes written so far, then of block 9's own codes.
  escritor.linha("9001", nullptr, {"0"});
  const std::vector<std::pair<std::string, std::size_t>> contagem = escritor.contagem();
  const std::size_t quantos9900 = contagem.size() + 3;  // with 9900, 9990 and 9999
  for (const auto& [codigo, quantidade] : contagem)
    escritor.linha("9900", nullptr, {codigo, std::to_string(quantidade)});
  escritor.linha("9900", nullptr, {"9900", std::to_string(quantos9900)});
  escritor.linha("9900", nullptr, {"9990", "1"});
  escritor.linha("9900", nullptr, {"9999", "1"});
  escritor.linha("9990", nullptr, {std::to_string(1 + quantos9900 + 2)});
  escritor.linha("9999", nullptr, {std::to_string(escritor.linhas() + 1)});
  return std::move(escritor).bytes();
}

}  // namespace fiscal::sped
