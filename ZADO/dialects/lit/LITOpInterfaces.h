//===- LITOpInterfaces.h - Interfaces of lit declarations ------*- C++ -*-===//
//
// The declaration views of lit operations and the helpers that the
// operation families share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITOPINTERFACES_H
#define ZADO_DIALECTS_LIT_LITOPINTERFACES_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"

#include "mlir/IR/OpDefinition.h"

#include "ZADO/dialects/lit/LITOpInterfaces.h.inc"

namespace V::ZADO::LIT {

/// Whether `type` is the scalar `index` SIMD type.
bool isScalarIndexSIMD(Type type);

/// The "sym_name" of `op` when `op` is a symbol that has one, as
/// getAttrOfType<StringAttr> gives it; null otherwise. Declarations are
/// read from their properties, without a lookup by name.
StringAttr getNamedSymbolName(::mlir::Operation *op);

/// The symbol reference that names `symbol` from the outermost enclosing
/// named symbol down to it.
SymbolRefAttr getQualifiedSymbolRef(::mlir::Operation *symbol);
/// Whether `ref` equals getQualifiedSymbolRef(symbol); compares the names
/// in place, without building the reference.
bool isQualifiedSymbolRefOf(SymbolRefAttr ref, ::mlir::Operation *symbol);

/// The declarations around `op` whose signatures carry parameter lists,
/// innermost first: struct, trait and extension declarations, up to the
/// first one without such a list or the first other operation.
::llvm::SmallVector<std::pair<::mlir::Operation *, PogListAttr>>
collectEnclosingDeclParamLists(::mlir::Operation *op);
/// `generator` extended by the parameters of the declarations around
/// `parent`, the innermost ones first.
FuncTypeGeneratorType buildFullFuncTypeGenerator(::mlir::Operation *parent,
                                                 FuncTypeGeneratorType generator);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITOPINTERFACES_H
