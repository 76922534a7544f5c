//===- TelemetryAttributes.cpp - Owning and printing attribute values -----===//

#include "ZADO/support/telemetry/TelemetryAttributes.h"

#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

using namespace V::Telemetry;

namespace {
// Turns attribute values that view the caller's data into values that own it, and prints the owned
// form as text. Both directions dispatch with std::visit over the variant's alternatives, so a new
// alternative in the header needs handling in the converter and in the printer. Maps are converted
// entry by entry through the same value conversion. Printing sends single values to one scalar
// printer and reuses it for the elements of arrays, while bytes take a path of their own.
template <typename T> std::vector<T> copyArray(llvm::ArrayRef<T> values) {
  return std::vector<T>(values.begin(), values.end());
}

// For example, 3.0 prints as "3" and 0.25 as "0.25". Other values get the six significant digits
// of %g, so 1234.5678 prints as "1234.57", and the whole number 1e16, outside the bounds, prints
// as "1e+16".
void printNumber(llvm::raw_ostream &os, double value) {
  // Whole numbers print without a fraction so that millisecond sums read as
  // the integers they were recorded as.
  if (value == static_cast<double>(static_cast<int64_t>(value)) &&
      value > -9.0e15 && value < 9.0e15)
    os << static_cast<int64_t>(value);
  else
    os << llvm::format("%g", value);
}

// Has one exact overload for each scalar alternative, so a bool prints as a word and no integer is
// narrowed or turned into a double on the way.
struct ScalarPrinter {
  llvm::raw_ostream &os;
  void operator()(bool value) const { os << (value ? "true" : "false"); }
  void operator()(int32_t value) const { os << value; }
  void operator()(int64_t value) const { os << value; }
  void operator()(uint32_t value) const { os << value; }
  void operator()(uint64_t value) const { os << value; }
  void operator()(double value) const { printNumber(os, value); }
  void operator()(const std::string &value) const { os << value; }
};
} // namespace

OwnedAttributeValue V::Telemetry::toOwnedAttributeValue(const AttributeValue &value) {
  struct Converter {
    OwnedAttributeValue operator()(bool v) const { return v; }
    OwnedAttributeValue operator()(int32_t v) const { return v; }
    OwnedAttributeValue operator()(int64_t v) const { return v; }
    OwnedAttributeValue operator()(uint32_t v) const { return v; }
    OwnedAttributeValue operator()(double v) const { return v; }
    OwnedAttributeValue operator()(uint64_t v) const { return v; }
    OwnedAttributeValue operator()(const char *v) const {
      // A null pointer becomes empty text, since constructing a std::string from null is
      // undefined.
      return std::string(v ? v : "");
    }
    OwnedAttributeValue operator()(llvm::StringRef v) const { return v.str(); }
    OwnedAttributeValue operator()(llvm::ArrayRef<bool> v) const {
      return std::vector<bool>(v.begin(), v.end());
    }
    OwnedAttributeValue operator()(llvm::ArrayRef<int32_t> v) const { return copyArray(v); }
    OwnedAttributeValue operator()(llvm::ArrayRef<int64_t> v) const { return copyArray(v); }
    OwnedAttributeValue operator()(llvm::ArrayRef<uint32_t> v) const { return copyArray(v); }
    OwnedAttributeValue operator()(llvm::ArrayRef<double> v) const { return copyArray(v); }
    OwnedAttributeValue operator()(llvm::ArrayRef<uint64_t> v) const { return copyArray(v); }
    OwnedAttributeValue operator()(llvm::ArrayRef<uint8_t> v) const { return copyArray(v); }
    OwnedAttributeValue operator()(llvm::ArrayRef<llvm::StringRef> v) const {
      // Copying the outer array alone would keep views into the caller's characters, so each text
      // is copied as well.
      std::vector<std::string> texts;
      texts.reserve(v.size());
      for (llvm::StringRef text : v)
        texts.push_back(text.str());
      return texts;
    }
  };
  return std::visit(Converter(), value);
}

OwnedAttributeMap V::Telemetry::toOwnedAttributeMap(const AttributeMap &attributes) {
  OwnedAttributeMap owned;
  // StringMap iterates in no useful order; inserting into the std::map sorts the entries by key.
  // Keys are already unique, so no entry overwrites another.
  for (const auto &entry : attributes)
    owned[entry.getKey().str()] = toOwnedAttributeValue(entry.getValue());
  return owned;
}

void V::Telemetry::printAttributeValue(llvm::raw_ostream &os,
                                       const OwnedAttributeValue &value) {
  ScalarPrinter scalar{os};
  std::visit(
      [&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        // Bytes are tested first and have no brackets or separators: 0x0a and 0xff print as
        // "0aff", the width of 2 keeping the leading zero. An empty byte array prints nothing,
        // whereas the other empty arrays print "[]".
        if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          for (uint8_t byte : v)
            os << llvm::format_hex_no_prefix(byte, 2);
        } else if constexpr (std::is_same_v<T, std::vector<bool>> ||
                             std::is_same_v<T, std::vector<int32_t>> ||
                             std::is_same_v<T, std::vector<int64_t>> ||
                             std::is_same_v<T, std::vector<uint32_t>> ||
                             std::is_same_v<T, std::vector<uint64_t>> ||
                             std::is_same_v<T, std::vector<double>> ||
                             std::is_same_v<T, std::vector<std::string>>) {
          os << '[';
          bool first = true;
          for (const auto &element : v) {
            if (!first)
              os << ", ";
            first = false;
            using E = std::decay_t<decltype(element)>;
            // The elements of a std::vector<bool> may be proxy objects, depending on the library;
            // the cast yields a real bool, so that the bool overload is chosen.
            if constexpr (std::is_same_v<T, std::vector<bool>>)
              scalar(static_cast<bool>(element));
            else
              scalar(static_cast<E>(element));
          }
          os << ']';
        } else {
          // Only scalars and text may arrive here. An array type left out of the list above fails
          // to compile, because the printer has no overload for it.
          scalar(v);
        }
      },
      value);
}
