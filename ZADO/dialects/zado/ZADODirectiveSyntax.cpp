//===- ZADODirectiveSyntax.cpp - Small directives over parameter syntax ---===//
//
// The custom directives that function, generator, call and witness
// operations and the struct type bodies write their properties with
// (decorators, inline level, export, callee, witness entries, struct names,
// fields and the memory-only flag), and the entry points of the expression
// syntax that fix the expected type or print an attribute held without its
// typed view.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOCallSyntax.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Expected types and annotations
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseStringParamExpr(AsmParser &parser,
                                          TypedAttr &result) {
  // Fixes the expected type to the zado string type, so the text holds only the expression and no
  // annotation. The DType, index and i1 readers below work the same way with their own types.
  return parseParamExpr(parser, result, StringType::get(parser.getContext()));
}

ParseResult V::ZADO::parseDTypeParamExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, DTypeType::get(parser.getContext()));
}

ParseResult V::ZADO::parseIndexParamExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, IndexType::get(parser.getContext()));
}

ParseResult V::ZADO::parseI1ParamExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result,
                        IntegerType::get(parser.getContext(), 1));
}

ParseResult V::ZADO::parseParamExprAtCurrentLoc(AsmParser &parser,
                                                TypedAttr &result) {
  // No location is recorded here. The expression is simply read with index as its expected type.
  return parseIndexParamExpr(parser, result);
}

ParseResult V::ZADO::parseOptionalColonTypeOr(AsmParser &parser, Type &result,
                                              Type defaultType) {
  // Three outcomes: failure for a malformed annotation, true when a type was read into `result`,
  // and false when there was no annotation. Only the last takes the default, so a written type is
  // never overwritten.
  FailureOr<bool> annotated = parseOptionalColonType(parser, result);
  if (failed(annotated))
    return failure();
  if (!*annotated)
    result = defaultType;
  return success();
}

void V::ZADO::printOptionalColonType(AsmPrinter &printer, Type type) {
  // Index is the type left unwritten here, so the matching reader must pass index as its default.
  // The type must not be null, since the context is taken from it.
  printOptionalColonTypeUnless(printer, type,
                               IndexType::get(type.getContext()));
}

void V::ZADO::printOptionalColonTypeUnless(AsmPrinter &printer, Type type,
                                           Type defaultType) {
  // The omitted type has to be the same one that the reader falls back on. With index as the
  // default, an index value prints no annotation, while an i1 value prints a colon and its type; a
  // mismatch would read back as a different type.
  if (type == defaultType)
    return;
  printer << ": ";
  printZADOType(printer, type);
}

ParseResult V::ZADO::parseTypeOrTypeParamList(AsmParser &parser,
                                              SmallVectorImpl<Type> &types) {
  // Without a delimiter, MLIR's list parser requires at least one element, so a format that allows
  // an empty list must decide that before calling here.
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    Type type;
    if (parseTypeOrTypeParam(parser, type))
      return failure();
    types.push_back(type);
    return success();
  });
}

void V::ZADO::printTypeOrTypeParamList(AsmPrinter &printer,
                                       ArrayRef<Type> types) {
  llvm::interleave(
      types, printer, [&](Type type) { printTypeOrTypeParam(printer, type); },
      ", ");
}

bool V::ZADO::isTypeValuedType(Type type) {
  // A null type counts as not type-valued, so callers need no check of their own.
  return isa_and_nonnull<NonStructTypeType, TypeType>(type);
}

bool V::ZADO::hasTypeValuedType(TypedAttr value) {
  return value && isTypeValuedType(value.getType());
}

void V::ZADO::printBindingBody(AsmPrinter &printer, TypedAttr generator,
                               ArrayRef<TypedAttr> values,
                               DenseBoolArrayAttr mask) {
  printBindParamsBody(printer, generator, values, mask);
}

// Attributes held without their typed view, in the argument shapes that
// operation and attribute formats hand over.
void V::ZADO::printOptionalParamExpr(AsmPrinter &printer, Operation *,
                                     Attribute value) {
  // This and the next five functions differ only in the argument shapes they accept. The operation
  // is ignored, and the attribute goes on to printParamExprAttr unchanged.
  printParamExprAttr(printer, value);
}
void V::ZADO::printOptionalTypedParamExpr(AsmPrinter &printer, Operation *,
                                          Attribute value) {
  printParamExprAttr(printer, value);
}
void V::ZADO::printParamExprOfOp(AsmPrinter &printer, Operation *,
                                 Attribute value) {
  printParamExprAttr(printer, value);
}
void V::ZADO::printParamExprForOp(AsmPrinter &printer, Operation *,
                                  Attribute value) {
  printParamExprAttr(printer, value);
}
void V::ZADO::printParamExprRef(AsmPrinter &printer, const Attribute &value) {
  printParamExprAttr(printer, value);
}
void V::ZADO::printParamExprValue(AsmPrinter &printer, Attribute value) {
  printParamExprAttr(printer, value);
}
void V::ZADO::printParamExprPair(AsmPrinter &printer, Operation *, Attribute,
                                 TypedAttr value) {
  // Only the second attribute is printed, and a null one prints nothing. The operation and the
  // first attribute are there to fit the signature.
  if (value)
    printParamExpr(printer, value);
}

//===----------------------------------------------------------------------===//
// Operation directives
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseDecorators(AsmParser &parser,
                                     DecoratorsAttr &result) {
  SmallVector<TypedAttr> values;
  // A ParseResult is true on failure, so this branch is taken only when the keyword is present and
  // its list is malformed. Without the keyword the list is not parsed, and `values` stays empty.
  if (succeeded(parser.parseOptionalKeyword("decorators")) &&
      parser.parseCommaSeparatedList(
          AsmParser::Delimiter::LessGreater, [&]() -> ParseResult {
            TypedAttr value;
            if (parseParamExprWithOptionalType(parser, value))
              return failure();
            values.push_back(value);
            return success();
          }))
    return failure();
  // Reached with or without the keyword, so success always leaves an attribute behind, with an
  // empty list standing for no decorators.
  result = DecoratorsAttr::get(parser.getContext(), values);
  return success();
}

void V::ZADO::printDecorators(AsmPrinter &printer, DecoratorsAttr decorators) {
  // Null and empty both print nothing, and the reader turns that into an empty list.
  if (!decorators || decorators.getValue().empty())
    return;
  ArrayRef<TypedAttr> values = decorators.getValue();
  printer.printNewline();
  printer << "  decorators <";
  // A single decorator stays on the keyword's line. With two or more, each starts its own indented
  // line, and the comma is written at the end of the line before it.
  if (values.size() == 1) {
    printParamExprWithOptionalType(printer, values.front());
  } else {
    llvm::interleave(
        values,
        [&](TypedAttr value) {
          printer.printNewline();
          printer << "    ";
          printParamExprWithOptionalType(printer, value);
        },
        [&] { printer << ", "; });
  }
  printer << '>';
}

ParseResult V::ZADO::parseInlineLevel(AsmParser &parser,
                                      InlineLevelAttr &result) {
  InlineLevel level = InlineLevel::none;
  StringRef keyword;
  // Only the listed keywords are consumed; another word is left for the next directive. The list
  // also makes the switch's default safe to read as no_inline, so a new level must be added to the
  // list, the switch and the printer.
  if (succeeded(parser.parseOptionalKeyword(
          &keyword, {"always_inline", "always_inline_no_debug",
                     "always_inline_builtin", "no_inline"}))) {
    level = llvm::StringSwitch<InlineLevel>(keyword)
                .Case("always_inline", InlineLevel::always_inline)
                .Case("always_inline_no_debug",
                      InlineLevel::always_inline_no_debug)
                .Case("always_inline_builtin",
                      InlineLevel::always_inline_builtin)
                .Default(InlineLevel::no_inline);
  }
  result = InlineLevelAttr::get(parser.getContext(), level);
  return success();
}

void V::ZADO::printInlineLevel(AsmPrinter &printer, InlineLevelAttr level) {
  if (!level)
    return;
  // The level none prints nothing, which the reader maps back to none. The other spellings must
  // match its keyword list, and each brings its own leading space.
  switch (level.getValue()) {
  case InlineLevel::none:
    return;
  case InlineLevel::always_inline:
    printer << " always_inline";
    return;
  case InlineLevel::always_inline_no_debug:
    printer << " always_inline_no_debug";
    return;
  case InlineLevel::always_inline_builtin:
    printer << " always_inline_builtin";
    return;
  case InlineLevel::no_inline:
    printer << " no_inline";
    return;
  }
}

ParseResult V::ZADO::parseExportKind(AsmParser &parser,
                                     ExportKindAttr &result) {
  // Absence is stored as an explicit not_exported attribute, so the result is non-null in both
  // cases.
  ExportKind kind = succeeded(parser.parseOptionalKeyword("export"))
                        ? ExportKind::exported
                        : ExportKind::not_exported;
  result = ExportKindAttr::get(parser.getContext(), kind);
  return success();
}

void V::ZADO::printExportKind(AsmPrinter &printer, ExportKindAttr kind) {
  if (kind && kind.getValue() == ExportKind::exported)
    printer << " export";
}

ParseResult V::ZADO::parseCallee(AsmParser &parser, TypedAttr &result) {
  // Remembers the opening bracket, so a callee of the wrong type is reported there, although its
  // type is known only once the whole bracket has been read.
  SMLoc loc = parser.getCurrentLocation();
  Type type;
  // The form is a type, a colon and an expression inside square brackets. The type is written
  // first because the expression is parsed against it.
  if (parser.parseLSquare() || parseRequiredZADOType(parser, type) ||
      parser.parseColon() || parseParamExpr(parser, result, type) ||
      parser.parseRSquare())
    return failure();
  Type calleeType = result.getType();
  // A callee whose type is itself a parameter is accepted, since its function type is not spelled
  // out yet. Otherwise the type must be a generator that yields a function type.
  if (!isa<ParamType>(calleeType) &&
      !GeneratorType::isFuncTypeGenerator(calleeType))
    return parser.emitError(
               loc, "callee parameter type must be a func type generator "
                    "type. Got ")
           << calleeType;
  return success();
}

void V::ZADO::printCallee(AsmPrinter &printer, TypedAttr callee) {
  printer << '[';
  printZADOType(printer, callee.getType());
  printer << ": ";
  printParamExpr(printer, callee);
  printer << ']';
}

ParseResult V::ZADO::parseParamValueList(AsmParser &parser,
                                         ParameterExprArrayAttr &result) {
  SmallVector<TypedAttr> values;
  // The chain does not recurse: parseParamValues forwards to the parseParamValueList overload that
  // fills a vector, and this one only wraps the values in an attribute.
  if (parseParamValues(parser, values))
    return failure();
  result = ParameterExprArrayAttr::get(parser.getContext(), values);
  return success();
}

ParseResult V::ZADO::parseParamValues(AsmParser &parser,
                                      SmallVectorImpl<TypedAttr> &values) {
  return parseParamValueList(parser, values);
}

ParseResult V::ZADO::parseWitnessEntry(AsmParser &parser, StringAttr &name,
                                       TypedAttr &value) {
  std::string text;
  Type type;
  // Reads a quoted name, a colon, a type, an equals sign and a value. The type must precede the
  // value, which takes it as its expected type.
  if (parser.parseString(&text) || parser.parseColon() ||
      parseRequiredZADOType(parser, type) || parser.parseEqual() ||
      parseParamExpr(parser, value, type))
    return failure();
  name = StringAttr::get(parser.getContext(), text);
  return success();
}

void V::ZADO::printWitnessEntry(AsmPrinter &printer, StringAttr name,
                                TypedAttr value) {
  // printString quotes and escapes the name, which parseString undoes, so names that are not plain
  // identifiers survive printing and parsing.
  printer.printString(name.getValue());
  printer << " : ";
  printZADOType(printer, value.getType());
  printer << " = ";
  printParamExpr(printer, value);
}

//===----------------------------------------------------------------------===//
// Struct type bodies
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseNameList(AsmParser &parser,
                                   SmallVectorImpl<StringAttr> &names) {
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    StringAttr name;
    if (parseStringOrKeywordAttr(parser, name))
      return failure();
    names.push_back(name);
    return success();
  });
}

void V::ZADO::printNameList(AsmPrinter &printer, ArrayRef<StringAttr> names,
                            bool typeLike) {
  llvm::interleave(
      names, printer,
      [&](StringAttr name) { printIdentifierOrString(printer, name, typeLike); },
      ", ");
}

ParseResult
V::ZADO::parseStructFields(AsmParser &parser,
                           SmallVectorImpl<StructDefFieldAttr> &fields) {
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    StringAttr name;
    TypedAttr typeValue;
    // Each field is a name, a colon and a type value. The type is kept as a typed attribute and
    // not as a bare Type, and printStructFields writes it back from that form.
    if (parseStringOrKeywordAttr(parser, name) || parser.parseColon() ||
        parseTypeValueExpr(parser, typeValue))
      return failure();
    fields.push_back(StructDefFieldAttr::get(parser.getContext(), name,
                                             typeValue));
    return success();
  });
}

void V::ZADO::printStructFields(AsmPrinter &printer,
                                ArrayRef<StructDefFieldAttr> fields) {
  llvm::interleave(
      fields, printer,
      [&](StructDefFieldAttr field) {
        printIdentifierOrString(printer, field.getName(), /*typeLike=*/false);
        printer << ": ";
        printTypeValueExpr(printer, field.getTypeValue());
      },
      ", ");
}

ParseResult V::ZADO::parseMemoryOnly(AsmParser &parser, TypedAttr &result) {
  Builder builder(parser.getContext());
  // There are three spellings: no keyword gives false, the bare keyword gives true, and a
  // parenthesised i1 expression gives a flag that may depend on parameters.
  if (failed(parser.parseOptionalKeyword("memoryOnly"))) {
    result = builder.getBoolAttr(false);
    return success();
  }
  if (failed(parser.parseOptionalLParen())) {
    result = builder.getBoolAttr(true);
    return success();
  }
  if (parseI1ParamExpr(parser, result))
    return failure();
  return parser.parseRParen();
}

void V::ZADO::printMemoryOnly(AsmPrinter &printer, TypedAttr memoryOnly) {
  // Constant flags use the short forms: true prints the bare keyword and false prints nothing.
  // BoolAttr is tested first so that a constant never reaches the parenthesised form, and a null
  // flag falls through to the check below.
  if (auto flag = dyn_cast_or_null<BoolAttr>(memoryOnly)) {
    if (flag.getValue())
      printer << " memoryOnly";
    return;
  }
  if (!memoryOnly)
    return;
  printer << " memoryOnly(";
  printParamExpr(printer, memoryOnly);
  printer << ')';
}

ParseResult V::ZADO::parseTailKind(AsmParser &parser, TailKindAttr &result) {
  TailKind kind = TailKind::none;
  StringRef keyword;
  SMLoc loc = parser.getCurrentLocation();
  // Unlike the inline level reader, this accepts whatever keyword comes next and then rejects it
  // if it names no tail kind. A format therefore cannot place another bare keyword directly after
  // an omitted tail kind.
  if (succeeded(parser.parseOptionalKeyword(&keyword))) {
    std::optional<TailKind> symbolized = symbolizeTailKind(keyword);
    if (!symbolized)
      return parser.emitError(loc, "failed to symbolize enum");
    kind = *symbolized;
  }
  result = TailKindAttr::get(parser.getContext(), kind);
  return success();
}

void V::ZADO::printTailKind(AsmPrinter &printer, TailKind kind) {
  // The kind none is left out, which matches the reader's starting value when no keyword is found.
  if (kind != TailKind::none)
    printer << ' ' << stringifyTailKind(kind);
}
