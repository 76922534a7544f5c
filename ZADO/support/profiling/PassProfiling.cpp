//===- PassProfiling.cpp - Profile regions of MLIR passes -----------------===//

#include "ZADO/support/profiling/PassProfiling.h"

#include "ZADO/support/globals/Globals.h"
#include "ZADO/support/ir/LargeOperationsFirst.h"
#include "ZADO/support/profiling/Profiler.h"

#include "mlir/IR/Operation.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassInstrumentation.h"
#include "mlir/Pass/PassManager.h"

#include <memory>
#include <vector>

using namespace V;

namespace {
/// The regions of the passes running on this thread, innermost last. Passes
/// nest (a pipeline adaptor runs the passes of its nested pipelines), and
/// every pass ends on the thread that began it.
thread_local std::vector<std::unique_ptr<ProfileRegion>> passRegions;

class PassProfilingInstrumentation : public mlir::PassInstrumentation {
public:
  explicit PassProfilingInstrumentation(ProfileRegionPath phase) : phase(phase) {}

  void runBeforePass(mlir::Pass *pass, mlir::Operation *op) override {
    llvm::StringRef name = pass->getArgument();
    // The adaptor that runs nested pipelines on the operations of a kind
    // gets no region of its own: its passes sit in the phase as they do
    // when they run on workers, so that one pass has one name.
    if (isPipelineAdaptor(pass)) {
      passRegions.push_back(nullptr);
      return;
    }
    if (name.empty())
      name = pass->getName();
    passRegions.push_back(std::make_unique<ProfileRegion>(
        name, op->getName().getStringRef(), phase));
  }
  void runAfterPass(mlir::Pass *, mlir::Operation *) override { end(); }
  void runAfterPassFailed(mlir::Pass *, mlir::Operation *) override { end(); }

private:
  static void end() {
    if (!passRegions.empty())
      passRegions.pop_back();
  }

  /// The phase's region: the parent of passes that run on worker threads.
  ProfileRegionPath phase;
};
} // namespace

void V::addPassProfiling(mlir::PassManager &pm) {
  if (!Globals::getGlobalProfilerContext())
    return;
  pm.addInstrumentation(
      std::make_unique<PassProfilingInstrumentation>(ProfileRegion::current()));
}
