//===- ExprEmitter.h - Lowering expressions to lit --------------*- C++ -*-===//
//
// One emitter lowers the expressions of one body, signature or initializer.
// With an IR builder it emits `lit`, `zado` and `hlcf` operations; without
// one (checking mode) it only evaluates compile-time values, and every step
// that would need an operation reports "cannot use a dynamic value" with
// the reason the expression is evaluated for.
//
// Each syntax-tree node emits itself into a destination and gives a UValue;
// the emitter holds the steps they share: delivering a value into its
// destination, copies, moves and transfers, loads into registers, variable
// declarations and temporaries, and compile-time evaluation.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EXPREMITTER_H
#define ZADO_FRONTEND_EXPREMITTER_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/emit/ExprContext.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/UValue.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>

namespace mlir {
class ImplicitLocOpBuilder;
} // namespace mlir

namespace V::ZADO {
namespace LIT {
class FnOp;
} // namespace LIT

class ASTNode;
class DeclNode;
class ParserDiagnostic;
class ParserSession;

using LIT::VarDeclKind;

class ExprEmitter {
public:
  /// An emitter that emits IR at \p builder's insertion point; names that a
  /// body declares implicitly are hoisted to \p secondary.
  ExprEmitter(DeclNode *owner, const mlir::OpBuilder &builder,
              std::optional<mlir::OpBuilder> secondary = std::nullopt);
  /// A checking-mode emitter: compile-time values only.
  static ExprEmitter withoutBuilder(DeclNode *owner, ExprContextKind context,
                                    const void *scope = nullptr);

  ParserSession &getSession() const { return *session; }
  DeclNode *getOwner() const { return owner; }
  bool hasIRBuilder() const { return hasBuilder; }
  mlir::OpBuilder &getBuilder() { return builder; }
  std::optional<mlir::OpBuilder> &getSecondaryBuilder() {
    return secondaryBuilder;
  }
  ExprContextKind getContextKind() const { return contextKind; }
  void setContextKind(ExprContextKind kind) { contextKind = kind; }
  const void *getScope() const { return scope; }
  mlir::MLIRContext *getContext() const;
  mlir::Location getLoc(llvm::SMLoc position) const;
  mlir::Location getNodeLoc(const ASTNode *node) const;

  //===--------------------------------------------------------------------===//
  // Dynamic values in checking mode
  //===--------------------------------------------------------------------===//

  /// Reports "cannot use a dynamic value" (or \p message) with the
  /// context's suffix at \p node; always gives the empty value.
  UValue emitDynamicValueError(const ASTNode *node,
                               const llvm::Twine &message = {});
  UValue emitDynamicValueErrorAtPos(llvm::SMLoc position,
                                    const llvm::Twine &message = {});
  UValue emitDynamicValueErrorAtLoc(mlir::Location loc,
                                    const llvm::Twine &message = {});

  //===--------------------------------------------------------------------===//
  // Emitting nodes
  //===--------------------------------------------------------------------===//

  UValue emitExprIntoDest(const ASTNode *node, LValue &dest);
  UValue emitExpr(const ASTNode *node, ExprContextKind context,
                  mlir::Type type = {});
  UValue emitExprAndConvert(const ASTNode *node, ExprContextKind context,
                            mlir::Type type = {});
  UValue emitExprAndMaterialize(const ASTNode *node, ExprContextKind context,
                                mlir::Type type = {});
  mlir::Value emitExprIntoRegister(const ASTNode *node,
                                   ExprContextKind context,
                                   mlir::Type type = {});
  mlir::TypedAttr emitExprAsComptimeValue(const ASTNode *node,
                                          ExprContextKind context,
                                          mlir::Type type = {});
  UValue emitMutableExpr(const ASTNode *node, LValue &dest);

  //===--------------------------------------------------------------------===//
  // Values to IR
  //===--------------------------------------------------------------------===//

  mlir::Value loadIntoRegister(const UValue &value, const ASTNode *node,
                               ExprContextKind context, mlir::Type type = {});
  mlir::Operation *emitVarDecl(llvm::StringRef name, mlir::Type type,
                               mlir::Location loc, VarDeclKind kind);
  mlir::Value emitAnonymousTemporary(const UValue &value, const ASTNode *node,
                                     ExprContextKind context,
                                     mlir::Type type = {});
  mlir::Value emitBorrowedAddress(const UValue &value, const ASTNode *node,
                                  ExprContextKind context,
                                  mlir::Type type = {});
  /// The reference holding the value, or null after a report.
  mlir::Value getMemoryOrigin(const UValue &value, const ASTNode *node,
                              ExprContextKind context);
  /// Emits \p node in \p context only to look at it: \p callback gets the
  /// value and the emitter that made it, and no operation survives.
  void emitInScratchBlock(
      const ASTNode *node, ExprContextKind context,
      llvm::function_ref<void(UValue &, ExprEmitter &)> callback);
  /// Returns from the enclosing function with \p value or, without one,
  /// with the named result's current value or what a bare return gives;
  /// ends the function when \p endFn. Null when the named result could not
  /// be loaded (after a report).
  mlir::Operation *emitReturnFromFn(mlir::Location loc, mlir::Value value,
                                    bool endFn);
  mlir::Value rebindValue(mlir::Value value, mlir::Type type,
                          llvm::SMLoc position);
  /// Reports each variable of the enclosing `try` body whose origin the
  /// inferred error type \p errorType captures: the handler outlives it.
  void checkInferredErrorOrigins(mlir::Type errorType, llvm::SMLoc loc);
  UValue rebindUValue(const UValue &value, const ASTNode *node,
                      mlir::Type type);
  /// The compile-time attribute of \p value (converted to \p type when one
  /// is given); \p value is left in its converted form.
  mlir::TypedAttr probeConversion(UValue &value, const ASTNode *node,
                                  ExprContextKind context,
                                  mlir::Type type = {});
  /// \p value (the expression \p node) as a compile-time string: brought to
  /// `StringSlice` (a t-string through `String` first), evaluated without
  /// emitting and read as text by `data_to_str`. Null when it is no
  /// compile-time value, or after reporting that it converts to no slice.
  mlir::TypedAttr emitComptimeStringValue(const UValue &value,
                                          const ASTNode *node,
                                          ExprContextKind context);

  //===--------------------------------------------------------------------===//
  // Copies, moves and transfer
  //===--------------------------------------------------------------------===//

  UValue copyValue(const UValue &value, const ASTNode *node, LValue &dest);
  UValue storeIntoLValue(const UValue &value, const ASTNode *node,
                         const UValue &place, ExprContextKind context);
  /// Delivers \p value, whose storage is not used again on this path, into
  /// \p dest: moved out, as `^` would, when it cannot be implicitly copied
  /// (the copy would be rejected), else delivered as usual.
  UValue emitDyingValue(const UValue &value, const ASTNode *node,
                        LValue &dest);
  UValue emitTransfer(const ASTNode *transfer, const UValue &operand,
                      const ASTNode *operandNode, LValue &dest);
  UValue requireMutable(const UValue &value, const ASTNode *node,
                        LValue &dest);
  mlir::Value materializeComptimeValue(mlir::TypedAttr value,
                                       const ASTNode *node,
                                       ExprContextKind context);
  void refreshIfVarDecl(mlir::Value reference);

  //===--------------------------------------------------------------------===//
  // Delivery and borrowing
  //===--------------------------------------------------------------------===//

  UValue emitIntoDest(const UValue &value, const ASTNode *node, LValue &dest);
  UValue resolveForDest(const UValue &value, const ASTNode *node,
                        LValue &dest);
  /// The collection literal \p initializer constructed for \p dest: as its
  /// type, else as the standard library's default collection.
  UValue emitInitializer(const UValue &initializer, LValue &dest);
  UValue convertToDest(const UValue &value, const ASTNode *node,
                       LValue &dest);
  UValue materializeValueCopy(const UValue &value, const ASTNode *node,
                              LValue &dest);
  /// An owned value of \p type, or empty.
  UValue convertToType(const UValue &value, const ASTNode *node,
                       ExprContextKind context, mlir::Type type = {});
  UValue resolveToType(const UValue &value, const ASTNode *node,
                       ExprContextKind context, mlir::Type type = {});
  UValue borrowValue(const UValue &value, const ASTNode *node, LValue &dest);
  UValue borrowAsType(const UValue &value, const ASTNode *node,
                      ExprContextKind context, mlir::Type type = {});

  //===--------------------------------------------------------------------===//
  // Conditions and indices
  //===--------------------------------------------------------------------===//

  /// The MLIR boolean of \p value, through `__mlir_bool__` (after
  /// `__bool__` for types without it); empty after a report.
  UValue convertToCondition(const UValue &value, const ASTNode *node,
                            ExprContextKind context);
  /// The MLIR `index` of \p value, through `__mlir_index__`.
  UValue convertToIndex(const UValue &value, const ASTNode *node,
                        ExprContextKind context);
  UValue emitExprAsIndex(const ASTNode *node, ExprContextKind context);
  /// The `Bool` made from the compile-time boolean \p value.
  UValue wrapInBool(mlir::TypedAttr value, const ASTNode *node, LValue &dest);
  UValue wrapInBoolNoDest(mlir::TypedAttr value, const ASTNode *node);

  //===--------------------------------------------------------------------===//
  // Types written in source
  //===--------------------------------------------------------------------===//

  /// The type \p node denotes, evaluated at compile time; it must be
  /// concrete unless \p allowParametric. Null after a report.
  mlir::Type resolveTypeExpr(const ASTNode *node,
                             bool allowParametric = false);
  /// The type the compile-time value \p value stands for, checked to be
  /// concrete unless \p allowParametric; null after a report.
  mlir::Type checkConcreteType(mlir::TypedAttr value, const ASTNode *node,
                               bool allowParametric = false);
  /// The compile-time value of the prelude's `Origin` struct that stands
  /// for \p origin: its type carries the origin and its mutability. Null
  /// when the prelude has no usable `Origin` (reported when malformed).
  mlir::TypedAttr makeOriginStruct(mlir::TypedAttr origin,
                                   llvm::SMLoc position);
  /// The prelude's `Tuple` of \p elementTypes; null when there is none.
  mlir::Type getTupleType(llvm::SMLoc position,
                          llvm::ArrayRef<mlir::Type> elementTypes);

private:
  ExprEmitter(DeclNode *owner, ExprContextKind context, const void *scope);

  /// Saves and clears the builder; restores it and the context kind.
  class NoEmissionScope;

  ParserSession *session;
  mlir::OpBuilder builder;
  bool hasBuilder;
  ExprContextKind contextKind = ExprContextKind::NoContext;
  DeclNode *owner;
  std::optional<mlir::OpBuilder> secondaryBuilder;
  const void *scope = nullptr;
};

/// The `lit.fn` \p block belongs to, or null.
LIT::FnOp getEnclosingFnOp(mlir::Block *block);
/// When \p value, refused a change, is an argument its function only reads
/// (or a field of one), adds to \p diagnostic a note at the argument
/// saying so: the refusal alone calls it an rvalue or not mutable.
void noteReadOnlyArgument(ParserDiagnostic &diagnostic, const UValue &value);
/// The return of the enclosing function at \p b: \p value re-typed to the
/// result type or, without one, what a bare return gives; the `lit.return`,
/// or with \p endFn the `lit.end_fn` after it.
mlir::Operation *emitFnReturnSequence(mlir::ImplicitLocOpBuilder &b,
                                      mlir::Value value, bool endFn);
/// Emits \p node and converts it to a branch condition.
UValue emitBooleanCondition(ExprEmitter &emitter, const ASTNode *node,
                            ExprContextKind context);
/// The `Int` made from the `index` value \p value, delivered into \p dest.
UValue wrapIndexInIntForDest(ExprEmitter &emitter, const UValue &value,
                             const ASTNode *node, LValue &dest);
UValue wrapIndexInInt(ExprEmitter &emitter, const UValue &value,
                      const ASTNode *node, ExprContextKind context);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPREMITTER_H
