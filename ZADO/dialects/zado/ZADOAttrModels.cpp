//===- ZADOAttrModels.cpp - Parameter-value models of zado attributes -----===//
//
// The attribute classes list their interfaces in ODS; what each kind answers
// through them (concreteness, its order, what it reports when evaluation
// stopped at it, the check of the symbol it names) is kept here, in one place
// for every kind, and reached from the interfaces' default implementations.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOContextualEval.h"
#include "ZADO/dialects/zado/ZADOSymbolUses.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interpreter/InterpDialect.h"

using namespace mlir;

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// Concreteness and dependence on parameters
//===----------------------------------------------------------------------===//

// The binder's walk answers the same question for its fast path; one rule.
bool typeDependsOnParams(Type type) { return dependsOnParameters(type); }

bool isConcreteParameterValue(Attribute attr) {
  if (!attr)
    return false;
  if (auto param = dyn_cast<ParameterAttr>(attr))
    return param.isConcrete();
  if (isa<IntegerAttr, FloatAttr, StringAttr>(attr))
    return true;
  if (auto typeAttr = dyn_cast<TypeAttr>(attr))
    return !typeDependsOnParams(typeAttr.getValue());
  // Uninitialised memory holds no value that could still change.
  if (auto uninit = dyn_cast<::V::UninitMemAttr>(attr))
    return !typeDependsOnParams(uninit.getType());
  return false;
}

/// Every value concrete, tested in order.
static bool allConcrete(ArrayRef<TypedAttr> values) {
  return llvm::all_of(values, [](TypedAttr value) {
    return isConcreteParameterValue(value);
  });
}

//===----------------------------------------------------------------------===//
// Per-kind behaviour
//
// The interfaces' default implementations call these overloads; a kind
// without its own overload is not concrete, ordered structurally and has
// nothing to diagnose (the templates in ZADODialect.h).
//===----------------------------------------------------------------------===//

namespace detail {

bool isConcreteOf(ParamListAttr attr) {
  return allConcrete(attr.getElements()) && !typeDependsOnParams(attr.getType());
}
bool isConcreteOf(UnknownAttr attr) { return !typeDependsOnParams(attr.getType()); }
bool isConcreteOf(UnboundAttr attr) { return !typeDependsOnParams(attr.getType()); }
bool isConcreteOf(NoneAttr) { return true; }
bool isConcreteOf(TypeParamAttr attr) {
  return !typeDependsOnParams(attr.getSugaredValue());
}
bool isConcreteOf(TypeInstanceRefAttr) { return true; }
bool isConcreteOf(DTypeConstantAttr) { return true; }
bool isConcreteOf(SymbolConstantAttr attr) {
  return allConcrete(attr.getParamValues()) &&
         !typeDependsOnParams(attr.getType());
}
bool isConcreteOf(TargetParamAttr) { return true; }
bool isConcreteOf(StructAttr attr) { return allConcrete(attr.getElements()); }
bool isConcreteOf(VariantAttr attr) {
  return isConcreteParameterValue(attr.getValue()) &&
         !typeDependsOnParams(attr.getType());
}
bool isConcreteOf(MLIROpAttr) { return true; }
// The parameter values of an instantiated function are fixed by its type.
bool isConcreteOf(FuncSymbolAttr attr) { return !typeDependsOnParams(attr.getType()); }
bool isConcreteOf(CastFromBuiltinAttr attr) {
  return isConcreteParameterValue(attr.getArg());
}
bool isConcreteOf(CastToBuiltinAttr attr) {
  return isConcreteParameterValue(attr.getArg());
}
bool isConcreteOf(SIMDAttr) { return true; }

bool lessThanOf(ParamDeclRefAttr lhs, Attribute other) {
  // Byte-wise, a common prefix putting the shorter name first; types do not
  // take part.
  auto rhs = dyn_cast<ParamDeclRefAttr>(other);
  return rhs && lhs.getName().getValue() < rhs.getName().getValue();
}
bool lessThanOf(ParamIndexRefAttr lhs, Attribute other) {
  auto rhs = dyn_cast<ParamIndexRefAttr>(other);
  return rhs &&
         std::make_pair(uint64_t(lhs.getDepth()), uint64_t(lhs.getIndex())) <
             std::make_pair(uint64_t(rhs.getDepth()), uint64_t(rhs.getIndex()));
}
bool lessThanOf(DTypeConstantAttr lhs, Attribute other) {
  auto rhs = dyn_cast<DTypeConstantAttr>(other);
  return rhs && lhs.getDType().code < rhs.getDType().code;
}
bool lessThanOf(GeneratorAttr lhs, Attribute other) {
  auto rhs = dyn_cast<GeneratorAttr>(other);
  return rhs && paramValueLess(lhs.getBody(), rhs.getBody());
}
bool lessThanOf(ParamOperatorAttr lhs, Attribute other) {
  auto rhs = dyn_cast<ParamOperatorAttr>(other);
  return rhs && ParamOperatorAttr::lessThan(lhs, rhs);
}

// Evaluation code learns this way that an expression stayed symbolic; the
// text is the expression as the user would write it.
ErrorOrSuccess diagnoseOf(ParamOperatorAttr attr) {
  return ErrorOrSuccess("could not simplify operator " +
                        llvm::Twine(paramExprToString(attr)));
}

LogicalResult verifySymbolUseOf(SymbolConstantAttr attr,
                                const SymbolLookupContext &lookup,
                                Operation *user) {
  return verifySymbolConstantUse(attr, lookup.symbolTableOp,
                                 lookup.symbolTables, user->getLoc());
}
LogicalResult verifySymbolUseOf(FuncSymbolAttr attr,
                                const SymbolLookupContext &lookup,
                                Operation *user) {
  return verifyFuncSymbolUse(attr, lookup.symbolTableOp, lookup.symbolTables,
                             user->getLoc());
}
LogicalResult verifySymbolUseOf(TypeGeneratorRefAttr attr,
                                const SymbolLookupContext &lookup,
                                Operation *user) {
  return verifyTypeGeneratorRefUse(attr, lookup.symbolTableOp,
                                   lookup.symbolTables, user->getLoc());
}

} // namespace detail

//===----------------------------------------------------------------------===//
// Canonical order of parameter values
//===----------------------------------------------------------------------===//

/// Sugar is looked through on values that are parameter values.
static Attribute stripSugarForOrder(Attribute attr) {
  while (auto sugar = dyn_cast_or_null<SugarAttr>(attr)) {
    Attribute inner =
        sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
    if (!inner)
      break;
    attr = inner;
  }
  return attr;
}

/// Byte-wise; of two names agreeing up to the shorter, the shorter first.
static bool nameLess(StringRef lhs, StringRef rhs) { return lhs < rhs; }

bool paramValueLess(Attribute lhs, Attribute rhs) {
  if (lhs == rhs)
    return false;
  lhs = stripSugarForOrder(lhs);
  rhs = stripSugarForOrder(rhs);
  if (lhs == rhs)
    return false;
  bool lhsConcrete = isConcreteParameterValue(lhs);
  bool rhsConcrete = isConcreteParameterValue(rhs);
  if (lhsConcrete != rhsConcrete)
    return !lhsConcrete;
  bool lhsOperator = isa<ParamOperatorAttr>(lhs);
  bool rhsOperator = isa<ParamOperatorAttr>(rhs);
  if (lhsOperator != rhsOperator)
    return lhsOperator;
  if (lhs.getTypeID() != rhs.getTypeID())
    return nameLess(lhs.getAbstractAttribute().getName(),
                    rhs.getAbstractAttribute().getName());
  if (auto param = dyn_cast<ParameterAttr>(lhs))
    return param.isLessThan(rhs);
  return compareAttrsStructurally(lhs, rhs);
}

namespace {
struct SubElements {
  SmallVector<Attribute, 6> attrs;
  SmallVector<Type, 6> types;
};
template <typename ElementT> SubElements collectSubElements(ElementT element) {
  SubElements result;
  element.walkImmediateSubElements(
      [&](Attribute attr) { result.attrs.push_back(attr); },
      [&](Type type) { result.types.push_back(type); });
  return result;
}

/// The shared steps of the structural orders of attributes and of types.
bool compareSubElements(const SubElements &lhs, const SubElements &rhs) {
  if (lhs.attrs.size() != rhs.attrs.size())
    return lhs.attrs.size() < rhs.attrs.size();
  if (lhs.types.size() != rhs.types.size())
    return lhs.types.size() < rhs.types.size();
  for (auto [a, b] : llvm::zip_equal(lhs.attrs, rhs.attrs))
    if (a != b)
      return paramValueLess(a, b);
  for (auto [lhsType, rhsType] : llvm::zip_equal(lhs.types, rhs.types)) {
    Type a = lhsType, b = rhsType;
    if (a == b)
      continue;
    if (a.getTypeID() == b.getTypeID())
      return compareTypesStructurally(a, b);
    return nameLess(a.getAbstractType().getName(),
                    b.getAbstractType().getName());
  }
  return false;
}
} // namespace

bool compareAttrsStructurally(Attribute lhs, Attribute rhs) {
  return compareSubElements(collectSubElements(lhs), collectSubElements(rhs));
}

bool compareTypesStructurally(Type lhs, Type rhs) {
  return compareSubElements(collectSubElements(lhs), collectSubElements(rhs));
}

} // namespace V::ZADO
