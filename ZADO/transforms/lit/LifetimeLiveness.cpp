//===- LifetimeLiveness.cpp - Where values die, and their destroys ---------===//
//
// The backward walk of check-lifetimes computes, at every program point,
// the tracked bits that a later operation still needs or that must hold a
// value at the exit the path reaches. A value dies right after its last
// use on each path, right after its definition when nothing uses it, at the
// entry of a branch that does not use it, and field by field when only some
// of its parts are still needed. Its destructor is called there. On the
// way the walk warns about definitions nobody reads and reports values
// consumed while they are still needed.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LifetimeWalks.h"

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

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/SaveAndRestore.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <deque>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;

//===----------------------------------------------------------------------===//
// Destructors
//===----------------------------------------------------------------------===//

static Type stripTypeSugar(Type type) {
  return stripSugarFromParamType(type, /*aliasesOnly=*/false);
}

/// The `where` constraints of a function's generator type: its body
/// constraints, then those of each argument.
static SmallVector<TypedAttr> collectGeneratorConstraints(Type generator) {
  SmallVector<TypedAttr> facts;
  auto type = dyn_cast_or_null<GeneratorType>(generator);
  PogListAttr pogs = type ? type.getPogListAttr() : PogListAttr();
  if (!pogs)
    return facts;
  for (ConstraintAttr constraint : pogs.getBodyConstraints())
    facts.push_back(constraint.getProposition());
  for (PogMetadataAttr pog : pogs.getPogs())
    for (ConstraintAttr constraint : pog.getConstraints())
      facts.push_back(constraint.getProposition());
  return facts;
}

SmallVector<TypedAttr> V::ZADO::LIT::collectFunctionFacts(Operation *function) {
  Type generator;
  ArrayRef<ParamDeclAttr> decls;
  if (auto fn = dyn_cast<FnOp>(function)) {
    generator = fn.getFuncTypeGenerator();
    decls = fn.getParamDecls();
  } else if (auto closure = dyn_cast<ClosureInitOp>(function)) {
    generator = closure.getFuncTypeGenerator();
    decls = closure.getParamDecls();
  }
  // The signature names parameters by position, the body by name: the
  // facts must speak of the values the body's types hold.
  SmallVector<StringAttr> names;
  for (ParamDeclAttr decl : decls)
    names.push_back(decl.getName());
  PositionalParamNamer namer(names);
  SmallVector<TypedAttr> facts;
  for (TypedAttr fact : collectGeneratorConstraints(generator))
    if (TypedAttr named = namer.nameTypedAttr(fact))
      facts.push_back(named);
  return facts;
}

static bool isTrueConstant(Attribute value) {
  if (auto boolAttr = dyn_cast_or_null<BoolAttr>(value))
    return boolAttr.getValue();
  if (auto simd = dyn_cast_or_null<SIMDAttr>(value))
    return simd.isOne();
  return false;
}

/// What the checked function may assume: true, conjoined with its `where`
/// propositions.
static TypedAttr conjoinFacts(MLIRContext *context, ArrayRef<TypedAttr> facts) {
  SmallVector<TypedAttr> operands = {SIMDAttr::getScalar(context, true)};
  llvm::append_range(operands, facts);
  if (operands.size() == 1)
    return operands.front();
  return simplifyParamOperator(context, POC::and_, operands,
                               operands.front().getType());
}

static Attribute getLinearTypeMessage(StructDeclOp decl) {
  StringAttr message = decl.getLinearTypeErrorMsgAttr();
  if (!message || message.getValue().empty())
    return {};
  return message;
}

/// The `__del__` of a struct from its `ImplicitlyDeletable` conformance,
/// with the struct type's parameter values applied.
static Attribute findStructDestructor(DeclLookupContext &decls,
                                      LIT::StructType type,
                                      ArrayRef<TypedAttr> facts) {
  const DeclarationIndex::StructEntry *entry = decls.lookupStruct(type);
  if (!entry)
    return {};
  StructDeclOp decl = entry->decl;
  // A trivially register-passable struct is trivially destructible whatever
  // form its triviality witness has (the checker treats its values as
  // trivial everywhere else): calling its `__del__` would even recurse
  // inside that `__del__`, whose trivial fields leave nothing else to do.
  if (decl.getConvention() == TypeConvention::register_passable_trivial)
    return {};
  auto conformance = dyn_cast_or_null<ConformanceOp>(entry->deletable);
  if (!conformance)
    return getLinearTypeMessage(decl);
  // Witnesses are taken by name, as a conformance may hold others; the
  // front end names the destructor's witness with the overload-unique name
  // of `__del__` ("__del__(_Self`1$)").
  TypedAttr triviality, destructor;
  for (auto witness : conformance.getBody().front().getOps<WitnessOp>()) {
    StringRef name = witness.getSymName();
    if (name == "__del__is_trivial")
      triviality = witness.getValue();
    else if (name == "__del__" || name.starts_with("__del__("))
      destructor = witness.getValue();
  }
  if (!destructor)
    return {};
  ParamBinder binder =
      ParamBinder::init(decl.getParamDecls(), type.getParams());
  if (triviality)
    triviality = binder.substituteTypedAttr(triviality);
  if (ConstraintAttr constraint = conformance.getConstraintAttr()) {
    TypedAttr known = conjoinFacts(type.getContext(), facts);
    if (evaluateConstraint(&binder, constraint, known) !=
        PropositionAnswer::Implied)
      return getLinearTypeMessage(decl);
  }
  if (auto value = dyn_cast_or_null<LITStructAttr>(
          triviality ? stripSugarAttr(triviality, false) : TypedAttr()))
    if (value.getFields().size() == 1 &&
        isTrueConstant(value.getFields().front().value))
      return {};
  // The witness may be presented as another type; its function is the
  // destructor.
  TypedAttr callee = stripSugarAttr(destructor, false);
  if (auto rebind = dyn_cast<ParamOperatorAttr>(callee))
    if (rebind.getOpcode() == POC::rebind && !rebind.getOperands().empty())
      callee = rebind.getOperands().front();
  if (type.getParams().empty())
    return callee;
  // A witness is a generator over the struct's parameters, as the move
  // constructor is: the type's values bind to it. One written over the
  // declaration's parameter names takes them by substitution.
  if (BindParamsAttr::computeType(callee, type.getParams(), {}))
    if (TypedAttr bound = BindParamsAttr::getDefault(callee, type.getParams()))
      return bound;
  TypedAttr bound = binder.substituteTypedAttr(callee);
  return bound ? bound : callee;
}

/// `traits` with the traits the checked function's `where` facts add for
/// the parameter `value`: a `where` clause counts as if its traits were
/// written on the parameter.
static TraitType addTraitsFromFacts(DeclLookupContext &decls, TypedAttr value,
                                    TraitType traits,
                                    ArrayRef<TypedAttr> facts) {
  if (facts.empty())
    return traits;
  auto lookup = [&](SymbolRefAttr symbol) -> Operation * {
    auto it = decls.index->traits.find(symbol);
    return it == decls.index->traits.end() ? nullptr : it->second;
  };
  TraitType stated = getConstrainedTraitType(value, facts, lookup);
  if (!stated)
    return traits;
  SmallVector<SymbolRefAttr> all(traits.getTraits());
  expandTraitSet(all, lookup);
  size_t known = all.size();
  llvm::append_range(all, stated.getTraits());
  sortAttributeList(all);
  if (all.size() <= known)
    return traits;
  return TraitType::get(traits.getContext(), all, {});
}

Attribute V::ZADO::LIT::findDestructor(DeclLookupContext &decls, Type type,
                                       ArrayRef<TypedAttr> facts) {
  type = stripTypeSugar(type);
  if (auto structType = dyn_cast<LIT::StructType>(type))
    return findStructDestructor(decls, structType, facts);
  auto param = dyn_cast<ParamType>(type);
  auto traits = param ? dyn_cast<TraitType>(param.getParam().getType())
                      : TraitType();
  if (!traits)
    return {};
  MLIRContext *context = type.getContext();
  traits = addTraitsFromFacts(decls, param.getParam(), traits, facts);
  if (traits.getTraits().empty())
    return StringAttr::get(context, "type conforms to no traits");
  StringAttr message;
  bool allLinear = true;
  for (SymbolRefAttr trait : llvm::reverse(traits.getTraits())) {
    auto it = decls.index->traits.find(trait);
    StringAttr traitMessage;
    if (it != decls.index->traits.end()) {
      TraitDeclOp decl = it->second;
      traitMessage = decl.getLinearTypeErrorMsgAttr();
    }
    if (!traitMessage) {
      allLinear = false;
      break;
    }
    message = traitMessage;
  }
  if (allLinear)
    return message;
  FnOp destructor = decls.index->deletableDestructor;
  if (!destructor)
    return {};
  auto deletable = cast<TraitDeclOp>(destructor->getParentOp());
  ArrayRef<ParamDeclAttr> selfDecls = deletable.getParamDecls();
  if (selfDecls.empty())
    return {};
  TypedAttr self =
      UpcastAttr::getFolded(selfDecls.front().getType(), param.getParam());
  ParamBinder binder = ParamBinder::init(selfDecls.take_front(), {self});
  Type functionType = binder.substituteType(destructor.getFuncTypeGenerator(), 0);
  if (!functionType)
    return {};
  std::string traitName;
  llvm::raw_string_ostream os(traitName);
  SymbolRefAttr qualified = getQualifiedSymbolRef(deletable);
  os << qualified.getRootReference().getValue();
  for (FlatSymbolRefAttr nested : qualified.getNestedReferences())
    os << "::" << nested.getValue();
  return GetWitnessAttr::getFolded(self, StringAttr::get(context, traitName),
                                   destructor.getSymNameAttr(), functionType);
}

/// The move constructor of a struct type, with its parameter values
/// applied; null for other types and structs that cannot be moved.
static TypedAttr findMoveConstructor(DeclLookupContext &decls, Type type) {
  auto structType = dyn_cast<LIT::StructType>(stripTypeSugar(type));
  const DeclarationIndex::StructEntry *entry =
      structType ? decls.lookupStruct(structType) : nullptr;
  if (!entry)
    return {};
  StructDeclOp decl = entry->decl;
  TypedAttr move = decl.getMoveInitAttr();
  if (!move || structType.getParams().empty())
    return move;
  return BindParamsAttr::getDefault(move, structType.getParams());
}

/// Whether a variable of a type without a destructor keeps its debug value
/// to the end of its scope.
static bool keepsDebugLifetime(LifetimeState &state, const TrackedValue &entry,
                               ArrayRef<TypedAttr> facts) {
  if (!state.extendTrivialDebugLifetimes || !entry.debugVariable ||
      !entry.value)
    return false;
  Type type = entry.value.getType();
  if (entry.inMemory) {
    auto ref = dyn_cast<RefType>(type);
    if (!ref)
      return false;
    type = ref.getElementType();
  }
  Attribute destructor = findDestructor(state.decls, type, facts);
  return !destructor || isa<StringAttr>(destructor);
}

static void killDebugVariable(const TrackedValue &entry, OpBuilder &builder,
                              Location loc) {
  if (auto variable = dyn_cast_or_null<V::DebugInfo::DILocalVariableAttr>(
          entry.debugVariable))
    V::DebugInfo::KillOp::create(builder, loc, variable);
}

/// The function type that a destructor reference calls.
static FuncType getCalledFuncType(Type type) {
  if (auto generator = dyn_cast<FuncTypeGeneratorType>(type))
    return generator.getFuncType();
  if (auto generator = dyn_cast<GeneratorType>(type))
    return dyn_cast<FuncType>(generator.getResultType());
  return dyn_cast<FuncType>(type);
}

//===----------------------------------------------------------------------===//
// Destroy points
//===----------------------------------------------------------------------===//

/// The special-function kind of `__init__(*, copy)`.
constexpr uint8_t kCopyInitKind = 3;

namespace {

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
      : walker(walker), builder(block, point), loc(loc) {}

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

class LivenessWalker {
public:
  LivenessWalker(LifetimeState &state, ArrayRef<TypedAttr> facts,
                 BitVector live)
      : state(state), facts(facts), live(std::move(live)) {}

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
  void handleTry(TryOp op);
  LivenessWalker makeNested() {
    LivenessWalker nested(state, facts, live);
    nested.speculative = speculative;
    nested.raiseTargets = raiseTargets;
    nested.breakTarget = breakTarget;
    nested.continueTarget = continueTarget;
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
  /// A deque: the diagnostics started are handed out by reference and
  /// must stay where they are while more are added.
  std::deque<InFlightDiagnostic> deferred;
};

} // namespace

/// The value the variable `value` lives in, through one load and one
/// rebind.
static VarDeclOp getVariable(Value value) {
  if (!value)
    return {};
  if (auto load = value.getDefiningOp<RefLoadOp>())
    value = load.getRef();
  if (auto rebind = value.getDefiningOp<RebindOp>())
    value = rebind.getInput();
  return value.getDefiningOp<VarDeclOp>();
}

static void endVariableLifetime(Value value, OpBuilder &builder,
                                Location loc) {
  if (VarDeclOp decl = getVariable(value))
    VarLifetimeEndOp::create(builder, loc, decl.getResult());
}

static Value asMutableRef(Value value, OpBuilder &builder, Location loc) {
  if (auto immut = value.getDefiningOp<RefImmutOp>())
    value = immut.getRef();
  auto ref = cast<RefType>(value.getType());
  RefType mutableRef = ref.withMutability(true);
  if (mutableRef == ref)
    return value;
  return RebindOp::create(builder, loc, mutableRef, value);
}

bool DestroyCollector::flush(Operation *op) {
  if (pending.empty())
    return false;
  bool erase = op && tryElideCopy(op);
  std::stable_sort(pending.begin(), pending.end(),
                   [](const PendingDestroy &a, const PendingDestroy &b) {
                     return a.range.index > b.range.index;
                   });
  for (PendingDestroy &destroy : pending)
    emitDestroy(destroy.value, destroy.range, destroy.snapshot);
  pending.clear();
  return erase;
}

/// Drops the `lit.ref.immut` view `value` is made by, when nothing else
/// uses it. The view precedes the copy, so a walk may still list it: it
/// is erased with the walk's other leftovers.
static void dropUnusedView(LifetimeState &state, Value value) {
  auto view = value ? value.getDefiningOp<RefImmutOp>() : RefImmutOp();
  if (view && view->use_empty() && !llvm::is_contained(state.doomed, view)) {
    view->dropAllReferences();
    state.doomed.push_back(view);
  }
}

bool DestroyCollector::tryElideCopy(Operation *op) {
  auto call = dyn_cast<LIT::CallOp>(op);
  if (!call || call.getArgs().empty())
    return false;
  LifetimeState &state = walker.state;
  SymbolRefAttr calleeSymbol = call.getCalleeSymbol();
  auto it = calleeSymbol ? state.decls.index->functions.find(calleeSymbol)
                         : state.decls.index->functions.end();
  if (it == state.decls.index->functions.end())
    return false;
  FnOp callee = it->second;
  if (callee.getSpecialFnKindValue() != kCopyInitKind)
    return false;
  Value argument = call.getArgs().front();
  Value source = argument;
  if (auto immut = source.getDefiningOp<RefImmutOp>())
    source = immut.getRef();
  auto sourceRef = dyn_cast<RefType>(source.getType());
  if (!sourceRef)
    return false;
  if (isa_and_nonnull<StringAttr>(findDestructor(
          state.decls, sourceRef.getElementType(), walker.facts)))
    return false;
  OpBuilder after(op->getContext());
  after.setInsertionPointAfter(op);

  if (call.getArgs().size() == 1 && call->getNumResults() == 1) {
    Value result = call->getResult(0);
    // A copy nobody uses is not made.
    if (PendingDestroy *dead = findWholeDestroy(result, false);
        dead && result.use_empty()) {
      call->dropAllReferences();
      auto index = state.valueIndex.find(result);
      if (index != state.valueIndex.end()) {
        state.values[index->second].value = Value();
        state.valueIndex.erase(index);
      }
      dropUnusedView(state, argument);
      removePending(dead);
      return true;
    }
    // The copy of a value that dies right after it is the value itself.
    if (PendingDestroy *dying = findWholeDestroy(source, true)) {
      Value taken = LoadConsumeOp::create(after, op->getLoc(), source);
      endVariableLifetime(source, after, op->getLoc());
      result.replaceAllUsesWith(taken);
      call->dropAllReferences();
      dropUnusedView(state, argument);
      auto index = state.valueIndex.find(result);
      if (index != state.valueIndex.end()) {
        unsigned tracked = index->second;
        state.valueIndex.erase(index);
        state.values[tracked].value = taken;
        state.valueIndex[taken] = tracked;
      }
      removePending(dying);
      return true;
    }
    return false;
  }
  if (call.getArgs().size() < 2)
    return false;
  Value destination = call.getArgs()[1];
  // A copy into memory that dies right after it is not made.
  if (PendingDestroy *dead = findWholeDestroy(destination, true)) {
    call->dropAllReferences();
    endVariableLifetime(destination, after, op->getLoc());
    removePending(dead);
    return true;
  }
  // From a source that dies right after the copy, the value is moved.
  PendingDestroy *dying = findWholeDestroy(source, true);
  if (!dying)
    return false;
  if (reuseSourceStorage(call, source, destination)) {
    dropUnusedView(state, argument);
    removePending(dying);
    return true;
  }
  TypedAttr move = findMoveConstructor(state.decls, sourceRef.getElementType());
  if (!move)
    return false;
  OpBuilder before(op);
  call->setOperand(call.getArgs().getBeginOperandIndex(),
                   asMutableRef(source, before, op->getLoc()));
  SmallVector<TypedAttr> origins{sourceRef.getOrigin()};
  auto formerOrigins = call.getImplicitOrigins().getValue();
  if (formerOrigins.size() > 1)
    origins.push_back(cast<TypedAttr>(formerOrigins[1]));
  call.setImplicitOrigins(origins);
  call.setCalleeAttr(move);
  endVariableLifetime(source, after, op->getLoc());
  dropUnusedView(state, argument);
  removePending(dying);
  return false;
}

/// Whether `operand` may address the storage whose root is `sourceBase`:
/// a reference with the same root, or one whose root is not a variable or
/// an argument of its own; pointers and reference packs may address
/// anything.
static bool mayAliasSource(Value sourceBase, Value operand) {
  Type type = operand.getType();
  if (isa<ZADO::PointerType, RefPackType>(type))
    return true;
  if (!isa<RefType>(type))
    return false;
  auto isKnownStorage = [](Value root) {
    return isa<BlockArgument>(root) || root.getDefiningOp<VarDeclOp>();
  };
  Value base = getRefBaseValue(operand);
  return base == sourceBase || !isKnownStorage(base) ||
         !isKnownStorage(sourceBase);
}

/// Conventions under which a call may use the variable that takes over the
/// source's storage: it reads or consumes the value in place.

/// Makes sure one declaration of `decl` as any origin comes before `at`:
/// temporaries of one nesting depth share their origin's name, and a second
/// declaration of the name would redeclare the parameter. One already in an
/// enclosing block before `at` serves; one later in `at`'s block (the walk
/// goes backwards, so later copies are reused first) moves up to `at`.
static void declareAnyOriginBefore(Operation *at, ParamDeclAttr decl,
                                   OriginType originType) {
  auto isDeclare = [&](Operation *op) {
    auto declare = dyn_cast<ParamDeclareOp>(op);
    return declare && declare.getParamDecl() == decl &&
           isa<AnyOriginAttr>(declare.getValue());
  };
  for (Operation *op = at->getNextNode(); op; op = op->getNextNode())
    if (isDeclare(op)) {
      op->moveBefore(at);
      return;
    }
  for (Operation *scope = at; scope; scope = scope->getParentOp()) {
    for (Operation *op = scope->getPrevNode(); op; op = op->getPrevNode())
      if (isDeclare(op))
        return;
    if (isa<FunctionOpInterface>(scope) ||
        scope->hasTrait<OpTrait::IsIsolatedFromAbove>())
      break;
  }
  OpBuilder before(at);
  ParamDeclareOp::create(before, at->getLoc(), decl,
                         AnyOriginAttr::get(originType));
}

static bool passesInPlace(LIT::CallOp call, Value value) {
  auto generator = dyn_cast_or_null<FuncTypeGeneratorType>(getCalleeType(call));
  FuncType funcType = generator ? generator.getFuncType() : FuncType();
  if (!funcType)
    return false;
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  for (auto [index, arg] : llvm::enumerate(call.getArgs())) {
    if (arg != value)
      continue;
    if (index >= conventions.size())
      return false;
    switch (ArgConvention(conventions[index])) {
    case ArgConvention::read_mem:
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
      break;
    default:
      return false;
    }
  }
  return true;
}

/// A copy into a fresh variable of the call's block, from a source that
/// dies right after it, lets the variable be the source's storage itself
/// when nothing until the variable's last use may touch the source.
bool DestroyCollector::reuseSourceStorage(LIT::CallOp call, Value source,
                                          Value destination) {
  LifetimeState &state = walker.state;
  auto decl = destination.getDefiningOp<VarDeclOp>();
  Block *block = call->getBlock();
  if (!decl || decl->getBlock() != block)
    return false;

  // Every user of the variable, through its views, must be one whose
  // meaning survives the switch of storage.
  SmallVector<Operation *> views, starts, ends;
  llvm::SmallPtrSet<Operation *, 4> uses;
  SmallVector<Value> worklist = {destination};
  while (!worklist.empty()) {
    Value value = worklist.pop_back_val();
    for (Operation *user : value.getUsers()) {
      if (user->getBlock() != block)
        return false;
      if (isa<RefImmutOp, RebindOp>(user)) {
        if (!llvm::is_contained(views, user)) {
          views.push_back(user);
          worklist.push_back(user->getResult(0));
        }
      } else if (isa<VarLifetimeStartOp>(user)) {
        starts.push_back(user);
      } else if (isa<VarLifetimeEndOp>(user)) {
        ends.push_back(user);
      } else if (isa<LoadConsumeOp>(user)) {
        uses.insert(user);
      } else if (user == call.getOperation()) {
        continue;
      } else if (auto other = dyn_cast<LIT::CallOp>(user);
                 other && passesInPlace(other, value)) {
        uses.insert(user);
      } else {
        return false;
      }
    }
  }

  // Until the last use, nothing may have regions or touch the source.
  Value sourceBase = getRefBaseValue(source);
  for (Operation *op = call->getNextNode(); op && !uses.empty();
       op = op->getNextNode()) {
    if (op->getNumRegions() != 0)
      return false;
    // A copy dropped earlier in the walk has no operands left to read.
    for (Value operand : op->getOperands())
      if (operand && mayAliasSource(sourceBase, operand))
        return false;
    uses.erase(op);
  }
  if (!uses.empty())
    return false;

  Location loc = call->getLoc();
  OpBuilder before(call);
  // The variable's origin parameter stays declared for the types that
  // name it, now standing for any origin.
  ParamDeclAttr originDecl = decl.getParamDecl();
  if (auto originType = dyn_cast<OriginType>(originDecl.getType()))
    declareAnyOriginBefore(call, originDecl, originType);
  Value reused =
      RebindOp::create(before, loc, destination.getType(), source);
  // Views made before the copy now view the rebound source.
  llvm::sort(views, [](Operation *a, Operation *b) {
    return a->isBeforeInBlock(b);
  });
  for (Operation *view : views)
    if (view->isBeforeInBlock(call))
      view->moveBefore(call);
  for (Operation *start : starts) {
    start->dropAllReferences();
    state.doomed.push_back(start);
  }
  auto sourceVariable = sourceBase.getDefiningOp<VarDeclOp>();
  for (Operation *end : ends) {
    if (sourceVariable) {
      end->setOperand(0, sourceVariable.getResult());
    } else {
      end->dropAllReferences();
      state.doomed.push_back(end);
    }
  }
  call->dropAllReferences();
  destination.replaceAllUsesWith(reused);
  return true;
}

void DestroyCollector::emitDestroy(Value value, TrackedRange range,
                                   const BitVector &snapshot) {
  LifetimeState &state = walker.state;
  TrackedValue &entry = state.values[range.index];
  auto isSet = [&](unsigned bit) {
    return bit < snapshot.size() && snapshot.test(bit);
  };
  Type type = value.getType();
  if (range.inMemory)
    if (auto ref = dyn_cast<RefType>(type))
      type = ref.getElementType();
  if (!snapshot.empty()) {
    bool all = true, any = false;
    for (unsigned bit = range.firstBit; bit < range.endBit; ++bit) {
      all &= isSet(bit);
      any |= isSet(bit);
    }
    if (range.firstBit == range.endBit || all)
      return;
    if (isSet(range.endBit - 1)) {
      // Needed later as a whole: only the fields that die go.
      auto structType = dyn_cast<LIT::StructType>(stripTypeSugar(type));
      if (!structType || !isa<RefType>(value.getType()))
        return;
      unsigned first = range.firstBit;
      for (auto &[field, fieldType] : state.decls.getFields(structType)) {
        unsigned bits = state.decls.getNumTrackedBits(fieldType);
        auto member = RefStructGEROp::create(builder, loc, value, field);
        emitDestroy(member, {range.index, first, first + bits, true}, snapshot);
        if (member->use_empty())
          member.erase();
        first += bits;
      }
      return;
    }
    if (any) {
      if (InFlightDiagnostic *diag =
              walker.startValueDiagnostic(entry, loc, "field ")) {
        BitVector dead = snapshot;
        dead.flip();
        describeBitRange(range, dead, state, *diag);
        *diag << " destroyed out of the middle of a value, preventing the "
                 "overall value from being destroyed";
      }
      return;
    }
  }

  if (range.index != 0 && snapshot.empty() &&
      !keepsDebugLifetime(state, entry, walker.facts))
    killDebugVariable(entry, builder, loc);
  Attribute destructor = findDestructor(state.decls, type, walker.facts);
  if (!destructor) {
    endVariableLifetime(value, builder, loc);
    return;
  }
  if (auto reason = dyn_cast<StringAttr>(destructor)) {
    StringAttr name = entry.value ? describeValue(entry.value).name
                                  : StringAttr();
    InFlightDiagnostic *diag = walker.startValueDiagnostic(entry, loc, "'");
    if (!diag)
      return;
    *diag << (name ? name.getValue() : StringRef("<unknown>"))
          << "' abandoned without being explicitly destroyed: "
          << reason.getValue();
    Block *block = builder.getInsertionBlock();
    Block::iterator point = builder.getInsertionPoint();
    if (point != block->end() && isa<OwnershipMarkConsumedOp>(*point) &&
        !block->empty() && isa<ErrorReturnOp, TryRaiseOp>(block->back()))
      diag->attachNote() << "value was not consumed when an error is thrown";
    if (auto param = dyn_cast<ParamType>(stripTypeSugar(type)))
      if (isa<TraitType>(param.getParam().getType()))
        diag->attachNote()
            << "consider adding trait conformance to ImplicitlyDeletable";
    return;
  }

  auto callee = cast<TypedAttr>(destructor);
  FuncType funcType = getCalledFuncType(callee.getType());
  if (!isa<RefType>(value.getType())) {
    // A register value is destroyed in a variable of its own.
    std::string name =
        "__dtor_tmp__" + std::to_string(state.decls.destroyTemporaryCounter++);
    auto spill = VarDeclOp::create(builder, loc, value.getType(), name,
                                   VarDeclKind::imp, name.substr(0, 12) + "`" +
                                                         name.substr(12));
    VarLifetimeStartOp::create(builder, loc, spill.getResult());
    RefStoreOp::create(builder, loc, value, spill.getResult());
    value = spill.getResult();
  }
  auto input = funcType && !funcType.getInputs().empty()
                   ? dyn_cast<RefType>(funcType.getInputs().front())
                   : RefType();
  if (!input) {
    if (InFlightDiagnostic *diag = walker.startValueDiagnostic(
            entry, loc, "invalid __del__ that doesn't take register by-ref"))
      (void)diag;
    return;
  }
  Value argument = asMutableRef(value, builder, loc);
  auto argumentType = cast<RefType>(argument.getType());
  if (argumentType.getAddressSpace() != input.getAddressSpace()) {
    if (InFlightDiagnostic *diag = walker.startValueDiagnostic(
            entry, loc, "cannot destroy value in non-default address space"))
      (void)diag;
    return;
  }
  if (argumentType.getElementType() != input.getElementType())
    argument = RebindOp::create(
        builder, loc, argumentType.withElementType(input.getElementType()),
        argument);
  LIT::CallOp::create(builder, loc, funcType.getResults(), callee,
                 {cast<RefType>(argument.getType()).getOrigin()}, argument);
  endVariableLifetime(argument, builder, loc);
}

//===----------------------------------------------------------------------===//
// The walk
//===----------------------------------------------------------------------===//

/// The merge of the live sets of two paths; empty when they agree.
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
  // part.
  for (const TrackedValue &entry : state.values) {
    if (!entry.inMemory || entry.isInitializerSelf)
      continue;
    unsigned last = entry.endBit - 1;
    if (isSet(first, last) && isSet(second, last))
      continue;
    if (result.find_first_in(entry.firstBit, entry.endBit) != -1)
      result.set(entry.firstBit, entry.endBit);
  }
  return result;
}

bool LivenessWalker::noteUse(TrackedRange range, DestroyCollector &collector,
                             Value value) {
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
  // What was live before this use, for the fields a use of one field of a
  // value without destructor leaves dead.
  BitVector before;
  if (range.inMemory)
    before = live;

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

/// The origins the parameters of a struct type name, at any depth.
static SmallVector<TypedAttr> collectParamOrigins(Type type) {
  SmallVector<TypedAttr> origins;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute attr) {
    auto typed = dyn_cast<TypedAttr>(attr);
    if (typed && isa<OriginType>(typed.getType()) && !isa<AnyOriginAttr>(attr))
      origins.push_back(typed);
  });
  if (auto structType = dyn_cast<LIT::StructType>(stripTypeSugar(type)))
    for (TypedAttr param : structType.getParams())
      walker.walk(param);
  return origins;
}

/// The values a struct refers to through the origins of its parameters
/// stay alive until it is destroyed.
void LivenessWalker::noteTypeOrigins(Type type, DestroyCollector &collector,
                                     Operation *definedAt) {
  if (!typesInProgress.insert(type.getAsOpaquePointer()).second)
    return;
  llvm::scope_exit done(
      [&] { typesInProgress.erase(type.getAsOpaquePointer()); });
  SmallVector<TypedAttr> origins = collectParamOrigins(type);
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
    // A reference into tracked values (one a call returned, `ref [c]`) or
    // into what a closure captured designates their memory, not a
    // temporary: the new content belongs to them, and the old content,
    // which the definition overwrites, is destroyed before it.
    if (inMemory &&
        (isEnclosingStorage(state, value) ||
         !state.collectOriginRanges(getRefOrigin(value.getType()), op,
                                    /*inType=*/false, value)
              .empty())) {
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
    VarLifetimeStartOp::create(builder, op->getLoc(), value);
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
        BitVector outside(state.getNumBits(), true);
        outside.reset(range.firstBit, range.endBit);
        describeBitRange(range, outside, state, diag);
        diag << " was never used; assign to '_' instead?";
      }
    } else if (isa<BlockArgument>(entry.value) &&
               entry.kind == ValueOwnership::Owned) {
      InFlightDiagnostic &diag = addWarning(op->getLoc());
      diag << "assignment to ";
      BitVector outside(state.getNumBits(), true);
      outside.reset(range.firstBit, range.endBit);
      describeBitRange(range, outside, state, diag);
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

void LivenessWalker::checkViewsInto(const TrackedRange &range,
                                    Operation *op) {
  TrackedValue &target = state.values[range.index];
  if (target.diagnosed)
    return;
  for (unsigned index = 1, e = state.values.size(); index < e; ++index) {
    if (index == range.index)
      continue;
    const TrackedValue &view = state.values[index];
    if (!view.value || live.find_first_in(view.firstBit, view.endBit) == -1)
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
      auto structType =
          dyn_cast_or_null<LIT::StructType>(stripTypeSugar(type));
      if (!structType)
        continue;
      // A closure's captures point at the variable's storage, which the
      // assignment fills anew; only views into what the content owns
      // dangle.
      const DeclarationIndex::StructEntry *decl =
          state.decls.lookupStruct(structType);
      if (!decl || StructDeclOp(decl->decl).getSynthetic())
        continue;
      origins = collectParamOrigins(type);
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
    BitVector outside(state.getNumBits(), true);
    outside.reset(range.firstBit, range.endBit);
    describeBitRange(range, outside, state, *diag);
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
    BitVector outside(state.getNumBits(), true);
    outside.reset(range.firstBit, range.endBit);
    describeBitRange(range, outside, state, *diag);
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
  for (int bit = dead.find_first(); bit != -1;) {
    unsigned index = 0;
    for (unsigned i = 0, e = state.values.size(); i < e; ++i)
      if (unsigned(bit) >= state.values[i].firstBit &&
          unsigned(bit) < state.values[i].endBit)
        index = i;
    TrackedValue &entry = state.values[index];
    entry.used = true;
    noteUse(state.getRange(index), collector, Value());
    bit = entry.endBit < dead.size() ? dead.find_next(entry.endBit - 1) : -1;
  }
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
      live.set(entry.firstBit, entry.endBit);
    }
    return;
  }
  live.set(0);
  bool selfPartial = op->hasAttr(kSelfPartiallyInitialized);
  for (const TrackedValue &entry : llvm::drop_begin(state.values)) {
    if (!isExemptAtExit(entry.kind, op))
      live.set(entry.firstBit, entry.endBit);
    else if (selfPartial && entry.isInitializerSelf)
      live.set(entry.endBit - 1);
  }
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

void LivenessWalker::handleLoop(Operation *op) {
  Block *body = getSingleBlock(op->getRegion(0));
  if (!body)
    return;
  BitVector after = live;
  BitVector head(live.size());
  LivenessWalker nested(state, facts, live);
  nested.raiseTargets = raiseTargets;
  nested.breakTarget = &after;
  nested.continueTarget = &head;
  nested.speculative = true;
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
    if (llvm::is_contained(state.doomed, op))
      continue;
    llvm::SaveAndRestore<Operation *> site(useSite, op);
    OwnershipEffects effects;
    ControlRole control = classifyForLifetimes(op, effects);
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
            range.isTracked() && range.index != 0)
          live.set(range.endBit - 1);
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
    if (auto extra = op->getAttrOfType<DenseI32ArrayAttr>(kExtraOriginUses)) {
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
  LivenessWalker walker(state, facts, std::move(live));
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
