//===- ArgumentBinding.h - Whether a value may be passed to a parameter -*- C++ -*-===//
//
// Overload resolution and parameter inference ask, for every candidate and
// argument, whether a value may be passed to a parameter type: as it is,
// through an implicit conversion of a compile-time value, through a trait
// bound, or as a generator that fits. These probes report nothing and emit
// nothing; answers that depend only on the two types are memoised for the
// session.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_ARGUMENTBINDING_H
#define ZADO_FRONTEND_ARGUMENTBINDING_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "llvm/Support/SMLoc.h"

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ParserSession;
class UValue;

/// Whether a type value satisfies a bound: the rule may not apply, or it
/// decides.
enum class BoundDecision : uint16_t {
  NotApplicable = 0,
  False = 0x100,
  True = 0x101,
};

/// Whether type values of \p source may stand where \p bound is expected,
/// in the scope of \p use.
BoundDecision typeSatisfiesBound(ParserSession &session, llvm::SMLoc loc,
                                 mlir::Type source, mlir::Type bound,
                                 DeclNode *use);

struct ArgumentBinder {
  /// Whether \p argument (produced at \p node) may be passed to a
  /// parameter of type \p param in the scope of \p use.
  static bool bindArgument(const UValue &argument, const ASTNode *node,
                           mlir::Type param, DeclNode *use,
                           ParserSession &session);
};

/// Whether the function value \p function can become the last parameter of
/// the closure struct \p structType: the struct is declared as a closure,
/// its leading parameters are the function's own and its last is of the
/// function's type.
bool canBuildClosureStruct(ParserSession &session, mlir::TypedAttr function,
                           mlir::Type structType);
/// The closure struct \p target stands for when \p value, a function value,
/// can become its last parameter (and the type names no other function
/// there); null otherwise.
mlir::Type getClosureStructForValue(const UValue &value, mlir::Type target,
                                    ParserSession &session);
/// bindArgument for a compile-time value produced at \p node.
bool bindCompileTimeArgument(mlir::TypedAttr value, const ASTNode *node,
                             mlir::Type param, DeclNode *use,
                             ParserSession &session);
/// Whether \p argument is a generator value without inputs that stands for
/// a value of \p param: its `where` clauses, if any, hold in \p use.
bool generatorResultBinds(const UValue &argument, const ASTNode *node,
                          mlir::Type param, DeclNode *use,
                          ParserSession &session);
/// Whether a generator type states `where` clauses (for a function type,
/// also those of the function's signature).
bool generatorHasBodyConstraints(mlir::Type type);
/// \p type, a generator type, without its `where` clauses (those of its
/// function's signature included).
mlir::Type dropGeneratorBodyConstraints(mlir::Type type);
/// Whether a generator with `where` clauses may stand for \p target, the
/// same generator without them: the clauses hold in \p use, decided
/// without a word.
bool checkGeneratorConstraints(mlir::Type source, mlir::Type target,
                               DeclNode *use, llvm::SMLoc loc,
                               ParserSession &session);
/// Whether \p argument, a generator value of type \p source, converts to
/// the generator type \p target in the scope of \p use.
bool canConvertGenerator(const UValue &argument, const ASTNode *node,
                         mlir::Type source, mlir::Type target, DeclNode *use,
                         ParserSession &session);
/// Whether an implicit constructor of \p param, visible from \p use,
/// builds it from \p argument; probed without reporting or emitting.
bool canConstructImplicitly(const UValue &argument, const ASTNode *node,
                            mlir::Type param, DeclNode *use,
                            ParserSession &session);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_ARGUMENTBINDING_H
