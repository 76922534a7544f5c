//===- ZADOValueAttrs.cpp - Symbols, generators, structs, operators ------===//
//
// Types, checks and textual forms of bindings, symbol references, generator
// values, target, struct, variant and environment values, operator
// expressions and the small function metadata values.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrFamily.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/interfaces/CheckedRebuild.h"
#include "ZADO/support/ir/TrailingType.h"

#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

#include <atomic>

using namespace mlir;
using namespace V::ZADO;

namespace V::ZADO::detail {
/// A binding's parameters, and its type once a first caller has asked for
/// it. The type is a function of the parameters alone (binding them needs no
/// evaluator and reads no declaration), yet computing it rebinds the
/// generator's parameters, and passes ask for the type of the same callee at
/// every call. The uniquer hands one storage to every thread: threads that
/// ask at once compute the same uniqued type, and whichever stores it first
/// stores what the others would.
struct BindParamsAttrStorage : public AttributeStorage {
  using KeyTy =
      std::tuple<TypedAttr, ArrayRef<TypedAttr>, DenseBoolArrayAttr>;

  BindParamsAttrStorage(TypedAttr generator, ArrayRef<TypedAttr> params,
                        DenseBoolArrayAttr dischargedMask)
      : generator(generator), params(params), dischargedMask(dischargedMask) {}

  // The cached type is left out of the key: it follows from these three parts, so two requests
  // that differ in nothing else must meet in one storage.
  KeyTy getAsKey() const { return KeyTy(generator, params, dischargedMask); }

  // Parameters are compared element by element, each by its uniqued pointer. A null mask and an
  // empty one differ here, although verify accepts both for any generator, so they give two
  // distinct attributes.
  bool operator==(const KeyTy &key) const {
    return generator == std::get<0>(key) && params == std::get<1>(key) &&
           dischargedMask == std::get<2>(key);
  }

  // Must hash the same parts that operator== compares. A part hashed but not compared could let
  // equal keys land in different buckets and be stored twice.
  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(std::get<0>(key), std::get<1>(key),
                              std::get<2>(key));
  }

  static BindParamsAttrStorage *construct(AttributeStorageAllocator &allocator,
                                          KeyTy &&key) {
    // The key's array still points into the caller's memory, often a SmallVector on its stack. The
    // storage lives as long as the context, so the elements are copied into the allocator first.
    ArrayRef<TypedAttr> params = allocator.copyInto(std::get<1>(key));
    return new (allocator.allocate<BindParamsAttrStorage>())
        BindParamsAttrStorage(std::get<0>(key), params, std::get<2>(key));
  }

  TypedAttr generator;
  // Points into the uniquer's allocator, see construct; it must never be set to memory owned by a
  // caller.
  ArrayRef<TypedAttr> params;
  // May be null, which verify treats like an empty mask: nothing is recorded about the generator's
  // body constraints.
  DenseBoolArrayAttr dischargedMask;
  /// The type's opaque pointer; null until first computed.
  mutable std::atomic<const void *> type{nullptr};
};

/// A symbol constant's parts. Making one notes its symbol in the dialect's
/// table of constant symbols: a pass that renames a function asks it
/// whether any constant can name the old symbol before looking through
/// every operation for one.
struct SymbolConstantAttrStorage : public AttributeStorage {
  using KeyTy =
      std::tuple<SymbolRefAttr, ArrayRef<TypedAttr>, FuncTypeGeneratorType>;

  SymbolConstantAttrStorage(SymbolRefAttr symbol,
                            ArrayRef<TypedAttr> paramValues,
                            FuncTypeGeneratorType type)
      : symbol(symbol), paramValues(paramValues), type(type) {}

  KeyTy getAsKey() const { return KeyTy(symbol, paramValues, type); }

  bool operator==(const KeyTy &key) const {
    return symbol == std::get<0>(key) && paramValues == std::get<1>(key) &&
           type == std::get<2>(key);
  }

  // Covers the symbol, the values and the type, the same three parts that operator== compares; the
  // two have to change together.
  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(std::get<0>(key), std::get<1>(key),
                              std::get<2>(key));
  }

  // The uniquer calls this only when no equal constant exists yet, so the symbol is noted when a
  // constant is first made and not again on later lookups of the same key.
  static SymbolConstantAttrStorage *
  construct(AttributeStorageAllocator &allocator, KeyTy &&key) {
    SymbolRefAttr symbol = std::get<0>(key);
    FuncTypeGeneratorType type = std::get<2>(key);
    // Only a function's own name is ever renamed, and that name is flat.
    if (llvm::isa_and_nonnull<FlatSymbolRefAttr>(symbol)) {
      // The type is the dialect's own: its dialect is at hand, cheaper
      // than a lookup by name.
      auto *dialect =
          type ? llvm::dyn_cast<ZADODialect>(&type.getDialect()) : nullptr;
      // Reached when the constant has no type, or when the type's dialect is not a ZADODialect;
      // the context is then asked for the dialect instead.
      if (!dialect)
        dialect = symbol.getContext()->getLoadedDialect<ZADODialect>();
      // Noted before the storage is returned, so nobody can hold the constant while its symbol has
      // yet to be entered in the table.
      dialect->noteConstantSymbol(symbol);
    }
    // Copied for the same reason as a binding's parameters: the key only borrows the caller's
    // array.
    ArrayRef<TypedAttr> paramValues = allocator.copyInto(std::get<1>(key));
    return new (allocator.allocate<SymbolConstantAttrStorage>())
        SymbolConstantAttrStorage(symbol, paramValues, type);
  }

  SymbolRefAttr symbol;
  ArrayRef<TypedAttr> paramValues;
  // May be null as far as construct is concerned, which tests it before asking for its dialect.
  FuncTypeGeneratorType type;
};
} // namespace V::ZADO::detail

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOValueAttrs.cpp.inc"

using ValueAttrFamily = AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOValueAttrs.cpp.inc"
    >;

SymbolRefAttr SymbolConstantAttr::getSymbol() const {
  return getImpl()->symbol;
}
ArrayRef<TypedAttr> SymbolConstantAttr::getParamValues() const {
  return getImpl()->paramValues;
}
FuncTypeGeneratorType SymbolConstantAttr::getType() const {
  return getImpl()->type;
}

// The family is built from the generated attribute list, so an attribute added to the definitions
// is registered here without a change to this function. Each one is registered along with the
// dialect's checked rebuild interface.
void V::ZADO::registerValueAttrs(ZADODialect *dialect) {
  ValueAttrFamily::addTo(dialect, getCheckedRebuildInterface(dialect));
}

OptionalParseResult V::ZADO::parseValueAttr(AsmParser &parser,
                                            StringRef mnemonic, Type type,
                                            Attribute &result) {
  (void)&generatedAttributeParser;
  // Parsing goes through the family, not the generated parser; taking that function's address
  // above merely counts as a use of it. Printing, below, does use the generated counterpart.
  return ValueAttrFamily::parse(parser, mnemonic, type, result);
}

// Fails without printing anything when the attribute is not one of this family's, so a caller can
// go on to try other printers.
LogicalResult V::ZADO::printValueAttr(Attribute attr, AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

//===----------------------------------------------------------------------===//
// Bindings
//===----------------------------------------------------------------------===//

TypedAttr BindParamsAttr::getGenerator() const {
  return getImpl()->generator;
}
ArrayRef<TypedAttr> BindParamsAttr::getParams() const {
  return getImpl()->params;
}
DenseBoolArrayAttr BindParamsAttr::getDischargedMask() const {
  return getImpl()->dischargedMask;
}

/// The type of a binding, computed afresh.
static Type computeBindingType(BindParamsAttr attr) {
  // Works from the attribute's parts alone and never calls getType on the attribute itself, which
  // would lead straight back here.
  TypedAttr generator = attr.getGenerator();
  ArrayRef<TypedAttr> params = attr.getParams();
  if (Type bound = BindParamsAttr::computeType(generator, params,
                                               attr.getDischargedMask()))
    return bound;
  // A binding the binder rejects still needs a type to be a value: the
  // inputs left after the bound ones, or what the generator produces.
  auto genType = dyn_cast<GeneratorType>(
      stripSugarFromParamType(generator.getType(), /*aliasesOnly=*/false));
  // With nothing bound, the generator's own type is returned with its sugar intact; genType is the
  // stripped form and serves only to look inside.
  if (!genType || params.empty())
    return generator.getType();
  // Bound parameters are taken from the front. With three inputs and one parameter the fallback is
  // a generator over the last two inputs; with three parameters it is the result type itself. In
  // this fallback the remaining inputs, the result type and the pog list are used as written, with
  // no bound value substituted into them.
  ArrayRef<Type> inputs = genType.getInputParams();
  if (params.size() >= inputs.size())
    return genType.getResultType();
  return GeneratorType::get(generator.getContext(),
                            inputs.drop_front(params.size()),
                            genType.getResultType(), genType.getPogList());
}

Type BindParamsAttr::getType() const {
  // A reference into the shared storage, not a copy: every handle to this binding sees the type
  // once one of them has stored it.
  std::atomic<const void *> &kept = getImpl()->type;
  // Acquire pairs with the release store below, so a thread that reads the pointer also sees the
  // contents of the type storage it points to, even if another thread built it.
  if (const void *known = kept.load(std::memory_order_acquire))
    return Type::getFromOpaquePointer(known);
  // No lock is held while computing. This may run more than once for one binding, which costs time
  // but cannot change the answer, since types are uniqued.
  Type type = computeBindingType(*this);
  kept.store(type.getAsOpaquePointer(), std::memory_order_release);
  return type;
}

// The trailing type is ignored, because a binding's type is derived from its generator and
// parameters.
Attribute BindParamsAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr generator;
  SmallVector<TypedAttr> params;
  DenseBoolArrayAttr mask;
  if (parser.parseLess() ||
      parseBindParamsBody(parser, generator, params, mask) ||
      parser.parseGreater())
    return {};
  // Checked before get so that wrong text becomes a diagnostic at the start of the attribute
  // instead of reaching get unchecked.
  if (failed(verify([&] { return parser.emitError(loc); }, generator, params,
                    mask)))
    return {};
  return get(generator, params, mask);
}

void BindParamsAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printBindParamsBody(printer, getGenerator(), getParams(),
                      getDischargedMask());
  printer << '>';
}

LogicalResult
BindParamsAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                       TypedAttr generator, ArrayRef<TypedAttr> params,
                       DenseBoolArrayAttr mask) {
  // Sugar is stripped so that a generator whose type is hidden behind an alias or other sugar is
  // still accepted. The diagnostic below prints the type as it was written.
  auto genType = dyn_cast<GeneratorType>(
      stripSugarFromParamType(generator.getType(), /*aliasesOnly=*/false));
  if (!genType)
    return emitError()
           << "bind_params generator operand must have a GeneratorType, got "
           << generator.getType();
  // Fewer parameters than inputs is allowed and leaves a partial binding, whose type may still be
  // a generator. Only the count is checked here, not the parameters' types.
  if (params.size() > genType.getInputParams().size())
    return emitError()
           << "bind_params has more parameters than the generator expects";
  // A null or empty mask passes whatever the number of constraints. Otherwise there must be one
  // entry per body constraint: for a generator with two constraints, a mask of size two passes and
  // one of size one is reported.
  if (mask && !mask.empty()) {
    // A generator without a pog list counts as having no constraints, so any non-empty mask on it
    // is rejected.
    size_t constraints =
        genType.getPogList() ? genType.getPogList().getBodyConstraints().size()
                             : 0;
    if (size_t(mask.size()) != constraints)
      return emitError() << "bind_params discharged mask has size "
                         << mask.size() << " but the generator has "
                         << constraints
                         << (constraints == 1 ? " body constraint"
                                              : " body constraints");
  }
  return success();
}

//===----------------------------------------------------------------------===//
// DType constants
//===----------------------------------------------------------------------===//

Type DTypeConstantAttr::getType() const { return DTypeType::get(getContext()); }

// Reads only the keyword itself and leaves the rest to parseDTypeAfterKeyword, which can thus also
// serve a caller that has already consumed the keyword.
FailureOr<ZADODType> V::ZADO::parseDTypeKeyword(AsmParser &parser) {
  StringRef keyword;
  if (parser.parseKeyword(&keyword))
    return failure();
  std::optional<DType> dtype = parseDTypeAfterKeyword(parser, keyword);
  if (!dtype)
    return failure();
  return *dtype;
}

std::optional<DType> V::ZADO::parseDTypeAfterKeyword(AsmParser &parser,
                                                     StringRef keyword) {
  // A code without a name of its own, as getDTypeSyntax writes it.
  if (keyword == "eltType" && succeeded(parser.parseOptionalLess())) {
    // The text `eltType<unknown200>` arrives as the single keyword `unknown200`; dropping the
    // prefix leaves `200`, which becomes code 200. A bare `unknown` has no digits and fails, and
    // `unknown256` fails because the code is kept in eight bits. getAsInteger returns true on
    // error, hence its place in this chain.
    StringRef unknown;
    unsigned code;
    if (parser.parseKeyword(&unknown) || !unknown.consume_front("unknown") ||
        unknown.getAsInteger(10, code) || code > 255 || parser.parseGreater())
      return std::nullopt;
    return DType(uint8_t(code));
  }
  // Plain names end here, including `eltType` or `complex` with no `<` after it: they are looked
  // up as they stand.
  if (keyword != "complex" || failed(parser.parseOptionalLess()))
    return symbolizeDTypeKeyword(keyword);
  // The lexer splits `complex<f32>` into four tokens, while the keyword table is asked for the
  // whole spelling, so the name is put together again below. The base is looked up on its own
  // first; a known base with no complex form still gives nullopt from the last lookup.
  StringRef base;
  if (parser.parseKeyword(&base))
    return std::nullopt;
  std::optional<DType> baseType = symbolizeDTypeKeyword(base);
  if (!baseType || parser.parseGreater())
    return std::nullopt;
  return symbolizeDTypeKeyword(("complex<" + base + ">").str());
}

void V::ZADO::printDTypeKeyword(AsmPrinter &printer, ZADODType dtype) {
  printer << getDTypeSyntax(dtype);
}

//===----------------------------------------------------------------------===//
// Generators and targets
//===----------------------------------------------------------------------===//

Type GeneratorAttr::getType() const {
  // The result type is the body's type, so replacing the body with one of another type changes the
  // type of the generator value.
  return GeneratorType::get(getContext(), getParamTypes(), getBody().getType(),
                            getPogList());
}

Attribute GeneratorAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The text holds just the body. Input parameter types and the pog list come from the trailing
  // type, so nothing can be built without it.
  auto genType = checkTrailingType<GeneratorType>(parser, loc, type);
  if (!genType)
    return {};
  TypedAttr body;
  // The body is parsed against the generator's result type, which lets getType rebuild the
  // trailing type from the parts passed to get.
  if (parser.parseLess() ||
      parseParamExpr(parser, body, genType.getResultType()) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), body, genType.getInputParams(),
             genType.getPogList());
}

// Parameter types and pog list are not written here; parse takes them back from the type that
// follows the attribute.
void GeneratorAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExpr(printer, getBody());
  printer << '>';
}

Type TargetParamAttr::getType() const { return TargetType::get(getContext()); }

// Accepts two spellings: a complete target description attribute, or just the body that print
// writes.
Attribute TargetParamAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (!type || !isa<TargetType>(type)) {
    parser.emitError(loc, "target parameter expected a target type");
    return {};
  }
  ::V::TargetInfoAttr targetInfo;
  Attribute attr;
  // No value means that the next token does not start an attribute and nothing was consumed, so
  // the body can still be tried. A value holding a failure means an attribute was begun and went
  // wrong, and there is no second attempt.
  OptionalParseResult full = parser.parseOptionalAttribute(attr);
  if (full.has_value()) {
    if (failed(*full))
      return {};
    targetInfo = dyn_cast<::V::TargetInfoAttr>(attr);
  } else {
    // The body of the target description, as its own dialect writes it.
    targetInfo = dyn_cast_or_null<::V::TargetInfoAttr>(
        ::V::TargetInfoAttr::parse(parser, Type()));
    // Leaves before the check below, whose message is meant for a well-formed attribute of another
    // kind.
    if (!targetInfo)
      return {};
  }
  if (!targetInfo) {
    parser.emitError(loc, "invalid kind of attribute specified");
    return {};
  }
  return get(parser.getContext(), targetInfo);
}

// Calls the description's own print, which writes its body without the dialect prefix or mnemonic;
// parse reads this form in its second branch.
void TargetParamAttr::print(AsmPrinter &printer) const {
  getTargetInfo().print(printer);
}

Attribute StructDefFieldAttr::parse(AsmParser &parser, Type) {
  // Filled by parseString with the quotes and escapes already resolved, so it is a local string
  // and not a reference into the source text.
  std::string name;
  TypedAttr typeValue;
  if (parser.parseLess())
    return {};
  if (parser.parseString(&name)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_StructDefFieldAttr parameter 'name' "
                     "which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseColon())
    return {};
  if (parser.parseCustomAttributeWithFallback(typeValue)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_StructDefFieldAttr parameter "
                     "'typeValue' which is to be a `TypedAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  MLIRContext *context = parser.getContext();
  return get(context, StringAttr::get(context, name), typeValue);
}

void StructDefFieldAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // Quoted and escaped, so a field name that is not a valid identifier, for example one with a
  // space in it, still reads back through parseString.
  printer.printString(getName().getValue());
  printer << " : ";
  printer.printAttribute(getTypeValue());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Structs, variants, environments
//===----------------------------------------------------------------------===//

Attribute StructAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  auto structType = checkTrailingType<StructType>(parser, loc, type);
  if (!structType)
    return {};
  SmallVector<TypedAttr> elements;
  if (parser.parseLess())
    return {};
  // An immediate `>` means no elements, and the field types are not consulted. Whether the struct
  // really has no fields is settled by verify through getChecked at the end.
  if (failed(parser.parseOptionalGreater())) {
    // Element types are not part of the text, so each element is parsed against its field's type.
    // A parametric struct has no such list to offer yet.
    std::optional<SmallVector<Type>> fieldTypes = structType.getElementTypes();
    if (!fieldTypes) {
      parser.emitError(parser.getCurrentLocation(),
                       "cannot parse elements of parametric struct");
      return {};
    }
    // The number of fields drives the loop. For a struct of two fields, one element fails at the
    // missing comma and a third fails at the closing `>`.
    for (auto [index, fieldType] : llvm::enumerate(*fieldTypes)) {
      if (index && parser.parseComma())
        return {};
      TypedAttr element;
      if (parseParamExpr(parser, element, fieldType))
        return {};
      elements.push_back(element);
    }
    if (parser.parseGreater())
      return {};
  }
  // getChecked runs verify and returns null with a diagnostic at the start of the attribute,
  // rather than building an inconsistent value.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    elements, structType);
}

void StructAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprs(printer, getElements());
  printer << '>';
}

LogicalResult StructAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 ArrayRef<TypedAttr> elements,
                                 StructType type) {
  // The field types are needed to check the elements, so a parametric type is refused even for an
  // empty element list.
  std::optional<SmallVector<Type>> fieldTypes = type.getElementTypes();
  if (!fieldTypes)
    return emitError() << "cannot verify struct attribute with parametric type";
  if (fieldTypes->size() != elements.size())
    return emitError() << "struct attribute type requires "
                       << fieldTypes->size() << " elements but value has "
                       << elements.size();
  // Types must be identical as uniqued objects. Sugar is not stripped here, unlike in the check of
  // a binding's generator.
  for (auto [index, element] : llvm::enumerate(elements))
    if (element.getType() != (*fieldTypes)[index])
      return emitError() << "struct element #" << index << " has type "
                         << element.getType() << " but expected "
                         << (*fieldTypes)[index];
  return success();
}

/// Read like the other attributes of this family, but built through the
/// folding builder, so that text holding the extraction of a literal's field
/// reads back as the field itself.
Attribute StructExtractAttr::parse(AsmParser &parser, Type type) {
  // The type here is that of the extracted field; when the text gives none, the none type stands
  // in so that get receives a non-null type.
  if (!type)
    type = mlir::NoneType::get(parser.getContext());
  TypedAttr structValue, fieldNo;
  // The struct value goes through the form with an optional type of its own, because the trailing
  // type describes the field and says nothing about the struct.
  if (parser.parseLess() ||
      parseParamExprWithOptionalType(parser, structValue) ||
      parser.parseComma() || parseIndexExpr(parser, fieldNo) ||
      parser.parseGreater())
    return {};
  return get(structValue, fieldNo, type);
}

void StructExtractAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprWithOptionalType(printer, getStructValue());
  printer << ", ";
  printIndexExpr(printer, getFieldNo());
  printer << '>';
}

LogicalResult VariantAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  TypedAttr value, unsigned index,
                                  VariantType type) {
  // The alternatives are known only when the variadic is a literal list. For any other expression
  // both the index and the value's type go unchecked.
  auto list = dyn_cast<ParamListAttr>(type.getVariadic());
  if (!list)
    return success();
  ArrayRef<TypedAttr> alternatives = list.getElements();
  // Must come before the indexing below. With three alternatives, indices 0 to 2 pass and 3 is
  // reported.
  if (index >= alternatives.size())
    return emitError() << "variant index " << index << " is out of bounds";
  // The list holds alternatives as parameter values; this turns the chosen one into the type it
  // denotes, to compare with the value's type.
  Type alternative = ParamType::getFromParam(alternatives[index]);
  if (value.getType() != alternative)
    return emitError() << "variant attribute value type " << value.getType()
                       << " does not match type at index " << index
                       << " which is " << alternative;
  return success();
}

LogicalResult EnvAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                              DictionaryAttr values) {
  // Stops at the first entry that does not fit. An empty dictionary is valid.
  for (NamedAttribute entry : values) {
    Attribute value = entry.getValue();
    // MLIR represents booleans as integer attributes of type `i1`, so `true` or `false` lands here
    // and is rejected for not being of index type.
    if (auto integer = dyn_cast<IntegerAttr>(value)) {
      if (!isa<IndexType>(integer.getType()))
        return emitError() << "environment value " << entry.getName()
                           << " is an integer not of `index` type";
      continue;
    }
    // A string attribute made without a type has the none type and is rejected; it has to be
    // created with the dialect's string type.
    if (auto string = dyn_cast<StringAttr>(value)) {
      if (!isa<StringType>(string.getType()))
        return emitError() << "environment value " << entry.getName()
                           << " is a string not of `!zado.string` type";
      continue;
    }
    if (!isa<UnitAttr>(value))
      return emitError() << "environment value " << entry.getName()
                         << " is neither an index, string, or unit attribute";
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Operator expressions
//===----------------------------------------------------------------------===//

ParamOperatorAttr ParamOperatorAttr::getUniqued(MLIRContext *context,
                                                POC opcode,
                                                ArrayRef<TypedAttr> operands,
                                                Type type) {
  // Makes the node for exactly this opcode and these operands, without the call to
  // simplifyParamOperator that parse makes.
  return get(context, opcode, operands, type);
}

Attribute ParamOperatorAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  // Both verify and the simplifier are handed a type, so an expression written without one gets
  // the none type.
  if (!type)
    type = mlir::NoneType::get(context);
  if (parser.parseLess())
    return {};
  FailureOr<POC> opcode = FieldParser<POC>::parse(parser);
  if (failed(opcode)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_ParamOperatorAttr parameter "
                     "'opcode' which is to be a `POC`");
    return {};
  }
  SmallVector<TypedAttr> operands;
  // Each operand is introduced by its comma, so an opcode alone is valid text, while a comma with
  // nothing after it is an error.
  while (succeeded(parser.parseOptionalComma())) {
    TypedAttr operand;
    if (parser.parseCustomAttributeWithFallback(operand)) {
      parser.emitError(parser.getCurrentLocation(),
                       "failed to parse ZADO_ParamOperatorAttr parameter "
                       "'operands' which is to be a `::llvm::ArrayRef<TypedAttr>`");
      return {};
    }
    operands.push_back(operand);
  }
  if (parser.parseGreater())
    return {};
  // Runs on the operands as written, before simplification, so errors refer to what the text says
  // and the simplifier sees only combinations that passed.
  if (failed(verify([&] { return parser.emitError(loc); }, *opcode, operands,
                    type)))
    return {};
  // The result can be an attribute of another kind than ParamOperatorAttr, so callers must not
  // cast it without a check.
  return simplifyParamOperator(context, *opcode, operands, type);
}

void ParamOperatorAttr::print(AsmPrinter &printer) const {
  printer << '<' << stringifyPOC(getOpcode());
  if (!getOperands().empty()) {
    printer << ", ";
    // Operands are printed as full attributes, matching the parse loop, which reads each one
    // without an expected type.
    llvm::interleaveComma(getOperands(), printer,
                          [&](TypedAttr v) { printer.printAttribute(v); });
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Operation values and metadata lists
//===----------------------------------------------------------------------===//

LogicalResult MLIROpAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 StringAttr name, DictionaryAttr attrs,
                                 FuncTypeGeneratorType type) {
  // The expression stands for one value, so a signature with no results is refused just as one
  // with several is.
  if (type.getFuncType().getResults().size() != 1)
    return emitError()
           << "operation parameter expression must return one result";
  // Remaining input parameters would mean the signature still waits to be bound. The operation's
  // name and its attributes are not examined here.
  if (!type.getInputParams().empty())
    return emitError()
           << "operation parameter expression must be a concrete signature";
  return success();
}

