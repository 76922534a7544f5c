//===- ZADOValueBuilders.cpp - Builders of struct values and bindings -----===//

#include "ZADO/dialects/zado/ZADOValueBuilders.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/SmallBitVector.h"

using namespace mlir;
using namespace V::ZADO;

// Builds constant struct values and applies parameter values to generators, folding where the
// operands are literal and otherwise keeping a symbolic attribute. A binding request enters
// through BindParamsAttr::get, which computes the type of the result and hands both to
// bindWithType. That function and the type computation pad the values with alignBoundValues and
// share bindGeneratorParams, whose GeneratorBinding is then applied to the generator or to its
// type. Failure travels as a null attribute or type, so results must be tested before use. Apart
// from attributes uniqued in the context, no state is kept between calls.
StructType V::ZADO::getLiteralStructType(MLIRContext *context,
                                         ArrayRef<Type> fieldTypes) {
  Type typeType = TypeType::get(context);
  SmallVector<TypedAttr> fields;
  for (Type field : fieldTypes)
    fields.push_back(TypeParamAttr::get(context, field, field, typeType));
  auto list = ParamListAttr::get(
      context, fields, cast<ParamListType>(ParamListType::get(context, typeType)));
  return StructType::getNormalised(list, {}, /*isParamPack=*/false, {});
}

// The struct type is derived from the elements, so field count, order and types agree with the
// values by construction. Every element must be non-null, since its type is read here.
StructAttr StructAttr::getFromElements(MLIRContext *context,
                                       ArrayRef<TypedAttr> elements) {
  SmallVector<Type> types;
  for (TypedAttr element : elements)
    types.push_back(element.getType());
  return StructAttr::get(context, elements,
                         getLiteralStructType(context, types));
}

namespace {
// The printer and the parser must stay mirror images, or printed values no longer read back.
struct StructValueSyntax
    : public ParameterTypeInterface::ExternalModel<StructValueSyntax,
                                                   StructType> {
  // Returns false before writing anything when the value is not a literal, so the caller can still
  // print it in another form.
  bool printParamValue(Type, AsmPrinter &printer, TypedAttr value) const {
    auto literal = dyn_cast<StructAttr>(value);
    if (!literal)
      return false;
    printer << "{ ";
    llvm::interleave(
        literal.getElements(), printer,
        [&](TypedAttr element) { printParamExpr(printer, element); }, ", ");
    printer << " }";
    return true;
  }

  // Has three outcomes: no value when there is no opening brace and nothing was consumed, failure
  // once a brace was read but the rest is wrong, and success with `value` set. After the brace
  // there is no way back to another syntax.
  OptionalParseResult parseParamValue(Type type, AsmParser &parser,
                                      TypedAttr &value) const {
    // Taken before the brace so that verification errors point at the start of the whole value.
    SMLoc loc = parser.getCurrentLocation();
    if (failed(parser.parseOptionalLBrace()))
      return std::nullopt;
    auto structType = cast<StructType>(type);
    std::optional<SmallVector<Type>> fieldTypes = structType.getElementTypes();
    if (!fieldTypes)
      return parser.emitError(parser.getCurrentLocation(),
                              "cannot parse elements of parametric struct");
    SmallVector<TypedAttr> elements;
    for (auto [index, fieldType] : llvm::enumerate(*fieldTypes)) {
      // The field count drives the loop: too few elements fail at the missing comma, too many at
      // the closing brace. A struct without fields reads just the two braces.
      if (index && parser.parseComma())
        return failure();
      TypedAttr element;
      if (parseParamExpr(parser, element, fieldType))
        return failure();
      elements.push_back(element);
    }
    if (parser.parseRBrace())
      return failure();
    // Verified explicitly first, so that bad input becomes a parse diagnostic; the plain `get`
    // below only asserts.
    if (failed(StructAttr::verify([&] { return parser.emitError(loc); },
                                  elements, structType)))
      return failure();
    value = StructAttr::get(parser.getContext(), elements, structType);
    return success();
  }
};
} // namespace

// StructType must already be registered in the context, because MLIR attaches external models only
// to registered types.
void V::ZADO::registerZADOStructValueSyntax(MLIRContext *context) {
  StructType::attachInterface<StructValueSyntax>(*context);
}

// Returns a general attribute because folding may yield the element itself. On that path the
// element keeps its own type and `fieldType` is not consulted, so callers must pass the type that
// matches the field.
TypedAttr StructExtractAttr::get(TypedAttr structValue, TypedAttr fieldIndex,
                                 Type fieldType) {
  if (auto literal = dyn_cast<StructAttr>(structValue))
    if (auto index = dyn_cast<IntegerAttr>(fieldIndex)) {
      // An index outside the elements is left as an expression: the
      // verifier of whatever holds it reports it, extraction does not crash.
      const APInt &value = index.getValue();
      ArrayRef<TypedAttr> elements = literal.getElements();
      // The width test comes first because getZExtValue asserts on values wider than 64 bits. With
      // two elements, index 1 folds to the second and index 2 does not; a 64-bit -1 has 64 active
      // bits and is refused as well.
      if (value.getActiveBits() <= 32 && value.getZExtValue() < elements.size())
        return elements[value.getZExtValue()];
    }
  // A field of uninitialised memory is uninitialised memory.
  if (isa<V::UninitMemAttr>(structValue))
    return V::UninitMemAttr::get(fieldType);
  return getRaw(structValue, fieldIndex, fieldType);
}

StructExtractAttr StructExtractAttr::getRaw(TypedAttr structValue,
                                            TypedAttr fieldIndex,
                                            Type fieldType) {
  return get(structValue.getContext(), structValue, fieldIndex,
                   fieldType);
}

// Goes through the folding builder, so position 1 of a literal { a, b } gives b itself and a
// symbolic struct gives an extraction expression.
TypedAttr V::ZADO::getStructFieldValue(TypedAttr structValue,
                                       unsigned position) {
  auto structType = dyn_cast<StructType>(structValue.getType());
  if (!structType)
    return {};
  std::optional<SmallVector<Type>> fieldTypes = structType.getElementTypes();
  if (!fieldTypes || position >= fieldTypes->size())
    return {};
  MLIRContext *context = structValue.getContext();
  auto index = IntegerAttr::get(IndexType::get(context), position);
  return StructExtractAttr::get(structValue, index, (*fieldTypes)[position]);
}

bool V::ZADO::isIndexOrStringType(Type type) {
  return isa_and_nonnull<IndexType, StringType>(type);
}

DenseBoolArrayAttr V::ZADO::buildDischargedMask(MLIRContext *context,
                                                const llvm::BitVector &bits) {
  // An all-clear set loses its length here: three clear bits become no mask, which
  // getDischargedBits reads back as zero bits. Bits 0 and 2 set out of three give true, false,
  // true.
  if (bits.none())
    return {};
  SmallVector<bool> entries;
  for (unsigned i = 0, e = bits.size(); i != e; ++i)
    entries.push_back(bits.test(i));
  return DenseBoolArrayAttr::get(context, entries);
}

// The result is as long as the mask and has length zero without one, so check the size before
// testing a bit.
llvm::BitVector V::ZADO::getDischargedBits(DenseBoolArrayAttr mask) {
  llvm::BitVector bits;
  if (!mask)
    return bits;
  ArrayRef<bool> entries = mask.asArrayRef();
  bits.resize(entries.size());
  for (auto [i, entry] : llvm::enumerate(entries))
    if (entry)
      bits.set(i);
  return bits;
}

SmallVector<TypedAttr>
V::ZADO::alignBoundValues(ArrayRef<TypedAttr> values,
                          ArrayRef<Type> inputTypes) {
  // The cut keeps `aligned` no longer than the inputs, which the drop_front below relies on. One
  // value a for three inputs gives a followed by two unbound entries. Surplus values vanish
  // silently, so callers that must reject them compare the sizes first.
  SmallVector<TypedAttr> aligned(
      values.take_front(std::min(values.size(), inputTypes.size())));
  for (Type input : inputTypes.drop_front(aligned.size()))
    aligned.push_back(UnboundAttr::get(input.getContext(), input));
  return aligned;
}

// The later values are numbered over the holes of the earlier binding, not over the original
// parameters. With earlier a, hole, hole, a later b gives a, b, hole, while later b, c, d gives a,
// b, c, d.
SmallVector<TypedAttr> V::ZADO::mergeBoundValues(ArrayRef<TypedAttr> earlier,
                                                 ArrayRef<TypedAttr> later) {
  SmallVector<TypedAttr> merged;
  for (TypedAttr value : earlier) {
    if (isa<UnboundAttr>(value) && !later.empty()) {
      merged.push_back(later.front());
      later = later.drop_front();
    } else {
      merged.push_back(value);
    }
  }
  llvm::append_range(merged, later);
  return merged;
}

DenseBoolArrayAttr V::ZADO::mergeDischargedMasks(MLIRContext *context,
                                                 unsigned constraintCount,
                                                 DenseBoolArrayAttr inner,
                                                 DenseBoolArrayAttr outer) {
  // Sized by the constraint count and not by either mask, so a short inner mask is padded with
  // false and its surplus entries are dropped.
  SmallVector<bool> entries(constraintCount, false);
  if (inner)
    for (auto [i, entry] : llvm::enumerate(inner.asArrayRef()))
      if (i < constraintCount)
        entries[i] = entry;
  ArrayRef<bool> next = outer ? outer.asArrayRef() : ArrayRef<bool>();
  for (bool &entry : entries) {
    // The outer mask is numbered over the constraints the inner one left open, so a discharged
    // entry must not use up an outer entry. Inner true, false, false with outer false, true gives
    // true, false, true.
    if (entry)
      continue;
    if (next.empty())
      break;
    entry = next.front();
    next = next.drop_front();
  }
  return DenseBoolArrayAttr::get(context, entries);
}

//===----------------------------------------------------------------------===//
// Generator values and their bindings
//===----------------------------------------------------------------------===//

static llvm::SmallBitVector toCallerMask(DenseBoolArrayAttr mask) {
  llvm::SmallBitVector bits;
  if (!mask)
    return bits;
  bits.resize(mask.size());
  for (auto [i, entry] : llvm::enumerate(mask.asArrayRef()))
    if (entry)
      bits.set(i);
  return bits;
}

GeneratorAttr GeneratorAttr::getRaw(TypedAttr body, ArrayRef<Type> params,
                                   PogListAttr pogList) {
  return get(body.getContext(), body, params, pogList);
}

// Substitutes the bound values into the body and then into the constraint list, giving null if
// either fails. The result is still a generator even when no parameter is left; unwrapping it is
// up to the caller.
GeneratorAttr GeneratorAttr::applyBinding(GeneratorBinding &binding) const {
  GeneratorAttr generator = *this;
  TypedAttr body = binding.binder.substituteTypedAttr(generator.getBody());
  if (!body)
    return {};
  PogListAttr pogs = generator.getPogList();
  if (pogs) {
    pogs = PogListAttr::substituteParams(pogs, binding.binder,
                                         binding.boundMask, {},
                                         binding.callerMask);
    if (!pogs)
      return {};
  }
  return GeneratorAttr::get(generator.getContext(), body,
                            binding.unboundTypes, pogs);
}

GeneratorAttr
GeneratorAttr::bindParams(ArrayRef<TypedAttr> values,
                          ParamEvalContext *evaluator,
                          function_ref<InFlightDiagnostic()> emitError) const {
  if (values.empty())
    return *this;
  ArrayRef<Type> inputs = getParamTypes();
  // Must precede alignBoundValues, which would cut the extra values without a word. Too few values
  // are fine: the padding leaves those parameters open.
  if (values.size() > inputs.size()) {
    if (emitError)
      emitError() << "bind_params has more parameters than the generator "
                     "expects";
    return {};
  }
  std::optional<GeneratorBinding> binding = bindGeneratorParams(
      inputs, alignBoundValues(values, inputs), evaluator, emitError);
  if (!binding)
    return {};
  return applyBinding(*binding);
}

// The body lies one scope inside the generator, so leaving it lowers outer references by one:
// depth 1 becomes 0. Call it only when no reference to the generator's own parameters remains,
// because depth 0 would wrap around.
TypedAttr GeneratorAttr::getBodyOutsideScope() const {
  return ParamDepthShifter(-1).shiftTypedAttr(getBody(), 0);
}

/// The generator type left after the binding, before it is resolved to what
/// the generator produces.
static GeneratorType bindGeneratorTypeOf(Type generatorType,
                                         ArrayRef<TypedAttr> values,
                                         DenseBoolArrayAttr mask,
                                         ParamEvalContext *evaluator) {
  auto type = dyn_cast<GeneratorType>(
      stripSugarFromParamType(generatorType, /*aliasesOnly=*/false));
  if (!type)
    return {};
  // An empty value list with a non-empty mask goes on, since the mask still has to reach the
  // binding.
  if (values.empty() && (!mask || mask.empty()))
    return type;
  ArrayRef<Type> inputs = type.getInputParams();
  if (values.size() > inputs.size())
    return {};
  std::optional<GeneratorBinding> binding =
      bindGeneratorParams(inputs, alignBoundValues(values, inputs), evaluator,
                          {}, toCallerMask(mask));
  if (!binding)
    return {};
  return type.applyBinding(*binding, {});
}

// Needs only the generator's type, never its value.
Type BindParamsAttr::computeType(TypedAttr generator, ArrayRef<TypedAttr> values,
                                 DenseBoolArrayAttr mask,
                                 ParamEvalContext *evaluator) {
  return computeTypeFor(generator.getType(), values, mask, evaluator);
}

Type BindParamsAttr::computeTypeFor(Type generatorType,
                                    ArrayRef<TypedAttr> values,
                                    DenseBoolArrayAttr mask,
                                    ParamEvalContext *evaluator) {
  GeneratorType residual =
      bindGeneratorTypeOf(generatorType, values, mask, evaluator);
  if (!residual)
    return {};
  // Constraints still open keep the generator form even when every parameter is bound; unwrapping
  // would lose them.
  PogListAttr pogs = residual.getPogList();
  if (pogs && !pogs.getBodyConstraints().empty())
    return residual;
  if (!residual.getInputParams().empty())
    return residual;
  // A function result stays wrapped in its generator type even with nothing left to bind. The
  // stripped type serves only for this test, so that sugar over a function type does not hide it.
  Type result =
      stripSugarFromParamType(residual.getResultType(), /*aliasesOnly=*/false);
  if (isa<FuncType, FuncLiteralType>(result))
    return residual;
  // Shifts the unstripped result type, so its sugar survives, and moves it out of the generator's
  // scope as getBodyOutsideScope does for the body.
  return ParamDepthShifter(-1).shiftType(residual.getResultType(), 0);
}

static unsigned countBodyConstraints(TypedAttr generator) {
  auto type = dyn_cast<GeneratorType>(
      stripSugarFromParamType(generator.getType(), /*aliasesOnly=*/false));
  PogListAttr pogs = type ? type.getPogList() : PogListAttr();
  return pogs ? pogs.getBodyConstraints().size() : 0;
}

BindParamsAttr BindParamsAttr::getRaw(TypedAttr generator,
                                     ArrayRef<TypedAttr> values,
                                     DenseBoolArrayAttr mask) {
  return get(generator.getContext(), generator, values, mask);
}

TypedAttr BindParamsAttr::getDefault(TypedAttr generator,
                                     ArrayRef<TypedAttr> values,
                                     ParamEvalContext *evaluator) {
  return get(generator, values, DenseBoolArrayAttr(), evaluator);
}

/// BindParamsAttr::get with the binding's type, `computeType`'s answer for
/// the same arguments, already known.
static TypedAttr bindWithType(TypedAttr generator, ArrayRef<TypedAttr> values,
                              DenseBoolArrayAttr mask,
                              ParamEvalContext *evaluator, Type type);

// The computed type may be null. It is passed on regardless, and bindWithType then falls back to
// the forms that do not need it.
TypedAttr BindParamsAttr::get(TypedAttr generator, ArrayRef<TypedAttr> values,
                              DenseBoolArrayAttr mask,
                              ParamEvalContext *evaluator) {
  return bindWithType(generator, values, mask, evaluator,
                      computeType(generator, values, mask, evaluator));
}

// `type` decides whether a folded literal stays a generator or is unwrapped, so an answer computed
// for other arguments yields a result of the wrong form.
TypedAttr V::ZADO::bindParamsWithType(TypedAttr generator,
                                      ArrayRef<TypedAttr> values, Type type) {
  return bindWithType(generator, values, DenseBoolArrayAttr(), nullptr, type);
}

// Tries the folds in order: nothing to bind, a binding of a binding, a literal generator, a
// symbol. Whatever fits none of them, or fails to bind, ends as an unevaluated binding without a
// diagnostic.
static TypedAttr bindWithType(TypedAttr generator, ArrayRef<TypedAttr> values,
                              DenseBoolArrayAttr mask,
                              ParamEvalContext *evaluator, Type type) {
  MLIRContext *context = generator.getContext();
  bool noMask = !mask || mask.empty();
  // The type comparison matters: a generator with no open parameters and a non-function result
  // computes to the unwrapped type, and must go on to be unwrapped instead of being returned as it
  // is.
  if (type && values.empty() && noMask &&
      isSameTypeIgnoringSugar(generator.getType(), type))
    return generator;

  // Only the matching below uses the stripped form; the final fallback stores `generator` with its
  // sugar.
  TypedAttr bare = stripSugarAttr(generator);
  if (auto inner = dyn_cast<BindParamsAttr>(bare)) {
    SmallVector<TypedAttr> merged = mergeBoundValues(inner.getParams(), values);
    DenseBoolArrayAttr innerMask = inner.getDischargedMask();
    DenseBoolArrayAttr mergedMask;
    // The merged mask is sized by the innermost generator, whose constraints the inner mask
    // numbers. With neither mask present it stays null.
    if (mask || innerMask)
      mergedMask =
          mergeDischargedMasks(context, countBodyConstraints(inner.getGenerator()),
                               innerMask, mask);
    // Restarts from the full builder because `type` was computed for the outer pair, while the
    // generator and values are now the inner ones. Each round removes one level of nesting, so the
    // recursion ends.
    return BindParamsAttr::get(inner.getGenerator(), merged, mergedMask,
                               evaluator);
  }
  if (auto literal = dyn_cast<GeneratorAttr>(bare)) {
    ArrayRef<Type> inputs = literal.getParamTypes();
    if (values.size() <= inputs.size()) {
      std::optional<GeneratorBinding> binding =
          bindGeneratorParams(inputs, alignBoundValues(values, inputs),
                              evaluator, {}, toCallerMask(mask));
      if (binding)
        if (GeneratorAttr applied = literal.applyBinding(*binding)) {
          // Matching the expected type means the result is still a generator, for example with
          // open parameters. Otherwise the expected type is the unwrapped one, and the body is
          // returned outside its scope.
          if (type && isSameTypeIgnoringSugar(applied.getType(), type))
            return applied;
          return applied.getBodyOutsideScope();
        }
    }
  }
  if (auto symbol = dyn_cast<SymbolConstantAttr>(bare)) {
    // A symbol absorbs the values into its own parameter list, but only when the result is still a
    // function generator, as that is the type the new constant is given.
    if (auto symbolType = dyn_cast_or_null<FuncTypeGeneratorType>(type)) {
      SmallVector<TypedAttr> merged =
          symbol.getParamValues().empty()
              ? SmallVector<TypedAttr>(values)
              : mergeBoundValues(symbol.getParamValues(), values);
      return SymbolConstantAttr::get(context, symbol.getSymbol(), merged,
                                     symbolType);
    }
  }
  return BindParamsAttr::getRaw(generator, values, mask);
}

TypedAttr V::ZADO::storeArgumentInMemory(TypedAttr value, Type declared) {
  // Only pointer declarations are rewritten: an index value declared as a pointer to T is stored
  // under a pointer to index. Other declared types pass through unchanged.
  if (auto pointer = dyn_cast<PointerType>(declared))
    declared = PointerType::get(value.getContext(), value.getType(),
                                pointer.getAddressSpace(), pointer.getNonNull());
  return StoreToMemAttr::get(value, declared);
}

StringAttr V::ZADO::makeStringValue(MLIRContext *context, StringRef text) {
  // The typed builder is needed because a StringAttr built from text alone has type none.
  return StringAttr::get(text, StringType::get(context));
}

// False means not known to be true: a null condition, a symbolic one and a constant false all give
// the same answer.
bool V::ZADO::isTrueCondition(TypedAttr cond) {
  auto constant = dyn_cast_or_null<SIMDAttr>(
      cond ? stripSugarAttr(cond, /*aliasesOnly=*/false) : TypedAttr());
  return constant && constant.isOne();
}

ConstraintAttr V::ZADO::getTrueConstraint(MLIRContext *context) {
  return ConstraintAttr::get(context, SIMDAttr::getScalar(context, 1),
                             UnknownLoc::get(context));
}
