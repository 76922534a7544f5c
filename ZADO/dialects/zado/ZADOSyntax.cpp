//===- ZADOSyntax.cpp - Parameter-expression and type-entry syntax --------===//
//
// One reader and one writer for compile-time values and for types inside zado
// syntax. The writer chooses one canonical form per value; the reader accepts
// that form and a few sugar forms ("neg", "sub", "not", "ne", "gt", "ge",
// "not_in") that it rewrites into canonical operators.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

static ZADODialect *getZADODialect(MLIRContext *context) {
  return context->getOrLoadDialect<ZADODialect>();
}

static Type getScalarBoolType(MLIRContext *context) {
  return SIMDType::getScalarBool(context);
}


//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

void V::ZADO::printEscapedString(StringRef text, raw_ostream &os) {
  static const char hex[] = "0123456789ABCDEF";
  // The byte is read as unsigned because the hexadecimal branch indexes `hex` with `c >> 4`. A
  // byte such as 200 must give index 12 and the text `\C8`; a signed char could give a negative
  // index.
  for (unsigned char c : text) {
    // Each handled case uses `continue` to go on to the next byte, so the test below the switch
    // sees only bytes without a short escape.
    switch (c) {
    case 7: os << "\\a"; continue;
    case 8: os << "\\b"; continue;
    case 9: os << "\\t"; continue;
    case 10: os << "\\n"; continue;
    case 11: os << "\\v"; continue;
    case 12: os << "\\f"; continue;
    case 13: os << "\\r"; continue;
    case '\\': os << "\\\\"; continue;
    default: break;
    }
    // Everything outside printable ASCII, and the quote itself, becomes a backslash with exactly
    // two hexadecimal digits. Byte 1 gives `\01` and `"` (34) gives `\22`, so a quote in the text
    // can't end the string early.
    if (c < 32 || c > 126 || c == '"')
      os << '\\' << hex[c >> 4] << hex[c & 15];
    else
      os << c;
  }
}

// Accepts what MLIR's lexer reads as one bare identifier: a letter or `_`, then letters, digits,
// `$`, `.` or `_`. The empty name fails, so it is printed in quoted form, and so is a name like
// `a-b`, which would otherwise be split at the `-`.
static bool isIdentifier(StringRef name) {
  if (name.empty() || !(llvm::isAlpha(name[0]) || name[0] == '_'))
    return false;
  return llvm::all_of(name.drop_front(), [](char c) {
    return llvm::isAlnum(c) || c == '$' || c == '.' || c == '_';
  });
}

// Tells whether a bare `name` would be taken for a type in a position that tries types before
// parameter names. printIdentifierOrString asks this to decide on quoting, so a new bare type
// spelling that the reader accepts has to be recognised here too, or a parameter of that name
// would read back as the type.
static bool couldReadAsType(MLIRContext *context, StringRef name) {
  if (dtypes::parseDType(name))
    return true;
  static const char *const builtinKeywords[] = {
      "f4e2m1fn", "f8e8m0fnu", "f8e5m2", "f8e4m3fn", "f8e3m4",
      "f8e5m2fnuz", "f8e4m3fnuz", "bf16", "f16", "f32", "f64", "f80",
      "f128", "index", "none"};
  for (const char *keyword : builtinKeywords)
    if (name == keyword)
      return true;
  // Integer types are matched by shape instead of by list: an optional `u` or `s`, then `i`, then
  // digits only. `i32`, `si8` and `ui1` match; `i` alone has no digits and `i8x` ends in a letter,
  // so both remain ordinary names.
  StringRef rest = name;
  if (rest.starts_with("u") || rest.starts_with("s"))
    rest = rest.drop_front();
  if (rest.size() > 1 && rest[0] == 'i' &&
      llvm::all_of(rest.drop_front(), llvm::isDigit))
    return true;
  // The dialect's registered type keywords are looked up at run time, so a type keyword registered
  // with it is quoted without a change here.
  return getZADODialect(context)->lookupPrettyTypeParser(name) != nullptr;
}

// Writes the name bare where that reads back unchanged, else as `*"..."`. The star sets a quoted
// name apart from a string literal, and both parseStringOrKeywordAttr and parseParamExpr look for
// it. With `typeLike` set, a parameter called `f32` is written `*"f32"`; elsewhere it stays `f32`.
void V::ZADO::printIdentifierOrString(AsmPrinter &printer, StringAttr name,
                                      bool typeLike) {
  StringRef text = name.getValue();
  raw_ostream &os = printer.getStream();
  if (isIdentifier(text) &&
      !(typeLike && couldReadAsType(name.getContext(), text))) {
    os << text;
    return;
  }
  os << "*\"";
  // MLIR's string reader, which reads the name back, knows no \a, \b, \v, \f
  // or \r: those bytes are written as hexadecimal escapes, the others as
  // printEscapedString writes them.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (c == 7 || c == 8 || c == 11 || c == 12 || c == 13)
      os << '\\' << llvm::hexdigit(c >> 4) << llvm::hexdigit(c & 15);
    else
      V::ZADO::printEscapedString(text.substr(i, 1), os);
  }
  os << '"';
}

// Inverse of printIdentifierOrString: a star must be followed by a quoted string, and without a
// star a bare keyword is required. Once the star is consumed there is no way back, so a missing
// string is an error.
ParseResult V::ZADO::parseStringOrKeywordAttr(AsmParser &parser,
                                              StringAttr &result) {
  if (succeeded(parser.parseOptionalStar())) {
    std::string text;
    if (parser.parseString(&text))
      return failure();
    result = parser.getBuilder().getStringAttr(text);
    return success();
  }
  StringRef keyword;
  if (parser.parseKeyword(&keyword))
    return failure();
  result = parser.getBuilder().getStringAttr(keyword);
  return success();
}

//===----------------------------------------------------------------------===//
// Argument conventions
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseArgConvention(AsmParser &parser,
                                        uint32_t &convention) {
  convention = 0;
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  std::optional<ArgConvention> parsed = symbolizeArgConvention(keyword);
  if (!parsed)
    return parser.emitError(loc, "expected a valid input convention");
  convention = static_cast<uint32_t>(*parsed);
  return success();
}

void V::ZADO::printArgConvention(AsmPrinter &printer, uint32_t convention) {
  // Zero is what the reader supplies when no keyword follows, so it is left out. Other values
  // bring their own leading space, which lets callers print this directly after a type.
  if (convention == 0)
    return;
  printer << ' ' << stringifyArgConvention(static_cast<ArgConvention>(convention));
}

//===----------------------------------------------------------------------===//
// Types inside zado syntax
//===----------------------------------------------------------------------===//

FailureOr<bool> V::ZADO::parseOptionalColonType(AsmParser &parser,
                                                Type &result) {
  if (failed(parser.parseOptionalColon()))
    return false;
  if (parseRequiredZADOType(parser, result))
    return failure();
  return true;
}

// Turns the "no type starts here" answer of parseOptionalZADOType into an error. A type that
// started and then failed has already reported, so its result is passed on without a second
// message.
ParseResult V::ZADO::parseRequiredZADOType(AsmParser &parser, Type &result) {
  OptionalParseResult parsed = parseOptionalZADOType(parser, result);
  if (!parsed.has_value())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a ZADO type");
  return *parsed;
}

OptionalParseResult
V::ZADO::parseFunctionSignature(AsmParser &parser,
                                function_ref<ParseResult()> parseInput,
                                SmallVectorImpl<Type> &results,
                                FuncTypeFlags &flags, bool resultsOptional) {
  // Only a missing `(` yields "not present", with nothing consumed, so callers can try another
  // grammar at the same place. Past the parenthesis every problem is a hard failure.
  if (failed(parser.parseOptionalLParen()))
    return std::nullopt;
  // `()` must be caught before the list parser runs, since parseCommaSeparatedList without
  // delimiters demands at least one element.
  if (failed(parser.parseOptionalRParen())) {
    if (parser.parseCommaSeparatedList(parseInput) || parser.parseRParen())
      return failure();
  }
  flags = FuncTypeFlags::None;
  // Reads flags joined by `|`, ORing each into `flags`: `throws|async` takes two rounds and leaves
  // both set. The loop ends at the first place without a bar, so a signature without flags costs
  // one round and keeps `None`.
  while (true) {
    // "register_passable" is read and sets no flag.
    StringRef keyword;
    if (succeeded(parser.parseOptionalKeyword(
            &keyword, {"throws", "async", "capturing", "refresult", "cabi",
                       "register_passable"}))) {
      if (std::optional<FuncTypeFlags> flag = symbolizeFuncTypeFlags(keyword))
        flags |= *flag;
    }
    if (failed(parser.parseOptionalVerticalBar()))
      break;
  }
  // With `resultsOptional` a missing arrow is accepted and `results` stays empty. Otherwise the
  // arrow is required, and a function without results must spell `-> ()`.
  if (resultsOptional)
    return parser.parseOptionalArrowTypeList(results);
  return parser.parseArrowTypeList(results);
}

// Same grammar for places where a signature must follow: the "not present" answer becomes an
// error, while failures inside the signature keep their own message.
ParseResult V::ZADO::parseRequiredFunctionSignature(
    AsmParser &parser, function_ref<ParseResult()> parseInput,
    SmallVectorImpl<Type> &results, FuncTypeFlags &flags,
    bool resultsOptional) {
  OptionalParseResult parsed = parseFunctionSignature(
      parser, parseInput, results, flags, resultsOptional);
  if (!parsed.has_value())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected '(' to begin signature");
  return *parsed;
}

/// A signature whose inputs are types with their conventions.
static OptionalParseResult
parseSignatureWithConventions(AsmParser &parser, SmallVectorImpl<Type> &inputs,
                              SmallVectorImpl<uint32_t> &conventions,
                              SmallVectorImpl<Type> &results,
                              FuncTypeFlags &flags) {
  return parseFunctionSignature(
      parser,
      [&]() -> ParseResult {
        Type type;
        uint32_t convention;
        if (parser.parseType(type) || parseArgConvention(parser, convention))
          return failure();
        // Types and conventions are pushed together, so the two lists have equal length and
        // position i of one describes position i of the other. An input without a keyword adds
        // convention 0.
        inputs.push_back(type);
        conventions.push_back(convention);
        return success();
      },
      results, flags, /*resultsOptional=*/false);
}

OptionalParseResult V::ZADO::parseFunctionSignatureType(AsmParser &parser,
                                                        Type &result) {
  // Taken before anything is consumed, so an error from the type's own check below points at the
  // start of the signature.
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<Type> inputs, results;
  SmallVector<uint32_t> conventions;
  FuncTypeFlags flags = FuncTypeFlags::None;
  OptionalParseResult parsed =
      parseSignatureWithConventions(parser, inputs, conventions, results, flags);
  // "Not present" is handed back as it is, because callers try other forms when no `(` was found.
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  PogListAttr pogList;
  if (parseOptionalArgDescriptions(parser, pogList))
    return failure();
  auto functionType = parser.getBuilder().getFunctionType(inputs, results);
  // getChecked reports and returns null when the combination of inputs, conventions and flags is
  // rejected. The null is turned into a failure on the next line, so no caller continues with a
  // null type.
  result = FuncType::getChecked([&] { return parser.emitError(loc); },
                                functionType, conventions, flags,
                                /*metadata=*/{}, pogList);
  return success(bool(result));
}

ParseResult V::ZADO::parseOptionalArgDescriptions(AsmParser &parser,
                                                  PogListAttr &pogList) {
  // Without the word `args` the list is left as the caller set it, which for
  // parseFunctionSignatureType is null.
  if (failed(parser.parseOptionalKeyword("args")))
    return success();
  return parser.parseCustomAttributeWithFallback(pogList, Type());
}

void V::ZADO::printOptionalArgDescriptions(AsmPrinter &printer,
                                           PogListAttr pogList) {
  // Both a null list and the empty list are left out, so the word `args` appears only when
  // descriptions follow it.
  if (!pogList || pogList == PogListAttr::getEmpty(pogList.getContext()))
    return;
  printer << " args ";
  printer.printStrippedAttrOrType(pogList);
}

// Reads `<params>result`, or a bare signature as a generator with no parameters. After `<` the
// parse is committed; without it, a missing `(` gives "not present" and consumes nothing.
OptionalParseResult V::ZADO::parseGeneratorPrettyType(AsmParser &parser,
                                                      Type &result) {
  if (succeeded(parser.parseOptionalLess())) {
    SmallVector<Type> params;
    if (failed(parser.parseOptionalGreater())) {
      if (parser.parseCommaSeparatedList([&]() -> ParseResult {
            Type type;
            if (parseTypeOrTypeParam(parser, type))
              return failure();
            params.push_back(type);
            return success();
          }) ||
          parser.parseGreater())
        return failure();
    }
    Type resultType;
    // The plain signature has to be tried before the general type reader. That reader would come
    // back to this function without a `<` and wrap the signature in a second, parameterless
    // generator, so `<index>(index) -> index` would become a generator of a generator instead of a
    // generator of a function type.
    OptionalParseResult parsed = parseFunctionSignatureType(parser, resultType);
    if (!parsed.has_value())
      parsed = parseOptionalZADOType(parser, resultType);
    // Nothing that starts a type was found, so the result must be a value that stands for a type,
    // such as a parameter name. It is wrapped by getFromParam; a type that started and failed goes
    // to the branch below instead.
    if (!parsed.has_value()) {
      TypedAttr value;
      if (parseTypeValueExpr(parser, value))
        return failure();
      resultType = ParamType::getFromParam(value);
    } else if (failed(*parsed)) {
      return failure();
    }
    result = GeneratorType::get(parser.getContext(), params, resultType, {});
    return success();
  }
  Type funcType;
  OptionalParseResult parsed = parseFunctionSignatureType(parser, funcType);
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  result = GeneratorType::get(parser.getContext(), {}, funcType, {});
  return success();
}

// Tries the type grammars in a fixed order: registered keywords, symbols through the hook,
// generators and signatures, then MLIR's own types. "Not present" comes back only when none of
// them starts here, and callers rely on that to try a parameter expression next.
OptionalParseResult V::ZADO::parseOptionalZADOType(AsmParser &parser,
                                                   Type &result) {
  ZADODialect *dialect = getZADODialect(parser.getContext());
  for (const auto &entry : dialect->getPrettyTypeParsers()) {
    // Only an exact keyword match is consumed, so a miss leaves the parser in place for the next
    // entry. After a match that entry's parser has the last word: a null type is a failure, and no
    // other grammar is tried.
    if (failed(parser.parseOptionalKeyword(entry.getKey())))
      continue;
    result = entry.getValue()(parser);
    return success(bool(result));
  }
  // A symbol reference where a type is expected names a type of the dialect
  // that installed the hook (a lit struct).
  if (const auto &hook = dialect->getTypeFromAttrHook()) {
    SymbolRefAttr symbol;
    OptionalParseResult parsed = parser.parseOptionalAttribute(symbol);
    if (parsed.has_value()) {
      if (failed(*parsed))
        return failure();
      FailureOr<Type> type = hook(parser, symbol);
      if (failed(type))
        return failure();
      result = *type;
      return success(bool(result));
    }
  }
  // This must precede parseOptionalType, because MLIR reads `(index) -> index` as its builtin
  // function type. Here the same text has to become a generator around a FuncType.
  OptionalParseResult parsed = parseGeneratorPrettyType(parser, result);
  if (parsed.has_value())
    return parsed;
  return parser.parseOptionalType(result);
}

void V::ZADO::printResultTypes(AsmPrinter &printer, ArrayRef<Type> results) {
  printer << " -> ";
  // One result needs no parentheses unless it is a builtin function type. Its text begins with
  // `(`, which the reader would take for the start of the result list, so it is written as `->
  // ((index) -> index)`. No results give `-> ()`.
  if (results.size() == 1 && !isa<FunctionType>(results[0])) {
    printer.printType(results[0]);
    return;
  }
  printer << '(';
  llvm::interleaveComma(results, printer,
                        [&](Type t) { printer.printType(t); });
  printer << ')';
}

void V::ZADO::printFunctionSignature(AsmPrinter &printer,
                                     function_ref<void(unsigned)> printInput,
                                     FunctionType type, FuncTypeFlags flags,
                                     bool resultsOnlyWhenPresent) {
  printer << '(';
  llvm::interleaveComma(llvm::seq<unsigned>(0, type.getNumInputs()), printer,
                        printInput);
  printer << ')';
  if (flags != FuncTypeFlags::None) {
    std::string text = stringifyFuncTypeFlags(flags);
    if (!text.empty())
      printer << ' ' << text;
  }
  // Dropping the arrow is readable only by a parser called with `resultsOptional`, so the flag
  // passed here has to match the one used on the reading side.
  if (resultsOnlyWhenPresent && type.getNumResults() == 0)
    return;
  printResultTypes(printer, type.getResults());
}

void V::ZADO::printFuncTypeSignature(AsmPrinter &printer, FuncType type) {
  FunctionType functionType = type.getFunctionType();
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  printFunctionSignature(
      printer,
      [&](unsigned index) {
        printer.printType(functionType.getInput(index));
        // The convention list may be shorter than the inputs. An input beyond its end prints
        // nothing, just like convention 0.
        if (index < conventions.size())
          printArgConvention(printer, conventions[index]);
      },
      functionType, type.getFlags(), /*resultsOnlyWhenPresent=*/false);
  printOptionalArgDescriptions(printer, type.getPogList());
}

// Prints the signature straight away, without the metadata check that printZADOType makes for
// function types, so the output is in this dialect's syntax even when the type carries metadata.
// The type must be a FuncType, since the cast asserts it.
void V::ZADO::printFuncTypeSignatureOnly(AsmPrinter &printer, Type type) {
  printFuncTypeSignature(printer, cast<FuncType>(type));
}

void V::ZADO::printGeneratorPrettyType(AsmPrinter &printer,
                                       GeneratorType type) {
  // A generator with parameter descriptions has a syntax of its own, and the form below is used
  // only without them.
  if (PogListAttr pogs = type.getPogList())
    return printLitGeneratorType(printer, pogs, type);
  // The angle brackets may be dropped only for a generator without parameters over a function
  // type, because a bare signature is read back as just that. Any other result needs them even
  // when empty: a parameterless generator over `index` is written `<>index`.
  if (!type.getInputParams().empty() ||
      !isa<FuncType>(type.getResultType())) {
    printer << '<';
    llvm::interleaveComma(type.getInputParams(), printer,
                          [&](Type t) { printTypeOrTypeParam(printer, t); });
    printer << '>';
  }
  // Mirrors the reader's last attempt: a result that is a parameter is written as a value
  // expression, and parseGeneratorPrettyType wraps it again.
  if (auto param = dyn_cast<ParamType>(type.getResultType()))
    printTypeValueExpr(printer, param.getParam());
  else
    printZADOType(printer, type.getResultType());
}

// The order decides the spelling: an alias wins, then a printer registered for the type, then
// functions and generators, and MLIR's form comes last. Every spelling chosen here must be one
// that parseOptionalZADOType accepts.
void V::ZADO::printZADOType(AsmPrinter &printer, Type type) {
  if (succeeded(printer.printAlias(type)))
    return;
  ZADODialect *dialect = getZADODialect(type.getContext());
  if (const auto *print = dialect->lookupPrettyTypePrinter(type.getTypeID())) {
    (*print)(printer, type);
    return;
  }
  if (auto func = dyn_cast<FuncType>(type)) {
    // A front end's function type is written in that front end's syntax.
    if (FnMetadataAttrInterface metadata = func.getMetadata())
      return metadata.printFunctionType(printer, func);
    return printFuncTypeSignature(printer, func);
  }
  if (auto generator = dyn_cast<GeneratorType>(type))
    return printGeneratorPrettyType(printer, generator);
  printer.printType(type);
}

// Types win over values, so a bare word that spells a type never reaches the value parser. This is
// why type-like parameter names are printed in quotes.
ParseResult V::ZADO::parseTypeOrTypeParam(AsmParser &parser, Type &result) {
  OptionalParseResult parsed = parseOptionalZADOType(parser, result);
  if (parsed.has_value())
    return *parsed;
  TypedAttr value;
  if (parseTypeValueExpr(parser, value))
    return failure();
  result = ParamType::getFromParam(value);
  return success();
}

void V::ZADO::printTypeOrTypeParam(AsmPrinter &printer, Type type) {
  if (auto param = dyn_cast<ParamType>(type))
    return printTypeValueExpr(printer, param.getParam());
  printZADOType(printer, type);
}

//===----------------------------------------------------------------------===//
// Type values
//===----------------------------------------------------------------------===//

OptionalParseResult V::ZADO::parseTypeParamValue(AsmParser &parser,
                                                 TypedAttr &result,
                                                 Type attrType) {
  bool longForm = succeeded(parser.parseOptionalLSquare());
  Type value;
  OptionalParseResult parsed = parseOptionalZADOType(parser, value);
  // "Not present" is possible only if no bracket was consumed. After `[` the caller can no longer
  // try another grammar, so a missing type has to be an error.
  if (!parsed.has_value()) {
    if (!longForm)
      return std::nullopt;
    return parser.emitError(parser.getCurrentLocation(), "expected a type");
  }
  if (failed(*parsed))
    return failure();
  Type sugared = value;
  if (longForm) {
    if (succeeded(parser.parseOptionalComma())) {
      OptionalParseResult second = parseOptionalZADOType(parser, sugared);
      if (!second.has_value())
        return parser.emitError(parser.getCurrentLocation(),
                                "expected a type");
      if (failed(*second))
        return failure();
    }
    if (parser.parseRSquare())
      return failure();
  }
  result = TypeParamAttr::getWithSugared(value, sugared, attrType);
  return success();
}

// Returns false, with nothing printed, when the value is no type literal, so the caller can go on
// to another form.
bool V::ZADO::printTypeParamValue(AsmPrinter &printer, TypedAttr value) {
  auto param = dyn_cast<TypeParamAttr>(value);
  if (!param)
    return false;
  if (succeeded(printer.printAlias(param)))
    return true;
  // The bracketed pair is needed only when the sugared spelling differs from the type itself.
  // Otherwise the single type says everything and the reader sets both to it.
  if (param.getValue() == param.getSugaredValue()) {
    printZADOType(printer, param.getValue());
    return true;
  }
  printer << '[';
  printZADOType(printer, param.getValue());
  printer << ", ";
  printZADOType(printer, param.getSugaredValue());
  printer << ']';
  return true;
}

ParseResult V::ZADO::parseTypeValuePair(AsmParser &parser, Type &value,
                                        Type &sugaredValue) {
  OptionalParseResult parsed = parseOptionalZADOType(parser, value);
  if (!parsed.has_value())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a type value");
  if (failed(*parsed))
    return failure();
  // The sugared type defaults to the type itself, matching printTypeValuePair, which leaves out an
  // equal one. There are no brackets here, so any comma that follows is taken as the start of the
  // second type, and this form can't be followed by another comma-separated item.
  sugaredValue = value;
  if (succeeded(parser.parseOptionalComma())) {
    OptionalParseResult second = parseOptionalZADOType(parser, sugaredValue);
    if (!second.has_value())
      return parser.emitError(parser.getCurrentLocation(), "expected a type");
    return *second;
  }
  return success();
}

void V::ZADO::printTypeValuePair(AsmPrinter &printer, Type value,
                                 Type sugaredValue) {
  printZADOType(printer, value);
  if (sugaredValue != value) {
    printer << ", ";
    printZADOType(printer, sugaredValue);
  }
}

//===----------------------------------------------------------------------===//
// Printing parameter expressions
//===----------------------------------------------------------------------===//

static bool isBoolConstant(TypedAttr value) {
  if (!isa<IntegerAttr, SIMDAttr>(value))
    return false;
  Type type = value.getType();
  if (type.isSignlessInteger(1))
    return true;
  auto simd = dyn_cast<SIMDType>(type);
  return simd && simd.getConstantDType() == DTypeCodes::Bool;
}

// Writes operands in the layout that parseOperands expects for the same opcode. A `:type` prefix
// appears where the expected type of the whole expression doesn't tell the reader how to read the
// operands, so a change to a case here needs the matching change there.
static void printOperands(AsmPrinter &printer, POC opcode,
                          ArrayRef<TypedAttr> operands) {
  auto printAll = [&](ArrayRef<TypedAttr> list) {
    llvm::interleaveComma(list, printer,
                          [&](TypedAttr v) { printParamExpr(printer, v); });
  };
  // `index` is left out because the reader assumes it for comparisons without an annotation.
  // `lt(a, b)` therefore compares index values, while any other operand type is written once,
  // before the first operand.
  auto printTypePrefix = [&](TypedAttr first) {
    if (first && !isa<IndexType>(first.getType())) {
      printer << ':';
      printZADOType(printer, first.getType());
      printer << ' ';
    }
  };
  printer << '(';
  switch (opcode) {
  case POC::eq:
  case POC::lt:
  case POC::le:
  case POC::rebind:
  case POC::apply:
  case POC::apply_result_slot:
    if (!operands.empty())
      printTypePrefix(operands[0]);
    printAll(operands);
    break;
  // The operands are stored flat, with the searched value first and the candidates after it.
  // Brackets are added around the candidates for the text only, so x, a, b prints as `in(x, [a,
  // b])`.
  case POC::in:
    if (!operands.empty()) {
      printTypePrefix(operands[0]);
      printParamExpr(printer, operands[0]);
      printer << ", [";
      printAll(operands.drop_front());
      printer << ']';
    }
    break;
  // No annotation is needed: the reader takes the condition as a scalar bool and both branches at
  // the type expected of the whole expression.
  case POC::cond:
    printAll(operands.take_front(3));
    break;
  case POC::ptr_bitcast:
  case POC::load_from_mem:
  case POC::variadic_ptrremove_map:
    if (!operands.empty())
      printParamExprWithOptionalType(printer, operands[0]);
    break;
  case POC::variadic_ptr_map:
    if (!operands.empty())
      printParamExprWithOptionalType(printer, operands[0]);
    if (operands.size() > 1) {
      printer << ", ";
      printParamExpr(printer, operands[1]);
    }
    break;
  // The type is written even for `index`, unlike in the other cases. The result's type says
  // nothing about the elements, and the reader needs the element type to build the list type of
  // the second operand.
  case POC::data_to_str:
    if (!operands.empty()) {
      printer << ':';
      printZADOType(printer, operands[0].getType());
      printer << ' ';
      printAll(operands.take_front(2));
    }
    break;
  // The remaining operators print bare operands, which the reader takes either at the expected
  // type of the expression or at a type fixed by the opcode.
  default:
    printAll(operands);
    break;
  }
  printer << ')';
}

static void printOperator(AsmPrinter &printer, ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  // A negated comparison is folded into one word: the negation of `lt(a, b)` prints as `ge(a, b)`,
  // with the operands in their old order. parseOperatorForm turns `ge` back into a negated `lt`,
  // so both spellings give the same value.
  if (op.getOpcode() == POC::xor_ && operands.size() == 2 &&
      isBoolConstant(operands[1])) {
    if (auto inner = dyn_cast<ParamOperatorAttr>(operands[0])) {
      StringRef negated;
      switch (inner.getOpcode()) {
      case POC::eq: negated = "ne"; break;
      case POC::lt: negated = "ge"; break;
      case POC::le: negated = "gt"; break;
      default: break;
      }
      if (!negated.empty()) {
        printer << negated;
        // The inner opcode selects the operand layout, so the type prefix of `ne`, `ge` and `gt`
        // follows the same rule as for `eq`, `lt` and `le`.
        printOperands(printer, inner.getOpcode(), inner.getOperands());
        return;
      }
    }
    // Other negated operands have no word of their own here, so even a negated `in` prints as
    // `not(in(...))`, although the reader also accepts `not_in`.
    printer << "not(";
    printParamExpr(printer, operands[0]);
    printer << ')';
    return;
  }
  printer << stringifyPOC(op.getOpcode());
  printOperands(printer, op.getOpcode(), operands);
}

// Writes the value without its type, which the surrounding position must supply;
// printParamExprWithOptionalType is for positions that can't. The alias and the hook of the
// value's type come first, since a type may own the syntax of its values, and parseParamExpr asks
// the same hook before its own grammar.
void V::ZADO::printParamExpr(AsmPrinter &printer, TypedAttr value) {
  if (succeeded(printer.printAlias(value)))
    return;
  if (auto hook = dyn_cast<ParameterTypeInterface>(value.getType()))
    if (hook.printParamValue(printer, value))
      return;
  raw_ostream &os = printer.getStream();
  if (isa<UnknownAttr>(value)) {
    os << "*?";
    return;
  }
  if (isa<UnboundAttr>(value)) {
    os << '?';
    return;
  }
  if (auto bind = dyn_cast<BindParamsAttr>(value)) {
    os << "bind_params(";
    printBindParamsBody(printer, bind.getGenerator(), bind.getParams(),
                        bind.getDischargedMask());
    os << ')';
    return;
  }
  if (auto ref = dyn_cast<ParamDeclRefAttr>(value)) {
    Type type = ref.getType();
    // Where the reader would try a type first, a name that spells a type must be quoted. Both
    // type-valued types and types whose hook calls itself type-like count as such places.
    bool typeLike = isTypeValuedType(type);
    if (auto hook = dyn_cast<ParameterTypeInterface>(type))
      typeLike |= hook.isTypeLike();
    // Where a SIMD value is expected, bare `true` and `false` read as lane
    // literals, so parameters of those names keep the quoted form.
    StringRef name = ref.getName().getValue();
    if (isa<SIMDType>(type) && (name == "true" || name == "false")) {
      os << "*\"" << name << '"';
      return;
    }
    printIdentifierOrString(printer, ref.getName(), typeLike);
    return;
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(value)) {
    os << "*(" << uint64_t(ref.getDepth()) << ',' << uint64_t(ref.getIndex())
       << ')';
    return;
  }
  if (auto dtype = dyn_cast<DTypeConstantAttr>(value)) {
    std::string keyword = getDTypeSyntax(dtype.getDType());
    // A spelling with `<` isn't a single keyword, so it is not written bare. It matches none of
    // the cases below and ends at the generic attribute form.
    if (!StringRef(keyword).contains('<')) {
      os << keyword;
      return;
    }
  }
  if (auto cast = dyn_cast<CastFromBuiltinAttr>(value)) {
    os << "from_builtin(";
    printParamExprWithOptionalType(printer, cast.getArg());
    os << ')';
    // The result type is written after the closing parenthesis only when it differs from the one
    // the reader infers from the argument. Both sides use the same helper, so an omitted type
    // comes back unchanged. `to_builtin` works likewise with the opposite mapping.
    Type inferred = getSIMDEquivalentType(cast.getArg().getType());
    if (cast.getType() != inferred) {
      os << " : ";
      printZADOType(printer, cast.getType());
    }
    return;
  }
  if (auto cast = dyn_cast<CastToBuiltinAttr>(value)) {
    os << "to_builtin(";
    printParamExprWithOptionalType(printer, cast.getArg());
    os << ')';
    Type inferred = getBuiltinTypeForSIMD(cast.getArg().getType());
    if (cast.getType() != inferred) {
      os << " : ";
      printZADOType(printer, cast.getType());
    }
    return;
  }
  if (auto op = dyn_cast<ParamOperatorAttr>(value))
    return printOperator(printer, op);
  if (auto conforms = dyn_cast<TypeConformsToTraitAttr>(value)) {
    os << "conforms_to(:";
    printZADOType(printer, conforms.getTypeValue().getType());
    os << ' ';
    printParamExpr(printer, conforms.getTypeValue());
    os << ", [";
    llvm::interleaveComma(conforms.getTraitSymbols(), printer,
                          [&](SymbolRefAttr s) { printer.printAttribute(s); });
    os << "])";
    return;
  }
  if (auto upcast = dyn_cast<UpcastAttr>(value)) {
    os << "upcast(:";
    printZADOType(printer, upcast.getInputTypeValue().getType());
    os << ' ';
    printParamExpr(printer, upcast.getInputTypeValue());
    os << ')';
    return;
  }
  if (auto downcast = dyn_cast<DowncastAttr>(value)) {
    os << "downcast(:";
    printZADOType(printer, downcast.getInputTypeValue().getType());
    os << ' ';
    printParamExpr(printer, downcast.getInputTypeValue());
    os << ')';
    return;
  }
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    // An `i1` is written as a digit because the reader takes a bare `true` or `false` for a
    // keyword, which would turn the constant into a parameter reference of that name.
    if (integer.getType().isSignlessInteger(1)) {
      os << (integer.getValue().isZero() ? "0" : "1");
      return;
    }
  }
  if (auto sugar = dyn_cast<SugarAttr>(value)) {
    switch (sugar.getKind()) {
    // A member alias is written through its owner type and member name, from which the reader
    // rebuilds the sugared side with getMemberAlias. The other three kinds write only their
    // opening word in the switch and share the two-value body after it.
    case SugarKind::member_alias:
      os << "sugar_member_alias(";
      printer.printType(sugar.getSugared().getType());
      os << ", ";
      printer.printAttribute(sugar.getMemberName());
      os << ", ";
      printParamExpr(printer, sugar.getExpanded());
      os << ')';
      return;
    case SugarKind::aibuiltin: os << "sugar_builtin("; break;
    case SugarKind::preserved: os << "sugar_preserved("; break;
    case SugarKind::alias: os << "sugar_alias("; break;
    }
    printParamExpr(printer, sugar.getSugared());
    os << ", ";
    printParamExpr(printer, sugar.getExpanded());
    os << ')';
    return;
  }
  // The type is dropped because the reader passes its expected type to parseAttribute. A caller
  // whose position doesn't fix the type must print it beforehand.
  printer.printAttributeWithoutType(value);
}

void V::ZADO::printParamExprAttr(AsmPrinter &printer, Attribute value) {
  if (!value)
    return;
  if (auto typed = dyn_cast<TypedAttr>(value))
    return printParamExpr(printer, typed);
  printer.printAttribute(value);
}

// `index` is the unwritten default, matching parseParamExprWithOptionalType: an index 4 prints as
// `4`, while any other type is spelled in front of the value.
void V::ZADO::printParamExprWithOptionalType(AsmPrinter &printer,
                                             TypedAttr value) {
  if (!isa<IndexType>(value.getType())) {
    printer << ':';
    printZADOType(printer, value.getType());
    printer << ' ';
  }
  printParamExpr(printer, value);
}

// Same idea with another default: here the plain type of types goes unwritten, as
// parseTypeValueExpr assumes it.
void V::ZADO::printTypeValueExpr(AsmPrinter &printer, TypedAttr value) {
  if (!isa<TypeType>(value.getType())) {
    printer << ':';
    printZADOType(printer, value.getType());
    printer << ' ';
  }
  printParamExpr(printer, value);
}

//===----------------------------------------------------------------------===//
// Reading parameter expressions
//===----------------------------------------------------------------------===//

namespace {
/// Sugar operators that the reader rewrites into canonical ones.
enum SugarCode : uint32_t {
  Neg = 129,
  Sub = 130,
  Not = 131,
  Ne = 132,
  Gt = 133,
  Ge = 134,
  NotIn = 135,
  CallForm = 136,
};
} // namespace

// Canonical operator names are matched first, then the sugar words. Anything else is CallForm,
// which sends parseCallForm on to the forms that aren't operators and finally to its "unknown
// expression" error.
static uint32_t classifyKeyword(StringRef keyword) {
  if (std::optional<POC> opcode = symbolizePOC(keyword))
    return static_cast<uint32_t>(*opcode);
  return llvm::StringSwitch<uint32_t>(keyword)
      .Case("neg", Neg)
      .Case("sub", Sub)
      .Case("not", Not)
      .Case("ne", Ne)
      .Case("gt", Gt)
      .Case("ge", Ge)
      .Case("not_in", NotIn)
      .Default(CallForm);
}

// These operators yield a bool, so the type expected of the result doesn't describe the operands,
// and parseOperatorForm falls back to `index` for them. The lower range is written in POC's own
// numbering, so renumbering that enum would change which operators qualify.
static bool isComparisonCode(uint32_t code) {
  return (code >= 12 && code <= 15) || (code >= Ne && code <= NotIn);
}

static ParseResult parseOperands(AsmParser &parser, uint32_t code,
                                 Type operandType,
                                 SmallVectorImpl<TypedAttr> &operands) {
  MLIRContext *context = parser.getContext();
  auto parseOne = [&](Type type) -> ParseResult {
    TypedAttr value;
    if (parseParamExpr(parser, value, type))
      return failure();
    operands.push_back(value);
    return success();
  };
  auto parseList = [&](Type type) {
    return parser.parseCommaSeparatedList([&] { return parseOne(type); });
  };
  Type stringType = StringType::get(context);
  Type targetType = TargetType::get(context);
  // Operators whose operands have types of their own get a case here and are read at those types.
  // In such a case an omitted annotation loses nothing, which is why the writer prints none for
  // them.
  switch (code) {
  case uint32_t(POC::in):
  case NotIn:
    if (parseOne(operandType) || parser.parseComma())
      return failure();
    // The bracketed candidates are appended to the same flat list, after the searched value. Empty
    // brackets are accepted and leave that value as the only operand.
    if (succeeded(parser.parseOptionalLSquare())) {
      if (succeeded(parser.parseOptionalRSquare()))
        return success();
      return failure(parseList(operandType) || parser.parseRSquare());
    }
    return success();
  case uint32_t(POC::cond):
    return failure(parseOne(getScalarBoolType(context)) ||
                   parser.parseComma() || parseOne(operandType) ||
                   parser.parseComma() || parseOne(operandType));
  case uint32_t(POC::target_has_feature):
  case uint32_t(POC::target_get_field):
    return failure(parseOne(targetType) || parser.parseComma() ||
                   parseOne(stringType));
  case uint32_t(POC::get_env):
  case uint32_t(POC::string_address):
    return parseOne(stringType);
  case uint32_t(POC::get_sizeof):
  case uint32_t(POC::get_alignof):
    return failure(parseOne(TypeType::get(context)) || parser.parseComma() ||
                   parseOne(targetType));
  case uint32_t(POC::apply):
  case uint32_t(POC::apply_result_slot): {
    bool resultSlot = code == uint32_t(POC::apply_result_slot);
    // The callee's type tells how many arguments follow and of which types, so the operand type
    // must be known in full before the first operand is read. Without an annotation it is the
    // expected type of the result, which passes only if that is such a generator itself.
    auto generator = dyn_cast<FuncTypeGeneratorType>(operandType);
    if (!generator)
      return parser.emitError(
          parser.getCurrentLocation(),
          resultSlot ? "expected a func type generator type for "
                       "'apply_result_slot'"
                     : "expected a func type generator type for 'apply'");
    FuncType funcType = generator.getFuncType();
    ArrayRef<Type> inputs = funcType.getInputs();
    if (resultSlot) {
      if (inputs.empty())
        return parser.emitError(
            parser.getCurrentLocation(),
            "'apply_result_slot' callee must have at least one result");
      // The last input is the result slot whatever its convention says: the
      // call passes it, so it is never written (as the operator's check
      // expects).
      inputs = inputs.drop_back();
    }
    // The callee comes first, then exactly one argument per remaining input. A callee with three
    // inputs takes three arguments under `apply` and two under `apply_result_slot`. Too few
    // arguments fail at the comma, too many at the closing parenthesis the caller expects.
    if (parseOne(operandType))
      return failure();
    // The inputs sit inside the callee's parameter scope; the arguments are
    // written outside it.
    for (Type input : inputs)
      if (parser.parseComma() ||
          parseOne(ParamDepthShifter(-1).shiftType(input, 0)))
        return failure();
    return success();
  }
  case uint32_t(POC::variadic_ptr_map):
    return failure(parseOne(operandType) || parser.parseComma() ||
                   parseOne(IndexType::get(context)));
  case uint32_t(POC::data_to_str):
    return failure(parseOne(operandType) || parser.parseComma() ||
                   parseOne(ParamListType::get(context, operandType)));
  default:
    return parseList(operandType);
  }
}

// Called with the keyword, the `(` and any annotation already consumed. It reads the operands,
// rewrites sugar into a canonical operator, checks that and only then simplifies it, so what comes
// out need not have the operator that was written.
static ParseResult parseOperatorForm(AsmParser &parser, SMLoc exprLoc,
                                     uint32_t code, Type annotation,
                                     Type expectedType, TypedAttr &result) {
  MLIRContext *context = parser.getContext();
  // An annotation wins. Without one, comparisons read `index` operands and all other operators
  // read theirs at the type expected of the result, so `add(a, b)` in an index position needs no
  // annotation.
  Type operandType = annotation ? annotation
                     : isComparisonCode(code) ? Type(IndexType::get(context))
                                              : expectedType;
  SmallVector<TypedAttr, 3> operands;
  // `()` is accepted with no operands. Whether that is allowed is left to the operand counts below
  // and to the operator's own check.
  if (failed(parser.parseOptionalRParen())) {
    if (parseOperands(parser, code, operandType, operands) ||
        parser.parseRParen())
      return failure();
  }
  bool negate = false;
  switch (code) {
  case Neg: {
    if (operands.size() != 1)
      return parser.emitError(exprLoc, "neg operator expects a single operand");
    // Negation becomes a product: `neg(5)` is built as `mul(5, -1)`, with the constant as second
    // operand. A type for which no minus one can be made is reported here.
    TypedAttr minusOne = getMinusOne(operands[0].getType());
    if (!minusOne)
      return parser.emitError(exprLoc, "neg operator expects a single operand");
    operands.push_back(minusOne);
    code = uint32_t(POC::mul);
    break;
  }
  case Sub: {
    if (operands.size() != 2)
      return parser.emitError(exprLoc, "sub operator expects two operands");
    // Subtraction is addition of the negated second operand: `sub(7, 3)` becomes `add(7, -3)`.
    operands[1] = buildArithmeticNegation(operands[1]);
    code = uint32_t(POC::add);
    break;
  }
  case Not: {
    bool isBool = false;
    if (operands.size() == 1) {
      Type type = operands[0].getType();
      auto simd = dyn_cast<SIMDType>(type);
      isBool = type.isSignlessInteger(1) ||
               (simd && simd.getConstantDType() == DTypeCodes::Bool);
    }
    if (!isBool)
      return parser.emitError(
          exprLoc,
          "not operator returns a single operand of `i1` or `simd<bool>`");
    // Returns at once, because buildLogicalNot yields the finished value and no opcode is left to
    // check. The operand's type has been tested just above, since the operator check further down
    // is skipped.
    result = buildLogicalNot(operands[0]);
    return success();
  }
  // Each of these is the exact opposite of a canonical operator on the same operands in the same
  // order. For `gt(3, 3)` the reader builds `le(3, 3)`, which is true, and the negation makes it
  // false.
  case Ne: code = uint32_t(POC::eq); negate = true; break;
  case Gt: code = uint32_t(POC::le); negate = true; break;
  case Ge: code = uint32_t(POC::lt); negate = true; break;
  case NotIn: code = uint32_t(POC::in); negate = true; break;
  default: break;
  }
  auto emitError = [&] { return parser.emitError(exprLoc); };
  // The check comes before simplifying, so operands of the wrong number or type are reported at
  // the start of the expression instead of reaching code that expects a well-formed operator.
  if (failed(ParamOperatorAttr::verify(emitError, static_cast<POC>(code),
                                       operands, expectedType)))
    return failure();
  result = simplifyParamOperator(context, static_cast<POC>(code), operands,
                                 expectedType);
  // The negation is applied to the simplified value and not to the raw operator, so it works on
  // whatever form simplification left behind.
  if (negate)
    result = buildLogicalNot(result);
  return success();
}

// Entered after `keyword(` has been consumed. Every path must therefore read up to the matching
// `)` or report an error; there is no going back to reading the keyword as a parameter name.
static ParseResult parseCallForm(AsmParser &parser, SMLoc exprLoc,
                                 StringRef keyword, Type expectedType,
                                 TypedAttr &result) {
  MLIRContext *context = parser.getContext();
  // The two casts are handled before the shared annotation is read, because a leading colon here
  // belongs to their argument, whose type defaults to `index` when none is written.
  if (keyword == "from_builtin" || keyword == "to_builtin") {
    TypedAttr arg;
    if (parseParamExprWithOptionalType(parser, arg) || parser.parseRParen())
      return failure();
    bool fromBuiltin = keyword == "from_builtin";
    Type resultType;
    // A type after the closing parenthesis overrides the inferred one. Without it the type is
    // derived from the argument, and an argument type with no counterpart is an error, since no
    // other source for it exists.
    if (succeeded(parser.parseOptionalColon())) {
      SMLoc typeLoc = parser.getCurrentLocation();
      if (parseRequiredZADOType(parser, resultType))
        return failure();
      if (fromBuiltin && !isa<SIMDType>(resultType))
        return parser.emitError(
            typeLoc, "expected a SIMDType for 'from_builtin' result");
    } else {
      resultType = fromBuiltin
                       ? getSIMDEquivalentType(arg.getType())
                       : getBuiltinTypeForSIMD(arg.getType());
      if (!resultType)
        return parser.emitError(exprLoc, "cannot infer the result type of '")
               << keyword << "'";
    }
    // Both casts are checked like the operations they stand for, so a bad
    // text is reported rather than built.
    auto emit = [&] { return parser.emitError(exprLoc); };
    if (fromBuiltin) {
      auto simd = cast<SIMDType>(resultType);
      if (failed(checkSIMDBuiltinCompatibility(emit, simd, arg.getType(),
                                               /*simdIsSource=*/false)))
        return failure();
      result = CastFromBuiltinAttr::get(context, arg, simd);
    } else {
      if (failed(CastToBuiltinAttr::verify(emit, arg, resultType)))
        return failure();
      result = CastToBuiltinAttr::get(context, arg, resultType);
    }
    return success();
  }

  // The annotation is read once for all remaining forms, before the keyword is classified. Here it
  // is the type of the first operand and not that of the result.
  Type annotation;
  FailureOr<bool> annotated = parseOptionalColonType(parser, annotation);
  if (failed(annotated))
    return failure();
  uint32_t code = classifyKeyword(keyword);
  if (code != CallForm)
    return parseOperatorForm(parser, exprLoc, code, annotation, expectedType,
                             result);

  // The forms that test `annotation` can't be read without it. Written without a type, as in
  // `upcast(x)`, the keyword falls through every branch and ends as an unknown expression.
  if ((keyword == "upcast" || keyword == "downcast") && annotation) {
    TypedAttr input;
    if (parseParamExpr(parser, input, annotation) || parser.parseRParen())
      return failure();
    // A list casts only to a list: checked before folding, which builds the
    // cast at the expected type.
    if (failed(UpcastAttr::verify([&] { return parser.emitError(exprLoc); },
                                  expectedType, input)))
      return failure();
    if (keyword == "upcast")
      result = UpcastAttr::getFolded(expectedType, input);
    else
      result = DowncastAttr::getFolded(expectedType, input);
    return success();
  }
  if (keyword == "bind_params" && annotation) {
    TypedAttr generator;
    SmallVector<TypedAttr> params;
    DenseBoolArrayAttr mask;
    // The annotation has already been consumed above, so it is handed in and parseBindingBody
    // doesn't look for another. The body stops before the closing parenthesis, which is read here.
    if (parseBindingBody(parser, annotation, generator, params, mask) ||
        parser.parseRParen())
      return failure();
    if (failed(BindParamsAttr::verify(
            [&] { return parser.emitError(exprLoc); }, generator, params,
            mask)))
      return failure();
    result = BindParamsAttr::get(generator, params, mask);
    // The result's type follows from the generator and the bound values, not from the position, so
    // the two have to be compared. Differences in sugar alone are accepted, as they name the same
    // type.
    if (!isSameTypeIgnoringSugar(result.getType(), expectedType))
      return parser.emitError(exprLoc,
                              "bind_params result type mismatch: expected ")
             << expectedType << " but inferred " << result.getType();
    return success();
  }
  if (keyword == "conforms_to" && annotation) {
    TypedAttr typeValue;
    SmallVector<SymbolRefAttr> traits;
    if (parseParamExpr(parser, typeValue, annotation) || parser.parseComma() ||
        parser.parseLSquare())
      return failure();
    // An empty trait list `[]` is valid and must be caught first, because the list parser requires
    // at least one element.
    if (failed(parser.parseOptionalRSquare())) {
      if (parser.parseCommaSeparatedList([&]() -> ParseResult {
            SymbolRefAttr symbol;
            if (parser.parseCustomAttributeWithFallback(symbol))
              return failure();
            traits.push_back(symbol);
            return success();
          }) ||
          parser.parseRSquare())
        return failure();
    }
    if (parser.parseRParen())
      return failure();
    result = TypeConformsToTraitAttr::get(context, typeValue, traits);
    return success();
  }
  std::optional<SugarKind> sugarKind =
      llvm::StringSwitch<std::optional<SugarKind>>(keyword)
          .Case("sugar_alias", SugarKind::alias)
          .Case("sugar_builtin", SugarKind::aibuiltin)
          .Case("sugar_preserved", SugarKind::preserved)
          .Case("sugar_member_alias", SugarKind::member_alias)
          .Default(std::nullopt);
  // Only the owner type, the member name and the expanded value are in the text, and
  // getMemberAlias builds the sugared side from the first two.
  if (sugarKind == SugarKind::member_alias) {
    Type owner;
    StringAttr member;
    TypedAttr expanded;
    if (parser.parseType(owner) || parser.parseComma() ||
        parser.parseCustomAttributeWithFallback(member) ||
        parser.parseComma() ||
        parseParamExpr(parser, expanded, expectedType) || parser.parseRParen())
      return failure();
    result = SugarAttr::getMemberAlias(owner, member, expanded);
    return success();
  }
  if (sugarKind) {
    TypedAttr sugared, expanded;
    if (parseParamExpr(parser, sugared, expectedType) || parser.parseComma() ||
        parseParamExpr(parser, expanded, expectedType) || parser.parseRParen())
      return failure();
    // Both values were read at the expected type, in the order the writer uses: the sugared
    // spelling first, the expanded value second.
    result = SugarAttr::get(*sugarKind, {}, sugared, expanded);
    return success();
  }
  return parser.emitError(exprLoc, "unknown expression ") << keyword;
}

// Reads one value of type `expectedType`, which must not be null by the time the hook is looked
// up. The first token selects the form: `*` for references and unknowns, `?` for an open value, a
// word for a name or a call, and anything else for a plain attribute.
ParseResult V::ZADO::parseParamExpr(AsmParser &parser, TypedAttr &result,
                                    Type expectedType, bool skipTypeHook) {
  SMLoc exprLoc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  // A function type written as an annotation is a bare signature, which a
  // type position reads as a generator without parameters. A function
  // symbol never has a generator type, so before one the annotation is the
  // function type itself.
  if (auto generator = dyn_cast_or_null<GeneratorType>(expectedType)) {
    // Peeks at the source text without consuming a token. The changed `expectedType` then applies
    // to everything below, including the choice of hook.
    const char *text = exprLoc.getPointer();
    if (generator.getInputParams().empty() && !generator.getPogList() &&
        isa<FuncType>(generator.getResultType()) && text &&
        StringRef(text).starts_with("#zado.func.symbol"))
      expectedType = generator.getResultType();
  }
  // The type's own syntax goes first, and only its "not present" answer leads on to the general
  // grammar. `skipTypeHook` lets a caller use the general grammar directly, so a hook can fall
  // back on this function without entering itself again.
  if (!skipTypeHook) {
    if (auto hook = dyn_cast<ParameterTypeInterface>(expectedType)) {
      OptionalParseResult parsed = hook.parseParamValue(parser, result);
      if (parsed.has_value())
        return *parsed;
    }
  }
  // Three forms share the star: `*(0,2)` is the parameter with index 2 at depth 0, `*?` is an
  // unknown value, and `*"name"` is a parameter name that can't be written bare.
  if (succeeded(parser.parseOptionalStar())) {
    if (succeeded(parser.parseOptionalLParen())) {
      uint64_t depth = 0, index = 0;
      if (parser.parseInteger(depth) || parser.parseComma() ||
          parser.parseInteger(index) || parser.parseRParen())
        return failure();
      result = ParamIndexRefAttr::get(context, depth, index, expectedType);
      return success();
    }
    if (succeeded(parser.parseOptionalQuestion())) {
      result = UnknownAttr::get(context, expectedType);
      return success();
    }
    std::string name;
    if (parser.parseString(&name))
      return failure();
    result = ParamDeclRefAttr::getFromString(name, expectedType);
    return success();
  }
  if (succeeded(parser.parseOptionalQuestion())) {
    result = UnboundAttr::get(context, expectedType);
    return success();
  }
  StringRef keyword;
  if (succeeded(parser.parseOptionalKeyword(&keyword))) {
    // Data type names are recognised only where a data type is expected, so elsewhere the same
    // word stays free as a parameter name. A word that isn't a data type goes on to the cases
    // below.
    if (isa<DTypeType>(expectedType)) {
      if (std::optional<DType> dtype = parseDTypeAfterKeyword(parser, keyword)) {
        result = DTypeConstantAttr::get(context, *dtype);
        return success();
      }
    }
    // The parenthesis alone decides between a call and a name: `add(a, b)` is an operator, while a
    // lone `add` refers to a parameter called `add`.
    if (succeeded(parser.parseOptionalLParen()))
      return parseCallForm(parser, exprLoc, keyword, expectedType, result);
    result = ParamDeclRefAttr::getFromString(keyword, expectedType);
    return success();
  }
  Attribute attr;
  // Passing the expected type lets an untyped literal take it, so `4` in an index position becomes
  // an index constant. An attribute that can't carry a type is refused below, because every
  // parameter value needs one.
  if (parser.parseAttribute(attr, expectedType))
    return failure();
  result = dyn_cast<TypedAttr>(attr);
  if (!result)
    return parser.emitError(exprLoc, "invalid kind of attribute specified");
  return success();
}

// The default type is the one the matching printer leaves out: `index` for
// parseParamExprWithOptionalType and the type of types for parseTypeValueExpr. Changing a default
// on one side alone would make unannotated text read back with another type.
static ParseResult parseWithOptionalType(AsmParser &parser, TypedAttr &result,
                                         Type defaultType) {
  Type type;
  FailureOr<bool> annotated = parseOptionalColonType(parser, type);
  if (failed(annotated))
    return failure();
  return parseParamExpr(parser, result, *annotated ? type : defaultType);
}

ParseResult V::ZADO::parseParamExprWithOptionalType(AsmParser &parser,
                                                    TypedAttr &result) {
  return parseWithOptionalType(parser, result,
                               IndexType::get(parser.getContext()));
}

ParseResult V::ZADO::parseTypeValueExpr(AsmParser &parser, TypedAttr &result) {
  return parseWithOptionalType(parser, result,
                               TypeType::get(parser.getContext()));
}

// This and the wrappers that follow serve positions whose type is fixed. The reader supplies that
// type and the printer writes the bare value, so the text carries no annotation.
ParseResult V::ZADO::parseIndexExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, IndexType::get(parser.getContext()));
}
void V::ZADO::printIndexExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}
ParseResult V::ZADO::parseTargetExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, TargetType::get(parser.getContext()));
}
void V::ZADO::printTargetExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}
ParseResult V::ZADO::parseStringExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, StringType::get(parser.getContext()));
}
void V::ZADO::printStringExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}
ParseResult V::ZADO::parseBoolParamExpr(AsmParser &parser, TypedAttr &result) {
  // Bool here means the dialect's scalar SIMD bool and not `i1`, so a value read through this
  // wrapper has the same type as a condition of `cond`.
  return parseParamExpr(parser, result, getScalarBoolType(parser.getContext()));
}
void V::ZADO::printBoolParamExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}

ParseResult
V::ZADO::parseParamValueList(AsmParser &parser,
                             SmallVectorImpl<TypedAttr> &values) {
  // A missing list and an empty `<>` both leave `values` as it was. The printer writes nothing for
  // an empty list, so `<>` is accepted but not produced.
  if (failed(parser.parseOptionalLess()))
    return success();
  if (succeeded(parser.parseOptionalGreater()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        TypedAttr value;
        // Each value carries its own annotation unless it is an index, because the list is read
        // without knowing the parameters it will be matched with.
        if (parseParamExprWithOptionalType(parser, value))
          return failure();
        values.push_back(value);
        return success();
      }))
    return failure();
  return parser.parseGreater();
}

void V::ZADO::printParamValueList(AsmPrinter &printer,
                                  ArrayRef<TypedAttr> values) {
  if (values.empty())
    return;
  printer << '<';
  llvm::interleaveComma(values, printer, [&](TypedAttr v) {
    printParamExprWithOptionalType(printer, v);
  });
  printer << '>';
}

ParseResult
V::ZADO::parseSymbolAndValues(AsmParser &parser, SymbolRefAttr &symbol,
                              SmallVectorImpl<TypedAttr> &values) {
  if (parser.parseCustomAttributeWithFallback(symbol))
    return failure();
  return parseParamValueList(parser, values);
}

void V::ZADO::printSymbolAndValues(AsmPrinter &printer, SymbolRefAttr symbol,
                                   ArrayRef<TypedAttr> values) {
  printer.printAttribute(symbol);
  printParamValueList(printer, values);
}

ParseResult V::ZADO::parseEmissionKind(AsmParser &parser, TypedAttr &result) {
  // The `=` separates the two forms: with it a kind keyword must follow, without it the value is
  // an ordinary index expression, so a parameter can stand in for the kind.
  if (failed(parser.parseOptionalEqual()))
    return parseIndexExpr(parser, result);
  // The keywords contain '-', which is not part of an MLIR keyword token, so
  // they are read piece by piece.
  std::string keyword;
  StringRef piece;
  if (parser.parseKeyword(&piece))
    return failure();
  keyword = piece.str();
  // Accept the pieces joined by '-' as the lexer delivers them.
  while (true) {
    // For `=llvm-opt` the first piece is `llvm`; the next character is `-` and a letter follows,
    // so the minus and `opt` are read and joined to `llvm-opt`. With any other character after the
    // `-`, as in `->`, the keyword ends and the token is left for the caller.
    SMLoc before = parser.getCurrentLocation();
    const char *ptr = before.getPointer();
    if (!ptr || *ptr != '-')
      break;
    // A '-' directly followed by a letter continues the keyword.
    if (!llvm::isAlpha(ptr[1]))
      break;
    if (failed(parser.parseOptionalMinus()))
      break;
    if (parser.parseKeyword(&piece))
      return failure();
    keyword += "-" + piece.str();
  }
  std::optional<EmissionKind> kind = symbolizeEmissionKind(keyword);
  if (!kind)
    return parser.emitError(parser.getCurrentLocation(),
                            "the immediate emission kind must be either "
                            "'=llvm', '=asm', '=llvm-opt', or '=object'");
  // The kind is stored as a plain index constant, so the keyword form and the matching number
  // written as an expression give the same attribute.
  result = IntegerAttr::get(IndexType::get(parser.getContext()),
                            static_cast<int64_t>(*kind));
  return success();
}

void V::ZADO::printEmissionKind(AsmPrinter &printer, TypedAttr value) {
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    if (isa<IndexType>(integer.getType())) {
      int64_t kind = integer.getValue().getSExtValue();
      // The range guards the cast to the enum, so its upper bound has to follow the enum's values.
      // An index outside it, a constant of another type or a symbolic value is printed as an
      // expression, which the reader accepts without the `=`.
      if (kind >= 0 && kind <= 5) {
        printer << '=' << stringifyEmissionKind(static_cast<EmissionKind>(kind));
        return;
      }
    }
  }
  printParamExpr(printer, value);
}

//===----------------------------------------------------------------------===//
// Bindings
//===----------------------------------------------------------------------===//

namespace {
/// The declared type of each value of a binding body as the value sees it:
/// the generator's input type with the values before it substituted, shifted
/// out of the generator's scope. Printer and parser walk the same sequence,
/// so an annotation is written exactly where the reader needs one.
class BindingBodyTypes {
public:
  explicit BindingBodyTypes(MLIRContext *context) : context(context) {
    binder.setDepthOffset(1);
  }

  // Gives the type for the next input, using the values bound so far, so it must be called before
  // `bind` for that same input. When substitution or shifting yields no type, the input type is
  // returned unchanged; printer and parser share this fallback and so still agree.
  Type declaredType(Type input) {
    Type substituted = binder.substituteType(input, 0);
    Type shifted = substituted ? outward.shiftType(substituted, 0) : Type();
    if (!shifted)
      return input;
    // A parameter type whose value became a type literal is that type.
    if (auto param = dyn_cast<ParamType>(shifted))
      return ParamType::getFromParam(param.getParam());
    return shifted;
  }

  /// Records `value` for the input whose declared type is `declared`; an
  /// open input stands for the next parameter of the residual generator.
  void bind(TypedAttr value, Type declared) {
    if (isa<UnboundAttr>(value))
      binder.appendPositional(
          ParamIndexRefAttr::get(context, size_t(-1), unbound++, declared));
    else
      binder.appendPositional(value);
  }

private:
  MLIRContext *context;
  ParamBinder binder;
  ParamDepthShifter outward{-1};
  // Number of open values seen so far, which is also the index that the next one receives.
  uint64_t unbound = 0;
};
} // namespace

/// The input types of a generator type, looking through parameter sugar.
static ArrayRef<Type> getGeneratorInputs(Type type) {
  if (auto genType = dyn_cast_or_null<GeneratorType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false)))
    return genType.getInputParams();
  return {};
}

ParseResult V::ZADO::parseBindingBody(AsmParser &parser, Type generatorType,
                                      TypedAttr &generator,
                                      SmallVectorImpl<TypedAttr> &params,
                                      DenseBoolArrayAttr &mask) {
  // A null type means that the caller hasn't looked for the annotation yet. parseCallForm has
  // already consumed it and passes it in; parseBindParamsBody passes null so that it is read here,
  // with `index` as the default.
  if (!generatorType) {
    FailureOr<bool> annotated = parseOptionalColonType(parser, generatorType);
    if (failed(annotated))
      return failure();
    if (!*annotated)
      generatorType = IndexType::get(parser.getContext());
  }
  if (parseParamExpr(parser, generator, generatorType))
    return failure();
  BindingBodyTypes declaredTypes(parser.getContext());
  // Reads at most one value per input and stops at the first missing comma, so a shorter list is
  // accepted. A comma after the value for the last input isn't consumed and is left to the caller.
  for (Type input : getGeneratorInputs(generatorType)) {
    if (failed(parser.parseOptionalComma()))
      break;
    // A later type may depend on an earlier value. If the first input is a type and the second has
    // that parameter as its type, then after binding `index` the second is declared `index`, and
    // `4` is read as an index without an annotation.
    Type declared = declaredTypes.declaredType(input);
    Type type;
    FailureOr<bool> annotated = parseOptionalColonType(parser, type);
    if (failed(annotated))
      return failure();
    TypedAttr value;
    if (parseParamExpr(parser, value, *annotated ? type : declared))
      return failure();
    params.push_back(value);
    // The declared type is recorded and not the annotated one, matching printBindParamsBody, so
    // both sides derive the same types for the inputs that follow.
    declaredTypes.bind(value, declared);
  }
  // The mask is optional and stays null without the bar. In `| "01"` each character gives one flag
  // in order, here false and then true; any other character is an error.
  if (succeeded(parser.parseOptionalVerticalBar())) {
    std::string bits;
    if (parser.parseString(&bits))
      return failure();
    SmallVector<bool> flags;
    for (char c : bits) {
      if (c != '0' && c != '1')
        return parser.emitError(
            parser.getCurrentLocation(),
            "expected discharged mask to contain only '0' and '1'");
      flags.push_back(c == '1');
    }
    mask = DenseBoolArrayAttr::get(parser.getContext(), flags);
  }
  return success();
}

ParseResult V::ZADO::parseBindParamsBody(AsmParser &parser,
                                         TypedAttr &generator,
                                         SmallVectorImpl<TypedAttr> &params,
                                         DenseBoolArrayAttr &mask) {
  return parseBindingBody(parser, Type(), generator, params, mask);
}

void V::ZADO::printBindParamsBody(AsmPrinter &printer, TypedAttr generator,
                                  ArrayRef<TypedAttr> params,
                                  DenseBoolArrayAttr mask) {
  printParamExprWithOptionalType(printer, generator);
  ArrayRef<Type> inputs = getGeneratorInputs(generator.getType());
  BindingBodyTypes declaredTypes(generator.getContext());
  for (auto [index, value] : llvm::enumerate(params)) {
    printer << ", ";
    // A value beyond the generator's inputs has no declared type. The null compares unequal to any
    // real type, so such a value is printed with its annotation.
    Type declared = index < inputs.size()
                        ? declaredTypes.declaredType(inputs[index])
                        : Type();
    Type type = value.getType();
    // An open value has no content of its own, so its type is written only when it differs from
    // the declared one. Any other value goes unannotated only if both its type and the declared
    // type are `index`.
    if (isa<UnboundAttr>(value)) {
      if (type != declared) {
        printer << ": ";
        printZADOType(printer, type);
        printer << ' ';
      }
    } else if (!isa<IndexType>(type) || type != declared) {
      // Also where an `index` value meets another declared type: the
      // reader would otherwise take the declared type for it.
      printer << ':';
      printZADOType(printer, type);
      printer << ' ';
    }
    printParamExpr(printer, value);
    // Bound after printing, in the same order as in the parser, so that the next declared type
    // takes this value into account.
    declaredTypes.bind(value, declared);
  }
  // A null mask and an empty one are both left out, so the bar is written only when at least one
  // flag follows it.
  if (mask && !mask.empty()) {
    printer << " | \"";
    for (bool bit : mask.asArrayRef())
      printer << (bit ? '1' : '0');
    printer << '"';
  }
}
