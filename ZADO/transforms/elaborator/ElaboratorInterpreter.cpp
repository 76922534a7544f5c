//===- ElaboratorInterpreter.cpp - Evaluating in a task's scope -----------===//
//
// Parameter values inside an instance's body are evaluated by substituting
// the scope's bindings; checks that fail while a value is substituted report
// their message here, and the message becomes the error of the evaluation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADOBinding.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

ElaboratorInterpreter::ElaboratorInterpreter(Elaborator &elaborator,
                                             ElaborationTask &task)
    : ParamEvalContext(elaborator.module), elaborator(elaborator), task(task),
      location(UnknownLoc::get(elaborator.getContext())) {}

ElaboratorInterpreter::ElaboratorInterpreter(const ElaboratorInterpreter &other)
    : ParamEvalContext(other), elaborator(other.elaborator), task(other.task),
      bindings(other.bindings), memo(other.memo), location(other.location) {}

bool ElaboratorInterpreter::bindParam(ParamDeclAttr decl, TypedAttr value) {
  TypedAttr &bound = bindings[decl.getName()];
  if (bound == value)
    return false;
  bound = value;
  // Kept substitutions may have read the old binding.
  if (memo)
    memo->clear();
  return true;
}

void ElaboratorInterpreter::reportError(const llvm::Twine &message) {
  // A later message replaces an earlier one: the last check that failed is
  // the one closest to the value.
  capturedMessage = message.str();
}

Operation *ElaboratorInterpreter::lookupGenerator(SymbolRefAttr symbol) {
  Operation *op = elaborator.lookupSymbol(symbol.getRootReference());
  return isa_and_nonnull<GeneratorOp>(op) ? op : nullptr;
}

TargetInfoAttr ElaboratorInterpreter::getTargetInfo() {
  return elaborator.getTargetInfo();
}

template <typename T>
EvalResult<T> ElaboratorInterpreter::evaluate(
    Location loc, llvm::function_ref<T(ParamBinder &)> substitute) {
  location = loc;
  capturedMessage.reset();
  capturedError.reset();
  waiting = false;
  ParamBinder binder;
  for (auto [name, value] : bindings)
    binder.bindName(name, value);
  binder.setEvaluator(this);
  if (memo)
    binder.setMemo(std::move(*memo));
  T result = substitute(binder);
  // A failed evaluation may have kept a part it could not evaluate as it
  // stood; the next one starts afresh.
  if (memo)
    *memo = capturedError || capturedMessage ? ParamBinder::Memo()
                                             : binder.takeMemo();
  if (capturedError)
    return std::move(*capturedError);
  if (capturedMessage)
    return ElaborationError(loc, ErrorOrSuccess(*capturedMessage));
  if (waiting)
    return T();
  if (!result)
    return ElaborationError(loc, "parameter value cannot be made concrete");
  return result;
}

// What no substitution can change is its own concrete value, as the
// binder would find: it is taken without setting up a binder of the scope's
// bindings, and no hook of the evaluation could have run for it.
AttrResult ElaboratorInterpreter::concretizeAttr(Location loc, Attribute attr) {
  if (!attr || elaborator.getScratch(task).leavesAlone(attr))
    return attr;
  return evaluate<Attribute>(
      loc, [&](ParamBinder &binder) { return binder.substituteAttr(attr, 0); });
}

TypeResult ElaboratorInterpreter::concretizeType(Location loc, Type type) {
  if (type && elaborator.getScratch(task).leavesAlone(type))
    return type;
  return evaluate<Type>(
      loc, [&](ParamBinder &binder) { return binder.substituteType(type, 0); });
}

// Handlers outside this file evaluate their own steps in a scope's bindings.
template EvalResult<Attribute> ElaboratorInterpreter::evaluate<Attribute>(
    Location, llvm::function_ref<Attribute(ParamBinder &)>);
