//===- ExpressionLowering.h - What statements need of the emitter -*- C++ -*-===//
//
// Statements are parsed and emitted in one pass, but the expressions they
// hold are lowered by the expression emitter, which in turn parses bodies
// through the statement parser. This interface cuts that circle: the
// statement parser hands each parsed expression over here, at its builder's
// position, and the emitter implements it and is installed on the session.
// A session without one reports that expressions cannot be emitted.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EXPRESSIONLOWERING_H
#define ZADO_FRONTEND_EXPRESSIONLOWERING_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Value.h"
#include "mlir/Support/LLVM.h"

#include <optional>

namespace mlir {
class OpBuilder;
} // namespace mlir

namespace V::ZADO {

class ASTNode;
class DeclNode;

class ExpressionLowering {
public:
  virtual ~ExpressionLowering();

  /// A condition converted to a boolean and loaded into a register.
  struct Condition {
    mlir::Value value;
    /// Set when the condition is a compile-time constant.
    std::optional<bool> constant;
  };

  /// Converts \p condition to a boolean " in boolean condition" and loads it
  /// into a register at \p builder's position, looking names up from
  /// \p scope. Failure after the emitter reported why.
  virtual mlir::FailureOr<Condition>
  emitCondition(mlir::OpBuilder &builder, DeclNode *scope,
                const ASTNode *condition) = 0;

  /// Evaluates \p condition " in 'comptime if' condition" without emitting
  /// anything. The compile-time boolean, or a null attribute when the
  /// condition is a run-time value (which the caller reports); failure
  /// after the emitter reported why.
  virtual mlir::FailureOr<mlir::TypedAttr>
  evaluateComptimeCondition(DeclNode *scope, const ASTNode *condition) = 0;

  /// The constraint a branch of a compile-time `if` assumes: \p condition
  /// normalised as a proposition, negated when \p negate is set.
  virtual mlir::Attribute makeBranchConstraint(mlir::TypedAttr condition,
                                               mlir::Location loc,
                                               bool negate) = 0;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPRESSIONLOWERING_H
