//===- ReorderParamOps.cpp - Parameter definitions in dependency order ----===//
//
// Before generators are instantiated, every parameter scope gets its
// parameter definitions at the start of its block, each after the ones it
// uses, and each assertion right after the definition of the latest
// parameter it checks, so that definitions precede their uses and
// assertions fire as early as their inputs allow.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/SetVector.h"

namespace V::ZADO {
#define GEN_PASS_DEF_REORDERPARAMOPS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

void moveToStart(Operation *op, Block &block) {
  if (&block.front() != op)
    op->moveBefore(&block.front());
}

/// Reorders the block of one scope; nested scopes have their own records.
void reorderParamScope(ParamScopeVerifier &scope) {
  Region &region = *scope.region;
  if (region.empty() || region.front().empty())
    return;
  Operation *owner = region.getParentOp();
  Block &block = region.front();
  DenseMap<StringAttr, int64_t> declIndex;
  for (auto [index, name] : llvm::enumerate(scope.defOrder))
    declIndex[name] = index;
  auto definer = [&](StringAttr name) -> Operation * {
    auto it = scope.defs.find(name);
    return it == scope.defs.end() ? nullptr : it->second.op;
  };

  llvm::SetVector<Operation *, SmallVector<Operation *, 8>> hoisted;
  for (StringAttr name : scope.defOrder) {
    Operation *op = definer(name);
    if (op && op != owner && op->getParentRegion() == &region)
      hoisted.insert(op);
  }
  Operation *first = &block.front();
  for (Operation *op : llvm::reverse(hoisted)) {
    if (op != first)
      op->moveBefore(first);
    first = op;
  }

  // From the last to the first, so that assertions moved to one place keep
  // their order.
  for (auto &[op, refs] : llvm::reverse(scope.uses)) {
    if (!isa<ParamAssertOp>(op))
      continue;
    int64_t latest = -1;
    for (ParamDeclRefAttr ref : refs) {
      auto it = declIndex.find(ref.getName());
      if (it != declIndex.end())
        latest = std::max(latest, it->second);
    }
    Operation *after = latest < 0 ? nullptr : definer(scope.defOrder[latest]);
    if (!after || after == owner)
      moveToStart(op, block);
    else
      op->moveAfter(after);
  }
}

struct ReorderParamOps
    : V::ZADO::impl::ReorderParamOpsBase<ReorderParamOps> {
  explicit ReorderParamOps(bool preserveAllAnalyses = false)
      : preserveAllAnalyses(preserveAllAnalyses) {}
  ReorderParamOps(const ReorderParamOps &other)
      : ReorderParamOpsBase(other),
        preserveAllAnalyses(other.preserveAllAnalyses) {}

  void runOnOperation() override {
    auto &collector = getAnalysis<ParameterCollectorAnalysis>();
    SmallVector<GeneratorOp> generators(getOperation().getOps<GeneratorOp>());
    forEachWithCollector(
        &getContext(), generators.size(), collector.cache,
        [&](size_t index, ParamScopeWalkCache &cache) {
          ParamScopeVerifier verifier(generators[index]->getRegion(0));
          (void)verifier.verify(cache);
          for (auto &[region, nested] : verifier.children)
            reorderParamScope(*nested);
          reorderParamScope(verifier);
          return true;
        });
    if (preserveAllAnalyses)
      markAllAnalysesPreserved();
  }

  bool preserveAllAnalyses;
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createReorderParamOpsPass(bool preserveAllAnalyses) {
  return std::make_unique<ReorderParamOps>(preserveAllAnalyses);
}
