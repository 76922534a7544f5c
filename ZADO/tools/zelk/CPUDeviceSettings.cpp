//===- CPUDeviceSettings.cpp - The worker pool the commands want ----------===//

#include "CPUDeviceSettings.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"

#include "llvm/ADT/StringRef.h"

#include <algorithm>
#include <cstdlib>

using namespace V;

VLRT::CPUDeviceOptions V::getDefaultCPUDeviceOptions() {
  VLRT::CPUDeviceOptions settings;
  if (const char *busyWait = std::getenv("VANTREL_THREAD_BUSY_WAIT_US")) {
    uint64_t microseconds;
    llvm::StringRef text(busyWait);
    // Base 10, every character used; anything else keeps the default.
    if (!text.empty() && llvm::all_of(text, [](char c) { return c >= '0' && c <= '9'; }) &&
        !text.getAsInteger(10, microseconds))
      settings.busyWaitMicroseconds = microseconds;
  }
  if (const char *affinity = std::getenv("VANTREL_ENABLE_AFFINITY"))
    settings.enableAffinity = isTruthyText(affinity);
  // A device made with a profile name records a profile and writes it under
  // that name when it goes away.
  if (const char *profile = std::getenv("VANTREL_PROFILE_FILENAME"))
    settings.profileFileName = profile;
  return settings;
}

void V::updateRuntimeThreadCount(VLRT::CPUDeviceOptions &settings,
                                 const CompilationOptions &options) {
  if (!options.numThreads)
    return;
  settings.numThreads = options.numThreads;
  settings.leadingWord = 0;
}

size_t V::getUsefulWorkerCount(llvm::ArrayRef<size_t> functionSizes,
                               size_t available) {
  size_t total = 0, largest = 0;
  for (size_t size : functionSizes) {
    total += size;
    largest = std::max(largest, size);
  }
  if (largest == 0)
    return 1;
  // However the functions are spread, the one that is worked on longest
  // bounds the span of every pass that works per function. Workers beyond
  // total / largest cannot shorten that span; they only add hand-offs, and
  // the contention of more threads on the allocator and the context.
  return std::clamp<size_t>((total + largest - 1) / largest, 1, available);
}

/// Adds the operation count of each function of `op` (of `op` itself when
/// it is one, a nested function counted with the function it is in).
static void collectFunctionSizes(mlir::Operation *op,
                                 llvm::SmallVectorImpl<size_t> &sizes) {
  if (llvm::isa<ZADO::LIT::FnOp>(op)) {
    size_t count = 0;
    op->walk([&](mlir::Operation *) { ++count; });
    sizes.push_back(count);
    return;
  }
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &nested : block)
        collectFunctionSizes(&nested, sizes);
}

size_t V::getSmallProgramWorkerCount(llvm::ArrayRef<size_t> functionSizes,
                                     size_t available) {
  // Each worker wakes and hands off at every pass step that works per
  // function, whatever share it gets: below about this many operations of
  // those passes' work a worker costs more than it takes over. Measured on
  // the small benchmarks: a program whose functions hold 2,500 operations
  // was no faster on two workers than on one, one of 4,000 was faster on
  // three (and less so on ten, where its functions are too small to keep
  // them busy).
  constexpr size_t kOperationsPerWorker = 1300;
  size_t total = 0;
  for (size_t size : functionSizes)
    total += size;
  size_t byShare = std::max<size_t>(total / kOperationsPerWorker, 1);
  return std::min(byShare, getUsefulWorkerCount(functionSizes, available));
}

void V::fitThreadCountToProgram(Context &context, mlir::ModuleOp module,
                                const CompilationOptions &options) {
  if (options.numThreads)
    return;
  VLRT::CPUDevice *device = Context::getCPUDevice(context);
  if (!device)
    return;
  // The declarations of the program's own files and packages, and the size
  // of each of their functions. A program of few declarations is sized by
  // all the functions it holds, the library's included: the library's
  // functions instantiated for it are most of its work. That is too little
  // to spread for most such programs (a hello program builds faster on one
  // thread than on a pool whose workers each woke for a few functions of a
  // pass), but not for all.
  constexpr size_t kSmallProgramDeclarations = 32;
  size_t declarations = 0;
  llvm::SmallVector<mlir::Operation *> ownDeclarations;
  // Each body to look at, and whether it is a file's (whose operations
  // other than modules are the program's declarations).
  llvm::SmallVector<std::pair<mlir::Block *, bool>> bodies{
      {module.getBody(), false}};
  while (!bodies.empty()) {
    auto [body, inFile] = bodies.pop_back_val();
    for (mlir::Operation &op : *body) {
      if (auto package = llvm::dyn_cast<ZADO::LIT::PackageOp>(op)) {
        if (package.getSymName() != "std")
          for (mlir::Block &block : package.getBodyRegion())
            bodies.push_back({&block, false});
      } else if (auto file = llvm::dyn_cast<ZADO::LIT::FileModuleOp>(op)) {
        for (mlir::Block &block : file.getBodyRegion()) {
          declarations += block.getOperations().size();
          bodies.push_back({&block, true});
        }
      } else if (inFile) {
        ownDeclarations.push_back(&op);
      }
    }
  }
  VLRT::WorkQueue &queue = device->getWorkQueue();
  llvm::SmallVector<size_t> functionSizes;
  size_t workers;
  if (declarations < kSmallProgramDeclarations) {
    collectFunctionSizes(module, functionSizes);
    workers = getSmallProgramWorkerCount(functionSizes, queue.getConcurrency());
  } else {
    for (mlir::Operation *op : ownDeclarations)
      collectFunctionSizes(op, functionSizes);
    workers = getUsefulWorkerCount(functionSizes, queue.getConcurrency());
  }
  // The IR and the program built are the same whatever the count; the
  // order of functions in the object follows the pieces its machine code is
  // cut into, which the count decides.
  if (workers < queue.getConcurrency())
    queue.setConcurrency(workers);
}

void V::startCompileWorkers(Context &context, unsigned count) {
  if (VLRT::CPUDevice *device = Context::getCPUDevice(context))
    device->getWorkQueue().startWorkers(count);
}
