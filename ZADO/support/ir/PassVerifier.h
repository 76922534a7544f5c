//===- PassVerifier.h - Switching off verification between passes ---------===//
//
// Declared apart from any pass header, so that the code configuring a pass
// manager from command-line options needs nothing heavier to call it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_PASSVERIFIER_H
#define ZADO_SUPPORT_IR_PASSVERIFIER_H

namespace mlir {
class PassManager;
} // namespace mlir

namespace V {

/// Turns off the verification of the IR between the passes of \p pm.
void disablePassVerifier(mlir::PassManager &pm);

} // namespace V

#endif // ZADO_SUPPORT_IR_PASSVERIFIER_H
