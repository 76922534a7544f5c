//===- ZADOSignatureSyntax.cpp - Signatures, declarations, symbol lists ---===//
//
// The pieces of zado syntax that operations and attributes share around
// signatures: required signature and generator forms, parameter declarations
// and their lists, type lists, the signature directive of generator
// operations, memory symbol lists and regions with entry arguments. They sit
// beside the parameter-expression syntax and use it for every value inside.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOCallChecks.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Required signature and generator forms
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseInputConvention(AsmParser &parser,
                                          uint32_t &convention) {
  // Hands straight over to the general convention parser, as the printer below does to its
  // counterpart, so signatures of types and of operations spell conventions the same way.
  return parseArgConvention(parser, convention);
}

void V::ZADO::printInputConvention(AsmPrinter &printer, uint32_t convention) {
  printArgConvention(printer, convention);
}

/// A `TypeT` in its pretty form, read by \p parsePretty, or written in full;
/// \p expectedBegin when neither stands there, \p expectedKind for a type of
/// another kind.
template <typename TypeT>
static ParseResult parsePrettyOrFullType(
    AsmParser &parser, Type &result,
    function_ref<OptionalParseResult(AsmParser &, Type &)> parsePretty,
    StringRef expectedBegin, StringRef expectedKind) {
  // The pretty form is tried first. Once its reader returns a value, that outcome is final, even a
  // failure: input may have been consumed, so the full form is not tried after it.
  OptionalParseResult parsed = parsePretty(parser, result);
  if (parsed.has_value())
    return *parsed;
  // Taken before the type is read, so that both messages point at its beginning and not at what
  // follows it.
  SMLoc loc = parser.getCurrentLocation();
  Type type;
  OptionalParseResult any = parser.parseOptionalType(type);
  if (!any.has_value())
    return parser.emitError(loc, expectedBegin);
  // The type parser started on a type and failed, so the failure is passed on without a second
  // message about what was expected.
  if (failed(*any))
    return failure();
  if (!isa<TypeT>(type))
    return parser.emitError(loc, expectedKind);
  result = type;
  return success();
}

ParseResult V::ZADO::parseSignatureType(AsmParser &parser, Type &result) {
  // Only a FuncType is accepted when the type is written in full; another type that parses
  // correctly still ends in the second message.
  return parsePrettyOrFullType<FuncType>(
      parser, result, parseFunctionSignatureType,
      "expected '<' or '(' to begin a signature", "expected a signature type");
}

ParseResult V::ZADO::parseGeneratorType(AsmParser &parser, Type &result) {
  return parsePrettyOrFullType<GeneratorType>(
      parser, result, parseGeneratorPrettyType,
      "expected '<' to begin a generator", "expected a generator type");
}

ParseResult V::ZADO::parseCalleeGeneratorType(AsmParser &parser,
                                              FuncType &funcType,
                                              GeneratorType &generator) {
  Type type;
  if (parseGeneratorType(parser, type))
    return failure();
  auto parsed = dyn_cast<GeneratorType>(type);
  if (!parsed || !parsed.isFuncTypeGenerator())
    return failure();
  // The outputs are assigned only after the check, so a failed parse leaves the caller's variables
  // as they were. The cast relies on isFuncTypeGenerator having confirmed that the generator
  // produces a function type.
  generator = parsed;
  funcType = cast<FuncType>(parsed.getResultType());
  return success();
}

void V::ZADO::printCalleeGeneratorType(AsmPrinter &printer, FuncType funcType,
                                       GeneratorType generator) {
  // A pog list carries names, markers and defaults that the plain signature has no room for, so
  // such a generator takes the longer form. The generator may be null here, in which case the
  // signature is printed from funcType alone.
  if (generator && generator.getPogList())
    return printLitGeneratorType(printer, generator.getPogList(), generator);
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  printFunctionSignature(
      printer,
      [&](unsigned index) {
        printer.printType(funcType.getInputs()[index]);
        // The convention array can be shorter than the inputs; an input past its end prints just
        // its type.
        if (index < conventions.size())
          printInputConvention(printer, conventions[index]);
      },
      funcType.getFunctionType(), funcType.getFlags(),
      /*resultsOnlyWhenPresent=*/false);
  printOptionalArgDescriptions(printer, funcType.getPogList());
}

// The argument and result types come from functionType, while conventions, flags and argument
// descriptions come from the generator. Both must therefore describe the same arguments in the
// same order. Unlike printCalleeGeneratorType, this needs a generator that is not null.
void V::ZADO::printCallGeneratorType(AsmPrinter &printer,
                                     FunctionType functionType,
                                     GeneratorType generator) {
  if (PogListAttr pogs = generator.getPogList())
    return printLitGeneratorType(printer, pogs, generator);
  if (!generator.getInputParams().empty()) {
    printer << '<';
    llvm::interleaveComma(generator.getInputParams(), printer,
                          [&](Type t) { printTypeOrTypeParam(printer, t); });
    printer << '>';
  }
  // The cast requires a generator whose result is a function type, which the caller has to ensure.
  auto funcType = cast<FuncType>(generator.getResultType());
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  printFunctionSignature(
      printer,
      [&](unsigned index) {
        printer.printType(functionType.getInput(index));
        if (index < conventions.size())
          printInputConvention(printer, conventions[index]);
      },
      functionType, funcType.getFlags(), /*resultsOnlyWhenPresent=*/false);
  printOptionalArgDescriptions(printer, funcType.getPogList());
}

GeneratorType V::ZADO::parseGeneratorTypeInBrackets(AsmParser &parser) {
  Type type;
  // A null generator is the only sign of failure that the caller gets, so the return value must be
  // tested before use.
  if (parser.parseLess() || parseGeneratorType(parser, type) ||
      parser.parseGreater())
    return {};
  return cast<GeneratorType>(type);
}

void V::ZADO::printGeneratorTypeInBrackets(AsmPrinter &printer,
                                           GeneratorType generator) {
  printer << '<';
  printGeneratorPrettyType(printer, generator);
  printer << '>';
}

bool V::ZADO::checkGeneratorsMatch(GeneratorType use, GeneratorType callee,
                                   StringRef prefix, Location useLoc,
                                   StringRef calleeName, Location calleeLoc) {
  // Compares the generator's input parameters first, and a mismatch there ends the check before
  // the function types are looked at. Both locations are passed along for the messages.
  if (!verifyCalleeTypeList(use.getInputParams(), callee.getInputParams(),
                            prefix, useLoc, calleeName, calleeLoc,
                            "input parameter", "type"))
    return false;
  auto useFunc = dyn_cast<FuncType>(use.getGeneratedType());
  auto calleeFunc = dyn_cast<FuncType>(callee.getGeneratedType());
  // Only function types have a signature comparison to make.
  if (!useFunc || !calleeFunc)
    return true;
  return verifyCalleeFuncType(prefix, useFunc, useLoc, calleeName, calleeFunc,
                              calleeLoc);
}

//===----------------------------------------------------------------------===//
// Parameter declarations
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseOptionalColonIndexType(AsmParser &parser,
                                                 Type &result) {
  // There are three outcomes: a failure while reading the annotation, an annotation that was read
  // into result, and no annotation at all. Only the last one falls back to the index type.
  FailureOr<bool> annotated = parseOptionalColonType(parser, result);
  if (failed(annotated))
    return failure();
  if (!*annotated)
    result = IndexType::get(parser.getContext());
  return success();
}

ParseResult V::ZADO::parseParamDecl(AsmParser &parser, ParamDeclAttr &result) {
  StringAttr name;
  Type type;
  if (parseStringOrKeywordAttr(parser, name) ||
      parseOptionalColonIndexType(parser, type))
    return failure();
  // Name and type are both settled here, so a successful parse yields a complete declaration; on
  // failure result is not assigned.
  result = ParamDeclAttr::get(parser.getContext(), name, type);
  return success();
}

void V::ZADO::printParamDecl(AsmPrinter &printer, ParamDeclAttr decl) {
  printIdentifierOrString(printer, decl.getName(), /*typeLike=*/false);
  // The index type is what the parser fills in when no type is written, so it is left out. A
  // declaration n of index type prints as "n", and one of another type as "n: " followed by that
  // type.
  if (isa<IndexType>(decl.getType()))
    return;
  printer << ": ";
  printZADOType(printer, decl.getType());
}

ParseResult
V::ZADO::parseParamDecls(AsmParser &parser,
                         SmallVectorImpl<ParamDeclAttr> &decls,
                         ParamDeclElementParser parseElement) {
  return parser.parseCommaSeparatedList([&]() -> ParseResult {
    ParamDeclAttr decl;
    // The element parser is optional. When present it replaces the plain declaration syntax
    // entirely, which is how markers and metadata get into the list.
    if (parseElement ? parseElement(parser, decl) : parseParamDecl(parser, decl))
      return failure();
    // An element parser may read elements that declare nothing (markers).
    if (decl)
      decls.push_back(decl);
    return success();
  });
}

void V::ZADO::printParamDecls(AsmPrinter &printer,
                              ArrayRef<ParamDeclAttr> decls,
                              ParamDeclElementPrinter printElement) {
  llvm::interleave(
      decls, printer,
      [&](ParamDeclAttr decl) {
        // Mirrors the parser: a custom element printer takes over the whole element, and the
        // separators stay here.
        printElement ? printElement(printer, decl) : printParamDecl(printer, decl);
      },
      ", ");
}

ParseResult V::ZADO::parseParamDeclList(AsmParser &parser,
                                        ParamDeclArrayAttr &result,
                                        ParamDeclElementParser parseElement) {
  SmallVector<ParamDeclAttr> decls;
  // "()" is the empty list; the parentheses belong to no other form.
  if (succeeded(parser.parseOptionalLParen())) {
    // Only the closing parenthesis may follow, so declarations cannot be written inside
    // parentheses.
    if (parser.parseRParen())
      return failure();
  } else if (parseParamDecls(parser, decls, parseElement)) {
    return failure();
  }
  result = ParamDeclArrayAttr::get(parser.getContext(), decls);
  return success();
}

void V::ZADO::printParamDeclList(AsmPrinter &printer, ParamDeclArrayAttr list,
                                 ParamDeclElementPrinter printElement) {
  // A null list is treated like an empty one, and both print the form that parseParamDeclList
  // reads as no declarations. Printing nothing would not do, because the other branch of that
  // parser requires an element.
  if (!list || list.getValue().empty()) {
    printer << "()";
    return;
  }
  printParamDecls(printer, list.getValue(), printElement);
}

ParseResult V::ZADO::parseGeneratorParamDecls(
    AsmParser &parser, ParamDeclArrayAttr &inputs, ParamDeclArrayAttr &results,
    ParamDeclElementParser parseElement) {
  MLIRContext *context = parser.getContext();
  // Both lists start as empty attributes and not null ones, so the early return below and a list
  // without an arrow still leave the caller with valid values.
  inputs = results = ParamDeclArrayAttr::get(context, {});
  // A missing list and an empty pair of brackets mean the same. The second test runs only once the
  // opening bracket has been consumed.
  if (failed(parser.parseOptionalLess()) ||
      succeeded(parser.parseOptionalGreater()))
    return success();
  if (parseParamDeclList(parser, inputs, parseElement))
    return failure();
  // The same element parser handles the results, so a parser that keeps state sees the inputs
  // first and then the results.
  if (succeeded(parser.parseOptionalArrow()) &&
      parseParamDeclList(parser, results, parseElement))
    return failure();
  return parser.parseGreater();
}

void V::ZADO::printGeneratorParamDecls(AsmPrinter &printer,
                                       ParamDeclArrayAttr inputs,
                                       ParamDeclArrayAttr results,
                                       ParamDeclElementPrinter printElement) {
  bool noInputs = !inputs || inputs.getValue().empty();
  bool noResults = !results || results.getValue().empty();
  // With nothing on either side the brackets are dropped too, and the parser takes their absence
  // as two empty lists.
  if (noInputs && noResults)
    return;
  printer << '<';
  // Inputs are printed even when empty, because the arrow needs a left side: no inputs and one
  // result r give "() -> r" inside the brackets.
  printParamDeclList(printer, inputs, printElement);
  if (!noResults) {
    printer << " -> ";
    printParamDeclList(printer, results, printElement);
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Type lists
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseZADOTypeList(AsmParser &parser,
                                       SmallVectorImpl<Type> &types,
                                       TypeElementParser parseElement) {
  // On either early return the caller's vector stays as it was; types are only ever added to it.
  if (failed(parser.parseOptionalLess()) ||
      succeeded(parser.parseOptionalGreater()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        Type type;
        if (parseElement ? parseElement(parser, type)
                         : parseRequiredZADOType(parser, type))
          return failure();
        // The type is stored even if it is null. A custom element parser can use that for elements
        // that are no types, as parseFuncSignature does, and must then filter the result itself.
        types.push_back(type);
        return success();
      }))
    return failure();
  return parser.parseGreater();
}

void V::ZADO::printZADOTypeList(AsmPrinter &printer, ArrayRef<Type> types,
                                TypeElementPrinter printElement) {
  // Nothing is printed for an empty list, which the parser accepts as such.
  if (types.empty())
    return;
  printer << '<';
  llvm::interleaveComma(types, printer, [&](Type type) {
    printElement ? printElement(printer, type) : printZADOType(printer, type);
  });
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Signature directive of generator operations
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseGeneratorOpSignature(
    OpAsmParser &parser, ParamDeclArrayAttr &decls,
    ParamDeclArrayAttr &resultDecls,
    SmallVectorImpl<OpAsmParser::Argument> &arguments,
    FunctionType &functionType, GeneratorType &generator,
    ParamDeclElementParser parseElement) {
  // Remembers where the signature begins, because the generator is built only after the whole of
  // it has been read and its errors are reported at this point.
  SMLoc loc = parser.getCurrentLocation();
  if (parseGeneratorParamDecls(parser, decls, resultDecls, parseElement))
    return failure();
  SmallVector<Type> inputs, results;
  SmallVector<uint32_t> conventions;
  FuncTypeFlags flags = FuncTypeFlags::None;
  auto parseInput = [&]() -> ParseResult {
    OpAsmParser::Argument argument;
    // Reads a named argument with its type. No value means that no argument name stands here and
    // nothing was consumed, so a bare type can be tried next.
    OptionalParseResult parsed = parser.parseOptionalArgument(
        argument, /*allowType=*/true, /*allowAttrs=*/false);
    if (parsed.has_value()) {
      if (failed(*parsed))
        return failure();
    } else {
      // A type alone, as a declaration without a body writes its inputs.
      argument.ssaName.location = parser.getCurrentLocation();
      if (parser.parseType(argument.type))
        return failure();
    }
    uint32_t convention = 0;
    if (parseInputConvention(parser, convention))
      return failure();
    // The three vectors grow together, so one index selects the type, the convention and the
    // argument of the same input.
    inputs.push_back(argument.type);
    conventions.push_back(convention);
    arguments.push_back(argument);
    return success();
  };
  PogListAttr argDescriptions;
  // The results may be left out, which matches the printer: it writes them only when there are
  // some. The descriptions of the arguments come last, after the complete signature.
  if (parseRequiredFunctionSignature(parser, parseInput, results, flags,
                                     /*resultsOptional=*/true) ||
      parseOptionalArgDescriptions(parser, argDescriptions))
    return failure();
  functionType = parser.getBuilder().getFunctionType(inputs, results);
  // The function type keeps the types as the declarations name them, while the generator is
  // derived from it and the declarations. Both are returned, because printing needs the first and
  // the operation's type the second.
  generator = GeneratorType::getFuncGeneratorFromDecls(
      decls.getValue(), functionType, conventions, flags, {}, {},
      [&] { return parser.emitError(loc); }, argDescriptions);
  // A null generator means that it could not be built from these parts, and it is turned into a
  // parse failure here.
  return success(bool(generator));
}

void V::ZADO::printGeneratorOpSignature(OpAsmPrinter &printer, Operation *op,
                                        ParamDeclArrayAttr decls,
                                        GeneratorType generator,
                                        FunctionType functionType,
                                        ParamDeclElementPrinter printElement) {
  // The result list is always passed as empty, so no arrow is printed between the generator
  // brackets.
  printGeneratorParamDecls(printer, decls,
                           ParamDeclArrayAttr::get(op->getContext(), {}),
                           printElement);
  auto funcType = cast<FuncType>(generator.getResultType());
  // The types are written as the declarations name them; the generator holds
  // them by position.
  if (!functionType)
    functionType = funcType.getFunctionType();
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  // An operation may have no region at all, or one without blocks. Both count as a declaration and
  // print bare types, the form that parseInput accepts when no argument name is found.
  Region *body = op->getNumRegions() ? &op->getRegion(0) : nullptr;
  bool hasBody = body && !body->empty();
  printFunctionSignature(
      printer,
      [&](unsigned index) {
        // With a body, names and types are taken from its entry block, so the signature introduces
        // the same values that the body uses. An input beyond the block's arguments falls back to
        // the type in functionType.
        if (hasBody && index < body->getNumArguments())
          printer.printRegionArgument(body->getArgument(index));
        else
          printer.printType(functionType.getInput(index));
        if (index < conventions.size())
          printInputConvention(printer, conventions[index]);
      },
      functionType, funcType.getFlags(),
      /*resultsOnlyWhenPresent=*/true);
  printOptionalArgDescriptions(printer, funcType.getPogList());
}

ParseResult V::ZADO::parseFuncArgument(
    OpAsmParser &parser, SmallVectorImpl<OpAsmParser::Argument> &arguments,
    SmallVectorImpl<uint32_t> &conventions, SmallVectorImpl<Type> &types) {
  // The entry is appended first and filled in place. The reference stays valid because nothing
  // else is added to the vector before its last use below. After a failure the incomplete entry
  // remains.
  OpAsmParser::Argument &argument = arguments.emplace_back();
  OptionalParseResult named = parser.parseOptionalArgument(
      argument, /*allowType=*/true, /*allowAttrs=*/false);
  // With a name, the result of the argument parse decides; without one, a bare type must follow.
  if (named.has_value() ? failed(*named) : failed(parser.parseType(argument.type)))
    return failure();
  uint32_t &convention = conventions.emplace_back(0);
  if (parseArgConvention(parser, convention))
    return failure();
  // Types are appended last, so on success the three vectors have grown by one entry and share
  // their indices.
  types.push_back(argument.type);
  return success();
}

void V::ZADO::printFuncArgument(OpAsmPrinter &printer, Block *entry,
                                FuncType funcType, unsigned index) {
  // A null entry block stands for a function without a body, of which only the types can be shown.
  // Otherwise index must be within the block's arguments, as it is not checked here.
  if (entry)
    printer.printRegionArgument(entry->getArgument(index));
  else
    printer.printType(funcType.getInputs()[index]);
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  if (index < conventions.size())
    printArgConvention(printer, conventions[index]);
}

//===----------------------------------------------------------------------===//
// Memory symbol lists
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseMemSymbolList(AsmParser &parser,
                                        MemSymbolList &list) {
  SmallVector<MemSymbolEntry, 3> entries;
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        MemSymbolEntry entry;
        SymbolRefAttr symbol;
        // A symbol reference is tried first, since only that form is followed by a list of
        // parameter values. An entry thus ends up with a symbol and its values, or with a plain
        // attribute in value, but not with both.
        OptionalParseResult parsed =
            parser.parseOptionalAttribute(symbol, Type());
        if (parsed.has_value()) {
          if (failed(*parsed))
            return failure();
          SmallVector<TypedAttr> values;
          if (parseParamValueList(parser, values))
            return failure();
          entry.symbol = symbol;
          entry.values = ParameterExprArrayAttr::get(parser.getContext(), values);
        } else if (parser.parseAttribute(entry.value)) {
          return failure();
        }
        entries.push_back(entry);
        return success();
      }))
    return failure();
  // The keyword follows the whole list and not one of its entries, and its absence is no error.
  list.moveKeyword = succeeded(parser.parseOptionalKeyword("move"));
  // The count is checked after reading, since the meaning of an entry depends on how many there
  // are: two are move and del, three are copy, move and del.
  if (entries.size() != 2 && entries.size() != 3)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected 2 or 3 symbols");
  if (entries.size() == 3)
    list.copy = entries[0];
  // Counting from the end covers both lengths. With three entries move is index 1, with two it is
  // index 0, and del is the last in either case. With two, copy keeps the value it had.
  list.move = entries[entries.size() - 2];
  list.del = entries.back();
  return success();
}

SymbolConstantAttr
V::ZADO::buildMemSymbol(Type valueType, SymbolRefAttr symbol,
                        ArrayRef<TypedAttr> values, const uint32_t *conventions,
                        unsigned numConventions, bool twoArguments,
                        function_ref<InFlightDiagnostic()> emitError) {
  MLIRContext *context = valueType.getContext();
  // The inputs are one or two arguments of the same value type, and the function returns none. For
  // a value type T with two arguments the signature is (T, T) to none, so the caller must supply
  // as many conventions as there are inputs.
  SmallVector<Type, 2> inputs(twoArguments ? 2 : 1, valueType);
  auto functionType =
      FunctionType::get(context, inputs, {V::ZADO::NoneType::get(context)});
  // The conventions pass the value in memory, which a value type that is no
  // pointer cannot be.
  FuncType funcType = FuncType::getChecked(
      emitError, functionType, ArrayRef<uint32_t>(conventions, numConventions),
      FuncTypeFlags::None);
  // The checked builder has already reported the problem through emitError, so a null result only
  // passes the failure on.
  if (!funcType)
    return {};
  // The generator has no input parameters of its own; the parameter values are attached to the
  // symbol constant instead. The conventions are taken back from the function type that was just
  // checked.
  auto generator = cast<FuncTypeGeneratorType>(GeneratorType::getForFuncType(
      {}, functionType, funcType.getArgConventions(), FuncTypeFlags::None, {},
      {}, {}));
  return SymbolConstantAttr::get(context, symbol, values, generator);
}

MemSymbolTripleAttr
V::ZADO::buildMemSymbolTriple(MLIRContext *context, const MemSymbolList &list,
                              Type valueType,
                              function_ref<InFlightDiagnostic()> emitError) {
  constexpr uint32_t readMem = uint32_t(ArgConvention::read_mem);
  constexpr uint32_t ownedInMem = uint32_t(ArgConvention::owned_in_mem);
  constexpr uint32_t byrefResult = uint32_t(ArgConvention::byref_result);
  // The first argument is the source and the second the destination, written through byref_result.
  // Copy only reads its source, while move takes ownership of it. Del has a single argument, which
  // it owns.
  const uint32_t copyConventions[] = {readMem, byrefResult};
  const uint32_t moveConventions[] = {ownedInMem, byrefResult};
  const uint32_t delConventions[] = {ownedInMem};
  bool failed = false;
  auto build = [&](const MemSymbolEntry &entry, const uint32_t *conventions,
                   unsigned count) -> TypedAttr {
    // A plain attribute is passed through unchanged, and an omitted copy has a null value here and
    // so stays null. After a first failure the later entries are skipped, so one unsuitable value
    // type is not reported several times.
    if (!entry.symbol || failed)
      return entry.value;
    SymbolConstantAttr symbol = buildMemSymbol(
        valueType, entry.symbol,
        entry.values ? entry.values.getValue() : ArrayRef<TypedAttr>(),
        conventions, count, /*twoArguments=*/count == 2, emitError);
    // The flag is shared by the three calls below, which therefore have to run one after another
    // before it is tested.
    failed = !symbol;
    return symbol;
  };
  TypedAttr copy = build(list.copy, copyConventions, 2);
  TypedAttr move = build(list.move, moveConventions, 2);
  TypedAttr del = build(list.del, delConventions, 1);
  if (failed)
    return {};
  // The keyword is stored by presence alone: a unit attribute when it was written and a null one
  // otherwise.
  return MemSymbolTripleAttr::get(
      context, copy, move, del,
      list.moveKeyword ? UnitAttr::get(context) : UnitAttr());
}

void V::ZADO::printMemSymbol(AsmPrinter &printer, TypedAttr symbol,
                             MemSymbolValuesPrinter printValues) {
  // The symbol must not be null, since dyn_cast does not accept that; printMemSymbolList tests its
  // entries before calling this.
  auto constant = dyn_cast<SymbolConstantAttr>(symbol);
  if (!constant) {
    printer.printAttribute(symbol);
    return;
  }
  // Only the reference and the parameter values are written. The signature can be left out because
  // buildMemSymbol constructs it again from the value type and the role of the entry.
  printer.printAttribute(constant.getSymbol());
  if (printValues)
    printValues(printer, constant);
  else
    printParamValueList(printer, constant.getParamValues());
}

void V::ZADO::printMemSymbolList(AsmPrinter &printer, TypedAttr copy,
                                 TypedAttr move, TypedAttr del,
                                 MemSymbolValuesPrinter printValues) {
  // Copy is the optional entry, so its separator is written along with it. Without copy the output
  // has two entries, which the parser reads as move and del. The move keyword is not printed here
  // and is left to the caller.
  if (copy) {
    printMemSymbol(printer, copy, printValues);
    printer << ", ";
  }
  if (move) {
    printMemSymbol(printer, move, printValues);
    printer << ", ";
  }
  if (del)
    printMemSymbol(printer, del, printValues);
}

//===----------------------------------------------------------------------===//
// Nested functions: a signature with its body
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseSignatureAndBody(OpAsmParser &parser,
                                           ParamDeclArrayAttr &inputParams,
                                           TypeAttr &functionType,
                                           TypeAttr &funcTypeGenerator,
                                           InlineLevelAttr &inlineLevel,
                                           Region &body) {
  SmallVector<OpAsmParser::Argument> arguments;
  ParamDeclArrayAttr resultDecls;
  FunctionType signature;
  GeneratorType generator;
  // The signature has to come first: it collects the arguments that the region parser needs in
  // order to define the names used in the body.
  if (parseGeneratorOpSignature(parser, inputParams, resultDecls, arguments,
                                signature, generator) ||
      parseInlineLevel(parser, inlineLevel))
    return failure();
  SMLoc bodyLoc = parser.getCurrentLocation();
  // The arguments from the signature become those of the entry block, so the body does not declare
  // them again.
  if (parser.parseRegion(body, arguments, /*enableNameShadowing=*/false))
    return failure();
  // The shared signature syntax accepts result parameters, but a nested function has none. They
  // are rejected once the body has been read, with the message placed at the body's start.
  if (!resultDecls.getValue().empty())
    return parser.emitError(bodyLoc, "invalid result parameters");
  functionType = TypeAttr::get(signature);
  funcTypeGenerator = TypeAttr::get(generator);
  return success();
}

void V::ZADO::printSignatureAndBody(OpAsmPrinter &printer, Operation *op,
                                    ParamDeclArrayAttr inputParams,
                                    FunctionType functionType,
                                    GeneratorType funcTypeGenerator,
                                    InlineLevelAttr inlineLevel, Region &body) {
  // No custom element printer is passed, so the parameters take the plain declaration form that
  // parseSignatureAndBody reads.
  printGeneratorOpSignature(printer, op, inputParams, funcTypeGenerator,
                            functionType);
  printInlineLevel(printer, inlineLevel);
  printer << ' ';
  // The entry block's arguments are suppressed because the signature has already introduced them;
  // printing them again would give a form that the parser above does not expect. Terminators are
  // kept in the output.
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

ParseResult V::ZADO::parseFuncTypeGeneratorType(AsmParser &parser,
                                                Type &result) {
  SMLoc loc = parser.getCurrentLocation();
  if (parseRequiredZADOType(parser, result))
    return failure();
  // The type has already parsed correctly, so this only tests its kind; the message is placed at
  // its beginning through the location saved above.
  if (!GeneratorType::isFuncTypeGenerator(result))
    return parser.emitError(loc, "wrong ZADO type");
  return success();
}

ParseResult V::ZADO::parseTypedParamExprList(AsmParser &parser,
                                             ArrayRef<Type> types,
                                             SmallVectorImpl<TypedAttr> &values) {
  // Reads exactly one expression for each type, with the type at the same position guiding it.
  // Three types take three expressions and two commas. With no types nothing is consumed, not even
  // a comma that follows.
  for (auto [i, type] : llvm::enumerate(types)) {
    if (i != 0 && parser.parseComma())
      return failure();
    // The slot is appended before its expression is read, so after a failure the last entry may be
    // unset and the list should not be used.
    if (parseParamExpr(parser, values.emplace_back(), type))
      return failure();
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Regions with entry arguments
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseRegionWithEntryArgs(OpAsmParser &parser,
                                              Region &region) {
  SmallVector<OpAsmParser::Argument> arguments;
  // The parentheses are optional, and without them the region simply has no entry arguments.
  // Inside them an argument carries its type, which the region parser needs to create the block.
  if (parser.parseArgumentList(arguments, OpAsmParser::Delimiter::OptionalParen,
                               /*allowType=*/true, /*allowAttrs=*/false))
    return failure();
  return parser.parseRegion(region, arguments, /*enableNameShadowing=*/false);
}

void V::ZADO::printRegionWithEntryArgs(OpAsmPrinter &printer, Operation *,
                                       Region &region) {
  // Parentheses are written only when there is something to put in them, which the parser allows.
  // A region without blocks has no entry arguments either.
  if (!region.empty() && region.getNumArguments() != 0) {
    printer << '(';
    llvm::interleaveComma(region.getArguments(), printer,
                          [&](BlockArgument argument) {
                            printer.printRegionArgument(argument);
                          });
    printer << ") ";
  }
  // The entry arguments were printed in the parentheses above, so they are not repeated as a block
  // header. The printer is also told not to show an empty block.
  printer.printRegion(region, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
}
