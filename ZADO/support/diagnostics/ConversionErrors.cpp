//===- ConversionErrors.cpp - A conversion's errors without MLIR's echo ---===//

#include "ZADO/support/diagnostics/ConversionErrors.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/Threading.h"

using namespace V;

/// The errors MLIR's dialect conversion adds for an operation left illegal.
static bool isLegalizationEcho(mlir::Diagnostic &diagnostic) {
  return llvm::StringRef(diagnostic.str()).starts_with("failed to legalize ");
}

ConversionErrorFilter::ConversionErrorFilter(mlir::MLIRContext *context)
    : context(context), threadId(llvm::get_threadid()) {
  handlerId = context->getDiagEngine().registerHandler(
      [this](mlir::Diagnostic &diagnostic) -> llvm::LogicalResult {
        // Function passes convert several functions at once, each on its
        // own thread and with its own filter.
        if (llvm::get_threadid() != threadId ||
            diagnostic.getSeverity() != mlir::DiagnosticSeverity::Error)
          return llvm::failure();
        if (isLegalizationEcho(diagnostic))
          return llvm::success(explained.contains(diagnostic.getLocation()));
        explained.insert(diagnostic.getLocation());
        return llvm::failure();
      });
}

ConversionErrorFilter::~ConversionErrorFilter() {
  context->getDiagEngine().eraseHandler(handlerId);
}
