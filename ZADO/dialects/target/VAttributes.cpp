//===- VAttributes.cpp - Attributes of the target description dialect ----===//
//
// Registration, syntax and verification of the list, aligned-bytes, device and
// signature attributes. The target description and array data have files of
// their own (TargetInfo.cpp, ArrayElements.cpp).
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/AttributeStorages.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/TargetDescription.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/SmallSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/MathExtras.h"

using namespace V;
using namespace mlir;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/target/VAttributes.cpp.inc"

void VDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/target/VAttributes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

namespace {

/// Parses `[` elements `]`; \p message names the attribute when the elements
/// cannot be read.
template <typename ElementT>
FailureOr<SmallVector<ElementT>>
parseBracketedList(AsmParser &parser, llvm::StringRef message,
                   llvm::function_ref<ParseResult(ElementT &)> parseElement) {
  SmallVector<ElementT> elements;
  if (parser.parseLSquare())
    return failure();
  if (succeeded(parser.parseOptionalRSquare()))
    return elements;
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        ElementT element;
        if (parseElement(element))
          return failure();
        elements.push_back(element);
        return success();
      })) {
    parser.emitError(parser.getCurrentLocation(), message);
    return failure();
  }
  if (parser.parseRSquare())
    return failure();
  return elements;
}

template <typename AttrT, typename ElementT>
Attribute parseAttrList(AsmParser &parser, llvm::StringRef message) {
  auto elements = parseBracketedList<ElementT>(
      parser, message,
      [&](ElementT &element) { return parser.parseAttribute(element); });
  if (failed(elements))
    return {};
  return AttrT::get(parser.getContext(), *elements);
}

template <typename RangeT>
void printAttrList(AsmPrinter &printer, RangeT elements) {
  printer << '[';
  llvm::interleaveComma(elements, printer,
                        [&](auto element) { printer.printAttribute(element); });
  printer << ']';
}

} // namespace

Attribute StringArrayAttr::parse(AsmParser &parser, Type) {
  return parseAttrList<StringArrayAttr, StringAttr>(
      parser, "failed to parse StringArrayAttr parameter 'value' which is to be "
              "a `::llvm::ArrayRef<StringAttr>`");
}
void StringArrayAttr::print(AsmPrinter &printer) const {
  printAttrList(printer, getValue());
}

Attribute SymbolRefArrayAttr::parse(AsmParser &parser, Type) {
  return parseAttrList<SymbolRefArrayAttr, SymbolRefAttr>(
      parser, "failed to parse V_SymbolRefArrayAttr parameter 'value' which is "
              "to be a `::llvm::ArrayRef<SymbolRefAttr>`");
}
void SymbolRefArrayAttr::print(AsmPrinter &printer) const {
  printAttrList(printer, getValue());
}

Attribute MultiLineStringAttr::parse(AsmParser &parser, Type) {
  return parseAttrList<MultiLineStringAttr, StringAttr>(
      parser, "failed to parse V_MultiLineStringAttr parameter 'value' which is "
              "to be a `::llvm::ArrayRef<StringAttr>`");
}
void MultiLineStringAttr::print(AsmPrinter &printer) const {
  printAttrList(printer, getValue());
}

Attribute TypeArrayAttr::parse(AsmParser &parser, Type) {
  auto elements = parseBracketedList<Type>(
      parser,
      "failed to parse V_TypeArrayAttr parameter 'value' which is to be a "
      "`::llvm::ArrayRef<Type>`",
      [&](Type &element) { return parser.parseType(element); });
  if (failed(elements))
    return {};
  return TypeArrayAttr::get(parser.getContext(), *elements);
}
void TypeArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer,
                        [&](Type type) { printer.printType(type); });
  printer << ']';
}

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

ShapedType AlignedBytesAttr::getType() const {
  MLIRContext *context = getContext();
  return ArrayType::get(
      static_cast<int64_t>(getData().size()),
      IntegerType::get(context, 8, IntegerType::Unsigned));
}

AlignedBytesType AlignedBytesAttr::getAlignedBytesType() const {
  return AlignedBytesType::get(getContext(), getData().size(), getAlign());
}

Attribute AlignedBytesAttr::parse(AsmParser &parser, Type) {
  SMLoc start = parser.getCurrentLocation();
  std::string text;
  if (parser.parseLess() || parser.parseString(&text))
    return {};
  std::string bytes;
  if (!text.empty()) {
    llvm::StringRef hex(text);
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
  if (!llvm::isPowerOf2_64(align)) {
    parser.emitError(start, "alignment must be a power of two.");
    return {};
  }
  llvm::ArrayRef<char> data(bytes.data(), bytes.size());
  return getChecked([&] { return parser.emitError(start); }, parser.getContext(),
                    data, align);
}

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

Attribute DeviceRefAttr::parse(AsmParser &parser, Type) {
  std::string label;
  uint64_t id;
  if (parser.parseLess())
    return {};
  if (parser.parseString(&label)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_DeviceRefAttr parameter 'label' which is "
                     "to be a `::llvm::StringRef`");
    return {};
  }
  if (parser.parseComma())
    return {};
  if (parser.parseInteger(id)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_DeviceRefAttr parameter 'id' which is to "
                     "be a `DeviceId`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return DeviceRefAttr::get(parser.getContext(), label, id);
}

void DeviceRefAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printString(getLabel());
  printer << ", " << getId() << '>';
}

namespace {
/// A value written in full (`#V.device_ref<...>`) or as its bare body.
template <typename AttrT>
FailureOr<AttrT> parseFullOrBare(AsmParser &parser) {
  Attribute attr;
  OptionalParseResult full = parser.parseOptionalAttribute(attr);
  if (full.has_value()) {
    if (failed(*full))
      return failure();
    if (auto typed = llvm::dyn_cast<AttrT>(attr))
      return typed;
    parser.emitError(parser.getCurrentLocation(),
                     "invalid kind of attribute specified");
    return failure();
  }
  auto bare = llvm::dyn_cast_or_null<AttrT>(AttrT::parse(parser, Type()));
  if (!bare)
    return failure();
  return bare;
}
} // namespace

Attribute DeviceSpecAttr::parse(AsmParser &parser, Type) {
  DeviceRefAttr ref;
  TargetInfoAttr target;
  if (parser.parseLess())
    return {};
  for (int entry = 0; entry < 2; ++entry) {
    if (entry && parser.parseComma())
      return {};
    llvm::StringRef name;
    if (parser.parseKeyword(&name)) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected a parameter name in struct");
      return {};
    }
    if (parser.parseEqual())
      return {};
    if (name == "ref" && !ref) {
      auto parsed = parseFullOrBare<DeviceRefAttr>(parser);
      if (failed(parsed)) {
        parser.emitError(parser.getCurrentLocation(),
                         "failed to parse V_DeviceSpecAttr parameter 'ref' which "
                         "is to be a `::V::DeviceRefAttr`");
        return {};
      }
      ref = *parsed;
    } else if (name == "target" && !target) {
      auto parsed = parseFullOrBare<TargetInfoAttr>(parser);
      if (failed(parsed)) {
        parser.emitError(parser.getCurrentLocation(),
                         "failed to parse V_DeviceSpecAttr parameter 'target' "
                         "which is to be a `::V::TargetInfoAttr`");
        return {};
      }
      target = *parsed;
    } else {
      parser.emitError(parser.getCurrentLocation(),
                       "duplicate or unknown struct parameter name: ")
          << name;
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return DeviceSpecAttr::get(parser.getContext(), ref, target);
}

void DeviceSpecAttr::print(AsmPrinter &printer) const {
  printer << "<ref = ";
  getRef().print(printer);
  printer << ", target = ";
  getTarget().print(printer);
  printer << '>';
}

LogicalResult
DeviceSpecCollectionAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 DeviceRefAttr host,
                                 llvm::ArrayRef<DeviceSpecAttr> devices) {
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

Attribute DeviceSpecCollectionAttr::parse(AsmParser &parser, Type) {
  SMLoc start = parser.getCurrentLocation();
  if (parser.parseLess() || parser.parseKeyword("host") || parser.parseEqual())
    return {};
  auto host = parseFullOrBare<DeviceRefAttr>(parser);
  if (failed(host)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_DeviceSpecCollectionAttr parameter 'host' "
                     "which is to be a `::V::DeviceRefAttr`");
    return {};
  }
  if (parser.parseComma() || parser.parseKeyword("devices") ||
      parser.parseEqual() || parser.parseLSquare())
    return {};
  SmallVector<DeviceSpecAttr> devices;
  if (failed(parser.parseOptionalRSquare())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          auto device =
              llvm::dyn_cast_or_null<DeviceSpecAttr>(DeviceSpecAttr::parse(parser, Type()));
          if (!device)
            return failure();
          devices.push_back(device);
          return success();
        }) ||
        parser.parseRSquare())
      return {};
  }
  if (parser.parseGreater())
    return {};
  if (failed(verify([&] { return parser.emitError(start); }, *host, devices)))
    return {};
  return get(parser.getContext(), *host, devices);
}

void DeviceSpecCollectionAttr::print(AsmPrinter &printer) const {
  printer << "<host = ";
  getHost().print(printer);
  printer << ", devices = [";
  llvm::interleaveComma(getDevices(), printer,
                        [&](DeviceSpecAttr device) { device.print(printer); });
  printer << "]>";
}

LogicalResult
InOutSignatureAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           llvm::StringRef signature) {
  for (size_t position = 0; position < signature.size(); ++position) {
    char c = signature[position];
    if (c != 'i' && c != 'm' && c != 'o' && c != '.')
      return emitError() << "invalid #V.inout_sig at operand " << position << ".";
  }
  return success();
}

Attribute InOutSignatureAttr::parse(AsmParser &parser, Type) {
  SMLoc start = parser.getCurrentLocation();
  std::string signature;
  if (parser.parseLess())
    return {};
  if (parser.parseString(&signature)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_InOutSignatureAttr parameter 'signature' "
                     "which is to be a `::llvm::StringRef`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  if (failed(verify([&] { return parser.emitError(start); }, signature)))
    return {};
  return get(parser.getContext(), signature);
}

void InOutSignatureAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printString(getSignature());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Accessors of the hand-written storages
//===----------------------------------------------------------------------===//

llvm::Triple TargetInfoAttr::getTriple() const { return getImpl()->triple; }
llvm::StringRef TargetInfoAttr::getArch() const { return getImpl()->arch; }
llvm::StringRef TargetInfoAttr::getFeatures() const { return getImpl()->features; }
const DataLayout &TargetInfoAttr::getDataLayout() const {
  return getImpl()->data_layout;
}
llvm::Reloc::Model TargetInfoAttr::getRelocationModel() const {
  return getImpl()->relocation_model;
}
int64_t TargetInfoAttr::getSimdBitWidth() const { return getImpl()->simd_bit_width; }
std::optional<int64_t> TargetInfoAttr::getIndexBitWidth() const {
  return getImpl()->index_bit_width;
}
llvm::StringRef TargetInfoAttr::getTuneCpu() const { return getImpl()->tune_cpu; }
llvm::StringRef TargetInfoAttr::getAcceleratorArch() const {
  return getImpl()->accelerator_arch;
}
llvm::ArrayRef<char> AlignedBytesAttr::getData() const { return getImpl()->data; }
uint64_t AlignedBytesAttr::getAlign() const { return getImpl()->align; }
