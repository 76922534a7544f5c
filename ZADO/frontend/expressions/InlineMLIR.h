//===- InlineMLIR.h - MLIR types, attributes and operations in source -*- C++ -*-===//
//
// The readers behind the magic names `__mlir_attr`, `__mlir_deferred_attr`,
// `__mlir_type`, `__mlir_deferred_type` and `__mlir_op`, and the building of
// an operation that source code calls.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_INLINEMLIR_H
#define ZADO_FRONTEND_INLINEMLIR_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/emit/UValue.h"

#include "llvm/Support/SMLoc.h"

#include <optional>
#include <string>

namespace V::ZADO {

class ASTNode;
class CallExpr;
class ExprEmitter;
class LValue;
class ParserSession;

/// `__mlir_attr` or `__mlir_deferred_attr`, parameter sugar removed.
bool isMagicMLIRAttrType(mlir::Type type);
bool isMagicMLIROpType(mlir::Type type);
bool isMagicMLIRTypeType(mlir::Type type);

/// \p text parsed as an MLIR type; null after reporting "invalid MLIR type"
/// with each of MLIR's messages as a note.
mlir::Type parseMLIRType(llvm::StringRef text, const ASTNode *node,
                         ParserSession &session);
/// \p text parsed as an MLIR attribute, silently; \p error receives MLIR's
/// last message on failure.
mlir::Attribute tryParseMLIRAttribute(llvm::StringRef text,
                                      mlir::MLIRContext *context,
                                      std::string *error);
/// \p text parsed as an MLIR attribute; null after reporting why at \p loc.
mlir::Attribute parseMLIRAttributeOrReport(llvm::StringRef text,
                                           llvm::SMLoc loc,
                                           ParserSession &session);
/// The attribute as a compile-time value: an untyped one is wrapped in a
/// `#zado.deferred`. Reports a failed parse only with \p report.
mlir::TypedAttr parseMLIRAttribute(llvm::StringRef text, llvm::SMLoc loc,
                                   ParserSession &session, bool report);
void warnDeferredMLIRAttr(llvm::SMLoc loc, ParserSession &session);
/// The operation named \p name, with no attributes bound yet.
mlir::TypedAttr makeUnboundMLIROperation(llvm::StringRef name,
                                         mlir::MLIRContext *context);

/// `member` of a magic value of type \p baseType, delivered into \p dest;
/// none when \p baseType is no magic type with members.
std::optional<UValue> emitMagicMemberAccess(mlir::Type baseType,
                                            llvm::StringRef member,
                                            const ASTNode *node, LValue &dest,
                                            ExprEmitter &emitter);
/// Builds, checks and folds the operation \p request for \p call.
UValue emitMLIROperation(const CallExpr *call,
                         LIT::UnboundMLIROperationAttr request, LValue &dest,
                         ExprEmitter &emitter);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_INLINEMLIR_H
