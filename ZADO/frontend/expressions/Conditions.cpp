//===- Conditions.cpp - Conditions, indices and the statements' lowering --===//
//
// Control flow branches on MLIR booleans and the compiler's own operations
// take MLIR `index` values, while source code works with the library types
// `Bool` and `Int`. The bridges go through the types' own methods
// (`__bool__`, `__mlir_bool__`, `__mlir_index__`) and the constructors of
// `Bool` and `Int`, so a library type decides how it is tested and indexed.
//
// The statement parser reaches the emitter through ExpressionLowering; the
// implementation at the end of this file is the one every session installs.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/ExpressionLowering.h"

using namespace V;
using namespace V::ZADO;

/// Builtin sugar only records how the library spelled a value; the value
/// itself is what conditions and indices carry on.
static UValue expandBuiltinSugar(UValue value) {
  // Sugar is carried by parameter attributes, so a value held in any other form passes through as
  // it is.
  if (!value.is(UValue::Param))
    return value;
  auto sugar = llvm::dyn_cast<SugarAttr>(value.getAttr());
  // Sugar of other kinds is kept, and a single layer is removed: if the expansion is sugar again,
  // the caller gets that sugar.
  if (!sugar || sugar.getKind() != SugarKind::aibuiltin)
    return value;
  return UValue::param(sugar.getExpanded());
}

/// Calls the method \p name of \p value with no arguments, for a
/// destination of no type.
static UValue callMethod(ExprEmitter &emitter, llvm::StringRef name,
                         const UValue &value, const ASTNode *node,
                         ExprContextKind context) {
  // The value is the sole operand and stands as the receiver. \p node serves both as the call and
  // as the spelling of that operand, so a report about either points at the same source.
  CallOperands operands(CallKind::MethodCall, node, LValue(context),
                        {{value, node}});
  return emitCallToNamedMember(emitter, name, operands);
}

/// The field \p name of a struct constant, or null.
static mlir::TypedAttr getStructConstantField(mlir::TypedAttr value,
                                              llvm::StringRef name) {
  // Sugar of every kind is stripped here, not just aliases, so a struct constant behind a named
  // alias is still recognised. A parameter expression that has not been reduced to a struct
  // constant gives null, and the caller has to take another route.
  auto constant = llvm::dyn_cast_or_null<LIT::LITStructAttr>(
      stripSugarAttr(value, /*aliasesOnly=*/false));
  if (!constant)
    return {};
  // Entries may lack a name, so the name is tested before its text is read.
  for (const LIT::StructFieldEntry &field : constant.getFields())
    if (field.name && field.name.getValue() == name)
      return field.value;
  return {};
}

// Takes the shortest of three routes. A scalar boolean is converted directly; a type with
// `__mlir_bool__` is asked for it at once; any other type is first asked for `__bool__`, and the
// result of that must then answer `__mlir_bool__`. A type that has just `__bool__` thus costs two
// calls, one that has `__mlir_bool__` costs one.
UValue ExprEmitter::convertToCondition(const UValue &value,
                                       const ASTNode *node,
                                       ExprContextKind context) {
  // An empty value means that an earlier step failed. It is passed on as empty, which lets callers
  // chain the steps and check once at the end.
  if (!value)
    return {};
  if (isScalarBoolSIMD(value.getTypeInfo()))
    return convertToType(value, node, context);
  UValue current = value;
  // `__mlir_bool__` is looked for first, so a type that offers both methods is not sent through
  // `__bool__`.
  if (!session->typeHasMember(value.getTypeInfo(), "__mlir_bool__",
                              node->getLoc())) {
    // From here on `current`, not `value`, is the thing being tested: its type may differ from the
    // operand's. It is checked at once because its type is queried below.
    current = callMethod(*this, "__bool__", current, node, context);
    if (!current)
      return {};
  }
  // A compile-time `Bool` is reduced to the boolean it holds, so that
  // `comptime if` needs no call.
  mlir::Type boolType =
      session->lookupPreludeType("Bool", owner, node->getLoc());
  // Both tests matter: a run-time `Bool` holds no attribute to open, and a constant of another
  // type could have a field of the same name with its own meaning. The result of `__bool__` above
  // can take this shortcut too. If the field is not found, for example because the value is still
  // a symbolic expression, control falls through to the `__mlir_bool__` call.
  if (current.is(UValue::Param) &&
      typesAreEquivalent(current.getTypeInfo(), boolType))
    if (mlir::TypedAttr field =
            getStructConstantField(current.getAttr(), "_mlir_value"))
      return convertToType(UValue::param(field), node, context);
  UValue result = expandBuiltinSugar(
      callMethod(*this, "__mlir_bool__", current, node, context));
  return convertToType(result, node, context);
}

// Unlike convertToCondition there is no intermediate method to try: a value either has the MLIR
// index type already and comes back unchanged, or its type must provide `__mlir_index__`.
UValue ExprEmitter::convertToIndex(const UValue &value, const ASTNode *node,
                                   ExprContextKind context) {
  // Overload sets and initializers are ruled out before the type is asked for, and go on to the
  // method call instead. The cast tolerates a null type, which then counts as not being an index.
  if (value && !value.is(UValue::OverloadSet) &&
      !value.is(UValue::Initializer) &&
      llvm::isa_and_nonnull<mlir::IndexType>(value.getTypeInfo()))
    return value;
  if (!value)
    return {};
  return expandBuiltinSugar(
      callMethod(*this, "__mlir_index__", value, node, context));
}

// Emits the expression, settles its type, then converts it. The middle step has to come before the
// conversion, which chooses its route by the type of the value. An empty result is the sign of
// failure.
UValue V::ZADO::emitBooleanCondition(ExprEmitter &emitter,
                                     const ASTNode *node,
                                     ExprContextKind context) {
  UValue value = emitter.resolveToType(emitter.emitExpr(node, context), node,
                                       context);
  return emitter.convertToCondition(value, node, context);
}

// The index counterpart of emitBooleanCondition, with the same order: the type is settled before
// convertToIndex looks at it.
UValue ExprEmitter::emitExprAsIndex(const ASTNode *node,
                                    ExprContextKind context) {
  UValue value = resolveToType(emitExpr(node, context), node, context);
  return convertToIndex(value, node, context);
}

// Builds a library `Bool` around a compile-time boolean. The destination is used up on both paths,
// finalized when the lookup fails and moved into the call otherwise, so the caller must not emit
// into \p dest afterwards.
UValue ExprEmitter::wrapInBool(mlir::TypedAttr value, const ASTNode *node,
                               LValue &dest) {
  mlir::Type boolType =
      session->lookupPreludeType("Bool", owner, node->getLoc());
  // The lookup has said why there is no `Bool`.
  if (isTypeCheckErrorType(boolType)) {
    // The constructor call that would have taken over the destination is not reached on this path,
    // so it is closed here.
    dest.finalize(*this);
    return {};
  }
  // A null attribute becomes an empty operand, not a parameter value wrapped around null.
  UValue operand = value ? UValue::param(value) : UValue();
  // The call counts as an implicit conversion, whereas wrapIndexInIntForDest below makes an
  // explicit type call; the two are not interchangeable for overload choice.
  CallOperands operands(CallKind::ImplicitConvert, node, std::move(dest),
                        {{operand, node}});
  return emitConstructorCall(*this, boolType, operands);
}

// For callers that want the value itself: the local destination has no type and carries the
// emitter's own context.
UValue ExprEmitter::wrapInBoolNoDest(mlir::TypedAttr value,
                                     const ASTNode *node) {
  LValue dest(contextKind);
  return wrapInBool(value, node, dest);
}

// Builds a library `Int` around an MLIR index value. As in wrapInBool, \p dest is used up whether
// or not this succeeds.
UValue V::ZADO::wrapIndexInIntForDest(ExprEmitter &emitter,
                                      const UValue &value,
                                      const ASTNode *node, LValue &dest) {
  ParserSession &session = emitter.getSession();
  mlir::Type intType =
      session.lookupPreludeType("Int", emitter.getOwner(), node->getLoc());
  if (isTypeCheckErrorType(intType)) {
    dest.finalize(emitter);
    return {};
  }
  CallOperands operands(CallKind::TypeCall, node, std::move(dest));
  // The keyword spells out which constructor is meant. The library's `Int` must go on accepting an
  // argument named `mlir_value`, or this call finds no match.
  operands.addOperand(
      mlir::StringAttr::get(emitter.getContext(), "mlir_value"), value, node,
      PassKind::Keyword);
  return emitConstructorCall(emitter, intType, operands);
}

// The same construction for callers without a destination; the local one is spent by the call, and
// the `Int` comes back as the result.
UValue V::ZADO::wrapIndexInInt(ExprEmitter &emitter, const UValue &value,
                               const ASTNode *node, ExprContextKind context) {
  LValue dest(context, PatternMode::None);
  return wrapIndexInIntForDest(emitter, value, node, dest);
}

//===----------------------------------------------------------------------===//
// What statements need of the emitter
//===----------------------------------------------------------------------===//

/// Where the implicit locals of a function body are declared: the start of
/// the enclosing function's body.
static std::optional<mlir::OpBuilder> getHoistingBuilder(DeclNode *scope) {
  // Each test guards the next: there may be no enclosing function, the function may have no
  // operation yet, and the operation may have no region or one without blocks, in which case there
  // is no front block to take.
  DeclNode *function = findEnclosingFnDecl(scope);
  mlir::Operation *op = function ? function->getOp() : nullptr;
  if (!op || op->getNumRegions() == 0 || op->getRegion(0).empty())
    return std::nullopt;
  // The entry block dominates the rest of the body, so a local declared there can be reached from
  // a nested statement. Each call makes a new builder at the very start of the block, which puts
  // later declarations in front of earlier ones.
  return mlir::OpBuilder::atBlockBegin(&op->getRegion(0).front());
}

namespace {
// Adapts the statement parser's requests to the emitter. Hooks that produce IR build a short-lived
// ExprEmitter over the caller's builder, with a second builder for implicit locals; compile-time
// hooks use an emitter without a builder; the rest forward to free functions. The class has no
// fields, and one instance serves all callers, so state added here would be shared between them.
class EmitterLowering final : public ExpressionLowering {
public:
  // Returns the register to branch on and, if the condition is a compile-time constant, its truth
  // as well. For `while True` the constant is set to true; for a parameter that does not reduce to
  // a constant, the field keeps its default while the value is still filled in.
  mlir::FailureOr<Condition> emitCondition(mlir::OpBuilder &builder,
                                           DeclNode *scope,
                                           const ASTNode *condition) override {
    constexpr ExprContextKind context = ExprContextKind::InBooleanCondition;
    // A walrus in the condition declares a new name as '=' does, in the
    // enclosing function's body.
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    UValue value = emitBooleanCondition(emitter, condition, context);
    if (!value)
      return mlir::failure();
    Condition result;
    // Sugar is stripped first, so that an alias of a constant counts as that constant.
    if (value.is(UValue::Param))
      if (auto constant = llvm::dyn_cast<SIMDAttr>(
              stripSugarAttr(value.getAttr(), /*aliasesOnly=*/false)))
        result.constant = constant.isOne();
    // The register is made even when the constant is known, so a successful result has a value to
    // branch on in either case.
    result.value = emitter.loadIntoRegister(value, condition, context);
    if (!result.value)
      return mlir::failure();
    return result;
  }

  // Has three outcomes: failure when the condition could not be emitted, success with a null
  // attribute when it is not a compile-time value, and success with the attribute. A caller must
  // therefore test the attribute for null after testing for failure.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateComptimeCondition(DeclNode *scope,
                            const ASTNode *condition) override {
    constexpr ExprContextKind context = ExprContextKind::InComptimeIfCondition;
    ExprEmitter emitter = ExprEmitter::withoutBuilder(scope, context);
    UValue value = emitBooleanCondition(emitter, condition, context);
    if (!value)
      return mlir::failure();
    if (!value.is(UValue::Param))
      return mlir::TypedAttr();
    return value.getAttr();
  }

  // Returns the type of the value the statement drops, by which the caller can judge whether it
  // was ignored; a null type stands for a failed expression.
  mlir::Type emitExpressionStatement(mlir::OpBuilder &builder,
                                     DeclNode *scope,
                                     const ASTNode *expr) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    UValue value =
        emitter.emitExpr(expr, ExprContextKind::InExpressionStatement);
    if (!value)
      return {};
    // Naming a variable reads it, even when its value is then dropped: the
    // statement warns that the value is unused, and what was assigned to
    // the variable before it was read by it.
    ExprKind kind = expr->getKind();
    // A bare `x`, `a.b` or `self` counts as naming a variable; the result of a call such as `f()`
    // does not.
    bool named = kind == ExprKind::DeclRef || kind == ExprKind::AttributeRef ||
                 kind == ExprKind::SelfLiteral;
    // The use is recorded for values that have an address of LIT reference type; a named value
    // without one, such as a compile-time constant, has nothing to mark.
    if (mlir::Value memory = value.getMemoryValueOrNull();
        named && memory && emitter.hasIRBuilder() &&
        llvm::isa<LIT::RefType>(memory.getType()))
      LIT::OwnershipUseOp::create(builder,
                                  emitter.getSession().getLoc(expr->getLoc()),
                                  memory);
    // An unresolved value has no settled type, so the type of its candidate is reported instead.
    return value.isUnresolved() ? value.getTypeOrCandidateType()
                                : value.getTypeInfo();
  }

  mlir::LogicalResult emitAssert(mlir::OpBuilder &builder, DeclNode *scope,
                                 const ASTNode *condition,
                                 const ASTNode *message,
                                 llvm::SMLoc keyword) override {
    return emitAssertStatement(builder, scope, condition, message, keyword);
  }

  mlir::LogicalResult emitReturn(mlir::OpBuilder &builder, DeclNode *scope,
                                 const ASTNode *operand,
                                 llvm::SMLoc keyword) override {
    return emitReturnStatement(builder, scope, operand, keyword);
  }

  mlir::FailureOr<mlir::Value> getErrorDestination(mlir::OpBuilder &builder,
                                                   DeclNode *,
                                                   llvm::SMLoc) override {
    // The qualification is needed: inside the class the bare name finds this method, which hides
    // the free function. The same holds for emitRaisedValue below.
    return V::ZADO::getErrorDestination(builder);
  }

  mlir::LogicalResult emitRaisedValue(mlir::OpBuilder &builder,
                                      DeclNode *scope, const ASTNode *value,
                                      mlir::Value destination) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    return V::ZADO::emitRaisedValue(emitter, value, destination);
  }

  mlir::LogicalResult passError(mlir::OpBuilder &builder, DeclNode *scope,
                                mlir::Value error, mlir::Value destination,
                                llvm::SMLoc loc) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    // The node has no value and exists to carry the location. It lives on the stack for the length
    // of this call, so nothing that receives its address may keep it.
    SyntheticExpr node(UValue(), LocRange(loc, loc));
    return passErrorOn(emitter, error, destination, &node);
  }

  mlir::LogicalResult emitDebuggerRaiseHook(mlir::OpBuilder &builder,
                                            DeclNode *scope,
                                            llvm::SMLoc loc) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    return emitRaiseHookCall(emitter, loc);
  }

  mlir::Type lookupPreludeType(DeclNode *scope, llvm::StringRef name,
                               llvm::SMLoc loc) override {
    return scope->getSession().lookupPreludeType(name, scope, loc);
  }

  mlir::LogicalResult emitIterator(mlir::OpBuilder &builder, DeclNode *scope,
                                   const ASTNode *iterable,
                                   mlir::Value iterVar) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    return emitForIterator(emitter, iterable, iterVar);
  }

  // Flattens a nested answer. A failed outer result stays a failure, an empty optional becomes
  // Missing, and a held true or false becomes Raising or NonRaising.
  mlir::FailureOr<IteratorNext> resolveIteratorNext(DeclNode *scope,
                                                    mlir::Type iteratorType,
                                                    llvm::SMLoc loc) override {
    ExprEmitter emitter =
        ExprEmitter::withoutBuilder(scope, ExprContextKind::InForIterator);
    SyntheticExpr node(UValue(), LocRange(loc, loc));
    mlir::FailureOr<std::optional<bool>> raising =
        isIteratorNextRaising(emitter, iteratorType, &node);
    if (failed(raising))
      return mlir::failure();
    // This tests whether the optional is empty, not what it holds: an optional holding false
    // passes on to the next line, where the second dereference reads the boolean.
    if (!*raising)
      return IteratorNext::Missing;
    return **raising ? IteratorNext::Raising : IteratorNext::NonRaising;
  }

  mlir::FailureOr<mlir::Value> emitHasNext(mlir::OpBuilder &builder,
                                           DeclNode *scope,
                                           mlir::Value iterVar,
                                           llvm::SMLoc loc) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    SyntheticExpr node(UValue(), LocRange(loc, loc));
    mlir::Value hasNext = emitIteratorHasNext(emitter, iterVar, &node);
    // A null value has to be turned into a failure explicitly; returned as it is, it would count
    // as a success that holds a null value.
    if (!hasNext)
      return mlir::failure();
    return hasNext;
  }

  mlir::LogicalResult
  emitNext(mlir::OpBuilder &builder, DeclNode *scope, mlir::Value iterVar,
           const ASTNode *targets,
           llvm::function_ref<void(mlir::OpBuilder &)> onError,
           mlir::Location loc) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    // The presence of the callback selects the raising form, and nothing here checks that choice
    // against resolveIteratorNext, so the caller has to keep the two in step. The location is used
    // by the raising form alone.
    if (onError)
      return emitRaisingIteratorNext(emitter, iterVar, targets, onError, loc);
    return emitIteratorNext(emitter, iterVar, targets);
  }

  bool typeHasMember(DeclNode *scope, mlir::Type type, llvm::StringRef name,
                     llvm::SMLoc loc) override {
    return scope->getSession().typeHasMember(type, name, loc);
  }

  // Evaluates the value completely before any target is bound, so a value that fails leaves the
  // targets untouched.
  mlir::LogicalResult bindComptimeTargets(DeclNode *scope,
                                          const ASTNode *targets,
                                          const ASTNode *value) override {
    ExprEmitter emitter = ExprEmitter::withoutBuilder(
        scope, ExprContextKind::InComptimeInitializer);
    mlir::TypedAttr attr = emitter.emitExprAsComptimeValue(
        value, ExprContextKind::InComptimeInitializer);
    if (!attr)
      return mlir::failure();
    // The boolean result is turned into a LogicalResult: false becomes failure.
    return mlir::success(emitComptimeDeclTarget(targets, attr, emitter));
  }

  mlir::FailureOr<Assertion> evaluateAssertion(DeclNode *scope,
                                               const ASTNode *condition,
                                               const ASTNode *message) override {
    return evaluateComptimeAssertion(scope, condition, message);
  }

  mlir::FailureOr<mlir::TypedAttr>
  evaluateComptimeIterator(DeclNode *scope, const ASTNode *iterable) override {
    return evaluateComptimeForIterator(scope, iterable);
  }

  mlir::TypedAttr instantiateLoopStub(DeclNode *scope, llvm::StringRef name,
                                      mlir::Type iteratorType,
                                      llvm::SMLoc loc) override {
    return instantiateComptimeLoopStub(scope, name, iteratorType, loc);
  }

  mlir::FailureOr<mlir::TypedAttr> callLoopStub(DeclNode *scope,
                                                mlir::TypedAttr stub,
                                                mlir::TypedAttr iterator,
                                                bool asCondition,
                                                llvm::SMLoc loc) override {
    return callComptimeLoopStub(scope, stub, iterator, asCondition, loc);
  }

  // Does the second half of bindComptimeTargets for a value that has already been evaluated, in
  // the context of a loop's iterator and not of an initializer.
  mlir::LogicalResult bindComptimeValue(DeclNode *scope,
                                        const ASTNode *targets,
                                        mlir::TypedAttr value) override {
    ExprEmitter emitter =
        ExprEmitter::withoutBuilder(scope, ExprContextKind::InForIterator);
    return mlir::success(emitComptimeDeclTarget(targets, value, emitter));
  }

  mlir::LogicalResult emitContextManager(mlir::OpBuilder &builder,
                                         DeclNode *scope,
                                         const ASTNode *manager,
                                         mlir::Value variable) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    return emitWithContextManager(emitter, manager, variable);
  }

  std::optional<ManagerMethod>
  resolveManagerMethod(DeclNode *scope, mlir::Type managerType,
                       llvm::StringRef name, bool withError,
                       llvm::SMLoc loc) override {
    return resolveWithManagerMethod(scope, managerType, name, withError, loc);
  }

  mlir::FailureOr<mlir::Value> emitEnter(mlir::OpBuilder &builder,
                                         DeclNode *scope, mlir::Value variable,
                                         bool handOver, const ASTNode *target,
                                         llvm::SMLoc loc) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    return emitWithEnter(emitter, variable, handOver, target, loc);
  }

  mlir::FailureOr<mlir::Value> emitExit(mlir::OpBuilder &builder,
                                        DeclNode *scope, mlir::Value variable,
                                        bool handOver, mlir::Value error,
                                        llvm::SMLoc loc) override {
    ExprEmitter emitter(scope, builder, getHoistingBuilder(scope));
    return emitWithExit(emitter, variable, handOver, error, loc);
  }

  // Emits nothing and cannot fail, which is why the builder, scope and location go unused.
  mlir::FailureOr<mlir::Value> takeOwnedValue(mlir::OpBuilder &, DeclNode *,
                                              mlir::Value value,
                                              mlir::Location) override {
    // The enter result is already an owned value of the statement.
    return value;
  }

  // Describes what holds inside one branch of a compile-time condition. For a condition `c` the
  // constraint is `c`, or `not c` when \p negate is set.
  mlir::Attribute makeBranchConstraint(mlir::TypedAttr condition,
                                       mlir::Location loc,
                                       bool negate) override {
    // Normalizing comes before negating, so the constraints of two opposite branches are built on
    // the same proposition and differ by the outer `not`.
    mlir::TypedAttr proposition = normalizeConstraintProposition(condition);
    if (negate)
      proposition = ParamOperatorAttr::getNot(proposition);
    return ConstraintAttr::get(loc.getContext(), proposition, loc);
  }
};
} // namespace

ExpressionLowering &V::ZADO::getEmitterExpressionLowering() {
  // Constructed on the first call and kept until the program ends, so the returned reference may
  // be stored; callers do not own it.
  static EmitterLowering lowering;
  return lowering;
}
