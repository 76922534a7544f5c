//===- WarningPolicy.h - Warning switches and the elaboration error limit -===//
//
// Two gates between the stages that report problems through the MLIR context
// and the printer: the warning policy applies --Werror and --disable-warnings
// to every warning, and the error limit lets at most a fixed number of
// elaboration errors through per elaboration run.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_WARNINGPOLICY_H
#define ZADO_SUPPORT_WARNINGPOLICY_H

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstdint>
#include <memory>

namespace V {

/// Applies the warning switches to the diagnostics of one MLIR context while
/// a command compiles. Registered after the printing handler, so that the
/// engine consults it first; removed when destroyed.
class WarningPolicyHandler {
public:
  WarningPolicyHandler() = default;
  WarningPolicyHandler(const WarningPolicyHandler &) = delete;
  WarningPolicyHandler &operator=(const WarningPolicyHandler &) = delete;

  /// Success when the diagnostic was consumed (a warning dropped, or reported
  /// again as an error); failure passes it on unchanged.
  llvm::LogicalResult handleDiagnostic(mlir::Diagnostic &diagnostic);

  /// Set once a warning has been reported again as an error.
  bool promotedError = false;

private:
  friend void installWarningPolicy(WarningPolicyHandler &handler,
                                   mlir::MLIRContext *context,
                                   bool suppressWarnings,
                                   bool warningsAsErrors);
  bool suppressWarnings = false;
  bool warningsAsErrors = false;
  std::unique_ptr<mlir::ScopedDiagnosticHandler> registration;
};

/// Whether the calling thread is reporting a warning again as an error. A
/// record of what a compilation emitted leaves that copy out: replayed, the
/// warning meets the switches of the command that replays it.
bool isReportingPromotedWarning();

/// Registers \p handler on \p context's diagnostic engine with the switches.
void installWarningPolicy(WarningPolicyHandler &handler,
                          mlir::MLIRContext *context, bool suppressWarnings,
                          bool warningsAsErrors);

/// A counting scope for elaboration errors.
struct ErrorLimit {
  /// Errors to let through; 0 or negative means no limit.
  int32_t limit = 20;
  /// Errors offered so far, shown or not.
  int32_t count = 0;
};

/// Reports the error that \p emit builds unless \p errorLimit is exhausted;
/// the last error let through gets the note "too many errors emitted,
/// stopping now". The count goes up either way.
void emitWithErrorLimit(llvm::function_ref<mlir::InFlightDiagnostic()> emit,
                        ErrorLimit &errorLimit);

} // namespace V

#endif // ZADO_SUPPORT_WARNINGPOLICY_H
