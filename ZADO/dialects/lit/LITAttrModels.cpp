//===- LITAttrModels.cpp - How lit attributes answer the zado interfaces --===//
//
// Concreteness and order of the lit parameter values, the positional view of
// implicit origin references, and the rebuilds from replaced sub-elements:
// classes that are only ever built normalised rebuild through their
// normalising builders, so a substitution can change the kind of the result
// (a union collapsing to one origin), and a replacement of the wrong kind
// gives no attribute instead of a malformed one.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOrigins.h"

#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/support/ir/SubElementReplacements.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

//===----------------------------------------------------------------------===//
// Parameter values
//===----------------------------------------------------------------------===//

static bool allConcrete(ArrayRef<TypedAttr> values) {
  // An empty list counts as concrete, because all_of holds over no elements. A union without
  // operands or a pack without values therefore answers true.
  return llvm::all_of(values, [](TypedAttr value) {
    return isConcreteParameterValue(value);
  });
}

/// The byte-wise order of two names, a prefix first.
static bool nameLess(StringAttr lhs, StringAttr rhs) {
  return lhs.getValue() < rhs.getValue();
}

// The class test runs first, so compareAttrsStructurally sees only two attributes of the same
// class. Against another class the answer is false in both directions, so a caller that sorts
// mixed classes must rank the classes itself.
#define LIT_STRUCTURAL_ORDER(Class)                                            \
  bool Class::isLessThan(Attribute other) const {                              \
    return isa<Class>(other) && compareAttrsStructurally(*this, other);        \
  }
LIT_STRUCTURAL_ORDER(ComptimeOriginAttr)
LIT_STRUCTURAL_ORDER(StaticOriginAttr)
LIT_STRUCTURAL_ORDER(OriginUnionAttr)
LIT_STRUCTURAL_ORDER(IndirectOriginAttr)
LIT_STRUCTURAL_ORDER(LITStructAttr)
LIT_STRUCTURAL_ORDER(RefPackAttr)
#undef LIT_STRUCTURAL_ORDER

bool ComptimeOriginAttr::isConcrete() const { return true; }
bool StaticOriginAttr::isConcrete() const { return true; }
bool OriginUnionAttr::isConcrete() const { return allConcrete(getOperands()); }
bool IndirectOriginAttr::isConcrete() const {
  return isConcreteParameterValue(getBase());
}
bool RefPackAttr::isConcrete() const { return allConcrete(getValues()); }

// Only the field values decide. Names are plain strings and are not consulted, and a struct
// without fields is concrete.
bool LITStructAttr::isConcrete() const {
  return llvm::all_of(getFields(), [](const StructFieldEntry &entry) {
    return isConcreteParameterValue(entry.value);
  });
}

bool OriginMutCastAttr::isConcrete() const {
  return isConcreteParameterValue(getOperand());
}
// Only the operands are compared; the type that the cast produces takes no part in the order.
bool OriginMutCastAttr::isLessThan(Attribute other) const {
  auto rhs = dyn_cast<OriginMutCastAttr>(other);
  return rhs && paramValueLess(getOperand(), rhs.getOperand());
}

bool OriginFieldAttr::isConcrete() const {
  return isConcreteParameterValue(getBase());
}
bool OriginFieldAttr::isLessThan(Attribute other) const {
  auto rhs = dyn_cast<OriginFieldAttr>(other);
  if (!rhs)
    return false;
  // The base is the major key and the field name the minor one. Attributes are uniqued in their
  // context, so this inequality is a pointer comparison. Only with the same base do names decide:
  // field "a" comes before "ab", and "ab" before "b".
  if (getBase() != rhs.getBase())
    return paramValueLess(getBase(), rhs.getBase());
  return nameLess(getField(), rhs.getField());
}

bool ImplicitOriginRefAttr::isConcrete() const { return true; }
// The pair comparison puts depth before index: depth 0, index 5 comes before depth 1, index 0, and
// with equal depth the smaller index comes first. The origin type is not compared.
bool ImplicitOriginRefAttr::isLessThan(Attribute other) const {
  auto rhs = dyn_cast<ImplicitOriginRefAttr>(other);
  return rhs && std::make_pair(getDepth(), getIndex()) <
                    std::make_pair(rhs.getDepth(), rhs.getIndex());
}

// An extraction stays symbolic until it is folded into its field.
bool LIT::StructExtractAttr::isConcrete() const { return false; }
bool LIT::StructExtractAttr::isLessThan(Attribute other) const {
  auto rhs = dyn_cast<LIT::StructExtractAttr>(other);
  if (!rhs)
    return false;
  // The keys are ranked the other way round from OriginFieldAttr: the field name decides first,
  // and the struct values are compared only when both extractions name the same field.
  if (getField() == rhs.getField())
    return paramValueLess(getStructValue(), rhs.getStructValue());
  return nameLess(getField(), rhs.getField());
}

// Only a contextual evaluator knows whether two origins are the same.
std::optional<TypedAttr> OriginEqAttr::evaluate(ParamEvalContext &) const {
  // The empty optional means that no value was found here, so the comparison stays as it is, even
  // when both sides are the same attribute.
  return std::nullopt;
}

// Depth and index are arguments so that a caller can move the reference to another position while
// it replaces the type. The attribute replacements are ignored, since the class is made of two
// numbers and a type.
Attribute ImplicitOriginRefAttr::rebuild(uint64_t depth, uint64_t index,
                                         ArrayRef<Attribute>,
                                         ArrayRef<Type> types) const {
  // Without type replacements the old type is kept. If there is one, it must be an OriginType: a
  // null entry and a type of another kind both end in the null result below.
  auto type = types.empty() ? getType() : dyn_cast_or_null<OriginType>(types[0]);
  if (!type)
    return {};
  return get(getContext(), depth, index, type);
}

//===----------------------------------------------------------------------===//
// Rebuilds from replaced sub-elements
//===----------------------------------------------------------------------===//

/// The replacements of one rebuild, taken back in walk order.
using Replacements = V::SubElementReplacements;

/// Runs `build` over the replacements of `attr`; null when one is missing or
/// of the wrong kind.
template <typename Fn>
static Attribute rebuildWith(ArrayRef<Attribute> attrs, ArrayRef<Type> types,
                             Fn build) {
  // This is a cursor over both lists, so build must take its parts in the order in which the
  // attribute's sub-elements are walked. A wrong order would pair a replacement with the wrong
  // parameter.
  Replacements next(attrs, types);
  Attribute result = build(next);
  // The check comes after build because parts are judged as they are taken. Build therefore runs
  // to its end even when a part was bad, and whatever it made from that part is dropped here.
  return next.ok() ? result : Attribute();
}

Attribute FnMetadataAttr::rebuildFromSubElements(Attribute attr,
                                                 ArrayRef<Attribute> attrs,
                                                 ArrayRef<Type> types) {
  auto old = cast<FnMetadataAttr>(attr);
  return rebuildWith(attrs, types, [&](Replacements &next) {
    // The count and the flag are not sub-elements, so they are copied from the old attribute; only
    // the capture origins are replaced. A null capture would be turned into the empty origin set
    // by get, which is why the result must still pass the ok test in rebuildWith.
    return get(old.getContext(), old.getNumImplicitOriginDecls(), next.attr(),
               old.getIsNestedOriginExclusivityCheckingDisabled());
  });
}

Attribute UnpackedAttr::rebuildFromSubElements(Attribute attr,
                                               ArrayRef<Attribute> attrs,
                                               ArrayRef<Type> types) {
  auto old = cast<UnpackedAttr>(attr);
  return rebuildWith(attrs, types, [&](Replacements &next) {
    // Value and type are taken in separate statements to fix their order. C++ leaves the order in
    // which call arguments are evaluated open, so taking several parts inside the call to get
    // could read them in another order.
    TypedAttr value = next.attr();
    Type type = next.type<Type>();
    return get(old.getContext(), value, old.getIsKeyword(), type);
  });
}

Attribute OriginUnionAttr::rebuildFromSubElements(Attribute attr,
                                                  ArrayRef<Attribute> attrs,
                                                  ArrayRef<Type> types) {
  auto old = cast<OriginUnionAttr>(attr);
  // The old parts follow the builder in the order of its parameters, here operands and then type.
  // The two lists must be changed together.
  return V::rebuildFromParts(
      attrs, types,
      [](ArrayRef<TypedAttr> operands, OriginType type) -> Attribute {
        return getNormalized(operands, type);
      },
      old.getOperands(), old.getType());
}

Attribute OriginEqAttr::rebuildFromSubElements(Attribute attr,
                                               ArrayRef<Attribute> attrs,
                                               ArrayRef<Type> types) {
  auto old = cast<OriginEqAttr>(attr);
  // Only the two sides are rebuilt. The result type is computed by getType and not stored, so it
  // is no part of the rebuild.
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr lhs, TypedAttr rhs) -> Attribute { return get(lhs, rhs); },
      old.getLhs(), old.getRhs());
}

Attribute OriginMutCastAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto old = cast<OriginMutCastAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr operand, OriginType type) -> Attribute {
        // The parser of this class uses the same function, so a substituted cast takes the same
        // form as one read from text.
        return castOriginTo(operand, type);
      },
      old.getOperand(), old.getType());
}

// The type of a field or an indirection follows from its base: the
// replacement type is taken but not used.
Attribute OriginFieldAttr::rebuildFromSubElements(Attribute attr,
                                                  ArrayRef<Attribute> attrs,
                                                  ArrayRef<Type> types) {
  auto old = cast<OriginFieldAttr>(attr);
  // The old type is widened to Type to match the builder's unnamed last parameter. It still has to
  // be listed, so that the type replacement is accounted for.
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr base, StringAttr field, Type) -> Attribute {
        return getNormalized(base, field);
      },
      old.getBase(), old.getField(), Type(old.getType()));
}

Attribute IndirectOriginAttr::rebuildFromSubElements(Attribute attr,
                                                     ArrayRef<Attribute> attrs,
                                                     ArrayRef<Type> types) {
  auto old = cast<IndirectOriginAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr base, Type) -> Attribute { return getNormalized(base); },
      old.getBase(), Type(old.getType()));
}

Attribute ImplicitOriginRefAttr::rebuildFromSubElements(
    Attribute attr, ArrayRef<Attribute> attrs, ArrayRef<Type> types) {
  auto old = cast<ImplicitOriginRefAttr>(attr);
  // Depth and index are passed on unchanged: replacing sub-elements never moves the reference, it
  // can only give it another origin type.
  return old.rebuild(old.getDepth(), old.getIndex(), attrs, types);
}

Attribute OriginSetAttr::rebuildFromSubElements(Attribute attr,
                                                ArrayRef<Attribute> attrs,
                                                ArrayRef<Type> types) {
  auto old = cast<OriginSetAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](ArrayRef<TypedAttr> operands, OriginSetType type) -> Attribute {
        return getNormalized(operands, type);
      },
      old.getOperands(), old.getType());
}

Attribute OriginSetUnionAttr::rebuildFromSubElements(Attribute attr,
                                                     ArrayRef<Attribute> attrs,
                                                     ArrayRef<Type> types) {
  auto old = cast<OriginSetUnionAttr>(attr);
  // The operand is a single set value, while the type is the origin type of the result and not the
  // type of the set.
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr set, OriginType type) -> Attribute {
        return getNormalized(set, type);
      },
      old.getValue(), old.getType());
}

Attribute LITStructAttr::rebuildFromSubElements(Attribute attr,
                                                ArrayRef<Attribute> attrs,
                                                ArrayRef<Type> types) {
  auto old = cast<LITStructAttr>(attr);
  // Each field gives two attributes, name and then value, and the struct type comes last. For two
  // fields the cursor hands out name, value, name, value and then the type.
  return rebuildWith(attrs, types, [&](Replacements &next) -> Attribute {
    SmallVector<StructFieldEntry> fields;
    // The number of fields comes from the old attribute, since the flat replacement list does not
    // say where the fields end.
    for (size_t i = 0, e = old.getFields().size(); i < e; ++i) {
      auto name = next.attr<StringAttr>();
      TypedAttr value = next.attr();
      // The entry stores the value before the name, the reverse of the order in which they were
      // just taken.
      fields.push_back({value, name});
    }
    auto type = next.type<LIT::StructType>();
    // This test is needed in addition to the one in rebuildWith, because getFolded would otherwise
    // work on null names, values or a null type before the result could be dropped.
    if (!next.ok())
      return {};
    return getFolded(old.getContext(), fields, type);
  });
}

Attribute LIT::StructExtractAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto old = cast<LIT::StructExtractAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [&](TypedAttr value, StringAttr field, Type type) -> Attribute {
        // Once a substitution has turned the struct value into a known struct, folding can give
        // the field's value in place of an extraction.
        return getFolded(attr.getContext(), value, field, type);
      },
      old.getStructValue(), old.getField(), old.getType());
}

Attribute RefPackAttr::rebuildFromSubElements(Attribute attr,
                                              ArrayRef<Attribute> attrs,
                                              ArrayRef<Type> types) {
  auto old = cast<RefPackAttr>(attr);
  // A pack is rebuilt with plain get, without a normalising builder, so its values stay in the
  // order in which they are handed over.
  return V::rebuildFromParts(
      attrs, types,
      [&](ArrayRef<TypedAttr> values, RefPackType type) -> Attribute {
        return get(old.getContext(), values, type);
      },
      old.getValues(), old.getType());
}
