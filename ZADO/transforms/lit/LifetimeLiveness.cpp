//===- LifetimeLiveness.cpp - Where values die, the backward walk ---------===//
//
// The backward walk of check-lifetimes computes, at every program point,
// the tracked bits that a later operation still needs or that must hold a
// value at the exit the path reaches. A value dies right after its last
// use on each path, right after its definition when nothing uses it, at the
// entry of a branch that does not use it, and field by field when only some
// of its parts are still needed. Its destructor is called there (the
// destroys are inserted by LifetimeDestroys.cpp). On the way the walk warns
// about definitions nobody reads and reports values consumed while they are
// still needed.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LivenessWalker.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/SaveAndRestore.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <algorithm>
#include <deque>
#include <optional>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
using namespace V::ZADO::LIT::liveness;
namespace ZADO = V::ZADO;

//===----------------------------------------------------------------------===//
// The walk
//===----------------------------------------------------------------------===//

/// The merge of the live sets of two paths; empty when they agree.
/// Names in `diag` the part of its value that `range` covers.
static void describeRange(const TrackedRange &range, LifetimeState &state,
                               InFlightDiagnostic &diag) {
  BitVector outside(state.getNumBits(), true);
  outside.reset(range.firstBit, range.endBit);
  describeBitRange(range, outside, state, diag);
}

static BitVector joinLiveSets(LifetimeState &state, const BitVector &first,
                              const BitVector &second) {
  if (first == second)
    return BitVector();
  if (first.empty() || !first.test(0))
    return second;
  if (second.empty() || !second.test(0))
    return first;
  BitVector result = first;
  if (result.size() < second.size())
    result.resize(second.size());
  result |= second;
  auto isSet = [](const BitVector &set, unsigned bit) {
    return bit < set.size() && set.test(bit);
  };
  // A value in memory is destroyed whole by the other path, not part by
  // part. Only the entries the merge holds a bit of can change.
  state.forEachEntryWithBits(result, [&](unsigned index) {
    const TrackedValue &entry = state.values[index];
    unsigned last = entry.endBit - 1;
    if (entry.inMemory && !entry.isInitializerSelf &&
        !(isSet(first, last) && isSet(second, last)))
      result.set(entry.firstBit, entry.endBit);
  });
  return result;
}

bool LivenessWalker::noteUse(TrackedRange range, DestroyCollector &collector,
                             Value value) {
  touchEntry(range.index);
  TrackedValue &entry = state.values[range.index];
  if (entry.diagnosed || range.firstBit == range.endBit)
    return false;
  if (allLive(range)) {
    // Not the last use, but what a variable's struct refers to is reached
    // through it here too: a value that a later assignment replaces must
    // keep its old content until this use (a closure called before and
    // after the variable it captured is assigned). Temporaries are left
    // out: they share origin names, which would then name the wrong one.
    auto decl = entry.value ? entry.value.getDefiningOp<VarDeclOp>()
                            : VarDeclOp();
    if (decl && (decl.getKind() == VarDeclKind::var ||
                 decl.getKind() == VarDeclKind::ref))
      if (isa<LIT::StructType>(
              stripTypeSugar(state.getValueType(range.index))))
        noteTypeOrigins(state.getValueType(range.index), collector, decl);
    return false;
  }
  if (speculative) {
    // What a struct's origins designate becomes live with it, also while a
    // loop's live set is still being found: the final walk of the loop
    // sees the struct live already and notes nothing more.
    Type type = state.getValueType(range.index);
    setLive(range);
    if (type && isa<LIT::StructType>(stripTypeSugar(type)))
      noteTypeOrigins(type, collector,
                      entry.value ? entry.value.getDefiningOp() : nullptr);
    return false;
  }
  TrackedRange whole = state.getRange(range.index);
  if (entry.isInitializerSelf && range.firstBit == whole.firstBit &&
      range.endBit == whole.endBit) {
    if (live.find_first_in(range.firstBit, range.endBit - 1) != -1)
      live.set(range.endBit - 1);
    if (allLive(range))
      return false;
  }
  bool dead = !isLive(range.endBit - 1);

  TrackedRange part = range;
  SmallVector<StructFieldOp> path;
  Type partType = state.getValueType(range.index);
  if (range.inMemory) {
    part = whole;
    if (isLive(whole.endBit - 1)) {
      while (auto structType =
                 dyn_cast_or_null<LIT::StructType>(stripTypeSugar(partType))) {
        std::optional<DeclLookupContext::FieldAtBit> field =
            state.decls.findFieldAtBit(structType,
                                       range.firstBit - part.firstBit);
        if (!field)
          break;
        unsigned start = part.firstBit + field->start;
        unsigned end = start + field->numBits;
        if (start > range.firstBit || end < range.endBit)
          break;
        path.push_back(field->field);
        part = {range.index, start, end, true};
        partType = field->type;
        if (!isLive(end - 1))
          break;
      }
    }
    if (part.firstBit != range.firstBit || part.endBit != range.endBit)
      dead = state.decls.isTrivialType(partType) && !isLive(range.endBit - 1);
  } else {
    partType = value ? value.getType() : partType;
  }

  bool differs =
      part.firstBit != range.firstBit || part.endBit != range.endBit;
  // A value without a destructor is not destroyed as a whole, so its fields
  // are used one by one: the use of one field keeps its siblings dead
  // (a store to one that nothing reads is found), while the constructed
  // bits say that the value is still in use.
  bool fieldsApart = range.inMemory && differs &&
                     state.decls.isTrivialType(partType);
  // What was live before this use, for the fields it leaves dead.
  BitVector before;
  if (fieldsApart)
    before = live;
  Value destroyed = value;
  if (!value || differs) {
    destroyed = entry.value;
    for (StructFieldOp field : path)
      destroyed = RefStructGEROp::create(collector.builder, collector.loc,
                                         destroyed, field);
  }
  Type type = destroyed.getType();
  if (part.inMemory)
    if (auto ref = dyn_cast<RefType>(type))
      type = ref.getElementType();
  if (isa<LIT::StructType>(stripTypeSugar(type))) {
    noteTypeOrigins(type, collector,
                    entry.value ? entry.value.getDefiningOp() : nullptr);
    bool usedLater = live.find_first_in(part.firstBit, part.endBit) != -1;
    clearTrivialFieldBits(part, type);
    bool anyLive = live.find_first_in(part.firstBit, part.endBit) != -1;
    // Destroying a value without destructor only ends its variable's
    // lifetime, which must wait for the last use of any of its parts: a
    // variable written whole, then in one field, then read in another, ended
    // its lifetime after the first write, and the read found nothing.
    if (!usedLater || !state.decls.isTrivialType(type))
      collector.addPending(destroyed, part, anyLive ? live : BitVector());
  } else {
    collector.addPending(destroyed, part, BitVector());
  }
  setLive(part);
  if (fieldsApart)
    clearUnusedSiblingFields(part, partType, range, before);
  return dead;
}

void LivenessWalker::clearUnusedSiblingFields(TrackedRange part, Type type,
                                              const TrackedRange &used,
                                              const BitVector &before) {
  auto structType = dyn_cast_or_null<LIT::StructType>(stripTypeSugar(type));
  if (!structType)
    return;
  unsigned first = part.firstBit;
  for (auto &[field, fieldType] : state.decls.getFields(structType)) {
    unsigned end = first + state.decls.getNumTrackedBits(fieldType);
    TrackedRange sub{part.index, first, end, part.inMemory};
    if (end <= used.firstBit || first >= used.endBit) {
      for (unsigned bit = first; bit < end; ++bit)
        if (bit >= before.size() || !before.test(bit))
          live.reset(bit);
    } else if (first != used.firstBit || end != used.endBit) {
      clearUnusedSiblingFields(sub, fieldType, used, before);
    }
    first = end;
  }
}

void LivenessWalker::clearTrivialFieldBits(TrackedRange range, Type type) {
  if (live.find_first_in(range.firstBit, range.endBit) == -1)
    return;
  if (state.decls.isTrivialType(type)) {
    if (range.index != 0)
      live.reset(range.firstBit, range.endBit);
    return;
  }
  auto structType = dyn_cast<LIT::StructType>(stripTypeSugar(type));
  if (!structType)
    return;
  unsigned first = range.firstBit;
  for (auto &[field, fieldType] : state.decls.getFields(structType)) {
    unsigned bits = state.decls.getNumTrackedBits(fieldType);
    clearTrivialFieldBits({range.index, first, first + bits, range.inMemory},
                          fieldType);
    first += bits;
  }
}

void LivenessWalker::noteOriginUses(TypedAttr origin,
                                    DestroyCollector &collector,
                                    ArrayRef<unsigned> skipped,
                                    Operation *site, Value through) {
  SmallVector<TrackedRange> ranges =
      site ? state.collectOriginRanges(origin, site, /*inType=*/true)
           : state.collectOriginRanges(origin, useSite, /*inType=*/false,
                                       through);
  for (const TrackedRange &range : ranges)
    if (!llvm::is_contained(skipped, range.index))
      noteUse(range, collector, Value());
}

/// The origins the parameters of a struct type name, at any depth. An origin
/// is taken whole: the base of a field's origin (`p` of `p->y`) is not one
/// of them, as it would make all of `p` live where only `p.y` is viewed.
static SmallVector<TypedAttr> collectParamOrigins(Type type) {
  SmallVector<TypedAttr> origins;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute attr) {
    auto typed = dyn_cast<TypedAttr>(attr);
    if (!typed || !isa<OriginType>(typed.getType()))
      return WalkResult::advance();
    if (!isa<AnyOriginAttr>(attr))
      origins.push_back(typed);
    return WalkResult::skip();
  });
  if (auto structType = dyn_cast<LIT::StructType>(stripTypeSugar(type)))
    for (TypedAttr param : structType.getParams())
      walker.walk<WalkOrder::PreOrder>(param);
  return origins;
}

/// collectParamOrigins through the worker's memo. A copy: the caller may
/// look up more types before it is done with these.
static SmallVector<TypedAttr> getParamOrigins(DeclLookupContext &decls,
                                              Type type) {
  auto [entry, inserted] = decls.paramOrigins.try_emplace(type);
  if (inserted)
    entry->second = collectParamOrigins(type);
  return SmallVector<TypedAttr>(entry->second.begin(), entry->second.end());
}

/// The values a struct refers to through the origins of its parameters
/// stay alive until it is destroyed.
void LivenessWalker::noteTypeOrigins(Type type, DestroyCollector &collector,
                                     Operation *definedAt) {
  if (!typesInProgress.insert(type.getAsOpaquePointer()).second)
    return;
  llvm::scope_exit done(
      [&] { typesInProgress.erase(type.getAsOpaquePointer()); });
  SmallVector<TypedAttr> origins = getParamOrigins(state.decls, type);
  for (TypedAttr origin : origins)
    noteOriginUses(origin, collector, {}, definedAt);
}

void LivenessWalker::noteArgument(Value value, bool inMemory,
                                  DestroyCollector &collector) {
  TrackedRange range = state.lookup(value, inMemory);
  if (range.isTracked()) {
    noteUse(range, collector, value);
    return;
  }
  if (inMemory)
    noteOriginUses(getRefOrigin(value.getType()), collector, {}, nullptr,
                   value);
}

/// Whether the memory `ref` designates belongs to a function enclosing
/// the checked one: a closure's capture, or a field of one. Such storage
/// holds a value on entry and must still hold one on exit.
static bool isEnclosingStorage(LifetimeState &state, Value ref) {
  while (Operation *def = ref.getDefiningOp()) {
    if (!isa<RefStructGEROp, RebindOp, RefImmutOp>(def))
      break;
    ref = def->getOperand(0);
  }
  Region &body = state.function->getRegion(0);
  return !body.isAncestor(ref.getParentRegion());
}

/// Whether the origin of `ref` names a parameter of the checked function
/// (the one the elements of a `mut` variadic argument share, say): memory
/// of the caller, which, as enclosing storage, holds a value on entry and
/// must still hold one on exit.
static bool isCallerStorage(LifetimeState &state, Value ref) {
  auto fn = dyn_cast<LIT::FnOp>(state.function);
  TypedAttr origin = getRefOrigin(ref.getType());
  while (origin) {
    origin = stripSugarAttr(origin, /*aliasesOnly=*/false);
    if (auto cast = dyn_cast<OriginMutCastAttr>(origin))
      origin = cast.getOperand();
    else if (auto field = dyn_cast<OriginFieldAttr>(origin))
      origin = field.getBase();
    else
      break;
  }
  auto named = dyn_cast_or_null<ParamDeclRefAttr>(origin);
  if (!fn || !named)
    return false;
  return llvm::any_of(
      fn.collectVisibleParamDecls(/*includeImplicitOrigins=*/true),
      [&](ParamDeclAttr param) { return param.getName() == named.getName(); });
}

void LivenessWalker::noteDefinition(Value value, Operation *op, bool inMemory,
                                    DestroyCollector &collector) {
  TrackedRange range = state.lookup(value, inMemory);
  if (!range.isTracked()) {
    noteArgument(value, inMemory, collector);
    Type type = value.getType();
    if (inMemory)
      if (auto ref = dyn_cast<RefType>(type))
        type = ref.getElementType();
    if (state.decls.isTrivialType(type) || speculative)
      return;
    noteTypeOrigins(type, collector);
    // A reference into tracked values (one a call returned, `ref [c]`),
    // into what a closure captured or into the caller's memory designates
    // that memory, not a temporary: the new content belongs to it, and the
    // old content, which the definition overwrites, is destroyed before it.
    if (inMemory &&
        (isEnclosingStorage(state, value) ||
         !state.collectOriginRanges(getRefOrigin(value.getType()), op,
                                    /*inType=*/false, value)
              .empty() ||
         isCallerStorage(state, value))) {
      DestroyCollector old(*this, op->getBlock(), op->getIterator(),
                           op->getLoc());
      old.addPending(value, {0, 0, 0, inMemory}, BitVector());
      old.flush();
      return;
    }
    // An untracked temporary that owns something dies where it is made.
    DestroyCollector temporary(*this, op->getBlock(),
                               std::next(op->getIterator()), op->getLoc());
    temporary.addPending(value, {0, 0, 0, inMemory}, BitVector());
    temporary.flush();
    return;
  }
  touchEntry(range.index);
  auto decl = value.getDefiningOp<VarDeclOp>();
  if (!speculative && inMemory && decl &&
      state.values[range.index].value == value &&
      (decl.getKind() == VarDeclKind::var ||
       decl.getKind() == VarDeclKind::imp))
    checkViewsInto(range, op);
  bool dead = noteUse(range, collector, value);
  // A variable a raising call initialises is unused when nothing reads it
  // after a normal return.
  bool unused = dead;
  if (!dead && raiseTest && op->getNextNode() == raiseTest &&
      raiseTest->getOperand(0).getDefiningOp() == op &&
      range.endBit > range.firstBit && range.endBit - 1 < returnedLive.size())
    unused = !returnedLive.test(range.endBit - 1) &&
             state.values[range.index].value == value;
  TrackedValue &entry = state.values[range.index];
  if (!speculative && decl && entry.value == value) {
    OpBuilder builder(op->getContext());
    builder.setInsertionPointAfter(op);
    auto variable = dyn_cast_or_null<V::DebugInfo::DILocalVariableAttr>(
        entry.debugVariable);
    TrackedRange whole = state.getRange(range.index);
    if (variable && range.firstBit == whole.firstBit &&
        range.endBit == whole.endBit) {
      Type element = cast<RefType>(value.getType()).getElementType();
      V::DebugInfo::DIExprAttr expr = V::DebugInfo::DIDerefExprAttr::get(
          V::DebugInfo::DIIRValueExprAttr::get(value.getType()), element);
      if (decl.getKind() == VarDeclKind::ref)
        if (auto inner = dyn_cast<RefType>(element))
          expr = V::DebugInfo::DIDerefExprAttr::get(expr,
                                                     inner.getElementType());
      V::DebugInfo::ValueOp::create(builder, op->getLoc(), value, variable,
                                    expr);
    }
    // The lifetime starts before the operation that writes the variable:
    // the code generator gives an object an undefined value where its
    // lifetime starts, so a start after the write would discard it.
    // Initialisation never reads the old content, so nothing is lost
    // before it either.
    // A variable that is marked initialized was written by other means,
    // through its address, anywhere since its declaration: its lifetime
    // starts there.
    if (isa<OwnershipMarkInitializedOp>(op))
      builder.setInsertionPointAfter(decl);
    else if (decl != op)
      builder.setInsertionPoint(op);
    V::createOperation<VarLifetimeStartOp>(builder, op->getLoc(), value);
  }
  if (unused && !speculative) {
    auto entryDecl = entry.value ? entry.value.getDefiningOp<VarDeclOp>()
                                 : VarDeclOp();
    if (entryDecl) {
      VarDeclKind kind = entryDecl.getKind();
      bool reported = kind != VarDeclKind::synth && kind != VarDeclKind::arg &&
                      kind != VarDeclKind::initoutarg &&
                      !entryDecl.getName().starts_with("_");
      if (reported && kind == VarDeclKind::ref) {
        addWarning(entryDecl.getLoc())
            << "ref '" << entryDecl.getName() << "' was never used, remove it?";
      } else if (reported) {
        InFlightDiagnostic &diag = addWarning(op->getLoc());
        diag << "assignment to ";
        describeRange(range, state, diag);
        diag << " was never used; assign to '_' instead?";
      }
    } else if (isa<BlockArgument>(entry.value) &&
               entry.kind == ValueOwnership::Owned) {
      InFlightDiagnostic &diag = addWarning(op->getLoc());
      diag << "assignment to ";
      describeRange(range, state, diag);
      diag << " was never used; assign to '_' instead?";
    }
  }
  if (range.index != 0)
    live.reset(range.firstBit, range.endBit);
}

/// Whether a reference stored in the `ref` variable `slot` may point
/// into what `variable`'s content owns rather than at `variable` itself
/// or one of its fields.
static bool pointsIntoContent(Value slot, Value variable) {
  for (Operation *user : slot.getUsers()) {
    auto store = dyn_cast<RefStoreOp>(user);
    if (!store || store.getDest() != slot)
      continue;
    Value stored = store.getValue();
    while (Operation *def = stored.getDefiningOp()) {
      if (!isa<RefStructGEROp, RebindOp, RefImmutOp>(def))
        break;
      stored = def->getOperand(0);
    }
    if (stored != variable)
      return true;
  }
  return false;
}

/// Whether a value of `type` (not a reference) is a struct whose
/// parameters name origins, so that it may view another value's content.
/// The answer depends on the type alone and is kept by type.
static bool mayViewContent(DeclLookupContext &decls, Type type) {
  auto [known, isNew] = decls.mayViewContent.try_emplace(type);
  if (!isNew)
    return known->second;
  auto structType = dyn_cast_or_null<LIT::StructType>(stripTypeSugar(type));
  // A closure's captures point at the variable's storage, which the
  // assignment fills anew; only views into what the content owns dangle.
  const DeclarationIndex::StructEntry *decl =
      structType ? decls.lookupStruct(structType) : nullptr;
  known->second = decl && !StructDeclOp(decl->decl).getSynthetic() &&
                  !getParamOrigins(decls, type).empty();
  return known->second;
}

/// Whether tracked `entry` may be a view that checkViewsInto looks at: a
/// `ref` variable, or a struct whose parameters name origins. The kind of
/// an entry's value stays what it is for the whole walk.
static bool mayBeView(LifetimeState &state, const TrackedValue &entry,
                      unsigned index) {
  Type type = state.getValueType(index);
  if (isa_and_nonnull<RefType>(type))
    return entry.inMemory;
  return type && mayViewContent(state.decls, type);
}

void LivenessWalker::checkViewsInto(const TrackedRange &range,
                                    Operation *op) {
  TrackedValue &target = state.values[range.index];
  if (target.diagnosed)
    return;
  // Only a view still used later matters, and only the values of a few
  // kinds can be views: the entries that may be are marked once, and the
  // live ones among them are found through their bits, as a long function
  // holds far more values than views live at one assignment.
  if (!state.viewCandidates) {
    BitVector candidates(state.getNumBits());
    for (unsigned index = 1, e = state.values.size(); index < e; ++index) {
      const TrackedValue &entry = state.values[index];
      if (entry.value && mayBeView(state, entry, index))
        candidates.set(entry.firstBit, entry.endBit);
    }
    state.viewCandidates = std::move(candidates);
  }
  BitVector liveViews = live;
  liveViews &= *state.viewCandidates;
  SmallVector<unsigned, 8> liveEntries;
  state.forEachEntryWithBits(
      liveViews, [&](unsigned index) { liveEntries.push_back(index); });
  for (unsigned index : liveEntries) {
    if (index == range.index)
      continue;
    const TrackedValue &view = state.values[index];
    if (!view.value)
      continue;
    Type type = state.getValueType(index);
    SmallVector<TypedAttr> origins;
    if (auto ref = dyn_cast_or_null<RefType>(type)) {
      // A `ref` variable: one bound to the variable itself (or a field of
      // it) sees the new content; one bound to what a call handed out (an
      // element) points into the old content.
      if (!view.inMemory || !pointsIntoContent(view.value, target.value))
        continue;
      origins.push_back(ref.getOrigin());
    } else {
      if (!mayViewContent(state.decls, type))
        continue;
      origins = getParamOrigins(state.decls, type);
    }
    if (origins.empty())
      continue;
    Operation *definedAt = view.value.getDefiningOp();
    bool into = llvm::any_of(origins, [&](TypedAttr origin) {
      return llvm::any_of(
          state.collectOriginRanges(origin, definedAt, /*inType=*/true),
          [&](const TrackedRange &designated) {
            return designated.index == range.index;
          });
    });
    if (!into)
      continue;
    InFlightDiagnostic *diag =
        startValueDiagnostic(target, op->getLoc(), "value ");
    if (!diag)
      return;
    describeRange(range, state, *diag);
    *diag << " cannot be assigned, because ";
    auto viewDecl = view.value.getDefiningOp<VarDeclOp>();
    StringAttr name = describeValue(view.value).name;
    if (viewDecl && viewDecl.getKind() != VarDeclKind::synth && name &&
        !name.getValue().empty())
      *diag << "'" << name.getValue() << "', which points into it,";
    else
      *diag << "a value that points into it";
    *diag << " is used later";
    return;
  }
}

void LivenessWalker::noteConsume(Value value, Operation *op, bool inMemory,
                                  DestroyCollector *collector) {
  TrackedRange range = state.lookup(value, inMemory);
  if (!range.isTracked())
    return;
  touchEntry(range.index);
  TrackedValue &entry = state.values[range.index];
  // What a struct refers to through the origins of its parameters is still
  // reached through it by the operation that takes it (a coroutine reads
  // the arguments it borrowed when the await that consumes it runs it).
  if (collector) {
    Type type = state.getValueType(range.index);
    if (type && isa<LIT::StructType>(stripTypeSugar(type)))
      noteTypeOrigins(type, *collector,
                      entry.value ? entry.value.getDefiningOp() : nullptr);
  }
  if (live.find_first_in(range.firstBit, range.endBit) != -1) {
    InFlightDiagnostic *diag =
        startValueDiagnostic(entry, op->getLoc(), "value ");
    if (!diag)
      return;
    describeRange(range, state, *diag);
    *diag << " cannot be consumed, because ";
    TrackedRange whole = state.getRange(range.index);
    bool isWhole =
        range.firstBit == whole.firstBit && range.endBit == whole.endBit;
    if (allLive(range) && (isWhole || !allLive(whole))) {
      *diag << "it";
    } else if (!isWhole && allLive(whole)) {
      StringAttr name = describeValue(entry.value).name;
      *diag << "'" << (name ? name.getValue() : StringRef()) << "'";
    } else {
      BitVector notLive = live;
      notLive.resize(state.getNumBits());
      notLive.flip();
      describeBitRange(range, notLive, state, *diag);
    }
    *diag << " is used later";
  }
  setLive(range);
  if (!speculative) {
    OpBuilder builder(op->getContext());
    builder.setInsertionPointAfter(op);
    TrackedRange whole = state.getRange(range.index);
    if (range.firstBit == whole.firstBit && range.endBit == whole.endBit &&
        !keepsDebugLifetime(state, entry, facts))
      killDebugVariable(entry, builder, op->getLoc());
    endVariableLifetime(value, builder, op->getLoc());
  }
}

void LivenessWalker::destroyOnBranchEntry(const BitVector &branch, Block *block,
                                          const BitVector &joined,
                                          Location loc) {
  if (speculative || branch.empty() || !branch.test(0) || branch == joined)
    return;
  BitVector dead = joined;
  BitVector branchSized = branch;
  branchSized.resize(dead.size());
  dead.reset(branchSized);
  BitVector saved = live;
  live = dead;
  live.flip();
  DestroyCollector collector(*this, block, block->begin(), loc);
  state.forEachEntryWithBits(dead, [&](unsigned index) {
    state.values[index].used = true;
    noteUse(state.getRange(index), collector, Value());
  });
  collector.flush();
  live = std::move(saved);
}

void LivenessWalker::handleExit(Operation *op) {
  live.reset();
  if (auto unreachable = dyn_cast<UnreachableOp>(op)) {
    auto listed = op->getAttrOfType<DenseI32ArrayAttr>(kLiveAfterNoReturnCall);
    BoolAttr afterCall = unreachable.getIsAfterUnreachableCallAttr();
    if (!listed || !afterCall || !afterCall.getValue())
      return;
    for (int32_t index : listed.asArrayRef()) {
      if (index <= 0 || unsigned(index) >= state.values.size())
        continue;
      TrackedValue &entry = state.values[index];
      entry.used = true;
      touchEntry(index);
      live.set(entry.firstBit, entry.endBit);
    }
    return;
  }
  bool selfPartial = op->hasAttr(kSelfPartiallyInitialized);
  // What must hold a value at an exit depends on the exit's kind alone: it
  // is found once for each kind, not at every return.
  unsigned key = getExitKey(op) << 1 | unsigned(selfPartial);
  auto known = llvm::find_if(state.liveAtExit,
                             [&](const auto &kind) { return kind.first == key; });
  if (known == state.liveAtExit.end()) {
    known = &state.liveAtExit.emplace_back();
    known->first = key;
    BitVector &atExit = known->second;
    atExit.resize(state.getNumBits());
    atExit.set(0);
    for (const TrackedValue &entry : llvm::drop_begin(state.values)) {
      if (!isExemptAtExit(entry.kind, op))
        atExit.set(entry.firstBit, entry.endBit);
      else if (selfPartial && entry.isInitializerSelf)
        atExit.set(entry.endBit - 1);
    }
  }
  touch(known->second);
  live |= known->second;
}

static Block *getSingleBlock(Region &region) {
  return region.empty() ? nullptr : &region.front();
}

void LivenessWalker::handleIf(Operation *op, OwnershipEffects &effects) {
  // Results nobody uses die right after the if.
  DestroyCollector results(*this, op->getBlock(), std::next(op->getIterator()),
                           op->getLoc());
  for (auto [result, effect] : llvm::zip(op->getResults(), effects.results))
    if (effect != ResultKind::Untracked)
      noteDefinition(result, op, /*inMemory=*/false, results);
  results.flush();

  BitVector after = live;
  Block *then = getSingleBlock(op->getRegion(0));
  Block *otherwise =
      op->getNumRegions() > 1 ? getSingleBlock(op->getRegion(1)) : nullptr;
  if (then)
    walkBlock(*then);
  std::swap(live, after);
  if (otherwise)
    walkBlock(*otherwise);
  // The test of a raising call's flag: its raise path starts by marking
  // the call's result slot consumed.
  Operation *call = op->getNumOperands() == 1
                        ? op->getOperand(0).getDefiningOp()
                        : nullptr;
  if (otherwise && then && call && call == op->getPrevNode() &&
      call->getNumOperands() && !then->empty())
    if (auto marker = dyn_cast<OwnershipMarkConsumedOp>(then->front());
        marker && marker->getOperand(0) == call->getOperands().back()) {
      raiseTest = op;
      returnedLive = live;
    }
  BitVector &thenSet = after;
  BitVector joined = joinLiveSets(state, live, thenSet);
  if (joined.empty())
    return;
  BitVector elseSet = live;
  if (otherwise)
    destroyOnBranchEntry(elseSet, otherwise, joined, op->getLoc());
  if (then)
    destroyOnBranchEntry(thenSet, then, joined, op->getLoc());
  live = std::move(joined);
}

void LivenessWalker::handleElif(V::HLCF::ElifOp op) {
  BitVector after = live;
  Block *previous = getSingleBlock(op->getRegion(0));
  if (previous)
    walkBlock(*previous);
  unsigned numRegions = op->getNumRegions();
  for (int i = int(numRegions) - 2; i >= 1; i -= 2) {
    BitVector saved = live;
    live = after;
    Block *body = getSingleBlock(op->getRegion(i + 1));
    if (body)
      walkBlock(*body);
    BitVector joined = joinLiveSets(state, live, saved);
    if (!joined.empty()) {
      if (body)
        destroyOnBranchEntry(live, body, joined, op->getLoc());
      if (previous)
        destroyOnBranchEntry(saved, previous, joined, op->getLoc());
      live = std::move(joined);
    }
    previous = getSingleBlock(op->getRegion(i));
    if (previous)
      walkBlock(*previous);
  }
}

/// Appends the bits `set` holds in [first, end) to `words`.
static void appendBits(const BitVector &set, unsigned first, unsigned end,
                       SmallVectorImpl<uint64_t> &words) {
  for (unsigned bit = first; bit < end; bit += 64) {
    uint64_t word = 0;
    for (unsigned i = 0; i < 64 && bit + i < end; ++i)
      if (set.test(bit + i))
        word |= uint64_t(1) << i;
    words.push_back(word);
  }
}

/// Appends the shape of `entry` to `shape`: its width, how joins treat it
/// and its bits in each of `inputs`.
static void appendShape(const TrackedValue &entry,
                        ArrayRef<const BitVector *> inputs,
                        SmallVectorImpl<uint64_t> &shape) {
  shape.push_back(uint64_t(entry.endBit - entry.firstBit) << 2 |
                  uint64_t(entry.inMemory) << 1 |
                  uint64_t(entry.isInitializerSelf));
  for (const BitVector *input : inputs)
    appendBits(*input, entry.firstBit, entry.endBit, shape);
}

namespace {
/// The values outside a search's footprint that hold a bit of one of its
/// inputs, with the hashes of their shapes.
struct OutsideShapes {
  SmallVector<std::pair<unsigned, uint64_t>, 8> values;
  /// The hashes that occur, sorted, once each.
  SmallVector<uint64_t, 4> hashes;
};
} // namespace

static OutsideShapes findOutsideShapes(LifetimeState &state,
                                       const BitVector &footprint,
                                       ArrayRef<const BitVector *> inputs) {
  BitVector outside(footprint.size());
  for (const BitVector *input : inputs)
    outside |= *input;
  outside.reset(footprint);
  OutsideShapes found;
  SmallVector<uint64_t, 8> shape;
  state.forEachEntryWithBits(outside, [&](unsigned index) {
    shape.clear();
    appendShape(state.values[index], inputs, shape);
    uint64_t hash = llvm::hash_combine_range(shape.begin(), shape.end());
    found.values.emplace_back(index, hash);
    found.hashes.push_back(hash);
  });
  llvm::sort(found.hashes);
  found.hashes.erase(std::unique(found.hashes.begin(), found.hashes.end()),
                     found.hashes.end());
  return found;
}

/// Whether all of `inputs` are of the size of `footprint`.
static bool haveSize(ArrayRef<const BitVector *> inputs,
                     const BitVector &footprint) {
  return llvm::all_of(inputs, [&](const BitVector *input) {
    return input->size() == footprint.size();
  });
}

/// The summary's note for the shape of hash `hash`.
static LoopSummary::Passthrough *findPassthrough(LoopSummary &summary,
                                                 uint64_t hash) {
  auto it = llvm::partition_point(
      summary.passthrough,
      [&](const LoopSummary::Passthrough &note) { return note.hash < hash; });
  return it != summary.passthrough.end() && it->hash == hash ? &*it : nullptr;
}

/// Completes `summary` with what the values outside its footprint did.
static void notePassthrough(LifetimeState &state, LoopSummary &summary,
                            ArrayRef<const BitVector *> inputs) {
  const BitVector &head = summary.head;
  if (head.size() != summary.footprint.size() ||
      !haveSize(inputs, summary.footprint)) {
    summary.exactOnly = true;
    return;
  }
  OutsideShapes outside = findOutsideShapes(state, summary.footprint, inputs);
  for (uint64_t hash : outside.hashes)
    summary.passthrough.push_back({hash, {}, {}});
  BitVector arrived = head;
  arrived.reset(summary.footprint);
  SmallVector<uint64_t, 8> shape;
  SmallVector<uint64_t, 1> held;
  for (auto [index, hash] : outside.values) {
    const TrackedValue &entry = state.values[index];
    shape.clear();
    appendShape(entry, inputs, shape);
    held.clear();
    appendBits(head, entry.firstBit, entry.endBit, held);
    arrived.reset(entry.firstBit, entry.endBit);
    LoopSummary::Passthrough &note = *findPassthrough(summary, hash);
    if (note.shape.empty()) {
      note.shape.assign(shape.begin(), shape.end());
      note.held.assign(held.begin(), held.end());
    } else if (ArrayRef<uint64_t>(note.shape) != ArrayRef<uint64_t>(shape) ||
               ArrayRef<uint64_t>(note.held) != ArrayRef<uint64_t>(held)) {
      summary.exactOnly = true;
    }
  }
  // A value no input holds cannot arrive.
  if (arrived.any())
    summary.exactOnly = true;
}

LoopSummary *LivenessWalker::findLoopSummary(Operation *op, BitVector &head) {
  if (summaries.foundWith != summaries.diagnosed) {
    summaries.loops.clear();
    summaries.foundWith = summaries.diagnosed;
  }
  auto found = summaries.loops.find(op);
  if (found == summaries.loops.end())
    return nullptr;
  SmallVector<const BitVector *, 2> inputs = getLoopInputs();
  // The shapes outside the footprint last asked about: the summaries of
  // one loop mostly have one footprint.
  std::optional<std::pair<BitVector, OutsideShapes>> shapesOutside;
  SmallVector<uint64_t, 8> shape;
  for (LoopSummary &summary : found->second) {
    if (summary.raiseSets.size() + 1 != inputs.size())
      continue;
    const RaiseTarget *target = raiseTargets;
    bool sameLabels = true, same = summary.after == live;
    for (const auto &[label, set] : summary.raiseSets) {
      if (target->label != label) {
        sameLabels = false;
        break;
      }
      same = same && *target->set == set;
      target = target->next;
    }
    if (!sameLabels)
      continue;
    if (same) {
      head = summary.head;
      return &summary;
    }
    if (summary.exactOnly || !haveSize(inputs, summary.footprint) ||
        !agreeOn(summary.after, live, summary.footprint))
      continue;
    bool agrees = true;
    target = raiseTargets;
    for (const auto &[label, set] : summary.raiseSets) {
      agrees = agrees && agreeOn(set, *target->set, summary.footprint);
      target = target->next;
    }
    if (!agrees)
      continue;
    // The same shapes: the summary's steps.
    if (!shapesOutside || shapesOutside->first != summary.footprint)
      shapesOutside.emplace(
          summary.footprint,
          findOutsideShapes(state, summary.footprint, inputs));
    const OutsideShapes &outside = shapesOutside->second;
    if (!llvm::equal(outside.hashes, summary.passthrough,
                     [](uint64_t hash, const LoopSummary::Passthrough &note) {
                       return hash == note.hash;
                     }))
      continue;
    BitVector rebased = summary.head;
    rebased &= summary.footprint;
    for (auto [index, hash] : outside.values) {
      const TrackedValue &entry = state.values[index];
      const LoopSummary::Passthrough &note = *findPassthrough(summary, hash);
      shape.clear();
      appendShape(entry, inputs, shape);
      if (ArrayRef<uint64_t>(note.shape) != ArrayRef<uint64_t>(shape)) {
        agrees = false;
        break;
      }
      for (unsigned bit = entry.firstBit; bit < entry.endBit; ++bit) {
        unsigned offset = bit - entry.firstBit;
        if (note.held[offset / 64] >> (offset % 64) & 1)
          rebased.set(bit);
      }
    }
    if (!agrees)
      continue;
    head = std::move(rebased);
    return &summary;
  }
  return nullptr;
}

void LivenessWalker::handleLoop(Operation *op) {
  Block *body = getSingleBlock(op->getRegion(0));
  if (!body)
    return;
  BitVector after = live;
  BitVector head(live.size());
  LivenessWalker nested(state, facts, live, summaries);
  nested.raiseTargets = raiseTargets;
  nested.breakTarget = &after;
  nested.continueTarget = &head;
  nested.speculative = true;
  // The search is a function of its inputs while no value gets diagnosed
  // (what else it does, marking values used, it did the first time): a
  // summary found with the same inputs gives its result and the state of
  // the walk it ended with.
  if (LoopSummary *summary = findLoopSummary(op, head)) {
    nested.live = head;
    nested.raiseTest = summary->raiseTest;
    nested.returnedLive = summary->returnedLive;
    // Footprints hold whole values.
    if (touched)
      *touched |= summary->footprint;
  } else {
    unsigned diagnosedBefore = summaries.diagnosed;
    BitVector footprint(live.size());
    if (!footprint.empty())
      footprint.set(0);
    nested.touched = &footprint;
    nested.touchEntry(0);
    while (true) {
      nested.walkBlock(*body);
      nested.live.set(0);
      if (nested.live == head)
        break;
      BitVector joined = joinLiveSets(state, head, nested.live);
      if (!joined.empty())
        nested.live = joined;
      head = nested.live;
    }
    nested.touched = nullptr;
    if (touched)
      *touched |= footprint;
    // A loop's walk that is not speculative is its last: only the
    // speculative searches can be asked for again.
    if (speculative && summaries.diagnosed == diagnosedBefore &&
        summaries.foundWith == diagnosedBefore) {
      LoopSummary summary{after, {}, head, nested.raiseTest,
                          nested.returnedLive};
      for (const RaiseTarget *target = raiseTargets; target;
           target = target->next)
        summary.raiseSets.emplace_back(target->label, *target->set);
      summary.footprint = std::move(footprint);
      SmallVector<const BitVector *, 2> inputs{&summary.after};
      for (auto &[label, set] : summary.raiseSets)
        inputs.push_back(&set);
      notePassthrough(state, summary, inputs);
      summaries.loops[op].push_back(std::move(summary));
    }
  }
  if (!speculative) {
    nested.speculative = false;
    nested.walkBlock(*body);
  }
  live = nested.live;
  nested.reportDeferred(/*reverse=*/false);
}

void LivenessWalker::handleTry(TryOp op) {
  LivenessWalker handler = makeNested();
  if (Block *except = getSingleBlock(op.getExceptRegion()))
    handler.walkBlock(*except);
  if (Block *otherwise = getSingleBlock(op.getElseRegion()))
    walkBlock(*otherwise);
  RaiseTarget target{op.getLabelAttr(), &handler.live, raiseTargets};
  const RaiseTarget *outer = raiseTargets;
  raiseTargets = &target;
  if (Block *body = getSingleBlock(op.getTryRegion()))
    walkBlock(*body);
  raiseTargets = outer;
  handler.reportDeferred(/*reverse=*/false);
}

void LivenessWalker::walkBlock(Block &block) {
  SmallVector<Operation *> ops, replaced;
  for (Operation &op : block)
    ops.push_back(&op);
  for (Operation *op : llvm::reverse(ops)) {
    if (state.doomed.contains(op))
      continue;
    llvm::SaveAndRestore<Operation *> site(useSite, op);
    OwnershipEffects effects;
    ControlRole control =
        classifyForLifetimes(op, effects, &state.decls.classification);
    if (control == ControlRole::Other)
      continue;
    switch (control) {
    case ControlRole::FunctionExit:
      handleExit(op);
      break;
    case ControlRole::Jump: {
      BitVector *target = nullptr;
      if (isa<V::HLCF::BreakOp, ParamForBreakOp>(op))
        target = breakTarget;
      else if (isa<V::HLCF::ContinueOp, ParamForContinueOp>(op))
        target = continueTarget;
      else if (auto raise = dyn_cast<TryRaiseOp>(op))
        for (const RaiseTarget *node = raiseTargets; node; node = node->next)
          if (node->label == raise.getLabelAttr()) {
            target = node->set;
            break;
          }
      if (target) {
        live = *target;
        if (live.size() < state.getNumBits())
          live.resize(state.getNumBits());
      } else {
        live.reset();
      }
      break;
    }
    case ControlRole::If:
      handleIf(op, effects);
      break;
    case ControlRole::Elif:
      handleElif(cast<V::HLCF::ElifOp>(op));
      break;
    case ControlRole::Loop:
      handleLoop(op);
      break;
    case ControlRole::Try:
      handleTry(cast<TryOp>(op));
      break;
    default:
      break;
    }

    DestroyCollector collector(*this, op->getBlock(),
                               std::next(op->getIterator()), op->getLoc());
    if (control != ControlRole::If)
      for (auto [result, effect] : llvm::zip(op->getResults(), effects.results))
        switch (effect) {
        case ResultKind::NewValue:
          noteDefinition(result, op, /*inMemory=*/false, collector);
          break;
        case ResultKind::InitToUninit:
          noteDefinition(result, op, /*inMemory=*/true, collector);
          break;
        case ResultKind::UninitToInit:
          noteConsume(result, op, /*inMemory=*/true);
          break;
        case ResultKind::InitToInit:
          noteArgument(result, /*inMemory=*/true, collector);
          break;
        default:
          break;
        }
    for (auto [value, effect] : effects.operands) {
      switch (effect) {
      case OperandUse::ReadValue:
        if (TrackedRange range = state.lookup(value, false); range.isTracked())
          noteUse(range, collector, value);
        break;
      case OperandUse::ConsumeValue:
        noteConsume(value, op, /*inMemory=*/false, &collector);
        break;
      case OperandUse::ReadMemory:
      case OperandUse::MutateMemory:
        noteArgument(value, /*inMemory=*/true, collector);
        break;
      case OperandUse::InitializeMemory:
        noteDefinition(value, op, /*inMemory=*/true, collector);
        break;
      case OperandUse::ConsumeMemory:
        noteConsume(value, op, /*inMemory=*/true, &collector);
        break;
      case OperandUse::DestroyMemory:
        if (op->hasAttr(kUnusedMarkDestroyed))
          break;
        if (TrackedRange range = state.lookup(value, true);
            range.isTracked() && range.index != 0) {
          touchEntry(range.index);
          live.set(range.endBit - 1);
        }
        break;
      }
    }
    // The origin of storage the operation itself initialises is passed so
    // the callee may write there, not to read an earlier value: it must
    // not make that storage live again before the operation (which would
    // take the fresh value for one nobody uses).
    SmallVector<unsigned, 2> initialised;
    for (auto [value, effect] : effects.operands)
      if (effect == OperandUse::InitializeMemory)
        if (TrackedRange range = state.lookup(value, true); range.isTracked())
          initialised.push_back(range.index);
    for (const OriginArgument &argument : effects.origins)
      noteOriginUses(argument.origin, collector, initialised);
    // The mark is the walk's own discardable attribute: asking for it by
    // name among the inherent ones of every operation finds nothing.
    if (auto extra = dyn_cast_or_null<DenseI32ArrayAttr>(
            op->getDiscardableAttr(kExtraOriginUses))) {
      if (!speculative)
        op->removeAttr(kExtraOriginUses);
      for (int32_t index : extra.asArrayRef()) {
        if (index <= 0 || unsigned(index) >= state.values.size())
          continue;
        TrackedValue &entry = state.values[index];
        TrackedRange range = state.lookup(entry.value, entry.inMemory);
        if (range.isTracked())
          noteUse(range, collector, entry.value);
        else if (entry.inMemory)
          noteOriginUses(getRefOrigin(entry.value.getType()), collector, {},
                         nullptr, entry.value);
      }
    }
    if (collector.flush(op))
      replaced.push_back(op);
  }
  for (Operation *op : replaced)
    op->erase();
}

void V::ZADO::LIT::runLivenessWalk(LifetimeState &state, Block &body,
                                   ArrayRef<TypedAttr> facts) {
  BitVector live(state.getNumBits());
  live.set(0);
  LoopSummaries summaries;
  LivenessWalker walker(state, facts, std::move(live), summaries);
  walker.walkBlock(body);
  if (walker.live.test(0)) {
    auto funcType = dyn_cast_or_null<FuncType>(getFunctionTypeOf(state.function));
    ArrayRef<uint32_t> conventions =
        funcType ? funcType.getArgConventions() : ArrayRef<uint32_t>();
    for (BlockArgument arg : body.getArguments()) {
      auto convention = ArgConvention(arg.getArgNumber() < conventions.size()
                                          ? conventions[arg.getArgNumber()]
                                          : 0);
      if (convention == ArgConvention::byref_result ||
          convention == ArgConvention::byref_error)
        continue;
      bool inMemory = convention != ArgConvention::read &&
                      convention != ArgConvention::owned;
      DestroyCollector collector(walker, &body, body.begin(), arg.getLoc());
      walker.noteArgument(arg, inMemory, collector);
      collector.flush();
    }
  }
  walker.reportDeferred(/*reverse=*/true);
  for (Operation *op : state.doomed)
    op->erase();
  state.doomed.clear();
}
