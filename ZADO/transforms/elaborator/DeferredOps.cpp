//===- DeferredOps.cpp - Building operations that waited for parameters ---===//
//
// Inline MLIR whose attributes depend on parameter values is kept as a
// `zado.deferred` until its instance is elaborated. Then its attributes are
// evaluated, deferred wrappers unwrapped and attributes spelled out as text
// parsed, and the real operation is built, checked by MLIR's verifier and put
// in its place. Diagnostics of these steps are collected on this thread and
// reported as the elaboration's error, never shown on their own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADOElaborationOps.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/support/ir/MLIRText.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Verifier.h"


using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// \p attr with its deferred wrappers unwrapped and its spelled attributes
/// parsed; null when a spelling is no attribute (the parser's diagnostic
/// went to the context).
Attribute materializeDeferredAttrs(Attribute attr) {
  AttrTypeReplacer unwrap;
  unwrap.addReplacement(
      [](DeferredAttr deferred) -> std::pair<Attribute, WalkResult> {
        Attribute value = deferred.getAttr();
        while (auto nested = dyn_cast_or_null<DeferredAttr>(value))
          value = nested.getAttr();
        return {value, WalkResult::advance()};
      });
  attr = unwrap.replace(attr);

  bool failed = false;
  AttrTypeReplacer build;
  build.addReplacement(
      [&](AttrCtorDeferredAttr pieces) -> std::pair<Attribute, WalkResult> {
        std::string text = spellDeferredPieces(pieces);
        if (std::optional<std::string> refused = checkMLIRTextForParser(text)) {
          mlir::emitError(UnknownLoc::get(pieces.getContext())) << *refused;
          failed = true;
          return {pieces, WalkResult::interrupt()};
        }
        size_t numRead = 0;
        Attribute parsed =
            parseAttribute(text, pieces.getContext(), Type(), &numRead);
        if (!parsed) {
          failed = true;
          return {pieces, WalkResult::interrupt()};
        }
        return {parsed, WalkResult::advance()};
      });
  attr = build.replace(attr);
  return failed ? Attribute() : attr;
}
} // namespace

StepResult Elaborator::elaborateDeferredOp(ElaborationTask &task,
                                           DeferredOp op) {
  ElaboratorInterpreter &env = task.frames.back()->env;
  Location loc = op.getLoc();
  auto fail = [&](const llvm::Twine &message) {
    task.reportError(ElaborationError(loc, ErrorOrSuccess(message)));
    return StepResult::Stop;
  };

  AttrResult attrs = env.concretizeAttr(loc, op.getOpAttrsAttr());
  if (std::optional<StepResult> step = checkEvaluation(task, attrs))
    return *step;
  AttrResult properties = env.concretizeAttr(loc, op.getOpPropertiesAttr());
  if (op.getOpPropertiesAttr())
    if (std::optional<StepResult> step = checkEvaluation(task, properties))
      return *step;
  // The result types come first, so that a value still waited for leaves
  // nothing half built behind.
  SmallVector<Type> resultTypes;
  if (std::optional<StepResult> step =
          concretizeTypes(task, loc, op.getResultTypes(), resultTypes))
    return *step;

  DiagnosticCollector diagnostics(getContext(), /*thisThreadOnly=*/true);
  auto lastDiagnostic = [&] {
    return diagnostics.getLast() ? *diagnostics.getLast() : std::string();
  };
  auto dict = dyn_cast_or_null<DictionaryAttr>(
      materializeDeferredAttrs(attrs.value));
  Attribute props;
  if (properties.value)
    props = materializeDeferredAttrs(properties.value);
  if (diagnostics.getLast() || !dict || (properties.value && !props))
    return fail("invalid MLIR attribute: " + lastDiagnostic());

  StringRef name = op.getOpName();
  OperationState state(loc, name);
  state.addOperands(op.getOperands());
  state.addTypes(resultTypes);
  state.addAttributes(dict.getValue());
  OpBuilder builder(op);
  Operation *built = builder.create(state);
  if (props && mlir::failed(built->setPropertiesFromAttribute(props, [&] {
        return built->emitError();
      }))) {
    built->erase();
    return fail("failed to set properties on '" + name + "'");
  }
  if (mlir::failed(mlir::verify(built))) {
    std::string message = "MLIR verification error: " + lastDiagnostic();
    built->erase();
    return fail(message);
  }
  if (std::optional<RegisteredOperationName> registered =
          built->getRegisteredInfo()) {
    ArrayRef<StringAttr> known = registered->getAttributeNames();
    for (NamedAttribute attr : dict)
      if (!llvm::is_contained(known, attr.getName())) {
        built->erase();
        return fail("unexpected attribute '" + attr.getName().getValue() +
                    "' on operation");
      }
  }
  op->replaceAllUsesWith(built->getResults());
  op.erase();
  return StepResult::Next;
}
