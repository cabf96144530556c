#include "app/routines/record_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "fiscal/base/numbers/number_mask.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_mask.h"

namespace app {

namespace {

// The field kinds of the digest input, named after the type names the digest was defined with.
enum class DigestKind { String, Integer, Float, DateTime, Nothing };

DigestKind digestKindOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return DigestKind::String;
    case TFieldType::ftInteger:
      return DigestKind::Integer;
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd:
      return DigestKind::Float;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return DigestKind::DateTime;
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
    case TFieldType::ftUnknown:
      break;
  }
  return DigestKind::Nothing;
}

std::string trimmedBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Short date, and the long time unless the value is exactly midnight.
std::string dateTimeText(fiscal::DateTime value) {
  const fiscal::DateTimeParts parts = value.parts();
  const bool midnight =
      parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.millisecond == 0;
  return fiscal::formatDateMask(midnight ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", value);
}

using Digest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

std::string hexText(const Digest& digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(std::size_t{length} * 2U);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4U]);
    text.push_back(kHex[digest[i] & 0x0FU]);
  }
  return text;
}

std::string hexDigest(std::string_view bytes) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("EVP_Digest(MD5) falhou");
  }
  return hexText(digest, length);
}

// Closes the descriptor when it goes out of scope.
struct OpenFile {
  explicit OpenFile(int fd) : descriptor(fd) {}
  ~OpenFile() {
    if (descriptor >= 0) ::close(descriptor);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int descriptor;
};

[[noreturn]] void throwFileError(const char* what, const std::string& fileName) {
  throw std::filesystem::filesystem_error(what, fileName,
                                          std::error_code(errno, std::generic_category()));
}

// One byte per UTF-16 code unit: ASCII as itself, every other unit "?".
std::string asciiOrQuestionMarks(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t codePoint = fiscal::utf8::decode(text, pos);
    if (codePoint < 0x80) {
      bytes.push_back(static_cast<char>(codePoint));
    } else {
      bytes.append(codePoint > 0xFFFF ? 2U : 1U, '?');
    }
  }
  return bytes;
}

}  // namespace

std::string EmbaralhaTexto(std::string_view text, unsigned char key) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t codePoint = fiscal::utf8::decode(text, pos);
    fiscal::utf8::append(result, codePoint < 0x100 ? (codePoint ^ key) : codePoint);
  }
  return result;
}

std::string MD5Texto(std::string_view text) {
  return hexDigest(asciiOrQuestionMarks(text));
}

std::string MD5Bytes(std::string_view bytes) {
  return hexDigest(bytes);
}

std::string MD5Arquivo(const std::string& fileName) {
  return MD5ArquivoLido(fileName).md5;
}

LeituraMD5 MD5ArquivoLido(const std::string& fileName) {
  // Without waiting: a pipe opened for reading would wait for a writer.
  const OpenFile file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (file.descriptor < 0) throwFileError("cannot open file", fileName);
  struct stat status {};
  if (::fstat(file.descriptor, &status) != 0) throwFileError("cannot read file", fileName);
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    throwFileError("not a regular file", fileName);
  }
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    throw std::runtime_error("EVP_DigestInit_ex(MD5) falhou");
  // Block by block: a program of hundreds of megabytes is never held in memory whole.
  std::array<char, 1 << 16> block{};
  std::uintmax_t bytes = 0;
  for (;;) {
    const ssize_t count = ::read(file.descriptor, block.data(), block.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throwFileError("cannot read file", fileName);
    }
    if (count == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count)) != 1)
      throw std::runtime_error("EVP_DigestUpdate(MD5) falhou");
    bytes += static_cast<std::uintmax_t>(count);
  }
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
    throw std::runtime_error("EVP_DigestFinal_ex(MD5) falhou");
  return {hexText(digest, length), bytes};
}

std::string TextoMD5Registro(ClientDataSet& dataset) {
  std::string text;
  for (int index = 0; index < dataset.fieldCount(); ++index) {
    Field& field = dataset.field(index);
    const QString name = field.fieldName().toUpper();
    if (name == u"MD5REGISTRO" || name == u"COO_1" || name == u"CCF_1") continue;
    const bool null = field.isNull();
    switch (digestKindOf(field.dataType())) {
      case DigestKind::String:
        if (!null) text += trimmedBlanks(field.asString().toStdString());
        break;
      case DigestKind::Integer:
        text += null ? std::string("0") : std::to_string(field.asInteger());
        break;
      case DigestKind::Float:
        text += null ? std::string("0") : fiscal::formatNumberMask({}, field.asFloat(), ',', '\0');
        break;
      case DigestKind::DateTime:
        text += dateTimeText(null ? fiscal::DateTime() : field.asDateTime());
        break;
      case DigestKind::Nothing:
        break;
    }
  }
  return text;
}

std::string CalculaMD5Registro(ClientDataSet& dataset) {
  return MD5Texto(TextoMD5Registro(dataset));
}

}  // namespace app
