//===- InterpreterDelegateInterfaces.h - Interpreter delegates -*- C++ -*-===//
//
// Marks of the operations that hand their interpretation to hooks of their
// own: a run hook alone, or prepared state with prepare and run hooks.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_H
#define ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_H

#include "mlir/IR/OpDefinition.h"

namespace V::detail {

/// Interpreted through a run hook alone, with no prepared state.
struct InterpreterDelegateOpInterface {
  template <typename ConcreteOp>
  class Trait : public mlir::OpTrait::TraitBase<ConcreteOp, Trait> {};
};

/// Interpreted through prepared state and prepare and run hooks.
struct BytecodeDelegateOpInterface {
  template <typename ConcreteOp>
  class Trait : public mlir::OpTrait::TraitBase<ConcreteOp, Trait> {};
};

} // namespace V::detail

#endif // ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_H
