#include "fiscal/base/files/compression.h"

#include <zlib.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using testsupport::runCommand;
using testsupport::TempDir;

// A batch-sized XML text with accents and repetition, plus every byte value.
std::string sampleXml() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe versao=\"4.00\">";
  for (int i = 0; i < 3000; ++i) {
    xml += "<det nItem=\"" + std::to_string(i) + "\"><xProd>Café torrado ç € " +
           std::to_string(i * 7919 % 1000) + "</xProd></det>";
  }
  return xml + "</enviNFe>";
}

std::string allBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  return bytes + bytes;
}

std::string zlibCompress(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                      level),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(Checksums, GivePublishedCheckValues) {
  const std::string check = "123456789";
  EXPECT_EQ(StreamCrc32(check), 0xCBF43926u);
  EXPECT_EQ(StreamAdler32(1, check), 0x091E01DEu);
  EXPECT_EQ(StreamCrc16(check), 0x6F91u);
  // A window of the data, and Adler-32 continued from an earlier part.
  EXPECT_EQ(StreamCrc32("xx123456789yy", 2, 11), 0xCBF43926u);
  EXPECT_EQ(StreamAdler32(StreamAdler32(1, "1234"), "xx56789", 2), 0x091E01DEu);
  EXPECT_EQ(StreamAdler32(1, "123456789zz", 0, 9), 0x091E01DEu);
  EXPECT_EQ(StreamCrc16(""), 0xFFFFu);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);

  const std::string large(100000, '\xFF');
  EXPECT_EQ(StreamAdler32(1, large),
            adler32(1, reinterpret_cast<const Bytef*>(large.data()), 100000u));
}

TEST(Compression, DetectsContainersByExactHeader) {
  const struct {
    const char* name;
    std::string data;
    CompressionKind kind;
  } cases[] = {
      {"gzip", GzipCompressText("x"), CompressionKind::Gzip},
      {"zlib level 0", zlibCompress("x", 0), CompressionKind::Zlib},
      {"zlib level 1 (78 01)", zlibCompress("x", 1), CompressionKind::Zlib},
      {"zlib level 6 (78 9C)", zlibCompress("x", 6), CompressionKind::Zlib},
      {"zlib level 9 (78 DA)", zlibCompress("x", 9), CompressionKind::Zlib},
      {"zip", ZipTextAsEntry("x", "a.xml"), CompressionKind::Zip},
      {"bits of gzip but another method", "\x1F\x8B\x0C\x00", CompressionKind::Unknown},
      {"all bits set", "\xFF\xFF\xFF\xFF", CompressionKind::Unknown},
      {"78 9D fails the check", "\x78\x9D\x00\x00", CompressionKind::Unknown},
      {"empty zip archive", "PK\x05\x06", CompressionKind::Unknown},
      {"plain XML", "<?xml version=\"1.0\"?>", CompressionKind::Unknown},
      {"too short", "\x1F", CompressionKind::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectCompressionKind(c.data), c.kind);
  }
}

TEST(Compression, GzipOutputMatchesTheGzipTool) {
  ASSERT_TRUE(testsupport::haveProgram("gzip"));
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"accents", "ação € Ω"},
      {"large XML", sampleXml()},
      {"every byte", allBytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gz = GzipCompressText(c.data);
    const auto tool = runCommand({"gzip", "-dc"}, gz, testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(tool.exitCode, 0) << tool.errors;
    EXPECT_EQ(tool.output, c.data);
    EXPECT_EQ(DecompressText(gz), c.data);
  }
  const std::string empty = GzipCompressText("");
  EXPECT_EQ(empty.size(), 20u);
  EXPECT_EQ(empty.substr(0, 10), std::string("\x1F\x8B\x08\0\0\0\0\0\0\xFF", 10));
  EXPECT_EQ(empty.substr(12), std::string(8, '\0'));
}

TEST(Compression, WritesEveryContainerAtEveryLevel) {
  const std::string data = sampleXml();
  for (const auto level : {CompressionLevel::None, CompressionLevel::Fastest,
                           CompressionLevel::Default, CompressionLevel::Maximum}) {
    SCOPED_TRACE(static_cast<int>(level));
    const std::string gz = GzipStreamCompress(data, level, ContainerKind::Gzip);
    const char extraFlags = level == CompressionLevel::Fastest   ? 4
                            : level == CompressionLevel::Maximum ? 2
                                                                 : 0;
    EXPECT_EQ(gz[8], extraFlags);
    EXPECT_EQ(GzipStreamDecompress(gz), data);

    const std::string z = GzipStreamCompress(data, level, ContainerKind::Zlib);
    EXPECT_EQ(z.substr(0, 2), "\x78\x9C");
    std::string restored(data.size(), '\0');
    uLongf size = static_cast<uLongf>(restored.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(restored.data()), &size,
                         reinterpret_cast<const Bytef*>(z.data()), static_cast<uLong>(z.size())),
              Z_OK);  // zlib itself checks our header and Adler-32
    EXPECT_EQ(restored, data);
    EXPECT_EQ(GzipStreamDecompress(z), data);

    EXPECT_EQ(GzipStreamDecompress(GzipStreamCompress(data, level, ContainerKind::LibraryZlib)),
              data);
  }
}

TEST(Compression, ReadsZlibStreamsOfEveryLevel) {
  const std::string data = sampleXml();
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(DecompressText(zlibCompress(data, level)), data);
  }
}

TEST(Compression, ReadsGzipMembersWithOptionalHeaderFields) {
  ASSERT_TRUE(testsupport::haveProgram("gzip"));
  TempDir dir;
  const std::string data = sampleXml();
  testsupport::writeFile(dir / "nota.xml", data);
  const auto tool = runCommand({"gzip", "-c", "--name", (dir / "nota.xml").string()}, {},
                               testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(tool.exitCode, 0) << tool.errors;
  const std::string named = tool.output;
  ASSERT_EQ(named[3], '\x08');  // FNAME
  const std::size_t nameEnd = named.find('\0', 10) + 1;

  // The same member with a comment (FCOMMENT), with an extra field (FEXTRA), and with a header
  // CRC (FHCRC) added around the name the tool wrote.
  std::string commented = named;
  commented[3] = '\x18';
  commented.insert(nameEnd, std::string("comentário\0", 12));

  std::string extra = commented;
  extra[3] = '\x1C';
  extra.insert(10, std::string("\x04\0AB\x02\0", 6));

  std::string headerCrc = commented;
  headerCrc[3] = '\x1A';
  const std::size_t headerEnd = headerCrc.find('\0', nameEnd) + 1;
  const std::uint32_t crc = StreamCrc32(headerCrc, 0, headerEnd);
  headerCrc.insert(
      headerEnd, std::string{static_cast<char>(crc & 0xFF), static_cast<char>((crc >> 8) & 0xFF)});

  const struct {
    const char* name;
    const std::string& member;
  } cases[] = {
      {"name", named},
      {"name and comment", commented},
      {"extra field", extra},
      {"header CRC", headerCrc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runCommand({"gzip", "-dc"}, c.member, testsupport::kToolTimeOutSeconds).output,
              data);  // the fixture is sound
    EXPECT_EQ(DecompressText(c.member), data);
  }
  EXPECT_EQ(DecompressText(named + GzipCompressText("+more")), data + "+more");
}

TEST(Compression, ZipArchivesMatchZipAndUnzip) {
  ASSERT_TRUE(testsupport::haveProgram("zip"));
  ASSERT_TRUE(testsupport::haveProgram("unzip"));
  TempDir dir;
  const std::string data = sampleXml();

  const std::string ours = ZipTextAsEntry(data, "lote-ação.xml");
  testsupport::writeFile(dir / "ours.zip", ours);
  const auto extracted = runCommand({"unzip", "-p", (dir / "ours.zip").string()}, {},
                                    testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(extracted.output, data);
  const auto listed = runCommand({"unzip", "-Z1", (dir / "ours.zip").string()}, {},
                                 testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(listed.output, "lote-ação.xml\n");
  EXPECT_EQ(DecompressText(ours), data);
  EXPECT_EQ(UnzipFirstEntry(ZipTextAsEntry("", "vazio.txt")), "");

  testsupport::writeFile(dir / "first.xml", data);
  testsupport::writeFile(dir / "second.xml", "<segundo/>");
  const std::string first = (dir / "first.xml").string();
  const std::string second = (dir / "second.xml").string();
  const struct {
    const char* name;
    std::vector<std::string> command;  // writes the archive to standard output
  } cases[] = {
      {"two deflated entries", {"zip", "-q", "-j", "-", first, second}},
      {"stored entries", {"zip", "-q", "-j", "-0", "-", first, second}},
      {"with an archive comment", {"zip", "-q", "-j", "-z", "-", first}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made =
        runCommand(c.command, "arquivo de teste\n.\n", testsupport::kToolTimeOutSeconds);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(DetectCompressionKind(made.output), CompressionKind::Zip);
    EXPECT_EQ(DecompressText(made.output), data);
  }
}

TEST(Compression, DamagedDataRaises) {
  const std::string data = sampleXml();
  const std::string gz = GzipCompressText(data);
  const std::string z = GzipStreamCompress(data, CompressionLevel::Default, ContainerKind::Zlib);
  const std::string zip = ZipTextAsEntry(data, "a.xml");
  auto flipped = [](std::string bytes, std::size_t fromEnd) {
    bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x01);
    return bytes;
  };
  std::string zipBadCrc = zip;
  zipBadCrc[14] = static_cast<char>(zipBadCrc[14] ^ 0x01);  // the local header's CRC is not used
  const std::size_t directory = zip.find("PK\x01\x02");
  std::string zipBadDirectoryCrc = zip;
  zipBadDirectoryCrc[directory + 16] = static_cast<char>(zipBadDirectoryCrc[directory + 16] ^ 1);
  std::string zlibDictionary = z;
  zlibDictionary[1] = '\xBB';  // 78 BB: FDICT set, check bits valid

  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"gzip CRC-32", flipped(gz, 8), "incorrect data check"},
      {"gzip size", flipped(gz, 1), "incorrect length check"},
      {"zlib Adler-32", flipped(z, 1), "incorrect data check"},
      {"zip CRC-32", zipBadDirectoryCrc, "CRC-32"},
      {"truncated gzip", gz.substr(0, gz.size() / 2), "truncados"},
      {"truncated zip", zip.substr(0, zip.size() - 30), "danificado"},
      {"deflate body", flipped(gz, gz.size() / 2), "Erro ao descompactar"},
      {"preset dictionary", zlibDictionary, "dicionário"},
      {"garbage after the member", gz + "lixo", "após o fim"},
      {"not compressed", "<nfeProc/>", "não reconhecido"},
      {"empty", "", "não reconhecido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { DecompressText(c.bytes); },
                ThrowsMessage<EDecompressionError>(HasSubstr(c.message)));
  }
  EXPECT_EQ(DecompressText(zipBadCrc), data);
}

TEST(Decompression, EveryInflateStopsAtItsLimit) {
  const std::string data = sampleXml().substr(0, 1000);
  std::string understated = ZipTextAsEntry(data, "nota.xml");
  // Both headers claim 10 bytes: only the inflate itself can stop it.
  for (const std::size_t at : {std::size_t{22}, understated.find("PK\x01\x02") + 24}) {
    understated.replace(at, 4, std::string("\x0A\x00\x00\x00", 4));
  }
  const std::string deflated =
      GzipStreamCompress(data, CompressionLevel::Default, ContainerKind::Zlib);
  const struct {
    const char* name;
    std::function<std::string(std::size_t)> inflate;
  } cases[] = {
      {"gzip", [&](std::size_t limit) { return DecompressText(GzipCompressText(data), limit); }},
      {"gzip in two members",
       [&](std::size_t limit) {
         return GzipStreamDecompress(
             GzipCompressText(data.substr(0, 600)) + GzipCompressText(data.substr(600)), limit);
       }},
      {"zlib", [&](std::size_t limit) { return DecompressText(zlibCompress(data, 6), limit); }},
      {"zip",
       [&](std::size_t limit) { return UnzipFirstEntry(ZipTextAsEntry(data, "nota.xml"), limit); }},
      {"raw body after a header, appended to what the output holds",
       [&](std::size_t limit) {
         std::string output = "cabeçalho";
         InflateStreamBody(deflated, 2, output, limit);
         return output.substr(std::string("cabeçalho").size());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.inflate(1000), data);
    EXPECT_THAT(
        [&] { c.inflate(999); },
        ThrowsMessage<EDecompressionError>("Conteúdo descompactado excede o limite de 999 bytes"));
  }
  EXPECT_THAT(
      [&] { UnzipFirstEntry(understated, 999); },
      ThrowsMessage<EDecompressionError>("Conteúdo descompactado excede o limite de 999 bytes"));
}

TEST(Decompression, SmallArchiveOfZerosStopsAtTheDefaultLimit) {
  // 400 gzip members of 1 MiB of zeros each: about 400 KB that would inflate to 400 MiB.
  const std::string member = GzipCompressText(std::string(std::size_t{1} << 20, '\0'));
  std::string bomb;
  for (int i = 0; i < 400; ++i)
    bomb += member;
  EXPECT_LT(bomb.size(), std::size_t{1} << 20);
  EXPECT_THAT([&] { DecompressText(bomb); },
              ThrowsMessage<EDecompressionError>(
                  "Conteúdo descompactado excede o limite de 10485760 bytes"));
  // Ten of them are exactly the limit, and pass.
  EXPECT_EQ(DecompressText(bomb.substr(0, 10 * member.size())).size(), kDecompressionLimit);
}

}  // namespace
}  // namespace fiscal
