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

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// Parameter expressions
//===----------------------------------------------------------------------===//

/// Reads one expression whose value must have `expectedType`. With
/// `skipTypeHook`, the expected type's own value syntax is not tried.
::mlir::ParseResult parseParamExpr(::mlir::AsmParser &parser,
                                   TypedAttr &result, Type expectedType,
                                   bool skipTypeHook = false);
void printParamExpr(::mlir::AsmPrinter &printer, TypedAttr value);
/// Writes an attribute held without its typed view; a null one writes nothing.
void printParamExprAttr(::mlir::AsmPrinter &printer, Attribute value);
/// The text of `attr` for messages: typed values in parameter-expression
/// syntax, anything else in MLIR's generic attribute syntax with its type.
std::string paramExprToString(Attribute attr);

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
::mlir::ParseResult parseEmissionKindOperand(::mlir::AsmParser &parser,
                                             TypedAttr &result);
void printEmissionKindOperand(::mlir::AsmPrinter &printer, TypedAttr value);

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
void printEscapedString(::llvm::StringRef text, ::llvm::raw_ostream &os);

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
void printGeneratorPrettyType(::mlir::AsmPrinter &printer, GeneratorType type);

/// An optional argument-convention keyword (read when absent).
::mlir::ParseResult parseArgConvention(::mlir::AsmParser &parser,
                                       uint32_t &convention);
void printArgConvention(::mlir::AsmPrinter &printer, uint32_t convention);

/// Flag bits of a zado function type and their keywords.
namespace FuncTypeFlags {
inline constexpr uint16_t Throws = 0x1, Async = 0x2, Capturing = 0x4,
                          RefResult = 0x20, CABI = 0x200;
} // namespace FuncTypeFlags
std::string stringifyFuncTypeFlags(uint32_t flags);
std::optional<uint32_t> symbolizeFuncTypeFlags(::llvm::StringRef text);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSYNTAX_H
