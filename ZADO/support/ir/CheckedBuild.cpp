//===- CheckedBuild.cpp - Building attributes and types only when valid ---===//

#include "ZADO/support/ir/CheckedBuild.h"

#include <thread>

V::ThisThreadDiagnosticSilencer::ThisThreadDiagnosticSilencer(
    mlir::MLIRContext *context)
    : handler(context, [thread = std::this_thread::get_id()](mlir::Diagnostic &) {
        return mlir::success(std::this_thread::get_id() == thread);
      }) {}
