//===- ZADOListAttrs.cpp - Lists, declarations and references ------------===//
//
// Builders, checks and textual forms of the first family of zado
// attributes: predicates, plain lists, parameter declarations, parameter
// lists and the operations on them, placeholders and references.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrFamily.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interfaces/CheckedRebuild.h"
#include "ZADO/support/ir/TrailingType.h"

#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

// Parses, prints and type-checks parameter-list attributes and simplifies them when their operands
// are already literals. A parser checks the trailing type first, reads the parts between angle
// brackets and then builds through a checked or folding builder, so text written with one mnemonic
// can yield an attribute of another kind. The folding builders look through sugar to recognise
// literals but keep the operands as given when nothing folds. The verifiers compare a generator's
// types only after shifting them out of its own parameter scope. Type values are built through one
// function that avoids wrapping an expression that already is the type value asked for.
static void printStringOrKeywordAttr(AsmPrinter &printer, StringAttr name) {
  printIdentifierOrString(printer, name);
}

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOListAttrs.cpp.inc"

using ListAttrFamily = AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOListAttrs.cpp.inc"
    >;

// Registration and parsing by mnemonic both go through the same list of generated classes, so
// neither can cover an attribute that the other lacks.
void V::ZADO::registerListAttrs(ZADODialect *dialect) {
  ListAttrFamily::addTo(dialect, getCheckedRebuildInterface(dialect));
}

// Parsing goes through the family, which leaves the generated static parser without a caller;
// taking its address keeps the compiler from warning about an unused function.
OptionalParseResult V::ZADO::parseListAttr(AsmParser &parser,
                                           StringRef mnemonic, Type type,
                                           Attribute &result) {
  (void)&generatedAttributeParser;
  return ListAttrFamily::parse(parser, mnemonic, type, result);
}

// Failure means that the attribute is none of the classes generated here, which lets the caller
// turn to another family.
LogicalResult V::ZADO::printListAttr(Attribute attr, AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

//===----------------------------------------------------------------------===//
// exprs, param.decl, param.decls
//===----------------------------------------------------------------------===//

ParamDeclAttr ParamDeclAttr::parseShort(AsmParser &parser) {
  // A failed parse yields a null attribute, which the cast passes on as null; the error has been
  // reported by then. No type is handed in because a declaration carries its own.
  return dyn_cast_or_null<ParamDeclAttr>(parse(parser, Type()));
}

// A declaration of N with type index prints as `N : index`.
void ParamDeclAttr::printShort(AsmPrinter &printer) const {
  printIdentifierOrString(printer, getName());
  printer << " : ";
  printer.printType(getType());
}

Attribute ParamDeclArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<ParamDeclAttr> decls;
  if (parseBracketList(
          parser,
          [&]() -> ParseResult {
            SMLoc loc = parser.getCurrentLocation();
            ParamDeclAttr decl;
            Attribute attr;
            // Each element may be a complete attribute, possibly through an alias, or the short
            // form. The result has no value when no attribute starts here; nothing has been
            // consumed then, and the short form can be read from the same position.
            OptionalParseResult full = parser.parseOptionalAttribute(attr);
            if (full.has_value()) {
              if (failed(*full))
                return failure();
              // An alias can name any attribute, so the kind is checked here and an error points
              // at the start of the element.
              decl = dyn_cast<ParamDeclAttr>(attr);
              if (!decl)
                return parser.emitError(loc,
                                        "invalid kind of attribute specified");
            } else {
              decl = ParamDeclAttr::parseShort(parser);
              if (!decl)
                return failure();
            }
            decls.push_back(decl);
            return success();
          },
          "failed to parse ZADO_ParamDeclArrayAttr parameter 'value' which is "
          "to be a `::llvm::ArrayRef<ParamDeclAttr>`"))
    return {};
  return get(parser.getContext(), decls);
}

void ParamDeclArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer, [&](ParamDeclAttr decl) {
    // An alias is used when the printer has one for the declaration, otherwise the short form; the
    // parser above accepts both in one list.
    if (failed(printer.printAlias(decl)))
      decl.printShort(printer);
  });
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Parameter lists
//===----------------------------------------------------------------------===//

Attribute ParamListAttr::parse(AsmParser &parser, Type type) {
  // The position is kept so that later errors point at the start of the attribute.
  SMLoc loc = parser.getCurrentLocation();
  // The list type has to be known before the elements are read, because its element type is what
  // they are parsed against.
  auto listType = checkTrailingType<ParamListType>(parser, loc, type);
  if (!listType)
    return {};
  SmallVector<TypedAttr> elements;
  if (parseParamExprs(parser, listType.getElementType(), elements,
                      AsmParser::Delimiter::LessGreater))
    return {};
  // getChecked runs the verifier and gives a null attribute with a diagnostic on a mismatch, where
  // plain `get` would only assert.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    elements, listType);
}

void ParamListAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprs(printer, getElements());
  printer << '>';
}

LogicalResult ParamListAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                    ArrayRef<TypedAttr> elements,
                                    ParamListType type) {
  Type elementType = type.getElementType();
  // Types are compared by identity, so two types that differ only in sugar do not match. Positions
  // count from zero: a bad second element is reported as #1.
  for (auto [index, element] : llvm::enumerate(elements))
    if (element.getType() != elementType)
      return emitError() << "variadic sequence element #" << index
                         << " has type " << element.getType()
                         << " but expected " << elementType;
  return success();
}

/// The input types of a generator as seen from outside its parameter scope.
static SmallVector<Type> getInputsOutsideScope(GeneratorType generator) {
  SmallVector<Type> inputs;
  // Types inside a generator sit one parameter scope deeper than the operand types they are
  // checked against. Without the shift by -1, a type that refers to an outer parameter would not
  // equal the same type written outside.
  for (Type input : generator.getInputParams())
    inputs.push_back(ParamDepthShifter(-1).shiftType(input, 0));
  return inputs;
}

/// The result type of a generator as seen from outside its parameter scope.
static Type getResultOutsideScope(GeneratorType generator) {
  return ParamDepthShifter(-1).shiftType(generator.getGeneratedType(), 0);
}

// The base, the output and the generator's result share one type because the result of each step
// is the running value of the next. Summing a list of index values, for example, needs an index
// base and a generator from (index, the list type, index) to index.
LogicalResult
ParamListReduceAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            Type type, TypedAttr base, TypedAttr paramList,
                            TypedAttr generator) {
  if (base.getType() != type)
    return emitError() << "mismatch between reduce base value type and output "
                          "type, expected output type: "
                       << type << ", got: " << base.getType();
  auto generatorType = dyn_cast<GeneratorType>(generator.getType());
  if (!generatorType || !isa<ParamListType>(paramList.getType()))
    return emitError() << "expected an input of variadic type and a "
                          "GeneratorAttr for the mapper";
  // The generator receives the running value, the whole list and the
  // position, all seen from outside its own parameter scope.
  SmallVector<Type> inputs = getInputsOutsideScope(generatorType);
  // The size is checked before the inputs are read by position below.
  if (inputs.size() != 3)
    return emitError() << "expected a GeneratorAttr that takes 3 argument";
  Type index = IndexType::get(type.getContext());
  if (inputs[0] != base.getType() || inputs[1] != paramList.getType() ||
      inputs[2] != index)
    return emitError() << "expected a GeneratorAttr that takes ["
                       << base.getType() << " ," << paramList.getType()
                       << ", index] for the mapper, but got [" << inputs[0]
                       << ", " << inputs[1] << ", " << inputs[2] << "]";
  Type result = getResultOutsideScope(generatorType);
  if (result != type)
    return emitError() << "expected a GeneratorAttr with an output type of"
                       << type << ", but got " << result;
  return success();
}

// The generator maps a position to an element, so a list of element type T needs one that takes a
// single index and gives T. The count may be any expression of index type, not just a constant.
LogicalResult
ParamListTabulateAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                              ParamListType type, TypedAttr count,
                              TypedAttr generator) {
  if (!isa<IndexType>(count.getType()))
    return emitError() << "expected 'index' type for count, got: "
                       << count.getType();
  auto generatorType = dyn_cast<GeneratorType>(generator.getType());
  if (!generatorType)
    return emitError() << "expected generator to have GeneratorType, got: "
                       << generator.getType();
  SmallVector<Type> inputs = getInputsOutsideScope(generatorType);
  if (inputs.size() != 1 || !isa<IndexType>(inputs.front()))
    return emitError() << "expected generator to take single index "
                          "parameter, got "
                       << inputs.size() << " parameter(s)";
  Type result = getResultOutsideScope(generatorType);
  if (result != type.getElementType())
    return emitError() << "expected generator body type to match variadic "
                          "element type: "
                       << type.getElementType() << ", got: " << result;
  return success();
}

// Exactly one level of nesting is removed: the elements of the outer list must have the output
// type itself, so a list of index lists gives an index list.
LogicalResult
ParamListConcatAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            ParamListType type, TypedAttr paramLists) {
  auto listsType = dyn_cast<ParamListType>(paramLists.getType());
  if (!listsType)
    return emitError() << "expected to concat a variadic of variadic values";
  if (listsType.getElementType() != type)
    return emitError() << "mismatch between variadics to concatenate and "
                          "output type, expected output type: "
                       << type << ", got:" << listsType.getElementType();
  return success();
}

// The type is derived and not stored, since a size is an index whatever the list holds.
Type ParamListSizeAttr::getType() const {
  return IndexType::get(getContext());
}

LogicalResult
ParamListSizeAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr paramList) {
  if (!isa<ParamListType>(paramList.getType()))
    return emitError() << "expected a 'variadic' type for the count, got: "
                       << paramList.getType();
  return success();
}

static TypedAttr stripSugarOf(TypedAttr value) {
  // Sugar can wrap sugar, so the loop runs until something else is reached. The desugared form is
  // preferred and the expanded one used when it is null; a null input comes back as null.
  while (auto sugar = dyn_cast_or_null<SugarAttr>(value))
    value = sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
  return value;
}

TypedAttr ParamListTabulateAttr::getFolded(ParamListType type, TypedAttr count,
                                           TypedAttr generator) {
  // Only a constant count of zero folds, to an empty literal that keeps the list type. The
  // generator is not applied here, so a count of 3 stays as an expression.
  if (auto constant = dyn_cast<IntegerAttr>(stripSugarOf(count)))
    if (constant.getValue().isZero())
      return ParamListAttr::get(type.getContext(), {}, type);
  return get(type.getContext(), type, count, generator);
}

TypedAttr ParamListSizeAttr::getFolded(TypedAttr paramList) {
  MLIRContext *context = paramList.getContext();
  // The size of a literal is known even if its elements are expressions: a literal of three
  // elements gives the index constant 3.
  if (auto literal = dyn_cast<ParamListAttr>(stripSugarOf(paramList)))
    return IntegerAttr::get(IndexType::get(context),
                            int64_t(literal.getElements().size()));
  return get(context, paramList);
}

TypedAttr ParamListGetAttr::getFolded(TypedAttr paramList, TypedAttr index,
                                      Type fallbackType) {
  MLIRContext *context = paramList.getContext();
  // The list's own element type decides the result type; the fallback counts only when the type of
  // `paramList` is not a list type.
  Type type = fallbackType;
  if (auto listType = dyn_cast<ParamListType>(paramList.getType()))
    type = listType.getElementType();
  TypedAttr list = stripSugarOf(paramList);
  if (auto literal = dyn_cast<ParamListAttr>(list)) {
    ArrayRef<TypedAttr> elements = literal.getElements();
    if (auto position = dyn_cast<IntegerAttr>(stripSugarOf(index))) {
      const llvm::APInt &value = position.getValue();
      // The bounds check keeps the array access valid and comes before the conversion to a 64-bit
      // integer. In a list of three, index 2 gives the last element, while index 3 is not read
      // from the array.
      if (!value.isNegative() && value.ult(elements.size()))
        return elements[value.getZExtValue()];
    }
    // A list of one repeated value has it at every position.
    if (!elements.empty() && llvm::all_equal(elements))
      return elements.front();
  }
  // Access moves inside an upcast of a list: the element of the input list,
  // upcast to the element type, when both elements are lists or neither is
  // (a list casts only to a list).
  if (auto upcast = dyn_cast<UpcastAttr>(list))
    if (isa<ParamListType>(upcast.getInputTypeValue().getType())) {
      // The recursion works on the input list, so position 1 of an upcast literal <a, b> becomes
      // an upcast of b. Stacked upcasts are resolved one level at a time.
      TypedAttr element = getFolded(upcast.getInputTypeValue(), index, type);
      if (isa<ParamListType>(element.getType()) == isa<ParamListType>(type))
        return UpcastAttr::getFolded(type, element);
    }
  // The unfolded form keeps the operands as passed in, sugar included; the stripped list was only
  // for inspection.
  return get(context, type, paramList, index);
}

TypedAttr ParamListConcatAttr::getFolded(ParamListType type,
                                         TypedAttr paramLists) {
  if (auto outer = dyn_cast<ParamListAttr>(stripSugarOf(paramLists))) {
    SmallVector<TypedAttr> elements;
    bool literal = true;
    // Folding is all or nothing: one inner list that is not a literal leaves the whole
    // concatenation as it was. The literals <1, 2>, <> and <3> join to <1, 2, 3>, and an outer
    // list without elements gives an empty literal.
    for (TypedAttr list : outer.getElements()) {
      auto inner = dyn_cast<ParamListAttr>(stripSugarOf(list));
      if (!inner) {
        literal = false;
        break;
      }
      llvm::append_range(elements, inner.getElements());
    }
    // Inner literals can have element types other than the requested one, and a list literal built
    // from those would break the rule that ParamListAttr::verify checks.
    if (literal && llvm::all_of(elements, [&](TypedAttr e) {
          return e.getType() == type.getElementType();
        }))
      return ParamListAttr::get(type.getContext(), elements, type);
  }
  return get(type.getContext(), type, paramLists);
}

//===----------------------------------------------------------------------===//
// Type values
//===----------------------------------------------------------------------===//

/// The parameter expression that a `!zado.param` or `!zado.typevalue` wraps.
static TypedAttr getWrappedTypeExpr(Type type) {
  if (auto param = dyn_cast<ParamType>(type))
    return param.getParam();
  if (auto typeValue = dyn_cast<TypeValueType>(type))
    return typeValue.getTypeValue();
  return {};
}

// Sugar is stripped only from typed attributes. The result is null for a null input and for
// anything that is not a type parameter underneath, so callers can use it as a test.
TypeParamAttr TypeParamAttr::getIfTypeParam(Attribute value) {
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  return dyn_cast_or_null<TypeParamAttr>(typed ? stripSugarOf(typed) : value);
}

// Without a separate spelling, the type serves as its own sugared form.
TypedAttr TypeParamAttr::get(Type value, Type type) {
  return getWithSugared(value, value, type);
}

TypedAttr TypeParamAttr::getWithSugared(Type value, Type sugared, Type type) {
  MLIRContext *context = value.getContext();
  // A type that only stands for a type-valued expression of the requested
  // type is that expression.
  if (TypedAttr expr = getWrappedTypeExpr(sugared);
      expr && isSameTypeIgnoringSugar(sugared, value) &&
      isSameTypeIgnoringSugar(expr.getType(), type)) {
    // The expression is returned as it is only on an exact type match. If its type differs in
    // sugar, a rebind gives the result exactly the requested type, which callers comparing types
    // by identity rely on.
    if (expr.getType() == type)
      return expr;
    return ParamOperatorAttr::getWithType(POC::rebind, {expr}, type);
  }
  // Type values do not nest.
  if (auto typeValue = dyn_cast<TypeValueType>(value))
    if (auto inner = dyn_cast<TypeParamAttr>(stripSugarOf(typeValue.getTypeValue())))
      value = inner.getValue();
  // Here the two types may be of different kinds, a parameter type and a type value, around the
  // same expression. The first test compares the types themselves; this one compares the wrapped
  // expressions and asks for an exact type match, so no rebind is needed.
  if (auto param = dyn_cast<ParamType>(sugared))
    if (auto typeValue = dyn_cast<TypeValueType>(value))
      if (param.getParam() == typeValue.getTypeValue() &&
          param.getParam().getType() == type)
        return param.getParam();
  // The base builder creates the attribute directly; going through the two-argument `get` would
  // lead back into this function.
  return Base::get(context, value, sugared, type);
}

Attribute TypeParamAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type)))
    return {};
  Type value, sugared;
  if (parser.parseLess() || parseTypeValuePair(parser, value, sugared) ||
      parser.parseGreater())
    return {};
  // Parsed text takes the same simplifications as built attributes, so the result can be a
  // parameter expression instead of a TypeParamAttr.
  return getWithSugared(value, sugared, type);
}

void TypeParamAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeValuePair(printer, getValue(), getSugaredValue());
  printer << '>';
}

Attribute ParamListTabulateAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  ParamListType listType = checkTrailingType<ParamListType>(parser, loc, type);
  if (!listType)
    return {};
  TypedAttr count, generator;
  if (parser.parseLess())
    return {};
  if (parser.parseCustomAttributeWithFallback(count)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_ParamListTabulateAttr parameter "
                     "'count' which is to be a `TypedAttr`");
    return {};
  }
  if (parser.parseComma())
    return {};
  if (parser.parseCustomAttributeWithFallback(generator)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_ParamListTabulateAttr parameter "
                     "'generator' which is to be a `TypedAttr`");
    return {};
  }
  // The check has to come before folding. A zero count folds to an empty list and drops the
  // generator, so a generator of the wrong type would otherwise pass without an error. It also
  // turns a mismatch in the text into a diagnostic where `get` would assert.
  if (parser.parseGreater() ||
      failed(verify([&] { return parser.emitError(loc); }, listType, count,
                    generator)))
    return {};
  return getFolded(listType, count, generator);
}

// Both operands are printed in the order the parser reads them; the list type is not written here,
// as it trails the attribute.
void ParamListTabulateAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getCount());
  printer << ", ";
  printer.printAttribute(getGenerator());
  printer << '>';
}

Attribute ParamListGetAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type)))
    return {};
  TypedAttr list, index;
  if (parser.parseLess() || parseParamExprWithOptionalType(parser, list) ||
      parser.parseComma() || parseIndexExpr(parser, index) ||
      parser.parseGreater())
    return {};
  // The trailing type is passed only as the fallback: when the parsed list has a list type, its
  // element type becomes the result type instead. A literal list with a constant position in range
  // gives the element itself.
  return getFolded(list, index, type);
}

void ParamListGetAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprWithOptionalType(printer, getParamList());
  printer << ", ";
  printIndexExpr(printer, getIndex());
  printer << '>';
}

Attribute ParamListConcatAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  ParamListType listType = checkTrailingType<ParamListType>(parser, loc, type);
  if (!listType)
    return {};
  TypedAttr lists;
  if (parser.parseLess())
    return {};
  if (parser.parseCustomAttributeWithFallback(lists)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_ParamListConcatAttr parameter "
                     "'paramLists' which is to be a `TypedAttr`");
    return {};
  }
  // As with tabulate, verification precedes folding, so a type mismatch is reported at the
  // attribute's start before the lists are joined.
  if (parser.parseGreater() ||
      failed(verify([&] { return parser.emitError(loc); }, listType, lists)))
    return {};
  return getFolded(listType, lists);
}

void ParamListConcatAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getParamLists());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Placeholders and references
//===----------------------------------------------------------------------===//

Type NoneAttr::getType() const { return NoneType::get(getContext()); }

ParamDeclRefAttr ParamDeclRefAttr::getFromString(StringRef name, Type type) {
  // The context comes from the type, which therefore must not be null.
  MLIRContext *context = type.getContext();
  return get(context, StringAttr::get(context, name), type);
}
