//===- LivenessWalker.h - The backward walk of check-lifetimes --*- C++ -*-===//
//
// The walker that computes where tracked values die and the collector that
// inserts their destroys, shared by the files of the walk: the destroys
// (LifetimeDestroys.cpp) and the walk itself (LifetimeLiveness.cpp).
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_LIT_LIVENESSWALKER_H
#define ZADO_TRANSFORMS_LIT_LIVENESSWALKER_H

#include "ZADO/transforms/lit/LifetimeWalks.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <deque>

namespace V::ZADO::LIT::liveness {

using namespace ::mlir;

/// A type without its sugar, aliases and all.
Type stripTypeSugar(Type type);
/// Whether a variable of a type without a destructor keeps its debug value
/// to the end of its scope.
bool keepsDebugLifetime(LifetimeState &state, const TrackedValue &entry,
                        ArrayRef<TypedAttr> facts);
void killDebugVariable(const TrackedValue &entry, OpBuilder &builder,
                       Location loc);
/// Ends the lifetime of the variable `value` lives in, if any.
void endVariableLifetime(Value value, OpBuilder &builder, Location loc);

class LivenessWalker;

struct PendingDestroy {
  Value value;
  TrackedRange range;
  /// Empty for a whole destroy; else the live set at the point.
  BitVector snapshot;
};

/// The destroys of one program point, inserted before `point`.
class DestroyCollector {
public:
  DestroyCollector(LivenessWalker &walker, Block *block, Block::iterator point,
                   Location loc)
      : builder(block, point), loc(loc), walker(walker) {}

  void addPending(Value value, TrackedRange range, BitVector snapshot) {
    if (auto immut = value ? value.getDefiningOp<RefImmutOp>() : RefImmutOp())
      value = immut.getRef();
    pending.push_back({value, range, std::move(snapshot)});
  }
  /// Inserts the pending destroys; answers whether `op`, a copy the
  /// destroys made pointless, is to be erased.
  bool flush(Operation *op = nullptr);

  OpBuilder builder;
  Location loc;

private:
  void emitDestroy(Value value, TrackedRange range, const BitVector &snapshot);
  bool tryElideCopy(Operation *op);
  bool reuseSourceStorage(LIT::CallOp call, Value source, Value destination);
  /// The last whole destroy of `value` (in memory or not), if any.
  PendingDestroy *findWholeDestroy(Value value, bool inMemory) {
    PendingDestroy *found = nullptr;
    for (PendingDestroy &destroy : pending)
      if (destroy.snapshot.empty() && destroy.value == value &&
          destroy.range.inMemory == inMemory)
        found = &destroy;
    return found;
  }
  void removePending(PendingDestroy *destroy) {
    pending.erase(pending.begin() + (destroy - pending.begin()));
  }

  LivenessWalker &walker;
  SmallVector<PendingDestroy, 1> pending;
};

struct RaiseTarget {
  StringAttr label;
  BitVector *set;
  const RaiseTarget *next;
};

/// What the search for a loop's live set at its head found for one set of
/// inputs. The search of an inner loop reruns with every step of the loops
/// around it, mostly on inputs it saw before: without these, its cost
/// doubles with each level of nesting.
///
/// Inputs that differ only in values the loop never looks at (those of the
/// loops around it, say) give the same search too. The search's footprint
/// is the values it looks at or changes; the bits of the others only
/// travel from the sets it starts from (the inputs) to the sets it makes,
/// through copies, clears and joins, which treat each value on its own.
/// So what such a value holds anywhere depends only on its shape: its
/// width, how joins treat it and its bits in each input. The values outside
/// the footprint enter the search's own steps only through comparisons of
/// whole sets, whose outcomes depend only on which shapes occur. Inputs that
/// agree with a summary's on the footprint, and whose other values show
/// the same shapes, give the summary's head on the footprint, and each
/// other value holds there what a value of its shape held.
struct LoopSummary {
  /// The inputs: the live set after the loop and, innermost first, the
  /// labels and live sets of the handlers a raise in it may reach.
  BitVector after;
  SmallVector<std::pair<StringAttr, BitVector>, 1> raiseSets;
  /// The live set at the loop's head.
  BitVector head;
  /// The raising call's test the last walk of the body met.
  Operation *raiseTest;
  BitVector returnedLive;
  /// The bits of the values the search looked at or changes; bit 0, the
  /// reachability, is always among them.
  BitVector footprint;
  /// For each shape of the values outside the footprint, by its hash, the
  /// bits such a value holds at the head.
  struct Passthrough {
    uint64_t hash;
    SmallVector<uint64_t, 4> shape;
    SmallVector<uint64_t, 1> held;
  };
  SmallVector<Passthrough, 2> passthrough;
  /// The head did not show the values outside the footprint as above: only
  /// the same inputs give this summary.
  bool exactOnly = false;
};

struct LoopSummaries {
  llvm::DenseMap<Operation *, SmallVector<LoopSummary, 2>> loops;
  /// A value diagnosed is no longer made live by its uses, so the
  /// summaries hold only while the number of values diagnosed is the one
  /// they were found with.
  unsigned diagnosed = 0;
  unsigned foundWith = 0;
};

class LivenessWalker {
public:
  LivenessWalker(LifetimeState &state, ArrayRef<TypedAttr> facts,
                 BitVector live, LoopSummaries &summaries)
      : state(state), facts(facts), live(std::move(live)),
        summaries(summaries) {}

  void walkBlock(Block &block);
  void noteArgument(Value value, bool inMemory, DestroyCollector &collector);
  /// Reports the diagnostics made so far, last made first.
  void reportDeferred(bool reverse) {
    if (reverse)
      for (InFlightDiagnostic &diag : llvm::reverse(deferred))
        diag.report();
    else
      for (InFlightDiagnostic &diag : deferred)
        diag.report();
    deferred.clear();
  }
  /// Starts an error about `entry`; null when it was reported before.
  InFlightDiagnostic *startValueDiagnostic(TrackedValue &entry, Location loc,
                                           StringRef prefix) {
    if (entry.diagnosed)
      return nullptr;
    entry.diagnosed = true;
    ++summaries.diagnosed;
    deferred.push_back(mlir::emitError(loc, prefix));
    return &deferred.back();
  }
  InFlightDiagnostic &addWarning(Location loc) {
    deferred.push_back(mlir::emitWarning(loc));
    return deferred.back();
  }

  LifetimeState &state;
  /// What the checked function's `where` clauses state.
  ArrayRef<TypedAttr> facts;
  BitVector live;
  LoopSummaries &summaries;

private:
  bool isLive(unsigned bit) const { return bit < live.size() && live.test(bit); }
  bool allLive(const TrackedRange &range) const {
    for (unsigned bit = range.firstBit; bit < range.endBit; ++bit)
      if (!isLive(bit))
        return false;
    return true;
  }
  void setLive(const TrackedRange &range) {
    if (range.index != 0)
      live.set(range.firstBit, range.endBit);
  }
  bool noteUse(TrackedRange range, DestroyCollector &collector, Value value);
  /// Notes the ranges `origin` may designate used, except those of the
  /// tracked values `skipped`; `site`: the origin is in the type of a value
  /// that operation defines; `through`: the reference whose origin it is.
  void noteOriginUses(TypedAttr origin, DestroyCollector &collector,
                      ArrayRef<unsigned> skipped = {},
                      Operation *site = nullptr, Value through = {});
  /// The operation the walk is at: an origin it uses names the declaration
  /// of that name in effect there.
  Operation *useSite = nullptr;
  /// Notes the values the origins in `type` designate used. An origin in
  /// the type of a value defined by `definedAt` names what the name meant
  /// there (temporaries of one depth share names: a `StringSlice` into one
  /// temporary lives in a later temporary of the same name), otherwise at
  /// the operation the walk is at.
  void noteTypeOrigins(Type type, DestroyCollector &collector,
                       Operation *definedAt = nullptr);
  void noteDefinition(Value value, Operation *op, bool inMemory,
                      DestroyCollector &collector);
  /// Reports the assignment `op` to the variable of `range` while a view
  /// into its old content (a value of a struct whose parameters name the
  /// variable's origin) is still used: the old content dies at the
  /// assignment, and the view would read freed memory.
  void checkViewsInto(const TrackedRange &range, Operation *op);
  void noteConsume(Value value, Operation *op, bool inMemory,
                   DestroyCollector *collector = nullptr);
  void clearTrivialFieldBits(TrackedRange range, Type type);
  /// Clears the bits of the fields of `part` (of type `type`) that hold no
  /// bit of `used`, unless `before` had them live: their constructed bits
  /// stay.
  void clearUnusedSiblingFields(TrackedRange part, Type type,
                                const TrackedRange &used,
                                const BitVector &before);
  void destroyOnBranchEntry(const BitVector &branch, Block *block,
                            const BitVector &joined, Location loc);
  void handleExit(Operation *op);
  void handleIf(Operation *op, OwnershipEffects &effects);
  void handleElif(V::HLCF::ElifOp op);
  void handleLoop(Operation *op);
  /// The summary of an earlier search at `op` that gives the inputs of
  /// this one the live set `head`.
  LoopSummary *findLoopSummary(Operation *op, BitVector &head);
  /// The live set after the loop and the handlers' sets, innermost first.
  SmallVector<const BitVector *, 2> getLoopInputs() const {
    SmallVector<const BitVector *, 2> inputs{&live};
    for (const RaiseTarget *target = raiseTargets; target;
         target = target->next)
      inputs.push_back(target->set);
    return inputs;
  }
  /// Notes the values of `bits` in the footprint of the searches in
  /// progress.
  void touch(const BitVector &bits) {
    if (touched)
      state.forEachEntryWithBits(bits,
                                 [&](unsigned index) { touchEntry(index); });
  }
  void touchEntry(unsigned index) {
    if (!touched || index >= state.values.size())
      return;
    const TrackedValue &entry = state.values[index];
    if (entry.firstBit >= entry.endBit)
      return;
    if (entry.endBit > touched->size())
      touched->resize(entry.endBit);
    touched->set(entry.firstBit, entry.endBit);
  }
  void handleTry(TryOp op);
  LivenessWalker makeNested() {
    LivenessWalker nested(state, facts, live, summaries);
    nested.speculative = speculative;
    nested.raiseTargets = raiseTargets;
    nested.breakTarget = breakTarget;
    nested.continueTarget = continueTarget;
    nested.touched = touched;
    return nested;
  }

  bool speculative = false;
  /// The types whose origins are being noted: a value whose type names an
  /// origin of its own name (temporaries of one depth share names) leads
  /// back to itself.
  llvm::SmallPtrSet<const void *, 4> typesInProgress;
  const RaiseTarget *raiseTargets = nullptr;
  /// The last `hlcf.if` met that tests the raised flag of the call before
  /// it, with the live set where that call returned normally: the call's
  /// result slot is marked consumed on the raise path, which is no use of
  /// the value it received.
  Operation *raiseTest = nullptr;
  BitVector returnedLive;
  BitVector *breakTarget = nullptr;
  BitVector *continueTarget = nullptr;
  /// The footprint of the innermost loop search in progress, if any.
  BitVector *touched = nullptr;
  /// A deque: the diagnostics started are handed out by reference and
  /// must stay where they are while more are added.
  std::deque<InFlightDiagnostic> deferred;
};

} // namespace V::ZADO::LIT::liveness

#endif // ZADO_TRANSFORMS_LIT_LIVENESSWALKER_H
