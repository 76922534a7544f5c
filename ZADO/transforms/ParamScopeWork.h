//===- ParamScopeWork.h - Parallel work over parameter scopes ---*- C++ -*-===//
//
// Passes that verify or rewrite the parameter scopes of every declaration of
// a module share the walk cache of the parameter-scope walker through the
// analysis manager. Work spread over the context's threads gives each worker
// its own copy of the cache, so no walk takes a lock.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_PARAMSCOPEWORK_H
#define ZADO_TRANSFORMS_PARAMSCOPEWORK_H

#include "ZADO/dialects/zado/ZADOParamScope.h"

#include "mlir/Pass/AnalysisManager.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <iterator>
#include <memory>
#include <vector>

namespace V::ZADO {

/// The module's parameter-collector cache, kept between passes.
struct ParameterCollectorAnalysis {
  explicit ParameterCollectorAnalysis(::mlir::Operation *) {}
  /// The cache is keyed by uniqued attributes and types, which no pass can
  /// change, so it stays valid for the life of the analysis manager.
  bool isInvalidated(const ::mlir::AnalysisManager::PreservedAnalyses &) {
    return false;
  }
  ParamScopeWalkCache cache;
};

/// The scope summaries of the module's generators made by the walks of
/// verify-parameters, outline-closures and reorder-param-ops, for the passes
/// after them up to the elaboration, which take a summary instead of walking
/// the generator again: it is the same walk of the same body. Only a
/// generator that the walking pass left as it was has one, lift-and-fold-apply
/// drops those of the generators it lifts in, eliminate-dead-symbols those of
/// the generators it erases, and none is kept of a walk that reported an
/// error (a later walk would not be used either). A pass that does not
/// preserve the analysis, as any that may change a generator, discards it.
struct GeneratorScopeSummariesAnalysis {
  explicit GeneratorScopeSummariesAnalysis(::mlir::Operation *) {}
  ::llvm::DenseMap<::mlir::Operation *, std::unique_ptr<ParamScopeSummary>>
      summaries;
};

/// The summaries that `earlier` (a cached GeneratorScopeSummariesAnalysis)
/// keeps of `generators`, in their order, null where it keeps none. They are
/// taken out and the rest dropped: a summary serves the one pass that walks
/// next, which keeps its own walks if the passes after it may use them.
template <typename CachedSummaries, typename Generators>
std::vector<std::unique_ptr<ParamScopeSummary>>
takeKeptSummaries(CachedSummaries earlier, const Generators &generators) {
  std::vector<std::unique_ptr<ParamScopeSummary>> taken(std::size(generators));
  if (!earlier)
    return taken;
  auto &summaries = earlier->get().summaries;
  for (auto [generator, summary] : ::llvm::zip(generators, taken)) {
    auto it = summaries.find(static_cast<::mlir::Operation *>(generator));
    if (it != summaries.end())
      summary = std::move(it->second);
  }
  summaries.clear();
  return taken;
}

/// Runs `work` on the items 0 to `count` - 1: on the calling thread with
/// `shared` when the context's multithreading is off, there is one item or
/// the pool runs one task at a time; else on the thread pool, where the
/// first worker uses `shared` and each other one a copy made before the
/// workers start. Diagnostics come out in item order. Once `work` returns
/// false no item after that one is started. Given `sizeUpTo` (an item's
/// size counted up to a limit, as `V::orderLargeItemsFirst` takes it), the
/// workers start the large items first; an item's work must then depend on
/// no other item's work and on no earlier item of its worker's but through
/// the cache.
void forEachWithCollector(
    ::mlir::MLIRContext *context, size_t count, ParamScopeWalkCache &shared,
    ::llvm::function_ref<bool(size_t, ParamScopeWalkCache &)> work,
    ::llvm::function_ref<size_t(size_t index, size_t limit)> sizeUpTo =
        nullptr);

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_PARAMSCOPEWORK_H
