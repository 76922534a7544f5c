//===- ZADOEvalContext.cpp - Where parameter values are evaluated ---------===//
//
// The module-backed evaluation context: symbols are resolved through a
// symbol-table collection rooted at one scope, and applications of generators
// that carry an inlined form are evaluated by binding the generator's
// parameters into that form.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

using namespace mlir;

namespace V::ZADO {

ParamEvalContext::~ParamEvalContext() = default;

Operation *ParamEvalContext::lookupInScope(SymbolRefAttr symbol) {
  if (!scope || !symbolTables || !symbol)
    return nullptr;
  return symbolTables->lookupSymbolIn(scope, symbol);
}

/// The type generator reference behind a value: sugar removed, and a type
/// value looked through.
static TypedAttr getTypeGeneratorRefOrInstance(Attribute attr) {
  auto value = stripSugarAttr(dyn_cast_or_null<TypedAttr>(attr));
  if (auto typeParam = dyn_cast_or_null<TypeParamAttr>(value))
    if (auto typeValue = dyn_cast<TypeValueType>(typeParam.getValue()))
      value = stripSugarAttr(typeValue.getTypeValue());
  return value;
}

std::optional<StructGeneratorRecord>
ParamEvalContext::lookupStructGenerator(Attribute attr) {
  auto ref = dyn_cast_or_null<TypeGeneratorRefAttr>(
      stripSugarAttr(getTypeGeneratorRefOrInstance(attr)));
  if (!ref)
    return std::nullopt;
  Operation *op = lookupInScope(ref.getSymbol());
  if (!op || op->getName().getStringRef() != "zado.struct.generator")
    return std::nullopt;
  StructGeneratorRecord record;
  record.op = op;
  record.decl = dyn_cast<StructDeclInterface>(op);
  record.paramValues.assign(ref.getParamValues().begin(),
                            ref.getParamValues().end());
  return record;
}

Operation *ParamEvalContext::lookupConformance(StringAttr name,
                                               Operation *place) {
  if (!place || !symbolTables || !name)
    return nullptr;
  Operation *op = symbolTables->lookupSymbolIn(place, name);
  if (!op || op->getName().getStringRef() != "zado.conformance")
    return nullptr;
  return op;
}

Operation *ParamEvalContext::lookupGenerator(SymbolRefAttr symbol) {
  Operation *op = lookupInScope(symbol);
  if (!op || op->getName().getStringRef() != "zado.generator")
    return nullptr;
  return op;
}

void ParamEvalContext::withBinder(ArrayRef<ParamDeclAttr> decls,
                                  ArrayRef<TypedAttr> values,
                                  function_ref<void(ParamBinder &)> callback) {
  ParamBinder binder = ParamBinder::init(decls, values);
  binder.setEvaluator(this);
  callback(binder);
}

std::optional<Attribute> ParamEvalContext::evaluate(TypedAttr value) {
  if (!value)
    return std::nullopt;
  if (auto op = dyn_cast<ParamOperatorAttr>(stripSugarAttr(value)))
    return evaluateApply(op);
  return std::nullopt;
}

/// The parameter declarations a generator operation holds: through its
/// declaration interface when it has one, else its `inputParams`.
static SmallVector<ParamDeclAttr> getInputParams(Operation *generator) {
  if (auto decl = dyn_cast<DeclInterface>(generator))
    return decl.getParamDeclsVector();
  SmallVector<ParamDeclAttr> decls;
  Attribute params = generator->getAttr("inputParams");
  if (auto array = dyn_cast_or_null<ParamDeclArrayAttr>(params))
    decls.assign(array.getValue().begin(), array.getValue().end());
  else if (auto array = dyn_cast_or_null<ArrayAttr>(params))
    for (Attribute decl : array)
      if (auto paramDecl = dyn_cast<ParamDeclAttr>(decl))
        decls.push_back(paramDecl);
  return decls;
}

/// Applies a generator literal to call arguments: its parameters are bound
/// and its body, which stood one scope deeper, is brought out by one scope.
static TypedAttr applyGeneratorLiteral(GeneratorAttr generator,
                                       ArrayRef<TypedAttr> args,
                                       ParamEvalContext &evaluator) {
  std::optional<GeneratorBinding> binding = bindGeneratorParams(
      generator.getParamTypes(), args, &evaluator, nullptr);
  if (!binding)
    return {};
  TypedAttr body = binding->binder.substituteTypedAttr(generator.getBody());
  if (!body)
    return {};
  return ParamDepthShifter(-1).shiftTypedAttr(body, 0);
}

std::optional<Attribute> ParamEvalContext::evaluateApply(ParamOperatorAttr op) {
  if (op.getOpcode() != POC::apply && op.getOpcode() != POC::apply_result_slot)
    return std::nullopt;
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    return std::nullopt;
  auto callee = dyn_cast<SymbolConstantAttr>(operands.front());
  if (!callee || !scope || !symbolTables)
    return std::nullopt;
  Operation *generator = symbolTables->lookupSymbolIn(
      scope, callee.getSymbol().getLeafReference());
  if (!generator || generator->getName().getStringRef() != "zado.generator")
    return std::nullopt;
  auto inlinedForm = dyn_cast_or_null<TypedAttr>(generator->getAttr("inlinedForm"));
  if (!inlinedForm)
    return std::nullopt;

  ParamBinder binder =
      ParamBinder::init(getInputParams(generator), callee.getParamValues());
  binder.setEvaluator(this);
  TypedAttr value = binder.substituteTypedAttr(inlinedForm);
  if (!value || operands.size() == 1)
    return Attribute(value);
  // Only a generator literal can be applied here; an application of any
  // other value stays symbolic.
  auto literal = dyn_cast<GeneratorAttr>(stripSugarAttr(value));
  if (!literal)
    return std::nullopt;
  return Attribute(applyGeneratorLiteral(literal, operands.drop_front(), *this));
}

//===----------------------------------------------------------------------===//
// Struct alignment, checked once the struct's parameters are evaluated
//===----------------------------------------------------------------------===//

/// Whether \p alignment is a valid struct alignment; what is wrong with it
/// goes to \p report when given.
static bool checkStructAlignment(Attribute alignment,
                                 function_ref<void(const Twine &)> report) {
  auto integer = dyn_cast_or_null<IntegerAttr>(alignment);
  if (!integer) {
    if (report)
      report("alignment did not fold to a concrete integer by materialization");
    return false;
  }
  const APInt &value = integer.getValue();
  if (value.isOne())
    return true;
  if (value.isNegative() || !value.isPowerOf2()) {
    if (report)
      report("struct alignment must be a positive power of 2, got " +
             Twine(value.getSExtValue()));
    return false;
  }
  if (value.ugt(uint64_t(1) << 29)) {
    if (report)
      report("struct alignment exceeds maximum alignment (2^29), got " +
             Twine(value.getSExtValue()));
    return false;
  }
  return true;
}

std::optional<Type>
StructType::evaluateInContext(ParamEvalContext &evaluator) const {
  if (!evaluator.shouldReportErrors())
    return std::nullopt;
  (void)checkStructAlignment(getAlignment(), [&](const Twine &message) {
    evaluator.reportError(message);
  });
  return std::nullopt;
}

// The evaluation only checks the alignment and never replaces the struct: a
// valid concrete alignment leaves it nothing to do, whatever the fields hold
// (substitution still reaches parameters in the fields through the walk).
bool StructType::canContextChange() const {
  return !checkStructAlignment(getAlignment(), nullptr);
}

std::optional<TypedAttr> interpretOpByFolding(
    ParamEvalContext &evaluator,
    function_ref<Attribute(::V::TargetInfoAttr)> folder) {
  ::V::TargetInfoAttr target = evaluator.getTargetInfo();
  if (!target)
    return std::nullopt;
  if (auto folded = dyn_cast_or_null<TypedAttr>(folder(target)))
    return folded;
  return std::nullopt;
}

} // namespace V::ZADO
