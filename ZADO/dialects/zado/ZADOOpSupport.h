//===- ZADOOpSupport.h - Support shared by the zado operations -*- C++ -*-===//
//
// Small pieces that the custom parsers and printers of several operation
// families share: the check of inherent attributes a parser read from an
// attribute dictionary, and the names a printer leaves out of it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOOPSUPPORT_H
#define ZADO_DIALECTS_ZADO_ZADOOPSUPPORT_H

#include "mlir/IR/OpImplementation.h"

namespace V::ZADO {

/// Checks the inherent attributes a custom parser read from the attribute
/// dictionary against their constraints, reporting as an error of the
/// operation where the dictionary began.
template <typename OpTy>
::mlir::ParseResult verifyParsedInherentAttrs(::mlir::OpAsmParser &parser,
                                              ::llvm::SMLoc loc,
                                              ::mlir::OperationState &result) {
  return OpTy::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(loc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

/// The optional attribute dictionary, its inherent attributes checked as
/// verifyParsedInherentAttrs does.
template <typename OpTy>
::mlir::ParseResult
parseAttrDictWithInherentAttrs(::mlir::OpAsmParser &parser,
                               ::mlir::OperationState &result) {
  ::llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return ::mlir::failure();
  return verifyParsedInherentAttrs<OpTy>(parser, loc, result);
}

/// The names a printer leaves out of the attribute dictionary: those it
/// writes in their own place, and the defaulted ones that hold their empty
/// value.
::llvm::SmallVector<::llvm::StringRef, 12>
getElidedNames(::mlir::Operation *op, ::llvm::ArrayRef<::llvm::StringRef> written,
               ::llvm::ArrayRef<::llvm::StringRef> defaulted);

/// The name of a declared parameter: a quoted string or a bare keyword.
::mlir::ParseResult parseParamName(::mlir::OpAsmParser &parser,
                                   ::mlir::StringAttr &name);
/// Bare when it is an identifier (a letter or "_" first, then letters,
/// digits, "$", "." or "_"), else quoted and escaped.
void printParamName(::mlir::OpAsmPrinter &printer, ::llvm::StringRef name);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOOPSUPPORT_H
