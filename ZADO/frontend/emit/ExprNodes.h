//===- ExprNodes.h - How syntax-tree nodes emit themselves ------*- C++ -*-===//
//
// Each expression node lowers itself into a destination. The emitter also
// builds short-lived nodes of its own: a SyntheticExpr stands for a value
// that is already computed, located where the value came from.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EXPRNODES_H
#define ZADO_FRONTEND_EXPRNODES_H

#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/parse/AST.h"

namespace mlir {
class OpBuilder;
} // namespace mlir

namespace V::ZADO {

class CallOperands;
class DeclNode;
class ExprEmitter;
class LValue;
class ParserSession;
namespace LIT {
class StructDeclOp;
} // namespace LIT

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
/// The module that \p moduleOp (an import, file module or package) declares,
/// as a value delivered into \p dest.
UValue emitModuleValue(mlir::Operation *moduleOp, const ASTNode *node,
                       LValue &dest, ExprEmitter &emitter);

/// `and`/`or`: one of the two operands, the right one emitted only when
/// the left one's condition does not decide.
UValue emitShortCircuitOperator(const BinOpExpr *node, LValue &dest,
                                ExprEmitter &emitter);
/// A use of one of the compiler's reserved functions (`type_of`,
/// `__struct_field_ref`, ...).
UValue emitMagicFunction(const MagicFunctionExpr *node, LValue &dest,
                         ExprEmitter &emitter);
/// A function type written in an expression: the type's compile-time
/// value; empty after a report.
UValue emitFunctionTypeExpr(const FunctionTypeExpr *node, LValue &dest,
                            ExprEmitter &emitter);
/// `x if c else y`.
UValue emitConditionalExpr(const IfElseExpr *node, LValue &dest,
                           ExprEmitter &emitter);

/// The `return` statement with \p operand (null when none) at \p keyword's
/// builder position: the operand converted to the enclosing function's
/// result, or bound as its reference result. Failure after a report.
mlir::LogicalResult emitReturnStatement(mlir::OpBuilder &builder,
                                        DeclNode *scope,
                                        const ASTNode *operand,
                                        llvm::SMLoc keyword);
/// The error destination at \p builder's position: the error variable of the
/// `lit.try` whose body holds it, else the error result of the enclosing
/// raising function; null when nothing receives an error there.
mlir::Value getErrorDestination(mlir::OpBuilder &builder);
/// Emits the raised \p value into the error destination \p destination.
mlir::LogicalResult emitRaisedValue(ExprEmitter &emitter,
                                    const ASTNode *value,
                                    mlir::Value destination);
/// Calls the standard library's debugger hook for a `raise` at \p loc;
/// failure when the library has none (after a report).
mlir::LogicalResult emitRaiseHookCall(ExprEmitter &emitter, llvm::SMLoc loc);
/// Moves (or copies) the error held by the variable \p error, which is not
/// used again, into the error destination \p destination.
mlir::LogicalResult passErrorOn(ExprEmitter &emitter, mlir::Value error,
                                mlir::Value destination, const ASTNode *node);
/// The steps of a run-time `for` loop over the iteration protocol, each
/// failing after a report. `__iter__` of \p iterable, stored into the
/// iterator variable \p iterVar.
mlir::LogicalResult emitForIterator(ExprEmitter &emitter,
                                    const ASTNode *iterable,
                                    mlir::Value iterVar);
/// The `__next__` functions of \p iteratorType (none when it has none) and
/// whether one of them raises.
mlir::FailureOr<std::optional<bool>>
isIteratorNextRaising(ExprEmitter &emitter, mlir::Type iteratorType,
                      const ASTNode *node);
/// `__has_next__` of the iterator in \p iterVar as a boolean in a register.
mlir::Value emitIteratorHasNext(ExprEmitter &emitter, mlir::Value iterVar,
                                const ASTNode *node);
/// `__next__` of the iterator in \p iterVar, assigned to \p targets.
mlir::LogicalResult emitIteratorNext(ExprEmitter &emitter, mlir::Value iterVar,
                                     const ASTNode *targets);
/// `__next__` that raises: assigned to \p targets inside a `try` of its
/// own, whose handler \p onError builds (the loop's exit).
mlir::LogicalResult
emitRaisingIteratorNext(ExprEmitter &emitter, mlir::Value iterVar,
                        const ASTNode *targets,
                        llvm::function_ref<void(mlir::OpBuilder &)> onError,
                        mlir::Location loc);
/// The `assert` statement: a call of the library's `debug_assert` with the
/// condition and the message (null when none). Failure after a report.
mlir::LogicalResult emitAssertStatement(mlir::OpBuilder &builder,
                                        DeclNode *scope,
                                        const ASTNode *condition,
                                        const ASTNode *message,
                                        llvm::SMLoc keyword);
/// The struct a struct or extension declaration stands for (null for other
/// declarations) and whether resolving it succeeded.
std::pair<DeclNode *, bool> resolveStructOrExtension(DeclNode *decl,
                                                     ExprEmitter &emitter,
                                                     llvm::SMLoc loc);
/// Whether the struct's signature is known, so that its type can be made;
/// reports when it is not.
bool checkStructSignature(LIT::StructDeclOp structDecl, llvm::SMLoc loc,
                          ParserSession &session);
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
/// The value of a literal node (numbers, strings, t-strings, `True`,
/// `False`, `None`, `...`, `Self` and `_`).
UValue emitLiteral(const ASTNode *node, LValue &dest, ExprEmitter &emitter);
/// The decoded text of all the string tokens of \p node.
std::string getStringLiteralValue(const StringLiteralExpr *node);
/// A value of the prelude literal struct \p type whose one parameter is
/// \p literal; "malformed Literal type" when the struct has another shape.
UValue emitLiteralStruct(mlir::TypedAttr literal, mlir::Type type,
                         const ASTNode *node, LValue &dest,
                         ExprEmitter &emitter);
/// A `StringLiteral` value of \p text.
UValue emitStringLiteralValue(llvm::StringRef text, const ASTNode *node,
                              LValue &dest, ExprEmitter &emitter);
/// The special method an operator of \p kind calls (its reflected form
/// with \p reflected); empty when it has none.
llvm::StringRef getOperatorMethodName(ExprKind kind, bool reflected);
/// `lhs op rhs` through the operator's method, reflected method as second
/// choice; in-place operators and comparisons come here too.
UValue emitBinaryOperator(const UValue &lhs, const UValue &rhs, ExprKind kind,
                          LValue &dest, const ASTNode *node,
                          ExprEmitter &emitter);
/// `op operand` through the operator's method; `not` is `__bool__` then
/// `__invert__`.
UValue emitUnaryOperator(ExprKind kind, const ASTNode *node,
                         const UValue &operand, LValue &dest,
                         ExprEmitter &emitter);
UValue emitBinOp(const BinOpExpr *node, LValue &dest, ExprEmitter &emitter);
UValue emitUnaryOp(const UnaryOpExpr *node, LValue &dest,
                   ExprEmitter &emitter);
/// `base[arguments]`.
UValue emitSubscript(const SubscriptExpr *node, LValue &dest,
                     ExprEmitter &emitter);
UValue emitSliceLiteral(const SliceLiteralExpr *node, LValue &dest,
                        ExprEmitter &emitter);
/// The unresolved list literal of \p elements.
UValue emitListInitializer(const ASTNode *node,
                           llvm::ArrayRef<ASTNode *> elements,
                           ExprEmitter &emitter);
/// Evaluates the bracketed parameter arguments \p arguments into
/// \p target; `...` raises \p mode to 2. False after a report.
bool bindParameterList(llvm::ArrayRef<CallArgument> arguments,
                       ExprEmitter &emitter, CallOperands &target,
                       uint32_t &mode);
/// \p node as the target of an assignment or pattern, in pattern mode
/// \p mode: the place it names, or the node to emit once the value's type
/// is known.
PatternTargetResult emitAsPatternTarget(const ASTNode *node,
                                        ExprEmitter &emitter,
                                        PatternMode mode);
/// `a < b <= c ...`: each inner operand evaluated once, a comparison only
/// while the earlier ones hold.
UValue emitChainedComparison(const ChainedCmpExpr *node, LValue &dest,
                             ExprEmitter &emitter);
/// A list, set or dictionary comprehension: a fresh collection filled in
/// the loops of its clauses, of the destination's type or the library's
/// default collection of the element type.
UValue emitComprehension(const ComprehensionExpr *node, LValue &dest,
                         ExprEmitter &emitter);
/// `(a, b, ...)`: a tuple of places when every element is one, else a
/// `Tuple` built from the elements.
UValue emitTupleExpr(const TupleExpr *node, LValue &dest, ExprEmitter &emitter);
/// A tuple as a target: the tuple of its elements' places, or the node to
/// emit once the value's type is known.
PatternTargetResult emitTupleAsPatternTarget(const TupleExpr *node,
                                             ExprEmitter &emitter,
                                             PatternMode mode);
/// Where a value assigned to \p target goes: the place it names, or the
/// target itself, emitted once the value's type is known. Nothing after a
/// reported error.
std::optional<LValue> emitAssignmentDest(const ASTNode *target,
                                         ExprEmitter &emitter);
/// `target = value` and `target := value`.
UValue emitAssignment(const BinOpExpr *node, LValue &dest,
                      ExprEmitter &emitter);
/// A `var`, `ref` or typed pattern where a value is expected.
UValue emitPatternValue(const ASTNode *node, LValue &dest,
                        ExprEmitter &emitter);
/// `{key: value, ...}` as an unresolved initializer.
UValue emitDictionaryLiteral(const DictionaryExpr *node, LValue &dest,
                             ExprEmitter &emitter);
/// `{value, name = value, ...}` as an unresolved initializer.
UValue emitSetInitializer(const SetInitExpr *node, LValue &dest,
                          ExprEmitter &emitter);
/// `callee(arguments)`.
UValue emitCall(const CallExpr *call, LValue &dest, ExprEmitter &emitter);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPRNODES_H
