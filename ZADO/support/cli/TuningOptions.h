//===- TuningOptions.h - Process-wide tuning values -------------*- C++ -*-===//
//
// Thresholds that steer optimisations but belong to no single pass or
// option: fixed for the life of the process and read from any thread.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TUNINGOPTIONS_H
#define ZADO_SUPPORT_TUNINGOPTIONS_H

#include <cstdint>

namespace V::ZADO {

struct ZADOTuningOptions {
  /// The smallest constant array, in bytes, that stack reuse moves from
  /// stack memory into global constant memory.
  uint64_t minGlobalConstantArrayBytes = 1024;
};

/// The process's tuning values, made on first use.
const ZADOTuningOptions &getZADOTuningOptions();

} // namespace V::ZADO

#endif // ZADO_SUPPORT_TUNINGOPTIONS_H
