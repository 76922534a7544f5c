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
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SetVector.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace V::ZADO {
#define GEN_PASS_DEF_REORDERPARAMOPS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

/// Moves `op` before `next` (null: to the end of `block`); whether it was
/// not there already.
bool moveBefore(Operation *op, Operation *next, Block &block) {
  if (op == next || op->getNextNode() == next)
    return false;
  if (next)
    op->moveBefore(next);
  else
    op->moveBefore(&block, block.end());
  return true;
}

/// Reorders the block of one scope; nested scopes have their own records.
/// Whether an operation moved.
bool reorderParamScope(ParamScopeVerifier &scope) {
  Region &region = *scope.region;
  if (region.empty() || region.front().empty())
    return false;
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
  bool moved = false;
  Operation *first = &block.front();
  for (Operation *op : llvm::reverse(hoisted)) {
    if (op != first)
      moved |= moveBefore(op, first, block);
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
      moved |= moveBefore(op, &block.front(), block);
    else
      moved |= moveBefore(op, after->getNextNode(), *after->getBlock());
  }
  return moved;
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
    // Before elaboration the walks are kept for it (see
    // GeneratorScopeSummariesAnalysis). An error a walk reports still goes
    // to the handlers after the watch, as it went before.
    bool keep = preserveAllAnalyses;
    // A generator that an earlier pass walked as it is now is not walked
    // again.
    std::vector<std::unique_ptr<ParamScopeSummary>> walks = takeKeptSummaries(
        getCachedAnalysis<GeneratorScopeSummariesAnalysis>(), generators);
    std::atomic<bool> walkFailed{false};
    std::optional<ScopedDiagnosticHandler> watch;
    if (keep)
      watch.emplace(&getContext(), [&](Diagnostic &diagnostic) {
        if (diagnostic.getSeverity() == DiagnosticSeverity::Error)
          walkFailed.store(true);
        return failure();
      });
    forEachWithCollector(
        &getContext(), generators.size(), collector.cache,
        [&](size_t index, ParamScopeWalkCache &cache) {
          std::unique_ptr<ParamScopeSummary> verifier =
              std::move(walks[index]);
          if (!verifier) {
            verifier = std::make_unique<ParamScopeSummary>(
                generators[index]->getRegion(0));
            (void)verifier->verify(cache);
          }
          bool moved = false;
          for (auto &[region, nested] : verifier->children)
            moved |= reorderParamScope(*nested);
          moved |= reorderParamScope(*verifier);
          if (keep && !moved)
            walks[index] = std::move(verifier);
          return true;
        });
    watch.reset();
    if (!preserveAllAnalyses)
      return;
    auto &kept = getAnalysis<GeneratorScopeSummariesAnalysis>().summaries;
    kept.clear();
    if (!walkFailed.load())
      for (auto [generator, walk] : llvm::zip(generators, walks))
        if (walk)
          kept[generator] = std::move(walk);
    markAllAnalysesPreserved();
  }

  bool preserveAllAnalyses;
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createReorderParamOpsPass(bool preserveAllAnalyses) {
  return std::make_unique<ReorderParamOps>(preserveAllAnalyses);
}
