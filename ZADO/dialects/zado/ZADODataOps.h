//===- ZADODataOps.h - Struct, variant and body operations -----*- C++ -*-===//
//
// The struct value and field-pointer operations, the variant operations,
// zado.rebind, zado.return, zado.unreachable and zado.source_loc.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADODATAOPS_H
#define ZADO_DIALECTS_ZADO_ZADODATAOPS_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace V::ZADO {

/// The element of `structType` at `index`: the element type itself for a
/// concrete struct and a constant index, else a `!zado.param` type standing
/// for the unevaluated element.
Type getStructElementType(StructType structType, TypedAttr index);

/// The struct or variant constant of `type` holding the values; null when
/// they do not fit it (compile-time values need not have the types the
/// operations declare).
StructAttr getStructValue(::llvm::ArrayRef<TypedAttr> elements, Type type);
VariantAttr getVariantValue(TypedAttr payload, uint64_t index, Type type);

namespace detail {
/// The generated check of zado.struct.create: one operand per element of a
/// concrete struct, each of the element's type.
bool elementsMatchStruct(::mlir::Operation &op);
} // namespace detail

} // namespace V::ZADO

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADODataOps.h.inc"

namespace V::ZADO {
/// The value a chain of zado.rebind started from.
::mlir::Value stripRebindOps(::mlir::Value value);

/// The line, column and file name a zado.source_loc yields for `loc`: those
/// of the first file location inside it, or 0, 0 and `fallbackName` without
/// one.
::llvm::SmallVector<Attribute, 3>
getSourceLocValues(::mlir::MLIRContext *context,
                   std::optional<::mlir::Location> loc,
                   ::llvm::StringRef fallbackName);
/// The location `level` levels from the outermost call site inwards (call
/// sites themselves not counted); nothing when there are fewer.
std::optional<::mlir::Location> getInlinedSourceLoc(::mlir::Location loc,
                                                    uint64_t level);
} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADODATAOPS_H
