//===- ZADOWalks.cpp - Memoised rewrites over attributes and types --------===//
//
// Sugar stripping and parameter-depth shifting. Both rewrite through MLIR's
// generic replacement of immediate sub-elements, which goes through each
// class's builder, so the results are uniqued like any other value.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"

using namespace mlir;

namespace V::ZADO {

bool isParamFreeAttrKind(Attribute attr) {
  return isa<NoneAttr, IntegerAttr, FloatAttr, DTypeConstantAttr,
             TargetParamAttr, MLIROpAttr>(attr);
}

bool isParamFreeTypeKind(Type type) {
  return isa<NonStructTypeType, TypeType, DTypeType, StringType, NoneType,
             TargetType, BuildInfoType, IntegerType, FloatType>(type);
}

static const void *key(Attribute attr) { return attr.getAsOpaquePointer(); }
static const void *key(Type type) { return type.getAsOpaquePointer(); }
static bool isParamFreeKind(Attribute attr) { return isParamFreeAttrKind(attr); }
static bool isParamFreeKind(Type type) { return isParamFreeTypeKind(type); }

/// The step every memoised walk shares: a null or parameter-free element is
/// its own answer, an element already seen under `extraKey` gives the
/// recorded answer, anything else is `compute()`d and recorded when it
/// succeeds.
template <typename T, typename ComputeFn>
static T memoizedStep(WalkMemo &memo, uint64_t extraKey, T element,
                      ComputeFn &&compute) {
  if (!element)
    return {};
  if (isParamFreeKind(element))
    return element;
  auto memoKey = std::make_pair(extraKey, key(element));
  if (auto it = memo.find(memoKey); it != memo.end())
    return T::getFromOpaquePointer(it->second);
  T result = compute();
  if (result)
    memo[memoKey] = key(result);
  return result;
}

//===----------------------------------------------------------------------===//
// Checked rebuilds
//===----------------------------------------------------------------------===//

namespace {
/// Runs a class verifier with its diagnostics kept from the user: a failed
/// rebuild is a failed rewrite, which reports nothing of its own.
struct QuietVerifier {
  explicit QuietVerifier(MLIRContext *context)
      : context(context), silence(context) {}
  InFlightDiagnostic operator()() const {
    return mlir::emitError(UnknownLoc::get(context));
  }
  MLIRContext *context;
  ThisThreadDiagnosticSilencer silence;
};
} // namespace

static TypedAttr typedAt(ArrayRef<Attribute> attrs, size_t i) {
  return i < attrs.size() ? dyn_cast<TypedAttr>(attrs[i]) : TypedAttr();
}

bool canRebuildWith(Attribute element, ArrayRef<Attribute> attrs,
                    ArrayRef<Type> types) {
  MLIRContext *context = element.getContext();
  if (auto op = dyn_cast<ParamOperatorAttr>(element)) {
    SmallVector<TypedAttr> operands;
    for (size_t i = 0; i != attrs.size(); ++i) {
      TypedAttr operand = typedAt(attrs, i);
      if (!operand)
        return false;
      operands.push_back(operand);
    }
    QuietVerifier emit(context);
    return succeeded(ParamOperatorAttr::verify(
        emit, op.getOpcode(), operands, types.empty() ? Type() : types.front()));
  }
  auto typedAll = [&](ArrayRef<Attribute> range,
                      SmallVectorImpl<TypedAttr> &out) {
    for (Attribute attr : range) {
      auto typed = dyn_cast<TypedAttr>(attr);
      if (!typed)
        return false;
      out.push_back(typed);
    }
    return true;
  };
  if (isa<ParamListAttr, StructAttr>(element)) {
    SmallVector<TypedAttr> elements;
    if (types.size() != 1 || !typedAll(attrs, elements))
      return false;
    QuietVerifier emit(context);
    if (isa<ParamListAttr>(element)) {
      auto listType = dyn_cast<ParamListType>(types.front());
      return listType &&
             succeeded(ParamListAttr::verify(emit, elements, listType));
    }
    auto structType = dyn_cast<StructType>(types.front());
    return structType && succeeded(StructAttr::verify(emit, elements, structType));
  }
  if (auto variant = dyn_cast<VariantAttr>(element)) {
    TypedAttr value = typedAt(attrs, 0);
    auto variantType =
        types.size() == 1 ? dyn_cast<VariantType>(types.front()) : nullptr;
    QuietVerifier emit(context);
    return value && variantType &&
           succeeded(VariantAttr::verify(emit, value, variant.getIndex(),
                                         variantType));
  }
  if (auto simd = dyn_cast<SIMDAttr>(element)) {
    auto simdType = types.size() == 1 ? dyn_cast<SIMDType>(types.front())
                                      : nullptr;
    QuietVerifier emit(context);
    return simdType &&
           succeeded(SIMDAttr::verify(emit, simd.getElements(), simdType));
  }
  if (auto bind = dyn_cast<BindParamsAttr>(element)) {
    // generator, the bound values, then the mask when there is one.
    size_t numParams = bind.getParams().size();
    if (attrs.size() != 1 + numParams + (bind.getDischargedMask() ? 1 : 0))
      return false;
    TypedAttr generator = typedAt(attrs, 0);
    SmallVector<TypedAttr> params;
    if (!generator || !typedAll(attrs.slice(1, numParams), params))
      return false;
    DenseBoolArrayAttr mask;
    if (bind.getDischargedMask()) {
      mask = dyn_cast<DenseBoolArrayAttr>(attrs.back());
      if (!mask)
        return false;
    }
    QuietVerifier emit(context);
    return succeeded(BindParamsAttr::verify(emit, generator, params, mask));
  }
  if (isa<GetLinkageNameAttr, CompileOffloadClosureAttr>(element)) {
    TypedAttr target = typedAt(attrs, 0), func = typedAt(attrs, 1);
    if (!target || !func || attrs.size() != 2 || types.size() != 1)
      return false;
    QuietVerifier emit(context);
    if (isa<GetLinkageNameAttr>(element))
      return succeeded(GetLinkageNameAttr::verify(emit, target, func, types[0]));
    return succeeded(
        CompileOffloadClosureAttr::verify(emit, target, func, types[0]));
  }
  if (isa<StructFieldOffsetByIndexAttr, StructFieldOffsetByNameAttr>(element)) {
    TypedAttr value = typedAt(attrs, 0), field = typedAt(attrs, 1),
              target = typedAt(attrs, 2);
    if (!value || !field || !target || attrs.size() != 3)
      return false;
    QuietVerifier emit(context);
    if (isa<StructFieldOffsetByIndexAttr>(element))
      return succeeded(
          StructFieldOffsetByIndexAttr::verify(emit, value, field, target));
    return succeeded(
        StructFieldOffsetByNameAttr::verify(emit, value, field, target));
  }
  if (isa<ParamListReduceAttr>(element)) {
    TypedAttr base = typedAt(attrs, 0), list = typedAt(attrs, 1),
              generator = typedAt(attrs, 2);
    if (!base || !list || !generator || attrs.size() != 3 || types.size() != 1)
      return false;
    QuietVerifier emit(context);
    return succeeded(
        ParamListReduceAttr::verify(emit, types[0], base, list, generator));
  }
  if (isa<ParamListSizeAttr>(element)) {
    TypedAttr list = typedAt(attrs, 0);
    QuietVerifier emit(context);
    return list && attrs.size() == 1 &&
           succeeded(ParamListSizeAttr::verify(emit, list));
  }
  if (isa<ConstraintAttr>(element)) {
    TypedAttr proposition = typedAt(attrs, 0);
    auto loc = attrs.size() == 2 ? dyn_cast<LocationAttr>(attrs[1]) : nullptr;
    QuietVerifier emit(context);
    return proposition && loc &&
           succeeded(ConstraintAttr::verify(emit, proposition, loc));
  }
  if (isa<AttrCtorDeferredAttr>(element)) {
    SmallVector<TypedAttr> strings;
    if (!typedAll(attrs, strings))
      return false;
    QuietVerifier emit(context);
    return succeeded(AttrCtorDeferredAttr::verify(emit, strings));
  }
  if (isa<EnvAttr>(element)) {
    auto values = attrs.size() == 1 ? dyn_cast<DictionaryAttr>(attrs[0])
                                    : nullptr;
    QuietVerifier emit(context);
    return values && succeeded(EnvAttr::verify(emit, values));
  }
  if (isa<CompileAssemblyAttr>(element)) {
    // target, emission kind, emission options, the error flag, the function;
    // then the result type.
    TypedAttr target = typedAt(attrs, 0), kind = typedAt(attrs, 1),
              options = typedAt(attrs, 2), func = typedAt(attrs, 4);
    auto propagate = attrs.size() == 5 ? dyn_cast<BoolAttr>(attrs[3]) : nullptr;
    if (!target || !kind || !options || !func || !propagate ||
        types.size() != 1)
      return false;
    QuietVerifier emit(context);
    return succeeded(CompileAssemblyAttr::verify(emit, target, kind, options,
                                                 propagate, func, types[0]));
  }
  if (isa<DeferredAttr>(element)) {
    QuietVerifier emit(context);
    return attrs.size() == 1 && attrs[0] &&
           succeeded(DeferredAttr::verify(emit, attrs[0]));
  }
  if (isa<LLVMBitcodeLibAttr>(element)) {
    auto used = attrs.size() == 2 ? dyn_cast<BoolAttr>(attrs[0]) : nullptr;
    QuietVerifier emit(context);
    return used && attrs[1] &&
           succeeded(LLVMBitcodeLibAttr::verify(emit, used, attrs[1]));
  }
  if (isa<SIMDSplatAttr, CastToBuiltinAttr>(element)) {
    TypedAttr arg = typedAt(attrs, 0);
    if (!arg || types.size() != 1)
      return false;
    QuietVerifier emit(context);
    if (isa<CastToBuiltinAttr>(element))
      return succeeded(CastToBuiltinAttr::verify(emit, arg, types.front()));
    auto simd = dyn_cast<SIMDType>(types.front());
    return simd && succeeded(SIMDSplatAttr::verify(emit, arg, simd));
  }
  if (auto castAttr = dyn_cast<CastFromBuiltinAttr>(element)) {
    // The class has no verifier; its builder from text checks that the
    // builtin and SIMD types may be cast into each other. A rewrite that
    // changes the argument's type must pass the same check, or a bound
    // value of another type would leave an ill-typed cast behind.
    TypedAttr arg = typedAt(attrs, 0);
    if (!arg || types.size() != 1)
      return false;
    auto simd = dyn_cast<SIMDType>(types.front());
    if (!simd)
      return false;
    if (arg.getType() == castAttr.getArg().getType())
      return true;
    QuietVerifier emit(context);
    return succeeded(checkSIMDBuiltinCompatibility(emit, simd, arg.getType(),
                                                   /*simdIsSource=*/false));
  }
  return true;
}

bool canRebuildWith(Type element, ArrayRef<Attribute> attrs,
                    ArrayRef<Type> types) {
  MLIRContext *context = element.getContext();
  if (isa<SIMDType>(element)) {
    TypedAttr size = typedAt(attrs, 0), dtype = typedAt(attrs, 1);
    QuietVerifier emit(context);
    return size && dtype && succeeded(SIMDType::verify(emit, size, dtype));
  }
  if (auto pointer = dyn_cast<PointerType>(element)) {
    TypedAttr addressSpace = typedAt(attrs, 0);
    QuietVerifier emit(context);
    return addressSpace && types.size() == 1 &&
           succeeded(PointerType::verify(emit, types.front(), addressSpace,
                                         pointer.getNonNull()));
  }
  if (isa<FuncLiteralType>(element)) {
    TypedAttr literal = typedAt(attrs, 0);
    QuietVerifier emit(context);
    return literal && succeeded(FuncLiteralType::verify(emit, literal));
  }
  if (isa<StructInstanceType>(element)) {
    // The lists keep their lengths under replacement; only the memory-only
    // flag can change its type.
    TypedAttr memoryOnly = attrs.empty() ? TypedAttr() : typedAt(attrs, attrs.size() - 1);
    return memoryOnly && memoryOnly.getType().isInteger(1);
  }
  if (auto func = dyn_cast<FuncType>(element)) {
    auto functionType =
        types.size() == 1 ? dyn_cast<FunctionType>(types.front()) : nullptr;
    if (!functionType)
      return false;
    size_t next = 0;
    FnMetadataAttrInterface metadata;
    PogListAttr pogList;
    if (func.getMetadata()) {
      metadata = next < attrs.size()
                     ? dyn_cast<FnMetadataAttrInterface>(attrs[next])
                     : nullptr;
      ++next;
      if (!metadata)
        return false;
    }
    if (func.getPogList()) {
      pogList = next < attrs.size() ? dyn_cast<PogListAttr>(attrs[next])
                                    : nullptr;
      if (!pogList)
        return false;
    }
    QuietVerifier emit(context);
    return succeeded(FuncType::verify(emit, functionType,
                                      func.getArgConventions(), func.getFlags(),
                                      metadata, pogList));
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Sugar stripping
//===----------------------------------------------------------------------===//

Attribute desugarAttrWalk(Attribute attr, uint64_t extraKey, WalkMemo &memo) {
  return memoizedStep(memo, extraKey, attr, [&]() -> Attribute {
    auto sugar = dyn_cast<SugarAttr>(attr);
    if (sugar && sugar.getDesugared())
      return sugar.getDesugared();
    return rewriteImmediateSubElements(
        attr,
        [&](Attribute sub) { return desugarAttrWalk(sub, extraKey, memo); },
        [&](Type sub) { return desugarTypeWalk(sub, extraKey, memo); });
  });
}

Type desugarTypeWalk(Type type, uint64_t extraKey, WalkMemo &memo) {
  return memoizedStep(memo, extraKey, type, [&]() -> Type {
    auto sugared = dyn_cast<SugaredTypeInterface>(type);
    if (Type desugared = sugared ? sugared.getDesugaredType() : Type())
      return desugared;
    return rewriteImmediateSubElements(
        type,
        [&](Attribute sub) { return desugarAttrWalk(sub, extraKey, memo); },
        [&](Type sub) { return desugarTypeWalk(sub, extraKey, memo); });
  });
}

Attribute desugarAttrWalk(Attribute attr) {
  WalkMemo memo;
  return desugarAttrWalk(attr, 0, memo);
}

Type desugarTypeWalk(Type type) {
  WalkMemo memo;
  return desugarTypeWalk(type, 0, memo);
}

bool isSameTypeIgnoringSugar(Type lhs, Type rhs) {
  if (lhs == rhs)
    return true;
  if (!lhs || !rhs)
    return false;
  WalkMemo memo;
  Type strippedLhs = desugarTypeWalk(lhs, 0, memo);
  return strippedLhs && strippedLhs == desugarTypeWalk(rhs, 0, memo);
}

TypedAttr stripSugarAttr(TypedAttr value) {
  while (auto sugar = dyn_cast_or_null<SugarAttr>(value))
    value = sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
  return value;
}

//===----------------------------------------------------------------------===//
// Parameter-depth shifting
//===----------------------------------------------------------------------===//

Type ParamDepthShifter::shiftType(Type type, uint64_t threshold) {
  return memoizedStep(memo, threshold, type,
                      [&] { return shiftTypeStep(type, threshold); });
}

Type ParamDepthShifter::shiftTypeStep(Type type, uint64_t threshold) {
  uint64_t inner =
      isa<ParameterScopeTypeInterface>(type) ? threshold + 1 : threshold;
  return rewriteImmediateSubElements(
      type, [&](Attribute sub) { return shiftAttr(sub, inner); },
      [&](Type sub) { return shiftType(sub, inner); });
}

Attribute ParamDepthShifter::shiftAttr(Attribute attr, uint64_t threshold) {
  return memoizedStep(memo, threshold, attr,
                      [&] { return shiftAttrStep(attr, threshold); });
}

Attribute ParamDepthShifter::shiftAttrStep(Attribute attr, uint64_t threshold) {
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr)) {
    if (ref.getDepth() < threshold)
      return ref;
    // The reference's own type stands where the reference does, so it is
    // shifted at the same threshold, not one deeper.
    Type type = shiftType(ref.getType(), threshold);
    if (!type)
      return {};
    return ParamIndexRefAttr::get(attr.getContext(),
                                  ref.getDepth() + uint64_t(delta),
                                  ref.getIndex(), type);
  }
  // References of other dialects (implicit origins) are renumbered the same
  // way, their sub-elements shifted at the reference's own threshold.
  if (auto ref = dyn_cast<IndexRefAttrInterface>(attr)) {
    if (ref.getDepth() < threshold)
      return attr;
    SmallVector<Attribute> attrs;
    SmallVector<Type> types;
    bool failed = false;
    attr.walkImmediateSubElements(
        [&](Attribute sub) {
          Attribute shifted = shiftAttr(sub, threshold);
          failed |= !shifted;
          attrs.push_back(shifted);
        },
        [&](Type sub) {
          Type shifted = shiftType(sub, threshold);
          failed |= !shifted;
          types.push_back(shifted);
        });
    if (failed)
      return {};
    return ref.rebuild(ref.getDepth() + uint64_t(delta), ref.getIndex(), attrs,
                       types);
  }
  uint64_t inner =
      isa<ParameterScopeAttrInterface>(attr) ? threshold + 1 : threshold;
  return rewriteImmediateSubElements(
      attr, [&](Attribute sub) { return shiftAttr(sub, inner); },
      [&](Type sub) { return shiftType(sub, inner); });
}

TypedAttr ParamDepthShifter::shiftTypedAttr(TypedAttr value,
                                            uint64_t threshold) {
  return dyn_cast_or_null<TypedAttr>(shiftAttr(value, threshold));
}

//===----------------------------------------------------------------------===//
// Parameter substitution
//===----------------------------------------------------------------------===//

ParamSubstituter::~ParamSubstituter() = default;

Type ParamSubstituter::substituteType(Type type, uint64_t depth) {
  return memoizedStep(memo, depth, type, [&] {
    uint64_t inner =
        isa<ParameterScopeTypeInterface>(type) ? depth + 1 : depth;
    return rewriteImmediateSubElements(
        type, [&](Attribute sub) { return substituteAttr(sub, inner); },
        [&](Type sub) { return substituteType(sub, inner); });
  });
}

Attribute ParamSubstituter::substituteAttr(Attribute attr, uint64_t depth) {
  return memoizedStep(memo, depth, attr, [&]() -> Attribute {
    if (Attribute replaced = substituteReference(attr, depth))
      return replaced;
    uint64_t inner =
        isa<ParameterScopeAttrInterface>(attr) ? depth + 1 : depth;
    return rewriteImmediateSubElements(
        attr, [&](Attribute sub) { return substituteAttr(sub, inner); },
        [&](Type sub) { return substituteType(sub, inner); });
  });
}

void ParamDeclIndexMap::init(ArrayRef<ParamDeclAttr> decls, size_t count,
                             ParamDeclIndexMap *enclosingMap) {
  indices.clear();
  enclosing = enclosingMap;
  for (size_t i = 0, e = std::min(count, decls.size()); i != e; ++i)
    indices.try_emplace(decls[i].getName(), i);
}

std::optional<size_t> ParamDeclIndexMap::lookup(StringAttr name) const {
  auto it = indices.find(name);
  if (it == indices.end())
    return std::nullopt;
  return it->second;
}

Attribute ParamDeclIndexMap::lookupReference(ParamDeclRefAttr ref,
                                             uint64_t depth,
                                             uint64_t scopesOut) {
  if (std::optional<size_t> index = lookup(ref.getName())) {
    Type type = substituteType(ref.getType(), depth);
    if (!type)
      return {};
    return ParamIndexRefAttr::get(ref.getContext(), depth + scopesOut, *index,
                                  type);
  }
  if (enclosing)
    return enclosing->lookupReference(ref, depth, scopesOut + 1);
  return {};
}

Attribute ParamDeclIndexMap::substituteReference(Attribute attr,
                                                 uint64_t depth) {
  auto ref = dyn_cast<ParamDeclRefAttr>(attr);
  if (!ref)
    return {};
  return lookupReference(ref, depth, 0);
}

} // namespace V::ZADO
