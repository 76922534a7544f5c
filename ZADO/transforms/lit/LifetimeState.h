//===- LifetimeState.h - Tracked values of check-lifetimes ------*- C++ -*-===//
//
// The lifetime checker follows every owned value of a function as a range
// of bits: one bit for a value in a register, and for a value in memory one
// bit per scalar field of its struct type plus a final "constructed" bit set
// only when the value is initialised as a whole. Both walks of the checker
// (forward for initialisation, backward for liveness) work on sets of these
// bits. This header holds the tracked values and the declaration queries
// they need; it is private to the checker.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_LIT_LIFETIMESTATE_H
#define ZADO_TRANSFORMS_LIT_LIFETIMESTATE_H

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOwnership.h"

#include "mlir/IR/Dominance.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace V::ZADO::LIT {

/// The declarations of a module that the checks of its functions ask
/// about; filled before any function is checked, then only read.
struct DeclarationIndex {
  struct StructEntry {
    StructDeclOp decl;
    /// The struct's `ImplicitlyDeletable` conformance, or null.
    ::mlir::Operation *deletable = nullptr;
  };
  ::llvm::DenseMap<::mlir::Attribute, StructEntry> structs;
  /// The functions by qualified reference (the last of a reference in walk
  /// order), only those that share their name with a copy initializer: the
  /// only functions looked up here.
  ::llvm::DenseMap<::mlir::Attribute, FnOp> functions;
  ::llvm::DenseMap<::mlir::Attribute, TraitDeclOp> traits;
  /// The `__del__` of `ImplicitlyDeletable`, or null.
  FnOp deletableDestructor;
};

/// What one worker knows about the declarations, with its own memo tables
/// (workers never share one, so no locks).
struct DeclLookupContext {
  explicit DeclLookupContext(const DeclarationIndex &index) : index(&index) {}

  const DeclarationIndex::StructEntry *lookupStruct(StructType type) const;
  unsigned getNumTrackedBits(::mlir::Type type);
  /// The bit offset of `field` inside a value of `type`, when known.
  std::optional<unsigned> getFieldOffset(::mlir::Type type,
                                         ::mlir::StringAttr field);
  /// The field of `type` that holds `bit`: its bit count, first bit and
  /// declaration, with the field type in this struct instance.
  struct FieldAtBit {
    unsigned numBits = 0;
    unsigned start = 0;
    StructFieldOp field;
    ::mlir::Type type;
  };
  std::optional<FieldAtBit> findFieldAtBit(StructType type, unsigned bit);
  /// The fields of a struct instance, in order, with their types.
  ::llvm::SmallVector<std::pair<StructFieldOp, ::mlir::Type>>
  getFields(StructType type);
  /// Whether a value of `type` in a register needs no tracking.
  bool isTrivialType(::mlir::Type type);

  const DeclarationIndex *index;
  ::llvm::DenseMap<::mlir::Type, unsigned> numBits;
  /// The struct types whose bits are being counted.
  ::llvm::DenseSet<::mlir::Type> countingBits;
  ::llvm::DenseMap<std::pair<::mlir::Type, ::mlir::Attribute>, unsigned>
      fieldOffsets;
  /// The origins that the parameters of a struct type name, by type: a
  /// type's answer depends on the type alone, and the same few struct types
  /// come back at every use of a value.
  ::llvm::DenseMap<::mlir::Type, ::llvm::SmallVector<::mlir::TypedAttr, 2>>
      paramOrigins;
  /// Whether a value of a type (not a reference) is a struct whose
  /// parameters name origins, so that it may view another value's content.
  ::llvm::DenseMap<::mlir::Type, bool> mayViewContent;
  /// findDestructor's answers for a function with no `where` facts, by
  /// type: without facts the answer depends on the type and the index
  /// alone, and most functions have none.
  ::llvm::DenseMap<::mlir::Type, ::mlir::Attribute> destructorsWithoutFacts;
  /// What the walks' classification of operations keeps.
  ClassificationMemo classification;
  /// Numbers the spill temporaries of one function.
  uint64_t destroyTemporaryCounter = 0;
};

struct TrackedValue {
  /// Null for entry 0, the reachability of the program point.
  ::mlir::Value value;
  unsigned firstBit = 0;
  unsigned endBit = 0;
  bool startsUninitialized = false;
  ValueOwnership kind = ValueOwnership::Owned;
  bool inMemory = false;
  bool isInitializerSelf = false;
  /// An error was reported about the value; none is reported again.
  bool diagnosed = false;
  bool used = false;
  ::mlir::Attribute debugVariable;
};

/// Where a resolution landed: index 0 means not tracked.
struct TrackedRange {
  unsigned index = 0;
  unsigned firstBit = 0;
  unsigned endBit = 0;
  bool inMemory = false;

  bool isTracked() const { return index != 0; }
};

/// The tracked values of one function.
class LifetimeState {
public:
  LifetimeState(DeclLookupContext &decls, ::mlir::Operation *function,
                bool extendTrivialDebugLifetimes)
      : decls(decls), function(function),
        extendTrivialDebugLifetimes(extendTrivialDebugLifetimes) {}

  /// Tracks `value` (none: the reachability entry) as `info` describes.
  void trackValue(::mlir::Value value, const ValueDescription &info,
                  ::mlir::Attribute debugVariable = {});
  TrackedRange lookup(::mlir::Value value, bool throughMemory);
  /// The tracked ranges an origin may designate where `at` uses it. Several
  /// declarations of one function can carry one origin name (temporaries of
  /// one nesting depth do); a use means the one that the reference
  /// `through` (when given) or the operands of `at` lead back to, else the
  /// last of them declared before it, or, without `at`, the last of the
  /// function. `inType`: the origin is a parameter of the type of a value
  /// that `at` defines.
  ::llvm::SmallVector<TrackedRange>
  collectOriginRanges(::mlir::TypedAttr origin, ::mlir::Operation *at = nullptr,
                      bool inType = false, ::mlir::Value through = {});
  /// The ranges one origin designates, with their types (none for a field
  /// that cannot be placed): one, or several temporaries of the origin's
  /// name that a returned reference may point into.
  ::llvm::SmallVector<std::pair<TrackedRange, ::mlir::Type>, 1>
  resolveOrigin(::mlir::TypedAttr origin, ::mlir::Operation *at = nullptr,
                bool inType = false, ::mlir::Value through = {});
  /// The whole range of tracked entry `index`.
  TrackedRange getRange(unsigned index) const {
    const TrackedValue &entry = values[index];
    return {index, entry.firstBit, entry.endBit, entry.inMemory};
  }
  unsigned getNumBits() const {
    return values.empty() ? 0 : values.back().endBit;
  }
  /// The entry whose range holds `bit`; 0 past the last. The entries' ranges
  /// follow each other in the order they were tracked.
  unsigned getEntryOfBit(unsigned bit) const {
    auto it = ::llvm::partition_point(
        values, [&](const TrackedValue &entry) { return entry.endBit <= bit; });
    return it == values.end() ? 0 : unsigned(it - values.begin());
  }
  /// Calls `fn` with each entry that holds a bit of `bits`, in order, each
  /// once: found through the set bits, as a function tracks far more values
  /// than are live at one point. `fn` may change the bits of the entry it
  /// is given, not those of the entries after it.
  template <typename Fn>
  void forEachEntryWithBits(const ::llvm::BitVector &bits, Fn &&fn) const {
    for (int bit = bits.find_first(); bit != -1;) {
      unsigned index = getEntryOfBit(bit);
      if (index == 0 && bit != 0)
        return; // past the last entry
      fn(index);
      unsigned end = values[index].endBit;
      bit = end < bits.size() ? bits.find_next(end - 1) : -1;
    }
  }
  /// The type a range of entry `index` describes: the referenced element
  /// for a value in memory.
  ::mlir::Type getValueType(unsigned index) const;
  ::mlir::DominanceInfo &getDominance() { return dominance; }

  DeclLookupContext &decls;
  ::mlir::Operation *function;
  bool extendTrivialDebugLifetimes;
  /// The function's subprogram when it is compiled with full debug
  /// information; variables then get debug variables.
  ::mlir::Attribute subprogram;
  ::llvm::SmallVector<TrackedValue, 1> values;
  ::llvm::DenseMap<::mlir::Value, unsigned> valueIndex;
  /// The tracked values of each origin name, in the function's order.
  ::llvm::DenseMap<::mlir::Attribute, ::llvm::SmallVector<unsigned, 1>> originIndex;
  /// What the exits of one kind ask of the entries, by getExitKey's key: the
  /// entries an exit checks, in order (the forward walk), and the live set
  /// an exit starts the backward walk with. A function with many returns
  /// would otherwise go over all its values at each; it has exits of one or
  /// two kinds, so the lists are searched.
  ::llvm::SmallVector<std::pair<unsigned, ::llvm::SmallVector<unsigned, 4>>, 1>
      checkedAtExit;
  ::llvm::SmallVector<std::pair<unsigned, ::llvm::BitVector>, 1> liveAtExit;
  /// The bits of the entries that may view another value's content, found
  /// at the first assignment the backward walk checks.
  std::optional<::llvm::BitVector> viewCandidates;
  /// Operations a rewrite of the backward walk made pointless while a walk
  /// still lists them: skipped, and erased when the walk is over.
  ::llvm::SmallSetVector<::mlir::Operation *, 4> doomed;

private:
  ::mlir::DominanceInfo dominance;
};

/// The origin of a reference type as a value; null for other types.
::mlir::TypedAttr getRefOrigin(::mlir::Type type);

/// Appends the quoted name of the value of `range`, with the path of the
/// first part that `set` leaves clear when only part of it is.
void describeBitRange(const TrackedRange &range, const ::llvm::BitVector &set,
                      LifetimeState &state, ::mlir::InFlightDiagnostic &diag);

} // namespace V::ZADO::LIT

#endif // ZADO_TRANSFORMS_LIT_LIFETIMESTATE_H
