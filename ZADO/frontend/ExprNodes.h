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

class DeclNode;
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

/// A pattern target either gives its value or, when the caller asked for
/// it, hands back its node to be emitted once the initializer's type is
/// known.
struct PatternTargetResult {
  UValue value;
  const ASTNode *node = nullptr;

  static PatternTargetResult deferred(const ASTNode *node) {
    return {UValue(), node};
  }
};

/// The value the name \p name (written at \p node) stands for in \p scope,
/// delivered into \p dest; a `var`, `ref` or `bind` pattern declares it.
PatternTargetResult emitNameReference(llvm::StringRef name,
                                      const ASTNode *node, DeclNode *scope,
                                      LValue &dest, ExprEmitter &emitter,
                                      bool patternTarget);
/// The nearest declaration from \p decl outward that is a function.
DeclNode *findEnclosingFnDecl(DeclNode *decl);
/// The struct a struct or extension declaration stands for (null for other
/// declarations) and whether resolving it succeeded.
std::pair<DeclNode *, bool> resolveStructOrExtension(DeclNode *decl,
                                                     ExprEmitter &emitter,
                                                     llvm::SMLoc loc);
/// The compile-time value of \p type; empty when it has none.
UValue makeTypeValue(mlir::Type type);

/// `base.name`: a module member, a type's member, MLIR syntax on a magic
/// name, or the `__getattr__` family.
UValue emitAttributeRef(const AttributeRefExpr *node, LValue &dest,
                        ExprEmitter &emitter);
/// Field \p fieldOp (a `lit.struct.field`) of the struct value \p base.
UValue emitStructFieldAccess(const UValue &base, mlir::Operation *fieldOp,
                             const ASTNode *node, LValue &dest,
                             ExprEmitter &emitter);
/// \p value in member-alias sugar naming \p member of \p baseType, unless
/// the member's name starts with '_'.
mlir::TypedAttr wrapMemberAliasSugar(mlir::TypedAttr value,
                                     llvm::StringRef member,
                                     mlir::Type baseType);
/// A subscript (\p node is a SubscriptExpr) or an undeclared attribute of
/// \p base through the type's special methods.
UValue emitSubscriptAccess(const ASTNode *node, const UValue &base,
                           llvm::ArrayRef<CallArgument> arguments,
                           LValue &dest, ExprEmitter &emitter);
/// `callee(arguments)`.
UValue emitCall(const CallExpr *call, LValue &dest, ExprEmitter &emitter);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPRNODES_H
