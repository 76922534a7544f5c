//===- ArgPromotion.cpp - Promotion of in-memory arguments -----------------===//
//
// A function that receives a small value through a pointer which never
// escapes it can receive the value itself: the callee copies it into a
// fresh stack slot at entry (which SROA and mem-2-reg then dissolve), and
// hands back the values it may have written as extra results, which each
// caller stores through the pointer it used to pass.
//
// Whether an argument can be promoted depends on what the callees it is
// passed on to do with it, so the call graph's components are decided
// callees first, each as a task; a function is rewritten, with the calls it
// makes, as soon as its own component is decided, since its callers only
// read its final flags.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interfaces/FunctionLikeInterface.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/SymbolTable.h"

namespace V::ZADO {
#define GEN_PASS_DEF_ARGPROMOTION
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

constexpr uint32_t kStays = 1;
constexpr uint32_t kPromoted = 0;

/// How a promoted argument of each convention is passed and handed back.
struct PromotedConvention {
  /// The convention of the by-value argument; none when the argument goes.
  std::optional<ArgConvention> byValue;
  bool writtenBack;
};

PromotedConvention getPromotedConvention(uint32_t convention) {
  switch (static_cast<ArgConvention>(convention)) {
  case ArgConvention::read_mem:
    return {ArgConvention::read, false};
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return {ArgConvention::owned, false};
  case ArgConvention::mut:
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return {ArgConvention::read, true};
  default:
    return {std::nullopt, true};
  }
}

bool isInMemory(uint32_t convention) {
  return convention != uint32_t(ArgConvention::read) &&
         convention != uint32_t(ArgConvention::owned);
}

uint32_t getConvention(FuncType type, unsigned index) {
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  return index < conventions.size() ? conventions[index]
                                    : uint32_t(ArgConvention::read);
}

FuncType getFuncType(FuncOp func) {
  return cast<FuncType>(func.getFuncTypeGenerator().getGeneratedType());
}

bool hasBody(FuncOp func) {
  return !func.getExternal() && !func.getBodyRegion().empty();
}

struct PromotionNode : FunctionNode {
  /// One per argument: 1 stays in memory, 0 is promoted.
  SmallVector<uint32_t, 12> flags;
  std::atomic<bool> onlyCalledDirectly{true};
};

PromotionNode &asNode(FunctionNode *node) {
  return *static_cast<PromotionNode *>(node);
}

bool isAddressDerivation(Operation *op) {
  return isa<StructGEPOp, POP::ArrayGEPOp, POP::OffsetOp,
             POP::PointerBitcastOp, POP::UnionBitcastOp>(op);
}

struct ArgPromotion : V::ZADO::impl::ArgPromotionBase<ArgPromotion> {
  using ArgPromotionBase::ArgPromotionBase;

  void runOnOperation() override;

private:
  bool analyzeArguments(PromotionNode &node);
  bool isPromotable(Value argument);
  void rewriteFunction(PromotionNode &node);
  void rewriteCall(CallOp call, PromotionNode &callee);

  FunctionGraph *graph = nullptr;
  V::TargetInfoAttr target;
};

//===----------------------------------------------------------------------===//
// Analysis
//===----------------------------------------------------------------------===//

/// Whether every use of \p argument, through derived addresses, reads or
/// writes through it or passes it on to a callee parameter that is
/// promoted: then no one but the function sees the memory.
bool ArgPromotion::isPromotable(Value argument) {
  SmallVector<Value> worklist{argument};
  while (!worklist.empty()) {
    Value pointer = worklist.pop_back_val();
    for (OpOperand &use : pointer.getUses()) {
      Operation *user = use.getOwner();
      if (isAddressDerivation(user) && use.getOperandNumber() == 0) {
        worklist.push_back(user->getResult(0));
        continue;
      }
      if (isa<POP::LoadOp>(user))
        continue;
      if (auto store = dyn_cast<POP::StoreOp>(user)) {
        if (store.getValue() == pointer)
          return false;
        continue;
      }
      auto call = dyn_cast<CallOp>(user);
      FunctionNode *callee =
          call ? graph->lookupCallee(call, /*flatOnly=*/false) : nullptr;
      if (!callee || !isa<FuncOp>(callee->function))
        return false;
      ArrayRef<uint32_t> flags = asNode(callee).flags;
      unsigned index = use.getOperandNumber();
      if (index >= flags.size() || flags[index] == kStays)
        return false;
    }
  }
  return true;
}

/// Decides the flags still open; reports whether one changed. A flag only
/// ever goes from promoted to staying.
bool ArgPromotion::analyzeArguments(PromotionNode &node) {
  bool changed = false;
  if (!node.onlyCalledDirectly.load()) {
    for (uint32_t &flag : node.flags) {
      changed |= flag != kStays;
      flag = kStays;
    }
    return changed;
  }
  auto func = cast<FuncOp>(node.function);
  if (!hasBody(func))
    return false;
  Block &entry = func.getBodyRegion().front();
  uint32_t limit = memToRegSizeLimit;
  for (auto [index, argument] : llvm::enumerate(entry.getArguments())) {
    if (index >= node.flags.size() || node.flags[index] == kStays)
      continue;
    auto pointer = dyn_cast<PointerType>(argument.getType());
    std::optional<uint64_t> size =
        pointer ? V::getTypeByteSize(target, pointer.getElementType())
                : std::nullopt;
    // The full 64-bit size: a huge pointee must not wrap below the limit.
    bool promote = size && *size <= uint64_t(limit) && isPromotable(argument);
    uint32_t flag = promote ? kPromoted : kStays;
    changed |= flag != node.flags[index];
    node.flags[index] = flag;
  }
  return changed;
}

//===----------------------------------------------------------------------===//
// Rewriting
//===----------------------------------------------------------------------===//

void ArgPromotion::rewriteFunction(PromotionNode &node) {
  auto func = cast<FuncOp>(node.function);
  if (!hasBody(func))
    return;
  MLIRContext *context = func.getContext();
  FuncType type = getFuncType(func);
  Block &entry = func.getBodyRegion().front();
  Operation *first = &entry.front();
  OpBuilder builder(first);
  unsigned numOld = entry.getNumArguments();

  SmallVector<uint32_t> conventions;
  SmallVector<Value> writeBackSlots;
  for (unsigned index = 0; index < numOld; ++index) {
    BlockArgument argument = entry.getArgument(index);
    uint32_t convention = getConvention(type, index);
    bool promoted = index < node.flags.size() &&
                    node.flags[index] == kPromoted && isInMemory(convention);
    if (!promoted) {
      BlockArgument replacement =
          entry.addArgument(argument.getType(), argument.getLoc());
      argument.replaceAllUsesWith(replacement);
      conventions.push_back(convention);
      continue;
    }
    Value slot = createStackSlot(builder, argument.getLoc(), argument.getType());
    argument.replaceAllUsesWith(slot);
    PromotedConvention promotion = getPromotedConvention(convention);
    if (promotion.byValue) {
      Type pointee = cast<PointerType>(argument.getType()).getElementType();
      BlockArgument value = entry.addArgument(pointee, argument.getLoc());
      createPlainStore(builder, argument.getLoc(), value, slot);
      conventions.push_back(uint32_t(*promotion.byValue));
    }
    if (promotion.writtenBack)
      writeBackSlots.push_back(slot);
  }
  entry.eraseArguments(0, numOld);

  SmallVector<Type> results(type.getResults());
  for (Value slot : writeBackSlots)
    results.push_back(cast<PointerType>(slot.getType()).getElementType());
  if (!writeBackSlots.empty()) {
    for (Operation &op : entry)
      op.walk<WalkOrder::PreOrder>([&](Operation *nested) {
        if (isa<FunctionLike>(nested))
          return WalkResult::skip();
        if (auto ret = dyn_cast<ReturnOp>(nested)) {
          OpBuilder atReturn(ret);
          for (Value slot : writeBackSlots)
            ret->insertOperands(
                ret->getNumOperands(),
                createPlainLoad(atReturn, ret.getLoc(), slot));
        }
        return WalkResult::advance();
      });
  }
  auto newType = FuncType::get(
      FunctionType::get(context, entry.getArgumentTypes(), results),
      conventions, type.getFlags());
  func.setFuncTypeGeneratorAttr(
      TypeAttr::get(GeneratorType::get(context, {}, newType, {})));

  for (const FunctionNode::CallSite &site : node.callSites)
    rewriteCall(cast<CallOp>(site.call), asNode(site.callee));
}

/// Passes \p call's operands as \p callee's final flags ask and gives the
/// call the matching callee type.
void ArgPromotion::rewriteCall(CallOp call, PromotionNode &callee) {
  MLIRContext *context = call.getContext();
  auto oldType = cast<FuncType>(
      cast<GeneratorType>(call.getCalleeAttr().getType()).getGeneratedType());
  Location loc = call.getLoc();
  OpBuilder builder(call);
  SmallVector<Value> operands;
  SmallVector<uint32_t> conventions;
  SmallVector<Value> writeBackPointers;
  for (auto [index, operand] : llvm::enumerate(call->getOperands())) {
    uint32_t convention = getConvention(oldType, index);
    bool promoted = index < callee.flags.size() &&
                    callee.flags[index] == kPromoted && isInMemory(convention);
    if (!promoted) {
      operands.push_back(operand);
      conventions.push_back(convention);
      continue;
    }
    PromotedConvention promotion = getPromotedConvention(convention);
    if (promotion.byValue) {
      operands.push_back(createPlainLoad(builder, loc, operand));
      conventions.push_back(uint32_t(*promotion.byValue));
    }
    if (promotion.writtenBack)
      writeBackPointers.push_back(operand);
  }
  call->setOperands(operands);

  if (!writeBackPointers.empty()) {
    SmallVector<Type> resultTypes(call->getResultTypes());
    for (Value pointer : writeBackPointers)
      resultTypes.push_back(cast<PointerType>(pointer.getType()).getElementType());
    Operation *newCall = recreateWithResultTypes(call, resultTypes);
    unsigned numOld = call->getNumResults();
    call->replaceAllUsesWith(newCall->getResults().take_front(numOld));
    call->erase();
    call = cast<CallOp>(newCall);
    builder.setInsertionPointAfter(call);
    for (auto [pointer, value] : llvm::zip_equal(
             writeBackPointers, call->getResults().drop_front(numOld)))
      createPlainStore(builder, loc, value, pointer);
  }

  auto newType = FuncType::get(
      FunctionType::get(context, call->getOperandTypes(),
                        call->getResultTypes()),
      conventions, oldType.getFlags());
  call.setCalleeAttr(SymbolConstantAttr::get(
      context, call.getCalleeAttr().getSymbol(), {},
      cast<FuncTypeGeneratorType>(GeneratorType::get(context, {}, newType, {}))));
}

//===----------------------------------------------------------------------===//
// Driver
//===----------------------------------------------------------------------===//

void ArgPromotion::runOnOperation() {
  ModuleOp module = getOperation();
  target = V::getEnclosingTargetInfo(module);
  if (!target) {
    module.emitError("could not find an enclosing target specification");
    return signalPassFailure();
  }
  SymbolTable &symbols = getAnalysis<SymbolTable>();
  FunctionGraph functions(module, symbols, [](Operation *op) {
    return isa<FuncOp>(op) ? std::make_unique<PromotionNode>() : nullptr;
  });
  graph = &functions;

  // Exported functions keep their signatures for outside callers; a function
  // without a body has no entry block that could take the values.
  for (auto &base : functions.nodes) {
    PromotionNode &node = asNode(base.get());
    auto func = cast<FuncOp>(node.function);
    FuncType type = getFuncType(func);
    bool keepAll = func.getExportKind() == ExportKind::exported || !hasBody(func);
    for (unsigned index = 0, e = type.getInputs().size(); index < e; ++index)
      node.flags.push_back(keepAll || !isInMemory(getConvention(type, index))
                               ? kStays
                               : kPromoted);
  }

  // A function named other than as a direct callee may be called with its
  // old signature from anywhere.
  auto markReferences = [&](Operation *op) {
    SmallVector<NamedAttribute, 8> attrs;
    V::getOrderedAttributes(op, attrs);
    for (NamedAttribute attr : attrs)
      attr.getValue().walk([&](SymbolRefAttr symbol) {
        if (!symbol.getNestedReferences().empty())
          return;
        if (FunctionNode *node = functions.lookup(
                symbols.lookup(symbol.getRootReference())))
          asNode(node).onlyCalledDirectly.store(false);
      });
  };
  functions.collectEdges([&](Operation *op, FunctionNode &) -> FunctionNode * {
    if (isa<CallOp>(op)) {
      FunctionNode *callee = functions.lookupCallee(op, /*flatOnly=*/false);
      return callee && isa<FuncOp>(callee->function) ? callee : nullptr;
    }
    markReferences(op);
    return nullptr;
  });
  // References outside function bodies (globals, tables) count too.
  for (Operation &op : module.getBody()->getOperations())
    if (!functions.lookup(&op))
      op.walk(markReferences);

  TaskGroup group(getPassCPUDevice(&getContext()));
  scheduleComponentsBottomUp(functions, group, [&](CallGraphSCC &component) {
    if (component.nodes.size() == 1) {
      // A recursive function passes its arguments on to itself: a flag that
      // changes can change another already decided, so go on until none
      // does (flags only ever move to staying).
      PromotionNode &node = asNode(component.nodes.front());
      bool changed = analyzeArguments(node);
      while (changed && component.recursive)
        changed = analyzeArguments(node);
    } else {
      SmallVector<FunctionNode *> worklist(component.nodes.begin(),
                                           component.nodes.end());
      while (!worklist.empty()) {
        FunctionNode *node = worklist.pop_back_val();
        if (!analyzeArguments(asNode(node)))
          continue;
        for (FunctionNode *caller : node->callers)
          if (caller->scc == &component)
            worklist.push_back(caller);
      }
    }
    for (FunctionNode *member : component.nodes)
      group.enqueue([this, member] { rewriteFunction(asNode(member)); });
  });
  graph = nullptr;
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createArgPromotionPass() {
  return std::make_unique<ArgPromotion>();
}
