//===- TelemetryAttributes.h - Attribute values of telemetry records ------===//
//
// Events, measurements and the resource carry key/value attributes. Callers
// hand values over as views (`AttributeValue`); records keep their own copies
// (`OwnedAttributeValue`) so that they can outlive the caller's data, for
// example while a log record is exported from another thread.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_TELEMETRYATTRIBUTES_H
#define ZADO_SUPPORT_TELEMETRY_TELEMETRYATTRIBUTES_H

#include "ZADO/support/config/Config.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {
namespace Telemetry {

/// The configuration map: dotted key to value text.
using ConfigMap = V::Config;

/// An attribute value as a caller passes it: scalars by value, texts and
/// arrays as views into the caller's data.
using AttributeValue =
    std::variant<bool, int32_t, int64_t, uint32_t, double, const char *,
                 llvm::StringRef, llvm::ArrayRef<bool>, llvm::ArrayRef<int32_t>,
                 llvm::ArrayRef<int64_t>, llvm::ArrayRef<uint32_t>,
                 llvm::ArrayRef<double>, llvm::ArrayRef<llvm::StringRef>,
                 uint64_t, llvm::ArrayRef<uint64_t>, llvm::ArrayRef<uint8_t>>;

/// The attributes of one event or measurement.
using AttributeMap = llvm::StringMap<AttributeValue>;

/// An attribute value that owns its data. The alternatives follow those of
/// `AttributeValue`, a C string and a text view both becoming text.
using OwnedAttributeValue =
    std::variant<bool, int32_t, int64_t, uint32_t, double, std::string,
                 std::vector<bool>, std::vector<int32_t>, std::vector<int64_t>,
                 std::vector<uint32_t>, std::vector<double>,
                 std::vector<std::string>, uint64_t, std::vector<uint64_t>,
                 std::vector<uint8_t>>;

/// Owned attributes, ordered by key so that records print and compare the
/// same way every time.
using OwnedAttributeMap = std::map<std::string, OwnedAttributeValue>;

OwnedAttributeValue toOwnedAttributeValue(const AttributeValue &value);
OwnedAttributeMap toOwnedAttributeMap(const AttributeMap &attributes);

/// Prints a value as text: numbers in decimal, booleans as true/false, texts
/// unquoted, arrays as "[a, b]" and bytes as lower-case hexadecimal.
void printAttributeValue(llvm::raw_ostream &os, const OwnedAttributeValue &value);

} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_TELEMETRYATTRIBUTES_H
