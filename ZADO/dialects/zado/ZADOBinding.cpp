//===- ZADOBinding.cpp - Binding parameter values into attributes and types ===//
//
// Substitution walks an element bottom-up at a scope depth: references to the
// bound scope are replaced by values whose own outward references are moved
// to the depth where they land, every other reference keeps its place with its
// type substituted, and a context may evaluate what became evaluable.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODialectOf.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/MLIRText.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"

#include <type_traits>

using namespace mlir;

namespace V::ZADO {

ParamBinder ParamBinder::init(ArrayRef<ParamDeclAttr> decls,
                              ArrayRef<TypedAttr> values) {
  ParamBinder binder;
  for (size_t i = 0, e = std::min(decls.size(), values.size()); i != e; ++i)
    binder.names[decls[i].getName()] = values[i];
  return binder;
}

ParamBinder ParamBinder::initPositional(ArrayRef<TypedAttr> values) {
  ParamBinder binder;
  binder.positional.assign(values.begin(), values.end());
  return binder;
}

TypedAttr rebindToType(TypedAttr value, Type type) {
  if (value.getType() == type)
    return value;
  return simplifyParamOperator(value.getContext(), POC::rebind, {value}, type);
}

//===----------------------------------------------------------------------===//
// Cached entries
//===----------------------------------------------------------------------===//

namespace {
/// Walks an element counting the parameter scopes it opens, memoised per
/// (scopes, element) because uniqued sub-trees are shared. An element
/// depends on parameters when it holds a named parameter reference, a
/// positional one reaching outside it or something a context evaluates.
/// With `forSubstitution` the walk finds whether substitution can change the
/// element, which it also does for a deferred type, a type a context
/// evaluates and a condition that may fold. None of that depends on the
/// binder, so what such a walk finds of the element, and of every
/// sub-element it meets outside the scopes the element opens, is kept in the
/// dialect (when given) for every later substitution.
struct ParameterWalk {
  bool forSubstitution = false;
  ZADODialect *dialect = nullptr;
  // Most walks meet a few elements that the dialect does not know yet: kept
  // inline, their answers need no table allocated and emptied per walk.
  llvm::SmallDenseMap<std::pair<uint64_t, const void *>, bool, 16> memo;
  SmallVector<std::pair<const void *, bool>> found;

  template <typename ElementT> bool visit(ElementT element, uint64_t scopes) {
    if (!element)
      return false;
    if constexpr (std::is_same_v<ElementT, Type>) {
      if (isParamFreeTypeKind(element))
        return false;
    } else if (isParamFreeAttrKind(element)) {
      return false;
    }
    const void *key = element.getAsOpaquePointer();
    if (scopes == 0 && dialect)
      if (std::optional<bool> known = dialect->lookupSubstitutable(key))
        return *known;
    auto memoKey = std::make_pair(scopes, key);
    if (auto it = memo.find(memoKey); it != memo.end())
      return it->second;
    bool result = step(element, scopes);
    memo[memoKey] = result;
    if (scopes == 0 && dialect)
      found.push_back({key, result});
    return result;
  }

  bool step(Attribute attr, uint64_t scopes) {
    if (isa<ParamDeclRefAttr, ContextuallyEvaluatedAttrInterface>(attr))
      return true;
    if (auto ref = dyn_cast<ParamIndexRefAttr>(attr);
        ref && ref.getDepth() >= scopes)
      return true;
    if (forSubstitution)
      if (auto op = dyn_cast<ParamOperatorAttr>(attr);
          op && op.getOpcode() == POC::cond)
        return true;
    return walk(attr, isa<ParameterScopeAttrInterface>(attr) ? scopes + 1
                                                              : scopes);
  }

  bool step(Type type, uint64_t scopes) {
    if (forSubstitution) {
      if (isa<MLIRDeferredType>(type))
        return true;
      if (auto contextual = dyn_cast<ContextuallyEvaluatedTypeInterface>(type);
          contextual && contextual.canContextChange())
        return true;
    }
    return walk(type, isa<ParameterScopeTypeInterface>(type) ? scopes + 1
                                                            : scopes);
  }

  template <typename ElementT> bool walk(ElementT element, uint64_t scopes) {
    bool result = false;
    element.walkImmediateSubElements(
        [&](Attribute sub) { result = result || visit(sub, scopes); },
        [&](Type sub) { result = result || visit(sub, scopes); });
    return result;
  }
};
} // namespace

template <typename ElementT>
static bool isSubstitutable(ElementT element, ZADODialect *dialect) {
  // Most queries meet an element that an earlier walk answered: its answer
  // is taken without setting up a walk.
  if (dialect)
    if (std::optional<bool> known =
            dialect->lookupSubstitutable(element.getAsOpaquePointer()))
      return *known;
  ParameterWalk walk;
  walk.forSubstitution = true;
  walk.dialect = dialect;
  bool result = walk.visit(element, 0);
  if (dialect && !walk.found.empty())
    dialect->rememberSubstitutable(walk.found);
  return result;
}

template <typename ElementT> bool ParamBinder::canChange(ElementT element) {
  if (!dialect)
    dialect = getZADODialectOf(element);
  return isSubstitutable(element, dialect);
}

Attribute ParamBinder::substituteAttr(Attribute attr, uint64_t depth) {
  if (!attr)
    return {};
  if (isParamFreeAttrKind(attr))
    return attr;
  // Most of what a substitution meets holds nothing to substitute (the
  // concrete types of a signature, its names and metadata): those are their
  // own result, found without rebuilding them. The dialect's record says so
  // as fast as the memo would, so they take no place in it.
  if (!canChange(attr))
    return attr;
  auto key = std::make_pair(depth, attr.getAsOpaquePointer());
  if (auto it = cache.find(key); it != cache.end())
    return Attribute::getFromOpaquePointer(it->second);
  Attribute result = substituteAttrUncached(attr, depth);
  if (result)
    cache[key] = result.getAsOpaquePointer();
  return result;
}

Type ParamBinder::substituteType(Type type, uint64_t depth) {
  if (!type)
    return {};
  if (isParamFreeTypeKind(type))
    return type;
  if (!canChange(type))
    return type;
  auto key = std::make_pair(depth, type.getAsOpaquePointer());
  if (auto it = cache.find(key); it != cache.end())
    return Type::getFromOpaquePointer(it->second);
  Type result = substituteTypeUncached(type, depth);
  if (result)
    cache[key] = result.getAsOpaquePointer();
  return result;
}

TypedAttr ParamBinder::substituteTypedAttr(TypedAttr value) {
  return dyn_cast_or_null<TypedAttr>(substituteAttr(value, 0));
}

//===----------------------------------------------------------------------===//
// Attribute step
//===----------------------------------------------------------------------===//

TypedAttr ParamBinder::insertBoundValue(TypedAttr value, uint64_t depth,
                                        Type declared) {
  int64_t shift = int64_t(depth) + depthOffset;
  if (shift != 0) {
    ParamDepthShifter shifter(shift);
    value = shifter.shiftTypedAttr(value, 0);
    if (!value)
      return {};
  }
  // A value whose type differs in more than sugar is inserted unchanged: the
  // verifiers and the binding of generator parameters report type errors.
  if (value.getType() != declared &&
      isSameTypeIgnoringSugar(value.getType(), declared))
    value = rebindToType(value, declared);
  return value;
}

FailureOr<std::optional<IntegerAttr>>
ParamBinder::foldCond(ParamOperatorAttr cond, uint64_t depth) {
  auto condition =
      dyn_cast_or_null<TypedAttr>(substituteAttr(cond.getOperands()[0], depth));
  if (!condition)
    return failure();
  std::optional<TypedAttr> builtin = castToBuiltinInferred(condition);
  if (auto integer = dyn_cast_or_null<IntegerAttr>(builtin.value_or(nullptr)))
    return std::optional<IntegerAttr>(integer);
  return std::optional<IntegerAttr>();
}

Attribute ParamBinder::substituteBindParams(BindParamsAttr attr,
                                            uint64_t depth) {
  SmallVector<TypedAttr> params;
  bool changed = false;
  for (TypedAttr param : attr.getParams()) {
    auto substituted = dyn_cast_or_null<TypedAttr>(substituteAttr(param, depth));
    if (!substituted)
      return {};
    changed |= substituted != param;
    params.push_back(substituted);
  }
  auto generator =
      dyn_cast_or_null<TypedAttr>(substituteAttr(attr.getGenerator(), depth));
  if (!generator)
    return {};
  Type type = substituteType(attr.getType(), depth);
  if (!type)
    return {};
  if (!changed && generator == attr.getGenerator() && type == attr.getType())
    return attr;
  // Rebuilt through the simplifying builder, so that a binding folds as
  // soon as its generator has become a literal.
  return BindParamsAttr::get(generator, params, attr.getDischargedMask(),
                             evaluator);
}

Attribute ParamBinder::substituteAttrUncached(Attribute attr, uint64_t depth) {
  if (isa<ParameterScopeAttrInterface>(attr))
    ++depth;

  Attribute result;
  if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
    Type newType = substituteTypeUncached(ref.getType(), depth);
    if (!newType)
      return {};
    auto it = names.find(ref.getName());
    if (it != names.end() && it->second)
      result = insertBoundValue(it->second, depth, newType);
    else
      result = ParamDeclRefAttr::get(attr.getContext(), ref.getName(), newType);
  } else if (auto ref = dyn_cast<ParamIndexRefAttr>(attr);
             ref && ref.getDepth() == depth) {
    Type newType = substituteTypeUncached(ref.getType(), depth);
    if (!newType)
      return {};
    // An index beyond the bound values is treated like an unbound one.
    TypedAttr value =
        ref.getIndex() < positional.size() ? positional[ref.getIndex()] : nullptr;
    if (!value)
      result = newType == ref.getType()
                   ? Attribute(ref)
                   : ParamIndexRefAttr::get(attr.getContext(), ref.getDepth(),
                                            ref.getIndex(), newType);
    else
      result = insertBoundValue(value, ref.getDepth(), newType);
  } else if (isa<MLIROpAttr>(attr)) {
    return attr;
  } else if (auto bind = dyn_cast<BindParamsAttr>(attr)) {
    // A rebuilt binding may fold its application itself; it is not evaluated
    // again here.
    return substituteBindParams(bind, depth);
  } else {
    auto op = dyn_cast<ParamOperatorAttr>(attr);
    if (op && op.getOpcode() == POC::cond && op.getOperands().size() == 3) {
      FailureOr<std::optional<IntegerAttr>> condition = foldCond(op, depth);
      if (failed(condition))
        return {};
      if (*condition)
        return substituteAttr(op.getOperands()[(*condition)->getValue().isZero()
                                                   ? 2
                                                   : 1],
                              depth);
    }
    result = rewriteImmediateSubElements(
        attr, [&](Attribute sub) { return substituteAttr(sub, depth); },
        [&](Type sub) { return substituteType(sub, depth); });
  }
  if (!result)
    return {};

  if (evaluator && isa<ContextuallyEvaluatedAttrInterface>(result))
    if (auto typed = dyn_cast<TypedAttr>(result))
      if (std::optional<Attribute> value = evaluateParamAttr(*evaluator, typed))
        result = *value;
  return result;
}

std::optional<Attribute> evaluateParamAttr(ParamEvalContext &evaluator,
                                           TypedAttr value) {
  if (std::optional<Attribute> evaluated = evaluator.evaluate(value))
    return evaluated;
  if (auto contextual = dyn_cast<ContextuallyEvaluatedAttrInterface>(
          Attribute(value)))
    if (std::optional<TypedAttr> evaluated = contextual.evaluate(evaluator))
      return Attribute(*evaluated);
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Type step
//===----------------------------------------------------------------------===//

Type ParamBinder::substituteTypeUncached(Type type, uint64_t depth) {
  if (isa<ParameterScopeTypeInterface>(type))
    ++depth;
  Type result = rewriteImmediateSubElements(
      type, [&](Attribute sub) { return substituteAttr(sub, depth); },
      [&](Type sub) { return substituteType(sub, depth); });
  if (!result)
    return {};
  if (auto deferred = dyn_cast<MLIRDeferredType>(result))
    result = materialiseDeferredType(deferred);
  if (evaluator)
    if (auto contextual = dyn_cast<ContextuallyEvaluatedTypeInterface>(result))
      if (std::optional<Type> replacement =
              contextual.evaluateInContext(*evaluator))
        result = *replacement;
  return result;
}

std::string spellDeferredPieces(
    AttrCtorDeferredAttr pieces, function_ref<bool(Attribute &value)> resolve) {
  std::string text;
  llvm::raw_string_ostream os(text);
  for (TypedAttr piece : pieces.getStrings()) {
    if (auto string = dyn_cast<StringAttr>(piece)) {
      os << string.getValue();
      continue;
    }
    auto deferred = dyn_cast<ToStringDeferredAttr>(piece);
    if (!deferred)
      continue;
    Attribute value = deferred.getAttr();
    bool computed = resolve && resolve(value);
    bool elide = bool(deferred.getNeedElideType());
    if (auto string = dyn_cast_or_null<StringAttr>(value);
        string && (computed || elide))
      os << string.getValue();
    else if (value)
      value.print(os, /*elideType=*/elide);
  }
  return text;
}

Type ParamBinder::materialiseDeferredType(MLIRDeferredType type) {
  auto pieces = dyn_cast<AttrCtorDeferredAttr>(type.getAttr());
  if (!pieces)
    return type;
  std::string text = spellDeferredPieces(pieces, [&](Attribute &value) {
    if (isa_and_present<ParameterAttr>(value))
      if (auto typed = dyn_cast<TypedAttr>(value))
        value = stripSugarAttr(typed);
    if (evaluator && isa_and_present<ContextuallyEvaluatedAttrInterface>(value))
      if (auto typed = dyn_cast<TypedAttr>(value))
        if (std::optional<Attribute> result =
                evaluateParamAttr(*evaluator, typed)) {
          value = *result;
          return true;
        }
    return false;
  });

  MLIRContext *context = type.getContext();
  Type parsed;
  {
    ThisThreadDiagnosticSilencer silence(context);
    size_t numRead = 0;
    if (!checkMLIRTextForParser(text))
      parsed = parseType(text, context, &numRead);
    if (parsed && numRead != text.size())
      parsed = {};
  }
  if (parsed)
    return parsed;
  if (evaluator && evaluator->shouldReportErrors())
    evaluator->reportError("invalid MLIR type in deferred_type: " + text);
  return type;
}

//===----------------------------------------------------------------------===//
// Binding generator parameters
//===----------------------------------------------------------------------===//

/// Fills \p binding with \p values bound to parameters of types
/// \p paramTypes (see bindGeneratorParams); false on failure.
static bool fillGeneratorBinding(GeneratorBinding &binding,
                                 ArrayRef<Type> paramTypes,
                                 ArrayRef<TypedAttr> values,
                                 ParamEvalContext *evaluator,
                                 function_ref<InFlightDiagnostic()> emitError,
                                 const llvm::SmallBitVector &callerMask) {
  if (paramTypes.size() != values.size()) {
    if (emitError)
      if (InFlightDiagnostic diag = emitError(); diag.getUnderlyingDiagnostic())
        diag << "generator type expects " << paramTypes.size()
             << " parameters but got bindings for " << values.size();
    return false;
  }
  binding.binder.setEvaluator(evaluator);
  binding.binder.setDepthOffset(1);
  binding.boundMask.resize(values.size());
  binding.callerMask = callerMask;
  ParamDepthShifter outward(-1);
  size_t numUnbound = 0;
  for (auto [i, value] : llvm::enumerate(values)) {
    Type declared = binding.binder.substituteType(paramTypes[i], 0);
    if (!declared)
      return false;
    Type expected = outward.shiftType(declared, 0);
    if (!expected)
      return false;
    if (isa<UnboundAttr>(value)) {
      // Depth -1 plus the binder's offset of 1 lands on the depth where the
      // reference is inserted: parameter `numUnbound` of the residual
      // generator.
      binding.binder.appendPositional(ParamIndexRefAttr::get(
          value.getContext(), size_t(-1), numUnbound++, expected));
      binding.unboundTypes.push_back(declared);
      continue;
    }
    TypedAttr bound = value;
    if (value.getType() != expected) {
      if (!isSameTypeIgnoringSugar(value.getType(), expected)) {
        if (emitError)
          if (InFlightDiagnostic diag = emitError();
              diag.getUnderlyingDiagnostic()) {
            std::string valueType, expectedType;
            llvm::raw_string_ostream(valueType) << value.getType();
            llvm::raw_string_ostream(expectedType) << expected;
            diag << "caller input parameter #" << i << " has type "
                 << valueType << " but callee expected type " << expectedType;
          }
        return false;
      }
      bound = rebindToType(value, expected);
    }
    binding.binder.appendPositional(bound);
    binding.boundMask.set(i);
  }
  return true;
}

std::optional<GeneratorBinding>
bindGeneratorParams(ArrayRef<Type> paramTypes, ArrayRef<TypedAttr> values,
                    ParamEvalContext *evaluator,
                    function_ref<InFlightDiagnostic()> emitError,
                    const llvm::SmallBitVector &callerMask) {
  // Built where it is returned: moving a binding moves its binder's inline
  // memo slot by slot.
  std::optional<GeneratorBinding> binding(std::in_place);
  if (!fillGeneratorBinding(*binding, paramTypes, values, evaluator, emitError,
                            callerMask))
    binding.reset();
  return binding;
}

//===----------------------------------------------------------------------===//
// Dependence on parameters
//===----------------------------------------------------------------------===//

/// Whatever depends on parameters can also change under substitution (that
/// walk answers true in every case this one does, and in a few more), so an
/// element the dialect knows substitution leaves alone depends on none. That
/// answer is kept for the context and built from what is known of the
/// element's parts, where the walk below would go through them all again.
template <typename ElementT> static bool dependsOnParametersOf(ElementT element) {
  if (!element)
    return false;
  if (ZADODialect *dialect = getZADODialectOf(element))
    if (!isSubstitutable(element, dialect))
      return false;
  return ParameterWalk().visit(element, 0);
}

bool dependsOnParameters(Attribute attr) { return dependsOnParametersOf(attr); }

bool dependsOnParameters(Type type) { return dependsOnParametersOf(type); }

bool canSubstitutionChange(Attribute attr) {
  if (!attr || isParamFreeAttrKind(attr))
    return false;
  return isSubstitutable(
      attr, getZADODialectOf(attr));
}

bool canSubstitutionChange(Type type) {
  if (!type || isParamFreeTypeKind(type))
    return false;
  return isSubstitutable(type, getZADODialectOf(type));
}

} // namespace V::ZADO

std::optional<bool>
V::ZADO::ZADODialect::lookupSubstitutable(const void *element) const {
  return substitutable.lookup(element);
}

void V::ZADO::ZADODialect::rememberSubstitutable(
    ArrayRef<std::pair<const void *, bool>> results) {
  substitutable.remember(results);
}
