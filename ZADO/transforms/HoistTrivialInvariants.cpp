//===- HoistTrivialInvariants.cpp - Pure operations out of control flow ---===//
//
// A pure operation directly inside a loop body, an if branch or a try block
// that uses only values from outside the node moves up to the earliest
// point where all its operands exist. Later canonicalisation and CSE then
// see it once instead of once per iteration or per branch.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/interfaces/FunctionLikeInterface.h"
#include "ZADO/transforms/PassStatistic.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/Dominance.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include <variant>

namespace V::ZADO {
#define GEN_PASS_DEF_HOISTTRIVIALINVARIANTS
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

/// The try block of the literal dialect hoists out of its first three
/// regions (body, handler, else); matched by name so that this pass does not
/// depend on that dialect's library.
constexpr llvm::StringLiteral kTryOpName = "lit.try";

struct HoistTrivialInvariants
    : public V::ZADO::impl::HoistTrivialInvariantsBase<HoistTrivialInvariants> {
  void runOnOperation() override;

  void processFunction(FunctionLike function);
  void processBlock(Region &region, Operation *node, Region *functionBody);

  DominanceInfo *dominance = nullptr;
  unsigned hoisted = 0;
  PassStatistic numHoisted{"num-hoisted", "the number of operations hoisted"};
};

void HoistTrivialInvariants::processFunction(FunctionLike function) {
  Region *body = function.getCallableRegion();
  if (!body)
    return;
  body->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (auto nested = llvm::dyn_cast<FunctionLike>(op)) {
      processFunction(nested);
      return WalkResult::skip();
    }
    if (llvm::isa<V::HLCF::LoopOp>(op)) {
      processBlock(op->getRegion(0), op, body);
    } else if (llvm::isa<V::HLCF::IfOp>(op)) {
      processBlock(op->getRegion(0), op, body);
      processBlock(op->getRegion(1), op, body);
    } else if (op->getName().getStringRef() == kTryOpName) {
      for (unsigned i = 0, e = std::min(3u, op->getNumRegions()); i < e; ++i)
        processBlock(op->getRegion(i), op, body);
    }
    return WalkResult::advance();
  });
}

void HoistTrivialInvariants::processBlock(Region &region, Operation *node,
                                          Region *functionBody) {
  if (region.empty())
    return;
  auto definedInNode = [&](Value value) {
    return value.getParentRegion()->getParentOp() == node;
  };
  for (Operation &op : llvm::make_early_inc_range(region.front())) {
    if (!isPure(&op) || op.getNumRegions() != 0 ||
        op.hasTrait<OpTrait::IsTerminator>() ||
        llvm::any_of(op.getOperands(), definedInNode))
      continue;
    // The earliest point: after the latest defining operation, or at the
    // start of the innermost region whose block arguments it uses.
    std::variant<Operation *, Region *> candidate = functionBody;
    for (Value operand : op.getOperands()) {
      if (auto argument = llvm::dyn_cast<BlockArgument>(operand)) {
        Region *owner = argument.getParentRegion();
        Region *current = std::holds_alternative<Region *>(candidate)
                              ? std::get<Region *>(candidate)
                              : std::get<Operation *>(candidate)
                                    ->getParentRegion();
        if (current->isProperAncestor(owner))
          candidate = owner;
        continue;
      }
      Operation *def = operand.getDefiningOp();
      if (auto *candidateRegion = std::get_if<Region *>(&candidate)) {
        if ((*candidateRegion)->isAncestor(def->getParentRegion()))
          candidate = def;
      } else {
        Operation *candidateOp = std::get<Operation *>(candidate);
        if (def == candidateOp ||
            dominance->properlyDominates(candidateOp, def))
          candidate = def;
      }
    }
    if (auto *after = std::get_if<Operation *>(&candidate)) {
      op.moveAfter(*after);
    } else {
      Block &start = std::get<Region *>(candidate)->front();
      op.moveBefore(&start, start.begin());
    }
    ++hoisted;
  }
}

void HoistTrivialInvariants::runOnOperation() {
  auto function = llvm::dyn_cast<FunctionLike>(getOperation());
  if (!function) {
    getOperation()->emitError(
        "'hoist-trivial-invariants' must be nested on a function-like "
        "operation");
    return signalPassFailure();
  }
  dominance = &getAnalysis<DominanceInfo>();
  hoisted = 0;
  processFunction(function);
  numHoisted = hoisted;
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createHoistTrivialInvariantsPass() {
  return std::make_unique<HoistTrivialInvariants>();
}
