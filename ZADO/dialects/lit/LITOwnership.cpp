//===- LITOwnership.cpp - What operations do to owned values --------------===//

#include "ZADO/dialects/lit/LITOwnership.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/TypeSwitch.h"

#include <type_traits>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;

// Picks a candidate type by the kind of operation, then reduces it to the function type. For any
// other operation, or a null one-way cast, the candidate stays null and so does the result.
// describeValue relies on this to tell function bodies from other regions.
Type V::ZADO::LIT::getFunctionTypeOf(Operation *op) {
  Type type;
  if (auto fn = dyn_cast<FnOp>(op))
    type = fn.getFuncTypeGenerator();
  else if (auto closure = dyn_cast<LIT::ClosureInitOp>(op))
    // Its function type is the builtin one; the conventions (a result slot
    // among them) are those of its generator.
    type = closure.getFuncTypeGenerator();
  // A generator is unwrapped to the function type it produces. A candidate that is already a bare
  // function type falls through to the cast below.
  if (auto generator = dyn_cast_or_null<FuncTypeGeneratorType>(type))
    return generator.getFuncType();
  return dyn_cast_or_null<FuncType>(type);
}


// Only a reference that answers hasMutability(true) counts as possibly changed by the use. Every
// other reference is a plain memory read, and anything that is not a reference is read as a value.
// Call arguments without a more telling convention and closure captures both start from this.
static OperandUse getRefEffect(Value value) {
  auto ref = dyn_cast<RefType>(value.getType());
  if (!ref)
    return OperandUse::ReadValue;
  return ref.hasMutability(true) ? OperandUse::MutateMemory
                                 : OperandUse::ReadMemory;
}

// The convention decides before the type does: an `owned` argument is consumed as a value whatever
// its type. Only conventions without a case here fall back to the type and mutability of the
// argument.
static OperandUse getArgumentEffect(Value arg, uint32_t convention) {
  switch (ArgConvention(convention)) {
  case ArgConvention::read:
    return OperandUse::ReadValue;
  case ArgConvention::owned:
    return OperandUse::ConsumeValue;
  case ArgConvention::owned_in_mem:
  // Both conventions move the contents out of the caller's memory, so after the call the storage
  // counts as uninitialised.
  case ArgConvention::deinit_mem:
    return OperandUse::ConsumeMemory;
  case ArgConvention::byref_result:
  // The result slot and the error slot are both recorded as initialised by the call. The effects
  // do not say which of the two outcomes took place.
  case ArgConvention::byref_error:
    return OperandUse::InitializeMemory;
  default:
    return getRefEffect(arg);
  }
}

/// Arguments by their conventions, implicit origins as origin arguments and
/// the result as an owned definition. `calleeType` is what `getCalleeType`
/// gives for `op`; the caller knows the kind of call and asks the overload
/// of that kind, not the call interface again (every call is classified by
/// both walks).
static void getCallEffects(Operation *op, Type calleeType, OperandRange args,
                           ArrayRef<TypedAttr> implicitOrigins,
                           OwnershipEffects &effects) {
  // A callee type that is null or not a generator leaves the list of conventions empty, and the
  // loop below then records every argument as ReadValue.
  auto generator = dyn_cast_or_null<FuncTypeGeneratorType>(calleeType);
  FuncType funcType = generator ? generator.getFuncType() : FuncType();
  ArrayRef<uint32_t> conventions =
      funcType ? funcType.getArgConventions() : ArrayRef<uint32_t>();
  // Arguments beyond the end of the conventions are plain value reads. With conventions owned and
  // byref_result and three arguments, the entries are ConsumeValue, InitializeMemory and
  // ReadValue.
  for (auto [index, arg] : llvm::enumerate(args))
    effects.operands.push_back(
        {arg, index < conventions.size()
                  ? getArgumentEffect(arg, conventions[index])
                  : OperandUse::ReadValue});
  for (TypedAttr origin : implicitOrigins)
    effects.origins.push_back({origin, origin.getType()});
  // One entry is pushed per result, untracked ones included, so that entry i describes result i.
  for (Value result : op->getResults())
    effects.results.push_back(isUntrackedType(result.getType())
                                  ? ResultKind::Untracked
                                  : ResultKind::NewValue);
}

// Every operand gets an entry whatever its type, integers and references too; whether a value is
// tracked at all is decided by describeValue, not here. An operation without operands adds
// nothing.
static void consumeAll(Operation *op, OwnershipEffects &effects) {
  for (Value operand : op->getOperands())
    effects.operands.push_back({operand, OperandUse::ConsumeValue});
}

// Keeps the list parallel to the operation's results: a result of untracked type still takes its
// place in it. An `hlcf.if` yielding an integer and a struct gives Untracked, then NewValue.
static void definesResults(Operation *op, OwnershipEffects &effects) {
  for (Value result : op->getResults())
    effects.results.push_back(isUntrackedType(result.getType())
                                  ? ResultKind::Untracked
                                  : ResultKind::NewValue);
}

// The first flag is the state of the memory where the reference is made, the second the state it
// must have at its end. For example, startUninit set and endUninit clear gives UninitToInit: the
// code in between has to fill the memory.
static ResultKind getFromPointerEffect(bool startUninit, bool endUninit) {
  if (startUninit)
    return endUninit ? ResultKind::UninitToUninit : ResultKind::UninitToInit;
  return endUninit ? ResultKind::InitToUninit : ResultKind::InitToInit;
}

/// The type of `callee`, as getCalleeType gives it for a call naming it.
/// Only a bound generator's type is computed each time it is asked for;
/// other callees hold theirs.
static Type getCalleeTypeOf(TypedAttr callee, ClassificationMemo *memo) {
  // A call without a callee attribute has no type to offer, and getCallEffects accepts the null
  // type.
  if (!callee)
    return {};
  if (!memo || !isa<BindParamsAttr>(callee))
    return callee.getType();
  // The slot is inserted with a null type and filled only on first sight of the attribute. A null
  // type that was computed is kept as well and not asked for again, because the test is on
  // insertion and not on the stored value.
  auto [entry, inserted] = memo->calleeTypes.try_emplace(callee);
  if (inserted)
    entry->second = callee.getType();
  return entry->second;
}

namespace {
/// The cases of classifyForLifetimes: a kind of operation or a few kinds
/// treated alike.
enum class OpCase : uint8_t {
  // A new enumerator needs a clause in findCase and a case in classifyForLifetimes, whose switch
  // has no default. The values travel through the memo as uint8_t, the underlying type of this
  // enum.
  FunctionExit,
  Jump,
  If,
  Elif,
  Loop,
  Try,
  // Operations that only make another view of memory. They use nothing themselves; uses of the
  // view are traced to its root by getTrackedRoot.
  NoEffect,
  RefStore,
  Memcpy,
  MaterializeInto,
  RefLoad,
  LoadConsume,
  OwnershipUse,
  ParamMaterialize,
  RefFromPointer,
  ClosureInit,
  // Kept apart from FunctionExit because a yield hands its operands to the enclosing operation and
  // is classified as Described.
  Yield,
  MarkInitialized,
  MarkDestroyed,
  MarkConsumed,
  Call,
  CallIndirect,
  CallInterface,
  DebugInfo,
  Other,
};
} // namespace

/// The case `op` falls in, which depends on its kind alone.
static OpCase findCase(Operation *op) {
  // The clauses are tried in order and the first match wins, so the costlier interface and dialect
  // tests run only for operations that no clause names.
  return llvm::TypeSwitch<Operation *, OpCase>(op)
      .Case<ZADO::ReturnOp, ErrorReturnOp, UnreachableOp>(
          [](Operation *) { return OpCase::FunctionExit; })
      .Case<V::HLCF::BreakOp, V::HLCF::ContinueOp, TryRaiseOp, ParamForBreakOp,
            ParamForContinueOp>([](Operation *) { return OpCase::Jump; })
      .Case<V::HLCF::IfOp, ParamIfOp>([](Operation *) { return OpCase::If; })
      .Case([](V::HLCF::ElifOp) { return OpCase::Elif; })
      .Case<V::HLCF::LoopOp, ParamForOp>(
          [](Operation *) { return OpCase::Loop; })
      .Case([](TryOp) { return OpCase::Try; })
      .Case<RefStructGEROp, RebindOp, RefImmutOp>(
          [](Operation *) { return OpCase::NoEffect; })
      .Case([](RefStoreOp) { return OpCase::RefStore; })
      .Case([](MemcpyOp) { return OpCase::Memcpy; })
      .Case([](MaterializeIntoOp) { return OpCase::MaterializeInto; })
      .Case([](RefLoadOp) { return OpCase::RefLoad; })
      .Case([](LoadConsumeOp) { return OpCase::LoadConsume; })
      .Case([](OwnershipUseOp) { return OpCase::OwnershipUse; })
      .Case([](ParamMaterializeOp) { return OpCase::ParamMaterialize; })
      .Case([](RefFromPointerOp) { return OpCase::RefFromPointer; })
      .Case([](LIT::ClosureInitOp) { return OpCase::ClosureInit; })
      .Case([](V::HLCF::YieldOp) { return OpCase::Yield; })
      .Case([](OwnershipMarkInitializedOp) { return OpCase::MarkInitialized; })
      .Case([](OwnershipMarkDestroyedOp) { return OpCase::MarkDestroyed; })
      .Case([](OwnershipMarkConsumedOp) { return OpCase::MarkConsumed; })
      .Case([](LIT::CallOp) { return OpCase::Call; })
      .Case([](LIT::CallIndirectOp) { return OpCase::CallIndirect; })
      .Default([](Operation *other) {
        // `lit.call` and `lit.call_indirect` were matched above and never get here. That matters
        // because their cases also report implicit origins, while a call known only by its
        // interface reports none.
        if (isa<ZADOCallOpInterface>(other))
          return OpCase::CallInterface;
        // An operation whose dialect is not loaded has a null dialect, so the pointer is tested
        // before its namespace is read.
        if (other->getDialect() &&
            other->getDialect()->getNamespace() == "debuginfo")
          return OpCase::DebugInfo;
        return OpCase::Other;
      });
}

/// findCase, through the slots of `memo` for a registered operation (whose
/// kind's interfaces and dialect are fixed).
static OpCase getCase(Operation *op, ClassificationMemo *memo) {
  OperationName name = op->getName();
  // Without a memo, or for an unregistered name, the full search is repeated each time.
  if (!memo || !name.isRegistered())
    return findCase(op);
  return static_cast<OpCase>(memo->kinds.get(
      name, [&] { return static_cast<uint8_t>(findCase(op)); }));
}

template <typename CallT>
static void getCallOpEffects(CallT call, ClassificationMemo *memo,
                             OwnershipEffects &effects) {
  // Collects the implicit origins that are typed attributes, since getCallEffects records each
  // origin with its type. Attributes of any other kind are passed over.
  SmallVector<TypedAttr> origins;
  for (Attribute origin : call.getImplicitOrigins().getValue())
    if (auto typed = dyn_cast<TypedAttr>(origin))
      origins.push_back(typed);
  // A direct call names its callee by an attribute, which can serve as the memo's key. An indirect
  // call goes through the overload for its kind and leaves the memo untouched.
  Type calleeType;
  if constexpr (std::is_same_v<CallT, LIT::CallOp>)
    calleeType = getCalleeTypeOf(call.getCallee(), memo);
  else
    calleeType = getCalleeType(call);
  getCallEffects(call, calleeType, call.getArgs(), origins, effects);
}

// Entries are appended to `effects`, so it must be empty on entry if it is to describe `op` alone.
// The role tells the caller how much to expect: exits and jumps fill operands, the if kinds fill
// results only, and Loop, Try and Other leave everything empty.
ControlRole V::ZADO::LIT::classifyForLifetimes(Operation *op,
                                                 OwnershipEffects &effects,
                                                 ClassificationMemo *memo) {
  using Control = ControlRole;
  // Replaces the list of results with one Untracked entry per result but leaves the operands
  // alone. RefLoad depends on that, as it records its memory read first.
  auto noEffect = [&]() {
    effects.results.assign(op->getNumResults(), ResultKind::Untracked);
    return Control::Described;
  };
  switch (getCase(op, memo)) {
  case OpCase::FunctionExit:
    // Returned values are moved out to the caller, so none of them remains to be destroyed in the
    // function.
    consumeAll(op, effects);
    return Control::FunctionExit;
  case OpCase::Jump:
    // The values a jump carries leave with it.
    consumeAll(op, effects);
    return Control::Jump;
  case OpCase::If:
    // Only the results are described. The operands of the operation, and what happens inside its
    // regions, are left to whoever acts on the role.
    definesResults(op, effects);
    return Control::If;
  case OpCase::Elif:
    definesResults(op, effects);
    return Control::Elif;
  case OpCase::Loop:
    return Control::Loop;
  case OpCase::Try:
    return Control::Try;
  case OpCase::NoEffect:
    return noEffect();
  case OpCase::RefStore: {
    auto store = cast<RefStoreOp>(op);
    effects.operands.push_back({store.getValue(), OperandUse::ConsumeValue});
    // The destination counts as initialised whether or not it held a value before; the effect
    // itself does not tell the two situations apart.
    effects.operands.push_back({store.getDest(), OperandUse::InitializeMemory});
    return Control::Described;
  }
  case OpCase::Memcpy: {
    auto copy = cast<MemcpyOp>(op);
    // The source is only read and stays initialised, unlike the source of a LoadConsume.
    effects.operands.push_back({copy.getSrc(), OperandUse::ReadMemory});
    effects.operands.push_back({copy.getDst(), OperandUse::InitializeMemory});
    return Control::Described;
  }
  case OpCase::MaterializeInto:
    effects.operands.push_back(
        {cast<MaterializeIntoOp>(op).getDest(), OperandUse::InitializeMemory});
    return Control::Described;
  case OpCase::RefLoad:
    effects.operands.push_back(
        {cast<RefLoadOp>(op).getRef(), OperandUse::ReadMemory});
    // The loaded value is not a new owned value: ownership stays with the memory that was read, so
    // nothing must be destroyed for the result.
    return noEffect();
  case OpCase::LoadConsume:
    effects.operands.push_back(
        {cast<LoadConsumeOp>(op).getRef(), OperandUse::ConsumeMemory});
    // The value has left the memory and now belongs to this result, which must be tracked in its
    // place. Without this entry the moved value would have no owner.
    effects.results.push_back(ResultKind::NewValue);
    return Control::Described;
  case OpCase::OwnershipUse: {
    Value value = cast<OwnershipUseOp>(op).getValue();
    // The type of the operand chooses what is kept alive: the contents behind a reference, or the
    // value itself.
    effects.operands.push_back({value, isa<RefType>(value.getType())
                                           ? OperandUse::ReadMemory
                                           : OperandUse::ReadValue});
    return Control::Described;
  }
  case OpCase::ParamMaterialize:
    consumeAll(op, effects);
    effects.results.push_back(ResultKind::NewValue);
    return Control::Described;
  case OpCase::RefFromPointer: {
    auto fromPointer = cast<RefFromPointerOp>(op);
    // No operand use is recorded for the pointer; the operation is described by the state of the
    // memory it introduces alone.
    effects.results.push_back(getFromPointerEffect(
        fromPointer.getStartUninit(), fromPointer.getEndUninit()));
    return Control::Described;
  }
  case OpCase::ClosureInit: {
    auto closure = cast<LIT::ClosureInitOp>(op);
    // The two lists are walked in step and the walk ends with the shorter one.
    for (auto [capture, convention] :
         llvm::zip(closure.getCaptures(), closure.getCaptureConventions())) {
      // The default follows the mutability of the captured reference, and the convention may
      // override it. A triple with its flag set moves the captured memory into the closure, and
      // one with the flag clear only reads it. A unit attribute turns a capture by mutable
      // reference from MutateMemory into ReadMemory.
      OperandUse effect = getRefEffect(capture);
      if (auto owned = dyn_cast<MemSymbolTripleAttr>(convention))
        effect = owned.getFlag() ? OperandUse::ConsumeMemory
                                 : OperandUse::ReadMemory;
      else if (isa<RefType>(capture.getType()) && isa<UnitAttr>(convention))
        effect = OperandUse::ReadMemory;
      effects.operands.push_back({capture, effect});
    }
    // The closure's memory is full where it is defined and must be empty at its end, so its
    // contents have to be consumed or destroyed in between.
    effects.results.push_back(ResultKind::InitToUninit);
    return Control::Described;
  }
  case OpCase::Yield:
    // The yielded values leave the region here. The role is not FunctionExit, although
    // isFunctionExit answers true for a yield, so the two must not be exchanged for one another.
    consumeAll(op, effects);
    return Control::Described;
  case OpCase::MarkInitialized:
    effects.operands.push_back({cast<OwnershipMarkInitializedOp>(op).getRef(),
                                OperandUse::InitializeMemory});
    return Control::Described;
  case OpCase::MarkDestroyed:
    // Destroying is kept distinct from the ConsumeMemory of the next case: here the value ends,
    // there it is taken to live on elsewhere.
    effects.operands.push_back({cast<OwnershipMarkDestroyedOp>(op).getRef(),
                                OperandUse::DestroyMemory});
    return Control::Described;
  case OpCase::MarkConsumed:
    effects.operands.push_back({cast<OwnershipMarkConsumedOp>(op).getRef(),
                                OperandUse::ConsumeMemory});
    return Control::Described;
  case OpCase::Call:
    getCallOpEffects(cast<LIT::CallOp>(op), memo, effects);
    return Control::Described;
  case OpCase::CallIndirect:
    getCallOpEffects(cast<LIT::CallIndirectOp>(op), memo, effects);
    return Control::Described;
  case OpCase::CallInterface: {
    auto call = cast<ZADOCallOpInterface>(op);
    getCallEffects(op, getCalleeTypeOf(call.getCallee(), memo),
                   call.getArgOperands(), {}, effects);
    return Control::Described;
  }
  case OpCase::DebugInfo:
    // No operand use is recorded, so a debug operation does not count as a use of the values it
    // mentions. It differs from Other in that its results are listed.
    return noEffect();
  case OpCase::Other:
    return Control::Other;
  }
  llvm_unreachable("unknown operation case");
}

// `value` must not be null. The name is what marks a value as tracked, so each `return info`
// reached before a name is set means untracked. Function arguments are described by their
// convention, all other values by the operation that defines them.
ValueDescription V::ZADO::LIT::describeValue(Value value) {
  ValueDescription info;
  MLIRContext *context = value.getContext();
  auto named = [&](StringRef name) { return StringAttr::get(context, name); };
  if (auto arg = dyn_cast<BlockArgument>(value)) {
    // Only arguments of the entry block of the first region can be function arguments. Those of
    // later blocks or other regions, and those of operations without a function type such as
    // loops, stay untracked.
    Operation *parent = arg.getOwner()->getParentOp();
    if (!parent || arg.getOwner() != &parent->getRegion(0).front())
      return info;
    auto funcType = dyn_cast_or_null<FuncType>(getFunctionTypeOf(parent));
    if (!funcType)
      return info;
    unsigned index = arg.getArgNumber();
    ArrayRef<uint32_t> conventions = funcType.getArgConventions();
    auto convention =
        ArgConvention(index < conventions.size() ? conventions[index] : 0);
    switch (convention) {
    // The caller keeps ownership of an argument it lends for reading, so the body has nothing to
    // track.
    case ArgConvention::read:
      return info;
    case ArgConvention::owned:
      break;
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
      info.isMemory = true;
      break;
    case ArgConvention::byref_result:
      // The slot arrives empty and the body has to fill it, which is why it is memory that starts
      // uninitialised.
      info.isMemory = info.uninitializedOnEntry = true;
      info.ownership = ValueOwnership::ResultSlot;
      if (auto fn = dyn_cast<FnOp>(parent))
        info.isInitializerSelf =
            (fn.getSpecialFnInfo().flags & 0x31) == 0x31;
      break;
    case ArgConvention::byref_error:
      info.isMemory = info.uninitializedOnEntry = true;
      info.ownership = ValueOwnership::ErrorSlot;
      break;
    default:
      // Memory under any other convention arrives initialised and is merely borrowed, so it must
      // be left initialised at the exits.
      info.isMemory = true;
      info.ownership = ValueOwnership::Borrowed;
      break;
    }
    StringAttr name = index < funcType.getInputs().size()
                          ? funcType.getArgName(index)
                          : StringAttr();
    // A missing or empty name must be replaced, since a null name would make the argument look
    // untracked. The unnamed argument at index 2 becomes "(positional-only argument # 2)".
    info.name = name && !name.getValue().empty()
                    ? name
                    : named(("(positional-only argument # " +
                             std::to_string(index) + ")"));
    return info;
  }

  Operation *op = value.getDefiningOp();
  // Fills the shared `info` by reference and also returns a copy of it. A caller may therefore
  // drop the return value and go on adjusting `info`, as the REPL case does.
  auto result = [&](StringAttr name, bool inMemory) {
    info.name = name;
    info.isMemory = inMemory;
    info.uninitializedOnEntry = true;
    return info;
  };
  // Asked for only once a value turns out to be tracked: most are not. A
  // lit operation holds the context's lit dialect itself; only the others
  // look it up by name.
  auto unnamed = [context, op]() -> const UnnamedValueNames & {
    auto *lit = dyn_cast_or_null<LITDialect>(op->getDialect());
    if (!lit)
      lit = context->getLoadedDialect<LITDialect>();
    return lit->getUnnamedValueNames();
  };
  // This and the following tests come before the check for untracked types, because a `!lit.ref`
  // result would fail that check even though the memory behind it is to be tracked.
  if (auto decl = dyn_cast<VarDeclOp>(op)) {
    bool synth = decl.getKind() == VarDeclKind::synth;
    info.name = synth ? unnamed().expressionTemporary : decl.getNameAttr();
    info.isMemory = info.uninitializedOnEntry = true;
    info.isInitializerSelf = decl.getKind() == VarDeclKind::initoutarg;
    return info;
  }
  if (isa<LoadConsumeOp, ParamMaterializeOp>(op))
    return result(unnamed().anonymousValue, false);
  if (auto fromPointer = dyn_cast<RefFromPointerOp>(op)) {
    info.name = unnamed().referenceValue;
    info.isMemory = true;
    // endUninit alone settles both fields. When set, the body owns the contents and starts without
    // them; when clear, the memory is already initialised and only borrowed.
    info.uninitializedOnEntry = fromPointer.getEndUninit();
    info.ownership = fromPointer.getEndUninit() ? ValueOwnership::Owned
                                           : ValueOwnership::Borrowed;
    return info;
  }
  if (auto repl = dyn_cast<RefFromPointerREPLOp>(op)) {
    result(named(repl.getName()), true);
    info.ownership = ValueOwnership::ResultSlot;
    return info;
  }
  if (isa<LIT::ClosureInitOp>(op))
    return result(unnamed().closure, true);
  // From here on the value itself would be tracked, so a call or an if that yields an integer, a
  // reference or `!zado.none` ends here without a name.
  if (isUntrackedType(value.getType()))
    return info;
  if (isCallLike(op))
    return result(unnamed().callResult, false);
  if (isa<V::HLCF::IfOp, V::HLCF::ElifOp, ParamIfOp>(op))
    return result(unnamed().ifResult, false);
  return info;
}

/// Follows `value` back through reference projections to the reference
/// they view; `passedField` tells whether a field projection was among
/// them.
static std::optional<Value> getViewedRef(Value value, bool &isField) {
  // An empty optional means that `value` is no projection, while a null value inside the optional
  // means a projection whose operand is gone. Callers have to keep the two apart.
  Operation *def = value.getDefiningOp();
  isField = false;
  if (auto rebind = dyn_cast_or_null<RebindOp>(def))
    return rebind.getInput();
  if (auto immut = dyn_cast_or_null<RefImmutOp>(def))
    return immut.getRef();
  if (auto field = dyn_cast_or_null<RefStructGEROp>(def)) {
    isField = true;
    return field.getContainer();
  }
  return std::nullopt;
}

// Walks until a value is no projection or an operand turns out null, in which case null is
// returned. The flag is sticky: for a rebind of a field of %x the root is %x and passedField is
// true, though the last step and the first may differ.
static Value lookThroughProjections(Value value, bool &passedField) {
  passedField = false;
  while (value) {
    bool isField;
    std::optional<Value> viewed = getViewedRef(value, isField);
    if (!viewed)
      break;
    value = *viewed;
    passedField |= isField;
  }
  return value;
}

Value V::ZADO::LIT::getRefBaseValue(Value value) {
  bool passedField;
  return lookThroughProjections(value, passedField);
}

std::optional<Value> V::ZADO::LIT::getViewedRef(Value value) {
  bool isField;
  // The leading colons select the file's own two-argument function, which this function's name
  // hides in its namespace. A null value is stopped here because the helper asks it for its
  // defining operation.
  return value ? ::getViewedRef(value, isField) : std::nullopt;
}

Value V::ZADO::LIT::getTrackedRoot(Value value) {
  bool passedField;
  Value root = lookThroughProjections(value, passedField);
  if (!root)
    return {};
  ValueDescription info = describeValue(root);
  // A field can be followed only into memory. If the root is tracked as a plain value, a reference
  // to one of its fields does not stand for that value.
  if (!info.name || (passedField && !info.isMemory))
    return {};
  return root;
}

// Accepts null and returns null when a rebind has lost its operand.
static Value lookThroughRebinds(Value value) {
  while (auto rebind = dyn_cast_or_null<RebindOp>(
             value ? value.getDefiningOp() : nullptr))
    value = rebind.getInput();
  return value;
}

/// The value last stored into `variable`, in use-list order.
static Value getStoredValue(Value variable) {
  // Stays null when nothing is stored. The destination is compared because a store also uses the
  // variable when the variable is the value being stored elsewhere.
  Value stored;
  for (Operation *user : variable.getUsers())
    if (auto store = dyn_cast<RefStoreOp>(user);
        store && store.getDest() == variable)
      stored = store.getValue();
  return stored;
}

SmallVector<Value, 4> V::ZADO::LIT::getPackElements(Value operand,
                                                    TypedAttr &origin) {
  // Cleared first, so every early return leaves the caller with a null origin.
  origin = {};
  Value value = lookThroughRebinds(operand);
  if (!value)
    return {};
  // A pack passed by reference is the reference itself; one passed by
  // value was loaded from the variable that holds it.
  if (isa<RefType>(stripSugarFromParamType(value.getType(),
                                           /*aliasesOnly=*/false))) {
    if (auto immut = value.getDefiningOp<RefImmutOp>())
      value = immut.getRef();
  } else if (Operation *def = value.getDefiningOp();
             isa_and_nonnull<RefLoadOp, LoadConsumeOp>(def)) {
    value = def->getOperand(0);
  }
  // Rebinds may sit on both sides of the load or the immutable view just removed, hence the second
  // pass.
  value = lookThroughRebinds(value);
  // A variable that a call initialised holds what the call forwards.
  if (value.getDefiningOp<VarDeclOp>())
    if (Value stored = lookThroughRebinds(getStoredValue(value)))
      if (auto call = stored.getDefiningOp<CallOp>();
          call && call->getNumOperands())
        value = lookThroughRebinds(call->getOperand(0));

  // A pack that arrives as a block argument has no defining operation, and so nothing is known of
  // its elements.
  Operation *def = value.getDefiningOp();
  if (!def || isa<ParamConstantOp, RefPackFromPointerPackOp, RefLoadOp>(def))
    return {};
  // The elements are the operands themselves and no variable holds them, so `origin` stays null.
  if (auto pack = dyn_cast<RefPackCreateOp>(def))
    return SmallVector<Value, 4>(pack->getOperands());
  auto variable = dyn_cast<VarDeclOp>(def);
  if (!variable)
    return {};
  // Looked up afresh, because `value` may by now be the variable behind a forwarding call and not
  // the one examined above.
  Value stored = lookThroughRebinds(getStoredValue(value));
  auto array = stored ? stored.getDefiningOp<POP::ArrayCreateOp>()
                      : POP::ArrayCreateOp();
  if (!array)
    return {};
  // Set only once the array has been found, so a non-null origin always comes with the elements of
  // a variable.
  if (auto ref = dyn_cast<RefType>(value.getType()))
    origin = castOriginMutability(ref.getOrigin(), /*isMutable=*/false);
  return SmallVector<Value, 4>(array->getOperands());
}

//===----------------------------------------------------------------------===//
// Kind predicates
//===----------------------------------------------------------------------===//

RefFromPointerREPLOp V::ZADO::LIT::getREPLResultRefDef(Value value) {
  // The result is null for a null value, for a block argument and for a value defined by any other
  // operation.
  return value ? value.getDefiningOp<RefFromPointerREPLOp>()
               : RefFromPointerREPLOp();
}

LIT::ClosureInitOp V::ZADO::LIT::getClosureInitDef(Value value) {
  return value ? value.getDefiningOp<LIT::ClosureInitOp>()
               : LIT::ClosureInitOp();
}

// Null in gives null out, here and in the casts that follow, so callers can pass the outcome of a
// failed lookup straight on.
LoadConsumeOp V::ZADO::LIT::asLoadConsume(Operation *op) {
  return dyn_cast_or_null<LoadConsumeOp>(op);
}

OwnershipUseOp V::ZADO::LIT::asOwnershipUse(Operation *op) {
  return dyn_cast_or_null<OwnershipUseOp>(op);
}

RefFromPointerOp V::ZADO::LIT::asRefFromPointer(Operation *op) {
  return dyn_cast_or_null<RefFromPointerOp>(op);
}

OwnershipMarkInitializedOp V::ZADO::LIT::asMarkInitialized(Operation *op) {
  return dyn_cast_or_null<OwnershipMarkInitializedOp>(op);
}

OwnershipMarkDestroyedOp V::ZADO::LIT::asMarkDestroyed(Operation *op) {
  return dyn_cast_or_null<OwnershipMarkDestroyedOp>(op);
}

OwnershipMarkConsumedOp V::ZADO::LIT::asMarkConsumed(Operation *op) {
  return dyn_cast_or_null<OwnershipMarkConsumedOp>(op);
}

MemSymbolTripleAttr V::ZADO::LIT::asMemSymbolTriple(Attribute attr) {
  return dyn_cast_or_null<MemSymbolTripleAttr>(attr);
}

bool V::ZADO::LIT::isUnitAttr(Attribute attr) {
  return isa_and_nonnull<UnitAttr>(attr);
}

bool V::ZADO::LIT::isRefType(Type type) {
  return isa_and_nonnull<RefType>(type);
}

// A reference is untracked as a value, but the memory behind it may still be tracked through its
// root. A null type answers false. Call results and if results both depend on this test, in
// classifyForLifetimes and in describeValue.
bool V::ZADO::LIT::isUntrackedType(Type type) {
  return isa_and_nonnull<V::ZADO::NoneType, IntegerType, RefType>(type);
}

bool V::ZADO::LIT::isCallLike(Operation *op) {
  // `lit.call`, the common call, is told by its name before the interface
  // lookup that every other operation pays.
  return isa_and_nonnull<CallOp, CallIndirectOp, ZADOCallOpInterface>(op);
}

bool V::ZADO::LIT::isCallResultProducer(Operation *op) {
  return isCallLike(op);
}

bool V::ZADO::LIT::isIf(Operation *op) {
  return isa_and_nonnull<V::HLCF::IfOp, ParamIfOp>(op);
}

bool V::ZADO::LIT::isElif(Operation *op) {
  return isa_and_nonnull<V::HLCF::ElifOp>(op);
}

bool V::ZADO::LIT::isIfLike(Operation *op) { return isIf(op) || isElif(op); }

bool V::ZADO::LIT::isReferenceProjection(Operation *op) {
  // These are the operations that getViewedRef steps through and that findCase maps to NoEffect.
  // The three places have to agree, or uses of a view would be lost or charged to the wrong value.
  return isa_and_nonnull<RefStructGEROp, RebindOp, RefImmutOp>(op);
}

bool V::ZADO::LIT::isParamMaterialize(Operation *op) {
  return isa_and_nonnull<ParamMaterializeOp>(op);
}

bool V::ZADO::LIT::isYield(Operation *op) {
  return isa_and_nonnull<V::HLCF::YieldOp>(op);
}

bool V::ZADO::LIT::isFunctionExit(Operation *op) {
  // Wider than OpCase::FunctionExit, which leaves the yield out.
  return isa_and_nonnull<ZADO::ReturnOp, ErrorReturnOp, UnreachableOp>(op) ||
         isYield(op);
}

bool V::ZADO::LIT::isJump(Operation *op) {
  // The same set as OpCase::Jump in findCase; a new kind of jump belongs in both.
  return isa_and_nonnull<V::HLCF::BreakOp, V::HLCF::ContinueOp, TryRaiseOp,
                         ParamForBreakOp, ParamForContinueOp>(op);
}

bool V::ZADO::LIT::isLoop(Operation *op) {
  return isa_and_nonnull<V::HLCF::LoopOp, ParamForOp>(op);
}

bool V::ZADO::LIT::isTry(Operation *op) { return isa_and_nonnull<TryOp>(op); }
