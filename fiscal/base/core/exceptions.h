#pragma once
// The exception family of the fiscal core. Messages are Portuguese texts shown to the user as they
// stand; the type tells the caller which layer failed.

#include <stdexcept>
#include <string>

namespace fiscal {

// Failure of the fiscal-document code (key generation, signature references, INI writing...).
class EFiscalDFeException : public std::runtime_error {
 public:
  explicit EFiscalDFeException(const std::string& message) : std::runtime_error(message) {}
};

// Failure specific to the NF-e document.
class EFiscalNFeException : public EFiscalDFeException {
 public:
  using EFiscalDFeException::EFiscalDFeException;
};

// A text that should hold a number or a date and does not ("'abc' is not a valid integer value").
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// An index outside a list's items: "List index out of bounds (5)".
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

}  // namespace fiscal
