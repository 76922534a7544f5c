//===- LargeOperationsFirst.h - Large functions start first on workers ----===//
//
// A pipeline nested on the functions of a module runs on the workers in the
// module's order, each worker taking the next function when it is free. A
// program's largest function is mostly its last (a `main` after the
// functions it calls): it started when the others were done and ran alone
// while the other workers waited, so the step took the small functions'
// share plus the large one's time instead of the larger of the two.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_LARGEOPERATIONSFIRST_H
#define ZADO_SUPPORT_IR_LARGEOPERATIONSFIRST_H

namespace mlir {
class Pass;
class PassManager;
} // namespace mlir

namespace V {

/// Makes the pipelines nested on the operations of a module that nothing
/// holds start with the module's large operations when they run on several
/// threads: those of \p pm and of every later pass manager of its context,
/// which this installs once, before the context's threads run passes;
/// nothing when the context has one thread now, or handles pass executions
/// itself. The module's order is restored when the nested step ends, and
/// the diagnostics of its operations come out in module order, as they do
/// when the step runs in that order.
void addLargeOperationsFirst(mlir::PassManager &pm);

/// Whether \p pass is the adaptor that runs a pass manager's nested
/// pipelines on the operations of the kinds they name.
bool isPipelineAdaptor(const mlir::Pass *pass);

} // namespace V

#endif // ZADO_SUPPORT_IR_LARGEOPERATIONSFIRST_H
