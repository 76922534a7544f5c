//===- ArgConventionLowering.cpp - Lowered argument conventions ------------===//
//
// The signature lowering shared by function definitions, call sites and
// function types in types and attributes, and the rewriting of call sites.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/ArgConventionLowering.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/SetVector.h"

using namespace mlir;

namespace V::ZADO {

// With a null target both flags keep their default of false, so the GPU rules do not apply.
TargetGPUKind::TargetGPUKind(TargetInfoAttr target) {
  if (!target)
    return;
  llvm::Triple triple = target.getTriple();
  gpu = isGPUTriple(triple);
  appleGPU = isAppleGPUTriple(triple.str());
}

ArgConventionRewriter::ArgConventionRewriter(TargetInfoAttr target,
                                             uint32_t limit,
                                             TargetGPUKind kind)
    : target(target), limit(limit), gpuTarget(kind.gpu),
      appleGPUTarget(kind.appleGPU) {}

ArgConventionRewriter::~ArgConventionRewriter() = default;

//===----------------------------------------------------------------------===//
// Signature lowering
//===----------------------------------------------------------------------===//

Type getGPUByPointerType(Type type) {
  // Gives null for a bare pointer, a parameter pack and a struct without pointers. The walk also
  // finds pointers in nested structs, so a struct of a struct of a pointer counts.
  auto structType = dyn_cast<StructType>(type);
  if (!structType || structType.getIsParamPack())
    return {};
  bool holdsPointer = false;
  structType.walk([&](Type nested) {
    if (isa<PointerType>(nested))
      holdsPointer = true;
  });
  if (!holdsPointer)
    return {};
  return PointerType::get(structType, 0, false);
}

// The order of the tests matters: memory-only structs are refused first, and packs are accepted
// before their size is asked for.
Type getPromotedElementType(Type type, TargetInfoAttr target, uint32_t limit) {
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer)
    return {};
  Type element = pointer.getElementType();
  auto structType = dyn_cast<StructType>(element);
  if (structType && structType.isMemoryOnly())
    return {};
  // Without a target there is no layout to measure with, so the limit is not applied.
  if (!target)
    return element;
  // Such a struct travels behind a pointer on a GPU. Promoting it would load a value that
  // lowerArgument would then have to put back in memory.
  if (structType && isGPUTriple(target.getTriple()) &&
      !structType.getIsParamPack() && getGPUByPointerType(element))
    return {};
  // A pack is split into its fields afterwards, so its total size does not matter.
  if (structType && structType.getIsParamPack())
    return element;
  // The limit is inclusive: with a limit of 16, an element of 16 bytes is promoted and one of 17
  // stays in memory. An element of unknown size is promoted.
  std::optional<uint64_t> size = getTypeByteSize(target, element);
  if (size && *size > uint64_t(limit))
    return {};
  return element;
}

// The by-reference result and error are not among these, because lowerSignature handles them
// itself.
static bool isMemoryConvention(uint32_t convention) {
  return convention == uint32_t(ArgConvention::read_mem) ||
         convention == uint32_t(ArgConvention::owned_in_mem) ||
         convention == uint32_t(ArgConvention::deinit_mem);
}

// Lowers one argument step by step, calling itself after each promotion or unpacking because the
// new type may need lowering too. `arg` counts in the rewriter's list and `index` in the
// conventions; they differ by the `start` of lowerSignature. `depth` is 0 for an argument as the
// caller's loop finds it and grows by one per step. Each edit of the rewriter's list is matched in
// `conventions`, or the two would fall out of step.
static void lowerArgument(ArgConventionRewriter &rewriter, unsigned arg,
                          SmallVectorImpl<uint32_t> &conventions,
                          unsigned index, unsigned depth) {
  Type type = rewriter.getArgType(arg);
  uint32_t convention = conventions[index];
  bool gpu = rewriter.gpuTarget;
  // Apple GPU kernels take no pointer by value.
  if (rewriter.appleGPUTarget && isa<PointerType>(type) &&
      convention == uint32_t(ArgConvention::read)) {
    // `type` and `convention` keep their old values, so the test below still sees a pointer under
    // `read` and returns. Read afresh, the slot would be taken for a memory argument and promoted
    // straight back.
    rewriter.passArgByPointer(arg, PointerType::get(type, 0, false));
    conventions[index] = uint32_t(ArgConvention::read_mem);
  }
  // Here the pointer is itself the value passed, not the place where an argument lies, so it must
  // not be loaded.
  if (isa<PointerType>(type) && !isMemoryConvention(convention))
    return;
  if (Type element =
          getPromotedElementType(type, rewriter.target, rewriter.limit)) {
    rewriter.promoteArg(arg, element);
    // `read_mem` becomes `read`; the two other memory conventions, `owned_in_mem` and
    // `deinit_mem`, become `owned`.
    conventions[index] = convention == uint32_t(ArgConvention::read_mem)
                             ? uint32_t(ArgConvention::read)
                             : uint32_t(ArgConvention::owned);
    lowerArgument(rewriter, arg, conventions, index, depth + 1);
    return;
  }
  if (auto pack = dyn_cast<StructType>(type); pack && pack.getIsParamPack()) {
    // A pack under another convention is passed whole.
    if (convention != uint32_t(ArgConvention::read) &&
        convention != uint32_t(ArgConvention::owned))
      return;
    SmallVector<Type> fields = getPackFieldTypes(pack);
    rewriter.unpackArg(arg, fields, pack);
    // An empty pack still takes up one argument, so its one convention stays and no later index
    // moves.
    if (fields.empty()) {
      conventions[index] = uint32_t(ArgConvention::read);
      return;
    }
    // The pack's own entry serves for its first field, so one less than the number of fields is
    // inserted. A pack of 3 fields at index 1 adds 2 entries and fills indexes 1 to 3; the zeros
    // are overwritten below.
    conventions.insert(conventions.begin() + index + 1, fields.size() - 1, 0);
    for (auto [i, field] : llvm::enumerate(fields)) {
      auto pointer = dyn_cast<PointerType>(field);
      // Pointer fields depend on how the pack came. In a pack passed directly they are `mut` and
      // stay pointers. In a pack reached through an earlier step they are `read_mem`, unless they
      // point to none, and so may be promoted in turn. Other fields are `read`.
      ArgConvention fieldConvention = ArgConvention::read;
      if (depth == 0 && pointer)
        fieldConvention = ArgConvention::mut;
      else if (depth > 0 && pointer &&
               !isa<NoneType>(pointer.getElementType()))
        fieldConvention = ArgConvention::read_mem;
      conventions[index + i] = uint32_t(fieldConvention);
    }
    // This lowers the first field only. The loop in lowerSignature comes to the others next, as
    // arguments of their own at depth 0.
    lowerArgument(rewriter, arg, conventions, index, depth + 1);
    return;
  }
  // The struct is a plain value here, since a pointer type gives null. There is no further step
  // after this, so the new pointer is not promoted again.
  if (gpu)
    if (Type pointer = getGPUByPointerType(type)) {
      rewriter.passArgByPointer(arg, cast<PointerType>(pointer));
      conventions[index] = uint32_t(ArgConvention::read_mem);
    }
}

// Walks the arguments once, editing the rewriter's list and the conventions together, then derives
// the result types from what became of the by-reference arguments. Both sides of a call get the
// same answer because it depends on the type, the target and the limit.
LoweredSignature lowerSignature(FuncType type, unsigned start,
                                ArgConventionRewriter &rewriter) {
  LoweredSignature lowered;
  lowered.conventions.assign(type.getArgConventions().begin(),
                             type.getArgConventions().end());
  // Gives each input a convention, with 0 for those the type leaves out, so that indexing below
  // stays in range.
  lowered.conventions.resize(type.getInputs().size(), 0);
  bool isAsync = type.hasFlag(FuncTypeFlags::Async);
  SmallVectorImpl<uint32_t> &conventions = lowered.conventions;
  // The size is read again on each turn because packs add entries and removals take them away.
  // After a removal `d` stays put: with the result slot at index 1 of 3, erasing it brings the old
  // argument 2 to index 1, which is looked at next.
  for (unsigned d = 0; d < conventions.size();) {
    uint32_t convention = conventions[d];
    unsigned arg = d + start;
    bool isResult = convention == uint32_t(ArgConvention::byref_result);
    bool isError = convention == uint32_t(ArgConvention::byref_error);
    if (!isResult && !isError) {
      lowerArgument(rewriter, arg, conventions, d, 0);
      ++d;
      continue;
    }
    // A coroutine writes its result and error through its frame.
    if (isAsync) {
      ++d;
      continue;
    }
    Type argType = rewriter.getArgType(arg);
    auto pointer = dyn_cast<PointerType>(argType);
    // An error of type never has no value to return, so the argument goes without a result in its
    // place. This comes before the promotion test, which could otherwise make it a returned error.
    if (isError && pointer && isa<NeverType>(pointer.getElementType())) {
      conventions.erase(conventions.begin() + d);
      lowered.changes |= ErrorDropped;
      rewriter.eraseArg(arg);
      continue;
    }
    // A null type means the value is too large or must live in memory; the pointer argument then
    // stays and the result list does not count it.
    Type value = getPromotedElementType(argType, rewriter.target, rewriter.limit);
    if (!value) {
      ++d;
      continue;
    }
    conventions.erase(conventions.begin() + d);
    (isResult ? lowered.resultType : lowered.errorType) = value;
    lowered.changes |= isResult ? ResultReturned : ErrorReturned;
    // The rewriter gets the convention to tell a result from an error, as a call site must
    // remember each pointer for the store after the call.
    rewriter.removeByRefArg(arg, value, convention);
  }

  MLIRContext *context = type.getContext();
  // The raise flag's type is made only for the signatures that return it.
  auto flag = [context] { return SIMDType::getScalarBool(context); };
  bool raising = type.hasFlag(FuncTypeFlags::Throws);
  // The layouts chosen here are what lowerCallSite unpacks, so the two must change together.
  switch (lowered.changes) {
  case 0:
    lowered.results.assign(type.getResults().begin(), type.getResults().end());
    break;
  // The error, if there is one, stayed in memory, so a raising function returns the flag and then
  // the value.
  case ResultReturned:
    if (raising)
      lowered.results.push_back(flag());
    lowered.results.push_back(lowered.resultType);
    break;
  // The result, if there is one, stayed in memory; the error value means something only when the
  // flag is true.
  case ErrorReturned:
    lowered.results = {flag(), lowered.errorType};
    break;
  // Alternative 0 is the error and alternative 1 the result. The variant itself tells which one it
  // holds, so no separate flag is returned.
  case ResultReturned | ErrorReturned:
    lowered.results.push_back(
        VariantType::get(context, {lowered.errorType, lowered.resultType}));
    break;
  // The function can no longer raise and its result, if any, is in memory, so nothing is returned.
  case ErrorDropped:
    break;
  default: // ErrorDropped | ResultReturned
    lowered.results.push_back(lowered.resultType);
    break;
  }
  return lowered;
}

namespace {

/// The lowering over a plain list of input types.
class TypeListArgRewriter : public ArgConventionRewriter {
public:
  TypeListArgRewriter(ArrayRef<Type> inputs, TargetInfoAttr target,
                      uint32_t limit)
      : ArgConventionRewriter(target, limit), types(inputs) {}

  Type getArgType(unsigned index) override { return types[index]; }
  // The value type is already kept in the lowered signature, so a list of types just loses the
  // entry.
  void removeByRefArg(unsigned index, Type, uint32_t) override {
    eraseArg(index);
  }
  void eraseArg(unsigned index) override {
    types.erase(types.begin() + index);
  }
  void promoteArg(unsigned index, Type valueType) override {
    types[index] = valueType;
  }
  void unpackArg(unsigned index, ArrayRef<Type> fieldTypes,
                 StructType pack) override {
    // Keeps one entry for the empty pack, in step with the one convention lowerArgument leaves.
    if (fieldTypes.empty()) {
      types[index] = NoneType::get(pack.getContext());
      return;
    }
    types.erase(types.begin() + index);
    types.insert(types.begin() + index, fieldTypes.begin(), fieldTypes.end());
  }
  void passArgByPointer(unsigned index, PointerType pointerType) override {
    types[index] = pointerType;
  }

  SmallVector<Type, 6> types;
};

} // namespace

FuncType getRebuiltFuncType(FuncType type, FunctionType lowered,
                            ArrayRef<uint32_t> conventions) {
  // For example, two names no longer fit once a pack of two fields has made three inputs of two,
  // and the list is dropped. A missing or empty list passes through.
  PogListAttr names = type.getPogList();
  if (names && !names.getPogs().empty() &&
      names.getPogs().size() != lowered.getNumInputs())
    names = {};
  return FuncType::get(lowered, conventions, type.getFlags(),
                       type.getMetadata(), names);
}

bool rebuildsToSameFuncType(FuncType type, TypeRange inputs,
                            TypeRange results, ArrayRef<uint32_t> conventions) {
  ArrayRef<Type> oldInputs = type.getInputs();
  PogListAttr names = type.getPogList();
  // Flags and metadata are not compared, because the rebuild copies them from the same type.
  return names &&
         (names.getPogs().empty() ||
          names.getPogs().size() == oldInputs.size()) &&
         type.getArgConventions().size() == oldInputs.size() &&
         llvm::equal(type.getArgConventions(), conventions) &&
         TypeRange(oldInputs) == inputs &&
         TypeRange(type.getResults()) == results;
}

bool isPlainGeneratorOf(GeneratorType generator, FuncType type) {
  return generator.getInputParams().empty() && !generator.getPogList() &&
         generator.getResultType() == type;
}

FuncType getLoweredFuncType(FuncType type, TargetInfoAttr target,
                            uint32_t limit) {
  TypeListArgRewriter rewriter(type.getInputs(), target, limit);
  // Must run before `rewriter.types` is read below, as it edits that list in place.
  LoweredSignature lowered = lowerSignature(type, 0, rewriter);
  return getRebuiltFuncType(
      type,
      FunctionType::get(type.getContext(), rewriter.types, lowered.results),
      lowered.conventions);
}

//===----------------------------------------------------------------------===//
// Call sites
//===----------------------------------------------------------------------===//

namespace {

/// The lowering over the operands of one call; the operand list is written
/// back once the signature is lowered.
class CallArgRewriter : public ArgConventionRewriter {
public:
  // The builder stands before the call, so loads, extractions and stores made for the operands run
  // ahead of it. The operands are a copy, and the call keeps its old ones until lowerCallSite
  // writes the list back.
  CallArgRewriter(Operation *call, TargetInfoAttr target, uint32_t limit,
                  TargetGPUKind kind)
      : ArgConventionRewriter(target, limit, kind), builder(call),
        operands(call->getOperands()), loc(call->getLoc()) {}

  Type getArgType(unsigned index) override {
    return operands[index].getType();
  }
  // The pointer leaves the operand list but is remembered, since lowerCallSite stores the returned
  // value through it to leave memory as the old call would have.
  void removeByRefArg(unsigned index, Type, uint32_t convention) override {
    (convention == uint32_t(ArgConvention::byref_result) ? resultPointer
                                                         : errorPointer) =
        operands[index];
    eraseArg(index);
  }
  void eraseArg(unsigned index) override {
    operands.erase(operands.begin() + index);
  }
  void promoteArg(unsigned index, Type) override {
    operands[index] = createPlainLoad(builder, loc, operands[index]);
  }
  void unpackArg(unsigned index, ArrayRef<Type> fieldTypes,
                 StructType) override {
    Value pack = operands[index];
    SmallVector<Value> fields;
    // A pack built just for this call (the arguments of `print`) gives its
    // elements as they are: extracting them again only made the function's
    // canonicalisation fold the extractions and drop the dead pack in a
    // second round over the whole function.
    if (auto create = pack.getDefiningOp<StructCreateOp>();
        create && TypeRange(create->getOperands()) == TypeRange(fieldTypes)) {
      fields.append(create->operand_begin(), create->operand_end());
      // The call still uses the pack at this point, so it can only be noted for erasing later.
      unpackedCreates.insert(create);
    } else {
      for (auto [i, fieldType] : llvm::enumerate(fieldTypes))
        fields.push_back(StructExtractOp::create(builder, pack.getLoc(),
                                                 fieldType, pack,
                                                 builder.getIndexAttr(i)));
    }
    // An empty pack passes a none constant, to match the single argument the signature keeps for
    // it.
    if (fields.empty())
      fields.push_back(createNoneConstant(builder, loc));
    operands.erase(operands.begin() + index);
    operands.insert(operands.begin() + index, fields.begin(), fields.end());
  }
  void passArgByPointer(unsigned index, PointerType pointerType) override {
    // The callee reads the value through the slot, so the store has to come before the call.
    Value slot = createStackSlot(builder, loc, pointerType);
    createPlainStore(builder, loc, operands[index], slot);
    operands[index] = slot;
  }

  OpBuilder builder;
  SmallVector<Value> operands;
  Location loc;
  Value errorPointer, resultPointer;
  /// The packs whose elements were taken as they are; those the call was
  /// the only user of are erased once its operands are rewritten.
  llvm::SmallSetVector<Operation *, 2> unpackedCreates;
};

/// An `hlcf.if` without results on \p condition whose then or else branch
/// stores \p value through \p pointer; the branches end in `hlcf.yield`.
void createConditionalStore(OpBuilder &builder, Location loc, Value condition,
                            function_ref<Value(OpBuilder &)> thenValue,
                            Value thenPointer,
                            function_ref<Value(OpBuilder &)> elseValue,
                            Value elsePointer) {
  auto ifOp = HLCF::IfOp::create(builder, loc, condition);
  auto fill = [&](Region &region, function_ref<Value(OpBuilder &)> value,
                  Value pointer) {
    // Each region gets its block and its yield even when there is nothing to store. The value is
    // built inside the branch, so a variant's alternative is taken out only where the variant
    // holds it.
    OpBuilder inner = OpBuilder::atBlockEnd(&region.emplaceBlock());
    if (value && pointer)
      createPlainStore(inner, loc, value(inner), pointer);
    HLCF::YieldOp::create(inner, loc);
  };
  fill(ifOp.getThenRegion(), thenValue, thenPointer);
  fill(ifOp.getElseRegion(), elseValue, elsePointer);
}

} // namespace

// The work goes in a fixed order: lower the operands, turn the results back into the flag and the
// stores the old call gave, and last give a direct call a callee attribute of the lowered type.
// The type is the one the call records, so the callee's body is not looked up.
void lowerCallSite(Operation *call, TargetInfoAttr target, uint32_t limit,
                   LoweredCalleeMemo *memo) {
  bool indirect = isa<CallIndirectOp>(call);
  Type generator;
  if (indirect)
    generator = call->getOperand(0).getType();
  else if (auto direct = dyn_cast<CallOp>(call))
    generator = direct.getCalleeAttr().getType();
  else if (auto invoke = dyn_cast<CO::InvokeOp>(call))
    generator = invoke.getCalleeAttr().getType();
  else
    generator = cast<CO::HotInvokeOp>(call).getCalleeAttr().getType();
  // A callee type that does not generate a zado function type leaves the call untouched.
  auto type = dyn_cast_or_null<FuncType>(
      cast<GeneratorType>(generator).getGeneratedType());
  if (!type)
    return;
  CallArgRewriter rewriter(call, target, limit,
                           memo ? memo->getGPUKind(target)
                                : TargetGPUKind(target));
  // Operand 0 of an indirect call is the function itself, so the type's input 0 is operand 1
  // there.
  LoweredSignature lowered = lowerSignature(type, indirect ? 1 : 0, rewriter);
  call->setOperands(rewriter.operands);
  // The operands are already replaced, so a pack with no use left is dead, while one with another
  // user stays. Being a set, the list names a pack only once even if the call took it twice, and
  // it is not erased twice.
  for (Operation *create : rewriter.unpackedCreates)
    if (create->use_empty())
      create->erase();
  // A coroutine start passes its arguments as a call does; its result and
  // error stay in memory (the signature keeps them for every async
  // function), so nothing else changes, and the callee's type is lowered
  // with every other type in the function.
  if (isa<CO::InvokeOp, CO::HotInvokeOp>(call))
    return;

  Location loc = call->getLoc();
  OpBuilder builder(call->getContext());
  // What is built from here on uses the call's results, so it goes after the call.
  builder.setInsertionPointAfter(call);
  bool raising = type.hasFlag(FuncTypeFlags::Throws);
  Value errorPointer = rewriter.errorPointer;
  Value resultPointer = rewriter.resultPointer;
  unsigned changes = lowered.changes;
  // Placed before the call, the constant dominates whatever used the call's result.
  auto createFalse = [&](Operation *before) {
    OpBuilder at(before);
    return createBoolConstant(at, loc, false);
  };

  if (changes == (ResultReturned | ErrorReturned)) {
    Value result = call->getResult(0);
    // The call had one result and still has one, so its type is changed in place.
    result.setType(lowered.results.front());
    Value raised = VariantIsOp::create(builder, loc, result, 0);
    // The old uses expected the raise flag and now get it from the test of the variant. The test
    // itself must keep reading the variant, and the alternatives are taken out only after this, so
    // that their uses are not redirected as well.
    result.replaceAllUsesExcept(raised, raised.getDefiningOp());
    createConditionalStore(
        builder, loc, raised,
        [&](OpBuilder &b) { return VariantGetOp::create(b, loc, result, 0); },
        errorPointer,
        [&](OpBuilder &b) { return VariantGetOp::create(b, loc, result, 1); },
        resultPointer);
  } else if (changes == ErrorDropped) {
    // With the error gone the call cannot raise, so its old flag is the constant false. The number
    // of results changes, which is why the op is made anew.
    if (call->getNumResults())
      call->getResult(0).replaceAllUsesWith(createFalse(call));
    Operation *rebuilt = recreateWithResultTypes(call, {});
    call->erase();
    call = rebuilt;
  } else if (changes == ErrorReturned ||
             (changes == ResultReturned && raising)) {
    // One result becomes two, the flag and the value. The old flag's users move to the new result
    // 0 before the old call is erased.
    Operation *rebuilt = recreateWithResultTypes(call, lowered.results);
    call->getResult(0).replaceAllUsesWith(rebuilt->getResult(0));
    call->erase();
    call = rebuilt;
    builder.setInsertionPointAfter(call);
    Value value = call->getResult(1);
    auto giveValue = [&](OpBuilder &) { return value; };
    // A returned error is stored when the flag is true, a returned result when it is false. The
    // other branch stays empty, so memory is not written with a value that means nothing.
    if (changes == ErrorReturned)
      createConditionalStore(builder, loc, call->getResult(0), giveValue,
                             errorPointer, nullptr, nullptr);
    else
      createConditionalStore(builder, loc, call->getResult(0), nullptr,
                             nullptr, giveValue, resultPointer);
  } else if (changes & ResultReturned) {
    // Reached when the call cannot raise, including when its error was dropped. The old uses must
    // take the constant before the result changes its type, and the store must come after, or it
    // would be given the constant too.
    Value result = call->getResult(0);
    result.replaceAllUsesWith(createFalse(call));
    result.setType(lowered.resultType);
    createPlainStore(builder, loc, result, resultPointer);
  }

  // `call` may have been rebuilt above, so the cast is made on the current op. An indirect call
  // has no callee attribute to update.
  auto direct = dyn_cast<CallOp>(call);
  if (!direct)
    return;
  SymbolConstantAttr callee = direct.getCalleeAttr();
  auto inputs = direct->getOperandTypes();
  // A callee whose signature keeps its form is the attribute rebuilt below.
  if (callee.getParamValues().empty() &&
      rebuildsToSameFuncType(type, inputs, lowered.results,
                             lowered.conventions)) {
    if (isPlainGeneratorOf(cast<GeneratorType>(callee.getType()), type))
      return;
  }
  // The entry lies inside the memo's map, where a later insertion could move it. There is no other
  // lookup before it is filled in below.
  LoweredCalleeMemo::Entry *entry = memo ? &memo->lookup(callee) : nullptr;
  // `lowered` is null in an entry just made, so a first call does not match by having empty lists.
  if (entry && entry->lowered && llvm::equal(entry->inputs, inputs) &&
      llvm::equal(entry->results, lowered.results) &&
      llvm::equal(entry->conventions, lowered.conventions)) {
    direct.setCalleeAttr(cast<SymbolConstantAttr>(entry->lowered));
    return;
  }
  // Copied because `inputs` is a view of the operands' types and a function type needs an array of
  // them.
  SmallVector<Type> inputTypes(inputs);
  auto loweredType = getRebuiltFuncType(
      type, FunctionType::get(call->getContext(), inputTypes, lowered.results),
      lowered.conventions);
  auto loweredCallee = SymbolConstantAttr::get(
      call->getContext(), callee.getSymbol(), {},
      cast<FuncTypeGeneratorType>(
          GeneratorType::get(call->getContext(), {}, loweredType, {})));
  direct.setCalleeAttr(loweredCallee);
  if (!entry)
    return;
  // Replaces what an earlier call of this callee left, so the entry holds the latest form alone.
  entry->inputs.assign(inputTypes.begin(), inputTypes.end());
  entry->results.assign(lowered.results.begin(), lowered.results.end());
  entry->conventions.assign(lowered.conventions.begin(),
                            lowered.conventions.end());
  entry->lowered = loweredCallee;
}

// Goes depth first, keeping the order of the fields: a pack of a, (b, c) and d gives a, b, c, d.
// An empty pack adds no operand at all, unlike in `unpackArg`, where it leaves a none.
static void flattenPackValue(OpBuilder &builder, Location loc, Value value,
                             StructType pack, SmallVectorImpl<Value> &leaves) {
  for (auto [i, fieldType] : llvm::enumerate(getPackFieldTypes(pack))) {
    Value field = StructExtractOp::create(builder, loc, fieldType, value,
                                          builder.getIndexAttr(i));
    if (auto inner = dyn_cast<StructType>(fieldType);
        inner && inner.getIsParamPack())
      flattenPackValue(builder, loc, field, inner, leaves);
    else
      leaves.push_back(field);
  }
}

// External calls have only their packs taken apart; pointers are not loaded and conventions play
// no part. The extractions go before the call, and a call without packs keeps its operands
// untouched.
void flattenExternalCallPacks(Operation *call) {
  OpBuilder builder(call);
  SmallVector<Value> operands;
  bool changed = false;
  for (Value operand : call->getOperands()) {
    auto pack = dyn_cast<StructType>(operand.getType());
    if (!pack || !pack.getIsParamPack()) {
      operands.push_back(operand);
      continue;
    }
    changed = true;
    flattenPackValue(builder, call->getLoc(), operand, pack, operands);
  }
  if (changed)
    call->setOperands(operands);
}

} // namespace V::ZADO
