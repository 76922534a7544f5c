//===- LITOpSyntax.h - Syntax pieces of lit operations ---------*- C++ -*-===//
//
// The function signature that `lit.fn` and `lit.closure.init` write after
// their names: capture origins, the exclusivity keyword, the compile-time
// parameters, the implicit origins and the arguments with their names,
// conventions and defaults.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITOPSYNTAX_H
#define ZADO_DIALECTS_LIT_LITOPSYNTAX_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/OpImplementation.h"

namespace V::ZADO::LIT {

/// What a function signature reads: the body's arguments, the parameter
/// declarations (implicit origins last), the builtin signature as written
/// and the function-type generator.
struct FnOpSignature {
  ::llvm::SmallVector<::mlir::OpAsmParser::Argument> arguments;
  ParamDeclArrayAttr params;
  ::mlir::FunctionType functionType;
  FuncTypeGeneratorType generator;
};

::mlir::ParseResult parseFnSignature(::mlir::OpAsmParser &parser,
                                     FnOpSignature &result);
/// `entry` is the body's entry block, null when the body has none.
void printFnSignature(::mlir::OpAsmPrinter &printer, ::mlir::Block *entry,
                      ::llvm::ArrayRef<ParamDeclAttr> params,
                      ::mlir::FunctionType functionType,
                      FuncTypeGeneratorType generator);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITOPSYNTAX_H
