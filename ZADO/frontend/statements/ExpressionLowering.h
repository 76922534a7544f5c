//===- ExpressionLowering.h - What statements need of the emitter -*- C++ -*-===//
//
// Statements are parsed and emitted in one pass, but the expressions they
// hold are lowered by the expression emitter, which in turn parses bodies
// through the statement parser. This interface cuts that circle: the
// statement parser hands each parsed expression over here, at its builder's
// position, and the emitter implements it; every session installs it when
// created. A session without one reports that expressions cannot be
// emitted.
//
// The first three entries are what every emitter must give. The others have
// a default that reports, once per session, that this build cannot emit
// expressions and fails, so that an emitter can take them over one by one.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EXPRESSIONLOWERING_H
#define ZADO_FRONTEND_EXPRESSIONLOWERING_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Value.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace mlir {
class OpBuilder;
} // namespace mlir

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ExprEmitter;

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

  //===--------------------------------------------------------------------===//
  // Values of simple statements
  //===--------------------------------------------------------------------===//

  /// Emits \p expr " in expression statement" and gives the type of its
  /// value; a null type when no value results (the emitter said why).
  virtual mlir::Type emitExpressionStatement(mlir::OpBuilder &builder,
                                             DeclNode *scope,
                                             const ASTNode *expr);
  /// Whether the declaration of \p type has a member named \p name.
  virtual bool typeHasMember(DeclNode *scope, mlir::Type type,
                             llvm::StringRef name, llvm::SMLoc loc);
  /// Calls the standard library's `debug_assert` with \p condition and
  /// \p message (null when none), each " in expression statement".
  /// Failure after a report; nothing is emitted then.
  virtual mlir::LogicalResult emitAssert(mlir::OpBuilder &builder,
                                         DeclNode *scope,
                                         const ASTNode *condition,
                                         const ASTNode *message,
                                         llvm::SMLoc keyword);
  /// Converts \p operand (null: `None`) to the enclosing function's result
  /// and returns it; a function with a named result returns without a value
  /// when \p operand is null. Failure after a report.
  virtual mlir::LogicalResult emitReturn(mlir::OpBuilder &builder,
                                         DeclNode *scope,
                                         const ASTNode *operand,
                                         llvm::SMLoc keyword);

  //===--------------------------------------------------------------------===//
  // Errors
  //===--------------------------------------------------------------------===//

  /// Where an error raised at \p builder's position goes: the error
  /// variable of the enclosing `lit.try` body, else the error result of the
  /// enclosing raising function; a null value when nothing receives it.
  virtual mlir::FailureOr<mlir::Value>
  getErrorDestination(mlir::OpBuilder &builder, DeclNode *scope,
                      llvm::SMLoc loc);
  /// Emits \p value " in raised value" into \p destination, giving a
  /// destination of unresolved type the raised value's type.
  virtual mlir::LogicalResult emitRaisedValue(mlir::OpBuilder &builder,
                                              DeclNode *scope,
                                              const ASTNode *value,
                                              mlir::Value destination);
  /// Assigns the error held by the variable \p error to \p destination,
  /// giving a destination of unresolved type the error's type; \p loc is
  /// the statement's position.
  virtual mlir::LogicalResult passError(mlir::OpBuilder &builder,
                                        DeclNode *scope, mlir::Value error,
                                        mlir::Value destination,
                                        llvm::SMLoc loc);
  /// Calls the standard library's debugger hook for a `raise` at \p loc.
  /// Failure when the hook is missing (after a report).
  virtual mlir::LogicalResult emitDebuggerRaiseHook(mlir::OpBuilder &builder,
                                                    DeclNode *scope,
                                                    llvm::SMLoc loc);

  /// The standard prelude's type \p name, or null when it has none.
  virtual mlir::Type lookupPreludeType(DeclNode *scope, llvm::StringRef name,
                                       llvm::SMLoc loc);

  //===--------------------------------------------------------------------===//
  // Iteration
  //===--------------------------------------------------------------------===//

  /// Emits \p iterable " in 'for' iterator expression", calls `__iter__` on
  /// it and stores the iterator into \p iterVar, which thereby takes the
  /// iterator's type. Failure after a report.
  virtual mlir::LogicalResult emitIterator(mlir::OpBuilder &builder,
                                           DeclNode *scope,
                                           const ASTNode *iterable,
                                           mlir::Value iterVar);
  /// What `__next__` of an iterator type is.
  enum class IteratorNext { Missing, Raising, NonRaising };
  virtual mlir::FailureOr<IteratorNext>
  resolveIteratorNext(DeclNode *scope, mlir::Type iteratorType,
                      llvm::SMLoc loc);
  /// `__has_next__` on the iterator in \p iterVar, converted to a boolean
  /// in a register; \p loc is the loop's position.
  virtual mlir::FailureOr<mlir::Value> emitHasNext(mlir::OpBuilder &builder,
                                                   DeclNode *scope,
                                                   mlir::Value iterVar,
                                                   llvm::SMLoc loc);
  /// Calls `__next__` on the iterator in \p iterVar and stores the result
  /// into \p targets. With \p onError, `__next__` raises, and \p onError
  /// builds the call's error path at the builder it is given.
  virtual mlir::LogicalResult
  emitNext(mlir::OpBuilder &builder, DeclNode *scope, mlir::Value iterVar,
           const ASTNode *targets,
           llvm::function_ref<void(mlir::OpBuilder &)> onError,
           mlir::Location loc);

  //===--------------------------------------------------------------------===//
  // Compile-time statements
  //===--------------------------------------------------------------------===//

  /// Evaluates \p value " in comptime initializer" and binds it to the
  /// names of \p targets in \p scope, taking tuples apart.
  virtual mlir::LogicalResult bindComptimeTargets(DeclNode *scope,
                                                  const ASTNode *targets,
                                                  const ASTNode *value);
  /// A `comptime assert`: its condition as a compile-time boolean and its
  /// message as a compile-time string (empty without \p message), both
  /// " in 'comptime assert' expression". Failure after a report, also for a
  /// run-time condition.
  struct Assertion {
    mlir::TypedAttr condition;
    mlir::TypedAttr message;
  };
  virtual mlir::FailureOr<Assertion>
  evaluateAssertion(DeclNode *scope, const ASTNode *condition,
                    const ASTNode *message);

  /// The iterator of a `comptime for`: \p iterable " in 'comptime for'
  /// sequence initializer", `__iter__` called on it, as a compile-time value
  /// " in 'for' iterator expression". Failure after a report, also for a
  /// run-time iterator.
  virtual mlir::FailureOr<mlir::TypedAttr>
  evaluateComptimeIterator(DeclNode *scope, const ASTNode *iterable);
  /// The standard library's compile-time loop step \p name (from
  /// `std.builtin._stubs`) instantiated for \p iteratorType: its function
  /// symbol constant, or null when it is missing or does not resolve.
  virtual mlir::TypedAttr instantiateLoopStub(DeclNode *scope,
                                              llvm::StringRef name,
                                              mlir::Type iteratorType,
                                              llvm::SMLoc loc);
  /// Calls the loop step \p stub with \p iterator " in 'for' iterator
  /// expression"; with \p asCondition the result is converted to a boolean.
  /// Failure after a report.
  virtual mlir::FailureOr<mlir::TypedAttr>
  callLoopStub(DeclNode *scope, mlir::TypedAttr stub, mlir::TypedAttr iterator,
               bool asCondition, llvm::SMLoc loc);
  /// Binds the compile-time \p value to the names of \p targets in
  /// \p scope, taking tuples apart.
  virtual mlir::LogicalResult bindComptimeValue(DeclNode *scope,
                                                const ASTNode *targets,
                                                mlir::TypedAttr value);

  //===--------------------------------------------------------------------===//
  // with
  //===--------------------------------------------------------------------===//

  /// Emits \p manager " in 'with' context manager" into \p variable, which
  /// takes its type. Failure after a report.
  virtual mlir::LogicalResult emitContextManager(mlir::OpBuilder &builder,
                                                 DeclNode *scope,
                                                 const ASTNode *manager,
                                                 mlir::Value variable);
  /// A method of a context manager's type, resolved without a call.
  struct ManagerMethod {
    /// The argument convention of `self`.
    unsigned selfConvention;
    /// With an error argument: the type that argument takes, unresolved
    /// when it takes any error.
    mlir::Type errorType;
  };
  /// Resolves \p name on \p managerType for the manager alone or, with
  /// \p withError, for the manager and an error; nothing when it does not
  /// resolve.
  virtual std::optional<ManagerMethod>
  resolveManagerMethod(DeclNode *scope, mlir::Type managerType,
                       llvm::StringRef name, bool withError, llvm::SMLoc loc);
  /// Calls `__enter__` on the manager held by \p variable, handing the
  /// manager over when \p handOver, and stores the result into \p target
  /// when one is given. The call's result (null when it holds no value);
  /// failure after a report.
  virtual mlir::FailureOr<mlir::Value>
  emitEnter(mlir::OpBuilder &builder, DeclNode *scope, mlir::Value variable,
            bool handOver, const ASTNode *target, llvm::SMLoc loc);
  /// Calls `__exit__` on the manager held by \p variable " in 'with' call to
  /// '__exit__' on context manager". With the error variable \p error, the
  /// result converted to a boolean in a register; without, the result is
  /// dropped and the value is null. Failure after a report.
  virtual mlir::FailureOr<mlir::Value>
  emitExit(mlir::OpBuilder &builder, DeclNode *scope, mlir::Value variable,
           bool handOver, mlir::Value error, llvm::SMLoc loc);
  /// Takes \p value as an owned value " in 'with' context manager": the SSA
  /// value whose ownership ends, or null. Failure after a report.
  virtual mlir::FailureOr<mlir::Value> takeOwnedValue(mlir::OpBuilder &builder,
                                                      DeclNode *scope,
                                                      mlir::Value value,
                                                      mlir::Location loc);

protected:
  /// Reports once per session that this build cannot emit expressions.
  static void reportMissingEmitter(DeclNode *scope, llvm::SMLoc loc);
};

/// The lowering over the expression emitter, which every session installs.
ExpressionLowering &getEmitterExpressionLowering();

/// Binds \p value to the target \p node of a compile-time declaration: a
/// name becomes a compile-time value of the emitter's scope, `_` takes
/// nothing, a tuple of targets takes a `Tuple` value apart. False after a
/// report.
bool emitComptimeDeclTarget(const ASTNode *node, mlir::TypedAttr value,
                            ExprEmitter &emitter);
/// The steps of the compile-time statements, each failing after a report.
mlir::FailureOr<ExpressionLowering::Assertion>
evaluateComptimeAssertion(DeclNode *scope, const ASTNode *condition,
                          const ASTNode *message);
mlir::FailureOr<mlir::TypedAttr>
evaluateComptimeForIterator(DeclNode *scope, const ASTNode *iterable);
/// The loop stub \p name instantiated for \p iteratorType; null when it is
/// missing or does not resolve.
mlir::TypedAttr instantiateComptimeLoopStub(DeclNode *scope,
                                            llvm::StringRef name,
                                            mlir::Type iteratorType,
                                            llvm::SMLoc loc);
/// The calls of a `with` statement, each failing after a report.
mlir::LogicalResult emitWithContextManager(ExprEmitter &emitter,
                                           const ASTNode *manager,
                                           mlir::Value variable);
std::optional<ExpressionLowering::ManagerMethod>
resolveWithManagerMethod(DeclNode *scope, mlir::Type managerType,
                         llvm::StringRef name, bool withError,
                         llvm::SMLoc loc);
mlir::FailureOr<mlir::Value> emitWithEnter(ExprEmitter &emitter,
                                           mlir::Value variable, bool handOver,
                                           const ASTNode *target,
                                           llvm::SMLoc loc);
mlir::FailureOr<mlir::Value> emitWithExit(ExprEmitter &emitter,
                                          mlir::Value variable, bool handOver,
                                          mlir::Value error, llvm::SMLoc loc);
mlir::FailureOr<mlir::TypedAttr>
callComptimeLoopStub(DeclNode *scope, mlir::TypedAttr stub,
                     mlir::TypedAttr iterator, bool asCondition,
                     llvm::SMLoc loc);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPRESSIONLOWERING_H
