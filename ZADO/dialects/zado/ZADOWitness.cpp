//===- ZADOWitness.cpp - Trait conformance, witnesses and DType matches ---===//
//
// Conformance and witness entries are found by symbol name among the
// operations directly inside a declaration, as a symbol table would find
// them; their conditions and values are read from the entries' attributes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOWitness.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/SymbolTable.h"

using namespace mlir;

namespace V::ZADO {

ConstraintAttr getConformanceConstraint(Operation *entry) {
  return entry->getAttrOfType<ConstraintAttr>(kConformanceConstraintAttrName);
}

TypedAttr getWitnessEntryValue(Operation *entry) {
  return entry->getAttrOfType<TypedAttr>(kWitnessEntryValueAttrName);
}

/// The first operation directly inside `op` whose symbol name is `name`.
static Operation *findEntry(Operation *op, StringRef name) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        if (auto symbol = nested.getAttrOfType<StringAttr>(
                SymbolTable::getSymbolAttrName()))
          if (symbol.getValue() == name)
            return &nested;
  return nullptr;
}

TypedAttr evaluateTypeConformsToTrait(TypeConformsToTraitAttr attr,
                                      Operation *structDecl,
                                      ParamBinder *binder) {
  MLIRContext *context = attr.getContext();
  SmallVector<TypedAttr> conditions;
  for (SymbolRefAttr trait : attr.getTraitSymbols()) {
    Operation *entry = findEntry(structDecl, V::stringifySymbolRef(trait));
    if (!entry)
      return SIMDAttr::getScalar(context, 0);
    // An entry that carries no constraint conforms unconditionally.
    ConstraintAttr constraint = getConformanceConstraint(entry);
    if (!constraint) {
      conditions.push_back(SIMDAttr::getScalar(context, 1));
      continue;
    }
    TypedAttr condition =
        dyn_cast_or_null<TypedAttr>(desugarAttrWalk(constraint.getProposition()));
    if (condition && binder)
      condition = binder->substituteTypedAttr(condition);
    if (!condition)
      return {};
    conditions.push_back(condition);
  }
  if (conditions.empty())
    return SIMDAttr::getScalar(context, 1);
  V::ErrorOr<Type> type =
      ParamOperatorAttr::inferResultType(POC::and_, conditions);
  if (!type.hasValue() || !*type)
    return {};
  return simplifyParamOperator(context, POC::and_, conditions, *type);
}

/// The struct's parameter values that `method` takes: a struct keeps its
/// origin parameters while its methods do not declare them, so the values of
/// parameters the method does not declare are left out. All of them when the
/// declarations cannot be found.
static SmallVector<TypedAttr>
getValuesTakenByMethod(SymbolConstantAttr method,
                       ArrayRef<TypedAttr> structParamValues,
                       Operation *witnessTable, ParamEvalContext *evaluator) {
  SmallVector<TypedAttr> values(structParamValues);
  if (!evaluator || !witnessTable)
    return values;
  auto structDecl =
      dyn_cast_or_null<StructDeclInterface>(witnessTable->getParentOp());
  auto methodDecl = dyn_cast_or_null<DeclInterface>(
      evaluator->lookupGenerator(method.getSymbol()));
  if (!structDecl || !methodDecl)
    return values;
  ArrayRef<ParamDeclAttr> structParams = structDecl.getParamDecls();
  if (structParams.size() != structParamValues.size())
    return values;
  llvm::SmallDenseSet<StringAttr, 8> declared;
  for (ParamDeclAttr decl : methodDecl.getParamDecls())
    declared.insert(decl.getName());
  values.clear();
  for (auto [decl, value] : llvm::zip(structParams, structParamValues))
    if (declared.contains(decl.getName()))
      values.push_back(value);
  return values;
}

/// The unbound reference to a method of a parametric struct with the
/// struct's parameter values bound to the leading inputs of its generator
/// (the method's own stay open); null when `value` is no such reference.
static TypedAttr bindStructParams(TypedAttr value,
                                  ArrayRef<TypedAttr> structParamValues,
                                  Operation *witnessTable,
                                  ParamEvalContext *evaluator) {
  auto method = dyn_cast_or_null<SymbolConstantAttr>(stripSugarAttr(value));
  if (!method || !method.getParamValues().empty() || structParamValues.empty())
    return {};
  auto generator = dyn_cast<GeneratorType>(method.getType());
  SmallVector<TypedAttr> values = getValuesTakenByMethod(
      method, structParamValues, witnessTable, evaluator);
  if (!generator || values.empty() ||
      generator.getInputParams().size() < values.size())
    return {};
  size_t taken = values.size();
  for (Type own : generator.getInputParams().drop_front(taken))
    values.push_back(UnboundAttr::get(value.getContext(), own));
  GeneratorType bound = generator.bindParams(
      values, evaluator, function_ref<InFlightDiagnostic()>());
  auto boundType = dyn_cast_or_null<FuncTypeGeneratorType>(bound);
  if (!boundType)
    return {};
  return SymbolConstantAttr::get(value.getContext(), method.getSymbol(), values,
                                 boundType);
}

namespace {
/// A witness being evaluated: its entry, as asked for, with the values of
/// the struct's parameters.
struct WitnessQuery {
  Operation *entry;
  Attribute attr;
  ArrayRef<TypedAttr> structParamValues;

  bool operator==(const WitnessQuery &other) const {
    return entry == other.entry && attr == other.attr &&
           structParamValues == other.structParamValues;
  }
};

/// The witnesses being evaluated on this thread, innermost last. A value
/// that needs itself (the triviality of a struct that holds itself, which
/// is the conjunction of its fields' trivialities) has none; neither has
/// one whose evaluation nests deeper than any real program's does.
thread_local SmallVector<WitnessQuery, 8> witnessesInProgress;
constexpr size_t kMaxWitnessNesting = 256;

struct WitnessInProgress {
  explicit WitnessInProgress(const WitnessQuery &query) {
    entered = witnessesInProgress.size() < kMaxWitnessNesting &&
              !llvm::is_contained(witnessesInProgress, query);
    if (entered)
      witnessesInProgress.push_back(query);
  }
  ~WitnessInProgress() {
    if (entered)
      witnessesInProgress.pop_back();
  }
  bool entered;
};
} // namespace

std::optional<TypedAttr> evaluateGetWitness(GetWitnessAttr attr,
                                            Operation *witnessTable,
                                            ParamBinder *binder,
                                            ArrayRef<TypedAttr> structParamValues,
                                            ParamEvalContext *evaluator) {
  Operation *entry = findEntry(witnessTable, attr.getWitnessName().getValue());
  if (!entry)
    return std::nullopt;
  TypedAttr value = getWitnessEntryValue(entry);
  if (!value)
    return std::nullopt;
  WitnessInProgress inProgress({entry, attr, structParamValues});
  if (!inProgress.entered)
    return std::nullopt;
  Type resultType = attr.getType();
  // How the arguments of a function entry are named and may be passed is
  // the front end's concern, already checked for the conformance.
  auto substitute = [&](TypedAttr value) -> std::optional<TypedAttr> {
    Type entryType = value.getType();
    if (!binder) {
      if (!isSameTypeIgnoringArgumentDescriptions(entryType, resultType))
        return std::nullopt;
      return value;
    }
    entryType = binder->substituteType(entryType, 0);
    if (!entryType)
      return TypedAttr();
    if (!isSameTypeIgnoringArgumentDescriptions(entryType, resultType))
      return std::nullopt;
    return binder->substituteTypedAttr(value);
  };
  std::optional<TypedAttr> found = substitute(value);
  if (!found)
    if (TypedAttr bound = bindStructParams(value, structParamValues,
                                             witnessTable, evaluator))
      found = substitute(bound);
  if (!found || !*found)
    return found;
  value = *found;
  if (value.getType() == resultType)
    return value;
  return simplifyParamOperator(attr.getContext(), POC::rebind, {value},
                               resultType);
}

/// `type` without the sugar of `!zado.param` types over sugared expressions.
static Type stripParamTypeSugar(Type type) {
  while (auto param = dyn_cast_or_null<ParamType>(type)) {
    if (!isa<SugarAttr>(param.getParam()))
      break;
    Type inner = ParamType::getFromParam(stripSugarAttr(param.getParam()));
    if (!inner || inner == type)
      break;
    type = inner;
  }
  return type;
}

bool isDTypeCompatibleWithType(DTypeConstantAttr dtypeAttr, Type type) {
  if (!type)
    return false;
  DType dtype = dtypeAttr.getDType();
  uint8_t code = dtype.code;
  if (code == DTypeCodes::Index || code == DTypeCodes::UIndex)
    return isa<IndexType>(type);
  if (code == DTypeCodes::Bool)
    return type.isSignlessInteger(1);
  if (isIntegerDType(dtype)) {
    auto integer = dyn_cast<IntegerType>(stripParamTypeSugar(type));
    if (!integer || int64_t(integer.getWidth()) != getDTypeBitWidth(dtype))
      return false;
    if (integer.isSignless())
      return true;
    return isSignedIntegerDType(dtype) ? integer.isSigned()
                                       : !integer.isSigned();
  }
  if (code >= 64 && code <= 127) {
    Type stripped = stripParamTypeSugar(type);
    if (!isa<FloatType>(stripped))
      return false;
    Type expected = getBuiltinScalarType(dtype, type.getContext());
    return expected && expected == stripped;
  }
  return false;
}

} // namespace V::ZADO
