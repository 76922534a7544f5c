//===- ZADOWalks.cpp - Memoised rewrites over attributes and types --------===//
//
// Sugar stripping and parameter-depth shifting. Both rewrite through MLIR's
// generic replacement of immediate sub-elements, which goes through each
// class's builder, so the results are uniqued like any other value.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODialectOf.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinDialect.h"

#include "llvm/Support/ErrorHandling.h"

#include <array>
#include <atomic>
#include <type_traits>

using namespace mlir;

namespace V::ZADO {

namespace {
/// The registered leaf kinds, filled from the front; read on every step of
/// every walk, so a short array of plain loads rather than a table.
constexpr size_t kMaxLeafAttrKinds = 4;
std::array<std::atomic<const void *>, kMaxLeafAttrKinds> leafAttrKinds{};
} // namespace

void registerParamFreeLeafAttrKind(TypeID kind) {
  const void *id = kind.getAsOpaquePointer();
  for (std::atomic<const void *> &slot : leafAttrKinds) {
    const void *expected = nullptr;
    if (slot.compare_exchange_strong(expected, id) || expected == id)
      return;
  }
  llvm::report_fatal_error("too many parameter-free leaf attribute kinds");
}

bool isParamFreeAttrKind(Attribute attr) {
  if (isa<NoneAttr, IntegerAttr, FloatAttr, DTypeConstantAttr, TargetParamAttr,
          MLIROpAttr>(attr))
    return true;
  const void *id = attr.getTypeID().getAsOpaquePointer();
  for (const std::atomic<const void *> &slot : leafAttrKinds) {
    const void *kind = slot.load(std::memory_order_acquire);
    if (!kind)
      return false;
    if (kind == id)
      return true;
  }
  return false;
}

bool isParamFreeTypeKind(Type type) {
  if (isa<NonStructTypeType, TypeType, DTypeType, StringType, NoneType,
          TargetType, BuildInfoType, IntegerType>(type))
    return true;
  // Floats are builtin types: asking any other type for the float interface
  // would search its interface map only to fail (most types walked here are
  // zado's and lit's).
  return type.getDialect().getTypeID() == TypeID::get<BuiltinDialect>() &&
         isa<FloatType>(type);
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
// Sugar stripping
//===----------------------------------------------------------------------===//

Attribute desugarAttrWalk(Attribute attr, uint64_t extraKey, WalkMemo &memo) {
  return memoizedStep(memo, extraKey, attr, [&]() -> Attribute {
    auto sugar = dyn_cast<SugarAttr>(attr);
    // What a sugar records as its meaning may hold sugar of its own.
    if (sugar && sugar.getDesugared())
      return desugarAttrWalk(sugar.getDesugared(), extraKey, memo);
    Attribute result = rewriteImmediateSubElements(
        attr,
        [&](Attribute sub) { return desugarAttrWalk(sub, extraKey, memo); },
        [&](Type sub) { return desugarTypeWalk(sub, extraKey, memo); });
    // A rebind to the type its operand has once both are desugared (to a
    // member alias that names that type) is the operand itself.
    if (auto rebind = ParamOperatorAttr::getOperatorOfKind(
            POC::rebind, result))
      if (rebind.getOperands().size() == 1 &&
          rebind.getOperands().front().getType() == rebind.getType())
        return rebind.getOperands().front();
    return result;
  });
}

Type desugarTypeWalk(Type type, uint64_t extraKey, WalkMemo &memo) {
  return memoizedStep(memo, extraKey, type, [&]() -> Type {
    auto sugared = dyn_cast<SugaredTypeInterface>(type);
    if (Type desugared = sugared ? sugared.getDesugaredType() : Type())
      return desugared == type ? desugared
                               : desugarTypeWalk(desugared, extraKey, memo);
    return rewriteImmediateSubElements(
        type,
        [&](Attribute sub) { return desugarAttrWalk(sub, extraKey, memo); },
        [&](Type sub) { return desugarTypeWalk(sub, extraKey, memo); });
  });
}

/// A walk from the top, through the context's record of earlier ones: what
/// one walk strips (of the element and of everything inside it) is kept for
/// the next.
template <typename T> static T desugarThroughContext(T element) {
  // A parameter-free kind is its own answer, and the walks never record
  // one: finding the dialect to ask would only miss.
  if (!element || isParamFreeKind(element))
    return element;
  ZADODialect *dialect = getZADODialectOf(element);
  if (dialect)
    if (const void *known = dialect->lookupDesugared(key(element)))
      return T::getFromOpaquePointer(known);
  WalkMemo memo;
  T result;
  if constexpr (std::is_same_v<T, Type>)
    result = desugarTypeWalk(element, 0, memo);
  else
    result = desugarAttrWalk(element, 0, memo);
  if (dialect && result) {
    SmallVector<std::pair<const void *, const void *>> results;
    results.reserve(memo.size());
    for (auto &[memoKey, value] : memo)
      results.push_back({memoKey.second, value});
    dialect->rememberDesugared(results);
  }
  return result;
}

Attribute desugarAttrWalk(Attribute attr) { return desugarThroughContext(attr); }

Type desugarTypeWalk(Type type) { return desugarThroughContext(type); }

bool isSameTypeIgnoringSugar(Type lhs, Type rhs) {
  if (lhs == rhs)
    return true;
  if (!lhs || !rhs)
    return false;
  Type strippedLhs = desugarTypeWalk(lhs);
  return strippedLhs && strippedLhs == desugarTypeWalk(rhs);
}

Type dropArgumentDescriptions(Type type) {
  if (!type)
    return type;
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](FuncType function)
                              -> std::optional<std::pair<Type, WalkResult>> {
    if (!function.getPogList() || function.getPogList().getPogs().empty())
      return std::nullopt;
    auto signature = cast<FunctionType>(replacer.replace(function.getFunctionType()));
    return std::make_pair(FuncType::get(signature, function.getArgConventions(),
                                        function.getFlags(), function.getMetadata(),
                                        PogListAttr()),
                          WalkResult::skip());
  });
  return replacer.replace(type);
}

bool isSameTypeIgnoringArgumentDescriptions(Type lhs, Type rhs) {
  return isSameTypeIgnoringSugar(lhs, rhs) ||
         isSameTypeIgnoringSugar(dropArgumentDescriptions(lhs),
                                 dropArgumentDescriptions(rhs));
}

TypedAttr stripSugarAttr(TypedAttr value) {
  while (auto sugar = dyn_cast_or_null<SugarAttr>(value))
    value = sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
  return value;
}

//===----------------------------------------------------------------------===//
// Parameter-depth shifting
//===----------------------------------------------------------------------===//

/// A shift of \p element through the context's record of earlier ones: an
/// element known to be closed (it reaches no positional reference outside
/// the scopes it opens, see below) is its own answer at every threshold, as
/// every reference the shift could renumber points inside it. What a fresh
/// shift (one whose memo is empty, so that it walks everything it reaches)
/// at threshold 0 finds is recorded: it walks exactly the elements a search
/// for such references would (one scope deeper inside an element that opens
/// one, not into a reference that stays), so the element is closed when the
/// shift succeeds without renumbering a reference. A higher threshold
/// renumbers fewer references still. Most values a binding inserts are
/// concrete and met again and again, each time through a fresh shifter.
template <typename ElementT, typename ShiftFn>
static ElementT shiftThroughContext(ElementT element, uint64_t threshold,
                                    bool fresh, const uint64_t &renumbered,
                                    ShiftFn &&shift) {
  using ShiftClosure = ZADODialect::ShiftClosure;
  if (!element || isParamFreeKind(element))
    return shift();
  ZADODialect *dialect = getZADODialectOf(element);
  if (!dialect)
    return shift();
  ElementMemo<ShiftClosure> &known = dialect->getShiftClosures();
  std::optional<ShiftClosure> answer = known.lookup(key(element));
  if (answer == ShiftClosure::Closed)
    return element;
  bool learns = !answer && fresh && threshold == 0;
  uint64_t before = renumbered;
  ElementT result = shift();
  if (learns && result) {
    std::pair<const void *, ShiftClosure> found = {
        key(element),
        renumbered == before ? ShiftClosure::Closed : ShiftClosure::Open};
    known.remember(found);
  }
  return result;
}

Type ParamDepthShifter::shiftType(Type type, uint64_t threshold) {
  return shiftThroughContext(type, threshold, memo.empty(), renumbered,
                             [&] { return shiftTypeMemoised(type, threshold); });
}

Attribute ParamDepthShifter::shiftAttr(Attribute attr, uint64_t threshold) {
  return shiftThroughContext(attr, threshold, memo.empty(), renumbered,
                             [&] { return shiftAttrMemoised(attr, threshold); });
}

Type ParamDepthShifter::shiftTypeMemoised(Type type, uint64_t threshold) {
  return memoizedStep(memo, threshold, type,
                      [&] { return shiftTypeStep(type, threshold); });
}

Type ParamDepthShifter::shiftTypeStep(Type type, uint64_t threshold) {
  uint64_t inner =
      isa<ParameterScopeTypeInterface>(type) ? threshold + 1 : threshold;
  return rewriteImmediateSubElements(
      type, [&](Attribute sub) { return shiftAttrMemoised(sub, inner); },
      [&](Type sub) { return shiftTypeMemoised(sub, inner); });
}

Attribute ParamDepthShifter::shiftAttrMemoised(Attribute attr,
                                               uint64_t threshold) {
  return memoizedStep(memo, threshold, attr,
                      [&] { return shiftAttrStep(attr, threshold); });
}

Attribute ParamDepthShifter::shiftAttrStep(Attribute attr, uint64_t threshold) {
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr)) {
    if (ref.getDepth() < threshold)
      return ref;
    ++renumbered;
    // The reference's own type stands where the reference does, so it is
    // shifted at the same threshold, not one deeper.
    Type type = shiftTypeMemoised(ref.getType(), threshold);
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
    ++renumbered;
    SmallVector<Attribute> attrs;
    SmallVector<Type> types;
    bool failed = false;
    attr.walkImmediateSubElements(
        [&](Attribute sub) {
          Attribute shifted = shiftAttrMemoised(sub, threshold);
          failed |= !shifted;
          attrs.push_back(shifted);
        },
        [&](Type sub) {
          Type shifted = shiftTypeMemoised(sub, threshold);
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
      attr, [&](Attribute sub) { return shiftAttrMemoised(sub, inner); },
      [&](Type sub) { return shiftTypeMemoised(sub, inner); });
}

TypedAttr ParamDepthShifter::shiftTypedAttr(TypedAttr value,
                                            uint64_t threshold) {
  return dyn_cast_or_null<TypedAttr>(shiftAttr(value, threshold));
}

//===----------------------------------------------------------------------===//
// Parameter substitution
//===----------------------------------------------------------------------===//

ParamRefRewriter::~ParamRefRewriter() = default;

Type ParamRefRewriter::substituteType(Type type, uint64_t depth) {
  return memoizedStep(memo, depth, type, [&] {
    uint64_t inner =
        isa<ParameterScopeTypeInterface>(type) ? depth + 1 : depth;
    return rewriteImmediateSubElements(
        type, [&](Attribute sub) { return substituteAttr(sub, inner); },
        [&](Type sub) { return substituteType(sub, inner); });
  });
}

Attribute ParamRefRewriter::substituteAttr(Attribute attr, uint64_t depth) {
  return memoizedStep(memo, depth, attr, [&]() -> Attribute {
    if (Attribute replaced = replaceParamRef(attr, depth))
      return replaced;
    uint64_t inner =
        isa<ParameterScopeAttrInterface>(attr) ? depth + 1 : depth;
    return rewriteImmediateSubElements(
        attr, [&](Attribute sub) { return substituteAttr(sub, inner); },
        [&](Type sub) { return substituteType(sub, inner); });
  });
}

TypedAttr ParamRefRewriter::substituteTypedAttr(TypedAttr value) {
  return dyn_cast_or_null<TypedAttr>(substituteAttr(value, 0));
}

void ParamSubstituter::init(ArrayRef<ParamDeclAttr> decls, uint64_t offset,
                            ParamSubstituter *enclosingSubstituter) {
  nameToIndex.clear();
  numDecls = 0;
  indexOffset = offset;
  enclosing = enclosingSubstituter;
  for (ParamDeclAttr decl : decls)
    addParam(decl);
}

void ParamSubstituter::addParam(ParamDeclAttr decl) {
  // The position is the declaration's place in the list, which counts the
  // repeated names that the map does not hold.
  nameToIndex.try_emplace(decl.getName(), numDecls++);
}

std::optional<uint64_t> ParamSubstituter::lookup(StringAttr name) const {
  auto it = nameToIndex.find(name);
  if (it == nameToIndex.end())
    return std::nullopt;
  return it->second;
}

void ParamSubstituter::clear() {
  ::llvm::DenseMap<StringAttr, uint64_t>().swap(nameToIndex);
  numDecls = 0;
  clearMemo();
}

Attribute ParamSubstituter::lookupReference(ParamDeclRefAttr ref,
                                            uint64_t depth,
                                            uint64_t scopesOut) {
  if (std::optional<uint64_t> index = lookup(ref.getName())) {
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

Attribute ParamSubstituter::replaceParamRef(Attribute attr, uint64_t depth) {
  if (auto named = dyn_cast<ParamDeclRefAttr>(attr))
    if (Attribute replaced = lookupReference(named, depth, 0))
      return replaced;
  if (indexOffset == 0)
    return {};
  // References to the list's own scope move up past the new parameters;
  // references to other scopes are only walked into.
  auto positional = dyn_cast<ParamIndexRefAttr>(attr);
  if (!positional || positional.getDepth() != depth)
    return {};
  Type type = substituteType(positional.getType(), depth);
  if (!type)
    return {};
  return ParamIndexRefAttr::get(attr.getContext(), depth,
                                positional.getIndex() + indexOffset, type);
}

PositionalParamNamer::PositionalParamNamer(PogListAttr params) {
  if (params)
    for (PogMetadataAttr pog : params.getPogs())
      names.push_back(pog.getName());
}

Attribute PositionalParamNamer::nameIndexRef(Attribute attr, uint64_t depth) {
  auto positional = dyn_cast<ParamIndexRefAttr>(attr);
  if (!positional || positional.getDepth() != depth ||
      positional.getIndex() >= names.size())
    return {};
  Type type = substituteType(positional.getType(), 0);
  if (!type)
    return {};
  return ParamDeclRefAttr::get(attr.getContext(), names[positional.getIndex()],
                               type);
}

Attribute ParamValueReplacer::replaceParamRef(Attribute attr, uint64_t) {
  if (replacement && attr == Attribute(target))
    return replacement;
  return {};
}

SymbolConstantAttr resolveCalleeReference(Attribute value) {
  if (auto constant = dyn_cast_or_null<SymbolConstantAttr>(value))
    return constant;
  // A function value rebound to a type that differs only in how the
  // arguments are named or passed (a witness found for a trait's
  // requirement) is that function under the wanted type.
  if (auto rebind = dyn_cast_or_null<ParamOperatorAttr>(value))
    if (rebind.getOpcode() == POC::rebind && rebind.getOperands().size() == 1)
      if (SymbolConstantAttr function =
              resolveCalleeReference(stripSugarAttr(rebind.getOperands().front())))
        if (auto target = dyn_cast<FuncTypeGeneratorType>(rebind.getType()))
          if (isSameTypeIgnoringArgumentDescriptions(function.getType(), target))
            return SymbolConstantAttr::get(value.getContext(), function.getSymbol(),
                                           function.getParamValues(), target);
  if (auto typed = dyn_cast_or_null<TypedAttr>(value))
    if (auto literal = dyn_cast<FuncLiteralType>(typed.getType()))
      return dyn_cast<SymbolConstantAttr>(literal.getFuncLiteral());
  return {};
}

} // namespace V::ZADO

const void *V::ZADO::ZADODialect::lookupDesugared(const void *element) const {
  return desugared.lookup(element).value_or(nullptr);
}

void V::ZADO::ZADODialect::rememberDesugared(
    ArrayRef<std::pair<const void *, const void *>> results) {
  desugared.remember(results);
}
