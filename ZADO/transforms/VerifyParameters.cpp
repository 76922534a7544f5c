//===- VerifyParameters.cpp - Parameter scopes of every declaration -------===//
//
// Every region of every top-level declaration is a parameter scope; each is
// checked for uses of undeclared or mistyped parameters and for cycles
// between definitions, several regions at a time. The first failure stops
// further regions from being started.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"

#include <atomic>

namespace V::ZADO {
#define GEN_PASS_DEF_VERIFYPARAMETERS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {
struct VerifyParameters
    : V::ZADO::impl::VerifyParametersBase<VerifyParameters> {
  void runOnOperation() override {
    SmallVector<Region *> regions;
    for (Operation &op : getOperation().getBody()->getOperations())
      if (isa<DeclInterface>(op))
        for (Region &region : op.getRegions())
          regions.push_back(&region);
    auto &collector = getAnalysis<ParameterCollectorAnalysis>();
    std::atomic<bool> failed{false};
    forEachWithCollector(&getContext(), regions.size(), collector.cache,
                         [&](size_t index, ParamScopeWalkCache &cache) {
                           ParamScopeVerifier verifier(*regions[index]);
                           if (succeeded(verifier.verifyRegion(
                                   /*emitErrors=*/true, cache)))
                             return true;
                           failed.store(true);
                           return false;
                         });
    if (failed.load())
      return signalPassFailure();
    markAllAnalysesPreserved();
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createVerifyParametersPass() {
  return std::make_unique<VerifyParameters>();
}
