//===- DiagnosticCapture.h - Catching an MLIR context's diagnostics -------===//
//
// While a capture is active, the diagnostics its context reports are kept
// instead of printed, so that the elaborator can replay or reword them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_DIAGNOSTICCAPTURE_H
#define ZADO_SUPPORT_DIAGNOSTICCAPTURE_H

#include "mlir/IR/Diagnostics.h"

#include <cstdint>
#include <vector>

namespace V {

class DiagnosticCapture {
public:
  /// With \p currentThreadOnly, diagnostics that other threads report are
  /// left to the context's other handlers.
  DiagnosticCapture(mlir::MLIRContext *context, bool currentThreadOnly);
  DiagnosticCapture(const DiagnosticCapture &) = delete;
  DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;
  ~DiagnosticCapture();

  /// Stops capturing; what was captured stays.
  void detach();
  /// Calls \p fn with \p user and each captured diagnostic, in order.
  void forEach(void (*fn)(void *user, mlir::Diagnostic &diagnostic),
               void *user);

  mlir::MLIRContext *context;
  mlir::DiagnosticEngine::HandlerID handlerId = 0;
  uint64_t threadId;
  bool currentThreadOnly;
  std::vector<mlir::Diagnostic> diagnostics;

private:
  bool attached = false;
};

} // namespace V

#endif // ZADO_SUPPORT_DIAGNOSTICCAPTURE_H
