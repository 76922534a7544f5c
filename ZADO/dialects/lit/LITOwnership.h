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

#include <optional>

#include "ZADO/support/ir/KindSlots.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <array>
#include <cstdint>

namespace V::ZADO {
class MemSymbolTripleAttr;
} // namespace V::ZADO

namespace V::ZADO::LIT {

class ClosureInitOp;
class LoadConsumeOp;
class OwnershipMarkConsumedOp;
class OwnershipMarkDestroyedOp;
class OwnershipMarkInitializedOp;
class OwnershipUseOp;
class RefFromPointerOp;
class RefFromPointerREPLOp;

/// How an operation steers control, as the lifetime checker sees it.
enum class ControlRole : uint32_t {
  /// The operand uses and result kinds describe the operation.
  Described = 0,
  /// An operation the classification does not know: skipped.
  Other = 1,
  FunctionExit = 2,
  Jump = 3,
  If = 4,
  Elif = 5,
  Loop = 6,
  Try = 7,
};

/// What an operation does to one operand.
enum class OperandUse : uint32_t {
  ReadValue = 0,
  /// Moved from.
  ConsumeValue = 1,
  ReadMemory = 2,
  InitializeMemory = 3,
  /// Read, and may be changed.
  MutateMemory = 4,
  /// The value in memory is moved out, leaving it uninitialised.
  ConsumeMemory = 5,
  DestroyMemory = 6,
};

/// What a result is: no new tracked value, a new owned value, or memory
/// with its state where it is defined and the state required at its end.
enum class ResultKind : uint32_t {
  Untracked = 0,
  NewValue = 1,
  UninitToInit = 2,
  UninitToUninit = 3,
  InitToInit = 4,
  InitToUninit = 5,
};

struct OriginArgument {
  ::mlir::TypedAttr origin;
  ::mlir::Type type;
};

struct OwnershipEffects {
  ::llvm::SmallVector<std::pair<::mlir::Value, OperandUse>, 4> operands;
  ::llvm::SmallVector<ResultKind, 2> results;
  ::llvm::SmallVector<OriginArgument, 2> origins;
};

/// What the classification of many operations keeps from one to the next.
struct ClassificationMemo {
  /// The types of the callees that calls name, by callee attribute: a
  /// computed callee type depends on the attribute alone, and a function's
  /// walks meet the same few callees again and again.
  ::llvm::DenseMap<::mlir::Attribute, ::mlir::Type> calleeTypes;
  /// Which of the classification's cases the kinds of operation met lately
  /// fall in: the case depends on the kind alone, and finding it tests the
  /// kind against the cases one by one.
  ::V::KindSlots<uint8_t> kinds;
};

/// The control role of `op`; fills `effects` for the roles that have any.
/// With `memo`, a call's callee type and the case of the operation's kind
/// are looked up there first.
ControlRole classifyForLifetimes(::mlir::Operation *op,
                                OwnershipEffects &effects,
                                ClassificationMemo *memo = nullptr);

/// What must hold for a tracked value at each exit of its function.
enum class ValueOwnership : uint32_t {
  Owned = 0,
  Borrowed = 1,
  ResultSlot = 2,
  ErrorSlot = 3,
};

struct ValueDescription {
  /// Null for a value that is not tracked.
  ::mlir::StringAttr name;
  /// A `!lit.ref` whose contents are tracked, rather than a value.
  bool isMemory = false;
  /// Created in the body, or memory the body must initialise.
  bool uninitializedOnEntry = false;
  ValueOwnership ownership = ValueOwnership::Owned;
  /// The `self` an initialiser constructs.
  bool isInitializerSelf = false;
};

/// How the lifetime checker names and tracks `value`.
ValueDescription describeValue(::mlir::Value value);

/// The function type (`!zado.func`) of a `lit.fn` or `lit.closure.init`;
/// null for other operations.
::mlir::Type getFunctionTypeOf(::mlir::Operation *op);

/// The reference a `!lit.ref` value was derived from: its storage root,
/// looking back through `zado.rebind`, `lit.ref.immut` and
/// `lit.ref.struct.ger`.
::mlir::Value getRefBaseValue(::mlir::Value value);

/// One step of getRefBaseValue: the reference `value` views when it is made
/// by `zado.rebind`, `lit.ref.immut` or `lit.ref.struct.ger` (null when that
/// operation's operand was dropped), nothing for any other value.
std::optional<::mlir::Value> getViewedRef(::mlir::Value value);

/// The tracked value behind `value`: looking back through field
/// projections, rebinds and `lit.ref.immut`, the value the checker tracks;
/// null when that value is untracked, or when a field projection was
/// passed and the root is not tracked as memory.
::mlir::Value getTrackedRoot(::mlir::Value value);

/// The element values of the variadic pack passed as `operand`, in the
/// shapes the front end emits: a `lit.ref.pack.create`, or a variable
/// holding a `pop.array.create` (possibly behind a call that forwards it).
/// `origin` is set to the variable's origin, made immutable, when the pack
/// lives in a variable, else null. Other shapes give no elements.
::llvm::SmallVector<::mlir::Value, 4>
getPackElements(::mlir::Value operand, ::mlir::TypedAttr &origin);

//===----------------------------------------------------------------------===//
// Kinds of operations, values and attributes the classification tells apart
//===----------------------------------------------------------------------===//

RefFromPointerREPLOp getREPLResultRefDef(::mlir::Value value);
ClosureInitOp getClosureInitDef(::mlir::Value value);
LoadConsumeOp asLoadConsume(::mlir::Operation *op);
OwnershipUseOp asOwnershipUse(::mlir::Operation *op);
RefFromPointerOp asRefFromPointer(::mlir::Operation *op);
OwnershipMarkInitializedOp asMarkInitialized(::mlir::Operation *op);
OwnershipMarkDestroyedOp asMarkDestroyed(::mlir::Operation *op);
OwnershipMarkConsumedOp asMarkConsumed(::mlir::Operation *op);
MemSymbolTripleAttr asMemSymbolTriple(::mlir::Attribute attr);
bool isUnitAttr(::mlir::Attribute attr);
bool isRefType(::mlir::Type type);
/// `!zado.none`, integers and references: values with nothing to destroy.
bool isUntrackedType(::mlir::Type type);

/// Calls through the call interface, and `lit.call_indirect`.
bool isCallLike(::mlir::Operation *op);
/// The operations whose results are call results: those of `isCallLike`.
bool isCallResultProducer(::mlir::Operation *op);
/// `hlcf.if`, `hlcf.elif` and `zado.param.if`.
bool isIfLike(::mlir::Operation *op);
/// `hlcf.if` and `zado.param.if`, without `hlcf.elif`.
bool isIf(::mlir::Operation *op);
bool isElif(::mlir::Operation *op);
/// `lit.ref.struct.ger`, `zado.rebind` and `lit.ref.immut`: a new view of
/// memory that another reference tracks.
bool isReferenceProjection(::mlir::Operation *op);
bool isParamMaterialize(::mlir::Operation *op);
/// `zado.return`, `lit.error_return`, `zado.unreachable` and `hlcf.yield`.
bool isFunctionExit(::mlir::Operation *op);
bool isYield(::mlir::Operation *op);
/// `hlcf.break`, `hlcf.continue`, `lit.try.raise` and the parameter-loop
/// `break` and `continue`.
bool isJump(::mlir::Operation *op);
/// `hlcf.loop` and `zado.param.for`.
bool isLoop(::mlir::Operation *op);
bool isTry(::mlir::Operation *op);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITOWNERSHIP_H
