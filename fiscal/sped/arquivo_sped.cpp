#include "fiscal/sped/arquivo_sped.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "fiscal/base/text/utf8.h"

namespace fiscal::sped {

namespace {

constexpr Campo kCamposAbertura[] = {{"IND_MOV", TipoCampo::numerico}};

// A character a field cannot hold as it is: the separator and the control characters.
bool separaOuControla(char32_t c) {
  return c == U'|' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

// The lines of the file being written, with the count of each register code in the order the
// codes first appear.
class ArquivoSped::Escritor {
 public:
  // With `saida`, the bytes are given to it in pieces as they are made.
  Escritor(std::vector<AvisoCaractere>& avisos,
           const std::function<void(std::string_view)>* saida = nullptr)
      : avisos_(avisos), saida_(saida) {}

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
    if (saida_ != nullptr && bytes_.size() >= kPedaco) entrega();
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
  // What is left to `saida`.
  void entrega() {
    (*saida_)(bytes_);
    bytes_.clear();
  }

 private:
  static constexpr std::size_t kPedaco = 1 << 20;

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
  const std::function<void(std::string_view)>* saida_;
  std::string bytes_;
  std::size_t linhas_ = 0;
  std::vector<std::pair<std::string, std::size_t>> contagem_;
};

namespace {

// The temporary file's form of a record: its depth under the run's record, its code and its
// fields, each as its length plus one (0: not set) and its bytes.
template <typename T>
void poe(std::string& destino, T valor) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &valor, sizeof(T));
  destino.append(bytes, sizeof(T));
}

template <typename T>
T tira(std::string_view origem, std::size_t& posicao) {
  T valor{};
  if (posicao + sizeof(T) > origem.size()) throw ERegistroSped("arquivo temporário truncado");
  std::memcpy(&valor, origem.data() + posicao, sizeof(T));
  posicao += sizeof(T);
  return valor;
}

std::string_view tiraTexto(std::string_view origem, std::size_t& posicao, std::size_t tamanho) {
  if (posicao + tamanho > origem.size()) throw ERegistroSped("arquivo temporário truncado");
  const std::string_view texto = origem.substr(posicao, tamanho);
  posicao += tamanho;
  return texto;
}

std::uint64_t bitDoCodigo(std::string_view codigo) {
  return std::uint64_t{1} << (std::hash<std::string_view>{}(codigo) % 64);
}

[[noreturn]] void falhaDoTemporario(const char* operacao) {
  throw std::system_error(errno, std::generic_category(),
                          std::string(operacao) + " o arquivo temporário do SPED");
}

}  // namespace

struct ArquivoSped::Escrito {
  // A record with its children in the file's order, `profundidade` below the run's record.
  static void serializa(const Registro& registro, const LeiauteArquivo& leiaute, std::size_t bloco,
                        std::size_t profundidade, std::string& destino, std::uint64_t& codigos) {
    if (!registro.trechos_.empty())
      throw ERegistroSped("registro " + std::string(registro.codigo()) +
                          " concluído depois de registros abaixo dele");
    codigos |= bitDoCodigo(registro.codigo());
    poe(destino, static_cast<std::uint8_t>(profundidade));
    poe(destino, static_cast<std::uint8_t>(registro.codigo().size()));
    destino += registro.codigo();
    poe(destino, static_cast<std::uint16_t>(registro.valores_.size()));
    for (const auto& valor : registro.valores_) {
      poe(destino, static_cast<std::uint32_t>(valor ? valor->size() + 1 : 0));
      if (valor) destino += *valor;
    }
    for (const LeiauteRegistro& filho : leiaute.blocos[bloco].registros) {
      if (filho.pai != registro.codigo()) continue;
      for (const auto& abaixo : registro.filhos_)
        if (abaixo->codigo() == filho.codigo)
          serializa(*abaixo, leiaute, bloco, profundidade + 1, destino, codigos);
    }
  }
};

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
  std::vector<std::size_t> trechos;                  // the runs of its own level written out

  void escreve(const ArquivoSped& arquivo, Escritor& escritor) const {
    const std::size_t inicio = escritor.linhas();
    for (const LeiauteRegistro& registro : leiaute.registros)
      if (registro.precedeAbertura)
        escreveRegistros(arquivo, escritor, trechos, registros, registro.codigo);
    escritor.linha(codigoAbertura, &leiauteAbertura,
                   {registros.empty() && trechos.empty() ? "1" : "0"});
    for (const LeiauteRegistro& registro : leiaute.registros)
      if (registro.pai.empty() && !registro.precedeAbertura)
        escreveRegistros(arquivo, escritor, trechos, registros, registro.codigo);
    escritor.linha(codigoFechamento, nullptr, {std::to_string(escritor.linhas() - inicio + 1)});
  }

  // The records of `codigo` among those written out (`escritos`, first: they were created
  // first) and `lista`, each followed by its children by the layout's order.
  void escreveRegistros(const ArquivoSped& arquivo, Escritor& escritor,
                        const std::vector<std::size_t>& escritos,
                        const std::vector<std::unique_ptr<Registro>>& lista,
                        std::string_view codigo) const {
    for (const std::size_t indice : escritos) {
      const Trecho& trecho = arquivo.trechos_[indice];
      if (trecho.codigo != codigo) continue;
      const std::string lido = arquivo.leTrecho(trecho);
      std::vector<std::string> valores;
      for (std::size_t posicao = 0; posicao < lido.size();) {
        Lido registro = leRegistro(lido, posicao);
        valores.clear();
        for (auto& valor : registro.valores)
          valores.push_back(valor ? std::move(*valor) : std::string());
        escritor.linha(registro.codigo, arquivo.posicao(registro.codigo).leiaute, valores);
      }
    }
    for (const auto& registro : lista) {
      if (registro->codigo() != codigo) continue;
      escritor.linha(registro->codigo(), &registro->leiaute(), registro->valores());
      for (const LeiauteRegistro& filho : leiaute.registros)
        if (filho.pai == codigo)
          escreveRegistros(arquivo, escritor, registro->trechos_, registro->filhos(), filho.codigo);
    }
  }
};

ArquivoSped::ArquivoSped(const LeiauteArquivo& leiaute, std::size_t concluidosEmMemoria)
    : leiaute_(leiaute), limiteConcluidos_(concluidosEmMemoria) {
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
    if (pai->concluido_)
      throw ERegistroSped("registro " + std::string(codigo) + " sob um registro " +
                          std::string(onde.leiaute->pai) + " já concluído");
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
  if (escritos_.find(codigo) != escritos_.end())
    throw ERegistroSped("registros " + std::string(codigo) +
                        " já gravados no arquivo temporário: leia-os com todos()");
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

TodosOsRegistros ArquivoSped::todos(std::string_view codigo) const {
  return TodosOsRegistros(*this, posicao(codigo).leiaute->codigo);
}

std::size_t ArquivoSped::quantos(std::string_view codigo) const {
  posicao(codigo);
  const auto escritos = escritos_.find(codigo);
  const auto vivos = porCodigo_.find(codigo);
  return (escritos == escritos_.end() ? 0 : escritos->second) +
         (vivos == porCodigo_.end() ? 0 : vivos->second.size());
}

std::vector<std::unique_ptr<Registro>>& ArquivoSped::irmaos(const Registro& registro) {
  if (registro.pai() != nullptr) return registro.pai()->filhos_;
  return blocos_[posicao(registro.codigo()).bloco]->registros;
}

std::vector<std::size_t>& ArquivoSped::trechosDe(const Registro* pai, std::size_t bloco) {
  if (pai != nullptr) return const_cast<Registro*>(pai)->trechos_;
  return blocos_[bloco]->trechos;
}

void ArquivoSped::conclui(Registro& registro) {
  for (const Registro* r = &registro; r != nullptr; r = r->pai())
    if (r->concluido_) return;
  // It and the earlier records of its register under the same parent, in the order created.
  const auto& lista = irmaos(registro);
  std::vector<Registro*> novos;
  for (auto it = lista.rbegin(); it != lista.rend(); ++it) {
    Registro& irmao = **it;
    if (novos.empty() && &irmao != &registro) continue;
    if (irmao.codigo() != registro.codigo()) continue;
    if (irmao.concluido_) break;
    novos.push_back(&irmao);
  }
  const auto conta = [](const auto& proprio, const Registro& r) -> std::size_t {
    std::size_t total = 1;
    for (const auto& filho : r.filhos_)
      total += proprio(proprio, *filho);
    return total;
  };
  for (auto it = novos.rbegin(); it != novos.rend(); ++it) {
    (*it)->concluido_ = true;
    concluidos_.push_back(*it);
    registrosConcluidos_ += conta(conta, **it);
  }
  if (registrosConcluidos_ > limiteConcluidos_) escreveConcluidos();
}

void ArquivoSped::conclui(std::string_view codigo) {
  posicao(codigo);
  const auto ultimo = ultimos_.find(codigo);
  if (ultimo != ultimos_.end() && ultimo->second != nullptr) conclui(*ultimo->second);
}

void ArquivoSped::escreveConcluidos() {
  if (!temporario_) {
    temporario_.reset(std::tmpfile());
    if (!temporario_) falhaDoTemporario("não foi possível criar");
  }
  // Consecutive records of one register under one parent make one run.
  // A record concluded before its parent goes with it.
  std::erase_if(concluidos_, [](const Registro* r) {
    for (const Registro* acima = r->pai(); acima != nullptr; acima = acima->pai())
      if (acima->concluido_) return true;
    return false;
  });
  std::string bytes;
  const auto marca = [&](const auto& proprio, Registro& r) -> void {
    r.escrito_ = true;
    ++escritos_[std::string(r.codigo())];
    for (const auto& filho : r.filhos_)
      proprio(proprio, *filho);
  };
  for (std::size_t i = 0; i < concluidos_.size();) {
    Registro& primeiro = *concluidos_[i];
    const std::size_t bloco = posicao(primeiro.codigo()).bloco;
    Trecho trecho;
    trecho.inicio = tamanhoTemporario_ + bytes.size();
    trecho.codigo = primeiro.leiaute().codigo;
    trecho.pai = primeiro.pai();
    const std::size_t antes = bytes.size();
    for (; i < concluidos_.size() && concluidos_[i]->pai() == trecho.pai &&
           concluidos_[i]->codigo() == trecho.codigo;
         ++i) {
      Escrito::serializa(*concluidos_[i], leiaute_, bloco, 0, bytes, trecho.codigos);
      marca(marca, *concluidos_[i]);
    }
    trecho.tamanho = bytes.size() - antes;
    trechosDe(trecho.pai, bloco).push_back(trechos_.size());
    trechos_.push_back(trecho);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), temporario_.get()) != bytes.size() ||
      std::fflush(temporario_.get()) != 0) {
    falhaDoTemporario("não foi possível gravar");
  }
  tamanhoTemporario_ += bytes.size();

  // Out of every list that points at them, then out of memory.
  for (auto& [codigo, lista] : porCodigo_)
    std::erase_if(lista, [](const Registro* r) { return r->escrito_; });
  for (auto& [codigo, lista] : chaves_)
    std::erase_if(lista, [](const auto& par) { return par.second->escrito_; });
  for (auto& [codigo, ultimo] : ultimos_)
    if (ultimo != nullptr && ultimo->escrito_) ultimo = nullptr;
  std::vector<std::vector<std::unique_ptr<Registro>>*> listas;
  for (const Registro* registro : concluidos_) {
    auto* lista = &irmaos(*registro);
    if (std::find(listas.begin(), listas.end(), lista) == listas.end()) listas.push_back(lista);
  }
  for (auto* lista : listas)
    std::erase_if(*lista, [](const auto& r) { return r->escrito_; });
  concluidos_.clear();
  registrosConcluidos_ = 0;
}

std::string ArquivoSped::leTrecho(const Trecho& trecho) const {
  std::string lido(trecho.tamanho, '\0');
  std::size_t feito = 0;
  while (feito < lido.size()) {
    const ssize_t n = ::pread(fileno(temporario_.get()), lido.data() + feito, lido.size() - feito,
                              static_cast<off_t>(trecho.inicio + feito));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) falhaDoTemporario("não foi possível ler");
    feito += static_cast<std::size_t>(n);
  }
  return lido;
}

ArquivoSped::Lido ArquivoSped::leRegistro(std::string_view trecho, std::size_t& posicao) {
  Lido lido;
  lido.profundidade = tira<std::uint8_t>(trecho, posicao);
  lido.codigo = tiraTexto(trecho, posicao, tira<std::uint8_t>(trecho, posicao));
  const auto campos = tira<std::uint16_t>(trecho, posicao);
  lido.valores.reserve(campos);
  for (std::uint16_t i = 0; i < campos; ++i) {
    const auto tamanho = tira<std::uint32_t>(trecho, posicao);
    if (tamanho == 0) {
      lido.valores.emplace_back();
    } else {
      lido.valores.emplace_back(std::string(tiraTexto(trecho, posicao, tamanho - 1)));
    }
  }
  return lido;
}

std::unique_ptr<Registro> ArquivoSped::copia(Lido lido, Registro* pai) const {
  auto registro = std::make_unique<Registro>(*posicao(lido.codigo).leiaute, nullptr, pai);
  registro->valores_ = std::move(lido.valores);
  registro->concluido_ = true;
  registro->escrito_ = true;
  return registro;
}

TodosOsRegistros::Iterador::Iterador(const ArquivoSped& arquivo, std::string_view codigo)
    : arquivo_(&arquivo), codigo_(codigo) {
  avanca();
}

TodosOsRegistros::Iterador& TodosOsRegistros::Iterador::operator++() {
  avanca();
  return *this;
}

void TodosOsRegistros::Iterador::avanca() {
  const auto escritos = arquivo_->escritos_.find(codigo_);
  if (escritos != arquivo_->escritos_.end()) {
    const std::uint64_t bit = bitDoCodigo(codigo_);
    for (;;) {
      if (posicao_ >= lido_.size()) {
        // The next run that may hold the register.
        while (trecho_ < arquivo_->trechos_.size() &&
               (arquivo_->trechos_[trecho_].codigos & bit) == 0)
          ++trecho_;
        if (trecho_ >= arquivo_->trechos_.size()) break;
        lido_ = arquivo_->leTrecho(arquivo_->trechos_[trecho_]);
        posicao_ = 0;
        ++trecho_;
        continue;
      }
      ArquivoSped::Lido lido = ArquivoSped::leRegistro(lido_, posicao_);
      const std::size_t profundidade = lido.profundidade;
      const bool procurado = lido.codigo == codigo_;
      Registro* pai = profundidade == 0 ? const_cast<Registro*>(arquivo_->trechos_[trecho_ - 1].pai)
                                        : pilha_.at(profundidade - 1).get();
      pilha_.resize(profundidade + 1);
      pilha_[profundidade] = arquivo_->copia(std::move(lido), pai);
      if (procurado) {
        atual_ = pilha_[profundidade].get();
        return;
      }
    }
    lido_.clear();
    posicao_ = 0;
  }
  const auto vivos = arquivo_->porCodigo_.find(codigo_);
  if (vivos != arquivo_->porCodigo_.end() && vivo_ < vivos->second.size()) {
    atual_ = vivos->second[vivo_++];
    return;
  }
  atual_ = nullptr;
}

void ArquivoSped::limpa() {
  for (auto& bloco : blocos_) {
    bloco->abertura.reset();
    bloco->registros.clear();
    bloco->trechos.clear();
  }
  ultimos_.clear();
  porCodigo_.clear();
  chaves_.clear();
  fechado_ = false;
  concluidos_.clear();
  registrosConcluidos_ = 0;
  temporario_.reset();
  tamanhoTemporario_ = 0;
  trechos_.clear();
  escritos_.clear();
}

std::string ArquivoSped::gera(std::vector<AvisoCaractere>& avisos) const {
  Escritor escritor(avisos);
  escreveTudo(escritor);
  return std::move(escritor).bytes();
}

std::size_t ArquivoSped::gera(std::vector<AvisoCaractere>& avisos,
                              const std::function<void(std::string_view)>& saida) const {
  Escritor escritor(avisos, &saida);
  escreveTudo(escritor);
  escritor.entrega();
  return escritor.linhas();
}

void ArquivoSped::escreveTudo(Escritor& escritor) const {
  for (const auto& bloco : blocos_)
    bloco->escreve(*this, escritor);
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
}

}  // namespace fiscal::sped
