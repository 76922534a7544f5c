//===- ComptimeEvaluation.cpp - Statements evaluated at compile time ------===//
//
// The expression side of the compile-time statements of a body: names bound
// to compile-time values (several at once, tuples taken apart), assertions,
// and the iterator, steps and targets of a `comptime for`, whose iteration
// the elaborator unrolls through the standard library's loop stubs.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/statements/ExpressionLowering.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Targets of compile-time declarations
//===----------------------------------------------------------------------===//

static bool bindComptimeTupleTarget(const TupleExpr *tuple,
                                    mlir::TypedAttr value,
                                    ExprEmitter &emitter);

// Walks a target pattern and its value together, handing tuples to bindComptimeTupleTarget, which
// calls back here for each element. False means that binding stopped. Names bound before that
// point stay declared, since nothing here undoes them.
bool V::ZADO::emitComptimeDeclTarget(const ASTNode *node,
                                     mlir::TypedAttr value,
                                     ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  switch (node->getKind()) {
  case ExprKind::DeclRef: {
    const auto *name = llvm::cast<DeclRefExpr>(node);
    // The declaration is created already resolved, with `value` as its value, so no later step has
    // to evaluate an initializer for the name.
    DeclNode *decl = session.getDeclResolver().createNamedResolvedDecl(
        nullptr, value, name->name, node->getLoc(), emitter.getOwner());
    ParserListener *listener = session.getListener();
    if (listener && listener->acceptsPosition(node->getLoc()))
      listener->onDeclaredName(decl, node->getLoc());
    return true;
  }
  // `_` accepts a value of any type and declares nothing, so no listener hears of it.
  case ExprKind::DiscardLiteral:
    return true;
  // Parentheses around one target change nothing: `(a)` binds just as `a` does. Only a Tuple node
  // takes the value apart.
  case ExprKind::Paren:
    return emitComptimeDeclTarget(llvm::cast<ParenExpr>(node)->subExpr, value,
                                  emitter);
  case ExprKind::Tuple:
    return bindComptimeTupleTarget(llvm::cast<TupleExpr>(node), value,
                                   emitter);
  default:
    session.emitError(node->getLoc(), "invalid comptime declaration: expected "
                                      "an identifier or '_'");
    return false;
  }
}

// Suffix for a counted noun in the diagnostics below: 1 gives "element", while 0 and 2 give
// "elements".
static const char *plural(size_t count) { return count == 1 ? "" : "s"; }

/// Takes the compile-time `Tuple` \p value apart into the elements of
/// \p tuple, each read through the tuple's subscript.
static bool bindComptimeTupleTarget(const TupleExpr *tuple,
                                    mlir::TypedAttr value,
                                    ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc loc = tuple->getLoc();
  // A null value leaves `type` null, which the check below rejects before anything reads the
  // type's parameters.
  mlir::Type type = value ? value.getType() : mlir::Type();
  mlir::Type tupleType =
      session.lookupPreludeType("Tuple", emitter.getOwner(), loc);
  // The lookup has said why there is no `Tuple`.
  if (isTypeCheckErrorType(tupleType))
    return false;
  // Both sides are reduced to their struct's self type because the looked-up `Tuple` has no
  // element types to compare with those of the value. The elements themselves are counted further
  // down.
  if (!type ||
      !typesAreEquivalent(getStructSelfType(type, session),
                          getStructSelfType(tupleType, session))) {
    ParserDiagnostic diagnostic = session.emitError(
        loc, "expected a tuple type to destructure, got ");
    diagnostic.appendType(type) << tuple->getSourceRange();
    return false;
  }
  // The struct's first parameter holds the list of element types. Its sugar is stripped
  // completely, since the cast needs the list itself and not an alias or other wrapper around it.
  llvm::ArrayRef<mlir::TypedAttr> structParams = getGeneratorOrStructInfo(type);
  auto elementTypes =
      structParams.empty()
          ? ParamListAttr()
          : llvm::dyn_cast<ParamListAttr>(
                stripSugarAttr(structParams.front(), /*aliasesOnly=*/false));
  size_t count = elementTypes ? elementTypes.getElements().size() : 0;
  size_t targets = tuple->elements.size();
  // The null test is needed besides the count: a missing list counts as 0 and would otherwise
  // match an empty target tuple. Three elements against the targets `a, b` give "of 3 elements
  // into 2 values".
  if (!elementTypes || count != targets) {
    ParserDiagnostic diagnostic =
        session.emitError(loc, "cannot unpack value of ");
    diagnostic.appendType(type)
        << " of " << count << " element" << plural(count) << " into "
        << targets << " value" << plural(targets) << tuple->getSourceRange();
    return false;
  }
  mlir::MLIRContext *context = session.getContext();
  LocRange range = tuple->getSourceRange();
  // Elements are bound from left to right, each by building and evaluating the equivalent of
  // `value[i]`. The synthetic nodes carry the target tuple's source range, so that errors in the
  // access point at the written targets.
  for (auto [i, element] : llvm::enumerate(tuple->elements)) {
    mlir::Type elementType = attrToType(elementTypes.getElements()[i]);
    // An element type that is itself an error gives the destination no type at all, so the read is
    // not checked against a type that has already failed.
    LValue dest = LValue::forType(isTypeCheckErrorType(elementType)
                                      ? mlir::Type()
                                      : elementType,
                                  ExprContextKind::InTupleElement);
    // The subscript is called as source code would call it, so the raw index constant is first
    // wrapped in the library's integer type.
    SyntheticExpr indexNode(
        UValue::param(mlir::IntegerAttr::get(mlir::IndexType::get(context),
                                             int64_t(i))),
        range);
    UValue index =
        wrapIndexInInt(emitter, indexNode.value, &indexNode,
                       ExprContextKind::InCallParameter);
    // No read will consume `dest` on this path, so it is finalized here before leaving. The same
    // holds below when the read gives no value.
    if (!index) {
      dest.finalize(emitter);
      return false;
    }
    SyntheticExpr indexValue(index, range);
    SyntheticExpr base(UValue::param(value), range);
    CallArgument argument{&indexValue, loc, PassKind::Positional, {}};
    SubscriptExpr access(&base, loc, argument, range.getEnd());
    UValue read =
        emitSubscriptAccess(&access, base.value, access.arguments, dest,
                            emitter);
    if (!read.is(UValue::Param)) {
      if (!read)
        dest.finalize(emitter);
      return false;
    }
    // Nested patterns recurse here: for `a, (b, c)`, the round with i = 1 passes the second
    // element's value on to be taken apart in turn.
    if (!emitComptimeDeclTarget(element, read.getAttr(), emitter))
      return false;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Assertions
//===----------------------------------------------------------------------===//

mlir::FailureOr<ExpressionLowering::Assertion>
V::ZADO::evaluateComptimeAssertion(DeclNode *scope, const ASTNode *condition,
                                   const ASTNode *message) {
  // Evaluates the condition and then the message, without deciding whether the condition holds: it
  // is handed back as an expression that may still be symbolic. Every successful return has set
  // both fields of the result.
  constexpr ExprContextKind context = ExprContextKind::InComptimeAssert;
  ParserSession &session = scope->getSession();
  ExprEmitter emitter = ExprEmitter::withoutBuilder(scope, context);
  UValue value = emitBooleanCondition(emitter, condition, context);
  if (!value)
    return mlir::failure();
  // Being convertible to a boolean is not enough. A condition whose value exists only at run time
  // is reported here, at the condition.
  if (!value.is(UValue::Param)) {
    emitter.emitDynamicValueError(condition);
    return mlir::failure();
  }
  ExpressionLowering::Assertion assertion;
  assertion.condition = value.getAttr();
  if (!message) {
    assertion.message = mlir::StringAttr::get(
        "", StringType::get(session.getContext()));
    return assertion;
  }
  ExprEmitter textEmitter = ExprEmitter::withoutBuilder(scope, context);
  UValue text = textEmitter.emitExprAndMaterialize(message, context);
  if (!text)
    return mlir::failure();
  // The text is known at compile time: a string, or a string literal,
  // whose type carries it.
  mlir::TypedAttr attr = text.is(UValue::Param) ? text.getAttr() : nullptr;
  // Sugar is stripped only to recognize the type; the message stored keeps the attribute as it was
  // evaluated.
  if (attr && llvm::isa<StringType>(stripSugarFromParamType(
                  attr.getType(), /*aliasesOnly=*/false))) {
    assertion.message = attr;
    return assertion;
  }
  // For a literal the text is taken from the type's single parameter, so this works even if the
  // value itself is not a compile-time constant. A type with more parameters, or with one that is
  // not a string, falls through to the general conversion.
  if (mlir::Type type = text.getTypeInfo()) {
    llvm::ArrayRef<mlir::TypedAttr> params = getGeneratorOrStructInfo(type);
    if (params.size() == 1 && params.front() &&
        llvm::isa<StringType>(stripSugarFromParamType(
            params.front().getType(), /*aliasesOnly=*/false))) {
      assertion.message = params.front();
      return assertion;
    }
  }
  // Any other text becomes a slice whose bytes are read when the
  // assertion fails.
  assertion.message =
      textEmitter.emitComptimeStringValue(text, message, context);
  if (!assertion.message)
    return mlir::failure();
  return assertion;
}

//===----------------------------------------------------------------------===//
// `comptime for`
//===----------------------------------------------------------------------===//

mlir::FailureOr<mlir::TypedAttr>
V::ZADO::evaluateComptimeForIterator(DeclNode *scope,
                                     const ASTNode *iterable) {
  // Evaluates the sequence, calls its `__iter__`, and requires the result to be a compile-time
  // value. The conformance check comes last because it needs the iterator's type, not the
  // sequence's.
  constexpr ExprContextKind context = ExprContextKind::InForIterator;
  ExprEmitter emitter = ExprEmitter::withoutBuilder(scope, context);
  UValue sequence = emitter.emitExprAndMaterialize(
      iterable, ExprContextKind::InComptimeForSequence);
  if (!sequence)
    return mlir::failure();
  // The sequence is the only operand, passed as `self`, so this is the call `iterable.__iter__()`.
  CallOperands operands(CallKind::MethodCall, iterable, LValue(context));
  operands.insertSelfOperand(sequence, iterable);
  UValue iterator = emitCallToNamedMember(emitter, "__iter__", operands);
  if (!iterator)
    return mlir::failure();
  // The iterator may have been produced in a form other than a parameter value, so it is converted
  // to one. Failure means that it depends on run-time state, which is reported at the iterable.
  mlir::TypedAttr value = emitter.probeConversion(iterator, iterable, context);
  if (!value) {
    emitter.emitDynamicValueError(iterable);
    return mlir::failure();
  }
  // The loop steps through what the library's loop functions accept; a
  // value they refuse is described in the source's terms, not through the
  // parameters of those functions.
  ParserSession &session = scope->getSession();
  llvm::SMLoc loc = iterable->getLoc();
  // If the trait cannot be found, the check is skipped and the iterator is returned as it is.
  if (DeclNode *trait = session.lookupBuiltinTraitIn(
          "std.builtin._stubs", "_ComptimeIterator", loc)) {
    auto traitOp = llvm::cast<LIT::TraitDeclOp>(trait->getOp());
    mlir::Type iteratorType = value.getType();
    // Only a definite refusal is an error. An answer left open, as a type that depends on
    // parameters may give, lets the loop through. The facts known in the scope are supplied so
    // that its constraints count.
    if (checkTypeConformsTo(iteratorType, traitOp.getTraitType(), session,
                            collectScopeFacts(scope)) ==
        ConformanceAnswer::DoesNotConform) {
      ParserDiagnostic diagnostic =
          session.emitError(loc, "'comptime for' cannot step through a value "
                                 "of type ");
      // Names the type of the sequence the user wrote, not that of the iterator `__iter__`
      // returned, which the source never mentions.
      appendType(diagnostic, sequence.getTypeInfo())
          << " at compile time; it steps through ranges and collections "
             "known at compile time, such as 'range(4)' or '[1, 2, 3]'"
          << iterable->getSourceRange();
      return mlir::failure();
    }
  }
  return value;
}

// Gives the loop function `name` for one iterator type, in a form that can be passed to
// callComptimeLoopStub as its stub. Failure is a null attribute here, not a FailureOr as in the
// neighbouring functions, so callers must test the result itself.
mlir::TypedAttr V::ZADO::instantiateComptimeLoopStub(DeclNode *scope,
                                                     llvm::StringRef name,
                                                     mlir::Type iteratorType,
                                                     llvm::SMLoc loc) {
  constexpr ExprContextKind context = ExprContextKind::InForIterator;
  ParserSession &session = scope->getSession();
  // One name may have several overloads. All of them go into the overload set, and the choice is
  // made once the iterator type is bound.
  llvm::SmallVector<DeclNode *, 4> stubs =
      session.lookupBuiltinFunctionIn("std.builtin._stubs", name, loc);
  if (stubs.empty())
    return {};
  ExprEmitter emitter = ExprEmitter::withoutBuilder(scope, context);
  // `name[IteratorType]`: the stub with its iterator type bound.
  auto *site = session.create<SyntheticExpr>(UValue(), LocRange(loc, loc));
  auto *typeValue = session.create<SyntheticExpr>(
      UValue::param(getTypeValueAttr(iteratorType)), LocRange(loc, loc));
  CallArgument argument{typeValue, loc, PassKind::Positional, {}};
  auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
      mlir::StringAttr::get(session.getContext(), name), stubs, scope, site);
  set->mode = 1;
  // Binding writes into the set's own fields, so it must come before the set is moved into the
  // resolution below.
  if (!bindParameterList(argument, emitter, set->paramBindings,
                         set->bindingMode))
    return {};
  // The destination has a context but no expected type, so the choice of overload gets no help
  // from it.
  LValue dest(context);
  UValue callee =
      emitter.resolveForDest(UValue::overloadSet(std::move(set)), site, dest);
  // An overload set that did not resolve to one function value is not a parameter value, and gives
  // null.
  if (!callee.is(UValue::Param))
    return {};
  mlir::TypedAttr function =
      stripSugarAttr(callee.getAttr(), /*aliasesOnly=*/false);
  auto generator = llvm::dyn_cast<GeneratorType>(
      stripSugarFromParamType(function.getType(), /*aliasesOnly=*/false));
  // The type of a function literal identifies the function by itself, so the symbol constant is
  // taken from the type. Any other callee is returned as its desugared value.
  if (generator && generator.isFuncLiteralGenerator())
    return generator.getFuncLiteralSymbolConstant();
  return function;
}

// Calls one loop function on the iterator's current value. With `asCondition` the result becomes a
// truth value; without it, the result is an element or other value that keeps its own type, apart
// from sugar.
mlir::FailureOr<mlir::TypedAttr>
V::ZADO::callComptimeLoopStub(DeclNode *scope, mlir::TypedAttr stub,
                              mlir::TypedAttr iterator, bool asCondition,
                              llvm::SMLoc loc) {
  constexpr ExprContextKind context = ExprContextKind::InForIterator;
  ExprEmitter emitter = ExprEmitter::withoutBuilder(scope, context);
  SyntheticExpr node(UValue(), LocRange(loc, loc));
  // The same synthetic node stands for the call and for its argument, so errors about either are
  // reported at `loc`.
  CallOperands operands(CallKind::IndirectCall, &node, LValue(context),
                        {{UValue::param(iterator), &node}});
  UValue result = emitIndirectCall(emitter, UValue::param(stub), operands);
  if (!result)
    return mlir::failure();
  // The conversion has to come before the result is turned into an attribute, because it is the
  // converted value that the caller must receive.
  if (asCondition) {
    result = emitter.convertToCondition(result, &node, context);
    if (!result)
      return mlir::failure();
  }
  mlir::TypedAttr value = emitter.probeConversion(result, &node, context);
  if (!value) {
    emitter.emitDynamicValueError(&node);
    return mlir::failure();
  }
  // The element's type is written as the iterator's `Element`; the loop
  // variable has the type that stands for, so that messages name it and
  // not the library's iterator.
  if (!asCondition) {
    mlir::Type elementType =
        stripSugarFromParamType(value.getType(), /*aliasesOnly=*/false);
    // The rebind changes only the type the value is seen at. It is skipped when stripping changed
    // nothing, and when the stripped type is still a parameter expression, which would give
    // messages no plainer name. An `Element` that stands for `Int` gives a value of type `Int`.
    if (elementType != value.getType() && !llvm::isa<ParamType>(elementType))
      value = ParamOperatorAttr::getWithType(POC::rebind, {value}, elementType);
  }
  return value;
}
