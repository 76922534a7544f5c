//===- ZADOMetadataAttrs.cpp - Closures, metadata, sugar and SIMD ---------===//
//
// Types, checks, storage and textual forms of closures and function symbols,
// deferred values, constraints, signature metadata, bitcode libraries, sugar,
// builtin/SIMD casts and SIMD constants.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrFamily.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOClosureKinds.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOSIMDConstants.h"
#include "ZADO/dialects/zado/ZADOSIMDLiterals.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interfaces/CheckedRebuild.h"
#include "ZADO/support/ir/TrailingType.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// SIMD element values and their storage
//===----------------------------------------------------------------------===//

bool SIMDElementValue::operator==(const SIMDElementValue &other) const {
  // The kind is part of the value: the same bits under two kinds are two different lanes.
  if (kind != other.kind)
    return false;
  // APInt compares only values of equal width, so both payloads are widened to the larger one
  // first. Zero extension makes this a comparison of bit patterns: 5 in 8 bits equals 5 in 64
  // bits, but an all-ones 8-bit payload (255) does not equal an all-ones 16-bit one (65535).
  unsigned width = std::max(payload.getBitWidth(), other.payload.getBitWidth());
  return payload.zext(width) == other.payload.zext(width);
}

// Must stay in step with operator==, because the uniquer finds existing constants by hash first
// and equality second. Two equal lanes with different hashes would give two distinct attributes
// for one constant.
llvm::hash_code V::ZADO::hash_value(const SIMDElementValue &value) {
  // Equal values of different widths compare equal, so the hash must not see
  // the width: hash the value at its minimal width.
  unsigned active = std::max(1u, value.payload.getActiveBits());
  // The value 5 is hashed as a 3-bit number whatever width it arrived in. Zero has no active bits,
  // so the lower bound of 1 above hashes it as a one-bit value.
  return llvm::hash_combine(
      llvm::hash_value(value.payload.zextOrTrunc(active)), value.kind);
}

namespace V::ZADO::detail {
/// Keeps the lanes in a list of its own (two inline) rather than in the
/// context's allocator, since wide payloads own heap words; the uniquer runs
/// the destructor when the context goes away.
struct SIMDAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<ArrayRef<SIMDElementValue>, SIMDType>;

  // Copies the lanes, since the key's ArrayRef points at the caller's memory, which need not
  // outlive the lookup.
  SIMDAttrStorage(ArrayRef<SIMDElementValue> elements, SIMDType type)
      : elements(elements.begin(), elements.end()), type(type) {}

  // Lanes are compared with SIMDElementValue::operator==, which ignores payload width. A lookup
  // whose lanes differ from a stored constant only in width therefore returns the stored one, with
  // the payload widths it was first created with.
  bool operator==(const KeyTy &key) const {
    return ArrayRef<SIMDElementValue>(elements) == std::get<0>(key) &&
           type == std::get<1>(key);
  }

  // Hashes the same two parts that operator== compares, the lanes through their width-independent
  // hash_value and then the type. A field added to the key has to be added to both functions.
  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(
        llvm::hash_combine_range(std::get<0>(key).begin(),
                                 std::get<0>(key).end()),
        std::get<1>(key));
  }

  /// The lanes are plain data; only the type is a sub-element, so walks
  /// visit it and rewrites rebuild the constant with the same lanes.
  KeyTy getAsKey() const { return KeyTy(elements, type); }

  static SIMDAttrStorage *construct(AttributeStorageAllocator &allocator,
                                    const KeyTy &key) {
    return new (allocator.allocate<SIMDAttrStorage>())
        SIMDAttrStorage(std::get<0>(key), std::get<1>(key));
  }

  SmallVector<SIMDElementValue, 2> elements;
  SIMDType type;
};
} // namespace V::ZADO::detail

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOMetadataAttrs.cpp.inc"

// The closure kinds note that one exists (anyClosureKindMade).
V::ZADO::detail::ClosureSymbolAttrStorage *
V::ZADO::detail::ClosureSymbolAttrStorage::construct(
    AttributeStorageAllocator &allocator, KeyTy &&key) {
  // The uniquer calls construct only when no equal attribute is stored yet, so the note is made
  // when a closure symbol is first created and not on later lookups of the same one.
  noteClosureKindMade();
  // The parameter values in the key are a view of the caller's array, so copyInto moves them into
  // the context's allocator, where they live as long as the attribute.
  return new (allocator.allocate<ClosureSymbolAttrStorage>())
      ClosureSymbolAttrStorage(std::get<0>(key), std::get<1>(key),
                               std::get<2>(key),
                               allocator.copyInto(std::get<3>(key)),
                               std::get<4>(key));
}

V::ZADO::detail::ClosureAttrStorage *
V::ZADO::detail::ClosureAttrStorage::construct(
    AttributeStorageAllocator &allocator, KeyTy &&key) {
  // Same rule as for ClosureSymbolAttr: the note has to be made before the new storage becomes
  // visible to anyone asking whether a closure kind exists.
  noteClosureKindMade();
  return new (allocator.allocate<ClosureAttrStorage>())
      ClosureAttrStorage(std::get<0>(key));
}

using MetadataAttrFamily = AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOMetadataAttrs.cpp.inc"
    >;

// The family is expanded from the generated attribute list, so an attribute added to that list is
// registered, and reachable from parseMetadataAttr, without a change here.
void V::ZADO::registerMetadataAttrs(ZADODialect *dialect) {
  MetadataAttrFamily::addTo(dialect, getCheckedRebuildInterface(dialect));
}

// Parsing is dispatched by the family rather than by the generated parser. Taking the address of
// generatedAttributeParser has no effect at run time; it counts as a use, so the compiler does not
// warn about an unused static function.
OptionalParseResult V::ZADO::parseMetadataAttr(AsmParser &parser,
                                               StringRef mnemonic, Type type,
                                               Attribute &result) {
  (void)&generatedAttributeParser;
  return MetadataAttrFamily::parse(parser, mnemonic, type, result);
}

// Printing does use the generated dispatcher, which returns failure without output when the
// attribute is not one of this group. The caller can then try another group.
LogicalResult V::ZADO::printMetadataAttr(Attribute attr, AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

//===----------------------------------------------------------------------===//
// Closures
//===----------------------------------------------------------------------===//

Attribute ClosureSymbolAttr::parse(AsmParser &parser, Type type) {
  // The location is taken before the body is read, so that a complaint about the type points at
  // the start of the attribute.
  SMLoc loc = parser.getCurrentLocation();
  // The type is checked before the body because the cast at the end relies on it. The null test
  // has to come first, since isa may not be applied to a null type.
  if (failed(checkTrailingType(parser, loc, type,
                               type && isa<FuncTypeGeneratorType>(type))))
    return {};
  SymbolRefAttr parent;
  StringAttr name;
  ClosureMethodAttr method;
  SmallVector<TypedAttr> values;
  if (parser.parseLess() || parser.parseCustomAttributeWithFallback(parent) ||
      parser.parseComma() || parser.parseCustomAttributeWithFallback(name) ||
      parser.parseComma() || parser.parseAttribute(method))
    return {};
  // The parameter values and the comma before them are optional. Without them the list stays
  // empty, which is the case print writes as `<@parent, "name", method>`.
  if (succeeded(parser.parseOptionalComma()) &&
      parseParamValueList(parser, values))
    return {};
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), parent, name, method, values,
             cast<FuncTypeGeneratorType>(type));
}

void ClosureSymbolAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getParentSymbol());
  printer << ", ";
  printer.printAttribute(getNestedFuncName());
  printer << ", ";
  printer.printAttribute(getMethod());
  // An empty list is left out together with its comma; a trailing comma would make parse expect a
  // value list.
  if (!getParamValues().empty()) {
    printer << ", ";
    printParamValueList(printer, getParamValues());
  }
  printer << '>';
}

Attribute ClosureAttr::parse(AsmParser &parser, Type type) {
  // As with closure symbols, the location is taken first and the trailing type is checked before
  // the body is read.
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type,
                               type && isa<ParamClosureType>(type))))
    return {};
  SymbolRefAttr parent;
  StringAttr name;
  if (parser.parseLess() || parser.parseCustomAttributeWithFallback(parent) ||
      parser.parseCustomAttributeWithFallback(name) || parser.parseGreater())
    return {};
  MLIRContext *context = parser.getContext();
  // The closure's identity is held by its type, so the parent and name from the body are turned
  // into a ParamClosureType and that is all the attribute stores. Types are uniqued, so the same
  // pair gives the same type again.
  return get(context, ParamClosureType::get(context, parent, name));
}

// Parent and name are read back from the type. They are separated by a blank and not a comma,
// because parse reads the two attributes directly one after the other.
void ClosureAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getType().getParentSymbol());
  printer << ' ';
  printer.printAttribute(getType().getName());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Memory symbol triples
//===----------------------------------------------------------------------===//

Attribute MemSymbolTripleAttr::parse(AsmParser &parser, Type) {
  MemSymbolList list;
  if (parser.parseLess() || parseMemSymbolList(parser, list))
    return {};
  // Entries written by name are typed by the value type after the list.
  Type valueType;
  // One named entry among move, del and copy is enough to require `: type` after the list. When
  // none is given by name, no colon is accepted and valueType stays null.
  if (list.move.symbol || list.del.symbol || list.copy.symbol)
    if (parser.parseColon() || parseRequiredZADOType(parser, valueType))
      return {};
  if (parser.parseGreater())
    return {};
  // The triple is put together after the closing bracket, once both the list and the value type
  // are known. The callback lets the builder report problems at the parser's current position.
  return buildMemSymbolTriple(parser.getContext(), list, valueType, [&] {
    return parser.emitError(parser.getCurrentLocation());
  });
}

void MemSymbolTripleAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printMemSymbolList(printer, getFirst(), getSecond(), getThird());
  if (getFlag())
    printer << " move";
  // The value type follows whenever some entry is written by name, which
  // is when the reader needs it.
  for (TypedAttr entry : {getThird(), getSecond(), getFirst()}) {
    // Entries may be null or something other than a symbol constant, and those are passed over.
    // The first symbol found decides, and the loop then stops, so the value type is printed at
    // most once even when all three entries are symbols.
    auto symbol = dyn_cast_or_null<SymbolConstantAttr>(entry);
    if (!symbol)
      continue;
    // The value type is taken from the first input of the symbol's function type. A function
    // without inputs offers none, and the guard keeps front() from being called on an empty list.
    FuncType funcType = symbol.getType().getFuncType();
    if (!funcType.getInputs().empty()) {
      printer << " : ";
      printZADOType(printer, funcType.getInputs().front());
    }
    break;
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Deferred values and constraints
//===----------------------------------------------------------------------===//

Type DeferredAttr::getType() const { return DeferredType::get(getContext()); }

// The wrapper reports DeferredType as its type. A TypedAttr has a type of its own, which would be
// hidden behind DeferredType if it were wrapped, so it is refused.
LogicalResult DeferredAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                   Attribute attr) {
  if (isa<TypedAttr>(attr))
    return emitError()
           << "`#zado.deferred` can only be used for non-typed attributes";
  return success();
}

Type AttrCtorDeferredAttr::getType() const {
  return DeferredType::get(getContext());
}

LogicalResult
AttrCtorDeferredAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                             ArrayRef<TypedAttr> strings) {
  // Both literal strings and strings still to be computed may be mixed freely. An empty list
  // passes, as there is no piece to object to.
  for (TypedAttr piece : strings)
    if (!isa<StringAttr, ToStringDeferredAttr>(piece))
      return emitError() << "`#zado.attr_ctor_deferred` can only be used for "
                            "'StringAttr', or '#zado.to_string_deferred', but "
                            "got '"
                         << piece << "'";
  return success();
}

// NoneType is also the type of a StringAttr built without an explicit type, so a deferred string
// and a plain one can stand side by side with the same type.
Type ToStringDeferredAttr::getType() const {
  return mlir::NoneType::get(getContext());
}

LogicalResult
ConstraintAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                       TypedAttr proposition, LocationAttr loc) {
  // getConstantDType is empty while the element type is still a parameter, and an empty optional
  // never equals Bool. A proposition of unresolved dtype is thus rejected just like one of a wrong
  // dtype.
  auto simd = dyn_cast<SIMDType>(proposition.getType());
  if (!simd || simd.getConstantDType() != DTypeCodes::Bool)
    return emitError()
           << "constraint proposition must have scalar<bool> type, but got "
           << proposition.getType();
  return success();
}

//===----------------------------------------------------------------------===//
// Signature metadata
//===----------------------------------------------------------------------===//

/// A constraint in stripped form, or an alias / full attribute after "#".
static ParseResult parseStrippedConstraint(AsmParser &parser,
                                           ConstraintAttr &result) {
  return parser.parseCustomAttributeWithFallback(result);
}

// Writes the alias if the attribute has one and otherwise the body without the dialect prefix.
// parseCustomAttributeWithFallback accepts both, which is what lets the constraint and pog lists
// be read back.
template <typename AttrT>
static void printStrippedForm(AsmPrinter &printer, AttrT attr) {
  printer.printStrippedAttrOrType(attr);
}

static ParseResult
parseConstraintGroup(AsmParser &parser, SmallVectorImpl<ConstraintAttr> &list,
                     StringRef failMessage) {
  // Reads the elements only; the callers consume the braces. Without a delimiter the list needs at
  // least one element, so `{}` is an error, and the printers leave the braces out when there are
  // no constraints.
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    ConstraintAttr constraint;
    if (parseStrippedConstraint(parser, constraint)) {
      // Adds a second diagnostic after the one from the constraint itself, naming the parameter of
      // the enclosing attribute that could not be read.
      parser.emitError(parser.getCurrentLocation(), failMessage);
      return failure();
    }
    list.push_back(constraint);
    return success();
  });
}

// The name, passing kind and variadic kind are required and come in this order; the default value
// and the constraints are optional. Failures of the required fields get an extra message naming
// the field, and a null attribute is returned.
Attribute PogMetadataAttr::parse(AsmParser &parser, Type) {
  StringAttr name;
  if (parser.parseLess())
    return {};
  if (parser.parseCustomAttributeWithFallback(name)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_PogMetadataAttr parameter 'name' "
                     "which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseComma())
    return {};
  FailureOr<PassingKind> passingKind = FieldParser<PassingKind>::parse(parser);
  if (failed(passingKind)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_PogMetadataAttr parameter "
                     "'passingKind' which is to be a `PassingKind`");
    return {};
  }
  if (parser.parseComma())
    return {};
  FailureOr<VariadicKind> variadic = FieldParser<VariadicKind>::parse(parser);
  if (failed(variadic)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_PogMetadataAttr parameter "
                     "'variadic' which is to be a `VariadicKind`");
    return {};
  }
  TypedAttr defaultValue;
  SmallVector<ConstraintAttr> constraints;
  constexpr StringLiteral constraintMessage =
      "failed to parse ZADO_PogMetadataAttr parameter 'constraints' which is "
      "to be a `::llvm::ArrayRef<ConstraintAttr>`";
  // Three endings are possible after the variadic kind: `, {c}` with constraints alone, `, default
  // v` with a default alone, and `, default v, {c}` with both. The token after the comma, a brace
  // or the keyword, tells them apart.
  if (succeeded(parser.parseOptionalComma())) {
    // Constraints without a default follow the comma directly.
    if (succeeded(parser.parseOptionalLBrace())) {
      if (parseConstraintGroup(parser, constraints, constraintMessage) ||
          parser.parseRBrace())
        return {};
    } else {
      if (parser.parseKeyword("default") ||
          parseParamExprWithOptionalType(parser, defaultValue))
        return {};
      // A comma after the default can only introduce constraints, so the brace is now mandatory.
      if (succeeded(parser.parseOptionalComma())) {
        if (parser.parseLBrace() ||
            parseConstraintGroup(parser, constraints, constraintMessage) ||
            parser.parseRBrace())
          return {};
      }
    }
  }
  if (parser.parseGreater())
    return {};
  // A null defaultValue means that no default was written; print tests for exactly that.
  return get(parser.getContext(), name, *passingKind, *variadic, defaultValue,
             constraints);
}

void PogMetadataAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getName());
  printer << ", " << stringifyPassingKind(getPassingKind()) << ", "
          << stringifyVariadicKind(getVariadic());
  if (getDefaultValue()) {
    printer << ", default ";
    printParamExprWithOptionalType(printer, getDefaultValue());
  }
  // The comma precedes the brace whether or not a default was printed, which gives both forms
  // parse accepts: `, {c}` straight after the variadic kind and `, default v, {c}`.
  if (!getConstraints().empty()) {
    printer << ", {";
    llvm::interleaveComma(getConstraints(), printer,
                          [&](ConstraintAttr c) { printStrippedForm(printer, c); });
    printer << '}';
  }
  printer << '>';
}

Attribute PogListAttr::parse(AsmParser &parser, Type) {
  SmallVector<PogMetadataAttr> pogs;
  SmallVector<ConstraintAttr> bodyConstraints;
  if (parser.parseLess() ||
      parseBracketAttrList(parser, pogs,
                           "failed to parse ZADO_PogListAttr parameter "
                           "'pogs' which is to be a "
                           "`::llvm::ArrayRef<PogMetadataAttr>`"))
    return {};
  // Unlike in a single pog, the brace group follows the bracketed list without a comma. A comma at
  // this place introduces the convention instead.
  if (succeeded(parser.parseOptionalLBrace())) {
    if (parseConstraintGroup(parser, bodyConstraints,
                             "failed to parse ZADO_PogListAttr parameter "
                             "'bodyConstraints' which is to be a "
                             "`::llvm::ArrayRef<ConstraintAttr>`") ||
        parser.parseRBrace())
      return {};
  }
  // byref_error stands for an omitted convention. print leaves out this same value, so the two
  // must be changed together or printed text would be read back with another convention.
  uint32_t convention = uint32_t(ArgConvention::byref_error);
  if (succeeded(parser.parseOptionalComma()) &&
      parseArgConvention(parser, convention))
    return {};
  if (parser.parseGreater())
    return {};
  // get checks its arguments by assertion alone, and only in builds with assertions. Bad input
  // text has to be turned into a diagnostic, so verify is called here before the attribute is
  // built.
  if (failed(verify([&] { return parser.emitError(parser.getNameLoc()); },
                    pogs, bodyConstraints, convention)))
    return {};
  return get(parser.getContext(), pogs, bodyConstraints, convention);
}

// The square brackets are written even for an empty list, because parse always reads them. With no
// pogs, no constraints and the default convention the result is `<[]>`.
void PogListAttr::print(AsmPrinter &printer) const {
  printer << "<[";
  llvm::interleaveComma(getPogs(), printer,
                        [&](PogMetadataAttr p) { printStrippedForm(printer, p); });
  printer << ']';
  if (!getBodyConstraints().empty()) {
    printer << " {";
    llvm::interleaveComma(getBodyConstraints(), printer,
                          [&](ConstraintAttr c) { printStrippedForm(printer, c); });
    printer << '}';
  }
  if (getConvention() != uint32_t(ArgConvention::byref_error)) {
    printer << ", ";
    printArgConvention(printer, getConvention());
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Bitcode libraries
//===----------------------------------------------------------------------===//

LogicalResult
LLVMBitcodeLibAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           BoolAttr used, Attribute library) {
  // Only the kind of attribute is checked: a string is taken as a path, without looking whether
  // such a file exists, and a dense resource as embedded bitcode.
  if (!isa<StringAttr, DenseResourceElementsAttr>(library))
    return emitError() << "library attribute must be either StringAttr (for "
                          "file paths) or DenseResourceElementsAttr (for "
                          "package bitcode)";
  return success();
}


//===----------------------------------------------------------------------===//
// Sugar
//===----------------------------------------------------------------------===//

Type SugarAttr::getType() const { return getSugared().getType(); }

// Every SugarAttr made here passes through these reductions, and the result may be the plain
// expanded value with no sugar around it. That is why the return type is TypedAttr; callers must
// not assume a SugarAttr.
TypedAttr SugarAttr::get(SugarKind kind, StringAttr memberName,
                         TypedAttr sugared, TypedAttr expanded) {
  // For these leaf values builtin sugar is dropped at once. With any other kind they skip the type
  // test below and keep their sugar.
  if (isa<ParamDeclRefAttr, IntegerAttr, UnknownAttr>(expanded)) {
    if (kind == SugarKind::aibuiltin)
      return expanded;
  } else if (auto sugaredType = dyn_cast<SugaredTypeInterface>(
                 stripSugarFromParamType(expanded.getType(),
                                         /*aliasesOnly=*/false))) {
    // The type already shows that much of how the value was written.
    std::optional<unsigned> shown = sugaredType.getShownSugarKind(expanded);
    // Kinds are ranked by their enum value, so reordering SugarKind changes what is dropped. If
    // the type already shows kind 2, sugar of kind 1 or 2 adds nothing and the value is returned
    // as is, while kind 3 is still wrapped.
    if (shown && *shown >= unsigned(kind))
      return expanded;
  }
  // Computed before expanded may be replaced below, and stored next to it, so that the fully
  // stripped value is at hand without walking the sugar again.
  TypedAttr desugared = stripSugarAttr(expanded, /*aliasesOnly=*/false);
  // Builtin and preserved sugar keep the plain value, seen at the type the
  // value was written with.
  if (kind == SugarKind::aibuiltin || kind == SugarKind::preserved)
    expanded = rebindToType(desugared, sugared.getType());
  return Base::get(sugared.getContext(), kind, memberName, sugared, expanded,
                   desugared);
}

// The base type is tucked into a TypeParamAttr that has the value's own type, so the sugared and
// expanded forms agree in type and getMemberAliasBaseType can find the base type again.
TypedAttr SugarAttr::getMemberAlias(Type baseType, StringAttr memberName,
                                    TypedAttr value) {
  MLIRContext *context = baseType.getContext();
  TypedAttr sugared =
      TypeParamAttr::get(context, baseType, baseType, value.getType());
  return get(SugarKind::member_alias, memberName, sugared, value);
}

// Returns a null type when the sugared value is not a type parameter, so callers have to test the
// result. The sugar kind itself is not looked at.
Type SugarAttr::getMemberAliasBaseType() const {
  if (auto param = dyn_cast<TypeParamAttr>(getSugared()))
    return param.getValue();
  return {};
}

OpAsmAliasResult SugarAttr::getAlias(raw_ostream &os) const {
  if (getKind() != SugarKind::alias)
    return OpAsmAliasResult::NoAlias;
  auto ref = dyn_cast<ParamDeclRefAttr>(getSugared());
  if (!ref)
    return OpAsmAliasResult::NoAlias;
  StringRef name = ref.getName().getValue();
  // Cuts the name at the first backtick, so T`2 gives alias_T. A name that begins with a backtick
  // leaves nothing and gets no alias.
  name = name.take_until([](char c) { return c == '`'; });
  if (name.empty())
    return OpAsmAliasResult::NoAlias;
  os << "alias_" << name;
  // Overridable, so another alias hook may still choose a different name. If several attributes
  // ask for the same alias, the printer keeps them apart with a suffix.
  return OpAsmAliasResult::OverridableAlias;
}

Attribute SugarAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  FailureOr<SugarKind> kind = parseSugarKind(parser);
  if (failed(kind))
    return {};
  StringAttr memberName;
  // The member name is present for this kind alone; for the others memberName stays null and the
  // type follows the kind directly.
  if (*kind == SugarKind::member_alias) {
    if (parser.parseComma() ||
        parser.parseCustomAttributeWithFallback(memberName)) {
      parser.emitError(loc,
                       "custom parser failed to parse parameter 'memberName'");
      return {};
    }
  }
  Type type;
  TypedAttr sugared, expanded;
  // The type is written once and must come before the values, because parseParamExpr needs it to
  // read them. Both the sugared and the expanded value are read at this type.
  if (parser.parseComma() || parser.parseType(type) || parser.parseComma() ||
      parseParamExpr(parser, sugared, type) || parser.parseComma() ||
      parseParamExpr(parser, expanded, type))
    return {};
  // The stripped value is not part of the text; get computes it anew. As get may drop the sugar,
  // reading can yield a plain value.
  return get(*kind, memberName, sugared, expanded);
}

void SugarAttr::print(AsmPrinter &printer) const {
  // The body has no brackets, so the leading blank is what separates the kind from the mnemonic.
  printer << ' ' << stringifySugarKind(getKind());
  if (getKind() == SugarKind::member_alias && getMemberName()) {
    printer << ", ";
    printer.printAttribute(getMemberName());
  }
  printer << ", ";
  printer.printType(getSugared().getType());
  printer << ", ";
  printParamExpr(printer, getSugared());
  printer << ", ";
  printParamExpr(printer, getExpanded());
}

//===----------------------------------------------------------------------===//
// Casts
//===----------------------------------------------------------------------===//

LogicalResult
CastToBuiltinAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr arg, Type type) {
  // The operand has to be SIMD before its compatibility with the target can be judged. The flag
  // gives the direction: SIMD is the source here and the destination in CastFromBuiltinAttr.
  auto simd = dyn_cast<SIMDType>(arg.getType());
  if (!simd)
    return emitError() << "Invalid operand type: must be SIMDType";
  return checkSIMDBuiltinCompatibility(emitError, simd, type,
                                       /*simdIsSource=*/true);
}

/// The argument of a cast or splat: "<" a typed attribute ">", with the
/// parameter message of the generated readers when it is missing.
static TypedAttr parseCastArgument(AsmParser &parser, StringRef attrName) {
  // A null result means that an error has already been reported, so the callers simply return.
  TypedAttr arg;
  if (parser.parseLess())
    return {};
  if (parser.parseAttribute(arg)) {
    parser.emitError(parser.getCurrentLocation(), "failed to parse ")
        << attrName << " parameter 'arg' which is to be a `TypedAttr`";
    return {};
  }
  if (parser.parseGreater())
    return {};
  return arg;
}

static void printCastArgument(AsmPrinter &printer, TypedAttr arg) {
  printer << '<';
  printer.printStrippedAttrOrType(arg);
  printer << '>';
}

Attribute CastFromBuiltinAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type,
                               type && isa<SIMDType>(type))))
    return {};
  TypedAttr arg = parseCastArgument(parser, "ZADO_CastFromBuiltinAttr");
  if (!arg)
    return {};
  auto simd = cast<SIMDType>(type);
  // The pair is checked before the value is built, and an incompatible one is reported at the
  // start of the attribute. toSIMDForm then receives only pairs that passed.
  if (failed(checkSIMDBuiltinCompatibility([&] { return parser.emitError(loc); },
                                           simd, arg.getType(),
                                           /*simdIsSource=*/false)))
    return {};
  return toSIMDForm(arg, simd);
}

void CastFromBuiltinAttr::print(AsmPrinter &printer) const {
  printCastArgument(printer, getArg());
}

Attribute CastToBuiltinAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // No particular kind of type is demanded at this point, since a builtin target can take several
  // forms; verify decides once the argument and its SIMD type are known.
  if (failed(checkTrailingType(parser, loc, type, true)))
    return {};
  TypedAttr arg = parseCastArgument(parser, "ZADO_CastToBuiltinAttr");
  if (!arg)
    return {};
  if (failed(verify([&] { return parser.emitError(loc); }, arg, type)))
    return {};
  // The result is built by castParamToType and not by get, so text and code that casts a parameter
  // go through the same construction.
  return castParamToType(arg, type);
}

void CastToBuiltinAttr::print(AsmPrinter &printer) const {
  printCastArgument(printer, getArg());
}

//===----------------------------------------------------------------------===//
// SIMD constants
//===----------------------------------------------------------------------===//

static bool isParsableDType(DType dtype) {
  // The middle test is a range over DTypeCodes and depends on the order of the enumerators: a code
  // inserted between Bool and UIndex becomes parsable too.
  return isIntegerDType(dtype) ||
         (dtype.code >= DTypeCodes::Bool && dtype.code <= DTypeCodes::UIndex) ||
         dtypes::getDTypeFloatSemantics(dtype);
}

/// One literal of `dtype`, or nothing when none stands there.
static OptionalParseResult parseTypedLiteral(AsmParser &parser, DType dtype,
                                             SIMDElementValue &result) {
  return parseOptionalSIMDElement(parser, dtype, result);
}

static void printTypedLiteral(AsmPrinter &printer,
                              const SIMDElementValue &element, DType dtype) {
  printSIMDElement(printer.getStream(), element, dtype);
}

// The view points into the uniqued storage, so it stays valid as long as the context does.
ArrayRef<SIMDElementValue> SIMDAttr::getElements() const {
  return getImpl()->elements;
}

SIMDType SIMDAttr::getType() const { return getImpl()->type; }

// The result has three states: no value when neither a literal nor `<` stands here, failure once
// an error has been reported, and success with result set. Callers rely on the first state to try
// another syntax.
OptionalParseResult V::ZADO::parseSIMDConstantValue(SIMDType type,
                                                   AsmParser &parser,
                                                   SIMDAttr &result) {
  std::optional<uint8_t> code = type.getConstantDType();
  std::optional<int64_t> size = type.getConstantSize();
  // Dereferences code without a test, so it may be called only where the dtype is known to be
  // concrete. Both calls below come after such a check.
  auto parsableOrReport = [&](SMLoc loc) -> LogicalResult {
    if (isParsableDType(DType(*code)))
      return success();
    return parser.emitError(loc, "only integer, float, bool, and index dtype "
                                 "constants can be parsed");
  };
  SmallVector<SIMDElementValue> elements;
  if (code && size) {
    if (failed(parsableOrReport(parser.getCurrentLocation())))
      return failure();
    // A single literal is the splat of that value over every lane.
    SIMDElementValue splat;
    OptionalParseResult parsed = parseTypedLiteral(parser, DType(*code), splat);
    if (parsed.has_value()) {
      if (failed(*parsed))
        return failure();
      // assign takes an unsigned count, and a negative size would turn into a huge one, hence the
      // lower bound of 0. For a type of four lanes the text `7` becomes 7, 7, 7, 7.
      elements.assign(std::max<int64_t>(*size, 0), splat);
      result = SIMDAttr::get(parser.getContext(), elements, type);
      return success();
    }
  }
  // Reached when no literal was found or the type is not concrete. An unresolved type is reported
  // only after a `<` has been seen; without it the text may still be some other expression.
  SMLoc lessLoc = parser.getCurrentLocation();
  if (failed(parser.parseOptionalLess()))
    return std::nullopt;
  if (!code || !size)
    return parser.emitError(lessLoc, "SIMD constant requires a concrete type");
  if (failed(parsableOrReport(lessLoc)))
    return failure();
  DType dtype(*code);
  // Reads exactly as many lanes as the type has. With size 4, `<1, 2, 3>` fails at the missing
  // comma and `<1, 2, 3, 4, 5>` at the closing bracket. Size 0 accepts `<>`.
  for (int64_t i = 0; i < *size; ++i) {
    if (i && parser.parseComma())
      return failure();
    if (parseSIMDElement(parser, dtype, elements))
      return failure();
  }
  if (parser.parseGreater())
    return failure();
  result = SIMDAttr::get(parser.getContext(), elements, type);
  return success();
}

bool V::ZADO::printSIMDConstantValue(SIMDType type, AsmPrinter &printer,
                                     Attribute attr) {
  auto simd = dyn_cast<SIMDAttr>(attr);
  // False means that nothing was printed, which leaves the caller free to write the attribute in
  // another way.
  if (!simd)
    return false;
  ArrayRef<SIMDElementValue> elements = simd.getElements();
  // Equal lanes collapse to one literal, which the parser spreads over the lanes again: 7, 7, 7, 7
  // prints as `7`, and so does a single lane. The empty case is excluded because there is no first
  // element to print; it comes out as `<>`.
  if (!elements.empty() && llvm::all_equal(elements)) {
    printTypedLiteral(printer, elements[0], DType(elements[0].kind));
    return true;
  }
  DType dtype(type.getConstantDType().value_or(0));
  printer << '<';
  llvm::interleaveComma(elements, printer, [&](const SIMDElementValue &e) {
    printTypedLiteral(printer, e, dtype);
  });
  printer << '>';
  return true;
}

// Inside parameter expressions a constant is written by its lanes alone; the
// expected type supplies the rest.
bool SIMDType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  return printSIMDConstantValue(*this, printer, value);
}

OptionalParseResult SIMDType::parseParamValue(AsmParser &parser,
                                              TypedAttr &value) const {
  SIMDAttr constant;
  // The value is written on success alone, and the parse result is passed on unchanged, so the
  // caller can still tell a missing constant from a broken one.
  OptionalParseResult parsed = parseSIMDConstantValue(*this, parser, constant);
  if (parsed.has_value() && succeeded(*parsed))
    value = constant;
  return parsed;
}

Attribute SIMDAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type,
                               type && isa<SIMDType>(type))))
    return {};
  auto simdType = cast<SIMDType>(type);
  SIMDAttr value;
  OptionalParseResult parsed = parseSIMDConstantValue(simdType, parser, value);
  // No constant at all leaves no diagnostic behind, yet a parser that returns null must have
  // reported one. parseLess is called for its error about the expected `<`.
  if (!parsed.has_value()) {
    (void)parser.parseLess();
    return {};
  }
  if (failed(*parsed))
    return {};
  // Builds through getChecked so that verify reports a bad combination at the start of the
  // attribute instead of asserting.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    value.getElements(), simdType);
}

void SIMDAttr::print(AsmPrinter &printer) const {
  ArrayRef<SIMDElementValue> elements = getElements();
  // The one-value form is not bracketed, so the dialect writes the whole
  // body quoted; a blank keeps it apart from the mnemonic.
  if (!elements.empty() && llvm::all_equal(elements))
    printer << ' ';
  printSIMDConstantValue(getType(), printer, *this);
}

// The order matters: the later checks dereference code and size, so an unresolved type has to be
// turned away first. After that the lane count and the kind of each lane must match the type.
LogicalResult SIMDAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                               ArrayRef<SIMDElementValue> elements,
                               SIMDType type) {
  std::optional<uint8_t> code = type.getConstantDType();
  std::optional<int64_t> size = type.getConstantSize();
  if (!code || !size)
    return emitError() << "SIMD attribute requires fully-resolved SIMD type";
  if (int64_t(elements.size()) != *size)
    return emitError() << "wrong number of elements, got "
                       << uint64_t(elements.size()) << " but expected "
                       << *size;
  // The printer picks the literal syntax from the first lane or from the type, which is sound
  // because all lanes share the type's dtype.
  for (const SIMDElementValue &element : elements)
    if (element.kind != *code)
      return emitError() << "all elements must have dtype "
                         << stringifyDTypeKeyword(DType(*code))
                         << " but the first element is "
                         << stringifyDTypeKeyword(DType(elements[0].kind));
  return success();
}

// A splat that can be folded is replaced by the folded value; otherwise the symbolic splat is
// kept. The result is therefore not necessarily a SIMDSplatAttr.
TypedAttr SIMDSplatAttr::getFolded(TypedAttr arg, SIMDType type) {
  if (std::optional<TypedAttr> folded = foldSIMDSplat(arg, arg, type))
    return *folded;
  return get(type.getContext(), arg, type);
}

Attribute SIMDSplatAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type,
                               type && isa<SIMDType>(type))))
    return {};
  TypedAttr arg = parseCastArgument(parser, "ZADO_SIMDSplatAttr");
  if (!arg)
    return {};
  auto simd = cast<SIMDType>(type);
  // Checked before folding, so that getFolded sees a SIMD operand and a mismatch is reported at
  // the start of the attribute.
  if (failed(verify([&] { return parser.emitError(loc); }, arg, simd)))
    return {};
  return getFolded(arg, simd);
}

void SIMDSplatAttr::print(AsmPrinter &printer) const {
  printCastArgument(printer, getArg());
}

LogicalResult SIMDSplatAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                    TypedAttr arg, SIMDType type) {
  auto argType = dyn_cast<SIMDType>(arg.getType());
  if (!argType)
    return emitError() << "requires a SIMD-type operand";
  // The dtypes are compared only when both are known. With a parametric dtype on either side the
  // splat is accepted as it stands, since a mismatch cannot be shown yet.
  std::optional<uint8_t> from = argType.getConstantDType();
  std::optional<uint8_t> to = type.getConstantDType();
  if (from && to && *from != *to)
    return emitError() << "mismatch between value type '"
                       << stringifyDTypeKeyword(DType(*from))
                       << "' and splat element type '"
                       << stringifyDTypeKeyword(DType(*to)) << "'";
  std::optional<int64_t> size = type.getConstantSize();
  if (size && *size <= 0)
    return emitError() << "requires a non-negative size";
  return success();
}
