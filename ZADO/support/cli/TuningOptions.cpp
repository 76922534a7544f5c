//===- TuningOptions.cpp - Process-wide tuning values ---------------------===//

#include "ZADO/support/cli/TuningOptions.h"

const V::ZADO::ZADOTuningOptions &V::ZADO::getZADOTuningOptions() {
  static const ZADOTuningOptions options;
  return options;
}
