//===- LowerClosures.cpp - Closures and async bodies as functions ---------===//
//
// After elaboration, async bodies (co.execute) and staged closures
// (zado.stage_closure) still sit inside other functions. Each becomes a
// zado.func of its own, standing before the function it came from, and is
// replaced by an operation naming it: co.invoke starts an async body,
// zado.create_closure makes the closure value. Values a body uses from
// outside become its leading arguments unless their definition is copied
// into the body. Awaits become explicit suspensions: the awaiting coroutine
// registers itself as the callback of the awaited one, resumes it and
// suspends, then reads its results and destroys it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/RegionUtils.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERCLOSURES
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace DI = V::DebugInfo;

namespace {

/// What all workers share: the module's symbol table, whose insertions are
/// serialised.
struct RunContext {
  SymbolTable &symbols;
  std::mutex &insertion;
};

class FunctionClosureLowering {
public:
  FunctionClosureLowering(RunContext &run, FuncOp parent)
      : run(run), parent(parent) {}

  /// Lowers \p sites, the function's async bodies, staged closures and
  /// awaits in the order findSites gives them.
  void lowerAll(ArrayRef<Operation *> sites);

private:
  void numberDefinitions();
  SmallVector<Value> collectCaptures(Region &region, Operation *owner,
                                     bool rematerialize);
  FuncOp createFunction(Operation *site, StringRef name, FuncType type,
                        Region &body);
  void giveSubprogram(FuncOp func, StringRef prefix, uint64_t number);
  void outlineExecute(CO::ExecuteOp execute);
  void outlineStageClosure(StageClosureOp stage);
  void expandAwait(CO::AwaitOp await);
  /// Strips the call-site record from \p op's location; the location to
  /// create the replacing operation at.
  Location takeCallSiteLocation(Operation *op);

  RunContext &run;
  FuncOp parent;
  uint64_t counter = 0;
  /// The pre-order position of each operation of the function; operations
  /// outlined bodies gain keep their place in the order.
  DenseMap<Operation *, unsigned> positions;
};

void FunctionClosureLowering::numberDefinitions() {
  unsigned next = 0;
  parent->walk<WalkOrder::PreOrder>(
      [&](Operation *op) { positions[op] = next++; });
}

/// Values used in \p region but defined outside it. With rematerialisation
/// every definition that can be copied is copied into the body (with the
/// definitions it uses), so only block arguments remain captures; without it
/// only constants are copied.
SmallVector<Value>
FunctionClosureLowering::collectCaptures(Region &region, Operation *owner,
                                         bool rematerialize) {
  SetVector<Value> values;
  getUsedValuesDefinedAbove(region, values);
  if (rematerialize) {
    bool reorder = false;
    for (size_t i = 0; i < values.size(); ++i)
      if (Operation *definition = values[i].getDefiningOp())
        for (Value operand : definition->getOperands())
          if (!values.insert(operand))
            reorder = true;
    // Later definitions first: each clone goes to the very start of the
    // body, so the clones end up in definition order, and a definition is
    // copied before the values it uses are replaced inside the body.
    if (reorder) {
      SmallVector<Value> ordered(values.begin(), values.end());
      auto position = [&](Value value) -> int64_t {
        Operation *definition = value.getDefiningOp();
        return definition ? int64_t(positions.lookup(definition)) : -1;
      };
      llvm::stable_sort(ordered, [&](Value a, Value b) {
        return position(a) > position(b);
      });
      values = SetVector<Value>(ordered.begin(), ordered.end());
    }
  }

  Block &entry = region.front();
  SmallVector<Value> captures;
  auto isInside = [&](OpOperand &use) {
    return region.isAncestor(use.getOwner()->getParentRegion());
  };
  for (Value value : values) {
    Operation *definition = value.getDefiningOp();
    if (definition && (rematerialize ||
                       definition->hasTrait<OpTrait::ConstantLike>())) {
      OpBuilder builder = OpBuilder::atBlockBegin(&entry);
      Operation *clone = builder.clone(*definition);
      clone->setLoc(CallSiteLoc::get(definition->getLoc(), owner->getLoc()));
      for (auto [result, copy] :
           llvm::zip(definition->getResults(), clone->getResults()))
        result.replaceUsesWithIf(copy, isInside);
      continue;
    }
    BlockArgument argument = entry.addArgument(value.getType(), value.getLoc());
    value.replaceUsesWithIf(argument, isInside);
    captures.push_back(value);
  }
  // The body's own arguments follow the captures.
  unsigned own = entry.getNumArguments() - captures.size();
  for (unsigned i = 0; i < own; ++i) {
    BlockArgument old = entry.getArgument(0);
    old.replaceAllUsesWith(entry.addArgument(old.getType(), old.getLoc()));
    entry.eraseArgument(0);
  }
  return captures;
}

Location FunctionClosureLowering::takeCallSiteLocation(Operation *op) {
  LocationAttr callSite = DI::getInlinedCallLoc(op);
  op->setLoc(DI::getLocationWithoutCallLoc(op));
  return callSite ? Location(callSite) : op->getLoc();
}

FuncOp FunctionClosureLowering::createFunction(Operation *site, StringRef name,
                                               FuncType type, Region &body) {
  OpBuilder builder(site->getContext());
  auto func = FuncOp::create(builder, site->getLoc(),
                             builder.getStringAttr(name), type,
                             InlineLevel::none, ExportKind::not_exported,
                             /*external=*/false, /*convergent=*/false,
                             LinkageNameAttr(), {});
  func.getBodyRegion().takeBody(body);
  std::lock_guard<std::mutex> lock(run.insertion);
  run.symbols.insert(func, Block::iterator(parent));
  return func;
}

void FunctionClosureLowering::giveSubprogram(FuncOp func, StringRef prefix,
                                             uint64_t number) {
  if (!DI::isFusedLocWithSubprogram(func.getLoc()))
    return;
  DI::DISubprogramAttr enclosing = DI::getFunctionSubprogram(func);
  MLIRContext *context = func.getContext();
  auto sourceName = DI::SourceNameAttr::getWithoutLists(
      StringAttr::get(context, prefix + Twine(number)),
      DI::SourceNameKind::unknown, enclosing.getSourceName());
  DI::renameFunctionSubprogram(func, func.getSymNameAttr(), sourceName);
}

void FunctionClosureLowering::outlineExecute(CO::ExecuteOp execute) {
  Location siteLoc = takeCallSiteLocation(execute);
  Region &body = execute.getBodyRegion();
  unsigned own = body.front().getNumArguments();
  SmallVector<Value> captures =
      collectCaptures(body, execute, /*rematerialize=*/false);

  SmallVector<uint32_t> conventions(captures.size(), 0);
  if (own == 2)
    conventions.push_back(uint32_t(ArgConvention::byref_error));
  if (own >= 1)
    conventions.push_back(uint32_t(ArgConvention::byref_result));
  FuncTypeFlags flags = FuncTypeFlags::Async;
  if (own == 2)
    flags |= FuncTypeFlags::Throws;
  MLIRContext *context = execute.getContext();
  auto type = FuncType::get(
      FunctionType::get(context, body.front().getArgumentTypes(),
                        execute.getTypes()),
      conventions, flags);
  uint64_t number = counter++;
  std::string name =
      (parent.getSymName() + "_async_closure_" + Twine(number)).str();
  FuncOp func = createFunction(execute, name, type, body);

  OpBuilder builder(execute);
  auto invoke = CO::InvokeOp::create(builder, siteLoc, execute.getType(),
                                     getSymbolConstantOf(func), captures);
  execute->getResult(0).replaceAllUsesWith(invoke->getResult(0));
  execute.erase();
  giveSubprogram(func, "async_closure.", number);
}

void FunctionClosureLowering::outlineStageClosure(StageClosureOp stage) {
  Location siteLoc = takeCallSiteLocation(stage);
  Region &body = stage.getBodyRegion();
  FuncType closureType =
      cast<FuncTypeGeneratorType>(stage.getType()).getFuncType();
  bool capturing = closureType.hasFlag(FuncTypeFlags::Capturing);
  SmallVector<Value> captures =
      collectCaptures(body, stage, /*rematerialize=*/!capturing);

  SmallVector<uint32_t> conventions(captures.size(), 0);
  llvm::append_range(conventions, closureType.getArgConventions());
  MLIRContext *context = stage.getContext();
  auto type = FuncType::get(
      FunctionType::get(context, body.front().getArgumentTypes(),
                        closureType.getResults()),
      conventions, closureType.getFlags());
  // Without captures the function is the closure itself: it keeps the
  // closure's argument names, which its type is compared with.
  if (captures.empty())
    type = type.withMetadata(closureType.getMetadata(),
                             closureType.getPogList());
  // A closure named by its attribute does not take a number; its debug name
  // takes the number of the closure before it, as generated names do.
  std::string name;
  uint64_t number;
  if (auto given = stage->getAttrOfType<StringAttr>("name")) {
    name = given.str();
    number = counter ? counter - 1 : 0;
  } else {
    number = counter++;
    name = (parent.getSymName() + "_closure_" + Twine(number)).str();
  }
  FuncOp func = createFunction(stage, name, type, body);

  OpBuilder builder(stage);
  auto closure = CreateClosureOp::create(builder, siteLoc, stage.getType(),
                                         getSymbolConstantOf(func), captures);
  stage.getResult().replaceAllUsesWith(closure->getResult(0));
  stage.erase();
  giveSubprogram(func, "closure.", number);
}

void FunctionClosureLowering::expandAwait(CO::AwaitOp await) {
  MLIRContext *context = await.getContext();
  Location loc = await.getLoc();
  OpBuilder builder(await);
  Value handle = await.getHandle();
  if (await->getNumOperands() > 1) {
    ValueRange slots = await.getSlots();
    CO::SetByRefErrorAndResultOp::create(builder, loc, handle, slots.front(),
                                         slots.size() > 1 ? slots[1] : Value());
  }

  auto suspend = CO::SuspendOp::create(builder, loc);
  Block &block = suspend.getBody().emplaceBlock();
  Value self = block.addArgument(handle.getType(), loc);
  {
    OpBuilder inner = OpBuilder::atBlockEnd(&block);
    Type routine = handle.getType();
    auto callbackType = GeneratorType::get(
        context, {},
        FuncType::get(FunctionType::get(context, {routine}, {}), {},
                      FuncTypeFlags::None),
        {});
    auto slotType = PointerType::get(
        StructType::get(context, {callbackType, routine}, false, TypedAttr()),
        0, false);
    Value slot = CO::GetCallbackPtrOp::create(inner, loc, slotType, handle);
    Value callbackField = StructGEPOp::create(inner, loc, slot, 0);
    Value frameField = StructGEPOp::create(inner, loc, slot, 1);
    Value ownResume = CO::ResumeOp::create(inner, loc, callbackType, self);
    createPlainStore(inner, loc, ownResume, callbackField);
    createPlainStore(inner, loc, self, frameField);
    Value resume = CO::ResumeOp::create(inner, loc, callbackType, handle);
    CallIndirectOp::create(inner, loc, TypeRange(), resume, TailKind::none,
                           ValueRange{handle});
    CO::SuspendEndOp::create(inner, loc);
  }

  builder.setInsertionPointAfter(suspend);
  if (await->getNumResults()) {
    auto results = CO::GetResultsOp::create(builder, loc,
                                            await->getResultTypes(), handle);
    await->replaceAllUsesWith(results->getResults());
  }
  CO::DestroyOp::create(builder, loc, handle);
  await.erase();
}

/// What \p function holds to lower, in walk order; finding them changes
/// nothing.
SmallVector<Operation *> findSites(FuncOp function) {
  SmallVector<Operation *> sites;
  function->walk([&](Operation *op) {
    if (isa<CO::ExecuteOp, StageClosureOp, CO::AwaitOp>(op))
      sites.push_back(op);
  });
  return sites;
}

void FunctionClosureLowering::lowerAll(ArrayRef<Operation *> sites) {
  numberDefinitions();
  for (Operation *site : sites) {
    if (auto execute = dyn_cast<CO::ExecuteOp>(site))
      outlineExecute(execute);
    else if (auto stage = dyn_cast<StageClosureOp>(site))
      outlineStageClosure(stage);
    else
      expandAwait(cast<CO::AwaitOp>(site));
  }
}

struct LowerClosures : V::ZADO::impl::LowerClosuresBase<LowerClosures> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    SmallVector<FuncOp> functions(module.getOps<FuncOp>());
    // Most functions hold nothing to lower, and most programs no function
    // that does: the functions are numbered, and the module's symbol table
    // made, only for those that do. Finding the sites first changes nothing
    // the lowering would have seen.
    std::vector<SmallVector<Operation *>> sites(functions.size());
    std::atomic<bool> anySites{false};
    V::forEachIndex(&getContext(), functions.size(), [&](size_t index) {
      sites[index] = findSites(functions[index]);
      if (!sites[index].empty())
        anySites.store(true, std::memory_order_relaxed);
    });
    if (!anySites.load())
      return;
    SymbolTable symbols(module);
    std::mutex insertion;
    RunContext run{symbols, insertion};
    V::forEachIndex(&getContext(), functions.size(), [&](size_t index) {
      if (!sites[index].empty())
        FunctionClosureLowering(run, functions[index]).lowerAll(sites[index]);
    });
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerClosuresPass() {
  return std::make_unique<LowerClosures>();
}
