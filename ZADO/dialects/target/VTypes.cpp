//===- VTypes.cpp - Types of the target description dialect ---------------===//
//
// Verification and shaped-type answers of !V.array and !V.aligned_bytes; their
// syntax is declared (VTypes.td).
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace V;
using namespace mlir;

/// The size of an array, written as MLIR writes a one-dimensional static
/// shape ("4x").
static ParseResult parseArraySize(AsmParser &parser, int64_t &size) {
  SmallVector<int64_t, 2> dimensions;
  if (parser.parseDimensionList(dimensions, /*allowDynamic=*/false,
                                /*withTrailingX=*/true))
    return failure();
  if (dimensions.size() != 1)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a single dimension");
  size = dimensions.front();
  return success();
}

static void printArraySize(AsmPrinter &printer, int64_t size) {
  printer << size << 'x';
}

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
