//===- FunctionSymbolNames.h - Overload-unique function names ---*- C++ -*-===//
//
// Every overload of a function lives in one symbol table with its siblings,
// so its symbol name spells what tells overloads apart: its own
// compile-time parameters, its argument types with keyword names,
// convention and variadic marks, and its constraints. Two declarations of
// one overload get one name, which is how a redefinition is found.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_FUNCTIONSYMBOLNAMES_H
#define ZADO_FRONTEND_FUNCTIONSYMBOLNAMES_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/DenseMap.h"

#include <string>

namespace V::ZADO {

class DeclNode;

/// The text each type is written as in symbol names, kept by whoever names
/// many functions of one context: a program's functions mostly take a few
/// types, and writing a type out costs far more than looking it up.
using SymbolTypeTexts = llvm::DenseMap<mlir::Type, std::string>;

/// The symbol name of the function \p name of type \p generator declared
/// in \p enclosing (null at the top); it holds no '@'. \p typeTexts, when
/// given, is the context's table of type texts.
mlir::StringAttr buildFnSymbolName(mlir::StringAttr name, DeclNode *enclosing,
                                   FuncTypeGeneratorType generator,
                                   SymbolTypeTexts *typeTexts = nullptr);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_FUNCTIONSYMBOLNAMES_H
