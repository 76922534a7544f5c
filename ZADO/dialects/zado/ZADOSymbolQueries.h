//===- ZADOSymbolQueries.h - Parameter texts and decorator lookup ---------===//
//
// Small queries other subsystems share: the text that names a call's
// parameter values in elaboration errors, the exported symbols of a module,
// and whether a declaration carries a decorator given by its qualified name.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSYMBOLQUERIES_H
#define ZADO_DIALECTS_ZADO_ZADOSYMBOLQUERIES_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"

#include "llvm/ADT/MapVector.h"

#include <string>

namespace V::ZADO {

/// "(name: value, ...)" for the parameters of a failed call expansion, or
/// the empty text. `verbosity` 0 shows nothing, 1 simple values only (others
/// as "..."), 2 every value.
std::string formatParameterValues(::llvm::ArrayRef<ParamDeclAttr> decls,
                                  ::llvm::ArrayRef<TypedAttr> values,
                                  unsigned verbosity);

/// The exported symbols of a module, in program order, with their export
/// kinds.
using ExportedSymbols = ::llvm::MapVector<StringAttr, ExportKind>;

/// The operations directly in `module`'s body that are exported, by symbol
/// name; of two with one name the first is kept.
ExportedSymbols collectExportedSymbols(::mlir::Operation *module);

/// Whether `decorator` (a symbol constant, or an application of one) names
/// the symbol whose path is `components`; the last component is a prefix.
bool decoratorMatchesQualifiedName(::llvm::ArrayRef<::llvm::StringRef> components,
                                   TypedAttr decorator);
/// Whether one of `decorators` is the "::"-qualified `name`.
bool hasDecoratorNamed(::llvm::ArrayRef<TypedAttr> decorators,
                       ::llvm::StringRef name);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSYMBOLQUERIES_H
