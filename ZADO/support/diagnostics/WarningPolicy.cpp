//===- WarningPolicy.cpp - Warning switches and the elaboration error limit ===//

#include "ZADO/support/diagnostics/WarningPolicy.h"

#include "mlir/IR/MLIRContext.h"

using namespace V;

/// Set while the policy reports a warning again as an error on this thread.
static thread_local bool reportingPromotedWarning = false;

bool V::isReportingPromotedWarning() { return reportingPromotedWarning; }

void V::installWarningPolicy(WarningPolicyHandler &handler,
                             mlir::MLIRContext *context, bool suppressWarnings,
                             bool warningsAsErrors) {
  handler.promotedError = false;
  handler.suppressWarnings = suppressWarnings;
  handler.warningsAsErrors = warningsAsErrors;
  handler.registration.reset();
  handler.registration = std::make_unique<mlir::ScopedDiagnosticHandler>(
      context, [&handler](mlir::Diagnostic &diagnostic) {
        return handler.handleDiagnostic(diagnostic);
      });
}

llvm::LogicalResult
WarningPolicyHandler::handleDiagnostic(mlir::Diagnostic &diagnostic) {
  if (diagnostic.getSeverity() != mlir::DiagnosticSeverity::Warning)
    return llvm::failure();
  if (warningsAsErrors) {
    // The promoted error goes through the whole handler chain again; the
    // warning's notes are not carried over.
    reportingPromotedWarning = true;
    mlir::emitError(diagnostic.getLocation()) << diagnostic.str();
    reportingPromotedWarning = false;
    promotedError = true;
    return llvm::success();
  }
  if (suppressWarnings)
    return llvm::success();
  return llvm::failure();
}

void V::emitWithErrorLimit(llvm::function_ref<mlir::InFlightDiagnostic()> emit,
                           ErrorLimit &errorLimit) {
  int32_t limit = errorLimit.limit;
  int32_t count = errorLimit.count;
  // Saturate rather than overflow in a run that never ends.
  if (count < INT32_MAX)
    errorLimit.count = count + 1;
  if (limit >= 1 && count >= limit)
    return;
  mlir::InFlightDiagnostic error = emit();
  if (limit >= 1 && count + 1 == limit) {
    if (mlir::Diagnostic *diagnostic = error.getUnderlyingDiagnostic())
      diagnostic->attachNote(diagnostic->getLocation())
          << "too many errors emitted, stopping now";
  }
  error.report();
}
