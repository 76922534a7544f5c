//===- ConformanceCheck.h - Structs against the traits they name -*- C++ -*-===//
//
// Checks that a struct implements every requirement of a trait it names and
// records one witness per requirement in the conformance op.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CONFORMANCECHECK_H
#define ZADO_FRONTEND_CONFORMANCECHECK_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class ConformanceOp;
class DeclNode;
class ParserSession;
namespace LIT {
class FnOp;
} // namespace LIT

/// How a candidate's `where` constraints stand against the conformance's.
enum class CandidateVerdict : uint32_t {
  Contradicted = 0,
  Undecidable = 1,
  Provable = 2,
};

CandidateVerdict classifyCandidateConstraints(LIT::FnOp candidate,
                                              ConstraintAttr conformanceConstraint);

/// Whether \p structDecl implements every requirement of the trait
/// \p traitRef; on success \p conformance holds one witness per requirement.
/// On failure the conformance stays empty and \p pending may hold the error
/// explaining it, for the caller to report (or nothing, when the cause was
/// reported already). With \p checkOnly the answer is all: \p conformance
/// stays empty and nothing is added to the struct (no thunk, no copied
/// trait default).
bool checkStructConformance(DeclNode *structDecl, mlir::SymbolRefAttr traitRef,
                            std::optional<ParserDiagnostic> &pending,
                            ConformanceOp conformance, bool checkOnly = false);

/// Gives \p member, a synthesised method (declared by \p memberDecl) whose
/// body is empty, the body that calls \p callee with its arguments, passed
/// as \p callee takes them, and returns or writes to its result slot what
/// the call gives. With \p retype, each argument, the slot and the result
/// are seen at the type it maps theirs to (a rebind) on the way. False
/// after a report.
bool emitCallingMemberBody(
    ParserSession &session, LIT::FnOp member, DeclNode *memberDecl,
    mlir::TypedAttr callee, llvm::SMLoc at,
    llvm::function_ref<mlir::Type(mlir::Type)> retype = {});

/// Checks the conformance op of \p conformanceDecl, in a struct or in an
/// extension of one, and reports why it fails; false when the node holds
/// no conformance.
bool resolveConformanceDecl(DeclNode *conformanceDecl);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CONFORMANCECHECK_H
