//===- FunctionGraph.cpp - Call graph and bottom-up task scheduling -------===//
//
// The graph is built once per pass run; its edges are collected in parallel
// under per-node locks, and the components come from LLVM's SCC iterator.
// The schedulers count finished callees atomically: a task's writes to its
// own nodes happen before the increments that let a dependent start.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/FunctionGraph.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SCCIterator.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

FunctionNode::~FunctionNode() = default;

/// The number of functions from which a graph lists the call interface of
/// each registered operation name (FunctionGraph::callConcepts).
static constexpr size_t kFunctionsForCallTable = 64;

VLRT::CPUDevice *V::ZADO::getPassCPUDevice(MLIRContext *context) {
  if (!context->isMultithreadingEnabled())
    return nullptr;
  return getDialectCPUDevice(context);
}

//===----------------------------------------------------------------------===//
// TaskGroup
//===----------------------------------------------------------------------===//

TaskGroup::TaskGroup(VLRT::CPUDevice *device) : device(device) {
  if (!device)
    return;
  done = makeAsyncValue<VLRT::Chain>(device->getIndex());
  queue = std::make_shared<VLRT::HandOffQueue<Task>>();
}

TaskGroup::~TaskGroup() = default;

void TaskGroup::enqueue(Task task) {
  pending.fetch_add(1);
  if (!device) {
    local.push_back(std::move(task));
    return;
  }
  // Most tasks here are a few thousand instructions, less than handing one
  // to a sleeping worker costs: the group wakes only the workers its tasks
  // keep busy, and what none has taken yet the waiter runs.
  if (queue->push(std::move(task)))
    VLRT::queueHandOffCall(*device, queue, [this](Task task) {
      task();
      finish();
    });
}

void TaskGroup::finish() {
  if (pending.fetch_sub(1) != 1 || !device)
    return;
  // The last task makes `done` available; the group keeps its own
  // reference so that the launcher can still wait on it.
  done->retain();
  done->emplace<VLRT::Chain>();
}

void TaskGroup::wait() {
  if (!device) {
    while (!local.empty()) {
      Task task = std::move(local.front());
      local.pop_front();
      task();
      pending.fetch_sub(1);
    }
    pending.fetch_sub(1);
    return;
  }
  // The tasks were made for this wait and wait for nothing below it: the
  // waiter runs those no worker has taken, then sleeps for those still
  // running elsewhere. The launcher's share keeps `done` unavailable until
  // then.
  while (std::optional<Task> task = queue->take()) {
    (*task)();
    finish();
  }
  AsyncValue *value = done.get();
  finish();
  device->await({value});
}

//===----------------------------------------------------------------------===//
// FunctionGraph
//===----------------------------------------------------------------------===//

FunctionGraph::FunctionGraph(Operation *module, SymbolTable &symbols,
                             NodeFactory makeNode)
    : module(module), symbols(symbols) {
  for (Operation &op : module->getRegion(0).front()) {
    std::unique_ptr<FunctionNode> node = makeNode(&op);
    if (!node)
      continue;
    node->function = &op;
    node->index = nodes.size();
    nodeIndex[&op] = node.get();
    root.callSites.push_back({nullptr, node.get()});
    nodes.push_back(std::move(node));
  }
  // An operation's call interface depends on its name alone: it comes from
  // the registered operation or else from its dialect, asked by name.
  // Nearly every operation the passes look at is not a call, and one lookup
  // by name turns it away, or gives a call its interface, where the
  // interface's own lookup costs several times that (twice for a cast).
  // Listing every registered name costs about as much as asking a few
  // thousand operations, so a module of few functions asks as usual.
  if (nodes.size() < kFunctionsForCallTable)
    return;
  ArrayRef<RegisteredOperationName> registered =
      module->getContext()->getRegisteredOperations();
  callConcepts.reserve(registered.size());
  for (RegisteredOperationName name : registered) {
    const ZADOCallOpInterface::Concept *concept =
        name.getInterface<ZADOCallOpInterface>();
    if (!concept)
      concept = name.getDialect().getRegisteredInterfaceForOp<ZADOCallOpInterface>(
          name);
    callConcepts[name.getAsOpaquePointer()] = concept;
  }
}

FunctionGraph::~FunctionGraph() = default;

void FunctionGraph::addEdge(FunctionNode &caller, Operation *call,
                            FunctionNode &callee) {
  {
    std::lock_guard<std::mutex> guard(caller.lock);
    caller.callSites.push_back({call, &callee});
  }
  std::lock_guard<std::mutex> guard(callee.lock);
  callee.callers.push_back(&caller);
}

void FunctionGraph::collectEdges(CallFilter filter) {
  // A worker writes only the call sites of the function it walks. The
  // callers are listed afterwards, in node order and each caller's in the
  // order of its calls, as one thread would list them: a lock per callee
  // made every worker wait on the few functions that nearly all call (the
  // integer operators), and left their callers in the order the workers
  // happened to reach them.
  std::vector<size_t> known(nodes.size());
  for (auto [index, node] : llvm::enumerate(nodes))
    known[index] = node->callSites.size();
  forEachIndexLargeFirst(
      getContext(), nodes.size(),
      [&](size_t index, size_t limit) {
        return countOperationsUpTo(nodes[index]->function->getRegion(0), limit);
      },
      [&](size_t index) {
        FunctionNode *node = nodes[index].get();
        Region &body = node->function->getRegion(0);
        // Every operation of the body is visited: in line, rather than
        // through the walk's callback.
        auto visit = [&](Operation *nested) {
          if (FunctionNode *callee = filter(nested, *node))
            node->callSites.push_back({nested, callee});
        };
        for (Block &block : body)
          for (Operation &op : block)
            V::walkInLine<WalkOrder::PostOrder>(&op, visit);
      });
  for (auto [index, node] : llvm::enumerate(nodes))
    for (const FunctionNode::CallSite &site :
         ArrayRef(node->callSites).drop_front(known[index]))
      site.callee->callers.push_back(node.get());
}

FunctionNode *FunctionGraph::lookupCallee(Operation *call, bool flatOnly) const {
  SymbolConstantAttr callee;
  if (auto direct = dyn_cast<CallOp>(call)) {
    // The most common call names its callee in its properties: read there,
    // without the table and the interface.
    callee = dyn_cast_or_null<SymbolConstantAttr>(direct.getProperties().callee);
  } else {
    // A name registered since the graph was made, or any name where the
    // graph lists none, is asked as usual.
    ZADOCallOpInterface interface;
    auto known = callConcepts.find(call->getName().getAsOpaquePointer());
    if (known == callConcepts.end())
      interface = dyn_cast<ZADOCallOpInterface>(call);
    else if (known->second)
      interface = ZADOCallOpInterface(
          call,
          static_cast<const ZADOCallOpInterface::Concept *>(known->second));
    if (!interface)
      return nullptr;
    callee = dyn_cast_or_null<SymbolConstantAttr>(interface.getCallee());
  }
  if (!callee)
    return nullptr;
  SymbolRefAttr symbol = callee.getSymbol();
  if (flatOnly && !symbol.getNestedReferences().empty())
    return nullptr;
  Operation *target = symbols.lookup(symbol.getRootReference());
  return target ? lookup(target) : nullptr;
}

FunctionNode *FunctionGraph::lookupDefinedCallee(Operation *call) const {
  FunctionNode *callee = lookupCallee(call, /*flatOnly=*/true);
  auto func = callee ? dyn_cast<FuncOp>(callee->function) : FuncOp();
  return func && func.getExternal() ? nullptr : callee;
}

TypedAttr V::ZADO::getFuncSymbolConstant(Operation *function) {
  auto func = cast<FuncOp>(function);
  return SymbolConstantAttr::get(function->getContext(),
                                 FlatSymbolRefAttr::get(func.getSymNameAttr()),
                                 {}, func.getFuncTypeGenerator());
}

void FunctionGraph::computeComponents() {
  components.clear();
  for (auto it = llvm::scc_begin(&root); !it.isAtEnd(); ++it) {
    auto component = std::make_unique<CallGraphSCC>();
    component->nodes.assign(it->begin(), it->end());
    for (FunctionNode *node : component->nodes)
      node->scc = component.get();
    FunctionNode *first = component->nodes.front();
    component->recursive =
        component->nodes.size() > 1 ||
        llvm::any_of(first->callSites, [&](const FunctionNode::CallSite &site) {
          return site.callee == first;
        });
    components.push_back(std::move(component));
  }
  llvm::SmallDenseSet<CallGraphSCC *, 8> seen;
  for (auto &component : components) {
    seen.clear();
    for (FunctionNode *node : component->nodes)
      for (FunctionNode *caller : node->callers) {
        CallGraphSCC *dependent = caller->scc;
        if (!dependent || dependent == component.get() ||
            !seen.insert(dependent).second)
          continue;
        component->dependents.push_back(dependent);
        dependent->dependencyCount.fetch_add(1);
      }
  }
}

//===----------------------------------------------------------------------===//
// Schedulers
//===----------------------------------------------------------------------===//

namespace {
/// Hands out the items that are ready at the start of a schedule. With a
/// device, one task per worker takes them in turn: queueing a task for each
/// (a function's work is often a few thousand instructions) cost more in
/// queue locks and wake-ups than the work. Without one, each item is queued
/// in order as before.
template <typename Item, typename RunFn>
void startReady(TaskGroup &group, VLRT::CPUDevice *device,
                MLIRContext *context, ArrayRef<Item *> ready,
                std::atomic<size_t> &next, RunFn run) {
  if (!device) {
    for (Item *item : ready)
      group.enqueue([run, item] { run(item); });
    return;
  }
  size_t workers = getWorkerCount(context, ready.size());
  for (size_t worker = 0; worker < workers; ++worker)
    group.enqueue([run, ready, &next] {
      for (size_t index; (index = next.fetch_add(1)) < ready.size();)
        run(ready[index]);
    });
}

/// Shared by every task of one component-level schedule.
struct ComponentSchedule {
  TaskGroup &group;
  llvm::unique_function<void(CallGraphSCC &)> work;
  HeldItemDiagnostics &held;
  /// Whether a task goes on with the first dependent it makes ready rather
  /// than queueing it (only with a device: without one the order of the
  /// queue stays that of the single thread).
  bool continueInline;

  void run(CallGraphSCC *component) {
    while (component) {
      if (!component->isRoot()) {
        size_t first = component->nodes.front()->index;
        for (FunctionNode *node : component->nodes)
          first = std::min(first, node->index);
        held.runHolding(first, [&] { work(*component); });
      }
      CallGraphSCC *next = nullptr;
      for (CallGraphSCC *dependent : component->dependents) {
        if (dependent->finishedDependencies.fetch_add(1) + 1 !=
            dependent->dependencyCount.load())
          continue;
        if (continueInline && !next)
          next = dependent;
        else
          group.enqueue([this, dependent] { run(dependent); });
      }
      component = next;
    }
  }
};

struct FunctionSchedule {
  TaskGroup &group;
  llvm::unique_function<void(FunctionNode &)> work;
  HeldItemDiagnostics &held;
  bool continueInline;

  void run(FunctionNode *node) {
    while (node) {
      held.runHolding(node->index, [&] { work(*node); });
      FunctionNode *next = nullptr;
      for (FunctionNode *caller : node->callers) {
        if (caller->finishedCallees.fetch_add(1) + 1 !=
            caller->callSites.size())
          continue;
        if (continueInline && !next)
          next = caller;
        else
          group.enqueue([this, caller] { run(caller); });
      }
      node = next;
    }
  }
};
} // namespace

void V::ZADO::scheduleComponentsBottomUp(
    FunctionGraph &graph, TaskGroup &group,
    llvm::unique_function<void(CallGraphSCC &)> work) {
  if (graph.components.empty())
    graph.computeComponents();
  // Independent components finish in any order: their diagnostics wait
  // for the end, to come out in module order.
  HeldItemDiagnostics held(graph.getContext(), graph.nodes.size());
  VLRT::CPUDevice *device = group.getDevice();
  ComponentSchedule schedule{group, std::move(work), held, device != nullptr};
  SmallVector<CallGraphSCC *> ready;
  for (auto &component : graph.components)
    if (component->dependencyCount.load() == 0)
      ready.push_back(component.get());
  std::atomic<size_t> next{0};
  startReady<CallGraphSCC>(
      group, device, graph.getContext(), ready, next,
      [&schedule](CallGraphSCC *component) { schedule.run(component); });
  group.wait();
  held.emitAll();
}

void V::ZADO::scheduleFunctionsBottomUp(
    FunctionGraph &graph, TaskGroup &group,
    llvm::unique_function<void(FunctionNode &)> work) {
  HeldItemDiagnostics held(graph.getContext(), graph.nodes.size());
  VLRT::CPUDevice *device = group.getDevice();
  FunctionSchedule schedule{group, std::move(work), held, device != nullptr};
  SmallVector<FunctionNode *> ready;
  for (auto &node : graph.nodes)
    if (node->callSites.empty())
      ready.push_back(node.get());
  std::atomic<size_t> next{0};
  startReady<FunctionNode>(
      group, device, graph.getContext(), ready, next,
      [&schedule](FunctionNode *node) { schedule.run(node); });
  group.wait();
  held.emitAll();
}
