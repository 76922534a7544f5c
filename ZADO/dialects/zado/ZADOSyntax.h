//===- ZADOSyntax.h - Parameter-expression and type-entry syntax ----------===//
//
// The shared textual syntax of compile-time parameter values and of types
// inside zado syntax. The zado, lit and pop dialects read and write their
// attributes, types and operations through these functions, so that one
// expression has one spelling everywhere.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSYNTAX_H
#define ZADO_DIALECTS_ZADO_ZADOSYNTAX_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOText.h"

namespace V::ZADO {

class InlineLevelAttr;

//===----------------------------------------------------------------------===//
// Bracketed lists
//===----------------------------------------------------------------------===//

/// "[" ( "]" | element {"," element} "]" ), reporting `failMessage` after an
/// element that does not read.
template <typename ElementFn>
inline ::mlir::ParseResult
parseBracketList(::mlir::AsmParser &parser, ElementFn &&element,
                 ::llvm::StringRef failMessage,
                 ::mlir::AsmParser::Delimiter open =
                     ::mlir::AsmParser::Delimiter::Square) {
  bool square = open == ::mlir::AsmParser::Delimiter::Square;
  if (square ? parser.parseLSquare() : parser.parseLParen())
    return ::mlir::failure();
  if (square ? ::mlir::succeeded(parser.parseOptionalRSquare())
             : ::mlir::succeeded(parser.parseOptionalRParen()))
    return ::mlir::success();
  if (parser.parseCommaSeparatedList([&]() -> ::mlir::ParseResult {
        if (::mlir::failed(element())) {
          parser.emitError(parser.getCurrentLocation(), failMessage);
          return ::mlir::failure();
        }
        return ::mlir::success();
      }))
    return ::mlir::failure();
  return square ? parser.parseRSquare() : parser.parseRParen();
}

/// A bracketed list of attributes of class `T`, each in its short form when
/// it has one.
template <typename T>
inline ::mlir::ParseResult
parseBracketAttrList(::mlir::AsmParser &parser,
                     ::llvm::SmallVectorImpl<T> &values,
                     ::llvm::StringRef failMessage) {
  return parseBracketList(
      parser,
      [&]() -> ::mlir::ParseResult {
        T value;
        if (parser.parseCustomAttributeWithFallback(value))
          return ::mlir::failure();
        values.push_back(value);
        return ::mlir::success();
      },
      failMessage);
}

//===----------------------------------------------------------------------===//
// Parameter expressions
//===----------------------------------------------------------------------===//

/// Reads one expression whose value must have `expectedType`. With
/// `skipTypeHook`, the expected type's own value syntax is not tried.
::mlir::ParseResult parseParamExpr(::mlir::AsmParser &parser,
                                   TypedAttr &result, Type expectedType,
                                   bool skipTypeHook = false);
void printParamExpr(::mlir::AsmPrinter &printer, TypedAttr value);
/// Reads a comma-separated list of expressions of `elementType`; between
/// `delimiter`'s brackets it may be empty.
::mlir::ParseResult
parseParamExprs(::mlir::AsmParser &parser, Type elementType,
                ::llvm::SmallVectorImpl<TypedAttr> &elements,
                ::mlir::AsmParser::Delimiter delimiter =
                    ::mlir::AsmParser::Delimiter::None);
/// Writes `elements` as a comma-separated list of expressions.
void printParamExprs(::mlir::AsmPrinter &printer,
                     ::llvm::ArrayRef<TypedAttr> elements);
/// Writes an attribute held without its typed view; a null one writes nothing.
void printParamExprAttr(::mlir::AsmPrinter &printer, Attribute value);

::mlir::ParseResult parseParamExprWithOptionalType(::mlir::AsmParser &parser,
                                                   TypedAttr &result);
void printParamExprWithOptionalType(::mlir::AsmPrinter &printer,
                                    TypedAttr value);
::mlir::ParseResult parseTypeValueExpr(::mlir::AsmParser &parser,
                                       TypedAttr &result);
void printTypeValueExpr(::mlir::AsmPrinter &printer, TypedAttr value);

// Fixed expected types, as the attribute formats use them.
::mlir::ParseResult parseIndexExpr(::mlir::AsmParser &parser, TypedAttr &result);
void printIndexExpr(::mlir::AsmPrinter &printer, TypedAttr value);
::mlir::ParseResult parseTargetExpr(::mlir::AsmParser &parser, TypedAttr &result);
void printTargetExpr(::mlir::AsmPrinter &printer, TypedAttr value);
::mlir::ParseResult parseStringExpr(::mlir::AsmParser &parser, TypedAttr &result);
void printStringExpr(::mlir::AsmPrinter &printer, TypedAttr value);
::mlir::ParseResult parseBoolParamExpr(::mlir::AsmParser &parser,
                                       TypedAttr &result);
void printBoolParamExpr(::mlir::AsmPrinter &printer, TypedAttr value);

/// An optional "<" v {"," v} ">" of values with optional types.
::mlir::ParseResult
parseParamValueList(::mlir::AsmParser &parser,
                    ::llvm::SmallVectorImpl<TypedAttr> &values);
void printParamValueList(::mlir::AsmPrinter &printer,
                         ::llvm::ArrayRef<TypedAttr> values);

/// A symbol reference directly followed by its parameter values.
::mlir::ParseResult
parseSymbolAndValues(::mlir::AsmParser &parser, SymbolRefAttr &symbol,
                     ::llvm::SmallVectorImpl<TypedAttr> &values);
void printSymbolAndValues(::mlir::AsmPrinter &printer, SymbolRefAttr symbol,
                          ::llvm::ArrayRef<TypedAttr> values);

/// "=" and an emission-kind keyword, or an index expression.
::mlir::ParseResult parseEmissionKind(::mlir::AsmParser &parser,
                                      TypedAttr &result);
void printEmissionKind(::mlir::AsmPrinter &printer, TypedAttr value);

/// The body of a binding: generator, bound values and discharged mask.
::mlir::ParseResult
parseBindParamsBody(::mlir::AsmParser &parser, TypedAttr &generator,
                    ::llvm::SmallVectorImpl<TypedAttr> &params,
                    ::mlir::DenseBoolArrayAttr &mask);
::mlir::ParseResult
parseBindingBody(::mlir::AsmParser &parser, Type generatorType,
                 TypedAttr &generator,
                 ::llvm::SmallVectorImpl<TypedAttr> &params,
                 ::mlir::DenseBoolArrayAttr &mask);
void printBindParamsBody(::mlir::AsmPrinter &printer, TypedAttr generator,
                         ::llvm::ArrayRef<TypedAttr> params,
                         ::mlir::DenseBoolArrayAttr mask);

/// The type value of `#zado.type<V[, W]>`.
::mlir::ParseResult parseTypeValuePair(::mlir::AsmParser &parser, Type &value,
                                       Type &sugaredValue);
void printTypeValuePair(::mlir::AsmPrinter &printer, Type value,
                        Type sugaredValue);

/// Type values: a type, or "[" type "," as-written type "]".
::mlir::OptionalParseResult parseTypeParamValue(::mlir::AsmParser &parser,
                                                TypedAttr &result,
                                                Type attrType);
bool printTypeParamValue(::mlir::AsmPrinter &printer, TypedAttr value);

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

/// A bare keyword, or "*" and a quoted string.
::mlir::ParseResult parseStringOrKeywordAttr(::mlir::AsmParser &parser,
                                             StringAttr &result);
/// Bare when an identifier (and, with `typeLike`, not readable as a type),
/// else "*" and the quoted, escaped text.
void printIdentifierOrString(::mlir::AsmPrinter &printer, StringAttr name,
                             bool typeLike = false);

//===----------------------------------------------------------------------===//
// Types inside zado syntax
//===----------------------------------------------------------------------===//

::mlir::OptionalParseResult parseOptionalZADOType(::mlir::AsmParser &parser,
                                                  Type &result);
::mlir::ParseResult parseRequiredZADOType(::mlir::AsmParser &parser,
                                          Type &result);
void printZADOType(::mlir::AsmPrinter &printer, Type type);
::mlir::ParseResult parseTypeOrTypeParam(::mlir::AsmParser &parser,
                                         Type &result);
void printTypeOrTypeParam(::mlir::AsmPrinter &printer, Type type);
/// A ":" and a ZADO type when present; false when no ":" stood there.
::mlir::FailureOr<bool> parseOptionalColonType(::mlir::AsmParser &parser,
                                               Type &result);

::mlir::OptionalParseResult parseFunctionSignatureType(::mlir::AsmParser &parser,
                                                       Type &result);
::mlir::OptionalParseResult parseGeneratorPrettyType(::mlir::AsmParser &parser,
                                                     Type &result);
void printFuncTypeSignature(::mlir::AsmPrinter &printer, FuncType type);
/// The descriptions of a function's arguments (names, passing kinds,
/// variadics, defaults: its pog list) after its signature, as "args" and the
/// list; nothing is written for the empty list, which is what reading no
/// clause gives.
::mlir::ParseResult parseOptionalArgDescriptions(::mlir::AsmParser &parser,
                                                 PogListAttr &pogList);
void printOptionalArgDescriptions(::mlir::AsmPrinter &printer,
                                  PogListAttr pogList);
void printGeneratorPrettyType(::mlir::AsmPrinter &printer, GeneratorType type);

/// An optional argument-convention keyword (read when absent).
::mlir::ParseResult parseArgConvention(::mlir::AsmParser &parser,
                                       uint32_t &convention);
void printArgConvention(::mlir::AsmPrinter &printer, uint32_t convention);

//===----------------------------------------------------------------------===//
// Signatures, generators and declarations
//===----------------------------------------------------------------------===//

/// "(" inputs ")" flags, then "->" and the results (optional with
/// `resultsOptional`); nothing when no "(" stands here. Each input is read
/// by `parseInput`.
::mlir::OptionalParseResult
parseFunctionSignature(::mlir::AsmParser &parser,
                       ::llvm::function_ref<::mlir::ParseResult()> parseInput,
                       ::llvm::SmallVectorImpl<Type> &results,
                       FuncTypeFlags &flags, bool resultsOptional);
/// The same, with "expected '(' to begin signature" when there is none.
::mlir::ParseResult parseRequiredFunctionSignature(
    ::mlir::AsmParser &parser,
    ::llvm::function_ref<::mlir::ParseResult()> parseInput,
    ::llvm::SmallVectorImpl<Type> &results, FuncTypeFlags &flags,
    bool resultsOptional);
/// "(" the inputs written by `printInput` ")", the flags, and the results
/// (left out when there are none and `resultsOnlyWhenPresent`).
void printFunctionSignature(::mlir::AsmPrinter &printer,
                            ::llvm::function_ref<void(unsigned)> printInput,
                            ::mlir::FunctionType type, FuncTypeFlags flags,
                            bool resultsOnlyWhenPresent);
/// " -> " and the results; one result that is no function type unbracketed.
void printResultTypes(::mlir::AsmPrinter &printer,
                      ::llvm::ArrayRef<Type> results);
::mlir::ParseResult parseInputConvention(::mlir::AsmParser &parser,
                                         uint32_t &convention);
void printInputConvention(::mlir::AsmPrinter &printer, uint32_t convention);

/// A signature read as a zado function type.
::mlir::ParseResult parseSignatureType(::mlir::AsmParser &parser,
                                       Type &result);
/// A generator in its pretty form or as a full generator type.
::mlir::ParseResult parseGeneratorType(::mlir::AsmParser &parser,
                                       Type &result);
/// A generator of a function type, and that function type; fails without a
/// message of its own for other generators.
::mlir::ParseResult parseCalleeGeneratorType(::mlir::AsmParser &parser,
                                             FuncType &funcType,
                                             GeneratorType &generator);
void printCalleeGeneratorType(::mlir::AsmPrinter &printer, FuncType funcType,
                              GeneratorType generator);
/// A call's generator type in the short form, its signature written with the
/// call's operand and result types and the generator's conventions and flags.
void printCallGeneratorType(::mlir::AsmPrinter &printer,
                            ::mlir::FunctionType functionType,
                            GeneratorType generator);
/// The inputs of two generator types, then the function types they
/// generate, each compared as a symbol use against its callee.
bool checkGeneratorsMatch(GeneratorType use, GeneratorType callee,
                          ::llvm::StringRef prefix, ::mlir::Location useLoc,
                          ::llvm::StringRef calleeName,
                          ::mlir::Location calleeLoc);
/// "<" generator ">"; null after a diagnostic.
GeneratorType parseGeneratorTypeInBrackets(::mlir::AsmParser &parser);
void printGeneratorTypeInBrackets(::mlir::AsmPrinter &printer,
                                  GeneratorType generator);

/// An optional ":" and a ZADO type; `index` when there is no ":".
::mlir::ParseResult parseOptionalColonIndexType(::mlir::AsmParser &parser,
                                                Type &result);

using ParamDeclElementParser =
    ::llvm::function_ref<::mlir::ParseResult(::mlir::AsmParser &,
                                             ParamDeclAttr &)>;
using ParamDeclElementPrinter =
    ::llvm::function_ref<void(::mlir::AsmPrinter &, ParamDeclAttr)>;
/// A name, then ": " and the type unless it is `index`.
::mlir::ParseResult parseParamDecl(::mlir::AsmParser &parser,
                                   ParamDeclAttr &result);
void printParamDecl(::mlir::AsmPrinter &printer, ParamDeclAttr decl);
/// At least one declaration, comma-separated, without brackets.
::mlir::ParseResult
parseParamDecls(::mlir::AsmParser &parser,
                ::llvm::SmallVectorImpl<ParamDeclAttr> &decls,
                ParamDeclElementParser parseElement = {});
void printParamDecls(::mlir::AsmPrinter &printer,
                     ::llvm::ArrayRef<ParamDeclAttr> decls,
                     ParamDeclElementPrinter printElement = {});
/// "()" for none, otherwise the declarations.
::mlir::ParseResult parseParamDeclList(::mlir::AsmParser &parser,
                                       ParamDeclArrayAttr &result,
                                       ParamDeclElementParser parseElement = {});
void printParamDeclList(::mlir::AsmPrinter &printer, ParamDeclArrayAttr list,
                        ParamDeclElementPrinter printElement = {});
/// An optional "<" inputs ["->" results] ">"; both empty without it.
::mlir::ParseResult
parseGeneratorParamDecls(::mlir::AsmParser &parser, ParamDeclArrayAttr &inputs,
                         ParamDeclArrayAttr &results,
                         ParamDeclElementParser parseElement = {});
void printGeneratorParamDecls(::mlir::AsmPrinter &printer,
                              ParamDeclArrayAttr inputs,
                              ParamDeclArrayAttr results,
                              ParamDeclElementPrinter printElement = {});

using TypeElementParser =
    ::llvm::function_ref<::mlir::ParseResult(::mlir::AsmParser &, Type &)>;
using TypeElementPrinter =
    ::llvm::function_ref<void(::mlir::AsmPrinter &, Type)>;
/// An optional "<" types ">"; nothing written for an empty list.
::mlir::ParseResult parseZADOTypeList(::mlir::AsmParser &parser,
                                      ::llvm::SmallVectorImpl<Type> &types,
                                      TypeElementParser parseElement = {});
void printZADOTypeList(::mlir::AsmPrinter &printer,
                       ::llvm::ArrayRef<Type> types,
                       TypeElementPrinter printElement = {});

/// The signature of a generator operation: its parameter declarations, then
/// a function signature whose inputs are the body's arguments (or types
/// alone, for a declaration without a body).
/// The signature's builtin function type names its parameters, as written;
/// the generator holds them by position. Result declarations are read and
/// handed back for the caller to judge.
::mlir::ParseResult parseGeneratorOpSignature(
    ::mlir::OpAsmParser &parser, ParamDeclArrayAttr &decls,
    ParamDeclArrayAttr &resultDecls,
    ::llvm::SmallVectorImpl<::mlir::OpAsmParser::Argument> &arguments,
    ::mlir::FunctionType &functionType, GeneratorType &generator,
    ParamDeclElementParser parseElement = {});
/// One argument of a `zado.func`: an SSA name, ":" and a type (only the type
/// for a function without a body, whose argument then has no name), then an
/// optional convention; appended to the three lists.
::mlir::ParseResult
parseFuncArgument(::mlir::OpAsmParser &parser,
                  ::llvm::SmallVectorImpl<::mlir::OpAsmParser::Argument> &arguments,
                  ::llvm::SmallVectorImpl<uint32_t> &conventions,
                  ::llvm::SmallVectorImpl<Type> &types);
/// Entry-block argument `index` (its type alone without an entry block) and
/// its convention in `funcType`.
void printFuncArgument(::mlir::OpAsmPrinter &printer, ::mlir::Block *entry,
                       FuncType funcType, unsigned index);
/// Types come from `functionType` when given, else from the generator.
void printGeneratorOpSignature(::mlir::OpAsmPrinter &printer,
                               ::mlir::Operation *op, ParamDeclArrayAttr decls,
                               GeneratorType generator,
                               ::mlir::FunctionType functionType = {},
                               ParamDeclElementPrinter printElement = {});

//===----------------------------------------------------------------------===//
// Memory symbol lists and regions with entry arguments
//===----------------------------------------------------------------------===//

/// One entry of a memory symbol list: a symbol with its parameter values, or
/// a complete typed attribute.
struct MemSymbolEntry {
  SymbolRefAttr symbol;
  ParameterExprArrayAttr values;
  TypedAttr value;
};
/// Copy (absent when only two symbols were written), move and delete.
struct MemSymbolList {
  MemSymbolEntry copy, move, del;
  bool moveKeyword = false;
};
::mlir::ParseResult parseMemSymbolList(::mlir::AsmParser &parser,
                                       MemSymbolList &list);
/// The symbol constant of a copy, move or delete function of values of
/// `valueType`: one or two arguments of that type with the conventions
/// given, returning `!zado.none`.
/// Null, after a report through `emitError`, when the conventions do not
/// fit `valueType`.
SymbolConstantAttr
buildMemSymbol(Type valueType, SymbolRefAttr symbol,
               ::llvm::ArrayRef<TypedAttr> values, const uint32_t *conventions,
               unsigned numConventions, bool twoArguments,
               ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError);
/// The triple of a parsed list: entries written by name are symbol
/// constants of the copy (`read_mem`, `byref_result`), move (`owned_in_mem`,
/// `byref_result`) and destroy (`owned_in_mem`) functions of `valueType`.
/// Null after a report when those conventions do not fit `valueType`.
MemSymbolTripleAttr
buildMemSymbolTriple(::mlir::MLIRContext *context, const MemSymbolList &list,
                     Type valueType,
                     ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError);
using MemSymbolValuesPrinter =
    ::llvm::function_ref<void(::mlir::AsmPrinter &, SymbolConstantAttr)>;
void printMemSymbol(::mlir::AsmPrinter &printer, TypedAttr symbol,
                    MemSymbolValuesPrinter printValues = {});
void printMemSymbolList(::mlir::AsmPrinter &printer, TypedAttr copy,
                        TypedAttr move, TypedAttr del,
                        MemSymbolValuesPrinter printValues = {});
/// A nested function: its generator signature (result parameters refused
/// with "invalid result parameters", reported at the body), its inline
/// level and its body, whose entry block takes the signature's arguments.
::mlir::ParseResult
parseSignatureAndBody(::mlir::OpAsmParser &parser,
                      ParamDeclArrayAttr &inputParams,
                      ::mlir::TypeAttr &functionType,
                      ::mlir::TypeAttr &funcTypeGenerator,
                      InlineLevelAttr &inlineLevel, ::mlir::Region &body);
void printSignatureAndBody(::mlir::OpAsmPrinter &printer, ::mlir::Operation *op,
                           ParamDeclArrayAttr inputParams,
                           ::mlir::FunctionType functionType,
                           GeneratorType funcTypeGenerator,
                           InlineLevelAttr inlineLevel, ::mlir::Region &body);
/// A ZADO type that must be a generator of a function type, else "wrong
/// ZADO type" where it began.
::mlir::ParseResult parseFuncTypeGeneratorType(::mlir::AsmParser &parser,
                                               Type &result);
/// Exactly one expression per type, separated by commas, each read with its
/// type as the expected one; nothing for no types.
::mlir::ParseResult
parseTypedParamExprList(::mlir::AsmParser &parser,
                        ::llvm::ArrayRef<Type> types,
                        ::llvm::SmallVectorImpl<TypedAttr> &values);
/// An optional "(" arguments ")" that become the entry block's arguments,
/// then the region.
::mlir::ParseResult parseRegionWithEntryArgs(::mlir::OpAsmParser &parser,
                                             ::mlir::Region &region);
void printRegionWithEntryArgs(::mlir::OpAsmPrinter &printer,
                              ::mlir::Operation *op, ::mlir::Region &region);

//===----------------------------------------------------------------------===//
// Fixed expected types, annotations and held attributes
//===----------------------------------------------------------------------===//

::mlir::ParseResult parseStringParamExpr(::mlir::AsmParser &parser,
                                         TypedAttr &result);
::mlir::ParseResult parseDTypeParamExpr(::mlir::AsmParser &parser,
                                        TypedAttr &result);
::mlir::ParseResult parseIndexParamExpr(::mlir::AsmParser &parser,
                                        TypedAttr &result);
::mlir::ParseResult parseI1ParamExpr(::mlir::AsmParser &parser,
                                     TypedAttr &result);
/// The printers of these directives in the shape that generated operation
/// printers call (they pass the operation too).
inline void printStringParamExpr(::mlir::OpAsmPrinter &printer,
                                 ::mlir::Operation *, TypedAttr value) {
  printParamExpr(printer, value);
}
inline void printI1ParamExpr(::mlir::OpAsmPrinter &printer,
                             ::mlir::Operation *, TypedAttr value) {
  printParamExpr(printer, value);
}
inline void printBoolParamExpr(::mlir::OpAsmPrinter &printer,
                               ::mlir::Operation *, TypedAttr value) {
  printParamExpr(printer, value);
}
inline void printIndexParamExpr(::mlir::OpAsmPrinter &printer,
                                ::mlir::Operation *, TypedAttr value) {
  printParamExpr(printer, value);
}
inline void printTargetExpr(::mlir::OpAsmPrinter &printer,
                            ::mlir::Operation *, TypedAttr value) {
  printTargetExpr(printer, value);
}
inline void printTypeValueExpr(::mlir::OpAsmPrinter &printer,
                               ::mlir::Operation *, TypedAttr value) {
  printTypeValueExpr(printer, value);
}
/// An `index` expression, as attribute formats read field numbers.
::mlir::ParseResult parseParamExprAtCurrentLoc(::mlir::AsmParser &parser,
                                               TypedAttr &result);
/// An optional ":" and a ZADO type; `defaultType` when there is no ":".
::mlir::ParseResult parseOptionalColonTypeOr(::mlir::AsmParser &parser,
                                             Type &result, Type defaultType);
/// ": " and the type unless it is `index` (or `defaultType`).
void printOptionalColonType(::mlir::AsmPrinter &printer, Type type);
void printOptionalColonTypeUnless(::mlir::AsmPrinter &printer, Type type,
                                  Type defaultType);
/// Types or type-valued expressions, comma-separated, without brackets.
::mlir::ParseResult
parseTypeOrTypeParamList(::mlir::AsmParser &parser,
                         ::llvm::SmallVectorImpl<Type> &types);
void printTypeOrTypeParamList(::mlir::AsmPrinter &printer,
                              ::llvm::ArrayRef<Type> types);
/// Whether values of `type` are types (`!zado.type`, `!zado.non_struct_type`).
bool isTypeValuedType(Type type);
bool hasTypeValuedType(TypedAttr value);
/// The binding body as `bind_params(...)` and `#zado.bind_params` write it.
void printBindingBody(::mlir::AsmPrinter &printer, TypedAttr generator,
                      ::llvm::ArrayRef<TypedAttr> values,
                      ::mlir::DenseBoolArrayAttr mask);
/// Expressions held as plain attributes, in the shapes the formats pass.
void printOptionalParamExpr(::mlir::AsmPrinter &printer, ::mlir::Operation *op,
                            Attribute value);
void printOptionalTypedParamExpr(::mlir::AsmPrinter &printer,
                                 ::mlir::Operation *op, Attribute value);
void printParamExprOfOp(::mlir::AsmPrinter &printer, ::mlir::Operation *op,
                        Attribute value);
void printParamExprForOp(::mlir::AsmPrinter &printer, ::mlir::Operation *op,
                         Attribute value);
void printParamExprRef(::mlir::AsmPrinter &printer, const Attribute &value);
void printParamExprValue(::mlir::AsmPrinter &printer, Attribute value);
void printParamExprPair(::mlir::AsmPrinter &printer, ::mlir::Operation *op,
                        Attribute value, TypedAttr typed);

//===----------------------------------------------------------------------===//
// Operation directives
//===----------------------------------------------------------------------===//

/// An optional "decorators" "<" values ">"; printed on its own line.
::mlir::ParseResult parseDecorators(::mlir::AsmParser &parser,
                                    DecoratorsAttr &result);
void printDecorators(::mlir::AsmPrinter &printer, DecoratorsAttr decorators);
::mlir::ParseResult parseInlineLevel(::mlir::AsmParser &parser,
                                     InlineLevelAttr &result);
void printInlineLevel(::mlir::AsmPrinter &printer, InlineLevelAttr level);
::mlir::ParseResult parseExportKind(::mlir::AsmParser &parser,
                                    ExportKindAttr &result);
void printExportKind(::mlir::AsmPrinter &printer, ExportKindAttr kind);
/// "[" type ":" expression "]", the expression a function generator.
::mlir::ParseResult parseCallee(::mlir::AsmParser &parser, TypedAttr &result);
void printCallee(::mlir::AsmPrinter &printer, TypedAttr callee);
::mlir::ParseResult parseParamValueList(::mlir::AsmParser &parser,
                                        ParameterExprArrayAttr &result);
::mlir::ParseResult parseParamValues(::mlir::AsmParser &parser,
                                     ::llvm::SmallVectorImpl<TypedAttr> &values);
/// "name" ":" type "=" value.
::mlir::ParseResult parseWitnessEntry(::mlir::AsmParser &parser,
                                      StringAttr &name, TypedAttr &value);
void printWitnessEntry(::mlir::AsmPrinter &printer, StringAttr name,
                       TypedAttr value);
::mlir::ParseResult parseNameList(::mlir::AsmParser &parser,
                                  ::llvm::SmallVectorImpl<StringAttr> &names);
void printNameList(::mlir::AsmPrinter &printer,
                   ::llvm::ArrayRef<StringAttr> names, bool typeLike);
::mlir::ParseResult
parseStructFields(::mlir::AsmParser &parser,
                  ::llvm::SmallVectorImpl<StructDefFieldAttr> &fields);
void printStructFields(::mlir::AsmPrinter &printer,
                       ::llvm::ArrayRef<StructDefFieldAttr> fields);
/// An optional "memoryOnly", with an `i1` expression in parentheses.
::mlir::ParseResult parseMemoryOnly(::mlir::AsmParser &parser,
                                    TypedAttr &result);
void printMemoryOnly(::mlir::AsmPrinter &printer, TypedAttr memoryOnly);

/// The printers of these directives in the shape that generated operation
/// printers call.
inline void printCallee(::mlir::OpAsmPrinter &printer, ::mlir::Operation *,
                        TypedAttr callee) {
  printCallee(printer, callee);
}
inline void printWitnessEntry(::mlir::OpAsmPrinter &printer,
                              ::mlir::Operation *, StringAttr name,
                              TypedAttr value) {
  printWitnessEntry(printer, name, value);
}

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSYNTAX_H
