#pragma once
// gzip (RFC 1952), zlib (RFC 1950) and one-entry ZIP containers around zlib's deflate, with their
// checksums. In-memory streams are byte strings here, so a "stream" form of an operation is its
// byte-string form; positions and counts are byte offsets into the string.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fiscal {

// Corrupt, truncated or unrecognised compressed data, or a checksum or size that does not match.
class EDecompressionError : public std::runtime_error {
 public:
  explicit EDecompressionError(const std::string& message) : std::runtime_error(message) {}
};

enum class CompressionLevel { None = 0, Fastest = 1, Default = 2, Maximum = 3 };

// The most that one decompression gives unless the caller says otherwise: 10 MiB. Beyond the
// limit every inflate raises EDecompressionError "Conteúdo descompactado excede o limite de <n>
// bytes", so a small archive cannot expand into all the memory there is.
inline constexpr std::size_t kDecompressionLimit = 10 * 1024 * 1024;

// The container GzipStreamCompress writes: a gzip member, a zlib stream with header 78 9C, or
// zlib's own zlib stream (its header follows the level).
enum class ContainerKind { LibraryZlib = 1, Zlib = 2, Gzip = 3 };

enum class CompressionKind { Unknown = 0, Zlib = 1, Gzip = 2, Zip = 3 };

// gzip: 1F 8B 08; ZIP: "PK" 03 04; zlib: method 8, window up to 32 KiB and
// (CMF * 256 + FLG) divisible by 31, which every zlib level satisfies.
CompressionKind DetectCompressionKind(std::string_view data);

// The whole input in the container. A gzip member has no name and no time, extra flags 4 for
// the fastest and 2 for the maximum level, and operating system FF.
std::string GzipStreamCompress(std::string_view input, CompressionLevel level,
                               ContainerKind container);
// The data of a gzip (every member) or zlib container, after checking CRC-32 and size, or
// Adler-32, of at most `maxOutput` bytes. Throws EDecompressionError for anything else, damaged
// data, a mismatch or more data than that.
std::string GzipStreamDecompress(std::string_view input,
                                 std::size_t maxOutput = kDecompressionLimit);

// Appends the deflated input: a raw deflate body when `output` already holds bytes (behind a
// header), zlib's own zlib stream when it is empty.
void DeflateStreamBody(std::string_view input, std::string& output, CompressionLevel level);
// Appends what the body starting at `bodyStart` inflates to: raw deflate after offset 0, a zlib
// stream at offset 0. Throws EDecompressionError for damaged or truncated data and when it would
// append more than `maxOutput` bytes.
void InflateStreamBody(std::string_view input, std::size_t bodyStart, std::string& output,
                       std::size_t maxOutput = kDecompressionLimit);

// Checksums over the bytes from `position` up to `endPosition` (0: the end of the data).
// CRC-32 of gzip and ZIP ("123456789" gives CBF43926); CRC-16 reflected with polynomial 0x8408,
// initial value FFFF and no final complement ("123456789" gives 6F91).
std::uint32_t StreamCrc32(std::string_view data, std::size_t position = 0,
                          std::size_t endPosition = 0);
std::uint16_t StreamCrc16(std::string_view data, std::size_t position = 0,
                          std::size_t endPosition = 0);
// Adler-32 continued from `initial` (1 to start) over `count` bytes from `position` (0: up to
// the end). "123456789" from 1 gives 091E01DE.
std::uint32_t StreamAdler32(std::uint32_t initial, std::string_view data, std::size_t position = 0,
                            std::size_t count = 0);
std::uint32_t SwapBytes32(std::uint32_t value);

// The data of a ZIP archive's first entry, or of a gzip or zlib container. Throws
// EDecompressionError as GzipStreamDecompress and UnzipFirstEntry do.
std::string DecompressText(std::string_view data, std::size_t maxOutput = kDecompressionLimit);
inline std::string UnpackText(std::string_view data, std::size_t maxOutput = kDecompressionLimit) {
  return DecompressText(data, maxOutput);
}

// A gzip member of the data at the default level.
std::string GzipCompressText(std::string_view data);

// A ZIP archive with one deflated entry named `entryName` (UTF-8) holding the data.
std::string ZipTextAsEntry(std::string_view data, std::string_view entryName);
// The first entry of a ZIP archive (stored or deflated), its CRC-32 checked. Throws
// EDecompressionError for a damaged archive, an entry it cannot read (encrypted, ZIP64) and an
// entry of more than `maxOutput` bytes.
std::string UnzipFirstEntry(std::string_view archive, std::size_t maxOutput = kDecompressionLimit);

}  // namespace fiscal
