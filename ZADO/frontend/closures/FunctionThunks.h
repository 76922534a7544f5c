//===- FunctionThunks.h - Function values passed as another type -*- C++ -*-===//
//
// Converting a compile-time generator or function value to another
// generator type: a generator's body is converted to the target's result
// type; a function value is wrapped in a cached thunk of the target type.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_FUNCTIONTHUNKS_H
#define ZADO_FRONTEND_FUNCTIONTHUNKS_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/emit/EmitterForward.h"

#include "llvm/Support/SMLoc.h"

#include <string>

namespace mlir {
class ArrayAttr;
class Operation;
} // namespace mlir

namespace V::ZADO {

class ParserSession;

/// \p value converted to the generator type \p target (which argument
/// binding accepted for it) and delivered into \p dest; empty after a
/// reported failure, with \p dest finished.
UValue emitGeneratorConversion(const UValue &value, const ASTNode *node,
                               mlir::Type target, ExprEmitter &emitter,
                               LValue &dest);
/// \p value, a compile-time type bounded by a closure trait, as a function
/// value of \p target: a thunk of that type calling the trait's `__call__`
/// on the type; null after a report.
mlir::TypedAttr convertClosureValueToFunction(mlir::TypedAttr value,
                                              GeneratorType target,
                                              const ASTNode *node,
                                              ExprEmitter &emitter);

/// The form in which function types are compared when thunks are shared:
/// without argument defaults, capture origins and parameter names.
GeneratorType canonicalizeFuncTypeGenerator(GeneratorType generator);
/// The source name a thunk of \p key (the callee type, then the thunk type)
/// is declared under; empty when \p key is not such a pair. A thunk read
/// from a package file is checked against it.
std::string getConversionThunkName(mlir::ArrayAttr key, ParserSession &session);
/// The thunk of \p key (the callee type, then the thunk type) declared in
/// \p root; null when its body cannot be emitted (after a report).
mlir::Operation *buildConversionThunk(mlir::ArrayAttr key, DeclNode *root,
                                      llvm::SMLoc at);
/// The expression value that reads \p argument, an entry argument of a
/// synthesised body (a thunk, an adapting member) passed with
/// \p convention; empty for the result and error slots.
UValue wrapPassedArgument(mlir::Value argument, uint32_t convention);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_FUNCTIONTHUNKS_H
