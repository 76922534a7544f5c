//===- ZADOPassManagers.cpp - One pass manager per worker thread ----------===//
//
// Managers are keyed by the kernel's thread id: only the calling thread ever
// inserts its own id, so nothing can insert it between the shared lookup and
// the exclusive insertion, and a manager is only used by the thread that
// owns it, so the managers need no lock of their own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOPassManagers.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/ThreadPool.h"

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

using namespace mlir;
using namespace V::ZADO;

static uint64_t getKernelThreadId() {
  // Asked once per thread: every function a worker runs looks its manager up.
  static thread_local uint64_t id = static_cast<uint64_t>(::syscall(SYS_gettid));
  return id;
}

PerThreadPassManagers::PerThreadPassManagers(
    MLIRContext &context, function_ref<void(OpPassManager &)> populate)
    : context(context), populate(populate) {
  // Running a manager loads the dialects its passes depend on, which must
  // not happen while other threads run passes: load them all now, from the
  // thread that sets the work up.
  OpPassManager pipeline("zado.func", OpPassManager::Nesting::Implicit);
  populate(pipeline);
  nonEmpty = pipeline.size() != 0;
  DialectRegistry dependent;
  pipeline.getDependentDialects(dependent);
  context.appendDialectRegistry(dependent);
  for (StringRef name : dependent.getDialectNames())
    context.getOrLoadDialect(name);

  if (!context.isMultithreadingEnabled()) {
    managers.reserve(1);
    return;
  }
  if (unsigned threads = context.getThreadPool().getMaxConcurrency())
    managers.reserve(threads);
}

PerThreadPassManagers::~PerThreadPassManagers() = default;

PassManager &PerThreadPassManagers::getForCurrentThread() {
  uint64_t id = getKernelThreadId();
  {
    std::shared_lock<std::shared_mutex> shared(lock);
    auto it = managers.find(id);
    if (it != managers.end())
      return *it->second;
  }
  PassManager *manager;
  {
    std::unique_lock<std::shared_mutex> exclusive(lock);
    auto created = std::make_unique<PassManager>(
        &context, "zado.func", OpPassManager::Nesting::Implicit);
    manager = created.get();
    managers[id] = std::move(created);
  }
  populate(*manager);
  manager->enableVerifier(false);
  return *manager;
}
