//===- ConformanceLists.h - Conformance and refinement lists ----*- C++ -*-===//
//
// The parenthesised trait lists of struct and trait headers, and the
// conditions attached to their entries.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CONFORMANCELISTS_H
#define ZADO_FRONTEND_CONFORMANCELISTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/Support/SMLoc.h"

#include <optional>
#include <string>

namespace V::ZADO {

class ASTNode;
class DeclNode;
class DeclResolver;
class Parser;
class ParserSession;
struct Decorator;

/// One entry of a conformance or refinement list as written.
struct ConformanceEntry {
  ASTNode *traitExpr = nullptr;
  llvm::SMLoc loc;
  /// The condition after `where`, else null.
  ASTNode *constraintExpr = nullptr;
};

/// An optional `(` list `)` of traits, each optionally with `where`.
mlir::LogicalResult
parseConformanceList(Parser &parser,
                     llvm::SmallVectorImpl<ConformanceEntry> &entries,
                     bool whereAllowed);

/// Evaluates \p entries in \p scope and gathers their traits into
/// \p traits, each with the condition of the entry that names it, the
/// ancestors of listed traits after them. With \p origins, each ancestor
/// that no entry names is recorded there with the first listed trait it is
/// reached through (an entry already there is kept). Entries that are not
/// traits are reported and mark \p scope invalid; false when an entry could
/// not be evaluated at all.
bool checkConformanceEntries(
    llvm::ArrayRef<ConformanceEntry> entries, DeclNode *scope, bool isTrait,
    llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> &traits,
    llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr> *origins =
        nullptr);

/// The traits the canonical trait type of \p node's trait lists, the trait
/// itself among them; empty for a trait whose header did not resolve.
llvm::ArrayRef<mlir::SymbolRefAttr> getAncestorTraits(DeclNode *node);

/// The traits of \p traits that no other trait of the list refines.
llvm::SmallVector<mlir::SymbolRefAttr>
getImmediateParents(DeclResolver &resolver,
                    llvm::ArrayRef<mlir::SymbolRefAttr> traits);

/// Whether \p constraint holds whatever the parameters: absent, or a
/// constant true.
bool isUnconditionalConstraint(ConstraintAttr constraint);

/// The text of a string-literal expression; std::nullopt for any other.
std::optional<std::string> getStringLiteralText(const ASTNode *node);

/// The message of the `explicit_destroy` decorators (the last one wins;
/// empty without one); std::nullopt, after a report, when one has an
/// argument that is not a string literal.
std::optional<std::string>
getExplicitDestroyMessage(llvm::ArrayRef<Decorator> decorators,
                          mlir::StringAttr declName, ParserSession &session);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CONFORMANCELISTS_H
