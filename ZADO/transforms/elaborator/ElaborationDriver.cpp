//===- ElaborationDriver.cpp - Scheduling and finishing an elaboration ----===//
//
// The driver registers the functions that already exist, specialises the
// roots, and waits until all posted work has drained. Work can stop while a
// root is unfinished only when instances wait on each other; the driver then
// resolves those cycles and waits again, and gives up with an error when a
// round changes nothing. Finally it reports failed roots, lays the module out
// in a fixed order and gives the functions their linkage names.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/runtime/WorkQueue.h"
#include "ZADO/support/diagnostics/WarningPolicy.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/transforms/FunctionGraph.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <utility>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

Elaborator::Elaborator(ModuleOp module, SymbolTable &symbolTable,
                       TargetInfoAttr targetInfo,
                       const CompilationOptions &options,
                       const ElaborateGeneratorsOptions &passOptions,
                       OffloadCallbacks callbacks)
    : module(module), symbolTable(symbolTable), targetInfo(targetInfo),
      options(options), passOptions(passOptions), callbacks(callbacks),
      noParams(ParameterExprArrayAttr::get(module.getContext(), {})),
      emptyFunctionAttrs{DictionaryAttr::get(module.getContext()),
                         ArrayAttr::get(module.getContext(), {}),
                         StringArrayAttr::get(module.getContext(), {}),
                         OperationName(FuncOp::getOperationName(),
                                       module.getContext())} {
  sanitizeNames = isGPUTriple(targetInfo.getTriple().str());
  // Without threading the context's uniquers take no locks: there is no
  // device then, and every task runs on this thread, one at a time.
  device = getPassCPUDevice(module.getContext());
  if (device)
    batchQueue = std::make_shared<VLRT::HandOffQueue<WorkBatch>>();
}

Elaborator::~Elaborator() {
  // Instances that never started or never finished are cancelled so that
  // nothing waits on them; the functions of failed instances that were not
  // laid out are erased here.
  for (auto &instance : instances)
    if (ElaborationTask &task = instance->task; task.function &&
                                                !task.function->getBlock())
      task.function->erase();
  // The generators are most of what goes here. One isolated from above
  // shares no value with any other operation, so the generators are
  // destroyed side by side; the others one after the other.
  // Asking for the trait searches the kind's traits; the generators are of
  // a kind or two.
  SmallVector<Operation *> isolated;
  KindSlots<bool, 8> isolatedKinds;
  for (Operation *generator : removedGenerators) {
    if (isolatedKinds.get(generator->getName(), [&] {
          return generator->hasTrait<OpTrait::IsIsolatedFromAbove>();
        }))
      isolated.push_back(generator);
    else
      eraseInnermostFirst(generator);
  }
  V::forEachOperationLargeFirst(getContext(), isolated, [&](size_t index) {
    eraseInnermostFirst(isolated[index]);
  });
  // Functions made by compile-time code that were never laid out.
  for (Operation *function : addedFunctions)
    if (!function->getBlock())
      function->erase();
}

//===----------------------------------------------------------------------===//
// Shared tables
//===----------------------------------------------------------------------===//

Instance *Elaborator::getOrCreateInstance(ParameterExprArrayAttr params,
                                          Operation *generator, unsigned depth,
                                          FlatSymbolRefAttr nameRef,
                                          ConcretizationScratch *scratch) {
  auto &known = (scratch ? *scratch : scratches.get()).knownInstances;
  if (Instance *instance = known.lookup({params, generator}))
    return instance;
  {
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto it = instanceIndex.find({params, generator});
    if (it != instanceIndex.end())
      return known[{params, generator}] = instances[it->second].get();
  }
  // The name is formatted outside the table's lock, so that workers
  // creating instances of different generators do not wait on each other;
  // a request that loses the race uses the instance the other made.
  // The name of an instance of no values is its generator's, which a
  // caller's reference already holds: uniquing its text and a reference to
  // it again cost most of a new instance on main's walk.
  if (!nameRef) {
    auto gen = cast<GeneratorOpInterface>(generator);
    ArrayRef<TypedAttr> values = params.getValue();
    NamePrinter *printer = values.empty() ? nullptr : &getNamePrinter();
    nameRef = FlatSymbolRefAttr::get(StringAttr::get(
        getContext(),
        buildSpecializationName(gen, values, printer ? &printer->state : nullptr,
                                printer ? &printer->texts : nullptr)));
  }
  std::lock_guard<std::mutex> lock(instanceMutex);
  auto [it, inserted] =
      instanceIndex.try_emplace({params, generator}, instances.size());
  if (!inserted)
    return known[{params, generator}] = instances[it->second].get();
  instances.push_back(
      std::make_unique<Instance>(generator, params, depth, nameRef));
  Instance *instance = known[{params, generator}] = instances.back().get();
  // The name is in the function table before any other worker can find the
  // instance: a worker that takes the instance from the index looks its name
  // up at once (a struct type's body, a compile-time callee) and would
  // otherwise find nothing.
  std::unique_lock<std::shared_mutex> functions(functionMutex);
  functionTable.try_emplace(instance->name, &instance->task);
  return instance;
}

Elaborator::NamePrinter &Elaborator::getNamePrinter() {
  // Setting a state up costs more than printing most values with it; one
  // made for the context prints each value as a fresh one would.
  std::unique_ptr<NamePrinter> &printer = namePrinters.get();
  if (!printer)
    printer = std::make_unique<NamePrinter>(getContext());
  return *printer;
}

ElaborationTask *Elaborator::lookupFunction(StringAttr name) {
  std::shared_lock<std::shared_mutex> lock(functionMutex);
  return functionTable.lookup(name);
}

void Elaborator::recordCallSite(Instance &callee, Instance &caller,
                                Location loc) {
  caller.task.callSites.push_back(
      {callSiteCount.fetch_add(1, std::memory_order_relaxed), &callee, loc});
}

void Elaborator::gatherCallers() {
  for (auto *table : {&existingFunctions, &instances})
    for (auto &instance : *table)
      instance->callers.clear();
  using CallerSite = std::pair<Instance *, const ElaborationTask::CallSite *>;
  SmallVector<CallerSite> sites;
  for (auto *table : {&existingFunctions, &instances})
    for (auto &instance : *table)
      for (const ElaborationTask::CallSite &site : instance->task.callSites)
        sites.push_back({instance.get(), &site});
  // In the order the calls were recorded, as one table filled call by call
  // would hold them.
  llvm::sort(sites, [](const CallerSite &a, const CallerSite &b) {
    return a.second->order < b.second->order;
  });
  for (auto [caller, site] : sites)
    site->callee->callers[caller].push_back(site->loc);
}

//===----------------------------------------------------------------------===//
// Scheduling
//===----------------------------------------------------------------------===//

void Elaborator::post(ElaborationTask &task) {
  postWork([this, &task] { runTask(task); }, task.runsOnDriver);
}

namespace {
/// The work a run on this thread posted and has not handed to the device
/// yet, with the elaborator it belongs to (a compile-time service may run
/// another elaboration on the same thread).
struct PostedBatch {
  Elaborator *owner;
  llvm::SmallVector<llvm::unique_function<void()>, 8> work;
};
thread_local PostedBatch *currentBatch = nullptr;
/// The elaboration whose driver this thread is, while it drains a round.
thread_local Elaborator *drivenHere = nullptr;
} // namespace

void Elaborator::postWork(llvm::unique_function<void()> work, bool onDriver) {
  if (!device) {
    serialQueue.push_back(std::move(work));
    return;
  }
  // Raised before the post, so the driver never sees zero while a run is
  // queued or held in a batch.
  outstanding.fetch_add(1);
  // Work for the driver goes to it when it sleeps, or when a run of the
  // driver's own posts it and nothing else waits for the driver.
  if (onDriver) {
    std::unique_lock<std::mutex> lock(mailbox.mutex);
    bool asleep = mailbox.waiting;
    if (asleep || (drivenHere == this && !mailbox.hasWork.load())) {
      mailbox.waiting = false;
      mailbox.work = std::move(work);
      mailbox.hasWork.store(true);
      VLRT::WorkQueue *queue = mailbox.queue;
      lock.unlock();
      if (asleep)
        queue->notifyWaiters();
      return;
    }
  }
  // A run hands what it posts to the device a few at a time: a program's
  // main starts every instance it calls, and each hand-off takes the queue's
  // lock (which every idle worker is after) and may wake a worker, which
  // cost more than most of the tasks it handed off. The work is queued in
  // the order it was posted, and a batch is full or its run over before
  // anything can wait for it: a task that needs an instance returns.
  if (currentBatch && currentBatch->owner == this) {
    currentBatch->work.push_back(std::move(work));
    if (currentBatch->work.size() == kPostBatchSize)
      enqueueBatch(std::exchange(currentBatch->work, {}));
    return;
  }
  llvm::SmallVector<llvm::unique_function<void()>, 8> single;
  single.push_back(std::move(work));
  enqueueBatch(std::move(single));
}

/// Most runs are shorter than a hand-off to a sleeping worker: the batches
/// wait in the elaboration's own queue, one call at a time in the device's
/// queue takes the next, and the driver runs those no worker has taken
/// while it waits. A batch's runs are outstanding until they return: the
/// driver waits for them.
void Elaborator::enqueueBatch(WorkBatch batch) {
  if (batchQueue->push(std::move(batch)))
    VLRT::queueHandOffCall(*device, batchQueue, [this](WorkBatch batch) {
      runBatch(std::move(batch));
    });
}

void Elaborator::runBatch(WorkBatch batch) {
  for (llvm::unique_function<void()> &work : batch) {
    PostedBatch posted{this, {}};
    PostedBatch *enclosing = std::exchange(currentBatch, &posted);
    work();
    currentBatch = enclosing;
    if (!posted.work.empty())
      enqueueBatch(std::move(posted.work));
    // The last run of a round lets the driver go on, and it may destroy
    // the elaborator: nothing here touches it afterwards.
    if (outstanding.fetch_sub(1) == 1) {
      VLRT::WorkQueue *queue = mailbox.queue;
      mailbox.roundDone.store(true);
      queue->notifyWaiters();
    }
  }
}

void Elaborator::drain() {
  if (!device) {
    while (!serialQueue.empty()) {
      llvm::unique_function<void()> work = std::move(serialQueue.front());
      serialQueue.pop_front();
      work();
    }
    return;
  }
  // The runs wait for nothing below the driver (a run that needs an
  // instance returns): the driver runs the batches no worker has taken,
  // those they queue included, and the work handed to it, while its own
  // reference keeps the round open. Then it sleeps for the runs still going
  // elsewhere, as an await would (a worker hands its place in its pool to
  // another), and runs what is handed to it meanwhile; the last run wakes
  // it directly, without a task of its own.
  VLRT::WorkQueue *queue = VLRT::WorkQueue::getCurrent();
  mailbox.queue = queue ? queue : &device->getWorkQueue();
  mailbox.roundDone.store(false);
  Elaborator *enclosingDriver = std::exchange(drivenHere, this);
  for (;;) {
    if (mailbox.hasWork.load())
      runBatch(takeDriverWork());
    else if (std::optional<WorkBatch> batch = batchQueue->take())
      runBatch(std::move(*batch));
    else
      break;
  }
  if (outstanding.fetch_sub(1) != 1) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        mailbox.waiting = true;
      }
      mailbox.queue->runUntil([&] {
        return mailbox.hasWork.load() || mailbox.roundDone.load();
      });
      WorkBatch work = takeDriverWork();
      if (work.empty())
        break;
      runBatch(std::move(work));
    }
  }
  drivenHere = enclosingDriver;
  // Nothing runs now: start the next round with the driver's reference.
  outstanding.store(1);
}

Elaborator::WorkBatch Elaborator::takeDriverWork() {
  WorkBatch work;
  std::lock_guard<std::mutex> lock(mailbox.mutex);
  mailbox.waiting = false;
  if (mailbox.hasWork.exchange(false))
    work.push_back(std::move(mailbox.work));
  mailbox.work = nullptr;
  return work;
}

bool Elaborator::addWaiter(Instance &instance,
                           llvm::unique_function<void()> waiter) {
  std::lock_guard<std::mutex> lock(instance.mutex);
  if (instance.state != Instance::State::Open)
    return false;
  instance.waiters.push_back(std::move(waiter));
  return true;
}

void Elaborator::closeInstance(Instance &instance, Instance::State state) {
  llvm::SmallVector<llvm::unique_function<void()>, 1> waiters;
  {
    std::lock_guard<std::mutex> lock(instance.mutex);
    if (instance.state != Instance::State::Open)
      return;
    instance.settle(state);
    waiters = std::move(instance.waiters);
    instance.waiters.clear();
  }
  for (auto &waiter : waiters)
    waiter();
}

//===----------------------------------------------------------------------===//
// Reporting
//===----------------------------------------------------------------------===//

void Elaborator::emitError(ElaborationError error, StringRef heading) {
  failed = true;
  ErrorLimit limit;
  limit.limit = options.elaborationErrorLimit;
  limit.count = errorCount++;
  emitWithErrorLimit(
      [&] {
        return emitElaborationError(
            error, [&](Location loc) { return mlir::emitError(loc); },
            heading, options.elaborationErrorIncludePrelude);
      },
      limit);
}

//===----------------------------------------------------------------------===//
// The driver
//===----------------------------------------------------------------------===//

void Elaborator::registerExistingFunctions() {
  // Compile-time code and calls may name them.
  for (auto func : module.getOps<FuncOp>()) {
    auto record = std::make_unique<Instance>(
        func, noParams, 0,
        func.getSymNameAttr());
    record->started = true;
    record->settle(Instance::State::Done);
    record->task.function = func;
    record->task.walkFinished = true;
    if (functionTable.try_emplace(func.getSymNameAttr(), &record->task).second)
      existingFunctions.push_back(std::move(record));
  }
}

void Elaborator::setParameterCollector(ParamScopeWalkCache &cache) {
  collector = &cache;
}

void Elaborator::adoptGeneratorScopes(
    llvm::DenseMap<Operation *, std::unique_ptr<ParamScopeSummary>> &&scopes) {
  generatorScopes = std::move(scopes);
}

void Elaborator::computeGeneratorScopes() {
  MLIRContext *context = getContext();
  // A generator whose summary was adopted is not walked again.
  SmallVector<GeneratorOp> generators;
  for (GeneratorOp generator : module.getOps<GeneratorOp>())
    if (!generatorScopes.count(generator))
      generators.push_back(generator);
  if (generators.empty())
    return;
  // Each worker walks with its own copy of the shared cache: the walks of
  // different generators then share nothing.
  PerThreadMapCopy<ParamScopeWalkCache> caches(*collector,
                                               context->getNumThreads() + 1);
  std::vector<std::unique_ptr<ParamScopeSummary>> summaries(generators.size());
  // The module's parameters were verified before elaboration; what a walk
  // reports here is dropped, and a walk that reported an error is not used.
  // `quiet` comes after `held`, so it sees the walks' diagnostics first and
  // nothing is held; `held` only keeps the workers from putting a handler
  // of their own in front of it.
  V::HeldItemDiagnostics held(context, generators.size());
  static thread_local bool walkFailed;
  ScopedDiagnosticHandler quiet(context, [](Diagnostic &diagnostic) {
    if (diagnostic.getSeverity() == DiagnosticSeverity::Error)
      walkFailed = true;
    return success();
  });
  auto walk = [&](size_t index) {
    walkFailed = false;
    auto summary =
        std::make_unique<ParamScopeSummary>(generators[index].getBodyRegion());
    (void)summary->verify(caches.get());
    if (!walkFailed)
      summaries[index] = std::move(summary);
  };
  V::forEachIndexLargeFirst(
      context, generators.size(),
      [&](size_t index, size_t limit) {
        return V::countOperationsUpTo(generators[index].getBodyRegion(), limit);
      },
      walk, &held);
  for (auto [generator, summary] : llvm::zip(generators, summaries))
    if (summary)
      generatorScopes[generator] = std::move(summary);
}

/// Whether \p module holds a compile-offload request anywhere.
static bool holdsCompileOffload(ModuleOp module) {
  SmallVector<Operation *> ops;
  for (Operation &op : *module.getBody())
    if (op.getNumRegions() != 0)
      ops.push_back(&op);
  std::atomic<bool> found{false};
  V::forEachIndex(module.getContext(), ops.size(), [&](size_t index) {
    if (found.load(std::memory_order_relaxed))
      return;
    if (isa<CompileOffloadOp>(ops[index]) || V::nestsOperationOf<CompileOffloadOp>(ops[index]))
      found.store(true, std::memory_order_relaxed);
  });
  return found.load();
}

SmallVector<Instance *> Elaborator::instantiateRoots(ArrayRef<GeneratorOp> roots) {
  computeGeneratorScopes();
  registerExistingFunctions();
  lendsGeneratorBodies =
      !passOptions.useParametricInterpret && !holdsCompileOffload(module);

  SmallVector<Instance *> rootInstances;
  for (GeneratorOp root : roots) {
    Instance *instance = getOrCreateInstance(noParams, root, 0);
    rootInstances.push_back(instance);
    specializeGenerator(nullptr, *instance, root.getLoc(), /*wait=*/false);
  }
  return rootInstances;
}

bool Elaborator::elaborateModule(ArrayRef<GeneratorOp> roots) {
  SmallVector<Instance *> rootInstances = instantiateRoots(roots);

  while (true) {
    drain();
    if (llvm::all_of(rootInstances,
                     [](Instance *instance) { return instance->isClosed(); }))
      break;
    if (resolveInstantiationCycles(rootInstances))
      continue;
    // Work stopped, a root is unfinished and no cycle explains it: another
    // round would change nothing, so the unfinished roots fail.
    for (Instance *instance : rootInstances)
      if (!instance->isClosed()) {
        ElaborationTask &task = instance->task;
        Location loc = task.awaitedAt.value_or(instance->generator->getLoc());
        task.reportError(ElaborationError(
            loc, "elaboration stopped while this function was waiting for "
                 "another instantiation"));
      }
    break;
  }

  for (Instance *instance : rootInstances) {
    ElaborationTask &task = instance->task;
    if (task.error)
      emitError(*task.error);
    else if (task.hasFailed())
      failed = true;
  }
  // Every instance left open (roots failed before their callees finished)
  // is cancelled; its waiters are dropped, since no run may follow.
  for (auto &instance : instances) {
    std::lock_guard<std::mutex> lock(instance->mutex);
    if (instance->state == Instance::State::Open)
      instance->state = Instance::State::Cancelled;
    instance->waiters.clear();
  }
  if (failed)
    return false;
  return finishElaboration(rootInstances);
}

bool Elaborator::finishElaboration(ArrayRef<Instance *> rootInstances) {
  if (!compileOffloadBundle()) {
    failed = true;
    return false;
  }
  return assembleModule(rootInstances);
}

bool Elaborator::assembleModule(ArrayRef<Instance *> rootInstances) {
  layOutModule();
  applyLinkageNames();
  placeOffloadFunctionBodies();
  std::optional<bool> anyFalseMarker = finishRuntimeCode();
  if (!checkCodegenReachability(rootInstances, anyFalseMarker))
    failed = true;
  return !failed;
}
