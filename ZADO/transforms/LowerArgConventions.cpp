//===- LowerArgConventions.cpp - Argument conventions after elaboration ---===//
//
// Rewrites one zado.func so that its arguments are passed as the LLVM
// lowering expects: its signature and body, its returns, every call it makes
// and every function type inside it follow the shared signature lowering.
// Each function is processed on its own; its calls agree with their callees
// because both are lowered from the same recorded function type.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/ArgConventionLowering.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/PassCopyState.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERARGCONVENTIONS
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

/// The signature lowering over the entry block of the function being
/// lowered; the by-reference result and error become stack slots that the
/// rewritten returns read.
class FuncArgRewriter : public ArgConventionRewriter {
public:
  FuncArgRewriter(FuncOp func, V::TargetInfoAttr target, uint32_t limit,
                  TargetGPUKind kind)
      : ArgConventionRewriter(target, limit, kind), func(func),
        entry(&func.getBodyRegion().front()),
        subprogram(V::DebugInfo::isFusedLocWithSubprogram(func.getLoc())
                       ? V::DebugInfo::getFunctionSubprogram(func)
                       : V::DebugInfo::DISubprogramAttr()),
        metadata(func.getLLVMArgMetadata().begin(),
                 func.getLLVMArgMetadata().end()) {}

  Type getArgType(unsigned index) override {
    return entry->getArgument(index).getType();
  }

  void removeByRefArg(unsigned index, Type, uint32_t convention) override {
    BlockArgument argument = entry->getArgument(index);
    OpBuilder builder = atStart();
    Value slot = createStackSlot(builder, locationOf(argument),
                                 argument.getType());
    argument.replaceAllUsesWith(slot);
    removeArgument(index);
    (convention == uint32_t(ArgConvention::byref_result) ? resultSlot
                                                         : errorSlot) = slot;
  }

  void eraseArg(unsigned index) override {
    BlockArgument argument = entry->getArgument(index);
    OpBuilder builder = atStart();
    if (!argument.use_empty())
      argument.replaceAllUsesWith(createParamConstant(
          builder, func.getLoc(),
          UnknownAttr::get(func.getContext(), argument.getType())));
    removeArgument(index);
  }

  void promoteArg(unsigned index, Type valueType) override {
    BlockArgument old = entry->getArgument(index);
    BlockArgument value = entry->insertArgument(index + 1, valueType,
                                                old.getLoc());
    Location loc = locationOf(old);
    OpBuilder builder = atStart();
    Value slot = createStackSlot(builder, loc,
                                 PointerType::get(valueType, 0, false));
    createPlainStore(builder, loc, value, slot);
    old.replaceAllUsesWith(slot);
    entry->eraseArgument(index);
  }

  void unpackArg(unsigned index, ArrayRef<Type> fieldTypes,
                 StructType pack) override {
    BlockArgument old = entry->getArgument(index);
    SmallVector<Value> fields;
    for (auto [i, fieldType] : llvm::enumerate(fieldTypes))
      fields.push_back(
          entry->insertArgument(index + 1 + i, fieldType, old.getLoc()));
    if (fields.empty())
      entry->insertArgument(index + 1, V::ZADO::NoneType::get(func.getContext()),
                            old.getLoc());
    OpBuilder builder = atStart();
    Value whole = StructCreateOp::create(builder, locationOf(old), pack, fields);
    old.replaceAllUsesWith(whole);
    entry->eraseArgument(index);
    if (metadata.empty())
      return;
    auto dictionary = dyn_cast_or_null<DictionaryAttr>(metadata[index]);
    if (dictionary && !dictionary.empty()) {
      func.emitError("cannot unpack argument ")
          << index << " that has LLVMArgMetadata";
      failed = true;
    }
    if (fieldTypes.size() > 1) {
      metadata.insert(metadata.begin() + index + 1, fieldTypes.size() - 1,
                      DictionaryAttr::get(func.getContext()));
      metadataEdited = true;
    }
  }

  void passArgByPointer(unsigned index, PointerType pointerType) override {
    BlockArgument old = entry->getArgument(index);
    BlockArgument pointer =
        entry->insertArgument(index + 1, pointerType, old.getLoc());
    OpBuilder builder = atStart();
    old.replaceAllUsesWith(createPlainLoad(builder, locationOf(old), pointer));
    entry->eraseArgument(index);
  }

  FuncOp func;
  Block *entry;
  V::DebugInfo::DISubprogramAttr subprogram;
  SmallVector<Attribute, 6> metadata;
  /// Whether an entry of `metadata` was removed or added.
  bool metadataEdited = false;
  Value resultSlot, errorSlot;
  bool failed = false;

private:
  /// Operations standing for arguments use nothing but block arguments, so
  /// each group goes to the very start: an argument replaced later (a
  /// promoted pack being unpacked) is then defined before all its uses.
  OpBuilder atStart() { return OpBuilder::atBlockBegin(entry); }

  /// An operation standing for an argument is placed in the function's
  /// subprogram, so that debug information attributes it to the function.
  Location locationOf(BlockArgument argument) {
    if (!subprogram)
      return argument.getLoc();
    return FusedLoc::get(func.getContext(), {argument.getLoc()}, subprogram);
  }

  /// An argument that leaves the signature takes its metadata entry along:
  /// the array must keep one entry per argument.
  void removeArgument(unsigned index) {
    entry->eraseArgument(index);
    if (index < metadata.size()) {
      metadata.erase(metadata.begin() + index);
      metadataEdited = true;
    }
  }
};

/// The first operand of a return is the raise flag of a raising function or
/// the returned value of another one; \p changes decides what it becomes.
void rewriteReturn(ReturnOp ret, const LoweredSignature &lowered,
                   bool raising, FuncArgRewriter &rewriter) {
  OpBuilder builder(ret);
  Location loc = ret.getLoc();
  unsigned changes = lowered.changes;
  if (changes == ErrorDropped) {
    if (ret->getNumOperands())
      ret->eraseOperand(0);
    return;
  }
  if (!ret->getNumOperands())
    return;
  auto load = [&](OpBuilder &b, Value slot) {
    return createPlainLoad(b, loc, slot);
  };
  if (raising && changes == (ResultReturned | ErrorReturned)) {
    Type variant = lowered.results.front();
    auto alternative = [&](OpBuilder &b, bool raised) -> Value {
      return VariantCreateOp::create(
          b, loc, variant,
          load(b, raised ? rewriter.errorSlot : rewriter.resultSlot),
          raised ? 0 : 1);
    };
    Value flag = ret->getOperand(0);
    Attribute constant;
    Operation *definition = flag.getDefiningOp();
    if (definition && definition->hasTrait<OpTrait::ConstantLike>() &&
        matchPattern(flag, m_Constant(&constant)) && isa<SIMDAttr>(constant)) {
      ret->setOperand(0, alternative(builder, cast<SIMDAttr>(constant).isOne()));
      return;
    }
    auto ifOp = V::HLCF::IfOp::create(builder, loc, TypeRange{variant}, flag);
    for (auto [region, raised] :
         {std::pair{&ifOp.getThenRegion(), true},
          std::pair{&ifOp.getElseRegion(), false}}) {
      OpBuilder inner = OpBuilder::atBlockEnd(&region->emplaceBlock());
      V::HLCF::YieldOp::create(inner, loc, alternative(inner, raised));
    }
    ret->setOperand(0, ifOp.getResult(0));
    return;
  }
  if (raising && (changes == ResultReturned || changes == ErrorReturned)) {
    Value slot = rewriter.errorSlot ? rewriter.errorSlot : rewriter.resultSlot;
    ret->insertOperands(1, load(builder, slot));
    return;
  }
  ret->setOperand(0, load(builder, rewriter.resultSlot));
}

/// The replacer that gives the types and attributes of a function their
/// lowered form for one target. What it makes of a type depends on the type
/// and the target alone, and it remembers each result, so a copy of the pass
/// keeps it for the next function it lowers, in a PassCopyState (a replacer
/// is no thing for two threads).
class TypeLowering {
public:
  AttrTypeReplacer &get(V::TargetInfoAttr target, uint32_t limit) {
    if (replacer && target == loweredTarget && limit == loweredLimit)
      return *replacer;
    loweredTarget = target;
    loweredLimit = limit;
    keptLately = V::RecentElements();
    typesKeptLately = V::RecentElements();
    replacer = std::make_unique<AttrTypeReplacer>();
    replacer->addReplacement([target, limit](FuncType funcType) {
      return std::make_pair(getLoweredFuncType(funcType, target, limit),
                            WalkResult::advance());
    });
    replacer->addReplacement(
        [](TypeParamAttr typeParam) -> std::pair<Attribute, WalkResult> {
          return {TypeParamAttr::get(typeParam.getSugaredValue(),
                                     TypeType::get(typeParam.getContext())),
                  WalkResult::advance()};
        });
    return *replacer;
  }

  /// Whether the replacer of the last `get` keeps `attr` as it is: a plain
  /// source position, which no rule matches, or an attribute it kept. The
  /// attributes kept lately stand in a slot each, by their address: the
  /// operations of a function repeat a few, and a slot is cheaper to ask
  /// than the replacer's memo.
  bool keeps(Attribute attr) {
    const void *address = attr.getAsOpaquePointer();
    if (keptLately.contains(address) || V::isPlainSourcePosition(attr))
      return true;
    if (replacer->replace(attr) != attr)
      return false;
    keptLately.note(address);
    return true;
  }

  /// Whether the replacer of the last `get` keeps `type` as it is; the
  /// types of a function's values repeat a few, kept lately in slots as
  /// the attributes are.
  bool keeps(Type type) {
    const void *address = type.getAsOpaquePointer();
    if (typesKeptLately.contains(address))
      return true;
    if (replacer->replace(type) != type)
      return false;
    typesKeptLately.note(address);
    return true;
  }

private:
  V::RecentElements keptLately;
  V::RecentElements typesKeptLately;
  V::TargetInfoAttr loweredTarget;
  uint32_t loweredLimit = 0;
  std::unique_ptr<AttrTypeReplacer> replacer;
};

struct LowerArgConventions
    : V::ZADO::impl::LowerArgConventionsBase<LowerArgConventions> {
  using LowerArgConventionsBase::LowerArgConventionsBase;

  V::PassCopyState<TypeLowering> lowering;
  V::PassCopyState<LoweredCalleeMemo> callees;
  V::PassCopyState<V::InherentAttributeReader> inherentReader;

  void runOnOperation() override {
    FuncOp func = getOperation();
    if (func.getBodyRegion().empty())
      return;
    V::TargetInfoAttr target = V::getEnclosingTargetInfo(func);
    uint32_t limit = memToRegSizeLimit;
    auto type = cast<FuncType>(func.getFuncTypeGenerator().getGeneratedType());

    FuncArgRewriter rewriter(func, target, limit, callees->getGPUKind(target));
    LoweredSignature lowered = lowerSignature(type, 0, rewriter);
    Block &entry = func.getBodyRegion().front();
    // A signature that keeps its form keeps its generator attribute: it is
    // the one that would be rebuilt.
    bool sameType = rebuildsToSameFuncType(type, entry.getArgumentTypes(),
                                           lowered.results,
                                           lowered.conventions);
    if (!sameType ||
        !isPlainGeneratorOf(
            cast<GeneratorType>(func.getFuncTypeGenerator()), type)) {
      auto loweredType =
          sameType ? type
                   : getRebuiltFuncType(
                         type,
                         FunctionType::get(&getContext(),
                                           entry.getArgumentTypes(),
                                           lowered.results),
                         lowered.conventions);
      func.setFuncTypeGeneratorAttr(TypeAttr::get(
          GeneratorType::get(&getContext(), {}, loweredType, {})));
    }
    // Metadata left as it was is the attribute the function holds.
    if (rewriter.metadataEdited || !func.getLLVMArgMetadataAttr())
      func.setLLVMArgMetadataAttr(ArrayAttr::get(&getContext(),
                                                 rewriter.metadata));
    if (lowered.changes) {
      bool raising = type.hasFlag(FuncTypeFlags::Throws);
      SmallVector<ReturnOp> returns;
      func.walk([&](ReturnOp ret) { returns.push_back(ret); });
      for (ReturnOp ret : returns)
        rewriteReturn(ret, lowered, raising, rewriter);
    }
    if (rewriter.failed)
      return signalPassFailure();

    SmallVector<Operation *> calls;
    bool nestedModule = false;
    // This walk and the rewrite below visit every operation of the body:
    // in line, rather than through the walk's callback.
    auto collect = [&](Operation *op) {
      if (isa<CallOp, CallIndirectOp, V::ZADO::POP::ExternalCallOp,
              V::ZADO::CO::InvokeOp, V::ZADO::CO::HotInvokeOp>(op))
        calls.push_back(op);
      else if (isa<ModuleOp>(op))
        nestedModule = true;
    };
    V::walkInLine<WalkOrder::PostOrder>(func, collect);
    // A call's target is its function's unless a module lies between them;
    // the function's is looked up once. With a module inside, each
    // operation's nearest module below the function is found once: walking
    // up from every call would cost the nesting depth per call.
    DenseMap<Operation *, Operation *> moduleAbove;
    auto targetOf = [&](Operation *call) {
      if (!nestedModule)
        return target;
      SmallVector<Operation *> chain;
      Operation *module = nullptr;
      for (Operation *parent = call->getParentOp(); parent && parent != func;
           parent = parent->getParentOp()) {
        auto known = moduleAbove.find(parent);
        if (known != moduleAbove.end()) {
          module = known->second;
          break;
        }
        chain.push_back(parent);
      }
      for (Operation *parent : llvm::reverse(chain)) {
        if (isa<ModuleOp>(parent))
          module = parent;
        moduleAbove[parent] = module;
      }
      return module ? V::getModuleTargetInfo(cast<ModuleOp>(module)) : target;
    };
    for (Operation *call : calls) {
      if (isa<V::ZADO::POP::ExternalCallOp>(call))
        flattenExternalCallPacks(call);
      else
        lowerCallSite(call, targetOf(call), limit, &*callees);
    }

    // The rules match function types and type values: plain source
    // positions and builtin elements stay as they are. What they make of an
    // element depends on it and the target alone, so the attributes are taken
    // in the order the operations hold them. A function's inherent
    // attributes are many, and asking for each by name compares the name
    // with every name of its kind: they are read as the bytecode writer
    // meets them instead. The walk erases nothing, so the operations the
    // memo keeps outlive it.
    AttrTypeReplacer &replacer = lowering->get(target, limit);
    V::KeptPropertiesMemo kept;
    auto rewrite = [&](Operation *nested) {
      V::replaceElementsIn(replacer, nested, /*replaceAttrs=*/true,
                           /*replaceLocs=*/true, /*replaceTypes=*/true,
                           [&](Attribute attr) { return lowering->keeps(attr); },
                           /*anyAttributeOrder=*/true, &kept, &*inherentReader,
                           [&](Type type) { return lowering->keeps(type); });
    };
    V::walkInLine<WalkOrder::PostOrder>(func, rewrite);
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerArgConventionsPass() {
  return std::make_unique<LowerArgConventions>();
}
