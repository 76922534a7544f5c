//===- LITValues.cpp - Struct values, packs and function metadata ---------===//
//
// The folding builders of struct constants and field extractions, the check
// of a struct constant against its declaration, the check and reading of
// reference packs, and the function metadata: its builders and the
// signature check it runs for the function types that carry it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSymbolUses.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/SymbolTable.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

// Strips every layer of sugar, not just aliases, so that the casts in the folders below see the
// underlying kind of attribute.
static TypedAttr desugar(TypedAttr value) {
  return stripSugarAttr(value, /*aliasesOnly=*/false);
}

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

TypedAttr LITStructAttr::getFolded(MLIRContext *context,
                                   ArrayRef<StructFieldEntry> entries,
                                   LIT::StructType type) {
  // Rebuilding a one-field struct from its own field gives the value back.
  if (entries.size() == 1)
    if (auto extract = dyn_cast_or_null<LIT::StructExtractAttr>(
            desugar(entries.front().value)))
      if (extract.getField() == entries.front().name &&
          extract.getStructValue().getType() == type)
        return extract.getStructValue();
  // Reached whenever the shortcut does not apply: zero or several fields, an extraction of a
  // differently named field, or one taken from a struct of another type. Rebuilding from `x` of a
  // value of type S therefore gives that value back only when the sole entry is `x` and the
  // requested type is S itself.
  return get(context, entries, type);
}

// Folds in three steps: a constant struct yields the field's own value, an unknown struct yields
// an unknown, and the rest stays a symbolic extraction. Each path gives a result of the requested
// type.
TypedAttr LIT::StructExtractAttr::getFolded(MLIRContext *context,
                                       TypedAttr structValue, StringAttr field,
                                       Type type) {
  // Only the test looks through the sugar. `structValue` keeps its wrapper, which is needed
  // further down to rebuild the written form.
  if (auto constant = dyn_cast<LITStructAttr>(desugar(structValue))) {
    for (const StructFieldEntry &entry : constant.getFields()) {
      if (entry.name != field)
        continue;
      TypedAttr value = entry.value;
      // The stored value may have a type other than the one asked for. The rebind bridges the two,
      // so callers can rely on the result having `type`.
      if (value.getType() != type)
        value = ParamOperatorAttr::getWithType(POC::rebind, {value}, type);
      // A sugared struct value remembers how the field was written.
      if (auto sugar = dyn_cast<SugarAttr>(structValue))
        return SugarAttr::get(SugarKind::preserved, StringAttr(),
                              getRaw(sugar.getSugared(), field, type), value);
      return value;
    }
  }
  // Nothing is known about the fields of an unknown value, so the unknown is passed on with the
  // field's type.
  if (isa<UnknownAttr>(structValue))
    return UnknownAttr::get(context, type);
  // A constant that has no entry of this name also ends up here, and stays an unfolded extraction
  // instead of failing.
  return getRaw(structValue, field, type);
}

// Builds the extraction without folding. The sugar path of `getFolded` depends on this: folding
// there could replace the written form with the very value it is meant to annotate.
LIT::StructExtractAttr LIT::StructExtractAttr::getRaw(TypedAttr structValue,
                                            StringAttr field, Type type) {
  return get(structValue.getContext(), structValue, field, type);
}

TypedAttr V::ZADO::LIT::getStructExtract(TypedAttr structValue,
                                         StringAttr field, Type type) {
  return LIT::StructExtractAttr::getFolded(structValue.getContext(), structValue,
                                      field, type);
}

namespace {
/// The fields of a struct declaration, read through the generic operation
/// interface: the declaration body's field operations in order.
struct DeclaredField {
  Operation *op;
  // Null when the field operation has no `name` attribute or it is not a string.
  StringAttr name;
  // Null when the field operation has no `type` attribute or it is not a type.
  Type type;
};
} // namespace

static constexpr StringLiteral kStructDeclName = "lit.struct.decl";
static constexpr StringLiteral kStructFieldName = "lit.struct.field";

// Accepts a null operation and answers false, so the result of a symbol lookup can be passed in
// directly. An operation whose dialect is not loaded is rejected even if its name matches.
static bool isRegisteredOp(Operation *op, StringRef name) {
  return op && op->getName().isRegistered() &&
         op->getName().getStringRef() == name;
}

// Reads only the first block of the first region. A declaration without a body gives an empty
// list, the same as one with no fields.
static SmallVector<DeclaredField> getDeclaredFields(Operation *decl) {
  SmallVector<DeclaredField> fields;
  if (decl->getNumRegions() == 0 || decl->getRegion(0).empty())
    return fields;
  for (Operation &op : decl->getRegion(0).front()) {
    // Other operations may sit between the fields. Skipping them keeps list positions equal to
    // field positions, which the check of struct constants relies on.
    if (!isRegisteredOp(&op, kStructFieldName))
      continue;
    auto name =
        dyn_cast_or_null<StringAttr>(op.getInherentAttr("name").value_or(nullptr));
    auto type =
        dyn_cast_or_null<TypeAttr>(op.getInherentAttr("type").value_or(nullptr));
    // A field with a missing name or type is still recorded, with nulls, so that the count and the
    // later positions do not shift.
    fields.push_back({&op, name, type ? type.getValue() : Type()});
  }
  return fields;
}

/// The binder of a declaration's parameters to a struct type's values.
static ParamBinder bindStructParams(Operation *decl, LIT::StructType type) {
  // Stays empty when the declaration has no parameter array.
  SmallVector<ParamDeclAttr> decls;
  if (auto params = dyn_cast_or_null<ParamDeclArrayAttr>(
          decl->getInherentAttr("params").value_or(nullptr)))
    llvm::append_range(decls, params.getValue());
  SmallVector<TypedAttr> values;
  for (TypedAttr value : type.getParams())
    values.push_back(desugar(value));
  return ParamBinder::init(decls, values);
}

LogicalResult LITStructAttr::verifySymbolUse(const SymbolLookupContext &lookup,
                                             Operation *user) const {
  Location loc = user->getLoc();
  LIT::StructType type = getType();
  // The lookup may find nothing. The null result is then caught by the name test that follows.
  Operation *decl = lookup.symbolTables.lookupSymbolIn(lookup.symbolTableOp,
                                                       type.getSymbol());
  if (!isRegisteredOp(decl, kStructDeclName))
    return emitError(loc) << "struct attribute type " << type.getSymbol()
                          << " does not refer to a struct declaration";
  ParamBinder binder = bindStructParams(decl, type);
  SmallVector<DeclaredField> fields = getDeclaredFields(decl);
  ArrayRef<StructFieldEntry> entries = getFields();
  // Takes the diagnostic over so the note can be attached before it is reported, which happens
  // when `diag` is destroyed on return.
  auto fail = [&](InFlightDiagnostic diag) {
    diag.attachNote(decl->getLoc()) << "see struct declaration here";
    return failure();
  };
  // Must come before the loop, which walks both lists in lockstep and needs them to be equally
  // long.
  if (fields.size() != entries.size())
    return fail(emitError(loc)
                << "struct declaration expected " << fields.size()
                << " fields but struct attribute has " << entries.size());
  for (auto [index, field, entry] : llvm::enumerate(fields, entries)) {
    // Fields are matched by position, not looked up by name: a declaration of `x, y` rejects a
    // constant written as `y, x` at position #0.
    if (field.name != entry.name)
      return fail(emitError(loc)
                  << "struct attribute field name " << entry.name
                  << " at position #" << index << " does not match the name "
                  << field.name << " in the struct declaration");
    // The declared type may mention the struct's parameters, so it is compared only after the
    // binder has put in the values from this struct type. A null result counts as a mismatch, and
    // the message then shows the declared type instead.
    Type expected = binder.substituteType(field.type, 0);
    if (!expected || !isSameTypeIgnoringSugar(expected, entry.value.getType()))
      return fail(emitError(loc)
                  << "struct attribute field #" << index << " has type "
                  << entry.value.getType()
                  << " but corresponding struct field " << field.name
                  << " expected " << (expected ? expected : field.type));
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Reference packs
//===----------------------------------------------------------------------===//

LogicalResult RefPackAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  ArrayRef<TypedAttr> values,
                                  RefPackType type) {
  // The pack type must hold a constant list of element types. Without one there is no element
  // count or type to check against.
  ParamListAttr list = type.getVariadicList();
  if (!list)
    return emitError() << "pack attribute expected a variadic constant, but got "
                       << type.getVariadic();
  ArrayRef<TypedAttr> elements = list.getElements();
  if (elements.size() != values.size())
    return emitError() << "pack attribute type requires " << elements.size()
                       << " elements, but got " << values.size();
  for (auto [index, value, element] : llvm::enumerate(values, elements)) {
    Type elementType = ParamType::getFromParam(element);
    // Each value must be a reference to its element type, not a value of that type. For a list of
    // types A and B, the pack needs exactly two values, typed `getElementRefType(A)` and
    // `getElementRefType(B)`. Unlike the struct field check, this comparison is exact and does not
    // ignore sugar.
    if (value.getType() != type.getElementRefType(elementType))
      return emitError() << "pack attribute element #" << index << " has type "
                         << value.getType() << " but expected " << elementType;
  }
  return success();
}

// Reads as many values as the type has elements, each parsed against its expected reference type,
// so the text need not repeat count or types. An empty list consumes nothing.
ParseResult RefPackAttr::parseValues(AsmParser &parser,
                                     SmallVectorImpl<TypedAttr> &values,
                                     RefPackType type) {
  ParamListAttr list = type.getVariadicList();
  if (!list)
    return parser.emitError(parser.getCurrentLocation(),
                            "lit.ref.pack attribute expected a variadic "
                            "constant, but got ")
           << type.getVariadic();
  for (auto [index, element] : llvm::enumerate(list.getElements())) {
    // Commas go between values only: three elements take two commas, and none is read before index
    // 0.
    if (index && parser.parseComma())
      return failure();
    TypedAttr value;
    if (parseParamExpr(parser, value,
                       type.getElementRefType(ParamType::getFromParam(element))))
      return failure();
    values.push_back(value);
  }
  return success();
}

OptionalParseResult V::ZADO::LIT::parseRefPackValue(AsmParser &parser,
                                                    TypedAttr &result,
                                                    RefPackType type) {
  // Without a `<` nothing has been consumed, so the caller is free to try another syntax. From
  // here on, any error is a real failure.
  if (failed(parser.parseOptionalLess()))
    return std::nullopt;
  SmallVector<TypedAttr> values;
  if (RefPackAttr::parseValues(parser, values, type) || parser.parseGreater())
    return failure();
  result = RefPackAttr::get(parser.getContext(), values, type);
  return success();
}

// Returns false without printing when the value is not a pack, which leaves the caller to print it
// some other way.
bool V::ZADO::LIT::printRefPackValue(AsmPrinter &printer, TypedAttr value) {
  auto pack = dyn_cast<RefPackAttr>(value);
  if (!pack)
    return false;
  pack.print(printer);
  return true;
}

//===----------------------------------------------------------------------===//
// Function metadata
//===----------------------------------------------------------------------===//

FnMetadataAttr
FnMetadataAttr::withAddedCaptureOrigins(TypedAttr origins) const {
  MLIRContext *context = getContext();
  OriginType mutableOrigin = OriginType::get(context, true);
  // Both the current and the added origins are brought to the same mutable origin type first, so
  // that they can be members of one set.
  TypedAttr current =
      OriginSetUnionAttr::getNormalized(getCaptureOrigins(), mutableOrigin);
  TypedAttr added = OriginSetUnionAttr::getNormalized(origins, mutableOrigin);
  // Set normalisation splices the two unions and drops the casts to mutable
  // that were just added.
  TypedAttr captures = OriginSetAttr::get(context, {current, added});
  // Attributes are immutable, so this builds a new one and carries the other two properties over
  // unchanged.
  return get(context, getNumImplicitOriginDecls(), captures,
             getIsNestedOriginExclusivityCheckingDisabled());
}

LogicalResult
V::ZADO::LIT::verifyFnSignature(function_ref<InFlightDiagnostic()> emitError,
                                FunctionType functionType,
                                ArrayRef<uint32_t> conventions) {
  ArrayRef<Type> inputs = functionType.getInputs();
  // Conventions pair with inputs by index, so the counts have to agree before the loop below.
  if (conventions.size() != inputs.size())
    return emitError() << "number of arguments does not match number of input "
                          "conventions: "
                       << inputs.size() << " != " << conventions.size();
  for (auto [index, input, convention] : llvm::enumerate(inputs, conventions)) {
    // With three arguments only index 2 passes, since 2 + 1 equals the size. This also means a
    // signature can have at most one such argument.
    if (convention == uint32_t(ArgConvention::byref_result) &&
        index + 1 != inputs.size())
      return emitError() << "'byref_result' argument must be the last argument";
    // Conventions that pass a value accept any input type. All others need the input to be a
    // reference.
    if (passesValue(convention) || isa<RefType>(input))
      continue;
    // Conventions arrive as raw integers. One that matches no known convention leaves the keyword
    // empty in the message.
    StringRef keyword;
    if (std::optional<ArgConvention> known = symbolizeArgConvention(convention))
      keyword = stringifyArgConvention(*known);
    return emitError() << "argument #" << index << " with convention '"
                       << keyword
                       << "' in signature type should be a `!lit.ref` but got: "
                       << input;
  }
  return success();
}

// The flags play no part in the check, hence the unnamed parameter.
LogicalResult FnMetadataAttr::verifyFuncType(
    function_ref<InFlightDiagnostic()> emitError, FunctionType functionType,
    ArrayRef<uint32_t> argConventions, FuncTypeFlags) const {
  return verifyFnSignature(emitError, functionType, argConventions);
}

// The cast requires a `FuncType`; any other type is a caller error, not a reported failure.
void FnMetadataAttr::printSignature(AsmPrinter &printer, Type funcType) const {
  printFnSignature(printer, cast<FuncType>(funcType));
}

void FnMetadataAttr::printFunctionType(AsmPrinter &printer,
                                       Type funcType) const {
  printLitFnType(printer, cast<FuncType>(funcType));
}

// Null or another kind of metadata is simply incompatible. Capture origins are compared as
// attributes, so they must be the same uniqued attribute, with no normalisation done here.
bool FnMetadataAttr::isCompatibleWith(FnMetadataAttrInterface other) const {
  auto metadata = dyn_cast_or_null<FnMetadataAttr>(other);
  return metadata &&
         metadata.getNumImplicitOriginDecls() == getNumImplicitOriginDecls() &&
         metadata.getCaptureOrigins() == getCaptureOrigins() &&
         metadata.getIsNestedOriginExclusivityCheckingDisabled() ==
             getIsNestedOriginExclusivityCheckingDisabled();
}
