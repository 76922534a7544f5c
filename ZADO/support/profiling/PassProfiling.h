//===- PassProfiling.h - Profile regions of MLIR passes -------------------===//
//
// A profiled compilation shows each pass of its pipelines as a region of the
// time trace, nested in the phase that ran the pipeline.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_PASSPROFILING_H
#define ZADO_SUPPORT_PASSPROFILING_H

namespace mlir {
class PassManager;
} // namespace mlir

namespace V {

/// While profiling is active, makes \p pm record a region for every pass
/// it runs, inside the region open on the calling thread now (the phase
/// that builds the pipeline); nothing otherwise.
void addPassProfiling(mlir::PassManager &pm);

} // namespace V

#endif // ZADO_SUPPORT_PASSPROFILING_H
