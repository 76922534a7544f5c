//===- CPUDeviceSettings.cpp - The worker pool the commands want ----------===//

#include "CPUDeviceSettings.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"

#include "llvm/ADT/StringRef.h"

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

void V::fitThreadCountToProgram(Context &context, mlir::ModuleOp module,
                                const CompilationOptions &options) {
  if (options.numThreads)
    return;
  VLRT::CPUDevice *device = Context::getCPUDevice(context);
  if (!device)
    return;
  // The declarations of the program's own files and packages; the
  // library's part of a build is the same for every program and too small
  // to spread: a hello program builds faster on one thread than on a pool,
  // whose workers each woke for a few functions of a pass.
  constexpr size_t kSmallProgramDeclarations = 32;
  size_t declarations = 0;
  llvm::SmallVector<mlir::Block *> bodies{module.getBody()};
  while (!bodies.empty() && declarations < kSmallProgramDeclarations) {
    mlir::Block *body = bodies.pop_back_val();
    for (mlir::Operation &op : *body) {
      if (auto package = llvm::dyn_cast<ZADO::LIT::PackageOp>(op)) {
        if (package.getSymName() != "std")
          for (mlir::Block &block : package.getBodyRegion())
            bodies.push_back(&block);
      } else if (auto file = llvm::dyn_cast<ZADO::LIT::FileModuleOp>(op)) {
        for (mlir::Block &block : file.getBodyRegion()) {
          declarations += block.getOperations().size();
          bodies.push_back(&block);
        }
      }
    }
  }
  if (declarations >= kSmallProgramDeclarations)
    return;
  // The output is the same whatever the count: only the time differs.
  device->getWorkQueue().setConcurrency(1);
}
