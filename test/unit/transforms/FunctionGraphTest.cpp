//===- FunctionGraphTest.cpp - Call graph, components and schedulers ------===//
//
// The components and dependency counts of a small graph, and the two
// bottom-up schedulers: every function runs after its callees, on the CPU
// device's workers and the waiting thread when the context has one, and one
// at a time on the calling thread when it has none or its multithreading is
// off.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/transforms/FunctionGraph.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

// a calls b twice and c; b and c call each other; d calls itself; e calls a.
constexpr StringLiteral kModule = R"mlir(
  zado.func @a() {
    zado.call @b() : () -> ()
    zado.call @b() : () -> ()
    zado.call @c() : () -> ()
    zado.return
  }
  zado.func @b() {
    zado.call @c() : () -> ()
    zado.return
  }
  zado.func @c() {
    zado.call @b() : () -> ()
    zado.return
  }
  zado.func @d() {
    zado.call @d() : () -> ()
    zado.return
  }
  zado.func @e() {
    zado.call @a() : () -> ()
    "test.op"() {ref = #zado.symbol.constant<@missing> : !zado.generator<() -> ()>} : () -> ()
    zado.return
  }
  zado.func @leaf() {
    zado.return
  }
)mlir";

class FunctionGraphTest : public ::testing::Test {
protected:
  FunctionGraphTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect, VDialect>();
    module = parseSourceString<ModuleOp>(kModule, &context);
    symbols = std::make_unique<SymbolTable>(*module);
  }

  std::unique_ptr<FunctionGraph> build() {
    auto graph = std::make_unique<FunctionGraph>(
        *module, *symbols, [](Operation *op) {
          return isa<FuncOp>(op) ? std::make_unique<FunctionNode>() : nullptr;
        });
    graph->collectEdges([&](Operation *op, FunctionNode &) {
      return graph->lookupCallee(op, /*flatOnly=*/true);
    });
    return graph;
  }

  static StringRef nameOf(FunctionNode *node) {
    return cast<FuncOp>(node->function).getSymName();
  }

  /// Runs the function-level scheduler and checks that each node runs after
  /// its callees; returns the threads that ran the work.
  std::set<std::thread::id> runFunctions(FunctionGraph &graph,
                                          std::vector<std::string> &order) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    TaskGroup group(getPassCPUDevice(&context));
    scheduleFunctionsBottomUp(graph, group, [&](FunctionNode &node) {
      std::lock_guard<std::mutex> guard(mutex);
      for (auto &site : node.callSites)
        EXPECT_NE(llvm::find(order, nameOf(site.callee).str()), order.end());
      order.push_back(nameOf(&node).str());
      threads.insert(std::this_thread::get_id());
    });
    return threads;
  }

  MLIRContext context;
  OwningOpRef<ModuleOp> module;
  std::unique_ptr<SymbolTable> symbols;
};

TEST_F(FunctionGraphTest, EdgesAndComponents) {
  auto graph = build();
  ASSERT_EQ(graph->nodes.size(), 6u);
  FunctionNode *a = graph->nodes[0].get(), *b = graph->nodes[1].get();
  FunctionNode *d = graph->nodes[3].get(), *e = graph->nodes[4].get();
  // One entry per call site, in walk order; a symbol that names nothing adds
  // no edge.
  ASSERT_EQ(a->callSites.size(), 3u);
  EXPECT_EQ(nameOf(a->callSites[2].callee), "c");
  EXPECT_EQ(llvm::count(b->callers, a), 2);
  EXPECT_EQ(e->callSites.size(), 1u);

  graph->computeComponents();
  // Callees first, the root's own component last.
  EXPECT_TRUE(graph->components.back()->isRoot());
  EXPECT_TRUE(b->scc == graph->nodes[2]->scc);
  EXPECT_TRUE(b->scc->recursive);
  EXPECT_TRUE(d->scc->recursive);
  EXPECT_FALSE(a->scc->recursive);
  // a calls the {b, c} component three times: it counts once.
  EXPECT_EQ(a->scc->dependencyCount.load(), 1u);
  ASSERT_EQ(b->scc->dependents.size(), 1u);
  EXPECT_EQ(b->scc->dependents[0], a->scc);
  auto position = [&](CallGraphSCC *scc) {
    return llvm::find_if(graph->components,
                         [&](auto &c) { return c.get() == scc; }) -
           graph->components.begin();
  };
  EXPECT_LT(position(b->scc), position(a->scc));
  EXPECT_LT(position(a->scc), position(e->scc));
}

TEST_F(FunctionGraphTest, WithoutDeviceTasksRunOnTheCallingThread) {
  auto graph = build();
  std::vector<std::string> order;
  std::set<std::thread::id> threads = runFunctions(*graph, order);
  // Nodes on a cycle, or that reach one, never become ready.
  EXPECT_EQ(order, (std::vector<std::string>{"leaf"}));
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));

  graph = build();
  std::vector<std::string> components;
  TaskGroup group(getPassCPUDevice(&context));
  scheduleComponentsBottomUp(*graph, group, [&](CallGraphSCC &scc) {
    components.push_back(nameOf(scc.nodes.front()).str());
  });
  EXPECT_EQ(components.size(), 5u);
  EXPECT_EQ(components.back(), "e");
}

/// Gives the test's context a CPU device of `threads` workers.
static void attachDevice(MLIRContext &context, uint64_t threads) {
  VLRT::CPUDeviceOptions options;
  options.numThreads = threads;
  auto *process = new Context();
  process->setCPUDeviceSlot(OwnedTypedPointer(getCPUDeviceTypeId(),
                                              new VLRT::CPUDevice(options),
                                              &VLRT::releaseCPUDeviceObject));
  attachRuntimeContext(&context, process, /*installPool=*/false);
  process->release();
}

TEST_F(FunctionGraphTest, DeviceRunsEveryTaskUnlessThreadingIsOff) {
  attachDevice(context, 3);
  ASSERT_NE(getPassCPUDevice(&context), nullptr);

  // A chain of callers over a wide set of leaves.
  std::string text;
  for (int i = 0; i < 64; ++i)
    text += "zado.func @l" + std::to_string(i) + "() { zado.return }\n";
  text += "zado.func @top() {\n";
  for (int i = 0; i < 64; ++i)
    text += "  zado.call @l" + std::to_string(i) + "() : () -> ()\n";
  text += "  zado.return\n}\n";
  module = parseSourceString<ModuleOp>(text, &context);
  symbols = std::make_unique<SymbolTable>(*module);

  auto graph = build();
  std::vector<std::string> order;
  std::set<std::thread::id> threads = runFunctions(*graph, order);
  EXPECT_EQ(order.size(), 65u);
  EXPECT_EQ(order.back(), "top");

  context.disableMultithreading();
  EXPECT_EQ(getPassCPUDevice(&context), nullptr);
  graph = build();
  order.clear();
  threads = runFunctions(*graph, order);
  EXPECT_EQ(order.size(), 65u);
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST_F(FunctionGraphTest, WaiterRunsTheTasksNoWorkerTakes) {
  // The device's one worker is busy until the group is done, or for ten
  // seconds at most: the tasks, those the tasks queue included, run on the
  // waiting thread instead of waiting for it.
  attachDevice(context, 1);
  VLRT::CPUDevice *device = getPassCPUDevice(&context);
  ASSERT_NE(device, nullptr);
  // The worker still reads the flags after the test has let it go, so they
  // live as long as the worker's task holds them, not on this frame.
  struct Blocker {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, done = false;
  };
  auto blocker = std::make_shared<Blocker>();
  device->enqueue([blocker] {
    std::unique_lock<std::mutex> lock(blocker->mutex);
    blocker->started = true;
    blocker->changed.notify_all();
    blocker->changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return blocker->done; });
  });
  {
    std::unique_lock<std::mutex> lock(blocker->mutex);
    blocker->changed.wait(lock, [&] { return blocker->started; });
  }
  std::set<std::thread::id> threads;
  int ran = 0;
  {
    TaskGroup group(device);
    auto note = [&] {
      threads.insert(std::this_thread::get_id());
      ++ran;
    };
    for (int i = 0; i < 4; ++i)
      group.enqueue([&] {
        note();
        group.enqueue(note);
      });
    group.wait();
  }
  {
    std::lock_guard<std::mutex> lock(blocker->mutex);
    blocker->done = true;
    blocker->changed.notify_all();
  }
  EXPECT_EQ(ran, 8);
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST_F(FunctionGraphTest, CallersComeInNodeOrderWhateverTheThreads) {
  // Many functions walked on the context's threads call the same two
  // callees: each callee lists its callers as one thread would, in node
  // order and once per call.
  ASSERT_TRUE(context.isMultithreadingEnabled());
  constexpr int kCallers = 96;
  std::string text = "zado.func @shared() { zado.return }\n"
                     "zado.func @other() { zado.return }\n";
  for (int i = 0; i < kCallers; ++i)
    text += "zado.func @c" + std::to_string(i) +
            "() {\n  zado.call @shared() : () -> ()\n"
            "  zado.call @other() : () -> ()\n"
            "  zado.call @shared() : () -> ()\n  zado.return\n}\n";
  module = parseSourceString<ModuleOp>(text, &context);
  symbols = std::make_unique<SymbolTable>(*module);
  for (int round = 0; round < 4; ++round) {
    auto graph = build();
    FunctionNode *shared = graph->nodes[0].get(), *other = graph->nodes[1].get();
    std::vector<FunctionNode *> sharedCallers, otherCallers;
    for (int i = 0; i < kCallers; ++i) {
      FunctionNode *caller = graph->nodes[2 + i].get();
      sharedCallers.insert(sharedCallers.end(), 2, caller);
      otherCallers.push_back(caller);
      ASSERT_EQ(caller->callSites.size(), 3u);
      EXPECT_EQ(caller->callSites[1].callee, other);
    }
    EXPECT_EQ(std::vector<FunctionNode *>(shared->callers.begin(),
                                          shared->callers.end()),
              sharedCallers);
    EXPECT_EQ(std::vector<FunctionNode *>(other->callers.begin(),
                                          other->callers.end()),
              otherCallers);
  }
}

} // namespace
