//===- LowerCallingConventions.cpp - Empty values, variants, stubs ---------===//
//
// Makes a module ready for the LLVM lowering: values of empty types leave
// function results, call and structured-operation results and the
// terminators that produce them; every variant becomes a struct of a union
// of its alternatives and an unsigned discriminator; parameter packs become
// plain structs; register stubs become closures of their callee or adapter
// bodies; indirect struct loads become loads of each field.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/Passes.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADODataLayout.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERCALLINGCONVENTIONS
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace DI = V::DebugInfo;
namespace POP = V::ZADO::POP;

namespace {

SIMDType getDiscriminatorType(MLIRContext *context, size_t numAlternatives) {
  unsigned width = getVariantDiscriminatorWidth(numAlternatives);
  uint8_t code = width == 8    ? V::DType::UI8
                 : width == 16 ? V::DType::UI16
                               : V::DType::UI32;
  return SIMDType::getForDType(context, 1, code);
}

/// The struct a variant lowers to: a union of the alternatives, then the
/// discriminator. Null for a variant whose alternatives are not known.
StructType getLoweredVariantType(VariantType variant) {
  std::optional<SmallVector<Type>> alternatives = variant.getElementTypes();
  if (!alternatives)
    return {};
  MLIRContext *context = variant.getContext();
  Type unionType = POP::UnionType::get(context, *alternatives);
  return StructType::get(
      context, {unionType, getDiscriminatorType(context, alternatives->size())},
      /*memoryOnly=*/false, TypedAttr());
}

class CallingConventionLowering {
public:
  explicit CallingConventionLowering(MLIRContext *context);

  void lower(Operation *op);
  /// Lowers the attributes, location and types of `op` itself.
  void lowerOwnElements(Operation *op) {
    // The rules match zado and debug-info kinds only: plain source
    // positions and builtin elements stay as they are. Each rule's answer
    // depends on the element alone, so the attributes are taken in the order
    // the operation holds them, and the inherent attributes of one whose
    // properties equal those of one that kept its own stay as they are. A
    // function's inherent attributes are many, and asking for each by name
    // compares the name with every name of its kind: they are read as the
    // bytecode writer meets them instead.
    V::replaceElementsIn(
        replacer, op, /*replaceAttrs=*/true,
        /*replaceLocs=*/true, /*replaceTypes=*/true,
        [&](Attribute attr) { return keeps(attr); },
        /*anyAttributeOrder=*/true, &keptProperties, &inherentReader);
  }

private:
  /// Whether the replacer keeps `attr` as it is: a plain source position,
  /// which no rule matches, or an attribute it kept. The attributes kept
  /// lately stand in a slot each, by their address: the operations of a
  /// function repeat a few, and a slot is cheaper to ask than the
  /// replacer's memo.
  bool keeps(Attribute attr) {
    const void *address = attr.getAsOpaquePointer();
    if (keptLately.contains(address) || V::isPlainSourcePosition(attr))
      return true;
    if (replacer.replace(attr) != attr)
      return false;
    keptLately.note(address);
    return true;
  }
  void addReplacements();
  bool dropEmptyResults(Operation *&op);
  /// Replaces a variant, indirect-load or stub operation; false for others.
  bool lowerValueOp(Operation *op);
  void lowerCreateRegStub(CreateRegStubOp stub);

  MLIRContext *context;
  AttrTypeReplacer replacer;
  /// Forgets an operation lowered here before it is erased.
  V::KeptPropertiesMemo keptProperties;
  V::InherentAttributeReader inherentReader;
  V::RecentElements keptLately;
};

CallingConventionLowering::CallingConventionLowering(MLIRContext *context)
    : context(context) {
  addReplacements();
}

void CallingConventionLowering::addReplacements() {
  // The replacer tries the rules last-added first; they handle disjoint
  // kinds, so the order does not matter.
  replacer.addReplacement([](FuncType type) -> std::pair<Type, WalkResult> {
    SmallVector<Type> results;
    for (Type result : type.getResults())
      if (!isTriviallyEmptyType(result))
        results.push_back(result);
    if (results.size() == type.getResults().size())
      return {type, WalkResult::advance()};
    // Without its results a raising function has nothing that tells
    // callers it raised: the error went into a returned value before.
    SmallVector<uint32_t> conventions(type.getArgConventions());
    for (uint32_t &convention : conventions)
      if (convention == uint32_t(ArgConvention::byref_error))
        convention = uint32_t(ArgConvention::read);
    FuncTypeFlags flags = type.getFlags() & ~FuncTypeFlags::Throws;
    return {FuncType::get(FunctionType::get(type.getContext(),
                                            type.getInputs(), results),
                          conventions, flags, {}, {}),
            WalkResult::advance()};
  });
  replacer.addReplacement(
      [](DI::DISubroutineType type) -> std::pair<Type, WalkResult> {
        SmallVector<DI::DIType> results;
        for (DI::DIType result : type.getResultTypes()) {
          auto unresolved = dyn_cast<DI::DIUnresolvedMLIRType>(result);
          if (!unresolved || !isTriviallyEmptyType(unresolved.getType()))
            results.push_back(result);
        }
        if (results.size() == type.getResultTypes().size())
          return {type, WalkResult::advance()};
        return {DI::DISubroutineType::get(type.getContext(),
                                          type.getArgumentTypes(), results),
                WalkResult::advance()};
      });
  replacer.addReplacement([](StructType type) -> std::pair<Type, WalkResult> {
    if (!type.getIsParamPack())
      return {type, WalkResult::advance()};
    return {StructType::get(type.getContext(), type.getFields(),
                            type.getMemoryOnly(), /*isParamPack=*/false,
                            type.getAlignment()),
            WalkResult::advance()};
  });
  replacer.addReplacement([](VariantType type) -> std::pair<Type, WalkResult> {
    if (StructType lowered = getLoweredVariantType(type))
      return {lowered, WalkResult::advance()};
    return {type, WalkResult::advance()};
  });
  replacer.addReplacement(
      [](VariantAttr attr) -> std::optional<std::pair<Attribute, WalkResult>> {
        StructType lowered =
            getLoweredVariantType(cast<VariantType>(attr.getType()));
        if (!lowered)
          return std::nullopt;
        SmallVector<Type> fields = *lowered.getElementTypes();
        auto unionType = cast<POP::UnionType>(fields[0]);
        TypedAttr payload =
            POP::UnionAttr::get(attr.getContext(), attr.getValue(), unionType);
        TypedAttr discriminator =
            SIMDAttr::getScalarInt(attr.getIndex(), cast<SIMDType>(fields[1]));
        return std::make_pair(
            StructAttr::get(attr.getContext(), {payload, discriminator},
                            lowered),
            WalkResult::advance());
      });
  // Linkage names spell the source-level signature and stay as written.
  replacer.addReplacement([](LinkageNameAttr attr)
                              -> std::pair<Attribute, WalkResult> {
    return {attr, WalkResult::skip()};
  });
}

bool isValueTerminator(Operation *op) {
  return isa<ReturnOp, V::HLCF::YieldOp, V::HLCF::BreakOp>(op);
}

bool isEmptyResultOp(Operation *op) {
  return isa<V::HLCF::IfOp, V::HLCF::LoopOp, CallOp, CallIndirectOp,
             CO::GetResultsOp, CO::AwaitOp, CO::InvokeOp, CO::HotInvokeOp>(op);
}

/// Recreates \p op without its empty results; former uses of an empty
/// result read a constant of its type. False when nothing is empty.
bool CallingConventionLowering::dropEmptyResults(Operation *&op) {
  if (llvm::none_of(op->getResultTypes(), isTriviallyEmptyType))
    return false;
  SmallVector<Type> kept;
  for (Type type : op->getResultTypes())
    if (!isTriviallyEmptyType(type))
      kept.push_back(type);
  Operation *replacement = recreateWithResultTypes(op, kept);
  OpBuilder builder(op);
  Value constant;
  unsigned next = 0;
  for (OpResult result : op->getResults()) {
    if (!isTriviallyEmptyType(result.getType())) {
      result.replaceAllUsesWith(replacement->getResult(next++));
      continue;
    }
    if (result.use_empty())
      continue;
    if (!constant || constant.getType() != result.getType()) {
      TypedAttr value =
          isa<V::ZADO::NoneType>(result.getType())
              ? TypedAttr(NoneAttr::get(context))
              : TypedAttr(StructAttr::get(context, {},
                                          cast<StructType>(result.getType())));
      constant = createParamConstant(builder, op->getLoc(), value);
    }
    result.replaceAllUsesWith(constant);
  }
  keptProperties.forget(op);
  op->erase();
  op = replacement;
  return true;
}

void CallingConventionLowering::lowerCreateRegStub(CreateRegStubOp stub) {
  OpBuilder builder(stub);
  TypedAttr callee = stub.getCalleeAttr();
  auto stubGenerator = cast<FuncTypeGeneratorType>(stub.getType());
  if (stubGenerator == callee.getType()) {
    Value closure = CreateClosureOp::create(builder, stub.getLoc(), callee);
    stub.replaceAllUsesWith(closure);
    keptProperties.forget(stub);
    stub.erase();
    return;
  }
  FuncType stubType = stubGenerator.getFuncType();
  FuncType calleeType = cast<FuncTypeGeneratorType>(callee.getType()).getFuncType();
  Location loc = DI::stripDebugInfoFromLocation(stub.getLoc());
  auto stage = StageClosureOp::create(builder, loc, stubGenerator);
  DI::setInlinedCallLoc(stage, stub.getLoc());
  Block &body = stage.getBodyRegion().emplaceBlock();
  OpBuilder inner = OpBuilder::atBlockEnd(&body);
  bool stubHasResult = stubType.hasByRefResult();
  bool keepResultArgs = !(stubHasResult && !calleeType.hasByRefResult());
  ArrayRef<uint32_t> conventions = stubType.getArgConventions();
  SmallVector<Value> arguments, resultPointers;
  for (auto [i, input] : llvm::enumerate(stubType.getInputs())) {
    Value argument = body.addArgument(input, loc);
    Type asCallee = stub.getStubArgumentType(i);
    if (asCallee != input)
      argument = POP::PointerBitcastOp::create(inner, loc, asCallee, argument);
    if (!keepResultArgs && i < conventions.size() &&
        conventions[i] == uint32_t(ArgConvention::byref_result)) {
      resultPointers.push_back(argument);
      continue;
    }
    if (argument.getType() != stub.getCalleeArgumentType(i))
      argument = createPlainLoad(inner, loc, argument);
    arguments.push_back(argument);
  }
  auto call = CallOp::create(inner, loc, cast<SymbolConstantAttr>(callee),
                             arguments);
  for (unsigned j = 0;
       j < call->getNumResults() && j < resultPointers.size(); ++j)
    createPlainStore(inner, loc, call->getResult(j), resultPointers[j]);
  ReturnOp::create(inner, loc);
  stub.replaceAllUsesWith(stage.getResult());
  keptProperties.forget(stub);
  stub.erase();
}

bool CallingConventionLowering::lowerValueOp(Operation *op) {
  // Most operations are none of these: they are turned away before a
  // builder is made for them.
  if (!isa<StructLoadIndirectOp, VariantCreateOp, VariantIsOp, VariantGetOp,
           POP::VariantBitcastOp, POP::VariantDiscrGEPOp, CreateRegStubOp>(op))
    return false;
  OpBuilder builder(op);
  Location loc = op->getLoc();
  Value replacement;
  if (auto load = dyn_cast<StructLoadIndirectOp>(op)) {
    Value pointers = load->getOperand(0);
    auto pointerStruct = cast<StructType>(pointers.getType());
    SmallVector<Value> fields;
    for (auto [i, fieldType] :
         llvm::enumerate(*pointerStruct.getElementTypes())) {
      Value pointer = StructExtractOp::create(builder, loc, fieldType, pointers,
                                              builder.getIndexAttr(i));
      fields.push_back(createPlainLoad(builder, loc, pointer));
    }
    replacement = StructCreateOp::create(builder, loc,
                                         load->getResult(0).getType(), fields);
  } else if (auto create = dyn_cast<VariantCreateOp>(op)) {
    auto lowered = dyn_cast<StructType>(create->getResult(0).getType());
    if (!lowered)
      return false;
    SmallVector<Type> fields = *lowered.getElementTypes();
    Value wrapped = POP::UnionWrapOp::create(builder, loc, fields[0],
                                             create->getOperand(0));
    Value index = createParamConstant(
        builder, loc,
        SIMDAttr::getScalarInt(create.getIndex().getZExtValue(), cast<SIMDType>(fields[1])));
    replacement = StructCreateOp::create(builder, loc, lowered,
                                         ValueRange{wrapped, index});
  } else if (auto is = dyn_cast<VariantIsOp>(op)) {
    Value variant = is->getOperand(0);
    auto lowered = dyn_cast<StructType>(variant.getType());
    if (!lowered)
      return false;
    Type discriminatorType = (*lowered.getElementTypes())[1];
    Value discriminator = StructExtractOp::create(
        builder, loc, discriminatorType, variant, builder.getIndexAttr(1));
    Value index = createParamConstant(
        builder, loc,
        SIMDAttr::getScalarInt(is.getIndex().getZExtValue(),
                               cast<SIMDType>(discriminatorType)));
    replacement = POP::CmpOp::create(builder, loc, CmpPredicate::eq,
                                     discriminator, index);
  } else if (auto get = dyn_cast<VariantGetOp>(op)) {
    Value variant = get->getOperand(0);
    auto lowered = dyn_cast<StructType>(variant.getType());
    if (!lowered)
      return false;
    Value payload = StructExtractOp::create(builder, loc,
                                            (*lowered.getElementTypes())[0],
                                            variant, builder.getIndexAttr(0));
    replacement = POP::UnionUnwrapOp::create(
        builder, loc, get->getResult(0).getType(), payload);
  } else if (isa<POP::VariantBitcastOp>(op)) {
    Value pointer = op->getOperand(0);
    if (!isa<StructType>(cast<PointerType>(pointer.getType()).getElementType()))
      return false;
    Value unionPointer = StructGEPOp::create(builder, loc, pointer, 0);
    replacement = POP::UnionBitcastOp::create(
        builder, loc, op->getResult(0).getType(), unionPointer);
  } else if (isa<POP::VariantDiscrGEPOp>(op)) {
    Value pointer = op->getOperand(0);
    if (!isa<StructType>(cast<PointerType>(pointer.getType()).getElementType()))
      return false;
    replacement = StructGEPOp::create(builder, loc, pointer, 1);
  } else if (auto stub = dyn_cast<CreateRegStubOp>(op)) {
    lowerCreateRegStub(stub);
    return true;
  } else {
    return false;
  }
  op->getResult(0).replaceAllUsesWith(replacement);
  keptProperties.forget(op);
  op->erase();
  return true;
}

void CallingConventionLowering::lower(Operation *op) {
  lowerOwnElements(op);
  if (isValueTerminator(op)) {
    SmallVector<Value> kept;
    llvm::SmallSetVector<Operation *, 2> droppedConstants;
    for (Value operand : op->getOperands()) {
      if (!isTriviallyEmptyType(operand.getType()))
        kept.push_back(operand);
      else if (auto constant = operand.getDefiningOp<ParamConstantOp>())
        droppedConstants.insert(constant);
    }
    if (kept.size() == op->getNumOperands())
      return;
    op->setOperands(kept);
    // The empty value a function or region gives back (`return None`) is
    // mostly a constant that nothing else reads: left in place, it would
    // cost the function's canonicalisation a second round to drop it.
    for (Operation *constant : droppedConstants) {
      if (!constant->use_empty())
        continue;
      keptProperties.forget(constant);
      constant->erase();
    }
    return;
  }
  if (!isEmptyResultOp(op) || !dropEmptyResults(op))
    if (lowerValueOp(op))
      return;
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    for (Operation &nested : llvm::make_early_inc_range(region.front()))
      lower(&nested);
  }
}

struct LowerCallingConventions
    : V::ZADO::impl::LowerCallingConventionsBase<LowerCallingConventions> {
  void runOnOperation() override {
    // An operation's lowering touches only that operation and what it
    // holds, and the rules depend on the types alone: the module's own
    // elements and the operations that share values with their neighbours
    // are lowered here, each operation isolated from above on a thread of
    // the context, with a lowering (and its replacer's memo) per worker.
    Operation *module = getOperation();
    CallingConventionLowering lowering(&getContext());
    lowering.lowerOwnElements(module);
    SmallVector<Operation *> isolated;
    for (Region &region : module->getRegions())
      for (Block &block : region)
        for (Operation &op : llvm::make_early_inc_range(block)) {
          // Functions and generators, nearly all of them, are isolated
          // without the search of their kind's traits.
          if (isa<FuncOp, GeneratorOp>(op) ||
              op.hasTrait<OpTrait::IsIsolatedFromAbove>())
            isolated.push_back(&op);
          else
            lowering.lower(&op);
        }
    (void)V::forEachWithWorkerState<std::unique_ptr<CallingConventionLowering>>(
        &getContext(), isolated.size(),
        [&] {
          return std::make_unique<CallingConventionLowering>(&getContext());
        },
        [&](size_t index, std::unique_ptr<CallingConventionLowering> &own) {
          own->lower(isolated[index]);
        },
        /*held=*/nullptr,
        [&](size_t workers) {
          return V::orderLargeOperationsFirst(workers, isolated);
        });
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerCallingConventionsPass() {
  return std::make_unique<LowerCallingConventions>();
}
