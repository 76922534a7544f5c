//===- VTypes.cpp - Types of the target description dialect ---------------===//
//
// Syntax, verification and shaped-type answers of !V.array and
// !V.aligned_bytes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace V;
using namespace mlir;

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/target/VTypes.cpp.inc"

void VDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/target/VTypes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// ArrayType
//===----------------------------------------------------------------------===//

LogicalResult ArrayType::verify(function_ref<InFlightDiagnostic()> emitError,
                                int64_t size, Type elementType) {
  if (size < 0)
    return emitError() << "invalid array size: " << size;
  return success();
}

ShapedType ArrayType::cloneWith(std::optional<llvm::ArrayRef<int64_t>> shape,
                                Type elementType) const {
  int64_t size = shape && !shape->empty() ? shape->front() : getSize();
  return ArrayType::get(size, elementType);
}

llvm::ArrayRef<int64_t> ArrayType::getShape() const {
  return llvm::ArrayRef<int64_t>(getImpl()->size);
}

Type ArrayType::parse(AsmParser &parser) {
  SMLoc start = parser.getCurrentLocation();
  SmallVector<int64_t, 2> dimensions;
  if (parser.parseLess() ||
      parser.parseDimensionList(dimensions, /*allowDynamic=*/false,
                                /*withTrailingX=*/true))
    return {};
  if (dimensions.size() != 1) {
    parser.emitError(parser.getCurrentLocation(), "expected a single dimension");
    return {};
  }
  Type elementType;
  if (parser.parseType(elementType)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_ArrayType parameter 'elementType' which "
                     "is to be a `Type`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(start); }, dimensions.front(),
                    elementType);
}

void ArrayType::print(AsmPrinter &printer) const {
  printer << '<' << getSize() << 'x';
  printer.printType(getElementType());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// AlignedBytesType
//===----------------------------------------------------------------------===//

Type AlignedBytesType::getElementType() const {
  return IntegerType::get(getContext(), 8, IntegerType::Unsigned);
}

llvm::ArrayRef<int64_t> AlignedBytesType::getShape() const {
  // The size is stored unsigned; a shape holds the same bits signed.
  return llvm::ArrayRef<int64_t>(reinterpret_cast<const int64_t *>(&getImpl()->size), 1);
}

Type AlignedBytesType::parse(AsmParser &parser) {
  uint64_t size, align;
  if (parser.parseLess())
    return {};
  if (parser.parseInteger(size)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_AlignedBytesType parameter 'size' which "
                     "is to be a `uint64_t`");
    return {};
  }
  if (parser.parseComma() || parser.parseKeyword("align"))
    return {};
  if (parser.parseInteger(align)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse V_AlignedBytesType parameter 'align' which "
                     "is to be a `uint64_t`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return AlignedBytesType::get(parser.getContext(), size, align);
}

void AlignedBytesType::print(AsmPrinter &printer) const {
  printer << '<' << getSize() << ", align " << getAlign() << '>';
}
