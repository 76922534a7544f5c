//===- FunctionGraph.h - Call graph and bottom-up task scheduling -*- C++ -*-===//
//
// The module passes that work on every function of a module at once share
// one call graph over the module's functions, its strongly connected
// components, and two schedulers that run work on the CPU device as soon as
// everything a function (or component) calls is done. A pass says which
// top-level operations are its functions, which nested operations are calls
// that count, and what the work is; nodes carry the pass's own fields by
// derivation.
//
// Without a CPU device, or when the context's multithreading is off, every
// task runs on the calling thread one after the other, in the order it was
// queued: the result never depends on a data race, and a context made
// without a device still runs these passes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_FUNCTIONGRAPH_H
#define ZADO_TRANSFORMS_FUNCTIONGRAPH_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/HandOffQueue.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/GraphTraits.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace mlir {
class SymbolTable;
} // namespace mlir

namespace V::VLRT {
class CPUDevice;
} // namespace V::VLRT

namespace V::ZADO {

struct CallGraphSCC;

/// One function of the graph. Passes derive from it to add their fields.
class FunctionNode {
public:
  struct CallSite {
    ::mlir::Operation *call;
    FunctionNode *callee;
  };

  virtual ~FunctionNode();

  /// Null for the root.
  ::mlir::Operation *function = nullptr;
  /// The position among the graph's nodes, which are in module order: the
  /// schedulers show each node's diagnostics in this order.
  size_t index = 0;
  /// One entry per accepted call site, so a caller may appear repeatedly.
  ::llvm::SmallVector<FunctionNode *, 6> callers;
  /// In the order the walk of the caller meets the calls.
  ::llvm::SmallVector<CallSite, 2> callSites;
  /// Guards `callers` and `callSites` while addEdge adds to them.
  std::mutex lock;
  CallGraphSCC *scc = nullptr;
  /// Callees finished, for the function-level scheduler.
  std::atomic<uint64_t> finishedCallees{0};
};

/// One strongly connected component of the graph.
struct CallGraphSCC {
  ::llvm::SmallVector<FunctionNode *, 2> nodes;
  /// Other components holding a caller of a member, in first-seen order.
  ::llvm::SmallVector<CallGraphSCC *, 4> dependents;
  /// Two or more members, or one that calls itself.
  bool recursive = false;
  std::atomic<uint32_t> dependencyCount{0};
  std::atomic<uint32_t> finishedDependencies{0};

  bool isRoot() const { return nodes.front()->function == nullptr; }
};

/// The CPU device the passes of `context` run their tasks on; null when the
/// context has none or its multithreading is off.
VLRT::CPUDevice *getPassCPUDevice(::mlir::MLIRContext *context);

/// Counts outstanding tasks (the launcher holds one share) and lets the
/// launcher wait for all of them.
class TaskGroup {
public:
  using Task = ::llvm::unique_function<void()>;

  /// A null device runs every task on the thread that waits.
  explicit TaskGroup(VLRT::CPUDevice *device);
  ~TaskGroup();

  /// Runs `task` once; the group counts it until it returns.
  void enqueue(Task task);
  /// Gives up the launcher's share and returns once every task has run.
  /// With a device, the waiter first runs the queued tasks that no worker
  /// has taken yet, those they queue included.
  void wait();
  /// The device the tasks run on; null when they run on the waiting thread.
  VLRT::CPUDevice *getDevice() const { return device; }

private:
  void finish();

  VLRT::CPUDevice *device;
  std::atomic<uint64_t> pending{1};
  AsyncValueRef done;
  /// Queued tasks when there is no device; only the waiting thread runs
  /// them, so no lock is needed.
  std::deque<Task> local;
  /// The tasks queued on a device and not taken yet, shared with the calls
  /// that take them from the device's queue, which may run after the group
  /// is gone (the waiter took every task).
  std::shared_ptr<VLRT::HandOffQueue<Task>> queue;
};

class FunctionGraph {
public:
  /// A new node for a top-level operation that is a function of the pass,
  /// else null.
  using NodeFactory =
      ::llvm::function_ref<std::unique_ptr<FunctionNode>(::mlir::Operation *)>;
  /// The callee node of a nested operation that is a call of the pass, else
  /// null. Runs on several threads at once.
  using CallFilter =
      ::llvm::function_ref<FunctionNode *(::mlir::Operation *, FunctionNode &)>;

  FunctionGraph(::mlir::Operation *module, ::mlir::SymbolTable &symbols,
                NodeFactory makeNode);
  ~FunctionGraph();

  /// Walks every function's body (children before parents), in parallel
  /// over the functions when the context allows it, and adds one edge per
  /// call that `filter` accepts.
  void collectEdges(CallFilter filter);
  /// Adds one edge (used when a pass collects edges itself).
  static void addEdge(FunctionNode &caller, ::mlir::Operation *call,
                      FunctionNode &callee);

  /// Tarjan's components from the root, callees before callers (the root's
  /// own component last), with their dependents and dependency counts.
  void computeComponents();

  FunctionNode *lookup(::mlir::Operation *function) const {
    return nodeIndex.lookup(function);
  }
  /// The node of the function that `call`'s symbol-constant callee names by
  /// its root name, or null; with `flatOnly`, nested references name nothing.
  FunctionNode *lookupCallee(::mlir::Operation *call, bool flatOnly) const;
  /// The flat-reference callee of `call` when it is a function with a body,
  /// or null: the edge filter of passes that look into their callees.
  FunctionNode *lookupDefinedCallee(::mlir::Operation *call) const;

  ::mlir::SymbolTable &getSymbols() const { return symbols; }
  ::mlir::MLIRContext *getContext() const { return module->getContext(); }
  ::mlir::Operation *getModule() const { return module; }

  /// The function nodes in module order.
  ::llvm::SmallVector<std::unique_ptr<FunctionNode>, 0> nodes;
  FunctionNode root;
  /// Components in the order they were found.
  std::vector<std::unique_ptr<CallGraphSCC>> components;

private:
  ::mlir::Operation *module;
  ::mlir::SymbolTable &symbols;
  ::llvm::DenseMap<::mlir::Operation *, FunctionNode *> nodeIndex;
  /// For each operation name registered when the graph was made, its
  /// ZADOCallOpInterface, or null when it is not a call; empty for a module
  /// of few functions. Read by many threads at once, never written after the
  /// constructor.
  ::llvm::DenseMap<const void *, const void *> callConcepts;
};

/// The callee attribute that names `function` (a zado.func) by a flat
/// reference, with its current type and no parameter values.
::mlir::TypedAttr getFuncSymbolConstant(::mlir::Operation *function);

/// Runs `work` once per component with functions, each after every
/// component it calls; independent components run concurrently. `work` may
/// queue more tasks in `group`. Returns after all of them. The diagnostics
/// of a component's work are held and shown after all of them, by the
/// component's first function in module order, whatever the thread count.
void scheduleComponentsBottomUp(
    FunctionGraph &graph, TaskGroup &group,
    ::llvm::unique_function<void(CallGraphSCC &)> work);

/// Runs `work` once per node whose every callee has finished, callees first.
/// Nodes on a cycle, or that reach one, are never run. Returns after all.
/// The diagnostics are shown in module order, as for components.
void scheduleFunctionsBottomUp(
    FunctionGraph &graph, TaskGroup &group,
    ::llvm::unique_function<void(FunctionNode &)> work);

/// Whether some top-level `FunctionT` of `module` is, or holds, an
/// operation for which `holds` is true. A bottom-up pass whose changes all
/// start at such operations asks it first: where none exists, building the
/// graph and running the schedule would change nothing, and this one walk
/// asks each operation only its kind.
template <typename FunctionT, typename HoldsFn>
bool anyFunctionHolds(::mlir::Operation *module, HoldsFn holds) {
  return ::llvm::any_of(
      module->getRegion(0).front(), [&](::mlir::Operation &op) {
        return ::llvm::isa<FunctionT>(op) &&
               op.walk([&](::mlir::Operation *nested) {
                   return holds(nested) ? ::mlir::WalkResult::interrupt()
                                        : ::mlir::WalkResult::advance();
                 }).wasInterrupted();
      });
}

} // namespace V::ZADO

namespace llvm {
/// The call graph for LLVM's graph algorithms: edges are call sites.
template <> struct GraphTraits<V::ZADO::FunctionNode *> {
  using NodeRef = V::ZADO::FunctionNode *;
  static V::ZADO::FunctionNode *getCallee(const V::ZADO::FunctionNode::CallSite &site) {
    return site.callee;
  }
  using ChildIteratorType =
      mapped_iterator<V::ZADO::FunctionNode::CallSite *,
                      V::ZADO::FunctionNode *(*)(const V::ZADO::FunctionNode::CallSite &)>;
  static NodeRef getEntryNode(V::ZADO::FunctionNode *node) { return node; }
  static ChildIteratorType child_begin(NodeRef node) {
    return {node->callSites.begin(), &getCallee};
  }
  static ChildIteratorType child_end(NodeRef node) {
    return {node->callSites.end(), &getCallee};
  }
};
} // namespace llvm

#endif // ZADO_TRANSFORMS_FUNCTIONGRAPH_H
