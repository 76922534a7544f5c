//===- POPOps.h - Operations of the pop dialect ------------------*- C++ -*-===//
//
// The primitive operations, declared family by family, each family
// generated and defined in a translation unit of its own.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPOPS_H
#define ZADO_DIALECTS_POP_POPOPS_H

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPOpSupport.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/ComputeInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/CastInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace mlir {
class PatternRewriter;
class RewritePatternSet;
} // namespace mlir

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPArithOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPVectorOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPCastOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPAggregateOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPMemoryOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPGlobalOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPCallOps.h.inc"

namespace V::ZADO::POP {

/// Registers every operation family.
void registerPOPOperations(POPDialect *dialect);
void registerArithOps(POPDialect *dialect);
void registerVectorOps(POPDialect *dialect);
void registerCastOps(POPDialect *dialect);
void registerAggregateOps(POPDialect *dialect);
void registerMemoryOps(POPDialect *dialect);
void registerGlobalOps(POPDialect *dialect);
void registerCallOps(POPDialect *dialect);

/// The plain store right before \p load to the same pointer, whose value the
/// load reads; null when there is none or either access must happen as
/// written.
StoreOp getForwardingStore(LoadOp load);

/// Whether \p attr is an array of dictionaries.
bool isDictionaryArray(::mlir::Attribute attr);
/// The arguments of a call: parameter-pack structs stand for their elements.
::llvm::SmallVector<::mlir::Attribute, 6>
flattenPackArguments(::llvm::ArrayRef<::mlir::Attribute> operands);
/// Evaluates the LLVM intrinsic \p intrin on constant operands by LLVM's
/// constant folder; \p resultType is null for a call without result.
::V::InterpretResult interpretLLVMIntrinsic(::mlir::Operation *op, ::mlir::TypedAttr intrin,
                                            ::llvm::ArrayRef<::mlir::Attribute> operands,
                                            ::mlir::Type resultType,
                                            ::V::InterpreterBase &interpreter);

/// The result type of a stack or global allocation: the element type (a
/// type or a type-valued expression) and an optional address space.
::mlir::ParseResult parsePointeeType(::mlir::OpAsmParser &parser, ::mlir::Type &pointer);
void printPointeeType(::mlir::OpAsmPrinter &printer, ::mlir::Operation *,
                      ::mlir::Type pointer);

/// Copies \p len bytes between two interpreter pointers; overlapping
/// ranges copy as if through a buffer.
::V::InterpretResult interpretMemcpy(::mlir::Operation *op, ::mlir::Attribute dst,
                                     ::mlir::Attribute src, ::mlir::Attribute len,
                                     ::V::InterpreterBase &interpreter);

/// offset(array.gep(a, 0), n) as array.gep(a, n); fails when the base is no
/// element-0 address.
::llvm::LogicalResult mergeOffsetIntoArrayGEP(OffsetOp op,
                                              ::mlir::PatternRewriter &rewriter);

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPOPS_H
