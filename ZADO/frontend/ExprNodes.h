//===- ExprNodes.h - How syntax-tree nodes emit themselves ------*- C++ -*-===//
//
// Each expression node lowers itself into a destination. The emitter also
// builds short-lived nodes of its own: a SyntheticExpr stands for a value
// that is already computed, located where the value came from.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EXPRNODES_H
#define ZADO_FRONTEND_EXPRNODES_H

#include "ZADO/frontend/AST.h"
#include "ZADO/frontend/UValue.h"

namespace V::ZADO {

class ExprEmitter;
class LValue;

/// A value computed by the emitter, presented as an expression.
class SyntheticExpr : public ASTNodeImpl<ExprKind::Synthetic> {
public:
  SyntheticExpr(UValue value, LocRange range)
      : value(std::move(value)), range(range) {}
  llvm::SMLoc getLoc() const override { return range.getBegin(); }
  LocRange getSourceRange() const override { return range; }
  void dump(mlir::raw_indented_ostream &os) const override;

  UValue value;
  LocRange range;
};

/// Emits \p node into \p dest: the node's own lowering.
UValue emitNode(const ASTNode *node, LValue &dest, ExprEmitter &emitter);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPRNODES_H
