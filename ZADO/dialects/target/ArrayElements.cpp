//===- ArrayElements.cpp - Arrays of scalar constants as raw bytes --------===//
//
// Each element occupies ceil(width / 8) bytes, little-endian, with no padding
// between elements: the compact constant form the folders and lowerings
// exchange and that bytecode stores.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/target/RawBytes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MathExtras.h"

using namespace V;
using namespace mlir;

//===----------------------------------------------------------------------===//
// Element encoding
//===----------------------------------------------------------------------===//

static bool isElementType(Type type) {
  // Complex, vector and other types are refused. An i0 integer passes here, so its zero width has
  // to be caught separately, as PrimitiveArrayAttr::verify does.
  return llvm::isa<IntegerType, IndexType, FloatType>(type);
}

/// The element width W in bits: 64 for index.
static unsigned getElementBitWidth(Type type) {
  if (llvm::isa<IndexType>(type))
    return 64;
  if (auto integer = llvm::dyn_cast<IntegerType>(type))
    return integer.getWidth();
  if (auto floatType = llvm::dyn_cast<FloatType>(type))
    return floatType.getWidth();
  // Types outside the three kinds yield 0, the same as i0, so code that divides by the derived
  // byte size has to test for zero first.
  return 0;
}

// Rounds the width up to whole bytes: i1 takes 1, i17 takes (17 + 7) / 8 = 3, f80 takes 10 and
// index takes 8. Writers and readers both take the element stride from here, so a change alters
// the stored form as well as every offset computed in loadValue.
uint64_t V::getElementByteSize(Type elementType) {
  return (uint64_t(getElementBitWidth(elementType)) + 7) / 8;
}

/// Appends the low \p byteSize bytes of \p value, little-endian.
static void appendValue(llvm::SmallVectorImpl<char> &bytes, const llvm::APInt &value,
                        uint64_t byteSize) {
  // Resizing first gives every extracted byte a valid bit range and fills the padding bits of a
  // W-bit value with zeros. An i12 value 0xABC with byteSize 2 becomes 0x0ABC and is stored as BC
  // 0A.
  llvm::APInt wide = value.zextOrTrunc(byteSize * 8);
  for (uint64_t i = 0; i < byteSize; ++i)
    bytes.push_back(static_cast<char>(wide.extractBitsAsZExtValue(8, i * 8)));
}

/// Loads element \p index of \p data as a W-bit integer.
static llvm::APInt loadValue(llvm::ArrayRef<char> data, Type elementType,
                             uint64_t index) {
  uint64_t byteSize = getElementByteSize(elementType);
  // The value is assembled at the full stored width because the bytes may carry more bits than W.
  // For i12, BC 0A gives 0x0ABC in 16 bits, and the final trunc drops the four padding bits to
  // leave 0xABC. The caller keeps index below the element count, as the bytes are read directly.
  llvm::APInt value(byteSize * 8, 0);
  for (uint64_t i = 0; i < byteSize; ++i)
    value.insertBits(static_cast<uint8_t>(data[index * byteSize + i]), i * 8, 8);
  return value.trunc(getElementBitWidth(elementType));
}

// Reinterprets the stored bits and converts nothing. APFloat requires an integer exactly as wide
// as its semantics, which the truncation to W in loadValue provides.
static llvm::APFloat loadFloat(llvm::ArrayRef<char> data, FloatType type,
                               uint64_t index) {
  return llvm::APFloat(type.getFloatSemantics(), loadValue(data, type, index));
}

// Parses one literal and appends its encoding to bytes, so the comma-separated list callbacks
// build the whole buffer in source order. For example, 300 parsed as i8 is 0x12C, is cut to 0x2C
// and reads back as 44.
static ParseResult parseElementValue(AsmParser &parser, Type elementType,
                                     llvm::SmallVectorImpl<char> &bytes) {
  uint64_t byteSize = getElementByteSize(elementType);
  if (auto floatType = llvm::dyn_cast<FloatType>(elementType)) {
    Attribute attr;
    SMLoc loc = parser.getCurrentLocation();
    // Passing the element type makes the literal take that type's semantics, so the bit pattern
    // appended below already has the element width. Another kind of attribute also parses here,
    // hence the FloatAttr check.
    if (parser.parseAttribute(attr, floatType))
      return failure();
    auto floatAttr = llvm::dyn_cast<FloatAttr>(attr);
    if (!floatAttr)
      return parser.emitError(loc, "invalid kind of attribute specified");
    appendValue(bytes, floatAttr.getValue().bitcastToAPInt(), byteSize);
    return success();
  }
  SMLoc loc = parser.getCurrentLocation();
  llvm::APInt value;
  // Keywords are tried before integers because parseOptionalInteger would not consume them, and
  // the optional forms leave the token in place when they do not match.
  if (succeeded(parser.parseOptionalKeyword("true"))) {
    value = llvm::APInt(1, 1);
  } else if (succeeded(parser.parseOptionalKeyword("false"))) {
    value = llvm::APInt(1, 0);
  } else {
    OptionalParseResult result = parser.parseOptionalInteger(value);
    // No value means that no integer literal was found and nothing has been reported yet, so the
    // diagnostic is issued here. A failed result below was already reported by the parser.
    if (!result.has_value())
      return parser.emitError(loc, "expected integer value");
    if (failed(*result))
      return failure();
  }
  // Literals that do not fit are truncated, as the element width demands.
  appendValue(bytes, value.sextOrTrunc(getElementBitWidth(elementType)), byteSize);
  return success();
}

// Writes values in the form parseElementValue reads. The count comes from the caller, and data
// must hold at least that many encoded elements.
static void printElementValues(AsmPrinter &printer, llvm::ArrayRef<char> data,
                               Type elementType, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    if (i)
      printer << ", ";
    if (auto floatType = llvm::dyn_cast<FloatType>(elementType)) {
      printer.printFloat(loadFloat(data, floatType, i));
      continue;
    }
    llvm::APInt value = loadValue(data, elementType, i);
    // One-bit integers are handled before the decimal path, where a set signless bit would print
    // as -1.
    if (elementType.isInteger(1)) {
      printer << (value.isOne() ? "true" : "false");
      continue;
    }
    // Signless integers and index print as signed: the byte FF gives -1 for i8 but 255 for ui8.
    // Either text parses back to the same byte.
    bool isUnsigned = elementType.isUnsignedInteger();
    printer << llvm::toString(value, 10, /*Signed=*/!isUnsigned);
  }
}

//===----------------------------------------------------------------------===//
// PrimitiveArrayAttr
//===----------------------------------------------------------------------===//

LogicalResult PrimitiveArrayAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                         Type elementType, llvm::ArrayRef<char> data) {
  if (!isElementType(elementType))
    return emitError() << "expected integer, index, or float element type";
  uint64_t byteSize = getElementByteSize(elementType);
  // This must precede the modulo below, which would otherwise divide by zero for i0.
  if (byteSize == 0)
    return emitError() << "zero-width element type unsupported";
  // Ten bytes of i32 leave 10 % 4 = 2 extra bytes and are refused. Empty data passes and denotes
  // an array without elements.
  if (uint64_t extra = data.size() % byteSize)
    return emitError() << "provided raw data has " << extra << " extra bytes";
  return success();
}

// Derives the count from the buffer length, since no separate count is consulted: 12 bytes of i32
// are 3 elements.
uint64_t PrimitiveArrayAttr::getNumElements() const {
  uint64_t byteSize = getElementByteSize(getElementType());
  return byteSize ? getData().size() / byteSize : 0;
}

// Accepts an element type alone, as in <i32>, for an empty array, or a type followed by a colon
// and values, as in <i32: 1, 2>. A null attribute signals failure after a diagnostic.
Attribute PrimitiveArrayAttr::parse(AsmParser &parser, Type) {
  SMLoc start = parser.getCurrentLocation();
  Type elementType;
  if (parser.parseLess())
    return {};
  if (parser.parseType(elementType)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_PrimitiveArrayAttr parameter 'elementType' "
                     "which is to be a `Type`");
    return {};
  }
  if (!isElementType(elementType)) {
    parser.emitError(parser.getCurrentLocation(),
                     "expected integer, index, or float element type");
    return {};
  }
  // The element type has to be known before this point, because it selects how each literal is
  // parsed and how many bytes it adds.
  llvm::SmallVector<char> bytes;
  if (succeeded(parser.parseOptionalColon())) {
    if (parser.parseCommaSeparatedList(
            [&] { return parseElementValue(parser, elementType, bytes); }))
      return {};
  }
  if (parser.parseGreater())
    return {};
  // The checked builder runs verify and reports at the start of the attribute, so a zero-width
  // type that passed isElementType is diagnosed here.
  return getChecked([&] { return parser.emitError(start); }, bytes, elementType);
}

void PrimitiveArrayAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printType(getElementType());
  // The colon is left out for empty data because the parser expects at least one value after it.
  if (!getData().empty()) {
    printer << ": ";
    printElementValues(printer, getData(), getElementType(), getNumElements());
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// ArrayElementsAttr
//===----------------------------------------------------------------------===//

ArrayElementsAttr ArrayElementsAttr::get(ShapedType type, llvm::ArrayRef<char> rawData) {
  // The other get overloads end here once they have encoded their values. The bytes must already
  // use the stride of getElementByteSize for the shape's element type.
  return get(type.getContext(),
             PrimitiveArrayAttr::get(rawData, type.getElementType()), type);
}

// Values are resized without sign extension. An 8-bit APInt holding -1 becomes 255 in an i32
// element, so negative values should arrive at the full element width.
ArrayElementsAttr ArrayElementsAttr::get(ShapedType type,
                                         llvm::ArrayRef<llvm::APInt> values) {
  uint64_t byteSize = getElementByteSize(type.getElementType());
  llvm::SmallVector<char> bytes;
  for (const llvm::APInt &value : values)
    appendValue(bytes, value, byteSize);
  return get(type, bytes);
}

ArrayElementsAttr ArrayElementsAttr::get(ShapedType type,
                                         llvm::ArrayRef<llvm::APFloat> values) {
  Type elementType = type.getElementType();
  unsigned width = getElementBitWidth(elementType);
  uint64_t byteSize = getElementByteSize(elementType);
  llvm::SmallVector<char> bytes;
  for (const llvm::APFloat &value : values) {
    // When the value's semantics are as wide as the element type, wide equals semanticsBits, no
    // shift takes place and the raw bit pattern is stored unchanged.
    llvm::APInt bits = value.bitcastToAPInt();
    if (!elementType.isBF16()) {
      unsigned semanticsBits = llvm::APFloat::getSizeInBits(value.getSemantics());
      unsigned wide = std::max(width, semanticsBits);
      bits = bits.zext(std::max(wide, bits.getBitWidth()));
      if (wide > semanticsBits)
        bits = bits.shl(wide - semanticsBits);
    }
    appendValue(bytes, bits, byteSize);
  }
  return get(type, bytes);
}

ArrayElementsAttr ArrayElementsAttr::get(ShapedType type,
                                         llvm::ArrayRef<int64_t> values) {
  llvm::SmallVector<char> bytes;
  for (int64_t value : values)
    appendValue(bytes, llvm::APInt(64, value, /*isSigned=*/true), 8);
  return get(type, bytes);
}

// Takes the count from the shape, unlike PrimitiveArrayAttr, which takes it from the bytes. A
// dynamic shape has no count and reports 0, so the value getters then return empty vectors.
uint64_t ArrayElementsAttr::getNumElements() const {
  ShapedType type = getType();
  if (!type.hasStaticShape())
    return 0;
  return type.getNumElements();
}

// The index is a flat position in the buffer and must be below the element count. IntegerAttr
// expects 64 bits for index types, which matches the width that loadValue uses for them.
Attribute ArrayElementsAttr::getElementAttr(uint64_t index) const {
  Type elementType = getType().getElementType();
  llvm::ArrayRef<char> data = getData().getData();
  if (auto floatType = llvm::dyn_cast<FloatType>(elementType))
    return FloatAttr::get(floatType, loadFloat(data, floatType, index));
  return IntegerAttr::get(elementType, loadValue(data, elementType, index));
}

// Does not test the element type: for floats it yields the raw bit patterns, such as 0x3F800000
// for an f32 of 1.0.
llvm::SmallVector<llvm::APInt> ArrayElementsAttr::getIntValues() const {
  Type elementType = getType().getElementType();
  llvm::SmallVector<llvm::APInt> values;
  for (uint64_t i = 0, e = getNumElements(); i < e; ++i)
    values.push_back(loadValue(getData().getData(), elementType, i));
  return values;
}

llvm::SmallVector<llvm::APFloat> ArrayElementsAttr::getFloatValues() const {
  // The cast asserts on a non-float element type, so callers establish the kind first, for
  // instance with isFloatArrayElements.
  auto floatType = llvm::cast<FloatType>(getType().getElementType());
  llvm::SmallVector<llvm::APFloat> values;
  for (uint64_t i = 0, e = getNumElements(); i < e; ++i)
    values.push_back(loadFloat(getData().getData(), floatType, i));
  return values;
}

AlignedBytesType ArrayElementsAttr::getAlignedBytesType() const {
  // A type that is already aligned bytes is returned as it is, which keeps its own alignment
  // instead of deriving one from the element size.
  if (auto type = llvm::dyn_cast<AlignedBytesType>(getType()))
    return type;
  uint64_t byteSize = getElementByteSize(getType().getElementType());
  // The alignment is the element size rounded up to a power of two. Five i24 elements of 3 bytes
  // each give a size of 15 and an alignment of 4.
  return AlignedBytesType::get(getContext(), byteSize * getNumElements(),
                               byteSize ? llvm::PowerOf2Ceil(byteSize) : 0);
}

// The shaped type comes from the caller and not from the text between the brackets, and a null
// type is reported like an unshaped one.
Attribute ArrayElementsAttr::parse(AsmParser &parser, Type type) {
  auto shapedType = llvm::dyn_cast_or_null<ShapedType>(type);
  if (!shapedType) {
    parser.emitError(parser.getCurrentLocation(), "expected a shaped type");
    return {};
  }
  Type elementType = shapedType.getElementType();
  if (!isElementType(elementType)) {
    parser.emitError(parser.getCurrentLocation(),
                     "expected integer, index, or float element type");
    return {};
  }
  llvm::SmallVector<char> bytes;
  if (parser.parseLess())
    return {};
  // An immediate closing bracket is consumed here and means no elements; otherwise the list branch
  // has to consume the bracket itself.
  if (failed(parser.parseOptionalGreater())) {
    if (parser.parseCommaSeparatedList(
            [&] { return parseElementValue(parser, elementType, bytes); }) ||
        parser.parseGreater())
      return {};
  }
  // Must come before the count comparison, because getNumElements on a shaped type requires a
  // static shape.
  if (!shapedType.hasStaticShape()) {
    parser.emitError(parser.getCurrentLocation(),
                     "shaped type must have static shape");
    return {};
  }
  uint64_t byteSize = getElementByteSize(elementType);
  uint64_t count = byteSize ? bytes.size() / byteSize : 0;
  // Each element has to be spelled out, as one value is not spread over the shape: three values
  // for tensor<4xi32> give 12 / 4 = 3, which differs from 4 and is an error. A rank-0 tensor needs
  // exactly one value.
  if (static_cast<uint64_t>(shapedType.getNumElements()) != count) {
    parser.emitError(parser.getCurrentLocation(), "attribute type indicates ")
        << shapedType.getNumElements() << " elements, but array has " << count;
    return {};
  }
  return ArrayElementsAttr::get(shapedType, bytes);
}

void ArrayElementsAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // The count is that of the stored bytes, so printing does not depend on the shape being static.
  printElementValues(printer, getData().getData(), getType().getElementType(),
                     getData().getNumElements());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

bool V::isIntegerArrayElements(Attribute attr) {
  // A null attribute, or one of another kind, gives a null result here and the query answers
  // false. The two queries below work alike, and index elements do not count as integers.
  auto elements = llvm::dyn_cast_or_null<ArrayElementsAttr>(attr);
  return elements && llvm::isa<IntegerType>(elements.getType().getElementType());
}

bool V::isFloatArrayElements(Attribute attr) {
  auto elements = llvm::dyn_cast_or_null<ArrayElementsAttr>(attr);
  return elements && llvm::isa<FloatType>(elements.getType().getElementType());
}

bool V::isIndexArrayElements(Attribute attr) {
  auto elements = llvm::dyn_cast_or_null<ArrayElementsAttr>(attr);
  return elements && llvm::isa<IndexType>(elements.getType().getElementType());
}

DenseElementsAttr V::getDenseElementsFromRawBytes(MLIRContext *,
                                                  ShapedType type,
                                                  ArrayRef<char> bytes) {
  // Index elements are refused along with dynamic shapes, since isIntOrFloat does not cover index.
  // A null result tells the caller that no conversion took place.
  if (!type.hasStaticShape() || !type.getElementType().isIntOrFloat())
    return {};
  // Raw buffers hold whole bytes per element, bits for i1.
  unsigned width = type.getElementType().getIntOrFloatBitWidth();
  // Ten i1 elements need ceil(10 / 8) = 2 bytes, while ten i17 elements need 10 * 3 = 30. The size
  // must match exactly before the buffer is handed on.
  uint64_t expected = width == 1 ? llvm::divideCeil(type.getNumElements(), 8)
                                 : type.getNumElements() * llvm::divideCeil(width, 8);
  if (bytes.size() != expected)
    return {};
  return DenseElementsAttr::getFromRawBuffer(type, bytes);
}
