//===- LifetimeInitWalk.cpp - Uses of uninitialised values ----------------===//
//
// The forward walk of check-lifetimes keeps, at every program point, the
// tracked bits that hold a value on every path reaching it, reports the
// operations that need bits that may not, and leaves markers for the
// backward walk where it learned something that walk cannot see: a
// destroy marker that destroys nothing, an initialiser raising with its
// result half made, the values alive at a call that never returns, and the
// values an operation may reach through an unknown origin.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LifetimeWalks.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"

#include <algorithm>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;

bool V::ZADO::LIT::isExemptAtExit(ValueOwnership kind, Operation *exit) {
  switch (kind) {
  case ValueOwnership::Owned:
    return true;
  case ValueOwnership::Borrowed:
    return false;
  case ValueOwnership::ResultSlot:
    return isa<ErrorReturnOp>(exit);
  case ValueOwnership::ErrorSlot:
    return isa<ZADO::ReturnOp>(exit);
  }
  return false;
}

unsigned V::ZADO::LIT::getExitKey(Operation *exit) {
  unsigned key = isa<ErrorReturnOp>(exit) ? 1 : 0;
  for (ValueOwnership kind :
       {ValueOwnership::Owned, ValueOwnership::Borrowed,
        ValueOwnership::ResultSlot, ValueOwnership::ErrorSlot})
    key = key << 1 | (isExemptAtExit(kind, exit) ? 1 : 0);
  return key;
}

bool V::ZADO::LIT::agreeOn(const BitVector &a, const BitVector &b,
                           const BitVector &mask) {
  if (a.size() != b.size() || a.size() != mask.size())
    return false;
  ArrayRef<uintptr_t> x = a.getData(), y = b.getData(), m = mask.getData();
  for (size_t i = 0, e = std::min({x.size(), y.size(), m.size()}); i < e; ++i)
    if ((x[i] ^ y[i]) & m[i])
      return false;
  return true;
}

void V::ZADO::LIT::joinInitSets(BitVector &target, const BitVector &source) {
  if (source.empty() || !source.test(0))
    return;
  if (target.empty() || !target.test(0)) {
    target = source;
    return;
  }
  target &= source;
}

static bool isFullySet(const BitVector &set, unsigned first, unsigned end) {
  for (unsigned bit = first; bit < end; ++bit)
    if (bit >= set.size() || !set.test(bit))
      return false;
  return true;
}

static bool isAnyOrigin(TypedAttr origin) {
  return origin && isa<AnyOriginAttr>(stripSugarAttr(origin, false));
}

namespace {

/// The handler entry of an enclosing `lit.try`.
struct RaiseTarget {
  StringAttr label;
  BitVector *set;
  const RaiseTarget *next;
};

/// The markers a walk leaves, the last one left on each operation under
/// each name: all a later walk of the same code with the same sets would
/// leave again.
using MarkerLog =
    llvm::MapVector<std::pair<Operation *, StringAttr>, Attribute>;

/// What a loop's walk did for one set at its entry. The walk of a loop is
/// made again at every step of each loop around it; as a value moved
/// inside can cost a loop a second step, the cost would double with each
/// level of nesting.
///
/// The walk depends on nothing but the bits of its entry set that it
/// looks at or changes, its footprint: the handlers it raises to are only
/// joined into, never read before the loop is done, and what it reports
/// was reported the first time (a value is reported once). The other bits
/// go through it unchanged into every reachable set it makes (joins are
/// bitwise), so a walk from an entry set that agrees with this one on the
/// footprint makes the same steps and gives the same answer, with the
/// entry's other bits in place.
struct LoopWalk {
  BitVector entry;
  /// Always holds bit 0, the reachability of the point.
  BitVector footprint;
  BitVector exit;
  /// What the walk joined into the handler entries of the enclosing
  /// `lit.try`s, innermost first; empty when it raised to none.
  SmallVector<BitVector, 1> raised;
  MarkerLog markers;
};

/// `result`, a reachable set a walk found from `walk.entry`, as the same
/// walk finds it from `entry`.
static BitVector rebaseOnEntry(const BitVector &result, const LoopWalk &walk,
                               const BitVector &entry) {
  BitVector rebased = entry;
  rebased.reset(walk.footprint);
  BitVector own = result;
  own &= walk.footprint;
  rebased |= own;
  return rebased;
}

struct LoopWalks {
  llvm::DenseMap<Operation *, SmallVector<LoopWalk, 2>> loops;
};

class InitWalker {
public:
  InitWalker(LifetimeState &state, BitVector set, LoopWalks &walks)
      : state(state), current(std::move(set)), walks(walks) {}

  void walkBlock(Block &block);
  BitVector &getSet() { return current; }

private:
  /// Notes bits the walk looks at or changes in the footprint of the loop
  /// walk in progress.
  void touch(unsigned first, unsigned end) {
    if (touched && first < end)
      touched->set(first, end);
  }
  void touch(const TrackedValue &entry) { touch(entry.firstBit, entry.endBit); }
  bool isFullyInitialized(const TrackedRange &range) {
    touch(range.firstBit, range.endBit);
    return isFullySet(current, range.firstBit, range.endBit);
  }
  void setRange(const TrackedRange &range) {
    touch(range.firstBit, range.endBit);
    current.set(range.firstBit, range.endBit);
  }
  void clearRange(const TrackedRange &range) {
    touch(range.firstBit, range.endBit);
    current.reset(range.firstBit, range.endBit);
  }
  void reportUninitialized(const TrackedRange &range, Operation *op,
                           bool indirect);
  void checkRanges(ArrayRef<TrackedRange> ranges, Operation *op,
                   bool indirect) {
    for (const TrackedRange &range : ranges)
      if (!isFullyInitialized(range))
        reportUninitialized(range, op, indirect);
  }
  /// The ranges a reference designates: its own when it is tracked, else
  /// those of its origin.
  SmallVector<TrackedRange> getRefRanges(Value ref, Operation *at) {
    TrackedRange range = state.lookup(ref, /*throughMemory=*/true);
    if (range.isTracked())
      return {range};
    return state.collectOriginRanges(getRefOrigin(ref.getType()), at,
                                     /*inType=*/false, ref);
  }
  void initialize(Value value, Operation *op, bool throughMemory);
  void consume(Value value, Operation *op);
  void markDestroyed(Value value, Operation *op);
  /// Reports once per function a misuse that belongs to no tracked value.
  void reportOnce(Operation *op, StringRef message) {
    TrackedValue &entry = state.values[0];
    if (entry.diagnosed)
      return;
    entry.diagnosed = true;
    mlir::emitError(op->getLoc(), message);
  }
  void handleExit(Operation *op);
  void handleJump(Operation *op);
  void handleIf(Operation *op);
  void handleElif(V::HLCF::ElifOp op);
  void handleLoop(Operation *op);
  void handleTry(TryOp op);
  void walkLoopBody(Block &body, BitVector &exit, const RaiseTarget *targets);
  void markExtraOriginUses(Operation *op, ArrayRef<TypedAttr> written);
  /// Leaves a marker, noted for the loop walks in progress.
  void setMarker(Operation *op, StringRef name, Attribute value) {
    op->setAttr(name, value);
    if (markers)
      (*markers)[{op, StringAttr::get(op->getContext(), name)}] = value;
  }

  LifetimeState &state;
  BitVector current;
  LoopWalks &walks;
  BitVector *continueTarget = nullptr;
  BitVector *breakTarget = nullptr;
  const RaiseTarget *raiseTargets = nullptr;
  /// The markers and the footprint of the innermost loop walk in
  /// progress, if any.
  MarkerLog *markers = nullptr;
  BitVector *touched = nullptr;
};

} // namespace

void InitWalker::reportUninitialized(const TrackedRange &range, Operation *op,
                                     bool indirect) {
  TrackedValue &entry = state.values[range.index];
  touch(entry);
  if (entry.value && entry.value.getDefiningOp<RefFromPointerREPLOp>())
    return;
  if (entry.diagnosed)
    return;
  entry.diagnosed = true;
  StringAttr name = describeValue(entry.value).name;
  InFlightDiagnostic diag = mlir::emitError(op->getLoc());
  bool onlyConstructor = range.inMemory && range.endBit == entry.endBit &&
                         range.endBit - range.firstBit > 1 &&
                         isFullySet(current, range.firstBit, range.endBit - 1);
  if (onlyConstructor) {
    diag << "'" << name.getValue()
         << "' used with all fields manually initialized but without calling "
            "an '__init__' method";
  } else if (isa<ZADO::ReturnOp>(op)) {
    describeBitRange(range, current, state, diag);
    diag << " is uninitialized at ";
    if (op->getLoc() == state.function->getLoc())
      diag << "the implicit ";
    diag << "return from this function";
  } else {
    diag << (indirect ? "potential indirect access to uninitialized value "
                      : "use of uninitialized value ");
    describeBitRange(range, current, state, diag);
  }
  diag.attachNote(entry.value.getLoc())
      << "'" << name.getValue() << "' declared here";
}

void InitWalker::initialize(Value value, Operation *op, bool throughMemory) {
  TrackedRange range = state.lookup(value, throughMemory);
  if (range.isTracked()) {
    setRange(range);
    return;
  }
  if (!throughMemory)
    return;
  // Writing through a reference that designates no tracked value needs
  // the memory it may reach to hold a value.
  for (const TrackedRange &target :
       state.collectOriginRanges(getRefOrigin(value.getType()), op,
                                 /*inType=*/false, value))
    if (!isFullyInitialized(target))
      reportUninitialized(target, op, /*indirect=*/true);
}

void InitWalker::consume(Value value, Operation *op) {
  TrackedRange range = state.lookup(value, /*throughMemory=*/true);
  if (range.isTracked()) {
    if (!isFullyInitialized(range))
      reportUninitialized(range, op, /*indirect=*/false);
    clearRange(range);
    return;
  }
  auto ref = dyn_cast<RefType>(value.getType());
  if (ref && state.decls.isTrivialType(ref.getElementType()))
    return;
  reportOnce(op, "cannot consume indirect references to values");
}

void InitWalker::markDestroyed(Value value, Operation *op) {
  TrackedRange range = state.lookup(value, /*throughMemory=*/true);
  if (!range.isTracked()) {
    reportOnce(op, "can only mark directly tracked values as destroyed");
    return;
  }
  TrackedValue &entry = state.values[range.index];
  if (range.firstBit != entry.firstBit || range.endBit != entry.endBit) {
    if (!entry.diagnosed) {
      entry.diagnosed = true;
      mlir::emitError(op->getLoc(), "can only mark full values as destroyed, not subfields");
    }
    return;
  }
  touch(range.firstBit, range.endBit);
  if (current.find_first_in(range.firstBit, range.endBit) == -1) {
    setMarker(op, kUnusedMarkDestroyed, UnitAttr::get(op->getContext()));
    return;
  }
  if (!current.test(range.endBit - 1)) {
    reportUninitialized({range.index, range.endBit - 1, range.endBit, true}, op,
                        /*indirect=*/false);
    return;
  }
  clearRange(range);
}

/// The origins an operation writes, without casts and field paths.
static void normaliseWrittenOrigins(ArrayRef<TypedAttr> written,
                                    llvm::SetVector<Attribute> &result) {
  SmallVector<TypedAttr> work(written.begin(), written.end());
  while (!work.empty()) {
    TypedAttr origin = work.pop_back_val();
    bool castRemoved = false;
    TypedAttr outer = origin;
    while (true) {
      origin = stripSugarAttr(origin, false);
      auto cast = dyn_cast<OriginMutCastAttr>(origin);
      if (!cast)
        break;
      castRemoved = true;
      origin = cast.getOperand();
    }
    if (auto unionAttr = dyn_cast<OriginUnionAttr>(origin)) {
      for (TypedAttr operand : unionAttr.getOperands()) {
        if (castRemoved)
          if (auto type = dyn_cast<OriginType>(outer.getType()))
            operand = castOriginTo(operand, type);
        work.push_back(operand);
      }
      continue;
    }
    if (auto field = dyn_cast<OriginFieldAttr>(origin)) {
      work.push_back(field.getBase());
      continue;
    }
    result.insert(origin);
  }
}

void InitWalker::markExtraOriginUses(Operation *op,
                                     ArrayRef<TypedAttr> written) {
  llvm::SetVector<Attribute> writtenSet;
  normaliseWrittenOrigins(written, writtenSet);
  SmallVector<int32_t> kept;
  for (auto [index, entry] : llvm::enumerate(state.values)) {
    if (!entry.value || !entry.inMemory)
      continue;
    entry.used = true;
    touch(entry);
    if (!isFullySet(current, entry.firstBit, entry.endBit))
      continue;
    TypedAttr origin = getRefOrigin(entry.value.getType());
    if (origin && writtenSet.contains(origin))
      continue;
    if (!state.getDominance().properlyDominates(entry.value, op))
      continue;
    kept.push_back(int32_t(index));
  }
  if (!kept.empty())
    setMarker(op, kExtraOriginUses,
              DenseI32ArrayAttr::get(op->getContext(), kept));
}

void InitWalker::handleExit(Operation *op) {
  if (isa<ZADO::ReturnOp, ErrorReturnOp>(op)) {
    // Only the values the exit does not exempt are checked (and the
    // initializer's own at an error return): the others are skipped
    // without a look, so they are listed once for every exit of the kind.
    unsigned key = getExitKey(op);
    auto checked = llvm::find_if(state.checkedAtExit,
                                 [&](const auto &kind) { return kind.first == key; });
    if (checked == state.checkedAtExit.end()) {
      checked = &state.checkedAtExit.emplace_back();
      checked->first = key;
      for (unsigned index = 1, e = state.values.size(); index < e; ++index) {
        const TrackedValue &entry = state.values[index];
        if (!isExemptAtExit(entry.kind, op) ||
            (isa<ErrorReturnOp>(op) && entry.isInitializerSelf))
          checked->second.push_back(index);
      }
    }
    for (unsigned index : checked->second) {
      TrackedValue &entry = state.values[index];
      if (isExemptAtExit(entry.kind, op)) {
        touch(entry);
        if (isa<ErrorReturnOp>(op) && entry.isInitializerSelf &&
            current.find_first_in(entry.firstBit, entry.endBit) != -1 &&
            !isFullySet(current, entry.firstBit, entry.endBit))
          setMarker(op, kSelfPartiallyInitialized,
                    UnitAttr::get(op->getContext()));
        continue;
      }
      if (isa<ErrorReturnOp>(op) && entry.value &&
          entry.value.getDefiningOp<RefFromPointerREPLOp>())
        continue;
      TrackedRange range = state.lookup(entry.value, entry.inMemory);
      if (range.isTracked()) {
        if (!isFullyInitialized(range))
          reportUninitialized(range, op, /*indirect=*/false);
      } else if (entry.inMemory) {
        checkRanges(state.collectOriginRanges(
                        getRefOrigin(entry.value.getType()), op,
                        /*inType=*/false, entry.value),
                    op, /*indirect=*/false);
      }
    }
  } else if (auto unreachable = dyn_cast<UnreachableOp>(op)) {
    BoolAttr afterCall = unreachable.getIsAfterUnreachableCallAttr();
    if (afterCall && afterCall.getValue()) {
      SmallVector<int32_t> live;
      touch(0, state.getNumBits());
      for (auto [index, entry] : llvm::enumerate(state.values))
        if (isFullySet(current, entry.firstBit, entry.endBit))
          live.push_back(int32_t(index));
      if (!live.empty())
        setMarker(op, kLiveAfterNoReturnCall,
                  DenseI32ArrayAttr::get(op->getContext(), live));
    }
  }
  current.reset(0);
}

void InitWalker::handleJump(Operation *op) {
  BitVector *target = nullptr;
  if (isa<V::HLCF::BreakOp, ParamForBreakOp>(op)) {
    target = breakTarget;
  } else if (isa<V::HLCF::ContinueOp, ParamForContinueOp>(op)) {
    target = continueTarget;
  } else if (auto raise = dyn_cast<TryRaiseOp>(op)) {
    for (const RaiseTarget *node = raiseTargets; node; node = node->next)
      if (node->label == raise.getLabelAttr()) {
        target = node->set;
        break;
      }
  }
  if (target)
    joinInitSets(*target, current);
  current.reset(0);
}

static Block *getSingleBlock(Region &region) {
  return region.empty() ? nullptr : &region.front();
}

void InitWalker::handleIf(Operation *op) {
  BitVector saved = current;
  if (Block *then = getSingleBlock(op->getRegion(0)))
    walkBlock(*then);
  std::swap(current, saved);
  if (op->getNumRegions() > 1)
    if (Block *otherwise = getSingleBlock(op->getRegion(1)))
      walkBlock(*otherwise);
  joinInitSets(current, saved);
}

void InitWalker::handleElif(V::HLCF::ElifOp op) {
  BitVector joined(current.size());
  unsigned numRegions = op->getNumRegions();
  for (unsigned i = 1; i + 1 < numRegions; i += 2) {
    if (Block *cond = getSingleBlock(op->getRegion(i)))
      walkBlock(*cond);
    BitVector afterCondition = current;
    if (Block *body = getSingleBlock(op->getRegion(i + 1)))
      walkBlock(*body);
    joinInitSets(joined, current);
    current = std::move(afterCondition);
  }
  if (Block *otherwise = getSingleBlock(op->getRegion(0)))
    walkBlock(*otherwise);
  joinInitSets(current, joined);
}

void InitWalker::walkLoopBody(Block &body, BitVector &exit,
                              const RaiseTarget *targets) {
  BitVector head = current;
  while (true) {
    unsigned before = head.count();
    InitWalker inner(state, head, walks);
    inner.continueTarget = &head;
    inner.breakTarget = &exit;
    inner.raiseTargets = targets;
    inner.markers = markers;
    inner.touched = touched;
    inner.walkBlock(body);
    if (head.count() == before)
      break;
  }
}

void InitWalker::handleLoop(Operation *op) {
  Block *body = getSingleBlock(op->getRegion(0));
  if (!body) {
    current = BitVector(current.size());
    return;
  }
  // A loop outside all others is walked once.
  if (!continueTarget) {
    BitVector exit(current.size());
    walkLoopBody(*body, exit, raiseTargets);
    current = std::move(exit);
    return;
  }
  SmallVector<BitVector *, 2> handlers;
  for (const RaiseTarget *node = raiseTargets; node; node = node->next)
    handlers.push_back(node->set);
  const LoopWalk *walk = nullptr;
  for (const LoopWalk &candidate : walks.loops[op])
    if (agreeOn(candidate.entry, current, candidate.footprint)) {
      walk = &candidate;
      break;
    }
  if (!walk) {
    // The handlers' entries are joined into stand-ins, which keep what
    // this walk gives them on its own; joins commute, so joining those
    // into the handlers after the loop gives them what the walk would
    // have given them directly.
    LoopWalk fresh;
    fresh.entry = current;
    fresh.footprint = BitVector(current.size());
    if (!current.empty())
      fresh.footprint.set(0);
    fresh.exit = BitVector(current.size());
    fresh.raised.resize(handlers.size());
    SmallVector<RaiseTarget, 2> standIns;
    standIns.reserve(handlers.size());
    for (const RaiseTarget *node = raiseTargets; node; node = node->next)
      standIns.push_back(
          {node->label, &fresh.raised[standIns.size()], nullptr});
    for (unsigned i = 1; i < standIns.size(); ++i)
      standIns[i - 1].next = &standIns[i];
    MarkerLog *outerMarkers = markers;
    BitVector *outerTouched = touched;
    markers = &fresh.markers;
    touched = &fresh.footprint;
    walkLoopBody(*body, fresh.exit,
                 standIns.empty() ? nullptr : &standIns.front());
    markers = outerMarkers;
    touched = outerTouched;
    // Looked up again: the loops inside were added while the body was
    // walked.
    walk = &walks.loops[op].emplace_back(std::move(fresh));
  } else {
    for (const auto &[where, value] : walk->markers)
      where.first->setAttr(where.second, value);
  }
  if (markers)
    for (const auto &[where, value] : walk->markers)
      (*markers)[where] = value;
  if (touched)
    *touched |= walk->footprint;
  for (auto [handler, raised] : llvm::zip(handlers, walk->raised))
    if (!raised.empty())
      joinInitSets(*handler, rebaseOnEntry(raised, *walk, current));
  // A loop no break leaves has an empty exit.
  if (!walk->exit.empty() && walk->exit.test(0))
    current = rebaseOnEntry(walk->exit, *walk, current);
  else
    current = walk->exit;
}

void InitWalker::handleTry(TryOp op) {
  BitVector handlerEntry(current.size());
  InitWalker inner(state, current, walks);
  inner.markers = markers;
  inner.touched = touched;
  inner.continueTarget = continueTarget;
  inner.breakTarget = breakTarget;
  RaiseTarget target{op.getLabelAttr(), &handlerEntry, raiseTargets};
  inner.raiseTargets = &target;
  if (Block *body = getSingleBlock(op.getTryRegion()))
    inner.walkBlock(*body);
  current = handlerEntry;
  if (Block *handler = getSingleBlock(op.getExceptRegion()))
    walkBlock(*handler);
  inner.raiseTargets = raiseTargets;
  if (Block *otherwise = getSingleBlock(op.getElseRegion()))
    inner.walkBlock(*otherwise);
  joinInitSets(current, inner.current);
}

void InitWalker::walkBlock(Block &block) {
  for (Operation &op : block) {
    OwnershipEffects effects;
    ControlRole control =
        classifyForLifetimes(&op, effects, &state.decls.classification);
    if (control == ControlRole::Other)
      continue;
    bool unknownOrigin = false;
    SmallVector<TypedAttr> written;
    // Storage an argument gives up to this operation is accessed by that
    // consumption; the callee's implicit origin naming the same storage must
    // not be taken for a second access after it (a move constructor's
    // `deinit` argument, an owned argument passed in memory).
    SmallVector<TrackedRange, 2> consumed;
    if (!effects.origins.empty())
      for (auto [value, effect] : effects.operands)
        if (effect == OperandUse::ConsumeMemory)
          if (TrackedRange range =
                  state.lookup(value, /*throughMemory=*/true);
              range.isTracked())
            consumed.push_back(range);
    auto noteOrigin = [&](Value ref) {
      if (isAnyOrigin(getRefOrigin(ref.getType())))
        unknownOrigin = true;
    };
    for (auto [value, effect] : effects.operands) {
      switch (effect) {
      case OperandUse::ReadValue:
      case OperandUse::ConsumeValue: {
        TrackedRange range = state.lookup(value, /*throughMemory=*/false);
        if (!range.isTracked())
          break;
        if (!isFullyInitialized(range))
          reportUninitialized(range, &op, /*indirect=*/false);
        if (effect == OperandUse::ConsumeValue)
          clearRange(range);
        break;
      }
      case OperandUse::ReadMemory:
        noteOrigin(value);
        checkRanges(getRefRanges(value, &op), &op, /*indirect=*/false);
        break;
      case OperandUse::InitializeMemory:
        noteOrigin(value);
        initialize(value, &op, /*throughMemory=*/true);
        if (TypedAttr origin = getRefOrigin(value.getType()))
          written.push_back(origin);
        break;
      case OperandUse::MutateMemory:
        noteOrigin(value);
        checkRanges(getRefRanges(value, &op), &op, /*indirect=*/false);
        initialize(value, &op, /*throughMemory=*/true);
        break;
      case OperandUse::ConsumeMemory:
        noteOrigin(value);
        consume(value, &op);
        break;
      case OperandUse::DestroyMemory:
        markDestroyed(value, &op);
        break;
      }
    }
    for (unsigned i = 0, e = std::min<size_t>(op.getNumResults(),
                                              effects.results.size());
         i < e; ++i) {
      Value result = op.getResult(i);
      switch (effects.results[i]) {
      case ResultKind::InitToUninit:
        initialize(result, &op, /*throughMemory=*/true);
        if (TypedAttr origin = getRefOrigin(result.getType()))
          written.push_back(origin);
        break;
      case ResultKind::UninitToInit:
        consume(result, &op);
        break;
      case ResultKind::NewValue:
        initialize(result, &op, /*throughMemory=*/false);
        break;
      default:
        break;
      }
    }
    for (const OriginArgument &argument : effects.origins) {
      bool immutable = originHasMutability(argument.origin, false);
      SmallVector<TrackedRange> ranges =
          state.collectOriginRanges(argument.origin, &op);
      llvm::erase_if(ranges, [&](const TrackedRange &range) {
        return llvm::any_of(consumed, [&](const TrackedRange &gone) {
          return gone.index == range.index && gone.firstBit <= range.firstBit &&
                 range.endBit <= gone.endBit;
        });
      });
      checkRanges(ranges, &op, /*indirect=*/!immutable);
      if (isAnyOrigin(argument.origin))
        unknownOrigin = true;
    }
    if (unknownOrigin)
      markExtraOriginUses(&op, written);

    switch (control) {
    case ControlRole::FunctionExit:
      handleExit(&op);
      break;
    case ControlRole::Jump:
      handleJump(&op);
      break;
    case ControlRole::If:
      handleIf(&op);
      break;
    case ControlRole::Elif:
      handleElif(cast<V::HLCF::ElifOp>(op));
      break;
    case ControlRole::Loop:
      handleLoop(&op);
      break;
    case ControlRole::Try:
      handleTry(cast<TryOp>(op));
      break;
    default:
      break;
    }
  }
}

void V::ZADO::LIT::runInitializationWalk(LifetimeState &state, Block &body,
                                         BitVector initial) {
  LoopWalks walks;
  InitWalker walker(state, std::move(initial), walks);
  walker.walkBlock(body);
}
