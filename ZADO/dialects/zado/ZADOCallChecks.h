//===- ZADOCallChecks.h - Uses and calls against their callee -------------===//
//
// Comparisons of a symbol use or a call operation with the callee's declared
// signature. Each reports the first difference in one diagnostic: symbol uses
// at the use's location with a note at the callee, calls through the
// operation itself.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCALLCHECKS_H
#define ZADO_DIALECTS_ZADO_ZADOCALLCHECKS_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

/// Two type lists, element by element, looking through sugar.
bool verifyCalleeTypeList(::mlir::TypeRange useTypes,
                          ::mlir::TypeRange calleeTypes, ::llvm::StringRef prefix,
                          ::mlir::Location useLoc, ::llvm::StringRef calleeName,
                          ::mlir::Location calleeLoc, ::llvm::StringRef noun,
                          ::llvm::StringRef typeWord = "type");

/// Inputs, results, conventions, flags and metadata, in that order.
bool verifyCalleeFuncType(::llvm::StringRef prefix, FuncType useType,
                          ::mlir::Location useLoc, ::llvm::StringRef calleeName,
                          FuncType calleeType, ::mlir::Location calleeLoc);

/// The type of each value against the declared type at the same position.
bool verifyCalleeParamValues(::llvm::StringRef noun, ::llvm::StringRef prefix,
                             ::llvm::ArrayRef<TypedAttr> values,
                             ::mlir::Location useLoc,
                             ::llvm::StringRef calleeName,
                             ::llvm::ArrayRef<ParamDeclAttr> decls,
                             ::mlir::Location calleeLoc);

/// Operand types against the callee's inputs, exactly; with
/// `dropAsyncByRefSlots`, an asynchronous callee's trailing by-reference
/// slots are not passed.
bool verifyCallOperands(::mlir::Operation *op, ::mlir::ValueRange operands,
                        FuncType callee, bool dropAsyncByRefSlots);
/// Result types against the callee's results, exactly.
bool verifyCallResults(::mlir::Operation *op, ::mlir::ValueRange results,
                       FuncType callee);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCALLCHECKS_H
