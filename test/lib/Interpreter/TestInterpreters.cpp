//===- TestInterpreters.cpp - Interpreters with a test owner --------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/SymbolTable.h"

using namespace mlir;
using namespace V;

// Finds function bodies in one module by symbol and gives two interpreters what they need from
// their owner: compiled programs for one, named parameter bindings for the other. Compiled
// programs are cached by region. Bindings live in a stack of scopes, each tagged with the call
// level at which it was entered; binding writes to the top scope, and substitution reads the
// scopes of the current level. A nested evaluation starts a fresh interpreter and must open its
// parameter frame before it enters a scope and binds.
Region *V::test::lookupTestFunction(Operation *module, SymbolRefAttr callee) {
  Operation *symbol = SymbolTable::lookupSymbolIn(module, callee);
  // An unknown name gives a null symbol, which the casts pass through, so it ends at the null
  // return just as a symbol of another kind does. A `func.func` declaration without a body gives
  // an empty region, not null.
  if (auto function = dyn_cast_or_null<func::FuncOp>(symbol))
    return &function.getBody();
  if (auto function = dyn_cast_or_null<ZADO::FunctionLike>(symbol))
    return function.getCallableRegion();
  if (auto generator = dyn_cast_or_null<ZADO::GeneratorOpInterface>(symbol))
    return &generator.getBodyRegion();
  return nullptr;
}

// The object passes itself as its own owner. The owner base is listed first and so is already
// built here, but `module` and `programs` are not, so the base constructor must not call back into
// them.
V::test::TestComptimeInterpreter::TestComptimeInterpreter(Operation *module,
                                                          TargetInfoAttr target)
    : ComptimeInterpreter(module->getContext(), target,
                          static_cast<ComptimeInterpreterOwner &>(*this)),
      module(module) {}

InterpreterErrorOr<const ComptimeProgram *>
V::test::TestComptimeInterpreter::getProgram(Region &body) {
  // The lookup inserts an empty slot and keeps a reference into the map, so nothing may add
  // another entry until the slot is filled.
  std::unique_ptr<ComptimeProgram> &program = programs[&body];
  if (!program) {
    auto compiled = compileComptimeProgram(body, getTarget());
    if (compiled.failed()) {
      // Drops the empty slot, so a failed body is not counted by getCompiledCount and a later call
      // tries it again.
      programs.erase(&body);
      return compiled.takeError();
    }
    program = std::move(*compiled);
  }
  // The program sits on the heap, so this pointer stays valid when the map grows.
  return program.get();
}

V::test::TestFrameInterpreter::TestFrameInterpreter(Operation *module,
                                                    uint32_t maxCallDepth,
                                                    TargetInfoAttr target)
    : ParamFrameInterpreter(maxCallDepth, module->getContext(), target),
      module(module) {}

//===----------------------------------------------------------------------===//
// Parameters of the test frame interpreter
//===----------------------------------------------------------------------===//

/// A binder of every name the scopes of the innermost call bind, inner
/// scopes last so that they win.
static ZADO::ParamBinder
makeBinder(ArrayRef<V::test::TestFrameInterpreter::Scope> scopes, size_t callLevel) {
  ZADO::ParamBinder binder;
  // Scopes of outer calls are skipped. With scopes at levels 1, 2, 2 and a call level of 2, only
  // the last two bind names.
  for (const auto &scope : scopes)
    if (scope.callLevel == callLevel)
      for (auto [name, value] : scope.names)
        binder.bindName(name, value);
  return binder;
}

void V::test::TestFrameInterpreter::leaveScopesFrom(size_t level) {
  // Stops at the first lower level, which relies on levels never falling from bottom to top.
  // Levels 0, 1, 2, 2 with `level` 2 leave 0, 1.
  while (!scopes.empty() && scopes.back().callLevel >= level)
    scopes.pop_back();
}

Type V::test::TestFrameInterpreter::substituteType(Type type) {
  if (scopes.empty())
    return type;
  // The binder is built anew for each substitution, so a rebound name takes effect at once.
  return makeBinder(scopes, getCallLevel()).substituteType(type, 0);
}

Attribute V::test::TestFrameInterpreter::substituteAttr(Attribute attr) {
  if (scopes.empty() || !attr)
    return attr;
  return makeBinder(scopes, getCallLevel()).substituteAttr(attr, 0);
}

// Returns true when a binding was replaced, false when one was added. Only the innermost scope is
// searched: if N is 1 in an outer scope, binding N to 2 in an inner one adds a shadowing entry and
// returns false, and N is 1 again after leaveScope.
bool V::test::TestFrameInterpreter::bindParam(Attribute paramDecl, Attribute value) {
  auto decl = cast<ZADO::ParamDeclAttr>(paramDecl);
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  // A binding made before any region was entered gets a scope with no operation or region.
  if (scopes.empty())
    scopes.push_back({nullptr, nullptr, getCallLevel(), {}});
  for (auto &[name, bound] : scopes.back().names) {
    if (name == decl.getName()) {
      bound = typed;
      return true;
    }
  }
  scopes.back().names.push_back({decl.getName(), typed});
  return false;
}

void V::test::TestFrameInterpreter::enterScope(Operation *op, Region &region) {
  scopes.push_back({op, &region, getCallLevel(), {}});
}

void V::test::TestFrameInterpreter::leaveScope() {
  if (!scopes.empty())
    scopes.pop_back();
}

ErrorOr<ResolvedCallee>
V::test::TestFrameInterpreter::resolveCallee(SymbolRefAttr callee) {
  // Generators come first because the result must carry the operation as well as its body:
  // runNested binds parameters from it.
  if (auto generator = dyn_cast_or_null<ZADO::GeneratorOpInterface>(
          SymbolTable::lookupSymbolIn(module, callee)))
    return ResolvedCallee{&generator.getBodyRegion(), generator};
  return FrameInterpreterImpl::resolveCallee(callee);
}

ErrorOr<Type> V::test::TestFrameInterpreter::getFuncTypeOfGenerator(SymbolRefAttr callee) {
  if (auto function = dyn_cast_or_null<ZADO::FuncInterface>(
          SymbolTable::lookupSymbolIn(module, callee)))
    return function.getFuncTypeGenerator().getGeneratedType();
  return ErrorOrSuccess::staticError("cannot find FuncTypeGeneratorType");
}

template <typename RunFn>
InterpreterErrorOr<TypedAttr>
V::test::TestFrameInterpreter::runNested(TypedAttr callee, ArrayRef<Attribute> paramValues,
                                         Location loc, RunFn run) {
  auto constant = dyn_cast_or_null<ZADO::SymbolConstantAttr>(callee);
  if (!constant)
    return InterpreterError(loc, ErrorOrSuccess::staticError("cannot find callee"));
  ErrorOr<ResolvedCallee> resolved = resolveCallee(constant.getSymbol());
  if (resolved.isError())
    return InterpreterError(loc, resolved.takeError());
  // The nested interpreter sees none of the caller's scopes and is given the full call depth
  // again.
  TestFrameInterpreter nested(module, getMaxCallDepth(), getTarget());
  // The frame is opened first because enterScope records the current call level; a scope entered
  // earlier would carry the old level and be hidden from substitution.
  nested.pushParamGroup(paramValues, /*newFrame=*/true, /*tag=*/nullptr);
  nested.enterScope(resolved->generator, *resolved->body);
  nested.bindGeneratorParams(resolved->generator, paramValues);
  return run(nested, *resolved->body);
}

InterpreterErrorOr<TypedAttr>
V::test::TestFrameInterpreter::evaluateCall(TypedAttr callee,
                                            ArrayRef<Attribute> paramValues, Location loc,
                                            ArrayRef<Attribute> arguments) {
  return runNested(
      callee, paramValues, loc,
      [&](TestFrameInterpreter &nested, Region &body) -> InterpreterErrorOr<TypedAttr> {
        // The qualified name is needed because the evaluateCall declared in this class hides the
        // base overload that takes a region.
        auto results = nested.InterpreterBase::evaluateCall(body, arguments);
        if (results.failed())
          return results.takeError();
        // No result, two results or a null one all end in this error, reported at the caller's
        // location.
        if (results->size() != 1 || !isa_and_nonnull<TypedAttr>(results->front()))
          return InterpreterError(loc, ErrorOrSuccess::staticError(
                                           "the callee gave no single value"));
        return cast<TypedAttr>(results->front());
      });
}

InterpreterErrorOr<TypedAttr> V::test::TestFrameInterpreter::evaluateCallWithResultSlot(
    TypedAttr callee, ArrayRef<Attribute> paramValues, Location loc,
    ArrayRef<Attribute> arguments) {
  return runNested(
      callee, paramValues, loc,
      [&](TestFrameInterpreter &nested, Region &body) -> InterpreterErrorOr<TypedAttr> {
        // Checked first because the result slot is read from the last argument of the entry block.
        if (body.empty() || body.front().getNumArguments() == 0)
          return InterpreterError(loc, ErrorOrSuccess::staticError(
                                           "internal error: region has no arguments"));
        Type pointerType = body.front().getArguments().back().getType();
        auto pointer = dyn_cast<ZADO::PointerType>(pointerType);
        if (!pointer)
          return InterpreterError(
              loc, ErrorOrSuccess::staticError(
                       "could not get result slot type size or alignment"));
        return nested.callIntoMemory(body, arguments, pointerType,
                                     pointer.getElementType());
      });
}
