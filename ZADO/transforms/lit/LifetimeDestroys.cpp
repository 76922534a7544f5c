//===- LifetimeDestroys.cpp - Destructors and destroys of check-lifetimes -===//
//
// Where the walk of LifetimeLiveness.cpp finds a value dead, its destructor
// is called. This file finds a type's destructor (through the facts the
// checked function states) and inserts the destroys of one program point:
// whole or field by field, eliding a copy the destroy makes pointless and
// reusing a dying source's storage for a call's result.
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
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/SaveAndRestore.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <deque>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
using namespace V::ZADO::LIT::liveness;
namespace ZADO = V::ZADO;

//===----------------------------------------------------------------------===//
// Destructors
//===----------------------------------------------------------------------===//

Type liveness::stripTypeSugar(Type type) {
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
  if (Type boundType = BindParamsAttr::computeType(callee, type.getParams(), {}))
    if (TypedAttr bound =
            bindParamsWithType(callee, type.getParams(), boundType))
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

static Attribute findDestructorUncached(DeclLookupContext &decls, Type type,
                                        ArrayRef<TypedAttr> facts);

Attribute V::ZADO::LIT::findDestructor(DeclLookupContext &decls, Type type,
                                       ArrayRef<TypedAttr> facts) {
  if (!facts.empty())
    return findDestructorUncached(decls, type, facts);
  if (auto known = decls.destructorsWithoutFacts.find(type);
      known != decls.destructorsWithoutFacts.end())
    return known->second;
  Attribute destructor = findDestructorUncached(decls, type, facts);
  decls.destructorsWithoutFacts.try_emplace(type, destructor);
  return destructor;
}

static Attribute findDestructorUncached(DeclLookupContext &decls, Type type,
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

bool liveness::keepsDebugLifetime(LifetimeState &state,
                                  const TrackedValue &entry,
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

void liveness::killDebugVariable(const TrackedValue &entry,
                                 OpBuilder &builder, Location loc) {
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

void liveness::endVariableLifetime(Value value, OpBuilder &builder,
                                   Location loc) {
  if (VarDeclOp decl = getVariable(value))
    V::createOperation<VarLifetimeEndOp>(builder, loc, decl.getResult());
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
  if (view && view->use_empty() && !state.doomed.contains(view)) {
    view->dropAllReferences();
    state.doomed.insert(view);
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
namespace {
/// getRefBaseValue of the operands of a stretch of a body that does not
/// change meanwhile: the base found for a value is kept for every view on
/// the way to it, so a long chain of views (the rebinds that elided copies
/// leave, one per copy of a chain) is followed once, not once per use.
class RefBaseMemo {
public:
  Value get(Value value) {
    llvm::SmallVector<Value, 8> path;
    while (value) {
      if (auto known = bases.find(value); known != bases.end()) {
        value = known->second;
        break;
      }
      std::optional<Value> viewed = getViewedRef(value);
      if (!viewed)
        break;
      path.push_back(value);
      value = *viewed;
    }
    for (Value step : path)
      bases[step] = value;
    return value;
  }

private:
  llvm::DenseMap<Value, Value> bases;
};
} // namespace

static bool mayAliasSource(Value sourceBase, Value operand,
                           RefBaseMemo &bases) {
  Type type = operand.getType();
  if (isa<ZADO::PointerType, RefPackType>(type))
    return true;
  if (!isa<RefType>(type))
    return false;
  auto isKnownStorage = [](Value root) {
    return isa<BlockArgument>(root) || root.getDefiningOp<VarDeclOp>();
  };
  Value base = bases.get(operand);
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
  llvm::SmallPtrSet<Operation *, 8> viewSet;
  llvm::SmallPtrSet<Operation *, 4> uses;
  SmallVector<Value> worklist = {destination};
  while (!worklist.empty()) {
    Value value = worklist.pop_back_val();
    for (Operation *user : value.getUsers()) {
      if (user->getBlock() != block)
        return false;
      if (isa<RefImmutOp, RebindOp>(user)) {
        if (viewSet.insert(user).second) {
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
  RefBaseMemo bases;
  for (Operation *op = call->getNextNode(); op && !uses.empty();
       op = op->getNextNode()) {
    if (op->getNumRegions() != 0)
      return false;
    // A copy dropped earlier in the walk has no operands left to read.
    for (Value operand : op->getOperands())
      if (operand && mayAliasSource(sourceBase, operand, bases))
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
  // Which views come before the copy is asked before any moves: a move
  // drops the block's order, and asking again after each would number the
  // whole block again. Moving one of them before the copy leaves the others
  // on the side of it they were on.
  SmallVector<Operation *> viewsBefore;
  for (Operation *view : views)
    if (view->isBeforeInBlock(call))
      viewsBefore.push_back(view);
  for (Operation *view : viewsBefore)
    view->moveBefore(call);
  for (Operation *start : starts) {
    start->dropAllReferences();
    state.doomed.insert(start);
  }
  auto sourceVariable = sourceBase.getDefiningOp<VarDeclOp>();
  for (Operation *end : ends) {
    if (sourceVariable) {
      end->setOperand(0, sourceVariable.getResult());
    } else {
      end->dropAllReferences();
      state.doomed.insert(end);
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
