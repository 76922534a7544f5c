//===- POPSyntax.h - Syntax pieces of the pop operation forms ---*- C++ -*-===//
//
// The custom directives that several operation families' assembly formats
// share: index and i1 expressions and SIMD types written with the one-lane
// type another operand takes. Included only by the translation units that
// define operations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPSYNTAX_H
#define ZADO_DIALECTS_POP_POPSYNTAX_H

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

namespace V::ZADO::POP {

/// An `index` parameter expression.
inline ::mlir::ParseResult parseIndexExpr(::mlir::OpAsmParser &parser,
                                          ::mlir::TypedAttr &value) {
  return parseParamExprAtCurrentLoc(parser, value);
}
inline void printIndexExpr(::mlir::OpAsmPrinter &printer, ::mlir::Operation *op,
                           ::mlir::TypedAttr value) {
  printOptionalTypedParamExpr(printer, op, value);
}

/// An `i1` parameter expression.
inline ::mlir::ParseResult parseFlagExpr(::mlir::OpAsmParser &parser,
                                         ::mlir::TypedAttr &value) {
  return parseI1ParamExpr(parser, value);
}
inline void printFlagExpr(::mlir::OpAsmPrinter &printer, ::mlir::Operation *,
                          ::mlir::TypedAttr value) {
  printParamExpr(printer, value);
}

/// A `!zado.string` parameter expression.
inline ::mlir::ParseResult parseStringExpr(::mlir::OpAsmParser &parser,
                                           ::mlir::TypedAttr &value) {
  return parseStringParamExpr(parser, value);
}
inline void printStringExpr(::mlir::OpAsmPrinter &printer, ::mlir::Operation *,
                            ::mlir::TypedAttr value) {
  printParamExpr(printer, value);
}

/// keyword "<" expr ">", when the keyword is there: the optional flag and
/// alignment groups of memory accesses and external calls. `parseExpr` reads
/// the expression (an `i1` flag unless said otherwise).
inline ::mlir::ParseResult parseOptionalKeywordGroup(
    ::mlir::OpAsmParser &parser, ::llvm::StringRef keyword, ::mlir::TypedAttr &value,
    ::mlir::ParseResult (*parseExpr)(::mlir::AsmParser &,
                                     ::mlir::TypedAttr &) = parseI1ParamExpr) {
  if (::mlir::failed(parser.parseOptionalKeyword(keyword)))
    return ::mlir::success();
  return ::mlir::failure(parser.parseLess() || parseExpr(parser, value) ||
                         parser.parseGreater());
}
inline void printOptionalKeywordGroup(::mlir::OpAsmPrinter &printer,
                                      ::llvm::StringRef keyword,
                                      ::mlir::TypedAttr value) {
  if (!value)
    return;
  printer << ' ' << keyword << '<';
  printParamExpr(printer, value);
  printer << '>';
}

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPSYNTAX_H
