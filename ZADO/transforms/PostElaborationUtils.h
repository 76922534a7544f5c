//===- PostElaborationUtils.h - Builders of the lowering passes -*- C++ -*-===//
//
// Small builders of the zado passes, most of them used by the lowering
// after elaboration: plain loads and stores (also for sroa and lower-lit),
// one-element stack slots, the constants that stand for removed values, and
// the recreation of an operation with other result types.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_POSTELABORATIONUTILS_H
#define ZADO_TRANSFORMS_POSTELABORATIONUTILS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/Value.h"
#include "llvm/ADT/SmallVector.h"

namespace mlir {
class OpBuilder;
class Operation;
} // namespace mlir

namespace V::ZADO {

class FuncOp;

/// The `#zado.symbol.constant` that names \p func with its type.
SymbolConstantAttr getSymbolConstantOf(FuncOp func);

/// A non-atomic, non-volatile load through \p pointer.
mlir::Value createPlainLoad(mlir::OpBuilder &builder, mlir::Location loc,
                            mlir::Value pointer);
/// A non-atomic, non-volatile store of \p value through \p pointer.
void createPlainStore(mlir::OpBuilder &builder, mlir::Location loc,
                      mlir::Value value, mlir::Value pointer);
/// A `pop.stack_allocation` of one element of \p pointerType's pointee.
mlir::Value createStackSlot(mlir::OpBuilder &builder, mlir::Location loc,
                            mlir::Type pointerType);
/// `zado.param.constant` of `#zado.none`.
mlir::Value createNoneConstant(mlir::OpBuilder &builder, mlir::Location loc);
/// `zado.param.constant` of a scalar boolean.
mlir::Value createBoolConstant(mlir::OpBuilder &builder, mlir::Location loc,
                               bool value);
/// `zado.param.constant` of \p value.
mlir::Value createParamConstant(mlir::OpBuilder &builder, mlir::Location loc,
                                mlir::TypedAttr value);
/// Converts \p value to the builtin `index` type through
/// `!zado.scalar<index>` unless it already is one.
mlir::Value castToIndex(mlir::OpBuilder &builder, mlir::Location loc,
                        mlir::Value value);

/// The width in bits of the discriminator of a variant of
/// \p numAlternatives alternatives.
unsigned getVariantDiscriminatorWidth(size_t numAlternatives);

/// The field types of a parameter pack: the as-written type of each type
/// element, the attribute type of any other element.
llvm::SmallVector<mlir::Type> getPackFieldTypes(StructType pack);

/// Inserts before \p op an operation of the same name, location, operands,
/// attributes and properties with \p resultTypes, and moves \p op's regions
/// into it. Uses of \p op are left to the caller.
mlir::Operation *recreateWithResultTypes(mlir::Operation *op,
                                         mlir::TypeRange resultTypes);

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_POSTELABORATIONUTILS_H
