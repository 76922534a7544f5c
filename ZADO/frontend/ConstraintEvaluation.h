//===- ConstraintEvaluation.h - Propositions of constraints -----*- C++ -*-===//
//
// A constraint pairs a boolean proposition over compile-time parameters
// with the place that wrote it. Propositions are brought to the form the
// implication check reasons about before they are wrapped.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CONSTRAINTEVALUATION_H
#define ZADO_FRONTEND_CONSTRAINTEVALUATION_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"

namespace V::ZADO {

/// Rewrites the short-circuit forms of a freshly emitted proposition:
/// cond(c, t, c) is c and t, cond(c, c, f) is c or f, also under a field
/// extraction. The result keeps printing as written (preserved sugar); any
/// other proposition comes back unchanged.
mlir::TypedAttr normalizeConstraintProposition(mlir::TypedAttr proposition);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CONSTRAINTEVALUATION_H
