//===- ParametricInterpreter.cpp - Running generator bodies directly ------===//
//
// The interpreter keeps the bindings of the regions it runs as evaluation
// scopes of the elaborator, so that a substituted attribute is evaluated
// exactly as the elaborator evaluates the attributes of an instance's body.
// A call opens a parameter frame; scopes entered inside it see only the
// bindings made at the same call level. Compile-time calls made by the code
// it runs go through the elaborator's compile-time call cache and run in a
// nested interpreter whose depth continues this one's.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/ParametricElaborator.h"

#include "ZADO/interpreter/InterpreterEngine.h"

#include "mlir/IR/SymbolTable.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

ParametricInterpreter::ParametricInterpreter(ParametricElaborator &elaborator,
                                             ElaborationTask &task,
                                             uint64_t baseDepth, unsigned nesting)
    : ParamFrameInterpreter(std::numeric_limits<uint32_t>::max(),
                            elaborator.getContext(), elaborator.getTargetInfo()),
      elaborator(elaborator), task(task), baseDepth(baseDepth), nesting(nesting),
      location(UnknownLoc::get(elaborator.getContext())) {}

std::optional<ElaborationError> ParametricInterpreter::takeSubstitutionError() {
  std::optional<ElaborationError> error = std::move(substitutionError);
  substitutionError.reset();
  return error;
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

Region *ParametricInterpreter::lookupFunction(SymbolRefAttr callee) {
  std::optional<ParametricElaborator::CalleeBody> found =
      elaborator.lookupCalleeBody(callee.getRootReference());
  // The compiled form of a call has no way to bind a generator's values.
  if (!found || isa<GeneratorOpInterface>(found->op))
    return nullptr;
  return found->body;
}

InterpretResult ParametricInterpreter::enterFunction(Region &body,
                                                     ArrayRef<Attribute> arguments) {
  uint32_t maxDepth = elaborator.getPassOptions().razDepth;
  if (baseDepth + getDepth() > maxDepth)
    return InterpretResult::failure(
        body.getParentOp()->getLoc(),
        ErrorOrSuccess(llvm::Twine("interpreter is ") +
                       llvm::Twine(uint64_t(maxDepth) + 1) +
                       " levels deep - infinite recursion?"));
  return FrameInterpreterImpl::enterFunction(body, arguments);
}

ErrorOr<ResolvedCallee> ParametricInterpreter::resolveCallee(SymbolRefAttr callee) {
  std::optional<ParametricElaborator::CalleeBody> found =
      elaborator.lookupCalleeBody(callee.getRootReference());
  if (!found)
    return ErrorOrSuccess(llvm::Twine("cannot find callee '") +
                          callee.getRootReference().getValue() + "'");
  if (found->instanceParams)
    return ErrorOrSuccess(llvm::Twine("'") + callee.getRootReference().getValue() +
                          "' is still being elaborated and cannot be called at "
                          "compile time");
  if (isa<GeneratorOpInterface>(found->op))
    return ResolvedCallee{found->body, found->op};
  return ResolvedCallee{found->body, nullptr};
}

ErrorOr<Type> ParametricInterpreter::getFuncTypeOfGenerator(SymbolRefAttr callee) {
  std::optional<ParametricElaborator::CalleeBody> found =
      elaborator.lookupCalleeBody(callee.getRootReference());
  if (found)
    if (auto function = dyn_cast<FuncInterface>(found->op))
      return function.getFuncTypeGenerator().getGeneratedType();
  return ErrorOrSuccess::staticError("cannot find FuncTypeGeneratorType");
}

InterpreterErrorOr<TypedAttr>
ParametricInterpreter::runNested(TypedAttr callee, ArrayRef<Attribute> paramValues,
                                 Location loc, ArrayRef<Attribute> arguments,
                                 bool resultSlot) {
  auto constant = resolveCalleeReference(substituteTypedAttr(callee));
  if (!constant)
    return InterpreterError(loc, ErrorOrSuccess::staticError("cannot find callee"));
  std::optional<ParametricElaborator::CalleeBody> found =
      elaborator.lookupCalleeBody(constant.getSymbol().getRootReference());
  if (!found)
    return InterpreterError(
        loc, ErrorOrSuccess(llvm::Twine("cannot find callee '") +
                            constant.getSymbol().getRootReference().getValue() +
                            "'"));
  SmallVector<Attribute> values(paramValues);
  if (found->instanceParams)
    values.assign(found->instanceParams.getValue().begin(),
                  found->instanceParams.getValue().end());
  AttrResult result = elaborator.runComptimeCall(
      task, loc, found->op, constant, values, arguments, resultSlot,
      baseDepth + getDepth(), nesting + 1);
  if (result.isError())
    return std::move(*result.error);
  if (!result.value)
    return InterpreterError(
        loc, ErrorOrSuccess::staticError("compile-time call gave no value"));
  return cast<TypedAttr>(result.value);
}

InterpreterErrorOr<TypedAttr>
ParametricInterpreter::evaluateCall(TypedAttr callee, ArrayRef<Attribute> paramValues,
                                    Location loc, ArrayRef<Attribute> arguments) {
  return runNested(callee, paramValues, loc, arguments, /*resultSlot=*/false);
}

InterpreterErrorOr<TypedAttr> ParametricInterpreter::evaluateCallWithResultSlot(
    TypedAttr callee, ArrayRef<Attribute> paramValues, Location loc,
    ArrayRef<Attribute> arguments) {
  return runNested(callee, paramValues, loc, arguments, /*resultSlot=*/true);
}

//===----------------------------------------------------------------------===//
// Parameters
//===----------------------------------------------------------------------===//

void ParametricInterpreter::leaveScopesFrom(size_t level) {
  while (!scopes.empty() && scopes.back().callLevel >= level)
    scopes.pop_back();
}

ElaboratorInterpreter &ParametricInterpreter::currentEnv() {
  size_t level = getCallLevel();
  if (scopes.empty() || scopes.back().callLevel != level) {
    scopes.emplace_back(nullptr, nullptr, level, ElaboratorInterpreter(elaborator, task));
    scopes.back().env.keepMemo();
  }
  return scopes.back().env;
}

void ParametricInterpreter::dumpParams() {
  if (scopes.empty() || scopes.back().callLevel != getCallLevel())
    return;
  for (auto [name, value] : scopes.back().env.getBindings())
    llvm::errs() << "[param name]: " << name << " value: " << value << "\n";
}

void ParametricInterpreter::beforeOperation(Operation *op) {
  location = op->getLoc();
  // The scope walk of a generator tells which of its operations use its
  // parameters; the others run as they are.
  const ParamScopeSummary *scope = nullptr;
  if (getDepth() != 0)
    if (Operation *callee = currentFrame().callee)
      scope = elaborator.getGeneratorScope(callee);
  substituteParams = !scope || isa<ParamOpInterface>(op) ||
                     scope->paramDependentOpSet.contains(op);
}

Attribute ParametricInterpreter::substituteAttr(Attribute attr) {
  if (!attr || !substituteParams)
    return attr;
  AttrResult result = currentEnv().concretizeAttr(location, attr);
  if (result.isError()) {
    if (!substitutionError)
      substitutionError = std::move(*result.error);
    return {};
  }
  return result.value;
}

Type ParametricInterpreter::substituteType(Type type) {
  if (!type || !substituteParams)
    return type;
  TypeResult result = currentEnv().concretizeType(location, type);
  if (result.isError()) {
    if (!substitutionError)
      substitutionError = std::move(*result.error);
    return {};
  }
  return result.value;
}

bool ParametricInterpreter::bindParam(Attribute paramDecl, Attribute value) {
  auto decl = cast<ParamDeclAttr>(paramDecl);
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  ElaboratorInterpreter &env = currentEnv();
  Scope &scope = scopes.back();
  bool rebound = env.isBound(decl);
  // The memo that matches the bindings the scope was entered with is the
  // one it had before its first change; that is the one to file.
  if (!scope.rebound && env.getBindings().lookup(decl.getName()) != typed) {
    scope.rebound = true;
    if (ParamBinder::Memo *memo = env.getMemo())
      scope.entryMemo = std::move(*memo);
  }
  env.bindParam(decl, typed);
  return rebound;
}

void ParametricInterpreter::enterScope(Operation *op, Region &region) {
  size_t level = getCallLevel();
  // A branch or loop body sees what its call level bound so far; a call's
  // body starts from nothing.
  if (!scopes.empty() && scopes.back().callLevel == level)
    scopes.emplace_back(op, &region, level, ElaboratorInterpreter(scopes.back().env));
  else
    scopes.emplace_back(op, &region, level, ElaboratorInterpreter(elaborator, task));
  Scope &scope = scopes.back();
  scope.env.keepMemo();

  // The values of the call level so far (its parameters, what its scopes
  // declared, the iterators of the loops around) decide the bindings the
  // region is entered with.
  scope.fileable = true;
  if (!paramFrames.empty()) {
    SmallVector<TypedAttr> values;
    for (const ParamGroup &group : paramFrames.back().groups)
      for (Attribute value : group.values) {
        auto typed = dyn_cast_or_null<TypedAttr>(value);
        scope.fileable = scope.fileable && typed;
        values.push_back(typed);
      }
    if (scope.fileable)
      scope.valueKey = ParameterExprArrayAttr::get(elaborator.getContext(), values);
  }
  ParamBinder::Memo &memo = *scope.env.getMemo();
  if (scope.fileable)
    if (std::optional<ParamBinder::Memo> cached =
            elaborator.lookupScopeMemo({scope.valueKey, &region})) {
      memo = std::move(*cached);
      scope.fromCache = true;
      return;
    }
  // A branch binds nothing by itself, so what its parent substituted
  // holds in it; a loop body's parent has just bound the iterator.
  if (!isa_and_nonnull<ParamIfOp>(op))
    memo.clear();
}

void ParametricInterpreter::leaveScope() {
  if (scopes.empty())
    return;
  Scope &scope = scopes.back();
  if (scope.fileable && scope.region && !scope.fromCache) {
    ParamBinder::Memo *memo = scope.rebound ? &scope.entryMemo : scope.env.getMemo();
    if (memo && !memo->empty())
      elaborator.recordScopeMemo({scope.valueKey, scope.region}, *memo);
  }
  scopes.pop_back();
}
