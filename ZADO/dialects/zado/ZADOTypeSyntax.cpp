//===- ZADOTypeSyntax.cpp - Types inside zado syntax ----------------------===//
//
// Names written bare or quoted, argument conventions, function signatures,
// the type entries of zado attributes and type values: the type half of the
// one syntax zado attributes and types share (ZADOSyntax.h).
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

// Turns types, names and function signatures into zado text and back, as recursive descent over
// MLIR's AsmParser and AsmPrinter. Reading centres on parseOptionalZADOType, which tries the
// spellings in a fixed order and is re-entered for nested types; printZADOType is its counterpart
// for writing. Optional parsers answer in three ways: no value means nothing here began the
// construct and the caller may try another, failure means input was already taken, and success
// fills the result. The keyword tables and the symbol hook live in the dialect object, so what is
// accepted depends on what was registered there. Parsers and printers come in pairs, and a change
// to one spelling has to be made on both sides.
static ZADODialect *getZADODialect(MLIRContext *context) {
  // Loads the dialect into the context if it is not there yet, so the lookups below do not depend
  // on an earlier load.
  return context->getOrLoadDialect<ZADODialect>();
}

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

void V::ZADO::printEscapedString(StringRef text, raw_ostream &os) {
  // Indexed by half a byte, high half first: a double quote is 34, or 0x22, and comes out as \22.
  static const char hex[] = "0123456789ABCDEF";
  // The byte has to be unsigned: with a signed char, bytes from 128 up would be negative, fail the
  // range test differently and index the hex table out of bounds.
  for (unsigned char c : text) {
    // The named escapes use `continue` to go straight to the next byte; breaking out of the switch
    // leads to the general rule below it.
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
    if (c < 32 || c > 126 || c == '"')
      os << '\\' << hex[c >> 4] << hex[c & 15];
    else
      os << c;
  }
}

// Decides whether a name can stand without quotes: a letter or underscore first, then letters,
// digits, `$`, `.` or `_`. An empty name is refused, which also guards the access to name[0].
static bool isIdentifier(StringRef name) {
  if (name.empty() || !(llvm::isAlpha(name[0]) || name[0] == '_'))
    return false;
  return llvm::all_of(name.drop_front(), [](char c) {
    return llvm::isAlnum(c) || c == '$' || c == '.' || c == '_';
  });
}

// Tells whether a bare name would be taken for a type by a reader that tries types first. It has
// to cover what parseOptionalZADOType accepts as a plain keyword, so a new keyword spelling of a
// type must be caught by one of the tests here.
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
  // One optional sign letter is dropped so that a single test covers i32, si32 and ui32. The size
  // check keeps a lone `i` from counting as an integer type, since there would be no digits after
  // it.
  StringRef rest = name;
  if (rest.starts_with("u") || rest.starts_with("s"))
    rest = rest.drop_front();
  if (rest.size() > 1 && rest[0] == 'i' &&
      llvm::all_of(rest.drop_front(), llvm::isDigit))
    return true;
  // The dialect's own type keywords are looked up in the registered table, so a newly registered
  // one is quoted without a change here.
  return getZADODialect(context)->lookupPrettyTypeParser(name) != nullptr;
}

void V::ZADO::printIdentifierOrString(AsmPrinter &printer, StringAttr name,
                                      bool typeLike) {
  StringRef text = name.getValue();
  raw_ostream &os = printer.getStream();
  // With typeLike set, a name such as i32 is an identifier but is still quoted, as *"i32", because
  // bare it would read back as the integer type. Without typeLike it is printed bare.
  if (isIdentifier(text) &&
      !(typeLike && couldReadAsType(name.getContext(), text))) {
    os << text;
    return;
  }
  // The star tells parseStringOrKeywordAttr that a quoted string follows rather than a keyword.
  os << "*\"";
  // MLIR's string reader, which reads the name back, knows no \a, \b, \v, \f
  // or \r: those bytes are written as hexadecimal escapes, the others as
  // printEscapedString writes them.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    // Byte 7 becomes \07 and byte 13 becomes \0D, while byte 9 goes through the other branch and
    // becomes \t.
    if (c == 7 || c == 8 || c == 11 || c == 12 || c == 13)
      os << '\\' << llvm::hexdigit(c >> 4) << llvm::hexdigit(c & 15);
    else
      V::ZADO::printEscapedString(text.substr(i, 1), os);
  }
  os << '"';
}

// Reads what printIdentifierOrString writes. The star decides the form: once it is taken, a string
// must follow, and without it a keyword is required, so a quoted string lacking the star is an
// error.
ParseResult V::ZADO::parseStringOrKeywordAttr(AsmParser &parser,
                                              StringAttr &result) {
  if (succeeded(parser.parseOptionalStar())) {
    std::string text;
    if (parser.parseString(&text))
      return failure();
    // The attribute keeps its own copy of the characters in the context, so the local buffer may
    // go out of scope.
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
  // Zero stands for no written convention. It is set first because a missing keyword is a success,
  // and callers may pass an uninitialised variable, as parseSignatureWithConventions does.
  convention = 0;
  // Taken before the keyword is consumed, so that the error points at the unknown word and not
  // past it.
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  std::optional<ArgConvention> parsed = symbolizeArgConvention(keyword);
  // The keyword is already consumed here and cannot be handed back, so an unknown one has to be an
  // error rather than "no convention".
  if (!parsed)
    return parser.emitError(loc, "expected a valid input convention");
  convention = static_cast<uint32_t>(*parsed);
  return success();
}

// Writes its own leading space, and nothing at all for zero, so callers put it directly after the
// input's type.
void V::ZADO::printArgConvention(AsmPrinter &printer, uint32_t convention) {
  if (convention == 0)
    return;
  printer << ' ' << stringifyArgConvention(static_cast<ArgConvention>(convention));
}

//===----------------------------------------------------------------------===//
// Types inside zado syntax
//===----------------------------------------------------------------------===//

FailureOr<bool> V::ZADO::parseOptionalColonType(AsmParser &parser,
                                                Type &result) {
  // The outcome has three states: false when there is no colon, with `result` untouched, true when
  // a type was read, and failure when a colon has no valid type after it. Callers must test for
  // failure before reading the bool.
  if (failed(parser.parseOptionalColon()))
    return false;
  if (parseRequiredZADOType(parser, result))
    return failure();
  return true;
}

// Turns "no type here" into an error. A failure from inside a type is passed on without a second
// message.
ParseResult V::ZADO::parseRequiredZADOType(AsmParser &parser, Type &result) {
  OptionalParseResult parsed = parseOptionalZADOType(parser, result);
  if (!parsed.has_value())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a ZADO type");
  return *parsed;
}

// Reads `(inputs) flags -> results`, leaving each input to the callback. No value is returned
// solely when the opening parenthesis is missing, and nothing has been consumed then, so callers
// can go on to another form. `results` is appended to by the list parser and should arrive empty.
OptionalParseResult
V::ZADO::parseFunctionSignature(AsmParser &parser,
                                function_ref<ParseResult()> parseInput,
                                SmallVectorImpl<Type> &results,
                                FuncTypeFlags &flags, bool resultsOptional) {
  if (failed(parser.parseOptionalLParen()))
    return std::nullopt;
  // An immediate `)` is tested first because the callback would fail on an empty list.
  if (failed(parser.parseOptionalRParen())) {
    if (parser.parseCommaSeparatedList(parseInput) || parser.parseRParen())
      return failure();
  }
  // Whatever the caller had in `flags` is discarded once the inputs are read.
  flags = FuncTypeFlags::None;
  // Flags are joined by `|`: for `throws|async` the first pass sets one flag and finds a bar, the
  // second adds the other and stops. With no flags, the first pass matches nothing, finds no bar
  // and leaves.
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
  // With resultsOptional a missing arrow means no results; otherwise the arrow is required and an
  // empty list is spelled `-> ()`.
  if (resultsOptional)
    return parser.parseOptionalArrowTypeList(results);
  return parser.parseArrowTypeList(results);
}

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
        // Both vectors grow together, after the type and its convention have been read, so
        // conventions[i] belongs to inputs[i].
        inputs.push_back(type);
        conventions.push_back(convention);
        return success();
      },
      results, flags, /*resultsOptional=*/false);
}

OptionalParseResult V::ZADO::parseFunctionSignatureType(AsmParser &parser,
                                                        Type &result) {
  // Kept from before the signature, so that a complaint from the checked construction points at
  // the start of the type.
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<Type> inputs, results;
  SmallVector<uint32_t> conventions;
  FuncTypeFlags flags = FuncTypeFlags::None;
  OptionalParseResult parsed =
      parseSignatureWithConventions(parser, inputs, conventions, results, flags);
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  PogListAttr pogList;
  if (parseOptionalArgDescriptions(parser, pogList))
    return failure();
  auto functionType = parser.getBuilder().getFunctionType(inputs, results);
  // The checked form reports invalid combinations as parse errors and yields a null type, which
  // the return below turns into failure. Metadata is left empty: types carrying it are printed
  // through their own interface in printZADOType, not in this syntax.
  result = FuncType::getChecked([&] { return parser.emitError(loc); },
                                functionType, conventions, flags,
                                /*metadata=*/{}, pogList);
  return success(bool(result));
}

// Without the `args` keyword this succeeds and leaves pogList as the caller set it, null in
// parseFunctionSignatureType.
ParseResult V::ZADO::parseOptionalArgDescriptions(AsmParser &parser,
                                                  PogListAttr &pogList) {
  if (failed(parser.parseOptionalKeyword("args")))
    return success();
  return parser.parseCustomAttributeWithFallback(pogList, Type());
}

void V::ZADO::printOptionalArgDescriptions(AsmPrinter &printer,
                                           PogListAttr pogList) {
  // A null list and the empty list both print as nothing, which keeps signatures without
  // descriptions short.
  if (!pogList || pogList == PogListAttr::getEmpty(pogList.getContext()))
    return;
  printer << " args ";
  printer.printStrippedAttrOrType(pogList);
}

// Accepts `<params> body` or a bare signature, which becomes a generator with no parameters. After
// `<` the form is settled and every problem is a failure; without it, a missing `(` gives no
// value, so that the caller can try other types.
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
    // The signature must be tried before the general type parser. That one would come back to this
    // function for `(`, and `<T>(i32) -> i32` would then hold a parameterless generator around the
    // function type instead of the function type itself.
    OptionalParseResult parsed = parseFunctionSignatureType(parser, resultType);
    if (!parsed.has_value())
      parsed = parseOptionalZADOType(parser, resultType);
    if (!parsed.has_value()) {
      TypedAttr value;
      if (parseTypeValueExpr(parser, value))
        return failure();
      // A body that is no type is read as an expression and wrapped as a parameter type;
      // printGeneratorPrettyType unwraps it again.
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

OptionalParseResult V::ZADO::parseOptionalZADOType(AsmParser &parser,
                                                   Type &result) {
  ZADODialect *dialect = getZADODialect(parser.getContext());
  // At most one registered key can equal the current word, so the order of the table does not
  // matter. Once a keyword matches, its parser has the last word: a null type is a failure and no
  // other form is tried.
  for (const auto &entry : dialect->getPrettyTypeParsers()) {
    if (failed(parser.parseOptionalKeyword(entry.getKey())))
      continue;
    result = entry.getValue()(parser);
    return success(bool(result));
  }
  // A symbol reference where a type is expected names a type of the dialect
  // that installed the hook (a lit struct).
  if (const auto &hook = dialect->getTypeFromAttrHook()) {
    // Restricting the attribute to a symbol reference makes other tokens come back as no value
    // with nothing consumed, so the forms below still get their turn.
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
  // This has to come before MLIR's own parser, which also accepts `(i32) -> i32` and would build a
  // builtin function type from it.
  OptionalParseResult parsed = parseGeneratorPrettyType(parser, result);
  if (parsed.has_value())
    return parsed;
  return parser.parseOptionalType(result);
}

void V::ZADO::printResultTypes(AsmPrinter &printer, ArrayRef<Type> results) {
  printer << " -> ";
  // A single result goes without parentheses unless it is a builtin function type. Such a type
  // starts with `(` itself, and `-> (i32) -> i32` would be read as a result list holding i32. No
  // results print as `-> ()`.
  if (results.size() == 1 && !isa<FunctionType>(results[0])) {
    printer.printType(results[0]);
    return;
  }
  printer << '(';
  llvm::interleaveComma(results, printer,
                        [&](Type t) { printer.printType(t); });
  printer << ')';
}

// Counterpart of parseFunctionSignature: inputs are printed by index through the callback, and
// resultsOnlyWhenPresent matches resultsOptional. Leaving out the arrow suits text read with that
// option; the other mode of the parser insists on it.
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
    // Guards against a stray space when the set flags have no text.
    if (!text.empty())
      printer << ' ' << text;
  }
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
        // The convention list may be shorter than the inputs; inputs beyond its end are printed
        // without one.
        if (index < conventions.size())
          printArgConvention(printer, conventions[index]);
      },
      functionType, type.getFlags(), /*resultsOnlyWhenPresent=*/false);
  printOptionalArgDescriptions(printer, type.getPogList());
}

// Requires a FuncType, since the cast asserts. Unlike printZADOType it does not consult the type's
// metadata, alias or registered printer.
void V::ZADO::printFuncTypeSignatureOnly(AsmPrinter &printer, Type type) {
  printFuncTypeSignature(printer, cast<FuncType>(type));
}

void V::ZADO::printGeneratorPrettyType(AsmPrinter &printer,
                                       GeneratorType type) {
  // A generator with its own list of descriptions is handed over entirely, before any of the
  // generic spelling is written.
  if (PogListAttr pogs = type.getPogList())
    return printLitGeneratorType(printer, pogs, type);
  // The angle brackets are left out just for a parameterless generator over a function type. One
  // over i32 prints as `<>i32`, because plain `i32` would read back as the integer type and lose
  // the generator.
  if (!type.getInputParams().empty() ||
      !isa<FuncType>(type.getResultType())) {
    printer << '<';
    llvm::interleaveComma(type.getInputParams(), printer,
                          [&](Type t) { printTypeOrTypeParam(printer, t); });
    printer << '>';
  }
  if (auto param = dyn_cast<ParamType>(type.getResultType()))
    printTypeValueExpr(printer, param.getParam());
  else
    printZADOType(printer, type.getResultType());
}

// Goes from the most specific spelling to the most general: an alias, the printer registered for
// the type, function and generator syntax, then MLIR's form. Each step returns once it has
// printed, so a type is written once.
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

ParseResult V::ZADO::parseTypeOrTypeParam(AsmParser &parser, Type &result) {
  // An expression is tried solely when no type begins here. A type that started and failed stays a
  // failure, since its input is already consumed.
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
  // Prints the bare expression, which parseTypeOrTypeParam wraps in a parameter type again.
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
  // The short form is one type; the long form is `[value, sugared]`. Once the bracket is consumed,
  // a missing type is an error instead of "no value", because the caller could no longer try
  // something else.
  bool longForm = succeeded(parser.parseOptionalLSquare());
  Type value;
  OptionalParseResult parsed = parseOptionalZADOType(parser, value);
  if (!parsed.has_value()) {
    if (!longForm)
      return std::nullopt;
    return parser.emitError(parser.getCurrentLocation(), "expected a type");
  }
  if (failed(*parsed))
    return failure();
  // Without a second type the value serves as its own sugared form, so `T` and `[T]` give the same
  // result.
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

// Returns false with nothing written when the value is not a type value, which leaves the caller
// free to print it another way.
bool V::ZADO::printTypeParamValue(AsmPrinter &printer, TypedAttr value) {
  auto param = dyn_cast<TypeParamAttr>(value);
  if (!param)
    return false;
  if (succeeded(printer.printAlias(param)))
    return true;
  // Types are unique within a context, so this compares identities. The bracketed form appears
  // when the two differ, even if they denote the same type under different sugar.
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

// The unbracketed counterpart of parseTypeParamValue, with the first type required. Any comma
// after it is taken as the start of the sugared type, so a pair cannot be followed by further
// comma-separated items unless both types are written.
ParseResult V::ZADO::parseTypeValuePair(AsmParser &parser, Type &value,
                                        Type &sugaredValue) {
  OptionalParseResult parsed = parseOptionalZADOType(parser, value);
  if (!parsed.has_value())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a type value");
  if (failed(*parsed))
    return failure();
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
  // The second type is written when it adds something; parseTypeValuePair fills it in from the
  // first when it is absent.
  if (sugaredValue != value) {
    printer << ", ";
    printZADOType(printer, sugaredValue);
  }
}
