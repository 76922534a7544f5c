//===- LITOrigins.cpp - The algebra of origins -----------------------------===//
//
// The normalising builders of the origin attributes. Kinds are recognised on
// the desugared form of a value; what a builder keeps or returns is the value
// as it was passed, sugar included.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOrigins.h"

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/DenseSet.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

// Strips every kind of sugar, not just aliases. Used to find out what kind a value is; the
// builders go on to keep the value as passed.
static TypedAttr desugar(TypedAttr value) {
  return stripSugarAttr(value, /*aliasesOnly=*/false);
}

TypedAttr V::ZADO::LIT::getMutabilityConstant(MLIRContext *context,
                                              bool isMutable) {
  // Mutability is a scalar SIMD value, 1 for mutable and 0 for immutable, so constants and
  // parameter expressions share one representation.
  return SIMDAttr::getScalar(context, isMutable ? 1 : 0);
}

std::optional<bool> V::ZADO::LIT::getConstantMutability(TypedAttr isMutable) {
  auto constant = dyn_cast_or_null<SIMDAttr>(desugar(isMutable));
  // No value means that the mutability is not a known constant, for example a parameter. Callers
  // must not read that as immutable.
  if (!constant)
    return std::nullopt;
  return constant.isOne();
}

TypedAttr V::ZADO::LIT::getEmptyOriginSet(MLIRContext *context) {
  return OriginSetAttr::getNormalized({}, OriginSetType::get(context));
}

// Returns null for a null type and for anything that is no origin type under its sugar, so callers
// have to test the result. The cheap checks come first because desugaring is the costly step.
OriginType V::ZADO::LIT::getDesugaredOriginType(Type type) {
  if (!type)
    return {};
  if (auto origin = dyn_cast<OriginType>(type))
    return origin;
  // Neither a generator nor a literal's type is sugar, and a rebuild of
  // either is of its own class: desugaring one, only to find it is no
  // origin, walked every part of the generator's signature (most typed
  // values the origin walks meet are callees and literals).
  if (isa<GeneratorType, POP::IntLiteralType>(type))
    return {};
  return dyn_cast<OriginType>(getDesugaredType(type));
}

/// `value` as a value of `type`, by a `rebind` when its type differs.
static TypedAttr rebindTo(TypedAttr value, Type type) {
  // The comparison is of exact types, so a type that differs just in its sugar still gets a
  // rebind.
  if (value.getType() == type)
    return value;
  return ParamOperatorAttr::getWithType(POC::rebind, {value}, type);
}

TypedAttr V::ZADO::LIT::getOriginMutability(TypedAttr origin,
                                            bool &needsCast) {
  MLIRContext *context = origin.getContext();
  // The flag is raised but never cleared, so a caller can pass the same one for several origins
  // and learn whether any needs a cast. A type spelled through sugar raises it even when the
  // mutability matches.
  if (!isa<OriginType>(origin.getType()))
    needsCast = true;
  OriginType type = getDesugaredOriginType(origin.getType());
  // An origin whose type is no origin type at all has no mutability of its
  // own; it is taken as immutable, the safe reading.
  if (!type)
    return getMutabilityConstant(context, false);
  TypedAttr isMutable = type.getIsMutable();
  // The result is brought to the scalar bool type so that the mutabilities of several origins can
  // be compared and combined with and.
  if (isScalarBoolSIMD(isMutable.getType()))
    return isMutable;
  return rebindTo(isMutable, SIMDType::getScalarBool(context));
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

/// One mutability cast looked through, without desugaring.
static TypedAttr stripOneMutCast(TypedAttr value) {
  if (auto cast = dyn_cast<OriginMutCastAttr>(value))
    return cast.getOperand();
  return value;
}

TypedAttr OriginUnionAttr::get(MLIRContext *context,
                               ArrayRef<TypedAttr> origins) {
  // With no member to take a mutability from, the empty union is immutable.
  if (origins.empty())
    return getNormalized({}, OriginType::get(context, false));
  bool needsCast = false;
  // The union's mutability is the and of its members' mutabilities, so one immutable member is
  // enough to make it immutable: a mutable a with an immutable b combines 1 and 0. Every member is
  // then cast to that common mutability.
  TypedAttr mutability = getOriginMutability(origins.front(), needsCast);
  for (TypedAttr origin : origins.drop_front()) {
    TypedAttr other = getOriginMutability(origin, needsCast);
    // Attributes are uniqued, so this is an identity test. Equal mutabilities add no operator,
    // which keeps the type of a uniform union unchanged.
    if (other == mutability)
      continue;
    mutability = ParamOperatorAttr::getBinary(POC::and_, mutability, other);
    needsCast = true;
  }
  OriginType type = OriginType::get(mutability);
  if (!needsCast)
    return getNormalized(origins, type);
  SmallVector<TypedAttr> cast;
  // A member that already has the common mutability comes back from the cast builder as it was;
  // the rebind then covers one whose type is still spelled differently.
  for (TypedAttr origin : origins)
    cast.push_back(
        rebindTo(OriginMutCastAttr::getNormalized(origin, mutability), type));
  return getNormalized(cast, type);
}

// Flattens nested unions, drops duplicates and sorts, so that the same members give the same
// attribute in whatever order they arrive. The type is used just when a union is built: an
// any-origin or a single remaining operand is returned with its own type.
TypedAttr OriginUnionAttr::getNormalized(ArrayRef<TypedAttr> origins,
                                         OriginType type) {
  SmallVector<TypedAttr> operands;
  llvm::DenseSet<Attribute> seen;
  auto append = [&](TypedAttr value) {
    if (seen.insert(value).second)
      operands.push_back(value);
  };
  for (TypedAttr origin : origins) {
    TypedAttr desugared = desugar(origin);
    // The first any-origin stands for the whole union.
    if (isa<AnyOriginAttr>(desugared))
      return origin;
    // Operands of a nested union are taken over without another look inside: {a, {b, a}} yields a
    // and b, the second a being caught by the set of seen values.
    if (auto inner = dyn_cast<OriginUnionAttr>(desugared))
      llvm::for_each(inner.getOperands(), append);
    else
      append(origin);
  }
  // Casts are looked through for the order, so a and a cast of a compare as equal. The stable sort
  // leaves such a pair in the order in which it arrived.
  llvm::stable_sort(operands, [](TypedAttr lhs, TypedAttr rhs) {
    return paramValueLess(stripOneMutCast(lhs), stripOneMutCast(rhs));
  });
  if (operands.size() == 1)
    return operands.front();
  return getRaw(operands, type);
}

OriginUnionAttr OriginUnionAttr::getRaw(ArrayRef<TypedAttr> operands,
                                        OriginType type) {
  // Builds the attribute from exactly these operands, without flattening, sorting or dropping any;
  // the normalised form is the caller's duty.
  return get(type.getContext(), operands, type);
}

//===----------------------------------------------------------------------===//
// Sets
//===----------------------------------------------------------------------===//

TypedAttr OriginSetAttr::get(MLIRContext *context,
                             ArrayRef<TypedAttr> origins) {
  return getNormalized(origins, OriginSetType::get(context));
}

/// The `isMutable` of a value's own type, neither desugared nor rebound.
static TypedAttr getRawMutability(TypedAttr value) {
  // A type spelled through sugar gives null here, which the ordering below treats as no mutability
  // to compare.
  if (auto type = dyn_cast<OriginType>(value.getType()))
    return type.getIsMutable();
  return {};
}

/// Orders two values, null ones (no mutability) as equal to anything.
static bool lessOrUnordered(Attribute lhs, Attribute rhs, bool &decided) {
  // A plain false could mean greater, equal or not comparable. The flag tells these apart: when it
  // stays false, the caller must order the pair by another key.
  decided = false;
  if (!lhs || !rhs || lhs == rhs)
    return false;
  if (paramValueLess(lhs, rhs)) {
    decided = true;
    return true;
  }
  // Both directions are asked, because failing to be less does not yet show that the left value is
  // greater.
  if (paramValueLess(rhs, lhs)) {
    decided = true;
    return false;
  }
  return false;
}

TypedAttr OriginSetAttr::getNormalized(ArrayRef<TypedAttr> origins,
                                       OriginSetType type) {
  SmallVector<TypedAttr> members;
  for (TypedAttr origin : origins) {
    TypedAttr desugared = desugar(origin);
    // Unlike in a union, an any-origin does not absorb the other members here; it stays as one
    // member among them.
    if (isa<AnyOriginAttr>(desugared)) {
      members.push_back(origin);
    } else if (auto unionAttr = dyn_cast<OriginUnionAttr>(desugared)) {
      // A union contributes its operands, not itself, and the casts that brought them to a common
      // mutability are removed. A mutable a that was cast to immutable for the union thus enters
      // the set as mutable a.
      for (TypedAttr operand : unionAttr.getOperands())
        members.push_back(stripOneMutCast(operand));
    } else {
      members.push_back(stripOneMutCast(origin));
    }
  }
  // Mutability is the first key and the value itself the second, used when the mutabilities are
  // equal or one is absent.
  llvm::stable_sort(members, [](TypedAttr lhs, TypedAttr rhs) {
    bool decided;
    bool less =
        lessOrUnordered(getRawMutability(lhs), getRawMutability(rhs), decided);
    if (decided)
      return less;
    return paramValueLess(lhs, rhs);
  });
  // std::unique removes neighbours alone, so it relies on the sort above: the members b, a, b
  // become a, b, b and then a, b.
  members.erase(std::unique(members.begin(), members.end()), members.end());
  // A set whose one member is the union over a set s is s itself, which undoes the wrapping done
  // by OriginSetUnionAttr. A single member of another kind still makes a set.
  if (members.size() == 1)
    if (auto setUnion = dyn_cast<OriginSetUnionAttr>(desugar(members.front())))
      return setUnion.getValue();
  return getRaw(members, type);
}

OriginSetAttr OriginSetAttr::getRaw(ArrayRef<TypedAttr> operands,
                                    OriginSetType type) {
  return get(type.getContext(), operands, type);
}

TypedAttr OriginSetUnionAttr::getNormalized(TypedAttr set, OriginType type) {
  // A constant set is replaced by the union of its members, cast to the requested type. An empty
  // set first gives an immutable union without operands, and with a mutable type the cast rebuilds
  // that as an empty mutable union.
  if (auto constant = dyn_cast<OriginSetAttr>(desugar(set)))
    return castOriginTo(
        OriginUnionAttr::get(type.getContext(), constant.getOperands()), type);
  // A set that is not yet constant, such as a parameter, keeps the symbolic form.
  return getRaw(set, type);
}

OriginSetUnionAttr OriginSetUnionAttr::getRaw(TypedAttr value,
                                              OriginType type) {
  return get(type.getContext(), value, type);
}

TypedAttr V::ZADO::LIT::originFromOriginSet(TypedAttr set, OriginType type) {
  return OriginSetUnionAttr::getNormalized(set, type);
}

//===----------------------------------------------------------------------===//
// Mutability casts
//===----------------------------------------------------------------------===//

TypedAttr OriginMutCastAttr::getNormalized(TypedAttr origin,
                                           TypedAttr isMutable) {
  // No cast is built when the mutability is already the wanted one. Together with the unwrapping
  // below this makes a round trip vanish: a mutable a cast to immutable and back is a again.
  if (OriginType type = getDesugaredOriginType(origin.getType()))
    if (type.getIsMutable() == isMutable)
      return origin;
  OriginType target = OriginType::get(isMutable);
  TypedAttr desugared = desugar(origin);
  // Casts never stack here: the inner one is dropped and its operand is cast straight to the new
  // target.
  if (auto cast = dyn_cast<OriginMutCastAttr>(desugared))
    return getNormalized(cast.getOperand(), isMutable);
  // Any-origins and comptime origins are rebuilt with the target type instead of being wrapped, so
  // the kind checks in the union and projection builders still recognise them.
  if (isa<AnyOriginAttr>(desugared))
    return AnyOriginAttr::get(target);
  if (isa<ComptimeOriginAttr>(desugared))
    return ComptimeOriginAttr::get(target);
  // The cast moves onto the operands, and the union is normalised again because operands can
  // become equal: a mutable a beside its immutable cast, cast to immutable, leaves just that one
  // cast.
  if (auto unionAttr = dyn_cast<OriginUnionAttr>(desugared)) {
    SmallVector<TypedAttr> cast;
    for (TypedAttr operand : unionAttr.getOperands())
      cast.push_back(getNormalized(operand, isMutable));
    return OriginUnionAttr::getNormalized(cast, target);
  }
  return getRaw(origin, target);
}

OriginMutCastAttr OriginMutCastAttr::getRaw(TypedAttr operand,
                                            OriginType type) {
  return get(type.getContext(), operand, type);
}

TypedAttr V::ZADO::LIT::castOriginTo(TypedAttr origin, OriginType type) {
  if (origin.getType() == type)
    return origin;
  OriginType desugared = getDesugaredOriginType(type);
  TypedAttr cast = OriginMutCastAttr::getNormalized(
      origin, desugared ? desugared.getIsMutable() : type.getIsMutable());
  // Callers rely on getting exactly the requested type, so a result whose type is still spelled
  // differently is rebound.
  return rebindTo(cast, type);
}

TypedAttr V::ZADO::LIT::castOriginToMutability(TypedAttr origin,
                                               bool isMutable) {
  // An origin that already has the mutability is returned untouched, even if its type is sugared.
  // castOriginTo would rebind it in that case.
  if (OriginType type = getDesugaredOriginType(origin.getType()))
    if (type.hasMutability(isMutable))
      return origin;
  return OriginMutCastAttr::getNormalized(
      origin, getMutabilityConstant(origin.getContext(), isMutable));
}

bool V::ZADO::LIT::originHasMutability(TypedAttr origin, bool isMutable) {
  OriginType type = getDesugaredOriginType(origin.getType());
  // False for either question when the type is no origin type, so a false answer for mutable does
  // not prove that the origin is immutable.
  return type && type.hasMutability(isMutable);
}

TypedAttr V::ZADO::LIT::stripOriginCasts(TypedAttr origin) {
  while (true) {
    // Rebinds and mutability casts can be nested in any order, with sugar between them, so every
    // round desugars afresh and peels one layer. The result keeps its own sugar, and its type and
    // mutability may differ from those of the argument.
    TypedAttr desugared = desugar(origin);
    if (auto op = dyn_cast<ParamOperatorAttr>(desugared);
        op && op.getOpcode() == POC::rebind && !op.getOperands().empty()) {
      origin = op.getOperands().front();
      continue;
    }
    if (auto cast = dyn_cast<OriginMutCastAttr>(desugared)) {
      origin = cast.getOperand();
      continue;
    }
    return origin;
  }
}

//===----------------------------------------------------------------------===//
// Projections
//===----------------------------------------------------------------------===//

/// The field or indirect origin of `base`, moved inside casts and unions;
/// `project` builds it for a base of any other kind.
template <typename ProjectFn>
static TypedAttr projectOrigin(TypedAttr base, ProjectFn &&project) {
  // Casts and unions end up outside and projections inside, so equal projections get one form
  // however they were built. A part of an any-origin is that any-origin itself.
  TypedAttr desugared = desugar(base);
  if (isa<AnyOriginAttr>(desugared))
    return base;
  auto recurse = [&](TypedAttr operand) {
    return projectOrigin(operand, project);
  };
  // The field f of a cast of a becomes the cast of a->f, with the type of the original cast.
  if (auto cast = dyn_cast<OriginMutCastAttr>(desugared))
    return castOriginTo(recurse(cast.getOperand()), cast.getType());
  // The field f of {a, b} becomes {a->f, b->f}. Normalising again is needed because the new
  // operands may sort differently or coincide.
  if (auto unionAttr = dyn_cast<OriginUnionAttr>(desugared)) {
    SmallVector<TypedAttr> projected;
    for (TypedAttr operand : unionAttr.getOperands())
      projected.push_back(recurse(operand));
    return OriginUnionAttr::getNormalized(projected, unionAttr.getType());
  }
  // The base is handed over as passed, not desugared, so its sugar survives in the new attribute.
  return project(base);
}

TypedAttr OriginFieldAttr::getNormalized(TypedAttr base, StringAttr field) {
  return projectOrigin(base, [&](TypedAttr plain) -> TypedAttr {
    // The field origin takes its base's type with sugar stripped.
    auto type = dyn_cast<OriginType>(
        stripSugarFromParamType(plain.getType(), /*aliasesOnly=*/false));
    if (!type)
      type = getDesugaredOriginType(plain.getType());
    // A base without an origin type cannot give the new attribute its type, so the base is
    // returned without the projection.
    if (!type)
      return plain;
    return getRaw(plain, field, type);
  });
}

OriginFieldAttr OriginFieldAttr::getRaw(TypedAttr base, StringAttr field,
                                        OriginType type) {
  return get(type.getContext(), base, field, type);
}

TypedAttr IndirectOriginAttr::getNormalized(TypedAttr base) {
  return projectOrigin(base, [&](TypedAttr plain) -> TypedAttr {
    // Unlike a field origin, the base's type is kept as passed.
    auto type = dyn_cast<OriginType>(plain.getType());
    // The attribute needs an actual OriginType, so a type that is sugar on the outside still has
    // to be desugared here.
    if (!type)
      type = getDesugaredOriginType(plain.getType());
    if (!type)
      return plain;
    return getRaw(plain, type);
  });
}

IndirectOriginAttr IndirectOriginAttr::getRaw(TypedAttr base,
                                              OriginType type) {
  return get(type.getContext(), base, type);
}

TypedAttr V::ZADO::LIT::getFieldOrigin(TypedAttr origin, StringAttr field) {
  return OriginFieldAttr::getNormalized(origin, field);
}

TypedAttr V::ZADO::LIT::getIndirectOrigin(TypedAttr origin) {
  return IndirectOriginAttr::getNormalized(origin);
}

//===----------------------------------------------------------------------===//
// Equality
//===----------------------------------------------------------------------===//

TypedAttr OriginEqAttr::get(TypedAttr lhs, TypedAttr rhs) {
  MLIRContext *context = lhs.getContext();
  // The same attribute on both sides is equal even while it is still symbolic, for example a
  // parameter compared with itself.
  if (lhs == rhs)
    return BoolAttr::get(context, true);
  // Distinct concrete origins are never the same storage.
  if (isConcreteParameterValue(desugar(lhs)) &&
      isConcreteParameterValue(desugar(rhs)))
    return BoolAttr::get(context, false);
  // At least one side still depends on a parameter, so the question stays open as an attribute
  // over both operands.
  return get(context, lhs, rhs);
}
