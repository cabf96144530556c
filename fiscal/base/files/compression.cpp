#include "fiscal/base/files/compression.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>

namespace fiscal {
namespace {

constexpr std::size_t kBlock = 65536;

[[noreturn]] void fail(const std::string& detail) {
  throw EDecompressionError("Erro ao descompactar: " + detail);
}

[[noreturn]] void tooLarge(std::size_t limit) {
  throw EDecompressionError("Conteúdo descompactado excede o limite de " + std::to_string(limit) +
                            " bytes");
}

int zlibLevel(CompressionLevel level) {
  switch (level) {
    case CompressionLevel::None:
      return Z_NO_COMPRESSION;
    case CompressionLevel::Fastest:
      return Z_BEST_SPEED;
    case CompressionLevel::Maximum:
      return Z_BEST_COMPRESSION;
    case CompressionLevel::Default:
      break;
  }
  return Z_DEFAULT_COMPRESSION;
}

std::uint32_t readLe32(std::string_view data, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

std::uint16_t readLe16(std::string_view data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    (static_cast<unsigned char>(data[at + 1]) << 8));
}

void appendLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendLe16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

const Bytef* bytesOf(std::string_view data) {
  return reinterpret_cast<const Bytef*>(data.data());
}

uInt chunkSize(std::size_t remaining) {
  return static_cast<uInt>(std::min<std::size_t>(remaining, UINT_MAX));
}

// Deflates the whole input; windowBits -15 gives a raw body, 15 a zlib stream.
void deflateInto(std::string_view input, int windowBits, CompressionLevel level,
                 std::string& output) {
  z_stream stream{};
  if (deflateInit2(&stream, zlibLevel(level), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  const std::unique_ptr<z_stream, decltype(&deflateEnd)> guard(&stream, &deflateEnd);
  stream.next_in = bytesOf(input);
  std::size_t remaining = input.size();
  char buffer[kBlock];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && remaining > 0) {
      stream.avail_in = chunkSize(remaining);
      remaining -= stream.avail_in;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = deflate(&stream, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    output.append(buffer, sizeof buffer - stream.avail_out);
  }
}

// Inflates one stream from the start of `input` (windowBits as inflateInit2 takes them: -15
// raw, 15 zlib, 31 gzip) and answers how many input bytes it used. `output` may grow up to
// `outputLimit` bytes; `limit` is the caller's figure for the message.
std::size_t inflateInto(std::string_view input, int windowBits, std::string& output,
                        std::size_t outputLimit, std::size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
  stream.next_in = bytesOf(input);
  std::size_t remaining = input.size();
  char buffer[kBlock];
  for (;;) {
    if (stream.avail_in == 0 && remaining > 0) {
      stream.avail_in = chunkSize(remaining);
      remaining -= stream.avail_in;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - stream.avail_out;
    if (produced > outputLimit - std::min(output.size(), outputLimit)) tooLarge(limit);
    output.append(buffer, produced);
    if (status == Z_STREAM_END) break;
    if (status == Z_NEED_DICT) fail("dicionário predefinido não suportado");
    if (status == Z_DATA_ERROR) {
      fail(std::string("dados corrompidos (") + (stream.msg ? stream.msg : "?") + ")");
    }
    if (status == Z_MEM_ERROR) fail("memória insuficiente");
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0) fail("dados truncados");
  }
  return input.size() - remaining - stream.avail_in;
}

bool startsWithGzipMagic(std::string_view data) {
  return data.substr(0, 3) == "\x1F\x8B\x08";
}

std::string inflateGzipMembers(std::string_view input, std::size_t maxOutput) {
  std::string output;
  std::size_t position = 0;
  while (position < input.size()) {
    const std::string_view member = input.substr(position);
    if (!startsWithGzipMagic(member)) fail("dados após o fim do conteúdo gzip");
    position += inflateInto(member, 15 + 16, output, maxOutput, maxOutput);
  }
  return output;
}

// DOS date and time of now, as ZIP headers store them.
std::pair<std::uint16_t, std::uint16_t> dosDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = std::max(local.tm_year + 1900, 1980);
  const auto date =
      static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const auto time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return {date, time};
}

}  // namespace

CompressionKind DetectCompressionKind(std::string_view data) {
  if (startsWithGzipMagic(data)) return CompressionKind::Gzip;
  if (data.size() >= 2) {
    const auto cmf = static_cast<unsigned char>(data[0]);
    const auto flg = static_cast<unsigned char>(data[1]);
    if ((cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0) {
      return CompressionKind::Zlib;
    }
  }
  if (data.substr(0, 4) == "PK\x03\x04") return CompressionKind::Zip;
  return CompressionKind::Unknown;
}

std::string GzipStreamCompress(std::string_view input, CompressionLevel level,
                               ContainerKind container) {
  std::string output;
  switch (container) {
    case ContainerKind::Gzip: {
      const char extraFlags = level == CompressionLevel::Fastest   ? '\x04'
                              : level == CompressionLevel::Maximum ? '\x02'
                                                                   : '\x00';
      output.append("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8);
      output += extraFlags;
      output += '\xFF';
      deflateInto(input, -15, level, output);
      appendLe32(output, StreamCrc32(input));
      appendLe32(output, static_cast<std::uint32_t>(input.size()));
      break;
    }
    case ContainerKind::Zlib:
      output = "\x78\x9C";
      deflateInto(input, -15, level, output);
      appendLe32(output, SwapBytes32(StreamAdler32(1, input)));
      break;
    case ContainerKind::LibraryZlib:
      deflateInto(input, 15, level, output);
      break;
  }
  return output;
}

std::string GzipStreamDecompress(std::string_view input, std::size_t maxOutput) {
  switch (DetectCompressionKind(input)) {
    case CompressionKind::Gzip:
      return inflateGzipMembers(input, maxOutput);
    case CompressionKind::Zlib: {
      std::string output;
      if (inflateInto(input, 15, output, maxOutput, maxOutput) != input.size())
        fail("dados após o fim do conteúdo zlib");
      return output;
    }
    case CompressionKind::Zip:
    case CompressionKind::Unknown:
      break;
  }
  fail("formato não reconhecido (nem gzip nem zlib)");
}

void DeflateStreamBody(std::string_view input, std::string& output, CompressionLevel level) {
  deflateInto(input, output.empty() ? 15 : -15, level, output);
}

void InflateStreamBody(std::string_view input, std::size_t bodyStart, std::string& output,
                       std::size_t maxOutput) {
  if (bodyStart > input.size()) fail("dados truncados");
  const std::size_t outputLimit =
      output.size() + std::min(maxOutput, std::string::npos - output.size());
  inflateInto(input.substr(bodyStart), bodyStart > 0 ? -15 : 15, output, outputLimit, maxOutput);
}

std::uint32_t StreamCrc32(std::string_view data, std::size_t position, std::size_t endPosition) {
  const std::size_t end = endPosition == 0 ? data.size() : std::min(endPosition, data.size());
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t at = position; at < end;) {
    const uInt count = chunkSize(end - at);
    crc = crc32(crc, bytesOf(data.substr(at)), count);
    at += count;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint16_t StreamCrc16(std::string_view data, std::size_t position, std::size_t endPosition) {
  const std::size_t end = endPosition == 0 ? data.size() : std::min(endPosition, data.size());
  std::uint16_t crc = 0xFFFF;
  for (std::size_t at = position; at < end; ++at) {
    crc ^= static_cast<unsigned char>(data[at]);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::uint32_t StreamAdler32(std::uint32_t initial, std::string_view data, std::size_t position,
                            std::size_t count) {
  const std::size_t start = std::min(position, data.size());
  const std::size_t end = count == 0 ? data.size() : std::min(data.size(), start + count);
  uLong adler = initial;
  for (std::size_t at = start; at < end;) {
    const uInt chunk = chunkSize(end - at);
    adler = adler32(adler, bytesOf(data.substr(at)), chunk);
    at += chunk;
  }
  return static_cast<std::uint32_t>(adler);
}

std::uint32_t SwapBytes32(std::uint32_t value) {
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

std::string DecompressText(std::string_view data, std::size_t maxOutput) {
  if (DetectCompressionKind(data) == CompressionKind::Zip) return UnzipFirstEntry(data, maxOutput);
  return GzipStreamDecompress(data, maxOutput);
}

std::string GzipCompressText(std::string_view data) {
  return GzipStreamCompress(data, CompressionLevel::Default, ContainerKind::Gzip);
}

std::string ZipTextAsEntry(std::string_view data, std::string_view entryName) {
  if (data.size() >= 0xFFFFFFFFu || entryName.size() > 0xFFFFu) {
    throw std::length_error("ZIP entry too large for a ZIP archive without ZIP64");
  }
  std::string body;
  deflateInto(data, -15, CompressionLevel::Default, body);
  if (body.size() >= 0xFFFFFFFFu) throw std::length_error("ZIP entry too large");
  const bool utf8Name = std::any_of(entryName.begin(), entryName.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const std::uint16_t flags = utf8Name ? 0x0800 : 0;  // bit 11: the name is UTF-8
  const auto [date, time] = dosDateTime();
  const std::uint32_t crc = StreamCrc32(data);
  const auto compressedSize = static_cast<std::uint32_t>(body.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  const auto nameLength = static_cast<std::uint16_t>(entryName.size());

  std::string archive;
  appendLe32(archive, 0x04034B50);
  appendLe16(archive, 20);  // version needed: deflate
  appendLe16(archive, flags);
  appendLe16(archive, 8);
  appendLe16(archive, time);
  appendLe16(archive, date);
  appendLe32(archive, crc);
  appendLe32(archive, compressedSize);
  appendLe32(archive, size);
  appendLe16(archive, nameLength);
  appendLe16(archive, 0);
  archive.append(entryName);
  archive.append(body);

  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  appendLe32(archive, 0x02014B50);
  appendLe16(archive, (3 << 8) | 20);  // made by: Unix, ZIP 2.0
  appendLe16(archive, 20);
  appendLe16(archive, flags);
  appendLe16(archive, 8);
  appendLe16(archive, time);
  appendLe16(archive, date);
  appendLe32(archive, crc);
  appendLe32(archive, compressedSize);
  appendLe32(archive, size);
  appendLe16(archive, nameLength);
  appendLe16(archive, 0);               // extra
  appendLe16(archive, 0);               // comment
  appendLe16(archive, 0);               // disk
  appendLe16(archive, 0);               // internal attributes
  appendLe32(archive, 0100644u << 16);  // a regular file, rw-r--r--
  appendLe32(archive, 0);               // local header offset
  archive.append(entryName);
  const auto directorySize = static_cast<std::uint32_t>(archive.size() - directoryOffset);

  appendLe32(archive, 0x06054B50);
  appendLe16(archive, 0);
  appendLe16(archive, 0);
  appendLe16(archive, 1);
  appendLe16(archive, 1);
  appendLe32(archive, directorySize);
  appendLe32(archive, directoryOffset);
  appendLe16(archive, 0);
  return archive;
}

std::string UnzipFirstEntry(std::string_view archive, std::size_t maxOutput) {
  constexpr std::size_t kEndRecord = 22;
  if (archive.size() < kEndRecord) fail("arquivo ZIP danificado");
  // The end-of-central-directory record, possibly followed by an archive comment.
  std::size_t end = std::string_view::npos;
  const std::size_t lowest =
      archive.size() > kEndRecord + 0xFFFF ? archive.size() - kEndRecord - 0xFFFF : 0;
  for (std::size_t at = archive.size() - kEndRecord + 1; at-- > lowest;) {
    if (archive.substr(at, 4) == "PK\x05\x06") {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) fail("arquivo ZIP danificado");
  if (readLe16(archive, end + 10) == 0) fail("arquivo ZIP vazio");
  const std::uint32_t directory = readLe32(archive, end + 16);
  if (directory == 0xFFFFFFFFu) fail("arquivo ZIP64 não suportado");
  if (directory + std::size_t{46} > archive.size() ||
      archive.substr(directory, 4) != "PK\x01\x02") {
    fail("arquivo ZIP danificado");
  }
  const std::uint16_t flags = readLe16(archive, directory + 8);
  const std::uint16_t method = readLe16(archive, directory + 10);
  const std::uint32_t crc = readLe32(archive, directory + 16);
  const std::uint32_t compressedSize = readLe32(archive, directory + 20);
  const std::uint32_t size = readLe32(archive, directory + 24);
  const std::uint32_t local = readLe32(archive, directory + 42);
  if (compressedSize == 0xFFFFFFFFu || size == 0xFFFFFFFFu || local == 0xFFFFFFFFu) {
    fail("arquivo ZIP64 não suportado");
  }
  if ((flags & 1) != 0) fail("entrada ZIP criptografada não suportada");
  if (local + std::size_t{30} > archive.size() || archive.substr(local, 4) != "PK\x03\x04") {
    fail("arquivo ZIP danificado");
  }
  const std::size_t dataStart =
      local + std::size_t{30} + readLe16(archive, local + 26) + readLe16(archive, local + 28);
  if (dataStart + compressedSize > archive.size()) fail("arquivo ZIP danificado");
  const std::string_view stored = archive.substr(dataStart, compressedSize);
  if (size > maxOutput) tooLarge(maxOutput);

  std::string output;
  if (method == 0) {
    if (stored.size() > maxOutput) tooLarge(maxOutput);
    output.assign(stored);
  } else if (method == 8) {
    inflateInto(stored, -15, output, maxOutput, maxOutput);
  } else {
    fail("método de compactação ZIP " + std::to_string(method) + " não suportado");
  }
  if (output.size() != size || StreamCrc32(output) != crc)
    fail("CRC-32 da entrada ZIP não confere");
  return output;
}

}  // namespace fiscal
