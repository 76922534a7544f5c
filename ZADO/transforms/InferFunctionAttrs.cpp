//===- InferFunctionAttrs.cpp - convergent from barriers and callees ------===//
//
// A function is convergent when it already says so, executes a GPU barrier
// or a convergent LLVM intrinsic, or calls a convergent function. Components
// are settled callees first; inside a component the property spreads to a
// fixpoint. Every kind of call counts, so the mark goes on a function whose
// only barrier is reached through, say, a parameter call: it must not be
// moved across control flow either.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/LLVMContext.h"

#include <optional>

namespace V::ZADO {
#define GEN_PASS_DEF_INFERFUNCTIONATTRS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {
struct ConvergenceNode : FunctionNode {
  std::atomic<bool> convergent{false};
};

ConvergenceNode &asNode(FunctionNode *node) {
  return *static_cast<ConvergenceNode *>(node);
}

/// Whether the named LLVM intrinsic is convergent. Names that LLVM 22 only
/// knows through its auto-upgrade are looked up under their new name.
bool isConvergentIntrinsic(llvm::LLVMContext &context, StringRef name) {
  static const std::pair<StringRef, StringRef> upgraded[] = {
      {"llvm.nvvm.barrier0", "llvm.nvvm.barrier.cta.sync.aligned.all"},
  };
  for (auto [from, to] : upgraded)
    if (name == from)
      name = to;
  llvm::Intrinsic::ID id = llvm::Intrinsic::lookupIntrinsicID(name);
  if (id == llvm::Intrinsic::not_intrinsic)
    return false;
  return llvm::Intrinsic::getFnAttributes(context, id)
      .hasAttribute(llvm::Attribute::Convergent);
}

struct InferFunctionAttrs : V::ZADO::impl::InferFunctionAttrsBase<InferFunctionAttrs> {
  /// Sets the node's field when its function is convergent by its own body
  /// or its callees; true when this call set it.
  bool inferNode(FunctionGraph &graph, ConvergenceNode &node) {
    if (node.convergent.load())
      return false;
    if (cast<FuncOp>(node.function).getConvergent()) {
      node.convergent.store(true);
      return false;
    }
    // Only a call of an intrinsic needs LLVM's context, whose construction
    // costs more than walking a small function: it is made at the first.
    std::optional<llvm::LLVMContext> llvmContext;
    auto visit = [&](Operation *op) {
      if (isa<NVVM::BarrierOp, NVVM::Barrier0Op>(op))
        return WalkResult::interrupt();
      if (auto intrinsic = dyn_cast<POP::CallLLVMIntrinsicOp>(op)) {
        auto name = dyn_cast<StringAttr>(intrinsic.getIntrin());
        if (name && !llvmContext)
          llvmContext.emplace();
        if (name && isConvergentIntrinsic(*llvmContext, name.getValue()))
          return WalkResult::interrupt();
        return WalkResult::advance();
      }
      if (FunctionNode *callee = graph.lookupCallee(op, /*flatOnly=*/false))
        if (asNode(callee).convergent.load())
          return WalkResult::interrupt();
      return WalkResult::advance();
    };
    WalkResult result =
        V::walkInLine<WalkOrder::PostOrder>(node.function, visit);
    if (!result.wasInterrupted())
      return false;
    node.convergent.store(true);
    return true;
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    // A function becomes convergent only through one that says so, a
    // barrier or an intrinsic call: where no function holds any of them,
    // none changes.
    bool holdsSource = anyFunctionHolds<FuncOp>(module, [](Operation *op) {
      if (auto func = dyn_cast<FuncOp>(op))
        return func.getConvergent();
      return isa<NVVM::BarrierOp, NVVM::Barrier0Op, POP::CallLLVMIntrinsicOp>(
          op);
    });
    if (!holdsSource)
      return markAllAnalysesPreserved();
    SymbolTable &symbols = getAnalysis<SymbolTable>();
    FunctionGraph graph(module, symbols, [](Operation *op) {
      return isa<FuncOp>(op) ? std::make_unique<ConvergenceNode>() : nullptr;
    });
    graph.collectEdges([&](Operation *op, FunctionNode &) {
      return graph.lookupCallee(op, /*flatOnly=*/false);
    });
    // A component's inference reads a few flags of its callees, less work
    // than handing it to a worker costs: the components are settled on this
    // thread, bottom-up in the order one thread takes them, which gives the
    // same flags as any other order.
    TaskGroup group(/*device=*/nullptr);
    scheduleComponentsBottomUp(graph, group, [&](CallGraphSCC &component) {
      SmallVector<FunctionNode *> worklist(component.nodes.begin(),
                                           component.nodes.end());
      while (!worklist.empty()) {
        FunctionNode *node = worklist.pop_back_val();
        if (!inferNode(graph, asNode(node)))
          continue;
        for (FunctionNode *caller : node->callers)
          if (caller->scc == &component)
            worklist.push_back(caller);
      }
      // The component is settled: only its convergent members change.
      for (FunctionNode *node : component.nodes)
        if (asNode(node).convergent.load())
          group.enqueue([node] {
            cast<FuncOp>(node->function).setConvergent(true);
          });
    });
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createInferFunctionAttrsPass() {
  return std::make_unique<InferFunctionAttrs>();
}
