//===- LITSyntax.h - Textual forms of lit values and types ----------------===//
//
// The syntax pieces that lit attributes, types and operations share: origins
// in their three forms, origin sets, function signatures, struct values,
// stored values, default values, reference packs and the short forms of
// types after ":" and "->" in operation syntax.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITSYNTAX_H
#define ZADO_DIALECTS_LIT_LITSYNTAX_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/OpImplementation.h"

namespace V::ZADO::LIT {

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

/// The value form of an origin of type `expected`; nothing when the value has
/// no form of its own here and the caller reads a general expression.
::mlir::OptionalParseResult parseOriginValue(::mlir::AsmParser &parser,
                                             TypedAttr &result,
                                             OriginType expected);
/// False, writing nothing, when the value has no form of its own.
bool printOriginValue(::mlir::AsmPrinter &printer, TypedAttr origin);
/// An origin preceded by its mutability ("mut ", "imm ", "mut=" m ", ",
/// "muttoimm "), or a full typed attribute.
::mlir::ParseResult parseOriginWithMutability(::mlir::AsmParser &parser,
                                              TypedAttr &result);
void printOriginWithMutability(::mlir::AsmPrinter &printer, TypedAttr origin);
/// "{" members "}", each member its mutability and an origin.
::mlir::ParseResult
parseOriginSetBody(::mlir::AsmParser &parser,
                   ::llvm::SmallVectorImpl<TypedAttr> &origins);
::mlir::OptionalParseResult
parseOptionalOriginSetBody(::mlir::AsmParser &parser,
                           ::llvm::SmallVectorImpl<TypedAttr> &origins);
void printOriginSetBody(::mlir::AsmPrinter &printer,
                        ::llvm::ArrayRef<TypedAttr> origins);
/// True for null and for an origin set without members.
bool isEmptyOriginSet(Attribute value);

//===----------------------------------------------------------------------===//
// Function signatures
//===----------------------------------------------------------------------===//

/// The lit function signature of a zado function type with lit metadata: the
/// implicit-origin count, the capture origins, the exclusivity keyword and
/// the arguments with their names, conventions and defaults.
void printFnSignature(::mlir::AsmPrinter &printer, FuncType type);
/// "(" the inputs ")", the flags and the results of a lit function
/// signature over `functionType`: each input's markers, convention, variadic
/// kind and default value from `type`, around what `printNameAndType` writes
/// for the input itself.
void printFnSignatureInputs(
    ::mlir::AsmPrinter &printer, FuncType type, ::mlir::FunctionType functionType,
    ::llvm::function_ref<void(unsigned index, Type input, PogMetadataAttr pog)>
        printNameAndType,
    bool resultsOnlyWhenPresent);
/// "!lit.fn<" body ">".
void printLitFnType(::mlir::AsmPrinter &printer, FuncType type);
/// Nothing when no "(" follows the prefix.
::mlir::OptionalParseResult parseFnSignature(::mlir::AsmParser &parser,
                                             Type &result);

/// The types only read by the lit type parser, never written by it:
/// "fn" and "generator"; null after a diagnostic, or for another mnemonic.
Type parseLitOnlyType(::mlir::AsmParser &parser, ::llvm::StringRef mnemonic);

//===----------------------------------------------------------------------===//
// Values of lit types inside parameter expressions
//===----------------------------------------------------------------------===//

::mlir::OptionalParseResult parseStructValue(::mlir::AsmParser &parser,
                                             TypedAttr &result,
                                             StructType type);
bool printStructValue(::mlir::AsmPrinter &printer, TypedAttr value);
::mlir::OptionalParseResult parseStoreToMemValue(::mlir::AsmParser &parser,
                                                 TypedAttr &result,
                                                 RefType type);
bool printStoreToMemValue(::mlir::AsmPrinter &printer, TypedAttr value);
::mlir::OptionalParseResult parseRefPackValue(::mlir::AsmParser &parser,
                                              TypedAttr &result,
                                              RefPackType type);
bool printRefPackValue(::mlir::AsmPrinter &printer, TypedAttr value);

//===----------------------------------------------------------------------===//
// Names and aliases
//===----------------------------------------------------------------------===//

/// The alias stem of a symbol reference: the trailing letters and digits of
/// its leaf name; none when the leaf ends otherwise, or when the stem would
/// be the whole name of a flat reference.
std::optional<::llvm::StringRef> getAliasStem(SymbolRefAttr symbol);
/// The root and nested references joined by "::".
void printQualifiedSymbolName(::llvm::raw_ostream &os, SymbolRefAttr symbol);

//===----------------------------------------------------------------------===//
// Short type forms of operation syntax
//===----------------------------------------------------------------------===//

/// A type of class `T` in its short form (its parameters, or its alias), or
/// in full.
template <typename T>
::mlir::ParseResult parseShortType(::mlir::AsmParser &parser, T &result) {
  return parser.parseCustomTypeWithFallback(result);
}
template <typename T>
void printShortType(::mlir::AsmPrinter &printer, T type) {
  printer.printStrippedAttrOrType(type);
}

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITSYNTAX_H
