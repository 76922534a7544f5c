//===- LITOwnership.h - What operations do to owned values -------*- C++ -*-===//
//
// The lifetime checker knows operations only through this classification:
// how an operation steers control, what it does to each operand and result
// (reads, consumes, initialises through a reference...), which origins it
// uses implicitly, and which values are worth tracking with what name.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITOWNERSHIP_H
#define ZADO_DIALECTS_LIT_LITOWNERSHIP_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/SmallVector.h"

namespace V::ZADO::LIT {

enum class OwnershipControl : uint8_t {
  Plain = 0,
  /// An operation the classification does not know: skipped.
  Opaque = 1,
  Exit = 2,
  Jump = 3,
  IfLike = 4,
  ElifLike = 5,
  LoopLike = 6,
  TryLike = 7,
};

enum class OperandEffect : uint8_t {
  Read,
  Consume,
  ReadRef,
  InitRef,
  MutateRef,
  ConsumeRef,
  MarkDestroyed,
};

enum class ResultEffect : uint8_t {
  NoEffect,
  DefinesOwned,
  InitializesRef,
  ConsumesRef,
  UninitRef,
  BorrowsRef,
};

struct OriginArgument {
  ::mlir::TypedAttr origin;
  ::mlir::Type type;
};

struct OwnershipEffects {
  ::llvm::SmallVector<std::pair<::mlir::Value, OperandEffect>, 4> operands;
  ::llvm::SmallVector<ResultEffect, 2> results;
  ::llvm::SmallVector<OriginArgument, 2> origins;
};

/// The control class of `op`; fills `effects` for the classes that have
/// any.
OwnershipControl getOwnershipEffects(::mlir::Operation *op,
                                     OwnershipEffects &effects);

/// What must hold for a tracked value at each exit of its function.
enum class TrackedValueKind : uint32_t {
  Owned = 0,
  Borrowed = 1,
  ResultSlot = 2,
  ErrorSlot = 3,
};

struct TrackedValueInfo {
  /// Null for a value that is not tracked.
  ::mlir::StringAttr name;
  bool inMemory = false;
  bool startsUninitialized = false;
  TrackedValueKind kind = TrackedValueKind::Owned;
  bool isInitializerSelf = false;
};

/// How the lifetime checker names and tracks `value`.
TrackedValueInfo describeTrackedValue(::mlir::Value value);

/// The function type (`!zado.func`) of a `lit.fn` or `lit.closure.init`;
/// null for other operations.
::mlir::Type getFunctionTypeOf(::mlir::Operation *op);

/// The reference a `!lit.ref` value was derived from: its storage root,
/// looking back through `zado.rebind`, `lit.ref.immut` and
/// `lit.ref.struct.ger`.
::mlir::Value getRefBaseValue(::mlir::Value value);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITOWNERSHIP_H
