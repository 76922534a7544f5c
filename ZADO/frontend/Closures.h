//===- Closures.h - Nested functions and their captures ---------*- C++ -*-===//
//
// A function declared in another function's body either captures values of
// the functions around it, and becomes a closure, or captures nothing and
// lives on as a plain function of the file module.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CLOSURES_H
#define ZADO_FRONTEND_CLOSURES_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

namespace V::ZADO {

class DeclNode;
class ExprEmitter;
class ParserSession;
namespace LIT {
class FnOp;
} // namespace LIT

/// Builds what nested functions turn into.
class ClosureBuilder {
public:
  explicit ClosureBuilder(ParserSession &session) : session(session) {}

  /// Moves the nested function of \p nested to the end of its file module
  /// under a fresh symbol. The enclosing parameters in \p enclosingParams
  /// become its leading parameters, and \p nested then stands for the moved
  /// function with them bound to the enclosing scope's own. The moved
  /// function's declaration, or null when it could not be moved.
  DeclNode *hoistNestedFunction(DeclNode *nested,
                                llvm::ArrayRef<ParamDeclRefAttr> enclosingParams);

private:
  ParserSession &session;
};

/// The compile-time parameters of the declarations around \p fn (enclosing
/// functions and structs) that \p fn mentions anywhere, outermost first.
llvm::SmallVector<ParamDeclRefAttr>
collectEnclosingParamRefs(LIT::FnOp fn);

/// Whether \p decl, a declaration a name in \p scope found, is a run-time
/// value of a function around the innermost function of \p scope, used from
/// a nested function that would have to capture it. Such a use without a
/// capture convention is reported ("Could not infer capture convention")
/// and true is returned.
bool reportUncapturedOuterValue(DeclNode *decl, DeclNode *scope,
                                llvm::StringRef name, llvm::SMLoc loc,
                                ExprEmitter &emitter);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CLOSURES_H
