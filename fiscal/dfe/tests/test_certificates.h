#pragma once
// A test certificate authority and A1-style certificates made once per test run with the openssl
// command: a valid certificate whose common name carries the CNPJ ("NAME:CNPJ") and whose
// alternative name carries it as the ICP-Brasil otherName, and an expired one (a PKCS#12 file in
// the legacy encryption) whose CNPJ is only in the otherName. Both are also in a store folder.

#include <filesystem>
#include <string>

#include "testsupport/test_paths.h"

namespace dfetest {

struct TestCertificates {
  testsupport::TempDir dir;
  std::filesystem::path caPem;     // the authority's certificate
  std::filesystem::path validPfx;  // valid A1, password kPassword
  std::filesystem::path validPem;
  std::filesystem::path expiredPfx;   // expired A1, legacy PKCS#12, password kPassword
  std::filesystem::path certOnlyPfx;  // the valid certificate without its key, password kPassword
  std::filesystem::path keyOnlyPfx;   // the valid key without its certificate, password kPassword
  std::filesystem::path store;        // folder with both files and one of another password
  std::string error;                  // why the set-up failed; empty when it worked
};

inline constexpr const char* kPassword = "segredo123";
inline constexpr const char* kValidSerial = "1A2B3C4D5E6F";
inline constexpr const char* kExpiredSerial = "0ABCDEF123";
inline constexpr const char* kCnpj = "11222333000181";

// Made on first use; later calls return the same files.
const TestCertificates& certificates();

}  // namespace dfetest
