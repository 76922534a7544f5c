//===- ApiStability.h - Stability, deprecation and availability -*- C++ -*-===//
//
// A use of a declaration that is unavailable is an error, one of a
// deprecated declaration a warning; with `--warn-on-unstable-apis`, a use
// of a standard-library declaration outside its `@stable` API warns too.
// While the standard library itself is compiled, its `@stable` declarations
// are checked not to expose unstable types, parents or implementations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_APISTABILITY_H
#define ZADO_FRONTEND_APISTABILITY_H

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/Types.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ParserSession;

/// The nearest enclosing package named "std" or "test_std_mock" of
/// \p decl (the op of its node), or null.
mlir::Operation *findStdPackage(DeclNode *decl);

/// Whether a use of kind \p useKind names the declaration in source, so
/// that a replacement can be offered as a fix-it (kinds 1 and 3).
inline bool useKindAllowsFixIts(unsigned useKind) {
  return useKind == 1 || useKind == 3;
}

/// Checks a use of \p used at \p loc from code in \p user: unavailability,
/// deprecation, and with the option set, unstable standard-library API.
/// \p nameRange is the range of the name as written, when there is one.
void checkDeclUse(DeclNode *used, llvm::SMLoc loc, DeclNode *user,
                  ParserSession &session, unsigned useKind,
                  std::optional<LocRange> nameRange, LocRange highlight);
void warnUnstableAPIUse(DeclNode *used, llvm::SMLoc loc, DeclNode *user,
                        ParserSession &session, LocRange highlight);
/// checkDeclUse for the callee \p decl that overload resolution chose for
/// the call \p callNode of syntax \p syntax (a CallKind) in \p context.
void checkCalleeUse(DeclNode *decl, DeclNode *context, ParserSession &session,
                    unsigned syntax, const ASTNode *callNode);
/// A use of the builtin expression \p name outside the standard library.
void warnUnstableBuiltin(llvm::StringRef name, llvm::SMLoc loc, DeclNode *user,
                         ParserSession &session, LocRange highlight);

/// A `@stable` std struct implementing a `@stable` requirement of a
/// `@stable` std trait must do so with a `@stable` member.
void checkStableImplementation(DeclNode *structDecl, DeclNode *trait,
                               DeclNode *member, DeclNode *requirement,
                               ParserSession &session);
/// A `@stable` std function must not return an unstable std type.
void checkStableResultType(DeclNode *function, mlir::Type resultType,
                           ParserSession &session);
/// A `@stable` std trait must not refine an unstable std trait.
void checkStableParentTrait(DeclNode *trait, DeclNode *parent,
                            DeclNode *scope, ParserSession &session);
/// Warns when `@stable` (at \p loc) is put on a member of an unstable std
/// struct or trait; true when it warned, and the member stays unstable.
bool checkStableMemberContainer(DeclNode *member, llvm::SMLoc loc,
                                ParserSession &session);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_APISTABILITY_H
