//===- DecoratorNames.h - The function a decorator names --------*- C++ -*-===//
//
// Decorators the compiler knows are recognised by the name of the function
// their value names or calls, without the parameter and argument text that
// names of specialised functions carry.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_DECORATORNAMES_H
#define ZADO_FRONTEND_DECORATORNAMES_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"

#include <optional>

namespace V::ZADO {

/// The leaf name of \p symbol up to its first '(' or '['.
llvm::StringRef getSymbolBaseName(mlir::SymbolRefAttr symbol);
/// The base name of the function a decorator value names (a symbol
/// constant or a function literal) or calls (`apply` of a symbol constant);
/// nothing for any other value.
std::optional<llvm::StringRef> getCalleeBaseName(mlir::TypedAttr value);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_DECORATORNAMES_H
