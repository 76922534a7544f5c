//===- ZADOLowering.h - Pieces of lower-zado-to-llvm ------------*- C++ -*-===//
//
// The conversion patterns of lower-zado-to-llvm and the translation of a
// function's source-level LLVM attributes, shared by the pass, the function
// conversion and tests. Kept apart from Passes.h so that users of the pass
// do not pull in the conversion framework's types.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_ZADOLOWERING_H
#define ZADO_LOWERING_ZADOLOWERING_H

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "mlir/Support/LLVM.h"

namespace llvm {
class Triple;
} // namespace llvm

namespace mlir {
class Block;
class ConversionPatternRewriter;
class ConversionTarget;
class FlatSymbolRefAttr;
class OpBuilder;
class RewritePatternSet;
class RewriterBase;
class SymbolTable;
namespace LLVM {
class CallOp;
class LLVMFuncOp;
} // namespace LLVM
} // namespace mlir

namespace V::ZADO {

class CallOp;
class FuncType;
class MemoryGlobalTable;
enum class TailKind : uint32_t;
class ZADOToLLVMTypeConverter;

/// The argument attribute names the pass makes once, in this order:
/// `llvm.noalias`, `llvm.noundef`, `llvm.nonnull`.
struct ArgAttrNames {
  mlir::StringAttr noAlias, noUndef, nonNull;
};

/// An LLVM array of no elements or of empty elements, or a struct whose
/// members are all empty (a struct of none included): a value of it carries
/// nothing and is not passed.
bool isEmptyLLVMType(mlir::Type type);

/// How the call and function patterns see the module's symbols. Calls look
/// their callee up in `symbols`, or, where `cabiCallees` is given, find
/// whether it takes the C calling convention in that set of names instead;
/// the function conversion keeps `symbols` up to date unless it is null (a
/// conversion of functions taken out of their module, which puts them back
/// in the table itself).
struct ZADOSymbolAccess {
  mlir::SymbolTable *symbols = nullptr;
  const llvm::DenseSet<mlir::StringAttr> *cabiCallees = nullptr;
};

/// The patterns of lower-zado-to-llvm in their order, each with benefit 1.
/// The constant patterns share \p globals and set \p constantFailed when a
/// constant does not lower, reported where \p constantLocs (if given) says,
/// else at getFailedConstantLoc. Where \p forwardTarget (the conversion's
/// target) is given, the constant and call patterns hand their index
/// results on (forwardLoweredIndexResults).
void populateLowerZADOToLLVMPatterns(
    mlir::RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    ZADOSymbolAccess symbols, const ArgAttrNames *argAttrNames,
    MemoryGlobalTable &globals, bool &constantFailed,
    const llvm::DenseMap<mlir::Operation *, mlir::Location> *constantLocs,
    const mlir::ConversionTarget *forwardTarget = nullptr);

/// Patterns of index.add, index.sub and index.mul that lower them as MLIR's
/// index patterns do, tried first, handing their results on as
/// forwardLoweredIndexResults does.
void populateIndexArithForwardingPatterns(
    mlir::RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    const mlir::ConversionTarget *forwardTarget);

/// Whether \p user, an operation lower-zado-to-llvm converts by \p target,
/// reads its operands only through the values the conversion hands its
/// pattern: zado calls and returns, and the index operations and pop stores
/// \p target does not make legal. Such a user may be given an operand of
/// the lowered type in place of its old one.
bool convertsThroughAdaptor(mlir::Operation *user,
                            const mlir::ConversionTarget &target);

/// Whether every user of \p value is in \p block and converts through the
/// adaptor (convertsThroughAdaptor): \p value may then be given the lowered
/// type in place.
bool isForwardedInBlock(mlir::Value value, mlir::Block *block,
                        const mlir::ConversionTarget &target);

/// Before \p op is replaced by \p newValues in a conversion without
/// rollback: each index result of \p op that is replaced by a value of the
/// converted index type is handed straight to those of its users in the
/// same block that the conversion is still to convert by a pattern reading
/// its operands only through the values the conversion hands it: zado
/// calls and returns, and the index operations and pop stores \p target
/// does not make legal. Such a user is handed that value all the same,
/// from behind the cast the conversion would put in the result's place;
/// the cast is then made only for the users left, and not at all where
/// none is. Nothing is done with rollback, where the IR changes only at the
/// end, or without \p target.
void forwardLoweredIndexResults(mlir::ConversionPatternRewriter &rewriter,
                                const ZADOToLLVMTypeConverter &converter,
                                const mlir::ConversionTarget *target,
                                mlir::Operation *op,
                                mlir::ValueRange newValues);

/// Where a constant that does not lower is reported: its own location, or,
/// when that is unknown (constants made by the compiler), that of its first
/// user that has one, so the message points at source.
mlir::Location getFailedConstantLoc(mlir::Operation *op);

/// The LLVM tail-call kind of a zado call's tail kind; `none` leaves the
/// call's default.
void setLLVMTailCallKind(mlir::LLVM::CallOp call, TailKind kind);

/// The llvm.call that \p op, a zado call of \p symbol that does not take
/// the C calling convention, lowers to, made at \p builder's insertion
/// point: of \p operands, the lowered operands of \p op (those of an empty
/// type are left out), returning \p resultTypes, the packed type of its
/// results or none.
mlir::LLVM::CallOp createPlainCall(mlir::OpBuilder &builder,
                                   const ZADOToLLVMTypeConverter &converter,
                                   CallOp op, mlir::FlatSymbolRefAttr symbol,
                                   mlir::TypeRange resultTypes,
                                   mlir::ValueRange operands);

/// Replaces \p op, a call of \p args returning \p resultType (the packed
/// type of its results; null for none), by a call that passes and returns
/// them as C does: of the function \p callee or, when it is null, of the
/// function pointer \p calleePointer.
void replaceWithCABICall(mlir::RewriterBase &rewriter,
                         const ZADOToLLVMTypeConverter &converter,
                         mlir::Operation *op, mlir::FlatSymbolRefAttr callee,
                         mlir::Value calleePointer, mlir::ValueRange args,
                         mlir::Type resultType, TailKind tailKind,
                         bool markFPMath);

/// In a conversion without rollback by \p target: each index argument of
/// \p entry, a function's entry block, whose every user is in \p entry and
/// converts through the adaptor takes the lowered index type in place. The
/// signature conversion then maps it to the new argument directly, rather
/// than through a cast that those users' patterns would only look through
/// and that is erased, unused, at the end. What the patterns see is the
/// same.
void lowerForwardedIndexArguments(mlir::Block &entry,
                                  const ZADOToLLVMTypeConverter &converter,
                                  const mlir::ConversionTarget &target);

/// zado.func to llvm.func, keeping \p symbols (when given) up to date. In a
/// conversion without rollback by \p forwardTarget (when given), the
/// function's index arguments are lowered as lowerForwardedIndexArguments
/// says before the signature conversion.
void populateZADOFuncConversionPattern(
    mlir::RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    mlir::SymbolTable *symbols, const ArgAttrNames *argAttrNames,
    const mlir::ConversionTarget *forwardTarget = nullptr);

/// A triple whose text begins with "air64".
bool isAir64Triple(llvm::StringRef triple);
/// NVPTX, AMDGPU or an air64 triple: exported functions become kernels.
bool isGPUTarget(const llvm::Triple &triple);

/// The argument and result attributes that applyLLVMMetadata gave the
/// functions of one type, argument metadata and kind (kernel or not), to
/// be given again: with the same names, converter and target they are the
/// same for every such function, and most functions of a module share
/// their type. Only attributes given without an error are kept.
struct LLVMArgAttrsMemo {
  struct Entry {
    mlir::ArrayAttr argAttrs;
    /// Null for a single result without attributes.
    mlir::ArrayAttr resultAttrs;
    /// Whether the type has a single result, whose attributes are set.
    bool singleResult = false;
  };
  llvm::DenseMap<std::tuple<mlir::Type, mlir::Attribute, unsigned>, Entry>
      entries;
};

/// Translates a function's LLVM metadata (from `@__llvm_metadata` and earlier
/// passes) and its argument conventions into properties, `passthrough`
/// entries and argument and result attributes of \p function. On failure one
/// error has been emitted at the function. With \p memo, the argument and
/// result attributes are looked up there first and kept there; a memo is
/// used with one set of names, one converter and one target.
mlir::LogicalResult
applyLLVMMetadata(mlir::LLVM::LLVMFuncOp function, FuncType funcType,
                  mlir::DictionaryAttr metadata, mlir::ArrayAttr argMetadata,
                  const ArgAttrNames &argAttrNames,
                  const ZADOToLLVMTypeConverter &converter,
                  TargetInfoAttr target, LLVMArgAttrsMemo *memo = nullptr);

} // namespace V::ZADO

#endif // ZADO_LOWERING_ZADOLOWERING_H
