//===- LargeOperationsFirst.cpp - Large functions start first on workers -===//
//
// The order is changed around each nested step by the context's handler of
// pass executions, so the pipelines and their text (the key of a cached
// transform) stay as they are. Passes nested on one operation may neither
// read nor change its siblings, so where a sibling stands during the step
// changes none of their results; only the diagnostics, which MLIR orders by
// the position of the operation they came from, are held here and put back
// in module order.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/LargeOperationsFirst.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using namespace mlir;

bool V::isPipelineAdaptor(const Pass *pass) {
  return pass->getArgument().empty() &&
         pass->getName().ends_with("OpToOpPassAdaptor");
}

namespace {

class ReorderedStep;

/// The operations of reordered steps whose nested pipelines the current
/// thread runs, innermost last (a worker waiting inside one pass may run
/// another operation's pipeline).
thread_local llvm::SmallVector<std::pair<const ReorderedStep *, Operation *>, 2>
    runningOn;

/// A nested step over a module whose large operations were moved to the
/// front of its body.
class ReorderedStep {
public:
  ReorderedStep(Block &body, llvm::SmallVector<Operation *> moved)
      : body(body), moved(std::move(moved)) {
    for (Operation *op : this->moved)
      successors.push_back(op->getNextNode());
  }

  Operation *getModule() const { return body.getParentOp(); }

  /// Puts the large operations, in their order, in front of the others.
  void moveToFront() {
    for (Operation *op : llvm::reverse(moved))
      op->moveBefore(&body, body.begin());
  }

  /// Holds, from now on, the diagnostics of the operations' pipelines. The
  /// handler must sit above the one that MLIR registers for the step, which
  /// would order them by the moved positions, and below every handler that
  /// the nested passes register: it is registered when the first pass of
  /// the step begins, before any of them runs.
  void startHolding() {
    std::call_once(holding, [this] {
      handler = getModule()->getContext()->getDiagEngine().registerHandler(
          [this](Diagnostic &diagnostic) -> LogicalResult {
            if (runningOn.empty() || runningOn.back().first != this)
              return failure();
            std::lock_guard<std::mutex> lock(mutex);
            held.emplace_back(runningOn.back().second, std::move(diagnostic));
            return success();
          });
    });
  }

  /// Restores the module's order and emits what was held, in module order
  /// and, for one operation, in the order it came.
  void finish() {
    DiagnosticEngine &engine = getModule()->getContext()->getDiagEngine();
    if (handler)
      engine.eraseHandler(*handler);
    // Back to front, each before the operation that followed it: that one
    // stayed where it was, or is a later moved one already back.
    for (size_t i = moved.size(); i-- > 0;) {
      if (successors[i])
        moved[i]->moveBefore(successors[i]);
      else
        moved[i]->moveBefore(&body, body.end());
    }
    if (held.empty())
      return;
    llvm::DenseMap<Operation *, llvm::SmallVector<size_t, 1>> byOperation;
    for (auto [index, entry] : llvm::enumerate(held))
      byOperation[entry.first].push_back(index);
    for (Operation &op : body)
      if (auto found = byOperation.find(&op); found != byOperation.end())
        for (size_t index : found->second)
          engine.emit(std::move(held[index].second));
    held.clear();
  }

private:
  Block &body;
  /// The moved operations in module order, and the operation that followed
  /// each before the move (null for the last of the body).
  llvm::SmallVector<Operation *> moved;
  llvm::SmallVector<Operation *> successors;
  std::once_flag holding;
  std::optional<DiagnosticEngine::HandlerID> handler;
  std::mutex mutex;
  std::vector<std::pair<Operation *, Diagnostic>> held;
};

/// The contexts whose pass executions a LargeOperationsFirst handler sees.
/// Never destroyed: a context may go during the process's exit.
std::mutex &getInstalledMutex() {
  static auto *mutex = new std::mutex;
  return *mutex;
}
llvm::DenseSet<MLIRContext *> &getInstalled() {
  static auto *installed = new llvm::DenseSet<MLIRContext *>;
  return *installed;
}

class LargeOperationsFirst {
public:
  explicit LargeOperationsFirst(MLIRContext *context) : context(context) {}
  /// The context is going, with its handler: a later context at the same
  /// address installs its own.
  ~LargeOperationsFirst() {
    std::lock_guard<std::mutex> lock(getInstalledMutex());
    getInstalled().erase(context);
  }

  /// Runs one pass on one operation.
  void run(llvm::function_ref<void()> transform, const Pass &pass,
           Operation *op) {
    if (ReorderedStep *step = active.load(std::memory_order_acquire);
        step && op->getParentOp() == step->getModule()) {
      step->startHolding();
      runningOn.emplace_back(step, op);
      transform();
      runningOn.pop_back();
      return;
    }
    // Only on a module that nothing holds: the steps of modules nested in
    // it may run on several workers at once.
    std::unique_ptr<ReorderedStep> step;
    if (llvm::isa<ModuleOp>(op) && !op->getParentOp() &&
        V::isPipelineAdaptor(&pass) && !active.load(std::memory_order_relaxed))
      step = start(llvm::cast<ModuleOp>(op));
    transform();
    if (!step)
      return;
    // The step's workers are done: nothing else reads the step now.
    active.store(nullptr, std::memory_order_release);
    step->finish();
  }

private:
  /// The step of `module`'s nested pipelines, its large operations moved to
  /// the front; null when they lead already, when there is only one thread,
  /// or when another module's step holds the handler.
  std::unique_ptr<ReorderedStep> start(ModuleOp module) {
    if (!context->isMultithreadingEnabled())
      return nullptr;
    size_t workers = context->getThreadPool().getMaxConcurrency();
    if (workers < 2)
      return nullptr;
    Block &body = *module.getBody();
    llvm::SmallVector<Operation *> items;
    for (Operation &item : body)
      if (item.getNumRegions())
        items.push_back(&item);
    llvm::SmallVector<Operation *> order;
    for (size_t index : V::findLargeItems(
             workers, items.size(), [&](size_t index, size_t limit) {
               return V::countOperationsUpTo(items[index], limit);
             }))
      order.push_back(items[index]);
    if (order.empty())
      return nullptr;
    // Nothing to do when they already lead the body.
    Block::iterator it = body.begin();
    bool leading = true;
    for (Operation *item : order) {
      if (it == body.end() || &*it != item) {
        leading = false;
        break;
      }
      ++it;
    }
    if (leading)
      return nullptr;
    auto step = std::make_unique<ReorderedStep>(body, order);
    ReorderedStep *none = nullptr;
    if (!active.compare_exchange_strong(none, step.get(),
                                        std::memory_order_acq_rel))
      return nullptr;
    step->moveToFront();
    return step;
  }

  MLIRContext *context;
  /// The step under way, set and cleared by the thread that runs its
  /// adaptor, read by the workers that run its pipelines.
  std::atomic<ReorderedStep *> active{nullptr};
};

} // namespace

void V::addLargeOperationsFirst(PassManager &pm) {
  // On one thread nothing starts before anything else.
  MLIRContext *context = pm.getContext();
  if (!context->isMultithreadingEnabled() ||
      context->getThreadPool().getMaxConcurrency() < 2)
    return;
  // The steps are found among the context's pass executions, not by an
  // instrumentation of the pass manager: MLIR calls every instrumentation
  // of a pass manager under one lock, before and after each pass on each
  // operation, and the small functions' passes on every worker waited for
  // it. A context that has a handler of its own keeps its order.
  std::lock_guard<std::mutex> lock(getInstalledMutex());
  if (getInstalled().contains(context) || context->hasActionHandler())
    return;
  getInstalled().insert(context);
  auto handler = std::make_shared<LargeOperationsFirst>(context);
  context->registerActionHandler(
      [handler](llvm::function_ref<void()> transform,
                const tracing::Action &action) {
        if (auto *execution = llvm::dyn_cast<PassExecutionAction>(&action))
          handler->run(transform, execution->getPass(), execution->getOp());
        else
          transform();
      });
}
