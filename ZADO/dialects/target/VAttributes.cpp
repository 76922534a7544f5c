//===- VAttributes.cpp - Attributes of the target description dialect ----===//
//
// Registration and verification of the list, aligned-bytes, device and
// signature attributes, the pieces of their declared syntax, and the syntax
// of aligned bytes. The target description and array data have files of
// their own (TargetInfo.cpp, ArrayElements.cpp).
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/AttributeStorages.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/ir/TargetDescription.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/SmallSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/MathExtras.h"

using namespace V;
using namespace mlir;


//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

namespace V {

/// Elements separated by commas, possibly none: a list whose first element
/// is not there is empty.
template <typename ElementT>
FailureOr<SmallVector<ElementT>> parseOptionalList(AsmParser &parser) {
  SmallVector<ElementT> elements;
  // Taken before anything is read, so that the wrong-kind error below points at the first element
  // and not at the text after it.
  SMLoc firstLoc = parser.getCurrentLocation();
  if constexpr (std::is_same_v<ElementT, Type>) {
    Type first;
    OptionalParseResult result = parser.parseOptionalType(first);
    // No value means that no type begins here and nothing was consumed, so the caller can go on to
    // its own closing token. A type that begins but is malformed does have a value, a failure, and
    // is caught by the next check.
    if (!result.has_value())
      return elements;
    if (failed(*result))
      return failure();
    elements.push_back(first);
  } else {
    // Any attribute starts a list; one of another kind is reported as a
    // typed read reports it.
    Attribute first;
    OptionalParseResult result = parser.parseOptionalAttribute(first);
    if (!result.has_value())
      return elements;
    if (failed(*result))
      return failure();
    auto element = llvm::dyn_cast<ElementT>(first);
    if (!element)
      return parser.emitError(firstLoc, "invalid kind of attribute specified");
    elements.push_back(element);
  }
  // Once a comma is read an element is required: "a, b" gives two elements, while "a, b," fails in
  // the typed read instead of ending the list.
  while (succeeded(parser.parseOptionalComma())) {
    ElementT element;
    if constexpr (std::is_same_v<ElementT, Type>) {
      if (parser.parseType(element))
        return failure();
    } else if (parser.parseAttribute(element)) {
      return failure();
    }
    elements.push_back(element);
  }
  return elements;
}

// Writes the form parseOptionalList reads. An empty list prints nothing at all, so the surrounding
// syntax must still be readable without it.
template <typename ElementT>
void printList(AsmPrinter &printer, ArrayRef<ElementT> elements) {
  llvm::interleaveComma(elements, printer, [&](ElementT element) {
    if constexpr (std::is_same_v<ElementT, Type>)
      printer.printType(element);
    else
      printer.printAttribute(element);
  });
}

} // namespace V

//===----------------------------------------------------------------------===//
// Aligned bytes
//===----------------------------------------------------------------------===//

LogicalResult
AlignedBytesAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                         llvm::ArrayRef<char> data, uint64_t align) {
  // The power-of-two rule belongs to the textual syntax (the stored format
  // carries any alignment); the bound protects the allocation itself.
  if (align > kMaxAlignedBytesAlignment)
    return emitError() << "alignment must not exceed " << kMaxAlignedBytesAlignment;
  return success();
}

// The bytes seen as a one-dimensional array of unsigned 8-bit integers, one element per byte. The
// alignment is not part of this type; getAlignedBytesType keeps it.
ShapedType AlignedBytesAttr::getType() const {
  MLIRContext *context = getContext();
  return ArrayType::get(
      static_cast<int64_t>(getData().size()),
      IntegerType::get(context, 8, IntegerType::Unsigned));
}

AlignedBytesType AlignedBytesAttr::getAlignedBytesType() const {
  return AlignedBytesType::get(getContext(), getData().size(), getAlign());
}

// Reads <"0x0AFF", align 8> as the two bytes 0A and FF with alignment 8. The type argument is
// ignored, and a null attribute signals failure.
Attribute AlignedBytesAttr::parse(AsmParser &parser, Type) {
  SMLoc start = parser.getCurrentLocation();
  std::string text;
  if (parser.parseLess() || parser.parseString(&text))
    return {};
  std::string bytes;
  // Empty data is written as "" and skips decoding, leaving no bytes. A bare "0x" is an error,
  // since no digits remain after the prefix.
  if (!text.empty()) {
    llvm::StringRef hex(text);
    // The even-length test has to come before decoding: tryGetFromHex accepts an odd count and
    // takes the first digit as a byte of its own, so "0xABC" would become 0A BC.
    if (!hex.consume_front("0x") || hex.empty() || hex.size() % 2 != 0 ||
        !llvm::tryGetFromHex(hex, bytes)) {
      parser.emitError(parser.getCurrentLocation(),
                       "invalid hex string for aligned_bytes");
      return {};
    }
  }
  uint64_t align;
  if (parser.parseComma() || parser.parseKeyword("align"))
    return {};
  if (parser.parseInteger(align)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_AlignedBytesAttr parameter 'align' which "
                     "is to be a `uint64_t`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // This also rejects 0. The upper bound is left to verify, reached through getChecked: 131072 is
  // a power of two and passes here, but exceeds 65536 and fails there.
  if (!llvm::isPowerOf2_64(align)) {
    parser.emitError(start, "alignment must be a power of two.");
    return {};
  }
  // A view into the local string, which is destroyed on return, so it must not be kept beyond this
  // function.
  llvm::ArrayRef<char> data(bytes.data(), bytes.size());
  return getChecked([&] { return parser.emitError(start); }, parser.getContext(),
                    data, align);
}

// The "0x" prefix is written only when there are bytes, because parse refuses it without digits.
// toHex gives two digits per byte, which keeps the length even.
void AlignedBytesAttr::print(AsmPrinter &printer) const {
  printer << "<\"";
  if (!getData().empty())
    printer << "0x"
            << llvm::toHex(llvm::StringRef(getData().data(), getData().size()));
  printer << "\", align " << getAlign() << '>';
}

//===----------------------------------------------------------------------===//
// Devices and signatures
//===----------------------------------------------------------------------===//

static std::string formatDeviceReference(DeviceRefAttr ref) {
  return formatDeviceRef(ref.getLabel(), ref.getId());
}

// Holds two rules: no device reference occurs twice, and the host's reference is among them. An
// empty collection therefore fails, as it cannot contain the host.
LogicalResult
DeviceSpecCollectionAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 DeviceRefAttr host,
                                 llvm::ArrayRef<DeviceSpecAttr> devices) {
  // Attributes are uniqued in their context, so comparing pointers is enough to find equal
  // references.
  llvm::SmallPtrSet<Attribute, 8> seen;
  for (DeviceSpecAttr device : devices)
    if (!seen.insert(device.getRef()).second)
      return emitError() << "#V.device_spec_collection contains duplicate device "
                            "specs for the device reference '"
                         << formatDeviceReference(device.getRef()) << "'.";
  if (!seen.contains(host))
    return emitError() << "#V.device_spec_collection does not contain a device "
                          "spec with the host device reference '"
                       << formatDeviceReference(host) << "'.";
  return success();
}

/// The devices of a collection, each written by its body: "[" specs "]".
/// The collection is checked here, when it is read.
static ParseResult parseDeviceSpecs(AsmParser &parser,
                                    SmallVector<DeviceSpecAttr> &devices,
                                    DeviceRefAttr host) {
  SMLoc start = parser.getCurrentLocation();
  if (parser.parseLSquare())
    return failure();
  // "[]" is accepted as syntax, but the check at the end still rejects it for lacking the host.
  if (failed(parser.parseOptionalRSquare())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          // Calling the class's own parse reads only the body, without the attribute's prefix;
          // printDeviceSpecs matches this by calling print on each device.
          auto device = llvm::dyn_cast_or_null<DeviceSpecAttr>(
              DeviceSpecAttr::parse(parser, Type()));
          if (!device)
            return failure();
          devices.push_back(device);
          return success();
        }) ||
        parser.parseRSquare())
      return failure();
  }
  // The host must already have been parsed by the caller, since it is compared here. Errors point
  // at the opening bracket.
  return DeviceSpecCollectionAttr::verify(
      [&] { return parser.emitError(start); }, host, devices);
}

static void printDeviceSpecs(AsmPrinter &printer,
                             ArrayRef<DeviceSpecAttr> devices, DeviceRefAttr) {
  printer << '[';
  llvm::interleaveComma(devices, printer,
                        [&](DeviceSpecAttr device) { device.print(printer); });
  printer << ']';
}

LogicalResult
InOutSignatureAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           llvm::StringRef signature) {
  // Stops at the first character outside the four accepted ones and reports its zero-based
  // position: "iixo" is invalid at operand 2. An empty signature is valid.
  for (size_t position = 0; position < signature.size(); ++position) {
    char c = signature[position];
    if (c != 'i' && c != 'm' && c != 'o' && c != '.')
      return emitError() << "invalid #V.inout_sig at operand " << position << ".";
  }
  return success();
}

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/target/VAttributes.cpp.inc"

// The generated file is included a second time under another macro, now yielding the list of
// classes as template arguments instead of their definitions.
void VDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/target/VAttributes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Accessors of the hand-written storages
//===----------------------------------------------------------------------===//

llvm::Triple TargetInfoAttr::getTriple() const { return getImpl()->triple; }
// The accessors from here on that return a StringRef, ArrayRef or reference point into the
// attribute's storage, which lives as long as the context, so they may outlast the attribute
// handle.
llvm::StringRef TargetInfoAttr::getArch() const { return getImpl()->arch; }
llvm::StringRef TargetInfoAttr::getFeatures() const { return getImpl()->features; }
const DataLayout &TargetInfoAttr::getDataLayout() const {
  return getImpl()->data_layout;
}
llvm::Reloc::Model TargetInfoAttr::getRelocationModel() const {
  return getImpl()->relocation_model;
}
int64_t TargetInfoAttr::getSimdBitWidth() const { return getImpl()->simd_bit_width; }
// No value differs from a width of 0; the bytecode keeps them apart with a presence bit before the
// number.
std::optional<int64_t> TargetInfoAttr::getIndexBitWidth() const {
  return getImpl()->index_bit_width;
}
llvm::StringRef TargetInfoAttr::getTuneCpu() const { return getImpl()->tune_cpu; }
llvm::StringRef TargetInfoAttr::getAcceleratorArch() const {
  return getImpl()->accelerator_arch;
}
llvm::ArrayRef<char> AlignedBytesAttr::getData() const { return getImpl()->data; }
// At most kMaxAlignedBytesAlignment, but not necessarily a power of two: verify lets 24 through,
// so callers that allocate with this value must allow for that.
uint64_t AlignedBytesAttr::getAlign() const { return getImpl()->align; }
