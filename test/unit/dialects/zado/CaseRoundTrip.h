//===- CaseRoundTrip.h - Reading and printing one test operation ----------===//
//
// The syntax tests drive a shared parser through a small test operation:
// "<op> <text>" is read as a module and the operation printed back.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_DIALECTS_ZADO_CASEROUNDTRIP_H
#define ZELK_TEST_UNIT_DIALECTS_ZADO_CASEROUNDTRIP_H

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace zelk_test {

/// The module holding the operation `opName` read with `text`; the first
/// diagnostic goes to `error`.
inline mlir::OwningOpRef<mlir::ModuleOp>
readCaseOp(mlir::MLIRContext &context, llvm::StringRef opName,
           llvm::StringRef text, std::string &error) {
  mlir::ScopedDiagnosticHandler handler(
      &context, [&](mlir::Diagnostic &diagnostic) {
        if (error.empty())
          error = diagnostic.str();
        return mlir::success();
      });
  return mlir::parseSourceString<mlir::ModuleOp>(
      (opName + " " + text).str(), &context);
}

/// The operation read from `text` and printed back without its name, or
/// "error: " and the first error, or nothing when reading failed without a
/// message.
inline std::string roundTripCaseOp(mlir::MLIRContext &context,
                                   llvm::StringRef opName,
                                   llvm::StringRef text) {
  std::string error;
  mlir::OwningOpRef<mlir::ModuleOp> module =
      readCaseOp(context, opName, text, error);
  if (!module)
    return error.empty() ? std::string() : "error: " + error;
  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->getBody()->front().print(os);
  return llvm::StringRef(printed).drop_front(opName.size() + 1).trim().str();
}

} // namespace zelk_test

#endif // ZELK_TEST_UNIT_DIALECTS_ZADO_CASEROUNDTRIP_H
