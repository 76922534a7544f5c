//===- RuntimeContextTest.cpp - Process context in MLIR contexts ----------===//

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/async/LLVMThreadPool.h"

#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Threading.h"

#include "gtest/gtest.h"

#include <atomic>
#include <thread>

using namespace V;

namespace {

/// A process context whose CPU-device slot holds a fresh device.
Context *makeProcessContext(unsigned threads) {
  VLRT::CPUDeviceOptions options;
  options.numThreads = threads;
  auto *context = new Context();
  context->setCPUDeviceSlot(OwnedTypedPointer(getCPUDeviceTypeId(),
                                              new VLRT::CPUDevice(options),
                                              &VLRT::releaseCPUDeviceObject));
  return context;
}

TEST(LLVMThreadPoolTest, GroupsAndPoolWideWaits) {
  Context *context = makeProcessContext(3);
  VLRT::LLVMThreadPool *pool =
      VLRT::getOrCreateLLVMThreadPool(*context, Context::getCPUDevice(*context));
  EXPECT_EQ(pool, VLRT::getOrCreateLLVMThreadPool(*context, nullptr));
  EXPECT_EQ(pool->getMaxConcurrency(), 3u);

  pool->wait(); // nothing enqueued: returns at once

  std::atomic<int> grouped{0}, loose{0};
  {
    llvm::ThreadPoolTaskGroup group(*pool);
    for (int i = 0; i < 3; ++i)
      group.async([&, i] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
        ++grouped;
      });
    group.wait();
    EXPECT_EQ(grouped.load(), 3);
    group.wait(); // no record any more: returns at once
  }
  for (int i = 0; i < 20; ++i)
    pool->async([&] { ++loose; });
  pool->wait();
  EXPECT_EQ(loose.load(), 20);
  pool->wait();
  context->release();
}

// The waiter of a task group runs the group's tasks that no worker has taken:
// with the pool's only worker busy, the group finishes on the waiting thread.
TEST(LLVMThreadPoolTest, WaiterRunsTheQueuedTasksOfItsGroup) {
  Context *context = makeProcessContext(1);
  VLRT::LLVMThreadPool *pool =
      VLRT::getOrCreateLLVMThreadPool(*context, Context::getCPUDevice(*context));
  auto waitFor = [](std::atomic<bool> &flag) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    return flag.load();
  };
  std::atomic<bool> busy{false}, release{false};
  pool->async([&] {
    busy = true;
    waitFor(release);
  });
  ASSERT_TRUE(waitFor(busy));

  std::thread::id waiter = std::this_thread::get_id();
  std::atomic<int> ran{0}, onWaiter{0};
  {
    llvm::ThreadPoolTaskGroup group(*pool);
    for (int i = 0; i < 4; ++i)
      group.async([&] {
        ++ran;
        onWaiter += std::this_thread::get_id() == waiter;
        if (ran.load() == 1) // a task adding to its own group
          group.async([&] {
            ++ran;
            onWaiter += std::this_thread::get_id() == waiter;
          });
      });
    group.wait();
  }
  EXPECT_EQ(ran.load(), 5);
  EXPECT_EQ(onWaiter.load(), 5);
  release = true;
  pool->wait();
  context->release();
}

TEST(RuntimeContextTest, AttachInstallsSharedPoolAndNestedParallelWorkRuns) {
  Context *context = makeProcessContext(2);
  mlir::MLIRContext first(mlir::MLIRContext::Threading::DISABLED);
  mlir::MLIRContext second(mlir::MLIRContext::Threading::DISABLED);
  EXPECT_FALSE(getDialectRuntimeContext(&first)); // nothing attached yet

  attachRuntimeContext(&first, context, /*installPool=*/true); // V loaded above
  first.loadDialect<VDialect>();
  attachRuntimeContext(&second, context, /*installPool=*/true); // before loading
  EXPECT_FALSE(second.getLoadedDialect<VDialect>());
  second.loadDialect<VDialect>();

  EXPECT_EQ(getDialectRuntimeContext(&first).get(), context);
  EXPECT_EQ(getDialectRuntimeContext(&second).get(), context);
  ASSERT_TRUE(first.isMultithreadingEnabled());
  EXPECT_EQ(&first.getThreadPool(), &second.getThreadPool());
  EXPECT_EQ(&first.getThreadPool(),
            context->lookup(VLRT::getLLVMThreadPoolTypeId()));

  // Parallel loops inside parallel loops: every worker may wait for a group
  // while its tasks are still queued.
  std::atomic<int> inner{0};
  mlir::parallelFor(&first, 0, 16, [&](size_t) {
    mlir::parallelFor(&first, 0, 16, [&](size_t) { ++inner; });
  });
  EXPECT_EQ(inner.load(), 256);
  context->release(); // the dialects still hold it
}

TEST(RuntimeContextTest, ContextWithThreadingKeepsItsOwnPool) {
  Context *context = makeProcessContext(1);
  mlir::MLIRContext threaded;
  threaded.loadDialect<VDialect>();
  llvm::ThreadPoolInterface *own = &threaded.getThreadPool();
  attachRuntimeContext(&threaded, context, /*installPool=*/true);
  EXPECT_EQ(getDialectRuntimeContext(&threaded).get(), context);
  EXPECT_EQ(&threaded.getThreadPool(), own);
  EXPECT_EQ(context->lookup(VLRT::getLLVMThreadPoolTypeId()), nullptr);
  context->release();
}

} // namespace
