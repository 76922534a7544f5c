//===- ZADOCallSyntax.h - Directives shared by call operations --*- C++ -*-===//
//
// The tail-call keyword that the zado and lit calls write after their
// names. Kept apart from ZADOSyntax.h so that the few call parsers that use
// it do not make every syntax user depend on the tail-kind enumeration.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCALLSYNTAX_H
#define ZADO_DIALECTS_ZADO_ZADOCALLSYNTAX_H

#include "ZADO/dialects/zado/ZADOEnumAttrs.h"

#include "mlir/IR/OpImplementation.h"

namespace V::ZADO {

/// An optional tail-call keyword; `none` without one, and nothing printed
/// for `none`.
::mlir::ParseResult parseTailKind(::mlir::AsmParser &parser,
                                  TailKindAttr &result);
void printTailKind(::mlir::AsmPrinter &printer, TailKind kind);
inline void printTailKind(::mlir::OpAsmPrinter &printer, ::mlir::Operation *,
                          TailKindAttr kind) {
  printTailKind(printer, kind.getValue());
}

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCALLSYNTAX_H
