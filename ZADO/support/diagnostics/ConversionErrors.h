//===- ConversionErrors.h - A conversion's errors without MLIR's echo -----===//
//
// When a lowering pattern cannot lower an operation it says why at the
// operation and fails; MLIR's dialect conversion then adds "failed to
// legalize operation ..." at the same place, a second error that tells the
// user nothing more. While a filter is alive, such an echo is dropped where
// a pattern already reported an error at that location on the same thread;
// an operation that no pattern explained keeps MLIR's error, so a failed
// conversion is never silent.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CONVERSIONERRORS_H
#define ZADO_SUPPORT_CONVERSIONERRORS_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"

#include "llvm/ADT/DenseSet.h"

#include <cstdint>

namespace V {

class ConversionErrorFilter {
public:
  explicit ConversionErrorFilter(mlir::MLIRContext *context);
  ConversionErrorFilter(const ConversionErrorFilter &) = delete;
  ConversionErrorFilter &operator=(const ConversionErrorFilter &) = delete;
  ~ConversionErrorFilter();

private:
  mlir::MLIRContext *context;
  mlir::DiagnosticEngine::HandlerID handlerId;
  uint64_t threadId;
  /// Where this thread's conversion reported errors of its own.
  llvm::DenseSet<mlir::Location> explained;
};

} // namespace V

#endif // ZADO_SUPPORT_CONVERSIONERRORS_H
