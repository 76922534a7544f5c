//===- DebugInfoInterpreter.h - Interpreter models of debuginfo -*- C++ -*-===//
//
// The compile-time interpreter treats the three debug-info operations as
// no-ops; a dialect-registry extension attaches the models when the dialect
// is loaded.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOINTERPRETER_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOINTERPRETER_H

namespace mlir {
class DialectRegistry;
} // namespace mlir

namespace V::DebugInfo {
/// Adds the extension that attaches the interpreter's no-op models to
/// debuginfo.value, debuginfo.kill and debuginfo.line_table_loc.
void registerInterpreterExtension(mlir::DialectRegistry &registry);
} // namespace V::DebugInfo

#endif
