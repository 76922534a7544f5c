//===- LITTypes.cpp - Builders, queries and interfaces of the lit types ---===//
//
// The hand-written builders keep the types canonical (struct types remember
// their desugared form, trait compositions drop settled constraints,
// signatures refer to their parameters by position); the queries answer what
// the compiler asks of references and origins; the interface answers let the
// zado machinery read, write, walk and desugar lit types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOCallChecks.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSymbolUses.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/lit/LITTypes.cpp.inc"

// With `aliasesOnly` false every kind of sugar is removed, not just aliases. Code below calls this
// before testing for a constant, since a cast on a sugared value would miss the constant inside.
static TypedAttr desugar(TypedAttr value) {
  return stripSugarAttr(value, /*aliasesOnly=*/false);
}

// Used for address spaces. The index type matters: the printer leaves out a zero address space
// only if it is an index constant.
static TypedAttr getIndexConstant(MLIRContext *context, int64_t value) {
  return IntegerAttr::get(IndexType::get(context), value);
}

/// The typed attribute at `index` of a replacement list; null when it is
/// missing or not typed.
static TypedAttr typedAt(ArrayRef<Attribute> attrs, size_t index) {
  // Lets the rebuild functions treat "too few replacements", "replacement failed" and "replacement
  // has no type" alike: all three give null.
  return index < attrs.size() ? dyn_cast_or_null<TypedAttr>(attrs[index])
                              : TypedAttr();
}

//===----------------------------------------------------------------------===//
// Signatures
//===----------------------------------------------------------------------===//

LogicalResult
TypeSignatureType::verify(function_ref<InFlightDiagnostic()> emitError,
                          ArrayRef<Type> paramTypes,
                          PogListAttr paramListAttrs) {
  // The null test has to come first, as the count is read from the list. Two types with one
  // description are rejected, and so is a missing list even when there are no types.
  if (!paramListAttrs || paramListAttrs.getPogs().size() != paramTypes.size())
    return emitError()
           << "number of parameters doesn't match number of input parameter "
              "types";
  return success();
}

TypeSignatureType TypeSignatureType::getEmpty(MLIRContext *context) {
  return get(context, {}, PogListAttr::getEmpty(context));
}

bool TypeSignatureType::isEmpty() const {
  // Uniqued types are equal when their parameters are: comparing those
  // spares uniquing the empty signature and its pog list again.
  PogListAttr pogList = getParamListAttrs();
  // All four parts count. A list without entries that still has a body constraint or a different
  // convention is not empty, and `StructType::print` must then write the signature or lose that
  // part.
  return getParamTypes().empty() && pogList &&
         pogList.getPogs().empty() && pogList.getBodyConstraints().empty() &&
         pogList.getConvention() ==
             PogListAttr::getEmptyListConvention();
}

ArrayRef<Type> TypeSignatureType::getScopeParamTypes() const {
  return getParamTypes();
}

// Builds a signature from named declarations. Types, body constraints and descriptions may all
// mention the declared names, so each is rewritten to refer to parameters by position. Signatures
// that differ only in the names used for such references then come out with the same references.
TypeSignatureType
TypeSignatureType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              ArrayRef<ParamDeclAttr> decls,
                              PogListAttr pogList) {
  // The context comes from `pogList`, so unlike in the verifier a null list is not allowed here.
  MLIRContext *context = pogList.getContext();
  // Names of the declarations become positions of the signature's own scope.
  ParamSubstituter indices(decls);
  SmallVector<Type> paramTypes;
  // A declaration may refer to another one in its type: for "T, x: T" the type of x ends up
  // pointing at position 0. The order of the declarations therefore fixes the meaning of the
  // result.
  for (ParamDeclAttr decl : decls) {
    Type type = indices.substituteType(decl.getType(), 0);
    // A failed rewrite gives a null signature without calling `emitError`; only the count check in
    // the verifier reports through it.
    if (!type)
      return {};
    paramTypes.push_back(type);
  }
  SmallVector<ConstraintAttr> bodyConstraints;
  for (ConstraintAttr constraint : pogList.getBodyConstraints()) {
    auto rewritten =
        dyn_cast_or_null<ConstraintAttr>(indices.substituteAttr(constraint, 0));
    if (!rewritten)
      return {};
    bodyConstraints.push_back(rewritten);
  }
  SmallVector<PogMetadataAttr> pogs;
  for (PogMetadataAttr pog : pogList.getPogs()) {
    auto rewritten =
        dyn_cast_or_null<PogMetadataAttr>(indices.substituteAttr(pog, 0));
    if (!rewritten)
      return {};
    pogs.push_back(rewritten);
  }
  // The convention is not an attribute with references in it and is carried over as it stands. The
  // verifier then compares the number of rewritten descriptions with the number of types.
  return Base::getChecked(
      emitError, context, paramTypes,
      PogListAttr::get(context, pogs, bodyConstraints, pogList.getConvention()));
}

TypeSignatureType
TypeSignatureType::bindParams(ArrayRef<TypedAttr> values) const {
  // Neither an evaluator nor an error callback is supplied, so a binding that fails shows up only
  // as the null signature returned below, and callers must test for it.
  std::optional<GeneratorBinding> binding =
      bindGeneratorParams(getParamTypes(), values, /*evaluator=*/nullptr,
                          /*emitError=*/{});
  if (!binding)
    return {};
  // The descriptions go through the same binder and mask as the types. This keeps them in step
  // with `unboundTypes`, as the verifier demands one description for each remaining parameter.
  PogListAttr pogs = PogListAttr::substituteParams(
      getParamListAttrs(), binding->binder, binding->boundMask, {},
      binding->callerMask);
  if (!pogs)
    return {};
  return get(getContext(), binding->unboundTypes, pogs);
}

// Expects the pieces of a signature after replacement: exactly one attribute, the description
// list, and the parameter types at the front of `types`. A missing or failed list gives null.
Type TypeSignatureType::rebuildFromSubElements(Type type,
                                               ArrayRef<Attribute> attrs,
                                               ArrayRef<Type> types) {
  auto signature = cast<TypeSignatureType>(type);
  auto pogs = attrs.size() == 1 ? dyn_cast_or_null<PogListAttr>(attrs[0])
                                : PogListAttr();
  if (!pogs)
    return {};
  // `take_front` needs at least as many types as the old signature had; the number of parameters
  // does not change in a rebuild.
  ArrayRef<Type> paramTypes =
      types.take_front(signature.getParamTypes().size());
  // A replacement that no longer fits is an ordinary outcome here and is answered with null.
  // Without the silencer, the verifier's complaint would be shown to the user at an unknown
  // location.
  ThisThreadDiagnosticSilencer silence(type.getContext());
  return Base::getChecked(
      [&] { return emitError(UnknownLoc::get(type.getContext())); },
      type.getContext(), paramTypes, pogs);
}

//===----------------------------------------------------------------------===//
// Struct types
//===----------------------------------------------------------------------===//

LIT::StructType LIT::StructType::get(SymbolRefAttr symbol, ArrayRef<TypedAttr> params,
                           TypeSignatureType signature) {
  return getWithSymbol(SymbolAttr::get(symbol), params, signature);
}

// All the struct builders above and below end here, because this is where the canonical form is
// derived. Going around it would create a type whose `getDesugaredType` does not match its
// parameters.
LIT::StructType LIT::StructType::getWithSymbol(SymbolAttr symbolAttr,
                                               ArrayRef<TypedAttr> params,
                                               TypeSignatureType signature) {
  MLIRContext *context = symbolAttr.getContext();
  SmallVector<TypedAttr> desugared;
  bool changed = false;
  for (TypedAttr param : params) {
    // Each value is compared with its stripped form. For values [alias of 4, 8] the plain list is
    // [4, 8] and `changed` becomes true; for [4, 8] nothing changes.
    TypedAttr plain = desugar(param);
    changed |= plain != param;
    desugared.push_back(plain);
  }
  // Null means that the type is its own canonical form. The canonical type is itself built with
  // null, so the chain is one step long and never refers back to itself.
  Type canonical;
  if (changed)
    canonical = Base::get(context, symbolAttr, desugared, signature, Type());
  return Base::get(context, symbolAttr, params, signature, canonical);
}

SymbolRefAttr LIT::StructType::getSymbol() const {
  return getSymbolAttr().getValue();
}

// Only the last part of a nested symbol counts: `@pkg::@Int` is named "Int".
StringAttr LIT::StructType::getName() const {
  return getSymbol().getLeafReference();
}

// `values` is a full list, one entry for each parameter, and replaces the old list as a whole.
// Only entries at places that are still unbound go to the signature, which describes just the
// parameters left open. With old [4, ?, ?] and values [4, 8, ?], the signature is bound with [8,
// ?].
LIT::StructType LIT::StructType::rebindParams(ArrayRef<TypedAttr> values) const {
  ArrayRef<TypedAttr> old = getParams();
  SmallVector<TypedAttr> collected;
  bool bindsSomething = false;
  for (size_t i = 0, e = std::min(old.size(), values.size()); i != e; ++i) {
    if (!isa<UnboundAttr>(old[i]))
      continue;
    collected.push_back(values[i]);
    bindsSomething |= !isa<UnboundAttr>(values[i]);
  }
  // If no open place receives a real value the type is returned as it is, even if `values` differs
  // from the old list at places that were already bound.
  if (!bindsSomething)
    return *this;
  TypeSignatureType signature = getSignature().bindParams(collected);
  if (!signature)
    return {};
  // Uses `values` and not a merge with the old list, so the caller has to repeat the parameters
  // that are already bound, as `bindUnboundParams` does.
  return get(getSymbol(), values, signature);
}

// Takes values for the open places only and spreads them over the full list that `rebindParams`
// wants: old [4, ?, ?] with [8] gives [4, 8, ?].
LIT::StructType LIT::StructType::bindUnboundParams(ArrayRef<TypedAttr> values) const {
  SmallVector<TypedAttr> full;
  size_t next = 0;
  for (TypedAttr old : getParams()) {
    // Values are used up in order. Surplus ones are ignored, and when they run out the remaining
    // places stay unbound.
    if (isa<UnboundAttr>(old) && next < values.size())
      full.push_back(values[next++]);
    else
      full.push_back(old);
  }
  return rebindParams(full);
}

// The replacement lists must hold the symbol first and then one attribute per parameter, with the
// signature as the first type. A piece of the wrong class or a wrong count gives null and not a
// partly replaced struct.
Type LIT::StructType::rebuildFromSubElements(Type type, ArrayRef<Attribute> attrs,
                                        ArrayRef<Type> types) {
  auto structType = cast<LIT::StructType>(type);
  size_t numParams = structType.getParams().size();
  auto symbol = attrs.empty() ? SymbolAttr() : dyn_cast<SymbolAttr>(attrs[0]);
  auto signature = types.empty() ? TypeSignatureType()
                                 : dyn_cast<TypeSignatureType>(types[0]);
  if (!symbol || !signature || attrs.size() != 1 + numParams)
    return {};
  SmallVector<TypedAttr> params;
  for (size_t i = 1; i <= numParams; ++i) {
    TypedAttr param = typedAt(attrs, i);
    if (!param)
      return {};
    params.push_back(param);
  }
  // The replaced `canonical` is not used: the builder derives it anew.
  return getWithSymbol(symbol, params, signature);
}

Type LIT::StructType::getDesugaredType() const {
  // Callers always get a usable type: one without sugar answers with itself.
  return getCanonical() ? getCanonical() : Type(*this);
}

SymbolRefAttr LIT::StructType::getDeclSymbol() const { return getSymbol(); }

LogicalResult LIT::StructType::verifySymbolUse(const SymbolLookupContext &lookup,
                                          Location loc) const {
  Operation *decl =
      lookup.symbolTables.lookupSymbolIn(lookup.symbolTableOp, getSymbol());
  // Covers both a symbol that resolves to nothing and one that names some other kind of operation;
  // both are reported with the same message.
  auto declInterface = dyn_cast_or_null<DeclInterface>(decl);
  if (!declInterface)
    return emitError(loc) << getSymbol()
                          << " does not reference a ZADO type declaration";
  ArrayRef<ParamDeclAttr> decls = declInterface.getParamDecls();
  // This shortcut applies only if both lists are empty. When just one of them is, the mismatch is
  // left for `verifyCalleeParamValues` to judge.
  if (getParams().empty() && decls.empty())
    return success();
  // The type of one declared parameter may depend on the value of another. For a declaration "T,
  // x: T" used with T bound to A, the value of x has to be checked against A, so the given values
  // are substituted into the declared types first.
  ParamBinder binder = ParamBinder::init(decls, getParams());
  SmallVector<ParamDeclAttr> bound;
  for (ParamDeclAttr param : decls) {
    Type type = binder.substituteType(param.getType(), 0);
    // If the substitution fails, the declared type is used unchanged, so that the check still sees
    // one entry for every declaration.
    bound.push_back(ParamDeclAttr::get(param.getContext(), param.getName(),
                                       type ? type : param.getType()));
  }
  std::string name;
  // The name is wanted only for messages. A symbol prints with a leading "@", which is trimmed in
  // the call below.
  llvm::raw_string_ostream(name) << getSymbol();
  return success(verifyCalleeParamValues(
      "input parameter", "!lit.struct symbol use", getParams(), loc,
      StringRef(name).ltrim('@'), bound, decl->getLoc()));
}

// Picks the kind by the struct's leaf name together with the shape of the value, both of which
// have to match. No value means that none of the listed cases applies.
std::optional<unsigned> LIT::StructType::getValueSugarKind(LIT::StructType type,
                                                      TypedAttr value) {
  StringRef name = type.getName().getValue();
  TypedAttr plain = desugar(value);
  // An unknown value has no fields to inspect, so it is settled by the name alone, before the test
  // for a struct constant would reject it.
  if (isa<UnknownAttr>(plain)) {
    if (name == "Origin" || name == "IntLiteral" || name == "FloatLiteral" ||
        name == "StringLiteral")
      return 0;
    return std::nullopt;
  }
  auto constant = dyn_cast<LITStructAttr>(plain);
  // The cases below look at a single wrapped field, so constants with no fields or with several
  // are ruled out here.
  if (!constant || constant.getFields().size() != 1)
    return std::nullopt;
  TypedAttr field = constant.getFields().front().value;
  if ((name == "Int" || name == "UInt" || name == "SIMDSize") &&
      isa<IntegerAttr>(field))
    return 0;
  if (name == "SIMD" && isa<SIMDAttr>(field))
    return 0;
  if ((name == "DType" || name == "Bool") &&
      isa<SIMDAttr, IntegerAttr, DTypeConstantAttr>(field))
    return 3;
  // An address space wraps another one-field struct around its integer, hence the second level of
  // unwrapping. A zero inside gives 3; for other contents the question is passed on to the type of
  // the field, if that type can answer it.
  if (name == "AddressSpace") {
    if (auto inner = dyn_cast<LITStructAttr>(desugar(field)))
      if (inner.getFields().size() == 1)
        if (auto integer =
                dyn_cast<IntegerAttr>(desugar(inner.getFields().front().value));
            integer && integer.getValue().isZero())
          return 3;
    if (auto sugared = dyn_cast<SugaredTypeInterface>(field.getType()))
      return sugared.getShownSugarKind(field);
  }
  return std::nullopt;
}

std::optional<unsigned> LIT::StructType::getShownSugarKind(TypedAttr value) const {
  return getValueSugarKind(*this, value);
}

bool LIT::StructType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  return printStructValue(printer, value);
}

OptionalParseResult LIT::StructType::parseParamValue(AsmParser &parser,
                                                TypedAttr &value) const {
  return parseStructValue(parser, value, *this);
}

bool LIT::StructType::isTypeLike() const { return false; }

// A struct type taken as a value has the meta type wrapping that struct as its type.
Type LIT::StructType::getTypeParamKind() const { return MetaType::get(*this); }

//===----------------------------------------------------------------------===//
// Values of types: trait, any-trait and meta types
//===----------------------------------------------------------------------===//

/// A type value, a struct written by its symbol and values; the struct takes
/// the signature of the struct that `expected` wraps, if it wraps one.
static OptionalParseResult parseTypeValueOf(AsmParser &parser,
                                            TypedAttr &result, Type expected) {
  SymbolRefAttr symbol;
  // A leading symbol means a struct. Without one nothing has been consumed, and the general reader
  // for type values takes over.
  OptionalParseResult parsed = parser.parseOptionalAttribute(symbol);
  if (!parsed.has_value())
    return parseTypeParamValue(parser, result, expected);
  SmallVector<TypedAttr> values;
  // After a symbol there is no way back to the general reader, so a malformed symbol or value list
  // is a plain failure.
  if (failed(*parsed) || parseParamValueList(parser, values))
    return failure();
  // The short form shows only the symbol and the values, so the signature cannot come from the
  // text. It is taken from the struct inside an expected meta type, and for trait and any-trait
  // types it is empty.
  TypeSignatureType signature =
      TypeSignatureType::getEmpty(parser.getContext());
  if (auto meta = dyn_cast<MetaType>(expected))
    if (auto wrapped = dyn_cast<LIT::StructType>(meta.getType()))
      signature = wrapped.getSignature();
  result = TypeParamAttr::get(LIT::StructType::get(symbol, values, signature),
                              expected);
  return success();
}

/// A struct type value prints short: its alias, or its symbol and values.
static bool printTypeValueOf(AsmPrinter &printer, TypedAttr value) {
  auto param = dyn_cast<TypeParamAttr>(value);
  // The short form is meant for struct types that are written as values; everything else goes to
  // the general printer, whose answer is passed on.
  if (!param || !param.isWrittenAsValue() || !isa<LIT::StructType>(param.getValue()))
    return printTypeParamValue(printer, value);
  // An alias for the value itself is preferred over one for the struct type inside it.
  // `printAlias` fails without writing when there is none, so the attempts can follow one another.
  if (succeeded(printer.printAlias(param)))
    return true;
  auto structType = cast<LIT::StructType>(param.getValue());
  if (succeeded(printer.printAlias(structType)))
    return true;
  printSymbolAndValues(printer, structType.getSymbol(), structType.getParams());
  return true;
}

// Generates the reader and the printer for one class. The three classes share one written form for
// struct values and differ only in the type that is passed on as `*this`.
#define LIT_TYPE_VALUE_SYNTAX(Class)                                           \
  bool Class::printParamValue(AsmPrinter &printer, TypedAttr value) const {    \
    return printTypeValueOf(printer, value);                                   \
  }                                                                            \
  OptionalParseResult Class::parseParamValue(AsmParser &parser,                \
                                             TypedAttr &value) const {         \
    return parseTypeValueOf(parser, value, *this);                             \
  }
LIT_TYPE_VALUE_SYNTAX(TraitType)
LIT_TYPE_VALUE_SYNTAX(AnyTraitType)
LIT_TYPE_VALUE_SYNTAX(MetaType)
#undef LIT_TYPE_VALUE_SYNTAX

bool TraitType::isTypeLike() const { return true; }
// A trait type is classified by the any-trait type around it, and that one by nothing, so climbing
// from a trait ends after one step.
Type TraitType::getTypeParamKind() const { return AnyTraitType::get(*this); }
bool AnyTraitType::isTypeLike() const { return true; }
Type AnyTraitType::getTypeParamKind() const { return {}; }
bool MetaType::isTypeLike() const { return false; }
Type MetaType::getTypeParamKind() const { return getTypeOfTypeValue(); }

//===----------------------------------------------------------------------===//
// Trait types
//===----------------------------------------------------------------------===//

TraitType TraitType::getWithConstraints(MLIRContext *context,
                                        ArrayRef<SymbolRefAttr> traits,
                                        ArrayRef<ConstraintAttr> constraints) {
  // Without constraints there is nothing to settle, and the traits are stored as given.
  if (constraints.empty())
    return get(context, traits, {});
  SmallVector<SymbolRefAttr> kept;
  SmallVector<ConstraintAttr> keptConstraints;
  bool constrained = false;
  ConstraintAttr trueConstraint = getTrueConstraint(context);
  // Settles each trait by its constraint: absent or constantly true keeps the trait, any other
  // constant drops it, and an undecided one is kept along with its constraint. For traits [A, B,
  // C] with [1, 0, c] the result is [A, C] with [true, c].
  for (auto [index, trait] : llvm::enumerate(traits)) {
    ConstraintAttr constraint =
        index < constraints.size() ? constraints[index] : ConstraintAttr();
    if (!constraint) {
      kept.push_back(trait);
      // A true constraint is pushed as a filler, so that the constraint at an index still belongs
      // to the trait at that index if another trait turns out to be constrained.
      keptConstraints.push_back(trueConstraint);
      continue;
    }
    if (auto constant =
            dyn_cast<SIMDAttr>(desugar(constraint.getProposition()))) {
      if (!constant.isOne())
        continue;
      kept.push_back(trait);
      keptConstraints.push_back(trueConstraint);
      continue;
    }
    kept.push_back(trait);
    keptConstraints.push_back(constraint);
    // Only an undecided constraint sets this flag; the fillers do not.
    constrained = true;
  }
  // If only fillers are left they are removed. Types are uniqued by their contents, so a list of
  // true constraints would make a type different from the same traits without constraints.
  if (!constrained)
    keptConstraints.clear();
  return get(context, kept, keptConstraints);
}

TraitType TraitType::getSingle(SymbolRefAttr trait) {
  return get(trait.getContext(), {trait}, {});
}

Type TraitType::rebuildFromSubElements(Type type, ArrayRef<Attribute> attrs,
                                       ArrayRef<Type>) {
  // The old type tells where the traits end in the flat attribute list: the first `numTraits`
  // entries are symbols and the rest are constraints.
  auto trait = cast<TraitType>(type);
  size_t numTraits = trait.getTraits().size();
  if (attrs.size() < numTraits)
    return {};
  SmallVector<SymbolRefAttr> traits;
  for (Attribute attr : attrs.take_front(numTraits)) {
    auto symbol = dyn_cast_or_null<SymbolRefAttr>(attr);
    if (!symbol)
      return {};
    traits.push_back(symbol);
  }
  SmallVector<ConstraintAttr> constraints;
  for (Attribute attr : attrs.drop_front(numTraits)) {
    auto constraint = dyn_cast_or_null<ConstraintAttr>(attr);
    if (!constraint)
      return {};
    constraints.push_back(constraint);
  }
  // Goes through the settling builder because a replacement can turn an undecided constraint into
  // a constant. The rebuilt type may then have fewer traits, or no constraints at all.
  return getWithConstraints(type.getContext(), traits, constraints);
}

//===----------------------------------------------------------------------===//
// Meta types
//===----------------------------------------------------------------------===//

Type MetaType::getTypeOfTypeValue() const {
  // Stops the tower after two levels: the meta type of a struct gives a meta type around itself,
  // and that one gives null. Sugar is stripped first so that an alias of a meta type is recognized
  // as well.
  if (isa<MetaType>(stripSugarFromParamType(getType(), /*aliasesOnly=*/false)))
    return {};
  return MetaType::get(*this);
}

SymbolRefAttr MetaType::getStructSymbol() const {
  // The cast asserts, so this and the other struct accessors may be called only on a meta type
  // that directly wraps a struct.
  return cast<LIT::StructType>(getType()).getSymbol();
}

ArrayRef<TypedAttr> MetaType::getStructParams() const {
  return cast<LIT::StructType>(getType()).getParams();
}

TypeSignatureType MetaType::getStructSignature() const {
  return cast<LIT::StructType>(getType()).getSignature();
}

MetaType MetaType::bindStructUnboundParams(ArrayRef<TypedAttr> values) const {
  LIT::StructType bound =
      cast<LIT::StructType>(getType()).bindUnboundParams(values);
  // A binding that the struct rejects comes back as a null meta type and not as a meta type around
  // null.
  return bound ? MetaType::get(bound) : MetaType();
}

SymbolRefAttr MetaType::getNestedStructSymbol() const {
  // For a meta type around a meta type around a struct; both levels have to be present, or a cast
  // asserts.
  return cast<MetaType>(getType()).getStructSymbol();
}

TypeSignatureType MetaType::getNestedStructSignature() const {
  return cast<MetaType>(getType()).getStructSignature();
}

ArrayRef<TypedAttr> MetaType::getNestedStructParams() const {
  return cast<MetaType>(getType()).getStructParams();
}

//===----------------------------------------------------------------------===//
// Origin and module types
//===----------------------------------------------------------------------===//

OriginType OriginType::get(MLIRContext *context, bool isMutable) {
  return get(getMutabilityConstant(context, isMutable));
}

bool OriginType::hasMutability(bool isMutable) const {
  // The left side is an optional bool. When the mutability is still a parameter it has no value
  // and equals neither true nor false, so both `hasMutability(true)` and `hasMutability(false)`
  // answer no.
  return getConstantMutability(getIsMutable()) == isMutable;
}

Type OriginType::rebuildFromSubElements(Type, ArrayRef<Attribute> attrs,
                                        ArrayRef<Type>) {
  TypedAttr isMutable = typedAt(attrs, 0);
  return isMutable ? get(isMutable) : Type();
}

std::optional<unsigned> OriginType::getValueSugarKind(OriginType type,
                                                      TypedAttr value) {
  // Tests whether the mutability is a known constant, not which one it is; mutable and immutable
  // origins both give 3.
  if (getConstantMutability(type.getIsMutable()))
    return 3;
  // For a mutability that is not yet constant, one value still qualifies: the `__constants__`
  // field of the static origin, provided that the field's own type is immutable.
  auto field = dyn_cast_or_null<OriginFieldAttr>(desugar(value));
  if (field && isa<StaticOriginAttr>(desugar(field.getBase())) &&
      field.getField().getValue() == "__constants__" &&
      field.getType().hasMutability(false))
    return 3;
  return std::nullopt;
}

std::optional<unsigned> OriginType::getShownSugarKind(TypedAttr value) const {
  return getValueSugarKind(*this, value);
}

Type OriginType::getDesugaredType() const { return {}; }

bool OriginType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  return printOriginValue(printer, value);
}

OptionalParseResult OriginType::parseParamValue(AsmParser &parser,
                                                TypedAttr &value) const {
  return parseOriginValue(parser, value, *this);
}

bool OriginType::isTypeLike() const { return false; }
Type OriginType::getTypeParamKind() const { return {}; }

bool OriginSetType::printParamValue(AsmPrinter &printer,
                                    TypedAttr value) const {
  // A value that is not a literal set, such as a reference to a parameter, is left to the caller,
  // and nothing has been written for it.
  auto set = dyn_cast<OriginSetAttr>(value);
  if (!set)
    return false;
  printOriginSetBody(printer, set.getOperands());
  return true;
}

OptionalParseResult OriginSetType::parseParamValue(AsmParser &parser,
                                                   TypedAttr &value) const {
  SmallVector<TypedAttr> origins;
  OptionalParseResult parsed = parseOptionalOriginSetBody(parser, origins);
  // Both "no set here" and "malformed set" go back unchanged, so the caller can still tell them
  // apart.
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  value = OriginSetAttr::getNormalized(origins, *this);
  return success();
}

bool OriginSetType::isTypeLike() const { return false; }
Type OriginSetType::getTypeParamKind() const { return {}; }

// Module values have no special form: the printer declines each value, and the reader reports that
// it found nothing without consuming text.
bool ModuleType::printParamValue(AsmPrinter &, TypedAttr) const {
  return false;
}
OptionalParseResult ModuleType::parseParamValue(AsmParser &,
                                                TypedAttr &) const {
  return std::nullopt;
}
bool ModuleType::isTypeLike() const { return false; }
Type ModuleType::getTypeParamKind() const { return *this; }

//===----------------------------------------------------------------------===//
// References
//===----------------------------------------------------------------------===//

RefType RefType::get(Type elementType, TypedAttr origin,
                     TypedAttr addressSpace) {
  MLIRContext *context = elementType.getContext();
  // Null stands for the default address space and is replaced at once, so a type from this builder
  // holds an attribute here and two ways of asking for the default give the same uniqued type.
  if (!addressSpace)
    addressSpace = getIndexConstant(context, 0);
  return Base::get(context, elementType, origin, addressSpace);
}

RefType RefType::getWithAddressSpace(Type elementType, TypedAttr origin,
                                     unsigned addressSpace) {
  return get(elementType, origin,
             getIndexConstant(elementType.getContext(), addressSpace));
}

// A null `addressSpace` may be passed, since `get` fills in the default.
RefType RefType::getWithAnyOrigin(Type elementType, bool isMutable,
                                  TypedAttr addressSpace) {
  return get(elementType,
             AnyOriginAttr::getWithMutability(elementType.getContext(),
                                              isMutable),
             addressSpace);
}

RefType RefType::getWithMutability(Type elementType, bool isMutable,
                                   unsigned addressSpace) {
  return getWithAnyOrigin(
      elementType, isMutable,
      getIndexConstant(elementType.getContext(), addressSpace));
}

OriginType RefType::getOriginType() const {
  return getDesugaredOriginType(getOrigin().getType());
}

TypedAttr RefType::getOriginMutability() const {
  // The origin's type may be hidden behind sugar or may not be an origin type at all; in the
  // second case the mutability is null.
  OriginType type = getOriginType();
  return type ? type.getIsMutable() : TypedAttr();
}

RefType RefType::withElementType(Type elementType) const {
  // Types are immutable, so this and the following `with` functions return a new type with one
  // part exchanged and leave this one untouched.
  return get(elementType, getOrigin(), getAddressSpace());
}

RefType RefType::withOrigin(TypedAttr origin) const {
  return get(getElementType(), origin, getAddressSpace());
}

RefType RefType::withAddressSpace(TypedAttr addressSpace) const {
  return get(getElementType(), getOrigin(), addressSpace);
}

RefType RefType::withMutability(bool isMutable) const {
  // The mutability belongs to the origin and not to the reference, so the origin itself is cast
  // and then put in place of the old one.
  return withOrigin(castOriginToMutability(getOrigin(), isMutable));
}

bool RefType::hasMutability(bool isMutable) const {
  return originHasMutability(getOrigin(), isMutable);
}

// Returns 0 for mutable, 1 for immutable and 2 when the mutability is not a known constant. Code
// that treats the result as a yes-or-no answer would take 2 for one of the others.
unsigned RefType::getMutabilityKind() const {
  std::optional<bool> constant = getConstantMutability(getOriginMutability());
  if (!constant)
    return 2;
  return *constant ? 0 : 1;
}

bool RefType::isInDefaultAddressSpace() const {
  // Looks through sugar and accepts a zero of any integer type. A symbolic address space also
  // gives false, so false means "not known to be the default" and not "known to be another one".
  auto integer = dyn_cast<IntegerAttr>(desugar(getAddressSpace()));
  return integer && integer.getValue().isZero();
}

PointerType RefType::getPointerType() const {
  return PointerType::getWithAddressSpaceAttr(getElementType(),
                                              getAddressSpace(),
                                              /*nonNull=*/false);
}

Type RefType::rebuildFromSubElements(Type, ArrayRef<Attribute> attrs,
                                     ArrayRef<Type> types) {
  // The attributes arrive as the origin and then the address space. A null address space is
  // rejected below, as here it signals a failed replacement, while `get` would silently turn it
  // into the default.
  TypedAttr origin = typedAt(attrs, 0), addressSpace = typedAt(attrs, 1);
  if (types.size() != 1 || !types[0] || !origin || !addressSpace)
    return {};
  return get(types[0], origin, addressSpace);
}

bool RefType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  return printStoreToMemValue(printer, value);
}

OptionalParseResult RefType::parseParamValue(AsmParser &parser,
                                             TypedAttr &value) const {
  return parseStoreToMemValue(parser, value, *this);
}

bool RefType::isTypeLike() const { return false; }
Type RefType::getTypeParamKind() const { return {}; }

Type V::ZADO::LIT::getValueTypeForConvention(Type argType,
                                             uint32_t convention) {
  // An argument passed by value already has the type of its value. Otherwise one level of
  // reference is removed, so `!lit.ref<T, ...>` gives T, and a type that is not a reference is
  // returned unchanged. Signature reading and printing both use this for defaults and so agree on
  // their type.
  if (passesValue(convention))
    return argType;
  auto ref = dyn_cast<RefType>(argType);
  return ref ? ref.getElementType() : argType;
}

//===----------------------------------------------------------------------===//
// Reference packs
//===----------------------------------------------------------------------===//

RefPackType RefPackType::get(TypedAttr variadic, TypedAttr origin,
                             TypedAttr addressSpace) {
  MLIRContext *context = variadic.getContext();
  if (!addressSpace)
    addressSpace = getIndexConstant(context, 0);
  return Base::get(context, variadic, origin, addressSpace);
}

ParamListAttr RefPackType::getVariadicList() const {
  // Null while the list is still symbolic, for instance a parameter; only a literal list of
  // elements can be returned.
  return dyn_cast<ParamListAttr>(desugar(getVariadic()));
}

Type RefPackType::getVariadicElementType() const {
  // Uses the type of the list and not its contents, so it can answer even when `getVariadicList`
  // returns null.
  ParamListType list = getParamListTypeOf(getVariadic().getType());
  return list ? list.getElementType() : Type();
}

RefType RefPackType::getElementRefType(Type elementType) const {
  // Every element of a pack shares the pack's origin and address space; only the element type
  // differs.
  return RefType::get(elementType, getOrigin(), getAddressSpace());
}

Type RefPackType::rebuildFromSubElements(Type, ArrayRef<Attribute> attrs,
                                         ArrayRef<Type>) {
  // The fixed order is the variadic value, the origin, the address space. All three are required,
  // since a null means that a replacement failed.
  TypedAttr variadic = typedAt(attrs, 0), origin = typedAt(attrs, 1),
            addressSpace = typedAt(attrs, 2);
  if (!variadic || !origin || !addressSpace)
    return {};
  return get(variadic, origin, addressSpace);
}

bool RefPackType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  return printRefPackValue(printer, value);
}

OptionalParseResult RefPackType::parseParamValue(AsmParser &parser,
                                                 TypedAttr &value) const {
  return parseRefPackValue(parser, value, *this);
}

bool RefPackType::isTypeLike() const { return false; }
Type RefPackType::getTypeParamKind() const { return {}; }

//===----------------------------------------------------------------------===//
// Aliases
//===----------------------------------------------------------------------===//

using AliasResult = OpAsmAliasResult;

/// The DType of a SIMD struct's element-type value: a one-field struct
/// constant holding a DType constant.
static std::optional<DType> getSIMDAliasDType(TypedAttr value) {
  // The value is tested as it is, without stripping sugar, so a struct with a sugared element type
  // gets no short alias.
  auto constant = dyn_cast<LITStructAttr>(value);
  if (!constant || constant.getFields().size() != 1)
    return std::nullopt;
  auto dtype = dyn_cast<DTypeConstantAttr>(constant.getFields().front().value);
  if (!dtype)
    return std::nullopt;
  return dtype.getDType();
}

static std::optional<int64_t> getSIMDAliasSize(TypedAttr value) {
  auto constant = dyn_cast<LITStructAttr>(value);
  if (!constant || constant.getFields().size() != 1)
    return std::nullopt;
  auto integer = dyn_cast<IntegerAttr>(constant.getFields().front().value);
  if (!integer)
    return std::nullopt;
  // The width of the attribute may differ from 64 bits, so the value is sign-extended to fit the
  // result.
  return integer.getValue().getSExtValue();
}

// The stream is written only after every test has passed, so a refusal leaves no partial name
// behind.
OpAsmAliasResult LIT::StructType::getAlias(raw_ostream &os) const {
  std::optional<StringRef> stem = getAliasStem(getSymbol());
  if (!stem)
    return AliasResult::NoAlias;
  ArrayRef<TypedAttr> params = getParams();
  // A struct without parameters is fully named by its symbol, and the stem alone will do.
  // Parameters would be hidden by such a name, which is why other structs get none, except for the
  // SIMD case below.
  if (params.empty()) {
    os << *stem;
    return AliasResult::OverridableAlias;
  }
  if (*stem != "SIMD" || params.size() != 2)
    return AliasResult::NoAlias;
  std::optional<DType> dtype = getSIMDAliasDType(params[0]);
  std::optional<int64_t> size = getSIMDAliasSize(params[1]);
  if (!dtype || !size)
    return AliasResult::NoAlias;
  std::string name = stringifyDTypeKeyword(*dtype);
  // For an element keyword K, size 1 gives "Scalar_K" and size 4 gives "SIMD_K_4". The index
  // element with size 1 is tested first, or it would get a "Scalar_" name and not "Int".
  if (dtype->code == DTypeCodes::Index && *size == 1)
    os << "Int";
  else if (*size == 1)
    os << "Scalar_" << name;
  else
    os << "SIMD_" << name << '_' << *size;
  // Overridable means that MLIR may let another alias hook replace this name.
  return AliasResult::OverridableAlias;
}

OpAsmAliasResult TraitType::getAlias(raw_ostream &os) const {
  ArrayRef<SymbolRefAttr> traits = getTraits();
  if (traits.empty())
    return AliasResult::NoAlias;
  // The stems are gathered before anything is written, as a later trait without a stem cancels the
  // whole alias.
  SmallVector<StringRef> stems;
  for (SymbolRefAttr trait : traits) {
    std::optional<StringRef> stem = getAliasStem(trait);
    if (!stem)
      return AliasResult::NoAlias;
    stems.push_back(*stem);
  }
  // For stems A and B the alias is "A_B", or "constrained_A_B" if there are constraints. The
  // constraints themselves are not part of the name; MLIR adds a number when two types ask for the
  // same alias.
  if (!getConstraints().empty())
    os << "constrained_";
  os << llvm::join(stems, "_");
  return AliasResult::OverridableAlias;
}

OpAsmAliasResult MetaType::getAlias(raw_ostream &os) const {
  auto structType = dyn_cast<LIT::StructType>(getType());
  // Limited to structs without parameters, since the name has no room to show the values.
  if (!structType || !structType.getParams().empty())
    return AliasResult::NoAlias;
  std::optional<StringRef> stem = getAliasStem(structType.getSymbol());
  if (!stem)
    return AliasResult::NoAlias;
  // The prefix keeps this alias apart from the one that the struct type itself gets from the same
  // stem.
  os << "mt_" << *stem;
  return AliasResult::OverridableAlias;
}

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void LITDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/lit/LITTypes.cpp.inc"
      >();
  // Comes after `addTypes`, because the readers registered here create lit types, and MLIR can
  // create a type only once its class is registered with the context.
  registerLITTypesWithZADO(getContext());
}

Type LITDialect::parseType(DialectAsmParser &parser) const {
  StringRef mnemonic;
  Type type;
  // A value means that the generated parser knew the mnemonic, whether or not the body was well
  // formed; after a failure `type` is null and the error is already out. Without a value,
  // `mnemonic` holds the keyword that was read.
  OptionalParseResult parsed = generatedTypeParser(parser, &mnemonic, type);
  if (parsed.has_value())
    return type;
  // These two keywords produce function and generator types and have no generated parser in this
  // dialect, so they are sent to the hand-written readers before the keyword is reported as
  // unknown.
  if (mnemonic == "fn" || mnemonic == "generator")
    return parseLitOnlyType(parser, mnemonic);
  parser.emitError(parser.getCurrentLocation(), "unknown type `")
      << mnemonic << "` in dialect `" << getNamespace() << "`";
  return {};
}

void LITDialect::printType(Type type, DialectAsmPrinter &printer) const {
  (void)generatedTypePrinter(type, printer);
}
